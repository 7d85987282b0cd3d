#include "main/KVRemoteRules.h"
#include "remote/KVFTPQueue.h"

#include <QRandomGenerator>
#include <QtTest>

#include <arpa/inet.h>

using namespace Korvabine;

namespace {
// Whether the C library reads Text as a v6 address, as the name resolver and the clients then do.
bool CLibraryTakesV6(const QString &Text)
{
    in6_addr address{};
    return ::inet_pton(AF_INET6, Text.toLatin1().constData(), &address) == 1;
}

// What the address reader makes of a v6 address in each form it is written in: bracketed with and
// without a scheme and a port, and bare where it has the colons of one. Empty when every form is
// taken exactly when the C library takes the address, else the first form that differs.
QString V6FormsAgainstCLibrary(const QString &V6)
{
    const bool taken = CLibraryTakesV6(V6);
    QStringList forms{QStringLiteral("[%1]").arg(V6), QStringLiteral("ftp://[%1]:21/").arg(V6),
                      QStringLiteral("sftp://me@[%1]").arg(V6)};
    if (V6.count(u':') > 1) forms << V6;
    for (const QString &form : forms) {
        const TKVRemoteAddress a = KVParseRemoteAddress(form);
        if (a.Refused == taken || (taken && a.Host != V6))
            return QStringLiteral("%1: %2 where inet_pton %3")
                .arg(form, a.Refused ? "refused" : "taken", taken ? "takes it" : "refuses it");
    }
    return {};
}
} // namespace

class tst_KVRemoteRules : public QObject
{
    Q_OBJECT
private slots:
    void siteMenuCaptions();
    void logText_data();
    void logText();
    void address_data();
    void address();
    void refusalReason_data();
    void refusalReason();
    void v6HostsAsTheCLibrary_data();
    void v6HostsAsTheCLibrary();
    void v6HostsMadeUpAsTheCLibrary();
    void unconnectedPaneKeys_data();
    void unconnectedPaneKeys();
    void queueBuilding();
    void percent_data();
    void percent();
    void itemBarAndLabel();
    void pruning();
};

void tst_KVRemoteRules::siteMenuCaptions()
{
    // Forty sites: 1 to 10 and A to Y carry a key, 36 on carry none.
    QStringList captions;
    for (int i = 0; i < 40; ++i)
        captions << KVSiteMenuCaption(i, QStringLiteral("s%1").arg(i));
    QCOMPARE(captions.at(0), QStringLiteral("&1. s0"));
    QCOMPARE(captions.at(8), QStringLiteral("&9. s8"));
    QCOMPARE(captions.at(9), QStringLiteral("&10. s9"));
    QCOMPARE(captions.at(10), QStringLiteral("&A. s10"));
    QCOMPARE(captions.at(34), QStringLiteral("&Y. s34"));
    QCOMPARE(captions.at(35), QStringLiteral("36. s35"));
    QCOMPARE(captions.at(39), QStringLiteral("40. s39"));
    for (int i = 10; i <= 34; ++i)
        QCOMPARE(captions.at(i).at(1), QChar(u'A' + (i - 10)));
    for (int i = 35; i < 40; ++i)
        QVERIFY(!captions.at(i).contains(u'&'));
    // An ampersand of the name shows as one.
    QCOMPARE(KVSiteMenuCaption(0, QStringLiteral("R&D")), QStringLiteral("&1. R&&D"));
}

void tst_KVRemoteRules::logText_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("received");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("password") << "PASS secret<EOL>" << false << "/pub > PASS ***";
    QTest::newRow("lower case") << "pass secret" << false << "/pub > pass ***";
    QTest::newRow("inside a raw command") << "SITE PASS hunter2 x" << false << "/pub > SITE PASS ***";
    QTest::newRow("empty password") << "PASS " << false << "/pub > PASS ";
    QTest::newRow("user") << "USER bob<EOL>" << false << "/pub > USER bob";
    QTest::newRow("only the first EOL") << "NOOP<EOL><EOL>" << false << "/pub > NOOP<EOL>";
    QTest::newRow("reply kept") << "230 PASS ok<EOL>" << true << "230 PASS ok";
    // clang-format on
}

void tst_KVRemoteRules::logText()
{
    QFETCH(QString, line);
    QFETCH(bool, received);
    QFETCH(QString, expected);
    const QString text = KVFTPLogText(QStringLiteral("/pub"), line, received);
    QCOMPARE(text, expected);
    QVERIFY(!text.contains(QLatin1String("secret")) && !text.contains(QLatin1String("hunter2")));
}

