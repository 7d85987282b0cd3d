// The multi-rename rules: what each does to a name, how it describes itself, and its preset line
// read back.

#include "tools/rename/KVRenameActions.h"

#include <QtTest>

#include <memory>

using namespace Korvabine;

// Tests the multi-rename rules by building each one from its preset line with
// TKVRenameAction::FromPresetLine and then checking what it does. A rule is first reset with
// DoAction(nullptr, false). After that, DoAction is applied to names in turn, or OptionToText
// writes the rule back out: false gives the preset line and true gives the text shown to the user.
// Most slots pair a _data table with a runner that reads each row. The round-trip, reading and
// range tables check that a line, once read and written, settles into one line that reads back the
// same. fieldSplitting tests the escapes of KVSplitPresetLine directly.
class tst_KVRenameActions : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void numberingCountsFromStart();
    void displayTexts_data();
    void displayTexts();
    void presetRoundTrip_data();
    void presetRoundTrip();
    void presetLinesRead_data();
    void presetLinesRead();
    void numbersOutOfRange_data();
    void numbersOutOfRange();
    void fieldSplitting_data();
    void fieldSplitting();
};

namespace {

// A rule from a short description: the kind's preset line, so that a table row reads like the file.
std::unique_ptr<TKVRenameAction> ruleOf(const QString &Line)
{
    // Takes ownership of the raw pointer from FromPresetLine, which gives null for a line of no
    // known kind (see presetLinesRead), so callers check the pointer before using it.
    return std::unique_ptr<TKVRenameAction>(TKVRenameAction::FromPresetLine(Line));
}

} // namespace

