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

struct TKey
{
    QString Name;
    TKeyKind Kind;
    int Default;
    TKeyField Field;
};

using K = TKeyKind;

// Collects the lines of the main file in order.
struct TLayout
{
    std::vector<TKey> v;
    void sec(const char *name) { v.push_back({QString::fromLatin1(name), K::Section, 0, {}}); }
    void add(const QString &name, K kind, int def, TKeyField f) { v.push_back({name, kind, def, f}); }
    void add(const char *name, K kind, int def, TKeyField f) { add(QString::fromLatin1(name), kind, def, f); }
};

void AddWindowKeys(TLayout &L, TKorvabineSetting &S)
{
    L.sec("[Window]");
    L.add("left", K::Int, 10, &S.left);
    L.add("top", K::Int, 10, &S.top);
    L.add("width", K::Int, 800, &S.width);
    L.add("height", K::Int, 600, &S.height);
    L.add("maximized", K::Int, 0, &S.maximized);
    L.add("dualview", K::Flag, 1, &S.dualview);
    L.add("lastfocus", K::Short, 0, &S.lastfocus);
    L.add("usewndalpha", K::Flag, 0, &S.usewndalpha);
    L.add("wndalpha", K::Int, 255, &S.wndalpha);
    L.add("skin", K::Skin, 0, &S.skin);
    L.add("hidewhenminimized", K::Flag, 0, &S.hidewhenminimized);

    L.sec("[Show]");
    L.add("stoolbar", K::Flag, 1, &S.stoolbar);
    L.add("sbuttonbar", K::Flag, 1, &S.sbuttonbar);
    L.add("sfolderinfobar", K::Flag, 1, &S.sfolderinfobar);
    L.add("sfileinfobar", K::Flag, 1, &S.sfileinfobar);
    L.add("sextinfobar", K::Flag, 1, &S.sextinfobar);
    L.add("svertbar", K::Flag, 1, &S.svertbar);
    L.add("sdrivebtns", K::Flag, 0, &S.sdrivebtns);
    L.add("saddressbar", K::Flag, 1, &S.saddressbar);

    L.sec("[Tree]");
    L.add("tmainwndsize", K::Flag, 1, &S.tmainwndsize);
    L.add("tleft", K::Int, 10, &S.treewnd.left);
    L.add("ttop", K::Int, 10, &S.treewnd.top);
    L.add("twidth", K::Int, 800, &S.treewnd.width);
    L.add("theight", K::Int, 600, &S.treewnd.height);
    L.add("tmaximized", K::Flag, 0, &S.tmaximized);
    L.add("tfileinroot", K::Flag, 0, &S.tfileinroot);
    L.add("titemwidth", K::Int, 130, &S.titemwidth);
    L.add("tshowhidden", K::Flag, 0, &S.tshowhidden);
    L.add("tshowicon", K::Flag, 1, &S.tshowicon);
    L.add("treefont", K::Font, 0, &S.treefont);
    L.add("tfullrefreshlevel", K::Int, 8, &S.tfullrefreshlevel);
}

void AddDisplayKeys(TLayout &L, TKorvabineSetting &S)
{
    L.sec("[Display]");
    L.add("charcase", K::Short, 0, &S.charcase);
    L.add("showicon", K::Flag, 1, &S.showicon);
    L.add("listfont", K::Font, 0, &S.listfont);
    L.add("showdrivelist", K::Flag, 1, &S.showdrivelist);
    L.add("showcolline", K::Flag, 1, &S.showcolline);
    L.add("showrowline", K::Flag, 0, &S.showrowline);
    L.add("attachext", K::Flag, 0, &S.attachext);
    L.add("linespace", K::Short, 0, &S.linespace);
    L.add("usemenualpha", K::Flag, 1, &S.usemenualpha);
    L.add("lang", K::Int, 0, &S.lang);
    L.add("dateformat", K::KeepIfEmpty, 0, &S.dateformat);
    L.add("timeformat", K::KeepIfEmpty, 0, &S.timeformat);
    L.add("usedateage", K::Flag, 1, &S.usedateage);
    L.add("sizeformat", K::Short, 0, &S.sizeformat);
    L.add("thousandsseparator", K::Flag, 1, &S.thousandsseparator);
    L.add("thumbsize", K::Int, 120, &S.thumbsize);
    L.add("showfiletype", K::Flag, 1, &S.showfiletype);

    L.sec("[Confirm]");
    L.add("confirmdrop", K::Flag, 1, &S.confirmdrop);
    L.add("delconfirm", K::Flag, 1, &S.delconfirm);
}

