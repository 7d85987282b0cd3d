/*
 * Keeps a file from being deleted while the guard lives. The first way is the file system's
 * immutable flag on the file itself; the second, for a non-root user, removes write permission
 * from its folder. FHow records which way worked, and the destructor undoes only that one.
 */
#include "KVUndeletable.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool setImmutable(const QString &Path, bool On)
{
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = On ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
} // namespace

TKVUndeletable::TKVUndeletable(const QString &Path) : FPath(Path)
{
    if (setImmutable(Path, true)) {
        FHow = 1;
    } else if (::geteuid() != 0 &&
               ::chmod(QFile::encodeName(QFileInfo(Path).absolutePath()).constData(), 0555) == 0) {
        FHow = 2;
    }
}

TKVUndeletable::~TKVUndeletable()
{
    if (FHow == 1) setImmutable(FPath, false);
    if (FHow == 2) ::chmod(QFile::encodeName(QFileInfo(FPath).absolutePath()).constData(), 0755);
}
