/*
 * Saving widget pictures under a folder per test program, with file names made from the running
 * test function, its data row and a caller's name. KVPlaceAtRatio moves a window onto a screen of
 * the asked device pixel ratio, which KVSaveShotsAtRatios uses to take one picture at ratio 1 and
 * one at ratio 2.
 */
#include "support/KVTestShots.h"
#include "support/KVTestGroup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

QString KVShotFolder()
{
    const QString App = QString::fromUtf8(KVTestGroup::CurrentName());
    // CTest gives each test run a folder of its own for pictures; a test started by hand uses temp.
    const QString Root = qEnvironmentVariableIsSet("KV_TEST_SHOTS")
                             ? qEnvironmentVariable("KV_TEST_SHOTS")
                             : QDir::tempPath() + "/korvabine-test-shots";
    const QString Folder = Root + '/' + (App.isEmpty() ? "test" : App);
    QDir().mkpath(Folder);
    return Folder;
}

QString KVSavePicture(const QPixmap &Picture, const QString &Name)
{
    // The name is made of the test function, the data row when there is one, and Name, each joined
    // by '-'.
    QString Base = QString::fromUtf8(QTest::currentTestFunction() ? QTest::currentTestFunction() : "shot");
    if (QTest::currentDataTag() && *QTest::currentDataTag())
        Base += '-' + QString::fromUtf8(QTest::currentDataTag());
    if (!Name.isEmpty()) Base += '-' + Name;
    // Each run of other characters becomes one '_': "paint-row 1-a/b" gives "paint-row_1-a_b".
    Base.replace(QRegularExpression("[^A-Za-z0-9_.-]+"), "_");
    const QString File = KVShotFolder() + '/' + Base + ".png";
    return Picture.save(File, "PNG") ? File : QString();
}

QString KVSaveShot(QWidget *Widget, const QString &Name)
{
    if (!Widget) return {};
    const QString File = KVSavePicture(Widget->grab(), Name);
    if (!File.isEmpty()) qWarning("picture of the control saved to %s", qPrintable(File));
    return File;
}

bool KVPlaceAtRatio(QWidget *Widget, qreal Ratio)
{
    QWidget *Top = Widget->window();
    for (QScreen *Screen : QGuiApplication::screens()) {
        // The ratio must match exactly; a screen at 1.5 is not taken for 2.
        if (Screen->devicePixelRatio() != Ratio) continue;
        // The position decides the screen of a shown window; the screen of a hidden one too.
        Top->move(Screen->geometry().topLeft() + QPoint(10, 10));
        Top->setScreen(Screen);
        // Events are processed so the move and the change of screen have taken effect before the
        // widget's ratio is checked.
        QCoreApplication::processEvents();
        return Widget->devicePixelRatioF() == Ratio;
    }
    return false;
}

bool KVHasDeviceDetail(const QImage &Picture, int Ratio)
{
    const QImage Img = Picture.convertToFormat(QImage::Format_ARGB32);
    // The picture is walked in Ratio x Ratio blocks, each compared with its top-left pixel; at
    // ratio 2 a block 0,0 0,1 1,0 1,1 of one colour is no detail. Blocks cut off at the right or
    // bottom edge are not looked at.
    for (int Y = 0; Y + Ratio <= Img.height(); Y += Ratio)
        for (int X = 0; X + Ratio <= Img.width(); X += Ratio) {
            const QRgb First = Img.pixel(X, Y);
            for (int Dy = 0; Dy < Ratio; ++Dy)
                for (int Dx = 0; Dx < Ratio; ++Dx)
                    if (Img.pixel(X + Dx, Y + Dy) != First) return true;
        }
    return false;
}

QImage KVSaveShotsAtRatios(QWidget *Widget, const QString &Name, QStringList *Files)
{
    QImage Sharp;
    KVPlaceAtRatio(Widget, 1);
    const QString first = KVSaveShot(Widget, Name + "-x1");
    if (Files && !first.isEmpty()) Files->append(first);
    if (KVPlaceAtRatio(Widget, 2)) {
        Sharp = Widget->grab().toImage();
        const QString second = KVSaveShot(Widget, Name + "-x2");
        if (Files && !second.isEmpty()) Files->append(second);
    }
    // Whether or not a ratio-2 screen was found, the window goes back to ratio 1.
    KVPlaceAtRatio(Widget, 1);
    return Sharp;
}

TKVShotOnFailure::TKVShotOnFailure(QWidget *Widget, QString Name) : FWidget(Widget), FName(std::move(Name)) {}

TKVShotOnFailure::~TKVShotOnFailure()
{
    // FWidget becomes null when the widget is deleted first, and then no picture is taken.
    if (QTest::currentTestFailed() && FWidget) KVSaveShot(FWidget, FName);
}
