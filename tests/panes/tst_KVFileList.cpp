#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVNameCollator.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <unordered_map>

using namespace Kvfilelistview;

namespace {

constexpr quint32 Dir = KVAttr::Directory;

// Builds a list from "name" (file), "name/" (folder) or "X:" (drive) texts in the given order and
// leaves it inside an update bracket, unsorted: the test decides when the change sequence runs.
void Fill(TKVFileList &List, const QStringList &Entries)
{
    List.BeginUpdate();
    quint64 size = 1;
    for (const QString &e : Entries) {
        if (e.endsWith(QLatin1Char('/')))
            List.Add(e.chopped(1), QString(), 0, 0, Dir);
        else if (e.endsWith(QLatin1Char(':')))
            List.Add(e.chopped(1), QStringLiteral("label"), 0, 0, KVAttr::Drive);
        else
            List.Add(e, size++, 0, 0);
    }
}

// Names that try a sort: shared beginnings, digits, case and duplicates apart from case.
QString MixedStem(int I)
{
    return QStringList{"IMG_", "img_", "Report ", "a", "z"}[I % 5] + QString::number((I * 7919) % 211);
}

// Stem as an entry text for Fill and the tests' adders: every ninth (or with Folder) a folder
// ("stem/"), the rest with one of four extensions.
QString MixedEntry(int I, const QString &Stem, bool Folder = false)
{
    if (Folder || I % 9 == 0) return Stem + QLatin1Char('/');
    return Stem + QStringList{".txt", ".jpg", "", ".TXT"}[I % 4];
}

// The totals one walk over the entries gives.
TKVFileList::TTotals WalkedTotals(const TKVFileList &List)
{
    TKVFileList::TTotals totals;
    for (const auto &item : List) {
        totals.Folders += item->ItemType == fitFolder;
        totals.Files += item->ItemType == fitFile;
        totals.FileBytes += item->ItemType == fitFile ? item->Size : 0;
    }
    return totals;
}

QStringList Names(const TKVFileList &List)
{
    QStringList out;
    for (const auto &item : List) {
        QString text = item->GetFileName();
        if (item->ItemType == fitFolder) text += QLatin1Char('/');
        out << text;
    }
    return out;
}

} // namespace

class tst_KVFileList : public QObject
{
    Q_OBJECT
private slots:
    void splitAndJoin_data();
    void splitAndJoin();
    void kindFromAttributes_data();
    void kindFromAttributes();
    void logicalOrder_data();
    void logicalOrder();
    void sortOrder_data();
    void sortOrder();
    void sortKeysWithValues_data();
    void sortKeysWithValues();
    void sortFollowsTheLocale_data();
    void sortFollowsTheLocale();
    void tailoredLocaleOrdersAsciiNames();
    void sortAgreesWithNameOrder_data();
    void asciiKeysOnlyForPlainNames();
    void sortAgreesWithNameOrder();
    void keptSortBuffersGiveTheSameOrder();
    void sortDoesNotNeedFoldersFirst();
    void groupsKeepTheirOrder_data();
    void groupsKeepTheirOrder();
    void appendedEntriesMergeIntoTheOrder_data();
    void appendedEntriesMergeIntoTheOrder();
    void keptKeysFollowEveryStep_data();
    void keptKeysFollowEveryStep();
    void sortFiresOnlyWhenOrderChanged();
    void changeFactsForHandlers();
    void updateBracketsAndEvents_data();
    void updateBracketsAndEvents();
    void findIsExact();
    void totalsAndCounts();
    void rangeErrors();
    void deleteAndIndexes();
    void assignCopiesEntries();
    void typeNamesAndRareFields();
    void growth();
    void encodedNamesMatchDecodedOnes_data();
    void encodedNamesMatchDecodedOnes();
    void encodedNamesOutliveTheirList();
    void ownTextsThenEncodedNames_data();
    void ownTextsThenEncodedNames();
    void refillStartsEveryEntryAfresh();
    void refillAfterTheEntriesChanged_data();
    void refillAfterTheEntriesChanged();
    void namesOfEveryLengthComeBackExactly();
    void parallelRunsEveryPartOnce();
    void orderByAddressGoesByPage_data();
    void orderByAddressGoesByPage();
    void valuesByExtension();
};

void tst_KVFileList::splitAndJoin_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("plain") << "report.txt"
                           << "report"
                           << "txt";
    QTest::newRow("two dots") << "a.tar.gz"
                              << "a.tar"
                              << "gz";
    QTest::newRow("no dot") << "Makefile"
                            << "Makefile"
                            << "";
    QTest::newRow("leading dot only") << ".bashrc"
                                      << ".bashrc"
                                      << "";
    QTest::newRow("leading dot and ext") << ".config.old"
                                         << ".config"
                                         << "old";
    QTest::newRow("trailing dot") << "notes."
                                  << "notes."
                                  << "";
    QTest::newRow("dots only") << "..."
                               << "..."
                               << "";
    QTest::newRow("backslash is a name char") << "a\\b.c"
                                              << "a\\b"
                                              << "c";
}

void tst_KVFileList::splitAndJoin()
{
    QFETCH(QString, fullName);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    TKVFileList list;
    TKVFileItem *item = list.Add(fullName, 5, 0, 0);
    QCOMPARE(item->Name(), name);
    QCOMPARE(item->Ext(), ext);
    // The joined name is the name the entry came from, whatever its dots.
    QCOMPARE(item->GetFileName(), fullName);
    QVERIFY(item->FileNameIs(fullName));
    item->SetFileName(fullName);
    QCOMPARE(item->GetFileName(), fullName);
}

void tst_KVFileList::kindFromAttributes_data()
{
    QTest::addColumn<QString>("fullName"); // empty: the five-argument form with "x" and "y"
    QTest::addColumn<uint>("attributes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("4: folder keeps dots") << "my.dir" << uint(Dir) << int(fitFolder) << "my.dir"
                                          << "" << quint64(0) << "my.dir";
    QTest::newRow("4: drive") << "C" << uint(KVAttr::Drive) << int(fitDrive) << "C"
                              << "" << quint64(0) << "C:\\";
    QTest::newRow("4: other") << "x.y" << uint(KVAttr::Other) << int(fitOther) << "x"
                              << "y" << quint64(7) << "x.y";
    QTest::newRow("4: file") << "x.y" << uint(KVAttr::ReadOnly) << int(fitFile) << "x"
                             << "y" << quint64(7) << "x.y";
    QTest::newRow("5: folder wins") << "" << uint(Dir | KVAttr::Drive) << int(fitFolder) << "x"
                                    << "y" << quint64(7) << "x";
    QTest::newRow("5: drive") << "" << uint(KVAttr::Drive | KVAttr::Other) << int(fitDrive) << "x"
                              << "y" << quint64(7) << "x:\\";
    QTest::newRow("5: other") << "" << uint(KVAttr::Other) << int(fitOther) << "x"
                              << "y" << quint64(7) << "x.y";
    QTest::newRow("5: file") << "" << 0u << int(fitFile) << "x"
                             << "y" << quint64(7) << "x.y";
}

void tst_KVFileList::kindFromAttributes()
{
    QFETCH(QString, fullName);
    QFETCH(uint, attributes);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    QFETCH(quint64, size);
    QFETCH(QString, fileName);
    TKVFileList list;
    TKVFileItem *item = fullName.isEmpty()
                            ? list.Add(QStringLiteral("x"), QStringLiteral("y"), 7, 99, attributes)
                            : list.Add(fullName, 7, 99, attributes);
    QCOMPARE(int(item->ItemType), kind);
    QCOMPARE(item->Name(), name);
    QCOMPARE(item->Ext(), ext);
    QCOMPARE(item->Size, size);
    QCOMPARE(item->Attributes, quint32(attributes));
    QCOMPARE(item->LastWriteTime, TKVFileTime(99));
    QCOMPARE(item->GetFileName(), fileName);
    QVERIFY(item->FileNameIs(fileName));
    QCOMPARE(item->Owner(), &list);
}

void tst_KVFileList::logicalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("logical");
    QTest::addColumn<int>("plain");
    QTest::newRow("file9 < file10") << "file9"
                                    << "file10" << -1 << 1;
    QTest::newRow("case blind") << "ABC"
                                << "abc" << 0 << 0;
    QTest::newRow("leading zeros equal by value") << "a007"
                                                  << "a7" << 0 << -1;
    QTest::newRow("long runs beyond 64 bits") << "x123456789012345678901234567890"
                                              << "x123456789012345678901234567891" << -1 << -1;
    QTest::newRow("run then text") << "v2b"
                                   << "v2a" << 1 << 1;
    QTest::newRow("prefix first") << "file"
                                  << "file1" << -1 << -1;
    QTest::newRow("digits before letters") << "1abc"
                                           << "abc" << -1 << -1;
    QTest::newRow("non-ASCII case") << QString::fromUtf8("Äpfel2") << QString::fromUtf8("äpfel10") << -1 << 1;
    QTest::newRow("empty") << ""
                           << "a" << -1 << -1;
}

void tst_KVFileList::logicalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, logical);
    QFETCH(int, plain);
    QCOMPARE(KVCompareLogical(a, b), logical);
    QCOMPARE(KVCompareLogical(b, a), -logical);
    QCOMPARE(KVCompareNoCase(a, b), plain);
    QCOMPARE(KVCompareNoCase(b, a), -plain);
}

