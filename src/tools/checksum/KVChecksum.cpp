#include "tools/checksum/KVChecksum.h"

#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QCryptographicHash>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Korvabine {

namespace {
// Large blocks keep the sums at the speed of the hash itself; a stop request is still seen within
// a few milliseconds.
constexpr size_t kBlockSize = size_t(1) << 20;

QString crcText(quint32 Crc)
{
    return QStringLiteral("%1").arg(Crc, 8, 16, QLatin1Char('0')).toUpper();
}
} // namespace

QString KVChecksumCaption(int Kind)
{
    switch (Kind) {
    case ckCRC32:
        return QStringLiteral("CRC");
    case ckMD5:
        return QStringLiteral("MD5");
    case ckSHA1:
        return QStringLiteral("SHA1");
    default:
        return QString();
    }
}

TKVChecksumResult KVFileChecksum(const QString &Path, int Kind, const std::function<bool()> &Continue)
{
    TKVChecksumResult result;
    if (Kind != ckCRC32 && Kind != ckMD5 && Kind != ckSHA1) {
        result.Error = KVError::InvalidParameter;
        return result;
    }
    // A relative name (an entry inside an archive) never reaches whatever the current folder holds.
    if (!KVIsAbsolutePath(Path)) {
        result.Error = KVError::FileNotFound;
        return result;
    }
    // Regular files only: a pipe or a device has no end to read to.
    const int fd = KVOpenRegularFile(Path, &result.Error);
    if (fd < 0) return result;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<char[]> buffer(new char[kBlockSize]);
    QCryptographicHash hash(Kind == ckMD5 ? QCryptographicHash::Md5 : QCryptographicHash::Sha1);
    quint32 crc = 0xFFFFFFFFu;
    for (;;) {
        if (Continue && !Continue()) {
            result.Error = KVError::Cancelled;
            break;
        }
        const ssize_t n = ::read(fd, buffer.get(), kBlockSize);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.Error = KVErrnoToError(errno);
            break;
        }
        // Only the end of the file ends the sum: a short read (a slow or network file system) is not
        // the end.
        if (n == 0) {
            result.Text = Kind == ckCRC32 ? crcText(~crc) : QString::fromLatin1(hash.result().toHex());
            break;
        }
        if (Kind == ckCRC32)
            crc = pruvoShell::UpdateCRC32(crc, buffer.get(), n);
        else
            hash.addData(QByteArrayView(buffer.get(), n));
    }
    ::close(fd);
    return result;
}

} // namespace Korvabine
