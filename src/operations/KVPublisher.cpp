#include "operations/KVPublisher.h"

#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"

#include <QHash>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace Korvabine {

using namespace FileAt;

namespace {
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
        if (item.Error == 0) item.Error = TKVPublisher::Publish(item);
        if (item.Error != 0) TKVPublisher::Discard(item);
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
        TKVPublisher::Discard(item);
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

void TKVPublisher::Discard(TItem &Item)
{
    if (!Item.Temp.isEmpty()) {
        const TAt temp(Item.Temp);
        if (!temp.Error()) ::unlinkat(temp.Dir(), temp.Name(), 0);
        Item.Temp.clear();
    }
}

quint32 TKVPublisher::Publish(TItem &Item)
{
    const TAt to(KVNativePath(Item.Target));
    if (to.Error()) {
        Discard(Item);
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
        Discard(Item);
        return err;
    }
    Item.Temp.clear();
    return 0;
}

} // namespace Korvabine
