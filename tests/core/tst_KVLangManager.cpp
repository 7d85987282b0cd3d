/*
 * Exercises the language manager and its helpers: the built-in language table, mapping Qt locales
 * and file names to LCIDs, choosing a .lang file from a folder, reading texts and form sections,
 * applying form texts to widgets, splitting delimited lists, printf-like formatting, and the
 * global KZLang pointer under concurrent readers. Most tests write .lang files into a temporary
 * folder, build a TKVLangManager on it from a stored choice and the user's LCID, then query
 * GetString or ApplyToForm. Lines before the first form header are texts, and lines after a form
 * header belong to that form only. The global pointer is installed through KVKeepGlobalLang with a
 * restore guard, so it reverts when the guard leaves scope.
 */
#include "controls/KVButtonBar.h"
#include "core/KVLangList.h"
#include "core/KVLangManager.h"
#include "shell/KVTextHook.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrent>
#include <QtTest>

#include "support/KVTestOverrides.h"

using namespace Korvabine;

namespace {
// QVERIFY can only return from this void helper, so a failed open ends the helper, not the calling
// test.
void writeFile(const QString &Dir, const QString &Name, const QByteArray &Bytes)
{
    QFile f(QDir(Dir).filePath(Name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// Shared text section for lookups_data: escapes, two keys differing only in case, a blank before
// "=", an empty value, a line without "=", a value with a further "=" and a doubled backslash.
const QByteArray KTexts = ";comment\n"
                          "[RES]\n"
                          "HELLO=Hello\\nWorld\n"
                          "TAB=a\\tb\n"
                          "Hello=second\n"
                          "KEY =blank\n"
                          "EMPTY=\n"
                          "NOEQ\n"
                          "EQ=a=b\n"
                          "SLASHES=\\\\n\n";
} // namespace

class tst_KVLangManager : public QObject
{
    Q_OBJECT
private slots:
    void table();
    void localeMapping_data();
    void localeMapping();
    void choice_data();
    void choice();
    void scanAndSwitch();
    void lookups_data();
    void lookups();
    void fileForms_data();
    void fileForms();
    void withoutManagerDefaultsAndHook();
    void loadStringBuffer();
    void applyToForm();
    void splitDelimited_data();
    void splitDelimited();
    void format_data();
    void format();
    void switchWhileWorkersRead();
    void freeWhileWorkersRead();
};

// Every row of the built-in table needs a distinct non-zero LCID, a code distinct ignoring case,
// and both names.
void tst_KVLangManager::table()
{
    QSet<quint32> ids;
    QSet<QString> codes;
    for (const TKVLanguageRow &r : KVLanguageList) {
        ids.insert(r.LangId);
        codes.insert(QString::fromUtf16(r.Code).toLower());
        QVERIFY2(r.LangId != 0 && *r.EnglishName && *r.NativeName, qPrintable(QString::fromUtf16(r.Code)));
    }
    QCOMPARE(ids.size(), KVLanguageCount);
    QCOMPARE(codes.size(), KVLanguageCount);
    // Code lookup ignores case and accepts script subtags; an unknown code gives 0.
    QCOMPARE(KVLangCodeToLangId(QStringLiteral("EN-us")), 0x0409u);
    QCOMPARE(KVLangCodeToLangId(QStringLiteral("zh-Hans")), 0x0004u);
    QCOMPARE(KVLangCodeToLangId(QStringLiteral("sr-Latn-CS")), 0x081Au);
    QCOMPARE(KVLangCodeToLangId(QStringLiteral("xx")), 0u);
    QCOMPARE(KVGetLangInfo(0x0412, liCode), QStringLiteral("ko-KR"));
    QCOMPARE(KVGetLangInfo(0x0409, liEnglishName), QStringLiteral("English"));
    QCOMPARE(KVGetLangInfo(0x0409, liNativeName), QStringLiteral("English (United States)"));
    // An info kind the function does not know gives an empty string, just like an unknown LCID.
    QCOMPARE(KVGetLangInfo(0x0409, 4), QString());
    QCOMPARE(KVGetLangInfo(0x1234, liCode), QString());
    // 0x0411 maps to code page 932; 0 means no code page is known.
    QCOMPARE(KVGetLangAnsiCodePage(0x0411), 932);
    QCOMPARE(KVGetLangAnsiCodePage(0x0439), 0);
    QCOMPARE(KVGetLangAnsiCodePage(0x1234), 0);
}

void tst_KVLangManager::localeMapping_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<quint32>("lcid");
    QTest::newRow("ko_KR") << "ko_KR" << 0x0412u;
    QTest::newRow("de_AT") << "de_AT" << 0x0C07u;
    QTest::newRow("en_US") << "en_US" << 0x0409u;
    QTest::newRow("zh_CN through the country") << "zh_CN" << 0x0804u;
    QTest::newRow("sr_Latn_RS with its script") << "sr_Latn_RS" << 0x241Au;
    // When the language and country are not in the table together, the neutral language LCID
    // 0x0007 is returned.
    QTest::newRow("country not in the table: language") << "de_BE" << 0x0007u;
    // The C locale maps to no language: 0.
    QTest::newRow("C locale") << "C" << 0u;
}

void tst_KVLangManager::localeMapping()
{
    QFETCH(QString, locale);
    QFETCH(quint32, lcid);
    QCOMPARE(KVLocaleToLangId(QLocale(locale)), lcid);
}

// Columns: the files in the folder, the stored choice, the user's LCID, then the LCID and code
// expected to be chosen (-1 and empty when none is).
void tst_KVLangManager::choice_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<qint32>("wanted");
    QTest::addColumn<quint32>("user");
    QTest::addColumn<qint32>("chosen");
    QTest::addColumn<QString>("code");
    const QStringList koEn{"ko.lang", "en-US.lang"};
    // With no stored choice, the user's 0x0412 is served by the primary-language file ko.lang,
    // giving the neutral 0x0012.
    QTest::newRow("primary language of the user") << koEn << 0 << 0x0412u << 0x0012 << "ko";
    // A user language with no file, exact or primary, falls back to en-US.
    QTest::newRow("no file for the user: en-US") << koEn << 0 << 0x0407u << 0x0409 << "en-US";
    QTest::newRow("stored choice wins") << koEn << 0x0409 << 0x0412u << 0x0409 << "en-US";
    QTest::newRow("stored -1 is like none") << koEn << -1 << 0x0412u << 0x0012 << "ko";
    // A stored choice with no file behind it is ignored, and the user's language decides.
    QTest::newRow("stored but not installed") << koEn << 0x0407 << 0x0412u << 0x0012 << "ko";
    // The fallback needs exactly en-US: a lone en.lang does not serve a German user, so nothing is
    // chosen.
    QTest::newRow("only en: no fallback") << QStringList{"en.lang"} << 0 << 0x0407u << -1 << "";
    // The primary rule does serve an English variant: 0x0809 gets en.lang as 0x0009.
    QTest::newRow("en serves en-GB") << QStringList{"en.lang"} << 0 << 0x0809u << 0x0009 << "en";
    // When both exist, the exact ko-KR file beats the primary ko file.
    QTest::newRow("exact before primary")
        << QStringList{"ko.lang", "ko-KR.lang"} << 0 << 0x0412u << 0x0412 << "ko-KR";
    // File names match ignoring case, and the code comes back in the table's spelling.
    QTest::newRow("file name case") << QStringList{"EN-us.LANG"} << 0 << 0u << 0x0409 << "en-US";
    // Only .lang files whose name is a known code are scanned.
    QTest::newRow("unknown names ignored") << QStringList{"xx.lang", "en-US.txt"} << 0 << 0x0409u << -1 << "";
    QTest::newRow("empty folder") << QStringList{} << 0 << 0x0409u << -1 << "";
}

void tst_KVLangManager::choice()
{
    QFETCH(QStringList, files);
    QFETCH(qint32, wanted);
    QFETCH(quint32, user);
    QFETCH(qint32, chosen);
    QFETCH(QString, code);
    QTemporaryDir dir;
    for (const QString &f : files)
        writeFile(dir.path(), f, "[RES]\nWHO=" + f.toUtf8() + "\n");
    TKVLangManager lang(dir.path(), wanted, user);
    QCOMPARE(lang.LangId, chosen);
    QCOMPARE(lang.LangCode, code);
    if (chosen != -1) {
        QVERIFY(lang.Language());
        QCOMPARE(qint32(lang.Language()->LangId), chosen);
        // Compared ignoring case because the file on disk may be spelled like "EN-us.LANG".
        QCOMPARE(lang.GetString("WHO", "-").toLower(), (code + ".lang").toLower());
    } else {
        QVERIFY(!lang.Language());
        QCOMPARE(lang.GetString("WHO", "-"), QStringLiteral("-"));
    }
}

void tst_KVLangManager::scanAndSwitch()
{
    QTemporaryDir dir;
    writeFile(dir.path(), "ko.lang", "A=ko\n");
    writeFile(dir.path(), "de-DE.lang", "A=de\n");
    writeFile(dir.path(), "en-US.lang", "A=en\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // Count() covers every installed file, not just the loaded one.
    QCOMPARE(lang.Count(), 3);
    // Sorted by display name: Deutsch, English, Korean.
    QCOMPARE(lang.Languages(0)->LangCode, QStringLiteral("de-DE"));
    QCOMPARE(lang.Languages(1)->LangCode, QStringLiteral("en-US"));
    QCOMPARE(lang.Languages(2)->LangCode, QStringLiteral("ko"));
    // An index past the end gives null.
    QVERIFY(!lang.Languages(3));
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("en"));

    // SetLangCode ignores case and switches to the ko file's neutral LCID 0x0012.
    lang.SetLangCode("KO");
    QCOMPARE(lang.LangId, 0x0012);
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("ko"));

