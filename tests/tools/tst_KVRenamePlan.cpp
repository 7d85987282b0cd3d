// The record of a multi-rename run: a run killed half-way (in a program of its own) is found
// again, with every entry where it is, and finished or undone; records of live runs, of runs that
// never moved and damaged ones are not offered.

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "support/KVRenameCutShort.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "support/KVTestMounts.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/KVRenamePlan.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    void recordNamingOtherPlaces_data();
    void recordNamingOtherPlaces();
    void killedAtEveryStepIsOffered_data();
    void killedAtEveryStepIsOffered();
    void resumedOnlyInTheRunsFolder_data();
    void resumedOnlyInTheRunsFolder();
    void runWithoutItsRecordMovesNothing();
    void numbersTakenAsWritten_data();
    void numbersTakenAsWritten();
    void forgottenRunIsNotOffered();
    void resumedOnTheDiskMountedAgain_data();
    void resumedOnTheDiskMountedAgain();
};

namespace {

QStringList entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Every entry of Dir as "name=content", by the bytes of both, sorted: names that are no UTF-8 too.
QList<QByteArray> rawFolderContents(const QByteArray &Dir)
{
    QList<QByteArray> r;
    DIR *d = ::opendir(Dir.constData());
    if (!d) return r;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        QByteArray content;
        const int fd = ::open((Dir + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
        char buffer[512];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            content.append(buffer, n);
        if (fd >= 0) ::close(fd);
        r.append(name + '=' + content);
    }
    ::closedir(d);
    std::sort(r.begin(), r.end());
    return r;
}

void writeRawFile(const QByteArray &Path, const QByteArray &Content)
{
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, Content.constData(), size_t(Content.size())), ssize_t(Content.size()));
    ::close(fd);
}

// Removes the files of Dir by their bytes, which QDir cannot do for names that are no UTF-8.
void removeRawFiles(const QByteArray &Dir)
{
    DIR *d = ::opendir(Dir.constData());
    if (!d) return;
    QList<QByteArray> names;
    while (const dirent *e = ::readdir(d))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) names.append(e->d_name);
    ::closedir(d);
    for (const QByteArray &name : names)
        ::unlink((Dir + '/' + name).constData());
}

// A run of Moves whose program is killed right after its first rename: its record stays behind.
void killedAfterFirstRename(const QString &Plans, const QList<TKVRenameMove> &Moves)
{
    struct TKilled
    {
    };
    try {
        TKVRenamePlanWriter writer;
        QCOMPARE(writer.Begin(Plans, Moves), 0u);
        const TKVRenameSteps steps = writer.Steps();
        bool renamed = false;
        KVRenameAll(Moves, {},
                    {[&](int I, const QString &From, const QString &To) {
                         if (renamed) throw TKilled();
                         return steps.Going(I, From, To);
                     },
                     [&](quint32 Error) {
                         steps.Went(Error);
                         renamed = true;
                     }});
        QFAIL("the run was not cut short");
    } catch (const TKilled &) {
    }
}

