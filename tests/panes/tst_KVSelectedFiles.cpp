/*
 * Tests TKVSelectedFiles, a list of selected names that are each optionally tied to a TKVFileItem
 * from a TKVFileList, together with its running TotalSize. It also tests the Files list of
 * TKVWorkingFileList. Lookups and deletes must go by exact, case-sensitive name and take the first
 * of duplicate names, and out-of-range indices must throw std::out_of_range. The update counter
 * must nest, and deleting many lines must stay within a processor-time budget.
 */
#include "panes/filelist/KVSelectedFiles.h"
#include "support/KVTestWait.h"

#include <QtTest>
#include <stdexcept>

using namespace Kvfilelistview;

class tst_KVSelectedFiles : public QObject
{
    Q_OBJECT
private slots:
    void deleteByExactName_data();
    void deleteByExactName();
    void totalFollowsLines();
    void entryGoneBeforeDelete();
    void updateCounter();
    void indexErrors();
    void manyDeselectsStayFast();
    void workingList();
};

void tst_KVSelectedFiles::deleteByExactName_data()
{
    // Lines added in order (each with an entry whose size is its position + 1), the name to
    // delete, and the names that must remain with the total they leave.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<quint64>("total");
    // Sizes 1 and 2 give a total of 3. "a.txt" differs from "A.txt" only by case, so nothing is
    // removed.
    QTest::newRow("case differs: nothing removed")
        << QStringList{"A.txt", "b"} << "a.txt" << QStringList{"A.txt", "b"} << quint64(3);
    QTest::newRow("two names apart by case: only the exact one")
        << QStringList{"a.txt", "A.txt"} << "A.txt" << QStringList{"a.txt"} << quint64(1);
    // Sizes are 1, 2 and 3. Deleting the first "x" leaves "y" and the second "x", for 2 + 3 = 5.
    QTest::newRow("duplicate: first line only")
        << QStringList{"x", "y", "x"} << "x" << QStringList{"y", "x"} << quint64(5);
    QTest::newRow("absent name") << QStringList{"x"} << "z" << QStringList{"x"} << quint64(1);
}

void tst_KVSelectedFiles::deleteByExactName()
{
    QFETCH(QStringList, added);
    QFETCH(QString, deleted);
    QFETCH(QStringList, remaining);
    QFETCH(quint64, total);
    TKVFileList list;
    TKVSelectedFiles sel;
    for (const QString &name : added)
        sel.Add(name, list.Add(name, quint64(list.Count() + 1), 0, 0));
    sel.Delete(deleted);
    QStringList names;
    for (int i = 0; i < sel.GetCount(); ++i) {
        names << sel.GetNames(i);
        // Each remaining line must still point at the entry of its own name, so a delete must not
        // shift names and items apart.
        QVERIFY(sel.GetItems(i)->FileNameIs(sel.GetNames(i)));
    }
    QCOMPARE(names, remaining);
    QCOMPARE(sel.TotalSize(), total);
    // A second duplicate delete takes the next line of that name.
    if (added.count(deleted) > 1) {
        sel.Delete(deleted);
        // After both "x" lines are gone, no line of that name is left.
        QCOMPARE(sel.IndexOf(deleted), -1);
    }
}

void tst_KVSelectedFiles::totalFollowsLines()
{
    TKVFileList list;
    TKVSelectedFiles sel;
    TKVFileItem *folder = list.Add(QStringLiteral("d"), QString(), 0, 0, KVAttr::Directory);
    sel.Add(QStringLiteral("d"), folder);
    // A line without an entry adds nothing to the total, and its item reads back as nullptr.
    sel.Add(QStringLiteral("no entry"));
    QCOMPARE(sel.TotalSize(), quint64(0));
    QCOMPARE(sel.GetItems(1), nullptr);
    // The folder's size is measured after it was selected: removing it must not wrap the total.
    folder->Size = 4096;
    sel.Add(QStringLiteral("f"), list.Add(QStringLiteral("f"), 10, 0, 0));
    sel.Delete(QStringLiteral("d"));
    // The folder was added with size 0. Subtracting its later 4096 from a total of 10 would wrap
    // the unsigned value, so the test demands exactly 10.
    QCOMPARE(sel.TotalSize(), quint64(10));
    sel.Delete(QStringLiteral("f"));
    QCOMPARE(sel.TotalSize(), quint64(0));
    sel.Clear();
    QCOMPARE(sel.GetCount(), 0);
    QCOMPARE(sel.TotalSize(), quint64(0));
}

