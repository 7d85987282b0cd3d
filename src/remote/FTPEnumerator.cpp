#include "remote/FTPEnumerator.h"

#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "panes/KVPaneTexts.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "remote/KVFTPPath.h"
#include "remote/KVFTPSession.h"
#include "remote/KVRemoteSessions.h"
#include "remote/KVRemoteWait.h"
#include "remote/KVSFTPSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QTimer>

using namespace Kvfilelistview;
using namespace Korvabine;

namespace {

// A hostile server can nest a folder in itself without end; deletion stops well before the stack.
constexpr int MaxDeleteDepth = 256;

// Listed times keep a two-second step, as the list shows them for every remote entry.
TKVFileTime TwoSecondStep(TKVFileTime Time)
{
    return Time - Time % 20000000;
}

void AddFile(TKVFileList *List, const QString &Name, quint64 Size, TKVFileTime Time, quint32 Attributes,
             const QString &Permissions)
{
    // ".profile" has no extension; any other name is split by the list.
    TKVFileItem *item = Name.lastIndexOf(QLatin1Char('.')) == 0
                            ? List->Add(Name, QString(), Size, Time, Attributes)
                            : List->Add(Name, Size, Time, Attributes);
    item->ItemType = fitFile;
    item->SetPermissionText(Permissions);
    item->RemoteEntry = true;
}

void AddFolder(TKVFileList *List, const QString &Name, quint64 Size, TKVFileTime Time, quint32 Attributes,
               const QString &Permissions)
{
    TKVFileItem *item = List->Add(Name, QString(), Size, Time, Attributes | KVAttr::Directory);
    item->ItemType = fitFolder;
    item->SetPermissionText(Permissions);
    item->RemoteEntry = true;
}

QString BusyText()
{
    return QStringLiteral("The connection is in use by a transfer.");
}

// The connection is someone else's for now: nothing is asked of it, nor is it taken for lost.
class EKVRemoteBusy : public EKVRemoteError
{
public:
    using EKVRemoteError::EKVRemoteError;
};

// A client's error text as a box shows it: plain line breaks, none at the end (an SFTP status
// ends in its empty language tag).
QString Told(QString Text)
{
    return Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed();
}

QString FolderNotOpenedText(const QString &Folder, const QString &Why)
{
    return KVFormat(KVLoadStr(QStringLiteral("FTP_FOLDER_NOTOPENED"),
                              QStringLiteral("The folder %s could not be opened: %s")),
                    Folder, Told(Why));
}

QString FolderNotMadeText(const QString &Folder, const QString &Why)
{
    return KVFormat(KVLoadStr(QStringLiteral("FTP_FOLDER_NOTCREATED"),
                              QStringLiteral("The folder %s could not be created: %s")),
                    Folder, Told(Why));
}

QString FolderNotListedText(const QString &Folder, const QString &Why)
{
    return KVFormat(KVLoadStr(QStringLiteral("FTP_FOLDER_NOTLISTED"),
                              QStringLiteral("The folder %s could not be listed: %s")),
                    Folder, Told(Why));
}

// The session's folder, or none when the server does not say.
QString QuietCurrentDir(IKVRemoteSession &Session)
{
    try {
        return Session.CurrentDir();
    } catch (const EKVRemoteError &) {
        return {};
    }
}

// A folder as the user named it: a name or ".." below the current folder, or a path.
QString FolderShown(const QString &Current, const QString &Folder)
{
    if (Folder.startsWith(QLatin1Char('/')) || Current.isEmpty()) return Folder;
    if (Folder == QLatin1String("..")) {
        const QString up = FTPPathRemoveFileSpecW(Current);
        return up.isEmpty() ? QStringLiteral("/") : up;
    }
    return FTPPathCombineW(Current, Folder);
}

} // namespace

// One public call. The outermost keeps the window alive while the session waits and lets the user
// give the call up; a stream left out of step by a cut-short reply is closed at its end.
class TKVFTPEnumerator::TCall
{
public:
    explicit TCall(TKVFTPEnumerator &Self) : FSelf(Self)
    {
        if (FSelf.FCallDepth++ > 0) return;
        FWait = std::make_unique<TKVRemoteWait>(qobject_cast<QWidget *>(FSelf.TimerOwner));
        FSelf.FWait = FWait.get();
    }
    ~TCall()
    {
        if (--FSelf.FCallDepth > 0) return;
        FSelf.FWait = nullptr;
        if (FSelf.FSession) FSelf.FSession->CloseIfBroken();
    }
    TCall(const TCall &) = delete;
    TCall &operator=(const TCall &) = delete;

private:
    TKVFTPEnumerator &FSelf;
    std::unique_ptr<TKVRemoteWait> FWait;
};

