// Renames that never replace: one at a time, and many at once with chains, circles and failures.
// Each file holds its own old name, so every check sees where each file's bytes went.

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTrash.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "tools/rename/KVRenameActions.h"
#include "tools/rename/KVRenameCommands.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/KVRenameMoves.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVRenameMoves : public QObject
{
    Q_OBJECT
private slots:
    void singleNeverReplaces();
    void manyAtOnce_data();
    void manyAtOnce();
    void circleUndoneWhenOneFails();
    void progressOncePerMove();
    void caseChangeAloneAsMvMakesIt_data();
    void caseChangeAloneAsMvMakesIt();
    void nameTheStickRefusesKeepsTheEntry_data();
    void nameTheStickRefusesKeepsTheEntry();
    void folderRenamedOnAStickKeepsWhatItHolds_data();
    void folderRenamedOnAStickKeepsWhatItHolds();
};

void tst_KVRenameMoves::singleNeverReplaces()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    KVMakeNamedFiles(d, {"a", "b", "A", "sub/", "empty/"});
    QVERIFY(::symlink("nowhere", QFile::encodeName(KVJoinPath(d, "dangling")).constData()) == 0);
    QVERIFY(::symlink("a", QFile::encodeName(KVJoinPath(d, "link")).constData()) == 0);

    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "a"), KVJoinPath(d, "b")), KVError::AlreadyExists);
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "a"), KVJoinPath(d, "dangling")), KVError::AlreadyExists);
    // An empty folder in the way is not replaced by a folder either.
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "sub"), KVJoinPath(d, "empty")), KVError::AlreadyExists);
    // "a" and "A" are two files; neither takes the other's place.
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "A"), KVJoinPath(d, "a")), KVError::AlreadyExists);
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "missing"), KVJoinPath(d, "x")), KVError::FileNotFound);
    // A link is renamed itself, not what it points to.
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "link"), KVJoinPath(d, "link2")), 0u);
    QCOMPARE(QFile::symLinkTarget(KVJoinPath(d, "link2")), KVJoinPath(d, "a"));
    // A name that is not UTF-8 goes and comes back byte for byte.
    const QString raw = KVJoinPath(d, KVDecodeName(QByteArray("r\xff\xfe")));
    QCOMPARE(KVRenameNoReplace(KVJoinPath(d, "b"), raw), 0u);
    QCOMPARE(KVRenameNoReplace(raw, KVJoinPath(d, "b")), 0u);
    QCOMPARE(KVFolderContents(d),
             QStringList({"A=A", "a=a", "b=b", "dangling=<missing>", "empty/", "link2=a", "sub/"}));
}

void tst_KVRenameMoves::manyAtOnce_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("moves"); // "old>new"
    QTest::addColumn<QList<quint32>>("results");
    QTest::addColumn<QStringList>("after");
    const quint32 exists = KVError::AlreadyExists;
    // clang-format off
    QTest::newRow("chain") << QStringList{"a", "b"} << QStringList{"a>b", "b>c"}
                           << QList<quint32>{0, 0} << QStringList{"b=a", "c=b"};
    QTest::newRow("long chain backwards") << QStringList{"1", "2", "3", "4"} << QStringList{"1>2", "2>3", "3>4", "4>5"}
                           << QList<quint32>{0, 0, 0, 0} << QStringList{"2=1", "3=2", "4=3", "5=4"};
    QTest::newRow("swap") << QStringList{"a", "b"} << QStringList{"a>b", "b>a"}
                          << QList<quint32>{0, 0} << QStringList{"a=b", "b=a"};
    QTest::newRow("three in a circle with a tail") << QStringList{"a", "b", "c", "t"}
                          << QStringList{"t>a", "a>b", "b>c", "c>a"}
                          << QList<quint32>{exists, 0, 0, 0} << QStringList{"a=c", "b=a", "c=b", "t=t"};
    QTest::newRow("case swap") << QStringList{"x", "X"} << QStringList{"x>X", "X>x"}
                          << QList<quint32>{0, 0} << QStringList{"X=x", "x=X"};
    QTest::newRow("unchanged and taken") << QStringList{"a", "b"} << QStringList{"a>a", "b>a"}
                          << QList<quint32>{0, exists} << QStringList{"a=a", "b=b"};
    QTest::newRow("outside entry blocks the chain") << QStringList{"a", "b", "c"} << QStringList{"a>b", "b>c"}
                          << QList<quint32>{exists, exists} << QStringList{"a=a", "b=b", "c=c"};
    QTest::newRow("two into one name") << QStringList{"a", "b"} << QStringList{"a>n", "b>n"}
                          << QList<quint32>{0, exists} << QStringList{"b=b", "n=a"};
    QTest::newRow("folders in a circle") << QStringList{"d1/", "d2/", "d1/in"} << QStringList{"d1>d2", "d2>d1"}
                          << QList<quint32>{0, 0} << QStringList{"d1/", "d2/"};
    QTest::newRow("missing source") << QStringList{"b"} << QStringList{"a>b", "b>c"}
                          << QList<quint32>{KVError::FileNotFound, 0} << QStringList{"c=b"};
    // clang-format on
}

