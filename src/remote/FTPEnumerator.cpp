#include "remote/FTPEnumerator.h"

#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "remote/KVFTPClient.h"
#include "remote/KVFTPPath.h"
#include "remote/KVRemoteWait.h"
#include "remote/SimpleSFTP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QThread>
#include <QTimer>

using namespace Kvfilelistview;
using namespace Korvabine;
using namespace Simplesftp;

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

} // namespace

// One public call. The outermost keeps the window alive while the clients wait and lets the user
// give the call up; an SFTP stream left out of step by a cut-short reply is closed at its end.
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
        if (FSelf.FSFTPClient && FSelf.FSFTPClient->Broken()) FSelf.FSFTPClient->Disconnect();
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
    if (FFTPClient) FFTPClient->OnLog = nullptr;
}

void TKVFTPEnumerator::Register()
{
    TKVFileListAdapter::RegisterSource(amFTP, [] { return std::make_unique<TKVFTPEnumerator>(); });
}

bool TKVFTPEnumerator::IsSFTP() const
{
    return ServerType.compare(QLatin1String("sftp"), Qt::CaseInsensitive) == 0;
}

void TKVFTPEnumerator::CheckFree() const
{
    // One thread per connection: while a transfer drives it, nothing here may touch it; nor may a
    // second call while one waits for the server.
    if (ClientInUse.load()) throw EKVFTPError(BusyText());
    if (FCallDepth > 0) throw EKVFTPError(QStringLiteral("The connection is busy with another request."));
}

void TKVFTPEnumerator::Init()
{
    CheckFree();
    InitClients();
}

void TKVFTPEnumerator::InitClients()
{
    FFTPClient.reset();
    FSFTPClient.reset();
    // The pane's calls wait with the window alive; a transfer run puts its own hook in meanwhile.
    const auto poll = [this] { return FWait ? FWait->Poll() : true; };
    if (IsSFTP()) {
        FSFTPClient = std::make_unique<TSimpleSFTP>();
        FSFTPClient->OnWait = poll;
        return;
    }
    FFTPClient = std::make_unique<TKVFTPClient>();
    FFTPClient->OnLog = [this](const QString &Line, bool Received) { LogLine(Line, Received); };
    FFTPClient->OnWait = poll;
}

bool TKVFTPEnumerator::Connect()
{
    CheckFree();
    TCall call(*this);
    Path.clear();
    if (IsSFTP()) {
        if (!FSFTPClient) InitClients();
        if (Timeout > 0) FSFTPClient->SetTimeout(quint32(Timeout));
        FSFTPClient->KnownHostsFile = KnownHostsFile;
        FSFTPClient->Asker = Asker;
        if (SFTPConnector)
            SFTPConnector(*FSFTPClient);
        else
            FSFTPClient->Connect(Host, QString::number(Port), UserName, Password);
    } else {
        if (!FFTPClient) InitClients();
        if (Timeout > 0) FFTPClient->Timeout = Timeout;
        FFTPClient->Host = Host;
        FFTPClient->Port = Port;
        FFTPClient->Username = UserName;
        FFTPClient->Password = Password;
        FFTPClient->Passive = Passive;
        FFTPClient->Connect();
    }
    StartKeepAlive();
    return true;
}

