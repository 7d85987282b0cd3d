#include "core/KVAsker.h"
#include "core/KVMessages.h"
#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Korvabine;

namespace {

bool exists(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

bool isLink(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void setMTime(const QString &Path, qint64 Seconds)
{
    const struct timespec t[2] = {{Seconds, 0}, {Seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), t, AT_SYMLINK_NOFOLLOW);
}

// A job over the given sources with a scripted asker; no window.
struct TJob
{
    TKVScriptedAsker Asker;
    TKVFileOperation Op{nullptr, nullptr};
    std::vector<TKVProgressView> Steps;
    QMutex StepsLock;

    TJob(TKVOperationType Type, const QStringList &Sources, const QString &Dest = QString(), int Options = 0)
    {
        Op.FOperationType = Type;
        Op.FSrcList = Sources;
        Op.FDestPath = Dest;
        Op.FOptions = Options;
        Op.FAsker = &Asker;
        Op.FShowProgress = false;
        Op.OnProgressStep = [this](const TKVProgressView &v) {
            QMutexLocker lock(&StepsLock);
            Steps.push_back(v);
        };
    }
    bool Run()
    {
        QSignalSpy spy(&Op, &TKVBaseOperation::OperationDone);
        Op.Run();
        // A quick job may be done before the wait starts; waiting then would need a second signal.
        if (spy.count() == 0 && !spy.wait(30000)) return false;
        return spy.count() == 1 && spy.at(0).at(1).toInt() == int(Op.FOperationType);
    }
    int Result(int i) const { return Op.GetResult(i); }
    QList<TKVAskKind> Kinds() const
    {
        QList<TKVAskKind> k;
        for (const TKVAskRequest &r : Asker.Requests())
            k.append(r.Kind);
        return k;
    }
    QStringList Counts()
    {
        QMutexLocker lock(&StepsLock);
        QStringList c;
        for (const auto &s : Steps)
            if (!s.Count.isEmpty()) c.append(s.Count);
        return c;
    }
    QList<int> Percents()
    {
        QMutexLocker lock(&StepsLock);
        QList<int> p;
        for (const auto &s : Steps)
            if (s.Percent >= 0) p.append(s.Percent);
        return p;
    }
};

bool onOtherDevice(const QString &A, const QString &B)
{
    struct stat a, b;
    return ::stat(QFile::encodeName(A).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(B).constData(), &b) == 0 && a.st_dev != b.st_dev;
}

} // namespace

class tst_KVFileOperation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void jobNumbersAndList();
    void completionMessage();
    void copyKeepsLinksModesAndTimes();
    void rawByteNamesCopiedAndDeleted();
    void fileConflicts_data();
    void fileConflicts();
    void applyToAllSkipsFilesOnly();
    void copyOntoItself();
    void replaceFolderNeverDeletesTheSource();
    void replaceFolderAndMerge();
    void cancelledCopyLeavesNoPartialTarget_data();
    void cancelledCopyLeavesNoPartialTarget();
    void errorAndContinue_data();
    void errorAndContinue();
    void moveWithinDevice();
    void moveAcrossDevices();
    void moveMergeRemovesEmptiedSource();
    void deleteProtectedItems_data();
    void deleteProtectedItems();
    void deleteExcludedKeepFolderAndLinks();
    void recycle();
    void shred();
    void shredFailureAndCancel();
    void progressSteps();
    void largeSparseFileCounted();

private:
    QTemporaryDir FDir;
    QString P(const QString &Rel) const { return FDir.path() + QLatin1Char('/') + Rel; }
};

void tst_KVFileOperation::init()
{
    QDir(FDir.path()).removeRecursively();
    QDir().mkpath(FDir.path());
}

void tst_KVFileOperation::jobNumbersAndList()
{
    TKVOperations list;
    auto *a = new TKVFileOperation(nullptr, nullptr);
    list.Add(a);
    auto *b = new TKVFileOperation(nullptr, nullptr);
    list.Add(b);
    QCOMPARE(b->FId, a->FId + 1);
    QPointer<TKVFileOperation> watchB(b);
    TKVFileOperation stranger(nullptr, nullptr);
    list.Delete(&stranger); // not listed: nothing changes
    QCOMPARE(list.GetCount(), 2);
    list.Delete(b);
    QVERIFY(watchB.isNull());
    QCOMPARE(list.GetCount(), 1);
    QCOMPARE(list.GetItems(0), a);

    // An empty job does nothing when run: no worker, no message.
    TJob empty(otCopy, {}, P("d"));
    QSignalSpy spy(&empty.Op, &TKVBaseOperation::OperationDone);
    empty.Op.Run();
    QVERIFY(!empty.Op.IsRunning());
    QVERIFY(!spy.wait(100));
}

void tst_KVFileOperation::completionMessage()
{
    KVWriteTestFile(P("a"), "1");
    Nqelcore::TMessageTrap trap;
    QList<QPair<quintptr, qintptr>> got;
    trap.RegisterMessageEvent(KVM_FILEOPERATIONDONE, [&](Nqelcore::TMessageTrap *, Nqelcore::TMessage &m) {
        got.append({m.WParam, m.LParam});
    });
    for (TKVOperationType type : {otCopy, otMove, otDelete}) {
        KVWriteTestFile(P("a"), "1");
        QDir().mkpath(P("dest"));
        TJob job(type, {P("a")}, P("dest"), ofNoDelConfirm);
        job.Op.FNotifyWnd = trap.Handle();
        job.Asker.SetFallback({1, QString(), false});
        QVERIFY(job.Run());
        QTRY_COMPARE(got.size(), int(type) + 1);
        QCOMPARE(got.last().first, quintptr(static_cast<TKVBaseOperation *>(&job.Op)));
        QCOMPARE(got.last().second, qintptr(type));
        QDir(P("dest")).removeRecursively();
    }
}

void tst_KVFileOperation::copyKeepsLinksModesAndTimes()
{
    KVWriteTestFile(P("src/f.txt"), "hello");
    ::chmod(QFile::encodeName(P("src/f.txt")).constData(), 0640);
    setMTime(P("src/f.txt"), 1600000000);
    KVWriteTestFile(P("src/tree/sub/deep.bin"), QByteArray(100000, 'x'));
    KVWriteTestFile(P("outside/secret"), "s");
    QVERIFY(QFile::link(P("outside"), P("src/tree/linkdir")));
    QVERIFY(QFile::link(QStringLiteral("missing-target"), P("src/tree/dangling")));
    QDir().mkpath(P("dest"));

    TJob job(otCopy, {P("src/f.txt"), P("src/tree")}, P("dest"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    QCOMPARE(job.Op.FDestNames, QStringList({QString(), QString()}));
    QCOMPARE(KVReadTestFile(P("dest/f.txt")), QByteArray("hello"));
    QCOMPARE(QFileInfo(P("dest/f.txt")).lastModified().toSecsSinceEpoch(), 1600000000);
    QCOMPARE(QFile::permissions(P("dest/f.txt")), QFile::permissions(P("src/f.txt")));
    QCOMPARE(KVReadTestFile(P("dest/tree/sub/deep.bin")).size(), 100000);
    // Links are copied as links, never into what they point to.
    QVERIFY(isLink(P("dest/tree/linkdir")));
    QCOMPARE(QFile::symLinkTarget(P("dest/tree/linkdir")), P("outside"));
    QVERIFY(isLink(P("dest/tree/dangling")));
    QCOMPARE(QDir(P("outside")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"secret"});
    QCOMPARE(job.Asker.Count(), 0);
}

void tst_KVFileOperation::rawByteNamesCopiedAndDeleted()
{
    // A name that is not valid UTF-8 must reach the same file, never a look-alike.
    QDir().mkpath(P("src/raw"));
    QDir().mkpath(P("dest"));
    const QByteArray rawName = KVEncodeName(P("src/raw")) + "/a\xff.txt";
    const int fd = ::open(rawName.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "raw", 3), ssize_t(3));
    ::close(fd);

    TJob copy(otCopy, {P("src/raw")}, P("dest"));
    QVERIFY(copy.Run());
    QCOMPARE(copy.Result(0), 0);
    struct stat st;
    QCOMPARE(::lstat((KVEncodeName(P("dest/raw")) + "/a\xff.txt").constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(3));

    TJob del(otDelete, {P("dest/raw")});
    QVERIFY(del.Run());
    QCOMPARE(del.Result(0), 0);
    QVERIFY(!QFileInfo::exists(P("dest/raw")));
    QCOMPARE(::lstat(rawName.constData(), &st), 0);
}

void tst_KVFileOperation::fileConflicts_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<qint64>("sourceTime"); // the target is at 1600000000
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("secondRun"); // the second entry was worked

    QTest::newRow("overwrite") << int(eaOverwrite) << "" << 1500000000LL << -2 << QByteArray("new") << true;
    QTest::newRow("skip") << int(eaSkip) << "" << 1700000000LL << -4 << QByteArray("old") << true;
    QTest::newRow("newer, source newer")
        << int(eaOverwriteNewer) << "" << 1700000000LL << -2 << QByteArray("new") << true;
    QTest::newRow("newer, source older")
        << int(eaOverwriteNewer) << "" << 1500000000LL << -4 << QByteArray("old") << true;
    QTest::newRow("newer, same time")
        << int(eaOverwriteNewer) << "" << 1600000000LL << -4 << QByteArray("old") << true;
    QTest::newRow("rename") << int(eaRename) << "renamed.txt" << 1500000000LL << -1 << QByteArray("old")
                            << true;
    QTest::newRow("cancel") << int(eaCancel) << "" << 1500000000LL << -7 << QByteArray("old") << false;
    QTest::newRow("no answer") << 0 << "" << 1500000000LL << -7 << QByteArray("old") << false;
}

void tst_KVFileOperation::fileConflicts()
{
    QFETCH(int, answer);
    QFETCH(QString, renameTo);
    QFETCH(qint64, sourceTime);
    QFETCH(int, result);
    QFETCH(QByteArray, target);
    QFETCH(bool, secondRun);
    KVWriteTestFile(P("src/f.txt"), "new");
    setMTime(P("src/f.txt"), sourceTime);
    KVWriteTestFile(P("src/g.txt"), "g");
    KVWriteTestFile(P("dest/f.txt"), "old");
    setMTime(P("dest/f.txt"), 1600000000);

    TJob job(otCopy, {P("src/f.txt"), P("src/g.txt")}, P("dest"));
    job.Asker.Push(answer);
    if (!renameTo.isEmpty()) job.Asker.Push(1, renameTo);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), result);
    QCOMPARE(KVReadTestFile(P("dest/f.txt")), target);
    QCOMPARE(job.Result(1), secondRun ? 0 : -7);
    if (!renameTo.isEmpty()) {
        QCOMPARE(KVReadTestFile(P("dest/") + renameTo), QByteArray("new"));
        QCOMPARE(job.Op.FDestNames.at(0), P("dest/") + renameTo);
        QCOMPARE(job.Kinds(), QList<TKVAskKind>({TKVAskKind::FileExists, TKVAskKind::Rename}));
    }
    // The request names both sides.
    const TKVAskRequest first = job.Asker.Requests().front();
    QCOMPARE(first.Source, P("src/f.txt"));
    QCOMPARE(first.Target, P("dest/f.txt"));
    // Nothing half-made is left in the target folder.
    for (const QString &n : QDir(P("dest")).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!n.endsWith(QLatin1String(".part")), qPrintable(n));
}

