/*
 * Qt Test cases for a scroll bar split into TKVScrollBarModel and the TKVScrollBar widget. The
 * model is tested without a window: parameters, hit areas, thumb geometry, and mouse handling
 * driven by calling MouseDown, MouseMove and MouseUp. Its repeat timer is advanced by calling
 * DoScrollTimer directly, and each OnScroll call is logged as a code and position pair. Widget
 * tests check default size, kind switching, how a three-part thumb picture is painted, and real
 * repeat timing under the event loop.
 */
#include "controls/KVScrollBar.h"
#include "support/KVTestWait.h"

#include <QtTest>

using TScrollLog = QList<QPair<int, int>>; // scroll code, position

class tst_KVScrollBar : public QObject
{
    Q_OBJECT
private slots:
    void newBar();
    void params_data();
    void params();
    void areas_data();
    void areas();
    void arrowRepeat_data();
    void arrowRepeat();
    void trackPagesUntilThumbReachesMouse();
    void dragThumbToEnd();
    void dragWithoutPage();
    void leavingPressedArrowStopsRepeat();
    void degenerateSizesAndRanges();
    void thumbPieces_data();
    void thumbPieces();
    void thumbPicture_data();
    void thumbPicture();
    void widgetRepeatTiming();
    void horizontalKind();
};

void tst_KVScrollBar::newBar()
{
    TKVScrollBar Bar;
    // The default track is 200 - 2 * 16 = 168 pixels, and position 0 puts the thumb right after
    // the first button, at 16.
    QCOMPARE(Bar.size(), QSize(18, 200));
    QCOMPARE(Bar.ButtonSize(), 16);
    QCOMPARE(Bar.GetScrollWidth(), 168);
    QCOMPARE(Bar.Kind(), sbVertical);
    QCOMPARE(Bar.Max(), 100);
    Bar.SetParams(0, 0, 99);
    Bar.SetPageSize(10);
    // 168 * 10 / 100 = 16, raised to the bar's width (18), then to 20.
    QCOMPARE(Bar.Model().ThumbLength(), 20);
    QCOMPARE(Bar.Model().ThumbPos(), 16);
}

void tst_KVScrollBar::params_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("startMin");
    QTest::addColumn<int>("startPos");
    QTest::addColumn<QList<int>>("call"); // position, min, max of SetParams
    QTest::addColumn<int>("wantMin");
    QTest::addColumn<int>("wantMax");
    QTest::addColumn<int>("wantPos");
    QTest::addColumn<int>("wantScrolls");
    QTest::addColumn<int>("wantChanges");

    // A page of 10 on max 100 caps the position at 100 - 10 + 1 = 91, reported through one
    // scPosition scroll and one change.
    QTest::newRow("past the end stops at max - page + 1")
        << 10 << 0 << 0 << QList<int>{150, 0, 100} << 0 << 100 << 91 << 1 << 1;
    QTest::newRow("below min gives min")
        << 10 << 0 << 20 << QList<int>{-5, 0, 100} << 0 << 100 << 0 << 1 << 1;
    // Bounds with min above max are refused outright: nothing moves and no callback fires.
    QTest::newRow("min above max changes nothing")
        << 0 << 0 << 20 << QList<int>{20, 50, 40} << 0 << 100 << 20 << 0 << 0;
    QTest::newRow("-1 keeps the position below a negative min")
        << 0 << -10 << 5 << QList<int>{-1, -10, 100} << -10 << 100 << 5 << 0 << 0;
    // With -1, the old position 50 is kept and then clamped into the new 0..10, which gives 10 and
    // fires both callbacks.
    QTest::newRow("-1 with new bounds re-clamps through Change")
        << 0 << 0 << 50 << QList<int>{-1, 0, 10} << 0 << 10 << 10 << 1 << 1;
    QTest::newRow("same position, same bounds")
        << 0 << 0 << 30 << QList<int>{30, 0, 100} << 0 << 100 << 30 << 0 << 0;
    // A page of 50 cannot exceed the new max of 20, so it is lowered. That fires OnChange but not
    // OnScroll, since the position stays 0.
    QTest::newRow("smaller max lowers the page")
        << 50 << 0 << 0 << QList<int>{0, 0, 20} << 0 << 20 << 0 << 0 << 1;
}

