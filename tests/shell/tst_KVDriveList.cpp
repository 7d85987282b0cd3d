/*
 * Tests the module that reads the Linux mount table and turns it into a sorted list of drive
 * records. It covers mountinfo parsing, drive-type and desktop-volume rules, and the list's
 * Refresh, Add, Update, Delete and GetDrive. It also covers the watcher that reports mounts and
 * unmounts. Most tests read a fixture tree under KV_TEST_DATA, selected through the process-wide
 * SetSystemPaths setting. init points that setting back at the fixture before every test because
 * several tests switch it to another table. A few tests read the real kernel table or call statvfs
 * on the real root, so part of their results depend on the host.
 */
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"

#include <QtTest>

using namespace pruvoShell;

// Test functions run in declaration order; each one starts from the fixture paths that init sets,
// plus the HOME value set once in initTestCase.
class tst_KVDriveList : public QObject
{
    Q_OBJECT
private slots:
    // The volumes shown follow the home folder: keep it on the table's /home wherever the tree lies.
    void initTestCase() { qputenv("HOME", "/home/tester"); }
    // Runs before every test function and resets the global paths that tests such as
    // addRefreshesOrInsertsSorted and deleteRemovesOnlyTheNamedDrive leave on the changed table.
    void init();
    // Default-constructed paths send later readers to the kernel's own table instead of the
    // fixture.
    void cleanupTestCase();
    void parseMountInfo();
    void driveTypes_data();
    void driveTypes();
    void networkLikeTypes_data();
    void networkLikeTypes();
    void bigTableParsesInOnePass();
    void tableFollowsChanges();
    void refreshKeepsDrivesInRootOrder();
    void desktopVolumes_data();
    void desktopVolumes();
    void typeFilter();
    void sizesAndSerialOnlyForFixedDrives();
    void namesAndLetters_data();
    void namesAndLetters();
    void getDrive_data();
    void getDrive();
    void addRefreshesOrInsertsSorted();
    void deleteRemovesOnlyTheNamedDrive();
    void deleteBelowUnmountedDriveKeepsRoot();
    void updateFreeSizeLeavesOtherTypesAlone();
    void watcherReportsMountsAndUnmounts();
    void realMountTable();

private:
    // MountInfo picks which table file in the fixture folder is used, while the sys and dev/disk
    // trees stay shared between table variants.
    static TKVSystemPaths fixture(const QString &MountInfo = QStringLiteral("mountinfo"));
    static QStringList roots(const TKVDriveList &List);
};

TKVSystemPaths tst_KVDriveList::fixture(const QString &MountInfo)
{
    const QString d = QStringLiteral(KV_TEST_DATA "/drives/");
    TKVSystemPaths p;
    p.MountInfo = d + MountInfo;
    p.Sys = d + QStringLiteral("sys");
    p.DevDisk = d + QStringLiteral("dev/disk");
    return p;
}

// Gathers Root from each item in list order, so a comparison checks both the set of drives and
// their order.
QStringList tst_KVDriveList::roots(const TKVDriveList &List)
{
    QStringList r;
    for (int i = 0; i < List.GetCount(); ++i)
        r << List.GetItems(i)->Root;
    return r;
}

void tst_KVDriveList::init()
{
    SetSystemPaths(fixture());
}

void tst_KVDriveList::cleanupTestCase()
{
    SetSystemPaths(TKVSystemPaths());
}

