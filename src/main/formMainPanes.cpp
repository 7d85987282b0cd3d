// What the panes ask of the main window: its menus and who opened them.

#include "main/formMain.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "panes/KorvabineView.h"
#include "panes/sources/ListAdapter.h"
#include "shell/KVShellUtils.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

using namespace Korvabine;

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
