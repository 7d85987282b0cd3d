/*
 * Loads and saves the program's settings: a main key=value file plus line files for the drive,
 * command, destination and program histories, favorites and tabs, each in the user directory
 * unless one file name is given. MainLayout lists every main-file line in order with the field it
 * fills, so LoadMain and MainLines walk one table and read and write the same keys. A bit mask
 * picks the files a call touches, and files that failed to load from the user directory are kept
 * out of later saves there. Font text, the last folder of each drive and function-key texts are
 * also handled here.
 */
#include "settings/KorvabineSetting.h"

#include "core/KVCommands.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <variant>
#include <vector>

using namespace Korvabine;

namespace {

const char *const MainFileName = "korvabine.ini";

// How LoadMain reads and MainLines writes a key. The two write-only kinds are written but never
// read back, so their fields keep what they held before loading.
enum class TKeyKind {
    Section,
    Int,
    Short,
    Flag,
    Text,
    OptionalText, // written only when not empty
    Skin,         // empty reads as "black"
    KeepIfEmpty,  // an empty value keeps the field
    Font,
    Char, // first character; empty for none
    ShortWriteOnly,
    FlagWriteOnly,
};

using TKeyField = std::variant<std::monostate, int *, qint16 *, bool *, QString *, TKVFontSetting *, QChar *>;

// One line of the main file. Default is used when the key is missing or its value is not a number;
// Field must hold the pointer type its Kind reads, because std::get throws std::bad_variant_access
// on any other.
struct TKey
{
    QString Name;
    TKeyKind Kind;
    int Default;
    TKeyField Field;
};

// Every line of the main file in file order; the per-pane keys carry their pane number.
std::vector<TKey> MainLayout(TKorvabineSetting &S)
{
    using K = TKeyKind;
    // The entries point into S, so the vector must not outlive it; it is rebuilt on every call.
    std::vector<TKey> v;
    auto sec = [&](const char *name) { v.push_back({QString::fromLatin1(name), K::Section, 0, {}}); };
    auto add = [&](const QString &name, K kind, int def, TKeyField f) { v.push_back({name, kind, def, f}); };
    auto key = [](const char *name) { return QString::fromLatin1(name); };

    sec("[Window]");
    add(key("left"), K::Int, 10, &S.left);
    add(key("top"), K::Int, 10, &S.top);
    add(key("width"), K::Int, 800, &S.width);
    add(key("height"), K::Int, 600, &S.height);
    add(key("maximized"), K::Int, 0, &S.maximized);
    add(key("dualview"), K::Flag, 1, &S.dualview);
    add(key("lastfocus"), K::Short, 0, &S.lastfocus);
    add(key("usewndalpha"), K::Flag, 0, &S.usewndalpha);
    add(key("wndalpha"), K::Int, 255, &S.wndalpha);
    add(key("skin"), K::Skin, 0, &S.skin);
    add(key("hidewhenminimized"), K::Flag, 0, &S.hidewhenminimized);

    sec("[Show]");
    add(key("stoolbar"), K::Flag, 1, &S.stoolbar);
    add(key("sbuttonbar"), K::Flag, 1, &S.sbuttonbar);
    add(key("sfolderinfobar"), K::Flag, 1, &S.sfolderinfobar);
    add(key("sfileinfobar"), K::Flag, 1, &S.sfileinfobar);
    add(key("sextinfobar"), K::Flag, 1, &S.sextinfobar);
    add(key("svertbar"), K::Flag, 1, &S.svertbar);
    add(key("sdrivebtns"), K::Flag, 0, &S.sdrivebtns);
    add(key("saddressbar"), K::Flag, 1, &S.saddressbar);

    sec("[Tree]");
    add(key("tmainwndsize"), K::Flag, 1, &S.tmainwndsize);
    add(key("tleft"), K::Int, 10, &S.treewnd.left);
    add(key("ttop"), K::Int, 10, &S.treewnd.top);
    add(key("twidth"), K::Int, 800, &S.treewnd.width);
    add(key("theight"), K::Int, 600, &S.treewnd.height);
    add(key("tmaximized"), K::Flag, 0, &S.tmaximized);
    add(key("tfileinroot"), K::Flag, 0, &S.tfileinroot);
    add(key("titemwidth"), K::Int, 130, &S.titemwidth);
    add(key("tshowhidden"), K::Flag, 0, &S.tshowhidden);
    add(key("tshowicon"), K::Flag, 1, &S.tshowicon);
    add(key("treefont"), K::Font, 0, &S.treefont);
    add(key("tfullrefreshlevel"), K::Int, 8, &S.tfullrefreshlevel);

    sec("[Display]");
    add(key("charcase"), K::Short, 0, &S.charcase);
    add(key("showicon"), K::Flag, 1, &S.showicon);
    add(key("listfont"), K::Font, 0, &S.listfont);
    add(key("showdrivelist"), K::Flag, 1, &S.showdrivelist);
    add(key("showcolline"), K::Flag, 1, &S.showcolline);
    add(key("showrowline"), K::Flag, 0, &S.showrowline);
    add(key("attachext"), K::Flag, 0, &S.attachext);
    add(key("linespace"), K::Short, 0, &S.linespace);
    add(key("usemenualpha"), K::Flag, 1, &S.usemenualpha);
    add(key("lang"), K::Int, 0, &S.lang);
    add(key("dateformat"), K::KeepIfEmpty, 0, &S.dateformat);
    add(key("timeformat"), K::KeepIfEmpty, 0, &S.timeformat);
    add(key("usedateage"), K::Flag, 1, &S.usedateage);
    add(key("sizeformat"), K::Short, 0, &S.sizeformat);
    add(key("thousandsseparator"), K::Flag, 1, &S.thousandsseparator);
    add(key("thumbsize"), K::Int, 120, &S.thumbsize);
    add(key("showfiletype"), K::Flag, 1, &S.showfiletype);

    sec("[Confirm]");
    add(key("confirmdrop"), K::Flag, 1, &S.confirmdrop);
    add(key("delconfirm"), K::Flag, 1, &S.delconfirm);

    sec("[Operation]");
    add(key("renamewithext"), K::Flag, 1, &S.renamewithext);
    add(key("selectfolder"), K::Flag, 0, &S.selectfolder);
    add(key("explorermenu"), K::Flag, 0, &S.explorermenu);
    add(key("shortcutkey"), K::Char, 0, &S.shortcutkey);
    add(key("remreadonly"), K::Flag, 1, &S.remreadonly);
    add(key("savedrivefolders"), K::Flag, 1, &S.savedrivefolders);
    add(key("esckey"), K::Int, 0, &S.esckey);
    add(key("completesound"), K::Flag, 1, &S.completesound);
    add(key("defdelbtn"), K::Int, 2, &S.defdelbtn);
    add(key("showdelbtn"), K::Flag, 1, &S.showdelbtn);
    add(key("mufcount"), K::Int, 10, &S.mufcount);
    add(key("useextarc"), K::Flag, 0, &S.useextarc);
    add(key("checkupdate"), K::Flag, 1, &S.checkupdate);
    add(key("useION"), K::Flag, 1, &S.useION);
    add(key("runonce"), K::Flag, 0, &S.runonce);
    add(key("playwav"), K::Flag, 1, &S.playwav);
    add(key("hanshdrive"), K::Flag, 0, &S.hanshdrive);
    add(key("uselogsort"), K::Flag, 1, &S.uselogsort);
    add(key("usetab"), K::Flag, 1, &S.usetab);
    add(key("defdest"), K::Short, 0, &S.defdest);
    add(key("overlay"), K::Flag, 1, &S.overlay);
    add(key("pathclick"), K::Short, 0, &S.pathclick);
    add(key("usecopyhandler"), K::Flag, 0, &S.usecopyhandler);
    add(key("copyhandler"), K::Text, 0, &S.copyhandler);
    add(key("autosavesettings"), K::Flag, 1, &S.autosavesettings);
    add(key("updateurl"), K::Text, 0, &S.updateurl);
    add(key("homepage"), K::Text, 0, &S.homepage);
    add(key("helpurl"), K::OptionalText, 0, &S.helpurl);
    add(key("languagesurl"), K::OptionalText, 0, &S.languagesurl);
    add(key("fileinfourl"), K::OptionalText, 0, &S.fileinfourl);
    add(key("contactemail"), K::OptionalText, 0, &S.contactemail);

    // Pane index p gets the suffix p + 1: "viewwidth1" fills viewwidth[0], "viewwidth2" fills
    // viewwidth[1].
    for (size_t p = 0; p < 2; ++p) {
        const QString n = QString::number(p + 1);
        auto pk = [&](const char *stem) { return QString::fromLatin1(stem) + n; };
        v.push_back({QStringLiteral("[View%1]").arg(n), K::Section, 0, {}});
        add(pk("viewwidth"), K::Int, 50, &S.viewwidth[p]);
        add(pk("treewidth"), K::Int, 120, &S.treewidth[p]);
        add(pk("showtree"), K::Flag, 0, &S.showtree[p]);
        add(pk("showhidden"), K::Flag, 0, &S.showhidden[p]);
        add(pk("lastpath"), K::Text, 0, &S.lastpath[p]);
        add(pk("sort"), K::Short, 1, &S.sort[p]);
        add(pk("sortdesc"), K::Flag, 0, &S.sortdesc[p]);
        add(pk("foldersort"), K::ShortWriteOnly, 0, &S.foldersort[p]);
        add(pk("foldersortdesc"), K::FlagWriteOnly, 0, &S.foldersortdesc[p]);
        add(pk("viewstyle"), K::Short, 0, &S.viewstyle[p]);
        add(pk("scrollstep"), K::Short, 2, &S.scrollstep[p]);
        add(pk("alwaysshowsize"), K::Flag, 0, &S.alwaysshowsize[p]);
        add(pk("listcolumn"), K::Short, 0, &S.listcolumn[p]);
        add(pk("usestartpath"), K::Flag, 0, &S.usestartpath[p]);
        add(pk("startpath"), K::Text, 0, &S.startpath[p]);
    }

    sec("[ExtProg]");
    add(key("textviewer"), K::Text, 0, &S.textviewer);
    add(key("texteditor"), K::Text, 0, &S.texteditor);
    add(key("rarprog"), K::Text, 0, &S.rarprog);
    add(key("arjprog"), K::Text, 0, &S.arjprog);
    add(key("7zprog"), K::Text, 0, &S.sevenzprog);
    add(key("alzprog"), K::Text, 0, &S.alzprog);

    sec("[ArcDlg]");
    add(key("arcformat"), K::Short, 1, &S.arcformat);
    add(key("arccomplevel"), K::Short, 1, &S.arccomplevel);

    sec("[Paths]");
    add(key("path_documents"), K::Text, 0, &S.path_documents);
    add(key("path_pictures"), K::Text, 0, &S.path_pictures);
    add(key("path_musics"), K::Text, 0, &S.path_musics);
    add(key("path_videos"), K::Text, 0, &S.path_videos);
    add(key("path_downloads"), K::Text, 0, &S.path_downloads);

    sec("[FuncKey]");
    for (int i = 0; i < 18; ++i) {
        // Slots 0 to 6 are "F2" to "F8"; slots 7 to 17 are "^F1" to "^F11" (slot 7 gives 7 - 6 =
        // 1).
        const QString name = i < 7 ? QStringLiteral("F%1").arg(i + 2) : QStringLiteral("^F%1").arg(i - 6);
        add(name, K::OptionalText, 0, &S.funckeys[size_t(i)]);
    }

    sec("[WorkFolder]");
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("WF%1").arg(i + 1), K::OptionalText, 0, &S.WF[size_t(i)]);
    return v;
}

