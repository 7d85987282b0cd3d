#pragma once
// The file-system steps of the file jobs, without threads or dialogs: copies that publish a file
// under its name only once it is whole and on the disk, moves that never replace, folder listing,
// swapping and zero-filling. Links are never followed, a walk never depends on the length of a
// path, and every function answers 0 or a stored error code (shell/KVFileTypes.h).

#include "shell/KVTextUtils.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Korvabine {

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
};
TKVEntryStat KVStatEntry(const QString &Path);
// Same device: the source's st_dev against that of the folder the target goes into.
bool KVSameDevice(const QString &Source, const QString &TargetFolder);
// Incoming and Existing are one file: the same entry, or Incoming is a link that leads to Existing,
// as cp decides it. Replacing Existing by Incoming would then destroy the data itself.
bool KVIsSameFile(const QString &Existing, const QString &Incoming);
// Path is Folder or lies below it. Decided by the identity (device, inode) of Path's real
// ancestors, so neither links nor bind mounts nor the text of the paths can hide it. A Path that
// does not exist yet is judged by its nearest existing folder.
bool KVIsAtOrBelow(const QString &Path, const QString &Folder);

// New files wait here, complete but nameless (or under a temporary name), until their data is on
// the disk; only then do they get their names, so a copy cut off by a kill, a crash or a power loss
// never leaves a truncated file under a real name. A thread of its own flushes the disk while the
// worker goes on copying. Files gather into batches that share one flush: a batch closes when it
// holds enough files or bytes, when half the descriptors it may hold are taken, when its first file
// has waited WaitMs, or when the worker flushes.
// The outcomes run on the worker that hands the files over, when it hands over more or flushes.
class TKVPublisher
{
public:
    // The outcome of one file: 0 once it has its name (and, when asked, that name is on the disk).
    using TDone = std::function<void(quint32 Error)>;

    explicit TKVPublisher(int WaitMs = 250);
    // Files not yet taken by the flushing thread are dropped, nameless; no outcome runs.
    ~TKVPublisher();
    TKVPublisher(const TKVPublisher &) = delete;
    TKVPublisher &operator=(const TKVPublisher &) = delete;

    // Waits until every file handed over has its name, then runs the outcomes not run yet.
    void Flush();
    // Target belongs to a file handed over whose outcome has not run yet.
    bool IsPending(const QString &Target) const { return FTargets.contains(Target); }
    int Waiting() const { return FHandedOver; }

    // One finished file handed over by KVCopyEntry.
    struct TItem
    {
        int Fd = -1;     // owned from here on; -1 once it waits under its temporary name alone
        QByteArray Temp; // its temporary name; empty while it has none
        QString Target;
        bool Replace = false;
        bool DurableName = false;
        TDone Done;
        quint32 Error = 0;
        qint64 Bytes = 0; // what its flush writes, for the batch's bound
    };
    // Hands a file over; past a number of open files it waits under a temporary name. Runs the
    // outcomes that are ready.
    void Add(TItem Item);

private:
    void FlushLoop();
    void RunOutcomes();

    std::mutex FLock;
    std::condition_variable FWork, FSettled;
    std::deque<TItem> FQueue;     // handed over, not yet taken by the flushing thread
    std::vector<TItem> FFinished; // named or failed; outcome not yet run
    int FBusy = 0;                // taken by the flushing thread, not yet finished
    bool FStop = false;
    std::thread FThread;
    int FMaxOpen = 0;
    int FEarlyOpen = 0; // open files that close a batch early (see kEarlyBatchFiles)
    int FOpen = 0;      // descriptors of files handed over and not yet named
    // The batch that gathers in FQueue.
    qint64 FQueuedBytes = 0;
    std::chrono::steady_clock::time_point FFirstAt;
    std::chrono::milliseconds FWait;
    int FFlushWanted = 0; // the worker waits for the files, or for room for one more
    // The worker's side.
    QSet<QString> FTargets;
    int FHandedOver = 0;
};

