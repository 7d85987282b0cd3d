#pragma once
// Finished copies wait here until their data is on the disk, and are named only then. The
// flushing runs on a thread of its own beside the job's worker.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvabine {

// New files wait here, complete but nameless (or under a temporary name), until their data is on
// the disk; only then do they get their names, so a copy cut off by a kill, a crash or a power loss
// never leaves a truncated file under a real name. A thread of its own flushes the disk while the
// worker goes on copying. Files gather into batches that share one flush: a batch closes when it
// holds enough files or bytes, when half the descriptors it may hold are taken, when its first file
// has waited WaitMs, or when the worker flushes.
// The outcomes run on the worker that hands the files over, when it hands over more or flushes.
class TKVPublisher
{
public:
    // The outcome of one file: 0 once it has its name (and, when asked, that name is on the disk).
    using TDone = std::function<void(quint32 Error)>;

    explicit TKVPublisher(int WaitMs = 250);
    // Files not yet taken by the flushing thread are dropped, nameless; no outcome runs.
    ~TKVPublisher();
    TKVPublisher(const TKVPublisher &) = delete;
    TKVPublisher &operator=(const TKVPublisher &) = delete;

    // Waits until every file handed over has its name, then runs the outcomes not run yet.
    void Flush();
    // Target belongs to a file handed over whose outcome has not run yet.
    bool IsPending(const QString &Target) const { return FTargets.contains(Target); }
    int Waiting() const { return FHandedOver; }

    // One finished file handed over by KVCopyEntry.
    struct TItem
    {
        int Fd = -1;     // owned from here on; -1 once it waits under its temporary name alone
        QByteArray Temp; // its temporary name; empty while it has none
        QString Target;
        bool Replace = false;
        bool DurableName = false;
        TDone Done;
        quint32 Error = 0;
        qint64 Bytes = 0; // what its flush writes, for the batch's bound
    };
    // Hands a file over; past a number of open files it waits under a temporary name. Runs the
    // outcomes that are ready.
    void Add(TItem Item);

    // Gives a finished file its name: never over an existing entry unless it replaces one, and
    // then in one rename.
    static quint32 Publish(TItem &Item);
    // Removes the temporary name of a file that will not be named.
    static void Discard(TItem &Item);

private:
    void FlushLoop();
    void RunOutcomes();

    std::mutex FLock;
    std::condition_variable FWork, FSettled;
    std::deque<TItem> FQueue;     // handed over, not yet taken by the flushing thread
    std::vector<TItem> FFinished; // named or failed; outcome not yet run
    int FBusy = 0;                // taken by the flushing thread, not yet finished
    bool FStop = false;
    std::thread FThread;
    int FMaxOpen = 0;
    int FEarlyOpen = 0; // open files that close a batch early (see kEarlyBatchFiles)
    int FOpen = 0;      // descriptors of files handed over and not yet named
    // The batch that gathers in FQueue.
    qint64 FQueuedBytes = 0;
    std::chrono::steady_clock::time_point FFirstAt;
    std::chrono::milliseconds FWait;
    int FFlushWanted = 0; // the worker waits for the files, or for room for one more
    // The worker's side.
    QSet<QString> FTargets;
    int FHandedOver = 0;
};

} // namespace Korvabine
