#include "shell/KVShellChangeNotify.h"

#include "shell/KVFileTypes.h"

#include <QCoreApplication>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Kvshellchangenotify {

namespace {
constexpr quint32 NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// Starting to watch a folder, the kernel marks every child of it that it holds: about 0.1 s for
// a million entries. A folder whose own size tells of more than some ten thousand entries gets
// its watch on a thread of its own, so the interface goes on meanwhile.
constexpr off_t LargeFolderBytes = 256 * 1024;
constexpr int LargeFolderLaterMs = 250;
constexpr int PendingWd = -2;

class TQtChangeTimer : public TKVChangeTimer
{
public:
    TQtChangeTimer()
    {
        FTimer.setSingleShot(true);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // The handler may free this timer; run a copy so nothing of it is touched afterwards.
            if (auto call = OnTimer) call();
        });
    }
    void Start(int Interval) override { FTimer.start(Interval); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }

private:
    QTimer FTimer;
};
} // namespace

quint32 InotifyMaskOf(TShellChangeFilters Filter)
{
    quint32 mask = 0;
    if (Filter & (cfFileName | cfFolderName)) mask |= NameEvents;
    if (Filter & (cfAttributes | cfSecurity)) mask |= IN_ATTRIB;
    if (Filter & cfSize) mask |= IN_MODIFY;
    // Setting a file's time (touch) arrives as an attribute change.
    if (Filter & cfLastWrite) mask |= IN_MODIFY | IN_ATTRIB;
    return mask;
}

std::unique_ptr<TKVChangeTimer> CreateQtChangeTimer()
{
    return std::make_unique<TQtChangeTimer>();
}

// The watcher of one folder (and, on request, every folder below it): one inotify instance read on
// the interface thread through a socket notifier, so there is no thread to hand off or wait for.
class TNotifyWatcher
{
public:
    TNotifyWatcher(const QString &Folder, bool SubTree, TShellChangeFilters Filter);
    ~TNotifyWatcher();

    std::function<void()> FOnChange;

    // The owner lets go: no report is delivered any more. Frees itself now, or when the delivery
    // that is running (and that may have led to this call) has returned.
    void Release();

private:
    void OnReadable();
    // The root's watch; waits for one being set on its thread (an event means it is set).
    int RootWd() const;
    // The folder changed while its watch was being set: reported as an event would be.
    void ChangedUnwatched();
    void Report(bool Relevant, bool Ended);
    void AddTree(const QByteArray &Path);
    // Sets the watch of a large folder from a thread; Before is the folder as it was first seen.
    void WatchLarge(const QByteArray &Root, const struct stat &Before);
    int AddWatch(const QByteArray &Path);
    void Finish();

    // Shared with the thread that sets a large folder's watch; Owner is read and cleared on the
    // GUI thread only.
    struct TRootWatch
    {
        std::atomic<int> Wd{-1};
        TNotifyWatcher *Owner = nullptr;
    };

    int FFd = -1;
    std::shared_ptr<TRootWatch> FRoot = std::make_shared<TRootWatch>();
    bool FSubTree = false;
    TShellChangeFilters FFilter;
    quint32 FMask = 0;
    QHash<int, QByteArray> FPaths;
    std::unique_ptr<QSocketNotifier> FNotifier;
    // Sets a large folder's watch a little later, unless the watcher goes first.
    std::unique_ptr<QTimer> FLater;
    // Deliveries running: a report handler may run an event loop in which the folder reports again.
    int FDeliveryDepth = 0;
    bool FReleased = false;
};

TNotifyWatcher::TNotifyWatcher(const QString &Folder, bool SubTree, TShellChangeFilters Filter)
    : FSubTree(SubTree), FFilter(Filter)
{
    // The end of the folder itself (deleted, moved, unmounted) is always reported.
    FMask = InotifyMaskOf(Filter) | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;
    if (SubTree) FMask |= IN_CREATE | IN_MOVED_TO; // to watch folders that appear later
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) return; // a watcher that never reports, like one whose system handle failed
    const QByteArray root = KVEncodeName(Folder);
    struct stat before;
    const bool large = !SubTree && QCoreApplication::instance() && ::stat(root.constData(), &before) == 0 &&
                       before.st_size > LargeFolderBytes;
    if (large) {
        FRoot->Wd = PendingWd;
        FRoot->Owner = this;
        // Setting it walks every entry the system holds of the folder, which slows whatever
        // else runs meanwhile: a pane just opened on the folder gets to draw first. A change made
        // before the watch is set is still heard (below).
        FLater = std::make_unique<QTimer>();
        FLater->setSingleShot(true);
        QObject::connect(FLater.get(), &QTimer::timeout, [this, root, before] { WatchLarge(root, before); });
        FLater->start(LargeFolderLaterMs);
    } else {
        const int wd = inotify_add_watch(FFd, root.constData(), FMask | IN_ONLYDIR);
        FRoot->Wd = wd;
        if (wd < 0) return;
        FPaths.insert(wd, root);
        if (SubTree) AddTree(root);
    }
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

