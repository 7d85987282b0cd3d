/*
 * Checks the shell's text helpers: reading integers and sizes, trimming, splitting and rebuilding
 * command lines, joining paths, replacing text without regard to case, splitting lines, wrapping,
 * exploding on a separator and finding the name part of a path. Each slot has a _data slot whose
 * rows QtTest runs one at a time, and each row is named for the case it covers. The slots share no
 * state, so they may run in any order.
 */
#include "shell/KVTextUtils.h"

#include <QtTest>
#include <limits>

using namespace Korvabine;

class tst_KVTextUtils : public QObject
{
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
    void strToSize_data();
    void strToSize();
    void trims_data();
    void trims();
    void splitCommand_data();
    void splitCommand();
    void joinCommandReadsBack_data();
    void joinCommandReadsBack();
    void pathJoins_data();
    void pathJoins();
    void replace_data();
    void replace();
    void splitLines_data();
    void splitLines();
    void wrapText_data();
    void wrapText();
    void explode_data();
    void explode();
    void fileName_data();
    void fileName();
};

// -1 is the default handed to WStrToIntDef, so rows expecting -1 are refused text. Reading stops
// at the first non-digit, as in "12abc" → 12. Only base 10 is read: "0x10" reads "0" and stops at
// x, and "010" gives 10.
void tst_KVTextUtils::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("signed") << "-17" << -17;
    QTest::newRow("leading blank and tab") << " \t7" << 7;
    QTest::newRow("digits then text") << "12abc" << 12;
    QTest::newRow("no digits") << "abc" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("sign only") << "-" << -1;
    QTest::newRow("no hex") << "0x10" << 0;
    QTest::newRow("no octal") << "010" << 10;
    QTest::newRow("32 bits kept") << "4294967295" << -1;
    QTest::newRow("too large") << "99999999999" << -1;
    // U+0663 is a digit to Unicode but not here; the check below asks IsNum the same.
    QTest::newRow("arabic-indic digits are no digits") << QString::fromUtf16(u"\u0663") << -1;
}

void tst_KVTextUtils::strToInt()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(WStrToIntDef(text, -1), expected);
    // IsNum accepts only the ASCII digits 0 to 9.
    QVERIFY(IsNum(u'0') && IsNum(u'9') && !IsNum(u'a') && !IsNum(QChar(0x0663)));
}

// Units are powers of 1024 and are matched without regard to case, with or without a blank: 1440
// KB = 1440 × 1024 = 1474560, and 10 mb = 10 × 1048576 = 10485760. Every refused text gives 0: no
// leading digit, a leading blank, or a value past qint64.
void tst_KVTextUtils::strToSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("KB") << "1440 KB" << qint64(1474560);
    QTest::newRow("lower-case mb") << "10 mb" << qint64(10485760);
    QTest::newRow("GB glued") << "5GB" << qint64(5) * 1073741824;
    QTest::newRow("bare") << "1440" << qint64(1440);
    QTest::newRow("unit alone") << "GB" << qint64(0);
    QTest::newRow("None") << "None" << qint64(0);
    QTest::newRow("leading blank") << " 5 MB" << qint64(0);
    // GB is looked for before MB, so "1 MB GB" reads as 1 × 1073741824.
    QTest::newRow("GB wins over MB") << "1 MB GB" << qint64(1073741824);
    QTest::newRow("overflow") << "99999999999999 GB" << qint64(0);
    // The largest qint64 is taken whole, while one more, and any larger run, gives 0 instead of
    // wrapping.
    QTest::newRow("largest count") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    QTest::newRow("one past the range") << "9223372036854775808" << qint64(0);
    QTest::newRow("digit run past the range") << "9223372036854775809" << qint64(0);
    // A run of 400 nines overflows many times over before the unit is reached; it must still give
    // 0.
    QTest::newRow("long digit run") << QString(400, u'9') + " KB" << qint64(0);
}

void tst_KVTextUtils::strToSize()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(StrToSize(text), expected);
}

// Only the blank character is trimmed; tabs and inner blanks stay.
void tst_KVTextUtils::trims_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("both");
    QTest::newRow("both sides") << "  abcd "
                                << "  abcd"
                                << "abcd";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("tabs are not blanks") << "\tx\t "
                                         << "\tx\t"
                                         << "\tx\t";
    QTest::newRow("inner blanks kept") << " a b "
                                       << " a b"
                                       << "a b";
}

