#pragma once
// The walk that lists a folder's subtree as tree cache lines. It works on absolute paths through
// directory descriptors (the process's current folder is never changed), never follows a link,
// does not enter another file system or another mount of the same one (a bind mount), and records
// no level the line cannot hold. It touches no widget and no store, so the folder tree can guard
// itself around it.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct TKVTreeScanOptions
{
    bool ShowHidden = false;  // names beginning with "." are listed
    QSet<QString> Excludes;   // full paths neither listed nor entered (exact text)
    bool LimitDepth = false;  // FullRefreshLevel applies
    int FullRefreshLevel = 8; // deepest level recorded under the limit; 0 means none
    // How many levels below the scanned folder are read; 0 means all. Folders of the last level
    // read are recorded as not read yet, so that opening one reads it.
    int Levels = 0;
    // The drive's root: nothing on another device is entered, the scanned folder included (a mount
    // point inside the drive). Empty: the scanned folder's own device.
    QString DriveRoot;
};

class TKVTreeScanner
{
public:
    TKVTreeScanOptions Options;
    // Every folder the walk takes, by full path; answering false stops the walk (cancel).
    std::function<bool(const QString &Folder)> OnScan;

    // The lines of Path and its subfolders: first "1", Level, Name for Path itself, then the
    // subtree. Children and grandchildren of Path are expanded, deeper folders collapsed. False,
    // and Lines untouched, when Path cannot be opened as a folder.
    bool ScanDirectory(const QString &Path, int Level, const QString &Name, QStringList &Lines);
    // The names of the folders directly in Path, in tree order; hidden ones only with ShowHidden,
    // excluded ones never. Empty when Path cannot be read.
    QStringList ListFolders(const QString &Path) const;

    bool Cancelled() const { return FStopped; }
    qint64 FolderCount() const { return FFolders; }

    // Which mount a folder belongs to: the file system and the mount of it.
    struct TMountId
    {
        quint64 Device = 0;
        quint64 Mount = 0;
        bool HasMount = false;
    };

private:
    void ScanDir(int Fd, const QString &Path, int Level, QStringList &Lines);
    bool OnDrive(int Fd) const;

    TMountId FDrive;
    int FScanLevel = 0;
    bool FStopped = false;
    qint64 FFolders = 0;
};
