#include "operations/KVFileAt.h"

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <linux/magic.h>
#include <stdio.h>
#include <sys/vfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace Korvabine::FileAt {

quint32 lastError()
{
    return KVErrnoToError(errno);
}

TAt::TAt(const QByteArray &Path)
{
    if (Path.size() < kShortPath) {
        FName = Path;
        return;
    }
    QByteArray path = Path;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    FName = path.mid(slash + 1);
    QByteArray piece = path.startsWith('/') ? QByteArray("/") : QByteArray();
    int dir = AT_FDCWD;
    auto openPiece = [&] {
        if (piece.isEmpty()) return true;
        const int fd = ::openat(dir, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int e = errno;
        if (dir >= 0) ::close(dir);
        dir = fd;
        piece.clear();
        if (fd < 0) FError = e;
        return fd >= 0;
    };
    for (const QByteArray &part : path.left(qMax<qsizetype>(slash, 0)).split('/')) {
        if (part.isEmpty()) continue;
        if (piece.size() + part.size() + 1 >= kShortPath && !openPiece()) return;
        if (!piece.isEmpty() && !piece.endsWith('/')) piece += '/';
        piece += part;
    }
    if (!openPiece()) return;
    FDir = dir;
}

bool statAt(const QString &Path, struct stat &St, bool Follow)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) {
        errno = at.Error();
        return false;
    }
    return ::fstatat(at.Dir(), at.Name(), &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

quint32 renameError(int FromDir, const char *FromName, int ToDir, const char *ToName)
{
    const int e = errno;
    struct stat st;
    return KVNamingError(e, ::fstatat(FromDir, FromName, &st, AT_SYMLINK_NOFOLLOW) == 0, ToDir, ToName);
}

int renameNoReplace(const TAt &From, const TAt &To)
{
    return renameNoReplaceAt(From.Dir(), From.Name(), To.Dir(), To.Name());
}

int renameNoReplaceAt(int FromDir, const char *FromName, int ToDir, const char *ToName)
{
    if (::renameat2(FromDir, FromName, ToDir, ToName, RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return -1;
    // No RENAME_NOREPLACE here: a link never replaces anything, so files go by link + unlink.
    struct stat st;
    if (::fstatat(FromDir, FromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(FromDir, FromName, ToDir, ToName, 0) == 0) {
            if (::unlinkat(FromDir, FromName, 0) == 0) return 0;
            const int err = errno;
            ::unlinkat(ToDir, ToName, 0);
            errno = err;
            return -1;
        }
        // Without links too (FAT and exFAT, the user-space bridges to phones and shares), the
        // name goes as for a folder.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    }
    // Renaming onto an existing entry would replace it (a folder only when empty).
    return KVRenameOntoFreeName(FromDir, FromName, ToDir, ToName);
}

int chmodNoFollow(int Dir, const char *Name, mode_t Mode)
{
    if (::fchmodat(Dir, Name, Mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    // The C library refuses a link, and goes through /proc for anything else: without /proc the
    // caller's own look at the entry has to do.
    if (errno != EOPNOTSUPP || canNameNamelessFiles()) return -1;
    return ::fchmodat(Dir, Name, Mode, 0);
}

bool canNameNamelessFiles()
{
    static const bool ok = ::access("/proc/self/fd", X_OK) == 0;
    return ok;
}

int linkNameless(int Fd, const TAt &To)
{
    return linkNameless(Fd, To.Dir(), To.Name());
}

int linkNameless(int Fd, int Dir, const char *Name)
{
    // Straight from the descriptor where the kernel lets its opener do that (Linux 6.10 on, or
    // with the privilege): the way through /proc costs a lookup of its own for every file.
    static std::atomic<bool> direct{true};
    bool refused = false;
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(Fd, "", Dir, Name, AT_EMPTY_PATH) == 0) return 0;
        // Without the privilege an older kernel answers ENOENT, as it does for a missing folder.
        if (errno != ENOENT && errno != EINVAL && errno != EPERM) return -1;
        refused = true;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd);
    const int rc = ::linkat(AT_FDCWD, proc, Dir, Name, AT_SYMLINK_FOLLOW);
    // The other way worked where this one was refused: it is this caller's kernel.
    if (rc == 0 && refused) direct.store(false, std::memory_order_relaxed);
    return rc;
}

bool hasNoDisk(int Fd)
{
    struct statfs fs;
    return ::fstatfs(Fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

bool flushesFileByFile(int Fd)
{
    // clang-format off
    constexpr long remote[] = {NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, long(0xFF534D42) /* cifs */,
                               long(0xFE534D42) /* smb2 */, FUSE_SUPER_MAGIC, V9FS_MAGIC, CEPH_SUPER_MAGIC,
                               AFS_SUPER_MAGIC, CODA_SUPER_MAGIC};
    // clang-format on
    struct statfs fs;
    return ::fstatfs(Fd, &fs) == 0 &&
           std::find(std::begin(remote), std::end(remote), long(fs.f_type)) != std::end(remote);
}

int openFolderOf(const QString &Path)
{
    const QString folder = KVFolderPart(Path);
    return openFolder(folder.isEmpty() ? QStringLiteral(".") : folder);
}

int openFolder(const QString &Folder)
{
    const TAt at(KVNativePath(Folder));
    if (at.Error()) {
        errno = at.Error();
        return -1;
    }
    return ::openat(at.Dir(), at.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace Korvabine::FileAt
