#include "shell/KVRenameAt.h"

#include "shell/KVFileTypes.h"
#include "shell/KVTextHook.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct TOwnedFd
{
    int Fd;
    explicit TOwnedFd(int Value) : Fd(Value) {}
    ~TOwnedFd()
    {
        if (Fd >= 0) ::close(Fd);
    }
    TOwnedFd(const TOwnedFd &) = delete;
    TOwnedFd &operator=(const TOwnedFd &) = delete;
};

// The entry Name of Dir, numbered Dev, lies on a drive fusefat serves. Its mount names the driver:
// a line of /proc/self/mountinfo is "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS] - TYPE ...".
bool servedByFusefat(int Dir, const char *Name, dev_t Dev)
{
    // User-space drives have device numbers of their own, outside every disk's.
    if (major(Dev) != 0) return false;
    const TOwnedFd at(::openat(Dir, Name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct statfs fs;
    if (at.Fd < 0 || ::fstatfs(at.Fd, &fs) != 0 || fs.f_type != FUSE_SUPER_MAGIC) return false;
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly)) return false;
    const QByteArray number = QByteArray::number(major(Dev)) + ':' + QByteArray::number(minor(Dev));
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() > 2 && fields.at(2) == number && dash > 0 && dash + 1 < fields.size())
            return fields.at(dash + 1) == "fuse.fusefat";
    }
    return false;
}

