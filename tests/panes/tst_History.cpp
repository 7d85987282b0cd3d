/*
 * Runs TKVStringHistory, a bounded list of folder strings with a current position, through
 * scripted Add, Back and Forward steps. Each script then checks the stored entries, the position,
 * the Back and Forward flags and how many times OnChange fired. The edge cases are an empty
 * history, repeated and case-differing entries, overflow past the capacity, and SetLast clamping.
 */
#include "panes/sources/History.h"

#include <QtTest>

class tst_History : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void emptyHistory();
    void setLast();
};

// A script of steps: "+X" adds X, "<" goes back, ">" goes forward. Capacity 3 unless the row says.
void tst_History::sequences_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results"); // what each Back/Forward returned, in order
    QTest::addColumn<QStringList>("items");   // entries 0..Last after the steps
    QTest::addColumn<int>("current");
    // Number of OnChange calls the whole script should cause. A Back or Forward that is already at
    // an end returns an empty string and is not counted.
    QTest::addColumn<int>("changes");

    QTest::newRow("add three") << 3 << QStringList{"+A", "+B", "+C"} << QStringList{}
                               << QStringList{"A", "B", "C"} << 2 << 3;
    QTest::newRow("same folder twice keeps one")
        << 3 << QStringList{"+A", "+A"} << QStringList{} << QStringList{"A"} << 0 << 1;
    QTest::newRow("other letter case is another folder")
        << 3 << QStringList{"+/a/Docs", "+/a/docs"} << QStringList{} << QStringList{"/a/Docs", "/a/docs"} << 1
        << 2;
    QTest::newRow("full history drops the oldest")
        << 3 << QStringList{"+A", "+B", "+C", "+D"} << QStringList{} << QStringList{"B", "C", "D"} << 2 << 4;
    QTest::newRow("adding after back cuts the forward part")
        << 3 << QStringList{"+A", "+B", "+C", "<", "+D"} << QStringList{"B"} << QStringList{"A", "B", "D"}
        << 2 << 5;
    // After +A +B +C and one Back the position is 1. Adding C, the newest entry, keeps A B C,
    // leaves the position at 1 and fires nothing, so 3 adds plus 1 Back give 4 changes.
    QTest::newRow("adding the newest after back changes nothing")
        << 3 << QStringList{"+A", "+B", "+C", "<", "+C"} << QStringList{"B"} << QStringList{"A", "B", "C"}
        << 1 << 4;
    // Back returns B, then A, then an empty string at index 0. Forward returns B, then C, then an
    // empty string. Only the four real moves count, so 3 + 4 = 7 changes.
    QTest::newRow("back and forward to both ends")
        << 3 << QStringList{"+A", "+B", "+C", "<", "<", "<", ">", ">", ">"}
        << QStringList{"B", "A", "", "B", "C", ""} << QStringList{"A", "B", "C"} << 2 << 7;
    // Two Backs reach index 0. Adding X cuts B and C, appends X at index 1 and fires once: 3 + 2 +
    // 1 = 6 changes.
    QTest::newRow("adding while at the front of a full history")
        << 3 << QStringList{"+A", "+B", "+C", "<", "<", "+X"} << QStringList{"B", "A"}
        << QStringList{"A", "X"} << 1 << 6;

    // Adds /f1 to /f21 to a history of 20. /f1 falls out, so the entries are /f2 to /f21, the
    // position is 19, and each of the 21 adds fires a change.
    QStringList twentyOne;
    QStringList lastTwenty;
    for (int i = 1; i <= 21; ++i) {
        twentyOne << QStringLiteral("+/f%1").arg(i);
        if (i > 1) lastTwenty << QStringLiteral("/f%1").arg(i);
    }
    QTest::newRow("21 folders in a pane's history of 20")
        << 20 << twentyOne << QStringList{} << lastTwenty << 19 << 21;
}

void tst_History::sequences()
{
    QFETCH(int, capacity);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(int, changes);

    TKVStringHistory h(capacity);
    int changed = 0;
    // QCOMPARE inside the lambda returns only from the lambda, so a wrong Sender is recorded as a
    // failure while the script keeps running.
    h.OnChange = [&](TKVStringHistory *Sender) {
        QCOMPARE(Sender, &h);
        ++changed;
    };
    QStringList returned;
    for (const QString &step : steps) {
        if (step == "<")
            returned << h.Back();
        else if (step == ">")
            returned << h.Forward();
        else
            h.Add(step.mid(1));
    }
    QCOMPARE(returned, results);
    QStringList stored;
    // Reads entries 0 to Last through GetItems. Last is the index of the newest entry and is -1
    // when the history is empty.
    for (int i = 0; i <= h.Last(); ++i)
        stored << h.GetItems(i);
    QCOMPARE(stored, items);
    QCOMPARE(h.Current(), current);
    QCOMPARE(h.GetIsBack(), current > 0);
    QCOMPARE(h.GetIsForward(), current < h.Last());
    // An index outside 0..Last gives an empty string instead of an error.
    QCOMPARE(h.GetItems(h.Last() + 1), QString());
    QCOMPARE(h.GetItems(-1), QString());
    QCOMPARE(changed, changes);
}

void tst_History::emptyHistory()
{
    TKVStringHistory h(20);
    int changed = 0;
    h.OnChange = [&](TKVStringHistory *) { ++changed; };
    QVERIFY(!h.GetIsBack());
    QVERIFY(!h.GetIsForward());
    QCOMPARE(h.Back(), QString());
    QCOMPARE(h.Forward(), QString());
    QCOMPARE(h.GetItems(0), QString());
    // A negative SetLast on an empty history keeps Last and Current at -1 and fires no change.
    h.SetLast(-3);
    QCOMPARE(h.Last(), -1);
    QCOMPARE(h.Current(), -1);
    QCOMPARE(changed, 0);
}

void tst_History::setLast()
{
    TKVStringHistory h(5);
    for (const char *p : {"A", "B", "C", "D"})
        h.Add(p);
    int changed = 0;
    h.OnChange = [&](TKVStringHistory *) { ++changed; };
    h.SetLast(3); // not below Last: nothing
    QCOMPARE(h.Last(), 3);
    h.SetLast(-2); // counts as 0; the current entry stays inside the history
    QCOMPARE(h.Last(), 0);
    QCOMPARE(h.Current(), 0);
    QCOMPARE(h.GetItems(1), QString());
    QCOMPARE(changed, 0);
    // With Last and Current at 0, the next Add goes right after A, at index 1.
    h.Add("E");
    QCOMPARE(h.GetItems(1), QString("E"));
}

QTEST_GUILESS_MAIN(tst_History)
#include "tst_History.moc"