void tst_KVRemoteRules::address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("sftp");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("refused");
    // clang-format off
    QTest::newRow("bare") << "example.org" << "example.org" << "" << false << "" << "" << 0 << false;
    QTest::newRow("ftp") << "ftp://example.org" << "example.org" << "" << false << "" << "" << 0 << false;
    QTest::newRow("sftp whole") << "sftp://example.org" << "example.org" << "" << true << "" << "" << 0 << false;
    QTest::newRow("case") << "SFTP://Example.org" << "Example.org" << "" << true << "" << "" << 0 << false;
    QTest::newRow("folder") << "ftp://h/pub/x" << "h" << "/pub/x" << false << "" << "" << 0 << false;
    QTest::newRow("spaces") << "  ftp://h  " << "h" << "" << false << "" << "" << 0 << false;
    QTest::newRow("user and port") << "ftp://me@h:2121/pub" << "h" << "/pub" << false << "me" << "" << 2121 << false;
    QTest::newRow("password") << "sftp://me:p%40ss@h" << "h" << "" << true << "me" << "p@ss" << 0 << false;
    QTest::newRow("at in the user") << "ftp://me@work@h:21" << "h" << "" << false << "me@work" << "" << 21 << false;
    QTest::newRow("v6 with port") << "ftp://[::1]:2121" << "::1" << "" << false << "" << "" << 2121 << false;
    QTest::newRow("v6 alone") << "ftp://[fe80::1]/x" << "fe80::1" << "/x" << false << "" << "" << 0 << false;
    // Without a scheme the text names the server alone, its port included.
    QTest::newRow("bare with port") << "h:2121" << "h" << "" << false << "" << "" << 2121 << false;
    QTest::newRow("bare v6 with port") << "[::1]:21" << "::1" << "" << false << "" << "" << 21 << false;
    QTest::newRow("bare v6 bracketed") << "[fe80::1]" << "fe80::1" << "" << false << "" << "" << 0 << false;
    QTest::newRow("bare v6") << "fe80::1" << "fe80::1" << "" << false << "" << "" << 0 << false;
    QTest::newRow("bare user") << "good.example@evil.example" << "good.example@evil.example" << ""
                               << false << "" << "" << 0 << true;
    QTest::newRow("bare NUL") << QStringLiteral("good.example") + QChar(0) + QStringLiteral(".evil")
                              << QStringLiteral("good.example") + QChar(0) + QStringLiteral(".evil") << ""
                              << false << "" << "" << 0 << true;
    QTest::newRow("bare blank") << "good.example evil.example" << "good.example evil.example" << ""
                                << false << "" << "" << 0 << true;
    QTest::newRow("bare folder") << "h/pub" << "h/pub" << "" << false << "" << "" << 0 << true;
    QTest::newRow("bare scheme inside") << "myftp://h" << "myftp" << "" << false << "" << "" << -1 << true;
    QTest::newRow("bare two colons") << "a:b:21" << "a:b" << "" << false << "" << "" << 21 << true;
    // The authority ends where every URL reader ends it: an "@" after it is no login.
    QTest::newRow("fragment holds an at") << "ftp://good.example#@evil.example/" << "good.example" << ""
                                          << false << "" << "" << 0 << false;
    QTest::newRow("query holds an at") << "ftp://good.example?x@evil.example" << "good.example" << ""
                                       << false << "" << "" << 0 << false;
    QTest::newRow("at in the folder") << "ftp://h/a@b" << "h" << "/a@b" << false << "" << "" << 0 << false;
    // No host, or one that could be read another way: refused.
    QTest::newRow("no host") << "ftp://me@/pub" << "" << "/pub" << false << "me" << "" << 0 << true;
    QTest::newRow("nothing after the scheme") << "sftp://" << "" << "" << true << "" << "" << 0 << true;
    QTest::newRow("backslash") << "ftp://good.example\\@evil.example" << "evil.example" << ""
                               << false << "good.example\\" << "" << 0 << true;
    QTest::newRow("two colons") << "ftp://a:b:21" << "a:b" << "" << false << "" << "" << 21 << true;
    QTest::newRow("unclosed bracket") << "ftp://[::1" << "[::1" << "" << false << "" << "" << 0 << true;
    QTest::newRow("text after the bracket") << "ftp://[::1]x" << "[::1]x" << "" << false << "" << "" << 0 << true;
    QTest::newRow("blank in the host") << "ftp://a b" << "a b" << "" << false << "" << "" << 0 << true;
    QTest::newRow("percent in the host") << "ftp://a%2eb" << "a%2eb" << "" << false << "" << "" << 0 << true;
    QTest::newRow("empty") << "" << "" << "" << false << "" << "" << 0 << true;
    // A port is 1 to 65535 in digits alone, or the address names no server at all.
    QTest::newRow("port too big") << "ftp://h:70000" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port not a number") << "ftp://h:ab" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port with letters") << "h:22x" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port 0") << ":0" << "" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port 0 with a host") << "h:0" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port over 65535") << "h:99999" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port with a sign") << "h:+22" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port with a blank") << "ftp://h: 22" << "h" << "" << false << "" << "" << -1 << true;
    QTest::newRow("port after v6") << "[::1]:65536" << "::1" << "" << false << "" << "" << -1 << true;
    QTest::newRow("lowest port") << "h:1" << "h" << "" << false << "" << "" << 1 << false;
    QTest::newRow("highest port") << "sftp://h:65535" << "h" << "" << true << "" << "" << 65535 << false;
    // A v6 address only as the standard writes it: what a lenient reader takes besides is no host.
    QTest::newRow("v6 NUL and more") << QStringLiteral("1::2") + QChar(0) + QStringLiteral("evil")
                                     << "1:" << "" << false << "" << "" << -1 << true;
    QTest::newRow("v6 sign") << "+e8::3" << "+e8:" << "" << false << "" << "" << 3 << true;
    QTest::newRow("v6 hex prefix") << "1::0x2" << "1:" << "" << false << "" << "" << -1 << true;
    QTest::newRow("v6 hex prefix in brackets") << "ftp://[1::0x2]" << "1::0x2" << "" << false << ""
                                               << "" << 0 << true;
    QTest::newRow("v6 sign in brackets") << "[+e8::3]:21" << "+e8::3" << "" << false << "" << "" << 21 << true;
    QTest::newRow("v6 two gaps") << "1::2::3" << "1::2:" << "" << false << "" << "" << 3 << true;
    QTest::newRow("v6 five digits") << "[1::12345]" << "1::12345" << "" << false << "" << "" << 0 << true;
    QTest::newRow("v6 nine groups") << "[1:2:3:4:5:6:7:8:9]" << "1:2:3:4:5:6:7:8:9" << "" << false << ""
                                    << "" << 0 << true;
    QTest::newRow("v6 gap for no group") << "[1:2:3:4:5:6:7::8]" << "1:2:3:4:5:6:7::8" << "" << false
                                         << "" << "" << 0 << true;
    QTest::newRow("v6 quad not last") << "[::1.2.3.4:1]" << "::1.2.3.4:1" << "" << false << "" << ""
                                      << 0 << true;
    QTest::newRow("v6 quad over 255") << "[::ffff:1.2.3.256]" << "::ffff:1.2.3.256" << "" << false << ""
                                      << "" << 0 << true;
    QTest::newRow("v6 quad leading zero") << "[::ffff:01.2.3.4]" << "::ffff:01.2.3.4" << "" << false
                                          << "" << "" << 0 << true;
    QTest::newRow("v6 empty brackets") << "ftp://[]:21" << "" << "" << false << "" << "" << 21 << true;
    QTest::newRow("v6 eight groups") << "1:2:3:4:5:6:7:8" << "1:2:3:4:5:6:7:8" << "" << false << ""
                                     << "" << 0 << false;
    QTest::newRow("v6 gap at the end") << "[1:2:3:4:5:6:7::]:21" << "1:2:3:4:5:6:7::" << "" << false
                                       << "" << "" << 21 << false;
    QTest::newRow("v6 with a quad") << "::ffff:192.0.2.1" << "::ffff:192.0.2.1" << "" << false << ""
                                    << "" << 0 << false;
    QTest::newRow("v6 upper case") << "sftp://[FE80::A:b]" << "FE80::A:b" << "" << true << "" << ""
                                   << 0 << false;
    // A host is never cut to size: one too long is refused whole.
    QTest::newRow("longest host") << "ftp://" + QString(256, u'h') << QString(256, u'h') << "" << false
                                  << "" << "" << 0 << false;
    QTest::newRow("host too long") << "ftp://" + QString(257, u'h') << QString(257, u'h') << "" << false
                                   << "" << "" << 0 << true;
    QTest::newRow("bare host too long") << QString(300, u'h') + ":21" << QString(300, u'h') << "" << false
                                        << "" << "" << 21 << true;
    // clang-format on
}

