#include "archive/KVArkLib.h"
#include "archive/KVArkHandles.h"
#include "archive/KVXzSource.h"

#include "archive/KVArcCommandLine.h"
#include "archive/KVArcPathCheck.h"
#include "archive/KVArcTool.h"
#include "core/KorvabineStartup.h"
#include "shell/KVRenameAt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KVArk;

namespace {

constexpr size_t ReadBlock = 1 << 20;

QString ProgramFor(TKVArkBackend Backend);
QHash<int, QString> &ToolPrograms()
{
    static QHash<int, QString> programs;
    return programs;
}

QString ProgramFor(TKVArkBackend Backend)
{
    const auto it = ToolPrograms().constFind(Backend);
    if (it != ToolPrograms().cend()) return *it;
    switch (Backend) {
    case ab7z:
        return QStringLiteral("7z");
    case abArj:
        return QStringLiteral("arj");
    case abUnalz:
        return QStringLiteral("unalz");
    case abLibrary:
        break;
    }
    return QString();
}

// Opens a reader over the volumes; the password (UTF-8) is offered for encrypted entries. A header
// charset is handed to the LZH reader, whose headers do not say how their names are written.
TReader OpenReader(const QStringList &Volumes, const QByteArray &Password, const QByteArray &HeaderCharset,
                   QString &Error)
{
    TReader a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    // A lone compressed file (".bz2", ".Z") reads as one entry.
    archive_read_support_format_raw(a.get());
    if (!Password.isEmpty()) archive_read_add_passphrase(a.get(), Password.constData());
    if (!HeaderCharset.isEmpty())
        archive_read_set_format_option(a.get(), "lha", "hdrcharset", HeaderCharset.constData());
    if (Volumes.size() == 1 && IsXzFile(Volumes.first())) {
        if (!OpenXzSource(a.get(), Volumes.first(), Error)) return TReader();
        return a;
    }
    std::vector<QByteArray> names;
    for (const QString &v : Volumes)
        names.push_back(KVEncodeName(v));
    std::vector<const char *> list;
    for (const QByteArray &n : names)
        list.push_back(n.constData());
    list.push_back(nullptr);
    if (archive_read_open_filenames(a.get(), list.data(), ReadBlock) != ARCHIVE_OK) {
        Error = QString::fromLocal8Bit(archive_error_string(a.get()));
        return TReader();
    }
    return a;
}

// A stored name keeps its bytes: the form in the locale's charset when the library has one, which
// holds bytes that are not UTF-8 as they are; the UTF-8 form only when that is all there is.
QString NameOf(const char *Native, const char *Utf8)
{
    if (Native) return KVDecodeName(QByteArray(Native));
    return Utf8 ? QString::fromUtf8(Utf8) : QString();
}

// The entry's path without "./" in front or "/" behind; empty for the archive's root itself ("."
// or "./", as in ISO images and tars made with "-C dir ."), which stands for the destination.
QString EntryPath(archive_entry *e)
{
    QString path = NameOf(archive_entry_pathname(e), archive_entry_pathname_utf8(e));
    while (path.endsWith(u'/'))
        path.chop(1);
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    if (path == QLatin1String(".")) path.clear();
    return path;
}

TKVArkEntry EntryOf(archive_entry *e)
{
    TKVArkEntry r;
    r.Path = EntryPath(e);
    r.Size = archive_entry_size_is_set(e) ? quint64(archive_entry_size(e)) : 0;
    const mode_t type = archive_entry_filetype(e);
    if (type == AE_IFDIR) r.Attr |= KVAttr::Directory;
    if (type == AE_IFLNK) {
        r.Attr |= KVAttr::ReparsePoint;
        r.LinkTarget = NameOf(archive_entry_symlink(e), archive_entry_symlink_utf8(e));
    }
    if (type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK) r.Special = true;
    if (archive_entry_hardlink(e) || archive_entry_hardlink_utf8(e)) {
        r.HardLink = true;
        r.LinkTarget = NameOf(archive_entry_hardlink(e), archive_entry_hardlink_utf8(e));
    }
    if (archive_entry_perm(e) != 0 && !(archive_entry_perm(e) & 0200)) r.Attr |= KVAttr::ReadOnly;
    if (r.Path.section(u'/', -1).startsWith(u'.')) r.Attr |= KVAttr::Hidden;
    if (archive_entry_mtime_is_set(e))
        r.Time = KVFileTime::FromUnix(qint64(archive_entry_mtime(e)), archive_entry_mtime_nsec(e));
    r.Encrypted = archive_entry_is_encrypted(e);
    return r;
}

// Maps the library's words onto our codes; the library has no finer numbers than errno.
int CodeOfFailure(archive *a, int Fallback)
{
    const int err = archive_errno(a);
    const QString text = QString::fromLocal8Bit(archive_error_string(a));
    if (text.contains(QLatin1String("passphrase"), Qt::CaseInsensitive))
        return text.contains(QLatin1String("Incorrect"), Qt::CaseInsensitive) ? aeInvalidPassword
                                                                              : aePasswordNeeded;
    if (text.contains(QLatin1String("encrypt"), Qt::CaseInsensitive)) return aePasswordNeeded;
    if (err == ENOSPC) return aeDiskIsFull;
    if (text.contains(QLatin1String("Unrecognized archive format"), Qt::CaseInsensitive))
        return aeUnsupportedArchive;
    return Fallback;
}

// Creates the folder and its parents and returns its canonical path.
QString RealFolder(const QString &Folder)
{
    if (!KVArcPath::MakeFolders(Folder)) return QString();
    char buffer[PATH_MAX];
    if (!::realpath(KVEncodeName(Folder).constData(), buffer)) return QString();
    return KVDecodeName(QByteArray(buffer));
}

bool Exists(const QString &Path, struct stat *St)
{
    return ::lstat(KVEncodeName(Path).constData(), St) == 0;
}

bool IsRegularFile(const QString &Path)
{
    struct stat st;
    return ::stat(KVEncodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The disk number in a ZIP's end record: above 0 for the last part of a split archive.
int ZipDiskNumber(const QString &Path)
{
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    QByteArray tail;
    if (::fstat(fd, &st) == 0) {
        const off_t size = qMin<off_t>(st.st_size, 65536 + 22);
        tail.resize(qsizetype(size));
        if (::pread(fd, tail.data(), size_t(size), st.st_size - size) != ssize_t(size)) tail.clear();
    }
    ::close(fd);
    const qsizetype at = tail.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (at < 0 || at + 22 > tail.size()) return -1;
    return uchar(tail[at + 4]) | (uchar(tail[at + 5]) << 8);
}

} // namespace

namespace KVArk {

QStringList VolumesOf(const QString &Path)
{
    const QFileInfo info(Path);
    const QString name = info.fileName();
    const QString folder = info.absolutePath();
    static const QRegularExpression split7z(QStringLiteral("^(.*\\.7z\\.)(\\d{3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rarPart(QStringLiteral("^(.*)\\.[rR](\\d{2})$"));
    static const QRegularExpression zipLast(QStringLiteral("^(.*)\\.[zZ][iI][pP]$"));
    QStringList out;
    if (const auto m = split7z.match(name); m.hasMatch()) {
        for (int i = 1; i < 1000; ++i) {
            const QString v =
                folder + u'/' + m.captured(1) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            if (!IsRegularFile(v)) break;
            out << v;
        }
        return out.isEmpty() ? QStringList{Path} : out;
    }
    if (const auto m = rarPart.match(name); m.hasMatch()) {
        const QString base = folder + u'/' + m.captured(1);
        for (const char *ext : {".rar", ".RAR"})
            if (IsRegularFile(base + QLatin1String(ext))) {
                out << base + QLatin1String(ext);
                break;
            }
        for (int i = 0; i < 100; ++i) {
            const QString v = base + QStringLiteral(".r%1").arg(i, 2, 10, QLatin1Char('0'));
            if (!IsRegularFile(v)) break;
            out << v;
        }
        return out.isEmpty() ? QStringList{Path} : out;
    }
    // A split ZIP is opened by its last part; the parts before it are name.z01, name.z02, ...
    if (const auto m = zipLast.match(name); m.hasMatch()) {
        const QString base = folder + u'/' + m.captured(1);
        for (int i = 1; i < 1000; ++i) {
            QString part;
            for (const char *z : {".z", ".Z"}) {
                const QString v =
                    base + QLatin1String(z) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                if (IsRegularFile(v)) {
                    part = v;
                    break;
                }
            }
            if (part.isEmpty()) break;
            out << part;
        }
        if (!out.isEmpty()) out << info.absoluteFilePath();
        return out.isEmpty() ? QStringList{Path} : out;
    }
    return {Path};
}

} // namespace KVArk

TKVArkLib::TKVArkLib() = default;

TKVArkLib::~TKVArkLib()
{
    Close();
}

QString TKVArkLib::ToolProgram(TKVArkBackend Backend)
{
    return ProgramFor(Backend);
}

void TKVArkLib::SetToolProgram(TKVArkBackend Backend, const QString &Program)
{
    if (Program.isEmpty())
        ToolPrograms().remove(Backend);
    else
        ToolPrograms().insert(Backend, Program);
}

void TKVArkLib::Fail(int Code, const QString &Text)
{
    FLastError = Code;
    FLastErrorText = Text;
}

void TKVArkLib::Close()
{
    FOpened = false;
    FListed = true;
    FEntries.clear();
    FExtractList.clear();
}

int TKVArkLib::GetFileItemCount() const
{
    const_cast<TKVArkLib *>(this)->ReadEntries();
    return int(FEntries.size());
}

const TKVArkEntry &TKVArkLib::GetFileItem(int Index) const
{
    const_cast<TKVArkLib *>(this)->ReadEntries();
    return FEntries[size_t(Index)];
}

bool TKVArkLib::IsEncryptedArchive() const
{
    const_cast<TKVArkLib *>(this)->ReadEntries();
    for (const TKVArkEntry &e : FEntries)
        if (e.Encrypted) return true;
    return false;
}

void TKVArkLib::AddIndex2ExtractList(int Index)
{
    if (Index >= 0 && Index < GetFileItemCount()) FExtractList.push_back(Index);
}

bool TKVArkLib::Open(const QString &Path, const QByteArray &Password)
{
    Close();
    FPath = Path;
    FPassword = Password;
    FLastError = 0;
    FLastErrorText.clear();
    FRefused.clear();
    FSkipped.clear();
    FHeaderCharset.clear();
    FVolumes = VolumesOf(Path);
    if (!IsRegularFile(Path)) {
        Fail(aeCannotOpenFile, QStringLiteral("No such file"));
        return false;
    }
    const QString lower = Path.toLower();
    if (lower.endsWith(QLatin1String(".arj"))) return OpenWithTool(abArj);
    if (lower.endsWith(QLatin1String(".alz"))) return OpenWithTool(abUnalz);
    if (!OpenWithLibrary()) return false;
    // Encrypted 7z and RAR entries are beyond the library; the outside tool reads them. A stream
    // whose entries are still to be read is a tar or cpio, which know no encryption.
    if (FListed && IsEncryptedArchive() && !lower.endsWith(QLatin1String(".zip"))) return OpenWithTool(ab7z);
    return true;
}

bool TKVArkLib::OpenWithLibrary()
{
    FBackend = abLibrary;
    const bool zip = FPath.toLower().endsWith(QLatin1String(".zip"));
    // The last part of a split ZIP without the parts that come before it.
    if (zip) {
        const int disk = ZipDiskNumber(FPath);
        if (disk > 0 && FVolumes.size() != disk + 1) {
            Fail(aeCannotFindNextVolume,
                 QStringLiteral("This is the last part of a split ZIP archive; the parts before it "
                                "(.z01 and on) are missing"));
            return false;
        }
    }
    if (ReadHeaders(true)) return true;
    const int code = FLastError;
    const QString text = FLastErrorText;
    if (zip || (code != aePasswordNeeded && code != aeInvalidPassword && code != aeUnsupportedArchive))
        return false;
    // Encrypted headers, or a format only the outside tool knows.
    if (OpenWithTool(ab7z)) return true;
    // Neither reads it: say what the library found, not that the tool failed.
    if (FLastError == aeToolFailed || FLastError == aeUnsupportedArchive) Fail(code, text);
    return false;
}

bool TKVArkLib::ReadHeaders(bool MayDefer)
{
    FEntries.clear();
    QString error;
    TReader a = OpenReader(FVolumes, FPassword, FHeaderCharset, error);
    if (!a) {
        Fail(error.contains(QLatin1String("Unrecognized"), Qt::CaseInsensitive) ? aeUnsupportedArchive
                                                                                : aeCannotOpenFile,
             error);
        return false;
    }
    archive_entry *e = nullptr;
    int r = archive_read_next_header(a.get(), &e);
    // A compressed tar is read whole to find its headers: that waits until they are needed.
    if (MayDefer && (r == ARCHIVE_OK || r == ARCHIVE_WARN)) {
        const int format = archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK;
        const bool compressed =
            archive_filter_count(a.get()) > 1 || (FVolumes.size() == 1 && IsXzFile(FVolumes.first()));
        if ((format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_CPIO) && compressed) {
            FListed = false;
            FOpened = true;
            return true;
        }
    }
    qint64 lastPos = 0;
    for (int header = 0; r == ARCHIVE_OK || r == ARCHIVE_WARN;
         ++header, r = archive_read_next_header(a.get(), &e)) {
        TKVArkEntry entry = EntryOf(e);
        entry.Header = header;
        const qint64 pos = archive_read_header_position(a.get());
        if (!FEntries.empty() && pos > lastPos) FEntries.back().PackedSize = quint64(pos - lastPos);
        lastPos = pos;
        if (entry.Path.isEmpty()) continue; // the root itself: never listed
        FEntries.push_back(std::move(entry));
        if (FEvent && (FEntries.size() & 1023) == 0) {
            bool stop = false;
            FEvent->OnOpening(&FEntries.back(), 0, stop);
            if (stop) {
                Fail(aeStopped);
                FEntries.clear();
                return false;
            }
        }
    }
    if (r != ARCHIVE_EOF) {
        // LZH headers do not say how their names are written; those that fail as the locale's
        // text are mostly Japanese, in Shift_JIS.
        if ((archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_LHA &&
            FHeaderCharset.isEmpty()) {
            FHeaderCharset = "CP932";
            return ReadHeaders(MayDefer);
        }
        const QString text = QString::fromLocal8Bit(archive_error_string(a.get()));
        const int code = CodeOfFailure(a.get(), FEntries.empty() ? aeCannotOpenFile : aeExtractFailed);
        FEntries.clear();
        Fail(code, text);
        return false;
    }
    // The raw reader takes anything as one entry named "data"; that is not an archive.
    if (archive_format(a.get()) == ARCHIVE_FORMAT_RAW) {
        const QString lower = FPath.toLower();
        if (!lower.endsWith(QLatin1String(".bz2")) && !lower.endsWith(QLatin1String(".z"))) {
            FEntries.clear();
            Fail(aeUnsupportedArchive, QStringLiteral("Not an archive"));
            return false;
        }
        // Name the one entry after the file without its compression extension.
        if (FEntries.size() == 1) FEntries[0].Path = QFileInfo(FPath).completeBaseName();
    }
    FListed = true;
    FOpened = true;
    return true;
}

bool TKVArkLib::ReadEntries()
{
    if (!FOpened) return false;
    if (FListed) return true;
    if (ReadHeaders(false)) return true;
    // Damaged past its first header: the archive is no longer taken as open.
    FOpened = false;
    FListed = true;
    return false;
}

bool TKVArkLib::OpenWithTool(TKVArkBackend Backend)
{
    FBackend = Backend;
    FListed = true;
    FEntries.clear();
    const QString program = ProgramFor(Backend);
    if (!KVArcTool::ProgramExists(program)) {
        Fail(aeUnsupportedArchive,
             QStringLiteral("The program %1 is needed to read this archive").arg(program));
        return false;
    }
    // Listing through the tool means unpacking into a private folder and reading that back.
    // A password failure is the caller's to answer: it asks and opens again.
    KVArcTool::TKVToolListing listing;
    const int code = KVArcTool::ListByExtracting(Backend, program, FPath, FPassword, listing);
    if (code != aeNone) {
        Fail(code, listing.Error);
        return false;
    }
    FEntries = std::move(listing.Entries);
    FOpened = true;
    return true;
}

bool TKVArkLib::ExtractAllTo(const QString &Folder)
{
    // A stream whose entries are still to be read is listed while it is written: one pass.
    if (FOpened && !FListed) return Extract(Folder, std::vector<bool>());
    return Extract(Folder, std::vector<bool>(FEntries.size(), true));
}

bool TKVArkLib::ExtractMultiFileTo(const QString &Folder)
{
    std::vector<bool> wanted(size_t(GetFileItemCount()), false);
    for (int i : FExtractList)
        wanted[size_t(i)] = true;
    return Extract(Folder, wanted);
}

bool TKVArkLib::Extract(const QString &Folder, const std::vector<bool> &Wanted)
{
    FRefused.clear();
    FSkipped.clear();
    if (!FOpened) {
        if (FLastError == 0) Fail(aeCannotOpenFile);
        return false;
    }
    FLastError = 0;
    FLastErrorText.clear();
    if (FListed && !EnsurePassword(Wanted)) return false;
    const QString root = RealFolder(Folder);
    if (root.isEmpty()) {
        Fail(aeCannotCreateFile, Folder);
        if (FEvent) FEvent->OnError(aeCannotCreateFile, nullptr);
        return false;
    }
    return FBackend == abLibrary ? ExtractWithLibrary(root, Wanted) : ExtractWithTool(root, Wanted);
}

int TKVArkLib::TryPassword(int EntryIndex)
{
    QString error;
    TReader a = OpenReader(FVolumes, FPassword, FHeaderCharset, error);
    if (!a) return aeCannotOpenFile;
    const int wanted = FEntries[size_t(EntryIndex)].Header;
    archive_entry *e = nullptr;
    for (int i = 0; archive_read_next_header(a.get(), &e) == ARCHIVE_OK; ++i) {
        if (i != wanted) continue;
        char buffer[4096];
        // A wrong password shows at the first read; a traditional ZIP password that passes the
        // one-byte check shows at the end, as a bad checksum, so small entries are read whole.
        // Larger ones are judged again by their checksum while they are written.
        qint64 total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof(buffer));
            if (n < 0)
                return CodeOfFailure(a.get(), aeInvalidPassword) == aeInvalidPassword ||
                               CodeOfFailure(a.get(), aeInvalidPassword) == aePasswordNeeded
                           ? (FPassword.isEmpty() ? aePasswordNeeded : aeInvalidPassword)
                           : aeNone;
            if (n == 0 || (total += n) > (1 << 20)) return aeNone;
        }
    }
    return aeNone;
}
bool TKVArkLib::EnsurePassword(const std::vector<bool> &Wanted)
{
    if (FBackend != abLibrary) return true; // the tool's listing already needed the password
    int first = -1;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (Wanted[i] && FEntries[i].Encrypted && !(FEntries[i].Attr & KVAttr::Directory)) {
            first = int(i);
            break;
        }
    if (first < 0) return true;
    TKVArkPasswordAsk ask = apAgain;
    for (;;) {
        if (ask != apAgain || FPassword.isEmpty()) {
            TKVArkPasswordResult result = prCancel;
            QByteArray password = FPassword;
            if (FEvent) FEvent->OnAskPassword(&FEntries[size_t(first)], ask, result, password);
            if (result == prCancel) {
                Fail(aeStopped);
                return false;
            }
            FPassword = password;
        }
        const int code = TryPassword(first);
        if (code == aeNone) return true;
        if (code != aeInvalidPassword && code != aePasswordNeeded) {
            Fail(code);
            return false;
        }
        ask = FPassword.isEmpty() ? apNeeded : apInvalid;
    }
}

struct TKVArkLib::TPass
{
    archive *Reader = nullptr;
    archive *Writer = nullptr;
    QString Root;
    QByteArray RootBytes;
    QStringList *Links = nullptr;
    quint64 *DoneBytes = nullptr;
    quint64 TotalBytes = 0;
    bool Stop = false;
};

namespace {
// WriteEntry's answer when a new password was given for an entry whose data failed.
constexpr int RetryWithPassword = -1;
} // namespace

bool TKVArkLib::ExtractWithLibrary(const QString &Root, const std::vector<bool> &Wanted)
{
    quint64 totalBytes = 0, doneBytes = 0;
    if (FListed)
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (Wanted[i]) totalBytes += FEntries[i].Size;
    QStringList links;
    bool ok = true;
    for (int first = 0;;) {
        int retry = -1;
        if (!ExtractPass(Root, Wanted, first, retry, links, doneBytes, totalBytes)) ok = false;
        if (retry < 0) break;
        first = retry;
    }
    // Links are judged again once all exist: one may change where an earlier one leads.
    for (const QString &link : links) {
        if (!KVArcPath::ResolvesInside(Root, link)) {
            ::unlink(KVEncodeName(link).constData());
            FRefused << link.mid(Root.size() + 1);
            Fail(aeUnsafeEntry, link);
            ok = false;
        }
    }
    if (FLastError == aeStopped) return false;
    return ok;
}

bool TKVArkLib::ExtractPass(const QString &Root, const std::vector<bool> &Wanted, int First, int &Retry,
                            QStringList &Links, quint64 &DoneBytes, quint64 TotalBytes)
{
    QString error;
    TReader a = OpenReader(FVolumes, FPassword, FHeaderCharset, error);
    if (!a) {
        Fail(aeCannotOpenFile, error);
        if (FEvent) FEvent->OnError(aeCannotOpenFile, nullptr);
        return false;
    }
    TWriter w(archive_write_disk_new());
    // No owner, no set-id or sticky bits: permissions come through the umask only.
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_UNLINK);
    TPass pass;
    pass.Reader = a.get();
    pass.Writer = w.get();
    pass.Root = Root;
    pass.RootBytes = KVEncodeName(Root);
    pass.Links = &Links;
    pass.DoneBytes = &DoneBytes;
    pass.TotalBytes = TotalBytes;
    // Entries not read yet are read now, each written as it comes.
    const bool building = !FListed;
    if (building) FEntries.clear();
    bool ok = true;
    bool complete = false;
    size_t cursor = 0;
    archive_entry *e = nullptr;
    for (int header = 0; !pass.Stop; ++header) {
        const int r = archive_read_next_header(a.get(), &e);
        if (r == ARCHIVE_EOF) {
            complete = true;
            break;
        }
        if (r < ARCHIVE_WARN) {
            Fail(CodeOfFailure(a.get(), aeExtractFailed),
                 QString::fromLocal8Bit(archive_error_string(a.get())));
            if (FEvent) FEvent->OnError(FLastError, nullptr);
            ok = false;
            break;
        }
        size_t index;
        if (building) {
            TKVArkEntry entry = EntryOf(e);
            entry.Header = header;
            if (entry.Path.isEmpty()) continue; // the root: the destination itself
            FEntries.push_back(std::move(entry));
            index = FEntries.size() - 1;
        } else {
            while (cursor < FEntries.size() && FEntries[cursor].Header < header)
                ++cursor;
            if (cursor >= FEntries.size() || FEntries[cursor].Header != header) continue; // the root
            index = cursor;
            if (header < First || !Wanted[index]) continue;
        }
        const TKVArkEntry entry = FEntries[index];
        const int code = WriteEntry(pass, e, entry);
        if (code == RetryWithPassword) {
            Retry = entry.Header;
            archive_write_close(w.get());
            return ok;
        }
        if (code == aeStopped) break;
        if (code != aeNone) {
            ok = false;
            if (code != aeUnsafeEntry && FEvent) FEvent->OnError(code, &entry);
        }
        if (FEvent) FEvent->OnCompleteFile(entry, code);
    }
    // Folder times and modes are set here, after their contents.
    archive_write_close(w.get());
    if (building && !complete) FEntries.clear(); // read again whole when asked for
    if (building && complete) FListed = true;
    if (pass.Stop) {
        Fail(aeStopped);
        return false;
    }
    return ok;
}

namespace {
// Where an entry goes under Root; empty when its name or its link leads outside Root.
QString SafeTargetOf(const QString &Root, const TKVArkEntry &Entry)
{
    const QString rel = KVArcPath::SafeRelativePath(Entry.Path);
    bool safe = !rel.isEmpty();
    if (safe && !Entry.LinkTarget.isEmpty())
        safe = Entry.HardLink ? !KVArcPath::SafeRelativePath(Entry.LinkTarget).isEmpty()
                              : KVArcPath::LinkTargetInside(rel, Entry.LinkTarget);
    const QString target = Root + u'/' + rel;
    if (safe) safe = KVArcPath::ResolvesInside(Root, target.left(target.lastIndexOf(u'/')));
    return safe ? target : QString();
}
} // namespace

int TKVArkLib::CopyEntryData(TPass &P, bool &DataFailed)
{
    const void *block;
    size_t size;
    la_int64_t offset;
    for (;;) {
        const int rr = archive_read_data_block(P.Reader, &block, &size, &offset);
        if (rr == ARCHIVE_EOF) return aeNone;
        // A warning on the data is a damaged entry: a bad checksum, a wrong size.
        if (rr != ARCHIVE_OK) {
            DataFailed = true;
            const int code = CodeOfFailure(P.Reader, aeExtractFailed);
            Fail(code, QString::fromLocal8Bit(archive_error_string(P.Reader)));
            return code;
        }
        // More data than the header declares is cut by the writer with a warning.
        if (archive_write_data_block(P.Writer, block, size, offset) != ARCHIVE_OK) {
            const int code = WriteFailureCode(P.Writer);
            Fail(code, QString::fromLocal8Bit(archive_error_string(P.Writer)));
            return code;
        }
        *P.DoneBytes += size;
        if (FEvent) {
            const float percent =
                P.TotalBytes > 0 ? float(double(*P.DoneBytes) * 100.0 / double(P.TotalBytes)) : 0.0f;
            FEvent->OnProgressFile(percent, P.Stop);
            if (P.Stop) return aeStopped;
        }
    }
}

namespace {
// Why an entry could not be made under Name: a full disk, a name the drive refuses (a stick), or
// anything else.
int creationFailure(int Errno, bool SourceThere, const QByteArray &Name)
{
    if (Errno == ENOSPC) return aeDiskIsFull;
    return KVNamingError(Errno, SourceThere, AT_FDCWD, Name.constData()) == KVError::InvalidName
               ? aeNameRefused
               : aeCannotCreateFile;
}
} // namespace

int TKVArkLib::WriteEntry(TPass &P, archive_entry *E, const TKVArkEntry &Entry)
{
    if (Entry.Special) {
        // Device nodes, pipes and sockets have no place among extracted files.
        FSkipped << Entry.Path;
        if (FEvent) FEvent->OnError(aeSpecialEntry, &Entry);
        return aeNone;
    }
    const QString target = SafeTargetOf(P.Root, Entry);
    if (target.isEmpty()) {
        FRefused << Entry.Path;
        Fail(aeUnsafeEntry, Entry.Path);
        if (FEvent) FEvent->OnError(aeUnsafeEntry, &Entry);
        return aeUnsafeEntry;
    }
    if (FEvent) {
        FEvent->OnStartFile(Entry, P.Stop);
        if (P.Stop) return aeStopped;
    }
    const QByteArray targetBytes = KVEncodeName(target);
    struct stat st;
    const bool isDir = Entry.Attr & KVAttr::Directory;
    if (Exists(target, &st) && !(isDir && S_ISDIR(st.st_mode))) {
        TKVArkOverwrite mode = owOverwrite;
        if (FEvent) FEvent->OnAskOverwrite(Entry, target, mode);
        if (mode == owSkip) {
            *P.DoneBytes += Entry.Size;
            return aeNone;
        }
        // A link in the way is replaced, never written through; an empty folder gives way.
        if (isDir)
            ::unlink(targetBytes.constData());
        else if (S_ISDIR(st.st_mode))
            ::rmdir(targetBytes.constData());
    }
    // A file is written under a passing name beside its place and takes its name only once all
    // of it is there: a failed entry leaves nothing under its name.
    const QString part = isDir ? target : KVArcPath::PartNameBeside(target);
    const QByteArray partBytes = KVEncodeName(part);
    archive_entry_copy_pathname(E, partBytes.constData());
    if (Entry.HardLink)
        archive_entry_copy_hardlink(
            E, (P.RootBytes + '/' + KVEncodeName(KVArcPath::SafeRelativePath(Entry.LinkTarget))).constData());
    archive_entry_set_perm(E, archive_entry_perm(E) & 0777);
    archive_entry_set_uid(E, ::getuid());
    archive_entry_set_gid(E, ::getgid());
    int code = aeNone;
    bool dataFailed = false;
    if (archive_write_header(P.Writer, E) != ARCHIVE_OK) {
        code = creationFailure(archive_errno(P.Writer), true, isDir ? targetBytes : partBytes);
        Fail(code, QString::fromLocal8Bit(archive_error_string(P.Writer)));
    } else if (archive_entry_size(E) > 0 || !archive_entry_size_is_set(E)) {
        code = CopyEntryData(P, dataFailed);
    }
    const int finish = archive_write_finish_entry(P.Writer);
    if (finish != ARCHIVE_OK && code == aeNone) {
        code = WriteFailureCode(P.Writer);
        Fail(code, QString::fromLocal8Bit(archive_error_string(P.Writer)));
    }
    if (!isDir) {
        // A drive that stamps the time of naming on the file (fusefat) gets the entry's back.
        if (code == aeNone &&
            KVRenameKeepingTimes(AT_FDCWD, partBytes.constData(), AT_FDCWD, targetBytes.constData()) != 0) {
            struct stat part;
            code = creationFailure(errno, ::lstat(partBytes.constData(), &part) == 0, targetBytes);
            Fail(code, target);
        }
        if (code != aeNone) ::unlink(partBytes.constData());
    }
    if (code == aeNone && !Entry.LinkTarget.isEmpty() && !Entry.HardLink) *P.Links << target;
    // An encrypted entry that fails is most likely a password that passed the quick check by
    // chance: ask again and go on from this entry.
    if (dataFailed && Entry.Encrypted && FListed) {
        TKVArkPasswordResult result = prCancel;
        QByteArray password = FPassword;
        if (FEvent) FEvent->OnAskPassword(&Entry, apInvalid, result, password);
        if (result == prCancel) {
            P.Stop = true;
            return aeStopped;
        }
        FPassword = password;
        return RetryWithPassword;
    }
    return code;
}

bool TKVArkLib::ExtractWithTool(const QString &Root, const std::vector<bool> &Wanted)
{
    KVArcTool::TKVMoveResult result;
    std::vector<const TKVArkEntry *> wanted;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (Wanted[i]) wanted.push_back(&FEntries[i]);
    const int code = KVArcTool::ExtractAndMove(FBackend, ProgramFor(FBackend), FPath, FPassword, Root, wanted,
                                               FEvent, result);
    FRefused = result.Refused;
    FSkipped = result.Skipped;
    if (code != aeNone) {
        Fail(code, result.Error);
        if (FEvent && code != aeStopped) FEvent->OnError(code, nullptr);
        return false;
    }
    return FRefused.isEmpty();
}