void tst_KVFileList::sortOrder_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<int>("sortType");
    QTest::addColumn<int>("folderSortType");
    QTest::addColumn<bool>("descend");
    QTest::addColumn<bool>("logical");
    QTest::addColumn<QStringList>("expected");

    const QStringList mixed = {"../", "b.txt", "a10.doc", "zeta/", "a9.txt", "Alpha/", "C:", "D:", "A9.doc"};
    QTest::newRow("name asc") << mixed << 1 << 0 << false << true
                              << QStringList{"../",     "Alpha/", "zeta/", "A9.doc", "a9.txt",
                                             "a10.doc", "b.txt",  "C:\\",  "D:\\"};
    QTest::newRow("name desc: groups stay, .. stays, drives untouched")
        << mixed << 1 << 0 << true << true
        << QStringList{"../", "zeta/", "Alpha/", "b.txt", "a10.doc", "a9.txt", "A9.doc", "C:\\", "D:\\"};
    QTest::newRow("name asc, plain compare")
        << mixed << 1 << 0 << false << false
        << QStringList{"../", "Alpha/", "zeta/", "a10.doc", "A9.doc", "a9.txt", "b.txt", "C:\\", "D:\\"};
    QTest::newRow("ext asc") << mixed << 2 << 0 << false << true
                             << QStringList{"../",    "Alpha/", "zeta/", "A9.doc", "a10.doc",
                                            "a9.txt", "b.txt",  "C:\\",  "D:\\"};
    QTest::newRow("ext desc") << mixed << 2 << 0 << true << true
                              << QStringList{"../",     "zeta/",  "Alpha/", "b.txt", "a9.txt",
                                             "a10.doc", "A9.doc", "C:\\",   "D:\\"};
    QTest::newRow("names only in case differ: fixed order")
        << QStringList{"a.txt", "A.txt", "a.TXT"} << 1 << 0 << false << true
        << QStringList{"A.txt", "a.TXT", "a.txt"};
    QTest::newRow("leading .. only when exactly ..")
        << QStringList{"b/", ".../", "../", "a/"} << 1 << 0 << true << true
        << QStringList{"../", "b/", "a/", ".../"};
    QTest::newRow("dot files among names")
        << QStringList{"zz", ".bashrc", "b.txt", ".profile"} << 1 << 0 << false << true
        << QStringList{".bashrc", ".profile", "b.txt", "zz"};
    QTest::newRow("one folder and one file: nothing to sort")
        << QStringList{"z/", "a"} << 1 << 0 << false << true << QStringList{"z/", "a"};
    QTest::newRow("none keeps the listing order")
        << QStringList{"z", "y/", "a", "b/"} << 0 << 0 << false << true << QStringList{"y/", "b/", "z", "a"};
    QTest::newRow("folders by name when files by none")
        << QStringList{"z", "y/", "a", "b/"} << 0 << 1 << false << true << QStringList{"b/", "y/", "z", "a"};
}

void tst_KVFileList::sortOrder()
{
    QFETCH(QStringList, input);
    QFETCH(int, sortType);
    QFETCH(int, folderSortType);
    QFETCH(bool, descend);
    QFETCH(bool, logical);
    QFETCH(QStringList, expected);
    TKVFileList list;
    Fill(list, input);
    list.SetSortType(TKVFileSortType(sortType));
    list.SetFolderSortType(TKVFileSortType(folderSortType));
    list.SetSortDescend(descend);
    list.SetUseLogicalSort(logical);
    list.EndUpdate();
    QCOMPARE(Names(list), expected);
    for (int i = 0; i < list.Count(); ++i)
        QCOMPARE(list[i]->Index(), i);
}

void tst_KVFileList::sortKeysWithValues_data()
{
    QTest::addColumn<int>("sortType");
    QTest::addColumn<int>("folderSortType");
    QTest::addColumn<bool>("descend");
    QTest::addColumn<QStringList>("expected");
    // Files: a.txt size 30 time 1 attr 1 colour 5; b.doc size 10 time 3 attr 0 no colour;
    // c.txt size 30 time 2 attr 0 colour 5; d.log size 20 time 2 attr 0x20 colour 2.
    // Folders: x size 99 time 2 attr 2; y size 1 time 1 attr 0.
    QTest::newRow("size asc, folders by name")
        << 3 << 0 << false << QStringList{"x/", "y/", "b.doc", "d.log", "a.txt", "c.txt"};
    QTest::newRow("size desc") << 3 << 0 << true
                               << QStringList{"y/", "x/", "c.txt", "a.txt", "d.log", "b.doc"};
    QTest::newRow("folder key size still by name")
        << 3 << 3 << false << QStringList{"x/", "y/", "b.doc", "d.log", "a.txt", "c.txt"};
    QTest::newRow("date asc") << 4 << 0 << false
                              << QStringList{"y/", "x/", "a.txt", "c.txt", "d.log", "b.doc"};
    QTest::newRow("date desc") << 4 << 0 << true
                               << QStringList{"x/", "y/", "b.doc", "d.log", "c.txt", "a.txt"};
    QTest::newRow("attr asc") << 5 << 0 << false
                              << QStringList{"y/", "x/", "b.doc", "c.txt", "a.txt", "d.log"};
    QTest::newRow("attr desc") << 5 << 0 << true
                               << QStringList{"x/", "y/", "d.log", "a.txt", "c.txt", "b.doc"};
    QTest::newRow("colour asc: uncoloured last")
        << 6 << 0 << false << QStringList{"x/", "y/", "d.log", "a.txt", "c.txt", "b.doc"};
    QTest::newRow("colour desc") << 6 << 0 << true
                                 << QStringList{"y/", "x/", "b.doc", "c.txt", "a.txt", "d.log"};
    QTest::newRow("files by size, folders by date")
        << 3 << 4 << false << QStringList{"y/", "x/", "b.doc", "d.log", "a.txt", "c.txt"};
}

void tst_KVFileList::sortKeysWithValues()
{
    QFETCH(int, sortType);
    QFETCH(int, folderSortType);
    QFETCH(bool, descend);
    QFETCH(QStringList, expected);
    TKVFileList list;
    list.BeginUpdate();
    struct Row
    {
        const char *name;
        quint64 size;
        qint64 time;
        quint32 attr;
        quint32 colour;
    };
    const Row files[] = {{"c.txt", 30, 2, 0, 5},
                         {"a.txt", 30, 1, 1, 5},
                         {"d.log", 20, 2, 0x20, 2},
                         {"b.doc", 10, 3, 0, 0xFFFFFFFFu}};
    for (const Row &r : files)
        list.Add(QString::fromLatin1(r.name), r.size, r.time, r.attr)->ColorKey = r.colour;
    list.Add(QStringLiteral("y"), QString(), 1, 1, Dir);
    list.Add(QStringLiteral("x"), QString(), 99, 2, Dir | KVAttr::Hidden);
    list.SetSortType(TKVFileSortType(sortType));
    list.SetFolderSortType(TKVFileSortType(folderSortType));
    list.SetSortDescend(descend);
    list.EndUpdate();
    QCOMPARE(Names(list), expected);
}

void tst_KVFileList::sortAgreesWithNameOrder_data()
{
    QTest::addColumn<bool>("logical");
    QTest::addColumn<bool>("descend");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("folderEvery"); // 0: files only
    const QStringList mixed = {"a",
                               "B",
                               "0",
                               "00",
                               "7",
                               "10",
                               "099",
                               "x",
                               ".",
                               "-",
                               "_",
                               QString::fromUtf8("é"),
                               QString::fromUtf8("É"),
                               " "};
    // Names of printable ASCII only are keyed from a table of the collation's order of those
    // characters, digit runs by value; every one of them turns up here.
    QStringList ascii = {"0", "00", "007", "10", "099", "12345678901234567890"};
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        ascii << QString(QChar(c));
    QTest::newRow("logical asc") << true << false << 3000 << mixed << 0;
    QTest::newRow("logical desc") << true << true << 3000 << mixed << 0;
    QTest::newRow("plain asc") << false << false << 3000 << mixed << 0;
    // Large lists are keyed and sorted in slices that are merged: three slices leave one over.
    QTest::newRow("logical asc, slices") << true << false << 30000 << mixed << 0;
    QTest::newRow("plain desc, slices") << false << true << 50000 << mixed << 0;
    QTest::newRow("ascii logical asc") << true << false << 3000 << ascii << 0;
    QTest::newRow("ascii plain desc") << false << true << 3000 << ascii << 0;
    QTest::newRow("ascii logical, slices") << true << false << 30000 << ascii << 0;
    // Names that share long beginnings are sorted sixteen key bytes at a time, deep into them.
    const QStringList shared = {"Quarterly report for the northern region, part ",
                                "Quarterly report for the northern region, page ",
                                "Quarterly report for the northern regions ",
                                "7",
                                "07",
                                "10",
                                "a",
                                "B",
                                "-",
                                " ",
                                "."};
    QTest::newRow("long shared beginnings, logical asc") << true << false << 30000 << shared << 0;
    QTest::newRow("long shared beginnings, plain desc") << false << true << 30000 << shared << 0;
    QTest::newRow("long shared beginnings, accents")
        << true << false << 3000 << (QStringList(shared) << QString::fromUtf8("é") << QString::fromUtf8("É"))
        << 0;
    // A digit run this long is left to the collation itself, for the whole list.
    QTest::newRow("ascii with a very long number")
        << true << false << 3000 << (ascii << QString(250, QLatin1Char('9'))) << 0;
    // Folders amid the files: the files' keys follow their place among the files, not the list.
    QTest::newRow("ascii with folders amid") << true << false << 3000 << ascii << 7;
    QTest::newRow("mixed with folders amid") << true << true << 3000 << mixed << 5;
}

