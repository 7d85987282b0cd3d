/*
 * Reads and writes the file list's colour scheme: a fixed set of basic colours plus a list of
 * per-extension colours. KVColorFileLines decodes the raw bytes and tells whether they use the
 * current keyed layout or the older one. LoadFromFile then fills FBasic and FLines through
 * LoadCurrent or LoadOlder, and converts an older file in place by saving it. FLines keeps the
 * extension lines in file order, and FIndex maps each name's key to the index of its first line,
 * so any step that shifts FLines must rebuild FIndex. A colour whose top byte is the system flag
 * is resolved through the desktop palette when it is shown or saved.
 */
#include "panes/filelist/KVFileColorMap.h"

#include "core/KVFileSkin.h"
#include "settings/KVSettingsFile.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStringDecoder>
#include <stdexcept>
#include <string>

namespace Kvfilelistview {

namespace {

// The position of each key is the basic colour index: key i labels FBasic[i] both when loading and
// when saving.
const char *const CurrentKeys[KVBasicColorCount] = {
    "KVBACK",  "KVFORE",  "KVFOLDER",  "KVDRIVE",    "KVREADONLY", "KVHIDDEN", "KVDESC",
    "KVMB",    "KVGB",    "KVSIZE",    "KVTIME",     "KVATTR",     "KVSELECT", "KVLINE",
    "KVTBACK", "KVTFORE", "KVTOPENED", "KVTFOCUSED", "KVTLINE",    "KVTHINT",
};

// The single-byte layout had fewer keys: one value filled several colours.
const char *const OlderKeys[KVBasicColorCount] = {
    "BACK",   "NORMAL", "FOLDER", "DRIVE", "READONLY", "HIDDEN",  "DESCRIPT", "MB",     "MB",    "NORMAL",
    "NORMAL", "NORMAL", "NORMAL", "LINE",  "TBACK",    "TNORMAL", "TOPEN",    "TFOCUS", "TLINE", "THINT",
};

// A file is in the current layout if any whole line equals this marker, compared without regard to
// letter case.
const QLatin1String Magic("[VORIZUDAZIDOVO5]");
// Every line after this one that has a non-empty name before "=" becomes an extension line.
const QLatin1String ExtSection("[Ext]");

struct TSysRole
{
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
    TKVColor Fallback; // when no desktop palette exists (no GUI application)
};

// The Windows system colour indexes mapped onto the desktop palette's roles.
bool SysRole(int Index, TSysRole &Out)
{
    using P = QPalette;
    // Indexes with no case here return false, so KVColorToRGB turns them into Black.
    switch (Index) {
    case 0:
        Out = {P::Active, P::Mid, 0xA0A0A0};
        return true; // scroll bar
    case 1:
    case 12:
    case 16:
        Out = {P::Active, P::Dark, 0x808080};
        return true;
    case 2:
    case 13:
    case 27:
    case 29:
        Out = {P::Active, P::Highlight, 0xD77800};
        return true;
    case 3:
    case 4:
    case 10:
    case 11:
    case 28:
    case 30:
        Out = {P::Active, P::Window, 0xF0F0F0};
        return true;
    case 5:
        Out = {P::Active, P::Base, 0xFFFFFF};
        return true; // window
    case 6:
    case 21:
        Out = {P::Active, P::Shadow, 0x000000};
        return true;
    case 7:
        Out = {P::Active, P::WindowText, 0x000000};
        return true;
    case 8:
        Out = {P::Active, P::Text, 0x000000};
        return true; // window text
    case 9:
    case 14:
        Out = {P::Active, P::HighlightedText, 0xFFFFFF};
        return true;
    case 15:
        Out = {P::Active, P::Button, 0xF0F0F0};
        return true; // button face
    case 17:
        Out = {P::Disabled, P::Text, 0x6D6D6D};
        return true; // grey text
    case 18:
        Out = {P::Active, P::ButtonText, 0x000000};
        return true;
    case 19:
        Out = {P::Disabled, P::WindowText, 0x6D6D6D};
        return true;
    case 20:
        Out = {P::Active, P::Light, 0xFFFFFF};
        return true;
    case 22:
        Out = {P::Active, P::Midlight, 0xE3E3E3};
        return true;
    case 23:
        Out = {P::Active, P::ToolTipText, 0x000000};
        return true;
    case 24:
        Out = {P::Active, P::ToolTipBase, 0xE1FFFF};
        return true;
    case 26:
        Out = {P::Active, P::Link, 0xCC6600};
        return true;
    default:
        return false;
    }
}

// Text before the first "=", or empty when there is none.
QString NameOf(const QString &Line)
{
    // Only the first "=" splits the line, so "a=b=c" gives the name "a" and ValueOf gives "b=c".
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Line.left(eq);
}

QString ValueOf(const QString &Line)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : Line.mid(eq + 1);
}

// Value of the first line named Key (any letter case); null when no line has that name.
QString FindValue(const QStringList &Lines, QLatin1String Key)
{
    for (const QString &line : Lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Checking the position of "=" against the key length first means a line without "="
        // (position -1) never matches, and neither does a longer name that merely starts with the
        // key.
        if (eq == Key.size() && QStringView(line).left(eq).compare(Key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

int IndexOfLine(const QStringList &Lines, QLatin1String Text)
{
    for (int i = 0; i < Lines.size(); ++i) {
        // The whole line must match, so a marker followed by trailing spaces is not found.
        if (Lines[i].compare(Text, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

QStringList SplitLines(const QString &Text)
{
    // This handles both LF and CRLF endings; a final newline leaves an empty last line, which has
    // no name and is skipped by the loaders.
    QStringList lines = Text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    return lines;
}

} // namespace

TKVColor KVColorToRGB(TKVColor Color)
{
    // Any top byte other than the system flag means a plain colour, which is returned unchanged;
    // with the flag set, the low byte picks a system role.
    if ((Color & 0xFF000000u) != KVColors::SystemFlag) return Color;
    TSysRole role;
    if (!SysRole(int(Color & 0xFF), role)) return KVColors::Black;
    // The desktop palette exists only under a QGuiApplication, so a console-only core application
    // gets the role's built-in fallback instead.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return role.Fallback;
    return KVFromQColor(QGuiApplication::palette().color(role.Group, role.Role));
}

QColor KVToQColor(TKVColor Color)
{
    const TKVColor c = KVColorToRGB(Color);
    // The colour is stored as 0xBBGGRR: red in the low byte, green in the next byte, blue in the
    // third.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TKVColor KVFromQColor(const QColor &Color)
{
    return TKVColor(Color.red()) | (TKVColor(Color.green()) << 8) | (TKVColor(Color.blue()) << 16);
}

QString ColorToRGBStr(TKVColor Color)
{
    const TKVColor c = KVColorToRGB(Color);
    // Red is written first, so 0x0080FF becomes "FF8000", and a system colour is written as its
    // current RGB value.
    return QStringLiteral("%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

TKVColor RGBStrToColor(const QString &Text, TKVColor Default)
{
    // The skin reader reads colours the same way.
    return ::RGBStrToColor(Text, Default);
}

QStringList KVColorFileLines(const QByteArray &Bytes, bool &Current)
{
    // A byte-order mark decides the encoding; without one the file is UTF-16 little-endian.
    const auto bom = QStringConverter::encodingForData(Bytes);
    // encodingForData only recognises a byte-order mark; without one, it returns nothing and
    // UTF-16 little-endian is assumed.
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf16LE));
    QStringList lines = SplitLines(decoder.decode(Bytes));
    Current = IndexOfLine(lines, Magic) >= 0;
    // If no marker is found, the same bytes are read again as Latin-1, since an older file may be
    // plain single-byte text.
    if (!Current) {
        lines = SplitLines(QString::fromLatin1(Bytes));
        // A current file saved by an editor without a byte-order mark is still a current file:
        // reading it as the older layout would turn its colours to black and write that back.
        Current = !bom && IndexOfLine(lines, Magic) >= 0;
    }
    return lines;
}

QLatin1String KVColorFileKey(int Index, bool Current)
{
    // Index is not checked here, so the caller must keep it between 0 and KVBasicColorCount - 1.
    return QLatin1String(Current ? CurrentKeys[Index] : OlderKeys[Index]);
}

// ---------------------------------------------------------------------------------------------
// TKVFileColorMap

TKVFileColorMap::TKVFileColorMap()
{
    SetDefault();
}

void TKVFileColorMap::SetDefault()
{
    // Every basic colour that is not set below starts as Black; both backgrounds follow the
    // desktop window colour.
    FBasic.fill(KVColors::Black);
    FBasic[KVBACK] = KVColors::SysWindow;
    FBasic[KVTBACK] = KVColors::SysWindow;
    FBasic[KVDRIVE] = KVColors::Blue;
    FBasic[KVHIDDEN] = KVColors::Red;
    FBasic[KVLINE] = KVColors::Grey;
}

void TKVFileColorMap::RebuildIndex()
{
    // Backwards, so that the first line of a name is the one that stays.
    FIndex.clear();
    // FIndex.insert replaces an existing key, so two lines with the same key at 4 and 1 end with
    // the key pointing at 1.
    for (int i = int(FLines.size()) - 1; i >= 0; --i)
        FIndex.insert(KeyOf(FLines[size_t(i)].Ext), i);
}

void TKVFileColorMap::AppendLine(const QString &Ext, const QString &Value)
{
    const QString key = KeyOf(Ext);
    // A duplicate name is still appended and later saved, but lookups keep reaching the first
    // line.
    if (!FIndex.contains(key)) FIndex.insert(key, int(FLines.size()));
    FLines.push_back({Ext, Value});
}

TKVColor TKVFileColorMap::GetExtension(const QString &Ext) const
{
    const auto it = FIndex.constFind(KeyOf(Ext));
    // Both an unknown extension and a line with an empty value fall back to the current foreground
    // colour.
    if (it == FIndex.cend()) return FBasic[KVFORE];
    const QString &value = FLines[size_t(it.value())].Value;
    if (value.isEmpty()) return FBasic[KVFORE];
    // Black is passed as the default for value text that the parser does not accept.
    return ::RGBStrToColor(value, KVColors::Black);
}

bool TKVFileColorMap::ExtensionExists(const QString &Ext) const
{
    return FIndex.contains(KeyOf(Ext));
}

bool TKVFileColorMap::Add(const QString &Ext, TKVColor Color)
{
    // These names are refused because saving writes each line as name=value with CRLF endings, and
    // such a name would not read back as the same line.
    if (Ext.isEmpty() || Ext.contains(QLatin1Char('=')) || Ext.contains(QLatin1Char('\n')) ||
        Ext.contains(QLatin1Char('\r')))
        return false;
    const auto it = FIndex.constFind(KeyOf(Ext));
    if (it != FIndex.cend())
        FLines[size_t(it.value())].Value = ColorToRGBStr(Color);
    else
        AppendLine(Ext, ColorToRGBStr(Color));
    return true;
}

void TKVFileColorMap::SetExtension(const QString &Ext, TKVColor Color)
{
    const auto it = FIndex.constFind(KeyOf(Ext));
    // Unlike Add, this never creates a line, and it leaves lines with empty values unchanged.
    if (it != FIndex.cend() && !FLines[size_t(it.value())].Value.isEmpty())
        FLines[size_t(it.value())].Value = ColorToRGBStr(Color);
}

void TKVFileColorMap::Delete(const QString &Ext)
{
    const auto it = FIndex.constFind(KeyOf(Ext));
    if (it == FIndex.cend()) return;
    // Erasing shifts every later index down by one, so the whole index is rebuilt.
    FLines.erase(FLines.begin() + it.value());
    RebuildIndex();
}

void TKVFileColorMap::Clear()
{
    FLines.clear();
    FIndex.clear();
}

QString TKVFileColorMap::GetExtensions(int Index) const
{
    // Out-of-range indexes throw std::out_of_range rather than returning an empty name.
    if (Index < 0 || Index >= GetCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
    return FLines[size_t(Index)].Ext;
}

void TKVFileColorMap::Assign(const TKVFileColorMap *Other)
{
    // Without this guard, Clear would empty the source before it is copied.
    if (!Other || Other == this) return;
    Clear();
    FBasic = Other->FBasic;
    for (const TExtLine &line : Other->FLines)
        Add(line.Ext, Other->GetExtension(line.Ext));
}

bool TKVFileColorMap::LoadFromFile(const QString &Path)
{
    // Regular files only: a pipe or a device in its place must not hang the pane.
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(Path, bytes)) return false;

    bool current = false;
    const QStringList lines = KVColorFileLines(bytes, current);
    // Only the extension lines are cleared; basic colours missing from the file keep their earlier
    // values.
    Clear();
    if (current) {
        LoadCurrent(lines);
    } else {
        LoadOlder(lines);
        // Whether the save succeeds is ignored, so the load still returns true.
        SaveToFile(Path); // converted in place; a read-only file is still read
    }
    return true;
}

void TKVFileColorMap::LoadCurrent(const QStringList &Lines)
{
    for (int i = 0; i < KVBasicColorCount; ++i) {
        const QString value = FindValue(Lines, QLatin1String(CurrentKeys[i]));
        // An empty or missing value leaves the colour that was already there.
        if (!value.isEmpty()) FBasic[size_t(i)] = ::RGBStrToColor(value, KVColors::Black);
    }
    const int ext = IndexOfLine(Lines, ExtSection);
    if (ext < 0) return;
    for (int i = ext + 1; i < Lines.size(); ++i) {
        const QString name = NameOf(Lines[i]);
        if (!name.isEmpty()) AppendLine(name, ValueOf(Lines[i]));
    }
}

void TKVFileColorMap::LoadOlder(const QStringList &Lines)
{
    for (int i = 0; i < KVBasicColorCount; ++i) {
        const QString value = FindValue(Lines, QLatin1String(OlderKeys[i]));
        if (!value.isEmpty()) FBasic[size_t(i)] = TKVColor(value.toInt()); // not a number: 0
    }
    const int ext = IndexOfLine(Lines, ExtSection);
    if (ext < 0) return;
    for (int i = ext + 1; i < Lines.size(); ++i) {
        const QString name = NameOf(Lines[i]);
        // Older values are decimal numbers and are rewritten as hex strings, so text that is not a
        // number becomes "000000".
        if (!name.isEmpty()) AppendLine(name, ColorToRGBStr(TKVColor(ValueOf(Lines[i]).toInt())));
    }
}

bool TKVFileColorMap::SaveToFile(const QString &Path) const
{
    QString text;
    // The byte-order mark lets KVColorFileLines detect UTF-16 little-endian when the file is read
    // back.
    text += QChar(0xFEFF);
    const auto line = [&text](const QString &s) { text += s + QLatin1String("\r\n"); };
    line(Magic);
    for (int i = 0; i < KVBasicColorCount; ++i)
        line(QLatin1String(CurrentKeys[i]) + QLatin1Char('=') + ColorToRGBStr(FBasic[size_t(i)]));
    line(ExtSection);
    for (const TExtLine &ext : FLines)
        line(ext.Ext + QLatin1Char('=') + ext.Value);

    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray bytes = encoder.encode(text);
    return Korvabine::KVWriteSideFile(Path, bytes);
}

} // namespace Kvfilelistview
