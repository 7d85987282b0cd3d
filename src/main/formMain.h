#pragma once
// The program's one top-level window: it builds the running system at start (settings,
// language, skin, drives, single instance, panes), turns keys, menu items, function keys and the
// command line into commands, receives the end of every file job, and saves the state at exit.
// Its commands are spread over units by group; this header declares them all.

#include "core/QELCore.h"
#include "main/KVArchiveRules.h"
#include "main/KVCommandRules.h"
#include "main/KVCopyRules.h"
#include "panes/KVMainWindowIntf.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPainter;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class IKVPasswordStore;
class TKVFTPEngine;
class TKVFTPEnumerator;
class TKVFTPManager;
class TKVLabel;
class QMenu;
class QSystemTrayIcon;
class QToolButton;
class QHBoxLayout;
class TfProgress;
class TKVArchive;
struct TKVArcFileItem;
class TKVButtonBar;
class TKVDropFileSource;
class TKVPaintPanel;
class TKVPngButton;
class TKVShortCutList;
class TKVTabSet;
class TKVToolBar;
class TKorvabineSetting;
class TKorvabineView;
namespace Kvfilelistview {
class TKVFileColorMap;
class TKVSelectedFiles;
class TKVWorkingFileList;
} // namespace Kvfilelistview
namespace Korvabine {
class TKVMenuStyle;
class TKVBaseOperation;
class TKVOperations;
class TKVSingleInstance;
class TKVInterfaceAsker;
} // namespace Korvabine
namespace pruvoShell {
class TKVMountWatcher;
}

class TfMain : public QWidget, public IKVMainWindow
{
    Q_OBJECT
public:
    // Arguments: the program's own command line (the program name first). Environment overrides
    // for tests: none; tests pass "/userdir:".
    explicit TfMain(const QStringList &Arguments, QWidget *Parent = nullptr);
    ~TfMain() override;

    // --- start-up and shutdown (formMain.cpp) -------------------------------------------------
    bool FAbortStart = false;
    QString FUserDir;
    QString FProgramDir;
    // The settings files that failed to load at start; they are not written back over at exit.
    int FLoadFailedMask = 0;
    // What went wrong at start or exit, shown to the user (also kept for tests).
    QStringList FStartErrors;
    QStringList FSaveErrors;
    // Where the start and exit reports go instead of a message box (tests).
    static inline std::function<void(const QString &Text)> OnReport;
    // Tells the user of problems; during start-up they join the one report made at its end.
    void ReportProblems(const QStringList &Texts);
    // Side files refused at start: not written over for the rest of the run.
    bool FColorMapRefused = false;
    QStringList FToolBarErrors; // the toolbar file's problems last reported

    TKorvabineView *GetViews(int Index) const;
    static bool GetDualView();
    QString GetUserDir() const override { return FUserDir; }
    TKorvabineView *AddView();
    void SetDualView(bool Value);
    void OperationCompleted();
    void DrivesChanged();
    void DeleteTempFiles();
    void LoadShortCut();
    void UpdateLangMenu();
    void LanguageClick(QAction *Item);
    // After the preferences were applied: window, function keys, panes, then the files.
    void ApplySettings(Kvfilelistview::TKVFileColorMap *ColorMap);
    void KVMShortCutChanged();
    // Restores the window from the tray or at another start's request.
    void RestoreWindow();
    // The end of a file job: panes, folder-tree cache, descriptions, then the job is freed.
    void OnFileOperationDone(Korvabine::TKVBaseOperation *Job);
    // Saves the state and settings files; runs once, at the first close that is allowed.
    void SaveState();

    // --- layout (formMainLayout.cpp) ----------------------------------------------------------
    QWidget *tbMainMenu = nullptr;
    QHash<QString, QToolButton *> FMenuButtons; // tbFile ... tbHelp, tbNewUpdateAvailable
    TKVPaintPanel *pToolbar = nullptr;
    QLabel *lQuickSearch = nullptr;
    QWidget *pViews = nullptr; // holds the panes and the vertical bar
    TKVPaintPanel *pVertBar = nullptr;
    TKVPaintPanel *pBottom = nullptr;
    TKVButtonBar *bbFunctions = nullptr;
    QHash<QString, TKVPngButton *> FVertButtons; // bSyncPathToRight ... bColCount
    QLabel *iVertThumb = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QList<QMenu *> FMenus;
    QMenu *Menu(const char *Name) const;
    QAction *Item(const char *Name) const;

