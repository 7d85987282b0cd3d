#pragma once
// The program's one top-level window: it builds the running system at start (settings,
// language, skin, drives, single instance, panes and the groups of commands), lays out its
// components, receives the end of every file job and the messages of its dialogs, and saves the
// state at exit. The groups of commands live in units of their own and see the window through
// IKVMainServices; the panes see it through IKVMainWindow.

#include "core/QELCore.h"
#include "main/KVMainServicesIntf.h"
#include "panes/KVMainWindowIntf.h"

#include <QHash>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QSystemTrayIcon;
class TKVArchiveCommands;
class TKVCommandExecutor;
class TKVCopyCommands;
class TKVFileToolCommands;
class TKVFileCommands;
class TKVNavCommands;
class TKVRemoteCommands;
class TKVOptionsCommands;
class TKVRestoreHotKey;
class TKVSplitCommands;
class TKVSkinCommands;
class TKVSoundOutput;
class TKVViewCommands;
class TKorvabineSetting;
namespace Kvfilelistview {
class TKVFileColorMap;
} // namespace Kvfilelistview
namespace Korvabine {
class TKVBaseOperation;
class TKVSingleInstance;
struct TKVStartArguments;
} // namespace Korvabine
namespace pruvoShell {
class TKVMountWatcher;
}

// The window's components are public, as the form's were: the groups reach them through
// Components(), tests by name.
class TfMain : public QWidget, public TKVMainComponents, public IKVMainWindow, public IKVMainServices
{
    Q_OBJECT
public:
    // Arguments: the program's own command line (the program name first). Environment overrides
    // for tests: none; tests pass "/userdir:".
    explicit TfMain(const QStringList &Arguments, QWidget *Parent = nullptr);
    ~TfMain() override;

    bool FAbortStart = false;
    QString FUserDir;
    QString FProgramDir;
    // What went wrong at start or exit, shown to the user (also kept for tests).
    QStringList FStartErrors;
    QStringList FSaveErrors;
    // Where the start and exit reports go instead of a message box (tests).
    static inline std::function<void(const QString &Text)> OnReport;
    // Side files refused at start: not written over for the rest of the run.
    bool FColorMapRefused = false;
    bool FShortCutRefused = false; // the shortcut file was not taken at start: never written over

    // The groups of commands; each owns its state.
    TKVCommandExecutor &Commands() { return *FCommandExecutor; }
    TKVViewCommands &Views() { return *FViewCommands; }
    TKVSkinCommands &Skin() { return *FSkinCommands; }
    TKVNavCommands &Nav() { return *FNavCommands; }
    TKVArchiveCommands &Archive() { return *FArchiveCommands; }
    TKVCopyCommands &Copy() { return *FCopyCommands; }
    TKVRemoteCommands &Remote() { return *FRemoteCommands; }
    TKVSplitCommands &Split() { return *FSplitCommands; }
    TKVOptionsCommands &Options() { return *FOptionsCommands; }
    TKVFileToolCommands &FileTools() { return *FFileToolCommands; }
    TKVFileCommands &FileCommands() { return *FFileCommands; }

    TKorvabineView *AddView();
    void DeleteView(int Index);
    void DrivesChanged();
    void DeleteTempFiles();
    void LoadShortCut();
    void UpdateLangMenu();
    void LanguageClick(QAction *Item);
    // After the preferences were applied: window, function keys, panes, then the files.
    void ApplySettings(Kvfilelistview::TKVFileColorMap *ColorMap);
    void WMApplySettings(Kvfilelistview::TKVFileColorMap *ColorMap);
    void KVMShortCutChanged();
    // A drive was mounted (Added) or went away: the drive list and every pane follow.
    void WMSHChangeNotify(bool Added, const QString &MountPoint);
    void WMWindowPosChanged();
    // Restores the window from the tray or at another start's request.
    void RestoreWindow();
    void TrayIcon1Click();
    // The end of a file job: panes, folder-tree cache, descriptions, then the job is freed.
    void OnFileOperationMessageTrap(Korvabine::TKVBaseOperation *Job);
    // Saves the state and settings files; runs once, at the first close that is allowed.
    void SaveState();
    void miExitClick();
    void miAboutClick();
    // The window's key routing and the mouse's side buttons, wherever the pointer is.
    bool ApplicationEvents1Message(QObject *Watched, QEvent *Event);
    void ApplicationEvents1Minimize();
    void ApplicationEvents1Deactivate();
    // The function-key bar leaves its Alt or Ctrl texts once that key is no longer held: a menu
    // or another window may have taken the key's release.
    void SyncFuncKeyBar();
    QList<QMenu *> FMenus;
    QSystemTrayIcon *TrayIcon1 = nullptr;

    // --- IKVMainServices -----------------------------------------------------------------------
    QWidget *Window() override { return this; }
    TKVMainComponents &Components() override { return *this; }
    QString GetUserDir() const override { return FUserDir; }
    void ReportProblems(const QStringList &Texts) override;
    TKorvabineView *GetViews(int Index) const override;
    int ViewCount() const override { return FViewCount; }
    void SetDualView(bool Value) override;
    Kvfilelistview::TKVWorkingFileList &WorkingFiles() override { return *FWorkingFiles; }
    Kvfilelistview::TKVSelectedFiles &LastSelection() override { return *FLastSelection; }
    TKVDestinationHistory &DestHistory() override { return *FDestHistory; }
    TKVRunProgress &RunProgress() override { return *FRunProgress; }
    QObject *PopupComponent(QMenu *Menu, int *Tag = nullptr) const override;
    QList<QMenu *> Menus() const override { return FMenus; }
    QMenu *Menu(const char *Name) const override;
    QAction *Item(const char *Name) const override;
    TKVCommandRegistry &Registry() override { return *FRegistry; }
    void ExecuteCommand(const QString &Text, bool Internal) override;
    void ExecuteInternalCommand(const QString &Name, const QString &Argument) override;
    bool IsInternalCommandAvailable(int Command) const override;
    bool IsCommandTextAvailable(const QString &Text, bool Internal) const override;
    void UpdateCommandStates() override;
    bool StartProgram(const QString &Program, const QStringList &Arguments) override;
    Nqelcore::TMessageTrap &MessageTrap() override { return FMessageTrap; }
    Korvabine::TKVInterfaceAsker *Asker() override { return FAsker.get(); }
    Korvabine::TKVOperations &Operations() override { return *FOperations; }
    TKVDropFileSource &DropSource() override { return *FDropSource; }
    void AddTempFile(const QString &Path) override { FTempFiles << Path; }
    void OperationCompleted() override;

