#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPSite.h"
#include "remote/KVFTPSitePasswords.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/support/FTPTestServers.h"
#include "remote/support/OpenSSHTestServer.h"
#include "remote/support/PyFTPServer.h"
#include "remote/support/SSHTestServer.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestRefusingPort.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "support/RemoteWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;
using namespace KVRemoteTest;

// Passwords kept in memory, shared between window runs of one test.
class TMemoryPasswords : public IKVPasswordStore
{
public:
    explicit TMemoryPasswords(std::shared_ptr<QMap<QString, QString>> Map) : FMap(std::move(Map)) {}
    TKVPasswordResult Read(const QString &Key, QString &Password) override
    {
        if (!FMap->contains(Key)) return TKVPasswordResult::NotFound;
        Password = FMap->value(Key);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Write(const QString &Key, const QString &Password) override
    {
        FMap->insert(Key, Password);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Remove(const QString &Key) override
    {
        FMap->remove(Key);
        return TKVPasswordResult::Ok;
    }

private:
    std::shared_ptr<QMap<QString, QString>> FMap;
};

// A desktop without a keyring: nothing is read or kept.
class TNoKeyring : public IKVPasswordStore
{
public:
    TKVPasswordResult Read(const QString &, QString &) override { return TKVPasswordResult::Unavailable; }
    TKVPasswordResult Write(const QString &, const QString &) override
    {
        return TKVPasswordResult::Unavailable;
    }
    TKVPasswordResult Remove(const QString &) override { return TKVPasswordResult::Unavailable; }
};

} // namespace

// Connecting a pane to a server: quick connect and stored sites, the addresses it reads or refuses,
// the port it shows, a server that refuses or is slow to greet.
class tst_formMainRemoteConnect : public QObject
{
    Q_OBJECT
private slots:
    void init() { TKVRemoteCommands::MakePasswordStore = nullptr; }
    void quickConnectAddsSite();
    void quickConnectKeepsTheFocusInItsPane();
    void sftpConnectsOnceAndAsksOverTheWindow();
    void slowServerLeavesTheWindowAlive();
    void storedHostNamesOneServer();
    void refusedConnectLeavesAWayBack_data();
    void refusedConnectLeavesAWayBack();
    void refusedAddressSaysWhy_data();
    void refusedAddressSaysWhy();
    void quickConnectShowsThePortUsed_data();
    void quickConnectShowsThePortUsed();
    void quickConnectPortFollowsTheScheme_data();
    void quickConnectPortFollowsTheScheme();
    void schemeNamesTheProtocol_data();
    void schemeNamesTheProtocol();
    void addressWithoutUserLogsInAnonymously();
};

void tst_formMainRemoteConnect::quickConnectAddsSite()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    auto passwords = std::make_shared<QMap<QString, QString>>();
    TKVRemoteCommands::MakePasswordStore = [passwords] {
        return std::make_unique<TMemoryPasswords>(passwords);
    };
    TFixture fx;
    {
        auto w = start(fx.args());
        // Two local panes: an upload has nowhere to go.
        QString text;
        AnswerBox(&text);
        w->Remote().miFTPPutClick();
        QCOMPARE(text, QStringLiteral(
                           "One pane should be in My Computer mode and the other should be in FTP mode."));

        const int port = server.Port();
        KVWhenModal([port](QWidget *W) {
            auto *d = qobject_cast<TfFTPQuickConnect *>(W);
            if (!d) {
                W->close();
                return;
            }
            d->cbHost->setEditText("ftp://127.0.0.1");
            d->eUser->setText(Korvabine::TPyFTPServer::User());
            d->ePassword->setText(Korvabine::TPyFTPServer::Password());
            d->ePort->setText(QString::number(port));
            d->chkAddToSites->setChecked(true);
            d->btnOk->click();
        });
        w->SetActiveView(pane(*w, 0));
        w->FTPQuickConnect(nullptr, QString());
        QCOMPARE(pane(*w, 0)->GetViewMode(), vmRemote);
        QVERIFY(Source(pane(*w, 0))->IsConnected());
        QCOMPARE(Source(pane(*w, 0))->Host, QStringLiteral("127.0.0.1"));
        const QList<QAction *> items = w->Item("miFTPConnect")->menu()->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1. 127.0.0.1"));
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.at(2)->objectName(), QStringLiteral("miFTPManageSites"));
        w->close();
    }
    // The site was written at exit; its password went to the store, not the file.
    const QByteArray file = ReadAll(fx.user + "/ftpsite.ini");
    QVERIFY(!file.isEmpty());
    QVERIFY(!QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData()), file.size() / 2)
                 .contains("secret"));
    QVERIFY(passwords->values().contains("secret"));

    // The next run lists it and connects the active pane from the menu.
    {
        auto w = start(fx.args());
        QCOMPARE(w->Item("miFTPConnect")->menu()->actions().size(), 3);
        w->SetActiveView(pane(*w, 1));
        w->Item("miFTPConnect")->menu()->actions().at(0)->trigger();
        QCOMPARE(pane(*w, 1)->GetViewMode(), vmRemote);
        QVERIFY(Source(pane(*w, 1))->IsConnected());
        emit w->Menu("pmConnect")->aboutToShow();
        QVERIFY(w->Item("miFTPDisconnect")->isEnabled());
        w->close();
    }

    // Without a keyring the password is asked at connect, and why is told once.
    TKVRemoteCommands::MakePasswordStore = [] { return std::make_unique<TNoKeyring>(); };
    auto w = start(fx.args());
    w->SetActiveView(pane(*w, 1));
    QStringList seen;
    KVWhenModal([&seen](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        seen << (box ? box->Text() : W->metaObject()->className());
        KVWhenModal(
            [&seen](QWidget *W2) {
                auto *form = qobject_cast<TfGetText *>(W2);
                seen << W2->metaObject()->className();
                if (!form) {
                    W2->close();
                    return;
                }
                form->SetText(Korvabine::TPyFTPServer::Password());
                form->btnOK->click();
            },
            W);
        if (box)
            (box->btn2->isVisible() ? box->btn2 : box->btn1)->click();
        else
            W->close();
    });
    w->Remote().FTPConnectClick(0);
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.at(0).contains("keyring"), qPrintable(seen.at(0)));
    QCOMPARE(seen.at(1), QStringLiteral("TfGetText"));
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    // Once told is enough: the second connect asks only for the password.
    seen.clear();
    KVWhenModal([&seen](QWidget *W) {
        seen << W->metaObject()->className();
        if (auto *form = qobject_cast<TfGetText *>(W)) {
            form->SetText(Korvabine::TPyFTPServer::Password());
            form->btnOK->click();
        } else {
            W->close();
        }
    });
    w->Remote().FTPConnectClick(0);
    QCOMPARE(seen, QStringList{"TfGetText"});
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    w->close();
}