// Parses the fixture text directly, then resolves paths with FindMountEntry, which picks the
// deepest mount point whose whole components prefix the path.
void tst_KVDriveList::parseMountInfo()
{
    QFile f(fixture().MountInfo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<TKVMountEntry> table = ParseMountInfo(f.readAll());
    // 22 good lines of which one mount point is mounted over; two malformed lines are dropped.
    QCOMPARE(table.size(), 21);
    TKVMountEntry e;
    // A path below a mount point whose name contains a space resolves to that mount point and
    // keeps the space.
    QVERIFY(FindMountEntry(table, QStringLiteral("/mnt/my disk/x"), e));
    QCOMPARE(e.MountPoint, QStringLiteral("/mnt/my disk"));
    QCOMPARE(e.Source, QStringLiteral("/dev/sda3"));
    QVERIFY(FindMountEntry(table, QStringLiteral("/mnt/over"), e));
    QCOMPARE(e.FsType, QStringLiteral("tmpfs")); // the later mount hides the earlier one
    QVERIFY(FindMountEntry(table, QStringLiteral("/etc/hosts"), e));
    // For a bind-mounted file, Root holds the path inside the source file system, and Major and
    // Minor come from the major:minor field, here 8:1.
    QCOMPARE(e.Root, QStringLiteral("/var/lib/hosts"));
    QCOMPARE(e.Major, 8u);
    QCOMPARE(e.Minor, 1u);
    // Mount points match whole components only.
    QVERIFY(FindMountEntry(table, QStringLiteral("/media/usbstick"), e));
    // /media/usbstick shares the characters of /media/usb but not a whole component, so it falls
    // back to the root entry.
    QCOMPARE(e.MountPoint, QStringLiteral("/"));
}

// Each row pairs a mount point of the fixture table with its expected type. tmpfs counts as a RAM
// disk at /tmp and /mnt/over, but not under /dev or /run/user. A path that is not itself a mount
// point gives DRIVE_NO_ROOT_DIR.
void tst_KVDriveList::driveTypes_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("type");
    QTest::newRow("root ext4") << "/" << int(DRIVE_FIXED);
    QTest::newRow("usb stick") << "/media/usb" << int(DRIVE_REMOVABLE);
    QTest::newRow("optical") << "/media/cdrom" << int(DRIVE_CDROM);
    QTest::newRow("nfs") << "/mnt/nfs" << int(DRIVE_REMOTE);
    QTest::newRow("cifs") << "/mnt/share" << int(DRIVE_REMOTE);
    QTest::newRow("sshfs") << "/mnt/ssh" << int(DRIVE_REMOTE);
    QTest::newRow("tmpfs") << "/tmp" << int(DRIVE_RAMDISK);
    QTest::newRow("tmpfs over ext4") << "/mnt/over" << int(DRIVE_RAMDISK);
    QTest::newRow("proc") << "/proc" << int(DRIVE_UNKNOWN);
    QTest::newRow("devtmpfs") << "/dev" << int(DRIVE_UNKNOWN);
    QTest::newRow("tmpfs in /dev") << "/dev/shm" << int(DRIVE_UNKNOWN);
    QTest::newRow("runtime tmpfs") << "/run/user/1000" << int(DRIVE_UNKNOWN);
    QTest::newRow("gvfs") << "/run/user/1000/gvfs" << int(DRIVE_UNKNOWN);
    QTest::newRow("cgroup") << "/sys/fs/cgroup" << int(DRIVE_UNKNOWN);
    QTest::newRow("container overlay") << "/var/lib/docker/overlay2/abc/merged" << int(DRIVE_UNKNOWN);
    QTest::newRow("snap") << "/snap/core/123" << int(DRIVE_UNKNOWN);
    QTest::newRow("not a root") << "/media/usb/photos" << int(DRIVE_NO_ROOT_DIR);
}

void tst_KVDriveList::driveTypes()
{
    QFETCH(QString, root);
    QFETCH(int, type);
    // The enum result is cast to int to match the int column of the data table.
    QCOMPARE(int(GetDriveType(root)), type);
}

// Only the file-system type varies per row, with the same mount point and the same non-device
// source. This shows that the decision rests on FsType: any fuse subtype counts as remote, except
// bindfs and the block-backed fuseblk.
void tst_KVDriveList::networkLikeTypes_data()
{
    QTest::addColumn<QString>("fsType");
    QTest::addColumn<int>("type");
    QTest::newRow("rclone") << "fuse.rclone" << int(DRIVE_REMOTE);
    QTest::newRow("s3fs") << "fuse.s3fs" << int(DRIVE_REMOTE);
    QTest::newRow("gluster over fuse") << "fuse.glusterfs" << int(DRIVE_REMOTE);
    QTest::newRow("unknown fuse") << "fuse.somethingnew" << int(DRIVE_REMOTE);
    QTest::newRow("bare fuse") << "fuse" << int(DRIVE_REMOTE);
    QTest::newRow("ceph") << "ceph" << int(DRIVE_REMOTE);
    QTest::newRow("glusterfs") << "glusterfs" << int(DRIVE_REMOTE);
    QTest::newRow("lustre") << "lustre" << int(DRIVE_REMOTE);
    QTest::newRow("nfs4") << "nfs4" << int(DRIVE_REMOTE);
    QTest::newRow("ntfs-3g on a block device") << "fuseblk" << int(DRIVE_FIXED);
    QTest::newRow("bindfs") << "fuse.bindfs" << int(DRIVE_FIXED);
    QTest::newRow("ext4") << "ext4" << int(DRIVE_FIXED);
}

