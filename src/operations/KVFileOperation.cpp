/*
 * Holds the list of running jobs and the frame of a file job: numbering, cancel, starting the
 * worker, dispatching it, questions, calls onto the interface thread and progress. Run, on the
 * interface thread, normalizes the sources, sizes the results and destination names, begins
 * progress, then starts a thread that runs OnExecute. OnExecute prepares, runs the copy or the
 * delete, drops kept listings and announces the end. The destructor cancels and waits for that
 * thread before progress is ended, so the sink and the token outlive every worker call.
 */
#include "operations/KVFileOperation.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/KVProgressSink.h"
#include "core/formMsgBox.h"
#include "shell/KVFileTypes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace Korvabine {

namespace {
// Construction happens on the interface thread only, so the counter needs no lock.
int GJobCounter = 0;
} // namespace

// --- TKVBaseOperation ----------------------------------------------------------------------------

TKVBaseOperation::TKVBaseOperation(Nqelcore::TMessageHandle NotifyWnd)
    : FNotifyWnd(NotifyWnd), FId(++GJobCounter)
{}

TKVBaseOperation::~TKVBaseOperation() = default;

// False resets the token, which Run does before each start.
void TKVBaseOperation::SetCancel(bool Value)
{
    if (Value)
        FCancel.Cancel();
    else
        FCancel.Reset();
}

// --- TKVOperations -------------------------------------------------------------------------------

TKVOperations::~TKVOperations()
{
    // Through Clear, so each job leaves the list before its destructor runs.
    Clear();
}

int TKVOperations::Add(std::unique_ptr<TKVBaseOperation> Job)
{
    FList.push_back(std::move(Job));
    // The index holds only until an earlier entry is deleted: with jobs at 0, 1, 2, Delete(0)
    // moves the last one to 1.
    return int(FList.size()) - 1;
}

TKVBaseOperation *TKVOperations::GetItems(int Index) const
{
    return Index >= 0 && Index < int(FList.size()) ? FList[size_t(Index)].get() : nullptr;
}

void TKVOperations::Delete(int Index)
{
    if (Index < 0 || Index >= int(FList.size())) return;
    // Out of the list first: a job's destructor may run events that look at the list.
    std::unique_ptr<TKVBaseOperation> job = std::move(FList[size_t(Index)]);
    FList.erase(FList.begin() + Index);
}

void TKVOperations::Delete(TKVBaseOperation *Job)
{
    // A linear search by pointer that stops at the first match.
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == Job) {
            Delete(int(i));
            return;
        }
}

void TKVOperations::Clear()
{
    while (!FList.empty())
        Delete(int(FList.size()) - 1);
}

// --- TKVFileOperation: the contract --------------------------------------------------------------

TKVFileOperation::TKVFileOperation(QWidget *Owner, Nqelcore::TMessageHandle NotifyWnd)
    : TKVBaseOperation(NotifyWnd), FOwner(Owner)
{}

