#pragma once
// Pure text and number helpers every layer may use (the controls included): number and size
// parsing, blank trimming, command-line splitting, replacing, the one line splitter, cutting at a
// separator, path tails and joins. Nothing here touches a widget or the language lookup.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
// A program line is its program and, after a blank, its parameters. The program stands in double
// quotes, a quote inside it doubled; an unquoted one ends at the first blank. These two are the
// only reader and writer of that form, so that a stored line always runs the program it names.
// Splits a line (blanks around it and around the parameters dropped). Either output may be null.
void SplitCommand(const QString &Line, QString *Program, QString *Parameters);
// The line that SplitCommand reads back into exactly this program and these parameters.
QString JoinCommand(const QString &Program, const QString &Parameters);
// Every occurrence of Find (compared without regard to case) replaced; an empty Find changes nothing.
QString ReplaceStrW(const QString &Text, const QString &Find, const QString &Replacement);
// Splits a text at CR, LF or CR LF, as the program's line files are read; a final line break adds
// no empty line.
QStringList KVSplitLines(const QString &Text);
// One line of a line broken to a width: the characters [Start, End) of it.
struct TKVLinePiece
{
    qsizetype Start = 0;
    qsizetype End = 0;
};
// Breaks Line (no line breaks in it) into pieces that Measure(Start, End) finds at most Width wide:
// at the last blank that fits, the blank dropped (a piece starts with the next character); in a run
// wider than Width after its last "/" that fits; failing both, after the last character that fits
// (a piece holds at least one). Measure must not shrink as End grows. A line that fits is one piece.
QList<TKVLinePiece> KVBreakLine(const QString &Line, int Width,
                                const std::function<int(qsizetype Start, qsizetype End)> &Measure);
// Every line of Text that Extent finds wider than Width broken as KVBreakLine does; Text that fits
// comes back unchanged, else its lines are joined with "\n".
QString KVWrapText(const QString &Text, int Width, const std::function<int(const QString &)> &Extent);
// Cuts at every Separator; empty parts count, so an empty text gives one empty item.
void Explode(const QString &Text, QChar Separator, QStringList &List);
// The text after the last "/" or "\"; a separator at the very end is not considered.
QString FTPPathFindFileName(const QString &Path);
// Where that text starts in Path, for callers that put another name in its place.
qsizetype FTPPathFindFileNamePos(const QString &Path);

// Local paths are plain text. QDir, QFile and QFileInfo read a name that begins with ":" as one of
// the program's built-in resources, so a user's name never goes through their joins or their
// absolute-path test, and a relative path reaches them only through KVQtPath.
// True for a path from the root ("/...").
bool KVIsAbsolutePath(const QString &Path);
// Folder and Name joined with one "/" between them, whatever Name begins with.
QString KVJoinPath(const QString &Folder, const QString &Name);
// Path itself when it is absolute, else Path taken inside Folder.
QString KVAbsolutePath(const QString &Folder, const QString &Path);
// The path as QDir, QFile and QFileInfo must be given it: a relative one beginning with ":" gets
// "./" before it, so that it stays a name in the current folder.
QString KVQtPath(const QString &Path);
} // namespace Korvabine
