#pragma once
// The pane's remote source: a folder on an FTP or SFTP server. It owns the connection, moves
// through folders, fills the pane's list and carries out the pane's remote commands (create,
// rename, delete recursively, permissions). Everything here runs on the interface thread; while a
// call waits for the server the window stays alive and the user can give the call up (Escape, or
// the Cancel of the bar the pane shows), and no second call may use the connection meanwhile.

#include "panes/KVPaneSite.h"
#include "panes/sources/FileListEnumerator.h"
#include "remote/KVRemoteSession.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTimer;
class TKVRemoteWait;

namespace Korvabine {
class IKVAsker;
class TKVFTPClient;
} // namespace Korvabine
namespace Simplesftp {
class TSimpleSFTP;
}

class TKVFTPEnumerator;

// One protocol line: Label is the time it passed, Received true for replies.
using TKVFTPLogLineEvent =
    std::function<void(TKVFTPEnumerator *Sender, QObject *LogControl, const QString &Path,
                       const QString &Label, const QString &Line, bool Received)>;
using TKVFTPErrorEvent = std::function<void(TKVFTPEnumerator *Sender, const QString &Message)>;

class TKVFTPEnumerator : public TKVFileListEnumerator, public IKVRemoteSource
{
public:
    TKVFTPEnumerator();
    ~TKVFTPEnumerator() override;

    int KeepAliveInterval = 60000;
    // Milliseconds the clients wait for a reply or a connection; 0 keeps each client's own.
    int Timeout = 0;
    QString Host;
    QString UserName;
    QString Password;
    int Port = 21;
    bool Passive = false;
    QString ServerType = QStringLiteral("FTP"); // "sftp" in any case selects SFTP
    QObject *LogControl = nullptr;              // handed back in every OnLog call
    // For SFTP: the known-hosts file and who is asked about a new host key.
    QString KnownHostsFile;
    Korvabine::IKVAsker *Asker = nullptr;
    // Opens the SFTP connection instead of SSH (tests connect a local server over a pipe).
    std::function<void(Simplesftp::TSimpleSFTP &Client)> SFTPConnector;

    TKVFTPLogLineEvent OnLog; // called on the interface thread only
    std::function<void(TKVFTPEnumerator *)> OnDisconnect;
    // A folder change, listing or new folder failed; the text says what and why, for the user.
    // Called inside the call: whoever tells the user does so once the call is over.
    TKVFTPErrorEvent OnError;
    QString LastErrorText;

    // Set while a transfer run drives the connection from its worker (an SFTP one is lent): every
    // operation here then refuses, and the keep-alive stays quiet.
    std::atomic<bool> ClientInUse{false};

    // The connection, for a transfer run to borrow (TKVFTPEngine::LendConnection); none before the
    // first Init or Connect.
    IKVRemoteSession *Session() const { return FSession.get(); }
    // The client under the session, when it is of that kind.
    Korvabine::TKVFTPClient *FTPClient() const;
    Simplesftp::TSimpleSFTP *SFTPClient() const;
    bool IsSFTP() const;

    // (Re)creates the session for ServerType.
    void Init();
    // Connects; failures raise (EKVRemoteError: EKVFTPError, ESFTPError).
    bool Connect();
    // Does nothing while a transfer run holds the connection (ClientInUse).
    void Disconnect();
    bool IsConnected() const override;
    // The connection as the pane keeps it for a remote tab, with the current folder.
    TKVPaneSite CurrentSite() const override;
    // Every call first opens the connection again, in the current folder, when the server closed
    // it or a call found it broken. When that fails, or a call breaks it, the source is lost until
    // a connection opens again: its calls then fail with a text that says so, why, and the way back.
    QString LostReason() const override { return FLostReason; }
    QString StartFolder() const override { return FStartFolder; }
    // Opens the connection again when it went, as every call does first; false with the text of a
    // lost connection in Why when it cannot.
    bool Revive(QString *Why = nullptr);
    // One of our calls waits for the server.
    bool InCall() const { return FCallDepth > 0; }
    bool Occupied() const override { return InCall() || ClientInUse.load(); }

    // False with LastError, LastErrorText and OnError when the server refused or failed: LastError
    // is PathNotFound when the server refused the folder and the connection goes on, NotReady when
    // the connection is lost or busy.
    bool SetPath(const QString &NewPath) override;
    QString GetPath() const override { return Path; }
    bool IsRoot() const override { return Path == QLatin1String("/"); }
    // A listing that fails leaves ".." alone (below the root), with LastError and OnError.
    int GetList(Kvfilelistview::TKVFileList *List) override;
    int GetImageIndex(int) override { return 0; }
    bool SetToParent() override { return SetPath(QStringLiteral("..")); }
    bool SetToRoot() override { return SetPath(QStringLiteral("/")); }
    // False with OnError, as a listing, when the folder cannot be listed.
    bool GetDirList(const QString &Folder, QStringList &List) override;

    // These raise on failure, except CreateDir (false with OnError naming the folder, and the
    // server's words in Why) and SFTP permissions (false).
    bool CreateDir(const QString &Name, QString *Why = nullptr);
    void Rename(const QString &OldPath, const QString &NewName);
    // Empties a folder (absolute path) recursively: each folder's other entries first, then each
    // sub-folder emptied and removed. The first failure ends it.
    int DeleteDir(const QString &Folder);
    // Absolute paths; second true for a folder, which is emptied and removed.
    int Delete(const std::vector<std::pair<QString, bool>> &Paths);
    // Mode is the permission triple as decimal digits (755 for rwxr-xr-x).
    bool SetFileAttributesW(const QString &FileName, int Mode);
    // One raw command line (FTP); any reply is taken, the log shows it.
    void SendCommand(const QString &Text);

    // Makes the pane's adapter create this source for remote mode.
    static void Register();

private:
    class TCall;
    friend class TCall;

    void CheckFree() const;
    IKVRemoteSession &Connection() const;
    // The connection for one call, opened again first when it went; raises the lost text when it
    // cannot be. Opened again where the current folder is no more: given Moved, the source goes to
    // the server's start folder, says which folder could not be opened, and sets Moved; otherwise
    // the connection is lost for that reason.
    IKVRemoteSession &Live(bool *Moved = nullptr);
    // After a call failed with Why: whether the connection is lost, by this call or before it.
    bool Lost(const QString &Why);
    QString LostText() const;
    // Runs Work; a failure that lost the connection raises the lost text instead of its own.
    void Guarded(const std::function<void()> &Work);
    void InitClients();
    void LogLine(const QString &Line, bool Received);
    void StartKeepAlive();
    void NoopTimer();
    void ReportError(quint32 Code, const QString &Message);
    // Empties a folder: each folder's other entries first, then each sub-folder emptied and removed.
    void DeleteTree(const QString &Folder, int Depth);
    // Runs Work and brings the server back to the folder it was in.
    void InFolderOfNow(const std::function<void()> &Work);

    std::unique_ptr<IKVRemoteSession> FSession;
    QPointer<QTimer> FKeepAliveTimer;
    // Calls of ours on the stack: one waiting for the server lets events run, which must not
    // start another on the same connection.
    int FCallDepth = 0;
    TKVRemoteWait *FWait = nullptr; // the outermost call's, while one runs
    QString FLostReason;
    QString FStartFolder;
};
