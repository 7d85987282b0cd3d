// What the panes ask of the main window: its menus and who opened them, drops and pastes into a
// folder, and the remote and archive requests whose commands arrive with their own groups.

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

namespace {
void NotAvailable()
{
    KVMessageBox(QString(), QString(),
                 KVLoadStr(QStringLiteral("MSG_NOT_AVAILABLE"),
                           QStringLiteral("This command is not available in this version.")),
                 MB_OK | MB_ICONINFORMATION);
}
} // namespace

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

bool TfMain::FTPDisconnect(TKVFileListAdapter *Adapter)
{
    // Without a transfer engine nothing can hold a connection open.
    Q_UNUSED(Adapter);
    return true;
}

void TfMain::ViewModeChanged(int Pane, int NewMode)
{
    Q_UNUSED(Pane);
    Q_UNUSED(NewMode);
    if (FViewCount < 2) return;
    // The path-sync buttons follow in the pane layout group; nothing else depends on the mode here.
}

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

void TfMain::ExtractArchive(const QString &, const QString &, const QStringList &, int &, int)
{
    NotAvailable();
}

void TfMain::ArcGetPassword(void *, const QString &Archive, QByteArray &Password, bool &Cancel)
{
    QString text;
    const QString prompt =
        KVFormat(KVLoadStr(QStringLiteral("MSG_ARC_PASSWORD"), QStringLiteral("Type the password of %s")),
                 QFileInfo(Archive).fileName());
    Cancel = GetUserText(this, KVLoadStr(QStringLiteral("TITLE_PASSWORD"), QStringLiteral("Password")),
                         prompt, text, nullptr, GUT_PASSWORD) != 1;
    if (!Cancel) Password = text.toUtf8();
}

bool TfMain::FTPConnect(TKorvabineView *, const TKVPaneSite &)
{
    NotAvailable();
    return false;
}

void TfMain::FTPQuickConnect(TKorvabineView *, const QString &)
{
    NotAvailable();
}
