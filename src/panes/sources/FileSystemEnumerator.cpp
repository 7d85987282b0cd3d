#include "panes/sources/FileSystemEnumerator.h"

#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/NameMask.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Kvfilelistview;

namespace {

struct TDirCloser
{
    void operator()(DIR *Dir) const { ::closedir(Dir); }
};

struct TFoundEntry
{
    QString Name;
    quint64 Size;
    TKVFileTime Time;
    quint32 Attributes;
    quint32 Mode;
};

TKVFileTime WriteTimeOf(const struct stat &St)
{
    return KVFileTime::FromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
}

// Folds ".", ".." and repeated separators of an absolute path by name; ".." at the top stays there.
QString NormalizeAbsolute(const QString &Path)
{
    QStringList parts;
    for (const QString &part : Path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    return u'/' + parts.join(u'/');
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

} // namespace

TKVFileSystemEnumerator::TKVFileSystemEnumerator()
{
    Kind = skDisk;
    Filter = QStringLiteral("*.*");
    IncludeHidden = false;
}

bool TKVFileSystemEnumerator::SetPath(const QString &NewPath)
{
    QString target;
    if (NewPath == QLatin1String("\\"))
        target = Path.isEmpty() ? QString() : pruvoShell::RootPath(Path);
    else if (NewPath.startsWith(u'/'))
        target = NewPath;
    else if (!NewPath.isEmpty() && !Path.isEmpty())
        target = Path + u'/' + NewPath;
    if (target.isEmpty()) {
        // Nothing to resolve a relative move against: the process's folder is never used.
        LastError = KVError::PathNotFound;
        return false;
    }
    // Moves are resolved by name, as a user reads the path: ".." leaves a linked folder the way
    // it was entered.
    target = NormalizeAbsolute(target);
    const QByteArray encoded = KVEncodeName(target);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0) {
        LastError = KVErrnoToError(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        LastError = KVError::PathNotFound;
        return false;
    }
    // Entering a folder needs search permission, as changing into it would.
    if (::access(encoded.constData(), X_OK) != 0) {
        LastError = KVErrnoToError(errno);
        return false;
    }
    Path = target;
    LastError = KVError::Success;
    return true;
}

bool TKVFileSystemEnumerator::IsRoot() const
{
    return Path == QLatin1String("/");
}

bool TKVFileSystemEnumerator::SetToParent()
{
    return SetPath(QStringLiteral(".."));
}

bool TKVFileSystemEnumerator::SetToRoot()
{
    return SetPath(QStringLiteral("\\"));
}

namespace {

// What one read of a folder found: its folders, its files by the first mask they match (each
// file is listed once, in mask order), and the folder above it.
struct TFolderContents
{
    std::vector<TFoundEntry> Folders;
    std::vector<std::vector<TFoundEntry>> Files;
    bool ParentSeen = false;
    TKVFileTime ParentTime = 0;
    quint32 ParentMode = 0;
};

// Reads the entries of Path into Found; the error of a folder that cannot be opened or of a read
// that broke off, else success (what was read before a break is kept).
quint32 ReadFolder(const QString &Path, const TKVMaskList &Masks, bool IncludeHidden, bool Root,
                   TFolderContents &Found)
{
    Found.Files.resize(size_t(Masks.Count()));
    const int fd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, TDirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!dir) {
        const quint32 error = KVErrnoToError(errno);
        if (fd >= 0) ::close(fd);
        return error;
    }
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(dir.get());
        if (!e) return errno != 0 ? KVErrnoToError(errno) : KVError::Success;
        const char *n = e->d_name;
        struct stat st;
        if (IsDotOrDotDot(n)) {
            if (n[1] == '.' && !Root && ::fstatat(fd, "..", &st, 0) == 0) {
                Found.ParentSeen = true;
                Found.ParentTime = WriteTimeOf(st);
                Found.ParentMode = quint32(st.st_mode);
            }
            continue;
        }
        // Hidden means a leading dot: skip before paying for the stat.
        if (n[0] == '.' && !IncludeHidden) continue;
        const bool maybeFolder = e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        QString name = KVDecodeName(n);
        int mask = -1;
        if (!maybeFolder) {
            mask = Masks.IndexOf(name);
            if (mask < 0) continue;
        }
        if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone since the folder was read
        quint32 attributes = KVAttributesFromStat(st, name);
        // A link to a folder is entered like one, and still shows that it is a link.
        if (S_ISLNK(st.st_mode)) {
            struct stat target;
            if (::fstatat(fd, n, &target, 0) == 0 && S_ISDIR(target.st_mode)) attributes |= KVAttr::Directory;
        }
        if (attributes & KVAttr::Directory) {
            Found.Folders.push_back({std::move(name), 0, WriteTimeOf(st), attributes, quint32(st.st_mode)});
            continue;
        }
        if (mask < 0) mask = Masks.IndexOf(name);
        if (mask >= 0)
            Found.Files[size_t(mask)].push_back(
                {std::move(name), quint64(st.st_size), WriteTimeOf(st), attributes, quint32(st.st_mode)});
    }
}

// Lists the folders, then the files bucket by bucket, each with its type name.
void AddFound(TKVFileList *List, const TFolderContents &Found)
{
    const QMimeDatabase mime;
    const QString folderType = mime.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    for (const TFoundEntry &f : Found.Folders) {
        if (TKVFileItem *item = List->Add(f.Name, QString(), 0, f.Time, f.Attributes)) {
            item->ItemType = fitFolder;
            item->Mode = f.Mode;
            item->SetFileType(folderType);
        }
    }
    // Type names by extension only (no file is opened), once per extension and listing.
    QHash<QString, QString> types;
    for (const auto &bucket : Found.Files) {
        for (const TFoundEntry &f : bucket) {
            TKVFileItem *item = List->Add(f.Name, f.Size, f.Time, f.Attributes);
            if (!item) continue;
            item->ItemType = fitFile;
            item->Mode = f.Mode;
            const QString key = item->Ext().toLower();
            auto type = types.constFind(key);
            if (type == types.constEnd()) {
                const QString probe = key.isEmpty() ? QStringLiteral("x") : QStringLiteral("x.") + key;
                type =
                    types.insert(key, mime.mimeTypeForFile(probe, QMimeDatabase::MatchExtension).comment());
            }
            item->SetFileType(*type);
        }
    }
}

} // namespace

int TKVFileSystemEnumerator::GetList(TKVFileList *List)
{
    {
        TKVFileListUpdate update(List);
        List->Clear();
        const bool root = IsRoot();
        TFolderContents found;
        LastError = ReadFolder(Path, TKVMaskList(Filter), IncludeHidden, root, found);
        // The way up is offered even when the folder could not be read.
        if (!root) {
            TKVFileTime time = found.ParentTime;
            if (!found.ParentSeen) pruvoShell::GetFolderTime(Path, time);
            if (TKVFileItem *up = List->Add(QStringLiteral(".."), QString(), 0, time, KVAttr::Directory)) {
                up->ItemType = fitFolder;
                up->Mode = found.ParentMode;
            }
        }
        AddFound(List, found);
        DoAfterGetList(List);
    }
    return List->Count();
}

void KVRegisterFileSystemSource()
{
    TKVFileListAdapter::RegisterSource(amFileSystem,
                                       [] { return std::make_unique<TKVFileSystemEnumerator>(); });
}
