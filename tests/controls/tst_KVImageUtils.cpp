/*
 * Checks the free picture helpers on small images: two colour blends, halving alpha, two 90-degree
 * turns and a vertical flip. The blend and alpha cases run as data rows on images filled with one
 * value, so every pixel must come out the same. The turn and flip cases use Numbered, so each
 * pixel's origin can be traced after it moves. A last case passes a null image through every
 * helper.
 */
#include "controls/KVImageUtils.h"

#include <QTest>

class tst_KVImageUtils : public QObject
{
    Q_OBJECT

private:
    // A W x H picture whose pixel (x, y) is unique, so any misplaced pixel shows.
    static QImage Numbered(int W, int H, bool Alpha = true)
    {
        // Format_RGB32 is used for the no-alpha case so the rotation test can check that no alpha
        // channel appears.
        QImage Img(W, H, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                Img.setPixel(X, Y, qRgba(10 * X + 1, 10 * Y + 2, X + Y, Alpha ? 100 + X + 10 * Y : 255));
        return Img;
    }

private slots:
    void blendBitmap_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QRgb>("expected");
        // Expected channels are floor(4 * colour / 10) + floor(6 * pixel / 10), with the pixel's
        // alpha kept: white under black gives 0 + floor(1530 / 10) = 153, and black under white
        // gives floor(1020 / 10) + 0 = 102.
        QTest::newRow("white to black")
            << qRgba(255, 255, 255, 77) << 0xFF000000u << qRgba(153, 153, 153, 77);
        QTest::newRow("black to white") << qRgba(0, 0, 0, 200) << 0xFFFFFFFFu << qRgba(102, 102, 102, 200);
        // floor(4c/10) + floor(6p/10), each truncated on its own
        QTest::newRow("two floors") << qRgba(9, 1, 255, 0) << 0x00090102u << qRgba(3 + 5, 0 + 0, 0 + 153, 0);
        // In the two floors row red is floor(36 / 10) + floor(54 / 10) = 3 + 5 = 8, and the
        // colour's alpha byte of 0 plays no part; a fully zero pixel blended towards black stays
        // zero.
        QTest::newRow("transparent stays") << 0u << 0xFF000000u << 0u;
    }
    void blendBitmap()
    {
        QFETCH(QRgb, pixel);
        QFETCH(QRgb, color);
        QFETCH(QRgb, expected);
        // A 3 x 2 image filled with one value makes every pixel a check of the same formula, so a
        // stray pixel or a skipped row fails.
        QImage Img(3, 2, QImage::Format_ARGB32);
        Img.fill(pixel);
        BlendImage(Img, color);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X)
                QCOMPARE(Img.pixel(X, Y), expected);
    }

    void blendPicture_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("intensity");
        QTest::addColumn<QRgb>("expected");
        // Expected channels are (pixel * (255 - intensity) + colour * intensity) / 255, truncated,
        // with the pixel's alpha kept; towards red at 51 gives red (10 * 204 + 255 * 51) / 255 =
        // 59 and green 20 * 204 / 255 = 16.
        QTest::newRow("intensity 0 keeps")
            << qRgba(12, 34, 56, 78) << QColor(Qt::white) << 0 << qRgba(12, 34, 56, 78);
        QTest::newRow("intensity 255 is the colour")
            << qRgba(12, 34, 56, 78) << QColor(200, 100, 50) << 255 << qRgba(200, 100, 50, 78);
        // (0*127 + 255*128) / 255 = 128; (100*127 + 255*128)/255 = 177.8 -> 177
        QTest::newRow("half way to white")
            << qRgba(0, 100, 255, 255) << QColor(Qt::white) << 128 << qRgba(128, 177, 255, 255);
        QTest::newRow("towards red") << qRgba(10, 20, 30, 5) << QColor(255, 0, 0) << 51
                                     << qRgba(59, 16, 24, 5);
    }
    void blendPicture()
    {
        QFETCH(QRgb, pixel);
        QFETCH(QColor, color);
        QFETCH(int, intensity);
        QFETCH(QRgb, expected);
        QImage Img(2, 2, QImage::Format_ARGB32);
        Img.fill(pixel);
        BlendImage(Img, color, intensity);
        // Both the last and the first pixel are compared, so a helper that stops early or starts
        // late is caught.
        QCOMPARE(Img.pixel(1, 1), expected);
        QCOMPARE(Img.pixel(0, 0), expected);
    }

    void halfTransparent_data()
    {
        QTest::addColumn<int>("alpha");
        QTest::addColumn<int>("expected");
        // The expected alpha is the old alpha halved and truncated: 255 gives 127 and 1 gives 0.
        QTest::newRow("255") << 255 << 127;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("128") << 128 << 64;
    }
    void halfTransparent()
    {
        QFETCH(int, alpha);
        QFETCH(int, expected);
        QImage Img(4, 3, QImage::Format_ARGB32);
        Img.fill(qRgba(11, 22, 33, alpha));
        HalfTransparentImage(Img);
        QCOMPARE(Img.pixel(3, 2), qRgba(11, 22, 33, expected));
        QCOMPARE(Img.pixel(0, 0), qRgba(11, 22, 33, expected));
    }

    void halfTransparentWithoutAlphaFades()
    {
        // An RGB32 image counts as fully opaque, so it is expected to gain an alpha channel and
        // end at 255 / 2 = 127.
        QImage Img(2, 2, QImage::Format_RGB32);
        Img.fill(qRgb(1, 2, 3));
        HalfTransparentImage(Img);
        QVERIFY(Img.hasAlphaChannel());
        QCOMPARE(Img.pixel(1, 1), qRgba(1, 2, 3, 127));
    }

    void premultipliedInputKeepsStraightColours()
    {
        QImage Img(1, 1, QImage::Format_ARGB32);
        Img.setPixel(0, 0, qRgba(200, 100, 0, 128));
        // The premultiplied copy stores red scaled by 128/255, so reading it back as straight
        // colour can lose one step; that is why a difference of 1 is allowed.
        QImage Pre = Img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Intensity 0 leaves the colours as they are, so only the format handling is under test,
        // and the result must come back as plain ARGB32.
        BlendImage(Pre, QColor(Qt::black), 0);
        QCOMPARE(Pre.format(), QImage::Format_ARGB32);
        QCOMPARE(qAlpha(Pre.pixel(0, 0)), 128);
        QVERIFY(qAbs(qRed(Pre.pixel(0, 0)) - 200) <= 1);
    }

    void rotate90()
    {
        for (bool Alpha : {true, false}) {
            const QImage Src = Numbered(3, 2, Alpha);
            QImage Img = Src;
            RotatePng90(Img);
            QCOMPARE(Img.size(), QSize(2, 3));
            QCOMPARE(Img.hasAlphaChannel(), Alpha);
            QCOMPARE(Img.pixel(1, 0), Src.pixel(0, 0)); // top-right is the old top-left
            for (int Y = 0; Y < 2; ++Y)
                for (int X = 0; X < 3; ++X)
                    QCOMPARE(Img.pixel(2 - 1 - Y, X), Src.pixel(X, Y));
        }
    }

    void rotate90LTransposes()
    {
        const QImage Src = Numbered(3, 2);
        QImage Img = Src;
        // The expected result is a transpose: old (X, Y) lands on (Y, X), so the first column
        // becomes the first row.
        RotatePng90L(Img);
        QCOMPARE(Img.size(), QSize(2, 3));
        QCOMPARE(Img.pixel(0, 0), Src.pixel(0, 0));
        QCOMPARE(Img.pixel(1, 0), Src.pixel(0, 1)); // second pixel of the first column
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X)
                QCOMPARE(Img.pixel(Y, X), Src.pixel(X, Y));
    }

    void flipVert_data()
    {
        QTest::addColumn<int>("height");
        // Heights 1 and 3 check that a row with no partner, the only row or the middle one, stays
        // put; even heights check that every row swaps.
        QTest::newRow("1 row unchanged") << 1;
        QTest::newRow("2 rows") << 2;
        QTest::newRow("3 rows, middle stays") << 3;
        QTest::newRow("4 rows") << 4;
    }
    void flipVert()
    {
        QFETCH(int, height);
        const QImage Src = Numbered(5, height);
        QImage Img = Src;
        FlipVertImage(Img);
        QCOMPARE(Img.size(), Src.size());
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < 5; ++X)
                QCOMPARE(Img.pixel(X, Y), Src.pixel(X, height - 1 - Y));
    }

    void emptyPicturesAreLeftAlone()
    {
        // A default QImage is null; each helper is expected to return without changing it.
        QImage Img;
        BlendImage(Img, 0xFF000000u);
        BlendImage(Img, QColor(Qt::red), 100);
        HalfTransparentImage(Img);
        RotatePng90(Img);
        RotatePng90L(Img);
        FlipVertImage(Img);
        QVERIFY(Img.isNull());
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which is enough for QImage work
// without windows.
QTEST_GUILESS_MAIN(tst_KVImageUtils)
#include "tst_KVImageUtils.moc"
