#include "remote/KVRemoteWait.h"

#include "core/KVLangManager.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TKVRemoteWait::TKVRemoteWait(QWidget *Owner) : FOwner(Owner)
{
    FClock.start();
    // Only a widget application on its own thread has input to hold back.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        qApp->installEventFilter(this);
        FFiltering = true;
    }
}

TKVRemoteWait::~TKVRemoteWait()
{
    if (FFiltering) qApp->removeEventFilter(this);
    delete FBar.data();
}

bool TKVRemoteWait::Poll()
{
    if (!FFiltering) return !FCancelled;
    if (!FBar && FOwner && FClock.elapsed() >= BarDelayMs) ShowBar();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !FCancelled;
}

void TKVRemoteWait::Cancel()
{
    FCancelled = true;
}

void TKVRemoteWait::ShowBar()
{
    QWidget *owner = FOwner.data();
    auto *bar = new QFrame(owner);
    bar->setObjectName(QStringLiteral("pRemoteWait"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 2, 2, 2);
    auto *text = new QLabel(Korvabine::KVLoadStr(QStringLiteral("FTP_WAITING"),
                                                 QStringLiteral("Waiting for the server... (Esc to cancel)")),
                            bar);
    auto *cancel =
        new QPushButton(Korvabine::KVLoadStr(QStringLiteral("CANCEL"), QStringLiteral("Cancel")), bar);
    cancel->setObjectName(QStringLiteral("btnRemoteWaitCancel"));
    cancel->setFocusPolicy(Qt::NoFocus);
    QObject::connect(cancel, &QPushButton::clicked, bar, [this] { Cancel(); });
    layout->addWidget(text, 1);
    layout->addWidget(cancel);
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, qMax(0, owner->height() - height), owner->width(), height);
    bar->show();
    bar->raise();
    FBar = bar;
}

bool TKVRemoteWait::InsideBar(QObject *Object) const
{
    for (QObject *o = Object; o; o = o->parent())
        if (o == FBar.data()) return true;
    return false;
}

bool TKVRemoteWait::eventFilter(QObject *Watched, QEvent *Event)
{
    // Input reaches a window object first, which has no parent, and is handed on from there to
    // the widget it is meant for: it is judged at that widget.
    if (Watched->isWindowType()) return false;
    // A dialog the call opened itself is answered as usual.
    if (QWidget *modal = QApplication::activeModalWidget())
        for (QObject *o = Watched; o; o = o->parent())
            if (o == modal) return false;

    switch (Event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) Cancel();
        Event->accept();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return !InsideBar(Watched);
    case QEvent::Close:
        // The user closing a window would take the connection with it: the wait ends first, and the
        // user closes again. Windows the program closes itself go as usual.
        if (Event->spontaneous() && Watched->isWidgetType() && static_cast<QWidget *>(Watched)->isWindow()) {
            Cancel();
            Event->ignore();
            return true;
        }
        return false;
    default:
        return false;
    }
}
