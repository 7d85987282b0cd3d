#pragma once
// Drives are mounted file systems: the mount table, each drive's type, name, serial and sizes,
// and the program-wide ordered list of them.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pruvoShell {

// Numbered as the drive types stored in settings and compared by callers.
enum TKVDriveType : int {
    DRIVE_UNKNOWN = 0, // also every pseudo file system, which never becomes a drive
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// One line of /proc/self/mountinfo.
struct TKVMountEntry
{
    quint32 Major = 0;
    quint32 Minor = 0;
    QString Root;       // the folder of the file system that is mounted (bind mounts, subvolumes)
    QString MountPoint; // unescaped
    QString FsType;
    QString Source; // the mounted device or share, unescaped
};

// Parses mountinfo text in one pass; malformed lines are skipped. A mount point listed twice keeps
// the later (visible) entry, in the place of the later one.
QList<TKVMountEntry> ParseMountInfo(const QByteArray &Text);
// The current mount table, safe on any thread. It is parsed again only when the kernel flags a
// change of the table (or, for a table file that is not the kernel's, when its bytes change) or
// after InvalidateMountTable.
QList<TKVMountEntry> ReadMountTable();
// Makes the next ReadMountTable parse the table again; the mount watcher calls it.
void InvalidateMountTable();
// The entry whose mount point holds Path (longest component prefix); false when none does.
bool FindMountEntry(const QList<TKVMountEntry> &Table, const QString &Path, TKVMountEntry &Entry);
// The drive type of a mounted file system; pseudo and system-internal ones give DRIVE_UNKNOWN.
TKVDriveType MountDriveType(const TKVMountEntry &Entry);
// Whether a drive of that type is one a desktop file manager shows: the root, the home folders
// (/home, the mount holding Home and mounts inside it), removable, optical and network volumes,
// and what is mounted up to two levels below /media, /run/media or /mnt. The system's own mounts
// (/boot, /var, /tmp, a service's tmpfs deep under /mnt) are left out.
bool IsDesktopVolume(const TKVMountEntry &Entry, int Type, const QString &Home);
// The volume label of a mounted device (by-label), else empty.
QString MountLabel(const TKVMountEntry &Entry);
// The shown volume name: the label, else the mount point's last component, else "/".
QString MountVolumeName(const TKVMountEntry &Entry);

// Where the system tables are read; tests point these at fixture trees.
struct TKVSystemPaths
{
    QString MountInfo = QStringLiteral("/proc/self/mountinfo");
    QString Sys = QStringLiteral("/sys");
    QString DevDisk = QStringLiteral("/dev/disk");
};
void SetSystemPaths(const TKVSystemPaths &Paths);
TKVSystemPaths SystemPaths();

// The type of the drive whose root is Root: DRIVE_NO_ROOT_DIR when Root is not a mount point.
TKVDriveType GetDriveType(const QString &Root);

// The mount point of the file system holding Path, worked out from the text alone (links in the
// path are not resolved, so a hung network mount is never touched); empty for an empty path.
QString RootPath(const QString &Path);
// True when Root is a mount point of a drive that answers; a network drive is asked on a side
// thread and counts as not ready when it does not answer in time.
bool IsDriveReady(const QString &Root);
// Volume label of the path's drive, else its mount point's last component, else "/".
QString GetDriveName(const QString &Path);
// File-system UUID as 8 upper-case hex digits, else the file-system id; empty when the volume
// does not answer.
QString GetVolumeSerial(const QString &Path);

class TKVDriveInfo
{
public:
    TKVDriveInfo(const QString &Path, bool AllSizes);
    // Builds the record from an entry already read, so a list rebuild reads the table once.
    TKVDriveInfo(const TKVMountEntry &Entry, bool AllSizes);
    virtual ~TKVDriveInfo() = default;

    QString Root; // the mount point, as pruvoShell::RootPath gives it
    quint64 TotalSize = 0;
    quint64 FreeSize = 0;
    int DriveType = DRIVE_UNKNOWN;
    QString Name;
    QString Serial;
    bool AllSizes = false;

    void Refresh();
    void UpdateFreeSize();
    // The letter shown on drive buttons and typed with Shift+letter.
    QChar Letter() const;

private:
    void RefreshFrom(const TKVMountEntry *Entry);
};

using TKVDriveTypes = QSet<TKVDriveType>;

class TKVDriveList
{
public:
    explicit TKVDriveList(bool AllTypes, TKVDriveTypes Types = {});
    virtual ~TKVDriveList() = default;
    TKVDriveList(const TKVDriveList &) = delete;
    TKVDriveList &operator=(const TKVDriveList &) = delete;

    TKVDriveTypes DriveTypes;

    void Refresh();
    void Clear();
    int GetCount() const { return int(FItems.size()); }
    // Index 0 to GetCount() - 1; asserts outside that range.
    TKVDriveInfo *GetItems(int Index) const;
    TKVDriveInfo *GetDrive(const QString &Path) const;
    void Add(const QString &Path);
    void Update(const QString &Path);
    // Removes the deepest recorded drive that holds Path; one still mounted goes only when the
    // live table agrees that it holds Path.
    void Delete(const QString &Path);

private:
    bool Accepts(int Type) const;
    void Sort();
    std::vector<std::unique_ptr<TKVDriveInfo>> FItems;
};

// Tells of drives mounted and unmounted: the kernel flags the mount table when it changes, and the
// table is then compared with the one read before. Only mounts that are drives are reported.
class TKVMountWatcher
{
public:
    TKVMountWatcher();
    virtual ~TKVMountWatcher();
    TKVMountWatcher(const TKVMountWatcher &) = delete;
    TKVMountWatcher &operator=(const TKVMountWatcher &) = delete;

    std::function<void(const QString &MountPoint)> OnDriveAdded;
    std::function<void(const QString &MountPoint)> OnDriveRemoved;

    // Re-reads the table and reports the differences; the notifier calls it, callers may too.
    void Check();

private:
    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QSet<QString> FMounts;
};

// Root order of the list: without regard to case, ties by exact text.
bool DriveSortCompare(const TKVDriveInfo &A, const TKVDriveInfo &B);

} // namespace pruvoShell

namespace Korvabine {
// The program's drive list; the main window creates it over every drive type and frees it at exit.
extern std::unique_ptr<pruvoShell::TKVDriveList> KVDriveList;
} // namespace Korvabine
