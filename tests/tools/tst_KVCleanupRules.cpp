// The clean-up's search order, the temporary files it may take, and what it says at the end.

#include "support/KVTestFiles.h"
#include "support/KVTestMounts.h"
#include "tools/cleanup/KVCleanupRules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Korvabine;

namespace {
// The temporary files below Folder as a run at Now would take them, sorted.
QStringList tempFiles(const QString &Folder, qint64 Now)
{
    std::vector<TKVFoundFile> files;
    // The success flag is ignored here: a folder that cannot be read just gives an empty list, and
    // the test that cares checks it on its own.
    KVCollectTempFiles(Folder, ::getuid(), Now, files);
    QStringList paths;
    for (const TKVFoundFile &f : files)
        paths << f.Path;
    // Sorting makes the comparison independent of the walk order.
    paths.sort();
    return paths;
}
} // namespace

class tst_KVCleanupRules : public QObject
{
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void searchOrder();
    void searchStops();
    void tempFilesOfTheUserOnly();
    void walksStayOnTheirMount_data();
    void walksStayOnTheirMount();
    void temporaryFolders_data();
    void temporaryFolders();
    void question();
    void report_data();
    void report();
};

void tst_KVCleanupRules::matches_data()
{
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Piece");
    QTest::addColumn<bool>("Match");
    // A piece matches only the last extension, compared case-insensitively. An empty piece matches
    // names without an extension, and a leading dot starts no extension, so ".tmp" does not match
    // "tmp".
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
    // Pieces are trimmed and empty ones are kept: ";;" yields one empty piece and the trailing ";"
    // another, and each of them matches names without an extension.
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
    // Each file holds five bytes, so the reported sizes can be checked.
    for (const char *name : {"b.bak", "a.tmp", "notes", "sub/c.tmp", "sub/deep/d.TMP", "sub/keep.txt"})
        KVWriteTestFile(r + "/" + name, "12345");
    KVWriteTestFile(outside.filePath("x.tmp"), "x");
    // Links are found as files and never followed.
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("x.tmp")).constData(),
                       QFile::encodeName(r + "/link.tmp").constData()),
             0);
    // The link "out" to a folder is reported as a file, since it matches the empty piece. Its size
    // is the link's own, the byte length of its target path, so the folder it names is never
    // walked.
    QCOMPARE(
        ::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(r + "/out").constData()),
        0);
    // A folder named like a match is entered as a folder but never reported as a found file.
    QVERIFY(QDir().mkpath(r + "/folder.tmp"));

    QStringList found, folders;
    TKVCleanupSearch search;
    // OnFolder is called for each folder entered, the root included; true lets the search go on.
    search.OnFolder = [&](const QString &Folder) {
        folders << Folder;
        return true;
    };
    search.OnFound = [&](const TKVFoundFile &F) {
        // Path must be exactly Folder, "/" and Name, which also shows that the slash given after
        // the root does not double.
        QCOMPARE(F.Path, F.Folder + "/" + F.Name);
        found << F.Path.mid(r.size() + 1) + "=" + QString::number(F.Size);
    };
    QVERIFY(search.Search(r + "/", KVCleanupExtensions(QStringLiteral("tmp;bak;"))));
    // Deeper folders first; in a folder, piece by piece; the empty piece takes names without an extension.
    QCOMPARE(found, (QStringList{"sub/deep/d.TMP=5", "sub/c.tmp=5", "a.tmp=5",
                                 QStringLiteral("link.tmp=%1").arg(outside.filePath("x.tmp").size()),
                                 "b.bak=5", "notes=5",
                                 QStringLiteral("out=%1").arg(QFile::encodeName(outside.path()).size())}));
    // Folders are announced top-down in name order, the reverse of the order their files are
    // reported in. The linked folder "out" is never announced.
    QCOMPARE(folders, (QStringList{r, r + "/folder.tmp", r + "/sub", r + "/sub/deep"}));

    // The same file twice when two pieces match it.
    found.clear();
    QVERIFY(search.Search(r + "/sub/deep", {QStringLiteral("tmp"), QStringLiteral("TMP")}));
    QCOMPARE(found.size(), 2);
    // A location that cannot be searched adds nothing.
    found.clear();
    // Search still returns true for a missing location.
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
    // The third call returns false. Folders come as root, a, then b, so the stop hits at b; y.tmp
    // in b and z.tmp in the root, which would only come after the sub-folders, are never reported.
    search.OnFolder = [&](const QString &) { return ++folders < 3; };
    search.OnFound = [&](const TKVFoundFile &F) { found << F.Name; };
    // Search returns false when OnFolder has stopped it.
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
    // The lock file must be left out, although it is as old as old.txt.
    KVWriteTestFile(t + "/korvabine.lock", "1");
    KVWriteTestFile(t + "/open/shared.txt", "s");
    ::chmod(QFile::encodeName(t + "/open").constData(), 0777); // others may write: not entered
    KVWriteTestFile(outside.filePath("target"), "t");
    // One link to a file and one to a folder; neither is taken or followed from inside the walk.
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("target")).constData(),
                       QFile::encodeName(t + "/link").constData()),
             0);
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                       QFile::encodeName(t + "/linkdir").constData()),
             0);
    // A pipe and a socket are not regular files and must not be taken.
    QCOMPARE(::mkfifo(QFile::encodeName(t + "/pipe").constData(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sock = QFile::encodeName(t + "/sock");
    // The socket is bound only when its path fits sun_path with room to spare, so the zero left by
    // sockaddr_un{} still ends the name.
    if (sock.size() < qsizetype(sizeof(addr.sun_path))) {
        ::memcpy(addr.sun_path, sock.constData(), size_t(sock.size()));
        QCOMPARE(::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    }
    ::close(s);
    const bool root = ::geteuid() == 0;
    // Only root can hand files to another owner, so the foreign file and folder exist only in root
    // runs; both must be skipped.
    if (root) {
        KVWriteTestFile(t + "/theirs.txt", "t");
        QCOMPARE(::chown(QFile::encodeName(t + "/theirs.txt").constData(), 12345, 12345), 0);
        KVWriteTestFile(t + "/theirdir/inside.txt", "i");
        QCOMPARE(::chown(QFile::encodeName(t + "/theirdir").constData(), 12345, 12345), 0);
    }

    // Seen from three days ahead, old.txt and own/deeper.log are the only entries taken.
    // recent.txt carries a time past the look, and every other entry is excluded by its kind,
    // name, owner or folder.
    QCOMPARE(tempFiles(t, later), (QStringList{t + "/old.txt", t + "/own/deeper.log"}));
    // Nothing is old enough now.
    QVERIFY(tempFiles(t, now).isEmpty());
    // A link given as the folder leads to the folder it names; links inside are never followed.
    QCOMPARE(tempFiles(t + "/linkdir", later), QStringList{t + "/linkdir/target"});
    // A folder that cannot be read is no empty one.
    std::vector<TKVFoundFile> none;
    quint32 error = 0;
    // With an error pointer given, the call returns false and the failure code comes back through
    // the pointer.
    QVERIFY(!KVCollectTempFiles(t + "/missing", ::getuid(), later, none, &error));
    QCOMPARE(error, KVError::FileNotFound);
}

void tst_KVCleanupRules::walksStayOnTheirMount_data()
{
    QTest::addColumn<bool>("bind");
    QTest::newRow("bind mount of the same file system") << true;
    QTest::newRow("tmpfs") << false;
}

void tst_KVCleanupRules::walksStayOnTheirMount()
{
    QFETCH(bool, bind);
    QTemporaryDir tmp, documents;
    const QString t = tmp.path();
    KVWriteTestFile(documents.filePath("report.tmp"), "keep");
    QVERIFY(QDir().mkpath(t + "/docs"));
    QString why;
    // Mounting needs rights the runner may lack; without them the test is skipped with the reason
    // the helper gave.
    if (!(bind ? KVBindMount(documents.path(), t + "/docs", &why) : KVMountTmpfs(t + "/docs", &why)))
        QSKIP(qPrintable(why));
    // A bind mount already shows report.tmp from documents under docs, while a fresh tmpfs needs
    // the file written into it.
    if (!bind) KVWriteTestFile(t + "/docs/report.tmp", "keep");
    KVWriteTestFile(t + "/own.tmp", "o");
    // Both walks skip docs because it is another mount, even when it is a bind mount of the same
    // file system, so report.tmp turns up in neither.
    QCOMPARE(tempFiles(t, ::time(nullptr) + 3 * 86400), QStringList{t + "/own.tmp"});
    QStringList found;
    TKVCleanupSearch search;
    search.OnFound = [&](const TKVFoundFile &F) { found << F.Path; };
    QVERIFY(search.Search(t, {QStringLiteral("tmp")}));
    QCOMPARE(found, QStringList{t + "/own.tmp"});
    // Unmounts before the temporary folders are removed at the end of the scope.
    KVUnmount(t + "/docs");
}

void tst_KVCleanupRules::temporaryFolders_data()
{
    QTest::addColumn<QString>("folder"); // below the fake home's parent, "~" the fake home
    QTest::addColumn<bool>("temporary");
    // The home, a folder holding it, a link to it, the root and an ordinary folder in the home are
    // never temporary. Named temporary folders in the home, the scratch folder, anything below a
    // given system temporary folder and a shared sticky folder are.
    QTest::newRow("the home") << "~" << false;
    QTest::newRow("a folder holding the home") << "" << false;
    QTest::newRow("a link to the home") << "link to home" << false;
    QTest::newRow("the root") << "/" << false;
    QTest::newRow("documents") << "~/Documents" << false;
    QTest::newRow("tmp in the home") << "~/tmp" << true;
    QTest::newRow("hidden temp") << "~/.Temp" << true;
    QTest::newRow("the scratch folder") << "~/.cache/korvabine/tmp" << true;
    QTest::newRow("below a system temporary folder") << "var/tmp/job" << true;
    QTest::newRow("shared and sticky") << "shared" << true;
}

void tst_KVCleanupRules::temporaryFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, temporary);
    // The system's temporary folders are the test's own "var/tmp", so where the test runs does not
    // matter.
    QTemporaryDir top;
    const QString home = top.filePath("home");
    for (const char *sub : {"Documents", "tmp", ".Temp", ".cache/korvabine/tmp"})
        QVERIFY(QDir().mkpath(home + "/" + sub));
    QVERIFY(QDir().mkpath(top.filePath("var/tmp/job")));
    QVERIFY(QDir().mkpath(top.filePath("shared")));
    // Mode 01777 makes the folder world-writable with the sticky bit set, as a system's /tmp
    // usually is.
    QCOMPARE(::chmod(QFile::encodeName(top.filePath("shared")).constData(), 01777), 0);
    QVERIFY(QFile::link(home, top.filePath("link to home")));
    // A row's folder becomes an absolute path: "~" expands to the fake home, a path starting with
    // "/" stays as it is, and anything else goes below top, so "var/tmp/job" becomes
    // top/var/tmp/job.
    QString path = folder.startsWith("~")   ? home + folder.mid(1)
                   : folder.startsWith("/") ? folder
                                            : top.filePath(folder);
    // An empty row names top itself, the folder that holds the home.
    if (folder.isEmpty()) path = top.path();
    // The function gets the folder, the home, the scratch folder and the list of system temporary
    // folders.
    QCOMPARE(KVIsTemporaryFolder(path, home, home + "/.cache/korvabine/tmp", {top.filePath("var/tmp")}),
             temporary);
}

void tst_KVCleanupRules::question()
{
    // Each place has a name, a file count, a byte total and a text that, when set, replaces the
    // count and size in the question.
    const std::vector<TKVCleanupPlace> places{{"Trash", 3, 100, {}},
                                              {"/tmp", 0, 0, {}},
                                              {"/home/u", 0, 0, "not a folder for temporary files"},
                                              {"/data/<x>", 1, 10, {}}};
    // Names are escaped as HTML, so "<x>" appears as "&lt;x&gt;", and sizes are printed with a B
    // unit.
    QCOMPARE(KVCleanupQuestion(places),
             QStringLiteral("Are you sure you want to delete all selected files?\n\nTrash: 3 file(s), 100 B\n"
                            "/tmp: 0 file(s), 0 B\n/home/u: not a folder for temporary files\n"
                            "/data/&lt;x&gt;: 1 file(s), 10 B"));
}

void tst_KVCleanupRules::report_data()
{
    QTest::addColumn<QStringList>("Failed");
    QTest::addColumn<bool>("Cancelled");
    QTest::addColumn<QString>("Text");
    QTest::newRow("done") << QStringList() << false << "Cleanup completed.";
    // Failed paths are escaped as HTML too, one to a line after the count.
    QTest::newRow("failed") << QStringList{"/a/x.tmp", "/a/<b>.bak"} << false
                            << "2 file(s) could not be deleted:\n/a/x.tmp\n/a/&lt;b&gt;.bak";
    QTest::newRow("cancelled") << QStringList() << true << "Cleanup was cancelled.";
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << QStringLiteral("/f%1").arg(i);
    // With more than ten failures, only the first ten paths are listed, followed by "..."; the
    // count still gives all twelve.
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

// No widgets are needed, so a GUI-less main runs the slots.
QTEST_GUILESS_MAIN(tst_KVCleanupRules)
#include "tst_KVCleanupRules.moc"
