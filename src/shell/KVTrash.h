#pragma once
// Where the user's trashed files lie, by the freedesktop Trash layout: the home trash under the data
// folder, and on each other mounted file system "<mount>/.Trash/<uid>" (a shared, sticky ".Trash"
// that the administrator made) and "<mount>/.Trash-<uid>". Only real folders (no links) that belong
// to the user count, so emptying them never reaches anyone else's files.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace pruvoShell {

// The home trash's "files" folder under the data folder, made as the trash standard makes it when
// it is missing: the folders "Trash", "Trash/files" and "Trash/info" (and a missing data folder)
// with mode 0700. Nothing is made inside a "Trash" that is a link or someone else's. Empty when
// there is no such folder afterwards.
QString KVMakeHomeTrash(const QString &DataHome, uid_t User);
// The user's trash folders, the home trash first, each listed once.
QStringList KVUserTrashFolders(const QString &DataHome, const QStringList &MountPoints, uid_t User);
// What emptying them removes: their "files" and "info" folders (emptied and kept), and the
// "directorysizes" cache, those that exist.
QStringList KVTrashContents(const QStringList &TrashFolders);
// The mount points of the mounted drives, for the trash folders on them.
QStringList KVDriveMountPoints();

// Sends the entry Name of the open folder Folder to the user's Trash, as the trash standard does:
// its ".trashinfo" (Path, where the entry is, and the time) is made first under a free name, then
// the entry is renamed into the Trash's "files" under that name; a name the Trash holds is never
// reused. The Trash is the home trash for an entry on the data folder's own mount, else the one at
// the top of the entry's mount ("<top>/.Trash/<uid>" in a sticky ".Trash", else "<top>/.Trash-<uid>"),
// else the home trash again, where the rename then fails. Each Trash folder is reached from the one
// above without following a link and must be a real folder of the user's. Nothing is ever deleted
// instead: on any failure the entry stays where it was, no info file is left, and the stored error
// code is returned (0 when trashed).
quint32 KVMoveToTrashAt(int Folder, const QByteArray &Name, const QString &Path);
// The same for the entry Path names, from its folder opened once: links on the way to that folder
// are followed, as named; the entry itself is taken as it is, a link as a link.
quint32 KVMoveToTrash(const QString &Path);

} // namespace pruvoShell
