/*
 * Implements the clean-up rules with POSIX folder calls. Both walks go through TWalkWay, which
 * opens the start folder once and then descends only with openat relative to the parent's
 * descriptor. For each opened sub-folder it checks the device and inode against what the listing
 * saw. It keeps the names and ids of the path walked so far, and Found copies them into each
 * TKVFoundFile. searchFolder serves the extension search through the caller's callbacks, and
 * TTempWalk gathers old temporary files into a vector. The remaining functions judge folders and
 * build the texts shown before and after a clean-up.
 */
#include "tools/cleanup/KVCleanupRules.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "panes/KVPaneTexts.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Korvabine {

namespace {
// Bounds the recursion: MayEnter refuses a sub-folder once 256 names are on the walk's path, and
// each level keeps its own folder open while its sub-folders are walked.
constexpr int kMaxDepth = 256;

// Adds exactly one separator: join("/", "a") gives "/a", and join("/x", "a") gives "/x/a".
QString join(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

// Keeps at least one character, so "/" stays "/" while "/tmp//" becomes "/tmp".
QString withoutTrailingSlash(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

// Device and inode together identify an entry; inode numbers alone can repeat between file
// systems.
TKVEntryId idOf(const struct stat &St)
{
    return {quint64(St.st_dev), quint64(St.st_ino)};
}

// A listed name kept as raw bytes, with the status taken at listing time; later steps compare
// against this status instead of asking again.
struct TEntry
{
    QByteArray Name;
    struct stat St;
};

// The entries of an open folder, sorted by name; links not followed.
std::vector<TEntry> listFolder(DIR *Dir)
{
    std::vector<TEntry> entries;
    while (struct dirent *e = ::readdir(Dir)) {
        const char *n = e->d_name;
        // Skips only "." and ".."; other names that start with a dot, such as ".cache", are kept.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        TEntry entry;
        entry.Name = QByteArray(n);
        // AT_SYMLINK_NOFOLLOW makes a link report itself, so a link to a folder never tests as
        // S_ISDIR here and is never entered.
        if (::fstatat(::dirfd(Dir), n, &entry.St, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        entries.push_back(std::move(entry));
    }
    // Byte-wise order of the raw names, so the order does not depend on the locale or on decoding.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry &A, const TEntry &B) { return A.Name < B.Name; });
    return entries;
}

// A walk below one start folder: where it is, and how it got there, so that each file it finds
// can be deleted later only as found.
class TWalkWay
{
public:
    // Opens the start folder (a link in its place followed); -1 with Error set.
    int Open(const QString &Start, quint32 &Error)
    {
        // FRoot keeps the start as given, trailing slash included; FPath is the trimmed form that
        // later names are joined to.
        FRoot = Start;
        FPath = withoutTrailingSlash(Start);
        const int fd = KVOpenChosenFolder(Start, &Error);
        struct stat st;
        // On a failed fstat the descriptor is closed here, so the caller owns a descriptor only
        // when it gets a non-negative one back.
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            Error = KVErrnoToError(errno);
            ::close(fd);
            return -1;
        }
        if (fd >= 0) {
            // The start's device is the one mount the walk stays on. FIds begins with the start
            // folder's own id, ahead of one id for each entered name.
            FDevice = st.st_dev;
            FIds = {idOf(st)};
        }
        return fd;
    }
    const QString &Path() const { return FPath; }
    // Counts the entered names: 0 at the start folder.
    int Depth() const { return int(FNames.size()); }
    // A sub-folder this walk may enter: a real folder of the same mount, not too deep.
    bool MayEnter(int DirFd, const TEntry &E) const
    {
        // The device comparison catches ordinary mounts; KVIsMountPointAt is asked as well, since
        // a bind mount of the same file system shares the device.
        return S_ISDIR(E.St.st_mode) && E.St.st_dev == FDevice && Depth() < kMaxDepth &&
               !KVIsMountPointAt(DirFd, E.Name.constData(), quint64(FDevice));
    }
    // Opens the sub-folder E of DirFd as it was listed and steps into it; -1 when it changed.
    int Enter(int DirFd, const TEntry &E)
    {
        // O_NOFOLLOW and O_DIRECTORY make the open fail if the name now holds a link or a
        // non-folder. The id comparison below catches a different folder under the same name.
        const int fd = ::openat(DirFd, E.Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        // On a mismatch the descriptor is closed and the entry skipped, so the walk never enters
        // something other than what it listed.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !(idOf(st) == idOf(E.St)))) {
            ::close(fd);
            return -1;
        }
        if (fd < 0) return -1;
        const QString name = KVDecodeName(E.Name);
        // Names, ids and path grow together; each successful Enter needs exactly one Leave to
        // shrink them in step.
        FNames << name;
        FIds.push_back(idOf(st));
        FPath = join(FPath, name);
        return fd;
    }
    void Leave()
    {
        FNames.removeLast();
        FIds.pop_back();
        // Takes the folder part of the path, undoing the join made in Enter.
        FPath = KVFolderPart(FPath);
    }
    // The id chain holds one more entry than the names, for the start folder. A file /tmp/a/b.tmp
    // found from /tmp gets Names {"a", "b.tmp"} and Ids {/tmp, a, b.tmp}.
    TKVFoundFile Found(const TEntry &E) const
    {
        TKVFoundFile file;
        file.Name = KVDecodeName(E.Name);
        file.Folder = FPath;
        file.Path = join(FPath, file.Name);
        file.Size = qint64(E.St.st_size);
        // The start folder trimmed; the window groups its per-place counts by this text.
        file.Location = withoutTrailingSlash(FRoot);
        file.Found.Root = FRoot;
        file.Found.Names = FNames;
        file.Found.Names << file.Name;
        file.Found.Ids = FIds;
        file.Found.Ids.push_back(idOf(E.St));
        return file;
    }

private:
    QString FRoot;
    QString FPath;
    dev_t FDevice = 0;
    QStringList FNames;
    std::vector<TKVEntryId> FIds;
};

// The search below an open folder.
bool searchFolder(TKVCleanupSearch &Search, TWalkWay &Way, int Fd, const QStringList &Pieces)
{
    // fdopendir takes over Fd, and closedir later closes it. Only when fdopendir fails is Fd
    // closed here, and the folder then does not count as a stop.
    DIR *dir = ::fdopendir(Fd);
    if (!dir) {
        ::close(Fd);
        return true;
    }
    // OnFolder is asked once for each folder, before listing. A false answer skips the listing and
    // is returned, which ends every loop in the folders above.
    bool going = !Search.OnFolder || Search.OnFolder(Way.Path());
    const std::vector<TEntry> entries = going ? listFolder(dir) : std::vector<TEntry>();
    for (const TEntry &e : entries) {
        if (!going) break;
        if (!Way.MayEnter(::dirfd(dir), e)) continue;
        const int sub = Way.Enter(::dirfd(dir), e);
        if (sub < 0) continue;
        // The result of the recursion replaces going, so a stop anywhere below also ends this
        // folder's remaining sub-folders and its own files.
        going = searchFolder(Search, Way, sub, Pieces);
        Way.Leave();
    }
    // Files are reported after all sub-folders, one pass for each piece. With pieces {"tmp",
    // "bak"}, all .tmp files of a folder come before any .bak file.
    for (const QString &piece : Pieces) {
        for (const TEntry &e : entries) {
            if (!going) break;
            // Folders never match, but links and other entries that are not folders can.
            if (S_ISDIR(e.St.st_mode) || !KVCleanupMatches(KVDecodeName(e.Name), piece)) continue;
            if (Search.OnFound) Search.OnFound(Way.Found(e));
        }
    }
    ::closedir(dir);
    return going;
}

// The temporary files below an open folder.
struct TTempWalk
{
    // Only entries with this owner are taken or entered, folders included.
    uid_t User;
    // The cut-off time: a file changed after it is too new.
    qint64 Before;
    // Held by reference: the caller's Keep and Files must outlive the walk.
    const QStringList &Keep;
    std::vector<TKVFoundFile> &Files;

    void walk(TWalkWay &Way, int Fd)
    {
        DIR *dir = ::fdopendir(Fd);
        if (!dir) {
            ::close(Fd);
            return;
        }
        for (const TEntry &e : listFolder(dir)) {
            const struct stat &st = e.St;
            if (st.st_uid != User) continue;
            if (S_ISDIR(st.st_mode)) {
                // A folder writable by its group or by others is skipped, together with everything
                // below it.
                if ((st.st_mode & (S_IWGRP | S_IWOTH)) || !Way.MayEnter(::dirfd(dir), e)) continue;
                const int sub = Way.Enter(::dirfd(dir), e);
                if (sub < 0) continue;
                walk(Way, sub);
                Way.Leave();
                continue;
            }
            // Keep is matched against the bare name in any folder, with case counting.
            if (!S_ISREG(st.st_mode) || Keep.contains(KVDecodeName(e.Name))) continue;
            // Both the content change and the status change must be at or before Before. With Now
            // 100000 and MinAge 86400, Before is 13600, so a file whose ctime is 20000 stays.
            if (qMax(qint64(st.st_mtim.tv_sec), qint64(st.st_ctim.tv_sec)) > Before) continue;
            Files.push_back(Way.Found(e));
        }
        ::closedir(dir);
    }
};

QString realPath(const QString &Path)
{
    // realpath with a null buffer allocates the result; it is decoded before being freed. An empty
    // result means the path could not be resolved.
    char *real = ::realpath(KVEncodeName(Path).constData(), nullptr);
    if (!real) return QString();
    const QString result = KVDecodeName(QByteArray(real));
    std::free(real);
    return result;
}

bool atOrBelow(const QString &Path, const QString &Folder)
{
    // Prefix plus separator keeps "/tmpx" from counting as below "/tmp"; an empty Folder, as from
    // an unresolvable path, matches nothing.
    return !Folder.isEmpty() &&
           (Path == Folder || Path.startsWith(Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + u'/'));
}
} // namespace

QStringList KVCleanupExtensions(const QString &Text)
{
    // " tmp; ;bak" gives {"tmp", "", "bak"}; the empty piece then selects the files without an
    // extension.
    QStringList pieces = Text.split(QLatin1Char(';'));
    for (QString &p : pieces)
        p = p.trimmed();
    return pieces;
}

bool KVCleanupMatches(const QString &FileName, const QString &Piece)
{
    // A negative dot means the name has no extension. Otherwise the text after the dot is compared
    // without case, so "A.TMP" matches "tmp".
    const qsizetype dot = pruvoShell::ExtensionDotOf(FileName);
    if (Piece.isEmpty()) return dot < 0;
    return dot >= 0 && QStringView(FileName).mid(dot + 1).compare(Piece, Qt::CaseInsensitive) == 0;
}

bool TKVCleanupSearch::Search(const QString &Location, const QStringList &Pieces)
{
    TWalkWay way;
    const int fd = way.Open(Location, Error);
    // When the location cannot be opened, Error is set, but the search counts as stopped only if
    // OnFolder, asked once for the location, says so.
    if (fd < 0) return !OnFolder || OnFolder(Location);
    return searchFolder(*this, way, fd, Pieces);
}

bool KVIsTemporaryFolder(const QString &Folder, const QString &Home, const QString &Scratch,
                         const QStringList &SystemFolders)
{
    // Everything below is judged on the resolved path, so a link named tmp is judged by its
    // target.
    const QString real = realPath(Folder);
    struct stat st;
    if (real.isEmpty() || ::stat(KVEncodeName(real).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The home folder, "/" or a folder holding the home is never a temporary folder, whatever its name.
    if (!Home.isEmpty() && KVIsAtOrBelow(Home, real)) return false;
    // Shared means sticky and writable by all users.
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    if (st.st_uid != ::geteuid() && !shared) return false;
    // A shared folder passes at once, whatever its name; another user's folder passes only when it
    // is shared.
    if (shared) return true;
    for (const QString &system : SystemFolders)
        if (atOrBelow(real, realPath(system))) return true;
    if (!Scratch.isEmpty() && real == realPath(Scratch)) return true;
    // The name test comes last: "/data/.Temp" becomes "temp" after lowering and dropping the dot.
    QString name = KVFileNamePart(real).toLower();
    if (name.startsWith(u'.')) name.remove(0, 1);
    return name == QLatin1String("tmp") || name == QLatin1String("temp");
}

std::vector<TKVTempLocation> KVUserTempLocations()
{
    std::vector<TKVTempLocation> locations;
    const QString scratch = GetTempDirForProgram();
    // QDir::tempPath follows $TMPDIR. Cleaned paths are compared, so the scratch folder is listed
    // once if it equals the temp path.
    for (const QString &folder : {QDir::tempPath(), scratch}) {
        const QString clean = QDir::cleanPath(folder);
        if (folder.isEmpty() || std::any_of(locations.begin(), locations.end(),
                                            [&](const TKVTempLocation &L) { return L.Path == clean; }))
            continue;
        // A location is listed even when it is not temporary, so the window can say why it is left
        // alone.
        locations.push_back({clean, KVIsTemporaryFolder(clean, QDir::homePath(), scratch)});
    }
    return locations;
}

QStringList KVCleanupKeepNames()
{
    // The single-instance lock and the socket a later start raises the window through.
    return {QStringLiteral("korvabine.lock"), QStringLiteral("korvabine.socket")};
}

bool KVCollectTempFiles(const QString &Folder, uid_t User, qint64 Now, std::vector<TKVFoundFile> &Files,
                        quint32 *Error, qint64 MinAge, const QStringList &Keep)
{
    TWalkWay way;
    quint32 error = 0;
    const int fd = way.Open(Folder, error);
    // Error is written on success as well, with whatever Open left in it.
    if (Error) *Error = error;
    if (fd < 0) return false;
    TTempWalk w{User, Now - MinAge, Keep, Files};
    w.walk(way, fd);
    return true;
}

QStringList KVCleanupExcludeNames()
{
    return {QStringLiteral("desktop.ini"), QStringLiteral("index.dat")};
}

QString KVCleanupQuestion(const std::vector<TKVCleanupPlace> &Places)
{
    QString text = KVLoadStr(QStringLiteral("MSG_CLEANUP"),
                             QStringLiteral("Are you sure you want to delete all selected files?"));
    // A blank line separates the confirmation from the place lines.
    if (!Places.empty()) text += QLatin1Char('\n');
    for (const TKVCleanupPlace &place : Places) {
        text += QLatin1Char('\n');
        if (!place.Refusal.isEmpty()) {
            text += KVEscapeLabelText(place.Place + QStringLiteral(": ") + place.Refusal);
            continue;
        }
        // A negative size is clamped to 0 before it is formatted.
        text += KVFormat(KVLoadStr(QStringLiteral("MSG_CLEANUP_PLACE"), QStringLiteral("%s: %d file(s), %s")),
                         KVEscapeLabelText(place.Place), place.Count,
                         KVPaneTexts::ShortSize(quint64(qMax<qint64>(0, place.Size))));
    }
    return text;
}

QString KVCleanupReport(const QStringList &Failed, bool Cancelled)
{
    if (Failed.isEmpty() && !Cancelled)
        return KVLoadStr(QStringLiteral("MSG_CLEANUP_DONE"), QStringLiteral("Cleanup completed."));
    QString text = Cancelled ? KVLoadStr(QStringLiteral("MSG_CLEANUP_CANCELLED"),
                                         QStringLiteral("Cleanup was cancelled."))
                             : QString();
    if (!Failed.isEmpty()) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += KVFormat(KVLoadStr(QStringLiteral("MSG_CLEANUP_FAILED"),
                                   QStringLiteral("%d file(s) could not be deleted:")),
                         int(Failed.size()));
        // At most 10 names are listed, then "..." shows that more failed; the count line still
        // gives the full number.
        constexpr int kShown = 10;
        for (int i = 0; i < Failed.size() && i < kShown; ++i)
            text += QLatin1Char('\n') + KVEscapeLabelText(Failed.at(i));
        if (Failed.size() > kShown) text += QStringLiteral("\n...");
    }
    return text;
}

} // namespace Korvabine
