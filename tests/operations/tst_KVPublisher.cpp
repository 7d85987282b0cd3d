#include "core/KVAsker.h"
#include "core/KVProgressSink.h"
#include "operations/KVFileIO.h"
#include "operations/KVFileOperation.h"
#include "operations/KVPartNames.h"
#include "operations/KVPublisher.h"
#include "operations/support/KVTestChild.h"
#include "operations/support/KVTestJob.h"
#include "operations/support/KVTestSshfs.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QtTest>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace Korvabine;

namespace {

constexpr quint32 kNotYet = 12345;

bool entryExists(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

// Entries of a folder, hidden ones included.
QStringList namesIn(const QString &Folder)
{
    QStringList names =
        QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList partNamesIn(const QString &Folder)
{
    QStringList names;
    for (const QString &name : namesIn(Folder))
        if (KVIsPartName(QFile::encodeName(name).constData())) names << name;
    return names;
}

QStringList recordsLeft()
{
    return QDir(KVPartRecordFolder()).entryList({QStringLiteral("*.rec")}, QDir::Files | QDir::Hidden);
}

QByteArray contentOf(int I)
{
    return QByteArray(8192 + I, char('a' + I % 26));
}

// A record's line for Folder, as a holder writes it.
QByteArray claimLineFor(const QString &Folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(Folder).constData(), &st) != 0) return QByteArray();
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QFile::encodeName(Folder).toHex() + '\n';
}

// The locks (flock) that threads of this process hold on the file Path, or with Waiting the ones
// they wait for; looked up without taking one.
int locksHere(const QString &Path, bool Waiting)
{
    struct stat st;
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0 || !locks.open(QIODevice::ReadOnly)) return 0;
    const QByteArray pid = ' ' + QByteArray::number(qint64(::getpid())) + ' ';
    const QByteArray inode = ':' + QByteArray::number(quint64(st.st_ino)) + ' ';
    int count = 0;
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains(" FLOCK ") && line.contains(" -> ") == Waiting && line.contains(pid) &&
            line.contains(inode))
            ++count;
    return count;
}

bool lockedHere(const QString &Path)
{
    return locksHere(Path, false) > 0;
}

// A file system that keeps its files in memory: copies onto it are named at once, by the worker.
bool inMemory(const QString &Folder)
{
    struct statfs fs;
    return ::statfs(QFile::encodeName(Folder).constData(), &fs) == 0 &&
           (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// Publishes files into Dest through Publisher; their outcomes land in Outcomes.
void copyInto(TKVPublisher &Publisher, const QString &Source, const QString &Dest, int From, int To,
              std::vector<quint32> &Outcomes)
{
    for (int i = From; i < To; ++i) {
        KVWriteTestFile(QStringLiteral("%1/f%2").arg(Source).arg(i), contentOf(i));
        QCOMPARE(KVCopyEntry(QStringLiteral("%1/f%2").arg(Source).arg(i),
                             QStringLiteral("%1/f%2").arg(Dest).arg(i), false, {}, &Publisher,
                             [&Outcomes, i](quint32 Error) { Outcomes[size_t(i)] = Error; }),
                 0u);
    }
}

// A small ext4 disk whose write-back fails from now on: its image lies on a tmpfs that is full,
// and all its free blocks were given back to the tmpfs first. Writes land in the page cache and
// seem to work; only their flush to the image fails. Folders Made exist on it before it fails.
bool makeFailingDisk(const QString &Root, const QStringList &Made, QString *Why)
{
    const QString backing = Root + QStringLiteral("/backing"), disk = Root + QStringLiteral("/disk");
    QDir().mkpath(backing);
    QDir().mkpath(disk);
    if (!KVTestChild::Mount(QStringLiteral("tmpfs"), backing, QStringLiteral("tmpfs"),
                            QStringLiteral("size=40m"), 0, Why))
        return false;
    const QString image = backing + QStringLiteral("/disk.img");
    // Written out, so that its metadata blocks hold pages of the tmpfs of their own.
    if (!KVWriteTestFile(image, QByteArray(32 << 20, '\0'))) return false;
    if (QProcess::execute(QStringLiteral("mkfs.ext4"), {"-q", "-F", "-b", "4096", "-O", "^has_journal", "-E",
                                                        "lazy_itable_init=0,nodiscard", image}) != 0) {
        *Why = QStringLiteral("mkfs.ext4 is missing or failed");
        return false;
    }
    if (!KVMountLoopImage(image, disk, QStringLiteral("ext4"), QStringLiteral("errors=continue"), Why))
        return false;
    for (const QString &folder : Made)
        QDir().mkpath(disk + QLatin1Char('/') + folder);
    if (QProcess::execute(QStringLiteral("sync"), {"-f", disk}) != 0 ||
        QProcess::execute(QStringLiteral("fstrim"), {disk}) != 0) {
        *Why = QStringLiteral("the disk cannot give its free blocks back (fstrim)");
        return false;
    }
    QFile fill(backing + QStringLiteral("/fill"));
    if (!fill.open(QIODevice::WriteOnly)) return false;
    const QByteArray block(1 << 20, 'f');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    return true;
}

} // namespace

class tst_KVPublisher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void failedWriteBackIsNeverNamed_data();
    void failedWriteBackIsNeverNamed();
    void failedWriteBackKeepsMovedSources_data();
    void failedWriteBackKeepsMovedSources();
    void failedWriteOnAServerIsNeverNamed();
    void waitingFilesFollowTheirFolder_data();
    void waitingFilesFollowTheirFolder();
    void killedCopyIsClearedLater_data();
    void killedCopyIsClearedLater();
    void sweepTakesOnlyWhatNobodyHolds();
    void localJobIsNotHeldByAStoppedServer_data();
    void localJobIsNotHeldByAStoppedServer();
    void cancelEndsAWaitForAStoppedServer();
    void cancelEndsAWaitForRoom();
    void namesOnADriveWithoutLinksNeverReplace_data();
    void namesOnADriveWithoutLinksNeverReplace();

private:
    QTemporaryDir FDir;
    // The folder a test works in: its own, or the one its parent handed to a child.
    QString Root() const { return KVTestChild::InChild() ? KVTestChild::Folder() : FDir.path(); }
    QString P(const QString &Rel) const { return Root() + QLatin1Char('/') + Rel; }
};