void tst_KVDriveList::networkLikeTypes()
{
    QFETCH(QString, fsType);
    QFETCH(int, type);
    TKVMountEntry e;
    e.MountPoint = QStringLiteral("/mnt/somewhere");
    e.FsType = fsType;
    e.Source = QStringLiteral("remote:bucket");
    QCOMPARE(int(MountDriveType(e)), type);
}

// 1 root line + 20,000 tmpfs lines + 2,000 nfs4 remounts gives 22,001 lines. The 2,000 hidden
// earlier entries drop out, leaving count + 1 = 20,001.
void tst_KVDriveList::bigTableParsesInOnePass()
{
    // 20,000 mounts (a host full of containers) with every tenth mount point mounted over later.
    constexpr int count = 20000;
    QByteArray text;
    text += "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    // Each tmpfs line carries its index i as the minor number (0:i), which lets the lookups below
    // identify which entry was found.
    for (int i = 0; i < count; ++i)
        text += QByteArray("%1 1 0:%2 / /mnt/m%3 rw - tmpfs tmpfs rw\n")
                    .replace("%1", QByteArray::number(i + 2))
                    .replace("%2", QByteArray::number(i))
                    .replace("%3", QByteArray::number(i));
    for (int i = 0; i < count; i += 10)
        text += QByteArray("%1 1 0:9 / /mnt/m%3 rw - nfs4 srv:/x rw\n")
                    .replace("%1", QByteArray::number(count + i + 2))
                    .replace("%3", QByteArray::number(i));
    const QList<TKVMountEntry> table = ParseMountInfo(text);
    QCOMPARE(table.size(), count + 1);
    QCOMPARE(table.first().MountPoint, QStringLiteral("/"));
    // The mounted-over points moved to the place of their later entry, in order.
    QCOMPARE(table.at(1).MountPoint, QStringLiteral("/mnt/m1"));
    // The 18,000 entries not mounted over fill indexes 1 to 18,000 (m1 to m9, m11, ...), so the
    // first remount, m0, lands at 20000 - 2000 + 1 = 18,001.
    QCOMPARE(table.at(count - count / 10 + 1).MountPoint, QStringLiteral("/mnt/m0"));
    QCOMPARE(table.at(count - count / 10 + 1).FsType, QStringLiteral("nfs4"));
    QCOMPARE(table.last().MountPoint, QStringLiteral("/mnt/m19990"));
    TKVMountEntry e;
    // m12345 is not a multiple of ten, so it keeps its tmpfs entry, whose minor is 12345. m12340
    // is a multiple of ten and resolves to the later nfs4 entry.
    QVERIFY(FindMountEntry(table, QStringLiteral("/mnt/m12345/a"), e));
    QCOMPARE(e.Minor, 12345u);
    QVERIFY(FindMountEntry(table, QStringLiteral("/mnt/m12340/a"), e));
    QCOMPARE(e.FsType, QStringLiteral("nfs4"));
}

