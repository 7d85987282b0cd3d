// Overwrite Newer on its three roads (a local copy, an upload, an archive extraction): the incoming
// file replaces the existing one only when it is known to be newer; a time that cannot be read
// never counts as older.

#include "archive/KVArchive.h"
#include "core/KVAsker.h"
#include "core/QELCore.h"
#include "operations/KVFileOperation.h"
#include "operations/KVOperationTypes.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "remote/KVFTPSession.h"
#include "remote/support/PyFTPServer.h"
#include "shell/KVFileTypes.h"
#include "support/KVRunJob.h"
#include "support/KVTestWait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVOverwriteNewer : public QObject
{
    Q_OBJECT
private slots:
    void threeRoads_data();
    void threeRoads();
};

namespace KVOverwriteNewerTest {
// The incoming file's time. The data rows put the existing file 100000000 seconds after or before
// it.
constexpr qint64 kIncomingTime = 1600000000;

// A file by the bytes of its name (names that are not UTF-8 included), with its time.
void writeFile(const QString &Path, const QByteArray &Bytes, qint64 MTime)
{
    // KVEncodeName turns a name decoded from raw bytes back into those same bytes.
    const QByteArray name = KVEncodeName(Path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, Bytes.constData(), size_t(Bytes.size())), ssize_t(Bytes.size()));
    ::close(fd);
    // Access and modification times are both set to MTime, in whole seconds.
    const timespec times[2] = {{time_t(MTime), 0}, {time_t(MTime), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

QByteArray readFile(const QString &Path)
{
    const QByteArray name = KVEncodeName(Path);
    ::chmod(name.constData(), 0600);
    // Reads at most 64 bytes, which is enough for "incoming" or "existing".
    QByteArray bytes(64, 0);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    // A missing file returns a marker that never equals either expected content.
    if (fd < 0) return "<missing>";
    const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
    ::close(fd);
    // A failed read (-1) yields empty bytes.
    bytes.truncate(qMax<ssize_t>(0, n));
    return bytes;
}

bool copyWithOverwriteNewer(const QString &Source, const QString &DestFolder)
{
    // The scripted asker answers the single conflict with overwrite-newer. Count() == 1 requires
    // the existing file to be detected as a conflict, even when it cannot be read.
    TKVScriptedAsker asker;
    asker.Push(eaOverwriteNewer);
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = otCopy;
    job.FSrcList = {Source};
    job.FDestPath = DestFolder;
    job.FOptions = ofNoErrorBox;
    job.FAsker = &asker;
    return KVRunJobToEnd(job) && asker.Count() == 1;
}
} // namespace KVOverwriteNewerTest

void tst_KVOverwriteNewer::threeRoads_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<qint64>("existingTime");
    QTest::addColumn<QString>("twist");
    QTest::addColumn<bool>("replaced");
    // A gap of 100000000 seconds either way, far beyond any rounding of stored times.
    const qint64 newer = KVOverwriteNewerTest::kIncomingTime + 100000000,
                 older = KVOverwriteNewerTest::kIncomingTime - 100000000;
    // clang-format off
    QTest::newRow("copy, target newer")                  << "copy"    << newer << ""           << false;
    QTest::newRow("copy, target older")                  << "copy"    << older << ""           << true;
    // The user may not read it (a colleague's file in a shared folder), but its time is there.
    QTest::newRow("copy, target newer and unreadable")   << "copy"    << newer << "unreadable" << false;
    QTest::newRow("upload, target newer")                << "upload"  << newer << ""           << false;
    QTest::newRow("upload, target older")                << "upload"  << older << ""           << true;
    // The file is older, but with no time reported it must not count as older, so it stays.
    QTest::newRow("upload, server tells no time")        << "upload"  << older << "no MDTM"    << false;
    QTest::newRow("extract, target newer")               << "extract" << newer << ""           << false;
    QTest::newRow("extract, target older")               << "extract" << older << ""           << true;
    // The same newer-target case, reached through a non-UTF-8 name inside the archive.
    QTest::newRow("extract, target newer, not UTF-8")    << "extract" << newer << "raw name"   << false;
    // clang-format on
}

void tst_KVOverwriteNewer::threeRoads()
{
    QFETCH(QString, road);
    QFETCH(qint64, existingTime);
    QFETCH(QString, twist);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    // The raw bytes are decoded once here and encoded back by writeFile, so the file on disk keeps
    // the 0xE9 byte.
    const QString name =
        twist == "raw name" ? KVDecodeName(QByteArray("caf\xe9.txt")) : QStringLiteral("f.txt");
    QVERIFY(QDir().mkpath(dir.filePath("in")) && QDir().mkpath(dir.filePath("out")));
    const QString incoming = dir.filePath("in/") + name;
    KVOverwriteNewerTest::writeFile(incoming, "incoming", KVOverwriteNewerTest::kIncomingTime);
    QString existing = dir.filePath("out/") + name;
    const QByteArray expected = replaced ? QByteArray("incoming") : QByteArray("existing");

    if (road == "copy") {
        KVOverwriteNewerTest::writeFile(existing, "existing", existingTime);
        // chmod 0 removes every permission; the file's time stays visible through stat.
        if (twist == "unreadable") QCOMPARE(::chmod(KVEncodeName(existing).constData(), 0), 0);
        QVERIFY(KVOverwriteNewerTest::copyWithOverwriteNewer(incoming, dir.filePath("out")));
    } else if (road == "upload") {
        // For the "no MDTM" case the server is started with MDTM in its list, so the server tells
        // no time.
        TPyFTPServer server(twist == "no MDTM" ? QStringList{"MDTM"} : QStringList{});
        if (!server.IsRunning()) QSKIP(qPrintable("no local FTP server: " + server.Error()));
        // The target lives in the server's root, which the upload path "/" plus name addresses.
        existing = server.Root() + "/" + name;
        KVOverwriteNewerTest::writeFile(existing, "existing", existingTime);
        TKVFTPEnumerator pane;
        pane.Host = "127.0.0.1";
        pane.Port = server.Port();
        pane.UserName = TPyFTPServer::User();
        pane.Password = TPyFTPServer::Password();
        pane.Passive = true;
        pane.Connect();
        pane.SetPath(".");
        Nqelcore::TMessageTrap trap;
        TKVScriptedAsker asker;
        asker.Push(eaOverwriteNewer);
        TKVFTPEngine engine(trap.Handle());
        engine.Asker = &asker;
        engine.SetSession(std::make_unique<TKVFTPSession>(*pane.FTPClient()));
        engine.Queue.Add(incoming, "/" + name, true, false);
        engine.TransferQueue();
        // Waits up to 60 seconds for the queue to drain.
        QVERIFY(engine.WaitForIdle(60000));
        // Events still queued are delivered before the asker and the error text are checked.
        QCoreApplication::processEvents();
        QCOMPARE(asker.Count(), 1);
        QCOMPARE(engine.LastErrorText, QString());
        // Read while the server's folder is still there.
        QCOMPARE(KVOverwriteNewerTest::readFile(existing), expected);
        // Returns here, skipping the shared check below.
        return;
    } else {
        // tar keeps a name's bytes as they are.
        const QString tar = dir.filePath("a.tar");
        QProcess p;
        // Archives the contents of in relative to in, so the entry carries only the name's bytes
        // below "./".
        p.start(QStringLiteral("tar"),
                {QStringLiteral("-C"), dir.filePath("in"), QStringLiteral("-cf"), tar, QStringLiteral(".")});
        QVERIFY(KVWaitForProcess(p) && p.exitCode() == 0);
        KVOverwriteNewerTest::writeFile(existing, "existing", existingTime);
        TKVArchive archive;
        int asked = 0;
        // Counts each question and answers overwrite-newer; exactly one question is expected for
        // the one existing file.
        archive.OnFileExists = [&](void *, TKVArcFileItem *, const QString &, int &Answer) {
            ++asked;
            Answer = eaOverwriteNewer;
        };
        archive.SetFileName(tar);
        archive.Extract(dir.filePath("out"));
        QCOMPARE(asked, 1);
    }
    // Shared final check for the copy and extract roads.
    QCOMPARE(KVOverwriteNewerTest::readFile(existing), expected);
}

QTEST_MAIN(tst_KVOverwriteNewer)
#include "tst_KVOverwriteNewer.moc"
