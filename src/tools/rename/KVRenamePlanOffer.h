#pragma once
// The question that offers a multi-rename run that was cut short: finish it, undo it, ask again
// later, or forget it.

#include "tools/rename/KVRenamePlan.h"

class QWidget;

namespace Korvabine {

enum class TKVRenamePlanAnswer { Later, Finish, Undo, Forget };

// Asks over Owner's window; Cancel, Escape and the close box answer Later.
TKVRenamePlanAnswer KVAskRenamePlan(QWidget *Owner, const TKVRenamePlan &Plan);

} // namespace Korvabine
