// Remote sites in the real window: an SFTP server met for the first time, whose key question comes
// up while the connection waits for the server, takes the keyboard, and once trusted the server's
// folder is read into the pane; a pane whose connection was refused says why its keys cannot act
// and goes back to its local folder with Backspace.

#include "remote/support/SSHTestServer.h"
#include "support/KVDesktop.h"
#include "support/KVTestRefusingPort.h"

#include <QtTest>

class tst_RemoteWindow : public QObject
{
    Q_OBJECT
private slots:
    void newHostKeyTrustedWithReturn();
    void refusedConnectTellsAndGoesBack_data();
    void refusedConnectTellsAndGoesBack();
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

void tst_RemoteWindow::refusedConnectTellsAndGoesBack_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("1x") << 1;
    QTest::newRow("2x") << 2;
}

void tst_RemoteWindow::refusedConnectTellsAndGoesBack()
{
    QFETCH(int, scale);
    TKVRefusingPort port;
    QVERIFY(port.Port() > 0);
    TKVDesktop d;
    QVERIFY2(d.Start(scale), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left"), right = d.Home() + QStringLiteral("/right");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/a.txt"), "a"));
    QVERIFY(TKVDesktop::MakeFile(right + QStringLiteral("/b.txt"), "b"));
    QVERIFY2(d.StartProgram({left, right}), qPrintable(d.Error()));

    // The left pane connects to a port that refuses; the box says so.
    QVERIFY2(d.MenuKeys(QStringLiteral("alt+n q")), qPrintable(d.Error()));
    QVERIFY2(d.WaitWindow(QStringLiteral("^FTP Quick Connection$")), qPrintable(d.Error()));
    QVERIFY2(d.Type(QStringLiteral("ftp://127.0.0.1:%1/").arg(port.Port())) &&
                 d.Key(QStringLiteral("Return")),
             qPrintable(d.Error()));
    const QString box = QStringLiteral("^Korvabine$");
    QVERIFY2(d.WaitWindow(box) && d.Key(QStringLiteral("Return")) && d.WaitGone(box), qPrintable(d.Error()));

    // Keys that cannot act on a pane without its server say why, each in the program's box.
    for (const char *key : {"F5", "F3", "Return", "Delete"})
        QVERIFY2(d.Key(QString::fromLatin1(key)) && d.WaitWindow(box) && d.Key(QStringLiteral("Return")) &&
                     d.WaitGone(box),
                 qPrintable(QString::fromLatin1(key) + QStringLiteral(": ") + d.Error()));
    QVERIFY(QFileInfo::exists(left + QStringLiteral("/a.txt")));

    // Backspace takes the pane back to its folder, with the keys: F7 makes a folder there.
    QVERIFY2(d.Key(QStringLiteral("BackSpace")) && d.Key(QStringLiteral("F7")) &&
                 d.WaitWindow(QStringLiteral("^New Folder$")) && d.Key(QStringLiteral("ctrl+a")) &&
                 d.Type(QStringLiteral("made back home")) && d.Key(QStringLiteral("Return")) &&
                 d.WaitFile(left + QStringLiteral("/made back home")),
             qPrintable(d.Error()));
    QVERIFY(!QFileInfo::exists(right + QStringLiteral("/made back home")));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_GUILESS_MAIN(tst_RemoteWindow)
#include "tst_RemoteWindow.moc"
