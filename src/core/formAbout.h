#pragma once
// The About window: a borderless picture with per-pixel transparency and two lines of text
// drawn onto it. A click anywhere or Escape closes it; it frees itself when it closes. Without a
// compositing desktop the picture's clear edges stand on the window's own colour.

#include <QDialog>
#include <QImage>
#include <QString>

class TfAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfAbout(QWidget *Owner = nullptr);
    TfAbout(QWidget *Owner, bool Translucent);
    ~TfAbout() override;

    // The picture as put on the screen (premultiplied), built when the window is shown.
    const QImage &Picture() const { return FPicture; }
    void FormShow();

protected:
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    QImage FPicture;
    bool FTranslucent = false;
};

// The About window while it is open.
inline TfAbout *fAbout = nullptr;

// The program's own about picture: 460 x 280, with an alpha channel (not premultiplied).
QImage KVAboutPicture();
// Copies a picture into a premultiplied ARGB bitmap: each colour times alpha / 255, rounded to
// the nearest with halves to even; alpha 0 gives black; a picture without alpha is opaque.
QImage MakeAlphaBlend(const QImage &Png);

namespace Korvabine {
// True when the desktop blends windows with what lies below them (an X11 compositing manager runs,
// or Wayland); where it does not, clear pixels of a window show as black.
bool KVDesktopComposites();
// Four numbers joined by points.
QString KVProgramVersion();
// Twelve digits: year, month, day, hour and minute of the build.
QString KVBuildStamp();
// Shows the About window modally over Owner.
void ShowAbout(QWidget *Owner);
} // namespace Korvabine