void TKVFTPEnumerator::Disconnect()
{
    // A transfer still drives the connection, or a call waits on it; the caller refuses meanwhile.
    if (ClientInUse.load() || FCallDepth > 0) return;
    delete FKeepAliveTimer.data();
    if (FFTPClient) FFTPClient->Disconnect();
    if (FSFTPClient) FSFTPClient->Disconnect();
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
    if (FFTPClient) return FFTPClient->Connected();
    if (FSFTPClient) return FSFTPClient->Connected();
    return false;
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
    // Only an idle FTP connection is poked; the timer restarts with every protocol line.
    if (ClientInUse.load() || FCallDepth > 0 || !FFTPClient || !FFTPClient->Connected()) return;
    try {
        FFTPClient->Noop();
    } catch (const std::exception &) {
        // A dead connection is found and reconnected by the next folder change.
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

void TKVFTPEnumerator::FTPReconnectIfClosed()
{
    try {
        FFTPClient->CheckForGracefulDisconnect();
    } catch (const EKVFTPError &) {
        FFTPClient->Disconnect();
        FFTPClient->Connect();
    }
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
        if (IsSFTP()) {
            if (!FSFTPClient || !FSFTPClient->Connected()) throw ESFTPError(QStringLiteral("Not connected."));
            // The client resolves relative paths against its own folder, which a transfer may have moved.
            if (!Path.isEmpty() && KVNameFromWire(FSFTPClient->GetCurrentDir()) != Path)
                FSFTPClient->SetCurrentDir(KVWireName(Path));
            FSFTPClient->SetCurrentDir(KVWireName(NewPath));
            Path = KVNameFromWire(FSFTPClient->GetCurrentDir());
            return true;
        }
        if (!FFTPClient) throw EKVFTPError(QStringLiteral("Not connected."));
        FTPReconnectIfClosed();
        if (!FFTPClient->Connected()) FFTPClient->Connect();
        if (!Path.isEmpty() && FFTPClient->RetrieveCurrentDir() != Path) FFTPClient->ChangeDir(Path);
        try {
            if (NewPath == QLatin1String(".."))
                FFTPClient->ChangeDirUp();
            else
                FFTPClient->ChangeDir(NewPath);
        } catch (const EKVFTPReplyError &e) {
            // Refused: the source stays where the server says it is, and the pane is told why.
            Path = FFTPClient->RetrieveCurrentDir();
            ReportError(KVError::PathNotFound, e.Message());
            return false;
        }
        Path = FFTPClient->RetrieveCurrentDir();
        return true;
    } catch (const ESFTPError &e) {
        ReportError(KVError::PathNotFound, e.Message());
    } catch (const EKVFTPError &e) {
        ReportError(KVError::NotReady, e.Message());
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
    const bool sftp = IsSFTP();
    // The listing is read first, while events run and the pane may paint the list it has; the list
    // changes afterwards, in one go.
    TSFTPFileList files;
    TKVFTPListing listing;
    QString error;
    try {
        CheckFree();
        TCall call(*this);
        if (sftp) {
            if (!FSFTPClient) throw ESFTPError(QStringLiteral("Not connected."));
            FSFTPClient->ListDir(KVWireName(Path), files);
        } else {
            if (!FFTPClient) throw EKVFTPError(QStringLiteral("Not connected."));
            listing = FFTPClient->ListParsed();
        }
    } catch (const std::exception &e) {
        const auto *sftpError = dynamic_cast<const ESFTPError *>(&e);
        const auto *ftpError = dynamic_cast<const EKVFTPError *>(&e);
        error = sftpError  ? sftpError->Message()
                : ftpError ? ftpError->Message()
                           : QString::fromLocal8Bit(e.what());
        if (error.isEmpty()) error = QStringLiteral("The folder could not be listed.");
    }

    TKVFileListUpdate update(List);
    List->Clear();
    if (!error.isEmpty()) {
        // The folder shows ".." alone, and the pane hears why.
        if (!root) List->Add(QStringLiteral(".."), QString(), 0, 0, 0)->ItemType = fitFolder;
        ReportError(KVError::AccessDenied, error);
        DoAfterGetList(List);
        return 0;
    }
    int result = 0;
    if (sftp) {
        result = files.Count();
        if (!root) {
            PSFTPFileAttributes parent = nullptr;
            for (int i = 0; i < files.Count() && !parent; ++i)
                if (files.Files(i)->file_type == SFTP_TYPE_DIRECTORY && files.Files(i)->FileName == "..")
                    parent = files.Files(i);
            TKVFileItem *item = List->Add(QStringLiteral(".."), QString(), 0,
                                          parent ? TwoSecondStep(KVFileTime::FromUnix(parent->mtime)) : 0,
                                          parent ? KVAttr::Directory : 0);
            item->ItemType = fitFolder;
            item->SetPermissionText(parent ? KVPermissionText(parent->permissions, true)
                                           : QStringLiteral("d---------"));
            item->RemoteEntry = true;
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < files.Count(); ++i) {
                const PSFTPFileAttributes f = files.Files(i);
                const bool folder = f->file_type == SFTP_TYPE_DIRECTORY;
                if (folder != (pass == 0)) continue;
                const QString name = KVNameFromWire(f->FileName);
                if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
                if (!KVIsSafeRemoteName(name)) {
                    LogLine(QStringLiteral("Unsafe name left out of the listing."), true);
                    continue;
                }
                const bool hidden = name.startsWith(QLatin1Char('.'));
                if (hidden && !IncludeHidden) continue;
                const quint32 attr = (folder ? 0 : KVAttr::Archive) | (hidden ? KVAttr::Hidden : 0);
                const TKVFileTime time = TwoSecondStep(KVFileTime::FromUnix(f->mtime));
                const QString perms = KVPermissionText(f->permissions, folder);
                if (folder)
                    AddFolder(List, name, quint64(f->size), time, attr, perms);
                else
                    AddFile(List, name, quint64(f->size), time, attr, perms);
            }
        }
    } else {
        result = int(listing.Items.size()) + (listing.HasParent ? 1 : 0);
        if (!root)
            List->Add(QStringLiteral(".."), QString(), 0, TwoSecondStep(listing.ParentTime),
                      listing.HasParent ? KVAttr::Directory : 0)
                ->ItemType = fitFolder;
        for (int pass = 0; pass < 2; ++pass) {
            const TKVFTPItemType wanted = pass == 0 ? TKVFTPItemType::Folder : TKVFTPItemType::File;
            for (const TKVFTPListItem &f : listing.Items) {
                if (f.ItemType != wanted) continue;
                const bool hidden = f.FileName.startsWith(QLatin1Char('.'));
                if (hidden && !IncludeHidden) continue;
                const quint32 attr = (pass == 0 ? 0 : KVAttr::Archive) | (hidden ? KVAttr::Hidden : 0);
                if (pass == 0)
                    AddFolder(List, f.FileName, quint64(f.Size), TwoSecondStep(f.ModifiedDate), attr,
                              f.PermissionDisplay);
                else
                    AddFile(List, f.FileName, quint64(f.Size), TwoSecondStep(f.ModifiedDate), attr,
                            f.PermissionDisplay);
            }
        }
    }
    DoAfterGetList(List);
    return result;
}

bool TKVFTPEnumerator::GetDirList(const QString &Folder, QStringList &List)
{
    try {
        CheckFree();
        TCall call(*this);
        if (IsSFTP()) {
            if (!FSFTPClient) return false;
            struct TRestore
            {
                TKVFTPEnumerator *Self;
                ~TRestore()
                {
                    try {
                        Self->FSFTPClient->SetCurrentDir(KVWireName(Self->Path));
                    } catch (...) {
                    }
                }
            } restore{this};
            FSFTPClient->SetCurrentDir(KVWireName(Folder));
            List.clear();
            TSFTPFileList files;
            FSFTPClient->ListDir(FSFTPClient->GetCurrentDir(), files);
            for (int i = 0; i < files.Count(); ++i) {
                const QString name = KVNameFromWire(files.Files(i)->FileName);
                if (files.Files(i)->file_type == SFTP_TYPE_DIRECTORY && KVIsSafeRemoteName(name))
                    List << name;
            }
            return true;
        }
        if (!FFTPClient) return false;
        struct TRestore
        {
            TKVFTPEnumerator *Self;
            ~TRestore()
            {
                try {
                    if (!Self->Path.isEmpty()) Self->FFTPClient->ChangeDir(Self->Path);
                } catch (...) {
                }
            }
        } restore{this};
        FFTPClient->ChangeDir(Folder);
        List.clear();
        const TKVFTPListing listing = FFTPClient->ListParsed();
        for (const TKVFTPListItem &f : listing.Items)
            if (f.ItemType == TKVFTPItemType::Folder) List << f.FileName;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TKVFTPEnumerator::CreateDir(const QString &Name)
{
    try {
        CheckFree();
        TCall call(*this);
        if (!KVIsSafeCommandText(Name)) return false;
        if (FFTPClient) {
            FFTPClient->MakeDir(Name);
            return true;
        }
        if (FSFTPClient) {
            FSFTPClient->CreateDir(
                KVWireName(FTPPathCombineW(KVNameFromWire(FSFTPClient->GetCurrentDir()), Name)));
            return true;
        }
    } catch (const std::exception &) {
    }
    return false;
}

void TKVFTPEnumerator::Rename(const QString &OldPath, const QString &NewName)
{
    CheckFree();
    TCall call(*this);
    if (!KVIsSafeCommandText(OldPath) || !KVIsSafeCommandText(NewName))
        throw EKVFTPError(QStringLiteral("The name holds a line break."));
    if (FFTPClient) {
        FFTPClient->Rename(OldPath, NewName);
    } else if (FSFTPClient) {
        const QString target = FTPPathCombineW(FTPPathRemoveFileSpecW(OldPath), NewName);
        FSFTPClient->RenameFile(KVWireName(OldPath), KVWireName(target), true);
    }
}

void TKVFTPEnumerator::SFTPDeleteDir(const QString &Folder, int Depth)
{
    if (Depth > MaxDeleteDepth) throw ESFTPError(QStringLiteral("Folders nest too deep: ") + Folder);
    TSFTPFileList files;
    FSFTPClient->ListDir(KVWireName(Folder), files);
    QStringList folders;
    for (int i = 0; i < files.Count(); ++i) {
        const QString name = KVNameFromWire(files.Files(i)->FileName);
        if (!KVIsSafeRemoteName(name)) continue;
        const QString entry = FTPPathCombineW(Folder, name);
        if (files.Files(i)->file_type == SFTP_TYPE_DIRECTORY)
            folders << entry;
        else
            FSFTPClient->DeleteFileA(KVWireName(entry));
    }
    for (const QString &sub : folders) {
        SFTPDeleteDir(sub, Depth + 1);
        FSFTPClient->DeleteDir(KVWireName(sub));
    }
}

void TKVFTPEnumerator::FTPDeleteDir(const QString &Folder, int Depth)
{
    if (Depth > MaxDeleteDepth) throw EKVFTPError(QStringLiteral("Folders nest too deep: ") + Folder);
    FFTPClient->ChangeDir(Folder);
    const TKVFTPListing listing = FFTPClient->ListParsed();
    QStringList folders;
    for (const TKVFTPListItem &f : listing.Items) {
        const QString entry = FTPPathCombineW(Folder, f.FileName);
        if (f.ItemType == TKVFTPItemType::Folder)
            folders << entry;
        else
            FFTPClient->Delete(entry);
    }
    for (const QString &sub : folders) {
        FTPDeleteDir(sub, Depth + 1);
        FFTPClient->RemoveDir(sub);
    }
}

int TKVFTPEnumerator::DeleteDir(const QString &Folder)
{
    CheckFree();
    TCall call(*this);
    if (IsSFTP()) {
        if (!FSFTPClient) throw ESFTPError(QStringLiteral("Not connected."));
        SFTPDeleteDir(Folder, 0);
        return 0;
    }
    if (!FFTPClient) throw EKVFTPError(QStringLiteral("Not connected."));
    const QString start = FFTPClient->RetrieveCurrentDir();
    try {
        FTPDeleteDir(Folder, 0);
    } catch (...) {
        try {
            FFTPClient->ChangeDir(start);
        } catch (...) {
        }
        throw;
    }
    FFTPClient->ChangeDir(start);
    return 0;
}

int TKVFTPEnumerator::Delete(const std::vector<std::pair<QString, bool>> &Paths)
{
    CheckFree();
    TCall call(*this);
    if (IsSFTP()) {
        if (!FSFTPClient) throw ESFTPError(QStringLiteral("Not connected."));
        for (const auto &[path, folder] : Paths) {
            if (folder) {
                SFTPDeleteDir(path, 0);
                FSFTPClient->DeleteDir(KVWireName(path));
            } else {
                FSFTPClient->DeleteFileA(KVWireName(path));
            }
        }
        return 0;
    }
    if (!FFTPClient) throw EKVFTPError(QStringLiteral("Not connected."));
    const QString start = FFTPClient->RetrieveCurrentDir();
    auto restore = [&] {
        try {
            FFTPClient->ChangeDir(start);
        } catch (...) {
        }
    };
    try {
        for (const auto &[path, folder] : Paths) {
            if (folder) {
                FTPDeleteDir(path, 0);
                FFTPClient->RemoveDir(path);
            } else {
                FFTPClient->Delete(path);
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return 0;
}

bool TKVFTPEnumerator::SetFileAttributesW(const QString &FileName, int Mode)
{
    CheckFree();
    TCall call(*this);
    if (IsSFTP()) {
        try {
            bool ok = false;
            const uint mode = QString::number(Mode).toUInt(&ok, 8);
            if (!ok || !FSFTPClient) return false;
            TSFTPFileAttributes attributes;
            ResetFileAttributes(attributes);
            attributes.permissions = mode;
            attributes.valid_attribute_flags = SSH_FILEXFER_ATTR_PERMISSIONS;
            FSFTPClient->SetFileAtributes(KVWireName(FileName), &attributes);
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }
    if (!FFTPClient) throw EKVFTPError(QStringLiteral("Not connected."));
    const int code = FFTPClient->Site(QStringLiteral("CHMOD %1 %2").arg(Mode).arg(FileName));
    if (code != 200) throw EKVFTPReplyError(FFTPClient->LastReplyText(), code);
    return true;
}
