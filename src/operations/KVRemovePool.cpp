/*
 * Removes a batch of one folder's entries with worker threads and the calling thread together.
 * Entries are claimed in index order through one shared counter. Remove resets the batch state
 * under the lock and bumps the generation to wake the workers. It then does its own share, closes
 * the batch and waits for busy workers. Before starting entry i, a remover waits until every entry
 * up to i - Removers() is removed, as tracked by FRemovedBelow. A failure sets FFailed, which
 * stops new removals and wakes every waiter.
 */
#include "operations/KVRemovePool.h"

#include "operations/KVFolderWalk.h"

namespace Korvabine {

// One wait slot for each worker plus one for the calling thread, which takes the last; a negative
// Workers counts as 0.
TKVRemovePool::TKVRemovePool(int Workers)
    : FSlots(std::make_unique<TWaitSlot[]>(size_t(std::max(0, Workers)) + 1))
{
    FWorkers.reserve(size_t(std::max(0, Workers)));
    for (int i = 0; i < Workers; ++i)
        FWorkers.emplace_back([this, i] { WorkerLoop(i); });
}

TKVRemovePool::~TKVRemovePool()
{
    {
        // FQuit is set under the lock so a worker between testing its predicate and sleeping
        // cannot miss the wakeup.
        const std::lock_guard lock(FLock);
        FQuit = true;
    }
    FGo.notify_all();
    for (std::thread &worker : FWorkers)
        worker.join();
}

void TKVRemovePool::Work(const TBatch &Batch, int Slot)
{
    // With 3 removers, entry 5 waits until entries 0 to 2 are gone (First = 5 + 1 - 3 = 3);
    // entries 0 to 2 never wait.
    const size_t ahead = size_t(Removers());
    while (!FFailed.load()) {
        // fetch_add gives each entry to exactly one remover, in rising order.
        const size_t i = FNext.fetch_add(1);
        if (i >= Batch.Count) return;
        if (OnTake) OnTake(*this, *Batch.Folder, Batch.Ks[i]);
        if (i >= ahead) WaitForRemoved(i + 1 - ahead, FSlots[size_t(Slot)]);
        // Looked at again right before: once a removal failed, none starts.
        if (FFailed.load()) return;
        const quint32 err = Batch.Folder->Remove(Batch.Ks[i], false);
        Batch.Errors[i] = err;
        // A success that does not advance FRemovedBelow cannot satisfy any waiter, so the wake is
        // skipped.
        if (err != 0)
            FFailed.store(true);
        else if (!MarkRemoved(i, Batch.Count))
            continue;
        // Only a failure, or files gone up to a new first one not yet removed, lets a waiter on.
        WakeWaiters();
    }
}

void TKVRemovePool::WaitForRemoved(size_t First, TWaitSlot &Slot)
{
    for (;;) {
        // Turn is read before Need is published. A waker that sees Need bumps Turn, so wait(turn)
        // returns at once instead of missing that wake.
        const quint32 turn = Slot.Turn.load();
        Slot.Need.store(First);
        if (FRemovedBelow.load() >= First || FFailed.load()) break;
        Slot.Turn.wait(turn);
    }
    // Cleared so WakeWaiters passes over this slot until it waits again.
    Slot.Need.store(0);
}

void TKVRemovePool::WakeWaiters()
{
    // Only those whose turn has come: the others would only go back to sleep.
    const bool failed = FFailed.load();
    const size_t below = FRemovedBelow.load();
    for (int r = 0; r < Removers(); ++r) {
        TWaitSlot &slot = FSlots[size_t(r)];
        const size_t need = slot.Need.load();
        // Need 0 marks a remover that is not waiting.
        if (need != 0 && (failed || need <= below)) {
            slot.Turn.fetch_add(1);
            slot.Turn.notify_one();
        }
    }
}

bool TKVRemovePool::MarkRemoved(size_t I, size_t Count)
{
    FRemoved[I].store(true);
    bool moved = false;
    size_t below = FRemovedBelow.load();
    // Advances over each consecutive removed entry. For example, with 0 and 2 removed and below at
    // 1, marking 1 moves it to 3. A failed compare_exchange reloads below, so a remover that
    // advanced it meanwhile is taken up.
    while (below < Count && FRemoved[below].load())
        if (FRemovedBelow.compare_exchange_weak(below, below + 1)) {
            ++below;
            moved = true;
        }
    return moved;
}

void TKVRemovePool::WorkerLoop(int Slot)
{
    // Generation of the last batch joined, so a worker joins each batch at most once.
    quint64 seen = 0;
    for (;;) {
        TBatch batch;
        {
            std::unique_lock lock(FLock);
            // FOpen is false once the calling thread is through, so a worker that wakes late does
            // not start on a finished batch.
            FGo.wait(lock, [&] { return FQuit || (FOpen && FGeneration != seen); });
            if (FQuit) return;
            seen = FGeneration;
            batch = FBatch;
            // Counted under the lock Remove takes to close the batch, so Remove either sees this
            // worker busy or the worker sees the batch closed.
            ++FBusy;
        }
        Work(batch, Slot);
        {
            const std::lock_guard lock(FLock);
            --FBusy;
        }
        FDone.notify_all();
    }
}

void TKVRemovePool::Remove(const TKVOpenFolder &Folder, const size_t *Ks, quint32 *Errors, size_t Count)
{
    // Entries no remover reaches keep NotTried.
    std::fill_n(Errors, Count, NotTried);
    // The flag array only grows and is reused by later batches.
    if (FRemovedSize < Count) {
        FRemoved = std::make_unique<std::atomic<bool>[]>(Count);
        FRemovedSize = Count;
    }
    // These stores happen before the lock is taken below, and workers read them only after joining
    // under that lock.
    for (size_t i = 0; i < Count; ++i)
        FRemoved[i].store(false, std::memory_order_relaxed);
    const TBatch batch{&Folder, Ks, Errors, Count};
    {
        const std::lock_guard lock(FLock);
        FBatch = batch;
        FNext.store(0);
        FFailed.store(false);
        FRemovedBelow.store(0);
        ++FGeneration;
        // With no workers the batch never opens, and the calling thread does it all.
        FOpen = !FWorkers.empty();
    }
    FGo.notify_all();
    // The calling thread's slot is the last, at index FWorkers.size().
    Work(batch, Removers() - 1);
    // No worker joins once this one is through; those that did are waited for.
    std::unique_lock lock(FLock);
    FOpen = false;
    // Remove returns only when no worker still touches the caller's Ks and Errors.
    FDone.wait(lock, [&] { return FBusy == 0; });
}

} // namespace Korvabine
