#pragma once
// FTP peers for tests (header-only, so the window tests can use them too): a real pyftpdlib server
// (PyFTPServer.h), and a tiny scripted server on its own thread that answers with canned replies and listings
// (hostile ones, and slow ones that keep a greeting or a listing alive one byte at a time until the client
// gives up).

#include "PyFTPServer.h"
#include "support/KVTestWait.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Korvabine {

class TFakeFTPServer
{
public:
    TFakeFTPServer();
    ~TFakeFTPServer();
    int Port() const { return FPort; }

    // Set before the client connects.
    QByteArray Listing;    // what LIST, MLSD and NLST send on the data connection
    QByteArray FileBytes;  // what RETR sends
    qint64 SizeReply = -1; // SIZE answers this when not negative
    bool OfferMLSD = false;
    bool OfferUTF8 = true;
    // One byte every DripMs, without end: of a greeting line, or of the listing.
    bool SlowGreeting = false;
    bool SlowListing = false;
    bool SilentNoop = false;         // NOOP gets no answer, as from a server that stopped
    QByteArray PassReply = "230 in"; // what PASS answers
    int DripMs = 100;
    int DripForMs = 8000; // a client that never gives up still gets an end
    // Drips that ended because the client went away: a client that gives up in time cuts its
    // drip short, one that waits on lets it run for DripForMs.
    std::atomic<int> DripsCut{0};

    QStringList Commands() const; // every command line received, in order

private:
    void Run();
    void Serve(int Control);
    // Sends Bytes over and over, one byte at a time, until the peer or the server stops.
    void Drip(int Fd, const QByteArray &Bytes);
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QStringList FCommands;
    std::thread FThread;
};

namespace FTPTestDetail {

inline int ListenLocal(int &Port)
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

inline int AcceptWithin(int Listen, int Ms)
{
    pollfd p{Listen, POLLIN, 0};
    if (::poll(&p, 1, Ms) <= 0) return -1;
    return ::accept4(Listen, nullptr, nullptr, SOCK_CLOEXEC);
}

inline void SendAll(int Fd, const QByteArray &Bytes)
{
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n = ::send(Fd, Bytes.constData() + done, size_t(Bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

} // namespace FTPTestDetail

inline TFakeFTPServer::TFakeFTPServer()
{
    FListen = FTPTestDetail::ListenLocal(FPort);
    FThread = std::thread([this] { Run(); });
}

inline TFakeFTPServer::~TFakeFTPServer()
{
    FStop = true;
    // Wakes the accept loop's poll now, not at the end of its step.
    if (FListen >= 0) ::shutdown(FListen, SHUT_RDWR);
    FThread.join();
    if (FListen >= 0) ::close(FListen);
}

inline QStringList TFakeFTPServer::Commands() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCommands;
}

inline void TFakeFTPServer::Run()
{
    while (!FStop.load() && FListen >= 0) {
        const int control = FTPTestDetail::AcceptWithin(FListen, 50);
        if (control < 0) continue;
        Serve(control);
        ::close(control);
    }
}

inline void TFakeFTPServer::Drip(int Fd, const QByteArray &Bytes)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(DripForMs);
    for (qsizetype i = 0; !FStop.load() && !Bytes.isEmpty() && std::chrono::steady_clock::now() < end;
         i = (i + 1) % Bytes.size()) {
        if (::send(Fd, Bytes.constData() + i, 1, MSG_NOSIGNAL) != 1) {
            ++DripsCut;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(DripMs));
    }
}

inline void TFakeFTPServer::Serve(int Control)
{
    if (SlowGreeting) {
        FTPTestDetail::SendAll(Control, "220-");
        Drip(Control, "welcome ");
        return;
    }
    FTPTestDetail::SendAll(Control, "220 fake\r\n");
    QByteArray pending;
    QByteArray cwd = "/";
    int dataListen = -1;
    auto sendData = [&](const QByteArray &Bytes) {
        const int data = dataListen >= 0 ? FTPTestDetail::AcceptWithin(dataListen, KVTestStallMs) : -1;
        if (dataListen >= 0) ::close(dataListen);
        dataListen = -1;
        if (data < 0) {
            FTPTestDetail::SendAll(Control, "425 no data connection\r\n");
            return;
        }
        FTPTestDetail::SendAll(Control, "150 here it comes\r\n");
        if (SlowListing && &Bytes == &Listing) {
            Drip(data, Bytes.isEmpty() ? QByteArray("-rw-r--r-- 1 u g 1 Jan 1 2020 x\r\n") : Bytes);
            ::close(data);
            return;
        }
        FTPTestDetail::SendAll(data, Bytes);
        ::close(data);
        FTPTestDetail::SendAll(Control, "226 done\r\n");
    };
    while (!FStop.load()) {
        qsizetype eol = pending.indexOf("\r\n");
        if (eol < 0) {
            pollfd p{Control, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(Control, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            pending.append(buffer, n);
            continue;
        }
        const QByteArray line = pending.left(eol);
        pending.remove(0, eol + 2);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FCommands << QString::fromUtf8(line);
        }
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
        const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1);
        if (verb == "USER")
            FTPTestDetail::SendAll(Control, "331 password\r\n");
        else if (verb == "PASS")
            FTPTestDetail::SendAll(Control, PassReply + "\r\n");
        else if (verb == "FEAT")
            FTPTestDetail::SendAll(Control, QByteArray("211-Features:\r\n") + (OfferUTF8 ? " UTF8\r\n" : "") +
                                                (OfferMLSD ? " MLST type*;size*;modify*;\r\n" : "") +
                                                "211 End\r\n");
        else if (verb == "NOOP" && SilentNoop)
            continue;
        else if (verb == "OPTS" || verb == "TYPE" || verb == "NOOP")
            FTPTestDetail::SendAll(Control, "200 ok\r\n");
        else if (verb == "PWD")
            FTPTestDetail::SendAll(Control, "257 \"" + cwd + "\" is current\r\n");
        else if (verb == "CWD") {
            cwd = arg.startsWith('/') ? arg : (cwd == "/" ? "/" + arg : cwd + "/" + arg);
            FTPTestDetail::SendAll(Control, "250 ok\r\n");
        } else if (verb == "CDUP") {
            cwd = "/";
            FTPTestDetail::SendAll(Control, "250 ok\r\n");
        } else if (verb == "EPSV") {
            int port = 0;
            dataListen = FTPTestDetail::ListenLocal(port);
            FTPTestDetail::SendAll(Control, "229 Entering Extended Passive Mode (|||" +
                                                QByteArray::number(port) + "|)\r\n");
        } else if (verb == "LIST" || verb == "MLSD" || verb == "NLST")
            sendData(Listing);
        else if (verb == "RETR")
            sendData(FileBytes);
        else if (verb == "SIZE") {
            if (SizeReply >= 0)
                FTPTestDetail::SendAll(Control, "213 " + QByteArray::number(SizeReply) + "\r\n");
            else
                FTPTestDetail::SendAll(Control, "550 no\r\n");
        } else if (verb == "QUIT") {
            FTPTestDetail::SendAll(Control, "221 bye\r\n");
            break;
        } else
            FTPTestDetail::SendAll(Control, "502 not here\r\n");
    }
    if (dataListen >= 0) ::close(dataListen);
}

} // namespace Korvabine
