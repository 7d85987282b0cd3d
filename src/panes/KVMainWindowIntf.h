#pragma once
// What a file pane needs of the main window that owns it. The main window implements this; the
// pane layer sits below it and knows nothing else of it, and tests pass a fake.

#include "panes/KVPaneSite.h"
#include "panes/sources/SourceKinds.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QObject;
class QWidget;
class TKorvabineView;
class TKVFileListAdapter;

class IKVMainWindow
{
public:
    virtual ~IKVMainWindow() = default;

    // The pane that last took the focus; a pane's list and folder tree set it when entered.
    virtual TKorvabineView *ActiveView() const = 0;
    virtual void SetActiveView(TKorvabineView *View) = 0;
    // The toolbar's Back and Forward buttons; null when the toolbar has none. Panes set their
    // enabled state and tooltip.
    virtual QAction *BackButton() const = 0;
    virtual QAction *ForwardButton() const = 0;
    // Set while a pane's address edit has the focus: the main window's shortcuts stay away then.
    virtual void SetAddressFocused(bool Value) = 0;
    // The menu bar, which draws the active pane's quick-search text; null when there is none.
    virtual QWidget *MainMenuBar() const = 0;

    // Menus the pane pops up (null when absent).
    virtual QMenu *MainPopupMenu() const = 0;  // the file menu
    virtual QMenu *DropMenu() const = 0;       // after a right-button drop: copy, move, link, cancel
    virtual QMenu *AddressBarMenu() const = 0; // first three items: copy, edit address, separator
    virtual QAction *AddToFavoritesAction() const = 0;
    virtual QAction *OrganizeFavoritesAction() const = 0;
    virtual QMenu *TabMenu() const = 0;
    virtual QAction *CloseTabAction() const = 0;
    virtual QAction *CloseAllTabAction() const = 0;
    // Who opened Menu and from where: the drop menu gets the pane and Tag 0 (list) or 1 (folder
    // tree); the address-bar menu the pane; the tab menu the tab strip. The main window's handlers
    // read it back. For the drop menu they call Pane->DropAction(effect, Pane->DropTargetPath(),
    // true, Tag == 1).
    virtual void SetPopupComponent(QMenu *Menu, QObject *Component, int Tag) = 0;
    // An item of the address-bar menu: Pane goes to favourite Slot.
    virtual void pmAddressFavoriteClick(TKorvabineView *Pane, int Slot) = 0;

    // 0 normal texts, 1 the Alt texts, 2 the Ctrl texts of the function-key bar.
    virtual void SetFuncKeyBar(int Mode) = 0;
    // Slots 0 to 6 are F2 to F8, 7 to 17 Ctrl+F1 to Ctrl+F11.
    virtual void FuncExecFuncKey(int Slot) = 0;
    virtual void miCommandLineClick() = 0;
    virtual void miRecycleBinClick() = 0;
    virtual void Close() = 0;
    virtual void Minimize() = 0;

    // True at once outside remote mode; false (after telling the user) while transfers run;
    // otherwise disconnects the adapter's remote source and returns true.
    virtual bool FTPDisconnect(TKVFileListAdapter *Adapter) = 0;
    // A pane's adapter changed its mode.
    virtual void ViewModeChanged(int Pane, TKVAdapterMode NewMode) = 0;
    // The focused entry or the selection of a pane's list changed: the commands that depend on
    // them follow.
    virtual void ListStateChanged() = 0;
    // Copies or moves full paths into Folder; an empty or missing Folder asks for one first.
    virtual void FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move) = 0;
    // Extracts the named entries of Archive into Folder; Answer carries the file-exists answers
    // in (6: overwrite every file) and the last one out; mode 4 keeps the inner paths. Runs on
    // the interface thread and keeps the window responsive itself.
    virtual void ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names,
                                int &Answer, int Mode) = 0;
    // The archive password question, handed to the archive source.
    virtual void ArcGetPassword(void *Sender, const QString &Archive, QByteArray &Password, bool &Cancel) = 0;
    virtual QString GetUserDir() const = 0;
    // Connects the pane to Site (switching its adapter to remote mode); true when connected.
    virtual bool FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site) = 0;
    // Offers the quick-connect dialog for an "ftp://" address typed in the pane.
    virtual void FTPQuickConnect(TKorvabineView *Pane, const QString &Text) = 0;
};