void tst_KVScrollBar::params()
{
    QFETCH(int, page);
    QFETCH(int, startMin);
    QFETCH(int, startPos);
    QFETCH(QList<int>, call);
    QFETCH(int, wantMin);
    QFETCH(int, wantMax);
    QFETCH(int, wantPos);
    QFETCH(int, wantScrolls);
    QFETCH(int, wantChanges);

    TKVScrollBarModel M;
    M.SetMin(startMin);
    M.SetPosition(startPos);
    M.SetPageSize(page);
    int Scrolls = 0, Changes = 0;
    M.OnScroll = [&](TScrollCode Code, int &) {
        QCOMPARE(Code, scPosition);
        ++Scrolls;
    };
    M.OnChange = [&]() { ++Changes; };
    M.SetParams(call[0], call[1], call[2]);
    QCOMPARE(M.Min(), wantMin);
    QCOMPARE(M.Max(), wantMax);
    QCOMPARE(M.Position(), wantPos);
    QCOMPARE(Scrolls, wantScrolls);
    QCOMPARE(Changes, wantChanges);
    // Every row must end with the page no larger than max.
    QVERIFY(M.PageSize() <= M.Max());
}

// Hit areas for the thumb, buttons and track. Pixels 16 and 36, the thumb's ends, count as track
// rather than thumb. The top edge pixel 0 also counts as track.
void tst_KVScrollBar::areas_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("area");
    // Vertical 18 x 200, buttons 16, thumb 20 at 16 (Max 99, page 10, position 0).
    QTest::newRow("outside") << int(sbVertical) << QPoint(-1, 50) << int(saNone);
    QTest::newRow("below the bar") << int(sbVertical) << QPoint(5, 201) << int(saNone);
    QTest::newRow("first button") << int(sbVertical) << QPoint(5, 8) << int(saFirstButton);
    QTest::newRow("edge 0 is track") << int(sbVertical) << QPoint(5, 0) << int(saTrack);
    QTest::newRow("thumb start is strict") << int(sbVertical) << QPoint(5, 16) << int(saTrack);
    QTest::newRow("thumb") << int(sbVertical) << QPoint(5, 17) << int(saThumb);
    QTest::newRow("thumb end is strict") << int(sbVertical) << QPoint(5, 36) << int(saTrack);
    QTest::newRow("second button") << int(sbVertical) << QPoint(5, 190) << int(saSecondButton);
    QTest::newRow("horizontal first button") << int(sbHorizontal) << QPoint(8, 5) << int(saFirstButton);
    QTest::newRow("horizontal thumb") << int(sbHorizontal) << QPoint(20, 5) << int(saThumb);
    QTest::newRow("horizontal second button") << int(sbHorizontal) << QPoint(195, 5) << int(saSecondButton);
}

void tst_KVScrollBar::areas()
{
    QFETCH(int, kind);
    QFETCH(QPoint, point);
    QFETCH(int, area);
    TKVScrollBarModel M;
    M.SetParams(0, 0, 99);
    M.SetPageSize(10);
    M.SetKind(TScrollBarKind(kind));
    QCOMPARE(M.GetAreaAt(point.x(), point.y()), area);
}

void tst_KVScrollBar::arrowRepeat_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("step");
    QTest::newRow("second arrow") << 190 << int(scLineDown) << 3;
    QTest::newRow("first arrow") << 8 << int(scLineUp) << -3;
}

