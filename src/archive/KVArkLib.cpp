#include "archive/KVArkLib.h"
#include "archive/KVArkHandles.h"
#include "archive/KVXzSource.h"

#include "archive/KVArcCommandLine.h"
#include "archive/KVArcPathCheck.h"
#include "archive/KVArcTool.h"
#include "core/KorvabineStartup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// Opens a reader over the volumes; the password (UTF-8) is offered for encrypted entries.
TReader OpenReader(const QStringList &Volumes, const QByteArray &Password, QString &Error)
{
    TReader a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    // A lone compressed file (".bz2", ".Z") reads as one entry.
    archive_read_support_format_raw(a.get());
    if (!Password.isEmpty()) archive_read_add_passphrase(a.get(), Password.constData());
    if (Volumes.size() == 1 && IsXzFile(Volumes.first())) {
        if (!OpenXzSource(a.get(), Volumes.first(), Error)) return TReader();
        return a;
    }
    std::vector<QByteArray> names;
    for (const QString &v : Volumes)
        names.push_back(QFile::encodeName(v));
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

QString EntryPath(archive_entry *e)
{
    const char *utf8 = archive_entry_pathname_utf8(e);
    QString path = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(e));
    while (path.endsWith(u'/'))
        path.chop(1);
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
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
        const char *t = archive_entry_symlink_utf8(e);
        r.LinkTarget = t ? QString::fromUtf8(t) : QFile::decodeName(archive_entry_symlink(e));
    }
    if (const char *h = archive_entry_hardlink(e)) {
        const char *t = archive_entry_hardlink_utf8(e);
        r.HardLink = true;
        r.LinkTarget = t ? QString::fromUtf8(t) : QFile::decodeName(h);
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

QString RealFolder(const QString &Folder)
{
    if (!QDir().mkpath(Folder)) return QString();
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(Folder).constData(), buffer)) return QString();
    return QFile::decodeName(QByteArray(buffer));
}

