// File checksums: the standard vectors, block edges, and files that cannot be summed whole.

#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestWait.h"
#include "tools/checksum/KVChecksum.h"
#include "tools/checksum/KVChecksumThread.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <zlib.h>

using namespace Korvabine;

// All slots write into FDir, one temporary folder that lives as long as the test object, so names
// such as "abc" are reused across slots.
class tst_KVChecksum : public QObject
{
    Q_OBJECT
private slots:
    void vectors_data();
    void vectors();
    void blockEdges_data();
    void blockEdges();
    void nothingButWholeFiles_data();
    void nothingButWholeFiles();
    void stoppedSumGivesNothing();
    void unknownKind();
    void threadReportsAndStops();

private:
    QTemporaryDir FDir;
};

void tst_KVChecksum::vectors_data()
{
    QTest::addColumn<QByteArray>("Data");
    QTest::addColumn<int>("Kind");
    QTest::addColumn<QString>("Expected");
    // Empty input still gives the fixed digest of the empty message, so a zero-length file counts
    // as summed and not as a failure.
    QTest::newRow("crc empty") << QByteArray() << int(ckCRC32) << "00000000";
    QTest::newRow("md5 empty") << QByteArray() << int(ckMD5) << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("sha1 empty") << QByteArray() << int(ckSHA1) << "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    // The CRC text is upper-case hex, while the MD5 and SHA1 texts are lower-case hex.
    QTest::newRow("crc abc") << QByteArray("abc") << int(ckCRC32) << "352441C2";
    QTest::newRow("md5 abc") << QByteArray("abc") << int(ckMD5) << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("sha1 abc") << QByteArray("abc") << int(ckSHA1)
                              << "a9993e364706816aba3e25717850c26c9cd0d89d";
    // Leading zeros stay: eight digits always.
    QTest::newRow("crc leading zero")
        << QByteArray("\x0a\x0a\x0a", 3) << int(ckCRC32)
        << QStringLiteral("%1")
               .arg(crc32(0, reinterpret_cast<const Bytef *>("\n\n\n"), 3), 8, 16, QLatin1Char('0'))
               .toUpper();
}

void tst_KVChecksum::vectors()
{
    QFETCH(QByteArray, Data);
    QFETCH(int, Kind);
    QFETCH(QString, Expected);
    // Blanks and a non-ASCII letter in the name check that the path reaches the file system
    // properly encoded.
    const QString path = FDir.filePath(QStringLiteral("name with blanks ü.bin"));
    KVWriteTestFile(path, Data);
    const TKVChecksumResult r = KVFileChecksum(path, Kind);
    QCOMPARE(r.Text, Expected);
    // A filled Text comes with Error 0.
    QCOMPARE(r.Error, 0u);
}

void tst_KVChecksum::blockEdges_data()
{
    QTest::addColumn<int>("Size");
    // Each size lands on a power-of-two multiple, one byte past one, or a few bytes short of one,
    // so the file's last read ends full, nearly empty or partly filled.
    QTest::newRow("64 KiB") << 65536;
    QTest::newRow("1 MiB") << (1 << 20);
    QTest::newRow("1 MiB + 1") << (1 << 20) + 1;
    QTest::newRow("3 MiB - 7") << 3 * (1 << 20) - 7;
}