void TNotifyWatcher::WatchLarge(const QByteArray &Root, const struct stat &Before)
{
    // The thread has its own handle of the instance: closing ours never cuts its call short.
    const int handle = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
    if (handle < 0) {
        // No handle to spare: watched here, as a small folder is.
        FRoot->Wd = inotify_add_watch(FFd, Root.constData(), FMask | IN_ONLYDIR);
        return;
    }
    std::thread([handle, root = Root, mask = FMask | IN_ONLYDIR, before = Before, watch = FRoot] {
        const int wd = inotify_add_watch(handle, root.constData(), mask);
        ::close(handle);
        watch->Wd = wd;
        // What changed before the watch was set would go unheard: a folder whose entries
        // changed meanwhile has a new time.
        struct stat after;
        if (wd >= 0 && ::stat(root.constData(), &after) == 0 &&
            (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
             after.st_mtim.tv_nsec != before.st_mtim.tv_nsec))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [watch] {
                    if (watch->Owner) watch->Owner->ChangedUnwatched();
                },
                Qt::QueuedConnection);
    }).detach();
}

TNotifyWatcher::~TNotifyWatcher()
{
    FRoot->Owner = nullptr;
    FNotifier.reset();
    if (FFd >= 0) ::close(FFd);
}

void TNotifyWatcher::Release()
{
    FOnChange = nullptr;
    if (FDeliveryDepth > 0)
        FReleased = true;
    else
        delete this;
}

int TNotifyWatcher::AddWatch(const QByteArray &Path)
{
    // A watch limit that is reached leaves that folder unwatched; the rest still reports.
    const int wd = inotify_add_watch(FFd, Path.constData(), FMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd >= 0) FPaths.insert(wd, Path);
    return wd;
}

// Adds a watch to every folder below Path, without following links into folders.
void TNotifyWatcher::AddTree(const QByteArray &Path)
{
    std::vector<QByteArray> pending{Path};
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent *e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir) continue;
            QByteArray child = folder;
            if (!child.endsWith('/')) child += '/';
            child += e->d_name;
            if (AddWatch(child) >= 0) pending.push_back(child);
        }
        ::closedir(dir);
    }
}

int TNotifyWatcher::RootWd() const
{
    int wd;
    while ((wd = FRoot->Wd) == PendingWd)
        std::this_thread::yield();
    return wd;
}

void TNotifyWatcher::ChangedUnwatched()
{
    Report(true, false);
}

void TNotifyWatcher::Finish()
{
    if (FNotifier) FNotifier->setEnabled(false);
}

void TNotifyWatcher::OnReadable()
{
    const int rootWd = RootWd();
    bool relevant = false;
    bool ended = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(FFd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || errno != EAGAIN) ended = true;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + ev->len);
            const quint32 m = ev->mask;
            if (m & IN_Q_OVERFLOW) {
                relevant = true;
                continue;
            }
            if (ev->wd == rootWd && (m & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT))) {
                ended = true;
                continue;
            }
            // Moved away: the owner's path no longer leads here.
            if (ev->wd == rootWd && (m & IN_MOVE_SELF)) {
                relevant = true;
                continue;
            }
            if (m & IN_IGNORED) {
                FPaths.remove(ev->wd);
                continue;
            }
            // Changes to a watched folder itself are its parent's business.
            if (ev->len == 0 || ev->name[0] == '\0') continue;
            const bool isDir = m & IN_ISDIR;
            if (m & NameEvents) {
                if (FFilter & (isDir ? cfFolderName : cfFileName)) relevant = true;
                if (FSubTree && isDir && (m & (IN_CREATE | IN_MOVED_TO))) {
                    const QByteArray parent = FPaths.value(ev->wd);
                    if (!parent.isEmpty()) {
                        QByteArray child = parent;
                        if (!child.endsWith('/')) child += '/';
                        child += ev->name;
                        if (AddWatch(child) >= 0) AddTree(child);
                    }
                }
            }
            if ((m & IN_ATTRIB) && (FFilter & (cfAttributes | cfSecurity | cfLastWrite))) relevant = true;
            if ((m & IN_MODIFY) && (FFilter & (cfSize | cfLastWrite))) relevant = true;
        }
    }
    Report(relevant, ended);
}