void tst_KVDriveList::tableFollowsChanges()
{
    // The table is copied into a temporary folder so the test can replace it without touching the
    // fixture.
    QTemporaryDir dir;
    TKVSystemPaths p = fixture();
    p.MountInfo = dir.filePath("mountinfo");
    QVERIFY(QFile::copy(fixture().MountInfo, p.MountInfo));
    SetSystemPaths(p);
    QCOMPARE(RootPath(QStringLiteral("/media/usb/a")), QStringLiteral("/media/usb"));
    // /media/Zip is not mounted in the first table, so its paths resolve to the root.
    QCOMPARE(RootPath(QStringLiteral("/media/Zip/a")), QStringLiteral("/"));
    // A table file whose bytes change is read again without being told.
    QVERIFY(QFile::remove(p.MountInfo));
    QVERIFY(QFile::copy(fixture(QStringLiteral("mountinfo-changed")).MountInfo, p.MountInfo));
    QCOMPARE(RootPath(QStringLiteral("/media/usb/a")), QStringLiteral("/"));
    QCOMPARE(RootPath(QStringLiteral("/media/Zip/a")), QStringLiteral("/media/Zip"));
    // The kernel's table: the cached copy is what a fresh read gives.
    SetSystemPaths(TKVSystemPaths());
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<TKVMountEntry> fresh = ParseMountInfo(f.readAll());
    for (int round = 0; round < 3; ++round) {
        const QList<TKVMountEntry> cached = ReadMountTable();
        QCOMPARE(cached.size(), fresh.size());
        QCOMPARE(cached.last().MountPoint, fresh.last().MountPoint);
        InvalidateMountTable();
    }
}

// Refresh is called twice on purpose: the second call must give the same roots and count, with no
// duplicates added.
void tst_KVDriveList::refreshKeepsDrivesInRootOrder()
{
    TKVDriveList list(true);
    list.Refresh();
    // No pseudo file system, no runtime tmpfs, no system tmpfs (/tmp), no bind-mounted file;
    // ordered by mount point.
    const QStringList expected = {
        "/",        "/home",     "/media/cdrom", "/media/usb", "/mnt/my disk",
        "/mnt/nfs", "/mnt/over", "/mnt/share",   "/mnt/ssh",
    };
    QCOMPARE(roots(list), expected);
    for (int i = 0; i < list.GetCount(); ++i) {
        // Listed drives stay in the range DRIVE_REMOVABLE to DRIVE_RAMDISK, so unknown types and
        // non-roots never appear.
        QVERIFY(list.GetItems(i)->DriveType >= DRIVE_REMOVABLE);
        QVERIFY(list.GetItems(i)->DriveType <= DRIVE_RAMDISK);
    }
    list.Refresh();
    QCOMPARE(roots(list), expected);
    list.Clear();
    QCOMPARE(list.GetCount(), 0);
}

// The home folder is passed in as /srv/users/me, not read from HOME. Removable, optical and remote
// volumes show anywhere; fixed and RAM volumes show only in user places such as /, /home, the home
// folder, /media, /run/media or directly under /mnt.
void tst_KVDriveList::desktopVolumes_data()
{
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("shown");
    const int fixed = DRIVE_FIXED, ram = DRIVE_RAMDISK;
    QTest::newRow("root") << "/" << fixed << true;
    QTest::newRow("homes") << "/home" << fixed << true;
    QTest::newRow("holds the home folder") << "/srv/users" << fixed << true;
    QTest::newRow("inside the home folder") << "/srv/users/me/data" << fixed << true;
    // The volume is inside home, but a component starting with a dot hides it.
    QTest::newRow("in a hidden folder of home") << "/srv/users/me/.cache/doc" << fixed << false;
    QTest::newRow("usb stick anywhere") << "/data/stick" << int(DRIVE_REMOVABLE) << true;
    QTest::newRow("optical disc") << "/cdrom" << int(DRIVE_CDROM) << true;
    QTest::newRow("network share anywhere") << "/net/server/share" << int(DRIVE_REMOTE) << true;
    QTest::newRow("/media disk") << "/media/backup" << fixed << true;
    QTest::newRow("/media/user disk") << "/media/me/BACKUP" << fixed << true;
    QTest::newRow("/run/media/user disk") << "/run/media/me/BACKUP" << fixed << true;
    QTest::newRow("/mnt disk") << "/mnt/data" << fixed << true;
    QTest::newRow("RAM disk of the user in /mnt") << "/mnt/ramdisk" << ram << true;
    QTest::newRow("a service's tmpfs deep in /mnt") << "/mnt/sandbox/tools/v1/python" << ram << false;
    QTest::newRow("/mnt itself") << "/mnt" << fixed << false;
    QTest::newRow("system tmpfs") << "/tmp" << ram << false;
    QTest::newRow("boot partition") << "/boot" << fixed << false;
    QTest::newRow("EFI partition") << "/boot/efi" << fixed << false;
    QTest::newRow("system folder") << "/var" << fixed << false;
    // /mntx only shares characters with /mnt, so the /mnt rule does not apply.
    QTest::newRow("prefix of /mnt only") << "/mntx/data" << fixed << false;
}