// The delimited-text split of a font value: fields end at commas, and also at blanks and control
// characters (a zero character among them) outside double quotes; a quoted field loses its quotes
// and "" inside stands for ".
QStringList SplitCommaText(const QString &Text)
{
    QStringList fields;
    const qsizetype n = Text.size();
    // Any code up to 32 counts as a separator, the zero character and control characters included;
    // past the end counts as none, so the loops stop there.
    auto isSpace = [&](qsizetype i) { return i < n && Text.at(i).unicode() <= 32; };
    qsizetype i = 0;
    while (isSpace(i))
        ++i;
    while (i < n) {
        // Every round consumes at least one character, whatever the text holds.
        const qsizetype roundStart = i;
        QString field;
        // A quoted field runs to the next lone quote, or to the end of the text when none comes.
        if (Text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (Text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && Text.at(i + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += Text.at(i++);
            }
        } else {
            const qsizetype start = i;
            // An unquoted field keeps any quotes inside it and stops at a blank, a control
            // character or a comma, so "My Font,8,0" splits into four fields.
            while (i < n && Text.at(i).unicode() > 32 && Text.at(i) != QLatin1Char(','))
                ++i;
            field = Text.mid(start, i - start);
        }
        fields.append(field);
        while (isSpace(i))
            ++i;
        if (i < n && Text.at(i) == QLatin1Char(',')) {
            // A comma that ends the text stands for one more, empty field: "a," gives "a" and "".
            if (i + 1 == n) fields.append(QString());
            do
                ++i;
            while (isSpace(i));
        }
        if (i == roundStart) ++i;
    }
    return fields;
}

// The first line of each name (case-folded), found in one pass: a file of megabytes of other
// lines still loads in linear time.
QHash<QString, qsizetype> FirstLineOfNames(const QStringList &Lines)
{
    // Names are case-folded and only the first line of a name is kept, so a repeated key after it
    // is ignored; lines without "=" are skipped.
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        // The name is everything before the first "=", so "a=b=c" is filed under "a".
        const qsizetype p = Lines.at(i).indexOf(QLatin1Char('='));
        if (p < 0) continue;
        const QString name = Lines.at(i).left(p).toCaseFolded();
        if (!first.contains(name)) first.insert(name, i);
    }
    return first;
}

