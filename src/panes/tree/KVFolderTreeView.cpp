/*
 * Drives the folder tree of one drive: choosing the drive, loading its cached tree or scanning it,
 * reading unread folders on demand, refreshing branches and opening a path. Each public call takes
 * a TScanGuard and then runs an Impl method, and the Impl methods call each other directly, so a
 * handler fired during a scan cannot start a second one. A scan fills a list of lines through
 * TKVTreeScanner, ListToTree builds a separate tree from them, and its root is grafted into FItems
 * between BeginUpdate and EndUpdate. Handlers may destroy the control, so methods keep a copy of
 * FAlive and return at once when it turns false.
 */
#include "panes/tree/KVFolderTreeView.h"

#include "panes/tree/KVTreeScan.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVShellUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <sys/stat.h>

using namespace Kvfoldertreeview;

namespace {

class TWaitCursor
{
public:
    // The override cursor is set only when a GUI application exists, and the destructor restores
    // it on every way out of the scope.
    TWaitCursor() : FOn(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (FOn) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TWaitCursor()
    {
        if (FOn) QGuiApplication::restoreOverrideCursor();
    }

private:
    bool FOn;
};

bool hiddenOrGone(const QString &Path, const QString &Name)
{
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as present; any
    // other failure counts as gone.
    return Name.startsWith(QLatin1Char('.')) || ::lstat(KVEncodeName(Path).constData(), &st) != 0;
}

} // namespace

// Marks the control busy for one public call; a call made while it is busy (from an event handled
// during a scan) is refused.
class TKVFolderTreeView::TScanGuard
{
public:
    explicit TScanGuard(TKVFolderTreeView *View)
        : FView(View), FAlive(View->FAlive), FEntered(!View->FScanning)
    {
        // Only the outermost guard sets and clears FScanning; a nested one leaves it untouched.
        if (FEntered) View->FScanning = true;
    }
    ~TScanGuard()
    {
        if (FEntered && *FAlive) FView->FScanning = false;
    }
    bool Entered() const { return FEntered; }

private:
    TKVFolderTreeView *FView;
    std::shared_ptr<bool> FAlive;
    bool FEntered;
};

TKVFolderTreeView::TKVFolderTreeView(QWidget *Owner) : TKVCustomFolderTreeView(Owner) {}

// Scan callbacks and guards that still hold FAlive see false and stop touching the view.
TKVFolderTreeView::~TKVFolderTreeView()
{
    *FAlive = false;
}

void TKVFolderTreeView::ItemsChanged(TKVTreeItems *Sender)
{
    TKVCustomFolderTreeView::ItemsChanged(Sender);
    // Any change to the items marks the tree as modified.
    FModified = true;
}

void TKVFolderTreeView::DoBeforeScan()
{
    if (OnBeforeScan) OnBeforeScan(this);
}

void TKVFolderTreeView::DoAfterScan()
{
    if (OnAfterScan) OnAfterScan(this);
}

void TKVFolderTreeView::LoadExcludes(const QString &File)
{
    // Regular files only: a pipe or a device in its place must not hang the tree.
    QByteArray bytes;
    if (!Korvabine::KVReadSideFile(File, bytes)) return;
    const QStringList lines = Korvabine::KVSplitLines(QString::fromUtf8(bytes));
    // Paths are added to the set already held rather than replacing it; lines not starting with a
    // slash are skipped.
    for (QString l : lines) {
        l = l.trimmed();
        if (l.startsWith(QLatin1Char('/'))) FExcludes.insert(l);
    }
}

QString TKVFolderTreeView::GetPath() const
{
    return FFocused ? FFocused->GetFullPath() : QString();
}

bool TKVFolderTreeView::ScanDirectory(const QString &Path, QStringList &List)
{
    TScanGuard guard(this);
    if (!guard.Entered()) return false;
    return ScanDirectoryImpl(Path, List);
}

bool TKVFolderTreeView::ScanDirectoryImpl(const QString &Path, QStringList &List, int Levels, bool Announce)
{
    // The drive root has level 0 and its mount point as its name; any other folder gets its depth
    // below the root and its own name. FScanLevel is one deeper than the scanned folder.
    const QString root = KVTreeDrives().RootPath(Path);
    int level = 0;
    QString name = root;
    if (Path != root) {
        level = GetDirLevel(Path, root);
        name = QFileInfo(Path).fileName();
    }
    FScanLevel = level + 1;
    TKVTreeScanner scanner;
    scanner.Options.ShowHidden = FShowHiddenFolder;
    scanner.Options.Excludes = FExcludes;
    scanner.Options.LimitDepth = FLimitDepth;
    scanner.Options.FullRefreshLevel = FFullRefreshLevel;
    scanner.Options.Levels = Levels;
    scanner.Options.DriveRoot = root;
    std::shared_ptr<bool> alive = FAlive;
    // Only an announcing scan reports each folder. The callback's result tells the scanner whether
    // to go on, and it is false once the view is gone or cancelled.
    if (Announce)
        scanner.OnScan = [this, alive](const QString &Folder) {
            if (!*alive) return false;
            if (OnScan) {
                // A copy: the handler may replace the event or let the control go.
                const auto handler = OnScan;
                handler(this, Folder);
            }
            return *alive && !FCancel;
        };
    return scanner.ScanDirectory(Path, level, name, List);
}

void TKVFolderTreeView::RefreshFirstLevel()
{
    TScanGuard guard(this);
    if (guard.Entered()) RefreshFirstLevelImpl();
}

void TKVFolderTreeView::RefreshFirstLevelImpl()
{
    TKVTreeItem *root = FItems->Root();
    if (!root) return;
    TWaitCursor wait;
    const QString path = root->GetFullPath();
    TKVTreeScanner scanner;
    scanner.Options.ShowHidden = FShowHiddenFolder;
    scanner.Options.Excludes = FExcludes;
    const QStringList names = scanner.ListFolders(path);
    const QSet<QString> present(names.begin(), names.end());
    FItems->BeginUpdate();
    // The next sibling is taken before any deletion so the walk survives it. A child is removed
    // when the listing lacks it or its folder no longer exists.
    for (TKVTreeItem *i = root->FFirstChild; i;) {
        TKVTreeItem *next = i->FNextSibling;
        if (!present.contains(i->FName) || !pruvoShell::FolderExists(TreeJoin(path, i->FName)))
            FItems->Delete(i);
        i = next;
    }
    // Their sub-folders are read when they are opened, or by the scan this listing is part of.
    FItems->AddChildren(root, names, true);
    FItems->EndUpdate();
}

void TKVFolderTreeView::OpenUnscanned(TKVTreeItem *Item)
{
    TScanGuard guard(this);
    if (guard.Entered()) ReadUnscanned(Item);
}

void TKVFolderTreeView::ReadUnscanned(TKVTreeItem *Item, int Levels, bool Announce)
{
    // A null item or a folder already read is left alone.
    if (!Item || !Item->FUnscanned) return;
    std::shared_ptr<bool> alive = FAlive;
    TWaitCursor wait;
    QStringList lines;
    const bool read = ScanDirectoryImpl(Item->GetFullPath(), lines, Levels, Announce);
    // A reading that was stopped leaves the folder to be read another time.
    if (!*alive || (Announce && read && FCancel)) return;
    // From here the folder counts as read and is shown open, even when it turned out to be
    // unreadable.
    Item->FUnscanned = false;
    Item->FExpanded = true;
    if (!read) return; // cannot be read (any more): a folder without sub-folders
    TKVTreeItems scanned;
    scanned.ListToTree(lines);
    FItems->BeginUpdate();
    // What the disk holds replaces what was put there meanwhile (a folder made in the window).
    while (Item->FFirstChild)
        FItems->Delete(Item->FFirstChild);
    // An empty scan leaves the folder without children.
    if (scanned.Root()) FItems->AttachChildren(Item, scanned.Root());
    FItems->EndUpdate();
}

// A drive without a usable cache shows its first levels at once: the folders in its root and theirs.
// Deeper folders are read as they are opened, or all of them when the user asks for a refresh.
void TKVFolderTreeView::FirstScanImpl()
{
    std::shared_ptr<bool> alive = FAlive;
    {
        TWaitCursor wait;
        FLocked = true;
        FCancel = false;
        FItems->BeginUpdate();
        DoBeforeScan();
        if (!*alive) return;
        FItems->Clear();
        // The drive path becomes the root and its first-level folders are listed; each of them is
        // then read KVTreeReadLevels - 1 levels deep, with progress reports, until cancelled.
        TKVTreeItem *root = FItems->SetRoot(FDrive);
        RefreshFirstLevelImpl();
        FFocused = root;
        FTopItem = root;
        FOffset = QPoint(0, 0);
        for (TKVTreeItem *i = root->FFirstChild; i && !FCancel; i = i->FNextSibling) {
            ReadUnscanned(i, KVTreeReadLevels - 1, true);
            if (!*alive) return;
        }
        FItems->EndUpdate();
        DoAfterScan();
        if (!*alive) return;
        FLocked = false;
    }
    // The last folder shown is opened after the lock is released and the wait cursor is gone.
    ShowDriveFolder();
}

TKVTreeItem *TKVFolderTreeView::RefreshItem(TKVTreeItem *Item)
{
    if (!Item) return nullptr;
    const QString path = Item->GetFullPath();
    if (!pruvoShell::FolderExists(path)) return nullptr;
    // The root is only listed again, never scanned as a whole.
    if (!Item->FParent) {
        RefreshFirstLevelImpl();
        return FItems->Root();
    }
    std::shared_ptr<bool> alive = FAlive;
    QStringList lines;
    // The scan's result is not checked: whatever lines it produced become a tree, and without a
    // root the item stays as it is.
    ScanDirectoryImpl(path, lines);
    if (!*alive) return nullptr;
    TKVTreeItems scanned;
    scanned.ListToTree(lines);
    FLocked = true;
    TKVTreeItem *result = Item;
    // The old item is deleted and the scanned subtree is attached under its old name. The top item
    // moves to the replacement because the old pointer no longer holds.
    if (scanned.Root()) {
        TKVTreeItem *parent = Item->FParent;
        const QString name = Item->FName;
        const bool wasTop = Item == FTopItem;
        FItems->Delete(Item);
        result = FItems->AttachSubTree(parent, scanned.Root(), name);
        if (result) {
            result->SetExpanded(true);
            if (wasTop) FTopItem = result;
        }
    }
    FLocked = false;
    return result;
}

void TKVFolderTreeView::Refresh()
{
    TScanGuard guard(this);
    if (guard.Entered()) RefreshImpl();
}

void TKVFolderTreeView::RefreshImpl()
{
    if (FDrive.isEmpty()) return;
    std::shared_ptr<bool> alive = FAlive;
    {
        TWaitCursor wait;
        FLocked = true;
        FCancel = false;
        FItems->BeginUpdate();
        // A full refresh scans with the depth limit on.
        FLimitDepth = true;
        DoBeforeScan();
        if (!*alive) return;
        FItems->Clear();
        TKVTreeItem *root = FItems->SetRoot(FDrive);
        RefreshFirstLevelImpl();
        FFocused = root;
        FTopItem = root;
        FOffset = QPoint(0, 0);
        // RefreshItem replaces each first-level folder, so the walk continues from the
        // replacement's sibling; when the folder is gone, it uses the sibling saved beforehand.
        for (TKVTreeItem *i = root->FFirstChild; i && !FCancel;) {
            TKVTreeItem *next = i->FNextSibling;
            TKVTreeItem *r = RefreshItem(i);
            if (!*alive) return;
            i = r ? r->FNextSibling : next;
        }
        FItems->EndUpdate();
        DoAfterScan();
        if (!*alive) return;
        FLocked = false;
    }
    ShowDriveFolder();
}

void TKVFolderTreeView::PartRefresh()
{
    TScanGuard guard(this);
    if (!guard.Entered() || !FFocused) return;
    std::shared_ptr<bool> alive = FAlive;
    TWaitCursor wait;
    FCancel = false;
    FLocked = true;
    // A refresh of the focused branch scans without the depth limit.
    FLimitDepth = false;
    DoBeforeScan();
    if (!*alive) return;
    TKVTreeItem *r = RefreshItem(FFocused);
    if (!*alive) return;
    FLocked = false;
    // The focus follows the replacement, since the old item was deleted.
    if (r) SetFocused(r);
    DoAfterScan();
    if (!*alive) return;
    FLocked = false;
    Paint();
}

void TKVFolderTreeView::SetDrive(const QString &Drive)
{
    TScanGuard guard(this);
    if (guard.Entered()) SetDriveImpl(Drive);
}

void TKVFolderTreeView::SetDriveImpl(const QString &Drive)
{
    if (Drive.isEmpty()) return;
    const QString root = KVTreeDrives().RootPath(Drive);
    // A path on the current drive changes nothing.
    if (root.isEmpty() || root == FDrive) return;
    std::shared_ptr<bool> alive = FAlive;
    const int type = KVTreeDrives().DriveType(root);
    if (KVTreeDrives().IsDriveReady(root)) {
        FDrive = root;
        FDriveType = type;
        FTreeFile = GetTreeInfoFile(FDrive, FTreeDataFolder, FTreeFileInRoot);
        FLastVisible = FTopItem = FFocused = nullptr;
        FOffset = QPoint(0, 0);
        // A cached tree is loaded when one exists; otherwise the drive is scanned from scratch.
        if (!FTreeFile.isEmpty() && QFileInfo::exists(FTreeFile)) {
            FLocked = true;
            FItems->LoadFromFile(FTreeFile);
            if (TKVTreeItem *r = FItems->Root()) {
                // The volume may come back at another mount point.
                if (r->FName != FDrive) {
                    r->SetName(FDrive);
                    SaveTree();
                }
                FLocked = false;
                CalculateParams();
                // The last folder shown on this drive is reopened if it still exists; otherwise
                // the root gets the focus.
                const QString folder = FDriveFolders.value(FDrive);
                if (!folder.isEmpty() && pruvoShell::FolderExists(folder))
                    SetPathImpl(folder);
                else
                    SetFocused(r);
                if (!*alive) return;
            }
            FLocked = false;
            // A cache file that gave no root is replaced by a first scan.
            if (!FItems->Root()) FirstScanImpl();
        } else {
            FItems->Clear();
            FirstScanImpl();
        }
        if (!*alive) return;
    }
    // When the drive is not ready, nothing is loaded and the event reports the drive already
    // shown.
    DoFindChange(QString());
    if (OnChangeDrive) OnChangeDrive(this, FDrive, FItems->Count(), type);
}

void TKVFolderTreeView::SetPath(const QString &Path)
{
    TScanGuard guard(this);
    if (guard.Entered()) SetPathImpl(Path);
}

void TKVFolderTreeView::SetPathImpl(const QString &Path)
{
    if (!Path.startsWith(QLatin1Char('/')) || !pruvoShell::FolderExists(Path)) return;
    QString path = QDir::cleanPath(Path);
    std::shared_ptr<bool> alive = FAlive;
    FLocked = true;
    const QString root = KVTreeDrives().RootPath(path);
    // A path on another drive switches the drive first; if it is still not current afterwards,
    // nothing is opened.
    if (root != FDrive) {
        SetDriveImpl(root);
        if (!*alive) return;
        FLocked = true;
    }
    if (!FItems->Root() || root != FDrive) {
        FLocked = false;
        return;
    }
    // A folder whose name a cache line cannot hold (a line break) is shown by the nearest folder
    // above it that the tree can hold.
    if (path != root) {
        // Example: with root /mnt/d and path /mnt/d/a/b, where b is a name the tree cannot hold,
        // the path becomes /mnt/d/a.
        QString usable = root;
        for (const QString &part : path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (!ValidTreeName(part)) break;
            usable = TreeJoin(usable, part);
        }
        path = usable;
    }
    // Gives the deepest ancestor of the path, below the root, that the tree holds.
    auto nearestKnown = [&](QString *Known) -> TKVTreeItem * {
        for (QString a = QFileInfo(path).path(); GetDirLevel(a, root) >= 1; a = QFileInfo(a).path())
            if (TKVTreeItem *k = FItems->Find(a)) {
                if (Known) *Known = a;
                return k;
            }
        return nullptr;
    };
    // Folders on the way that were never read are read now, a few levels at a time, and so is the
    // folder opened.
    for (;;) {
        // Each round reads the deepest known unread ancestor, or the unread root, and looks for
        // the path again. It stops when the path is found or when the nearest known ancestor has
        // already been read.
        if (TKVTreeItem *item = FItems->Find(path)) {
            ReadUnscanned(item);
            if (!*alive) return;
            FLocked = false;
            SetFocused(item);
            Paint();
            return;
        }
        TKVTreeItem *k = nearestKnown(nullptr);
        if (!k && FItems->Root()->FUnscanned) k = FItems->Root();
        if (!k || !k->FUnscanned) break;
        ReadUnscanned(k);
        if (!*alive) return;
    }
    // The nearest ancestor the tree knows is scanned again; else the first-level folder is added.
    QString known;
    nearestKnown(&known);
    QString scanPath = known;
    // With no known ancestor, the scan covers the path's first-level folder. Example: root /mnt/d
    // and path /mnt/d/a/b/c scan /mnt/d/a.
    if (scanPath.isEmpty()) {
        scanPath = path;
        while (GetDirLevel(scanPath, root) > 1)
            scanPath = QFileInfo(scanPath).path();
    }
    FItems->BeginUpdate();
    FCancel = false;
    DoBeforeScan();
    if (!*alive) return;
    QStringList lines;
    const bool scannedOk = ScanDirectoryImpl(scanPath, lines);
    if (!*alive) return;
    TKVTreeItems scanned;
    if (scannedOk) scanned.ListToTree(lines);
    DoAfterScan();
    if (!*alive) return;
    if (scanned.Root()) {
        // A known ancestor is replaced by its new scan, and a new first-level folder is attached
        // under the root.
        if (!known.isEmpty()) {
            TKVTreeItem *k = FItems->Find(known);
            TKVTreeItem *parent = k->FParent;
            const QString name = k->FName;
            FItems->Delete(k);
            FItems->AttachSubTree(parent, scanned.Root(), name);
        } else {
            FItems->AttachSubTree(FItems->Root(), scanned.Root());
        }
    }
    FItems->EndUpdate();
    FLocked = false;
    TKVTreeItem *item = FItems->Find(path);
    // If the path is still not in the tree, the root gets the focus.
    SetFocused(item ? item : FItems->Root());
    Paint();
}

void TKVFolderTreeView::SaveTree()
{
    // When no cache file is set, the name is derived from the drive and the data-folder settings.
    const QString file =
        FTreeFile.isEmpty() ? GetTreeInfoFile(FDrive, FTreeDataFolder, FTreeFileInRoot) : FTreeFile;
    if (file.isEmpty()) return;
    // The data folder is created only when the cache file lies inside it.
    if (!FTreeDataFolder.isEmpty() && file.startsWith(FTreeDataFolder + QLatin1Char('/')))
        QDir().mkpath(FTreeDataFolder);
    FItems->SaveToFile(file);
}

void TKVFolderTreeView::SetShowHiddenFolder(bool Show)
{
    // The setting changes even while a scan is running; only the tree update is skipped then.
    if (FShowHiddenFolder == Show) return;
    FShowHiddenFolder = Show;
    TScanGuard guard(this);
    if (!guard.Entered()) return;
    if (Show) {
        // Showing hidden folders only lists the first level again; deeper ones appear as their
        // folders are read.
        RefreshFirstLevelImpl();
        return;
    }
    TKVTreeItem *root = FItems->Root();
    if (!root) return;
    TWaitCursor wait;
    FItems->BeginUpdate();
    for (TKVTreeItem *i = TKVTreeItems::NextItem(root); i;) {
        if (!hiddenOrGone(i->GetFullPath(), i->FName)) {
            i = TKVTreeItems::NextItem(i);
            continue;
        }
        TKVTreeItem *next = nullptr;
        // The walk resumes past the deleted item's whole subtree, at the next sibling of the item
        // or of its nearest ancestor that has one.
        for (TKVTreeItem *a = i; a && !next; a = a->FParent)
            next = a->FNextSibling;
        FItems->Delete(i);
        i = next;
    }
    FItems->EndUpdate();
}

void TKVFolderTreeView::ShowDriveFolder()
{
    // The folder last shown on this drive when it is still there, else the top of the tree.
    const QString folder = FDriveFolders.value(FDrive);
    if (!folder.isEmpty() && pruvoShell::FolderExists(folder)) {
        SetPathImpl(folder);
    } else {
        AlignFocused(amTop);
        Paint();
        DoChange();
    }
}