void tst_KVFileOperation::applyToAllSkipsFilesOnly()
{
    KVWriteTestFile(P("src/a"), "1");
    KVWriteTestFile(P("src/b"), "2");
    KVWriteTestFile(P("src/dir/c"), "3");
    KVWriteTestFile(P("dest/a"), "old");
    KVWriteTestFile(P("dest/b"), "old");
    KVWriteTestFile(P("dest/dir/c"), "old");
    TJob job(otCopy, {P("src/a"), P("src/b"), P("src/dir")}, P("dest"));
    job.Asker.Push(eaSkip, QString(), true); // first file conflict, apply to all
    job.Asker.Push(eaOverwrite);             // the folder conflict: merge
    QVERIFY(job.Run());
    QCOMPARE(job.Kinds(), QList<TKVAskKind>({TKVAskKind::FileExists, TKVAskKind::FileExists}));
    QCOMPARE(job.Asker.Requests().at(1).Data.value("folder").toBool(), true);
    QCOMPARE(job.Result(0), -4);
    QCOMPARE(job.Result(1), -4);
    // The file inside the merged folder met the remembered Skip.
    QCOMPARE(KVReadTestFile(P("dest/dir/c")), QByteArray("old"));
    QVERIFY(KVOpResult::IsSuccess(job.Result(2)) || job.Result(2) == -4);
}

