#pragma once
// Where the user's trashed files lie, by the freedesktop Trash layout: the home trash under the data
// folder, and on each other mounted file system "<mount>/.Trash/<uid>" (a shared, sticky ".Trash"
// that the administrator made) and "<mount>/.Trash-<uid>". Only real folders (no links) that belong
// to the user count, so emptying them never reaches anyone else's files.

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

} // namespace pruvoShell