TKVFileOperation::~TKVFileOperation()
{
    // A job freed while its worker still runs (the program closing) stops the worker first; the
    // worker may be waiting for the interface thread, so events keep flowing while it ends.
    if (FThread && FThread->isRunning()) {
        FCancel.Cancel();
        // Waits in 20 ms slices; user input stays queued, so no click starts anything while the
        // job ends.
        while (!FThread->wait(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    CloseProgress();
}

void TKVFileOperation::Run()
{
    // Returns before the cancel is reset, so a running job's cancel is never undone by a second
    // Run.
    if (FSrcList.isEmpty() || IsRunning()) return;
    SetCancel(false);
    // "x/d/" (a drop or a paste keeps the slash) names the entry "d" itself, never its contents.
    for (QString &source : FSrcList)
        source = KVNormalizeSourcePath(source);
    if (FOptions & ofDestNames)
        for (QString &dest : FDestNames)
            if (!dest.isEmpty()) dest = KVNormalizeSourcePath(dest);
    // Every source reads NotProcessed until the worker records its result.
    FResults.assign(size_t(FSrcList.size()), KVOpResult::NotProcessed);
    // Without ofDestNames any given names are dropped and each source gets an empty one.
    if (!(FOptions & ofDestNames)) {
        FDestNames.clear();
        for (int i = 0; i < FSrcList.size(); ++i)
            FDestNames.append(QString());
    }
    // Pads a short list so every source has an entry: 3 sources and 1 name get 2 empty names
    // appended; extra names stay.
    while (FDestNames.size() < FSrcList.size())
        FDestNames.append(QString());
    // Begun before the thread starts, so no worker update reaches the sink ahead of Begin.
    ShowProgress();
    // The lambda holds this, which is why the destructor waits for the thread; a finished thread
    // of an earlier run is freed here.
    FThread.reset(QThread::create([this] { OnExecute(); }));
    FThread->start();
}

int TKVFileOperation::GetResult(int Index) const
{
    return Index >= 0 && Index < int(FResults.size()) ? FResults[size_t(Index)] : KVOpResult::NotProcessed;
}

bool TKVFileOperation::IsRunning() const
{
    return FThread && FThread->isRunning();
}

const TKVSrcFileInfo *TKVFileOperation::GetSrcInfo(int Index) const
{
    return Index >= 0 && Index < int(FSrcInfo.size()) ? FSrcInfo[size_t(Index)].get() : nullptr;
}

void TKVFileOperation::OnExecute()
{
    Prepare();
    // A cancel during Prepare skips the work, but the end is still announced.
    if (!FCancel.IsCancelled()) {
        if (FOperationType == otCopy || FOperationType == otMove)
            DoCopy();
        else if (FOperationType == otDelete)
            DoDelete();
    }
    // Listings of folders the walk never came to (declined, left, cancelled).
    FKept.Clear();
    // With FPostDoneMessage false neither the message nor the signal is sent.
    if (FPostDoneMessage) {
        if (FNotifyWnd)
            Nqelcore::PostMessage(FNotifyWnd, KVM_FILEOPERATIONDONE,
                                  quintptr(static_cast<TKVBaseOperation *>(this)), qintptr(FOperationType));
        emit OperationDone(this, int(FOperationType));
    }
}

// --- questions -----------------------------------------------------------------------------------

TKVAskAnswer TKVFileOperation::Ask(const TKVAskRequest &Request)
{
    // No asker gives a default-built answer.
    if (!FAsker) return TKVAskAnswer{};
    return FAsker->Ask(Request);
}

void TKVFileOperation::ErrorMessage(quint32 Code, const QString &Text, bool Notice)
{
    // The box reads label markup: the system's plain text keeps its brackets.
    const QString text = Text.isEmpty() ? KVEscapeLabelText(ErrorMessageText(Code, false)) : Text;
    TKVAskRequest request;
    request.Kind = TKVAskKind::ErrorContinue;
    request.Caption = KVLoadStr(QStringLiteral("TITLE_FILEOPERROR"), QStringLiteral("File Operation Error"));
    request.Text = text;
    request.Source = FLastSrcFile;
    request.Data.insert(QStringLiteral("code"), Code);
    // "ask" false: the box only reports, and its answer is not looked at.
    request.Data.insert(QStringLiteral("ask"), false);
    if (Notice) request.Data.insert(QStringLiteral("notice"), true);
    Ask(request);
}

bool TKVFileOperation::WantToContinue(const QString &Path)
{
    if (FOptions & ofNoAskContinue) return true;
    TKVAskRequest request;
    request.Kind = TKVAskKind::ErrorContinue;
    request.Text =
        KVFormat(KVLoadStr(QStringLiteral("MSG_WANTTOCONTINUE"),
                           QStringLiteral("%s\nError occurred while doing operation for this file. Do you "
                                          "want to keep working on the rest of the file/folder(s)?")),
                 KVEscapeLabelText(Path));
    request.Source = Path;
    request.Data.insert(QStringLiteral("ask"), true);
    // Any answer but IDYES, the default answer too, cancels the whole job.
    if (Ask(request).Code == IDYES) return true;
    SetCancel(true);
    return false;
}

// --- interface-thread calls ----------------------------------------------------------------------

void TKVFileOperation::RunOnInterface(const std::function<void()> &Call)
{
    // On the interface thread the call runs at once, since a blocking queued call to its own
    // thread would never return; from the worker it blocks until the call ends.
    if (QThread::currentThread() == thread())
        Call();
    else
        QMetaObject::invokeMethod(this, Call, Qt::BlockingQueuedConnection);
}

void TKVFileOperation::DoBeforeFile()
{
    // The lambda reads FLastSrcFile and FLastDestFile when it runs, while the worker waits, so
    // they cannot change under it.
    if (OnBeforeFile) RunOnInterface([this] { OnBeforeFile(this, FLastSrcFile, FLastDestFile); });
}

void TKVFileOperation::DoAfterFile()
{
    if (OnAfterFile) RunOnInterface([this] { OnAfterFile(this, FLastSrcFile, FLastDestFile); });
}

// --- progress ------------------------------------------------------------------------------------

bool TKVFileOperation::CopyProgress(qint64 Size, qint64 Done)
{
    // A call with nothing done counts nothing; the bar moves only when FileProgress answers true.
    if (Done > 0 && FCounter.FileProgress(quint64(Size), quint64(Done))) UpdateProgress2();
    // A cancel given during a pause is read right after CheckPoint, so the copy stops at once.
    if (FCancel.IsPaused()) FCancel.CheckPoint();
    return !FCancel.IsCancelled();
}

void TKVFileOperation::UpdateProgress1(const QString *Folder)
{
    TKVProgressView view;
    if (FOperationType != otDelete) view.To = KVFolderPart(FLastDestFile);
    if (Folder) {
        // The walk made the path from the folder and the name.
        view.From = *Folder;
        // The name is what follows the folder and its slash: folder "/a/b" and "/a/b/c.txt" give
        // sliced(5), "c.txt"; folder "/" gives sliced(1).
        view.FileName = FLastSrcFile.sliced(Folder->size() + (Folder->endsWith(u'/') ? 0 : 1));
    } else {
        view.From = KVFolderPart(FLastSrcFile);
        view.FileName = KVFileNamePart(FLastSrcFile);
    }
    // StartFile runs on every call, so each call counts one more file.
    view.Count = FCounter.StartFile();
    if (OnProgressStep) OnProgressStep(view);
    if (FProgress) FProgress->Update(view);
}

void TKVFileOperation::UpdateProgress2()
{
    TKVProgressView view;
    view.Percent = FCounter.Percent();
    // A negative percent sends nothing.
    if (view.Percent < 0) return;
    // A delete shows no remaining bytes.
    if (FOperationType != otDelete) view.Remaining = KVShortSizeText(FCounter.RemainingBytes());
    view.Done = qint64(FCounter.FDoneBytes);
    view.Total = qint64(FCounter.FTotalBytes);
    if (OnProgressStep) OnProgressStep(view);
    if (FProgress) FProgress->Update(view);
}

void TKVFileOperation::ShowProgress()
{
    // Without a sink nothing is begun, and CloseProgress then has nothing to end.
    if (!FProgress) return;
    TKVProgressStart start;
    start.Kind = TKVProgressKind::FileJob;
    // The sink gets the job's own token to cancel or pause with; it lives as long as the job.
    start.Token = &FCancel;
    switch (FOperationType) {
    case otCopy:
        start.Preparing = KVLoadStr(QStringLiteral("MSG_COPY_PREPARING"),
                                    QStringLiteral("Preparing for copying file/folder(s)"));
        start.Caption = KVLoadStr(QStringLiteral("COPYING"), QStringLiteral("Copying..."));
        break;
    case otMove:
        start.Preparing = KVLoadStr(QStringLiteral("MSG_MOVE_PREPARING"),
                                    QStringLiteral("Preparing for moving file/folder(s)"));
        start.Caption = KVLoadStr(QStringLiteral("MOVING"), QStringLiteral("Moving..."));
        break;
    // Delete, and any other type, get the delete texts.
    default:
        start.Preparing = KVLoadStr(QStringLiteral("MSG_DEL_PREPARING"),
                                    QStringLiteral("Preparing for deleting file/folder(s)"));
        start.Caption =
            (FOptions & ofRecycle)
                ? KVLoadStr(QStringLiteral("RECYCLING"), QStringLiteral("Sending to the RecycleBin..."))
                : KVLoadStr(QStringLiteral("DELETING"), QStringLiteral("Deleting..."));
        break;
    }
    // Marks the begun state so that End is called once only, by CloseProgress.
    FProgressBegun = true;
    FProgress->Begin(start);
}

void TKVFileOperation::CloseProgress()
{
    // Only after the worker is over: the sink hears nothing more of this job, and the token it was
    // handed goes with the job.
    if (!FProgress || !FProgressBegun) return;
    FProgressBegun = false;
    FProgress->End();
}

} // namespace Korvabine
