// The copy and move side of a file job: the loop over the sources, one file, one folder, and the
// decision on name conflicts.

#include "operations/KVFileOperation.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "operations/KVExistsRules.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <sys/stat.h>

namespace Korvabine {

namespace {
constexpr int kOK = 1;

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
    int fileAnswer = 0, folderAnswer = 0;
    for (int i = 0; i < FSrcList.size() && !FCancel.IsCancelled(); ++i) {
        if (FCancel.IsPaused() && !FCancel.CheckPoint()) break;
        FLastSrcFile = FSrcList.at(i);
        FLastDestFile = (FOptions & ofDestNames) ? FDestNames.value(i)
                                                 : KVJoinPath(FDestPath, KVFileNamePart(FLastSrcFile));
        int answer = 0;
        const TKVSrcFileInfo *record = GetSrcInfo(i);
        if (record && record->IsFolder) {
            const QString source = FLastSrcFile;
            CopyFolder(i, fileAnswer, folderAnswer);
            // Only folders that became empty go; whatever stayed behind keeps its folders.
            if (FOperationType == otMove && !FCancel.IsCancelled() && isSuccess(FResults[size_t(i)]))
                if (RemoveDirectoryRecursive(source, false) == 0) KVRemoveFolder(source);
        } else {
            CopyOneFile(i, fileAnswer, answer, true);
        }
    }
}

quint32 TKVFileOperation::MoveOneEntry(const QString &Source, const QString &Dest, bool Replace)
{
    if (KVSameDevice(Source, KVFolderPart(Dest))) {
        const quint32 err = Replace ? KVMoveReplacing(Source, Dest) : KVMoveNoReplace(Source, Dest);
        if (err != KVError::NotSameDevice) return err;
    }
    // Across devices: copy, make sure the copy is whole, and only then remove the source.
    const TKVEntryStat src = KVStatEntry(Source);
    if (src.IsFolder) return KVError::NotSameDevice;
    auto progress = [this](qint64 size, qint64 done) { return CopyProgress(size, done); };
    quint32 err =
        Replace ? KVCopyEntryReplacing(Source, Dest, progress) : KVCopyEntryExclusive(Source, Dest, progress);
    if (err != 0) return err;
    const TKVEntryStat dst = KVStatEntry(Dest);
    if (!dst.Exists || dst.IsLink != src.IsLink || dst.Size != src.Size) return KVError::CRCError;
    return KVRemoveFile(Source);
}

void TKVFileOperation::CopyOneFile(int Index, int &FileAnswer, int &Answer, bool EntryItself)
{
    UpdateProgress1();
    DoBeforeFile();
    int &result = FResults[size_t(Index)];
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    auto countAsDone = [&] {
        if (FCancel.IsCancelled()) return;
        const quint64 bytes = (FOperationType == otMove && record && !record->IsFolder && EntryItself)
                                  ? record->Size
                                  : quint64(KVStatEntry(FLastSrcFile).Size);
        if (FCounter.AddDone(bytes)) UpdateProgress2();
    };
    for (bool done = false; !done;) {
        quint32 err = 0;
        if (!(Answer & eaSkip)) {
            const bool replace = Answer == eaOverwrite;
            if (FOperationType == otCopy) {
                auto progress = [this](qint64 size, qint64 doneBytes) {
                    return CopyProgress(size, doneBytes);
                };
                err = replace ? KVCopyEntryReplacing(FLastSrcFile, FLastDestFile, progress)
                              : KVCopyEntryExclusive(FLastSrcFile, FLastDestFile, progress);
            } else {
                err = MoveOneEntry(FLastSrcFile, FLastDestFile, replace);
            }
        }
        if (err == 0) {
            if (KZSetting && KZSetting->remreadonly && FromOpticalDrive(FLastSrcFile)) {
                // Files from a disc are read-only only because the disc is.
                struct stat st;
                const QByteArray dst = KVNativePath(FLastDestFile);
                if (::lstat(dst.constData(), &st) == 0 && S_ISREG(st.st_mode))
                    ::chmod(dst.constData(), (st.st_mode & 07777) | S_IWUSR);
            }
            result = (Answer & eaRename)      ? KVOpResult::NewName
                     : (Answer & eaSkip)      ? KVOpResult::Skipped
                     : (Answer & eaOverwrite) ? KVOpResult::Overwritten
                                              : KVOpResult::Done;
            if (FOperationType == otMove && record && record->SameVolume && FCounter.AddDone(record->Size))
                UpdateProgress2();
            done = true;
        } else if ((err == KVError::FileExists || err == KVError::AlreadyExists) &&
                   !KVStatEntry(FLastSrcFile).IsFolder && !KVStatEntry(FLastDestFile).IsFolder) {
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
        } else {
            // A folder in the way of a file is an error, not a conflict to answer.
            if (err == KVError::AlreadyExists && KVStatEntry(FLastDestFile).IsFolder)
                err = KVError::AccessDenied;
            result = int(err);
            ErrorMessage(err);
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
    if (!IsFolder && (use & eaOverwriteNewer))
        Answer = pruvoShell::CompareFileTime(Source, Dest) > 0 ? eaOverwrite : eaSkip;
    if (IsFolder && (use & eaReplaceFolder)) {
        const int r = DeleteFolder(Dest);
        if (r != 0) result = r > 0 ? r : int(KVError::DirNotEmpty);
        return true;
    }
    if (IsFolder && (use & eaOverwrite)) return true;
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
    // Overwrite: the caller copies again, now replacing the target through a temporary name.
    return false;
}

int TKVFileOperation::FileExistsDialog(const QString &Source, const QString &Dest, bool IsFolder)
{
    if (FCancel.IsCancelled()) return eaCancel;
    TKVAskRequest request;
    request.Kind = TKVAskKind::FileExists;
    request.Source = Source;
    request.Target = Dest;
    request.Data.insert(QStringLiteral("folder"), IsFolder);
    const TKVAskAnswer answer = Ask(request);
    int bits = answer.Code;
    if (answer.ApplyToAll) bits |= eaApplyToAll;
    // Exactly one button; anything else (the dialog closed) cancels.
    const int button = bits & eaButtonMask;
    if (button == 0 || (button & (button - 1)) != 0) return eaCancel;
    if (button == eaCancel) return eaCancel;
    return bits;
}

bool TKVFileOperation::RenameDialog(QString &Dest)
{
    if (FCancel.IsCancelled()) return false;
    const QString name = KVFileNamePart(Dest);
    TKVAskRequest request;
    request.Kind = TKVAskKind::Rename;
    request.Caption = KVLoadStr(QStringLiteral("TITLE_RENAME_AND_COPY"), QStringLiteral("Rename and Copy"));
    request.Text = KVFormat(KVLoadStr(QStringLiteral("MSG_RENAME_AND_COPY"),
                                      QStringLiteral("Type a new name.\nThis file will be copied with a new "
                                                     "name.\nOriginal filename:%s")),
                            name);
    request.Source = Dest;
    request.Data.insert(QStringLiteral("name"), name);
    const TKVAskAnswer answer = Ask(request);
    const QString text = answer.Text;
    // Only a plain name in the same folder; anything else leaves the conflict as it was.
    if (answer.Code != kOK || text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..") ||
        text.contains(QLatin1Char('/')) || text.contains(QChar(0)))
        return false;
    Dest = KVJoinPath(KVFolderPart(Dest), text);
    return true;
}

void TKVFileOperation::CopyFolder(int Index, int &FileAnswer, int &FolderAnswer)
{
    int &result = FResults[size_t(Index)];
    const TKVSrcFileInfo *record = GetSrcInfo(Index);
    const QString source = FLastSrcFile;
    QString dest = FLastDestFile;
    int saved = KVOpResult::NotProcessed;
    int local = 0;
    auto countFolderAsDone = [&] {
        if (FCancel.IsCancelled()) return;
        bool changed = FCounter.AddDone(record->Size);
        FCounter.FDoneCount += qMax(0, record->FileCount - 1);
        if (changed) UpdateProgress2();
    };
    if (KVStatEntry(dest).Exists) {
        for (bool done = false; !done && !FCancel.IsCancelled();) {
            done = FileExistsError(Index, source, dest, FolderAnswer, local, true, true);
            if (local == eaRename) {
                done = !KVStatEntry(dest).Exists;
                if (done) result = KVOpResult::NewName;
            }
        }
        if (FCancel.IsCancelled()) return;
        if (local == eaSkip) return;
        if (local == eaReplaceFolder) {
            if (result > 0) {
                ErrorMessage(quint32(result));
                if (!IsLast(Index)) WantToContinue(source);
                countFolderAsDone();
                return;
            }
            result = KVOpResult::FolderReplaced;
        }
    }
    FLastDestFile = dest;
    std::vector<std::pair<QString, QString>> created;
    if (!KVStatEntry(dest).Exists) {
        // Writable for us while it fills; its own mode and time are given once it is complete.
        const quint32 err = KVMakeFolder(dest, 0700);
        if (err != 0) {
            // Nothing can go into a folder that could not be made: one error for the whole entry.
            result = int(err);
            ErrorMessage(err);
            if (!IsLast(Index)) WantToContinue(source);
            countFolderAsDone();
            return;
        }
        created.emplace_back(source, dest);
    }
    if (record->Files->isEmpty() && result == KVOpResult::NotProcessed) result = KVOpResult::Done;
    saved = result;
    bool failedInside = false;
    bool cancelledInside = false;
    const int n = int(record->Files->size());
    for (int k = 0; k < n; ++k) {
        if (FCancel.IsPaused()) FCancel.CheckPoint();
        if (FCancel.IsCancelled()) {
            cancelledInside = true;
            break;
        }
        const QString entry = record->Files->at(k);
        FLastSrcFile = entry;
        FLastDestFile = dest + entry.mid(source.size());
        if (record->IsDir[size_t(k)]) {
            const quint32 err = KVStatEntry(FLastDestFile).IsFolder ? 0 : KVMakeFolder(FLastDestFile, 0700);
            if (err != 0) {
                failedInside = true;
                result = int(err);
            } else {
                if (!KVStatEntry(FLastDestFile).IsFolder) continue;
                created.emplace_back(entry, FLastDestFile);
                if (result == KVOpResult::NotProcessed) result = saved = KVOpResult::Done;
            }
        } else {
            int answer = 0;
            CopyOneFile(Index, FileAnswer, answer, false);
            if (result > 0) {
                if (FCancel.IsCancelled()) {
                    cancelledInside = true;
                    break;
                }
                failedInside = true;
                if (IsLast(Index) && k != n - 1 && !WantToContinue(entry)) {
                    cancelledInside = true;
                    break;
                }
            }
        }
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        KVCopyFolderAttributes(it->first, it->second);
    if (FCancel.IsCancelled()) cancelledInside = true;
    // A folder whose walk was cut short is never reported as done.
    if (cancelledInside && result <= 0)
        result = KVOpResult::RequestAborted;
    else if (failedInside)
        result = KVOpResult::FolderPartial;
    else if (result <= 0) {
        result = saved == KVOpResult::NotProcessed ? KVOpResult::Done : saved;
    }
}

int RemoveDirectoryRecursive(const QString &Folder, bool DeleteFiles)
{
    std::vector<TKVDirEntry> entries;
    quint32 err = 0;
    if (!KVListFolder(Folder, entries, &err)) return int(err);
    int result = 0;
    for (const TKVDirEntry &e : entries) {
        const QString path = KVJoinPath(Folder, e.Name);
        if (e.IsFolder) {
            const int r = RemoveDirectoryRecursive(path, DeleteFiles);
            if (r != 0) {
                result = r;
                continue;
            }
            const quint32 rm = KVRemoveFolder(path);
            if (rm != 0) result = int(rm);
        } else if (DeleteFiles) {
            const quint32 rm = KVRemoveFile(path);
            if (rm != 0) result = int(rm);
        } else {
            // A file stayed behind, so this folder cannot go.
            result = int(KVError::DirNotEmpty);
        }
    }
    return result;
}

} // namespace Korvabine
