#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "support/KVTestFiles.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "support/RemoteWindowFixture.h"

#include <QtTest>

namespace {
using KVMainTest::pane;
using TFixture = KVMainTest::TMainFixture;
using namespace KVRemoteTest;
} // namespace

// A server pane whose connection went: every command either connects again and does its work or
// says the connection is lost and the way back.
class tst_formMainRemoteLost : public QObject
{
    Q_OBJECT
private slots:
    void lostConnectionIsToldAndComesBack_data();
    void lostConnectionIsToldAndComesBack();
    void lostConnectionGoesBackWithBackspace_data();
    void lostConnectionGoesBackWithBackspace();
};

void tst_formMainRemoteLost::lostConnectionIsToldAndComesBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    // "up"; "restarted": the connection went, the server is there again; "down": it is not.
    QTest::addColumn<QString>("server");
    for (const char *kind : {"ftp", "sftp"})
        for (const char *command : {"Enter", "Ctrl+R", "F5", "F5 upload", "F7", "F8", "F2", "command line"})
            for (const char *state : {"up", "restarted", "down"})
                // SFTP takes no raw commands.
                if (qstrcmp(kind, "ftp") == 0 || qstrcmp(command, "command line") != 0)
                    QTest::addRow("%s, %s, server %s", kind, command, state) << kind << command << state;
}

// Every command of a pane whose server went either connects again and does its work, or says that
// the connection is lost, why, and the way back; once the server is back, Ctrl+R lists again and
// the command works.
void tst_formMainRemoteLost::lostConnectionIsToldAndComesBack()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(QString, server);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF2=#Rename\nF5=#CopyTo\nF7=#NewFolder\nF8=#RecycleBin");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    QVERIFY(w->FTPConnect(right, site.Site()));
    QVERIFY(Has(right, "srv.txt"));
    KVWriteTestFile(site.Root() + "/fresh.txt", "new");
    answers.Texts.clear();
    if (server != QLatin1String("up")) site.Stop();
    if (server == QLatin1String("restarted")) QVERIFY(site.Restart());

    RunPaneCommand(*w, command);
    if (server == QLatin1String("down")) {
        KV_TRY_VERIFY(!answers.Texts.filter("was lost").isEmpty());
        const QString told = answers.Texts.filter("was lost").first();
        QVERIFY2(told.contains(QStringLiteral("127.0.0.1:%1").arg(site.Site().Port)) &&
                     told.contains("Ctrl+R") && told.contains("Backspace"),
                 qPrintable(told));
        QVERIFY(!PaneCommandDone(*w, command, site.Root(), fx.left));
        QVERIFY(right->RemoteLost());
        // The server back, the user's refresh lists again, and the command works.
        QVERIFY(site.Restart());
        PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
        KV_TRY_VERIFY(Has(right, "fresh.txt"));
        QVERIFY(!right->RemoteLost());
        QCOMPARE(answers.Texts.size(), 1);
        answers.Texts.clear();
        RunPaneCommand(*w, command);
    }
    KV_TRY_VERIFY(PaneCommandDone(*w, command, site.Root(), fx.left));
    QCOMPARE(answers.Texts, QStringList());
    w->close();
}

void tst_formMainRemoteLost::lostConnectionGoesBackWithBackspace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

// The way back the lost connection names: Backspace takes the pane to its local folder.
void tst_formMainRemoteLost::lostConnectionGoesBackWithBackspace()
{
    QFETCH(QString, kind);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    QVERIFY(w->FTPConnect(right, site.Site()));
    site.Stop();
    RunPaneCommand(*w, "Enter");
    KV_TRY_VERIFY(!answers.Texts.filter("was lost").isEmpty());
    PressIn(*w, right, Qt::Key_Backspace);
    QCOMPARE(right->GetViewMode(), vmLocal);
    QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
    QVERIFY(!right->LogList());
    w->close();
}

QTEST_MAIN(tst_formMainRemoteLost)
#include "tst_formMainRemoteLost.moc"