void tst_KVPublisher::init()
{
    // The records of this test alone, in the folder a child shares with its parent.
    KVSetPartRecordFolder(P(QStringLiteral("records")));
    if (KVTestChild::InChild()) return;
    QVERIFY(FDir.isValid());
    QVERIFY(QDir(FDir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(FDir.path()));
}

void tst_KVPublisher::failedWriteBackIsNeverNamed_data()
{
    QTest::addColumn<bool>("externalSync");
    // Another program's flush of the disk (sync -f) sees the failure first.
    QTest::newRow("another program flushed the disk meanwhile") << true;
    QTest::newRow("nobody else flushed") << false;
}

// Files wait for the flush of a disk whose write-back fails, past the descriptors a batch may
// hold, after files for a sound disk took those. None of them is named, every one is reported
// failed, and nothing of them is left; the files for the sound disk are named whole.
void tst_KVPublisher::failedWriteBackIsNeverNamed()
{
    QFETCH(bool, externalSync);
    constexpr int kSound = 16, kFiles = 56;
    if (!KVTestChild::InChild()) {
        if (::geteuid() != 0) QSKIP("needs root for a loop device");
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    const QString root = Root();
    QString why;
    if (!makeFailingDisk(root, {QStringLiteral("dest")}, &why)) QSKIP(qPrintable(why));
    const QString sound = root + QStringLiteral("/sound"), failing = root + QStringLiteral("/disk/dest");
    QDir().mkpath(sound);
    // Few descriptors: the files for the failing disk are past them.
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &small), 0);
    auto publisher = std::make_unique<TKVPublisher>(24 * 3600 * 1000); // a batch closes when full or flushed
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<quint32> outcomes(kFiles, kNotYet);
    copyInto(*publisher, root + QStringLiteral("/src"), sound, 0, kSound, outcomes);
    copyInto(*publisher, root + QStringLiteral("/src"), failing, kSound, kFiles, outcomes);
    if (externalSync) QProcess::execute(QStringLiteral("sync"), {"-f", failing});
    publisher->Flush();
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        if (i < kSound) {
            QCOMPARE(outcomes[size_t(i)], 0u);
            QCOMPARE(KVReadTestFile(sound + QLatin1Char('/') + name), contentOf(i));
        } else {
            QVERIFY2(outcomes[size_t(i)] != 0 && outcomes[size_t(i)] != kNotYet, qPrintable(name));
            QVERIFY2(!entryExists(failing + QLatin1Char('/') + name), qPrintable(name));
        }
    }
    publisher.reset();
    QCOMPARE(namesIn(failing), QStringList());
}

