/*
 * Runs a queue of transfers on a worker thread over a session borrowed from the pane's connection.
 * TransferQueue takes the session, starts the progress sink and a new worker running Execute.
 * Execute connects, expands the queue into FilesToProcess by walking local or remote folders, and
 * records for each item the local root it must stay inside. It then transfers each item, looping
 * on a target conflict through the asker's answers. Calls into the interface go through RunSync
 * and are dropped once the engine is closing; when the run ends, every undone item gets a reason
 * and a message goes to the notify window.
 */
#include "remote/KVFTPEngine.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/KVProgressSink.h"
#include "core/QELThreads.h"
#include "operations/KVAskRequests.h"
#include "operations/KVExistsRules.h"
#include "operations/KVFileIO.h"
#include "operations/KVOperationTypes.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPPath.h"
#include "shell/KVRenameAt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Korvabine;
using Nqelthreads::TQELThread;

namespace {

constexpr int MaxFolderDepth = 256; // a server can nest a folder in itself without end
// The answer code AskNewName takes as acceptance of the rename dialog.
constexpr int kOK = 1;

// All fields stay false or zero for a path that does not exist.
struct TLocalStat
{
    bool Exists = false;
    bool IsLink = false;
    bool IsFolder = false;
    bool IsFile = false;
    qint64 Size = 0;
    TKVFileTime Time = 0;
};

// lstat comes first so a link is seen as a link; with Follow a link is then stat'ed through. A
// dangling link answers Exists and IsLink with IsFolder and IsFile false. Without Follow, a link's
// own lstat data is kept, so it is neither folder nor file.
TLocalStat LocalStat(const QString &Path, bool Follow)
{
    TLocalStat result;
    struct stat st;
    const QByteArray name = KVEncodeName(Path);
    if (::lstat(name.constData(), &st) != 0) return result;
    result.Exists = true;
    result.IsLink = S_ISLNK(st.st_mode);
    if (result.IsLink && Follow && ::stat(name.constData(), &st) != 0) return result;
    result.IsFolder = S_ISDIR(st.st_mode);
    result.IsFile = S_ISREG(st.st_mode);
    result.Size = qint64(st.st_size);
    result.Time = KVFileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return result;
}

// The canonical path with every link resolved, or empty when the path cannot be resolved (for
// instance, it does not exist); realpath allocates the buffer, which is freed here.
QString Resolved(const QString &Path)
{
    char *real = ::realpath(KVEncodeName(Path).constData(), nullptr);
    if (!real) return QString();
    const QString result = KVDecodeName(real);
    std::free(real);
    return result;
}

// The added slash keeps "/data/ab" from counting as inside "/data/a"; a root of "/" already ends
// in a slash, so every absolute path is inside it.
bool IsInside(const QString &Path, const QString &Root)
{
    return Path == Root || Path.startsWith(Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/'));
}

} // namespace

// FAlive is shared with the queued log calls, so one that runs after the engine is gone sees false
// and does nothing.
TKVFTPEngine::TKVFTPEngine(Nqelcore::TMessageHandle NotifyWindow)
    : FNotifyWindow(NotifyWindow), FAlive(std::make_shared<std::atomic<bool>>(true))
{}

TKVFTPEngine::~TKVFTPEngine()
{
    // Set first so log lines still queued are dropped; FClosing then makes RunSync skip its call,
    // and the cancel wakes a paused worker so the wait below can end.
    FAlive->store(false);
    FClosing = true;
    FToken.Cancel();
    if (FThread) {
        // The worker may be waiting for the interface thread; its calls do nothing now.
        while (!FThread->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FThread.reset();
    }
    // A run cut short here never ended its progress: the sink lets go of the token now.
    EndRunProgress();
}

// The engine owns this session; LendConnection instead drops any kept session and uses the
// enumerator's, which it does not own.
void TKVFTPEngine::SetSession(std::unique_ptr<IKVRemoteSession> Session)
{
    FKept = std::move(Session);
    UseConnection(FKept.get());
}

void TKVFTPEngine::LendConnection(TKVFTPEnumerator &Source)
{
    FKept.reset();
    UseConnection(Source.Session());
}

// With a null session FOwner is null and TransferQueue does nothing; a failing CurrentDir leaves
// RemoteFolder as it was.
void TKVFTPEngine::UseConnection(IKVRemoteSession *Session)
{
    FOwner = Session;
    if (!Session) return;
    // An aborted FTP transfer, and a run's own FTP connection, go back to the folder the pane is in.
    try {
        if (Session->Connected()) RemoteFolder = Session->CurrentDir();
    } catch (const std::exception &) {
    }
}

void TKVFTPEngine::TransferQueue()
{
    // Does nothing without an owner, during a run, with an empty queue, or when the owner has no
    // session to lend.
    if (!FOwner || FBusy.load() || Queue.GetCount() == 0) return;
    // The run's own connection (FTP), or the pane's lent to it (SFTP; none while the pane is in a
    // call on it).
    std::unique_ptr<IKVRemoteSession> run = FOwner->Lend();
    if (!run) return;
    FBusy = true;
    CurrentIndex = 0;
    // A new worker per run: the last one has ended its body (it cleared Busy last).
    if (FThread) {
        FThread->wait();
        FThread.reset();
    }
    FilesToProcess.Clear();
    FRun = std::move(run);
    std::shared_ptr<std::atomic<bool>> alive = FAlive;
    // Runs on the worker; each line is queued to the application object's thread and checked there
    // against the alive flag.
    FRun->SetLog([this, alive](const QString &Line, bool Received) {
        if (!OnLog) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, Line, Received] {
                if (alive->load() && OnLog) OnLog(this, Line, Received);
            },
            Qt::QueuedConnection);
    });
    // An abort also ends a wait for a server that has stopped answering.
    FRun->SetWaitHook([this] { return !FToken.IsCancelled(); });
    // Cleared only now, so an abort of the previous run does not stop this one, yet before the
    // worker starts.
    FToken.Reset();
    LastErrorText.clear();
    if (ProgressSink) {
        FRunSink = ProgressSink;
        Korvabine::TKVProgressStart start;
        start.Kind = Korvabine::TKVProgressKind::Transfer;
        start.Token = &FToken;
        FRunSink->Begin(start);
    }
    FThread = std::make_unique<TQELThread>(
        true, [this](TQELThread *, void *) { Execute(); }, nullptr);
    // Resume starts the worker, which runs Execute.
    FThread->Resume();
}