// Copies a file, a link (as a link) or a FIFO to Target. Exclusive (Replace false): an existing
// Target gives AlreadyExists before a byte is copied and is never touched. Replace: the finished
// copy takes Target's place in one rename, so a failed copy leaves the old Target as it was.
// A regular file is written without a name and named once it is whole and on the disk: by the
// Publisher when one is given, else before this returns. Holes are kept, mode and
// times are copied, and the set-user and set-group bits only where owner and group are the
// source's. On a failure or cancel (RequestAborted) nothing of the copy remains.
// Done runs exactly once when this answers 0: with the outcome of naming the file (at once for
// links, FIFOs and without a Publisher). DurableName: the name too is on the disk before Done
// hears 0 (a move removes its source next). NameIsFree: the caller made Target's folder itself
// in this job, so the name is not looked up first; should something take it meanwhile, the naming
// fails with AlreadyExists and replaces nothing.
quint32 KVCopyEntry(const QString &Source, const QString &Target, bool Replace,
                    const TKVChunkProgress &Progress, TKVPublisher *Publisher = nullptr,
                    const std::function<void(quint32)> &Done = {}, bool DurableName = false,
                    bool NameIsFree = false);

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
// Writes everything of the file system that holds Path to the disk.
quint32 KVSyncFileSystem(const QString &Path);

// Removes a file or a link (never what it points to).
quint32 KVRemoveFile(const QString &Path);
// Removes an empty folder.
quint32 KVRemoveFolder(const QString &Path);
// Creates a folder; an existing folder of that name is not an error unless Exclusive.
quint32 KVMakeFolder(const QString &Path, quint32 Mode = 0777, bool Exclusive = false);
// Gives a folder owned by the caller read, write and search permission for its owner, so that it
// can be emptied; others' folders and folders that have them are left alone.
void KVMakeOwnFolderWritable(const QString &Path);

// One entry of a folder listing.
struct TKVDirEntry
{
    QString Name;
    bool IsFolder = false;   // a real folder; links are never folders here
    bool OtherMount = false; // a folder where another file system is mounted (when asked)
    qint64 Size = 0;         // files only, when sizes were asked for
};
enum TKVListFlags : int {
    lfSizes = 0x1,      // the sizes of files
    lfMounts = 0x2,     // mark folders where another file system is mounted
    lfChosen = 0x4,     // Folder is one the user named or a pane shows: a link in its place is followed
    lfInodeOrder = 0x8, // entries by inode number: a walk that removes them then meets the inode table
                        // in order, not at random
};
// Lists a folder's entries without "." and "..". Unless lfChosen, the folder itself must be a real
// folder (a link in its place is refused, never followed, as a walk must); false when it cannot be
// opened or read to its end.
bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error = nullptr,
                  int Flags = 0);
// One folder's entries as a walk lists them, kept small: the names as the system spells them lie
// end to end in one buffer, so a count can keep many folders' listings for the delete after it.
struct TKVListing
{
    struct TEntry
    {
        qsizetype At = 0;   // where the name begins in Names
        quint32 Length = 0; // of the name, without its ending 0
        bool IsFolder = false;
        bool OtherMount = false;
    };
    QByteArray Names; // each name ended by a 0
    std::vector<TEntry> Entries;
    std::vector<qint64> Sizes; // by entry, when sizes were asked for
    // The folder listed.
    quint64 Device = 0;
    quint64 Inode = 0;

    size_t Bytes() const { return size_t(Names.size()) + Entries.size() * sizeof(TEntry) + Sizes.size() * 8; }
};

// Listings a count keeps for the delete that follows it, found again by the folder's identity, so
// each folder is read once. Bounded: past MaxBytes no more are kept, and the delete lists those
// folders itself.
class TKVKeptListings
{
public:
    explicit TKVKeptListings(size_t MaxBytes = size_t(32) << 20) : FMaxBytes(MaxBytes) {}
    // False (and Listing left as it was) when it does not fit or that folder's listing is kept.
    bool Keep(TKVListing &Listing);
    bool Take(quint64 Device, quint64 Inode, TKVListing &Out);
    void Clear();
    size_t Bytes() const { return FBytes; }

private:
    QHash<QPair<quint64, quint64>, TKVListing> FKept;
    size_t FBytes = 0;
    size_t FMaxBytes;
};

// A folder held open by a walk that removes what it holds: its entries are reached by name
// through it, so a link put in place of a folder on the way cannot lead the walk elsewhere, and no
// call pays for a long path. Without a descriptor (Open was asked not to keep one) it works by path.
class TKVOpenFolder
{
public:
    TKVOpenFolder() = default;
    ~TKVOpenFolder();
    TKVOpenFolder(const TKVOpenFolder &) = delete;
    TKVOpenFolder &operator=(const TKVOpenFolder &) = delete;

