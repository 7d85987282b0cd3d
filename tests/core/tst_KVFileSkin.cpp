/*
 * Checks the skin reader against small fixture skins: hex colour parsing, typed key lookups, the
 * signature check and its translated complaint, how reloads reset fields and path, and which file
 * encodings are read. Each test loads a conf.ini through LoadFromFile, then reads the typed fields
 * or the Get* lookups. Complaints reach the test only through OnInvalidSkin, so tests count its
 * calls. The signature test points the global KZLang at a temporary manager so the complaint text
 * comes from a language file, and sets it back to null right after the load.
 */
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds the path of a fixture skin's conf.ini under the test data folder; the file need not
// exist, as the "none" skin shows.
QString skin(const char *Name)
{
    return QStringLiteral(KV_TEST_DATA "/skin/%1/conf.ini").arg(QLatin1String(Name));
}
} // namespace

class tst_KVFileSkin : public QObject
{
    Q_OBJECT
private slots:
    void rgb_data();
    void rgb();
    void lookups_data();
    void lookups();
    void signature_data();
    void signature();
    void reloadAndMissing();
    void encodings_data();
    void encodings();
};

void tst_KVFileSkin::rgb_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("color");
    // Pairs read in text order become the low, middle and high byte, so "FF0000" gives 0x0000FF,
    // byte-reversed from the written order.
    QTest::newRow("red") << "FF0000" << 0x0000FFu;
    QTest::newRow("pairs in order") << "1A2B3C" << 0x3C2B1Au;
    QTest::newRow("lower case") << "ffffff" << 0xFFFFFFu;
    // An unparsable pair gives 0 for that byte only; the other pairs still count, so "11GG33"
    // gives 0x330011.
    QTest::newRow("bad pair counts 0") << "ZZ0000" << 0u;
    QTest::newRow("bad middle pair") << "11GG33" << 0x330011u;
    // Five characters, a leading "#" and empty text all give back the default 0xABCDEF unchanged.
    QTest::newRow("five digits") << "12345" << 0xABCDEFu;
    QTest::newRow("number sign") << "#1A2B3C" << 0xABCDEFu;
    QTest::newRow("empty") << "" << 0xABCDEFu;
}

void tst_KVFileSkin::rgb()
{
    QFETCH(QString, text);
    QFETCH(quint32, color);
    QCOMPARE(RGBStrToColor(text, 0xABCDEF), color);
}

// Each row reads one key of the "good" fixture as text, colour and integer, showing which forms
// each reader accepts from the same raw value.
void tst_KVFileSkin::lookups_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("color");
    QTest::addColumn<int>("integer");
    // Defaults: text "-", colour 0x123456, integer 99.
    QTest::newRow("first match, case ignored") << "mback"
                                               << "1A2B3C" << 0x3C2B1Au << 99;
    // Keys match regardless of case, and a colour with a bad pair is still a colour (0), not the
    // default.
    QTest::newRow("bad colour pair") << "MTEXT"
                                     << "ZZ0000" << 0u << 99;
    // Five digits fail as a colour but read as the integer 12345.
    QTest::newRow("short colour") << "mdivider"
                                  << "12345" << 0x123456u << 12345;
    QTest::newRow("decimal") << "lframewidth"
                             << "5" << 0x123456u << 5;
    // Integers take 0x and $ hex prefixes, while a leading zero stays decimal, so "010" is 10.
    QTest::newRow("hex 0x") << "hexint"
                            << "0x1F" << 0x123456u << 31;
    QTest::newRow("hex $") << "dollar"
                           << "$10" << 0x123456u << 16;
    QTest::newRow("never octal") << "octal"
                                 << "010" << 0x123456u << 10;
    QTest::newRow("signed") << "neg"
                            << "-7" << 0x123456u << -7;
    QTest::newRow("not a number") << "bad"
                                  << "abc" << 0x123456u << 99;
    // The whole value must be a number, so "5px" gives the default.
    QTest::newRow("trailing text") << "trail"
                                   << "5px" << 0x123456u << 99;
    // Keys and values are not trimmed: "spaced" misses a line whose key is "spaced ", and that
    // line's value keeps its leading blank.
    QTest::newRow("nothing trimmed") << "spaced"
                                     << "-" << 0x123456u << 99;
    QTest::newRow("key with blank") << "spaced "
                                    << " x" << 0x123456u << 99;
    QTest::newRow("no =") << "noeq"
                          << "-" << 0x123456u << 99;
    // An empty value comes back as empty text but counts as missing for colour and integer.
    QTest::newRow("empty value") << "empty"
                                 << "" << 0x123456u << 99;
    QTest::newRow("missing") << "nothere"
                             << "-" << 0x123456u << 99;
}

void tst_KVFileSkin::lookups()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(quint32, color);
    QFETCH(int, integer);
    TKVFileSkin s;
    s.LoadFromFile(skin("good"));
    QCOMPARE(s.GetString(key, "-"), text);
    QCOMPARE(s.GetColor(key, 0x123456), color);
    QCOMPARE(s.GetInteger(key, 99), integer);
}

// A skin without the signature still loads its values but complains once; the good skin's
// signature is in lower case, so the check ignores case.
void tst_KVFileSkin::signature_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("messages");
    QTest::addColumn<quint32>("mback");
    QTest::addColumn<int>("frame");
    QTest::newRow("lower-case signature") << "good" << 0 << 0x3C2B1Au << 5;
    QTest::newRow("no signature") << "nosig" << 1 << 0x3C2B1Au << 3;
}