void AddOperationKeys(TLayout &L, TKorvabineSetting &S)
{
    L.sec("[Operation]");
    L.add("renamewithext", K::Flag, 1, &S.renamewithext);
    L.add("selectfolder", K::Flag, 0, &S.selectfolder);
    L.add("explorermenu", K::Flag, 0, &S.explorermenu);
    L.add("shortcutkey", K::Char, 0, &S.shortcutkey);
    L.add("remreadonly", K::Flag, 1, &S.remreadonly);
    L.add("savedrivefolders", K::Flag, 1, &S.savedrivefolders);
    L.add("esckey", K::Int, 0, &S.esckey);
    L.add("completesound", K::Flag, 1, &S.completesound);
    L.add("defdelbtn", K::Int, 2, &S.defdelbtn);
    L.add("showdelbtn", K::Flag, 1, &S.showdelbtn);
    L.add("mufcount", K::Int, 10, &S.mufcount);
    L.add("useextarc", K::Flag, 0, &S.useextarc);
    L.add("checkupdate", K::Flag, 1, &S.checkupdate);
    L.add("useION", K::Flag, 1, &S.useION);
    L.add("runonce", K::Flag, 0, &S.runonce);
    L.add("playwav", K::Flag, 1, &S.playwav);
    L.add("hanshdrive", K::Flag, 0, &S.hanshdrive);
    L.add("uselogsort", K::Flag, 1, &S.uselogsort);
    L.add("usetab", K::Flag, 1, &S.usetab);
    L.add("defdest", K::Short, 0, &S.defdest);
    L.add("overlay", K::Flag, 1, &S.overlay);
    L.add("pathclick", K::Short, 0, &S.pathclick);
    L.add("usecopyhandler", K::Flag, 0, &S.usecopyhandler);
    L.add("copyhandler", K::Text, 0, &S.copyhandler);
    L.add("autosavesettings", K::Flag, 1, &S.autosavesettings);
    L.add("updateurl", K::Text, 0, &S.updateurl);
    L.add("homepage", K::Text, 0, &S.homepage);
    L.add("helpurl", K::OptionalText, 0, &S.helpurl);
    L.add("languagesurl", K::OptionalText, 0, &S.languagesurl);
    L.add("fileinfourl", K::OptionalText, 0, &S.fileinfourl);
    L.add("contactemail", K::OptionalText, 0, &S.contactemail);
}