void TKVFTPEngine::PauseQueue()
{
    // A pause only means something while a run is going.
    if (FThread && FBusy.load()) FToken.Pause();
}

void TKVFTPEngine::ResumeQueue()
{
    FToken.Resume();
}

bool TKVFTPEngine::GetSuspended() const
{
    return FThread && FBusy.load() && FToken.IsPaused();
}

void TKVFTPEngine::Abort()
{
    // Cancel also wakes a paused worker, which then stops at once.
    FToken.Cancel();
}

// Pumps events while waiting, so a worker blocked in RunSync on this thread can go on; false when
// the time is up, else the ended worker is joined.
bool TKVFTPEngine::WaitForIdle(int Milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (FBusy.load()) {
        if (timer.elapsed() > Milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    if (FThread) FThread->wait();
    return true;
}

// Call is taken by reference, which holds only because SyncFunction returns after running it; the
// closing flag is checked again when the call runs, so one that started waiting before the
// destructor is dropped.
void TKVFTPEngine::RunSync(const std::function<void()> &Call)
{
    if (!FThread || FClosing.load()) return;
    FThread->SyncFunction([this, &Call](TQELThread *, void *) {
        if (!FClosing.load()) Call();
    });
}

// Index -1 carries run-wide values (item count, total size); the others belong to one item.
void TKVFTPEngine::Progress(int Index, const QString &Source, const QString &Target, int State, quint64 Value)
{
    if (!OnTransferProgress) return;
    RunSync([&] { OnTransferProgress(this, Index, Source, Target, State, Value); });
}

// With a name only the name is shown; with an empty name the run's done bytes, total and speed.
void TKVFTPEngine::RunProgress(const QString &FileName)
{
    // Set before the worker started and cleared only after it ended: the worker may read it.
    if (!FRunSink) return;
    Korvabine::TKVProgressView view;
    // An item's start names it; the bytes move with its data.
    view.FileName = FileName;
    if (FileName.isEmpty()) {
        view.Done = DoneSize;
        view.Total = TotalSize;
        view.Speed = Speed;
    }
    FRunSink->Update(view);
}

void TKVFTPEngine::EndRunProgress()
{
    // Cleared before End, so a second call (the destructor after Execute) does nothing.
    Korvabine::IKVProgressSink *sink = FRunSink;
    FRunSink = nullptr;
    if (sink) sink->End();
}

void TKVFTPEngine::Execute()
{
    DoneSize = FinishedSize = CurrentBytes = 0;
    StartedCount = 0;
    CurrentIndex = 0;
    try {
        // A failure to connect or list ends the whole run; the catches below keep its text for the
        // items.
        FRun->EnsureConnected(RemoteFolder);
        BuildFilesToProcess();
        int remembered = 0;
        for (int i = 0; i < FilesToProcess.GetCount() && !FToken.IsCancelled(); ++i) {
            if (!FToken.CheckPoint()) break;
            // A remembered Resume waits for the conflict: each target must still be the shorter one.
            int answer = remembered & eaResume ? 0 : remembered;
            bool cancel = false;
            for (;;) {
                // An item is tried again only after a conflict, each time with the answer chosen
                // below.
                const int r = TransferItem(i, answer);
                if (r == TransferAborted) {
                    cancel = true;
                    break;
                }
                if (r != TargetExists) break;
                TKVFTPQueueItem &item = *FilesToProcess.GetItem(i);
                int use = remembered;
                // A remembered Resume is checked per item and dropped where the target is not
                // shorter than the source, so the user is asked instead.
                if (use & eaResume && !ResumeAllowed(item)) use = 0;
                if (!use) {
                    use = AskFileExists(item, ResumeAllowed(item));
                    // Only an answer marked for all is remembered for later items.
                    if (use & eaApplyToAll) remembered = use;
                }
                if (use & eaCancel) {
                    item.ErrorText = QStringLiteral("Cancelled: the target exists.");
                    cancel = true;
                    break;
                }
                if (use & eaRename) {
                    // The rename changes the item's own target path, then the transfer is tried
                    // with no answer, so a new name that also exists brings the conflict back.
                    QString &target = item.Upload ? item.RemotePath : item.LocalPath;
                    const QString name = KVFileNamePart(item.Upload ? item.RemotePath : item.LocalPath);
                    if (!AskNewName(target, name)) {
                        // No new name: the conflict is put again, without the remembered answer.
                        if (remembered & eaRename) remembered = 0;
                        answer = 0;
                        continue;
                    }
                    answer = 0;
                    continue;
                }
                int effective = use & ~eaApplyToAll;
                // Overwrite-if-newer is settled per item by comparing the two times.
                if (effective & eaOverwriteNewer) effective = SourceIsNewer(item) ? eaOverwrite : eaSkip;
                if (effective & eaSkip) {
                    // A skipped item is marked done and its size counted as finished.
                    WorkEnd();
                    break;
                }
                answer = effective;
            }
            if (cancel) break;
        }
    } catch (const EKVRemoteError &e) {
        LastErrorText = e.Message();
    } catch (const std::exception &e) {
        LastErrorText = QString::fromLocal8Bit(e.what());
    }
    // Every item left undone says why: its own failure, or what ended the run before it.
    const QString notReached = FToken.IsCancelled() ? QStringLiteral("Not transferred: the run was aborted.")
                               : !LastErrorText.isEmpty()
                                   ? QStringLiteral("Not transferred: ") + LastErrorText
                                   : QStringLiteral("Not transferred: the run was cancelled.");
    for (int i = 0; i < FilesToProcess.GetCount(); ++i) {
        TKVFTPQueueItem &item = *FilesToProcess.GetItem(i);
        if (!item.Done && item.ErrorText.isEmpty())
            item.ErrorText = i == CurrentIndex && !LastErrorText.isEmpty() ? LastErrorText : notReached;
    }
    // The run's connection closes, or the lent one is the pane's again.
    FRun.reset();
    RunSync([this] { EndRunProgress(); });
    // Cleared after the sink has ended, so a new TransferQueue finds the old worker at the end of
    // its body.
    FBusy = false;
    if (FNotifyWindow) Nqelcore::PostMessage(FNotifyWindow, KVM_FTPTRANSFERDONE, quintptr(this), 0);
}

// FLocalRoots stays in step with FilesToProcess, so CheckLocalTarget can find an item's root by
// its index.
void TKVFTPEngine::AddWork(const TKVFTPQueueItem &Item, const QString &Root)
{
    auto copy = std::make_unique<TKVFTPQueueItem>(Item);
    FilesToProcess.Add(std::move(copy));
    FLocalRoots.push_back(Root);
}

void TKVFTPEngine::BuildFilesToProcess()
{
    const QString start = FRun->CurrentDir();
    TotalSize = 0;
    ItemCount = 0;
    FilesToProcess.Clear();
    FLocalRoots.clear();
    // Puts the server back in the folder the walk started from on every way out, exceptions
    // included; a failure doing so is ignored.
    struct TRestore
    {
        TKVFTPEngine *Self;
        QString Folder;
        ~TRestore()
        {
            try {
                if (Self->FRun->Connected()) Self->FRun->ChangeDir(Folder);
            } catch (...) {
            }
        }
    } restore{this, start};
    for (int i = 0; i < Queue.GetCount() && !FToken.IsCancelled(); ++i) {
        TKVFTPQueueItem *item = Queue.GetItem(i);
        // Downloads stay inside the folder the user chose for them.
        const QString root = KVFolderPart(item->LocalPath);
        // A folder is added before its contents, so it is made before anything is put in it.
        if (item->Folder) {
            item->Size = 0;
            AddWork(*item, root);
            if (item->Upload)
                QueueLocalDirRecurse(item->RemotePath, item->LocalPath, root, 0);
            else
                QueueRemoteDirRecurse(item->RemotePath, item->LocalPath, root, 0);
            continue;
        }
        if (item->Upload) {
            const TLocalStat st = LocalStat(item->LocalPath, true);
            item->Size = st.IsFile ? st.Size : 0;
        } else {
            // A size the server does not tell stays negative here and counts as 0 in the total
            // below.
            item->Size = FRun->Size(item->RemotePath);
        }
        AddWork(*item, root);
    }
    // A cancelled walk reports no totals.
    if (FToken.IsCancelled()) return;
    ItemCount = FilesToProcess.GetCount();
    for (int i = 0; i < ItemCount; ++i)
        TotalSize += qMax<qint64>(0, FilesToProcess.GetItem(i)->Size);
    Progress(-1, QString(), QString(), ftsItemCount, quint64(ItemCount));
    Progress(-1, QString(), QString(), ftsTotalSize, quint64(TotalSize));
}

void TKVFTPEngine::QueueLocalDirRecurse(const QString &Remote, const QString &Local, const QString &Root,
                                        int Depth)
{
    // An unreadable folder is passed over without error.
    if (Depth > MaxFolderDepth || FToken.IsCancelled()) return;
    DIR *dir = ::opendir(KVEncodeName(Local).constData());
    if (!dir) return;
    std::vector<std::pair<QString, TLocalStat>> entries;
    while (dirent *e = ::readdir(dir)) {
        const QString name = KVDecodeName(e->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QString path = KVJoinPath(Local, name);
        TLocalStat st = LocalStat(path, false);
        // Links into folders are not walked; a link to a file is sent as that file.
        if (st.IsLink) {
            st = LocalStat(path, true);
            if (!st.IsFile) continue;
        }
        entries.emplace_back(name, st);
    }
    ::closedir(dir);
    // Entries are read and the handle closed before recursing, so only one folder handle is open
    // at a time. Devices, sockets, dangling links and links to folders are left out.
    for (const auto &[name, st] : entries) {
        if (!st.IsFolder && !st.IsFile) continue;
        TKVFTPQueueItem item;
        item.LocalPath = KVJoinPath(Local, name);
        item.RemotePath = FTPPathCombineW(Remote, name);
        item.Upload = true;
        item.Folder = st.IsFolder;
        item.Size = st.IsFolder ? 0 : st.Size;
        AddWork(item, Root);
        if (st.IsFolder) QueueLocalDirRecurse(item.RemotePath, item.LocalPath, Root, Depth + 1);
    }
}

void TKVFTPEngine::QueueRemoteDirRecurse(const QString &Remote, const QString &Local, const QString &Root,
                                         int Depth)
{
    if (Depth > MaxFolderDepth || FToken.IsCancelled()) return;
    struct TEntry
    {
        QString Name;
        qint64 Size;
    };
    std::vector<TEntry> files;
    QStringList folders;
    // Files come first, then each folder followed by its contents; every entry that is not a
    // folder is queued as a file.
    for (const TKVRemoteEntry &f : FRun->List(Remote).Entries) {
        if (f.Kind == TKVRemoteKind::Folder)
            folders << f.Name;
        else
            files.push_back({f.Name, f.Size});
    }
    for (const TEntry &f : files) {
        TKVFTPQueueItem item;
        item.LocalPath = KVJoinPath(Local, f.Name);
        item.RemotePath = FTPPathCombineW(Remote, f.Name);
        item.Size = f.Size;
        AddWork(item, Root);
    }
    for (const QString &name : folders) {
        TKVFTPQueueItem item;
        item.LocalPath = KVJoinPath(Local, name);
        item.RemotePath = FTPPathCombineW(Remote, name);
        item.Folder = true;
        AddWork(item, Root);
        QueueRemoteDirRecurse(item.RemotePath, item.LocalPath, Root, Depth + 1);
    }
}

// Both the root and the target's folder are resolved through links before comparing. For example,
// a folder that is a link to /etc under root /home/u/dl resolves outside it and is refused. The
// target itself must not be a link, so a link placed at the file name cannot redirect the write.
void TKVFTPEngine::CheckLocalTarget(int Index, const QString &Path) const
{
    const QString root = Resolved(FLocalRoots[size_t(Index)]);
    const QString folder = KVFolderPart(Path);
    // A folder that could not be made is said as such, not as a place outside the chosen one.
    if (!LocalStat(folder, true).IsFolder)
        throw EKVRemoteError(QStringLiteral("No local folder to write into: ") + folder, true);
    const QString parent = Resolved(folder);
    if (root.isEmpty() || parent.isEmpty() || !IsInside(parent, root))
        throw EKVRemoteError(QStringLiteral("The target lies outside the chosen folder: ") + Path, true);
    if (LocalStat(Path, false).IsLink)
        throw EKVRemoteError(QStringLiteral("The target is a symbolic link: ") + Path, true);
}

void TKVFTPEngine::UploadFolder(TKVFTPQueueItem &Item)
{
    try {
        // A failure is passed on only when the path is not a folder afterwards.
        FRun->MakeDir(Item.RemotePath);
    } catch (const std::exception &) {
        // A folder that is already there is what was wanted: uploading into it goes on.
        if (!FRun->IsFolder(Item.RemotePath)) throw;
    }
}

// Answers IndexOutOfRange, TargetExists, TransferAborted or TransferDone; TargetExists leaves the
// choice to Execute. Overwrite wins over Resume when both bits are set.
int TKVFTPEngine::TransferItem(int Index, int Answer)
{
    if (Index < 0 || Index >= FilesToProcess.GetCount()) return IndexOutOfRange;
    FRun->EnsureConnected(RemoteFolder);
    CurrentIndex = Index;
    TKVFTPQueueItem &item = *FilesToProcess.GetItem(Index);
    item.ErrorText.clear();
    const bool overwrite = Answer & eaOverwrite;
    const bool resume = !overwrite && (Answer & eaResume);
    TKVTransferHooks hooks;
    hooks.Begin = [this] { WorkBegin(); };
    // Pausing holds the transfer right in its step, data connection and position kept.
    hooks.Work = [this](qint64 Count) {
        // A false answer stops the transfer on a cancel; a pause blocks here until resumed.
        if (!FToken.CheckPoint()) return false;
        Work(Count);
        return true;
    };
    try {
        if (item.Folder) {
            if (item.Upload) {
                UploadFolder(item);
            } else {
                CheckLocalTarget(Index, item.LocalPath);
                const QByteArray local = KVEncodeName(item.LocalPath);
                // mkdir runs only when nothing is there; EEXIST is accepted for a folder made
                // meanwhile, and the lstat check below still requires a real folder.
                if (!LocalStat(item.LocalPath, false).Exists && ::mkdir(local.constData(), 0777) != 0 &&
                    errno != EEXIST) {
                    const int error = errno;
                    // A name the drive refuses (a stick) is said as such.
                    if (KVNamingError(error, true, AT_FDCWD, local.constData()) == KVError::InvalidName)
                        throw EKVRemoteError(KVNameNotAcceptedText(item.LocalPath), true);
                    const QString why = QString::fromLocal8Bit(std::strerror(error));
                    throw EKVRemoteError(
                        QStringLiteral("The local folder cannot be made: %1: %2").arg(item.LocalPath, why),
                        true);
                }
                // Only a real folder takes the files (a file or a link in its place is no folder).
                if (!LocalStat(item.LocalPath, false).IsFolder)
                    throw EKVRemoteError(QStringLiteral("Not a folder: ") + item.LocalPath, true);
            }
            item.Done = 1;
            Progress(Index, QString(), QString(), ftsItemEnd, 0);
            return TransferDone;
        }
        if (item.Upload) {
            // An upload conflict is found here by asking the server; for a download, Get itself
            // answers false on one.
            if (!overwrite && !resume && FRun->Exists(item.RemotePath)) return TargetExists;
            FRun->Put(item.LocalPath, item.RemotePath, resume, hooks);
        } else {
            CheckLocalTarget(Index, item.LocalPath);
            if (!FRun->Get(item.RemotePath, item.LocalPath, overwrite, resume, hooks)) return TargetExists;
        }
    } catch (const EKVRemoteStopped &e) {
        item.ErrorText = e.Message();
        // The server goes back to the folder the run started in.
        try {
            // Errors going back are ignored: the item is already aborted.
            if (!RemoteFolder.isEmpty()) FRun->ChangeDir(RemoteFolder);
        } catch (...) {
        }
        return TransferAborted;
    } catch (const EKVRemoteError &e) {
        // Refused by the server (a denied file, or a name the server's encoding cannot carry), or a
        // local file that could not be had: the item stays not done, says why, and the run goes on.
        item.ErrorText = e.Message();
        // A refused item is left undone with its reason and the run goes on. Any other error
        // aborts after a cancel, else it ends the run in Execute.
        if (e.Refused()) return TransferDone;
        if (FToken.IsCancelled()) return TransferAborted;
        throw;
    }
    // Reached only after a folder is made or a file fully moved.
    WorkEnd();
    return TransferDone;
}

void TKVFTPEngine::WorkBegin()
{
    // Speed is measured from here, the start of the item's data.
    FItemStartMs = QDateTime::currentMSecsSinceEpoch();
    Speed = 0;
    CurrentBytes = 0;
    ++StartedCount;
    const TKVFTPQueueItem &item = *FilesToProcess.GetItem(CurrentIndex);
    const QString source = item.Upload ? item.LocalPath : item.RemotePath;
    const QString target = item.Upload ? item.RemotePath : item.LocalPath;
    Progress(CurrentIndex, source, target, ftsItemBegin, quint64(qMax<qint64>(0, item.Size)));
    RunProgress(KVFileNamePart(source));
}

void TKVFTPEngine::Work(qint64 Count)
{
    const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - FItemStartMs) / 1000;
    // In KiB a second over whole seconds, so under a second it stays at the 0 set by WorkBegin.
    // For example, 3145728 bytes after 2 s gives 3072 / 2 = 1536.
    if (elapsed > 0) Speed = double(Count / 1024) / double(elapsed);
    DoneSize = FinishedSize + Count;
    CurrentBytes = Count;
    Progress(CurrentIndex, QString(), QString(), ftsItemWork, quint64(Count));
    RunProgress();
}

void TKVFTPEngine::WorkEnd()
{
    TKVFTPQueueItem &item = *FilesToProcess.GetItem(CurrentIndex);
    item.Done = 1;
    // The item's declared size is counted, not the bytes moved; an unknown size counts as 0. A
    // last work event with that size precedes the end.
    FinishedSize += qMax<qint64>(0, item.Size);
    DoneSize = FinishedSize;
    CurrentBytes = qMax<qint64>(0, item.Size);
    Progress(CurrentIndex, QString(), QString(), ftsItemWork, quint64(CurrentBytes));
    Progress(CurrentIndex, QString(), QString(), ftsItemEnd, 0);
    RunProgress();
}

bool TKVFTPEngine::SourceIsNewer(const TKVFTPQueueItem &Item)
{
    const TKVFileTime local = LocalStat(Item.LocalPath, true).Time;
    // 0 when the server tells no time (no MDTM, a refused STAT): then the target is kept.
    const TKVFileTime remote = FRun->ModifiedTime(Item.RemotePath);
    // Servers give whole seconds.
    return Item.Upload ? KVIncomingIsNewer(local, remote, true) : KVIncomingIsNewer(remote, local, true);
}

// True only when the target is strictly shorter than the source: a 1000-byte source against a
// 400-byte target allows it, against 1000 bytes it does not. Any error, or a target size the
// server does not tell (-1), answers false. Only a download needs the server to support resuming.
bool TKVFTPEngine::ResumeAllowed(const TKVFTPQueueItem &Item)
{
    qint64 target = 0, source = 0;
    try {
        if (Item.Upload) {
            target = FRun->Size(Item.RemotePath);
            source = LocalStat(Item.LocalPath, true).Size;
        } else {
            target = LocalStat(Item.LocalPath, false).Size;
            source = Item.Size >= 0 ? Item.Size : FRun->Size(Item.RemotePath);
        }
    } catch (const std::exception &) {
        return false;
    }
    if (!FRun->ResumeSupported() && !Item.Upload) return false;
    return target >= 0 && source > target;
}

int TKVFTPEngine::AskFileExists(const TKVFTPQueueItem &Item, bool ResumeShown)
{
    // Without an asker, or once aborted, the conflict ends as a cancel.
    if (!Asker || FToken.IsCancelled()) return eaCancel;
    TKVAskRequest request = KVFileExistsRequest(Item.Upload ? Item.LocalPath : Item.RemotePath,
                                                Item.Upload ? Item.RemotePath : Item.LocalPath);
    request.Data.insert(QStringLiteral("folder"), false);
    request.Data.insert(QStringLiteral("resume"), ResumeShown);
    request.Data.insert(QStringLiteral("remote"), true);
    const TKVFileTime remoteTime = FRun->ModifiedTime(Item.RemotePath);
    // An upload's existing file is the remote one; a download's incoming file is the remote one,
    // with its size from the walk.
    if (Item.Upload) {
        request.Data.insert(QStringLiteral("existingSize"), FRun->Size(Item.RemotePath));
        request.Data.insert(QStringLiteral("existingTime"), remoteTime);
    } else {
        request.Data.insert(QStringLiteral("incomingSize"), Item.Size);
        request.Data.insert(QStringLiteral("incomingTime"), remoteTime);
    }
    const int bits = KVExistsAnswerBits(Asker->Ask(request));
    // Resume only where the dialog offered it.
    if ((bits & eaButtonMask) == eaResume && !ResumeShown) return eaCancel;
    return bits;
}

bool TKVFTPEngine::AskNewName(QString &Target, const QString &Name)
{
    if (!Asker || FToken.IsCancelled()) return false;
    const TKVAskAnswer answer = Asker->Ask(KVRenameAndCopyRequest(Target, Name));
    // Only a plain name in the same folder, one that can travel in a command.
    if (answer.Code != kOK || !KVIsSafeRemoteName(answer.Text)) return false;
    // The folder up to the last slash is kept: "/pub/a.txt" with "b.txt" becomes "/pub/b.txt"; a
    // target with no slash becomes the bare name.
    Target = Target.left(Target.lastIndexOf(QLatin1Char('/')) + 1) + answer.Text;
    return true;
}
