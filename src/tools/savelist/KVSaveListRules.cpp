/*
 * Builds one text line per selected entry and saves the lines as a file. KVSaveListLines walks the
 * selection in order and calls KVSaveListLine for each entry that has an item. That line is the
 * entry's name followed by each chosen column after the delimiter. KVWriteSaveList encodes the
 * lines with KVSaveListBytes, as UTF-16 LE with a byte-order mark and CR LF after every line, and
 * hands the bytes to KVSaveWholeFile.
 */
#include "tools/savelist/KVSaveListRules.h"

#include "panes/filelist/KVSelectedFiles.h"
#include "shell/KVShellUtils.h"
#include "tools/KVToolFileIO.h"

namespace Korvabine {

using Kvfilelistview::TKVFileItem;

namespace {
QString oneLine(QString Text)
{
    for (QChar &c : Text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char('?');
    return Text;
}
} // namespace

QString KVSaveListDelimiter(int Item, const QString &UserText)
{
    QString d = Item == 1 ? QStringLiteral(",") : Item == 2 ? UserText : QStringLiteral("\t");
    // Any other Item value gives a tab, and so does option 2 with empty user text.
    return d.isEmpty() ? QStringLiteral("\t") : d;
}

QString KVSaveListLine(const TKVFileItem &Item, const TKVSaveListColumns &Columns, const QString &Delimiter,
                       const QLocale &Locale)
{
    QString line = oneLine(Columns.Extension ? Item.GetFileName() : Item.Name());
    if (Columns.Size) {
        line += Delimiter;
        if (Columns.SizeComma) {
            QLocale l = Locale;
            // Group separators are forced on a copy, even when the caller's locale omits them;
            // with the C locale, 1234567 becomes "1,234,567".
            l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
            line += l.toString(qulonglong(Item.Size));
        } else {
            line += QString::number(Item.Size);
        }
    }
    // Converted once to local time and shared by the date and time columns.
    const QDateTime local = KVFileTime::ToDateTime(Item.LastWriteTime).toLocalTime();
    if (Columns.Date) {
        const QDate d = local.date();
        line += Delimiter + QString::asprintf("%d/%02d/%02d", d.year(), d.month(), d.day());
    }
    if (Columns.Time) {
        const QTime t = local.time();
        line += Delimiter + QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    }
    if (Columns.Attributes) line += Delimiter + pruvoShell::GetAttrString(Item.Attributes);
    if (Columns.Description) line += Delimiter + oneLine(Item.Description());
    return line;
}

QStringList KVSaveListLines(const Kvfilelistview::TKVSelectedFiles &Selection,
                            const TKVSaveListColumns &Columns, const QString &Delimiter,
                            const QLocale &Locale)
{
    QStringList lines;
    for (int i = 0; i < Selection.GetCount(); ++i) {
        // An entry without an item still gets a line, holding only its cleaned name and no
        // columns.
        if (const TKVFileItem *item = Selection.GetItems(i))
            lines << KVSaveListLine(*item, Columns, Delimiter, Locale);
        else
            lines << oneLine(Selection.GetNames(i));
    }
    return lines;
}

QByteArray KVSaveListBytes(const QStringList &Lines)
{
    QByteArray bytes("\xFF\xFE", 2);
    const auto put = [&bytes](char16_t u) {
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    };
    for (const QString &line : Lines) {
        const qsizetype n = line.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = line.at(i).unicode();
            // A valid surrogate pair is written as both of its units; the ++i keeps the low unit
            // from being seen again.
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(line.at(i + 1).unicode())) {
                put(u);
                put(line.at(++i).unicode());
            } else {
                // A lone surrogate (a name byte that is not UTF-8) cannot stand in UTF-16.
                put(QChar::isSurrogate(u) ? char16_t(0xFFFD) : u);
            }
        }
        // Every line gets CR LF, the last one too; an empty list gives only the two mark bytes.
        put(u'\r');
        put(u'\n');
    }
    return bytes;
}

bool KVWriteSaveList(const QString &Path, const QStringList &Lines, QString *Error)
{
    return KVSaveWholeFile(Path, KVSaveListBytes(Lines), Error);
}

} // namespace Korvabine
