// Renames that never replace: one at a time, and many at once with chains, circles and failures.
// Each file holds its own old name, so every check sees where each file's bytes went.

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "tools/rename/KVRenameMoves.h"

#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(tst_KVRenameMoves)
#include "tst_KVRenameMoves.moc"
