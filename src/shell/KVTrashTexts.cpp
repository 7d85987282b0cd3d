/*
 * Builds the words the user is told when a command would harm the Trash or cannot use it, each
 * looked up by key with LoadText and falling back to the built-in English text. The rename, move
 * and delete checks first get the places of all the entries at once from KVTrashPlaces. They then
 * return the text for the first entry refused, or an empty string when every entry may go ahead.
 * Per-folder answers are kept in a QHash, so each parent folder is classified only once per call.
 */
#include "shell/KVTrashTexts.h"

#include "shell/KVFileTypes.h"
#include "shell/KVTextHook.h"
#include "shell/KVTrash.h"

#include <QDir>
#include <QHash>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace pruvoShell {

namespace {
QString folderOf(const QString &Path)
{
    // The path is cleaned first, so "/t/info/" gives "/t". A path with its only slash at the
    // front, such as "/x", gives "/".
    const QString clean = QDir::cleanPath(Path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : clean.left(slash);
}

// Whether the entry Path, whose place is Place, is one the Trash finds its items by: the Trash,
// its own folders, or what lies straight in them besides the items (the records in "info").
// Folders caches which folders are a Trash's own.
bool holdsTrashTogether(const QString &Path, TKVTrashPlace Place, QHash<QString, bool> &Folders)
{
    // A Trash folder always holds the Trash together. An Item is not counted here, since moving an
    // item takes its record along. Only an Inside entry needs its parent looked at.
    if (Place == TKVTrashPlace::TrashFolder) return true;
    if (Place != TKVTrashPlace::Inside) return false;
    const QString folder = folderOf(Path);
    // The cache is filled on first use, so many records in one "info" folder cost one
    // KVTrashPlaceOfFolder call.
    auto it = Folders.find(folder);
    if (it == Folders.end())
        it = Folders.insert(folder, KVTrashPlaceOfFolder(folder) == TKVTrashPlace::TrashFolder);
    return it.value();
}

// Whether the record Name of the Trash's "info" folder Info has its item in "files" beside it.
bool recordHasItem(const QString &Info, const QString &Name)
{
    const QLatin1String suffix(".trashinfo");
    // A name without the ".trashinfo" suffix is no record, so it has no item to check.
    if (!Name.endsWith(suffix)) return false;
    struct stat st;
    // For the record "a.trashinfo" in "/t/info", the item is "/t/info/../files/a". lstat is used,
    // so an item that is a dangling link still counts as there.
    const QString item = Info + QLatin1String("/../files/") + Name.chopped(suffix.size());
    return ::lstat(KVEncodeName(item).constData(), &st) == 0;
}

QString trashKeepsText(const QString &Path)
{
    return LoadText(QStringLiteral("MSG_TRASH_KEEPS"),
                    QStringLiteral("%1\nThis is the Trash, one of its own folders or a record of it: the "
                                   "Trash finds each item and the record of where it came from by these "
                                   "names and places,\nso it is neither renamed nor moved. Move the items "
                                   "themselves out of the Trash: each takes its record along."))
        .arg(Path);
}

QString unusableText(const QString &Trash, TKVUnusableTrash Why)
{
    QString text;
    // TKVUnusableTrash::None matches no branch, so the text stays empty and no argument is filled
    // in.
    if (Why == TKVUnusableTrash::Link)
        text = LoadText(QStringLiteral("MSG_TRASH_LINK"),
                        QStringLiteral("The Trash folder %1 is a link, which the program does not follow: "
                                       "nothing goes into it."));
    else if (Why == TKVUnusableTrash::NotFolder)
        text = LoadText(QStringLiteral("MSG_TRASH_NOTFOLDER"),
                        QStringLiteral("The Trash folder %1 is no folder but another entry in its place: "
                                       "nothing goes into it."));
    else if (Why == TKVUnusableTrash::NotOwn)
        text = LoadText(QStringLiteral("MSG_TRASH_NOTOWN"),
                        QStringLiteral("The Trash folder %1 belongs to another user: nothing of yours goes "
                                       "into it."));
    return text.isEmpty() ? text : text.arg(Trash);
}
} // namespace

QString KVNoEntryInTrashText(const QString &Folder)
{
    // Outside gives an empty text, which allows the command. TrashFolder, Item and Inside all
    // refuse it.
    if (KVTrashPlaceOfFolder(Folder) == TKVTrashPlace::Outside) return QString();
    return LoadText(QStringLiteral("MSG_TRASH_NOENTRY"),
                    QStringLiteral("%1\nThis is the Trash, or lies in it: nothing is copied or made "
                                   "there.\nOnly Send to RecycleBin puts things in the Trash, each with "
                                   "the record of where it came from, so that it can go back."))
        .arg(Folder);
}

QString KVNoRenameInTrashText(const QStringList &Paths)
{
    const std::vector<TKVTrashPlace> places = KVTrashPlaces(Paths);
    QHash<QString, bool> folders;
    for (size_t i = 0; i < places.size(); ++i) {
        const QString &path = Paths.at(qsizetype(i));
        // An Item is refused for renaming only, because its record in "info" is found by the
        // item's name.
        if (places[i] == TKVTrashPlace::Item)
            return LoadText(QStringLiteral("MSG_TRASH_NORENAME"),
                            QStringLiteral("%1\nThis lies in the Trash, which keeps its items under the "
                                           "names they came with: the record of where each came from "
                                           "goes by that name,\nand the desktop's Trash does not rename "
                                           "them either. Put it back or move it out of the Trash first."))
                .arg(path);
        if (holdsTrashTogether(path, places[i], folders)) return trashKeepsText(path);
    }
    return QString();
}

QString KVNoMoveFromTrashText(const QStringList &Paths)
{
    // A Trash folder bound elsewhere would be emptied into the target, its items parted from their
    // records.
    const std::vector<TKVTrashPlace> places = KVTrashPlaces(Paths, true);
    // This QHash is reused by holdsTrashTogether, one entry per parent folder, for the whole
    // selection.
    QHash<QString, bool> folders;
    for (size_t i = 0; i < places.size(); ++i)
        if (holdsTrashTogether(Paths.at(qsizetype(i)), places[i], folders))
            return trashKeepsText(Paths.at(qsizetype(i)));
    return QString();
}

QString KVNoDeleteInTrashText(const QStringList &Paths)
{
    // The Trash's info folder bound elsewhere is the same folder under another name.
    const std::vector<TKVTrashPlace> places = KVTrashPlaces(Paths, true);
    QHash<QString, bool> infos;
    for (size_t i = 0; i < places.size(); ++i) {
        const QString &path = Paths.at(qsizetype(i));
        bool info = false;
        // Only the "info" folder is refused here. The "info" flag stays false for the Trash itself
        // or its "files" folder.
        if (places[i] == TKVTrashPlace::TrashFolder) {
            KVTrashPlaceOfFolder(path, nullptr, &info);
        } else if (places[i] == TKVTrashPlace::Inside) {
            // A record of an item that is there: one left behind by its item may go.
            const QString folder = folderOf(path);
            auto it = infos.find(folder);
            // This caches whether each parent is a Trash's "info" folder, so the classification
            // runs once per folder.
            if (it == infos.end()) {
                KVTrashPlaceOfFolder(folder, nullptr, &info);
                it = infos.insert(folder, info);
            }
            // The name is taken from after the parent and its slash. For example,
            // "/t/info/a.trashinfo" with the folder "/t/info" gives "a.trashinfo". A record whose
            // item is gone is not refused, so it may be deleted.
            info = it.value() && recordHasItem(folder, QDir::cleanPath(path).mid(folder.size() + 1));
        }
        if (info)
            return LoadText(QStringLiteral("MSG_TRASH_NODELETE"),
                            QStringLiteral("%1\nThis is where the Trash keeps the record of where each item "
                                           "came from, or one of them: deleted, the items would stay in "
                                           "the Trash with no way back.\nDelete the items themselves, each "
                                           "takes its record along, or Empty the Trash."))
                .arg(path);
    }
    return QString();
}

QString KVNotToTrashText(const QString &Path, bool TrashFolder)
{
    if (TrashFolder)
        return LoadText(QStringLiteral("MSG_TRASH_ITSELF"),
                        QStringLiteral("%1\nThis is the Trash, or a folder of its own: nothing in it is sent "
                                       "to the Trash. Empty the Trash removes what it holds."))
            .arg(Path);
    return LoadText(QStringLiteral("MSG_TRASH_INSIDE"),
                    QStringLiteral("%1\nThis lies in the Trash already, so it is not sent there again. "
                                   "Delete it to remove it for good."))
        .arg(Path);
}

QString KVUnusableTrashText(const QString &Path)
{
    TKVUnusableTrash why;
    // An empty result means the Trash folder Path would go to is usable or not there.
    const QString trash = KVUnusableTrashFor(Path, &why);
    if (trash.isEmpty()) return QString();
    const QString text = unusableText(trash, why);
    // When Path is that Trash folder itself, it is not named twice.
    return Path == trash ? text : Path + u'\n' + text;
}

QString KVTrashNotShownText(const QString &Failed, int Error)
{
    // With Error 0, Failed exists but is no folder of the user's. The reason is worked out again
    // for the current uid. If it now comes out None, the text is empty.
    if (Error == 0) return unusableText(Failed, KVUnusableTrashFolder(Failed, ::getuid()));
    return LoadText(QStringLiteral("MSG_TRASH_NOTMADE"),
                    QStringLiteral("The Trash folder %1 cannot be made: %2"))
        .arg(Failed, KVErrorText(KVErrnoToError(Error)).trimmed());
}

} // namespace pruvoShell
