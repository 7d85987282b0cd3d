/*
 * Checks the folder favorites: a fixed set of 20 numbered slots that Add fills either by number
 * or, given -1, at the first empty slot, and that LoadFromFile and SaveToFile keep in a UTF-16
 * file under a version header. Older files, with and without a header, are read, and one of the
 * older forms is rewritten. Duplicates, long names and damaged bytes are each read to a fixed
 * result. KVFavoriteKeyText gives the shortcut text for a slot. Files from KV_TEST_DATA are copied
 * into a QTemporaryDir before loading, so a rewrite never touches the originals.
 */
#include "settings/KVFolderFavorites.h"
#include "settings/KVSettingsFile.h"
#include "support/KVTestFiles.h"

#include <QKeySequence>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace Korvabine;

class tst_KVFolderFavorites : public QObject
{
    Q_OBJECT
private slots:
    void slotsAreFixedPlaces();
    void savesOnlySlotsInUse();
    void storesWhatItCanReadBack();
    void olderEqualsFormIsRewritten();
    void headerlessListFillsFirstTwentySlots();
    void duplicatesAndLongNames();
    void longNameIsCutAlikeEverywhere();
    void emptyFileGivesEmptySlots();
    void hostileFilesEnd_data();
    void hostileFilesEnd();
    void keyTexts_data();
    void keyTexts();

private:
    // Copies a data file to the name the program saves under and makes it writable by its owner.
    // QFile::copy carries over the source's permissions, and a load that rewrites the file needs
    // write access.
    static QString copyFixture(const QTemporaryDir &dir, const char *fixture)
    {
        const QString target = dir.filePath("favorits.save");
        QFile::copy(QStringLiteral(KV_TEST_DATA "/") + fixture, target);
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    static QStringList lines(const QString &path)
    {
        QStringList l;
        KVLoadUnicodeLines(path, l);
        return l;
    }
};

void tst_KVFolderFavorites::slotsAreFixedPlaces()
{
    TKVFolderFavorites f;
    QCOMPARE(f.GetCount(), 20);
    QCOMPARE(f.GetItems(19).Index, 19);
    // Slot indexes run from 0 to 19; one past the end throws std::out_of_range, and its message
    // must name the index.
    bool thrown = false;
    try {
        f.GetItems(20);
    } catch (const std::out_of_range &e) {
        thrown = QByteArray(e.what()) == "Index out of bounds(20)";
    }
    QVERIFY(thrown);

    // A slot counts as empty until it has a path; a name alone does not fill it.
    f.Add(0, QStringLiteral("Only name"), QString());
    QVERIFY(f.IsEmpty(0));
    f.Add(-1, QStringLiteral("Home"), QStringLiteral("/home/u")); // takes the half-filled slot 0
    QCOMPARE(f.GetItems(0).Path, QStringLiteral("/home/u"));
    // With slot 0 taken by Home, n0 to n18 fill slots 1 to 19 and n19 to n24 find no slot. That
    // gives 20 slots in use, with slot 19 holding n18.
    for (int i = 0; i < 25; ++i)
        f.Add(-1, QStringLiteral("n%1").arg(i), QStringLiteral("/p%1").arg(i));
    QCOMPARE(f.GetAvailableCount(), 20);
    QCOMPARE(f.GetItems(19).Name, QStringLiteral("n18")); // the last six found no slot
    // Add with a number overwrites that slot even when it is in use.
    f.Add(7, QStringLiteral("Over"), QStringLiteral("/over"));
    QCOMPARE(f.GetItems(7).Name, QStringLiteral("Over"));
    // Clear empties every slot but keeps each slot's index.
    f.Clear();
    QCOMPARE(f.GetAvailableCount(), 0);
    QCOMPARE(f.GetItems(7).Index, 7);
}

void tst_KVFolderFavorites::savesOnlySlotsInUse()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("favorits.save");
    TKVFolderFavorites f;
    f.Add(0, QStringLiteral("Home"), QStringLiteral("/home/u"));
    f.Add(12, QStringLiteral("Müll"), QStringLiteral("/tmp/a b"));
    f.Add(5, QStringLiteral("No path"), QString());
    QVERIFY(f.SaveToFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is UTF-16 little-endian with a byte-order mark and CR LF line ends. A header line
    // comes first, then one line per slot in use: the two-digit slot number, the name, a tab and
    // the path. Slot 5 has no path, so it writes nothing.
    const QString expected = QStringLiteral("KORVABINEFAV.VER2.1\r\n00Home\t/home/u\r\n12Müll\t/tmp/a b\r\n");
    QCOMPARE(file.readAll(),
             QByteArray("\xFF\xFE") +
                 QByteArray(reinterpret_cast<const char *>(expected.utf16()), expected.size() * 2));

    // Loading replaces what was in memory, so slot 3, set before the load, ends up empty.
    TKVFolderFavorites g;
    g.Add(3, QStringLiteral("stale"), QStringLiteral("/stale"));
    QVERIFY(g.LoadFromFile(path));
    QCOMPARE(g.GetAvailableCount(), 2);
    QCOMPARE(g.GetItems(12).Name, QStringLiteral("Müll"));
    QCOMPARE(g.GetItems(12).Path, QStringLiteral("/tmp/a b"));
    QVERIFY(g.IsEmpty(3));
}

void tst_KVFolderFavorites::storesWhatItCanReadBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("favorits.save");
    TKVFolderFavorites f;
    // A tab in a name, or a line break in a path, would split the entry when read back, so those
    // slots are not written. A tab in the path is kept and read back, because the path is all the
    // text after the tab that ends the name.
    f.Add(1, QStringLiteral("tab\tname"), QStringLiteral("/a"));
    f.Add(2, QStringLiteral("Break"), QStringLiteral("/a\n13Evil\t/etc"));
    f.Add(3, QStringLiteral("Tabbed path"), QStringLiteral("/x\ty"));
    QVERIFY(f.SaveToFile(path));
    QCOMPARE(lines(path), QStringList({"KORVABINEFAV.VER2.1", "03Tabbed path\t/x\ty"}));
    TKVFolderFavorites g;
    QVERIFY(g.LoadFromFile(path));
    QCOMPARE(g.GetItems(3).Path, QStringLiteral("/x\ty"));
    QCOMPARE(g.GetAvailableCount(), 1);
}

