#pragma once
// FTP peers for tests: a real pyftpdlib server (PyFTPServer.h), and a tiny scripted server on its
// own thread that answers with canned replies and listings (hostile ones).

#include "PyFTPServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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