void tst_KVRemoteRules::address()
{
    QFETCH(QString, text);
    const TKVRemoteAddress a = KVParseRemoteAddress(text);
    QTEST(a.Host, "host");
    QTEST(a.Folder, "folder");
    QTEST(a.Sftp, "sftp");
    QTEST(a.User, "user");
    QTEST(a.Password, "password");
    QTEST(a.Port, "port");
    QTEST(a.Refused, "refused");
}

void tst_KVRemoteRules::refusalReason_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fault");
    // clang-format off
    QTest::newRow("taken") << "ftp://[::1]:2121/" << int(afNone);
    QTest::newRow("v6 port too big") << "ftp://[::1]:99999/" << int(afPort);
    QTest::newRow("port 0") << "ftp://host:0/" << int(afPort);
    QTest::newRow("bare port too big") << "h:99999" << int(afPort);
    QTest::newRow("port with letters") << "sftp://h:22x" << int(afPort);
    QTest::newRow("interface suffix") << "sftp://user@[fe80::1%eth0]/" << int(afZone);
    QTest::newRow("interface suffix, escaped") << "ftp://[fe80::1%25eth0]:21/" << int(afZone);
    QTest::newRow("bare interface suffix") << "fe80::1%eth0" << int(afZone);
    QTest::newRow("suffix and a bad port: the host comes first") << "[fe80::1%eth0]:0" << int(afZone);
    QTest::newRow("suffix on no v6 address") << "ftp://[host%eth0]/" << int(afHost);
    QTest::newRow("bad host and bad port: the host comes first") << "ftp://a b:0" << int(afHost);
    QTest::newRow("no host") << ":0" << int(afHost);
    QTest::newRow("quad before the gap") << "[1.2.3.4::]:21" << int(afHost);
    QTest::newRow("user in a bare host") << "tester@127.0.0.1" << int(afHost);
    // clang-format on
}

