/*
 * Tests the update check against a local HTTPS feed server. One part runs the checker itself,
 * through a helper that starts a self-freeing check and waits until it has ended and been deleted.
 * Other parts cover the start functions that refuse non-https addresses, the tie of a running
 * check to its owner, and the window-level check that shows a button or message boxes.
 * initTestCase makes a CA and a server certificate once. Each test then trusts that CA through the
 * process-wide default TLS configuration and gets a fresh server, and cleanup puts the saved
 * default back.
 */
#include "main/KVUpdateChecker.h"

#include "core/formAbout.h"
#include "main/KVUpdateRules.h"

#include "controls/KVLabel.h"
#include "core/formMsgBox.h"
#include "support/FeedServer.h"
#include "support/KVTestModal.h"
#include "support/KVTestWait.h"

#include <QPointer>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtTest>

using namespace Korvabine;

namespace {
using KVMainTest::TFeedServer;

// Collects what one check reported. Reports counts the OnUpdateCheck calls, the next four fields
// keep the values of the last call, and OnTerminate sets Ended.
struct TResult
{
    int Reports = 0;
    bool NewUpdate = false;
    QString Version, Build, Notice;
    bool Ended = false;
};

} // namespace

class tst_KVUpdateChecker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newerBuildIsReported();
    void untrustedServerTellsNothing();
    void badRepliesTellNothing_data();
    void badRepliesTellNothing();
    void silentServerTimesOut();
    void onlyHttpsAddressesStart();
    void ownerTakesARunningCheckWithIt();
    void windowCheckTellsTheUser();

private:
    // Runs a self-freeing check of Address and waits for its end.
    TResult Check(const QString &Address, int TimeoutMs = KVUpdateTimeoutMs);

    QTemporaryDir FDir;
    QList<QSslCertificate> FCa;
    QSslConfiguration FDefault;
    std::unique_ptr<TFeedServer> FServer;
};

void tst_KVUpdateChecker::initTestCase()
{
    // Without a TLS backend the whole test case is skipped, before any certificate is made.
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    // A CA and a server certificate for 127.0.0.1, made now with the openssl tool.
    QVERIFY(KVMainTest::makeTestCertificates(FDir.path(), FCa));
    // The untouched default is saved so cleanup, and the untrusted-server test, can return to it.
    FDefault = QSslConfiguration::defaultConfiguration();
}

void tst_KVUpdateChecker::init()
{
    // Certificate checks stay on: the test's CA is added to the trusted ones.
    QSslConfiguration conf = FDefault;
    conf.addCaCertificates(FCa);
    QSslConfiguration::setDefaultConfiguration(conf);
    // Each test gets a new server, so the Body, Status, Mode and counters set in one test do not
    // carry into the next.
    FServer = std::make_unique<TFeedServer>();
    QVERIFY(FServer->Start(FDir.path()));
}

void tst_KVUpdateChecker::cleanup()
{
    // The server is released first, then the default TLS configuration is restored, undoing what
    // init and some tests changed.
    FServer.reset();
    QSslConfiguration::setDefaultConfiguration(FDefault);
}

TResult tst_KVUpdateChecker::Check(const QString &Address, int TimeoutMs)
{
    TResult r;
    // The checker is parented to the test object but set to free itself when it ends.
    auto *checker = new TKVUpdateChecker(this);
    checker->FreeOnTerminate = true;
    checker->CurrentVersion = QStringLiteral("1.0.0.0");
    // The current build decides what counts as news: a feed build of 202501021530 is newer than
    // 202406011200, while the same stamp is not.
    checker->CurrentBuild = QStringLiteral("202406011200");
    checker->UpdateURL = Address;
    checker->TimeoutMs = TimeoutMs;
    // The callbacks write into r, which lives in this stack frame. That is why Check waits below
    // until the checker is gone before returning r.
    checker->OnUpdateCheck = [&r](TKVUpdateChecker *, bool New, const QString &Version, const QString &Build,
                                  const QString &Notice) {
        ++r.Reports;
        r.NewUpdate = New;
        r.Version = Version;
        r.Build = Build;
        r.Notice = Notice;
    };
    checker->OnTerminate = [&r](TKVUpdateChecker *) { r.Ended = true; };
    // The QPointer turns null once the checker is deleted, and the second wait watches for that.
    QPointer<TKVUpdateChecker> alive(checker);
    checker->Start();
    // Its own time-out may pass with nothing moving.
    if (!KVWaitWhileProgress([&] { return r.Ended; }, {}, TimeoutMs + KVTestStallMs))
        qWarning("the check did not end");
    // It frees itself once it has ended.
    if (!KVWaitWhileProgress([&] { return alive.isNull(); })) qWarning("the checker is still there");
    return r;
}

