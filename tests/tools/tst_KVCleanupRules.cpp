// The clean-up's search order, the temporary files it may take, and what it says at the end.

#include "support/KVTestFiles.h"
#include "tools/cleanup/KVCleanupRules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVCleanupRules : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void searchOrder();
    void searchStops();
    void tempFilesOfTheUserOnly();
    void report_data();
    void report();
};

void tst_KVCleanupRules::matches_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Piece");
    QTest::addColumn<bool>("Match");
    QTest::newRow("plain") << "a.tmp"
                           << "tmp" << true;
    QTest::newRow("case") << "A.TMP"
                          << "tmp" << true;
    QTest::newRow("last extension only") << "a.tmp.gz"
                                         << "tmp" << false;
    QTest::newRow("dollars") << "x.$$$"
                             << "$$$" << true;
    QTest::newRow("empty piece, no extension") << "Makefile"
                                               << "" << true;
    QTest::newRow("empty piece, dot file") << ".bashrc"
                                           << "" << true;
    QTest::newRow("empty piece, extension") << "a.txt"
                                            << "" << false;
    QTest::newRow("dot file is no extension") << ".tmp"
                                              << "tmp" << false;
    QCOMPARE(KVCleanupExtensions(QStringLiteral("tmp; bak ;;old;")),
             (QStringList{"tmp", "bak", "", "old", ""}));
}

void tst_KVCleanupRules::matches()
{
    QFETCH(QString, Name);
    QFETCH(QString, Piece);
    QFETCH(bool, Match);
    QCOMPARE(KVCleanupMatches(Name, Piece), Match);
}

void tst_KVCleanupRules::searchOrder()
{
    QTemporaryDir root, outside;
    const QString r = root.path();
    for (const char *name : {"b.bak", "a.tmp", "notes", "sub/c.tmp", "sub/deep/d.TMP", "sub/keep.txt"})
        KVWriteTestFile(r + "/" + name, "12345");
    KVWriteTestFile(outside.filePath("x.tmp"), "x");
    // Links are found as files and never followed.
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("x.tmp")).constData(),
                       QFile::encodeName(r + "/link.tmp").constData()),
             0);
    QCOMPARE(
        ::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(r + "/out").constData()),
        0);
    QVERIFY(QDir().mkpath(r + "/folder.tmp"));

    QStringList found, folders;
    TKVCleanupSearch search;
    search.OnFolder = [&](const QString &Folder) {
        folders << Folder;
        return true;
    };
    search.OnFound = [&](const TKVFoundFile &F) {
        QCOMPARE(F.Path, F.Folder + "/" + F.Name);
        found << F.Path.mid(r.size() + 1) + "=" + QString::number(F.Size);
    };
    QVERIFY(search.Search(r + "/", KVCleanupExtensions(QStringLiteral("tmp;bak;"))));
    // Deeper folders first; in a folder, piece by piece; the empty piece takes names without an extension.
    QCOMPARE(found, (QStringList{"sub/deep/d.TMP=5", "sub/c.tmp=5", "a.tmp=5",
                                 QStringLiteral("link.tmp=%1").arg(outside.filePath("x.tmp").size()),
                                 "b.bak=5", "notes=5",
                                 QStringLiteral("out=%1").arg(QFile::encodeName(outside.path()).size())}));
    QCOMPARE(folders, (QStringList{r, r + "/folder.tmp", r + "/sub", r + "/sub/deep"}));

    // The same file twice when two pieces match it.
    found.clear();
    QVERIFY(search.Search(r + "/sub/deep", {QStringLiteral("tmp"), QStringLiteral("TMP")}));
    QCOMPARE(found.size(), 2);
    // A location that cannot be searched adds nothing.
    found.clear();
    QVERIFY(search.Search(r + "/missing", {QStringLiteral("tmp")}));
    QVERIFY(found.isEmpty());
}

