// Folder sizes measured on threads: results on the interface thread, abort and pause.

#include "panes/KVCalcFolderSize.h"
#include "support/KVTestFiles.h"

#include <QtTest>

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
    QTRY_VERIFY(!calc.Running());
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
    int reports = 0;
    calc.OnFolderSize = [&](TKVCalcFolderSize *, const QString &, quint64, quint32) { ++reports; };
    calc.SetSuspended(true);
    calc.Folders = {FA, FB}; // both have sub-folders, where a paused walk waits
    calc.Start();
    QTest::qWait(100);
    QCOMPARE(reports, 0);
    QVERIFY(calc.Running());
    calc.SetSuspended(true); // the state it has: nothing changes
    calc.SetSuspended(false);
    QTRY_COMPARE(reports, 2);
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
    QTRY_VERIFY_WITH_TIMEOUT(!calc.Running(), 20000);
    QCOMPARE(results.size(), 1);
    QCOMPARE(results[0].Size, quint64(1001));
    QCOMPARE(results[0].Files, 1001u);
}

QTEST_MAIN(tst_KVCalcFolderSize)
#include "tst_KVCalcFolderSize.moc"