bool Exists(const QString &Path, struct stat *St)
{
    return ::lstat(QFile::encodeName(Path).constData(), St) == 0;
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
    QStringList out;
    if (const auto m = split7z.match(name); m.hasMatch()) {
        for (int i = 1; i < 1000; ++i) {
            const QString v =
                folder + u'/' + m.captured(1) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            if (!QFileInfo::exists(v)) break;
            out << v;
        }
        return out.isEmpty() ? QStringList{Path} : out;
    }
    if (const auto m = rarPart.match(name); m.hasMatch()) {
        const QString base = folder + u'/' + m.captured(1);
        for (const char *ext : {".rar", ".RAR"})
            if (QFileInfo::exists(base + QLatin1String(ext))) {
                out << base + QLatin1String(ext);
                break;
            }
        for (int i = 0; i < 100; ++i) {
            const QString v = base + QStringLiteral(".r%1").arg(i, 2, 10, QLatin1Char('0'));
            if (!QFileInfo::exists(v)) break;
            out << v;
        }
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
    FEntries.clear();
    FExtractList.clear();
}

bool TKVArkLib::IsEncryptedArchive() const
{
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
    FVolumes = VolumesOf(Path);
    if (!QFileInfo(Path).isFile()) {
        Fail(aeCannotOpenFile, QStringLiteral("No such file"));
        return false;
    }
    const QString lower = Path.toLower();
    if (lower.endsWith(QLatin1String(".arj"))) return OpenWithTool(abArj);
    if (lower.endsWith(QLatin1String(".alz"))) return OpenWithTool(abUnalz);
    if (!OpenWithLibrary()) return false;
    // Encrypted 7z and RAR entries are beyond the library; the outside tool reads them.
    if (IsEncryptedArchive() && !lower.endsWith(QLatin1String(".zip"))) return OpenWithTool(ab7z);
    return true;
}

bool TKVArkLib::OpenWithLibrary()
{
    FBackend = abLibrary;
    QString error;
    TReader a = OpenReader(FVolumes, FPassword, error);
    if (!a) {
        const bool unknown = error.contains(QLatin1String("Unrecognized"), Qt::CaseInsensitive);
        Fail(unknown ? aeUnsupportedArchive : aeCannotOpenFile, error);
        // A format only the outside tool knows (encrypted RAR headers and the like).
        if (unknown && !FPath.toLower().endsWith(QLatin1String(".zip")) && OpenWithTool(ab7z)) return true;
        if (FLastError == aeToolFailed) Fail(aeUnsupportedArchive, error);
        return false;
    }
    archive_entry *e = nullptr;
    qint64 lastPos = 0;
    int r;
    while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        TKVArkEntry entry = EntryOf(e);
        const qint64 pos = archive_read_header_position(a.get());
        if (!FEntries.empty() && pos > lastPos) FEntries.back().PackedSize = quint64(pos - lastPos);
        lastPos = pos;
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
        const QString text = QString::fromLocal8Bit(archive_error_string(a.get()));
        const int code = CodeOfFailure(a.get(), FEntries.empty() ? aeCannotOpenFile : aeExtractFailed);
        // Encrypted headers: the outside tool may read what the library cannot.
        if ((code == aePasswordNeeded || code == aeInvalidPassword || code == aeUnsupportedArchive) &&
            !FPath.toLower().endsWith(QLatin1String(".zip"))) {
            FEntries.clear();
            if (OpenWithTool(ab7z)) return true;
            // Neither reads it: say what the library found, not that the tool failed.
            if (FLastError == aeToolFailed || FLastError == aeUnsupportedArchive) Fail(code, text);
            return false;
        }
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
    FOpened = true;
    return true;
}

bool TKVArkLib::OpenWithTool(TKVArkBackend Backend)
{
    FBackend = Backend;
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
    return Extract(Folder, std::vector<bool>(FEntries.size(), true));
}

bool TKVArkLib::ExtractMultiFileTo(const QString &Folder)
{
    std::vector<bool> wanted(FEntries.size(), false);
    for (int i : FExtractList)
        wanted[size_t(i)] = true;
    return Extract(Folder, wanted);
}

bool TKVArkLib::Extract(const QString &Folder, const std::vector<bool> &Wanted)
{
    FLastError = 0;
    FLastErrorText.clear();
    FRefused.clear();
    if (!FOpened) {
        Fail(aeCannotOpenFile);
        return false;
    }
    if (!EnsurePassword(Wanted)) return false;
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
    TReader a = OpenReader(FVolumes, FPassword, error);
    if (!a) return aeCannotOpenFile;
    archive_entry *e = nullptr;
    for (int i = 0; archive_read_next_header(a.get(), &e) == ARCHIVE_OK; ++i) {
        if (i != EntryIndex) continue;
        char buffer[4096];
        // A wrong password shows at the first read; a traditional ZIP password that passes the
        // one-byte check shows at the end, as a bad checksum, so small entries are read whole.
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

bool TKVArkLib::ExtractWithLibrary(const QString &Root, const std::vector<bool> &Wanted)
{
    QString error;
    TReader a = OpenReader(FVolumes, FPassword, error);
    if (!a) {
        Fail(aeCannotOpenFile, error);
        if (FEvent) FEvent->OnError(aeCannotOpenFile, nullptr);
        return false;
    }
    TWriter w(archive_write_disk_new());
    // No owner, no set-id or sticky bits: permissions come through the umask only.
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_UNLINK);

    quint64 totalBytes = 0, doneBytes = 0;
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (Wanted[i]) totalBytes += FEntries[i].Size;
    const QByteArray rootBytes = QFile::encodeName(Root);
    QStringList createdLinks;
    bool ok = true;
    bool stop = false;
    archive_entry *e = nullptr;
    std::vector<char> buffer(ReadBlock);
    int r;
    for (size_t i = 0; !stop && (r = archive_read_next_header(a.get(), &e)) != ARCHIVE_EOF; ++i) {
        if (r < ARCHIVE_WARN) {
            Fail(CodeOfFailure(a.get(), aeExtractFailed),
                 QString::fromLocal8Bit(archive_error_string(a.get())));
            if (FEvent) FEvent->OnError(FLastError, nullptr);
            ok = false;
            break;
        }
        if (i >= FEntries.size() || !Wanted[i]) continue;
        const TKVArkEntry &entry = FEntries[i];
        const QString rel = KVArcPath::SafeRelativePath(entry.Path);
        bool safe = !rel.isEmpty();
        if (safe && !entry.LinkTarget.isEmpty())
            safe = entry.HardLink ? !KVArcPath::SafeRelativePath(entry.LinkTarget).isEmpty()
                                  : KVArcPath::LinkTargetInside(rel, entry.LinkTarget);
        const QString target = Root + u'/' + rel;
        if (safe) safe = KVArcPath::ResolvesInside(Root, target.left(target.lastIndexOf(u'/')));
        if (!safe) {
            FRefused << entry.Path;
            Fail(aeUnsafeEntry, entry.Path);
            if (FEvent) FEvent->OnError(aeUnsafeEntry, &entry);
            ok = false;
            continue;
        }
        if (FEvent) {
            FEvent->OnStartFile(entry, stop);
            if (stop) break;
        }
        struct stat st;
        const bool isDir = entry.Attr & KVAttr::Directory;
        if (Exists(target, &st) && !(isDir && S_ISDIR(st.st_mode))) {
            TKVArkOverwrite mode = owOverwrite;
            if (FEvent) FEvent->OnAskOverwrite(entry, target, mode);
            if (mode == owSkip) {
                doneBytes += entry.Size;
                continue;
            }
            // Never write through what stands there: a link is replaced, not followed.
            if (!S_ISDIR(st.st_mode)) ::unlink(QFile::encodeName(target).constData());
        }
        const QByteArray targetBytes = QFile::encodeName(target);
        archive_entry_copy_pathname(e, targetBytes.constData());
        if (entry.HardLink)
            archive_entry_copy_hardlink(
                e, (rootBytes + '/' + QFile::encodeName(KVArcPath::SafeRelativePath(entry.LinkTarget)))
                       .constData());
        archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
        archive_entry_set_uid(e, ::getuid());
        archive_entry_set_gid(e, ::getgid());
        if (archive_write_header(w.get(), e) < ARCHIVE_WARN) {
            const int code = archive_errno(w.get()) == ENOSPC ? aeDiskIsFull : aeCannotCreateFile;
            Fail(code, QString::fromLocal8Bit(archive_error_string(w.get())));
            if (FEvent) FEvent->OnError(code, &entry);
            ok = false;
            continue;
        }
        if (!entry.LinkTarget.isEmpty() && !entry.HardLink) createdLinks << target;
        int entryError = aeNone;
        if (archive_entry_size(e) > 0 || !archive_entry_size_is_set(e)) {
            const void *block;
            size_t size;
            la_int64_t offset;
            for (;;) {
                const int rr = archive_read_data_block(a.get(), &block, &size, &offset);
                if (rr == ARCHIVE_EOF) break;
                if (rr < ARCHIVE_WARN) {
                    entryError = CodeOfFailure(a.get(), aeExtractFailed);
                    Fail(entryError, QString::fromLocal8Bit(archive_error_string(a.get())));
                    break;
                }
                if (archive_write_data_block(w.get(), block, size, offset) < ARCHIVE_WARN) {
                    entryError = archive_errno(w.get()) == ENOSPC ? aeDiskIsFull : aeWriteFailed;
                    Fail(entryError, QString::fromLocal8Bit(archive_error_string(w.get())));
                    break;
                }
                doneBytes += size;
                if (FEvent && totalBytes > 0) {
                    FEvent->OnProgressFile(float(double(doneBytes) * 100.0 / double(totalBytes)), stop);
                    if (stop) break;
                }
            }
        }
        if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN && entryError == aeNone) {
            entryError = aeWriteFailed;
            Fail(entryError, QString::fromLocal8Bit(archive_error_string(w.get())));
        }
        if (entryError != aeNone) {
            ok = false;
            if (FEvent) FEvent->OnError(entryError, &entry);
        }
        if (FEvent) FEvent->OnCompleteFile(entry, entryError);
    }
    archive_write_close(w.get());
    // Links are judged again once all exist: one may change where an earlier one leads.
    for (const QString &link : createdLinks) {
        if (!KVArcPath::ResolvesInside(Root, link)) {
            ::unlink(QFile::encodeName(link).constData());
            FRefused << link.mid(Root.size() + 1);
            Fail(aeUnsafeEntry, link);
            ok = false;
        }
    }
    if (stop) {
        Fail(aeStopped);
        return false;
    }
    return ok;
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
    if (code != aeNone) {
        Fail(code, result.Error);
        if (FEvent && code != aeStopped) FEvent->OnError(code, nullptr);
        return false;
    }
    return FRefused.isEmpty();
}