TKVFTPEnumerator::TKVFTPEnumerator()
{
    Kind = skRemote;
    Filter = QStringLiteral("*.*");
    IncludeHidden = false;
    ShowDriveList = false;
}

TKVFTPEnumerator::~TKVFTPEnumerator()
{
    delete FKeepAliveTimer.data();
    if (FSession) FSession->SetLog(nullptr);
}

void TKVFTPEnumerator::Register()
{
    TKVFileListAdapter::RegisterSource(amFTP, [] { return std::make_unique<TKVFTPEnumerator>(); });
}

bool TKVFTPEnumerator::IsSFTP() const
{
    return ServerType.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0;
}

Korvabine::TKVFTPClient *TKVFTPEnumerator::FTPClient() const
{
    const auto *session = dynamic_cast<const TKVFTPSession *>(FSession.get());
    return session ? &session->Client() : nullptr;
}

Simplesftp::TSimpleSFTP *TKVFTPEnumerator::SFTPClient() const
{
    const auto *session = dynamic_cast<const TKVSFTPSession *>(FSession.get());
    return session ? &session->Client() : nullptr;
}

void TKVFTPEnumerator::CheckFree() const
{
    // One thread per connection: while a transfer drives it, nothing here may touch it; nor may a
    // second call while one waits for the server.
    if (ClientInUse.load()) throw EKVRemoteBusy(BusyText());
    if (FCallDepth > 0) throw EKVRemoteBusy(QStringLiteral("The connection is busy with another request."));
}

IKVRemoteSession &TKVFTPEnumerator::Connection() const
{
    if (!FSession) throw EKVRemoteError(QStringLiteral("Not connected."));
    return *FSession;
}

IKVRemoteSession &TKVFTPEnumerator::Live(bool *Moved)
{
    IKVRemoteSession &session = Connection();
    // A connect that was refused left no folder: only a connect opens the connection.
    if (Path.isEmpty() && !session.Connected())
        throw EKVRemoteError(KVLoadStr(QStringLiteral("FTP_NOT_CONNECTED"),
                                       QStringLiteral("The pane is not connected to its server.")));
    try {
        session.EnsureConnected(Path);
    } catch (const EKVRemoteError &e) {
        // Still connected: opened again, but the server no longer lets the current folder be opened.
        session.CloseIfBroken();
        const bool folderGone = !Path.isEmpty() && session.Connected();
        const QString why = folderGone ? FolderNotOpenedText(Path, e.Message()) : Told(e.Message());
        if (folderGone && Moved) {
            // The source goes where the server is, as a connect does, and the pane lists that.
            Path = FStartFolder = session.CurrentDir();
            FLostReason.clear();
            ReportError(KVError::PathNotFound, why);
            *Moved = true;
            return session;
        }
        // No command may land in another folder than the current one.
        session.Disconnect();
        FLostReason = why;
        throw EKVRemoteError(LostText());
    }
    FLostReason.clear();
    return session;
}

bool TKVFTPEnumerator::Lost(const QString &Why)
{
    if (!FLostReason.isEmpty()) return true;
    // Without a folder there was no connection to lose.
    if (!FSession || Path.isEmpty()) return false;
    // A refusal leaves the connection standing; a cut or stalled stream closes it.
    FSession->CloseIfBroken();
    if (FSession->Connected()) return false;
    FLostReason = Told(Why);
    return true;
}

QString TKVFTPEnumerator::LostText() const
{
    return KVFormat(KVLoadStr(QStringLiteral("FTP_CONNECTION_LOST"),
                              QStringLiteral("The connection to %s was lost: %s")),
                    KVPaneTexts::ServerText(Host, Port), FLostReason) +
           QLatin1Char('\n') +
           KVLoadStr(
               QStringLiteral("FTP_LOST_WAYBACK"),
               QStringLiteral("Ctrl+R connects again; Backspace or Disconnect takes the pane back to its "
                              "local folder."));
}

