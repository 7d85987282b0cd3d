#pragma once
// Folder listings for the walks of the jobs, and folders held open by a walk that removes what it
// holds, so that a link put in place of a folder on the way cannot lead the walk elsewhere.

#include "operations/KVFileIO.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <vector>

namespace Korvabine {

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
// opened or read to its end. Device and Inode get the identity of the folder listed.
bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error = nullptr,
                  int Flags = 0, quint64 *Device = nullptr, quint64 *Inode = nullptr);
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
// call pays for a long path. A folder opened below another is reached from that one's descriptor,
// at any depth. So that a deep tree never runs out of descriptors, a walk more than HeldFolders
// folders deep lets go of the descriptor furthest up, and on its way back up takes it again through
// ".." of the folder below, only when that is still the folder it let go, as rm does. A folder not
// found again is lost: nothing more is done in it, nor in the folders above it that were let go.
class TKVOpenFolder
{
public:
    // Descriptors a walk holds at most on its way down.
    static constexpr int HeldFolders = 64;

    TKVOpenFolder() = default;
    ~TKVOpenFolder();
    TKVOpenFolder(const TKVOpenFolder &) = delete;
    TKVOpenFolder &operator=(const TKVOpenFolder &) = delete;

    // Opens and lists the folder Path as KVListFolder does (a link in its place is refused); with a
    // Parent, its entry K instead (Path is then not looked up), which must not be where another file
    // system (or another mount of this one) begins, and a descriptor is always held. Keep: hold a
    // descriptor for the entries. Kept: where a count may have left this folder's listing; it is
    // taken from there instead of read again.
    bool Open(const QString &Path, quint32 *Error, int Flags, bool Keep, TKVOpenFolder *Parent = nullptr,
              size_t K = 0, TKVKeptListings *Kept = nullptr);
    // The walk leaves this folder for its parent: the parent gets back the descriptor it let go
    // (or is lost), and this folder's is closed. The destructor does the same.
    void Close();
    bool HoldsFolder() const { return FFd >= 0; }
    bool Lost() const { return FLost; }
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
    // The name of entry K as the system spells it, ended by a 0.
    const char *NativeName(size_t K) const { return FList.Names.constData() + FList.Entries[K].At; }
    // Folder joined with the name of entry K, made in one piece; or in place.
    QString PathOf(const QString &Folder, size_t K) const;
    void AppendName(QString &Folder, size_t K) const;
    // The listing, for a count to hand to TKVKeptListings::Keep once it is through with it.
    TKVListing &Listing() { return FList; }
    // The descriptor the entries are reached through; -1 when none is held.
    int Fd() const { return FFd; }

    // Entry K, through the descriptor only: removed (a folder only when empty); what lstat tells of
    // it; its attribute word (0 when it cannot be read); its owner's rights opened up as
    // KVMakeOwnFolderWritable does.
    quint32 Remove(size_t K, bool Folder) const;
    TKVEntryStat Stat(size_t K) const;
    quint32 Attributes(size_t K) const;
    void MakeOwnWritable(size_t K) const;

private:
    qsizetype NativeSize(size_t K) const { return FList.Entries[K].Length; }
    // Takes the descriptor back through ".." of the folder Below, when that is this folder.
    void Regain(int Below);

    int FFd = -1;
    TKVListing FList;
    bool FFromCount = false;
    TKVOpenFolder *FUp = nullptr; // the folder the walk came from
    int FDepth = 0;               // folders above this one in the walk
    bool FLost = false;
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

} // namespace Korvabine
