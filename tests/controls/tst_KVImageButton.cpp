/*
 * Tests of the image button: the pure functions that split a picture into frames, pick a frame
 * from the state and place frame and caption, the setters that refuse a value, and the widget's
 * drawing, check toggling and drop-down menu. The widget tests build pictures from plain-coloured
 * 24 x 24 frames, so one pixel shows which frame was drawn and how it was shaded. Shown renders
 * the button off-screen, and LeaveButton clears the hot state left by the real mouse.
 */
#include "controls/KVImageButton.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

class tst_KVImageButton : public QObject
{
    Q_OBJECT

private:
    // One colour for each of up to four frames, defined after the class.
    static const QRgb FrameColors[4];
    // A horizontal strip of 24 x 24 frames, one plain colour each.
    static QImage Strip(int Frames)
    {
        QImage Img(24 * Frames, 24, QImage::Format_ARGB32);
        for (int F = 0; F < Frames; ++F)
            for (int Y = 0; Y < 24; ++Y)
                for (int X = 0; X < 24; ++X)
                    Img.setPixel(24 * F + X, Y, FrameColors[F]);
        return Img;
    }
    static QRgb Shown(TKVImageButton &B)
    {
        // Rendering onto black, not onto an uninitialised image, keeps any see-through part
        // predictable. (12, 12) is the middle of a 24 x 24 frame.
        QImage Img(B.size(), QImage::Format_ARGB32);
        Img.fill(Qt::black);
        B.render(&Img, QPoint(), QRegion(), QWidget::DrawChildren);
        return Img.pixel(12, 12);
    }
    // Allows a difference of 1 per channel, since the faded colours are compared with a rounded
    // formula.
    static bool Near(QRgb A, QRgb B)
    {
        return qAbs(qRed(A) - qRed(B)) <= 1 && qAbs(qGreen(A) - qGreen(B)) <= 1 &&
               qAbs(qBlue(A) - qBlue(B)) <= 1;
    }

    static void LeaveButton(QWidget &B)
    {
        // The real pointer may rest on the button once it is shown, so a Leave is sent to start
        // from the not-hot state.
        QEvent Leave(QEvent::Leave);
        QCoreApplication::sendEvent(&B, &Leave);
    }

private slots:
    void frameSizeAndIndex()
    {
        // The frame size is the picture divided by the frame count along the layout: 96 / 4 = 24
        // wide, 72 / 3 = 24 tall. An empty picture gives 0 x 0.
        QCOMPARE(KVImageButtonFrameSize(QSize(96, 24), 4, qilHorizontal), QSize(24, 24));
        QCOMPARE(KVImageButtonFrameSize(QSize(24, 72), 3, qilVertical), QSize(24, 24));
        QCOMPARE(KVImageButtonFrameSize(QSize(), 4, qilHorizontal), QSize(0, 0));
    }

    void frameIndex_data()
    {
        QTest::addColumn<int>("numImages");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hot");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("frame");
        // With one picture, frame 0 is always shown. With four, pressed-and-hot shows 3 and hot
        // shows 1. Disabled shows 2, even when hot.
        QTest::newRow("one picture") << 1 << true << true << true << 0;
        QTest::newRow("4: pressed") << 4 << true << true << true << 3;
        QTest::newRow("4: hot") << 4 << false << true << true << 1;
        QTest::newRow("4: disabled") << 4 << false << false << false << 2;
        QTest::newRow("4: disabled and hot") << 4 << false << true << false << 2;
        // With fewer than four frames the missing ones fall back: disabled gives 0 with two
        // frames, and pressed but not hot gives 0 with three.
        QTest::newRow("2: disabled has no frame") << 2 << false << false << false << 0;
        QTest::newRow("2: pressed and hot") << 2 << true << true << true << 1;
        QTest::newRow("3: pressed, not hot") << 3 << true << false << true << 0;
        QTest::newRow("4: normal") << 4 << false << false << true << 0;
    }
    void frameIndex()
    {
        QFETCH(int, numImages);
        QFETCH(bool, pressed);
        QFETCH(bool, hot);
        QFETCH(bool, enabled);
        QFETCH(int, frame);
        QCOMPARE(KVImageButtonFrameIndex(numImages, pressed, hot, enabled), frame);
    }

