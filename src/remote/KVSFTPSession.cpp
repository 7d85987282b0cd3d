#include "remote/KVSFTPSession.h"

#include "remote/KVFTPListing.h"
#include "remote/KVFTPPath.h"
#include "remote/SimpleSFTP.h"

#include <sys/stat.h>

using namespace Korvabine;
using namespace Simplesftp;

// The session a transfer run drives: the pane's connection, marked in use while it lives.
class TKVSFTPSession::TLent : public TKVSFTPSession
{
public:
    TLent(TSimpleSFTP &Client, std::atomic<bool> *InUse)
        : TKVSFTPSession(Client, nullptr), FFlag(InUse), FPaneWait(Client.OnWait)
    {}
    ~TLent() override
    {
        Client().OnWait = FPaneWait;
        if (FFlag) FFlag->store(false);
    }
    std::unique_ptr<IKVRemoteSession> Lend() override { return nullptr; }

private:
    std::atomic<bool> *FFlag;
    std::function<bool()> FPaneWait;
};

namespace {

// The client's progress callback for one transfer; Stopped tells a stop the hooks asked for from
// a failure.
TSimpleSFTPProgressCallback Progress(const TKVTransferHooks &Hooks, bool &Stopped)
{
    return [&Hooks, &Stopped](void *, qint64 Current, qint64) {
        if (!Hooks.Work || Hooks.Work(Current)) return true;
        Stopped = true;
        return false;
    };
}

qint64 LocalSize(const QString &Path, bool *Exists = nullptr)
{
    struct stat st;
    const bool exists = ::lstat(KVEncodeName(Path).constData(), &st) == 0;
    if (Exists) *Exists = exists;
    return exists ? qint64(st.st_size) : 0;
}

} // namespace

TKVSFTPSession::TKVSFTPSession(std::atomic<bool> *InUse)
    : FOwned(std::make_unique<TSimpleSFTP>()), FClient(FOwned.get()), FInUse(InUse)
{}

TKVSFTPSession::TKVSFTPSession(TSimpleSFTP &Client, std::atomic<bool> *InUse)
    : FClient(&Client), FInUse(InUse)
{}

TKVSFTPSession::~TKVSFTPSession() = default;

void TKVSFTPSession::Connect(const TKVRemoteLogin &Login)
{
    FLogin = Login;
    if (Login.Timeout > 0) FClient->SetTimeout(quint32(Login.Timeout));
    FClient->KnownHostsFile = Login.KnownHostsFile;
    FClient->Asker = Login.Asker;
    if (Login.Connector)
        Login.Connector(*FClient);
    else
        FClient->Connect(Login.Host, QString::number(Login.Port), Login.UserName, Login.Password);
}

void TKVSFTPSession::Disconnect()
{
    FClient->Disconnect();
}

bool TKVSFTPSession::Connected() const
{
    return FClient->Connected();
}

void TKVSFTPSession::SendCommand(const QString &)
{
    throw EKVRemoteError(QStringLiteral("SFTP takes no raw commands."), true);
}

void TKVSFTPSession::EnsureConnected(const QString &Folder)
{
    if (FClient->Alive()) return;
    // A lent session has no login of its own: the connection is the pane's to open again.
    if (FLogin.Host.isEmpty() && !FLogin.Connector) throw ESFTPError(QStringLiteral("Not connected."));
    const TKVRemoteLogin login = FLogin;
    Connect(login);
    if (!Folder.isEmpty()) ChangeDir(Folder);
}

void TKVSFTPSession::CloseIfBroken()
{
    if (FClient->Broken()) FClient->Disconnect();
}

void TKVSFTPSession::SetWaitHook(std::function<bool()> Hook)
{
    FClient->OnWait = std::move(Hook);
}

void TKVSFTPSession::SetLog(TKVRemoteLog Log)
{
    FLog = std::move(Log);
}