    // --- commands (formMainCommands.cpp) ------------------------------------------------------
    // The keys of a pane's list or folder tree as pressed: the menus' keys first, then the
    // shortcut list.
    bool FormShortCut(QKeyCombination Pressed);
    void ExecuteCommand(const QString &Text, bool Internal);
    void ExecuteInternalCommand(const QString &Name, const QString &Argument);
    // Whether ExecuteInternalCommand can run the command now: its handler is built and, for a
    // command built for some panes only, the active pane is one of them.
    bool IsInternalCommandAvailable(int Command) const;
    // Whether a command text does something now: a program line always, an internal command when
    // it is available. Buttons, function keys and menu items are enabled by this one rule.
    bool IsCommandTextAvailable(const QString &Text, bool Internal) const;
    // Each group of commands registers its handlers here from its Connect...Commands(): internal
    // commands by id, menu items by object name. Available, when given, tells whether the handler
    // can work for the active pane. Items nobody registered stay shown but disabled.
    void OnCommand(int Command, std::function<void()> Handler, std::function<bool()> Available = {});
    void OnItem(const char *Name, std::function<void()> Handler, std::function<bool()> Available = {});
    bool IsItemAvailable(const QAction *Item) const;
    // Enables the toolbar buttons, the function-key bar's items and the pane-bound menu items by
    // whether their commands are available now.
    void UpdateCommandStates();
    void UpdateFuncBarStates();
    QHash<int, std::function<void()>> FCommandHandlers;
    QHash<int, std::function<bool()>> FCommandAvailable;
    QSet<QString> FWiredItems;
    QHash<QString, std::function<bool()>> FItemAvailable;
    QStringList ParseParam(int Pane, const QStringList &Arguments) const;
    Korvabine::TKVMacroPanes MacroPanes() const;
    void UpdateFunctionsText();
    void bbFunctionsClick(int Index);
    void miCommandLineClick();
    void RunCommandLine(const QString &Text);
    void miParameterOpenClick();
    void miOpenAllSelectedFilesClick();
    // Starts a program or opens a document; replaceable so that tests see what would start.
    std::function<bool(const QString &Program, const QStringList &Arguments)> StartProgram;
    std::function<bool(const QString &Url)> OpenUrl;

