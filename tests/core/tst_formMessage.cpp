/*
 * Tests the toast window TfMessage: how KVToastSize turns a measured text size into a window size,
 * where the toast is placed and how it lets input through, the picture it paints, and how it
 * fades. One timer drives both phases: it first runs for the standing time given to Execute, then
 * ticks every 15 ms, lowering the alpha until the toast hides. Most cases call Timer1Timer
 * directly to step through the ticks without waiting, while the last one goes through ShowMessage
 * and the global fMessage with the real timer.
 */
#include "core/formMessage.h"
#include "support/KVTestWait.h"

#include <QRegularExpression>
#include <QtTest>

class tst_formMessage : public QObject
{
    Q_OBJECT
private slots:
    void size_data();
    void size();
    void placedOverOwnerAndClickThrough();
    void fadeSteps();
    void restartWhileFading();
    void hidesByItself();
};

void tst_formMessage::size_data()
{
    QTest::addColumn<QSizeF>("measured");
    QTest::addColumn<QSize>("toast");
    // Each side is truncated and gets 40 added, with 100 as the minimum: 9.7 x 22.4 gives 49 x 62,
    // which is raised to 100 x 100.
    QTest::newRow("one character") << QSizeF(9.7, 22.4) << QSize(100, 100);
    QTest::newRow("300 x 20") << QSizeF(300, 20) << QSize(340, 100);
    // 300.9 x 80.9 truncates to 300 x 80, and adding 40 gives 340 x 120.
    QTest::newRow("truncated, not rounded") << QSizeF(300.9, 80.9) << QSize(340, 120);
}

void tst_formMessage::size()
{
    QFETCH(QSizeF, measured);
    QFETCH(QSize, toast);
    QCOMPARE(KVToastSize(measured), toast);
}

void tst_formMessage::placedOverOwnerAndClickThrough()
{
    QWidget owner;
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    TfMessage toast;
    toast.Execute(&owner, "x", 3000);
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.size(), QSize(100, 100));
    const QPoint o = owner.mapToGlobal(QPoint(0, 0));
    // The toast is centred over the owner: (800 - 100) / 2 = 350 across and (600 - 100) / 2 = 250
    // down from the owner's corner.
    QCOMPARE(toast.pos(), o + QPoint((800 - 100) / 2, (600 - 100) / 2));
    QVERIFY(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(toast.windowFlags() & Qt::WindowTransparentForInput);
    QVERIFY(toast.testAttribute(Qt::WA_TranslucentBackground));

    // The picture: clear corners, the dark half-transparent body, white text over it.
    const QImage &b = toast.Bitmap();
    QCOMPARE(b.size(), QSize(100, 100));
    QCOMPARE(qAlpha(b.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(b.pixel(3, 3)), 0); // outside the rounded corner
    QCOMPARE(qAlpha(b.pixel(20, 50)), 187);
    bool white = false;
    for (int y = 0; y < 100 && !white; ++y)
        for (int x = 0; x < 100 && !white; ++x)
            white = qRed(b.pixel(x, y)) > 240 && qAlpha(b.pixel(x, y)) == 255;
    QVERIFY(white);

    // A long text wraps at the 500-pixel layout box and never makes a toast wider than that.
    toast.Execute(&owner, QString(400, 'w').replace(QRegularExpression("(w{10})"), "\\1 "), 3000);
    QVERIFY(toast.width() <= 540);
    QVERIFY(toast.height() > 100);
}

void tst_formMessage::fadeSteps()
{
    TfMessage toast;
    QWidget owner;
    owner.resize(400, 300);
    toast.Execute(&owner, "Access Denied", 3000);
    QCOMPARE(toast.Timer1->interval(), 3000);
    QVERIFY(toast.Timer1->isActive());
    QCOMPARE(toast.Alpha(), 255);
    QVERIFY(!toast.Fading());

    // The standing time ends: fading begins 15 ms apart, still at full opacity.
    toast.Timer1Timer();
    QVERIFY(toast.Fading());
    QCOMPARE(toast.Timer1->interval(), 15);
    QCOMPARE(toast.Alpha(), 255);

    QList<int> alphas;
    for (int i = 0; i < 5; ++i) {
        toast.Timer1Timer();
        alphas << toast.Alpha();
        QVERIFY(toast.isVisible());
    }
    // Each tick after the switch lowers the alpha by 40.
    QCOMPARE(alphas, (QList<int>{215, 175, 135, 95, 55}));
    // After five lowering ticks, the next tick hides the toast and stops the timer instead.
    toast.Timer1Timer();
    QVERIFY(!toast.isVisible());
    QVERIFY(!toast.Timer1->isActive());
}

void tst_formMessage::restartWhileFading()
{
    TfMessage toast;
    QWidget owner;
    owner.resize(400, 300);
    toast.Execute(&owner, "first", 3000);
    toast.Timer1Timer();
    toast.Timer1Timer();
    toast.Timer1Timer();
    // The three ticks are the switch, then 215, then 175.
    QCOMPARE(toast.Alpha(), 175);
    // A new Execute during the fade starts over at full opacity, with the new text and standing
    // time.
    toast.Execute(&owner, "second", 1000);
    QCOMPARE(toast.Alpha(), 255);
    QVERIFY(!toast.Fading());
    QCOMPARE(toast.Text(), QString("second"));
    QCOMPARE(toast.Timer1->interval(), 1000);
    QVERIFY(toast.isVisible());
}

void tst_formMessage::hidesByItself()
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QVERIFY(!fMessage);
    Korvabine::ShowMessage(&owner, "Access Denied", 50);
    QVERIFY(fMessage);
    QVERIFY(fMessage->isVisible());
    // With a 50 ms standing time the real timer soon reaches the fade, and both checks poll until
    // it does.
    KV_TRY_VERIFY(fMessage->Fading());
    KV_TRY_VERIFY(!fMessage->isVisible());
    // The toast hid after five fade steps, the same count as in the stepped test.
    QCOMPARE(fMessage->FadeStep(), 5);
}

QTEST_MAIN(tst_formMessage)
#include "tst_formMessage.moc"