void tst_KVUpdateChecker::newerBuildIsReported()
{
    // The feed gives a header, the build, the version, and a notice between markers, with CRLF
    // line ends. The plain LF form with the header KVUPDATEINFO is used below.
    FServer->Body = "KVUPDATEINFO2\r\n202501021530\r\n1.2.0.0\r\nNOTICE_BEGIN\r\nHello\r\nNOTICE_END\r\n";
    const TResult r = Check(FServer->Address("/update/korvabine.update"));
    QCOMPARE(r.Reports, 1);
    QVERIFY(r.NewUpdate);
    QCOMPARE(r.Version, QStringLiteral("1.2.0.0"));
    QCOMPARE(r.Build, QStringLiteral("202501021530"));
    QCOMPARE(r.Notice, QStringLiteral("\nHello"));
    const QByteArray head = FServer->Request;
    // The checker appends the query parameter "_=" to the path, and when the address already has a
    // query it joins with "&", as the second request shows.
    QVERIFY2(head.startsWith("GET /update/korvabine.update?_="), head.constData());
    QVERIFY2(head.contains("User-Agent: pruvoHTTP\r\n"), head.constData());

    // The same build as this one is no news, but the check still answers.
    FServer->Body = "KVUPDATEINFO\n202406011200\n1.0.0.0\n";
    const TResult same = Check(FServer->Address("/update/korvabine.update?ch=1"));
    QCOMPARE(same.Reports, 1);
    QVERIFY(!same.NewUpdate);
    QVERIFY2(FServer->Request.startsWith("GET /update/korvabine.update?ch=1&_="),
             FServer->Request.constData());
}

void tst_KVUpdateChecker::untrustedServerTellsNothing()
{
    // Without the test CA the server's certificate is not trusted. The check still ends, but no
    // report is made and no request is counted at the server.
    QSslConfiguration::setDefaultConfiguration(FDefault);
    FServer->Body = "KVUPDATEINFO\n209901011200\n9.0.0.0\n";
    const TResult r = Check(FServer->Address("/update/korvabine.update"));
    QVERIFY(r.Ended);
    QCOMPARE(r.Reports, 0);
    QCOMPARE(FServer->Requests, 0); // nothing was asked of a server that was not trusted
}

void tst_KVUpdateChecker::badRepliesTellNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The 404, 500 and too-big rows carry a feed whose build, 209901011200, is newer than the
    // current one, so any report would show that the reply was used anyway.
    QTest::newRow("error page") << 404 << QByteArray("KVUPDATEINFO\n209901011200\n9.0.0.0\n");
    QTest::newRow("server error") << 500 << QByteArray("KVUPDATEINFO\n209901011200\n9.0.0.0\n");
    QTest::newRow("damaged stamp") << 200 << QByteArray("KVUPDATEINFO\n2099-01-01\n9.0.0.0\n");
    QTest::newRow("html") << 200 << QByteArray("<html><body>maintenance</body></html>");
    // A valid feed followed by 100 KiB of padding is still refused.
    QTest::newRow("too big") << 200
                             << QByteArray("KVUPDATEINFO\n209901011200\n9.0.0.0\n") +
                                    QByteArray(100 * 1024, 'x');
}

void tst_KVUpdateChecker::badRepliesTellNothing()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FServer->Status = status;
    FServer->Body = body;
    const TResult r = Check(FServer->Address("/update/korvabine.update"));
    QVERIFY(r.Ended);
    QCOMPARE(r.Reports, 0);
    // Each bad reply reaches the server exactly once, so the checker does not retry.
    QCOMPARE(FServer->Requests, 1);
}

void tst_KVUpdateChecker::silentServerTimesOut()
{
    // The silent server takes the request and never answers, so the 800 ms time-out is what ends
    // the check.
    FServer->Mode = TFeedServer::mSilent;
    const TResult r = Check(FServer->Address("/update/korvabine.update"), 800);
    QVERIFY(r.Ended);
    QCOMPARE(r.Reports, 0);
    QCOMPARE(FServer->Requests, 1);
    // Counted from the request, so a slow handshake on a loaded machine does not count; the bound
    // tells the time-out asked for from the default one, far above it.
    const qint64 waited = FServer->SinceRequest.elapsed();
    QVERIFY2(waited < KVUpdateTimeoutMs / 2, qPrintable(QString::number(waited)));
}

