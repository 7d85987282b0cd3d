/*
 * Tests the worker thread class: the order in which it runs its start, before, body, after,
 * exception and end closures, which thread runs each, the synchronous calls that hand a closure to
 * the interface thread and block until it has run, freeing on termination, and an atomic value
 * wrapper. Each test passes true first to the constructor and then calls Resume(). The waits use
 * KV_TRY_VERIFY, which keeps events turning so closures sent to the interface thread, such as
 * OnSyncException and OnTerminate, can run there.
 */
#include "core/QELThreads.h"
#include "support/KVTestWait.h"

#include <QtTest>
#include <stdexcept>

using namespace Nqelthreads;

namespace {

// Collects what the closures report, in order, from any thread.
struct Trace
{
    // The mutex guards events because closures add from the worker and the interface thread alike;
    // take returns a copy made under the lock.
    QMutex lock;
    QStringList events;
    void add(const QString &e)
    {
        QMutexLocker l(&lock);
        events << e;
    }
    QStringList take()
    {
        QMutexLocker l(&lock);
        return events;
    }
};

QString where()
{
    // Names the calling thread by comparing it with the application object's thread, which is the
    // interface thread here.
    return QThread::currentThread() == QCoreApplication::instance()->thread() ? "gui" : "worker";
}

} // namespace

class tst_QELThreads : public QObject
{
    Q_OBJECT
private slots:
    void passesAndExceptions_data();
    void passesAndExceptions();
    void syncCallsRunOnGuiThreadAndWait();
    void syncEmptyClosureReturnsAtOnce();
    void freeOnTerminateRunsEndHandlerThenFrees();
    void throwingReportOrEndClosureEndsOnlyTheThread_data();
    void throwingReportOrEndClosureEndsOnlyTheThread();
    void atomicValue();
};

void tst_QELThreads::passesAndExceptions_data()
{
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("throwOnPass"); // 0: never
    QTest::addColumn<bool>("stdException");
    QTest::addColumn<QStringList>("expected");
    // Without Loop the body runs once between before and after, with start and end around the
    // whole run.
    QTest::newRow("body only runs once")
        << false << 0 << true << QStringList{"start/worker", "before", "body1", "after", "end/worker"};
    // With Loop the before, body and after cycle repeats; on pass 3 the body throws, so after is
    // skipped, OnException runs on the worker, OnSyncException on the interface thread, then OnEnd
    // closes the run.
    QTest::newRow("loop repeats until the body throws")
        << true << 3 << true
        << QStringList{"start/worker", "before", "body1", "after",           "before",        "body2",
                       "after",        "before", "body3", "exc/worker/boom", "sync/gui/boom", "end/worker"};
    // Throwing an int rather than a std::exception reaches both exception closures with a null
    // pointer.
    QTest::newRow("foreign exception reported as null")
        << false << 1 << false
        << QStringList{"start/worker", "before", "body1", "exc/worker/null", "sync/gui/null", "end/worker"};
}

void tst_QELThreads::passesAndExceptions()
{
    QFETCH(bool, loop);
    QFETCH(int, throwOnPass);
    QFETCH(bool, stdException);
    QFETCH(QStringList, expected);
    Trace t;
    int pass = 0;
    int tag = 5;
    TQELThread th(
        true,
        [&](TQELThread *, void *data) {
            // The third constructor argument is passed to the body as its data pointer.
            QCOMPARE(data, static_cast<void *>(&tag));
            ++pass;
            t.add(QString("body%1").arg(pass));
            if (pass == throwOnPass) {
                if (stdException) throw std::runtime_error("boom");
                throw 17;
            }
        },
        &tag);
    th.Loop = loop;
    th.OnStart = [&](TQELThread *, void *) { t.add("start/" + where()); };
    th.OnBeforeExecute = [&](TQELThread *, void *) { t.add("before"); };
    th.OnAfterExecute = [&](TQELThread *, void *) { t.add("after"); };
    th.OnEnd = [&](TQELThread *, void *) { t.add("end/" + where()); };
    auto text = [](const std::exception *e) { return e ? QString::fromUtf8(e->what()) : QString("null"); };
    th.OnException = [&](TQELThread *, const std::exception *e) { t.add("exc/" + where() + "/" + text(e)); };
    th.OnSyncException = [&](TQELThread *, const std::exception *e) {
        t.add("sync/" + where() + "/" + text(e));
    };
    th.Resume();
    // isFinished is polled while events run, which lets OnSyncException reach the interface
    // thread.
    KV_TRY_VERIFY(th.isFinished());
    QCOMPARE(t.take(), expected);
}

