#pragma once
// Remote connections: connecting a pane to a site, quick connect, the site menu, transfers
// between a local and a remote pane, the transfer panel, raw commands and permissions.

#include "core/KVProgressSink.h"
#include "main/KVMainServicesIntf.h"
#include "panes/KVPaneSite.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class IKVPasswordStore;
class TKVFileListAdapter;
class TKVFTPEngine;
class TKVFTPEnumerator;
class TKVFTPManager;
class TKVLabel;

// The transfer panel's bar and its line of bytes and speed: the progress sink of the transfer runs.
class TKVTransferBar : public Korvabine::TKVProgressRelay
{
public:
    TKVTransferBar(QProgressBar *Bar, TKVLabel *Label);

protected:
    void Started(const Korvabine::TKVProgressStart &Start) override;
    void Show(const Korvabine::TKVProgressView &View) override;
    void Ended() override {}

private:
    QPointer<QProgressBar> FBar;
    QPointer<TKVLabel> FLabel;
};

class TKVRemoteCommands : public QObject
{
public:
    explicit TKVRemoteCommands(IKVMainServices &Main);
    ~TKVRemoteCommands() override;

    // Where site passwords are kept; tests put a fake store here before the window starts.
    static inline std::function<std::unique_ptr<IKVPasswordStore>()> MakePasswordStore;
    std::unique_ptr<IKVPasswordStore> FPasswordStore;
    std::unique_ptr<TKVFTPManager> FFTPManager;
    // Before the engine: it outlives every run the engine reports to it.
    std::unique_ptr<TKVTransferBar> FTransferBar;
    std::unique_ptr<TKVFTPEngine> FFTPEngine;
    bool FFTPSitesChanged = false; // a quick connect added a site: written at exit
    bool FFTPSitesReadable = true; // the site file read at start, or there was none
    bool FPasswordNoticeShown = false;

    // The transfer panel's row of buttons and its list, inside the window's pBottom.
    QPushButton *btnFTPPause = nullptr;
    QPushButton *btnFTPAbort = nullptr;
    QProgressBar *pbFTPTransfer = nullptr;
    TKVLabel *lFTPTransferred = nullptr;
    QToolButton *btnFTPShowDetail = nullptr;
    QToolButton *btnFTPCloseProgress = nullptr;
    QTreeWidget *lvFTPProgress = nullptr;
    QHash<int, QTreeWidgetItem *> FTransferRows; // the panel's row of each work-list index

    // Connects Pane to Site (switching its adapter to remote mode); true when connected.
    bool FTPConnect(TKorvabineView *Pane, const TKVPaneSite &Site);
    void FTPQuickConnect(TKorvabineView *Pane, const QString &Text);
    void miFTPQuickConnectClick();
    // True at once outside remote mode; false (after telling the user) while transfers run.
    bool FTPDisconnect(TKVFileListAdapter *Adapter);
    void miFTPDisconnectClick();
    void FTPOnDisconnect(TKVFTPEnumerator *Sender);
    // A pane's folder change or listing failed: told over the window once the source's call is
    // over; of the failures of one call, the first.
    void FTPOnError(TKVFTPEnumerator *Sender, const QString &Message);
    void FTPLogEvent(TKVFTPEnumerator *Sender, const QString &Folder, const QString &Line, bool Received);
    void FTPUpdateSiteMenu();
    void FTPConnectClick(int Index);
    // Tells once per run why site passwords are asked at connect.
    void FTPPasswordNotice();
    void miFTPManageSitesClick();
    void pmConnectPopup();
    // A key of the active pane when a refused connect left it without a server, or its connection
    // was lost: true when the key was answered here (taken back to the disk, or told why it cannot
    // act); false lets the command behind it (a menu item's object name or an internal command's
    // name) run as usual, which on a lost connection tries the server again.
    bool UnconnectedPaneKey(const QString &Name);
    // Upload the working files of a local pane into a remote pane's folder; download the working
    // files of a remote pane into a local folder (empty: asked).
    void FTPPut(int SourcePane, int RemotePane);
    void FTPGet(int RemotePane, const QString &LocalFolder);
    void miFTPPutClick();
    void miFTPGetClick();
    void ShowTransferPanel(bool Show);
    void FTPTransferProgress(int Index, int State, quint64 Value);
    void WMFTPTransferDone();
    void btnFTPPauseClick();
    void btnFTPAbortClick();
    void btnFTPShowDetailClick();
    void btnFTPCloseProgressClick();
    // Whether the pane shows a folder of an FTP server (not SFTP).
    bool FTPIsPlainFTP(TKorvabineView *Pane) const;
    // Sends a command-line text to the FTP server of the pane as one raw command; any reply is
    // taken (the pane's log shows it). Says why when the connection cannot take it.
    void FTPSendCommand(TKorvabineView *Pane, const QString &Text);
    void FTPChangeAttributes();
    // At exit: the run stops before the panes whose connection it may hold go.
    void FTPShutDown();
    // The site list is written when a quick connect added to it; false, with the reason in Error,
    // when it could not be.
    bool FTPSaveSites(QString *Error);

private:
    void CreateTransferPanel();
    void TellRemoteError(TKVFTPEnumerator *Sender);
    // False, after telling the user, when the pane's connection went and cannot be opened again.
    bool RemoteReady(TKVFTPEnumerator &Source);

    IKVMainServices &FMain;
    // Told in one box once the source's call is over, each text once.
    QHash<TKVFTPEnumerator *, QStringList> FRemoteErrors;
};