std::unique_ptr<IKVRemoteSession> TKVSFTPSession::Lend()
{
    // The pane may be inside a call on the same client; its flag tells.
    bool expected = false;
    if (FInUse && !FInUse->compare_exchange_strong(expected, true)) return nullptr;
    return std::make_unique<TLent>(*FClient, FInUse);
}

QString TKVSFTPSession::CurrentDir()
{
    return KVNameFromWire(FClient->GetCurrentDir());
}

void TKVSFTPSession::ChangeDir(const QString &Path)
{
    FClient->SetCurrentDir(KVWireName(Path));
}

TKVFolderChange TKVSFTPSession::GoTo(const QString &From, const QString &To)
{
    TKVFolderChange change;
    try {
        if (!FClient->Connected()) throw ESFTPError(QStringLiteral("Not connected."));
        QString target = To;
        if (To == QLatin1String("..") && !From.isEmpty()) {
            // Up is the folder above the pane's, named from it: a folder removed meanwhile is left
            // as any other.
            target = FTPPathRemoveFileSpecW(From);
            if (target.isEmpty()) target = QStringLiteral("/");
        } else if (!To.startsWith(QLatin1Char('/')) && !From.isEmpty() &&
                   KVNameFromWire(FClient->CurrentDir()) != From) {
            // The client resolves a name against its own folder, which a transfer may have moved.
            // The folder it keeps is compared: asking the server for it fails once it is gone.
            ChangeDir(From);
        }
        ChangeDir(target);
        change.Folder = CurrentDir();
    } catch (const ESFTPError &e) {
        change.Error = KVError::PathNotFound;
        change.Text = e.Message();
        change.Folder.clear();
    }
    return change;
}

TKVRemoteListing TKVSFTPSession::List(const QString &Folder)
{
    TSFTPFileList files;
    FClient->ListDir(Folder.isEmpty() ? FClient->CurrentDir() : KVWireName(Folder), files);
    TKVRemoteListing listing;
    listing.RawCount = files.Count();
    listing.ParentPermissions = QStringLiteral("d---------");
    for (int i = 0; i < files.Count(); ++i) {
        const PSFTPFileAttributes f = files.Files(i);
        const bool folder = f->file_type == SFTP_TYPE_DIRECTORY;
        if (folder && f->FileName == ".." && !listing.HasParent) {
            listing.HasParent = true;
            listing.ParentTime = KVFileTime::FromUnix(f->mtime);
            listing.ParentPermissions = KVPermissionText(f->permissions, true);
            continue;
        }
        const QString name = KVNameFromWire(f->FileName);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        if (!KVIsSafeRemoteName(name)) {
            if (FLog) FLog(QStringLiteral("Unsafe name left out of the listing."), true);
            continue;
        }
        listing.Entries.push_back({name, folder ? TKVRemoteKind::Folder : TKVRemoteKind::File, f->size,
                                   KVFileTime::FromUnix(f->mtime), KVPermissionText(f->permissions, folder)});
    }
    return listing;
}

void TKVSFTPSession::MakeDir(const QString &Path)
{
    // Every other request sends its name as it is; a new folder's name is the current folder's,
    // the one the client keeps: asking the server for it fails once it is removed, which would
    // hide why the folder could not be made.
    const QString path = Path.startsWith(QLatin1Char('/'))
                             ? Path
                             : FTPPathCombineW(KVNameFromWire(FClient->CurrentDir()), Path);
    try {
        FClient->CreateDir(KVWireName(path));
    } catch (const ESFTPTransportError &) {
        throw;
    } catch (const ESFTPError &) {
        // As with a rename, a name taken gets no more than "Failure" from most servers.
        if (FClient->FileExists(KVWireName(path)))
            throw KVNameTakenError(path.mid(path.lastIndexOf(u'/') + 1));
        throw;
    }
}

void TKVSFTPSession::RemoveDir(const QString &Path)
{
    FClient->DeleteDir(KVWireName(Path));
}

void TKVSFTPSession::RemoveFile(const QString &Path)
{
    FClient->DeleteFileA(KVWireName(Path));
}

