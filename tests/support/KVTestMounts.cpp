#include "support/KVTestMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {
QString failed(const char *What)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(What), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool KVPrivateMountNamespace(QString *Why)
{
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
    if (::mount("tmpfs", QFile::encodeName(Target).constData(), "tmpfs", 0, "size=1m") == 0) return true;
    if (Why) *Why = failed("tmpfs mount");
    return false;
}

void KVUnmount(const QString &Target)
{
    ::umount2(QFile::encodeName(Target).constData(), MNT_DETACH);
}