void tst_KVFolderFavorites::olderEqualsFormIsRewritten()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "favorits_ver2.save");
    TKVFolderFavorites f;
    // The file uses an older form with "=" between name and path. Loading reads it and rewrites
    // the file in the current form, with only the slots in use.
    QVERIFY(f.LoadFromFile(path));
    QCOMPARE(f.GetAvailableCount(), 3);
    QCOMPARE(f.GetItems(0).Path, QStringLiteral("/home/u"));
    QCOMPARE(f.GetItems(3).Name, QStringLiteral("a")); // the name ends at its first "="
    QCOMPARE(f.GetItems(3).Path, QStringLiteral("b=/srv/x"));
    QCOMPARE(f.GetItems(19).Name, QStringLiteral("Last"));
    QCOMPARE(lines(path),
             QStringList({"KORVABINEFAV.VER2.1", "00Home\t/home/u", "03a\tb=/srv/x", "19Last\t/tmp"}));
}

void tst_KVFolderFavorites::headerlessListFillsFirstTwentySlots()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "favorits_old.save");
    TKVFolderFavorites f;
    QVERIFY(f.LoadFromFile(path));
    // A file with no header is read as a plain list that fills slots 0 to 19 in order.
    QCOMPARE(f.GetAvailableCount(), 20);
    QCOMPARE(f.GetItems(0).Name, QStringLiteral("Fav0"));
    QCOMPARE(f.GetItems(19).Path, QStringLiteral("/p/19"));
    QCOMPARE(lines(path).size(), 25); // read, not rewritten
}

void tst_KVFolderFavorites::duplicatesAndLongNames()
{
    QTemporaryDir dir;
    TKVFolderFavorites f;
    QVERIFY(f.LoadFromFile(copyFixture(dir, "favorits_dup.save")));
    QCOMPARE(f.GetItems(5).Path, QStringLiteral("/first")); // same number and name: first line's path
    QCOMPARE(f.GetItems(7).Name, QStringLiteral("Two"));    // same number, other name: the later line
    QCOMPARE(f.GetItems(7).Path, QStringLiteral("/two"));
    // The expected name is 255 characters long, the most a slot keeps.
    QCOMPARE(f.GetItems(9).Name, QString(255, QLatin1Char('n')));
    QCOMPARE(f.GetItems(9).Path, QStringLiteral("/long"));
}