    // --- copy, move and delete (formMainCopy.cpp) ---------------------------------------------
    void ConnectCopyCommands();
    // Asks for a destination folder under Caption; empty when the user cancels.
    QString GetDestPath(const QString &Caption);
    void UpdateLastDest(const QString &Folder);
    // Mode 0 trash, 1 delete, 2 shred: the working files of pane Pane.
    void FuncDelete(int Pane, Korvabine::TKVDeleteMode Mode);
    void FuncCopyToRight(bool Move);
    void FuncCopyToLeft(bool Move);
    // The focused entry's full path in pane Pane; empty without one.
    QString GetFullFilePathOf(int Pane) const;
    void miCopyToClick();
    void miMoveToClick();
    // The trash button of the toolbar: the keys held choose trash, delete, shred or the trash folder.
    void ToolRecycleBinClick(Qt::KeyboardModifiers Keys);
    void miEditCopyClick(bool Cut);
    void miEditPasteClick();
    void miPasteAsShortcutClick();
    void DropMenuClick(quint32 Effect);
    void miEmptyRecycleBinClick();
    void miEmptyTempClick();
    // Where the scratch and trash folders are; replaceable so that tests never touch the real ones.
    std::function<QString()> ScratchFolder;
    std::function<QStringList()> TrashFolders;

private:
    void CopyToOtherPane(int Source, bool Move);
    void StartFileJob(Korvabine::TKVJobKind Kind, const QStringList &Files, const QString &Destination,
                      const QString &SourceFolder, const QStringList &Exclude = {});
    bool HandToCopier(const QString &Copier, const QStringList &Files, const QString &Destination, bool Move);
    QString ExternalCopier() const;

public:
    // --- remote connections and the transfer panel (formMainRemote.cpp) -----------------------
    void ConnectRemoteCommands();
    // Where site passwords are kept; tests put a fake store here before the window starts.
    static inline std::function<std::unique_ptr<IKVPasswordStore>()> MakePasswordStore;
    std::unique_ptr<IKVPasswordStore> FPasswordStore;
    std::unique_ptr<TKVFTPManager> FFTPManager;
    std::unique_ptr<TKVFTPEngine> FFTPEngine;
    bool FFTPSitesChanged = false; // a quick connect added a site: written at exit
    bool FFTPSitesReadable = true; // the site file read at start, or there was none
    bool FPasswordNoticeShown = false;
    QWidget *splBottom = nullptr;
    QPushButton *btnFTPPause = nullptr;
    QPushButton *btnFTPAbort = nullptr;
    QProgressBar *pbFTPTransfer = nullptr;
    TKVLabel *lFTPTransferred = nullptr;
    QToolButton *btnFTPShowDetail = nullptr;
    QToolButton *btnFTPCloseProgress = nullptr;
    QTreeWidget *lvFTPProgress = nullptr;
    QHash<int, QTreeWidgetItem *> FTransferRows; // the panel's row of each work-list index
    // Upload the working files of a local pane into a remote pane's folder; download the working
    // files of a remote pane into a local folder (empty: asked).
    void FTPPut(int SourcePane, int RemotePane);
    void FTPGet(int RemotePane, const QString &LocalFolder);
    void FTPChangeAttributes();
    // Whether the pane shows a folder of an FTP server (not SFTP).
    bool FTPIsPlainFTP(TKorvabineView *Pane) const;
    // Sends a command-line text to the FTP server of the pane as one raw command; any reply is
    // taken (the pane's log shows it). Says why when the connection cannot take it.
    void FTPSendCommand(TKorvabineView *Pane, const QString &Text);
    void FTPUpdateSiteMenu();
    void FTPConnectClick(int Index);
    // Tells once per run why site passwords are asked at connect.
    void FTPPasswordNotice();
    void miFTPManageSitesClick();
    void miFTPDisconnectClick();
    void miFTPPutClick();
    void miFTPGetClick();
    void pmConnectPopup();
    void FTPTransferProgress(int Index, int State, quint64 Value);
    void WMFTPTransferDone();
    void btnFTPPauseClick();
    void btnFTPAbortClick();
    void btnFTPShowDetailClick();
    void btnFTPCloseProgressClick();
    void FTPLogEvent(TKVFTPEnumerator *Sender, const QString &Folder, const QString &Line, bool Received);
    void FTPOnDisconnect(TKVFTPEnumerator *Sender);
    void ShowTransferPanel(bool Show);
    // At exit: the run stops before the panes whose connection it may hold go; the site list is
    // written when a quick connect added to it.
    void FTPShutDown();
    void FTPSaveSites();

    // --- pane layout, tabs and view options (formMainViews.cpp) -------------------------------
    void ConnectViewCommands();
    QWidget *VertSplitter = nullptr; // beside the right pane while the vertical bar is hidden
    int FRightPaneWidth = 0;
    int FThumbDragX = 0;
    QPoint FTabMenuPoint; // screen point where the tab menu was opened
    int GetWorkAreaWidth() const;
    void UpdateViewSize();
    void SaveViewSize();
    // Places the panes, the splitter and the vertical bar for the right pane's width.
    void LayoutViews();
    void DeleteView(int Index);
    void iVertThumbMouseDown(int X);
    void iVertThumbMouseMove(Qt::MouseButtons Buttons, int X);
    // The splitter proposes the right pane's width while dragged; returns what is accepted.
    int VertSplitterCanResize(int NewSize);
    void VertSplitterMoved();
    void pmiFrameWidthSameClick();
    void pmiFrameWidth(int Tag);
    void pVertBarContextPopup(const QPoint &Pos);
    void miViewVertBarClick();
    void miViewToolbarClick();
    void miViewButtonBarClick();
    void miViewFindResultClick();
    void miViewFolderInfoBarClick();
    void miViewFileInfoBarClick();
    void miShowDriveButtonsClick();
    void miShowFoldersClick();
    void miShowHiddenClick();
    void ListStyleClick(int Tag);
    void miColCountClick(int Tag);
    void miSortByClick(int Tag);
    void miSortDescendClick();
    void miFilterCustomClick();
    void pmViewPopup();
    void pmSortPopup();
    void pmColCountPopup();
    void ExchangeListViewPath();
    void bSyncAddressClick(int Tag);
    void miNewTabClick();
    void pmiNewTabClick();
    void mipOpenInNewTabClick();
    void FuncCloseTab(TKVTabSet *Strip, int Index);
    void pmiCloseTabClick();
    void pmiCloseAllTabClick();

