#pragma once
// A pyftpdlib server on 127.0.0.1 (a free port) over a fresh temporary root, for tests and benchmarks:
// user "user", password "secret", every right. Stopped when the object goes.

#include "support/KVTestWait.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Korvabine {

class TPyFTPServer
{
public:
    // Refused: commands the server does not know (as "MDTM" for a server without file times).
    explicit TPyFTPServer(const QStringList &Refused = {})
    {
        static const char *const script = R"(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.disable(logging.CRITICAL)
a = DummyAuthorizer()
a.add_user("user", "secret", sys.argv[1], perm="elradfmwMT")
h = FTPHandler
h.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in sys.argv[2:]}
h.authorizer = a
h.permit_foreign_addresses = False
s = FTPServer(("127.0.0.1", 0), h)
print(s.socket.getsockname()[1], flush=True)
s.serve_forever()
)";
        FProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        FProcess.setArguments(QStringList{QStringLiteral("-c"), QString::fromLatin1(script), FRoot.path()} +
                              Refused);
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
    ~TPyFTPServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    TPyFTPServer(const TPyFTPServer &) = delete;
    TPyFTPServer &operator=(const TPyFTPServer &) = delete;

    bool IsRunning() const { return FPort != 0; }
    int Port() const { return FPort; }
    QString Root() const { return FRoot.path(); }
    QString Error() const { return FError; }
    static QString User() { return QStringLiteral("user"); }
    static QString Password() { return QStringLiteral("secret"); }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    int FPort = 0;
    QString FError;
};

} // namespace Korvabine
