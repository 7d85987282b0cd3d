#pragma once
// One connection to a server's folders, whatever its protocol: the remote source and the transfer
// engine speak to this, and FTP (TKVFTPSession) and SFTP (TKVSFTPSession) each implement it. Paths
// are "/"-separated. Every call blocks its thread and one thread at a time may use a session.
// Failures raise EKVRemoteError (a client's own kind of it); Refused() tells a refusal of one
// request, after which the connection goes on.

#include "remote/KVRemoteError.h"
#include "shell/KVFileTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace Korvabine {
class IKVAsker;
}
namespace Simplesftp {
class TSimpleSFTP;
}

// File: whatever a listing shows as a file, for SFTP also the links and special entries it cannot
// tell apart; Other: what an FTP listing names a link or a device.
enum class TKVRemoteKind { Folder, File, Other };

struct TKVRemoteEntry
{
    QString Name;
    TKVRemoteKind Kind = TKVRemoteKind::File;
    qint64 Size = 0;
    TKVFileTime Time = 0; // as listed
    QString Permissions;  // "drwxr-xr-x"; empty when the server gives none
};

struct TKVRemoteListing
{
    std::vector<TKVRemoteEntry> Entries; // in listing order; safe names only, without "." and ".."
    bool HasParent = false;              // the listing named ".."
    TKVFileTime ParentTime = 0;
    QString ParentPermissions; // what ".." shows; empty: none (FTP)
    int RawCount = 0;          // entries as the server sent them
};

// Where a folder change ended.
struct TKVFolderChange
{
    quint32 Error = 0; // a KVError code; 0 when the change was made
    QString Text;      // why not
    QString Folder;    // where the session is now, when the change was made
};

// The progress of one transfer: Begin when the data starts to move, Work with the bytes of the
// file done so far (counted from its start); Work answering false stops the transfer
// (EKVRemoteStopped).
struct TKVTransferHooks
{
    std::function<void()> Begin;
    std::function<bool(qint64 Current)> Work;
};

// Where and as whom a session connects.
struct TKVRemoteLogin
{
    QString Host;
    int Port = 21;
    QString UserName;
    QString Password;
    bool Passive = false;
    int Timeout = 0; // milliseconds for the client's waits; 0 keeps its own
    // SFTP: the known-hosts file, who is asked about a new key, and a stream to use instead of SSH.
    QString KnownHostsFile;
    Korvabine::IKVAsker *Asker = nullptr;
    std::function<void(Simplesftp::TSimpleSFTP &Client)> Connector;
};

using TKVRemoteLog = std::function<void(const QString &Line, bool Received)>;

class IKVRemoteSession
{
public:
    virtual ~IKVRemoteSession() = default;

    // --- the connection
    virtual void Connect(const TKVRemoteLogin &Login) = 0;
    virtual void Disconnect() = 0; // never raises
    virtual bool Connected() const = 0;
    // Connects again, back into Folder, when the connection went: the server closed it, or a call
    // found it broken. Raises when it cannot, or when the session has no login of its own (a lent
    // SFTP one); the session is then connected elsewhere or not at all.
    virtual void EnsureConnected(const QString &Folder) = 0;
    // Keeps an idle connection open (FTP: NOOP).
    virtual void KeepAlive() = 0;
    // A cut-short reply left the stream out of step: it is closed (SFTP).
    virtual void CloseIfBroken() = 0;
    // Asked between short waits for the server; false gives the wait up.
    virtual void SetWaitHook(std::function<bool()> Hook) = 0;
    // The protocol's lines and the names a listing left out.
    virtual void SetLog(TKVRemoteLog Log) = 0;
    // A session for a transfer run on its own thread, while this one stays the pane's: FTP opens a
    // connection of its own with the same login when the run first needs it; SFTP lends this very
    // connection, which refuses the pane's calls (its in-use flag) until the lent session goes.
    // Null when the connection is lent already.
    virtual std::unique_ptr<IKVRemoteSession> Lend() = 0;
    // Whether a transfer run holds this connection now: its owner then leaves it alone.
    virtual bool InUse() const = 0;
    // Sends one command line as it stands; whatever the server answers goes to the log. Raises
    // when the command could not be sent or answered (FTP), or always (SFTP has no such commands).
    virtual void SendCommand(const QString &Text) = 0;

    // --- the current folder
    virtual QString CurrentDir() = 0;
    // Path absolute, relative to the current folder, or ".." for one up.
    virtual void ChangeDir(const QString &Path) = 0;
    // The pane's folder change: for a name or "..", back to From first when the server has moved
    // meanwhile; then to To. ".." where From is refused (removed) goes to the folder above From.
    // Raises nothing: a refused change says why, and the session stays in its folder.
    virtual TKVFolderChange GoTo(const QString &From, const QString &To) = 0;

    // --- listings and entries
    // The entries of Folder; empty: the current folder. FTP goes into Folder to list it.
    virtual TKVRemoteListing List(const QString &Folder) = 0;
    // Path relative to the current folder, or absolute.
    virtual void MakeDir(const QString &Path) = 0;
    virtual void RemoveDir(const QString &Path) = 0;
    virtual void RemoveFile(const QString &Path) = 0;
    // A new name in the entry's own folder (FTP sends it as it is, for the server's current folder;
    // SFTP joins it with the entry's folder and never replaces another entry).
    virtual void Rename(const QString &OldPath, const QString &NewName) = 0;
    // Bytes; -1 when the server does not tell (FTP), raises when it cannot be asked (SFTP).
    virtual qint64 Size(const QString &Path) = 0;
    virtual bool Exists(const QString &Path) = 0;
    virtual bool IsFolder(const QString &Path) = 0;
    // 0 when the server does not tell.
    virtual TKVFileTime ModifiedTime(const QString &Path) = 0;
    // Mode: the permission triple as decimal digits (755). False when the server refused (SFTP); an
    // FTP server's refusal raises, and so does a connection that went.
    virtual bool SetPermissions(const QString &Path, int Mode) = 0;

    // --- transfers
    // Whether a download can go on from the length of a partial local file.
    virtual bool ResumeSupported() const = 0;
    // Resume appends to the remote file from the local byte at its length; else the remote file is
    // created or emptied.
    virtual void Put(const QString &Local, const QString &Remote, bool Resume,
                     const TKVTransferHooks &Hooks) = 0;
    // False, with nothing moved, when the local file exists and neither Overwrite nor Resume is
    // given. A transfer that ends short of the remote size raises.
    virtual bool Get(const QString &Remote, const QString &Local, bool Overwrite, bool Resume,
                     const TKVTransferHooks &Hooks) = 0;
};
