/*
 * Makes a 32 MiB FAT or exFAT image with the system's mkfs and mounts it through a user-space FUSE
 * driver started as a child process, FAT straight from the file and exFAT through a loop device.
 * Mount checks the tools and /dev/fuse, formats, starts the driver and waits for the mount point
 * to appear or the driver to die. Unmount, also run by the destructor and after a failed mount,
 * takes the mount down, lets the driver end and closes the loop device.
 */
#include "operations/support/KVTestFuseDrive.h"

#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString findTool(const QString &Name)
{
    // The drivers and mkfs live in sbin, which a plain user's search path may lack.
    return QStandardPaths::findExecutable(Name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}
} // namespace

TKVTestFuseDrive::~TKVTestFuseDrive()
{
    // When nothing was mounted, Unmount finds nothing to take down.
    Unmount();
}

bool TKVTestFuseDrive::Mount(TKind Kind, const QString &Image, const QString &MountPoint, QString *Why)
{
    const auto refuse = [Why](const QString &Reason) {
        if (Why) *Why = Reason;
        return false;
    };
    const bool fat = Kind == dkFat;
    const QString mkfsName = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    const QString driverName = fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse");
    const QString mkfs = findTool(mkfsName), driver = findTool(driverName);
    // A missing tool ends the call with its own name in the reason.
    for (const auto &[path, name] : {std::pair{mkfs, mkfsName}, std::pair{driver, driverName}})
        if (path.isEmpty())
            return refuse(
                QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(name));
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return refuse(QStringLiteral("no usable /dev/fuse here"));
    QFile image(Image);
    // qint64(32) << 20 is 33554432 bytes; resize fills the new space with zeros.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(32) << 20))
        return refuse(QStringLiteral("cannot make the image ") + Image);
    image.close();
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(mkfs, {Image});
    if (!make.waitForFinished(KVTestStallMs) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0)
        return refuse(mkfsName + QStringLiteral(" failed: ") + QString::fromLocal8Bit(make.readAll()));
    // exfat-fuse reads a block device only.
    QString device = Image;
    // The loop descriptor is kept in FLoop until Unmount closes it; a value below zero means the
    // attach failed.
    if (!fat && (FLoop = KVAttachLoopImage(Image, &device, Why)) < 0) return false;
    const QString log = Image + QStringLiteral(".log");
    FDriver.setProcessChannelMode(QProcess::MergedChannels);
    // The driver's output goes to a log file rather than the pipe and is read back only when the
    // mount fails.
    FDriver.setStandardOutputFile(log);
    // In the foreground, and gone with the test that started it, so no mount outlives a test.
    FDriver.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // fusefat gets -f for the foreground and rw+ for writing; exfat-fuse's -d keeps it in the
    // foreground too, with debug output.
    FDriver.start(driver, fat ? QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"),
                                            Image, MountPoint}
                              : QStringList{QStringLiteral("-d"), device, MountPoint});
    if (!FDriver.waitForStarted(KVTestStallMs)) return refuse(driverName + QStringLiteral(" did not start"));
    FMountPoint = MountPoint;
    // Stops at the mount or at the driver's exit, whichever comes first, so a driver that fails
    // quickly is not waited out.
    KVWaitWhileProgress(
        [&] { return KVTestIsMountPoint(MountPoint) || FDriver.state() == QProcess::NotRunning; });
    if (!KVTestIsMountPoint(MountPoint)) {
        // Stops the driver and releases the loop device before the log is read.
        Unmount();
        QFile output(log);
        output.open(QIODevice::ReadOnly);
        return refuse(driverName + QStringLiteral(" did not mount: ") +
                      QString::fromLocal8Bit(output.readAll()));
    }
    return true;
}

void TKVTestFuseDrive::Unmount()
{
    // FMountPoint is set only once the driver has started, so an earlier failure leaves nothing to
    // unmount.
    if (!FMountPoint.isEmpty()) KVUnmount(FMountPoint);
    FMountPoint.clear();
    // The driver ends by itself once its mount is gone.
    if (FDriver.state() != QProcess::NotRunning && !FDriver.waitForFinished(KVTestStallMs)) {
        // Killed only when it outlives the stall time after its mount is gone.
        FDriver.kill();
        FDriver.waitForFinished(KVTestStallMs);
    }
    // Closed after the driver has finished, since exfat-fuse reads the image through it.
    if (FLoop >= 0) ::close(FLoop);
    FLoop = -1;
}
