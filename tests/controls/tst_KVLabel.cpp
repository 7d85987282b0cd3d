/*
 * Exercises TKVLabel as a widget: its default properties, how auto size sets its geometry from the
 * lines, line space and drop shadow, and what it paints. Painting checks render the label into a
 * white image with an aliased font, then count or locate exact RGB values. Most painting checks
 * attach TKVShotOnFailure to the label under test. The click case shows a parent window and waits
 * for it to be exposed before sending mouse events, and the last case covers a label that gets its
 * parent only after its caption is set.
 */
#include "controls/KVLabel.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTest>

class tst_KVLabel : public QObject
{
    Q_OBJECT

private:
    // Plain pixels so colours can be compared exactly.
    static QFont TestFont()
    {
        QFont F("DejaVu Sans", 12);
        F.setStyleStrategy(QFont::NoAntialias);
        return F;
    }
    static QImage Render(QWidget &W)
    {
        QImage Img(W.size(), QImage::Format_ARGB32);
        Img.fill(Qt::white);
        // Only DrawChildren is passed, not DrawWindowBackground, so the widget's background is not
        // painted and the white fill shows wherever there is no text or shadow.
        W.render(&Img, QPoint(), QRegion(), QWidget::DrawChildren);
        return Img;
    }
    // Counts the pixels in columns [FromX, ToX) whose RGB matches, with alpha masked off; a
    // negative ToX means up to the image width.
    static int CountColor(const QImage &Img, QRgb C, int FromX = 0, int ToX = -1)
    {
        int N = 0;
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = FromX; X < (ToX < 0 ? Img.width() : ToX); ++X)
                N += (Img.pixel(X, Y) & 0xFFFFFF) == (C & 0xFFFFFF);
        return N;
    }
    // Scans column by column from the left and returns the first column that holds the colour, or
    // -1 if none does.
    static int LeftmostColumn(const QImage &Img, QRgb C)
    {
        for (int X = 0; X < Img.width(); ++X)
            for (int Y = 0; Y < Img.height(); ++Y)
                if ((Img.pixel(X, Y) & 0xFFFFFF) == (C & 0xFFFFFF)) return X;
        return -1;
    }