// A refused address says why: its port, an interface suffix, or its host.
void tst_KVRemoteRules::refusalReason()
{
    QFETCH(QString, text);
    QFETCH(int, fault);
    const TKVRemoteAddress a = KVParseRemoteAddress(text);
    QCOMPARE(int(a.Fault), fault);
    QCOMPARE(a.Refused, fault != afNone);
}

void tst_KVRemoteRules::v6HostsAsTheCLibrary_data()
{
    QTest::addColumn<QString>("v6");
    for (const char *v6 : {"::1",
                           "::",
                           "1.2.3.4::",
                           "1:2:1.2.3.4::",
                           "1.2.3.4::1",
                           "::1.2.3.4",
                           "::ffff:1.2.3.4",
                           "1::1.2.3.4",
                           "1:2:3:4:5:6:1.2.3.4",
                           "1:2:3:4:5:6:7:1.2.3.4",
                           "1:2:3:4:5:6::1.2.3.4",
                           "1:2:3:4:5::1.2.3.4",
                           "::1.2.3.4:1",
                           "::01.2.3.4",
                           "::1.2.3.256",
                           "::1.2.3",
                           "::1.2.3.4.5",
                           "::a.2.3.4",
                           "1:2:3:4:5:6:7:8",
                           "1:2:3:4:5:6:7:8:9",
                           "1:2:3:4:5:6:7::",
                           "::1:2:3:4:5:6:7",
                           "1:2:3:4:5:6:7::8",
                           "1::2::3",
                           ":::",
                           "1:::2",
                           ":1::",
                           "1::2:",
                           "1:2:3:4:5:6:7:",
                           ":1:2:3:4:5:6:7:8",
                           "12345::",
                           "1::fffff",
                           "g::1",
                           "FE80::A:b",
                           "0:0:0:0:0:0:0:0",
                           "::0.0.0.0",
                           "1:2:3:4:5:6:7:8::"})
        QTest::newRow(v6) << QString::fromLatin1(v6);
}

