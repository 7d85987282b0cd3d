/*
 * Walks a folder's subtree through directory descriptors and turns it into tree lines.
 * ScanDirectory opens the start folder and records its mount identity in FDrive, or the identity
 * of Options.DriveRoot when that root can be opened and read. It then resets the cancel flag and
 * the folder count and passes the descriptor to ScanDir. ScanDir lists subfolders with readFolders
 * and recurses through openat on each child, using OnDrive to stay on the mount in FDrive.
 * ListFolders reuses readFolders for one level and leaves the scan state alone.
 */
#include "panes/tree/KVTreeScan.h"

#include "panes/tree/KVTreeItems.h"
#include "shell/KVFileTypes.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using namespace Kvfoldertreeview;

namespace {

// O_NOFOLLOW makes the open fail on a link, so a name that became a link after it was listed is
// skipped rather than followed.
constexpr int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Reads statx on the descriptor itself (empty path with AT_EMPTY_PATH). HasMount is set only when
// the returned mask reports STATX_MNT_ID. Returns false, and leaves Id unwritten, when statx
// fails.
bool mountIdOf(int Fd, TKVTreeScanner::TMountId &Id)
{
    struct statx sx;
    if (::statx(Fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return false;
    Id.Device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    Id.HasMount = sx.stx_mask & STATX_MNT_ID;
    Id.Mount = sx.stx_mnt_id;
    return true;
}

// The folder names of an open directory (links are never folders here); the descriptor stays open.
std::vector<QString> readFolders(int Fd, bool ShowHidden, const std::function<bool()> &Stop)
{
    std::vector<QString> names;
    // fdopendir takes the duplicate and closedir closes it, so the caller's Fd stays open for
    // fstatat here and for openat later.
    const int dupFd = ::dup(Fd);
    if (dupFd < 0) return names;
    DIR *dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return names;
    }
    while (dirent *e = ::readdir(dir)) {
        if (Stop && Stop()) break;
        const char *n = e->d_name;
        // Skips exactly "." and ".."; a name like "..x" goes on to the hidden-name check.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (n[0] == '.' && !ShowHidden) continue;
        bool isDir = e->d_type == DT_DIR;
        // When the file system gives no d_type, fstatat without following links decides, so a link
        // to a folder is still not a folder.
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir) continue;
        // Names that are not UTF-8 keep their bytes; a name a line cannot hold (a line break) is
        // left out.
        QString name = KVDecodeName(n);
        if (ValidTreeName(name)) names.push_back(std::move(name));
    }
    ::closedir(dir);
    SortTreeNames(names);
    return names;
}

} // namespace

// Compares devices first; the mount ids decide only when both sides have one, otherwise the same
// device is enough. Returns false when Fd's identity cannot be read.
bool TKVTreeScanner::OnDrive(int Fd) const
{
    TMountId id;
    if (!mountIdOf(Fd, id)) return false;
    return id.Device == FDrive.Device && (!id.HasMount || !FDrive.HasMount || id.Mount == FDrive.Mount);
}

bool TKVTreeScanner::ScanDirectory(const QString &Path, int Level, const QString &Name, QStringList &Lines)
{
    const int fd = ::open(KVEncodeName(Path).constData(), openFlags);
    if (fd < 0) return false;
    // A folder whose mount cannot be read fails here, before Lines is cleared.
    if (!mountIdOf(fd, FDrive)) {
        ::close(fd);
        return false;
    }
    bool inside = true;
    if (!Options.DriveRoot.isEmpty()) {
        const int root =
            ::open(KVEncodeName(Options.DriveRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (root >= 0) {
            // Keeps the scanned folder's own identity as FDrive when the root's cannot be read.
            TMountId folder = FDrive;
            if (mountIdOf(root, FDrive))
                inside = OnDrive(fd);
            else
                FDrive = folder;
            ::close(root);
        }
    }
    FStopped = false;
    FFolders = 0;
    // Depths are measured from FScanLevel, the first children's level. With Level 2, FScanLevel is
    // 3: children (0) and grandchildren (1) get expanded lines, and level 5 (2) is collapsed.
    FScanLevel = Level + 1;
    Lines.clear();
    Lines.append(TreeLine(true, Level, Name));
    if (Level < KVTreeMaxLevel && inside) ScanDir(fd, Path, FScanLevel, Lines);
    ::close(fd);
    return true;
}

void TKVTreeScanner::ScanDir(int Fd, const QString &Path, int Level, QStringList &Lines)
{
    const std::vector<QString> names = readFolders(Fd, Options.ShowHidden, [this] { return FStopped; });
    for (const QString &name : names) {
        // FStopped may have been set inside a deeper call; checking it before each child unwinds
        // every level.
        if (FStopped) return;
        const QString full = TreeJoin(Path, name);
        if (Options.Excludes.contains(full)) continue;
        const int child = ::openat(Fd, KVEncodeName(name).constData(), openFlags);
        if (child < 0) continue; // no access, or replaced by a link since it was listed
        if (OnScan && !OnScan(full)) {
            FStopped = true;
            ::close(child);
            return;
        }
        ++FFolders;
        // With LimitDepth and FullRefreshLevel 8, a folder at level 8 gets its line but is not
        // read.
        bool enter = Level < KVTreeMaxLevel && !(Options.LimitDepth && Options.FullRefreshLevel != 0 &&
                                                 Level >= Options.FullRefreshLevel);
        // A mount point inside the drive is listed but belongs to another drive, or (a bind mount)
        // shows a part of this one a second time.
        if (enter) enter = OnDrive(child);
        // With Levels 2 and FScanLevel 3, level 4 gives 4-3+1 = 2, so folders at level 4 are
        // written as unread and not entered.
        const bool lastLevel = Options.Levels > 0 && Level - FScanLevel + 1 >= Options.Levels;
        Lines.append(TreeLine(Level - FScanLevel < 2, Level, name, enter && lastLevel));
        if (enter && !lastLevel) ScanDir(child, full, Level + 1, Lines);
        ::close(child);
    }
}

QStringList TKVTreeScanner::ListFolders(const QString &Path) const
{
    QStringList result;
    const int fd = ::open(KVEncodeName(Path).constData(), openFlags);
    if (fd < 0) return result;
    for (const QString &n : readFolders(fd, Options.ShowHidden, {}))
        if (!Options.Excludes.contains(TreeJoin(Path, n))) result.append(n);
    ::close(fd);
    return result;
}
