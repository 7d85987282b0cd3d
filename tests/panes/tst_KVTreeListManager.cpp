// Cache updates after delete, copy, move, rename and new folder, on temporary cache files.

#include "panes/tree/KVTreeItems.h"
#include "panes/tree/KVTreeListManager.h"
#include "support/KVTreeTestDrive.h"
#include "support/KVTreeTestItems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Kvfoldertreeview;

namespace {

// Returns the file's raw bytes, or a fixed marker when it cannot be opened, so before/after
// comparisons show whether a cache file was rewritten; two absent files compare equal.
QByteArray bytesOf(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_KVTreeListManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deleteRemovesSubtree();
    void copyAcrossDrives_data();
    void copyAcrossDrives();
    void moveWithinDrive();
    void copyWithoutSourceCache();
    void renameKeepsPlace();
    void addFolder();
    void renameOverAStaleName();
    void addOnlyWhereTheParentIs_data();
    void addOnlyWhereTheParentIs();
    void intoAFolderNotReadYet_data();
    void intoAFolderNotReadYet();

private:
    // Writes a drive's cache: lines as the file holds them, without line ends.
    void writeTree(const QString &Root, const QStringList &Lines)
    {
        // Each line is a flag digit, a depth digit and a name; treeOf's dump shows depth as that
        // many dots, flag 0 as a trailing '-' and flag 2 as a trailing '+'.
        TKVTreeItems t;
        QVERIFY(t.ListToTree(Lines));
        QVERIFY(t.SaveToFile(Manager().GetTreeFileName(Root)));
    }
    QString treeOf(const QString &Root)
    {
        // Reads the cache back from disk on every call, so checks see what the manager wrote
        // rather than any state it holds in memory.
        TKVTreeItems t;
        t.LoadFromFile(Manager().GetTreeFileName(Root));
        return KVTreeDump(t);
    }
    TKVTreeListManager Manager() const
    {
        // Each call builds a new manager on the temporary treedata folder, so paths queued with
        // AddPath on one manager never reach another.
        TKVTreeListManager m;
        m.FTreeDataFolder = FDir->filePath("treedata");
        return m;
    }

    // Recreated in init and dropped in cleanup, so every test starts from the same two cache
    // files.
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TKVTreeTestDrive> FDrive;
    // The roots given to FDrive; each has its own cache file, named by GetTreeFileName.
    QString C, D;
};

void tst_KVTreeListManager::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(FDir->filePath("treedata")));
    FDrive = std::make_unique<TKVTreeTestDrive>();
    C = FDir->filePath("c");
    D = FDir->filePath("d");
    FDrive->Add(C);
    FDrive->Add(D);
    // C's tree dumps as " .a ..sub- ...deep .x=y ..in": a holds sub, which holds deep, and x=y
    // holds in.
    writeTree(C, {"1 0" + C, "1 1a", "0 2sub", "1 3deep", "1 1x=y", "1 2in"});
    writeTree(D, {"1 0" + D, "1 1b"});
}

void tst_KVTreeListManager::cleanup()
{
    // The drive goes first, then the temporary folder its roots lie in.
    FDrive.reset();
    FDir.reset();
}

void tst_KVTreeListManager::deleteRemovesSubtree()
{
    TKVTreeListManager m = Manager();
    m.AddPath(C + "/a");
    // Removing a takes sub and deep with it, leaving only x=y and in below C.
    m.Delete();
    QCOMPARE(treeOf(C), C + " .x=y ..in");

    // A file (unknown to the tree) changes nothing: the cache is not even rewritten.
    const QByteArray before = bytesOf(m.GetTreeFileName(C));
    // A second manager, so the already deleted a is not queued again.
    TKVTreeListManager f = Manager();
    f.AddPath(C + "/file.txt");
    f.Delete();
    QCOMPARE(bytesOf(m.GetTreeFileName(C)), before);
}

