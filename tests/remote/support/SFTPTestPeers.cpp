/*
 * In-process SFTP peers for tests. TSFTPServerPipe runs a real sftp-server child on one end of a
 * Unix socket pair, TFakeSFTPChannel plays a scripted server from a shared TFakeServerState, and
 * TRecordingChannel logs the requests it forwards to another channel. SplitRequests cuts the
 * outgoing byte stream into whole packets for both of the latter. The fake is synchronous: each
 * Send computes the replies at once into Incoming, and Receive only takes bytes from there.
 * NewFakeServer gives a state that answers INIT, REALPATH, OPENDIR and CLOSE, and tests add or
 * replace handlers.
 */
#include "SFTPTestPeers.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the child inherits the test's environment.
extern char **environ;

namespace Simplesftp {

TSFTPServerPipe::TSFTPServerPipe(const QString &StartDir)
{
    int sv[2];
    // On failure here, or if the spawn fails, the constructor returns before FFd and FPid are
    // assigned.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copies on stdin and stdout do not carry close-on-exec, so the child reads and
    // writes the socket, while sv[0] stays out of the child.
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
    const QByteArray path = QFile::encodeName(ServerPath());
    const QByteArray dir = QFile::encodeName(StartDir);
    char *argv[] = {const_cast<char *>(path.constData()), const_cast<char *>("-d"),
                    const_cast<char *>(dir.constData()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (rc != 0) {
        ::close(sv[0]);
        return;
    }
    FFd = sv[0];
    FPid = pid;
}

TSFTPServerPipe::~TSFTPServerPipe()
{
    Close();
}

// EINTR is retried. Any other failure or zero-byte send throws, and MSG_NOSIGNAL turns a dead
// child into that error instead of SIGPIPE.
void TSFTPServerPipe::Send(const char *Data, qint64 n)
{
    while (n > 0) {
        if (FFd < 0) throw ESFTPTransportError(QStringLiteral("Not connected"));
        const ssize_t sent = ::send(FFd, Data, size_t(n), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) throw ESFTPTransportError(QStringLiteral("Unable to send"));
        Data += sent;
        n -= sent;
    }
}

// TimeoutMs bounds each wait for more bytes, not the whole read. A reply arriving in three chunks
// may take up to three times TimeoutMs.
void TSFTPServerPipe::Receive(char *Data, qint64 n, int TimeoutMs)
{
    while (n > 0) {
        if (FFd < 0) throw ESFTPTransportError(QStringLiteral("Not connected"));
        pollfd p{FFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, TimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) throw ESFTPTransportError(QStringLiteral("The server did not answer in time"));
        const ssize_t got = ::recv(FFd, Data, size_t(n), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw ESFTPTransportError(QStringLiteral("The server closed the connection"));
        Data += got;
        n -= got;
    }
}

// Closing the socket first gives sftp-server end of input. It then gets 100 checks 10 ms apart
// before SIGKILL, and the blocking waitpid reaps it. Resetting FFd and FPid makes a second call,
// such as the destructor's, do nothing.
void TSFTPServerPipe::Close()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (FPid > 0) {
        // sftp-server ends at the end of its input; wait a bounded time, then end it.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(FPid, nullptr, WNOHANG) == FPid) {
                FPid = -1;
                return;
            }
            ::usleep(10000);
        }
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
}

std::vector<TFakeRequest> TFakeServerState::OfType(quint8 Type) const
{
    std::vector<TFakeRequest> out;
    for (const TFakeRequest &r : Requests)
        if (r.Type == Type) out.push_back(r);
    return out;
}

// Consumes whole packets from the front of Bytes and leaves a trailing partial packet for the next
// call. Positions passed to GetDWORD count from 1. For example, a 9-byte packet has length 5 in
// bytes 1-4, the type at index 4, the ID in bytes 6-9, and its Body from index 9.
std::vector<TFakeRequest> SplitRequests(QByteArray &Bytes)
{
    std::vector<TFakeRequest> out;
    while (Bytes.size() >= 5) {
        int position = 1;
        const quint32 length = GetDWORD(Bytes, position);
        // The 64-bit compare keeps a length near 2^32 from wrapping when 4 is added.
        if (qint64(Bytes.size()) < qint64(length) + 4) break;
        TFakeRequest request;
        request.Packet = Bytes.left(qsizetype(length) + 4);
        Bytes.remove(0, qsizetype(length) + 4);
        request.Type = quint8(request.Packet[4]);
        position = 6;
        // INIT has no request ID; its body is the version and what follows.
        if (request.Type == SSH_FXP_INIT) {
            request.Body = request.Packet.mid(5);
        } else {
            request.ID = GetDWORD(request.Packet, position);
            request.Body = request.Packet.mid(9);
        }
        out.push_back(request);
    }
    return out;
}

// FPartial carries a packet split across calls. Requests are logged before forwarding, so one is
// logged even if the inner Send throws.
void TRecordingChannel::Send(const char *Data, qint64 n)
{
    FPartial.append(Data, qsizetype(n));
    for (TFakeRequest &r : SplitRequests(FPartial))
        FLog->push_back(std::move(r));
    FInner->Send(Data, n);
}

// Replies are appended to Incoming in request order. INIT goes to OnInit and gets no reply if
// OnInit is empty; a type with no handler, or an empty one, gets a FAILURE status. Half a packet
// produces nothing until its rest arrives.
void TFakeSFTPChannel::Send(const char *Data, qint64 n)
{
    TFakeServerState &s = *FState;
    if (s.Closed) throw ESFTPTransportError(QStringLiteral("The server closed the connection"));
    s.Partial.append(Data, qsizetype(n));
    for (const TFakeRequest &request : SplitRequests(s.Partial)) {
        s.Requests.push_back(request);
        if (request.Type == SSH_FXP_INIT) {
            if (s.OnInit) s.Incoming += s.OnInit(request);
            continue;
        }
        const auto handler = s.Handlers.find(request.Type);
        if (handler != s.Handlers.end() && handler->second)
            s.Incoming += handler->second(request);
        else
            s.Incoming += FakeStatus(request.ID, SSH_FX_FAILURE, "unsupported");
    }
}

// The timeout is ignored: if fewer than n bytes are queued, this throws as if the server had
// closed, rather than waiting.
void TFakeSFTPChannel::Receive(char *Data, qint64 n, int)
{
    TFakeServerState &s = *FState;
    if (s.Closed || s.Incoming.size() < n)
        throw ESFTPTransportError(QStringLiteral("The server closed the connection"));
    memcpy(Data, s.Incoming.constData(), size_t(n));
    s.Incoming.remove(0, qsizetype(n));
}

QByteArray FakeReply(quint8 Type, quint32 ID, const std::vector<TSFTPPacketField> &Fields)
{
    return BuildPacket(Type, Fields, true, ID);
}

// The empty string is the status's language tag.
QByteArray FakeStatus(quint32 ID, quint32 Code, const QByteArray &Message)
{
    return FakeReply(
        SSH_FXP_STATUS, ID,
        {TSFTPPacketField::U32(Code), TSFTPPacketField::Str(Message), TSFTPPacketField::Str("")});
}

// One entry, with the file name and long name both Name and attribute flags 0.
QByteArray FakeName(quint32 ID, const QByteArray &Name)
{
    return FakeReply(SSH_FXP_NAME, ID,
                     {TSFTPPacketField::U32(1), TSFTPPacketField::Str(Name), TSFTPPacketField::Str(Name),
                      TSFTPPacketField::U32(0)});
}

QByteArray FakeHandle(quint32 ID, const QByteArray &Handle)
{
    return FakeReply(SSH_FXP_HANDLE, ID, {TSFTPPacketField::Str(Handle)});
}

// VERSION carries no request ID. Each entry of Extensions becomes one string field, in order.
QByteArray FakeVersion(quint32 Version, const QList<QByteArray> &Extensions)
{
    std::vector<TSFTPPacketField> fields{TSFTPPacketField::U32(Version)};
    for (const QByteArray &e : Extensions)
        fields.push_back(TSFTPPacketField::Str(e));
    return BuildPacket(SSH_FXP_VERSION, fields, false, 0);
}

std::shared_ptr<TFakeServerState> NewFakeServer()
{
    auto s = std::make_shared<TFakeServerState>();
    s->OnInit = [](const TFakeRequest &) { return FakeVersion(3); };
    // Relative paths resolve against "/home/user" and are normalised, so "a/../b" gives
    // "/home/user/b".
    s->Handlers[SSH_FXP_REALPATH] = [](const TFakeRequest &r) {
        int position = 1;
        const QByteArray path = GetStringPacketField(r.Body, position);
        const QString full = QString::fromLatin1(path.startsWith('/') ? path : "/home/user/" + path);
        return FakeName(r.ID, QDir::cleanPath(full).toLatin1());
    };
    // Every OPENDIR gets handle "D1", and READDIR has no handler, so a listing read gets FAILURE
    // unless a test adds one.
    s->Handlers[SSH_FXP_OPENDIR] = [](const TFakeRequest &r) { return FakeHandle(r.ID, "D1"); };
    s->Handlers[SSH_FXP_CLOSE] = [](const TFakeRequest &r) { return FakeStatus(r.ID, SSH_FX_OK); };
    return s;
}

// Only ESFTPError is caught, and its message returned; anything else propagates. An empty result
// cannot tell success from an error whose message is empty.
QString SFTPErrorOf(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const ESFTPError &e) {
        return e.Message();
    }
    return QString();
}

} // namespace Simplesftp