// The per-pane keys carry their pane number.
void AddViewKeys(TLayout &L, TKorvabineSetting &S)
{
    for (size_t p = 0; p < 2; ++p) {
        const QString n = QString::number(p + 1);
        auto pk = [&](const char *stem) { return QString::fromLatin1(stem) + n; };
        L.add(QStringLiteral("[View%1]").arg(n), K::Section, 0, {});
        L.add(pk("viewwidth"), K::Int, 50, &S.viewwidth[p]);
        L.add(pk("treewidth"), K::Int, 120, &S.treewidth[p]);
        L.add(pk("showtree"), K::Flag, 0, &S.showtree[p]);
        L.add(pk("showhidden"), K::Flag, 0, &S.showhidden[p]);
        L.add(pk("lastpath"), K::Text, 0, &S.lastpath[p]);
        L.add(pk("sort"), K::Short, 1, &S.sort[p]);
        L.add(pk("sortdesc"), K::Flag, 0, &S.sortdesc[p]);
        L.add(pk("foldersort"), K::ShortWriteOnly, 0, &S.foldersort[p]);
        L.add(pk("foldersortdesc"), K::FlagWriteOnly, 0, &S.foldersortdesc[p]);
        L.add(pk("viewstyle"), K::Short, 0, &S.viewstyle[p]);
        L.add(pk("scrollstep"), K::Short, 2, &S.scrollstep[p]);
        L.add(pk("alwaysshowsize"), K::Flag, 0, &S.alwaysshowsize[p]);
        L.add(pk("listcolumn"), K::Short, 0, &S.listcolumn[p]);
        L.add(pk("usestartpath"), K::Flag, 0, &S.usestartpath[p]);
        L.add(pk("startpath"), K::Text, 0, &S.startpath[p]);
    }
}

void AddProgramKeys(TLayout &L, TKorvabineSetting &S)
{
    L.sec("[ExtProg]");
    L.add("textviewer", K::Text, 0, &S.textviewer);
    L.add("texteditor", K::Text, 0, &S.texteditor);
    L.add("rarprog", K::Text, 0, &S.rarprog);
    L.add("arjprog", K::Text, 0, &S.arjprog);
    L.add("7zprog", K::Text, 0, &S.sevenzprog);
    L.add("alzprog", K::Text, 0, &S.alzprog);

    L.sec("[ArcDlg]");
    L.add("arcformat", K::Short, 1, &S.arcformat);
    L.add("arccomplevel", K::Short, 1, &S.arccomplevel);

    L.sec("[Paths]");
    L.add("path_documents", K::Text, 0, &S.path_documents);
    L.add("path_pictures", K::Text, 0, &S.path_pictures);
    L.add("path_musics", K::Text, 0, &S.path_musics);
    L.add("path_videos", K::Text, 0, &S.path_videos);
    L.add("path_downloads", K::Text, 0, &S.path_downloads);

    L.sec("[FuncKey]");
    for (int i = 0; i < 18; ++i) {
        const QString name = i < 7 ? QStringLiteral("F%1").arg(i + 2) : QStringLiteral("^F%1").arg(i - 6);
        L.add(name, K::OptionalText, 0, &S.funckeys[size_t(i)]);
    }

    L.sec("[WorkFolder]");
    for (int i = 0; i < 5; ++i)
        L.add(QStringLiteral("WF%1").arg(i + 1), K::OptionalText, 0, &S.WF[size_t(i)]);
}

// Every line of the main file in file order.
std::vector<TKey> MainLayout(TKorvabineSetting &S)
{
    TLayout layout;
    AddWindowKeys(layout, S);
    AddDisplayKeys(layout, S);
    AddOperationKeys(layout, S);
    AddViewKeys(layout, S);
    AddProgramKeys(layout, S);
    return layout.v;
}

