/*
 * Implements the window-free rules of the function-key editor on the shell's command splitting and
 * joining, so that a program box's text, the program read from it and the command built from it
 * agree.
 */
#include "commands/KVFuncKeyRules.h"

#include "settings/KVSettingsFile.h"
#include "shell/KVTextUtils.h"

#include <QFileInfo>

bool KVProgramOfText(const QString &Text, QString &Program)
{
    const QString text = Text.trimmed();
    if (!text.startsWith(u'"')) {
        Program = text;
        return true;
    }
    QString rest;
    // SplitCommand takes the quoted program; what it leaves decides the result: '"a b" c' leaves
    // "c", so the text names no single program.
    Korvabine::SplitCommand(text, &Program, &rest);
    return rest.isEmpty();
}

QString KVProgramBoxText(const QString &Program)
{
    // A program with a blank at either end, or one starting with a quote, is quoted: " x" becomes
    // a quoted text, while "x y" stays bare.
    if (Program.trimmed() == Program && !Program.startsWith(u'"')) return Program;
    return Korvabine::JoinCommand(Program, QString());
}

QString KVBuildUserCommand(const QString &ProgramText, const QString &Parameters)
{
    QString program;
    // A blank box gives an empty program and so no command, just as a box with text after its
    // closing quote does.
    if (!KVProgramOfText(ProgramText, program) || program.isEmpty()) return QString();
    return Korvabine::JoinCommand(program, Parameters);
}

QString KVMacroOfCaption(const QString &Caption)
{
    const qsizetype close = Caption.indexOf(u')');
    // "%p (path)" gives "%p"; in "abc)" the ")" is the last character, so the whole caption is
    // returned.
    return close >= 0 && close + 1 < Caption.size() ? Caption.left(close + 1) : Caption;
}

bool KVIsProgramFile(const QFileInfo &Info)
{
    // Both follow a link to its target; a FIFO or device never counts, whatever its bits.
    return Info.isFile() && Info.isExecutable();
}

TKVFuncKeyFault KVCheckFuncKeyTexts(const QString &DisplayName, const QString &Command)
{
    if (Korvabine::KVHasLineBreak(DisplayName) || Korvabine::KVHasLineBreak(Command)) return ffLineBreak;
    if (DisplayName.contains(u']')) return ffBracketInName;
    return ffNone;
}
