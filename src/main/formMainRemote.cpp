// Remote connections: connecting a pane to a site, quick connect, the site menu, transfers
// between a local and a remote pane and the transfer panel.

#include "main/formMainRemote.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "core/KVAsker.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/KVRemoteRules.h"
#include "operations/formSelectDest.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "remote/KVFTPPath.h"
#include "remote/KVFTPSite.h"
#include "remote/KVFTPSiteKeychain.h"
#include "remote/KVRemoteSession.h"
#include "remote/formFTPAttributes.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/formFTPSiteManager.h"
#include "settings/KorvabineSetting.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

// A pane's log keeps this many protocol lines; older ones go first.
constexpr int RemoteLogLines = 5000;

void RemoteInfoBox(const char *Key, const char *Default)
{
    KVMessageBox(QString(), QString(), KVLoadStr(QLatin1String(Key), QLatin1String(Default)),
                 MB_OK | MB_ICONINFORMATION);
}

// An address whose host is missing or could be read two ways is never connected to; the user is
// told which part is wrong.
bool RemoteAddressRefused(QWidget *Owner, const QString &Text, const TKVRemoteAddress &Address)
{
    if (!Address.Refused) return false;
    QString why;
    switch (Address.Fault) {
    case afPort:
        why = KVLoadStr(QStringLiteral("FTP_BADPORT"),
                        QStringLiteral("\"%s\" names a port that cannot be used: a port is a number from 1 "
                                       "to 65535."));
        break;
    case afZone:
        why = KVLoadStr(QStringLiteral("FTP_ZONEADDRESS"),
                        QStringLiteral("\"%s\" gives an address with an interface suffix, which is not "
                                       "taken: give the address without it."));
        break;
    default:
        why = KVLoadStr(QStringLiteral("FTP_BADADDRESS"),
                        QStringLiteral("\"%s\" names no host that can be told for sure."));
        break;
    }
    KVMessageBoxOver(Owner, QString(), QString(), KVFormat(why, KVEscapeLabelText(Text)),
                     MB_OK | MB_ICONWARNING);
    return true;
}

// What the quick-connect dialog reads of an address: the port it names, which the connection takes
// over the port box, and the protocol its scheme names.
TKVAddressPort RemoteAddressPort(const QString &Text)
{
    const TKVRemoteAddress address = KVParseRemoteAddress(Text);
    return {qMax(0, address.Port), address.Sftp, address.HasScheme};
}

void RemoteNotConnectedBox()
{
    RemoteInfoBox("FTP_NOT_CONNECTED", "The pane is not connected to its server.");
}

TKVFTPEnumerator *RemoteSourceOf(TKorvabineView *Pane)
{
    if (!Pane || !Pane->Adapter()) return nullptr;
    return dynamic_cast<TKVFTPEnumerator *>(Pane->Adapter()->FTPEnumerator());
}

TKVPaneSite RemotePaneSiteOf(const TKVFTPSiteInfo &Site)
{
    TKVPaneSite site;
    site.ServerType = Site.ServerType.isEmpty() ? QStringLiteral("FTP") : Site.ServerType;
    site.Host = Site.Host;
    site.Port = Site.Port;
    site.UserName = Site.UserName;
    site.Password = Site.Password;
    site.RemoteFolder = Site.RemoteDir;
    site.Passive = Site.Passive;
    return site;
}

// Asks for a password in the program's text dialog; false when cancelled.
bool RemoteAskPassword(QWidget *Owner, const QString &Prompt, QString &Password)
{
    TfGetText form(Owner);
    form.SetIsPassword(true);
    form.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
    form.ShowWithoutBlocking(KVLoadStr(QStringLiteral("FTP_PASSWORD"), QStringLiteral("Password")), Prompt,
                             QString(), false, nullptr);
    if (form.isVisible()) loop.exec();
    if (form.FResult != 1) return false;
    Password = form.GetText();
    return true;
}

} // namespace