void tst_KVFileSkin::signature()
{
    QFETCH(QString, name);
    QFETCH(int, messages);
    QFETCH(quint32, mback);
    QFETCH(int, frame);
    QTemporaryDir dir;
    QFile lf(dir.filePath("de-DE.lang"));
    QVERIFY(lf.open(QIODevice::WriteOnly));
    // Only this file can supply "Ungültig", so seeing it proves the complaint text was looked up
    // through the language manager.
    lf.write("INVALID_SKIN=Ungültig\n");
    lf.close();
    // The stored choice 0x0407 matches the de-DE file written above.
    TKVLangManager lang(dir.path(), 0x0407, 0);
    Korvabine::KZLang = &lang;
    TKVFileSkin s;
    QStringList shown;
    s.OnInvalidSkin = [&](const QString &Text) { shown << Text; };
    s.LoadFromFile(skin(name.toLatin1()));
    // Cleared right after loading so the stack-owned manager is not left installed as the global
    // one when it goes out of scope.
    Korvabine::KZLang = nullptr;
    QCOMPARE(shown.size(), messages);
    if (messages) QCOMPARE(shown.first(), QString::fromUtf8("Ungültig"));
    QCOMPARE(s.mback, mback);
    QCOMPARE(s.lframewidth, frame);
    // SkinPath is the absolute folder that holds conf.ini.
    QCOMPARE(s.SkinPath, QFileInfo(skin(name.toLatin1())).absolutePath());
}

void tst_KVFileSkin::reloadAndMissing()
{
    TKVFileSkin s;
    // Before any load the fields hold the defaults.
    QCOMPARE(s.ldrivestext, 0xCCCCCCu);
    QCOMPARE(s.lframewidth, 3);
    s.LoadFromFile(skin("good"));
    QCOMPARE(s.mmainoverback, 0x0000FFu);
    QCOMPARE(s.ldrivestext, 0x030201u);
    QCOMPARE(s.mtext, 0u);
    QCOMPARE(s.mdivider, 0u); // short value: the default black
    QCOMPARE(s.ldriveshot, 0xFFFFFFu);

    // A missing file changes nothing.
    s.LoadFromFile(skin("none"));
    // A missing file keeps SkinPath, the fields and the stored lines of the last good load.
    QCOMPARE(s.SkinPath, QFileInfo(skin("good")).absolutePath());
    QCOMPARE(s.ldrivestext, 0x030201u);
    QCOMPARE(s.GetString("hexint", "-"), QStringLiteral("0x1F"));
    s.LoadFromFile(QStringLiteral(KV_TEST_DATA "/skin")); // a folder is no file either
    QCOMPARE(s.ldrivestext, 0x030201u);

    // A second skin without a key gets its default, not the first skin's value.
    s.LoadFromFile(skin("second"));
    // Each real load resets every field first: ldrivestext returns to 0xCCCCCC and the old hexint
    // line is gone.
    QCOMPARE(s.ldrivestext, 0xCCCCCCu);
    QCOMPARE(s.mmainoverback, 0x5A5A5Au);
    QCOMPARE(s.mback, 0xFFFFFFu);
    QCOMPARE(s.lframewidth, 3);
    QCOMPARE(s.GetString("hexint", "-"), QStringLiteral("-"));
    QCOMPARE(s.SkinPath, QFileInfo(skin("second")).absolutePath());
}

void tst_KVFileSkin::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("messages");
    // Every row encodes this same text: "Café" checks that a non-ASCII letter survives each
    // encoding, and 0A0B0C must come back byte-reversed as 0x0C0B0A. No row expects a complaint,
    // so the opening line passes the signature check in every encoding.
    const QString text = QString::fromUtf8("DAZUDEDERADIV1.0\nname=Café\nmback=0A0B0C");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << 0;
    QTest::newRow("UTF-8") << text.toUtf8() << 0;
    QByteArray le("\xFF\xFE");
    // Builds UTF-16 little-endian by hand: an FF FE mark, then each code unit low byte first.
    for (QChar c : text)
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QTest::newRow("UTF-16 LE") << le << 0;
    // In Latin-1 the é is a lone byte that is not valid UTF-8, so this row needs the reader to
    // fall back to a single-byte decode.
    QTest::newRow("single-byte") << text.toLatin1() << 0;
    // An empty file raises no complaint; it has no keys, so its values are not checked.
    QTest::newRow("empty file: no message") << QByteArray() << 0;
}

void tst_KVFileSkin::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, messages);
    QTemporaryDir dir;
    QFile f(dir.filePath("conf.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    TKVFileSkin s;
    int shown = 0;
    s.OnInvalidSkin = [&](const QString &) { ++shown; };
    s.LoadFromFile(f.fileName());
    QCOMPARE(shown, messages);
    if (!bytes.isEmpty()) {
        QCOMPARE(s.GetString("name", "-"), QString::fromUtf8("Café"));
        QCOMPARE(s.mback, 0x0C0B0Au);
    }
    // SkinPath is set even when the file is empty.
    QCOMPARE(s.SkinPath, dir.path());
}

QTEST_GUILESS_MAIN(tst_KVFileSkin)
#include "tst_KVFileSkin.moc"
