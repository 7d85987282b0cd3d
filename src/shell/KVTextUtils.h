#pragma once
// Pure text and number helpers every layer may use (the controls included): number and size
// parsing, blank trimming, command-line splitting, replacing, the one line splitter, cutting at a
// separator and path tails. Nothing here touches a widget or the language lookup.

#include <QString>
#include <QStringList>

namespace Korvabine {
// Decimal text (optional leading blanks or tabs, optional sign, digits, anything after them
// ignored) to an integer; Default when there are no digits. Numbers up to 4294967295 keep their
// 32 bits (stored colours are written that way); larger ones give Default.
int WStrToIntDef(const QString &Text, int Default);
// "1440 KB", "10 mb", "5GB" or a bare byte count to bytes; 0 for anything else.
qint64 StrToSize(const QString &Text);
// The ten ASCII digits only.
bool IsNum(QChar C);
// "Blank" is the space character only. Both work in place and return their argument.
QString &KVTrimRight(QString &Buffer);
QString &WTrim(QString &Buffer);
// Splits a stored function-key line into its program (quoted or up to the first blank) and the
// rest; both trimmed of blanks. Either output may be null.
void SplitCommand(const QString &Line, QString *Program, QString *Parameters);
// Every occurrence of Find (compared without regard to case) replaced; an empty Find changes nothing.
QString ReplaceStrW(const QString &Text, const QString &Find, const QString &Replacement);
// Splits a text at CR, LF or CR LF, as the program's line files are read; a final line break adds
// no empty line.
QStringList KVSplitLines(const QString &Text);
// Cuts at every Separator; empty parts count, so an empty text gives one empty item.
void Explode(const QString &Text, QChar Separator, QStringList &List);
// The text after the last "/" or "\"; a separator at the very end is not considered.
QString FTPPathFindFileName(const QString &Path);
// Where that text starts in Path, for callers that put another name in its place.
qsizetype FTPPathFindFileNamePos(const QString &Path);
} // namespace Korvabine