void tst_KVFileList::asciiKeysOnlyForPlainNames()
{
    // A control character, DEL or a non-ASCII letter anywhere, also inside a run of plain letters,
    // leaves the name to the collation; the keys of plain names order as the collation does.
    const TKVNameCollator collator(true, QLocale::c());
    TKVKeyBytes a, b;
    quint32 lengthA = 0, lengthB = 0;
    const QStringList refused = {"\tabcdefg",
                                 "abcd\x7f"
                                 "efg",
                                 "abcdefg\t",
                                 "ab\x01"
                                 "cdefgh",
                                 QString::fromUtf8("abcdéfgh"),
                                 QStringLiteral("abcdefg") + QChar(0x100)};
    for (const QString &name : refused)
        QVERIFY2(!collator.AppendAsciiKey(name, a, 0, lengthA), qPrintable(name));
    // Long names are ranked many units at a time: a unit outside plain ASCII is found at every
    // place, also past the first sixteen and in the last few.
    const QString plain = QStringLiteral("Quarterly report, draft 2 (old)~final");
    for (const char16_t odd : {u'\t', u'\x7f', u'\xe9', u'\x100', u'\x8000', u'\xffff'})
        for (qsizetype at = 0; at < plain.size(); ++at) {
            QString name = plain;
            name[at] = QChar(odd);
            QVERIFY2(!collator.AppendAsciiKey(name, a, 0, lengthA), qPrintable(QString::number(at)));
        }
    QStringList names = {"abcd efgh", "ABCD efgh1", "abcd efgh10", "abcd efgh9", "abcd_efgh",  "abcd-efgh",
                         "abcdefgh",  "a b c d e",  "zzzz",        "Zzz z",      "Abcd efgh01"};
    // And long ones whose digits, case and punctuation fall before, across and after sixteen.
    for (const QString &stem :
         {QStringLiteral("photo report of the year"), QStringLiteral("Photo-report_of the Year")})
        for (const int cut : {3, 15, 16, 17, 23})
            for (const QString &digits : {QStringLiteral("7"), QStringLiteral("10"), QStringLiteral("007")})
                names << stem.left(cut) + digits + stem.mid(cut);
    for (const QString &x : names) {
        QVERIFY(collator.AppendAsciiKey(x, a, 0, lengthA));
        for (const QString &y : names) {
            QVERIFY(collator.AppendAsciiKey(y, b, 0, lengthB));
            const int bytes = std::memcmp(a.data(), b.data(), std::min(lengthA, lengthB));
            const int keys =
                bytes != 0 ? (bytes < 0 ? -1 : 1) : (lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0));
            QVERIFY2(keys == collator.Compare(x, y), qPrintable(x + " / " + y));
        }
    }
}

void tst_KVFileList::keptSortBuffersGiveTheSameOrder()
{
    // A list refilled again and again keeps its sort buffers, whatever is left in them from fills
    // of other sizes and kinds of names (ASCII keys, the collation's), also past a release; each
    // fill must come out in the order a list that never kept them gives.
    const QStringList mixed = {"a", "B", "0", "00", "7", "10", "x", ".", QString::fromUtf8("é"), " "};
    const QStringList ascii = {"a", "B", "0", "00", "7", "10", "x", ".", "report ", " "};
    struct TFill
    {
        int Count;
        bool Ascii;
        bool ReleaseBefore;
    };
    const TFill fills[] = {{3000, false, false}, {1200, true, false},  {66000, true, false},
                           {5000, false, false}, {66000, false, true}, {70000, true, false},
                           {100, true, false}};
    QRandomGenerator rng(7);
    TKVFileList kept;
    kept.SetKeepSortBuffers(true);
    for (const TFill &fill : fills) {
        if (fill.ReleaseBefore) kept.ReleaseSortBuffers();
        TKVFileList fresh;
        kept.BeginUpdate();
        kept.Clear();
        fresh.BeginUpdate();
        for (int i = 0; i < fill.Count; ++i) {
            QString name;
            const QStringList &pieces = fill.Ascii ? ascii : mixed;
            for (int k = 1 + int(rng.bounded(4)); k > 0; --k)
                name += pieces[int(rng.bounded(pieces.size()))];
            kept.Add(name, quint64(i), 0, 0); // the size remembers where the entry started
            fresh.Add(name, quint64(i), 0, 0);
        }
        kept.EndUpdate();
        fresh.EndUpdate();
        QCOMPARE(kept.Count(), fresh.Count());
        for (int i = 0; i < fresh.Count(); ++i)
            QCOMPARE(kept[i]->Size, fresh[i]->Size);
    }
}

void tst_KVFileList::sortFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("logical");
    QTest::addColumn<QStringList>("expected");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("letters with accents among their base letters, scripts after Latin")
        << english << true
        << QStringList{"alpha",
                       QString::fromUtf8("Ärzte"),
                       "Beta",
                       "file9",
                       "file10",
                       "zeta",
                       QString::fromUtf8("Ελληνικά"),
                       QString::fromUtf8("Фотографии")};
    QTest::newRow("numbers as text without the logical order")
        << english << false
        << QStringList{"alpha",
                       QString::fromUtf8("Ärzte"),
                       "Beta",
                       "file10",
                       "file9",
                       "zeta",
                       QString::fromUtf8("Ελληνικά"),
                       QString::fromUtf8("Фотографии")};
    QTest::newRow("Swedish puts Ä after Z") << QLocale(QLocale::Swedish, QLocale::Sweden) << true
                                            << QStringList{"alpha",
                                                           "Beta",
                                                           "file9",
                                                           "file10",
                                                           "zeta",
                                                           QString::fromUtf8("Ärzte"),
                                                           QString::fromUtf8("Ελληνικά"),
                                                           QString::fromUtf8("Фотографии")};
}

void tst_KVFileList::sortFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, logical);
    QFETCH(QStringList, expected);
    const QLocale saved;
    QLocale::setDefault(locale);
    TKVFileList list;
    Fill(list, {QString::fromUtf8("Фотографии"), "zeta", "file10", QString::fromUtf8("Ärzte"), "Beta",
                QString::fromUtf8("Ελληνικά"), "file9", "alpha"});
    list.SetUseLogicalSort(logical);
    list.EndUpdate();
    const QStringList names = Names(list);
    // The comparison functions agree with the sort.
    for (int i = 1; i < names.size(); ++i)
        QCOMPARE(
            (logical ? KVCompareLogical(names[i - 1], names[i]) : KVCompareNoCase(names[i - 1], names[i])),
            -1);
    QLocale::setDefault(saved);
    QCOMPARE(names, expected);
}

void tst_KVFileList::tailoredLocaleOrdersAsciiNames()
{
    // A collation may tailor plain ASCII letters: Danish sorts "aa" as "å", after "z".
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Danish, QLocale::Denmark));
    TKVFileList list;
    Fill(list, {"aa", "zz", "b", "ab"});
    list.EndUpdate();
    const QStringList names = Names(list);
    QLocale::setDefault(saved);
    QCOMPARE(names, (QStringList{"ab", "b", "zz", "aa"}));
}

void tst_KVFileList::sortAgreesWithNameOrder()
{
    // Many names built from pieces that stress the order: digit runs with leading zeros,
    // letters in both cases, dots, non-ASCII letters. Every neighbour pair must be in order.
    QFETCH(bool, logical);
    QFETCH(bool, descend);
    QFETCH(int, count);
    QFETCH(QStringList, pieces);
    QFETCH(int, folderEvery);
    QRandomGenerator rng(42);
    TKVFileList list;
    list.BeginUpdate();
    list.SetUseLogicalSort(logical);
    list.SetSortDescend(descend);
    std::unordered_map<const TKVFileItem *, int> started;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int n = 1 + int(rng.bounded(5));
        for (int k = 0; k < n; ++k)
            name += pieces[int(rng.bounded(pieces.size()))];
        const bool folder = folderEvery > 0 && i % folderEvery == 0 && name != "..";
        started[list.Add(name, quint64(i), 0, folder ? Dir : 0)] = i;
    }
    // A large list sorted off the interface thread, as a folder's reader does, is keyed and
    // sorted in slices; on the interface thread in one piece.
    if (count >= 30000)
        std::thread([&] { list.EndUpdate(); }).join();
    else
        list.EndUpdate();
    // Names equal to the collation go by code units, and entries alike in all keys keep their
    // starting order in both directions.
    const auto order = [&](const TKVFileItem *a, const TKVFileItem *b) {
        int r = logical ? KVCompareLogical(a->Name(), b->Name()) : KVCompareNoCase(a->Name(), b->Name());
        if (r == 0) r = KVCompareNoCase(a->Ext(), b->Ext());
        if (r == 0) r = a->NameView().compare(b->NameView());
        if (r == 0) r = a->ExtView().compare(b->ExtView());
        r = descend ? -r : r;
        return r != 0 ? r : (started.at(a) < started.at(b) ? -1 : 1);
    };
    // Kinds in their order (folders first), each kind in name order; every place noted.
    QCOMPARE(list[0]->Index(), 0);
    for (int i = 1; i < list.Count(); ++i) {
        const TKVFileItem *a = list[i - 1], *b = list[i];
        QVERIFY2(a->ItemType < b->ItemType || (a->ItemType == b->ItemType && order(a, b) < 0),
                 qPrintable(a->GetFileName() + " / " + b->GetFileName()));
        QCOMPARE(list[i]->Index(), i);
    }
}

