/*
 * Implements an SFTP client over a channel that moves raw bytes. Connect or ConnectChannel runs
 * the version handshake and resolves the current folder; every later call needs that to have
 * happened. Each request is sent with a request ID taken from FRequestID and answered by ID
 * through ReceivePacket. Replies that arrive for other IDs still listed in FAwaited wait in FEarly
 * until their request asks for them. On top of that sit folder, file, attribute and time
 * operations, plus uploads and downloads that keep several read or write requests in flight. A
 * transport failure sets FBroken, after which the quiet close and drain steps send nothing more.
 */
#include "remote/SimpleSFTP.h"

#include "remote/SimpleSFTPSSH.h"
#include "shell/KVFileTypes.h"
#include "shell/KVRenameAt.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Simplesftp {

namespace {

// Builds an error text from a fixed prefix and a remote name or handle, made readable by SFTPText.
QString Msg(const char *Prefix, const QByteArray &Name)
{
    return QString::fromLatin1(Prefix) + SFTPText(Name);
}

// Raises an error naming the expected packet type first and the received one second, both as
// numbers.
[[noreturn]] void UnexpectedType(quint8 Expected, quint8 Received)
{
    DoError(QStringLiteral("Unexpected packet type: %1<>%2").arg(Expected).arg(Received));
}

// A local file descriptor that closes itself.
class TLocalFile
{
public:
    // Owns the descriptor it is given; -1 stands for "no file", and Close and the destructor then
    // do nothing.
    explicit TLocalFile(int Fd) : FFd(Fd) {}
    ~TLocalFile() { Close(); }
    TLocalFile(const TLocalFile &) = delete;
    TLocalFile &operator=(const TLocalFile &) = delete;
    int Fd() const { return FFd; }
    // Closes any descriptor already held before taking the new one, so a reopen does not leak the
    // old descriptor.
    void Reset(int Fd)
    {
        Close();
        FFd = Fd;
    }
    // Sets the descriptor to -1 after closing, so an explicit Close followed by the destructor
    // closes only once.
    void Close()
    {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

// Maps a local errno to the program's error code and then to its display text.
QString LocalErrorText(int Err)
{
    return ::KVErrorText(::KVErrnoToError(Err));
}

// Reads up to Size bytes, fewer only at the end of the file; -1 on an error.
qint64 ReadBlock(int Fd, char *Buffer, qint64 Size)
{
    qint64 done = 0;
    // Keeps reading after short reads and signal interruptions, so a result below Size really
    // means end of file; PutFile relies on this to detect the end of its source.
    while (done < Size) {
        const ssize_t n = ::read(Fd, Buffer + done, size_t(Size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Writes all of Size bytes, continuing after partial writes; it returns false on an error or on a
// write that makes no progress, so it cannot loop forever.
bool WriteBlock(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Data += n;
        Size -= n;
    }
    return true;
}

// Opens a download's target by its exact bytes, never through a link and only as a regular file.
int OpenLocalTarget(const QString &Name, bool Create)
{
    const QByteArray path = ::KVEncodeName(Name);
    // Non-blocking, so that a FIFO in the file's place does not hang the open.
    const int flags =
        O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (Create ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR);
    // Mode 0666 applies only when the file is created and is reduced by the process umask.
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) return -1;
    struct stat st;
    // A descriptor that is not a regular file, such as a device or FIFO, is closed again, and
    // EINVAL is left in errno for the caller's message.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // By this point the descriptor is back in blocking mode, so later writes to the file do not
    // return early.
    return fd;
}

} // namespace

// Sets the session fields to their defaults, so they hold sane values before any connection
// exists.
TSimpleSFTP::TSimpleSFTP()
{
    ResetSessionParams();
}

// Closes the channel, if any, when the object goes away.
TSimpleSFTP::~TSimpleSFTP()
{
    Disconnect();
}

// Runs on every connect, so a reused object starts with fresh request IDs, the default separator
// and current folder, no broken mark and no replies left over from the previous connection.
void TSimpleSFTP::ResetSessionParams()
{
    FProtocolVersion = 3;
    FRequestID = 5;
    // The default line ending; Init replaces it when the server sends a "newline" extension.
    FEndOfLine = "\r\n";
    // The largest chunk one read or write request carries in GetFile and PutFile.
    FBufferSize = 32768;
    FRemotePathSeparator = "/";
    FCurrentDir = ".";
    FBroken = false;
    FAwaited.clear();
    FEarly.clear();
}

void TSimpleSFTP::Connect(const QString &Host, const QString &Port, const QString &UserName,
                          const QString &Password)
{
    // An existing connection is closed first, so Connect always starts from a new channel.
    Disconnect();
    TSSHConnectParams params;
    params.Host = Host;
    params.Port = Port;
    params.UserName = UserName;
    params.Password = Password;
    params.KnownHostsFile = KnownHostsFile;
    params.Asker = Asker;
    params.TimeoutMs = int(FTimeout);
    params.OnWait = OnWait;
    // A failure while opening or during the handshake leaves the object disconnected, and the
    // error goes on to the caller.
    try {
        FChannel = TSSHSFTPChannel::Open(params);
        // The reset comes after the channel opens and before Init, so the handshake starts from
        // default IDs and a "." current folder.
        ResetSessionParams();
        Init();
        FConnected = true;
    } catch (...) {
        Disconnect();
        throw;
    }
}

// Takes ownership of a channel that is already open and runs the same reset and handshake as
// Connect, without opening any SSH connection of its own.
void TSimpleSFTP::ConnectChannel(std::unique_ptr<ISFTPChannel> Channel)
{
    Disconnect();
    FChannel = std::move(Channel);
    try {
        ResetSessionParams();
        Init();
        FConnected = true;
    } catch (...) {
        Disconnect();
        throw;
    }
}

// Can be called repeatedly. It leaves FBroken as it is; the next connect clears it.
void TSimpleSFTP::Disconnect()
{
    if (FChannel) {
        FChannel->Close();
        FChannel.reset();
    }
    FConnected = false;
}

// Every condition must hold: connected, not marked broken, a channel present, and a channel that
// reports itself alive.
bool TSimpleSFTP::Alive()
{
    return FConnected && !FBroken && FChannel && FChannel->Alive();
}

void TSimpleSFTP::Init()
{
    // The INIT packet carries no request ID (the false argument) and asks for protocol version 3;
    // the ID counter is still advanced.
    SendPacket(BuildPacket(SSH_FXP_INIT, {TSFTPPacketField::U32(3)}, false, FRequestID));
    ++FRequestID;
    quint32 id = 0;
    // The VERSION reply also has no request ID field, so it is read raw rather than through
    // ReceivePacket.
    const TReply reply = ReceiveRaw(false, id);
    if (reply.Type != SSH_FXP_VERSION) UnexpectedType(SSH_FXP_VERSION, reply.Type);
    // The field readers count positions from 1, so 1 is the first byte of the body.
    int position = 1;
    const quint32 version = GetDWORD(reply.Body, position);
    // A server version above the one asked for is rejected; a lower one is accepted and kept for
    // the session.
    if (version > FProtocolVersion)
        DoError(QStringLiteral("Invalid protocol version: %1<%2").arg(FProtocolVersion).arg(version));
    FProtocolVersion = version;
    const QStringList extensions = ParsePacketStrings(reply.Body, position);
    // Extension data comes as name/value pairs, so the index steps by two; a trailing name without
    // a value is ignored.
    for (int i = 0; i + 1 < extensions.size(); i += 2) {
        if (extensions[i] == QLatin1String("newline")) {
            FEndOfLine = extensions[i + 1].toLocal8Bit();
            break;
        }
    }
    // Resolves the starting "." into an absolute path on the server and checks that it can be
    // opened as a folder.
    FCurrentDir = SetCurrentDir(FCurrentDir);
}

ISFTPChannel &TSimpleSFTP::Channel()
{
    // Throws a transport error instead of dereferencing a missing channel, so callers see "Not
    // connected".
    if (!FChannel) throw ESFTPTransportError(QStringLiteral("Not connected"));
    return *FChannel;
}

// --- packets ----------------------------------------------------------------------------------------

void TSimpleSFTP::SendPacket(const QByteArray &Packet)
{
    if (OnLog) OnLog(this, QStringLiteral("Send Packet: %1, ID: %2").arg(Packet.size()).arg(FRequestID));
    // A transport failure marks the session broken before rethrowing, so CloseQuietly and
    // DrainQuietly later skip traffic on a dead stream.
    try {
        Channel().Send(Packet.constData(), Packet.size());
    } catch (const ESFTPTransportError &) {
        FBroken = true;
        throw;
    }
    if (OnLog) OnLog(this, QStringLiteral("Packet Sent: %1").arg(Packet.size()));
}

// Reads exactly n bytes, waiting up to the timeout with the OnWait hook; a transport failure marks
// the session broken, as sending does.
void TSimpleSFTP::ReceiveBuffer(char *Buffer, qint64 n)
{
    if (OnLog) OnLog(this, QStringLiteral("Receive Packet: %1").arg(n));
    try {
        Channel().ReceiveWaiting(Buffer, n, int(FTimeout), OnWait);
    } catch (const ESFTPTransportError &) {
        FBroken = true;
        throw;
    }
    if (OnLog) OnLog(this, QStringLiteral("Packet Received: %1").arg(n));
}

// Takes the ID and advances the counter before sending, so a failed send still uses up its ID and
// no later request can reuse it.
quint32 TSimpleSFTP::SendRequest(quint8 Type, const std::vector<TSFTPPacketField> &Fields)
{
    const quint32 id = FRequestID;
    const QByteArray packet = BuildPacket(Type, Fields, true, id);
    ++FRequestID;
    SendPacket(packet);
    return id;
}

TSimpleSFTP::TReply TSimpleSFTP::ReceiveRaw(bool CarriesRequestID, quint32 &ID)
{
    char header[5];
    // The header holds the 4-byte length followed by the 1-byte packet type.
    ReceiveBuffer(header, 5);
    int position = 1;
    const quint32 length = GetDWORD(QByteArray::fromRawData(header, 4), position);
    // The length covers the type byte and, when present, the 4-byte ID. For example, a length of 9
    // with an ID leaves a body of 4 bytes.
    const quint32 minimum = CarriesRequestID ? 5 : 1;
    // A length we will not take leaves the stream out of step: the connection is unusable.
    if (length < minimum || length > SFTPMaxPacketLength) {
        FBroken = true;
        throw ESFTPTransportError(QStringLiteral("Invalid packet length from the server: %1").arg(length));
    }
    TReply reply;
    // The type is read from the header only after the length has passed the check.
    reply.Type = quint8(header[4]);
    ID = 0;
    if (CarriesRequestID) {
        char id[4];
        ReceiveBuffer(id, 4);
        position = 1;
        ID = GetDWORD(QByteArray::fromRawData(id, 4), position);
    }
    // A body of zero bytes skips the read entirely, since ReceiveBuffer is not called for it.
    reply.Body.resize(qsizetype(length - minimum));
    if (!reply.Body.isEmpty()) ReceiveBuffer(reply.Body.data(), reply.Body.size());
    return reply;
}

// Returns the reply with the given ID. A reply stashed in FEarly is used first; otherwise packets
// are read until the ID matches.
TSimpleSFTP::TReply TSimpleSFTP::ReceivePacket(quint32 ExpectedID, quint8 ExpectedType)
{
    TReply reply;
    const auto early = FEarly.find(ExpectedID);
    if (early != FEarly.end()) {
        reply = std::move(early->second);
        FEarly.erase(early);
    } else {
        for (;;) {
            quint32 id = 0;
            reply = ReceiveRaw(true, id);
            if (id == ExpectedID) break;
            // A reply for another ID that is still awaited is kept for its own later call. A reply
            // for any other ID is dropped. For example, while waiting for ID 7 with 8 also
            // awaited, an early reply 8 goes into FEarly[8], and ReceivePacket(8) later takes it
            // without reading.
            if (FAwaited.count(id)) FEarly[id] = std::move(reply);
        }
    }
    // The ID stops being awaited once its reply is handed out, so a late duplicate of it is
    // discarded.
    FAwaited.erase(ExpectedID);
    // An ExpectedType of 0 accepts any type; the caller then checks the type itself.
    if (ExpectedType != 0 && reply.Type != ExpectedType) UnexpectedType(ExpectedType, reply.Type);
    return reply;
}

// Sends one request and waits for its reply. The ID is not added to FAwaited, because nothing else
// can read from the stream in between.
TSimpleSFTP::TReply TSimpleSFTP::Request(quint8 Type, const std::vector<TSFTPPacketField> &Fields)
{
    return ReceivePacket(SendRequest(Type, Fields));
}

// The reply must be a STATUS packet; CheckStatus then judges its code, using Message as the text
// of any error.
void TSimpleSFTP::RequestStatus(quint8 Type, const std::vector<TSFTPPacketField> &Fields,
                                const QString &Message)
{
    const TReply reply = Request(Type, Fields);
    if (reply.Type != SSH_FXP_STATUS) UnexpectedType(SSH_FXP_STATUS, reply.Type);
    CheckStatus(reply.Type, reply.Body, Message);
}

// --- folders and paths ------------------------------------------------------------------------------

QByteArray TSimpleSFTP::ValidateRemoteDirName(const QByteArray &Path) const
{
    // Appends the separator unless the path is empty or already ends with it: "/a" becomes "/a/",
    // and "" stays "".
    if (!Path.isEmpty() && !Path.endsWith(FRemotePathSeparator)) return Path + FRemotePathSeparator;
    return Path;
}

QByteArray TSimpleSFTP::SetRealPath(const QByteArray &Path)
{
    // CheckStatus runs before the type test, so a STATUS reply reports the server's reason rather
    // than a bare "unable".
    const TReply reply = Request(SSH_FXP_REALPATH, {TSFTPPacketField::Str(Path)});
    CheckStatus(reply.Type, reply.Body, Msg("Unable to set path: ", Path));
    if (reply.Type == SSH_FXP_NAME) {
        TSFTPFileList list;
        // Only the first name in a NAME reply is used. A reply with no entries, or of any other
        // type, ends in the error below.
        if (ParseFileNamePacket(list, reply.Body, false) > 0) return list.GetFile(0)->FileName;
    }
    DoError(Msg("Unable to set path: ", Path));
}

QByteArray TSimpleSFTP::SetCurrentDir(const QByteArray &DirName)
{
    // An empty name means the current folder. A relative name is joined to it, so with FCurrentDir
    // "/home/u", "docs" becomes "/home/u/docs" before the server resolves it.
    QByteArray path = DirName.isEmpty() ? QByteArray(".") : DirName;
    if (!path.startsWith('/')) path = ValidateRemoteDirName(FCurrentDir) + path;
    const QByteArray resolved = SetRealPath(path);
    // The resolved path is opened and closed as a folder before it is adopted; if either step
    // fails, FCurrentDir keeps its old value.
    CloseDir(OpenDir(resolved));
    FCurrentDir = resolved;
    return resolved;
}

QByteArray TSimpleSFTP::GetCurrentDir()
{
    // Resolves "." against the current folder, so each call is a round trip that also checks the
    // folder still opens.
    return SetCurrentDir(".");
}

QByteArray TSimpleSFTP::OpenDir(const QByteArray &DirName)
{
    // Returns the server's handle for the folder; the caller must close it with CloseDir.
    const TReply reply = Request(SSH_FXP_OPENDIR, {TSFTPPacketField::Str(DirName)});
    const QString message = Msg("Unable to open directory: ", DirName);
    CheckStatus(reply.Type, reply.Body, message);
    if (reply.Type != SSH_FXP_HANDLE) DoError(message);
    int position = 1;
    return GetStringPacketField(reply.Body, position);
}

void TSimpleSFTP::ReadDir(const QByteArray &Handle, TSFTPFileList &List)
{
    List.Clear();
    // The READDIR packet is built once with a single ID, and every round resends it, so
    // ReceivePacket waits on the same ID each time.
    const QByteArray packet = BuildPacket(SSH_FXP_READDIR, {TSFTPPacketField::Str(Handle)}, true, FRequestID);
    const quint32 id = FRequestID++;
    // Each batch asks again with the same packet.
    for (int round = 0;; ++round) {
        // The limits on rounds and entries stop a server that never reaches the end from growing
        // the listing without bound.
        if (round >= MaxReadDirRounds || List.Count() > MaxListEntries)
            DoError(Msg("Unable to read directory: ", Handle) + QStringLiteral(" (the listing is too long)"));
        SendPacket(packet);
        const TReply reply = ReceivePacket(id);
        if (reply.Type == SSH_FXP_NAME) {
            if (ParseFileNamePacket(List, reply.Body, true) == 0)
                return; // a server that keeps answering with nothing would never end the listing
            continue;
        }
        if (reply.Type == SSH_FXP_STATUS) {
            // EOF is the normal end of a listing. Any other status goes to CheckStatus, and if
            // that does not raise, the folder is asked again.
            if (GetStatus(reply.Body) == SSH_FX_EOF) return;
            CheckStatus(reply.Type, reply.Body, Msg("Unable to read directory: ", Handle));
            continue;
        }
        DoError(Msg("Unable to read directory: ", Handle) +
                QStringLiteral(" (Unexpected packet type %1)").arg(reply.Type));
    }
}

// The handle is closed on both paths; after a failure it is closed quietly, so the original error
// reaches the caller rather than a close error.
void TSimpleSFTP::ListDir(const QByteArray &DirName, TSFTPFileList &FileList)
{
    const QByteArray handle = OpenDir(DirName);
    try {
        ReadDir(handle, FileList);
    } catch (...) {
        CloseQuietly(handle);
        throw;
    }
    CloseDir(handle);
}

// --- files ------------------------------------------------------------------------------------------

QByteArray TSimpleSFTP::OpenFile(const QByteArray &FileName, quint32 OpenFlags)
{
    // Opens with the given SSH_FXF flags and an empty attribute block, and returns the handle from
    // the HANDLE reply.
    const TReply reply =
        Request(SSH_FXP_OPEN, {TSFTPPacketField::Str(FileName), TSFTPPacketField::U32(OpenFlags),
                               TSFTPPacketField::Raw(BuildBlankAttributesString(false))});
    const QString message = Msg("Unable to open file: ", FileName);
    CheckStatus(reply.Type, reply.Body, message);
    if (reply.Type != SSH_FXP_HANDLE) DoError(message);
    int position = 1;
    return GetStringPacketField(reply.Body, position);
}

void TSimpleSFTP::CloseFile(const QByteArray &Handle)
{
    // Any status other than the one CheckStatus accepts becomes an error naming the handle.
    const TReply reply = Request(SSH_FXP_CLOSE, {TSFTPPacketField::Str(Handle)});
    CheckStatus(reply.Type, reply.Body, Msg("Unable to close handle: ", Handle));
}

void TSimpleSFTP::CloseQuietly(const QByteArray &Handle)
{
    // A broken stream would never answer, so nothing is sent; SFTP errors from the close are
    // swallowed so they cannot hide an error already under way.
    if (FBroken) return;
    try {
        CloseFile(Handle);
    } catch (const ESFTPError &) {
    }
}

QByteArray TSimpleSFTP::ReadFile(const QByteArray &Handle, qint64 Offset, quint32 Length)
{
    const TReply reply =
        Request(SSH_FXP_READ, {TSFTPPacketField::Str(Handle), TSFTPPacketField::U64(quint64(Offset)),
                               TSFTPPacketField::U32(Length)});
    const QString message = Msg("Unable to read file: ", Handle);
    // A DATA reply may be shorter than Length but never longer. An EOF status gives an empty
    // array, which tells the caller it has reached the end.
    if (reply.Type == SSH_FXP_DATA) {
        int position = 1;
        const QByteArray data = GetStringPacketField(reply.Body, position);
        if (quint32(data.size()) > Length) DoError(message + QStringLiteral(" (more data than asked for)"));
        return data;
    }
    if (reply.Type == SSH_FXP_STATUS) {
        if (GetStatus(reply.Body) == SSH_FX_EOF) return QByteArray();
        CheckStatus(reply.Type, reply.Body, message);
        return QByteArray();
    }
    DoError(message);
}

quint32 TSimpleSFTP::SendWrite(const QByteArray &Handle, qint64 Offset, const char *Data, quint32 Length)
{
    // Sends one write without waiting and returns its ID for matching. Data is wrapped without
    // copying, so it must stay valid while the packet is built.
    return SendRequest(SSH_FXP_WRITE, {TSFTPPacketField::Str(Handle), TSFTPPacketField::U64(quint64(Offset)),
                                       TSFTPPacketField::U32(Length),
                                       TSFTPPacketField::Raw(QByteArray::fromRawData(Data, Length))});
}

void TSimpleSFTP::CheckWriteReply(const TReply &Reply, const QByteArray &Handle)
{
    // A write is answered only by a STATUS packet; any other type is an error.
    if (Reply.Type != SSH_FXP_STATUS) UnexpectedType(SSH_FXP_STATUS, Reply.Type);
    CheckStatus(Reply.Type, Reply.Body, Msg("Unable to write to file: ", Handle));
}

void TSimpleSFTP::WriteFile(const QByteArray &Handle, qint64 Offset, const char *Data, quint32 Length)
{
    // A single synchronous write: send, then wait for its own status.
    CheckWriteReply(ReceivePacket(SendWrite(Handle, Offset, Data, Length)), Handle);
}

bool TSimpleSFTP::FileExists(const QByteArray &FileName)
{
    try {
        const TReply reply = Request(SSH_FXP_STAT, {TSFTPPacketField::Str(FileName)});
        // An ATTRS reply means the name exists; a reply of any other type, other than a status,
        // counts as absent.
        if (reply.Type == SSH_FXP_ATTRS) return true;
        if (reply.Type != SSH_FXP_STATUS) return false;
        // Something the server will not show us is still there; only "no such file" means absent.
        const quint32 code = GetStatus(reply.Body);
        // Besides permission denied, an OK status is also taken to mean the name exists.
        return code == SSH_FX_OK || code == SSH_FX_PERMISSION_DENIED;
    } catch (const ESFTPError &) {
        return false;
    }
}

// Removes a remote file with REMOVE; a status failure raises with the file's name.
void TSimpleSFTP::DeleteFileA(const QByteArray &FileName)
{
    RequestStatus(SSH_FXP_REMOVE, {TSFTPPacketField::Str(FileName)},
                  Msg("Unable to delete file: ", FileName));
}

void TSimpleSFTP::RenameFile(const QByteArray &OldName, const QByteArray &NewName, bool FailIfExists)
{
    // The last field chooses whether an existing target makes the rename fail or gets replaced;
    // the error text names both the old and new names.
    RequestStatus(SSH_FXP_RENAME,
                  {TSFTPPacketField::Str(OldName), TSFTPPacketField::Str(NewName),
                   TSFTPPacketField::U32(FailIfExists ? SFTP_RENAME_FAIL_IF_EXISTS : SFTP_RENAME_REPLACE)},
                  Msg("Unable to rename file: ", OldName) + QStringLiteral(" -> ") + SFTPText(NewName));
}

void TSimpleSFTP::CreateDir(const QByteArray &DirName, PSFTPFileAttributes Attributes)
{
    // Without attributes given, a blank block for a folder is sent and the server picks the
    // defaults.
    const QByteArray attributes =
        Attributes ? BuildAttributesString(*Attributes) : BuildBlankAttributesString(true);
    RequestStatus(SSH_FXP_MKDIR, {TSFTPPacketField::Str(DirName), TSFTPPacketField::Raw(attributes)},
                  Msg("Unable to create directory: ", DirName));
}

void TSimpleSFTP::DeleteDir(const QByteArray &DirName)
{
    // Removes a remote folder with RMDIR; a status failure raises with the folder's name.
    RequestStatus(SSH_FXP_RMDIR, {TSFTPPacketField::Str(DirName)},
                  Msg("Unable to delete directory: ", DirName));
}

// --- attributes, sizes and times --------------------------------------------------------------------

void TSimpleSFTP::InternalGetFileAtributes(quint8 Type, const QByteArray &Name,
                                           TSFTPFileAttributes &Attributes)
{
    // Type is STAT, LSTAT or FSTAT; Name is a path for the first two and a handle for FSTAT.
    const TReply reply = Request(Type, {TSFTPPacketField::Str(Name)});
    const QString message = Msg("Unable to get file attributes: ", Name);
    CheckStatus(reply.Type, reply.Body, message);
    if (reply.Type != SSH_FXP_ATTRS) DoError(message);
    TSFTPFileAttributes read;
    int position = 1;
    ParseFileAttributes(read, reply.Body, position);
    // The file type is derived from the permission bits when the flags say they are present.
    read.file_type = FileTypeOf(read.permissions, read.valid_attribute_flags, QByteArray(), read.file_type);
    // The caller's struct is written only after the whole reply has parsed, so it stays untouched
    // on any error.
    Attributes = read;
}

void TSimpleSFTP::GetFileAtributes(const QByteArray &FileName, TSFTPFileAttributes &Attributes,
                                   bool FollowLink)
{
    // FollowLink picks STAT, which describes a link's target, or LSTAT, which describes the link
    // itself.
    InternalGetFileAtributes(FollowLink ? SSH_FXP_STAT : SSH_FXP_LSTAT, FileName, Attributes);
}

void TSimpleSFTP::GetFileAtributesByHandle(const QByteArray &Handle, TSFTPFileAttributes &Attributes)
{
    InternalGetFileAtributes(SSH_FXP_FSTAT, Handle, Attributes);
}

void TSimpleSFTP::SetFileAtributes(const QByteArray &FileName, PSFTPFileAttributes Attributes)
{
    TSFTPFileAttributes blank;
    // Without attributes, a default-constructed struct is encoded and sent instead.
    const QByteArray block = BuildAttributesString(Attributes ? *Attributes : blank);
    RequestStatus(SSH_FXP_SETSTAT, {TSFTPPacketField::Str(FileName), TSFTPPacketField::Raw(block)},
                  Msg("Unable to set file attributes: ", FileName));
}

qint64 TSimpleSFTP::GetFileSize(const QByteArray &FileName)
{
    TSFTPFileAttributes attributes;
    GetFileAtributes(FileName, attributes, true);
    // A reply without the size flag is an error rather than a size of 0; the path is followed
    // through links.
    if (!(attributes.valid_attribute_flags & SSH_FILEXFER_ATTR_SIZE))
        DoError(QStringLiteral("Unable to get file size"));
    return attributes.size;
}

qint64 TSimpleSFTP::GetFileSizeByHandle(const QByteArray &Handle)
{
    TSFTPFileAttributes attributes;
    GetFileAtributesByHandle(Handle, attributes);
    // The same size check as GetFileSize, applied to an open handle through FSTAT.
    if (!(attributes.valid_attribute_flags & SSH_FILEXFER_ATTR_SIZE))
        DoError(QStringLiteral("Unable to get file size"));
    return attributes.size;
}

void TSimpleSFTP::GetFileTimes(const QByteArray &FileName, qint64 &AccessTime, qint64 &CreateTime,
                               qint64 &ModifyTime)
{
    // All three times start at 0, and only access and modify time are filled, when the reply has
    // ACMODTIME; CreateTime stays 0.
    AccessTime = CreateTime = ModifyTime = 0;
    TSFTPFileAttributes attributes;
    GetFileAtributes(FileName, attributes, true);
    if (attributes.valid_attribute_flags & SSH_FILEXFER_ATTR_ACMODTIME) {
        AccessTime = attributes.atime;
        ModifyTime = attributes.mtime;
    }
}

void TSimpleSFTP::SetFileTimes(const QByteArray &FileName, qint64 AccessTime, qint64 CreateTime,
                               qint64 ModifyTime)
{
    TSFTPFileAttributes attributes;
    // Only the ACMODTIME flag is set, so the server is asked to change just the access and modify
    // times.
    attributes.valid_attribute_flags = SSH_FILEXFER_ATTR_ACMODTIME;
    attributes.atime = AccessTime;
    attributes.createtime = CreateTime;
    attributes.mtime = ModifyTime;
    SetFileAtributes(FileName, &attributes);
}

void TSimpleSFTP::GetLocalFileTimes(const QString &LocalFileName, qint64 &AccessTime, qint64 &CreateTime,
                                    qint64 &ModifyTime)
{
    AccessTime = CreateTime = ModifyTime = 0;
    struct statx st
    {
    };
    // Follows links when reading the local times; a failure raises with the local name.
    if (::statx(AT_FDCWD, ::KVEncodeName(LocalFileName).constData(), 0,
                STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME, &st) != 0)
        DoError(QStringLiteral("Unable to get file times: ") + LocalFileName);
    AccessTime = qint64(st.stx_atime.tv_sec);
    ModifyTime = qint64(st.stx_mtime.tv_sec);
    // The birth time where the file system keeps one, else the change time.
    CreateTime = qint64((st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec);
}

void TSimpleSFTP::SetLocalFileTimes(const QString &LocalFileName, qint64 AccessTime, qint64 CreateTime,
                                    qint64 ModifyTime)
{
    Q_UNUSED(CreateTime); // a creation time cannot be set here
    const QByteArray path = ::KVEncodeName(LocalFileName);
    struct stat st
    {
    };
    // A missing path or a folder is refused before any time is set.
    if (::stat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        DoError(QStringLiteral("Unable to set file times: ") + LocalFileName);
    timespec times[2];
    times[0].tv_sec = AccessTime;
    // A time of 0 becomes UTIME_OMIT, so that time is left as it is; with AccessTime 0, only the
    // modify time changes.
    times[0].tv_nsec = AccessTime ? 0 : UTIME_OMIT;
    times[1].tv_sec = ModifyTime;
    times[1].tv_nsec = ModifyTime ? 0 : UTIME_OMIT;
    ::utimensat(AT_FDCWD, path.constData(), times, 0); // a refusal is not an error of the transfer
}

// --- transfers --------------------------------------------------------------------------------------

void TSimpleSFTP::DrainQuietly(std::vector<TPending> &Pending)
{
    // Waits for each outstanding reply so none is left in the stream for later requests. It stops
    // once the stream is broken, and errors in the replies are ignored.
    for (const TPending &p : Pending) {
        if (FBroken) break;
        try {
            ReceivePacket(p.ID);
        } catch (const ESFTPError &) {
        }
    }
    // Forgets every ID, including any reply already stashed, so nothing left over can be handed to
    // a later request.
    for (const TPending &p : Pending)
        FAwaited.erase(p.ID), FEarly.erase(p.ID);
    Pending.clear();
}

qint64 TSimpleSFTP::PutFile(const QString &LocalFileName, const QByteArray &RemoteFileName,
                            bool PreserveFileTimes, bool Overwrite, bool Append, qint64 SourceStartPos,
                            const TSimpleSFTPProgressCallback &Callback, void *UserData)
{
    // The local file is opened first: a missing source must not empty the remote file.
    quint32 openError = 0;
    // The local file is opened before the remote one, so a missing source never truncates the
    // remote file.
    TLocalFile local(::KVOpenRegularFile(LocalFileName, &openError));
    if (local.Fd() < 0)
        DoError(QStringLiteral("Unable to open local file: %1 (%2)")
                    .arg(LocalFileName, ::KVErrorText(openError)));

    // Overwrite adds CREAT and a non-append upload adds TRUNC. For example, Overwrite false with
    // Append false gives WRITE|TRUNC, so the remote file must already exist.
    quint32 flags = SSH_FXF_WRITE;
    if (Overwrite) flags |= SSH_FXF_CREAT;
    if (!Append) flags |= SSH_FXF_TRUNC;
    const QByteArray handle = OpenFile(RemoteFileName, flags);

    qint64 sent = 0;
    std::vector<TPending> pending;
    try {
        // Appending writes start at the remote file's current size; other uploads start at 0.
        qint64 remotePos = Append ? GetFileSizeByHandle(handle) : 0;
        struct stat st;
        // The local size bounds how much is queued; if fstat fails it is 0, and nothing is sent.
        const qint64 total = ::fstat(local.Fd(), &st) == 0 ? qint64(st.st_size) : 0;
        // A negative start, or a seek that does not land exactly on SourceStartPos, is an error.
        if (SourceStartPos < 0 || ::lseek(local.Fd(), SourceStartPos, SEEK_SET) != SourceStartPos)
            DoError(QStringLiteral("Invalid file position: %1 (%2)").arg(LocalFileName).arg(SourceStartPos));

        // At least one request is always allowed; with a window of 1, the half-window test refills
        // only when nothing is pending.
        const size_t window = size_t(qMax(1, RequestsInFlight));
        QByteArray buffer(qsizetype(FBufferSize), Qt::Uninitialized);
        bool endOfSource = false;
        qint64 queued = 0;
        QByteArray batch;
        for (;;) {
            // Refilled by half a window at a time, sent in one piece: the transport then packs
            // whole frames instead of one short tail per request.
            if (pending.size() <= window / 2) {
                batch.clear();
                // Each refill stops at a full window, at the end of the source, or once total
                // minus SourceStartPos bytes are queued. With a window of 8, up to 8 blocks go out
                // and more are added once 4 or fewer remain.
                while (!endOfSource && pending.size() < window && queued < total - SourceStartPos) {
                    const qint64 n = ReadBlock(local.Fd(), buffer.data(), FBufferSize);
                    if (n < 0)
                        DoError(QStringLiteral("Unable to read local file: %1 (%2)")
                                    .arg(LocalFileName, LocalErrorText(errno)));
                    if (n > 0) {
                        // The ID is taken directly because the packet is built here rather than by
                        // SendRequest. Adding it to FAwaited lets out-of-order replies be kept
                        // until their turn.
                        const quint32 id = FRequestID++;
                        batch += BuildPacket(
                            SSH_FXP_WRITE,
                            {TSFTPPacketField::Str(handle), TSFTPPacketField::U64(quint64(remotePos)),
                             TSFTPPacketField::U32(quint32(n)),
                             TSFTPPacketField::Raw(QByteArray::fromRawData(buffer.constData(), n))},
                            true, id);
                        FAwaited.insert(id);
                        pending.push_back({id, remotePos, quint32(n)});
                        remotePos += n;
                        queued += n;
                    }
                    // A short block means the source has ended, because ReadBlock returns fewer
                    // bytes only at end of file.
                    if (n < qint64(FBufferSize)) endOfSource = true;
                }
                if (!batch.isEmpty()) SendPacket(batch);
            }
            // Finishes once nothing is pending and the refill added nothing more.
            if (pending.empty()) break;
            const TPending done = pending.front();
            pending.erase(pending.begin());
            // Replies are checked in the order the writes were sent; a failed status raises, and
            // the catch below drains the rest.
            CheckWriteReply(ReceivePacket(done.ID), handle);
            sent += done.Length;
            // The callback runs only after full blocks, with the end offset of that write.
            // Returning false drains what is still in flight and aborts.
            if (done.Length == FBufferSize && Callback &&
                !Callback(UserData, done.Offset + done.Length, total)) {
                DrainQuietly(pending);
                DoError(QStringLiteral("File transfer aborted: ") + LocalFileName);
            }
        }
        // The zero-length write marks the end at the final position.
        WriteFile(handle, remotePos, nullptr, 0);
    } catch (...) {
        // Pending replies are drained before the handle is closed, so the close's reply is not
        // mixed up with write replies.
        DrainQuietly(pending);
        local.Close();
        CloseQuietly(handle);
        throw;
    }
    local.Close();
    // After a successful transfer, a failure to close the handle is ignored.
    CloseQuietly(handle);

    // Times are copied only after the handle is closed, and are read from the local file.
    if (PreserveFileTimes) {
        qint64 accessTime = 0, createTime = 0, modifyTime = 0;
        GetLocalFileTimes(LocalFileName, accessTime, createTime, modifyTime);
        SetFileTimes(RemoteFileName, accessTime, createTime, modifyTime);
    }
    return sent;
}

qint64 TSimpleSFTP::GetFile(const QByteArray &RemoteFileName, const QString &LocalFileName,
                            bool PreserveFileTimes, bool Overwrite, bool Append, qint64 SourceStartPos,
                            const TSimpleSFTPProgressCallback &Callback, void *UserData)
{
    // The remote file is opened before the local target is touched, so a missing source never
    // destroys the local file.
    const QByteArray handle = OpenFile(RemoteFileName, SSH_FXF_READ);
    TLocalFile local(-1);
    qint64 localPos = 0;
    qint64 received = 0;
    std::vector<TPending> pending;
    try {
        if (Overwrite) {
            // The very name asked for: a link is removed itself, never what it points at.
            ::unlink(::KVEncodeName(LocalFileName).constData());
            local.Reset(OpenLocalTarget(LocalFileName, true));
        } else {
            // Without Overwrite, the file must already exist, since no create flag is passed.
            // Append moves to its end; otherwise writes start at position 0.
            local.Reset(OpenLocalTarget(LocalFileName, false));
            if (local.Fd() >= 0 && Append) localPos = ::lseek(local.Fd(), 0, SEEK_END);
        }
        if (local.Fd() < 0 || localPos < 0) {
            // errno is saved at once, because the naming check below makes further system calls.
            const int error = errno;
            // A name the drive refuses (a stick) is said as such.
            if (local.Fd() < 0 && Overwrite &&
                ::KVNamingError(error, true, AT_FDCWD, ::KVEncodeName(LocalFileName).constData()) ==
                    KVError::InvalidName)
                DoError(::KVNameNotAcceptedText(LocalFileName));
            DoError(QStringLiteral("Unable to open local file: %1 (%2)")
                        .arg(LocalFileName, LocalErrorText(error)));
        }

        // The remote size is read from the open handle and bounds every read request.
        const qint64 total = GetFileSizeByHandle(handle);
        if (total < 0)
            DoError(Msg("Invalid file position: ", RemoteFileName) +
                    QStringLiteral(" (%1)").arg(SourceStartPos));

        const size_t window = size_t(qMax(1, RequestsInFlight));
        // The number of bytes this download should deliver, counted from SourceStartPos.
        const qint64 expected = total - SourceStartPos;
        qint64 nextOffset = SourceStartPos;
        bool endOfFile = false;
        // Short replies do not end the transfer: the rest is asked for again until the end of file or
        // the expected size.
        for (;;) {
            // Each request is for at most FBufferSize bytes. For a 100000-byte file with 32768
            // bytes per request, they are 32768, 32768, 32768 and 1696 long.
            while (!endOfFile && pending.size() < window && nextOffset < total) {
                const quint32 length = quint32(qMin<qint64>(FBufferSize, total - nextOffset));
                const quint32 id = SendRequest(SSH_FXP_READ, {TSFTPPacketField::Str(handle),
                                                              TSFTPPacketField::U64(quint64(nextOffset)),
                                                              TSFTPPacketField::U32(length)});
                FAwaited.insert(id);
                pending.push_back({id, nextOffset, length});
                nextOffset += length;
            }
            if (pending.empty()) break;
            const TPending done = pending.front();
            pending.erase(pending.begin());
            const TReply reply = ReceivePacket(done.ID);
            const QString message = Msg("Unable to read file: ", handle);
            QByteArray data;
            if (reply.Type == SSH_FXP_DATA) {
                int position = 1;
                data = GetStringPacketField(reply.Body, position);
                if (quint32(data.size()) > done.Length)
                    DoError(message + QStringLiteral(" (more data than asked for)"));
            } else if (reply.Type == SSH_FXP_STATUS) {
                // An EOF status leaves data empty, and the short-reply step below then ends the
                // requests.
                if (GetStatus(reply.Body) != SSH_FX_EOF) CheckStatus(reply.Type, reply.Body, message);
            } else {
                DoError(message);
            }
            if (!data.isEmpty() && !WriteBlock(local.Fd(), data.constData(), data.size()))
                DoError(QStringLiteral("Unable to write local file: %1 (%2)")
                            .arg(LocalFileName, LocalErrorText(errno)));
            localPos += data.size();
            received += data.size();
            // A reply shorter than asked for drops the later requests and resumes at the byte
            // after it. A request at 0 for 32768 that returns 20000 gives nextOffset 20000. An
            // empty reply also stops new requests.
            if (data.size() < qsizetype(done.Length)) {
                // The requests behind this one were for later offsets: forget them and go on from here.
                DrainQuietly(pending);
                if (data.isEmpty()) endOfFile = true;
                nextOffset = done.Offset + data.size();
                // The transfer ends here once the expected byte count has arrived, even if more
                // requests could be made.
                if (received >= expected) break;
                continue;
            }
            // As in PutFile, progress is reported only after full blocks, here with the local
            // position; a false return drains what is pending and aborts.
            if (done.Length == FBufferSize && Callback && !Callback(UserData, localPos, total)) {
                DrainQuietly(pending);
                DoError(Msg("File transfer aborted: ", RemoteFileName));
            }
        }
    } catch (...) {
        // Drains before closing for the same reason as in PutFile; the local file is closed first,
        // leaving whatever was already written.
        DrainQuietly(pending);
        local.Close();
        CloseQuietly(handle);
        throw;
    }
    local.Close();
    CloseQuietly(handle);

    if (PreserveFileTimes) {
        qint64 accessTime = 0, createTime = 0, modifyTime = 0;
        GetFileTimes(RemoteFileName, accessTime, createTime, modifyTime);
        // The remote access and modify times go to the local file; 0 is passed for the creation
        // time, which SetLocalFileTimes does not use.
        SetLocalFileTimes(LocalFileName, accessTime, 0, modifyTime);
    }
    return received;
}

} // namespace Simplesftp