    // --- IKVMainWindow ------------------------------------------------------------------------
    TKorvabineView *ActiveView() const override { return FActiveView; }
    void SetActiveView(TKorvabineView *View) override;
    QAction *BackButton() const override;
    QAction *ForwardButton() const override;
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
    void pmAddressFavoriteClick(TKorvabineView *Pane, int Slot) override;
    void SetFuncKeyBar(TKVFuncBarMode Mode) override;
    void FuncExecFuncKey(int Slot) override;
    void miCommandLineClick() override;
    void miRecycleBinClick() override;
    void Close() override { close(); }
    void Minimize() override { showMinimized(); }
    bool FTPDisconnect(TKVFileListAdapter *Adapter) override;
    void ViewModeChanged(int Pane, TKVAdapterMode NewMode) override;
    void ListStateChanged() override;
    void FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move) override;
    void ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names, int &Answer,
                        int Mode) override;
    void ArcGetPassword(void *Sender, const QString &Archive, QByteArray &Password, bool &Cancel) override;
    bool FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site) override;
    void FTPQuickConnect(TKorvabineView *Pane, const QString &Text) override;

    // --- members ------------------------------------------------------------------------------
    std::unique_ptr<Kvfilelistview::TKVWorkingFileList> FWorkingFiles;
    std::unique_ptr<Kvfilelistview::TKVSelectedFiles> FLastSelection;
    Nqelcore::TMessageTrap FMessageTrap;
    std::unique_ptr<Korvabine::TKVOperations> FOperations;
    TKVDropFileSource *FDropSource = nullptr; // owned by the form
    int FViewCount = 0;
    TKorvabineView *FActiveView = nullptr;
    std::array<TKorvabineView *, 2> FViews{nullptr, nullptr};
    Qt::WindowStates FRestoreWindowState = Qt::WindowNoState;
    QStringList FTempFiles;
    bool FAddressFocused = false;
    std::unique_ptr<Korvabine::TKVSingleInstance> FSingleInstance;
    std::unique_ptr<TKVRestoreHotKey> FRestoreHotKey;
    std::unique_ptr<pruvoShell::TKVMountWatcher> FMountWatcher;
    std::unique_ptr<Korvabine::TKVInterfaceAsker> FAsker;
    // Where the completion sound goes; made at the first sound, replaceable for tests.
    std::unique_ptr<TKVSoundOutput> FSoundOutput;
    // Who opened the drop, address-bar, tab and toolbar menus, and the Tag they were given.
    QHash<QMenu *, QPair<QPointer<QObject>, int>> FPopupComponents;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartUp(const QStringList &Arguments);
    // The window's own messages, the drive watcher and the delayed command-state update.
    void HookWindowEvents();
    bool ChooseUserDir(const QString &Argument);
    void LoadSettings(TKorvabineSetting &Settings);
    void LoadBarImages();
    void PlaceWindow();
    void ApplyWindowOptions();
    // Builds the groups of commands, each registering its commands and items, and wires the work
    // one group asks of another.
    void BuildGroups();
    void OpenStartFolders(const Korvabine::TKVStartArguments &Arguments);
    void ShowStartErrors();
    void CheckColorMap();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();
    // Stops the jobs still running and hears every job's end while the panes still stand.
    void StopOperations();
    bool KeyFromPane(QObject *Watched) const;
    bool FShutDown = false;
    bool FOwnsGlobals = false; // this window made the program-wide objects and frees them
    bool FStarted = false;
    // Holds command-state updates back to one a frame.
    QTimer *FCommandStatesTimer = nullptr;

    // The shared services the groups are handed; made before the groups and freed after them.
    std::unique_ptr<TKVCommandRegistry> FRegistry;
    std::unique_ptr<TKVDestinationHistory> FDestHistory;
    std::unique_ptr<TKVRunProgress> FRunProgress;
    std::unique_ptr<TKVCommandExecutor> FCommandExecutor;
    std::unique_ptr<TKVViewCommands> FViewCommands;
    std::unique_ptr<TKVSkinCommands> FSkinCommands;
    std::unique_ptr<TKVNavCommands> FNavCommands;
    std::unique_ptr<TKVArchiveCommands> FArchiveCommands;
    std::unique_ptr<TKVCopyCommands> FCopyCommands;
    std::unique_ptr<TKVRemoteCommands> FRemoteCommands;
    std::unique_ptr<TKVSplitCommands> FSplitCommands;
    std::unique_ptr<TKVOptionsCommands> FOptionsCommands;
    std::unique_ptr<TKVFileToolCommands> FFileToolCommands;
    std::unique_ptr<TKVFileCommands> FFileCommands;

    // layout
    void CreateComponents();
    void CreateMenuBar();
    void CreateVertBar();
    void CreateTransferPanel();
    void PlaceViews();
};
