#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvabine {

class TKVOpenFolder;

// Removes files of one open folder several at a time. Where each removal waits on the device (a
// discard on a solid-state disk, a round trip to a server) several in flight end sooner than one
// after another. The calling thread takes its share, so a batch ends even when no worker runs.
// The files are taken in their order, and a removal starts only once every file more than one per
// remover before it is gone; after a failure none starts. So of the files after one that failed,
// at most those the other removers already had under way go, one each, however late the failing
// removal came back.
class TKVRemovePool
{
public:
    // Errors of entries a batch did not try: it stops at its first failure.
    static constexpr quint32 NotTried = 0xFFFFFFFFu;

    explicit TKVRemovePool(int Workers);
    ~TKVRemovePool();
    TKVRemovePool(const TKVRemovePool &) = delete;
    TKVRemovePool &operator=(const TKVRemovePool &) = delete;

    // Removes the files Ks of Folder, which holds a descriptor; Errors[i] gets 0, the error of
    // Ks[i], or NotTried.
    void Remove(const TKVOpenFolder &Folder, const size_t *Ks, quint32 *Errors, size_t Count);
    // The threads that remove, the calling one included.
    int Removers() const { return int(FWorkers.size()) + 1; }

    // Tests: called by a remover with each file it takes, before it removes it.
    static inline std::function<void(const TKVRemovePool &Pool, const TKVOpenFolder &Folder, size_t K)>
        OnTake;

private:
    struct TBatch
    {
        const TKVOpenFolder *Folder = nullptr;
        const size_t *Ks = nullptr;
        quint32 *Errors = nullptr;
        size_t Count = 0;
    };
    // Where a remover waits for its turn: the first file it waits for the removal of all files
    // before (0: it does not wait), and a count that grows when it may look again.
    struct TWaitSlot
    {
        std::atomic<size_t> Need{0};
        std::atomic<quint32> Turn{0};
    };
    // Slot: the remover's own, the workers' by number and the calling thread's last.
    void Work(const TBatch &Batch, int Slot);
    void WorkerLoop(int Slot);
    // Waits until the files before First are all removed, or one failed.
    void WaitForRemoved(size_t First, TWaitSlot &Slot);
    void WakeWaiters();
    // True when files before a new first one not yet removed are now all gone.
    bool MarkRemoved(size_t I, size_t Count);

    std::mutex FLock;
    std::condition_variable FGo;
    std::condition_variable FDone;
    TBatch FBatch;
    quint64 FGeneration = 0;
    bool FOpen = false; // workers may still join the batch
    bool FQuit = false;
    int FBusy = 0;
    std::atomic<size_t> FNext{0};
    std::atomic<bool> FFailed{false};
    // By entry of the batch: removed. Every file before FRemovedBelow is.
    std::unique_ptr<std::atomic<bool>[]> FRemoved;
    size_t FRemovedSize = 0;
    std::atomic<size_t> FRemovedBelow{0};
    std::unique_ptr<TWaitSlot[]> FSlots;
    std::vector<std::thread> FWorkers;
};

} // namespace Korvabine