// A file renamed, held by its descriptor to get its times back, as the rename stamps it.
int renameFileKeepingTimes(int FromDir, const char *FromName, int ToDir, const char *ToName,
                           const struct stat &St)
{
    const TOwnedFd fd(S_ISREG(St.st_mode)
                          ? ::openat(FromDir, FromName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                          : -1);
    if (::renameat(FromDir, FromName, ToDir, ToName) != 0) return -1;
    const struct timespec times[2] = {St.st_atim, St.st_mtim};
    if (fd.Fd >= 0) ::futimens(fd.Fd, times);
    return 0;
}

bool listNames(int Dir, std::vector<QByteArray> &Names)
{
    DIR *list = ::fdopendir(::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!list) return false;
    errno = 0;
    while (const dirent *e = ::readdir(list)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..") Names.push_back(name);
        errno = 0;
    }
    const int e = errno;
    ::closedir(list);
    errno = e;
    return e == 0;
}

// Moves an entry on fusefat: a folder as a folder made anew (or Made already) that its entries go
// into one by one, the old one removed once empty; what went goes back when something fails. Top:
// the folder made first, which no folder may go into.
int moveEntryByEntry(int FromDir, const char *FromName, int ToDir, const char *ToName, bool Made,
                     const struct stat *Top)
{
    struct stat st;
    if (::fstatat(FromDir, FromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return renameFileKeepingTimes(FromDir, FromName, ToDir, ToName, st);
    if (!Made && ::mkdirat(ToDir, ToName, 0700) != 0) return -1;
    const TOwnedFd from(::openat(FromDir, FromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const TOwnedFd to(::openat(ToDir, ToName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<QByteArray> names, moved;
    const auto undo = [&](int Error) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            moveEntryByEntry(to.Fd, it->constData(), from.Fd, it->constData(), false, Top);
        ::unlinkat(ToDir, ToName, AT_REMOVEDIR);
        errno = Error;
        return -1;
    };
    struct stat made;
    if (from.Fd < 0 || to.Fd < 0 || ::fstat(to.Fd, &made) != 0 || !listNames(from.Fd, names))
        return undo(errno);
    if (!Top) Top = &made;
    for (const QByteArray &name : names) {
        struct stat entry;
        if (::fstatat(from.Fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            entry.st_dev == Top->st_dev && entry.st_ino == Top->st_ino)
            return undo(EINVAL);
        if (moveEntryByEntry(from.Fd, name.constData(), to.Fd, name.constData(), false, Top) != 0)
            return undo(errno);
        moved.push_back(name);
    }
    // Something put into the old folder meanwhile keeps it, and all goes back.
    if (::unlinkat(FromDir, FromName, AT_REMOVEDIR) != 0) return undo(errno);
    // FAT keeps no mode; the times it keeps.
    ::fchmod(to.Fd, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(to.Fd, times);
    return 0;
}

// The characters FAT and exFAT take in no name; control characters neither.
bool hasRefusedCharacter(const char *Name)
{
    const char *slash = std::strrchr(Name, '/');
    for (const char *p = slash ? slash + 1 : Name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || std::strchr(":?\"*<>|\\", *p)) return true;
    return false;
}

bool beyondAscii(const char *Name)
{
    const char *slash = std::strrchr(Name, '/');
    for (const char *p = slash ? slash + 1 : Name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// The folder part of a name given with one ("." for none).
QByteArray folderOf(const char *Name)
{
    const char *slash = std::strrchr(Name, '/');
    return !slash ? QByteArray(".") : slash == Name ? QByteArray("/") : QByteArray(Name, slash - Name);
}

// The folder the entry Name of Dir goes into is there (not removed meanwhile); Fat: it lies on FAT
// or exFAT, or on a user-space drive, which may serve either.
bool folderThere(int Dir, const char *Name, bool &Fat)
{
    const TOwnedFd fd(::openat(Dir, folderOf(Name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    struct statfs fs;
    if (fd.Fd < 0 || ::fstat(fd.Fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink == 0) return false;
    Fat = ::fstatfs(fd.Fd, &fs) == 0 &&
          (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == EXFAT_SUPER_MAGIC || fs.f_type == FUSE_SUPER_MAGIC);
    return true;
}
} // namespace

quint32 KVNamingError(int Errno, bool SourceThere, int Dir, const char *Name)
{
    bool fat = false;
    if (Errno != ENOENT && Errno != EILSEQ && Errno != EINVAL && Errno != EPERM) return KVErrnoToError(Errno);
    if (!SourceThere || !folderThere(Dir, Name, fat)) return KVErrnoToError(Errno);
    // exfat-fuse answers ENOENT for a character it refuses and EILSEQ for a name that is not UTF-8;
    // fusefat EPERM for anything beyond plain ASCII. Elsewhere EPERM is a refused access.
    const bool refusal = Errno == ENOENT || Errno == EILSEQ ||
                         (Errno == EINVAL && hasRefusedCharacter(Name)) ||
                         (fat && (hasRefusedCharacter(Name) || beyondAscii(Name)));
    if (refusal) return KVError::InvalidName;
    const TOwnedFd folder(
        Errno == EPERM ? ::openat(Dir, folderOf(Name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
    return KVDriveError(Errno, folder.Fd);
}

QString KVNameNotAcceptedText(const QString &Path)
{
    const QString text = pruvoShell::LoadText(
        QStringLiteral("MSG_NAME_NOT_ACCEPTED"),
        QStringLiteral("The drive this goes to does not accept this name.\nDrives with the FAT or exFAT file "
                       "system (most sticks and memory cards) take no name with any of the characters "
                       ": ? \" * < > | \\"));
    return Path.isEmpty() ? text : Path + u'\n' + text;
}

bool KVDriveRefusesName(int Dir, const char *Name)
{
    if (!hasRefusedCharacter(Name) && !beyondAscii(Name)) return false;
    const int made = ::openat(Dir, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) return KVNamingError(errno, true, Dir, Name) == KVError::InvalidName;
    ::close(made);
    ::unlinkat(Dir, Name, 0);
    return false;
}

quint32 KVDriveError(int Errno, int Fd, qint64 End)
{
    struct statfs fs;
    if (Errno != EPERM || Fd < 0 || ::fstatfs(Fd, &fs) != 0 || fs.f_type != FUSE_SUPER_MAGIC)
        return KVErrnoToError(Errno);
    // Before the room: fusefat fills a gap up to the write first, as far as the drive goes.
    if (End > qint64(INT32_MAX)) return KVError::FileTooLarge;
    return fs.f_blocks > 0 && fs.f_bavail == 0 ? KVError::DiskFull : KVErrnoToError(Errno);
}

int KVRenameOntoFreeName(int FromDir, const char *FromName, int ToDir, const char *ToName)
{
    struct stat st;
    if (::fstatat(FromDir, FromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    const bool folder = S_ISDIR(st.st_mode);
    const bool fusefat = servedByFusefat(FromDir, FromName, st.st_dev);
    // A name a stick may refuse is made first; any other is looked up, which costs a drive served
    // over a connection one call instead of three.
    if (fusefat || hasRefusedCharacter(ToName) || beyondAscii(ToName)) {
        const int made =
            folder ? ::mkdirat(ToDir, ToName, 0700)
                   : ::openat(ToDir, ToName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0) return -1;
        if (!folder) ::close(made);
        if (fusefat) {
            if (!folder && ::unlinkat(ToDir, ToName, 0) != 0) return -1;
            return moveEntryByEntry(FromDir, FromName, ToDir, ToName, folder, nullptr);
        }
        if (::unlinkat(ToDir, ToName, folder ? AT_REMOVEDIR : 0) != 0) return -1;
    } else {
        // Only a name known to be free is taken, as any other failure to look may hide an entry.
        struct stat taken;
        if (::fstatat(ToDir, ToName, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        if (errno != ENOENT) return -1;
    }
    // A small window remains until the rename, as with cp and mv.
    return ::renameat(FromDir, FromName, ToDir, ToName);
}

int KVRenameKeepingTimes(int FromDir, const char *FromName, int ToDir, const char *ToName)
{
    struct stat st;
    if (::fstatat(FromDir, FromName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !servedByFusefat(FromDir, FromName, st.st_dev))
        return ::renameat(FromDir, FromName, ToDir, ToName);
    return moveEntryByEntry(FromDir, FromName, ToDir, ToName, false, nullptr);
}
