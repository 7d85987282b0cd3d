/*
 * Qt Test cases for TKVPngButton and its free layout helpers. KVPngButtonAutoSize and
 * KVPngButtonPlaces are checked as plain functions through data tables. Real buttons are then
 * built under a parent widget and driven through setters, SetState and synthetic mouse events.
 * Pixel checks render the button over opaque black and read its centre, so a picture's alpha shows
 * up as darkening. Each drop-down test shows a real QMenu and closes it from a zero-delay timer
 * queued in aboutToShow, and the checks after the opening press expect the menu to have opened and
 * closed already.
 */
#include "controls/KVPngButton.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

class tst_KVPngButton : public QObject
{
    Q_OBJECT

private:
    // Builds a solid picture. Color carries alpha, so qRgba(..., 200) gives a partly transparent
    // picture and 0 a fully transparent one.
    static QImage Picture(QSize Size, QRgb Color)
    {
        QImage Img(Size, QImage::Format_ARGB32);
        Img.fill(Color);
        return Img;
    }
    // What the button shows at its picture's centre over opaque black.
    static QRgb Shown(TKVPngButton &B)
    {
        QImage Img(B.size(), QImage::Format_ARGB32);
        Img.fill(Qt::black);
        // Only DrawChildren is passed, not DrawWindowBackground, so the black fill stays under any
        // transparent part of the picture. An empty QRegion renders the whole widget.
        B.render(&Img, QPoint(), QRegion(), QWidget::DrawChildren);
        return Img.pixel(B.width() / 2, B.height() / 2);
    }
    // Allows one step of rounding per colour channel and ignores alpha, for pictures that are
    // blended or scaled by 127/255.
    static bool Near(QRgb A, QRgb B)
    {
        return qAbs(qRed(A) - qRed(B)) <= 1 && qAbs(qGreen(A) - qGreen(B)) <= 1 &&
               qAbs(qBlue(A) - qBlue(B)) <= 1;
    }

private slots:
    // The expected sizes follow the rows. Without a pressed picture they are one pixel larger each
    // way. When the caption outgrows the picture across the layout, spacing is added. For example,
    // left: 16 + 4 + 40 = 60 wide, and the 15-high caption beats the 10-high picture, giving 15 +
    // 4 = 19.
    void autoSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("showText");
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("hasDown");
        QTest::addColumn<QSize>("size");
        // caption 40 x 15 ("Ag" 15 high), spacing 4
        QTest::newRow("no caption, no pressed picture")
            << QSize(16, 16) << false << int(qtlRight) << false << QSize(17, 17);
        // With a pressed picture the size is exactly the picture's, with no extra pixel.
        QTest::newRow("no caption, pressed picture")
            << QSize(16, 16) << false << int(qtlRight) << true << QSize(16, 16);
        QTest::newRow("right, short text") << QSize(16, 16) << true << int(qtlRight) << true << QSize(60, 16);
        QTest::newRow("left, tall text") << QSize(16, 10) << true << int(qtlLeft) << true << QSize(60, 19);
        QTest::newRow("bottom, wide text")
            << QSize(16, 16) << true << int(qtlBottom) << true << QSize(44, 35);
        // Top: 48 + 1 = 49 wide because the picture is wider than the caption, and 16 + 4 + 15 + 1
        // = 36 high.
        QTest::newRow("top, narrow text") << QSize(48, 16) << true << int(qtlTop) << false << QSize(49, 36);
        // Centre overlays caption and picture: max(16, 40) + 4 = 44 and max(10, 15) + 4 = 19.
        QTest::newRow("center") << QSize(16, 10) << true << int(qtlCenter) << true << QSize(44, 19);
    }
    void autoSize()
    {
        QFETCH(QSize, picture);
        QFETCH(bool, showText);
        QFETCH(int, layout);
        QFETCH(bool, hasDown);
        QFETCH(QSize, size);
        // 40, 15 and 4 are the caption width, caption height and spacing named in the table's
        // comment.
        QCOMPARE(KVPngButtonAutoSize(picture, showText, TKVBtnTextLayout(layout), 40, 15, 4, hasDown), size);
    }

    // Worked from the sizes in the comment below. Centred alone: (60 - 16) / 2 = 22 and (30 - 16)
    // / 2 = 7. Left, centred together: the group is 20 + 4 + 16 = 40 wide and starts at (60 - 40)
    // / 2 = 10, so the picture sits at 10 + 20 + 4 = 34. The caption's y is (30 - 14) / 2 = 8.
    void placement_data()
    {
        QTest::addColumn<bool>("center");
        QTest::addColumn<bool>("showText");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QPoint>("picture");
        QTest::addColumn<QRect>("caption");
        // control 60 x 30, picture 16 x 16, caption 20 x 14, spacing 4
        QTest::newRow("centred, no text") << true << false << int(qtlRight) << QPoint(22, 7) << QRect();
        QTest::newRow("corner, no text") << false << false << int(qtlRight) << QPoint(0, 0) << QRect();
        QTest::newRow("left, centred together")
            << true << true << int(qtlLeft) << QPoint(34, 7) << QRect(10, 8, 20, 14);
        QTest::newRow("right, centred together")
            << true << true << int(qtlRight) << QPoint(10, 7) << QRect(30, 8, 20, 14);
        QTest::newRow("right") << false << true << int(qtlRight) << QPoint(0, 7) << QRect(20, 8, 20, 14);
        // Top: the caption is at y 0 and the picture is below it at 14 + 4 = 18. Bottom mirrors
        // this, with the caption at 16 + 4 = 20.
        QTest::newRow("top") << false << true << int(qtlTop) << QPoint(22, 18) << QRect(20, 0, 20, 14);
        QTest::newRow("bottom") << false << true << int(qtlBottom) << QPoint(22, 0) << QRect(20, 20, 20, 14);
        // Centre lets picture and caption overlap, which is why the overlap check below skips
        // qtlCenter.
        QTest::newRow("center") << false << true << int(qtlCenter) << QPoint(22, 7) << QRect(20, 8, 20, 14);
    }
    void placement()
    {
        QFETCH(bool, center);
        QFETCH(bool, showText);
        QFETCH(int, layout);
        QFETCH(QPoint, picture);
        QFETCH(QRect, caption);
        const auto L = TKVBtnTextLayout(layout);
        const TKVPngButtonPlaces Places =
            KVPngButtonPlaces(QSize(60, 30), QSize(16, 16), center, showText, L, 20, 14, 4);
        QCOMPARE(Places.Picture, picture);
        QCOMPARE(Places.Caption, caption);
        // Beside, above or below: the picture never covers the caption.
        if (showText && L != qtlCenter)
            QVERIFY(!QRect(Places.Picture, QSize(16, 16)).intersects(Places.Caption));
    }

    // The new button starts at 32 x 32. Auto-size then tracks the pictures: a normal picture alone
    // gives 17 x 17, and adding a pressed picture gives 16 x 16. Once auto-size is off, a 40 x 40
    // picture leaves the size unchanged.
    void widgetAutoSizes()
    {
        QWidget Parent;
        TKVPngButton B(&Parent);
        QCOMPARE(B.size(), QSize(32, 32));
        B.SetImageNormal(Picture({16, 16}, qRgba(1, 2, 3, 200)));
        QCOMPARE(B.size(), QSize(17, 17));
        B.SetImageDown(Picture({16, 16}, qRgba(1, 2, 3, 200)));
        QCOMPARE(B.size(), QSize(16, 16));
        B.SetAutoSize(false);
        B.SetImageNormal(Picture({40, 40}, 0));
        QCOMPARE(B.size(), QSize(16, 16));
    }

    // The integers are states as the row names show: 0 up, 1 hot, 2 disabled, 3 down. A down plain
    // button refuses hot and up. A down check button accepts hot. A disabled button stays disabled
    // whatever is asked. Disabled itself is taken even on an enabled button.
    void setState_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("check");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("state");
        QTest::newRow("hot") << true << false << false << 1 << 1;
        QTest::newRow("hot refused while down") << true << true << false << 1 << 3;
        QTest::newRow("hot on a down check button") << true << true << true << 1 << 1;
        QTest::newRow("up while down stays down") << true << true << false << 0 << 3;
        QTest::newRow("up when disabled is disabled") << false << false << false << 0 << 2;
        QTest::newRow("down refused when disabled") << false << false << false << 3 << 2;
        QTest::newRow("hot refused when disabled") << false << false << false << 1 << 2;
        QTest::newRow("disabled taken as given") << true << false << false << 2 << 2;
    }
    void setState()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        QFETCH(bool, check);
        QFETCH(int, wanted);
        QFETCH(int, state);
        QWidget Parent;
        TKVPngButton B(&Parent);
        // SetState comes last, so the row's check, down and enabled conditions are all in place
        // when the wanted state is judged.
        B.SetCheckButton(check);
        B.SetDown(down);
        B.setEnabled(enabled);
        B.SetState(wanted);
        QCOMPARE(int(B.State()), state);
    }

    // Disabling derives a picture at alpha 127, so over black each channel shows as value * 127 /
    // 255. That picture is kept after re-enabling. The hover picture is derived only when a
    // highlight is set, and it mixes towards the highlight colour by intensity / 255 of the way.
    void derivedPictures()
    {
        QWidget Parent;
        TKVPngButton B(&Parent);
        TKVShotOnFailure Shot(&B);
        B.SetImageNormal(Picture({16, 16}, qRgba(200, 100, 50, 255)));
        QCOMPARE(Shown(B), qRgb(200, 100, 50));
        B.setEnabled(false);
        QCOMPARE(int(B.State()), int(kbsDisabled));
        QVERIFY(Near(Shown(B), qRgb(200 * 127 / 255, 100 * 127 / 255, 50 * 127 / 255)));
        QCOMPARE(qAlpha(B.ImageDisabled().pixel(0, 0)), 127);
        B.setEnabled(true);
        QCOMPARE(Shown(B), qRgb(200, 100, 50));
        QVERIFY(!B.ImageDisabled().isNull());

        // Hover: intensity 0 shows the normal picture; 128 towards white mixes half-way.
        B.SetState(kbsHot);
        QCOMPARE(Shown(B), qRgb(200, 100, 50));
        QVERIFY(B.ImageOver().isNull());
        B.SetHighlightColor(Qt::white);
        B.SetHighlightIntense(128);
        QCOMPARE(Shown(B), qRgb((200 * 127 + 255 * 128) / 255, (100 * 127 + 255 * 128) / 255,
                                (50 * 127 + 255 * 128) / 255));
        // A new highlight throws the hover picture away, also one the owner set.
        B.SetImageOver(Picture({16, 16}, qRgb(0, 255, 0)));
        QCOMPARE(Shown(B), qRgb(0, 255, 0));
        // Both out-of-range intensities, 256 and -1, are refused, so the value stays 128 and the
        // owner's green hover picture survives.
        B.SetHighlightIntense(256);
        B.SetHighlightIntense(-1);
        QCOMPARE(B.HighlightIntense(), 128);
        QCOMPARE(Shown(B), qRgb(0, 255, 0));
        // A black highlight at 128 mixes half-way to black, which gives the same values as the
        // disabled picture.
        B.SetHighlightColor(Qt::black);
        QCOMPARE(Shown(B), qRgb(200 * 127 / 255, 100 * 127 / 255, 50 * 127 / 255));
    }

    // Clicks and pictures are checked on a shown top-level window so that real mouse events reach
    // the button. The press shows the pressed picture. Releasing outside the button gives no
    // click. As a check button, each click toggles Down and also counts as a click.
    void clicksAndCheckButton()
    {
        QWidget Top;
        Top.resize(200, 200);
        TKVPngButton B(&Top);
        B.move(50, 50);
        B.SetImageNormal(Picture({16, 16}, qRgb(255, 0, 0)));
        B.SetImageDown(Picture({16, 16}, qRgb(0, 0, 255)));
        B.SetImageOver(Picture({16, 16}, qRgb(0, 255, 0)));
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        TKVShotOnFailure Shot(&B);
        int Clicks = 0;
        B.OnClick = [&](QObject *) { ++Clicks; };

        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(int(B.State()), int(kbsDown));
        QCOMPARE(Shown(B), qRgb(0, 0, 255));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Clicks, 1);
        QVERIFY(B.State() != kbsDown);
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(Clicks, 1);

        B.SetCheckButton(true);
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(B.Down(), true);
        QCOMPARE(Clicks, 2);
        // Over it: the hover picture; away from it: pressed in.
        B.SetState(kbsHot);
        QCOMPARE(Shown(B), qRgb(0, 255, 0));
        // Asking a down check button for up keeps it down and showing its pressed picture.
        B.SetState(kbsUp);
        QCOMPARE(int(B.State()), int(kbsDown));
        QCOMPARE(Shown(B), qRgb(0, 0, 255));
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(B.Down(), false);
        QCOMPARE(Clicks, 3);
    }

    // OnDropDown receives the sender and the default spot, the button's bottom-left corner in
    // global coordinates. The handler moves the spot to the bottom-right corner and adds right
    // alignment, so the menu's right edge must land there. While the menu is open,
    // KVPopupComponent reports the button and the button stays down. Afterwards the release gives
    // no click, the state is up, and the menu no longer names a component.
    void menuOpensOnPressAndAligns()
    {
        QWidget Top;
        Top.resize(300, 300);
        TKVPngButton B(&Top);
        B.move(100, 50);
        B.SetImageNormal(Picture({20, 20}, qRgb(255, 0, 0)));
        QMenu Menu;
        Menu.addAction("First");
        Menu.addAction("Second");
        B.SetDropDownMenu(&Menu);
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        int Clicks = 0, Opens = 0;
        B.OnClick = [&](QObject *) { ++Clicks; };
        B.OnDropDown = [&](QObject *Sender, QPoint &Pos, int &Align) {
            QCOMPARE(Sender, &B);
            QCOMPARE(Pos, B.mapToGlobal(QPoint(0, B.height())));
            Pos = B.mapToGlobal(QPoint(B.width(), B.height()));
            Align |= KVPopupAlign::Right;
        };
        QPoint MenuRight;
        QWidget *Component = nullptr;
        connect(&Menu, &QMenu::aboutToShow, this, [&] {
            ++Opens;
            Component = KVPopupComponent(&Menu);
            // Queued from aboutToShow, this runs once the open menu processes events, so it can
            // read the placed geometry and then close the menu.
            QTimer::singleShot(0, &Menu, [&] {
                MenuRight = Menu.geometry().topLeft() + QPoint(Menu.width(), 0);
                QCOMPARE(int(B.State()), int(kbsDown));
                Menu.close();
            });
        });
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5)); // no release needed
        QCOMPARE(Opens, 1);
        QCOMPARE(Component, &B);
        QCOMPARE(MenuRight, B.mapToGlobal(QPoint(B.width(), B.height())));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Clicks, 0);
        QCOMPARE(int(B.State()), int(kbsUp));
        QCOMPARE(KVPopupComponent(&Menu), nullptr);
    }

    // While the menu is open, a click lands on the button's centre in Top's window coordinates;
    // B's geometry is in its parent's coordinates, and the parent is Top. That click must close
    // the menu without opening it again, so exactly one open is expected. The qWait lets queued
    // clicks and closes run out first.
    void clickThatClosesMenuDoesNotReopenIt()
    {
        QWidget Top;
        Top.resize(300, 300);
        TKVPngButton B(&Top);
        B.move(100, 50);
        B.SetImageNormal(Picture({20, 20}, qRgb(255, 0, 0)));
        QMenu Menu;
        Menu.addAction("Only");
        B.SetDropDownMenu(&Menu);
        QWidget Other(&Top);
        Other.setGeometry(10, 200, 50, 50);
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        int Opens = 0;
        QPoint ClosingPoint;
        connect(&Menu, &QMenu::aboutToShow, this, [&] {
            ++Opens;
            if (Opens > 3)
                QTimer::singleShot(0, &Menu, &QMenu::close); // never hang on a fault
            else
                QTimer::singleShot(0, &Menu, [&] {
                    QTest::mouseClick(Top.windowHandle(), Qt::LeftButton, {}, ClosingPoint);
                });
        });
        ClosingPoint = B.geometry().center();
        QTest::mousePress(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&B, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(50);
        QCOMPARE(Opens, 1);
        QVERIFY(!Menu.isVisible());
    }

    // Even with a drop-down menu set, a check button only toggles on clicks and never shows the
    // menu.
    void checkButtonNeverOpensMenu()
    {
        QWidget Top;
        TKVPngButton B(&Top);
        QMenu Menu;
        Menu.addAction("x");
        B.SetDropDownMenu(&Menu);
        B.SetCheckButton(true);
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        int Opens = 0;
        connect(&Menu, &QMenu::aboutToShow, this, [&] {
            ++Opens;
            QTimer::singleShot(0, &Menu, &QMenu::close);
        });
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(B.Down(), true);
        QTest::mouseClick(&B, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(B.Down(), false);
        QCOMPARE(Opens, 0);
    }

    // Destroying the menu while the button still holds it must leave DropDownMenu returning null.
    void destroyedMenuIsForgotten()
    {
        QWidget Top;
        TKVPngButton B(&Top);
        auto Menu = std::make_unique<QMenu>();
        B.SetDropDownMenu(Menu.get());
        Menu.reset();
        QCOMPARE(B.DropDownMenu(), nullptr);
    }
};

QTEST_MAIN(tst_KVPngButton)
#include "tst_KVPngButton.moc"
