#include "core/KVAsker.h"
#include "operations/KVOperationTypes.h"
#include "operations/KVPartNames.h"
#include "operations/support/KVTestChild.h"
#include "operations/support/KVTestJob.h"
#include "operations/support/KVTestSshfs.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWork.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QtTest>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

namespace {

// A record's line for a folder as a holder writes it: its device, its inode and its path.
QByteArray recordLine(quint64 Dev, quint64 Ino, const QString &Folder)
{
    return QByteArray::number(Dev) + ' ' + QByteArray::number(Ino) + ' ' + QFile::encodeName(Folder).toHex() +
           '\n';
}

struct stat folderStat(const QString &Path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(Path).constData(), &st);
    return st;
}

// What this thread has read through read and pread so far, in bytes; -1 when the system does not
// tell.
qint64 threadBytesRead()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

// An ext4 image made at Image; false with the reason when it cannot be.
bool makeDriveImage(const QString &Image, QString *Why)
{
    QFile file(Image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(16) << 20)) {
        *Why = QStringLiteral("cannot make the image file");
        return false;
    }
    file.close();
    if (QProcess::execute(QStringLiteral("mkfs.ext4"), {"-q", "-F", Image}) == 0) return true;
    *Why = QStringLiteral("mkfs.ext4 is missing or failed");
    return false;
}

// A copy's program that claims the folder of a file (arguments: the records folder, that file),
// makes its waiting file (the third argument) and is killed.
KV_TEST_WORK(claimWriteAndDie)
{
    KVSetPartRecordFolder(QFile::decodeName(Args.value(0)));
    TKVPartRecord record;
    const bool made = record.ClaimFolderOf(QFile::decodeName(Args.value(1))) &&
                      KVWriteTestFile(QFile::decodeName(Args.value(2)), "left by a killed copy");
    ::_exit(made ? 0 : 1);
}

} // namespace

class tst_KVPartNames : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void damagedRecordNamesNothing_data();
    void damagedRecordNamesNothing();
    void folderOutOfReachStaysRecorded_data();
    void folderOutOfReachStaysRecorded();
    void anotherFolderInItsPlace_data();
    void anotherFolderInItsPlace();
    void unmountedDriveKeepsItsRecord_data();
    void unmountedDriveKeepsItsRecord();
    void claimReadsOtherRecordsOnce_data();
    void claimReadsOtherRecordsOnce();
    void unrecordedFolderGetsNoTemporaryName_data();
    void unrecordedFolderGetsNoTemporaryName();
    void programEndsWhileASweepRuns_data();
    void programEndsWhileASweepRuns();

private:
    QTemporaryDir FDir;
    // The folder a test works in: its own, or the one its parent handed to a child.
    QString Root() const { return KVTestChild::InChild() ? KVTestChild::Folder() : FDir.path(); }
    QString P(const QString &Rel) const { return Root() + QLatin1Char('/') + Rel; }
    // Entries of a folder, hidden ones included.
    static QStringList EntriesOf(const QString &Folder)
    {
        QStringList names =
            QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    static QStringList RecordFiles()
    {
        return QDir(KVPartRecordFolder()).entryList({QStringLiteral("*.rec")}, QDir::Files | QDir::Hidden);
    }
    // A record left by a holder that is gone, naming the folder Folder as Dev and Ino.
    static bool PlantDeadRecord(quint64 Dev, quint64 Ino, const QString &Folder)
    {
        return KVWriteTestFile(KVPartRecordFolder() + QStringLiteral("/1-AAAAAAAA.rec"),
                               recordLine(Dev, Ino, Folder));
    }
};