void tst_KVChecksum::blockEdges()
{
    QFETCH(int, Size);
    QByteArray data(Size, Qt::Uninitialized);
    for (int i = 0; i < Size; ++i)
        data[i] = char((i * 131 + i / 977) & 0xFF);
    const QString path = FDir.filePath(QStringLiteral("edge"));
    KVWriteTestFile(path, data);
    // The reference sums come from zlib and QCryptographicHash run over the whole buffer in one
    // go.
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    QCOMPARE(KVFileChecksum(path, ckCRC32).Text,
             QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(KVFileChecksum(path, ckMD5).Text,
             QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
    QCOMPARE(KVFileChecksum(path, ckSHA1).Text,
             QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex()));
}

void tst_KVChecksum::nothingButWholeFiles_data()
{
    QTest::addColumn<QString>("Path");
    QTest::addColumn<quint32>("Error");
    // Every row must give no text for any kind; a row whose Error is 0 accepts any nonzero error
    // code.
    QTest::newRow("missing") << FDir.filePath(QStringLiteral("missing")) << KVError::FileNotFound;
    QTest::newRow("folder") << FDir.path() << KVError::BadFileType;
    // An entry's path inside an archive is never looked for in the current folder.
    QTest::newRow("relative") << "present" << KVError::FileNotFound;
    QTest::newRow("fifo") << FDir.filePath(QStringLiteral("fifo")) << KVError::BadFileType;
    QTest::newRow("device") << QStringLiteral("/dev/zero") << KVError::BadFileType;
    // A regular file whose first read fails.
    QTest::newRow("read error") << QStringLiteral("/proc/self/mem") << 0u;
}

void tst_KVChecksum::nothingButWholeFiles()
{
    QFETCH(QString, Path);
    QFETCH(quint32, Error);
    ::mkfifo(QFile::encodeName(FDir.filePath(QStringLiteral("fifo"))).constData(), 0600);
    // A file named "present" really exists in the current folder, so the relative row would find
    // it if the path were resolved there; the row still expects FileNotFound.
    KVWriteTestFile(QDir::current().filePath(QStringLiteral("present")), "in the current folder");
    for (int kind : {ckCRC32, ckMD5, ckSHA1}) {
        const TKVChecksumResult r = KVFileChecksum(Path, kind);
        // QVERIFY2 prints any text that leaked out for a path that should give none.
        QVERIFY2(r.Text.isEmpty(), qPrintable(r.Text));
        QVERIFY(r.Error != 0);
        if (Error) QCOMPARE(r.Error, Error);
    }
}

void tst_KVChecksum::stoppedSumGivesNothing()
{
    const QString path = FDir.filePath(QStringLiteral("three blocks"));
    KVWriteTestFile(path, QByteArray(3 << 20, 'x'));
    for (int kind : {ckCRC32, ckMD5, ckSHA1}) {
        int asked = 0;
        // The callback answers true twice and false on its third call, so the sum must ask exactly
        // three times, stop there and keep no partial text.
        const TKVChecksumResult r = KVFileChecksum(path, kind, [&] { return ++asked < 3; });
        QCOMPARE(asked, 3);
        QVERIFY(r.Text.isEmpty());
        QCOMPARE(r.Error, KVError::Cancelled);
    }
}

void tst_KVChecksum::unknownKind()
{
    const QString path = FDir.filePath(QStringLiteral("abc"));
    KVWriteTestFile(path, "abc");
    // Kinds outside 0 to 2 give no text; captions exist only for 0, 1 and 2.
    QVERIFY(KVFileChecksum(path, 3).Text.isEmpty());
    QVERIFY(KVFileChecksum(path, -1).Text.isEmpty());
    QCOMPARE(KVChecksumCaption(0), QStringLiteral("CRC"));
    QCOMPARE(KVChecksumCaption(1), QStringLiteral("MD5"));
    QCOMPARE(KVChecksumCaption(2), QStringLiteral("SHA1"));
    QVERIFY(KVChecksumCaption(3).isEmpty());
}

void tst_KVChecksum::threadReportsAndStops()
{
    const QString path = FDir.filePath(QStringLiteral("abc"));
    KVWriteTestFile(path, "abc");
    TChecksumThread done(path, ckMD5);
    // The spy is attached before start so the finished signal cannot be missed; Checksum is read
    // only after it.
    QSignalSpy finished(&done, &QThread::finished);
    done.start();
    // KVTestStallMs bounds the wait, so a hung thread fails the test instead of stalling it.
    QVERIFY(finished.wait(KVTestStallMs));
    QCOMPARE(done.Checksum, QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    // Told to stop before it starts: it reports nothing.
    TChecksumThread stopped(path, ckSHA1);
    stopped.Terminate();
    stopped.start();
    // This wait is QThread's own; it returns true once run has returned.
    QVERIFY(stopped.wait(KVTestStallMs));
    QVERIFY(stopped.Checksum.isEmpty());
    QCOMPARE(stopped.Error, KVError::Cancelled);
}

// A GUI-less main still gives QSignalSpy::wait the event loop it needs.
QTEST_GUILESS_MAIN(tst_KVChecksum)
#include "tst_KVChecksum.moc"
