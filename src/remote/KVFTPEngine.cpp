#include "remote/KVFTPEngine.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/QELThreads.h"
#include "operations/KVExistsRules.h"
#include "operations/KVFileIO.h"
#include "operations/KVOperationTypes.h"
#include "remote/KVFTPClient.h"
#include "remote/KVFTPPath.h"
#include "remote/SimpleSFTP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

using namespace Korvabine;
using namespace Simplesftp;
using Nqelthreads::TQELThread;

namespace {

constexpr int MaxFolderDepth = 256; // a server can nest a folder in itself without end
constexpr int kOK = 1;

struct TLocalStat
{
    bool Exists = false;
    bool IsLink = false;
    bool IsFolder = false;
    bool IsFile = false;
    qint64 Size = 0;
    TKVFileTime Time = 0;
};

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

QString Resolved(const QString &Path)
{
    char *real = ::realpath(KVEncodeName(Path).constData(), nullptr);
    if (!real) return QString();
    const QString result = KVDecodeName(real);
    std::free(real);
    return result;
}

bool IsInside(const QString &Path, const QString &Root)
{
    return Path == Root || Path.startsWith(Root.endsWith(QLatin1Char('/')) ? Root : Root + QLatin1Char('/'));
}

qint64 WholeSeconds(TKVFileTime Time)
{
    return KVFileTime::ToUnixSeconds(Time);
}

} // namespace

TKVFTPEngine::TKVFTPEngine(Nqelcore::TMessageHandle NotifyWindow)
    : FNotifyWindow(NotifyWindow), FAlive(std::make_shared<std::atomic<bool>>(true))
{}

TKVFTPEngine::~TKVFTPEngine()
{
    FAlive->store(false);
    FClosing = true;
    FToken.Cancel();
    if (FThread) {
        // The worker may be waiting for the interface thread; its calls do nothing now.
        while (!FThread->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        FThread.reset();
    }
}

void TKVFTPEngine::SetFTPClient(TKVFTPClient *Client)
{
    FFTPTemplate = Client;
    if (!Client) return;
    FSFTP = nullptr;
    FSFTPInUse = nullptr;
    if (Client->Connected()) {
        try {
            RemoteFolder = Client->RetrieveCurrentDir();
        } catch (const std::exception &) {
        }
    }
}

void TKVFTPEngine::SetSFTPClient(TSimpleSFTP *Client, std::atomic<bool> *InUse)
{
    FSFTP = Client;
    FSFTPInUse = Client ? InUse : nullptr;
    if (!Client) return;
    FFTPTemplate = nullptr;
    try {
        RemoteFolder = KVNameFromWire(Client->GetCurrentDir());
    } catch (const std::exception &) {
    }
}

void TKVFTPEngine::TransferQueue()
{
    if ((!FFTPTemplate && !FSFTP) || FBusy.load() || Queue.GetCount() == 0) return;
    if (FSFTPInUse) {
        bool expected = false;
        // The pane may be inside a call on the same client; its flag tells.
        if (!FSFTPInUse->compare_exchange_strong(expected, true)) return;
    }
    FBusy = true;
    CurrentIndex = 0;
    // A new worker per run: the last one has ended its body (it cleared Busy last).
    if (FThread) {
        FThread->wait();
        FThread.reset();
    }
    FilesToProcess.Clear();
    if (FFTPTemplate) {
        FFTPSettings = std::make_unique<TKVFTPClient>();
        FFTPSettings->AssignSettings(*FFTPTemplate);
    }
    FToken.Reset();
    LastErrorText.clear();
    FThread = std::make_unique<TQELThread>(
        true, [this](TQELThread *, void *) { Execute(); }, nullptr);
    FThread->Resume();
}

void TKVFTPEngine::PauseQueue()
{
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

void TKVFTPEngine::RunSync(const std::function<void()> &Call)
{
    if (!FThread || FClosing.load()) return;
    FThread->SyncFunction([this, &Call](TQELThread *, void *) {
        if (!FClosing.load()) Call();
    });
}

void TKVFTPEngine::Progress(int Index, const QString &Source, const QString &Target, int State, quint64 Value)
{
    if (!OnTransferProgress) return;
    RunSync([&] { OnTransferProgress(this, Index, Source, Target, State, Value); });
}

void TKVFTPEngine::EnsureConnected()
{
    if (FSFTP) {
        if (!FSFTP->Connected()) throw ESFTPError(QStringLiteral("Not connected."));
        return;
    }
    if (!FFTPSettings) throw EKVFTPError(QStringLiteral("Not connected."));
    if (FFTP && FFTP->Connected()) return;
    if (!FFTP) {
        FFTP = std::make_unique<TKVFTPClient>();
        FFTP->AssignSettings(*FFTPSettings);
        std::shared_ptr<std::atomic<bool>> alive = FAlive;
        FFTP->OnLog = [this, alive](const QString &Line, bool Received) {
            if (!OnLog) return;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, alive, Line, Received] {
                    if (alive->load() && OnLog) OnLog(this, Line, Received);
                },
                Qt::QueuedConnection);
        };
    }
    // An abort also ends a wait for a server that has stopped answering.
    FFTP->OnWait = [this] { return !FToken.IsCancelled(); };
    FFTP->Connect();
    if (!RemoteFolder.isEmpty()) FFTP->ChangeDir(RemoteFolder);
}