void tst_KVPartNames::init()
{
    // The records of this test alone, in the folder a child shares with its parent.
    KVSetPartRecordFolder(P(QStringLiteral("records")));
    if (KVTestChild::InChild()) return;
    QVERIFY(FDir.isValid());
    QVERIFY(QDir(FDir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(FDir.path()));
}

void tst_KVPartNames::damagedRecordNamesNothing_data()
{
    // In a line, "{id}" stands for the folder's device and inode, "{held}" for the hex of its
    // absolute path, "{held:rel}" for that of its path relative to the test's folder, "{/sub}" for
    // that of "/sub".
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("whole") << QByteArray("{id} {held}\n") << true;
    // Written for held/sub, cut short as a full disk cuts a write.
    QTest::newRow("cut short, naming the folder above") << QByteArray("{id} {held}") << false;
    QTest::newRow("a NUL inside the path") << QByteArray("{id} {held}00{/sub}\n") << false;
    QTest::newRow("a relative path") << QByteArray("{id} {held:rel}\n") << false;
    QTest::newRow("not hex") << QByteArray("{id} {held}zz\n") << false;
    QTest::newRow("an extra field after a tab") << QByteArray("{id} {held}\tjunk\n") << false;
    QTest::newRow("a field that is no number") << QByteArray("1 x {held}\n") << false;
}

// A dead record planted by hand: a line that is not whole, absolute and free of NUL names no
// folder, wherever the rest of it would lead; the record goes all the same, as it names nothing.
void tst_KVPartNames::damagedRecordNamesNothing()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, cleared);
    const QString held = P(QStringLiteral("held"));
    const QString waiting = held + QStringLiteral("/.kv-AAAAAAAA.part");
    QVERIFY(QDir().mkpath(held + QStringLiteral("/sub")));
    KVWriteTestFile(waiting, "left behind");
    const struct stat st = folderStat(held);
    line.replace("{id}",
                 QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)));
    line.replace("{held:rel}", QByteArray("held").toHex());
    line.replace("{held}", QFile::encodeName(held).toHex());
    line.replace("{/sub}", QByteArray("/sub").toHex());
    QVERIFY(KVWriteTestFile(KVPartRecordFolder() + QStringLiteral("/1-AAAAAAAA.rec"), line));
    // A relative path would be taken in the current folder of whoever reads it.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir.path()));
    const auto back = qScopeGuard([&] { QDir::setCurrent(current); });
    KVSweepDeadPartRecords();
    QCOMPARE(QFile::exists(waiting), !cleared);
    QCOMPARE(RecordFiles(), QStringList());
}

void tst_KVPartNames::folderOutOfReachStaysRecorded_data()
{
    QTest::addColumn<bool>("there");
    QTest::newRow("missing from its file system, which is there") << true;
    QTest::newRow("its file system is not there now") << false;
}

// A dead record names a folder that is missing. Where the file system it lay on is there, the
// folder is gone for good and the record goes; where it is not (a disk or a share not mounted
// now), the record stays, and a sweep once the folder is back, under another device number, clears
// it.
void tst_KVPartNames::folderOutOfReachStaysRecorded()
{
    QFETCH(bool, there);
    const QString above = P(QStringLiteral("above")), dest = above + QStringLiteral("/dest");
    const QString away = P(QStringLiteral("away"));
    QVERIFY(QDir().mkpath(dest));
    // Recorded on the file system that holds the folder above it, or on another one.
    const quint64 dev = quint64(folderStat(above).st_dev) + (there ? 0 : 1);
    QVERIFY(PlantDeadRecord(dev, quint64(folderStat(dest).st_ino), dest));
    // The folder goes, or its disk is taken out, with its inode.
    QVERIFY(QDir().rename(dest, away));
    KVSweepDeadPartRecords();
    QCOMPARE(RecordFiles().size(), there ? 0 : 1);
    if (there) return;
    QVERIFY(QDir().rename(away, dest));
    const QString waiting = dest + QStringLiteral("/.kv-AAAAAAAA.part");
    KVWriteTestFile(waiting, "left behind");
    KVSweepDeadPartRecords();
    QVERIFY(!QFile::exists(waiting));
    QCOMPARE(RecordFiles(), QStringList());
}

void tst_KVPartNames::anotherFolderInItsPlace_data()
{
    QTest::addColumn<bool>("sameFileSystem");
    QTest::newRow("on its file system, which is there") << true;
    QTest::newRow("of another file system: the mount point of a drive not mounted now") << false;
}

