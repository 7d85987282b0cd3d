#pragma once
// The questions that file jobs, archive runs and transfers all put to the user, built in one place
// so that each dialog gets the same request from every engine.

#include "core/KVAsker.h"

#include <QString>

namespace Korvabine {

// "Target exists": Source is the incoming item, Target the one in the way. Callers add what their
// dialog shows besides (sizes, times, folder or resume flags).
TKVAskRequest KVFileExistsRequest(const QString &Source, const QString &Target);
// The answer bits of a file-exists answer (eaApplyToAll folded in); eaCancel unless it holds
// exactly one button other than Cancel, as when the dialog was closed.
int KVExistsAnswerBits(const TKVAskAnswer &Answer);

// "Rename and Copy": a new name in place of Name for the item at Target.
TKVAskRequest KVRenameAndCopyRequest(const QString &Target, const QString &Name);

} // namespace Korvabine
