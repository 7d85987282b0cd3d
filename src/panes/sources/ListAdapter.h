#pragma once
// How a pane gets its entries: the pane's TKVFileListAdapter keeps one file source per kind,
// switches between them and tells the pane before and after every move. Each source layer
// registers its kind at start-up; the adapter knows none of their classes.

#include "panes/sources/FileListEnumerator.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace Kvfilelistview {
class TKVFileList;
}
namespace pruvoShell {
class TKVDriveList;
}

// How a move reached its folder, as OnBeforePathChange and OnPathChange report it.
enum TKVMoveDirection : int {
    mdOther = 0,
    mdUp = 1,
    mdRoot = 2,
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

    // The disk, archive and remote layers register their sources here at start-up; the adapter
    // creates one of each on first use. A null factory takes a registration back.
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
    // What the current source can do.
    TKVSourceCaps Caps() const { return KVSourceKindsOf(FMode).Caps; }
    // The source of a mode, or null when it was never used.
    TKVFileListEnumerator *Source(TKVAdapterMode Mode) const;
    TKVFileListEnumerator *FileSystemEnumerator() const { return Source(amFileSystem); }
    TKVFileListEnumerator *FTPEnumerator() const { return Source(amFTP); }
    TKVFileListEnumerator *ArchiveEnumerator() const { return Source(amArchive); }

    // Direction: a TKVMoveDirection.
    std::function<void(TKVFileListAdapter *Sender, const QString &OldPath, const QString &NewPath,
                       int Direction)>
        OnPathChange;
    std::function<void(TKVFileListAdapter *Sender, const QString &OldPath, const QString &Requested,
                       int Direction)>
        OnBeforePathChange;
    std::function<void(TKVFileListAdapter *Sender, TKVAdapterMode OldMode, TKVAdapterMode NewMode,
                       bool &Allow)>
        OnModeChange;
    // Asked when a move has listed a folder other than the one the source stood at. Clearing Accept
    // takes the move back: the source returns to OldPath and lists it again, OnPathChange is not
    // called and the move fails (the source's LastError still tells why it was refused).
    std::function<void(TKVFileListAdapter *Sender, const QString &OldPath, const QString &NewPath,
                       bool &Accept)>
        OnAcceptPath;
    TKVAfterGetListEvent OnAfterGetList;
    // Set, large folders are listed early and grow in steps (see TKVListGrowEvent).
    TKVListGrowEvent OnListGrow;
    std::function<bool()> OnMayGrow;
    std::function<bool()> OnUndrawn;

    void SetMode(TKVAdapterMode NewMode);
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
    // False when the listed folder was refused (the source is back at OldPath).
    bool ListAndReport(const QString &OldPath, int Direction, bool Refresh);

    TKVAdapterMode FMode = amNone;
    std::unique_ptr<TKVFileListEnumerator> FSources[5];
};
