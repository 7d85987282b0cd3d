/*
 * Converts between the 100 ns file-time scale and Unix seconds or QDateTime, maps stat records and
 * errno values onto the shared attribute and error codes, and gives each code a readable text.
 * Local names are decoded byte by byte: valid UTF-8 becomes UTF-16, and each other byte becomes a
 * reserved code point that KVEncodeName turns back into the same byte. Every path handed to open()
 * here goes through that encoder. The readers open a path non-blocking, use fstat to check that it
 * is a regular file before any read, and only then read it whole under a size limit.
 */
#include "shell/KVFileTypes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KVFileTime {

qint64 ToUnixSeconds(TKVFileTime t)
{
    // C++ division truncates toward zero, so a negative remainder steps the quotient down to give
    // floor division. For example, t = -1 gives 0 and remainder -1, so s = -1, the second before
    // the 1601 origin.
    qint64 s = t / 10000000LL;
    if (t % 10000000LL < 0) --s;
    return s - UnixEpochSeconds;
}

QDateTime ToDateTime(TKVFileTime t)
{
    // Floors to whole milliseconds the same way, because QDateTime holds no finer resolution;
    // sub-millisecond intervals are dropped.
    qint64 ms = t / 10000LL;
    if (t % 10000LL < 0) --ms;
    return QDateTime::fromMSecsSinceEpoch(ms - UnixEpochSeconds * 1000LL, Qt::UTC);
}

TKVFileTime FromDateTime(const QDateTime &dt)
{
    // Shifts the millisecond count to the 1601 origin and scales it to 100 ns units, so the result
    // is always a multiple of 10000.
    return (dt.toMSecsSinceEpoch() + UnixEpochSeconds * 1000LL) * 10000LL;
}

} // namespace KVFileTime

quint32 KVAttributesFromStat(const struct stat &st, const QString &name)
{
    quint32 attr = 0;
    // A link is only seen as one when the record comes from lstat(); from stat() the target's type
    // shows instead.
    if (S_ISDIR(st.st_mode)) attr |= KVAttr::Directory;
    if (S_ISLNK(st.st_mode)) attr |= KVAttr::ReparsePoint;
    // Only the owner's write bit is checked, not whether the current user may write.
    if (!(st.st_mode & S_IWUSR)) attr |= KVAttr::ReadOnly;
    // Dot names are hidden, but "." and ".." themselves are not.
    if (name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String(".."))
        attr |= KVAttr::Hidden;
    return attr;
}

quint32 KVErrnoToError(int err)
{
    // Several errno values share one code, so the exact errno cannot be recovered from these
    // codes; EISDIR counts as AccessDenied.
    switch (err) {
    case 0:
        return KVError::Success;
    case ENOENT:
        return KVError::FileNotFound;
    case ENOTDIR:
        return KVError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return KVError::AccessDenied;
    case EROFS:
        return KVError::WriteProtect;
    case EEXIST:
        return KVError::AlreadyExists;
    case ENOTEMPTY:
        return KVError::DirNotEmpty;
    case ENOSPC:
    case EDQUOT:
        return KVError::DiskFull;
    case EXDEV:
        return KVError::NotSameDevice;
    case EBUSY:
    case ETXTBSY:
        return KVError::SharingViolation;
    case ENAMETOOLONG:
        return KVError::FilenameExcedRange;
    case EINVAL:
        return KVError::InvalidParameter;
    case ENOMEM:
        return KVError::NotEnoughMemory;
    case EMFILE:
    case ENFILE:
        return KVError::TooManyOpenFiles;
    case ENOTSUP:
        return KVError::NotSupported;
    case EIO:
        return KVError::CRCError;
    case ELOOP:
        return KVError::CantResolveFilename;
    case ECANCELED:
        return KVError::Cancelled;
    case ETIMEDOUT:
        return KVError::Timeout;
    case EPIPE:
        return KVError::BrokenPipe;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return KVError::NotReady;
    case EFBIG:
        return KVError::FileTooLarge;
    // A user-space driver that ended (a stick pulled, its process killed) or a lost connection.
    case ENOTCONN:
    case ECONNABORTED:
    case ESHUTDOWN:
        return KVError::DevNotExist;
    default:
        // Unmapped values from 1 to 0xFFFF keep their number in the low 16 bits, for example 300
        // becomes 0x2000012C. Zero is handled above, so only negative or larger values fall to
        // InvalidFunction.
        return err > 0 && err <= 0xFFFF ? KVError::ErrnoBase | quint32(err) : KVError::InvalidFunction;
    }
}

