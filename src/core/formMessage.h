#pragma once
// The toast: a short white text on a half-transparent rounded rectangle, centred over a window,
// that never takes a click. It stands for a given time and then fades out in five steps.
// One instance for the whole run (fMessage); interface thread only.

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

class TfMessage : public QWidget
{
    Q_OBJECT
public:
    explicit TfMessage(QWidget *Parent = nullptr);
    ~TfMessage() override;

    // Sizes, places and shows the toast; a call while it shows starts it again.
    void Execute(QWidget *Owner, const QString &Text, int Milliseconds);
    // With Redraw the picture is painted anew; in every case it is shown with the fade alpha.
    void UpdateWindow(bool Redraw);
    void Timer1Timer();

    int FadeStep() const { return FFadeStep; }
    bool Fading() const { return FFading; }
    // The constant alpha of the current step: 255 - 40 x step.
    int Alpha() const { return 255 - 40 * FFadeStep; }
    const QImage &Bitmap() const { return FBitmap; }
    QString Text() const { return FText; }

    QTimer *Timer1;

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int FFadeStep = 0;
    bool FFading = false;
    QImage FBitmap;
    QString FText;
};

// The toast's size for a measured text: 40 pixels more each way, never below 100 x 100.
QSize KVToastSize(const QSizeF &Measured);

// The one toast window; the program entry creates it (KVCreateMessageWindow) right after the main window.
inline TfMessage *fMessage = nullptr;

namespace Korvabine {
// Shows Text over Owner for Milliseconds, then gives the focus back to Owner. Returns at once.
void ShowMessage(QWidget *Owner, const QString &Text, int Milliseconds);
} // namespace Korvabine