void tst_formMainRemoteConnect::quickConnectKeepsTheFocusInItsPane()
{
    Korvabine::TFakeFTPServer server;
    server.Listing = "-rw-r--r-- 1 u g 4 Jun  1 10:00 one\r\n-rw-r--r-- 1 u g 4 Jun  1 10:00 two\r\n"
                     "-rw-r--r-- 1 u g 4 Jun  1 10:00 three\r\n";
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *right = pane(*w, 1);
    right->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, right);

    // The user and the port typed into the address, the boxes left as they are.
    const QString address = QStringLiteral("ftp://tester@127.0.0.1:%1/pub").arg(server.Port());
    KVWhenModal([address](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(address);
        d->btnOk->click();
    });
    w->FTPQuickConnect(nullptr, QString());
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(Source(right)->IsConnected());
    QCOMPARE(Source(right)->Host, QStringLiteral("127.0.0.1"));
    QVERIFY2(server.Commands().contains("USER tester"), qPrintable(server.Commands().join('|')));
    QCOMPARE(right->GetPath(), QStringLiteral("/pub"));
    QVERIFY(right->LogList());
    // The log moved the list to a new parent; the keys still go to the pane that connected.
    QCOMPARE(w->FActiveView, right);
    QVERIFY(w->focusWidget());
    QVERIFY(right->isAncestorOf(w->focusWidget()));
    w->close();
}

