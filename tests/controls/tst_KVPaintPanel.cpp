/*
 * Renders TKVPaintPanel into a white image and reads single pixels to check both its plain look
 * and its custom-draw mode. A plain panel is expected to show a light-to-dark bevel, its colour
 * and its caption. With CustomDraw on, the panel is filled with its colour, and OnPaint, when set,
 * draws on top, called once per render with the whole client rect.
 */
#include "controls/KVPaintPanel.h"
#include "support/KVTestShots.h"

#include <QPainter>
#include <QTest>

class tst_KVPaintPanel : public QObject
{
    Q_OBJECT

private:
    static QImage Render(QWidget &W)
    {
        QImage Img(W.size(), QImage::Format_ARGB32);
        Img.fill(Qt::white);
        // The default render flags include the background, so the panel colour is painted under
        // everything else.
        W.render(&Img);
        return Img;
    }

private slots:
    void plainPanelHasBevelAndCaption()
    {
        TKVPaintPanel P;
        QCOMPARE(P.size(), QSize(100, 100));
        QCOMPARE(P.CustomDraw(), false);
        P.SetColor(QColor(10, 20, 30));
        P.SetCaption("WWWW");
        TKVShotOnFailure Shot(&P);
        const QImage Img = Render(P);
        QCOMPARE(Img.pixel(0, 0), P.palette().color(QPalette::Light).rgb());
        QCOMPARE(Img.pixel(99, 99), P.palette().color(QPalette::Dark).rgb());
        QCOMPARE(Img.pixel(5, 5), qRgb(10, 20, 30));
        bool CaptionDrawn = false;
        // Row 50 is scanned for any pixel that is not the panel colour, which is taken as caption
        // ink.
        for (int X = 0; X < 100 && !CaptionDrawn; ++X)
            CaptionDrawn = Img.pixel(X, 50) != qRgb(10, 20, 30);
        QVERIFY(CaptionDrawn);
    }

    void customDrawWithoutHandlerIsPlainColour()
    {
        TKVPaintPanel P;
        P.SetColor(QColor(1, 2, 3));
        P.SetCaption("caption");
        P.SetCustomDraw(true);
        TKVShotOnFailure Shot(&P);
        const QImage Img = Render(P);
        // Every pixel, edges included, must be the colour: custom draw without a handler shows
        // neither bevel nor caption.
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                QCOMPARE(Img.pixel(X, Y), qRgb(1, 2, 3));
    }

    void customDrawCallsOnPaintOverColour()
    {
        TKVPaintPanel P;
        P.resize(40, 30);
        P.SetColor(Qt::green);
        P.SetCustomDraw(true);
        int Calls = 0;
        P.OnPaint = [&](QObject *Sender, QPainter &Canvas, QRect &Rect) {
            ++Calls;
            QCOMPARE(Sender, &P);
            QCOMPARE(Rect, QRect(0, 0, 40, 30));
            Canvas.fillRect(QRect(0, 0, 10, 10), Qt::red);
        };
        TKVShotOnFailure Shot(&P);
        const QImage Img = Render(P);
        QCOMPARE(Calls, 1);
        QCOMPARE(Img.pixel(5, 5), qRgb(255, 0, 0));
        QCOMPARE(Img.pixel(20, 20), qRgb(0, 255, 0));
        // After the render, Bitmap() is expected to have the panel's size.
        QCOMPARE(P.Bitmap().size(), QSize(40, 30));
    }
};

QTEST_MAIN(tst_KVPaintPanel)
#include "tst_KVPaintPanel.moc"
