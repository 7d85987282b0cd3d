// An SFTP server met for the first time, in the real window: the key question that comes up while
// the connection waits for the server takes the keyboard, and once trusted the server's folder is
// read into the pane.

#include "remote/support/SSHTestServer.h"
#include "support/KVDesktop.h"

#include <QtTest>

class tst_RemoteWindow : public QObject
{
    Q_OBJECT
private slots:
    void newHostKeyTrustedWithReturn();
};

void tst_RemoteWindow::newHostKeyTrustedWithReturn()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString served = d.Home() + QStringLiteral("/served");
    QVERIFY(QDir().mkpath(served + QStringLiteral("/on the server")));
    // The server's sftp-server logs each folder it opens: that is the pane reading it.
    const QString log = d.Home() + QStringLiteral("/sftp-server.log");
    const QString wrapper = d.Home() + QStringLiteral("/sftp-server");
    QVERIFY(TKVDesktop::MakeFile(wrapper,
                                 "#!/bin/sh\nexec /usr/lib/openssh/sftp-server -e -l INFO \"$@\" 2>>'" +
                                     QFile::encodeName(log) + "'\n",
                                 true));
    Simplesftp::TSSHTestServer server;
    server.SftpServer = QFile::encodeName(wrapper);
    server.StartDir = QFile::encodeName(served);
    QVERIFY(server.Start());

    QVERIFY2(d.StartProgram({d.Home()}), qPrintable(d.Error()));
    // Network menu, Quick Connect.
    QVERIFY2(d.MenuKeys(QStringLiteral("alt+n q")), qPrintable(d.Error()));
    QVERIFY2(d.WaitWindow(QStringLiteral("^FTP Quick Connection$")), qPrintable(d.Error()));
    QVERIFY2(d.Type(QStringLiteral("sftp://%1:%2@127.0.0.1:%3/")
                        .arg(QString::fromLatin1(server.User), QString::fromLatin1(server.Password))
                        .arg(server.Port())),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Return")), qPrintable(d.Error()));

    // The question is the program's message box, "Unknown host key" its first line.
    QVERIFY2(d.WaitWindow(QStringLiteral("^Korvabine$")), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Return")), qPrintable(d.Error()));
    QVERIFY2(d.WaitGone(QStringLiteral("^Korvabine$")), qPrintable(d.Error()));
    // Trusted: the key is kept, and the server's folder is read.
    const QString knownHosts = d.UserDir() + QStringLiteral("/known_hosts");
    QVERIFY2(d.WaitFor(
                 [&] {
                     QFile f(knownHosts);
                     return f.open(QIODevice::ReadOnly) && f.readAll().contains("127.0.0.1");
                 },
                 QStringLiteral("the host key in ") + knownHosts),
             qPrintable(d.Error()));
    QVERIFY2(d.WaitFor(
                 [&] {
                     QFile f(log);
                     return f.open(QIODevice::ReadOnly) &&
                            f.readAll().contains("opendir \"" + QFile::encodeName(served));
                 },
                 QStringLiteral("the served folder read")),
             qPrintable(d.Error()));
    QCOMPARE(d.FocusedWindow().Title, d.MainWindow().Title);
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_GUILESS_MAIN(tst_RemoteWindow)
#include "tst_RemoteWindow.moc"