void tst_KVPublisher::failedWriteBackKeepsMovedSources_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("files") << false;
    // Their data cannot fail; the new folder's own entries can.
    QTest::newRow("a folder of empty files, replacing one") << true;
}

// Files moved onto a disk whose write-back fails, while another program flushes that disk at every
// step: each is reported failed, and every source stays as it was.
void tst_KVPublisher::failedWriteBackKeepsMovedSources()
{
    QFETCH(bool, folder);
    constexpr int kFiles = 40, kEmpty = 5;
    if (!KVTestChild::InChild()) {
        if (::geteuid() != 0) QSKIP("needs root for a loop device");
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    const QString root = Root();
    QString why;
    if (!makeFailingDisk(root, {QStringLiteral("dest/d")}, &why)) QSKIP(qPrintable(why));
    const QString failing = root + QStringLiteral("/disk/dest");
    QStringList sources, files;
    for (int i = 0; i < (folder ? kEmpty : kFiles); ++i) {
        files << root + QStringLiteral("/src/%1f%2").arg(folder ? "d/" : "").arg(i);
        KVWriteTestFile(files.last(), folder ? QByteArray() : contentOf(i));
    }
    sources = folder ? QStringList{root + QStringLiteral("/src/d")} : files;
    KVWriteTestFile(failing + QStringLiteral("/d/old"), QByteArray());
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &small), 0);
    TKVScriptedAsker asker;
    asker.Push(eaReplaceFolder);
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = otMove;
    job.FSrcList = sources;
    job.FDestPath = failing;
    job.FOptions = ofNoAskContinue;
    job.FAsker = &asker;
    // Another program's sync -f at every step.
    job.OnProgressStep = [&](const TKVProgressView &) {
        const int fd = ::open(QFile::encodeName(failing).constData(), O_RDONLY | O_DIRECTORY);
        ::syncfs(fd);
        ::close(fd);
    };
    bool ended = false;
    QObject::connect(
        &job, &TKVBaseOperation::OperationDone, &job, [&] { ended = true; }, Qt::QueuedConnection);
    job.Run();
    KVWaitWhileProgress([&] { return ended; });
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QVERIFY(ended);
    for (int i = 0; i < sources.size(); ++i)
        QVERIFY2(job.GetResult(i) > 0, qPrintable(QString::number(job.GetResult(i))));
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(KVReadTestFile(files.at(i)), folder ? QByteArray() : contentOf(i));
    if (!folder) QCOMPARE(namesIn(failing), QStringList{"d"});
}

// On a network file system a write that fails is told only by the file's own flush or close: the
// server's disk is full. No file is named, each is reported failed, none is left half-made.
void tst_KVPublisher::failedWriteOnAServerIsNeverNamed()
{
    constexpr int kFiles = 12;
    const QString server = P("server"), mount = P("mnt");
    QDir().mkpath(server);
    QDir().mkpath(mount);
    QString why;
    if (::geteuid() != 0) QSKIP("needs root for the test's own sshd and its mounts");
    if (!KVMountTmpfs(server, &why)) QSKIP(qPrintable(why));
    const auto unmountServer = qScopeGuard([&] { KVUnmount(server); });
    QDir().mkpath(server + QStringLiteral("/dest"));
    {
        QFile fill(server + QStringLiteral("/fill"));
        QVERIFY(fill.open(QIODevice::WriteOnly));
        while (fill.write(QByteArray(4096, 'f')) == 4096 && fill.flush()) {
        }
    }
    TKVTestSshfs sshfs;
    if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
    std::vector<quint32> outcomes(kFiles, kNotYet);
    {
        TKVPublisher publisher(24 * 3600 * 1000);
        copyInto(publisher, P("src"), mount + QStringLiteral("/dest"), 0, kFiles, outcomes);
        publisher.Flush();
    }
    for (int i = 0; i < kFiles; ++i)
        QVERIFY2(outcomes[size_t(i)] != 0 && outcomes[size_t(i)] != kNotYet, qPrintable(QString::number(i)));
    // A dropped file's close may reach sshfs after its name was removed: sshfs keeps the file under
    // a hidden name of its own until then.
    KV_TRY_COMPARE(namesIn(server + QStringLiteral("/dest")), QStringList());
}

