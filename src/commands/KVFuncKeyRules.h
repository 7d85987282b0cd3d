#pragma once
// The rules of the function-key command editor that need no window: the command text a user
// command's boxes make, the macro a parameter-menu item inserts, which files count as programs,
// and what keeps a name or command from being stored in a function-key slot.

#include <QString>

class QFileInfo;

// A user command: the program in double quotes (unless it already begins with one), then a blank
// and the parameters when there are any.
QString KVBuildUserCommand(const QString &Program, const QString &Parameters);

// The text a parameter-menu item inserts: its caption up to its first ")", the example after it
// left out; the whole caption when it has no ")" before its last character.
QString KVMacroOfCaption(const QString &Caption);

// A file that can be offered as a program: a regular file, or a link to one, that the user may
// execute. Chosen by that bit, not by a name pattern.
bool KVIsProgramFile(const QFileInfo &Info);

// Why a slot cannot hold this display name and command: a line break would end the settings line,
// and a "]" in the name would end the name early when the slot is read back.
enum TKVFuncKeyFault { ffNone, ffLineBreak, ffBracketInName };
TKVFuncKeyFault KVCheckFuncKeyTexts(const QString &DisplayName, const QString &Command);