    // The current LCID does not reload: an edited file is not seen.
    writeFile(dir.path(), "ko.lang", "A=changed\n");
    lang.SetLangId(0x0012);
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("ko"));
    // A language that is not installed changes nothing.
    lang.SetLangId(0x0411);
    QCOMPARE(lang.LangId, 0x0012);
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("ko"));

    // A file that vanished after the scan leaves no texts.
    QVERIFY(QFile::remove(QDir(dir.path()).filePath("de-DE.lang")));
    // Switching to a listed language whose file is gone still takes its LCID but loads no texts,
    // so lookups give defaults.
    lang.SetLangId(0x0407);
    QCOMPARE(lang.LangId, 0x0407);
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("-"));

    // A relative folder is taken beside the program.
    TKVLangManager rel(QStringLiteral("nolangs"), 0, 0);
    // A relative Path is resolved against the application folder; with no files there, LangId is
    // -1.
    QCOMPARE(rel.Path, QDir(QCoreApplication::applicationDirPath()).filePath("nolangs"));
    QCOMPARE(rel.LangId, -1);
}

void tst_KVLangManager::lookups_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // HELLO comes before Hello in KTexts; with case-insensitive keys the first line wins.
    QTest::newRow("escape n, first of two lines") << "HELLO"
                                                  << "Hello\nWorld";
    QTest::newRow("key case ignored") << "hello"
                                      << "Hello\nWorld";
    QTest::newRow("escape t") << "TAB"
                              << "a\tb";
    // The line is "KEY =blank", so its key is "KEY " and plain "KEY" misses.
    QTest::newRow("blank before = is part of the key") << "KEY"
                                                       << "<default>";
    QTest::newRow("key with its blank") << "KEY "
                                        << "blank";
    // "EMPTY=" gives empty text, which is distinct from a missing key.
    QTest::newRow("empty text is not the default") << "EMPTY"
                                                   << "";
    QTest::newRow("line without =") << "NOEQ"
                                    << "<default>";
    QTest::newRow("text keeps later =") << "EQ"
                                        << "a=b";
    // The file holds two backslashes then n; a doubled backslash is no escape, so the first stays
    // and the second pairs with n into a line break.
    QTest::newRow("escapes scan left to right") << "SLASHES"
                                                << "\\\n";
    // Section headers are never stored as keys.
    QTest::newRow("header is no text") << "[RES]"
                                       << "<default>";
    QTest::newRow("missing") << "MISSING"
                             << "<default>";
}

