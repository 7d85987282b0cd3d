#include "main/preferences/KVPrefColorRules.h"

#include "main/preferences/formPreferences.h"

#include "support/KVTestFiles.h"

#include <QtTest>

#include <sys/stat.h>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

constexpr TKVColor Red = 0x0000FF;
constexpr TKVColor Green = 0x00FF00;
constexpr TKVColor Blue = 0xFF0000;

// "EXT=colour" pairs, in map order.
TKVFileColorMap MapOf(const QList<QPair<QString, TKVColor>> &Exts)
{
    TKVFileColorMap map;
    for (const auto &e : Exts)
        map.Add(e.first, e.second);
    return map;
}

QString Line(TKVColor Color, const QString &Exts)
{
    return QString::number(Color) + QLatin1Char('=') + Exts;
}

QByteArray CurrentFile(const QString &Body)
{
    return KVUtf16File(QStringLiteral("[VORIZUDAZIDOVO5]\r\n") + Body);
}

} // namespace

class tst_KVPrefColorRules : public QObject
{
    Q_OBJECT
private slots:
    void basicRows();
    void explode_data();
    void explode();
    void groupsOneLinePerColour();
    void groupEdits();
    void importReadsBothLayoutsAndKeepsTheFile();
    void importRefusesDamage_data();
    void importRefusesDamage();
    void importRefusesWhatIsNoFile();
};

void tst_KVPrefColorRules::basicRows()
{
    QList<int> colours;
    for (int r = 0; r < KVBasicColorRows; ++r)
        colours << KVBasicColorOfRow(r);
    QCOMPARE(colours, QList<int>({-1,   KVBACK,  KVFORE,  KVFOLDER,  KVDRIVE,    KVREADONLY, KVHIDDEN, KVDESC,
                                  KVMB, KVGB,    KVSIZE,  KVTIME,    KVATTR,     KVSELECT,   KVLINE,   -1,
                                  -1,   KVTBACK, KVTFORE, KVTOPENED, KVTFOCUSED, KVTLINE,    KVTHINT}));
    QCOMPARE(KVBasicColorRowText(17), QStringLiteral("Background"));
    QCOMPARE(KVBasicColorRowText(16), QStringLiteral("[Folder Tree]"));
    QCOMPARE(KVBasicColorOfRow(23), -1);
}

void tst_KVPrefColorRules::explode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("doubled, leading and trailing separators") << ";;TXT;;DOC;" << QStringList({"TXT", "DOC"});
    QTest::newRow("only separators") << ";;;" << QStringList();
    QTest::newRow("blanks belong to the piece") << "TXT; DOC" << QStringList({"TXT", " DOC"});
}

void tst_KVPrefColorRules::explode()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(KVExplode(text, QLatin1Char(';')), pieces);
    QStringList list{"left over"};
    TfPreferences::Explode(text, QLatin1Char(';'), list);
    QCOMPARE(list, pieces);
}

void tst_KVPrefColorRules::groupsOneLinePerColour()
{
    // Lines follow the first occurrence of each colour; extensions keep the map's order.
    const TKVFileColorMap map =
        MapOf({{"TXT", Red}, {"EXE", Blue}, {"LOG", Red}, {"md", Green}, {"bak", Blue}});
    QCOMPARE(KVExtColorLines(map),
             QStringList({Line(Red, "TXT;LOG"), Line(Blue, "EXE;bak"), Line(Green, "md")}));
    QCOMPARE(KVGroupColor(Line(Blue, "EXE;bak")), Blue);
    QCOMPARE(KVGroupExtensions(Line(Blue, "EXE;bak")), QStringLiteral("EXE;bak"));
    QCOMPARE(KVGroupColor(QStringLiteral("x=TXT")), TKVColor(0));
    QVERIFY(KVExtColorLines(TKVFileColorMap()).isEmpty());
}

void tst_KVPrefColorRules::groupEdits()
{
    TKVFileColorMap map = MapOf({{"TXT", Red}, {"EXE", Blue}, {"LOG", Red}});
    QVERIFY(KVColorInUse(map, Red));
    QVERIFY(!KVColorInUse(map, Green));

    // Adding with a colour in use joins that group; an extension present changes colour.
    KVAddExtensions(map, QStringLiteral(";;DOC;;EXE;"), Red);
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Red, "TXT;EXE;LOG;DOC")}));

    // Editing a group moves extensions of another group into its colour and drops the rest.
    map = MapOf({{"TXT", Red}, {"EXE", Blue}, {"LOG", Red}});
    KVEditExtensions(map, QStringLiteral("TXT;LOG"), QStringLiteral("TXT;EXE;INI"), Red);
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Red, "EXE;TXT;INI")}));
    // An empty text removes the group.
    KVEditExtensions(map, QStringLiteral("EXE;TXT;INI"), QString(), Red);
    QCOMPARE(map.GetCount(), 0);

    // Recolouring with the group's own colour leaves the map as it was; a new colour moves all.
    map = MapOf({{"TXT", Red}, {"EXE", Blue}, {"LOG", Red}});
    KVRecolourExtensions(map, QStringLiteral("TXT;LOG"), Red);
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Red, "TXT;LOG"), Line(Blue, "EXE")}));
    KVRecolourExtensions(map, QStringLiteral("TXT;LOG"), Blue);
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Blue, "TXT;EXE;LOG")}));

    KVDeleteExtensions(map, QStringLiteral("EXE;NONE"));
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Blue, "TXT;LOG")}));
}