void tst_KVRenameMoves::manyAtOnce()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, moves);
    QFETCH(QList<quint32>, results);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    const QString d = dir.path();
    KVMakeNamedFiles(d, files);
    QList<TKVRenameMove> list;
    for (const QString &m : moves)
        list.append({KVJoinPath(d, m.section('>', 0, 0)), KVJoinPath(d, m.section('>', 1))});
    const TKVRenameRun run = KVRenameAll(list);
    QCOMPARE(run.Results, results);
    QCOMPARE(KVFolderContents(d), after);
    // Each entry is where the run says: its new name when done, else its old one.
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(run.Where[i], results[i] == 0 ? list[i].Target : list[i].Source);
    if (QTest::currentDataTag() == QByteArray("folders in a circle"))
        QVERIFY(QFileInfo::exists(KVJoinPath(d, "d2/in")));
}

void tst_KVRenameMoves::circleUndoneWhenOneFails()
{
    // A circle whose middle move cannot be done: a move between two file systems. The move done
    // before it is undone, so all three keep their old names and nothing is left aside.
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/kvrename-XXXXXX"));
    struct stat a, b;
    if (!there.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(there.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("needs a second file system at /dev/shm");
    const QString t = here.path(), s = there.path();
    KVMakeNamedFiles(t, {"a", "c"});
    KVMakeNamedFiles(s, {"b"});
    const QList<TKVRenameMove> moves{{KVJoinPath(t, "a"), KVJoinPath(s, "b")},
                                     {KVJoinPath(s, "b"), KVJoinPath(t, "c")},
                                     {KVJoinPath(t, "c"), KVJoinPath(t, "a")}};
    const TKVRenameRun run = KVRenameAll(moves);
    QCOMPARE(run.Results,
             QList<quint32>({KVError::NotSameDevice, KVError::NotSameDevice, KVError::RequestAborted}));
    QCOMPARE(run.Where, QStringList({moves[0].Source, moves[1].Source, moves[2].Source}));
    QCOMPARE(KVFolderContents(t), QStringList({"a=a", "c=c"}));
    QCOMPARE(KVFolderContents(s), QStringList({"b=b"}));
}

void tst_KVRenameMoves::progressOncePerMove()
{
    QTemporaryDir dir;
    KVMakeNamedFiles(dir.path(), {"a", "b", "c"});
    QList<TKVRenameMove> moves;
    for (const char *m : {"a>b", "b>a", "c>c"}) {
        const QString s = QString::fromLatin1(m);
        moves.append(
            {KVJoinPath(dir.path(), s.section('>', 0, 0)), KVJoinPath(dir.path(), s.section('>', 1))});
    }
    QList<int> seen;
    KVRenameAll(moves, [&](int i) { seen.append(i); });
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, QList<int>({0, 1, 2}));
}

void tst_KVRenameMoves::caseChangeAloneAsMvMakesIt_data()
{
    QTest::addColumn<int>("drive"); // -1: a folder of the local disk, which tells letter case apart
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("twin"); // a different file of the new spelling is there
    for (const QString way : {"F2", "multi-rename", "multi-rename resumed"}) {
        QTest::newRow(qPrintable("FAT stick, " + way)) << int(TKVTestFuseDrive::dkFat) << way << false;
        QTest::newRow(qPrintable("exFAT stick, " + way)) << int(TKVTestFuseDrive::dkExfat) << way << false;
        QTest::newRow(qPrintable("twin in a case-sensitive folder, " + way)) << -1 << way << true;
    }
    QTest::newRow("case-sensitive folder, F2") << -1 << "F2" << false;
}

// A camera folder's IMG_0001.JPG to IMG_0001.jpg, by F2 and by the multi-rename tool (its lower
// case rule on the extension, and a run taken up again through its folder): on a FAT or exFAT stick
// through its user-space driver, which gives each spelling an inode number of its own, the file
// gets its new spelling as mv gives it, with its bytes and its time. Where the other spelling is a
// different file (a folder that tells case apart), nothing is renamed and nothing replaced.
void tst_KVRenameMoves::caseChangeAloneAsMvMakesIt()
{
    QFETCH(int, drive);
    QFETCH(QString, way);
    QFETCH(bool, twin);
    QTemporaryDir dir;
    QString d = dir.path();
    TKVTestFuseDrive stick;
    if (drive >= 0) {
        QString reason;
        d = KVJoinPath(dir.path(), "stick");
        QDir().mkpath(d);
        if (!KVPrivateMountNamespace(&reason) ||
            !stick.Mount(TKVTestFuseDrive::TKind(drive), KVJoinPath(dir.path(), "stick.img"), d, &reason))
            QSKIP(qPrintable(reason));
    }
    QStringList files = KVMakeNamedFiles(d, twin ? QStringList{"IMG_0001.JPG", "IMG_0001.jpg", "IMG_0002.JPG"}
                                                 : QStringList{"IMG_0001.JPG", "IMG_0002.JPG"});
    files.removeAll(KVJoinPath(d, "IMG_0001.jpg"));
    // Even seconds: what FAT holds exactly.
    const struct timespec taken[2] = {{1577934246, 0}, {1577934246, 0}};
    for (const QString &f : files)
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), taken, 0), 0);
    if (way == "F2") files = files.mid(0, 1);

    QList<quint32> results;
    if (way == "F2") {
        TKVOneByOneSteps steps;
        steps.AskName = [](int, int, const QString &, const TKVRenameBoxTexts &Offer, QString &NewName) {
            NewName = KVRenameBoxResult(Offer.Name, Offer.Ext.toLower());
            return true;
        };
        steps.ReportError = [&results](quint32 Error, const QString &, const QString &, bool) {
            results << Error;
            return true;
        };
        if (KVRenameOneByOne(files, false, QString(), steps).Renamed == 1) results << 0;
    } else if (way == "multi-rename") {
        TKVRenameManager m;
        m.PlanFolder = KVJoinPath(dir.path(), "plans");
        m.SetFiles(files);
        m.AddAction(TKVRenameAction::FromPresetLine("cas;lower;ext"));
        QVERIFY(m.Run());
        results = m.Results;
    } else {
        QList<TKVRenameMove> moves;
        for (const QString &f : files)
            moves.append({f, f.chopped(3) + f.right(3).toLower()});
        const int folder = ::open(QFile::encodeName(d).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        results = KVRenameAll(moves, {}, {}, folder).Results;
        ::close(folder);
    }

    // As they stay: on a busy machine the stick's driver may show a file closed and removed a
    // moment ago under a name of its own for a while.
    const QStringList names = TKVTestFuseDrive::LastingNames(d, QDir::Files | QDir::Hidden);
    if (twin) {
        QCOMPARE(results.value(0), KVError::AlreadyExists);
        QCOMPARE(KVReadTestFile(KVJoinPath(d, "IMG_0001.JPG")), QByteArray("IMG_0001.JPG"));
        QCOMPARE(KVReadTestFile(KVJoinPath(d, "IMG_0001.jpg")), QByteArray("IMG_0001.jpg"));
        QVERIFY(names.startsWith("IMG_0001.JPG") && names.contains("IMG_0001.jpg"));
        return;
    }
    QCOMPARE(results, QList<quint32>(files.size(), 0));
    KV_COMPARE_NAMES(names, QStringList({"IMG_0001.jpg", way == "F2" ? "IMG_0002.JPG" : "IMG_0002.jpg"}));
    for (const QString &f : files) {
        const QString now = f.chopped(3) + "jpg";
        QCOMPARE(KVReadTestFile(now), KVFileNamePart(f).toUtf8());
        QCOMPARE(KVStatEntry(now).MTimeSec, qint64(taken[1].tv_sec));
    }
}

