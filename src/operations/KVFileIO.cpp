#include "operations/KVFileIO.h"

#include "shell/KVFileTypes.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>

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

// A path as a folder descriptor and a name relative to it. Short paths stay as they are; a path
// longer than the system takes in one call is opened piece by piece, so no depth is too deep.
class TAt
{
public:
    explicit TAt(const QByteArray &Path)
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
    ~TAt()
    {
        if (FDir >= 0) ::close(FDir);
    }
    TAt(const TAt &) = delete;
    TAt &operator=(const TAt &) = delete;

    int Dir() const { return FDir; }
    const char *Name() const { return FName.constData(); }
    // The errno of opening the folders on the way; 0 when the path can be used.
    int Error() const { return FError; }

private:
    static constexpr qsizetype kShortPath = 2048;
    int FDir = AT_FDCWD;
    QByteArray FName;
    int FError = 0;
};

bool statAt(const QString &Path, struct stat &St, bool Follow = false)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) {
        errno = at.Error();
        return false;
    }
    return ::fstatat(at.Dir(), at.Name(), &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int renameNoReplace(const TAt &From, const TAt &To)
{
    if (::renameat2(From.Dir(), From.Name(), To.Dir(), To.Name(), RENAME_NOREPLACE) == 0) return 0;
    const int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return -1;
    // No RENAME_NOREPLACE here: a link never replaces anything, so files go by link + unlink.
    struct stat st;
    if (::fstatat(From.Dir(), From.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        // Renaming a folder onto an existing folder fails unless that one is empty; an existing
        // empty folder would be replaced, so check first (a small window remains).
        struct stat t;
        if (::fstatat(To.Dir(), To.Name(), &t, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return ::renameat(From.Dir(), From.Name(), To.Dir(), To.Name());
    }
    if (::linkat(From.Dir(), From.Name(), To.Dir(), To.Name(), 0) != 0) return -1;
    if (::unlinkat(From.Dir(), From.Name(), 0) != 0) {
        const int err = errno;
        ::unlinkat(To.Dir(), To.Name(), 0);
        errno = err;
        return -1;
    }
    return 0;
}

// Nameless files can be named only through /proc/self/fd (or with a privilege most users lack).
bool canNameNamelessFiles()
{
    static const bool ok = ::access("/proc/self/fd", X_OK) == 0;
    return ok;
}

int linkNameless(int Fd, const TAt &To)
{
    // Straight from the descriptor where the kernel lets its opener do that (Linux 6.10 on, or
    // with the privilege): the way through /proc costs a lookup of its own for every file.
    static std::atomic<bool> direct{true};
    bool refused = false;
    if (direct.load(std::memory_order_relaxed)) {
        if (::linkat(Fd, "", To.Dir(), To.Name(), AT_EMPTY_PATH) == 0) return 0;
        // Without the privilege an older kernel answers ENOENT, as it does for a missing folder.
        if (errno != ENOENT && errno != EINVAL && errno != EPERM) return -1;
        refused = true;
    }
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", Fd);
    const int rc = ::linkat(AT_FDCWD, proc, To.Dir(), To.Name(), AT_SYMLINK_FOLLOW);
    // The other way worked where this one was refused: it is this caller's kernel.
    if (rc == 0 && refused) direct.store(false, std::memory_order_relaxed);
    return rc;
}

// Gives a waiting nameless file a free temporary name beside its target; 0 or the error.
quint32 linkAsTemp(TKVPublisher::TItem &Item)
{
    for (int tries = 0; Item.Temp.isEmpty(); ++tries) {
        const QByteArray temp = KVNativePath(KVTempSibling(Item.Target));
        const TAt at(temp);
        if (!at.Error() && linkNameless(Item.Fd, at) == 0)
            Item.Temp = temp;
        else if (at.Error() || errno != EEXIST || tries > 100)
            return at.Error() ? KVErrnoToError(at.Error()) : lastError();
    }
    return 0;
}

void discardItem(TKVPublisher::TItem &Item)
{
    if (!Item.Temp.isEmpty()) {
        const TAt temp(Item.Temp);
        if (!temp.Error()) ::unlinkat(temp.Dir(), temp.Name(), 0);
        Item.Temp.clear();
    }
}

// Gives a finished file its name: never over an existing entry unless it replaces one, and then in
// one rename.
quint32 publishItem(TKVPublisher::TItem &Item)
{
    const TAt to(KVNativePath(Item.Target));
    if (to.Error()) {
        discardItem(Item);
        return KVErrnoToError(to.Error());
    }
    if (Item.Temp.isEmpty()) {
        if (!Item.Replace) return linkNameless(Item.Fd, to) == 0 ? 0 : lastError();
        if (const quint32 err = linkAsTemp(Item)) return err;
    }
    const TAt from(Item.Temp);
    const int rc =
        Item.Replace ? ::renameat(from.Dir(), from.Name(), to.Dir(), to.Name()) : renameNoReplace(from, to);
    if (rc != 0) {
        const quint32 err = lastError();
        discardItem(Item);
        return err;
    }
    Item.Temp.clear();
    return 0;
}

// A file system that keeps its files in memory only (tmpfs, ramfs): a flush has nothing to write.
bool hasNoDisk(int Fd)
{
    struct statfs fs;
    return ::fstatfs(Fd, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

quint32 syncFolderOf(const QString &Path)
{
    const QString folder = KVFolderPart(Path);
    const TAt at(KVNativePath(folder.isEmpty() ? QStringLiteral(".") : folder));
    if (at.Error()) return KVErrnoToError(at.Error());
    TFd fd(::openat(at.Dir(), at.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Fd < 0) return lastError();
    return ::fsync(fd.Fd) == 0 ? 0 : lastError();
}

// Copies the bytes of an open file into another, copy_file_range first, read/write where the
// kernel or the file systems cannot do it. Only the data of a file with holes is copied; the
// holes stay holes.
quint32 copyData(int In, int Out, const struct stat &St, const TKVChunkProgress &Progress)
{
    constexpr qint64 kChunk = 16 * 1024 * 1024;
    constexpr qint64 kBuffer = 1024 * 1024;
    // Write-back of a big copy starts as it goes, so the flush at its end waits only for the tail.
    constexpr qint64 kEarlyWriteBack = 64 * 1024 * 1024;
    const qint64 size = qint64(St.st_size);
    qint64 pos = 0;
    qint64 written = 0;
    bool useRange = true;
    std::unique_ptr<char[]> buffer;
    // Copies [From, To) or, with To < 0, up to the end of the file as it is now.
    auto copyRange = [&](qint64 From, qint64 To) -> quint32 {
        loff_t inOff = From, outOff = From;
        for (;;) {
            const qint64 want = To < 0 ? kChunk : qMin(kChunk, To - inOff);
            if (want <= 0) break;
            ssize_t n;
            if (useRange) {
                n = ::copy_file_range(In, &inOff, Out, &outOff, size_t(want), 0);
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                              errno == EPERM)) {
                    useRange = false;
                    continue;
                }
            } else {
                if (!buffer) buffer.reset(new char[kBuffer]);
                n = ::pread(In, buffer.get(), size_t(qMin(want, kBuffer)), inOff);
                for (ssize_t done = 0; n > 0 && done < n;) {
                    const ssize_t w = ::pwrite(Out, buffer.get() + done, size_t(n - done), outOff + done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return lastError();
                    }
                    done += w;
                }
                if (n > 0) {
                    inOff += n;
                    outOff += n;
                }
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            if (n == 0) break;
            pos = inOff;
            if (size >= kEarlyWriteBack && outOff - written >= kChunk) {
                ::sync_file_range(Out, written, outOff - written, SYNC_FILE_RANGE_WRITE);
                written = outOff;
            }
            if (Progress && !Progress(size, qMin(pos, size))) return KVError::RequestAborted;
        }
        return 0;
    };
    bool sparse = qint64(St.st_blocks) * 512 < size;
    while (sparse) {
        const off_t data = ::lseek(In, pos, SEEK_DATA);
        if (data < 0) {
            // ENXIO: nothing but a hole is left. Anything else: no hole support, copy it all.
            if (errno != ENXIO) sparse = false;
            break;
        }
        const off_t hole = ::lseek(In, data, SEEK_HOLE);
        if (qint64(data) > pos) {
            pos = qint64(data);
            if (Progress && !Progress(size, qMin(pos, size))) return KVError::RequestAborted;
        }
        if (const quint32 err = copyRange(qint64(data), hole < 0 ? -1 : qint64(hole))) return err;
        if (hole < 0 || qint64(hole) <= qint64(data)) break;
        pos = qint64(hole);
    }
    if (sparse) {
        // A file that ends in a hole gets its full length.
        struct stat now;
        if (::fstat(In, &now) != 0) return lastError();
        if (::ftruncate(Out, now.st_size) != 0) return lastError();
    } else if (const quint32 err = copyRange(pos, -1)) {
        return err;
    }
    // A file that shrank while it was read is still copied as far as it went; the caller's
    // progress must still reach the end of the size it counted.
    if (Progress && pos < size && !Progress(size, size)) return KVError::RequestAborted;
    return 0;
}

quint32 copyRegular(const TAt &From, const struct stat &St, const QString &Target, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher,
                    const std::function<void(quint32)> &Done, bool DurableName)
{
    // Non-blocking, so a FIFO put in the file's place meanwhile cannot hang the copy.
    TFd in(::openat(From.Dir(), From.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.Fd < 0) return lastError();
    struct stat st;
    if (::fstat(in.Fd, &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode) || st.st_dev != St.st_dev || st.st_ino != St.st_ino) return KVError::BadFileType;
    // Of the flags F_SETFL changes only O_NONBLOCK was set.
    ::fcntl(in.Fd, F_SETFL, 0);

    TKVPublisher::TItem item;
    item.Target = Target;
    item.Replace = Replace;
    item.DurableName = DurableName;
    item.Done = Done;
    auto openCopy = [&]() -> int {
        if (canNameNamelessFiles()) {
            const QString folder = KVFolderPart(Target);
            const TAt at(KVNativePath(folder.isEmpty() ? QStringLiteral(".") : folder));
            if (at.Error()) {
                errno = at.Error();
                return -1;
            }
            const int fd = ::openat(at.Dir(), at.Name(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
        }
        // No nameless files on this file system: a temporary name beside the target.
        for (int tries = 0; tries < 100; ++tries) {
            const QByteArray temp = KVNativePath(KVTempSibling(Target));
            const TAt at(temp);
            if (at.Error()) {
                errno = at.Error();
                return -1;
            }
            const int fd =
                ::openat(at.Dir(), at.Name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) item.Temp = temp;
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        return -1;
    };
    int out = openCopy();
    if (out < 0 && (errno == EMFILE || errno == ENFILE) && Publisher && Publisher->Waiting() > 0) {
        // The waiting files hold descriptors; naming them frees them.
        Publisher->Flush();
        out = openCopy();
    }
    if (out < 0) return lastError();
    item.Fd = out;
    quint32 err = copyData(in.Fd, out, st, Progress);
    if (err == 0) {
        // Set-user and set-group bits only on a copy whose owner and group are the source's.
        mode_t mode = st.st_mode & 07777;
        struct stat made;
        if ((mode & (S_ISUID | S_ISGID)) &&
            (::fstat(out, &made) != 0 || made.st_uid != st.st_uid || made.st_gid != st.st_gid))
            mode &= ~mode_t(S_ISUID | S_ISGID);
        if (::fchmod(out, mode) != 0) err = lastError();
    }
    if (err == 0) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out, times) != 0) err = lastError();
    }
    // Without a disk behind the copy there is nothing to wait for: it is named at once.
    const bool flush = !hasNoDisk(out);
    if (err == 0 && Publisher && flush) {
        item.Bytes = qint64(st.st_size);
        Publisher->Add(std::move(item));
        return 0;
    }
    if (err == 0 && flush && ::fdatasync(out) != 0) err = lastError();
    if (err == 0) err = publishItem(item);
    if (err == 0 && DurableName && flush) err = syncFolderOf(Target);
    if (err != 0) discardItem(item);
    ::close(out);
    if (err == 0 && Done) Done(0);
    return err;
}

// A link or a FIFO: made whole in one call, so only a replacement needs a temporary name.
quint32 makeSpecial(const TAt &From, const struct stat &St, const QString &Target, bool Replace)
{
    QByteArray linkText;
    if (S_ISLNK(St.st_mode)) {
        linkText.resize(qMax<qsizetype>(256, qsizetype(St.st_size) + 1));
        for (;;) {
            const ssize_t n = ::readlinkat(From.Dir(), From.Name(), linkText.data(), size_t(linkText.size()));
            if (n < 0) return lastError();
            if (n < linkText.size()) {
                linkText.truncate(n);
                break;
            }
            linkText.resize(linkText.size() * 2);
        }
    }
    auto make = [&](const TAt &At) {
        return S_ISLNK(St.st_mode) ? ::symlinkat(linkText.constData(), At.Dir(), At.Name())
                                   : ::mkfifoat(At.Dir(), At.Name(), St.st_mode & 07777);
    };
    const TAt to(KVNativePath(Target));
    if (to.Error()) return KVErrnoToError(to.Error());
    if (!Replace) return make(to) == 0 ? 0 : lastError();
    for (int tries = 0; tries < 100; ++tries) {
        const TAt temp(KVNativePath(KVTempSibling(Target)));
        if (temp.Error()) return KVErrnoToError(temp.Error());
        if (make(temp) != 0) {
            if (errno == EEXIST) continue;
            return lastError();
        }
        if (::renameat(temp.Dir(), temp.Name(), to.Dir(), to.Name()) == 0) return 0;
        const quint32 err = lastError();
        ::unlinkat(temp.Dir(), temp.Name(), 0);
        return err;
    }
    return KVError::AlreadyExists;
}

QString randomCapitals(int Count)
{
    auto *rng = QRandomGenerator::global();
    QString name;
    for (int i = 0; i < Count; ++i)
        name += QChar(u'A' + rng->bounded(25));
    return name;
}

} // namespace

bool KVIsMountPointAt(int DirFd, const char *Name, quint64 ParentDevice)
{
    struct statx sx;
    if (::statx(DirFd, Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0)
        return false;
    // The kernel marks a mount's root itself, bind mounts of the same file system included.
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)) != ParentDevice;
}

// Names that are not valid UTF-8 must come back to the same bytes.
QByteArray KVNativePath(const QString &Path)
{
    return KVEncodeName(Path);
}

QString KVPathFromNative(const QByteArray &Bytes)
{
    return KVDecodeName(Bytes);
}

QString KVNormalizeSourcePath(const QString &Path)
{
    if (Path.isEmpty()) return Path;
    QStringList parts;
    for (const QString &part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".")) parts.append(part);
    QString result =
        (Path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()) + parts.join(QLatin1Char('/'));
    if (result.isEmpty()) return QStringLiteral(".");
    if (!parts.isEmpty() && parts.last() == QLatin1String("..")) {
        // A folder named by ".." takes its real name; only the last component matters here.
        if (char *real = ::realpath(KVNativePath(result).constData(), nullptr)) {
            result = KVPathFromNative(QByteArray(real));
            std::free(real);
        }
    }
    return result;
}

TKVEntryStat KVStatEntry(const QString &Path)
{
    TKVEntryStat r;
    struct stat st;
    if (Path.isEmpty() || !statAt(Path, st)) return r;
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
    return statAt(Source, a) && statAt(TargetFolder, b, true) && a.st_dev == b.st_dev;
}

bool KVIsSameFile(const QString &Existing, const QString &Incoming)
{
    struct stat e, i;
    if (!statAt(Existing, e)) return false;
    if (statAt(Incoming, i) && i.st_dev == e.st_dev && i.st_ino == e.st_ino) return true;
    return statAt(Incoming, i, true) && i.st_dev == e.st_dev && i.st_ino == e.st_ino;
}

bool KVIsAtOrBelow(const QString &Path, const QString &Folder)
{
    struct stat folder;
    if (Path.isEmpty() || !statAt(Folder, folder, true)) return false;
    QString path = Path;
    int fd = -1;
    for (;;) {
        const TAt at(KVNativePath(path));
        if (!at.Error()) fd = ::openat(at.Dir(), at.Name(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) break;
        const int e = at.Error() ? at.Error() : errno;
        const QString up = KVFolderPart(path);
        if ((e != ENOENT && e != ENOTDIR) || up.isEmpty() || up == path) return false;
        path = up;
    }
    // Up through "..": the real parents, whatever links or mounts the path went through.
    TFd current(fd);
    for (;;) {
        struct stat here;
        if (::fstat(current.Fd, &here) != 0) return false;
        if (here.st_dev == folder.st_dev && here.st_ino == folder.st_ino) return true;
        TFd up(::openat(current.Fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parent;
        if (up.Fd < 0 || ::fstat(up.Fd, &parent) != 0) return false;
        if (parent.st_dev == here.st_dev && parent.st_ino == here.st_ino) return false; // the root
        ::close(current.Release());
        current.Fd = up.Release();
    }
}

// --- TKVPublisher --------------------------------------------------------------------------------

namespace {
// More bytes than this waiting for one flush hold the next files' names back for long.
constexpr qint64 kBatchBytes = qint64(256) << 20;
// As do more files than this: each is named after the flush.
constexpr int kBatchFiles = 8192;
// A file past the open ones waits under a temporary name: one more link and a rename. A batch
// therefore closes once half the descriptors wait, so the next half fills while it is flushed;
// unless that is a small batch, whose flush would cost more than those names.
constexpr int kEarlyBatchFiles = 1024;

// Runs Work with a descriptor of a waiting file: its own, or one opened again by its temporary
// name where it was closed. -1 (errno set) when neither is there.
template <typename F> auto withFd(const TKVPublisher::TItem &Item, F &&Work)
{
    if (Item.Fd >= 0 || Item.Temp.isEmpty()) return Work(Item.Fd);
    const TAt at(Item.Temp);
    if (at.Error()) {
        errno = at.Error();
        return Work(-1);
    }
    TFd fd(::openat(at.Dir(), at.Name(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return Work(fd.Fd);
}

// Brings a batch of finished files to the disk and names them. The data first: a lone file by
// itself, many by one flush of each file system they are on; a flush that fails is retried file by
// file, so a failure lands on the files it concerns.
void settleBatch(std::vector<TKVPublisher::TItem> &Batch)
{
    const size_t n = Batch.size();
    std::vector<dev_t> devices(n, 0);
    for (size_t k = 0; k < n; ++k) {
        struct stat st;
        if (Batch[k].Fd >= 0 ? ::fstat(Batch[k].Fd, &st) == 0 : statAt(KVPathFromNative(Batch[k].Temp), st))
            devices[k] = st.st_dev;
    }
    auto contains = [](const std::vector<dev_t> &List, dev_t Dev) {
        return std::find(List.begin(), List.end(), Dev) != List.end();
    };
    const auto flushOne = [](TKVPublisher::TItem &Item) {
        if (!withFd(Item, [](int Fd) { return Fd >= 0 && ::fdatasync(Fd) == 0; })) Item.Error = lastError();
    };
    if (n == 1) {
        flushOne(Batch[0]);
    } else {
        // One flush per file system; where it fails, each file is flushed by itself.
        std::vector<dev_t> synced, failed;
        for (size_t k = 0; k < n; ++k)
            if (!contains(synced, devices[k]) && !contains(failed, devices[k]))
                (withFd(Batch[k], [](int Fd) { return Fd >= 0 && ::syncfs(Fd) == 0; }) ? synced : failed)
                    .push_back(devices[k]);
        for (size_t k = 0; k < n; ++k)
            if (contains(failed, devices[k])) flushOne(Batch[k]);
    }
    for (TKVPublisher::TItem &item : Batch) {
        if (item.Error == 0) item.Error = publishItem(item);
        if (item.Error != 0) discardItem(item);
    }
    // A move removes its sources next: their new names must be on the disk before that. One
    // folder is flushed by itself; names in many folders by one more flush of their file systems.
    QHash<QString, quint32> folders;
    std::vector<size_t> durable;
    for (size_t k = 0; k < n; ++k)
        if (Batch[k].Error == 0 && Batch[k].DurableName) {
            durable.push_back(k);
            folders.insert(KVFolderPart(Batch[k].Target), 0);
        }
    if (folders.size() == 1) {
        const quint32 err = syncFolderOf(Batch[durable.front()].Target);
        for (const size_t k : durable)
            Batch[k].Error = err;
    } else if (!durable.empty()) {
        std::vector<std::pair<dev_t, quint32>> flushed;
        for (const size_t k : durable) {
            auto it = std::find_if(flushed.begin(), flushed.end(),
                                   [&](const auto &Done) { return Done.first == devices[k]; });
            if (it == flushed.end()) {
                const QString folder = KVFolderPart(Batch[k].Target);
                const TAt at(KVNativePath(folder.isEmpty() ? QStringLiteral(".") : folder));
                TFd fd(at.Error() ? -1 : ::openat(at.Dir(), at.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                flushed.emplace_back(devices[k], fd.Fd >= 0 && ::syncfs(fd.Fd) == 0 ? 0 : lastError());
                it = flushed.end() - 1;
            }
            Batch[k].Error = it->second;
        }
    }
    for (TKVPublisher::TItem &item : Batch) {
        if (item.Fd >= 0) ::close(item.Fd);
        item.Fd = -1;
    }
}

// Gives a waiting file a temporary name beside its target and lets its descriptor go, so more
// files can wait than the process may hold open. False, with the file as it was, when it cannot.
bool parkItem(TKVPublisher::TItem &Item)
{
    if (linkAsTemp(Item) != 0) return false;
    ::close(Item.Fd);
    Item.Fd = -1;
    return true;
}
} // namespace

TKVPublisher::TKVPublisher(int WaitMs) : FWait(WaitMs)
{
    // Waiting files hold a descriptor each, up to a quarter of what the process may open; the
    // files past that wait under temporary names.
    struct rlimit limit;
    const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    FMaxOpen = int(qBound<rlim_t>(8, soft / 4, 4096));
    FEarlyOpen = FMaxOpen / 2 >= kEarlyBatchFiles ? FMaxOpen / 2 : INT_MAX;
}

TKVPublisher::~TKVPublisher()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    if (FThread.joinable()) FThread.join();
    for (TItem &item : FQueue) {
        discardItem(item);
        if (item.Fd >= 0) ::close(item.Fd);
    }
}

void TKVPublisher::Add(TItem Item)
{
    FTargets.insert(Item.Target);
    ++FHandedOver;
    bool full;
    {
        std::lock_guard<std::mutex> lock(FLock);
        full = FOpen >= FMaxOpen;
    }
    // Only this thread adds descriptors, so the count can only have gone down meanwhile.
    if (full) parkItem(Item);
    {
        std::unique_lock<std::mutex> lock(FLock);
        // A file that could not let its descriptor go waits for room, which the next flush makes.
        if (Item.Fd >= 0 && FOpen >= FMaxOpen) {
            ++FFlushWanted;
            FWork.notify_one();
            FSettled.wait(lock, [this] { return FOpen < FMaxOpen; });
            --FFlushWanted;
        }
        if (!FThread.joinable()) FThread = std::thread([this] { FlushLoop(); });
        if (FQueue.empty()) FFirstAt = std::chrono::steady_clock::now();
        FQueuedBytes += Item.Bytes;
        FOpen += Item.Fd >= 0 ? 1 : 0;
        FQueue.push_back(std::move(Item));
        // The flushing thread hears of a batch's first file (its wait starts) and of a full one.
        if (FQueue.size() == 1 || int(FQueue.size()) >= kBatchFiles || FQueuedBytes >= kBatchBytes ||
            FOpen == FEarlyOpen)
            FWork.notify_one();
    }
    RunOutcomes();
}

void TKVPublisher::Flush()
{
    {
        std::unique_lock<std::mutex> lock(FLock);
        ++FFlushWanted;
        FWork.notify_one();
        FSettled.wait(lock, [this] { return FQueue.empty() && FBusy == 0; });
        --FFlushWanted;
    }
    RunOutcomes();
}

void TKVPublisher::RunOutcomes()
{
    std::vector<TItem> finished;
    {
        std::lock_guard<std::mutex> lock(FLock);
        finished.swap(FFinished);
    }
    for (TItem &item : finished) {
        FTargets.remove(item.Target);
        --FHandedOver;
        if (item.Done) item.Done(item.Error);
    }
}

void TKVPublisher::FlushLoop()
{
    std::unique_lock<std::mutex> lock(FLock);
    const auto closed = [this] {
        return FStop || FFlushWanted > 0 || int(FQueue.size()) >= kBatchFiles ||
               FQueuedBytes >= kBatchBytes || FOpen >= FEarlyOpen;
    };
    for (;;) {
        FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
        // One flush costs about the same for one file as for thousands: the files gather first.
        FWork.wait_until(lock, FFirstAt + FWait, closed);
        if (FStop) return;
        std::vector<TItem> batch(std::make_move_iterator(FQueue.begin()),
                                 std::make_move_iterator(FQueue.end()));
        FQueue.clear();
        FQueuedBytes = 0;
        FBusy = int(batch.size());
        const int open =
            int(std::count_if(batch.begin(), batch.end(), [](const TItem &I) { return I.Fd >= 0; }));
        lock.unlock();
        settleBatch(batch);
        lock.lock();
        for (TItem &item : batch)
            FFinished.push_back(std::move(item));
        FOpen -= open;
        FBusy = 0;
        FSettled.notify_all();
    }
}

// --- copies and moves ----------------------------------------------------------------------------

quint32 KVCopyEntry(const QString &Source, const QString &Target, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher,
                    const std::function<void(quint32)> &Done, bool DurableName, bool NameIsFree)
{
    const TAt from(KVNativePath(Source));
    if (from.Error()) return KVErrnoToError(from.Error());
    struct stat st;
    if (::fstatat(from.Dir(), from.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    // A file of this job still waiting for its name counts as there.
    if (Publisher && Publisher->IsPending(Target)) Publisher->Flush();
    if (!Replace && !NameIsFree) {
        struct stat t;
        if (statAt(Target, t)) return KVError::AlreadyExists;
    }
    if (S_ISREG(st.st_mode))
        return copyRegular(from, st, Target, Replace, Progress, Publisher, Done, DurableName);
    if (S_ISDIR(st.st_mode)) return KVError::AccessDenied;
    // Devices and sockets are not copied by content.
    if (!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) return KVError::NotSupported;
    quint32 err = makeSpecial(from, st, Target, Replace);
    if (err == 0 && DurableName) err = syncFolderOf(Target);
    if (err == 0 && Done) Done(0);
    return err;
}

quint32 KVMoveNoReplace(const QString &Source, const QString &Target)
{
    const TAt from(KVNativePath(Source)), to(KVNativePath(Target));
    if (from.Error() || to.Error()) return KVErrnoToError(from.Error() ? from.Error() : to.Error());
    return renameNoReplace(from, to) == 0 ? 0 : lastError();
}

quint32 KVMoveReplacing(const QString &Source, const QString &Target)
{
    const TAt from(KVNativePath(Source)), to(KVNativePath(Target));
    if (from.Error() || to.Error()) return KVErrnoToError(from.Error() ? from.Error() : to.Error());
    return ::renameat(from.Dir(), from.Name(), to.Dir(), to.Name()) == 0 ? 0 : lastError();
}

quint32 KVSwapFolders(const QString &New, const QString &Old)
{
    const TAt fresh(KVNativePath(New)), old(KVNativePath(Old));
    if (fresh.Error() || old.Error()) return KVErrnoToError(fresh.Error() ? fresh.Error() : old.Error());
    if (::renameat2(fresh.Dir(), fresh.Name(), old.Dir(), old.Name(), RENAME_EXCHANGE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return lastError();
    // No exchange on this file system: the old one aside, the new one in, the old one to New.
    const TAt aside(KVNativePath(KVTempSibling(Old)));
    if (aside.Error()) return KVErrnoToError(aside.Error());
    if (renameNoReplace(old, aside) != 0) return lastError();
    if (renameNoReplace(fresh, old) != 0) {
        const quint32 err = lastError();
        ::renameat(aside.Dir(), aside.Name(), old.Dir(), old.Name());
        return err;
    }
    renameNoReplace(aside, fresh);
    return 0;
}

QString KVTempSibling(const QString &Target)
{
    const QString folder = KVFolderPart(Target);
    for (;;) {
        const QString path = KVJoinPath(folder.isEmpty() ? QStringLiteral(".") : folder,
                                        QStringLiteral(".kv-") + randomCapitals(8) + QStringLiteral(".part"));
        struct stat st;
        if (!statAt(path, st)) return path;
    }
}

quint32 KVSyncFileSystem(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    TFd fd(::openat(at.Dir(), at.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Fd < 0) return lastError();
    return ::syncfs(fd.Fd) == 0 ? 0 : lastError();
}

// --- entries and folders -------------------------------------------------------------------------

quint32 KVRemoveFile(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    return ::unlinkat(at.Dir(), at.Name(), 0) == 0 ? 0 : lastError();
}

quint32 KVRemoveFolder(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    return ::unlinkat(at.Dir(), at.Name(), AT_REMOVEDIR) == 0 ? 0 : lastError();
}

quint32 KVMakeFolder(const QString &Path, quint32 Mode, bool Exclusive)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    if (::mkdirat(at.Dir(), at.Name(), mode_t(Mode)) == 0) return 0;
    const int e = errno;
    struct stat st;
    if (e == EEXIST && !Exclusive && ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode))
        return 0;
    return KVErrnoToError(e);
}

void KVMakeOwnFolderWritable(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    struct stat st;
    if (at.Error() || ::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(at.Dir(), at.Name(), (st.st_mode & 07777) | S_IRWXU, 0);
}

namespace {
// Reorders List's entries (and sizes) by the inode numbers read beside them.
void putInInodeOrder(TKVListing &List, const std::vector<quint64> &Inodes)
{
    std::vector<quint32> order(Inodes.size());
    std::iota(order.begin(), order.end(), quint32(0));
    if (std::is_sorted(order.begin(), order.end(),
                       [&](quint32 A, quint32 B) { return Inodes[A] < Inodes[B]; }))
        return;
    std::stable_sort(order.begin(), order.end(), [&](quint32 A, quint32 B) { return Inodes[A] < Inodes[B]; });
    std::vector<TKVListing::TEntry> entries(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        entries[k] = List.Entries[order[k]];
    List.Entries = std::move(entries);
    if (List.Sizes.size() == order.size()) {
        std::vector<qint64> sizes(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            sizes[k] = List.Sizes[order[k]];
        List.Sizes = std::move(sizes);
    }
}

// Lists the open folder Fd, which it closes, into List; Self is the folder's own stat. 0, or the
// errno that cut the listing short.
int readFolder(int Fd, const struct stat &Self, TKVListing &List, int Flags)
{
    DIR *dir = ::fdopendir(Fd);
    if (!dir) {
        const int e = errno;
        ::close(Fd);
        return e;
    }
    List.Device = quint64(Self.st_dev);
    List.Inode = quint64(Self.st_ino);
    std::vector<quint64> inodes;
    for (;;) {
        errno = 0;
        const struct dirent *e = ::readdir(dir);
        if (!e) break;
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        TKVListing::TEntry entry;
        entry.At = List.Names.size();
        qint64 size = 0;
        if (e->d_type == DT_DIR) {
            entry.IsFolder = true;
        } else if (e->d_type == DT_UNKNOWN || (Flags & lfSizes)) {
            struct stat st;
            if (::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.IsFolder = S_ISDIR(st.st_mode);
                if (S_ISREG(st.st_mode)) size = qint64(st.st_size);
            }
        }
        if (entry.IsFolder && (Flags & lfMounts)) entry.OtherMount = KVIsMountPointAt(Fd, n, Self.st_dev);
        entry.Length = quint32(std::strlen(n));
        // With its ending 0, so a name is handed to the system where it lies.
        List.Names.append(n, qsizetype(entry.Length) + 1);
        List.Entries.push_back(entry);
        if (Flags & lfSizes) List.Sizes.push_back(size);
        if (Flags & lfInodeOrder) inodes.push_back(quint64(e->d_ino));
    }
    const int readError = errno;
    ::closedir(dir);
    if (!readError && inodes.size() > 1) putInInodeOrder(List, inodes);
    return readError;
}
} // namespace

bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error, int Flags)
{
    auto fail = [&](int e) {
        if (Error) *Error = KVErrnoToError(e);
        return false;
    };
    const TAt at(KVNativePath(Folder));
    if (at.Error()) return fail(at.Error());
    const int fd = ::openat(at.Dir(), at.Name(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | ((Flags & lfChosen) ? 0 : O_NOFOLLOW));
    if (fd < 0) return fail(errno);
    struct stat self;
    if (::fstat(fd, &self) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    TKVListing list;
    // A listing cut short by the file system is no listing.
    if (const int e = readFolder(fd, self, list, Flags)) return fail(e);
    Entries.reserve(Entries.size() + list.Entries.size());
    for (size_t k = 0; k < list.Entries.size(); ++k) {
        const TKVListing::TEntry &from = list.Entries[k];
        TKVDirEntry entry;
        entry.Name = KVDecodeName(list.Names.constData() + from.At);
        entry.IsFolder = from.IsFolder;
        entry.OtherMount = from.OtherMount;
        if (k < list.Sizes.size()) entry.Size = list.Sizes[k];
        Entries.push_back(std::move(entry));
    }
    if (Error) *Error = 0;
    return true;
}

bool TKVKeptListings::Keep(TKVListing &Listing)
{
    const size_t bytes = Listing.Bytes();
    // A folder counted twice (one source inside another) is kept once.
    if (FBytes + bytes > FMaxBytes || FKept.contains({Listing.Device, Listing.Inode})) return false;
    FBytes += bytes;
    FKept.insert({Listing.Device, Listing.Inode}, std::move(Listing));
    return true;
}

bool TKVKeptListings::Take(quint64 Device, quint64 Inode, TKVListing &Out)
{
    const auto it = FKept.find({Device, Inode});
    if (it == FKept.end()) return false;
    Out = std::move(*it);
    FKept.erase(it);
    FBytes -= std::min(FBytes, Out.Bytes());
    return true;
}

void TKVKeptListings::Clear()
{
    FKept.clear();
    FBytes = 0;
}

TKVOpenFolder::~TKVOpenFolder()
{
    if (FFd >= 0) ::close(FFd);
}

bool TKVOpenFolder::Open(const QString &Path, quint32 *Error, int Flags, bool Keep,
                         const TKVOpenFolder *Parent, size_t K, TKVKeptListings *Kept)
{
    auto fail = [&](int e) {
        if (Error) *Error = KVErrnoToError(e);
        return false;
    };
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd;
    if (Parent && Parent->FFd >= 0) {
        fd = ::openat(Parent->FFd, Parent->NativeName(K), kFlags);
    } else {
        const TAt at(KVNativePath(Path));
        if (at.Error()) return fail(at.Error());
        fd = ::openat(at.Dir(), at.Name(), kFlags);
    }
    if (fd < 0) return fail(errno);
    TFd owned(fd);
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) return fail(errno);
    struct stat self = {};
    self.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    self.st_ino = ino_t(sx.stx_ino);
    // The parent's listing may be older than a mount made here since: a walk never goes on into
    // another file system.
    if (Parent &&
        ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                                          : quint64(self.st_dev) != Parent->FList.Device))
        return fail(EBUSY);
    FList = TKVListing();
    FFromCount = Kept && Kept->Take(quint64(self.st_dev), quint64(self.st_ino), FList);
    if (FFromCount) {
        if (Keep) FFd = owned.Release();
    } else {
        // Reading the listing takes a descriptor of its own.
        if (Keep && (FFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) return fail(errno);
        if (const int e = readFolder(owned.Release(), self, FList, Flags)) return fail(e);
    }
    if (Error) *Error = 0;
    return true;
}

QString TKVOpenFolder::Name(size_t K) const
{
    return KVDecodeName(NativeName(K), NativeSize(K));
}

QString TKVOpenFolder::PathOf(const QString &Folder, size_t K) const
{
    const qsizetype bytes = NativeSize(K);
    const bool slash = !Folder.endsWith(u'/');
    // A name never takes more units than it has bytes.
    QString path(Folder.size() + (slash ? 1 : 0) + bytes, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(path.data());
    std::copy_n(reinterpret_cast<const char16_t *>(Folder.constData()), Folder.size(), out);
    qsizetype at = Folder.size();
    if (slash) out[at++] = u'/';
    path.truncate(at + KVDecodeNameInto(NativeName(K), bytes, out + at));
    return path;
}

bool TKVOpenFolder::RemovalsWait() const
{
    struct statfs fs;
    if (FFd < 0 || ::fstatfs(FFd, &fs) != 0) return false;
    if (AllRemovalsWait) return true;
    return fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

quint32 TKVOpenFolder::Remove(size_t K, const QString &Path, bool Folder) const
{
    if (FFd < 0) return Folder ? KVRemoveFolder(Path) : KVRemoveFile(Path);
    return ::unlinkat(FFd, NativeName(K), Folder ? AT_REMOVEDIR : 0) == 0 ? 0 : lastError();
}

quint32 TKVOpenFolder::Attributes(size_t K, const QString &Path) const
{
    if (FFd < 0) return KVStatEntry(Path).Attributes;
    struct stat st;
    if (::fstatat(FFd, NativeName(K), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return KVAttributesFromStat(st, Name(K));
}

void TKVOpenFolder::MakeOwnWritable(size_t K, const QString &Path) const
{
    if (FFd < 0) return KVMakeOwnFolderWritable(Path);
    struct stat st;
    const char *name = NativeName(K);
    if (::fstatat(FFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(FFd, name, (st.st_mode & 07777) | S_IRWXU, 0);
}

TKVFolderStamp KVReadFolderStamp(const QString &Path)
{
    TKVFolderStamp s;
    struct stat st;
    if (!statAt(Path, st)) return s;
    s.Valid = true;
    s.Mode = quint32(st.st_mode & 07777);
    s.Uid = quint32(st.st_uid);
    s.Gid = quint32(st.st_gid);
    s.ATimeSec = qint64(st.st_atim.tv_sec);
    s.ATimeNsec = qint64(st.st_atim.tv_nsec);
    s.MTimeSec = qint64(st.st_mtim.tv_sec);
    s.MTimeNsec = qint64(st.st_mtim.tv_nsec);
    return s;
}

quint32 KVApplyFolderStamp(const QString &Target, const TKVFolderStamp &Stamp)
{
    if (!Stamp.Valid) return 0;
    const TAt at(KVNativePath(Target));
    if (at.Error()) return KVErrnoToError(at.Error());
    struct stat st;
    if (::fstatat(at.Dir(), at.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (!S_ISDIR(st.st_mode)) return KVError::AccessDenied;
    mode_t mode = mode_t(Stamp.Mode);
    if (st.st_uid != uid_t(Stamp.Uid) || st.st_gid != gid_t(Stamp.Gid)) mode &= ~mode_t(S_ISUID | S_ISGID);
    if (::fchmodat(at.Dir(), at.Name(), mode, 0) != 0) return lastError();
    const struct timespec times[2] = {{time_t(Stamp.ATimeSec), long(Stamp.ATimeNsec)},
                                      {time_t(Stamp.MTimeSec), long(Stamp.MTimeNsec)}};
    return ::utimensat(at.Dir(), at.Name(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : lastError();
}

quint32 KVZeroFillFile(const QString &Path, const TKVChunkProgress &Progress, qint64 BlockSize)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    TFd fd(::openat(at.Dir(), at.Name(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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

QString TKVFoundEntry::Path() const
{
    QString path = Root;
    for (const QString &name : Names)
        path = KVJoinPath(path, name);
    return path;
}

quint32 KVRemoveFoundEntry(const TKVFoundEntry &Entry)
{
    if (!Entry.IsSet()) return KVError::InvalidParameter;
    const auto same = [](const struct stat &St, const TKVEntryId &Id) {
        return quint64(St.st_dev) == Id.Device && quint64(St.st_ino) == Id.Inode;
    };
    quint32 error = 0;
    TFd folder(KVOpenChosenFolder(Entry.Root, &error));
    if (folder.Fd < 0) return error;
    struct stat st;
    if (::fstat(folder.Fd, &st) != 0) return lastError();
    if (!same(st, Entry.Ids[0])) return KVError::FileNotFound;
    const qsizetype last = Entry.Names.size() - 1;
    for (qsizetype k = 0; k < last; ++k) {
        TFd sub(::openat(folder.Fd, KVNativePath(Entry.Names.at(k)).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.Fd < 0) return errno == ELOOP || errno == ENOTDIR ? KVError::FileNotFound : lastError();
        if (::fstat(sub.Fd, &st) != 0) return lastError();
        if (!same(st, Entry.Ids[size_t(k) + 1])) return KVError::FileNotFound;
        ::close(folder.Fd);
        folder.Fd = sub.Release();
    }
    const QByteArray name = KVNativePath(Entry.Names.at(last));
    if (::fstatat(folder.Fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (S_ISDIR(st.st_mode) || !same(st, Entry.Ids.back())) return KVError::FileNotFound;
    return ::unlinkat(folder.Fd, name.constData(), 0) == 0 ? 0 : lastError();
}

QString GetRandomFileName(const QString &Path)
{
    const QString folder = KVFolderPart(Path);
    QString name = randomCapitals(8);
    struct stat st;
    while (statAt(KVJoinPath(folder, name), st))
        name += randomCapitals(1);
    return KVJoinPath(folder, name);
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
