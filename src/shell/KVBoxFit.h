#pragma once
// Keeping a box that shows a caller's text on the screen it is shown on: a long path or a long list
// must not push the box's reason and buttons off the screen.

#include <QMargins>
#include <QRect>

class QMessageBox;
class QString;
class QScreen;
class QWidget;

namespace pruvoShell {
// The frame the window manager puts around Window, as measured on a shown window of the program
// (Window itself, its owner, the active window or another); none while no window is shown.
QMargins KVWindowFrame(const QWidget *Window);
// The part of Window's screen its inside may take: the screen's available area less the frame.
QRect KVWindowRoom(const QWidget *Window);
// Moves the window so that it lies inside the available area of Screen, frame included.
void KVKeepOnScreen(QWidget *Window, const QScreen *Screen);
// Breaks the plain text of Box so that the box fits its screen (half its width at most, where Qt's
// box never clips a line); a text taller than the screen shows its first lines and an ellipsis in
// the box and the whole text under the box's details, where it scrolls.
void KVFitMessageBox(QMessageBox &Box);
// A warning box over Owner whose text is fitted so.
void KVWarn(QWidget *Owner, const QString &Title, const QString &Text);
} // namespace pruvoShell