// A v6 host is taken exactly when the C library's inet_pton takes it, in every form it is written.
void tst_KVRemoteRules::v6HostsAsTheCLibrary()
{
    QFETCH(QString, v6);
    const QString differs = V6FormsAgainstCLibrary(v6);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// Addresses made of groups, gaps and dotted quads in every order, many more than a table holds.
void tst_KVRemoteRules::v6HostsMadeUpAsTheCLibrary()
{
    QRandomGenerator random(80);
    const auto group = [&] {
        const int digits = random.bounded(6); // 0 leaves a gap, 5 is one digit too many
        QString text;
        for (int i = 0; i < digits; ++i)
            text += QLatin1Char("0123456789abcdefABCDEF"[random.bounded(22)]);
        return text;
    };
    const auto quad = [&] {
        QStringList parts;
        for (int i = 0, n = 3 + random.bounded(3); i < n; ++i)
            parts << QString::number(random.bounded(4) == 0 ? random.bounded(300) : random.bounded(10)) +
                         (random.bounded(10) == 0 ? QStringLiteral("0") : QString());
        return parts.join(u'.');
    };
    QStringList differ;
    int taken = 0;
    for (int n = 0; n < 20000 && differ.size() < 5; ++n) {
        QStringList parts;
        for (int i = 0, count = 1 + random.bounded(10); i < count; ++i)
            parts << (random.bounded(6) == 0 ? quad() : group());
        const QString v6 = parts.join(u':');
        taken += CLibraryTakesV6(v6);
        if (const QString why = V6FormsAgainstCLibrary(v6); !why.isEmpty()) differ << why;
    }
    QVERIFY2(differ.isEmpty(), qPrintable(differ.join(u'\n')));
    // The made-up addresses hold both kinds in number.
    QVERIFY2(taken > 400, qPrintable(QString::number(taken)));
}

void tst_KVRemoteRules::unconnectedPaneKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("action");
    // clang-format off
    QTest::newRow("Backspace's item") << "miToParent" << int(ukBackToDisk);
    QTest::newRow("to the root") << "miToRoot" << int(ukBackToDisk);
    QTest::newRow("command, any case") << "gotoparent" << int(ukBackToDisk);
    QTest::newRow("open") << "miOpen" << int(ukRefuse);
    QTest::newRow("copy") << "CopyTo" << int(ukRefuse);
    QTest::newRow("copy to the other side") << "CopyToRight" << int(ukRefuse);
    QTest::newRow("trash") << "RecycleBin" << int(ukRefuse);
    QTest::newRow("view") << "View" << int(ukRefuse);
    QTest::newRow("refresh") << "miRefresh" << int(ukRefuse);
    QTest::newRow("new folder") << "NewFolder" << int(ukRefuse);
    QTest::newRow("set a work folder") << "miWorkFolder1" << int(ukRefuse);
    QTest::newRow("disconnect") << "miFTPDisconnect" << int(ukRun);
    QTest::newRow("quick connect") << "miFTPQuickConnect" << int(ukRun);
    QTest::newRow("go to a work folder") << "miGoToWorkFolder1" << int(ukRun);
    QTest::newRow("desktop") << "GoToDesktop" << int(ukRun);
    QTest::newRow("history") << "miHistoryBack" << int(ukRun);
    QTest::newRow("address bar") << "FocusAddressBar" << int(ukRun);
    QTest::newRow("exit") << "miExit" << int(ukRun);
    QTest::newRow("unknown") << "miSomethingNew" << int(ukRun);
    // clang-format on
}

// In a pane a refused connect left without a server, going up goes back to the disk, what works
// on its entries or folder is refused, and the rest runs.
void tst_KVRemoteRules::unconnectedPaneKeys()
{
    QFETCH(QString, name);
    QTEST(int(KVUnconnectedKeyAction(name)), "action");
}

