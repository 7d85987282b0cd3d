/*
 * Holds the colour page's logic apart from any widget: captions and colour indexes for the 23-row
 * basic list, the ';'-separated extension groups built from and applied to a TKVFileColorMap, and
 * the import of a colour map file. The import reads the file once under a size cap and checks its
 * lines against the layout KVColorFileLines detects. Only then does it load a private copy of
 * those same bytes into a scratch map that starts as the caller's map. The caller's map is
 * replaced only when every step succeeds.
 */
#include "main/preferences/KVPrefColorRules.h"

#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "settings/KVSettingsFile.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Kvfilelistview;

namespace Korvabine {

namespace {

// clang-format off
const char *const RowTexts[KVBasicColorRows] = {
    "[File List]", "Background", "Text", "Folder", "Drive", "Readonly File Size Color",
    "Hidden File Size Color", "Description", "MB(Size)", "GB(Size)", "Size", "Time", "Attributes",
    "Selection", "Grid Line", "", "[Folder Tree]", "Background", "Text", "Open Folder",
    "Selected Folder", "Tree Line", "Path Hint",
};
// clang-format on

const QLatin1String ExtSection("[Ext]");

// True only for exactly six hexadecimal digits in either case, the colour form of the current
// layout.
bool IsColorText(const QString &Value)
{
    if (Value.size() != 6) return false;
    for (QChar c : Value) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f'))) return false;
    }
    return true;
}

// The older layout writes colours as decimal numbers; any text that toInt accepts passes.
bool IsDecimal(const QString &Value)
{
    bool ok = false;
    Value.toInt(&ok);
    return ok;
}

// An extension may hold no control character, no DEL and no ';', because ';' separates extensions
// in a group line; its length is limited to 255.
bool IsUsableExtension(const QString &Ext)
{
    if (Ext.isEmpty() || Ext.size() > 255) return false;
    for (QChar c : Ext)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char(';')) return false;
    return true;
}

