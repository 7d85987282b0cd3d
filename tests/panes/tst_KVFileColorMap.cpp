/*
 * Tests TKVFileColorMap, which holds a fixed set of basic colours plus per-extension colours. The
 * tests check conversion between colour values and six-digit hex text, case-insensitive extension
 * lookup that falls back to the normal text colour, and copying one map into another. They also
 * check saving in the current UTF-16 section layout, and loading current, older and faulty files;
 * an older file is rewritten in the current layout, while a current file is left untouched.
 * Fixture files are copied into a temporary folder before any test that might rewrite them.
 */
#include "panes/filelist/KVFileColorMap.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QtTest>

using namespace Kvfilelistview;

namespace {

QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    // An empty array stands for a file that cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds the expected bytes of a saved file: U+FEFF first, then each line followed by CRLF. The
// UTF-16 code units are copied in the host's byte order.
QByteArray Utf16File(const QStringList &Lines)
{
    QString text = QString(QChar(0xFEFF));
    for (const QString &l : Lines)
        text += l + QLatin1String("\r\n");
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

QString CopyFixture(const QTemporaryDir &Dir, const QString &Name)
{
    const QString target = Dir.filePath(Name);
    QFile::copy(QStringLiteral(KV_TEST_DATA "/") + Name, target);
    // The copy is made owner-writable so a load that rewrites it in the current layout can write
    // to it.
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace

class tst_KVFileColorMap : public QObject
{
    Q_OBJECT
private slots:
    void colorTexts_data();
    void colorTexts();
    void colorToText_data();
    void colorToText();
    void extensions();
    void assignCopies();
    void saveWritesTheLayout();
    void roundTrip();
    void loadCurrentWithGapsAndJunk();
    void loadOlderAndConvert();
    void loadCurrentWithoutMark();
    void loadFailureChangesNothing();
    void shippedDefaultLoads();
};

void tst_KVFileColorMap::colorTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("expected");
    const uint def = 0xABCDEF;
    // The text is RR GG BB while the value keeps red in its low byte: "FF0000" gives 0x0000FF, and
    // "00ff80" gives 0x80FF00.
    QTest::newRow("red") << "FF0000" << 0x0000FFu;
    QTest::newRow("lower case hex") << "00ff80" << 0x80FF00u;
    // Any length other than six characters returns the default passed in, here 0xABCDEF.
    QTest::newRow("three characters: default") << "F00" << def;
    QTest::newRow("empty: default") << "" << def;
    QTest::newRow("seven characters: default") << "FF00FF0" << def;
    // Only the pair that cannot be read becomes 0. For "GG00FF" the pairs give red 0, green 0 and
    // blue FF, which is 0xFF0000.
    QTest::newRow("bad pair gives 0") << "GG00FF" << 0xFF0000u;
    QTest::newRow("sign is not hex") << "+F00FF" << 0xFF0000u;
    // The pairs are "12", " 4" and "56". The middle one holds a blank and gives 0, so the result
    // is 0x560012.
    QTest::newRow("blank in a pair") << "12 456" << 0x560012u;
}

void tst_KVFileColorMap::colorTexts()
{
    QFETCH(QString, text);
    QFETCH(uint, expected);
    QCOMPARE(RGBStrToColor(text, 0xABCDEF), TKVColor(expected));
}

void tst_KVFileColorMap::colorToText_data()
{
    QTest::addColumn<uint>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("red") << 0x0000FFu << "FF0000";
    QTest::newRow("mixed") << 0x0A0B0Cu << "0C0B0A";
    // A system colour is written as its current palette value, here the Base colour, as upper-case
    // hex without the '#'.
    QTest::newRow("window colour resolves")
        << KVColors::SysWindow
        << QStringLiteral("%1").arg(QGuiApplication::palette().color(QPalette::Base).name().mid(1).toUpper());
    QTest::newRow("unknown system colour is black") << (KVColors::SystemFlag | 99) << "000000";
}

void tst_KVFileColorMap::colorToText()
{
    QFETCH(uint, color);
    QFETCH(QString, text);
    QCOMPARE(ColorToRGBStr(color), text);
}

void tst_KVFileColorMap::extensions()
{
    TKVFileColorMap map;
    // An extension with no colour of its own gets the normal text colour, which is black in a
    // fresh map.
    QCOMPARE(map.GetExtension(QStringLiteral("zip")), KVColors::Black);
    QVERIFY(map.Add(QStringLiteral("TXT"), KVColors::Red));
    QCOMPARE(map.GetExtension(QStringLiteral("txt")), KVColors::Red);
    QVERIFY(map.ExtensionExists(QStringLiteral("Txt")));
    QCOMPARE(map.GetCount(), 1);
    // Adding an existing extension in any case updates its colour, keeps the first spelling "TXT"
    // and adds no entry.
    QVERIFY(map.Add(QStringLiteral("txt"), KVColors::Blue));
    QCOMPARE(map.GetCount(), 1);
    QCOMPARE(map.GetExtensions(0), QStringLiteral("TXT"));
    QCOMPARE(map.GetExtension(QStringLiteral("TXT")), KVColors::Blue);

    // SetExtension only changes an existing extension, so "doc" is not added.
    map.SetExtension(QStringLiteral("doc"), KVColors::Red);
    QCOMPARE(map.GetCount(), 1);
    map.SetExtension(QStringLiteral("tXt"), KVColors::Grey);
    QCOMPARE(map.GetExtension(QStringLiteral("txt")), KVColors::Grey);

    // Texts that could not be read back are refused.
    QVERIFY(!map.Add(QString(), KVColors::Red));
    QVERIFY(!map.Add(QStringLiteral("a=b"), KVColors::Red));
    QVERIFY(!map.Add(QStringLiteral("a\nKVBACK"), KVColors::Red));
    QCOMPARE(map.GetCount(), 1);

    // Without a colour of its own an extension follows the normal text colour.
    map.SetBasic(KVFORE, 0x112233);
    QCOMPARE(map.GetExtension(QStringLiteral("zip")), TKVColor(0x112233));
    map.Add(QStringLiteral("zip"), KVColors::Red);
    map.Delete(QStringLiteral("TXT"));
    QCOMPARE(map.GetCount(), 1);
    QCOMPARE(map.GetExtensions(0), QStringLiteral("zip"));
    QCOMPARE(map.GetExtension(QStringLiteral("txt")), TKVColor(0x112233));
    // Clear removes the extensions but keeps the basic colours.
    map.Clear();
    QCOMPARE(map.GetCount(), 0);
    QCOMPARE(map.GetBasic(KVFORE), TKVColor(0x112233));
    // SetDefault puts the basic colours back to their starting values.
    map.SetDefault();
    QCOMPARE(map.GetBasic(KVFORE), KVColors::Black);
    QCOMPARE(map.GetBasic(KVDRIVE), KVColors::Blue);
    QCOMPARE(map.GetBasic(KVHIDDEN), KVColors::Red);
    QCOMPARE(map.GetBasic(KVLINE), KVColors::Grey);
    QCOMPARE(map.GetBasic(KVBACK), KVColors::SysWindow);
    QCOMPARE(map.GetBasic(KVTBACK), KVColors::SysWindow);
    // An extension index outside the list throws std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, map.GetExtensions(0));
}

void tst_KVFileColorMap::assignCopies()
{
    TKVFileColorMap a;
    a.SetBasic(KVGB, 0x010203);
    a.Add(QStringLiteral("b"), 0x0000FF);
    a.Add(QStringLiteral("a"), 0x00FF00);
    TKVFileColorMap b;
    b.Add(QStringLiteral("old"), 0x0000FF);
    // Assign replaces both the basic colours and the extensions, keeping the order they were added
    // in. The following Assign(nullptr) changes nothing.
    b.Assign(&a);
    b.Assign(nullptr);
    QCOMPARE(b.GetBasic(KVGB), TKVColor(0x010203));
    QCOMPARE(b.GetCount(), 2);
    QCOMPARE(b.GetExtensions(0), QStringLiteral("b"));
    QCOMPARE(b.GetExtension(QStringLiteral("a")), TKVColor(0x00FF00));
    QVERIFY(!b.ExtensionExists(QStringLiteral("old")));
}

void tst_KVFileColorMap::saveWritesTheLayout()
{
    QTemporaryDir dir;
    TKVFileColorMap map;
    map.SetBasic(KVBACK, KVColors::White);
    map.SetBasic(KVTBACK, 0x00FF00);
    map.Add(QStringLiteral("exe"), 0xFF0000);
    map.Add(QStringLiteral("Txt"), 0x0000FF);
    const QString path = dir.filePath(QStringLiteral("korvabine.col"));
    QVERIFY(map.SaveToFile(path));
    // One header section, then one KEY=RRGGBB line per basic colour in a fixed order, then [Ext]
    // with the extensions in the order they were added and spelled as given. 0xFF0000 is written
    // "0000FF", and colours never set keep their starting values.
    const QByteArray expected = Utf16File(
        {"[VORIZUDAZIDOVO5]", "KVBACK=FFFFFF",   "KVFORE=000000",    "KVFOLDER=000000",   "KVDRIVE=0000FF",
         "KVREADONLY=000000", "KVHIDDEN=FF0000", "KVDESC=000000",    "KVMB=000000",       "KVGB=000000",
         "KVSIZE=000000",     "KVTIME=000000",   "KVATTR=000000",    "KVSELECT=000000",   "KVLINE=808080",
         "KVTBACK=00FF00",    "KVTFORE=000000",  "KVTOPENED=000000", "KVTFOCUSED=000000", "KVTLINE=000000",
         "KVTHINT=000000",    "[Ext]",           "exe=0000FF",       "Txt=FF0000"});
    QCOMPARE(ReadAll(path), expected);
    // A path whose folder does not exist makes the save fail.
    QVERIFY(!map.SaveToFile(dir.filePath(QStringLiteral("missing/korvabine.col"))));
}

void tst_KVFileColorMap::roundTrip()
{
    QTemporaryDir dir;
    TKVFileColorMap map;
    for (int i = 0; i < KVBasicColorCount; ++i)
        map.SetBasic(TKVBasicColor(i), TKVColor(0x010101 * (i + 1)));
    map.SetBasic(KVBACK, KVColors::SysWindow); // saved as the palette's colour of the moment
    map.Add(QStringLiteral("tar"), 0x102030);
    map.Add(QString::fromUtf8("ärger"), 0x405060);
    const QString path = dir.filePath(QStringLiteral("a.col"));
    QVERIFY(map.SaveToFile(path));

    TKVFileColorMap back;
    QVERIFY(back.LoadFromFile(path));
    // The loaded value is the resolved RGB, not the system-colour value that was set.
    QCOMPARE(back.GetBasic(KVBACK), KVColorToRGB(KVColors::SysWindow));
    for (int i = 1; i < KVBasicColorCount; ++i)
        QCOMPARE(back.GetBasic(TKVBasicColor(i)), map.GetBasic(TKVBasicColor(i)));
    QCOMPARE(back.GetCount(), 2);
    // Lookup ignores case beyond ASCII too: "ärger" is found as "ÄRGER".
    QCOMPARE(back.GetExtension(QString::fromUtf8("ÄRGER")), TKVColor(0x405060));
    QCOMPARE(back.GetExtension(QStringLiteral("TAR")), TKVColor(0x102030));
    // A current file is read, never rewritten.
    const QByteArray before = ReadAll(path);
    QVERIFY(back.LoadFromFile(path));
    QCOMPARE(ReadAll(path), before);
}

void tst_KVFileColorMap::loadCurrentWithGapsAndJunk()
{
    TKVFileColorMap map;
    map.Add(QStringLiteral("gone"), KVColors::Red);
    QVERIFY(map.LoadFromFile(QStringLiteral(KV_TEST_DATA "/current.col")));
    QCOMPARE(map.GetBasic(KVBACK), KVColors::Red);      // FF0000
    QCOMPARE(map.GetBasic(KVFORE), TKVColor(0x00FF00)); // key and hex in lower case
    QCOMPARE(map.GetBasic(KVFOLDER), KVColors::Black);  // five characters
    QCOMPARE(map.GetBasic(KVDRIVE), KVColors::Blue);    // GG00FF
    QCOMPARE(map.GetBasic(KVHIDDEN), KVColors::Red);    // missing: kept
    QCOMPARE(map.GetBasic(KVLINE), KVColors::Grey);     // missing: kept
    QCOMPARE(map.GetBasic(KVSELECT), KVColors::Black);  // empty: kept
    QVERIFY(!map.ExtensionExists(QStringLiteral("gone")));
    QStringList exts;
    for (int i = 0; i < map.GetCount(); ++i)
        exts << map.GetExtensions(i);
    // Loading replaces the earlier extensions, so "gone" is dropped. Both "txt" and "TXT" lines
    // become separate entries in file order.
    QCOMPARE(exts, (QStringList{"txt", "TXT", "jpg", "png", "tar.gz", "x"}));
    // When two entries match regardless of case, lookup returns the first.
    QCOMPARE(map.GetExtension(QStringLiteral("TXT")), KVColors::Red);      // the first line wins
    QCOMPARE(map.GetExtension(QStringLiteral("jpg")), TKVColor(0x00FF00)); // empty: normal text
    QCOMPARE(map.GetExtension(QStringLiteral("png")), KVColors::Black);    // "12"
    QCOMPARE(map.GetExtension(QStringLiteral("tar.gz")), TKVColor(0x00FF00));
    QCOMPARE(map.GetExtension(QStringLiteral("x")), KVColors::Black); // "y=010203"
}

void tst_KVFileColorMap::loadOlderAndConvert()
{
    QTemporaryDir dir;
    const QString path = CopyFixture(dir, QStringLiteral("older.col"));
    TKVFileColorMap map;
    QVERIFY(map.LoadFromFile(path));
    // The older layout stores decimal numbers taken as the value itself: 255 is 0x0000FF and 32768
    // is 0x008000.
    QCOMPARE(map.GetBasic(KVBACK), KVColors::Red); // 255
    for (TKVBasicColor c : {KVFORE, KVSIZE, KVTIME, KVATTR, KVSELECT})
        QCOMPARE(map.GetBasic(c), TKVColor(0x008000)); // NORMAL=32768
    QCOMPARE(map.GetBasic(KVMB), TKVColor(0x00FF00));
    QCOMPARE(map.GetBasic(KVGB), TKVColor(0x00FF00));
    QCOMPARE(map.GetBasic(KVFOLDER), KVColors::SysWindowText); // negative: a system colour
    QCOMPARE(map.GetBasic(KVLINE), KVColors::Black);           // "abc"
    QCOMPARE(map.GetBasic(KVHIDDEN), KVColors::Red);           // empty: kept
    QCOMPARE(map.GetExtension(QStringLiteral("exe")), KVColors::Blue);
    QCOMPARE(map.GetExtension(QStringLiteral("txt")), KVColors::Red);
    QCOMPARE(map.GetExtension(QStringLiteral("doc")), KVColors::Black);
    QCOMPARE(map.GetCount(), 3);

    // Rewritten in the current layout.
    const QByteArray bytes = ReadAll(path);
    // After the load the file begins with the UTF-16 LE mark and the "[V" of the header section,
    // meaning it was rewritten in the current layout.
    QVERIFY(bytes.startsWith(QByteArray("\xFF\xFE[\0V\0", 6)));
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    QVERIFY(text.contains(QLatin1String("\r\nKVBACK=FF0000\r\n")));
    QVERIFY(text.contains(QLatin1String("\r\n[Ext]\r\nexe=0000FF\r\nTxt=FF0000\r\ndoc=000000\r\n")));
    // The system colour is written as its palette value of the moment, so the expected text is
    // built the same way.
    const QString folderText = ColorToRGBStr(KVColors::SysWindowText);
    QVERIFY(text.contains(QLatin1String("KVFOLDER=") + folderText));
    TKVFileColorMap again;
    QVERIFY(again.LoadFromFile(path));
    QCOMPARE(again.GetExtension(QStringLiteral("exe")), KVColors::Blue);
    // Loading the converted file again leaves its bytes untouched, because it is now in the
    // current layout.
    QCOMPARE(ReadAll(path), bytes);
}

void tst_KVFileColorMap::loadCurrentWithoutMark()
{
    QTemporaryDir dir;
    const QString path = CopyFixture(dir, QStringLiteral("current-utf8.col"));
    const QByteArray before = ReadAll(path);
    TKVFileColorMap map;
    QVERIFY(map.LoadFromFile(path));
    // A current-layout file without the UTF-16 mark is read as well, and it is not rewritten.
    QCOMPARE(map.GetBasic(KVBACK), TKVColor(0x332211));
    QCOMPARE(map.GetExtension(QStringLiteral("sh")), TKVColor(0x00FF00));
    QCOMPARE(ReadAll(path), before);
}

void tst_KVFileColorMap::loadFailureChangesNothing()
{
    TKVFileColorMap map;
    map.Add(QStringLiteral("keep"), KVColors::Red);
    // A file that cannot be read makes the load fail and leaves the map as it was.
    QVERIFY(!map.LoadFromFile(QStringLiteral(KV_TEST_DATA "/no-such.col")));
    QVERIFY(map.ExtensionExists(QStringLiteral("keep")));
}

void tst_KVFileColorMap::shippedDefaultLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("korvabine.col"));
    QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.col"), path));
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = ReadAll(path);
    TKVFileColorMap map;
    QVERIFY(map.LoadFromFile(path));
    // The shipped file is already in the current layout, so loading it does not rewrite it.
    QCOMPARE(ReadAll(path), before); // current layout: not rewritten
    QCOMPARE(map.GetBasic(KVDRIVE), KVColors::Blue);
    QCOMPARE(map.GetBasic(KVHIDDEN), KVColors::Red);
    QVERIFY(map.GetCount() > 0);
    QVERIFY(map.ExtensionExists(QStringLiteral("ZIP")));
    // Saving it again gives the same bytes: the shipped file is in the program's own form.
    QVERIFY(map.SaveToFile(path));
    QCOMPARE(ReadAll(path), before);
}

QTEST_MAIN(tst_KVFileColorMap)
#include "tst_KVFileColorMap.moc"