void TKVFTPEnumerator::Guarded(const std::function<void()> &Work)
{
    try {
        Work();
    } catch (const EKVRemoteError &e) {
        if (Lost(e.Message())) throw EKVRemoteError(LostText());
        throw;
    }
}

bool TKVFTPEnumerator::Revive(QString *Why)
{
    try {
        CheckFree();
        TCall call(*this);
        Live();
        return true;
    } catch (const EKVRemoteError &e) {
        if (Why) *Why = e.Message();
    }
    return false;
}

void TKVFTPEnumerator::Init()
{
    CheckFree();
    InitClients();
}

void TKVFTPEnumerator::InitClients()
{
    FSession = KVNewRemoteSession(ServerType, &ClientInUse);
    // The pane's calls wait with the window alive; a transfer run puts its own hook in meanwhile.
    FSession->SetWaitHook([this] { return FWait ? FWait->Poll() : true; });
    FSession->SetLog([this](const QString &Line, bool Received) { LogLine(Line, Received); });
}

bool TKVFTPEnumerator::Connect()
{
    CheckFree();
    TCall call(*this);
    Path.clear();
    FStartFolder.clear();
    FLostReason.clear();
    if (!FSession) InitClients();
    TKVRemoteLogin login;
    login.Host = Host;
    login.Port = Port;
    login.UserName = UserName;
    login.Password = Password;
    login.Passive = Passive;
    login.Timeout = Timeout;
    login.KnownHostsFile = KnownHostsFile;
    login.Asker = Asker;
    login.Connector = SFTPConnector;
    FSession->Connect(login);
    StartKeepAlive();
    return true;
}

void TKVFTPEnumerator::Disconnect()
{
    // A transfer still drives the connection, or a call waits on it; the caller refuses meanwhile.
    if (ClientInUse.load() || FCallDepth > 0) return;
    delete FKeepAliveTimer.data();
    if (FSession) FSession->Disconnect();
    FLostReason.clear();
    if (OnDisconnect) OnDisconnect(this);
}

TKVPaneSite TKVFTPEnumerator::CurrentSite() const
{
    TKVPaneSite site;
    site.ServerType = IsSFTP() ? QStringLiteral("SFTP") : QStringLiteral("FTP");
    site.Host = Host;
    site.Port = Port;
    site.UserName = UserName;
    site.Password = Password;
    site.RemoteFolder = Path;
    site.Passive = Passive;
    return site;
}

bool TKVFTPEnumerator::IsConnected() const
{
    return FSession && FSession->Connected();
}

void TKVFTPEnumerator::StartKeepAlive()
{
    if (FKeepAliveTimer || !TimerOwner) return;
    FKeepAliveTimer = new QTimer(TimerOwner);
    FKeepAliveTimer->setInterval(KeepAliveInterval);
    QObject::connect(FKeepAliveTimer.data(), &QTimer::timeout, FKeepAliveTimer.data(),
                     [this] { NoopTimer(); });
    FKeepAliveTimer->start();
}

void TKVFTPEnumerator::NoopTimer()
{
    // Only an idle connection is poked; the timer restarts with every protocol line.
    if (ClientInUse.load() || FCallDepth > 0 || !FSession || !FSession->Connected()) return;
    try {
        // A call as any other: a server that stopped answering leaves the window alive meanwhile,
        // with the wait's bar and its Cancel.
        TCall call(*this);
        FSession->KeepAlive();
    } catch (const std::exception &) {
        // A dead connection is found and opened again by the next call.
    }
}

void TKVFTPEnumerator::LogLine(const QString &Line, bool Received)
{
    // Lines reach widgets only on the interface thread.
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    if (FKeepAliveTimer) FKeepAliveTimer->start();
    if (!OnLog) return;
    QString line = Line;
    if (!Received && line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive))
        line = QStringLiteral("PASS ***");
    const QString label = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    OnLog(this, LogControl, Path, label, line, Received);
}

void TKVFTPEnumerator::ReportError(quint32 Code, const QString &Message)
{
    LastError = Code;
    LastErrorText = Message;
    if (OnError) OnError(this, Message);
}

