/*
 * Checks the message-trap layer: binding handlers to message numbers, what SendMessage answers,
 * and delivery of PostMessage from worker threads to the thread that owns the trap. A trap hands
 * out a handle, and SendMessage and PostMessage reach the trap only through that handle, so the
 * last test also shows what a handle does once its trap has been destroyed.
 */
#include "core/KVMessages.h"
#include "core/QELCore.h"
#include "support/KVTestWait.h"

#include <QtConcurrent/QtConcurrent>
#include <QtTest>

using namespace Nqelcore;

class tst_QELCore : public QObject
{
    Q_OBJECT
private slots:
    void registration();
    void answers_data();
    void answers();
    void postFromWorkerReachesHandlerOnGuiThread();
    void postToDestroyedTrapIsDroppedAndFails();
};

void tst_QELCore::registration()
{
    TMessageTrap trap;
    int first = 0, second = 0;
    // The first binding for a number wins; a second one for the same number is refused and never
    // called.
    QVERIFY(trap.RegisterMessageEvent(KVM_FILEOPERATIONDONE, [&](TMessageTrap *, TMessage &) { ++first; }));
    QVERIFY(!trap.RegisterMessageEvent(KVM_FILEOPERATIONDONE, [&](TMessageTrap *, TMessage &) { ++second; }));
    // An empty TMessageEvent is refused and does not take KVM_FTPTRANSFERDONE, as the registration
    // at the end shows.
    QVERIFY(!trap.RegisterMessageEvent(KVM_FTPTRANSFERDONE, TMessageEvent()));
    // SendMessage calls the handler at once, so the count is already 1 on the next line.
    SendMessage(trap.Handle(), KVM_FILEOPERATIONDONE);
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);
    // The refused empty binding left the number free.
    QVERIFY(trap.RegisterMessageEvent(KVM_FTPTRANSFERDONE, [](TMessageTrap *, TMessage &) {}));
}

void tst_QELCore::answers_data()
{
    QTest::addColumn<quint32>("msg");
    QTest::addColumn<qintptr>("handlerSets"); // -1: leave the result alone
    QTest::addColumn<qintptr>("expected");
    QTest::addColumn<int>("handlerCalls");
    // Result is preset to 1 before a handler runs; a handler may keep it or overwrite it.
    QTest::newRow("registered, result preset to 1")
        << KVM_FILEOPERATIONDONE << qintptr(-1) << qintptr(1) << 1;
    QTest::newRow("handler overwrites result") << KVM_FILEOPERATIONDONE << qintptr(7) << qintptr(7) << 1;
    // WM_QUERYENDSESSION is answered with 1 without calling the handler registered for it.
    QTest::newRow("query end session answered alone") << WM_QUERYENDSESSION << qintptr(-1) << qintptr(1) << 0;
    // A number with no handler is answered with 0 and calls nothing.
    QTest::newRow("unregistered swallowed with 0") << quint32(WM_USER + 99) << qintptr(-1) << qintptr(0) << 0;
}

void tst_QELCore::answers()
{
    QFETCH(quint32, msg);
    QFETCH(qintptr, handlerSets);
    QFETCH(qintptr, expected);
    QFETCH(int, handlerCalls);
    TMessageTrap trap;
    int calls = 0;
    qintptr seen = -1;
    auto handler = [&](TMessageTrap *sender, TMessage &m) {
        QCOMPARE(sender, &trap);
        ++calls;
        seen = m.Result;
        if (handlerSets >= 0) m.Result = handlerSets;
    };
    trap.RegisterMessageEvent(KVM_FILEOPERATIONDONE, handler);
    trap.RegisterMessageEvent(WM_QUERYENDSESSION, handler);
    QCOMPARE(SendMessage(trap.Handle(), msg, 3, 4), expected);
    QCOMPARE(calls, handlerCalls);
    // Every handler call sees the preset 1 before it changes anything.
    if (calls) QCOMPARE(seen, qintptr(1));
}

void tst_QELCore::postFromWorkerReachesHandlerOnGuiThread()
{
    TMessageTrap trap;
    QThread *handlerThread = nullptr;
    TMessage got;
    trap.RegisterMessageEvent(KVM_FTPTRANSFERDONE, [&](TMessageTrap *, TMessage &m) {
        handlerThread = QThread::currentThread();
        got = m;
    });
    auto h = trap.Handle();
    // PostMessage returns true on the worker once queued; the handler runs later on the test's
    // thread, hence the retried compare below.
    QFuture<bool> f = QtConcurrent::run([h] { return PostMessage(h, KVM_FTPTRANSFERDONE, 42, -5); });
    f.waitForFinished();
    QVERIFY(f.result());
    KV_TRY_COMPARE(got.Msg, KVM_FTPTRANSFERDONE);
    QCOMPARE(handlerThread, QThread::currentThread());
    QCOMPARE(got.WParam, quintptr(42));
    QCOMPARE(got.LParam, qintptr(-5));
    // A null handle makes PostMessage fail.
    QVERIFY(!PostMessage(nullptr, KVM_FTPTRANSFERDONE));
}

void tst_QELCore::postToDestroyedTrapIsDroppedAndFails()
{
    // A worker that finishes after its window closed posts to a handle whose trap is gone.
    auto trap = std::make_unique<TMessageTrap>();
    int calls = 0;
    trap->RegisterMessageEvent(KVM_FILEOPERATIONDONE, [&](TMessageTrap *, TMessage &) { ++calls; });
    TMessageHandle h = trap->Handle();
    QSemaphore trapGone;
    // The first post is made while the trap lives; the semaphore holds the worker until the trap
    // is destroyed, so the three later posts all address a dead handle and return false.
    QFuture<QList<bool>> f = QtConcurrent::run([h, &trapGone] {
        QList<bool> results;
        results << PostMessage(h, KVM_FILEOPERATIONDONE);
        trapGone.acquire();
        for (int i = 0; i < 3; ++i)
            results << PostMessage(h, KVM_FILEOPERATIONDONE);
        return results;
    });
    KV_TRY_COMPARE(calls, 1);
    trap.reset();
    trapGone.release();
    f.waitForFinished();
    QCOMPARE(f.result(), (QList<bool>{true, false, false, false}));
    // SendMessage to the dead handle answers 0, and processing events afterwards shows that
    // nothing queued reached the destroyed handler.
    QCOMPARE(SendMessage(h, KVM_FILEOPERATIONDONE), qintptr(0));
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

// No GUI is needed: the core application's event loop is enough to deliver posted messages.
QTEST_GUILESS_MAIN(tst_QELCore)
#include "tst_QELCore.moc"
