#include "support/KVTestModal.h"

#include <QApplication>
#include <QTimer>

void KVWhenModal(std::function<void(QWidget *)> Action, QWidget *Skip)
{
    auto *timer = new QTimer(qApp); // deletes itself once it has acted
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, Action = std::move(Action), Skip] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != Skip && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            Action(w);
        }
    });
    timer->start();
}
