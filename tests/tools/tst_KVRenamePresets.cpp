// The presets file: its sections, its encodings kept on writing, and where it is read and written.

#include "core/KorvabineStartup.h"
#include "support/KVTestFiles.h"
#include "tools/rename/KVRenameActions.h"
#include "tools/rename/KVRenamePresets.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVRenamePresets : public QObject
{
    Q_OBJECT
private slots:
    void sections();
    void putSection_data();
    void putSection();
    void encodingsKept_data();
    void encodingsKept();
    void markOnlyFileKeepsItsMark_data();
    void markOnlyFileKeepsItsMark();
    void namesOneWithoutRegardToCase();
    void manySectionsOfOneName();
    void headerCutShortNamesNothing();
    void awkwardTextsReadBackExactly();
    void saveNeverPastTheReadLimit();
    void whereTheFileIs();
};

namespace {
const QStringList file{
    "junk before", "[One]", "ins;a;first;name", "", "rep;a;b;All;name", "[two]", "cas;upper;name",
    "[ONE]",       "ext;x"};
}

void tst_KVRenamePresets::sections()
{
    QCOMPARE(KVSectionNames(file), QStringList({"One", "two", "ONE"}));
    QStringList out{"kept"};
    // Found without regard to case, the first of a name counts, empty lines left out, Out not emptied.
    GetSection("one", file, out);
    QCOMPARE(out, QStringList({"kept", "ins;a;first;name", "rep;a;b;All;name"}));
    out.clear();
    GetSection("missing", file, out);
    QVERIFY(out.isEmpty());
    QStringList lines = file;
    DeleteSection("ONE", lines);
    QCOMPARE(lines, QStringList({"junk before", "[two]", "cas;upper;name", "[ONE]", "ext;x"}));
    DeleteSection("missing", lines);
    QCOMPARE(lines.size(), 5);
    QVERIFY(KVIsPresetNameValid("a ] b [c"));
    QVERIFY(!KVIsPresetNameValid(""));
    QVERIFY(!KVIsPresetNameValid("a\nb"));
}

void tst_KVRenamePresets::putSection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("new goes to the end") << "Three" << QStringList{"junk before",
                                                                   "[One]",
                                                                   "ins;a;first;name",
                                                                   "",
                                                                   "rep;a;b;All;name",
                                                                   "[two]",
                                                                   "cas;upper;name",
                                                                   "[ONE]",
                                                                   "ext;x",
                                                                   "[Three]",
                                                                   "num;1;1;3;last;name"};
    QTest::newRow("replaced keeps place and header")
        << "oNe" << QStringList{"junk before", "[One]", "num;1;1;3;last;name", "[two]", "cas;upper;name",
                                "[ONE]",       "ext;x"};
}

void tst_KVRenamePresets::putSection()
{
    QFETCH(QString, name);
    QFETCH(QStringList, after);
    QStringList lines = file;
    KVPutSection(name, {"num;1;1;3;last;name"}, lines);
    QCOMPARE(lines, after);
}

void tst_KVRenamePresets::encodingsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("[Caf\u00e9]\r\nins;\u00fc;first;name\r\n");
    auto utf16 = [&](QStringConverter::Encoding e) {
        QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
        return QByteArray(enc(text));
    };
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("utf-16 le") << utf16(QStringConverter::Utf16LE);
    QTest::newRow("utf-16 be") << utf16(QStringConverter::Utf16BE);
    QTest::newRow("no bom") << text.toUtf8();
}

void tst_KVRenamePresets::encodingsKept()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    KVWriteTestFile(path, bytes);
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    QCOMPARE(f.Lines, QStringList({QStringLiteral("[Caf\u00e9]"), QStringLiteral("ins;\u00fc;first;name")}));
    QVERIFY(f.Save(path));
    QCOMPARE(KVReadTestFile(path), bytes);
    // A missing file, a folder or a pipe is not read.
    TKVPresetFile none;
    QVERIFY(!none.Load(dir.filePath("missing")));
    QVERIFY(!none.Load(dir.path()));
    QVERIFY(!none.Load("/dev/zero"));
    QVERIFY(none.Lines.isEmpty());
}

