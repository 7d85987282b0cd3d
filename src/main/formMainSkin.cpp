// The skin of the window, the owner-drawn menus and the user toolbar built from its file.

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

void TfMain::ConnectSkinCommands() {}
