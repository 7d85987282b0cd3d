// The saved file list's lines as a table of entries and columns, and the bytes of the saved file.

#include "panes/filelist/KVSelectedFiles.h"
#include "support/KVTestFiles.h"
#include "tools/savelist/KVSaveListRules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

Q_DECLARE_METATYPE(Korvabine::TKVSaveListColumns)

using namespace Korvabine;
using namespace Kvfilelistview;

class tst_KVSaveListRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void delimiter_data();
    void delimiter();
    void selectionOrderAndEmpty();
    void fileBytes();
    void writeFailsWhole();
};

namespace {
// 2024-03-04 20:07:09 UTC, 05:07:09 the next day in Tokyo.
const TKVFileTime kWhen = KVFileTime::FromDateTime(QDateTime(QDate(2024, 3, 4), QTime(20, 7, 9), Qt::UTC));

std::unique_ptr<TKVFileItem> item(TKVFileItemType Type, const QString &FileName, quint64 Size,
                                  quint32 Attributes = 0, const QString &Description = QString())
{
    auto i = std::make_unique<TKVFileItem>();
    i->ItemType = Type;
    i->SetFileName(FileName);
    i->Size = Size;
    i->LastWriteTime = kWhen;
    i->Attributes = Attributes;
    if (!Description.isEmpty()) i->SetDescription(Description);
    return i;
}

TKVSaveListColumns only(bool Extension)
{
    TKVSaveListColumns c;
    c.Extension = Extension;
    c.Size = c.Date = c.Time = false;
    return c;
}
} // namespace

void tst_KVSaveListRules::initTestCase()
{
    qputenv("TZ", "Asia/Tokyo");
    ::tzset();
}

void tst_KVSaveListRules::lines_data()
{
    QTest::addColumn<int>("Type");
    QTest::addColumn<QString>("FileName");
    QTest::addColumn<quint64>("Size");
    QTest::addColumn<quint32>("Attributes");
    QTest::addColumn<QString>("Description");
    QTest::addColumn<TKVSaveListColumns>("Columns");
    QTest::addColumn<QString>("Line");

    const TKVSaveListColumns defaults;
    TKVSaveListColumns comma;
    comma.SizeComma = true;
    TKVSaveListColumns all;
    all.Attributes = all.Description = true;
    QTest::newRow("defaults, local date and time")
        << int(fitFile) << "report.txt" << quint64(1234567) << 0u << QString() << defaults
        << "report.txt\t1234567\t2024/03/05\t05:07:09";
    QTest::newRow("size with separators")
        << int(fitFile) << "report.txt" << quint64(1234567) << 0u << QString() << comma
        << "report.txt\t1,234,567\t2024/03/05\t05:07:09";
    QTest::newRow("name only") << int(fitFile) << "a b.tar.gz" << quint64(1) << 0u << QString() << only(true)
                               << "a b.tar.gz";
    QTest::newRow("without extension")
        << int(fitFile) << "a b.tar.gz" << quint64(1) << 0u << QString() << only(false) << "a b.tar";
    QTest::newRow("folder keeps its dots")
        << int(fitFolder) << "v1.2" << quint64(0) << 0x10u << QString() << only(false) << "v1.2";
    QTest::newRow("attributes and comment")
        << int(fitFile) << ".hidden" << quint64(0) << quint32(KVAttr::Hidden | KVAttr::ReadOnly) << "a note"
        << all << ".hidden\t0\t2024/03/05\t05:07:09\t_HR_\ta note";
    QTest::newRow("no comment, still its column") << int(fitFile) << "x" << quint64(5) << 0u << QString()
                                                  << all << "x\t5\t2024/03/05\t05:07:09\t____\t";
    QTest::newRow("line breaks stay on one line") << int(fitFile) << "two\nlines.txt" << quint64(0) << 0u
                                                  << "c\r\nd" <<
        [] {
            TKVSaveListColumns c = only(true);
            c.Description = true;
            return c;
        }() << "two?lines.txt\tc??d";
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
    QTest::newRow("long line grows") << int(fitFile) << longName << quint64(7) << 0u
                                     << QString(900, QLatin1Char('d')) << all
                                     << longName + "\t7\t2024/03/05\t05:07:09\t____\t" +
                                            QString(900, QLatin1Char('d'));
}

