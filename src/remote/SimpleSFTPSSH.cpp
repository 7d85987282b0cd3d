#include "remote/SimpleSFTPSSH.h"

#include "core/KVAsker.h"
#include "remote/SimpleSFTPPackets.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <libssh/libssh.h>
#include <poll.h>

namespace Simplesftp {

using Korvabine::TKVAskAnswer;
using Korvabine::TKVAskKind;
using Korvabine::TKVAskRequest;

struct TSSHSFTPChannel::TPrivate
{
    ssh_session Session = nullptr;
    ssh_channel Channel = nullptr;

    ~TPrivate() { Release(); }
    void Release()
    {
        if (Channel) {
            const bool open = ssh_channel_is_open(Channel) && Session && ssh_is_connected(Session);
            ssh_channel_close(Channel);
            // The server answers the close (end of data, exit status, its own close). A socket closed
            // with those bytes unread goes with a reset, which the server logs as an error against
            // the user: they are read first, for a short while at most.
            if (open) {
                ssh_event event = ssh_event_new();
                if (event && ssh_event_add_session(event, Session) == SSH_OK) {
                    QElapsedTimer waited;
                    waited.start();
                    bool ended = false;
                    while (waited.elapsed() < 500) {
                        if (ssh_event_dopoll(event, 50) == SSH_ERROR) break;
                        if (ended) break; // one more round for what follows the end of data
                        ended = ssh_channel_is_eof(Channel);
                    }
                    ssh_event_remove_session(event, Session);
                }
                if (event) ssh_event_free(event);
            }
            ssh_channel_free(Channel);
            Channel = nullptr;
        }
        if (Session) {
            ssh_disconnect(Session);
            ssh_free(Session);
            Session = nullptr;
        }
    }
    [[noreturn]] void Fail(const QString &What) const
    {
        QString text = What;
        if (Session) {
            const QString detail = QString::fromUtf8(ssh_get_error(Session));
            if (!detail.isEmpty()) text += QStringLiteral(": ") + detail;
        }
        throw ESFTPTransportError(text);
    }
};

QString SSHKeyFingerprint(ssh_key_struct *Key)
{
    unsigned char *hash = nullptr;
    size_t length = 0;
    if (!Key || ssh_get_publickey_hash(Key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != 0) return QString();
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    const QString out = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
    return out;
}

namespace {

// Wipes a secret's bytes before their memory goes back.
struct TSecretBytes
{
    QByteArray Bytes;
    ~TSecretBytes() { Bytes.fill('\0'); }
};

bool Accepted(const TKVAskAnswer &Answer)
{
    return Answer.Code == 1 || Answer.Code == 6; // OK or Yes
}

// The keys the known-hosts file holds for this session's host and port, as "type SHA256:..." texts,
// and the host field of their lines.
QStringList StoredKeys(ssh_session Session, const QString &KnownHostsFile, QString &HostField)
{
    char *entry = nullptr;
    if (ssh_session_export_known_hosts_entry(Session, &entry) != SSH_OK || !entry) return {};
    HostField = QString::fromUtf8(entry).section(QLatin1Char(' '), 0, 0);
    ssh_string_free_char(entry);
    QFile file(KnownHostsFile);
    if (HostField.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    QStringList keys;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() < 3) continue;
        if (!QString::fromUtf8(fields[0]).split(QLatin1Char(',')).contains(HostField)) continue;
        ssh_key key = nullptr;
        if (ssh_pki_import_pubkey_base64(fields[2].constData(), ssh_key_type_from_name(fields[1].constData()),
                                         &key) != SSH_OK)
            continue;
        keys << QString::fromLatin1(fields[1]) + QLatin1Char(' ') + SSHKeyFingerprint(key);
        ssh_key_free(key);
    }
    return keys;
}

// Runs one step of a non-blocking session until it stops answering Again, waiting on the socket in
// short steps and asking OnWait between them.
int Retry(ssh_session Session, const TSSHConnectParams &Params, int Again, const std::function<int()> &Step)
{
    const QDeadlineTimer deadline(Params.TimeoutMs);
    for (;;) {
        const int rc = Step();
        if (rc != Again) return rc;
        if (deadline.hasExpired())
            throw ESFTPTransportError(
                QStringLiteral("The server %1:%2 did not answer in time").arg(Params.Host, Params.Port));
        pollfd p{ssh_get_fd(Session), POLLIN, 0};
        ::poll(&p, 1, 50);
        if (Params.OnWait && !Params.OnWait()) throw ESFTPTransportError(QStringLiteral("Cancelled."));
    }
}

// The user name the session logs in with: the one given, else the local login name.
QString LoginName(ssh_session Session)
{
    char *name = nullptr;
    if (ssh_options_get(Session, SSH_OPTIONS_USER, &name) != SSH_OK || !name) return QString();
    const QString out = QString::fromUtf8(name);
    ssh_string_free_char(name);
    return out;
}

// The library takes "user@" off a host and ends it at a NUL: only a host that names one server and
// nothing else is handed over, the user and the port going on their own.
bool IsPlainHost(const QString &Host)
{
    if (Host.isEmpty()) return false;
    for (const QChar c : Host)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'@') return false;
    return true;
}

void CheckHostKey(ssh_session Session, const TSSHConnectParams &Params)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(Session, &key) != SSH_OK)
        throw ESFTPTransportError(QStringLiteral("Unable to read the host key of %1").arg(Params.Host));
    const QString fingerprint = SSHKeyFingerprint(key);
    const QString keyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    ssh_key_free(key);

    switch (ssh_session_is_known_server(Session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        // Refused either way; the user learns which key was trusted and how to trust a new one on
        // purpose.
        QString hostField;
        const QStringList stored = StoredKeys(Session, Params.KnownHostsFile, hostField);
        QString text =
            QStringLiteral("The host key of %1:%2 has changed. The connection was refused.\n"
                           "Expected: %3\nOffered: %4 %5")
                .arg(Params.Host, Params.Port,
                     stored.isEmpty() ? QStringLiteral("(unknown)") : stored.join(QStringLiteral(", ")),
                     keyType, fingerprint);
        text +=
            QStringLiteral("\nIf the server was given a new key on purpose, remove the line starting with "
                           "\"%1\" from %2 and connect again.")
                .arg(hostField.isEmpty() ? Params.Host : hostField,
                     QDir::toNativeSeparators(Params.KnownHostsFile));
        throw ESFTPTransportError(text);
    }
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    default:
        throw ESFTPTransportError(QStringLiteral("Unable to check the host key: %1")
                                      .arg(QString::fromUtf8(ssh_get_error(Session))));
    }

    TKVAskRequest request;
    request.Kind = TKVAskKind::HostKey;
    request.Caption = QStringLiteral("Unknown host key");
    request.Text = QStringLiteral("The server %1:%2 is not known yet. Its %3 key has the fingerprint\n%4\n"
                                  "Trust this key and connect?")
                       .arg(Params.Host, Params.Port, keyType, fingerprint);
    request.Source = Params.Host + QLatin1Char(':') + Params.Port;
    request.Data.insert(QStringLiteral("fingerprint"), fingerprint);
    request.Data.insert(QStringLiteral("keytype"), keyType);
    request.Data.insert(QStringLiteral("host"), Params.Host);
    request.Data.insert(QStringLiteral("port"), Params.Port);
    if (!Params.Asker || !Accepted(Params.Asker->Ask(request)))
        throw ESFTPTransportError(
            QStringLiteral("The host key of %1:%2 was not accepted").arg(Params.Host, Params.Port));

    QDir().mkpath(QFileInfo(Params.KnownHostsFile).absolutePath());
    if (ssh_session_update_known_hosts(Session) != SSH_OK)
        throw ESFTPTransportError(
            QStringLiteral("Unable to store the host key in %1").arg(Params.KnownHostsFile));
}

} // namespace