TKVRemoteCommands::TKVRemoteCommands(IKVMainServices &Main) : FMain(Main)
{
    FPasswordStore = MakePasswordStore ? MakePasswordStore() : std::make_unique<TKVKeychainPasswordStore>();
    FFTPManager = std::make_unique<TKVFTPManager>();
    FFTPManager->PasswordStore = FPasswordStore.get();
    QString error;
    if (!FFTPManager->LoadFromFile(QDir(FMain.GetUserDir()).filePath(QStringLiteral("ftpsite.ini")),
                                   &error)) {
        // A site file that cannot be read is never written over at exit.
        FFTPSitesReadable = false;
        if (!error.isEmpty()) FMain.ReportProblems({error});
    }

    FFTPEngine = std::make_unique<TKVFTPEngine>(FMain.MessageTrap().Handle());
    FFTPEngine->Asker = FMain.Asker();
    FFTPEngine->OnTransferProgress = [this](TKVFTPEngine *, int Index, const QString &, const QString &,
                                            int State,
                                            quint64 Value) { FTPTransferProgress(Index, State, Value); };
    FMain.MessageTrap().RegisterMessageEvent(
        KVM_FTPTRANSFERDONE, [this](Nqelcore::TMessageTrap *, Nqelcore::TMessage &) { WMFTPTransferDone(); });
    if (TKVInterfaceAsker *asker = FMain.Asker()) {
        // A server key not seen before is trusted only when the user says so.
        asker->SetHandler(TKVAskKind::HostKey, [window = FMain.Window()](const TKVAskRequest &Request) {
            TKVAskAnswer answer;
            answer.Code =
                KVMessageBoxOver(window, Request.Caption, QString(), Request.Text, MB_YESNO | MB_ICONWARNING);
            return answer;
        });
    }

    FMain.Registry().OnItem("miFTPQuickConnect", [this] { miFTPQuickConnectClick(); });
    FMain.Registry().OnItem("miFTPManageSites", [this] { miFTPManageSitesClick(); });
    FMain.Registry().OnItem("miFTPDisconnect", [this] { miFTPDisconnectClick(); });
    FMain.Registry().OnItem("miFTPPut", [this] { miFTPPutClick(); });
    FMain.Registry().OnItem("miFTPGet", [this] { miFTPGetClick(); });
    FMain.Registry().OnCommand(kcFTPSiteManager, [this] { miFTPManageSitesClick(); });
    if (QMenu *menu = FMain.Menu("pmConnect"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmConnectPopup(); });
    FTPUpdateSiteMenu();
    CreateTransferPanel();
}

TKVRemoteCommands::~TKVRemoteCommands() = default;

// --- connecting ----------------------------------------------------------------------------------

void TKVRemoteCommands::miFTPQuickConnectClick()
{
    FTPQuickConnect(nullptr, QString());
}

bool TKVRemoteCommands::FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site)
{
    if (!Pane) return false;
    // Refused before anything changes: the pane keeps the connection it has.
    const TKVRemoteAddress address = KVParseRemoteAddress(Site.Host);
    if (RemoteAddressRefused(FMain.Window(), Site.Host, address)) return false;
    TKVFileListAdapter *adapter = Pane->Adapter();
    if (TKVFTPEnumerator *current = RemoteSourceOf(Pane);
        current && Pane->GetViewMode() == vmRemote && current->IsConnected() && !FTPDisconnect(adapter))
        return false;

    // An address's scheme names the protocol, whatever the site's type says.
    const bool sftp = address.HasScheme
                          ? address.Sftp
                          : Site.ServerType.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0;
    // Showing the log moves the pane's list to a new parent, which drops the keyboard focus into the
    // other pane: the pane being connected takes it back.
    const bool active = FMain.ActiveView() == Pane;
    const auto keepFocus = [this, Pane, active] {
        if (!active) return;
        FMain.SetActiveView(Pane);
        if (Pane->ListView()) Pane->ListView()->setFocus(Qt::OtherFocusReason);
    };
    Pane->ShowFTPLog(!sftp);
    Pane->ShowFolderView(false);
    keepFocus();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    adapter->SetMode(amFTP);
    TKVFTPEnumerator *source = RemoteSourceOf(Pane);
    if (!source) return false;

    source->Host = address.Host;
    source->Port = address.Port != 0 ? address.Port : Site.Port;
    source->UserName = Site.UserName.isEmpty() ? address.User : Site.UserName;
    source->Password = Site.Password;
    source->Passive = Site.Passive;
    source->ServerType = sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
    source->LogControl = Pane->LogList();
    source->KnownHostsFile = QDir(FMain.GetUserDir()).filePath(QStringLiteral("known_hosts"));
    source->Asker = FMain.Asker();
    source->OnLog = [this](TKVFTPEnumerator *Sender, QObject *, const QString &Folder, const QString &,
                           const QString &Line,
                           bool Received) { FTPLogEvent(Sender, Folder, Line, Received); };
    source->OnDisconnect = [this](TKVFTPEnumerator *Sender) { FTPOnDisconnect(Sender); };
    source->OnError = [this](TKVFTPEnumerator *Sender, const QString &Message) {
        FTPOnError(Sender, Message);
    };
    try {
        // A fresh client of the site's kind: the last site may have spoken the other protocol.
        source->Init();
        source->Connect();
    } catch (const std::exception &e) {
        // The pane stays in remote mode without a connection; the client's text says why, and the
        // pane says it is not connected and how to go back.
        KVMessageBoxOver(FMain.Window(), QString(), QString(), KVEscapeLabelText(QString::fromUtf8(e.what())),
                         MB_OK | MB_ICONERROR);
        Pane->UpdateRemoteNotice();
        keepFocus();
        return false;
    }
    if (!source->IsConnected()) {
        Pane->UpdateRemoteNotice();
        return false;
    }
    QString folder = Site.RemoteFolder.isEmpty() ? address.Folder : Site.RemoteFolder;
    if (folder.isEmpty()) folder = QStringLiteral(".");
    // A folder the server refuses is told (OnError), and the pane shows the server's start folder:
    // where it truly is, so that every command lands where the pane says.
    const QString start = QStringLiteral(".");
    if (!adapter->SetPath(folder, true) && folder != start && source->IsConnected())
        adapter->SetPath(start, true);
    if (Pane->GetPath().isEmpty()) {
        // No folder at all: the pane is left without a connection, and says so.
        source->Disconnect();
        Pane->UpdateRemoteNotice();
        keepFocus();
        return false;
    }
    if (Pane->InfoBar1()) {
        if (Pane->DriveNameLabel()) Pane->DriveNameLabel()->hide();
        if (Pane->DriveFreeLabel()) Pane->DriveFreeLabel()->hide();
    }
    keepFocus();
    return true;
}