// The delimited-text split of a font value: fields end at commas, and also at blanks and control
// characters (a zero character among them) outside double quotes; a quoted field loses its quotes
// and "" inside stands for ".
QStringList SplitCommaText(const QString &Text)
{
    QStringList fields;
    const qsizetype n = Text.size();
    auto isSpace = [&](qsizetype i) { return i < n && Text.at(i).unicode() <= 32; };
    qsizetype i = 0;
    while (isSpace(i))
        ++i;
    while (i < n) {
        // Every round consumes at least one character, whatever the text holds.
        const qsizetype roundStart = i;
        QString field;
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
            while (i < n && Text.at(i).unicode() > 32 && Text.at(i) != QLatin1Char(','))
                ++i;
            field = Text.mid(start, i - start);
        }
        fields.append(field);
        while (isSpace(i))
            ++i;
        if (i < n && Text.at(i) == QLatin1Char(',')) {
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
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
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
    if (Names.isEmpty()) return false;
    for (const TKey &k : MainLayout(Settings))
        if (k.Kind != TKeyKind::Section && Names.contains(k.Name.toCaseFolded())) return true;
    return Names.contains(QStringLiteral("mydocuments"));
}

// Whether the lines hold anything but blanks and section headers.
bool HasContent(const QStringList &Lines)
{
    for (const QString &l : Lines) {
        const QString t = l.trimmed();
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
    pruvoShell::ParseFileName(Program.mid(Program.lastIndexOf(QLatin1Char('/')) + 1), name, ext);
    return name;
}

QString WriteInteger(const QString &Key, int Value)
{
    return Key + QLatin1Char('=') + QString::number(Value);
}

QString WriteText(const QString &Key, const QString &Text)
{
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
    return QStringLiteral("\"%1\",%2,%3").arg(name, QString::number(Font.size), QString::number(Font.style));
}

void ReadFont(const QString &Text, TKVFontSetting &Font)
{
    // A zero character is damage (a face name never holds one): the font keeps its default.
    if (Text.contains(QChar(0))) return;
    const QStringList f = SplitCommaText(Text);
    if (f.size() != 3) return;
    Font.name = f.at(0);
    Font.size = WStrToIntDef(f.at(1), 8);
    Font.style = quint8(WStrToIntDef(f.at(2), 0) & 0xFF);
}

} // namespace Korvabine

TKorvabineSetting::TKorvabineSetting(const QString &UserDir)
    : userdir(UserDir), skin(QStringLiteral("black")), dateformat(QStringLiteral("yyyy-MM-dd")),
      timeformat(QStringLiteral("HH:mm")), shortcutkey(QLatin1Char('Q'))
{
    listfont.name = treefont.name = QStringLiteral("Tahoma");
    listfont.size = treefont.size = 8;
    tabsetting = std::make_unique<TKVTabSetting>(2);
    favorites = std::make_unique<TKVFolderFavorites>();
    desthistory = std::make_unique<TKVDestPathHistory>();
}

TKorvabineSetting::~TKorvabineSetting() = default;

QString TKorvabineSetting::FilePath(const QString &FileName, const char *OwnName) const
{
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
        recognised = known || !content;
    }

    const QHash<QString, qsizetype> firstLine = FirstLineOfNames(lines);
    auto lineOf = [&](const QString &Key) { return firstLine.value(Key.toCaseFolded(), -1); };
    auto value = [&](const QString &Key) {
        const qsizetype at = lineOf(Key);
        return at < 0 ? QString() : KVValueOf(lines.at(at));
    };
    auto number = [&](const QString &Key, int Default) { return WStrToIntDef(value(Key), Default); };

    for (const TKey &k : MainLayout(*this)) {
        switch (k.Kind) {
        case TKeyKind::Section:
        case TKeyKind::ShortWriteOnly:
        case TKeyKind::FlagWriteOnly:
            break;
        case TKeyKind::Int:
            *std::get<int *>(k.Field) = number(k.Name, k.Default);
            break;
        case TKeyKind::Short:
            *std::get<qint16 *>(k.Field) = qint16(quint16(number(k.Name, k.Default) & 0xFFFF));
            break;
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
            const QString s = value(k.Name);
            *std::get<QChar *>(k.Field) = s.isEmpty() ? QChar() : s.at(0);
            break;
        }
        }
    }

    hasbounds = true;
    for (const char *key : {"left", "top", "width", "height"})
        if (KVIndexOfName(lines, QLatin1String(key), Qt::CaseInsensitive) < 0) hasbounds = false;

    // Older files named the special folders differently and had no downloads folder.
    if (lineOf(QStringLiteral("mydocuments")) >= 0) {
        path_documents = value(QStringLiteral("mydocuments"));
        path_pictures = value(QStringLiteral("mypictures"));
        path_musics = value(QStringLiteral("mymusics"));
        path_videos = value(QStringLiteral("myvideos"));
        path_downloads.clear();
    }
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
        if (!QFileInfo::exists(path)) return;
        QStringList lines;
        if (KVLoadUnicodeLines(path, lines, &err))
            List = lines;
        else
            fail(Bit);
    };

    if ((Mask & KVSettingFiles::Main) && !LoadMain(FilePath(FileName, MainFileName)))
        failed |= KVSettingFiles::Main;
    loadList(KVSettingFiles::DriveHistory, "history_drive.save", drivehistory);
    if (Mask & KVSettingFiles::Favorites) {
        const QString path = FilePath(FileName, "favorits.save");
        if (QFileInfo::exists(path) && !favorites->LoadFromFile(path, &err)) fail(KVSettingFiles::Favorites);
    }
    loadList(KVSettingFiles::CmdHistory, "history_cmd.save", cmdhistory);
    if ((Mask & KVSettingFiles::DestHistory) &&
        !desthistory->LoadFromFile(FilePath(FileName, "history_dest.save"), &err))
        fail(KVSettingFiles::DestHistory);
    loadList(KVSettingFiles::ExeHistory, "history_exe.save", exehistory);
    if ((Mask & KVSettingFiles::Tabs) && !tabsetting->LoadFromFile(FilePath(FileName, "tabs.save"), &err))
        fail(KVSettingFiles::Tabs);
    if (FileName.isEmpty()) FLoadFailed = (FLoadFailed & ~Mask) | failed;
    return FErrors.isEmpty();
}