void tst_KVFolderFavorites::longNameIsCutAlikeEverywhere()
{
    // However a long name comes in, it is the same 255 characters, so a file that is saved and
    // read again does not change from one start to the next.
    QTemporaryDir dir;
    const QString path = dir.filePath("favorits.save");
    const QString name = QString(200, u'a') + QString(100, u'b');
    // A headerless file of one line with a 300-character name, a tab and a path. The load takes
    // the same name that Add takes below.
    QVERIFY(KVSaveUnicodeLines(path, {name + "\t/old"}));
    TKVFolderFavorites headerless, added, again;
    QVERIFY(headerless.LoadFromFile(path));
    added.Add(-1, name, "/old");
    QCOMPARE(headerless.GetItems(0).Name, name.left(255));
    QCOMPARE(added.GetItems(0).Name, name.left(255));
    // Saving, loading and saving again must give identical lines, so the cut name stays as it is.
    QVERIFY(added.SaveToFile(path));
    const QStringList saved = lines(path);
    QVERIFY(again.LoadFromFile(path));
    QVERIFY(again.SaveToFile(path));
    QCOMPARE(lines(path), saved);
}

void tst_KVFolderFavorites::emptyFileGivesEmptySlots()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("favorits.save");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TKVFolderFavorites f;
    f.Add(0, QStringLiteral("x"), QStringLiteral("/x"));
    // An empty file loads without error and clears every slot, including the one set before. A
    // missing file, in contrast, makes LoadFromFile return false.
    QVERIFY(f.LoadFromFile(path));
    QCOMPARE(f.GetAvailableCount(), 0);
    QVERIFY(!f.LoadFromFile(dir.filePath("missing.save")));
}

void tst_KVFolderFavorites::hostileFilesEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("firstName");
    // Each row starts with a valid file that puts Home in slot 0, then adds damage. Loading must
    // still succeed and keep slot 0.
    const QString head = QStringLiteral("KORVABINEFAV.VER2.1\r\n00Home\t/home\r\n");
    QTest::newRow("zeros") << KVUtf16File(head + QString(4096, QChar(0)) + "\t" + QString(QChar(0)))
                           << "Home";
    QTest::newRow("unbalanced quotes")
        << KVUtf16File("KORVABINEFAV.VER2.1\r\n00\"Home\t\"/home\r\n") << "\"Home";
    // A lone low surrogate and a lone high surrogate form a name and a path that are not valid
    // UTF-16.
    QTest::newRow("lone surrogates") << KVUtf16File(head + QChar(0xDC00) + "\t" + QChar(0xD800)) << "Home";
    QTest::newRow("odd byte count") << KVUtf16File(head).append('\x07') << "Home";
    // The million-character name in slot 1 goes through the 255-character limit checked below.
    QTest::newRow("huge line") << KVUtf16File(head + "01" + QString(1 << 20, u'x') + "\t/x\r\n") << "Home";
    QString many = head;
    // A hundred thousand lines all name slot 1; loading must finish and leave slot 0 alone.
    for (int i = 0; i < 100000; ++i)
        many += QStringLiteral("01n%1\t/p\r\n").arg(i);
    QTest::newRow("a hundred thousand lines") << KVUtf16File(many) << "Home";
}

// Whatever the file holds, loading ends with the slots it could read.
void tst_KVFolderFavorites::hostileFilesEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, firstName);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("favorits.save"), file));
    TKVFolderFavorites f;
    QVERIFY(f.LoadFromFile(dir.filePath("favorits.save")));
    QCOMPARE(f.GetItems(0).Name, firstName);
    QVERIFY(f.GetItems(1).Name.size() <= 255); // names are cut, never kept whole
}

void tst_KVFolderFavorites::keyTexts_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("key");
    // Slots 0 to 9 take Shift with F1 to F10, and slots 10 to 19 take Ctrl+Shift with the same
    // keys, so slot 19 gives F(19 - 10 + 1) = F10. Indexes outside 0 to 19 get an empty text.
    QTest::newRow("0") << 0 << "Shift+F1";
    QTest::newRow("9") << 9 << "Shift+F10";
    QTest::newRow("10") << 10 << "Ctrl+Shift+F1";
    QTest::newRow("19") << 19 << "Ctrl+Shift+F10";
    QTest::newRow("20") << 20 << "";
    QTest::newRow("-1") << -1 << "";
}

void tst_KVFolderFavorites::keyTexts()
{
    QFETCH(int, slot);
    QFETCH(QString, key);
    QCOMPARE(KVFavoriteKeyText(slot), key);
    // The text is one the key-sequence parser takes whole.
    if (!key.isEmpty()) QCOMPARE(QKeySequence(key).count(), 1);
}

QTEST_GUILESS_MAIN(tst_KVFolderFavorites)
#include "tst_KVFolderFavorites.moc"