void tst_KVLangManager::lookups()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // LATE sits after a form header, so the text lookup must not see it.
    writeFile(dir.path(), "en-US.lang", KTexts + "[formMain]\nForm.Caption=x\nLATE=late\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    QCOMPARE(lang.GetString(key, "<default>"), expected);
    // Lines of the form part are never texts.
    QCOMPARE(lang.GetString("LATE", "-"), QStringLiteral("-"));
}

// The same content with different line ends, a BOM, no final line end, or no form section; texts
// and the form caption must read alike in each.
void tst_KVLangManager::fileForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("LF") << QByteArray("A=1\nB=2\n[f]\nForm.Caption=T\n");
    QTest::newRow("CRLF with BOM") << QByteArray("\xEF\xBB\xBF"
                                                 "A=1\r\nB=2\r\n[f]\r\nForm.Caption=T\r\n");
    QTest::newRow("CR, no final line end") << QByteArray("A=1\rB=2\r[f]\rForm.Caption=T");
    QTest::newRow("no form section") << QByteArray("[RES]\r\nA=1\r\nB=2\r\n");
    QTest::newRow("UTF-8 text") << QByteArray("A=1\nB=2\nC=\xED\x95\x9C\n");
}

void tst_KVLangManager::fileForms()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    writeFile(dir.path(), "en-US.lang", bytes);
    TKVLangManager lang(dir.path(), 0x0409, 0);
    QCOMPARE(lang.GetString("A", "-"), QStringLiteral("1"));
    QCOMPARE(lang.GetString("B", "-"), QStringLiteral("2"));
    QWidget form;
    // Form names match headers ignoring case: "F" finds "[f]".
    lang.ApplyToForm("F", &form);
    // Without a form section the caption is left alone and stays empty.
    QCOMPARE(form.windowTitle(), QString(bytes.contains("[f]") ? "T" : ""));
    // The three UTF-8 bytes of C must decode to the single character U+D55C.
    if (bytes.contains("\nC=")) QCOMPARE(lang.GetString("C", "-"), QString(QChar(0xD55C)));
}

