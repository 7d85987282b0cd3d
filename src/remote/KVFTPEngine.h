#pragma once
// Background transfers between the local disk and a remote server. A run is one worker thread:
// it expands folders into a work list (each folder's files before its sub-folders), creates the
// target folders, moves the files with progress, puts conflicts to the user through an asker,
// pauses at its next step and stops on abort, and posts KVM_FTPTRANSFERDONE when it ends. The run as
// a whole (bytes done of the total, the current file, speed) goes to a progress sink; the per-item
// steps of the work list go to OnTransferProgress.
//
// One connection belongs to one thread at a time: lending the pane's connection to a run is the
// engine's own (LendConnection); through the session contract an FTP run opens its own connection
// with the pane's settings, an SFTP run borrows the pane's client and holds the pane's in-use flag.

#include "core/KVCancelToken.h"
#include "core/QELCore.h"
#include "remote/KVFTPQueue.h"
#include "shell/KVFileTypes.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Nqelthreads {
class TQELThread;
}
namespace Korvabine {
class IKVAsker;
class IKVProgressSink;
} // namespace Korvabine

enum TKVFTPTransferState : int {
    ftsItemBegin = 0, // Value: the item's size; Source and Target its paths
    ftsItemWork = 1,  // Value: bytes of the current item so far
    ftsItemEnd = 2,
    ftsItemCount = 3, // Index -1, Value: items of the run
    ftsTotalSize = 4, // Index -1, Value: bytes of the run
};

class TKVFTPEngine;
class TKVFTPEnumerator;
class IKVRemoteSession;
using TKVFTPTransferProgressEvent = std::function<void(TKVFTPEngine *Sender, int Index, const QString &Source,
                                                       const QString &Target, int State, quint64 Value)>;

class TKVFTPEngine
{
public:
    explicit TKVFTPEngine(Nqelcore::TMessageHandle NotifyWindow = nullptr);
    ~TKVFTPEngine();
    TKVFTPEngine(const TKVFTPEngine &) = delete;
    TKVFTPEngine &operator=(const TKVFTPEngine &) = delete;

    TKVFTPQueue Queue;          // filled by the caller while no run is busy
    TKVFTPQueue FilesToProcess; // the work list of the last run

    // Runs on the interface thread while the worker waits.
    TKVFTPTransferProgressEvent OnTransferProgress;
    // Protocol lines of the run's FTP connection, delivered on the interface thread.
    std::function<void(TKVFTPEngine *Sender, const QString &Line, bool Received)> OnLog;
    // Asked about conflicts and new names (from the worker thread).
    Korvabine::IKVAsker *Asker = nullptr;
    // Told of each run: begun by TransferQueue, updated from the worker, ended on the interface
    // thread when the run is over (or when the engine goes). It must outlive the engine's runs;
    // it may pause or cancel a run through the engine's token.
    Korvabine::IKVProgressSink *ProgressSink = nullptr;

    // The runs that follow use the pane's connection, each in the way its protocol allows, and
    // start in the pane's current folder.
    void LendConnection(TKVFTPEnumerator &Source);
    // The same for a session the engine keeps (tests wrap a bare client in one): an FTP run
    // connects with its login, an SFTP run borrows its connection.
    void SetSession(std::unique_ptr<IKVRemoteSession> Session);

    // Starts a run; nothing happens without a client, while busy or with an empty queue.
    void TransferQueue();
    // The worker stops at its next step (also inside a file) until resumed.
    void PauseQueue();
    void ResumeQueue();
    bool GetSuspended() const;
    // Stops the run at its next step, also when paused.
    void Abort();
    bool Aborted() const { return FToken.IsCancelled(); }
    bool Busy() const { return FBusy.load(); }
    // Waits until no run is busy, keeping the interface thread's events going; false on time-out.
    bool WaitForIdle(int Milliseconds);

    int CurrentIndex = 0;
    qint64 TotalSize = 0;
    qint64 DoneSize = 0;
    qint64 FinishedSize = 0;
    qint64 CurrentBytes = 0;
    int ItemCount = 0;
    int StartedCount = 0;
    double Speed = 0; // kilobytes per second of the current item
    QString RemoteFolder;
    // Why the last run ended early; empty when it did not.
    QString LastErrorText;

    // Results of TransferItem.
    static constexpr int TransferDone = 0;
    static constexpr int TargetExists = 183;
    static constexpr int TransferAborted = 1223;
    static constexpr int IndexOutOfRange = 1413;

private:
    struct TTarget;

    void Execute();
    void RunSync(const std::function<void()> &Call);
    void Progress(int Index, const QString &Source, const QString &Target, int State, quint64 Value);
    // The item's name when given, else the run's bytes.
    void RunProgress(const QString &FileName = QString());
    void EndRunProgress();
    void BuildFilesToProcess();
    void QueueLocalDirRecurse(const QString &RemoteFolder, const QString &LocalFolder, const QString &Root,
                              int Depth);
    void QueueRemoteDirRecurse(const QString &RemoteFolder, const QString &LocalFolder, const QString &Root,
                               int Depth);
    void AddWork(const TKVFTPQueueItem &Item, const QString &Root);
    int TransferItem(int Index, int Answer);
    void UseConnection(IKVRemoteSession *Session);
    void UploadFolder(TKVFTPQueueItem &Item);
    void CheckLocalTarget(int Index, const QString &Path) const;
    void WorkBegin();
    void Work(qint64 Count);
    void WorkEnd();
    bool SourceIsNewer(const TKVFTPQueueItem &Item);
    bool ResumeAllowed(const TKVFTPQueueItem &Item);
    int AskFileExists(const TKVFTPQueueItem &Item, bool ResumeShown);
    bool AskNewName(QString &Target, const QString &LocalName);

    IKVRemoteSession *FOwner = nullptr;      // whose connection the next run uses
    std::unique_ptr<IKVRemoteSession> FKept; // a session given to keep
    std::unique_ptr<IKVRemoteSession> FRun;  // the running run's, from FOwner->Lend()
    Nqelcore::TMessageHandle FNotifyWindow = nullptr;
    std::unique_ptr<Nqelthreads::TQELThread> FThread;
    std::vector<QString> FLocalRoots; // per work item: the folder a download must stay inside
    Korvabine::TKVCancelToken FToken;
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FClosing{false};
    std::shared_ptr<std::atomic<bool>> FAlive;
    qint64 FItemStartMs = 0;
    Korvabine::IKVProgressSink *FRunSink = nullptr; // the sink of the run on (interface thread)
};
