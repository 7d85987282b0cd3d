/*
 * Tests the askers that answer questions raised by worker code, and the cancel token that pauses
 * or stops that work. The scripted asker answers in push order, then falls back and counts each
 * ask. The interface asker runs a handler for each kind on the interface thread, even when asked
 * from a worker. The token's CheckPoint blocks while paused, returns false once cancelled, and
 * passes again after Reset.
 */
#include "core/KVAsker.h"
#include "core/KVCancelToken.h"
#include "support/KVTestWait.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace Korvabine;

class tst_KVAsker : public QObject
{
    Q_OBJECT
private slots:
    void scriptedAnswersInOrderThenFallback();
    void interfaceAskerRunsHandlerOnInterfaceThread();
    void interfaceAskerWithoutHandlerCancels();
    void tokenPauseBlocksUntilResume();
    void tokenCancelWakesPausedWorker();
    void tokenTimedCheckPoint();
};

void tst_KVAsker::scriptedAnswersInOrderThenFallback()
{
    TKVScriptedAsker asker;
    asker.Push(1, QString(), true);
    asker.Push(6, QStringLiteral("new.txt"));
    asker.SetFallback(TKVAskAnswer{7, {}, false});
    TKVAskRequest req;
    req.Kind = TKVAskKind::FileExists;
    req.Source = QStringLiteral("/a");
    // The first ask gets the first answer pushed, and its request is recorded.
    QCOMPARE(asker.Ask(req).Code, 1);
    QVERIFY(asker.Requests().front().Source == QStringLiteral("/a"));
    TKVAskAnswer second = asker.Ask(req);
    QCOMPARE(second.Code, 6);
    QCOMPARE(second.Text, QStringLiteral("new.txt"));
    // With the queue used up, the fallback's code 7 answers.
    QCOMPARE(asker.Ask(req).Code, 7);
    // All three asks are counted, including the one the fallback answered.
    QCOMPARE(asker.Count(), 3);
}

void tst_KVAsker::interfaceAskerRunsHandlerOnInterfaceThread()
{
    TKVInterfaceAsker asker;
    QThread *handlerThread = nullptr;
    asker.SetHandler(TKVAskKind::Password, [&](const TKVAskRequest &r) {
        handlerThread = QThread::currentThread();
        return TKVAskAnswer{1, r.Text + QStringLiteral("!"), false};
    });
    TKVAskAnswer answer;
    std::atomic<bool> done{false};
    // done is set only after the handler has run on this thread, so the wait below must let this
    // thread serve the request.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        TKVAskRequest req;
        req.Kind = TKVAskKind::Password;
        req.Text = QStringLiteral("pw");
        answer = asker.Ask(req);
        done = true;
    }));
    worker->start();
    KV_TRY_VERIFY(done.load());
    worker->wait();
    // The handler ran on the test's own thread, not on the worker.
    QCOMPARE(handlerThread, QThread::currentThread());
    QCOMPARE(answer.Text, QStringLiteral("pw!"));
    // From the interface thread itself the handler runs directly.
    TKVAskRequest req;
    req.Kind = TKVAskKind::Password;
    QCOMPARE(asker.Ask(req).Code, 1);
}

void tst_KVAsker::interfaceAskerWithoutHandlerCancels()
{
    TKVInterfaceAsker asker;
    // With no handler for the kind, the answer code is 2.
    QCOMPARE(asker.Ask(TKVAskRequest{}).Code, 2);
}

void tst_KVAsker::tokenPauseBlocksUntilResume()
{
    TKVCancelToken token;
    QVERIFY(token.CheckPoint());
    token.Pause();
    std::atomic<int> passed{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (token.CheckPoint())
            passed = 1;
        else
            passed = 2;
    }));
    worker->start();
    QTest::qWait(100);
    // After 100 ms the paused worker has still not passed its checkpoint.
    QCOMPARE(passed.load(), 0);
    token.Resume();
    QVERIFY(worker->wait(KVTestStallMs));
    QCOMPARE(passed.load(), 1);
}

void tst_KVAsker::tokenCancelWakesPausedWorker()
{
    TKVCancelToken token;
    token.Pause();
    std::atomic<int> passed{0};
    std::unique_ptr<QThread> worker(QThread::create([&] { passed = token.CheckPoint() ? 1 : 2; }));
    worker->start();
    QTest::qWait(50);
    // Cancel wakes the paused worker, whose CheckPoint returns false.
    token.Cancel();
    QVERIFY(worker->wait(KVTestStallMs));
    QCOMPARE(passed.load(), 2);
    QVERIFY(!token.CheckPoint());
    // Reset clears the cancel, so checkpoints pass again.
    token.Reset();
    QVERIFY(token.CheckPoint());
}

void tst_KVAsker::tokenTimedCheckPoint()
{
    TKVCancelToken token;
    token.Pause();
    QElapsedTimer t;
    t.start();
    // On a paused token, CheckPoint(50) waits about its timeout, then returns true and leaves the
    // token paused; the 40 ms bound allows for timer slack.
    QVERIFY(token.CheckPoint(50));
    QVERIFY(t.elapsed() >= 40);
    QVERIFY(token.IsPaused());
}

QTEST_GUILESS_MAIN(tst_KVAsker)
#include "tst_KVAsker.moc"