// A dead record names a folder; at its path is another folder. On the file system the folder was
// on, the folder is gone from there for good and the record goes. On another one (a drive's empty
// mount point) the folder was not seen: the record stays for a sweep once the drive is back.
void tst_KVPartNames::anotherFolderInItsPlace()
{
    QFETCH(bool, sameFileSystem);
    const QString place = P(QStringLiteral("place"));
    QVERIFY(QDir().mkpath(place));
    const struct stat st = folderStat(place);
    QVERIFY(PlantDeadRecord(quint64(st.st_dev) + (sameFileSystem ? 0 : 1), quint64(st.st_ino) + 1, place));
    KVSweepDeadPartRecords();
    QCOMPARE(RecordFiles().size(), sameFileSystem ? 0 : 1);
}

void tst_KVPartNames::unmountedDriveKeepsItsRecord_data()
{
    QTest::addColumn<bool>("anotherNumber");
    QTest::newRow("back under its device number") << false;
    QTest::newRow("plugged back under another device number") << true;
}

// A copy into the top folder of a drive was killed, leaving a file under a temporary name there.
// The drive is taken out: the sweep finds its empty mount point, which is not the folder, and
// keeps the record. Once the drive is back, the next sweep clears the file and the record goes.
void tst_KVPartNames::unmountedDriveKeepsItsRecord()
{
    QFETCH(bool, anotherNumber);
    if (::geteuid() != 0) QSKIP("needs root for its mounts");
    const QString image = P(QStringLiteral("drive.img")), drive = P(QStringLiteral("drive"));
    const QString other = P(QStringLiteral("other.img")), otherAt = P(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(drive) && QDir().mkpath(otherAt));
    QString why;
    if (!makeDriveImage(image, &why) || (anotherNumber && !makeDriveImage(other, &why)))
        QSKIP(qPrintable(why));
    if (!KVMountLoopImage(image, drive, QStringLiteral("ext4"), QString(), &why)) QSKIP(qPrintable(why));
    auto unmount = qScopeGuard([&] {
        KVUnmount(drive);
        KVUnmount(otherAt);
    });
    const dev_t before = folderStat(drive).st_dev;
    const QString waiting = drive + QStringLiteral("/.kv-AAAAAAAA.part");
    // The copy's program claims the folder, makes its file and is killed.
    const TKVWorkDone killed = KVRunWork("claimWriteAndDie", {QFile::encodeName(KVPartRecordFolder()),
                                                              QFile::encodeName(drive + QStringLiteral("/f")),
                                                              QFile::encodeName(waiting)});
    QVERIFY2(killed.Ended && killed.ExitCode == 0, qPrintable(killed.Output));
    QCOMPARE(RecordFiles().size(), 1);
    KVUnmount(drive);
    KVSweepDeadPartRecords();
    QCOMPARE(RecordFiles().size(), 1);
    // Another drive plugged in meanwhile takes the device the first one had.
    if (anotherNumber && !KVMountLoopImage(other, otherAt, QStringLiteral("ext4"), QString(), &why))
        QSKIP(qPrintable(why));
    QVERIFY(KVMountLoopImage(image, drive, QStringLiteral("ext4"), QString(), &why));
    if (anotherNumber && folderStat(drive).st_dev == before)
        QSKIP("the drive came back under the same device number");
    QVERIFY(QFile::exists(waiting));
    KVSweepDeadPartRecords();
    QVERIFY(!QFile::exists(waiting));
    QCOMPARE(RecordFiles(), QStringList());
}

void tst_KVPartNames::claimReadsOtherRecordsOnce_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("grows");
    QTest::newRow("another job holds 20,000 folders") << 20000 << false;
    QTest::newRow("another job holds 20,000 folders and claims one of these meanwhile") << 20000 << true;
    // A sweep holds a record that long while it clears that record's folders.
    QTest::newRow("a record far too long to read is held") << -1 << false;
}

