#pragma once
// The lines of a saved file list, without a window: one line per entry in the selection's order,
// the name and then the chosen columns, each after the delimiter; and the file they are saved as
// (UTF-16 LE with a byte-order mark, every line ended by CR LF).

#include <QLocale>
#include <QString>
#include <QStringList>

namespace Kvfilelistview {
class TKVFileItem;
class TKVSelectedFiles;
} // namespace Kvfilelistview

namespace Korvabine {

struct TKVSaveListColumns
{
    bool Extension = true; // the name with its extension
    bool Size = true;
    bool SizeComma = false; // thousands separators in the size
    bool Date = true;
    bool Time = true;
    bool Attributes = false;
    bool Description = false;
};

// Item 0 a tab, 1 a comma, 2 the user's text; an empty delimiter is a tab.
QString KVSaveListDelimiter(int Item, const QString &UserText);
// The line of one entry. Date and time are local, as the pane shows them ("2024/03/05", "14:07:09").
// A line break inside a name or comment becomes "?", so that one entry stays one line.
QString KVSaveListLine(const Kvfilelistview::TKVFileItem &Item, const TKVSaveListColumns &Columns,
                       const QString &Delimiter, const QLocale &Locale = QLocale());
// One line per entry of the selection, in its order; none for an empty selection.
QStringList KVSaveListLines(const Kvfilelistview::TKVSelectedFiles &Selection,
                            const TKVSaveListColumns &Columns, const QString &Delimiter,
                            const QLocale &Locale = QLocale());
// The file's bytes; name bytes that are not UTF-8 are written as U+FFFD.
QByteArray KVSaveListBytes(const QStringList &Lines);
// Writes the file whole or not at all; false with the system's reason when it could not.
bool KVWriteSaveList(const QString &Path, const QStringList &Lines, QString *Error = nullptr);

} // namespace Korvabine