void tst_KVFileOperation::copyOntoItself()
{
    KVWriteTestFile(P("d/f.txt"), "data");
    {
        // Overwrite is not allowed here: the answer becomes a skip and the file is untouched.
        TJob job(otCopy, {P("d/f.txt")}, P("d"));
        job.Asker.Push(eaOverwrite);
        QVERIFY(job.Run());
        QCOMPARE(job.Result(0), -4);
        QCOMPARE(KVReadTestFile(P("d/f.txt")), QByteArray("data"));
    }
    {
        TJob job(otCopy, {P("d/f.txt")}, P("d"));
        job.Asker.Push(eaRename);
        job.Asker.Push(1, "g.txt");
        QVERIFY(job.Run());
        QCOMPARE(job.Result(0), -1);
        QCOMPARE(KVReadTestFile(P("d/g.txt")), QByteArray("data"));
    }
    {
        // A rename refused (cancelled) brings the same conflict back; bad names are never used.
        TJob job(otCopy, {P("d/f.txt")}, P("d"));
        job.Asker.Push(eaRename);
        job.Asker.Push(2);
        job.Asker.Push(eaRename);
        job.Asker.Push(1, "../escape");
        job.Asker.Push(eaSkip);
        QVERIFY(job.Run());
        QCOMPARE(job.Asker.Count(), 5);
        QCOMPARE(job.Result(0), -4);
        QVERIFY(!exists(P("escape")));
    }
}

