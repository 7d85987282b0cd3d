/*
 * Checks, row by row, how a file-name mask decides whether a name matches, and how a
 * semicolon-separated mask list picks the mask a name falls under. Each `_data` slot fills a
 * table, and Qt Test feeds its rows one at a time into the slot of the same name without the
 * suffix, which reads them back by column name through QFETCH. The rows pin down case folding,
 * whole extensions, the forms `*.`, `*.*` and `name.*`, and wildcard characters inside names.
 */
#include "panes/sources/NameMask.h"

#include <QtTest>

class tst_NameMask : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void filterLists_data();
    void filterLists();
};

void tst_NameMask::matches_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    // Unlike a plain wildcard match, `*.*` here also takes names with no dot and names that start
    // with one.
    QTest::newRow("*.* with extension") << "*.*"
                                        << "a.txt" << true;
    QTest::newRow("*.* without a dot") << "*.*"
                                       << "Makefile" << true;
    QTest::newRow("*.* hidden name") << "*.*"
                                     << ".bashrc" << true;
    QTest::newRow("* anything") << "*"
                                << "x.y.z" << true;
    QTest::newRow("extension ignores case") << "*.txt"
                                            << "README.TXT" << true;
    // With the next row, shows that an extension is compared as a whole, not as a prefix or suffix
    // of the name's tail.
    QTest::newRow("extension must be whole") << "*.txt"
                                             << "a.txt.bak" << false;
    QTest::newRow("extension is not a suffix of a longer one") << "*.tx"
                                                               << "a.txt" << false;
    QTest::newRow("question mark is one character") << "a??.dll"
                                                    << "abc.dll" << true;
    QTest::newRow("question mark never none") << "a??.dll"
                                              << "ab.dll" << false;
    // `readme.*` takes the bare name too, yet not a longer name that only starts with it.
    QTest::newRow("name.* matches the bare name") << "readme.*"
                                                  << "readme" << true;
    QTest::newRow("name.* matches with extension") << "readme.*"
                                                   << "README.md" << true;
    QTest::newRow("name.* not another name") << "readme.*"
                                             << "readme2" << false;
    // `*.` selects only names that contain no dot.
    QTest::newRow("*. lists names without a dot") << "*."
                                                  << "LICENSE" << true;
    QTest::newRow("*. skips names with a dot") << "*."
                                               << "a.b" << false;
    // A star may swallow any run, so the match must retry later positions when an earlier choice
    // leads nowhere.
    QTest::newRow("star in the middle backtracks") << "a*b*c"
                                                   << "axxbyybzc" << true;
    QTest::newRow("star in the middle fails") << "a*b*c"
                                              << "axxbyy" << false;
    QTest::newRow("literal name") << "core"
                                  << "Core" << true;
    // Case folding reaches beyond ASCII letters.
    QTest::newRow("non-Latin letters fold") << "ÄRGER*"
                                            << "ärger.txt" << true;
    // A backslash is compared as an ordinary character, not as an escape.
    QTest::newRow("backslash is a name character") << "a\\b"
                                                   << "a\\b" << true;
    // A star or question mark in the name is a plain character; only those in the mask are
    // wildcards.
    QTest::newRow("star in a name is matched by the mask's star") << "a*"
                                                                  << "a*b" << true;
    QTest::newRow("star in a name, mask star in the middle") << "a*c"
                                                             << "a*b*c" << true;
    QTest::newRow("question mark in a name is one character") << "a?b"
                                                              << "a?b" << true;
}

void tst_NameMask::matches()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    // A new mask is built for each row, so nothing carries over between rows.
    QCOMPARE(TKVNameMask(mask).Matches(name), expected);
}

void tst_NameMask::filterLists_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("first of two") << "*.exe;*.txt"
                                  << "a.exe" << 0;
    QTest::newRow("second of two") << "*.exe;*.txt"
                                   << "a.txt" << 1;
    // When several masks match, IndexOf gives the position of the earliest.
    QTest::newRow("both: the first counts") << "a*;*.txt"
                                            << "a.txt" << 0;
    QTest::newRow("none") << "*.exe;*.txt"
                          << "a.doc" << -1;
    // Blanks around each mask are trimmed and empty entries dropped before positions are counted,
    // so in `;;*.txt;` the mask `*.txt` is at index 0.
    QTest::newRow("blanks around masks") << "*.exe; *.txt "
                                         << "a.txt" << 1;
    QTest::newRow("empty masks dropped") << ";;*.txt;"
                                         << "a.txt" << 0;
    // An empty filter holds no masks and gives -1, the same as no match.
    QTest::newRow("empty filter lists no file") << ""
                                                << "a.txt" << -1;
}

void tst_NameMask::filterLists()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(TKVMaskList(filter).IndexOf(name), index);
}

// Uses a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(tst_NameMask)
#include "tst_NameMask.moc"
