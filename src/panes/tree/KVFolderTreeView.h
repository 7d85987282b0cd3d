#pragma once
// The folder tree of one drive at a time: loaded from the drive's cache file or scanned, grafted
// where a folder is opened that the tree does not know yet, refreshed in part or whole, written
// back on request. Scans run on the interface thread and announce every folder through OnScan, in
// which the owner may process pending events; while a scan runs, the scanning calls and the input
// are refused, and the control may be destroyed (deleteLater) without the scan touching it again.

#include "panes/tree/KVCustomFolderTreeView.h"

#include <QSet>

#include <memory>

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

    // Selects the drive holding Drive (its mount point): from its cache file, else by a scan.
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

protected:
    bool InputBlocked() const override { return FScanning; }

private:
    class TScanGuard;
    void SetDriveImpl(const QString &Drive);
    void SetPathImpl(const QString &Path);
    void RefreshImpl();
    TKVTreeItem *RefreshItem(TKVTreeItem *Item);
    void RefreshFirstLevelImpl();
    bool ScanDirectoryImpl(const QString &Path, QStringList &List);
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