QString KVErrorText(quint32 code)
{
    switch (code) {
    case KVError::Success:
        return QStringLiteral("The operation completed successfully.");
    case KVError::FileNotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case KVError::PathNotFound:
        return QStringLiteral("The system cannot find the path specified.");
    case KVError::TooManyOpenFiles:
        return QStringLiteral("Too many files are open.");
    case KVError::AccessDenied:
        return QStringLiteral("Access is denied.");
    case KVError::NotEnoughMemory:
        return QStringLiteral("Not enough memory is available.");
    case KVError::NotSameDevice:
        return QStringLiteral("The file cannot be moved to a different file system.");
    case KVError::WriteProtect:
        return QStringLiteral("The file system is read-only.");
    case KVError::NotReady:
        return QStringLiteral("The device is not ready.");
    case KVError::CRCError:
        return QStringLiteral("Input/output error: the drive could not read or write the data. It may "
                              "have been removed, or be damaged.");
    case KVError::SharingViolation:
        return QStringLiteral("The file is in use by another process.");
    case KVError::NotSupported:
        return QStringLiteral("The request is not supported.");
    case KVError::DevNotExist:
        return QStringLiteral("The drive is no longer there: it was removed, or the connection to it "
                              "was lost.");
    case KVError::FileTooLarge:
        return QStringLiteral("The file is too large for the file system of the drive it goes to (a "
                              "FAT32 drive holds no file of 4 GB or more, and some of its drivers none "
                              "of 2 GB or more).");
    case KVError::FileExists:
    case KVError::AlreadyExists:
        return QStringLiteral("The file already exists.");
    case KVError::InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case KVError::BrokenPipe:
        return QStringLiteral("The connection was closed.");
    case KVError::DiskFull:
        return QStringLiteral("There is not enough space on the disk.");
    case KVError::InvalidName:
        return QStringLiteral("The file name is not valid. Drives with the FAT or exFAT file system (most "
                              "sticks and memory cards) take no name with any of the characters "
                              ": ? \" * < > | \\");
    case KVError::DirNotEmpty:
        return QStringLiteral("The folder is not empty.");
    case KVError::FilenameExcedRange:
        return QStringLiteral("The file name is too long.");
    case KVError::BadFileType:
        return QStringLiteral("The entry is not a regular file.");
    case KVError::FileChanged:
        return QStringLiteral("The file was changed by another program meanwhile.");
    case KVError::Cancelled:
        return QStringLiteral("The operation was cancelled by the user.");
    case KVError::RequestAborted:
        return QStringLiteral("The request was aborted.");
    case KVError::Timeout:
        return QStringLiteral("The operation timed out.");
    case KVError::CantResolveFilename:
        return QStringLiteral("Too many levels of symbolic links.");
    case KVError::InvalidFunction:
        return QStringLiteral("Incorrect function.");
    case KVError::InvalidDrive:
        return QStringLiteral("The system cannot find the drive specified.");
    case KVError::NoMoreFiles:
        return QStringLiteral("There are no more files.");
    case KVError::LockViolation:
        return QStringLiteral("A part of the file is locked by another process.");
    case KVError::HandleEOF:
        return QStringLiteral("The end of the file was reached.");
    case KVError::Busy:
        return QStringLiteral("The requested resource is in use.");
    default:
        break;
    }
    // The low 16 bits of such a code are the errno value that KVErrnoToError stored.
    if (KVError::IsErrno(code)) {
        char buffer[256];
        // The GNU form: the text may be a constant of the library rather than the buffer.
        return QString::fromLocal8Bit(::strerror_r(int(code & 0xFFFF), buffer, sizeof buffer)) + u'.';
    }
    // Any other code is shown by its decimal number.
    return QStringLiteral("Error %1.").arg(code);
}

// --- names at the system boundary ------------------------------------------------------------------