void tst_KVRemoteRules::queueBuilding()
{
    TKVFTPQueue queue;
    int changes = 0;
    queue.OnChange = [&](TKVFTPQueue *) { ++changes; };
    queue.Add(QStringLiteral("/old"), QStringLiteral("/old"), true, false);
    const QList<TKVTransferName> names = {{QStringLiteral("a.txt"), false},
                                          {QStringLiteral("sub"), true},
                                          {QStringLiteral(".."), true},
                                          {QStringLiteral("../x"), false},
                                          {QString(), false},
                                          {QStringLiteral("b\nc"), false},
                                          {QStringLiteral(":notes.txt"), false}};
    QCOMPARE(KVFillTransferQueue(queue, QStringLiteral("/home/u"), QStringLiteral("/pub"), names, true), 3);
    QCOMPARE(changes, 1); // one change for the whole fill
    QCOMPARE(queue.GetCount(), 3);
    // A name beginning with ":" is a name in the pane's folder, never one in the current folder.
    QCOMPARE(queue.GetItem(2)->LocalPath, QStringLiteral("/home/u/:notes.txt"));
    QCOMPARE(queue.GetItem(2)->RemotePath, QStringLiteral("/pub/:notes.txt"));
    QCOMPARE(queue.GetItem(0)->LocalPath, QStringLiteral("/home/u/a.txt"));
    QCOMPARE(queue.GetItem(0)->RemotePath, QStringLiteral("/pub/a.txt"));
    QVERIFY(queue.GetItem(0)->Upload && !queue.GetItem(0)->Folder);
    QCOMPARE(queue.GetItem(1)->RemotePath, QStringLiteral("/pub/sub"));
    QVERIFY(queue.GetItem(1)->Folder);
    // The root folder gets one "/"; a download keeps the direction.
    KVFillTransferQueue(queue, QStringLiteral("/tmp/d/"), QStringLiteral("/"), {{QStringLiteral("f"), false}},
                        false);
    QCOMPARE(queue.GetCount(), 1);
    QCOMPARE(queue.GetItem(0)->RemotePath, QStringLiteral("/f"));
    QCOMPARE(queue.GetItem(0)->LocalPath, QStringLiteral("/tmp/d/f"));
    QVERIFY(!queue.GetItem(0)->Upload);
    QCOMPARE(queue.UpdateCount(), 0);
}

void tst_KVRemoteRules::percent_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::newRow("nothing to move") << 0LL << 0LL << 100;
    QTest::newRow("start") << 0LL << 10LL << 0;
    QTest::newRow("rounds down") << 199LL << 200LL << 99;
    QTest::newRow("past the end") << 300LL << 200LL << 100;
    QTest::newRow("over 4 GiB") << 3LL * 1024 * 1024 * 1024 << 6LL * 1024 * 1024 * 1024 << 50;
    QTest::newRow("near the top") << qint64(INT64_MAX / 2) << qint64(INT64_MAX) << 49;
    // clang-format on
}

void tst_KVRemoteRules::percent()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QTEST(KVTransferPercent(done, total), "expected");
}

void tst_KVRemoteRules::itemBarAndLabel()
{
    // An item of size 0 shows the run's share; an item is never past 100.
    QCOMPARE(KVItemPercent(0, 0, 37), 37);
    QCOMPARE(KVItemPercent(50, 200, 37), 25);
    QCOMPARE(KVItemPercent(900, 200, 37), 100);
    QCOMPARE(KVItemProgressBar(0, true), QString());
    QCOMPARE(KVItemProgressBar(29, true), QStringLiteral(">>"));
    QCOMPARE(KVItemProgressBar(100, false), QStringLiteral("<<<<<<<<<<"));
    QCOMPARE(KVItemProgressBar(250, false).size(), 10);
    QLocale::setDefault(QLocale::c());
    const QString label = KVTransferLabel(42, 1024, 2048, 12.345);
    // Sizes in the form the file lists write them.
    QCOMPARE(label, QStringLiteral("42 % (1.00 KB / 2.00 KB) - 12.35 KB/s"));
}

void tst_KVRemoteRules::pruning()
{
    TKVFTPQueue work;
    for (int i = 0; i < 5; ++i)
        work.Add(QStringLiteral("/l/%1").arg(i), QStringLiteral("/r/%1").arg(i), true, false)->Done =
            i % 2 == 0;
    QCOMPARE(KVPruneDoneItems(work), 2);
    QCOMPARE(work.GetItem(0)->LocalPath, QStringLiteral("/l/1"));
    QCOMPARE(work.GetItem(1)->LocalPath, QStringLiteral("/l/3"));
    work.GetItem(0)->Done = 1;
    work.GetItem(1)->Done = 1;
    QCOMPARE(KVPruneDoneItems(work), 0);
    QCOMPARE(KVPruneDoneItems(work), 0);
}

QTEST_GUILESS_MAIN(tst_KVRemoteRules)
#include "tst_KVRemoteRules.moc"