// Whether a line names a key of the main file (its older path keys included).
bool HasMainKey(const QHash<QString, qsizetype> &Names, TKorvabineSetting &Settings)
{
    // No key=value line at all: nothing to recognise.
    if (Names.isEmpty()) return false;
    // Builds a whole layout only for its names; a match on any one key is enough.
    for (const TKey &k : MainLayout(Settings))
        if (k.Kind != TKeyKind::Section && Names.contains(k.Name.toCaseFolded())) return true;
    return Names.contains(QStringLiteral("mydocuments"));
}

// Whether the lines hold anything but blanks and section headers.
bool HasContent(const QStringList &Lines)
{
    for (const QString &l : Lines) {
        const QString t = l.trimmed();
        // A trimmed line wrapped in brackets is a section header and does not count.
        if (!t.isEmpty() && !(t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))) return true;
    }
    return false;
}

// Lines that would break out of their line are left out of a line file.
QStringList StorableLines(const QStringList &Lines)
{
    QStringList out;
    for (const QString &l : Lines)
        if (!KVHasLineBreak(l)) out.append(l);
    return out;
}

} // namespace

namespace Korvabine {

QString KVProgramDisplayName(const QString &Program)
{
    QString name, ext;
    // Only the text after the last "/" is parsed; with no "/" the index is -1, so the whole text
    // is passed.
    pruvoShell::ParseFileName(Program.mid(Program.lastIndexOf(QLatin1Char('/')) + 1), name, ext);
    return name;
}

QString WriteInteger(const QString &Key, int Value)
{
    return Key + QLatin1Char('=') + QString::number(Value);
}

QString WriteText(const QString &Key, const QString &Text)
{
    // No escaping is done here; MainLines keeps values with line breaks out of the text it passes.
    return Key + QLatin1Char('=') + Text;
}

QString WriteFont(const QString &Key, const TKVFontSetting &Font)
{
    return Key + QLatin1Char('=') + FontText(Font);
}

QString FontText(const TKVFontSetting &Font)
{
    // Quotes in the face name are doubled so that ReadFont gets the same name back.
    QString name = Font.name;
    name.replace(QLatin1String("\""), QLatin1String("\"\""));
    // A font named Tahoma, size 8, style 0 gives "Tahoma",8,0, which SplitCommaText splits back
    // into three fields.
    return QStringLiteral("\"%1\",%2,%3").arg(name, QString::number(Font.size), QString::number(Font.style));
}

void ReadFont(const QString &Text, TKVFontSetting &Font)
{
    // A zero character is damage (a face name never holds one): the font keeps its default.
    if (Text.contains(QChar(0))) return;
    const QStringList f = SplitCommaText(Text);
    // Anything but exactly three fields leaves the whole font unchanged; an unquoted face name
    // with a blank yields four.
    if (f.size() != 3) return;
    Font.name = f.at(0);
    // A size that is not a number becomes 8; the style keeps only its low byte, so 257 gives 1.
    Font.size = WStrToIntDef(f.at(1), 8);
    Font.style = quint8(WStrToIntDef(f.at(2), 0) & 0xFF);
}

} // namespace Korvabine

