/*
 * Data-driven QtTest cases check four update rules. They cover parsing a fetched reply against the
 * running build stamp, adding a tick to the feed address and building the request address,
 * deciding from the feed address whether a check may start, and choosing what to do with a result.
 * Each check pairs a _data table with a body that fetches the row's columns and compares the
 * output of one call.
 */
#include "main/KVUpdateRules.h"

#include <QtTest>

using namespace Korvabine;

// Without these declarations QTest::addColumn and QFETCH do not accept the two enum types as
// column types.
Q_DECLARE_METATYPE(Korvabine::TKVUpdateStart)
Q_DECLARE_METATYPE(Korvabine::TKVUpdateAction)

class tst_KVUpdateRules : public QObject
{
    Q_OBJECT
private slots:
    void reply_data();
    void reply();
    void requestAddress_data();
    void requestAddress();
    void canStart_data();
    void canStart();
    void action_data();
    void action();
};

void tst_KVUpdateRules::reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("notice");
    // This is the same stamp reply() passes as the running build, so the "same build" row compares
    // equal to it.
    const QString now = QStringLiteral("202406011200");
    // clang-format off
    QTest::newRow("newer build")          << QByteArray("KVUPDATEINFO\r\n202501021530\r\n1.2.0.0\r\n") << true << true << "202501021530" << "1.2.0.0" << "";
    // A stamp equal to the running one counts as a valid reply but not as newer; an older one, in
    // the next row, behaves the same way.
    QTest::newRow("same build")           << QByteArray("KVUPDATEINFO\r\n202406011200\r\n1.0.0.0\r\n") << true << false << now << "1.0.0.0" << "";
    // The version on the last line is still read without a trailing line end.
    QTest::newRow("older build")          << QByteArray("KVUPDATEINFO\r\n202306011200\r\n0.9.0.0") << true << false << "202306011200" << "0.9.0.0" << "";
    // A bare LF or a bare CR separates lines as well as CR LF does.
    QTest::newRow("LF lines")             << QByteArray("KVUPDATEINFO\n202501021530\n1.2\n") << true << true << "202501021530" << "1.2" << "";
    QTest::newRow("CR lines")             << QByteArray("KVUPDATEINFO\r202501021530\r1.2\r") << true << true << "202501021530" << "1.2" << "";
    QTest::newRow("blanks around stamp")  << QByteArray("KVUPDATEINFO\n 202501021530 \n1.2\n") << true << true << "202501021530" << "1.2" << "";
    // The word is matched at the start of the line, so "KVUPDATEINFOX" still counts, and lines
    // after the version are ignored.
    QTest::newRow("longer magic word")    << QByteArray("KVUPDATEINFOX\n202501021530\n1.2\nmore\n") << true << true << "202501021530" << "1.2" << "";
    // With the plain word, lines after the version are never read as a notice, even when
    // NOTICE_BEGIN is among them.
    QTest::newRow("first form reads no notice") << QByteArray("KVUPDATEINFO\n202501021530\n1.2\nNOTICE_BEGIN\nhello\n") << true << true << "202501021530" << "1.2" << "";
    // With KVUPDATEINFO2 only the lines between the markers are kept, joined by LF, and the
    // expected text starts with a LF. The "after" line beyond NOTICE_END is dropped.
    QTest::newRow("notice between markers")
        << QByteArray("KVUPDATEINFO2\r\n202501021530\r\n1.2\r\nNOTICE_BEGIN\r\nline one\r\nline two\r\nNOTICE_END\r\nafter\r\n")
        << true << true << "202501021530" << "1.2" << "\nline one\nline two";
    // Without markers, every line after the version becomes the notice, and no line end is added
    // after the last one.
    QTest::newRow("notice without markers") << QByteArray("KVUPDATEINFO2\n202501021530\n1.2\na\nb") << true << true << "202501021530" << "1.2" << "a\nb";
    QTest::newRow("second form, no notice lines") << QByteArray("KVUPDATEINFO2\n202501021530\n1.2\n") << true << true << "202501021530" << "1.2" << "";
    // On any refused reply, Counts, NewUpdate and all three strings are compared too, so no
    // partial value may be left in the result.
    QTest::newRow("two lines")            << QByteArray("KVUPDATEINFO\n202501021530\n") << false << false << "" << "" << "";
    // The word match is case-sensitive.
    QTest::newRow("word in lower case")   << QByteArray("kvupdateinfo\n202501021530\n1.2\n") << false << false << "" << "" << "";
    QTest::newRow("nothing fetched")      << QByteArray() << false << false << "" << "" << "";
    QTest::newRow("error page")           << QByteArray("<html>\n<body>404</body>\n</html>\n") << false << false << "" << "" << "";
    // A UTF-8 byte-order mark before the word is not skipped, so the reply is refused.
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBFKVUPDATEINFO\n202501021530\n1.2\n") << false << false << "" << "" << "";
    // The stamps accepted in this table all have 12 digits; letters, 13 digits and 5 digits are
    // all refused.
    QTest::newRow("stamp not digits")     << QByteArray("KVUPDATEINFO\nzzzzzzzzzzzz\n1.2\n") << false << false << "" << "" << "";
    QTest::newRow("stamp too long")       << QByteArray("KVUPDATEINFO\n9999999999999\n1.2\n") << false << false << "" << "" << "";
    QTest::newRow("stamp too short")      << QByteArray("KVUPDATEINFO\n99999\n1.2\n") << false << false << "" << "" << "";
    // The version is checked too: an empty one, one holding a BEL byte, or one 200 characters long
    // is refused.
    QTest::newRow("empty version")        << QByteArray("KVUPDATEINFO\n202501021530\n\n") << false << false << "" << "" << "";
    QTest::newRow("version with a control character") << QByteArray("KVUPDATEINFO\n202501021530\n1.\x07" "2\n") << false << false << "" << "" << "";
    QTest::newRow("very long version")    << QByteArray("KVUPDATEINFO\n202501021530\n" + QByteArray(200, '9') + "\n") << false << false << "" << "" << "";
    // clang-format on
}

