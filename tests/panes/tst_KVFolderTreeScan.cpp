// The folder walk that fills the tree: hidden folders, excludes, depth limits, cancel, links,
// other file systems and the deepest level a cache line holds.

#include "panes/tree/KVTreeScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class tst_KVFolderTreeScan : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void scanLines_data();
    void scanLines();
    void excludesMatchWholePaths();
    void cancelStopsTheWalk();
    void linksAreNotFolders();
    void staysOnItsFileSystem();
    void deepestLevel();
    void firstLevelLeavesOutExcludes();

private:
    // Creates the folder and any missing parents under the temporary folder, and returns its
    // absolute path.
    QString mk(const QString &Rel)
    {
        const QString p = FDir->filePath(Rel);
        QDir().mkpath(p);
        return p;
    }
    // Qt calls init() before each test function, so each test gets a new temporary folder with the
    // same layout.
    std::unique_ptr<QTemporaryDir> FDir;
};

void tst_KVFolderTreeScan::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    // Foo and foo differ only in case, x=y holds '=', .hidden starts with a dot, file.txt is a
    // file and link is a symbolic link to r/a. None of the file, the link or (by default) the
    // hidden folder should appear.
    for (const char *p : {"r/a/a1/a11/a111", "r/b/b1", "r/.hidden/h1", "r/Foo", "r/foo", "r/x=y"})
        mk(p);
    QFile f(FDir->filePath("r/file.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(FDir->filePath("r/a"), FDir->filePath("r/link")));
}

void tst_KVFolderTreeScan::scanLines_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("limit");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("lines");
    // Children and grandchildren of the scanned folder come expanded, deeper ones collapsed.
    const QStringList all{"1 0r", "1 1a",  "1 2a1",  "0 3a11", "0 4a111",
                          "1 1b", "1 2b1", "1 1Foo", "1 1foo", "1 1x=y"};
    QTest::newRow("plain") << false << false << 8 << all;
    // LimitDepth with level 0 gives the same lines as no limit.
    QTest::newRow("limit 0 is none") << false << true << 0 << all;
    // With limit 2, the folders at levels 3 and 4 (a11 and a111) are not written at all.
    QTest::newRow("limit 2") << false << true << 2 << QStringList{"1 0r",  "1 1a",   "1 2a1",  "1 1b",
                                                                  "1 2b1", "1 1Foo", "1 1foo", "1 1x=y"};
    QTest::newRow("hidden") << true << false << 8
                            << QStringList{"1 0r",    "1 1.hidden", "1 2h1", "1 1a",   "1 2a1",  "0 3a11",
                                           "0 4a111", "1 1b",       "1 2b1", "1 1Foo", "1 1foo", "1 1x=y"};
}

void tst_KVFolderTreeScan::scanLines()
{
    QFETCH(bool, hidden);
    QFETCH(bool, limit);
    QFETCH(int, level);
    QFETCH(QStringList, lines);
    const QString cwd = QDir::currentPath();
    TKVTreeScanner s;
    s.Options.ShowHidden = hidden;
    s.Options.LimitDepth = limit;
    s.Options.FullRefreshLevel = level;
    QStringList scanned;
    s.OnScan = [&](const QString &Folder) {
        scanned << Folder;
        return true;
    };
    QStringList out;
    QVERIFY(s.ScanDirectory(FDir->filePath("r"), 0, "r", out));
    QCOMPARE(out, lines);
    // OnScan runs once for each folder written below the start folder, not for the start itself:
    // ten lines give nine calls, with full paths even for "x=y".
    QCOMPARE(scanned.size(), lines.size() - 1);
    QVERIFY(scanned.contains(FDir->filePath("r/x=y")));
    // The walk must leave the process's working directory unchanged.
    QCOMPARE(QDir::currentPath(), cwd);
}

void tst_KVFolderTreeScan::excludesMatchWholePaths()
{
    TKVTreeScanner s;
    // Only the exact path "r/a/a1" matches. "r/b/" with its trailing slash and "r/FOO" in another
    // case match nothing, so b, b1 and Foo stay, and "a" is written without children.
    s.Options.Excludes = {FDir->filePath("r/a/a1"), FDir->filePath("r/b") + "/", FDir->filePath("r/FOO")};
    QStringList out;
    QVERIFY(s.ScanDirectory(FDir->filePath("r"), 0, "r", out));
    QCOMPARE(out, (QStringList{"1 0r", "1 1a", "1 1b", "1 2b1", "1 1Foo", "1 1foo", "1 1x=y"}));
}