void tst_KVFileList::sortDoesNotNeedFoldersFirst()
{
    TKVFileList list;
    Fill(list, {"b", "C:", "zeta/", "a", "../", "alpha/"});
    list.Add(QStringLiteral("odd"), QString(), 0, 0, KVAttr::Other);
    list.EndUpdate();
    QCOMPARE(Names(list), (QStringList{"../", "alpha/", "zeta/", "odd", "a", "b", "C:\\"}));
}

void tst_KVFileList::groupsKeepTheirOrder_data()
{
    // How many in a hundred of each kind: folders, others, files, drives.
    QTest::addColumn<QList<int>>("shares");
    QTest::addColumn<bool>("parent");
    QTest::newRow("files most, parent amid them") << QList<int>{3, 1, 95, 1} << true;
    QTest::newRow("folders most") << QList<int>{70, 5, 20, 5} << false;
    QTest::newRow("others most") << QList<int>{10, 60, 20, 10} << true;
    QTest::newRow("drives most") << QList<int>{10, 10, 10, 70} << false;
    QTest::newRow("two kinds even") << QList<int>{50, 0, 50, 0} << true;
}

// With no sort key the groups alone order the list: every entry kept, each group in the order its
// entries came, and each entry told its place.
void tst_KVFileList::groupsKeepTheirOrder()
{
    QFETCH(QList<int>, shares);
    QFETCH(bool, parent);
    TKVFileList list;
    list.SetSortType(fstNone);
    list.SetFolderSortType(fstNone);
    list.BeginUpdate();
    QStringList groups[5];
    quint32 seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        int pick = int((seed >> 16) % 100), kind = 0;
        while (pick >= shares[kind])
            pick -= shares[kind++];
        const QString name = QStringLiteral("e%1_").arg(i);
        if (parent && i == 1500) {
            list.Add(QStringLiteral(".."), QString(), 0, 0, KVAttr::Directory);
            groups[0] << QStringLiteral("../");
        }
        if (kind == 0) list.Add(name, QString(), 0, 0, KVAttr::Directory);
        if (kind == 1) list.Add(name, QString(), 0, 0, KVAttr::Other);
        if (kind == 2) list.Add(name, quint64(i), 0, 0);
        if (kind == 3) list.Add(name, QStringLiteral("label"), 0, 0, KVAttr::Drive);
        groups[kind + 1] << (kind == 0 ? name + QLatin1Char('/') : name);
    }
    list.EndUpdate();
    QStringList expected;
    for (const QStringList &g : groups)
        expected << g;
    const QStringList names = Names(list);
    QCOMPARE(names.size(), expected.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QVERIFY2(names[i].startsWith(expected[i]), qPrintable(names[i] + " at " + QString::number(i)));
    for (int i = 0; i < list.Count(); ++i)
        QCOMPARE(list[i]->Index(), i);
}

void tst_KVFileList::appendedEntriesMergeIntoTheOrder_data()
{
    QTest::addColumn<int>("sortType");
    QTest::addColumn<bool>("descend");
    QTest::addColumn<QString>("tail"); // what the appended entries bring
    QTest::newRow("name") << 1 << false << "ascii";
    QTest::newRow("name, descending") << 1 << true << "ascii";
    QTest::newRow("name, a name beyond ASCII comes") << 1 << false << "unicode";
    QTest::newRow("extension") << 2 << false << "ascii";
    QTest::newRow("size, descending") << 3 << true << "ascii";
    QTest::newRow("date") << 4 << false << "ascii";
    QTest::newRow("colour") << 6 << false << "ascii";
    QTest::newRow("only folders come") << 1 << false << "folders";
    QTest::newRow("nothing comes") << 1 << false << "none";
    QTest::newRow("the listed part is out of order") << 1 << false << "shuffled";
}

// A list told that entries were appended to a sorted list ends in exactly the order a sort of
// every entry gives, whatever the key, and also where what it was told is not so.
void tst_KVFileList::appendedEntriesMergeIntoTheOrder()
{
    QFETCH(int, sortType);
    QFETCH(bool, descend);
    QFETCH(QString, tail);
    const auto entry = [&](int I, bool Late) {
        QString name = MixedStem(I);
        if (Late && tail == "unicode" && I % 13 == 0) name += QStringLiteral("\u00e9t\u00e9");
        return MixedEntry(I, name, Late && tail == "folders");
    };
    QStringList first, late;
    for (int i = 0; i < 600; ++i)
        first << entry(i, false);
    if (tail != "none")
        for (int i = 600; i < 900; ++i)
            late << entry(i, true);
    const auto setUp = [&](TKVFileList &List) {
        List.SetSortType(TKVFileSortType(sortType));
        List.SetSortDescend(descend);
    };
    const auto addRest = [&](TKVFileList &List, const QStringList &Entries) {
        quint64 size = quint64(List.Count()) * 7 % 50;
        for (const QString &e : Entries) {
            TKVFileItem *item = e.endsWith(QLatin1Char('/')) ? List.Add(e.chopped(1), QString(), 0, 0, Dir)
                                                             : List.Add(e, size % 40, qint64(size % 17), 0);
            item->ColorKey = quint32(size % 3);
            size += 13;
        }
    };
    TKVFileList whole;
    setUp(whole);
    Fill(whole, {"../"});
    addRest(whole, first);
    addRest(whole, late);
    whole.EndUpdate();

    TKVFileList grown;
    setUp(grown);
    Fill(grown, {"../"});
    addRest(grown, first);
    grown.EndUpdate();
    QCOMPARE(grown.Count(), first.size() + 1);
    grown.BeginUpdate();
    if (tail == "shuffled") {
        // Sorted by size, then told it is in name order.
        grown.SetSortType(fstSize);
        grown.Sort(true);
        grown.SetSortType(TKVFileSortType(sortType));
    }
    grown.SetAppendedFrom(grown.Count());
    addRest(grown, late);
    grown.EndUpdate();
    QCOMPARE(Names(grown), Names(whole));
    for (int i = 0; i < grown.Count(); ++i)
        QCOMPARE(grown.GetItems(i)->Index(), i);
}

void tst_KVFileList::keptKeysFollowEveryStep_data()
{
    QTest::addColumn<int>("sortType");
    QTest::addColumn<bool>("descend");
    QTest::addColumn<QString>("between"); // what happens besides the steps
    QTest::addColumn<bool>("offThread");  // steps sorted in on a thread of their own
    for (const bool off : {false, true}) {
        const auto row = [off](const char *Name) -> QTestData & {
            return QTest::newRow(qPrintable(QString::fromLatin1(Name) + (off ? ", off the thread" : "")));
        };
        row("name") << 1 << false << "" << off;
        row("name, descending") << 1 << true << "" << off;
        row("extension") << 2 << false << "" << off;
        row("size") << 3 << false << "" << off;
        row("date, descending") << 4 << true << "" << off;
        row("colour") << 6 << false << "" << off;
        row("the names' common beginning shrinks") << 1 << false << "prefix" << off;
        row("names beyond ASCII come later") << 1 << false << "unicode" << off;
        row("names beyond ASCII from the start") << 2 << false << "unicodeFirst" << off;
        row("an entry renamed between steps") << 1 << false << "rename" << off;
        row("an entry deleted between steps") << 2 << false << "delete" << off;
        row("the order turned between steps") << 1 << false << "descend" << off;
        row("logical order off between steps") << 1 << false << "logical" << off;
    }
    // Changes while a step is being sorted in: the step's entries are listed all the same.
    QTest::newRow("an entry deleted while a step is sorted in") << 1 << false << "deleteWhile" << true;
    QTest::newRow("an entry renamed while a step is sorted in") << 2 << false << "renameWhile" << true;
    QTest::newRow("an entry added while a step is sorted in") << 3 << false << "addWhile" << true;
}

