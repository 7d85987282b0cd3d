#include "shell/KVDriveList.h"

#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace pruvoShell {

namespace {

QMutex gPathsLock;
TKVSystemPaths &systemPaths()
{
    static TKVSystemPaths p;
    return p;
}

// mountinfo escapes blank, tab, line feed and backslash as three octal digits.
QString unescapeOctal(const QByteArray &Field)
{
    QByteArray out;
    out.reserve(Field.size());
    for (qsizetype i = 0; i < Field.size(); ++i) {
        const char c = Field.at(i);
        if (c == '\\' && i + 3 < Field.size()) {
            const QByteArray oct = Field.mid(i + 1, 3);
            bool ok = false;
            const int v = oct.toInt(&ok, 8);
            if (ok && oct.size() == 3 && v < 256) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return KVDecodeName(out);
}

// udev escapes unsafe bytes of labels in /dev/disk/by-label as \xNN.
QString unescapeUdev(const QString &Name)
{
    QByteArray in = KVEncodeName(Name);
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) == '\\' && i + 3 < in.size() && in.at(i + 1) == 'x') {
            bool ok = false;
            const int v = in.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

bool isUnder(const QString &Path, const QString &Folder)
{
    if (Folder == QLatin1String("/")) return Path.startsWith(QLatin1Char('/'));
    return Path == Folder || (Path.startsWith(Folder) && Path.at(Folder.size()) == QLatin1Char('/'));
}

bool isPseudoType(const QString &Type)
{
    static const QSet<QString> pseudo = {
        QStringLiteral("proc"),
        QStringLiteral("sysfs"),
        QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"),
        QStringLiteral("devpts"),
        QStringLiteral("mqueue"),
        QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),
        QStringLiteral("securityfs"),
        QStringLiteral("pstore"),
        QStringLiteral("bpf"),
        QStringLiteral("autofs"),
        QStringLiteral("fusectl"),
        QStringLiteral("configfs"),
        QStringLiteral("hugetlbfs"),
        QStringLiteral("binfmt_misc"),
        QStringLiteral("devtmpfs"),
        QStringLiteral("nsfs"),
        QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"),
        QStringLiteral("nfsd"),
        QStringLiteral("selinuxfs"),
        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
    };
    return pseudo.contains(Type);
}

// FUSE file systems that work on local data; every other FUSE mount (sshfs, s3fs, rclone, MTP,
// cloud clients) may wait on a peer and counts as network.
bool isLocalFuseType(const QString &Type)
{
    static const QSet<QString> local = {
        QStringLiteral("fuseblk"),           QStringLiteral("fuse.ntfs-3g"),
        QStringLiteral("fuse.exfat"),        QStringLiteral("fuse.bindfs"),
        QStringLiteral("fuse.mergerfs"),     QStringLiteral("fuse.unionfs"),
        QStringLiteral("fuse.unionfs-fuse"), QStringLiteral("fuse.encfs"),
        QStringLiteral("fuse.gocryptfs"),    QStringLiteral("fuse.securefs"),
        QStringLiteral("fuse.squashfuse"),   QStringLiteral("fuse.archivemount"),
        QStringLiteral("fuse.fuse-zip"),     QStringLiteral("fuse.fuse2fs"),
        QStringLiteral("fuse.apfs-fuse"),    QStringLiteral("fuse.dislocker"),
        QStringLiteral("fuse.ext4fuse"),
    };
    return local.contains(Type);
}

bool isNetworkType(const QString &Type)
{
    static const QSet<QString> network = {
        QStringLiteral("cifs"),      QStringLiteral("smb3"),     QStringLiteral("smbfs"),
        QStringLiteral("davfs"),     QStringLiteral("9p"),       QStringLiteral("ceph"),
        QStringLiteral("glusterfs"), QStringLiteral("lustre"),   QStringLiteral("gpfs"),
        QStringLiteral("afs"),       QStringLiteral("beegfs"),   QStringLiteral("orangefs"),
        QStringLiteral("pvfs2"),     QStringLiteral("ncpfs"),    QStringLiteral("coda"),
        QStringLiteral("vboxsf"),    QStringLiteral("virtiofs"),
    };
    if (Type.startsWith(QLatin1String("nfs")) || network.contains(Type)) return true;
    return (Type == QLatin1String("fuse") || Type.startsWith(QLatin1String("fuse."))) &&
           !isLocalFuseType(Type);
}

// /sys/dev/block/<major>:<minor> leads to the disk, or to a partition whose folder lies in the disk's.
bool isRemovableDevice(const TKVMountEntry &Entry)
{
    if (Entry.Major == 0) return false;
    const QString link =
        SystemPaths().Sys + QStringLiteral("/dev/block/%1:%2").arg(Entry.Major).arg(Entry.Minor);
    const QString dev = QFileInfo(link).canonicalFilePath();
    if (dev.isEmpty()) return false;
    QFile f(dev + QStringLiteral("/removable"));
    if (!f.exists()) f.setFileName(QFileInfo(dev).path() + QStringLiteral("/removable"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(8).trimmed() == "1";
}

// The name of the /dev/disk/<Kind> link that points at the mounted device.
QString diskLinkName(const TKVMountEntry &Entry, const QString &Kind)
{
    if (Entry.Major == 0 && !Entry.Source.startsWith(QLatin1String("/dev/"))) return {};
    const QString sourceName = QFileInfo(Entry.Source).fileName();
    QDir dir(SystemPaths().DevDisk + QLatin1Char('/') + Kind);
    const QStringList names = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = Korvabine::KVJoinPath(dir.path(), name);
        struct stat st;
        if (Entry.Major != 0 && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
            S_ISBLK(st.st_mode) && major(st.st_rdev) == Entry.Major && minor(st.st_rdev) == Entry.Minor)
            return name;
        const QString target = QFileInfo(path).symLinkTarget();
        if (!sourceName.isEmpty() && !target.isEmpty() && QFileInfo(target).fileName() == sourceName &&
            Entry.Source.startsWith(QLatin1String("/dev/")))
            return name;
    }
    return {};
}

QString serialFromUuid(const QString &Uuid)
{
    QString hex;
    for (QChar c : Uuid) {
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex.append(c.toUpper());
        else if (c != QLatin1Char('-'))
            return {};
        if (hex.size() == 8) return hex;
    }
    return {};
}

// statvfs on a network share can hang for minutes; ask on a side thread and give up after a while.
bool statVfs(const QString &Root, bool MayHang, struct statvfs &Out)
{
    const QByteArray path = KVEncodeName(Root);
    if (!MayHang) return ::statvfs(path.constData(), &Out) == 0;
    struct Call
    {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Ok = false;
        struct statvfs Result
        {
        };
    };
    auto call = std::make_shared<Call>();
    std::thread([call, path] {
        struct statvfs st
        {
        };
        const bool ok = ::statvfs(path.constData(), &st) == 0;
        std::lock_guard<std::mutex> l(call->Lock);
        call->Result = st;
        call->Ok = ok;
        call->Finished = true;
        call->Done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> l(call->Lock);
    if (!call->Done.wait_for(l, std::chrono::milliseconds(1500), [&] { return call->Finished; }))
        return false;
    Out = call->Result;
    return call->Ok;
}

QString serialOf(const TKVMountEntry &Entry, const struct statvfs *Vfs)
{
    const QString uuid = diskLinkName(Entry, QStringLiteral("by-uuid"));
    const QString fromUuid = serialFromUuid(uuid);
    if (!fromUuid.isEmpty()) return fromUuid;
    if (!Vfs) return {};
    return QStringLiteral("%1").arg(quint32(Vfs->f_fsid & 0xFFFFFFFFu), 8, 16, QLatin1Char('0')).toUpper();
}

bool findExactEntry(const QList<TKVMountEntry> &Table, const QString &Root, TKVMountEntry &Entry)
{
    for (qsizetype i = Table.size() - 1; i >= 0; --i)
        if (Table.at(i).MountPoint == Root) {
            Entry = Table.at(i);
            return true;
        }
    return false;
}

// The number of components of Path below Folder, which holds it.
int depthBelow(const QString &Path, const QString &Folder)
{
    return int(QStringView(Path).mid(Folder.size()).count(QLatin1Char('/')));
}

// Bind mounts of single files (containers mount /etc/hosts that way) are no drives, nor are the
// system's own mounts. Network mount points are not looked at: a hung server would block here.
bool isDriveEntry(const TKVMountEntry &Entry, int Type)
{
    if (!IsDesktopVolume(Entry, Type, QDir::homePath())) return false;
    if (Type == DRIVE_REMOTE) return true;
    struct stat st;
    if (::lstat(KVEncodeName(Entry.MountPoint).constData(), &st) != 0) return true;
    return S_ISDIR(st.st_mode);
}

} // namespace

// --- mount table ---------------------------------------------------------------------------------

QList<TKVMountEntry> ParseMountInfo(const QByteArray &Text)
{
    QList<TKVMountEntry> table;
    const QList<QByteArray> lines = Text.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const qsizetype sep = f.indexOf("-");
        if (f.size() < 7 || sep < 6 || sep + 2 >= f.size()) continue;
        TKVMountEntry e;
        const QList<QByteArray> dev = f.at(2).split(':');
        if (dev.size() != 2) continue;
        bool ok1 = false, ok2 = false;
        e.Major = dev.at(0).toUInt(&ok1);
        e.Minor = dev.at(1).toUInt(&ok2);
        if (!ok1 || !ok2) continue;
        e.Root = unescapeOctal(f.at(3));
        e.MountPoint = unescapeOctal(f.at(4));
        if (!e.MountPoint.startsWith(QLatin1Char('/'))) continue;
        e.FsType = unescapeOctal(f.at(sep + 1));
        e.Source = unescapeOctal(f.at(sep + 2));
        table.append(e);
    }
    // Keep the last entry of each mount point: walk back, remember what was seen, then restore
    // the order, so a long table costs one pass.
    QSet<QString> seen;
    seen.reserve(table.size());
    QList<TKVMountEntry> kept;
    kept.reserve(table.size());
    for (qsizetype i = table.size() - 1; i >= 0; --i)
        if (!seen.contains(table.at(i).MountPoint)) {
            seen.insert(table.at(i).MountPoint);
            kept.append(std::move(table[i]));
        }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

namespace {
// The parsed table with what it was parsed from. The kernel's table is polled on a descriptor of
// its own: it flags a change (POLLPRI) once per change, so an unchanged table is never read again.
struct TMountCache
{
    QMutex Lock;
    QString Path;
    int Fd = -1;
    bool Valid = false;
    QByteArray Bytes; // kept only for table files that cannot be polled
    QList<TKVMountEntry> Table;
};

TMountCache &mountCache()
{
    static TMountCache c;
    return c;
}

bool isKernelTable(const QString &Path)
{
    return Path.startsWith(QLatin1String("/proc/"));
}
} // namespace

QList<TKVMountEntry> ReadMountTable()
{
    const QString path = SystemPaths().MountInfo;
    TMountCache &c = mountCache();
    QMutexLocker lock(&c.Lock);
    if (c.Path != path) {
        if (c.Fd >= 0) ::close(c.Fd);
        c.Fd = -1;
        c.Valid = false;
        c.Path = path;
        c.Bytes.clear();
        if (isKernelTable(path)) c.Fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    }
    const bool pollable = c.Fd >= 0;
    if (pollable && c.Valid) {
        pollfd p{c.Fd, POLLPRI, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return c.Table;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        c.Valid = false;
        c.Table.clear();
        return {};
    }
    // A proc file reports size 0; read until the end.
    QByteArray bytes = f.readAll();
    if (!pollable && c.Valid && bytes == c.Bytes) return c.Table;
    c.Table = ParseMountInfo(bytes);
    if (!pollable) c.Bytes = std::move(bytes);
    c.Valid = true;
    return c.Table;
}

void InvalidateMountTable()
{
    TMountCache &c = mountCache();
    QMutexLocker lock(&c.Lock);
    c.Valid = false;
}

bool FindMountEntry(const QList<TKVMountEntry> &Table, const QString &Path, TKVMountEntry &Entry)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < Table.size(); ++i) {
        const QString &mp = Table.at(i).MountPoint;
        if (isUnder(Path, mp) && (best < 0 || mp.size() >= Table.at(best).MountPoint.size())) best = i;
    }
    if (best < 0) return false;
    Entry = Table.at(best);
    return true;
}

TKVDriveType MountDriveType(const TKVMountEntry &Entry)
{
    const QString &t = Entry.FsType;
    const QString &mp = Entry.MountPoint;
    if (isPseudoType(t)) return DRIVE_UNKNOWN;
    // The kernel's own trees are never drives, whatever is mounted in them.
    if (mp != QLatin1String("/") &&
        (isUnder(mp, QStringLiteral("/proc")) || isUnder(mp, QStringLiteral("/sys")) ||
         isUnder(mp, QStringLiteral("/dev"))))
        return DRIVE_UNKNOWN;
    if (t == QLatin1String("overlay")) return mp == QLatin1String("/") ? DRIVE_FIXED : DRIVE_UNKNOWN;
    if (t == QLatin1String("squashfs") && isUnder(mp, QStringLiteral("/snap"))) return DRIVE_UNKNOWN;
    if (isNetworkType(t)) return DRIVE_REMOTE;
    if (t == QLatin1String("iso9660") || t == QLatin1String("udf")) return DRIVE_CDROM;
    if (t == QLatin1String("tmpfs") || t == QLatin1String("ramfs")) {
        // /run and its sub-mounts are the system's runtime state, not a RAM disk of the user's.
        return isUnder(mp, QStringLiteral("/run")) ? DRIVE_UNKNOWN : DRIVE_RAMDISK;
    }
    return isRemovableDevice(Entry) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

bool IsDesktopVolume(const TKVMountEntry &Entry, int Type, const QString &Home)
{
    const QString &mp = Entry.MountPoint;
    if (mp == QLatin1String("/") || mp == QLatin1String("/home")) return true;
    if (Type == DRIVE_REMOVABLE || Type == DRIVE_CDROM || Type == DRIVE_REMOTE) return true;
    const QString home = QDir::cleanPath(Home);
    if (!Home.isEmpty() && home != QLatin1String("/")) {
        if (isUnder(home, mp)) return true;
        // Mounts inside the home folder, but not in its hidden folders (portals, caches).
        if (isUnder(mp, home) && !mp.mid(home.size()).contains(QLatin1String("/."))) return true;
    }
    for (const char *base : {"/media", "/run/media", "/mnt"}) {
        const QString folder = QLatin1String(base);
        if (mp != folder && isUnder(mp, folder) && depthBelow(mp, folder) <= 2) return true;
    }
    return false;
}

QString MountLabel(const TKVMountEntry &Entry)
{
    const QString name = diskLinkName(Entry, QStringLiteral("by-label"));
    return name.isEmpty() ? QString() : unescapeUdev(name);
}

QString MountVolumeName(const TKVMountEntry &Entry)
{
    const QString label = MountLabel(Entry);
    if (!label.isEmpty()) return label;
    const QString last = QFileInfo(Entry.MountPoint).fileName();
    return last.isEmpty() ? QStringLiteral("/") : last;
}

void SetSystemPaths(const TKVSystemPaths &Paths)
{
    QMutexLocker l(&gPathsLock);
    systemPaths() = Paths;
}

TKVSystemPaths SystemPaths()
{
    QMutexLocker l(&gPathsLock);
    return systemPaths();
}

TKVDriveType GetDriveType(const QString &Root)
{
    TKVMountEntry e;
    if (!findExactEntry(ReadMountTable(), CleanAbsolutePath(Root), e)) return DRIVE_NO_ROOT_DIR;
    return MountDriveType(e);
}

// --- drive functions of the utility set ------------------------------------------------------------

QString RootPath(const QString &Path)
{
    const QString p = CleanAbsolutePath(Path);
    if (p.isEmpty()) return {};
    TKVMountEntry e;
    if (!FindMountEntry(ReadMountTable(), p, e)) return QStringLiteral("/");
    return e.MountPoint;
}

bool IsDriveReady(const QString &Root)
{
    TKVMountEntry e;
    if (!findExactEntry(ReadMountTable(), CleanAbsolutePath(Root), e)) return false;
    const int type = MountDriveType(e);
    if (type == DRIVE_UNKNOWN) return false;
    struct statvfs vfs
    {
    };
    return statVfs(e.MountPoint, type == DRIVE_REMOTE, vfs);
}

QString GetDriveName(const QString &Path)
{
    const QString p = CleanAbsolutePath(Path);
    TKVMountEntry e;
    if (p.isEmpty() || !FindMountEntry(ReadMountTable(), p, e)) return {};
    return MountVolumeName(e);
}

QString GetVolumeSerial(const QString &Path)
{
    const QString p = CleanAbsolutePath(Path);
    TKVMountEntry e;
    if (p.isEmpty() || !FindMountEntry(ReadMountTable(), p, e)) return {};
    struct statvfs vfs
    {
    };
    if (!statVfs(e.MountPoint, MountDriveType(e) == DRIVE_REMOTE, vfs)) return {};
    return serialOf(e, &vfs);
}

// --- drive record --------------------------------------------------------------------------------

TKVDriveInfo::TKVDriveInfo(const QString &Path, bool AllSizes) : Root(RootPath(Path)), AllSizes(AllSizes)
{
    Refresh();
}

TKVDriveInfo::TKVDriveInfo(const TKVMountEntry &Entry, bool AllSizes)
    : Root(Entry.MountPoint), AllSizes(AllSizes)
{
    RefreshFrom(&Entry);
}

void TKVDriveInfo::Refresh()
{
    TKVMountEntry e;
    const bool found = findExactEntry(ReadMountTable(), Root, e);
    RefreshFrom(found ? &e : nullptr);
}

void TKVDriveInfo::RefreshFrom(const TKVMountEntry *Entry)
{
    if (!Entry) {
        DriveType = DRIVE_NO_ROOT_DIR;
        return;
    }
    DriveType = MountDriveType(*Entry);
    Name = MountVolumeName(*Entry);
    if (DriveType == DRIVE_NO_ROOT_DIR) return;
    // The system's own mounts (/dev/shm, /run) are no drives, but a folder shown on one still has
    // its sizes.
    if (DriveType != DRIVE_FIXED && !AllSizes) return;
    struct statvfs vfs
    {
    };
    const bool ok = statVfs(Root, DriveType == DRIVE_REMOTE, vfs);
    if (ok) {
        TotalSize = quint64(vfs.f_blocks) * vfs.f_frsize;
        FreeSize = quint64(vfs.f_bavail) * vfs.f_frsize;
    }
    Serial = serialOf(*Entry, ok ? &vfs : nullptr);
}

void TKVDriveInfo::UpdateFreeSize()
{
    if (DriveType != DRIVE_FIXED) return;
    struct statvfs vfs
    {
    };
    if (statVfs(Root, false, vfs)) FreeSize = quint64(vfs.f_bavail) * vfs.f_frsize;
}

QChar TKVDriveInfo::Letter() const
{
    return Name.isEmpty() ? QLatin1Char('/') : Name.at(0).toUpper();
}

// --- drive list ----------------------------------------------------------------------------------

bool DriveSortCompare(const TKVDriveInfo &A, const TKVDriveInfo &B)
{
    const int c = A.Root.compare(B.Root, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : A.Root < B.Root;
}

TKVDriveList::TKVDriveList(bool AllTypes, TKVDriveTypes Types)
    : DriveTypes(AllTypes
                     ? TKVDriveTypes{DRIVE_REMOVABLE, DRIVE_FIXED, DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK}
                     : std::move(Types))
{}

bool TKVDriveList::Accepts(int Type) const
{
    return Type >= DRIVE_REMOVABLE && Type <= DRIVE_RAMDISK && DriveTypes.contains(TKVDriveType(Type));
}

void TKVDriveList::Refresh()
{
    FItems.clear();
    const QList<TKVMountEntry> table = ReadMountTable();
    for (const TKVMountEntry &e : table) {
        const int type = MountDriveType(e);
        if (Accepts(type) && isDriveEntry(e, type))
            FItems.push_back(std::make_unique<TKVDriveInfo>(e, false));
    }
    Sort();
}

void TKVDriveList::Clear()
{
    FItems.clear();
}

TKVDriveInfo *TKVDriveList::GetItems(int Index) const
{
    Q_ASSERT(Index >= 0 && Index < GetCount());
    return FItems.at(size_t(Index)).get();
}

TKVDriveInfo *TKVDriveList::GetDrive(const QString &Path) const
{
    const QString root = RootPath(Path);
    if (root.isEmpty()) return nullptr;
    for (const auto &d : FItems)
        if (d->Root == root) return d.get();
    return nullptr;
}

void TKVDriveList::Add(const QString &Path)
{
    if (TKVDriveInfo *d = GetDrive(Path)) {
        d->Refresh();
    } else {
        const QList<TKVMountEntry> table = ReadMountTable();
        TKVMountEntry e;
        if (FindMountEntry(table, CleanAbsolutePath(Path), e)) {
            const int type = MountDriveType(e);
            if (Accepts(type) && isDriveEntry(e, type))
                FItems.push_back(std::make_unique<TKVDriveInfo>(e, false));
        }
    }
    Sort();
}

void TKVDriveList::Update(const QString &Path)
{
    Add(Path);
}

void TKVDriveList::Delete(const QString &Path)
{
    // A removed drive is no longer in the mount table, so the path is matched against the recorded
    // roots: the deepest one that holds it.
    const QString clean = CleanAbsolutePath(Path);
    if (clean.isEmpty()) return;
    auto best = FItems.end();
    for (auto it = FItems.begin(); it != FItems.end(); ++it)
        if (isUnder(clean, (*it)->Root) &&
            (best == FItems.end() || (*it)->Root.size() > (*best)->Root.size()))
            best = it;
    if (best == FItems.end()) return;
    // A recorded drive that is still mounted goes only when it holds the path now; otherwise the
    // path was below a drive that was never recorded (the root drive stays).
    TKVMountEntry live;
    if ((*best)->Root != clean && findExactEntry(ReadMountTable(), (*best)->Root, live) &&
        RootPath(clean) != (*best)->Root)
        return;
    FItems.erase(best);
}

void TKVDriveList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto &a, const auto &b) { return DriveSortCompare(*a, *b); });
}

// --- mount watcher -------------------------------------------------------------------------------

namespace {
QSet<QString> driveMountPoints()
{
    QSet<QString> r;
    const QList<TKVMountEntry> table = ReadMountTable();
    for (const TKVMountEntry &e : table) {
        const int type = MountDriveType(e);
        if (type >= DRIVE_REMOVABLE && type <= DRIVE_RAMDISK && isDriveEntry(e, type)) r.insert(e.MountPoint);
    }
    return r;
}
} // namespace

TKVMountWatcher::TKVMountWatcher() : FMounts(driveMountPoints())
{
    FFd = ::open(QFile::encodeName(SystemPaths().MountInfo).constData(), O_RDONLY | O_CLOEXEC);
    if (FFd >= 0) {
        // mountinfo reports a change as an exceptional condition (POLLPRI) until it is polled.
        FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Exception);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { Check(); });
    }
}

TKVMountWatcher::~TKVMountWatcher()
{
    FNotifier.reset();
    if (FFd >= 0) ::close(FFd);
}

void TKVMountWatcher::Check()
{
    InvalidateMountTable();
    const QSet<QString> now = driveMountPoints();
    QStringList removed = QStringList(FMounts.begin(), FMounts.end());
    QStringList added = QStringList(now.begin(), now.end());
    removed.removeIf([&](const QString &m) { return now.contains(m); });
    added.removeIf([&](const QString &m) { return FMounts.contains(m); });
    removed.sort();
    added.sort();
    FMounts = now;
    for (const QString &m : std::as_const(removed))
        if (OnDriveRemoved) OnDriveRemoved(m);
    for (const QString &m : std::as_const(added))
        if (OnDriveAdded) OnDriveAdded(m);
}

} // namespace pruvoShell

namespace Korvabine {
std::unique_ptr<pruvoShell::TKVDriveList> KVDriveList;
} // namespace Korvabine
