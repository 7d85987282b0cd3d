/*
 * Checks the color helpers on colors packed by channel into one value. Mixing weighs two colors by
 * a fraction and truncates each channel. Conversion to hue, lightness and saturation runs on a 0
 * to 240 scale and must round-trip exactly. The lighter and darker helpers shift lightness on that
 * scale and clamp at white and black. The lightness pair helper yields two colors whose lightness
 * differs by the given amount.
 */
#include "panes/filelist/KVFileListColors.h"

#include <QtTest>

using namespace Kvfilelistview;

namespace {
// Packs red into the low byte, green into the next and blue into the third, so Rgb(1, 2, 3) is 1 +
// 2 * 256 + 3 * 65536 = 197121.
constexpr TKVColor Rgb(int R, int G, int B)
{
    return TKVColor(R) | (TKVColor(G) << 8) | (TKVColor(B) << 16);
}
} // namespace

class tst_KVFileListColors : public QObject
{
    Q_OBJECT

private slots:
    void mix_data()
    {
        QTest::addColumn<TKVColor>("a");
        QTest::addColumn<TKVColor>("b");
        // f weighs a, so 1.0 gives a unchanged.
        QTest::addColumn<float>("f");
        QTest::addColumn<TKVColor>("mixed");
        // Each channel is truncated, not rounded: 255 * 0.5 = 127.5 gives 127, 255 * 0.3 = 76.5
        // gives 76, and 255 * 0.94 = 239.7 gives 239.
        QTest::newRow("half") << Rgb(255, 0, 0) << Rgb(0, 0, 255) << 0.5f << Rgb(127, 0, 127);
        QTest::newRow("all of a") << Rgb(10, 20, 30) << Rgb(200, 200, 200) << 1.0f << Rgb(10, 20, 30);
        QTest::newRow("cut toward zero") << Rgb(255, 255, 255) << Rgb(0, 0, 0) << 0.3f << Rgb(76, 76, 76);
        QTest::newRow("tint of white") << Rgb(0, 0, 0) << Rgb(255, 255, 255) << 0.06f << Rgb(239, 239, 239);
    }
    void mix()
    {
        QFETCH(TKVColor, a);
        QFETCH(TKVColor, b);
        QFETCH(float, f);
        QFETCH(TKVColor, mixed);
        QCOMPARE(KVMixColor(a, b, f), mixed);
    }

    void hlsScale_data()
    {
        QTest::addColumn<TKVColor>("color");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("l");
        QTest::addColumn<int>("s");
        // The primaries sit at hues 0, 80 and 160, and greys report hue 160 with saturation 0.
        QTest::newRow("red") << Rgb(255, 0, 0) << 0 << 120 << 240;
        QTest::newRow("green") << Rgb(0, 255, 0) << 80 << 120 << 240;
        QTest::newRow("blue") << Rgb(0, 0, 255) << 160 << 120 << 240;
        QTest::newRow("white") << Rgb(255, 255, 255) << 160 << 240 << 0;
        QTest::newRow("black") << Rgb(0, 0, 0) << 160 << 0 << 0;
    }
    void hlsScale()
    {
        QFETCH(TKVColor, color);
        QFETCH(int, h);
        QFETCH(int, l);
        QFETCH(int, s);
        int hh, ll, ss;
        KVColorToHLS(color, hh, ll, ss);
        QCOMPARE(hh, h);
        QCOMPARE(ll, l);
        QCOMPARE(ss, s);
        // Converting the results back must restore the exact color.
        QCOMPARE(KVColorFromHLS(hh, ll, ss), color);
    }

    void lightnessSteps()
    {
        int h, l, s, h2, l2, s2;
        const TKVColor blue = Rgb(51, 102, 204);
        KVColorToHLS(blue, h, l, s);
        KVColorToHLS(KVLighterColor(blue, 30), h2, l2, s2);
        // Lighter adds its amount to lightness on the 0 to 240 scale, and hue may differ by at
        // most one.
        QCOMPARE(l2, l + 30);
        QVERIFY(qAbs(h2 - h) <= 1);
        KVColorToHLS(KVDarkerColor(blue, 30), h2, l2, s2);
        QCOMPARE(l2, l - 30);
        // Lightness stays on the scale.
        QCOMPARE(KVLighterColor(Rgb(250, 250, 250), 50), Rgb(255, 255, 255));
        QCOMPARE(KVDarkerColor(Rgb(5, 5, 5), 50), Rgb(0, 0, 0));
    }

    void lightnessPairTopIsLighter()
    {
        TKVColor top, bottom;
        // Black cannot be darkened, so it stays as the bottom and the top is lightened instead.
        KVLightnessPair(Rgb(0, 0, 0), 20, top, bottom); // too dark to darken: lighten the top
        QCOMPARE(bottom, Rgb(0, 0, 0));
        QVERIFY(top != bottom);
        // Otherwise the color stays on top and the bottom is 20 lightness steps darker.
        KVLightnessPair(Rgb(51, 153, 255), 20, top, bottom);
        QCOMPARE(top, Rgb(51, 153, 255));
        int h, lt, lb, s;
        KVColorToHLS(top, h, lt, s);
        KVColorToHLS(bottom, h, lb, s);
        QCOMPARE(lt - lb, 20);
    }
};

QTEST_GUILESS_MAIN(tst_KVFileListColors)
#include "tst_KVFileListColors.moc"