void tst_KVFolderTreeScan::cancelStopsTheWalk()
{
    TKVTreeScanner s;
    int calls = 0;
    // The first three calls return true (a, a1, a11) and the fourth (a111) returns false. That
    // folder is not written, yet ScanDirectory still returns true and Cancelled() reports the
    // stop.
    s.OnScan = [&](const QString &) { return ++calls <= 3; };
    QStringList out;
    QVERIFY(s.ScanDirectory(FDir->filePath("r"), 0, "r", out));
    QCOMPARE(out, (QStringList{"1 0r", "1 1a", "1 2a1", "0 3a11"}));
    QVERIFY(s.Cancelled());
    QCOMPARE(calls, 4);
}

void tst_KVFolderTreeScan::linksAreNotFolders()
{
    TKVTreeScanner s;
    QStringList out;
    QVERIFY(s.ScanDirectory(FDir->filePath("r"), 0, "r", out));
    QVERIFY(!out.join(',').contains("link"));
    // A scan never starts through a link either.
    QStringList none{"untouched"};
    // A start through a link returns false and leaves the output list exactly as it was.
    QVERIFY(!s.ScanDirectory(FDir->filePath("r/link"), 1, "link", none));
    QCOMPARE(none, QStringList{"untouched"});
    QVERIFY(!s.ListFolders(FDir->filePath("r")).contains("link"));
}

void tst_KVFolderTreeScan::staysOnItsFileSystem()
{
    // /dev/shm is usually its own mount inside /dev: it is listed, its folders are not.
    struct stat dev, shm;
    // Skips unless /dev and /dev/shm have different device numbers and /dev/shm is writable.
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        QSKIP("needs /dev/shm as a writable mount of its own");
    QTemporaryDir inside("/dev/shm/kvtree-XXXXXX");
    QVERIFY(inside.isValid());
    QDir().mkpath(inside.filePath("sub"));
    TKVTreeScanner s;
    s.Options.ShowHidden = true;
    QStringList out;
    // Scanning /dev lists shm, but no line may end with the name of the temporary folder made
    // inside it.
    QVERIFY(s.ScanDirectory("/dev", 0, "/dev", out));
    QVERIFY(out.contains("1 1shm"));
    const QString name = QFileInfo(inside.path()).fileName();
    for (const QString &l : out)
        QVERIFY2(!l.endsWith(name), qPrintable(l));
    // Refreshing that mount point as a folder of the outer drive lists it alone.
    s.Options.DriveRoot = "/dev";
    QVERIFY(s.ScanDirectory("/dev/shm", 1, "shm", out));
    QCOMPARE(out, QStringList{"1 1shm"});
}

void tst_KVFolderTreeScan::deepestLevel()
{
    QString rel = "deep";
    for (int i = 0; i < 102; ++i)
        rel += "/d";
    mk(rel);
    TKVTreeScanner s;
    QStringList out;
    QVERIFY(s.ScanDirectory(FDir->filePath("deep"), 0, "deep", out));
    // The chain is 103 folders deep (levels 0 to 102), but only levels 0 to 99 are written. Level
    // 99 fills both places of the level field, giving "099d".
    QCOMPARE(out.size(), 100);
    QCOMPARE(out.last(), QString("099d"));
}

// The first level keeps out what is excluded too: "/proc" is one of the drive's first folders.
void tst_KVFolderTreeScan::firstLevelLeavesOutExcludes()
{
    TKVTreeScanner s;
    s.Options.Excludes = {FDir->filePath("r/a")};
    // The excluded "a", the hidden folder, the file and the link are all absent, leaving four
    // names.
    QCOMPARE(s.ListFolders(FDir->filePath("r")), (QStringList{"b", "Foo", "foo", "x=y"}));
    s.Options.ShowHidden = true;
    // With hidden folders shown, ".hidden" sorts first.
    QCOMPARE(s.ListFolders(FDir->filePath("r")).first(), QString(".hidden"));
}

QTEST_GUILESS_MAIN(tst_KVFolderTreeScan)
#include "tst_KVFolderTreeScan.moc"
