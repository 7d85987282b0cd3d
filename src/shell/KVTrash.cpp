#include "shell/KVTrash.h"

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"

#include <QDir>

#include <cerrno>

#include <sys/stat.h>

namespace pruvoShell {

namespace {
bool lstatOf(const QString &Path, struct stat &St)
{
    return !Path.isEmpty() && ::lstat(KVEncodeName(Path).constData(), &St) == 0;
}

bool ownFolder(const QString &Path, uid_t User)
{
    struct stat st;
    return lstatOf(Path, st) && S_ISDIR(st.st_mode) && st.st_uid == User;
}

QString join(const QString &Folder, const QString &Name)
{
    return Folder.endsWith(QLatin1Char('/')) ? Folder + Name : Folder + QLatin1Char('/') + Name;
}
} // namespace

QString KVMakeHomeTrash(const QString &DataHome, uid_t User)
{
    if (DataHome.isEmpty()) return QString();
    const QString trash = join(DataHome, QStringLiteral("Trash"));
    const QString files = join(trash, QStringLiteral("files"));
    const auto make = [](const QString &Folder) {
        return ::mkdir(KVEncodeName(Folder).constData(), 0700) == 0 || errno == EEXIST;
    };
    // The data folder's own missing parents are made private too, as the base folder rules ask.
    QStringList missing;
    struct stat st;
    for (QString f = QDir::cleanPath(DataHome); f.size() > 1 && !lstatOf(f, st);
         f.truncate(f.lastIndexOf(u'/')))
        missing.prepend(f);
    for (const QString &f : std::as_const(missing))
        if (!make(f)) return QString();
    if (!make(trash) || !ownFolder(trash, User)) return QString();
    if (!make(files) || !make(join(trash, QStringLiteral("info")))) return QString();
    return ownFolder(files, User) ? QDir::cleanPath(files) : QString();
}

QStringList KVUserTrashFolders(const QString &DataHome, const QStringList &MountPoints, uid_t User)
{
    QStringList folders;
    const auto add = [&folders](const QString &Folder) {
        const QString clean = QDir::cleanPath(Folder);
        if (!folders.contains(clean)) folders << clean;
    };
    if (!DataHome.isEmpty() && ownFolder(join(DataHome, QStringLiteral("Trash")), User))
        add(join(DataHome, QStringLiteral("Trash")));
    for (const QString &mount : MountPoints) {
        // The shared form counts only as the standard asks: a real folder with the sticky bit.
        const QString shared = join(mount, QStringLiteral(".Trash"));
        struct stat st;
        if (lstatOf(shared, st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
            const QString mine = join(shared, QString::number(User));
            if (ownFolder(mine, User)) add(mine);
        }
        const QString own = join(mount, QStringLiteral(".Trash-%1").arg(User));
        if (ownFolder(own, User)) add(own);
    }
    return folders;
}

QStringList KVTrashContents(const QStringList &TrashFolders)
{
    QStringList contents;
    for (const QString &trash : TrashFolders) {
        struct stat st;
        for (const char *part : {"files", "info"}) {
            const QString folder = join(trash, QLatin1String(part));
            if (lstatOf(folder, st) && S_ISDIR(st.st_mode)) contents << folder;
        }
        const QString sizes = join(trash, QStringLiteral("directorysizes"));
        if (lstatOf(sizes, st) && S_ISREG(st.st_mode)) contents << sizes;
    }
    return contents;
}

QStringList KVDriveMountPoints()
{
    QStringList points;
    for (const TKVMountEntry &entry : ReadMountTable())
        if (MountDriveType(entry) != DRIVE_UNKNOWN && !points.contains(entry.MountPoint))
            points << entry.MountPoint;
    return points;
}

} // namespace pruvoShell
