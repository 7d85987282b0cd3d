#pragma once
// A FAT or exFAT stick as a user meets it through a user-space driver (fusefat, exfat-fuse): an
// image made with the system's mkfs and mounted by the driver, which runs as a child of the test
// and ends with it. Neither has hard links, no-replace renames or nameless files, and FAT keeps no
// modes. Mounting needs root and a private mount namespace (a KVTestChild::wMounts child).

#include <QProcess>
#include <QString>

class TKVTestFuseDrive
{
public:
    enum TKind { dkFat, dkExfat };

    TKVTestFuseDrive() = default;
    ~TKVTestFuseDrive();
    TKVTestFuseDrive(const TKVTestFuseDrive &) = delete;
    TKVTestFuseDrive &operator=(const TKVTestFuseDrive &) = delete;

    // Makes a small image Image and mounts it on MountPoint (an empty folder); false with the
    // reason when the driver, its mkfs or FUSE is missing or the mount is refused.
    bool Mount(TKind Kind, const QString &Image, const QString &MountPoint, QString *Why);
    void Unmount();

private:
    QProcess FDriver;
    QString FMountPoint;
    int FLoop = -1; // the loop device exfat-fuse reads the image through
};
