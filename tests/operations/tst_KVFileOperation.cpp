#include "controls/KVLabelMarkup.h"
#include "core/KVAsker.h"
#include "core/KVMessages.h"
#include "core/KVProgressSink.h"
#include "core/formMsgBox.h"
#include "operations/KVExistsRules.h"
#include "operations/KVFileOperation.h"
#include "operations/KVPartNames.h"
#include "panes/tree/KVFolderTreeView.h"
#include "panes/tree/formFolderTree.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestChild.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestGuard.h"
#include "support/KVTestJob.h"
#include "support/KVTestModal.h"
#include "support/KVTestMounts.h"
#include "support/KVTestProgressSink.h"
#include "support/KVTestWait.h"
#include "support/KVTreeTestDrive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>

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

// A job over the given sources with a scripted asker; no window. It keeps the progress steps.
struct TJob : TKVTestJob
{
    std::vector<TKVProgressView> Steps;
    QMutex StepsLock;

    TJob(TKVOperationType Type, const QStringList &Sources, const QString &Dest = QString(), int Options = 0)
        : TKVTestJob(Type, Sources, Options)
    {
        Op.FDestPath = Dest;
        Op.OnProgressStep = [this](const TKVProgressView &v) {
            QMutexLocker lock(&StepsLock);
            Steps.push_back(v);
        };
    }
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

struct stat statOf(const QString &Path)
{
    struct stat st = {};
    if (::lstat(KVEncodeName(Path).constData(), &st) != 0) st.st_mode = 0;
    return st;
}

qint64 mtimeOf(const QString &Path)
{
    return qint64(statOf(Path).st_mtim.tv_sec);
}

// Entries of a folder, hidden ones included.
QStringList entriesOf(const QString &Folder)
{
    QStringList names =
        QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A file of Size bytes with a few bytes of data at each of Offsets and holes everywhere else.
void writeSparse(const QString &Path, qint64 Size, const QList<QPair<qint64, QByteArray>> &Data)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    const int fd = ::open(QFile::encodeName(Path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    for (const auto &d : Data)
        QCOMPARE(::pwrite(fd, d.second.constData(), size_t(d.second.size()), off_t(d.first)),
                 ssize_t(d.second.size()));
    QCOMPARE(::ftruncate(fd, off_t(Size)), 0);
    ::close(fd);
}

QByteArray readAt(const QString &Path, qint64 Offset, int Length)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(Offset)) return "<missing>";
    return f.read(Length);
}

// A chain of folders whose full path is longer than the system takes in one call, with a file at
// its bottom; made and checked one folder at a time.
QStringList deepNames()
{
    QStringList names;
    for (int i = 0; i < 24; ++i)
        names << QStringLiteral("level%1-").arg(i, 2, 10, QLatin1Char('0')) + QString(200, QLatin1Char('d'));
    return names;
}

bool makeDeep(const QString &Root, const QByteArray &Content)
{
    int fd = ::open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY);
    for (const QString &name : deepNames()) {
        const QByteArray n = QFile::encodeName(name);
        if (fd < 0 || ::mkdirat(fd, n.constData(), 0755) != 0) return false;
        const int next = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    const int file = ::openat(fd, "bottom", O_CREAT | O_WRONLY, 0644);
    ::close(fd);
    const bool ok = file >= 0 && ::write(file, Content.constData(), size_t(Content.size())) == Content.size();
    ::close(file);
    return ok;
}

// The bottom file's content, or "<missing>".
QByteArray readDeep(const QString &Root)
{
    int fd = ::open(QFile::encodeName(Root).constData(), O_RDONLY | O_DIRECTORY);
    for (const QString &name : deepNames()) {
        const int next =
            fd < 0 ? -1 : ::openat(fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) ::close(fd);
        fd = next;
    }
    const int file = fd < 0 ? -1 : ::openat(fd, "bottom", O_RDONLY);
    if (fd >= 0) ::close(fd);
    if (file < 0) return "<missing>";
    char buffer[256];
    const ssize_t n = ::read(file, buffer, sizeof buffer);
    ::close(file);
    return n < 0 ? "<unreadable>" : QByteArray(buffer, int(n));
}

// The error boxes a job showed, by their codes.
QList<int> errorCodes(const TKVScriptedAsker &Asker)
{
    QList<int> codes;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && !r.Data.value("ask").toBool())
            codes << r.Data.value("code").toInt();
    return codes;
}

// The notices a job gave (a word on something it went on without), by their codes.
QList<int> noticeCodes(const TKVScriptedAsker &Asker)
{
    QList<int> codes;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && r.Data.value("notice").toBool())
            codes << r.Data.value("code").toInt();
    return codes;
}

// The failures a job told (its notices aside): "source: text" each.
QStringList failuresTold(const TKVScriptedAsker &Asker)
{
    QStringList told;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && !r.Data.value("ask").toBool() &&
            !r.Data.value("notice").toBool())
            told << r.Source + ": " + r.Text;
    return told;
}

// The texts of the notices a job gave.
QStringList noticeTexts(const TKVScriptedAsker &Asker)
{
    QStringList texts;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && r.Data.value("notice").toBool()) texts << r.Text;
    return texts;
}

// The temporary names of the program's own pattern in a folder.
QStringList stickPartNames(const QString &Folder)
{
    return QDir(Folder).entryList({QStringLiteral(".kv-*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The records of temporary names that are kept (the records' lock file aside).
QStringList keptPartRecords()
{
    QStringList records = QDir(KVPartRecordFolder()).entryList(QDir::Files | QDir::Hidden);
    records.removeAll(QStringLiteral("lock"));
    return records;
}

// Where a file that should be in one place is, for a failure's message: "present at dest,
// missing at src".
QString whereIs(bool AtDest, bool AtSource)
{
    return QStringLiteral("%1 at dest, %2 at src")
        .arg(AtDest ? "present" : "missing", AtSource ? "present" : "missing");
}

// The sources the error boxes of a job named, sorted.
QStringList errorSources(const TKVScriptedAsker &Asker)
{
    QStringList sources;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && !r.Data.value("ask").toBool()) sources << r.Source;
    sources.sort();
    return sources;
}

} // namespace

class tst_KVFileOperation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void jobNumbersAndList();
    void completionMessage();
    void progressSinkFollowsTheJob_data();
    void progressSinkFollowsTheJob();
    void copyKeepsLinksModesAndTimes();
    void rawByteNamesCopiedAndDeleted();
    void fileConflicts_data();
    void fileConflicts();
    void applyToAllSkipsFilesOnly();
    void twoSourcesOntoOneName();
    void fileTakingANameInAFreshFolderIsKept();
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
    void deleteWalkStaysInTheFoldersItOpened();
    void deleteTakesTheTreeAsTheWalkFindsIt();
    void removePoolReportsEachFile();
    void filesRemovedAheadStopAtAQuestion_data();
    void filesRemovedAheadStopAtAQuestion();
    void keptListingsAreBounded();
    void recycle();
    void shred();
    void shredFailureAndCancel();
    void progressSteps();
    void largeSparseFileCounted();
    void linkOntoItsTargetKeepsTheData_data();
    void linkOntoItsTargetKeepsTheData();
    void bindMountsAreSeenThrough();
    void replaceFolderKeepsTheOldOneUntilTheNewIsWhole_data();
    void replaceFolderKeepsTheOldOneUntilTheNewIsWhole();
    void killedCopyLeavesNoFileUnderItsName_data();
    void killedCopyLeavesNoFileUnderItsName();
    void treeWindowDeletesThroughTheDeleteEngine();
    void trailingSlashNamesTheEntryItself();
    void setIdBitsOnlyWithTheirOwner();
    void trashTakesTheSelectedBytesOrNothing();
    void trashJobLeavesTheTrashAlone_data();
    void trashJobLeavesTheTrashAlone();
    void itemLeavingTheTrashTakesItsRecord_data();
    void itemLeavingTheTrashTakesItsRecord();
    void folderPastThePathLimitIsCopiedAndDeleted();
    void unreadableFolderIsReported();
    void deleteStopsAtOtherFileSystems_data();
    void deleteStopsAtOtherFileSystems();
    void ownerDeletesHisReadOnlyFolders_data();
    void ownerDeletesHisReadOnlyFolders();
    void folderIntoItselfIsRefused_data();
    void folderIntoItselfIsRefused();
    void sparseFilesKeepTheirHoles_data();
    void sparseFilesKeepTheirHoles();
    void moveBetweenTwoMountsOfOneFileSystem();
    void folderTimesSurviveAMoveAcrossFileSystems();
    void batchNamesEachFileOnlyAfterItsFlush_data();
    void batchNamesEachFileOnlyAfterItsFlush();
    void batchFailingHalfWayLosesNothing_data();
    void batchFailingHalfWayLosesNothing();
    void moveStoppedAsAFileGetsItsName_data();
    void moveStoppedAsAFileGetsItsName();
    void moveKeepsASourceChangedAfterItsCopy_data();
    void moveKeepsASourceChangedAfterItsCopy();
    void moveNeverRemovesThroughAFolderSwappedForALink();
    void waitingCopiesStayInTheirFolder_data();
    void waitingCopiesStayInTheirFolder();
    void moveTellsEverySourceThatStays_data();
    void moveTellsEverySourceThatStays();
    void moveTakesEveryNameOfAHardLinkedFile_data();
    void moveTakesEveryNameOfAHardLinkedFile();
    void copyOntoDrivesWithoutLinks_data();
    void copyOntoDrivesWithoutLinks();
    void caseTwinsOntoAStickAreAsked_data();
    void caseTwinsOntoAStickAreAsked();
    void fullStickIsToldAsFull_data();
    void fullStickIsToldAsFull();
    void moveIntoADropBox_data();
    void moveIntoADropBox();
    void folderIntoABindMountOfItsChildIsRefused_data();
    void folderIntoABindMountOfItsChildIsRefused();
    void fileTooLargeForTheDriveIsToldInWords();
    void pulledStickIsToldAndClearedOnReturn_data();
    void pulledStickIsToldAndClearedOnReturn();
    void nameTheDriveRefusesBlamesNoSource_data();
    void nameTheDriveRefusesBlamesNoSource();
    void timesKeptWhereNamingStampsThem_data();
    void timesKeptWhereNamingStampsThem();
    void stickKeepsWhatMovesOnIt_data();
    void stickKeepsWhatMovesOnIt();

private:
    QTemporaryDir FDir;
    // The folder a test works in: its own, or the one its parent handed to a child.
    QString Root() const { return KVTestChild::InChild() ? KVTestChild::Folder() : FDir.path(); }
    QString P(const QString &Rel) const { return Root() + QLatin1Char('/') + Rel; }
};

void tst_KVFileOperation::init()
{
    // A child works in its parent's folder, made ready by the parent.
    if (KVTestChild::InChild()) return;
    QVERIFY(FDir.isValid());
    // Names Qt cannot spell and folders left without permissions go too.
    RemoveDirectoryRecursive(FDir.path(), true);
    QDir().mkpath(FDir.path());
}

void tst_KVFileOperation::jobNumbersAndList()
{
    TKVOperations list;
    auto ownedA = std::make_unique<TKVFileOperation>(nullptr, nullptr);
    TKVFileOperation *a = ownedA.get();
    list.Add(std::move(ownedA));
    auto ownedB = std::make_unique<TKVFileOperation>(nullptr, nullptr);
    TKVFileOperation *b = ownedB.get();
    list.Add(std::move(ownedB));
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
        KV_TRY_COMPARE(got.size(), int(type) + 1);
        QCOMPARE(got.last().first, quintptr(static_cast<TKVBaseOperation *>(&job.Op)));
        QCOMPARE(got.last().second, qintptr(type));
        QDir(P("dest")).removeRecursively();
    }
}

void tst_KVFileOperation::progressSinkFollowsTheJob_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("whole job") << 0;
    QTest::newRow("cancelled from the sink") << 1;
}

void tst_KVFileOperation::progressSinkFollowsTheJob()
{
    QFETCH(int, cancelAt);
    QTemporaryDir dir;
    const QString src = dir.path() + "/src", dest = dir.path() + "/dest";
    QDir().mkpath(src);
    QDir().mkpath(dest);
    for (const char *name : {"a", "b", "c"})
        KVWriteTestFile(src + "/" + name, QByteArray(1000, name[0]));
    auto sink = std::make_shared<TKVScriptedProgressSink>();
    sink->CancelAt(cancelAt);
    {
        TJob job(otCopy, {src + "/a", src + "/b", src + "/c"}, dest);
        job.Op.FProgress = sink;
        QVERIFY(job.Run());
        QCOMPARE(sink->Begins().size(), size_t(1));
        const TKVProgressStart begun = sink->Begins()[0];
        QCOMPARE(begun.Kind, TKVProgressKind::FileJob);
        QCOMPARE(begun.Caption, QStringLiteral("Copying..."));
        QCOMPARE(begun.Preparing, QStringLiteral("Preparing for copying file/folder(s)"));
        QVERIFY(begun.Token);
        // The sink keeps the job's token until the job is freed.
        QCOMPARE(sink->Ends(), 0);
        QStringList names;
        for (const TKVProgressView &view : sink->Updates())
            if (!view.FileName.isEmpty()) names << view.FileName;
        if (cancelAt == 0) {
            QCOMPARE(names, QStringList({"a", "b", "c"}));
            QCOMPARE(sink->Updates().back().Done, 3000);
            QCOMPARE(sink->Updates().back().Total, 3000);
            QCOMPARE(sink->Updates().back().Percent, 100);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(job.Result(i), 0);
        } else {
            // Cancelled at the first file's start: the entries after it are never begun.
            QCOMPARE(names, QStringList{"a"});
            QCOMPARE(job.Result(1), KVOpResult::NotProcessed);
            QCOMPARE(job.Result(2), KVOpResult::NotProcessed);
            QVERIFY(!QFile::exists(dest + "/b"));
        }
    }
    QCOMPARE(sink->Ends(), 1);
    QCOMPARE(sink->Stray(), 0);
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

void tst_KVFileOperation::twoSourcesOntoOneName()
{
    // The first copy may still wait for the disk when the second one comes: it counts as there.
    KVWriteTestFile(P("src/a"), "first");
    KVWriteTestFile(P("src/b"), "second");
    QDir().mkpath(P("dest"));
    TJob job(otCopy, {P("src/a"), P("src/b")}, QString(), ofDestNames);
    job.Op.FDestNames = {P("dest/x"), P("dest/x")};
    job.Asker.Push(eaSkip);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), -4);
    QCOMPARE(job.Kinds(), QList<TKVAskKind>{TKVAskKind::FileExists});
    QCOMPARE(KVReadTestFile(P("dest/x")), QByteArray("first"));
}

