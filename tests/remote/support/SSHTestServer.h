#pragma once
// A small SSH server on 127.0.0.1 for tests and benchmarks, on libssh's server API: it accepts one
// user with a test password (or a public key), and runs the "sftp" subsystem as a local sftp-server.
// Connections are served one after another on a thread of its own. Header-only so that the
// benchmarks can use it without the test tree.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace Simplesftp {

class TSSHTestServer
{
public:
    QByteArray User = "tester";
    QByteArray Password = "test-password";
    QByteArray SftpServer = "/usr/lib/openssh/sftp-server";
    QByteArray StartDir; // empty: the server's own start folder
    // A public key file (OpenSSH format) accepted for User, for clients without a password.
    QByteArray AuthorizedKeyFile;

    // While set, sftp-server's replies wait before they go to the client, as a server that is slow
    // to answer; the client's call waits meanwhile, as long as the test wants.
    std::atomic<bool> HoldReplies{false};

    std::atomic<int> PasswordAttempts{0};
    std::atomic<int> Logins{0};

    ~TSSHTestServer() { Stop(); }

    // Listens on 127.0.0.1 (Port 0: any free port). A host key is made when there is none.
    bool Start(quint16 Port = 0)
    {
        if (FHostKey.isEmpty()) NewHostKey();
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (FListen < 0) return false;
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port);
        socklen_t length = sizeof address;
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(FListen, 4) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(FListen);
            FListen = -1;
            return false;
        }
        FPort = ntohs(address.sin_port);
        FStop = false;
        FThread = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        if (!FThread.joinable()) return;
        FStop = true;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FActive >= 0) ::shutdown(FActive, SHUT_RDWR);
        }
        // Wakes the accept loop's poll now, not at the end of its step.
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
        FListen = -1;
    }

    quint16 Port() const { return FPort; }

    // A fresh ed25519 host key for the connections that follow.
    void NewHostKey()
    {
        ssh_key key = nullptr;
        if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) return;
        char *text = nullptr;
        if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) == SSH_OK) {
            std::lock_guard<std::mutex> lock(FLock);
            FHostKey = QByteArray(text);
            ssh_string_free_char(text);
        }
        ssh_key_free(key);
    }

    QByteArray HostKeyBase64() const
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FHostKey;
    }

