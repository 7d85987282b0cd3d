/*
 * Checks the history of destination folders: how Add merges paths and stamps each use, how
 * DeletePath and Sort act on the list, how a stored date is parsed, and how LoadFromFile and
 * SaveToFile read and write a tab-separated file under a header line. Each test builds a fresh
 * TKVDestPathHistory, often writes a file into a QTemporaryDir first, and reads the entries back
 * through GetCount and GetDest. Loading appends to what is already in memory, so some tests add an
 * entry before they load.
 */
#include "settings/KVDestPathHistory.h"
#include "settings/KVSettingsFile.h"
#include "support/KVTestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVDestPathHistory : public QObject
{
    Q_OBJECT
private slots:
    void addCountsOnePathOnce();
    void deleteFindsRootsToo();
    void sortOrders();
    void strToDateTime_data();
    void strToDateTime();
    void loadSkipsOldAndBrokenLines();
    void saveDropsMissingAndUnstorableFolders();
    void olderFormIsRewritten();
    void hostileFilesEnd_data();
    void hostileFilesEnd();

private:
    // Reads a saved file back through the same loader the settings code uses; its return value is
    // not checked, so the comparisons on the lines are what catch an unreadable file.
    static QStringList lines(const QString &path)
    {
        QStringList l;
        KVLoadUnicodeLines(path, l);
        return l;
    }
    // Formats a time the way the file stores it, to the second, so two stamps compare equal even
    // when the times differ in milliseconds the file does not keep.
    static QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")); }
};

void tst_KVDestPathHistory::addCountsOnePathOnce()
{
    TKVDestPathHistory h;
    // A trailing separator is dropped before comparing, so these two calls hit one entry with a
    // use count of 2. The path that differs only in case is another folder, the root "/" is kept,
    // and the empty path is ignored, which leaves 3 entries in the order they were first added.
    h.Add(QStringLiteral("/srv/Work/"));
    h.Add(QStringLiteral("/srv/Work"));
    h.Add(QStringLiteral("/srv/work")); // another folder
    h.Add(QStringLiteral("/"));
    h.Add(QString());
    QCOMPARE(h.GetCount(), 3);
    QCOMPARE(h.GetDest(0)->Path, QStringLiteral("/srv/Work"));
    QCOMPARE(h.GetDest(0)->UseCount, 2);
    QCOMPARE(h.GetDest(2)->Path, QStringLiteral("/"));
    // Add stamps LastUse with the current time; five seconds leaves room for a slow run.
    QVERIFY(qAbs(h.GetDest(2)->LastUse.secsTo(QDateTime::currentDateTime())) < 5);
}

void tst_KVDestPathHistory::deleteFindsRootsToo()
{
    TKVDestPathHistory h;
    h.Add(QStringLiteral("/"));
    h.Add(QStringLiteral("/a"));
    // DeletePath matches paths the way Add does, so "/a/" finds "/a". The root is found as well,
    // and both deletions empty the list.
    h.DeletePath(QStringLiteral("/a/"));
    h.DeletePath(QStringLiteral("/"));
    QCOMPARE(h.GetCount(), 0);
}

void tst_KVDestPathHistory::sortOrders()
{
    TKVDestPathHistory h;
    for (const char *p : {"/five", "/one", "/three"})
        h.Add(QString::fromLatin1(p));
    // Entries sit at their insertion indexes: 0 is /five, 1 is /one and 2 is /three. /five gets 5
    // uses and /three 3, while /one keeps the single use Add gave it but has a last use one day
    // ahead.
    h.GetDest(0)->UseCount = 5;
    h.GetDest(2)->UseCount = 3;
    h.GetDest(1)->LastUse = QDateTime::currentDateTime().addDays(1);
    h.Sort(dpsMostUsed);
    QCOMPARE(h.GetDest(0)->Path, QStringLiteral("/one"));
    QCOMPARE(h.GetDest(2)->Path, QStringLiteral("/five"));
    // After the sort /five is at index 2. Its last use moves one day back, so the latest-used
    // order puts /one (a day ahead) first and /five (a day back) last.
    h.GetDest(2)->LastUse = QDateTime::currentDateTime().addDays(-1);
    h.Sort(dpsLatestUsed);
    QCOMPARE(h.GetDest(0)->Path, QStringLiteral("/one"));
    QCOMPARE(h.GetDest(2)->Path, QStringLiteral("/five"));
    // 7 matches none of the sort order values; the call must still leave /one at the front.
    h.Sort(7);
    QCOMPARE(h.GetDest(0)->Path, QStringLiteral("/one"));
}

