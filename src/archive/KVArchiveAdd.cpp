#include "archive/KVArchive.h"

#include "archive/KVArcCommandLine.h"
#include "archive/KVArcTool.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "operations/KVFileIO.h"
#include "operations/KVPartNames.h"
#include "shell/KVRenameAt.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

using namespace KVArk;
using Korvabine::KVMoveNoReplace;
using Korvabine::KVMoveReplacing;
using Korvabine::KVTempSibling;
using Korvabine::TKVPartRecord;

namespace {

// The access list of a file as the system stores it; copied whole, never taken apart.
constexpr char AccessListName[] = "system.posix_acl_access";

// What an archive updated in place of the old one takes of it, read from one descriptor.
struct TOldArchive
{
    struct stat St = {};
    QByteArray AccessList;   // empty: it has none
    bool ListUnread = false; // it may have one, which could not be read
};

// The access list of Fd into List (empty when it has none); false when it could not be read.
bool ReadAccessList(int Fd, QByteArray &List)
{
    List.clear();
    // The list may grow between asking its size and reading it: ask again then.
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = ::fgetxattr(Fd, AccessListName, nullptr, 0);
        if (size < 0) return errno == ENODATA || errno == EOPNOTSUPP;
        List.resize(size);
        const ssize_t read = ::fgetxattr(Fd, AccessListName, List.data(), size_t(size));
        if (read >= 0) {
            List.resize(read);
            return true;
        }
        if (errno != ERANGE) break;
    }
    List.clear();
    return false;
}

// The archive at Path as it is before the update; false when there is nothing of that name.
bool ReadOldArchive(const QString &Path, TOldArchive &Old)
{
    const QByteArray name = KVEncodeName(Path);
    if (::stat(name.constData(), &Old.St) != 0) return false;
    // Only a regular file is updated; opening anything else could stall or act on a device.
    if (!S_ISREG(Old.St.st_mode)) return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // One the user may not open still shuts others out in ways not known here.
    Old.ListUnread = fd < 0 || ::fstat(fd, &Old.St) != 0 || !ReadAccessList(fd, Old.AccessList);
    if (fd >= 0) ::close(fd);
    return true;
}

enum TModeTaken { mtTaken, mtOwnerOnly, mtFailed };

// What an archive made in the place of another takes of the old one: its permission bits, its
// access list, and its group where the user may give it. Where the group cannot be kept, its
// members may do no more than everyone may; where the access list cannot be carried over (the
// group changed, the file system keeps none, the user may not set it), only the owner may use the
// archive: nobody reads the new archive who could not read the old one.
TModeTaken TakeArchiveMode(int Fd, const TOldArchive &Old)
{
    mode_t mode = Old.St.st_mode & 0777;
    struct stat now;
    const bool groupKept = ::fchown(Fd, uid_t(-1), Old.St.st_gid) == 0 ||
                           (::fstat(Fd, &now) == 0 && now.st_gid == Old.St.st_gid);
    if (!groupKept) mode = (mode & ~mode_t(S_IRWXG)) | (mode & ((mode & S_IRWXO) << 3));
    bool listKept = !Old.ListUnread;
    if (listKept && !Old.AccessList.isEmpty())
        // Its entry for the owning group means the old group only.
        listKept = groupKept && ::fsetxattr(Fd, AccessListName, Old.AccessList.constData(),
                                            size_t(Old.AccessList.size()), 0) == 0;
    else if (listKept)
        // A list the folder's default gave the new file is not the old one's.
        listKept = ::fremovexattr(Fd, AccessListName) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
    if (!listKept) mode &= S_IRWXU;
    // With a list in place these bits are its own mask and others' entry: the same as the old ones.
    if (::fchmod(Fd, mode) != 0) {
        // A file system that fixes every file's mode (FAT) is fine as long as it opens up nothing more.
        if (::fstat(Fd, &now) != 0 || (now.st_mode & 0777 & ~mode) != 0) return mtFailed;
    }
    return listKept ? mtTaken : mtOwnerOnly;
}

