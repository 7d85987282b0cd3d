/*
 * Tests the transfer queue's item list and its change notice. Add and Insert place items without
 * firing OnChange, while Delete, Clear, the outermost EndUpdate and the destruction of a non-empty
 * queue fire it. BeginUpdate and EndUpdate nest, and indices outside the list throw
 * std::out_of_range and leave the list as it was.
 */
#include "remote/KVFTPQueue.h"

#include <QtTest>

class tst_KVFTPQueue : public QObject
{
    Q_OBJECT
private slots:
    void addAndInsertKeepOrderWithoutEvents();
    void changeEvents_data();
    void changeEvents();
    void indexOutsideRaises();
    void destructorFiresOnce();
};

void tst_KVFTPQueue::addAndInsertKeepOrderWithoutEvents()
{
    TKVFTPQueue queue;
    int events = 0;
    queue.OnChange = [&](TKVFTPQueue *) { ++events; };
    queue.Add("/l/a", "/r/a", true, false);
    // The third argument sets Upload and the fourth Folder, as the checks on this item show.
    queue.Add("/l/c", "/r/c", false, true);
    TKVFTPQueueItem *b = queue.Insert(1, "/l/b", "/r/b", true, false);
    // Inserting at the count is allowed and appends.
    queue.Insert(3, "/l/d", "/r/d", true, false);
    QCOMPARE(events, 0);
    QCOMPARE(queue.GetCount(), 4);
    QCOMPARE(queue.GetItem(1), b);
    QStringList order;
    for (int i = 0; i < queue.GetCount(); ++i)
        order << queue.GetItem(i)->LocalPath;
    QCOMPARE(order, QStringList({"/l/a", "/l/b", "/l/c", "/l/d"}));
    const TKVFTPQueueItem *c = queue.GetItem(2);
    QVERIFY(c->Folder && !c->Upload);
    QCOMPARE(c->Done, 0);
    QCOMPARE(c->Size, 0);
    queue.Delete(0);
    QCOMPARE(events, 1);
    QCOMPARE(queue.GetItem(0), b);
}

void tst_KVFTPQueue::changeEvents_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("events");
    // clang-format off
    QTest::newRow("clear empty")          << "clear"                 << 1;
    // Adds inside a bracket fire nothing; the closing EndUpdate fires once.
    QTest::newRow("bracketed adds")       << "begin add add end"     << 1;
    QTest::newRow("nested brackets")      << "begin begin clear end end" << 1;
    // An EndUpdate with no open bracket still fires.
    QTest::newRow("unmatched end")        << "end"                   << 1;
    // Each of the three ends fires, and the counter stays non-negative after the two unmatched
    // ones.
    QTest::newRow("unmatched end twice")  << "end end begin end"     << 3;
    // A bracket left open suppresses every event, Clear's included.
    QTest::newRow("clear inside bracket") << "begin clear clear"     << 0;
    // clang-format on
}

void tst_KVFTPQueue::changeEvents()
{
    QFETCH(QString, steps);
    QFETCH(int, events);
    TKVFTPQueue queue;
    int fired = 0;
    queue.OnChange = [&](TKVFTPQueue *Sender) {
        QCOMPARE(Sender, &queue);
        ++fired;
    };
    for (const QString &step : steps.split(' ')) {
        if (step == "begin")
            queue.BeginUpdate();
        else if (step == "end")
            queue.EndUpdate();
        else if (step == "add")
            queue.Add("/l", "/r", true, false);
        else if (step == "clear")
            queue.Clear();
    }
    QCOMPARE(fired, events);
    QVERIFY(queue.UpdateCount() >= 0);
    // fired is declared after queue and so is destroyed first; clearing the handler keeps the
    // destructor's event from touching it.
    queue.OnChange = nullptr;
}

void tst_KVFTPQueue::indexOutsideRaises()
{
    TKVFTPQueue queue;
    queue.Add("/l", "/r", true, false);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, queue.GetItem(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, queue.GetItem(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, queue.Delete(1));
    // Insert refuses an index above the count, though the count itself is accepted.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, queue.Insert(2, "/l", "/r", true, false));
    QCOMPARE(queue.GetCount(), 1);
}

void tst_KVFTPQueue::destructorFiresOnce()
{
    int fired = 0;
    {
        TKVFTPQueue queue;
        queue.Add("/l", "/r", true, false);
        // The handler is set after Add, so only the destruction of the non-empty queue is counted.
        queue.OnChange = [&](TKVFTPQueue *) { ++fired; };
    }
    QCOMPARE(fired, 1);
}

QTEST_APPLESS_MAIN(tst_KVFTPQueue)
#include "tst_KVFTPQueue.moc"
