// What the panes and the groups of commands ask of the main window: its menus and who opened
// them, and the commands that the groups carry out.

#include "main/formMain.h"

#include "core/KVAsker.h"
#include "main/formMainArchive.h"
#include "main/formMainCommands.h"
#include "main/formMainCopy.h"
#include "main/formMainNav.h"
#include "main/formMainRemote.h"
#include "main/formMainSkin.h"
#include "main/formMainViews.h"
#include "panes/KorvabineView.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

QMenu *TfMain::MainPopupMenu() const
{
    return Menu("pmMain");
}

QMenu *TfMain::DropMenu() const
{
    return Menu("pmDrop");
}

QMenu *TfMain::AddressBarMenu() const
{
    return Menu("pmAddressBar");
}

QAction *TfMain::AddToFavoritesAction() const
{
    return Item("miAddToFavorites");
}

QAction *TfMain::OrganizeFavoritesAction() const
{
    return Item("miOrgFavorites");
}

QMenu *TfMain::TabMenu() const
{
    return Menu("pmTab");
}

QAction *TfMain::CloseTabAction() const
{
    return Item("pmiCloseTab");
}

QAction *TfMain::CloseAllTabAction() const
{
    return Item("pmiCloseAllTab");
}

void TfMain::SetPopupComponent(QMenu *Menu, QObject *Component, int Tag)
{
    FPopupComponents.insert(Menu, {QPointer<QObject>(Component), Tag});
}

QObject *TfMain::PopupComponent(QMenu *Menu, int *Tag) const
{
    const auto owner = FPopupComponents.value(Menu, {QPointer<QObject>(), -1});
    if (Tag) *Tag = owner.second;
    return owner.first.data();
}

QAction *TfMain::BackButton() const
{
    return FSkinCommands ? FSkinCommands->FBackButton : nullptr;
}

QAction *TfMain::ForwardButton() const
{
    return FSkinCommands ? FSkinCommands->FForwardButton : nullptr;
}

// --- the executor ----------------------------------------------------------------------------

void TfMain::ExecuteCommand(const QString &Text, bool Internal)
{
    if (FCommandExecutor) FCommandExecutor->ExecuteCommand(Text, Internal);
}

void TfMain::ExecuteInternalCommand(const QString &Name, const QString &Argument)
{
    if (FCommandExecutor) FCommandExecutor->ExecuteInternalCommand(Name, Argument);
}

bool TfMain::IsInternalCommandAvailable(int Command) const
{
    return FCommandExecutor && FCommandExecutor->IsInternalCommandAvailable(Command);
}

bool TfMain::IsCommandTextAvailable(const QString &Text, bool Internal) const
{
    return FCommandExecutor && FCommandExecutor->IsCommandTextAvailable(Text, Internal);
}

void TfMain::UpdateCommandStates()
{
    if (FCommandExecutor) FCommandExecutor->UpdateFuncBarStates();
    if (FSkinCommands) FSkinCommands->UpdateToolBarStates();
}

bool TfMain::StartProgram(const QString &Program, const QStringList &Arguments)
{
    return FCommandExecutor && FCommandExecutor->StartProgram &&
           FCommandExecutor->StartProgram(Program, Arguments);
}

void TfMain::SetFuncKeyBar(TKVFuncBarMode Mode)
{
    if (FCommandExecutor) FCommandExecutor->SetFuncKeyBar(Mode);
}

void TfMain::FuncExecFuncKey(int Slot)
{
    if (FCommandExecutor) FCommandExecutor->PaneFuncKey(Slot);
}

void TfMain::miCommandLineClick()
{
    if (FCommandExecutor) FCommandExecutor->miCommandLineClick();
}

// --- what the panes ask of the groups ---------------------------------------------------------

void TfMain::miRecycleBinClick()
{
    if (FNavCommands) FNavCommands->miRecycleBinClick();
}

void TfMain::pmAddressFavoriteClick(TKorvabineView *Pane, int Slot)
{
    if (FNavCommands) FNavCommands->pmAddressFavoriteClick(Pane, Slot);
}

void TfMain::ViewModeChanged(int Pane, TKVAdapterMode NewMode)
{
    // Commands bound to a kind of pane follow once the pane has changed its source.
    if (FStarted) QTimer::singleShot(0, this, [this] { UpdateCommandStates(); });
    if (FViewCommands) FViewCommands->ViewModeChanged(Pane, NewMode);
}

void TfMain::ListStateChanged()
{
    // A held key moves the cursor far more often than the window is drawn: the states follow once
    // a frame at most.
    if (!FStarted || !FCommandStatesTimer || FCommandStatesTimer->isActive()) return;
    FCommandStatesTimer->start();
}

void TfMain::FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move)
{
    if (FCopyCommands) FCopyCommands->FuncCopyTo(Pane, Files, Folder, Move);
}

bool TfMain::FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site)
{
    return FRemoteCommands && FRemoteCommands->FTPConnect(Pane, Site);
}

void TfMain::FTPQuickConnect(TKorvabineView *Pane, const QString &Text)
{
    if (FRemoteCommands) FRemoteCommands->FTPQuickConnect(Pane, Text);
}

bool TfMain::FTPDisconnect(TKVFileListAdapter *Adapter)
{
    return !FRemoteCommands || FRemoteCommands->FTPDisconnect(Adapter);
}

void TfMain::ExtractArchive(const QString &Archive, const QString &Folder, const QStringList &Names,
                            int &Answer, int Mode)
{
    if (FArchiveCommands) FArchiveCommands->ExtractArchive(Archive, Folder, Names, Answer, Mode);
}

void TfMain::ArcGetPassword(void *Sender, const QString &Archive, QByteArray &Password, bool &Cancel)
{
    Cancel = true;
    if (FArchiveCommands) FArchiveCommands->ArcGetPassword(Sender, Archive, Password, Cancel);
}