void tst_QELThreads::syncCallsRunOnGuiThreadAndWait()
{
    QStringList seen;
    int param = 9;
    TQELThread th(
        true,
        [&](TQELThread *self, void *) {
            int value = 0;
            // SyncFunction blocks the worker until the closure has run on the interface thread, so
            // value is already 1 when the next line reads it.
            self->SyncFunction([&](TQELThread *, void *) {
                seen << where();
                value = 1;
            });
            // The worker resumes only after the interface thread ran the call.
            seen << QString("after sync %1").arg(value);
            // SyncDataFunction passes its last argument through as the closure's third parameter,
            // here param holding 9, which gives "gui9".
            self->SyncDataFunction(
                [&](TQELThread *, void *, void *p) {
                    seen << where() + QString::number(*static_cast<int *>(p));
                },
                &param);
        },
        nullptr);
    th.Resume();
    KV_TRY_VERIFY(th.isFinished());
    QCOMPARE(seen, (QStringList{"gui", "after sync 1", "gui9"}));
}

void tst_QELThreads::syncEmptyClosureReturnsAtOnce()
{
    bool done = false;
    TQELThread th(
        true,
        [&](TQELThread *self, void *) {
            // Both sync calls are given empty closures, and the body must still go on to set done.
            self->SyncFunction(TQELThreadEvent());
            self->SyncDataFunction(TQELThreadDataEvent(), nullptr);
            done = true;
        },
        nullptr);
    th.Resume();
    // Wait without running the event loop: an attempted synchronisation would hang here.
    QVERIFY(th.wait(KVTestStallMs));
    QVERIFY(done);
}

void tst_QELThreads::freeOnTerminateRunsEndHandlerThenFrees()
{
    QStringList seen;
    auto *th = new TQELThread(
        true, [&](TQELThread *, void *) {}, nullptr);
    QPointer<TQELThread> alive(th);
    // With free on terminate the object deletes itself after its run; the QPointer turns null when
    // that happens, which is what the retry waits for.
    th->SetFreeOnTerminate(true);
    th->OnTerminate = [&](TQELThread *) { seen << "terminate/" + where(); };
    th->Resume();
    KV_TRY_VERIFY(alive.isNull());
    // OnTerminate ran on the interface thread, and before the object was freed.
    QCOMPARE(seen, QStringList{"terminate/gui"});
}

void tst_QELThreads::throwingReportOrEndClosureEndsOnlyTheThread_data()
{
    QTest::addColumn<QString>("thrower");
    QTest::addColumn<QStringList>("expected");
    // A throwing report skips what follows it, as the thread's outer guard ends the run there.
    QTest::newRow("OnException") << "exc" << QStringList{"exc"};
    // When OnSyncException throws, OnException has already run but OnEnd does not follow.
    QTest::newRow("OnSyncException") << "sync" << QStringList{"exc", "sync"};
    // Only a throwing OnEnd lets every closure run; the run still ends.
    QTest::newRow("OnEnd") << "end" << QStringList{"exc", "sync", "end"};
}

void tst_QELThreads::throwingReportOrEndClosureEndsOnlyTheThread()
{
    QFETCH(QString, thrower);
    QFETCH(QStringList, expected);
    Trace t;
    auto report = [&](const QString &name) {
        t.add(name);
        if (name == thrower) throw std::runtime_error("again");
    };
    bool terminated = false;
    TQELThread th(
        true, [](TQELThread *, void *) { throw std::runtime_error("boom"); }, nullptr);
    th.OnException = [&](TQELThread *, const std::exception *) { report("exc"); };
    th.OnSyncException = [&](TQELThread *, const std::exception *) { report("sync"); };
    th.OnEnd = [&](TQELThread *, void *) { report("end"); };
    // OnTerminate is still reached whichever closure threw, showing that only the thread's run
    // ended.
    th.OnTerminate = [&](TQELThread *) { terminated = true; };
    th.Resume();
    // Before the fix the exception left the thread's run function and aborted the process.
    KV_TRY_VERIFY(th.isFinished());
    KV_TRY_VERIFY(terminated);
    QCOMPARE(t.take(), expected);
}

void tst_QELThreads::atomicValue()
{
    // Four threads each read and then write value 1000 times with no ordering between them; each
    // thread's last write is 999, so 999 is the final value whichever thread finishes last.
    Nqelgenerics::TAtomicType<int> value(0);
    QList<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create([&] {
            for (int k = 0; k < 1000; ++k) {
                int v = value;
                (void)v;
                value = k;
            }
        });
        threads.last()->start();
    }
    for (QThread *t : threads) {
        // Each thread is waited for before it is deleted, since deleting a QThread that is still
        // running is not allowed.
        t->wait();
        delete t;
    }
    QCOMPARE(int(value), 999);
}

QTEST_GUILESS_MAIN(tst_QELThreads)
#include "tst_QELThreads.moc"
