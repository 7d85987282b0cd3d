#include "FTPTestServers.h"

#include <QDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Korvabine {

namespace {

// Port 0 makes the kernel choose a free port, and getsockname reads the chosen one back into Port.
// On any failure the socket is closed, -1 is returned and Port is left unchanged.
int ListenLocal(int &Port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    Port = ntohs(addr.sin_port);
    return fd;
}

// Returns -1 when nothing arrives within Ms, so callers get back to their stop check instead of
// blocking in accept.
int AcceptWithin(int Listen, int Ms)
{
    pollfd p{Listen, POLLIN, 0};
    if (::poll(&p, 1, Ms) <= 0) return -1;
    return ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
}

// send may write only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE, and on error the rest of the reply is dropped silently.
void SendAll(int Fd, const QByteArray &Bytes)
{
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::send(Fd, Bytes.constData() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

} // namespace

TFakeFTPServer::TFakeFTPServer()
{
    // If ListenLocal fails, FListen is -1, Run returns at once and Port() stays 0.
    FListen = ListenLocal(FPort);
    FThread = std::thread([this] { Run(); });
}

TFakeFTPServer::~TFakeFTPServer()
{
    // Run and Serve check FStop between their 50 ms polls, so join returns once the current step
    // ends.
    FStop = true;
    FThread.join();
    if (FListen >= 0) ::close(FListen);
}

QStringList TFakeFTPServer::Commands() const
{
    // Returns a copy taken under the lock, because the server thread appends to FCommands
    // concurrently.
    std::lock_guard<std::mutex> lock(FLock);
    return FCommands;
}

void TFakeFTPServer::Run()
{
    while (!FStop.load() && FListen >= 0) {
        const int control = AcceptWithin(FListen, 50);
        if (control < 0) continue;
        Serve(control);
        ::close(control);
    }
}

void TFakeFTPServer::Serve(int Control)
{
    SendAll(Control, "220 fake\r\n");
    // pending holds received bytes not yet cut into lines. cwd starts at "/" for each new
    // connection.
    QByteArray pending;
    QByteArray cwd = "/";
    int dataListen = -1;
    // Each EPSV listener serves one transfer: it is closed after a single accept attempt. Without
    // a preceding EPSV, or with no connection within 5000 ms, the reply is 425. The data socket is
    // closed before 226 so that the client sees the end of the data first.
    auto sendData = [&](const QByteArray &Bytes) {
        const int data = dataListen >= 0 ? AcceptWithin(dataListen, 5000) : -1;
        if (dataListen >= 0) ::close(dataListen);
        dataListen = -1;
        if (data < 0) {
            SendAll(Control, "425 no data connection\r\n");
            return;
        }
        SendAll(Control, "150 here it comes\r\n");
        SendAll(data, Bytes);
        ::close(data);
        SendAll(Control, "226 done\r\n");
    };
    while (!FStop.load()) {
        // Only CRLF ends a command; a bare LF waits in pending.
        qsizetype eol = pending.indexOf("\r\n");
        if (eol < 0) {
            pollfd p{Control, POLLIN, 0};
            // A recv of 0 means the client closed, which ends the session.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(Control, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            pending.append(buffer, n);
            continue;
        }
        const QByteArray line = pending.left(eol);
        // For example, pending "USER a\r\nPASS" gives eol 6, line "USER a", and leaves "PASS"
        // waiting.
        pending.remove(0, eol + 2);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FCommands << QString::fromUtf8(line);
        }
        const qsizetype space = line.indexOf(' ');
        // The verb is matched case-insensitively, and the argument is everything after the first
        // space, unchanged. For example, "cwd a b" gives verb CWD and argument "a b".
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1);
        if (verb == "USER")
            SendAll(Control, "331 password\r\n");
        else if (verb == "PASS")
            SendAll(Control, "230 in\r\n");
        else if (verb == "FEAT")
            SendAll(Control, OfferMLSD ? "211-Features:\r\n UTF8\r\n MLST type*;size*;modify*;\r\n211 End\r\n"
                                       : "211-Features:\r\n UTF8\r\n211 End\r\n");
        else if (verb == "OPTS" || verb == "TYPE" || verb == "NOOP")
            SendAll(Control, "200 ok\r\n");
        else if (verb == "PWD")
            SendAll(Control, "257 \"" + cwd + "\" is current\r\n");
        else if (verb == "CWD") {
            // From "/", "pub" gives "/pub", then "x" gives "/pub/x". An argument that starts with
            // "/" replaces cwd, and ".." is appended literally.
            cwd = arg.startsWith('/') ? arg : (cwd == "/" ? "/" + arg : cwd + "/" + arg);
            SendAll(Control, "250 ok\r\n");
        } else if (verb == "CDUP") {
            cwd = "/";
            SendAll(Control, "250 ok\r\n");
        } else if (verb == "EPSV") {
            int port = 0;
            // If ListenLocal fails, the reply names port 0 and dataListen stays -1, so the next
            // transfer answers 425.
            dataListen = ListenLocal(port);
            SendAll(Control, "229 Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)\r\n");
        } else if (verb == "LIST" || verb == "MLSD" || verb == "NLST")
            sendData(Listing);
        else if (verb == "RETR")
            sendData(FileBytes);
        else if (verb == "SIZE") {
            if (SizeReply >= 0)
                SendAll(Control, "213 " + QByteArray::number(SizeReply) + "\r\n");
            else
                SendAll(Control, "550 no\r\n");
        } else if (verb == "QUIT") {
            SendAll(Control, "221 bye\r\n");
            break;
        } else
            SendAll(Control, "502 not here\r\n");
    }
    // Closes a listener that was opened by EPSV and never used by a transfer.
    if (dataListen >= 0) ::close(dataListen);
}

} // namespace Korvabine
