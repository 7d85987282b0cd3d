#pragma once
// A FAT or exFAT stick as a user meets it through a user-space driver (fusefat, exfat-fuse): an
// image made with the system's mkfs and mounted by the driver, which runs as a child of the test
// and ends with it. Neither has hard links, no-replace renames or nameless files, and FAT keeps no
// modes. Mounting needs root and a private mount namespace (a KVTestChild::wMounts child).

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

class TKVTestFuseDrive
{
public:
    enum TKind { dkFat, dkExfat };

    TKVTestFuseDrive() = default;
    ~TKVTestFuseDrive();
    TKVTestFuseDrive(const TKVTestFuseDrive &) = delete;
    TKVTestFuseDrive &operator=(const TKVTestFuseDrive &) = delete;

    // Makes a small empty image Image with the system's mkfs; false with the reason.
    static bool MakeImage(TKind Kind, const QString &Image, QString *Why);
    // Makes a small image Image and mounts it on MountPoint (an empty folder); false with the
    // reason when the driver, its mkfs or FUSE is missing or the mount is refused.
    bool Mount(TKind Kind, const QString &Image, const QString &MountPoint, QString *Why);
    void Unmount();
    // Writes the file Path on a drive until the drive has no room left, to its last cluster.
    static bool Fill(const QString &Path);
    // The names Folder on such a drive lists (QDir's Filters), sorted, as they stay. The drivers'
    // library keeps a file removed while it still counts it open under a name ".fuse_hidden" and 16
    // hex digits until it hears of the close, and the kernel tells it of a close in its own time: a
    // file closed and at once removed may stand there a while on a busy machine. Waits while such a
    // name is listed; one that stays (a file left open) is returned after the hang bound, for the
    // caller's check to name.
    static QStringList LastingNames(const QString &Folder, QDir::Filters Filters);
    // The stick pulled: its driver is killed, and once this returns every call on the mount fails
    // (ENOTCONN) until it is unmounted. May be called from any thread while a job runs.
    void Pull();
    // The same image plugged in again, on the same mount point, by a new driver; a FAT image is
    // checked first, as a system checks a stick pulled mid-write (fusefat loops for good on a
    // file whose clusters its killed driver never wrote into the table).
    bool PlugAgain(QString *Why);

private:
    bool StartDriver(QString *Why);

    QProcess FDriver;
    TKind FKind = dkFat;
    QString FImage;
    QString FMountPoint;
    QString FMountedAt;
    qint64 FPid = 0; // the driver's, for a pull from another thread
    int FLoop = -1;  // the loop device exfat-fuse reads the image through
};
