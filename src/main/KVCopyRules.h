#pragma once
// The decisions of the copy, move and delete commands that need no window: where a copy to the
// other pane goes, what the trash button does with the keys held, how each file job is set up,
// how the external copier is called, and which folders emptying the trash and the scratch folder
// may touch.

#include "operations/KVOperationTypes.h"
#include "panes/sources/SourceKinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Korvabine {

enum TKVCopyRoute : int {
    crNothing,  // one pane, an archive on either side, two remote panes
    crLocal,    // both local: ask, then a copy or move job
    crUpload,   // local source, remote destination: the move flag is not used
    crDownload, // remote source, local destination: the move flag is not used
};
// Where a copy from a pane of view mode SourceMode to one of DestMode goes.
TKVCopyRoute KVCopyRoute(int ViewCount, TKVViewMode SourceMode, TKVViewMode DestMode);

enum TKVRecycleAction : int { raNothing, raRecycle, raDelete, raShred, raOpenTrash };
// The trash button by the modifier keys held when it is clicked.
TKVRecycleAction KVRecycleClickAction(bool Shift, bool Ctrl, bool Alt);

enum class TKVJobKind : int { jkCopy, jkMove, jkRecycle, jkDelete, jkShred, jkEmptyFolder };
using enum TKVJobKind;
struct TKVJobSetup
{
    TKVOperationType Type = otNone;
    int Options = 0;
    bool SourceFolder = false; // the pane's folder goes with the job so that the pane re-lists at its end
};
TKVJobSetup KVJobSetup(TKVJobKind Kind);
// The delete modes of the commands as job kinds.
TKVJobKind KVDeleteJobKind(TKVDeleteMode Mode);

// External copiers the program knows how to call; anything else is refused.
enum TKVCopierKind : int { ckUnknown, ckTeraCopy, ckKillCopy };
// By the copier's path, without regard to case; a path naming both is the first kind.
TKVCopierKind KVCopierKind(const QString &Path);
// The copier's arguments, each one argument of its own.
QStringList KVCopierArguments(TKVCopierKind Kind, const QString &ListFile, const QString &Destination,
                              bool Move);
// The list file's bytes: UTF-16 LE with a BOM, one path a line, each line ending in CR LF.
QByteArray KVCopierListBytes(const QStringList &Files);

// Entries of the scratch folder that belong to the running program and stay when it is emptied.
QStringList KVScratchKeepNames();

} // namespace Korvabine
