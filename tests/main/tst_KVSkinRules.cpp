/*
 * Tests the pure layout and parsing helpers behind the window's skin. These cover where toolbar
 * buttons go and which ones yield on a narrow bar, how a menu caption splits into prefix, text and
 * key hint, and the width of the key column. They also cover the skin values read from a file,
 * with their defaults, and how a toolbar icon's file is found. Each helper is fed tables of inputs
 * and compared with exact numbers, so the rows work as traced examples. Only the partial skin
 * fixture is read from disk: the icon lookup gets file existence from a callback.
 */
#include "main/KVSkinRules.h"

#include "core/KVFileSkin.h"

#include <QSet>
#include <QtTest>

using namespace Korvabine;

namespace {
// The first field is true for a separator and the second for right alignment. Any letter other
// than s or S counts as a button.
QList<TKVToolPlaceItem> ToolItems(const QString &Kinds)
{
    // "b" a button, "s" a separator; upper case aligns right.
    QList<TKVToolPlaceItem> items;
    for (QChar c : Kinds)
        items.append({c.toLower() == u's', c.isUpper()});
    return items;
}
} // namespace

class tst_KVSkinRules : public QObject
{
    Q_OBJECT
private slots:
    void toolbarPlaces_data();
    void toolbarPlaces();
    void toolbarAnchors();
    void toolbarNarrow_data();
    void toolbarNarrow();
    void captions_data();
    void captions();
    void shortcutColumn();
    void skinDefaultsFromFixture();
    void iconFile_data();
    void iconFile();
};

void tst_KVSkinRules::toolbarPlaces_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("client");
    QTest::addColumn<QList<int>>("lefts");
    QTest::addColumn<QList<int>>("widths");
    // Two right-aligned buttons of 32 on 800: they end 4 pixels before the right margin of 6.
    QTest::newRow("two right") << "BB" << 800 << QList<int>{722, 758} << QList<int>{32, 32};
    // Left items step by their width plus 4: the button sits at 4, the separator at 4+32+4 = 40,
    // and the next button at 40+15+4 = 59.
    QTest::newRow("separator is 15") << "bsb" << 800 << QList<int>{4, 40, 59} << QList<int>{32, 15, 32};
    // Right items take no room from the left run, and the result keeps model order. The left items
    // still fall at 4, 40 and 59, while the right button sits at 758.
    QTest::newRow("left and right mixed")
        << "bBsb" << 800 << QList<int>{4, 758, 40, 59} << QList<int>{32, 32, 15, 32};
    // Counting from the right, the button sits at 800-6-36 = 758 and the separator before it at
    // 758-15-4 = 739.
    QTest::newRow("right separator") << "SB" << 800 << QList<int>{739, 758} << QList<int>{15, 32};
    QTest::newRow("nothing") << "" << 800 << QList<int>{} << QList<int>{};
}

void tst_KVSkinRules::toolbarPlaces()
{
    QFETCH(QString, kinds);
    QFETCH(int, client);
    QFETCH(QList<int>, lefts);
    QFETCH(QList<int>, widths);
    // The arguments after the client width are 4, then 6, then the top of 4, then a button width
    // and height of 32. Every place must carry that top and height.
    const QList<TKVToolPlace> places = KVPlaceToolButtons(ToolItems(kinds), client, 4, 6, 4, 32, 32);
    QCOMPARE(places.size(), lefts.size());
    for (int i = 0; i < places.size(); ++i) {
        QCOMPARE(places[i].Left, lefts[i]);
        QCOMPARE(places[i].Width, widths[i]);
        QCOMPARE(places[i].Top, 4);
        QCOMPARE(places[i].Height, 32);
    }
}

void tst_KVSkinRules::toolbarAnchors()
{
    // The fifth argument gives Top 7 and the last gives Height 30. The sixth gives a width of 40,
    // so the right button steps back 40+4 = 44 from 800-6.
    const QList<TKVToolPlace> places = KVPlaceToolButtons(ToolItems("bB"), 800, 4, 6, 7, 40, 30);
    QVERIFY(!places[0].AnchorRight);
    QVERIFY(places[1].AnchorRight);
    QCOMPARE(places[1].Left, 800 - 6 - 44);
    QCOMPARE(places[1].Top, 7);
    QCOMPARE(places[1].Height, 30);
}

