#pragma once
// A port on 127.0.0.1 that refuses connections: bound and never listened on, so a connection to it
// is refused at once, and no other program can take the port while the test holds it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TKVRefusingPort
{
public:
    TKVRefusingPort()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FFd >= 0 && ::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(FFd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            FPort = ntohs(address.sin_port);
    }
    ~TKVRefusingPort()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TKVRefusingPort(const TKVRefusingPort &) = delete;
    TKVRefusingPort &operator=(const TKVRefusingPort &) = delete;
    // 0 when no port could be bound.
    int Port() const { return FPort; }

private:
    int FFd = -1;
    int FPort = 0;
};
