#include "operations/KVFileIO.h"

#include "operations/KVFileAt.h"
#include "operations/KVPublisher.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <QRandomGenerator>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace Korvabine {

using namespace FileAt;

namespace {

// Copies the bytes of an open file into another, copy_file_range first, read/write where the
// kernel or the file systems cannot do it. Only the data of a file with holes is copied; the
// holes stay holes.
quint32 copyData(int In, int Out, const struct stat &St, const TKVChunkProgress &Progress)
{
    constexpr qint64 kChunk = 16 * 1024 * 1024;
    constexpr qint64 kBuffer = 1024 * 1024;
    // A small file gets a buffer of its size: a large one freed again after every file makes the
    // allocator give its pages back and fault them in anew for the next.
    const qint64 bufferSize = qBound<qint64>(64 * 1024, qint64(St.st_size), kBuffer);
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
                if (!buffer) buffer.reset(new char[size_t(bufferSize)]);
                n = ::pread(In, buffer.get(), size_t(qMin(want, bufferSize)), inOff);
                for (ssize_t done = 0; n > 0 && done < n;) {
                    const ssize_t w = ::pwrite(Out, buffer.get() + done, size_t(n - done), outOff + done);
                    if (w < 0) {
                        if (errno == EINTR) continue;
                        return KVDriveError(errno, Out, outOff + n);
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
        if (::ftruncate(Out, now.st_size) != 0) return KVDriveError(errno, Out, now.st_size);
    } else if (const quint32 err = copyRange(pos, -1)) {
        return err;
    }
    // A file that shrank while it was read is still copied as far as it went; the caller's
    // progress must still reach the end of the size it counted.
    if (Progress && pos < size && !Progress(size, size)) return KVError::RequestAborted;
    return 0;
}

// Opens the file a copy is written into, in the copy's folder held open: nameless where the file
// system makes such files, else under a temporary name of the program's own, so that its name goes
// with the folder whatever becomes of the folder's path.
int openCopy(TKVPublisher::TItem &Item)
{
    const int dir = Item.Dir();
    if (canNameNamelessFiles()) {
        const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    }
    // A name that no record holds would stay for good after a kill.
    if (Item.Record && !Item.Record->Claim(dir, Item.Folder->Path())) return -1;
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray temp = KVPartName();
        const int fd =
            ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) Item.Temp = temp;
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The copy's mode (set-user and set-group bits only where its owner and group are the source's)
// and times. A file system that cannot hold them (FAT, exFAT, many user-space ones) refuses them:
// the copy stays whole without them, as cp -a keeps it, and Refused tells which were refused.
// Times that were set are noted in Item, to be looked at again once the copy has its name.
quint32 stampCopy(int Out, const struct stat &St, TKVStampRefused &Refused, TKVPublisher::TItem &Item)
{
    const auto outcome = [&Refused](int Rc, bool &What) -> quint32 {
        if (Rc == 0) return 0;
        const int e = errno;
        if (e != EPERM && e != EACCES && e != EOPNOTSUPP && e != ENOSYS && e != EINVAL && e != ERANGE &&
            e != EOVERFLOW)
            return KVErrnoToError(e);
        What = true;
        if (Refused.Error == 0) Refused.Error = KVErrnoToError(e);
        return 0;
    };
    mode_t mode = St.st_mode & 07777;
    struct stat made;
    if ((mode & (S_ISUID | S_ISGID)) &&
        (::fstat(Out, &made) != 0 || made.st_uid != St.st_uid || made.st_gid != St.st_gid))
        mode &= ~mode_t(S_ISUID | S_ISGID);
    if (const quint32 err = outcome(::fchmod(Out, mode), Refused.Mode)) return err;
    const struct timespec times[2] = {St.st_atim, St.st_mtim};
    const int rc = ::futimens(Out, times);
    if (const quint32 err = outcome(rc, Refused.Times)) return err;
    // As the file system holds it (FAT keeps two seconds), to tell a change made by the naming.
    if (rc == 0 && ::fstat(Out, &made) == 0) {
        Item.Times[0] = St.st_atim;
        Item.Times[1] = St.st_mtim;
        Item.Stamped = made.st_mtim;
        Item.KeepTimes = true;
    }
    return 0;
}

quint32 copyRegular(const TAt &From, const struct stat &St, const QString &Target,
                    const std::shared_ptr<TKVTargetFolder> &Folder, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher,
                    const std::function<void(quint32)> &Done, bool DurableName, TKVEntryStat *AsRead,
                    TKVStampRefused *StampRefused)
{
    // Non-blocking, so a FIFO put in the file's place meanwhile cannot hang the copy.
    TFd in(::openat(From.Dir(), From.Name(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.Fd < 0) return lastError();
    struct stat st;
    if (::fstat(in.Fd, &st) != 0) return lastError();
    if (!S_ISREG(st.st_mode) || st.st_dev != St.st_dev || st.st_ino != St.st_ino) return KVError::BadFileType;
    // The source as it was before a byte was read: a move removes it only while it is still so.
    if (AsRead) *AsRead = KVEntryStatFrom(st, KVFileNamePart(KVPathFromNative(QByteArray(From.Name()))));
    // Of the flags F_SETFL changes only O_NONBLOCK was set.
    ::fcntl(in.Fd, F_SETFL, 0);

    TKVPartRecord ownRecord;
    TKVPublisher::TItem item;
    item.Target = Target;
    item.Folder = Folder;
    item.Replace = Replace;
    item.DurableName = DurableName;
    item.Done = Done;
    item.Record = Publisher ? &Publisher->Record() : &ownRecord;
    int out = openCopy(item);
    if (out < 0 && (errno == EMFILE || errno == ENFILE) && Publisher && Publisher->Waiting() > 0) {
        // The waiting files hold descriptors; naming them frees them.
        if (!Publisher->Flush()) return KVError::RequestAborted;
        out = openCopy(item);
    }
    if (out < 0) return KVDriveError(errno, item.Dir());
    item.Fd = out;
    quint32 err = copyData(in.Fd, out, st, Progress);
    TKVStampRefused refused;
    if (err == 0) err = stampCopy(out, st, refused, item);
    if (StampRefused) *StampRefused = refused;
    if (err != 0) {
        TKVPublisher::Drop(item);
        return err;
    }
    // Without a disk behind the copy there is nothing to wait for: it is named at once.
    item.NoDisk = hasNoDisk(out);
    item.ByItself = !item.NoDisk && flushesFileByFile(out);
    if (Publisher && !item.NoDisk) {
        item.Bytes = qint64(st.st_size);
        return Publisher->Add(std::move(item)) ? 0 : KVError::RequestAborted;
    }
    err = TKVPublisher::Settle(item);
    if (err == 0 && item.TimesLost && StampRefused) {
        StampRefused->Times = true;
        if (StampRefused->Error == 0) StampRefused->Error = KVError::NotSupported;
    }
    if (err == 0 && Done) Done(0);
    return err;
}

// A link or a FIFO: made whole in one call, so only a replacement needs a temporary name.
quint32 makeSpecial(const TAt &From, const struct stat &St, const TKVTargetFolder &Folder,
                    const QByteArray &Name, bool Replace)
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
    const int dir = Folder.Fd();
    auto make = [&](const char *At) {
        return S_ISLNK(St.st_mode) ? ::symlinkat(linkText.constData(), dir, At)
                                   : ::mkfifoat(dir, At, St.st_mode & 07777);
    };
    if (!Replace) return make(Name.constData()) == 0 ? 0 : lastError();
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray temp = KVPartName();
        if (make(temp.constData()) != 0) {
            if (errno == EEXIST) continue;
            return lastError();
        }
        if (::renameat(dir, temp.constData(), dir, Name.constData()) == 0) return 0;
        const quint32 err = lastError();
        ::unlinkat(dir, temp.constData(), 0);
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
    struct stat st;
    if (Path.isEmpty() || !statAt(Path, st)) return TKVEntryStat();
    return KVEntryStatFrom(st, KVFileNamePart(Path));
}

TKVEntryStat KVEntryStatFrom(const struct stat &St, const QString &Name)
{
    TKVEntryStat r;
    r.Exists = true;
    r.IsFolder = S_ISDIR(St.st_mode);
    r.IsLink = S_ISLNK(St.st_mode);
    r.Size = S_ISREG(St.st_mode) ? qint64(St.st_size) : 0;
    r.Device = quint64(St.st_dev);
    r.Inode = quint64(St.st_ino);
    r.Attributes = KVAttributesFromStat(St, Name);
    r.MTimeSec = qint64(St.st_mtim.tv_sec);
    r.MTimeNsec = qint64(St.st_mtim.tv_nsec);
    r.CTimeSec = qint64(St.st_ctim.tv_sec);
    r.CTimeNsec = qint64(St.st_ctim.tv_nsec);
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

// --- copies and moves ----------------------------------------------------------------------------

quint32 KVCopyEntry(const QString &Source, const QString &Target, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher,
                    const std::function<void(quint32)> &Done, bool DurableName, bool NameIsFree,
                    TKVEntryStat *AsRead, const std::shared_ptr<TKVTargetFolder> &Folder,
                    TKVStampRefused *StampRefused)
{
    const TAt from(KVNativePath(Source));
    if (from.Error()) return KVErrnoToError(from.Error());
    struct stat st;
    if (::fstatat(from.Dir(), from.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    std::shared_ptr<TKVTargetFolder> folder = Folder;
    if (!folder) {
        quint32 err = 0;
        const QString path = KVFolderPart(Target);
        if (!(folder = TKVTargetFolder::Open(path.isEmpty() ? QStringLiteral(".") : path, &err))) return err;
    }
    const QString name = KVFileNamePart(Target);
    // A file of this job still waiting for its name counts as there.
    if (Publisher && Publisher->IsPending(Target) && !Publisher->Flush()) return KVError::RequestAborted;
    if (!Replace && !NameIsFree && folder->Stat(name).Exists) return KVError::AlreadyExists;
    if (S_ISREG(st.st_mode))
        return copyRegular(from, st, Target, folder, Replace, Progress, Publisher, Done, DurableName, AsRead,
                           StampRefused);
    if (S_ISDIR(st.st_mode)) return KVError::AccessDenied;
    // Devices and sockets are not copied by content.
    if (!S_ISLNK(st.st_mode) && !S_ISFIFO(st.st_mode)) return KVError::NotSupported;
    if (AsRead) *AsRead = KVEntryStatFrom(st, KVFileNamePart(Source));
    // The folder was opened before the name is made, so that its flush answers for it.
    const QByteArray native = KVNativePath(name);
    quint32 err = makeSpecial(from, st, *folder, native, Replace);
    if (err == 0 && DurableName) {
        struct stat made;
        const bool seen = ::fstatat(folder->Fd(), native.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0;
        err = folder->FlushNames();
        // Not known to be on the disk, so not made at all: the caller keeps its source, and no
        // second copy stays in a folder the user may not even list.
        struct stat now;
        if (err != 0 && !Replace && seen &&
            ::fstatat(folder->Fd(), native.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == made.st_dev && now.st_ino == made.st_ino)
            ::unlinkat(folder->Fd(), native.constData(), 0);
    }
    if (err == 0 && Done) Done(0);
    return err;
}

bool KVSameAsRead(const TKVEntryStat &AsRead, const TKVEntryStat &Now)
{
    return AsRead.Exists && Now.Exists && AsRead.Device == Now.Device && AsRead.Inode == Now.Inode &&
           AsRead.IsLink == Now.IsLink && AsRead.Size == Now.Size && AsRead.MTimeSec == Now.MTimeSec &&
           AsRead.MTimeNsec == Now.MTimeNsec && AsRead.CTimeSec == Now.CTimeSec &&
           AsRead.CTimeNsec == Now.CTimeNsec;
}

void TKVOwnRemovals::Removed(const TKVEntryStat &Before, const TKVEntryStat &After)
{
    FSteps[{Before.Device, Before.Inode}].push_back(
        {Before.CTimeSec, Before.CTimeNsec, After.CTimeSec, After.CTimeNsec});
}

bool TKVOwnRemovals::Explain(const TKVEntryStat &AsRead, const TKVEntryStat &Now) const
{
    if (!AsRead.Exists || !Now.Exists || AsRead.Device != Now.Device || AsRead.Inode != Now.Inode ||
        AsRead.IsLink != Now.IsLink || AsRead.Size != Now.Size || AsRead.MTimeSec != Now.MTimeSec ||
        AsRead.MTimeNsec != Now.MTimeNsec)
        return false;
    const auto steps = FSteps.constFind({AsRead.Device, AsRead.Inode});
    if (steps == FSteps.constEnd()) return false;
    // Any change between two of them that was not the job's own breaks the chain.
    qint64 sec = AsRead.CTimeSec, nsec = AsRead.CTimeNsec;
    for (const TStep &step : *steps) {
        if (step.FromSec != sec || step.FromNsec != nsec) continue;
        sec = step.ToSec;
        nsec = step.ToNsec;
    }
    return sec == Now.CTimeSec && nsec == Now.CTimeNsec;
}

std::shared_ptr<TKVTargetFolder> TKVTargetFolder::Open(const QString &Folder, quint32 *Error,
                                                       const TKVTargetFolder *From)
{
    QString path = Folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A folder others may only write into (a drop box) is held for its names alone.
    bool namesOnly = false;
    const auto openLast = [&namesOnly](int Dir, const char *Name, int Flags) {
        const int fd = ::openat(Dir, Name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | Flags);
        if (fd >= 0 || errno != EACCES) return fd;
        namesOnly = true;
        return ::openat(Dir, Name, O_PATH | O_DIRECTORY | O_CLOEXEC | Flags);
    };
    int fd = -1;
    if (From && From->Holds(path)) {
        // Down from the held folder one name at a time, none of them a link.
        const QList<QByteArray> parts = KVNativePath(path.mid(From->Path().size())).split('/');
        fd = ::fcntl(From->Fd(), F_DUPFD_CLOEXEC, 0);
        for (qsizetype k = 0; k < parts.size() && fd >= 0; ++k) {
            if (parts[k].isEmpty()) continue;
            const bool last = std::all_of(parts.begin() + k + 1, parts.end(),
                                          [](const QByteArray &Part) { return Part.isEmpty(); });
            const int next =
                last ? openLast(fd, parts[k].constData(), O_NOFOLLOW)
                     : ::openat(fd, parts[k].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int e = errno;
            ::close(fd);
            fd = next;
            errno = e;
        }
    } else {
        const TAt at(KVNativePath(path));
        if (at.Error())
            errno = at.Error();
        else
            fd = openLast(at.Dir(), at.Name(), 0);
    }
    if (fd < 0) {
        if (Error) *Error = lastError();
        return nullptr;
    }
    if (Error) *Error = 0;
    return std::shared_ptr<TKVTargetFolder>(new TKVTargetFolder(fd, path, namesOnly));
}

TKVTargetFolder::~TKVTargetFolder()
{
    if (FFd >= 0) ::close(FFd);
}

quint32 TKVTargetFolder::FlushNames() const
{
    if (!FNamesOnly) return ::fsync(FFd) == 0 ? 0 : lastError();
    // A folder held for its names alone cannot be flushed itself: its file system is, through a
    // nameless file made there for it (it goes with its descriptor).
    const TFd nameless(::openat(FFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (nameless.Fd < 0) return lastError();
    return ::syncfs(nameless.Fd) == 0 ? 0 : lastError();
}

bool TKVTargetFolder::Holds(const QString &Folder) const
{
    if (Folder == FPath) return true;
    return Folder.startsWith(FPath) &&
           (FPath.endsWith(QLatin1Char('/')) || Folder.at(FPath.size()) == QLatin1Char('/'));
}

TKVEntryStat TKVTargetFolder::Stat(const QString &Name, quint32 *Error) const
{
    struct stat st;
    const bool seen = ::fstatat(FFd, KVNativePath(Name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (Error) *Error = seen ? 0 : lastError();
    if (!seen) return TKVEntryStat();
    return KVEntryStatFrom(st, Name);
}

quint32 KVMoveNoReplace(const QString &Source, const QString &Target)
{
    const TAt from(KVNativePath(Source)), to(KVNativePath(Target));
    if (from.Error() || to.Error()) return KVErrnoToError(from.Error() ? from.Error() : to.Error());
    return renameNoReplace(from, to) == 0 ? 0 : renameError(from.Dir(), from.Name(), to.Dir(), to.Name());
}

quint32 KVMoveReplacing(const QString &Source, const QString &Target)
{
    const TAt from(KVNativePath(Source)), to(KVNativePath(Target));
    if (from.Error() || to.Error()) return KVErrnoToError(from.Error() ? from.Error() : to.Error());
    return KVRenameKeepingTimes(from.Dir(), from.Name(), to.Dir(), to.Name()) == 0
               ? 0
               : renameError(from.Dir(), from.Name(), to.Dir(), to.Name());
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
        renameNoReplace(aside, old);
        return err;
    }
    renameNoReplace(aside, fresh);
    return 0;
}

QString KVTempSibling(const QString &Target)
{
    const QString folder = KVFolderPart(Target);
    for (;;) {
        const QString path =
            KVJoinPath(folder.isEmpty() ? QStringLiteral(".") : folder, KVPathFromNative(KVPartName()));
        struct stat st;
        if (!statAt(path, st)) return path;
    }
}

// --- entries and folders -------------------------------------------------------------------------

quint32 KVRemoveFile(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    if (at.Error()) return KVErrnoToError(at.Error());
    return ::unlinkat(at.Dir(), at.Name(), 0) == 0 ? 0 : lastError();
}

quint32 KVRemoveFileAsRead(const QString &Path, const TKVEntryStat &AsRead, const QString &Top,
                           TKVOwnRemovals *Own)
{
    const QByteArray path = KVNativePath(Path);
    QByteArray top = KVNativePath(Top);
    while (top.size() > 1 && top.endsWith('/'))
        top.chop(1);
    const bool below = !Top.isEmpty() && path.startsWith(top + (top.endsWith('/') ? "" : "/"));
    TFd folder(below ? openFolder(Top) : openFolderOf(Path));
    if (folder.Fd < 0) return lastError();
    if (below) {
        const QByteArray rest = path.mid(top.size() + (top.endsWith('/') ? 0 : 1));
        const QList<QByteArray> parts = rest.split('/');
        for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
            if (parts[k].isEmpty()) continue;
            const int fd =
                ::openat(folder.Fd, parts[k].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) return lastError();
            ::close(folder.Fd);
            folder.Fd = fd;
        }
    }
    const QString fileName = KVFileNamePart(Path);
    const QByteArray name = KVNativePath(fileName);
    struct stat st;
    if (::fstatat(folder.Fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    const TKVEntryStat now = KVEntryStatFrom(st, fileName);
    if (!KVSameAsRead(AsRead, now) && !(Own && Own->Explain(AsRead, now))) return KVError::FileChanged;
    if (!Own || st.st_nlink < 2 || !S_ISREG(st.st_mode))
        return ::unlinkat(folder.Fd, name.constData(), 0) == 0 ? 0 : lastError();
    // The file keeps other names, whose change time this removal moves: held, so that what it
    // moved it from and to is known.
    TFd held(::openat(folder.Fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat before, after;
    if (held.Fd < 0 || ::fstat(held.Fd, &before) != 0) return lastError();
    if (before.st_dev != st.st_dev || before.st_ino != st.st_ino) return KVError::FileChanged;
    if (::unlinkat(folder.Fd, name.constData(), 0) != 0) return lastError();
    if (::fstat(held.Fd, &after) == 0)
        Own->Removed(KVEntryStatFrom(before, fileName), KVEntryStatFrom(after, fileName));
    return 0;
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
    return KVNamingError(e, true, at.Dir(), at.Name());
}

void KVMakeOwnFolderWritable(const QString &Path)
{
    const TAt at(KVNativePath(Path));
    if (!at.Error()) KVMakeOwnFolderWritableAt(at.Dir(), at.Name());
}

void KVMakeOwnFolderWritableAt(int Folder, const char *Name)
{
    struct stat st;
    if (::fstatat(Folder, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
        chmodNoFollow(Folder, Name, (st.st_mode & 07777) | S_IRWXU);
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
    const quint32 modeError = ::fchmodat(at.Dir(), at.Name(), mode, 0) == 0 ? 0 : lastError();
    // A drive that keeps no mode (FAT) keeps the times all the same.
    const struct timespec times[2] = {{time_t(Stamp.ATimeSec), long(Stamp.ATimeNsec)},
                                      {time_t(Stamp.MTimeSec), long(Stamp.MTimeNsec)}};
    if (::utimensat(at.Dir(), at.Name(), times, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    return modeError;
}

quint32 KVZeroFillFileAt(int Folder, const char *Name, const TKVChunkProgress &Progress, qint64 BlockSize)
{
    TFd fd(::openat(Folder, Name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
    QString name = randomCapitals(8);
    struct stat st;
    while (statAt(KVJoinPath(folder, name), st))
        name += randomCapitals(1);
    return KVJoinPath(folder, name);
}

QByteArray KVRandomFileNameAt(int Folder)
{
    QByteArray name = randomCapitals(8).toLatin1();
    struct stat st;
    while (::fstatat(Folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        name += randomCapitals(1).toLatin1();
    return name;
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