bool TKVFTPEnumerator::SetPath(const QString &NewPath)
{
    LastError = KVError::Success;
    LastErrorText.clear();
    try {
        CheckFree();
        TCall call(*this);
        if (!KVIsSafeCommandText(NewPath)) {
            ReportError(KVError::InvalidName, QStringLiteral("The folder name holds a line break."));
            return false;
        }
        bool moved = false;
        IKVRemoteSession &session = Live(&moved);
        if (moved) return true;
        // The first move after a connect starts where the login put the session: a folder refused
        // later, with none above it to show, falls back to that one.
        const bool first = Path.isEmpty();
        const bool start = NewPath == QLatin1String(".");
        if (first && !start) FStartFolder = QuietCurrentDir(session);
        const TKVFolderChange change = session.GoTo(Path, NewPath);
        if (change.Error == KVError::Success) {
            if (!change.Folder.isEmpty()) Path = change.Folder;
            if (first && start) FStartFolder = Path;
            return true;
        }
        // The source stays in its folder, as the server does.
        if (Lost(change.Text))
            ReportError(KVError::NotReady, LostText());
        else
            ReportError(change.Error, FolderNotOpenedText(FolderShown(Path, NewPath), change.Text));
    } catch (const EKVRemoteBusy &e) {
        ReportError(KVError::NotReady, e.Message());
    } catch (const EKVRemoteError &e) {
        ReportError(KVError::NotReady, Lost(e.Message()) ? LostText() : e.Message());
    }
    return false;
}

