#pragma once
// File jobs: one copy, move or delete request over a list of files and folders, worked on a
// thread of its own. It asks the user only through an IKVAsker, shows how far it got only through
// the progress sink it is given, cancels and pauses through its token, records one result per
// source and announces its end with KVM_FILEOPERATIONDONE and the OperationDone signal, both queued
// to the interface thread.

#include "core/KVCancelToken.h"
#include "core/QELCore.h"
#include "operations/KVFileIO.h"
#include "operations/KVFolderWalk.h"
#include "operations/KVOperationTypes.h"
#include "operations/KVProgressCounter.h"
#include "operations/KVPublisher.h"
#include "operations/KVRemovePool.h"
#include "shell/KVTrash.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QThread;
class QWidget;

namespace Korvabine {
class IKVAsker;
class IKVProgressSink;
struct TKVAskRequest;
struct TKVAskAnswer;

class TKVBaseOperation : public QObject
{
    Q_OBJECT
public:
    explicit TKVBaseOperation(Nqelcore::TMessageHandle NotifyWnd);
    ~TKVBaseOperation() override;

    void SetCancel(bool Value);
    bool IsCancelled() const { return FCancel.IsCancelled(); }

    Nqelcore::TMessageHandle FNotifyWnd = nullptr;
    int FId = 0;
    TKVCancelToken FCancel;
    QString FSrcFolder;

signals:
    // Emitted by the worker at the end; receivers on the interface thread get it queued.
    void OperationDone(Korvabine::TKVBaseOperation *Job, int Type);
};

// The running jobs. It owns what it holds: removing an entry frees the job.
class TKVOperations
{
public:
    TKVOperations() = default;
    ~TKVOperations();
    TKVOperations(const TKVOperations &) = delete;
    TKVOperations &operator=(const TKVOperations &) = delete;

    int Add(std::unique_ptr<TKVBaseOperation> Job);
    int GetCount() const { return int(FList.size()); }
    TKVBaseOperation *GetItems(int Index) const;
    void Delete(int Index);
    void Delete(TKVBaseOperation *Job); // not listed: nothing happens
    void Clear();

private:
    std::vector<std::unique_ptr<TKVBaseOperation>> FList;
};

// What the preparation learnt of one source.
struct TKVSrcFileInfo
{
    bool IsFolder = false;
    // Every folder and file below the entry, each folder before its contents; IsDir marks folders.
    std::unique_ptr<QStringList> Files;
    std::vector<char> IsDir;
    // Folders of Files that could not be listed (by index), and the error of the entry's own
    // folder: what they hold is not in Files, and the walk reports them.
    QHash<int, quint32> ListErrors;
    quint32 RootError = 0;
    quint64 Size = 0;
    int FileCount = 0;
    bool SameVolume = false; // a move by one rename
    // The folder the entry goes into, and whether the listing met it at or below the entry: the entry
    // would go into itself, however that folder is reached (through a link, a bind mount).
    TKVEntryId TargetFolder;
    bool HoldsTargetFolder = false;
};

// Removes the folders below Folder, and with DeleteFiles its files too; links are removed, never
// followed. 0, or the first error met other than a file left behind (DirNotEmpty), with the path
// it was met at in FailedAt; DirNotEmpty when files alone stayed.
int RemoveDirectoryRecursive(const QString &Folder, bool DeleteFiles, QString *FailedAt = nullptr);

// Deletes a file, a link (as a link) or a folder with everything below it through the delete
// engine, on the interface thread, asking nothing: 0 or the error that kept something.
quint32 KVDeleteForGood(const QString &Path);

class TKVFileOperation : public TKVBaseOperation
{
    Q_OBJECT
public:
    using TFileEvent = std::function<void(TKVFileOperation *Job, const QString &Source, const QString &Dest)>;

    TKVFileOperation(QWidget *Owner, Nqelcore::TMessageHandle NotifyWnd);
    ~TKVFileOperation() override;

    // Starts the job (interface thread); with an empty source list nothing happens at all.
    void Run();
    int GetResult(int Index) const;
    bool IsRunning() const;
    const TKVSrcFileInfo *GetSrcInfo(int Index) const;

