#pragma once
// The file-system steps of the file jobs, without dialogs: copies that publish a file under its
// name only once it is whole and on the disk (KVPublisher.h names the waiting files on a thread of
// its own), moves that never replace, swapping and zero-filling; folder listings and the walk's
// open folders are in KVFolderWalk.h. Links are never followed, nothing depends on the length of a
// path, and every function answers 0 or a stored error code (shell/KVFileTypes.h).

#include "shell/KVTextUtils.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

struct stat;

namespace Korvabine {

class TKVPublisher;

// The bytes of a path for a system call, and back.
QByteArray KVNativePath(const QString &Path);
QString KVPathFromNative(const QByteArray &Bytes);

// A source path as a job works it: no trailing "/", no empty or "." components; a last ".." is
// resolved, so the entry keeps its own name. "x/d/" names the entry "d" itself, and a link given
// that way is the link, never the folder it leads to.
QString KVNormalizeSourcePath(const QString &Path);

// Called after every chunk with the file's size and the bytes done so far; false cancels.
using TKVChunkProgress = std::function<bool(qint64 Size, qint64 Done)>;

// What lstat tells the engines of one entry.
struct TKVEntryStat
{
    bool Exists = false;
    bool IsFolder = false; // a real folder, never a link to one
    bool IsLink = false;
    qint64 Size = 0;
    quint64 Device = 0;
    quint64 Inode = 0;
    quint32 Attributes = 0; // the program's attribute word
    qint64 MTimeSec = 0;
    qint64 MTimeNsec = 0;
    qint64 CTimeSec = 0;
    qint64 CTimeNsec = 0;
};
TKVEntryStat KVStatEntry(const QString &Path);
// The same from an lstat record of the entry called Name.
TKVEntryStat KVEntryStatFrom(const struct stat &St, const QString &Name);
// Now is the entry AsRead was read of, unchanged since: the same file, size and times. A move
// removes a source only while this holds.
bool KVSameAsRead(const TKVEntryStat &AsRead, const TKVEntryStat &Now);

// The names a job removed of files that have several: removing one name changes the change time of
// the others, which is no change by another program. Kept per file, as the change times each
// removal went from and to.
class TKVOwnRemovals
{
public:
    // A name of the file was removed: its change time went from Before to After.
    void Removed(const TKVEntryStat &Before, const TKVEntryStat &After);
    // Now differs from AsRead only by the change time, and the job's own removals alone lead from
    // AsRead's change time to Now's.
    bool Explain(const TKVEntryStat &AsRead, const TKVEntryStat &Now) const;

private:
    struct TStep
    {
        qint64 FromSec, FromNsec, ToSec, ToNsec;
    };
    // By file (device, inode), in the order they were made.
    QHash<QPair<quint64, quint64>, std::vector<TStep>> FSteps;
};

// A folder that copies are made and named in, held open: shared by the files that wait there for
// their names, so each is named in the folder it was made in, wherever that folder went meanwhile,
// and what is checked there is checked in that folder too.
class TKVTargetFolder
{
public:
    // Opens Folder. From: a held folder at or above it that the job reached; the folders below it
    // are opened without following a link. Without From (a folder the user chose) a link is
    // followed. Null, with the error, when it cannot be opened.
    static std::shared_ptr<TKVTargetFolder> Open(const QString &Folder, quint32 *Error,
                                                 const TKVTargetFolder *From = nullptr);
    ~TKVTargetFolder();
    TKVTargetFolder(const TKVTargetFolder &) = delete;
    TKVTargetFolder &operator=(const TKVTargetFolder &) = delete;

    int Fd() const { return FFd; }
    // It may only be written into (a drop box): held for its names alone (O_PATH), it can be
    // neither listed nor flushed itself.
    bool NamesOnly() const { return FNamesOnly; }
    // Brings the names made in it to the disk: a flush of the folder, or of its file system where
    // it is held for its names alone. 0 or the error.
    quint32 FlushNames() const;
    // The path it was opened by; it may lead elsewhere by now.
    const QString &Path() const { return FPath; }
    // Folder lies at or below this one, by the text of the paths.
    bool Holds(const QString &Folder) const;
    // What lstat tells of its entry Name; Error (optional) gets why it could not be looked at.
    TKVEntryStat Stat(const QString &Name, quint32 *Error = nullptr) const;