void tst_KVRenameMoves::nameTheStickRefusesKeepsTheEntry_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("refused");
    const int fat = TKVTestFuseDrive::dkFat, exfat = TKVTestFuseDrive::dkExfat;
    // fusefat answers EPERM, and exfat-fuse ENOENT, for a character FAT refuses.
    QTest::newRow("FAT, colon") << fat << "F2" << QByteArray("Live: Paris") << true;
    QTest::newRow("exFAT, colon") << exfat << "F2" << QByteArray("Live: Paris") << true;
    QTest::newRow("FAT, control character") << fat << "F2" << QByteArray("Q\x01A") << true;
    // fusefat takes nothing beyond ASCII; exFAT takes it.
    QTest::newRow("FAT, accent") << fat << "F2" << QByteArray("Café") << true;
    QTest::newRow("exFAT, accent") << exfat << "F2" << QByteArray("Café") << false;
    // Not UTF-8: EILSEQ from exfat-fuse.
    QTest::newRow("exFAT, not UTF-8") << exfat << "F2" << QByteArray("caf\xe9") << true;
    QTest::newRow("FAT, colon, multi-rename") << fat << "multi-rename" << QByteArray("Live: Paris") << true;
    QTest::newRow("FAT, accent, multi-rename") << fat << "multi-rename" << QByteArray("Café") << true;
}