void tst_KVLangManager::withoutManagerDefaultsAndHook()
{
    QCOMPARE(KVLoadStr("HELLO", "a\\nb"), QStringLiteral("a\\nb")); // defaults are not unescaped
    QTemporaryDir dir;
    writeFile(dir.path(), "en-US.lang", KTexts);
    {
        TKVLangManager lang(dir.path(), 0x0409, 0);
        // A manager that is only constructed is not installed globally, so the hook still gives
        // the default.
        QCOMPARE(pruvoShell::LoadText("TAB", "d"), QStringLiteral("d")); // not the global one
        TKVRestoreGuard g;
        // Installs lang as KZLang until g leaves the block, after which the hook gives defaults
        // again.
        KVKeepGlobalLang(g, &lang);
        QCOMPARE(KVLoadStr("TAB", "d"), QStringLiteral("a\tb"));
        QCOMPARE(pruvoShell::LoadText("TAB", "d"), QStringLiteral("a\tb"));
    }
    QCOMPARE(pruvoShell::LoadText("TAB", "d"), QStringLiteral("d"));
    // Freeing the global manager clears the pointer.
    auto lang = std::make_unique<TKVLangManager>(dir.path(), 0x0409, 0);
    KZLang = lang.get();
    lang.reset();
    QVERIFY(!KZLang);
}

void tst_KVLangManager::loadStringBuffer()
{
    char16_t buf[10];
    std::fill(std::begin(buf), std::end(buf), u'#');
    // Size 8 holds 7 UTF-16 units plus the NUL; the return is the unit count, and buf[8] stays
    // untouched.
    QCOMPARE(KVLoadString("X", "abcdefghijklmnopqrst", buf, 8), 7);
    QCOMPARE(QString::fromUtf16(buf), QStringLiteral("abcdefg"));
    QCOMPARE(buf[8], u'#');
    // Size 1 has room only for the NUL, so it returns 0 and writes just that.
    QCOMPARE(KVLoadString("X", "abc", buf, 1), 0);
    QCOMPARE(buf[0], u'\0');
    buf[0] = u'#';
    // Size 0 writes nothing at all.
    QCOMPARE(KVLoadString("X", "abc", buf, 0), 0);
    QCOMPARE(buf[0], u'#');
    // A cut never splits a surrogate pair.
    QCOMPARE(KVLoadString("X", QString::fromUtf16(u"ab\U0001F600"), buf, 4), 2);
}

