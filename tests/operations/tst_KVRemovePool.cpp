#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "support/KVTestChild.h"
#include "support/KVTestFiles.h"
#include "support/KVTestJob.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>

using namespace Korvabine;

class tst_KVRemovePool : public QObject
{
    Q_OBJECT
private slots:
    void failedRemovalStopsTheOthers();

private:
    QTemporaryDir FDir;
    QString Root() const { return KVTestChild::InChild() ? KVTestChild::Folder() : FDir.path(); }
    QString P(const QString &Rel) const { return Root() + QLatin1Char('/') + Rel; }
};

void tst_KVRemovePool::failedRemovalStopsTheOthers()
{
    // A folder whose files go several at once holds one that cannot be removed (a file is mounted
    // over it); the user answers the question after its failure with stop. Of the files after it in
    // the walk's order only those the other removers already had in hand may be gone, one each,
    // even when the failing removal comes late while the others run on.
    if (!KVTestChild::InChild()) {
        QVERIFY(FDir.isValid());
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    constexpr int files = 240;
    for (int i = 0; i < files; ++i)
        QVERIFY(KVWriteTestFile(P("many/f%1").arg(i, 3, 10, QChar(u'0')), "x"));
    QVERIFY(KVWriteTestFile(P("over"), "mounted over"));
    TKVOpenFolder listed;
    QVERIFY(listed.Open(P("many"), nullptr, lfInodeOrder, false));
    QHash<QString, int> place;
    QStringList order;
    for (size_t k = 0; k < listed.Count(); ++k) {
        place.insert(listed.Name(k), int(k));
        order << P("many/") + listed.Name(k);
    }
    const int at = files / 3;
    QString reason;
    if (!KVTestChild::Mount(P("over"), order[at], QString(), QString(), MS_BIND, &reason))
        QSKIP(qPrintable(reason));

    // The worst order: the failing removal waits until every other remover has run as far ahead
    // of it as it may.
    TKVOpenFolder::AllRemovalsWait = true;
    std::atomic<int> takenAfter{0}, removers{0};
    std::atomic<bool> stalled{false};
    TKVRemovePool::OnTake = [&](const TKVRemovePool &Pool, const TKVOpenFolder &Folder, size_t K) {
        removers = Pool.Removers();
        const int p = place.value(Folder.Name(K), -1);
        if (p > at) ++takenAfter;
        if (p != at) return;
        int seen = -1;
        QElapsedTimer still;
        still.start();
        while (takenAfter < 2 * removers - 2) {
            if (takenAfter != seen) {
                seen = takenAfter;
                still.restart();
            } else if (still.elapsed() > KVTestStallMs) {
                stalled = true;
                return;
            }
            QThread::msleep(1);
        }
    };
    const auto restore = qScopeGuard([] {
        TKVOpenFolder::AllRemovalsWait = false;
        TKVRemovePool::OnTake = nullptr;
    });
    TKVTestJob job(otDelete, {P("many")}, ofNoDelConfirm | ofNoErrorBox);
    job.Asker.Push(IDNO);
    QVERIFY(job.Run());
    QVERIFY(!stalled);
    QVERIFY(removers >= 2);
    QCOMPARE(job.Asker.Count(), 1);
    QCOMPARE(job.Asker.Requests().front().Source, order[at]);
    QVERIFY(job.Result(0) > 0);
    int goneAfter = 0;
    for (int i = 0; i < files; ++i) {
        struct stat st;
        const bool there = ::lstat(QFile::encodeName(order[i]).constData(), &st) == 0;
        if (i < at) QVERIFY2(!there, qPrintable(order[i]));
        if (i == at) QVERIFY(there);
        if (i > at && !there) ++goneAfter;
    }
    QVERIFY2(goneAfter <= removers - 1,
             qPrintable(QStringLiteral("%1 files after the failing one went, with %2 removers")
                            .arg(goneAfter)
                            .arg(removers.load())));
}

QTEST_GUILESS_MAIN(tst_KVRemovePool)
#include "tst_KVRemovePool.moc"
