#pragma once
// The file-system vocabulary every source and operation shares: the file-time scale,
// the attribute word and the per-item error codes, in the values stored files and callers rely on.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

struct stat;

// 100 ns intervals since 1601-01-01 UTC.
using TKVFileTime = qint64;

namespace KVAttr {
constexpr quint32 ReadOnly = 0x1;
constexpr quint32 Hidden = 0x2;
constexpr quint32 System = 0x4;
constexpr quint32 Directory = 0x10;
constexpr quint32 Archive = 0x20;
constexpr quint32 Normal = 0x80;
constexpr quint32 ReparsePoint = 0x400; // symbolic link
constexpr quint32 Drive = 0x40000;      // program's own: a drive entry
constexpr quint32 Other = 0x80000;      // program's own: an "other" entry
} // namespace KVAttr

namespace KVError {
constexpr quint32 Success = 0;
constexpr quint32 InvalidFunction = 1;
constexpr quint32 FileNotFound = 2;
constexpr quint32 PathNotFound = 3;
constexpr quint32 TooManyOpenFiles = 4;
constexpr quint32 AccessDenied = 5;
constexpr quint32 NotEnoughMemory = 8;
constexpr quint32 InvalidDrive = 15;
constexpr quint32 NotSameDevice = 17;
constexpr quint32 NoMoreFiles = 18;
constexpr quint32 WriteProtect = 19;
constexpr quint32 NotReady = 21;
constexpr quint32 CRCError = 23;
constexpr quint32 SharingViolation = 32;
constexpr quint32 LockViolation = 33;
constexpr quint32 HandleEOF = 38;
constexpr quint32 NotSupported = 50;
constexpr quint32 DevNotExist = 55; // the drive went away: pulled, or its driver or connection gone
constexpr quint32 FileExists = 80;
constexpr quint32 InvalidParameter = 87;
constexpr quint32 BrokenPipe = 109;
constexpr quint32 DiskFull = 112;
constexpr quint32 InvalidName = 123;
constexpr quint32 DirNotEmpty = 145;
constexpr quint32 Busy = 170;
constexpr quint32 AlreadyExists = 183;
constexpr quint32 FilenameExcedRange = 206;
constexpr quint32 BadFileType = 222;  // a device, pipe, socket or folder where a regular file was needed
constexpr quint32 FileTooLarge = 223; // larger than the target's file system holds
constexpr quint32 FileChanged = 1006; // changed by another program while a job worked on it
constexpr quint32 Timeout = 1460;
constexpr quint32 Cancelled = 1223;
constexpr quint32 RequestAborted = 1235;
constexpr quint32 CantResolveFilename = 1921; // too many levels of symbolic links
// A system error that has no code of its own above: bit 29 (codes of the application's own) and the
// errno value; told with the system's own description of it.
constexpr quint32 ErrnoBase = 0x20000000;
constexpr bool IsErrno(quint32 Code)
{
    return (Code & 0xFFFF0000u) == ErrnoBase;
}
} // namespace KVError

namespace KVFileTime {
// Seconds between 1601-01-01 and 1970-01-01.
constexpr qint64 UnixEpochSeconds = 11644473600LL;

constexpr TKVFileTime FromUnix(qint64 seconds, qint64 nanoseconds = 0)
{
    return (seconds + UnixEpochSeconds) * 10000000LL + nanoseconds / 100;
}
// Whole seconds since 1970, rounded down.
qint64 ToUnixSeconds(TKVFileTime t);
QDateTime ToDateTime(TKVFileTime t); // UTC
TKVFileTime FromDateTime(const QDateTime &dt);
} // namespace KVFileTime

// The attribute word of a local entry from its lstat() record and name.
quint32 KVAttributesFromStat(const struct stat &st, const QString &name);
// Names at the system boundary. A local name is a byte string that is usually, but not always,
// UTF-8: every byte that is not part of valid UTF-8 becomes one of the reserved code points
// U+DC80..U+DCFF, and KVEncodeName turns those back into the same bytes, so every name read
// from the system reaches the same entry again. Paths with such names go to POSIX calls through
// KVEncodeName, never through QFile/QDir/QFileInfo, which would replace them.
QString KVDecodeName(const char *Bytes, qsizetype Size = -1);
// The same decoding into Out, which has room for Size units (never more are needed); returns the
// units written. For callers that keep many names in storage of their own.
qsizetype KVDecodeNameInto(const char *Bytes, qsizetype Size, char16_t *Out);
inline QString KVDecodeName(const QByteArray &Bytes)
{
    return KVDecodeName(Bytes.constData(), Bytes.size());
}
QByteArray KVEncodeName(const QString &Name);
// True when the name holds a byte that is not valid UTF-8 (Qt's own file classes cannot reach it).
bool KVNameHasRawBytes(const QString &Name);

// Reads a whole regular file (links followed). Devices, pipes, sockets and folders are refused
// with KVError::BadFileType before anything is read, so /dev/zero or a FIFO never hangs a reader;
// a file longer than MaxSize is refused with NotEnoughMemory. Error (optional) gets the code.
bool KVReadRegularFile(const QString &Path, QByteArray &Bytes, quint32 *Error = nullptr,
                       qint64 MaxSize = qint64(1) << 30);
// Opens a regular file for reading (O_NONBLOCK is cleared once its type is checked); -1 with
// Error set otherwise. The caller closes the descriptor.
int KVOpenRegularFile(const QString &Path, quint32 *Error = nullptr);
// Opens a folder the user named or a pane shows the way "ls dir/" does: a link in its place is
// followed to the folder it leads to; walks below it follow no link. -1 with Error set when it is
// no folder or cannot be opened, which callers report rather than take for an empty folder.
int KVOpenChosenFolder(const QString &Folder, quint32 *Error = nullptr);

// Maps an errno value onto the stored error codes; one without a code of its own keeps its value
// in the ErrnoBase range, so its text is still the system's.
quint32 KVErrnoToError(int err);
// A readable text for a stored error code (English; callers translate through the language lookup);
// for a code of the ErrnoBase range the system's own description (strerror).
QString KVErrorText(quint32 code);