// Fields after the kind, as the rows show: insert is text;position;target, replace is
// find;replacement;mode;target, delete is from;to-delimiter;count;direction;target, case is
// mode;target, numbering is start;step;width;position;target, and extension is the new extension.
// Positions count from 1, so 'ins;X;5' on hello puts X before o, the fifth character. Only the
// part named by target (name or ext) changes.
void tst_KVRenameActions::rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("result");
    // clang-format off
    QTest::newRow("insert prefix")               << "ins;New_;first;name"   << "a.txt"      << false << "New_a.txt";
    // Position 10 is past the five characters of hello, so X goes at the end of the name part,
    // before .txt.
    QTest::newRow("insert past the end appends") << "ins;X;10;name"         << "hello.txt"  << false << "helloX.txt";
    QTest::newRow("insert before 5th")           << "ins;X;5;name"          << "hello.txt"  << false << "hellXo.txt";
    // readme has no extension, so inserting into ext creates one and adds the dot with it.
    QTest::newRow("insert into missing ext")     << "ins;bak;first;ext"     << "readme"     << false << "readme.bak";
    QTest::newRow("insert at 0 changes nothing") << "ins;X;0;name"          << "hello"      << false << "hello";
    // On a folder, target ext does not split at the dot: _old lands after the whole of my.dir and
    // no dot is added.
    QTest::newRow("insert into folder name")     << "ins;_old;last;ext"     << "my.dir"     << true  << "my.dir_old";
    // A leading dot does not start an extension: .bashrc is all name, so first puts x before its
    // dot.
    QTest::newRow("insert into dot file")        << "ins;x;first;name"      << ".bashrc"    << false << "x.bashrc";
    // The trailing dot of notes. survives unchanged after the insert at the start.
    QTest::newRow("insert keeps trailing dot")   << "ins;x;first;name"      << "notes."     << false << "xnotes.";
    // Matching ignores case: A finds both a and A in aAa, so All gives bbb, First changes only the
    // leading a, and Last changes only the final a.
    QTest::newRow("replace all")                 << "rep;A;b;All;name"      << "aAa.txt"    << false << "bbb.txt";
    QTest::newRow("replace first")               << "rep;A;b;First;name"    << "aAa.txt"    << false << "bAa.txt";
    QTest::newRow("replace last")                << "rep;A;b;Last;name"     << "aAa.txt"    << false << "aAb.txt";
    // Scanning resumes after each match: aaaa holds two aa pairs, each becomes a, giving aa.
    QTest::newRow("replace does not overlap")    << "rep;aa;a;All;name"     << "aaaa"       << false << "aa";
    // Inserted text is not searched again, so a to aa on aa stops at aaaa instead of growing
    // forever.
    QTest::newRow("replace grows without loop")  << "rep;a;aa;All;name"     << "aa"         << false << "aaaa";
    QTest::newRow("replace missing find")        << "rep;z;y;All;name"      << "abc.txt"    << false << "abc.txt";
    // An empty find matches nothing, so the name stays as it is.
    QTest::newRow("replace empty find")          << "rep;;y;All;name"       << "abc.txt"    << false << "abc.txt";
    QTest::newRow("replace in extension")        << "rep;JPEG;jpg;All;ext"  << "a.jpeg"     << false << "a.jpg";
    // Count mode: from the 2nd character b, forward 3 removes b, c and d, so abcdef becomes aef.
    QTest::newRow("delete 2 count 3 forward")    << "del;2;;3;forward;name" << "abcdef"     << false << "aef";
    // Backward goes from the start character toward the front: from d, the 4th, two go (d and c),
    // leaving abef.
    QTest::newRow("delete 4 count 2 backward")   << "del;4;;2;backward;name"<< "abcdef"     << false << "abef";
    // Backward from b with count 3 finds only b and a, so the cut stops at the first character and
    // leaves cdef.
    QTest::newRow("delete cut at first char")    << "del;2;;3;backward;name"<< "abcdef"     << false << "cdef";
    QTest::newRow("delete count 0")              << "del;2;;0;forward;name" << "abcdef"     << false << "abcdef";
    // A start past the six characters removes nothing.
    QTest::newRow("delete past the end")         << "del;9;;3;forward;name" << "abcdef"     << false << "abcdef";
    // An INT_MAX count from b removes everything from b on, leaving a, with no overflow in start
    // plus count.
    QTest::newRow("delete huge count")           << "del;2;;2147483647;forward;name" << "abcdef" << false << "a";
    // A quoted From is a delimiter. Forward, the count starts after the -, removing cd. Backward
    // (next row), the two characters before it go, bc.
    QTest::newRow("delete after delimiter")      << "del;\"-\";;2;forward;name"  << "ab-cdef" << false << "ab-ef";
    QTest::newRow("delete before delimiter")     << "del;\"-\";;2;backward;name" << "abc-de"  << false << "a-de";
    // When the delimiter is not in the name, nothing is removed in either direction.
    QTest::newRow("delete no delimiter fwd")     << "del;\"-\";;2;forward;name"  << "abcdef"  << false << "abcdef";
    QTest::newRow("delete no delimiter back")    << "del;\"-\";;2;backward;name" << "abcdef"  << false << "abcdef";
    // Count 0 with a to-delimiter deletes up to that delimiter. Forward from a, the _ stays
    // (_def). Backward from <last> (next row), the _ goes with def, leaving abc.
    QTest::newRow("delete to end delimiter")     << "del;1;_;0;forward;name"     << "abc_def" << false << "_def";
    QTest::newRow("delete last back to delim")   << "del;<last>;_;0;backward;name" << "abc_def" << false << "abc";
    // A missing end delimiter leaves the name whole rather than deleting to its end.
    QTest::newRow("delete missing end delim")    << "del;1;#;0;forward;name"     << "abc_def" << false << "abc_def";
    // <first> on the ext target starts at the j of jpeg, so removing two leaves eg.
    QTest::newRow("delete from first")           << "del;<first>;;2;forward;ext" << "a.jpeg"  << false << "a.eg";
    QTest::newRow("case upper")                  << "cas;upper;name"       << "Hello World.txt" << false << "HELLO WORLD.txt";
    QTest::newRow("case lower ext")              << "cas;lower;ext"        << "A.TXT"      << false << "A.txt";
    // Words also start after a bracket and after an underscore, so (the_best) becomes (The_Best).
    QTest::newRow("case words")                  << "cas;upperword;name"   << "hello world (the_best).txt" << false
                                                 << "Hello World (The_Best).txt";
    // upperfirst lowers the rest of the part as well (hELLO wORLD becomes Hello world), while the
    // TXT extension is left alone.
    QTest::newRow("case first")                  << "cas;upperfirst;name"  << "hELLO wORLD.TXT" << false << "Hello world.TXT";
    // In a folder the dot does not end the name, so folder after it is a word too.
    QTest::newRow("case words folder")           << "cas;upperword;name"   << "my.folder"  << true  << "My.Folder";
    // The capital of ß is the two letters SS; the rule leaves ßa as it is rather than change its
    // length.
    QTest::newRow("case keeps length")           << "cas;upperfirst;name"  << "ßa"         << false << "ßa";
    // An empty new extension removes the old one with its dot; on a folder (next row) the part
    // after the last dot counts as the extension here.
    QTest::newRow("ext removed")                 << "ext;"                 << "photo.jpeg" << false << "photo";
    QTest::newRow("ext removed from folder")     << "ext;"                 << "my.folder"  << true  << "my";
    QTest::newRow("ext added to folder")         << "ext;png"              << "docs"       << true  << "docs.png";
    // The new extension is taken literally: a leading dot is not stripped, so the name gets two
    // dots.
    QTest::newRow("ext leading dot kept")        << "ext;.png"             << "a.gif"      << false << "a..png";
    // .bashrc has no extension, so the new one is added after the whole name.
    QTest::newRow("ext of dot file")             << "ext;txt"              << ".bashrc"    << false << ".bashrc.txt";
    // Positions count characters: one outside the Basic Multilingual Plane is never cut in two.
    QTest::newRow("insert past wide char")       << "ins;X;4;name"         << "ä€😀.txt"  << false << "ä€😀X.txt";
    QTest::newRow("insert between wide chars")   << "ins;X;2;name"         << "😀😀.txt"  << false << "😀X😀.txt";
    // Numbering at position 2 with width 2 puts 01 after the first emoji, never between its two
    // halves.
    QTest::newRow("number between wide chars")   << "num;1;1;2;2;name"     << "😀😀😀"    << false << "😀01😀😀";
    QTest::newRow("delete a wide char")          << "del;2;;1;forward;name" << "a😀b"     << false << "ab";
    QTest::newRow("delete last wide char")       << "del;<last>;;1;forward;name" << "ab😀" << false << "ab";
    // After the - delimiter, count 1 removes the whole emoji and leaves x.
    QTest::newRow("delete counts after delim")   << "del;\"-\";;1;forward;name" << "😀-😀x" << false << "😀-x";
    // A delimiter may itself lie outside the BMP: backward from c back to 😀 removes 😀bc, leaving
    // a.
    QTest::newRow("delete back to wide delim")   << "del;<last>;😀;0;backward;name" << "a😀bc" << false << "a";
    // clang-format on
}

