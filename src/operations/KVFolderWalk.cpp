/*
 * Lists folders through descriptors and holds a chain of open folders for a walk that removes what
 * it finds, so each entry is reached by name from the folder that holds it. readFolder fills a
 * TKVListing, with names end to end in one buffer, optional sizes and optional inode order.
 * KVListFolder decodes that listing into entries. TKVOpenFolder::Open keeps the listing, or takes
 * it from a TKVKeptListings an earlier count filled. Open links a child to its Parent and lets go
 * of the descriptor HeldFolders levels up; Close hands the child's descriptor to the parent's
 * Regain, so a child is closed before its parent. KVRemoveFoundEntry walks down again from Root,
 * checking device and inode at each step before unlinking.
 */
#include "operations/KVFolderWalk.h"

#include "operations/KVFileAt.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace Korvabine {

using namespace FileAt;

// False when statx fails. AT_NO_AUTOMOUNT keeps the check itself from mounting an automount point.
bool KVIsMountPointAt(int DirFd, const char *Name, quint64 ParentDevice)
{
    struct statx sx;
    if (::statx(DirFd, Name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0)
        return false;
    // The kernel marks a mount's root itself, bind mounts of the same file system included.
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Used only when the kernel does not report the mount-root attribute, so a bind mount of the
    // same file system goes unseen here. Example: a parent on 8:1 and an entry on 8:2 give true.
    return quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)) != ParentDevice;
}

namespace {
// Reorders List's entries (and sizes) by the inode numbers read beside them.
void putInInodeOrder(TKVListing &List, const std::vector<quint64> &Inodes)
{
    // order holds the entry indices, ranked below by inode. Example: inodes {30, 10, 20} become
    // order {1, 2, 0}.
    std::vector<quint32> order(Inodes.size());
    std::iota(order.begin(), order.end(), quint32(0));
    // A listing already in inode order is left as it is, sparing the copies.
    if (std::is_sorted(order.begin(), order.end(),
                       [&](quint32 A, quint32 B) { return Inodes[A] < Inodes[B]; }))
        return;
    // A stable sort keeps entries with equal inodes (hard links) in the order they were read.
    std::stable_sort(order.begin(), order.end(), [&](quint32 A, quint32 B) { return Inodes[A] < Inodes[B]; });
    // Each At still points into the unchanged Names buffer, so only the entries move.
    std::vector<TKVListing::TEntry> entries(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        entries[k] = List.Entries[order[k]];
    List.Entries = std::move(entries);
    // Sizes exist only with lfSizes; when present there is one per entry and they move with the
    // entries.
    if (List.Sizes.size() == order.size()) {
        std::vector<qint64> sizes(order.size());
        for (size_t k = 0; k < order.size(); ++k)
            sizes[k] = List.Sizes[order[k]];
        List.Sizes = std::move(sizes);
    }
}

// Lists the open folder Fd, which it closes, into List; Self is the folder's own stat. 0, or the
// errno that cut the listing short.
int readFolder(int Fd, const struct stat &Self, TKVListing &List, int Flags)
{
    // On success the DIR owns Fd and closedir closes it; on failure Fd is closed here. Either way
    // the caller never closes Fd.
    DIR *dir = ::fdopendir(Fd);
    if (!dir) {
        const int e = errno;
        ::close(Fd);
        return e;
    }
    // The folder's identity, by which TKVKeptListings finds this listing again.
    List.Device = quint64(Self.st_dev);
    List.Inode = quint64(Self.st_ino);
    std::vector<quint64> inodes;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart.
        errno = 0;
        const struct dirent *e = ::readdir(dir);
        if (!e) break;
        const char *n = e->d_name;
        // Skips "." and "..".
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        TKVListing::TEntry entry;
        entry.At = List.Names.size();
        qint64 size = 0;
        // A folder reported by d_type is taken without a stat, and its size stays 0.
        if (e->d_type == DT_DIR) {
            entry.IsFolder = true;
        } else if (e->d_type == DT_UNKNOWN || (Flags & lfSizes)) {
            struct stat st;
            if (::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.IsFolder = S_ISDIR(st.st_mode);
                // Only regular files get a size: links, devices and the like stay 0.
                if (S_ISREG(st.st_mode)) size = qint64(st.st_size);
            }
        }
        // Mount points are looked for only among folders.
        if (entry.IsFolder && (Flags & lfMounts)) entry.OtherMount = KVIsMountPointAt(Fd, n, Self.st_dev);
        entry.Length = quint32(std::strlen(n));
        // With its ending 0, so a name is handed to the system where it lies.
        List.Names.append(n, qsizetype(entry.Length) + 1);
        List.Entries.push_back(entry);
        if (Flags & lfSizes) List.Sizes.push_back(size);
        if (Flags & lfInodeOrder) inodes.push_back(quint64(e->d_ino));
    }
    // errno is read before closedir can change it.
    const int readError = errno;
    ::closedir(dir);
    // A single entry, or a listing that failed, is not reordered.
    if (!readError && inodes.size() > 1) putInInodeOrder(List, inodes);
    return readError;
}
} // namespace