// A list that keeps its sort keys while it grows in steps ends every step in exactly the order a
// sort of all its entries gives, with its places and totals right, also where its entries or its
// order change between the steps or while a step is sorted in on its own thread.
void tst_KVFileList::keptKeysFollowEveryStep()
{
    QFETCH(int, sortType);
    QFETCH(bool, descend);
    QFETCH(QString, between);
    QFETCH(bool, offThread);
    const auto entry = [&](int I, int Step) {
        QString name = between == "prefix" ? QStringList{"IMG_2023_", "IMG_2023_", "IMG_2", "b"}[Step] +
                                                 QString::number((I * 7919) % 503)
                                           : MixedStem(I);
        if (((between == "unicode" && Step == 2) || (between == "unicodeFirst" && Step == 0)) && I % 7 == 0)
            name += QStringLiteral("\u00e9t\u00e9");
        return MixedEntry(I, name);
    };
    // Each entry with the number its size, date and colour come from.
    QList<std::pair<QString, int>> all{{QStringLiteral("../"), 0}};
    const auto add = [](TKVFileList &List, const std::pair<QString, int> &E) {
        const QString &text = E.first;
        const quint64 n = quint64(E.second);
        TKVFileItem *item = text.endsWith(QLatin1Char('/'))
                                ? List.Add(text.chopped(1), QString(), 0, qint64(n % 17), Dir)
                                : List.Add(text, n * 7 % 40, qint64(n % 17), 0);
        item->ColorKey = quint32(n % 3);
    };
    bool down = descend;
    bool logical = true;
    const auto setUp = [&](TKVFileList &List) {
        List.SetSortType(TKVFileSortType(sortType));
        List.SetSortDescend(down);
        List.SetUseLogicalSort(logical);
    };
    const auto wholeOrder = [&] {
        TKVFileList whole;
        setUp(whole);
        whole.BeginUpdate();
        for (const auto &e : all)
            add(whole, e);
        whole.EndUpdate();
        return Names(whole);
    };

    TKVFileList grown;
    setUp(grown);
    int next = 1;
    const int steps = 4;
    const auto addStep = [&](int Step) {
        for (int i = 0; i < (Step == 0 ? 300 : 150); ++i, ++next) {
            all.append({entry(next, Step), next});
            add(grown, all.back());
        }
    };
    // An edit made while a step is sorted in, to an entry listed before it.
    const auto editWhileSorting = [&] {
        TKVFileItem *item = grown.GetItems(grown.Count() / 3);
        const QString name = Names(grown)[item->Index()];
        const int at =
            int(std::find_if(all.begin(), all.end(), [&](const auto &E) { return E.first == name; }) -
                all.begin());
        QVERIFY(at < all.size());
        if (between == "deleteWhile") {
            grown.Delete(item);
            all.removeAt(at);
        } else if (between == "renameWhile") {
            item->SetName(QStringLiteral("renamed while sorting"));
            all[at].first = Names(grown)[item->Index()];
        } else {
            all.append({QStringLiteral("added while sorting"), 5});
            add(grown, all.back());
        }
    };
    for (int step = 0; step < steps; ++step) {
        const int listed = grown.Count();
        if (offThread && step > 0) {
            grown.SetKeepSortKeys(step + 1 < steps);
            grown.HoldBackAdded(true);
            addStep(step);
            QCOMPARE(grown.Count(), listed);
            if (grown.StartGrowth()) {
                // Meanwhile the list keeps what it showed.
                QCOMPARE(grown.Count(), listed);
                if (between.endsWith("While")) editWhileSorting();
                grown.FinishGrowth();
                QVERIFY(!grown.GrowthPending());
            } else {
                // A colour sort needs the colours given before it: the step is listed at the end.
                QCOMPARE(sortType, int(fstColor));
                QCOMPARE(grown.AppendedFrom(), listed);
                grown.BeginUpdate();
                grown.EndUpdate();
            }
        } else {
            grown.BeginUpdate();
            if (step == 0) add(grown, all[0]);
            grown.SetAppendedFrom(step == 0 ? 0 : grown.Count());
            grown.SetKeepSortKeys(step + 1 < steps);
            addStep(step);
            grown.EndUpdate();
        }
        QCOMPARE(Names(grown), wholeOrder());
        for (int i = 0; i < grown.Count(); ++i)
            QCOMPARE(grown.GetItems(i)->Index(), i);
        const TKVFileList::TTotals totals = grown.Totals(), walked = WalkedTotals(grown);
        QCOMPARE(totals.Folders, walked.Folders);
        QCOMPARE(totals.Files, walked.Files);
        QCOMPARE(totals.FileBytes, walked.FileBytes);
        if (step == 0 || step + 1 == steps) continue;
        TKVFileItem *item = grown.GetItems(grown.Count() / 2 + step);
        const int at =
            int(std::find_if(all.begin(), all.end(),
                             [&](const auto &E) { return E.first == Names(grown)[item->Index()]; }) -
                all.begin());
        QVERIFY(at < all.size());
        if (between == "rename") {
            item->SetName(QStringLiteral("renamed %1").arg(step));
            all[at].first = Names(grown)[item->Index()];
        } else if (between == "delete") {
            grown.Delete(item);
            all.removeAt(at);
        } else if (between == "descend") {
            down = !down;
            grown.SetSortDescend(down);
        } else if (between == "logical") {
            logical = false;
            grown.SetUseLogicalSort(false);
        }
    }
}

void tst_KVFileList::sortFiresOnlyWhenOrderChanged()
{
    TKVFileList list;
    Fill(list, {"z/", "b", "a"});
    list.EndUpdate();
    int changes = 0;
    list.OnChange = [&](TKVFileList *) { ++changes; };
    list.Sort(false);
    QVERIFY(list.NoExchange());
    QCOMPARE(changes, 0);

    list[1]->SetName(QStringLiteral("c")); // a renamed entry, order now wrong
    list.Sort(false);
    QVERIFY(!list.NoExchange());
    QCOMPARE(changes, 1);
    QCOMPARE(Names(list), (QStringList{"z/", "b", "c"}));
    QCOMPARE(list[2]->Index(), 2);

    list.BeginUpdate();
    list[1]->SetName(QStringLiteral("d"));
    list.Sort(false); // sorts, but an updating list tells nobody
    QCOMPARE(changes, 1);
    list.EndUpdate();
    QCOMPARE(changes, 2);
}

void tst_KVFileList::changeFactsForHandlers()
{
    // A change's handlers may take the kinds and the memory order from its sort instead of walking
    // the entries; what they get must be the truth, and only while the change runs.
    TKVFileList list;
    bool asked = false;
    int folders = -1, drives = -1;
    bool counted = false, ordered = false;
    std::vector<const TKVFileItem *> byAddress;
    list.OnChange = [&](TKVFileList *L) {
        if (!asked) return;
        counted = L->ChangeKindCounts(folders, drives);
        ordered = L->TakeChangeEntriesByAddress(byAddress);
    };
    list.BeginUpdate();
    list.Add(QStringLiteral(".."), 0, 0, KVAttr::Directory);
    for (int i = 0; i < 300; ++i)
        list.Add(QStringLiteral("n%1").arg((i * 37) % 300) + (i % 3 ? QStringLiteral(".txt") : QString()), 1,
                 0, i % 10 == 0 ? KVAttr::Directory : (i == 7 ? KVAttr::Drive : 0));
    asked = true;
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            list.EndUpdate();
        else
            list.Changed(); // the entries now lie in memory in another order than the list's
        QVERIFY(counted);
        QCOMPARE(folders, list.CountOfType(fitFolder));
        QCOMPARE(drives, list.CountOfType(fitDrive));
        if (ordered) {
            // Every entry once, in long runs up through memory.
            std::vector<const TKVFileItem *> all, got = byAddress;
            for (const auto &item : list)
                all.push_back(item.get());
            std::sort(all.begin(), all.end(), std::less<const TKVFileItem *>());
            std::sort(got.begin(), got.end(), std::less<const TKVFileItem *>());
            QVERIFY(all == got);
            TKVMemoryRuns runs;
            for (const TKVFileItem *item : byAddress)
                QVERIFY(runs.Next(item));
        }
    }
    int f = 0, d = 0;
    QVERIFY(!list.ChangeKindCounts(f, d));
    QVERIFY(!list.TakeChangeEntriesByAddress(byAddress));
    // A handler that changes the list before it asks is told nothing.
    list.OnChange = [&](TKVFileList *L) {
        if (L->Count() > 301) return;
        L->Add(QStringLiteral("late"), 0, 0, 0); // a nested change, which takes its own facts
        counted = L->ChangeKindCounts(folders, drives);
    };
    list.Changed();
    QVERIFY(!counted);
}

void tst_KVFileList::updateBracketsAndEvents_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("events");
    // B begin, E end, A add, D delete first, S set sort type to size, L toggle logical order.
    QTest::newRow("add outside a bracket") << "AA"
                                           << "bcbc";
    QTest::newRow("nested brackets fire once at the last end") << "BBAAEDE"
                                                               << "bc";
    QTest::newRow("end without begin still runs the sequence") << "E"
                                                               << "bc";
    QTest::newRow("extra end stays at zero") << "BEEA"
                                             << "bcbcbc";
    QTest::newRow("setter fires only on a change") << "SSL"
                                                   << "bcbc";
    QTest::newRow("setters inside a bracket") << "BSLE"
                                              << "bc";
    QTest::newRow("delete outside a bracket") << "BAAED"
                                              << "bcbc";
}

void tst_KVFileList::updateBracketsAndEvents()
{
    QFETCH(QString, script);
    QFETCH(QString, events);
    TKVFileList list;
    QString seen;
    list.OnChangeBeforeSort = [&](TKVFileList *sender) {
        QCOMPARE(sender, &list);
        seen += QLatin1Char('b');
    };
    list.OnChange = [&](TKVFileList *sender) {
        QCOMPARE(sender, &list);
        seen += QLatin1Char('c');
        // Sorted and re-indexed before the change event.
        for (int i = 0; i < list.Count(); ++i)
            QCOMPARE(list[i]->Index(), i);
    };
    int n = 0;
    for (QChar op : script) {
        switch (op.unicode()) {
        case 'B':
            list.BeginUpdate();
            break;
        case 'E':
            list.EndUpdate();
            break;
        case 'A':
            list.Add(QStringLiteral("f%1.txt").arg(9 - n++), 1, 0, 0);
            break;
        case 'D':
            list.Delete(0);
            break;
        case 'S':
            list.SetSortType(fstSize);
            break;
        case 'L':
            list.SetUseLogicalSort(!list.UseLogicalSort());
            break;
        }
    }
    QCOMPARE(seen, events);
    QCOMPARE(list.UpdateCount(), 0);
}

void tst_KVFileList::findIsExact()
{
    TKVFileList list;
    Fill(list, {"A.txt", "a.txt", "Docs/", "notes.", "C:"});
    QCOMPARE(list.Find(u"a.txt"), 1);
    QCOMPARE(list.Find(u"A.txt"), 0);
    QCOMPARE(list.Find(u"A.TXT"), -1);
    QCOMPARE(list.Find(u"docs"), -1);
    QCOMPARE(list.Find(u"Docs"), 2);
    QCOMPARE(list.Find(u"notes."), 3);
    QCOMPARE(list.Find(u"notes"), -1);
    QCOMPARE(list.Find(u"C:\\"), 4);
    QCOMPARE(list.Find(u"C"), -1);
}

