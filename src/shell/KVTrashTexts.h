#pragma once
// What the user is told where the Trash is used as a folder: every road that would make an entry in
// it, rename one of its items or reach a Trash that is a link asks here, so that each is refused
// for the same reason and in the same words.

#include <QString>
#include <QStringList>

namespace pruvoShell {

// Why nothing may be made in the folder Folder (a copy, a new folder or file, a link, an archive,
// what is extracted or downloaded): it is a Trash or one of its own folders, or lies in a trashed
// folder, where an entry without its record could never be put back. Empty where it may.
QString KVNoEntryInTrashText(const QString &Folder);
// Why the entries Paths may not be renamed: the first that is an item of a Trash's "files", whose
// record goes by its name, or the Trash, one of its own folders or a record. Empty where they may.
QString KVNoRenameInTrashText(const QStringList &Paths);
// Why the entries Paths may not be moved: the first that is the Trash, one of its own folders or a
// record, which moved would part the items from their records. Empty where they may.
QString KVNoMoveFromTrashText(const QStringList &Paths);
// Why the entries Paths may not be deleted for good: the first that is a Trash's "info" folder or
// a record in it, without which the items would stay with no record of where they came from. Empty
// where they may.
QString KVNoDeleteInTrashText(const QStringList &Paths);
// Why Path is not sent to the Trash: it lies in one, or (TrashFolder) is the Trash or one of its
// own folders. Plain text.
QString KVNotToTrashText(const QString &Path, bool TrashFolder);
// Why the entry Path was not sent to the Trash where the Trash folder it goes to is one the program
// does not use: a link, no folder, someone else's. Empty where it is none of these.
QString KVUnusableTrashText(const QString &Path);
// Why the home Trash cannot be shown: the folder Failed could not be made (Error, the errno), or
// stands in the way as no folder of the user's (Error 0).
QString KVTrashNotShownText(const QString &Failed, int Error);

} // namespace pruvoShell
