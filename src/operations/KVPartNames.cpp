#include "operations/KVPartNames.h"

#include "core/KorvabineStartup.h"
#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvabine {

using namespace FileAt;

namespace {

constexpr char kPrefix[] = ".kv-";
constexpr char kSuffix[] = ".part";
constexpr int kLetters = 8;
constexpr char kRecordSuffix[] = ".rec";

std::mutex GFolderLock;
QString GFolder;

// The record folder, made private to the user when it is first needed; empty when it cannot be.
QString recordFolder()
{
    std::lock_guard<std::mutex> lock(GFolderLock);
    if (GFolder.isEmpty()) {
        QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
        if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
            cache = QDir::home().filePath(QStringLiteral(".cache"));
        GFolder = QDir(cache).filePath(QStringLiteral("korvabine/jobs"));
    }
    QDir().mkpath(QFileInfo(GFolder).absolutePath());
    errno = 0;
    if (KVMakePrivateFolder(GFolder)) return GFolder;
    if (errno == 0) errno = EACCES; // another user's folder, or not a real one
    return QString();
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

bool isDecimal(const QByteArray &Text)
{
    return !Text.isEmpty() &&
           std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

bool isHex(const QByteArray &Text)
{
    return !Text.isEmpty() && Text.size() % 2 == 0 &&
           std::all_of(Text.begin(), Text.end(), [](char C) { return std::isxdigit(uchar(C)) != 0; });
}

// One line as claimLine writes it, without its line feed. A damaged one names nothing: a part of a
// path would name a folder above or beside the claimed one, a NUL would cut it short, and a relative
// path would be taken in the reader's current folder.
bool parseClaim(const QByteArray &Line, TClaim &Claim)
{
    const QList<QByteArray> parts = Line.split(' ');
    if (parts.size() != 3 || !isDecimal(parts[0]) || !isDecimal(parts[1]) || !isHex(parts[2])) return false;
    const QByteArray path = QByteArray::fromHex(parts[2]);
    if (!path.startsWith('/') || path.contains('\0')) return false;
    Claim = {dev_t(parts[0].toULongLong()), ino_t(parts[1].toULongLong()), path};
    return true;
}

std::vector<TClaim> readClaims(int Fd)
{
    QByteArray text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(Fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, n);
        at += n;
    }
    // Only whole lines: what follows the last line feed was cut short as it was written.
    text.truncate(text.lastIndexOf('\n') + 1);
    std::vector<TClaim> claims;
    for (const QByteArray &line : text.split('\n')) {
        TClaim claim;
        if (parseClaim(line, claim)) claims.push_back(claim);
    }
    return claims;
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
        const QByteArray path = KVNativePath(QDir(Folder).filePath(QStringLiteral("lock")));
        FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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

// The records in the folder but Own: the folders live ones hold, and the dead ones, taken (locked
// by the descriptor kept in Dead) so that no one else sweeps them at the same time.
struct TRecords
{
    std::vector<std::pair<dev_t, ino_t>> Live;
    std::vector<std::pair<int, QByteArray>> Dead; // descriptor, name
    ~TRecords()
    {
        for (const auto &dead : Dead)
            ::close(dead.first);
    }
    bool IsLive(dev_t Dev, ino_t Ino) const
    {
        return std::find(Live.begin(), Live.end(), std::make_pair(Dev, Ino)) != Live.end();
    }
};

// The records of the folder but those named in Own (the caller's own, or those it already took).
void readRecords(const QString &Folder, const QList<QByteArray> &Own, TRecords &Records)
{
    const QByteArray folder = KVNativePath(Folder);
    TFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *list = dir.Fd >= 0 ? ::fdopendir(::dup(dir.Fd)) : nullptr;
    if (!list) return;
    while (const dirent *e = ::readdir(list)) {
        const QByteArray name(e->d_name);
        if (!name.endsWith(kRecordSuffix) || Own.contains(name)) continue;
        const int fd = ::openat(dir.Fd, e->d_name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            for (const TClaim &claim : readClaims(fd))
                Records.Live.emplace_back(claim.Dev, claim.Ino);
            ::close(fd);
        } else if (::fstat(fd, &st) == 0 && st.st_nlink > 0 && S_ISREG(st.st_mode)) {
            Records.Dead.emplace_back(fd, name);
        } else {
            ::close(fd); // removed by its holder as it ended
        }
    }
    ::closedir(list);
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
    {
        const TRecordsLock lock(Folder);
        if (!lock.Held()) return false;
        TRecords records;
        readRecords(Folder, Own, records);
        // A live job's folder is cleared by a sweep after that job.
        if (records.IsLive(st.st_dev, st.st_ino)) return false;
    }
    return removeLeftovers(Dir, names) && listed;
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
    // By its path: a network file system mounted again numbers its folders anew.
    TFd dir(::open(Claim.Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd < 0) return goneForGood(Claim, errno);
    return clearFolder(Folder, Taken, dir.Fd);
}

std::atomic<bool> GSweeping{false};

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
    const int err = ClaimLocked(Dir, Path);
    if (err != 0) errno = err;
    return err == 0;
}

int TKVPartRecord::ClaimLocked(int Dir, const QString &Path)
{
    struct stat st;
    if (::fstat(Dir, &st) != 0) return errno;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (std::find(FClaimed.begin(), FClaimed.end(), key) != FClaimed.end()) return 0;
    const QString folder = recordFolder();
    if (folder.isEmpty()) return errno;
    if (const int err = WriteLine(folder, claimLine(st.st_dev, st.st_ino, Path))) return err;
    FClaimed.push_back(key);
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
            FFd = ::open(KVNativePath(QDir(Folder).filePath(KVPathFromNative(FName))).constData(),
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

void TKVPartRecord::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    FClaimed.clear();
    if (FFd < 0) return;
    ::unlink(KVNativePath(QDir(FFolder).filePath(KVPathFromNative(FName))).constData());
    ::close(FFd);
    FFd = -1;
    FSize = 0;
    FName.clear();
}

void KVSweepDeadPartRecords()
{
    const QString folder = recordFolder();
    // The dead records are taken under the lock, their folders looked up without it.
    TRecords records;
    {
        const TRecordsLock lock(folder);
        if (!lock.Held()) return;
        readRecords(folder, {}, records);
    }
    QList<QByteArray> taken;
    for (const auto &dead : records.Dead)
        taken << dead.second;
    for (const auto &[fd, name] : records.Dead) {
        bool cleared = true;
        for (const TClaim &claim : readClaims(fd))
            cleared = clearClaim(folder, taken, claim) && cleared;
        // A record with a folder left to clear stays for a later sweep.
        if (cleared) ::unlink(KVNativePath(QDir(folder).filePath(KVPathFromNative(name))).constData());
    }
}

void KVStartSweepOfDeadPartRecords()
{
    if (GSweeping.exchange(true)) return;
    std::thread([] {
        KVSweepDeadPartRecords();
        GSweeping = false;
    }).detach();
}

void KVSetPartRecordFolder(const QString &Folder)
{
    std::lock_guard<std::mutex> lock(GFolderLock);
    GFolder = Folder;
}

QString KVPartRecordFolder()
{
    return recordFolder();
}

} // namespace Korvabine
