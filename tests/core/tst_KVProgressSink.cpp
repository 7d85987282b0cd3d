#include "core/KVProgressSink.h"
#include "support/KVTestProgressSink.h"
#include "support/KVTestWait.h"

#include <QtTest>
#include <thread>

using namespace Korvabine;

namespace {

// A relay that counts what it is made to show.
class TCountingRelay : public TKVProgressRelay
{
public:
    int Shows = 0;
    int Starts = 0;
    int Ends = 0;
    TKVProgressView Last;

protected:
    void Started(const TKVProgressStart &) override { ++Starts; }
    void Show(const TKVProgressView &View) override
    {
        ++Shows;
        Last = View;
    }
    void Ended() override { ++Ends; }
};

TKVProgressView Step(int I)
{
    TKVProgressView view;
    view.FileName = QString::number(I);
    view.Done = I;
    view.Total = 100000;
    return view;
}

} // namespace

class tst_KVProgressSink : public QObject
{
    Q_OBJECT
private slots:
    void mergeKeepsWhatIsNotSaid();
    void relayCoalescesWorkerUpdates();
    void relayShowsTheLastStateAtTheEndAndNothingAfter();
    void scriptedSinkCancelsAndPausesItsRun();
};

void tst_KVProgressSink::mergeKeepsWhatIsNotSaid()
{
    TKVProgressView shown;
    TKVProgressView place;
    place.From = "/a";
    place.To = "/b";
    place.FileName = "f";
    place.Count = "(3)";
    shown.Merge(place);
    TKVProgressView bar;
    bar.Percent = 40;
    bar.Done = 4;
    shown.Merge(bar);
    QCOMPARE(shown.FileName, QStringLiteral("f"));
    QCOMPARE(shown.Count, QStringLiteral("(3)"));
    QCOMPARE(shown.Percent, 40);
    QCOMPARE(shown.Done, 4);
    // A new place moves as one: a delete's empty destination replaces the copy's.
    TKVProgressView next;
    next.From = "/c";
    next.FileName = "g";
    shown.Merge(next);
    QCOMPARE(shown.To, QString());
    QCOMPARE(shown.Percent, 40);
}

void tst_KVProgressSink::relayCoalescesWorkerUpdates()
{
    TCountingRelay relay;
    relay.Begin(TKVProgressStart());
    std::thread worker([&] {
        for (int i = 1; i <= 100000; ++i)
            relay.Update(Step(i));
    });
    worker.join();
    KV_TRY_COMPARE(relay.Last.Done, qint64(100000));
    // The worker never waited for the screen, and the queue held one show at a time.
    QVERIFY2(relay.Shows < 1000, qPrintable(QString::number(relay.Shows)));
    QCOMPARE(relay.Last.FileName, QStringLiteral("100000"));
    // On the interface thread an update shows at once.
    const int shows = relay.Shows;
    relay.Update(Step(7));
    QCOMPARE(relay.Shows, shows + 1);
    QCOMPARE(relay.Last.Done, qint64(7));
    relay.End();
    QCOMPARE(relay.Ends, 1);
}

void tst_KVProgressSink::relayShowsTheLastStateAtTheEndAndNothingAfter()
{
    TCountingRelay relay;
    relay.Update(Step(1));
    QCOMPARE(relay.Shows, 0);
    relay.Begin(TKVProgressStart());
    // Queued from a worker, then the run ends before the queue runs: the end shows it, once.
    std::thread worker([&] { relay.Update(Step(2)); });
    worker.join();
    relay.End();
    QCOMPARE(relay.Shows, 1);
    QCOMPARE(relay.Last.Done, qint64(2));
    relay.End();
    relay.Update(Step(3));
    QCoreApplication::processEvents();
    QCOMPARE(relay.Shows, 1);
    QCOMPARE(relay.Ends, 1);
    // A relay freed with a show still queued takes it along.
    auto gone = std::make_unique<TCountingRelay>();
    gone->Begin(TKVProgressStart());
    std::thread last([&] { gone->Update(Step(3)); });
    last.join();
    gone.reset();
    QCoreApplication::processEvents();
}

void tst_KVProgressSink::scriptedSinkCancelsAndPausesItsRun()
{
    TKVCancelToken token;
    TKVScriptedProgressSink sink;
    sink.Update(Step(0));
    sink.PauseAt(2);
    sink.CancelAt(3);
    TKVProgressStart start;
    start.Token = &token;
    sink.Begin(start);
    sink.Update(Step(1));
    QVERIFY(!token.IsPaused());
    sink.Update(Step(2));
    QVERIFY(token.IsPaused());
    QVERIFY(!token.IsCancelled());
    sink.Update(Step(3));
    QVERIFY(token.IsCancelled());
    sink.End();
    sink.Update(Step(4));
    QCOMPARE(int(sink.Updates().size()), 3);
    QCOMPARE(sink.Stray(), 2);
    QCOMPARE(sink.Ends(), 1);
}

QTEST_MAIN(tst_KVProgressSink)
#include "tst_KVProgressSink.moc"