void tst_KVDestPathHistory::strToDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    // 29 February exists in 2024 but not in 2023, so the same text with the other year must give
    // an invalid QDateTime. Valid results are in local time.
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 5, 9), Qt::LocalTime);
    QTest::newRow("written form") << "2024/02/29 23:05:09" << t;
    // The separators are not checked: dashes, a T and dots read the same as slashes, a blank and
    // colons.
    QTest::newRow("other separators") << "2024-02-29T23.05.09" << t;
    QTest::newRow("no such day") << "2023/02/29 23:05:09" << QDateTime();
    QTest::newRow("too short") << "2024/02/29" << QDateTime();
    QTest::newRow("letters") << "2024/ab/29 23:05:09" << QDateTime();
}

void tst_KVDestPathHistory::strToDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(KVStrToDateTime(text), expected);
}

void tst_KVDestPathHistory::loadSkipsOldAndBrokenLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("history_dest.save");
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(KVSaveUnicodeLines(path, {"KORVABINEDEST.VER1", "/recent\t4\t" + stamp(now.addDays(-59)),
                                      "/old\t9\t" + stamp(now.addDays(-61)), "/nocount\t\t" + stamp(now),
                                      "/two fields\t3", "/four\t1\t" + stamp(now) + "\tx",
                                      "\"/quoted\" dir\t2\t" + stamp(now), "/recent\t1\t" + stamp(now),
                                      "/baddate\t1\tyesterday"}));
    TKVDestPathHistory h;
    // This entry stays first, because LoadFromFile appends the file's entries instead of replacing
    // the list.
    h.Add(QStringLiteral("/kept"));
    QVERIFY(h.LoadFromFile(path));
    QStringList got;
    for (int i = 0; i < h.GetCount(); ++i)
        got << h.GetDest(i)->Path + "=" + QString::number(h.GetDest(i)->UseCount);
    QCOMPARE(got, QStringList({"/kept=1", "/recent=4", "/nocount=1", "\"/quoted\" dir=2", "/recent=1"}));
    QCOMPARE(stamp(h.GetDest(1)->LastUse), stamp(now.addDays(-59)));
    // A missing file is no error: the call succeeds and the five entries stay.
    QVERIFY(h.LoadFromFile(dir.filePath("missing")));
    QCOMPARE(h.GetCount(), 5);
}

void tst_KVDestPathHistory::saveDropsMissingAndUnstorableFolders()
{
    QTemporaryDir dir;
    QDir d(dir.path());
    // Real folders whose names hold a tab or a line break are created here. Their absence from the
    // file then comes from the file's tab- and line-based form, not from the folder being missing.
    for (const char *name : {"here", "tab\there", "line\nbreak"})
        QVERIFY(d.mkdir(QString::fromLatin1(name)));
    TKVDestPathHistory h;
    h.Add(d.filePath("here"));
    h.Add(d.filePath("gone"));
    h.Add(d.filePath("tab\there"));
    h.Add(d.filePath("line\nbreak"));
    h.Add(d.filePath("here"));
    const QString path = d.filePath("history_dest.save");
    // Only "here" is written out of the four entries: "gone" does not exist and the other two hold
    // a tab or a line break. Its count of 2 comes from the two Add calls.
    QVERIFY(h.SaveToFile(path));
    const QStringList l = lines(path);
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.at(0), QStringLiteral("KORVABINEDEST.VER1"));
    QCOMPARE(l.at(1), d.filePath("here") + "\t2\t" + stamp(h.GetDest(0)->LastUse));
    QCOMPARE(h.GetCount(), 4); // memory keeps them all

    TKVDestPathHistory back;
    QVERIFY(back.LoadFromFile(path));
    QCOMPARE(back.GetCount(), 1);
    QCOMPARE(back.GetDest(0)->UseCount, 2);
}