private:
    struct TPump
    {
        ssh_channel Channel = nullptr;
        int Child = -1;
        bool Done = false;
        // Client bytes not yet taken by sftp-server. Writing to it blocking from the data callback
        // deadlocks once both sides' socket buffers fill (a pipelining client), so bytes wait here
        // while the loop keeps reading the server's replies.
        QByteArray Pending;
        qsizetype Head = 0; // bytes of Pending already sent; dropped in bulk, not per send
        bool HasPending() const { return Head < Pending.size(); }
        bool WantWrite = false;
        const std::atomic<bool> *Hold = nullptr;
    };

    void Run()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Replies are small: without this they wait for the peer's delayed acknowledgement.
            const int noDelay = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            {
                std::lock_guard<std::mutex> lock(FLock);
                FActive = fd;
            }
            Serve(fd);
        }
    }

    void Serve(int Fd)
    {
        ssh_bind bind = ssh_bind_new();
        ssh_session session = ssh_new();
        ssh_key key = nullptr;
        const QByteArray hostKey = HostKeyBase64();
        if (!bind || !session ||
            ssh_pki_import_privkey_base64(hostKey.constData(), nullptr, nullptr, nullptr, &key) != SSH_OK ||
            ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
            ssh_key_free(key);
            ::close(Fd);
        } else if (ssh_bind_accept_fd(bind, session, Fd) == SSH_OK &&
                   ssh_handle_key_exchange(session) == SSH_OK) {
            ssh_set_auth_methods(session, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);
            Converse(session);
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FActive = -1; // the session closes the socket below
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
        if (bind) ssh_bind_free(bind);
    }

    bool KeyAuthorized(ssh_key Offered)
    {
        if (AuthorizedKeyFile.isEmpty()) return false;
        ssh_key allowed = nullptr;
        if (ssh_pki_import_pubkey_file(AuthorizedKeyFile.constData(), &allowed) != SSH_OK) return false;
        const bool same = ssh_key_cmp(allowed, Offered, SSH_KEY_CMP_PUBLIC) == 0;
        ssh_key_free(allowed);
        return same;
    }

    // The message interface is the plainest way to serve one user here, though libssh marks parts
    // of it as deprecated in favour of server callbacks.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    void Converse(ssh_session Session)
    {
        bool authenticated = false;
        ssh_channel channel = nullptr;
        while (!FStop) {
            ssh_message message = ssh_message_get(Session);
            if (!message) break;
            const int type = ssh_message_type(message);
            const int subtype = ssh_message_subtype(message);
            bool handled = false;
            if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_PASSWORD) {
                ++PasswordAttempts;
                const char *user = ssh_message_auth_user(message);
                const char *password = ssh_message_auth_password(message);
                if (user && password && User == user && Password == password) {
                    authenticated = true;
                    ++Logins;
                    ssh_message_auth_reply_success(message, 0);
                    handled = true;
                }
            } else if (type == SSH_REQUEST_AUTH && subtype == SSH_AUTH_METHOD_PUBLICKEY) {
                const char *user = ssh_message_auth_user(message);
                if (user && User == user && KeyAuthorized(ssh_message_auth_pubkey(message))) {
                    if (ssh_message_auth_publickey_state(message) == SSH_PUBLICKEY_STATE_VALID) {
                        authenticated = true;
                        ++Logins;
                        ssh_message_auth_reply_success(message, 0);
                    } else {
                        ssh_message_auth_reply_pk_ok_simple(message);
                    }
                    handled = true;
                }
            } else if (authenticated && type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION &&
                       !channel) {
                channel = ssh_message_channel_request_open_reply_accept(message);
                handled = channel != nullptr;
            } else if (authenticated && channel && type == SSH_REQUEST_CHANNEL &&
                       subtype == SSH_CHANNEL_REQUEST_SUBSYSTEM &&
                       QByteArray(ssh_message_channel_request_subsystem(message)) == "sftp") {
                ssh_message_channel_request_reply_success(message);
                ssh_message_free(message);
                RunSftp(Session, channel);
                break;
            }
            if (!handled) ssh_message_reply_default(message);
            ssh_message_free(message);
        }
        if (channel) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
        }
    }

