#include "panes/tree/KVTreeScan.h"

#include "panes/tree/KVTreeItems.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Kvfoldertreeview;

namespace {

constexpr int openFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder names of an open directory (links are never folders here); the descriptor stays open.
std::vector<QString> readFolders(int Fd, bool ShowHidden, const std::function<bool()> &Stop)
{
    std::vector<QString> names;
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
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (n[0] == '.' && !ShowHidden) continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(Fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir) continue;
        const QString name = QFile::decodeName(QByteArray(n));
        // A name the tree cannot hold (a line break), or one that does not come back to the same
        // bytes, could only ever open the wrong folder.
        if (!ValidTreeName(name) || QFile::encodeName(name) != QByteArray(n)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return TreeNameCompare(a, b) < 0; });
    return names;
}

} // namespace

bool TKVTreeScanner::ScanDirectory(const QString &Path, int Level, const QString &Name, QStringList &Lines)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), openFlags);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    FDevice = st.st_dev;
    struct stat drive;
    if (!Options.DriveRoot.isEmpty() && ::stat(QFile::encodeName(Options.DriveRoot).constData(), &drive) == 0)
        FDevice = drive.st_dev;
    FStopped = false;
    FFolders = 0;
    FScanLevel = Level + 1;
    Lines.clear();
    Lines.append(TreeLine(true, Level, Name));
    if (Level < KVTreeMaxLevel && st.st_dev == FDevice) ScanDir(fd, Path, FScanLevel, Lines);
    ::close(fd);
    return true;
}

void TKVTreeScanner::ScanDir(int Fd, const QString &Path, int Level, QStringList &Lines)
{
    const std::vector<QString> names = readFolders(Fd, Options.ShowHidden, [this] { return FStopped; });
    for (const QString &name : names) {
        if (FStopped) return;
        const QString full = TreeJoin(Path, name);
        if (Options.Excludes.contains(full)) continue;
        const int child = ::openat(Fd, QFile::encodeName(name).constData(), openFlags);
        if (child < 0) continue; // no access, or replaced by a link since it was listed
        if (OnScan && !OnScan(full)) {
            FStopped = true;
            ::close(child);
            return;
        }
        ++FFolders;
        Lines.append(TreeLine(Level - FScanLevel < 2, Level, name));
        bool enter = Level < KVTreeMaxLevel && !(Options.LimitDepth && Options.FullRefreshLevel != 0 &&
                                                 Level >= Options.FullRefreshLevel);
        if (enter) {
            // A mount point inside the drive is listed but belongs to another drive.
            struct stat st;
            enter = ::fstat(child, &st) == 0 && st.st_dev == FDevice;
        }
        if (enter) ScanDir(child, full, Level + 1, Lines);
        ::close(child);
    }
}

QStringList TKVTreeScanner::ListFolders(const QString &Path) const
{
    QStringList result;
    const int fd = ::open(QFile::encodeName(Path).constData(), openFlags);
    if (fd < 0) return result;
    for (const QString &n : readFolders(fd, Options.ShowHidden, {}))
        result.append(n);
    ::close(fd);
    return result;
}