void tst_KVDestPathHistory::olderFormIsRewritten()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("srv/a"));
    const QString path = dir.filePath("history_dest.save");
    // The older form names folders of its own machine; point them into the test folder.
    QVERIFY(KVSaveUnicodeLines(path, {dir.filePath("srv/a") + "=3", dir.filePath("srv/b") + "=x"}));
    // The older form holds path=count with no header, and a count that is not a number reads as 1.
    // Loading rewrites the file in the current form. srv/b does not exist, so the rewritten file
    // holds only the header and srv/a, while memory keeps both entries.
    TKVDestPathHistory h;
    QVERIFY(h.LoadFromFile(path));
    QCOMPARE(h.GetCount(), 2);
    QCOMPARE(h.GetDest(0)->UseCount, 3);
    QCOMPARE(h.GetDest(1)->UseCount, 1);
    const QStringList l = lines(path);
    QCOMPARE(l.size(), 2);
    QCOMPARE(l.at(0), QStringLiteral("KORVABINEDEST.VER1"));
    QVERIFY(l.at(1).startsWith(dir.filePath("srv/a") + "\t3\t"));
}

void tst_KVDestPathHistory::hostileFilesEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count");
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // Every row starts with the header and a valid /a entry, so /a must survive whatever follows.
    // The count shows whether the damaged line after it was still taken.
    const QString head = QStringLiteral("KORVABINEDEST.VER1\r\n/a\t3\t") + now + "\r\n";
    // 4096 zero characters make up a path; with a valid count and stamp after it, the line is
    // kept, which gives 2.
    QTest::newRow("zeros") << KVUtf16File(head + QString(4096, QChar(0)) + "\t1\t" + now) << 2;
    QTest::newRow("unbalanced quotes") << KVUtf16File(head + "\"/b\t1\t" + now + "\r\n") << 2;
    // A count of over a million nines fits no integer, yet the line is still expected to load.
    QTest::newRow("huge use count") << KVUtf16File(head + "/b\t" + QString(1 << 20, u'9') + "\t" + now +
                                                   "\r\n")
                                    << 2;
    // Neither the impossible date nor the line ending in a zero character in place of a date gives
    // an entry.
    QTest::newRow("broken dates") << KVUtf16File(head + "/b\t1\t9999/99/99 99:99:99\r\n/c\t1\t" +
                                                 QString(QChar(0)))
                                  << 1;
    // A stray byte after the UTF-16 text leaves half a character, which must be ignored without
    // losing /a.
    QTest::newRow("odd byte count") << KVUtf16File(head).append('\x07') << 1;
    // A million tabs make a single line of far too many fields, and it is dropped.
    QTest::newRow("huge line") << KVUtf16File(head + QString(1 << 20, u'\t')) << 1;
}

void tst_KVDestPathHistory::hostileFilesEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(int, count);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("history_dest.save"), file));
    TKVDestPathHistory h;
    QVERIFY(h.LoadFromFile(dir.filePath("history_dest.save")));
    QCOMPARE(h.GetCount(), count);
    QCOMPARE(h.GetDest(0)->Path, QStringLiteral("/a"));
}

QTEST_GUILESS_MAIN(tst_KVDestPathHistory)
#include "tst_KVDestPathHistory.moc"