void tst_KVFileOperation::fileTakingANameInAFreshFolderIsKept()
{
    // Another program writes a file into a folder the copy has just made, under a name the copy
    // is about to give: that file stays as it is, and the copy says it failed there.
    KVWriteTestFile(P("src/t/sub/a"), "ours");
    KVWriteTestFile(P("src/t/sub/b"), "b");
    QDir().mkpath(P("dest"));
    TJob job(otCopy, {P("src/t")}, P("dest"), ofNoAskContinue | ofNoErrorBox);
    job.Asker.Push(eaSkip);
    bool wrote = false;
    job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &Dest) {
        if (Source.endsWith(QStringLiteral("/a"))) wrote = KVWriteTestFile(Dest, "theirs");
    };
    QVERIFY(job.Run());
    QVERIFY(wrote);
    QCOMPARE(KVReadTestFile(P("dest/t/sub/a")), QByteArray("theirs"));
    QCOMPARE(KVReadTestFile(P("dest/t/sub/b")), QByteArray("b"));
    QCOMPARE(job.Result(0), int(KVOpResult::FolderPartial));
    QCOMPARE(entriesOf(P("dest/t/sub")), (QStringList{"a", "b"}));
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
    // Excluded names keep their folders, and the listed folder says so, whichever entry came last.
    QVERIFY(exists(P("d/sub/Desktop.INI")));
    QVERIFY(!exists(P("d/a")));
    QCOMPARE(excluding.Result(0), int(KVOpResult::Excluded));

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

void tst_KVFileOperation::deleteWalkStaysInTheFoldersItOpened()
{
    // A folder swapped for a link while its files go: the rest goes from the folder that was
    // listed, never from where the link leads.
    KVWriteTestFile(P("top/b/x1"), "1");
    KVWriteTestFile(P("top/b/x2"), "2");
    KVWriteTestFile(P("outside/x1"), "keep");
    KVWriteTestFile(P("outside/x2"), "keep");
    TJob swap(otDelete, {P("top")}, QString(), ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    bool swapped = false;
    swap.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &) {
        if (swapped || !Source.startsWith(P("top/b/"))) return;
        swapped = QFile::rename(P("top/b"), P("moved")) && QFile::link(P("outside"), P("top/b"));
    };
    QVERIFY(swap.Run());
    QVERIFY(swapped);
    QCOMPARE(KVReadTestFile(P("outside/x1")), QByteArray("keep"));
    QCOMPARE(KVReadTestFile(P("outside/x2")), QByteArray("keep"));
    QCOMPARE(entriesOf(P("moved")), QStringList());
    // The link in the folder's place is no folder it emptied: the top folder stays, reported.
    QVERIFY(swap.Result(0) > 0);
    QVERIFY(isLink(P("top/b")));

    // Deeper than the walk holds folders open: it takes back those it let go on its way up, and all
    // of it goes.
    QString deep = P("deep");
    for (int i = 0; i < 100; ++i) {
        deep += QStringLiteral("/d");
        if (i % 40 == 0) KVWriteTestFile(deep + QStringLiteral("/f"), "f");
    }
    KVWriteTestFile(deep + QStringLiteral("/bottom"), "b");
    TJob del(otDelete, {P("deep")}, QString(), ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    QVERIFY(del.Run());
    QCOMPARE(del.Result(0), 0);
    QVERIFY(!exists(P("deep")));
    QCOMPARE(del.Op.Counter().FTotalCount, 4);
}

void tst_KVFileOperation::deleteTakesTheTreeAsTheWalkFindsIt()
{
    // Every source is counted before the first goes. Files that come into folders the walk has not
    // reached yet go with them; a file that another hand removed meanwhile is no failure.
    KVWriteTestFile(P("first/f"), "f");
    KVWriteTestFile(P("top/sub/gone"), "g");
    KVWriteTestFile(P("top/sub/listed"), "l");
    TJob job(otDelete, {P("first"), P("top")}, QString(), ofNoDelConfirm);
    bool changed = false;
    job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &) {
        if (changed || Source != P("first/f")) return;
        changed = KVWriteTestFile(P("top/late"), "1") && KVWriteTestFile(P("top/sub/late"), "2") &&
                  KVWriteTestFile(P("top/sub/new/deeper"), "3") && QFile::remove(P("top/sub/gone"));
    };
    QVERIFY(job.Run());
    QVERIFY(changed);
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    QVERIFY(!exists(P("first")) && !exists(P("top")));
    QCOMPARE(job.Asker.Count(), 0);
}

void tst_KVFileOperation::removePoolReportsEachFile()
{
    // One file gone before its batch: it fails, what was tried is gone, what was not is still there.
    constexpr int files = 300;
    for (int i = 0; i < files; ++i)
        KVWriteTestFile(P("many/f%1").arg(i), "x");
    TKVOpenFolder open;
    QVERIFY(open.Open(P("many"), nullptr, 0, true));
    std::vector<size_t> ks(open.Count());
    std::iota(ks.begin(), ks.end(), size_t(0));
    const size_t failing = ks.size() / 3;
    QVERIFY(QFile::remove(open.PathOf(P("many"), failing)));
    std::vector<quint32> errors(ks.size());
    TKVRemovePool pool(3);
    pool.Remove(open, ks.data(), errors.data(), ks.size());
    QCOMPARE(errors[failing], quint32(KVError::FileNotFound));
    for (size_t k = 0; k < ks.size(); ++k)
        if (k != failing)
            QVERIFY2(errors[k] == TKVRemovePool::NotTried
                         ? exists(open.PathOf(P("many"), k))
                         : errors[k] == 0 && !exists(open.PathOf(P("many"), k)),
                     qPrintable(open.Name(k)));

    // The pool serves the next batch: the rest goes.
    std::vector<size_t> left;
    for (size_t k = 0; k < ks.size(); ++k)
        if (errors[k] == TKVRemovePool::NotTried) left.push_back(k);
    pool.Remove(open, left.data(), errors.data(), left.size());
    QVERIFY(std::all_of(errors.begin(), errors.begin() + qsizetype(left.size()),
                        [](quint32 E) { return E == 0; }));
    QCOMPARE(entriesOf(P("many")), QStringList());
}

void tst_KVFileOperation::filesRemovedAheadStopAtAQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("protectedGone");
    QTest::addColumn<bool>("laterGone");
    QTest::newRow("cancel keeps it and all after it") << int(daCancel) << false << false;
    QTest::newRow("no keeps it only") << int(daNo) << false << true;
    QTest::newRow("yes takes all") << int(daYes) << true << true;
}

void tst_KVFileOperation::filesRemovedAheadStopAtAQuestion()
{
    // Files of a folder go several at once, yet a file that needs a question is met in its turn:
    // nothing after it goes before the answer, and the progress still counts every file.
    QFETCH(int, answer);
    QFETCH(bool, protectedGone);
    QFETCH(bool, laterGone);
    TKVOpenFolder::AllRemovalsWait = true;
    const auto restore = qScopeGuard([] { TKVOpenFolder::AllRemovalsWait = false; });
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        KVWriteTestFile(P("q/f%1").arg(i, 2, 10, QChar(u'0')), "x");
    // The walk's order: the protected file sits in its middle.
    TKVOpenFolder listed;
    QVERIFY(listed.Open(P("q"), nullptr, lfInodeOrder, false));
    QStringList order;
    for (size_t k = 0; k < listed.Count(); ++k)
        order << P("q/") + listed.Name(k);
    const int at = files / 2;
    ::chmod(QFile::encodeName(order[at]).constData(), 0444);
    TJob job(otDelete, {P("q")}, QString(), ofNoAskContinue);
    job.Asker.Push(answer);
    QVERIFY(job.Run());
    QCOMPARE(job.Asker.Count(), 1);
    QCOMPARE(job.Asker.Requests().front().Source, order[at]);
    for (int i = 0; i < files; ++i)
        QVERIFY2(exists(order[i]) == (i < at    ? false
                                      : i == at ? !protectedGone
                                                : !laterGone),
                 qPrintable(order[i]));
    if (answer == daYes) {
        QVERIFY(!exists(P("q")));
        QCOMPARE(job.Counts().size(), files);
        QCOMPARE(job.Counts().last(), QStringLiteral("(1)"));
        QCOMPARE(job.Percents().last(), 100);
    }
}

void tst_KVFileOperation::keptListingsAreBounded()
{
    // Two folders' listings, each found again by its folder's identity only; a bound that holds
    // one keeps the first and refuses the second, which the walk then lists itself.
    KVWriteTestFile(P("a/x"), "x");
    KVWriteTestFile(P("a/y"), "y");
    KVWriteTestFile(P("b/z"), "z");
    TKVOpenFolder a, b;
    QVERIFY(a.Open(P("a"), nullptr, 0, true));
    QVERIFY(b.Open(P("b"), nullptr, 0, true));
    const TKVListing listedA = a.Listing(), listedB = b.Listing();
    TKVKeptListings kept(listedA.Bytes());
    QVERIFY(kept.Keep(a.Listing()));
    QVERIFY(!kept.Keep(b.Listing()));
    QCOMPARE(b.Listing().Entries.size(), size_t(1)); // refused: left with its owner
    QCOMPARE(kept.Bytes(), listedA.Bytes());
    TKVListing out;
    QVERIFY(!kept.Take(listedB.Device, listedB.Inode, out));
    QVERIFY(kept.Take(listedA.Device, listedA.Inode, out));
    QCOMPARE(out.Names, listedA.Names);
    QCOMPARE(kept.Bytes(), size_t(0));
    QVERIFY(!kept.Take(listedA.Device, listedA.Inode, out)); // taken once

    // One folder counted twice (a source inside another) is kept once, and counted once.
    TKVKeptListings roomy(size_t(1) << 20);
    TKVOpenFolder first, second;
    QVERIFY(first.Open(P("a"), nullptr, 0, true) && second.Open(P("a"), nullptr, 0, true));
    QVERIFY(roomy.Keep(first.Listing()));
    QVERIFY(!roomy.Keep(second.Listing()));
    QCOMPARE(roomy.Bytes(), listedA.Bytes());

    // Opened with the kept listing, the folder reads nothing: a file made since is not in it.
    QVERIFY(kept.Keep(out));
    KVWriteTestFile(P("a/since"), "s");
    TKVOpenFolder again;
    QVERIFY(again.Open(P("a"), nullptr, 0, true, nullptr, 0, &kept));
    QVERIFY(again.FromCount());
    QStringList names;
    for (size_t k = 0; k < again.Count(); ++k)
        names << again.Name(k);
    names.sort();
    QCOMPARE(names, QStringList({"x", "y"}));
    QCOMPARE(again.PathOf(P("a"), 0), P("a/") + again.Name(0));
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
    // Cancelled after the first block: the file stays with 1223, read-only as it was.
    KVWriteTestFile(P("big"), QByteArray(1000000, 'B'));
    QCOMPARE(::chmod(QFile::encodeName(P("big")).constData(), 0440), 0);
    TJob job(otDelete, {P("big"), P("after")}, QString(), ofShred);
    job.Asker.Push(daYes); // read-only: asked first
    KVWriteTestFile(P("after"), "a");
    job.Op.OnProgressStep = [&](const TKVProgressView &v) {
        if (v.Percent > 0) job.Op.SetCancel(true);
    };
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 1223);
    QCOMPARE(job.Result(1), -7);
    QVERIFY(exists(P("big")) && exists(P("after")));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(P("big")).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0440));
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
    QCOMPARE(del.Counts(),
             QStringList({"(10)", "(9)", "(8)", "(7)", "(6)", "(5)", "(4)", "(3)", "(2)", "(1)"}));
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

void tst_KVFileOperation::linkOntoItsTargetKeepsTheData_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("copy, overwrite") << int(otCopy) << int(eaOverwrite) << false;
    QTest::newRow("move, overwrite") << int(otMove) << int(eaOverwrite) << true;
    QTest::newRow("copy, overwrite newer") << int(otCopy) << int(eaOverwriteNewer) << true;
    QTest::newRow("move, overwrite newer") << int(otMove) << int(eaOverwriteNewer) << false;
}