// Copies the files of the flat folder From into To (made when missing).
bool copyFiles(const QString &From, const QString &To)
{
    if (!QDir().mkpath(To)) return false;
    for (const QString &name : entries(From))
        if (!QFile::copy(From + '/' + name, To + '/' + name)) return false;
    return true;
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
    const QStringList rules = {"rep;a;x;All;name", "rep;b;a;All;name", "rep;x;b;All;name"};
    const QStringList files = KVMakeNamedFiles(d, {a, b, "ab"});
    TKVRenameManager m;
    m.PlanFolder = plans;
    m.SetFiles(files);
    for (const QString &rule : rules)
        m.AddAction(TKVRenameAction::FromPresetLine(rule));
    QCOMPARE(m.NewNames, QStringList({b, a, "ba"}));
    // Killed before its second rename: the first entry waits under a temporary name.
    QString output;
    QVERIFY2(KVRenameCutShort(plans, files, rules, &output), qPrintable(output));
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

void tst_KVRenamePlan::recordNamingOtherPlaces_data()
{
    // Record lines with $D for the run's folder and $O for another beside it; Where is empty for a
    // damaged record, else where the offered record says each entry is.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("where");
    const QStringList damaged;
    QTest::newRow("old name in another folder")
        << QStringList{"item $O/secret $D/secret", "begin"} << damaged;
    QTest::newRow("new name in another folder") << QStringList{"item $D/a $O/a", "begin"} << damaged;
    QTest::newRow("item of another folder")
        << QStringList{"item $D/a $D/a2", "item $O/secret $O/mine", "begin"} << damaged;
    QTest::newRow("through ..") << QStringList{"item $D/../other/secret $D/../other/mine", "begin"}
                                << damaged;
    QTest::newRow("empty part") << QStringList{"item $D//a $D//a2", "begin"} << damaged;
    QTest::newRow("dot part") << QStringList{"item $D/./a $D/./a2", "begin"} << damaged;
    QTest::newRow("relative") << QStringList{"item a a2", "begin"} << damaged;
    QTest::newRow("at another entry") << QStringList{"item $D/a $D/a2", "at 0 $D/b", "begin"} << damaged;
    QTest::newRow("at another folder")
        << QStringList{"item $D/a $D/a2", "at 0 $D/a/../../other/secret", "begin"} << damaged;
    QTest::newRow("at another item's temporary name")
        << QStringList{"item $D/a $D/a2", "item $D/c $D/c2", "at 0 $D/c.kvrename-ABCDEFGH", "begin"}
        << damaged;
    QTest::newRow("at a bare temporary name of a short name")
        << QStringList{"item $D/a $D/a2", "at 0 $D/kvrename-ABCDEFGH", "begin"} << damaged;
    QTest::newRow("at a temporary name the program never makes")
        << QStringList{"item $D/a $D/a2", "at 0 $D/a.kvrename-abcdefgh", "begin"} << damaged;
    QTest::newRow("go to another entry")
        << QStringList{"item $D/a $D/a2", "begin", "go 0 $D/a $D/b", "ok"} << damaged;
    QTest::newRow("go from another entry")
        << QStringList{"item $D/a $D/a2", "begin", "go 0 $D/b $D/a2", "ok"} << damaged;
    QTest::newRow("go to another's temporary name")
        << QStringList{"item $D/a $D/a2", "begin", "go 0 $D/a $D/c.kvrename-ABCDEFGH", "ok"} << damaged;
    QTest::newRow("go out, cut short")
        << QStringList{"item $D/a $D/a2", "begin", "go 0 $D/a $O/secret"} << damaged;
    QTest::newRow("own names and temporary names")
        << QStringList{"item $D/a $D/a2",
                       "item $D/c $D/c2",
                       "at 1 $D/c.kvrename-ABCDEFGH",
                       "begin",
                       "go 0 $D/a $D/a.kvrename-QWERTYUI",
                       "ok",
                       "go 0 $D/a.kvrename-QWERTYUI $D/a2",
                       "no",
                       "go 1 $D/c.kvrename-ABCDEFGH $D/c.kvrename-ABCDEFGH.kvrename-ZZZZZZZZ"}
        << QStringList{"$D/a.kvrename-QWERTYUI", "$D/c.kvrename-ABCDEFGH"};
}

// A record in the user-data folder may have been copied, synced or written by another program: one
// that names anything but its items' names and their temporary names in the run's folder is not
// offered, is left as it is, and moves nothing even when it changed after it was offered.
void tst_KVRenamePlan::recordNamingOtherPlaces()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, where);
    QTemporaryDir top, user;
    const QString d = top.filePath("run"), o = top.filePath("other");
    KVMakeNamedFiles(d, {"a", "b", "c", "c.kvrename-ABCDEFGH", "kvrename-ABCDEFGH"});
    KVMakeNamedFiles(o, {"secret"});
    QByteArray text = "KVRENAMEPLAN1\n";
    for (const QString &line : lines) {
        QByteArrayList fields;
        for (QString field : line.split(' '))
            fields.append(field.replace("$D", d).replace("$O", o).toUtf8().toPercentEncoding());
        text += fields.join(' ') + '\n';
    }
    const QString plans = KVRenamePlanFolder(user.path());
    const QString record = plans + "/0000000000000001-00000001.plan";
    KVWriteTestFile(record, text);
    const QStringList inRun = KVFolderContents(d), inOther = KVFolderContents(o);

    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    if (!where.isEmpty()) {
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().Folder, d);
        QCOMPARE(found.first().Where, where.replaceInStrings("$D", d));
        return;
    }
    QCOMPARE(found.size(), 0);
    TKVRenamePlan offered;
    offered.Path = record;
    offered.Folder = d;
    for (const bool finish : {true, false})
        QCOMPARE(KVResumeRenamePlan(offered, finish).Error, KVError::SharingViolation);
    QCOMPARE(KVReadTestFile(record), text);
    QCOMPARE(KVFolderContents(d), inRun);
    QCOMPARE(KVFolderContents(o), inOther);
}

