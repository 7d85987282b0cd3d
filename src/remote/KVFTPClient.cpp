/*
 * A blocking FTP client over a QTcpSocket control connection. Connect logs in and reads FEAT;
 * after that, commands go out through SendLine and replies come back through ReadReply, which
 * keeps unread bytes in FPending across calls. Every wait runs through Await, in slices of at most
 * 50 ms when OnWait is set, so the caller's events run; a false from OnWait aborts the socket and
 * throws EKVFTPCancelled. Each transfer opens its own data connection (EPSV/PASV or EPRT/PORT),
 * moves bytes through a fixed buffer and ends with the server's closing reply. A broken exchange
 * drops the control socket; a failed data exchange sends ABOR to bring the control connection back
 * in step.
 */
#include "remote/KVFTPClient.h"

#include "remote/KVFTPPath.h"
#include "shell/KVRenameAt.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine {

namespace {
// Control lines longer than this, or replies of more lines, are not a server speaking FTP.
constexpr qsizetype MaxLineLength = 64 * 1024;
constexpr int MaxReplyLines = 100000;
// Size of each read from the data socket or the local file in Get and Put; Get lets the socket
// buffer four of these.
constexpr qint64 BlockSize = 256 * 1024;
// Put stops writing once more than this many bytes wait unsent on the data socket, so a large file
// is never queued in memory whole.
constexpr qint64 SendAhead = 1024 * 1024;
// How often a waiting client asks its caller whether to go on.
constexpr int WaitStepMs = 50;

// Without a user name the login is anonymous FTP's; its password is by custom an address of the
// user's, which servers do not check: a placeholder that names nobody, as other clients send.
const char *const AnonymousUser = "anonymous";
const char *const AnonymousPassword = "anonymous@";

// Owns a POSIX descriptor and closes it when destroyed, unless Release has handed it on; a
// negative value means none.
class TFileDescriptor
{
public:
    explicit TFileDescriptor(int Fd) : FFd(Fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return FFd; }
    int Release()
    {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

private:
    int FFd;
};

// Writes the whole buffer, going on after short writes and retrying after EINTR; any other error
// returns false with errno left as write set it.
bool WriteAll(int Fd, const char *Data, qint64 Size)
{
    while (Size > 0) {
        const ssize_t n = ::write(Fd, Data, size_t(Size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Data += n;
        Size -= n;
    }
    return true;
}
} // namespace

EKVFTPError::EKVFTPError(const QString &Message, int ReplyCode, bool Refused)
    : EKVRemoteError(Message, Refused), FReplyCode(ReplyCode)
{}

TKVFTPClient::TKVFTPClient() = default;

TKVFTPClient::~TKVFTPClient()
{
    Disconnect();
}

// Copies only the connection settings: not the socket, the buffered bytes or the features learned
// from FEAT.
void TKVFTPClient::AssignSettings(const TKVFTPClient &Other)
{
    Host = Other.Host;
    Port = Other.Port;
    Username = Other.Username;
    Password = Other.Password;
    Passive = Other.Passive;
    Timeout = Other.Timeout;
}

// With UTF-8, names go through KVEncodeName; otherwise through Latin-1, where characters outside
// it do not survive, which CanCarry detects.
QByteArray TKVFTPClient::Encode(const QString &Text) const
{
    return FUTF8 ? KVEncodeName(Text) : Text.toLatin1();
}

QString TKVFTPClient::Decode(const QByteArray &Bytes) const
{
    // Latin-1 without UTF-8: every byte maps to one character and back, so names survive.
    return FUTF8 ? KVDecodeName(Bytes) : QString::fromLatin1(Bytes);
}

// True when Text comes back unchanged after encoding and decoding, that is, when the server's
// encoding can hold every character; CommandWith and SendCmd refuse the text otherwise.
bool TKVFTPClient::CanCarry(const QString &Text) const
{
    return Decode(Encode(Text)) == Text;
}

void TKVFTPClient::AskCaller()
{
    // Asked by the clock, not by the data: a server that sends a byte now and then must not keep
    // the caller from its events.
    if (!OnWait || (FAsked.isValid() && FAsked.elapsed() < WaitStepMs)) return;
    // The clock restarts before asking, so OnWait runs at most once every WaitStepMs, however
    // often waits begin.
    FAsked.start();
    // Cancelled throws, so a false here ends the waiting call.
    if (!OnWait()) Cancelled();
}

// Repeats Step until it reports ready (positive) or closed (negative), or the deadline passes;
// Step gets the milliseconds it may block. The caller is asked before each slice, so a cancel is
// noticed before blocking. With OnWait each slice is at most 50 ms; without it, one slice takes
// the whole remaining time.
TKVFTPClient::TWait TKVFTPClient::Await(const QDeadlineTimer &Deadline, const std::function<int(int)> &Step)
{
    for (;;) {
        AskCaller();
        const qint64 left = Deadline.remainingTime();
        const int slice = int(OnWait ? std::clamp<qint64>(left, 0, WaitStepMs) : std::max<qint64>(left, 0));
        const int state = Step(slice);
        if (state > 0) return TWait::Ready;
        if (state < 0) return TWait::Closed;
        if (Deadline.hasExpired()) return TWait::Expired;
    }
}

// Returns at once when bytes are already buffered. Otherwise it waits, and reports Closed once the
// socket leaves the connected state; callers then still drain what remains.
TKVFTPClient::TWait TKVFTPClient::AwaitReadable(QTcpSocket &Socket, const QDeadlineTimer &Deadline)
{
    if (Socket.bytesAvailable() > 0) return TWait::Ready;
    return Await(Deadline, [&Socket](int Ms) {
        if (Socket.waitForReadyRead(Ms) || Socket.bytesAvailable() > 0) return 1;
        return Socket.state() == QAbstractSocket::ConnectedState ? 0 : -1;
    });
}

// Blocks until at most Keep bytes wait unsent (none with the default), with a new Timeout deadline
// for each round. A time-out or close raises through Fail, which also drops the control connection
// when Socket is a data socket.
void TKVFTPClient::AwaitWritten(QTcpSocket &Socket, qint64 Keep)
{
    while (Socket.bytesToWrite() > Keep) {
        // Each write that moves on restarts the clock: a slow link is not a dead one.
        const TWait state = Await(QDeadlineTimer(Timeout), [&Socket, Keep](int Ms) {
            // The caller's events may have written them meanwhile.
            if (Socket.bytesToWrite() <= Keep || Socket.waitForBytesWritten(Ms)) return 1;
            return Socket.state() == QAbstractSocket::ConnectedState ? 0 : -1;
        });
        if (state != TWait::Ready) Fail(Socket.errorString());
    }
}

void TKVFTPClient::Cancelled()
{
    // A wait given up in the middle of an exchange leaves the connection out of step.
    if (FSocket) FSocket->abort();
    // The socket is dropped and FPending cleared, so leftover bytes of the broken exchange are
    // never read as the next reply; Connected is false afterwards.
    FSocket.reset();
    FPending.clear();
    throw EKVFTPCancelled(QStringLiteral("Cancelled."));
}

bool TKVFTPClient::Connected() const
{
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TKVFTPClient::Fail(const QString &Message)
{
    // The control connection is out of step after a broken exchange; nothing more is sent on it.
    if (FSocket) FSocket->abort();
    FSocket.reset();
    FPending.clear();
    throw EKVFTPError(Message);
}

// A reply error leaves the connection open: the server answered in step, so callers can send
// further commands.
void TKVFTPClient::RaiseReply(const TReply &Reply) const
{
    throw EKVFTPReplyError(Reply.Text, Reply.Code);
}

void TKVFTPClient::Connect()
{
    // Each connect starts from a fresh socket and clears every feature FEAT set last time, so a
    // connection to another server does not inherit them.
    Disconnect();
    FUTF8 = FRestStream = FMLSD = FNoEPSV = FNoEPRT = false;
    if (Port < 1 || Port > 65535) throw EKVFTPError(QStringLiteral("Invalid port: %1").arg(Port));
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->connectToHost(Host, quint16(Port));
    QTcpSocket &socket = *FSocket;
    // The connect attempt gets one Timeout deadline; a socket back in UnconnectedState means the
    // attempt failed, so the wait ends at once with its error text.
    const TWait connected = Await(QDeadlineTimer(Timeout), [&socket](int Ms) {
        if (socket.waitForConnected(Ms)) return 1;
        return socket.state() == QAbstractSocket::UnconnectedState ? -1 : 0;
    });
    if (connected != TWait::Ready) {
        const QString error =
            connected == TWait::Expired ? QStringLiteral("Connection timed out.") : FSocket->errorString();
        // No QUIT is sent, as no session exists yet.
        FSocket.reset();
        throw EKVFTPError(error);
    }
    TReply reply = ReadReply();
    // 220 is the greeting; anything else, such as a 421 from a busy server, ends the connection
    // and raises the server's words.
    if (reply.Code != 220) {
        Disconnect();
        RaiseReply(reply);
    }
    // With no user name the login is anonymous. The anonymous password is used only when the
    // password is empty and the user is "anonymous" in any letter case.
    const QString user = Username.isEmpty() ? QLatin1String(AnonymousUser) : Username;
    const bool anonymous = user.compare(QLatin1String(AnonymousUser), Qt::CaseInsensitive) == 0;
    reply = Command(CommandWith(QStringLiteral("USER"), user));
    // 331 and 332 ask for a password; a server that logs in on USER alone answers 230, and PASS is
    // skipped. Both 230 and 202 count as logged in.
    if (reply.Code == 331 || reply.Code == 332)
        reply = Command(CommandWith(QStringLiteral("PASS"), Password.isEmpty() && anonymous
                                                                ? QLatin1String(AnonymousPassword)
                                                                : Password));
    if (reply.Code != 230 && reply.Code != 202) {
        Disconnect();
        RaiseReply(reply);
    }
    bool modeFact = false;
    // A FEAT reply lists one feature per line; any code but 211 leaves every feature off, so the
    // plain commands are used. A line " MLST type*;size*;modify*;UNIX.mode;" sets FMLSD and, once
    // upper-cased, modeFact.
    reply = Command(QStringLiteral("FEAT"));
    if (reply.Code == 211) {
        for (const QString &line : reply.Text.split(QLatin1Char('\n'))) {
            const QString feature = line.trimmed().toUpper();
            if (feature == QLatin1String("UTF8"))
                FUTF8 = true;
            else if (feature.startsWith(QLatin1String("REST STREAM")))
                FRestStream = true;
            else if (feature.startsWith(QLatin1String("MLST"))) {
                FMLSD = true;
                modeFact = feature.contains(QLatin1String("UNIX.MODE"));
            }
        }
    }
    // The permission text needs the mode, which servers may leave out of machine listings unasked.
    if (FMLSD && modeFact) Command(QStringLiteral("OPTS MLST type;size;modify;unix.mode;"));
    // A server that lists UTF8 speaks it (some refuse the OPTS as needless); dropping to Latin-1 then
    // would send other names than the user's.
    if (FUTF8) Command(QStringLiteral("OPTS UTF8 ON"));
    // Binary type, so bytes arrive unchanged and SIZE and REST offsets match the file; a refusal
    // raises.
    CommandExpect(QStringLiteral("TYPE I"));
}

// Sends QUIT and waits at most 2 s for a reply, ignoring every failure, then aborts; when never
// connected it does nothing.
void TKVFTPClient::Disconnect()
{
    if (!FSocket) return;
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        try {
            SendLine(QStringLiteral("QUIT"));
            FSocket->waitForReadyRead(qMin(Timeout, 2000));
        } catch (...) {
        }
    }
    // SendLine may have gone through Fail, which already dropped the socket, hence the check.
    if (FSocket) FSocket->abort();
    FSocket.reset();
    FPending.clear();
}

// Checks between calls whether the server went away. The zero wait only lets arrived bytes and a
// close be noticed, so the call does not block.
void TKVFTPClient::CheckForGracefulDisconnect()
{
    if (!FSocket) throw EKVFTPError(QStringLiteral("Not connected."));
    // Whatever the server said unasked (a 421 before it hung up) is read and dropped.
    FSocket->waitForReadyRead(0);
    if (FSocket->state() != QAbstractSocket::ConnectedState)
        Fail(QStringLiteral("Connection closed gracefully."));
    if (FSocket->bytesAvailable() > 0) {
        FPending += FSocket->readAll();
        // Only a complete line is read as a reply, so ReadReply has at least its first line at
        // hand; a partial line stays in FPending.
        if (FPending.contains('\n')) {
            const TReply reply = ReadReply();
            if (reply.Code == 421) Fail(reply.Text);
        }
    }
}

// Every command goes out here. A PASS line is logged masked; the line is encoded for the server,
// ended with CRLF, and the call waits until all of it is written.
void TKVFTPClient::SendLine(const QString &Line)
{
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        Fail(QStringLiteral("Not connected."));
    if (OnLog) {
        const bool secret = Line.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive);
        OnLog(secret ? QStringLiteral("PASS ***") : Line, false);
    }
    const QByteArray bytes = Encode(Line) + "\r\n";
    FSocket->write(bytes);
    AwaitWritten(*FSocket);
}

// Reads one reply of one or more lines. The first line fixes the three-digit code; a dash after
// the code starts a multi-line reply, which ends at a line beginning with the same code and a
// space. "211-Features:", " UTF8", "211 End" gives code 211 and the text "Features:\n UTF8\nEnd".
TKVFTPClient::TReply TKVFTPClient::ReadReply()
{
    TReply reply;
    QStringList lines;
    QByteArray code;
    // The whole reply, however many lines, has one deadline: a trickle does not keep it alive.
    const QDeadlineTimer deadline(Timeout);
    for (;;) {
        qsizetype eol;
        while ((eol = FPending.indexOf('\n')) < 0) {
            // Stops the read once more than MaxLineLength bytes wait without a line end, so
            // FPending cannot grow without bound.
            if (FPending.size() > MaxLineLength) Fail(QStringLiteral("The server sent an overlong line."));
            if (!FSocket) Fail(QStringLiteral("Not connected."));
            switch (AwaitReadable(*FSocket, deadline)) {
            case TWait::Expired:
                Fail(QStringLiteral("The server did not answer in time."));
            // A closed socket may still hold bytes that arrived before the close; only an empty
            // one ends the reply.
            case TWait::Closed:
                if (FSocket->bytesAvailable() == 0) Fail(QStringLiteral("Connection closed."));
                break;
            case TWait::Ready:
                break;
            }
            FPending += FSocket->readAll();
        }
        QByteArray raw = FPending.left(eol);
        // The line and its LF leave the buffer; any bytes after it stay for the next reply.
        FPending.remove(0, eol + 1);
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = Decode(raw);
        if (OnLog) OnLog(line, true);
        if (lines.size() >= MaxReplyLines) Fail(QStringLiteral("The server sent an overlong reply."));
        // The first line must start with three digits; a line holding just the code is a whole
        // reply.
        if (code.isEmpty()) {
            if (raw.size() < 3 || !std::isdigit(uchar(raw[0])) || !std::isdigit(uchar(raw[1])) ||
                !std::isdigit(uchar(raw[2])))
                Fail(QStringLiteral("The server's reply is not understood: ") + line);
            code = raw.left(3);
            lines << line.mid(4);
            if (raw.size() == 3 || raw[3] != '-') break;
            continue;
        }
        // Inner lines of a multi-line reply are kept whole, even ones that start with the code and
        // a dash.
        if (raw.startsWith(code) && (raw.size() == 3 || raw[3] == ' ')) {
            lines << line.mid(4);
            break;
        }
        lines << line;
    }
    reply.Code = code.toInt();
    reply.Text = lines.join(QLatin1Char('\n'));
    // FLastReply keeps the text of the latest reply, whatever its code.
    FLastReply = reply.Text;
    return reply;
}

TKVFTPClient::TReply TKVFTPClient::Command(const QString &Line)
{
    SendLine(Line);
    return ReadReply();
}

TKVFTPClient::TReply TKVFTPClient::CommandExpect(const QString &Line, const QList<int> &Expected)
{
    const TReply reply = Command(Line);
    // With no expected codes, any code below 400 passes; otherwise only the listed codes pass, so
    // PWD's 257 is the only answer it takes.
    if (Expected.isEmpty() ? reply.Code >= 400 : !Expected.contains(reply.Code)) RaiseReply(reply);
    return reply;
}

QString TKVFTPClient::CommandWith(const QString &Verb, const QString &Argument) const
{
    // A line break inside an argument would start a second command of the caller's choosing.
    if (!KVIsSafeCommandText(Argument))
        throw EKVFTPError(QStringLiteral("The name holds a line break and cannot be sent: ") +
                          QString(Argument)
                              .replace(QLatin1Char('\r'), QLatin1Char(' '))
                              .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    // Without UTF-8 a name of other letters would reach the server as question marks, and another
    // file than the user's would be written, read or removed.
    if (!CanCarry(Argument))
        throw EKVFTPNameError(QStringLiteral("The name cannot be sent in this server's encoding: ") +
                              Argument);
    // An empty argument sends the bare verb, as LIST and NLST take it for the current folder.
    return Argument.isEmpty() ? Verb : Verb + QLatin1Char(' ') + Argument;
}

QString TKVFTPClient::RetrieveCurrentDir()
{
    const TReply reply = CommandExpect(QStringLiteral("PWD"), {257});
    // 257 "/a ""quoted"" folder" is the current folder.
    const qsizetype open = reply.Text.indexOf(QLatin1Char('"'));
    // A reply without quotes is taken whole, trimmed.
    if (open < 0) return reply.Text.trimmed();
    QString path;
    for (qsizetype i = open + 1; i < reply.Text.size(); ++i) {
        if (reply.Text[i] == QLatin1Char('"')) {
            // A doubled quote stands for one quote in the path, and a single one ends it, so any
            // words after the path are ignored; a path that is never closed runs to the end of the
            // reply.
            if (i + 1 < reply.Text.size() && reply.Text[i + 1] == QLatin1Char('"')) {
                path += QLatin1Char('"');
                ++i;
                continue;
            }
            break;
        }
        path += reply.Text[i];
    }
    return path;
}

void TKVFTPClient::ChangeDir(const QString &Path)
{
    CommandExpect(CommandWith(QStringLiteral("CWD"), Path));
}

void TKVFTPClient::ChangeDirUp()
{
    CommandExpect(QStringLiteral("CDUP"));
}

void TKVFTPClient::MakeDir(const QString &Path)
{
    CommandExpect(CommandWith(QStringLiteral("MKD"), Path));
}

void TKVFTPClient::RemoveDir(const QString &Path)
{
    CommandExpect(CommandWith(QStringLiteral("RMD"), Path));
}

void TKVFTPClient::Delete(const QString &Path)
{
    CommandExpect(CommandWith(QStringLiteral("DELE"), Path));
}

void TKVFTPClient::Rename(const QString &OldName, const QString &NewName)
{
    // Both command lines are built before RNFR is sent, so a name the server cannot take fails
    // before anything is marked for renaming; RNFR must answer 350 before RNTO follows.
    const QString to = CommandWith(QStringLiteral("RNTO"), NewName);
    CommandExpect(CommandWith(QStringLiteral("RNFR"), OldName), {350});
    CommandExpect(to);
}

qint64 TKVFTPClient::Size(const QString &Path)
{
    // Gives -1 instead of raising when the server gives no size (any code but 213) or the number
    // does not parse; the connection stays in step, as the reply was read.
    const TReply reply = Command(CommandWith(QStringLiteral("SIZE"), Path));
    if (reply.Code != 213) return -1;
    bool ok = false;
    const qint64 size = reply.Text.trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

TKVFileTime TKVFTPClient::ModifiedTime(const QString &Path)
{
    // Reads MDTM's 14 digits of date and time as UTC, ignoring anything after them such as
    // fractions of a second; any other code, or a time that does not parse, gives 0.
    const TReply reply = Command(CommandWith(QStringLiteral("MDTM"), Path));
    if (reply.Code != 213) return 0;
    const QString text = reply.Text.trimmed();
    const QDateTime when(QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd")),
                         QTime::fromString(text.mid(8, 6), QStringLiteral("HHmmss")), Qt::UTC);
    return when.isValid() ? KVFileTime::FromDateTime(when) : 0;
}

void TKVFTPClient::Noop()
{
    CommandExpect(QStringLiteral("NOOP"));
}

int TKVFTPClient::Site(const QString &Command)
{
    // Returns the reply code without raising, so the caller judges the answer; the SITE argument
    // passes the same checks as a name.
    return this->Command(CommandWith(QStringLiteral("SITE"), Command)).Code;
}

// A raw line passes the line-break and encoding checks as a whole before it is sent; Expected
// works as in CommandExpect.
int TKVFTPClient::SendCmd(const QString &Line, const QList<int> &Expected)
{
    if (!KVIsSafeCommandText(Line)) throw EKVFTPError(QStringLiteral("The command holds a line break."));
    if (!CanCarry(Line))
        throw EKVFTPNameError(QStringLiteral("The command cannot be sent in this server's encoding: ") +
                              Line);
    return CommandExpect(Line, Expected).Code;
}

// Sets up the data connection for Line and sends it: in passive mode this client connects to the
// server, in active mode it listens and waits for the server. On success, Reply holds the 125 or
// 150 preliminary reply and the returned socket is connected.
std::unique_ptr<QTcpSocket> TKVFTPClient::OpenData(const QString &Line, TReply &Reply)
{
    if (!FSocket) Fail(QStringLiteral("Not connected."));
    const QHostAddress peer = FSocket->peerAddress();
    auto data = std::make_unique<QTcpSocket>();
    if (Passive) {
        quint16 port = 0;
        // EPSV is tried first. A 5xx reply marks it unsupported for the rest of the session, so
        // PASV is used directly after that; any other reply that gives no port raises.
        if (!FNoEPSV) {
            const TReply epsv = Command(QStringLiteral("EPSV"));
            // An EPSV reply carries the port between one delimiter repeated three times and once
            // more: "(|||6446|)" gives 6446.
            static const QRegularExpression re(QStringLiteral("\\((.)\\1\\1(\\d+)\\1\\)"));
            const QRegularExpressionMatch m = re.match(epsv.Text);
            if (epsv.Code == 229 && m.hasMatch())
                port = quint16(m.captured(2).toUInt());
            else if (epsv.Code >= 500)
                FNoEPSV = true;
            else
                RaiseReply(epsv);
        }
        if (port == 0) {
            const TReply pasv = CommandExpect(QStringLiteral("PASV"), {227});
            static const QRegularExpression re(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            const QRegularExpressionMatch m = re.match(pasv.Text);
            if (!m.hasMatch()) Fail(QStringLiteral("The server's passive reply is not understood."));
            // PASV's six numbers are the host's four bytes, then the port's high and low bytes:
            // "h1,h2,h3,h4,19,137" gives 19 x 256 + 137 = 5001.
            port = quint16(m.captured(5).toUInt() * 256 + m.captured(6).toUInt());
        }
        // Only the port is taken: the data connection goes to the host we logged in to, whatever
        // address the reply names.
        data->connectToHost(peer, port);
        QTcpSocket &socket = *data;
        if (Await(QDeadlineTimer(Timeout), [&socket](int Ms) {
                if (socket.waitForConnected(Ms)) return 1;
                return socket.state() == QAbstractSocket::UnconnectedState ? -1 : 0;
            }) != TWait::Ready)
            throw EKVFTPError(data->errorString());
        // The command goes out only once the data connection is up. A 4xx or 5xx reply raises the
        // server's words; any other code but 125 or 150 fails the connection.
        Reply = Command(Line);
        if (Reply.Code != 125 && Reply.Code != 150) {
            if (Reply.Code >= 400) RaiseReply(Reply);
            Fail(QStringLiteral("The server's reply is not understood: ") + Reply.Text);
        }
        return data;
    }
    QTcpServer listener;
    // Active mode: a listener on the control connection's local address, on any free port.
    if (!listener.listen(FSocket->localAddress(), 0)) throw EKVFTPError(listener.errorString());
    const QHostAddress local = FSocket->localAddress();
    bool sent = false;
    // EPRT is tried first, with protocol 1 for IPv4 or 2 for IPv6, the address and the listener's
    // port. A 5xx reply marks it unsupported for the session; other replies but 200 raise.
    if (!FNoEPRT) {
        const QString proto =
            local.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("2") : QStringLiteral("1");
        const TReply eprt = Command(
            QStringLiteral("EPRT |%1|%2|%3|").arg(proto, local.toString()).arg(listener.serverPort()));
        if (eprt.Code == 200)
            sent = true;
        else if (eprt.Code >= 500)
            FNoEPRT = true;
        else
            RaiseReply(eprt);
    }
    if (!sent) {
        const quint32 v4 = local.toIPv4Address();
        const quint16 p = listener.serverPort();
        // PORT takes the IPv4 address and the port as six byte values: port 5001 gives 19,137.
        CommandExpect(QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                          .arg(v4 >> 24)
                          .arg((v4 >> 16) & 0xFF)
                          .arg((v4 >> 8) & 0xFF)
                          .arg(v4 & 0xFF)
                          .arg(p >> 8)
                          .arg(p & 0xFF),
                      {200});
    }
    Reply = Command(Line);
    if (Reply.Code != 125 && Reply.Code != 150) {
        if (Reply.Code >= 400) RaiseReply(Reply);
        Fail(QStringLiteral("The server's reply is not understood: ") + Reply.Text);
    }
    // Only the server itself may connect to our data port.
    const QDeadlineTimer deadline(Timeout);
    for (;;) {
        // One deadline covers all accepts; a connection from any other address is aborted, and the
        // loop waits for the next one.
        if (!listener.hasPendingConnections() && Await(deadline, [&listener](int Ms) {
                                                     return listener.waitForNewConnection(Ms) ? 1 : 0;
                                                 }) != TWait::Ready)
            Fail(QStringLiteral("The server did not open the data connection."));
        std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
        if (!accepted) continue;
        if (accepted->peerAddress().isEqual(peer, QHostAddress::TolerantConversion)) {
            // The listener parents the sockets it accepts and would destroy this one when it goes
            // out of scope; clearing the parent leaves it to the returned pointer.
            accepted->setParent(nullptr);
            return accepted;
        }
        accepted->abort();
    }
}

// Reads the transfer's closing reply: 226 or 250 is success, 4xx and 5xx raise the server's words,
// and anything else fails the connection.
void TKVFTPClient::FinishTransfer()
{
    const TReply reply = ReadReply();
    if (reply.Code >= 400) RaiseReply(reply);
    if (reply.Code != 226 && reply.Code != 250)
        Fail(QStringLiteral("The server's reply is not understood: ") + reply.Text);
}

// Drops the data socket first, then sends ABOR. Any failure of ABOR is swallowed, so the error
// that led here stays the one raised.
void TKVFTPClient::AbortTransfer(std::unique_ptr<QTcpSocket> &Data)
{
    if (Data) Data->abort();
    Data.reset();
    try {
        Abort();
    } catch (...) {
    }
}

void TKVFTPClient::Abort()
{
    // There is nothing to send ABOR on when the control connection is already gone, as after Fail
    // or a cancel.
    if (!Connected()) return;
    SendLine(QStringLiteral("ABOR"));
    // Two replies are due, the transfer's own (426, or 226 when it had ended) and the one to ABOR;
    // a server that folds them into one sends nothing more, which the short wait allows for.
    ReadReply();
    if (FPending.contains('\n') ||
        (FSocket && AwaitReadable(*FSocket, QDeadlineTimer(qMin(Timeout, 1500))) == TWait::Ready))
        ReadReply();
}

// Reads a whole transfer into memory, as for listings, then requires the server's closing reply.
QByteArray TKVFTPClient::ReadAllData(const QString &Line)
{
    TReply reply;
    std::unique_ptr<QTcpSocket> data = OpenData(Line, reply);
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    try {
        for (;;) {
            // Time grows with what arrived: a listing that trickles in ends, a long one on a slow
            // link does not.
            const qint64 allowed = Timeout + bytes.size() * 1000 / MinListingRate;
            const TWait state =
                AwaitReadable(*data, QDeadlineTimer(qMax<qint64>(0, allowed - clock.elapsed())));
            if (state == TWait::Expired)
                throw EKVFTPError(QStringLiteral("The server did not send the listing in time."));
            bytes += data->readAll();
            if (bytes.size() > MaxListingBytes) throw EKVFTPError(QStringLiteral("The listing is too long."));
            if (state == TWait::Closed) break;
        }
    } catch (const EKVFTPCancelled &) {
        // A cancel has already dropped the connection, so no ABOR is tried.
        throw;
    } catch (const EKVFTPError &) {
        // ABOR puts the control connection back in step for the next command.
        AbortTransfer(data);
        throw;
    }
    // The data socket is closed before the closing reply is read.
    data.reset();
    FinishTransfer();
    return bytes;
}

QStringList TKVFTPClient::List(const QString &Path, bool Details, bool *Machine)
{
    // With details the listing is MLSD when FEAT listed MLST, and LIST otherwise; without details
    // it is NLST, names only. Machine tells the caller which format came back.
    const bool machine = Details && FMLSD;
    if (Machine) *Machine = machine;
    const QString verb = !Details  ? QStringLiteral("NLST")
                         : machine ? QStringLiteral("MLSD")
                                   : QStringLiteral("LIST");
    const QByteArray bytes = ReadAllData(CommandWith(verb, Path));
    QStringList lines;
    qsizetype start = 0;
    // Splits on LF, dropping a CR before it and every empty line, and keeps a last line that has
    // no LF: "a\r\n\r\nb" gives "a" and "b".
    while (start < bytes.size()) {
        qsizetype eol = bytes.indexOf('\n', start);
        if (eol < 0) eol = bytes.size();
        qsizetype end = eol;
        if (end > start && bytes[end - 1] == '\r') --end;
        if (end > start) lines << Decode(QByteArray::fromRawData(bytes.constData() + start, end - start));
        start = eol + 1;
    }
    return lines;
}

TKVFTPListing TKVFTPClient::ListParsed(const QString &Path)
{
    bool machine = false;
    const QStringList lines = List(Path, true, &machine);
    TKVFTPListing listing = KVParseListing(lines, machine);
    // KVParseListing leaves out the names it reports in Dropped; each is logged with CR, LF and
    // NUL made visible.
    if (OnLog)
        for (const QString &name : listing.Dropped)
            OnLog(QStringLiteral("Unsafe name left out of the listing: ") +
                      QString(name)
                          .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                          .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                          .replace(QChar(0), QLatin1String("\\0")),
                  true);
    return listing;
}

void TKVFTPClient::Get(const QString &RemotePath, const QString &LocalPath, bool Overwrite, bool Resume)
{
    const QByteArray local = KVEncodeName(LocalPath);
    struct stat st;
    // lstat does not follow a link, so a link at LocalPath counts as not a regular file and is
    // refused.
    const bool exists = ::lstat(local.constData(), &st) == 0;
    if (exists && !Overwrite && !Resume)
        throw EKVFTPFileAlreadyExists(QStringLiteral("The local file exists: ") + LocalPath);
    if (exists && !S_ISREG(st.st_mode))
        throw EKVFTPLocalError(QStringLiteral("The local target is not a regular file: ") + LocalPath);
    // Resume appends from the local file's size, but only on a server that announced REST STREAM;
    // otherwise the download starts again from 0 and truncates the file.
    qint64 offset = Resume && exists ? qint64(st.st_size) : 0;
    if (offset > 0 && !FRestStream) offset = 0;
    // The expected size lets a transfer that ended early be told from a complete one.
    const qint64 expected = Size(RemotePath);
    // O_NOFOLLOW also refuses a link at LocalPath when the file is opened; O_APPEND keeps the
    // bytes already there when resuming.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    flags |= offset > 0 ? O_APPEND : O_TRUNC;
    // REST must come before RETR, which OpenData sends.
    if (offset > 0) CommandExpect(QStringLiteral("REST %1").arg(offset), {350});
    TReply reply;
    std::unique_ptr<QTcpSocket> data = OpenData(CommandWith(QStringLiteral("RETR"), RemotePath), reply);
    // The local file is opened only after the server accepted RETR, so a refused download creates
    // or truncates nothing locally.
    TFileDescriptor fd(::open(local.constData(), flags, 0644));
    if (fd.Get() < 0) {
        // A name the drive refuses (a stick) is said as such.
        const quint32 code = KVNamingError(errno, true, AT_FDCWD, local.constData());
        AbortTransfer(data);
        throw EKVFTPLocalError(code == KVError::InvalidName
                                   ? KVNameNotAcceptedText(LocalPath)
                                   : KVErrorText(code) + QStringLiteral(": ") + LocalPath);
    }
    // Caps how much the socket buffers ahead of the writes to the file.
    data->setReadBufferSize(4 * BlockSize);
    qint64 count = 0;
    QByteArray buffer(BlockSize, Qt::Uninitialized);
    try {
        if (OnWorkBegin) OnWorkBegin(expected);
        for (;;) {
            // Each read gets a fresh Timeout, so only a pause longer than that fails; Fail drops
            // the control connection, after which the abort below finds nothing to send ABOR on.
            const TWait state = AwaitReadable(*data, QDeadlineTimer(Timeout));
            if (state == TWait::Expired) Fail(QStringLiteral("Read timed out."));
            if (state == TWait::Closed && data->bytesAvailable() == 0) break;
            const qint64 n = data->read(buffer.data(), BlockSize);
            if (n < 0) break;
            if (n == 0) continue;
            if (!WriteAll(fd.Get(), buffer.constData(), n))
                throw EKVFTPLocalError(KVErrorText(KVErrnoToError(errno)) + QStringLiteral(": ") + LocalPath);
            count += n;
            // Progress counts from the resume offset, so it can be set against the expected total
            // handed to OnWorkBegin.
            if (OnWork) OnWork(offset + count);
        }
        data.reset();
        FinishTransfer();
    } catch (const EKVFTPReplyError &) {
        throw;
    } catch (const EKVFTPLocalError &) {
        if (data) AbortTransfer(data);
        throw;
    } catch (...) {
        // A stopped or broken transfer: ABOR puts the control connection back in step.
        if (data) AbortTransfer(data);
        throw;
    }
    // An unknown size (-1) skips the check; otherwise any other length raises even though the
    // server reported success, for example 700 of 1000 bytes.
    if (expected >= 0 && offset + count != expected)
        throw EKVFTPError(
            QStringLiteral("The transfer ended early: %1 of %2 bytes.").arg(offset + count).arg(expected));
    if (OnWorkEnd) OnWorkEnd();
}

// Uploads the local file from StartPos: STOR replaces the remote file, APPE adds to it.
// OnWorkBegin gets the whole local size (-1 when fstat fails), and OnWork gets the position
// reached.
void TKVFTPClient::Put(const QString &LocalPath, const QString &RemotePath, bool Append, qint64 StartPos)
{
    quint32 error = 0;
    TFileDescriptor fd(KVOpenRegularFile(LocalPath, &error));
    if (fd.Get() < 0) throw EKVFTPLocalError(KVErrorText(error) + QStringLiteral(": ") + LocalPath);
    struct stat st;
    const qint64 total = ::fstat(fd.Get(), &st) == 0 ? qint64(st.st_size) : -1;
    if (StartPos > 0 && ::lseek(fd.Get(), StartPos, SEEK_SET) < 0)
        throw EKVFTPLocalError(KVErrorText(KVErrnoToError(errno)) + QStringLiteral(": ") + LocalPath);
    TReply reply;
    std::unique_ptr<QTcpSocket> data =
        OpenData(CommandWith(Append ? QStringLiteral("APPE") : QStringLiteral("STOR"), RemotePath), reply);
    qint64 count = 0;
    QByteArray buffer(BlockSize, Qt::Uninitialized);
    try {
        if (OnWorkBegin) OnWorkBegin(total);
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer.data(), size_t(BlockSize));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EKVFTPLocalError(KVErrorText(KVErrnoToError(errno)) + QStringLiteral(": ") + LocalPath);
            }
            if (n == 0) break;
            data->write(buffer.constData(), n);
            // Up to SendAhead bytes may stay queued, which keeps the link busy without queuing the
            // whole file.
            AwaitWritten(*data, SendAhead);
            count += n;
            if (OnWork) OnWork(StartPos + count);
        }
        // Everything must be sent and the data connection closed before the closing reply is read,
        // as in stream mode the close marks the end of the file.
        AwaitWritten(*data);
        data->disconnectFromHost();
        if (data->state() != QAbstractSocket::UnconnectedState) data->waitForDisconnected(Timeout);
        data.reset();
        FinishTransfer();
    } catch (const EKVFTPReplyError &) {
        throw;
    } catch (const EKVFTPLocalError &) {
        if (data) AbortTransfer(data);
        throw;
    } catch (...) {
        // A stopped or broken transfer: ABOR puts the control connection back in step.
        if (data) AbortTransfer(data);
        throw;
    }
    if (OnWorkEnd) OnWorkEnd();
}

} // namespace Korvabine
