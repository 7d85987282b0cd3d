#include "operations/KVFileIO.h"

#include "shell/KVFileTypes.h"

#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace Korvabine {

namespace {

quint32 lastError()
{
    return KVErrnoToError(errno);
}

// Closes a descriptor on every way out.
struct TFd
{
    int Fd = -1;
    explicit TFd(int Value) : Fd(Value) {}
    ~TFd()
    {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Release()
    {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
};

int renameNoReplace(const char *from, const char *to)
{
#ifdef SYS_renameat2
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /* RENAME_NOREPLACE */));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Copies the bytes of an open file into another, copy_file_range first, read/write where the
// kernel or the file systems cannot do it.
quint32 copyData(int in, int out, qint64 size, const TKVChunkProgress &progress)
{
    constexpr qint64 kChunk = 16 * 1024 * 1024;
    qint64 done = 0;
    bool useRange = true;
    std::unique_ptr<char[]> buffer;
    constexpr size_t kBuffer = 1024 * 1024;
    for (;;) {
        ssize_t n;
        if (useRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, size_t(kChunk), 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                 errno == EPERM) &&
                done == 0) {
                useRange = false;
                continue;
            }
        } else {
            if (!buffer) buffer.reset(new char[kBuffer]);
            n = ::read(in, buffer.get(), kBuffer);
            if (n > 0) {
                ssize_t written = 0;
                while (written < n) {
                    const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return lastError();
                    }
                    written += w;
                }
            }
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (n == 0) break;
        done += n;
        if (progress && !progress(size, done)) return KVError::RequestAborted;
    }
    // A file that grew or shrank while it was read is still copied as far as it went; the
    // caller's progress must still reach the end of the size it counted.
    if (progress && done < size && !progress(size, size)) return KVError::RequestAborted;
    return 0;
}

quint32 copyRegular(const QByteArray &src, const QByteArray &dst, const struct stat &st,
                    const TKVChunkProgress &progress)
{
    TFd in(::open(src.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.Fd < 0) return lastError();
    TFd out(::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Fd < 0) return lastError();
    // From here on the target is ours: any way out but success removes it.
    quint32 err = copyData(in.Fd, out.Fd, qint64(st.st_size), progress);
    if (err == 0 && ::fchmod(out.Fd, st.st_mode & 07777) != 0) err = lastError();
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.Fd, times) != 0) err = lastError();
    }
    if (::close(out.Release()) != 0 && err == 0) err = lastError();
    if (err != 0) ::unlink(dst.constData());
    return err;
}