void tst_KVDriveList::desktopVolumes()
{
    QFETCH(QString, mountPoint);
    QFETCH(int, type);
    QFETCH(bool, shown);
    TKVMountEntry e;
    e.MountPoint = mountPoint;
    // Only MountPoint is set on the entry, so the type argument alone carries the drive type into
    // the decision.
    QCOMPARE(IsDesktopVolume(e, type, QStringLiteral("/srv/users/me")), shown);
}

// The second constructor argument lists the types admitted; rows of other types are dropped both
// by Refresh and by Add.
void tst_KVDriveList::typeFilter()
{
    TKVDriveList network(false, {DRIVE_REMOTE});
    network.Refresh();
    QCOMPARE(roots(network), QStringList({"/mnt/nfs", "/mnt/share", "/mnt/ssh"}));
    // Types outside 2 to 6 never enter, even when asked for.
    TKVDriveList odd(false, {DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR});
    odd.Refresh();
    QCOMPARE(odd.GetCount(), 0);
    // Add respects the filter too.
    network.Add(QStringLiteral("/media/usb"));
    // /media/usb is removable, so Add on the remote-only list leaves the count at the three
    // shares.
    QCOMPARE(network.GetCount(), 3);
}

// The fixture's root entry is "/", so statvfs reaches the host's real root and TotalSize depends
// on the host. The serial comes from the UUID in the fixture's dev/disk tree.
void tst_KVDriveList::sizesAndSerialOnlyForFixedDrives()
{
    TKVDriveList list(true);
    list.Refresh();
    TKVDriveInfo *root = list.GetDrive(QStringLiteral("/"));
    QVERIFY(root);
    QCOMPARE(root->DriveType, int(DRIVE_FIXED));
    QVERIFY(root->TotalSize > 0); // the real root answers statvfs
    QVERIFY(root->FreeSize <= root->TotalSize);
    QCOMPARE(root->Serial, QStringLiteral("0F3C2B1A")); // first 8 hex digits of the UUID
    // Inside the list, removable, remote, optical and RAM drives get zero sizes and no serial.
    for (const char *p : {"/media/usb", "/mnt/nfs", "/media/cdrom", "/mnt/over"}) {
        const TKVDriveInfo *d = list.GetDrive(QString::fromLatin1(p));
        QVERIFY2(d, p);
        QCOMPARE(d->TotalSize, quint64(0));
        QCOMPARE(d->FreeSize, quint64(0));
        QVERIFY2(d->Serial.isEmpty(), p);
    }
    // A standalone record with all sizes reads the serial of any type that has one.
    TKVDriveInfo usb(QStringLiteral("/media/usb/photos"), true);
    QCOMPARE(usb.Root, QStringLiteral("/media/usb"));
    QCOMPARE(usb.DriveType, int(DRIVE_REMOVABLE));
    QCOMPARE(usb.Serial, QStringLiteral("1234ABCD"));
    // /tmp has no UUID in the fixture, so the serial falls back to the file-system id; only its
    // length of 8 is checked because the value is host-specific.
    QCOMPARE(GetVolumeSerial(QStringLiteral("/tmp")).size(), 8); // no UUID: the file-system id
}

// Letter is the first character of the name upper-cased, for example "my disk" gives 'M'; the root
// keeps '/' as both name and letter.
void tst_KVDriveList::namesAndLetters_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QChar>("letter");
    QTest::newRow("label unescaped") << "/media/usb/a/b"
                                     << "USB STICK" << QChar('U');
    QTest::newRow("no label: last component") << "/mnt/my disk"
                                              << "my disk" << QChar('M');
    QTest::newRow("root file system") << "/etc"
                                      << "/" << QChar('/');
    QTest::newRow("network share") << "/mnt/share/x"
                                   << "share" << QChar('S');
}