void tst_KVTreeListManager::copyAcrossDrives_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("destTree");
    QTest::addColumn<QString>("sourceTree");
    // In each row the destination tree lists D's children sorted, so a copied a comes before b and
    // p=q after it.
    QTest::newRow("copy") << "/a"
                          << "" << false << ".a ..sub- ...deep .b"
                          << ".a ..sub- ...deep .x=y ..in";
    // A name holding "=" is a name, not a rename: the entry keeps path and new name apart.
    QTest::newRow("folder named x=y") << "/x=y"
                                      << "" << false << ".b .x=y ..in"
                                      << ".a ..sub- ...deep .x=y ..in";
    QTest::newRow("new name with =") << "/a"
                                     << "p=q" << false << ".b .p=q ..sub- ...deep"
                                     << ".a ..sub- ...deep .x=y ..in";
    // Only a move changes the source tree: a and its subtree leave C.
    QTest::newRow("move") << "/a"
                          << "" << true << ".a ..sub- ...deep .b"
                          << ".x=y ..in";
}

void tst_KVTreeListManager::copyAcrossDrives()
{
    QFETCH(QString, source);
    QFETCH(QString, newName);
    QFETCH(bool, move);
    QFETCH(QString, destTree);
    QFETCH(QString, sourceTree);
    TKVTreeListManager m = Manager();
    // Snapshot taken before AddPath, so the check after a copy covers everything Copy writes.
    const QByteArray sourceBefore = bytesOf(m.GetTreeFileName(C));
    // An empty new name keeps the source folder's own name.
    m.AddPath(C + source, newName);
    m.Copy(D, move);
    QCOMPARE(treeOf(D), D + " " + destTree);
    QCOMPARE(treeOf(C), C + " " + sourceTree);
    if (!move) QCOMPARE(bytesOf(m.GetTreeFileName(C)), sourceBefore); // a copy does not write the source
}

void tst_KVTreeListManager::moveWithinDrive()
{
    TKVTreeListManager m = Manager();
    m.AddPath(C + "/a");
    // a is moved into x=y/in, so its subtree lands three levels deeper than before.
    m.Copy(C + "/x=y/in", true);
    QCOMPARE(treeOf(C), C + " .x=y ..in ...a ....sub- .....deep");
    // Into itself: nothing is lost.
    TKVTreeListManager self = Manager();
    self.AddPath(C + "/x=y");
    // x=y moved into its own child in leaves the tree as the previous move made it.
    self.Copy(C + "/x=y/in", true);
    QCOMPARE(treeOf(C), C + " .x=y ..in ...a ....sub- .....deep");
}

void tst_KVTreeListManager::copyWithoutSourceCache()
{
    // E is given no cache file, so a copy from it has nothing to carry into D, and D's bytes must
    // stay the same.
    const QString E = FDir->filePath("e");
    FDrive->Add(E);
    TKVTreeListManager m = Manager();
    const QByteArray before = bytesOf(m.GetTreeFileName(D));
    m.AddPath(E + "/a");
    m.Copy(D, false);
    QCOMPARE(bytesOf(m.GetTreeFileName(D)), before);
}

void tst_KVTreeListManager::renameKeepsPlace()
{
    TKVTreeListManager m = Manager();
    m.AddPath(C + "/a", "zz=top");
    // A new name holding a path separator is not a name, so x=y keeps its own.
    m.AddPath(C + "/x=y", "../evil");
    m.Rename();
    // Renamed in place: the next read sorts it; a name that is no name is refused.
    QFile f(m.GetTreeFileName(C));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The cache is UTF-16, two bytes per character, hence size / 2 code units; lines end in CRLF.
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(f.readAll().constData()), f.size() / 2);
    // zz=top is still on a's old line; only the reload in treeOf sorts it after x=y.
    QCOMPARE(text, "1 0" + C + "\r\n1 1zz=top\r\n0 2sub\r\n1 3deep\r\n1 1x=y\r\n1 2in\r\n");
    QCOMPARE(treeOf(C), C + " .x=y ..in .zz=top ..sub- ...deep");
}

void tst_KVTreeListManager::addFolder()
{
    TKVTreeListManager m = Manager();
    m.Add(D + "/b", "new=one");
    QCOMPARE(treeOf(D), D + " .b ..new=one");
    const QByteArray before = bytesOf(m.GetTreeFileName(D));
    // A parent missing from the tree leaves the cache file untouched.
    m.Add(D + "/unknown", "n");
    QCOMPARE(bytesOf(m.GetTreeFileName(D)), before);
    // No cache file: none is made.
    const QString E = FDir->filePath("e");
    FDrive->Add(E);
    m.Add(E, "n");
    QVERIFY(!QFile::exists(m.GetTreeFileName(E)));
}