// These defaults survive a load only for keys whose kinds keep the field on a missing value
// (KeepIfEmpty, and a font without a usable line); the other keys take the layout default, and the
// Char key takes the null character.
TKorvabineSetting::TKorvabineSetting(const QString &UserDir)
    : userdir(UserDir), skin(QStringLiteral("black")), dateformat(QStringLiteral("yyyy-MM-dd")),
      timeformat(QStringLiteral("HH:mm")), shortcutkey(QLatin1Char('Q'))
{
    listfont.name = treefont.name = QStringLiteral("Tahoma");
    listfont.size = treefont.size = 8;
    // Two panes, matching the two "[ViewN]" sections of the main file.
    tabsetting = std::make_unique<TKVTabSetting>(2);
    favorites = std::make_unique<TKVFolderFavorites>();
    desthistory = std::make_unique<TKVDestPathHistory>();
}

TKorvabineSetting::~TKorvabineSetting() = default;

QString TKorvabineSetting::FilePath(const QString &FileName, const char *OwnName) const
{
    // A given file name is used as it is for every file the mask selects, so all of them go to
    // that one path.
    if (!FileName.isEmpty()) return FileName;
    return QDir(userdir).filePath(QString::fromLatin1(OwnName));
}

void TKorvabineSetting::AddError(const QString &Error)
{
    FErrors.append(Error);
}