void tst_KVFileOperation::linkOntoItsTargetKeepsTheData()
{
    // a/f leads to b/f: putting a/f in b's place of f would leave b/f a link to itself.
    QFETCH(int, type);
    QFETCH(int, answer);
    QFETCH(bool, absolute);
    KVWriteTestFile(P("b/f"), "the data", 1500000000);
    QDir().mkpath(P("a"));
    QVERIFY(QFile::link(absolute ? P("b/f") : QStringLiteral("../b/f"), P("a/f")));
    // The link looks newer than its file, so Overwrite Newer would take it.
    const struct timespec newer[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(P("a/f")).constData(), newer, AT_SYMLINK_NOFOLLOW);

    TJob job(TKVOperationType(type), {P("a/f")}, P("b"));
    job.Asker.Push(answer, QString(), true);
    QVERIFY(job.Run());
    QVERIFY(S_ISREG(statOf(P("b/f")).st_mode));
    QCOMPARE(KVReadTestFile(P("b/f")), QByteArray("the data"));
    QVERIFY(isLink(P("a/f")));
    QCOMPARE(job.Result(0), -4);
    // The conflict dialog offers neither overwrite.
    const TKVExistsRules rules = KVExistsRulesFor(P("b/f"), P("a/f"), false);
    QVERIFY(!rules.Overwrite);
    QVERIFY(!rules.NewerOrReplace);
}

void tst_KVFileOperation::bindMountsAreSeenThrough()
{
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    // view shows real: view/q is real/q under another name.
    KVWriteTestFile(P("real/q/q/precious"), "keep");
    KVWriteTestFile(P("real/d/x/inside"), "i");
    QDir().mkpath(P("view"));
    QString reason;
    if (!KVTestChild::Mount(P("real"), P("view"), QString(), QString(), MS_BIND, &reason))
        QSKIP(qPrintable(reason));

    // Replace Folder would delete real/q, which holds the source view/q/q.
    QVERIFY(!KVExistsRulesFor(P("real/q"), P("view/q/q"), true).NewerOrReplace);
    TJob replace(otCopy, {P("view/q/q")}, P("real"));
    replace.Asker.Push(eaReplaceFolder);
    QVERIFY(replace.Run());
    QCOMPARE(replace.Result(0), -4);
    QCOMPARE(KVReadTestFile(P("real/q/q/precious")), QByteArray("keep"));

    // real/d into view/d/x is a folder into itself.
    TJob into(otCopy, {P("real/d")}, P("view/d/x"));
    QVERIFY(into.Run());
    QCOMPARE(into.Result(0), 87);
    QCOMPARE(entriesOf(P("real/d/x")), QStringList{"inside"});
}

void tst_KVFileOperation::replaceFolderKeepsTheOldOneUntilTheNewIsWhole_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("sourceOnSmall"); // on the small file system too, else on the big one
    QTest::addColumn<int>("newSize");
    QTest::addColumn<int>("result");
    QTest::newRow("copy, disk full") << int(otCopy) << false << 400 * 1024 << 112;
    QTest::newRow("move across, disk full") << int(otMove) << false << 400 * 1024 << 112;
    QTest::newRow("copy, fits") << int(otCopy) << false << 100 * 1024 << -3;
    QTest::newRow("move across, fits") << int(otMove) << false << 100 * 1024 << -3;
    QTest::newRow("move within, fits") << int(otMove) << true << 100 * 1024 << -3;
}

void tst_KVFileOperation::replaceFolderKeepsTheOldOneUntilTheNewIsWhole()
{
    QFETCH(int, type);
    QFETCH(bool, sourceOnSmall);
    QFETCH(int, newSize);
    QFETCH(int, result);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("small"));
    QString reason;
    if (!KVTestChild::Mount("tmpfs", P("small"), "tmpfs", "size=1m", 0, &reason)) QSKIP(qPrintable(reason));
    // 1 MB holds the old folder and the new one only when the new one is small.
    KVWriteTestFile(P("small/dest/d/old"), QByteArray(300 * 1024, 'o'));
    const QString src = sourceOnSmall ? P("small/src") : P("src");
    KVWriteTestFile(src + "/d/n1", QByteArray(newSize, '1'));
    KVWriteTestFile(src + "/d/n2", QByteArray(newSize, '2'));
    TJob job(TKVOperationType(type), {src + "/d"}, P("small/dest"));
    job.Asker.Push(eaReplaceFolder);
    job.Asker.SetFallback({1, QString(), false});
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), result);
    if (result > 0) {
        // Neither is lost: the old folder as it was, the sources where they were.
        QCOMPARE(entriesOf(P("small/dest/d")), QStringList{"old"});
        QCOMPARE(KVReadTestFile(P("small/dest/d/old")).size(), 300 * 1024);
        QCOMPARE(KVReadTestFile(src + "/d/n2").size(), newSize);
        QCOMPARE(errorCodes(job.Asker), QList<int>{112});
    } else {
        QCOMPARE(entriesOf(P("small/dest/d")), QStringList({"n1", "n2"}));
        QCOMPARE(KVReadTestFile(P("small/dest/d/n2")), QByteArray(newSize, '2'));
        QCOMPARE(QFileInfo::exists(src + "/d"), type == otCopy);
    }
    // Nothing half-made stays beside it.
    QCOMPARE(entriesOf(P("small/dest")), QStringList{"d"});
}

void tst_KVFileOperation::killedCopyLeavesNoFileUnderItsName_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("copy") << int(otCopy);
    QTest::newRow("move across file systems") << int(otMove);
}

void tst_KVFileOperation::killedCopyLeavesNoFileUnderItsName()
{
    QFETCH(int, type);
    constexpr int kSize = 64 * 1024 * 1024;
    if (KVTestChild::InChild()) {
        // Stops in the middle of the copy and waits there to be killed.
        TJob job(TKVOperationType(type), {P("src/big")}, P("dest"));
        bool told = false;
        job.Op.OnProgressStep = [&](const TKVProgressView &v) {
            if (v.Percent <= 0 || told) return;
            told = true;
            KVTestChild::Tell("KV-COPYING");
            QThread::sleep(120);
        };
        job.Run();
        QFAIL("the copy was not killed");
    }
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (type == otMove) {
        if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
        QVERIFY(QFile::link(shm.path(), P("dest")));
    } else {
        QDir().mkpath(P("dest"));
    }
    KVWriteTestFile(P("src/big"), QByteArray(kSize, 'k'));
    std::unique_ptr<QProcess> child = KVTestChild::Start(KVTestChild::wMounts, FDir.path());
    if (!child) QSKIP("cannot start the child");
    QByteArray output;
    const bool copying = KVTestChild::WaitForLine(*child, "KV-COPYING", &output);
    child->kill();
    child->waitForFinished(KVTestStallMs);
    if (!copying && !KVTestChild::TestRan(QString::fromLocal8Bit(output)))
        QSKIP("this machine cannot start the isolated child (unshare)");
    QVERIFY2(copying, output.constData());
    // Whatever was written so far has no name a pane would show as a file.
    QCOMPARE(statOf(P("dest/big")).st_mode, mode_t(0));
    for (const QString &name : entriesOf(P("dest/")))
        QVERIFY2(name.startsWith(QLatin1Char('.')), qPrintable(name));
    QCOMPARE(KVReadTestFile(P("src/big")).size(), kSize);
}

void tst_KVFileOperation::treeWindowDeletesThroughTheDeleteEngine()
{
    TKVTreeTestDrive drive;
    const QString drv = P("drive");
    drive.Add(drv);
    TKorvabineSetting setting(P("user"));
    QDir().mkpath(P("user"));
    setting.tmainwndsize = false;
    TKVRestoreGuard guard;
    guard.Keep([] { return KZSetting; }, [](TKorvabineSetting *Saved) { KZSetting = Saved; });
    KZSetting = &setting;
    KVWriteTestFile(drv + "/keep/precious", "keep");
    QDir().mkpath(drv + "/a/a1");
    QDir().mkpath(drv + "/b/sub");
    const int raw = ::open((KVEncodeName(drv + "/b/sub") + "/r\xff").constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(raw >= 0);
    ::close(raw);
    QVERIFY(QFile::link(drv + "/keep", drv + "/b/link"));
    {
        TfFolderTree f;
        f.OnConfirmDelete = [](QWidget *, const QString &, bool) { return true; };
        // Any error box would wait for a click.
        bool boxed = false;
        KVWhenModal([&](QWidget *w) {
            boxed = true;
            w->close();
        });
        // The cached folder has become a link to another one: only the link goes.
        f.TreeView->SetPath(drv + "/a/a1");
        QVERIFY(QDir(drv + "/a/a1").removeRecursively());
        QVERIFY(QFile::link(drv + "/keep", drv + "/a/a1"));
        QVERIFY(f.DeleteFolder(false));
        QCOMPARE(statOf(drv + "/a/a1").st_mode, mode_t(0));
        QCOMPARE(KVReadTestFile(drv + "/keep/precious"), QByteArray("keep"));
        // A folder with a link and a name Qt cannot spell goes whole; the link's target stays.
        f.TreeView->SetPath(drv + "/b");
        QVERIFY(f.DeleteFolder(false));
        QVERIFY(!QFileInfo::exists(drv + "/b"));
        QCOMPARE(KVReadTestFile(drv + "/keep/precious"), QByteArray("keep"));
        QVERIFY(!boxed);

        // A program without the file jobs still removes a link in the folder's place as a link.
        KVSetFolderTreeDeleter(nullptr);
        guard.Add([] { KVSetFolderTreeDeleter(&KVDeleteForGood); });
        QDir().mkpath(drv + "/c");
        f.TreeView->SetPath(drv + "/c");
        QVERIFY(QDir(drv + "/c").removeRecursively());
        QVERIFY(QFile::link(drv + "/keep", drv + "/c"));
        QVERIFY(f.DeleteFolder(false));
        QCOMPARE(statOf(drv + "/c").st_mode, mode_t(0));
        QCOMPARE(KVReadTestFile(drv + "/keep/precious"), QByteArray("keep"));
    }
}

void tst_KVFileOperation::trailingSlashNamesTheEntryItself()
{
    KVWriteTestFile(P("x/d/a"), "a");
    KVWriteTestFile(P("x/d/sub/b"), "b");
    QDir().mkpath(P("dest"));
    TJob copy(otCopy, {P("x/d/")}, P("dest"));
    QVERIFY(copy.Run());
    QCOMPARE(copy.Result(0), 0);
    QCOMPARE(entriesOf(P("dest")), QStringList{"d"});
    QCOMPARE(KVReadTestFile(P("dest/d/a")), QByteArray("a"));
    QCOMPARE(KVReadTestFile(P("dest/d/sub/b")), QByteArray("b"));

    // A link to a folder given with the slash is the link: moved as one, its folder untouched.
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    QVERIFY(QFile::link(P("x/d"), P("x/l")));
    TJob move(otMove, {P("x/l/")}, shm.path());
    QVERIFY(move.Run());
    QCOMPARE(move.Result(0), 0);
    QVERIFY(isLink(shm.path() + "/l"));
    QVERIFY(!exists(P("x/l")));
    QCOMPARE(KVReadTestFile(P("x/d/sub/b")), QByteArray("b"));
}

void tst_KVFileOperation::setIdBitsOnlyWithTheirOwner()
{
    if (::geteuid() != 0) QSKIP("needs root to own files of another user");
    KVWriteTestFile(P("src/theirs"), "t");
    KVWriteTestFile(P("src/ours"), "o");
    QDir().mkpath(P("src/theirdir"));
    QCOMPARE(::chown(QFile::encodeName(P("src/theirs")).constData(), 65534, 65534), 0);
    QCOMPARE(::chown(QFile::encodeName(P("src/theirdir")).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(P("src/theirs")).constData(), 06755), 0);
    QCOMPARE(::chmod(QFile::encodeName(P("src/ours")).constData(), 06755), 0);
    QCOMPARE(::chmod(QFile::encodeName(P("src/theirdir")).constData(), 02775), 0);
    QDir().mkpath(P("dest"));
    TJob job(otCopy, {P("src/theirs"), P("src/ours"), P("src/theirdir")}, P("dest"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    // The copies are root's: another user's set-id program must not become root's.
    QCOMPARE(statOf(P("dest/theirs")).st_uid, uid_t(0));
    QCOMPARE(statOf(P("dest/theirs")).st_mode & 07777, mode_t(0755));
    QCOMPARE(statOf(P("dest/theirdir")).st_mode & 07777, mode_t(0775));
    QCOMPARE(statOf(P("dest/ours")).st_mode & 07777, mode_t(06755));
}

void tst_KVFileOperation::trashTakesTheSelectedBytesOrNothing()
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    QDir().mkpath(P("xdg"));
    QDir().mkpath(P("bin"));
    // The selected name and its look-alike (the same name with U+FFFD for the bad byte).
    const QByteArray raw = KVEncodeName(P("bin")) + "/a\xff.txt";
    const QByteArray lookAlike = KVEncodeName(P("bin")) + "/a\xef\xbf\xbd.txt";
    for (const auto &[path, text] : {std::pair{raw, "raw"}, std::pair{lookAlike, "look-alike"}}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        QVERIFY(::write(fd, text, std::strlen(text)) > 0);
        ::close(fd);
    }
    TJob job(otDelete, {KVDecodeName(raw)}, QString(), ofRecycle);
    job.Asker.Push(1);
    QVERIFY(job.Run());
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    QCOMPARE(KVReadTestFile(KVDecodeName(lookAlike)), QByteArray("look-alike"));
    struct stat st;
    if (job.Result(0) == 0) {
        QVERIFY(::lstat(raw.constData(), &st) != 0);
        QCOMPARE(::lstat((KVEncodeName(P("xdg/Trash/files")) + "/a\xff.txt").constData(), &st), 0);
    } else {
        // Refused: the file stays and the user is told.
        QCOMPARE(::lstat(raw.constData(), &st), 0);
        QCOMPARE(errorCodes(job.Asker), QList<int>{job.Result(0)});
    }
}

void tst_KVFileOperation::trashJobLeavesTheTrashAlone_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("an item of the Trash") << "xdg/Trash/files/old.txt";
    QTest::newRow("the Trash's files") << "xdg/Trash/files";
    QTest::newRow("the Trash's info") << "xdg/Trash/info";
    QTest::newRow("the Trash itself") << "xdg/Trash";
    QTest::newRow("a folder holding the Trash") << "xdg";
    QTest::newRow("the Trash's files bound elsewhere") << "bound";
}

// A trash job given the Trash, its folders or what it holds sends none of it into the Trash: the
// entry stays, the user is told why, and the Trash holds what it held with the records as they
// were. A folder that holds the Trash sends its other files and leaves the Trash as it is.
void tst_KVFileOperation::trashJobLeavesTheTrashAlone()
{
    QFETCH(QString, source);
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
    const QByteArray record = "[Trash Info]\nPath=/home/u/docs/old.txt\nDeletionDate=2026-01-02T03:04:05\n";
    KVWriteTestFile(P("xdg/Trash/files/old.txt"), "old");
    KVWriteTestFile(P("xdg/Trash/info/old.txt.trashinfo"), record);
    KVWriteTestFile(P("xdg/notes.txt"), "notes");
    // Its own mount, whose path names no Trash.
    if (source == "bound") {
        QString why;
        QVERIFY(QDir().mkpath(P("bound")));
        if (!KVBindMount(P("xdg/Trash/files"), P("bound"), &why)) QSKIP(qPrintable(why));
    }
    const auto unbind = qScopeGuard([&] {
        if (source == "bound") KVUnmount(P("bound"));
    });
    TJob job(otDelete, {P(source)}, QString(), ofRecycle);
    job.Asker.SetFallback({IDYES, QString(), false});
    QVERIFY(job.Run());

    QVERIFY(job.Result(0) > 0);
    QVERIFY(exists(P(source)));
    // The Trash named as the reason; a folder holding it is kept for that reason too.
    QCOMPARE(errorCodes(job.Asker), QList<int>(source == "xdg" ? 2 : 1, int(KVError::NotSupported)));
    QVERIFY2(job.Asker.Requests().front().Text.contains("Trash"),
             qPrintable(job.Asker.Requests().front().Text));
    QStringList left = entriesOf(P("xdg/Trash/files")), records = entriesOf(P("xdg/Trash/info"));
    if (source == "xdg") {
        // What lay beside the Trash went into it, with a record of its own.
        QCOMPARE(KVReadTestFile(P("xdg/Trash/files/notes.txt")), QByteArray("notes"));
        QVERIFY(KVReadTestFile(P("xdg/Trash/info/notes.txt.trashinfo")).contains("/xdg/notes.txt\n"));
        left.removeOne("notes.txt");
        records.removeOne("notes.txt.trashinfo");
    }
    QCOMPARE(left, QStringList{"old.txt"});
    QCOMPARE(records, QStringList{"old.txt.trashinfo"});
    QCOMPARE(KVReadTestFile(P("xdg/Trash/info/old.txt.trashinfo")), record);
}

void tst_KVFileOperation::itemLeavingTheTrashTakesItsRecord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("away");     // moved to another file system
    QTest::addColumn<QString>("whole"); // the Trash's files chosen as a whole: "all go", "one kept"
    QTest::newRow("deleted") << int(otDelete) << 0 << false << QString();
    QTest::newRow("shredded") << int(otDelete) << int(ofShred) << false << QString();
    QTest::newRow("moved out") << int(otMove) << 0 << false << QString();
    QTest::newRow("moved to another file system") << int(otMove) << 0 << true << QString();
    QTest::newRow("files deleted for good") << int(otDelete) << 0 << false << "all go";
    QTest::newRow("files deleted for good, one item kept") << int(otDelete) << 0 << false << "one kept";
}

