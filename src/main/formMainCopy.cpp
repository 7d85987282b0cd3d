// Copy, move and delete: to the other pane or a chosen folder, deleting to the trash or for
// good, the clipboard, and the trash and scratch folders.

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

void TfMain::ConnectCopyCommands() {}

void TfMain::FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move)
{
    Q_UNUSED(Pane);
    if (Files.isEmpty()) return;
    // The destination chooser comes with the copy commands; a drop always names its folder.
    if (Folder.isEmpty() || !pruvoShell::FolderExists(Folder)) return;
    auto job = std::make_unique<TKVFileOperation>(this, FMessageTrap.Handle());
    job->FSrcList = Files;
    job->FDestPath = Folder;
    job->FOperationType = Move ? otMove : otCopy;
    job->FAsker = FAsker.get();
    TKVFileOperation *running = job.get();
    FOperations->Add(job.release());
    FLastDestination = Folder;
    running->Run();
}
