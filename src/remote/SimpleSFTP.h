#pragma once
// One SFTP version 3 connection over an SSH-2 "sftp" channel: folders, listings, attributes, times,
// and file transfers with resume and a stoppable progress callback. Every call blocks its thread;
// one thread at a time may use an object. Failures raise ESFTPError with one message text.

#include "remote/SimpleSFTPChannel.h"
#include "remote/SimpleSFTPPackets.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace Korvabine {
class IKVAsker;
}

namespace Simplesftp {

class TSimpleSFTP;
using TSimpleSFTPLogEvent = std::function<void(TSimpleSFTP *Sender, const QString &Text)>;
// Answers true to go on, false to stop the transfer.
using TSimpleSFTPProgressCallback = std::function<bool(void *UserData, qint64 Current, qint64 Total)>;

class TSimpleSFTP
{
public:
    TSimpleSFTP();
    ~TSimpleSFTP();
    TSimpleSFTP(const TSimpleSFTP &) = delete;
    TSimpleSFTP &operator=(const TSimpleSFTP &) = delete;

    // Packet log lines (lengths and ids, never contents).
    TSimpleSFTPLogEvent OnLog;
    // Where known server keys are kept, and who is asked about a new one (see TSSHConnectParams).
    QString KnownHostsFile;
    Korvabine::IKVAsker *Asker = nullptr;
    // Asked between short waits for the server while connecting and for each reply; false gives
    // the wait up ("Cancelled.") and leaves the connection unusable. Unset, waits simply block.
    std::function<bool()> OnWait;

    // SSH to Host:Port (decimal text), password login, the "sftp" subsystem, then the protocol start.
    void Connect(const QString &Host, const QString &Port, const QString &UserName, const QString &Password);
    // The protocol start over a stream that is already open (a local sftp-server, a test peer).
    void ConnectChannel(std::unique_ptr<ISFTPChannel> Channel);
    void Disconnect(); // never raises
    bool Connected() const { return FConnected; }
    // A transport failure (a time-out, a cut connection, a wait given up) left the stream out of step.
    bool Broken() const { return FBroken; }
    // Connected, not broken, and the server has not ended the stream meanwhile (asked without
    // waiting).
    bool Alive();

    QByteArray SetCurrentDir(const QByteArray &DirName);
    QByteArray GetCurrentDir();
    void ListDir(const QByteArray &DirName, TSFTPFileList &FileList);
    // False only when the server says there is no such entry, or it cannot be asked; never raises.
    bool FileExists(const QByteArray &FileName);
    qint64 GetFileSize(const QByteArray &FileName);
    void GetFileAtributes(const QByteArray &FileName, TSFTPFileAttributes &Attributes, bool FollowLink);
    void SetFileAtributes(const QByteArray &FileName, PSFTPFileAttributes Attributes);
    // Unix seconds; the creation time is always 0 (version 3 has none).
    void GetFileTimes(const QByteArray &FileName, qint64 &AccessTime, qint64 &CreateTime, qint64 &ModifyTime);
    void SetFileTimes(const QByteArray &FileName, qint64 AccessTime, qint64 CreateTime, qint64 ModifyTime);
    void CreateDir(const QByteArray &DirName, PSFTPFileAttributes Attributes = nullptr);
    void DeleteDir(const QByteArray &DirName);
    void DeleteFileA(const QByteArray &FileName);
    void RenameFile(const QByteArray &OldName, const QByteArray &NewName, bool FailIfExists);

    // Answer the bytes moved by this call. Local names are the program's lossless names; a download
    // never writes through a symbolic link or into anything but a regular file.
    qint64 PutFile(const QString &LocalFileName, const QByteArray &RemoteFileName, bool PreserveFileTimes,
                   bool Overwrite, bool Append, qint64 SourceStartPos,
                   const TSimpleSFTPProgressCallback &Callback = {}, void *UserData = nullptr);
    qint64 GetFile(const QByteArray &RemoteFileName, const QString &LocalFileName, bool PreserveFileTimes,
                   bool Overwrite, bool Append, qint64 SourceStartPos,
                   const TSimpleSFTPProgressCallback &Callback = {}, void *UserData = nullptr);