void TKVRemoteCommands::FTPQuickConnect(TKorvabineView *Pane, const QString &Text)
{
    TKorvabineView *pane = Pane ? Pane : FMain.ActiveView();
    bool add = false;
    std::unique_ptr<TKVFTPSiteInfo> site =
        TfFTPQuickConnect::Execute(FMain.Window(), Text, add, RemoteAddressPort);
    if (!site) return;
    const TKVRemoteAddress address = KVParseRemoteAddress(site->Host);
    if (RemoteAddressRefused(FMain.Window(), site->Host, address)) return;
    if (address.HasScheme) {
        // "ftp://user:password@host:port/folder": each part fills its own field; the boxes the
        // user filled in themselves keep their values.
        site->Host = address.Host;
        if (site->RemoteDir.isEmpty()) site->RemoteDir = address.Folder;
        if (address.Port != 0) site->Port = address.Port;
        if (site->UserName.isEmpty()) site->UserName = address.User;
        if (site->Password.isEmpty()) site->Password = address.Password;
        // The scheme names the protocol, whatever the port.
        site->ServerType = address.Sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
    }
    const TKVPaneSite paneSite = RemotePaneSiteOf(*site);
    if (add && FFTPManager) {
        site->Name = site->Host;
        FFTPManager->Add(std::move(site));
        FFTPSitesChanged = true;
        FTPUpdateSiteMenu();
    }
    FTPConnect(pane, paneSite);
}

bool TKVRemoteCommands::FTPDisconnect(TKVFileListAdapter *Adapter)
{
    if (!Adapter || Adapter->Mode() != amFTP) return true;
    auto *source = dynamic_cast<TKVFTPEnumerator *>(Adapter->FTPEnumerator());
    // A source that never connected holds nothing a run could be using.
    if (FFTPEngine && FFTPEngine->Busy() && source && source->IsConnected()) {
        RemoteInfoBox("FTP_CANNOTDISCONNECT", "Cannot be disconnected while any operation is working.");
        return false;
    }
    if (source) source->Disconnect();
    return true;
}

void TKVRemoteCommands::miFTPDisconnectClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !FTPDisconnect(view->Adapter())) return;
    // Also when the last local folder went meanwhile: a pane left on a server it is no longer
    // connected to would have nothing to act on.
    view->ReturnToLocalFolder();
}

void TKVRemoteCommands::FTPOnDisconnect(TKVFTPEnumerator *Sender)
{
    for (int i = 0; i < FMain.ViewCount(); ++i) {
        TKorvabineView *view = FMain.GetViews(i);
        if (!view || RemoteSourceOf(view) != Sender) continue;
        view->ShowFTPLog(false);
        if (view->InfoBar1()) {
            if (view->DriveNameLabel()) view->DriveNameLabel()->show();
            if (view->DriveFreeLabel()) view->DriveFreeLabel()->show();
        }
        view->ShowFolderView(KZSetting && KZSetting->showtree[size_t(i)]);
        return;
    }
}

void TKVRemoteCommands::FTPOnError(TKVFTPEnumerator *Sender, const QString &Message)
{
    // A box inside the call would open while the server is waited for or the list is filled. What
    // else the same call found goes into that box: a pane that left a refused folder says why it
    // did not stop at the folders it passed.
    const bool pending = FRemoteErrors.contains(Sender);
    QStringList &texts = FRemoteErrors[Sender];
    if (!texts.contains(Message)) texts << Message;
    if (!pending) QTimer::singleShot(0, this, [this, Sender] { TellRemoteError(Sender); });
}

