#include "operations/KVPublisher.h"

#include "core/KVCancelToken.h"
#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <vector>

namespace Korvabine {

using namespace FileAt;

namespace {
using TItem = TKVPublisher::TItem;

// More bytes than this waiting for one flush hold the next files' names back for long.
constexpr qint64 kBatchBytes = qint64(256) << 20;
// As do more files than this: each is named after the flush.
constexpr int kBatchFiles = 8192;
// How long a cancelled worker still waits for its files' names before it gives them up: long
// enough for a flush that is under way on a disk that answers.
constexpr auto kCancelGrace = std::chrono::seconds(1);
// How long a worker that gave up still waits for files of the batch under way that got their
// names (or get them now): long enough for the flush of their names on a disk that answers. Past
// it, a move's copy among them loses its name again.
constexpr auto kNamedGrace = std::chrono::seconds(10);
// How often a waiting worker looks at its job's Cancel.
constexpr auto kCancelLook = std::chrono::milliseconds(100);

void tellNamed(const TItem &Item, const std::atomic<bool> &GivenUp)
{
    if (TKVPublisher::OnNamed) TKVPublisher::OnNamed(Item.Target, GivenUp);
}

quint32 closeChecked(int &Fd)
{
    if (Fd < 0) return 0;
    const int rc = ::close(Fd);
    Fd = -1;
    // A network file system may report a failed write only here; EINTR leaves it closed.
    return rc == 0 || errno == EINTR ? 0 : lastError();
}

// Gives a waiting nameless file a free temporary name in its folder; 0 or the error.
quint32 linkAsTemp(TItem &Item)
{
    if (!Item.Temp.isEmpty()) return 0;
    // A name that no record holds would stay for good after a kill.
    if (Item.Record && !Item.Record->Claim(Item.Dir(), Item.Folder->Path())) return lastError();
    for (int tries = 0; Item.Temp.isEmpty(); ++tries) {
        const QByteArray temp = KVPartName();
        if (linkNameless(Item.Fd, Item.Dir(), temp.constData()) == 0)
            Item.Temp = temp;
        else if (errno != EEXIST || tries > 100)
            return lastError();
    }
    return 0;
}

void flushOne(TItem &Item)
{
    if (!Item.NoDisk && ::fdatasync(Item.Fd) != 0) Item.Error = lastError();
}

// The data of a batch to the disk. A file on its own, and every file on a network or user-space
// file system, by its own flush. Many on one file system by one flush of it, through the
// descriptor of the batch's first file there: it was opened before any of the batch's data was
// written, so every write-back failure met since is reported to it, even one that another
// program's flush saw first. Where that flush fails, each file is flushed by itself, so a failure
// lands on the files it concerns.
void flushData(std::vector<TItem> &Batch, const std::vector<dev_t> &Devices)
{
    const size_t n = Batch.size();
    std::vector<size_t> heads, first(n, n);
    std::vector<int> count(n, 0);
    for (size_t k = 0; k < n; ++k) {
        if (Batch[k].ByItself || Batch[k].NoDisk) continue;
        const auto head =
            std::find_if(heads.begin(), heads.end(), [&](size_t H) { return Devices[H] == Devices[k]; });
        first[k] = head == heads.end() ? heads.emplace_back(k) : *head;
        ++count[first[k]];
    }
    for (size_t k = 0; k < n; ++k) {
        TItem &item = Batch[k];
        if (item.Error != 0 || item.NoDisk) continue;
        const size_t head = first[k];
        if (head == n || count[head] == 1) {
            flushOne(item);
            continue;
        }
        if (head == k && ::syncfs(item.Fd) != 0) count[head] = -1;
        if (count[head] < 0) flushOne(item);
    }
}

// A drive that stamped the time of naming on the file gets the source's times again, through the
// file's own descriptor; false when it refuses them now.
bool keepTimes(TItem &Item)
{
    struct stat now;
    if (Item.Fd < 0 || ::fstat(Item.Fd, &now) != 0) return true;
    if (now.st_mtim.tv_sec == Item.Stamped.tv_sec && now.st_mtim.tv_nsec == Item.Stamped.tv_nsec) return true;
    return ::futimens(Item.Fd, Item.Times) == 0;
}

// Gives a file whose data is on the disk its name in its folder: never over an existing entry
// unless it replaces one, and then in one rename. A file on a network or user-space file system is
// closed first, since its last failure may come only then. Files the worker gave up meanwhile are
// not named: the job has ended without them. MayName is the last look before the name is given:
// past it the file's outcome must run, or the name go again (see withdraw).
quint32 nameItem(TItem &Item, const std::atomic<bool> &GivenUp, const std::function<bool()> &MayName)
{
    const QByteArray name = KVNativePath(KVFileNamePart(Item.Target));
    const int dir = Item.Dir();
    if (GivenUp) return KVError::RequestAborted;
    struct stat st;
    if (Item.DurableName && ::fstat(Item.Fd, &st) == 0) Item.Id = {st.st_dev, st.st_ino};
    const bool direct = Item.Temp.isEmpty() && !Item.Replace && !Item.ByItself;
    if (!direct) {
        if (const quint32 err = linkAsTemp(Item)) return err;
        if (Item.ByItself) {
            // A folder held for its names alone cannot be flushed: the name goes to the server or
            // daemon with a flush of the file, through a second descriptor that outlives this close,
            // which also sets the times again should the naming change them.
            const int keep = (Item.DurableName && Item.Folder->NamesOnly()) || Item.KeepTimes
                                 ? ::fcntl(Item.Fd, F_DUPFD_CLOEXEC, 0)
                                 : -1;
            const quint32 err = closeChecked(Item.Fd);
            Item.Fd = keep;
            if (err) return err;
        }
    }
    if (!MayName()) return KVError::RequestAborted;
    if (direct) {
        if (linkNameless(Item.Fd, dir, name.constData()) != 0)
            return KVNamingError(errno, true, dir, name.constData());
    } else {
        const int rc = Item.Replace ? ::renameat(dir, Item.Temp.constData(), dir, name.constData())
                                    : renameNoReplaceAt(dir, Item.Temp.constData(), dir, name.constData());
        if (rc != 0) return renameError(dir, Item.Temp.constData(), dir, name.constData());
        Item.Temp.clear();
        if (Item.KeepTimes) Item.TimesLost = !keepTimes(Item);
    }
    tellNamed(Item, GivenUp);
    return 0;
}

// A file named once the worker no longer collects outcomes, whose outcome would have removed its
// source (a move), loses its name again: its source stays, so the file is in one place. Only the
// file itself is removed, never another that took its name meanwhile.
void withdraw(TItem &Item)
{
    const QByteArray name = KVNativePath(KVFileNamePart(Item.Target));
    struct stat st;
    if (Item.Dir() >= 0 && Item.Id.second != 0 &&
        ::fstatat(Item.Dir(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == Item.Id.first && st.st_ino == Item.Id.second)
        ::unlinkat(Item.Dir(), name.constData(), 0);
    Item.Folder.reset();
}

// The outcome of Flush for Key, which runs only the first time Key is met.
template <typename K, typename F>
quint32 once(std::vector<std::pair<K, quint32>> &Done, const K &Key, F &&Flush)
{
    for (const auto &done : Done)
        if (done.first == Key) return done.second;
    Done.emplace_back(Key, Flush() == 0 ? 0 : lastError());
    return Done.back().second;
}

// Names in many folders of one file system go to the disk by one flush of it, through a
// descriptor open since before they were made; names in one folder, and on network or user-space
// file systems, by a flush of their folder, opened before they were made too. A folder held for
// its names alone (a drop box) cannot be flushed: there, the file system is flushed through the
// file, and on a network or user-space one each file itself.
void flushNames(std::vector<TItem> &Batch, const std::vector<dev_t> &Devices)
{
    using TFolder = std::pair<dev_t, ino_t>;
    std::vector<std::pair<size_t, TFolder>> names;
    for (size_t k = 0; k < Batch.size(); ++k) {
        TItem &item = Batch[k];
        struct stat st;
        if (item.Error != 0 || !item.DurableName || item.NoDisk) continue;
        if (::fstat(item.Dir(), &st) == 0)
            names.emplace_back(k, TFolder(st.st_dev, st.st_ino));
        else
            item.Error = lastError();
    }
    const bool oneFolder = std::all_of(names.begin(), names.end(),
                                       [&](const auto &Name) { return Name.second == names.front().second; });
    std::vector<std::pair<dev_t, quint32>> devices;
    std::vector<std::pair<TFolder, quint32>> folders;
    for (const auto &[k, folder] : names) {
        TItem &item = Batch[k];
        const bool namesOnly = item.Folder->NamesOnly();
        if (namesOnly && item.ByItself)
            item.Error = ::fsync(item.Fd) == 0 ? 0 : lastError();
        else if (namesOnly || (!oneFolder && !item.ByItself))
            item.Error = once(devices, Devices[k], [&] { return ::syncfs(item.Fd); });
        else
            item.Error = once(folders, folder, [&] { return ::fsync(item.Dir()); });
    }
}

// Brings a batch of finished files to the disk and names them; every descriptor of a file is
// closed after. Each named file keeps its folder.
void settleBatch(std::vector<TItem> &Batch, const std::atomic<bool> &GivenUp,
                 const std::function<bool()> &MayName)
{
    const size_t n = Batch.size();
    std::vector<dev_t> devices(n, 0);
    for (size_t k = 0; k < n; ++k) {
        struct stat st;
        if (::fstat(Batch[k].Fd, &st) == 0) devices[k] = st.st_dev;
    }
    flushData(Batch, devices);
    // Each folder was opened before its file was made, so its flush answers for the name.
    for (TItem &item : Batch)
        if (item.Error == 0) item.Error = nameItem(item, GivenUp, MayName);
    flushNames(Batch, devices);
    for (TItem &item : Batch) {
        if (item.Error != 0) TKVPublisher::Drop(item);
        if (const quint32 err = closeChecked(item.Fd); err != 0 && item.Error == 0) item.Error = err;
    }
}
} // namespace

struct TKVPublisher::TState
{
    std::mutex Lock;
    std::condition_variable Work, Settled;
    std::deque<TItem> Queue;     // handed over, not yet taken by the flushing thread
    std::vector<TItem> Finished; // named or failed; outcome not yet run
    int Busy = 0;                // taken by the flushing thread, not yet finished
    bool Stop = false;
    // The worker no longer waits for the files: none is named any more, each is dropped.
    std::atomic<bool> GivenUp{false};
    // Files of the batch under way past their last look at GivenUp: they have their names, or get
    // them now, and their outcomes are not in Finished yet.
    int Naming = 0;
    // The worker collects no outcome any more: a move's copy named from now on is withdrawn.
    bool Abandoned = false;
    int MaxOpen = 0;
    int EarlyOpen = 0; // open descriptors that close a batch early
    int Open = 0;      // descriptors of files handed over and not yet named
    // The batch that gathers in Queue.
    qint64 QueuedBytes = 0;
    std::chrono::steady_clock::time_point FirstAt;
    std::chrono::milliseconds BatchWait{0};
    int FlushWanted = 0; // the worker waits for the files, or for room for one more
    // Outlives the publisher as long as files given up may still wait under temporary names.
    TKVPartRecord Record;
};

// The flushing thread. It holds the state itself, so that a call that does not return (a flush
// on a server that does not answer) never leaves it with a state freed under it.
void TKVPublisher::FlushLoop(const std::shared_ptr<TState> &State)
{
    TState &s = *State;
    std::unique_lock<std::mutex> lock(s.Lock);
    const auto closed = [&s] {
        return s.Stop || s.GivenUp || s.FlushWanted > 0 || int(s.Queue.size()) >= kBatchFiles ||
               s.QueuedBytes >= kBatchBytes || s.Open >= s.EarlyOpen;
    };
    for (;;) {
        s.Work.wait(lock, [&s] { return s.Stop || !s.Queue.empty(); });
        if (s.Queue.empty()) return;
        // One flush costs about the same for one file as for thousands: the files gather first.
        s.Work.wait_until(lock, s.FirstAt + s.BatchWait, closed);
        std::vector<TItem> batch(std::make_move_iterator(s.Queue.begin()),
                                 std::make_move_iterator(s.Queue.end()));
        s.Queue.clear();
        s.QueuedBytes = 0;
        s.Busy = int(batch.size());
        int open = 0;
        // A folder's descriptor counts until the last of its files is named, not only taken.
        std::vector<std::shared_ptr<TKVTargetFolder>> folders;
        for (const TItem &item : batch) {
            open += item.Fd >= 0 ? 1 : 0;
            if (item.Folder) folders.push_back(item.Folder);
        }
        const bool drop = s.Stop || s.GivenUp;
        lock.unlock();
        const auto mayName = [&s] {
            std::lock_guard<std::mutex> gate(s.Lock);
            if (s.GivenUp) return false;
            ++s.Naming;
            return true;
        };
        if (drop)
            for (TItem &item : batch)
                TKVPublisher::Drop(item);
        else
            settleBatch(batch, s.GivenUp, mayName);
        lock.lock();
        // Files given up have no outcome: the job ended without them. Once the worker collects no
        // outcome any more, a move's copy that got its name loses it again.
        std::vector<TItem> withdrawn;
        for (TItem &item : batch) {
            if (!drop && item.Error == 0 && item.DurableName && s.Abandoned) {
                withdrawn.push_back(std::move(item));
                continue;
            }
            item.Folder.reset();
            if (!drop && item.Error != KVError::RequestAborted && !s.Abandoned)
                s.Finished.push_back(std::move(item));
        }
        for (const auto &folder : folders)
            if (--folder->Waiting == 0) ++open;
        s.Open -= open;
        s.Busy = 0;
        s.Naming = 0;
        s.Settled.notify_all();
        if (withdrawn.empty()) continue;
        lock.unlock();
        for (TItem &item : withdrawn)
            withdraw(item);
        lock.lock();
    }
}

TKVPublisher::TKVPublisher(int WaitMs) : FState(std::make_shared<TState>())
{
    // Waiting files hold a descriptor each and one for each folder they wait in, up to a quarter
    // of what the process may open.
    struct rlimit limit;
    const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    FState->MaxOpen = int(qBound<rlim_t>(8, soft / 4, 4096));
    // A batch closes once half of them wait, so the next half fills while it is flushed.
    FState->EarlyOpen = FState->MaxOpen / 2;
    FState->BatchWait = std::chrono::milliseconds(WaitMs);
}

TKVPublisher::~TKVPublisher()
{
    TState &s = *FState;
    bool handOver;
    {
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Stop = true;
        s.Abandoned = true;
        // A batch under way may wait on a server that does not answer: the thread drops what it
        // holds once its call returns, and the job's end (and the window) never waits for it.
        if (s.Busy > 0) s.GivenUp = true;
        handOver = s.GivenUp;
    }
    s.Work.notify_all();
    if (!FThread.joinable()) return;
    if (handOver)
        FThread.detach();
    else
        FThread.join(); // it drops the files still queued, then ends
}

TKVPartRecord &TKVPublisher::Record()
{
    return FState->Record;
}

bool TKVPublisher::Wait(std::unique_lock<std::mutex> &Lock, const std::function<bool()> &Ready)
{
    TState &s = *FState;
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    while (!Ready()) {
        if (s.GivenUp) return false;
        if (!FCancel) {
            s.Settled.wait(Lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!FCancel->IsCancelled()) {
            s.Settled.wait_until(Lock, now + kCancelLook);
            continue;
        }
        if (!giveUpAt) giveUpAt = now + kCancelGrace;
        if (now >= *giveUpAt) {
            s.GivenUp = true;
            s.Work.notify_one();
            return false;
        }
        s.Settled.wait_until(Lock, *giveUpAt);
    }
    return true;
}

bool TKVPublisher::Add(TItem Item)
{
    TState &s = *FState;
    const QString target = Item.Target;
    bool taken = true;
    {
        std::unique_lock<std::mutex> lock(s.Lock);
        // Its folder counts once, with the first file that waits there.
        const auto needs = [&] {
            return (Item.Fd >= 0 ? 1 : 0) + (Item.Folder && Item.Folder->Waiting == 0);
        };
        // The file waits for room, which the next flush makes.
        if (s.Open > 0 && s.Open + needs() > s.MaxOpen) {
            ++s.FlushWanted;
            s.Work.notify_one();
            taken = Wait(lock, [&] { return s.Open == 0 || s.Open + needs() <= s.MaxOpen; });
            --s.FlushWanted;
        }
        taken = taken && !s.GivenUp;
        if (!FThread.joinable()) FThread = std::thread(FlushLoop, FState);
        if (s.Queue.empty()) s.FirstAt = std::chrono::steady_clock::now();
        s.QueuedBytes += Item.Bytes;
        s.Open += needs();
        if (Item.Folder) ++Item.Folder->Waiting;
        // A file given up is dropped by the flushing thread too: it may lie on a server that
        // does not answer.
        s.Queue.push_back(std::move(Item));
        // The flushing thread hears of a batch's first file (its wait starts) and of a full one.
        if (!taken || s.Queue.size() == 1 || int(s.Queue.size()) >= kBatchFiles ||
            s.QueuedBytes >= kBatchBytes || s.Open >= s.EarlyOpen)
            s.Work.notify_one();
    }
    if (taken) {
        ++FTargets[target.toCaseFolded()];
        ++FHandedOver;
    }
    RunOutcomes();
    return taken;
}

bool TKVPublisher::Flush()
{
    TState &s = *FState;
    bool settled;
    {
        std::unique_lock<std::mutex> lock(s.Lock);
        ++s.FlushWanted;
        s.Work.notify_one();
        settled = Wait(lock, [&s] { return s.Queue.empty() && s.Busy == 0; });
        --s.FlushWanted;
        // Given up, the batch under way names no file more; those it named, or names now, are
        // waited for a while more: their outcomes run (a move's source goes), and nothing is named
        // in a folder the job clears up next.
        if (!settled && !s.Abandoned &&
            !s.Settled.wait_for(lock, kNamedGrace, [&s] { return s.Naming == 0; }))
            s.Abandoned = true;
    }
    RunOutcomes();
    return settled;
}

void TKVPublisher::Finish()
{
    if (Flush())
        FState->Record.Close();
    else
        RunOutcomes(true);
}

void TKVPublisher::RunOutcomes(bool Abandon)
{
    std::vector<TItem> finished;
    {
        std::lock_guard<std::mutex> lock(FState->Lock);
        finished.swap(FState->Finished);
        if (Abandon) FState->Abandoned = true;
    }
    for (TItem &item : finished) {
        if (const auto at = FTargets.find(item.Target.toCaseFolded()); at != FTargets.end() && --*at == 0)
            FTargets.erase(at);
        --FHandedOver;
        if (item.Error == 0 && item.TimesLost && OnTimesLost) OnTimesLost(item.Target);
        if (item.Done) item.Done(item.Error);
    }
}

void TKVPublisher::Drop(TItem &Item)
{
    if (!Item.Temp.isEmpty()) {
        const bool gone =
            Item.Dir() >= 0 && (::unlinkat(Item.Dir(), Item.Temp.constData(), 0) == 0 || errno == ENOENT);
        // Its drive went away (or refuses): the name stays recorded until a sweep clears it.
        if (!gone && Item.Record) Item.Record->Kept();
    }
    Item.Temp.clear();
    if (Item.Fd >= 0) ::close(Item.Fd);
    Item.Fd = -1;
    Item.Folder.reset();
}

quint32 TKVPublisher::Settle(TItem &Item)
{
    const std::atomic<bool> never{false};
    std::vector<TItem> one;
    one.push_back(std::move(Item));
    settleBatch(one, never, [] { return true; });
    Item = std::move(one.front());
    Item.Folder.reset();
    return Item.Error;
}

} // namespace Korvabine
