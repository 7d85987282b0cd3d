#include "panes/filelist/KVThreadPool.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Kvfilelistview {

namespace {
// The threads that KVRunParallel hands parts to: started once, idle between walks, joined at exit.
class TWorkerPool
{
public:
    static TWorkerPool &Instance()
    {
        static TWorkerPool pool;
        return pool;
    }
    ~TWorkerPool()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread &t : FThreads)
            t.join();
    }

    // False, with nothing run, when the pool cannot take the work now.
    bool Run(int Count, const std::function<void(int)> &Work)
    {
        // A part that starts a walk of its own runs it itself, whichever thread it is on.
        if (tInPool) return false;
        std::unique_lock caller(FCallerMutex, std::try_to_lock);
        if (!caller.owns_lock()) return false;
        tInPool = true;
        const auto leave = qScopeGuard([] { tInPool = false; });
        Grow(Count - 1);
        std::unique_lock lock(FMutex);
        // Parts no thread can take run here.
        const int pooled = std::min(Count - 1, int(FThreads.size()));
        FWork = &Work;
        FNext = 1;
        FEnd = 1 + pooled;
        FLeft = pooled;
        lock.unlock();
        FWake.notify_all();
        Work(0);
        for (int w = 1 + pooled; w < Count; ++w)
            Work(w);
        lock.lock();
        FDone.wait(lock, [this] { return FLeft == 0; });
        FWork = nullptr;
        return true;
    }

private:
    TWorkerPool() = default;

    void Grow(int Wanted)
    {
        while (int(FThreads.size()) < Wanted) {
            try {
                FThreads.emplace_back([this] { Serve(); });
            } catch (const std::system_error &) {
                return; // no more threads to be had: the parts left over run on the caller
            }
        }
    }

    void Serve()
    {
        tInPool = true;
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || (FWork && FNext < FEnd); });
            if (FStop) return;
            const int w = FNext++;
            const std::function<void(int)> *work = FWork;
            lock.unlock();
            (*work)(w);
            lock.lock();
            if (--FLeft == 0) FDone.notify_all();
        }
    }

    // Set on the pool's threads, and on a caller while its work runs.
    static thread_local bool tInPool;
    std::mutex FCallerMutex; // one caller's work at a time
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::vector<std::thread> FThreads;
    const std::function<void(int)> *FWork = nullptr;
    int FNext = 0;
    int FEnd = 0;
    int FLeft = 0;
    bool FStop = false;
};
thread_local bool TWorkerPool::tInPool = false;
} // namespace

namespace {
// The interface thread never waits for other threads: on a loaded machine they may get no
// processor for longer than a frame.
bool OnInterfaceThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
} // namespace

void KVRunParallel(int Count, const std::function<void(int)> &Work)
{
    if (Count <= 0) return;
    if (Count > 1 && !OnInterfaceThread() && TWorkerPool::Instance().Run(Count, Work)) return;
    for (int w = 0; w < Count; ++w)
        Work(w);
}

int KVWorkersFor(qsizetype Count)
{
    // Below this many entries per worker a thread costs more than it saves.
    constexpr qsizetype minSlice = 8192;
    if (OnInterfaceThread()) return 1;
    return int(std::clamp<qsizetype>(Count / minSlice, 1, std::clamp(QThread::idealThreadCount(), 1, 8)));
}

} // namespace Kvfilelistview