void TKVFTPEngine::Execute()
{
    DoneSize = FinishedSize = CurrentBytes = 0;
    StartedCount = 0;
    CurrentIndex = 0;
    FFTP.reset();
    std::function<bool()> paneWait;
    if (FSFTP) {
        // The borrowed client waits under this run's abort, and under the pane's again afterwards.
        paneWait = FSFTP->OnWait;
        FSFTP->OnWait = [this] { return !FToken.IsCancelled(); };
    }
    QString stopReason;
    try {
        EnsureConnected();
        BuildFilesToProcess();
        int remembered = 0;
        for (int i = 0; i < FilesToProcess.GetCount() && !FToken.IsCancelled(); ++i) {
            if (!FToken.CheckPoint()) break;
            // A remembered Resume waits for the conflict: each target must still be the shorter one.
            int answer = remembered & eaResume ? 0 : remembered;
            bool cancel = false;
            for (;;) {
                const int r = TransferItem(i, answer);
                if (r == TransferAborted) {
                    cancel = true;
                    break;
                }
                if (r != TargetExists) break;
                TKVFTPQueueItem &item = *FilesToProcess.GetItem(i);
                int use = remembered;
                if (use & eaResume && !ResumeAllowed(item)) use = 0;
                if (!use) {
                    use = AskFileExists(item, ResumeAllowed(item));
                    if (use & eaApplyToAll) remembered = use;
                }
                if (use & eaCancel) {
                    item.ErrorText = QStringLiteral("Cancelled: the target exists.");
                    cancel = true;
                    break;
                }
                if (use & eaRename) {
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
                if (effective & eaOverwriteNewer) effective = SourceIsNewer(item) ? eaOverwrite : eaSkip;
                if (effective & eaSkip) {
                    WorkEnd();
                    break;
                }
                answer = effective;
            }
            if (cancel) break;
        }
    } catch (const ESFTPError &e) {
        LastErrorText = e.Message();
    } catch (const EKVFTPError &e) {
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
    if (FSFTP) FSFTP->OnWait = paneWait;
    if (FFTP) {
        FFTP->OnLog = nullptr;
        FFTP->Disconnect();
        FFTP.reset();
    }
    if (FSFTPInUse) FSFTPInUse->store(false);
    FBusy = false;
    if (FNotifyWindow) Nqelcore::PostMessage(FNotifyWindow, KVM_FTPTRANSFERDONE, quintptr(this), 0);
}

void TKVFTPEngine::AddWork(const TKVFTPQueueItem &Item, const QString &Root)
{
    auto copy = std::make_unique<TKVFTPQueueItem>(Item);
    FilesToProcess.Add(std::move(copy));
    FLocalRoots.push_back(Root);
}

void TKVFTPEngine::BuildFilesToProcess()
{
    const QString start = FSFTP ? KVNameFromWire(FSFTP->GetCurrentDir()) : FFTP->RetrieveCurrentDir();
    TotalSize = 0;
    ItemCount = 0;
    FilesToProcess.Clear();
    FLocalRoots.clear();
    struct TRestore
    {
        TKVFTPEngine *Self;
        QString Folder;
        ~TRestore()
        {
            try {
                if (Self->FSFTP)
                    Self->FSFTP->SetCurrentDir(KVWireName(Folder));
                else if (Self->FFTP && Self->FFTP->Connected())
                    Self->FFTP->ChangeDir(Folder);
            } catch (...) {
            }
        }
    } restore{this, start};
    for (int i = 0; i < Queue.GetCount() && !FToken.IsCancelled(); ++i) {
        TKVFTPQueueItem *item = Queue.GetItem(i);
        // Downloads stay inside the folder the user chose for them.
        const QString root = KVFolderPart(item->LocalPath);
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
            item->Size = RemoteSize(item->RemotePath);
        }
        AddWork(*item, root);
    }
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
    if (FSFTP) {
        TSFTPFileList list;
        FSFTP->ListDir(KVWireName(Remote), list);
        for (int i = 0; i < list.Count(); ++i) {
            const QString name = KVNameFromWire(list.Files(i)->FileName);
            if (!KVIsSafeRemoteName(name)) continue;
            if (list.Files(i)->file_type == SFTP_TYPE_DIRECTORY)
                folders << name;
            else
                files.push_back({name, list.Files(i)->size});
        }
    } else {
        FFTP->ChangeDir(Remote);
        const TKVFTPListing listing = FFTP->ListParsed();
        for (const TKVFTPListItem &f : listing.Items) {
            if (f.ItemType == TKVFTPItemType::Folder)
                folders << f.FileName;
            else
                files.push_back({f.FileName, f.Size});
        }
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

qint64 TKVFTPEngine::RemoteSize(const QString &Path)
{
    if (FSFTP) return FSFTP->GetFileSize(KVWireName(Path));
    return FFTP->Size(Path);
}

TKVFileTime TKVFTPEngine::RemoteTime(const QString &Path)
{
    try {
        if (FSFTP) {
            TSFTPFileAttributes attributes;
            FSFTP->GetFileAtributes(KVWireName(Path), attributes, false);
            return KVFileTime::FromUnix(attributes.mtime);
        }
        return FFTP->ModifiedTime(Path);
    } catch (const EKVFTPReplyError &) {
        return 0;
    } catch (const ESFTPError &) {
        return 0;
    }
}

bool TKVFTPEngine::RemoteExists(const QString &Path)
{
    if (FSFTP) return FSFTP->FileExists(KVWireName(Path));
    if (FFTP->Size(Path) >= 0) return true;
    try {
        const QStringList names = FFTP->List(Path, false);
        return names.size() == 1;
    } catch (const EKVFTPReplyError &) {
        return false;
    }
}

void TKVFTPEngine::CheckLocalTarget(int Index, const QString &Path) const
{
    const QString root = Resolved(FLocalRoots[size_t(Index)]);
    const QString parent = Resolved(KVFolderPart(Path));
    if (root.isEmpty() || parent.isEmpty() || !IsInside(parent, root))
        throw EKVFTPLocalError(QStringLiteral("The target lies outside the chosen folder: ") + Path);
    if (LocalStat(Path, false).IsLink)
        throw EKVFTPLocalError(QStringLiteral("The target is a symbolic link: ") + Path);
}

void TKVFTPEngine::UploadFolder(TKVFTPQueueItem &Item)
{
    try {
        if (FSFTP)
            FSFTP->CreateDir(KVWireName(Item.RemotePath));
        else
            FFTP->MakeDir(Item.RemotePath);
    } catch (const std::exception &) {
        // A folder that is already there is what was wanted: uploading into it goes on.
        bool exists = false;
        if (FSFTP) {
            try {
                TSFTPFileAttributes attributes;
                FSFTP->GetFileAtributes(KVWireName(Item.RemotePath), attributes, true);
                exists = attributes.file_type == SFTP_TYPE_DIRECTORY;
            } catch (const ESFTPError &) {
            }
        } else if (FFTP && FFTP->Connected()) {
            try {
                FFTP->ChangeDir(Item.RemotePath);
                exists = true;
                FFTP->ChangeDir(RemoteFolder.isEmpty() ? QStringLiteral("/") : RemoteFolder);
            } catch (const EKVFTPReplyError &) {
            }
        }
        if (!exists) throw;
    }
}

int TKVFTPEngine::TransferItem(int Index, int Answer)
{
    if (Index < 0 || Index >= FilesToProcess.GetCount()) return IndexOutOfRange;
    EnsureConnected();
    CurrentIndex = Index;
    TKVFTPQueueItem &item = *FilesToProcess.GetItem(Index);
    item.ErrorText.clear();
    const bool overwrite = Answer & eaOverwrite;
    const bool resume = !overwrite && (Answer & eaResume);
    try {
        if (item.Folder) {
            if (item.Upload) {
                UploadFolder(item);
            } else {
                CheckLocalTarget(Index, item.LocalPath);
                const TLocalStat st = LocalStat(item.LocalPath, false);
                if (!st.Exists) ::mkdir(KVEncodeName(item.LocalPath).constData(), 0777);
            }
            item.Done = 1;
            Progress(Index, QString(), QString(), ftsItemEnd, 0);
            return TransferDone;
        }
        if (item.Upload) {
            if (!overwrite && !resume && RemoteExists(item.RemotePath)) return TargetExists;
            if (FSFTP) {
                const qint64 start = resume ? FSFTP->GetFileSize(KVWireName(item.RemotePath)) : 0;
                WorkBegin();
                FSFTP->PutFile(item.LocalPath, KVWireName(item.RemotePath), false, !resume, resume, start,
                               [this](void *, qint64 Current, qint64) {
                                   if (!FToken.CheckPoint()) return false;
                                   Work(Current);
                                   return true;
                               });
            } else {
                const qint64 start = resume ? qMax<qint64>(0, FFTP->Size(item.RemotePath)) : 0;
                WorkBegin();
                FFTP->OnWork = [this](qint64 Count) { Work(Count); };
                FFTP->Put(item.LocalPath, item.RemotePath, resume, start);
                FFTP->OnWork = nullptr;
            }
        } else {
            CheckLocalTarget(Index, item.LocalPath);
            if (FSFTP) {
                const TLocalStat st = LocalStat(item.LocalPath, false);
                if (!overwrite && !resume && st.Exists) return TargetExists;
                const qint64 start = resume ? st.Size : 0;
                WorkBegin();
                FSFTP->GetFile(KVWireName(item.RemotePath), item.LocalPath, false, !resume, resume, start,
                               [this](void *, qint64 Current, qint64) {
                                   if (!FToken.CheckPoint()) return false;
                                   Work(Current);
                                   return true;
                               });
                // A short file is never taken for a finished one.
                const qint64 expected = FSFTP->GetFileSize(KVWireName(item.RemotePath));
                if (LocalStat(item.LocalPath, false).Size != expected)
                    throw ESFTPError(QStringLiteral("The transfer ended early: ") + item.RemotePath);
            } else {
                WorkBegin();
                FFTP->OnWork = [this](qint64 Count) { Work(Count); };
                FFTP->Get(item.RemotePath, item.LocalPath, overwrite, resume);
                FFTP->OnWork = nullptr;
            }
        }
    } catch (const EKVFTPFileAlreadyExists &) {
        if (FFTP) FFTP->OnWork = nullptr;
        return TargetExists;
    } catch (const EKVFTPAbort &) {
        FFTP->OnWork = nullptr;
        item.ErrorText = QStringLiteral("Aborted.");
        try {
            if (!RemoteFolder.isEmpty()) FFTP->ChangeDir(RemoteFolder);
        } catch (...) {
        }
        return TransferAborted;
    } catch (const EKVFTPReplyError &e) {
        // Refused by the server (a denied file), or a name the server's encoding cannot carry: the
        // item stays not done, says why, and the run goes on.
        if (FFTP) FFTP->OnWork = nullptr;
        item.ErrorText = e.Message();
        return TransferDone;
    } catch (const EKVFTPLocalError &e) {
        if (FFTP) FFTP->OnWork = nullptr;
        item.ErrorText = e.Message();
        return TransferDone;
    } catch (const ESFTPError &e) {
        item.ErrorText = e.Message();
        if (FToken.IsCancelled()) return TransferAborted;
        throw;
    }
    WorkEnd();
    return TransferDone;
}

void TKVFTPEngine::WorkBegin()
{
    FItemStartMs = QDateTime::currentMSecsSinceEpoch();
    Speed = 0;
    CurrentBytes = 0;
    ++StartedCount;
    const TKVFTPQueueItem &item = *FilesToProcess.GetItem(CurrentIndex);
    const QString source = item.Upload ? item.LocalPath : item.RemotePath;
    const QString target = item.Upload ? item.RemotePath : item.LocalPath;
    Progress(CurrentIndex, source, target, ftsItemBegin, quint64(qMax<qint64>(0, item.Size)));
}

void TKVFTPEngine::Work(qint64 Count)
{
    // Pausing holds the transfer right here, data connection and position kept.
    if (!FToken.CheckPoint() && FFTP) throw EKVFTPAbort();
    const qint64 elapsed = (QDateTime::currentMSecsSinceEpoch() - FItemStartMs) / 1000;
    if (elapsed > 0) Speed = double(Count / 1024) / double(elapsed);
    DoneSize = FinishedSize + Count;
    CurrentBytes = Count;
    Progress(CurrentIndex, QString(), QString(), ftsItemWork, quint64(Count));
}

void TKVFTPEngine::WorkEnd()
{
    TKVFTPQueueItem &item = *FilesToProcess.GetItem(CurrentIndex);
    item.Done = 1;
    FinishedSize += qMax<qint64>(0, item.Size);
    DoneSize = FinishedSize;
    CurrentBytes = qMax<qint64>(0, item.Size);
    Progress(CurrentIndex, QString(), QString(), ftsItemWork, quint64(CurrentBytes));
    Progress(CurrentIndex, QString(), QString(), ftsItemEnd, 0);
}

bool TKVFTPEngine::SourceIsNewer(const TKVFTPQueueItem &Item)
{
    const TKVFileTime local = LocalStat(Item.LocalPath, true).Time;
    const TKVFileTime remote = RemoteTime(Item.RemotePath);
    // Servers give whole seconds.
    return Item.Upload ? WholeSeconds(local) > WholeSeconds(remote)
                       : WholeSeconds(remote) > WholeSeconds(local);
}

bool TKVFTPEngine::ResumeAllowed(const TKVFTPQueueItem &Item)
{
    qint64 target = 0, source = 0;
    try {
        if (Item.Upload) {
            target = RemoteSize(Item.RemotePath);
            source = LocalStat(Item.LocalPath, true).Size;
        } else {
            target = LocalStat(Item.LocalPath, false).Size;
            source = Item.Size >= 0 ? Item.Size : RemoteSize(Item.RemotePath);
        }
    } catch (const std::exception &) {
        return false;
    }
    if (FFTP && !FFTP->ResumeSupported() && !Item.Upload) return false;
    return target >= 0 && source > target;
}

int TKVFTPEngine::AskFileExists(const TKVFTPQueueItem &Item, bool ResumeShown)
{
    if (!Asker || FToken.IsCancelled()) return eaCancel;
    TKVAskRequest request;
    request.Kind = TKVAskKind::FileExists;
    request.Source = Item.Upload ? Item.LocalPath : Item.RemotePath;
    request.Target = Item.Upload ? Item.RemotePath : Item.LocalPath;
    request.Data.insert(QStringLiteral("folder"), false);
    request.Data.insert(QStringLiteral("resume"), ResumeShown);
    request.Data.insert(QStringLiteral("remote"), true);
    const TKVFileTime remoteTime = RemoteTime(Item.RemotePath);
    if (Item.Upload) {
        request.Data.insert(QStringLiteral("existingSize"), RemoteSize(Item.RemotePath));
        request.Data.insert(QStringLiteral("existingTime"), remoteTime);
    } else {
        request.Data.insert(QStringLiteral("incomingSize"), Item.Size);
        request.Data.insert(QStringLiteral("incomingTime"), remoteTime);
    }
    const TKVAskAnswer answer = Asker->Ask(request);
    int bits = answer.Code;
    if (answer.ApplyToAll) bits |= eaApplyToAll;
    const int button = bits & eaButtonMask;
    // Exactly one button the conflict allows; anything else (the dialog closed) cancels.
    if (button == 0 || (button & (button - 1)) != 0 || button == eaCancel) return eaCancel;
    if (button == eaResume && !ResumeShown) return eaCancel;
    return bits;
}

bool TKVFTPEngine::AskNewName(QString &Target, const QString &Name)
{
    if (!Asker || FToken.IsCancelled()) return false;
    TKVAskRequest request;
    request.Kind = TKVAskKind::Rename;
    request.Caption = KVLoadStr(QStringLiteral("TITLE_RENAME_AND_COPY"), QStringLiteral("Rename and Copy"));
    request.Text = KVFormat(KVLoadStr(QStringLiteral("MSG_RENAME_AND_COPY"),
                                      QStringLiteral("Type a new name.\nThis file will be copied with a new "
                                                     "name.\nOriginal filename:%s")),
                            Name);
    request.Source = Target;
    request.Data.insert(QStringLiteral("name"), Name);
    const TKVAskAnswer answer = Asker->Ask(request);
    // Only a plain name in the same folder, one that can travel in a command.
    if (answer.Code != kOK || !KVIsSafeRemoteName(answer.Text)) return false;
    Target = Target.left(Target.lastIndexOf(QLatin1Char('/')) + 1) + answer.Text;
    return true;
}
