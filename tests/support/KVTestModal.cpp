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

TKVModalRecorder::TKVModalRecorder() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(10);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        Seen.append(w->windowTitle() + QLatin1Char('|') + w->objectName());
        w->close();
    });
    FTimer->start();
}

TKVModalRecorder::~TKVModalRecorder() = default;