    void layout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QPoint>("frame");
        QTest::addColumn<QPoint>("caption");
        QTest::addColumn<QSize>("autoSize");
        // control 80 x 60, frame 24 x 24, caption 40 x 15
        QTest::newRow("left") << int(qtlLeft) << QPoint(42 + 7, 18) << QPoint(49 - 42, 22) << QSize(66, 24);
        QTest::newRow("right") << int(qtlRight) << QPoint(7, 18) << QPoint(33, 22) << QSize(66, 24);
        // Stacked: 15 + 2 + 24 = 41 tall, so the block starts at y 9 and the frame at 9 + 15 + 2 =
        // 26 for top. Widths centre to 28 for the frame and 20 for the caption. Auto-size takes
        // the wider width and the summed height.
        QTest::newRow("top") << int(qtlTop) << QPoint(28, 17 + 9) << QPoint(20, 9) << QSize(40, 41);
        QTest::newRow("bottom") << int(qtlBottom) << QPoint(28, 9) << QPoint(20, 35) << QSize(40, 41);
        // Centre overlays caption and frame: auto-size is the larger of each dimension, 40 x 24.
        // The frame position is (0, 0).
        QTest::newRow("center") << int(qtlCenter) << QPoint(0, 0) << QPoint(20, 22) << QSize(40, 24);
    }
    void layout()
    {
        QFETCH(int, layout);
        QFETCH(QPoint, frame);
        QFETCH(QPoint, caption);
        QFETCH(QSize, autoSize);
        const auto L = TKVBtnTextLayout(layout);
        const QPoint Pos = KVImageButtonFramePos(QSize(80, 60), QSize(24, 24), true, L, 40, 15);
        QCOMPARE(Pos, frame);
        QCOMPARE(KVImageButtonCaptionPos(QSize(80, 60), QRect(Pos, QSize(24, 24)), L, 40, 15), caption);
        QCOMPARE(KVImageButtonAutoSize(QSize(24, 24), true, L, 40, 15), autoSize);
        // With the caption not shown, the frame is placed at (0, 0) whatever the layout.
        QCOMPARE(KVImageButtonFramePos(QSize(80, 60), QSize(24, 24), false, L, 40, 15), QPoint(0, 0));
    }

    void captionKeptInside()
    {
        // No picture: the rectangle is empty and the caption is clamped into the control.
        QCOMPARE(KVImageButtonCaptionPos(QSize(30, 20), QRect(0, 0, 0, 0), qtlLeft, 40, 15), QPoint(0, 2));
        QCOMPARE(KVImageButtonCaptionPos(QSize(30, 20), QRect(0, 0, 0, 0), qtlBottom, 10, 15), QPoint(10, 2));
        QCOMPARE(KVImageButtonCaptionPos(QSize(30, 20), QRect(0, 0, 0, 0), qtlTop, 10, 15), QPoint(10, 0));
    }

    void stretchArea_data()
    {
        QTest::addColumn<bool>("showText");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("proportional");
        QTest::addColumn<QRect>("area");
        // control 100 x 50, frame 20 x 20, caption 30 x 10
        QTest::newRow("whole") << false << int(qtlBottom) << false << QRect(0, 0, 100, 50);
        QTest::newRow("proportional, wide area") << false << int(qtlBottom) << true << QRect(25, 0, 50, 50);
        // A caption beside the picture takes its width plus the 2-pixel gap, 32 pixels, from that
        // side. On the right with proportional on, the 50 x 50 square is centred in the 68 that
        // remain: (68 - 50) / 2 = 9.
        QTest::newRow("caption left") << true << int(qtlLeft) << false << QRect(32, 0, 68, 50);
        QTest::newRow("caption right, proportional") << true << int(qtlRight) << true << QRect(9, 0, 50, 50);
        // Below: the caption takes 10 + 2 = 12 pixels, leaving 38 tall, so a 38 x 38 square is
        // centred at x (100 - 38) / 2 = 31.
        QTest::newRow("caption bottom, proportional")
            << true << int(qtlBottom) << true << QRect(31, 0, 38, 38);
        QTest::newRow("caption top") << true << int(qtlTop) << false << QRect(0, 12, 100, 38);
    }
    void stretchArea()
    {
        QFETCH(bool, showText);
        QFETCH(int, layout);
        QFETCH(bool, proportional);
        QFETCH(QRect, area);
        QCOMPARE(KVImageButtonStretchArea(QSize(100, 50), QSize(20, 20), showText, TKVBtnTextLayout(layout),
                                          30, 10, proportional),
                 area);
        // A tall area keeps the ratio by shrinking the height.
        QCOMPARE(KVImageButtonStretchArea(QSize(20, 60), QSize(10, 10), false, qtlBottom, 0, 0, true),
                 QRect(0, 20, 20, 20));
    }

    void settersRefuse()
    {
        TKVImageButton B;
        QCOMPARE(B.size(), QSize(48, 48));
        // Neither 5 nor 0 is taken, so the count stays at its starting value of 1.
        B.SetNumImages(5);
        B.SetNumImages(0);
        QCOMPARE(B.NumImages(), 1);
        B.SetStretch(true);
        // Stretch and auto-size exclude each other: whichever is on makes the other's setter do
        // nothing.
        QCOMPARE(B.Stretch(), false); // refused while auto-sized
        B.SetAutoSize(false);
        B.SetStretch(true);
        QCOMPARE(B.Stretch(), true);
        B.SetAutoSize(true);
        QCOMPARE(B.AutoSize(), false); // refused while stretched
    }

    void framesByState()
    {
        QWidget Top;
        Top.resize(100, 100);
        TKVImageButton B(&Top);
        B.SetImage(Strip(4));
        B.SetNumImages(4);
        // Auto-size shrinks the button from 48 x 48 to one 24 x 24 frame.
        QCOMPARE(B.size(), QSize(24, 24));
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        TKVShotOnFailure Shot(&B);
        LeaveButton(B);
        QCOMPARE(Shown(B), FrameColors[0]);
        B.setEnabled(false);
        QCOMPARE(int(B.State()), int(kbsDisabled));
        const QRgb F2 = FrameColors[2];
        // Disabled shows frame 2 with each channel scaled by 130 / 255, e.g. blue 200 becomes 101.
        QVERIFY(Near(Shown(B), qRgb(qRed(F2) * 130 / 255, qGreen(F2) * 130 / 255, qBlue(F2) * 130 / 255)));
        B.setEnabled(true);
        QTest::mouseMove(&B, QPoint(5, 5));
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(B.Hot());
        QCOMPARE(Shown(B), FrameColors[3]); // pressed, own picture, undarkened
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(int(B.State()), int(kbsUp));
        // After the release the mouse is still over the button, so the hot frame 1 is shown.
        QCOMPARE(Shown(B), FrameColors[1]);

        // Two frames: disabled shows frame 0 faded, pressed under the mouse frame 1 darkened.
        B.SetImage(Strip(2));
        B.SetNumImages(2);
        B.setEnabled(false);
        const QRgb F0 = FrameColors[0];
        QVERIFY(Near(Shown(B), qRgb(qRed(F0) * 130 / 255, qGreen(F0) * 130 / 255, qBlue(F0) * 130 / 255)));
        B.setEnabled(true);
        QTest::mouseMove(&B, QPoint(6, 6));
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(6, 6));
        const QRgb F1 = FrameColors[1];
        // With two frames there is no pressed frame. Pressed under the mouse shows frame 1 at six
        // tenths: 200 becomes 120.
        QCOMPARE(Shown(B), qRgb(6 * qRed(F1) / 10, 6 * qGreen(F1) / 10, 6 * qBlue(F1) / 10));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(6, 6));
    }

    void checkButtonToggles()
    {
        QWidget Top;
        Top.resize(100, 100);
        TKVImageButton B(&Top);
        B.SetImage(Strip(2));
        B.SetNumImages(2);
        B.SetCheckButton(true);
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        int Clicks = 0;
        B.OnClick = [&](QObject *) { ++Clicks; };
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(B.Down(), true);
        LeaveButton(B);
        QVERIFY(!B.Hot());
        const QRgb F0 = FrameColors[0];
        // A checked button stays pressed in after the mouse leaves: frame 0 at six tenths.
        QCOMPARE(Shown(B),
                 qRgb(6 * qRed(F0) / 10, 6 * qGreen(F0) / 10, 6 * qBlue(F0) / 10)); // still pressed in
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(B.Down(), false);
        QCOMPARE(Clicks, 2);
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        // A release outside the button neither clicks nor toggles.
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(60, 60));
        QCOMPARE(Clicks, 2);
        QCOMPARE(B.Down(), false);
    }

    void menuOpensAtOnce()
    {
        QWidget Top;
        Top.resize(200, 200);
        TKVImageButton B(&Top);
        B.move(40, 40);
        B.SetImage(Strip(1));
        QMenu Menu;
        Menu.addAction("x");
        B.SetDropDownMenu(&Menu);
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        int Opens = 0, Clicks = 0;
        QPoint MenuAt;
        B.OnClick = [&](QObject *) { ++Clicks; };
        // The menu runs its own event loop inside the press. The zero timer fires within that loop
        // once the menu is up, records its position, checks the button is held down and closes the
        // menu so the press can return.
        connect(&Menu, &QMenu::aboutToShow, this, [&] {
            ++Opens;
            QTimer::singleShot(0, &Menu, [&] {
                MenuAt = Menu.pos();
                QCOMPARE(int(B.State()), int(kbsDown));
                Menu.close();
            });
        });
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Opens, 1);
        // The menu opens at the button's bottom-left corner, in screen coordinates.
        QCOMPARE(MenuAt, B.mapToGlobal(QPoint(0, B.height())));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(5, 5));
        // A press that opened the menu gives no click on release, and the button returns to up.
        QCOMPARE(Clicks, 0);
        QCOMPARE(int(B.State()), int(kbsUp));
    }
};

const QRgb tst_KVImageButton::FrameColors[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200),
                                                qRgb(200, 200, 0)};

QTEST_MAIN(tst_KVImageButton)
#include "tst_KVImageButton.moc"
