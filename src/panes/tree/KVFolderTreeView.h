#pragma once
// The folder tree of one drive at a time: loaded from the drive's cache file or, without one, its
// first levels read at once; deeper folders are read as they are opened, grafted where a folder is
// opened that the tree does not know yet, refreshed in part or whole, written back on request. Scans run on
// the interface thread and announce every folder through OnScan, in which the owner may process pending
// events; while a scan runs, the scanning calls and the input are refused, and the control may be destroyed
// (deleteLater) without the scan touching it again.

#include "panes/tree/KVCustomFolderTreeView.h"

#include <QSet>

#include <memory>

// How many levels below a folder one reading takes: the drive's first look and every folder opened
// whose sub-folders were not read yet. The last level read shows whether there is more.
constexpr int KVTreeReadLevels = 2;

class TKVFolderTreeView : public TKVCustomFolderTreeView
{
    Q_OBJECT
public:
    explicit TKVFolderTreeView(QWidget *Owner = nullptr);
    ~TKVFolderTreeView() override;

    std::function<void(QObject *Sender)> OnBeforeScan;
    std::function<void(QObject *Sender)> OnAfterScan;
    std::function<void(QObject *Sender, const QString &Folder)> OnScan;
    std::function<void(QObject *Sender, const QString &Drive, int FolderCount, int DriveType)> OnChangeDrive;

    bool Modified() const { return FModified; }
    bool ShowHiddenFolder() const { return FShowHiddenFolder; }
    void SetShowHiddenFolder(bool Show);
    QSet<QString> &Excludes() { return FExcludes; }
    // Adds the full folder paths of an excludes file, one a line; a missing file adds nothing.
    void LoadExcludes(const QString &File);
    bool TreeFileInRoot() const { return FTreeFileInRoot; }
    void SetTreeFileInRoot(bool Value) { FTreeFileInRoot = Value; }
    QString TreeDataFolder() const { return FTreeDataFolder; }
    void SetTreeDataFolder(const QString &Value) { FTreeDataFolder = Value; }
    int FullRefreshLevel() const { return FFullRefreshLevel; }
    void SetFullRefreshLevel(int Value) { FFullRefreshLevel = Value; }
    QString TreeFile() const { return FTreeFile; }
    bool LimitDepth() const { return FLimitDepth; }
    bool Scanning() const { return FScanning; }
    // Stops a running scan between two folders; what was listed so far is kept.
    void SetCancel(bool Value) { FCancel = Value; }
    bool Cancel() const { return FCancel; }

    // Selects the drive holding Drive (its mount point): from its cache file, else its first levels
    // are read (excluded folders left out, other mounts not entered).
    void SetDrive(const QString &Drive);
    void SetPath(const QString &Path);
    QString GetPath() const;
    void Refresh();
    void PartRefresh();
    void RefreshFirstLevel();
    // The tree cache lines of Path and its subfolders; false when Path cannot be read.
    bool ScanDirectory(const QString &Path, QStringList &List);
    void SaveTree();

    void ItemsChanged(TKVTreeItems *Sender) override;
    // Reads the sub-folders of a folder opened before they were ever read.
    void OpenUnscanned(TKVTreeItem *Item) override;

protected:
    bool InputBlocked() const override { return FScanning; }

private:
    class TScanGuard;
    void SetDriveImpl(const QString &Drive);
    void SetPathImpl(const QString &Path);
    void RefreshImpl();
    TKVTreeItem *RefreshItem(TKVTreeItem *Item);
    void RefreshFirstLevelImpl();
    void FirstScanImpl();
    void ShowDriveFolder();
    // Reads Levels levels below a folder never read; Announce as for ScanDirectoryImpl.
    void ReadUnscanned(TKVTreeItem *Item, int Levels = KVTreeReadLevels, bool Announce = false);
    // Levels: as TKVTreeScanOptions::Levels. Announce: every folder goes to OnScan (which may
    // process events and cancel).
    bool ScanDirectoryImpl(const QString &Path, QStringList &List, int Levels = 0, bool Announce = true);
    void DoBeforeScan();
    void DoAfterScan();

    int FScanLevel = 0;
    bool FModified = false;
    bool FShowHiddenFolder = false;
    QString FTreeFile;
    QSet<QString> FExcludes;
    bool FLimitDepth = false;
    bool FTreeFileInRoot = false;
    QString FTreeDataFolder;
    bool FCancel = false;
    int FFullRefreshLevel = 8;
    bool FScanning = false;
    // Cleared when the control goes, so a scan that outlives it touches nothing.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