void tst_KVPublisher::waitingFilesFollowTheirFolder_data()
{
    QTest::addColumn<bool>("flush");
    QTest::newRow("named") << true;
    QTest::newRow("dropped") << false;
}

// Files wait under temporary names in a folder that the user moves meanwhile: they are named in
// it or taken away from it, wherever it went; nothing of theirs stays behind.
void tst_KVPublisher::waitingFilesFollowTheirFolder()
{
    QFETCH(bool, flush);
    constexpr int kFiles = 10;
    if (::geteuid() != 0) QSKIP("needs root for the test's own sshd and its mounts");
    const QString server = P("server"), mount = P("mnt");
    QDir().mkpath(server + QStringLiteral("/dest"));
    QDir().mkpath(mount);
    QString why;
    TKVTestSshfs sshfs;
    if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
    std::vector<quint32> outcomes(kFiles, kNotYet);
    {
        TKVPublisher publisher(24 * 3600 * 1000);
        copyInto(publisher, P("src"), mount + QStringLiteral("/dest"), 0, kFiles, outcomes);
        QCOMPARE(partNamesIn(server + QStringLiteral("/dest")).size(), kFiles);
        QVERIFY(QDir().rename(mount + QStringLiteral("/dest"), mount + QStringLiteral("/moved")));
        if (flush) publisher.Flush();
    }
    const QString moved = server + QStringLiteral("/moved");
    QCOMPARE(partNamesIn(moved), QStringList());
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("/f%1").arg(i);
        if (flush) {
            QCOMPARE(outcomes[size_t(i)], 0u);
            QCOMPARE(KVReadTestFile(moved + name), contentOf(i));
        } else {
            QVERIFY(!entryExists(moved + name));
        }
    }
}

void tst_KVPublisher::killedCopyIsClearedLater_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("at the next start") << true;
    QTest::newRow("by the next copy into the folder") << false;
}

// A copy onto a file system without nameless files waits under a temporary name; killed there, it
// leaves that name behind, and its record. The program's next start clears it away, and so does
// the next copy that writes into that folder.
void tst_KVPublisher::killedCopyIsClearedLater()
{
    QFETCH(bool, restart);
    const QString server = P("server"), mount = P("mnt");
    if (KVTestChild::InChild()) {
        TKVPublisher publisher;
        bool told = false;
        KVCopyEntry(
            P("big"), mount + QStringLiteral("/dest/big"), false,
            [&](qint64, qint64 Done) {
                if (Done > 0 && !told) {
                    told = true;
                    KVTestChild::Tell("KV-COPYING");
                    QThread::sleep(120);
                }
                return true;
            },
            &publisher);
        QFAIL("the copy was not killed");
    }
    if (::geteuid() != 0) QSKIP("needs root for the test's own sshd and its mounts");
    QDir().mkpath(server + QStringLiteral("/dest"));
    QDir().mkpath(mount);
    KVWriteTestFile(P("big"), QByteArray(8 << 20, 'b'));
    QString why;
    TKVTestSshfs sshfs;
    if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
    // The child shares this thread's mounts.
    std::unique_ptr<QProcess> child = KVTestChild::Start(KVTestChild::wNone, FDir.path());
    if (!child) QSKIP("cannot start the child");
    QByteArray output;
    const bool copying = KVTestChild::WaitForLine(*child, "KV-COPYING", &output);
    child->kill();
    child->waitForFinished(KVTestStallMs);
    QVERIFY2(copying, output.constData());
    QCOMPARE(partNamesIn(server + QStringLiteral("/dest")).size(), 1);
    if (restart) {
        KVSweepDeadPartRecords();
        QCOMPARE(recordsLeft(), QStringList());
    } else {
        TKVPublisher publisher;
        KVWriteTestFile(server + QStringLiteral("/src/small"), "small");
        QCOMPARE(KVCopyEntry(mount + QStringLiteral("/src/small"), mount + QStringLiteral("/dest/small"),
                             false, {}, &publisher),
                 0u);
        publisher.Finish();
    }
    // The killed copy's close may reach sshfs after its name was removed: sshfs keeps the file under
    // a hidden name of its own until then.
    KV_TRY_COMPARE(namesIn(server + QStringLiteral("/dest")), restart ? QStringList() : QStringList{"small"});
}

