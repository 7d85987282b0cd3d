// The delete side of a file job: plain delete, the Trash and shredding, with confirmations for
// read-only and hidden items.

#include "operations/KVFileOperation.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "operations/KVFileAt.h"
#include "operations/formDelConfirm.h"
#include "panes/tree/formFolderTree.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTrash.h"
#include "shell/KVTrashTexts.h"

#include <QEventLoop>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

namespace Korvabine {

using namespace FileAt;

namespace {
constexpr quint32 kProtectedBits = KVAttr::ReadOnly | KVAttr::Hidden | KVAttr::System;
// How the walk and its count list a folder: they must agree for the count's listing to serve.
constexpr int kWalkFlags = lfMounts | lfInodeOrder;

using pruvoShell::TKVTrashPlace;

// Why Path is not sent to the Trash, where it lies in one; empty otherwise.
QString notToTrashText(const QString &Path)
{
    const TKVTrashPlace place = pruvoShell::KVTrashPlace(Path);
    return place == TKVTrashPlace::Outside
               ? QString()
               : pruvoShell::KVNotToTrashText(Path, place == TKVTrashPlace::TrashFolder);
}

// Why Path did not go to the Trash where a code would not say: the Trash folder is a link, no folder
// or someone else's.
QString unusableTrashText(int Options, const QString &Path, int Result)
{
    return (Options & ofRecycle) && Result == int(KVError::AccessDenied)
               ? pruvoShell::KVUnusableTrashText(Path)
               : QString();
}
} // namespace

void TKVFileOperation::DoDelete()
{
    for (int i = 0; i < FSrcList.size() && !FCancel.IsCancelled(); ++i) {
        if (FCancel.IsPaused() && !FCancel.CheckPoint()) break;
        const QString path = FSrcList.at(i);
        int &result = FResults[size_t(i)];
        const TKVSrcFileInfo *record = GetSrcInfo(i);
        const TKVFoundEntry *found = FoundSource(i);
        const bool folder = !found && record && record->IsFolder && KVStatEntry(path).IsFolder;
        // Nothing a Trash holds goes into a Trash: it would only scramble it. The trash command
        // deletes such items for good, asked as such, before a job is made. A file the Trash
        // refuses itself; a folder is looked at before the walk goes into it.
        QString refused = folder && (FOptions & ofRecycle) ? notToTrashText(path) : QString();
        if (!refused.isEmpty()) {
            FLastSrcFile = path;
            result = int(KVError::NotSupported);
            if (FCounter.RaiseTo(FCounter.FDoneBytes + record->Size, FCounter.FDoneCount + record->FileCount))
                UpdateProgress2();
        } else if (found) {
            result = DeleteOneFile(path, found);
        } else if (folder) {
            // A Trash's files deleted for good take the records of the items that went with them.
            const pruvoShell::TKVTrashFilesRecords records(FOptions & ofRecycle ? QString() : path);
            const quint64 bytes = FCounter.FDoneBytes;
            const int count = FCounter.FDoneCount;
            result = DeleteFolder(path);
            records.ForgetGone();
            // A folder counts in full, whatever was kept inside it.
            if (FCounter.RaiseTo(bytes + record->Size, count + record->FileCount)) UpdateProgress2();
        } else {
            result = DeleteOneFile(path);
            if (result == int(KVError::NotSupported) && (FOptions & ofRecycle))
                refused = notToTrashText(path);
        }
        // An item of a Trash deleted for good takes its record along.
        if (result == 0 && !(FOptions & ofRecycle)) pruvoShell::KVForgetTrashRecord(path);
        if (!FCancel.IsCancelled() && result > 0) {
            if (refused.isEmpty()) refused = unusableTrashText(FOptions, path, result);
            if (!(FOptions & ofNoErrorBox)) ErrorMessage(quint32(result), refused);
            if (!IsLast(i)) WantToContinue(path);
        }
    }
    FRemovePool.reset();
}

int TKVFileOperation::DelConfirm(quint32 Attributes)
{
    if (FOptions & ofNoDelConfirm) return daAll;
    if (FCancel.IsCancelled()) return daCancel;
    TKVAskRequest request;
    request.Kind = TKVAskKind::DeleteConfirm;
    request.Caption = KVLoadStr(QStringLiteral("TITLE_DELCONFIRM"), QStringLiteral("Delete Confirmation"));
    request.Source = FLastSrcFile;
    request.Data.insert(QStringLiteral("attributes"), Attributes);
    const int code = Ask(request).Code;
    switch (code) {
    case daNo:
    case daYes:
    case daAll:
        return code;
    default:
        return daCancel;
    }
}

int TKVFileOperation::FillZeroFile(int Folder, const char *Name)
{
    const quint32 err =
        KVZeroFillFileAt(Folder, Name, [this](qint64 size, qint64 done) { return CopyProgress(size, done); });
    return int(err);
}

int TKVFileOperation::ShredFile(const QString &Path, const TKVEntryStat &St, const TKVOpenFolder *In,
                                size_t K, bool &Advanced)
{
    // Through the walk's folder, or for a listed file the folder its path names: every step below
    // meets the same entry, never one a link put on the way leads to.
    TFd own(-1);
    QByteArray ownName;
    int dir = -1;
    const char *name = nullptr;
    if (In) {
        dir = In->Fd();
        name = In->NativeName(K);
    } else {
        const QString folder = KVFolderPart(Path);
        const TAt at(KVNativePath(folder.isEmpty() ? QStringLiteral(".") : folder));
        if (at.Error()) return int(KVErrnoToError(at.Error()));
        own.Fd = ::openat(at.Dir(), at.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (own.Fd < 0) return int(lastError());
        dir = own.Fd;
        ownName = KVNativePath(KVFileNamePart(Path));
        name = ownName.constData();
    }
    if (dir < 0) return int(KVError::PathNotFound);
    // A read-only file is opened for its overwrite; one that stays gets its own mode back.
    struct stat before;
    const bool opened = (St.Attributes & KVAttr::ReadOnly) &&
                        ::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(before.st_mode) &&
                        chmodNoFollow(dir, name, mode_t(0600)) == 0;
    QByteArray victim(name);
    int result = 0;
    const int r = FillZeroFile(dir, name);
    if (FCancel.IsCancelled()) {
        result = KVOpResult::Cancelled;
    } else if (r != 0) {
        // Not overwritten whole: the file stays, and the failure is reported.
        result = r;
    } else {
        Advanced = true;
        const QByteArray random = KVRandomFileNameAt(dir);
        if (renameNoReplaceAt(dir, name, dir, random.constData()) == 0) victim = random;
        result = ::unlinkat(dir, victim.constData(), 0) == 0 ? 0 : int(lastError());
    }
    if (opened && result != 0) chmodNoFollow(dir, victim.constData(), before.st_mode & 07777);
    return result;
}

const TKVFoundEntry *TKVFileOperation::FoundSource(int Index) const
{
    return size_t(Index) < FSrcFound.size() && FSrcFound[size_t(Index)].IsSet() ? &FSrcFound[size_t(Index)]
                                                                                : nullptr;
}

int TKVFileOperation::DeleteOneFile(const QString &Path, const TKVFoundEntry *Found, const TKVOpenFolder *In,
                                    size_t K, const QString *Folder, const quint32 *Removed)
{
    FLastSrcFile = Path;
    UpdateProgress1(Folder);
    DoBeforeFile();
    if (FDelAnswer != daAll) FDelAnswer = 0;
    const bool shred = FOptions & ofShred;
    // Only a question or a shred needs to know the file first; one removed ahead was looked at then.
    const bool mayAsk = !Removed && FDelAnswer != daAll && !(FOptions & ofNoDelConfirm);
    const TKVEntryStat st = !mayAsk && !shred ? TKVEntryStat() : In ? In->Stat(K) : KVStatEntry(Path);
    if (st.Exists && (st.Attributes & kProtectedBits) && mayAsk) FDelAnswer = DelConfirm(st.Attributes);
    int result = 0;
    bool advanced = false; // a shredded file moved the bar while it was written
    if (Removed) {
        result = int(*Removed);
    } else if (FCancel.IsCancelled() || FDelAnswer == daCancel) {
        SetCancel(true);
        result = KVOpResult::Cancelled;
    } else if (FDelAnswer == daNo) {
        result = KVOpResult::Skipped;
    } else if (!FExcludeNames.isEmpty() &&
               FExcludeNames.contains(KVFileNamePart(Path), Qt::CaseInsensitive)) {
        result = KVOpResult::Excluded;
    } else if (FOptions & ofRecycle) {
        // The Trash or nothing: a file that cannot go there stays where it is. A file the walk
        // found goes from the folder it holds, never by its path, which may lead elsewhere by now;
        // the walk looked at each folder it entered, so that none lies in a Trash. Listed files
        // of one folder share its place, looked at once.
        result = int(In ? pruvoShell::KVMoveToTrashAt(In->Fd(), QByteArray(In->NativeName(K)), Path, true)
                        : FTrashSender.Send(Path));
    } else if (shred && st.Exists && !st.IsLink) {
        result = ShredFile(Path, st, In, K, advanced);
    } else {
        result = int(Found ? KVRemoveFoundEntry(*Found) : In ? In->Remove(K, false) : KVRemoveFile(Path));
    }
    if (!FCancel.IsCancelled()) {
        bool changed = false;
        if (!shred)
            changed = FCounter.AddDone(1);
        else if (!advanced)
            changed = FCounter.AddDone(quint64(st.Size));
        if (changed) UpdateProgress2();
    }
    DoAfterFile();
    return result;
}

int TKVFileOperation::DeleteFolder(const QString &Path)
{
    const TKVEntryStat st = KVStatEntry(Path);
    // A link, or anything that is not a folder, goes as itself; what a link points to stays.
    if (!st.IsFolder) return st.Exists ? int(KVRemoveFile(Path)) : int(KVError::FileNotFound);
    int outcome = 0;
    if (!MayEnterFolder(Path, st.Attributes, outcome, KVOpResult::Skipped))
        return outcome == int(KVOpResult::Cancelled) ? KVOpResult::NotProcessed : outcome;
    const bool keep = FOptions & ofKeepFolder && FOperationType == otDelete;
    // A folder that stays is listed afresh: what came into it since the count goes too.
    TKVKeptListings *kept = keep ? nullptr : KeptListings();
    for (;;) {
        TKVOpenFolder open;
        if (!open.Open(Path, nullptr, kWalkFlags, true, nullptr, 0, kept)) return KVOpResult::NotProcessed;
        int r = DeleteDir(Path, open);
        // A walk cut short by a cancel has not deleted the folder.
        if (r == 0 && FCancel.IsCancelled()) r = KVOpResult::Cancelled;
        if (r != 0 || keep) return r;
        r = int(KVRemoveFolder(Path));
        // The count's listing missed what came since: listed afresh, that goes too.
        if (r != int(KVError::DirNotEmpty) || !open.FromCount()) return r;
        kept = nullptr;
    }
}

TKVKeptListings *TKVFileOperation::KeptListings()
{
    // Only a plain delete walks right after its count; the Trash and shredding take long per file.
    return FOperationType == otDelete && !(FOptions & (ofRecycle | ofShred)) ? &FKept : nullptr;
}

quint32 TKVFileOperation::CountForDelete(const QString &Folder, TKVSrcFileInfo &Record)
{
    // The folders on the way down, each with the entry it is at; a stack of its own, as the walk's.
    struct TCountFrame
    {
        TKVOpenFolder Open;
        size_t K = 0;
    };
    const int flags = kWalkFlags | (FOptions & ofShred ? lfSizes : 0);
    TKVKeptListings *kept = KeptListings();
    std::vector<std::unique_ptr<TCountFrame>> frames;
    frames.push_back(std::make_unique<TCountFrame>());
    quint32 err = 0;
    if (!frames.back()->Open.Open(Folder, &err, flags, true)) return err;
    while (!frames.empty()) {
        TCountFrame &f = *frames.back();
        // Lost on the way back here: the rest is not counted.
        if (f.K >= f.Open.Count() || FCancel.IsCancelled() || f.Open.Lost()) {
            if (kept) kept->Keep(f.Open.Listing());
            frames.pop_back();
            continue;
        }
        const size_t k = f.K++;
        if (!f.Open.IsFolder(k)) {
            ++Record.FileCount;
            Record.Size += quint64(f.Open.Size(k));
        } else if (!f.Open.OtherMount(k)) {
            // A delete stops where another file system is mounted; one that cannot be listed is not
            // counted. Below a folder the walk needs no path.
            auto inner = std::make_unique<TCountFrame>();
            if (inner->Open.Open(QString(), nullptr, flags, true, &f.Open, k))
                frames.push_back(std::move(inner));
        }
    }
    return 0;
}

bool TKVFileOperation::MayEnterFolder(const QString &Path, quint32 Attributes, int &Outcome, int NoAnswer,
                                      const TKVOpenFolder *In, size_t K)
{
    if (FDelAnswer != daAll) FDelAnswer = 0;
    if (FOperationType == otDelete && (Attributes & kProtectedBits) && FDelAnswer != daAll) {
        FLastSrcFile = Path;
        FDelAnswer = DelConfirm(Attributes);
    }
    if (FDelAnswer == daCancel) {
        SetCancel(true);
        Outcome = KVOpResult::Cancelled;
        return false;
    }
    if (FDelAnswer == daNo) {
        Outcome = NoAnswer;
        return false;
    }
    // Decided: a folder its owner made read-only (or unreadable) is opened up for emptying.
    if (In)
        In->MakeOwnWritable(K);
    else
        KVMakeOwnFolderWritable(Path);
    return true;
}

int TKVFileOperation::DeleteDir(const QString &Folder, TKVOpenFolder &Open)
{
    TDeleteWalk walk;
    walk.Path = Folder;
    walk.Frames.push_back(std::make_unique<TDeleteFrame>());
    walk.Top().Open = &Open;
    walk.Top().FolderLength = Folder.size();
    for (;;) {
        TDeleteFrame &f = walk.Top();
        if (f.Stopped || f.K >= f.Open->Count()) {
            if (walk.Frames.size() == 1) return f.Kept;
            LeaveSubfolder(walk);
            continue;
        }
        walk.Path.truncate(f.FolderLength);
        if (f.Open->IsFolder(f.K)) {
            EnterSubfolder(walk);
            continue;
        }
        const QString path = f.Open->PathOf(walk.Path, f.K);
        if (FOperationType == otDelete) {
            if (f.K >= f.Ahead.End) RemoveAhead(*f.Open, f.K, f.Ahead);
            FinishEntry(f, path, DeleteOneFile(path, nullptr, f.Open, f.K, &walk.Path, f.Ahead.Of(f.K)));
        } else {
            FinishEntry(f, path, int(f.Open->Remove(f.K, false)));
        }
    }
}

void TKVFileOperation::EnterSubfolder(TDeleteWalk &Walk)
{
    TDeleteFrame &f = Walk.Top();
    // While a folder entry is worked, the walk's path names it.
    f.Open->AppendName(Walk.Path, f.K);
    const QString &path = Walk.Path;
    int outcome = 0;
    // Another file system is mounted here (seen in the listing, or by the walk when it came later):
    // it is left alone and reported, as rm --one-file-system does.
    bool mounted = f.Open->OtherMount(f.K);
    // A Trash met on the way is left as it is: what it holds never goes into a Trash.
    if (!mounted && (FOptions & ofRecycle) &&
        pruvoShell::KVIsTrashFolderAt(f.Open->Fd(), f.Open->NativeName(f.K))) {
        FLastSrcFile = path;
        FinishEntry(f, path, int(KVError::NotSupported), pruvoShell::KVNotToTrashText(path, true));
        return;
    }
    if (mounted)
        outcome = int(KVErrnoToError(EBUSY));
    else if (MayEnterFolder(path, f.Open->Attributes(f.K), outcome, KVOpResult::FolderKept, f.Open, f.K) &&
             PushSubfolder(Walk, KeptListings(), outcome, mounted))
        return;
    FinishSubfolder(Walk, outcome, mounted);
}

bool TKVFileOperation::PushSubfolder(TDeleteWalk &Walk, TKVKeptListings *Listings, int &Outcome,
                                     bool &Mounted)
{
    TDeleteFrame &parent = Walk.Top();
    auto frame = std::make_unique<TDeleteFrame>();
    quint32 err = 0;
    if (!frame->Own.Open(QString(), &err, kWalkFlags, true, parent.Open, parent.K, Listings)) {
        Mounted = err == KVErrnoToError(EBUSY);
        Outcome = int(err);
        return false;
    }
    frame->Open = &frame->Own;
    frame->FolderLength = Walk.Path.size();
    Walk.Frames.push_back(std::move(frame));
    return true;
}

void TKVFileOperation::LeaveSubfolder(TDeleteWalk &Walk)
{
    std::unique_ptr<TDeleteFrame> child = std::move(Walk.Frames.back());
    Walk.Frames.pop_back();
    TDeleteFrame &parent = Walk.Top();
    // The path names the parent's entry again: this folder.
    Walk.Path.truncate(child->FolderLength);
    const int r = child->Kept;
    const bool fromCount = child->Own.FromCount();
    // Back in the parent, through its own descriptor or not at all.
    child.reset();
    int outcome = r;
    bool mounted = false;
    if (parent.Open->Lost()) {
        outcome = int(KVError::PathNotFound);
    } else if (r == 0 && !FCancel.IsCancelled()) {
        outcome = int(parent.Open->Remove(parent.K, true));
        mounted = quint32(outcome) == KVErrnoToError(EBUSY);
        // As for a listed folder: what came since the count goes too, listed afresh.
        if (outcome == int(KVError::DirNotEmpty) && fromCount &&
            PushSubfolder(Walk, nullptr, outcome, mounted))
            return;
    }
    FinishSubfolder(Walk, outcome, mounted);
}

void TKVFileOperation::FinishSubfolder(TDeleteWalk &Walk, int Outcome, bool Mounted)
{
    TDeleteFrame &f = Walk.Top();
    const QString &path = Walk.Path;
    QString text;
    if (f.Open->Lost()) {
        // A folder below was moved away meanwhile: the walk cannot come back here, so the rest of
        // this folder stays.
        FLastSrcFile = path.left(f.FolderLength);
        text = KVFormat(KVLoadStr(QStringLiteral("MSG_DEL_FOLDERMOVED"),
                                  QStringLiteral("%s\nA folder in it was moved away while it was being "
                                                 "deleted; the rest of it was left as it is.")),
                        FLastSrcFile);
    } else if (Mounted) {
        FLastSrcFile = path;
        text = KVFormat(
            KVLoadStr(QStringLiteral("MSG_DEL_MOUNTPOINT"),
                      QStringLiteral("%s\nAnother file system is mounted here; it was left as it is.")),
            path);
    }
    FinishEntry(f, path, Outcome, text);
}

void TKVFileOperation::FinishEntry(TDeleteFrame &Frame, const QString &Path, int Outcome, const QString &Text)
{
    // Listed by the count: what went since by other hands is gone as asked.
    if (Outcome == int(KVError::FileNotFound) && Frame.Open->FromCount()) Outcome = 0;
    // Whatever stays inside decides the folder's outcome, not how the last entry went.
    if (Outcome > 0 ? Frame.Kept <= 0 : Frame.Kept == 0) Frame.Kept = Outcome;
    ++Frame.K;
    if (FCancel.IsCancelled()) {
        Frame.Stopped = true;
    } else if (Outcome > 0) {
        if (!(FOptions & ofNoErrorBox))
            ErrorMessage(quint32(Outcome),
                         Text.isEmpty() ? unusableTrashText(FOptions, Path, Outcome) : Text);
        if (Frame.Open->Lost() || (Frame.K < Frame.Open->Count() && !WantToContinue(Path)))
            Frame.Stopped = true;
    }
}

const quint32 *TKVFileOperation::TRemovedAhead::Of(size_t K) const
{
    if (K < Begin || K >= End || Errors.empty()) return nullptr;
    const quint32 &error = Errors[K - Begin];
    return error == TKVRemovePool::NotTried ? nullptr : &error;
}

void TKVFileOperation::RemoveAhead(const TKVOpenFolder &Open, size_t K, TRemovedAhead &Ahead)
{
    // Fewer files than this are not worth waking the workers for.
    constexpr size_t fewest = 4;
    constexpr size_t most = 64;
    Ahead.Begin = K;
    Ahead.End = K + 1;
    Ahead.Errors.clear();
    // Only a plain delete that nobody watches file by file, through a descriptor, where removals
    // wait on more than memory. A file that may need a question is met in its turn, so nothing
    // after it is removed before the answer.
    if (FCancel.IsCancelled() || (FOptions & (ofRecycle | ofShred)) || !FExcludeNames.isEmpty() ||
        OnBeforeFile || OnAfterFile || !Open.HoldsFolder())
        return;
    const bool mayAsk = FDelAnswer != daAll && !(FOptions & ofNoDelConfirm);
    // Through the descriptor the folder holds: no path is needed to look at its files.
    size_t end = K;
    while (end < Open.Count() && end - K < most && !Open.IsFolder(end) &&
           !(mayAsk && (Open.Attributes(end) & kProtectedBits)))
        ++end;
    // A run too short goes one by one, without being looked at again.
    Ahead.End = std::max(end, K + 1);
    if (end - K < fewest || !Open.RemovalsWait()) return;
    if (!FRemovePool)
        FRemovePool = std::make_unique<TKVRemovePool>(std::clamp(QThread::idealThreadCount(), 2, 8) - 1);
    Ahead.Ks.resize(end - K);
    std::iota(Ahead.Ks.begin(), Ahead.Ks.end(), K);
    Ahead.Errors.resize(end - K);
    FRemovePool->Remove(Open, Ahead.Ks.data(), Ahead.Errors.data(), end - K);
}

quint32 KVDeleteForGood(const QString &Path)
{
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = otDelete;
    job.FSrcList = {Path};
    job.FOptions = ofNoDelConfirm | ofNoAskContinue | ofNoErrorBox;
    QEventLoop loop;
    // Queued: an end that comes before the loop runs still waits in the queue for it.
    QObject::connect(&job, &TKVBaseOperation::OperationDone, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    job.Run();
    if (job.IsRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    const int r = job.GetResult(0);
    return r == 0 ? 0 : r > 0 ? quint32(r) : KVError::AccessDenied;
}

namespace {
// The folder-tree window sits below the file jobs: a program that links them hands it their delete
// engine, which removes a link as a link and never follows it.
const bool GTreeDeletesThroughEngine = [] {
    KVSetFolderTreeDeleter(&KVDeleteForGood);
    return true;
}();
} // namespace

} // namespace Korvabine
