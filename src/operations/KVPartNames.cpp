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
    return KVMakePrivateFolder(GFolder) ? GFolder : QString();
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
    std::vector<TClaim> claims;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 3) continue;
        claims.push_back(
            {dev_t(parts[0].toULongLong()), ino_t(parts[1].toULongLong()), QByteArray::fromHex(parts[2])});
    }
    return claims;
}

// Every holder takes this lock to start a record or add to it, and every sweep holds it while it
// looks at the records and clears a folder: a folder is never cleared between a holder's claim
// and its first name there.
class TRecordsLock
{
public:
    explicit TRecordsLock(const QString &Folder)
    {
        if (Folder.isEmpty()) return;
        const QByteArray path = KVNativePath(QDir(Folder).filePath(QStringLiteral("lock")));
        FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0)
            if (errno != EINTR) {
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

private:
    int FFd = -1;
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

void readRecords(const QString &Folder, const QByteArray &Own, TRecords &Records)
{
    const QByteArray folder = KVNativePath(Folder);
    TFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *list = dir.Fd >= 0 ? ::fdopendir(::dup(dir.Fd)) : nullptr;
    if (!list) return;
    while (const dirent *e = ::readdir(list)) {
        const QByteArray name(e->d_name);
        if (!name.endsWith(kRecordSuffix) || name == Own) continue;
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

// Removes the regular files of the user's own whose names are of the pattern from the folder.
void sweepFolder(int Dir)
{
    const int fd = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *list = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!list) {
        if (fd >= 0) ::close(fd);
        return;
    }
    const uid_t me = ::geteuid();
    while (const dirent *e = ::readdir(list)) {
        if (!KVIsPartName(e->d_name)) continue;
        struct stat st;
        if (::fstatat(Dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me)
            ::unlinkat(Dir, e->d_name, 0);
    }
    ::closedir(list);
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

void TKVPartRecord::Claim(int Dir, const QString &Path)
{
    struct stat st;
    if (::fstat(Dir, &st) != 0) return;
    std::lock_guard<std::mutex> guard(FLock);
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    if (std::find(FClaimed.begin(), FClaimed.end(), key) != FClaimed.end()) return;
    FClaimed.push_back(key);
    const QString folder = recordFolder();
    const TRecordsLock lock(folder);
    // Without the lock no folder is cleared: another holder may be about to make names in it.
    if (!lock.Held()) return;
    if (FFd < 0) {
        for (int tries = 0; FFd < 0 && tries < 100; ++tries) {
            FName =
                QByteArray::number(qint64(::getpid())) + '-' + KVPartName().mid(4, kLetters) + kRecordSuffix;
            FFd = ::open(KVNativePath(QDir(folder).filePath(KVPathFromNative(FName))).constData(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFd < 0 && errno != EEXIST) break;
        }
        if (FFd >= 0) {
            ::flock(FFd, LOCK_EX);
            FFolder = folder;
        }
    }
    if (FFd >= 0) {
        const QByteArray line = claimLine(st.st_dev, st.st_ino, Path);
        [[maybe_unused]] const ssize_t written = ::write(FFd, line.constData(), size_t(line.size()));
    }
    TRecords records;
    readRecords(folder, FName, records);
    if (!records.IsLive(st.st_dev, st.st_ino)) sweepFolder(Dir);
}

void TKVPartRecord::ClaimFolderOf(const QString &Path)
{
    TFd dir(openFolderOf(Path));
    if (dir.Fd >= 0) Claim(dir.Fd, KVFolderPart(Path));
}

void TKVPartRecord::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    FClaimed.clear();
    if (FFd < 0) return;
    ::unlink(KVNativePath(QDir(FFolder).filePath(KVPathFromNative(FName))).constData());
    ::close(FFd);
    FFd = -1;
    FName.clear();
}

void KVSweepDeadPartRecords()
{
    const QString folder = recordFolder();
    const TRecordsLock lock(folder);
    if (!lock.Held()) return;
    TRecords records;
    readRecords(folder, QByteArray(), records);
    for (const auto &[fd, name] : records.Dead) {
        for (const TClaim &claim : readClaims(fd)) {
            // By its path: a network file system mounted again numbers its folders anew.
            TFd dir(::open(claim.Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (dir.Fd >= 0 && ::fstat(dir.Fd, &st) == 0 && !records.IsLive(st.st_dev, st.st_ino))
                sweepFolder(dir.Fd);
        }
        ::unlink(KVNativePath(QDir(folder).filePath(KVPathFromNative(name))).constData());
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
