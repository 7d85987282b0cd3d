// Folder comparison: rows over small trees (both sides, one side, time mode, case pairs, links,
// unreadable entries), a stop in the middle of a pair, sorting, and the report with hostile names.

#include "support/KVTestFiles.h"
#include "tools/compare/KVCompareReport.h"
#include "tools/compare/KVFolderCompare.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "shell/KVFileTypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

namespace {

// Builds a tree from lines: "name=content" a file ("@seconds" at the end sets its time), "name/"
// a folder, "name->target" a symbolic link, "name|" a FIFO.
bool makeTree(const QString &Root, const QStringList &Lines)
{
    // The root is made before any line is read, so an empty Lines list still leaves an existing,
    // empty folder, and a "name=" file can be written straight into it.
    QDir().mkpath(Root);
    for (const QString &line : Lines) {
        // The forms are tried in a fixed order: trailing slash, then "->", then trailing bar, and
        // anything else is a file. So "sub/f=1" becomes a file inside sub, and it must come after
        // "sub/" in the list.
        if (line.endsWith(u'/')) {
            if (!QDir().mkpath(Root + u'/' + line)) return false;
        } else if (line.contains(QLatin1String("->"))) {
            const QString name = line.section(QLatin1String("->"), 0, 0);
            // Everything after the first "->" is the target, taken verbatim. "ln->real" gives a
            // relative link that resolves inside the root; "d->nowhere" gives a link to nothing.
            if (!QFile::link(line.section(QLatin1String("->"), 1), Root + u'/' + name)) return false;
        } else if (line.endsWith(u'|')) {
            // chopped(1) drops the bar, so "p|" makes a FIFO named p. The FIFO is only created,
            // never opened.
            if (::mkfifo(QFile::encodeName(Root + u'/' + line.chopped(1)).constData(), 0600) != 0)
                return false;
        } else {
            // Content is everything after the first '=', so "f=a=b" holds "a=b". A line with no
            // '=' uses the whole line as its name and gets empty content.
            QString content = line.section(u'=', 1);
            // Without "@" both sides get this same time, so in time mode two such files never
            // differ by time.
            qint64 time = 1600000000;
            if (content.contains(u'@')) {
                // "f=one@1600000001" gives content "one" and time 1600000001; text after '@' that
                // is not a number yields 0.
                time = content.section(u'@', 1).toLongLong();
                content = content.section(u'@', 0, 0);
            }
            if (!KVWriteTestFile(Root + u'/' + line.section(u'=', 0, 0), content.toUtf8(), time))
                return false;
        }
    }
    return true;
}

// Each row becomes left, marker and right joined by bars, with a missing side left blank: "a|=|a"
// for a same pair, "b|<  |" for left only. The expected lists in the tests are spelled this way.
QStringList rowTexts(const std::vector<TKVCompareRow> &Rows)
{
    QStringList texts;
    for (const TKVCompareRow &row : Rows)
        texts << row.Left + u'|' + KVCompareMarker(row.Code) + u'|' + row.Right;
    return texts;
}

} // namespace

class tst_KVFolderCompare : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void namesNotUtf8();
    void bothEmpty();
    void stopInsidePair();
    void stopAfterRow();
    void sortByColumn();
    void report();
    void reportEscapesEverything();
};

