#pragma once
// The clean-up's rules without a window: the search of the user's locations for files by extension,
// the temporary files it may delete, and what it tells at the end.
//
// Temporary files are only the user's own regular files older than a day in the user's own
// temporary folders: a shared temporary folder is never emptied wholesale, and sockets, pipes,
// links and other users' files are never taken.

#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

namespace Korvabine {

// The default extension list of the search.
inline constexpr const char *KVCleanupDefaultExtensions = "tmp;$$$;bak;old;chk;bkg;wbk;prv;syd;1st";
// The list cut at each ";", blanks around a piece dropped; empty pieces stay.
QStringList KVCleanupExtensions(const QString &Text);
// Whether a file name has the extension Piece (letter case ignored); an empty piece matches the
// names without an extension.
bool KVCleanupMatches(const QString &FileName, const QString &Piece);

struct TKVFoundFile
{
    QString Path;
    QString Folder;
    QString Name;
    qint64 Size = 0;
};

// The search of one location: depth first, each folder's sub-folders before its own files, the
// files piece by piece in the list's order (a file that two pieces match is found twice), names in
// sorted order. Links are listed as files and never followed; mounts below the location are not
// entered.
class TKVCleanupSearch
{
public:
    // Before each folder is searched; false stops the search.
    std::function<bool(const QString &Folder)> OnFolder;
    std::function<void(const TKVFoundFile &File)> OnFound;

    // False when it was stopped.
    bool Search(const QString &Location, const QStringList &Pieces);

private:
    bool searchFolder(int Fd, const QString &Path, dev_t Device, const QStringList &Pieces, int Depth);
};

// The user's temporary folders: $TMPDIR (else /tmp) and the program's scratch folder, those that are
// real folders.
QStringList KVUserTempFolders();
// The names in the program's scratch folder that a running copy holds.
QStringList KVCleanupKeepNames();
// The files the clean-up deletes below the temporary folders: regular files owned by User whose
// last change (content or status) is at least MinAge seconds before Now, not named in Keep. Only
// sub-folders that belong to User and that no one else may write are entered (so no one can swap a
// folder for a link meanwhile); links are never followed and other file systems never entered.
QStringList KVCollectTempFiles(const QStringList &Folders, uid_t User, qint64 Now, qint64 MinAge = 86400,
                               const QStringList &Keep = KVCleanupKeepNames());

// The names a clean-up leaves in place wherever they are.
QStringList KVCleanupExcludeNames();

// What the clean-up says at its end: "Cleanup completed." only when nothing failed and it was not
// cancelled; otherwise how many files could not be deleted, and the first of them. The text is
// for the message box's label: names are escaped.
QString KVCleanupReport(const QStringList &Failed, bool Cancelled);

} // namespace Korvabine
