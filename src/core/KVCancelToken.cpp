/*
 * Lets one thread cancel, pause or resume work that another thread checks between steps. The flags
 * are atomics read without the lock on the fast path; waits and changes go through FLock and
 * FWake.
 */
#include "core/KVCancelToken.h"

#include <QDeadlineTimer>

namespace Korvabine {

void TKVCancelToken::Cancel()
{
    QMutexLocker guard(&FLock);
    FCancelled = true;
    FWake.wakeAll();
}

void TKVCancelToken::Pause()
{
    QMutexLocker guard(&FLock);
    FPaused = true;
}

void TKVCancelToken::Resume()
{
    QMutexLocker guard(&FLock);
    FPaused = false;
    FWake.wakeAll();
}

void TKVCancelToken::Reset()
{
    QMutexLocker guard(&FLock);
    FCancelled = false;
    FPaused = false;
    FWake.wakeAll();
}

bool TKVCancelToken::CheckPoint()
{
    // Not paused: no lock, just the cancel flag.
    if (!FPaused.load()) return !FCancelled.load();
    QMutexLocker guard(&FLock);
    // Re-checked after each wake, since Cancel, Resume and Reset all wake waiters and waits may
    // wake spuriously.
    while (FPaused.load() && !FCancelled.load())
        FWake.wait(&FLock);
    return !FCancelled.load();
}

bool TKVCancelToken::CheckPoint(unsigned long Milliseconds)
{
    if (!FPaused.load()) return !FCancelled.load();
    // One deadline for the whole wait: with 500 ms and a wake at 200 ms, the next wait gets the
    // remaining 300 ms.
    QDeadlineTimer deadline{qint64(Milliseconds)};
    QMutexLocker guard(&FLock);
    while (FPaused.load() && !FCancelled.load())
        if (!FWake.wait(&FLock, deadline)) break;
    return !FCancelled.load();
}

} // namespace Korvabine