void tst_KVRenamePlan::killedAtEveryStepIsOffered_data()
{
    QTest::addColumn<bool>("finish");
    QTest::newRow("finished") << true;
    QTest::newRow("undone") << false;
}

// Whatever step a run, and then the run that resumes it, is cut short at, the record it leaves is
// offered and settles every entry: names with blanks, bytes that are no UTF-8, and names too long
// for a temporary name that shows them.
void tst_KVRenamePlan::killedAtEveryStepIsOffered()
{
    QFETCH(bool, finish);
    const QByteArray longer = QByteArray(238, 'c') + " d";
    const QList<QByteArray> olds{"\xff one", longer, QByteArray(240, 'a'), QByteArray(240, 'b')};
    const QList<QByteArray> news{longer, "\xff one", QByteArray(240, 'b'), QByteArray(240, 'a')};
    QList<QByteArray> expected;
    for (qsizetype i = 0; i < olds.size(); ++i)
        expected.append((finish ? news : olds).at(i) + '=' + olds.at(i));
    std::sort(expected.begin(), expected.end());
    // Thrown where a kill would end the program: the run stops there and its record is closed
    // without being ended, as the system closes it after a kill.
    struct TKilled
    {
    };
    int resumes = 0;
    for (int kill = 0;; ++kill) {
        QTemporaryDir dir, user;
        const QByteArray d = QFile::encodeName(dir.path());
        const auto cleanUp = qScopeGuard([&] { removeRawFiles(d); });
        const QString plans = KVRenamePlanFolder(user.path());
        QList<TKVRenameMove> moves;
        for (qsizetype i = 0; i < olds.size(); ++i) {
            writeRawFile(d + '/' + olds.at(i), olds.at(i));
            moves.append({KVDecodeName(d + '/' + olds.at(i)), KVDecodeName(d + '/' + news.at(i))});
        }
        try {
            TKVRenamePlanWriter writer;
            QCOMPARE(writer.Begin(plans, moves), 0u);
            const TKVRenameSteps steps = writer.Steps();
            int step = 0;
            KVRenameAll(moves, {},
                        {[&](int I, const QString &From, const QString &To) {
                             const quint32 err = steps.Going(I, From, To);
                             if (step++ == kill) throw TKilled();
                             return err;
                         },
                         [&](quint32 Error) {
                             if (step++ == kill) throw TKilled();
                             steps.Went(Error);
                         }});
            break; // every step was tried
        } catch (const TKilled &) {
        }
        // Each resume is cut short one move later than the one before, up to one that ends.
        for (int resumeKill = 0;; ++resumeKill) {
            const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
            QCOMPARE(found.size(), 1);
            ++resumes;
            try {
                int move = 0;
                const TKVResumedRename done = KVResumeRenamePlan(found.first(), finish, [&](int) {
                    if (move++ == resumeKill) throw TKilled();
                });
                QCOMPARE(done.Run.Results, QList<quint32>(olds.size(), 0));
                break;
            } catch (const TKilled &) {
            }
        }
        QCOMPARE(rawFolderContents(d), expected);
        QVERIFY(KVUnfinishedRenamePlans(plans).isEmpty());
    }
    QVERIFY(resumes > 20);
}

void tst_KVRenamePlan::resumedOnlyInTheRunsFolder_data()
{
    // What another program put under the run's folder path after the run was cut short: a link to
    // another folder of the user's, or that folder itself. A record written before records kept
    // their folder is checked by walking to the folder without following a link.
    QTest::addColumn<QString>("swap");
    QTest::addColumn<bool>("oldRecord");
    QTest::addColumn<bool>("finish");
    QTest::newRow("link, finished") << "link" << false << true;
    QTest::newRow("link, undone") << "link" << false << false;
    QTest::newRow("link, old record, finished") << "link" << true << true;
    QTest::newRow("link, old record, undone") << "link" << true << false;
    QTest::newRow("other folder, finished") << "folder" << false << true;
    QTest::newRow("other folder, undone") << "folder" << false << false;
    // The user's own link to the run's folder, as the pane named it: the same folder, resumed.
    QTest::newRow("run named through a link, finished") << "none" << false << true;
    QTest::newRow("run named through a link, undone") << "none" << false << false;
}