// Items deleted for good or moved out of the Trash's files take their records along; an item
// that stays keeps its record, so the Trash lists what it holds and nothing else. So do the items
// that go with the Trash's files deleted for good as a whole.
void tst_KVFileOperation::itemLeavingTheTrashTakesItsRecord()
{
    QFETCH(int, type);
    QFETCH(int, options);
    QFETCH(bool, away);
    QFETCH(QString, whole);
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (away && (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())))
        QSKIP("no tmpfs on another device");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
    for (const char *name : {"old.txt", "dir", "kept.txt"})
        KVWriteTestFile(P("xdg/Trash/info/") + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
    KVWriteTestFile(P("xdg/Trash/files/old.txt"), "old");
    KVWriteTestFile(P("xdg/Trash/files/dir/inner.txt"), "inner");
    KVWriteTestFile(P("xdg/Trash/files/kept.txt"), "kept");
    const QString out = away ? shm.path() : P("out");
    QDir().mkpath(out);
    const QStringList sources = whole.isEmpty()
                                    ? QStringList{P("xdg/Trash/files/old.txt"), P("xdg/Trash/files/dir")}
                                    : QStringList{P("xdg/Trash/files")};
    TJob job(TKVOperationType(type), sources, out, options);
    // A read-only item is asked for, and kept.
    if (whole == "one kept") {
        QCOMPARE(::chmod(QFile::encodeName(P("xdg/Trash/files/kept.txt")).constData(), 0444), 0);
        job.Asker.Push(daNo);
    }
    job.Asker.SetFallback({IDYES, QString(), false});
    QVERIFY(job.Run());

    if (whole == "all go") {
        QCOMPARE(job.Result(0), 0);
        QVERIFY(!exists(P("xdg/Trash/files")));
        QCOMPARE(entriesOf(P("xdg/Trash/info")), QStringList());
        return;
    }
    for (int i = 0; i < sources.size(); ++i)
        QCOMPARE(job.Result(i) == 0, whole.isEmpty());
    QCOMPARE(entriesOf(P("xdg/Trash/files")), QStringList{"kept.txt"});
    QCOMPARE(entriesOf(P("xdg/Trash/info")), QStringList{"kept.txt.trashinfo"});
    if (type == otMove) {
        QCOMPARE(KVReadTestFile(out + "/old.txt"), QByteArray("old"));
        QCOMPARE(KVReadTestFile(out + "/dir/inner.txt"), QByteArray("inner"));
    }
}

void tst_KVFileOperation::folderPastThePathLimitIsCopiedAndDeleted()
{
    QDir().mkpath(P("src/tree"));
    KVWriteTestFile(P("src/tree/top"), "t");
    QVERIFY(makeDeep(P("src/tree"), "the bottom"));
    QDir().mkpath(P("dest"));
    TJob copy(otCopy, {P("src/tree")}, P("dest"));
    QVERIFY(copy.Run());
    QCOMPARE(copy.Result(0), 0);
    QCOMPARE(readDeep(P("dest/tree")), QByteArray("the bottom"));
    QCOMPARE(copy.Op.Counter().FTotalCount, 2);

    TJob del(otDelete, {P("dest/tree"), P("src/tree")}, QString(), ofNoDelConfirm);
    QVERIFY(del.Run());
    QCOMPARE(del.Result(0), 0);
    QCOMPARE(del.Result(1), 0);
    QVERIFY(!exists(P("dest/tree")) && !exists(P("src/tree")));
}

void tst_KVFileOperation::unreadableFolderIsReported()
{
    if (!KVTestChild::InChild()) {
        KVWriteTestFile(P("src/d/ok"), "ok");
        KVWriteTestFile(P("src/d/locked/hidden"), "h");
        KVWriteTestFile(P("src/shut/inside"), "i");
        QDir().mkpath(P("dest"));
        KVTestChild::GiveToNobody(FDir.path());
        ::chmod(QFile::encodeName(P("src/d/locked")).constData(), 0);
        ::chmod(QFile::encodeName(P("src/shut")).constData(), 0);
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wNobody, FDir.path()));
        return;
    }
    QVERIFY(::geteuid() != 0);
    TJob job(otCopy, {P("src/d"), P("src/shut")}, P("dest"));
    job.Asker.SetFallback({IDYES, QString(), false});
    QVERIFY(job.Run());
    // What could be read is copied; the rest is told, never left out quietly.
    QCOMPARE(job.Result(0), -6);
    QCOMPARE(job.Result(1), 5);
    QCOMPARE(KVReadTestFile(P("dest/d/ok")), QByteArray("ok"));
    QCOMPARE(errorCodes(job.Asker), QList<int>({5, 5}));
}

void tst_KVFileOperation::deleteStopsAtOtherFileSystems_data()
{
    QTest::addColumn<bool>("bind");
    QTest::addColumn<bool>("late");
    QTest::newRow("tmpfs") << false << false;
    QTest::newRow("bind mount") << true << false;
    // Mounted once the count had listed the folder as a plain one.
    QTest::newRow("tmpfs mounted after the count") << false << true;
}

void tst_KVFileOperation::deleteStopsAtOtherFileSystems()
{
    QFETCH(bool, bind);
    QFETCH(bool, late);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    KVWriteTestFile(P("d/a"), "a");
    KVWriteTestFile(P("d/sub/b"), "b");
    // One level down: the folders above it stay too, but only it is told as mounted.
    QDir().mkpath(P("d/in/m"));
    QString reason;
    const auto mount = [&] {
        const bool mounted =
            bind ? KVWriteTestFile(P("other/keep"), "keep") &&
                       KVTestChild::Mount(P("other"), P("d/in/m"), QString(), QString(), MS_BIND, &reason)
                 : KVTestChild::Mount("tmpfs", P("d/in/m"), "tmpfs", "size=1m", 0, &reason);
        return mounted && (bind || KVWriteTestFile(P("d/in/m/keep"), "keep"));
    };
    bool mounted = false;
    if (!late) {
        mounted = mount();
        if (!mounted) QSKIP(qPrintable(reason));
    }
    // A late mount comes while an earlier source goes, after every source was counted.
    if (late) KVWriteTestFile(P("first/f"), "f");
    TJob job(otDelete, late ? QStringList{P("first"), P("d")} : QStringList{P("d")}, QString(),
             ofNoDelConfirm | ofNoAskContinue);
    job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &) {
        if (late && !mounted && Source == P("first/f")) mounted = mount();
    };
    QVERIFY(job.Run());
    if (!mounted) QSKIP(qPrintable(reason));
    // The mounted file system is left as it is and the user is told.
    QCOMPARE(KVReadTestFile(P("d/in/m/keep")), QByteArray("keep"));
    QVERIFY(!exists(P("d/a")) && !exists(P("d/sub")));
    QVERIFY(job.Result(late ? 1 : 0) > 0);
    QVERIFY(errorCodes(job.Asker).contains(32));
    QStringList named;
    for (const TKVAskRequest &r : job.Asker.Requests())
        if (r.Text.contains(QLatin1String("mounted"))) named << r.Source;
    QCOMPARE(named, QStringList{P("d/in/m")});
}

void tst_KVFileOperation::ownerDeletesHisReadOnlyFolders_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("asked");
    QTest::newRow("confirmed") << 0 << 1;
    QTest::newRow("no confirmation") << int(ofNoDelConfirm) << 0;
}

void tst_KVFileOperation::ownerDeletesHisReadOnlyFolders()
{
    QFETCH(int, options);
    QFETCH(int, asked);
    if (!KVTestChild::InChild()) {
        KVWriteTestFile(P("d/f"), "f");
        KVWriteTestFile(P("d/sub/g"), "g");
        KVWriteTestFile(P("d/shut/h"), "h");
        KVTestChild::GiveToNobody(FDir.path());
        for (const char *folder : {"d/sub", "d"})
            ::chmod(QFile::encodeName(P(folder)).constData(), 0555);
        ::chmod(QFile::encodeName(P("d/shut")).constData(), 0);
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wNobody, FDir.path()));
        return;
    }
    QVERIFY(::geteuid() != 0);
    TJob job(otDelete, {P("d")}, QString(), options);
    job.Asker.Push(daAll);
    QVERIFY(job.Run());
    QCOMPARE(job.Asker.Count(), asked);
    QCOMPARE(job.Result(0), 0);
    QVERIFY(!exists(P("d")));
}

void tst_KVFileOperation::folderIntoItselfIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("dest");
    QTest::newRow("copy into itself") << int(otCopy) << "d";
    QTest::newRow("copy below itself") << int(otCopy) << "d/sub";
    QTest::newRow("copy through a link below itself") << int(otCopy) << "link";
    QTest::newRow("move below itself") << int(otMove) << "d/sub";
}

void tst_KVFileOperation::folderIntoItselfIsRefused()
{
    QFETCH(int, type);
    QFETCH(QString, dest);
    KVWriteTestFile(P("d/a"), "a");
    KVWriteTestFile(P("d/sub/b"), "b");
    QVERIFY(QFile::link(P("d/sub"), P("link")));
    TJob job(TKVOperationType(type), {P("d")}, P(dest));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 87);
    QCOMPARE(errorCodes(job.Asker), QList<int>{87});
    // Refused before anything was made.
    QCOMPARE(entriesOf(P("d")), QStringList({"a", "sub"}));
    QCOMPARE(entriesOf(P("d/sub")), QStringList{"b"});
}

void tst_KVFileOperation::sparseFilesKeepTheirHoles_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("copy") << int(otCopy);
    QTest::newRow("move across file systems") << int(otMove);
}