void tst_KVLangManager::applyToForm()
{
    QTemporaryDir dir;
    // Only lines under the matching [FORMTEST] header apply; the same keys under other forms must
    // not leak in.
    writeFile(dir.path(), "en-US.lang",
              "[RES]\nA=1\n"
              "[formOther]\nCaption.btnOK=wrong form\n"
              "[FORMTEST]\n"
              "FORM.CAPTION=Test\\nForm\n"
              "Caption.BTNOK=OK!\n"
              "caption.lblName=lower-case keyword\n"
              "Caption.lblName=Name:\n"
              "Hint.btnOK=Press\\nit\n"
              "Menu.btnOK=not a menu\n"
              "Caption.nothing=missing component\n"
              "NoDotHere=x\n"
              "TextHint.edName=type a name\n"
              "RadioGroup.rgMode=Mode\n"
              "RadioGroupItems.rgMode=One;Two\n"
              "RadioGroupItems.rgSort=A;B;C;D\n"
              "ListViewCols.lvShort=A;B\n"
              "ListViewCols.lvFiles=Name;\"Size; bytes\";\n"
              "ComboBox.cbKind=x;y;z\n"
              "ListBox.lbItems=\"\"\"quoted\"\"\";plain\n"
              "TabSheet.tsGeneral=General!\n"
              "Action.acRun=Run!\n"
              "ToolButton.tbGo=Go!\n"
              "ButtonBar.bbKeys=F3=View!;F4=Edit!;F5=Copy!;F6=extra\n"
              "[formLast]\nCaption.lblName=after the section\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);

    QWidget form;
    auto *btn = new QPushButton("OK", &form);
    btn->setObjectName("btnOK");
    auto *lbl = new QLabel("Name", &form);
    lbl->setObjectName("lblName");
    auto *ed = new QLineEdit(&form);
    ed->setObjectName("edName");
    auto makeGroup = [&](const char *Name) {
        auto *g = new QGroupBox("group", &form);
        g->setObjectName(Name);
        for (const char *t : {"r1", "r2", "r3"})
            new QRadioButton(t, g);
        return g;
    };
    QGroupBox *rgMode = makeGroup("rgMode");
    QGroupBox *rgSort = makeGroup("rgSort");
    auto makeTree = [&](const char *Name) {
        auto *t = new QTreeWidget(&form);
        t->setObjectName(Name);
        t->setHeaderLabels({"c1", "c2", "c3"});
        return t;
    };
    QTreeWidget *lvShort = makeTree("lvShort");
    QTreeWidget *lvFiles = makeTree("lvFiles");
    auto *cb = new QComboBox(&form);
    cb->setObjectName("cbKind");
    cb->addItems({"1", "2"});
    auto *lb = new QListWidget(&form);
    lb->setObjectName("lbItems");
    lb->addItems({"1", "2"});
    auto *tabs = new QTabWidget(&form);
    auto *page = new QWidget;
    page->setObjectName("tsGeneral");
    tabs->addTab(page, "General"); // the tab widget owns the page
    auto *act = new QAction("Run", &form);
    act->setObjectName("acRun");
    auto *tb = new QToolButton(&form);
    tb->setObjectName("tbGo");
    tb->setText("Go");
    auto *bar = new TKVButtonBar(&form);
    bar->setObjectName("bbKeys");
    bar->SetItems(QStringList{"F3=View", "F4=Edit", "F5=Copy"});

    // "formTest" finds "[FORMTEST]", and component names also ignore case: "Caption.BTNOK" reaches
    // btnOK.
    lang.ApplyToForm("formTest", &form);

    QCOMPARE(form.windowTitle(), QStringLiteral("Test\\nForm")); // form texts keep their escapes
    QCOMPARE(btn->text(), QStringLiteral("OK!"));
    // Hint sets the tooltip, while Menu on a push button is ignored.
    QCOMPARE(btn->toolTip(), QStringLiteral("Press\\nit"));
    QCOMPARE(lbl->text(), QStringLiteral("Name:"));
    QCOMPARE(ed->placeholderText(), QStringLiteral("type a name"));
    QCOMPARE(rgMode->title(), QStringLiteral("Mode"));
    QStringList radios;
    for (auto *r : rgMode->findChildren<QRadioButton *>())
        radios << r->text();
    // rgMode gives two items for three radios, so its radios keep their texts.
    QCOMPARE(radios, (QStringList{"r1", "r2", "r3"}));
    radios.clear();
    for (auto *r : rgSort->findChildren<QRadioButton *>())
        radios << r->text();
    // rgSort gives four items for three radios, and the first three are used.
    QCOMPARE(radios, (QStringList{"A", "B", "C"}));
    // lvShort gives two labels for three columns and is left alone; lvFiles gives three parts, one
    // quoted with a delimiter and an empty last one, which fit exactly.
    QCOMPARE(lvShort->headerItem()->text(0), QStringLiteral("c1"));
    QCOMPARE(lvFiles->headerItem()->text(0), QStringLiteral("Name"));
    QCOMPARE(lvFiles->headerItem()->text(1), QStringLiteral("Size; bytes"));
    QCOMPARE(lvFiles->headerItem()->text(2), QString());
    // The combo box keeps its two entries and takes the first two of the three texts.
    QCOMPARE(cb->count(), 2);
    QCOMPARE(cb->itemText(1), QStringLiteral("y"));
    // Doubled quotes inside a quoted part become one quote.
    QCOMPARE(lb->item(0)->text(), QStringLiteral("\"quoted\""));
    QCOMPARE(lb->item(1)->text(), QStringLiteral("plain"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("General!"));
    QCOMPARE(act->text(), QStringLiteral("Run!"));
    QCOMPARE(tb->text(), QStringLiteral("Go!"));
    // The bar takes texts only for the items it has, so the extra F6 is dropped.
    QCOMPARE(bar->Items(), (QStringList{"F3=View!", "F4=Edit!", "F5=Copy!"}));

    // A section that is missing changes nothing.
    lang.ApplyToForm("formNone", &form);
    QCOMPARE(btn->text(), QStringLiteral("OK!"));
}

void tst_KVLangManager::splitDelimited_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    // Blanks around parts are kept.
    QTest::newRow("blanks kept") << " a ; b" << QStringList{" a ", " b"};
    QTest::newRow("empty parts") << "a;;b" << QStringList{"a", "", "b"};
    QTest::newRow("trailing delimiter") << "a;" << QStringList{"a", ""};
    QTest::newRow("quoted with delimiter") << "\"a;b\";c" << QStringList{"a;b", "c"};
    QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\"" << QStringList{"say \"hi\""};
    // An unclosed quote takes the rest of the text, delimiters included.
    QTest::newRow("unclosed quote runs to the end") << "\"a;b" << QStringList{"a;b"};
    // Empty text gives no parts, not one empty part.
    QTest::newRow("empty text") << "" << QStringList{};
}

void tst_KVLangManager::splitDelimited()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(KVSplitDelimited(text), items);
}