// A folder and a file renamed on a stick to a name it cannot hold: fusefat drops the entry it
// renames when it refuses the new name, folder and contents with it; here each stays whole and is
// told as a name the drive refuses.
void tst_KVRenameMoves::nameTheStickRefusesKeepsTheEntry()
{
    QFETCH(int, drive);
    QFETCH(QString, way);
    QFETCH(QByteArray, name);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString d = KVJoinPath(dir.path(), "stick");
    QDir().mkpath(d);
    TKVTestFuseDrive stick;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), KVJoinPath(dir.path(), "stick.img"), d, &reason))
        QSKIP(qPrintable(reason));
    const QStringList files = KVMakeNamedFiles(d, {"Concerts/", "Concerts/a.mp3", "IMG.JPG"});
    const QStringList targets{KVJoinPath(d, KVDecodeName(name)), KVJoinPath(d, KVDecodeName(name + ".jpg"))};
    QList<quint32> results;
    if (way == "F2")
        results << KVRenameNoReplace(files[0], targets[0]) << KVRenameNoReplace(files[2], targets[1]);
    else
        results = KVRenameAll({{files[0], targets[0]}, {files[2], targets[1]}}, {}, {}, -1).Results;
    QCOMPARE(results, QList<quint32>(2, refused ? KVError::InvalidName : 0));
    const QString folder = refused ? files[0] : targets[0], file = refused ? files[2] : targets[1];
    QCOMPARE(KVReadTestFile(folder + "/a.mp3"), QByteArray("Concerts/a.mp3"));
    QCOMPARE(KVReadTestFile(file), QByteArray("IMG.JPG"));
}

void tst_KVRenameMoves::folderRenamedOnAStickKeepsWhatItHolds_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("way");
    for (const QString way : {"F2", "case change", "to the Trash"}) {
        QTest::newRow(qPrintable("FAT, " + way)) << int(TKVTestFuseDrive::dkFat) << way;
        QTest::newRow(qPrintable("exFAT, " + way)) << int(TKVTestFuseDrive::dkExfat) << way;
    }
}

// A camera folder renamed on a stick, given a new letter case, or sent to the stick's Trash: it
// keeps what it holds, and every entry its time, as the stick shows them once plugged in again.
// fusefat renames a folder as a new empty one and stamps the time of a rename on a file.
void tst_KVRenameMoves::folderRenamedOnAStickKeepsWhatItHolds()
{
    QFETCH(int, drive);
    QFETCH(QString, way);
    QTemporaryDir dir;
    const QString d = KVJoinPath(dir.path(), "stick");
    QDir().mkpath(d);
    TKVTestFuseDrive stick;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), KVJoinPath(dir.path(), "stick.img"), d, &reason))
        QSKIP(qPrintable(reason));
    const QStringList made = KVMakeNamedFiles(d, {"dcim/", "dcim/a.jpg", "dcim/sub/", "dcim/sub/b.jpg"});
    // Even seconds: what FAT holds exactly; the folders last, as their entries change them.
    const struct timespec taken[2] = {{1577934246, 0}, {1577934246, 0}};
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(*it).constData(), taken, 0), 0);
    QString now = KVJoinPath(d, way == "F2" ? "Holiday" : "DCIM");
    if (way == "to the Trash") {
        QCOMPARE(pruvoShell::KVMoveToTrash(made[0]), 0u);
        now = KVJoinPath(d, ".Trash-" + QString::number(::getuid()) + "/files/dcim");
    } else {
        QCOMPARE(KVRenameNoReplace(made[0], now), 0u);
    }
    QVERIFY2(stick.PlugAgain(&reason), qPrintable(reason));
    QCOMPARE(KVFolderContents(now), QStringList({"a.jpg=dcim/a.jpg", "sub/"}));
    QCOMPARE(KVFolderContents(now + "/sub"), QStringList{"b.jpg=dcim/sub/b.jpg"});
    for (const QString name : {"", "/a.jpg", "/sub", "/sub/b.jpg"})
        QVERIFY2(KVStatEntry(now + name).MTimeSec == taken[1].tv_sec, qPrintable(name));
}

QTEST_GUILESS_MAIN(tst_KVRenameMoves)
#include "tst_KVRenameMoves.moc"
