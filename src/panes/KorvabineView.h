#pragma once
// One file pane of the main window: a file list filled by its adapter, inside a frame that shows
// which pane has the focus, with optional bars around it (tabs, drives, address, folder and file
// information, remote log, folder tree). The pane talks to its main window only through
// IKVMainWindow; its decisions live in KVPaneRules so they can be tested without a window.

#include "controls/KVPaintPanel.h"
#include "panes/KVPaneSite.h"
#include "panes/sources/SourceKinds.h"

#include <QImage>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSoundEffect;
class QSplitter;
class QTimer;
class QTreeWidgetItem;
class IKVMainWindow;
namespace Kvshelltreeview {
class TKVShellTreeView;
}
class TKVCalcFolderSize;
class TKVFileListAdapter;
class TKVFileListEnumerator;
class TKVFileSkin;
class TKVImageButton;
class TKVLabel;
class TKVPathLabel;
struct TKVPathMenuItem;
class TKVStringHistory;
class TKVTabSet;
class TKorvabineSetting;
class TKVDropFileSource;
class TKVDropFileTarget;
using TKVShiftState = quint32;

namespace Kvfilelistview {
class TKVCustomFileListView;
class TKVFileColorMap;
class TKVFileItem;
class TKVFileList;
class TKVFileListView;
class TKVWorkingFileList;
} // namespace Kvfilelistview
namespace Kvshellchangenotify {
class TKVShellChangeNotify;
}
namespace pruvoShell {
class TKVDriveList;
class TKVShellImageList;
} // namespace pruvoShell

class TKorvabineView : public TKVPaintPanel
{
    Q_OBJECT
public:
    TKorvabineView(QWidget *Parent, IKVMainWindow *Main);
    ~TKorvabineView() override;

    // Set by the main window before Initialize.
    int FIndex = 0;                                              // 0 left, 1 right: indexes per-pane settings
    TKVDropFileSource *FDropSource = nullptr;                    // shared drag source; not owned
    Kvfilelistview::TKVWorkingFileList *FWorkingFiles = nullptr; // shared working list; not owned

    // Applies the global settings and skin, opens the start folder and shows the pane.
    void Initialize();

    Kvfilelistview::TKVFileListView *ListView() const { return FListView; }
    TKVFileListAdapter *Adapter() const { return FAdapter.get(); }
    TKVStringHistory *History() const { return FHistory.get(); }
    Kvshellchangenotify::TKVShellChangeNotify *ChangeNotify() const { return FChangeNotify; }
    IKVMainWindow *MainForm() const { return FMainForm; }
    TKVPaintPanel *Frame() const { return FFrame; }
    QString DropTargetPath() const { return FDropTargetPath; }
    QString GetPath() const;
    TKVViewMode GetViewMode() const;
    // What the pane's file source can do.
    TKVSourceCaps Caps() const;
    bool HasFocusInside() const;

    // Selection and drops.
    int GetWorkingFiles(Kvfilelistview::TKVWorkingFileList *List, bool FocusedOnly, bool NamesOnly,
                        bool WithItems);
    void DropAction(quint32 Effect, const QString &Target, bool Confirmed, bool FromFolderView);

    // Settings, skin, history, folder sizes.
    void ApplySettings(TKorvabineSetting *Settings, Kvfilelistview::TKVFileColorMap *ColorMap, bool Initial);
    void ApplySkin(TKVFileSkin *Skin, bool ListOnly);
    void HistoryBack();
    void HistoryForward();
    void HistoryGoTo(int Index); // an item of the history menu
    TKVCalcFolderSize *GetCalcFolderSize();
    void OnFolderSize(const QString &Folder, quint64 Size, quint32 Files, bool Failed = false);
    void UpdateDriveInfo();
    void PopupPathMenu(int X, int Y);
    void EditAddress();
    // Puts the path bar back in place of the address edit and gives the list the focus.
    void AddressExit();
    void GoToLocalFolder(const QString &Path);
    // Back on the disk: the pane's last local folder, or the nearest folder above it that is still
    // there, else the home folder.
    void ReturnToLocalFolder();
    // One level up. On a server a refused way up, from a folder removed under the pane, ends in the
    // nearest folder above that the server lists, as a refresh does.
    bool GoToParent();
    // After the server refused a move or a command in the pane's folder: when the folder itself is
    // refused now (removed by another client, its rights taken), the pane shows the nearest folder
    // above that the server lists, as a refresh does. A lost or busy connection stays as it is.
    void LeaveFolderIfRefused();