void tst_KVLangManager::format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<TKVFormatArg>>("args");
    QTest::addColumn<QString>("expected");
    using L = QList<TKVFormatArg>;
    QTest::newRow("text") << "Do you want to %s to the right?" << L{QStringLiteral("Copy")}
                          << "Do you want to Copy to the right?";
    QTest::newRow("number") << "%d files, %u bytes" << L{5, 7u} << "5 files, 7 bytes";
    // A specifier with no argument left stays as written.
    QTest::newRow("missing argument shown as written") << "%s and %s" << L{QStringLiteral("a")} << "a and %s";
    // The argument's type decides the output: text given for %d is printed as text.
    QTest::newRow("number wanted, text given") << "%d" << L{QStringLiteral("text")} << "text";
    QTest::newRow("text wanted, number given") << "%s" << L{42} << "42";
    QTest::newRow("percent") << "100%%" << L{} << "100%";
    // %05d puts the sign before the zeros, so -42 in width 5 is -0042.
    QTest::newRow("width and flags") << "%5d|%-5d|%05d|%+d" << L{42, 42, -42, 3} << "   42|42   |-0042|+3";
    // %I64d and %lld both take 64-bit values: 1 shifted by 40 is 1099511627776.
    QTest::newRow("64-bit") << "%I64d %lld" << L{qint64(1) << 40, qint64(-1)} << "1099511627776 -1";
    QTest::newRow("hex") << "%x %X %#x" << L{255, 255, 255} << "ff FF 0xff";
    // %u of -1 prints as a 64-bit unsigned value, 2^64 - 1.
    QTest::newRow("unsigned of negative") << "%u" << L{-1} << "18446744073709551615";
    QTest::newRow("real") << "%.2f" << L{2.5} << "2.50";
    QTest::newRow("precision cuts text")
        << "%.3s|%ls|%hs" << L{QStringLiteral("abcdef"), "w", "n"} << "abc|w|n";
    // %c of a number gives that character (65 is A), and of a text its first character.
    QTest::newRow("char") << "%c%c" << L{65, QStringLiteral("xyz")} << "Ax";
    QTest::newRow("unknown conversion keeps its argument") << "%n %s" << L{QStringLiteral("a")} << "%n a";
    // A * width is not supported, so the specifier stays as written.
    QTest::newRow("star is not read") << "%*d" << L{5, 3} << "%*d";
    // A lone % at the end is kept.
    QTest::newRow("lone percent at the end") << "50%" << L{1} << "50%";
    QTest::newRow("surplus arguments ignored") << "x" << L{1, 2} << "x";
}

