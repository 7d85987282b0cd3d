#pragma once
// The decisions of the main window's rename and create commands that need no window: what the
// rename box offers and what it gives back, the one-by-one rename loop with its continue question,
// what follows a rename (folder-tree cache, file comments), the new folder's proposed name, and
// creating a folder or an empty file without ever replacing anything.

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

namespace Korvabine {

// --- one entry at a time ----------------------------------------------------------------------

// What the rename box starts with: a local folder's whole name; otherwise the name without its
// extension and, in the second box, the extension without its dot (".bashrc" and "notes." have none).
struct TKVRenameBoxTexts
{
    QString Name;
    QString Ext;
};
TKVRenameBoxTexts KVRenameBoxTexts(const QString &FileName, bool IsFolder, bool Remote);
// The new name the two boxes give.
QString KVRenameBoxResult(const QString &Name, const QString &Ext);
// The box's message for entry Index (from 0) of Count: MSG_RENAME filled in, at most 255 characters.
QString KVRenameMessage(const QString &FileName, int Index, int Count);
// After a failed entry the error box also asks whether to go on when more entries follow.
inline bool KVRenameAsksToContinue(int Index, int Count)
{
    return Index + 1 < Count;
}

// What the loop needs from the window: the rename box, the rename itself, the error box.
struct TKVOneByOneSteps
{
    // Shows the box for entry Index of Count; false for anything but OK. NewName gets the boxes' name.
    std::function<bool(int Index, int Count, const QString &Path, const TKVRenameBoxTexts &Offer,
                       QString &NewName)>
        AskName;
    // Whether a local entry is a folder (a remote entry is offered like a file). Unset: a real
    // folder, links not followed.
    std::function<bool(const QString &Path)> IsFolder;
    // Renames the entry to NewName in its own folder; 0 or an error code. Unset: the local no-replace rename.
    std::function<quint32(const QString &Path, const QString &NewName)> Rename;
    // Shows the error of renaming the entry to NewName, with the continue question when Ask; true to go on.
    std::function<bool(quint32 Error, const QString &Path, const QString &NewName, bool Ask)> ReportError;
};

struct TKVOneByOneResult
{
    QStringList NewPaths; // per entry: its new path (remote: its new name), else its old path
    QString FocusName;    // the name to focus afterwards
    int Renamed = 0;
};

// Renames Paths one by one until the box is cancelled, an error is not to be gone on from, or the
// list ends. A name the system cannot take is refused before anything moves (InvalidName), and a
// name equal to the old one is done without a move. The focus follows a local entry that had it.
TKVOneByOneResult KVRenameOneByOne(const QStringList &Paths, bool Remote, const QString &FocusName,
                                   const TKVOneByOneSteps &Steps);

// --- after a rename ---------------------------------------------------------------------------

// The folders among renamed entries for the folder-tree cache: every entry whose path changed
// (exactly: a change of case counts) and whose old path is a folder or is gone, as the old full
// path and the new name.
struct TKVRenamedFolder
{
    QString OldPath;
    QString NewName;
};
QList<TKVRenamedFolder> KVRenamedFolders(const QStringList &OldPaths, const QStringList &NewPaths);
// Passes the renames on to the folder-tree cache (cache files in TreeDataFolder, or at a drive's root
// with TreeFileInRoot) and to the file comments.
void KVRenameAfterWork(const QStringList &OldPaths, const QStringList &NewPaths, bool TreeFileInRoot,
                       const QString &TreeDataFolder);

// --- creating -----------------------------------------------------------------------------------

// Today's date in the locale's short format with every "\" and "/" turned into "-".
QString KVNewFolderProposal(const QDate &Today = QDate::currentDate(), const QLocale &Locale = QLocale());
// Creates the folder Name in Folder; an existing entry of that name is an error (AlreadyExists), a
// name that is not one plain name, or one the drive refuses (a stick), is InvalidName. 0 or an
// error code.
quint32 KVCreateFolder(const QString &Folder, const QString &Name);
// Creates the empty file Name in Folder as a new file only: an existing entry of that name (a link
// included, whatever it points to) is never opened or changed (AlreadyExists). 0 or an error code.
quint32 KVCreateEmptyFile(const QString &Folder, const QString &Name);

} // namespace Korvabine
