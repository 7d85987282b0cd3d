#include "support/FeedServer.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

namespace KVMainTest {

bool makeTestCertificates(const QString &Folder, QList<QSslCertificate> &Ca)
{
    const auto run = [&Folder](const QStringList &Args) {
        QProcess p;
        p.setWorkingDirectory(Folder);
        p.start(QStringLiteral("openssl"), Args);
        // A step counts as done only when the process ends normally with exit code 0.
        return KVWaitForProcess(p) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    QFile ext(QDir(Folder).filePath("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    ext.close();
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Three runs: a self-signed CA with a P-256 key, a server key with its request, and that
    // request signed by the CA with ext.cnf. Each certificate lasts two days, and the first
    // failing run stops the chain.
    if (!run(QStringList{"req", "-x509"} + ec +
             QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                         "/CN=korvabine test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !run(QStringList{"req"} + ec +
             QStringList{"-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"}) ||
        !run({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
              "-out", "srv.pem", "-days", "2", "-extfile", "ext.cnf"}))
        return false;
    Ca = QSslCertificate::fromPath(QDir(Folder).filePath("ca.pem"));
    // Succeeds only when ca.pem reads back as exactly one certificate.
    return Ca.size() == 1;
}

bool TFeedServer::Start(const QString &Folder)
{
    QFile cert(QDir(Folder).filePath("srv.pem")), key(QDir(Folder).filePath("srv.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) return false;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    conf.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    // Only the server's own certificate matters; clients are not asked for one.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    FServer.setSslConfiguration(conf);
    QObject::connect(&FServer, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = FServer.nextPendingConnection())
            Serve(s);
    });
    // With no port given, listen takes a free one, which Address reads back.
    return FServer.listen(QHostAddress::LocalHost);
}

QString TFeedServer::Address(const QString &Path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(Path);
}

void TFeedServer::Serve(QTcpSocket *Socket)
{
    // Parented to the server so it is deleted with it.
    Socket->setParent(this);
    // The buffer is shared by every call of the handler, so a head that arrives in pieces is put
    // together before the blank line that ends it is looked for.
    auto head = std::make_shared<QByteArray>();
    QObject::connect(Socket, &QTcpSocket::readyRead, this, [this, Socket, head] {
        *head += Socket->readAll();
        if (!head->contains("\r\n\r\n")) return;
        Request = *head;
        ++Requests;
        SinceRequest.start();
        // Silent mode records the request but never answers, leaving the client waiting.
        if (Mode == mSilent) return;
        // The reply states the body's length and that the connection closes; disconnectFromHost
        // closes only after the pending write has gone out.
        Socket->write("HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Type: text/plain\r\n" +
                      "Content-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" +
                      Body);
        Socket->disconnectFromHost();
    });
}

} // namespace KVMainTest