void tst_KVUpdateRules::reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, counts);
    QFETCH(bool, newer);
    QFETCH(QString, build);
    QFETCH(QString, version);
    QFETCH(QString, notice);
    // Every row is parsed against the same running stamp, the one held in "now" in reply_data.
    const TKVUpdateInfo info = KVParseUpdateReply(reply, QStringLiteral("202406011200"));
    QCOMPARE(info.Counts, counts);
    QCOMPARE(info.NewUpdate, newer);
    QCOMPARE(info.LatestBuild, build);
    QCOMPARE(info.LatestVersion, version);
    QCOMPARE(info.Notice, notice);
}

// "stored" is what KVUpdateURLWithTick returns; "requested" is what KVUpdateRequestURL then makes
// from that value.
void tst_KVUpdateRules::requestAddress_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("requested");
    const QString feed = QStringLiteral("https://updates.example/update/korvabine.update");
    // The tick is joined with "?_=" when the address has no query yet, and with "&_=" when it
    // already has one.
    QTest::newRow("no query yet") << feed << false << feed + "?_=4000000000" << feed + "?_=4000000000";
    QTest::newRow("query already") << feed + "?ch=beta" << false << feed + "?ch=beta&_=4000000000"
                                   << feed + "?ch=beta&_=4000000000";
    // Test mode appends ".test" only to the requested address; the stored one is unchanged.
    QTest::newRow("tester's copy") << feed << true << feed + "?_=4000000000" << feed + "?_=4000000000.test";
}

void tst_KVUpdateRules::requestAddress()
{
    QFETCH(QString, feed);
    QFETCH(bool, testMode);
    QFETCH(QString, stored);
    QFETCH(QString, requested);
    // 4000000000 is above the signed 32-bit maximum, so the rows show that the tick is printed as
    // an unsigned number.
    const QString withTick = KVUpdateURLWithTick(feed, 4000000000u);
    QCOMPARE(withTick, stored);
    QCOMPARE(KVUpdateRequestURL(withTick, testMode), requested);
}

void tst_KVUpdateRules::canStart_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<TKVUpdateStart>("start");
    // Empty or blank feeds give NotSet. An https address with a host, including an IP address with
    // a port, gives Run. Plain http, file, a host-less https address and a bare name all give
    // NotHttps.
    QTest::newRow("shipped default") << "" << TKVUpdateStart::NotSet;
    QTest::newRow("blanks") << "  " << TKVUpdateStart::NotSet;
    QTest::newRow("https") << "https://u.example/update/korvabine.update" << TKVUpdateStart::Run;
    QTest::newRow("https with a port")
        << "https://127.0.0.1:8443/update/korvabine.update" << TKVUpdateStart::Run;
    QTest::newRow("plain http") << "http://u.example/update/korvabine.update" << TKVUpdateStart::NotHttps;
    QTest::newRow("local file") << "file:///etc/passwd" << TKVUpdateStart::NotHttps;
    QTest::newRow("no host") << "https:///update" << TKVUpdateStart::NotHttps;
    QTest::newRow("not an address") << "korvabine.update" << TKVUpdateStart::NotHttps;
}

void tst_KVUpdateRules::canStart()
{
    QFETCH(QString, feed);
    QFETCH(TKVUpdateStart, start);
    QCOMPARE(KVUpdateCheckStart(feed), start);
    // Every result that refuses a start must come with text to show the user.
    if (start != TKVUpdateStart::Run) QVERIFY(!KVUpdateCannotStartText(start).isEmpty());
}

void tst_KVUpdateRules::action_data()
{
    QTest::addColumn<bool>("autoCheck");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("homePage");
    QTest::addColumn<TKVUpdateAction>("action");
    // A start-up check only shows the button, and only when an update is newer, whether or not
    // there is a home page. A check from the menu always reports something: up to date, an offer
    // to open the home page, or, with no page, a plain note of the new update.
    QTest::newRow("start-up, nothing new") << true << false << true << TKVUpdateAction::Nothing;
    QTest::newRow("start-up, newer") << true << true << true << TKVUpdateAction::ShowButton;
    QTest::newRow("start-up, newer, no page") << true << true << false << TKVUpdateAction::ShowButton;
    QTest::newRow("menu, nothing new") << false << false << true << TKVUpdateAction::TellUpToDate;
    QTest::newRow("menu, newer") << false << true << true << TKVUpdateAction::AskOpenHomePage;
    QTest::newRow("menu, newer, no page") << false << true << false << TKVUpdateAction::TellNewUpdate;
}

void tst_KVUpdateRules::action()
{
    QFETCH(bool, autoCheck);
    QFETCH(bool, newer);
    QFETCH(bool, homePage);
    QFETCH(TKVUpdateAction, action);
    QCOMPARE(KVUpdateResultAction(autoCheck, newer, homePage), action);
}

QTEST_GUILESS_MAIN(tst_KVUpdateRules)
#include "tst_KVUpdateRules.moc"
