/*
 * Handles the window-free parts of the single-entry rename and create commands. KVRenameOneByOne
 * drives the loop through the window's callbacks in TKVOneByOneSteps: it asks for a name with the
 * texts from KVRenameBoxTexts, checks the name, renames, then reports and possibly stops. Its old
 * and new path lists can then go to KVRenameAfterWork. That function passes the changed entries
 * found by KVRenamedFolders to the folder-tree cache, and every pair to the file comments. Folder
 * and empty-file creation both use system calls that fail on an existing name instead of replacing
 * it.
 */
#include "tools/rename/KVRenameCommands.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVFileNameCheck.h"
#include "core/KVLangManager.h"
#include "operations/KVFileIO.h"
#include "panes/KVDescriptions.h"
#include "panes/tree/KVTreeListManager.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"
#include "shell/KVShellUtils.h"
#include "tools/rename/KVRenameMoves.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine {

TKVRenameBoxTexts KVRenameBoxTexts(const QString &FileName, bool IsFolder, bool Remote)
{
    TKVRenameBoxTexts r;
    // Only a local folder keeps its whole name in the first box; a remote folder is split at its
    // extension like a file.
    if (IsFolder && !Remote) {
        r.Name = FileName;
        return r;
    }
    pruvoShell::ParseFileName(FileName, r.Name, r.Ext);
    return r;
}

QString KVRenameBoxResult(const QString &Name, const QString &Ext)
{
    return Ext.isEmpty() ? Name : Name + QLatin1Char('.') + Ext;
}

QString KVRenameMessage(const QString &FileName, int Index, int Count)
{
    // The format is cut to 255 characters before the name and counts are put in, and Index is
    // shown from 1.
    const QString format =
        KVLoadStr(QStringLiteral("MSG_RENAME"),
                  QStringLiteral("Type a new file name.(the / character cannot be used.)\n\n"
                                 "<b><c0000FF>%s</c></b> <c666666>(%d / %d)</c>"))
            .left(255);
    return KVFormat(format, KVEscapeLabelText(FileName), Index + 1, Count);
}

TKVOneByOneResult KVRenameOneByOne(const QStringList &Paths, bool Remote, const QString &FocusName,
                                   const TKVOneByOneSteps &Steps)
{
    TKVOneByOneResult r;
    r.NewPaths = Paths;
    r.FocusName = FocusName;
    const int count = int(Paths.size());
    for (int i = 0; i < count; ++i) {
        const QString &path = Paths.at(i);
        const QString name = KVFileNamePart(path);
        // A remote entry is never treated as a folder, so its extension is always offered in its
        // own box.
        const bool folder = !Remote && (Steps.IsFolder ? Steps.IsFolder(path) : KVStatEntry(path).IsFolder);
        QString newName;
        // With no AskName set, the loop ends before the first entry and nothing is renamed.
        if (!Steps.AskName || !Steps.AskName(i, count, path, KVRenameBoxTexts(name, folder, Remote), newName))
            break;
        quint32 err = 0;
        if (!KVIsValidName(newName)) {
            err = KVError::InvalidName;
        } else if (newName != name) {
            if (Steps.Rename)
                err = Steps.Rename(path, newName);
            else
                err = KVRenameNoReplace(path, KVJoinPath(KVFolderPart(path), newName));
        }
        if (err == 0) {
            // Remote entries record only the new name, local ones the full path in the same
            // folder.
            r.NewPaths[i] = Remote ? newName : KVJoinPath(KVFolderPart(path), newName);
            ++r.Renamed;
            // Local names differ by case, so the focus follows only the very entry that had it.
            if (!Remote && name == r.FocusName) r.FocusName = newName;
            continue;
        }
        // The question is asked only while entries remain: with 3 entries, a failure at index 2
        // gives Index + 1 = 3, which is not less than 3, so the loop simply stops.
        const bool ask = KVRenameAsksToContinue(i, count);
        // Without an error callback the loop stops at the first failure.
        const bool goOn = Steps.ReportError ? Steps.ReportError(err, path, newName, ask) : false;
        if (!ask || !goOn) break;
    }
    return r;
}

QList<TKVRenamedFolder> KVRenamedFolders(const QStringList &OldPaths, const QStringList &NewPaths)
{
    QList<TKVRenamedFolder> r;
    const qsizetype n = std::min(OldPaths.size(), NewPaths.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString &oldPath = OldPaths.at(i);
        if (oldPath == NewPaths.at(i)) continue;
        const TKVEntryStat st = KVStatEntry(oldPath);
        // After a successful rename the old path usually no longer exists and cannot be checked as
        // a folder, so a missing entry is counted too.
        if (!st.Exists || st.IsFolder) r.append({oldPath, KVFileNamePart(NewPaths.at(i))});
    }
    return r;
}

void KVRenameAfterWork(const QStringList &OldPaths, const QStringList &NewPaths, bool TreeFileInRoot,
                       const QString &TreeDataFolder)
{
    TKVTreeListManager tree;
    tree.FTreeFileInRoot = TreeFileInRoot;
    tree.FTreeDataFolder = TreeDataFolder;
    for (const TKVRenamedFolder &f : KVRenamedFolders(OldPaths, NewPaths))
        tree.AddPath(f.OldPath, f.NewName);
    // The tree cache is only touched when at least one entry qualified; the file comments are
    // always updated.
    if (!tree.FPaths.isEmpty()) tree.Rename();
    RenameDescription(OldPaths, NewPaths);
}

QString KVNewFolderProposal(const QDate &Today, const QLocale &Locale)
{
    QString text = Locale.toString(Today, QLocale::ShortFormat);
    // The locale's short date may contain "/" or "\", and "/" cannot appear in a name.
    text.replace(QLatin1Char('\\'), QLatin1Char('-'));
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    return text;
}

quint32 KVCreateFolder(const QString &Folder, const QString &Name)
{
    if (!KVIsValidName(Name)) return KVError::InvalidName;
    // mkdir never replaces: an existing entry of the name, a dangling link included, is EEXIST.
    const QByteArray path = KVNativePath(KVJoinPath(Folder, Name));
    // The mode is further reduced by the process umask.
    if (::mkdir(path.constData(), 0777) != 0) return KVNamingError(errno, true, AT_FDCWD, path.constData());
    return 0;
}

quint32 KVCreateEmptyFile(const QString &Folder, const QString &Name)
{
    if (!KVIsValidName(Name)) return KVError::InvalidName;
    // O_EXCL also refuses a link of that name, so nothing it points to is created or opened.
    const QByteArray path = KVNativePath(KVJoinPath(Folder, Name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return KVNamingError(errno, true, AT_FDCWD, path.constData());
    ::close(fd);
    return 0;
}

} // namespace Korvabine
