#pragma once
// The byte stream the SFTP packets travel on: an SSH "sftp" subsystem channel in the program, a pipe
// to a local sftp-server or a scripted peer in the tests.

#include <QtGlobal>

namespace Simplesftp {

class ISFTPChannel
{
public:
    virtual ~ISFTPChannel() = default;
    // Sends all n bytes or raises ESFTPTransportError.
    virtual void Send(const char *Data, qint64 n) = 0;
    // Receives exactly n bytes within the time-out (milliseconds) or raises ESFTPTransportError.
    virtual void Receive(char *Data, qint64 n, int TimeoutMs) = 0;
    // Ends the stream; never raises.
    virtual void Close() = 0;
};

} // namespace Simplesftp