bool KVListFolder(const QString &Folder, std::vector<TKVDirEntry> &Entries, quint32 *Error, int Flags,
                  quint64 *Device, quint64 *Inode)
{
    auto fail = [&](int e) {
        if (Error) *Error = KVErrnoToError(e);
        return false;
    };
    // The path is split into a directory descriptor and a last name; at.Error() is an errno.
    const TAt at(KVNativePath(Folder));
    if (at.Error()) return fail(at.Error());
    // O_DIRECTORY makes a non-folder fail with ENOTDIR. O_NOFOLLOW, dropped only with lfChosen,
    // makes a link in the folder's place fail with ELOOP.
    const int fd = ::openat(at.Dir(), at.Name(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC | ((Flags & lfChosen) ? 0 : O_NOFOLLOW));
    if (fd < 0) return fail(errno);
    struct stat self;
    // fstat identifies the folder actually opened, whatever now lies at its path.
    if (::fstat(fd, &self) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    TKVListing list;
    // A listing cut short by the file system is no listing.
    if (const int e = readFolder(fd, self, list, Flags)) return fail(e);
    if (Device) *Device = quint64(self.st_dev);
    if (Inode) *Inode = quint64(self.st_ino);
    // Entries is appended to, and anything already in it stays.
    Entries.reserve(Entries.size() + list.Entries.size());
    for (size_t k = 0; k < list.Entries.size(); ++k) {
        const TKVListing::TEntry &from = list.Entries[k];
        TKVDirEntry entry;
        // The name is decoded up to its ending 0 in the shared buffer.
        entry.Name = KVDecodeName(list.Names.constData() + from.At);
        entry.IsFolder = from.IsFolder;
        entry.OtherMount = from.OtherMount;
        if (k < list.Sizes.size()) entry.Size = list.Sizes[k];
        Entries.push_back(std::move(entry));
    }
    // Error is cleared only on success.
    if (Error) *Error = 0;
    return true;
}

bool TKVKeptListings::Keep(TKVListing &Listing)
{
    const size_t bytes = Listing.Bytes();
    // A folder counted twice (one source inside another) is kept once.
    if (FBytes + bytes > FMaxBytes || FKept.contains({Listing.Device, Listing.Inode})) return false;
    FBytes += bytes;
    // Listing is moved from, so after a true the caller's listing no longer holds its data.
    FKept.insert({Listing.Device, Listing.Inode}, std::move(Listing));
    return true;
}

bool TKVKeptListings::Take(quint64 Device, quint64 Inode, TKVListing &Out)
{
    const auto it = FKept.find({Device, Inode});
    if (it == FKept.end()) return false;
    Out = std::move(*it);
    FKept.erase(it);
    // min keeps FBytes from going below zero.
    FBytes -= std::min(FBytes, Out.Bytes());
    return true;
}

void TKVKeptListings::Clear()
{
    FKept.clear();
    FBytes = 0;
}

TKVOpenFolder::~TKVOpenFolder()
{
    Close();
}

void TKVOpenFolder::Close()
{
    // Only a parent whose descriptor was let go, and that is not lost, takes it back, through this
    // folder's descriptor before it is closed. If this folder holds none either, Regain(-1) marks
    // the parent lost.
    if (FUp && FUp->FFd < 0 && !FUp->FLost) FUp->Regain(FFd);
    FUp = nullptr;
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

void TKVOpenFolder::Regain(int Below)
{
    if (Below >= 0) {
        // ".." of the folder below leads to this folder only if nothing was moved in between.
        TFd up(::openat(Below, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        // Moved elsewhere meanwhile, the folder below leads back to another folder: never go on there.
        if (up.Fd >= 0 && ::fstat(up.Fd, &st) == 0 && quint64(st.st_dev) == FList.Device &&
            quint64(st.st_ino) == FList.Inode) {
            FFd = up.Release();
            return;
        }
    }
    // Also reached when Below is -1 or ".." cannot be opened.
    FLost = true;
}

bool TKVOpenFolder::Open(const QString &Path, quint32 *Error, int Flags, bool Keep, TKVOpenFolder *Parent,
                         size_t K, TKVKeptListings *Kept)
{
    auto fail = [&](int e) {
        if (Error) *Error = KVErrnoToError(e);
        return false;
    };
    // An earlier folder held by this object is let go first, and its parent regains its
    // descriptor.
    Close();
    FLost = false;
    FDepth = 0;
    // O_NOFOLLOW here in both cases, unlike KVListFolder with lfChosen.
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd;
    if (Parent) {
        // Never by its path: only the descriptor knows which folder the parent is.
        if (Parent->FFd < 0) return fail(ENOTDIR);
        fd = ::openat(Parent->FFd, Parent->NativeName(K), kFlags);
        Keep = true;
    } else {
        const TAt at(KVNativePath(Path));
        if (at.Error()) return fail(at.Error());
        fd = ::openat(at.Dir(), at.Name(), kFlags);
    }
    if (fd < 0) return fail(errno);
    TFd owned(fd);
    struct statx sx;
    // statx on the descriptor itself (AT_EMPTY_PATH) reports the mount-root attribute, which fstat
    // does not.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) return fail(errno);
    // Only st_dev and st_ino are filled, which are all readFolder reads of Self.
    struct stat self = {};
    self.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    self.st_ino = ino_t(sx.stx_ino);
    // The parent's listing may be older than a mount made here since: a walk never goes on into
    // another file system.
    if (Parent &&
        ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                                                          : quint64(self.st_dev) != Parent->FList.Device))
        return fail(EBUSY);
    FList = TKVListing();
    FFromCount = Kept && Kept->Take(quint64(self.st_dev), quint64(self.st_ino), FList);
    if (FFromCount) {
        if (Keep) FFd = owned.Release();
    } else {
        // Reading the listing takes a descriptor of its own.
        if (Keep && (FFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) return fail(errno);
        if (const int e = readFolder(owned.Release(), self, FList, Flags)) {
            // FUp is still null here, so Close only closes the duplicate and touches no parent.
            Close();
            return fail(e);
        }
    }
    if (Parent) {
        FUp = Parent;
        FDepth = Parent->FDepth + 1;
        // Deep down, the descriptor furthest up goes; the way back takes it again.
        TKVOpenFolder *top = this;
        for (int i = 0; i < HeldFolders && top; ++i)
            top = top->FUp;
        // top is null in a walk less deep, and a descriptor already let go is not closed twice.
        if (top && top->FFd >= 0) {
            ::close(top->FFd);
            top->FFd = -1;
        }
    }
    if (Error) *Error = 0;
    return true;
}

QString TKVOpenFolder::Name(size_t K) const
{
    return KVDecodeName(NativeName(K), NativeSize(K));
}

QString TKVOpenFolder::PathOf(const QString &Folder, size_t K) const
{
    QString path;
    // One unit per byte of the name plus a slash is an upper bound.
    path.reserve(Folder.size() + 1 + NativeSize(K));
    path.append(Folder);
    AppendName(path, K);
    return path;
}

void TKVOpenFolder::AppendName(QString &Folder, size_t K) const
{
    const qsizetype bytes = NativeSize(K);
    qsizetype at = Folder.size();
    // No slash is added after a Folder already ending in '/'; an empty Folder gives "/name".
    const bool slash = !Folder.endsWith(u'/');
    // A name never takes more units than it has bytes.
    Folder.resize(at + (slash ? 1 : 0) + bytes);
    char16_t *out = reinterpret_cast<char16_t *>(Folder.data());
    if (slash) out[at++] = u'/';
    Folder.truncate(at + KVDecodeNameInto(NativeName(K), bytes, out + at));
}

bool TKVOpenFolder::RemovalsWait() const
{
    struct statfs fs;
    // Without a descriptor, or when fstatfs fails, the answer is false even under AllRemovalsWait.
    if (FFd < 0 || ::fstatfs(FFd, &fs) != 0) return false;
    if (AllRemovalsWait) return true;
    // tmpfs and ramfs are the file systems taken as memory only.
    return fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

quint32 TKVOpenFolder::Remove(size_t K, bool Folder) const
{
    // No descriptor: the folder was let go or lost.
    if (FFd < 0) return KVError::PathNotFound;
    // With AT_REMOVEDIR, unlinkat fails on a folder that is not empty.
    return ::unlinkat(FFd, NativeName(K), Folder ? AT_REMOVEDIR : 0) == 0 ? 0 : lastError();
}

TKVEntryStat TKVOpenFolder::Stat(size_t K) const
{
    struct stat st;
    // An empty TKVEntryStat when the entry cannot be stat'd.
    if (FFd < 0 || ::fstatat(FFd, NativeName(K), &st, AT_SYMLINK_NOFOLLOW) != 0) return TKVEntryStat();
    return KVEntryStatFrom(st, Name(K));
}

quint32 TKVOpenFolder::Attributes(size_t K) const
{
    struct stat st;
    if (FFd < 0 || ::fstatat(FFd, NativeName(K), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return KVAttributesFromStat(st, Name(K));
}

void TKVOpenFolder::MakeOwnWritable(size_t K) const
{
    if (FFd >= 0) KVMakeOwnFolderWritableAt(FFd, NativeName(K));
}

QString TKVFoundEntry::Path() const
{
    QString path = Root;
    for (const QString &name : Names)
        path = KVJoinPath(path, name);
    return path;
}

quint32 KVRemoveFoundEntry(const TKVFoundEntry &Entry)
{
    // Needs at least one name and one identity more than names.
    if (!Entry.IsSet()) return KVError::InvalidParameter;
    const auto same = [](const struct stat &St, const TKVEntryId &Id) {
        return quint64(St.st_dev) == Id.Device && quint64(St.st_ino) == Id.Inode;
    };
    quint32 error = 0;
    TFd folder(KVOpenChosenFolder(Entry.Root, &error));
    if (folder.Fd < 0) return error;
    struct stat st;
    if (::fstat(folder.Fd, &st) != 0) return lastError();
    // The start folder must still be the one found.
    if (!same(st, Entry.Ids[0])) return KVError::FileNotFound;
    const qsizetype last = Entry.Names.size() - 1;
    // Example: Names {a, b, f} with Ids {root, a, b, f}: the loop opens a and b, checks them
    // against Ids[1] and Ids[2], and f is handled below.
    for (qsizetype k = 0; k < last; ++k) {
        TFd sub(::openat(folder.Fd, KVNativePath(Entry.Names.at(k)).constData(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A link or non-folder now in a folder's place means the path is no longer what was found.
        if (sub.Fd < 0) return errno == ELOOP || errno == ENOTDIR ? KVError::FileNotFound : lastError();
        if (::fstat(sub.Fd, &st) != 0) return lastError();
        if (!same(st, Entry.Ids[size_t(k) + 1])) return KVError::FileNotFound;
        ::close(folder.Fd);
        folder.Fd = sub.Release();
    }
    const QByteArray name = KVNativePath(Entry.Names.at(last));
    if (::fstatat(folder.Fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    // A folder in the entry's place is refused, and unlinkat below is never given AT_REMOVEDIR.
    if (S_ISDIR(st.st_mode) || !same(st, Entry.Ids.back())) return KVError::FileNotFound;
    return ::unlinkat(folder.Fd, name.constData(), 0) == 0 ? 0 : lastError();
}

} // namespace Korvabine