// Each row gives both trees, whether subfolders are entered and whether contents (rather than
// times) decide, then the rows expected in result order.
void tst_KVFolderCompare::rows_data()
{
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("contents");
    QTest::addColumn<QStringList>("rows");
    // Hidden names are compared like any other, and ".hidden" sorts before "a".
    QTest::newRow("identical") << QStringList{"a=1", "b=22", ".hidden=x"}
                               << QStringList{"a=1", "b=22", ".hidden=x"} << false << true
                               << QStringList{".hidden|=|.hidden", "a|=|a", "b|=|b"};
    // Left-only and right-only names interleave in name order; they are not grouped by side.
    QTest::newRow("one side each, in one order")
        << QStringList{"b=1", "d=1"} << QStringList{"a=1", "c=1", "e=1"} << false << true
        << QStringList{"|  >|a", "b|<  |", "|  >|c", "d|<  |", "|  >|e"};
    // Right-only names that sort before the first pair are reported before it.
    QTest::newRow("only right before a pair") << QStringList{"c=1"} << QStringList{"a=1", "b=1", "c=1"}
                                              << false << true << QStringList{"|  >|a", "|  >|b", "c|=|c"};
    // Same size, with only the final byte different, so the comparison has to read to the end.
    QTest::newRow("last byte differs")
        << QStringList{"f=abcdef"} << QStringList{"f=abcdeX"} << false << true << QStringList{"f|< >|f"};
    QTest::newRow("sizes differ") << QStringList{"f=abc"} << QStringList{"f=abcd"} << false << true
                                  << QStringList{"f|< >|f"};
    // Pairing is case-exact, so "Readme" and "readme" give two one-sided rows, and the capital
    // sorts first.
    QTest::newRow("names differing in case do not pair")
        << QStringList{"Readme=1", "x=1"} << QStringList{"readme=1", "x=1"} << false << true
        << QStringList{"Readme|<  |", "|  >|readme", "x|=|x"};
    // With Recursive off, a folder pair is a single "=" row even though sub/f differs inside it.
    QTest::newRow("folder on both sides, not entered")
        << QStringList{"sub/", "sub/f=1"} << QStringList{"sub/", "sub/f=2"} << false << true
        << QStringList{"sub|=|sub"};
    // With Recursive on, the folder row comes first, followed by its entries with paths relative
    // to the root.
    QTest::newRow("folder on both sides, entered")
        << QStringList{"sub/", "sub/f=1", "sub/g=1"} << QStringList{"sub/", "sub/f=2", "sub/h=1"} << true
        << true << QStringList{"sub|=|sub", "sub/f|< >|sub/f", "sub/g|<  |", "|  >|sub/h"};
    // A folder on one side and a file of the same name on the other still pair, as different.
    QTest::newRow("folder against a file")
        << QStringList{"x/"} << QStringList{"x=1"} << false << true << QStringList{"x|< >|x"};
    // With CompareContents off only the time decides, so different contents at equal times count
    // as the same.
    QTest::newRow("time: same time, other content")
        << QStringList{"f=one@1600000000"} << QStringList{"f=two@1600000000"} << false << false
        << QStringList{"f|=|f"};
    QTest::newRow("time: other time, same content")
        << QStringList{"f=one@1600000000"} << QStringList{"f=one@1600000001"} << false << false
        << QStringList{"f|< >|f"};
    // ln exists only on the left and its subtree is not listed, even in recursive mode; real and
    // real/f still pair normally.
    QTest::newRow("link to a folder is not followed")
        << QStringList{"real/", "real/f=1", "ln->real"} << QStringList{"real/", "real/f=1"} << true << true
        << QStringList{"ln|<  |", "real|=|real", "real/f|=|real/f"};
    // Links pair by their own names and compare what they point to. Both targets hold "1", so ln
    // is "=" even though t and u are different names.
    QTest::newRow("links to files compare what they lead to")
        << QStringList{"t=1", "ln->t"} << QStringList{"u=1", "ln->u"} << false << true
        << QStringList{"ln|=|ln", "t|<  |", "|  >|u"};
    // A dangling link and a FIFO cannot be read, so each pair is different even though both sides
    // are built identically.
    QTest::newRow("unreadable files are never the same")
        << QStringList{"d->nowhere", "p|"} << QStringList{"d->nowhere", "p|"} << false << true
        << QStringList{"d|< >|d", "p|< >|p"};
    // Time mode does not change this: unreadable entries still come out different.
    QTest::newRow("unreadable files, by time")
        << QStringList{"d->nowhere", "p|"} << QStringList{"d->nowhere", "p|"} << false << false
        << QStringList{"d|< >|d", "p|< >|p"};
}

void tst_KVFolderCompare::rows()
{
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    QFETCH(bool, recursive);
    QFETCH(bool, contents);
    QFETCH(QStringList, rows);
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.filePath("L"), left));
    QVERIFY(makeTree(dir.filePath("R"), right));
    TKVFolderCompare compare;
    compare.LeftFolder = dir.filePath("L");
    compare.RightFolder = dir.filePath("R");
    compare.Recursive = recursive;
    compare.CompareContents = contents;
    QList<int> percents;
    // One call per row is collected; the checks below need the call count to equal the row count,
    // the last percent to be 100, and the percents never to go down.
    compare.OnRow = [&](const TKVCompareRow &, int Percent) { percents << Percent; };
    std::vector<TKVCompareRow> result;
    QVERIFY(compare.Run(result));
    QCOMPARE(rowTexts(result), rows);
    QCOMPARE(percents.size(), rows.size());
    // last() is safe here because every data row expects at least one row, and the size check
    // above already matched.
    QCOMPARE(percents.last(), 100);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
}