    // Remote mode without a connection and without a server folder, as a refused connect leaves
    // the pane: nothing of a server can be listed or acted on there.
    bool RemoteUnconnected() const;
    // Remote mode in a server folder whose connection went and could not be opened again: the list
    // stays as it was last read; each command tries the server again or says the connection is
    // lost, and going up or to the root goes back to the disk.
    bool RemoteLost() const;
    // While RemoteUnconnected holds the list is empty and says so, with the way back; the main
    // window calls this when a connect ends.
    void UpdateRemoteNotice();
    void FolderViewShowHidden(bool Show);
    void ApplyFolderViewSkin(TKVFileSkin *Skin);

    // Refresh, favourites, shell menu.
    void RefreshList(bool KeepFocus, bool KeepSelection, const QString &Name);
    // The user's refresh (a key, the menu, the address bar's button): as RefreshList, and a pane
    // whose connection was lost tries its server again.
    void RefreshAsked();
    void GoToFavorites(int Index);
    void PopupSHContextMenu(int X, int Y);

    // Bars.
    void ShowAddressBar(bool Show);
    void ShowTab(bool Show);
    void ShowDriveBar(bool Show);
    void ShowInfoBar1(bool Show);
    void ShowInfoBar2(bool Show, bool TwoLines);
    void ShowFTPLog(bool Show);
    void ShowFolderView(bool Show);
    void ApplyAddressBarSkin(TKVFileSkin *Skin);
    void ApplyTabSkin(TKVFileSkin *Skin);
    void ApplyDriveBarSkin(TKVFileSkin *Skin);
    void ApplyInfoBar1Skin(TKVFileSkin *Skin);
    void ApplyInfoBar2Skin(TKVFileSkin *Skin);
    void ClearDriveBarButtons();
    void UpdateDriveBarButtons(pruvoShell::TKVDriveList *List);
    void UpdateFolderInfo();
    void UpdateFileInfo(Kvfilelistview::TKVFileItem *Item);
    void UpdateSelectedInfo();

    // Bars as they stand (null while hidden).
    TKVTabSet *TabSet() const { return FTabSet; }
    TKVPaintPanel *AddressBar() const { return FAddressBar; }
    TKVPathLabel *PathLabel() const { return FPathLabel; }
    QLineEdit *AddressEdit() const { return FAddressEdit; }
    TKVPaintPanel *DriveBar() const { return FDriveBar; }
    TKVPaintPanel *InfoBar1() const { return FInfoBar1; }
    TKVPaintPanel *InfoBar2() const { return FInfoBar2; }
    TKVLabel *FolderInfoLabel() const { return FFolderInfoLabel; }
    TKVLabel *HiddenLabel() const { return FHiddenLabel; }
    TKVLabel *DriveNameLabel() const { return FDriveNameLabel; }
    TKVLabel *DriveFreeLabel() const { return FDriveFreeLabel; }
    TKVLabel *SelInfoLabel() const { return FSelInfoLabel; }
    TKVLabel *FileInfoLabel() const { return FFileInfoLabel; }
    TKVLabel *ExtInfoLabel() const { return FExtInfoLabel; }
    QListWidget *LogList() const { return FLogList; }
    QWidget *FolderView() const { return FFolderView; }
    QMenu *HistoryMenu() const { return FHistoryMenu; }

    // The site record of tab Index (null for a local tab).
    TKVPaneSite *TabSite(int Index) const;

    // Input handlers, public so that the main window and tests can drive them.
    // The pane's keys, from its list and its path tree; true when the key did something here.
    bool ListViewKeyDown(int &Key, Qt::KeyboardModifiers Shift);
    void ListViewKeyUp(int &Key, Qt::KeyboardModifiers Shift);
    void ListViewExecute(Kvfilelistview::TKVFileItem *Item);
    void ListViewColumnClick(int Field);
    void ListViewMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void ListViewMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    void ListViewContextPopup(const QPoint &MousePos);
    void PathPathClick(const QString &Path);
    void AddressEnterText(const QString &Text);
    void TabClickTab(int Index);
    void TabCloseTab(int Index);
    // The folders (or, at the first divider of a local path, the volumes) a divider's menu offers,
    // each with the icon the lists show for it.
    void PathGetDropDownList(int Index, const QString &Path, QList<TKVPathMenuItem> &List);
    void ExtInfoClick();
    void FolderInfoClick();
    void DriveInfoClick();
    void DriveButtonClick(const QString &Caption);