// A press on an arrow steps once at once and arms the timer at 300 ms. The first tick steps again
// and switches to 80 ms. The log therefore holds three equal steps, each with the arrow's own
// code. Release disarms the timer and clears the pressed area.
void tst_KVScrollBar::arrowRepeat()
{
    QFETCH(int, y);
    QFETCH(int, code);
    QFETCH(int, step);
    TKVScrollBarModel M;
    M.SetParams(50, 0, 100);
    M.SetSmallChange(3);
    TScrollLog Log;
    M.OnScroll = [&](TScrollCode Code, int &Pos) { Log.append({int(Code), Pos}); };

    // The move comes first so the model already has the mouse over the arrow when the press
    // arrives.
    M.MouseMove(5, y, false);
    M.MouseDown(5, y);
    QCOMPARE(M.Position(), 50 + step);
    QVERIFY(M.TimerEnabled());
    QCOMPARE(M.TimerInterval(), 300);
    M.DoScrollTimer();
    QCOMPARE(M.TimerInterval(), 80);
    M.DoScrollTimer();
    QCOMPARE(M.Position(), 50 + 3 * step);
    QCOMPARE(Log, (TScrollLog{{code, 50 + step}, {code, 50 + 2 * step}, {code, 50 + 3 * step}}));
    M.MouseUp(5, y);
    QVERIFY(!M.TimerEnabled());
    QCOMPARE(M.PressedArea(), int(saNone));
}

// A press on the track below the thumb repeats page-down steps until the thumb reaches the mouse,
// then stops by itself short of the end. The tick cap keeps a faulty model from looping forever.
void tst_KVScrollBar::trackPagesUntilThumbReachesMouse()
{
    TKVScrollBarModel M;
    M.SetParams(0, 0, 99);
    M.SetPageSize(10);
    M.SetLargeChange(10);
    TScrollLog Log;
    M.OnScroll = [&](TScrollCode Code, int &Pos) { Log.append({int(Code), Pos}); };

    M.MouseDown(5, 120);
    int Ticks = 0;
    while (M.TimerEnabled() && Ticks < 100) {
        M.DoScrollTimer();
        ++Ticks;
    }
    QVERIFY(!M.TimerEnabled());
    QVERIFY(!Log.isEmpty());
    for (const auto &Entry : Log)
        QCOMPARE(Entry.first, int(scPageDown));
    // Stopped with the mouse on the thumb.
    QVERIFY(M.ThumbPos() <= 120 && 120 <= M.ThumbPos() + M.ThumbLength());
    QVERIFY(M.Position() < M.UpperLimit());
}

// The thumb is 20 long at 16, so the press at 20 grabs it 4 pixels in. The move to 100 puts the
// thumb at 96, which is 80 pixels into the 168 - 20 = 148 free pixels, giving 90 * 80 / 148 = 48.
// Dragging far past the end pins the thumb at 200 - 20 - 16 = 164 and the position at the upper
// limit 99 - 10 + 1 = 90. The thumb stays there after release.
void tst_KVScrollBar::dragThumbToEnd()
{
    TKVScrollBarModel M;
    M.SetParams(0, 0, 99);
    M.SetPageSize(10);
    TScrollLog Log;
    M.OnScroll = [&](TScrollCode Code, int &Pos) { Log.append({int(Code), Pos}); };
    M.MouseDown(5, 20); // grab 4 pixels into the thumb
    QVERIFY(M.Dragging());
    M.MouseMove(5, 100, true);
    QCOMPARE(M.ThumbPos(), 96);
    QCOMPARE(M.Position(), 90 * 80 / 148); // (Max - Min - Page + 1) * d / free
    M.MouseMove(5, 500, true);
    QCOMPARE(M.ThumbPos(), 200 - 20 - 16);
    QCOMPARE(M.Position(), M.UpperLimit());
    QCOMPARE(M.UpperLimit(), 90);
    QCOMPARE(Log.last(), (QPair<int, int>(scTrack, 90)));
    M.MouseUp(5, 500);
    QVERIFY(!M.Dragging());
    QCOMPARE(M.ThumbPos(), 164);
}

