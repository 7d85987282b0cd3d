#pragma once
// What the image and PNG buttons share: caption places, button states and the drop-down menu run.

#include <QPoint>
#include <QSize>

class QMenu;
class QWidget;

enum TKVBtnTextLayout { qtlLeft = 0, qtlRight = 1, qtlTop = 2, qtlBottom = 3, qtlCenter = 4 };
enum TKVButtonState { kbsUp = 0, kbsHot = 1, kbsDisabled = 2, kbsDown = 3 };

// Alignment flags of a drop-down menu relative to its point (the values of the popup-menu flags the
// menu handlers were written against).
namespace KVPopupAlign {
constexpr int Left = 0x0;
constexpr int Center = 0x4;
constexpr int Right = 0x8;
constexpr int Top = 0x0;
constexpr int VCenter = 0x10;
constexpr int Bottom = 0x20;
} // namespace KVPopupAlign

// The top-left corner for a menu of the given size shown at Pos with the alignment flags.
QPoint KVPopupMenuOrigin(QPoint Pos, QSize MenuSize, int Align);

// Shows the menu at the screen point with the alignment flags and waits until it closes. The
// button is the menu's popup component meanwhile (KVPopupComponent). A press on the button that
// closes the menu is swallowed, so that click does not open the menu again; presses elsewhere
// still reach their target.
void KVRunDropDownMenu(QMenu *Menu, QWidget *Button, QPoint Pos, int Align);
// The button whose drop-down menu is showing, or null.
QWidget *KVPopupComponent(const QMenu *Menu);
