#pragma once
// FTP peers for tests: a real pyftpdlib server on 127.0.0.1 over a temporary root, and a tiny
// scripted server on its own thread that answers with canned replies and listings (hostile ones).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Korvabine {

class TPyFTPServer
{
public:
    // Starts the server (user "user", password "secret", full rights) over a fresh root.
    TPyFTPServer();
    ~TPyFTPServer();
    bool IsRunning() const { return FPort != 0; }
    int Port() const { return FPort; }
    QString Root() const { return FRoot.path(); }
    QString Error() const { return FError; }
    static QString User() { return QStringLiteral("user"); }
    static QString Password() { return QStringLiteral("secret"); }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};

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

    QStringList Commands() const; // every command line received, in order

private:
    void Run();
    void Serve(int Control);
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QStringList FCommands;
    std::thread FThread;
};

} // namespace Korvabine
