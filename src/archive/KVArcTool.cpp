/*
 * Runs the outside archiver programs and turns what they unpack into entries and placed files. Run
 * starts a command with a fixed time zone and locale and collects its merged output; Unpack builds
 * the extract command and maps a failed run through CodeOfRun. ListByExtracting unpacks into a
 * private scratch folder and walks it into entries. ExtractAndMove unpacks the same way, checks
 * each wanted entry against the scratch folder and Root, places it with PlaceMovedEntry, and after
 * the last one sets folder times and removes outside-leading links with FinishMovedEntries; the
 * scratch folder goes away with its QTemporaryDir.
 */
#include "archive/KVArcTool.h"

#include "archive/KVArcPathCheck.h"
#include "core/KorvabineStartup.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace KVArk;

namespace KVArcTool {

namespace {

// A folder under the program's temporary folder that only its owner can read, write or enter; null
// when there is no base folder or it cannot be made. The caller owns it.
std::unique_ptr<QTemporaryDir> PrivateScratch()
{
    const QString base = Korvabine::GetTempDirForProgram();
    if (base.isEmpty()) return nullptr;
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/arc-XXXXXX"));
    if (!dir->isValid()) return nullptr;
    QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Empty text when the path is not a link or cannot be read; the returned length, not a terminator,
// bounds the text.
QString ReadLink(const QString &Path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(KVEncodeName(Path).constData(), buffer, sizeof(buffer) - 1);
    return n > 0 ? KVDecodeName(QByteArray(buffer, int(n))) : QString();
}

int Unpack(TKVArkBackend Backend, const QString &Program, const QString &Archive, const QByteArray &Password,
           const QString &Folder, QString &Error)
{
    // A command line carries text only: an archive whose path holds bytes that are not UTF-8 is
    // handed over through a link with a plain name.
    QString path = QFileInfo(Archive).absoluteFilePath();
    std::unique_ptr<QTemporaryDir> alias;
    if (KVNameHasRawBytes(path)) {
        alias = PrivateScratch();
        // The link keeps the archive's last suffix, so a tool that picks the format by extension
        // still sees it; a suffix that itself holds raw bytes becomes "bin".
        const QString suffix = path.section(u'/', -1).section(u'.', -1);
        const QString link = (alias ? alias->path() : QString()) + QStringLiteral("/archive.") +
                             (KVNameHasRawBytes(suffix) ? QStringLiteral("bin") : suffix);
        // alias lives until this function returns, so the link stays for the whole run and is
        // removed with its folder afterwards.
        if (!alias || ::symlink(KVEncodeName(path).constData(), KVEncodeName(link).constData()) != 0) {
            Error = QStringLiteral("No private scratch folder");
            return aeCannotCreateFile;
        }
        path = link;
    }
    const TKVToolRun run = Run(KVArcCmd::ToolExtractCommand(Backend, Program, path, Folder, Password));
    // Only the last 2000 bytes of output are kept as the error text, on success as well.
    Error = QString::fromLocal8Bit(run.Output.right(2000));
    if (!run.Started) return aeToolFailed;
    // A non-zero exit is mapped by the tool's words; the password flag tells a wrong password from
    // a missing one.
    return run.ExitCode == 0 ? int(aeNone) : CodeOfRun(run, !Password.isEmpty());
}

// The names in a folder by their bytes, sorted.
QStringList NamesIn(const QString &Folder)
{
    QStringList names;
    DIR *dir = ::opendir(KVEncodeName(Folder).constData());
    if (!dir) return names;
    while (const dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        // Skips only "." and ".."; other names starting with a dot are kept.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        names << KVDecodeName(QByteArray(n));
    }
    ::closedir(dir);
    // Sorting gives a listing order that does not depend on the directory's own order.
    names.sort();
    return names;
}

// Depth first: a folder's entry is pushed before its contents. lstat means links are recorded with
// their target and never followed; a name that vanishes before lstat is skipped.
void Walk(const QString &Root, const QString &Rel, std::vector<TKVArkEntry> &Out)
{
    const QStringList names = NamesIn(Rel.isEmpty() ? Root : Root + u'/' + Rel);
    for (const QString &name : names) {
        const QString rel = Rel.isEmpty() ? name : Rel + u'/' + name;
        struct stat st;
        if (::lstat(KVEncodeName(Root + u'/' + rel).constData(), &st) != 0) continue;
        TKVArkEntry e;
        e.Path = rel;
        e.Time = KVFileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        e.Attr = KVAttributesFromStat(st, name);
        // Links keep their target, devices, pipes and sockets are marked Special, and only regular
        // files get a size, with PackedSize set equal to Size.
        if (S_ISLNK(st.st_mode))
            e.LinkTarget = ReadLink(Root + u'/' + rel);
        else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            e.Special = true;
        else if (S_ISREG(st.st_mode))
            e.Size = e.PackedSize = quint64(st.st_size);
        Out.push_back(e);
        if (S_ISDIR(st.st_mode)) Walk(Root, rel, Out);
    }
}

bool CopyFileData(const QString &From, const QString &To, mode_t Mode)
{
    // O_NOFOLLOW on both ends makes open fail when the last part of either name is a link; O_EXCL
    // makes it fail when To already exists.
    const int in = ::open(KVEncodeName(From).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(KVEncodeName(To).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           Mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Copies through a 1 MiB buffer; a short write counts as failure rather than being retried.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buffer.data(), size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // close on the output is checked too, since a write error may show only then.
    return ::close(out) == 0 && ok;
}

} // namespace

bool ProgramExists(const QString &Program)
{
    // A name with a slash is taken as a path and must be executable; a bare name is searched for
    // on PATH.
    if (Program.contains(u'/')) return QFileInfo(Korvabine::KVQtPath(Program)).isExecutable();
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

TKVToolRun Run(const KVArcCmd::TKVToolCommand &Command)
{
    TKVToolRun result;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // UTC and the C.UTF-8 locale keep the tool's times and messages in one form; CodeOfRun matches
    // its output by English words.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // By its bytes: Qt's own working folder would change a name that is not UTF-8.
    const QByteArray folder = KVEncodeName(Command.WorkingFolder);
    // With no working folder the child starts at the root.
    if (folder.isEmpty()) process.setWorkingDirectory(QDir::rootPath());
    if (!folder.isEmpty() || Command.PrivateFiles)
        process.setChildProcessModifier([folder, privateFiles = Command.PrivateFiles] {
            if (privateFiles) ::umask(077);
            if (!folder.isEmpty() && ::chdir(folder.constData()) != 0) ::_exit(127);
        });
    process.start(Command.Program, Command.Arguments);
    // Both waits are without limit, so a tool that never ends blocks this call.
    if (!process.waitForStarted(-1)) return result;
    result.Started = true;
    // Input is written once and the channel closed, so a tool reading standard input sees its end.
    if (!Command.Input.isEmpty()) process.write(Command.Input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    result.Output = process.readAll();
    // A crash gives -1, which is not 0 and so counts as failure.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

int CodeOfRun(const TKVToolRun &Run, bool HadPassword)
{
    if (!Run.Started) return aeToolFailed;
    // Matched without its first letter so that "Password" and "password" both hit.
    if (Run.Output.contains("assword")) // "Wrong password", "password" prompts and the like
        return HadPassword ? aeInvalidPassword : aePasswordNeeded;
    if (Run.Output.contains("No space left")) return aeDiskIsFull;
    return aeToolFailed;
}

int ListByExtracting(TKVArkBackend Backend, const QString &Program, const QString &Archive,
                     const QByteArray &Password, TKVToolListing &Listing)
{
    auto scratch = PrivateScratch();
    if (!scratch) {
        Listing.Error = QStringLiteral("No private scratch folder");
        return aeCannotCreateFile;
    }
    const int code = Unpack(Backend, Program, Archive, Password, scratch->path(), Listing.Error);
    if (code != aeNone) return code;
    Walk(scratch->path(), QString(), Listing.Entries);
    // The walked listing carries no encryption flag: with a password given, each entry that is not
    // a folder is marked encrypted.
    if (!Password.isEmpty())
        for (TKVArkEntry &e : Listing.Entries)
            e.Encrypted = !(e.Attr & KVAttr::Directory);
    return aeNone;
}

namespace {
// What the move from the scratch folder has placed so far, for the work done after the last entry.
struct TPlacedEntries
{
    // Full target paths of links made, judged only after every entry is placed.
    QStringList Links;
    // Target bytes of each folder with the archive's modified time, for setting times last.
    std::vector<std::pair<QByteArray, struct timespec>> Folders;
    // Bytes of regular files attempted, for progress; counted even when placing fails.
    quint64 Done = 0;
};

// Makes the folder, link or file at Target from the unpacked Source; false with errno set.
bool PlaceMovedEntry(const QString &Source, const QString &Target, const struct stat &St,
                     const QString &LinkTarget, TPlacedEntries &Placed)
{
    const QByteArray targetBytes = KVEncodeName(Target);
    bool ok = true;
    if (S_ISDIR(St.st_mode)) {
        // An existing folder counts as made, so its time is still set later.
        ok = ::mkdir(targetBytes.constData(), 0777) == 0 || errno == EEXIST;
        if (ok) Placed.Folders.emplace_back(targetBytes, St.st_mtim);
    } else if (S_ISLNK(St.st_mode)) {
        ok = ::symlink(KVEncodeName(LinkTarget).constData(), targetBytes.constData()) == 0;
        if (ok) Placed.Links << Target;
    } else {
        // Written under a passing name, and named only once complete.
        const QString part = KVArcPath::PartNameBeside(Target);
        const QByteArray partBytes = KVEncodeName(part);
        ok = CopyFileData(Source, part, St.st_mode);
        if (ok) {
            // Access and modified times of the unpacked file are set on the part name before the
            // rename, which keeps them.
            const struct timespec times[2] = {St.st_atim, St.st_mtim};
            ::utimensat(AT_FDCWD, partBytes.constData(), times, AT_SYMLINK_NOFOLLOW);
            ok = ::rename(partBytes.constData(), targetBytes.constData()) == 0;
        }
        if (!ok) {
            // errno is saved over the unlink so the caller's ENOSPC check sees the first failure.
            const int err = errno;
            ::unlink(partBytes.constData());
            errno = err;
        }
        Placed.Done += quint64(St.st_size);
    }
    return ok;
}

void FinishMovedEntries(const QString &Root, const TPlacedEntries &Placed, TKVMoveResult &Result)
{
    // Folder times last, deepest first: writing into a folder changes its time.
    for (auto it = Placed.Folders.rbegin(); it != Placed.Folders.rend(); ++it) {
        const struct timespec times[2] = {it->second, it->second};
        ::utimensat(AT_FDCWD, it->first.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    // A later entry can change where an earlier link leads, so links are judged only now; one
    // resolving outside Root is removed and reported by its path under Root.
    for (const QString &link : Placed.Links)
        if (!KVArcPath::ResolvesInside(Root, link)) {
            ::unlink(KVEncodeName(link).constData());
            Result.Refused << link.mid(Root.size() + 1);
        }
}
} // namespace

int ExtractAndMove(TKVArkBackend Backend, const QString &Program, const QString &Archive,
                   const QByteArray &Password, const QString &Root,
                   const std::vector<const TKVArkEntry *> &Wanted, IKVArkEvent *Event, TKVMoveResult &Result)
{
    auto scratch = PrivateScratch();
    if (!scratch) {
        Result.Error = QStringLiteral("No private scratch folder");
        return aeCannotCreateFile;
    }
    const QString from = scratch->path();
    const int code = Unpack(Backend, Program, Archive, Password, from, Result.Error);
    if (code != aeNone) return code;
    // total sums the sizes the archive listed; progress compares placed.Done against it.
    quint64 total = 0;
    for (const TKVArkEntry *e : Wanted)
        total += e->Size;
    TPlacedEntries placed;
    bool stop = false;
    int failure = aeNone;
    for (const TKVArkEntry *e : Wanted) {
        const QString rel = KVArcPath::SafeRelativePath(e->Path);
        const QString source = from + u'/' + rel;
        const QString target = Root + u'/' + rel;
        struct stat st;
        // An entry passes only with a clean relative name, something the tool actually wrote, and
        // a parent folder whose links stay inside the scratch folder.
        bool safe = !rel.isEmpty() && ::lstat(KVEncodeName(source).constData(), &st) == 0 &&
                    KVArcPath::ResolvesInside(from, source.left(source.lastIndexOf(u'/')));
        QString linkTarget;
        // A link is read back from scratch and judged by name against its own folder.
        if (safe && S_ISLNK(st.st_mode)) {
            linkTarget = ReadLink(source);
            safe = KVArcPath::LinkTargetInside(rel, linkTarget);
        }
        // The target's parent is resolved on disk now, so a link placed earlier in Root cannot
        // carry this entry elsewhere.
        if (safe) safe = KVArcPath::ResolvesInside(Root, target.left(target.lastIndexOf(u'/')));
        if (!safe) {
            Result.Refused << e->Path;
            if (Event) Event->OnError(aeUnsafeEntry, e);
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            // Device nodes, pipes and sockets have no place among extracted files.
            Result.Skipped << e->Path;
            if (Event) Event->OnError(aeSpecialEntry, e);
            continue;
        }
        if (Event) {
            Event->OnStartFile(*e, stop);
            if (stop) break;
        }
        struct stat existing;
        const QByteArray targetBytes = KVEncodeName(target);
        if (::lstat(targetBytes.constData(), &existing) == 0 &&
            !(S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode))) {
            // Two folders merge; any other clash asks Event, overwriting when there is none. A
            // non-empty folder in the way stays, and placing the entry then fails.
            TKVArkOverwrite mode = owOverwrite;
            if (Event) Event->OnAskOverwrite(*e, target, mode);
            if (mode == owSkip) continue;
            // A link in the way is replaced, never written through; an empty folder gives way.
            if (!S_ISDIR(existing.st_mode))
                ::unlink(targetBytes.constData());
            else if (!S_ISDIR(st.st_mode))
                ::rmdir(targetBytes.constData());
        }
        // The result is not checked: a missing parent shows up as a failure of PlaceMovedEntry.
        KVArcPath::MakeFolders(target.left(target.lastIndexOf(u'/')));
        const bool ok = PlaceMovedEntry(source, target, st, linkTarget, placed);
        if (!ok) {
            // failure keeps the last error while the loop goes on with the next entry.
            failure = errno == ENOSPC ? aeDiskIsFull : aeCannotCreateFile;
            if (Event) Event->OnError(failure, e);
        }
        if (Event) {
            Event->OnCompleteFile(*e, ok ? 0 : failure);
            // Example: 30 of 120 bytes done reports 25.
            if (total > 0) Event->OnProgressFile(float(double(placed.Done) * 100.0 / double(total)), stop);
            if (stop) break;
        }
    }
    // Runs after a stop too, so folders placed so far get their times and outside-leading links
    // are removed.
    FinishMovedEntries(Root, placed, Result);
    if (stop) return aeStopped;
    return failure;
}

} // namespace KVArcTool