void tst_formMainRemoteConnect::sftpConnectsOnceAndAsksOverTheWindow()
{
    QTemporaryDir home;
    for (const char *name : {"one", "two", "three"})
        KVWriteTestFile(home.filePath(name), name);
    Simplesftp::TOpenSSHTestServer sshd;
    sshd.StartDir = home.path();
    if (!sshd.Start()) QSKIP(qPrintable(sshd.Error()));
    TFixture fx;
    auto w = start(fx.args());
    // Away from the screen's middle, with room for the box on both sides (a box that would leave the
    // screen is kept on it, off the window's centre).
    w->setGeometry(200, 30, 500, 400);
    w->show();
    w->SetActiveView(pane(*w, 1));
    // From the quick connect, whose closing leaves no window active when the key question comes.
    QPoint boxCentre;
    const QString address =
        QStringLiteral("sftp://%1@127.0.0.1:%2").arg(QString::fromUtf8(sshd.User)).arg(sshd.Port());
    const QString password = QString::fromUtf8(sshd.Password);
    KVWhenModal([&boxCentre, address, password](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(address);
        d->ePassword->setText(password);
        KVWhenModal(
            [&boxCentre](QWidget *W2) {
                boxCentre = W2->frameGeometry().center();
                auto *box = qobject_cast<TfMsgBox *>(W2);
                if (!box) {
                    W2->close();
                    return;
                }
                (box->btn2->isVisible() ? box->btn2 : box->btn1)->click(); // Yes: trust the new key
            },
            W);
        d->btnOk->click();
    });
    w->FTPQuickConnect(nullptr, QString());
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    const QPoint windowCentre = w->frameGeometry().center();
    QVERIFY2((boxCentre - windowCentre).manhattanLength() < 8,
             qPrintable(QStringLiteral("box %1,%2 window %3,%4")
                            .arg(boxCentre.x())
                            .arg(boxCentre.y())
                            .arg(windowCentre.x())
                            .arg(windowCentre.y())));
    // One TCP connection for one connect: none opened and dropped before it.
    sshd.Settle(1, 1);
    QCOMPARE(sshd.Connections(), 1);
    QVERIFY2(!sshd.Log().contains("reset"), sshd.Log().constData());
    w->close();
}

void tst_formMainRemoteConnect::slowServerLeavesTheWindowAlive()
{
    Korvabine::TFakeFTPServer server;
    server.SlowGreeting = true;
    server.DripMs = 20;
    // A connect that waited on while bytes came would wait until the server stops.
    server.DripForMs = KVTestStallMs;
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    TKorvabineView *right = pane(*w, 1);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    bool barShown = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The pane shows its way out after a moment, and Escape takes it.
        QWidget *bar = right->findChild<QWidget *>("pRemoteWait");
        if ((!bar || ticks < 3) && waited.elapsed() < KVTestStallMs) return;
        watcher.stop();
        barShown = bar && bar->isVisible();
        if (bar) {
            const QImage shot = KVSaveShotsAtRatios(right, "remote-wait-bar");
            Q_UNUSED(shot);
        }
        QTest::keyClick(right->ListView(), Qt::Key_Escape);
    });
    watcher.start(50);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = "127.0.0.1";
    site.Port = server.Port();
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY(barShown);
    KV_TRY_COMPARE(server.DripsCut.load(), 1);                // it went while the server still sent
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks))); // the window went on meanwhile
    QCOMPARE(text, QStringLiteral("Cancelled."));
    QVERIFY(!Source(right)->IsConnected());
    QVERIFY(!right->findChild<QWidget *>("pRemoteWait"));
    w->close();
}

// A stored site's host is read as a typed address is: one clear host, else the message and no
// connection. Host and port reach the client apart.
void tst_formMainRemoteConnect::storedHostNamesOneServer()
{
    Simplesftp::TSSHTestServer sshd;
    if (!QFileInfo::exists(QString::fromLatin1(sshd.SftpServer)))
        QSKIP("sftp-server is not installed (openssh-sftp-server)");
    QVERIFY(sshd.Start());
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    for (const QString &host : {QStringLiteral("tester@127.0.0.1"),
                                QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral(".evil.example")}) {
        QString text;
        AnswerBox(&text);
        TKVPaneSite site;
        site.ServerType = QStringLiteral("SFTP");
        site.Host = host;
        site.Port = sshd.Port();
        site.UserName = QString::fromLatin1(sshd.User);
        site.Password = QString::fromLatin1(sshd.Password);
        QVERIFY(!w->FTPConnect(right, site));
        QVERIFY2(text.contains(QLatin1String("names no host")), qPrintable(text));
        QVERIFY(!Source(right) || !Source(right)->IsConnected());
        QCOMPARE(sshd.PasswordAttempts.load(), 0);
    }

    // "[v6 address]:port" keeps its port: a free one on ::1 refuses the connection.
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    const bool v6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (probe >= 0) ::close(probe);
    if (!v6) QSKIP("no IPv6 loopback");
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = QStringLiteral("[::1]:%1").arg(ntohs(address.sin6_port));
    site.Port = 21;
    QVERIFY(!w->FTPConnect(right, site));
    QCOMPARE(Source(right)->Host, QStringLiteral("::1"));
    QCOMPARE(Source(right)->Port, int(ntohs(address.sin6_port)));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    w->close();
}

