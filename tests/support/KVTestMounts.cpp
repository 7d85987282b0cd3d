/*
 * Mounts for tests made inside a private mount namespace, which every mount function enters first
 * through KVPrivateMountNamespace; that function keeps its outcome in statics, so the namespace is
 * entered at most once and a refusal gives the same reason on every later call. Loop images take
 * two steps: KVAttachLoopImage finds a free device through /dev/loop-control and binds the image
 * to it with autoclear, then KVMountLoopImage mounts that device and drops its own descriptor.
 * Each failure is reported through failed(), which reads errno, so it must be called straight
 * after the call that failed.
 */
#include "support/KVTestMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString failed(const char *What)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(What), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool KVPrivateMountNamespace(QString *Why)
{
    // The outcome is kept so that a second call neither unshares again nor loses the reason of the
    // first refusal.
    static int state = 0; // 0 not tried, 1 done, -1 refused
    static QString reason;
    if (state == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            reason = failed("unshare(CLONE_NEWNS)");
            state = -1;
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = failed("making the mounts private");
            state = -1;
        } else {
            state = 1;
        }
    }
    // Why is written only on refusal; on success the caller's string is left as it was.
    if (state < 0 && Why) *Why = reason;
    return state > 0;
}

bool KVBindMount(const QString &Source, const QString &Target, QString *Why)
{
    if (!KVPrivateMountNamespace(Why)) return false;
    if (::mount(QFile::encodeName(Source).constData(), QFile::encodeName(Target).constData(), nullptr,
                MS_BIND, nullptr) == 0)
        return true;
    if (Why) *Why = failed("bind mount");
    return false;
}

bool KVMountTmpfs(const QString &Target, QString *Why)
{
    if (!KVPrivateMountNamespace(Why)) return false;
    // The size option caps the tmpfs at one megabyte.
    if (::mount("tmpfs", QFile::encodeName(Target).constData(), "tmpfs", 0, "size=1m") == 0) return true;
    if (Why) *Why = failed("tmpfs mount");
    return false;
}

int KVAttachLoopImage(const QString &Image, QString *Device, QString *Why)
{
    const int image = ::open(QFile::encodeName(Image).constData(), O_RDWR | O_CLOEXEC);
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    int attached = -1;
    // Preset for when an open failed and the loop never runs; each failure inside the loop
    // replaces it.
    QString reason = image < 0 ? failed("opening the image") : failed("opening /dev/loop-control");
    // Another test may take the free device first: then the next one.
    for (int tries = 0; image >= 0 && control >= 0 && attached < 0 && tries < 20; ++tries) {
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) {
            reason = failed("finding a free loop device");
            break;
        }
        const QByteArray device = "/dev/loop" + QByteArray::number(n);
        const int loop = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (loop < 0) {
            reason = failed("opening the loop device");
            continue;
        }
        struct loop_config config
        {
        };
        config.fd = unsigned(image);
        // With autoclear the device detaches by itself once its last holder lets go.
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(loop, LOOP_CONFIGURE, &config) != 0) {
            reason = failed("attaching the image");
            ::close(loop);
            // EBUSY means another process configured this device after it was reported free, so
            // the next free one is asked for; any other error ends the search.
            if (errno == EBUSY) continue;
            break;
        }
        attached = loop;
        if (Device) *Device = QString::fromLatin1(device);
    }
    // The loop device keeps its own hold on the image, so this descriptor can go once the device
    // is configured.
    if (image >= 0) ::close(image);
    if (control >= 0) ::close(control);
    if (attached < 0 && Why) *Why = reason;
    return attached;
}

bool KVMountLoopImage(const QString &Image, const QString &Target, const QString &Type,
                      const QString &Options, QString *Why)
{
    if (!KVPrivateMountNamespace(Why)) return false;
    QString device;
    const int loop = KVAttachLoopImage(Image, &device, Why);
    if (loop < 0) return false;
    const bool mounted = ::mount(QFile::encodeName(device).constData(), QFile::encodeName(Target).constData(),
                                 Type.toLatin1().constData(), 0, Options.toLatin1().constData()) == 0;
    if (!mounted && Why) *Why = failed("mounting the image");
    // With the mount holding it, the device is freed when the mount goes.
    ::close(loop);
    return mounted;
}

void KVUnmount(const QString &Target)
{
    ::umount2(QFile::encodeName(Target).constData(), MNT_DETACH);
}

// The parent is reached through "/..", so for a tmpfs mounted on /mnt/x over an ext4 /mnt the two
// device numbers differ and the answer is true.
bool KVTestIsMountPoint(const QString &Path)
{
    struct stat here, up;
    return ::stat(QFile::encodeName(Path).constData(), &here) == 0 &&
           ::stat(QFile::encodeName(Path + QStringLiteral("/..")).constData(), &up) == 0 &&
           here.st_dev != up.st_dev;
}
