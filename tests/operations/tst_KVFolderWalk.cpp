#include "operations/KVFileOperation.h"
#include "support/KVTestFiles.h"
#include "support/KVTestJob.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

namespace {

bool walkTestExists(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

// Top with Depth folders "d" below it.
QString chainBelow(const QString &Top, int Depth)
{
    return Top + QStringLiteral("/d").repeated(Depth);
}

QStringList walkTestEntries(const QString &Folder)
{
    QStringList names =
        QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The highest descriptor this process has open.
int highestDescriptor()
{
    int highest = 2;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

} // namespace

class tst_KVFolderWalk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void folderSwappedForALinkIsNeverFollowed_data();
    void folderSwappedForALinkIsNeverFollowed();
    void treeOfAnyDepthGoesThroughFewDescriptors();

private:
    QTemporaryDir FDir;
    QString P(const QString &Rel) const { return FDir.path() + QLatin1Char('/') + Rel; }
};

void tst_KVFolderWalk::init()
{
    QVERIFY(FDir.isValid());
    RemoveDirectoryRecursive(FDir.path(), true);
    QDir().mkpath(FDir.path());
}

void tst_KVFolderWalk::folderSwappedForALinkIsNeverFollowed_data()
{
    QTest::addColumn<int>("swapped");    // how deep the folder that gives way to a link lies
    QTest::addColumn<bool>("outOfTree"); // it is moved out of the tree, not aside in its parent
    QTest::newRow("5 deep") << 5 << false;
    QTest::newRow("66 deep") << 66 << false;
    QTest::newRow("70 deep, the bottom") << 70 << false;
    // Past the folders a walk holds open it climbs back by "..": from a folder moved away that
    // leads elsewhere.
    QTest::newRow("7 deep, out of the tree") << 7 << true;
}

void tst_KVFolderWalk::folderSwappedForALinkIsNeverFollowed()
{
    // A tree far deeper than the walk holds folders open; while its bottom files go, a folder of it
    // is moved away and a link to a folder outside, holding the same names, takes its name. The
    // walk goes on in the folders it opened, never through the link, and never by a name looked up
    // from where it should be.
    QFETCH(int, swapped);
    QFETCH(bool, outOfTree);
    constexpr int depth = 70;
    const QStringList names = {"f0", "f1", "f2", "f3", "f4", "f5"};
    const QString bottom = chainBelow(P("tree"), depth);
    const QString above = chainBelow(P("tree"), swapped - 1);
    const QString outside = chainBelow(P("outside"), depth - swapped);
    const QString moved = outOfTree ? P("elsewhere/d") : above + QStringLiteral("/aside");
    for (const QString &name : names) {
        QVERIFY(KVWriteTestFile(bottom + QLatin1Char('/') + name, "tree"));
        QVERIFY(KVWriteTestFile(outside + QLatin1Char('/') + name, "keep"));
        // Beside the moved folder, and beside where it goes: names its parent's listing still holds.
        QVERIFY(KVWriteTestFile(above + QStringLiteral("/g") + name, "tree"));
        if (outOfTree) QVERIFY(KVWriteTestFile(P("elsewhere/g") + name, "keep"));
    }
    TKVTestJob job(otDelete, {P("tree")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    bool done = false;
    job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &) {
        if (done || !Source.startsWith(bottom + QLatin1Char('/'))) return;
        const QString at = chainBelow(P("tree"), swapped);
        done = ::rename(QFile::encodeName(at).constData(), QFile::encodeName(moved).constData()) == 0 &&
               ::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(at).constData()) == 0;
    };
    QVERIFY(job.Run());
    QVERIFY(done);
    for (const QString &name : names) {
        QCOMPARE(KVReadTestFile(outside + QLatin1Char('/') + name), QByteArray("keep"));
        if (outOfTree) QCOMPARE(KVReadTestFile(P("elsewhere/g") + name), QByteArray("keep"));
    }
    // What the walk held went, wherever it was moved; the link stays, and the failure is told.
    QCOMPARE(walkTestEntries(moved), QStringList());
    QVERIFY(QFileInfo(chainBelow(P("tree"), swapped)).isSymLink());
    QVERIFY(job.Result(0) > 0);
}

void tst_KVFolderWalk::treeOfAnyDepthGoesThroughFewDescriptors()
{
    // Deeper than any fixed limit, with paths far past what the system takes in one call, and
    // with far fewer descriptors to spare than there are levels: all of it goes.
    constexpr int levels = 2500;
    QVERIFY(KVMakeDeepFolder(P("deep"), levels));
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &old); });
    struct rlimit few = old;
    few.rlim_cur = rlim_t(highestDescriptor() + 200);
    QVERIFY(few.rlim_cur < rlim_t(levels) && few.rlim_cur <= old.rlim_cur);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    TKVTestJob job(otDelete, {P("deep")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Op.Counter().FTotalCount, levels);
    QVERIFY(!walkTestExists(P("deep")));
}

QTEST_GUILESS_MAIN(tst_KVFolderWalk)
#include "tst_KVFolderWalk.moc"
