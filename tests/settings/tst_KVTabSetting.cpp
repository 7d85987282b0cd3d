/*
 * Checks the saved tab lists of each pane. TKVTabSetting(2) holds one list of lines per pane, each
 * line a caption and a path separated by a tab, and SaveToFile writes them under a header with a
 * "[TabN]" marker before each pane's lines. LoadFromFile sorts lines into panes by those markers,
 * replaces what was in memory, rewrites an older form in the current one, and ends cleanly on
 * damaged bytes. MakeLine builds a line from a caption and a path and refuses what could not be
 * read back.
 */
#include "settings/KVSettingsFile.h"
#include "settings/KVTabSetting.h"
#include "support/KVTestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVTabSetting : public QObject
{
    Q_OBJECT
private slots:
    void savesPanesInOrder();
    void readsPaneLines_data();
    void readsPaneLines();
    void captionStartingWithTabMarkerRoundTrips();
    void unstorableLinesAreLeftOut();
    void olderFormIsRewritten();
    void missingFileKeepsTabs();
    void hostileFilesEnd_data();
    void hostileFilesEnd();

private:
    static QStringList lines(const QString &path)
    {
        QStringList l;
        KVLoadUnicodeLines(path, l);
        return l;
    }
    static void write(const QString &path, const QStringList &l) { QVERIFY(KVSaveUnicodeLines(path, l)); }
};

void tst_KVTabSetting::savesPanesInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.save");
    TKVTabSetting t(2);
    t.Add(0, QStringLiteral("A\t/a"));
    t.Add(0, QStringLiteral("B\t/b"));
    QVERIFY(t.SaveToFile(path));
    // An empty pane still gets its marker: here [Tab1] with nothing after it.
    QCOMPARE(lines(path), QStringList({"KORVABINETABS.VER1", "[Tab0]", "A\t/a", "B\t/b", "[Tab1]"}));
    TKVTabSetting u(2);
    // Loading replaces each pane, so this stale line in pane 1 is gone afterwards.
    u.Add(1, QStringLiteral("stale\t/s"));
    QVERIFY(u.LoadFromFile(path));
    QCOMPARE(u.GetTabs(0), t.GetTabs(0));
    QCOMPARE(u.Count(1), 0);
    QCOMPARE(u.GetTab(0, 1), QStringLiteral("B\t/b"));
}

void tst_KVTabSetting::readsPaneLines_data()
{
    QTest::addColumn<QStringList>("file");
    QTest::addColumn<QStringList>("pane0");
    QTest::addColumn<QStringList>("pane1");
    const QString h = QStringLiteral("KORVABINETABS.VER1");
    QTest::newRow("lines before any pane line")
        << QStringList{h, "x\t/x", "[Tab1]", "y\t/y"} << QStringList{"x\t/x"} << QStringList{"y\t/y"};
    QTest::newRow("bare marker is a tab line")
        << QStringList{h, "[Tab", "", "[Tab1]"} << QStringList{"[Tab"} << QStringList{};
    QTest::newRow("unknown pane dropped")
        << QStringList{h, "[Tab7]", "z\t/z", "[Tab0]", "a\t/a"} << QStringList{"a\t/a"} << QStringList{};
    QTest::newRow("marker not a number is a tab line")
        << QStringList{h, "[Tab1]", "[Tabx]"} << QStringList{} << QStringList{"[Tabx]"};
}

void tst_KVTabSetting::readsPaneLines()
{
    QFETCH(QStringList, file);
    QFETCH(QStringList, pane0);
    QFETCH(QStringList, pane1);
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.save");
    write(path, file);
    TKVTabSetting t(2);
    QVERIFY(t.LoadFromFile(path));
    QCOMPARE(t.GetTabs(0), pane0);
    QCOMPARE(t.GetTabs(1), pane1);
}

void tst_KVTabSetting::captionStartingWithTabMarkerRoundTrips()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.save");
    TKVTabSetting t(2);
    // Lines whose caption begins like a marker must load back into pane 0 unchanged and leave pane
    // 1 empty.
    t.Add(0, TKVTabSetting::MakeLine(QStringLiteral("[Tab1]"), QStringLiteral("/srv/[Tab1]")));
    t.Add(0, TKVTabSetting::MakeLine(QStringLiteral("[Tab9] notes"), QStringLiteral("/srv/n")));
    QVERIFY(t.SaveToFile(path));
    TKVTabSetting u(2);
    QVERIFY(u.LoadFromFile(path));
    QCOMPARE(u.GetTabs(0), t.GetTabs(0));
    QCOMPARE(u.Count(1), 0);
}

