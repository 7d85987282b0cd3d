#pragma once
// How a pane gets its entries: every file source (local disk, archive, remote folder) implements
// TKVFileListEnumerator, and the pane's TKVFileListAdapter keeps one source per kind, switches
// between them and tells the pane before and after every move.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace Kvfilelistview {
class TKVFileList;
}
namespace pruvoShell {
class TKVDriveList;
}

class TKVFileListEnumerator;

using TKVAfterGetListEvent =
    std::function<void(TKVFileListEnumerator *Sender, Kvfilelistview::TKVFileList *List)>;
// Asked by an archive object (Sender) for the password of ArchiveName; the handler fills Password
// or sets Cancel.
using TKVGetPasswordEvent =
    std::function<void(void *Sender, const QString &ArchiveName, QByteArray &Password, bool &Cancel)>;

class TKVFileListEnumerator
{
public:
    virtual ~TKVFileListEnumerator() = default;

    TKVGetPasswordEvent OnGetPassword; // handed to each archive the archive source opens
    TKVAfterGetListEvent OnAfterGetList; // after the entries are in, before the list sorts
    int Kind = 0;                        // 0 disk, 2 remote, 3 archive
    QString Path;
    QString Filter;                      // masks separated by ";"
    bool IncludeHidden = false;
    bool ShowDriveList = false;
    // The pane's list control, set by the adapter at every switch; the remote source owns its
    // keep-alive timer by it.
    QObject *TimerOwner = nullptr;
    // Why the last SetPath or GetList fell short, as a KVError code; 0 when they did not.
    // A folder that cannot be read lists as ".." alone, and this tells the pane why.
    quint32 LastError = 0;

    virtual bool SetPath(const QString &NewPath) = 0;
    virtual QString GetPath() const = 0;
    virtual bool IsRoot() const = 0;
    // Replaces the list's entries with those of the current path; the list's count afterwards.
    virtual int GetList(Kvfilelistview::TKVFileList *List) = 0;
    virtual int GetImageIndex(int Index) = 0;
    virtual bool SetToParent() = 0;
    virtual bool SetToRoot() = 0;
    // The sub-folder names of a folder, for the path bar's drop-down; the archive and remote
    // sources answer it, the disk source has no use for it.
    virtual bool GetDirList(const QString &Folder, QStringList &List);

protected:
    void DoAfterGetList(Kvfilelistview::TKVFileList *List);
};

enum TKVAdapterMode : int {
    amNone = 0,
    amFileSystem = 1,
    amShell = 2, // defined, never selected
    amFTP = 3,
    amArchive = 4,
};

using TKVEnumeratorFactory = std::function<std::unique_ptr<TKVFileListEnumerator>()>;

class TKVFileListAdapter
{
public:
    // FileList is the list control's item list that moves re-fill (null: nothing is listed).
    TKVFileListAdapter(QWidget *ListView, Kvfilelistview::TKVFileList *FileList);
    ~TKVFileListAdapter();
    TKVFileListAdapter(const TKVFileListAdapter &) = delete;
    TKVFileListAdapter &operator=(const TKVFileListAdapter &) = delete;

    // The archive and remote layers register their sources here at start-up; the adapter
    // creates one of each on first use. The disk source is built in.
    static void RegisterSource(TKVAdapterMode Mode, TKVEnumeratorFactory Factory);
    // Tried before the registered sources; tests put fake sources here.
    std::function<std::unique_ptr<TKVFileListEnumerator>(TKVAdapterMode Mode)> CreateSource;

    QString Filter = QStringLiteral("*.*");
    bool IncludeHidden = false;
    bool ShowDriveList = false;
    TKVFileListEnumerator *Enumerator = nullptr; // the current source, one of those below
    Kvfilelistview::TKVFileList *FileList = nullptr;
    QWidget *ListView = nullptr;

    TKVAdapterMode Mode() const { return FMode; }
    // The source of a mode, or null when it was never used.
    TKVFileListEnumerator *Source(TKVAdapterMode Mode) const;
    TKVFileListEnumerator *FileSystemEnumerator() const { return Source(amFileSystem); }
    TKVFileListEnumerator *ShellEnumerator() const { return Source(amShell); }
    TKVFileListEnumerator *FTPEnumerator() const { return Source(amFTP); }
    TKVFileListEnumerator *ArchiveEnumerator() const { return Source(amArchive); }

    // Direction: 1 up, 2 to a root, 0 any other move.
    std::function<void(TKVFileListAdapter *Sender, const QString &OldPath, const QString &NewPath, int Direction)>
        OnPathChange;
    std::function<void(TKVFileListAdapter *Sender, const QString &OldPath, const QString &Requested, int Direction)>
        OnBeforePathChange;
    std::function<void(TKVFileListAdapter *Sender, int OldMode, int NewMode, bool &Allow)> OnModeChange;
    TKVAfterGetListEvent OnAfterGetList;

    void SetMode(int NewMode);
    bool SetPath(const QString &NewPath, bool Refresh = true);
    bool SetToParent(bool Refresh = true);
    bool SetToRoot(bool Refresh = true);
    QString GetPath() const;
    // The current source's LastError, 0 without one.
    quint32 GetLastError() const;

    // These store the option and copy it into the current source; the caller re-lists.
    void SetFilter(const QString &Value);
    void SetIncludeHidden(bool Value);
    void SetShowDriveList(bool Value);
    // Rebuilds the drive entries at the end of the list (disk and archive modes only).
    void UpdateDriveList(pruvoShell::TKVDriveList *Drives);

    void EnumAfterGetList(TKVFileListEnumerator *Sender, Kvfilelistview::TKVFileList *List);

private:
    bool MoveUpOrToRoot(int Direction, bool Refresh);
    void ListAndReport(const QString &OldPath, int Direction, bool Refresh);

    TKVAdapterMode FMode = amNone;
    std::unique_ptr<TKVFileListEnumerator> FSources[5];
};