// With no page, the range is 100 - 0 - 0 + 1 = 101, and 74 of the 148 free pixels give 101 * 74 /
// 148 = 50.
void tst_KVScrollBar::dragWithoutPage()
{
    TKVScrollBarModel M;
    M.SetParams(0, 0, 100);
    M.MouseDown(5, 20);
    M.MouseMove(5, 20 + 74, true); // half of the 148 free pixels
    QCOMPARE(M.Position(), 50);
}

// While the arrow is held, moving off it pauses the repeat and moving back resumes it. Leaving the
// bar stops the repeat altogether.
void tst_KVScrollBar::leavingPressedArrowStopsRepeat()
{
    TKVScrollBarModel M;
    M.MouseMove(5, 190, false);
    M.MouseDown(5, 190);
    QVERIFY(M.TimerEnabled());
    M.MouseMove(5, 100, true);
    QVERIFY(!M.TimerEnabled());
    M.MouseMove(5, 190, true);
    QVERIFY(M.TimerEnabled());
    M.MouseLeave();
    QVERIFY(!M.TimerEnabled());
}

void tst_KVScrollBar::degenerateSizesAndRanges()
{
    // Shorter than its two buttons: no track, and the thumb never gets a negative size or place.
    TKVScrollBarModel M;
    M.SetSize(18, 20);
    M.SetParams(5, 0, 10);
    QVERIFY(M.ThumbLength() >= 0);
    QCOMPARE(M.ThumbPos(), M.ButtonSize());
    // Pressing and dragging inside this tiny bar must simply run through without trouble.
    M.MouseDown(5, 10);
    M.MouseMove(5, 15, true);
    M.MouseUp(5, 15);

    // A huge range must not overflow the pixel arithmetic.
    TKVScrollBarModel Big;
    // Both numbers are close to the int limit, so multiplying them by pixel counts in int would
    // overflow. The position is about 95% of the range, so the thumb must sit well past the start
    // and still inside the track.
    Big.SetParams(2000000000, 0, 2100000000);
    Big.SetPageSize(1000);
    QVERIFY(Big.ThumbPos() >= Big.ButtonSize());
    QVERIFY(Big.ThumbPos() + Big.ThumbLength() <= Big.Height() - Big.ButtonSize());
    QVERIFY(Big.ThumbPos() > 100);
}

// Each piece is a source row, a row count and an offset into the thumb, from a 24-row picture with
// 8-row caps. Middle pieces come first, then the top cap, then the bottom cap, and the order is
// compared as well. For 37, the middle spans 8..29, so the last tile is moved back to offset 21 to
// end exactly where the bottom cap starts.
void tst_KVScrollBar::thumbPieces_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<QList<int>>>("pieces"); // src row, rows, offset
    QTest::newRow("16: caps only") << 16 << QList<QList<int>>{{0, 8, 0}, {16, 8, 8}};
    QTest::newRow("20: a 4-row middle") << 20 << QList<QList<int>>{{8, 4, 8}, {0, 8, 0}, {16, 8, 12}};
    QTest::newRow("24: one tile") << 24 << QList<QList<int>>{{8, 8, 8}, {8, 8, 8}, {0, 8, 0}, {16, 8, 16}};
    QTest::newRow("37: tiles meet the bottom cap")
        << 37 << QList<QList<int>>{{8, 8, 8}, {8, 8, 16}, {8, 8, 21}, {0, 8, 0}, {16, 8, 29}};
}

void tst_KVScrollBar::thumbPieces()
{
    QFETCH(int, length);
    QFETCH(QList<QList<int>>, pieces);
    std::vector<TKVThumbPiece> Want;
    for (const QList<int> &P : pieces)
        Want.push_back({P[0], P[1], P[2]});
    QVERIFY(KVThumbPieces(length, 24) == Want);
}

static QImage ThumbPicture()
{
    // Top cap red, middle green, bottom cap blue; 10 wide, 24 high.
    QImage Img(10, 24, QImage::Format_ARGB32);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.fillRect(0, 0, 10, 8, Qt::red);
    P.fillRect(0, 8, 10, 8, Qt::green);
    P.fillRect(0, 16, 10, 8, Qt::blue);
    return Img;
}