bool TKorvabineSetting::LoadMain(const QString &Path)
{
    QStringList lines;
    // Text without a single setting of ours is another program's file or damage: the run goes on
    // with the defaults, and the file is not replaced by them.
    bool recognised = true;
    // With no file, lines stays empty: every key takes its default and the file counts as
    // recognised.
    if (QFileInfo::exists(Path)) {
        QString err;
        if (!KVLoadUnicodeLines(Path, lines, &err)) {
            AddError(err);
            return false;
        }
        bool known = HasMainKey(FirstLineOfNames(lines), *this);
        bool content = HasContent(lines);
        // Older files were single-byte text: read as UTF-16 they come out as one or two lines.
        if (lines.size() < 3) {
            if (!KVLoadAsciiLines(Path, lines, &err)) {
                AddError(err);
                return false;
            }
            known = known || HasMainKey(FirstLineOfNames(lines), *this);
            content = content || HasContent(lines);
        }
        // Empty text or text of only section headers counts as recognised; text with some other
        // line but none of our keys does not, for example a file holding only "foo=1".
        recognised = known || !content;
    }

    // Lookups use the lines of the last read, the single-byte one when it was made.
    const QHash<QString, qsizetype> firstLine = FirstLineOfNames(lines);
    auto lineOf = [&](const QString &Key) { return firstLine.value(Key.toCaseFolded(), -1); };
    auto value = [&](const QString &Key) {
        const qsizetype at = lineOf(Key);
        return at < 0 ? QString() : KVValueOf(lines.at(at));
    };
    // A missing key reads as empty text, which is not a number, so it takes the default.
    auto number = [&](const QString &Key, int Default) { return WStrToIntDef(value(Key), Default); };

    // Each key is looked up once through the hash, so this loop stays linear in the size of the
    // file.
    for (const TKey &k : MainLayout(*this)) {
        switch (k.Kind) {
        case TKeyKind::Section:
        case TKeyKind::ShortWriteOnly:
        case TKeyKind::FlagWriteOnly:
            break;
        case TKeyKind::Int:
            *std::get<int *>(k.Field) = number(k.Name, k.Default);
            break;
        // The number is cut to 16 bits and read as signed: 65535 gives -1, 70000 gives 4464.
        case TKeyKind::Short:
            *std::get<qint16 *>(k.Field) = qint16(quint16(number(k.Name, k.Default) & 0xFFFF));
            break;
        // Any non-zero number is true; text that is not a number gives the key's default.
        case TKeyKind::Flag:
            *std::get<bool *>(k.Field) = number(k.Name, k.Default) != 0;
            break;
        case TKeyKind::Text:
        case TKeyKind::OptionalText:
            *std::get<QString *>(k.Field) = value(k.Name);
            break;
        case TKeyKind::Skin: {
            const QString s = value(k.Name);
            *std::get<QString *>(k.Field) = s.isEmpty() ? QStringLiteral("black") : s;
            break;
        }
        case TKeyKind::KeepIfEmpty: {
            const QString s = value(k.Name);
            if (!s.isEmpty()) *std::get<QString *>(k.Field) = s;
            break;
        }
        case TKeyKind::Font:
            ReadFont(value(k.Name), *std::get<TKVFontSetting *>(k.Field));
            break;
        case TKeyKind::Char: {
            // Only the first character of the value is kept; a missing key gives the null
            // character.
            const QString s = value(k.Name);
            *std::get<QChar *>(k.Field) = s.isEmpty() ? QChar() : s.at(0);
            break;
        }
        }
    }

    hasbounds = true;
    // hasbounds stays true only when the lines name all four window keys; one missing makes it
    // false, whatever the other three hold.
    for (const char *key : {"left", "top", "width", "height"})
        if (KVIndexOfName(lines, QLatin1String(key), Qt::CaseInsensitive) < 0) hasbounds = false;

    // Older files named the special folders differently and had no downloads folder.
    if (lineOf(QStringLiteral("mydocuments")) >= 0) {
        // These older keys win over any newer path keys in the same file, and the downloads folder
        // is emptied.
        path_documents = value(QStringLiteral("mydocuments"));
        path_pictures = value(QStringLiteral("mypictures"));
        path_musics = value(QStringLiteral("mymusics"));
        path_videos = value(QStringLiteral("myvideos"));
        path_downloads.clear();
    }
    // The fields already hold the defaults and any values read; only the result and the error mark
    // the file as foreign, and LoadFromFile then keeps it out of saves to the user directory.
    if (!recognised) {
        AddError(Path + QStringLiteral(": no setting of this program was found in it; it is left as it is."));
        return false;
    }
    return true;
}