void tst_KVFolderCompare::namesNotUtf8()
{
    // A Latin-1 name is a byte that is no UTF-8: it still pairs and its contents are still read.
    QTemporaryDir dir;
    // The name is written through raw bytes rather than a QString, so the 0xE9 byte reaches the
    // disk unchanged; O_EXCL fails on any leftover file.
    for (const char *side : {"L", "R"}) {
        QVERIFY(QDir(dir.path()).mkdir(side));
        const QByteArray path = QFile::encodeName(dir.filePath(side)) + "/caf\xE9";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "same", 4), ssize_t(4));
        ::close(fd);
    }
    TKVFolderCompare compare;
    compare.LeftFolder = dir.filePath("L");
    compare.RightFolder = dir.filePath("R");
    std::vector<TKVCompareRow> rows;
    QVERIFY(compare.Run(rows));
    QCOMPARE(rows.size(), size_t(1));
    // A "same" result shows both files were opened and read through their non-UTF-8 names.
    QCOMPARE(rows[0].Code, int(ccSame));
    // The shown name is whatever KVDecodeName makes of the bytes, not a UTF-8 reading.
    QCOMPARE(rows[0].Left, KVDecodeName(QByteArray("caf\xE9")));
}

// Despite the test's name, only the right folder is missing. Run must fail and leave the vector it
// was given unchanged.
void tst_KVFolderCompare::bothEmpty()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.filePath("L"), {}));
    TKVFolderCompare compare;
    compare.LeftFolder = dir.filePath("L");
    compare.RightFolder = dir.filePath("missing");
    // A stale row placed beforehand; the size check below shows a failing Run does not clear it.
    std::vector<TKVCompareRow> rows = {{"old", ccSame, "old"}};
    QVERIFY(!compare.Run(rows));
    QCOMPARE(rows.size(), size_t(1));
}

void tst_KVFolderCompare::stopInsidePair()
{
    QTemporaryDir dir;
    // A 1 MiB pair on both sides; the test needs at least three OnIdle calls while this pair is
    // compared.
    const QByteArray big(1 << 20, 'z');
    for (const char *side : {"L", "R"}) {
        // The names sort a, big, c, so big is compared after a's row and before c.
        QVERIFY(KVWriteTestFile(dir.filePath(QStringLiteral("%1/a").arg(side)), "same"));
        QVERIFY(KVWriteTestFile(dir.filePath(QStringLiteral("%1/big").arg(side)), big));
        QVERIFY(KVWriteTestFile(dir.filePath(QStringLiteral("%1/c").arg(side)), "same"));
    }
    TKVFolderCompare compare;
    compare.LeftFolder = dir.filePath("L");
    compare.RightFolder = dir.filePath("R");
    bool inBig = false;
    int idle = 0;
    // inBig turns true when a's row is reported and false on any later row, so idle calls are
    // counted only while big is in progress.
    compare.OnRow = [&](const TKVCompareRow &Row, int) { inBig = Row.Left == u"a"; };
    // Stop is pressed while the big pair's blocks are compared.
    compare.OnIdle = [&] {
        // idle is never reset; the third idle after a's row sets the stop.
        if (inBig && ++idle == 3) compare.Stopped = true;
    };
    std::vector<TKVCompareRow> rows;
    // A stop still returns true. The interrupted pair is kept as "?" (not compared), and c is
    // never reached.
    QVERIFY(compare.Run(rows));
    QCOMPARE(rowTexts(rows), (QStringList{"a|=|a", "big|?|big"}));
    // KVCompareCounts is indexed by row code.
    QCOMPARE(KVCompareCounts(rows)[ccNotCompared], 1);
    QCOMPARE(KVCompareCounts(rows)[ccSame], 1);
}

void tst_KVFolderCompare::stopAfterRow()
{
    QTemporaryDir dir;
    QVERIFY(makeTree(dir.filePath("L"), {"a=1", "b=1", "c=1"}));
    QVERIFY(makeTree(dir.filePath("R"), {"a=1", "b=2"}));
    TKVFolderCompare compare;
    compare.LeftFolder = dir.filePath("L");
    compare.RightFolder = dir.filePath("R");
    // Setting Stopped during b's report keeps b's row but prevents c's.
    compare.OnRow = [&](const TKVCompareRow &Row, int) {
        if (Row.Left == u"b") compare.Stopped = true;
    };
    std::vector<TKVCompareRow> rows;
    QVERIFY(compare.Run(rows));
    QCOMPARE(rowTexts(rows), (QStringList{"a|=|a", "b|< >|b"}));
    // A new run starts afresh.
    compare.OnRow = nullptr;
    // rows still holds two entries and Stopped was left true. Getting three rows afterwards shows
    // Run resets both itself.
    QVERIFY(compare.Run(rows));
    QCOMPARE(rows.size(), size_t(3));
}

