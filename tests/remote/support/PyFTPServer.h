#pragma once
// A pyftpdlib server on 127.0.0.1 (a free port) over a fresh temporary root, for tests and benchmarks:
// user "user", password "secret", every right. Stopped when the object goes; a test may stop it
// before and start it again on its port. The commands it is given are noted beside its root.

#include "support/KVTestWait.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Korvabine {

class TPyFTPServer
{
public:
    // Refused: commands the server does not know (as "MDTM" for a server without file times).
    // Anonymous: "anonymous" may log in too, with any password, and read.
    // BlankRemovedFolder: PWD names a folder removed under the session by an empty path, as a
    // server that asks the system for its folder does (vsftpd).
    explicit TPyFTPServer(const QStringList &Refused = {}, bool Anonymous = false,
                          bool BlankRemovedFolder = false)
        : FRefused(Refused), FAnonymous(Anonymous), FBlankRemovedFolder(BlankRemovedFolder)
    {
        Start(0);
    }
    ~TPyFTPServer() { Stop(); }
    TPyFTPServer(const TPyFTPServer &) = delete;
    TPyFTPServer &operator=(const TPyFTPServer &) = delete;

    bool IsRunning() const { return FPort != 0 && FProcess.state() == QProcess::Running; }
    int Port() const { return FPort; }
    QString Root() const { return FRoot.path(); }
    QString Error() const { return FError; }
    static QString User() { return QStringLiteral("user"); }
    static QString Password() { return QStringLiteral("secret"); }
    // The verbs of the commands it was given so far, in order, over all its runs.
    QStringList Commands() const
    {
        QFile log(FNotes.filePath(QStringLiteral("commands")));
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // While on, every command waits before the server takes it, as a server that is slow to
    // answer; the client's call waits meanwhile, as long as the test wants.
    bool HoldReplies(bool On)
    {
        QFile hold(FNotes.filePath(QStringLiteral("hold")));
        return On ? hold.open(QIODevice::WriteOnly) : hold.remove();
    }

    // The server goes away, as a stopped one does: its connections end and its port refuses.
    void Stop()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    // Back on the same port, over the same root.
    bool Restart()
    {
        Stop();
        const int port = FPort;
        Start(port);
        return FPort == port;
    }

private:
    void Start(int Port)
    {
        static const char *const script = R"(
import os, sys, time, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(sys.argv[4], "a") as notes:
            notes.write(cmd + "\n")
        while os.path.exists(os.path.join(os.path.dirname(sys.argv[4]), "hold")):
            time.sleep(0.01)
        FTPHandler.pre_process_command(self, line, cmd, arg)
    def ftp_PWD(self, line):
        if sys.argv[5] == "1" and not os.path.isdir(self.fs.ftp2fs(self.fs.cwd)):
            self.respond('257 "" is the current directory.')
            return
        FTPHandler.ftp_PWD(self, line)
a = DummyAuthorizer()
a.add_user("user", "secret", sys.argv[1], perm="elradfmwMT")
if sys.argv[3] == "1":
    a.add_anonymous(sys.argv[1])
h = Handler
h.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in sys.argv[6:]}
h.authorizer = a
h.permit_foreign_addresses = False
s = FTPServer(("127.0.0.1", int(sys.argv[2])), h)
print(s.socket.getsockname()[1], flush=True)
s.serve_forever()
)";
        FPort = 0;
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments(QStringList{QStringLiteral("-c"), QString::fromLatin1(script), FRoot.path(),
                                          QString::number(Port),
                                          FAnonymous ? QStringLiteral("1") : QStringLiteral("0"),
                                          FNotes.filePath(QStringLiteral("commands")),
                                          FBlankRemovedFolder ? QStringLiteral("1") : QStringLiteral("0")} +
                              FRefused);
        // Its own folder: the test may have left the process in a folder that is gone by now.
        FProcess.setWorkingDirectory(FRoot.path());
        FProcess.start();
        if (!FProcess.waitForStarted(KVTestStallMs)) {
            FError = FProcess.errorString();
            return;
        }
        QByteArray line;
        while (!line.contains('\n') && FProcess.waitForReadyRead(KVTestStallMs))
            line += FProcess.readAllStandardOutput();
        FPort = line.trimmed().toInt();
        if (FPort == 0) FError = QString::fromLocal8Bit(FProcess.readAllStandardError());
    }

    QTemporaryDir FRoot;
    QTemporaryDir FNotes;
    QStringList FRefused;
    bool FAnonymous = false;
    bool FBlankRemovedFolder = false;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};

} // namespace Korvabine
