// Remote sites in the real window: an SFTP server met for the first time, whose key question comes
// up while the connection waits for the server, takes the keyboard, and once trusted the server's
// folder is read into the pane; a pane whose connection was refused says why its keys cannot act
// and goes back to its local folder with Backspace; a folder the server does not have is told and
// the pane works in the server's start folder; a server that goes away is told at every key, and
// once it is back Ctrl+R lists again.

#include "remote/support/PyFTPServer.h"
#include "remote/support/SSHTestServer.h"
#include "support/KVDesktop.h"
#include "support/KVTestRefusingPort.h"

#include <QtTest>

namespace {
// Keys whose work reads the server: input that comes while a call waits for it is held back, so the
// next keys wait until the window shows what the call brought.
bool KeyAndWaitDrawn(TKVDesktop &D, const QString &Keys)
{
    const QRect area = D.MainWindow().Geometry;
    const QImage before = D.GrabStill(area);
    return D.Key(Keys) && !D.GrabChanged(area, before).isNull();
}
} // namespace

class tst_RemoteWindow : public QObject
{
    Q_OBJECT
private slots:
    void newHostKeyTrustedWithReturn();
    void refusedConnectTellsAndGoesBack_data();
    void refusedConnectTellsAndGoesBack();
    void missingFolderToldAndPaneWorksWhereItIs_data();
    void missingFolderToldAndPaneWorksWhereItIs();
    void lostServerToldAtEveryKeyAndBackWithCtrlR_data();
    void lostServerToldAtEveryKeyAndBackWithCtrlR();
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

void tst_RemoteWindow::missingFolderToldAndPaneWorksWhereItIs_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("folder");
    QTest::newRow("1x, missing") << 1 << "nosuch";
    QTest::newRow("2x, missing below a folder that is there") << 2 << "pub/nosuch";
}

void tst_RemoteWindow::missingFolderToldAndPaneWorksWhereItIs()
{
    QFETCH(int, scale);
    QFETCH(QString, folder);
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    QVERIFY(QDir(server.Root()).mkdir(QStringLiteral("pub")));
    TKVDesktop d;
    QVERIFY2(d.Start(scale), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left"), right = d.Home() + QStringLiteral("/right");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/a.txt"), "a"));
    QVERIFY(TKVDesktop::MakeFile(right + QStringLiteral("/b.txt"), "b"));
    QVERIFY2(d.StartProgram({left, right}), qPrintable(d.Error()));

    QVERIFY2(d.MenuKeys(QStringLiteral("alt+n q")), qPrintable(d.Error()));
    QVERIFY2(d.WaitWindow(QStringLiteral("^FTP Quick Connection$")), qPrintable(d.Error()));
    QVERIFY2(d.Type(QStringLiteral("ftp://%1:%2@127.0.0.1:%3/%4")
                        .arg(Korvabine::TPyFTPServer::User(), Korvabine::TPyFTPServer::Password())
                        .arg(server.Port())
                        .arg(folder)) &&
                 d.Key(QStringLiteral("Return")),
             qPrintable(d.Error()));
    // Told in the program's box; behind it the pane shows the server's start folder.
    const QString box = QStringLiteral("^Korvabine$");
    QVERIFY2(d.WaitWindow(box), qPrintable(d.Error()));
    d.Shot(QStringLiteral("missing-folder-told"));
    QVERIFY2(d.Key(QStringLiteral("Return")) && d.WaitGone(box), qPrintable(d.Error()));
    // F7 makes its folder in the folder the pane shows.
    QVERIFY2(d.Key(QStringLiteral("F7")) && d.WaitWindow(QStringLiteral("^New Folder$")) &&
                 d.Key(QStringLiteral("ctrl+a")) && d.Type(QStringLiteral("made here")) &&
                 d.Key(QStringLiteral("Return")) && d.WaitFile(server.Root() + QStringLiteral("/made here")),
             qPrintable(d.Error()));
    d.Shot(QStringLiteral("missing-folder-made"));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

void tst_RemoteWindow::lostServerToldAtEveryKeyAndBackWithCtrlR_data()
{
    QTest::addColumn<bool>("sftp");
    QTest::addColumn<int>("scale");
    QTest::newRow("ftp, 1x") << false << 1;
    QTest::newRow("sftp, 2x") << true << 2;
}