void tst_KVFileOperation::sparseFilesKeepTheirHoles()
{
    QFETCH(int, type);
    constexpr qint64 kSize = 64LL * 1024 * 1024 + 123;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    QString dest = P("dest");
    if (type == otMove) {
        if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
        dest = shm.path();
    }
    QDir().mkpath(dest);
    // Data at the start and in the middle, a hole at the end.
    writeSparse(P("src/holes"), kSize, {{0, "head"}, {32LL * 1024 * 1024, "middle!!"}});
    TJob job(TKVOperationType(type), {P("src/holes")}, dest);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    const QString copy = dest + "/holes";
    QCOMPARE(qint64(statOf(copy).st_size), kSize);
    QCOMPARE(readAt(copy, 0, 6), QByteArray("head\0\0", 6));
    QCOMPARE(readAt(copy, 32LL * 1024 * 1024 - 2, 10), QByteArray("\0\0middle!!", 10));
    QCOMPARE(readAt(copy, kSize - 3, 10), QByteArray(3, '\0'));
    QVERIFY2(qint64(statOf(copy).st_blocks) * 512 < 1024 * 1024,
             qPrintable(QString::number(qint64(statOf(copy).st_blocks) * 512)));
    QCOMPARE(job.Percents().last(), 100);
}

void tst_KVFileOperation::moveBetweenTwoMountsOfOneFileSystem()
{
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    KVWriteTestFile(P("a/d/x"), "x");
    KVWriteTestFile(P("a/d/sub/y"), "y");
    KVWriteTestFile(P("a/f"), "f");
    QDir().mkpath(P("b"));
    QDir().mkpath(P("m1"));
    QDir().mkpath(P("m2"));
    QString reason;
    if (!KVTestChild::Mount(P("a"), P("m1"), QString(), QString(), MS_BIND, &reason) ||
        !KVTestChild::Mount(P("b"), P("m2"), QString(), QString(), MS_BIND, &reason))
        QSKIP(qPrintable(reason));
    TJob job(otMove, {P("m1/d"), P("m1/f")}, P("m2"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    QCOMPARE(KVReadTestFile(P("b/d/x")), QByteArray("x"));
    QCOMPARE(KVReadTestFile(P("b/d/sub/y")), QByteArray("y"));
    QCOMPARE(KVReadTestFile(P("b/f")), QByteArray("f"));
    QCOMPARE(entriesOf(P("a")), QStringList());
    QCOMPARE(job.Percents().last(), 100);
}

void tst_KVFileOperation::folderTimesSurviveAMoveAcrossFileSystems()
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    KVWriteTestFile(P("src/d/x"), "x");
    KVWriteTestFile(P("src/d/sub/y"), "y");
    setMTime(P("src/d/sub"), 1400000000);
    setMTime(P("src/d"), 1500000000);
    TJob job(otMove, {P("src/d")}, shm.path());
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QVERIFY(!exists(P("src/d")));
    QCOMPARE(mtimeOf(shm.path() + "/d"), 1500000000);
    QCOMPARE(mtimeOf(shm.path() + "/d/sub"), 1400000000);
}

void tst_KVFileOperation::batchNamesEachFileOnlyAfterItsFlush_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("new names") << false;
    QTest::newRow("replacing") << true;
}

// Files wait nameless for the flush their batch shares. Two names taken by someone else meanwhile
// fail those two files alone: the others are named whole, the intruders stay as they were, and
// nothing temporary is left.
void tst_KVFileOperation::batchNamesEachFileOnlyAfterItsFlush()
{
    QFETCH(bool, replace);
    constexpr int kFiles = 40;
    QDir().mkpath(P("dest"));
    for (int i = 0; i < kFiles; ++i) {
        KVWriteTestFile(P("src/f%1").arg(i), QByteArray(1000 + i, char('a' + i % 26)));
        if (replace) KVWriteTestFile(P("dest/f%1").arg(i), "old");
    }
    auto publisher = std::make_unique<TKVPublisher>(24 * 3600 * 1000); // closes on Flush alone
    std::vector<quint32> outcomes(kFiles, 12345);
    for (int i = 0; i < kFiles; ++i)
        QCOMPARE(KVCopyEntry(P("src/f%1").arg(i), P("dest/f%1").arg(i), replace, {}, publisher.get(),
                             [&outcomes, i](quint32 Error) { outcomes[size_t(i)] = Error; }),
                 0u);
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(outcomes[size_t(i)], 12345u);
        // Not under its name before its flush.
        QCOMPARE(KVReadTestFile(P("dest/f%1").arg(i)), replace ? QByteArray("old") : QByteArray("<missing>"));
    }
    if (!replace) QCOMPARE(entriesOf(P("dest")), QStringList());
    const QList<int> intruded{3, 35};
    for (const int i : intruded) {
        if (replace) {
            // The target the user chose to replace is replaced by another file of its own name.
            QVERIFY(QFile::remove(P("dest/f%1").arg(i)));
            QVERIFY(QDir().mkdir(P("dest/f%1").arg(i)));
        } else {
            KVWriteTestFile(P("dest/f%1").arg(i), "intruder");
        }
    }
    publisher->Flush();
    QStringList expected;
    for (int i = 0; i < kFiles; ++i) {
        expected << QStringLiteral("f%1").arg(i);
        if (intruded.contains(i)) {
            QVERIFY2(outcomes[size_t(i)] != 0, qPrintable(QString::number(i)));
            if (replace)
                QVERIFY(QFileInfo(P("dest/f%1").arg(i)).isDir());
            else
                QCOMPARE(KVReadTestFile(P("dest/f%1").arg(i)), QByteArray("intruder"));
        } else {
            QCOMPARE(outcomes[size_t(i)], 0u);
            QCOMPARE(KVReadTestFile(P("dest/f%1").arg(i)), QByteArray(1000 + i, char('a' + i % 26)));
        }
    }
    expected.sort();
    QCOMPARE(entriesOf(P("dest")), expected);
    publisher.reset();
    QCOMPARE(entriesOf(P("dest")), expected);
}

void tst_KVFileOperation::batchFailingHalfWayLosesNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("reply");
    QTest::newRow("copy, goes on") << int(otCopy) << IDYES;
    QTest::newRow("copy, stops") << int(otCopy) << IDNO;
    QTest::newRow("move across, goes on") << int(otMove) << IDYES;
    QTest::newRow("move across, stops") << int(otMove) << IDNO;
}

// Small files wait for the flush their batch shares when one among them fails half-way: it is
// larger than the process may write. The others keep their outcome: each file is whole at one end
// at least (at exactly one for a move), the failed one has no name, and the failure is told.
void tst_KVFileOperation::batchFailingHalfWayLosesNothing()
{
    QFETCH(int, type);
    QFETCH(int, reply);
    constexpr int kFiles = 40, kBad = 17, kLimit = 32 * 1024;
    const auto content = [](int I) {
        return I == kBad ? QByteArray(3 * kLimit, 'x') : QByteArray(1000 + I, char('a' + I % 26));
    };
    const auto name = [](int I) { return QStringLiteral("d/f%1").arg(I); };
    if (!KVTestChild::InChild()) {
        QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
        if (type == otMove) {
            if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path()))
                QSKIP("no tmpfs on another device");
            QVERIFY(QFile::link(shm.path(), P("src")));
        }
        for (int i = 0; i < kFiles; ++i)
            KVWriteTestFile(P("src/") + name(i), content(i));
        QDir().mkpath(P("dest"));
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wNone, FDir.path()));
        return;
    }
    // Past the limit a write fails (with the signal ignored) in the middle of the file.
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = kLimit;
    ::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    TJob job(TKVOperationType(type), {P("src/d")}, P("dest"));
    job.Asker.Push(1);     // the error box
    job.Asker.Push(reply); // keep going?
    const bool ran = job.Run();
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    QVERIFY(ran);
    QVERIFY(job.Result(0) != 0);
    QCOMPARE(errorCodes(job.Asker).size(), 1);
    int named = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray there = KVReadTestFile(P("src/") + name(i));
        const QByteArray here = KVReadTestFile(P("dest/") + name(i));
        const QByteArray missing("<missing>");
        QVERIFY2(here == content(i) || here == missing, qPrintable(name(i)));
        QVERIFY2(there == content(i) || (type == otMove && there == missing), qPrintable(name(i)));
        if (type == otMove)
            QVERIFY2((here == missing) != (there == missing),
                     qPrintable(name(i) + u' ' + whereIs(here != missing, there != missing)));
        named += here == missing ? 0 : 1;
    }
    QCOMPARE(KVReadTestFile(P("src/") + name(kBad)), content(kBad));
    if (reply == IDYES) QCOMPARE(named, kFiles - 1);
    for (const QString &entry : entriesOf(P("dest/d")))
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
}

void tst_KVFileOperation::moveStoppedAsAFileGetsItsName_data()
{
    QTest::addColumn<bool>("jobEndsFirst");
    QTest::newRow("its batch ends while the job waits") << false;
    QTest::newRow("the job ends before its batch") << true;
}

// A move across file systems is stopped just as the copy of its first file gets its name, and the
// job gives the files that wait up meanwhile. That file ends in one place, and its result says
// which: moved when its batch ends while the job still waits for it, else at its source alone.
// The second file stays at its source.
void tst_KVFileOperation::moveStoppedAsAFileGetsItsName()
{
    QFETCH(bool, jobEndsFirst);
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    const QString src = shm.path();
    for (const char *name : {"f1", "f2"})
        KVWriteTestFile(src + u'/' + QLatin1String(name), name);
    QDir().mkpath(P("dest"));
    TJob job(otMove, {src + "/f1", src + "/f2"}, P("dest"));
    struct THold
    {
        std::atomic<bool> Ended{false}, Held{false}, Let{false};
    };
    const auto hold = std::make_shared<THold>();
    // On the worker, as it ends.
    QObject::connect(&job.Op, &TKVBaseOperation::OperationDone, [hold] { hold->Ended = true; });
    const auto restore = qScopeGuard([] { TKVPublisher::OnNamed = nullptr; });
    TKVFileOperation *op = &job.Op;
    TKVPublisher::OnNamed = [hold, op, jobEndsFirst](const QString &Target,
                                                     const std::atomic<bool> &GivenUp) {
        if (!Target.endsWith(QLatin1String("/f1")) || hold->Held.exchange(true)) return;
        op->SetCancel(true); // the person stops the job
        // The bound only keeps a broken run from hanging here.
        QElapsedTimer waited;
        waited.start();
        while (!(GivenUp && (!jobEndsFirst || hold->Ended)) && !waited.hasExpired(KVTestStallMs))
            QThread::msleep(5);
        hold->Let = true;
    };
    QVERIFY(job.Run());
    KV_TRY_VERIFY(hold->Let);
    const auto where = [&](const char *Name) {
        return QLatin1String(Name) + u' ' +
               whereIs(exists(P("dest/") + Name), exists(src + u'/' + QLatin1String(Name)));
    };
    if (jobEndsFirst) {
        KV_TRY_VERIFY2(!exists(P("dest/f1")), qPrintable(where("f1")));
        QCOMPARE(KVReadTestFile(src + "/f1"), QByteArray("f1"));
        QCOMPARE(job.Result(0), KVOpResult::NotProcessed);
    } else {
        QVERIFY2(!exists(src + "/f1"), qPrintable(where("f1")));
        QCOMPARE(KVReadTestFile(P("dest/f1")), QByteArray("f1"));
        QCOMPARE(job.Result(0), KVOpResult::Done);
    }
    QVERIFY2(!exists(P("dest/f2")), qPrintable(where("f2")));
    QCOMPARE(KVReadTestFile(src + "/f2"), QByteArray("f2"));
    QVERIFY2(job.Result(1) == KVOpResult::NotProcessed || job.Result(1) == KVOpResult::RequestAborted,
             qPrintable(QString::number(job.Result(1))));
    QCOMPARE(stickPartNames(P("dest")), QStringList());
}

void tst_KVFileOperation::moveKeepsASourceChangedAfterItsCopy_data()
{
    QTest::addColumn<bool>("ontoDisk");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("replace");
    // On a disk a copy waits for its flush before the source goes; on a tmpfs it goes at once.
    QTest::newRow("a file, onto a disk") << true << false << false;
    QTest::newRow("a folder, onto a disk") << true << true << false;
    QTest::newRow("a folder, onto a tmpfs") << false << true << false;
    QTest::newRow("a folder, replacing one") << true << true << true;
}

// Another program saves a source (same size) after its bytes were read and before the move
// removes it: that source stays, with what was saved, and the user is told; its copy holds the
// bytes from before. The other sources go.
void tst_KVFileOperation::moveKeepsASourceChangedAfterItsCopy()
{
    QFETCH(bool, ontoDisk);
    QFETCH(bool, folder);
    QFETCH(bool, replace);
    constexpr int kFiles = 6, kSize = 64 * 1024, kSaved = 2;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    const QString from = ontoDisk ? shm.path() : P("src"), to = ontoDisk ? P("dest") : shm.path() + "/dest";
    const QString entry = folder ? from + "/d" : from + "/f2";
    const auto name = [&](int I) { return QStringLiteral("%1f%2").arg(folder ? "d/" : "").arg(I); };
    for (int i = 0; i < (folder ? kFiles : 1); ++i)
        KVWriteTestFile(from + "/" + name(folder ? i : kSaved), QByteArray(kSize, char('a' + i)));
    QDir().mkpath(to);
    if (replace) KVWriteTestFile(to + "/d/old", "old");
    TJob job(otMove, {entry}, to);
    if (replace) job.Asker.Push(eaReplaceFolder);
    // Saved once its bytes were read: at the first step of the bar after it began.
    QString current;
    bool saved = false;
    job.Op.OnProgressStep = [&](const TKVProgressView &V) {
        if (!V.FileName.isEmpty()) current = V.FileName;
        if (V.Percent > 0 && current == QStringLiteral("f%1").arg(kSaved) && !saved)
            saved = KVWriteTestFile(from + "/" + name(kSaved), QByteArray(kSize, 'S'));
    };
    QVERIFY(job.Run());
    QVERIFY(saved);
    QCOMPARE(job.Result(0), folder ? KVOpResult::FolderPartial : int(KVError::FileChanged));
    QVERIFY(errorCodes(job.Asker).contains(int(KVError::FileChanged)));
    QCOMPARE(KVReadTestFile(from + "/" + name(kSaved)), QByteArray(kSize, 'S'));
    QCOMPARE(KVReadTestFile(to + "/" + name(kSaved)), QByteArray(kSize, char('a' + (folder ? kSaved : 0))));
    for (int i = 0; folder && i < kFiles; ++i) {
        if (i == kSaved) continue;
        QVERIFY2(!exists(from + "/" + name(i)), qPrintable(name(i)));
        QCOMPARE(KVReadTestFile(to + "/" + name(i)), QByteArray(kSize, char('a' + i)));
    }
    if (replace) QVERIFY(!exists(to + "/d/old"));
}