// The archive Path as the archiver left it gets the old one's permissions back.
TModeTaken RestoreArchiveMode(const QString &Path, const TOldArchive &Old)
{
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // One the archiver wrote in place, without letting us read it, keeps the mode it had.
    if (fd < 0) return mtTaken;
    struct stat st;
    TModeTaken taken = mtFailed;
    if (::fstat(fd, &st) == 0) taken = S_ISREG(st.st_mode) ? TakeArchiveMode(fd, Old) : mtTaken;
    ::close(fd);
    return taken;
}

QString AccessListLostText(const QString &Archive)
{
    return Korvabine::KVFormat(
        Korvabine::KVLoadStr(QStringLiteral("MSG_ARC_ACCESS_LIST_LOST"),
                             QStringLiteral("The access list of %s could not be carried over to the updated "
                                            "archive, so only you may open it now.")),
        Archive);
}

} // namespace

bool TKVArchive::Add()
{
    const QString name = FFileName.section(u'/', -1).toLower();
    if (name.endsWith(QLatin1String(".arj"))) return AddOutside(KVArcCmd::ofARJ);
    if (name.endsWith(QLatin1String(".alz"))) return AddOutside(KVArcCmd::ofALZ);
    if (name.endsWith(QLatin1String(".zip"))) return AddZIP();
    if (name.endsWith(QLatin1String(".rar"))) return AddOutside(KVArcCmd::ofRAR);
    if (name.endsWith(QLatin1String(".7z"))) return AddOutside(KVArcCmd::of7z);
    return false;
}

bool TKVArchive::NameRefused(const QString &Archive)
{
    // An archive already of that name is one the drive took.
    if (!KVDriveRefusesName(AT_FDCWD, KVEncodeName(Archive).constData())) return false;
    TellNameRefused(Archive);
    return true;
}

void TKVArchive::TellNameRefused(const QString &Archive)
{
    FLastError = aeNameRefused;
    ShowErrorMessage(KVEscapeLabelText(KVNameNotAcceptedText(Archive)));
}