void TKVSFTPSession::Rename(const QString &OldPath, const QString &NewName)
{
    const QString target = FTPPathCombineW(FTPPathRemoveFileSpecW(OldPath), NewName);
    try {
        FClient->RenameFile(KVWireName(OldPath), KVWireName(target), true);
    } catch (const ESFTPTransportError &) {
        throw;
    } catch (const ESFTPError &) {
        // A name taken is refused with no more than "Failure" by most servers: it is told as such.
        if (FClient->FileExists(KVWireName(target))) throw KVNameTakenError(NewName);
        throw;
    }
}

qint64 TKVSFTPSession::Size(const QString &Path)
{
    return FClient->GetFileSize(KVWireName(Path));
}

bool TKVSFTPSession::Exists(const QString &Path)
{
    return FClient->FileExists(KVWireName(Path));
}

bool TKVSFTPSession::IsFolder(const QString &Path)
{
    try {
        TSFTPFileAttributes attributes;
        FClient->GetFileAtributes(KVWireName(Path), attributes, true);
        return attributes.file_type == SFTP_TYPE_DIRECTORY;
    } catch (const ESFTPError &) {
        return false;
    }
}

TKVFileTime TKVSFTPSession::ModifiedTime(const QString &Path)
{
    try {
        TSFTPFileAttributes attributes;
        FClient->GetFileAtributes(KVWireName(Path), attributes, false);
        // A server may leave the time out: unknown, not 1970.
        if (!(attributes.valid_attribute_flags & SSH_FILEXFER_ATTR_ACMODTIME)) return 0;
        return KVFileTime::FromUnix(attributes.mtime);
    } catch (const ESFTPError &) {
        return 0;
    }
}

bool TKVSFTPSession::SetPermissions(const QString &Path, int Mode)
{
    try {
        // 755 is read as the octal digits it is written with.
        bool ok = false;
        const uint mode = QString::number(Mode).toUInt(&ok, 8);
        if (!ok) return false;
        TSFTPFileAttributes attributes;
        ResetFileAttributes(attributes);
        attributes.permissions = mode;
        attributes.valid_attribute_flags = SSH_FILEXFER_ATTR_PERMISSIONS;
        FClient->SetFileAtributes(KVWireName(Path), &attributes);
        return true;
    } catch (const ESFTPTransportError &) {
        throw; // the connection went, not the permissions
    } catch (const std::exception &) {
        return false;
    }
}

void TKVSFTPSession::Put(const QString &Local, const QString &Remote, bool Resume,
                         const TKVTransferHooks &Hooks)
{
    const qint64 start = Resume ? FClient->GetFileSize(KVWireName(Remote)) : 0;
    if (Hooks.Begin) Hooks.Begin();
    bool stopped = false;
    try {
        FClient->PutFile(Local, KVWireName(Remote), false, !Resume, Resume, start, Progress(Hooks, stopped));
    } catch (const ESFTPError &e) {
        if (stopped) throw EKVRemoteStopped(e.Message());
        throw;
    }
}

bool TKVSFTPSession::Get(const QString &Remote, const QString &Local, bool Overwrite, bool Resume,
                         const TKVTransferHooks &Hooks)
{
    bool exists = false;
    const qint64 have = LocalSize(Local, &exists);
    if (!Overwrite && !Resume && exists) return false;
    if (Hooks.Begin) Hooks.Begin();
    bool stopped = false;
    try {
        FClient->GetFile(KVWireName(Remote), Local, false, !Resume, Resume, Resume ? have : 0,
                         Progress(Hooks, stopped));
    } catch (const ESFTPError &e) {
        if (stopped) throw EKVRemoteStopped(e.Message());
        throw;
    }
    // A short file is never taken for a finished one.
    if (LocalSize(Local) != FClient->GetFileSize(KVWireName(Remote)))
        throw ESFTPError(QStringLiteral("The transfer ended early: ") + Remote);
    return true;
}
