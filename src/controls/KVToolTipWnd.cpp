/*
 * A small window that shows a text over an item without taking focus or mouse input, and hides
 * itself again after HideDelay milliseconds. Show() and Hide() drive it, a single-shot timer calls
 * Hide() when the delay runs out, and paintEvent draws Text with the tooltip colours of the
 * palette. IsHintMsg tells the owner which of its events should close the window.
 */
#include "controls/KVToolTipWnd.h"

#include <QPainter>
#include <QTimer>

TKVToolTipWnd::TKVToolTipWnd(QWidget *Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput),
      FTimer(new QTimer(this))
{
    // The window flags above act at window level; these attributes keep showing from activating
    // the window and let mouse events pass to what lies below.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Single-shot: each Show() gives at most one hide.
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TKVToolTipWnd::Timer);
}

TKVToolTipWnd::~TKVToolTipWnd()
{
    FTimer->disconnect(this);
}

void TKVToolTipWnd::Show(const QRect &Rect, const QString &AText)
{
    hide();
    Text = AText;
    // A Rect of 100x20 becomes 100x24 with the same top-left corner.
    setGeometry(Rect.adjusted(0, 0, 0, 4));
    show();
    raise();
    // start() restarts a running timer, so repeated Show() calls keep the window up until
    // HideDelay after the last one.
    FTimer->start(HideDelay);
}

void TKVToolTipWnd::Hide()
{
    hide();
    FTimer->stop();
}

void TKVToolTipWnd::Timer()
{
    Hide();
}

bool TKVToolTipWnd::IsHintMsg(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Wheel:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationDeactivate:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

void TKVToolTipWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    // The thin window border.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(font());
    // No mnemonic flag: an ampersand in a file name is drawn as itself.
    const int flags = Qt::AlignCenter | (SingleLine ? Qt::TextSingleLine : Qt::TextWordWrap);
    // Inset one pixel so the text stays inside the border drawn above.
    p.drawText(rect().adjusted(1, 1, -1, -1), flags, Text);
}