QStringList TKorvabineSetting::MainLines() const
{
    QStringList lines;
    // The layout only reads through its pointers here.
    for (const TKey &k : MainLayout(const_cast<TKorvabineSetting &>(*this))) {
        switch (k.Kind) {
        case TKeyKind::Section:
            lines.append(k.Name);
            break;
        case TKeyKind::Int:
            lines.append(WriteInteger(k.Name, *std::get<int *>(k.Field)));
            break;
        case TKeyKind::Short:
        case TKeyKind::ShortWriteOnly:
            lines.append(WriteInteger(k.Name, *std::get<qint16 *>(k.Field)));
            break;
        case TKeyKind::Flag:
        case TKeyKind::FlagWriteOnly:
            lines.append(WriteInteger(k.Name, *std::get<bool *>(k.Field) ? 1 : 0));
            break;
        case TKeyKind::Text:
        case TKeyKind::Skin:
        case TKeyKind::KeepIfEmpty:
        case TKeyKind::OptionalText: {
            // A value with a line break would spill into lines of its own: it is written empty.
            const QString &s = *std::get<QString *>(k.Field);
            const QString text = KVHasLineBreak(s) ? QString() : s;
            // Only OptionalText drops its line when empty; the other text kinds write "key=" with
            // nothing after it.
            if (k.Kind != TKeyKind::OptionalText || !text.isEmpty()) lines.append(WriteText(k.Name, text));
            break;
        }
        case TKeyKind::Font: {
            const TKVFontSetting &f = *std::get<TKVFontSetting *>(k.Field);
            // Without its line the font keeps its default when read.
            if (!KVHasLineBreak(f.name)) lines.append(WriteFont(k.Name, f));
            break;
        }
        case TKeyKind::Char: {
            const QChar c = *std::get<QChar *>(k.Field);
            // A null character or a line break writes an empty value, which reads back as the null
            // character.
            const bool none = c.isNull() || c == QLatin1Char('\r') || c == QLatin1Char('\n');
            lines.append(WriteText(k.Name, none ? QString() : QString(c)));
            break;
        }
        }
    }
    return lines;
}

