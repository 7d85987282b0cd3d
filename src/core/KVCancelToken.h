#pragma once
// Cancel and pause shared between the interface thread and one piece of background work
// (a file operation, an archive run, a transfer queue run). Pausing is cooperative: the worker
// calls CheckPoint() between steps and waits there; a thread is never suspended from outside.

#include <QMutex>
#include <QWaitCondition>
#include <atomic>

namespace Korvabine {

class TKVCancelToken
{
public:
    void Cancel();
    void Pause();
    void Resume();
    // Back to running and not cancelled, for a job that is run again.
    void Reset();

    bool IsCancelled() const { return FCancelled.load(); }
    bool IsPaused() const { return FPaused.load(); }

    // Waits while paused; returns false when cancelled (before or during the wait).
    bool CheckPoint();
    // As CheckPoint, but gives up waiting after Milliseconds and returns true if not cancelled.
    bool CheckPoint(unsigned long Milliseconds);

private:
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FPaused{false};
    QMutex FLock;
    QWaitCondition FWake;
};

} // namespace Korvabine
