/*
 * Turns root names and object-type sets into folders and listing rules for the path tree, working
 * on the file system with no screen involved. ResolveRoot looks a name up in the root table and
 * maps it either to a synthetic node over the tops held in a TKVShellPlaces or to one existing
 * folder. FromSystem fills those places from the standard locations, the xdg-user-dirs file and
 * the drive list. ListChildren and GetHasSubItems share one POSIX directory walk that applies the
 * hidden, folder and non-folder filters, so both agree on what counts as an entry. PathChain gives
 * the nodes that must be opened between a top and a target path.
 */
#include "panes/tree/KVShellTreeRoots.h"

#include "core/KVLangManager.h"
#include "panes/filelist/KVNameCollator.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kvshelltreeview {

// Each set type bit adds its own enumeration flag; e.g. otFolders|otHidden gives 0x20|0x80 = 0xA0.
quint32 ObjectFlags(TShellObjectTypes Types)
{
    quint32 r = 0;
    if (Types & otFolders) r |= KVEnumFolders;
    if (Types & otNonFolders) r |= KVEnumNonFolders;
    if (Types & otHidden) r |= KVEnumIncludeHidden;
    return r;
}

// Built once on first use and shared. Positions in this list are what rootIndex and GetCSIDLType
// hand out, so reordering it changes those results.
const QList<TKVRootName> &KVRootNames()
{
    // clang-format off
    static const QList<TKVRootName> names = {
        {"rfDesktop", 0},         {"rfMyComputer", 17},    {"rfNetwork", 18},
        {"rfRecycleBin", 10},     {"rfAppData", 26},       {"rfCommonDesktopDirectory", 25},
        {"rfCommonPrograms", 23}, {"rfCommonStartMenu", 22}, {"rfControlPanel", 3},
        {"rfDesktopDirectory", 16}, {"rfFavorites", 6},    {"rfFonts", 20},
        {"rfInternet", 1},        {"rfPersonal", 5},       {"rfPrinters", 4},
        {"rfPrintHood", 27},      {"rfPrograms", 2},       {"rfRecent", 8},
        {"rfSendTo", 9},          {"rfStartMenu", 11},     {"rfStartup", 7},
        {"rfTemplates", 21},
    };
    // clang-format on
    return names;
}