void TKVRemoteCommands::TellRemoteError(TKVFTPEnumerator *Sender)
{
    TKorvabineView *view = nullptr;
    bool waiting = false;
    for (int i = 0; i < FMain.ViewCount(); ++i) {
        TKVFTPEnumerator *source = RemoteSourceOf(FMain.GetViews(i));
        if (source == Sender) view = FMain.GetViews(i);
        waiting = waiting || (source && source->InCall());
    }
    if (!view) {
        FRemoteErrors.remove(Sender); // the pane has gone
        return;
    }
    if (waiting) {
        // A call waits for a server: the box would hold it up; it comes once the call is over.
        QTimer::singleShot(50, this, [this, Sender] { TellRemoteError(Sender); });
        return;
    }
    const QString text = FRemoteErrors.take(Sender).join(QLatin1Char('\n'));
    KVMessageBoxOver(FMain.Window(), QString(), QString(), KVEscapeLabelText(text),
                     MB_OK | (view->RemoteLost() ? MB_ICONERROR : MB_ICONWARNING));
}

bool TKVRemoteCommands::RemoteReady(TKVFTPEnumerator &Source)
{
    QString why;
    if (Source.Revive(&why)) return true;
    KVMessageBoxOver(FMain.Window(), QString(), QString(), KVEscapeLabelText(why), MB_OK | MB_ICONERROR);
    return false;
}

void TKVRemoteCommands::FTPLogEvent(TKVFTPEnumerator *Sender, const QString &Folder, const QString &Line,
                                    bool Received)
{
    // The pane's log as it is now: the one the source was given may have been closed since.
    QListWidget *log = nullptr;
    for (int i = 0; i < FMain.ViewCount() && !log; ++i)
        if (RemoteSourceOf(FMain.GetViews(i)) == Sender) log = FMain.GetViews(i)->LogList();
    if (!log) return;
    log->addItem(KVFTPLogText(Folder, Line, Received));
    while (log->count() > RemoteLogLines)
        delete log->takeItem(0);
    log->setCurrentRow(log->count() - 1);
}

// --- sites ---------------------------------------------------------------------------------------

void TKVRemoteCommands::FTPUpdateSiteMenu()
{
    QAction *connectItem = FMain.Item("miFTPConnect");
    QMenu *menu = connectItem ? connectItem->menu() : nullptr;
    if (!menu || !FFTPManager) return;
    // The separator and the site manager stay at the end.
    while (menu->actions().size() > 2)
        delete menu->actions().first();
    QAction *before = menu->actions().value(0);
    for (int i = 0; i < FFTPManager->GetCount(); ++i) {
        auto *item = new QAction(KVSiteMenuCaption(i, FFTPManager->GetSites(i)->Name), menu);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { FTPConnectClick(i); });
        menu->insertAction(before, item);
    }
}

void TKVRemoteCommands::FTPConnectClick(int Index)
{
    if (!FFTPManager || Index < 0 || Index >= FFTPManager->GetCount()) return;
    const bool storeAnswered = FFTPManager->FetchPassword(Index) != TKVPasswordResult::Unavailable;
    TKVPaneSite site = RemotePaneSiteOf(*FFTPManager->GetSites(Index));
    if (site.Password.isEmpty() && !site.UserName.isEmpty() &&
        site.UserName.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0) {
        // Without a keyring a site keeps no password: it is asked now, and the user told why once.
        const bool noStore = FFTPManager->PasswordsNotStored() || !FPasswordStore || !storeAnswered;
        if (noStore) {
            FTPPasswordNotice();
            const QString prompt =
                KVFormat(KVLoadStr(QStringLiteral("FTP_PASSWORDFOR"), QStringLiteral("Password for %s")),
                         site.UserName + QLatin1Char('@') + KVParseRemoteAddress(site.Host).Host);
            if (!RemoteAskPassword(FMain.Window(), prompt, site.Password)) return;
        }
    }
    FTPConnect(FMain.ActiveView(), site);
}

void TKVRemoteCommands::FTPPasswordNotice()
{
    if (FPasswordNoticeShown) return;
    FPasswordNoticeShown = true;
    RemoteInfoBox("FTP_NOKEYRING", "No keyring is available to keep site passwords, so they are not stored. "
                                   "The password is asked each time you connect.");
}

void TKVRemoteCommands::miFTPManageSitesClick()
{
    if (!FFTPManager) return;
    if (!TfFTPSiteManager::Execute(FMain.Window(), *FFTPManager)) return;
    QString error;
    if (!FFTPSitesReadable) {
        // The site file refused at start is never written over.
        RemoteInfoBox("MSG_SITES_NOT_SAVED", "The site file could not be read at start and is left as it is: "
                                             "these sites are kept for this run only.");
    } else if (!FFTPManager->SaveToFile(QDir(FMain.GetUserDir()).filePath(QStringLiteral("ftpsite.ini")),
                                        &error))
        KVMessageBox(QString(), QString(), error, MB_OK | MB_ICONERROR);
    else
        FFTPSitesChanged = false;
    FTPUpdateSiteMenu();
    if (FFTPManager->PasswordsNotStored()) FTPPasswordNotice();
}