    // Opens and lists the folder Path as KVListFolder does (a link in its place is refused); the
    // entry K of Parent when Parent holds a descriptor, which must not be where another file system
    // (or another mount of this one) begins. Keep: hold a descriptor for the entries. Kept: where a
    // count may have left this folder's listing; it is taken from there instead of read again.
    bool Open(const QString &Path, quint32 *Error, int Flags, bool Keep,
              const TKVOpenFolder *Parent = nullptr, size_t K = 0, TKVKeptListings *Kept = nullptr);
    bool HoldsFolder() const { return FFd >= 0; }
    // Removals here wait on a device or a server, not only on memory: several at once end sooner.
    bool RemovalsWait() const;
    // Tests: every file system is taken as one whose removals wait.
    static inline std::atomic<bool> AllRemovalsWait{false};
    // The listing was taken from a count, not read here: what came since is not in it, and what it
    // holds may have gone since.
    bool FromCount() const { return FFromCount; }

    size_t Count() const { return FList.Entries.size(); }
    bool IsFolder(size_t K) const { return FList.Entries[K].IsFolder; }
    bool OtherMount(size_t K) const { return FList.Entries[K].OtherMount; }
    qint64 Size(size_t K) const { return K < FList.Sizes.size() ? FList.Sizes[K] : 0; }
    QString Name(size_t K) const;
    // Folder joined with the name of entry K, made in one piece.
    QString PathOf(const QString &Folder, size_t K) const;
    // The listing, for a count to hand to TKVKeptListings::Keep once it is through with it.
    TKVListing &Listing() { return FList; }

    // Entry K, whose path is Path: removed (a folder only when empty); its attribute word; its
    // owner's rights opened up as KVMakeOwnFolderWritable does.
    quint32 Remove(size_t K, const QString &Path, bool Folder) const;
    quint32 Attributes(size_t K, const QString &Path) const;
    void MakeOwnWritable(size_t K, const QString &Path) const;

private:
    const char *NativeName(size_t K) const { return FList.Names.constData() + FList.Entries[K].At; }
    qsizetype NativeSize(size_t K) const { return FList.Entries[K].Length; }

    int FFd = -1;
    TKVListing FList;
    bool FFromCount = false;
};

// The entry Name of the open folder DirFd is a folder where another file system, or another mount
// of the same one (a bind mount), begins.
bool KVIsMountPointAt(int DirFd, const char *Name, quint64 ParentDevice);

// Where a walk found an entry: the folder it started from, the names leading down from there (the
// last is the entry), and the identity of the start folder, of each folder on the way and of the
// entry, in that order.
struct TKVEntryId
{
    quint64 Device = 0;
    quint64 Inode = 0;
    bool operator==(const TKVEntryId &) const = default;
};
struct TKVFoundEntry
{
    QString Root;
    QStringList Names;
    std::vector<TKVEntryId> Ids; // Names.size() + 1 of them

    bool IsSet() const { return !Names.isEmpty() && Ids.size() == size_t(Names.size()) + 1; }
    QString Path() const;
};
// Removes a found file or link (never a folder) through its parent folder's descriptor: every
// folder on the way is opened without following a link and must still be the one found, and so
// must the entry. FileNotFound when anything there is no longer what was found.
quint32 KVRemoveFoundEntry(const TKVFoundEntry &Entry);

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

// Overwrites a file with zero blocks of BlockSize bytes from its start until the whole size is
// covered, then syncs it to the disk and only then truncates it to 0 bytes. Fails without writing
// when the file cannot be opened; a failed write or a cancel leaves the file as it now is.
quint32 KVZeroFillFile(const QString &Path, const TKVChunkProgress &Progress, qint64 BlockSize = 0xFFFF);

// A free name in Path's folder: 8 capitals "A" to "Y", one more for as long as the name is taken.
QString GetRandomFileName(const QString &Path);

// The last component of a path, and the folder part without trailing "/".
QString KVFileNamePart(const QString &Path);
QString KVFolderPart(const QString &Path);

} // namespace Korvabine