// A program that ended without clearing up leaves its record; the sweep clears its folders of
// regular files of its own whose names are of the pattern, except in a folder that a live holder
// has claimed, and leaves everything else. The record stays for that folder, which a sweep after
// the live holder is gone clears.
void tst_KVPublisher::sweepTakesOnlyWhatNobodyHolds()
{
    const QString left = P("left"), held = P("held");
    if (KVTestChild::InChild()) {
        TKVPartRecord record;
        record.ClaimFolderOf(left + QStringLiteral("/x"));
        record.ClaimFolderOf(held + QStringLiteral("/x"));
        KVTestChild::Tell("KV-CLAIMED");
        QThread::sleep(120);
        QFAIL("the holder was not killed");
    }
    QDir().mkpath(left);
    QDir().mkpath(held);
    std::unique_ptr<QProcess> child = KVTestChild::Start(KVTestChild::wNone, FDir.path());
    if (!child) QSKIP("cannot start the child");
    QByteArray output;
    const bool claimed = KVTestChild::WaitForLine(*child, "KV-CLAIMED", &output);
    child->kill();
    child->waitForFinished(KVTestStallMs);
    QVERIFY2(claimed, output.constData());
    // This program holds the second folder now, and has a file waiting there.
    TKVPartRecord live;
    live.ClaimFolderOf(held + QStringLiteral("/x"));
    KVWriteTestFile(held + QStringLiteral("/.kv-EEEEEEEE.part"), "waiting");
    const QStringList kept{".kv-ABCDEFGHI.part", ".kv-ABCDEFGZ.part", ".kv-ABCDEFGH.part2",
                           ".kv-BBBBBBBB.part",  ".kv-CCCCCCCC.part", "kv-ABCDEFGH.part"};
    KVWriteTestFile(left + QStringLiteral("/.kv-ABCDEFGH.part"), "left behind");
    for (const QString &name : {kept[0], kept[1], kept[2], kept[5]})
        KVWriteTestFile(left + QLatin1Char('/') + name, "not of the pattern");
    QVERIFY(QFile::link(QStringLiteral("elsewhere"), left + QLatin1Char('/') + kept[3]));
    QVERIFY(QDir().mkdir(left + QLatin1Char('/') + kept[4]));
    QStringList keptHere = kept;
    if (::geteuid() == 0) {
        const QString other = left + QStringLiteral("/.kv-DDDDDDDD.part");
        KVWriteTestFile(other, "another user's");
        QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
        keptHere << QStringLiteral(".kv-DDDDDDDD.part");
    }
    keptHere.sort();
    KVSweepDeadPartRecords();
    QCOMPARE(namesIn(left), keptHere);
    QCOMPARE(namesIn(held), QStringList{".kv-EEEEEEEE.part"});
    QCOMPARE(recordsLeft().size(), 2);
    live.Close();
    QCOMPARE(recordsLeft().size(), 1);
    // With the live holder gone, the next sweep clears that folder for the dead record.
    KVSweepDeadPartRecords();
    QCOMPARE(namesIn(left), keptHere);
    QCOMPARE(namesIn(held), QStringList());
    QCOMPARE(recordsLeft(), QStringList());
}

void tst_KVPublisher::localJobIsNotHeldByAStoppedServer_data()
{
    QTest::addColumn<bool>("move");
    QTest::newRow("copy") << false;
    QTest::newRow("move from another file system") << true;
}

