// One rule for every command that opens a folder the user named or a pane shows: a link in its
// place is followed, as "ls dir/" does, and a folder that cannot be listed is an error, never an
// empty folder.

#include "operations/KVFileOperation.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "support/KVRunJob.h"
#include "support/KVTestFiles.h"
#include "tools/attributes/KVSetAttributes.h"
#include "tools/checksum/KVChecksum.h"
#include "tools/cleanup/KVCleanupRules.h"
#include "tools/compare/KVFolderCompare.h"
#include "tools/savelist/KVSaveListRules.h"
#include "tools/split/KVFileSplitter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVChosenFolders : public QObject
{
    Q_OBJECT
private slots:
    void everyCaller_data();
    void everyCaller();
};

namespace KVChosenFoldersTest {
// Runs a file job to its end; its result for the one source.
int runJob(TKVOperationType Type, const QString &Source, const QString &Dest)
{
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = Type;
    job.FSrcList = {Source};
    job.FDestPath = Dest;
    job.FOptions = ofNoDelConfirm | ofNoAskContinue | ofNoErrorBox;
    return KVRunJobToEnd(job) ? job.GetResult(0) : -100;
}

bool exists(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}
} // namespace KVChosenFoldersTest

void tst_KVChosenFolders::everyCaller_data()
{
    QTest::addColumn<QString>("caller");
    // The folder given: "link" a link to a folder, "gone" a link to nothing, "shut" mode 000.
    QTest::addColumn<QString>("root");
    const QStringList callers{"compare",
                              "split",
                              "copy destination",
                              "move destination",
                              "delete",
                              "attributes",
                              "checksum",
                              "folder size",
                              "save list",
                              "clean-up search",
                              "clean-up temporary files"};
    for (const QString &caller : callers)
        for (const char *root : {"link", "gone", "shut"})
            QTest::newRow(qPrintable(caller + ", " + root)) << caller << QString::fromLatin1(root);
}

void tst_KVChosenFolders::everyCaller()
{
    QFETCH(QString, caller);
    QFETCH(QString, root);
    if (root == "shut" && ::geteuid() == 0) QSKIP("root lists every folder");
    QTemporaryDir top;
    const QString t = top.path();
    const QString real = t + "/real";
    KVWriteTestFile(real + "/a.txt", "a");
    KVWriteTestFile(real + "/sub/b.tmp", "b");
    KVWriteTestFile(t + "/same/a.txt", "a");
    KVWriteTestFile(t + "/same/sub/b.tmp", "b");
    KVWriteTestFile(t + "/incoming.txt", "incoming");
    KVWriteTestFile(t + "/big", "0123456789");
    QVERIFY(QFile::link(real, t + "/link"));
    QVERIFY(QFile::link(t + "/nothing", t + "/gone"));
    // A piece left from an earlier split is to be seen before anything is written.
    if (caller == "split") KVWriteTestFile(real + "/big.002", "old piece");
    const QString folder = root == "shut" ? real : t + "/" + root;
    if (root == "shut") QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0), 0);
    const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(real).constData(), 0755); });
    const bool works = root == "link";

    bool ok = false;
    bool changed = false; // what the command does reached the real folder
    if (caller == "compare") {
        TKVFolderCompare compare;
        compare.LeftFolder = folder;
        compare.RightFolder = t + "/same";
        compare.Recursive = true;
        std::vector<TKVCompareRow> rows;
        ok = compare.Run(rows) && compare.Unreadable.isEmpty();
        changed = ok && rows.size() == 3 && KVCompareCounts(rows)[ccSame] == 3;
        // The user is told which folder could not be read.
        if (!works) QVERIFY(!compare.Unreadable.isEmpty() && compare.Unreadable.first().startsWith(folder));
    } else if (caller == "split") {
        TKVFileSplitter splitter;
        splitter.FileName = t + "/big";
        splitter.SplitSize = 4;
        const bool split = splitter.Split(folder + "/big");
        ::chmod(QFile::encodeName(real).constData(), 0755);
        ok = !split && splitter.LastError == qint32(KVError::FileExists) &&
             !KVChosenFoldersTest::exists(real + "/big.001");
        changed = ok && KVReadTestFile(real + "/big.002") == "old piece";
    } else if (caller == "copy destination" || caller == "move destination") {
        const int result = KVChosenFoldersTest::runJob(caller.startsWith("copy") ? otCopy : otMove,
                                                       t + "/incoming.txt", folder);
        ok = result == 0;
        ::chmod(QFile::encodeName(real).constData(), 0755);
        changed = KVReadTestFile(real + "/incoming.txt") == "incoming";
        if (!ok) QVERIFY(KVChosenFoldersTest::exists(t + "/incoming.txt"));
    } else if (caller == "delete") {
        ok = KVChosenFoldersTest::runJob(otDelete, folder + "/a.txt", QString()) == 0;
        ::chmod(QFile::encodeName(real).constData(), 0755);
        changed = !KVChosenFoldersTest::exists(real + "/a.txt");
    } else if (caller == "attributes") {
        TKVAttrChoice choice;
        choice.Result = 1;
        choice.Recursive = true;
        choice.Attributes = KVAttr::ReadOnly;
        ok = KVApplyAttrChoice(folder + "/sub", choice).Ok();
        ::chmod(QFile::encodeName(real).constData(), 0755);
        struct stat st;
        changed =
            ::stat(QFile::encodeName(real + "/sub/b.tmp").constData(), &st) == 0 && !(st.st_mode & S_IWUSR);
    } else if (caller == "checksum") {
        const TKVChecksumResult sum = KVFileChecksum(folder + "/a.txt", ckCRC32);
        ok = sum.Ok();
        changed = ok && sum.Text == KVFileChecksum(t + "/same/a.txt", ckCRC32).Text;
    } else if (caller == "folder size") {
        qint64 count = -1, size = -1;
        ok = pruvoShell::ScanFolder(folder, count, size);
        changed = ok && count == 2 && size == 2;
    } else if (caller == "save list") {
        ok = KVWriteSaveList(folder + "/list.txt", {QStringLiteral("a.txt")});
        ::chmod(QFile::encodeName(real).constData(), 0755);
        changed = KVChosenFoldersTest::exists(real + "/list.txt");
    } else if (caller == "clean-up search") {
        TKVCleanupSearch search;
        QStringList found;
        search.OnFound = [&](const TKVFoundFile &F) { found << F.Path; };
        search.Search(folder, {QStringLiteral("tmp")});
        ok = search.Error == 0;
        changed = found == QStringList{folder + "/sub/b.tmp"};
    } else if (caller == "clean-up temporary files") {
        std::vector<TKVFoundFile> files;
        ok = KVCollectTempFiles(folder, ::getuid(), ::time(nullptr) + 3 * 86400, files);
        changed = files.size() == 2;
    } else {
        QFAIL("no such caller");
    }
    // Through a link, the command works on the folder it leads to; a folder that cannot be listed
    // is an error and nothing is done, never an empty folder.
    QCOMPARE(ok, works);
    QCOMPARE(changed, works);
}

QTEST_MAIN(tst_KVChosenFolders)
#include "tst_KVChosenFolders.moc"
