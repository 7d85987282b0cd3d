/*
 * Tests the text side of label markup on plain strings: the b, i, u and cRRGGBB tags with their
 * closing forms, and the lt, gt and amp entities. The markup is parsed into styled runs, stripped
 * to plain text, escaped, measured, split into lines and wrapped. Parse results are compared
 * through Describe, a compact string of each run's style and text, so each row states a whole run
 * list on one line. Measuring and wrapping take a measure callback, which the tests replace with
 * fixed per-character figures or a character count, so results can be worked out by hand. The wrap
 * test also reparses each wrapped line on its own and checks that every shown character keeps its
 * style.
 */
#include "controls/KVLabelMarkup.h"

#include <QFontMetrics>
#include <QTest>

class tst_KVLabelMarkup : public QObject
{
    Q_OBJECT

private:
    // Runs as "'text'" with their style in front: b, i, u, #rrggbb.
    static QString Describe(const std::vector<TKVMarkupRun> &Runs)
    {
        QStringList Out;
        for (const TKVMarkupRun &R : Runs) {
            QString S;
            if (R.Style.Bold) S += 'b';
            if (R.Style.Italic) S += 'i';
            if (R.Style.Underline) S += 'u';
            // QColor::name() writes lower-case hex, which is why rows written with FF expect ff.
            if (R.Style.Color) S += QColor(*R.Style.Color).name();
            Out << S + '\'' + R.Text + '\'';
        }
        // Runs are joined with spaces; an empty run list gives an empty string, which the 'empty'
        // row relies on.
        return Out.join(' ');
    }

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("bold in the middle") << "A<b>B</b>C"
                                            << "'A' b'B' 'C'";
        // Tags match in any case, and a closing tag need not match the case of its opening tag.
        QTest::newRow("case-insensitive") << "<B><I>x</i></B>y"
                                          << "bi'x' 'y'";
        QTest::newRow("underline") << "<u>a</U>b"
                                   << "u'a' 'b'";
        QTest::newRow("colour and back") << "<cFF0000>red</c> rest"
                                         << "#ff0000'red' ' rest'";
        QTest::newRow("colour is red, green, blue") << "<c0080fF>x"
                                                    << "#0080ff'x'";
        // An invalid hex digit drops the whole tag but leaves the colour as it was, here none.
        QTest::newRow("bad digits keep colour, tag eaten") << "<cZZ0000>x"
                                                           << "'x'";
        QTest::newRow("sign is no digit") << "<c+12345>x"
                                          << "'x'";
        QTest::newRow("short colour tag drops only <") << "<c12>"
                                                       << "'c12>'";
        // The first </c> goes back to 010203, and the second leaves 010203 in place, so 'c' and
        // 'd' end up in one run.
        QTest::newRow("nested colour restores the last one") << "<c010203>a<c0a0b0c>b</c>c</c>d"
                                                             << "#010203'a' #0a0b0c'b' #010203'cd'";
        // A </c> with no colour tag before it is removed and changes nothing.
        QTest::newRow("end colour without tag") << "a</c>b"
                                                << "'ab'";
        // Unlike KVMarkupTextOnly, the parser keeps an unknown tag as text, brackets included.
        QTest::newRow("unknown tag is text") << "a<x>b"
                                             << "'a<x>b'";
        // Entities match in any case; &amp;lt; decodes to '&lt;' and is not decoded a second time.
        QTest::newRow("entities stand for brackets") << "&lt;b&GT;&amp;lt;"
                                                     << "'<b>&lt;'";
        QTest::newRow("lone ampersand") << "a & b"
                                        << "'a & b'";
        QTest::newRow("empty") << ""
                               << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QCOMPARE(Describe(KVParseMarkup(text)), runs);
    }

    void parseStartsFromFontStyle()
    {
        TKVMarkupStyle Bold;
        Bold.Bold = true;
        // The start style comes from the font, so a closing </b> with no opening tag turns bold
        // off.
        QCOMPARE(Describe(KVParseMarkup("a</b>b", Bold)), QString("b'a' 'b'"));
    }

    void textOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::newRow("any tag goes") << "a<x y>b"
                                      << "ab";
        // A '<' with no closing '>' is dropped on its own, and the text after it is kept.
        QTest::newRow("open bracket alone goes") << "a<b"
                                                 << "ab";
        QTest::newRow("entity any case") << "&GT;"
                                         << ">";
        // Tags are removed first and entities decoded once, so '&lt;b&gt;' ends as a literal '<b>'
        // that stays in the result.
        QTest::newRow("tags and entities") << "<b>&lt;b&gt;</b> <cFF0000>x</c>"
                                           << "<b> x";
        QTest::newRow("escaped ampersand") << "&amp;lt;"
                                           << "&lt;";
        QTest::newRow("unknown entity kept") << "&quot;"
                                             << "&quot;";
    }
    void textOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QCOMPARE(KVMarkupTextOnly(text), plain);
    }

    void escapedNamesShowAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("brackets") << "a<b>c.txt";
        QTest::newRow("entity-looking") << "x&lt;y&gt;&amp;.txt";
        QTest::newRow("colour-looking") << "<cFF0000>";
        QTest::newRow("emoji and accents") << QString::fromUtf8("caf\u00e9 <\U0001F600>");
    }
    void escapedNamesShowAsWritten()
    {
        QFETCH(QString, name);
        const QString Escaped = KVEscapeLabelText(name);
        // The escaped name holds no bracket, so it cannot form a tag; both the stripper and the
        // parser, inside a bold tag, give the original name back.
        QVERIFY(!Escaped.contains('<') && !Escaped.contains('>'));
        QCOMPARE(KVMarkupTextOnly(Escaped), name);
        QString Drawn;
        for (const TKVMarkupRun &R : KVParseMarkup("<b>" + Escaped + "</b>"))
            Drawn += R.Text;
        QCOMPARE(Drawn, name);
    }

    void graphemesStayWhole()
    {
        // U+0301 is a combining acute accent and U+1F3FD a skin-tone modifier; each must stay with
        // the character before it.
        const QString Text = QString::fromUtf8("e\u0301\U0001F44D\U0001F3FDx");
        QCOMPARE(KVGraphemes(Text),
                 QStringList({QString::fromUtf8("e\u0301"), QString::fromUtf8("\U0001F44D\U0001F3FD"), "x"}));
        QVERIFY(KVGraphemes(QString()).isEmpty());
    }

    void extentSumsCharacters()
    {
        QFont F("DejaVu Sans", 11);
        QFont B = F;
        B.setBold(true);
        const QFontMetrics Fm(F), Bm(B);
        const QSize Ext = KVMarkupExtent(F, "A<b>B</b>C");
        QCOMPARE(Ext.width(),
                 Fm.horizontalAdvance('A') + Bm.horizontalAdvance('B') + Fm.horizontalAdvance('C'));
        // The height is the tallest of the fonts the runs use, here the plain font and the bold
        // one.
        QCOMPARE(Ext.height(), std::max(Fm.height(), Bm.height()));
        // Underline and colour tags do not change the size; entities measure as their bracket.
        QCOMPARE(KVMarkupExtent(F, "<u>A</u><c00FF00>C</c>").width(),
                 Fm.horizontalAdvance('A') + Fm.horizontalAdvance('C'));
        QCOMPARE(KVMarkupExtent(F, "&lt;b&gt;").width(),
                 Fm.horizontalAdvance('<') + Fm.horizontalAdvance('b') + Fm.horizontalAdvance('>'));
        // With no characters the extent is 0 x 0; tags alone give no line height.
        QCOMPARE(KVMarkupExtent(F, "<b></b>"), QSize(0, 0));
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one") << "a" << QStringList{"a"};
        // A final break ends the last line rather than starting an empty one, and \r\n counts as
        // one break.
        QTest::newRow("final break adds nothing") << "a\n" << QStringList{"a"};
        QTest::newRow("mixed breaks") << "a\r\nb\rc\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty lines kept") << "\n\nx" << QStringList{"", "", "x"};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(KVSplitLines(text), lines);
    }

    void linesRect_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("lineSpace");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("lineHeight");
        // Fake measure: 13 high, 7 per character; an empty line is 0 x 0.
        QTest::newRow("three lines") << QStringList{"ab", "abcd", "a"} << 2 << QRect(0, 0, 28, 43) << 13;
        // In the three lines row, the widest line 'abcd' gives 4 * 7 = 28 and the height is 3 * 13
        // + 2 * 2 = 43; here the expected figures take the line height from the empty first line,
        // 0, so the height is just the two gaps of 3 = 6, while the width is still 21 from 'abc'.
        QTest::newRow("first line empty") << QStringList{"", "abc", "x"} << 3 << QRect(0, 0, 21, 6) << 0;
        QTest::newRow("one line") << QStringList{"abc"} << 5 << QRect(0, 0, 21, 13) << 13;
        // With no lines the rect is empty, and Height keeps the 10 it was given.
        QTest::newRow("no lines") << QStringList() << 2 << QRect() << 10;
    }
    void linesRect()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, lineSpace);
        QFETCH(QRect, rect);
        QFETCH(int, lineHeight);
        int Height = 10;
        // Height is passed in and out: it comes back as the line height found, and the lambda is
        // the fake measure.
        const QRect R = KVCalcLinesRect(
            lines, lineSpace,
            [](const QString &L) { return L.isEmpty() ? QSize(0, 0) : QSize(7 * int(L.size()), 13); },
            Height);
        QCOMPARE(R, rect);
        QCOMPARE(Height, lineHeight);
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // in characters shown
        QTest::addColumn<QString>("wrapped");
        QTest::newRow("fits, kept as written") << "aaa bbb\r\nccc" << 7 << "aaa bbb\r\nccc";
        QTest::newRow("broken at blanks") << "aaa bbb ccc" << 7 << "aaa bbb\nccc";
        QTest::newRow("own breaks stay") << "a\nbbb ccc" << 3 << "a\nbbb\nccc";
        // A word longer than the width is cut every 3 shown characters, and the blank at each
        // break is dropped.
        QTest::newRow("a long word is broken") << "x longword y" << 3 << "x\nlon\ngwo\nrd\ny";
        // '/usr/share/' is exactly 11 characters, so the break falls after its last slash and
        // 'doc/x' moves to the next line.
        QTest::newRow("a path breaks after a slash")
            << "see /usr/share/doc/x" << 11 << "see\n/usr/share/\ndoc/x";
        // &lt; counts as one character, so 'a&lt;b' fills 3; each new line reopens <b> because the
        // tag is still open.
        QTest::newRow("tags and entities stay whole")
            << "<b>a&lt;bcdef</b>" << 3 << "<b>a&lt;b\n<b>cde\n<b>f</b>";
        QTest::newRow("nested colours carried")
            << "<c0000FF>a <cFF0000>b c</c> d</c>" << 1
            << "<c0000FF>a\n<c0000FF><cFF0000>b\n<c0000FF><cFF0000>c</c>\n"
               "<c0000FF><c0000FF>d</c>";
        // Only shown characters count: '<b>aa</b> bb' is 5 wide and fits.
        QTest::newRow("tags cost nothing") << "<b>aa</b> bb" << 5 << "<b>aa</b> bb";
        QTest::newRow("style carried to the next line")
            << "<b>aa <i>bb</i> cc</b> dd" << 3 << "<b>aa\n<b><i>bb</i>\n<b>cc</b>\ndd";
        QTest::newRow("colour carried") << "<c0000FF>aa bb</c> cc" << 2 << "<c0000FF>aa\n<c0000FF>bb</c>\ncc";
        QTest::newRow("closed before the break") << "<u>aa</u> bb" << 2 << "<u>aa</u>\nbb";
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, wrapped);
        const QString result =
            KVWrapMarkup(text, width, [](const QString &L) { return int(KVMarkupTextOnly(L).size()); });
        QCOMPARE(result, wrapped);
        // Every shown character keeps its style across the breaks (blanks aside: one goes at a break).
        auto styled = [](const QStringList &Lines) {
            QList<QPair<QChar, TKVMarkupStyle>> out;
            for (const QString &line : Lines)
                for (const TKVMarkupRun &run : KVParseMarkup(line))
                    for (QChar c : run.Text)
                        if (c != u' ') out.append({c, run.Style});
            return out;
        };
        // Each line is parsed on its own, so the two lists match only if every open tag is
        // reopened at the start of a line.
        QVERIFY(styled(KVSplitLines(result)) == styled(KVSplitLines(text)));
    }
};

QTEST_MAIN(tst_KVLabelMarkup)
#include "tst_KVLabelMarkup.moc"
