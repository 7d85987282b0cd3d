#pragma once
// What a group of the main window's commands sees of the window: the panes, the lists and
// histories the commands share, the registry of commands and menu items, and the window's own
// services for background work. TfMain implements it; a group includes this header, never
// formMain.h.
//
// Adding a group of commands (the file tools, say):
// - A class TKVFileToolCommands in its own unit formMainFileTools.h/.cpp. It is a QObject, the
//   context of its connections, built with an IKVMainServices &, and it owns its state.
// - Its constructor registers its internal commands (OnCommand) and its menu items (OnItem) and
//   wires the buttons and menus it runs. An item nobody registers stays shown but disabled.
// - TfMain builds it in BuildGroups(), keeps it in a std::unique_ptr and gives tests an accessor
//   (w->FileTools()). Work it wants from another group is an On... event of its own that
//   BuildGroups wires; this interface grows only by services that several groups share.
// - Its tests are tests/main/tst_formMainFileTools.cpp: they start the window with
//   support/MainWindowFixture.h and reach the group through its accessor.

#include "main/KVCommandRegistry.h"
#include "main/KVDestinationHistory.h"
#include "main/KVRunProgress.h"
#include "panes/KVFuncBarMode.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QObject;
class QToolButton;
class QWidget;
class TKVButtonBar;
class TKVDropFileSource;
class TKVPaintPanel;
class TKVPngButton;
class TKorvabineView;
namespace Kvfilelistview {
class TKVSelectedFiles;
class TKVWorkingFileList;
} // namespace Kvfilelistview
namespace Korvabine {
class TKVInterfaceAsker;
class TKVOperations;
} // namespace Korvabine
namespace Nqelcore {
class TMessageTrap;
}

// The window's components that the groups work on; the window's layout makes them.
struct TKVMainComponents
{
    QWidget *tbMainMenu = nullptr;
    QHash<QString, QToolButton *> FMenuButtons; // tbFile ... tbHelp, tbNewUpdateAvailable
    TKVPaintPanel *pToolbar = nullptr;
    QLabel *lQuickSearch = nullptr;
    QWidget *pViews = nullptr; // holds the panes and the vertical bar
    TKVPaintPanel *pVertBar = nullptr;
    QHash<QString, TKVPngButton *> FVertButtons; // bSyncPathToRight ... bColCount
    QLabel *iVertThumb = nullptr;
    QWidget *VertSplitter = nullptr;  // beside the right pane while the vertical bar is hidden
    TKVPaintPanel *pBottom = nullptr; // the transfer panel
    QWidget *splBottom = nullptr;
    TKVButtonBar *bbFunctions = nullptr;
};

class IKVMainServices
{
public:
    virtual ~IKVMainServices() = default;

    // The window: the owner of dialogs, its components and its user-data folder.
    virtual QWidget *Window() = 0;
    virtual TKVMainComponents &Components() = 0;
    virtual QString GetUserDir() const = 0;
    // Tells the user of problems; during start-up they join the one report made at its end.
    virtual void ReportProblems(const QStringList &Texts) = 0;

    // The panes: 0 the left one, 1 the right one; null for an index without a pane.
    virtual TKorvabineView *ActiveView() const = 0;
    virtual void SetActiveView(TKorvabineView *View) = 0;
    virtual TKorvabineView *GetViews(int Index) const = 0;
    virtual int ViewCount() const = 0;
    virtual void SetDualView(bool Value) = 0;

    // The list commands fill through the active pane, and the selection the last command took.
    virtual Kvfilelistview::TKVWorkingFileList &WorkingFiles() = 0;
    virtual Kvfilelistview::TKVSelectedFiles &LastSelection() = 0;

    // The destination chooser, the last destination and its history.
    virtual TKVDestinationHistory &DestHistory() = 0;

    // Who opened a shared menu and the Tag it was given (the drop, address-bar, tab and toolbar
    // menus); null when nobody did.
    virtual void SetPopupComponent(QMenu *Menu, QObject *Component, int Tag) = 0;
    virtual QObject *PopupComponent(QMenu *Menu, int *Tag = nullptr) const = 0;

    // The window's menus and items by name, and the registry of what they and the internal
    // commands run.
    virtual QList<QMenu *> Menus() const = 0;
    virtual QMenu *Menu(const char *Name) const = 0;
    virtual QAction *Item(const char *Name) const = 0;
    virtual TKVCommandRegistry &Registry() = 0;
    virtual void ExecuteCommand(const QString &Text, bool Internal) = 0;
    virtual void ExecuteInternalCommand(const QString &Name, const QString &Argument) = 0;
    virtual bool IsInternalCommandAvailable(int Command) const = 0;
    virtual bool IsCommandTextAvailable(const QString &Text, bool Internal) const = 0;
    // Enables the buttons, function keys and items by whether their commands can run now.
    virtual void UpdateCommandStates() = 0;
    virtual void SetFuncKeyBar(TKVFuncBarMode Mode) = 0;
    // Starts a program or opens a document (tests see what would start instead).
    virtual bool StartProgram(const QString &Program, const QStringList &Arguments) = 0;

    // Background work: file jobs and their completion window, the questions they ask, scratch
    // files deleted at exit, and the common last step of a run.
    virtual Nqelcore::TMessageTrap &MessageTrap() = 0;
    virtual Korvabine::TKVInterfaceAsker *Asker() = 0;
    virtual Korvabine::TKVOperations &Operations() = 0;
    // The one progress window of the window's own archive, split and join runs.
    virtual TKVRunProgress &RunProgress() = 0;
    virtual TKVDropFileSource &DropSource() = 0;
    virtual void AddTempFile(const QString &Path) = 0;
    virtual void OperationCompleted() = 0;
};