    // --- skin, owner-drawn menus and the toolbar (formMainSkin.cpp) ---------------------------
    void ConnectSkinCommands();
    QImage FToolBarImage;
    Korvabine::TKVMenuStyle *FMenuStyle = nullptr; // owned by the form
    void InitSkinMenu();
    void SkinClick(QAction *Item);
    // Loads the skin SkinName (empty: the one loaded already) and applies it to the window.
    void ApplySkin(const QString &SkinName);
    void ApplyVertBarSkin();
    void UpdateToolBar();
    void ToolButtonClick(int Index);
    void pToolbarPaint(QPainter &Canvas, const QRect &Rect);
    void tbMainMenuPaint(QPainter &Canvas, const QRect &Rect);
    // Gives Menu and its submenus the owner drawing.
    void OwnerDrawMenu(QMenu *Menu);

    // --- navigation and selection (formMainNav.cpp) -------------------------------------------
    void ConnectNavCommands();
    void HistoryBack();
    void HistoryForward();
    // 0 desktop, 1 documents, 2 pictures, 3 music, 4 videos, 5 downloads.
    void GoToSpecialFolder(int Kind);
    void miToTempClick();
    void miNetworkClick();
    void miFolderTreeClick();
    void miRefreshClick();
    void miOpenClick();
    // Rebuilds the favourite items above the fixed ones; without Force only when their number changed.
    void UpdateFavorites(bool Force);
    void FavoritesClick(int Slot);
    void miFavoritesClick();
    void miAddToFavoritesClick();
    // Creates the five buttons on the vertical bar with Reload (from the three image strips of the
    // skin), then shows each slot's state; ApplySkin calls it with Reload.
    void UpdateWorkFolderButtons(bool Reload, const QString &UnsetImages = QString(),
                                 const QString &OverImages = QString(), const QString &SetImages = QString());
    void WorkFolderButtonClick(int Index);
    void WorkFolderButtonRightClick(int Index);
    void SetWorkFolder(int Index, const QString &Path);
    void UnsetWorkFolder(int Index);
    void GoToWorkFolder(int Index);
    void SetWorkFolderClick(int Index);
    void mipAddressCopyClick();
    void mipAddressEditClick();
    void miSelectClick();
    void miSelectAllClick();
    void bSelectAllClick();
    void bClearSelectionClick();
    void miInvertSelectionClick();
    void miSelectSameExtClick();
    void miSelectSameNameClick();
    // Select true selects the files matching the masks asked for, false deselects them.
    void miAdvSelectionClick(bool Select);
    void miRestoreLastSelClick();
    void FindFile(TKorvabineView *View, const QString &Text, bool Prefix);
    void miFindClick();
    void miFindNextClick();
    void pmFolderPopup();
    void pmEditPopup();
    void pmMainPopup();
    std::array<QPointer<TKVPngButton>, 5> FWorkFolderButtons;
    QImage FWorkFolderSetImage, FWorkFolderUnsetImage;

    // --- archives (formMainArchive.cpp) -------------------------------------------------------
    void ConnectArchiveCommands();
    // Mode: a TKVExtractMode; Folder is used in emGiven only.
    void FuncExtract(int Mode, const QString &Folder);
    void pmArchivePopup();
    void miArcAddToArchiveClick(bool Move);
    bool AddToArchive(TKVArcAddInfo *Info, const QStringList &Files);
    // The one progress window of the window's own archive, split and join runs.
    void ShowProgress(const QString &Caption);
    void CloseProgress();
    void ArcProgress(int State, const QString &Text, quint64 Value);
    void ArcChangeVolume(const QString &Volume, int &Answer);
    void ArcFileExists(TKVArcFileItem *Item, const QString &DestPath, int &Answer);
    // While an archive run is on, a second one is refused and the window does not close.
    bool ArchiveRunning() const { return FArcRunning; }
    // The window's one archive run: Begin holds it for Archive; End frees the archive, closes the
    // progress and announces only a run that went well.
    void BeginArchiveRun(TKVArchive *Archive);
    void EndArchiveRun(std::unique_ptr<TKVArchive> &Archive, bool Ok);
    // The chooser of the Extract command; tests replace it. Empty: cancelled.
    std::function<QString(const QString &Caption, const QString &Current, const QString &Target)>
        OnChooseExtractDest;
    QPointer<TfProgress> FProgressForm;
    Korvabine::TKVArcProgressCounter FArcCounter;
    TKVArchive *FRunArchive = nullptr; // the archive of the running extraction or add
    bool FArcRunning = false;
    // Whether the last extraction or add succeeded; only success ends with the completion step.
    bool FArcLastResult = false;

