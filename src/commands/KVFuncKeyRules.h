#pragma once
// The rules of the function-key command editor that need no window: the command text a user
// command's boxes make, the macro a parameter-menu item inserts, which files count as programs,
// and what keeps a name or command from being stored in a function-key slot.

#include <QString>

class QFileInfo;

// The program a program box's text names: the text without the blanks around it, or, when it
// begins with a double quote, what stands in the quotes. False when anything follows the closing
// quote: the text could then name two programs.
bool KVProgramOfText(const QString &Text, QString &Program);
// The program box's text for a program, which KVProgramOfText reads back whole: the program bare,
// or in double quotes when bare it would lose a blank at either end or read as a quoted text.
QString KVProgramBoxText(const QString &Program);
// A user command: the program of the program box's text in double quotes (a quote inside it
// doubled), then a blank and the parameters when there are any. Empty when the text names no
// single program.
QString KVBuildUserCommand(const QString &ProgramText, const QString &Parameters);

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