// Each row gets a fresh rule and resets it first, as a run over many items would.
void tst_KVRenameActions::rules()
{
    QFETCH(QString, rule);
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, result);
    auto r = ruleOf(rule);
    QVERIFY(r);
    // A null name renames nothing and resets per-run state; numbering starts again at Start, as
    // numberingCountsFromStart shows.
    r->DoAction(nullptr, false);
    QString n = name;
    // folder decides whether a dot may split the name into name and extension, as the folder rows
    // show.
    r->DoAction(&n, folder);
    QCOMPARE(n, result);
    // A raw byte of a name that is not UTF-8 (a lone surrogate) is one character too.
    if (rule.startsWith("del;2;;1")) {
        // U+DCFF here is a lone low surrogate; it must go as one whole character, leaving ab.
        QString raw = QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral("b");
        r->DoAction(&raw, false);
        QCOMPARE(raw, QStringLiteral("ab"));
    }
}

// Each rule makes its own pass: insert runs over a and then b, then numbering does the same after
// its own reset, so a gets 1 and b gets 2.
void tst_KVRenameActions::numberingCountsFromStart()
{
    // Two items through an insert and a numbering rule, then the numbering on the extension.
    for (const auto &[target, first, second] : {std::tuple{"name", "New_a001.txt", "New_b002.txt"},
                                                std::tuple{"ext", "New_a.txt001", "New_b.txt002"}}) {
        auto insert = ruleOf("ins;New_;first;name");
        // Start 1, step 1, width 3, at the end of the target part: a.txt becomes New_a001.txt on
        // name, or New_a.txt001 on ext.
        auto number = ruleOf(QStringLiteral("num;1;1;3;last;") + QString::fromLatin1(target));
        QString a = "a.txt", b = "b.txt";
        for (TKVRenameAction *r : {insert.get(), number.get()}) {
            r->DoAction(nullptr, false);
            r->DoAction(&a, false);
            r->DoAction(&b, false);
        }
        QCOMPARE(a, QString::fromLatin1(first));
        QCOMPARE(b, QString::fromLatin1(second));
    }
    // Negative counts keep the sign inside the width; a reset starts again at Start.
    auto down = ruleOf("num;1;-2;4;first;name");
    QStringList names{"x", "x", "x"};
    down->DoAction(nullptr, false);
    for (QString &n : names)
        down->DoAction(&n, false);
    QCOMPARE(names, QStringList({"0001x", "-001x", "-003x"}));
    // A second reset starts again at 1 rather than going on to -5.
    down->DoAction(nullptr, false);
    QString again = "x";
    down->DoAction(&again, false);
    QCOMPARE(again, QString("0001x"));
    // A width no name could hold is cut instead of filling memory.
    auto wide = ruleOf("num;7;1;2000000000;first;name");
    wide->DoAction(nullptr, false);
    QString n = "x";
    wide->DoAction(&n, false);
    QCOMPARE(n.size(), TKVRenameNumbering::MaxDigits + 1);
    QVERIFY(n.endsWith("7x"));
    // A width no numeral can have, and counts at the ends of the range, number plainly.
    auto odd = ruleOf("num;-1;-2147483648;-2147483648;first;name");
    odd->DoAction(nullptr, false);
    QStringList counted{"x", "x"};
    for (QString &c : counted)
        odd->DoAction(&c, false);
    QCOMPARE(counted, QStringList({"-1x", "-2147483649x"}));
}

