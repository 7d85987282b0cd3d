#pragma once
// A one-page HTTPS server on 127.0.0.1 for the update-check tests, with a certificate of a CA made
// for the test run by the openssl tool. Certificate checks stay on: a test adds the CA to the
// trusted ones.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslServer>
#include <QString>

namespace KVMainTest {

// Makes ca.pem, srv.pem and srv.key (a certificate for 127.0.0.1) in Folder; the CA's certificate
// goes to Ca. False when the openssl tool fails.
bool makeTestCertificates(const QString &Folder, QList<QSslCertificate> &Ca);

class TFeedServer : public QObject
{
public:
    enum TMode { mReply, mSilent };

    // The server's certificate and key as makeTestCertificates writes them in Folder.
    bool Start(const QString &Folder);
    QString Address(const QString &Path) const;

    TMode Mode = mReply;
    int Status = 200;
    QByteArray Body;
    QByteArray Request; // the last request's head
    int Requests = 0;
    QElapsedTimer SinceRequest; // started when the last request's head had come

private:
    void Serve(QTcpSocket *Socket);

    QSslServer FServer;
};

} // namespace KVMainTest
