/*
 * Unit and on-screen tests of the function-key button bar: the layout of item rectangles and
 * hit-testing, splitting text into items, the press, release and click rule, the hot item and grip
 * cursor, and the order of painting layers. Data-driven slots pair a _data table with a test that
 * reads it through QFETCH. Widget tests show a parent window and wait until it is exposed before
 * sending mouse events. Several tests use a 418-pixel bar with four items, which leaves 400 pixels
 * for the items and 18 for the size grip.
 */
#include "controls/KVButtonBar.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QPainter>
#include <QTest>

class tst_KVButtonBar : public QObject
{
    Q_OBJECT

private:
    // Builds N items in the bar's "key=caption" form, e.g. N = 2 gives "F1=Item 1" and "F2=Item
    // 2".
    static QStringList Items(int N)
    {
        QStringList L;
        for (int I = 0; I < N; ++I)
            L << QString("F%1=Item %1").arg(I + 1);
        return L;
    }

private slots:
    void defaults()
    {
        // A bar that is never shown or resized still reports a height of 19, which the other tests
        // pass to resize.
        TKVButtonBar Bar;
        QCOMPARE(Bar.height(), 19);
        QCOMPARE(Bar.HeadColor(), QColor(0, 0, 255));
        QCOMPARE(Bar.HotColor(), QColor(255, 0, 0));
        QVERIFY(Bar.SizeGrip() && Bar.ShowDivier() && Bar.DrawDefBack() && Bar.DrawHeader());
        QCOMPARE(Bar.HotIndex(), -1);
        QCOMPARE(Bar.DownIndex(), -1);
    }