quint32 copyLink(const QByteArray &src, const QByteArray &dst)
{
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(src.constData(), target.data(), size_t(target.size()));
        if (n < 0) return lastError();
        if (n < target.size()) {
            target.truncate(int(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (::symlink(target.constData(), dst.constData()) != 0) return lastError();
    return 0;
}

} // namespace

// Names that are not valid UTF-8 must come back to the same bytes.
QByteArray KVNativePath(const QString &Path)
{
    return KVEncodeName(Path);
}

QString KVPathFromNative(const QByteArray &Bytes)
{
    return KVDecodeName(Bytes);
}

TKVEntryStat KVStatEntry(const QString &Path)
{
    TKVEntryStat r;
    struct stat st;
    if (Path.isEmpty() || ::lstat(KVNativePath(Path).constData(), &st) != 0) return r;
    r.Exists = true;
    r.IsFolder = S_ISDIR(st.st_mode);
    r.IsLink = S_ISLNK(st.st_mode);
    r.Size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    r.Device = quint64(st.st_dev);
    r.Inode = quint64(st.st_ino);
    r.Attributes = KVAttributesFromStat(st, KVFileNamePart(Path));
    r.MTimeSec = qint64(st.st_mtim.tv_sec);
    r.MTimeNsec = qint64(st.st_mtim.tv_nsec);
    return r;
}

bool KVSameDevice(const QString &Source, const QString &TargetFolder)
{
    struct stat a, b;
    if (::lstat(KVNativePath(Source).constData(), &a) != 0) return false;
    if (::stat(KVNativePath(TargetFolder).constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev;
}

bool KVSameFile(const QString &A, const QString &B)
{
    const TKVEntryStat a = KVStatEntry(A), b = KVStatEntry(B);
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode;
}

quint32 KVCopyEntryExclusive(const QString &Source, const QString &Target, const TKVChunkProgress &Progress)
{
    const QByteArray src = KVNativePath(Source), dst = KVNativePath(Target);
    struct stat st;
    if (::lstat(src.constData(), &st) != 0) return lastError();
    if (S_ISREG(st.st_mode)) return copyRegular(src, dst, st, Progress);
    if (S_ISLNK(st.st_mode)) return copyLink(src, dst);
    if (S_ISFIFO(st.st_mode)) return ::mkfifo(dst.constData(), st.st_mode & 07777) == 0 ? 0 : lastError();
    if (S_ISDIR(st.st_mode)) return KVError::AccessDenied;
    // Devices and sockets are not copied by content.
    return KVError::NotSupported;
}

quint32 KVCopyEntryReplacing(const QString &Source, const QString &Target, const TKVChunkProgress &Progress)
{
    const QString folder = KVFolderPart(Target);
    QString temp;
    quint32 err = KVError::AlreadyExists;
    for (int tries = 0; tries < 100 && err == KVError::AlreadyExists; ++tries) {
        temp = KVJoinPath(folder, QStringLiteral(".kv-") +
                                      GetRandomFileName(Target).section(QLatin1Char('/'), -1) +
                                      QStringLiteral(".part"));
        err = KVCopyEntryExclusive(Source, temp, Progress);
    }
    if (err != 0) return err;
    // rename() replaces a file atomically; a folder in the way makes it fail and both stay.
    if (::rename(KVNativePath(temp).constData(), KVNativePath(Target).constData()) != 0) {
        err = lastError();
        ::unlink(KVNativePath(temp).constData());
    }
    return err;
}

quint32 KVMoveNoReplace(const QString &Source, const QString &Target)
{
    const QByteArray src = KVNativePath(Source), dst = KVNativePath(Target);
    if (renameNoReplace(src.constData(), dst.constData()) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return KVErrnoToError(e);
    // No RENAME_NOREPLACE here: a link never replaces anything, so files go by link + unlink.
    struct stat st;
    if (::lstat(src.constData(), &st) != 0) return lastError();
    if (S_ISDIR(st.st_mode)) {
        // Renaming a folder onto an existing folder fails unless that one is empty; an existing
        // empty folder would be replaced, so check first (a small window remains).
        struct stat t;
        if (::lstat(dst.constData(), &t) == 0) return KVError::AlreadyExists;
        return ::rename(src.constData(), dst.constData()) == 0 ? 0 : lastError();
    }
    if (::link(src.constData(), dst.constData()) != 0) return lastError();
    if (::unlink(src.constData()) != 0) {
        const quint32 err = lastError();
        ::unlink(dst.constData());
        return err;
    }
    return 0;
}

quint32 KVMoveReplacing(const QString &Source, const QString &Target)
{
    return ::rename(KVNativePath(Source).constData(), KVNativePath(Target).constData()) == 0 ? 0
                                                                                             : lastError();
}

quint32 KVRemoveFile(const QString &Path)
{
    return ::unlink(KVNativePath(Path).constData()) == 0 ? 0 : lastError();
}

quint32 KVRemoveFolder(const QString &Path)
{
    return ::rmdir(KVNativePath(Path).constData()) == 0 ? 0 : lastError();
}

quint32 KVMakeFolder(const QString &Path, quint32 Mode)
{
    const QByteArray p = KVNativePath(Path);
    if (::mkdir(p.constData(), mode_t(Mode)) == 0) return 0;
    const int e = errno;
    struct stat st;
    if (e == EEXIST && ::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return KVErrnoToError(e);
}

bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error, bool WantSizes)
{
    const QByteArray folder = KVNativePath(Folder);
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        if (Error) *Error = lastError();
        return false;
    }
    const int dfd = ::dirfd(dir);
    while (struct dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        TKVDirEntry entry;
        entry.Name = KVPathFromNative(QByteArray(n));
        if (e->d_type == DT_DIR)
            entry.IsFolder = true;
        else if (e->d_type == DT_UNKNOWN || WantSizes) {
            struct stat st;
            if (::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.IsFolder = S_ISDIR(st.st_mode);
                if (S_ISREG(st.st_mode)) entry.Size = qint64(st.st_size);
            }
        }
        Entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (Error) *Error = 0;
    return true;
}

quint32 KVCopyFolderAttributes(const QString &Source, const QString &Target)
{
    struct stat st;
    if (::lstat(KVNativePath(Source).constData(), &st) != 0) return lastError();
    const QByteArray dst = KVNativePath(Target);
    if (::chmod(dst.constData(), st.st_mode & 07777) != 0) return lastError();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, dst.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : lastError();
}

quint32 KVZeroFillFile(const QString &Path, const TKVChunkProgress &Progress, qint64 BlockSize)
{
    TFd fd(::open(KVNativePath(Path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Fd < 0) return lastError();
    struct stat st;
    if (::fstat(fd.Fd, &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode)) return KVError::AccessDenied;
    const qint64 size = qint64(st.st_size);
    const qint64 block = qMax<qint64>(1, qMin(BlockSize, size));
    QByteArray zeros(int(block), '\0');
    qint64 written = 0;
    while (written < size) {
        ssize_t w = ::pwrite(fd.Fd, zeros.constData(), size_t(block), off_t(written));
        if (w < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (w != ssize_t(block)) return KVError::DiskFull;
        written += w;
        if (Progress && !Progress(size, qMin(written, size))) return KVError::Cancelled;
    }
    // The zeros must be on the disk before the size goes, or the old blocks may come back.
    if (::fsync(fd.Fd) != 0) return lastError();
    if (::ftruncate(fd.Fd, 0) != 0 || ::fsync(fd.Fd) != 0) return lastError();
    if (::close(fd.Release()) != 0) return lastError();
    return 0;
}

QString GetRandomFileName(const QString &Path)
{
    const QString folder = KVFolderPart(Path);
    QString name;
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 8; ++i)
        name += QChar(u'A' + rng->bounded(25));
    struct stat st;
    while (::lstat(KVNativePath(KVJoinPath(folder, name)).constData(), &st) == 0)
        name += QChar(u'A' + rng->bounded(25));
    return KVJoinPath(folder, name);
}

QString KVJoinPath(const QString &Folder, const QString &Name)
{
    if (Folder.endsWith(QLatin1Char('/'))) return Folder + Name;
    return Folder + QLatin1Char('/') + Name;
}

QString KVFileNamePart(const QString &Path)
{
    QString p = Path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString KVFolderPart(const QString &Path)
{
    QString p = Path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return p.left(slash);
}

} // namespace Korvabine