int TKVFTPEnumerator::GetList(TKVFileList *List)
{
    // A listing asked for while one of ours waits (a refresh from a timer) keeps the list as it is:
    // the call under way ends with a list of its own.
    if (FCallDepth > 0) {
        LastError = KVError::Busy;
        return List->Count();
    }
    LastError = KVError::Success;
    LastErrorText.clear();
    const bool root = IsRoot();
    // The listing is read first, while events run and the pane may paint the list it has; the list
    // changes afterwards, in one go.
    TKVRemoteListing listing;
    QString error;
    bool failed = false, busy = false;
    try {
        CheckFree();
        TCall call(*this);
        listing = Live().List(QString());
    } catch (const EKVRemoteBusy &e) {
        failed = busy = true;
        error = e.Message();
    } catch (const EKVRemoteError &e) {
        failed = true;
        error = e.Message();
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromLocal8Bit(e.what());
    }
    if (failed && !busy) error = Lost(error) ? LostText() : FolderNotListedText(Path, error);

    TKVFileListUpdate update(List);
    List->Clear();
    if (failed) {
        // The folder shows ".." alone, and the pane hears why.
        if (!root) List->Add(QStringLiteral(".."), QString(), 0, 0, 0)->ItemType = fitFolder;
        ReportError(KVError::AccessDenied, error);
        DoAfterGetList(List);
        return 0;
    }
    if (!root) {
        TKVFileItem *item = List->Add(QStringLiteral(".."), QString(), 0, TwoSecondStep(listing.ParentTime),
                                      listing.HasParent ? KVAttr::Directory : 0);
        item->ItemType = fitFolder;
        if (!listing.ParentPermissions.isEmpty()) {
            item->SetPermissionText(listing.ParentPermissions);
            item->RemoteEntry = true;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        const TKVRemoteKind wanted = pass == 0 ? TKVRemoteKind::Folder : TKVRemoteKind::File;
        for (const TKVRemoteEntry &f : listing.Entries) {
            if (f.Kind != wanted) continue;
            const bool hidden = f.Name.startsWith(QLatin1Char('.'));
            if (hidden && !IncludeHidden) continue;
            const quint32 attr = (pass == 0 ? 0 : KVAttr::Archive) | (hidden ? KVAttr::Hidden : 0);
            if (pass == 0)
                AddFolder(List, f.Name, quint64(f.Size), TwoSecondStep(f.Time), attr, f.Permissions);
            else
                AddFile(List, f.Name, quint64(f.Size), TwoSecondStep(f.Time), attr, f.Permissions);
        }
    }
    DoAfterGetList(List);
    return listing.RawCount;
}

bool TKVFTPEnumerator::GetDirList(const QString &Folder, QStringList &List)
{
    try {
        CheckFree();
        TCall call(*this);
        IKVRemoteSession &session = Live();
        // The server goes back to the pane's folder, also when the listing fails.
        struct TRestore
        {
            TKVFTPEnumerator *Self;
            IKVRemoteSession &Session;
            ~TRestore()
            {
                try {
                    if (!Self->Path.isEmpty()) Session.ChangeDir(Self->Path);
                } catch (...) {
                }
            }
        } restore{this, session};
        session.ChangeDir(Folder);
        List.clear();
        for (const TKVRemoteEntry &f : session.List(QString()).Entries)
            if (f.Kind == TKVRemoteKind::Folder) List << f.Name;
        return true;
    } catch (const EKVRemoteBusy &e) {
        ReportError(KVError::Busy, e.Message());
    } catch (const EKVRemoteError &e) {
        // The path bar's list stays empty: why is told.
        ReportError(KVError::NotReady,
                    Lost(e.Message()) ? LostText() : FolderNotListedText(Folder, e.Message()));
    } catch (const std::exception &) {
    }
    return false;
}

bool TKVFTPEnumerator::CreateDir(const QString &Name, QString *Why)
{
    QString why;
    bool refused = false;
    try {
        CheckFree();
        TCall call(*this);
        if (!KVIsSafeCommandText(Name)) throw EKVRemoteError(QStringLiteral("The name holds a line break."));
        Guarded([&] { Live().MakeDir(Name); });
        return true;
    } catch (const EKVRemoteBusy &e) {
        why = e.Message();
    } catch (const std::exception &e) {
        why = QString::fromUtf8(e.what());
        refused = FLostReason.isEmpty();
    }
    if (why.isEmpty()) why = ErrorMessageText(KVError::AccessDenied, false).trimmed();
    if (Why) *Why = why;
    // A lost or busy connection says so in its own words.
    if (OnError) OnError(this, refused ? FolderNotMadeText(FTPPathCombineW(Path, Name), why) : why);
    return false;
}

void TKVFTPEnumerator::Rename(const QString &OldPath, const QString &NewName)
{
    CheckFree();
    TCall call(*this);
    if (!KVIsSafeCommandText(OldPath) || !KVIsSafeCommandText(NewName))
        throw EKVRemoteError(QStringLiteral("The name holds a line break."));
    Guarded([&] { Live().Rename(OldPath, NewName); });
}

void TKVFTPEnumerator::DeleteTree(const QString &Folder, int Depth)
{
    if (Depth > MaxDeleteDepth) throw EKVRemoteError(QStringLiteral("Folders nest too deep: ") + Folder);
    IKVRemoteSession &session = Connection();
    QStringList folders;
    for (const TKVRemoteEntry &f : session.List(Folder).Entries) {
        const QString entry = FTPPathCombineW(Folder, f.Name);
        if (f.Kind == TKVRemoteKind::Folder)
            folders << entry;
        else
            session.RemoveFile(entry);
    }
    for (const QString &sub : folders) {
        DeleteTree(sub, Depth + 1);
        session.RemoveDir(sub);
    }
}

void TKVFTPEnumerator::InFolderOfNow(const std::function<void()> &Work)
{
    // The server comes back to the folder it was in, also when the work fails half way.
    IKVRemoteSession &session = Connection();
    const QString start = session.CurrentDir();
    try {
        Work();
    } catch (...) {
        try {
            session.ChangeDir(start);
        } catch (...) {
        }
        throw;
    }
    session.ChangeDir(start);
}

int TKVFTPEnumerator::DeleteDir(const QString &Folder)
{
    CheckFree();
    TCall call(*this);
    Guarded([&] {
        Live();
        InFolderOfNow([&] { DeleteTree(Folder, 0); });
    });
    return 0;
}

int TKVFTPEnumerator::Delete(const std::vector<std::pair<QString, bool>> &Paths)
{
    CheckFree();
    TCall call(*this);
    Guarded([&] {
        IKVRemoteSession &session = Live();
        InFolderOfNow([&] {
            for (const auto &[path, folder] : Paths) {
                if (folder) {
                    DeleteTree(path, 0);
                    session.RemoveDir(path);
                } else {
                    session.RemoveFile(path);
                }
            }
        });
    });
    return 0;
}

bool TKVFTPEnumerator::SetFileAttributesW(const QString &FileName, int Mode)
{
    CheckFree();
    TCall call(*this);
    bool done = false;
    Guarded([&] { done = Live().SetPermissions(FileName, Mode); });
    return done;
}

void TKVFTPEnumerator::SendCommand(const QString &Text)
{
    CheckFree();
    TCall call(*this);
    Guarded([&] { Live().SendCommand(Text); });
}