// A run a->b, c->d cut short after a became b. Resumed through a folder path that now leads
// elsewhere, it moves nothing there, tells why and keeps its record; with its own folder back under
// that path it is finished or undone as usual.
void tst_KVRenamePlan::resumedOnlyInTheRunsFolder()
{
    QFETCH(QString, swap);
    QFETCH(bool, oldRecord);
    QFETCH(bool, finish);
    QTemporaryDir top, user;
    const QString run = top.filePath("run"), real = top.filePath("real"), aside = top.filePath("aside"),
                  other = top.filePath("other");
    const QByteArray runName = QFile::encodeName(run);
    KVMakeNamedFiles(real, {"a", "c"});
    KVMakeNamedFiles(other, {"b", "c"});
    if (swap == "none")
        QCOMPARE(::symlink("real", runName.constData()), 0);
    else
        QCOMPARE(::rename(QFile::encodeName(real).constData(), runName.constData()), 0);
    const QString plans = KVRenamePlanFolder(user.path());
    const QList<TKVRenameMove> moves = {{KVJoinPath(run, "a"), KVJoinPath(run, "b")},
                                        {KVJoinPath(run, "c"), KVJoinPath(run, "d")}};
    QString record;
    {
        TKVRenamePlanWriter writer;
        QCOMPARE(writer.Begin(plans, moves), 0u);
        record = writer.Path();
        const TKVRenameSteps steps = writer.Steps();
        QCOMPARE(steps.Going(0, moves[0].Source, moves[0].Target), 0u);
        QCOMPARE(KVMoveNoReplace(moves[0].Source, moves[0].Target), 0u);
        steps.Went(0);
    } // the program ends here
    if (oldRecord) {
        QByteArrayList lines = KVReadTestFile(record).split('\n');
        lines.removeIf([](const QByteArray &L) { return L.startsWith("folder "); });
        QFile::remove(record);
        KVWriteTestFile(record, lines.join('\n'));
    }
    const QStringList ownAfterCut{"b=a", "c=c"}, othersOwn{"b=b", "c=c"};

    if (swap != "none") {
        QCOMPARE(::rename(runName.constData(), QFile::encodeName(aside).constData()), 0);
        if (swap == "link")
            QCOMPARE(::symlink("other", runName.constData()), 0);
        else
            QCOMPARE(::rename(QFile::encodeName(other).constData(), runName.constData()), 0);
        const QString othersNow = swap == "link" ? other : run;
        for (int offer = 0; offer < 2; ++offer) {
            const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
            QCOMPARE(found.size(), 1);
            const TKVResumedRename done = KVResumeRenamePlan(found.first(), finish);
            QCOMPARE(done.Error, KVError::FileChanged);
            const QString told = KVResumedRenameFailures(found.first(), done);
            QVERIFY2(told.contains("was not resumed") && told.contains(run), qPrintable(told));
            QCOMPARE(KVFolderContents(othersNow), othersOwn);
            QCOMPARE(KVFolderContents(aside), ownAfterCut);
            QCOMPARE(KVResumedRenamePaths(found.first(), done),
                     QStringList({moves[0].Source, moves[1].Source}));
        }
        // The run's own folder back under its path.
        QCOMPARE(::rename(runName.constData(),
                          QFile::encodeName(swap == "link" ? aside + "-link" : other).constData()),
                 0);
        QCOMPARE(::rename(QFile::encodeName(aside).constData(), runName.constData()), 0);
    }
    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), 1);
    QVERIFY(KVRenamePlanQuestion(found.first()).contains(QStringLiteral("1 of 2")));
    const TKVResumedRename done = KVResumeRenamePlan(found.first(), finish);
    QCOMPARE(done.Error, 0u);
    QCOMPARE(done.Run.Results, QList<quint32>({0, 0}));
    QCOMPARE(KVFolderContents(swap == "none" ? real : run),
             finish ? QStringList({"b=a", "d=c"}) : QStringList({"a=a", "c=c"}));
    QCOMPARE(KVFolderContents(other), othersOwn);
    QCOMPARE(entries(plans), QStringList());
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

