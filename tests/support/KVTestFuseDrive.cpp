/*
 * Drives a FAT or exFAT image through a user-space FUSE driver. Mount checks /dev/fuse, formats a
 * 32 MiB image with mkfs, and StartDriver launches the driver as a child process (exFAT through a
 * loop device), then waits until the mount point appears. Pull kills the driver the way a pulled
 * stick would end it. PlugAgain unmounts, repairs a FAT image with fsck.vfat and starts a new
 * driver. Unmount, which the destructor also runs, undoes the mount, the driver and the loop
 * device. The kind, image, mount point, driver process, its pid and the loop descriptor are shared
 * between these steps.
 */
#include "support/KVTestFuseDrive.h"

#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Only these four folders are searched, not the caller's PATH; when none of them holds Name the
// result is empty.
QString findTool(const QString &Name)
{
    // The drivers and mkfs live in sbin, which a plain user's search path may lack.
    return QStandardPaths::findExecutable(Name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}
} // namespace

TKVTestFuseDrive::~TKVTestFuseDrive()
{
    // A test that returns early still leaves no mount, driver or loop device behind.
    Unmount();
}

bool TKVTestFuseDrive::MakeImage(TKind Kind, const QString &Image, QString *Why)
{
    // Sets Why when it is given and returns false, so each failure is a single return.
    const auto refuse = [Why](const QString &Reason) {
        if (Why) *Why = Reason;
        return false;
    };
    const QString mkfsName = Kind == dkFat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
    const QString mkfs = findTool(mkfsName);
    if (mkfs.isEmpty())
        return refuse(
            QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(mkfsName));
    QFile image(Image);
    // 32 << 20 is 33554432 bytes (32 MiB); resize pads the new file with zero bytes.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(32) << 20))
        return refuse(QStringLiteral("cannot make the image ") + Image);
    image.close();
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(mkfs, {Image});
    // A timeout, a crash and a nonzero exit all fail, with mkfs's merged output as the reason.
    if (!make.waitForFinished(KVTestStallMs) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0)
        return refuse(mkfsName + QStringLiteral(" failed: ") + QString::fromLocal8Bit(make.readAll()));
    return true;
}

bool TKVTestFuseDrive::Mount(TKind Kind, const QString &Image, const QString &MountPoint, QString *Why)
{
    // Stored before any check, so that StartDriver and a later PlugAgain use the same kind, image
    // and mount point.
    FKind = Kind;
    FImage = Image;
    FMountPoint = MountPoint;
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        if (Why) *Why = QStringLiteral("no usable /dev/fuse here");
        return false;
    }
    return MakeImage(Kind, Image, Why) && StartDriver(Why);
}

bool TKVTestFuseDrive::StartDriver(QString *Why)
{
    const auto refuse = [Why](const QString &Reason) {
        if (Why) *Why = Reason;
        return false;
    };
    const bool fat = FKind == dkFat;
    const QString driverName = fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse");
    const QString driver = findTool(driverName);
    if (driver.isEmpty())
        return refuse(
            QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(driverName));
    // exfat-fuse reads a block device only.
    QString device = FImage;
    if (!fat) {
        if (FLoop >= 0) ::close(FLoop);
        // On a negative result StartDriver returns false and adds no reason of its own.
        if ((FLoop = KVAttachLoopImage(FImage, &device, Why)) < 0) return false;
    }
    const QString log = FImage + QStringLiteral(".log");
    FDriver.setProcessChannelMode(QProcess::MergedChannels);
    // The driver's output is kept in "<image>.log", which is read back when the mount never
    // appears.
    FDriver.setStandardOutputFile(log);
    // In the foreground, and gone with the test that started it, so no mount outlives a test.
    FDriver.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    FDriver.start(driver, fat ? QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("rw+"),
                                            FImage, FMountPoint}
                              : QStringList{QStringLiteral("-d"), device, FMountPoint});
    if (!FDriver.waitForStarted(KVTestStallMs)) return refuse(driverName + QStringLiteral(" did not start"));
    // The pid is kept apart so that Pull, from another thread, never touches the QProcess.
    FPid = FDriver.processId();
    // Set before the wait so that the Unmount below also tries a mount that arrived late.
    FMountedAt = FMountPoint;
    // The wait ends when the mount appears or the driver has exited.
    KVWaitWhileProgress(
        [&] { return KVTestIsMountPoint(FMountPoint) || FDriver.state() == QProcess::NotRunning; });
    if (!KVTestIsMountPoint(FMountPoint)) {
        Unmount();
        QFile output(log);
        // The open is not checked; an unreadable log leaves the reason's tail empty.
        output.open(QIODevice::ReadOnly);
        return refuse(driverName + QStringLiteral(" did not mount: ") +
                      QString::fromLocal8Bit(output.readAll()));
    }
    return true;
}

