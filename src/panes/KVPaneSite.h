#pragma once
// What a pane knows of a remote site: enough to show it and to connect to it again from a tab.
// The remote layer turns it into its own site record.

#include <QString>
#include <functional>

struct TKVPaneSite
{
    QString ServerType = QStringLiteral("FTP"); // "FTP" or "SFTP": a tab reconnects the same way
    QString Host;
    int Port = 21;
    QString UserName;
    QString Password;
    QString RemoteFolder; // opened after connecting; empty: "/"
    bool Passive = true;
};

// What the pane asks of the remote source of its adapter; the remote source implements it.
class IKVRemoteSource
{
public:
    virtual ~IKVRemoteSource() = default;
    virtual bool IsConnected() const = 0;
    // The connection as it stands, with the current folder as RemoteFolder.
    virtual TKVPaneSite CurrentSite() const = 0;
    // Why the connection went, while it is gone and could not be opened again; empty otherwise.
    virtual QString LostReason() const = 0;
    // The folder the server put the login in; empty before a connection named it.
    virtual QString StartFolder() const = 0;
    // A call of the pane's waits for the server, or a transfer run holds the connection: nothing
    // else may use it until that is over.
    virtual bool Occupied() const { return false; }
};

// What the pane asks of the archive source of its adapter; the archive source implements it.
class IKVArchiveSource
{
public:
    virtual ~IKVArchiveSource() = default;
    virtual QString GetArcFileName() const = 0;
    // Opens the archive; ArchiveLastError tells whether it opened (0) or not.
    virtual void SetArcFileName(const QString &Name) = 0;
    virtual int ArchiveLastError() const = 0;
    virtual void ExitArchive() = 0;
};

// The archive type a file name gives (0: not an archive the pane opens); the archive layer sets it.
inline std::function<quint32(const QString &File)> KVArchiveTypeOf;