void tst_KVScrollBar::thumbPicture_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("atStart");
    QTest::addColumn<int>("atEnd");
    QTest::newRow("vertical: top cap first") << int(sbVertical) << int(Qt::red) << int(Qt::blue);
    QTest::newRow("horizontal: turned clockwise") << int(sbHorizontal) << int(Qt::blue) << int(Qt::red);
}

// The thumb is sampled 4 pixels across, one pixel inside each end, and at 9, which falls in the
// 4-row middle of a 20-pixel thumb. When horizontal, the picture is turned clockwise, so its
// bottom cap, blue, comes first along the bar.
void tst_KVScrollBar::thumbPicture()
{
    QFETCH(int, kind);
    QFETCH(int, atStart);
    QFETCH(int, atEnd);
    TKVScrollBar Bar;
    Bar.SetKind(TScrollBarKind(kind));
    Bar.SetParams(0, 0, 99);
    Bar.SetPageSize(10);
    Bar.SetImageThumb(ThumbPicture());
    const int P = Bar.Model().ThumbPos();
    const int L = Bar.Model().ThumbLength();
    QCOMPARE(L, 20);
    const QImage Shot = Bar.grab().toImage();
    auto At = [&](int Along) {
        return kind == sbVertical ? Shot.pixelColor(4, Along) : Shot.pixelColor(Along, 4);
    };
    QCOMPARE(At(P + 1), QColor(Qt::GlobalColor(atStart)));
    QCOMPARE(At(P + 9), QColor(Qt::green));
    QCOMPARE(At(P + L - 1), QColor(Qt::GlobalColor(atEnd)));
}

// The press steps to 1 at once. The next step waits 300 ms, and then one step comes every 80 ms,
// so reaching 4 takes at least 300 + 2 * 80 ms, with 5 ms of slack. Every step must be scLineDown,
// and after release the position must stay put.
void tst_KVScrollBar::widgetRepeatTiming()
{
    TKVScrollBar Bar;
    Bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Bar, KVTestStallMs));
    TScrollLog Log;
    Bar.OnScroll = [&](QObject *Sender, TScrollCode Code, int &Pos) {
        QCOMPARE(Sender, &Bar);
        Log.append({int(Code), Pos});
    };
    QElapsedTimer Clock;
    QTest::mouseMove(&Bar, QPoint(5, 190));
    // Started before the press so that it never reads less than the bar's own timer under load.
    Clock.start();
    QTest::mousePress(&Bar, Qt::LeftButton, {}, QPoint(5, 190));
    QCOMPARE(Bar.Position(), 1);
    QTest::qWait(200);
    // The check only applies if the wait really ended before the 300 ms step, because a loaded
    // machine may overrun the 200 ms wait.
    if (Clock.elapsed() < 290) QCOMPARE(Bar.Position(), 1); // the second step waits 300 ms
    KV_TRY_VERIFY(Bar.Position() >= 4);
    QVERIFY(Clock.elapsed() >= 300 + 2 * 80 - 5);
    QTest::mouseRelease(&Bar, Qt::LeftButton, {}, QPoint(5, 190));
    const int Stopped = Bar.Position();
    QTest::qWait(200);
    QCOMPARE(Bar.Position(), Stopped);
    for (const auto &Entry : Log)
        QCOMPARE(Entry.first, int(scLineDown));
}

void tst_KVScrollBar::horizontalKind()
{
    TKVScrollBar Bar;
    Bar.SetKind(sbHorizontal);
    QCOMPARE(Bar.size(), QSize(200, 18));
    QCOMPARE(Bar.GetScrollWidth(), 168);
    // Setting the same kind again must not swap the size back.
    Bar.SetKind(sbHorizontal);
    QCOMPARE(Bar.size(), QSize(200, 18));
}

QTEST_MAIN(tst_KVScrollBar)
#include "tst_KVScrollBar.moc"
