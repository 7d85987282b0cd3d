#include "shell/KVTrash.h"

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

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

// The top of the mount the open folder Folder lies on, climbed to through "..": no path is looked
// up, so the folder may have been moved or its path swapped meanwhile.
int openMountTop(int Folder)
{
    TOwnFd at(::fcntl(Folder, F_DUPFD_CLOEXEC, 0));
    if (at.Fd < 0) return -1;
    for (;;) {
        const TPlace here = placeOf(at.Fd, "", AT_EMPTY_PATH);
        if (!here.Known) return -1;
        if (here.MountTopKnown && here.MountTop) break;
        TOwnFd up(::openat(at.Fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// The Trash folder itself at the top of a mount, if the user has one there or may make one.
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

// The "files" and "info" folders of the Trash an entry of the open folder Folder goes to.
quint32 openTrashFor(int Folder, const QString &DataHome, uid_t User, TOwnFd &Files, TOwnFd &Info)
{
    const TPlace entry = placeOf(Folder, "", AT_EMPTY_PATH);
    TOwnFd trash;
    if (!sameMount(entry, placeOfDataHome(DataHome))) {
        TOwnFd top(openMountTop(Folder));
        if (top.Fd >= 0) trash.reset(openTopTrash(top.Fd, User));
    }
    // As on its own mount: the home trash, where the rename then tells that it cannot go.
    if (trash.Fd < 0) trash.reset(openHomeTrash(DataHome, User));
    if (trash.Fd < 0) return errno == ENOENT ? KVError::PathNotFound : KVError::AccessDenied;
    Files.reset(openOwnFolderAt(trash.Fd, "files", User, true));
    if (Files.Fd < 0) return KVErrnoToError(errno);
    Info.reset(openOwnFolderAt(trash.Fd, "info", User, true));
    return Info.Fd < 0 ? KVErrnoToError(errno) : KVError::Success;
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

QByteArray trashInfo(const QString &Path)
{
    return "[Trash Info]\nPath=" + KVEncodeName(Path).toPercentEncoding("/") + "\nDeletionDate=" +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss")).toLatin1() + '\n';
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
    struct stat st;
    if (::fstatat(ToDir, ToName, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(FromDir, FromName, ToDir, ToName) == 0 ? 0 : errno;
}

quint32 moveToTrashAt(int Folder, const QByteArray &Name, const QString &Path, const QString &DataHome,
                      uid_t User)
{
    if (Folder < 0) return KVError::PathNotFound;
    if (Name.isEmpty() || Name == "." || Name == ".." || Name.contains('/')) return KVError::InvalidName;
    struct stat st;
    if (::fstatat(Folder, Name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return KVErrnoToError(errno);
    TOwnFd files, info;
    if (const quint32 error = openTrashFor(Folder, DataHome, User, files, info)) return error;
    const QByteArray text = trashInfo(Path);
    // Past this many names taken, something else is wrong.
    constexpr int tries = 10000;
    for (int i = 1; i <= tries; ++i) {
        const QByteArray name = trashedName(Name, i);
        const QByteArray infoName = name + ".trashinfo";
        const int made = writeNewFile(info.Fd, infoName.constData(), text);
        if (made == EEXIST) continue;
        if (made) return KVErrnoToError(made);
        const int moved = renameIntoTrash(Folder, Name.constData(), files.Fd, name.constData());
        if (moved == 0) return KVError::Success;
        // The entry stays: so does no info file for it.
        ::unlinkat(info.Fd, infoName.constData(), 0);
        // A name the Trash's files hold without an info file is not taken over either.
        if (moved != EEXIST) return KVErrnoToError(moved);
    }
    return KVError::AlreadyExists;
}
} // namespace

QString KVMakeHomeTrash(const QString &DataHome, uid_t User)
{
    if (DataHome.isEmpty()) return QString();
    const QString trash = join(DataHome, QStringLiteral("Trash"));
    const QString files = join(trash, QStringLiteral("files"));
    const auto make = [](const QString &Folder) {
        return ::mkdir(KVEncodeName(Folder).constData(), 0700) == 0 || errno == EEXIST;
    };
    if (!makeDataHome(DataHome)) return QString();
    if (!make(trash) || !ownFolder(trash, User)) return QString();
    if (!make(files) || !make(join(trash, QStringLiteral("info")))) return QString();
    return ownFolder(files, User) ? QDir::cleanPath(files) : QString();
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

quint32 KVMoveToTrashAt(int Folder, const QByteArray &Name, const QString &Path)
{
    return moveToTrashAt(Folder, Name, Path,
                         QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), ::getuid());
}

quint32 KVMoveToTrash(const QString &Path)
{
    QString path = Path;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.startsWith(u'/')) path = join(QDir::currentPath(), path);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    TOwnFd dir(::open(KVEncodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return KVErrnoToError(errno);
    return KVMoveToTrashAt(dir.Fd, KVEncodeName(path.mid(slash + 1)), path);
}

} // namespace pruvoShell
