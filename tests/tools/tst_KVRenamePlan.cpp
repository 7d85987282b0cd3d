// The record of a multi-rename run: a run killed half-way (in a forked copy) is found again, with
// every entry where it is, and finished or undone; records of live runs, of runs that never moved
// and damaged ones are not offered.

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFork.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/KVRenamePlan.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Korvabine;

class tst_KVRenamePlan : public QObject
{
    Q_OBJECT
private slots:
    void killedRunIsFinishedOrUndone_data();
    void killedRunIsFinishedOrUndone();
    void killedDuringOneRename_data();
    void killedDuringOneRename();
    void recordsNotOffered();
    void runWithoutItsRecordMovesNothing();
};

namespace {

QStringList entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

void tst_KVRenamePlan::killedRunIsFinishedOrUndone_data()
{
    QTest::addColumn<bool>("finish");
    QTest::newRow("finished") << true;
    QTest::newRow("undone") << false;
}

void tst_KVRenamePlan::killedRunIsFinishedOrUndone()
{
    QFETCH(bool, finish);
    QTemporaryDir dir, user;
    const QString d = dir.path();
    const QString plans = KVRenamePlanFolder(user.path());
    // Names too long for a temporary name that shows them: the swap parks one under a bare one.
    const QString a(240, u'a'), b(240, u'b');
    TKVRenameManager m;
    m.PlanFolder = plans;
    m.SetFiles(KVMakeNamedFiles(d, {a, b, "ab"}));
    m.AddAction(TKVRenameAction::FromPresetLine("rep;a;x;All;name"));
    m.AddAction(TKVRenameAction::FromPresetLine("rep;b;a;All;name"));
    m.AddAction(TKVRenameAction::FromPresetLine("rep;x;b;All;name"));
    QCOMPARE(m.NewNames, QStringList({b, a, "ba"}));
    // Killed before its second rename: the first entry waits under a temporary name.
    QCOMPARE(KVRunForked([&m] {
                 m.OnProgress = [](TKVRenameManager *) { ::_exit(0); };
                 m.Run();
                 ::_exit(1);
             }),
             0);
    QStringList left = entries(d);
    QCOMPARE(left.size(), 3);
    QVERIFY(!left.contains(a) && left.contains(b) && left.contains("ab"));

    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), 1);
    const TKVRenamePlan &plan = found.first();
    QCOMPARE(plan.Folder, d);
    QVERIFY2(KVFileNamePart(plan.Where[0]).startsWith("kvrename-"), qPrintable(plan.Where[0]));
    QVERIFY(KVStatEntry(plan.Where[0]).Exists);
    QCOMPARE(plan.Where.mid(1), QStringList({KVJoinPath(d, b), KVJoinPath(d, "ab")}));
    QVERIFY(KVRenamePlanQuestion(plan).contains(QStringLiteral("0 of 3")));

    const TKVResumedRename done = KVResumeRenamePlan(plan, finish);
    QCOMPARE(done.Error, 0u);
    QCOMPARE(done.Run.Results, QList<quint32>({0, 0, 0}));
    QCOMPARE(KVResumedRenameFailures(plan, done), QString());
    if (finish)
        QCOMPARE(KVFolderContents(d), QStringList({a + "=" + b, "ba=ab", b + "=" + a}));
    else
        QCOMPARE(KVFolderContents(d), QStringList({a + "=" + a, "ab=ab", b + "=" + b}));
    QCOMPARE(KVResumedRenamePaths(plan, done),
             finish ? QStringList({KVJoinPath(d, b), KVJoinPath(d, a), KVJoinPath(d, "ba")})
                    : QStringList({KVJoinPath(d, a), KVJoinPath(d, b), KVJoinPath(d, "ab")}));
    // Settled: no record is left to offer.
    QCOMPARE(entries(plans), QStringList());
    QVERIFY(KVUnfinishedRenamePlans(plans).isEmpty());
}