// A move across file systems removes its sources only once their copies are on the disk. Someone
// who can write into the source tree moves a folder of it aside meanwhile and puts a link to an
// outside folder, holding files of the same names and sizes, in its place: the outside files stay,
// and so do the sources moved aside, whichever of them had been copied before the swap.
void tst_KVFileOperation::moveNeverRemovesThroughAFolderSwappedForALink()
{
    constexpr int kFiles = 6, kSize = 64 * 1024;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    const QString from = shm.path(), outside = shm.path() + "/outside";
    for (int i = 0; i < kFiles; ++i) {
        KVWriteTestFile(QStringLiteral("%1/d/sub/f%2").arg(from).arg(i), QByteArray(kSize, char('a' + i)));
        KVWriteTestFile(QStringLiteral("%1/f%2").arg(outside).arg(i), QByteArray(kSize, 'X'));
    }
    QDir().mkpath(P("dest"));
    TJob job(otMove, {from + "/d"}, P("dest"));
    bool swapped = false;
    QString current;
    job.Op.OnProgressStep = [&](const TKVProgressView &V) {
        if (!V.FileName.isEmpty()) current = V.FileName;
        if (V.Percent > 0 && current == QStringLiteral("f%1").arg(kFiles - 1) && !swapped)
            swapped = ::rename(QFile::encodeName(from + "/d/sub").constData(),
                               QFile::encodeName(from + "/d/aside").constData()) == 0 &&
                      ::symlink(QFile::encodeName(outside).constData(),
                                QFile::encodeName(from + "/d/sub").constData()) == 0;
    };
    QVERIFY(job.Run());
    QVERIFY(swapped);
    // Whatever was read through the link, nothing is removed through it.
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(KVReadTestFile(QStringLiteral("%1/f%2").arg(outside).arg(i)), QByteArray(kSize, 'X'));
        QCOMPARE(KVReadTestFile(QStringLiteral("%1/d/aside/f%2").arg(from).arg(i)),
                 QByteArray(kSize, char('a' + i)));
    }
    QCOMPARE(KVReadTestFile(P("dest/d/sub/f%1").arg(kFiles - 1)), QByteArray(kSize, char('a' + kFiles - 1)));
    QVERIFY(!errorCodes(job.Asker).isEmpty());
}

void tst_KVFileOperation::waitingCopiesStayInTheirFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("overwrite");   // older copies at the target, answered Overwrite All
    QTest::addColumn<bool>("beforeFirst"); // swapped before the folder's first file, else before its last
    QTest::newRow("copy") << int(otCopy) << false << false;
    QTest::newRow("copy, overwrite all") << int(otCopy) << true << false;
    QTest::newRow("move") << int(otMove) << false << false;
    QTest::newRow("move, overwrite all") << int(otMove) << true << false;
    QTest::newRow("copy, overwrite all, swapped before the folder is reached") << int(otCopy) << true << true;
    QTest::newRow("move, swapped before the folder is reached") << int(otMove) << false << true;
}

// Folder t with x/f0..f39 and y/f0..f39 goes from a tmpfs into a folder on the disk. While the
// copies made in x wait for their names, another program renames x aside and puts a link to a
// folder of its own in its place. The copies are named in the folder they were made in, wherever it
// went; where the walk reaches x only after the swap, each file is refused and told. Nothing lands
// in, or is replaced in, the folder the link leads to, and a move removes only the sources whose
// copies stand where they were made.
void tst_KVFileOperation::waitingCopiesStayInTheirFolder()
{
    QFETCH(int, type);
    QFETCH(bool, overwrite);
    QFETCH(bool, beforeFirst);
    constexpr int kFiles = 40;
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    const QString from = shm.path() + "/t", to = P("dest/t"), other = P("other");
    const auto file = [](const QString &Folder, const QString &Sub, int I) {
        return QStringLiteral("%1/%2f%3").arg(Folder, Sub).arg(I);
    };
    const auto content = [](const QString &Sub, int I) { return QByteArray(1000 + I, Sub.at(0).toLatin1()); };
    QStringList othersOwn;
    for (int i = 0; i < kFiles; ++i) {
        KVWriteTestFile(file(from, "x/", i), content("x", i));
        KVWriteTestFile(file(from, "y/", i), content("y", i));
        if (!overwrite) continue;
        KVWriteTestFile(file(to, "x/", i), "older copy");
        KVWriteTestFile(file(other, "", i), "other's own");
        othersOwn << QStringLiteral("f%1").arg(i);
    }
    othersOwn.sort();
    QDir().mkpath(other);
    QDir().mkpath(P("dest"));
    TJob job(TKVOperationType(type), {from}, P("dest"), ofNoAskContinue);
    if (overwrite) {
        job.Asker.Push(eaOverwrite);                  // merge into the existing t
        job.Asker.Push(eaOverwrite, QString(), true); // Overwrite All
    }
    int seen = 0;
    bool swapped = false;
    job.Op.OnProgressStep = [&](const TKVProgressView &V) {
        if (V.To != to + "/x" || swapped || ++seen < (beforeFirst ? 1 : kFiles)) return;
        swapped = QDir().rename(to + "/x", to + "/aside") && QFile::link(other, to + "/x");
    };
    QVERIFY(job.Run());
    QVERIFY(swapped);
    QCOMPARE(entriesOf(other), othersOwn);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray missing("<missing>");
        QCOMPARE(KVReadTestFile(file(other, "", i)), overwrite ? QByteArray("other's own") : missing);
        const QByteArray made =
            beforeFirst ? (overwrite ? QByteArray("older copy") : missing) : content("x", i);
        QCOMPARE(KVReadTestFile(file(to, "aside/", i)), made);
        QCOMPARE(KVReadTestFile(file(to, "y/", i)), content("y", i));
        const bool sourceStays = type == otCopy || beforeFirst;
        QCOMPARE(KVReadTestFile(file(from, "x/", i)), sourceStays ? content("x", i) : missing);
    }
    QCOMPARE(job.Result(0), beforeFirst ? KVOpResult::FolderPartial : int(KVOpResult::Done));
    QCOMPARE(errorCodes(job.Asker).size(), beforeFirst ? kFiles : 0);
    if (type == otMove && !beforeFirst) QVERIFY(!exists(from));
}

void tst_KVFileOperation::moveTellsEverySourceThatStays_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("files"); // files on the read-only mount, else only an empty folder
    QTest::newRow("replacing, files on a read-only mount") << true << true;
    QTest::newRow("replacing, an emptied folder on a read-only mount") << true << false;
    QTest::newRow("merging, an emptied folder on a read-only mount") << false << false;
    // The road the others must match.
    QTest::newRow("merging, files on a read-only mount") << false << true;
}

// Folder t on a tmpfs holds a/f0..f4 and ro, a read-only mount (as a stick or a share) holding
// g0..g4 or an empty folder; it is moved onto the disk where a t exists. Everything arrives; each
// source that cannot go is told with its reason, and the entry reads moved in part.
void tst_KVFileOperation::moveTellsEverySourceThatStays()
{
    QFETCH(bool, replace);
    QFETCH(bool, files);
    constexpr int kFiles = 5;
    if (!KVTestChild::InChild()) {
        if (::geteuid() != 0) QSKIP("needs root for a read-only bind mount");
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    const QString src = P("src"), t = P("src/t");
    QDir().mkpath(src);
    QString reason;
    if (!KVTestChild::Mount("tmpfs", src, "tmpfs", "size=4m", 0, &reason)) QSKIP(qPrintable(reason));
    QStringList staying;
    for (int i = 0; i < kFiles; ++i) {
        KVWriteTestFile(t + QStringLiteral("/a/f%1").arg(i), "a");
        if (files) staying << t + QStringLiteral("/ro/g%1").arg(i);
        if (files) KVWriteTestFile(staying.last(), "g");
    }
    QDir().mkpath(t + "/ro/e");
    if (!KVTestChild::Mount(t + "/ro", t + "/ro", QString(), QString(), MS_BIND, &reason) ||
        !KVTestChild::Mount(QString(), t + "/ro", QString(), QString(), MS_BIND | MS_REMOUNT | MS_RDONLY,
                            &reason))
        QSKIP(qPrintable(reason));
    if (!files) staying << t + "/ro";
    KVWriteTestFile(P("dest/t/old"), "old");
    TJob job(otMove, {t}, P("dest"), ofNoAskContinue);
    job.Asker.Push(replace ? eaReplaceFolder : eaOverwrite);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), KVOpResult::FolderPartial);
    QCOMPARE(errorSources(job.Asker), staying);
    // No question on going on follows (nothing else was chosen): each box names the file that stays.
    for (const TKVAskRequest &r : job.Asker.Requests())
        if (files && r.Kind == TKVAskKind::ErrorContinue && !r.Data.value("ask").toBool())
            QVERIFY2(r.Text.startsWith(KVEscapeLabelText(r.Source) + '\n'), qPrintable(r.Text));
    for (int i = 0; i < kFiles; ++i) {
        QCOMPARE(KVReadTestFile(P("dest/t/a/f%1").arg(i)), QByteArray("a"));
        QVERIFY(!exists(t + QStringLiteral("/a/f%1").arg(i)));
        if (!files) continue;
        QCOMPARE(KVReadTestFile(P("dest/t/ro/g%1").arg(i)), QByteArray("g"));
        QCOMPARE(KVReadTestFile(staying.at(i)), QByteArray("g"));
    }
}

void tst_KVFileOperation::moveTakesEveryNameOfAHardLinkedFile_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("change"); // what another program does to report-link once it was read
    QTest::newRow("the names chosen") << "names"
                                      << "";
    QTest::newRow("the folder, into a new folder") << "folder"
                                                   << "";
    QTest::newRow("the folder, merged") << "merge"
                                        << "";
    QTest::newRow("the folder, replacing one") << "replace"
                                               << "";
    QTest::newRow("the names chosen, contents changed") << "names"
                                                        << "contents";
    QTest::newRow("the names chosen, times changed") << "names"
                                                     << "times";
    QTest::newRow("the names chosen, a new file under the name") << "names"
                                                                 << "new file";
}

// On a tmpfs, t holds report and report-link, two names of one file, and other; they are moved to
// the disk. Removing one name changes the change time of the other, which is the job's own doing:
// every name moves and nothing is told. A change by another program after the names were read is
// still caught: that name stays with what it holds now and is told, its copy holds it as it was.
void tst_KVFileOperation::moveTakesEveryNameOfAHardLinkedFile()
{
    QFETCH(QString, road);
    QFETCH(QString, change);
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
    const QString t = shm.path() + "/t", report = t + "/report", link = t + "/report-link";
    const QByteArray text(64 * 1024, 'r'), changed(64 * 1024, 'S');
    KVWriteTestFile(report, text);
    QCOMPARE(::link(QFile::encodeName(report).constData(), QFile::encodeName(link).constData()), 0);
    KVWriteTestFile(t + "/other", "other");
    const bool names = road == QLatin1String("names");
    if (road == QLatin1String("merge") || road == QLatin1String("replace"))
        KVWriteTestFile(P("dest/t/old"), "old");
    QDir().mkpath(P("dest"));
    const QString to = names ? P("dest") : P("dest/t");
    TJob job(otMove, names ? QStringList{report, link, t + "/other"} : QStringList{t}, P("dest"),
             ofNoAskContinue);
    if (road == QLatin1String("merge")) job.Asker.Push(eaOverwrite);
    if (road == QLatin1String("replace")) job.Asker.Push(eaReplaceFolder);
    bool done = change.isEmpty();
    job.Op.OnProgressStep = [&](const TKVProgressView &V) {
        if (done || V.FileName != QLatin1String("other")) return;
        const QByteArray native = QFile::encodeName(link);
        if (change == QLatin1String("contents")) {
            const int fd = ::open(native.constData(), O_WRONLY);
            done = fd >= 0 && ::pwrite(fd, changed.constData(), size_t(changed.size()), 0) == changed.size();
            ::close(fd);
        } else if (change == QLatin1String("times")) {
            const struct timespec times[2] = {{978307200, 0}, {978307200, 0}}; // touch -d 2001-01-01
            done = ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
        } else {
            done = KVWriteTestFile(t + "/new", changed) && QFile::rename(t + "/new", link + ".tmp") &&
                   ::rename(QFile::encodeName(link + ".tmp").constData(), native.constData()) == 0;
        }
    };
    QVERIFY(job.Run());
    QVERIFY(done);
    QCOMPARE(KVReadTestFile(to + "/report"), text);
    QCOMPARE(KVReadTestFile(to + "/report-link"), text);
    QCOMPARE(KVReadTestFile(to + "/other"), QByteArray("other"));
    QVERIFY(!exists(t + "/other"));
    if (change.isEmpty()) {
        QCOMPARE(errorSources(job.Asker), QStringList());
        for (int i = 0; i < job.Op.FSrcList.size(); ++i)
            QVERIFY2(KVOpResult::IsSuccess(job.Result(i)), qPrintable(QString::number(job.Result(i))));
        QVERIFY(!exists(names ? report : t));
        QVERIFY(!exists(link));
        return;
    }
    // The name changed stays; so does the other name of that file where it was not gone before.
    QVERIFY(errorSources(job.Asker).contains(link));
    QCOMPARE(errorCodes(job.Asker), QList<int>(errorSources(job.Asker).size(), int(KVError::FileChanged)));
    QCOMPARE(job.Result(1), int(KVError::FileChanged));
    QCOMPARE(KVReadTestFile(link), change == QLatin1String("times") ? text : changed);
    QCOMPARE(exists(report), errorSources(job.Asker).contains(report));
}

