#pragma once
// A small FTP client over blocking QTcpSocket: one control connection, passive (EPSV, then PASV)
// or active (EPRT, then PORT) data connections, binary transfers with restart, listings and the
// folder and file commands. Every call blocks the calling thread; the object belongs to the thread
// that connected it. Failures raise EKVFTPError; a refusal by the server raises EKVFTPReplyError.
// A reply, a connection and a listing each have an overall deadline, so a server that keeps a
// line alive one byte at a time still ends in a time-out; a caller can give any wait up.

#include "remote/KVFTPListing.h"
#include "remote/KVRemoteError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QTcpSocket;

namespace Korvabine {

class EKVFTPError : public EKVRemoteError
{
public:
    explicit EKVFTPError(const QString &Message, int ReplyCode = 0, bool Refused = false);
    int ReplyCode() const { return FReplyCode; }

private:
    int FReplyCode;
};

// The server answered with a 4xx or 5xx reply; the connection is still usable.
class EKVFTPReplyError : public EKVFTPError
{
public:
    explicit EKVFTPReplyError(const QString &Message, int ReplyCode = 0)
        : EKVFTPError(Message, ReplyCode, true)
    {}
};

// Get found the local file and was asked neither to overwrite nor to resume.
class EKVFTPFileAlreadyExists : public EKVFTPError
{
public:
    using EKVFTPError::EKVFTPError;
};

// A local file could not be read or written; the connection is still usable.
class EKVFTPLocalError : public EKVFTPError
{
public:
    explicit EKVFTPLocalError(const QString &Message) : EKVFTPError(Message, 0, true) {}
};

// A name the connection's encoding cannot carry; nothing was sent and the connection is usable.
class EKVFTPNameError : public EKVFTPReplyError
{
public:
    using EKVFTPReplyError::EKVFTPReplyError;
};

// The caller gave a wait up (OnWait answered false); the connection is closed.
class EKVFTPCancelled : public EKVFTPError
{
public:
    using EKVFTPError::EKVFTPError;
};

// Thrown by a work handler to stop the running transfer; the client sends ABOR and lets it pass.
class EKVFTPAbort : public EKVFTPError
{
public:
    EKVFTPAbort() : EKVFTPError(QString()) {}
};

// Received is true for server replies, false for commands sent (the password never appears).
using TKVFTPLogEvent = std::function<void(const QString &Line, bool Received)>;
using TKVFTPWorkBeginEvent = std::function<void(qint64 Size)>; // -1 when unknown
using TKVFTPWorkEvent = std::function<void(qint64 Count)>;     // bytes of this transfer so far
using TKVFTPWorkEndEvent = std::function<void()>;

class TKVFTPClient
{
public:
    TKVFTPClient();
    ~TKVFTPClient();
    TKVFTPClient(const TKVFTPClient &) = delete;
    TKVFTPClient &operator=(const TKVFTPClient &) = delete;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    bool Passive = false;
    // Milliseconds for a whole reply, for opening a connection and for each wait for data; a listing
    // may take longer only while it keeps arriving at MinListingRate.
    int Timeout = 30000;
    static constexpr qint64 MinListingRate = 4096; // bytes a second
    qint64 MaxListingBytes = 128ll << 20;          // a longer listing is refused

    TKVFTPLogEvent OnLog;
    TKVFTPWorkBeginEvent OnWorkBegin;
    TKVFTPWorkEvent OnWork;
    TKVFTPWorkEndEvent OnWorkEnd;
    // Called about every 50 ms while the client waits for the server; answering false gives the
    // wait up with EKVFTPCancelled. Unset, each wait simply blocks until it ends.
    std::function<bool()> OnWait;

    // Copies where and how to connect (not the connection itself).
    void AssignSettings(const TKVFTPClient &Other);

    // Connects, logs in (as "anonymous" without a user name), asks the features, takes UTF-8 when
    // offered (whatever the answer to OPTS UTF8 ON), binary type. A port outside 1..65535 is refused.
    void Connect();
    // QUIT when connected, then closes; never raises.
    void Disconnect();
    bool Connected() const;
    // Raises EKVFTPError when the server has closed the control connection.
    void CheckForGracefulDisconnect();

    bool UTF8() const { return FUTF8; }
    bool ResumeSupported() const { return FRestStream; }
    bool MachineListing() const { return FMLSD; }