namespace {

// Linear, case-insensitive lookup; e.g. "RFDESKTOP" gives 0, and an unknown name gives -1.
int rootIndex(const QString &Text)
{
    const QList<TKVRootName> &names = KVRootNames();
    for (int i = 0; i < names.size(); ++i)
        if (Text.compare(QLatin1String(names[i].Name), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// The folder xdg-user-dirs records under Key ("XDG_TEMPLATES_DIR"), else Home/Default.
QString userDir(const QString &Home, const char *Key, const QString &Default)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile f(config + QLatin1String("/user-dirs.dirs"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The prefix includes '=', so a key that merely starts with the same letters does not
        // match.
        const QByteArray prefix = QByteArray(Key) + '=';
        while (!f.atEnd()) {
            QByteArray line = f.readLine().trimmed();
            if (!line.startsWith(prefix)) continue;
            line = line.mid(prefix.size());
            // Strips one pair of surrounding quotes and then swaps a leading $HOME for Home; e.g.
            // "$HOME/Tpl" becomes Home + "/Tpl".
            if (line.size() >= 2 && line.startsWith('"') && line.endsWith('"'))
                line = line.mid(1, line.size() - 2);
            QString value = QString::fromUtf8(line);
            if (value.startsWith(QLatin1String("$HOME"))) value = Home + value.mid(5);
            // A relative value is skipped and the search goes on; the first absolute match wins,
            // and with none the default below is used.
            if (Korvabine::KVIsAbsolutePath(value)) return QDir::cleanPath(value);
        }
    }
    return Home + QLatin1Char('/') + Default;
}

QString existingOr(const QString &Path, const QString &Fallback)
{
    // An empty path counts as missing without touching the file system.
    return !Path.isEmpty() && pruvoShell::FolderExists(Path) ? Path : Fallback;
}

bool isDotName(const char *N)
{
    // True only for "." and ".."; names such as "..x" or ".hidden" are not matched.
    return N[0] == '.' && (N[1] == 0 || (N[1] == '.' && N[2] == 0));
}

// Reads Folder's entries that Types lists; Stop ends the walk early when it returns true.
bool walkFolder(const QString &Folder, TShellObjectTypes Types,
                const std::function<bool(const QString &, bool)> &Visit)
{
    // O_DIRECTORY makes a path that is not a folder fail here; O_CLOEXEC keeps the descriptor out
    // of child processes.
    const int fd = ::open(KVEncodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR *dir = ::fdopendir(fd);
    // Until fdopendir succeeds the descriptor must be closed by hand; after that, closedir closes
    // it.
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (isDotName(n)) continue;
        // Names starting with a dot count as hidden and are kept only with otHidden.
        if (n[0] == '.' && !(Types & otHidden)) continue;
        // d_type is trusted for other kinds. For a link or DT_UNKNOWN, fstatat follows the entry,
        // and if stat fails the entry stays a non-folder.
        bool folder = e->d_type == DT_DIR;
        struct stat st;
        // A link (or an unknown type) is a folder when what it leads to is one.
        if ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && ::fstatat(::dirfd(dir), n, &st, 0) == 0)
            folder = S_ISDIR(st.st_mode);
        // Filtering waits until the kind is known: a folder needs otFolders, anything else needs
        // otNonFolders.
        if (folder ? !(Types & otFolders) : !(Types & otNonFolders)) continue;
        // Visit returning true ends the walk, and the walk still reports success.
        if (Visit(KVDecodeName(n), folder)) break;
    }
    ::closedir(dir);
    // True means the folder could be opened, even when no entry matched.
    return true;
}

} // namespace

int GetCSIDLType(const QString &Text)
{
    // An unknown name folds to 0, the same value as the first entry, so IsRootName is needed to
    // tell the two apart.
    return std::max(0, rootIndex(Text));
}

bool IsRootName(const QString &Text)
{
    return rootIndex(Text) >= 0;
}

TKVShellPlaces TKVShellPlaces::FromSystem()
{
    TKVShellPlaces p;
    // Paths are cleaned so that the comparisons in ResolveRoot, such as Desktop against Home,
    // compare like with like.
    p.Home = QDir::cleanPath(QDir::homePath());
    p.Desktop = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    p.Documents = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    p.Templates = userDir(p.Home, "XDG_TEMPLATES_DIR", QStringLiteral("Templates"));
    p.AppData = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    p.Fonts = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::FontsLocation));
    // The trash root is the files folder inside Trash under the data location.
    p.Trash = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
              QLatin1String("/Trash/files");
    // The shared drive list is used when one exists; otherwise a private list is built, refreshed
    // and freed on return.
    std::unique_ptr<pruvoShell::TKVDriveList> own;
    pruvoShell::TKVDriveList *drives = Korvabine::KVDriveList.get();
    if (!drives) {
        own = std::make_unique<pruvoShell::TKVDriveList>(true);
        own->Refresh();
        drives = own.get();
    }
    for (int i = 0; i < drives->GetCount(); ++i) {
        const pruvoShell::TKVDriveInfo *d = drives->GetItems(i);
        // Drives keep the list's order and become tops labelled with their volume names.
        p.Drives.append({d->Name, d->Root});
    }
    return p;
}