void tst_formMainRemoteConnect::refusedConnectLeavesAWayBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inOtherPane"); // pressed in the local pane beside it
    QTest::addColumn<bool>("back");        // takes the pane back to its local folder
    // clang-format off
    QTest::newRow("F2 rename") << int(Qt::Key_F2) << 0 << false << false;
    QTest::newRow("F3 view") << int(Qt::Key_F3) << 0 << false << false;
    QTest::newRow("F4 edit") << int(Qt::Key_F4) << 0 << false << false;
    QTest::newRow("F5 copy") << int(Qt::Key_F5) << 0 << false << false;
    QTest::newRow("F6 move") << int(Qt::Key_F6) << 0 << false << false;
    QTest::newRow("F7 new folder") << int(Qt::Key_F7) << 0 << false << false;
    QTest::newRow("F8 trash") << int(Qt::Key_F8) << 0 << false << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << false << false;
    QTest::newRow("Insert copies") << int(Qt::Key_Insert) << 0 << false << false;
    QTest::newRow("Ctrl+R refresh") << int(Qt::Key_R) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("a server folder in the address edit") << 0 << 0 << false << false;
    QTest::newRow("F5 into it from the other pane") << int(Qt::Key_F5) << 0 << true << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << false << true;
    QTest::newRow("backslash, to the root") << int(Qt::Key_Backslash) << 0 << false << true;
    QTest::newRow("period") << int(Qt::Key_Period) << 0 << false << true;
    // clang-format on
}

// A refused connect leaves the pane in remote mode without a connection: it lists nothing (no
// local files that nothing acts on) and says so; every key that cannot act there says why, and
// going up, or Disconnect, takes it back to its local folder.
void tst_formMainRemoteConnect::refusedConnectLeavesAWayBack()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inOtherPane);
    QFETCH(bool, back);
    TKVRefusingPort port;
    QVERIFY(port.Port() > 0);
    TFixture fx;
    fx.writeIni("[FuncKey]\nF2=#Rename\nF3=#View\nF4=#Edit\nF5=#CopyTo\nF6=#MoveTo\nF7=#NewFolder\n"
                "F8=#RecycleBin");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);
    right->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, right);

    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = port.Port();
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(!Source(right)->IsConnected());
    QCOMPARE(right->ListView()->FileList()->Count(), 0);
    const auto *notice = right->findChild<QLabel *>("lRemoteNotice");
    QVERIFY(notice && notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("127.0.0.1:%1").arg(port.Port())),
             qPrintable(notice->text()));
    w->SetActiveView(right);
    emit w->Menu("pmConnect")->aboutToShow();
    QVERIFY(w->Item("miFTPDisconnect")->isEnabled());
    const QImage shot = KVSaveShotsAtRatios(right, "remote-unconnected");
    Q_UNUSED(shot);

    // The box of the refused connect has gone: the keys go to the window again.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *at = inOtherPane ? left : right;
    at->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, at);
    KV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(at->ListView()));
    if (inOtherPane) selectNames(left, {"c.txt"});
    text.clear();
    if (!back) AnswerBox(&text);
    if (key == 0) {
        right->EditAddress();
        right->AddressEdit()->setText(QStringLiteral("/pub"));
        QTest::keyClick(right->AddressEdit(), Qt::Key_Return);
    } else {
        QTest::keyClick(at->ListView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    if (back) {
        QCOMPARE(right->GetViewMode(), vmLocal);
        QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
        QVERIFY(Has(right, "r.txt"));
        QVERIFY(!notice->isVisible());
        QVERIFY(!right->LogList());
        return;
    }
    KV_TRY_COMPARE(text, QStringLiteral("The pane is not connected to its server."));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QCOMPARE(right->ListView()->FileList()->Count(), 0);
    QVERIFY(QFile::exists(fx.left + "/c.txt"));

    // Disconnect, from the menu, is a way back too.
    w->SetActiveView(right);
    w->Item("miFTPDisconnect")->trigger();
    QCOMPARE(right->GetViewMode(), vmLocal);
    QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
    QVERIFY(!notice->isVisible());
}

void tst_formMainRemoteConnect::refusedAddressSaysWhy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("said");
    // clang-format off
    QTest::newRow("v6 port too big") << "ftp://[::1]:99999/" << "1 to 65535";
    QTest::newRow("port 0") << "ftp://host:0/" << "1 to 65535";
    QTest::newRow("bare port 0") << "host:0" << "1 to 65535";
    QTest::newRow("interface suffix") << "sftp://user@[fe80::1%eth0]/" << "interface suffix";
    QTest::newRow("interface suffix, escaped") << "ftp://[fe80::1%25eth0]:21/" << "interface suffix";
    QTest::newRow("bare interface suffix") << "fe80::1%eth0" << "interface suffix";
    QTest::newRow("quad before the gap") << "ftp://[1.2.3.4::]:21" << "names no host";
    QTest::newRow("user in a bare host") << "tester@127.0.0.1" << "names no host";
    // clang-format on
}

