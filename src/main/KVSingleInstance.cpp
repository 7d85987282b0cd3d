/*
 * Decides which copy runs. Acquire takes a lock file without waiting and, once it holds it,
 * replaces any leftover socket and listens on it; each connection that sends the raise line calls
 * OnRaise and is then closed. AskToRaise is the other side, a plain client that needs no instance.
 * Release closes the server before it frees the lock.
 */
#include "main/KVSingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace Korvabine {
namespace {
constexpr const char *RaiseRequest = "raise\n";

QString LockPath(const QString &Folder)
{
    return QDir(Folder).filePath(QLatin1String(KVInstanceLockName));
}

QString SocketPath(const QString &Folder)
{
    return QDir(Folder).filePath(QLatin1String(KVInstanceSocketName));
}
} // namespace

TKVSingleInstance::TKVSingleInstance(const QString &Folder) : FFolder(Folder) {}

TKVSingleInstance::~TKVSingleInstance()
{
    Release();
}

bool TKVSingleInstance::Acquire()
{
    if (IsHeld()) return true;
    if (FFolder.isEmpty()) return false;
    auto lock = std::make_unique<QLockFile>(LockPath(FFolder));
    lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    // tryLock(0) returns at once; while another live copy holds the lock this gives false and
    // keeps nothing.
    if (!lock->tryLock(0)) return false;
    FLock = std::move(lock);

    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that died is ours to replace: we hold the lock now.
    QLocalServer::removeServer(SocketPath(FFolder));
    // A failed listen still counts as holding the lock: Acquire returns true, and later starts
    // simply get no answer.
    if (FServer->listen(SocketPath(FFolder))) {
        connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = FServer->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    // Reads at most 15 bytes up to a line break; only a line equal to the request
                    // raises, and the connection is closed after this first read either way.
                    const QByteArray line = socket->readLine(16);
                    if (line == RaiseRequest && OnRaise) OnRaise();
                    socket->disconnectFromServer();
                });
            }
        });
    }
    return true;
}

void TKVSingleInstance::Release()
{
    if (FServer) FServer->close();
    FServer.reset();
    if (FLock) FLock->unlock();
    FLock.reset();
}

bool TKVSingleInstance::IsHeld() const
{
    return FLock && FLock->isLocked();
}

bool TKVSingleInstance::AskToRaise(const QString &Folder)
{
    if (Folder.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(SocketPath(Folder));
    // One second each for the connect and the write; a missing socket or a server that does not
    // take the bytes gives false.
    if (!socket.waitForConnected(1000)) return false;
    socket.write(RaiseRequest);
    const bool written = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return written;
}

} // namespace Korvabine
