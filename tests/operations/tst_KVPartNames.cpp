#include "core/KVAsker.h"
#include "operations/KVOperationTypes.h"
#include "operations/KVPartNames.h"
#include "operations/support/KVTestJob.h"
#include "operations/support/KVTestSshfs.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestMounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVPartNames : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void damagedRecordNamesNothing_data();
    void damagedRecordNamesNothing();
    void folderOutOfReachStaysRecorded_data();
    void folderOutOfReachStaysRecorded();
    void unrecordedFolderGetsNoTemporaryName_data();
    void unrecordedFolderGetsNoTemporaryName();

private:
    QTemporaryDir FDir;
    QString P(const QString &Rel) const { return FDir.path() + QLatin1Char('/') + Rel; }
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
};

void tst_KVPartNames::init()
{
    QVERIFY(FDir.isValid());
    QVERIFY(QDir(FDir.path()).removeRecursively());
    QVERIFY(QDir().mkpath(FDir.path()));
    KVSetPartRecordFolder(P(QStringLiteral("records")));
}

void tst_KVPartNames::damagedRecordNamesNothing_data()
{
    // In a line, "{held}" stands for the hex of the folder's absolute path, "{held:rel}" for that of
    // its path relative to the test's folder, "{/sub}" for that of "/sub".
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("whole") << QByteArray("1 2 {held}\n") << true;
    // Written for held/sub, cut short as a full disk cuts a write.
    QTest::newRow("cut short, naming the folder above") << QByteArray("1 2 {held}") << false;
    QTest::newRow("a NUL inside the path") << QByteArray("1 2 {held}00{/sub}\n") << false;
    QTest::newRow("a relative path") << QByteArray("1 2 {held:rel}\n") << false;
    QTest::newRow("not hex") << QByteArray("1 2 {held}zz\n") << false;
    QTest::newRow("an extra field after a tab") << QByteArray("1 2 {held}\tjunk\n") << false;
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
// now), the record stays, and a sweep once the folder is back clears it.
void tst_KVPartNames::folderOutOfReachStaysRecorded()
{
    QFETCH(bool, there);
    const QString above = P(QStringLiteral("above")), dest = above + QStringLiteral("/dest");
    QVERIFY(QDir().mkpath(above));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(above).constData(), &st), 0);
    // Recorded on the file system that holds the folder above it, or on another one.
    const quint64 dev = quint64(st.st_dev) + (there ? 0 : 1);
    QVERIFY(KVWriteTestFile(KVPartRecordFolder() + QStringLiteral("/1-AAAAAAAA.rec"),
                            QByteArray::number(dev) + " 1 " + QFile::encodeName(dest).toHex() + '\n'));
    KVSweepDeadPartRecords();
    QCOMPARE(RecordFiles().size(), there ? 0 : 1);
    if (there) return;
    const QString waiting = dest + QStringLiteral("/.kv-AAAAAAAA.part");
    KVWriteTestFile(waiting, "left behind");
    KVSweepDeadPartRecords();
    QVERIFY(!QFile::exists(waiting));
    QCOMPARE(RecordFiles(), QStringList());
}

void tst_KVPartNames::unrecordedFolderGetsNoTemporaryName_data()
{
    QTest::addColumn<bool>("share");
    // Named through a temporary name in its folder, in the flushing thread.
    QTest::newRow("replacing a file") << false;
    // Written under a temporary name from the start, by the worker.
    QTest::newRow("onto a file system without nameless files") << true;
}

// The records lie on a full disk: a record can be made, but no folder written into it. A copy
// that would wait under a temporary name there makes none; it fails, and the user is told.
void tst_KVPartNames::unrecordedFolderGetsNoTemporaryName()
{
    QFETCH(bool, share);
    if (::geteuid() != 0) QSKIP("needs root for its mounts");
    const QString records = KVPartRecordFolder();
    QString why;
    if (!KVMountTmpfs(records, &why)) QSKIP(qPrintable(why));
    const auto unmount = qScopeGuard([&] { KVUnmount(records); });
    {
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
    QCOMPARE(job.Result(0), int(KVError::DiskFull));
    bool told = false;
    for (const TKVAskRequest &request : job.Asker.Requests())
        told = told || (request.Kind == TKVAskKind::ErrorContinue &&
                        request.Data.value(QStringLiteral("code")).toUInt() == KVError::DiskFull);
    QVERIFY(told);
    QCOMPARE(EntriesOf(seen), share ? QStringList() : QStringList{"f"});
    if (!share) QCOMPARE(KVReadTestFile(dest + QStringLiteral("/f")), QByteArray("old"));
}

QTEST_MAIN(tst_KVPartNames)
#include "tst_KVPartNames.moc"