void tst_KVFileOperation::copyOntoDrivesWithoutLinks_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<int>("type");
    QTest::newRow("FAT, copy") << int(TKVTestFuseDrive::dkFat) << int(otCopy);
    QTest::newRow("FAT, move") << int(TKVTestFuseDrive::dkFat) << int(otMove);
    QTest::newRow("exFAT, copy") << int(TKVTestFuseDrive::dkExfat) << int(otCopy);
    QTest::newRow("exFAT, move") << int(TKVTestFuseDrive::dkExfat) << int(otMove);
}

// A stick through its user-space driver: no hard links, no no-replace renames, no nameless files,
// and on FAT no modes. Every file arrives whole, as with cp -a; a name already taken is still
// asked about first, nothing temporary stays, and what the drive cannot hold is told once.
void tst_KVFileOperation::copyOntoDrivesWithoutLinks()
{
    QFETCH(int, drive);
    QFETCH(int, type);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    KVWriteTestFile(P("src/d/a"), "alpha");
    KVWriteTestFile(P("src/d/b"), QByteArray(300 * 1024, 'b'));
    KVWriteTestFile(P("src/d/sub/c"), "gamma");
    ::chmod(QFile::encodeName(P("src/d/a")).constData(), 0640);
    KVWriteTestFile(P("src/f"), "new");
    KVWriteTestFile(P("stick/f"), "old");
    TJob job(TKVOperationType(type), {P("src/f"), P("src/d")}, P("stick"));
    job.Asker.Push(eaSkip);
    QVERIFY(job.Run());
    QCOMPARE(job.Kinds().count(TKVAskKind::FileExists), 1);
    QCOMPARE(job.Result(0), -4);
    QCOMPARE(KVReadTestFile(P("stick/f")), QByteArray("old"));
    QCOMPARE(job.Result(1), 0);
    QCOMPARE(KVReadTestFile(P("stick/d/a")), QByteArray("alpha"));
    QCOMPARE(KVReadTestFile(P("stick/d/b")), QByteArray(300 * 1024, 'b'));
    QCOMPARE(KVReadTestFile(P("stick/d/sub/c")), QByteArray("gamma"));
    QCOMPARE(entriesOf(P("stick")), QStringList({"d", "f"}));
    QCOMPARE(entriesOf(P("stick/d")), QStringList({"a", "b", "sub"}));
    QCOMPARE(entriesOf(P("stick/d/sub")), QStringList{"c"});
    QCOMPARE(exists(P("src/d")), type == otCopy);
    QCOMPARE(KVReadTestFile(P("src/f")), QByteArray("new"));
    // No error, and at most one word on modes and times for the whole job.
    QVERIFY(noticeCodes(job.Asker).size() <= 1);
    QCOMPARE(errorCodes(job.Asker), noticeCodes(job.Asker));
    // The job's record of its temporary names went with it; the records' lock stays.
    QStringList records = QDir(KVPartRecordFolder()).entryList(QDir::Files | QDir::Hidden);
    records.removeAll(QStringLiteral("lock"));
    QCOMPARE(records, QStringList());
}

void tst_KVFileOperation::caseTwinsOntoAStickAreAsked_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("inFolder"); // in a folder the job makes there, or chosen themselves
    QTest::newRow("FAT, copy of their folder") << int(TKVTestFuseDrive::dkFat) << int(otCopy) << true;
    QTest::newRow("FAT, move of both") << int(TKVTestFuseDrive::dkFat) << int(otMove) << false;
    QTest::newRow("exFAT, copy of both") << int(TKVTestFuseDrive::dkExfat) << int(otCopy) << false;
    QTest::newRow("exFAT, move of their folder") << int(TKVTestFuseDrive::dkExfat) << int(otMove) << true;
}

// Two files whose names differ only in case onto a stick, which takes both for one name: the
// second is asked about as a file of that name already there, never told late that it exists
// without a word on which. Skipped, it keeps its source, and the first stands whole.
void tst_KVFileOperation::caseTwinsOntoAStickAreAsked()
{
    QFETCH(int, drive);
    QFETCH(int, type);
    QFETCH(bool, inFolder);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    const QMap<QString, QByteArray> content{{"IMG_0001.JPG", "upper"}, {"img_0001.jpg", "lower"}};
    for (auto it = content.begin(); it != content.end(); ++it)
        KVWriteTestFile(P("src/cam/") + it.key(), it.value());
    if (!inFolder) QVERIFY(QDir().mkpath(P("stick/cam")));
    QStringList sources{P("src/cam")};
    if (!inFolder) sources = {P("src/cam/IMG_0001.JPG"), P("src/cam/img_0001.jpg")};
    TJob job(TKVOperationType(type), sources, inFolder ? P("stick") : P("stick/cam"));
    job.Asker.Push(eaSkip);
    QVERIFY(job.Run());
    QCOMPARE(job.Kinds().count(TKVAskKind::FileExists), 1);
    QCOMPARE(errorCodes(job.Asker), noticeCodes(job.Asker));
    const QStringList arrived = entriesOf(P("stick/cam"));
    QCOMPARE(arrived.size(), 1);
    const QString first = arrived.first();
    const QString second = first == "IMG_0001.JPG" ? "img_0001.jpg" : "IMG_0001.JPG";
    QCOMPARE(KVReadTestFile(P("stick/cam/") + first), content.value(first));
    QCOMPARE(exists(P("src/cam/") + first), type == otCopy);
    QCOMPARE(KVReadTestFile(P("src/cam/") + second), content.value(second));
}

void tst_KVFileOperation::fullStickIsToldAsFull_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("load"); // "clip": larger than the room; "filled": the stick full before;
                                       // "beyond 2 GB": a sparse clip whose data begins there
    QTest::addColumn<int>("told");
    const auto fat = int(TKVTestFuseDrive::dkFat), exfat = int(TKVTestFuseDrive::dkExfat);
    const int full = int(KVErrnoToError(ENOSPC)), tooLarge = int(KVErrnoToError(EFBIG));
    QTest::newRow("FAT (fusefat: EPERM), a clip larger than the room") << fat << "clip" << full;
    QTest::newRow("FAT (fusefat: EPERM), a full stick") << fat << "filled" << full;
    QTest::newRow("FAT (fusefat: EPERM), a clip beyond 2 GB") << fat << "beyond 2 GB" << tooLarge;
    QTest::newRow("exFAT, a clip larger than the room") << exfat << "clip" << full;
    QTest::newRow("exFAT, a full stick") << exfat << "filled" << full;
}

// Files and folders moved onto a stick that cannot hold them: each is told as the drive being full
// or the file too large for it, not as a refused access, keeps its source, and leaves nothing of
// itself on the stick.
void tst_KVFileOperation::fullStickIsToldAsFull()
{
    QFETCH(int, drive);
    QFETCH(QString, load);
    QFETCH(int, told);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    const bool filled = load == "filled";
    if (filled) QVERIFY(TKVTestFuseDrive::Fill(P("stick/fill")));
    QStringList sources{P("src/clip.mp4")};
    const qint64 beyond = qint64(1) << 31;
    if (load == "beyond 2 GB")
        writeSparse(sources.first(), beyond + 4096, {{beyond, "tail"}});
    else
        KVWriteTestFile(sources.first(), QByteArray(filled ? 4096 : 40 << 20, 'c'));
    const QByteArray clipStart = readAt(sources.first(), 0, 16);
    if (filled) {
        sources << P("src/cam");
        KVWriteTestFile(P("src/cam/IMG_0001.JPG"), "photo");
    }
    TJob job(otMove, sources, P("stick"), ofNoAskContinue);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), told);
    QCOMPARE(errorCodes(job.Asker), QList<int>(sources.size(), told));
    QCOMPARE(readAt(sources.first(), 0, 16), clipStart);
    if (load == "beyond 2 GB") QCOMPARE(readAt(sources.first(), beyond, 4), QByteArray("tail"));
    if (filled) QCOMPARE(KVReadTestFile(P("src/cam/IMG_0001.JPG")), QByteArray("photo"));
    // The folder may stand there empty, as mv leaves it.
    QStringList left = entriesOf(P("stick"));
    if (left.removeAll("cam")) QCOMPARE(entriesOf(P("stick/cam")), QStringList());
    QCOMPARE(left, filled ? QStringList{"fill"} : QStringList());
}

void tst_KVFileOperation::moveIntoADropBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "f";
    QTest::newRow("link") << "l";
}

// A folder others may only write into, owned by another user; the source on another file system.
// The move ends as a move: one copy under its name, no source, no error.
void tst_KVFileOperation::moveIntoADropBox()
{
    QFETCH(QString, name);
    if (!KVTestChild::InChild()) {
        if (::geteuid() != 0) QSKIP("needs root to hand the work to another user");
        QTemporaryDir shm(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
        if (!shm.isValid() || !onOtherDevice(shm.path(), FDir.path())) QSKIP("no tmpfs on another device");
        KVWriteTestFile(shm.path() + "/f", "dropped");
        QVERIFY(QFile::link(QStringLiteral("target text"), shm.path() + "/l"));
        QVERIFY(QFile::link(shm.path(), P("src")));
        QDir().mkpath(P("box"));
        KVTestChild::GiveToNobody(FDir.path());
        KVTestChild::GiveToNobody(shm.path());
        QCOMPARE(::chown(QFile::encodeName(P("box")).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(P("box")).constData(), 0733), 0);
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wNobody, FDir.path()));
        QCOMPARE(entriesOf(P("box")), QStringList{name});
        if (name == "f") {
            QCOMPARE(KVReadTestFile(P("box/f")), QByteArray("dropped"));
        } else {
            char text[64] = {};
            QCOMPARE(::readlink(QFile::encodeName(P("box/l")).constData(), text, sizeof text - 1), 11);
            QCOMPARE(QByteArray(text), QByteArray("target text"));
        }
        QStringList left{"f", "l"};
        left.removeAll(name);
        QCOMPARE(entriesOf(shm.path()), left);
        return;
    }
    QVERIFY(::geteuid() != 0);
    TJob job(otMove, {P("src/") + name}, P("box"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(errorCodes(job.Asker), QList<int>());
    QVERIFY(!exists(P("src/") + name));
    QVERIFY(exists(P("box/") + name));
}

void tst_KVFileOperation::folderIntoABindMountOfItsChildIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("dest");
    // mnt shows x/d/sub; way is a link to mnt.
    QTest::newRow("copy into the bind mount") << int(otCopy) << "mnt";
    QTest::newRow("move into the bind mount") << int(otMove) << "mnt";
    QTest::newRow("copy below the bind mount") << int(otCopy) << "mnt/deeper";
    QTest::newRow("move through a link to it") << int(otMove) << "way";
    QTest::newRow("copy into the child itself") << int(otCopy) << "x/d/sub";
    QTest::newRow("move into the child itself") << int(otMove) << "x/d/sub";
}

// As cp -a and mv refuse it, before anything is made, however the target is reached.
void tst_KVFileOperation::folderIntoABindMountOfItsChildIsRefused()
{
    QFETCH(int, type);
    QFETCH(QString, dest);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    KVWriteTestFile(P("x/d/a"), "a");
    KVWriteTestFile(P("x/d/sub/b"), "b");
    QDir().mkpath(P("x/d/sub/deeper"));
    QDir().mkpath(P("mnt"));
    QVERIFY(QFile::link(P("mnt"), P("way")));
    QString reason;
    if (!KVTestChild::Mount(P("x/d/sub"), P("mnt"), QString(), QString(), MS_BIND, &reason))
        QSKIP(qPrintable(reason));
    TJob job(TKVOperationType(type), {P("x/d")}, P(dest));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 87);
    QCOMPARE(errorCodes(job.Asker), QList<int>{87});
    QCOMPARE(entriesOf(P("x")), QStringList{"d"});
    QCOMPARE(entriesOf(P("x/d")), QStringList({"a", "sub"}));
    QCOMPARE(entriesOf(P("x/d/sub")), QStringList({"b", "deeper"}));
    QCOMPARE(entriesOf(P("x/d/sub/deeper")), QStringList());
}

// A file larger than the target's file system holds (FAT32 refuses 4 GB with EFBIG; a process
// file-size limit answers the same) is told in words; nothing of it stays.
void tst_KVFileOperation::fileTooLargeForTheDriveIsToldInWords()
{
    if (!KVTestChild::InChild()) {
        KVWriteTestFile(P("src/big"), QByteArray(1 << 20, 'b'));
        KVWriteTestFile(P("src/small"), "small");
        QDir().mkpath(P("dest"));
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wNone, FDir.path()));
        return;
    }
    const struct rlimit limit = {64 * 1024, 64 * 1024};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    TJob job(otCopy, {P("src/big"), P("src/small")}, P("dest"), ofNoAskContinue);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), int(KVErrnoToError(EFBIG)));
    QCOMPARE(job.Result(1), 0);
    QCOMPARE(errorCodes(job.Asker), QList<int>{int(KVErrnoToError(EFBIG))});
    const QString told = failuresTold(job.Asker).value(0);
    QVERIFY2(told.startsWith(P("src/big: ")) && told.contains("too large for the file system"),
             qPrintable(told));
    QCOMPARE(entriesOf(P("dest")), QStringList{"small"});
    QCOMPARE(KVReadTestFile(P("src/big")), QByteArray(1 << 20, 'b'));
}