// A copy onto a share was killed, leaving a waiting file and its record; the share's server then
// stopped answering. The program starts again, and its sweep waits on that share. A job that
// replaces a file on the local disk ends meanwhile as it would without the share; once the share
// answers again, what the killed copy left there goes, and its record with it.
void tst_KVPublisher::localJobIsNotHeldByAStoppedServer()
{
    QFETCH(bool, move);
    if (::geteuid() != 0) QSKIP("needs root for the test's own sshd and its mounts");
    const QString server = P("server"), mount = P("mnt"), local = P("local"), from = P("from");
    for (const QString &folder : {server + QStringLiteral("/dest"), mount, local, from})
        QDir().mkpath(folder);
    QString why;
    TKVTestSshfs sshfs;
    if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
    if (move && !KVMountTmpfs(from, &why)) QSKIP(qPrintable(why));
    const auto unmountFrom = qScopeGuard([&] {
        if (move) KVUnmount(from);
    });
    KVWriteTestFile(server + QStringLiteral("/dest/.kv-AAAAAAAA.part"), "left by a killed copy");
    const QString record = KVPartRecordFolder() + QStringLiteral("/1-AAAAAAAA.rec");
    QVERIFY(KVWriteTestFile(record, claimLineFor(mount + QStringLiteral("/dest"))));
    KVWriteTestFile(from + QStringLiteral("/f"), "new");
    KVWriteTestFile(local + QStringLiteral("/f"), "old");
    TKVTestJob job(move ? otMove : otCopy, {from + QStringLiteral("/f")});
    job.Op.FDestPath = local;
    job.Asker.Push(eaOverwrite);

    QVERIFY(sshfs.Freeze());
    const auto thaw = qScopeGuard([&] { sshfs.Thaw(); });
    // The program starts again; its sweep takes the dead record and looks its folder up. (A sweep
    // already under way in this process is waited out: a new one starts after it.)
    KV_TRY_VERIFY(lockedHere(record) || (KVStartSweepOfDeadPartRecords(), false));
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), KVOpResult::Overwritten);
    QCOMPARE(KVReadTestFile(local + QStringLiteral("/f")), QByteArray("new"));
    QCOMPARE(entryExists(from + QStringLiteral("/f")), !move);
    QCOMPARE(partNamesIn(local), QStringList());
    QCOMPARE(partNamesIn(server + QStringLiteral("/dest")).size(), 1);

    sshfs.Thaw();
    KV_TRY_VERIFY(partNamesIn(server + QStringLiteral("/dest")).isEmpty() && !entryExists(record));
}

// A copy onto a share whose server stops answering after the copy was handed over to be named:
// the job waits for that name. Cancel ends it, and the file is never named after that: it goes
// once the server answers again.
void tst_KVPublisher::cancelEndsAWaitForAStoppedServer()
{
    if (::geteuid() != 0) QSKIP("needs root for the test's own sshd and its mounts");
    const QString server = P("server"), mount = P("mnt"), dest = server + QStringLiteral("/dest");
    QDir().mkpath(dest);
    QDir().mkpath(mount);
    QString why;
    TKVTestSshfs sshfs;
    if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
    // The server must stop between the job's last call on it and the file's name. A flush that
    // named it first, or whose rename was on its way already, leaves this try without a verdict.
    int waited = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = QStringLiteral("f%1").arg(attempt), named = dest + QLatin1Char('/') + name;
        KVWriteTestFile(P("src/") + name, contentOf(attempt));
        TKVTestJob job(otCopy, {P("src/") + name});
        job.Op.FDestPath = mount + QStringLiteral("/dest");
        bool waiting = false;
        job.Op.OnAfterFile = [&](TKVFileOperation *Job, const QString &, const QString &) {
            if (!sshfs.Freeze()) return;
            waiting = !entryExists(named);
            if (waiting)
                Job->SetCancel(true);
            else
                sshfs.Thaw();
        };
        const auto thaw = qScopeGuard([&] { sshfs.Thaw(); });
        QVERIFY(job.Run());
        if (!waiting) continue;
        ++waited;
        QCOMPARE(job.Result(0), KVOpResult::NotProcessed);
        QVERIFY(!entryExists(named));
        sshfs.Thaw();
        KV_TRY_VERIFY(partNamesIn(dest).isEmpty());
        if (!entryExists(named)) return;
    }
    if (waited > 0) QFAIL("a file given up was named once the server answered again, every time");
    QSKIP("the flush named the file before the server could be stopped, every time");
}

