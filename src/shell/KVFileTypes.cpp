#include "shell/KVFileTypes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace KVFileTime {

qint64 ToUnixSeconds(TKVFileTime t)
{
    qint64 s = t / 10000000LL;
    if (t % 10000000LL < 0)
        --s;
    return s - UnixEpochSeconds;
}

QDateTime ToDateTime(TKVFileTime t)
{
    qint64 ms = t / 10000LL;
    if (t % 10000LL < 0)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms - UnixEpochSeconds * 1000LL, Qt::UTC);
}

TKVFileTime FromDateTime(const QDateTime &dt)
{
    return (dt.toMSecsSinceEpoch() + UnixEpochSeconds * 1000LL) * 10000LL;
}

} // namespace KVFileTime

quint32 KVAttributesFromStat(const struct stat &st, const QString &name)
{
    quint32 attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= KVAttr::Directory;
    if (S_ISLNK(st.st_mode))
        attr |= KVAttr::ReparsePoint;
    if (!(st.st_mode & S_IWUSR))
        attr |= KVAttr::ReadOnly;
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        attr |= KVAttr::Hidden;
    return attr;
}

quint32 KVErrnoToError(int err)
{
    switch (err) {
    case 0: return KVError::Success;
    case ENOENT: return KVError::FileNotFound;
    case ENOTDIR: return KVError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return KVError::AccessDenied;
    case EROFS: return KVError::WriteProtect;
    case EEXIST: return KVError::AlreadyExists;
    case ENOTEMPTY: return KVError::DirNotEmpty;
    case ENOSPC:
    case EDQUOT: return KVError::DiskFull;
    case EXDEV: return KVError::NotSameDevice;
    case EBUSY:
    case ETXTBSY: return KVError::SharingViolation;
    case ENAMETOOLONG: return KVError::FilenameExcedRange;
    case EINVAL: return KVError::InvalidParameter;
    case ENOMEM: return KVError::NotEnoughMemory;
    case EMFILE:
    case ENFILE: return KVError::TooManyOpenFiles;
    case ENOTSUP: return KVError::NotSupported;
    case EIO: return KVError::CRCError;
    case ELOOP: return KVError::CantResolveFilename;
    case ECANCELED: return KVError::Cancelled;
    case ETIMEDOUT: return KVError::Timeout;
    case EPIPE: return KVError::BrokenPipe;
    case ENODEV:
    case ENXIO: return KVError::NotReady;
    default: return KVError::InvalidFunction;
    }
}

QString KVErrorText(quint32 code)
{
    switch (code) {
    case KVError::Success: return QStringLiteral("The operation completed successfully.");
    case KVError::FileNotFound: return QStringLiteral("The system cannot find the file specified.");
    case KVError::PathNotFound: return QStringLiteral("The system cannot find the path specified.");
    case KVError::TooManyOpenFiles: return QStringLiteral("Too many files are open.");
    case KVError::AccessDenied: return QStringLiteral("Access is denied.");
    case KVError::NotEnoughMemory: return QStringLiteral("Not enough memory is available.");
    case KVError::NotSameDevice: return QStringLiteral("The file cannot be moved to a different file system.");
    case KVError::WriteProtect: return QStringLiteral("The file system is read-only.");
    case KVError::NotReady: return QStringLiteral("The device is not ready.");
    case KVError::CRCError: return QStringLiteral("Input/output error.");
    case KVError::SharingViolation: return QStringLiteral("The file is in use by another process.");
    case KVError::NotSupported: return QStringLiteral("The request is not supported.");
    case KVError::FileExists:
    case KVError::AlreadyExists: return QStringLiteral("The file already exists.");
    case KVError::InvalidParameter: return QStringLiteral("The parameter is incorrect.");
    case KVError::BrokenPipe: return QStringLiteral("The connection was closed.");
    case KVError::DiskFull: return QStringLiteral("There is not enough space on the disk.");
    case KVError::InvalidName: return QStringLiteral("The file name is not valid.");
    case KVError::DirNotEmpty: return QStringLiteral("The folder is not empty.");
    case KVError::FilenameExcedRange: return QStringLiteral("The file name is too long.");
    case KVError::Cancelled: return QStringLiteral("The operation was cancelled by the user.");
    case KVError::RequestAborted: return QStringLiteral("The request was aborted.");
    case KVError::Timeout: return QStringLiteral("The operation timed out.");
    case KVError::CantResolveFilename: return QStringLiteral("Too many levels of symbolic links.");
    default: return QStringLiteral("Error %1.").arg(code);
    }
}
