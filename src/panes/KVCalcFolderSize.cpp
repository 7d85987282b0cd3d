/*
 * Measures folders in the background, one thread per folder, all sharing one cancel token that
 * Pause, Resume and Cancel act on. Each thread walks its folder with ScanFolderWhile and checks
 * the token at every step. When a thread finishes, a queued call brings its id back to WorkerDone
 * on the interface thread. WorkerDone takes the worker out of FThreads, waits for it and reports
 * either a size or a failure. Abort cancels, disconnects and waits for every thread, so nothing is
 * reported after it.
 */
#include "panes/KVCalcFolderSize.h"

#include "shell/KVFolderWalk.h"
#include "shell/KVShellUtils.h"

#include <QPointer>
#include <QThread>

class TKVCalcFolderSize::TKVFolderSizeThread : public QThread
{
public:
    TKVFolderSizeThread(quint64 Id, const QString &Folder, std::shared_ptr<Korvabine::TKVCancelToken> Token)
        : Id(Id), Folder(Folder), FToken(std::move(Token))
    {}
    ~TKVFolderSizeThread() override { wait(); }

    const quint64 Id;
    const QString Folder;
    qint64 Files = 0;
    qint64 Size = 0;
    bool Ok = false;
    bool Failed = false; // the folder could not be listed

protected:
    void run() override
    {
        // The lambda holds its own reference to the token for the whole walk.
        const auto token = FToken;
        Ok = pruvoShell::ScanFolderWhile(Folder, Files, Size, nullptr,
                                         [token] { return token->CheckPoint(); }) &&
             !token->IsCancelled();
        // A cancelled walk is neither Ok nor Failed, so WorkerDone reports nothing for it.
        Failed = !Ok && !token->IsCancelled();
    }

private:
    std::shared_ptr<Korvabine::TKVCancelToken> FToken;
};

TKVCalcFolderSize::TKVCalcFolderSize(QObject *Owner)
    : QObject(Owner), FToken(std::make_shared<Korvabine::TKVCancelToken>())
{}

TKVCalcFolderSize::~TKVCalcFolderSize()
{
    Abort();
}

void TKVCalcFolderSize::Start()
{
    // The list is kept aside because Abort clears Folders, and it is put back right after.
    const QStringList folders = Folders;
    Abort();
    Folders = folders;
    // A fresh token, since the old one stays cancelled after Abort.
    FToken = std::make_shared<Korvabine::TKVCancelToken>();
    FSuspended = false;
    for (const QString &folder : folders) {
        const quint64 id = ++FNextId;
        auto worker = std::make_unique<TKVFolderSizeThread>(id, folder, FToken);
        TKVFolderSizeThread *raw = worker.get();
        // Queued: the report runs on the interface thread after the worker has ended. By id, as a
        // report still queued after an abort must find nothing.
        connect(
            raw, &QThread::finished, this, [this, id] { WorkerDone(id); }, Qt::QueuedConnection);
        FThreads.push_back(std::move(worker));
        raw->start();
    }
}

void TKVCalcFolderSize::Abort()
{
    FToken->Cancel();
    for (auto &worker : FThreads) {
        // Disconnecting before the wait keeps this worker's finished signal from queuing a report;
        // a report queued earlier finds no matching id once FThreads is cleared.
        worker->disconnect(this);
        worker->wait();
    }
    FThreads.clear();
    Folders.clear();
    FSuspended = true;
}

void TKVCalcFolderSize::SetSuspended(bool Value)
{
    // Nothing runs to resume; a pause while idle only marks the calculator paused.
    if (Value == FSuspended || (!Value && !Running())) return;
    FSuspended = Value;
    if (Value)
        FToken->Pause();
    else
        FToken->Resume();
}

void TKVCalcFolderSize::WorkerDone(quint64 Id)
{
    auto it = std::find_if(FThreads.begin(), FThreads.end(), [Id](const auto &W) { return W->Id == Id; });
    if (it == FThreads.end()) return;
    std::unique_ptr<TKVFolderSizeThread> done = std::move(*it);
    FThreads.erase(it);
    done->wait();
    // Even a worker that ended on its own stays silent once the token is cancelled.
    if (FToken->IsCancelled()) return;
    // The file count is capped to fit the 32-bit Files parameter.
    if (done->Ok && OnFolderSize)
        OnFolderSize(this, done->Folder, quint64(done->Size), quint32(qMin<qint64>(done->Files, 0xFFFFFFFF)));
    else if (done->Failed && OnFolderSizeFailed)
        OnFolderSizeFailed(this, done->Folder);
}
