#include "shell/KVTrash.h"

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pruvoShell {

namespace {
bool lstatOf(const QString &Path, struct stat &St)
{
    return !Path.isEmpty() && ::lstat(KVEncodeName(Path).constData(), &St) == 0;
}

bool ownFolder(const QString &Path, uid_t User)
{
    struct stat st;
    return lstatOf(Path, st) && S_ISDIR(st.st_mode) && st.st_uid == User;
}

QString join(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}

// Makes the data folder's missing folders, private, as the base folder rules ask.
bool makeDataHome(const QString &DataHome)
{
    QStringList missing;
    struct stat st;
    for (QString f = QDir::cleanPath(DataHome); f.size() > 1 && !lstatOf(f, st);
         f.truncate(f.lastIndexOf(u'/')))
        missing.prepend(f);
    for (const QString &f : std::as_const(missing))
        if (::mkdir(KVEncodeName(f).constData(), 0700) != 0 && errno != EEXIST) return false;
    return true;
}

// Closes a descriptor on every way out.
struct TOwnFd
{
    int Fd = -1;
    explicit TOwnFd(int Value = -1) : Fd(Value) {}
    ~TOwnFd() { reset(); }
    TOwnFd(const TOwnFd &) = delete;
    TOwnFd &operator=(const TOwnFd &) = delete;
    void reset(int Value = -1)
    {
        if (Fd >= 0) ::close(Fd);
        Fd = Value;
    }
};

// The folder Name of Dir, made private when missing and Make: never through a link, and only a
// real folder of User's. -1 with errno set otherwise.
int openOwnFolderAt(int Dir, const char *Name, uid_t User, bool Make)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(Dir, Name, flags);
    if (fd < 0 && errno == ENOENT && Make) {
        if (::mkdirat(Dir, Name, 0700) != 0 && errno != EEXIST) return -1;
        fd = ::openat(Dir, Name, flags);
    }
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != User) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Where an open folder lies: its mount (by the mount's id where the kernel tells it, else by the
// file system) and whether it is that mount's top.
struct TPlace
{
    bool Known = false;
    bool ByMount = false;
    quint64 Mount = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
    bool MountTop = false;
    bool MountTopKnown = false;
};

TPlace placeOf(int Dir, const char *Name, int Flags)
{
    TPlace p;
    struct statx sx;
    if (::statx(Dir, Name, Flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &sx) != 0) return p;
    p.Known = true;
    p.ByMount = sx.stx_mask & STATX_MNT_ID;
    p.Mount = sx.stx_mnt_id;
    p.Device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    p.Inode = sx.stx_ino;
    p.MountTopKnown = sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT;
    p.MountTop = sx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    return p;
}

bool sameMount(const TPlace &A, const TPlace &B)
{
    if (!A.Known || !B.Known) return false;
    return A.ByMount && B.ByMount ? A.Mount == B.Mount : A.Device == B.Device;
}

// Which entry of the disk a folder or file is, whatever names lead to it.
struct TId
{
    quint64 Device = 0;
    quint64 Inode = 0;
    bool Set = false;
    bool Is(const TId &B) const { return Set && B.Set && Device == B.Device && Inode == B.Inode; }
};

TId idOf(const TPlace &P)
{
    return P.Known ? TId{P.Device, P.Inode, true} : TId();
}

// The entry Name of Dir as it is (a link as a link); with an empty Name, Dir itself.
TId idAt(int Dir, const char *Name)
{
    return idOf(placeOf(Dir, Name, *Name ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH));
}

// The top of the mount the open folder Folder lies on, climbed to through "..": no path is looked
// up, so the folder may have been moved or its path swapped meanwhile, and each step asks only the
// right to pass through a folder, not to list it. Chain, when given, gets each folder on the way,
// Folder first and the top last. -1 with errno set when the top cannot be reached.
int climbToMountTop(int Folder, std::vector<TId> *Chain)
{
    TOwnFd at(::fcntl(Folder, F_DUPFD_CLOEXEC, 0));
    if (at.Fd < 0) return -1;
    for (;;) {
        const TPlace here = placeOf(at.Fd, "", AT_EMPTY_PATH);
        if (!here.Known) return -1;
        if (Chain) Chain->push_back(idOf(here));
        if (here.MountTopKnown && here.MountTop) break;
        TOwnFd up(::openat(at.Fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (up.Fd < 0) return -1;
        const TPlace above = placeOf(up.Fd, "", AT_EMPTY_PATH);
        // The root of all, or the next folder up lies on another mount.
        if ((above.Device == here.Device && above.Inode == here.Inode) || !sameMount(here, above)) break;
        at.reset(up.Fd);
        up.Fd = -1;
    }
    const int fd = at.Fd;
    at.Fd = -1;
    return fd;
}

// The Trash folder itself at the top of a mount, if the user has one there or may make one; -1
// with errno set otherwise.
int openTopTrash(int Top, uid_t User)
{
    const QByteArray mine = QByteArray::number(User);
    // The shared form counts only as the standard asks: a real folder with the sticky bit.
    TOwnFd shared(::openat(Top, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (shared.Fd >= 0 && ::fstat(shared.Fd, &st) == 0 && (st.st_mode & S_ISVTX)) {
        const int fd = openOwnFolderAt(shared.Fd, mine.constData(), User, true);
        if (fd >= 0) return fd;
    }
    return openOwnFolderAt(Top, (".Trash-" + mine).constData(), User, true);
}

// The home trash under the data folder, made when missing.
int openHomeTrash(const QString &DataHome, uid_t User)
{
    if (DataHome.isEmpty() || !makeDataHome(DataHome)) return -1;
    // The data folder is the user's own setting: a link to it is followed.
    TOwnFd data(::open(KVEncodeName(DataHome).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return data.Fd < 0 ? -1 : openOwnFolderAt(data.Fd, "Trash", User, true);
}

// The home trash where there is one, none made; -1 otherwise.
int openHomeTrashIfAny(const QString &DataHome, uid_t User)
{
    if (DataHome.isEmpty()) return -1;
    TOwnFd data(::open(KVEncodeName(DataHome).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return data.Fd < 0 ? -1 : openOwnFolderAt(data.Fd, "Trash", User, false);
}

// The data folder, or its nearest folder that exists: where the home trash lies or will lie.
TPlace placeOfDataHome(const QString &DataHome)
{
    QString f = QDir::cleanPath(DataHome);
    if (!f.startsWith(u'/')) return TPlace();
    for (;;) {
        const TPlace p =
            placeOf(AT_FDCWD, KVEncodeName(f.isEmpty() ? QStringLiteral("/") : f).constData(), 0);
        if (p.Known || f.isEmpty()) return p;
        f.truncate(f.lastIndexOf(u'/'));
    }
}

// --- what lies in a Trash --------------------------------------------------------------------------

// A Trash folder and its two parts. The shared ".Trash" of a drive has no parts of its own: every
// user's Trash lies in it.
struct TTrashIds
{
    TId Trash, Files, Info;
};

TTrashIds trashIdsOf(int Trash)
{
    return {idAt(Trash, ""), idAt(Trash, "files"), idAt(Trash, "info")};
}

// The Trash folders at the top of a mount: the shared one and the user's, none made.
void addTopTrashes(int Top, uid_t User, std::vector<TTrashIds> &Trashes)
{
    const QByteArray mine = QByteArray::number(User);
    TOwnFd shared(::openat(Top, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (shared.Fd >= 0 && ::fstat(shared.Fd, &st) == 0 && (st.st_mode & S_ISVTX)) {
        TOwnFd own(openOwnFolderAt(shared.Fd, mine.constData(), User, false));
        if (own.Fd >= 0) Trashes.push_back(trashIdsOf(own.Fd));
        Trashes.push_back({idAt(shared.Fd, ""), {}, {}});
    }
    TOwnFd own(openOwnFolderAt(Top, (".Trash-" + mine).constData(), User, false));
    if (own.Fd >= 0) Trashes.push_back(trashIdsOf(own.Fd));
}

// The top of the whole file system whose mount top is Top, where Top is a bind mount of a folder
// below it (a drive's Trash, or its files, bound elsewhere): the drive's Trash folders lie there,
// not at Top. -1 where Top is the whole or the whole is mounted nowhere.
int openWholeOf(int Top)
{
    const TPlace top = placeOf(Top, "", AT_EMPTY_PATH);
    if (!top.Known) return -1;
    const auto deviceOf = [](const TKVMountEntry &E) { return (quint64(E.Major) << 32) | E.Minor; };
    const QList<TKVMountEntry> table = ReadMountTable();
    // Only a file system mounted in part somewhere is looked at further.
    bool part = false;
    for (const TKVMountEntry &e : table)
        part = part || (deviceOf(e) == top.Device && e.Root != QLatin1String("/"));
    if (!part) return -1;
    for (const TKVMountEntry &e : table) {
        if (deviceOf(e) != top.Device || e.Root != QLatin1String("/")) continue;
        TOwnFd whole(::open(KVEncodeName(e.MountPoint).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const TPlace p = whole.Fd < 0 ? TPlace() : placeOf(whole.Fd, "", AT_EMPTY_PATH);
        // Another mount on the same place shows another file system.
        if (!p.Known || p.Device != top.Device || (p.MountTopKnown && !p.MountTop)) continue;
        if (p.Inode == top.Inode) return -1;
        const int fd = whole.Fd;
        whole.Fd = -1;
        return fd;
    }
    return -1;
}

// The path the kernel knows an open entry by: its real names, links resolved. Empty when unknown.
QByteArray fdPath(int Fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(Fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 && n < ssize_t(sizeof buffer) && buffer[0] == '/' ? QByteArray(buffer, n) : QByteArray();
}

// Whether a real path goes through a folder named as a Trash folder is: only such a path can lead
// into one on the mount it names.
bool namesTrash(const QByteArray &Path, uid_t User)
{
    const QByteArray own = ".Trash-" + QByteArray::number(User);
    for (qsizetype at = 0; at < Path.size();) {
        qsizetype end = Path.indexOf('/', at);
        if (end < 0) end = Path.size();
        const QByteArrayView part(Path.constData() + at, end - at);
        if (part == "Trash" || part == ".Trash" || part == own) return true;
        at = end + 1;
    }
    return false;
}

struct TSpot
{
    TKVTrashPlace Place = TKVTrashPlace::Outside;
    TTrashIds Trash;          // the one it lies in
    bool OnHomeMount = false; // on the data folder's own mount, whose Trash the home trash is
    int TopError = 0;         // why the top of its mount could not be reached
};

// The place of an entry by the folders it lies in, Chain: the entry itself first (unset when it
// is gone), then its folder and each one above it.
TSpot placeIn(const std::vector<TId> &Chain, const std::vector<TTrashIds> &Trashes)
{
    TSpot spot;
    for (size_t j = 0; j < Chain.size(); ++j)
        for (const TTrashIds &t : Trashes) {
            const TId &c = Chain[j];
            TKVTrashPlace place;
            if (c.Is(t.Trash))
                place = j == 0 || (j == 1 && (Chain[0].Is(t.Files) || Chain[0].Is(t.Info)))
                            ? TKVTrashPlace::TrashFolder
                            : TKVTrashPlace::Inside;
            else if (c.Is(t.Files))
                place = j == 0   ? TKVTrashPlace::TrashFolder
                        : j == 1 ? TKVTrashPlace::Item
                                 : TKVTrashPlace::Inside;
            else if (c.Is(t.Info))
                place = j == 0 ? TKVTrashPlace::TrashFolder : TKVTrashPlace::Inside;
            else
                continue;
            spot.Place = place;
            spot.Trash = t;
            return spot;
        }
    return spot;
}

// Where the entry Name of the open folder Folder lies (Folder itself without a Name). Top, when
// given, gets the top of the folder's mount where it was climbed to.
TSpot spotAt(int Folder, const QByteArray &Name, const QString &DataHome, uid_t User, TOwnFd *Top)
{
    TSpot spot;
    const TPlace folder = placeOf(Folder, "", AT_EMPTY_PATH);
    spot.OnHomeMount = sameMount(folder, placeOfDataHome(DataHome));
    // On the data folder's own mount the folder's real path shows every folder it lies in: only a
    // path through one named as a Trash folder is looked at closely. Elsewhere the top of a mount
    // may itself lie inside a Trash (a bind mount), which no path shows; so may an entry that is
    // the top of a mount of its own.
    if (spot.OnHomeMount) {
        const QByteArray path = fdPath(Folder);
        const TPlace entry = Name.isEmpty() ? folder : placeOf(Folder, Name.constData(), AT_SYMLINK_NOFOLLOW);
        if (!path.isEmpty() && (!entry.Known || sameMount(folder, entry)) &&
            !namesTrash(Name.isEmpty() ? path : path + '/' + Name, User))
            return spot;
    }
    // Without a Name the folder itself is the entry.
    std::vector<TId> chain;
    if (!Name.isEmpty()) chain.push_back(idAt(Folder, Name.constData()));
    TOwnFd top(climbToMountTop(Folder, &chain));
    const int topError = top.Fd < 0 ? errno : 0;
    std::vector<TTrashIds> trashes;
    if (TOwnFd home(openHomeTrashIfAny(DataHome, User)); home.Fd >= 0) trashes.push_back(trashIdsOf(home.Fd));
    if (top.Fd >= 0) addTopTrashes(top.Fd, User, trashes);
    // A drive's Trash folder bound elsewhere lies below the top of the drive's whole file system.
    if (TOwnFd whole(top.Fd < 0 ? -1 : openWholeOf(top.Fd)); whole.Fd >= 0)
        addTopTrashes(whole.Fd, User, trashes);
    if (!Name.isEmpty()) {
        TOwnFd entry(::openat(Folder, Name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        TOwnFd whole(entry.Fd < 0 || sameMount(folder, placeOf(entry.Fd, "", AT_EMPTY_PATH))
                         ? -1
                         : openWholeOf(entry.Fd));
        if (whole.Fd >= 0) addTopTrashes(whole.Fd, User, trashes);
    }
    const bool home = spot.OnHomeMount;
    spot = placeIn(chain, trashes);
    spot.OnHomeMount = home;
    spot.TopError = topError;
    if (Top) std::swap(Top->Fd, top.Fd);
    return spot;
}

// The name an entry gets in the Trash at the Try-th attempt: its own, then with " (2)", " (3)", ...
// before its extension, short enough that its info file's name is one the system takes.
QByteArray trashedName(const QByteArray &Name, int Try)
{
    constexpr qsizetype room = NAME_MAX - qsizetype(sizeof(".trashinfo") - 1);
    const qsizetype dot = Name.lastIndexOf('.');
    const qsizetype stemEnd = dot > 0 ? dot : Name.size();
    QByteArray stem = Name.left(stemEnd);
    QByteArray tail = Try > 1 ? " (" + QByteArray::number(Try) + ')' + Name.mid(stemEnd) : Name.mid(stemEnd);
    if (tail.size() > room / 2) tail = Try > 1 ? " (" + QByteArray::number(Try) + ')' : QByteArray();
    qsizetype keep = std::min(stem.size(), room - tail.size());
    // Never cut inside a character (one of UTF-8 has at most 3 bytes after its first).
    for (int back = 0; back < 3 && keep > 1 && keep < stem.size() && (uchar(stem.at(keep)) & 0xC0) == 0x80;
         ++back)
        --keep;
    stem.truncate(keep);
    return stem + tail;
}

// Where is the entry's path: absolute in the home trash, below the drive's top in a drive's own.
QByteArray trashInfo(const QByteArray &Where)
{
    return "[Trash Info]\nPath=" + Where.toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() + '\n';
}

// The path of the entry Name of Folder below Top, the top of its mount; Path is the entry's path as
// given. Empty when unknown.
QByteArray pathBelowTop(int Top, int Folder, const QByteArray &Name, const QString &Path)
{
    const QByteArray top = fdPath(Top), folder = fdPath(Folder);
    if (top.isEmpty()) return QByteArray();
    const QByteArray prefix = top.endsWith('/') ? top : top + '/';
    if (folder.isEmpty()) {
        // A folder deeper than the kernel names: the path as given, where it lies below the top.
        const QByteArray given = KVEncodeName(Path);
        return given.startsWith(prefix) && given.size() > prefix.size() ? given.mid(prefix.size())
                                                                        : QByteArray();
    }
    if (folder == top) return Name;
    return folder.startsWith(prefix) ? folder.mid(prefix.size()) + '/' + Name : QByteArray();
}

// Writes Bytes whole to a new file Name of Dir that nobody else made: O_EXCL reserves the name.
// 0, or the errno; on a failure after it was made, the file is gone again.
int writeNewFile(int Dir, const char *Name, const QByteArray &Bytes)
{
    const int fd = ::openat(Dir, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    for (qsizetype done = 0; done < Bytes.size() && !error;) {
        const ssize_t n = ::write(fd, Bytes.constData() + done, size_t(Bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error) ::unlinkat(Dir, Name, 0);
    return error;
}

// Renames without replacing anything in the Trash.
int renameIntoTrash(int FromDir, const char *FromName, int ToDir, const char *ToName)
{
    if (::renameat2(FromDir, FromName, ToDir, ToName, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // Without RENAME_NOREPLACE: the info file reserved the name among those who keep the standard.
    return KVRenameOntoFreeName(FromDir, FromName, ToDir, ToName) == 0 ? 0 : errno;
}

// The "files" and "info" folders of the Trash an entry at Spot goes to, and how its record names
// it; Top: the top of its mount, where it was climbed to.
quint32 openTrashFor(const TSpot &Spot, int Top, int Folder, const QByteArray &Name, const QString &Path,
                     const QString &DataHome, uid_t User, TOwnFd &Files, TOwnFd &Info, QByteArray &Where)
{
    TOwnFd trash;
    if (Spot.OnHomeMount) {
        trash.reset(openHomeTrash(DataHome, User));
        if (trash.Fd < 0) {
            // As on a drive: a link or a file in the Trash's place is no Trash the user may use; any
            // other reason (a read-only or full disk) is the system's own.
            const int error = errno;
            if (error == ENOENT) return KVError::PathNotFound;
            return error == ELOOP || error == ENOTDIR ? KVError::AccessDenied : KVErrnoToError(error);
        }
        Where = KVEncodeName(Path);
    } else {
        // The drive's own Trash or none: the home trash lies on another file system, where no
        // rename reaches, and the drive's reason (read-only, no right to make its Trash) is told.
        if (Top >= 0) trash.reset(openTopTrash(Top, User));
        if (trash.Fd < 0) {
            const int error = Top >= 0 ? errno : Spot.TopError;
            // A link or a file in the Trash's place is no Trash the user may use.
            return error == ELOOP || error == ENOTDIR ? KVError::AccessDenied : KVDriveError(error, Top);
        }
        Where = pathBelowTop(Top, Folder, Name, Path);
        if (Where.isEmpty()) return KVError::PathNotFound;
    }
    // A stick through fusefat answers EPERM for want of room.
    Files.reset(openOwnFolderAt(trash.Fd, "files", User, true));
    if (Files.Fd < 0) return KVDriveError(errno, trash.Fd);
    Info.reset(openOwnFolderAt(trash.Fd, "info", User, true));
    return Info.Fd < 0 ? KVDriveError(errno, trash.Fd) : KVError::Success;
}

quint32 moveToTrashAt(int Folder, const QByteArray &Name, const QString &Path, const QString &DataHome,
                      uid_t User, bool FolderChecked)
{
    if (Folder < 0) return KVError::PathNotFound;
    if (Name.isEmpty() || Name == "." || Name == ".." || Name.contains('/')) return KVError::InvalidName;
    struct stat st;
    if (::fstatat(Folder, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return KVErrnoToError(errno);
    TOwnFd top;
    TSpot spot;
    if (!FolderChecked || S_ISDIR(st.st_mode)) {
        spot = spotAt(Folder, Name, DataHome, User, &top);
        // Into a Trash its own folders or items would only scramble it.
        if (spot.Place != TKVTrashPlace::Outside) return KVError::NotSupported;
    } else {
        spot.OnHomeMount = sameMount(placeOf(Folder, "", AT_EMPTY_PATH), placeOfDataHome(DataHome));
        if (!spot.OnHomeMount) {
            top.reset(climbToMountTop(Folder, nullptr));
            if (top.Fd < 0) spot.TopError = errno;
        }
    }
    TOwnFd files, info;
    QByteArray where;
    if (const quint32 error =
            openTrashFor(spot, top.Fd, Folder, Name, Path, DataHome, User, files, info, where))
        return error;
    const QByteArray text = trashInfo(where);
    // Past this many names taken, something else is wrong.
    constexpr int tries = 10000;
    for (int i = 1; i <= tries; ++i) {
        const QByteArray name = trashedName(Name, i);
        const QByteArray infoName = name + ".trashinfo";
        const int made = writeNewFile(info.Fd, infoName.constData(), text);
        if (made == EEXIST) continue;
        if (made) return KVDriveError(made, info.Fd);
        const int moved = renameIntoTrash(Folder, Name.constData(), files.Fd, name.constData());
        if (moved == 0) return KVError::Success;
        // The entry stays: so does no info file for it.
        ::unlinkat(info.Fd, infoName.constData(), 0);
        // A name the Trash's files hold without an info file is not taken over either.
        if (moved != EEXIST) return KVDriveError(moved, files.Fd);
    }
    return KVError::AlreadyExists;
}

// The absolute form of Path split into its folder (Folder) and its own name, returned.
QString splitPath(const QString &Path, QString &Folder)
{
    QString path = Path;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.startsWith(u'/')) path = join(QDir::currentPath(), path);
    const qsizetype slash = path.lastIndexOf(u'/');
    Folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    return path.mid(slash + 1);
}

// The folder Path lies in, opened as named, and its own name. -1 where it cannot be opened.
int openFolderOf(const QString &Path, QByteArray &Name, QString *Absolute = nullptr)
{
    QString folder;
    const QString name = splitPath(Path, folder);
    Name = KVEncodeName(name);
    if (Absolute) *Absolute = join(folder, name);
    // Passing through the folders on the way is all that is asked: the rename checks the rest.
    return ::open(KVEncodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
} // namespace

QString KVMakeHomeTrash(const QString &DataHome, uid_t User, QString *Failed, int *Error)
{
    if (DataHome.isEmpty()) return QString();
    const QString trash = join(DataHome, QStringLiteral("Trash"));
    const QString files = join(trash, QStringLiteral("files"));
    const auto fail = [&](const QString &Folder, int Errno) {
        if (Failed) *Failed = QDir::cleanPath(Folder);
        if (Error) *Error = Errno;
        return QString();
    };
    const auto make = [](const QString &Folder) {
        return ::mkdir(KVEncodeName(Folder).constData(), 0700) == 0 || errno == EEXIST;
    };
    if (!makeDataHome(DataHome)) return fail(DataHome, errno);
    if (!make(trash)) return fail(trash, errno);
    if (!ownFolder(trash, User)) return fail(trash, 0);
    if (!make(files)) return fail(files, errno);
    if (!make(join(trash, QStringLiteral("info")))) return fail(join(trash, QStringLiteral("info")), errno);
    return ownFolder(files, User) ? QDir::cleanPath(files) : fail(files, 0);
}

QStringList KVUserTrashFolders(const QString &DataHome, const QStringList &MountPoints, uid_t User)
{
    QStringList folders;
    const auto add = [&folders](const QString &Folder) {
        const QString clean = QDir::cleanPath(Folder);
        if (!folders.contains(clean)) folders << clean;
    };
    if (!DataHome.isEmpty() && ownFolder(join(DataHome, QStringLiteral("Trash")), User))
        add(join(DataHome, QStringLiteral("Trash")));
    for (const QString &mount : MountPoints) {
        // The shared form counts only as the standard asks: a real folder with the sticky bit.
        const QString shared = join(mount, QStringLiteral(".Trash"));
        struct stat st;
        if (lstatOf(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            const QString mine = join(shared, QString::number(User));
            if (ownFolder(mine, User)) add(mine);
        }
        const QString own = join(mount, QStringLiteral(".Trash-%1").arg(User));
        if (ownFolder(own, User)) add(own);
    }
    return folders;
}

QStringList KVTrashContents(const QStringList &TrashFolders)
{
    QStringList contents;
    for (const QString &trash : TrashFolders) {
        struct stat st;
        for (const char *part : {"files", "info"}) {
            const QString folder = join(trash, QLatin1String(part));
            if (lstatOf(folder, st) && S_ISDIR(st.st_mode)) contents << folder;
        }
        const QString sizes = join(trash, QStringLiteral("directorysizes"));
        if (lstatOf(sizes, st) && S_ISREG(st.st_mode)) contents << sizes;
    }
    return contents;
}

QStringList KVDriveMountPoints()
{
    QStringList points;
    for (const TKVMountEntry &entry : ReadMountTable())
        if (MountDriveType(entry) != DRIVE_UNKNOWN && !points.contains(entry.MountPoint))
            points << entry.MountPoint;
    return points;
}

quint32 KVMoveToTrashAt(int Folder, const QByteArray &Name, const QString &Path, bool FolderChecked)
{
    return moveToTrashAt(Folder, Name, Path, dataHome(), ::getuid(), FolderChecked);
}

quint32 KVMoveToTrash(const QString &Path)
{
    QByteArray name;
    QString path;
    TOwnFd dir(openFolderOf(Path, name, &path));
    if (dir.Fd < 0) return KVErrnoToError(errno);
    return KVMoveToTrashAt(dir.Fd, name, path);
}

quint32 TKVTrashSender::Send(const QString &Path)
{
    QByteArray name;
    QString path;
    TOwnFd dir(openFolderOf(Path, name, &path));
    if (dir.Fd < 0) return KVErrnoToError(errno);
    const QString data = dataHome();
    const uid_t user = ::getuid();
    const TPlace here = placeOf(dir.Fd, "", AT_EMPTY_PATH);
    if (!here.Known || !FKnown || here.Mount != FMount || here.Device != FDevice || here.Inode != FInode) {
        FKnown = here.Known;
        FMount = here.Mount;
        FDevice = here.Device;
        FInode = here.Inode;
        FOutside = spotAt(dir.Fd, QByteArray(), data, user, nullptr).Place == TKVTrashPlace::Outside;
    }
    return moveToTrashAt(dir.Fd, name, path, data, user, FKnown && FOutside);
}

TKVTrashPlace KVTrashPlaceAt(int Folder, const QByteArray &Name)
{
    if (Folder < 0 || Name.isEmpty() || Name == "." || Name == ".." || Name.contains('/'))
        return TKVTrashPlace::Outside;
    return spotAt(Folder, Name, dataHome(), ::getuid(), nullptr).Place;
}

TKVTrashPlace KVTrashPlace(const QString &Path)
{
    QByteArray name;
    TOwnFd dir(openFolderOf(Path, name));
    return KVTrashPlaceAt(dir.Fd, name);
}

TKVTrashPlace KVTrashPlaceOfFolder(const QString &Folder, bool *Files, bool *Info)
{
    if (Files) *Files = false;
    if (Info) *Info = false;
    if (Folder.isEmpty()) return TKVTrashPlace::Outside;
    TOwnFd dir(::open(KVEncodeName(Folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return TKVTrashPlace::Outside;
    const TSpot spot = spotAt(dir.Fd, QByteArray(), dataHome(), ::getuid(), nullptr);
    const bool own = spot.Place == TKVTrashPlace::TrashFolder;
    if (Files) *Files = own && idAt(dir.Fd, "").Is(spot.Trash.Files);
    if (Info) *Info = own && idAt(dir.Fd, "").Is(spot.Trash.Info);
    return spot.Place;
}

namespace {
TKVUnusableTrash unusableTrash(const struct stat &St, uid_t User)
{
    if (S_ISLNK(St.st_mode)) return TKVUnusableTrash::Link;
    if (!S_ISDIR(St.st_mode)) return TKVUnusableTrash::NotFolder;
    return St.st_uid == User ? TKVUnusableTrash::None : TKVUnusableTrash::NotOwn;
}
} // namespace

TKVUnusableTrash KVUnusableTrashFolder(const QString &Folder, uid_t User)
{
    struct stat st;
    return lstatOf(Folder, st) ? unusableTrash(st, User) : TKVUnusableTrash::None;
}

QString KVUnusableTrashFor(const QString &Path, TKVUnusableTrash *Why)
{
    *Why = TKVUnusableTrash::None;
    QByteArray name;
    TOwnFd dir(openFolderOf(Path, name));
    if (dir.Fd < 0) return QString();
    const QString data = dataHome();
    const uid_t user = ::getuid();
    QString trash;
    // As the trash is reached when an entry is sent: the data folder as named, "Trash" as it is.
    if (sameMount(placeOf(dir.Fd, "", AT_EMPTY_PATH), placeOfDataHome(data))) {
        trash = QDir::cleanPath(join(data, QStringLiteral("Trash")));
        *Why = KVUnusableTrashFolder(trash, user);
    } else {
        TOwnFd top(climbToMountTop(dir.Fd, nullptr));
        const QByteArray own = ".Trash-" + QByteArray::number(user);
        const QByteArray at = top.Fd < 0 ? QByteArray() : fdPath(top.Fd);
        struct stat st;
        if (at.isEmpty() || ::fstatat(top.Fd, own.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return QString();
        trash = join(KVDecodeName(at), KVDecodeName(own));
        *Why = unusableTrash(st, user);
    }
    return *Why == TKVUnusableTrash::None ? QString() : trash;
}

// Whether Name is one a Trash folder has: only such an entry of a folder outside every Trash can
// be one.
bool trashFolderName(const QByteArray &Name)
{
    const QByteArray mine = QByteArray::number(::getuid());
    return Name == "Trash" || Name == ".Trash" || Name == ".Trash-" + mine || Name == mine;
}

bool KVIsTrashFolderAt(int Folder, const QByteArray &Name)
{
    return trashFolderName(Name) && KVTrashPlaceAt(Folder, Name) == TKVTrashPlace::TrashFolder;
}

namespace {
// Whether the entry Path names (a link as a link) is the top of a mount of its own.
bool mountTop(const QString &Path)
{
    struct statx sx;
    return ::statx(AT_FDCWD, KVEncodeName(Path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                   STATX_TYPE, &sx) == 0 &&
           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}
} // namespace

std::vector<TKVTrashPlace> KVTrashPlaces(const QStringList &Paths, bool Mounts)
{
    std::vector<TKVTrashPlace> places;
    places.reserve(size_t(Paths.size()));
    QHash<QString, TKVTrashPlace> folders;
    for (const QString &path : Paths) {
        QString folder;
        const QByteArray name = KVEncodeName(splitPath(path, folder));
        auto it = folders.find(folder);
        if (it == folders.end()) {
            // The folder the entries lie in, wherever a link in its path leads; one that cannot
            // be opened has each entry looked at on its own.
            TOwnFd dir(::open(KVEncodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            it = folders.insert(
                folder, dir.Fd < 0 ? TKVTrashPlace::TrashFolder
                                   : spotAt(dir.Fd, QByteArray(), dataHome(), ::getuid(), nullptr).Place);
        }
        // Below a folder outside every Trash only a Trash folder itself lies in one; below what a
        // Trash holds, nothing but what it holds; a Trash folder's own entries are looked at each.
        switch (it.value()) {
        case TKVTrashPlace::Outside:
            places.push_back(trashFolderName(name) || (Mounts && mountTop(path)) ? KVTrashPlace(path)
                                                                                 : TKVTrashPlace::Outside);
            break;
        case TKVTrashPlace::TrashFolder:
            places.push_back(KVTrashPlace(path));
            break;
        default:
            places.push_back(TKVTrashPlace::Inside);
            break;
        }
    }
    return places;
}

namespace {
// The "info" folder of the Trash whose "files" folder is the open folder Files (Top: the top of its
// mount, where it was climbed to), checked by what it is, not taken from a path. Above a "files"
// mounted elsewhere ".." is no longer its Trash; such a one is the home trash's, or a drive's at the
// top of the drive's whole file system. -1 where none is found.
int openRecordsOf(int Files, int Top, const TTrashIds &Trash, const QString &DataHome, uid_t User)
{
    const QByteArray mine = QByteArray::number(User);
    TOwnFd whole;
    const auto trashOf = [&](int Candidate) {
        if (Candidate == 0) return ::openat(Files, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (Candidate == 1) return openHomeTrashIfAny(DataHome, User);
        if (Candidate == 2 && Top >= 0) whole.reset(openWholeOf(Top));
        if (whole.Fd < 0) return -1;
        if (Candidate == 2) return openOwnFolderAt(whole.Fd, (".Trash-" + mine).constData(), User, false);
        TOwnFd shared(::openat(whole.Fd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return shared.Fd < 0 ? -1 : openOwnFolderAt(shared.Fd, mine.constData(), User, false);
    };
    TOwnFd info;
    for (int candidate = 0; candidate < 4 && info.Fd < 0; ++candidate) {
        TOwnFd trash(trashOf(candidate));
        info.reset(trash.Fd < 0 ? -1 : openOwnFolderAt(trash.Fd, "info", User, false));
        if (info.Fd >= 0 && !idAt(info.Fd, "").Is(Trash.Info)) info.reset();
    }
    const int fd = info.Fd;
    info.Fd = -1;
    return fd;
}
} // namespace

bool KVForgetTrashRecord(const QString &Path)
{
    QByteArray name;
    TOwnFd dir(openFolderOf(Path, name));
    if (dir.Fd < 0 || name.isEmpty() || name == "." || name == ".." || name.contains('/')) return false;
    // An item's folder is "files" on the disk, whatever name the path gave it; only the top of a
    // mount (a bind mount of "files") shows the name it is mounted under instead.
    const QByteArray real = fdPath(dir.Fd);
    const TPlace here = placeOf(dir.Fd, "", AT_EMPTY_PATH);
    if (!real.isEmpty() && !real.endsWith("/files") && here.MountTopKnown && !here.MountTop) return false;
    struct stat st;
    if (::fstatat(dir.Fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    const uid_t user = ::getuid();
    const QString data = dataHome();
    TOwnFd top;
    const TSpot spot = spotAt(dir.Fd, name, data, user, &top);
    if (spot.Place != TKVTrashPlace::Item) return false;
    TOwnFd info(openRecordsOf(dir.Fd, top.Fd, spot.Trash, data, user));
    return info.Fd >= 0 && ::unlinkat(info.Fd, (name + ".trashinfo").constData(), 0) == 0;
}

TKVTrashFilesRecords::TKVTrashFilesRecords(const QString &Path)
{
    QString folder;
    const QString name = Path.isEmpty() ? QString() : splitPath(Path, folder);
    // Only "files", or a folder bound elsewhere under another name, can be a Trash's files.
    if (name != QLatin1String("files") && (name.isEmpty() || !mountTop(Path))) return;
    TOwnFd parent(::open(KVEncodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const uid_t user = ::getuid();
    const QString data = dataHome();
    // A link or someone else's folder in the place of "files" is not taken.
    TOwnFd files(parent.Fd < 0 ? -1
                               : openOwnFolderAt(parent.Fd, KVEncodeName(name).constData(), user, false));
    if (files.Fd < 0) return;
    TOwnFd top;
    const TSpot spot = spotAt(files.Fd, QByteArray(), data, user, &top);
    if (spot.Place != TKVTrashPlace::TrashFolder || !idAt(files.Fd, "").Is(spot.Trash.Files)) return;
    TOwnFd info(openRecordsOf(files.Fd, top.Fd, spot.Trash, data, user));
    if (info.Fd < 0) return;
    // Only the records of items there now: a record another program is making meanwhile, before
    // its item comes, is not taken.
    DIR *list = ::fdopendir(::fcntl(info.Fd, F_DUPFD_CLOEXEC, 0));
    if (!list) return;
    const QByteArray suffix = ".trashinfo";
    struct stat st;
    while (const dirent *e = ::readdir(list)) {
        const QByteArray record(e->d_name);
        const QByteArray item = record.chopped(std::min(record.size(), suffix.size()));
        if (record.endsWith(suffix) && !item.isEmpty() && item != "." && item != ".." &&
            ::fstatat(files.Fd, item.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            FRecords.push_back(record);
    }
    ::closedir(list);
    std::swap(FFiles, files.Fd);
    std::swap(FInfo, info.Fd);
}

TKVTrashFilesRecords::~TKVTrashFilesRecords()
{
    if (FFiles >= 0) ::close(FFiles);
    if (FInfo >= 0) ::close(FInfo);
}

int TKVTrashFilesRecords::ForgetGone() const
{
    if (FFiles < 0) return 0;
    // The folder held is the one looked at, wherever its name leads now; once removed, it holds
    // nothing.
    int forgotten = 0;
    struct stat st;
    for (const QByteArray &record : FRecords) {
        const QByteArray item = record.chopped(qsizetype(sizeof(".trashinfo") - 1));
        if (::fstatat(FFiles, item.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
            ::unlinkat(FInfo, record.constData(), 0) == 0)
            ++forgotten;
    }
    return forgotten;
}

} // namespace pruvoShell