#pragma GCC diagnostic pop

    int SpawnSftpServer()
    {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
        posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
        char *argv[] = {SftpServer.data(), const_cast<char *>("-d"), StartDir.data(), nullptr};
        if (StartDir.isEmpty()) argv[1] = nullptr;
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, SftpServer.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(sv[1]);
        if (rc != 0) {
            ::close(sv[0]);
            return -1;
        }
        FChildPid = pid;
        return sv[0];
    }

    static int OnChannelData(ssh_session, ssh_channel, void *Data, uint32_t Length, int, void *User)
    {
        auto *pump = static_cast<TPump *>(User);
        if (pump->Head > (4 << 20)) { // drop what was sent, now and then
            pump->Pending.remove(0, pump->Head);
            pump->Head = 0;
        }
        pump->Pending.append(static_cast<const char *>(Data), qsizetype(Length));
        Flush(pump);
        return int(Length);
    }

    static void Flush(TPump *Pump)
    {
        while (Pump->HasPending()) {
            const ssize_t n = ::send(Pump->Child, Pump->Pending.constData() + Pump->Head,
                                     size_t(Pump->Pending.size() - Pump->Head), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                Pump->Done = true;
                Pump->Pending.clear();
                Pump->Head = 0;
                return;
            }
            Pump->Head += qsizetype(n);
        }
        // Everything sent: start the buffer again. Moving the unsent rest to the front after every
        // send made large uploads quadratic.
        Pump->Pending.clear();
        Pump->Head = 0;
    }

    static void OnChannelEof(ssh_session, ssh_channel, void *User)
    {
        ::shutdown(static_cast<TPump *>(User)->Child, SHUT_WR);
    }

    static void OnChannelClose(ssh_session, ssh_channel, void *User)
    {
        static_cast<TPump *>(User)->Done = true;
    }

    static int OnChildOutput(socket_t Fd, int Revents, void *User)
    {
        auto *pump = static_cast<TPump *>(User);
        if (Revents & POLLOUT) Flush(pump);
        if (!(Revents & (POLLIN | POLLHUP | POLLERR))) return 0;
        if (pump->Hold->load()) {
            ::usleep(2000); // the reply stays where it is; the loop comes back for it
            return 0;
        }
        char buffer[65536];
        const ssize_t n = ::recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
        if (n <= 0) {
            pump->Done = true;
            return 0;
        }
        if (ssh_channel_write(pump->Channel, buffer, uint32_t(n)) != n) pump->Done = true;
        return 0;
    }

    void RunSftp(ssh_session Session, ssh_channel Channel)
    {
        TPump pump;
        pump.Channel = Channel;
        pump.Hold = &HoldReplies;
        pump.Child = SpawnSftpServer();
        if (pump.Child < 0) return;
        // A pipelining client sends its first packet with the subsystem request; it sits in the
        // channel's buffer, which the data callback never sees.
        char early[65536];
        int got;
        while ((got = ssh_channel_read_nonblocking(Channel, early, sizeof early, 0)) > 0)
            pump.Pending.append(early, got);
        ssh_channel_callbacks_struct callbacks{};
        callbacks.userdata = &pump;
        callbacks.channel_data_function = OnChannelData;
        callbacks.channel_eof_function = OnChannelEof;
        callbacks.channel_close_function = OnChannelClose;
        ssh_callbacks_init(&callbacks);
        ssh_set_channel_callbacks(Channel, &callbacks);
        ssh_event event = ssh_event_new();
        ssh_event_add_session(event, Session);
        ssh_event_add_fd(event, pump.Child, POLLIN, OnChildOutput, &pump);
        while (!pump.Done && !FStop) {
            // Ask for room to write only while bytes wait, or poll would spin.
            const bool wantWrite = pump.HasPending();
            if (wantWrite != pump.WantWrite) {
                ssh_event_remove_fd(event, pump.Child);
                ssh_event_add_fd(event, pump.Child, short(POLLIN | (wantWrite ? POLLOUT : 0)), OnChildOutput,
                                 &pump);
                pump.WantWrite = wantWrite;
            }
            if (ssh_event_dopoll(event, 100) == SSH_ERROR) break;
        }
        ssh_event_remove_fd(event, pump.Child);
        ssh_event_remove_session(event, Session);
        ssh_event_free(event);
        ssh_remove_channel_callbacks(Channel, &callbacks);
        ::close(pump.Child);
        if (FChildPid > 0) {
            // sftp-server ends at the end of its input; wait a bounded time, then end it.
            bool reaped = false;
            for (int i = 0; i < 100 && !reaped; ++i) {
                reaped = ::waitpid(FChildPid, nullptr, WNOHANG) == FChildPid;
                if (!reaped) ::usleep(10000);
            }
            if (!reaped) {
                ::kill(FChildPid, SIGKILL);
                ::waitpid(FChildPid, nullptr, 0);
            }
            FChildPid = -1;
        }
        if (ssh_channel_is_open(Channel)) {
            ssh_channel_send_eof(Channel);
        }
    }

    mutable std::mutex FLock;
    QByteArray FHostKey;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    int FListen = -1;
    int FActive = -1;
    quint16 FPort = 0;
    pid_t FChildPid = -1;
};

} // namespace Simplesftp