// Another holder's record is held locked while this holder claims folders that hold files under
// temporary names. Each claim looks whether the other record holds the folder: the record is read
// once and later only as far as it grew, and not at all past a bound. The files of a folder the
// other record holds stay, those of the others go; one too long to read holds every folder.
void tst_KVPartNames::claimReadsOtherRecordsOnce()
{
    QFETCH(int, lines);
    QFETCH(bool, grows);
    constexpr int kFolders = 40, kClaimedMeanwhile = 25;
    if (threadBytesRead() < 0) QSKIP("the system does not tell what a thread read");
    const QString otherRecord = KVPartRecordFolder() + QStringLiteral("/2-BBBBBBBB.rec");
    {
        QByteArray text;
        for (int i = 0; i < lines; ++i)
            text += recordLine(1, quint64(i) + 1, QStringLiteral("/elsewhere/d%1").arg(i));
        QVERIFY(KVWriteTestFile(otherRecord, text));
        if (lines < 0) QVERIFY(QFile::resize(otherRecord, qint64(100) << 20));
    }
    const int lock = ::open(QFile::encodeName(otherRecord).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
    const auto unlock = qScopeGuard([&] { ::close(lock); });
    const qint64 size = QFileInfo(otherRecord).size();
    QStringList folders;
    for (int i = 0; i < kFolders; ++i) {
        folders << P(QStringLiteral("dest/d%1").arg(i));
        QVERIFY(KVWriteTestFile(folders.last() + QStringLiteral("/.kv-AAAAAAAA.part"), "waiting"));
    }
    const qint64 readBefore = threadBytesRead();
    TKVPartRecord record;
    for (int i = 0; i < kFolders; ++i) {
        if (grows && i == kClaimedMeanwhile) {
            const struct stat st = folderStat(folders.last());
            const QByteArray line = recordLine(quint64(st.st_dev), quint64(st.st_ino), folders.last());
            QCOMPARE(::write(lock, line.constData(), size_t(line.size())), ssize_t(line.size()));
        }
        QVERIFY(record.ClaimFolderOf(folders.at(i) + QStringLiteral("/f")));
    }
    const qint64 read = threadBytesRead() - readBefore;
    // Once the record, or none of it, and little else.
    const qint64 allowed = (lines < 0 ? 0 : size) + (qint64(1) << 20);
    QVERIFY2(read < allowed,
             qPrintable(QStringLiteral("%1 bytes read, of a record of %2").arg(read).arg(size)));
    for (int i = 0; i < kFolders; ++i) {
        const bool held = lines < 0 || (grows && i == kFolders - 1);
        QCOMPARE(EntriesOf(folders.at(i)), held ? QStringList{".kv-AAAAAAAA.part"} : QStringList());
    }
}

void tst_KVPartNames::unrecordedFolderGetsNoTemporaryName_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<bool>("readOnly");
    // Named through a temporary name in its folder, in the flushing thread.
    QTest::newRow("replacing a file, records on a full disk") << false << false;
    QTest::newRow("replacing a file, records on a read-only disk") << false << true;
    // Written under a temporary name from the start, by the worker.
    QTest::newRow("onto a file system without nameless files, records on a full disk") << true << false;
}

