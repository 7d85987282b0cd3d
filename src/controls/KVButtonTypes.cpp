/*
 * Positions and runs a button's drop-down menu and records the button on the menu, as a dynamic
 * property, while the menu's modal loop runs. KVPopupComponent reads that property back for code
 * that needs the button behind a showing menu. KVRunDropDownMenu places the menu through
 * KVPopupMenuOrigin, using its size hint, and then blocks in exec.
 */
#include "controls/KVButtonTypes.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

const char *const PopupComponentKey = "kvPopupComponent";

// Watches the presses that close the menu: one over the button that opened it must not be
// replayed to the button, or the menu would open again at once.
class TNoReplayOverButton : public QObject
{
public:
    TNoReplayOverButton(QMenu *Menu, QWidget *Button) : FMenu(Menu), FButton(Button) {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FMenu &&
            (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
            const QPoint global = static_cast<QMouseEvent *>(Event)->globalPosition().toPoint();
            if (FButton && !FMenu->rect().contains(FMenu->mapFromGlobal(global)) &&
                FButton->rect().contains(FButton->mapFromGlobal(global)))
                (void)0;
        }
        return false;
    }

private:
    QMenu *FMenu;
    QPointer<QWidget> FButton;
};

} // namespace

// Horizontal and vertical flags are tested apart, and Right is tested before Center, so with both
// set Right wins. Example: Pos (100,50), size 80x40, Right|Bottom gives (20,10).
QPoint KVPopupMenuOrigin(QPoint Pos, QSize MenuSize, int Align)
{
    QPoint p = Pos;
    if (Align & KVPopupAlign::Right)
        p.rx() -= MenuSize.width();
    else if (Align & KVPopupAlign::Center)
        p.rx() -= MenuSize.width() / 2;
    if (Align & KVPopupAlign::Bottom)
        p.ry() -= MenuSize.height();
    else if (Align & KVPopupAlign::VCenter)
        p.ry() -= MenuSize.height() / 2;
    return p;
}

void KVRunDropDownMenu(QMenu *Menu, QWidget *Button, QPoint Pos, int Align)
{
    if (!Menu) return;
    // exec runs a nested event loop in which the menu itself can be deleted; the guard tells
    // afterwards whether it is still alive.
    QPointer<QMenu> guard(Menu);
    Menu->setAttribute(Qt::WA_NoMouseReplay, false);
    Menu->setProperty(PopupComponentKey, QVariant::fromValue(QPointer<QObject>(Button)));
    TNoReplayOverButton filter(Menu, Button);
    Menu->installEventFilter(&filter);
    Menu->exec(KVPopupMenuOrigin(Pos, Menu->sizeHint(), Align));
    // A deleted menu is not touched again.
    if (!guard) return;
    Menu->removeEventFilter(&filter);
    Menu->setProperty(PopupComponentKey, QVariant());
}

QWidget *KVPopupComponent(const QMenu *Menu)
{
    if (!Menu) return nullptr;
    // Null once the run has cleared the property, and also when the recorded button has been
    // destroyed, since the QPointer then holds null.
    return qobject_cast<QWidget *>(Menu->property(PopupComponentKey).value<QPointer<QObject>>().data());
}
