#include "operations/KVPartNames.h"

#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

namespace Korvabine {

using namespace FileAt;

namespace {

constexpr char kPrefix[] = ".kv-";
constexpr char kSuffix[] = ".part";
constexpr int kLetters = 8;
constexpr char kRecordSuffix[] = ".rec";
// A live record is read no further than this, under the records lock: a longer one (a job of some
// hundred thousand folders, or a damaged file) is taken to hold every folder, so that no claim
// waits for it to be read and nothing of its job is taken for a leftover. A sweep reads a dead one
// whole, piece by piece, on its own thread; a single line longer than this names nothing.
constexpr off_t kMaxRecordRead = off_t(16) << 20;
constexpr size_t kReadPiece = size_t(1) << 20;
// How long the end of the program waits for a sweep that does not stop at once: it is in a call on
// a server that does not answer.
constexpr auto kStopWait = std::chrono::seconds(2);

using TFolderKey = std::pair<dev_t, ino_t>;

struct TFolderKeyHash
{
    size_t operator()(const TFolderKey &Key) const
    {
        return std::hash<quint64>()(quint64(Key.second) * 0x9E3779B97F4A7C15ULL ^ quint64(Key.first));
    }
};

// What this process knows of another holder's record: read once, and later only as far as it grew.
struct TKnownRecord
{
    QByteArray Name;
    dev_t Dev = 0; // of the record file itself
    ino_t Ino = 0;
    off_t Read = 0; // up to the end of its last whole line read
    std::unordered_set<TFolderKey, TFolderKeyHash> Folders;
    bool Seen = false;
};

// The records of the record folder Folder as far as they were read.
struct TRecordIndex
{
    std::mutex Lock;
    QString Folder;
    std::vector<TKnownRecord> Known;
};

// One sweep on its own thread; the thread keeps it for as long as it runs.
struct TSweepRun
{
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false;
};

struct TSweeper
{
    std::mutex Lock;
    std::thread Thread;
    std::shared_ptr<TSweepRun> Run;
};

// What this unit keeps for the whole process. Never freed: a sweep may still run as the program
// ends (one left in a call on a server that does not answer, or one whose thread starts late) and
// come back to it.
struct TGlobals
{
    std::mutex FolderLock;
    QString Folder;
    TRecordIndex Index;
    TSweeper Sweeper;
};

TGlobals &globals()
{
    static TGlobals *const instance = new TGlobals;
    return *instance;
}

// The record folder as set or by default; made or not.
QString recordFolderPath()
{
    TGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.FolderLock);
    if (g.Folder.isEmpty()) {
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
            cache = QDir::home().filePath(QStringLiteral(".cache"));
        g.Folder = QDir(cache).filePath(QStringLiteral("korvabine/jobs"));
    }
    return g.Folder;
}

// The record folder, made private to the user when it is first needed; empty when it cannot be.
QString recordFolder()
{
    const QString folder = recordFolderPath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    errno = 0;
    if (KVMakePrivateFolder(folder)) return folder;
    if (errno == 0) errno = EACCES; // another user's folder, or not a real one
    return QString();
}

QByteArray recordPath(const QString &Folder, const QByteArray &Name)
{
    return KVNativePath(Folder) + '/' + Name;
}

// One record's folders: device, inode and path.
struct TClaim
{
    dev_t Dev = 0;
    ino_t Ino = 0;
    QByteArray Path;
};

QByteArray claimLine(dev_t Dev, ino_t Ino, const QString &Path)
{
    // Whoever reads it later has a current folder of its own.
    const QString path = Path.startsWith(u'/') ? Path : KVJoinPath(QDir::currentPath(), Path);
    return QByteArray::number(quint64(Dev)) + ' ' + QByteArray::number(quint64(Ino)) + ' ' +
           KVNativePath(path).toHex() + '\n';
}

bool parseDecimal(const char *Begin, const char *End, quint64 &Value)
{
    if (Begin == End) return false;
    const auto [at, error] = std::from_chars(Begin, End, Value);
    return error == std::errc() && at == End;
}

int hexDigit(char C)
{
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// One line as claimLine writes it, without its line feed; Claim's path is filled only WithPath. A
// damaged one names nothing: a part of a path would name a folder above or beside the claimed one,
// a NUL would cut it short, and a relative path would be taken in the reader's current folder.
bool parseClaim(const char *Line, size_t Size, TClaim &Claim, bool WithPath)
{
    const char *end = Line + Size;
    const char *first = std::find(Line, end, ' ');
    const char *second = first == end ? end : std::find(first + 1, end, ' ');
    if (second == end) return false;
    const char *hex = second + 1;
    const size_t hexSize = size_t(end - hex);
    if (hexSize == 0 || hexSize % 2 != 0 || std::find(hex, end, ' ') != end) return false;
    quint64 dev = 0, ino = 0;
    if (!parseDecimal(Line, first, dev) || !parseDecimal(first + 1, second, ino)) return false;
    QByteArray path;
    if (WithPath) path.reserve(qsizetype(hexSize / 2));
    for (size_t i = 0; i < hexSize; i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        const char c = char(high << 4 | low);
        if (c == '\0' || (i == 0 && c != '/')) return false;
        if (WithPath) path += c;
    }
    Claim = {dev_t(dev), ino_t(ino), path};
    return true;
}

struct TReadLines
{
    off_t Whole = 0;      // the offset after the last whole line handed over
    bool Ended = false;   // read up to the end asked for, or the file's
    bool Stopped = false; // the caller asked to stop
};

// Hands each whole line of the record Fd from At up to End (or the file's end) to Line, without
// its line feed, reading piece by piece; Line returns false to stop. What follows the last line
// feed was cut short as it was written.
TReadLines readLines(int Fd, off_t At, off_t End, const std::function<bool(const char *, size_t)> &Line)
{
    TReadLines out;
    out.Whole = At;
    QByteArray piece(qsizetype(qMin<off_t>(off_t(kReadPiece), End - At)), Qt::Uninitialized), pending;
    bool skipping = false; // within a line too long to name anything
    for (off_t pos = At; pos < End;) {
        const ssize_t n = ::pread(Fd, piece.data(), size_t(qMin<off_t>(piece.size(), End - pos)), pos);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return out;
        if (n == 0) break;
        const char *p = piece.constData(), *e = p + n;
        pos += n;
        while (const char *feed = static_cast<const char *>(std::memchr(p, '\n', size_t(e - p)))) {
            bool more = true;
            if (!skipping && pending.isEmpty()) {
                more = Line(p, size_t(feed - p));
            } else if (!skipping) {
                pending.append(p, feed - p);
                more = Line(pending.constData(), size_t(pending.size()));
            }
            pending.clear();
            skipping = false;
            out.Whole = pos - off_t(e - feed - 1);
            p = feed + 1;
            if (!more) {
                out.Stopped = true;
                return out;
            }
        }
        if (!skipping) pending.append(p, e - p);
        if (pending.size() > kMaxRecordRead) {
            pending.clear();
            skipping = true;
        }
    }
    out.Ended = true;
    return out;
}

// Every holder takes this lock to start a record or add to it, and whoever clears a folder takes
// it to look at the records between listing the folder and clearing it (see clearFolder). It is
// never held across a call on a claimed folder, which may wait on a server that does not answer.
class TRecordsLock
{
public:
    explicit TRecordsLock(const QString &Folder)
    {
        if (Folder.isEmpty()) return;
        FFd = ::open(recordPath(Folder, "lock").constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        FError = FFd < 0 ? errno : 0;
        while (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0)
            if (errno != EINTR) {
                FError = errno;
                ::close(FFd);
                FFd = -1;
            }
    }
    ~TRecordsLock()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TRecordsLock(const TRecordsLock &) = delete;
    TRecordsLock &operator=(const TRecordsLock &) = delete;
    bool Held() const { return FFd >= 0; }
    // Why it is not held.
    int Error() const { return FError; }

private:
    int FFd = -1;
    int FError = 0;
};

// The record files of the folder Dir, one by one; false when it could not be listed whole.
bool forEachRecord(int Dir, const std::function<void(const char *Name)> &Fn)
{
    const int fd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *list = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!list) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(list);
        if (!e) break;
        if (QByteArray::fromRawData(e->d_name, qsizetype(std::strlen(e->d_name))).endsWith(kRecordSuffix))
            Fn(e->d_name);
    }
    const bool whole = errno == 0;
    ::closedir(list);
    return whole;
}

// Looks at the record Name of the folder Dir for the index: whether it is held by a live holder
// (or by a sweep) and names the folder Key. One that cannot be read holds every folder.
bool recordHolds(int Dir, const char *Name, TRecordIndex &Index, const TFolderKey &Key)
{
    // Not blocking, so a FIFO in a record's place cannot hang the claim.
    TFd fd(::openat(Dir, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Fd < 0) return errno != ENOENT; // gone: removed by its holder as it ended
    struct stat st;
    if (::fstat(fd.Fd, &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) return false; // no record
    // Nobody holds it: its holder is gone (closing lets it go again).
    if (::flock(fd.Fd, LOCK_EX | LOCK_NB) == 0) return false;
    if (errno != EWOULDBLOCK) return true;
    auto known = std::find_if(Index.Known.begin(), Index.Known.end(), [&](const TKnownRecord &K) {
        return K.Name == Name && K.Dev == st.st_dev && K.Ino == st.st_ino;
    });
    if (known == Index.Known.end()) {
        known = Index.Known.insert(Index.Known.end(), TKnownRecord());
        known->Name = Name;
        known->Dev = st.st_dev;
        known->Ino = st.st_ino;
    }
    known->Seen = true;
    if (st.st_size < known->Read) { // not the file that was read (a record only grows)
        known->Read = 0;
        known->Folders.clear();
    }
    if (st.st_size > kMaxRecordRead) return true;
    if (st.st_size > known->Read) {
        const TReadLines read = readLines(fd.Fd, known->Read, st.st_size, [&](const char *Line, size_t Size) {
            TClaim claim;
            if (parseClaim(Line, Size, claim, false)) known->Folders.emplace(claim.Dev, claim.Ino);
            return true;
        });
        known->Read = read.Whole;
        if (!read.Ended) return true;
    }
    return known->Folders.count(Key) > 0;
}

// Under the records lock: a live record but those named in Own holds the folder Key. Each record is
// read once and afterwards only as far as it grew, so this costs the same however many folders
// other holders hold. Where the records cannot all be looked at, every folder is held.
bool heldByLiveRecord(const QString &Folder, const QList<QByteArray> &Own, const TFolderKey &Key)
{
    TRecordIndex &index = globals().Index;
    std::lock_guard<std::mutex> guard(index.Lock);
    if (index.Folder != Folder) {
        index.Known.clear();
        index.Folder = Folder;
    }
    TFd dir(::open(KVNativePath(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return true;
    for (TKnownRecord &known : index.Known)
        known.Seen = false;
    bool held = false;
    const bool whole = forEachRecord(dir.Fd, [&](const char *Name) {
        if (!Own.contains(QByteArray(Name))) held = recordHolds(dir.Fd, Name, index, Key) || held;
    });
    if (!whole) return true;
    index.Known.erase(
        std::remove_if(index.Known.begin(), index.Known.end(), [](const TKnownRecord &K) { return !K.Seen; }),
        index.Known.end());
    return held;
}

// Records whose holders are gone, taken (locked by the descriptor kept) so that no one else sweeps
// them at the same time; closed with it.
struct TDeadRecords
{
    std::vector<std::pair<int, QByteArray>> List; // descriptor, name
    ~TDeadRecords()
    {
        for (const auto &dead : List)
            ::close(dead.first);
    }
};

// Under the records lock.
void takeDeadRecords(const QString &Folder, TDeadRecords &Dead)
{
    TFd dir(::open(KVNativePath(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return;
    forEachRecord(dir.Fd, [&](const char *Name) {
        const int fd = ::openat(dir.Fd, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st;
        // One removed by its holder as it ended has no link left.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
            S_ISREG(st.st_mode))
            Dead.List.emplace_back(fd, QByteArray(Name));
        else
            ::close(fd);
    });
}

// The regular files of the user's own in the folder whose names are of the pattern; false when it
// could not be listed whole.
bool listLeftovers(int Dir, std::vector<QByteArray> &Names)
{
    const int fd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *list = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!list) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    const uid_t me = ::geteuid();
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(list);
        if (!e) {
            whole = errno == 0;
            break;
        }
        struct stat st;
        if (KVIsPartName(e->d_name) && ::fstatat(Dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == me)
            Names.emplace_back(e->d_name);
    }
    ::closedir(list);
    return whole;
}

// False when one of them stayed.
bool removeLeftovers(int Dir, const std::vector<QByteArray> &Names)
{
    bool removed = true;
    for (const QByteArray &name : Names)
        if (::unlinkat(Dir, name.constData(), 0) != 0 && errno != ENOENT) removed = false;
    return removed;
}

// Clears the folder Dir of the leftovers of holders that are gone, unless a live record but those
// named in Own holds it; false when something may be left. The folder may lie on a server that
// does not answer, so it is listed and cleared without the records lock, which is held only to
// look at the records in between: a holder that claims the folder after that look makes its
// names after the list was made, and names of the pattern are made only where none is, so none of
// its names is taken for a leftover.
bool clearFolder(const QString &Folder, const QList<QByteArray> &Own, int Dir)
{
    struct stat st;
    if (::fstat(Dir, &st) != 0) return false;
    std::vector<QByteArray> names;
    const bool listed = listLeftovers(Dir, names);
    // Nothing to clear: whoever holds the folder does not matter.
    if (names.empty()) return listed;
    {
        const TRecordsLock lock(Folder);
        if (!lock.Held()) return false;
        // A live job's folder is cleared by a sweep after that job.
        if (heldByLiveRecord(Folder, Own, {st.st_dev, st.st_ino})) return false;
    }
    return removeLeftovers(Dir, names) && listed;
}

bool isUserSpace(int Fd)
{
    struct statfs fs;
    return ::fstatfs(Fd, &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
}

// A claimed folder that cannot be opened (Error) is gone for good only when it is missing from a
// file system that is there: the nearest folder above it that exists lies on the file system the
// folder was on. Anything else (a server that does not answer, a share or a disk not mounted now,
// a folder out of reach) keeps it for a later sweep.
bool goneForGood(const TClaim &Claim, int Error)
{
    if (Error != ENOENT && Error != ENOTDIR) return false;
    QByteArray path = Claim.Path;
    while (path.size() > 1) {
        path.truncate(qMax<qsizetype>(path.lastIndexOf('/'), 1));
        struct stat st;
        if (::stat(path.constData(), &st) == 0) return st.st_dev == Claim.Dev;
        if (errno != ENOENT && errno != ENOTDIR) return false;
    }
    return false;
}

// Clears one folder of a dead record; true once nothing of the record is left to clear there.
// Taken: the dead records this sweep holds.
bool clearClaim(const QString &Folder, const QList<QByteArray> &Taken, const TClaim &Claim)
{
    // By its path: a disk or a share mounted again may number its file system anew.
    TFd dir(::open(Claim.Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return goneForGood(Claim, errno);
    struct stat st;
    if (::fstat(dir.Fd, &st) != 0) return false;
    // Whatever folder is there may be cleared of names that no live record holds.
    const bool cleared = clearFolder(Folder, Taken, dir.Fd);
    // The folder itself, on its file system or on that file system mounted again: a disk keeps its
    // inode numbers, and every file system numbers its top folder alike.
    if (st.st_ino == Claim.Ino) return cleared;
    // A user-space driver numbers the entries anew at every mount, and a stick it serves from an
    // image gets a new device number too: a folder of such a drive at its path, where the recorded
    // one lay on a device numbered at its mount as well, is taken for that stick mounted again.
    if (major(Claim.Dev) == 0 && isUserSpace(dir.Fd)) return cleared;
    // Another folder at its path on the file system it was on, which is there: the recorded one is
    // gone from it for good. Elsewhere (the empty mount point of a drive that is not mounted now)
    // the folder was not seen: the record stays for a later sweep.
    return st.st_dev == Claim.Dev && cleared;
}

// Sweeps until Stop (optional) is set; what is left stays for a later sweep.
void sweepDeadRecords(const std::atomic<bool> *Stop)
{
    const QString folder = recordFolder();
    // The dead records are taken under the lock, their folders looked up without it.
    TDeadRecords dead;
    {
        const TRecordsLock lock(folder);
        if (!lock.Held()) return;
        takeDeadRecords(folder, dead);
    }
    QList<QByteArray> taken;
    for (const auto &record : dead.List)
        taken << record.second;
    for (const auto &[fd, name] : dead.List) {
        bool cleared = true;
        const TReadLines read =
            readLines(fd, 0, std::numeric_limits<off_t>::max(), [&](const char *Line, size_t Size) {
                if (Stop && *Stop) return false;
                TClaim claim;
                if (parseClaim(Line, Size, claim, true))
                    cleared = clearClaim(folder, taken, claim) && cleared;
                return true;
            });
        if (read.Stopped) return;
        // A record with a folder left to clear stays for a later sweep.
        if (cleared && read.Ended) ::unlink(recordPath(folder, name).constData());
    }
}

void stopSweepAtEnd()
{
    KVStopSweepOfDeadPartRecords();
}

} // namespace

QByteArray KVPartName()
{
    QByteArray name(kPrefix);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < kLetters; ++i)
        name += char('A' + rng->bounded(25));
    return name + kSuffix;
}

bool KVIsPartName(const char *Name)
{
    const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    if (std::strlen(Name) != prefix + kLetters + suffix) return false;
    if (std::memcmp(Name, kPrefix, prefix) != 0 ||
        std::memcmp(Name + prefix + kLetters, kSuffix, suffix) != 0)
        return false;
    for (int i = 0; i < kLetters; ++i)
        if (Name[prefix + size_t(i)] < 'A' || Name[prefix + size_t(i)] > 'Y') return false;
    return true;
}

TKVPartRecord::~TKVPartRecord()
{
    Close();
}

bool TKVPartRecord::Claim(int Dir, const QString &Path)
{
    std::lock_guard<std::mutex> guard(FLock);
    struct stat st;
    if (::fstat(Dir, &st) != 0) return false;
    const TFolderKey key(st.st_dev, st.st_ino);
    const int err = ClaimLocked(Dir, Path, key);
    if (err == 0) {
        FFailed.erase(key);
        return true;
    }
    // What could not be written is the record folder, never the folder claimed.
    FFailed[key] = {KVErrnoToError(err), recordFolderPath()};
    errno = err;
    return false;
}

int TKVPartRecord::ClaimLocked(int Dir, const QString &Path, const std::pair<dev_t, ino_t> &Key)
{
    if (FClaimed.count(Key) > 0) return 0;
    const QString folder = recordFolder();
    if (folder.isEmpty()) return errno;
    if (const int err = WriteLine(folder, claimLine(Key.first, Key.second, Path))) return err;
    FClaimed.insert(Key);
    // Held by this record now, the folder is cleared of what holders that are gone left there.
    clearFolder(folder, {FName}, Dir);
    return 0;
}

int TKVPartRecord::WriteLine(const QString &Folder, const QByteArray &Line)
{
    const TRecordsLock lock(Folder);
    if (!lock.Held()) return lock.Error();
    if (FFd < 0) {
        for (int tries = 0; FFd < 0 && tries < 100; ++tries) {
            FName =
                QByteArray::number(qint64(::getpid())) + '-' + KVPartName().mid(4, kLetters) + kRecordSuffix;
            FFd = ::open(recordPath(Folder, FName).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFd < 0 && errno != EEXIST) break;
        }
        if (FFd < 0) return errno;
        ::flock(FFd, LOCK_EX);
        FFolder = Folder;
        FSize = 0;
    }
    return Append(Line);
}

bool TKVPartRecord::ClaimFolderOf(const QString &Path)
{
    TFd dir(openFolderOf(Path));
    return dir.Fd >= 0 && Claim(dir.Fd, KVFolderPart(Path));
}

int TKVPartRecord::Append(const QByteArray &Line)
{
    const ssize_t n = ::pwrite(FFd, Line.constData(), size_t(Line.size()), FSize);
    if (n == Line.size()) {
        FSize += n;
        return 0;
    }
    const int err = n < 0 ? errno : ENOSPC;
    // A line cut short would run into the next one. Should the file not shrink back, the next line
    // is written over it all the same, and a rest after the last line feed names nothing.
    [[maybe_unused]] const int rc = ::ftruncate(FFd, FSize);
    return err;
}

void TKVPartRecord::Kept()
{
    std::lock_guard<std::mutex> guard(FLock);
    FKept = true;
}

void TKVPartRecord::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    FClaimed.clear();
    FFailed.clear();
    const bool kept = std::exchange(FKept, false);
    if (FFd < 0) return;
    // Unlocked, it is a record whose holder is gone: the next sweep clears its folders.
    if (!kept) ::unlink(recordPath(FFolder, FName).constData());
    ::close(FFd);
    FFd = -1;
    FSize = 0;
    FName.clear();
}

QString TKVPartRecord::FailureText(int Dir, quint32 Error) const
{
    struct stat st;
    if (Error == 0 || ::fstat(Dir, &st) != 0) return QString();
    std::lock_guard<std::mutex> guard(FLock);
    const auto failed = FFailed.find({st.st_dev, st.st_ino});
    if (failed == FFailed.end() || failed->second.first != Error) return QString();
    return KVFormat(
        KVLoadStr(QStringLiteral("MSG_PART_RECORDS_FAILED"),
                  QStringLiteral("%s\nThis folder, where the program keeps track of the temporary "
                                 "names of its copies, could not be written: %s")),
        failed->second.second, KVErrorText(Error));
}

void KVSweepDeadPartRecords()
{
    sweepDeadRecords(nullptr);
}

void KVStartSweepOfDeadPartRecords()
{
    TSweeper &sweeper = globals().Sweeper;
    std::lock_guard<std::mutex> guard(sweeper.Lock);
    if (sweeper.Run) {
        std::lock_guard<std::mutex> runLock(sweeper.Run->Lock);
        if (!sweeper.Run->Done) return; // one at a time
    }
    if (sweeper.Thread.joinable()) sweeper.Thread.join();
    auto run = std::make_shared<TSweepRun>();
    sweeper.Run = run;
    sweeper.Thread = std::thread([run] {
        sweepDeadRecords(&run->Stop);
        std::lock_guard<std::mutex> runLock(run->Lock);
        run->Done = true;
        run->Ended.notify_all();
    });
    // Stopped with the application, before the objects of the program go.
    if (QCoreApplication::instance()) {
        qRemovePostRoutine(stopSweepAtEnd);
        qAddPostRoutine(stopSweepAtEnd);
    }
}

void KVStopSweepOfDeadPartRecords()
{
    TSweeper &sweeper = globals().Sweeper;
    std::lock_guard<std::mutex> guard(sweeper.Lock);
    if (!sweeper.Thread.joinable()) return;
    TSweepRun &run = *sweeper.Run;
    run.Stop = true;
    bool ended;
    {
        std::unique_lock<std::mutex> runLock(run.Lock);
        ended = run.Ended.wait_for(runLock, kStopWait, [&run] { return run.Done; });
    }
    // One in a call on a server that does not answer holds its run itself and uses nothing else
    // that goes: it ends by itself once the call returns.
    if (ended)
        sweeper.Thread.join();
    else
        sweeper.Thread.detach();
    sweeper.Run.reset();
}

void KVSetPartRecordFolder(const QString &Folder)
{
    TGlobals &g = globals();
    std::lock_guard<std::mutex> lock(g.FolderLock);
    g.Folder = Folder;
}

QString KVPartRecordFolder()
{
    return recordFolder();
}

} // namespace Korvabine
