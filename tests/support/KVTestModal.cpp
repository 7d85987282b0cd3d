#include "support/KVTestModal.h"

#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/KVTestWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The test function and data row running now.
QByteArray CurrentRow()
{
    const char *function = QTest::currentTestFunction();
    const char *tag = QTest::currentDataTag();
    return QByteArray(function ? function : "") + '(' + (tag ? tag : "") + ')';
}

// Whether Box takes keys: its shortcuts and mnemonics (Qt::WindowShortcut) need it to be the
// application's active window, as Qt finds it for them. A window hidden and shown again may come
// back as the platform's focus window while the application names none: Qt counts that one too.
bool TakesKeys(const QWidget *Box)
{
    if (const QWidget *active = QApplication::activeWindow()) return active == Box;
    return Box->windowHandle() && QGuiApplication::focusWindow() == Box->windowHandle();
}

// One armed answer: it waits for its window to become active, answers it, and watches it close.
// Once the row has failed it closes every modal window of the row instead, so that nothing is left
// waiting for a person.
class TKVModalAnswer : public QObject
{
public:
    TKVModalAnswer(std::function<void(QWidget *)> Action, QWidget *Skip, const std::source_location &Where)
        : QObject(qApp), FAction(std::move(Action)), FSkip(Skip), FRow(CurrentRow()), FWhere(Where)
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
        FTimer.start();
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (FStage == TStage::Answered && Watched == FBox && Event->type() == QEvent::Hide) Finish();
        return false;
    }

private:
    enum class TStage { Waiting, Answered, Closing };

    void Tick()
    {
        if (CurrentRow() != FRow) return Finish();
        switch (FStage) {
        case TStage::Waiting:
            return Wait();
        case TStage::Answered:
            if (!FBox || !FBox->isVisible()) return Finish();
            // A failed row is over: nothing will answer what its failure left open.
            if (QTest::currentTestFailed()) return Close(FBox, QString());
            if (FClock.hasExpired(KVTestStallMs))
                Close(FBox, QStringLiteral("stayed open %1 s after its answer").arg(KVTestStallMs / 1000));
            return;
        case TStage::Closing:
            if (QWidget *box = QApplication::activeModalWidget(); box && box->isVisible())
                Close(box, QString());
            return;
        }
    }

    void Wait()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box == FSkip || !box->isVisible()) {
            FBox = nullptr;
            return;
        }
        if (box != FBox) {
            FBox = box;
            FClock.start();
        }
        if (!TakesKeys(box)) {
            if (FClock.hasExpired(KVTestStallMs))
                Close(box, QStringLiteral("was not the active window after %1 s").arg(KVTestStallMs / 1000));
            return;
        }
        FTimer.stop();
        KVTestMoved();
        FAction(box);
        FStage = TStage::Answered;
        if (!FBox || !FBox->isVisible()) return Finish();
        FBox->installEventFilter(this);
        FClock.start();
        FTimer.start();
    }

    // Closes Box, failing the row first with Why when given, and closes what else comes up in the row.
    void Close(QWidget *Box, const QString &Why)
    {
        const QString box = KVDescribeWindow(Box);
        KVTestMoved();
        if (!Why.isEmpty())
            QTest::qFail(
                qPrintable(
                    QStringLiteral("the window %1; closed so that the test goes on: %2").arg(Why, box)),
                FWhere.file_name(), int(FWhere.line()));
        else
            qWarning("closed the window %s, left open by a failed row", qPrintable(box));
        if (FBox) FBox->removeEventFilter(this);
        FStage = TStage::Closing;
        KVCloseWindow(Box);
        if (!FTimer.isActive()) FTimer.start();
    }

    void Finish()
    {
        if (FBox) FBox->removeEventFilter(this);
        FTimer.stop();
        deleteLater();
    }

    std::function<void(QWidget *)> FAction;
    QPointer<QWidget> FSkip, FBox;
    QByteArray FRow;
    std::source_location FWhere;
    QTimer FTimer;
    QElapsedTimer FClock;
    TStage FStage = TStage::Waiting;
};

} // namespace

void KVCloseWindow(QWidget *Window)
{
    if (auto *dialog = qobject_cast<QDialog *>(Window))
        dialog->done(QDialog::Rejected);
    else
        Window->close();
    if (Window->isVisible()) Window->hide();
}

void KVWhenModal(std::function<void(QWidget *)> Action, QWidget *Skip, std::source_location Where)
{
    new TKVModalAnswer(std::move(Action), Skip, Where); // owned by the application, ends itself
}

struct TKVModalRecorder::TClosed
{
    QString Description;
    QPixmap Picture;
    QString Class;
};

TKVModalRecorder::TKVModalRecorder() : FTimer(std::make_unique<QTimer>())
{
    FTimer->setInterval(10);
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        Seen.append(w->windowTitle() + QLatin1Char('|') + w->objectName());
        // Most windows closed here are the ones a test looks for: what they said is told only when
        // the row fails.
        FClosed.push_back(
            {KVDescribeWindow(w, false), w->grab(), QString::fromLatin1(w->metaObject()->className())});
        w->close();
    });
    FTimer->start();
}

TKVModalRecorder::~TKVModalRecorder()
{
    if (!QTest::currentTestFailed()) return;
    int number = 0;
    for (const TClosed &closed : FClosed) {
        const QString file =
            KVSavePicture(closed.Picture, QStringLiteral("recorded-%1-%2").arg(++number).arg(closed.Class));
        qWarning("closed the window %s (picture %s)", qPrintable(closed.Description), qPrintable(file));
    }
}
