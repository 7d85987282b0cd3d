/*
 * Serves a local folder from a test OpenSSH server and mounts it with sshfs in a private mount
 * namespace. Mount makes a throwaway key, starts the server authorised for it and runs sshfs in
 * the foreground until the mount point appears. Freeze stops the server processes found below this
 * test with SIGSTOP, so the remote stops answering, and Thaw resumes them. Unmount, also run by
 * the destructor, thaws first and then takes down the mount, sshfs and the server in that order.
 */
#include "operations/support/KVTestSshfs.h"

#include "remote/support/OpenSSHTestServer.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A process's name, parent and state from /proc; false once it is gone.
bool readProcess(qint64 Pid, QByteArray *Name, qint64 *Parent, char *State)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The name may hold blanks and parentheses: it ends at the last ')'.
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    // The fields after ") " start with the state, then the parent: "412 (sftp-server) S 400 ..."
    // gives name sftp-server, state S and parent 400.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (open < 0 || close < open || fields.size() < 2) return false;
    if (Name) *Name = line.mid(open + 1, close - open - 1);
    if (Parent) *Parent = fields[1].toLongLong();
    if (State) *State = fields[0].isEmpty() ? '?' : fields[0][0];
    return true;
}

// The sshd and sftp-server processes below this one: the test's server, its connections and
// their sftp-servers.
QList<qint64> serverProcesses()
{
    QHash<qint64, qint64> parent;
    QHash<qint64, QByteArray> name;
    // One pass records every process's parent and name, so the ancestry walk below reads /proc no
    // further.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        qint64 up = 0;
        QByteArray program;
        if (number && readProcess(pid, &program, &up, nullptr)) {
            parent.insert(pid, up);
            name.insert(pid, program);
        }
    }
    QList<qint64> found;
    const qint64 me = ::getpid();
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        qint64 up = it.value();
        // Climbs at most 64 steps and stops at process 1, at this process, or at 0 when an
        // ancestor was not recorded.
        for (int depth = 0; up > 1 && up != me && depth < 64; ++depth)
            up = parent.value(up, 0);
        const QByteArray program = name.value(it.key());
        // Only descendants named sshd or sftp-server count, so such processes elsewhere on the
        // machine are left alone.
        if (up == me && (program == "sshd" || program == "sftp-server")) found << it.key();
    }
    return found;
}
} // namespace

TKVTestSshfs::TKVTestSshfs() = default;

TKVTestSshfs::~TKVTestSshfs()
{
    Unmount();
}

bool TKVTestSshfs::Mount(const QString &Folder, const QString &MountPoint, QString *Why)
{
    const auto refuse = [Why](const QString &Reason) {
        if (Why) *Why = Reason;
        return false;
    };
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/sshfs")))
        return refuse(QStringLiteral("sshfs is not installed"));
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) return refuse(QStringLiteral("no /dev/fuse"));
    // Checked before any key or server is made, so a refusal here leaves nothing running.
    if (!KVPrivateMountNamespace(Why)) return false;
    const QString key = FKeys.filePath(QStringLiteral("id_ed25519"));
    // The key has an empty passphrase so that BatchMode can use it without asking.
    if (QProcess::execute(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", key}) != 0)
        return refuse(QStringLiteral("ssh-keygen failed"));
    FServer = std::make_unique<Simplesftp::TOpenSSHTestServer>();
    FServer->StartDir = Folder;
    FServer->AuthorizedKeyFile = key + QStringLiteral(".pub");
    if (!FServer->Start()) return refuse(FServer->Error());
    FSshfs.setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps sshfs in the foreground as this QProcess's child; BatchMode and the host-key
    // options keep ssh from ever prompting, since nothing would answer.
    FSshfs.start(QStringLiteral("/usr/bin/sshfs"),
                 {QStringLiteral("-f"), QStringLiteral("-o"),
                  QStringLiteral("IdentityFile=%1,port=%2,BatchMode=yes,StrictHostKeyChecking=no,"
                                 "UserKnownHostsFile=/dev/null")
                      .arg(key)
                      .arg(FServer->Port()),
                  QStringLiteral("kvtest@127.0.0.1:%1").arg(Folder), MountPoint});
    if (!FSshfs.waitForStarted(KVTestStallMs)) return refuse(QStringLiteral("sshfs did not start"));
    FMountPoint = MountPoint;
    KVWaitWhileProgress(
        [&] { return KVTestIsMountPoint(MountPoint) || FSshfs.state() == QProcess::NotRunning; });
    if (!KVTestIsMountPoint(MountPoint)) {
        // The output is taken before Unmount ends sshfs.
        const QString output = QString::fromLocal8Bit(FSshfs.readAll());
        Unmount();
        return refuse(QStringLiteral("sshfs did not mount: ") + output);
    }
    return true;
}

bool TKVTestSshfs::Freeze()
{
    FFrozen = serverProcesses();
    // False when no server process was found, with nothing stopped.
    if (FFrozen.isEmpty()) return false;
    for (const qint64 pid : FFrozen)
        ::kill(pid_t(pid), SIGSTOP);
    // A signal lands on its own time: stopped means seen so.
    return KVWaitWhileProgress([&] {
        for (const qint64 pid : FFrozen) {
            char state = '?';
            // A process that has vanished counts as settled; one not yet in state T keeps the wait
            // going.
            if (readProcess(pid, nullptr, nullptr, &state) && state != 'T') return false;
        }
        return true;
    });
}

void TKVTestSshfs::Thaw()
{
    // On an empty list nothing is sent, so Thaw may run without a prior Freeze.
    for (const qint64 pid : FFrozen)
        ::kill(pid_t(pid), SIGCONT);
    FFrozen.clear();
}

void TKVTestSshfs::Unmount()
{
    // Thawed first, so stopped server processes do not hold up the unmount or sshfs's exit.
    Thaw();
    if (!FMountPoint.isEmpty()) KVUnmount(FMountPoint);
    FMountPoint.clear();
    if (FSshfs.state() != QProcess::NotRunning) {
        // terminate asks sshfs to end; kill follows only when it has not ended within the stall
        // time.
        FSshfs.terminate();
        if (!FSshfs.waitForFinished(KVTestStallMs)) {
            FSshfs.kill();
            FSshfs.waitForFinished(KVTestStallMs);
        }
    }
    // The server goes last, after sshfs no longer talks to it.
    FServer.reset();
}