// OptionToText(true) is the one-line summary shown for a rule; long texts are cut and end in ...
// in that summary.
void tst_KVRenameActions::displayTexts_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    const QString t240(240, 'a'), t241(241, 'a');
    // clang-format off
    QTest::newRow("insert first")      << "ins;New_;first;name" << "New_, First";
    QTest::newRow("insert pos")        << "ins;x;7;name"        << "x, Pos: 7";
    // 240 characters show whole; at 241 the text keeps 239 and adds ...
    QTest::newRow("insert 240 whole")  << "ins;" + t240 + ";last;name" << t240 + ", Last";
    QTest::newRow("insert 241 cut")    << "ins;" + t241 + ";last;name" << QString(239, 'a') + "..., Last";
    QTest::newRow("replace")           << "rep;a;b;First;name"  << "a -> b, First";
    // A 101-character find shows its first 95 characters followed by ...
    QTest::newRow("replace cut")       << "rep;" + QString(101, 'f') + ";r;All;name"
                                       << QString(95, 'f') + "... -> r, All";
    QTest::newRow("delete count")      << "del;3;;2;forward;name"      << "From: 3, Count: 2, Forward";
    // A quoted From is shown quoted, and a to-delimiter is shown in place of the count.
    QTest::newRow("delete delimiters") << "del;\"-\";_;0;backward;name" << "From: \"-\", ToDelimiter: _, Backward";
    QTest::newRow("delete first")      << "del;<first>;;1;forward;name" << "From: First, Count: 1, Forward";
    QTest::newRow("case")              << "cas;upperword;name"  << "Capitalize Word";
    QTest::newRow("numbering")         << "num;1;2;3;last;name" << "Start: 1, Step: 2, Digit: 3, Last";
    QTest::newRow("extension")         << "ext;png"             << "New Extension: png";
    // clang-format on
}

