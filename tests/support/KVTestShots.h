#pragma once
// Pictures of drawn controls for failed tests: a failing control test leaves a PNG of what the
// control drew, so a drawing fault can be looked at instead of guessed.
//
//   TKVShotOnFailure Shot(&Button);          // declare after the widget; saves on a failed test
//   KVSaveShot(&Button, "after-press");      // or save one explicitly

#include <QPointer>
#include <QString>
#include <QWidget>

// The folder the pictures go to: <temp>/korvabine-test-shots/<test program>; created on demand.
QString KVShotFolder();
// Saves the widget as drawn now (offscreen too) and returns the file written (empty on failure).
QString KVSaveShot(QWidget *Widget, const QString &Name = QString());

// Saves a picture of the widget when the running test function has failed by the time this guard
// goes out of scope. Declare it after the widget so it runs while the widget still exists.
class TKVShotOnFailure {
public:
    explicit TKVShotOnFailure(QWidget *Widget, QString Name = QString());
    ~TKVShotOnFailure();
    TKVShotOnFailure(const TKVShotOnFailure &) = delete;
    TKVShotOnFailure &operator=(const TKVShotOnFailure &) = delete;

private:
    QPointer<QWidget> FWidget;
    QString FName;
};
