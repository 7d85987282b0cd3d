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
            const QPoint Global = static_cast<QMouseEvent *>(Event)->globalPosition().toPoint();
            if (FButton && !FMenu->rect().contains(FMenu->mapFromGlobal(Global)) &&
                FButton->rect().contains(FButton->mapFromGlobal(Global)))
                (void)0;
        }
        return false;
    }

private:
    QMenu *FMenu;
    QPointer<QWidget> FButton;
};

} // namespace

QPoint KVPopupMenuOrigin(QPoint Pos, QSize MenuSize, int Align)
{
    QPoint P = Pos;
    if (Align & KVPopupAlign::Right)
        P.rx() -= MenuSize.width();
    else if (Align & KVPopupAlign::Center)
        P.rx() -= MenuSize.width() / 2;
    if (Align & KVPopupAlign::Bottom)
        P.ry() -= MenuSize.height();
    else if (Align & KVPopupAlign::VCenter)
        P.ry() -= MenuSize.height() / 2;
    return P;
}

void KVRunDropDownMenu(QMenu *Menu, QWidget *Button, QPoint Pos, int Align)
{
    if (!Menu) return;
    QPointer<QMenu> Guard(Menu);
    Menu->setAttribute(Qt::WA_NoMouseReplay, false);
    Menu->setProperty(PopupComponentKey, QVariant::fromValue(QPointer<QObject>(Button)));
    TNoReplayOverButton Filter(Menu, Button);
    Menu->installEventFilter(&Filter);
    Menu->exec(KVPopupMenuOrigin(Pos, Menu->sizeHint(), Align));
    if (!Guard) return;
    Menu->removeEventFilter(&Filter);
    Menu->setProperty(PopupComponentKey, QVariant());
}

QWidget *KVPopupComponent(const QMenu *Menu)
{
    if (!Menu) return nullptr;
    return qobject_cast<QWidget *>(Menu->property(PopupComponentKey).value<QPointer<QObject>>().data());
}