// The box names what is wrong with a refused address, and nothing connects.
void tst_formMainRemoteConnect::refusedAddressSaysWhy()
{
    QFETCH(QString, host);
    QFETCH(QString, said);
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = host;
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(said), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmLocal);
    // From the quick connect too.
    text.clear();
    KVWhenModal([&text](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        AnswerBox(&text);
        d->btnOk->click();
    });
    w->FTPQuickConnect(right, host);
    QVERIFY2(text.contains(said), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmLocal);
    w->close();
}

void tst_formMainRemoteConnect::quickConnectShowsThePortUsed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed"); // typed into the address box afterwards; empty: nothing
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("boxTakesInput");
    // clang-format off
    QTest::newRow("v6 with port") << "ftp://[::1]:2121/" << "" << "2121" << false;
    QTest::newRow("host with port") << "ftp://me@h:2121/pub" << "" << "2121" << false;
    QTest::newRow("bare host with port") << "h:990" << "" << "990" << false;
    QTest::newRow("sftp without port") << "sftp://h/" << "" << "22" << true;
    QTest::newRow("ftp without port") << "ftp://h/" << "" << "21" << true;
    QTest::newRow("port typed in later") << "" << "ftp://h:2121" << "2121" << false;
    QTest::newRow("port typed away again") << "ftp://h:2121" << "ftp://h" << "21" << true;
    // clang-format on
}

// The quick-connect dialog shows the port the connection will use: the address's own, which no
// box can overrule, or SFTP's for an SFTP address without one.
void tst_formMainRemoteConnect::quickConnectShowsThePortUsed()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, boxTakesInput);
    TFixture fx;
    auto w = start(fx.args());
    QString port;
    bool enabled = true;
    int used = 0;
    KVWhenModal([&](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        if (!typed.isEmpty()) d->cbHost->setEditText(typed);
        port = d->ePort->text();
        enabled = d->ePort->isEnabled();
        used = d->GetSiteInfo()->Port;
        d->btnCancel->click();
    });
    w->FTPQuickConnect(pane(*w, 1), address);
    QCOMPARE(port, shown);
    QCOMPARE(enabled, boxTakesInput);
    QCOMPARE(used, shown.toInt());
    w->close();
}

void tst_formMainRemoteConnect::quickConnectPortFollowsTheScheme_data()
{
    QTest::addColumn<QString>("first");  // the address typed first
    QTest::addColumn<QString>("port");   // then typed into the port box; empty: nothing
    QTest::addColumn<QString>("second"); // then typed over the address
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("sftp"); // the protocol the record goes out with
    // clang-format off
    QTest::newRow("sftp corrected to ftp") << "sftp://127.0.0.1" << "" << "ftp://127.0.0.1" << "21" << false;
    QTest::newRow("sftp corrected to a bare host") << "sftp://127.0.0.1" << "" << "127.0.0.1" << "21" << false;
    QTest::newRow("ftp corrected to sftp") << "ftp://127.0.0.1" << "" << "sftp://127.0.0.1" << "22" << true;
    QTest::newRow("bare host corrected to sftp") << "127.0.0.1" << "" << "sftp://127.0.0.1" << "22" << true;
    QTest::newRow("sftp with a port corrected to ftp") << "sftp://h:2200/" << "" << "ftp://h/" << "21" << false;
    QTest::newRow("typed port kept, sftp to ftp") << "sftp://h" << "2222" << "ftp://h" << "2222" << false;
    QTest::newRow("typed port kept, ftp to sftp") << "ftp://h" << "2121" << "sftp://h" << "2121" << true;
    QTest::newRow("typed port kept past an address port") << "ftp://h" << "2121" << "ftp://h:990" << "990" << false;
    QTest::newRow("ftp with port 22 typed") << "ftp://h" << "22" << "ftp://h/pub" << "22" << false;
    QTest::newRow("bare host with port 22 typed") << "h" << "22" << "h2" << "22" << true;
    // clang-format on
}

