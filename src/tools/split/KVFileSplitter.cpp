#include "tools/split/KVFileSplitter.h"

#include "tools/KVToolFileIO.h"
#include "tools/split/KVCrcFollower.h"

#include "core/KVFileNameCheck.h"
#include "operations/KVFileIO.h"
#include "operations/KVFolderWalk.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

using namespace Korvabine;

namespace {

// Creates a file that must not exist yet; links are never followed. Read-write, so that what was
// written can be read back through the same file. A create-new failure on a name that is taken
// reports the system's file-exists code; on a name the drive refuses (a stick), that refusal.
int createNew(const QString &Path, quint32 &Error)
{
    const QByteArray path = KVEncodeName(Path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        Error =
            errno == EEXIST ? KVError::FileExists : KVNamingError(errno, true, AT_FDCWD, path.constData());
    return fd;
}

// The folder a path names its entry in; a bare name is in the current folder.
QString folderOf(const QString &Path)
{
    const QString folder = KVFolderPart(Path);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// A free temporary name beside Target, created new; the descriptor, or -1 with Error set.
int createTemporary(const QString &Target, QString &Temp, quint32 &Error)
{
    // A name the drive refuses (a stick) is found before the whole file is written.
    if (KVDriveRefusesName(AT_FDCWD, KVEncodeName(Target).constData())) {
        Error = KVError::InvalidName;
        return -1;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        Temp =
            KVJoinPath(folderOf(Target), KVFileNamePart(GetRandomFileName(Target)) + QStringLiteral(".part"));
        const int fd = createNew(Temp, Error);
        if (fd >= 0 || Error != KVError::FileExists) return fd;
    }
    return -1;
}

// A join target holds no NUL anywhere (the system would take the path cut short there) and ends
// in one whole name; 0 when it does.
quint32 joinTargetFault(const QString &Path)
{
    if (Path.isEmpty()) return KVError::InvalidParameter;
    if (Path.contains(QChar(0)) || !KVIsValidName(KVFileNamePart(Path))) return KVError::InvalidName;
    return 0;
}

bool entryExists(const QString &Path)
{
    struct stat st;
    return ::lstat(KVEncodeName(Path).constData(), &st) == 0;
}

// Moves the finished temporary file to the target's name, which it never replaces.
quint32 putInPlace(const QString &Temp, const QString &Target)
{
    quint32 err = KVMoveNoReplace(Temp, Target);
    if (err == KVError::AlreadyExists) err = KVError::FileExists;
    if (err != 0) ::unlink(KVEncodeName(Temp).constData());
    return err;
}

// The number a piece name carries after Base and a dot, when it is written the way KVPieceName
// writes it; 0 otherwise.
qint64 pieceNumberOf(QStringView Name, QStringView Base)
{
    if (Name.size() < Base.size() + 4 || !Name.startsWith(Base) || Name.at(Base.size()) != u'.') return 0;
    const QStringView digits = Name.mid(Base.size() + 1);
    if (digits.size() > 12 || (digits.size() > 3 && digits.front() == u'0')) return 0;
    qint64 n = 0;
    for (const QChar c : digits) {
        if (!IsNum(c)) return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// True when a piece 1..Count of Target or its information file is already there. One listing of
// the folder serves any number of pieces; an unlistable folder leaves it to the create-new check.
bool splitNamesTaken(const QString &Target, quint64 Count)
{
    const QString base = KVFileNamePart(Target);
    std::vector<TKVDirEntry> entries;
    // The folder the user chose, followed when it is a link.
    if (!KVListFolder(folderOf(Target), entries, nullptr, lfChosen))
        return entryExists(Target + QStringLiteral(".crc"));
    for (const TKVDirEntry &e : entries) {
        if (e.Name == base + QStringLiteral(".crc")) return true;
        const qint64 n = pieceNumberOf(e.Name, base);
        if (n >= 1 && quint64(n) <= Count) return true;
    }
    return false;
}

// Splits bytes at CR, LF or CR LF; a final line break adds no empty line.
template <typename F> void forEachLine(QByteArrayView Bytes, F &&Line)
{
    const qsizetype n = Bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = Bytes[i];
        if (c == '\r' || c == '\n') {
            Line(Bytes.sliced(start, i - start));
            if (c == '\r' && i + 1 < n && Bytes[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) Line(Bytes.sliced(start));
}

int bomLength(TKVTextEncoding Encoding, QByteArrayView Bytes)
{
    switch (Encoding) {
    case teUTF16LE:
    case teUTF16BE:
        return 2;
    case teUTF8:
        return Bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    default:
        return 0;
    }
}

QString decodePiece(TKVTextEncoding Encoding, QByteArrayView Bytes)
{
    switch (Encoding) {
    case teUTF16LE:
        return QStringDecoder(QStringConverter::Utf16LE).decode(Bytes);
    case teUTF16BE:
        return QStringDecoder(QStringConverter::Utf16BE).decode(Bytes);
    case teUTF8:
        return QString::fromUtf8(Bytes);
    default:
        // Eight-bit text of an unknown code page: each byte keeps its own code point.
        return QString::fromLatin1(Bytes);
    }
}

// The bytes moved per system call: Base bytes, or a block when that is larger, rounded up to whole
// pages. A step that ends inside a page leaves every later page split between two steps, which
// costs the kernel's copy about a sixth more; progress still counts block by block.
qint64 ioRunSize(qint64 BufferSize, qint64 Base)
{
    constexpr qint64 kPage = 4096;
    const qint64 run = qMax(Base, BufferSize);
    return (run + kPage - 1) / kPage * kPage;
}

} // namespace

// --- text encodings ----------------------------------------------------------------------------

bool IsTextUTF8(QByteArrayView Bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(Bytes.data());
    const qsizetype n = Bytes.size();
    bool wide = false;
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        int len;
        quint32 cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return wide;
}

bool IsTextUTF8(const char *Text)
{
    return Text && IsTextUTF8(QByteArrayView(Text, qsizetype(std::strlen(Text))));
}

TKVTextEncoding KVTextEncodingOf(QByteArrayView Bytes)
{
    if (Bytes.startsWith("\xFF\xFE")) return teUTF16LE;
    if (Bytes.startsWith("\xFE\xFF")) return teUTF16BE;
    if (Bytes.startsWith("\xEF\xBB\xBF")) return teUTF8;
    if (IsTextUTF8(Bytes)) return teUTF8;
    for (const char c : Bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return teSingleByte;
    return teASCII;
}

TKVTextEncoding GetTextFileEncoding(const QString &Path)
{
    QByteArray bytes;
    if (!KVReadRegularFile(Path, bytes)) return teASCII;
    return KVTextEncodingOf(bytes);
}

// --- pieces and the information file ---------------------------------------------------------------

QString KVPieceName(const QString &Target, int Number)
{
    return Target + u'.' + QStringLiteral("%1").arg(Number, 3, 10, QLatin1Char('0'));
}

QByteArray KVSplitInfoText(const QString &FileName, quint64 Size, quint32 CRC)
{
    // A line break inside a name would let the name write lines of its own.
    QByteArray name = KVEncodeName(FileName);
    name.replace('\r', '?').replace('\n', '?');
    return "filename=" + name + "\r\nsize=" + QByteArray::number(Size) +
           "\r\ncrc32=" + QByteArray::number(CRC, 16).toUpper() + "\r\n";
}

bool KVReadSplitInfo(const QString &Path, TKVSplitInfo &Info)
{
    Info = TKVSplitInfo();
    QByteArray bytes;
    if (!KVReadRegularFile(Path, bytes, nullptr, 64 * 1024)) return false;
    bool named = false;
    forEachLine(bytes, [&](QByteArrayView Line) {
        const qsizetype eq = Line.indexOf('=');
        if (eq <= 0) return;
        const QByteArray key = Line.first(eq).toByteArray().trimmed().toLower();
        const QByteArrayView value = Line.sliced(eq + 1);
        bool ok = false;
        // The first line of each key counts.
        if (key == "filename" && !named) {
            Info.FileName = KVDecodeName(value.toByteArray());
            named = true;
        } else if (key == "size" && !Info.HasSize) {
            const quint64 v = value.toByteArray().trimmed().toULongLong(&ok, 10);
            if (ok) Info.Size = v, Info.HasSize = true;
        } else if (key == "crc32" && !Info.HasCRC) {
            const quint64 v = value.toByteArray().trimmed().toULongLong(&ok, 16);
            if (ok && v <= 0xFFFFFFFFu) Info.CRC = quint32(v), Info.HasCRC = true;
        }
    });
    return named || Info.HasSize || Info.HasCRC;
}

QString KVSplitInfoPathOf(const QString &PiecePath)
{
    const QString name = KVFileNamePart(PiecePath);
    const qsizetype dot = pruvoShell::ExtensionDotOf(name);
    const QString stem = dot < 0 ? PiecePath : PiecePath.left(PiecePath.size() - (name.size() - dot));
    return stem + QStringLiteral(".crc");
}

// --- foreign headers -----------------------------------------------------------------------------

namespace {
// The name and size texts of a header: before the last blank ahead of the first slash, and
// between that blank and the slash, within the first 255 bytes up to a zero byte.
bool splitHeader(QByteArrayView Head, qsizetype &Blank, qsizetype &Slash)
{
    QByteArrayView h = Head.first(qMin<qsizetype>(Head.size(), 255));
    const qsizetype zero = h.indexOf('\0');
    if (zero >= 0) h = h.first(zero);
    Slash = h.indexOf('/');
    if (Slash < 0) return false;
    Blank = h.first(Slash).lastIndexOf(' ');
    return Blank >= 0;
}
} // namespace

bool KVParseForeignHeader(QByteArrayView Head, TKVForeignHeader &Header)
{
    Header = TKVForeignHeader();
    qsizetype blank, slash;
    if (!splitHeader(Head, blank, slash) || blank == 0) return false;
    const QByteArrayView digits = Head.sliced(blank + 1, slash - blank - 1);
    if (digits.isEmpty() || digits.size() > 19) return false;
    quint64 size = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        size = size * 10 + quint64(c - '0');
    }
    Header.Name = Head.first(blank).toByteArray();
    Header.Size = size;
    Header.Length = int(slash + 1);
    return true;
}

int KVForeignHeaderLength(QByteArrayView Head, quint64 PiecesTotal)
{
    TKVForeignHeader header;
    if (!KVParseForeignHeader(Head, header)) return 0;
    return quint64(header.Length) <= PiecesTotal && header.Size == PiecesTotal - quint64(header.Length)
               ? header.Length
               : 0;
}

namespace {
// The first bytes of a regular file, where a header would be; empty when it cannot be read.
QByteArray readHead(const QString &Path)
{
    const int fd = KVOpenRegularFile(Path);
    if (fd < 0) return QByteArray();
    TKVFd in(fd);
    QByteArray head(256, '\0');
    const qint64 n = KVReadFull(fd, head.data(), head.size());
    head.truncate(qMax<qint64>(0, n));
    return head;
}
} // namespace

bool KVReadForeignHeader(const QString &Path, TKVForeignHeader &Header)
{
    return KVParseForeignHeader(readHead(Path), Header);
}

bool GetRzJoinFileHeaderInfo(const QString &Path, QString *Name, quint64 *Size)
{
    if (Name) Name->clear();
    if (Size) *Size = 0;
    const QByteArray head = readHead(Path);
    qsizetype blank, slash;
    if (!splitHeader(head, blank, slash)) return false;
    if (Name) *Name = KVDecodeName(head.left(blank));
    if (Size) {
        bool ok = false;
        const quint64 v = head.mid(blank + 1, slash - blank - 1).toULongLong(&ok, 10);
        *Size = ok ? v : 0;
    }
    return true;
}

// --- the splitter ----------------------------------------------------------------------------------

void TKVFileSplitter::DoProgress(TKVFileProgressState State, const QString &Name, quint64 Value)
{
    if (OnProgress) OnProgress(this, State, Name, Value);
}

bool TKVFileSplitter::Cancelled()
{
    if (!Cancel) return false;
    LastError = qint32(KVError::Cancelled);
    return true;
}

char *TKVFileSplitter::Buffer(qint64 Size)
{
    if (!FBuffer || FBufferSize < Size) {
        FBuffer.reset(new char[size_t(Size)]);
        FBufferSize = Size;
    }
    return FBuffer.get();
}

quint64 TKVFileSplitter::CopyBlocks(int In, int Out, quint64 Limit, TKVCrcFollower *Follower,
                                    quint64 Followed)
{
    const qint64 block = qMax<qint64>(1, BufferSize);
    // The kernel's own copies take long steps; copies through a buffer of ours about 1 MB.
    const qint64 kernelRun = ioRunSize(block, qint64(16) << 20);
    const qint64 run = ioRunSize(block, qint64(1) << 20);
    quint64 copied = 0, told = 0;
    // One progress event per whole block, the rest of the file in a last one.
    const auto tell = [&](bool End) {
        for (; copied - told >= quint64(block); told += quint64(block))
            DoProgress(fpsBytes, QString(), quint64(block));
        if (End && copied > told) DoProgress(fpsBytes, QString(), copied - told);
        if (End) told = copied;
    };
    quint32 err = 0;
    bool inKernel = true;
    while (copied < Limit) {
        const qint64 want = qint64(qMin<quint64>(quint64(inKernel ? kernelRun : run), Limit - copied));
        qint64 n;
        if (inKernel) {
            n = ::copy_file_range(In, nullptr, Out, nullptr, size_t(want), 0);
            if (n < 0) {
                const int e = errno;
                if (e == EINTR) continue;
                // File systems that cannot copy between these two files: through the buffer.
                if (e == EXDEV || e == ENOSYS || e == EINVAL || e == EOPNOTSUPP) {
                    inKernel = false;
                    continue;
                }
                LastError = qint32(KVDriveError(e, Out, qint64(::lseek(Out, 0, SEEK_CUR)) + want));
                break;
            }
        } else {
            char *buffer = Buffer(run);
            n = KVReadFull(In, buffer, want, &err);
            if (n < 0) {
                LastError = qint32(err);
                break;
            }
            if (n > 0 && (err = KVWriteAll(Out, buffer, n)) != 0) {
                LastError = qint32(err);
                break;
            }
        }
        if (n == 0) break;
        copied += quint64(n);
        if (Follower) Follower->Advance(qint64(Followed + copied));
        tell(copied >= Limit);
        if (Cancelled()) break;
    }
    tell(true);
    return copied;
}

bool TKVFileSplitter::Split(const QString &Target)
{
    return SplitBinary(Target);
}

bool TKVFileSplitter::Join()
{
    return IsText ? JoinText() : JoinBinary();
}

bool TKVFileSplitter::SplitBinary(const QString &Target)
{
    LastError = 0;
    Cancel = false;
    quint32 err = 0;
    const int fd = KVOpenRegularFile(FileName, &err);
    if (fd < 0) {
        LastError = qint32(err);
        return false;
    }
    TKVFd source(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        LastError = qint32(KVErrnoToError(errno));
        return false;
    }
    const quint64 size = quint64(st.st_size);
    // Nothing to cut: said as a refusal, so a caller never takes it for a split that was done.
    if (SplitSize == 0 || size <= SplitSize) {
        LastError = qint32(KVError::InvalidParameter);
        return false;
    }
    const quint64 count = size / SplitSize + (size % SplitSize != 0 ? 1 : 0);
    // Piece numbers are ints; no disk holds that many files in one folder anyway.
    if (count > quint64(INT_MAX)) {
        LastError = qint32(KVError::InvalidParameter);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    DoProgress(fpsTotalBytes, QString(), size);
    DoProgress(fpsPieceCount, QString(), count);
    // A piece or information file of this name is never replaced: it may be the source itself.
    if (splitNamesTaken(Target, count)) {
        LastError = qint32(KVError::FileExists);
        DoProgress(fpsEnd, QString(), 0);
        return false;
    }

    // The sum of the source is taken behind the copy, by offset, on a thread of its own.
    TKVCrcFollower crc(fd);
    quint64 done = 0;
    for (quint64 i = 0; i < count && LastError == 0; ++i) {
        if (Cancelled()) break;
        const QString piece = KVPieceName(Target, int(i + 1));
        const int out = createNew(piece, err);
        if (out < 0) {
            LastError = qint32(err);
            break;
        }
        TKVFd target(out);
        const quint64 want = qMin(SplitSize, size - done);
        DoProgress(fpsPieceBegin, piece, want);
        const quint64 written = CopyBlocks(fd, out, want, &crc, done);
        // The source got shorter while it was cut: the pieces cannot make it whole again.
        if (written < want && LastError == 0) LastError = qint32(KVError::HandleEOF);
        done += written;
        if ((err = target.Close()) != 0 && LastError == 0) LastError = qint32(err);
    }
    quint32 sum = 0;
    if (LastError == 0 && !crc.Finish(sum, err)) LastError = qint32(err);
    if (LastError == 0) {
        const QString infoPath = Target + QStringLiteral(".crc");
        const int out = createNew(infoPath, err);
        if (out < 0) {
            LastError = qint32(err);
        } else {
            TKVFd info(out);
            const QByteArray text = KVSplitInfoText(KVFileNamePart(FileName), size, sum);
            err = KVWriteAll(out, text.constData(), text.size());
            if (err == 0) err = info.Close();
            if (err != 0) {
                LastError = qint32(err);
                ::unlink(KVEncodeName(infoPath).constData());
            }
        }
    }
    source.Close();
    DoProgress(fpsEnd, QString(), 0);
    return LastError == 0;
}

bool TKVFileSplitter::JoinBinary()
{
    InfoChecked = false;
    Info = TKVSplitInfo();
    JoinedSize = 0;
    JoinedCRC = 0;
    if (Files.isEmpty()) return false;
    LastError = 0;
    Cancel = false;
    if (const quint32 fault = joinTargetFault(FileName); fault != 0) {
        LastError = qint32(fault);
        return false;
    }

    quint64 total = 0;
    std::vector<quint64> sizes;
    for (const QString &piece : std::as_const(Files)) {
        struct stat st;
        const bool ok = ::stat(KVEncodeName(piece).constData(), &st) == 0 && S_ISREG(st.st_mode);
        sizes.push_back(ok ? quint64(st.st_size) : 0);
        total += sizes.back();
    }
    // Pieces with an information file beside them are our own: their data is never taken for a
    // header, and the result is checked against what the split recorded.
    const QString infoPath = KVSplitInfoPathOf(Files.first());
    const bool ownPieces = entryExists(infoPath);
    if (ownPieces && KVReadSplitInfo(infoPath, Info)) InfoChecked = Info.HasSize || Info.HasCRC;
    int skip = 0;
    if (!ownPieces && Files.first().endsWith(QStringLiteral(".001"), Qt::CaseInsensitive))
        skip = KVForeignHeaderLength(readHead(Files.first()), total);

    DoProgress(fpsTotalBytes, QString(), total);
    DoProgress(fpsPieceCount, QString(), quint64(Files.size()));

    quint32 err = 0;
    QString temp;
    int out = -1;
    if (entryExists(FileName))
        err = KVError::FileExists;
    else
        out = createTemporary(FileName, temp, err);
    if (out < 0) {
        LastError = qint32(err);
        DoProgress(fpsEnd, QString(), 0);
        return false;
    }
    TKVFd target(out);
    const bool wantCRC = InfoChecked && Info.HasCRC;
    // The sum of the joined file is taken right behind the copy, from the target, on a thread of
    // its own: the copy stays in the kernel.
    std::optional<TKVCrcFollower> crc;
    if (wantCRC) crc.emplace(out);
    for (qsizetype i = 0; i < Files.size() && LastError == 0; ++i) {
        if (Cancelled()) break;
        const QString &piece = Files.at(i);
        DoProgress(fpsPieceBegin, piece, sizes[size_t(i)]);
        // Regular files only: a pipe or a device would never end.
        const int fd = KVOpenRegularFile(piece, &err);
        if (fd < 0) {
            LastError = qint32(err);
            break;
        }
        TKVFd in(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        if (i == 0 && skip > 0 && ::lseek(fd, skip, SEEK_SET) < 0) {
            LastError = qint32(KVErrnoToError(errno));
            break;
        }
        const quint64 before = JoinedSize;
        JoinedSize += CopyBlocks(fd, out, std::numeric_limits<quint64>::max(), crc ? &*crc : nullptr, before);
    }
    if (crc && LastError == 0 && !crc->Finish(JoinedCRC, err)) LastError = qint32(err);
    if ((err = target.Close()) != 0 && LastError == 0) LastError = qint32(err);
    if (LastError != 0) {
        // A failed or cancelled join leaves nothing under any name.
        ::unlink(KVEncodeName(temp).constData());
    } else if ((err = putInPlace(temp, FileName)) != 0) {
        LastError = qint32(err);
    } else if (InfoChecked) {
        if ((Info.HasSize && Info.Size != JoinedSize) || (Info.HasCRC && Info.CRC != JoinedCRC))
            LastError = KVJoinMismatch;
    }
    DoProgress(fpsEnd, QString(), 0);
    return LastError == 0;
}

bool TKVFileSplitter::JoinText()
{
    LastError = 0;
    InfoChecked = false;
    if (const quint32 fault = joinTargetFault(FileName); fault != 0) {
        LastError = qint32(fault);
        return false;
    }
    if (entryExists(FileName)) {
        LastError = qint32(KVError::FileExists);
        return false;
    }
    struct TPiece
    {
        QByteArray Bytes;
        TKVTextEncoding Encoding = teASCII;
        bool Bom = false;
    };
    std::vector<TPiece> pieces;
    bool anyUtf16 = false, anyUtf8Bom = false;
    for (const QString &path : std::as_const(Files)) {
        TPiece piece;
        quint32 err = 0;
        if (!KVReadRegularFile(path, piece.Bytes, &err)) {
            LastError = qint32(err);
            return false;
        }
        piece.Encoding = KVTextEncodingOf(piece.Bytes);
        const int bom = bomLength(piece.Encoding, piece.Bytes);
        piece.Bom = bom > 0;
        piece.Bytes.remove(0, bom);
        anyUtf16 = anyUtf16 || piece.Encoding == teUTF16LE || piece.Encoding == teUTF16BE;
        anyUtf8Bom = anyUtf8Bom || (piece.Encoding == teUTF8 && piece.Bom);
        pieces.push_back(std::move(piece));
    }

    QByteArray output;
    if (!anyUtf16) {
        // ASCII, UTF-8 and single-byte pieces all break lines with the same bytes: their text is
        // copied as it is, never converted (a guessed code page would change the letters).
        if (anyUtf8Bom) output = "\xEF\xBB\xBF";
        for (const TPiece &piece : pieces)
            forEachLine(piece.Bytes, [&](QByteArrayView Line) {
                output += Line;
                output += "\r\n";
            });
    } else {
        // The last piece's encoding, unless it cannot hold what the others hold.
        const TKVTextEncoding last = pieces.back().Encoding;
        const TKVTextEncoding out = last == teUTF16BE || last == teUTF8 ? last : teUTF16LE;
        QString text = QStringLiteral("\uFEFF");
        for (const TPiece &piece : pieces)
            for (const QString &line : KVSplitLines(decodePiece(piece.Encoding, piece.Bytes)))
                text += line + QStringLiteral("\r\n");
        const QStringConverter::Encoding enc = out == teUTF16LE   ? QStringConverter::Utf16LE
                                               : out == teUTF16BE ? QStringConverter::Utf16BE
                                                                  : QStringConverter::Utf8;
        // The byte-order mark is the text's first character, encoded like the rest.
        output = QStringEncoder(enc).encode(text);
    }

    quint32 err = 0;
    QString temp;
    const int out = createTemporary(FileName, temp, err);
    if (out < 0) {
        LastError = qint32(err);
        return false;
    }
    TKVFd target(out);
    err = KVWriteAll(out, output.constData(), output.size());
    if (quint32 closeErr = target.Close(); err == 0) err = closeErr;
    if (err != 0) {
        ::unlink(KVEncodeName(temp).constData());
        LastError = qint32(err);
        return false;
    }
    if ((err = putInPlace(temp, FileName)) != 0) LastError = qint32(err);
    return LastError == 0;
}