void tst_KVRenamePlan::numbersTakenAsWritten_data()
{
    // A line of the plan with its numbers in other forms than the writer's: the folder's device
    // and inode, an entry's index. $T stands for a temporary name of the item.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("offered");
    QTest::newRow("folder as written") << QByteArray("folder 5 6") << true;
    QTest::newRow("folder with a sign") << QByteArray("folder +5 6") << false;
    QTest::newRow("folder with a leading zero") << QByteArray("folder 05 6") << false;
    QTest::newRow("folder with a tab before") << QByteArray("folder \t5 6") << false;
    QTest::newRow("folder with a tab after") << QByteArray("folder 5\t 6") << false;
    QTest::newRow("folder with a carriage return") << QByteArray("folder 5 6\r") << false;
    QTest::newRow("folder with a NUL") << QByteArray("folder 5 6\0x", 12) << false;
    QTest::newRow("folder past 64 bits") << QByteArray("folder 18446744073709551616 6") << false;
    QTest::newRow("index as written") << QByteArray("at 0 $T") << true;
    QTest::newRow("index with a sign") << QByteArray("at +0 $T") << false;
    QTest::newRow("index with a leading zero") << QByteArray("at 00 $T") << false;
    QTest::newRow("index with a tab") << QByteArray("at 0\t $T") << false;
}

// The record is the program's own file: a line in any other form than its writer's is damage, and
// the record is left as it is and out of the offer.
void tst_KVRenamePlan::numbersTakenAsWritten()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, offered);
    QTemporaryDir dir, user;
    const QString a = KVMakeNamedFiles(dir.path(), {"a"}).first(), temp = a + ".kvrename-ABCDEFGH";
    QByteArray text = "KVRENAMEPLAN1\n";
    const bool folderLine = line.startsWith("folder");
    if (folderLine) text += line + '\n';
    text += "item " + KVEncodeName(a).toPercentEncoding() + ' ' + KVEncodeName(a + "2").toPercentEncoding() +
            '\n';
    if (!folderLine) text += line.replace("$T", KVEncodeName(temp).toPercentEncoding()) + '\n';
    text += "begin\n";
    const QString plans = KVRenamePlanFolder(user.path());
    const QString record = plans + "/0000000000000001-00000001.plan";
    KVWriteTestFile(record, text);

    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), offered ? 1 : 0);
    QCOMPARE(KVReadTestFile(record), text);
    if (!offered) return;
    const TKVRenamePlan &plan = found.first();
    QCOMPARE(plan.FolderKnown, folderLine);
    if (folderLine) QCOMPARE(QList<quint64>({plan.FolderDevice, plan.FolderInode}), QList<quint64>({5, 6}));
    QCOMPARE(plan.Where, QStringList({folderLine ? a : temp}));
}

