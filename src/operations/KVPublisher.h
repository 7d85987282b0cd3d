#pragma once
// Finished copies wait here until their data is on the disk, and are named only then. The
// flushing runs on a thread of its own beside the job's worker.

#include "operations/KVFileIO.h"
#include "operations/KVPartNames.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/types.h>
#include <time.h>

namespace Korvabine {

class TKVCancelToken;

// New files wait here, complete but nameless (or under a temporary name where the file system
// makes no nameless files), until their data is on the disk; only then do they get their names, so
// a copy cut off by a kill, a crash or a power loss never leaves a truncated file under a real
// name. A thread of its own flushes the disk while the worker goes on copying. Files gather into
// batches that share one flush: a batch closes when it holds enough files or bytes, when half the
// descriptors it may hold are taken, when its first file has waited WaitMs, or when the worker
// flushes. Every file keeps the descriptor it was written through until it is named: only that
// descriptor, or one open since before its data was written, can tell that the data reached the
// disk. It keeps its folder too, held open since before it was made and shared with the other
// files that wait there: it is named in that folder, wherever the folder went meanwhile, never in
// whatever its path leads to by then. The worker waits for room when all the descriptors it may
// hold wait.
// The outcomes run on the worker that hands the files over, when it hands over more or flushes.
// A worker whose job is cancelled while it waits (a flush may wait on a server that does not
// answer) waits a short while more, then gives the waiting files up: from then on none of them is
// named, their outcomes never run, and each goes once the flushing thread is free again. Files
// that had their names by then, or were getting them, are waited for a while more and reach their
// outcomes; where their batch does not end in that while, or the job ends first, a move's copy
// among them loses its name again: a moved file is in one place, never at both ends.
class TKVPublisher
{
public:
    // The outcome of one file: 0 once it has its name (and, when asked, that name is on the disk).
    using TDone = std::function<void(quint32 Error)>;

    explicit TKVPublisher(int WaitMs = 250);
    // Files not yet named are dropped; no outcome runs. A flushing thread held up in a call that
    // does not return is left to drop them once it does, instead of being waited for (a move's copy
    // it names meanwhile loses its name again).
    ~TKVPublisher();
    TKVPublisher(const TKVPublisher &) = delete;
    TKVPublisher &operator=(const TKVPublisher &) = delete;

    // The job's Cancel, which ends the worker's waits here.
    void SetCancel(const TKVCancelToken *Token) { FCancel = Token; }
    // Runs on the worker with the outcome of a file (its target) whose times were lost at its naming.
    std::function<void(const QString &Target)> OnTimesLost;
    // Waits until every file handed over has its name, then runs the outcomes not run yet. False
    // when the job was cancelled and the waiting files were given up (see above).
    bool Flush();
    // Flushes, and lets the record of the folders with temporary names go: the job is over. Files
    // given up keep it until the flushing thread has dropped them, and no outcome runs after this.
    void Finish();
    // Target belongs to a file handed over whose outcome has not run yet, or differs from one only
    // in letter case: a drive that ignores case (FAT, exFAT) takes both for one name.
    bool IsPending(const QString &Target) const { return FTargets.contains(Target.toCaseFolded()); }
    int Waiting() const { return FHandedOver; }
    // Where the folders that this publisher's files wait in under temporary names are recorded.
    TKVPartRecord &Record();

    // One finished file handed over by KVCopyEntry.
    struct TItem
    {
        int Fd = -1; // owned from here on: open since before its data was written
        // The folder it was made in and is named in, shared by the files that wait there.
        std::shared_ptr<TKVTargetFolder> Folder;
        QByteArray Temp; // its temporary name in Folder; empty while it has none
        QString Target;
        bool Replace = false;
        bool DurableName = false;
        bool NoDisk = false;             // its file system keeps it in memory only: nothing to flush
        bool ByItself = false;           // its file system is flushed file by file (see flushesFileByFile)
        TKVPartRecord *Record = nullptr; // records the folders of its temporary names
        TDone Done;
        quint32 Error = 0;
        // The times set on it, and its last-write time as its file system then held it: a drive
        // that stamps the time of naming (fusefat) has them set again through the descriptor.
        bool KeepTimes = false;
        struct timespec Times[2] = {};
        struct timespec Stamped = {};
        bool TimesLost = false; // they could not be set again
        qint64 Bytes = 0;       // what its flush writes, for the batch's bound
        // Of a file whose name must be on the disk (a move's copy): the file itself, for taking
        // that name back should its outcome never run.
        std::pair<dev_t, ino_t> Id{0, 0};
        int Dir() const { return Folder ? Folder->Fd() : -1; }
    };
    // Hands a file over; waits first while the files that wait hold all the descriptors they may.
    // Runs the outcomes that are ready. False when the waiting files were given up: this one is
    // dropped too, and its outcome never runs.
    bool Add(TItem Item);

    // Brings one file to the disk and names it now; 0 or the error. Its descriptors are closed and
    // nothing of it is left but the named file; Done is not run.
    static quint32 Settle(TItem &Item);
    // Lets a file that will not be named go: its temporary name, if any, and its descriptors.
    static void Drop(TItem &Item);

    // Tests: called on the thread that named a file, right after, with its target and whether the
    // worker has given the waiting files up since.
    static inline std::function<void(const QString &Target, const std::atomic<bool> &GivenUp)> OnNamed;

private:
    struct TState;
    static void FlushLoop(const std::shared_ptr<TState> &State);
    bool Wait(std::unique_lock<std::mutex> &Lock, const std::function<bool()> &Ready);
    // Abandon: the outcomes of files named from now on are never collected.
    void RunOutcomes(bool Abandon = false);

    // Shared with the flushing thread, which may outlive this object (see the destructor).
    std::shared_ptr<TState> FState;
    std::thread FThread;
    const TKVCancelToken *FCancel = nullptr;
    // The worker's side.
    QHash<QString, int> FTargets; // case-folded, with how many wait under each
    int FHandedOver = 0;
};

} // namespace Korvabine
