/*
 * Update merges each report into one pending view under a lock and, when called off the interface
 * thread, queues at most one ShowPending. ShowPending takes and resets that view and calls Show
 * only while running. Begin resets the state before Started, and End shows anything still queued
 * before Ended.
 */
#include "core/KVProgressSink.h"

#include <QMetaObject>
#include <QThread>

namespace Korvabine {

// Example: a pending view with FileName "a", merged with an update that gives only Percent 40,
// keeps "a" and gets 40. An update that gives only a new FileName also empties From and To.
void TKVProgressView::Merge(const TKVProgressView &Newer)
{
    if (!Newer.From.isEmpty() || !Newer.FileName.isEmpty()) {
        From = Newer.From;
        To = Newer.To;
        FileName = Newer.FileName;
    }
    if (!Newer.Count.isEmpty()) Count = Newer.Count;
    if (Newer.Percent >= 0) Percent = Newer.Percent;
    if (!Newer.Remaining.isEmpty()) Remaining = Newer.Remaining;
    if (Newer.Done >= 0) Done = Newer.Done;
    if (Newer.Total >= 0) Total = Newer.Total;
    if (Newer.Speed >= 0) Speed = Newer.Speed;
}

// --- TKVProgressRelay ----------------------------------------------------------------------------

void TKVProgressRelay::Begin(const TKVProgressStart &Start)
{
    {
        QMutexLocker lock(&FLock);
        // This is cleared before FRunning turns true, so no report from an earlier run is merged
        // into the new run's first Show.
        FPending = TKVProgressView();
        FToken = Start.Token;
    }
    FRunning = true;
    Started(Start);
}

void TKVProgressRelay::Update(const TKVProgressView &View)
{
    if (!FRunning.load()) return;
    {
        QMutexLocker lock(&FLock);
        FPending.Merge(View);
    }
    if (QThread::currentThread() == thread()) {
        ShowPending();
        return;
    }
    // One show waits in the queue at a time; it shows the latest state when it runs.
    if (!FQueued.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { ShowPending(); }, Qt::QueuedConnection);
}

void TKVProgressRelay::ShowPending()
{
    TKVProgressView view;
    {
        QMutexLocker lock(&FLock);
        // The view and FQueued are taken and reset under one lock, so an Update merged after this
        // point queues a fresh show.
        view = FPending;
        FPending = TKVProgressView();
        FQueued = false;
    }
    if (FRunning.load()) Show(view);
}

void TKVProgressRelay::End()
{
    if (!FRunning.load()) return;
    // The last state reported is shown before the run ends, wherever its queued show stands.
    if (FQueued.load()) ShowPending();
    FRunning = false;
    {
        QMutexLocker lock(&FLock);
        FPending = TKVProgressView();
        FToken = nullptr;
    }
    Ended();
}

} // namespace Korvabine