    // Local file times in Unix seconds; a zero time is left unchanged when setting.
    static void GetLocalFileTimes(const QString &LocalFileName, qint64 &AccessTime, qint64 &CreateTime,
                                  qint64 &ModifyTime);
    static void SetLocalFileTimes(const QString &LocalFileName, qint64 AccessTime, qint64 CreateTime,
                                  qint64 ModifyTime);

    // Requests a transfer keeps outstanding at once (1: each block waits for its reply); an upload
    // tops them up half a window at a time. 128 blocks of 32 KiB keep a loopback or LAN link busy
    // while a loaded machine is slow to run the server; fewer left uploads waiting on replies.
    int RequestsInFlight = 128;
    // A listing that needs more rounds or holds more entries is refused, so a server that answers
    // READDIR without end cannot hold the caller or fill its memory.
    int MaxReadDirRounds = 100000;
    int MaxListEntries = 1000000;

    quint32 Timeout() const { return FTimeout; }
    void SetTimeout(quint32 Milliseconds) { FTimeout = Milliseconds; }
    quint32 ProtocolVersion() const { return FProtocolVersion; }
    quint32 RequestID() const { return FRequestID; }
    QByteArray EndOfLine() const { return FEndOfLine; }
    quint32 BufferSize() const { return FBufferSize; }
    QByteArray CurrentDir() const { return FCurrentDir; }

    // Lower-level requests, used by the transfers and the operations above.
    QByteArray OpenFile(const QByteArray &FileName, quint32 OpenFlags);
    QByteArray OpenDir(const QByteArray &DirName);
    void CloseFile(const QByteArray &Handle);
    void CloseDir(const QByteArray &Handle) { CloseFile(Handle); }
    QByteArray ReadFile(const QByteArray &Handle, qint64 Offset, quint32 Length);
    void ReadDir(const QByteArray &Handle, TSFTPFileList &List);
    void WriteFile(const QByteArray &Handle, qint64 Offset, const char *Data, quint32 Length);
    qint64 GetFileSizeByHandle(const QByteArray &Handle);
    void GetFileAtributesByHandle(const QByteArray &Handle, TSFTPFileAttributes &Attributes);
    QByteArray SetRealPath(const QByteArray &Path);
    QByteArray ValidateRemoteDirName(const QByteArray &Path) const;

private:
    struct TReply
    {
        quint8 Type = 0;
        QByteArray Body;
    };
    struct TPending
    {
        quint32 ID = 0;
        qint64 Offset = 0;
        quint32 Length = 0;
    };

    void ResetSessionParams();
    void Init();
    ISFTPChannel &Channel();
    // Builds the request with the next id, sends it and answers that id.
    quint32 SendRequest(quint8 Type, const std::vector<TSFTPPacketField> &Fields);
    void SendPacket(const QByteArray &Packet);
    void ReceiveBuffer(char *Buffer, qint64 n);
    // One whole packet off the stream.
    TReply ReceiveRaw(bool CarriesRequestID, quint32 &ID);
    // Reads until the reply to the id arrives; replies to other ids are dropped unless awaited.
    TReply ReceivePacket(quint32 ExpectedID, quint8 ExpectedType = 0);
    TReply Request(quint8 Type, const std::vector<TSFTPPacketField> &Fields);
    void RequestStatus(quint8 Type, const std::vector<TSFTPPacketField> &Fields, const QString &Message);
    void InternalGetFileAtributes(quint8 Type, const QByteArray &Name, TSFTPFileAttributes &Attributes);
    quint32 SendWrite(const QByteArray &Handle, qint64 Offset, const char *Data, quint32 Length);
    void CheckWriteReply(const TReply &Reply, const QByteArray &Handle);
    // Reads and forgets the replies of requests still outstanding, so the stream stays in step.
    void DrainQuietly(std::vector<TPending> &Pending);
    void CloseQuietly(const QByteArray &Handle);

    std::unique_ptr<ISFTPChannel> FChannel;
    quint32 FTimeout = 60000;
    quint32 FProtocolVersion = 3;
    quint32 FRequestID = 5;
    QByteArray FEndOfLine;
    quint32 FBufferSize = 32768;
    QByteArray FRemotePathSeparator;
    QByteArray FCurrentDir;
    bool FConnected = false;
    bool FBroken = false; // the stream failed; cleanup requests would only wait
    std::set<quint32> FAwaited;
    std::map<quint32, TReply> FEarly;
};

} // namespace Simplesftp
