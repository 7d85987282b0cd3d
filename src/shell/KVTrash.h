#pragma once
// Where the user's trashed files lie, by the freedesktop Trash layout: the home trash under the data
// folder, and on each other mounted file system "<mount>/.Trash/<uid>" (a shared, sticky ".Trash"
// that the administrator made) and "<mount>/.Trash-<uid>". Only real folders (no links) that belong
// to the user count, so emptying them never reaches anyone else's files.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace pruvoShell {

// The home trash's "files" folder under the data folder, made as the trash standard makes it when
// it is missing: the folders "Trash", "Trash/files" and "Trash/info" (and a missing data folder)
// with mode 0700. Nothing is made inside a "Trash" that is a link or someone else's. Empty when
// there is no such folder afterwards; Failed then names the folder that could not be made (Error,
// the errno) or that stands in the way as no folder of User's (Error 0).
QString KVMakeHomeTrash(const QString &DataHome, uid_t User, QString *Failed = nullptr, int *Error = nullptr);
// The user's trash folders, the home trash first, each listed once.
QStringList KVUserTrashFolders(const QString &DataHome, const QStringList &MountPoints, uid_t User);
// What emptying them removes: their "files" and "info" folders (emptied and kept), and the
// "directorysizes" cache, those that exist.
QStringList KVTrashContents(const QStringList &TrashFolders);
// The mount points of the mounted drives, for the trash folders on them.
QStringList KVDriveMountPoints();

// Where an entry lies among the user's Trash folders: the home trash, and on the entry's drive
// "<top>/.Trash/<uid>", "<top>/.Trash-<uid>" and the shared "<top>/.Trash" that holds every user's.
// Told by what the folders are, not by the names a path gives them.
enum class TKVTrashPlace : int {
    Outside,     // in no Trash
    TrashFolder, // a Trash folder itself, or its "files" or "info" folder
    Item,        // an item of a Trash's "files": what was sent there, with its record in "info"
    Inside,      // anything else a Trash holds: what lies below an item, a record, the size cache
};
TKVTrashPlace KVTrashPlaceAt(int Folder, const QByteArray &Name);
// The same for the entry Path names, from its folder as named.
TKVTrashPlace KVTrashPlace(const QString &Path);
// Whether the folder Name of the open folder Folder is a Trash folder: for walks, which leave one
// alone. Only a folder named as a Trash folder is looked at closely.
bool KVIsTrashFolderAt(int Folder, const QByteArray &Name);
// The places of many entries, for a command on a selection: each folder is looked at once, and an
// entry of it only where it may lie elsewhere than its folder (named as a Trash folder, or in a
// Trash folder itself). Below what a Trash holds, everything is Inside. Mounts: an entry that is the
// top of a mount of its own (a Trash folder bound there) is looked at too.
std::vector<TKVTrashPlace> KVTrashPlaces(const QStringList &Paths, bool Mounts = false);
// Where the folder Folder leads (links on the way followed, the folder a pane or a chooser shows)
// lies among the user's Trash folders, as KVTrashPlace tells it. Files, when given, tells whether it
// is a Trash's "files" folder: what the Trash command sends lies there, each item with its record;
// Info whether it is a Trash's "info" folder, which holds the records.
TKVTrashPlace KVTrashPlaceOfFolder(const QString &Folder, bool *Files = nullptr, bool *Info = nullptr);
// Why a Trash folder that is there is not used: a link is never followed, and only a real folder of
// the user's is filled.
enum class TKVUnusableTrash : int { None, Link, NotFolder, NotOwn };
// Why the entry Folder names (a link as a link) is not used as a Trash folder of User's.
TKVUnusableTrash KVUnusableTrashFolder(const QString &Folder, uid_t User);
// The Trash folder that the entry Path would go to, where it is there and not used (Why says why):
// the home trash on the data folder's own mount, a drive's ".Trash-<uid>" elsewhere. Empty otherwise.
QString KVUnusableTrashFor(const QString &Path, TKVUnusableTrash *Why);
// The item Path of a Trash's "files" has left it (moved out, deleted for good): its record in
// "info" goes too. Nothing happens where Path is no such item or is still there; true when a
// record went.
bool KVForgetTrashRecord(const QString &Path);
// A Trash's "files" folder about to be deleted for good, in whole or in part: held from before, so
// that afterwards the records in "info" of the items it held then and holds no more go too. Nothing
// is held where Path names no "files" folder of one of the user's own Trashes (one elsewhere, a link,
// someone else's); ForgetGone then does nothing.
class TKVTrashFilesRecords
{
public:
    explicit TKVTrashFilesRecords(const QString &Path);
    ~TKVTrashFilesRecords();
    TKVTrashFilesRecords(const TKVTrashFilesRecords &) = delete;
    TKVTrashFilesRecords &operator=(const TKVTrashFilesRecords &) = delete;
    // The number of records that went.
    int ForgetGone() const;

private:
    int FFiles = -1, FInfo = -1;
    std::vector<QByteArray> FRecords; // of the items there when held
};

// Sends the entry Name of the open folder Folder to the user's Trash, as the trash standard does:
// its ".trashinfo" (Path, where the entry is, and the time) is made first under a free name, then
// the entry is renamed into the Trash's "files" under that name; a name the Trash holds is never
// reused. The Trash is the home trash for an entry on the data folder's own mount, with Path as
// given; else the one at the top of the entry's mount ("<top>/.Trash/<uid>" in a sticky ".Trash",
// else "<top>/.Trash-<uid>"), whose records name the entry by its path below that top, so that it
// goes back to the same drive wherever the drive is mounted next. Each Trash folder is reached from
// the one above without following a link and must be a real folder of the user's; reaching the top
// of a mount asks only the right to pass through each folder on the way. Nothing a Trash holds is
// ever sent (KVError::NotSupported). Nothing is ever deleted instead: on any failure the entry stays
// where it was, no info file is left, and the stored error code is returned (0 when trashed); where
// a drive has no Trash the user may use, its own reason is told (a read-only drive says so).
// FolderChecked: the caller has made sure that Folder lies in no Trash (a walk that looked at each
// folder it entered); a file of it is then sent without looking again.
quint32 KVMoveToTrashAt(int Folder, const QByteArray &Name, const QString &Path, bool FolderChecked = false);
// The same for the entry Path names, from its folder opened once: links on the way to that folder
// are followed, as named; the entry itself is taken as it is, a link as a link.
quint32 KVMoveToTrash(const QString &Path);

// Sends listed entries to the Trash one after another, each as KVMoveToTrash does, but looks at
// the folder they lie in once for all the entries of it in a row: files of one folder share its
// place. Each entry's folder is still opened as its path names it; one that is not the folder
// looked at last (another, or the same path leading elsewhere by now) is looked at afresh.
class TKVTrashSender
{
public:
    quint32 Send(const QString &Path);

private:
    quint64 FMount = 0, FDevice = 0, FInode = 0;
    bool FKnown = false;
    bool FOutside = false;
};

} // namespace pruvoShell
