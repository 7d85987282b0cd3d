#include "archive/KVArchive.h"

#include "archive/KVArcCommandLine.h"
#include "archive/KVArcTool.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <utility>

using namespace KVArk;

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

bool TKVArchive::AddZIP()
{
    if (FFileList.isEmpty()) return true;
    TKVArkCompressor compressor;
    const bool exists = QFileInfo::exists(FFileName);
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
    // Names inside the archive are relative to the folder of the first chosen path.
    const QString first = QFileInfo(FFileList.first()).absoluteFilePath();
    QString base = first.left(first.lastIndexOf(u'/'));
    const int cut = base.size() + 1;
    int files = 0;
    for (const QString &path : FFileList) {
        const QString full = QFileInfo(path).absoluteFilePath();
        struct stat st;
        const bool folder = ::lstat(KVEncodeName(full).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        compressor.AddFileItem(full, full.mid(cut));
        if (!folder) {
            ++files;
            continue;
        }
        // Folders go in too, so that an empty one is not lost.
        QStringList below;
        FilesInFolder(full, below, true);
        for (const QString &entry : below) {
            struct stat est;
            const bool isFolder = ::lstat(KVEncodeName(entry).constData(), &est) == 0 && S_ISDIR(est.st_mode);
            if (compressor.AddFileItem(entry, entry.mid(cut)) && !isFolder) ++files;
        }
    }
    BeginRunErrors();
    DoProgress(psTotalBytes, QString(), compressor.GetTotalSize());
    DoProgress(psFileCount, QString(), quint64(files));
    bool ok;
    if (exists) {
        // The old archive stays as it was until the new one is complete.
        const QString temporary = FFileName + QStringLiteral(".tmp");
        ok = compressor.CreateArchive(temporary);
        if (ok) {
            FArkLib.Close();
            ok = ::rename(KVEncodeName(temporary).constData(), KVEncodeName(FFileName).constData()) == 0;
            if (!ok) QFile::remove(temporary);
        } else {
            QFile::remove(temporary);
        }
    } else {
        ok = compressor.CreateArchive(FFileName);
        if (!ok) QFile::remove(FFileName);
    }
    if (!ok) {
        FLastError = compressor.GetLastError() ? compressor.GetLastError() : int(aeWriteFailed);
        if (FLastError != aeStopped) OnError(FLastError, nullptr);
    }
    DoProgress(psFinished, QString(), 0);
    ShowRunErrors();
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

bool IsFolderOrUnreadable(const QString &Path)
{
    struct stat st;
    return ::stat(KVEncodeName(Path).constData(), &st) != 0 || S_ISDIR(st.st_mode);
}

} // namespace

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

    // ARJ is given every file by its name relative to the base folder, folders expanded here.
    QStringList arjNames;
    if (Format == KVArcCmd::ofARJ && !request.Files.isEmpty()) {
        const QString first = request.Files.first();
        request.BaseFolder = first.left(qMax(1, int(first.lastIndexOf(u'/'))));
        const QString prefix =
            request.BaseFolder.endsWith(u'/') ? request.BaseFolder : request.BaseFolder + u'/';
        auto relative = [&prefix](const QString &Path) {
            return Path.startsWith(prefix) ? Path.mid(prefix.size()) : Path;
        };
        for (const QString &path : request.Files) {
            if (!IsFolderOrUnreadable(path)) {
                arjNames << relative(path);
                continue;
            }
            QStringList below;
            FilesInFolder(path, below, false, HasAddOption(aoIncludeSubfolders));
            for (const QString &file : below)
                arjNames << relative(file);
        }
    }

    // Refused before anything starts: a name its list or command line cannot carry exactly could
    // make the archiver take other files than the chosen ones.
    const bool onCommandLine = Format == KVArcCmd::ofALZ;
    QStringList checked = request.Files;
    checked << arjNames;
    for (const QString &path : std::as_const(checked)) {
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
    if (KVArcCmd::NameProblem(Format, request.Archive, true) != KVArcCmd::npNone) {
        FLastError = aeNameNotCarried;
        ShowErrorMessage(Korvabine::KVFormat(
            Korvabine::KVLoadStr(
                QStringLiteral("MSG_ARC_NAME_ARCHIVE"),
                QStringLiteral("The archive %s cannot be named to the archiver program exactly.")),
            request.Archive));
        return false;
    }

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
        QByteArray bytes;
        if (Format == KVArcCmd::ofRAR)
            bytes = KVArcCmd::RarListFile(request.Files);
        else if (Format == KVArcCmd::of7z)
            bytes = KVArcCmd::SevenZipListFile(request.Files);
        else
            bytes = KVArcCmd::ArjListFile(arjNames);
        if (!list->open() || list->write(bytes) != bytes.size() || !list->flush()) {
            FLastError = aeCannotCreateFile;
            ShowErrorText(FLastError);
            return false;
        }
        request.ListFile = list->fileName();
    }
    KVArcCmd::TKVToolCommand command;
    switch (Format) {
    case KVArcCmd::ofRAR:
        command = KVArcCmd::RarAddCommand(request);
        break;
    case KVArcCmd::of7z:
        command = KVArcCmd::SevenZipAddCommand(request);
        break;
    case KVArcCmd::ofARJ:
        command = KVArcCmd::ArjAddCommand(request);
        break;
    default:
        command = KVArcCmd::AlzAddCommand(request);
        break;
    }
    const QStringList before = ArchiveTrace(request.Archive);
    const KVArcTool::TKVToolRun run = KVArcTool::Run(command);
    // An archiver may end well and still write nothing (names it could not find): only an
    // archive that is there and changed is a success.
    const QStringList after = ArchiveTrace(request.Archive);
    if (!run.Started || run.ExitCode != 0 || after.isEmpty() || after == before) {
        FLastError = aeToolFailed;
        ShowErrorText(FLastError);
        return false;
    }
    return true;
}