std::unique_ptr<TSSHSFTPChannel> TSSHSFTPChannel::Open(const TSSHConnectParams &Params)
{
    std::unique_ptr<TSSHSFTPChannel> self(new TSSHSFTPChannel);
    self->d = std::make_unique<TPrivate>();
    TPrivate &p = *self->d;

    if (!IsPlainHost(Params.Host))
        throw ESFTPTransportError(QStringLiteral("Invalid host: %1").arg(Params.Host));
    bool portOk = false;
    const int port = Params.Port.toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535)
        throw ESFTPTransportError(QStringLiteral("Invalid port: %1").arg(Params.Port));
    if (Params.KnownHostsFile.isEmpty())
        throw ESFTPTransportError(QStringLiteral("No known-hosts file for the host key check"));

    p.Session = ssh_new();
    if (!p.Session) throw ESFTPTransportError(QStringLiteral("Unable to create an SSH session"));
    const QByteArray host = Params.Host.toUtf8();
    const QByteArray user = Params.UserName.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(Params.KnownHostsFile);
    const long timeoutSeconds = qMax(1, Params.TimeoutMs / 1000);
    const int noDelay = 1;
    const int processConfig = 0;
    // Only our own file holds trusted keys: neither ~/.ssh nor /etc/ssh is consulted.
    if (ssh_options_set(p.Session, SSH_OPTIONS_HOST, host.constData()) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_PORT, &port) != 0 ||
        // No user name: the local login name, as ssh takes it.
        ssh_options_set(p.Session, SSH_OPTIONS_USER, user.isEmpty() ? nullptr : user.constData()) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData()) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds) != 0 ||
        ssh_options_set(p.Session, SSH_OPTIONS_NODELAY, &noDelay) != 0)
        p.Fail(QStringLiteral("Invalid connection options"));

    // With a caller to ask, every step runs without blocking so that the wait can be given up.
    const bool stepped = bool(Params.OnWait);
    if (stepped) ssh_set_blocking(p.Session, 0);
    const auto run = [&](int Again, const std::function<int()> &Step) {
        return stepped ? Retry(p.Session, Params, Again, Step) : Step();
    };

    if (run(SSH_AGAIN, [&] { return ssh_connect(p.Session); }) != SSH_OK)
        p.Fail(QStringLiteral("Unable to connect to %1:%2").arg(Params.Host, Params.Port));

    CheckHostKey(p.Session, Params);

    {
        TSecretBytes password{Params.Password.toUtf8()};
        if (run(SSH_AUTH_AGAIN, [&] {
                return ssh_userauth_password(p.Session, nullptr, password.Bytes.constData());
            }) != SSH_AUTH_SUCCESS)
            p.Fail(QStringLiteral("Authentication failed for %1").arg(LoginName(p.Session)));
    }

    p.Channel = ssh_channel_new(p.Session);
    if (!p.Channel || run(SSH_AGAIN, [&] { return ssh_channel_open_session(p.Channel); }) != SSH_OK)
        p.Fail(QStringLiteral("Unable to open an SSH channel"));
    if (run(SSH_AGAIN, [&] { return ssh_channel_request_subsystem(p.Channel, "sftp"); }) != SSH_OK)
        p.Fail(QStringLiteral("The server refused the sftp subsystem"));
    if (stepped) ssh_set_blocking(p.Session, 1);
    return self;
}

