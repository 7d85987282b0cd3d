#pragma once
// The real OpenSSH sshd on 127.0.0.1 for tests and benchmarks. It runs in a mount namespace of its
// own in which /etc/passwd and /etc/shadow are copies with one more user (uid 0, home StartDir,
// password "test-password"), so that it takes a password login without touching the system's
// users; "sftp" runs sftp-server. Needs root (for the namespace); Start() says why it cannot run.
// Its log (sshd -e) is kept, so a test can count the connections it saw. Header-only, so that the
// benchmarks can use it without the test tree.

#include "support/KVTestWait.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Simplesftp {

class TOpenSSHTestServer
{
public:
    QByteArray User = "kvtest";
    QByteArray Password = "test-password";
    QString StartDir; // the user's home and the sftp start folder; empty: a folder of the server's
    // A public key file accepted for User, for clients that cannot type a password (OpenSSH's sftp).
    QString AuthorizedKeyFile;

    ~TOpenSSHTestServer() { Stop(); }

    bool Start()
    {
        if (!QFileInfo::exists(Sshd) || !QFileInfo::exists(SftpServer))
            return Refuse("sshd is not installed");
        if (::geteuid() != 0) return Refuse("sshd needs root for its own user table");
        if (!FDir.isValid()) return Refuse("no temporary folder");
        if (StartDir.isEmpty()) {
            StartDir = FDir.filePath(QStringLiteral("home"));
            QDir().mkpath(StartDir);
        }
        if (!Write(QStringLiteral("passwd"), ReadSystem("/etc/passwd") + User + ":x:0:0:test:" +
                                                 QFile::encodeName(StartDir) + ":/bin/sh\n") ||
            !Write(QStringLiteral("shadow"),
                   ReadSystem("/etc/shadow") + User + ":" + PasswordHash + ":20000:0:99999:7:::\n"))
            return Refuse("could not write the user table");
        const QString key = FDir.filePath(QStringLiteral("host_ed25519"));
        if (!QFileInfo::exists(key) && QProcess::execute(QStringLiteral("ssh-keygen"),
                                                         {"-q", "-t", "ed25519", "-N", "", "-f", key}) != 0)
            return Refuse("ssh-keygen failed");
        for (int attempt = 0; attempt < 5; ++attempt) {
            FPort = FreePort();
            if (FPort && Launch(key)) return true;
        }
        return Refuse("sshd did not start: " + QString::fromLocal8Bit(FLog));
    }

    void Stop()
    {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    quint16 Port() const { return FPort; }
    QString Error() const { return FError; }
    // What sshd has logged so far.
    QByteArray Log()
    {
        FLog += FProcess.readAllStandardError();
        return FLog;
    }
    // TCP connections sshd accepted so far.
    int Connections() { return int(Log().count("Connection from ")); }
    // Connections sshd logged to their end so far.
    int Ended()
    {
        const QByteArray log = Log();
        return int(log.count("Disconnected from ") + log.count("Connection closed by ") +
                   log.count("Connection reset by "));
    }
    // Waits, while its log grows, until sshd has logged at least Count connections and every one
    // of them but Open has logged its end: one opened and dropped beside them is counted by then.
    // sshd logs on its own time, after the client has seen the connection.
    void Settle(int Count, int Open = 0)
    {
        QElapsedTimer quiet;
        quiet.start();
        qsizetype seen = Log().size();
        while ((Connections() < Count || Ended() < Connections() - Open) &&
               !quiet.hasExpired(KVTestStallMs)) {
            FProcess.waitForReadyRead(50);
            if (Log().size() != seen) {
                seen = FLog.size();
                quiet.restart();
            }
        }
    }

private:
    inline static const QString Sshd = QStringLiteral("/usr/sbin/sshd");
    inline static const QString SftpServer = QStringLiteral("/usr/lib/openssh/sftp-server");
    // crypt(3) SHA-512 of "test-password".
    inline static const QByteArray PasswordHash =
        "$6$kvtestsalt$"
        "tWnDv48IwNxfNAVpvAXg7N0Nhl8XZRYveBnRnG9TCkhwyPsGykmPrAtPuIq5caxM0fEm8yG7QDtnb9SbVpB2r.";

    bool Refuse(const QString &Why)
    {
        FError = Why;
        return false;
    }

    static QByteArray ReadSystem(const char *Path)
    {
        QFile f(QString::fromLatin1(Path));
        QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += '\n';
        return bytes;
    }

    bool Write(const QString &Name, const QByteArray &Bytes)
    {
        QFile f(FDir.filePath(Name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes) == Bytes.size() &&
               f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    static quint16 FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (fd >= 0) ::close(fd);
        return port;
    }

    bool Launch(const QString &HostKey)
    {
        const QString config = FDir.filePath(QStringLiteral("sshd_config"));
        QByteArray text = "ListenAddress 127.0.0.1:" + QByteArray::number(FPort) + "\n" + "HostKey " +
                          QFile::encodeName(HostKey) + "\n" + "PidFile " +
                          QFile::encodeName(FDir.filePath(QStringLiteral("sshd.pid"))) + "\n" +
                          "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                          "PermitRootLogin yes\nStrictModes no\nLogLevel VERBOSE\n"
                          "Subsystem sftp " +
                          QFile::encodeName(SftpServer) + "\n";
        if (AuthorizedKeyFile.isEmpty())
            text += "PubkeyAuthentication no\nAuthorizedKeysFile none\n";
        else
            text +=
                "PubkeyAuthentication yes\nAuthorizedKeysFile " + QFile::encodeName(AuthorizedKeyFile) + "\n";
        if (!Write(QStringLiteral("sshd_config"), text)) return false;
        // A private /run holds the privilege-separation folder sshd insists on; the user table is
        // the copy, seen by this sshd alone.
        const QString script =
            QStringLiteral("mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && "
                           "mount --bind '%1' /etc/passwd && mount --bind '%2' /etc/shadow && "
                           "exec %3 -D -e -f '%4'")
                .arg(FDir.filePath(QStringLiteral("passwd")), FDir.filePath(QStringLiteral("shadow")), Sshd,
                     config);
        FLog.clear();
        FProcess.setWorkingDirectory(FDir.path());
        FProcess.start(QStringLiteral("unshare"),
                       {"--mount", "--propagation", "private", "sh", "-c", script});
        if (!FProcess.waitForStarted(KVTestStallMs)) return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < KVTestStallMs) {
            if (Log().contains("Server listening on")) return true;
            if (FProcess.state() == QProcess::NotRunning) return false;
            FProcess.waitForReadyRead(100);
        }
        Stop();
        return false;
    }

    QTemporaryDir FDir;
    QProcess FProcess;
    QByteArray FLog;
    QString FError;
    quint16 FPort = 0;
};

} // namespace Simplesftp
