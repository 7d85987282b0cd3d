// The copy and move side of a file job: the loop over the sources, one file, one folder, and the
// decision on name conflicts.

#include "operations/KVFileOperation.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/KVAskRequests.h"
#include "operations/KVExistsRules.h"
#include "operations/KVFileAt.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTrash.h"

#include <sys/stat.h>

#include <memory>

namespace Korvabine {

namespace {
constexpr int kRenameOK = 1;

bool isSuccess(int result)
{
    return KVOpResult::IsSuccess(result);
}
} // namespace

bool TKVFileOperation::FromOpticalDrive(const QString &Path)
{
    const QString root = pruvoShell::RootPath(Path);
    auto it = FOpticalRoots.find(root);
    if (it == FOpticalRoots.end())
        it = FOpticalRoots.insert(root, pruvoShell::GetDriveType(root) == pruvoShell::DRIVE_CDROM);
    return it.value();
}

void TKVFileOperation::DoCopy()
{
    // What a copy that was killed left beside its targets goes.
    KVStartSweepOfDeadPartRecords();
    FPublisher.SetCancel(&FCancel);
    // A drive that stamped the time of naming on a copy and then refused the source's times.
    FPublisher.OnTimesLost = [this](const QString &Target) {
        TKVStampRefused lost;
        lost.Times = true;
        TellStampRefused(lost, Target);
    };
    int fileAnswer = 0, folderAnswer = 0;
    for (int i = 0; i < FSrcList.size() && !FCancel.IsCancelled(); ++i) {
        if (FCancel.IsPaused() && !FCancel.CheckPoint()) break;
        FLastSrcFile = FSrcList.at(i);
        FLastDestFile = DestOf(i);
        // A folder never goes into itself or below itself, however the two paths are spelt; as
        // cp, nothing is made before this is refused. The climb from the target misses a bind
        // mount of a folder below the source, which the listing of the source meets instead.
        const TKVSrcFileInfo *record = GetSrcInfo(i);
        if (KVStatEntry(FLastSrcFile).IsFolder &&
            ((record && record->HoldsTargetFolder) ||
             KVIsAtOrBelow(KVFolderPart(FLastDestFile), FLastSrcFile))) {
            RefuseIntoItself(i);
            continue;
        }
        if (!(record && record->IsFolder)) {
            int answer = 0;
            CopyOneFile(i, fileAnswer, answer, true);
            if (!FWalkInstead) continue;
            FWalkInstead = false;
            // The rename was refused across mounts, which may hide the target below the source.
            WalkFolderEntry(i);
            if (GetSrcInfo(i)->HoldsTargetFolder) {
                RefuseIntoItself(i);
                continue;
            }
        }
        const QString source = FLastSrcFile;
        CopyFolder(i, fileAnswer, folderAnswer);
        if (FOperationType == otMove && !FCancel.IsCancelled() && isSuccess(FResults[size_t(i)]))
            RemoveEmptiedSource(i, source);
    }
    // What was copied whole gets its name, in a cancelled job too.
    FPublisher.Finish();
    FTargetFolder.reset();
    // An item moved out of a Trash takes its record along; only one whose source is gone.
    if (FOperationType == otMove)
        for (int i = 0; i < FSrcList.size(); ++i)
            if (isSuccess(FResults[size_t(i)])) pruvoShell::KVForgetTrashRecord(FSrcList.at(i));
}

void TKVFileOperation::RemoveEmptiedSource(int Index, const QString &Source)
{
    QString failedAt = Source;
    int err = RemoveDirectoryRecursive(Source, false, &failedAt);
    if (err == 0) {
        failedAt = Source;
        err = int(KVRemoveFolder(Source));
    }
    // Only folders that became empty go: whatever stayed behind (skipped, or come since) keeps its
    // folders on purpose, and a folder moved whole left nothing. Any other reason a folder stays is
    // told, as a file that stays is.
    if (err == 0 || err == int(KVError::DirNotEmpty) ||
        (err == int(KVError::FileNotFound) && failedAt == Source))
        return;
    FResults[size_t(Index)] = KVOpResult::FolderPartial;
    FLastSrcFile = failedAt;
    ErrorMessage(quint32(err));
    if (!IsLast(Index)) WantToContinue(Source);
}

std::shared_ptr<TKVTargetFolder> TKVFileOperation::TargetFolderOf(const QString &Dest, quint32 *Error)
{
    QString folder = KVFolderPart(Dest);
    if (folder.isEmpty()) folder = QStringLiteral(".");
    if (FTargetFolder && FTargetFolder->Path() == folder) return FTargetFolder;
    if (FWalkTarget && FWalkTarget->Path() == folder) return FTargetFolder = FWalkTarget;
    // Below the walk's folder, down from the nearest folder held.
    const TKVTargetFolder *from = nullptr;
    if (FWalkTarget && FWalkTarget->Holds(folder))
        from = FTargetFolder && FTargetFolder->Holds(folder) && FWalkTarget->Holds(FTargetFolder->Path())
                   ? FTargetFolder.get()
                   : FWalkTarget.get();
    FTargetFolder = TKVTargetFolder::Open(folder, Error, from);
    return FTargetFolder;
}

bool TKVFileOperation::SourceAsRead(const TKVEntryStat &AsRead, const TKVEntryStat &Now) const
{
    return KVSameAsRead(AsRead, Now) || FOwnRemovals.Explain(AsRead, Now);
}

void TKVFileOperation::WalkFolderEntry(int Index)
{
    auto record = std::make_unique<TKVSrcFileInfo>();
    record->IsFolder = true;
    record->Files = std::make_unique<QStringList>();
    record->TargetFolder = TargetFolderOf(Index);
    record->RootError = GetFileListInDir(FSrcList.at(Index), record.get(), &record->Size, &record->FileCount);
    // The rename was counted as one entry; the walk counts what it finds instead.
    if (const TKVSrcFileInfo *rename = GetSrcInfo(Index); rename && FCounter.AddDone(rename->Size))
        UpdateProgress2();
    FCounter.FTotalBytes += record->Size;
    FCounter.FTotalCount += record->FileCount;
    FSrcInfo[size_t(Index)] = std::move(record);
}

void TKVFileOperation::RefuseIntoItself(int Index)
{
    FailEntry(Index, KVError::InvalidParameter,
              KVFormat(KVLoadStr(QStringLiteral("MSG_COPY_INTO_ITSELF"),
                                 QStringLiteral("%s\nA folder cannot be copied or moved into itself.")),
                       FSrcList.at(Index)));
}

void TKVFileOperation::FailEntry(int Index, quint32 Error, const QString &Text)
{
    FResults[size_t(Index)] = int(Error);
    const QString source = FSrcList.at(Index);
    FLastSrcFile = source;
    ErrorMessage(Error, Text);
    if (!IsLast(Index)) WantToContinue(source);
    if (!FCancel.IsCancelled()) CountSkipped(Index, source, true);
}

void TKVFileOperation::CountFolderAsDone(int Index)
{
    if (FCancel.IsCancelled()) return;
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    if (!record) return;
    const bool changed = FCounter.AddDone(record->Size);
    FCounter.FDoneCount += qMax(0, record->FileCount - 1);
    if (changed) UpdateProgress2();
}

quint32 TKVFileOperation::MoveOneEntry(const QString &Source, const QString &Dest, bool Replace,
                                       const QString &Top, const std::shared_ptr<TKVTargetFolder> &Folder,
                                       const std::function<void(quint32)> &Done, TKVStampRefused *Stamp)
{
    if (KVSameDevice(Source, KVFolderPart(Dest))) {
        const quint32 err = Replace ? KVMoveReplacing(Source, Dest) : KVMoveNoReplace(Source, Dest);
        if (err != KVError::NotSameDevice) {
            if (err == 0) Done(0);
            return err;
        }
    }
    // Across file systems: copy, and remove the source only once the copy is whole under its name
    // on the disk, and only while the source is still what was copied.
    const TKVEntryStat src = KVStatEntry(Source);
    if (src.IsFolder) return KVError::NotSameDevice;
    auto progress = [this](qint64 size, qint64 done) { return CopyProgress(size, done); };
    auto asRead = std::make_shared<TKVEntryStat>();
    // The copy must stand in the folder it was made in, whatever that folder's path leads to now.
    return KVCopyEntry(
        Source, Dest, Replace, progress, &FPublisher,
        [this, Source, name = KVFileNamePart(Dest), Folder, Top, asRead, Done](quint32 Error) {
            quint32 looked = 0;
            const TKVEntryStat dst = Error == 0 ? Folder->Stat(name, &looked) : TKVEntryStat();
            // A drive that no longer answers (pulled meanwhile) is told as that.
            if (Error == 0 && !dst.Exists && looked != KVError::FileNotFound) {
                Error = looked;
            } else if (Error == 0) {
                if (!dst.Exists || dst.IsLink != asRead->IsLink || dst.Size != asRead->Size)
                    Error =
                        SourceAsRead(*asRead, KVStatEntry(Source)) ? KVError::CRCError : KVError::FileChanged;
                else
                    Error = KVRemoveFileAsRead(Source, *asRead, Top, &FOwnRemovals);
            }
            Done(Error);
        },
        true, false, asRead.get(), Folder, Stamp);
}

void TKVFileOperation::TellStampRefused(const TKVStampRefused &Refused, const QString &Path)
{
    // Once a job for each: a drive that cannot hold one file's mode or times holds no other
    // file's either. Only what was not kept is named.
    const bool mode = Refused.Mode && !FStampTold.Mode, times = Refused.Times && !FStampTold.Times;
    if (!mode && !times) return;
    FStampTold.Mode = FStampTold.Mode || mode;
    FStampTold.Times = FStampTold.Times || times;
    QString text;
    if (mode && times)
        text = KVLoadStr(QStringLiteral("MSG_STAMP_NOT_KEPT"),
                         QStringLiteral("%s\nThe drive this file went to cannot keep its permissions or "
                                        "times, so it was copied whole without them. Other files of this "
                                        "job are copied the same way without a further word."));
    else if (mode)
        text = KVLoadStr(QStringLiteral("MSG_MODE_NOT_KEPT"),
                         QStringLiteral("%s\nThe drive this file went to cannot keep its permissions, so "
                                        "it was copied whole without them; its times are kept. Other "
                                        "files of this job are copied the same way without a further "
                                        "word."));
    else
        text = KVLoadStr(QStringLiteral("MSG_TIMES_NOT_KEPT"),
                         QStringLiteral("%s\nThe drive this file went to cannot keep its times, so it was "
                                        "copied whole without them. Other files of this job are copied "
                                        "the same way without a further word."));
    ErrorMessage(Refused.Error ? Refused.Error : KVError::NotSupported,
                 KVFormat(text, KVEscapeLabelText(Path)), true);
}

QString TKVFileOperation::FailureText(quint32 Error, const QString &Source, const TKVTargetFolder *Folder,
                                      const QString &Dest, bool Named)
{
    // No temporary name could be made there, since the program's own records could not be written.
    if (Folder)
        if (QString text = FPublisher.Record().FailureText(Folder->Fd(), Error); !text.isEmpty()) return text;
    // The name is the target drive's refusal: the source is there and stays.
    if (Error == KVError::InvalidName && !Dest.isEmpty())
        return KVEscapeLabelText(KVNameNotAcceptedText(Dest));
    if (Error != KVError::FileChanged)
        return Named ? KVEscapeLabelText(Source) + u'\n' + KVEscapeLabelText(ErrorMessageText(Error, false))
                     : QString();
    return KVFormat(KVLoadStr(QStringLiteral("MSG_SOURCE_CHANGED"),
                              QStringLiteral("%s\nThis file was changed after it was copied, so it was not "
                                             "removed here. The copy holds it as it was before the change.")),
                    KVEscapeLabelText(Source));
}

void TKVFileOperation::FinishFile(int Index, bool EntryItself, int Success, const QString &Source,
                                  const QString &Dest, quint32 Error, const TKVTargetFolder *Folder)
{
    if (Error == 0) {
        if (EntryItself) FResults[size_t(Index)] = Success;
        return;
    }
    // The copy was made but could not be named (or its source not removed): a failure after all.
    if (EntryItself) {
        FResults[size_t(Index)] = int(Error);
    } else {
        ++FFolderFailures;
        FFolderError = Error;
    }
    const QString current = FLastSrcFile;
    FLastSrcFile = Source;
    // Told once the job has gone on: where no question naming it follows, the box names the file.
    ErrorMessage(Error, FailureText(Error, Source, Folder, Dest, IsLast(Index)));
    if (!IsLast(Index)) WantToContinue(Source);
    FLastSrcFile = current;
}

void TKVFileOperation::CopyOneFile(int Index, int &FileAnswer, int &Answer, bool EntryItself)
{
    UpdateProgress1();
    DoBeforeFile();
    int &result = FResults[size_t(Index)];
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    const bool copy = FOperationType == otCopy || FCopyOnly;
    auto countAsDone = [&] {
        if (FCancel.IsCancelled()) return;
        const quint64 bytes = (FOperationType == otMove && record && !record->IsFolder && EntryItself)
                                  ? record->Size
                                  : quint64(KVStatEntry(FLastSrcFile).Size);
        if (FCounter.AddDone(bytes)) UpdateProgress2();
    };
    // The name is looked at, made and given in the folder held here, for every try.
    quint32 folderError = 0;
    const std::shared_ptr<TKVTargetFolder> folder = TargetFolderOf(FLastDestFile, &folderError);
    auto destStat = [&] { return folder ? folder->Stat(KVFileNamePart(FLastDestFile)) : TKVEntryStat(); };
    for (bool done = false; !done;) {
        quint32 err = 0;
        int success = KVOpResult::Skipped;
        if (!(Answer & eaSkip) && !folder) {
            // A missing source says so before its folder does.
            struct stat st;
            err = FileAt::statAt(FLastSrcFile, st) ? folderError : FileAt::lastError();
        } else if (!(Answer & eaSkip)) {
            const bool replace = Answer == eaOverwrite;
            success = (Answer & eaRename)      ? KVOpResult::NewName
                      : (Answer & eaOverwrite) ? KVOpResult::Overwritten
                                               : KVOpResult::Done;
            const QString source = FLastSrcFile, dest = FLastDestFile;
            const bool readOnlyDisc = KZSetting && KZSetting->remreadonly && FromOpticalDrive(source);
            // A move that replaces a folder removes each source later, only while it is as copied.
            auto asRead = FCopyOnly ? std::make_shared<TKVEntryStat>() : nullptr;
            // What its drive did not keep is told once the file stands there, not before.
            auto stamp = std::make_shared<TKVStampRefused>();
            auto finished = [this, Index, EntryItself, success, source, dest, asRead, folder, stamp,
                             disc = readOnlyDisc ? folder : nullptr](quint32 Error) {
                if (Error == 0 && stamp->Any()) TellStampRefused(*stamp, source);
                if (Error == 0 && asRead) FCopiedAsRead.insert(source, *asRead);
                if (Error == 0 && disc) {
                    // Files from a disc are read-only only because the disc is.
                    struct stat st;
                    const QByteArray name = KVNativePath(KVFileNamePart(dest));
                    if (::fstatat(disc->Fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(st.st_mode))
                        FileAt::chmodNoFollow(disc->Fd(), name.constData(), (st.st_mode & 07777) | S_IWUSR);
                }
                FinishFile(Index, EntryItself, success, source, dest, Error, folder.get());
            };
            if (copy) {
                auto progress = [this](qint64 size, qint64 doneBytes) {
                    return CopyProgress(size, doneBytes);
                };
                // A name in a folder this job made needs no look first, unless the user chose it.
                err = KVCopyEntry(FLastSrcFile, FLastDestFile, replace, progress, &FPublisher, finished,
                                  false, FNameIsFree && Answer == 0, asRead.get(), folder, stamp.get());
            } else {
                err = MoveOneEntry(FLastSrcFile, FLastDestFile, replace, FSrcList.at(Index), folder, finished,
                                   stamp.get());
            }
        }
        if (err == 0) {
            // A file of the entry itself has its result once it is named; one inside a folder
            // tells the walk now.
            if (!EntryItself || (Answer & eaSkip)) result = success;
            if (FOperationType == otMove && record && record->SameVolume && FCounter.AddDone(record->Size))
                UpdateProgress2();
            done = true;
        } else if ((err == KVError::FileExists || err == KVError::AlreadyExists) &&
                   !KVStatEntry(FLastSrcFile).IsFolder && !destStat().IsFolder) {
            done =
                FileExistsError(Index, FLastSrcFile, FLastDestFile, FileAnswer, Answer, false, EntryItself);
            if (done && result > 0) {
                ErrorMessage(quint32(result));
                if (!IsLast(Index)) WantToContinue(FLastSrcFile);
                countAsDone();
            }
        } else if (err == KVError::RequestAborted) {
            result = KVOpResult::RequestAborted;
            SetCancel(true);
            done = true;
        } else if (err == KVError::NotSameDevice && EntryItself && !copy &&
                   KVStatEntry(FLastSrcFile).IsFolder) {
            // Two mounts of one file system refuse the rename: the folder goes file by file.
            FWalkInstead = true;
            done = true;
        } else {
            // A folder in the way of a file is an error, not a conflict to answer.
            if (err == KVError::AlreadyExists && destStat().IsFolder) err = KVError::AccessDenied;
            result = int(err);
            ErrorMessage(err, FailureText(err, FLastSrcFile, folder.get(), FLastDestFile));
            if (!IsLast(Index)) WantToContinue(FLastSrcFile);
            countAsDone();
            done = true;
        }
    }
    DoAfterFile();
}

void TKVFileOperation::CountSkipped(int Index, const QString &Source, bool EntryItself)
{
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    bool changed;
    if (EntryItself && record) {
        changed = FCounter.AddDone(record->Size);
        FCounter.FDoneCount += qMax(0, record->FileCount - 1);
    } else {
        changed = FCounter.AddDone(quint64(KVStatEntry(Source).Size));
    }
    if (changed) UpdateProgress2();
}

bool TKVFileOperation::FileExistsError(int Index, const QString &Source, QString &Dest, int &Remembered,
                                       int &Answer, bool IsFolder, bool EntryItself)
{
    int &result = FResults[size_t(Index)];
    const TKVExistsRules rules = KVExistsRulesFor(Dest, Source, IsFolder);
    // A remembered answer is used only where the rules allow it here; otherwise this conflict is
    // asked again (Replace Folder never deletes a folder that holds the source).
    int use = Remembered;
    if (!(use & eaApplyToAll) || !KVExistsAnswerAllowed(use, rules)) {
        use = FileExistsDialog(Source, Dest, IsFolder);
        if (!KVExistsAnswerAllowed(use, rules)) use = eaSkip;
        if (!(Remembered & eaApplyToAll) || (use & eaApplyToAll)) Remembered = use;
    }
    Answer = use & ~eaApplyToAll;
    if (!IsFolder && (use & eaOverwriteNewer)) {
        // The existing file is the one in the folder the copy goes into, not what its path leads to.
        TKVFileTime existing = KVEntryWriteTime(Dest);
        if (FTargetFolder && FTargetFolder->Path() == KVFolderPart(Dest)) {
            const TKVEntryStat st = FTargetFolder->Stat(KVFileNamePart(Dest));
            existing = st.Exists ? KVFileTime::FromUnix(st.MTimeSec, st.MTimeNsec) : 0;
        }
        Answer = KVIncomingIsNewer(KVEntryWriteTime(Source), existing) ? eaOverwrite : eaSkip;
    }
    // Merge and Replace Folder: the folder walk does them (a replaced folder goes only once the
    // new one is whole).
    if (IsFolder && (use & (eaReplaceFolder | eaOverwrite))) return true;
    if ((use & eaSkip) || Answer == eaSkip) {
        result = KVOpResult::Skipped;
        CountSkipped(Index, Source, EntryItself);
        return true;
    }
    if (!(use & eaOverwrite) && Answer != eaOverwrite) {
        if (use & eaRename) {
            RenameDialog(Dest);
            if (EntryItself) FDestNames[Index] = Dest;
            return false;
        }
        if (use & eaCancel) {
            SetCancel(true);
            return true;
        }
        return false;
    }
    // Overwrite: the caller copies again, now replacing the target in one rename.
    return false;
}

int TKVFileOperation::FileExistsDialog(const QString &Source, const QString &Dest, bool IsFolder)
{
    if (FCancel.IsCancelled()) return eaCancel;
    TKVAskRequest request = KVFileExistsRequest(Source, Dest);
    request.Data.insert(QStringLiteral("folder"), IsFolder);
    return KVExistsAnswerBits(Ask(request));
}

bool TKVFileOperation::RenameDialog(QString &Dest)
{
    if (FCancel.IsCancelled()) return false;
    const QString name = KVFileNamePart(Dest);
    const TKVAskAnswer answer = Ask(KVRenameAndCopyRequest(Dest, name));
    const QString text = answer.Text;
    // Only a plain name in the same folder; anything else leaves the conflict as it was.
    if (answer.Code != kRenameOK || text.isEmpty() || text == QLatin1String(".") ||
        text == QLatin1String("..") || text.contains(QLatin1Char('/')) || text.contains(QChar(0)))
        return false;
    Dest = KVJoinPath(KVFolderPart(Dest), text);
    return true;
}

int TKVFileOperation::RemoveMovedSources(int Index, const TKVSrcFileInfo &Record)
{
    // Exactly what was listed and copied, and only while it is as it was copied; anything that
    // came or changed later stays with its folder. Every source that stays is told, with why.
    int kept = 0;
    const QString current = FLastSrcFile;
    for (size_t k = 0; k < Record.IsDir.size(); ++k) {
        if (Record.IsDir[k]) continue;
        const QString path = Record.Files->at(int(k));
        const auto copied = FCopiedAsRead.constFind(path);
        const quint32 err = copied != FCopiedAsRead.constEnd()
                                ? KVRemoveFileAsRead(path, *copied, FSrcList.at(Index), &FOwnRemovals)
                                : KVError::FileChanged;
        if (err == 0) continue;
        ++kept;
        FLastSrcFile = path;
        // The question that may follow names the folder: each box names its file.
        ErrorMessage(err, FailureText(err, path, nullptr, QString(), true));
    }
    FCopiedAsRead.clear();
    FLastSrcFile = current;
    if (kept > 0 && !IsLast(Index)) WantToContinue(FSrcList.at(Index));
    return kept;
}

void TKVFileOperation::CopyFolder(int Index, int &FileAnswer, int &FolderAnswer)
{
    int &result = FResults[size_t(Index)];
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    const QString source = FLastSrcFile;
    QString dest = FLastDestFile;
    const bool move = FOperationType == otMove;
    if (record->RootError) return FailEntry(Index, record->RootError);
    bool replace = false;
    if (KVStatEntry(dest).Exists) {
        int local = 0;
        for (bool done = false; !done && !FCancel.IsCancelled();) {
            done = FileExistsError(Index, source, dest, FolderAnswer, local, true, true);
            if (local == eaRename) {
                done = !KVStatEntry(dest).Exists;
                if (done) result = KVOpResult::NewName;
            }
        }
        if (FCancel.IsCancelled() || local == eaSkip) return;
        replace = local == eaReplaceFolder;
    }
    FLastDestFile = dest;
    if (replace && move && MoveFolderWhole(Index, source, dest)) return;
    // A replacement is made whole beside the old folder first; a merge goes into it.
    const QString target = replace ? KVTempSibling(dest) : dest;
    TFolderWalk walk;
    if (replace || !KVStatEntry(dest).Exists) {
        // Writable for us while it fills; its own mode and times are given once it is complete.
        quint32 err = KVMakeFolder(target, 0700, true);
        if (err == 0) walk.Made.insert(target);
        if (err != 0 && !replace) err = KVMakeFolder(target, 0700);
        if (err != 0) return FailEntry(Index, err, FailureText(err, source, nullptr, target));
        walk.Stamps.emplace_back(target, KVReadFolderStamp(source));
    }
    // A move that replaces a folder removes its sources once the new folder is on the disk, as a
    // flush through this descriptor, open since before anything in it was made, tells.
    FileAt::TFd anchor(replace && move ? FileAt::openFolder(target) : -1);
    walk.Anchor = anchor.Fd;
    if (replace && move && anchor.Fd < 0) walk.AnchorError = FileAt::lastError();
    if (record->Files->isEmpty() && result == KVOpResult::NotProcessed) result = KVOpResult::Done;
    walk.Saved = result;
    CopyFolderEntries(Index, source, target, replace, FileAnswer, walk);
    if (replace)
        FinishReplacedFolder(Index, source, dest, target, walk);
    else
        FinishMergedFolder(Index, walk);
}

// The old folder of a replacement goes only after the new one took its place.
void TKVFileOperation::RemoveReplacedFolder(int Index, const QString &OldAt, const QString &Source)
{
    int &result = FResults[size_t(Index)];
    const int r = DeleteFolder(OldAt);
    if (r == 0) {
        result = KVOpResult::FolderReplaced;
        return;
    }
    result = r > 0 ? r : int(KVError::AccessDenied);
    FLastSrcFile = Source;
    ErrorMessage(quint32(result));
    if (!IsLast(Index)) WantToContinue(Source);
}

bool TKVFileOperation::MoveFolderWhole(int Index, const QString &Source, const QString &Dest)
{
    // Within one file system the folder goes whole: beside the old one, then in its place.
    const QString beside = KVTempSibling(Dest);
    quint32 err = KVMoveNoReplace(Source, beside);
    if (err == 0) {
        UpdateProgress1();
        DoBeforeFile();
        err = KVSwapFolders(beside, Dest);
        if (err != 0) {
            KVMoveNoReplace(beside, Source);
            DoAfterFile();
            FailEntry(Index, err);
            return true;
        }
        CountFolderAsDone(Index);
        RemoveReplacedFolder(Index, beside, Source);
        DoAfterFile();
        return true;
    }
    if (err != KVError::NotSameDevice) {
        FailEntry(Index, err);
        return true;
    }
    return false;
}

void TKVFileOperation::CopyFolderEntries(int Index, const QString &Source, const QString &Target,
                                         bool Replace, int &FileAnswer, TFolderWalk &Walk)
{
    int &result = FResults[size_t(Index)];
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    FFolderFailures = 0;
    FFolderError = 0;
    FCopyOnly = Replace && FOperationType == otMove;
    FCopiedAsRead.clear();
    // The folder the entry goes into is the one reached now; below it nothing is reached through
    // a link, however the paths change meanwhile.
    FTargetFolder.reset();
    FWalkTarget = TKVTargetFolder::Open(Target, nullptr);
    const int n = int(record->Files->size());
    for (int k = 0; k < n; ++k) {
        if (FCancel.IsPaused()) FCancel.CheckPoint();
        if (FCancel.IsCancelled()) {
            Walk.CancelledInside = true;
            break;
        }
        // A replacement that cannot be complete is not worth going on with.
        if (Replace && Walk.FailedInside) break;
        const QString entry = record->Files->at(k);
        FLastSrcFile = entry;
        FLastDestFile = Target + entry.mid(Source.size());
        if (record->IsDir[size_t(k)]) {
            if (const quint32 listError = record->ListErrors.value(k)) {
                // What it holds is unknown, so it cannot be copied: reported, never left out quietly.
                Walk.FailedInside = true;
                Walk.LastError = listError;
                ErrorMessage(listError);
                if ((!IsLast(Index) || k != n - 1) && !Replace && !WantToContinue(entry)) {
                    Walk.CancelledInside = true;
                    break;
                }
                continue;
            }
            // Read before anything inside it moves, so its times are the ones it had.
            const TKVFolderStamp stamp = KVReadFolderStamp(entry);
            // Made here and now, it holds nothing yet; one that was there already may.
            quint32 err = KVStatEntry(FLastDestFile).IsFolder ? KVError::AlreadyExists
                                                              : KVMakeFolder(FLastDestFile, 0700, true);
            if (err == 0)
                Walk.Made.insert(FLastDestFile);
            else
                err = KVMakeFolder(FLastDestFile, 0700);
            if (err != 0) {
                // Told once; what it holds has nowhere to go and is passed over with it.
                Walk.FailedInside = true;
                Walk.LastError = err;
                result = int(err);
                ErrorMessage(err, FailureText(err, entry, nullptr, FLastDestFile));
                k = PassOverContents(Index, *record, k);
                if ((!IsLast(Index) || k != n - 1) && !Replace && !WantToContinue(entry)) {
                    Walk.CancelledInside = true;
                    break;
                }
            } else {
                Walk.Stamps.emplace_back(FLastDestFile, stamp);
                if (result == KVOpResult::NotProcessed) result = Walk.Saved = KVOpResult::Done;
            }
        } else {
            int answer = 0;
            const size_t folded = qHash(FLastDestFile.toCaseFolded());
            FNameIsFree = Walk.Made.contains(KVFolderPart(FLastDestFile)) && !Walk.Named.contains(folded);
            if (FNameIsFree) Walk.Named.insert(folded);
            CopyOneFile(Index, FileAnswer, answer, false);
            FNameIsFree = false;
            if (result > 0) {
                if (FCancel.IsCancelled()) {
                    Walk.CancelledInside = true;
                    break;
                }
                Walk.FailedInside = true;
                Walk.LastError = quint32(result);
                if (IsLast(Index) && k != n - 1 && !Replace && !WantToContinue(entry)) {
                    Walk.CancelledInside = true;
                    break;
                }
            }
        }
    }
    FPublisher.Flush();
    // Every file of the walk has its name: the folders held for them go.
    FTargetFolder.reset();
    FWalkTarget.reset();
    FCopyOnly = false;
    if (FFolderFailures) {
        Walk.FailedInside = true;
        Walk.LastError = FFolderError;
    }
    if (FCancel.IsCancelled()) Walk.CancelledInside = true;
}

int TKVFileOperation::PassOverContents(int Index, const TKVSrcFileInfo &Record, int Folder)
{
    const QString below = Record.Files->at(Folder) + QLatin1Char('/');
    int k = Folder;
    for (; k + 1 < int(Record.Files->size()) && Record.Files->at(k + 1).startsWith(below); ++k)
        if (!Record.IsDir[size_t(k + 1)]) {
            ++FCounter.FDoneCount;
            CountSkipped(Index, Record.Files->at(k + 1), false);
        }
    return k;
}

void TKVFileOperation::FinishReplacedFolder(int Index, const QString &Source, const QString &Dest,
                                            const QString &Target, const TFolderWalk &Walk)
{
    int &result = FResults[size_t(Index)];
    FLastSrcFile = Source;
    FLastDestFile = Dest;
    if (Walk.CancelledInside || Walk.FailedInside) {
        // The old folder stays as it was; only the unfinished copy goes.
        if (RemoveDirectoryRecursive(Target, true) == 0) KVRemoveFolder(Target);
        result = Walk.CancelledInside ? int(KVOpResult::RequestAborted)
                                      : int(Walk.LastError ? Walk.LastError : KVError::CRCError);
        return;
    }
    for (auto it = Walk.Stamps.rbegin(); it != Walk.Stamps.rend(); ++it)
        KVApplyFolderStamp(it->first, it->second);
    if (const quint32 err = KVSwapFolders(Target, Dest)) {
        if (RemoveDirectoryRecursive(Target, true) == 0) KVRemoveFolder(Target);
        result = int(err);
        ErrorMessage(err);
        if (!IsLast(Index)) WantToContinue(Source);
        return;
    }
    int kept = 0;
    quint32 unflushed = 0;
    if (FOperationType == otMove) {
        // The sources go once the new folder stands on the disk, as a flush through a descriptor
        // open since it was made tells; its own entries by themselves too, since a file system
        // without a journal reports a failed write of them only to their folder, or once.
        if (Walk.Anchor < 0)
            unflushed = Walk.AnchorError;
        else if (::syncfs(Walk.Anchor) != 0 || ::fsync(Walk.Anchor) != 0)
            unflushed = FileAt::lastError();
        if (unflushed == 0) kept = RemoveMovedSources(Index, *GetSrcInfo(Index));
    }
    RemoveReplacedFolder(Index, Target, Source);
    if (unflushed != 0) {
        // Copied, but not known to be on the disk: the sources stay.
        result = int(unflushed);
        FLastSrcFile = Source;
        ErrorMessage(unflushed);
        if (!IsLast(Index)) WantToContinue(Source);
    } else if (kept > 0 && isSuccess(result)) {
        result = KVOpResult::FolderPartial;
    }
}

void TKVFileOperation::FinishMergedFolder(int Index, const TFolderWalk &Walk)
{
    int &result = FResults[size_t(Index)];
    for (auto it = Walk.Stamps.rbegin(); it != Walk.Stamps.rend(); ++it)
        KVApplyFolderStamp(it->first, it->second);
    // A folder whose walk was cut short is never reported as done.
    if (Walk.CancelledInside && result <= 0)
        result = KVOpResult::RequestAborted;
    else if (Walk.FailedInside)
        result = KVOpResult::FolderPartial;
    else if (result <= 0) {
        result = Walk.Saved == KVOpResult::NotProcessed ? KVOpResult::Done : Walk.Saved;
    }
}

namespace {
// The first error met that is not a file left behind wins, with where it was met.
void noteRemoval(int &Result, QString *FailedAt, int Error, const QString &Path)
{
    if (Error == 0 || (Result != 0 && Result != int(KVError::DirNotEmpty))) return;
    Result = Error;
    if (FailedAt && Error != int(KVError::DirNotEmpty)) *FailedAt = Path;
}

// Empties the held folder Folder (at Path) through its descriptor; its sub-folders are opened from
// it without following a link, so a link put in place of one never leads the removal elsewhere.
int removeHeldTree(TKVOpenFolder &Folder, const QString &Path, bool DeleteFiles, QString *FailedAt)
{
    int result = 0;
    for (size_t k = 0; k < Folder.Count(); ++k) {
        if (Folder.IsFolder(k)) {
            if (DeleteFiles) Folder.MakeOwnWritable(k);
            const QString below = Folder.PathOf(Path, k);
            TKVOpenFolder open;
            quint32 err = 0;
            QString at = below;
            int r = open.Open(QString(), &err, lfInodeOrder, true, &Folder, k)
                        ? removeHeldTree(open, below, DeleteFiles, &at)
                        : int(err);
            open.Close();
            if (r == 0) r = int(Folder.Remove(k, true));
            noteRemoval(result, FailedAt, r, at);
        } else if (DeleteFiles) {
            noteRemoval(result, FailedAt, int(Folder.Remove(k, false)), Folder.PathOf(Path, k));
        } else {
            // A file stayed behind, so this folder cannot go.
            noteRemoval(result, FailedAt, int(KVError::DirNotEmpty), Path);
        }
    }
    return result;
}
} // namespace

int RemoveDirectoryRecursive(const QString &Folder, bool DeleteFiles, QString *FailedAt)
{
    if (DeleteFiles) KVMakeOwnFolderWritable(Folder);
    TKVOpenFolder top;
    quint32 err = 0;
    // A link in the folder's place is refused, not followed.
    if (!top.Open(Folder, &err, lfInodeOrder, true)) {
        if (FailedAt) *FailedAt = Folder;
        return int(err);
    }
    return removeHeldTree(top, Folder, DeleteFiles, FailedAt);
}

} // namespace Korvabine