// The records lie on a full disk (a record can be made, but no folder written into it) or on one
// that is read-only. A copy that would wait under a temporary name there makes none; it fails, and
// the user is told which folder could not be written: the records', not the copy's.
void tst_KVPartNames::unrecordedFolderGetsNoTemporaryName()
{
    QFETCH(bool, share);
    QFETCH(bool, readOnly);
    if (::geteuid() != 0) QSKIP("needs root for its mounts");
    const QString records = KVPartRecordFolder();
    QString why;
    if (!KVMountTmpfs(records, &why)) QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&] { KVUnmount(records); });
    if (readOnly) {
        QVERIFY(QFile::setPermissions(records, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(::mount("tmpfs", QFile::encodeName(records).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                         nullptr),
                 0);
    } else {
        QFile fill(records + QStringLiteral("/fill"));
        QVERIFY(fill.open(QIODevice::WriteOnly));
        while (fill.write(QByteArray(4096, 'f')) == 4096 && fill.flush()) {
        }
    }
    const QString server = P(QStringLiteral("server")), mount = P(QStringLiteral("mnt"));
    QString dest = P(QStringLiteral("dest")), seen = dest;
    TKVTestSshfs sshfs;
    if (share) {
        QDir().mkpath(server + QStringLiteral("/dest"));
        QDir().mkpath(mount);
        if (!sshfs.Mount(server, mount, &why)) QSKIP(qPrintable(why));
        dest = mount + QStringLiteral("/dest");
        seen = server + QStringLiteral("/dest");
    } else {
        KVWriteTestFile(dest + QStringLiteral("/f"), "old");
    }
    KVWriteTestFile(P(QStringLiteral("src/f")), "new");
    TKVTestJob job(otCopy, {P(QStringLiteral("src/f"))});
    job.Op.FDestPath = dest;
    job.Asker.Push(eaOverwrite);
    QVERIFY(job.Run());
    const quint32 code = readOnly ? KVError::WriteProtect : KVError::DiskFull;
    QCOMPARE(job.Result(0), int(code));
    QStringList told;
    for (const TKVAskRequest &request : job.Asker.Requests())
        if (request.Kind == TKVAskKind::ErrorContinue &&
            request.Data.value(QStringLiteral("code")).toUInt() == code)
            told << request.Text;
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(records + QLatin1Char('\n')) && told.first().contains(KVErrorText(code)),
             qPrintable(told.first()));
    QCOMPARE(EntriesOf(seen), share ? QStringList() : QStringList{"f"});
    if (!share) QCOMPARE(KVReadTestFile(dest + QStringLiteral("/f")), QByteArray("old"));
}

void tst_KVPartNames::programEndsWhileASweepRuns_data()
{
    QTest::addColumn<bool>("late");
    QTest::newRow("a sweep under way") << false;
    // As a sweep does whose thread a loaded machine runs only once the program ends.
    QTest::newRow("a sweep that starts as the program ends") << true;
}

// A small program runs one short copy job and ends at once, while the sweep the job started still
// clears what a killed program left in many folders. The program stops the sweep and waits for it,
// and a sweep never uses what goes with the program: it ends cleanly every time, with nothing for
// the sanitizers to report.
void tst_KVPartNames::programEndsWhileASweepRuns()
{
    QFETCH(bool, late);
    constexpr int kRuns = 20, kFolders = 3000;
    if (KVTestChild::InChild()) {
        KVWriteTestFile(P(QStringLiteral("src/f")), "small");
        TKVTestJob job(otCopy, {P(QStringLiteral("src/f"))});
        job.Op.FDestPath = P(QStringLiteral("dest"));
        job.Asker.Push(eaOverwrite, QString(), true);
        QVERIFY(job.Run());
        QVERIFY(KVOpResult::IsSuccess(job.Result(0)));
        if (late) std::atexit([] { KVStartSweepOfDeadPartRecords(); });
        return;
    }
    QByteArray record;
    for (int i = 0; i < kFolders; ++i) {
        const QString folder = P(QStringLiteral("left/d%1").arg(i));
        QVERIFY(QDir().mkpath(folder));
        const struct stat st = folderStat(folder);
        record += recordLine(quint64(st.st_dev), quint64(st.st_ino), folder);
    }
    QVERIFY(QDir().mkpath(P(QStringLiteral("dest"))));
    for (int run = 0; run < kRuns; ++run) {
        // What the last run's sweep left of it is taken up again, whole. The sweep that starts late
        // finds the one of the job ended and starts anew.
        if (!late) QVERIFY(KVWriteTestFile(KVPartRecordFolder() + QStringLiteral("/1-AAAAAAAA.rec"), record));
        const KVTestChild::TOutcome outcome = KVTestChild::Run(KVTestChild::wNone, FDir.path());
        if (!outcome.Started) QSKIP("cannot start the child");
        QVERIFY2(outcome.ExitCode == 0 && !outcome.Output.contains(QStringLiteral("Sanitizer")),
                 qPrintable(QStringLiteral("run %1:\n%2").arg(run).arg(outcome.Output)));
    }
}

QTEST_MAIN(tst_KVPartNames)
#include "tst_KVPartNames.moc"