void tst_KVRenameActions::displayTexts()
{
    QFETCH(QString, rule);
    QFETCH(QString, text);
    QCOMPARE(ruleOf(rule)->OptionToText(true), text);
}

void tst_KVRenameActions::presetRoundTrip_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("awkward");
    // Holds the separator, backslashes, a line feed and a carriage return, a backslash before ;
    // and before n, a quote, brackets and <last>, so escaping and quoting must carry every one of
    // them back exactly.
    const QString awkward = QStringLiteral("a;b\\c;\nd\re\\;\\nf\"[x]<last>");
    // clang-format off
    QTest::newRow("insert")      << "ins;x;last;ext"             << awkward;
    QTest::newRow("replace")     << "rep;x;y;Last;name"          << awkward;
    QTest::newRow("delete")      << "del;\"x\";y;4;backward;ext" << awkward;
    // Delimiters that look like a number or contain quotes must still come back as delimiters.
    QTest::newRow("delete digits delimiter") << "del;\"x\";;2;forward;name" << "123";
    QTest::newRow("delete quoted delimiter") << "del;\"x\";;2;forward;name" << "\"q\"";
    // Case and numbering have no text fields, so the awkward text goes unused in these rows.
    QTest::newRow("case")        << "cas;upperfirst;ext"         << "";
    QTest::newRow("numbering")   << "num;-5;-1;250;9;ext"         << "";
    QTest::newRow("extension")   << "ext;x"                      << awkward;
    // clang-format on
}

void tst_KVRenameActions::presetRoundTrip()
{
    QFETCH(QString, line);
    QFETCH(QString, awkward);
    auto r = ruleOf(line);
    // Every text field gets the awkward text; it must come back exactly.
    if (auto *i = dynamic_cast<TKVRenameInsert *>(r.get())) i->Text = awkward;
    if (auto *p = dynamic_cast<TKVRenameReplace *>(r.get())) p->Find = p->Replacement = awkward;
    if (auto *d = dynamic_cast<TKVRenameDelete *>(r.get())) {
        d->FromDelimiter = awkward;
        // An empty to-delimiter means count mode, so it is filled only where the row already has
        // one, and the mode stays the same.
        if (!d->ToDelimiter.isEmpty()) d->ToDelimiter = awkward;
    }
    if (auto *e = dynamic_cast<TKVRenameChangeExtension *>(r.get())) e->NewExtension = awkward;
    const QString written = r->OptionToText(false);
    // The written line must not break, so line feeds and carriage returns in the texts have to be
    // escaped within it.
    QVERIFY(!written.contains('\n') && !written.contains('\r'));
    auto back = ruleOf(written);
    QVERIFY(back);
    QCOMPARE(back->Type, r->Type);
    // Writing out what was read gives the same line, and the shown text matches as well.
    QCOMPARE(back->OptionToText(false), written);
    QCOMPARE(back->OptionToText(true), r->OptionToText(true));
    if (auto *d = dynamic_cast<TKVRenameDelete *>(back.get())) {
        // Even with 123, a quoted text or <last> as the delimiter, From stays dfDelimiter and the
        // text comes back exactly.
        QCOMPARE(d->From, int(TKVRenameDelete::dfDelimiter));
        QCOMPARE(d->FromDelimiter, awkward);
    }
}

