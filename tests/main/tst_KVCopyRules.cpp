/*
 * Checks the copy and delete rules as table-driven Qt tests. It covers the transfer route between
 * two panes, the action a click on the recycle control takes under each modifier mix, and the
 * operation type, options and source-folder flag for each job kind. It also covers how an external
 * copier is recognised from its path and what arguments and list-file bytes it gets. Each _data
 * slot fills a table, and its partner slot runs once per row, fetching columns by name. Enums
 * travel as plain ints and are cast back before each call.
 */
#include "main/KVCopyRules.h"

#include <QtTest>

#include <unistd.h>

using namespace Korvabine;

class tst_KVCopyRules : public QObject
{
    Q_OBJECT
private slots:
    void route_data();
    void route();
    void recycleClick_data();
    void recycleClick();
    void jobSetup_data();
    void jobSetup();
    void copier_data();
    void copier();
    void copierListFile();
};

// Only local to local, local to remote and remote to local give a route. A single pane, two remote
// panes, or any mix with an archive gives crNothing.
void tst_KVCopyRules::route_data()
{
    QTest::addColumn<int>("views");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("dest");
    QTest::addColumn<int>("route");
    // Modes: 0 local, 1 archive, 2 remote.
    QTest::newRow("one pane") << 1 << 0 << 0 << int(crNothing);
    QTest::newRow("local to local") << 2 << 0 << 0 << int(crLocal);
    QTest::newRow("local to remote uploads") << 2 << 0 << 2 << int(crUpload);
    QTest::newRow("remote to local downloads") << 2 << 2 << 0 << int(crDownload);
    QTest::newRow("two remote panes") << 2 << 2 << 2 << int(crNothing);
    QTest::newRow("archive source") << 2 << 1 << 0 << int(crNothing);
    QTest::newRow("archive destination") << 2 << 0 << 1 << int(crNothing);
    QTest::newRow("remote to archive") << 2 << 2 << 1 << int(crNothing);
}

void tst_KVCopyRules::route()
{
    QFETCH(int, views);
    QFETCH(int, source);
    QFETCH(int, dest);
    QFETCH(int, route);
    // The row 2, 0, 2 reads as two panes, a local source and a remote destination, so it must give
    // crUpload.
    QCOMPARE(int(KVCopyRoute(views, TKVViewMode(source), TKVViewMode(dest))), route);
}

// All eight Shift/Ctrl/Alt combinations are listed, and only four of them map to an action. Every
// other mix, including all three keys, must give raNothing.
void tst_KVCopyRules::recycleClick_data()
{
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<int>("action");
    QTest::newRow("none") << false << false << false << int(raRecycle);
    QTest::newRow("shift") << true << false << false << int(raDelete);
    QTest::newRow("shift ctrl") << true << true << false << int(raShred);
    QTest::newRow("ctrl alt") << false << true << true << int(raOpenTrash);
    QTest::newRow("ctrl") << false << true << false << int(raNothing);
    QTest::newRow("alt") << false << false << true << int(raNothing);
    QTest::newRow("shift alt") << true << false << true << int(raNothing);
    QTest::newRow("all three") << true << true << true << int(raNothing);
}

void tst_KVCopyRules::recycleClick()
{
    QFETCH(bool, shift);
    QFETCH(bool, ctrl);
    QFETCH(bool, alt);
    QFETCH(int, action);
    QCOMPARE(int(KVRecycleClickAction(shift, ctrl, alt)), action);
}

void tst_KVCopyRules::jobSetup_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("sourceFolder");
    QTest::newRow("copy") << int(jkCopy) << int(otCopy) << 0 << false;
    QTest::newRow("move") << int(jkMove) << int(otMove) << 0 << false;
    QTest::newRow("trash") << int(jkRecycle) << int(otDelete) << int(ofRecycle) << true;
    QTest::newRow("delete") << int(jkDelete) << int(otDelete) << 0 << true;
    QTest::newRow("shred") << int(jkShred) << int(otDelete) << int(ofShred) << true;
    // The empty-folder kind expects the raw options value 0xF0 and no source folder, unlike the
    // other delete kinds.
    QTest::newRow("empty a folder") << int(jkEmptyFolder) << int(otDelete) << 0xF0 << false;
}