void tst_KVFolderCompare::sortByColumn()
{
    // One row of each code, plus a second same row and a second right-only row, in no particular
    // order.
    const std::vector<TKVCompareRow> rows = {{"b", ccDifferent, "b"}, {"", ccOnlyRight, "a"},
                                             {"c", ccOnlyLeft, ""},   {"a2", ccSame, "a2"},
                                             {"bb", ccSame, "bb"},    {"", ccOnlyRight, "0"}};
    // clang-format off
    const struct { int Column; QStringList Order; } cases[] = {
        {0, {"b|< >|b", "|  >|a", "c|<  |", "a2|=|a2", "bb|=|bb", "|  >|0"}},
        {1, {"|  >|a", "|  >|0", "a2|=|a2", "b|< >|b", "bb|=|bb", "c|<  |"}},
        {2, {"a2|=|a2", "bb|=|bb", "b|< >|b", "c|<  |", "|  >|a", "|  >|0"}},
        {3, {"c|<  |", "|  >|0", "|  >|a", "a2|=|a2", "b|< >|b", "bb|=|bb"}},
    };
    // clang-format on
    for (const auto &c : cases) {
        // Each case sorts its own copy, starting from the same input order. Column 0 keeps that
        // order; 1 sorts by left name; 2 sorts by code (same, different, left only, right only); 3
        // sorts by right name. Ties keep input order, so the two right-only rows with empty left
        // names stay a then 0.
        std::vector<TKVCompareRow> sorted = rows;
        KVSortCompareRows(sorted, c.Column);
        QCOMPARE(rowTexts(sorted), c.Order);
    }
}

void tst_KVFolderCompare::report()
{
    const std::vector<TKVCompareRow> rows = {{"same.txt", ccSame, "same.txt"},
                                             {"a<b>&\"c'.txt", ccDifferent, "a<b>&\"c'.txt"},
                                             {"left only", ccOnlyLeft, ""},
                                             {"", ccOnlyRight, "sub/right only"}};
    // The folder name holds '<' and '&', and the output must match the stored fixture byte for
    // byte.
    const QByteArray bytes = KVCompareReportBytes("/home/u/<left> & co", "/home/u/right", rows);
    QCOMPARE(bytes, KVReadTestFile(KVFixturePath(KV_TEST_DATA, "compare-report.html")));

    QTemporaryDir dir;
    const QString path = dir.filePath("compare result.html");
    // The saved file must hold exactly the bytes that KVCompareReportBytes returns.
    QVERIFY(KVSaveCompareReport(path, "/home/u/<left> & co", "/home/u/right", rows));
    QCOMPARE(KVReadTestFile(path), bytes);
    QString error;
    // The parent folder does not exist, so saving fails and fills the optional error text.
    QVERIFY(!KVSaveCompareReport(dir.filePath("missing/r.html"), "/l", "/r", rows, &error));
    QVERIFY(!error.isEmpty());
}

void tst_KVFolderCompare::reportEscapesEverything()
{
    // Names that try to close the cell, open a script, or hold characters XML cannot carry.
    const QString hostile = QStringLiteral("</td><script>alert(\"x\")</script>&amp;\x01\xDC80'");
    // The name appears as the left of one row and the right of another. It is also passed as both
    // folder names below, four places in all.
    const std::vector<TKVCompareRow> rows = {{hostile, ccOnlyLeft, ""}, {"", ccNotCompared, hostile}};
    const QByteArray bytes = KVCompareReportBytes(hostile, hostile, rows);
    // No raw markup from the name may survive into the page.
    QVERIFY(!bytes.contains("<script"));
    QVERIFY(!bytes.contains("alert(\""));
    // The page still carries the style for not-compared rows.
    QVERIFY(bytes.contains(".notcompared {"));
    // The page is well-formed XML, and reading it back gives the names as they were shown.
    QXmlStreamReader reader(bytes);
    // Collects the text of every td, including text inside any child elements.
    QStringList cells;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"td")
            cells << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // A parse error here would mean markup or a forbidden character reached the output unescaped.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Expected cell text: U+0001 and the lone surrogate U+DC80 each become U+FFFD, while tags,
    // quotes and "&amp;" stay as literal text.
    const QString shown =
        QString(hostile).replace(QChar(1), QChar(0xFFFD)).replace(QChar(0xDC80), QChar(0xFFFD));
    QVERIFY(cells.contains(shown));
    // Four cells hold the name: the two folder names and the two row names.
    QCOMPARE(cells.count(shown), 4);
}

// Only a core application is created; no GUI is needed.
QTEST_GUILESS_MAIN(tst_KVFolderCompare)
#include "tst_KVFolderCompare.moc"
