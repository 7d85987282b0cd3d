// Navigation and selection: history, parent and root, special folders, favourites, work
// folders, the selection commands and finding in the list.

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
#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace Korvabine;

void TfMain::ConnectNavCommands() {}

void TfMain::AddressFavoriteClick(TKorvabineView *Pane, int Slot)
{
    if (Pane) Pane->GoToFavorites(Slot);
}

void TfMain::RecycleBinClick()
{
    // The Trash is a folder of the desktop; the pane shows it like any other.
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/files");
    if (FActiveView && QFileInfo(trash).isDir()) FActiveView->GoToLocalFolder(trash);
}