void tst_KVCleanupRules::searchStops()
{
    QTemporaryDir root;
    KVWriteTestFile(root.filePath("a/x.tmp"), "x");
    KVWriteTestFile(root.filePath("b/y.tmp"), "y");
    KVWriteTestFile(root.filePath("z.tmp"), "z");
    QStringList found;
    int folders = 0;
    TKVCleanupSearch search;
    search.OnFolder = [&](const QString &) { return ++folders < 3; };
    search.OnFound = [&](const TKVFoundFile &F) { found << F.Name; };
    QVERIFY(!search.Search(root.path(), {QStringLiteral("tmp")}));
    // What was found before the stop stays found.
    QCOMPARE(found, QStringList{"x.tmp"});
}

void tst_KVCleanupRules::tempFilesOfTheUserOnly()
{
    QTemporaryDir tmp, outside;
    const QString t = tmp.path();
    const qint64 now = ::time(nullptr);
    // Status-change times cannot be set back, so the run looks from three days ahead.
    const qint64 later = now + 3 * 86400;
    KVWriteTestFile(t + "/old.txt", "o");
    KVWriteTestFile(t + "/own/deeper.log", "d");
    KVWriteTestFile(t + "/recent.txt", "r", later); // written "after" the look
    KVWriteTestFile(t + "/korvabine.lock", "1");
    KVWriteTestFile(t + "/open/shared.txt", "s");
    ::chmod(QFile::encodeName(t + "/open").constData(), 0777); // others may write: not entered
    KVWriteTestFile(outside.filePath("target"), "t");
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("target")).constData(),
                       QFile::encodeName(t + "/link").constData()),
             0);
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                       QFile::encodeName(t + "/linkdir").constData()),
             0);
    QCOMPARE(::mkfifo(QFile::encodeName(t + "/pipe").constData(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sock = QFile::encodeName(t + "/sock");
    if (sock.size() < qsizetype(sizeof(addr.sun_path))) {
        ::memcpy(addr.sun_path, sock.constData(), size_t(sock.size()));
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    }
    ::close(s);
    const bool root = ::geteuid() == 0;
    if (root) {
        KVWriteTestFile(t + "/theirs.txt", "t");
        QCOMPARE(::chown(QFile::encodeName(t + "/theirs.txt").constData(), 12345, 12345), 0);
        KVWriteTestFile(t + "/theirdir/inside.txt", "i");
        QCOMPARE(::chown(QFile::encodeName(t + "/theirdir").constData(), 12345, 12345), 0);
    }

    QStringList files = KVCollectTempFiles({t}, ::getuid(), later);
    std::sort(files.begin(), files.end());
    QCOMPARE(files, (QStringList{t + "/old.txt", t + "/own/deeper.log"}));
    // Nothing is old enough now.
    QVERIFY(KVCollectTempFiles({t}, ::getuid(), now).isEmpty());
    // A link given as the folder is not walked.
    QVERIFY(KVCollectTempFiles({t + "/linkdir"}, ::getuid(), later).isEmpty());
}

void tst_KVCleanupRules::report_data()
{
    QTest::addColumn<QStringList>("Failed");
    QTest::addColumn<bool>("Cancelled");
    QTest::addColumn<QString>("Text");
    QTest::newRow("done") << QStringList() << false << "Cleanup completed.";
    QTest::newRow("failed") << QStringList{"/a/x.tmp", "/a/<b>.bak"} << false
                            << "2 file(s) could not be deleted:\n/a/x.tmp\n/a/&lt;b&gt;.bak";
    QTest::newRow("cancelled") << QStringList() << true << "Cleanup was cancelled.";
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("/f%1").arg(i);
    QTest::newRow("many") << many << false
                          << "12 file(s) could not be deleted:\n" + many.mid(0, 10).join("\n") + "\n...";
}

void tst_KVCleanupRules::report()
{
    QFETCH(QStringList, Failed);
    QFETCH(bool, Cancelled);
    QFETCH(QString, Text);
    QCOMPARE(KVCleanupReport(Failed, Cancelled), Text);
}

QTEST_GUILESS_MAIN(tst_KVCleanupRules)
#include "tst_KVCleanupRules.moc"