void tst_KVSaveListRules::lines()
{
    QFETCH(int, Type);
    QFETCH(QString, FileName);
    QFETCH(quint64, Size);
    QFETCH(quint32, Attributes);
    QFETCH(QString, Description);
    QFETCH(TKVSaveListColumns, Columns);
    QFETCH(QString, Line);
    const auto i = item(TKVFileItemType(Type), FileName, Size, Attributes, Description);
    QCOMPARE(
        KVSaveListLine(*i, Columns, QStringLiteral("\t"), QLocale(QLocale::English, QLocale::UnitedStates)),
        Line);
}

void tst_KVSaveListRules::delimiter_data()
{
    QTest::addColumn<int>("Item");
    QTest::addColumn<QString>("User");
    QTest::addColumn<QString>("Delimiter");
    QTest::newRow("tab") << 0 << "x"
                         << "\t";
    QTest::newRow("comma") << 1 << "x"
                           << ",";
    QTest::newRow("other") << 2 << " | "
                           << " | ";
    QTest::newRow("other, empty") << 2 << ""
                                  << "\t";
}

void tst_KVSaveListRules::delimiter()
{
    QFETCH(int, Item);
    QFETCH(QString, User);
    QFETCH(QString, Delimiter);
    QCOMPARE(KVSaveListDelimiter(Item, User), Delimiter);
}

void tst_KVSaveListRules::selectionOrderAndEmpty()
{
    const auto b = item(fitFile, QStringLiteral("b.txt"), 2);
    const auto a = item(fitFolder, QStringLiteral("a"), 0);
    TKVSelectedFiles selection;
    QVERIFY(KVSaveListLines(selection, only(true), QStringLiteral(",")).isEmpty());
    selection.Add(QStringLiteral("b.txt"), b.get());
    selection.Add(QStringLiteral("a"), a.get());
    TKVSaveListColumns c = only(true);
    c.Size = true;
    QCOMPARE(KVSaveListLines(selection, c, QStringLiteral(";")), (QStringList{"b.txt;2", "a;0"}));
}

void tst_KVSaveListRules::fileBytes()
{
    // UTF-16 LE with its mark, every line ended by CR LF; a name byte that is not UTF-8 becomes U+FFFD.
    const QString raw = KVDecodeName(QByteArray("caf\xe9"));
    QCOMPARE(KVSaveListBytes({QStringLiteral("a\tü"), raw, QStringLiteral("\U0001F600")}),
             QByteArray("\xFF\xFE"
                        "a\0\t\0\xFC\0\r\0\n\0"
                        "c\0a\0f\0\xFD\xFF\r\0\n\0"
                        "\x3D\xD8\x00\xDE\r\0\n\0",
                        2 + 10 + 12 + 8));
    QCOMPARE(KVSaveListBytes({}), QByteArray("\xFF\xFE"));
}

void tst_KVSaveListRules::writeFailsWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QVERIFY(KVWriteSaveList(path, {QStringLiteral("one")}));
    QCOMPARE(KVReadTestFile(path), QByteArray("\xFF\xFEo\0n\0e\0\r\0\n\0", 12));
    QString why;
    QVERIFY(!KVWriteSaveList(dir.filePath(QStringLiteral("missing/list.txt")), {QStringLiteral("x")}, &why));
    QVERIFY(!why.isEmpty());
    // A folder in the way is never replaced.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("taken"))));
    QVERIFY(!KVWriteSaveList(dir.filePath(QStringLiteral("taken")), {QStringLiteral("x")}));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
}

QTEST_GUILESS_MAIN(tst_KVSaveListRules)
#include "tst_KVSaveListRules.moc"
