#include "shell/KVTrashTexts.h"

#include "shell/KVTextHook.h"
#include "shell/KVTrash.h"

#include <vector>

namespace pruvoShell {

QString KVNoEntryInTrashText(const QString &Folder)
{
    if (KVTrashPlaceOfFolder(Folder) != TKVTrashPlace::TrashFolder) return QString();
    return LoadText(QStringLiteral("MSG_TRASH_NOENTRY"),
                    QStringLiteral("%1\nThis is the Trash, or a folder of its own: nothing is copied or "
                                   "made there.\nOnly Send to RecycleBin puts things in the Trash, each "
                                   "with the record of where it came from, so that it can go back."))
        .arg(Folder);
}

QString KVNoRenameInTrashText(const QStringList &Paths)
{
    const std::vector<TKVTrashPlace> places = KVTrashPlaces(Paths);
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i] == TKVTrashPlace::Item)
            return LoadText(QStringLiteral("MSG_TRASH_NORENAME"),
                            QStringLiteral("%1\nThis lies in the Trash, which keeps its items under the "
                                           "names they came with: the record of where each came from "
                                           "goes by that name,\nand the desktop's Trash does not rename "
                                           "them either. Put it back or move it out of the Trash first."))
                .arg(Paths.at(qsizetype(i)));
    return QString();
}

QString KVLinkedTrashText(const QString &Path)
{
    const QString link = KVLinkedTrashFor(Path);
    if (link.isEmpty()) return QString();
    const QString why = LoadText(QStringLiteral("MSG_TRASH_LINK"),
                                 QStringLiteral("The Trash folder %1 is a link, which the program does not "
                                                "follow: nothing goes into it."))
                            .arg(link);
    return Path == link ? why : Path + u'\n' + why;
}

} // namespace pruvoShell
