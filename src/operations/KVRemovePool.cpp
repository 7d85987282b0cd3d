#include "operations/KVRemovePool.h"

#include "operations/KVFolderWalk.h"

namespace Korvabine {

TKVRemovePool::TKVRemovePool(int Workers)
{
    FWorkers.reserve(size_t(std::max(0, Workers)));
    for (int i = 0; i < Workers; ++i)
        FWorkers.emplace_back([this] { WorkerLoop(); });
}

TKVRemovePool::~TKVRemovePool()
{
    {
        const std::lock_guard lock(FLock);
        FQuit = true;
    }
    FGo.notify_all();
    for (std::thread &worker : FWorkers)
        worker.join();
}

void TKVRemovePool::Work(const TBatch &Batch)
{
    while (!FFailed.load(std::memory_order_relaxed)) {
        const size_t i = FNext.fetch_add(1, std::memory_order_relaxed);
        if (i >= Batch.Count) return;
        const quint32 err = Batch.Folder->Remove(Batch.Ks[i], false);
        Batch.Errors[i] = err;
        if (err != 0) FFailed.store(true, std::memory_order_relaxed);
    }
}

void TKVRemovePool::WorkerLoop()
{
    quint64 seen = 0;
    for (;;) {
        TBatch batch;
        {
            std::unique_lock lock(FLock);
            FGo.wait(lock, [&] { return FQuit || (FOpen && FGeneration != seen); });
            if (FQuit) return;
            seen = FGeneration;
            batch = FBatch;
            ++FBusy;
        }
        Work(batch);
        {
            const std::lock_guard lock(FLock);
            --FBusy;
        }
        FDone.notify_all();
    }
}

void TKVRemovePool::Remove(const TKVOpenFolder &Folder, const size_t *Ks, quint32 *Errors, size_t Count)
{
    std::fill_n(Errors, Count, NotTried);
    const TBatch batch{&Folder, Ks, Errors, Count};
    {
        const std::lock_guard lock(FLock);
        FBatch = batch;
        FNext.store(0);
        FFailed.store(false);
        ++FGeneration;
        FOpen = !FWorkers.empty();
    }
    FGo.notify_all();
    Work(batch);
    // No worker joins once this one is through; those that did are waited for.
    std::unique_lock lock(FLock);
    FOpen = false;
    FDone.wait(lock, [&] { return FBusy == 0; });
}

} // namespace Korvabine