void TNotifyWatcher::Report(bool Relevant, bool Ended)
{
    ++FDeliveryDepth;
    // Once the folder itself is gone (deleted, unmounted) the watch ends, and the owner hears of
    // it: what it shows of the folder is gone too.
    if (Ended) Finish();
    if ((Relevant || Ended) && FOnChange) {
        auto call = FOnChange;
        call();
    }
    // Only the outermost delivery may free: the ones around it still run in this object.
    if (--FDeliveryDepth == 0 && FReleased) delete this;
}

void TKVShellChangeNotify::TWatcherRelease::operator()(TNotifyWatcher *Watcher) const
{
    Watcher->Release();
}

TKVShellChangeNotify::TKVShellChangeNotify(QObject *Owner) : QObject(Owner) {}

TKVShellChangeNotify::~TKVShellChangeNotify()
{
    if (FTimer) {
        FTimer->Stop();
        FTimer->OnTimer = nullptr;
        FTimer.reset();
    }
    FreeThread();
}

void TKVShellChangeNotify::SetActive(bool Value)
{
    if (!Locked && Value != Active()) ResetThread(Value);
}

// Local names are case-sensitive: "/a/Docs" and "/a/docs" are two folders.
void TKVShellChangeNotify::SetFolder(const QString &Value)
{
    if (Value == FFolder) return;
    FFolder = Value;
    ResetThread(Active());
}

void TKVShellChangeNotify::SetSubFolder(bool Value)
{
    if (Value == FSubFolder) return;
    FSubFolder = Value;
    ResetThread(Active());
}

void TKVShellChangeNotify::SetFilter(TShellChangeFilters Value)
{
    if (Value == FFilter) return;
    FFilter = Value;
    ResetThread(Active());
}

void TKVShellChangeNotify::ResetThread(bool Value)
{
    FTriggered = false;
    FreeThread();
    if (!Value || FFolder.isEmpty()) return;
    struct stat st;
    if (::stat(KVEncodeName(FFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return; // a folder that does not exist leaves the monitor inactive, without a message
    FThread.reset(new TNotifyWatcher(FFolder, FSubFolder, FFilter));
    FThread->FOnChange = [this] { ThreadNotification(); };
}

void TKVShellChangeNotify::FreeThread()
{
    FThread.reset();
}

bool TKVShellChangeNotify::GetCounting() const
{
    return FTimer && FTimer->IsActive();
}

void TKVShellChangeNotify::Trigger()
{
    FTriggered = true;
    if (Active() && GetCounting()) {
        FTriggered = false;
        Timer();
    }
}

void TKVShellChangeNotify::Clear()
{
    if (!GetCounting()) return;
    FTimer->Stop();
    FTimer->OnTimer = nullptr;
    FTimer.reset();
}

void TKVShellChangeNotify::ThreadNotification()
{
    if (FTriggered || Delay < 1) {
        Changed();
        return;
    }
    if (GetCounting()) {
        // Steady changes must still be reported: after 20 restarts the timer runs on.
        if (FRestartCount > 19) return;
        FTimer->Stop();
        FTimer->Start(Delay);
        ++FRestartCount;
        return;
    }
    FRestartCount = 0;
    FTimer = TimerFactory();
    FTimer->OnTimer = [this] { Timer(); };
    FTimer->Start(Delay);
}

void TKVShellChangeNotify::Timer()
{
    if (FTimer) {
        FTimer->Stop();
        FTimer->OnTimer = nullptr;
        FTimer.reset();
    }
    Changed();
}

void TKVShellChangeNotify::Changed()
{
    FTriggered = false;
    // The handler may free this monitor; run a copy.
    if (auto call = OnChange) call(this);
}

} // namespace Kvshellchangenotify