// The user's word to forget a run drops its record and leaves every entry where it is, even one
// under a temporary name; a run that still goes on keeps it.
void tst_KVRenamePlan::forgottenRunIsNotOffered()
{
    QTemporaryDir dir, user;
    const QString plans = KVRenamePlanFolder(user.path());
    const QStringList files = KVMakeNamedFiles(dir.path(), {"a", "b"});
    killedAfterFirstRename(plans, {{files[0], files[1]}, {files[1], files[0]}});
    const QStringList left = KVFolderContents(dir.path());
    QCOMPARE(left.filter(".kvrename-").size(), 1);
    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), 1);
    QVERIFY(KVRenamePlanQuestion(found.first()).contains("Forget"));
    {
        const int live = ::open(QFile::encodeName(found.first().Path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(live >= 0);
        const auto close = qScopeGuard([live] { ::close(live); });
        QCOMPARE(::flock(live, LOCK_EX | LOCK_NB), 0);
        QCOMPARE(KVForgetRenamePlan(found.first()), KVError::SharingViolation);
        QVERIFY(QFileInfo::exists(found.first().Path));
    }
    QCOMPARE(KVForgetRenamePlan(found.first()), 0u);
    QCOMPARE(entries(plans), QStringList());
    QVERIFY(KVUnfinishedRenamePlans(plans).isEmpty());
    QCOMPARE(KVFolderContents(dir.path()), left);
}

void tst_KVRenamePlan::resumedOnTheDiskMountedAgain_data()
{
    // How the disk comes back after a run on it was cut short: at once, or after it was out when
    // the run was offered (the run's folder below its top, or its top itself, which leaves the
    // empty mount point under the run's path). "other": another disk with the same names, but not
    // the entry the run parked.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("finish");
    for (const char *how : {"mounted again", "out, then again", "top out, then again", "nothing parked"}) {
        QTest::addRow("%s, finished", how) << QString::fromLatin1(how) << true;
        QTest::addRow("%s, undone", how) << QString::fromLatin1(how) << false;
    }
    QTest::newRow("another disk, same names") << QStringLiteral("other") << true;
}

// A run on a disk cut short, the disk mounted again under another device number with the same
// content: finished or undone there. While the disk is out nothing moves, the record stays and the
// answer tells why; a disk that holds the same names but not the run's parked entry is refused.
void tst_KVRenamePlan::resumedOnTheDiskMountedAgain()
{
    QFETCH(QString, how);
    QFETCH(bool, finish);
    if (::geteuid() != 0) QSKIP("needs root for its mounts");
    QTemporaryDir top, user;
    const QString disk = top.filePath("disk"), saved = top.filePath("saved");
    QVERIFY(QDir().mkpath(disk));
    QString why;
    if (!KVMountTmpfs(disk, &why)) QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&] { KVUnmount(disk); });
    const bool atTop = how.startsWith("top");
    const QString run = atTop ? disk : disk + "/photos";
    const QStringList files = KVMakeNamedFiles(run, {"a.jpg", "b.jpg", "c.jpg"});
    const QString plans = KVRenamePlanFolder(user.path());
    const bool parks = how != "nothing parked";
    const QList<TKVRenameMove> moves =
        parks ? QList<TKVRenameMove>{{files[0], files[1]}, {files[1], files[0]}, {files[2], run + "/d.jpg"}}
              : QList<TKVRenameMove>{{files[0], run + "/x.jpg"}, {files[2], run + "/d.jpg"}};
    killedAfterFirstRename(plans, moves);
    QCOMPARE(KVFolderContents(run).filter(".kvrename-").size(), parks ? 1 : 0);
    QVERIFY(copyFiles(run, saved));

    // Out. A descriptor keeps the old disk's device number taken, as another disk plugged in first
    // would.
    const int oldDisk = ::open(QFile::encodeName(run).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(oldDisk >= 0);
    const auto closeOld = qScopeGuard([oldDisk] { ::close(oldDisk); });
    struct stat before;
    QCOMPARE(::fstat(oldDisk, &before), 0);
    KVUnmount(disk);
    if (how.contains("out")) {
        for (int offer = 0; offer < 2; ++offer) {
            const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
            QCOMPARE(found.size(), 1);
            const TKVResumedRename done = KVResumeRenamePlan(found.first(), finish);
            QVERIFY(done.Error != 0);
            QCOMPARE(done.FolderUnreached, !atTop); // the empty mount point is another folder
            QCOMPARE(done.Run.Results, QList<quint32>());
            const QString told = KVResumedRenameFailures(found.first(), done);
            QVERIFY2(told.contains("was not resumed") && told.contains(run), qPrintable(told));
            QCOMPARE(entries(disk), QStringList());
            QCOMPARE(entries(plans).size(), 1);
        }
    }

    QVERIFY2(KVMountTmpfs(disk, &why), qPrintable(why));
    if (how == "other")
        KVMakeNamedFiles(run, {"a.jpg", "b.jpg", "c.jpg", "a.jpg.kvrename-ZZZZZZZZ"});
    else
        QVERIFY(copyFiles(saved, run));
    const QStringList there = KVFolderContents(run);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(run).constData(), &after), 0);
    QVERIFY(after.st_dev != before.st_dev);

    const QList<TKVRenamePlan> found = KVUnfinishedRenamePlans(plans);
    QCOMPARE(found.size(), 1);
    const TKVResumedRename done = KVResumeRenamePlan(found.first(), finish);
    if (how == "other") {
        QCOMPARE(done.Error, KVError::FileChanged);
        QCOMPARE(KVFolderContents(run), there);
        QCOMPARE(entries(plans).size(), 1);
        return;
    }
    QCOMPARE(done.Error, 0u);
    QCOMPARE(done.Run.Results, QList<quint32>(moves.size(), 0));
    QStringList expected;
    if (!finish)
        expected = {"a.jpg=a.jpg", "b.jpg=b.jpg", "c.jpg=c.jpg"};
    else if (parks)
        expected = {"a.jpg=b.jpg", "b.jpg=a.jpg", "d.jpg=c.jpg"};
    else
        expected = {"b.jpg=b.jpg", "d.jpg=c.jpg", "x.jpg=a.jpg"};
    QCOMPARE(KVFolderContents(run), expected);
    QCOMPARE(entries(plans), QStringList());
}

QTEST_MAIN(tst_KVRenamePlan)
#include "tst_KVRenamePlan.moc"
