#pragma once
// A folder of this machine served by the test's own sshd (tests/remote/support) and mounted with
// sshfs: a user-space network file system, as a user's would be. It makes no nameless files, its
// flush of the whole file system reaches no server, and a failed write is told only at the file's
// own flush or close. The mount is made in the calling thread's private mount namespace, so
// children started from it see it and the machine does not.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Simplesftp {
class TOpenSSHTestServer;
}

class TKVTestSshfs
{
public:
    TKVTestSshfs();
    ~TKVTestSshfs();
    TKVTestSshfs(const TKVTestSshfs &) = delete;
    TKVTestSshfs &operator=(const TKVTestSshfs &) = delete;

    // Serves Folder and mounts it on MountPoint; false with the reason when the machine cannot.
    bool Mount(const QString &Folder, const QString &MountPoint, QString *Why);
    // The server stops answering, as one whose machine went away: its processes are stopped, so
    // every call on the mount that needs it waits, without an error, until Thaw. False when they
    // could not all be stopped.
    bool Freeze();
    void Thaw();
    void Unmount();

private:
    std::unique_ptr<Simplesftp::TOpenSSHTestServer> FServer;
    QList<qint64> FFrozen;
    QProcess FSshfs;
    QString FMountPoint;
    QTemporaryDir FKeys;
};