void tst_KVTextUtils::trims()
{
    QFETCH(QString, text);
    QFETCH(QString, right);
    QFETCH(QString, both);
    // Both functions change their argument in place as well as returning it, so each gets its own
    // copy, and the copies are checked afterwards.
    QString a = text, b = text;
    QCOMPARE(KVTrimRight(a), right);
    QCOMPARE(a, right);
    QCOMPARE(WTrim(b), both);
    QCOMPARE(b, both);
}

// The program is the quoted part, or the text up to the first blank or tab. The parameters are the
// rest, with outer blanks trimmed and inner quotes kept. Inside quotes a doubled quote reads as
// one, and an unclosed quote takes the rest of the line.
void tst_KVTextUtils::splitCommand_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("params");
    QTest::newRow("quoted path with blanks") << "\"/opt/My App/run\" -x \"a b\""
                                             << "/opt/My App/run"
                                             << "-x \"a b\"";
    QTest::newRow("no blank, no quote") << "/usr/bin/kate"
                                        << "/usr/bin/kate"
                                        << "";
    QTest::newRow("blank separated") << "kate  file.txt "
                                     << "kate"
                                     << "file.txt";
    QTest::newRow("unclosed quote") << "\"/opt/a b"
                                    << "/opt/a b"
                                    << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // The one reader of program lines: blanks around a line never make its program empty.
    QTest::newRow("leading blank") << " kate x"
                                   << "kate"
                                   << "x";
    QTest::newRow("doubled quote inside") << "\"/tmp/a\"\"b/tool\" -x"
                                          << "/tmp/a\"b/tool"
                                          << "-x";
    QTest::newRow("tab after the program") << "kate\tx"
                                           << "kate"
                                           << "x";
}

void tst_KVTextUtils::splitCommand()
{
    QFETCH(QString, line);
    QFETCH(QString, program);
    QFETCH(QString, params);
    // Both outputs start as "stale", so each row proves they are overwritten, also when the result
    // is empty.
    QString p = "stale", q = "stale";
    SplitCommand(line, &p, &q);
    QCOMPARE(p, program);
    QCOMPARE(q, params);
    SplitCommand(line, nullptr, &q); // either output may be left out
    QCOMPARE(q, params);
}

// Whatever JoinCommand writes, SplitCommand must read back as the same program and parameters. The
// rows put quotes at the start, the end, inside, or make the name all quotes.
void tst_KVTextUtils::joinCommandReadsBack_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("params");
    QTest::newRow("quote inside") << "/tmp/a\"b/tool"
                                  << "-x";
    QTest::newRow("quote first and last") << "\"x\""
                                          << "";
    QTest::newRow("blanks") << "/opt/my tool/run"
                            << "\"a b\" c";
    QTest::newRow("only quotes") << "\"\"\""
                                 << "-y";
}

void tst_KVTextUtils::joinCommandReadsBack()
{
    QFETCH(QString, program);
    QFETCH(QString, params);
    QString p, q;
    SplitCommand(JoinCommand(program, params), &p, &q);
    QCOMPARE(p, program);
    QCOMPARE(q, params);
}

// KVJoinPath always puts one slash between the parts, except after the root, even before an
// absolute name ("/home/u//etc/x"). KVAbsolutePath keeps an absolute name as it is. KVQtPath puts
// "./" before a name that starts with ":" and leaves other names alone.
void tst_KVTextUtils::pathJoins_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");
    QTest::addColumn<QString>("absolute");
    QTest::addColumn<QString>("forQt"); // the name as QFileInfo must be given it
    // A leading ":" is a Qt resource to QDir and QFileInfo; here it is a name like any other.
    QTest::newRow("colon name") << "/home/u"
                                << ":notes.txt"
                                << "/home/u/:notes.txt"
                                << "/home/u/:notes.txt"
                                << "./:notes.txt";
    QTest::newRow("root folder") << "/"
                                 << "a"
                                 << "/a"
                                 << "/a"
                                 << "a";
    QTest::newRow("absolute name") << "/home/u"
                                   << "/etc/x"
                                   << "/home/u//etc/x"
                                   << "/etc/x"
                                   << "/etc/x";
}

void tst_KVTextUtils::pathJoins()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QTEST(KVJoinPath(folder, name), "joined");
    QTEST(KVAbsolutePath(folder, name), "absolute");
    QTEST(KVQtPath(name), "forQt");
    // In these rows the answer is true exactly when the name starts with a slash.
    QCOMPARE(KVIsAbsolutePath(name), name.startsWith('/'));
}