void tst_KVTabSetting::unstorableLinesAreLeftOut()
{
    // In a caption, tabs and line breaks become blanks. In a path a tab is kept, but a line break
    // makes MakeLine return an empty string.
    QCOMPARE(TKVTabSetting::MakeLine(QStringLiteral("a\tb\nc"), QStringLiteral("/x/a\tb")),
             QStringLiteral("a b c\t/x/a\tb"));
    QCOMPARE(TKVTabSetting::MakeLine(QStringLiteral("a"), QStringLiteral("/x/a\nb")), QString());

    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.save");
    TKVTabSetting t(2);
    // These lines are added directly, without MakeLine. One holds a line break and the other is
    // exactly a marker, so either would change the panes when read back. SaveToFile leaves both
    // out, which leaves pane 0 empty.
    t.Add(0, QStringLiteral("evil\t/a\n[Tab1]"));
    t.Add(0, QStringLiteral("[Tab1]"));
    t.Add(1, QStringLiteral("ok\t/ok"));
    QVERIFY(t.SaveToFile(path));
    QCOMPARE(lines(path), QStringList({"KORVABINETABS.VER1", "[Tab0]", "[Tab1]", "ok\t/ok"}));
}

void tst_KVTabSetting::olderFormIsRewritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tabs.save");
    QFile::copy(QStringLiteral(KV_TEST_DATA "/tabs_old.save"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The file holds the older form; loading reads its two panes and rewrites the file in the
    // current form.
    TKVTabSetting t(2);
    QVERIFY(t.LoadFromFile(path));
    QCOMPARE(t.GetTabs(0), QStringList({"home\t/home/u", "etc\t/etc"}));
    QCOMPARE(t.GetTabs(1), QStringList({"usr\t/usr"}));
    QCOMPARE(lines(path), QStringList({"KORVABINETABS.VER1", "[Tab0]", "home\t/home/u", "etc\t/etc", "[Tab1]",
                                       "usr\t/usr"}));
}

void tst_KVTabSetting::missingFileKeepsTabs()
{
    QTemporaryDir dir;
    TKVTabSetting t(2);
    t.Add(1, QStringLiteral("k\t/k"));
    // A missing file loads without error and keeps the lines already in memory. Saving into a
    // folder that does not exist fails.
    QVERIFY(t.LoadFromFile(dir.filePath("none.save")));
    QCOMPARE(t.Count(1), 1);
    QVERIFY(!t.SaveToFile(dir.filePath("no/such/folder/tabs.save")));
}

void tst_KVTabSetting::hostileFilesEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("tabs");
    // Every row begins with a valid pane 0 holding one line. The count of pane 0 shows whether
    // what followed was taken as another line.
    const QString head = QStringLiteral("KORVABINETABS.VER1\r\n[Tab0]\r\na\t/x\r\n");
    // 4096 zero characters become a second line of pane 0.
    QTest::newRow("zeros") << KVUtf16File(head + QString(4096, QChar(0))) << 2;
    // A pane number past the range of panes drops the line after it instead of adding it to pane
    // 0.
    QTest::newRow("pane number past the range") << KVUtf16File(head + "[Tab999999999]\r\nb\t/y\r\n") << 1;
    QTest::newRow("unbalanced quotes") << KVUtf16File(head + "\"b\t/y\r\n") << 2;
    QTest::newRow("odd byte count") << KVUtf16File(head).append('\x07') << 1;
    // A million "[" characters are no marker and count as one line.
    QTest::newRow("huge line") << KVUtf16File(head + QString(1 << 20, u'[')) << 2;
    QTest::newRow("older form, unclosed section")
        << KVUtf16File("[Tabs0]\r\n" + QString(4096, QChar(0)) + "=x\r\n[Tabs1") << 1;
}

void tst_KVTabSetting::hostileFilesEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(int, tabs);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("tabs.save"), file));
    TKVTabSetting t(2);
    QVERIFY(t.LoadFromFile(dir.filePath("tabs.save")));
    QCOMPARE(t.Count(0), tabs);
}

QTEST_GUILESS_MAIN(tst_KVTabSetting)
#include "tst_KVTabSetting.moc"