void tst_KVFileOperation::replaceFolderNeverDeletesTheSource()
{
    // Copying p/q/q into p meets p/q, which holds the source itself.
    KVWriteTestFile(P("p/q/q/precious"), "keep");
    KVWriteTestFile(P("other/x/new"), "x");
    KVWriteTestFile(P("p/x/old"), "old");
    TJob job(otCopy, {P("other/x"), P("p/q/q")}, P("p"));
    job.Asker.Push(eaReplaceFolder, QString(), true); // fine for the first conflict...
    job.Asker.Push(eaSkip);                           // ...the second is asked again
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), -3);
    QVERIFY(!exists(P("p/x/old")));
    QCOMPARE(job.Asker.Count(), 2);
    QCOMPARE(KVReadTestFile(P("p/q/q/precious")), QByteArray("keep"));
    QCOMPARE(job.Result(1), -4);

    // A forbidden answer given directly is not obeyed either.
    TJob again(otCopy, {P("p/q/q")}, P("p"));
    again.Asker.Push(eaReplaceFolder);
    QVERIFY(again.Run());
    QCOMPARE(KVReadTestFile(P("p/q/q/precious")), QByteArray("keep"));
    QCOMPARE(again.Result(0), -4);
}

void tst_KVFileOperation::replaceFolderAndMerge()
{
    KVWriteTestFile(P("src/d/new"), "n");
    KVWriteTestFile(P("dest/d/old"), "o");
    {
        TJob job(otCopy, {P("src/d")}, P("dest"));
        job.Asker.Push(eaOverwrite); // merge
        QVERIFY(job.Run());
        QCOMPARE(job.Result(0), 0);
        QVERIFY(exists(P("dest/d/old")) && exists(P("dest/d/new")));
    }
    {
        TJob job(otCopy, {P("src/d")}, P("dest"));
        job.Asker.Push(eaReplaceFolder);
        QVERIFY(job.Run());
        QCOMPARE(job.Result(0), -3);
        QVERIFY(!exists(P("dest/d/old")) && exists(P("dest/d/new")));
    }
    {
        TJob job(otCopy, {P("src/d")}, P("dest"));
        job.Asker.Push(eaRename);
        job.Asker.Push(1, "d2");
        QVERIFY(job.Run());
        QCOMPARE(job.Result(0), -1);
        QCOMPARE(job.Op.FDestNames.at(0), P("dest/d2"));
        QVERIFY(exists(P("dest/d2/new")));
    }
}

