/*
 * Checks when the restore hot key is taken from the desktop and given back, first on
 * TKVRestoreHotKey alone and then through the main window. A fake grab writes each Register call
 * as "+" followed by the key, and each Unregister call as "-", into a list the test owns. Each
 * test then compares that list with the calls it expects. The window test installs the fake
 * through the static MakeGrab factory, because the window builds its own grab.
 */
#include "main/KVRestoreHotKey.h"
#include "main/formMain.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QtTest>

using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;

namespace {

// Records what the window asks of the desktop: "+K" takes Super+K, "-" lets go.
class TFakeGrab : public pruvoShell::IKVHotKeyGrab
{
public:
    // Only the pointer is kept, so the list must outlive the fake; each test declares its list
    // before the object that owns the grab.
    explicit TFakeGrab(QStringList *Log) : FLog(Log) {}
    bool Register(QChar Key) override
    {
        FLog->append(QLatin1Char('+') + Key);
        return true;
    }
    void Unregister() override { FLog->append(QStringLiteral("-")); }

private:
    QStringList *FLog;
};

// A null QChar means no key: empty text gives QChar(), and any other text gives its first
// character, so "KJ" gives K.
QChar KeyOf(const QString &Text)
{
    return Text.isEmpty() ? QChar() : Text.at(0);
}

} // namespace

class tst_KVRestoreHotKey : public QObject
{
    Q_OBJECT
private slots:
    void init() { TKVRestoreHotKey::MakeGrab = nullptr; }
    // The window test's factory captures its locals by reference, so clearing it here keeps it
    // from outliving them.
    void cleanup() { TKVRestoreHotKey::MakeGrab = nullptr; }
    void rules_data();
    void rules();
    void windowTakesAndRestores();
};

void tst_KVRestoreHotKey::rules_data()
{
    QTest::addColumn<QString>("atShow");
    QTest::addColumn<int>("shows");
    QTest::addColumn<QStringList>("applied");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none at show: nothing, a key first set in the preferences waits for the next start")
        << "" << 1 << QStringList{"J"} << QStringList{};
    QTest::newRow("taken at show, let go at the end") << "K" << 1 << QStringList{} << QStringList{"+K", "-"};
    QTest::newRow("shown again after a restore: the key stays")
        << "K" << 3 << QStringList{} << QStringList{"+K", "-"};
    QTest::newRow("the preferences change it")
        << "K" << 1 << QStringList{"J"} << QStringList{"+K", "-", "+J", "-"};
    // Between the "+K" from the show and the final "-", applying an empty key and then J writes
    // "-", "-", "+J". Unlike the first row, a key cleared after show can be taken again later.
    QTest::newRow("cleared, then set again in the same run")
        << "K" << 1 << QStringList{"", "J"} << QStringList{"+K", "-", "-", "+J", "-"};
}

void tst_KVRestoreHotKey::rules()
{
    QFETCH(QString, atShow);
    QFETCH(int, shows);
    QFETCH(QStringList, applied);
    QFETCH(QStringList, expected);
    QStringList log;
    {
        // The block ends the key's life before the comparison, so the "-" written at destruction
        // is in the log. The second argument is a callable that does nothing here.
        TKVRestoreHotKey key(std::make_unique<TFakeGrab>(&log), [] {});
        for (int i = 0; i < shows; ++i)
            key.FormShow(KeyOf(atShow));
        for (const QString &k : applied)
            key.ApplySettings(KeyOf(k));
    }
    QCOMPARE(log, expected);
}

// The window takes the first character of its setting when it shows, takes the new one when the
// preferences are applied, restores itself from the tray on the key, and lets go when it ends.
void tst_KVRestoreHotKey::windowTakesAndRestores()
{
    TFixture fx;
    fx.writeIni("[Operation]\nshortcutkey=KJ");
    QStringList log;
    pruvoShell::IKVHotKeyGrab *grab = nullptr;
    // The factory keeps the raw pointer of the fake it hands out, so the test can later call the
    // OnActivated that the window sets on it.
    TKVRestoreHotKey::MakeGrab = [&log, &grab] {
        auto fake = std::make_unique<TFakeGrab>(&log);
        grab = fake.get();
        return fake;
    };
    {
        auto w = start(fx.args({"/pane:single"}));
        QVERIFY(!w->FAbortStart);
        QVERIFY(log.isEmpty());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
        QCOMPARE(log, QStringList{"+K"});
        QVERIFY(grab && grab->OnActivated);

        // OnActivated is called directly, as the desktop would call it on the key. The hidden
        // window must come back visible and not minimized, and the key must not be taken a second
        // time.
        w->hide();
        grab->OnActivated();
        QVERIFY(w->isVisible());
        QVERIFY(!(w->windowState() & Qt::WindowMinimized));
        QCOMPARE(log, QStringList{"+K"});

        Korvabine::KZSetting->shortcutkey = QLatin1Char('J');
        w->ApplySettings(nullptr);
        QCOMPARE(log, (QStringList{"+K", "-", "+J"}));
        w->close();
    }
    // The last "-" is written by the end of the block, once the window is closed and destroyed.
    QCOMPARE(log, (QStringList{"+K", "-", "+J", "-"}));

    // No key in the setting: nothing is taken, not even when the preferences set one.
    fx.writeIni("[Operation]\nshortcutkey=");
    log.clear();
    {
        auto w = start(fx.args({"/pane:single"}));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
        Korvabine::KZSetting->shortcutkey = QLatin1Char('J');
        w->ApplySettings(nullptr);
        w->close();
    }
    QCOMPARE(log, QStringList{});
}

QTEST_MAIN(tst_KVRestoreHotKey)
#include "tst_KVRestoreHotKey.moc"