void tst_KVFileList::totalsAndCounts()
{
    TKVFileList list;
    list.BeginUpdate();
    list.Add(QStringLiteral("d"), QString(), 500, 0, Dir)->SetFolderSizeDone(true);
    QCOMPARE(list.GetTotalSize(), quint64(0));
    list.Add(QStringLiteral("big.iso"), Q_UINT64_C(5000000000), 0, 0);
    list.Add(QStringLiteral("small"), 3, 0, 0);
    list.Add(QStringLiteral("C"), QString(), 77, 0, KVAttr::Drive);
    list.EndUpdate();
    QCOMPARE(list.GetTotalSize(), Q_UINT64_C(5000000003));
    QCOMPARE(list.CountOfType(fitFolder), 1);
    QCOMPARE(list.CountOfType(fitFile), 2);
    QCOMPARE(list.CountOfType(fitDrive), 1);
    QCOMPARE(list.CountOfType(fitOther), 0);
}

void tst_KVFileList::rangeErrors()
{
    TKVFileList list;
    Fill(list, {"a", "b"});
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItems(2));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.GetItems(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, list.Delete(5));
    try {
        list.Delete(7);
    } catch (const std::out_of_range &e) {
        QVERIFY(QString::fromLatin1(e.what()).contains(QLatin1String("7")));
    }
    QCOMPARE(list.Count(), 2);
    TKVFileItem stranger;
    list.Delete(&stranger);
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.IndexOf(&stranger), -1);
    QCOMPARE(list.IndexOf(nullptr), -1);
}

void tst_KVFileList::deleteAndIndexes()
{
    TKVFileList list;
    Fill(list, {"a", "b", "c", "d"});
    list.EndUpdate();
    TKVFileItem *c = list[2];
    TKVFileItem *d = list[3];
    list.BeginUpdate();
    list.Delete(3); // the last entry: nothing moves
    QCOMPARE(list.Count(), 3);
    list.Delete(list[0]);
    // Stale indexes inside a bracket do not mislead the lookup by identity.
    QCOMPARE(list.IndexOf(c), 1);
    list.EndUpdate();
    QCOMPARE(c->Index(), 1);
    QCOMPARE(Names(list), (QStringList{"b", "c"}));
    QCOMPARE(list.IndexOf(d), -1);

    auto own = std::make_unique<TKVFileItem>();
    own->SetFileName(QStringLiteral("0.txt"));
    TKVFileItem *added = list.Add(std::move(own));
    QCOMPARE(added->Owner(), &list);
    QCOMPARE(added->Index(), 0);
    QCOMPARE(list.IndexOf(added), 0);
}

void tst_KVFileList::assignCopiesEntries()
{
    TKVFileList source;
    TKVFileItem *a = source.Add(QStringLiteral("a.txt"), 12, 34, KVAttr::Hidden);
    a->SetDescription(QStringLiteral("about a"));
    a->SetPermissionText(QStringLiteral("-rw-r--r--"));
    a->EnsureExtraInfo() << QStringLiteral("line");
    a->ColorKey = 5;
    a->TextColor = 0x123456;
    a->SetSelected(true);
    a->ImageIndex = 4;
    a->RemoteEntry = true;
    QVERIFY(a->HasExtraInfo());

    TKVFileList copy;
    Fill(copy, {"old"});
    copy.EndUpdate();
    int changes = 0;
    copy.OnChange = [&](TKVFileList *) { ++changes; };
    copy.Assign(source);
    QCOMPARE(changes, 1);
    QCOMPARE(copy.Count(), 1);
    TKVFileItem *b = copy[0];
    QVERIFY(b != a);
    QCOMPARE(b->Owner(), &copy);
    QCOMPARE(b->GetFileName(), QStringLiteral("a.txt"));
    QCOMPARE(b->Description(), QStringLiteral("about a"));
    QCOMPARE(b->PermissionText(), QStringLiteral("-rw-r--r--"));
    QCOMPARE(b->Size, quint64(12));
    QCOMPARE(b->LastWriteTime, TKVFileTime(34));
    QCOMPARE(b->TextColor, TKVColor(0x123456));
    QCOMPARE(b->ImageIndex.load(), 4);
    QVERIFY(b->Selected());
    QVERIFY(b->RemoteEntry);
    QCOMPARE(b->ColorKey, quint32(0));
    QVERIFY(!b->HasExtraInfo());

    copy.AddFiles(copy); // copies each entry once, never loops
    QCOMPARE(copy.Count(), 2);
    copy.Assign(copy);
    QCOMPARE(copy.Count(), 2);
}

void tst_KVFileList::typeNamesAndRareFields()
{
    // Entries keep their type name by its number in their list's table, and fields few entries
    // use apart: each must read back as set, whichever list the entry is in or comes from.
    TKVFileList first, second;
    first.BeginUpdate();
    second.BeginUpdate();
    TKVFileItem *a = first.Add(QStringLiteral("a.txt"), 1, 0, 0);
    TKVFileItem *b = first.Add(QStringLiteral("b.txt"), 1, 0, 0);
    a->SetFileType(QStringLiteral("Text"));
    b->SetFileType(QString(QStringLiteral("Text")));
    QCOMPARE(&a->FileType(), &b->FileType()); // one text for both
    QCOMPARE(first.TypeNumber(QStringLiteral("Text")), first.TypeNumber(QStringLiteral("Text")));
    QCOMPARE(first.TypeNumber(QString()), quint16(0));
    TKVFileItem *c = first.Add(QStringLiteral("c.jpg"), 1, 0, 0);
    c->SetFileTypeNumber(first.TypeNumber(QStringLiteral("Picture")));
    second.Add(QStringLiteral("z"), 1, 0, 0)->SetFileType(QStringLiteral("Other"));

    // An entry made for one list and added to another keeps its type, though the numbers differ.
    auto moved = std::make_unique<TKVFileItem>(&first);
    moved->SetFileName(QStringLiteral("m.jpg"));
    moved->SetFileType(QStringLiteral("Picture"));
    auto loose = std::make_unique<TKVFileItem>();
    loose->SetFileName(QStringLiteral("l.txt"));
    loose->SetFileType(QStringLiteral("Loose"));
    QCOMPARE(loose->FileType(), QStringLiteral("Loose"));
    TKVFileItem *m = second.Add(std::move(moved));
    TKVFileItem *l = second.Add(std::move(loose));
    QCOMPARE(m->FileType(), QStringLiteral("Picture"));
    QCOMPARE(l->FileType(), QStringLiteral("Loose"));
    QCOMPARE(c->FileType(), QStringLiteral("Picture"));
    m->SetFileType(QString());
    QVERIFY(m->FileType().isEmpty());

    // The fields few entries use: their defaults, set, cleared and copied.
    pruvoShell::TKVDriveInfo drive(QStringLiteral("/"), false);
    QVERIFY(!a->DriveInfo());
    QCOMPARE(a->FolderSizeState(), -1);
    QVERIFY(!a->FolderSizeDone());
    a->SetDriveInfo(&drive);
    a->SetFolderSizeState(-2);
    a->SetFolderSizeDone(true);
    a->SetDescription(QStringLiteral("about a"));
    QCOMPARE(a->DriveInfo(), &drive);
    QCOMPARE(a->FolderSizeState(), -2);
    QVERIFY(a->FolderSizeDone());
    l->Assign(*a);
    QCOMPARE(l->FileType(), QStringLiteral("Text"));
    QCOMPARE(l->DriveInfo(), &drive);
    QCOMPARE(l->FolderSizeState(), -2);
    QVERIFY(l->FolderSizeDone());
    QCOMPARE(l->Description(), QStringLiteral("about a"));
    a->SetDriveInfo(nullptr);
    a->SetFolderSizeState(-1);
    a->SetFolderSizeDone(false);
    QVERIFY(!a->DriveInfo());
    QCOMPARE(a->FolderSizeState(), -1);
    QVERIFY(!a->FolderSizeDone());
    QCOMPARE(l->DriveInfo(), &drive);

    // More distinct type names than numbers: each entry still shows its own.
    constexpr int types = 0x10000 + 2;
    second.Reserve(second.Count() + types);
    for (int i = 0; i < types; ++i)
        second.Add(QStringLiteral("t%1").arg(i), 1, 0, 0)->SetFileType(QStringLiteral("type %1").arg(i));
    for (int i = second.Count() - types; i < second.Count(); i += 4093)
        QCOMPARE(second[i]->FileType(), QStringLiteral("type %1").arg(i - (second.Count() - types)));
    QCOMPARE(second[second.Count() - 1]->FileType(), QStringLiteral("type %1").arg(types - 1));
    first.EndUpdate();
    second.EndUpdate();
    QCOMPARE(c->FileType(), QStringLiteral("Picture"));
}