bool TKVArchive::AddZIP()
{
    if (FFileList.isEmpty()) return true;
    TKVArkCompressor compressor;
    TOldArchive old;
    const bool exists = ReadOldArchive(FFileName, old);
    if (!exists && NameRefused(FFileName)) return false;
    if (exists) {
        if (!FArkLib.IsOpened() && !FArkLib.Open(FFileName, FPassword)) {
            FLastError = FArkLib.GetLastError();
            ShowErrorText(FLastError);
            return false;
        }
        compressor.SetArchiveBase(&FArkLib);
    }
    compressor.SetEvent(this);
    compressor.SetOption(FLevel == 0 ? 9 : FLevel == 2 ? 0 : -1, FPassword);
    QStringList entries;
    if (!EntriesToAdd(atZIP, true, entries)) return false;
    // Names inside the archive are relative to the folder of the first chosen path.
    const QString first = QFileInfo(FFileList.first()).absoluteFilePath();
    const int cut = int(first.lastIndexOf(u'/')) + 1;
    int files = 0;
    for (const QString &entry : std::as_const(entries)) {
        struct stat st;
        const bool folder = ::lstat(KVEncodeName(entry).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        // Folders go in too, so that an empty one is not lost.
        if (compressor.AddFileItem(entry, entry.mid(cut)) && !folder) ++files;
    }
    BeginRunErrors();
    DoProgress(psTotalBytes, QString(), compressor.GetTotalSize());
    DoProgress(psFileCount, QString(), quint64(files));
    // Written under a new name of its own beside the archive, made here and never a link, and put
    // in the archive's place only when whole and on the disk: an existing file of any name is
    // never written through, and the old archive stays as it was until then. The copy of an
    // existing archive is the user's alone until it has the old one's permissions.
    QString temporary;
    int fd = -1;
    // Names of this pattern that nobody claims are cleared as left by a program that was killed.
    // A name that no record holds would stay for good after a kill: none is made then.
    TKVPartRecord claim;
    const bool claimed = claim.ClaimFolderOf(FFileName);
    for (int tries = 0; claimed && fd < 0 && tries < 100; ++tries) {
        temporary = KVTempSibling(FFileName);
        fd = ::open(KVEncodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    const bool created = fd >= 0;
    TModeTaken taken = mtTaken;
    bool ok = created && compressor.CreateArchive(fd) &&
              (!exists || (taken = TakeArchiveMode(fd, old)) != mtFailed) && ::fsync(fd) == 0;
    if (created && ::close(fd) != 0) ok = false;
    quint32 named = 0;
    if (ok) {
        if (exists) FArkLib.Close();
        // A new archive never takes the place of a file that came meanwhile.
        named = exists ? KVMoveReplacing(temporary, FFileName) : KVMoveNoReplace(temporary, FFileName);
        ok = named == 0;
    }
    if (!ok && created) ::unlink(KVEncodeName(temporary).constData());
    // A drive that did not let the probe tell may still refuse the name at last.
    const bool refused = named == KVError::InvalidName;
    if (!ok) {
        FLastError = !created                    ? int(aeCannotCreateFile)
                     : refused                   ? int(aeNameRefused)
                     : compressor.GetLastError() ? compressor.GetLastError()
                                                 : int(aeWriteFailed);
        if (FLastError != aeStopped && !refused) OnError(FLastError, nullptr);
    }
    DoProgress(psFinished, QString(), 0);
    ShowRunErrors();
    if (refused) TellNameRefused(FFileName);
    if (ok && taken == mtOwnerOnly) ShowErrorMessage(AccessListLostText(FFileName));
    return ok;
}

namespace {

// What lies in the archive's folder under the archive's name or its volumes' names, with size,
// time and inode: an archiver that ends well changed at least one of them.
QStringList ArchiveTrace(const QString &Archive)
{
    const int slash = Archive.lastIndexOf(u'/');
    const QString folder = Archive.left(slash);
    QString stem = Archive.mid(slash + 1);
    if (const int dot = stem.lastIndexOf(u'.'); dot > 0) stem.truncate(dot);
    QStringList trace;
    QStringList names;
    TKVArchive::FilesInFolder(folder, names, false, false);
    for (const QString &path : names) {
        if (!path.mid(slash + 1).startsWith(stem)) continue;
        struct stat st;
        if (::lstat(KVEncodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        trace << QStringLiteral("%1|%2|%3.%4|%5")
                     .arg(path)
                     .arg(qint64(st.st_size))
                     .arg(qint64(st.st_mtim.tv_sec))
                     .arg(qint64(st.st_mtim.tv_nsec))
                     .arg(quint64(st.st_ino));
    }
    trace.sort();
    return trace;
}

// What an entry is, for a message saying why it cannot be stored.
QString KindOf(quint32 Mode)
{
    switch (Mode & S_IFMT) {
    case S_IFLNK:
        return Korvabine::KVLoadStr(QStringLiteral("KIND_LINK"), QStringLiteral("a symbolic link"));
    case S_IFIFO:
        return Korvabine::KVLoadStr(QStringLiteral("KIND_PIPE"), QStringLiteral("a pipe"));
    case S_IFSOCK:
        return Korvabine::KVLoadStr(QStringLiteral("KIND_SOCKET"), QStringLiteral("a socket"));
    default:
        return Korvabine::KVLoadStr(QStringLiteral("KIND_DEVICE"), QStringLiteral("a device"));
    }
}

} // namespace

bool TKVArchive::EntriesToAdd(int Type, bool Recursive, QStringList &Entries)
{
    QStringList unreadable;
    for (const QString &chosen : std::as_const(FFileList)) {
        const QString full = QFileInfo(chosen).absoluteFilePath();
        Entries << full;
        struct stat st;
        if (::lstat(KVEncodeName(full).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            FilesInFolder(full, Entries, Recursive, Recursive, &unreadable);
    }
    QString problem;
    for (const QString &entry : std::as_const(Entries)) {
        struct stat st;
        if (!unreadable.isEmpty() || ::lstat(KVEncodeName(entry).constData(), &st) != 0) {
            FLastError = aeCannotReadFile;
            problem = Korvabine::KVFormat(
                Korvabine::KVLoadStr(
                    QStringLiteral("MSG_ARC_UNREADABLE"),
                    QStringLiteral("%s cannot be read, so it cannot be added; nothing was added.")),
                unreadable.isEmpty() ? entry : unreadable.first());
            break;
        }
        if (!KVArcCmd::FormatStores(Type, st.st_mode)) {
            FLastError = aeCannotStore;
            problem = Korvabine::KVFormat(
                Korvabine::KVLoadStr(
                    QStringLiteral("MSG_ARC_CANNOT_STORE"),
                    QStringLiteral("%s is %s, which this kind of archive cannot hold; nothing was "
                                   "added.")),
                entry, KindOf(st.st_mode));
            break;
        }
    }
    if (problem.isEmpty()) return true;
    ShowErrorMessage(problem);
    return false;
}

namespace {
KVArcCmd::TKVToolCommand AddCommandFor(int Format, const KVArcCmd::TKVAddRequest &Request)
{
    switch (Format) {
    case KVArcCmd::ofRAR:
        return KVArcCmd::RarAddCommand(Request);
    case KVArcCmd::of7z:
        return KVArcCmd::SevenZipAddCommand(Request);
    case KVArcCmd::ofARJ:
        return KVArcCmd::ArjAddCommand(Request);
    default:
        return KVArcCmd::AlzAddCommand(Request);
    }
}
} // namespace

bool TKVArchive::NamesCarried(int Format, const QStringList &Paths, const QString &Archive)
{
    // Refused before anything starts: a name its list or command line cannot carry exactly could
    // make the archiver take other files than the chosen ones.
    const bool onCommandLine = Format == KVArcCmd::ofALZ;
    for (const QString &path : Paths) {
        const KVArcCmd::TKVNameProblem problem = KVArcCmd::NameProblem(Format, path, onCommandLine);
        if (problem == KVArcCmd::npNone) continue;
        static const char *const keys[] = {"", "MSG_ARC_NAME_LINEBREAK", "MSG_ARC_NAME_QUOTE",
                                           "MSG_ARC_NAME_WILDCARD", "MSG_ARC_NAME_BYTES"};
        static const char *const texts[] = {
            "", "%s cannot be handed to the archiver program: its name holds a line break.",
            "%s cannot be handed to the archiver program: its name holds a double quote.",
            "%s cannot be handed to the archiver program: its name holds \"*\" or \"?\", which it takes "
            "as a wildcard.",
            "%s cannot be handed to the archiver program: its name holds bytes that are not UTF-8."};
        FLastError = aeNameNotCarried;
        ShowErrorMessage(Korvabine::KVFormat(
            Korvabine::KVLoadStr(QLatin1String(keys[problem]), QLatin1String(texts[problem])), path));
        return false;
    }
    // The archive's own path goes on the command line as text.
    if (KVArcCmd::NameProblem(Format, Archive, true) != KVArcCmd::npNone) {
        FLastError = aeNameNotCarried;
        ShowErrorMessage(Korvabine::KVFormat(
            Korvabine::KVLoadStr(
                QStringLiteral("MSG_ARC_NAME_ARCHIVE"),
                QStringLiteral("The archive %s cannot be named to the archiver program exactly.")),
            Archive));
        return false;
    }
    return true;
}

bool TKVArchive::AddOutside(int Format)
{
    KVArcCmd::TKVAddRequest request;
    request.Program = FExternalProgram;
    request.Archive = QFileInfo(FFileName).absoluteFilePath();
    for (const QString &path : FFileList)
        request.Files << QFileInfo(path).absoluteFilePath();
    if (HasAddOption(aoIncludeSubfolders)) request.Options |= KVArcCmd::aoIncludeSubfolders;
    if (HasAddOption(aoFreshen)) request.Options |= KVArcCmd::aoFreshen;
    if (HasAddOption(aoUpdate)) request.Options |= KVArcCmd::aoUpdate;
    if (HasAddOption(aoMove)) request.Options |= KVArcCmd::aoMove;
    request.Password = FPassword;
    request.Level = FLevel;
    request.VolumeSize = FVolumeSize;

    // 7z takes a chosen folder whole, whatever the option says.
    QStringList entries;
    if (!EntriesToAdd(Format, HasAddOption(aoIncludeSubfolders) || Format == KVArcCmd::of7z, entries))
        return false;
    // ARJ is given every entry by its name relative to the base folder, folders expanded here.
    QStringList arjNames;
    if (Format == KVArcCmd::ofARJ && !request.Files.isEmpty()) {
        const QString first = request.Files.first();
        request.BaseFolder = first.left(qMax(1, int(first.lastIndexOf(u'/'))));
        const QString prefix =
            request.BaseFolder.endsWith(u'/') ? request.BaseFolder : request.BaseFolder + u'/';
        for (const QString &path : std::as_const(entries))
            arjNames << (path.startsWith(prefix) ? path.mid(prefix.size()) : path);
    }

    if (!NamesCarried(Format, request.Files + arjNames, request.Archive)) return false;
    // An archiver that cannot write the name would only say that it failed.
    if (NameRefused(request.Archive)) return false;

    // The list file lives in the user's private scratch folder and goes when the archiver ends.
    std::unique_ptr<QTemporaryFile> list;
    if (Format != KVArcCmd::ofALZ) {
        const QString scratch = Korvabine::GetTempDirForProgram();
        if (scratch.isEmpty()) {
            FLastError = aeCannotCreateFile;
            ShowErrorText(FLastError);
            return false;
        }
        list = std::make_unique<QTemporaryFile>(scratch + QStringLiteral("/KVArcXXXXXX.lst"));
        const QByteArray bytes = Format == KVArcCmd::ofRAR  ? KVArcCmd::RarListFile(request.Files)
                                 : Format == KVArcCmd::of7z ? KVArcCmd::SevenZipListFile(request.Files)
                                                            : KVArcCmd::ArjListFile(arjNames);
        if (!list->open() || list->write(bytes) != bytes.size() || !list->flush()) {
            FLastError = aeCannotCreateFile;
            ShowErrorText(FLastError);
            return false;
        }
        request.ListFile = list->fileName();
    }
    KVArcCmd::TKVToolCommand command = AddCommandFor(Format, request);
    // An archiver that puts a new file in the old one's place makes it as the umask allows: it is
    // the user's alone until it has the old one's permissions back.
    TOldArchive old;
    const bool existed = ReadOldArchive(request.Archive, old) && S_ISREG(old.St.st_mode);
    command.PrivateFiles = existed;
    const QStringList before = ArchiveTrace(request.Archive);
    const KVArcTool::TKVToolRun run = KVArcTool::Run(command);
    // An archiver may end well and still write nothing (names it could not find): only an
    // archive that is there and changed is a success.
    const QStringList after = ArchiveTrace(request.Archive);
    // arj ends with 0 after "Can't find" or "Can't open" and leaves the file out: it says so only
    // in its last line.
    const bool arjErrors = Format == KVArcCmd::ofARJ && run.Output.contains("error(s)");
    if (!run.Started || run.ExitCode != 0 || arjErrors || after.isEmpty() || after == before) {
        FLastError = aeToolFailed;
        ShowErrorText(FLastError);
        return false;
    }
    const TModeTaken taken = existed ? RestoreArchiveMode(request.Archive, old) : mtTaken;
    if (taken == mtFailed) {
        FLastError = aeWriteFailed;
        ShowErrorText(FLastError);
        return false;
    }
    if (taken == mtOwnerOnly) ShowErrorMessage(AccessListLostText(request.Archive));
    return true;
}