// A server that goes away: every key that needs it says so in the program's box; once it is back,
// Ctrl+R lists again and the keys work.
void tst_RemoteWindow::lostServerToldAtEveryKeyAndBackWithCtrlR()
{
    QFETCH(bool, sftp);
    QFETCH(int, scale);
    TKVDesktop d;
    QVERIFY2(d.Start(scale), qPrintable(d.Error()));
    Korvabine::TPyFTPServer ftp;
    Simplesftp::TSSHTestServer ssh;
    QTemporaryDir served;
    const QString root = sftp ? served.path() : ftp.Root();
    // The server's sftp-server logs each folder it opens: that is the pane reading it.
    const QString log = d.Home() + QStringLiteral("/sftp-server.log");
    if (sftp) {
        if (!QFileInfo::exists(QString::fromLatin1(ssh.SftpServer))) QSKIP("no sftp-server");
        const QString wrapper = d.Home() + QStringLiteral("/sftp-server");
        QVERIFY(TKVDesktop::MakeFile(wrapper,
                                     "#!/bin/sh\nexec /usr/lib/openssh/sftp-server -e -l INFO \"$@\" 2>>'" +
                                         QFile::encodeName(log) + "'\n",
                                     true));
        ssh.SftpServer = QFile::encodeName(wrapper);
        ssh.StartDir = QFile::encodeName(root);
        QVERIFY(ssh.Start());
    } else if (!ftp.IsRunning()) {
        QSKIP(qPrintable("no FTP server: " + ftp.Error()));
    }
    const auto listed = [&] {
        if (!sftp)
            return int(ftp.Commands().count(QStringLiteral("MLSD")) +
                       ftp.Commands().count(QStringLiteral("LIST")));
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("opendir")) : 0;
    };
    QVERIFY(QDir(root).mkdir(QStringLiteral("pub")));
    QVERIFY(TKVDesktop::MakeFile(root + QStringLiteral("/srv.txt"), "remote"));
    const QString left = d.Home() + QStringLiteral("/left"), right = d.Home() + QStringLiteral("/right");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/a.txt"), "a"));
    QVERIFY(TKVDesktop::MakeFile(right + QStringLiteral("/b.txt"), "b"));
    QVERIFY2(d.StartProgram({left, right}), qPrintable(d.Error()));

    const QString box = QStringLiteral("^Korvabine$");
    QVERIFY2(d.MenuKeys(QStringLiteral("alt+n q")), qPrintable(d.Error()));
    QVERIFY2(d.WaitWindow(QStringLiteral("^FTP Quick Connection$")), qPrintable(d.Error()));
    const QString address =
        sftp ? QStringLiteral("sftp://%1:%2@127.0.0.1:%3")
                   .arg(QString::fromLatin1(ssh.User), QString::fromLatin1(ssh.Password))
                   .arg(ssh.Port())
             : QStringLiteral("ftp://%1:%2@127.0.0.1:%3")
                   .arg(Korvabine::TPyFTPServer::User(), Korvabine::TPyFTPServer::Password())
                   .arg(ftp.Port());
    QVERIFY2(d.Type(address) && d.Key(QStringLiteral("Return")), qPrintable(d.Error()));
    // The new host key is trusted. Without a folder in the address the pane opens the server's
    // start folder, the served one.
    if (sftp)
        QVERIFY2(d.WaitWindow(box) && d.Key(QStringLiteral("Return")) && d.WaitGone(box),
                 qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return listed() >= 1; }, QStringLiteral("the server's folder listed")) &&
                 !d.GrabStill(d.MainWindow().Geometry).isNull(),
             qPrintable(d.Error()));

    const quint16 sshPort = ssh.Port();
    if (sftp)
        ssh.Stop();
    else
        ftp.Stop();
    // Enter on "pub", Ctrl+R, F5 on "srv.txt", F7: each says the connection is lost.
    for (const char *keys : {"Home Return", "ctrl+r", "End F5"}) {
        QVERIFY2(d.Key(QString::fromLatin1(keys)) && d.WaitWindow(box),
                 qPrintable(keys + (": " + d.Error())));
        if (QLatin1String(keys) == QLatin1String("Home Return")) d.Shot(QStringLiteral("lost-told"));
        QVERIFY2(d.Key(QStringLiteral("Return")) && d.WaitGone(box), qPrintable(d.Error()));
    }
    QVERIFY2(d.Key(QStringLiteral("F7")) && d.WaitWindow(QStringLiteral("^New Folder$")) &&
                 d.Key(QStringLiteral("ctrl+a")) && d.Type(QStringLiteral("not made")) &&
                 d.Key(QStringLiteral("Return")) && d.WaitWindow(box) && d.Key(QStringLiteral("Return")) &&
                 d.WaitGone(box),
             qPrintable(d.Error()));
    QVERIFY(!QFileInfo::exists(right + QStringLiteral("/srv.txt")));

    // The server back: Ctrl+R lists again (a file that came meanwhile shows), and F7 makes a
    // folder there.
    QVERIFY(TKVDesktop::MakeFile(root + QStringLiteral("/fresh.txt"), "new"));
    QVERIFY(sftp ? ssh.Start(sshPort) : ftp.Restart());
    const int before = listed();
    QVERIFY2(KeyAndWaitDrawn(d, QStringLiteral("ctrl+r")) &&
                 d.WaitFor([&] { return listed() > before; }, QStringLiteral("the folder listed again")) &&
                 !d.GrabStill(d.MainWindow().Geometry).isNull(),
             qPrintable(d.Error()));
    d.Shot(QStringLiteral("lost-back"));
    QVERIFY2(d.Key(QStringLiteral("F7")) && d.WaitWindow(QStringLiteral("^New Folder$")) &&
                 d.Key(QStringLiteral("ctrl+a")) && d.Type(QStringLiteral("made again")) &&
                 d.Key(QStringLiteral("Return")) && d.WaitFile(root + QStringLiteral("/made again")),
             qPrintable(d.Error()));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/not made")));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_GUILESS_MAIN(tst_RemoteWindow)
#include "tst_RemoteWindow.moc"