void tst_KVRenameActions::presetLinesRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // the line the rule writes after reading
    // clang-format off
    QTest::newRow("position not a number")   << "ins;x;abc;name"        << "ins;x;0;name";
    // With a field missing, the rule keeps its defaults, so even the given x is dropped.
    QTest::newRow("three fields: defaults")  << "ins;x;first"           << "ins;;first;name";
    // Keywords are read in any case but written in their own spelling.
    QTest::newRow("keywords any case")       << "rep;a;b;LAST;EXT"      << "rep;a;b;Last;ext";
    QTest::newRow("unknown mode is all")     << "rep;a;b;some;name"     << "rep;a;b;All;name";
    QTest::newRow("unknown case keeps mode") << "cas;title;ext"         << "cas;upperword;ext";
    // An empty From reads as position 0; an unquoted text such as ab reads as a delimiter and is
    // written back quoted.
    QTest::newRow("delete empty from")       << "del;;;3;forward;name"  << "del;0;;3;forward;name";
    // Any direction other than forward reads as backward.
    QTest::newRow("delete other direction")  << "del;2;;3;sideways;name" << "del;2;;3;backward;name";
    QTest::newRow("delete unquoted delim")   << "del;ab;;3;forward;name" << "del;\"ab\";;3;forward;name";
    // Numbering defaults are start 1, step 1, width 3 and target name.
    QTest::newRow("numbering too few")       << "num;5;5;5;first"       << "num;1;1;3;first;name";
    // Numbers are held to their ranges when read: a width of 1 to 255, never a wrapped start or step.
    QTest::newRow("numbering width below")   << "num;-1;1;-2147483648;first;name" << "num;-1;1;1;first;name";
    QTest::newRow("numbering width above")   << "num;1;1;99999999999;last;name"   << "num;1;1;255;last;name";
    // A start of 4294967295 is held at INT_MAX, a step of -99999999999 at INT_MIN, and a width of
    // 0 is raised to 1.
    QTest::newRow("numbering start beyond")  << "num;4294967295;-99999999999;0;first;name"
                                             << "num;2147483647;-2147483648;1;first;name";
    // Start, step and width begin with blanks and tabs at most, as positions do; any other white
    // space makes a field that is no number.
    QTest::newRow("numbering blanks, tabs")  << "num; 5;\t-6; \t7;first;name" << "num;5;-6;7;first;name";
    // With any other leading white space, start and step read as 0 and the width reads as 0, which
    // is then raised to 1.
    QTest::newRow("numbering form feed")     << "num;\f5;\f6;\f7;first;name" << "num;0;0;1;first;name";
    QTest::newRow("numbering line feed")     << "num;\n5;\n6;\n7;first;name" << "num;0;0;1;first;name";
    QTest::newRow("numbering no-break space") << "num;\u00a05;\u00a06;\u00a07;first;name"
                                              << "num;0;0;1;first;name";
    QTest::newRow("numbering U+3000")        << "num;\u30005;\u30006;\u30007;first;name"
                                             << "num;0;0;1;first;name";
    // A lone backslash in an older line is kept as text and written back doubled.
    QTest::newRow("old backslash kept")      << "ins;a\\b;first;name"   << "ins;a\\\\b;first;name";
    // An extension line with an extra field is not taken, so the new extension reads as empty.
    QTest::newRow("extension extra field")   << "ext;a;b"               << "ext;";
    // clang-format on
}

void tst_KVRenameActions::presetLinesRead()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    auto r = ruleOf(line);
    QVERIFY(r);
    QCOMPARE(r->OptionToText(false), expected);
    // Kinds are chosen by the first three characters with case, and need four characters.
    QVERIFY(!TKVRenameAction::FromPresetLine("INS;x;first;name"));
    QVERIFY(!TKVRenameAction::FromPresetLine("ext"));
    QVERIFY(!TKVRenameAction::FromPresetLine("foo;bar"));
}