void tst_KVFileOperation::cancelledCopyLeavesNoPartialTarget_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("fresh target") << false;
    QTest::newRow("overwriting, old target kept") << true;
}

void tst_KVFileOperation::cancelledCopyLeavesNoPartialTarget()
{
    QFETCH(bool, overwrite);
    KVWriteTestFile(P("src/big"), QByteArray(40 * 1024 * 1024, 'b'));
    KVWriteTestFile(P("src/later"), "l");
    if (overwrite) KVWriteTestFile(P("dest/big"), "old target");
    QDir().mkpath(P("dest"));
    TJob job(otCopy, {P("src/big"), P("src/later")}, P("dest"));
    job.Asker.Push(eaOverwrite);
    // Cancel as soon as the first chunk has been written, as the progress window's Cancel does.
    job.Op.OnProgressStep = [&](const TKVProgressView &v) {
        if (v.Percent > 0) job.Op.SetCancel(true);
    };
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 1235);
    QCOMPARE(job.Result(1), -7);
    QCOMPARE(KVReadTestFile(P("dest/big")), overwrite ? QByteArray("old target") : QByteArray("<missing>"));
    QCOMPARE(QDir(P("dest")).entryList(QDir::Files | QDir::Hidden).size(), overwrite ? 1 : 0);
}

void tst_KVFileOperation::errorAndContinue_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<int>("third");
    QTest::newRow("yes goes on") << IDYES << 0;
    QTest::newRow("no stops") << IDNO << -7;
}

void tst_KVFileOperation::errorAndContinue()
{
    QFETCH(int, reply);
    QFETCH(int, third);
    KVWriteTestFile(P("src/a"), "a");
    KVWriteTestFile(P("src/c"), "c");
    QDir().mkpath(P("dest"));
    TJob job(otCopy, {P("src/a"), P("src/missing"), P("src/c")}, P("dest"));
    job.Asker.Push(1);     // the error box
    job.Asker.Push(reply); // keep going?
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 2); // not found
    QCOMPARE(job.Result(2), third);
    const auto req = job.Asker.Requests();
    QCOMPARE(int(req.size()), 2);
    QCOMPARE(req[0].Data.value("ask").toBool(), false);
    QCOMPARE(req[0].Data.value("code").toInt(), 2);
    QCOMPARE(req[1].Data.value("ask").toBool(), true);
    QVERIFY(req[1].Text.startsWith(P("src/missing")));
}