void tst_KVFileOperation::pulledStickIsToldAndClearedOnReturn_data()
{
    QTest::addColumn<int>("drive");
    QTest::newRow("FAT") << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("exFAT") << int(TKVTestFuseDrive::dkExfat);
}

// A stick pulled while files are moved onto it (its user-space driver gone): every file that did
// not arrive is told in words and keeps its source. The temporary names the job could not remove
// stay recorded, and once the stick is back the next sweep (a start, or a job) clears them and
// lets the record go.
void tst_KVFileOperation::pulledStickIsToldAndClearedOnReturn()
{
    QFETCH(int, drive);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    // This row's records alone.
    KVSetPartRecordFolder(P("records"));
    const QStringList names{"a0", "a1", "big", "b0", "b1"};
    QStringList sources;
    for (const QString &name : names) {
        sources << P("src/") + name;
        KVWriteTestFile(sources.last(), name == "big" ? QByteArray(4 << 20, 'g') : name.toUtf8());
    }
    TJob job(otMove, sources, P("stick"), ofNoAskContinue);
    // Pulled while the big file is written (its copy stands half-made under a temporary name),
    // once the small files before it stand under their names, before the job heard so.
    bool bigStarted = false, pulled = false;
    job.Op.OnProgressStep = [&](const TKVProgressView &View) {
        if (View.FileName == "big") bigStarted = true;
        if (!bigStarted || pulled || View.Percent < 0) return;
        for (int waited = 0; waited < KVTestStallMs && !(exists(P("stick/a0")) && exists(P("stick/a1")));
             ++waited)
            ::usleep(1000);
        pulled = true;
        stick.Pull();
    };
    QVERIFY(job.Run());
    QVERIFY(pulled);
    QStringList failed;
    for (int i = 0; i < names.size(); ++i) {
        if (job.Result(i) == 0) {
            QVERIFY2(!exists(sources[i]), qPrintable(names[i]));
            continue;
        }
        failed << names[i];
        QCOMPARE(job.Result(i), int(KVErrnoToError(ENOTCONN)));
        QCOMPARE(KVReadTestFile(sources[i]),
                 names[i] == "big" ? QByteArray(4 << 20, 'g') : names[i].toUtf8());
    }
    QCOMPARE(failed, names);
    // Each in words, as the drive having gone away.
    QVERIFY2(KVErrorText(KVErrnoToError(ENOTCONN)).contains("no longer there"),
             qPrintable(KVErrorText(KVErrnoToError(ENOTCONN))));
    QStringList expected;
    for (const QString &name : failed)
        expected << P("src/") + name + ": " + KVErrorText(KVErrnoToError(ENOTCONN));
    expected.sort();
    QStringList told = failuresTold(job.Asker);
    told.sort();
    QCOMPARE(told, expected);
    // The record of the names left on the stick stays with the job gone.
    QCOMPARE(keptPartRecords().size(), 1);
    KVSweepDeadPartRecords();
    QCOMPARE(keptPartRecords().size(), 1);

    QVERIFY2(stick.PlugAgain(&reason), qPrintable(reason));
    QVERIFY(!stickPartNames(P("stick")).isEmpty());
    KVSweepDeadPartRecords();
    QCOMPARE(stickPartNames(P("stick")), QStringList());
    QCOMPARE(keptPartRecords(), QStringList());
}

void tst_KVFileOperation::nameTheDriveRefusesBlamesNoSource_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("kernelType"); // empty: through the user-space driver
    QTest::addColumn<bool>("asciiOnly");     // the driver takes no name beyond ASCII
    QTest::newRow("FAT (fusefat: EPERM)") << int(TKVTestFuseDrive::dkFat) << QString() << true;
    QTest::newRow("exFAT (exfat-fuse: ENOENT, EILSEQ)")
        << int(TKVTestFuseDrive::dkExfat) << QString() << false;
    QTest::newRow("FAT (kernel: EINVAL)") << int(TKVTestFuseDrive::dkFat) << "vfat" << false;
    QTest::newRow("exFAT (kernel: EINVAL)") << int(TKVTestFuseDrive::dkExfat) << "exfat" << false;
}

// Names common on Linux that FAT and exFAT cannot hold, moved onto a stick (a character they
// refuse, a name that is not UTF-8, and on fusefat any letter beyond ASCII): each is told as the
// drive's refusal of that name, with the target, and its source stays; the rest arrives.
void tst_KVFileOperation::nameTheDriveRefusesBlamesNoSource()
{
    QFETCH(int, drive);
    QFETCH(QString, kernelType);
    QFETCH(bool, asciiOnly);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    const auto kind = TKVTestFuseDrive::TKind(drive);
    if (kernelType.isEmpty()
            ? !stick.Mount(kind, P("stick.img"), P("stick"), &reason)
            : !TKVTestFuseDrive::MakeImage(kind, P("stick.img"), &reason) ||
                  !KVMountLoopImage(P("stick.img"), P("stick"), kernelType, QString(), &reason))
        QSKIP(qPrintable(reason));
    const QString raw = KVDecodeName(QByteArray("Chanson d'\xe9t\xe9.mp3"));
    KVWriteTestFile(P("src/Live: Berlin.mp3"), "live");
    KVWriteTestFile(P("src/Q&A?/track.mp3"), "track");
    KVWriteTestFile(P("src/fine.mp3"), "fine");
    KVWriteTestFile(P("src/Concerts/Live: Paris/a.mp3"), "a");
    KVWriteTestFile(P("src/Concerts/Live: Paris/b.mp3"), "b");
    KVWriteTestFile(P("src/Concerts/ok.mp3"), "ok");
    KVWriteTestFile(P("src/Café.mp3"), "cafe");
    KVWriteTestFile(P("src/raw"), "raw");
    QCOMPARE(::rename(KVEncodeName(P("src/raw")).constData(), KVEncodeName(P("src/") + raw).constData()), 0);
    QStringList sources{P("src/Live: Berlin.mp3"), P("src/Concerts"), P("src/Q&A?"), P("src/fine.mp3"),
                        P("src/Café.mp3")};
    // What a kernel driver makes of a name that is not UTF-8 depends on how it is mounted.
    const bool withRaw = kernelType.isEmpty();
    if (withRaw) sources << P("src/") + raw;
    TJob job(otMove, sources, P("stick"), ofNoAskContinue);
    QVERIFY(job.Run());
    // A folder inside is told once; what it holds stays with it, and the rest goes.
    QCOMPARE(job.Result(0), int(KVError::InvalidName));
    QCOMPARE(job.Result(1), KVOpResult::FolderPartial);
    QCOMPARE(job.Result(2), int(KVError::InvalidName));
    QCOMPARE(job.Result(3), 0);
    QCOMPARE(job.Result(4), asciiOnly ? int(KVError::InvalidName) : 0);
    if (withRaw) QCOMPARE(job.Result(5), int(KVError::InvalidName));
    // Of the source that stays, naming the target and the characters such drives refuse.
    QStringList told = failuresTold(job.Asker);
    told.sort();
    QStringList heads{P("src/Concerts/Live: Paris: ") + P("stick/Concerts/Live: Paris"),
                      sources[0] + ": " + P("stick/Live: Berlin.mp3"),
                      sources[2] + ": " + P("stick/Q&amp;A?")};
    if (asciiOnly) heads << sources[4] + ": " + P("stick/Café.mp3");
    if (withRaw) heads << sources[5] + ": " + P("stick/") + raw;
    heads.sort();
    QCOMPARE(told.size(), heads.size());
    for (int i = 0; i < heads.size(); ++i)
        QVERIFY2(told[i].startsWith(heads[i] + "\n") && told[i].contains("does not accept this name") &&
                     told[i].contains(": ? \" * &lt; &gt; |"),
                 qPrintable(told[i]));
    // What the drive did not keep of a file is told of one that arrived, never of one refused.
    const QStringList notices = noticeTexts(job.Asker);
    QVERIFY(notices.size() <= 1);
    for (const QString &notice : notices)
        QVERIFY2(notice.startsWith(P("src/Concerts/ok.mp3\n")) || notice.startsWith(P("src/fine.mp3\n")) ||
                     (!asciiOnly && notice.startsWith(sources[4] + "\n")),
                 qPrintable(notice));
    QCOMPARE(KVReadTestFile(P("src/Live: Berlin.mp3")), QByteArray("live"));
    QCOMPARE(KVReadTestFile(P("src/Q&A?/track.mp3")), QByteArray("track"));
    if (withRaw) QVERIFY(S_ISREG(statOf(P("src/") + raw).st_mode));
    QCOMPARE(KVReadTestFile(asciiOnly ? P("src/Café.mp3") : P("stick/Café.mp3")), QByteArray("cafe"));
    QCOMPARE(entriesOf(P("src/Concerts")), QStringList{"Live: Paris"});
    QCOMPARE(entriesOf(P("src/Concerts/Live: Paris")), QStringList({"a.mp3", "b.mp3"}));
    QCOMPARE(entriesOf(P("stick")), asciiOnly ? QStringList({"Concerts", "fine.mp3"})
                                              : QStringList({"Café.mp3", "Concerts", "fine.mp3"}));
    QCOMPARE(entriesOf(P("stick/Concerts")), QStringList{"ok.mp3"});
    QCOMPARE(KVReadTestFile(P("stick/fine.mp3")), QByteArray("fine"));
}

void tst_KVFileOperation::timesKeptWhereNamingStampsThem_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<int>("type");
    QTest::newRow("FAT, copy") << int(TKVTestFuseDrive::dkFat) << int(otCopy);
    QTest::newRow("FAT, move") << int(TKVTestFuseDrive::dkFat) << int(otMove);
    // A driver that keeps the time on naming: nothing to set again.
    QTest::newRow("exFAT, copy") << int(TKVTestFuseDrive::dkExfat) << int(otCopy);
}

// fusefat stamps the time of naming on a file, which cp -a never meets (it names before it sets
// the times): the photos keep their own times all the same, and the job speaks only of what the
// drive did not keep (FAT: the permissions).
void tst_KVFileOperation::timesKeptWhereNamingStampsThem()
{
    QFETCH(int, drive);
    QFETCH(int, type);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    // Even seconds: what FAT can hold exactly.
    const qint64 taken = 1577934246; // 2020-01-02 03:04:06
    QStringList sources;
    for (const QString name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        sources << P("src/") + name;
        KVWriteTestFile(sources.last(), name.toUtf8());
        setMTime(sources.last(), taken);
    }
    TJob job(TKVOperationType(type), sources, P("stick"));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Result(1), 0);
    for (const QString name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        QCOMPARE(KVReadTestFile(P("stick/") + name), name.toUtf8());
        QCOMPARE(mtimeOf(P("stick/") + name), taken);
    }
    QCOMPARE(failuresTold(job.Asker), QStringList());
    const QStringList notices = noticeTexts(job.Asker);
    QVERIFY(notices.size() <= 1);
    for (const QString &notice : notices)
        QVERIFY2(notice.contains("permissions") && !notice.contains("or times") &&
                     !notice.contains("without them. Other"),
                 qPrintable(notice));
}

void tst_KVFileOperation::stickKeepsWhatMovesOnIt_data()
{
    QTest::addColumn<int>("drive");
    QTest::newRow("FAT") << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("exFAT") << int(TKVTestFuseDrive::dkExfat);
}

// Photos and a camera folder copied onto a stick, then moved into another folder of the stick:
// every file and folder keeps what it holds and its time, as the stick shows them once plugged in
// again. fusefat keeps no folder modes, renames a folder as a new empty one and stamps the time of
// a rename on a file.
void tst_KVFileOperation::stickKeepsWhatMovesOnIt()
{
    QFETCH(int, drive);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString reason;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &reason))
        QSKIP(qPrintable(reason));
    // Even seconds: what FAT holds exactly; folders last, as their entries change them.
    const qint64 taken = 1577934246;
    const QStringList files{"B.JPG", "D/E.JPG", "D/sub/F.JPG"};
    for (const QString &name : files)
        KVWriteTestFile(P("src/") + name, name.toUtf8(), taken);
    for (const QString name : {"D/sub", "D"})
        setMTime(P("src/") + name, taken);
    TJob copy(otCopy, {P("src/B.JPG"), P("src/D")}, P("stick"), ofNoAskContinue);
    QVERIFY(copy.Run());
    QCOMPARE(failuresTold(copy.Asker), QStringList());
    QDir().mkpath(P("stick/Backup"));
    TJob move(otMove, {P("stick/B.JPG"), P("stick/D")}, P("stick/Backup"), ofNoAskContinue);
    QVERIFY(move.Run());
    QCOMPARE(failuresTold(move.Asker), QStringList());
    QCOMPARE(move.Result(0), 0);
    QCOMPARE(move.Result(1), 0);

    QVERIFY2(stick.PlugAgain(&reason), qPrintable(reason));
    QCOMPARE(entriesOf(P("stick")), QStringList{"Backup"});
    QCOMPARE(entriesOf(P("stick/Backup/D")), QStringList({"E.JPG", "sub"}));
    for (const QString &name : files)
        QCOMPARE(KVReadTestFile(P("stick/Backup/") + name), name.toUtf8());
    for (const QString &name : files + QStringList{"D/sub", "D"})
        QVERIFY2(mtimeOf(P("stick/Backup/") + name) == taken, qPrintable(name));
}

QTEST_MAIN(tst_KVFileOperation)
#include "tst_KVFileOperation.moc"