    // Drop target events of the list (client points of the list).
    void DropTargetEnter(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    void DropTargetDragOver(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    void DropTargetGetDropEffect(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    void DropTargetDrop(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    void DropTargetLeave();
    TKVDropFileTarget *DropTarget() const { return FDropTarget; }
    // Drop target events of the path tree (client points of its viewport); Enter is the list's.
    void FolderViewGetDropEffect(TKVShiftState Shift, QPoint &Point, quint32 &Effect);
    void FolderViewDragOver(QPoint &Point, quint32 &Effect);
    void FolderViewDrop(QPoint &Point, quint32 &Effect);
    void FolderViewDropLeave();
    TKVDropFileTarget *FolderViewDropTarget() const { return FFolderViewDropTarget; }

    // The extension information page: the address before "/?ext=..." (empty: the click does
    // nothing) and how the pane opens addresses (replaceable for tests).
    static QString ExtInfoBaseUrl;
    std::function<bool(const QString &Url)> OpenUrl;
    // Opens a local file with its program; replaceable for tests.
    std::function<bool(const QString &File)> OpenFile;

protected:
    void FramePaint(QPainter &Canvas, QRect &Rect);
    void ListViewEnter();
    void ListViewExit();
    void ListViewSelectChange();
    void ListViewFocusedChange(Kvfilelistview::TKVFileItem *Item);
    void ListViewGetAttrText(Kvfilelistview::TKVFileItem *Item, QString &Text);
    // Width samples while the list measures a column: an entry's description, or one attribute
    // text that stands for all.
    void ListViewGetFieldText(int FieldIndex, int Index, QString &Text, bool IsCalcWidth, bool &IsLast);
    void ListViewSearchChange();
    void AdapterBeforePathChange(const QString &OldPath, const QString &NewPath, int Direction);
    void AdapterPathChange(const QString &OldPath, const QString &NewPath, int Direction);
    void AdapterModeChange(TKVAdapterMode OldMode, TKVAdapterMode NewMode, bool &Allow);
    void AdapterAfterGetList(Kvfilelistview::TKVFileList *List);
    void AdapterListGrow(Kvfilelistview::TKVFileList *List, bool Before, bool Done);
    void AdapterAcceptPath(const QString &NewPath, bool &Accept);
    void MonitorNotifyChange();
    void UpdateBackForward();
    void LeaveArchive();
    // Going up or to the root of a pane without its server (unconnected or lost) goes back to the
    // disk; false when the pane is not one.
    bool LeaveUnconnected();
    // The list as the remote mode starts: nothing of the source before it stays.
    void ClearRemoteList();
    void GoToDrive(const QString &Root);
    // The list's icon registry, which the bars draw their folder and drive icons from.
    pruvoShell::TKVShellImageList *IconRegistry() const;
    void SetDriveFileType(Kvfilelistview::TKVFileList *List);
    void PopupMenuAt(QMenu *Menu, const QPoint &ScreenPos);
    void TabDrop(int Index);
    void RebuildLayout();
    void DropEnterWith(const QStringList &Files, TKVShiftState Shift);
    void FolderViewChange();
    void SyncFolderView();
    void RefreshFolderView();
    void SetFolderViewDropNode(QTreeWidgetItem *Node);
    Kvshelltreeview::TKVShellTreeView *ShellTree() const;
    void LayoutInfoBar1();
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The constructor's steps: the list's events, the adapter and its events, the drop target.
    void HookListView();
    void MakeAdapter();
    void MakeDropTarget();
    // The address bar's parts, each made and added to the bar's layout.
    void MakePathLabel(QBoxLayout *Layout);
    void MakeAddressEdit(QBoxLayout *Layout);
    void MakeAddressButtons(QBoxLayout *Layout);
    // Whether the last move failed on the folder itself, so that the pane leaves it: any failure on
    // the disk; on a server a refusal, not a lost or busy connection.
    bool FolderRefused() const;
    // Shows the nearest folder above Path that can be listed, Path being refused.
    void LeaveRefusedFolder(const QString &Path);
    // A server pane whose connection is in use by a call of its own or by a transfer run.
    bool RemoteOccupied() const;
    // A re-list the program asked for while RemoteOccupied held: done once it no longer holds.
    void PutOffRefresh(bool KeepFocus, bool KeepSelection, const QString &Name);
    void RefreshWhenFree();
    IKVMainWindow *FMainForm;
    bool FHistoryMoving = false;
    bool FLeavingFolder = false; // going up from a folder that went away
    // While a large folder's entries come in steps: the entry the cursor stands on, kept across
    // each step's sort, and a change seen meanwhile, listed again once the read is over.
    Kvfilelistview::TKVFileItem *FGrowFocus = nullptr;
    QString FGrowFocusName; // the entry a move would focus, still to come
    bool FChangedWhileReading = false;
    bool FListPainted = false;
    // A re-list the program asked for while the server pane's connection was in use, still to come.
    struct TPutOffRefresh
    {
        bool Pending = false;
        bool KeepFocus = true;
        bool KeepSelection = true;
        QString Name;
    } FPutOffRefresh;
    bool FUserRefresh = false; // the refresh under way is the user's, not the program's
    QPoint FMouseDownPos{-1, -1};
    bool FDropRightButton = false;
    bool FDropFromManyFolders = false;
    QString FDropSourcePath;
    QString FDropTargetPath;
    std::unique_ptr<TKVCalcFolderSize> FCalcFolderSize;

    // Bars (null while hidden).
    TKVTabSet *FTabSet = nullptr;
    TKVPaintPanel *FDriveBar = nullptr;
    TKVPaintPanel *FAddressBar = nullptr;
    QLineEdit *FAddressEdit = nullptr;
    TKVPathLabel *FPathLabel = nullptr;
    TKVImageButton *FHistoryButton = nullptr;
    TKVImageButton *FRefreshButton = nullptr;
    QMenu *FHistoryMenu = nullptr;
    TKVPaintPanel *FFrame = nullptr;
    TKVPaintPanel *FInfoBar1 = nullptr;
    TKVLabel *FFolderInfoLabel = nullptr;
    TKVLabel *FDriveNameLabel = nullptr;
    TKVLabel *FDriveFreeLabel = nullptr;
    TKVLabel *FHiddenLabel = nullptr;
    TKVPaintPanel *FInfoBar2 = nullptr;
    TKVLabel *FFileInfoLabel = nullptr;
    TKVLabel *FExtInfoLabel = nullptr;
    TKVLabel *FSelInfoLabel = nullptr;
    QListWidget *FLogList = nullptr;
    QLabel *FRemoteNotice = nullptr; // over the list while RemoteUnconnected holds
    bool FRetryLost = false;         // a refresh the user asked for tries a lost server again
    QWidget *FFolderView = nullptr;  // the path tree, made when first shown
    bool FSyncingFolderView = false;
    TKVPaintPanel *FFolderViewPanel = nullptr;
    TKVDropFileTarget *FFolderViewDropTarget = nullptr;
    QTimer *FFolderViewDropTimer = nullptr;
    QPersistentModelIndex FFolderViewDropNode; // survives the tree re-reading its nodes

    Kvfilelistview::TKVFileListView *FListView = nullptr;
    std::unique_ptr<TKVFileListAdapter> FAdapter;
    Kvshellchangenotify::TKVShellChangeNotify *FChangeNotify = nullptr;
    std::unique_ptr<TKVStringHistory> FHistory;
    TKVDropFileTarget *FDropTarget = nullptr;
    QSoundEffect *FSound = nullptr;
    QBoxLayout *FFrameLayout = nullptr;
    QBoxLayout *FPaneLayout = nullptr;
    QSplitter *FMiddle = nullptr;
    QSplitter *FLogSplitter = nullptr;
};

// The picture a drag from List shows: a header with the count and at most 15 names with icons.
QImage KVDragImage(Kvfilelistview::TKVCustomFileListView &List, const QStringList &Files);