void TKVRemoteCommands::pmConnectPopup()
{
    // A pane a refused connect left behind is disconnected too: that is its way back.
    TKorvabineView *view = FMain.ActiveView();
    TKVFTPEnumerator *source = view && view->GetViewMode() == vmRemote ? RemoteSourceOf(view) : nullptr;
    if (QAction *item = FMain.Item("miFTPDisconnect"))
        item->setEnabled(source &&
                         (source->IsConnected() || view->RemoteUnconnected() || view->RemoteLost()));
}

bool TKVRemoteCommands::UnconnectedPaneKey(const QString &Name)
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view) return false;
    const bool unconnected = view->RemoteUnconnected();
    if (!unconnected && !view->RemoteLost()) return false;
    switch (KVUnconnectedKeyAction(Name)) {
    case ukBackToDisk:
        // Leaving remote mode disconnects the pane.
        view->ReturnToLocalFolder();
        return true;
    case ukRefuse:
        // A lost connection is tried again by the command itself.
        if (!unconnected) return false;
        RemoteNotConnectedBox();
        return true;
    default:
        return false;
    }
}

bool TKVRemoteCommands::FTPSaveSites(QString *Error)
{
    if (!FFTPSitesChanged || !FFTPSitesReadable || !FFTPManager) return true;
    if (!FFTPManager->SaveToFile(QDir(FMain.GetUserDir()).filePath(QStringLiteral("ftpsite.ini")), Error))
        return false;
    FFTPSitesChanged = false;
    return true;
}

void TKVRemoteCommands::FTPShutDown()
{
    // The run may hold a pane's connection: it ends before the panes go.
    FFTPEngine.reset();
}

// --- transfers -----------------------------------------------------------------------------------

namespace {
QList<TKVTransferName> RemoteTransferNames(const TKVWorkingFileList &Files)
{
    QList<TKVTransferName> names;
    for (int i = 0; i < Files.Files.Count(); ++i) {
        const TKVFileItem *item = Files.Files.Objects(i);
        names.append({Files.Files.Strings(i), item && (item->Attributes & KVAttr::Directory)});
    }
    return names;
}
} // namespace

void TKVRemoteCommands::FTPPut(int SourcePane, int RemotePane)
{
    TKorvabineView *remote = FMain.GetViews(RemotePane);
    TKorvabineView *local = FMain.GetViews(SourcePane);
    if (!remote || remote->GetViewMode() != vmRemote || !local || !FFTPEngine) return;
    if (FFTPEngine->Busy()) {
        RemoteInfoBox("FTPENGINE_BUSY", "Other files are still being transferred.");
        return;
    }
    TKVFTPEnumerator *source = RemoteSourceOf(remote);
    if (remote->RemoteUnconnected()) {
        RemoteNotConnectedBox();
        return;
    }
    if (!source || local->GetWorkingFiles(&FMain.WorkingFiles(), false, true, true) == 0) return;
    if (!RemoteReady(*source)) return;
    FFTPEngine->LendConnection(*source);
    if (KVFillTransferQueue(FFTPEngine->Queue, local->GetPath(), remote->GetPath(),
                            RemoteTransferNames(FMain.WorkingFiles()), true) == 0)
        return;
    FFTPEngine->TransferQueue();
    ShowTransferPanel(true);
}

void TKVRemoteCommands::FTPGet(int RemotePane, const QString &LocalFolder)
{
    TKorvabineView *remote = FMain.GetViews(RemotePane);
    if (!remote || remote->GetViewMode() != vmRemote || !FFTPEngine) return;
    if (FFTPEngine->Busy()) {
        RemoteInfoBox("FTPENGINE_BUSY", "Other files are still being transferred.");
        return;
    }
    TKVFTPEnumerator *source = RemoteSourceOf(remote);
    if (remote->RemoteUnconnected()) {
        RemoteNotConnectedBox();
        return;
    }
    if (!source || remote->GetWorkingFiles(&FMain.WorkingFiles(), false, true, true) == 0) return;
    if (!RemoteReady(*source)) return;
    QString folder = LocalFolder;
    if (folder.isEmpty()) {
        folder = FMain.DestHistory().GetDestPath(
            KVLoadStr(QStringLiteral("FTPGET"), QStringLiteral("FTP Download")) +
            KVLoadStr(QStringLiteral("SELECTDEST"), QStringLiteral(" - Select a destination")));
        if (folder.isEmpty()) return;
    }
    if (KVRefuseEntryInTrash(FMain.Window(), folder)) return;
    FFTPEngine->LendConnection(*source);
    if (KVFillTransferQueue(FFTPEngine->Queue, folder, remote->GetPath(),
                            RemoteTransferNames(FMain.WorkingFiles()), false) == 0)
        return;
    FFTPEngine->TransferQueue();
    pbFTPTransfer->setValue(0);
    lFTPTransferred->SetCaption(QString());
    ShowTransferPanel(true);
}