// Another program holds the job records while a call of its own waits on a server that stopped
// answering. A job that replaces files waits for that lock to name them and, once all the
// descriptors it may hold wait, for room. Cancel ends that wait; none of its files is named after.
void tst_KVPublisher::cancelEndsAWaitForRoom()
{
    // With 64 descriptors the job's files may hold 16, one of them for the folder they wait in.
    constexpr int kFiles = 24, kRoomFor = 15;
    const QString dest = P("dest");
    QDir().mkpath(dest);
    if (inMemory(dest)) QSKIP("the test's folder is in memory: its copies are named without waiting");
    QStringList sources;
    for (int i = 0; i < kFiles; ++i) {
        sources << P(QStringLiteral("src/f%1").arg(i));
        KVWriteTestFile(sources.last(), QByteArray());
        KVWriteTestFile(dest + QStringLiteral("/f%1").arg(i), "old");
    }
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &small), 0);
    auto job = std::make_unique<TKVTestJob>(otCopy, sources);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    job->Op.FDestPath = dest;
    job->Asker.Push(eaOverwrite, QString(), true);
    const QString lockPath = KVPartRecordFolder() + QStringLiteral("/lock");
    // An empty file is copied without a look at Cancel, and handed over: it waits for room. The
    // job is cancelled once its flushing thread waits for the lock too, beside the sweep: given up
    // before (in a slow flush of the disk, say), its files never reach the lock.
    int started = 0;
    job->Op.OnBeforeFile = [&](TKVFileOperation *Job, const QString &, const QString &) {
        if (++started != kRoomFor + 1) return;
        KV_TRY_VERIFY(locksHere(lockPath, true) >= 2);
        Job->SetCancel(true);
    };
    // None of an earlier test under way; this one's waits for the lock, and the job's start finds
    // it under way instead of starting its own.
    KVStopSweepOfDeadPartRecords();
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
    auto unlock = qScopeGuard([&] { ::close(lock); });
    KVStartSweepOfDeadPartRecords();

    QVERIFY(job->Run());
    for (int i = 0; i < kFiles; ++i)
        QCOMPARE(job->Result(i), i == kRoomFor ? KVOpResult::RequestAborted : KVOpResult::NotProcessed);
    unlock.dismiss();
    ::close(lock);
    // The files given up go once the flushing thread is let go; with them the last of the job.
    KV_TRY_VERIFY(!recordsLeft().isEmpty());
    job.reset();
    KV_TRY_VERIFY(recordsLeft().isEmpty());
    for (int i = 0; i < kFiles; ++i)
        QCOMPARE(KVReadTestFile(dest + QStringLiteral("/f%1").arg(i)), QByteArray("old"));
    QCOMPARE(partNamesIn(dest), QStringList());
}

void tst_KVPublisher::namesOnADriveWithoutLinksNeverReplace_data()
{
    QTest::addColumn<int>("drive");
    QTest::newRow("FAT") << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("exFAT") << int(TKVTestFuseDrive::dkExfat);
}

// A stick through its user-space driver has neither no-replace renames nor links: files wait there
// under temporary names and are renamed to theirs, each only while its name is free. One taken by
// someone else meanwhile fails that file alone and stays as it was; nothing temporary is left.
void tst_KVPublisher::namesOnADriveWithoutLinksNeverReplace()
{
    QFETCH(int, drive);
    constexpr int kFiles = 8, kTaken = 3;
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    const QString dest = P("stick/dest");
    QDir().mkpath(P("stick"));
    TKVTestFuseDrive stick;
    QString why;
    if (!stick.Mount(TKVTestFuseDrive::TKind(drive), P("stick.img"), P("stick"), &why))
        QSKIP(qPrintable(why));
    QVERIFY(QDir().mkpath(dest));
    std::vector<quint32> outcomes(kFiles, kNotYet);
    {
        TKVPublisher publisher(24 * 3600 * 1000);
        copyInto(publisher, P("src"), dest, 0, kFiles, outcomes);
        QCOMPARE(partNamesIn(dest).size(), kFiles);
        KVWriteTestFile(dest + QStringLiteral("/f%1").arg(kTaken), "intruder");
        QVERIFY(publisher.Flush());
    }
    for (int i = 0; i < kFiles; ++i) {
        const QString name = dest + QStringLiteral("/f%1").arg(i);
        if (i == kTaken) {
            QCOMPARE(outcomes[size_t(i)], quint32(KVError::AlreadyExists));
            QCOMPARE(KVReadTestFile(name), QByteArray("intruder"));
        } else {
            QCOMPARE(outcomes[size_t(i)], 0u);
            QCOMPARE(KVReadTestFile(name), contentOf(i));
        }
    }
    QCOMPARE(partNamesIn(dest), QStringList());
    QCOMPARE(namesIn(dest).size(), kFiles);
    QCOMPARE(recordsLeft(), QStringList());
}

QTEST_MAIN(tst_KVPublisher)
#include "tst_KVPublisher.moc"
