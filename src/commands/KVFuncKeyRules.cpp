#include "commands/KVFuncKeyRules.h"

#include "settings/KVSettingsFile.h"

#include <QFileInfo>

QString KVBuildUserCommand(const QString &Program, const QString &Parameters)
{
    const bool quoted = Program.startsWith(u'"');
    QString command = quoted ? Program : u'"' + Program + u'"';
    if (!Parameters.isEmpty()) command += u' ' + Parameters;
    return command;
}

QString KVMacroOfCaption(const QString &Caption)
{
    const qsizetype close = Caption.indexOf(u')');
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
