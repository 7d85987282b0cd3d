#include "remote/KVFTPSession.h"

#include "remote/KVFTPClient.h"
#include "remote/KVFTPPath.h"

#include <functional>

using namespace Korvabine;

namespace {

TKVRemoteKind KindOf(TKVFTPItemType Type)
{
    switch (Type) {
    case TKVFTPItemType::Folder:
        return TKVRemoteKind::Folder;
    case TKVFTPItemType::File:
        return TKVRemoteKind::File;
    default:
        return TKVRemoteKind::Other;
    }
}

// The client's work event for one transfer, asking the hooks and ending with it.
class TWorkHook
{
public:
    TWorkHook(TKVFTPClient &Client, const TKVTransferHooks &Hooks) : FClient(Client)
    {
        FClient.OnWork = [&Hooks](qint64 Count) {
            // The client aborts the data connection, puts the control connection back in step, and
            // lets this pass.
            if (Hooks.Work && !Hooks.Work(Count)) throw EKVFTPAbort();
        };
    }
    ~TWorkHook() { FClient.OnWork = nullptr; }
    TWorkHook(const TWorkHook &) = delete;
    TWorkHook &operator=(const TWorkHook &) = delete;

private:
    TKVFTPClient &FClient;
};

// A server's refusal seldom names the entry, and a delete may be one of many: the words say which,
// as the SFTP client's do.
void Naming(const char *What, const QString &Path, const std::function<void()> &Work)
{
    try {
        Work();
    } catch (const EKVFTPReplyError &e) {
        throw EKVFTPReplyError(QLatin1String(What) + Path + QLatin1Char('\n') + e.Message(), e.ReplyCode());
    }
}

} // namespace

TKVFTPSession::TKVFTPSession(std::atomic<bool> *InUse)
    : FOwned(std::make_unique<TKVFTPClient>()), FClient(FOwned.get()), FInUse(InUse)
{}

TKVFTPSession::TKVFTPSession(TKVFTPClient &Client) : FClient(&Client) {}

TKVFTPSession::~TKVFTPSession()
{
    // A connection of its own goes quietly: the QUIT is not logged.
    if (FOwned) {
        FOwned->OnLog = nullptr;
        FOwned->OnWait = nullptr;
        FOwned->Disconnect();
    }
}

void TKVFTPSession::Connect(const TKVRemoteLogin &Login)
{
    if (Login.Timeout > 0) FClient->Timeout = Login.Timeout;
    FClient->Host = Login.Host;
    FClient->Port = Login.Port;
    FClient->Username = Login.UserName;
    FClient->Password = Login.Password;
    FClient->Passive = Login.Passive;
    FClient->Connect();
}

void TKVFTPSession::Disconnect()
{
    FClient->Disconnect();
}

bool TKVFTPSession::Connected() const
{
    return FClient->Connected();
}

void TKVFTPSession::SendCommand(const QString &Text)
{
    try {
        FClient->SendCmd(Text);
    } catch (const EKVFTPReplyError &) {
        // Any reply is taken: the server's answer stands in the log.
    }
}

void TKVFTPSession::EnsureConnected(const QString &Folder)
{
    if (FClient->Connected()) {
        try {
            // Servers close idle connections: that is found here, before a command goes out.
            FClient->CheckForGracefulDisconnect();
            return;
        } catch (const EKVFTPError &) {
            // Closed meanwhile: connected again below.
        }
    }
    FClient->Connect();
    if (!Folder.isEmpty()) FClient->ChangeDir(Folder);
}

void TKVFTPSession::KeepAlive()
{
    if (FClient->Connected()) FClient->Noop();
}

void TKVFTPSession::SetWaitHook(std::function<bool()> Hook)
{
    FClient->OnWait = std::move(Hook);
}

void TKVFTPSession::SetLog(TKVRemoteLog Log)
{
    FClient->OnLog = std::move(Log);
}

std::unique_ptr<IKVRemoteSession> TKVFTPSession::Lend()
{
    // A connection belongs to the thread that opened it: the run gets one of its own.
    auto lent = std::make_unique<TKVFTPSession>();
    lent->Client().AssignSettings(*FClient);
    return lent;
}

QString TKVFTPSession::CurrentDir()
{
    return FClient->RetrieveCurrentDir();
}

void TKVFTPSession::ChangeDir(const QString &Path)
{
    if (Path == QLatin1String(".."))
        FClient->ChangeDirUp();
    else
        FClient->ChangeDir(Path);
}

TKVFolderChange TKVFTPSession::GoTo(const QString &From, const QString &To)
{
    TKVFolderChange change;
    try {
        // Only a name or ".." is taken from the server's folder, which a transfer may have moved.
        // A path is gone to as it is: a server may no longer name a folder removed under it, and
        // going back into that one first would refuse every way out of it.
        QString to = To;
        if (!From.isEmpty() && !To.startsWith(QLatin1Char('/')) && FClient->RetrieveCurrentDir() != From) {
            try {
                FClient->ChangeDir(From);
            } catch (const EKVFTPReplyError &) {
                // A server that no longer names a folder removed under it cannot go back into it:
                // up is then the folder above it, named by its path.
                if (To != QLatin1String("..")) throw;
                to = FTPPathRemoveFileSpecW(From);
                if (to.isEmpty()) to = QStringLiteral("/");
            }
        }
        ChangeDir(to);
        change.Folder = FClient->RetrieveCurrentDir();
    } catch (const EKVFTPReplyError &e) {
        // Refused: the server stays in its folder.
        change.Error = KVError::PathNotFound;
        change.Text = e.Message();
    } catch (const EKVFTPError &e) {
        change.Error = KVError::NotReady;
        change.Text = e.Message();
    }
    return change;
}