    QString RetrieveCurrentDir();
    void ChangeDir(const QString &Path);
    void ChangeDirUp();
    // Raw lines of a listing of Path (empty: the current folder). With Details the machine form
    // is used when the server offers it (Machine tells); without, bare names (NLST).
    QStringList List(const QString &Path, bool Details, bool *Machine = nullptr);
    // A listing with details, parsed; unsafe names are logged and left out.
    TKVFTPListing ListParsed(const QString &Path = QString());
    void MakeDir(const QString &Path);
    void RemoveDir(const QString &Path);
    void Delete(const QString &Path);
    void Rename(const QString &OldName, const QString &NewName);
    qint64 Size(const QString &Path);              // -1 when the server does not tell
    TKVFileTime ModifiedTime(const QString &Path); // UTC; 0 when the server does not tell
    void Noop();
    // Sends a SITE command; the reply code.
    int Site(const QString &Command);
    // Sends a raw command; raises EKVFTPReplyError unless the reply code is one of Expected
    // (empty: any reply below 400). Answers the reply code.
    int SendCmd(const QString &Command, const QList<int> &Expected = {});
    QString LastReplyText() const { return FLastReply; }

    // Downloads into a local file. Without Overwrite and Resume an existing file raises
    // EKVFTPFileAlreadyExists; Resume continues the local file from its size. A transfer that
    // ends early raises, so a short file is never taken as complete.
    void Get(const QString &RemotePath, const QString &LocalPath, bool Overwrite, bool Resume);
    // Uploads from StartPos of the local file; Append adds to the remote file (APPE).
    void Put(const QString &LocalPath, const QString &RemotePath, bool Append, qint64 StartPos = 0);
    // ABOR on the control connection (after a transfer was stopped).
    void Abort();

    // Bytes of the wire form of a text, and back: UTF-8 when the server offers it (bytes that are not
    // UTF-8 survive the round trip as in local names), else Latin-1.
    QByteArray Encode(const QString &Text) const;
    QString Decode(const QByteArray &Bytes) const;
    // Whether the text reaches the server unchanged; a command with a name that does not is refused
    // with EKVFTPNameError, never sent with stand-in characters.
    bool CanCarry(const QString &Text) const;

private:
    struct TReply
    {
        int Code = 0;
        QString Text;
    };

    enum class TWait { Ready, Closed, Expired };
    // Runs Step (which waits at most the milliseconds it is given and answers 1 ready, -1 closed,
    // 0 not yet) until it is done or Deadline passes, asking OnWait between short steps.
    TWait Await(const QDeadlineTimer &Deadline, const std::function<int(int)> &Step);
    TWait AwaitReadable(QTcpSocket &Socket, const QDeadlineTimer &Deadline);
    // Writes everything queued on Socket (or down to Keep bytes); raises on a time-out.
    void AwaitWritten(QTcpSocket &Socket, qint64 Keep = 0);
    [[noreturn]] void Cancelled();
    // Asks OnWait whether to go on, at most once every short step.
    void AskCaller();

    void SendLine(const QString &Line);
    TReply ReadReply();
    TReply Command(const QString &Line);
    // A command whose reply must be one of Expected (empty: below 400).
    TReply CommandExpect(const QString &Line, const QList<int> &Expected = {});
    QString CommandWith(const QString &Verb, const QString &Argument) const;
    [[noreturn]] void RaiseReply(const TReply &Reply) const;
    [[noreturn]] void Fail(const QString &Message);

    // Opens the data connection for a command and checks its preliminary reply.
    std::unique_ptr<QTcpSocket> OpenData(const QString &Line, TReply &Reply);
    QByteArray ReadAllData(const QString &Line);
    // After the data connection: the final reply, which must say the transfer is complete.
    void FinishTransfer();
    void AbortTransfer(std::unique_ptr<QTcpSocket> &Data);

    std::unique_ptr<QTcpSocket> FSocket;
    QByteArray FPending; // received control bytes not yet read as lines
    QString FLastReply;
    bool FUTF8 = false;
    bool FRestStream = false;
    bool FMLSD = false;
    bool FNoEPSV = false;
    bool FNoEPRT = false;
    QElapsedTimer FAsked;
};

} // namespace Korvabine
