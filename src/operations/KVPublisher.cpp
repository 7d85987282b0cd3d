#include "operations/KVPublisher.h"

#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Korvabine {

using namespace FileAt;

namespace {
using TItem = TKVPublisher::TItem;

// More bytes than this waiting for one flush hold the next files' names back for long.
constexpr qint64 kBatchBytes = qint64(256) << 20;
// As do more files than this: each is named after the flush.
constexpr int kBatchFiles = 8192;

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
    if (Item.Record) Item.Record->Claim(Item.Dir(), Item.Folder->Path());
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

// Gives a file whose data is on the disk its name in its folder: never over an existing entry
// unless it replaces one, and then in one rename. A file on a network or user-space file system is
// closed first, since its last failure may come only then.
quint32 nameItem(TItem &Item)
{
    const QByteArray name = KVNativePath(KVFileNamePart(Item.Target));
    const int dir = Item.Dir();
    if (Item.Temp.isEmpty() && !Item.Replace && !Item.ByItself)
        return linkNameless(Item.Fd, dir, name.constData()) == 0 ? 0 : lastError();
    if (const quint32 err = linkAsTemp(Item)) return err;
    if (Item.ByItself)
        if (const quint32 err = closeChecked(Item.Fd)) return err;
    const int rc = Item.Replace ? ::renameat(dir, Item.Temp.constData(), dir, name.constData())
                                : renameNoReplaceAt(dir, Item.Temp.constData(), dir, name.constData());
    if (rc != 0) return lastError();
    Item.Temp.clear();
    return 0;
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
// file systems, by a flush of their folder, opened before they were made too.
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
        if (!oneFolder && !item.ByItself)
            item.Error = once(devices, Devices[k], [&] { return ::syncfs(item.Fd); });
        else
            item.Error = once(folders, folder, [&] { return ::fsync(item.Dir()); });
    }
}

// Brings a batch of finished files to the disk and names them; every descriptor is closed after.
void settleBatch(std::vector<TItem> &Batch)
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
        if (item.Error == 0) item.Error = nameItem(item);
    flushNames(Batch, devices);
    for (TItem &item : Batch) {
        if (item.Error != 0) TKVPublisher::Drop(item);
        if (const quint32 err = closeChecked(item.Fd); err != 0 && item.Error == 0) item.Error = err;
        item.Folder.reset();
    }
}
} // namespace

TKVPublisher::TKVPublisher(int WaitMs) : FWait(WaitMs)
{
    // Waiting files hold a descriptor each and one for each folder they wait in, up to a quarter
    // of what the process may open.
    struct rlimit limit;
    const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    FMaxOpen = int(qBound<rlim_t>(8, soft / 4, 4096));
    // A batch closes once half of them wait, so the next half fills while it is flushed.
    FEarlyOpen = FMaxOpen / 2;
}

TKVPublisher::~TKVPublisher()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWork.notify_all();
    if (FThread.joinable()) FThread.join();
    for (TItem &item : FQueue)
        Drop(item);
}

void TKVPublisher::Add(TItem Item)
{
    FTargets.insert(Item.Target);
    ++FHandedOver;
    {
        std::unique_lock<std::mutex> lock(FLock);
        // Its folder counts once, with the first file that waits there.
        const auto needs = [&] {
            return (Item.Fd >= 0 ? 1 : 0) + (Item.Folder && Item.Folder->Waiting == 0);
        };
        // The file waits for room, which the next flush makes.
        if (FOpen > 0 && FOpen + needs() > FMaxOpen) {
            ++FFlushWanted;
            FWork.notify_one();
            FSettled.wait(lock, [&] { return FOpen == 0 || FOpen + needs() <= FMaxOpen; });
            --FFlushWanted;
        }
        if (!FThread.joinable()) FThread = std::thread([this] { FlushLoop(); });
        if (FQueue.empty()) FFirstAt = std::chrono::steady_clock::now();
        FQueuedBytes += Item.Bytes;
        FOpen += needs();
        if (Item.Folder) ++Item.Folder->Waiting;
        FQueue.push_back(std::move(Item));
        // The flushing thread hears of a batch's first file (its wait starts) and of a full one.
        if (FQueue.size() == 1 || int(FQueue.size()) >= kBatchFiles || FQueuedBytes >= kBatchBytes ||
            FOpen >= FEarlyOpen)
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

void TKVPublisher::Finish()
{
    Flush();
    FRecord.Close();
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
        int open = 0;
        for (const TItem &item : batch)
            open += (item.Fd >= 0 ? 1 : 0) + (item.Folder && --item.Folder->Waiting == 0);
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

void TKVPublisher::Drop(TItem &Item)
{
    if (!Item.Temp.isEmpty() && Item.Dir() >= 0) ::unlinkat(Item.Dir(), Item.Temp.constData(), 0);
    Item.Temp.clear();
    if (Item.Fd >= 0) ::close(Item.Fd);
    Item.Fd = -1;
    Item.Folder.reset();
}

quint32 TKVPublisher::Settle(TItem &Item)
{
    std::vector<TItem> one;
    one.push_back(std::move(Item));
    settleBatch(one);
    Item = std::move(one.front());
    return Item.Error;
}

} // namespace Korvabine
