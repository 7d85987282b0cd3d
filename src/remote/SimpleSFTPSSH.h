#pragma once
// The SSH-2 transport under the SFTP client: one TCP connection, the server's host key checked
// against our own known-hosts file before any password is sent, password login, and a channel
// running the "sftp" subsystem. A changed key is refused with both fingerprints and where the old
// one is kept.

#include "remote/SimpleSFTPChannel.h"

#include <QString>
#include <functional>
#include <memory>

namespace Korvabine {
class IKVAsker;
}
struct ssh_key_struct;

namespace Simplesftp {

struct TSSHConnectParams
{
    QString Host;
    QString Port; // decimal text
    QString UserName;
    QString Password;
    // Known keys, one line per host and port; a new key is added here only when the user accepts it.
    QString KnownHostsFile;
    // Asked about a key met for the first time (TKVAskKind::HostKey); without one such a key is refused.
    Korvabine::IKVAsker *Asker = nullptr;
    int TimeoutMs = 60000;
    // Asked between short waits while connecting; false gives the connection up.
    std::function<bool()> OnWait;
};

class TSSHSFTPChannel : public ISFTPChannel
{
public:
    ~TSSHSFTPChannel() override;
    // Raises ESFTPTransportError when the connection, the key check, the login or the channel fails.
    static std::unique_ptr<TSSHSFTPChannel> Open(const TSSHConnectParams &Params);

    void Send(const char *Data, qint64 n) override;
    void Receive(char *Data, qint64 n, int TimeoutMs) override;
    void ReceiveWaiting(char *Data, qint64 n, int TimeoutMs, const std::function<bool()> &OnWait) override;
    bool Alive() override;
    void Close() override;

private:
    TSSHSFTPChannel() = default;
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

// "SHA256:" and the base64 digest of a server key, as OpenSSH prints it.
QString SSHKeyFingerprint(ssh_key_struct *Key);

} // namespace Simplesftp