void tst_KVFileOperation::moveWithinDevice()
{
    KVWriteTestFile(P("src/file"), QByteArray(1000000, 'f'));
    KVWriteTestFile(P("src/dir/inner"), "i");
    QDir().mkpath(P("dest"));
    struct stat before;
    ::lstat(QFile::encodeName(P("src/file")).constData(), &before);
    TJob job(otMove, {P("src/file"), P("src/dir")}, P("dest"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    // One rename each: counted as 4000 bytes and one file, whatever the size.
    QCOMPARE(job.Op.Counter().FTotalBytes, quint64(8000));
    QCOMPARE(job.Op.Counter().FTotalCount, 2);
    struct stat after;
    ::lstat(QFile::encodeName(P("dest/file")).constData(), &after);
    QCOMPARE(after.st_ino, before.st_ino);
    QVERIFY(!exists(P("src/file")) && !exists(P("src/dir")));
    QCOMPARE(KVReadTestFile(P("dest/dir/inner")), QByteArray("i"));

    // Never over an existing name: the conflict is asked, and Skip leaves both.
    KVWriteTestFile(P("src/file"), "second");
    TJob again(otMove, {P("src/file")}, P("dest"));
    again.Asker.Push(eaSkip);
    QVERIFY(again.Run());
    QCOMPARE(again.Result(0), -4);
    QCOMPARE(KVReadTestFile(P("src/file")), QByteArray("second"));
    QCOMPARE(KVReadTestFile(P("dest/file")).size(), 1000000);
}

void tst_KVFileOperation::moveAcrossDevices()
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    KVWriteTestFile(P("src/tree/a"), QByteArray(300000, 'a'));
    KVWriteTestFile(P("src/tree/sub/b"), "b");
    KVWriteTestFile(P("src/tree/sub/keep"), "keep");
    QVERIFY(QFile::link(QStringLiteral("../a"), P("src/tree/sub/link")));
    KVWriteTestFile(P("src/single"), "s");
    KVWriteTestFile(shm.path() + "/tree/sub/keep", "there already");
    TJob job(otMove, {P("src/tree"), P("src/single")}, shm.path());
    job.Asker.Push(eaOverwrite); // merge into the existing folder
    job.Asker.Push(eaSkip);      // keep the existing file
    QVERIFY(job.Run());
    QCOMPARE(job.Result(1), 0);
    QCOMPARE(KVReadTestFile(shm.path() + "/tree/a").size(), 300000);
    QCOMPARE(KVReadTestFile(shm.path() + "/tree/sub/b"), QByteArray("b"));
    QVERIFY(isLink(shm.path() + "/tree/sub/link"));
    QCOMPARE(KVReadTestFile(shm.path() + "/tree/sub/keep"), QByteArray("there already"));
    QCOMPARE(KVReadTestFile(shm.path() + "/single"), QByteArray("s"));
    // Moved files are gone from the source; the skipped one keeps its folders.
    QVERIFY(!exists(P("src/tree/a")) && !exists(P("src/tree/sub/b")) && !exists(P("src/tree/sub/link")));
    QCOMPARE(KVReadTestFile(P("src/tree/sub/keep")), QByteArray("keep"));
    QVERIFY(!exists(P("src/single")));
}

void tst_KVFileOperation::moveMergeRemovesEmptiedSource()
{
    KVWriteTestFile(P("src/d/x"), "x");
    KVWriteTestFile(P("src/d/e/y"), "y");
    KVWriteTestFile(P("dest/d/z"), "z");
    TJob job(otMove, {P("src/d")}, P("dest"));
    job.Asker.Push(eaOverwrite);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QVERIFY(!exists(P("src/d")));
    QVERIFY(exists(P("dest/d/x")) && exists(P("dest/d/e/y")) && exists(P("dest/d/z")));
}

void tst_KVFileOperation::deleteProtectedItems_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<int>("result");
    QTest::newRow("all once") << 0 << QList<int>{daAll} << 1 << true << 0;
    QTest::newRow("no confirmation option") << int(ofNoDelConfirm) << QList<int>{} << 0 << true << 0;
    QTest::newRow("closed cancels") << 0 << QList<int>{daCancel} << 1 << false << 1223;
}