bool ResolveRoot(const QString &Text, const TKVShellPlaces &Places, TKVShellRoot &Root)
{
    const int index = rootIndex(Text);
    // Text that is not a root name is accepted only as an existing absolute folder.
    if (index < 0) {
        if (Text.isEmpty() || !Korvabine::KVIsAbsolutePath(Text) || !pruvoShell::FolderExists(Text))
            return false;
        // Root is reset so that a Name or Tops from an earlier use do not survive.
        Root = {};
        Root.Path = QDir::cleanPath(Text);
        return true;
    }
    TKVShellRoot r;
    QString folder;
    // The switch uses the table's Csidl value, not the table index.
    switch (KVRootNames()[index].Csidl) {
    case 0: // desktop
        r.Name = Korvabine::KVLoadStr(QStringLiteral("KVSTR_DESKTOP"), QStringLiteral("Desktop"));
        r.Tops.append(
            {Korvabine::KVLoadStr(QStringLiteral("KVSTR_HOME"), QStringLiteral("Home")), Places.Home});
        // The desktop folder gets its own top only when it exists and differs from Home, so it is
        // never shown twice.
        if (!Places.Desktop.isEmpty() && Places.Desktop != Places.Home &&
            pruvoShell::FolderExists(Places.Desktop))
            r.Tops.append({r.Name, Places.Desktop});
        r.Tops.append(Places.Drives);
        Root = r;
        return true;
    case 17: // drives
        r.Name = Korvabine::KVLoadStr(QStringLiteral("KVSTR_COMPUTER"), QStringLiteral("Computer"));
        r.Tops = Places.Drives;
        Root = r;
        return true;
    case 16:
        folder = existingOr(Places.Desktop, Places.Home);
        break;
    case 5:
        folder = existingOr(Places.Documents, Places.Home);
        break;
    case 21:
        folder = Places.Templates;
        break;
    case 26:
        folder = Places.AppData;
        break;
    case 20:
        folder = Places.Fonts;
        break;
    case 10:
        folder = Places.Trash;
        break;
    default:
        return false; // network, printers, control panel and the rest have no folder here
    }
    // A place that is empty or does not exist, such as a missing trash, makes the name fail
    // instead of giving an empty root.
    if (folder.isEmpty() || !pruvoShell::FolderExists(folder)) return false;
    Root = {};
    Root.Path = QDir::cleanPath(folder);
    return true;
}

bool ListChildren(const QString &Folder, TShellObjectTypes Types, QList<TKVShellEntry> &Entries)
{
    // Entries is emptied even when the folder cannot be read.
    Entries.clear();
    if (!walkFolder(Folder, Types, [&](const QString &Name, bool IsFolder) {
            Entries.append({Name, IsFolder});
            return false;
        }))
        return false;
    // One collator per thread, built on first use. Comparing the raw names when the collator calls
    // them equal gives the sort a fixed order.
    static thread_local Kvfilelistview::TKVNameCollator collator(true);
    std::stable_sort(Entries.begin(), Entries.end(), [](const TKVShellEntry &A, const TKVShellEntry &B) {
        // When the kinds differ, A comes first only if it is the folder, which puts folders first.
        if (A.Folder != B.Folder) return A.Folder;
        const int c = collator.Compare(A.Name, B.Name);
        return c != 0 ? c < 0 : A.Name < B.Name;
    });
    return true;
}

bool GetHasSubItems(const QString &Folder, TShellObjectTypes Types)
{
    if (Folder.isEmpty()) return false;
    bool found = false;
    // The visitor returns true at the first entry, which ends the walk; an unreadable folder
    // leaves found false.
    walkFolder(Folder, Types, [&](const QString &, bool) { return found = true; });
    return found;
}

QStringList PathChain(const QString &Top, const QString &Path)
{
    const QString top = QDir::cleanPath(Top);
    const QString path = QDir::cleanPath(Path);
    if (!pruvoShell::IsSubFolder(top, path)) return {};
    // The offset skips Top and its separator, except under "/", whose slash is the separator. E.g.
    // Top "/home" and Path "/home/a/b" give rest "a/b" and the chain "/home/a", "/home/a/b".
    const QString rest = path.mid(top == QLatin1String("/") ? 1 : top.size() + 1);
    QStringList chain;
    QString at = top;
    for (const QString &part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Avoids a doubled slash below the root: "/" plus "usr" gives "/usr".
        at = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        chain.append(at);
    }
    return chain;
}

} // namespace Kvshelltreeview