void tst_KVUpdateChecker::onlyHttpsAddressesStart()
{
    int reports = 0;
    const auto count = [&reports](TKVUpdateChecker *, bool, const QString &, const QString &,
                                  const QString &) { ++reports; };
    // An empty address fails, and so does an http address; the https feed below starts.
    QVERIFY(!KVStartUpdateCheck(this, QString(), true, count));
    QVERIFY(!KVStartUpdateCheck(this, QStringLiteral("http://127.0.0.1:1/update/korvabine.update"), false,
                                count));
    // The home page opener refuses an empty address and a file URL.
    QVERIFY(!KVOpenHomePage(QString()));
    QVERIFY(!KVOpenHomePage(QStringLiteral("file:///etc/passwd")));

    // The window's own call: this build's stamp goes with it.
    FServer->Body = "KVUPDATEINFO\n209901011200\n9.0.0.0\n";
    QPointer<TKVUpdateChecker> checker =
        KVStartUpdateCheck(this, FServer->Address("/update/korvabine.update"), true, count);
    QVERIFY(checker);
    QCOMPARE(checker->CurrentBuild, KVBuildStamp());
    QVERIFY(checker->AutoCheck);
    KV_TRY_COMPARE(reports, 1);
    // The checker frees itself after reporting, so the QPointer ends up null.
    KV_TRY_VERIFY(checker.isNull());
}

void tst_KVUpdateChecker::ownerTakesARunningCheckWithIt()
{
    FServer->Mode = TFeedServer::mSilent;
    int reports = 0;
    {
        QObject owner;
        KVStartUpdateCheck(&owner, FServer->Address("/update/korvabine.update"), false,
                           [&reports](TKVUpdateChecker *, bool, const QString &, const QString &,
                                      const QString &) { ++reports; });
        // Waiting for the request first makes sure the check is underway when the owner's scope
        // ends.
        KV_TRY_COMPARE(FServer->Requests, 1);
    }
    // The 200 ms wait gives a late report time to arrive, yet none may come, because destroying
    // the owner takes the check with it.
    QTest::qWait(200);
    QCOMPARE(reports, 0);
}

void tst_KVUpdateChecker::windowCheckTellsTheUser()
{
    QWidget window;
    int buttons = 0;
    const auto showButton = [&buttons] { ++buttons; };
    // Answers the next message box with No (or OK) and keeps its text.
    QStringList told;
    // Each use arms the handler before the call, so it is in place whenever the next box appears.
    const auto answer = [&told] {
        KVWhenModal([&told](QWidget *W) {
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            told << box->Text();
            box->btn1->click();
        });
    };
    {
        // No feed address: the start-up check is silent, the user's check says so.
        TKVModalRecorder silent;
        // With no feed the call returns false. The recorder then confirms for 50 ms that the
        // start-up form shows no box.
        QVERIFY(!KVCheckUpdate(&window, QString(), QString(), true, showButton));
        QTest::qWait(50);
        QVERIFY(silent.Seen.isEmpty());
    }
    answer();
    // The user's form with no feed shows one box, whose text contains "updateurl".
    QVERIFY(!KVCheckUpdate(&window, QString(), QString(), false, showButton));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.last().contains(QStringLiteral("updateurl")), qPrintable(told.last()));

    const QString feed = FServer->Address("/update/korvabine.update");
    FServer->Body = "KVUPDATEINFO\n209901011200\n9.0.0.0\n";
    // With a feed holding a newer build, the start-up form returns true and calls showButton once.
    QVERIFY(KVCheckUpdate(&window, feed, QString(), true, showButton));
    KV_TRY_COMPARE(buttons, 1);
    // The user's check asks to open the home page (No here), or only tells without one.
    answer();
    // With a home page address the box text mentions a download; without one, the next box's text
    // does not.
    QVERIFY(KVCheckUpdate(&window, feed, QStringLiteral("https://example.invalid/"), false, showButton));
    KV_TRY_COMPARE(told.size(), 2);
    QVERIFY2(told.last().contains(QStringLiteral("download")), qPrintable(told.last()));
    answer();
    QVERIFY(KVCheckUpdate(&window, feed, QString(), false, showButton));
    KV_TRY_COMPARE(told.size(), 3);
    QVERIFY2(!told.last().contains(QStringLiteral("download")), qPrintable(told.last()));
    // An older build in the feed makes the box show exactly the up-to-date text.
    FServer->Body = "KVUPDATEINFO\n200001011200\n0.1.0.0\n";
    answer();
    QVERIFY(KVCheckUpdate(&window, feed, QString(), false, showButton));
    KV_TRY_COMPARE(told.size(), 4);
    QCOMPARE(told.last(), KVUpdateUpToDateText());
    // Only the start-up check called showButton; the user's checks that found a newer build did
    // not.
    QCOMPARE(buttons, 1);
}

QTEST_MAIN(tst_KVUpdateChecker)
#include "tst_KVUpdateChecker.moc"