void TKVRemoteCommands::miFTPPutClick()
{
    if (FMain.ViewCount() < 2) return;
    const TKVViewMode left = FMain.GetViews(0)->GetViewMode(), right = FMain.GetViews(1)->GetViewMode();
    if (left == vmRemote && right == vmLocal)
        FTPPut(1, 0);
    else if (left == vmLocal && right == vmRemote)
        FTPPut(0, 1);
    else
        RemoteInfoBox("FTP_PUTCRITERIA",
                      "One pane should be in My Computer mode and the other should be in FTP mode.");
}

void TKVRemoteCommands::miFTPGetClick()
{
    if (!FMain.ActiveView() || FMain.ActiveView()->GetViewMode() != vmRemote) return;
    const int index = FMain.ActiveView() == FMain.GetViews(1) ? 1 : 0;
    const QString folder = FMain.DestHistory().GetDestPath(
        KVLoadStr(QStringLiteral("FTP_GET"), QStringLiteral("FTP Download")) +
        KVLoadStr(QStringLiteral("SELECTDEST"), QStringLiteral(" - Select a destination")));
    if (folder.isEmpty()) return;
    FTPGet(index, folder);
}

// --- the transfer panel --------------------------------------------------------------------------

void TKVRemoteCommands::CreateTransferPanel()
{
    QWidget *panel = FMain.Components().pBottom;
    if (!panel) return;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new TKVPaintPanel(panel);
    bar->setObjectName(QStringLiteral("KVPaintPanel1"));
    bar->setFixedHeight(21);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto addButton = [&](const char *Name, const QString &Text, void (TKVRemoteCommands::*Click)()) {
        auto *button = new QPushButton(Text, bar);
        button->setObjectName(QLatin1String(Name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(75, 21);
        connect(button, &QPushButton::clicked, this, Click);
        row->addWidget(button);
        return button;
    };
    btnFTPPause = addButton("btnFTPPause", KVLoadStr(QStringLiteral("PAUSE"), QStringLiteral("Pause")),
                            &TKVRemoteCommands::btnFTPPauseClick);
    btnFTPAbort = addButton("btnFTPAbort", QStringLiteral("Abort"), &TKVRemoteCommands::btnFTPAbortClick);
    pbFTPTransfer = new QProgressBar(bar);
    pbFTPTransfer->setObjectName(QStringLiteral("pbFTPTransfer"));
    pbFTPTransfer->setFixedSize(150, 16);
    pbFTPTransfer->setRange(0, 100);
    pbFTPTransfer->setValue(0);
    pbFTPTransfer->setTextVisible(false);
    row->addWidget(pbFTPTransfer);
    lFTPTransferred = new TKVLabel(bar);
    lFTPTransferred->setObjectName(QStringLiteral("lFTPTransferred"));
    lFTPTransferred->SetCaption(QStringLiteral("   "));
    lFTPTransferred->SetDropShadow(true);
    row->addWidget(lFTPTransferred, 1);
    auto addFlat = [&](const char *Name, const QString &Text, void (TKVRemoteCommands::*Click)()) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QLatin1String(Name));
        button->setText(Text);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, Click);
        row->addWidget(button);
        return button;
    };
    btnFTPShowDetail =
        addFlat("btnFTPShowDetail", QStringLiteral(">>"), &TKVRemoteCommands::btnFTPShowDetailClick);
    btnFTPCloseProgress =
        addFlat("btnFTPCloseProgress", QStringLiteral("X"), &TKVRemoteCommands::btnFTPCloseProgressClick);
    column->addWidget(bar);
    lvFTPProgress = new QTreeWidget(panel);
    lvFTPProgress->setObjectName(QStringLiteral("lvFTPProgress"));
    lvFTPProgress->setRootIsDecorated(false);
    lvFTPProgress->setFocusPolicy(Qt::NoFocus);
    lvFTPProgress->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFTPProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFTPProgress->setUniformRowHeights(true);
    lvFTPProgress->setHeaderLabels({QString(), QStringLiteral("Local"), QStringLiteral("Progress"), QString(),
                                    QStringLiteral("Remote")});
    lvFTPProgress->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    lvFTPProgress->header()->resizeSection(0, 40);
    lvFTPProgress->header()->resizeSection(1, 200);
    lvFTPProgress->header()->resizeSection(3, 50);
    lvFTPProgress->header()->resizeSection(2, 120);
    lvFTPProgress->header()->resizeSection(4, 200);
    column->addWidget(lvFTPProgress, 1);
    FTransferBar = std::make_unique<TKVTransferBar>(pbFTPTransfer, lFTPTransferred);
    FFTPEngine->ProgressSink = FTransferBar.get();
}

TKVTransferBar::TKVTransferBar(QProgressBar *Bar, TKVLabel *Label) : FBar(Bar), FLabel(Label) {}