void tst_KVPrefColorRules::importReadsBothLayoutsAndKeepsTheFile()
{
    QTemporaryDir dir;
    // A current file that sets two colours: the others keep the map's values.
    const QString current = dir.filePath("mine.col");
    QVERIFY(KVWriteTestFile(
        current, CurrentFile("KVBACK=102030\r\nKVLINE=\r\n[Ext]\r\ntxt=00FF00\r\nexe=0000FF\r\n")));
    TKVFileColorMap map = MapOf({{"OLD", Red}});
    map.SetBasic(KVLINE, 0x445566);
    map.SetBasic(KVFORE, 0x111111);
    QString error;
    QVERIFY2(KVImportColorMap(current, map, &error), qPrintable(error));
    QCOMPARE(map.GetBasic(KVBACK), TKVColor(0x302010));
    QCOMPARE(map.GetBasic(KVLINE), TKVColor(0x445566));
    QCOMPARE(map.GetBasic(KVFORE), TKVColor(0x111111));
    QCOMPARE(KVExtColorLines(map), QStringList({Line(0x00FF00, "txt"), Line(0xFF0000, "exe")}));

    // The older single-byte layout is read; the picked file itself is not converted.
    const QString older = dir.filePath("old.col");
    const QByteArray olderBytes("BACK=255\r\nNORMAL=0\r\n[Ext]\r\nexe=16711680\r\n");
    QVERIFY(KVWriteTestFile(older, olderBytes));
    QVERIFY(chmod(QFile::encodeName(older).constData(), 0444) == 0);
    TKVFileColorMap old;
    QVERIFY2(KVImportColorMap(older, old, &error), qPrintable(error));
    QCOMPARE(old.GetBasic(KVBACK), TKVColor(255));
    QCOMPARE(old.GetExtension(QStringLiteral("EXE")), TKVColor(16711680));
    QCOMPARE(KVReadTestFile(older), olderBytes);
}

void tst_KVPrefColorRules::importRefusesDamage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a text file of another program") << QByteArray("root:x:0:0:root:/root:/bin/sh\n");
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("colour that does not read") << CurrentFile("KVBACK=12345G\r\n[Ext]\r\n");
    QTest::newRow("short colour") << CurrentFile("KVFORE=FFF\r\n");
    QTest::newRow("extension colour that does not read") << CurrentFile("[Ext]\r\ntxt=red\r\n");
    QTest::newRow("extension with a separator") << CurrentFile("[Ext]\r\ntxt;exe=00FF00\r\n");
    QTest::newRow("extension with a control character")
        << CurrentFile(QStringLiteral("[Ext]\r\nt") + QChar(0x1B) + QStringLiteral("x=00FF00\r\n"));
    QTest::newRow("extension line without a colour") << CurrentFile("[Ext]\r\ntxt\r\n");
    QTest::newRow("older layout, value not a number") << QByteArray("BACK=white\r\n[Ext]\r\n");
    QTest::newRow("too many extensions")
        << CurrentFile("[Ext]\r\n" + QString("e=00FF00\r\n").repeated(10001));
    QTest::newRow("too big") << QByteArray(2 << 20, 'a');
}

void tst_KVPrefColorRules::importRefusesDamage()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.col");
    QVERIFY(KVWriteTestFile(path, bytes));
    TKVFileColorMap map = MapOf({{"TXT", Red}});
    map.SetBasic(KVBACK, 0x123456);
    QString error;
    QVERIFY(!KVImportColorMap(path, map, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(KVExtColorLines(map), QStringList({Line(Red, "TXT")}));
    QCOMPARE(map.GetBasic(KVBACK), TKVColor(0x123456));
    QCOMPARE(KVReadTestFile(path), bytes);
}

void tst_KVPrefColorRules::importRefusesWhatIsNoFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.col");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString link = dir.filePath("zero.col");
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    for (const QString &path : {fifo, link, dir.filePath("missing.col"), dir.path()}) {
        TKVFileColorMap map = MapOf({{"TXT", Red}});
        QString error;
        QVERIFY2(!KVImportColorMap(path, map, &error), qPrintable(path));
        QVERIFY(!error.isEmpty());
        QCOMPARE(map.GetCount(), 1);
    }
}

QTEST_GUILESS_MAIN(tst_KVPrefColorRules)
#include "tst_KVPrefColorRules.moc"
