#pragma once

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvabine {

class TKVOpenFolder;

// Removes files of one open folder several at a time. Where each removal waits on the device (a
// discard on a solid-state disk, a round trip to a server) several in flight end sooner than one
// after another. The calling thread takes its share, so a batch ends even when no worker runs.
class TKVRemovePool
{
public:
    // Errors of entries a batch did not try: it stops taking entries at its first failure.
    static constexpr quint32 NotTried = 0xFFFFFFFFu;

    explicit TKVRemovePool(int Workers);
    ~TKVRemovePool();
    TKVRemovePool(const TKVRemovePool &) = delete;
    TKVRemovePool &operator=(const TKVRemovePool &) = delete;

    // Removes the files Ks of Folder, which holds a descriptor; Errors[i] gets 0, the error of
    // Ks[i], or NotTried.
    void Remove(const TKVOpenFolder &Folder, const size_t *Ks, quint32 *Errors, size_t Count);

private:
    struct TBatch
    {
        const TKVOpenFolder *Folder = nullptr;
        const size_t *Ks = nullptr;
        quint32 *Errors = nullptr;
        size_t Count = 0;
    };
    void Work(const TBatch &Batch);
    void WorkerLoop();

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
    std::vector<std::thread> FWorkers;
};

} // namespace Korvabine
