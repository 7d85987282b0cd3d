// Folder sizes measured on threads: results on the interface thread, abort and pause.

#include "panes/KVCalcFolderSize.h"
#include "support/KVTestFiles.h"
#include "support/KVTestWait.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void Write(const QString &Path, int Size)
{
    QVERIFY(QDir().mkpath(QFileInfo(Path).absolutePath()));
    QFile file(Path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(Size, 'x'));
}

struct TResult
{
    QString Folder;
    quint64 Size;
    quint32 Files;
    bool OnMainThread;
};

} // namespace

class tst_KVCalcFolderSize : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void measuresEachFolder();
    void abortReportsNothing();
    void suspendHoldsResults();
    void emptyAndUnreadableFolders();
    void destroyedWhileRunning();
    void deepFolderIsMeasuredWhole();

private:
    QTemporaryDir FDir;
    QString FA, FB;
};

void tst_KVCalcFolderSize::init()
{
    FA = FDir.path() + QStringLiteral("/a");
    FB = FDir.path() + QStringLiteral("/b");
    Write(FA + QStringLiteral("/one"), 100);
    Write(FA + QStringLiteral("/sub/two"), 23);
    Write(FB + QStringLiteral("/deep/er/three"), 7);
}

void tst_KVCalcFolderSize::measuresEachFolder()
{
    TKVCalcFolderSize calc;
    QList<TResult> results;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &Folder, quint64 Size, quint32 Files) {
        results.append({Folder, Size, Files, QThread::currentThread() == qApp->thread()});
    };
    calc.Folders = {FA, FB, FDir.path() + QStringLiteral("/missing")};
    calc.Start();
    QVERIFY(calc.Running());
    KV_TRY_VERIFY(!calc.Running());
    QCOMPARE(results.size(), 2); // an unreadable folder reports nothing
    std::sort(results.begin(), results.end(),
              [](const TResult &X, const TResult &Y) { return X.Folder < Y.Folder; });
    QCOMPARE(results[0].Folder, FA);
    QCOMPARE(results[0].Size, quint64(123));
    QCOMPARE(results[0].Files, 2u);
    QVERIFY(results[0].OnMainThread);
    QCOMPARE(results[1].Size, quint64(7));
    QCOMPARE(results[1].Files, 1u);
}

void tst_KVCalcFolderSize::abortReportsNothing()
{
    TKVCalcFolderSize calc;
    int reports = 0;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &, quint64, quint32) { ++reports; };
    calc.Folders = {FA, FB};
    calc.Start();
    calc.Abort();
    QVERIFY(!calc.Running());
    QVERIFY(calc.Folders.isEmpty());
    QTest::qWait(50);
    QCOMPARE(reports, 0);
}

void tst_KVCalcFolderSize::suspendHoldsResults()
{
    TKVCalcFolderSize calc;
    // Paused while idle, as after an abort; resuming with nothing running changes nothing.
    QVERIFY(calc.Suspended());
    calc.SetSuspended(false);
    QVERIFY(calc.Suspended());
    int reports = 0;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &, quint64, quint32) { ++reports; };
    // Two trees of many folders, where a paused walk waits at the next folder.
    QStringList big;
    for (const char *name : {"big1", "big2"}) {
        big << FDir.filePath(QLatin1String(name));
        for (int i = 0; i < 400; ++i)
            QVERIFY(QDir().mkpath(big.last() + QStringLiteral("/f%1/g").arg(i)));
    }
    // A walk that ended before the pause took hold shows nothing; such a try is made again.
    bool held = false;
    for (int attempt = 0; attempt < 5 && !held; ++attempt) {
        reports = 0;
        calc.Folders = big;
        calc.Start();
        QVERIFY(!calc.Suspended()); // a start runs unpaused
        calc.SetSuspended(true);
        calc.SetSuspended(true); // the state it has: nothing changes
        QTest::qWait(100);
        held = reports == 0 && calc.Running();
        calc.SetSuspended(false);
        KV_TRY_COMPARE(reports, 2);
        QVERIFY(!calc.Running());
    }
    QVERIFY(held);
    calc.Abort();
    QVERIFY(calc.Suspended());
}

void tst_KVCalcFolderSize::emptyAndUnreadableFolders()
{
    TKVCalcFolderSize calc;
    QList<TResult> results;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &Folder, quint64 Size, quint32 Files) {
        results.append({Folder, Size, Files, true});
    };
    QStringList failed;
    calc.OnFolderSizeFailed = [&](TKVCalcFolderSize *, const QString &Folder) { failed << Folder; };
    // Nothing to measure: nothing runs, so a later start is not refused.
    calc.Start();
    QVERIFY(!calc.Running());
    const QString empty = FDir.filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    QStringList folders{empty};
    const QString closed = FDir.filePath(QStringLiteral("closed"));
    const bool canClose = ::geteuid() != 0; // root reads every folder
    if (canClose) {
        Write(closed + QStringLiteral("/inside"), 10);
        QCOMPARE(::chmod(QFile::encodeName(closed).constData(), 0), 0);
        folders << closed;
    }
    calc.Folders = folders;
    calc.Start();
    KV_TRY_VERIFY(!calc.Running());
    if (canClose) ::chmod(QFile::encodeName(closed).constData(), 0755);
    // An empty folder reports 0 bytes in 0 files; one that cannot be listed is no empty one.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().Folder, empty);
    QCOMPARE(results.first().Size, quint64(0));
    QCOMPARE(results.first().Files, 0u);
    QCOMPARE(failed, canClose ? QStringList{closed} : QStringList());
}

void tst_KVCalcFolderSize::destroyedWhileRunning()
{
    auto calc = std::make_unique<TKVCalcFolderSize>();
    int reports = 0;
    calc->OnFolderSize = [&](TKVCalcFolderSize *, const QString &, quint64, quint32) { ++reports; };
    calc->SetSuspended(true);
    calc->Folders = {FA, FB};
    calc->Start();
    calc.reset(); // paused threads are woken, stopped and joined
    QTest::qWait(50);
    QCOMPARE(reports, 0);
}

// A thousand levels: every file counts, none is left out while the total looks whole.
void tst_KVCalcFolderSize::deepFolderIsMeasuredWhole()
{
    const QString deep = FDir.path() + QStringLiteral("/deep");
    QVERIFY(KVMakeDeepFolder(deep, 1001));
    TKVCalcFolderSize calc;
    QList<TResult> results;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &Folder, quint64 Size, quint32 Files) {
        results.append({Folder, Size, Files, true});
    };
    calc.Folders = {deep};
    calc.Start();
    KV_TRY_VERIFY(!calc.Running());
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0].Size, quint64(1001));
    QCOMPARE(results[0].Files, 1001u);
}

QTEST_MAIN(tst_KVCalcFolderSize)
#include "tst_KVCalcFolderSize.moc"