TSSHSFTPChannel::~TSSHSFTPChannel() = default;

void TSSHSFTPChannel::Send(const char *Data, qint64 n)
{
    if (!d->Channel) throw ESFTPTransportError(QStringLiteral("Not connected"));
    while (n > 0) {
        const uint32_t chunk = uint32_t(qMin<qint64>(n, 1 << 20));
        const int sent = ssh_channel_write(d->Channel, Data, chunk);
        if (sent <= 0) d->Fail(QStringLiteral("Unable to send"));
        Data += sent;
        n -= sent;
    }
}

void TSSHSFTPChannel::Receive(char *Data, qint64 n, int TimeoutMs)
{
    ReceiveWaiting(Data, n, TimeoutMs, {});
}

void TSSHSFTPChannel::ReceiveWaiting(char *Data, qint64 n, int TimeoutMs, const std::function<bool()> &OnWait)
{
    if (!d->Channel) throw ESFTPTransportError(QStringLiteral("Not connected"));
    // One deadline for all n bytes: a server that sends a byte now and then does not hold the
    // connection for ever.
    const QDeadlineTimer deadline(TimeoutMs);
    QElapsedTimer asked; // the caller is asked by the clock, however the bytes come
    asked.start();
    while (n > 0) {
        if (OnWait && asked.elapsed() >= 50) {
            asked.start();
            if (!OnWait()) throw ESFTPTransportError(QStringLiteral("Cancelled."));
        }
        const uint32_t chunk = uint32_t(qMin<qint64>(n, 1 << 20));
        const qint64 left = qMax<qint64>(1, deadline.remainingTime());
        const int got =
            ssh_channel_read_timeout(d->Channel, Data, chunk, 0, int(OnWait ? qMin<qint64>(left, 50) : left));
        if (got < 0) d->Fail(QStringLiteral("Unable to receive"));
        if (got == 0) {
            if (ssh_channel_is_eof(d->Channel) || ssh_channel_is_closed(d->Channel))
                throw ESFTPTransportError(QStringLiteral("The server closed the connection"));
            if (deadline.hasExpired())
                throw ESFTPTransportError(QStringLiteral("The server did not answer in time"));
            continue;
        }
        Data += got;
        n -= got;
    }
}

bool TSSHSFTPChannel::Alive()
{
    if (!d->Channel || !d->Session) return false;
    // Takes in what the server sent meanwhile without waiting: its end of the session shows here.
    const int available = ssh_channel_poll_timeout(d->Channel, 0, 0);
    return available != SSH_ERROR && available != SSH_EOF && ssh_channel_is_open(d->Channel) &&
           ssh_is_connected(d->Session);
}

void TSSHSFTPChannel::Close()
{
    if (d) d->Release();
}

} // namespace Simplesftp