    // Right is left + width, one past the last pixel. With the grip on, 18 pixels are held back:
    // 418 leaves 400, so four items get 100 each. Every item but the last ends 2 pixels early
    // (0..98, 100..198), which leaves a gap. The last item reaches the end of the item area:
    // 300..400, or 200..301 when 301 does not divide by 3. One item in 100 pixels with the grip
    // ends at 82.
    void itemRects_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("grip");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("4 with grip, first") << 4 << true << 418 << 0 << 0 << 98;
        QTest::newRow("4 with grip, last") << 4 << true << 418 << 3 << 300 << 400;
        QTest::newRow("4 with grip, second") << 4 << true << 418 << 1 << 100 << 198;
        QTest::newRow("3 without grip, last") << 3 << false << 300 << 2 << 200 << 300;
        QTest::newRow("3 uneven, last takes the rest") << 3 << false << 301 << 2 << 200 << 301;
        QTest::newRow("one item with grip") << 1 << true << 100 << 0 << 0 << 82;
    }
    void itemRects()
    {
        QFETCH(int, items);
        QFETCH(bool, grip);
        QFETCH(int, width);
        QFETCH(int, index);
        QFETCH(int, left);
        QFETCH(int, right);
        TKVButtonBar Bar;
        Bar.SetItems(Items(items));
        Bar.SetSizeGrip(grip);
        Bar.resize(width, 19);
        const QRect R = Bar.ItemRect(index);
        QCOMPARE(R.left(), left);
        QCOMPARE(R.left() + R.width(), right);
        // Items start on row 1 and end at the bar's bottom edge, so each is 18 pixels tall.
        QCOMPARE(R.top(), 1);
        QCOMPARE(R.top() + R.height(), 19);
    }

    // Each point is checked against the four-item, 418-pixel layout of itemRects. Items cover x
    // 0..97 and 100..197 and so on, the gap is x 98..99, row 0 is above every item and x 400 and
    // beyond is the grip.
    void itemAt_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("index");
        QTest::newRow("inside first") << QPoint(0, 5) << 0;
        QTest::newRow("last pixel of first") << QPoint(97, 5) << 0;
        QTest::newRow("gap") << QPoint(98, 5) << -1;
        QTest::newRow("gap second pixel") << QPoint(99, 5) << -1;
        QTest::newRow("row 0") << QPoint(50, 0) << -1;
        QTest::newRow("last item") << QPoint(399, 18) << 3;
        QTest::newRow("grip") << QPoint(405, 5) << -1;
    }
    void itemAt()
    {
        QFETCH(QPoint, point);
        QFETCH(int, index);
        TKVButtonBar Bar;
        Bar.SetItems(Items(4));
        Bar.resize(418, 19);
        QCOMPARE(Bar.GetItemAt(point.x(), point.y()), index);
    }

    void itemsAndText()
    {
        TKVButtonBar Bar;
        int Changes = 0;
        Bar.OnItemsChange = [&](QObject *Sender) {
            QCOMPARE(Sender, &Bar);
            ++Changes;
        };
        // Both "\r\n" and "\n" end a line, and the trailing line break adds no empty item. The
        // change callback runs once for the whole text.
        Bar.SetText("F3=View\r\nF4=Edit\n");
        QCOMPARE(Bar.Items(), QStringList({"F3=View", "F4=Edit"}));
        QCOMPARE(Changes, 1);
        // An empty text leaves the items as they were and fires no change.
        Bar.SetText(QString());
        QCOMPARE(Bar.Items().size(), 2);
        QCOMPARE(Changes, 1);
    }

    void clickRule()
    {
        QWidget Top;
        Top.resize(418, 60);
        TKVButtonBar Bar(&Top);
        // The bar is placed at the bottom of a taller window, where the grip lies at its
        // bottom-right corner.
        Bar.setGeometry(0, 41, 418, 19);
        Bar.SetItems(Items(4));
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        TKVShotOnFailure Shot(&Bar);
        QList<int> Clicks;
        Bar.OnClick = [&](QObject *, int Index) { Clicks << Index; };

        // x 250 is inside item 2 (200..298) and x 350 is inside item 3. Pressing on one item and
        // releasing on another clears the pressed item without a click.
        QTest::mousePress(&Bar, Qt::LeftButton, {}, QPoint(250, 9));
        QCOMPARE(Bar.DownIndex(), 2);
        QTest::mouseRelease(&Bar, Qt::LeftButton, {}, QPoint(350, 9));
        QCOMPARE(Bar.DownIndex(), -1);
        QVERIFY(Clicks.isEmpty());

        // A click needs press and release on the same item.
        QTest::mouseClick(&Bar, Qt::LeftButton, {}, QPoint(250, 9));
        QCOMPARE(Clicks, QList<int>{2});

        // A right release fires nothing and keeps the pressed item.
        QTest::mousePress(&Bar, Qt::LeftButton, {}, QPoint(50, 9));
        QTest::mouseRelease(&Bar, Qt::RightButton, {}, QPoint(50, 9));
        QCOMPARE(Bar.DownIndex(), 0);
        QTest::mouseRelease(&Bar, Qt::LeftButton, {}, QPoint(50, 9));
        QCOMPARE(Clicks, QList<int>({2, 0}));

        // A press in the grip presses no item.
        QTest::mousePress(&Bar, Qt::LeftButton, {}, QPoint(410, 9));
        QCOMPARE(Bar.DownIndex(), -1);
        QTest::mouseRelease(&Bar, Qt::LeftButton, {}, QPoint(410, 9));
        QCOMPARE(Clicks.size(), 2);

        // A disabled item is never hot and takes no click; new items start enabled.
        Bar.SetItemEnabled(2, false);
        QVERIFY(!Bar.ItemEnabled(2) && Bar.ItemEnabled(1));
        QTest::mouseMove(&Bar, QPoint(250, 9));
        QCOMPARE(Bar.HotIndex(), -1);
        QTest::mouseClick(&Bar, Qt::LeftButton, {}, QPoint(250, 9));
        QCOMPARE(Clicks.size(), 2);
        Bar.SetItemEnabled(2, true);
        QTest::mouseClick(&Bar, Qt::LeftButton, {}, QPoint(250, 9));
        QCOMPARE(Clicks, QList<int>({2, 0, 2}));
        Bar.SetItemEnabled(1, false);
        // Setting the items again resets every item to enabled.
        Bar.SetItems(Items(4));
        QVERIFY(Bar.ItemEnabled(1));
    }

    void hotItemAndGripCursor()
    {
        QWidget Top;
        Top.resize(418, 19);
        TKVButtonBar Bar(&Top);
        Bar.setGeometry(0, 0, 418, 19);
        Bar.SetItems(Items(4));
        Top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Top, KVTestStallMs));
        QList<std::pair<int, bool>> Drawn;
        // Only hot items are recorded, so the first entry shows which item was painted as hot.
        Bar.OnDrawItem = [&](QObject *, QPainter &, int Index, QRect, bool Hot, bool) {
            if (Hot) Drawn << std::pair{Index, Hot};
        };
        QTest::mouseMove(&Bar, QPoint(150, 9));
        QCOMPARE(Bar.HotIndex(), 1);
        // repaint paints at once, so OnDrawItem has run before the check.
        Bar.repaint();
        QCOMPARE(Drawn.value(0).first, 1);
        // Over the grip the cursor turns to the diagonal resize shape and no item is hot; back
        // over an item it turns to the arrow.
        QTest::mouseMove(&Bar, QPoint(410, 9));
        QCOMPARE(Bar.cursor().shape(), Qt::SizeFDiagCursor);
        QCOMPARE(Bar.HotIndex(), -1);
        QTest::mouseMove(&Bar, QPoint(50, 9));
        QCOMPARE(Bar.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(Bar.HotIndex(), 0);
    }

    void paintingLayers()
    {
        TKVButtonBar Bar;
        Bar.resize(200, 19);
        Bar.SetColor(QColor(10, 20, 30));
        int Items = 0, Backs = 0;
        Bar.OnDrawItem = [&](QObject *, QPainter &, int, QRect, bool, bool) { ++Items; };
        TKVShotOnFailure Shot(&Bar);
        // grab paints without showing the bar, so no window has to be exposed.
        QImage Img = Bar.grab().toImage();
        QCOMPARE(Items, 0); // an empty bar paints only its background
        QCOMPARE(Img.pixel(100, 10), qRgb(10, 20, 30));
        const QColor Face = Bar.palette().color(QPalette::Button);
        // Row 0 is drawn in the palette's button colour darkened by a tenth, with the fraction
        // dropped, e.g. red 240 gives 216.
        QCOMPARE(QColor(Img.pixel(100, 0)).red(), int(Face.red() - Face.red() * 0.1));

        Bar.SetItems({"F1=Help", "F2=Rename"});
        // Once OnDrawBackground is set it paints the background in place of the bar's own fill. It
        // runs once per paint, before the items are drawn.
        Bar.OnDrawBackground = [&](QObject *, QPainter &Canvas, QRect Rect) {
            ++Backs;
            Canvas.fillRect(Rect, Qt::magenta);
        };
        Img = Bar.grab().toImage();
        QCOMPARE(Backs, 1);
        QCOMPARE(Items, 2);
        // x 199 is right of the last item (items "F1=Help" and "F2=Rename" in 200 pixels), so only
        // the background shows there.
        QCOMPARE(Img.pixel(199, 10), qRgb(255, 0, 255)); // right of the items: background only
    }
};

QTEST_MAIN(tst_KVButtonBar)
#include "tst_KVButtonBar.moc"