private slots:
    void defaults()
    {
        QWidget Parent;
        TKVLabel L(&Parent);
        QCOMPARE(L.DropShadow(), false);
        QCOMPARE(L.DropShadowOffsetX(), 1);
        QCOMPARE(L.DropShadowOffsetY(), 1);
        QCOMPARE(L.DropShadowColor(), QColor(128, 128, 128));
        QCOMPARE(L.LineSpace(), 0);
        QCOMPARE(L.AutoSize(), true);
        // Before any font has been measured, the line height starts at 10.
        QCOMPARE(L.LineHeight(), 10);
    }

    void autoSizeFollowsTextAndSpacing()
    {
        QWidget Parent;
        TKVLabel L(&Parent);
        L.setFont(TestFont());
        L.move(10, 20);
        TKVShotOnFailure Shot(&L);
        L.SetCaption("one\n<b>two</b>\nthree");
        const QFontMetrics Fm(TestFont());
        const int LineH = Fm.height();
        QCOMPARE(L.LineHeight(), LineH);
        // Auto size keeps the top-left at (10, 20) and sizes the label to its widest line, here
        // 'three', with one line height per line.
        QCOMPARE(L.geometry(), QRect(10, 20, L.TextExtent("three").width(), 3 * LineH));
        L.SetLineSpace(4);
        // Line space is added only between lines: 3 lines give 2 gaps, so a line space of 4 adds
        // 8.
        QCOMPARE(L.height(), 3 * LineH + 2 * 4);
        L.SetDropShadowOffsetY(-3);
        L.SetDropShadow(true);
        // With the shadow on, each offset widens the label by its size whatever its sign: -3 down
        // adds 3 to the height, and the default X offset of 1 adds 1 to the width.
        QCOMPARE(L.height(), 3 * LineH + 2 * 4 + 3);
        QCOMPARE(L.width(), L.TextExtent("three").width() + 1);
        L.SetAutoSize(false);
        L.SetCaption("x");
        // With auto size off, a new caption leaves the size as it was.
        QCOMPARE(L.height(), 3 * LineH + 2 * 4 + 3);
    }

    void rightJustifiedKeepsRightEdge()
    {
        QWidget Parent;
        TKVLabel L(&Parent);
        L.setFont(TestFont());
        L.SetAlignment(taRightJustify);
        L.setGeometry(100, 5, 50, 20);
        L.SetCaption("short");
        // Right-justified, auto size keeps the right edge at 100 + 50 = 150 while the width
        // changes to fit each caption.
        QCOMPARE(L.x() + L.width(), 150);
        L.SetCaption("a much longer caption");
        QCOMPARE(L.x() + L.width(), 150);
        // The shadow widens the label to the left; repeated changes do not walk it away.
        L.SetDropShadowOffsetX(3);
        L.SetDropShadow(true);
        const int Wide = L.width();
        QCOMPARE(Wide, L.TextWidth("a much longer caption") + 3);
        QCOMPARE(L.x() + L.width(), 150);
        L.SetCaption("a much longer caption!");
        L.SetCaption("a much longer caption");
        L.SetLineSpace(1);
        QCOMPARE(L.x() + L.width(), 150);
        // Changing the caption away and back, and then the line space, must give the same width as
        // before, so the 3 pixels of shadow are counted once and not on each resize.
        QCOMPARE(L.width(), Wide);
    }

    void colourTagDrawsPureColour()
    {
        QWidget Parent;
        TKVLabel L(&Parent);
        L.setFont(TestFont());
        L.SetFontColor(Qt::black);
        TKVShotOnFailure Shot(&L);
        L.SetCaption("<cFF0000>HHH</c>HHH");
        // Split is where the red HHH ends; red may appear only to the left of it, and black must
        // appear to the right of it.
        const int Split = L.TextWidth("HHH");
        const QImage Img = Render(L);
        QVERIFY(CountColor(Img, qRgb(255, 0, 0), 0, Split) > 10);
        QCOMPARE(CountColor(Img, qRgb(255, 0, 0), Split), 0);
        QVERIFY(CountColor(Img, qRgb(0, 0, 0), Split) > 10);
    }

    void negativeShadowOffsetShiftsText()
    {
        QWidget Parent;
        TKVLabel Plain(&Parent), Shadowed(&Parent);
        for (TKVLabel *L : {&Plain, &Shadowed}) {
            L->setFont(TestFont());
            L->SetFontColor(Qt::black);
            L->SetDropShadowColor(Qt::blue);
            L->SetCaption("H\nH");
        }
        Shadowed.SetDropShadowOffsetX(-2);
        Shadowed.SetDropShadowOffsetY(1);
        Shadowed.SetDropShadow(true);
        TKVShotOnFailure Shot(&Shadowed);
        const int X0 = LeftmostColumn(Render(Plain), qRgb(0, 0, 0));
        QVERIFY(X0 >= 0);
        // A negative X offset is expected to push the text 2 pixels right, so the shadow starts
        // where unshadowed text would start: blue leftmost at X0, black at X0 + 2.
        QCOMPARE(LeftmostColumn(Render(Shadowed), qRgb(0, 0, 0)), X0 + 2);
        QCOMPARE(LeftmostColumn(Render(Shadowed), qRgb(0, 0, 255)), X0);
    }

    void shadowNeverClipsText_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QPoint>("offset");
        // 3 alignments x 3 layouts x 3 offsets give 27 rows, which cover shadows on each side and
        // above.
        const QList<QPair<const char *, int>> Alignments{
            {"left", taLeftJustify}, {"centre", taCenter}, {"right", taRightJustify}};
        const QList<QPair<const char *, int>> Layouts{
            {"top", tlTop}, {"middle", tlCenter}, {"bottom", tlBottom}};
        const QList<QPair<const char *, QPoint>> Offsets{
            {"down-right", {3, 3}}, {"up-left", {-3, -3}}, {"up-right", {3, -3}}};
        for (const auto &A : Alignments)
            for (const auto &L : Layouts)
                for (const auto &O : Offsets)
                    QTest::addRow("%s %s %s", A.first, L.first, O.first) << A.second << L.second << O.second;
    }
    void shadowNeverClipsText()
    {
        QFETCH(int, alignment);
        QFETCH(int, layout);
        QFETCH(QPoint, offset);
        QWidget Parent;
        TKVLabel Plain(&Parent), Shadowed(&Parent);
        for (TKVLabel *L : {&Plain, &Shadowed}) {
            L->setFont(TestFont());
            L->SetFontColor(Qt::black);
            L->SetDropShadowColor(Qt::blue);
            L->SetAlignment(TAlignment(alignment));
            L->SetLayout(TTextLayout(layout));
            L->SetCaption("Wide\nWq");
        }
        Shadowed.SetDropShadowOffsetX(offset.x());
        Shadowed.SetDropShadowOffsetY(offset.y());
        Shadowed.SetDropShadow(true);
        TKVShotOnFailure Shot(&Shadowed);
        // The auto size leaves exactly the room of text and shadow: every text pixel must show.
        const int Ink = CountColor(Render(Plain), qRgb(0, 0, 0));
        QVERIFY(Ink > 0);
        // An equal black count also means the blue shadow is drawn beneath the text and never over
        // it.
        QCOMPARE(CountColor(Render(Shadowed), qRgb(0, 0, 0)), Ink);
        QVERIFY(CountColor(Render(Shadowed), qRgb(0, 0, 255)) > 0);
    }

    void disabledShowsPlainText()
    {
        // Disabled, the tags vanish: '<b>x</b>' looks like 'x', and '&lt;b&gt;' like a label
        // showing brackets; enabled, the entities are measured as brackets too.
        QWidget Parent;
        TKVLabel Tagged(&Parent), Plain(&Parent);
        for (TKVLabel *L : {&Tagged, &Plain}) {
            L->setFont(TestFont());
            L->setEnabled(false);
        }
        Tagged.SetCaption("<b>x</b>y");
        Plain.SetCaption("xy");
        // The image comparison needs equal sizes, so Tagged takes Plain's size before both are
        // rendered.
        Tagged.resize(Plain.size());
        TKVShotOnFailure Shot(&Tagged);
        QCOMPARE(Render(Tagged), Render(Plain));
        const QFontMetrics Fm(TestFont());
        QCOMPARE(Tagged.TextWidth("&lt;b&gt;"),
                 Fm.horizontalAdvance('<') + Fm.horizontalAdvance('b') + Fm.horizontalAdvance('>'));
        // GetTextOnly decodes the entities into a literal '<b>', which is not read as a tag again.
        QCOMPARE(Tagged.GetTextOnly("&lt;b&gt;"), QString("<b>"));
    }

    void clickFiresOnReleaseInside()
    {
        QWidget Parent;
        Parent.resize(200, 100);
        TKVLabel L(&Parent);
        L.SetCaption("click me");
        Parent.show();
        // Mouse events need an exposed window; the wait gives up after KVTestStallMs.
        QVERIFY(QTest::qWaitForWindowExposed(&Parent, KVTestStallMs));
        int Clicks = 0;
        L.OnClick = [&](QObject *Sender) {
            QCOMPARE(Sender, &L);
            ++Clicks;
        };
        // A press and release at (2, 2), inside the label, fire OnClick once with the label as
        // sender.
        QTest::mouseClick(&L, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(Clicks, 1);
        QTest::mousePress(&L, Qt::LeftButton, {}, QPoint(2, 2));
        // A release 20 pixels to the right of the label gives no click.
        QTest::mouseRelease(&L, Qt::LeftButton, {}, QPoint(L.width() + 20, 2));
        QCOMPARE(Clicks, 1);
    }

    void noParentNoMeasure()
    {
        QWidget Parent;
        TKVLabel L;
        L.SetCaption("text");
        // Without a parent nothing is measured and CalcTextRect returns an empty QRect; after
        // setParent the text is measured and auto size takes its width.
        QCOMPARE(L.CalcTextRect(), QRect());
        L.setParent(&Parent);
        QVERIFY(L.TextRect().width() > 0);
        QCOMPARE(L.width(), L.TextRect().width());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(tst_KVLabel)
#include "tst_KVLabel.moc"