bool TKorvabineSetting::LoadFromFile(int Mask, const QString &FileName)
{
    FErrors.clear();
    // Bits outside the known files are dropped; a mask with none of them means all files.
    Mask &= KVSettingFiles::All;
    if (Mask == 0) Mask = KVSettingFiles::All;
    QString err;
    int failed = 0;
    auto fail = [&](int Bit) {
        AddError(err);
        failed |= Bit;
    };

    auto loadList = [&](int Bit, const char *Name, QStringList &List) {
        if (!(Mask & Bit)) return;
        const QString path = FilePath(FileName, Name);
        // A missing list file keeps the list in memory as it is.
        if (!QFileInfo::exists(path)) return;
        QStringList lines;
        if (KVLoadUnicodeLines(path, lines, &err))
            List = lines;
        else
            fail(Bit);
    };

    // LoadMain records its own errors, so only the bit is set here.
    if ((Mask & KVSettingFiles::Main) && !LoadMain(FilePath(FileName, MainFileName)))
        failed |= KVSettingFiles::Main;
    loadList(KVSettingFiles::DriveHistory, "history_drive.save", drivehistory);
    if (Mask & KVSettingFiles::Favorites) {
        const QString path = FilePath(FileName, "favorits.save");
        // A missing favorites file is not loaded, so the favorites in memory stay.
        if (QFileInfo::exists(path) && !favorites->LoadFromFile(path, &err)) fail(KVSettingFiles::Favorites);
    }
    loadList(KVSettingFiles::CmdHistory, "history_cmd.save", cmdhistory);
    // Unlike the favorites, the destination history is asked to load even when its file is
    // missing.
    if ((Mask & KVSettingFiles::DestHistory) &&
        !desthistory->LoadFromFile(FilePath(FileName, "history_dest.save"), &err))
        fail(KVSettingFiles::DestHistory);
    loadList(KVSettingFiles::ExeHistory, "history_exe.save", exehistory);
    if ((Mask & KVSettingFiles::Tabs) && !tabsetting->LoadFromFile(FilePath(FileName, "tabs.save"), &err))
        fail(KVSettingFiles::Tabs);
    // Only loads from the user directory update FLoadFailed: the masked bits take this call's
    // result and the others stay. With FLoadFailed holding Main and Tabs and a mask of Tabs that
    // loads, Main stays.
    if (FileName.isEmpty()) FLoadFailed = (FLoadFailed & ~Mask) | failed;
    // An unrecognised main file adds an error, so it makes the result false too.
    return FErrors.isEmpty();
}

bool TKorvabineSetting::SaveToFile(int Mask, const QString &FileName)
{
    FErrors.clear();
    Mask &= KVSettingFiles::All;
    if (Mask == 0) Mask = KVSettingFiles::All;
    // A file of ours that could not be read is left as it is, never replaced by what is in memory.
    if (FileName.isEmpty()) Mask &= ~FLoadFailed;
    // With an explicit file name the mask is not narrowed, so every selected file is written.
    QString err;
    auto saveLines = [&](int Bit, const char *Name, const QStringList &Lines) {
        if ((Mask & Bit) && !KVSaveUnicodeLines(FilePath(FileName, Name), Lines, &err)) AddError(err);
    };

    // MainLines is built whether or not the main bit is set; saveLines writes it only when it is.
    saveLines(KVSettingFiles::Main, MainFileName, MainLines());
    saveLines(KVSettingFiles::DriveHistory, "history_drive.save", StorableLines(drivehistory));
    if ((Mask & KVSettingFiles::Favorites) &&
        !favorites->SaveToFile(FilePath(FileName, "favorits.save"), &err))
        AddError(err);
    saveLines(KVSettingFiles::CmdHistory, "history_cmd.save", StorableLines(cmdhistory));
    if ((Mask & KVSettingFiles::DestHistory) &&
        !desthistory->SaveToFile(FilePath(FileName, "history_dest.save"), &err))
        AddError(err);
    if (Mask & KVSettingFiles::ExeHistory) {
        // Program history lines whose value no longer names an existing file are removed from
        // memory too, not only from the file.
        exehistory.removeIf([](const QString &l) { return !QFileInfo::exists(KVValueOf(l)); });
        saveLines(KVSettingFiles::ExeHistory, "history_exe.save", StorableLines(exehistory));
    }
    if ((Mask & KVSettingFiles::Tabs) && !tabsetting->SaveToFile(FilePath(FileName, "tabs.save"), &err))
        AddError(err);
    return FErrors.isEmpty();
}