// The search ignores case, and replaced text is not searched again: "aa" with a → aa gives "aaaa"
// rather than growing for ever. An empty search text leaves the text as it was.
void tst_KVTextUtils::replace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    QTest::newRow("case ignored") << "$(programdir)/x;$(PROGRAMDIR)/y"
                                  << "$(PROGRAMDIR)"
                                  << "/opt/k"
                                  << "/opt/k/x;/opt/k/y";
    QTest::newRow("not found") << "abc"
                               << "x"
                               << "y"
                               << "abc";
    QTest::newRow("no rescan of the replacement") << "aa"
                                                  << "a"
                                                  << "aa"
                                                  << "aaaa";
    QTest::newRow("match at the end") << "xab"
                                      << "AB"
                                      << "-"
                                      << "x-";
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "y"
                                << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b"
                                << "";
    // 3000 characters ahead of the match show that no length limit cuts the text or the search.
    const QString big = QString(3000, u'a') + "%P";
    QTest::newRow("longer than 2047 characters")
        << big << "%p" << QString(100, u'b') << QString(3000, u'a') + QString(100, u'b');
}

void tst_KVTextUtils::replace()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceStrW(text, find, with), expected);
}

// Widths come from the measure passed in, here UTF-16 units. A line breaks at a blank if it can,
// dropping the blank; else just after a slash, which stays on the line; else at the width. Traced
// at width 8: "The /usr" is too wide, so "The"; the path splits after "/usr/" and "local/";
// "abcdefghij" has neither, so it is cut to "abcdefgh". Text that fits keeps its own CR LF.
void tst_KVTextUtils::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // in UTF-16 units
    QTest::addColumn<QString>("wrapped");
    QTest::newRow("fits, kept as written") << "ab cd\r\nef" << 5 << "ab cd\r\nef";
    QTest::newRow("blanks first, then slashes, then anywhere")
        << "The /usr/local/share/x abcdefghij ok" << 8 << "The\n/usr/\nlocal/\nshare/x\nabcdefgh\nij ok";
    // Each e with its combining accent is two units, so two fill 4 > 3, and every line holds one;
    // the accent is never split from its letter.
    QTest::newRow("an accent stays with its letter")
        << "e\u0301e\u0301e\u0301" << 3 << "e\u0301\ne\u0301\ne\u0301";
    // A slash at the very start would leave an empty line, so the cut falls at the width: "/ab".
    QTest::newRow("a slash at the start is no break") << "/abcdef" << 3 << "/ab\ncde\nf";
}

void tst_KVTextUtils::wrapText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, wrapped);
    QCOMPARE(KVWrapText(text, width, [](const QString &L) { return int(L.size()); }), wrapped);
}

// Empty items are kept, a trailing separator adds an empty last item, and empty text gives one
// empty item. The list starts as {"old"} to show that Explode replaces its contents instead of
// appending.
void tst_KVTextUtils::explode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("empty middle") << "a;;b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing") << "a;" << QStringList{"a", ""};
    QTest::newRow("empty text") << "" << QStringList{""};
    QTest::newRow("no separator") << "abc" << QStringList{"abc"};
}

void tst_KVTextUtils::explode()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QStringList list{"old"};
    Explode(text, u';', list);
    QCOMPARE(list, items);
}

// The name is what follows the last '/' or '\\'. A trailing separator is skipped, so "/pub/dir/"
// gives "dir/" with its separator, and "/" alone gives "/".
void tst_KVTextUtils::fileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("remote") << "/pub/file.txt"
                            << "file.txt";
    QTest::newRow("backslash") << "dir\\sub\\f"
                               << "f";
    QTest::newRow("no separator") << "name"
                                  << "name";
    QTest::newRow("trailing separator kept") << "/pub/dir/"
                                             << "dir/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_KVTextUtils::fileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(FTPPathFindFileName(path), name);
    // The position form must select the same name as the string form.
    QCOMPARE(path.mid(FTPPathFindFileNamePos(path)), name);
}

// CR, LF and CR LF each end a line, and a final break adds no empty line. Empty text gives no
// lines at all, unlike Explode, which gives one empty item.
void tst_KVTextUtils::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR, LF and CR LF") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final break adds no line") << "a\r\n" << QStringList{"a"};
    QTest::newRow("empty lines kept") << "\n\na" << QStringList{"", "", "a"};
    QTest::newRow("empty text") << "" << QStringList{};
}

void tst_KVTextUtils::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(KVSplitLines(text), lines);
}

QTEST_GUILESS_MAIN(tst_KVTextUtils)
#include "tst_KVTextUtils.moc"