void tst_KVSkinRules::toolbarNarrow_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("client");
    QTest::addColumn<QString>("hidden"); // one letter per button: "h" hidden, "-" shown
    // Left: 4..36 and 40..72; each right button takes 36 from the right margin of 6.
    QTest::newRow("room for all") << "bbBB" << 200 << "----";
    // At 154 the right buttons sit at 154-6-36 = 112 and 112-36 = 76. The left run ends at 72,
    // plus a gap of 4, so 76 just fits.
    QTest::newRow("exactly room for all") << "bbBB" << 154 << "----";
    // One pixel less moves the right button that comes first in model order, the one further left,
    // to 75, so it hides while the last one stays.
    QTest::newRow("first right yields") << "bbBB" << 153 << "--h-";
    // At 117 even the last right button lands at 117-6-36 = 75, so it hides as well.
    QTest::newRow("both right yield") << "bbBB" << 117 << "--hh";
    // With no left items, the last button at 80-6-36 = 38 stays shown, while the other one, at 2,
    // hides.
    QTest::newRow("right only, narrow") << "BB" << 80 << "h-";
    QTest::newRow("right only, tiny") << "BB" << 40 << "hh";
    // The left separator and button take 4..19 and 23..55, so the right button at 90-6-36 = 48
    // hides even though it comes first in the list.
    QTest::newRow("right before left in model order") << "Bsb" << 90 << "h--";
}

void tst_KVSkinRules::toolbarNarrow()
{
    QFETCH(QString, kinds);
    QFETCH(int, client);
    QFETCH(QString, hidden);
    const QList<TKVToolPlace> places = KVPlaceToolButtons(ToolItems(kinds), client, 4, 6, 4, 32, 32);
    QString seen;
    for (const TKVToolPlace &place : places)
        seen += place.Hidden ? u'h' : u'-';
    QCOMPARE(seen, hidden);
    // At any width no two shown buttons share a pixel, and only right-aligned ones yield.
    for (int width = 0; width <= 400; ++width) {
        // The sweep starts at width 0. When it fails, the message names the width and the two
        // indexes of the clashing items.
        const QList<TKVToolPlace> all = KVPlaceToolButtons(ToolItems("bsbBsB"), width, 4, 6, 4, 32, 32);
        for (int i = 0; i < all.size(); ++i) {
            QVERIFY(!all[i].Hidden || all[i].AnchorRight);
            for (int j = i + 1; j < all.size(); ++j) {
                if (all[i].Hidden || all[j].Hidden) continue;
                // Two spans are apart when one ends at or before the point where the other begins,
                // so edges that touch still pass.
                const bool apart =
                    all[i].Left + all[i].Width <= all[j].Left || all[j].Left + all[j].Width <= all[i].Left;
                QVERIFY2(apart, qPrintable(QStringLiteral("width %1: %2 and %3").arg(width).arg(i).arg(j)));
            }
        }
    }
}

void tst_KVSkinRules::captions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::newRow("prefix and hint") << "&Q. Open/Execute\tEnter"
                                     << ""
                                     << "&Q."
                                     << "Open/Execute"
                                     << "Enter";
    // A key passed in replaces the hint after the tab. Without a tab, as in the next row, the key
    // alone fills the shortcut.
    QTest::newRow("own key replaces the hint") << "&Q. Open/Execute\tEnter"
                                               << "Ctrl+O"
                                               << "&Q."
                                               << "Open/Execute"
                                               << "Ctrl+O";
    QTest::newRow("key without a hint") << "&C. Copy To..."
                                        << "F5"
                                        << "&C."
                                        << "Copy To..."
                                        << "F5";
    // The prefix keeps three characters, here "&", "1" and a space, and the second space is
    // dropped from the text.
    QTest::newRow("digit prefix") << "&1  Column"
                                  << ""
                                  << "&1 "
                                  << "Column"
                                  << "";
    // The hint is a single backslash, escaped in the C++ literal.
    QTest::newRow("backslash hint") << "&Z. Go to Root\t\\"
                                    << ""
                                    << "&Z."
                                    << "Go to Root"
                                    << "\\";
    // Neither "&Close Tab" nor the bare "&Q." of a later row gives a prefix, so the whole caption
    // stays as the text.
    QTest::newRow("plain mnemonic") << "&Close Tab"
                                    << ""
                                    << ""
                                    << "&Close Tab"
                                    << "";
    QTest::newRow("no ampersand") << "Work Folder &1"
                                  << ""
                                  << ""
                                  << "Work Folder &1"
                                  << "";
    QTest::newRow("short") << "&Q."
                           << ""
                           << ""
                           << "&Q."
                           << "";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "";
}

