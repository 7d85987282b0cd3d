#pragma once
// Pictures of drawn controls for failed tests: a failing control test leaves a PNG of what the
// control drew, so a drawing fault can be looked at instead of guessed.
//
//   TKVShotOnFailure Shot(&Button);          // declare after the widget; saves on a failed test
//   KVSaveShot(&Button, "after-press");      // or save one explicitly

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// The folder the pictures go to: $KV_TEST_SHOTS (else <temp>/korvabine-test-shots)/<test program>;
// created on demand.
QString KVShotFolder();
// Saves the widget as drawn now (offscreen too) and returns the file written (empty on failure).
QString KVSaveShot(QWidget *Widget, const QString &Name = QString());
// Saves Picture as KVSaveShot would name it, without a word in the test's output.
QString KVSavePicture(const QPixmap &Picture, const QString &Name);

// Moves Widget's window onto the test screen of that device pixel ratio (ctest gives the offscreen
// platform a second screen at ratio 2); false when there is no such screen.
bool KVPlaceAtRatio(QWidget *Widget, qreal Ratio);
// True when the picture has detail finer than Ratio device pixels. A picture drawn at ratio 1 and
// scaled up is made of Ratio x Ratio blocks of one colour: its text is smeared.
bool KVHasDeviceDetail(const QImage &Picture, int Ratio = 2);
// Saves Widget's picture at ratio 1 and 2 (files "<Name>-x1", "<Name>-x2") and returns the ratio-2
// grab, or a null image when there is no ratio-2 screen. The widget ends at ratio 1. Files, when
// given, gets the files written.
QImage KVSaveShotsAtRatios(QWidget *Widget, const QString &Name, QStringList *Files = nullptr);

// Saves a picture of the widget when the running test function has failed by the time this guard
// goes out of scope. Declare it after the widget so it runs while the widget still exists.
class TKVShotOnFailure
{
public:
    explicit TKVShotOnFailure(QWidget *Widget, QString Name = QString());
    ~TKVShotOnFailure();
    TKVShotOnFailure(const TKVShotOnFailure &) = delete;
    TKVShotOnFailure &operator=(const TKVShotOnFailure &) = delete;

private:
    QPointer<QWidget> FWidget;
    QString FName;
};
