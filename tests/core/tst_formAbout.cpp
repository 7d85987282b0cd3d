/*
 * Checks the about window: MakeAlphaBlend's conversion to premultiplied alpha, the card picture
 * and the texts drawn on it, which keys and clicks close the window, how its corners look with and
 * without a translucent background, and the form of the version and build-stamp strings. Each
 * private slot is one Qt Test case run by QTEST_MAIN. The window tests each build their own
 * TfAbout, so no state passes from one case to the next.
 */
#include "core/formAbout.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QtTest>

class tst_formAbout : public QObject
{
    Q_OBJECT
private slots:
    void alphaBlend();
    void pictureAndTexts();
    void closesOnClickAndEscapeOnly();
    void cornersWithoutCompositing_data();
    void cornersWithoutCompositing();
    void versionTexts();
};

void tst_formAbout::alphaBlend()
{
    // A picture without alpha is opaque everywhere.
    QImage rgb(4, 2, QImage::Format_RGB32);
    rgb.fill(QColor(10, 20, 30));
    // With every source alpha at 255, premultiplying leaves each colour as it is, so every pixel
    // reads back unchanged.
    const QImage opaque = MakeAlphaBlend(rgb);
    QCOMPARE(opaque.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(opaque.pixel(x, y), qRgba(10, 20, 30, 255));

    QImage argb(3, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(200, 100, 50, 0));   // invisible: black with alpha 0
    argb.setPixel(1, 0, qRgba(200, 100, 50, 128)); // 100.39, 50.20, 25.10
    argb.setPixel(2, 0, qRgba(255, 3, 1, 255));
    const QImage blended = MakeAlphaBlend(argb);
    // The raw scan line is read so that the stored premultiplied words are compared, not a
    // converted colour.
    const QRgb *row = reinterpret_cast<const QRgb *>(blended.constScanLine(0));
    // A zero alpha zeroes every channel, whatever colour was set.
    QCOMPARE(row[0], QRgb(0));
    // Each channel is scaled by 128/255 and truncated: 200 gives 100.39 so 100, 100 gives 50.20 so
    // 50, 50 gives 25.10 so 25.
    QCOMPARE(row[1], qRgba(100, 50, 25, 128));
    QCOMPARE(row[2], qRgba(255, 3, 1, 255));
}

void tst_formAbout::pictureAndTexts()
{
    const QImage art = KVAboutPicture();
    QCOMPARE(art.size(), QSize(460, 280));
    QVERIFY(art.hasAlphaChannel());
    QCOMPARE(qAlpha(art.pixel(0, 0)), 0);       // the corners let the desktop through
    QCOMPARE(qAlpha(art.pixel(230, 140)), 255); // the card itself is solid

    TfAbout about;
    about.FormShow();
    // FormShow sizes the window to the 460 x 280 picture.
    QCOMPARE(about.size(), QSize(460, 280));
    const QImage &shown = about.Picture();
    QCOMPARE(shown.format(), QImage::Format_ARGB32_Premultiplied);
    // The red "64bit Beta" is drawn from (180, 45).
    bool red = false;
    // Any strongly red pixel in the 80 x 20 area starting at (180, 45) counts as the drawn label,
    // and both loops stop at the first hit.
    for (int y = 45; y < 65 && !red; ++y)
        for (int x = 180; x < 260 && !red; ++x) {
            const QRgb c = shown.pixel(x, y);
            red = qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80;
        }
    QVERIFY(red);
    // The grey version line from (47, 85).
    bool grey = false;
    for (int y = 85; y < 100 && !grey; ++y)
        for (int x = 47; x < 200 && !grey; ++x) {
            const QRgb c = shown.pixel(x, y);
            // Grey here means a red channel above 120 with all three channels within 8 of each
            // other.
            grey = qRed(c) > 120 && qAbs(qRed(c) - qGreen(c)) < 8 && qAbs(qGreen(c) - qBlue(c)) < 8;
        }
    QVERIFY(grey);
}

void tst_formAbout::closesOnClickAndEscapeOnly()
{
    // The QPointer turns null once the window is deleted, which is how the closing is observed.
    QPointer<TfAbout> about = new TfAbout(); // frees itself on close
    about->show();
    QTest::keyClick(about, Qt::Key_Return);
    QTest::keyClick(about, Qt::Key_A);
    // Return and a letter key leave the window open.
    QVERIFY(about && about->isVisible());
    QTest::keyClick(about, Qt::Key_Escape);
    // Deletion may come on a later event-loop turn, so the check waits instead of testing at once.
    KV_TRY_VERIFY(!about);

    about = new TfAbout(); // frees itself on close
    about->show();
    // A click on the middle of the card closes it as well.
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(230, 140));
    KV_TRY_VERIFY(!about);
}

void tst_formAbout::cornersWithoutCompositing_data()
{
    QTest::addColumn<bool>("translucent");
    QTest::newRow("compositing desktop") << true;
    QTest::newRow("no compositing") << false;
}

void tst_formAbout::cornersWithoutCompositing()
{
    QFETCH(bool, translucent);
    // The second constructor argument decides whether the window asks for a translucent
    // background, as the next check shows.
    TfAbout about(nullptr, translucent);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about, KVTestStallMs));
    QCOMPARE(about.testAttribute(Qt::WA_TranslucentBackground), translucent);
    const QImage shot = about.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shot.size(), QSize(460, 280));
    const QColor window = about.palette().color(QPalette::Window);
    // The corners and the shadow's outer edge: clear on a compositing desktop, else the window's
    // colour and never black.
    for (const QPoint at : {QPoint(0, 0), QPoint(459, 0), QPoint(0, 279), QPoint(459, 279)}) {
        const QRgb c = shot.pixel(at);
        if (translucent) {
            QCOMPARE(qAlpha(c), 0);
        } else {
            QCOMPARE(qAlpha(c), 255);
            // On an opaque window each corner must match the palette's Window colour within 3 per
            // channel; on failure the message gives the position and the pixel in hex.
            QVERIFY2(qAbs(qRed(c) - window.red()) <= 3 && qAbs(qGreen(c) - window.green()) <= 3 &&
                         qAbs(qBlue(c) - window.blue()) <= 3,
                     qPrintable(QStringLiteral("%1,%2: %3").arg(at.x()).arg(at.y()).arg(c, 8, 16)));
        }
    }
    // The card is the same either way.
    QCOMPARE(qAlpha(shot.pixel(230, 140)), 255);
    // Screenshots are stored under a name that depends on the row; a null result means none was
    // saved.
    QVERIFY(!KVSaveShotsAtRatios(&about, translucent ? "about-translucent" : "about-opaque").isNull());
}

void tst_formAbout::versionTexts()
{
    QVERIFY(
        QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(Korvabine::KVProgramVersion()).hasMatch());
    const QString stamp = Korvabine::KVBuildStamp();
    // The stamp must be twelve digits starting with 20, and it must also parse as a valid
    // yyyyMMddhhmm value, which rejects out-of-range fields such as month 13.
    QVERIFY2(QRegularExpression("^20\\d{10}$").match(stamp).hasMatch(), qPrintable(stamp));
    QVERIFY(QDateTime::fromString(stamp, "yyyyMMddhhmm").isValid());
}

QTEST_MAIN(tst_formAbout)
#include "tst_formAbout.moc"