bool TKorvabineSetting::SaveToFile(int Mask, const QString &FileName)
{
    FErrors.clear();
    Mask &= KVSettingFiles::All;
    if (Mask == 0) Mask = KVSettingFiles::All;
    // A file of ours that could not be read is left as it is, never replaced by what is in memory.
    if (FileName.isEmpty()) Mask &= ~FLoadFailed;
    QString err;
    auto saveLines = [&](int Bit, const char *Name, const QStringList &Lines) {
        if ((Mask & Bit) && !KVSaveUnicodeLines(FilePath(FileName, Name), Lines, &err)) AddError(err);
    };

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
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}
} // namespace

QString TKorvabineSetting::GetDrivePath(const QString &Drive) const
{
    const QString root = NormalisedRoot(Drive);
    const int i = KVIndexOfName(drivehistory, root, Qt::CaseSensitive);
    return i < 0 ? root : KVValueOf(drivehistory.at(i));
}

void TKorvabineSetting::SetDrivePath(const QString &Path)
{
    if (Path.isEmpty()) return;
    const QString root = NormalisedRoot(RootOfPath ? RootOfPath(Path) : pruvoShell::RootPath(Path));
    // A root with "=" could never be found again as the name of its line.
    if (root.isEmpty() || root.contains(QLatin1Char('='))) return;
    const QString line = root + QLatin1Char('=') + Path;
    const int i = KVIndexOfName(drivehistory, root, Qt::CaseSensitive);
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
    if (Text.startsWith(QLatin1Char('['))) {
        const qsizetype close = Text.indexOf(QLatin1Char(']'));
        const QString caption = close < 0 ? QString() : Text.mid(1, close - 1);
        return caption.isEmpty() ? Text.mid(1) : caption;
    }
    if (Text.startsWith(QLatin1Char('#'))) {
        const QString name = Text.mid(1);
        for (const char16_t *cmd : KorvabineCommandNames)
            if (name.compare(QStringView(cmd), Qt::CaseInsensitive) == 0)
                return DisplayNameOfKorvabineCommand(QString::fromUtf16(cmd));
        return name;
    }
    QString program;
    SplitCommand(Text, &program, nullptr);
    return KVProgramDisplayName(program);
}

QString TKorvabineSetting::GetFuncKeyCommand(int Slot) const
{
    const QString &text = funckeys[size_t(Slot)];
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : text.mid(close + 1);
    }
    return text;
}

void TKorvabineSetting::AddExeHistory(const QString &Path)
{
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
