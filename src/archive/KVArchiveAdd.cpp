#include "archive/KVArchive.h"

#include "archive/KVArcCommandLine.h"
#include "archive/KVArcTool.h"
#include "core/KorvabineStartup.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sys/stat.h>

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
        const bool folder = ::lstat(QFile::encodeName(full).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        compressor.AddFileItem(full, full.mid(cut));
        if (!folder) {
            ++files;
            continue;
        }
        QStringList below;
        FilesInFolder(full, below);
        for (const QString &file : below)
            if (compressor.AddFileItem(file, file.mid(cut))) ++files;
    }
    DoProgress(psTotalBytes, QString(), compressor.GetTotalSize());
    DoProgress(psFileCount, QString(), quint64(files));
    bool ok;
    if (exists) {
        // The old archive stays as it was until the new one is complete.
        const QString temporary = FFileName + QStringLiteral(".tmp");
        ok = compressor.CreateArchive(temporary);
        if (ok) {
            FArkLib.Close();
            ok = ::rename(QFile::encodeName(temporary).constData(),
                          QFile::encodeName(FFileName).constData()) == 0;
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
        if (FLastError != aeStopped) ShowErrorText(FLastError);
    }
    DoProgress(psFinished, QString(), 0);
    return ok;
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
            bytes = KVArcCmd::ArjListFile(request.Files, [](const QString &path) {
                struct stat st;
                return ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode);
            });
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
    const KVArcTool::TKVToolRun run = KVArcTool::Run(command);
    if (!run.Started || run.ExitCode != 0) {
        FLastError = aeToolFailed;
        ShowErrorText(FLastError);
        return false;
    }
    return true;
}