void tst_KVDriveList::namesAndLetters()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QChar, letter);
    QCOMPARE(GetDriveName(path), name);
    TKVDriveInfo d(path, false);
    QCOMPARE(d.Name, name);
    QCOMPARE(d.Letter(), letter);
}

// Paths are normalised before lookup: a trailing slash is dropped and ".." is folded, so
// /home/me/../../mnt/nfs/a becomes /mnt/nfs/a.
void tst_KVDriveList::getDrive_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::newRow("deep path on a drive") << "/media/usb/photos/2020"
                                          << "/media/usb";
    QTest::newRow("the mount point") << "/media/usb"
                                     << "/media/usb";
    QTest::newRow("trailing slash") << "/media/usb/"
                                    << "/media/usb";
    QTest::newRow("prefix but not a component") << "/media/usbstick"
                                                << "/";
    QTest::newRow("dot-dot folded") << "/home/me/../../mnt/nfs/a"
                                    << "/mnt/nfs";
    // Paths on unlisted pseudo file systems, and the empty path, give a null record.
    QTest::newRow("on a pseudo file system") << "/proc/1/fd"
                                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_KVDriveList::getDrive()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    TKVDriveList list(true);
    list.Refresh();
    const TKVDriveInfo *d = list.GetDrive(path);
    // A null record maps to an empty string so it compares with the empty root in the data table.
    QCOMPARE(d ? d->Root : QString(), root);
}

// Adding a path inside a listed drive refreshes that record in place: the pointer stays the same
// and the "stale" name is read again from the label.
void tst_KVDriveList::addRefreshesOrInsertsSorted()
{
    TKVDriveList list(true);
    list.Refresh();
    const int count = list.GetCount();
    TKVDriveInfo *usb = list.GetDrive(QStringLiteral("/media/usb"));
    usb->Name = QStringLiteral("stale");
    list.Add(QStringLiteral("/media/usb/some/folder"));
    QCOMPARE(list.GetCount(), count);
    QCOMPARE(list.GetDrive(QStringLiteral("/media/usb")), usb); // same record, refreshed
    QCOMPARE(usb->Name, QStringLiteral("USB STICK"));

    SetSystemPaths(fixture(QStringLiteral("mountinfo-changed")));
    list.Update(QStringLiteral("/media/Zip"));
    QCOMPARE(list.GetCount(), count + 1);
    // Ordered without regard to case: Zip after usb.
    const QStringList r = roots(list);
    // Case-insensitive ordering puts "usb" before "Zip" because u < z. A plain byte compare would
    // put Zip first, since 'Z' sorts before 'u'.
    QCOMPARE(r.indexOf("/media/Zip"), r.indexOf("/media/usb") + 1);
    QCOMPARE(list.GetDrive(QStringLiteral("/media/Zip"))->DriveType, int(DRIVE_REMOVABLE));
}

// /proc/self resolves to an unlisted root, so Delete changes nothing.
void tst_KVDriveList::deleteRemovesOnlyTheNamedDrive()
{
    TKVDriveList list(true);
    list.Refresh();
    const int count = list.GetCount();
    list.Delete(QStringLiteral("/proc/self")); // root not listed
    QCOMPARE(list.GetCount(), count);
    // Once unmounted the stick is no longer in the table; its mount point still names it.
    SetSystemPaths(fixture(QStringLiteral("mountinfo-changed")));
    list.Delete(QStringLiteral("/media/usb"));
    QCOMPARE(list.GetCount(), count - 1);
    QVERIFY(!roots(list).contains("/media/usb"));
    QVERIFY(roots(list).contains("/"));
    // A deep path inside the share resolves to the share's record, which is then removed.
    list.Delete(QStringLiteral("/mnt/nfs/deep/path"));
    QVERIFY(!roots(list).contains("/mnt/nfs"));
    QCOMPARE(list.GetCount(), count - 2);
}

