/*
 * Wraps POSIX descriptor calls for the file tools. TKVFd closes its descriptor once, reads and
 * writes loop past EINTR and partial counts, and whole-file saves go through QSaveFile so a failed
 * save leaves no partial file.
 */
#include "tools/KVToolFileIO.h"

#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Korvabine {

TKVFd::~TKVFd()
{
    if (Fd >= 0) ::close(Fd);
}

quint32 TKVFd::Close()
{
    // Fd is cleared before close runs, so the destructor never closes the same number again, even
    // when this close fails.
    const int fd = Fd;
    Fd = -1;
    return fd >= 0 && ::close(fd) != 0 ? KVErrnoToError(errno) : 0;
}

qint64 KVReadFull(int Fd, char *Data, qint64 Size, quint32 *Error)
{
    qint64 done = 0;
    while (done < Size) {
        const ssize_t n = ::read(Fd, Data + done, size_t(Size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (Error) *Error = KVErrnoToError(errno);
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

quint32 KVWriteAll(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            // The size passed on is where the write would have ended: the current offset plus the
            // bytes still left. For example, offset 4096 with 100 bytes left gives 4196.
            return KVDriveError(e, Fd, qint64(::lseek(Fd, 0, SEEK_CUR)) + Size);
        }
        Data += n;
        Size -= n;
    }
    return 0;
}

bool KVSaveWholeFile(const QString &Path, const QByteArray &Bytes, QString *Error)
{
    // A name the drive refuses (a stick) is said as such, not as a file that cannot be made.
    if (KVDriveRefusesName(AT_FDCWD, KVEncodeName(Path).constData())) {
        if (Error) *Error = KVNameNotAcceptedText();
        return false;
    }
    QSaveFile file(Path);
    if (file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size() && file.commit()) return true;
    if (Error) *Error = file.errorString();
    file.cancelWriting();
    return false;
}

} // namespace Korvabine
