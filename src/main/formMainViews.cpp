// The panes' layout: width sharing, the splitter and thumb, bars, tabs, list style, columns,
// sort, filter, exchanging and syncing paths.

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

void TfMain::ConnectViewCommands() {}

void TfMain::ViewModeChanged(int Pane, int NewMode)
{
    Q_UNUSED(Pane);
    Q_UNUSED(NewMode);
    if (FViewCount < 2) return;
    // The path-sync buttons follow in the pane layout group; nothing else depends on the mode here.
}