namespace {
// Drive roots are kept without a trailing "/", except "/" itself.
QString NormalisedRoot(const QString &Drive)
{
    QString r = Drive;
    // A trailing "/" is chopped while more than one character is left: "/media/x/" gives
    // "/media/x", "///" gives "/".
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}
} // namespace

QString TKorvabineSetting::GetDrivePath(const QString &Drive) const
{
    const QString root = NormalisedRoot(Drive);
    // The lookup is case-sensitive; a drive with no line gives its root back.
    const int i = KVIndexOfName(drivehistory, root, Qt::CaseSensitive);
    return i < 0 ? root : KVValueOf(drivehistory.at(i));
}

void TKorvabineSetting::SetDrivePath(const QString &Path)
{
    if (Path.isEmpty()) return;
    // RootOfPath, when set, takes over from pruvoShell::RootPath.
    const QString root = NormalisedRoot(RootOfPath ? RootOfPath(Path) : pruvoShell::RootPath(Path));
    // A root with "=" could never be found again as the name of its line.
    if (root.isEmpty() || root.contains(QLatin1Char('='))) return;
    const QString line = root + QLatin1Char('=') + Path;
    const int i = KVIndexOfName(drivehistory, root, Qt::CaseSensitive);
    // A root already listed has its line replaced in place, keeping its position; a new root goes
    // to the end.
    if (i < 0)
        drivehistory.append(line);
    else
        drivehistory[i] = line;
}

QString TKorvabineSetting::GetFuncKeyDisplayName(int Slot) const
{
    return KVFuncKeyDisplayName(funckeys[size_t(Slot)]);
}

QString Korvabine::KVFuncKeyDisplayName(const QString &Text)
{
    if (Text.isEmpty()) return QString();
    // A "[caption]command" text shows its caption: "[Backup]rsync -a" gives "Backup". With no "]"
    // or an empty caption the text after "[" is shown: "[abc" gives "abc", "[]x" gives "]x".
    if (Text.startsWith(QLatin1Char('['))) {
        const qsizetype close = Text.indexOf(QLatin1Char(']'));
        const QString caption = close < 0 ? QString() : Text.mid(1, close - 1);
        return caption.isEmpty() ? Text.mid(1) : caption;
    }
    if (Text.startsWith(QLatin1Char('#'))) {
        // A "#" text names a built-in command, matched without regard to case; an unknown name is
        // shown as typed.
        const QString name = Text.mid(1);
        for (const char16_t *cmd : KorvabineCommandNames)
            if (name.compare(QStringView(cmd), Qt::CaseInsensitive) == 0)
                return DisplayNameOfKorvabineCommand(QString::fromUtf16(cmd));
        return name;
    }
    QString program;
    // Anything else is a command line, and its program gives the name.
    SplitCommand(Text, &program, nullptr);
    return KVProgramDisplayName(program);
}

QString TKorvabineSetting::GetFuncKeyCommand(int Slot) const
{
    const QString &text = funckeys[size_t(Slot)];
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // The command follows the caption: "[Backup]rsync -a" gives "rsync -a"; with no "]" there
        // is no command.
        return close < 0 ? QString() : text.mid(close + 1);
    }
    return text;
}

void TKorvabineSetting::AddExeHistory(const QString &Path)
{
    // A path already in the history, compared exactly, moves to the front; a new one is added at
    // the end.
    for (qsizetype i = 0; i < exehistory.size(); ++i)
        if (KVValueOf(exehistory.at(i)) == Path) {
            exehistory.move(i, 0);
            return;
        }
    // The name ends at the line's first "=", so it cannot hold one itself.
    QString name = KVProgramDisplayName(Path);
    name.remove(QLatin1Char('='));
    exehistory.append(name + QLatin1Char('=') + Path);
}