void tst_KVLangManager::format()
{
    QFETCH(QString, format);
    QFETCH(QList<TKVFormatArg>, args);
    QFETCH(QString, expected);
    QCOMPARE(KVFormatArgs(format, args), expected);
}

void tst_KVLangManager::switchWhileWorkersRead()
{
    QTemporaryDir dir;
    writeFile(dir.path(), "de-DE.lang", "MSG=de %s\n");
    writeFile(dir.path(), "en-US.lang", "MSG=en %s\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // Huge widths from a hostile file are capped.
    QCOMPARE(KVFormat(QStringLiteral("%999999999s"), "a").size(), 512);
    TKVRestoreGuard g;
    KVKeepGlobalLang(g, &lang);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    QList<QFuture<void>> workers;
    for (int t = 0; t < 3; ++t)
        workers << QtConcurrent::run([&] {
            while (!stop) {
                const QString s = KVFormat(KVLoadStr("MSG", "?? %s"), "x");
                if (s != QLatin1String("de x") && s != QLatin1String("en x")) ++bad;
            }
        });
    for (int i = 0; i < 300; ++i)
        lang.SetLangId(i % 2 ? 0x0409 : 0x0407);
    // stop must be set before waiting, or the workers would loop forever.
    stop = true;
    for (auto &w : workers)
        w.waitForFinished();
    QCOMPARE(bad.load(), 0);
}

void tst_KVLangManager::freeWhileWorkersRead()
{
    // The main window clears and frees the global manager at exit while workers still look up.
    QTemporaryDir dir;
    writeFile(dir.path(), "en-US.lang", "MSG=en\n");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    QList<QFuture<void>> workers;
    for (int t = 0; t < 3; ++t)
        workers << QtConcurrent::run([&] {
            while (!stop) {
                const QString s = KVLoadStr("MSG", "default");
                if (s != QLatin1String("en") && s != QLatin1String("default")) ++bad;
            }
        });
    for (int i = 0; i < 200; ++i) {
        // Each round installs a fresh manager; odd rounds clear KZLang before freeing, even rounds
        // rely on the destructor to clear it.
        auto lang = std::make_unique<TKVLangManager>(dir.path(), 0x0409, 0);
        KZLang = lang.get();
        // The pause gives workers time to look up through the live manager.
        QThread::usleep(50);
        if (i % 2) KZLang = nullptr; // the main window's own clear, then the free
        lang.reset();
    }
    stop = true;
    for (auto &w : workers)
        w.waitForFinished();
    QVERIFY(!KZLang);
    // While managers are swapped and freed, readers may see the text or the default, and nothing
    // else.
    QCOMPARE(bad.load(), 0);
}

QTEST_MAIN(tst_KVLangManager)
#include "tst_KVLangManager.moc"
