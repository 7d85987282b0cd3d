#pragma once
// Peers for the SFTP client tests: the real sftp-server over a socket pair, and a scripted server
// that answers each request from handlers (with a ready-made start: version 3, a home folder).

#include "remote/SimpleSFTPChannel.h"
#include "remote/SimpleSFTPPackets.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Simplesftp {

class TSFTPServerPipe : public ISFTPChannel
{
public:
    // Starts /usr/lib/openssh/sftp-server in StartDir; IsRunning() tells whether that worked.
    explicit TSFTPServerPipe(const QString &StartDir);
    ~TSFTPServerPipe() override;
    bool IsRunning() const { return FFd >= 0; }

    void Send(const char *Data, qint64 n) override;
    void Receive(char *Data, qint64 n, int TimeoutMs) override;
    void Close() override;

    static QString ServerPath() { return QStringLiteral("/usr/lib/openssh/sftp-server"); }

private:
    int FFd = -1;
    int FPid = -1;
};

// A request as the scripted server saw it.
struct TFakeRequest
{
    quint8 Type = 0;
    quint32 ID = 0;
    QByteArray Body;   // after the id
    QByteArray Packet; // the whole packet, length included
};

struct TFakeServerState
{
    // Bytes the client has not read yet; running dry answers like a closed connection.
    QByteArray Incoming;
    QByteArray Partial;
    std::vector<TFakeRequest> Requests;
    // Answers to INIT (whole packet, no id) and to other requests by type (id given).
    std::function<QByteArray(const TFakeRequest &)> OnInit;
    std::map<quint8, std::function<QByteArray(const TFakeRequest &)>> Handlers;
    bool Closed = false;

    std::vector<TFakeRequest> OfType(quint8 Type) const;
};

class TFakeSFTPChannel : public ISFTPChannel
{
public:
    explicit TFakeSFTPChannel(std::shared_ptr<TFakeServerState> State) : FState(std::move(State)) {}
    void Send(const char *Data, qint64 n) override;
    void Receive(char *Data, qint64 n, int TimeoutMs) override;
    void Close() override { FState->Closed = true; }

private:
    std::shared_ptr<TFakeServerState> FState;
};

// Forwards to another stream and records every packet sent through it.
class TRecordingChannel : public ISFTPChannel
{
public:
    TRecordingChannel(std::unique_ptr<ISFTPChannel> Inner, std::shared_ptr<std::vector<TFakeRequest>> Log)
        : FInner(std::move(Inner)), FLog(std::move(Log))
    {}
    void Send(const char *Data, qint64 n) override;
    void Receive(char *Data, qint64 n, int TimeoutMs) override { FInner->Receive(Data, n, TimeoutMs); }
    void Close() override { FInner->Close(); }

private:
    std::unique_ptr<ISFTPChannel> FInner;
    std::shared_ptr<std::vector<TFakeRequest>> FLog;
    QByteArray FPartial;
};

// Splits whole packets off the front of Bytes.
std::vector<TFakeRequest> SplitRequests(QByteArray &Bytes);

// A state that answers INIT with version 3, REALPATH with /home/user, OPENDIR with "D1" and CLOSE
// with OK; tests replace or add handlers.
std::shared_ptr<TFakeServerState> NewFakeServer();

// Reply builders.
QByteArray FakeReply(quint8 Type, quint32 ID, const std::vector<TSFTPPacketField> &Fields);
QByteArray FakeStatus(quint32 ID, quint32 Code, const QByteArray &Message = QByteArray());
QByteArray FakeName(quint32 ID, const QByteArray &Name);
QByteArray FakeHandle(quint32 ID, const QByteArray &Handle);
// The message of the SFTP error that Call throws, or an empty text when it throws none.
QString SFTPErrorOf(const std::function<void()> &Call);

QByteArray FakeVersion(quint32 Version, const QList<QByteArray> &Extensions = {});

} // namespace Simplesftp