// Until the user types a port, the port box follows the protocol the address names, back and
// forth; a typed port stays; a scheme names the protocol whatever the port.
void tst_formMainRemoteConnect::quickConnectPortFollowsTheScheme()
{
    QFETCH(QString, first);
    QFETCH(QString, port);
    QFETCH(QString, second);
    QFETCH(QString, shown);
    QFETCH(bool, sftp);
    TFixture fx;
    auto w = start(fx.args());
    QString boxText, typedBack;
    int used = 0;
    bool usedSftp = !sftp;
    KVWhenModal([&](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(first);
        if (!port.isEmpty()) {
            d->ePort->selectAll();
            QTest::keyClicks(d->ePort, port);
        }
        d->cbHost->setEditText(second);
        boxText = d->ePort->text();
        used = d->GetSiteInfo()->Port;
        usedSftp = d->GetSiteInfo()->ServerType == QLatin1String("SFTP");
        // A port the address named steps back for the typed one when it goes.
        d->cbHost->setEditText(first);
        typedBack = d->ePort->text();
        d->btnCancel->click();
    });
    w->FTPQuickConnect(pane(*w, 1), QString());
    QCOMPARE(boxText, shown);
    QCOMPARE(used, shown.toInt());
    QCOMPARE(usedSftp, sftp);
    if (!port.isEmpty() && !first.contains(QRegularExpression(":\\d"))) QCOMPARE(typedBack, port);
    w->close();
}

void tst_formMainRemoteConnect::schemeNamesTheProtocol_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("type"); // the site's server type
    QTest::addColumn<bool>("sftp");
    // clang-format off
    QTest::newRow("ftp address of an SFTP site") << "ftp://127.0.0.1" << "SFTP" << false;
    QTest::newRow("sftp address of an FTP site") << "sftp://127.0.0.1" << "FTP" << true;
    QTest::newRow("bare host of an SFTP site") << "127.0.0.1" << "SFTP" << true;
    QTest::newRow("bare host of an FTP site") << "127.0.0.1" << "FTP" << false;
    // clang-format on
}

// An address's scheme names the protocol the pane connects with, whatever the site's type says.
void tst_formMainRemoteConnect::schemeNamesTheProtocol()
{
    QFETCH(QString, host);
    QFETCH(QString, type);
    QFETCH(bool, sftp);
    TKVRefusingPort port;
    QVERIFY(port.Port() > 0);
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = host;
    site.ServerType = type;
    site.Port = port.Port();
    site.UserName = QStringLiteral("user");
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    QCOMPARE(Source(right)->IsSFTP(), sftp);
    w->close();
}

// Quick Connect to an address without a user name reaches a server that lets anonymous in.
void tst_formMainRemoteConnect::addressWithoutUserLogsInAnonymously()
{
    Korvabine::TPyFTPServer server({}, true);
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    KVWriteTestFile(server.Root() + "/open.txt", "for all");
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    answers.Other = [](QWidget *W) {
        if (auto *d = qobject_cast<TfFTPQuickConnect *>(W))
            d->btnOk->click();
        else
            W->close();
    };
    w->FTPQuickConnect(right, QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
    QVERIFY(Source(right) && Source(right)->IsConnected());
    QVERIFY(Has(right, "open.txt"));
    const QStringList log = LogLines(right);
    QVERIFY2(!log.filter("> USER anonymous").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(!log.filter("> PASS ***").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(log.filter("anonymous@").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(answers.Texts.isEmpty(), qPrintable(answers.Texts.join('\n')));
    w->close();
}

QTEST_MAIN(tst_formMainRemoteConnect)
#include "tst_formMainRemoteConnect.moc"