TKVRemoteListing TKVFTPSession::List(const QString &Folder)
{
    // Listings are relative to the server's folder: a name with blanks or a leading "-" can then
    // never be taken for options of LIST.
    if (!Folder.isEmpty()) Naming("Unable to open directory: ", Folder, [&] { FClient->ChangeDir(Folder); });
    TKVFTPListing parsed = FClient->ListParsed();
    TKVRemoteListing listing;
    listing.HasParent = parsed.HasParent;
    listing.ParentTime = parsed.ParentTime;
    listing.RawCount = int(parsed.Items.size()) + (parsed.HasParent ? 1 : 0);
    listing.Entries.reserve(parsed.Items.size());
    for (TKVFTPListItem &item : parsed.Items)
        listing.Entries.push_back({std::move(item.FileName), KindOf(item.ItemType), item.Size,
                                   item.ModifiedDate, std::move(item.PermissionDisplay)});
    return listing;
}

void TKVFTPSession::MakeDir(const QString &Path)
{
    FClient->MakeDir(Path);
}

void TKVFTPSession::RemoveDir(const QString &Path)
{
    Naming("Unable to delete directory: ", Path, [&] { FClient->RemoveDir(Path); });
}

void TKVFTPSession::RemoveFile(const QString &Path)
{
    Naming("Unable to delete file: ", Path, [&] { FClient->Delete(Path); });
}

void TKVFTPSession::Rename(const QString &OldPath, const QString &NewName)
{
    // RNTO replaces an entry of the new name on most servers: it is looked up first, so that a
    // rename refuses an existing name here as it does on the local disk and over SFTP.
    bool taken = false;
    if (NewName.contains(QLatin1Char('/'))) {
        taken = Exists(NewName);
    } else {
        const TKVFTPListing listing = FClient->ListParsed();
        for (const TKVFTPListItem &item : listing.Items)
            taken = taken || item.FileName == NewName;
        taken = taken || listing.Dropped.contains(NewName);
    }
    if (taken) throw KVNameTakenError(NewName);
    FClient->Rename(OldPath, NewName);
}

qint64 TKVFTPSession::Size(const QString &Path)
{
    return FClient->Size(Path);
}

bool TKVFTPSession::Exists(const QString &Path)
{
    if (FClient->Size(Path) >= 0) return true;
    // Servers that keep SIZE from folders still name a file asked for by itself.
    try {
        return FClient->List(Path, false).size() == 1;
    } catch (const EKVFTPReplyError &) {
        return false;
    }
}

bool TKVFTPSession::IsFolder(const QString &Path)
{
    if (!FClient->Connected()) return false;
    const QString back = FClient->RetrieveCurrentDir();
    try {
        FClient->ChangeDir(Path);
    } catch (const EKVFTPReplyError &) {
        return false;
    }
    try {
        FClient->ChangeDir(back);
    } catch (const EKVFTPReplyError &) {
    }
    return true;
}

TKVFileTime TKVFTPSession::ModifiedTime(const QString &Path)
{
    try {
        return FClient->ModifiedTime(Path);
    } catch (const EKVFTPReplyError &) {
        return 0;
    }
}

bool TKVFTPSession::SetPermissions(const QString &Path, int Mode)
{
    const int code = FClient->Site(QStringLiteral("CHMOD %1 %2").arg(Mode).arg(Path));
    if (code != 200) throw EKVFTPReplyError(FClient->LastReplyText(), code);
    return true;
}

bool TKVFTPSession::ResumeSupported() const
{
    return FClient->ResumeSupported();
}

void TKVFTPSession::Put(const QString &Local, const QString &Remote, bool Resume,
                        const TKVTransferHooks &Hooks)
{
    const qint64 start = Resume ? qMax<qint64>(0, FClient->Size(Remote)) : 0;
    if (Hooks.Begin) Hooks.Begin();
    TWorkHook hook(*FClient, Hooks);
    try {
        FClient->Put(Local, Remote, Resume, start);
    } catch (const EKVFTPAbort &) {
        throw EKVRemoteStopped(QStringLiteral("Aborted."));
    }
}

bool TKVFTPSession::Get(const QString &Remote, const QString &Local, bool Overwrite, bool Resume,
                        const TKVTransferHooks &Hooks)
{
    if (Hooks.Begin) Hooks.Begin();
    TWorkHook hook(*FClient, Hooks);
    try {
        FClient->Get(Remote, Local, Overwrite, Resume);
    } catch (const EKVFTPFileAlreadyExists &) {
        return false;
    } catch (const EKVFTPAbort &) {
        throw EKVRemoteStopped(QStringLiteral("Aborted."));
    }
    return true;
}