void tst_KVRenamePresets::markOnlyFileKeepsItsMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE");
    QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF");
}

void tst_KVRenamePresets::markOnlyFileKeepsItsMark()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    KVWriteTestFile(path, bytes);
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    QVERIFY(f.Lines.isEmpty());
    QVERIFY(f.Save(path));
    QCOMPARE(KVReadTestFile(path), bytes);
}

void tst_KVRenamePresets::namesOneWithoutRegardToCase()
{
    // Two sections named alike but for case: each can be chosen, loaded and deleted by its own name.
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    KVWriteTestFile(path, "[A]\r\nins;first;first;name\r\n[a]\r\nins;second;first;name\r\n[a (2)]\r\n"
                          "ins;third;first;name\r\n");
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    const QStringList names = KVSectionNames(f.Lines);
    QCOMPARE(names, QStringList({"A", "a (3)", "a (2)"}));
    for (const auto &[name, rule] :
         {std::pair{"A", "ins;first;first;name"}, std::pair{"a (3)", "ins;second;first;name"},
          std::pair{"a (2)", "ins;third;first;name"}}) {
        QStringList lines;
        GetSection(name, f.Lines, lines);
        QCOMPARE(lines, QStringList{rule});
    }
    DeleteSection("a (3)", f.Lines);
    QCOMPARE(KVSectionNames(f.Lines), QStringList({"A", "a (2)"}));
    QStringList first;
    GetSection("A", f.Lines, first);
    QCOMPARE(first, QStringList{"ins;first;first;name"});
}

void tst_KVRenamePresets::manySectionsOfOneName()
{
    // A file of a great many sections of one name in both cases, and a real "a (5)" after them: each
    // section is named and read by its own name, and the load goes through the file once (counting up
    // from 2 again for every repeat would take hours here).
    constexpr int sections = 1 << 17;
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    QByteArray bytes;
    for (int i = 0; i < sections; ++i)
        bytes += (i % 2 ? "[A]\r\nins;" : "[a]\r\nins;") + QByteArray::number(i) + ";first;name\r\n";
    bytes += "[a (5)]\r\next;five\r\n";
    KVWriteTestFile(path, bytes);
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    const QStringList names = KVSectionNames(f.Lines);
    QCOMPARE(names.size(), sections + 1);
    QStringList expected{"a"};
    for (int n = 2; expected.size() < sections; ++n)
        if (n != 5) expected.append(QString(expected.size() % 2 ? "A (%1)" : "a (%1)").arg(n));
    expected.append("a (5)");
    QCOMPARE(names, expected);
    for (const auto &[name, rule] :
         {std::pair{QString("a"), QString("ins;0;first;name")},
          std::pair{QString("A (7)"), QString("ins;5;first;name")},
          std::pair{expected.at(sections - 1), QString("ins;%1;first;name").arg(sections - 1)},
          std::pair{QString("a (5)"), QString("ext;five")}}) {
        QStringList lines;
        GetSection(name, f.Lines, lines);
        QCOMPARE(lines, QStringList{rule});
    }
}

void tst_KVRenamePresets::headerCutShortNamesNothing()
{
    // A line that begins with "[" but is no whole header neither names a preset nor makes the real
    // one after it a second of its name, before or after a save.
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    KVWriteTestFile(path, "[ab\r\nins;x;first;name\r\n[a]\r\nins;y;first;name\r\n[\r\n[b]\r\next;z\r\n");
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    QCOMPARE(KVSectionNames(f.Lines), QStringList({"a", "b"}));
    QStringList rules;
    GetSection("a", f.Lines, rules);
    QCOMPARE(rules, QStringList{"ins;y;first;name"});
    KVPutSection("a", {"cas;upper;name"}, f.Lines);
    KVPutSection("ab", {"ext;new"}, f.Lines);
    QVERIFY(f.Save(path));

    TKVPresetFile back;
    QVERIFY(back.Load(path));
    QCOMPARE(KVSectionNames(back.Lines), QStringList({"a", "b", "ab"}));
    for (const auto &[name, rule] :
         {std::pair{"a", "cas;upper;name"}, std::pair{"b", "ext;z"}, std::pair{"ab", "ext;new"}}) {
        QStringList lines;
        GetSection(name, back.Lines, lines);
        QCOMPARE(lines, QStringList{rule});
    }
}

