/*
 * Tests the editable rows behind the favourite-folders organiser. Each slot's key text must
 * survive a round trip through the shortcut parser. Scripted edits (rename, set path, delete, move
 * up or down) on rows loaded from a TKVFolderFavorites must give the expected slots. Each case
 * fills favourites from "index|name|path" strings, loads them into TKVFavoriteRows and runs the
 * steps through Run. It then compares slots through SlotsOf before and after Save.
 */
#include "main/KVFavoriteRows.h"

#include "commands/KVKeyTexts.h"
#include "settings/KVFolderFavorites.h"

#include <QtTest>

using namespace Korvabine;

namespace {

// Slots written "index|name|path".
QStringList SlotsOf(const TKVFolderFavorites &F)
{
    // Empty slots are skipped, and the loop's index order sets the string order. So the result
    // equals a row's list only when exactly those slots hold something.
    QStringList out;
    for (int i = 0; i < F.GetCount(); ++i)
        if (!F.IsEmpty(i))
            out << QStringLiteral("%1|%2|%3").arg(i).arg(F.GetItems(i).Name, F.GetItems(i).Path);
    return out;
}

// Runs one operation "name|row|argument"; a leading "!" expects it to be refused.
bool Run(TKVFavoriteRows &Rows, QString Op)
{
    // Stripping the "!" first leaves both kinds of step in the same "name|row|argument" form.
    const bool refused = Op.startsWith(QLatin1Char('!'));
    if (refused) Op.remove(0, 1);
    const QStringList f = Op.split(QLatin1Char('|'));
    // A missing field turns into an empty string through value() and into 0 through toInt(). So
    // "up|0" and "rename|12|" both parse.
    const int row = f.value(1).toInt();
    const QString arg = f.value(2);
    // Delete reports nothing and counts as done. An unknown operation name returns false and fails
    // the test.
    bool done = true;
    if (f[0] == QLatin1String("rename"))
        done = Rows.Rename(row, arg);
    else if (f[0] == QLatin1String("path"))
        done = Rows.SetPath(row, arg);
    else if (f[0] == QLatin1String("del"))
        Rows.Delete(row);
    else if (f[0] == QLatin1String("up"))
        done = Rows.Up(row);
    else if (f[0] == QLatin1String("down"))
        done = Rows.Down(row);
    else
        return false;
    // True when the outcome matches the expectation: done without "!", or refused with it.
    return done != refused;
}

} // namespace

class tst_KVFavoriteRows : public QObject
{
    Q_OBJECT
private slots:
    void keyTexts();
    void edits_data();
    void edits();
};

// Every favourite key is written as the shortcut list writes keys, so the organiser, the menus and
// the key lists show one form.
void tst_KVFavoriteRows::keyTexts()
{
    // A key text that the parser reads differently, or cannot read, breaks the round trip for that
    // slot.
    for (int slot = 0; slot < TKVFavoriteRows::Count; ++slot) {
        const QString text = KVFavoriteKeyText(slot);
        QCOMPARE(ShortCutToStr(StrToShortCut(text)), text);
    }
}

void tst_KVFavoriteRows::edits_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QStringList>("after");
    // Slots 0 and 12 are filled and all others are empty; most rows start from this pair.
    const QStringList two{"0|Home|/home/u", "12|Data|/data"};
    // clang-format off
    QTest::newRow("nothing changed") << two << QStringList{} << two;
    // A name set on an empty row without a path is dropped on Save. Emptying a name clears the
    // whole slot.
    QTest::newRow("a name without a path is not saved") << two << QStringList{"rename|5|Music"} << two;
    QTest::newRow("a name emptied empties the slot") << two << QStringList{"rename|12|"} << QStringList{"0|Home|/home/u"};
    QTest::newRow("renamed") << two << QStringList{"rename|0|Start"} << QStringList{"0|Start|/home/u", "12|Data|/data"};
    // A path set on an unnamed row names it after the last folder, ignoring a trailing slash. So
    // /data/Music/ gives Music, and / keeps / as its name.
    QTest::newRow("a folder for an empty row names it")
        << QStringList{} << QStringList{"path|4|/data/Music/"} << QStringList{"4|Music|/data/Music/"};
    QTest::newRow("the root is named by its path") << QStringList{} << QStringList{"path|3|/"} << QStringList{"3|/|/"};
    QTest::newRow("a named row keeps its name")
        << two << QStringList{"path|0|/srv"} << QStringList{"0|Home|/srv", "12|Data|/data"};
    QTest::newRow("a name then a folder")
        << QStringList{} << QStringList{"rename|7|Mine", "path|7|/x/y"} << QStringList{"7|Mine|/x/y"};
    // Moving a row changes its slot number and so its key. Home at 0 moved down lands in 1, and
    // Data at 12 moved up as row 12 and then as row 11 ends at 10.
    QTest::newRow("slot 0 moved down takes the next key")
        << two << QStringList{"down|0"} << QStringList{"1|Home|/home/u", "12|Data|/data"};
    QTest::newRow("up swaps with the row above")
        << two << QStringList{"up|12", "up|11"} << QStringList{"0|Home|/home/u", "10|Data|/data"};
    // Each refused step sits at an edge: row 0 has nothing above, row 19 nothing below, -1 is no
    // selection and 20 is past the last row. Deleting row -1 is accepted and changes nothing.
    QTest::newRow("up on the first row, down on the last, none selected")
        << two << QStringList{"!up|0", "!down|19", "!up|-1", "!down|-1", "!rename|20|x", "del|-1"} << two;
    QTest::newRow("deleted") << two << QStringList{"del|12"} << QStringList{"0|Home|/home/u"};
    // Tabs and line breaks are refused in both names and paths. An empty path for an empty row is
    // refused too.
    QTest::newRow("a tab or line break cannot be stored")
        << two << QStringList{"!rename|0|a\tb", "!rename|0|a\nb", "!path|0|/a\nb", "!path|5|/x/a\tb", "!path|5|"} << two;
    // Save does not require the folder to exist.
    QTest::newRow("a missing folder is still saved")
        << QStringList{"2|Gone|/nonexistent/gone"} << QStringList{} << QStringList{"2|Gone|/nonexistent/gone"};
    // clang-format on
}

void tst_KVFavoriteRows::edits()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, ops);
    QFETCH(QStringList, after);
    TKVFolderFavorites favorites;
    for (const QString &s : before) {
        const QStringList f = s.split(QLatin1Char('|'));
        favorites.Add(f[0].toInt(), f[1], f[2]);
    }
    TKVFavoriteRows rows;
    rows.Load(favorites);
    for (const QString &op : ops)
        QVERIFY2(Run(rows, op), qPrintable(op));
    // Until Save the favourites stay as they were.
    QCOMPARE(SlotsOf(favorites), before);
    rows.Save(favorites);
    QCOMPARE(SlotsOf(favorites), after);
    // After Save, slot 3 carries index 3 whether it is filled or empty.
    QCOMPARE(favorites.GetItems(3).Index, 3);
}

QTEST_GUILESS_MAIN(tst_KVFavoriteRows)
#include "tst_KVFavoriteRows.moc"
