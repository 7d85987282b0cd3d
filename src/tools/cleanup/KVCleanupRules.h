#pragma once
// The clean-up's rules without a window: the search of the user's locations for files by extension,
// the temporary files it may delete, what it asks before and what it tells at the end.
//
// Temporary files are only the user's own regular files older than a day in folders made for
// temporary files: never the home folder or a folder holding it, and a shared temporary folder is
// never emptied wholesale; sockets, pipes, links and other users' files are never taken. Every walk
// follows a link only in place of the folder it starts from, never enters another mount (bind
// mounts of the same file system included), and records where it found each file, so that the file
// is deleted only as found.

#include "operations/KVFileIO.h"
#include "operations/KVFolderWalk.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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
    QString Location; // the searched location or temporary folder it was found below
    TKVFoundEntry Found;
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
    // After a search: the error that kept the location itself from being searched, else 0.
    quint32 Error = 0;

    // False when it was stopped.
    bool Search(const QString &Location, const QStringList &Pieces);
};

// Whether Folder (followed when a link) is a folder made for temporary files, which the clean-up
// may rid of the user's old files. Never Home or a folder holding it, nor a folder of another user
// unless it is shared for temporary files (sticky and writable by all, as /tmp); otherwise one of
// SystemFolders (/tmp and /var/tmp) or what lies below them, such a shared folder, Scratch (the
// program's own), or a folder named "tmp" or "temp" (a leading dot and letter case aside).
bool KVIsTemporaryFolder(const QString &Folder, const QString &Home, const QString &Scratch,
                         const QStringList &SystemFolders = {QStringLiteral("/tmp"),
                                                             QStringLiteral("/var/tmp")});

struct TKVTempLocation
{
    QString Path;
    bool Temporary = false; // KVIsTemporaryFolder: only such a location is cleaned
};
// The user's temporary locations: $TMPDIR (else /tmp) and the program's scratch folder.
std::vector<TKVTempLocation> KVUserTempLocations();
// The names in the program's scratch folder that a running copy holds.
QStringList KVCleanupKeepNames();
// The files the clean-up deletes below Folder: regular files owned by User whose last change
// (content or status) is at least MinAge seconds before Now, not named in Keep. Only sub-folders
// that belong to User and that no one else may write are entered; links are never followed and
// other mounts never entered. False with Error set when Folder itself cannot be read.
bool KVCollectTempFiles(const QString &Folder, uid_t User, qint64 Now, std::vector<TKVFoundFile> &Files,
                        quint32 *Error = nullptr, qint64 MinAge = 86400,
                        const QStringList &Keep = KVCleanupKeepNames());

// The names a clean-up leaves in place wherever they are.
QStringList KVCleanupExcludeNames();

// One line of what a clean-up is about to do: a place, what goes there, or why nothing does.
struct TKVCleanupPlace
{
    QString Place;
    int Count = 0;
    qint64 Size = 0;
    QString Refusal; // set: nothing goes here, and this says why
};
// The question asked before anything goes: the confirmation, then each place with the number and
// size of its files, or why it is left alone. For the message box's label: names are escaped.
QString KVCleanupQuestion(const std::vector<TKVCleanupPlace> &Places);

// What the clean-up says at its end: "Cleanup completed." only when nothing failed and it was not
// cancelled; otherwise how many files could not be deleted, and the first of them. The text is
// for the message box's label: names are escaped.
QString KVCleanupReport(const QStringList &Failed, bool Cancelled);

} // namespace Korvabine