// A folder renamed onto a name the cache still holds (an empty folder the rename replaced): the old
// entry goes, the renamed folder keeps its subtree.
void tst_KVTreeListManager::renameOverAStaleName()
{
    TKVTreeListManager m = Manager();
    // The old x=y entry, holding in, is dropped; the renamed folder keeps sub and deep below it.
    m.AddPath(C + "/a", "x=y");
    m.Rename();
    QCOMPARE(treeOf(C), C + " .x=y ..sub- ...deep");
    // The same name again changes nothing and writes nothing.
    const QByteArray before = bytesOf(m.GetTreeFileName(C));
    TKVTreeListManager same = Manager();
    // Renaming to the name a folder already has writes nothing.
    same.AddPath(C + "/x=y", "x=y");
    same.Rename();
    QCOMPARE(bytesOf(m.GetTreeFileName(C)), before);
}

void tst_KVTreeListManager::addOnlyWhereTheParentIs_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tree");
    // C's dump as init writes it, expected wherever the parent cannot be placed.
    const QString unchanged = " .a ..sub- ...deep .x=y ..in";
    // An empty parent means C itself, so new sorts between a and x=y at depth 1.
    QTest::newRow("below the drive's root") << ""
                                            << "new"
                                            << " .a ..sub- ...deep .new .x=y ..in";
    // deep is at depth 3, so n lands at depth 4.
    QTest::newRow("deep") << "/a/sub/deep"
                          << "n"
                          << " .a ..sub- ...deep ....n .x=y ..in";
    // Paths the tree cannot place add nothing.
    QTest::newRow("relative path") << "rel"
                                   << "n" << unchanged;
    // "/a/" does not match the entry for "/a", so nothing is added.
    QTest::newRow("trailing slash") << "/a/"
                                    << "n" << unchanged;
    QTest::newRow("name with a line break") << "/a"
                                            << "two\nlines" << unchanged;
    // a already holds sub, so no second entry of that name is added.
    QTest::newRow("name taken") << "/a"
                                << "sub" << unchanged;
}

void tst_KVTreeListManager::addOnlyWhereTheParentIs()
{
    QFETCH(QString, parent);
    QFETCH(QString, name);
    QFETCH(QString, tree);
    TKVTreeListManager m = Manager();
    // Parents that start with '/' or are empty are joined to C; any other is passed as typed, so
    // "rel" stays relative.
    m.Add(parent.startsWith('/') || parent.isEmpty() ? C + parent : parent, name);
    QCOMPARE(treeOf(C), C + tree);
}

void tst_KVTreeListManager::intoAFolderNotReadYet_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("tree");
    // b keeps its '+' even though it now holds a, so the cache never presents a's arrival as b's
    // full contents.
    QTest::newRow("copy from another drive") << "copy"
                                             << " .b+ ..a ...sub- ....deep .moved";
    // moved leaves D's top level and appears under b, which keeps its '+'.
    QTest::newRow("move within the drive") << "move"
                                           << " .b+ ..moved";
    QTest::newRow("new folder") << "add"
                                << " .b+ ..n .moved";
}

void tst_KVTreeListManager::intoAFolderNotReadYet()
{
    // A folder whose sub-folders were never read stays so when something arrives in it: the cache
    // must not show it with the arrival alone.
    QFETCH(QString, action);
    QFETCH(QString, tree);
    // D is rewritten with b at flag 2, its sub-folders never read, and a sibling called moved for
    // the move row.
    writeTree(D, {"1 0" + D, "2 1b", "1 1moved"});
    TKVTreeListManager m = Manager();
    // Copy comes from the other drive, move stays within D, and anything else adds a new folder.
    if (action == "copy") {
        m.AddPath(C + "/a");
        m.Copy(D + "/b", false);
    } else if (action == "move") {
        m.AddPath(D + "/moved");
        m.Copy(D + "/b", true);
    } else {
        m.Add(D + "/b", "n");
    }
    QCOMPARE(treeOf(D), D + tree);
}

// Runs the tests with a core application only, since nothing here needs widgets.
QTEST_GUILESS_MAIN(tst_KVTreeListManager)
#include "tst_KVTreeListManager.moc"