void tst_KVRenamePlan::killedDuringOneRename_data()
{
    QTest::addColumn<bool>("renamed");
    QTest::newRow("before the rename") << false;
    QTest::newRow("after the rename") << true;
}

// Killed between the line that announces a rename and the line of its outcome: where the entry is
// is read from the disk, since a rename never replaces anything.
void tst_KVRenamePlan::killedDuringOneRename()
{
    QFETCH(bool, renamed);
    QTemporaryDir dir, user;
    const QString d = dir.path();
    const QString plans = KVRenamePlanFolder(user.path());
    const QStringList files = KVMakeNamedFiles(d, {"x", "y"});
    const QList<TKVRenameMove> moves = {{files[0], KVJoinPath(d, "x2")}, {files[1], KVJoinPath(d, "y2")}};
    {
        TKVRenamePlanWriter writer;
        QCOMPARE(writer.Begin(plans, moves), 0u);
        const TKVRenameSteps steps = writer.Steps();
        QCOMPARE(steps.Going(1, moves[1].Source, moves[1].Target), 0u);
        if (renamed) QCOMPARE(KVMoveNoReplace(moves[1].Source, moves[1].Target), 0u);
    } // the program ends here
    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().Where, QStringList({files[0], renamed ? moves[1].Target : files[1]}));
    QCOMPARE(KVResumeRenamePlan(found.first(), true).Run.Results, QList<quint32>({0, 0}));
    QCOMPARE(KVFolderContents(d), QStringList({"x2=x", "y2=y"}));
}

void tst_KVRenamePlan::recordsNotOffered()
{
    QTemporaryDir dir, user;
    const QString plans = KVRenamePlanFolder(user.path());
    const QStringList files = KVMakeNamedFiles(dir.path(), {"x"});
    const QList<TKVRenameMove> moves = {{files[0], KVJoinPath(dir.path(), "y")}};
    {
        // A run that goes on holds its record.
        TKVRenamePlanWriter live;
        QCOMPARE(live.Begin(plans, moves), 0u);
        QVERIFY(KVUnfinishedRenamePlans(plans).isEmpty());
        QVERIFY(QFileInfo::exists(live.Path()));
        // One that ends with every entry under one of its names takes its record away.
        live.End({files[0]});
        QVERIFY(!QFileInfo::exists(live.Path()));
    }
    // Killed while writing its plan: nothing moved, nothing to offer, and the record goes.
    KVWriteTestFile(plans + "/0-cut.plan", "KVRENAMEPLAN1\nitem %2Fa %2Fb\n");
    // Damaged: left as it is and out of the offer.
    KVWriteTestFile(plans + "/1-damaged.plan", "KVRENAMEPLAN1\nitem %2Fa %2Fb\nbegin\nok\n");
    KVWriteTestFile(plans + "/2-other.plan", "something else\n");
    QVERIFY(KVUnfinishedRenamePlans(plans).isEmpty());
    QCOMPARE(entries(plans), QStringList({"1-damaged.plan", "2-other.plan"}));
    QVERIFY(KVUnfinishedRenamePlans(QString()).isEmpty());
}

void tst_KVRenamePlan::runWithoutItsRecordMovesNothing()
{
    QTemporaryDir dir, user;
    // The records' folder cannot be made: a file holds its name.
    KVWriteTestFile(KVRenamePlanFolder(user.path()), "in the way");
    TKVRenameManager m;
    m.PlanFolder = KVRenamePlanFolder(user.path());
    m.SetFiles(KVMakeNamedFiles(dir.path(), {"x"}));
    m.AddAction(TKVRenameAction::FromPresetLine("ext;bak"));
    QString notice;
    m.OnRefused = [&](const QString &Text) { notice = Text; };
    QVERIFY(!m.Run());
    QVERIFY2(notice.contains(m.PlanFolder), qPrintable(notice));
    QCOMPARE(KVFolderContents(dir.path()), QStringList({"x=x"}));
}

QTEST_MAIN(tst_KVRenamePlan)
#include "tst_KVRenamePlan.moc"