void tst_KVCopyRules::jobSetup()
{
    QFETCH(int, kind);
    QFETCH(int, type);
    QFETCH(int, options);
    QFETCH(bool, sourceFolder);
    // The three fields come back in one struct and are compared one at a time, so a failing row
    // names the field that differs.
    const TKVJobSetup setup = KVJobSetup(TKVJobKind(kind));
    QCOMPARE(int(setup.Type), type);
    QCOMPARE(setup.Options, options);
    QCOMPARE(setup.SourceFolder, sourceFolder);
    // The delete modes of the commands reach the same kinds.
    QCOMPARE(KVDeleteJobKind(dmTrash), jkRecycle);
    QCOMPARE(KVDeleteJobKind(dmDelete), jkDelete);
    QCOMPARE(KVDeleteJobKind(dmShred), jkShred);
}

void tst_KVCopyRules::copier_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QStringList>("arguments");
    // copier() passes the same two strings, so the expected argument lists are built from the
    // values the call receives. The destination holds a space and still stays one argument.
    const QString list = QStringLiteral("/run/k/KZ1A.tmp");
    const QString dest = QStringLiteral("/home/u/my dest");
    QTest::newRow("tera copy") << "/opt/TeraCopy/teracopy" << false << QStringList{"Copy", "*" + list, dest};
    // Case does not matter for recognition. A path that mentions both copiers resolves to the tera
    // kind.
    QTest::newRow("tera move, mixed case")
        << "/opt/TERAcopy.exe" << true << QStringList{"Move", "*" + list, dest};
    // The kill kind takes one joined argument, ending in a space for a copy or " -m" for a move.
    // With this list it reads "//run/k/KZ1A.tmp//home/u/my dest/ ".
    QTest::newRow("kill copy") << "/usr/bin/killcopy" << false << QStringList{"/" + list + "/" + dest + "/ "};
    QTest::newRow("kill move") << "/usr/bin/KillCopy" << true
                               << QStringList{"/" + list + "/" + dest + "/ -m"};
    QTest::newRow("both words: tera kind")
        << "/opt/killcopy/teracopy" << false << QStringList{"Copy", "*" + list, dest};
    QTest::newRow("unknown copier") << "/usr/bin/rsync" << false << QStringList{};
}

void tst_KVCopyRules::copier()
{
    QFETCH(QString, path);
    QFETCH(bool, move);
    QFETCH(QStringList, arguments);
    const TKVCopierKind kind = KVCopierKind(path);
    // A row expects ckUnknown exactly when it expects no arguments, so any recognised copier must
    // produce some.
    QCOMPARE(kind == ckUnknown, arguments.isEmpty());
    QCOMPARE(
        KVCopierArguments(kind, QStringLiteral("/run/k/KZ1A.tmp"), QStringLiteral("/home/u/my dest"), move),
        arguments);
}

void tst_KVCopyRules::copierListFile()
{
    const QByteArray bytes = KVCopierListBytes({QStringLiteral("/a/é b"), QStringLiteral("/c")});
    QByteArray expected("\xFF\xFE", 2);
    // After the two bytes FF FE, each UTF-16 unit of every path plus CR LF is written low byte
    // first, so é (U+00E9) becomes E9 00.
    for (const char16_t c : u"/a/\u00e9 b\r\n/c\r\n") {
        // The range-for also visits the literal's terminating zero. Stopping there keeps two zero
        // bytes out of the expected data.
        if (!c) break;
        expected.append(char(c & 0xFF)).append(char(c >> 8));
    }
    QCOMPARE(bytes, expected);
    // An empty list still yields the two leading bytes.
    QCOMPARE(KVCopierListBytes({}), QByteArray("\xFF\xFE", 2));
}

QTEST_GUILESS_MAIN(tst_KVCopyRules)
#include "tst_KVCopyRules.moc"
