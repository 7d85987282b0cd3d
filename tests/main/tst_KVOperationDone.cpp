#include "main/KVOperationDone.h"

#include <QtTest>

using namespace Korvabine;

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<bool>)

class tst_KVOperationDone : public QObject
{
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void arrivalNames();
};

void tst_KVOperationDone::plan_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<std::vector<int>>("results");
    QTest::addColumn<std::vector<bool>>("wasFolder");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("tree"); // path or path=new name

    // Sources: /s/dirA (folder), /s/f.txt (file), /s/dirB (folder); destinations under /d.
    QTest::newRow("copy all done") << 0 << std::vector<int>{0, 0, -2} << std::vector<bool>{true, false, true}
                                   << QStringList{"/s/dirA", "/s/f.txt", "/s/dirB"}
                                   << QStringList{"/s/dirA", "/s/dirB"};
    QTest::newRow("renamed folder carries its new name")
        << 0 << std::vector<int>{-1, -1, -3} << std::vector<bool>{true, false, true}
        << QStringList{"/s/dirA", "/s/f.txt", "/s/dirB"} << QStringList{"/s/dirA=dirA (2)", "/s/dirB"};
    QTest::newRow("skipped and failed leave caches alone")
        << 1 << std::vector<int>{-4, 5, -7} << std::vector<bool>{true, false, true} << QStringList{}
        << QStringList{};
    QTest::newRow("moved file stays a file")
        << 1 << std::vector<int>{-8, 0, 1235} << std::vector<bool>{true, false, true}
        << QStringList{"/s/f.txt"} << QStringList{};
    QTest::newRow("deleted items without a record count as folders")
        << 2 << std::vector<int>{0, 0, 0} << std::vector<bool>{}
        << QStringList{"/s/dirA", "/s/f.txt", "/s/dirB"} << QStringList{"/s/dirA", "/s/f.txt", "/s/dirB"};
}

void tst_KVOperationDone::plan()
{
    QFETCH(int, type);
    QFETCH(std::vector<int>, results);
    QFETCH(std::vector<bool>, wasFolder);
    QFETCH(QStringList, items);
    QFETCH(QStringList, tree);

    TKVFinishedJob job;
    job.Type = type;
    job.Sources = {"/s/dirA", "/s/f.txt", "/s/dirB"};
    job.DestNames = {"/d/dirA (2)", "/d/f (2).txt", "/d/dirB"};
    job.DestPath = "/d";
    job.Results = results;
    job.WasFolder = wasFolder;
    const auto gone = [](const QString &, bool &exists) {
        exists = false;
        return false;
    };
    const TKVFinishedPlan plan = KVPlanFinishedJob(job, gone);
    QCOMPARE(plan.Items, items);
    QStringList got;
    for (const TKVTreePathEntry &e : plan.TreePaths)
        got.append(e.NewName.isEmpty() ? e.Path : e.Path + '=' + e.NewName);
    QCOMPARE(got, tree);
}

void tst_KVOperationDone::arrivalNames()
{
    // Only an item given another name at the destination has a destination recorded.
    TKVFinishedJob job;
    job.Type = 0;
    job.Sources = {"/s/a.txt", "/s/b.txt", "/s/c.txt"};
    job.Results = {-1, 0, -4};
    job.WasFolder = {false, false, false};
    job.DestNames = {"/d/a (2).txt", QString(), "/d/c (2).txt"};
    job.DestPath = "/d";
    const TKVFinishedPlan plan = KVPlanFinishedJob(job, {});
    QCOMPARE(plan.Items, (QStringList{"/s/a.txt", "/s/b.txt"}));
    QCOMPARE(plan.ArrivalNames, (QStringList{"a (2).txt", QString()}));
}

QTEST_GUILESS_MAIN(tst_KVOperationDone)
#include "tst_KVOperationDone.moc"