void tst_KVFileList::growth()
{
    TKVFileList list;
    list.BeginUpdate();
    QList<int> capacities;
    for (int i = 0; i < 100; ++i) {
        list.Add(QString::number(i), 0, 0, 0);
        if (capacities.isEmpty() || capacities.last() != list.Capacity()) capacities << list.Capacity();
    }
    list.EndUpdate();
    QCOMPARE(capacities, (QList<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    list.Clear();
    QCOMPARE(list.Count(), 0);
    QCOMPARE(list.Capacity(), 0);
}

void tst_KVFileList::encodedNamesMatchDecodedOnes_data()
{
    // Names as the disk holds them: each set is listed from its bytes and from decoded texts, in
    // both sort orders.
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<bool>("logical");
    const QList<QByteArray> ascii{"b.txt",   "A.TXT",    "a.txt",  "file10", "file9",
                                  ".hidden", "x.tar.gz", "no ext", "z.",     "Readme"};
    const QList<QByteArray> unicode{
        "\xc3\xa9t\xc3\xa9.txt",      "ete.txt", "\xc3\x89T\xc3\x89.doc", "\xe6\x97\xa5\xe6\x9c\xac.txt",
        "\xf0\x9f\x98\x80 smile.png", "zeta",    "\xc3\xa0.\xc3\xa9xt"};
    const QList<QByteArray> invalid{"\xff-raw.txt",      "\xef\xbf\xbd-raw.txt",   "cut\xc3.txt",
                                    "over\xc0\xaf.long", "sur\xed\xa0\x80.x",      "\x80\x81\x82",
                                    "plain.txt",         "mixed \xc3\xa9\xfe.\xfe"};
    for (const bool logical : {true, false}) {
        const char *kind = logical ? "logical" : "plain";
        QTest::addRow("ascii, %s", kind) << ascii << logical;
        QTest::addRow("utf-8, %s", kind) << unicode << logical;
        QTest::addRow("not utf-8, %s", kind) << invalid << logical;
        QTest::addRow("all mixed, %s", kind) << (ascii + unicode + invalid) << logical;
    }
}

void tst_KVFileList::encodedNamesMatchDecodedOnes()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, logical);
    TKVFileList encoded, decoded;
    for (TKVFileList *list : {&encoded, &decoded}) {
        list->SetUseLogicalSort(logical);
        list->BeginUpdate();
        quint64 size = 0;
        for (const QByteArray &name : names) {
            // Every name once as a file and once as a folder (a folder never splits off an extension).
            for (const quint32 attr : {0u, Dir}) {
                if (list == &encoded)
                    list->AddEncoded(name.constData(), name.size(), ++size, 7, attr);
                else
                    list->Add(KVDecodeName(name), ++size, 7, attr);
            }
        }
        list->EndUpdate();
    }
    QCOMPARE(encoded.Count(), names.size() * 2);
    QCOMPARE(Names(encoded), Names(decoded));
    for (int i = 0; i < encoded.Count(); ++i) {
        const TKVFileItem *a = encoded[i];
        const TKVFileItem *b = decoded[i];
        QCOMPARE(a->ItemType, b->ItemType);
        QCOMPARE(a->Name(), b->Name());
        QCOMPARE(a->Ext(), b->Ext());
        QCOMPARE(a->NameView(), b->NameView());
        QCOMPARE(a->Size, b->Size);
        QCOMPARE(a->Attributes, b->Attributes);
        QVERIFY(a->FileNameIs(b->GetFileName()));
        QVERIFY(names.contains(KVEncodeName(a->GetFileName()))); // the bytes come back as they were
    }
    QCOMPARE(encoded.Find(KVDecodeName(names.first())), decoded.Find(KVDecodeName(names.first())));
}

void tst_KVFileList::encodedNamesOutliveTheirList()
{
    // Names kept in the list's own storage: texts handed out, copies into other lists, renamed,
    // deleted and refilled entries all stay right after the storage they came from is gone
    // (the sanitizer build reads freed memory as a failure). Enough entries to fill many blocks.
    QStringList handedOut, kept;
    TKVFileList copy;
    {
        TKVFileList list;
        list.BeginUpdate();
        for (int i = 0; i < 5000; ++i) {
            const QByteArray name = "entry \xc3\xa9 " + QByteArray::number(i) + (i % 3 ? ".txt" : "");
            list.AddEncoded(name.constData(), name.size(), quint64(i), 0, i % 7 ? 0 : Dir);
        }
        list.EndUpdate();
        handedOut << list[10]->GetFileName() << list[20]->Name() << list[list.Count() - 1]->Ext();
        for (const QString &text : handedOut)
            kept << QString(text.constData(), text.size()); // copies of their own, made now
        for (int i = 0; i < 100; ++i)
            list.Delete(list.Count() - 1);
        TKVFileItem *file = std::find_if(list.begin(), list.end(), [](const auto &Item) {
                                return Item->ItemType == fitFile && !Item->Ext().isEmpty();
                            })->get();
        file->SetName(QStringLiteral("renamed"));
        QCOMPARE(file->GetFileName(), QStringLiteral("renamed.txt"));
        copy.Assign(list);
        // A refill inside one bracket reuses the entries; fewer names this time.
        list.BeginUpdate();
        list.Clear();
        for (int i = 0; i < 40; ++i) {
            const QByteArray name = "again \xff" + QByteArray::number(i);
            list.AddEncoded(name.constData(), name.size(), 0, 0, 0);
        }
        list.EndUpdate();
        QCOMPARE(list.Count(), 40);
        QCOMPARE(KVEncodeName(list[0]->GetFileName()).left(7), QByteArray("again \xff"));
    }
    QCOMPARE(copy.Count(), 4900);
    int renamed = 0;
    for (const auto &item : copy) {
        renamed += item->Name() == QStringLiteral("renamed");
        QVERIFY(item->GetFileName().startsWith(QStringLiteral("entry \u00e9 ")) ||
                item->Name() == QStringLiteral("renamed"));
    }
    QCOMPARE(renamed, 1);
    QCOMPARE(handedOut, kept);
    QCOMPARE(handedOut.last(), QStringLiteral("txt"));
}

void tst_KVFileList::ownTextsThenEncodedNames_data()
{
    // Entries whose texts are their own leave no room for names in the list's storage; names read
    // from bytes later must still each find room of their full length.
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("encoded");
    QTest::addColumn<int>("length");
    QTest::addRow("one own, short names") << 1 << 3000 << 8;
    QTest::addRow("one own, names longer than any spare room") << 1 << 300 << 700;
    QTest::addRow("many own, then long names") << 2500 << 2500 << 90;
    QTest::addRow("own only") << 3000 << 0 << 0;
}

void tst_KVFileList::ownTextsThenEncodedNames()
{
    QFETCH(int, own);
    QFETCH(int, encoded);
    QFETCH(int, length);
    TKVFileList list;
    list.SetSortType(fstNone);
    list.BeginUpdate();
    for (int i = 0; i < own; ++i)
        list.Add(QStringLiteral("own %1").arg(i), QStringLiteral("txt"), 0, 0, 0);
    QStringList expected;
    for (int i = 0; i < encoded; ++i) {
        QByteArray name = QByteArray::number(i) + ' ';
        name += QByteArray(std::max<qsizetype>(0, length - name.size()), char('a' + i % 26));
        list.AddEncoded(name.constData(), name.size(), 0, 0, 0);
        expected << QString::fromLatin1(name);
    }
    list.EndUpdate();
    QCOMPARE(list.Count(), own + encoded);
    for (int i = 0; i < own; ++i)
        QCOMPARE(list[i]->GetFileName(), QStringLiteral("own %1.txt").arg(i));
    for (int i = 0; i < encoded; ++i)
        QCOMPARE(list[own + i]->GetFileName(), expected[i]);
}

void tst_KVFileList::refillStartsEveryEntryAfresh()
{
    // A refill inside one update bracket reuses the cleared entries and their texts' memory:
    // nothing of what an entry was may show through, and texts handed out before stay as they were.
    TKVFileList list;
    list.BeginUpdate();
    for (int i = 0; i < 60; ++i) {
        TKVFileItem *item = list.Add(QStringLiteral("old entry %1").arg(i), QStringLiteral("ext"), 10, 20, 0);
        item->SetSelected(true);
        item->ImageIndex = 3;
        item->OverlayIndex = 4;
        item->ThumbnailIndex = 5;
        item->SetFileType(QStringLiteral("Type"));
        item->SetDescription(QStringLiteral("about it"));
        item->EnsureExtraInfo() << QStringLiteral("line");
        item->Cut = true;
        item->SetFolderSizeState(7);
        item->SetFolderSizeDone(true);
        item->NameTruncated = true;
        item->Clickable = false;
        item->RemoteEntry = true;
        item->TextColor = 9;
    }
    list.EndUpdate();
    const QString handedOut = list[0]->GetFileName();

    for (const int count : {90, 20}) { // more entries than before, then fewer
        list.BeginUpdate();
        list.Clear();
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            switch (i % 3) {
            case 0:
                list.Add(QStringLiteral("n%1").arg(i), QStringLiteral("e"), quint64(i), 1, 0);
                expected << QStringLiteral("n%1.e").arg(i);
                break;
            case 1:
                list.Add(QStringLiteral("a much longer name than any before, number %1.txt").arg(i),
                         quint64(i), 1, 0);
                expected << QStringLiteral("a much longer name than any before, number %1.txt").arg(i);
                break;
            default:
                list.Add(QStringLiteral("folder %1").arg(i), QString(), 0, 1, Dir);
                expected << QStringLiteral("folder %1").arg(i);
            }
        }
        list.EndUpdate();
        QCOMPARE(list.Count(), count);
        QStringList names;
        for (const auto &item : list) {
            names << item->GetFileName();
            QCOMPARE(item->Owner(), &list);
            QVERIFY(!item->Selected());
            QCOMPARE(item->ImageIndex.load(), -1);
            QCOMPARE(item->OverlayIndex.load(), -1);
            QCOMPARE(item->ThumbnailIndex.load(), -1);
            QVERIFY(item->FileType().isEmpty());
            QVERIFY(item->Description().isEmpty());
            QVERIFY(!item->ExtraInfo());
            QVERIFY(!item->Cut);
            QCOMPARE(item->FolderSizeState(), -1);
            QVERIFY(!item->FolderSizeDone());
            QVERIFY(!item->NameTruncated);
            QVERIFY(item->Clickable);
            QVERIFY(!item->RemoteEntry);
            QCOMPARE(item->LastWriteTime, TKVFileTime(1));
        }
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
    }
    QCOMPARE(handedOut, QStringLiteral("old entry 0.ext"));

    // Renaming writes over the entry's own text; a text handed out before keeps its value.
    for (TKVFileItem *item : {list[0], list[list.Count() - 1]}) {
        const QString before = item->GetFileName();
        const QString beforeText(before.constData(), before.size()); // a copy of its own
        item->SetName(QStringLiteral("x"));
        QCOMPARE(before, beforeText);
        QCOMPARE(item->Name(), QStringLiteral("x"));
    }
}