void tst_KVSkinRules::captions()
{
    QFETCH(QString, caption);
    QFETCH(QString, key);
    QFETCH(QString, prefix);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    const TKVMenuCaption c = KVParseMenuCaption(caption, key);
    QCOMPARE(c.Prefix, prefix);
    QCOMPARE(c.Text, text);
    QCOMPARE(c.Shortcut, shortcut);
}

void tst_KVSkinRules::shortcutColumn()
{
    // A menu without any key hint still has a column of 8 + 14.
    QCOMPARE(KVShortcutColumnWidth(0), 22);
    QCOMPARE(KVShortcutColumnWidth(5), 22);
    // The rows fit a text width raised to at least 8 and then increased by 14: 5 becomes 8+14 =
    // 22, and 40 gives 40+14 = 54.
    QCOMPARE(KVShortcutColumnWidth(40), 54);
}

void tst_KVSkinRules::skinDefaultsFromFixture()
{
    TKVFileSkin skin;
    QStringList complaints;
    // Any complaint about the fixture fails the test, so the partial skin must be accepted without
    // one.
    skin.OnInvalidSkin = [&](const QString &Text) { complaints << Text; };
    const QString folder = QStringLiteral(KV_TEST_DATA "/skin/partial");
    skin.LoadFromFile(folder + "/conf.ini");
    QVERIFY(complaints.isEmpty());
    // Values that differ from the defaults checked below, such as a button width of 24 against 32,
    // come from the fixture. Image names come back joined to the skin folder, and unnamed images
    // stay empty.
    const TKVWindowSkin s = KVReadWindowSkin(skin);
    QCOMPARE(s.tbheight, 51);
    QCOMPARE(s.tbtopoffset, 4);
    QCOMPARE(s.tbbtnheight, 32);
    QCOMPARE(s.tbbtnwidth, 24);
    QCOMPARE(s.tbtext, quint32(0x0000FF)); // red in the low byte
    QCOMPARE(s.bbkeytext, quint32(0x00FF00));
    QCOMPARE(s.vbback, quint32(0));
    QCOMPARE(s.vbbtnimgs, QDir(folder).filePath("strip.png"));
    QCOMPARE(s.vbthumb, QDir(folder).filePath("vertthumb.png"));
    QVERIFY(s.tbbackimg.isEmpty());
    QVERIFY(s.bbbackimg.isEmpty());

    // No skin file at all: every default.
    TKVFileSkin none;
    const TKVWindowSkin d = KVReadWindowSkin(none);
    QCOMPARE(d.tbheight, 51);
    QCOMPARE(d.tbbtnwidth, 32);
    QCOMPARE(d.tbtext, quint32(0xC0C0C0));
}

void tst_KVSkinRules::iconFile_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    const QString skin = "/prog/skin/black";
    QTest::newRow("skin folder") << "$(SKINDIR)/copy.png" << QStringList{skin + "/copy.png"}
                                 << skin + "/copy.png";
    QTest::newRow("macro in any case")
        << "$(skindir)/copy.png" << QStringList{skin + "/copy.png"} << skin + "/copy.png";
    // When the named file is absent, the result falls back to tb_noimage.png in the skin folder.
    // When that file is absent too, the result is an empty string.
    QTest::newRow("missing falls back")
        << "$(SKINDIR)/copy.png" << QStringList{skin + "/tb_noimage.png"} << skin + "/tb_noimage.png";
    QTest::newRow("both missing") << "$(SKINDIR)/copy.png" << QStringList{} << "";
    QTest::newRow("absolute path") << "/icons/a.png" << QStringList{"/icons/a.png"} << "/icons/a.png";
    // An empty icon gives an empty result even though the fallback file is present.
    QTest::newRow("no icon") << "" << QStringList{skin + "/tb_noimage.png"} << "";
}

void tst_KVSkinRules::iconFile()
{
    QFETCH(QString, icon);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    // Only the listed paths count as present, so the lookup never touches the disk.
    const QSet<QString> present(files.begin(), files.end());
    QCOMPARE(KVToolIconFile(icon, "/prog/skin/black", [&](const QString &P) { return present.contains(P); }),
             expected);
}

QTEST_MAIN(tst_KVSkinRules)
#include "tst_KVSkinRules.moc"