void tst_KVFileOperation::deleteProtectedItems()
{
    QFETCH(int, options);
    QFETCH(QList<int>, answers);
    QFETCH(int, asked);
    QFETCH(bool, gone);
    QFETCH(int, result);
    KVWriteTestFile(P("ro"), "r");
    ::chmod(QFile::encodeName(P("ro")).constData(), 0444);
    KVWriteTestFile(P("d/.hidden"), "h");
    KVWriteTestFile(P("d/.hdir/x"), "x");
    TJob job(otDelete, {P("ro"), P("d")}, QString(), options);
    for (int a : answers)
        job.Asker.Push(a);
    QVERIFY(job.Run());
    QCOMPARE(job.Asker.Count(), asked);
    QCOMPARE(!exists(P("ro")), gone);
    QCOMPARE(!exists(P("d")), gone);
    QCOMPARE(job.Result(0), result);
    QCOMPARE(job.Result(1), gone ? 0 : -7);
    if (asked) QCOMPARE(job.Asker.Requests().front().Source, P("ro"));
}

void tst_KVFileOperation::deleteExcludedKeepFolderAndLinks()
{
    KVWriteTestFile(P("d/a"), "a");
    KVWriteTestFile(P("d/sub/Desktop.INI"), "keep");
    KVWriteTestFile(P("k/x"), "x");
    KVWriteTestFile(P("k/s/y"), "y");
    KVWriteTestFile(P("target/t"), "t");
    KVWriteTestFile(P("l/plain"), "p");
    QVERIFY(QFile::link(P("target"), P("l/link")));
    TJob excluding(otDelete, {P("d")}, QString(), ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    excluding.Op.FExcludeNames = {QStringLiteral("desktop.ini")};
    QVERIFY(excluding.Run());
    // Excluded names keep their folders; the listed folder reports it is not empty.
    QVERIFY(exists(P("d/sub/Desktop.INI")));
    QVERIFY(!exists(P("d/a")));
    QCOMPARE(excluding.Result(0), 145);

    TJob job(otDelete, {P("d"), P("k"), P("l")}, QString(),
             ofNoAskContinue | ofNoErrorBox | ofKeepFolder | ofNoDelConfirm);
    QVERIFY(job.Run());
    QCOMPARE(job.Asker.Count(), 0);
    // The listed folder is kept, all inside it goes.
    QCOMPARE(job.Result(1), 0);
    QVERIFY(exists(P("k")));
    QCOMPARE(QDir(P("k")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 0);
    // A link inside is removed as a link; what it points to stays.
    QCOMPARE(job.Result(2), 0);
    QVERIFY(!exists(P("l/link")));
    QCOMPARE(KVReadTestFile(P("target/t")), QByteArray("t"));
}

void tst_KVFileOperation::recycle()
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    QDir().mkpath(P("xdg"));
    KVWriteTestFile(P("bin/one"), "1");
    KVWriteTestFile(P("bin/two"), "2");
    KVWriteTestFile(P("single"), "s");
    TJob job(otDelete, {P("bin"), P("single"), P("missing")}, QString(), ofRecycle);
    job.Asker.Push(1); // the failure of the missing one is shown
    QVERIFY(job.Run());
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    QVERIFY(job.Result(2) > 0);
    QVERIFY(!exists(P("bin")) && !exists(P("single")));
    // Each file is its own item in the Trash; folders are not.
    QStringList trashed = QDir(P("xdg/Trash/files")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    trashed.sort();
    QCOMPARE(trashed, QStringList({"one", "single", "two"}));
    QCOMPARE(job.Asker.Count(), 1);
    QCOMPARE(job.Asker.Requests().front().Kind, TKVAskKind::ErrorContinue);
}

void tst_KVFileOperation::shred()
{
    KVWriteTestFile(P("s/victim"), QByteArray(100000, 'S'));
    // A second name of the same file shows what happened to its blocks.
    QVERIFY(::link(QFile::encodeName(P("s/victim")).constData(),
                   QFile::encodeName(P("witness")).constData()) == 0);
    TJob job(otDelete, {P("s/victim")}, QString(), ofShred);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QVERIFY(!exists(P("s/victim")));
    QCOMPARE(QDir(P("s")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
    QCOMPARE(QFileInfo(P("witness")).size(), 0);
    QCOMPARE(job.Op.Counter().FTotalBytes, quint64(100000));
    QCOMPARE(job.Percents().last(), 100);
}

void tst_KVFileOperation::shredFailureAndCancel()
{
    // Not a regular file: nothing can be overwritten, so it stays and the failure is shown.
    QVERIFY(::mkfifo(QFile::encodeName(P("fifo")).constData(), 0644) == 0);
    {
        TJob job(otDelete, {P("fifo")}, QString(), ofShred);
        job.Asker.Push(1);
        QVERIFY(job.Run());
        QVERIFY(job.Result(0) > 0);
        QVERIFY(exists(P("fifo")));
        QCOMPARE(job.Asker.Count(), 1);
    }
    // Cancelled after the first block: the file stays with 1223.
    KVWriteTestFile(P("big"), QByteArray(1000000, 'B'));
    TJob job(otDelete, {P("big"), P("after")}, QString(), ofShred);
    KVWriteTestFile(P("after"), "a");
    job.Op.OnProgressStep = [&](const TKVProgressView &v) {
        if (v.Percent > 0) job.Op.SetCancel(true);
    };
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 1223);
    QCOMPARE(job.Result(1), -7);
    QVERIFY(exists(P("big")) && exists(P("after")));
}

void tst_KVFileOperation::progressSteps()
{
    for (int i = 0; i < 7; ++i)
        KVWriteTestFile(P("seven/f%1").arg(i), QByteArray(1000 * (i + 1), 'x'));
    KVWriteTestFile(P("dest/seven/f2"), "exists");
    TJob copy(otCopy, {P("seven")}, P("dest"));
    copy.Asker.Push(eaOverwrite); // merge
    copy.Asker.Push(eaSkip);      // a skipped file, then copied ones
    QVERIFY(copy.Run());
    const QStringList counts = copy.Counts();
    QCOMPARE(counts.first(), QStringLiteral("(7)"));
    QCOMPARE(counts.last(), QStringLiteral("(1)"));
    const QList<int> p = copy.Percents();
    QVERIFY(!p.isEmpty());
    QCOMPARE(p.last(), 100);
    QVERIFY2(std::is_sorted(p.begin(), p.end()), "the bar went back");

    // A plain delete of 10 files moves in steps of 10 and never tells bytes left.
    for (int i = 0; i < 10; ++i)
        KVWriteTestFile(P("ten/f%1").arg(i), "x");
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten.append(P("ten/f%1").arg(i));
    TJob del(otDelete, ten);
    QVERIFY(del.Run());
    QCOMPARE(del.Percents(), QList<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    for (const auto &s : del.Steps)
        QVERIFY(s.Remaining.isEmpty() && s.To.isEmpty());

    // Only empty files: a byte total of 0 never moves the bar.
    KVWriteTestFile(P("empty/a"), "");
    KVWriteTestFile(P("empty/b"), "");
    TJob zero(otCopy, {P("empty/a"), P("empty/b")}, P("zero"));
    QDir().mkpath(P("zero"));
    QVERIFY(zero.Run());
    QCOMPARE(zero.Result(0), 0);
    QVERIFY(zero.Percents().isEmpty());
}

void tst_KVFileOperation::largeSparseFileCounted()
{
    QDir().mkpath(P("sparse"));
    QFile f(P("sparse/huge"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(5LL * 1024 * 1024 * 1024));
    f.close();
    // The destination folder cannot be made, so nothing is copied; the count is what matters.
    TJob job(otCopy, {P("sparse")}, P("no/such/folder"));
    job.Asker.Push(1);
    QVERIFY(job.Run());
    QCOMPARE(job.Op.Counter().FTotalBytes, quint64(5LL * 1024 * 1024 * 1024));
    QCOMPARE(job.Op.Counter().FTotalCount, 1);
    QCOMPARE(job.Result(0), 2);
}

QTEST_MAIN(tst_KVFileOperation)
#include "tst_KVFileOperation.moc"
