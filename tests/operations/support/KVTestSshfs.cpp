#include "operations/support/KVTestSshfs.h"

#include "remote/support/OpenSSHTestServer.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {
bool isMountPoint(const QString &Path)
{
    struct stat here, up;
    return ::stat(QFile::encodeName(Path).constData(), &here) == 0 &&
           ::stat(QFile::encodeName(Path + QStringLiteral("/..")).constData(), &up) == 0 &&
           here.st_dev != up.st_dev;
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
    if (!KVPrivateMountNamespace(Why)) return false;
    const QString key = FKeys.filePath(QStringLiteral("id_ed25519"));
    if (QProcess::execute(QStringLiteral("ssh-keygen"), {"-q", "-t", "ed25519", "-N", "", "-f", key}) != 0)
        return refuse(QStringLiteral("ssh-keygen failed"));
    FServer = std::make_unique<Simplesftp::TOpenSSHTestServer>();
    FServer->StartDir = Folder;
    FServer->AuthorizedKeyFile = key + QStringLiteral(".pub");
    if (!FServer->Start()) return refuse(FServer->Error());
    FSshfs.setProcessChannelMode(QProcess::MergedChannels);
    FSshfs.start(QStringLiteral("/usr/bin/sshfs"),
                 {QStringLiteral("-f"), QStringLiteral("-o"),
                  QStringLiteral("IdentityFile=%1,port=%2,BatchMode=yes,StrictHostKeyChecking=no,"
                                 "UserKnownHostsFile=/dev/null")
                      .arg(key)
                      .arg(FServer->Port()),
                  QStringLiteral("kvtest@127.0.0.1:%1").arg(Folder), MountPoint});
    if (!FSshfs.waitForStarted(KVTestStallMs)) return refuse(QStringLiteral("sshfs did not start"));
    FMountPoint = MountPoint;
    KVWaitWhileProgress([&] { return isMountPoint(MountPoint) || FSshfs.state() == QProcess::NotRunning; });
    if (!isMountPoint(MountPoint)) {
        const QString output = QString::fromLocal8Bit(FSshfs.readAll());
        Unmount();
        return refuse(QStringLiteral("sshfs did not mount: ") + output);
    }
    return true;
}

void TKVTestSshfs::Unmount()
{
    if (!FMountPoint.isEmpty()) KVUnmount(FMountPoint);
    FMountPoint.clear();
    if (FSshfs.state() != QProcess::NotRunning) {
        FSshfs.terminate();
        if (!FSshfs.waitForFinished(KVTestStallMs)) {
            FSshfs.kill();
            FSshfs.waitForFinished(KVTestStallMs);
        }
    }
    FServer.reset();
}
