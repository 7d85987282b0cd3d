#include "operations/KVFileOperation.h"
#include "support/KVTestFiles.h"
#include "support/KVTestJob.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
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
    QTest::addColumn<int>("options");
    QTest::newRow("5 deep") << 5 << false << 0;
    QTest::newRow("66 deep") << 66 << false << 0;
    QTest::newRow("70 deep, the bottom") << 70 << false << 0;
    // Past the folders a walk holds open it climbs back by "..": from a folder moved away that
    // leads elsewhere.
    QTest::newRow("7 deep, out of the tree") << 7 << true << 0;
    QTest::newRow("shredding, 5 deep") << 5 << false << int(ofShred);
    QTest::newRow("to the Trash, 66 deep") << 66 << false << int(ofRecycle);
}

void tst_KVFolderWalk::folderSwappedForALinkIsNeverFollowed()
{
    // A tree far deeper than the walk holds folders open; while its bottom files go, a folder of it
    // is moved away and a link to a folder outside, holding the same names, takes its name. The
    // walk goes on in the folders it opened, never through the link, and never by a name looked up
    // from where it should be.
    QFETCH(int, swapped);
    QFETCH(bool, outOfTree);
    QFETCH(int, options);
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    const auto restore = qScopeGuard([&] {
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    });
    QVERIFY(QDir().mkpath(P("xdg")));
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
    TKVTestJob job(otDelete, {P("tree")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm | options);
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
    // What the walk held went, wherever it was moved; the Trash, which takes paths, takes nothing
    // whose path no longer leads to it. The link stays, and the failure is told.
    if (options == ofRecycle) {
        for (const QString &name : walkTestEntries(P("xdg/Trash/files")))
            QVERIFY2(name.startsWith(QLatin1Char('g')), qPrintable(name));
    } else {
        QCOMPARE(walkTestEntries(moved), QStringList());
    }
    QVERIFY(QFileInfo(chainBelow(P("tree"), swapped)).isSymLink());
    QVERIFY(job.Result(0) > 0);
}

void tst_KVFolderWalk::treeOfAnyDepthGoesThroughFewDescriptors()
{
    // Deeper than a walk by recursion gets on a thread's stack, with paths far past what the system
    // takes in one call, and with far fewer descriptors to spare than there are levels: all of it
    // goes.
    constexpr int levels = 12000;
    constexpr int filesEvery = 1000;
    QVERIFY(QDir().mkpath(P("deep")));
    int fd = ::open(QFile::encodeName(P("deep")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int next =
            ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        if (fd >= 0 && i % filesEvery == 0) ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    QVERIFY(fd >= 0);
    ::close(fd);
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
    QCOMPARE(job.Op.Counter().FTotalCount, (levels + filesEvery - 1) / filesEvery);
    QVERIFY(!walkTestExists(P("deep")));
}

QTEST_GUILESS_MAIN(tst_KVFolderWalk)
#include "tst_KVFolderWalk.moc"