void TKVTransferBar::Started(const TKVProgressStart &)
{
    if (FBar) FBar->setValue(0);
    if (FLabel) FLabel->SetCaption(QString());
}

void TKVTransferBar::Show(const TKVProgressView &View)
{
    if (View.Done < 0 || View.Total < 0) return;
    const int run = KVTransferPercent(View.Done, View.Total);
    if (FLabel) FLabel->SetCaption(KVTransferLabel(run, View.Done, View.Total, qMax(0.0, View.Speed)));
    if (FBar) FBar->setValue(run);
}

void TKVRemoteCommands::ShowTransferPanel(bool Show)
{
    FMain.Components().pBottom->setVisible(Show);
    FMain.Components().splBottom->setVisible(Show);
}

void TKVRemoteCommands::FTPTransferProgress(int Index, int State, quint64 Value)
{
    TKVFTPEngine &engine = *FFTPEngine;
    switch (State) {
    case ftsItemWork: {
        // The bar and its line above the rows are the run's progress sink's.
        const int run = KVTransferPercent(engine.DoneSize, engine.TotalSize);
        QTreeWidgetItem *row = FTransferRows.value(Index);
        if (!row || Index < 0 || Index >= engine.FilesToProcess.GetCount()) return;
        const TKVFTPQueueItem *item = engine.FilesToProcess.GetItem(Index);
        const int percent = KVItemPercent(Value, item->Size, run);
        row->setText(2, KVItemProgressBar(percent, item->Upload));
        row->setText(3, QStringLiteral("%1%").arg(percent));
        return;
    }
    case ftsItemEnd:
        delete FTransferRows.take(Index);
        return;
    case ftsTotalSize: {
        btnFTPPause->setText(KVLoadStr(QStringLiteral("PAUSE"), QStringLiteral("Pause")));
        lvFTPProgress->clear();
        FTransferRows.clear();
        lvFTPProgress->setUpdatesEnabled(false);
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < engine.FilesToProcess.GetCount(); ++i) {
            const TKVFTPQueueItem *item = engine.FilesToProcess.GetItem(i);
            auto *row = new QTreeWidgetItem(
                QStringList{QString::number(i), item->LocalPath, QString(), QString(), item->RemotePath});
            row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            if (!item->Upload) row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            FTransferRows.insert(i, row);
            rows.append(row);
        }
        lvFTPProgress->addTopLevelItems(rows);
        lvFTPProgress->setUpdatesEnabled(true);
        return;
    }
    default:
        return;
    }
}

void TKVRemoteCommands::WMFTPTransferDone()
{
    // The end of a run is posted: a run started since then owns the queue, and its end follows.
    if (!FFTPEngine || FFTPEngine->Busy()) return;
    TKVFTPEngine &engine = *FFTPEngine;
    engine.Queue.Clear();
    btnFTPPause->setText(KVLoadStr(QStringLiteral("PAUSE"), QStringLiteral("Pause")));
    // The rows that stay say why their item was not done.
    for (int i = 0; i < engine.FilesToProcess.GetCount(); ++i) {
        const TKVFTPQueueItem *item = engine.FilesToProcess.GetItem(i);
        QTreeWidgetItem *row = FTransferRows.value(i);
        if (item->Done || !row || item->ErrorText.isEmpty()) continue;
        row->setText(2, KVTransferReason(item->ErrorText));
        row->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
        for (int column = 0; column < row->columnCount(); ++column)
            row->setToolTip(column, item->ErrorText);
    }
    const int left = KVPruneDoneItems(engine.FilesToProcess);
    // Why the run stopped, else why the first item left was not done: the bar no longer shows the
    // figures of a run that is over, and a panel closed meanwhile comes back.
    QString reason = engine.LastErrorText;
    if (reason.isEmpty() && left > 0) reason = engine.FilesToProcess.GetItem(0)->ErrorText;
    if (left == 0 && reason.isEmpty()) {
        engine.FilesToProcess.Clear();
        ShowTransferPanel(false);
        FMain.OperationCompleted();
    } else if (!reason.isEmpty()) {
        // The items left are listed below; the bar says why, also for a run that stopped before it
        // had listed anything.
        ShowTransferPanel(true);
        lFTPTransferred->SetCaption(KVEscapeLabelText(KVTransferReason(reason)));
    }
    for (int i = 0; i < FMain.ViewCount(); ++i) {
        TKorvabineView *view = FMain.GetViews(i);
        if (view && view->GetViewMode() == vmRemote) view->RefreshList(true, true, QString());
    }
}

