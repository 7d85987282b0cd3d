#pragma once
// The byte stream the SFTP packets travel on: an SSH "sftp" subsystem channel in the program, a pipe
// to a local sftp-server or a scripted peer in the tests.

#include <QtGlobal>
#include <functional>

namespace Simplesftp {

class ISFTPChannel
{
public:
    virtual ~ISFTPChannel() = default;
    // Sends all n bytes or raises ESFTPTransportError.
    virtual void Send(const char *Data, qint64 n) = 0;
    // Receives exactly n bytes within the time-out (milliseconds, for all of them) or raises
    // ESFTPTransportError.
    virtual void Receive(char *Data, qint64 n, int TimeoutMs) = 0;
    // As Receive, asking OnWait between short waits whether to go on; false raises
    // ESFTPTransportError("Cancelled."). A stream that cannot wait in steps ignores OnWait.
    virtual void ReceiveWaiting(char *Data, qint64 n, int TimeoutMs, const std::function<bool()> &OnWait)
    {
        Q_UNUSED(OnWait);
        Receive(Data, n, TimeoutMs);
    }
    // Whether the stream still stands, asked between requests without waiting: false once the other
    // end has closed it. A stream that cannot tell says true, and a request then finds out.
    virtual bool Alive() { return true; }
    // Ends the stream; never raises.
    virtual void Close() = 0;
};

} // namespace Simplesftp