    QStringList FSrcList;
    QString FDestPath;
    QStringList FDestNames;
    QStringList FExcludeNames;
    // For a plain delete (not to the Trash, not shredded), optional, one per source: where a walk
    // found it. A found source is removed only as it was found (KVRemoveFoundEntry), never as a
    // folder, and only when nothing on its way changed since; one without is taken by its path.
    std::vector<TKVFoundEntry> FSrcFound;
    TKVOperationType FOperationType = otNone;
    int FOptions = 0;
    std::vector<int> FResults;
    TFileEvent OnBeforeFile; // interface thread, before each file
    TFileEvent OnAfterFile;  // interface thread, after each file
    bool FPostDoneMessage = true;
    // Where questions go; none answers every question with Cancel.
    IKVAsker *FAsker = nullptr;
    // Where progress goes (none: nowhere), given by whoever starts the job: begun by Run, told of
    // every step from the worker, ended when the job is freed. The job keeps its share until then,
    // so the sink outlives every call the job makes to it.
    std::shared_ptr<IKVProgressSink> FProgress;
    // Called on the worker at every progress step with what the sink is told.
    std::function<void(const TKVProgressView &View)> OnProgressStep;

    const TKVProgressCounter &Counter() const { return FCounter; }

private:
    // worker
    void OnExecute();
    void Prepare();
    void GetFileListToWork();
    quint32 GetFileListInDir(const QString &Folder, TKVSrcFileInfo *Record, quint64 *Bytes, int *Count);
    void DoCopy();
    void CopyOneFile(int Index, int &FileAnswer, int &Answer, bool EntryItself);
    // Folder: the folder the copy was made in; Dest: the name it was to get.
    void FinishFile(int Index, bool EntryItself, int Success, const QString &Source, const QString &Dest,
                    quint32 Error, const TKVTargetFolder *Folder);
    // What the walk through one folder's entries met.
    struct TFolderWalk
    {
        std::vector<std::pair<QString, TKVFolderStamp>> Stamps;
        QSet<QString> Made; // target folders this walk made: nothing else was in them
        // The files given names in them, by the hash of the case-folded path: a drive that ignores
        // case (FAT, exFAT) takes two names that differ only in case for one. A hash met twice
        // costs no more than a look at the name.
        QSet<size_t> Named;
        int Saved = 0;
        bool FailedInside = false;
        bool CancelledInside = false;
        quint32 LastError = 0;
        int Anchor = -1; // the new folder of a move that replaces one, open since it was made
        quint32 AnchorError = 0;
    };
    // A folder: a move that replaces one on the same file system moves it whole; otherwise its
    // entries are copied, into a new folder that then takes the old one's place, or into it.
    void CopyFolder(int Index, int &FileAnswer, int &FolderAnswer);
    // False, with nothing done, where the folder lies on another file system.
    bool MoveFolderWhole(int Index, const QString &Source, const QString &Dest);
    void CopyFolderEntries(int Index, const QString &Source, const QString &Target, bool Replace,
                           int &FileAnswer, TFolderWalk &Walk);
    void FinishReplacedFolder(int Index, const QString &Source, const QString &Dest, const QString &Target,
                              const TFolderWalk &Walk);
    void FinishMergedFolder(int Index, const TFolderWalk &Walk);
    void RemoveReplacedFolder(int Index, const QString &OldAt, const QString &Source);
    void WalkFolderEntry(int Index);
    void FailEntry(int Index, quint32 Error, const QString &Text = QString());
    // The destination of source Index, and the folder it goes into by identity (the nearest that
    // exists, links followed).
    QString DestOf(int Index) const;
    TKVEntryId TargetFolderOf(int Index) const;
    // A folder entry that would go into itself or below itself is refused, as cp refuses it.
    void RefuseIntoItself(int Index);
    void CountFolderAsDone(int Index);
    // The entries below the folder Folder of Record, which could not be made: counted as done and
    // not copied. The index of the last of them.
    int PassOverContents(int Index, const TKVSrcFileInfo &Record, int Folder);
    // The sources of a folder a move replaced; the number of those kept because they changed.
    int RemoveMovedSources(int Index, const TKVSrcFileInfo &Record);
    // The mode or times of a file just copied (Path) could not be kept: told once a job for each.
    void TellStampRefused(const TKVStampRefused &Refused, const QString &Path);
    // The text of an error box where it says more than the code's own text. Folder: the folder a
    // copy was to be made in, where there is one; Dest: the name it was to get there. Named: the
    // code's own text too, under the name of Source.
    QString FailureText(quint32 Error, const QString &Source, const TKVTargetFolder *Folder = nullptr,
                        const QString &Dest = QString(), bool Named = false);
    bool FileExistsError(int Index, const QString &Source, QString &Dest, int &Remembered, int &Answer,
                         bool IsFolder, bool EntryItself);
    int FileExistsDialog(const QString &Source, const QString &Dest, bool IsFolder);
    bool RenameDialog(QString &Dest);
    // Top: the entry the user chose that Source lies in (or is). Folder: Dest's folder, held.
    // Stamp gets what of a copy's mode and times its drive refused.
    quint32 MoveOneEntry(const QString &Source, const QString &Dest, bool Replace, const QString &Top,
                         const std::shared_ptr<TKVTargetFolder> &Folder,
                         const std::function<void(quint32)> &Done, TKVStampRefused *Stamp);
    // The folder Dest is copied into, held (see FTargetFolder); null with the error when it cannot be.
    std::shared_ptr<TKVTargetFolder> TargetFolderOf(const QString &Dest, quint32 *Error);
    // After a move, the source folders it emptied go; one that cannot is told.
    void RemoveEmptiedSource(int Index, const QString &Source);
    // Now is the source AsRead was read of, changed by nothing but this job's own removals.
    bool SourceAsRead(const TKVEntryStat &AsRead, const TKVEntryStat &Now) const;
    void CountSkipped(int Index, const QString &Source, bool EntryItself);
    void DoDelete();
    // In: the open folder that holds Path as its entry K, where the file is removed through it;
    // Folder: its path, when the caller has it.
    // Removed: the file was already removed ahead of its turn, with this result.
    int DeleteOneFile(const QString &Path, const TKVFoundEntry *Found = nullptr,
                      const TKVOpenFolder *In = nullptr, size_t K = 0, const QString *Folder = nullptr,
                      const quint32 *Removed = nullptr);
    int DeleteFolder(const QString &Path);
    // Empties the folder Open, whose path is Folder, and removes what is below it.
    int DeleteDir(const QString &Folder, TKVOpenFolder &Open);
    // Files of one folder removed ahead of their turn, several at once, and how each went.
    struct TRemovedAhead
    {
        size_t Begin = 0;
        size_t End = 0;
        std::vector<size_t> Ks;
        std::vector<quint32> Errors;
        const quint32 *Of(size_t K) const;
    };
    // From the file K of Open on: the plain files up to the next folder, or to the next one that
    // may need a question, removed at once where that pays; Ahead says which were.
    void RemoveAhead(const TKVOpenFolder &Open, size_t K, TRemovedAhead &Ahead);
    // One folder the delete walk is in.
    struct TDeleteFrame
    {
        TKVOpenFolder Own;             // a folder below the one the walk began in
        TKVOpenFolder *Open = nullptr; // Own, or the folder the walk began in
        qsizetype FolderLength = 0;    // its path: the walk's path up to here
        size_t K = 0;                  // the entry being worked
        int Kept = 0;                  // the first failure, else the first entry left on purpose
        bool Stopped = false;
        TRemovedAhead Ahead;
    };
    // The folders the delete walk is in, on a stack of its own rather than the thread's, with one
    // path that grows and shrinks with it: no tree is too deep for either.
    struct TDeleteWalk
    {
        std::vector<std::unique_ptr<TDeleteFrame>> Frames;
        QString Path;
        TDeleteFrame &Top() { return *Frames.back(); }
    };
    // The folder entry the walk's top folder is at: entered, or its outcome recorded. While it is
    // worked, the walk's path names it.
    void EnterSubfolder(TDeleteWalk &Walk);
    // Opens that folder entry, with its listing from Listings when it is there; false with the
    // error (Mounted: another file system is mounted there) when it cannot be.
    bool PushSubfolder(TDeleteWalk &Walk, TKVKeptListings *Listings, int &Outcome, bool &Mounted);
    // The walk's top folder is through: back in its parent, which removes it.
    void LeaveSubfolder(TDeleteWalk &Walk);
    void FinishSubfolder(TDeleteWalk &Walk, int Outcome, bool Mounted);
    // Records the outcome of the entry K of Frame, at Path, tells an error and asks whether to go on.
    void FinishEntry(TDeleteFrame &Frame, const QString &Path, int Outcome, const QString &Text = QString());
    // Counts the files below Folder (their bytes when shredding) into Record as the delete walk will
    // meet them; a plain delete keeps the listings for that walk.
    quint32 CountForDelete(const QString &Folder, TKVSrcFileInfo &Record);
    // Where a walk of this job finds what its count listed; none where it lists afresh.
    TKVKeptListings *KeptListings();
    bool MayEnterFolder(const QString &Path, quint32 Attributes, int &Outcome, int NoAnswer,
                        const TKVOpenFolder *In = nullptr, size_t K = 0);
    // Attributes: those of the item asked about (FLastSrcFile).
    int DelConfirm(quint32 Attributes);
    int FillZeroFile(int Folder, const char *Name);
    // Overwrites, renames and removes a file, the entry K of In when given, else Path; Advanced:
    // the bar moved while it was written.
    int ShredFile(const QString &Path, const TKVEntryStat &St, const TKVOpenFolder *In, size_t K,
                  bool &Advanced);
    // Notice: a word on something the job went on without, shown as a warning, not as an error.
    void ErrorMessage(quint32 Code, const QString &Text = QString(), bool Notice = false);
    bool WantToContinue(const QString &Path);
    bool CopyProgress(qint64 Size, qint64 Done);
    // Folder: the folder FLastSrcFile was made from (joined with its name), when the caller has it.
    void UpdateProgress1(const QString *Folder = nullptr);
    void UpdateProgress2();
    TKVAskAnswer Ask(const TKVAskRequest &Request);
    void DoBeforeFile();
    void DoAfterFile();
    void RunOnInterface(const std::function<void()> &Call);
    bool IsLast(int Index) const { return Index == FSrcList.size() - 1; }
    const TKVFoundEntry *FoundSource(int Index) const;
    bool FromOpticalDrive(const QString &Path);