// The changed table would resolve this path to "/", but the list matches the path against its own
// records first, so only the stick is removed.
void tst_KVDriveList::deleteBelowUnmountedDriveKeepsRoot()
{
    TKVDriveList list(true);
    list.Refresh();
    const int count = list.GetCount();
    // The stick is gone from the table: a path below it still belongs to its record, not to "/".
    SetSystemPaths(fixture(QStringLiteral("mountinfo-changed")));
    list.Delete(QStringLiteral("/media/usb/photos/2020"));
    QCOMPARE(list.GetCount(), count - 1);
    QVERIFY(!roots(list).contains("/media/usb"));
    QVERIFY(roots(list).contains("/"));
}

// UpdateFreeSize re-reads only fixed drives: the share keeps the planted 123, while the root's
// zero is replaced by the real statvfs value.
void tst_KVDriveList::updateFreeSizeLeavesOtherTypesAlone()
{
    TKVDriveList list(true);
    list.Refresh();
    TKVDriveInfo *nfs = list.GetDrive(QStringLiteral("/mnt/nfs"));
    nfs->FreeSize = 123;
    nfs->UpdateFreeSize();
    QCOMPARE(nfs->FreeSize, quint64(123));
    TKVDriveInfo *root = list.GetDrive(QStringLiteral("/"));
    root->FreeSize = 0;
    root->UpdateFreeSize();
    QVERIFY(root->FreeSize > 0);
}

// The table lives in a temporary copy so it can be swapped between two Check calls.
void tst_KVDriveList::watcherReportsMountsAndUnmounts()
{
    QTemporaryDir dir;
    TKVSystemPaths p = fixture();
    p.MountInfo = dir.filePath("mountinfo");
    QVERIFY(QFile::copy(fixture().MountInfo, p.MountInfo));
    SetSystemPaths(p);
    TKVMountWatcher watcher;
    TKVDriveList list(true);
    list.Refresh();
    QStringList events;
    // Wired the way the main window keeps the program's list current.
    watcher.OnDriveAdded = [&](const QString &m) {
        events << "+" + m;
        list.Add(m);
    };
    watcher.OnDriveRemoved = [&](const QString &m) {
        events << "-" + m;
        list.Delete(m);
    };
    // With no change since the watcher was built, Check reports nothing.
    watcher.Check();
    QVERIFY(events.isEmpty());
    QVERIFY(QFile::remove(p.MountInfo));
    QVERIFY(QFile::copy(fixture(QStringLiteral("mountinfo-changed")).MountInfo, p.MountInfo));
    watcher.Check();
    // Removals are reported before additions. The count ends at 9 because the refreshed 9 drives
    // lose the stick and gain Zip.
    QCOMPARE(events, QStringList({"-/media/usb", "+/media/Zip"}));
    QVERIFY(!roots(list).contains("/media/usb"));
    QVERIFY(roots(list).contains("/media/Zip"));
    QCOMPARE(list.GetCount(), 9);
}

// Uses the program-wide list on the real kernel table; it must start empty and is reset at the end
// so no state leaks.
void tst_KVDriveList::realMountTable()
{
    SetSystemPaths(TKVSystemPaths());
    QVERIFY(!Korvabine::KVDriveList);
    Korvabine::KVDriveList = std::make_unique<TKVDriveList>(true);
    Korvabine::KVDriveList->Refresh();
    QVERIFY(Korvabine::KVDriveList->GetCount() > 0);
    const TKVDriveInfo *root = Korvabine::KVDriveList->GetDrive(QStringLiteral("/usr/bin"));
    QVERIFY(root);
    QCOMPARE(root->Root, RootPath(QStringLiteral("/usr/bin")));
    for (int i = 0; i < Korvabine::KVDriveList->GetCount(); ++i) {
        const QString r = Korvabine::KVDriveList->GetItems(i)->Root;
        // No listed root may lie under /proc or /sys, whatever the host mounts there.
        QVERIFY2(!r.startsWith("/proc") && !r.startsWith("/sys"), qPrintable(r));
    }
    Korvabine::KVDriveList.reset();
}

QTEST_GUILESS_MAIN(tst_KVDriveList)
#include "tst_KVDriveList.moc"