void tst_KVSelectedFiles::entryGoneBeforeDelete()
{
    TKVSelectedFiles sel;
    {
        TKVFileList list;
        sel.Add(QStringLiteral("a"), list.Add(QStringLiteral("a"), 7, 0, 0));
    }
    // The list was refilled (here: destroyed); the snapshot may still drop the name.
    sel.Delete(QStringLiteral("a"));
    // Delete must still work after the entry's list is destroyed, and must leave both count and
    // total at zero.
    QCOMPARE(sel.GetCount(), 0);
    QCOMPARE(sel.TotalSize(), quint64(0));
}

void tst_KVSelectedFiles::updateCounter()
{
    TKVSelectedFiles sel;
    // An unmatched EndUpdate must be ignored. If it counted down to -1, the two BeginUpdate calls
    // and one EndUpdate below would bring the count back to 0 and the check after them would fail.
    sel.EndUpdate();
    QVERIFY(!sel.GetIsUpdating());
    sel.BeginUpdate();
    sel.BeginUpdate();
    sel.EndUpdate();
    QVERIFY(sel.GetIsUpdating());
    sel.EndUpdate();
    QVERIFY(!sel.GetIsUpdating());
}

void tst_KVSelectedFiles::indexErrors()
{
    TKVSelectedFiles sel;
    sel.Add(QStringLiteral("a"));
    sel.Add(QStringLiteral("b"));
    sel.Delete(QStringLiteral("a"));
    QCOMPARE(sel.GetCount(), 1);
    QCOMPARE(sel.GetNames(0), QStringLiteral("b"));
    // Index 1 is one past the last line after the delete, and -1 is below the first. Both must
    // throw rather than read outside the list.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, sel.GetNames(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, sel.GetItems(-1));
}

void tst_KVSelectedFiles::manyDeselectsStayFast()
{
    // Select 100,000 entries, then deselect every other one and read the rest back in order.
    const int n = 100000;
    TKVSelectedFiles sel;
    for (int i = 0; i < n; ++i)
        sel.Add(QStringLiteral("file%1.txt").arg(i));
    const qint64 start = KVThreadProcessorMs();
    // Deletes every even-numbered name, leaving the odd ones, so "file1.txt" is first and
    // "file3.txt" is second.
    for (int i = 0; i < n; i += 2)
        sel.Delete(QStringLiteral("file%1.txt").arg(i));
    QCOMPARE(sel.GetCount(), n / 2);
    QCOMPARE(sel.GetNames(0), QStringLiteral("file1.txt"));
    QCOMPARE(sel.GetNames(n / 2 - 1), QStringLiteral("file%1.txt").arg(n - 1));
    QCOMPARE(sel.IndexOf(QStringLiteral("file3.txt")), 1);
    // Then deletes the odd ones from the end, checking that deleting in reverse works too.
    for (int i = n - 1; i > 0; i -= 2)
        sel.Delete(QStringLiteral("file%1.txt").arg(i));
    QCOMPARE(sel.GetCount(), 0);
    const qint64 used = KVThreadProcessorMs() - start;
    // The budget is compared with the difference of two KVThreadProcessorMs readings. The value is
    // printed if it is exceeded.
    QVERIFY2(used < 30000, qPrintable(QString::number(used)));
}

void tst_KVSelectedFiles::workingList()
{
    TKVFileList list;
    TKVFileItem *item = list.Add(QStringLiteral("a.txt"), 1, 0, 0);
    TKVWorkingFileList work;
    // A path may be added with an item or, as on the next line, without one, in which case Objects
    // returns nullptr.
    work.Files.Add(QStringLiteral("/tmp/a.txt"), item);
    work.Files.Add(QStringLiteral("/tmp/A.txt"));
    work.NewNames << QStringLiteral("b.txt") << QStringLiteral("B.txt");
    QCOMPARE(work.Files.Count(), 2);
    QCOMPARE(work.Files.Objects(0), item);
    QCOMPARE(work.Files.Objects(1), nullptr);
    QCOMPARE(work.Files.IndexOf(u"/tmp/A.txt"), 1);
    // IndexOf is case-sensitive: "/tmp/a.TXT" matches neither stored path.
    QCOMPARE(work.Files.IndexOf(u"/tmp/a.TXT"), -1);
    QCOMPARE(work.Files.Texts(), (QStringList{"/tmp/a.txt", "/tmp/A.txt"}));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, work.Files.Strings(2));
    work.Files.Clear();
    QVERIFY(work.Files.IsEmpty());
}

QTEST_GUILESS_MAIN(tst_KVSelectedFiles)
#include "tst_KVSelectedFiles.moc"
