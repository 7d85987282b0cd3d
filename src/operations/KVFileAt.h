#pragma once
// System-call helpers the file steps of the jobs share: descriptors closed on every way out, paths
// of any length as a folder descriptor and a name, and renames that never replace.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine::FileAt {

// The stored error code of errno.
quint32 lastError();

// Closes a descriptor on every way out.
struct TFd
{
    int Fd = -1;
    explicit TFd(int Value) : Fd(Value) {}
    ~TFd()
    {
        if (Fd >= 0) ::close(Fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Release()
    {
        const int fd = Fd;
        Fd = -1;
        return fd;
    }
};

// A path as a folder descriptor and a name relative to it. Short paths stay as they are; a path
// longer than the system takes in one call is opened piece by piece, so no depth is too deep.
class TAt
{
public:
    explicit TAt(const QByteArray &Path);
    ~TAt()
    {
        if (FDir >= 0) ::close(FDir);
    }
    TAt(const TAt &) = delete;
    TAt &operator=(const TAt &) = delete;

    int Dir() const { return FDir; }
    const char *Name() const { return FName.constData(); }
    // The errno of opening the folders on the way; 0 when the path can be used.
    int Error() const { return FError; }

private:
    static constexpr qsizetype kShortPath = 2048;
    int FDir = AT_FDCWD;
    QByteArray FName;
    int FError = 0;
};

bool statAt(const QString &Path, struct stat &St, bool Follow = false);
// KVNamingError after a failed rename of FromName in FromDir, whose source is looked at where it
// was.
quint32 renameError(int FromDir, const char *FromName, int ToDir, const char *ToName);
// Renames without ever replacing an entry; -1 with errno set. Where the file system has neither
// no-replace renames nor links, through KVRenameOntoFreeName.
int renameNoReplace(const TAt &From, const TAt &To);
int renameNoReplaceAt(int FromDir, const char *FromName, int ToDir, const char *ToName);
// Changes the mode of the entry Name of Dir, never of what a link there leads to; -1 with errno set.
int chmodNoFollow(int Dir, const char *Name, mode_t Mode);
// Nameless files can be named only through /proc/self/fd (or with a privilege most users lack).
bool canNameNamelessFiles();
// Gives the nameless file Fd the name To; -1 with errno set.
int linkNameless(int Fd, const TAt &To);
int linkNameless(int Fd, int Dir, const char *Name);
// A file system that keeps its files in memory only (tmpfs, ramfs): a flush has nothing to write.
bool hasNoDisk(int Fd);
// A network or user-space file system (NFS, SMB, FUSE, 9p, ...): a flush of the whole file system
// reaches no server or daemon, and a write's failure may come only at the file's own flush or close.
bool flushesFileByFile(int Fd);
// Opens the folder Folder, or the folder that holds Path, for reading; -1 with errno set.
int openFolder(const QString &Folder);
int openFolderOf(const QString &Path);

} // namespace Korvabine::FileAt