void tst_KVRenamePresets::awkwardTextsReadBackExactly()
{
    // Texts holding the separator, backslashes, line breaks and brackets go through the file whole.
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    auto *insert = new TKVRenameInsert;
    insert->Text = QStringLiteral("a;b\\;c\n[d]");
    auto *replace = new TKVRenameReplace;
    replace->Find = QStringLiteral(";");
    replace->Replacement = QStringLiteral("\\n;\r");
    const std::unique_ptr<TKVRenameAction> rules[] = {std::unique_ptr<TKVRenameAction>(insert),
                                                      std::unique_ptr<TKVRenameAction>(replace)};
    TKVPresetFile f;
    QStringList lines;
    for (const auto &r : rules)
        lines.append(r->OptionToText(false));
    KVPutSection("semi;colons", lines, f.Lines);
    QVERIFY(f.Save(path));

    TKVPresetFile back;
    QVERIFY(back.Load(path));
    QCOMPARE(KVSectionNames(back.Lines), QStringList({"semi;colons"}));
    QStringList read;
    GetSection("semi;colons", back.Lines, read);
    QCOMPARE(read.size(), 2);
    std::unique_ptr<TKVRenameAction> a(TKVRenameAction::FromPresetLine(read[0]));
    std::unique_ptr<TKVRenameAction> b(TKVRenameAction::FromPresetLine(read[1]));
    QCOMPARE(static_cast<TKVRenameInsert *>(a.get())->Text, insert->Text);
    QCOMPARE(static_cast<TKVRenameReplace *>(b.get())->Find, replace->Find);
    QCOMPARE(static_cast<TKVRenameReplace *>(b.get())->Replacement, replace->Replacement);
}

void tst_KVRenamePresets::saveNeverPastTheReadLimit()
{
    // Presets that would make the file larger than the reader takes are refused with the reason, and
    // the file keeps the presets it had, so the next opening still lists them.
    QTemporaryDir dir;
    const QString path = dir.filePath("advrename.save");
    const QByteArray before = "[kept]\r\next;txt\r\n";
    KVWriteTestFile(path, before);
    TKVPresetFile f;
    QVERIFY(f.Load(path));
    auto *insert = new TKVRenameInsert;
    const std::unique_ptr<TKVRenameAction> rule(insert);
    insert->Text = QString(16 * 1024 * 1024, u'x');
    KVPutSection("huge", {rule->OptionToText(false)}, f.Lines);
    QString error;
    QVERIFY(!f.Save(path, &error));
    QVERIFY2(error.contains("16 MB") && !error.contains(path), qPrintable(error));
    QCOMPARE(KVReadTestFile(path), before);
    TKVPresetFile back;
    QVERIFY(back.Load(path));
    QCOMPARE(KVSectionNames(back.Lines), QStringList({"kept"}));
    // At the limit exactly the file is written, and read back whole.
    f.Lines = {"[big]", QString(16 * 1024 * 1024 - 9, u'y')};
    QVERIFY(f.Save(path, &error));
    QVERIFY(back.Load(path));
    QCOMPARE(KVSectionNames(back.Lines), QStringList({"big"}));
}

void tst_KVRenamePresets::whereTheFileIs()
{
    QTemporaryDir user;
    QCOMPARE(KVUserPresetPath(user.path()), user.filePath("advrename.save"));
    QCOMPARE(KVDefaultPresetPath(), QDir(KVDataDir()).filePath("default/advrename.save"));
    // The user's file once there is one; before that the default, when the data folder has one.
    const QString expected = QFileInfo::exists(KVDefaultPresetPath()) ? KVDefaultPresetPath() : QString();
    QCOMPARE(KVPresetPathToRead(user.path()), expected);
    KVWriteTestFile(KVUserPresetPath(user.path()), "[x]\r\n");
    QCOMPARE(KVPresetPathToRead(user.path()), KVUserPresetPath(user.path()));
}

QTEST_GUILESS_MAIN(tst_KVRenamePresets)
#include "tst_KVRenamePresets.moc"