void tst_KVRenameActions::numbersOutOfRange_data()
{
    // A position or count field at and past the ends of what a rule holds: a number outside is read
    // as one that is no number (0), never wrapped into another position, "<first>" or "last".
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // the line the rule writes after reading
    // clang-format off
    QTest::newRow("insert 2^31-1")           << "ins;x;2147483647;name"            << "ins;x;2147483647;name";
    // 2^31 is one past INT_MAX, so it reads as 0 rather than wrapping to -2^31.
    QTest::newRow("insert 2^31")             << "ins;x;2147483648;name"            << "ins;x;0;name";
    QTest::newRow("insert 2^32-1")           << "ins;x;4294967295;name"            << "ins;x;0;name";
    QTest::newRow("insert 2^32")             << "ins;x;4294967296;name"            << "ins;x;0;name";
    QTest::newRow("insert huge")             << "ins;x;99999999999999999999999;name" << "ins;x;0;name";
    QTest::newRow("insert -2^31")            << "ins;x;-2147483648;name"           << "ins;x;-2147483648;name";
    QTest::newRow("insert below -2^31")      << "ins;x;-2147483649;name"           << "ins;x;0;name";
    // A leading + and leading zeros are accepted: only the value counts, not how many digits it
    // has.
    QTest::newRow("insert leading plus")     << "ins;x;+7;name"                    << "ins;x;7;name";
    QTest::newRow("insert leading zeros")    << "ins;x;0000000000000000000007;name" << "ins;x;7;name";
    // The numbering position is the fifth field, and values out of range there read as 0 too.
    QTest::newRow("numbering pos 2^32-2")    << "num;1;1;3;4294967294;name"        << "num;1;1;3;0;name";
    QTest::newRow("numbering pos 2^31+5")    << "num;1;1;3;2147483653;ext"         << "num;1;1;3;0;ext";
    QTest::newRow("delete from 2^31-1")      << "del;2147483647;;3;forward;name"   << "del;2147483647;;3;forward;name";
    QTest::newRow("delete from past 2^31")   << "del;2147731726;;3;forward;name"   << "del;0;;3;forward;name";
    QTest::newRow("delete from 2^32-1")      << "del;4294967295;;3;forward;name"   << "del;0;;3;forward;name";
    QTest::newRow("delete from 2^32-2")      << "del;4294967294;;3;forward;name"   << "del;0;;3;forward;name";
    QTest::newRow("delete from leading 0s")  << "del;00000000000000000002;;3;forward;name" << "del;2;;3;forward;name";
    QTest::newRow("delete count 2^31")       << "del;2;;2147483648;forward;name"   << "del;2;;0;forward;name";
    QTest::newRow("delete count 2^32-1")     << "del;2;;4294967295;forward;name"   << "del;2;;0;forward;name";
    QTest::newRow("delete count below")      << "del;2;;-2147483649;backward;name" << "del;2;;0;backward;name";
    QTest::newRow("delete count plus")       << "del;2;;+3;forward;name"           << "del;2;;3;forward;name";
    // clang-format on
}

void tst_KVRenameActions::numbersOutOfRange()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    auto r = ruleOf(line);
    QVERIFY(r);
    QCOMPARE(r->OptionToText(false), expected);
    // Saved and read again, the rule stays the same rule.
    QCOMPARE(ruleOf(expected)->OptionToText(false), expected);
}

void tst_KVRenameActions::fieldSplitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    // A trailing separator leaves an empty last field, and an empty line is one empty field.
    QTest::newRow("trailing empty") << "a;b;" << QStringList{"a", "b", ""};
    QTest::newRow("empty") << "" << QStringList{""};
    // A backslash before ; makes it a literal ; inside the field; a backslash at the end or before
    // any other character is kept as it is.
    QTest::newRow("escaped separator") << "a\\;b;c" << QStringList{"a;b", "c"};
    QTest::newRow("lone backslash at end") << "a\\" << QStringList{"a\\"};
    QTest::newRow("unknown escape kept") << "a\\tb" << QStringList{"a\\tb"};
}

void tst_KVRenameActions::fieldSplitting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, fields);
    QCOMPARE(KVSplitPresetLine(line), fields);
}

QTEST_GUILESS_MAIN(tst_KVRenameActions)
#include "tst_KVRenameActions.moc"
