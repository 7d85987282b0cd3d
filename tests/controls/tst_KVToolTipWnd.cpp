#include "controls/KVToolTipWnd.h"
#include "support/KVTestWait.h"

#include <QLineEdit>
#include <QtTest>
#include <functional>

namespace {

// Calls back the moment a widget hides, so a test can read its clock then, not when a poll saw it.
class THideWatch : public QObject
{
public:
    THideWatch(QWidget *Widget, std::function<void()> OnHide) : FOnHide(std::move(OnHide))
    {
        Widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() == QEvent::Hide) FOnHide();
        return false;
    }

private:
    std::function<void()> FOnHide;
};

} // namespace

class tst_KVToolTipWnd : public QObject
{
    Q_OBJECT
private slots:
    void showPlacesBelowAndAbove();
    void leavesFocusAndMouseAlone();
    void hidesItselfAfterDelay();
    void newShowRestartsDelay();
    void hideStopsTimer();
    void hintMessages_data();
    void hintMessages();
};

void tst_KVToolTipWnd::showPlacesBelowAndAbove()
{
    TKVToolTipWnd Tip;
    QCOMPARE(Tip.HideDelay, 5000);
    QVERIFY(Tip.SingleLine);
    Tip.Show(QRect(30, 40, 100, 20), "a & b");
    QVERIFY(Tip.isVisible());
    QCOMPARE(Tip.geometry(), QRect(30, 40, 100, 24));
    QCOMPARE(Tip.Text, QString("a & b"));
    QVERIFY(Tip.windowFlags() & Qt::WindowStaysOnTopHint);
    // A second show while shown takes the new text and bounds.
    Tip.Show(QRect(5, 6, 50, 10), "next");
    QCOMPARE(Tip.geometry(), QRect(5, 6, 50, 14));
    QCOMPARE(Tip.Text, QString("next"));
}

void tst_KVToolTipWnd::leavesFocusAndMouseAlone()
{
    QWidget Window;
    QLineEdit *Edit = new QLineEdit(&Window);
    Window.show();
    QVERIFY(QTest::qWaitForWindowActive(&Window, KVTestStallMs));
    Edit->setFocus();
    KV_TRY_VERIFY(Edit->hasFocus());

    TKVToolTipWnd Tip(&Window);
    Tip.Show(QRect(Window.mapToGlobal(QPoint(0, 0)), QSize(80, 16)), "name");
    QTest::qWait(50);
    QVERIFY(Edit->hasFocus());
    QCOMPARE(QApplication::activeWindow(), &Window);
    QVERIFY(Tip.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(Tip.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(Tip.testAttribute(Qt::WA_TransparentForMouseEvents));
}

void tst_KVToolTipWnd::hidesItselfAfterDelay()
{
    TKVToolTipWnd Tip;
    Tip.HideDelay = 100;
    Tip.Show(QRect(0, 0, 50, 10), "x");
    QVERIFY(Tip.isVisible());
    KV_TRY_VERIFY(!Tip.isVisible());
}

void tst_KVToolTipWnd::newShowRestartsDelay()
{
    TKVToolTipWnd Tip;
    Tip.HideDelay = 300;
    QElapsedTimer Clock;
    Clock.start();
    Tip.Show(QRect(0, 0, 50, 10), "x");
    QTest::qWait(200);
    QElapsedTimer Second;
    Second.start();
    Tip.Show(QRect(0, 0, 50, 10), "y");
    // The clock when the tip went: a busy machine only makes a poll see it later.
    qint64 hiddenAt = -1;
    THideWatch watch(&Tip, [&] { hiddenAt = Second.elapsed(); });
    QTest::qWait(200);
    // 400 ms after the first show, but only 200 after the second. The delay's timer is a coarse
    // one, which may fire up to 5% early, at a whole millisecond below that: 284 ms after the
    // second show, where the first show's delay would have ended after 100. Load only delays the
    // timer, never brings it forward.
    const qint64 earliest = 300 - 300 / 20 - 1;
    if (Second.elapsed() < earliest) QVERIFY(Tip.isVisible());
    KV_TRY_VERIFY(!Tip.isVisible());
    QVERIFY2(hiddenAt >= earliest, qPrintable(QString::number(hiddenAt)));
}

void tst_KVToolTipWnd::hideStopsTimer()
{
    TKVToolTipWnd Tip;
    Tip.HideDelay = 50;
    Tip.Show(QRect(0, 0, 50, 10), "x");
    Tip.Hide();
    QVERIFY(!Tip.isVisible());
    // The stopped timer must not fire into a later, manual show.
    Tip.show();
    QTest::qWait(150);
    QVERIFY(Tip.isVisible());
}

void tst_KVToolTipWnd::hintMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hides");
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << false;
    QTest::newRow("key press") << int(QEvent::KeyPress) << false;
    QTest::newRow("paint") << int(QEvent::Paint) << false;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true;
    QTest::newRow("focus out") << int(QEvent::FocusOut) << true;
    QTest::newRow("move") << int(QEvent::Move) << true;
    QTest::newRow("resize") << int(QEvent::Resize) << true;
    QTest::newRow("deactivate") << int(QEvent::WindowDeactivate) << true;
    QTest::newRow("shortcut") << int(QEvent::Shortcut) << true;
}

void tst_KVToolTipWnd::hintMessages()
{
    QFETCH(int, type);
    QFETCH(bool, hides);
    QCOMPARE(TKVToolTipWnd::IsHintMsg(QEvent::Type(type)), hides);
}

QTEST_MAIN(tst_KVToolTipWnd)
#include "tst_KVToolTipWnd.moc"