namespace {
// Only bytes 0x80..0xFF are ever stored this way, so the code points U+DC00..U+DC7F are never
// produced by decoding.
constexpr char16_t RawByteBase = 0xDC00; // raw byte b is kept as U+DC00 + b (b >= 0x80)

// Length of the valid UTF-8 sequence at P (1 to 4), or 0 when the bytes there are not one
// (overlong forms, encoded surrogates and values past U+10FFFF included).
int validSequence(const uchar *P, qsizetype Left, char32_t &Code)
{
    const uchar b = P[0];
    if (b < 0x80) {
        Code = b;
        return 1;
    }
    int n = 0;
    char32_t c = 0;
    char32_t min = 0;
    // The lead bytes 0xC0 and 0xC1 are left out because they can only start overlong two-byte
    // forms, and 0xF5 and above because they start values past U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid, so its lead byte is kept as a raw
    // byte.
    if (Left < n) return 0;
    for (int i = 1; i < n; ++i) {
        if ((P[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (P[i] & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and encoded surrogates. For example, E0 80 80
    // yields 0 < 0x800, and ED A0 80 yields U+D800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    Code = c;
    return n;
}
} // namespace

qsizetype KVDecodeNameInto(const char *Bytes, qsizetype Size, char16_t *Out)
{
    const auto *p = reinterpret_cast<const uchar *>(Bytes);
    char16_t *to = Out;
    // ASCII bytes map to themselves without calling validSequence.
    for (qsizetype i = 0; i < Size;) {
        if (p[i] < 0x80) {
            *to++ = char16_t(p[i++]);
            continue;
        }
        char32_t code = 0;
        const int n = validSequence(p + i, Size - i, code);
        // Only the lead byte is taken as raw, and decoding goes on at the next byte. For example,
        // 'a' FF 'b' becomes "a", U+DCFF, "b".
        if (n == 0) {
            *to++ = char16_t(RawByteBase + p[i]);
            ++i;
            continue;
        }
        // A four-byte sequence becomes a surrogate pair: two units from four bytes. That keeps the
        // output at no more units than input bytes.
        if (code < 0x10000) {
            *to++ = char16_t(code);
        } else {
            *to++ = QChar::highSurrogate(code);
            *to++ = QChar::lowSurrogate(code);
        }
        i += n;
    }
    return to - Out;
}

QString KVDecodeName(const char *Bytes, qsizetype Size)
{
    // A null pointer gives an empty string; a negative Size means the bytes are zero-terminated.
    if (!Bytes) return {};
    if (Size < 0) Size = qsizetype(std::strlen(Bytes));
    // Written in place: a name never takes more units than it has bytes.
    QString out(Size, Qt::Uninitialized);
    // Cuts the buffer, sized to the byte count, down to the units actually written.
    out.truncate(KVDecodeNameInto(Bytes, Size, reinterpret_cast<char16_t *>(out.data())));
    return out;
}

QByteArray KVEncodeName(const QString &Name)
{
    QByteArray out;
    // Reserves one byte per unit as a start; multi-byte UTF-8 grows the array beyond that.
    out.reserve(Name.size());
    qsizetype start = 0;
    const qsizetype n = Name.size();
    // Plain text is gathered into runs and converted with toUtf8 as a whole. Only the reserved
    // units are written out directly as bytes.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = Name.at(i).unicode();
        // A low surrogate alone in the range of raw bytes; one after a high surrogate is half a pair.
        if (u >= RawByteBase + 0x80 && u <= RawByteBase + 0xFF &&
            !(i > 0 && Name.at(i - 1).isHighSurrogate())) {
            // Flushes the pending run as UTF-8, then writes the raw byte itself. For example, "a"
            // U+DCFF "b" becomes 61 FF 62.
            out += QStringView(Name).mid(start, i - start).toUtf8();
            out += char(u - RawByteBase);
            start = i + 1;
        }
    }
    out += QStringView(Name).mid(start).toUtf8();
    return out;
}

bool KVNameHasRawBytes(const QString &Name)
{
    // Uses the same test as KVEncodeName, so this is true exactly when encoding would emit at
    // least one raw byte.
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t u = Name.at(i).unicode();
        if (u >= RawByteBase + 0x80 && u <= RawByteBase + 0xFF &&
            !(i > 0 && Name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

// --- whole-file readers --------------------------------------------------------------------------

int KVOpenRegularFile(const QString &Path, quint32 *Error)
{
    // Sets Error when one was given and yields -1, the failure value of the descriptor.
    auto fail = [&](quint32 Code) {
        if (Error) *Error = Code;
        return -1;
    };
    // An empty path is refused before any system call.
    if (Path.isEmpty()) return fail(KVError::InvalidParameter);
    // Non-blocking, so opening a FIFO with no writer returns at once and its type can be checked.
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // errno is converted at once, before any other call can change it.
    if (fd < 0) return fail(KVErrnoToError(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // errno is saved first because close() may overwrite it.
        const int err = errno;
        ::close(fd);
        return fail(KVErrnoToError(err));
    }
    // The fstat record describes what open() reached, so a link is judged by its target.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(KVError::BadFileType);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (Error) *Error = KVError::Success;
    return fd;
}

int KVOpenChosenFolder(const QString &Folder, quint32 *Error)
{
    // An empty name is never passed to open() and reports PathNotFound. O_DIRECTORY makes a
    // non-folder fail with ENOTDIR, which also maps to PathNotFound.
    const int fd =
        Folder.isEmpty() ? -1 : ::open(KVEncodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Error)
        *Error = fd >= 0            ? KVError::Success
                 : Folder.isEmpty() ? KVError::PathNotFound
                                    : KVErrnoToError(errno);
    return fd;
}

bool KVReadRegularFile(const QString &Path, QByteArray &Bytes, quint32 *Error, qint64 MaxSize)
{
    // Bytes is cleared first, so every failure leaves it empty.
    Bytes.clear();
    const int fd = KVOpenRegularFile(Path, Error);
    if (fd < 0) return false;
    // Used only after the open succeeded: it closes the descriptor and discards any partial data.
    auto fail = [&](quint32 Code) {
        ::close(fd);
        Bytes.clear();
        if (Error) *Error = Code;
        return false;
    };
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) continue;
            return fail(KVErrnoToError(errno));
        }
        // A zero-length read marks the end of the file; reading does not rely on the size reported
        // by stat.
        if (n == 0) break;
        // Files under /proc report size 0 and are read to their end like any other.
        if (Bytes.size() + n > MaxSize) return fail(KVError::NotEnoughMemory);
        Bytes.append(buffer, n);
    }
    ::close(fd);
    return true;
}
