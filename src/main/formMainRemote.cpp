// Remote connections: connecting a pane to a site, quick connect, the site menu, transfers
// between a local and a remote pane and the transfer panel.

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

namespace {
void RemoteNotAvailable()
{
    KVMessageBox(QString(), QString(),
                 KVLoadStr(QStringLiteral("MSG_NOT_AVAILABLE"),
                           QStringLiteral("This command is not available in this version.")),
                 MB_OK | MB_ICONINFORMATION);
}
} // namespace

void TfMain::ConnectRemoteCommands() {}

bool TfMain::FTPDisconnect(TKVFileListAdapter *Adapter)
{
    // Without a transfer engine nothing can hold a connection open.
    Q_UNUSED(Adapter);
    return true;
}

bool TfMain::FTPConnect(TKorvabineView *, const TKVPaneSite &)
{
    RemoteNotAvailable();
    return false;
}

void TfMain::FTPQuickConnect(TKorvabineView *, const QString &)
{
    RemoteNotAvailable();
}
