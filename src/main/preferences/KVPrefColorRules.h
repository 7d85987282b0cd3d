#pragma once
// The colour page's rules without a window: the rows of the basic colour list, the extension
// groups (one line per colour), the edits made on a group, and the checked import of a colour
// map file.

#include "panes/filelist/KVFileColorMap.h"

#include <QString>
#include <QStringList>

namespace Korvabine {

// Rows of the basic colour list: two headings, a blank separator and the 20 colours.
constexpr int KVBasicColorRows = 23;
// The row's caption as the form shows it before the language file is applied.
QString KVBasicColorRowText(int Row);
// The basic colour a row stands for; -1 for the headings (0, 16) and the separator (15).
int KVBasicColorOfRow(int Row);
inline bool KVBasicColorRowIsHeading(int Row)
{
    return Row == 0 || Row == 16;
}

// Pieces of Text between separators, empty pieces skipped.
QStringList KVExplode(const QString &Text, QChar Separator);

// One line per distinct colour, "colour=EXT;EXT", the colour as a decimal number of the map's
// colour value; lines in the order each colour first occurs in the map's extension list.
QStringList KVExtColorLines(const Kvfilelistview::TKVFileColorMap &Map);
// The colour of a group line (its name read as a number; 0 when it does not read) and its extensions.
Kvfilelistview::TKVColor KVGroupColor(const QString &Line);
QString KVGroupExtensions(const QString &Line);

// Whether any extension of the map already has Color (then the merge question is asked).
bool KVColorInUse(const Kvfilelistview::TKVFileColorMap &Map, Kvfilelistview::TKVColor Color);
// Adds (or recolours) every extension of the ";"-list.
void KVAddExtensions(Kvfilelistview::TKVFileColorMap &Map, const QString &Extensions,
                     Kvfilelistview::TKVColor Color);
// Gives every extension of the group's ";"-list that has a colour the new one.
void KVRecolourExtensions(Kvfilelistview::TKVFileColorMap &Map, const QString &Extensions,
                          Kvfilelistview::TKVColor Color);
// Removes every extension of the ";"-list.
void KVDeleteExtensions(Kvfilelistview::TKVFileColorMap &Map, const QString &Extensions);
// Replaces a group's extensions by the entered ones in the group's colour; an empty text removes
// the group.
void KVEditExtensions(Kvfilelistview::TKVFileColorMap &Map, const QString &OldExtensions,
                      const QString &NewExtensions, Kvfilelistview::TKVColor Color);

// The largest colour map file an import reads; ours are a few kilobytes.
constexpr qint64 KVMaxColorFileSize = qint64(1) << 20;
// The most extension lines an import takes.
constexpr int KVMaxImportedExtensions = 10000;
// Reads a colour map file picked by the user into Map (which keeps the colours the file does not
// set). The file is outside input: it must be a regular file of bounded size in one of the two
// colour map layouts, every colour readable and every extension usable (no ";", no control
// character, at most 255 characters); otherwise Map is untouched and Error says why. The picked
// file itself is never written.
bool KVImportColorMap(const QString &Path, Kvfilelistview::TKVFileColorMap &Map, QString *Error);

} // namespace Korvabine