void TKVRemoteCommands::btnFTPPauseClick()
{
    if (!FFTPEngine || !FFTPEngine->Busy()) return;
    if (FFTPEngine->GetSuspended()) {
        FFTPEngine->ResumeQueue();
        btnFTPPause->setText(KVLoadStr(QStringLiteral("PAUSE"), QStringLiteral("Pause")));
    } else {
        FFTPEngine->PauseQueue();
        btnFTPPause->setText(KVLoadStr(QStringLiteral("RESUME"), QStringLiteral("Resume")));
    }
}

void TKVRemoteCommands::btnFTPAbortClick()
{
    // The abort also wakes a paused run, so that it sees the flag and ends.
    if (FFTPEngine && FFTPEngine->Busy()) FFTPEngine->Abort();
}

void TKVRemoteCommands::btnFTPShowDetailClick()
{
    FMain.Components().pBottom->setFixedHeight(FMain.Components().pBottom->height() > 30 ? 22 : 100);
}

void TKVRemoteCommands::btnFTPCloseProgressClick()
{
    ShowTransferPanel(false);
}

// --- raw commands from the command line ----------------------------------------------------------

bool TKVRemoteCommands::FTPIsPlainFTP(TKorvabineView *Pane) const
{
    const TKVFTPEnumerator *source = Pane && Pane->GetViewMode() == vmRemote ? RemoteSourceOf(Pane) : nullptr;
    return source && !source->IsSFTP();
}

void TKVRemoteCommands::FTPSendCommand(TKorvabineView *Pane, const QString &Text)
{
    TKVFTPEnumerator *source = FTPIsPlainFTP(Pane) ? RemoteSourceOf(Pane) : nullptr;
    if (!source) return;
    IKVRemoteSession *session = source->Session();
    if (session && session->InUse()) {
        // The run holds this connection; the pane may not use it meanwhile.
        RemoteInfoBox("FTPENGINE_BUSY", "Other files are still being transferred.");
        return;
    }
    if (!session || Pane->RemoteUnconnected()) {
        RemoteNotConnectedBox();
        return;
    }
    try {
        // The server's answer, whatever it is, stands in the pane's log. A connection that went is
        // opened again first, or said to be lost.
        source->SendCommand(Text);
    } catch (const EKVRemoteError &error) {
        KVMessageBoxOver(FMain.Window(), QString(), QString(), KVEscapeLabelText(error.Message()),
                         MB_OK | MB_ICONERROR);
    }
}

// --- permissions ---------------------------------------------------------------------------------

void TKVRemoteCommands::FTPChangeAttributes()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || view->GetViewMode() != vmRemote) return;
    TKVFTPEnumerator *source = RemoteSourceOf(view);
    if (!source) return;
    if (source->Session() && source->Session()->InUse()) {
        // The run holds this connection; the pane may not use it meanwhile.
        RemoteInfoBox("FTPENGINE_BUSY", "Other files are still being transferred.");
        return;
    }
    if (view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, true) == 0) return;
    TKVFileListView *list = view->ListView();
    FMain.LastSelection().Clear();
    list->CopySelection(FMain.LastSelection());
    // The paths and entries now: the dialog's event loop may re-list the pane meanwhile.
    struct TTarget
    {
        QString Path, Permissions;
        bool Folder;
    };
    std::vector<TTarget> targets;
    for (int i = 0; i < FMain.WorkingFiles().Files.Count(); ++i) {
        const TKVFileItem *item = FMain.WorkingFiles().Files.Objects(i);
        targets.push_back({FMain.WorkingFiles().Files.Strings(i), item ? item->PermissionText() : QString(),
                           item && (item->Attributes & KVAttr::Directory)});
    }
    TfFTPAttributes dialog(FMain.Window());
    int answer = TfFTPAttributes::arCancel;
    bool changed = false;
    const int count = int(targets.size());
    for (int n = 0; n < count; ++n) {
        const TTarget &target = targets[size_t(n)];
        const QString name = target.Path.mid(target.Path.lastIndexOf(QLatin1Char('/')) + 1);
        if (answer != TfFTPAttributes::arAll)
            answer = dialog.Execute(name + QStringLiteral(" (%1 / %2)").arg(n + 1).arg(count),
                                    target.Permissions, target.Folder);
        if (answer == TfFTPAttributes::arOK || answer == TfFTPAttributes::arAll) {
            bool done = false;
            try {
                done = source->SetFileAttributesW(target.Path, dialog.GetAttr());
            } catch (const std::exception &e) {
                // That file stays as it was, and selected; a lost connection ends the command.
                if (!source->LostReason().isEmpty()) {
                    KVMessageBoxOver(FMain.Window(), QString(), QString(),
                                     KVEscapeLabelText(QString::fromUtf8(e.what())), MB_OK | MB_ICONERROR);
                    break;
                }
            }
            if (!done) continue;
            changed = true;
            const int index = list->FileList()->Find(name);
            if (index >= 0) list->Select(index, false);
        } else if (answer == TfFTPAttributes::arCancel) {
            break;
        }
    }
    if (changed) view->RefreshList(true, true, QString());
}