void tst_KVFileList::refillAfterTheEntriesChanged_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : {"none", "resorted", "deletedAndAdded", "added", "heldBack", "grownByAStep"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void tst_KVFileList::refillAfterTheEntriesChanged()
{
    // A shown list's refill reuses the memory order its last fill left; whatever changed which
    // entries it holds since must not let a gone entry be reused or a new one be lost.
    QFETCH(QString, change);
    TKVFileList list;
    list.SetKeepSortBuffers(true);
    const auto fill = [&list](const QString &Prefix) {
        list.BeginUpdate();
        list.Clear();
        for (int i = 0; i < 5000; ++i)
            list.Add(QStringLiteral("%1 %2").arg(Prefix).arg(i * 7919 % 5000), QStringLiteral("t"), 1, 2, 0);
        list.EndUpdate();
    };
    // The second fill reuses the first's entries in memory order.
    fill(QStringLiteral("first"));
    fill(QStringLiteral("again"));
    if (change == "resorted") {
        list.SetSortDescend(true);
    } else if (change == "deletedAndAdded") {
        list.Delete(2500);
        list.Add(QStringLiteral("added"), QString(), 1, 2, 0);
    } else if (change == "added") {
        list.Add(QStringLiteral("added"), QString(), 1, 2, 0);
    } else if (change == "heldBack" || change == "grownByAStep") {
        list.HoldBackAdded(true);
        list.Add(QStringLiteral("held"), QString(), 1, 2, 0);
        if (change == "grownByAStep" && list.StartGrowth()) list.FinishGrowth();
    }
    fill(QStringLiteral("second"));
    QCOMPARE(list.Count(), 5000);
    std::vector<const TKVFileItem *> seen;
    for (int i = 0; i < list.Count(); ++i) {
        QVERIFY(list[i]->GetFileName().startsWith(QStringLiteral("second ")));
        QCOMPARE(list[i]->Index(), i);
        seen.push_back(list[i]);
    }
    std::sort(seen.begin(), seen.end());
    QVERIFY(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
}

void tst_KVFileList::namesOfEveryLengthComeBackExactly()
{
    // Names and extensions are copied in pieces by length: every length up to past the longest
    // piece, into fresh entries and then over reused ones, must come back unit for unit.
    const auto text = [](int Length, int Seed) {
        QString t;
        for (int i = 0; i < Length; ++i)
            t += QChar(u'a' + (i * 7 + Seed) % 26);
        return t;
    };
    TKVFileList list;
    for (int round = 0; round < 2; ++round) {
        list.BeginUpdate();
        list.Clear();
        QStringList expected;
        for (int length = 0; length <= 40; ++length)
            for (const int extLength : {0, 1, 2, 5, 9, 17, 33}) {
                const QString name = text(length, round + extLength), ext = text(extLength, length);
                list.Add(name, ext, 0, 0, 0);
                expected << (ext.isEmpty() ? name : name + u'.' + ext);
            }
        list.SetSortType(fstNone);
        list.EndUpdate();
        QCOMPARE(list.Count(), int(expected.size()));
        for (int i = 0; i < list.Count(); ++i)
            QCOMPARE(list[i]->GetFileName(), expected[i]);
    }
}

void tst_KVFileList::parallelRunsEveryPartOnce()
{
    // More parts than threads, parts that start walks of their own, and two callers at once:
    // every part runs exactly once, and the call returns only after all have.
    const auto runOnce = [](int Count, bool Nested) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(Count));
        KVRunParallel(Count, [&](int W) {
            if (Nested) {
                std::atomic<int> inner{0};
                KVRunParallel(4, [&](int) { ++inner; });
                if (inner != 4) runs[size_t(W)] += 100;
            }
            ++runs[size_t(W)];
        });
        return std::all_of(runs.begin(), runs.end(), [](const std::atomic<int> &R) { return R == 1; });
    };
    QVERIFY(runOnce(1, false));
    QVERIFY(runOnce(8, false));
    QVERIFY(runOnce(40, false));
    QVERIFY(runOnce(8, true));
    bool other = true;
    std::thread second([&] {
        for (int i = 0; i < 200; ++i)
            other = runOnce(6, i % 2 == 0) && other;
    });
    bool here = true;
    for (int i = 0; i < 200; ++i)
        here = runOnce(6, i % 2 == 1) && here;
    second.join();
    QVERIFY(here);
    QVERIFY(other);
}

void tst_KVFileList::orderByAddressGoesByPage_data()
{
    QTest::addColumn<quint64>("spread"); // pages between the lowest and the highest of a region
    QTest::addColumn<int>("regions");    // far apart from each other
    QTest::addColumn<int>("lastEvery");  // every so many pointers go to the last region
    QTest::newRow("pages close together") << quint64(5000) << 1 << 1;
    QTest::newRow("pages far apart") << quint64(1) << 2 << 3;
    QTest::newRow("two regions, each spread") << quint64(3000000) << 2 << 3;
    QTest::newRow("many regions, each dense") << quint64(40) << 17 << 17;
    QTest::newRow("a few far from the rest") << quint64(2000) << 3 << 500;
}

void tst_KVFileList::orderByAddressGoesByPage()
{
    // The pointers are only compared, never read.
    QFETCH(quint64, spread);
    QFETCH(int, regions);
    QFETCH(int, lastEvery);
    QRandomGenerator rng(7);
    std::vector<const TKVFileItem *> items;
    std::vector<quintptr> pages;
    for (int i = 0; i < 20000; ++i) {
        const int r = i % lastEvery == 0 ? regions - 1 : i % std::max(1, regions - 1);
        const quintptr region =
            r == 0 ? quintptr(0x55000) : quintptr(0x7f0000000) + quintptr(r - 1) * 0x3000000;
        const quintptr page = region + rng.bounded(spread);
        items.push_back(reinterpret_cast<const TKVFileItem *>((page << 12) + rng.bounded(4096)));
        pages.push_back(page);
    }
    std::vector<const TKVFileItem *> before = items;
    KVOrderByAddress(items);
    std::sort(pages.begin(), pages.end());
    QCOMPARE(items.size(), pages.size());
    for (size_t i = 0; i < items.size(); ++i)
        QCOMPARE(quintptr(items[i]) >> 12, pages[i]);
    // Every pointer once: none lost to another with the same page.
    std::vector<const TKVFileItem *> after = items;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    QVERIFY(before == after);
}

void tst_KVFileList::valuesByExtension()
{
    // Short extensions are found by their packed units, longer ones by hashing; every distinct
    // one is made once, whatever its length or characters, and many of them grow the table.
    QStringList exts = {"", "a", "A", "ab", "ba", "txt", "jpeg", "jpe", "docx", "tar", "gz", "longer",
                        "extension", QString::fromUtf8("ü"), QString::fromUtf8("日本"),
                        QString::fromUtf8("😀"), QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀x"),
                        // Units below 256 pack a byte each, up to eight of them; other units two
                        // bytes each: the same packed number from both ways stays two entries.
                        "tar.gz", "abcdefgh", "abcdefghi", QString::fromUtf8("eå"), QString::fromUtf8("日"),
                        QString::fromUtf8("ÿÿÿÿÿÿÿÿ"), QString(QChar(0x0101)) + QChar(0x0203)};
    exts << QString(QChar(0x01)) + QChar(0x01) + QChar(0x02) + QChar(0x03);
    for (int i = 0; i < 300; ++i)
        exts << QString::number(i, 36) << QStringLiteral("x%1y").arg(i);
    // Packed in overlapping pieces: each length, with one unit at each place told apart, and a
    // wide unit there sending the text the other way.
    for (int length = 1; length <= 9; ++length) {
        for (int at = 0; at < length; ++at) {
            QString ext(length, u'a');
            ext[at] = u'b';
            exts << ext;
            ext[at] = QChar(0x0101);
            exts << ext;
        }
    }
    TKVByExt<int> map;
    int made = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < exts.size(); ++i) {
            const int value = map.Get(exts[i], [&](QStringView Ext) {
                ++made;
                return int(exts.indexOf(Ext.toString()));
            });
            QCOMPARE(value, exts.indexOf(exts[i]));
        }
    }
    QStringList distinct;
    for (const QString &e : exts)
        if (!distinct.contains(e)) distinct << e;
    QCOMPARE(made, distinct.size());
    QCOMPARE(int(map.Items().size()), distinct.size());
    for (const auto &[ext, value] : map.Items())
        QCOMPARE(exts[value], ext.toString());
}

QTEST_GUILESS_MAIN(tst_KVFileList)
#include "tst_KVFileList.moc"