    // interface
    void ShowProgress();
    void CloseProgress();

    QWidget *FOwner = nullptr;
    bool FProgressBegun = false;
    std::unique_ptr<QThread> FThread;
    std::vector<std::unique_ptr<TKVSrcFileInfo>> FSrcInfo;
    QString FLastSrcFile;
    QString FLastDestFile;
    int FDelAnswer = 0;
    QHash<QString, bool> FOpticalRoots;
    TKVProgressCounter FCounter;
    // Listings the count of a plain delete kept for its walk.
    TKVKeptListings FKept;
    // Removes the files of a folder several at once while a delete walks.
    std::unique_ptr<TKVRemovePool> FRemovePool;
    // New files wait here for the disk before they get their names.
    TKVPublisher FPublisher;
    // A move that replaces a folder across file systems copies first and removes its sources only
    // once the new folder stands.
    bool FCopyOnly = false;
    // The sources of a folder a move replaces, as they were when copied.
    QHash<QString, TKVEntryStat> FCopiedAsRead;
    // A folder whose rename was refused across mounts: the loop walks it file by file instead.
    bool FWalkInstead = false;
    // Files of the folder being walked that failed only when they were named.
    int FFolderFailures = 0;
    // The file being copied goes into a folder this job made.
    bool FNameIsFree = false;
    quint32 FFolderError = 0;
    // The folder a folder entry is copied into, and the folder the current file goes into, held
    // while the files of one folder come one after another: what is checked and made there, and the
    // names of the files that wait there, stay in the folder the job reached, wherever it goes. Below
    // the walk's folder none is reached through a link.
    std::shared_ptr<TKVTargetFolder> FWalkTarget;
    std::shared_ptr<TKVTargetFolder> FTargetFolder;
    // Names this job removed of sources that have several.
    TKVOwnRemovals FOwnRemovals;
    // Sends the listed files of a trash job.
    pruvoShell::TKVTrashSender FTrashSender;
    // What of the mode and times of copies the job told that their drives refused.
    TKVStampRefused FStampTold;
};

} // namespace Korvabine
