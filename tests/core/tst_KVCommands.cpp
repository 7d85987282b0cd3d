/*
 * Tests the mapping between command values and their names. Every command has a distinct,
 * non-empty name that maps back whatever its case, out-of-range values give an empty name, and
 * names that do not match exactly (ignoring case) give command 0. Display names come from FUNC_
 * keys in the language file, with escapes decoded, and fall back to the command name.
 */
#include "core/KVCommands.h"
#include "core/KVLangManager.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_KVCommands : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void names_data();
    void names();
    void displayName();
};

void tst_KVCommands::roundTrip()
{
    QSet<QString> seen;
    for (int i = 0; i < KorvabineCommandCount; ++i) {
        const QString name = KorvabineCommandToStr(TKorvabineCommand(i));
        QVERIFY(!name.isEmpty());
        QCOMPARE(int(StrToKorvabineCommand(name)), i);
        QCOMPARE(int(StrToKorvabineCommand(name.toUpper())), i);
        // Collecting lower-cased names proves they stay unique even when case is ignored.
        seen.insert(name.toLower());
    }
    QCOMPARE(seen.size(), KorvabineCommandCount);
    QCOMPARE(KorvabineCommandToStr(kcNone), QStringLiteral("None"));
    QCOMPARE(KorvabineCommandToStr(kcCopyToRight), QStringLiteral("CopyToRight"));
    QCOMPARE(KorvabineCommandToStr(kcJoinFiles), QStringLiteral("JoinFiles"));
    // kcJoinFiles is the last command at 59, so 60 is the first value out of range.
    QCOMPARE(int(kcJoinFiles), 59);
    // A stray stored number gives no name instead of reading past the table.
    QCOMPARE(KorvabineCommandToStr(TKorvabineCommand(60)), QString());
    QCOMPARE(KorvabineCommandToStr(TKorvabineCommand(-1)), QString());
}

void tst_KVCommands::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("command");
    QTest::newRow("lower case") << "copytoright" << 6;
    // Names are not trimmed and blanks are not removed, so any near miss gives 0.
    QTest::newRow("with a blank") << "Copy To" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("None") << "none" << 0;
    QTest::newRow("surrounding blank") << " Open" << 0;
    QTest::newRow("last") << "JOINFILES" << 59;
    QTest::newRow("FTP") << "ftpsitemanager" << 44;
}

void tst_KVCommands::names()
{
    QFETCH(QString, name);
    QFETCH(int, command);
    QCOMPARE(int(StrToKorvabineCommand(name)), command);
}

void tst_KVCommands::displayName()
{
    // With no language manager set, a command shows its own name.
    QCOMPARE(DisplayNameOfKorvabineCommand("SelectAll"), QStringLiteral("SelectAll"));
    QTemporaryDir dir;
    QFile f(QDir(dir.path()).filePath("en-US.lang"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file holds the escapes as literal backslash sequences; the display name must hold a real
    // tab and newline.
    f.write("FUNC_SELECTALL=Select\\tall\\nfiles\nFUNC_EDIT=Edit file\n");
    f.close();
    TKVLangManager lang(dir.path(), 0x0409, 0);
    Korvabine::KZLang = &lang;
    // The key is upper-cased by ASCII rules whatever the locale (no dotted capital I).
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString selectAll = DisplayNameOfKorvabineCommand("SelectAll");
    const QString edit = DisplayNameOfKorvabineCommand("Edit");
    const QString other = DisplayNameOfKorvabineCommand("NoSuchCommand");
    // The locale and language pointer are restored before comparing, so a failed QCOMPARE cannot
    // leave them set for later tests.
    QLocale::setDefault(QLocale::c());
    Korvabine::KZLang = nullptr;
    QCOMPARE(selectAll, QStringLiteral("Select\tall\nfiles"));
    QCOMPARE(edit, QStringLiteral("Edit file"));
    QCOMPARE(other, QStringLiteral("NoSuchCommand"));
}

QTEST_GUILESS_MAIN(tst_KVCommands)
#include "tst_KVCommands.moc"