    // --- IKVMainWindow ------------------------------------------------------------------------
    TKorvabineView *ActiveView() const override { return FActiveView; }
    void SetActiveView(TKorvabineView *View) override;
    QAction *BackButton() const override { return FBackButton; }
    QAction *ForwardButton() const override { return FForwardButton; }
    void SetAddressFocused(bool Value) override { FAddressFocused = Value; }
    QWidget *MainMenuBar() const override { return tbMainMenu; }
    QMenu *MainPopupMenu() const override;
    QMenu *DropMenu() const override;
    QMenu *AddressBarMenu() const override;
    QAction *AddToFavoritesAction() const override;
    QAction *OrganizeFavoritesAction() const override;
    QMenu *TabMenu() const override;
    QAction *CloseTabAction() const override;
    QAction *CloseAllTabAction() const override;
    void SetPopupComponent(QMenu *Menu, QObject *Component, int Tag) override;
    void AddressFavoriteClick(TKorvabineView *Pane, int Slot) override;
    void SetFuncKeyBar(int Mode) override;
    void FuncExecFuncKey(int Slot) override;
    void CommandLineClick() override { miCommandLineClick(); }
    void RecycleBinClick() override;
    void Close() override { close(); }
    void Minimize() override { showMinimized(); }
    bool FTPDisconnect(TKVFileListAdapter *Adapter) override;
    void ViewModeChanged(int Pane, TKVAdapterMode NewMode) override;
    void FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move) override;
    void ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names, int &Answer,
                        int Mode) override;
    void ArcGetPassword(void *Sender, const QString &Archive, QByteArray &Password, bool &Cancel) override;
    bool FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site) override;
    void FTPQuickConnect(TKorvabineView *Pane, const QString &Text) override;

    // --- members ------------------------------------------------------------------------------
    std::unique_ptr<Kvfilelistview::TKVWorkingFileList> FWorkingFiles;
    std::unique_ptr<Kvfilelistview::TKVSelectedFiles> FLastSelection;
    QString FLastFindText;
    Nqelcore::TMessageTrap FMessageTrap;
    std::unique_ptr<Korvabine::TKVOperations> FOperations;
    QPointer<QAction> FBackButton, FForwardButton;
    std::unique_ptr<TKVToolBar> FToolBar;
    QString FFuncKeyText;
    TKVDropFileSource *FDropSource = nullptr; // owned by the form
    int FOpenMenuIndex = -1;
    std::unique_ptr<TKVShortCutList> FShortCutList;
    int FViewCount = 0;
    TKorvabineView *FActiveView = nullptr;
    std::array<TKorvabineView *, 2> FViews{nullptr, nullptr};
    Qt::WindowStates FRestoreWindowState = Qt::WindowNoState;
    QString FLastDestination;
    QStringList FTempFiles;
    bool FAddressFocused = false;
    std::unique_ptr<Korvabine::TKVSingleInstance> FSingleInstance;
    std::unique_ptr<pruvoShell::TKVMountWatcher> FMountWatcher;
    std::unique_ptr<Korvabine::TKVInterfaceAsker> FAsker;
    Korvabine::TKVFuncBarMode FFuncBarMode = Korvabine::fbmNormal;
    // Who opened the drop, address-bar and tab menus, and the Tag they were given.
    QHash<QMenu *, QPair<QPointer<QObject>, int>> FPopupComponents;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartUp(const QStringList &Arguments);
    bool ChooseUserDir(const QString &Argument);
    void LoadSettings(TKorvabineSetting &Settings);
    void LoadBarImages();
    void PlaceWindow();
    void ApplyWindowOptions();
    void OpenStartFolders(const Korvabine::TKVStartArguments &Arguments);
    void ShowStartErrors();
    void CheckColorMap();
    bool FormCloseQuery();
    void FreeAll();
    bool KeyFromPane(QObject *Watched) const;
    bool FShutDown = false;
    bool FOwnsGlobals = false; // this window made the program-wide objects and frees them
    bool FStarted = false;

    // layout
    void CreateComponents();
    void CreateMenuBar();
    void CreateVertBar();
    void CreateTransferPanel();
    void ConnectActions();
    void PlaceViews();
};

// The one main window of the run; null outside it.
inline TfMain *fMain = nullptr;