// Matches the whole line, ignoring case: "[ext]" is found, but a line with spaces around the
// heading is not.
int IndexOfLine(const QStringList &Lines, QLatin1String Text)
{
    for (int i = 0; i < Lines.size(); ++i)
        if (Lines[i].compare(Text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString Damaged(const QString &Path, const QString &Why)
{
    return KVFormat(KVLoadStr(QStringLiteral("PREF_COLORFILE_BAD"),
                              QStringLiteral("\"%s\" is not a colour map that can be used: %s")),
                    Path, Why);
}

// Checks the lines of one layout; empty when they are usable, else the reason.
QString CheckLines(const QStringList &Lines, bool Current)
{
    // Lines before the first [Ext] heading form the basic section; with no heading, the whole file
    // is the basic section.
    const int ext = IndexOfLine(Lines, ExtSection);
    const int basicEnd = ext < 0 ? int(Lines.size()) : ext;
    bool anyKey = false;
    for (int i = 0; i < basicEnd; ++i) {
        const QString name = KVNameOf(Lines[i]);
        if (name.isEmpty()) continue;
        bool known = false;
        // A name counts only if it is one of the KVBasicColorCount basic keys of the detected
        // layout; other lines are skipped unchecked.
        for (int k = 0; k < KVBasicColorCount; ++k)
            known = known || name.compare(KVColorFileKey(k, Current), Qt::CaseInsensitive) == 0;
        if (!known) continue;
        anyKey = true;
        const QString value = KVValueOf(Lines[i]);
        // An empty value passes here, but a non-empty one must read in the layout's colour form.
        if (!value.isEmpty() && !(Current ? IsColorText(value) : IsDecimal(value)))
            return KVLoadStr(QStringLiteral("PREF_COLORFILE_BADCOLOR"),
                             QStringLiteral("a colour does not read"));
    }
    // An older-layout file with no known key and no [Ext] section is refused; a current-layout
    // file in the same state is not.
    if (!Current && !anyKey && ext < 0)
        return KVLoadStr(QStringLiteral("PREF_COLORFILE_NOTMAP"), QStringLiteral("it holds no colours"));
    if (ext < 0) return QString();
    int count = 0;
    for (int i = ext + 1; i < Lines.size(); ++i) {
        const QString &line = Lines[i];
        // In the extension section blank lines are skipped, while every other line needs an '=', a
        // usable extension as its name and a readable, non-empty colour as its value.
        if (line.trimmed().isEmpty()) continue;
        if (!line.contains(QLatin1Char('=')) || !IsUsableExtension(KVNameOf(line)))
            return KVLoadStr(QStringLiteral("PREF_COLORFILE_BADEXT"),
                             QStringLiteral("an extension line is damaged"));
        const QString value = KVValueOf(line);
        if (!(Current ? IsColorText(value) : IsDecimal(value)))
            return KVLoadStr(QStringLiteral("PREF_COLORFILE_BADCOLOR"),
                             QStringLiteral("a colour does not read"));
        // Counts the non-blank lines, so the 10,001st one fails the import.
        if (++count > KVMaxImportedExtensions)
            return KVLoadStr(QStringLiteral("PREF_COLORFILE_TOOMANY"),
                             QStringLiteral("it holds too many extensions"));
    }
    return QString();
}

} // namespace

QString KVBasicColorRowText(int Row)
{
    // Row 15 is the blank separator; out-of-range rows give an empty string.
    return Row >= 0 && Row < KVBasicColorRows ? QString::fromLatin1(RowTexts[Row]) : QString();
}

int KVBasicColorOfRow(int Row)
{
    // Rows 1 to 14 are colours 0 to 13; rows 17 to 22 skip the two headings and the separator, so
    // row 17 is colour 14 and row 22 is colour 19.
    if (Row >= 1 && Row < 15) return Row - 1;
    if (Row > 16 && Row < KVBasicColorRows) return Row - 3;
    return -1;
}

QStringList KVExplode(const QString &Text, QChar Separator)
{
    QStringList out;
    // For example, "txt;;log;" gives txt and log.
    for (const QString &piece : Text.split(Separator))
        if (!piece.isEmpty()) out.append(piece);
    return out;
}

QStringList KVExtColorLines(const TKVFileColorMap &Map)
{
    QStringList lines;
    QHash<QString, int> lineOf; // colour text -> its line
    for (int i = 0; i < Map.GetCount(); ++i) {
        const QString ext = Map.GetExtensions(i);
        // The key is the colour's decimal text, so extensions of equal colour share one line.
        const QString name = QString::number(Map.GetExtension(ext));
        const auto it = lineOf.constFind(name);
        if (it != lineOf.cend()) {
            // Example: txt and log in colour 255, then doc in 65280, give "255=txt;log" and
            // "65280=doc".
            lines[it.value()] += QLatin1Char(';') + ext;
        } else {
            lineOf.insert(name, int(lines.size()));
            lines.append(name + QLatin1Char('=') + ext);
        }
    }
    return lines;
}

TKVColor KVGroupColor(const QString &Line)
{
    bool ok = false;
    const TKVColor c = KVNameOf(Line).toUInt(&ok);
    return ok ? c : 0;
}

QString KVGroupExtensions(const QString &Line)
{
    return KVValueOf(Line);
}

bool KVColorInUse(const TKVFileColorMap &Map, TKVColor Color)
{
    // Looks up each listed extension's colour in one pass over the whole map.
    for (int i = 0; i < Map.GetCount(); ++i)
        if (Map.GetExtension(Map.GetExtensions(i)) == Color) return true;
    return false;
}

void KVAddExtensions(TKVFileColorMap &Map, const QString &Extensions, TKVColor Color)
{
    for (const QString &ext : KVExplode(Extensions, QLatin1Char(';')))
        Map.Add(ext, Color);
}

void KVRecolourExtensions(TKVFileColorMap &Map, const QString &Extensions, TKVColor Color)
{
    for (const QString &ext : KVExplode(Extensions, QLatin1Char(';')))
        Map.SetExtension(ext, Color);
}

void KVDeleteExtensions(TKVFileColorMap &Map, const QString &Extensions)
{
    for (const QString &ext : KVExplode(Extensions, QLatin1Char(';')))
        Map.Delete(ext);
}

void KVEditExtensions(TKVFileColorMap &Map, const QString &OldExtensions, const QString &NewExtensions,
                      TKVColor Color)
{
    // Deleting first lets an extension that is in both lists survive in Color; adding first would
    // let the delete remove it again.
    KVDeleteExtensions(Map, OldExtensions);
    KVAddExtensions(Map, NewExtensions, Color);
}

bool KVImportColorMap(const QString &Path, TKVFileColorMap &Map, QString *Error)
{
    auto fail = [&](const QString &Text) {
        if (Error) *Error = Text;
        return false;
    };
    QByteArray bytes;
    QString readError;
    // The size cap and any read failure are reported by KVReadSideFile, and its message is passed
    // on as is.
    if (!KVReadSideFile(Path, bytes, &readError, KVMaxColorFileSize)) return fail(readError);

    bool current = false;
    // KVColorFileLines also reports which layout it found, and that picks the colour form
    // CheckLines expects.
    const QStringList lines = KVColorFileLines(bytes, current);
    const QString why = CheckLines(lines, current);
    if (!why.isEmpty()) return fail(Damaged(Path, why));

    // The checked bytes are what is read: a copy in a private folder, which an older layout's
    // conversion may rewrite without touching the user's file.
    const QString scratch = GetTempDirForProgram();
    // With no program temp folder, QTemporaryDir uses its default location; the directory and the
    // copy are removed when dir goes out of scope.
    QTemporaryDir dir(scratch.isEmpty() ? QString() : QDir(scratch).filePath(QStringLiteral("colorXXXXXX")));
    if (!dir.isValid()) return fail(Path + QStringLiteral(": ") + dir.errorString());
    const QString copy = dir.filePath(QStringLiteral("import.col"));
    QFile out(copy);
    // A short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return fail(copy + QStringLiteral(": ") + out.errorString());
    out.close();
    TKVFileColorMap loaded;
    // The scratch map starts as the caller's map so colours the file leaves out stay as they were;
    // on any failure Map is not touched.
    loaded.Assign(&Map);
    // A load failure is reported as damage with an empty reason.
    if (!loaded.LoadFromFile(copy)) return fail(Damaged(Path, QString()));
    Map.Assign(&loaded);
    return true;
}

} // namespace Korvabine