    // Files of a publisher that wait to be named here; kept under that publisher's lock.
    int Waiting = 0;

private:
    TKVTargetFolder(int Fd, const QString &Path, bool NamesOnly) : FFd(Fd), FPath(Path), FNamesOnly(NamesOnly)
    {}
    int FFd = -1;
    QString FPath;
    bool FNamesOnly = false;
};

// Same device: the source's st_dev against that of the folder the target goes into.
bool KVSameDevice(const QString &Source, const QString &TargetFolder);
// Incoming and Existing are one file: the same entry, or Incoming is a link that leads to Existing,
// as cp decides it. Replacing Existing by Incoming would then destroy the data itself.
bool KVIsSameFile(const QString &Existing, const QString &Incoming);
// Path is Folder or lies below it. Decided by the identity (device, inode) of the folders that ".."
// leads up to from Path, so neither links nor the text of the paths can hide it. At the root of a
// mount ".." leads to the folder the mount stands in: a bind mount of a folder below Folder is not
// seen through (the copy engine meets that one in its listing of the source). A Path that does not
// exist yet is judged by its nearest existing folder.
bool KVIsAtOrBelow(const QString &Path, const QString &Folder);

// What of a copy's mode and times its file system did not keep; Error: the first refusal's code.
struct TKVStampRefused
{
    quint32 Error = 0;
    bool Mode = false;
    bool Times = false;
    bool Any() const { return Mode || Times; }
};

// Copies a file, a link (as a link) or a FIFO to Target. Exclusive (Replace false): an existing
// Target gives AlreadyExists before a byte is copied and is never touched. Replace: the finished
// copy takes Target's place in one rename, so a failed copy leaves the old Target as it was.
// A regular file is written without a name (where the file system makes no nameless files, under a
// temporary name of the program's own, KVPartNames.h) and named once it is whole and on the disk:
// by the Publisher when one is given, else before this returns. Holes are kept, mode and
// times are copied, and the set-user and set-group bits only where owner and group are the
// source's; a mode or time the target's file system cannot hold is left out, and StampRefused
// gets that refusal (the copy is whole all the same). Where the file system stamps the time of
// naming on the file, the source's times are set again through the file's descriptor once it has
// its name (should that fail later, under a Publisher, it says so through its OnTimesLost). On a
// failure or cancel (RequestAborted) nothing of the copy remains.
// Done runs exactly once when this answers 0: with the outcome of naming the file (at once for
// links, FIFOs and without a Publisher), unless the Publisher gives the file up (KVPublisher.h).
// DurableName: the name too is on the disk before Done hears 0 (a move removes its source next).
// NameIsFree: the caller made Target's folder itself in this job, so the name is not looked up
// first; should something take it meanwhile, the naming fails with AlreadyExists and replaces
// nothing. AsRead: the source as it was when the copy began to read it. Folder: Target's folder,
// held open; the name is looked up, made and given through it alone, never by Target's path again
// (without it, that folder is opened by the path).
quint32 KVCopyEntry(const QString &Source, const QString &Target, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher = nullptr,
                    const std::function<void(quint32)> &Done = {}, bool DurableName = false,
                    bool NameIsFree = false, TKVEntryStat *AsRead = nullptr,
                    const std::shared_ptr<TKVTargetFolder> &Folder = nullptr,
                    TKVStampRefused *StampRefused = nullptr);

// Moves within one file system without ever replacing: renameat2(RENAME_NOREPLACE), for files on
// file systems without it link + unlink. NotSameDevice when the two lie on different file systems
// or mounts.
quint32 KVMoveNoReplace(const QString &Source, const QString &Target);
// Moves a file over an existing Target on the same device (the user chose to overwrite it).
quint32 KVMoveReplacing(const QString &Source, const QString &Target);
// Swaps two folders in place (renameat2 RENAME_EXCHANGE, else through a third name): New takes
// Old's name and the old folder lands at New's path. On a failure both stay where they were.
quint32 KVSwapFolders(const QString &New, const QString &Old);
// A free name beside Target for work in progress (".kv-XXXXXXXX.part").
QString KVTempSibling(const QString &Target);

// Removes a file or a link (never what it points to).
quint32 KVRemoveFile(const QString &Path);
// Removes the file or link Path only while it is the entry AsRead was read of, unchanged (see
// KVSameAsRead): it is looked at and removed through one descriptor of its folder. Where Path lies
// below the folder Top, the folders on the way from Top are opened without following a link, so
// a folder swapped for a link meanwhile cannot lead the removal elsewhere. FileChanged when the
// entry is not as read, unless Own explains the difference; the removal of a name of a file that
// has others is recorded there.
quint32 KVRemoveFileAsRead(const QString &Path, const TKVEntryStat &AsRead, const QString &Top = QString(),
                           TKVOwnRemovals *Own = nullptr);
// Removes an empty folder.
quint32 KVRemoveFolder(const QString &Path);
// Creates a folder; an existing folder of that name is not an error unless Exclusive.
quint32 KVMakeFolder(const QString &Path, quint32 Mode = 0777, bool Exclusive = false);
// Gives a folder owned by the caller read, write and search permission for its owner, so that it
// can be emptied; others' folders and folders that have them are left alone.
void KVMakeOwnFolderWritable(const QString &Path);
// The same for the entry Name of the open folder Folder.
void KVMakeOwnFolderWritableAt(int Folder, const char *Name);

// A folder's mode, owner and times, read before its contents are touched and given to its copy
// after they were written.
struct TKVFolderStamp
{
    bool Valid = false;
    quint32 Mode = 0;
    quint32 Uid = 0;
    quint32 Gid = 0;
    qint64 ATimeSec = 0, ATimeNsec = 0;
    qint64 MTimeSec = 0, MTimeNsec = 0;
};
TKVFolderStamp KVReadFolderStamp(const QString &Path);
// The set-user and set-group bits go along only where the copy's owner and group are the stamp's.
quint32 KVApplyFolderStamp(const QString &Target, const TKVFolderStamp &Stamp);

// Overwrites the file Name of the open folder Folder (never a link) with zero blocks of BlockSize
// bytes from its start until the whole size is covered, then syncs it to the disk and only then
// truncates it to 0 bytes. Fails without writing when the file cannot be opened; a failed write or a
// cancel leaves the file as it now is.
quint32 KVZeroFillFileAt(int Folder, const char *Name, const TKVChunkProgress &Progress,
                         qint64 BlockSize = 0xFFFF);

// A free name in Path's folder: 8 capitals "A" to "Y", one more for as long as the name is taken.
QString GetRandomFileName(const QString &Path);
// The same name for the open folder Folder.
QByteArray KVRandomFileNameAt(int Folder);

// The last component of a path, and the folder part without trailing "/".
QString KVFileNamePart(const QString &Path);
QString KVFolderPart(const QString &Path);

} // namespace Korvabine