void TKVTestFuseDrive::Pull()
{
    // FPid is 0 before a driver starts and after a pull, so a second Pull does nothing.
    if (FPid <= 0) return;
    ::kill(pid_t(FPid), SIGKILL);
    FPid = 0;
    // The connection ends once the driver's end closed its device; the caller may be a job's
    // worker, which has no events to wait with.
    const QByteArray at = QFile::encodeName(FMountPoint);
    struct stat st;
    // Polls stat every millisecond for at most KVTestStallMs rounds and stops once stat fails on
    // the dead connection.
    for (int waited = 0; waited < KVTestStallMs && ::stat(at.constData(), &st) == 0; ++waited)
        ::usleep(1000);
}

bool TKVTestFuseDrive::PlugAgain(QString *Why)
{
    // Unmount also reaps the killed driver and closes the loop descriptor.
    Unmount();
    if (FKind == dkFat) {
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        // When fsck.vfat is not found the program is empty, the start fails and waitForFinished
        // returns false, so PlugAgain fails. "-a" repairs without asking.
        check.start(findTool(QStringLiteral("fsck.vfat")), {QStringLiteral("-a"), FImage});
        // 1: errors found and mended.
        if (!check.waitForFinished(KVTestStallMs) || check.exitStatus() != QProcess::NormalExit ||
            check.exitCode() > 1) {
            if (Why) *Why = QStringLiteral("fsck.vfat failed: ") + QString::fromLocal8Bit(check.readAll());
            return false;
        }
    }
    return StartDriver(Why);
}

void TKVTestFuseDrive::Unmount()
{
    // FMountedAt is empty when nothing is mounted, so Unmount can be called again.
    if (!FMountedAt.isEmpty()) KVUnmount(FMountedAt);
    FMountedAt.clear();
    // The driver ends by itself once its mount is gone.
    if (FDriver.state() != QProcess::NotRunning && !FDriver.waitForFinished(KVTestStallMs)) {
        FDriver.kill();
        FDriver.waitForFinished(KVTestStallMs);
    }
    if (FLoop >= 0) ::close(FLoop);
    FLoop = -1;
}

bool TKVTestFuseDrive::Fill(const QString &Path)
{
    QFile fill(Path);
    // Unbuffered, so each write reaches the drive at once and a failed write marks the drive full.
    if (!fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    // The sizes fall from 1 MiB through 64 KiB and 4 KiB to 512 bytes: once one size no longer
    // fits, the smaller ones fill the rest. A partial write also ends a round, and the result is
    // true whenever the open succeeded.
    for (const int size : {1 << 20, 1 << 16, 1 << 12, 1 << 9}) {
        const QByteArray chunk(size, 'f');
        while (fill.write(chunk) == chunk.size()) {
        }
    }
    return true;
}

QStringList TKVTestFuseDrive::LastingNames(const QString &Folder, QDir::Filters Filters)
{
    static const QRegularExpression hidden(QStringLiteral("^\\.fuse_hidden[0-9a-f]{16}$"));
    QStringList names;
    KVWaitWhileProgress([&] {
        names = QDir(Folder).entryList(Filters);
        // indexOf gives -1 when no listed name matches, and the lambda then reports done; names
        // keeps the last listing.
        return names.indexOf(hidden) < 0;
    });
    // Sorted so that a comparison does not depend on the driver's listing order.
    names.sort();
    return names;
}
