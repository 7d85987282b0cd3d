// The splitter: split and join round trips, what is never overwritten, cancel and failed writes,
// text joins by encoding, foreign headers and the check against the information file.

#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "tools/split/KVFileSplitter.h"
#include "tools/split/KVSplitJoinRules.h"

#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace Korvabine;

namespace {

// Fills Size bytes from a generator seeded with Seed, so every run of a test gets the same data
// and a failure repeats.
QByteArray randomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray bytes(Size, Qt::Uninitialized);
    QRandomGenerator rng(Seed);
    for (qsizetype i = 0; i < Size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

quint32 crcOf(const QByteArray &Bytes)
{
    // Standard CRC-32 from zlib started at 0 over the whole array; the tests compare it with the
    // value the splitter writes to and checks from the information file.
    return quint32(::crc32(0, reinterpret_cast<const Bytef *>(Bytes.constData()), uInt(Bytes.size())));
}

QStringList namesIn(const QString &Folder)
{
    // Lists files only, sorted by name: System adds links, dangling ones too, and FIFOs, Hidden
    // adds dot names, and folders are left out.
    return QDir(Folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

// Keeps this process's file-size limit low while it lives, so that writes past it fail.
class TFileSizeLimit
{
public:
    // Lowers only the soft limit to Bytes; the hard limit stays as it was, so the destructor can
    // raise the soft one back.
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; with
        // the signal ignored the write fails with EFBIG instead, and the splitter has to report
        // it.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = FOld;
        lim.rlim_cur = Bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // Puts back the old limit and then the old handler, so the tests after it write normally
    // again.
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    // The limits found on entry.
    struct rlimit FOld;
    // The SIGXFSZ handler found on entry.
    void (*FOldHandler)(int);
};

} // namespace

// Each slot builds its files in its own QTemporaryDir, fills a TKVFileSplitter field by field,
// calls Split or Join, then checks LastError, the files left behind and the information-file
// fields.
class tst_KVFileSplitter : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void acrossFileSystems();
    void informationFile();
    void nameNotUtf8();
    void refusedSplits_data();
    void refusedSplits();
    void progressEvents();
    void cancel();
    void failedWrites();
    void joinNeverReplaces();
    void joinRefusesDevices();
    void encodingDetection_data();
    void encodingDetection();
    void textJoin_data();
    void textJoin();
    void foreignHeader_data();
    void foreignHeader();
    void foreignHeaderJoin();
    void joinChecksInformation();
    void joinAgainWithLargerBlocks();
    void ontoAStickARefusedNameIsTold_data();
    void ontoAStickARefusedNameIsTold();
    void joinOntoAFullStickTellsItFull_data();
    void joinOntoAFullStickTellsItFull();
};

void tst_KVFileSplitter::roundTrip_data()
{
    // size is the source's length in bytes, pieceSize the SplitSize used.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QStringList>("lastPieces"); // the names of the last pieces written
    QTest::newRow("exact multiple") << 200000 << 100000 << QStringList{"data.001", "data.002"};
    // 250001 bytes in pieces of 100000 give 100000, 100000 and 50001, so data.003 is the last.
    QTest::newRow("a short last piece") << 250001 << 100000 << QStringList{"data.002", "data.003"};
    // 1001 one-byte pieces: the numbers keep three digits up to 999 and then simply grow to
    // data.1000 and data.1001.
    QTest::newRow("more than 999 pieces") << 1001 << 1 << QStringList{"data.999", "data.1000", "data.1001"};
}

void tst_KVFileSplitter::roundTrip()
{
    QFETCH(int, size);
    QFETCH(int, pieceSize);
    QFETCH(QStringList, lastPieces);
    QTemporaryDir dir;
    const QByteArray data = randomBytes(size, 7);
    const QString source = dir.filePath("src/data.bin");
    QVERIFY(KVWriteTestFile(source, data));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    // With a separate output folder, the target is the source's name without its extension, inside
    // that folder.
    const QString target = KVSplitTarget(dir.filePath("src"), dir.filePath("out"), source);
    QCOMPARE(target, dir.filePath("out/data"));

    TKVFileSplitter splitter;
    splitter.FileName = source;
    splitter.SplitSize = quint64(pieceSize);
    QVERIFY(splitter.Split(target));
    QCOMPARE(splitter.LastError, 0);
    // Pieces needed, rounded up: (250001 + 99999) / 100000 = 3.
    const int count = (size + pieceSize - 1) / pieceSize;
    // One name more than the pieces: the information file data.crc.
    QCOMPARE(namesIn(dir.filePath("out")).size(), count + 1);
    for (const QString &name : lastPieces)
        QVERIFY2(QFileInfo::exists(dir.filePath("out/" + name)), qPrintable(name));
    // Each piece but the last is exactly SplitSize long; data.001 is checked because every row has
    // it.
    QCOMPARE(QFileInfo(dir.filePath("out/data.001")).size(), qint64(pieceSize));
    QCOMPARE(KVReadTestFile(source), data); // the source is read, never changed

    // Joined from the information file alone: every piece, in number order.
    TKVFileSplitter joiner;
    // The information file alone is given; KVExpandPieces finds every piece from it.
    joiner.Files = KVExpandPieces({dir.filePath("out/data.crc")});
    QCOMPARE(joiner.Files.size(), count);
    joiner.FileName = dir.filePath("joined.bin");
    QVERIFY(joiner.Join());
    QCOMPARE(joiner.LastError, 0);
    // InfoChecked tells that the joined size and CRC were compared with the information file.
    QVERIFY(joiner.InfoChecked);
    QCOMPARE(KVReadTestFile(joiner.FileName), data);
    // Nothing else is left beside the target (no temporary file).
    QCOMPARE(namesIn(dir.path()), QStringList{"joined.bin"});
}

void tst_KVFileSplitter::acrossFileSystems()
{
    // Between two file systems the kernel cannot copy: the bytes go through the program.
    QTemporaryDir dir;
    // The device numbers from stat tell whether this folder and the temporary folder lie on
    // different file systems; if they share one, or /dev/shm cannot be used, the test is skipped.
    QTemporaryDir shm(QStringLiteral("/dev/shm/kvsplit-XXXXXX"));
    struct stat a, b;
    if (!shm.isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(shm.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        QSKIP("no second file system at /dev/shm");
    // 3 MB and 17 bytes in pieces of 1.5 MB: two full pieces and a third of 17 bytes.
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 17, 13);
    QVERIFY(KVWriteTestFile(dir.filePath("big.bin"), data));
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("big.bin");
    // Pieces longer than one step of the copy.
    splitter.SplitSize = 1536 * 1024;
    quint64 progressed = 0;
    // One event per whole block, whatever steps the bytes went in; only a piece's last is short.
    bool shortSeen = false;
    // A 1572864-byte piece comes as 24 events of 65535 bytes (1572840) and one short event of 24;
    // the last piece is a single event of 17. A second event after a short one in the same piece
    // fails the check, and each piece begin clears shortSeen.
    splitter.OnProgress = [&](TKVFileSplitter *, TKVFileProgressState State, const QString &, quint64 Value) {
        if (State == fpsPieceBegin) shortSeen = false;
        if (State == fpsBytes) {
            QVERIFY(Value <= 0xFFFF && !shortSeen);
            shortSeen = Value < 0xFFFF;
            progressed += Value;
        }
    };
    QVERIFY(splitter.Split(shm.filePath("big")));
    // The reported bytes add up to the whole source, none counted twice.
    QCOMPARE(progressed, quint64(data.size()));
    TKVSplitInfo info;
    QVERIFY(KVReadSplitInfo(shm.filePath("big.crc"), info));
    QCOMPARE(info.CRC, crcOf(data));
    // First with the information file, then after deleting it: the pieces still join, but nothing
    // is checked against a stored size and CRC.
    for (const bool checked : {true, false}) {
        if (!checked) QVERIFY(QFile::remove(shm.filePath("big.crc")));
        TKVFileSplitter joiner;
        joiner.Files = KVExpandPieces({shm.filePath("big.001")});
        QCOMPARE(joiner.Files.size(), 3);
        joiner.FileName = dir.filePath(checked ? "checked" : "unchecked");
        QVERIFY(joiner.Join());
        QCOMPARE(joiner.InfoChecked, checked);
        QCOMPARE(KVReadTestFile(joiner.FileName), data);
    }
}

void tst_KVFileSplitter::informationFile()
{
    QTemporaryDir dir;
    const QByteArray data = randomBytes(3000, 3);
    const QString source = dir.filePath("photo album.tar.gz");
    QVERIFY(KVWriteTestFile(source, data));
    TKVFileSplitter splitter;
    splitter.FileName = source;
    splitter.SplitSize = 1024;
    // With no output folder the pieces go beside the source, and only the last extension is
    // dropped, giving "photo album.tar".
    QVERIFY(splitter.Split(KVSplitTarget(dir.path(), QString(), source)));
    // Three lines, each ended by CRLF: the full source name, the size in decimal and the CRC in
    // upper-case hex.
    const QByteArray expected =
        "filename=photo album.tar.gz\r\nsize=3000\r\ncrc32=" + QByteArray::number(crcOf(data), 16).toUpper() +
        "\r\n";
    QCOMPARE(KVReadTestFile(dir.filePath("photo album.tar.crc")), expected);
    TKVSplitInfo info;
    QVERIFY(KVReadSplitInfo(dir.filePath("photo album.tar.crc"), info));
    QCOMPARE(info.FileName, QStringLiteral("photo album.tar.gz"));
    QCOMPARE(info.Size, quint64(3000));
    QCOMPARE(info.CRC, crcOf(data));

    // Sizes past 4 GB keep all their digits; a CRC has no leading zeros; a line break in a name
    // cannot add lines of its own.
    QCOMPARE(KVSplitInfoText("big.iso", 5000000000ULL, 0x0ABCDEF1u),
             QByteArray("filename=big.iso\r\nsize=5000000000\r\ncrc32=ABCDEF1\r\n"));
    // The line break in the name is written as "?", so the text keeps three lines and the name
    // cannot pass for a size line.
    QCOMPARE(KVSplitInfoText("a\nsize=1", 7, 0), QByteArray("filename=a?size=1\r\nsize=7\r\ncrc32=0\r\n"));
}

void tst_KVFileSplitter::nameNotUtf8()
{
    // The information file keeps the source's name byte for byte, and a join proposes it again.
    QTemporaryDir dir;
    // The name is built from raw bytes and made with open(), so the file really carries a byte
    // that is not valid UTF-8.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xE9.bin";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    // Ten bytes in pieces of 4 make three pieces: 4, 4 and 2.
    QCOMPARE(::write(fd, "0123456789", 10), ssize_t(10));
    ::close(fd);
    const QString source = KVDecodeName(raw);
    TKVFileSplitter splitter;
    splitter.FileName = source;
    splitter.SplitSize = 4;
    QVERIFY(splitter.Split(KVSplitTarget(dir.path(), QString(), source)));
    const QString info = KVDecodeName(QFile::encodeName(dir.path()) + "/caf\xE9.crc");
    QByteArray text;
    QVERIFY(KVReadRegularFile(info, text));
    // The name line holds the very byte the file name holds.
    QVERIFY(text.startsWith("filename=caf\xE9.bin\r\n"));
    // Asked with the second piece, the proposal is read from the information file, so it is the
    // source's full name with its extension.
    QCOMPARE(KVProposedJoinName(KVPieceName(KVDecodeName(QFile::encodeName(dir.path()) + "/caf\xE9"), 2)),
             KVDecodeName(QByteArray("caf\xE9.bin")));
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({info});
    QCOMPARE(joiner.Files.size(), 3);
    // The join target's name is not UTF-8 either, and the file has to be written under exactly
    // those bytes.
    joiner.FileName = KVDecodeName(QFile::encodeName(dir.path()) + "/out\xFF");
    QVERIFY(joiner.Join());
    QByteArray joined;
    QVERIFY(KVReadRegularFile(joiner.FileName, joined));
    QCOMPARE(joined, QByteArray("0123456789"));
}

void tst_KVFileSplitter::refusedSplits_data()
{
    QTest::addColumn<QString>("source");     // name of the file split into its own folder
    QTest::addColumn<QStringList>("others"); // other files already in the folder
    // size in bytes and pieceSize as SplitSize; error is the KVError that LastError must hold.
    QTest::addColumn<int>("size");
    QTest::addColumn<quint64>("pieceSize");
    QTest::addColumn<int>("error");
    QTest::newRow("no piece size") << "a.bin" << QStringList() << 100 << quint64(0)
                                   << int(KVError::InvalidParameter);
    // A file no larger than one piece is refused, since it would split into a single piece.
    QTest::newRow("as large as a piece")
        << "a.bin" << QStringList() << 100 << quint64(100) << int(KVError::InvalidParameter);
    QTest::newRow("empty file") << "a.bin" << QStringList() << 0 << quint64(10)
                                << int(KVError::InvalidParameter);
    // The target drops ".001", so the first piece would be written over the source itself.
    QTest::newRow("source named like the first piece")
        << "x.001" << QStringList() << 100 << quint64(10) << int(KVError::FileExists);
    // 100 bytes in pieces of 10 make x.001 to x.010, so x.007 is among them; x.001 also already
    // exists.
    QTest::newRow("source named like a later piece")
        << "x.007" << QStringList{"x.001"} << 100 << quint64(10) << int(KVError::FileExists);
    // The information file x.crc would replace the source.
    QTest::newRow("source named like the information file")
        << "x.crc" << QStringList() << 100 << quint64(10) << int(KVError::FileExists);
    // An existing later piece blocks the split as well as the first would; 100 bytes in pieces of
    // 10 reach x.004.
    QTest::newRow("a later piece is there")
        << "x.bin" << QStringList{"x.004"} << 100 << quint64(10) << int(KVError::FileExists);
    QTest::newRow("an information file is there")
        << "x.bin" << QStringList{"x.crc"} << 100 << quint64(10) << int(KVError::FileExists);
}

void tst_KVFileSplitter::refusedSplits()
{
    QFETCH(QString, source);
    QFETCH(QStringList, others);
    QFETCH(int, size);
    QFETCH(quint64, pieceSize);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QByteArray data = randomBytes(size, 11);
    QVERIFY(KVWriteTestFile(dir.filePath(source), data));
    for (const QString &other : others)
        QVERIFY(KVWriteTestFile(dir.filePath(other), "keep"));
    const QStringList before = namesIn(dir.path());
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath(source);
    splitter.SplitSize = pieceSize;
    // No output folder is given, so source and pieces would share the folder.
    QVERIFY(!splitter.Split(KVSplitTarget(dir.path(), QString(), splitter.FileName)));
    QCOMPARE(splitter.LastError, error);
    // Nothing was written and nothing was touched.
    QCOMPARE(namesIn(dir.path()), before);
    QCOMPARE(KVReadTestFile(dir.filePath(source)), data);
    for (const QString &other : others)
        QCOMPARE(KVReadTestFile(dir.filePath(other)), QByteArray("keep"));
    // Written elsewhere, the same source splits.
    if (error == int(KVError::FileExists)) {
        QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
        QVERIFY(splitter.Split(KVSplitTarget(dir.path(), "elsewhere", splitter.FileName)));
        // 100 bytes in pieces of 10: ten pieces and the information file, 11 names.
        QCOMPARE(namesIn(dir.filePath("elsewhere")).size(), 11);
    }
}

void tst_KVFileSplitter::progressEvents()
{
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("f.bin"), randomBytes(25, 1)));
    // Each event as its state's number and its value; names keeps the file name given at each
    // fpsPieceBegin.
    QList<QPair<int, quint64>> events;
    QStringList names;
    const auto record = [&](TKVFileSplitter *, TKVFileProgressState State, const QString &Name,
                            quint64 Value) {
        events.append({int(State), Value});
        if (State == fpsPieceBegin) names << QFileInfo(Name).fileName();
    };
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("f.bin");
    splitter.SplitSize = 10;
    splitter.BufferSize = 4;
    splitter.OnProgress = record;
    QVERIFY(splitter.Split(dir.filePath("f")));
    // 25 bytes in pieces of 10 with BufferSize 4: first the total 25 and the piece count 3, then
    // for each piece its begin with its size (10, 10, 5) and byte steps of at most 4 (4, 4, 2 and
    // 4, 1), and one end with 0.
    const QList<QPair<int, quint64>> expected = {{4, 25}, {3, 3}, {0, 10}, {1, 4}, {1, 4}, {1, 2}, {0, 10},
                                                 {1, 4},  {1, 4}, {1, 2},  {0, 5}, {1, 4}, {1, 1}, {2, 0}};
    QCOMPARE(events, expected);
    QCOMPARE(names, (QStringList{"f.001", "f.002", "f.003"}));

    // A join reports each piece with its whole size.
    events.clear();
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({dir.filePath("f.001")});
    joiner.FileName = dir.filePath("g.bin");
    joiner.OnProgress = record;
    // With BufferSize 8 each 10-byte piece comes as 8 and 2, and the 5-byte piece in one step.
    joiner.BufferSize = 8;
    QVERIFY(joiner.Join());
    const QList<QPair<int, quint64>> joined = {{4, 25}, {3, 3}, {0, 10}, {1, 8}, {1, 2}, {0, 10},
                                               {1, 8},  {1, 2}, {0, 5},  {1, 5}, {2, 0}};
    QCOMPARE(events, joined);
}

void tst_KVFileSplitter::cancel()
{
    QTemporaryDir dir;
    const QByteArray data = randomBytes(300, 5);
    QVERIFY(KVWriteTestFile(dir.filePath("f.bin"), data));
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("f.bin");
    splitter.SplitSize = 100;
    splitter.BufferSize = 10;
    bool ended = false;
    splitter.OnProgress = [&](TKVFileSplitter *Sender, TKVFileProgressState State, const QString &Name,
                              quint64) {
        // Cancel is set as the second piece begins; the split stops there yet still sends its end
        // event.
        if (State == fpsPieceBegin && Name.endsWith(".002")) Sender->Cancel = true;
        ended = ended || State == fpsEnd;
    };
    QVERIFY(!splitter.Split(dir.filePath("f")));
    QCOMPARE(splitter.LastError, int(KVError::Cancelled));
    QVERIFY(ended);
    // What was written stays; no information file says the split was whole.
    QCOMPARE(namesIn(dir.path()), (QStringList{"f.001", "f.002", "f.bin"}));

    // A third piece, so that the join still has work left when it is cancelled.
    QVERIFY(KVWriteTestFile(dir.filePath("f.003"), "x"));
    TKVFileSplitter joiner;
    joiner.Files = {dir.filePath("f.001"), dir.filePath("f.002"), dir.filePath("f.003")};
    joiner.FileName = dir.filePath("joined");
    joiner.BufferSize = 16;
    int blocks = 0;
    // The third block of 16 bytes is still inside the 100-byte first piece, so the join is
    // cancelled part way through it.
    joiner.OnProgress = [&](TKVFileSplitter *Sender, TKVFileProgressState State, const QString &, quint64) {
        if (State == fpsBytes && ++blocks == 3) Sender->Cancel = true;
    };
    QVERIFY(!joiner.Join());
    QCOMPARE(joiner.LastError, int(KVError::Cancelled));
    // A cancelled join leaves no file under any name.
    QCOMPARE(namesIn(dir.path()), (QStringList{"f.001", "f.002", "f.003", "f.bin"}));
}

void tst_KVFileSplitter::failedWrites()
{
    QTemporaryDir dir;
    const QByteArray data = randomBytes(300 * 1024, 9);
    QVERIFY(KVWriteTestFile(dir.filePath("f.bin"), data));
    {
        // Each write past 64 KB fails, as on a full disk.
        TFileSizeLimit limit(64 * 1024);
        TKVFileSplitter splitter;
        splitter.FileName = dir.filePath("f.bin");
        splitter.SplitSize = 100 * 1024;
        // The first 100 KB piece cannot be written past 64 KB, so the split fails during p.001.
        QVERIFY(!splitter.Split(dir.filePath("p")));
        QVERIFY(splitter.LastError != 0);
        // After the failure neither the information file nor a second piece is made; p.001 stays,
        // as the listing below shows.
        QVERIFY(!QFileInfo::exists(dir.filePath("p.crc")));
        QVERIFY(!QFileInfo::exists(dir.filePath("p.002")));

        TKVFileSplitter joiner;
        // Joining the 300 KB source as a single piece meets the same limit, in binary and in text
        // mode.
        joiner.Files = {dir.filePath("f.bin")};
        joiner.FileName = dir.filePath("joined");
        QVERIFY(!joiner.Join());
        QVERIFY(joiner.LastError != 0);
        joiner.IsText = true;
        QVERIFY(!joiner.Join());
        QVERIFY(joiner.LastError != 0);
    }
    // Failed joins leave nothing behind.
    QCOMPARE(namesIn(dir.path()), (QStringList{"f.bin", "p.001"}));
    // Neither failure touched the source.
    QCOMPARE(KVReadTestFile(dir.filePath("f.bin")), data);
}

void tst_KVFileSplitter::joinNeverReplaces()
{
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("a.001"), "one"));
    QVERIFY(KVWriteTestFile(dir.filePath("a.002"), "two"));
    QVERIFY(KVWriteTestFile(dir.filePath("target"), "precious"));
    // "link" is a dangling symbolic link; a join onto it must not create "elsewhere" through it.
    QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("link")));
    for (const bool text : {false, true})
        for (const char *name : {"target", "link", "a.002"}) {
            TKVFileSplitter joiner;
            joiner.Files = {dir.filePath("a.001"), dir.filePath("a.002")};
            joiner.FileName = dir.filePath(name);
            joiner.IsText = text;
            QVERIFY(!joiner.Join());
            QCOMPARE(joiner.LastError, int(KVError::FileExists));
        }
    // Without a target name nothing is written anywhere; a name the system would cut at a NUL
    // is no name either.
    for (const bool text : {false, true}) {
        TKVFileSplitter joiner;
        joiner.Files = {dir.filePath("a.001")};
        joiner.IsText = text;
        QVERIFY(!joiner.Join());
        QCOMPARE(joiner.LastError, int(KVError::InvalidParameter));
        // A name holding a NUL is refused as InvalidName rather than cut to "a".
        joiner.FileName = dir.filePath(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        QVERIFY(!joiner.Join());
        QCOMPARE(joiner.LastError, int(KVError::InvalidName));
    }
    QCOMPARE(KVReadTestFile(dir.filePath("target")), QByteArray("precious"));
    QCOMPARE(KVReadTestFile(dir.filePath("a.002")), QByteArray("two"));
    QVERIFY(!QFileInfo::exists(dir.filePath("elsewhere")));
    // The two pieces, the target and the link: nothing new appeared.
    QCOMPARE(namesIn(dir.path()).size(), 4);

    // An empty list joins nothing in binary mode, and an empty text file in text mode.
    TKVFileSplitter empty;
    empty.FileName = dir.filePath("none");
    QVERIFY(!empty.Join());
    QVERIFY(!QFileInfo::exists(empty.FileName));
    // KVJoinOutcome reports that binary join as not done.
    QVERIFY(!KVJoinOutcome(empty).Done);
    empty.IsText = true;
    // In text mode an empty list succeeds and writes an empty file.
    QVERIFY(empty.Join());
    QCOMPARE(KVReadTestFile(empty.FileName), QByteArray());
}

void tst_KVFileSplitter::joinRefusesDevices()
{
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("a.001"), "one"));
    // A FIFO here and /dev/zero in the loop: neither is a regular file, each join is refused with
    // BadFileType, and no output is left.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("a.002")).constData(), 0600) == 0);
    for (const QString &piece : {dir.filePath("a.002"), QStringLiteral("/dev/zero")})
        for (const bool text : {false, true}) {
            TKVFileSplitter joiner;
            joiner.Files = {dir.filePath("a.001"), piece};
            joiner.FileName = dir.filePath("joined");
            joiner.IsText = text;
            QVERIFY(!joiner.Join());
            QCOMPARE(joiner.LastError, int(KVError::BadFileType));
            QVERIFY(!QFileInfo::exists(joiner.FileName));
        }
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("a.002");
    splitter.SplitSize = 1;
    // A FIFO cannot be split either.
    QVERIFY(!splitter.Split(dir.filePath("b")));
    QCOMPARE(splitter.LastError, int(KVError::BadFileType));
}

void tst_KVFileSplitter::encodingDetection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // encoding is the value both KVTextEncodingOf on the bytes and GetTextFileEncoding on a file
    // holding them must give.
    QTest::addColumn<int>("encoding");
    QTest::newRow("empty") << QByteArray() << int(teASCII);
    QTest::newRow("ascii") << QByteArray("plain text\n") << int(teASCII);
    QTest::newRow("utf-16 le mark alone") << QByteArray("\xFF\xFE") << int(teUTF16LE);
    QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\0a", 4) << int(teUTF16BE);
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBFx") << int(teUTF8);
    QTest::newRow("utf-8, two-byte first") << QByteArray("caf\xC3\xA9 \xE4\xB8\xAD") << int(teUTF8);
    QTest::newRow("utf-8, four bytes") << QByteArray("\xF0\x9F\x98\x80") << int(teUTF8);
    // Valid UTF-8 at the start does not decide; one invalid byte later makes the whole text
    // single-byte.
    QTest::newRow("valid first, latin-1 later")
        << QByteArray("\xE4\xB8\xAD and caf\xE9") << int(teSingleByte);
    QTest::newRow("latin-1") << QByteArray("caf\xE9") << int(teSingleByte);
    // From here on each row breaks a UTF-8 rule (too long a form, a surrogate, a code point past
    // U+10FFFF, a sequence cut off) and is judged single-byte.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << int(teSingleByte);
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << int(teSingleByte);
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << int(teSingleByte);
    QTest::newRow("cut off at the end") << QByteArray("ab\xE4\xB8") << int(teSingleByte);
}

void tst_KVFileSplitter::encodingDetection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    QCOMPARE(int(KVTextEncodingOf(bytes)), encoding);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("t"), bytes));
    QCOMPARE(int(GetTextFileEncoding(dir.filePath("t"))), encoding);
    // IsTextUTF8 takes a C string, so bytes holding a NUL would end early; texts starting with the
    // UTF-8 mark are left out of this check as well.
    if (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.contains('\0'))
        QCOMPARE(IsTextUTF8(bytes.constData()), encoding == teUTF8);
}

void tst_KVFileSplitter::textJoin_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("joined");
    const QByteArray le = QByteArray("\xFF\xFE");
    // Every break, CR alone, LF alone or CRLF, becomes CRLF, and each piece ends with one, so "c"
    // and "e" both end in CRLF.
    QTest::newRow("ascii, every break")
        << QList<QByteArray>{"a\r\nb\rc", "d\n\ne\n"} << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    QTest::newRow("utf-8 kept as it is") << QList<QByteArray>{"caf\xC3\xA9\n", "na\xC3\xAFve", "plain"}
                                         << QByteArray("caf\xC3\xA9\r\nna\xC3\xAFve\r\nplain\r\n");
    QTest::newRow("single-byte kept as it is")
        << QList<QByteArray>{"caf\xE9\n", "\xE0 la"} << QByteArray("caf\xE9\r\n\xE0 la\r\n");
    QTest::newRow("utf-8 mark once") << QList<QByteArray>{"\xEF\xBB\xBF\xC3\xA9", "b"}
                                     << QByteArray("\xEF\xBB\xBF\xC3\xA9\r\nb\r\n");
    // A UTF-16 LE piece makes the whole join UTF-16 LE: the mark appears once and the later ASCII
    // piece is widened to two bytes per character.
    QTest::newRow("utf-16 then ascii") << QList<QByteArray>{le + QByteArray("a\0\n\0", 4), "b"}
                                       << le + QByteArray("a\0\r\0\n\0b\0\r\0\n\0", 12);
    QTest::newRow("utf-16 then latin-1") << QList<QByteArray>{le + QByteArray("a\0", 2), "\xE9"}
                                         << le + QByteArray("a\0\r\0\n\0\xE9\0\r\0\n\0", 12);
    // A later UTF-16 BE piece turns the earlier ASCII piece into UTF-16 BE too, with its mark at
    // the very start.
    QTest::newRow("ascii then utf-16 be") << QList<QByteArray>{"a", QByteArray("\xFE\xFF\0b", 4)}
                                          << QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\r\0\n", 14);
    // UTF-16 followed by UTF-8 ends as UTF-8 throughout, with the UTF-8 mark at the start.
    QTest::newRow("utf-16 then utf-8") << QList<QByteArray>{le + QByteArray("a\0", 2), "\xC3\xA9"}
                                       << QByteArray("\xEF\xBB\xBF"
                                                     "a\r\n\xC3\xA9\r\n");
}

void tst_KVFileSplitter::textJoin()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, joined);
    QTemporaryDir dir;
    TKVFileSplitter joiner;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Pieces are named t.001, t.002 and on, numbered from 1 with three digits.
        joiner.Files << dir.filePath(QStringLiteral("t.%1").arg(i + 1, 3, 10, QLatin1Char('0')));
        QVERIFY(KVWriteTestFile(joiner.Files.last(), pieces[i]));
    }
    joiner.FileName = dir.filePath("joined.txt");
    joiner.IsText = true;
    QVERIFY(joiner.Join());
    QCOMPARE(joiner.LastError, 0);
    QCOMPARE(KVReadTestFile(joiner.FileName), joined);
}

void tst_KVFileSplitter::foreignHeader_data()
{
    // head is the start of a first piece; skip is the header length KVForeignHeaderLength must
    // report, 0 for no header.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("extra"); // bytes of the pieces after the head
    QTest::addColumn<int>("skip");
    // "movie.avi 20/" is 13 bytes; 10 bytes of head and 10 extra follow it, 20 in all as stated,
    // so 13 bytes are skipped.
    QTest::newRow("proves itself") << QByteArray("movie.avi 20/0123456789") << 10 << 13;
    // "my movie.avi 5/" is 15 bytes and exactly 5 follow.
    QTest::newRow("name with blanks") << QByteArray("my movie.avi 5/abcde") << 0 << 15;
    // 20 bytes follow but 21 are stated, so the header is not believed.
    QTest::newRow("size does not match") << QByteArray("movie.avi 21/0123456789") << 10 << 0;
    QTest::newRow("size past the pieces") << QByteArray("a 99999999999999999999/") << 0 << 0;
    QTest::newRow("slash after a letter") << QByteArray("see a/b 3/xyz") << 0 << 0;
    QTest::newRow("no blank") << QByteArray("movie.avi20/0123456789") << 10 << 0;
    QTest::newRow("no name") << QByteArray(" 3/abc") << 0 << 0;
    QTest::newRow("slash first") << QByteArray("/ 2/ab") << 0 << 0;
    QTest::newRow("letters in the size") << QByteArray("a 1x/b") << 0 << 0;
    QTest::newRow("zero byte before") << QByteArray("a\0 3/abc", 8) << 0 << 0;
    // The slash lies at byte 262 of the head, too far in to count.
    QTest::newRow("slash past 255 bytes") << QByteArray(260, 'n') + " 1/x" << 0 << 0;
}

void tst_KVFileSplitter::foreignHeader()
{
    QFETCH(QByteArray, head);
    QFETCH(int, extra);
    QFETCH(int, skip);
    QCOMPARE(KVForeignHeaderLength(head, quint64(head.size() + extra)), skip);
}

void tst_KVFileSplitter::foreignHeaderJoin()
{
    QTemporaryDir dir;
    // A first piece of another tool: the header names the file and the size after it.
    QVERIFY(KVWriteTestFile(dir.filePath("movie.001"), "movie.avi 10/01234"));
    QVERIFY(KVWriteTestFile(dir.filePath("movie.002"), "56789"));
    // The proposed join name is the one in the header, even when asked with the second piece.
    QCOMPARE(KVProposedJoinName(dir.filePath("movie.002")), QStringLiteral("movie.avi"));
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({dir.filePath("movie.001")});
    joiner.FileName = dir.filePath("movie.avi");
    QVERIFY(joiner.Join());
    QCOMPARE(KVReadTestFile(joiner.FileName), QByteArray("0123456789"));

    // Our own pieces whose data happens to look like such a header are joined whole.
    const QByteArray data = "name 5/abcde";
    // Split in 8 bytes, the first piece is "name 5/a": "name 5/" is 7 bytes and 12 - 7 = 5 follow,
    // just as stated, yet the join must give back all 12 bytes.
    QVERIFY(KVWriteTestFile(dir.filePath("own.bin"), data));
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("own.bin");
    splitter.SplitSize = 8;
    QVERIFY(splitter.Split(dir.filePath("own")));
    TKVFileSplitter own;
    own.Files = KVExpandPieces({dir.filePath("own.crc")});
    own.FileName = dir.filePath("own.out");
    QVERIFY(own.Join());
    QCOMPARE(KVReadTestFile(own.FileName), data);
}

void tst_KVFileSplitter::joinChecksInformation()
{
    QTemporaryDir dir;
    const QByteArray data = randomBytes(5000, 21);
    QVERIFY(KVWriteTestFile(dir.filePath("f.bin"), data));
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("f.bin");
    splitter.SplitSize = 2000;
    QVERIFY(splitter.Split(dir.filePath("f")));

    // One byte changed in a piece: the join says so, and keeps what it joined.
    QByteArray piece = KVReadTestFile(dir.filePath("f.002"));
    // One bit in the second piece flipped; its size stays the same.
    piece[100] = char(piece[100] ^ 1);
    QVERIFY(KVWriteTestFile(dir.filePath("f.002"), piece));
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({dir.filePath("f.001")});
    joiner.FileName = dir.filePath("out1");
    // The join fails with KVJoinMismatch, but the output file stays, with all 5000 bytes.
    QVERIFY(!joiner.Join());
    QCOMPARE(joiner.LastError, KVJoinMismatch);
    QVERIFY(joiner.InfoChecked);
    QCOMPARE(joiner.Info.CRC, crcOf(data));
    QVERIFY(joiner.JoinedCRC != joiner.Info.CRC);
    QCOMPARE(QFileInfo(joiner.FileName).size(), 5000);
    TKVSplitJoinOutcome outcome = KVJoinOutcome(joiner);
    QVERIFY(!outcome.Done);
    // The message names the CRC and not the size, since only the CRC differs.
    QVERIFY2(outcome.Message.contains("CRC-32"), qPrintable(outcome.Message));
    QVERIFY(!outcome.Message.contains("Size:"));

    // A piece missing: the size differs.
    joiner.Files.removeLast();
    // Without f.003 only 2000 + 2000 bytes are joined, against 5000 in the information file.
    joiner.FileName = dir.filePath("out2");
    QVERIFY(!joiner.Join());
    QCOMPARE(joiner.LastError, KVJoinMismatch);
    QCOMPARE(joiner.JoinedSize, quint64(4000));
    outcome = KVJoinOutcome(joiner);
    // Both sizes are shown with thousands separators.
    QVERIFY2(outcome.Message.contains("4,000"), qPrintable(outcome.Message));
    QVERIFY2(outcome.Message.contains("5,000"), qPrintable(outcome.Message));
}

void tst_KVFileSplitter::joinAgainWithLargerBlocks()
{
    // One splitter joins twice, the second time in blocks larger than its first buffer.
    QTemporaryDir dir;
    const QByteArray data = randomBytes(1500000, 5);
    QVERIFY(KVWriteTestFile(dir.filePath("f.bin"), data));
    TKVFileSplitter splitter;
    splitter.FileName = dir.filePath("f.bin");
    splitter.SplitSize = 700000;
    QVERIFY(splitter.Split(dir.filePath("f")));
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({dir.filePath("f.001")});
    // 0xFFFF first, then 1 MB; the same joiner must handle blocks larger than those of its first
    // join.
    for (const quint32 block : {quint32(0xFFFF), quint32(1) << 20}) {
        joiner.BufferSize = block;
        joiner.FileName = dir.filePath(QStringLiteral("out%1").arg(block));
        QVERIFY2(joiner.Join(), qPrintable(QString::number(joiner.LastError)));
        QVERIFY(joiner.InfoChecked);
        QCOMPARE(joiner.JoinedCRC, crcOf(data));
        QVERIFY(KVReadTestFile(joiner.FileName) == data);
    }
}

void tst_KVFileSplitter::ontoAStickARefusedNameIsTold_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("run"); // split, join or text join
    // Row names tell the error each drive driver returns; all must come out as InvalidName.
    const int fat = TKVTestFuseDrive::dkFat, exfat = TKVTestFuseDrive::dkExfat;
    QTest::newRow("split, FAT (fusefat: EPERM)") << fat << "split";
    QTest::newRow("split, exFAT (exfat-fuse: ENOENT)") << exfat << "split";
    QTest::newRow("join, FAT") << fat << "join";
    QTest::newRow("text join, exFAT") << exfat << "text join";
}

// Pieces named after a file whose name a stick cannot hold, or a join onto such a name: told as
// the name the drive refuses, not as a missing file or a refused access, and found before a piece
// is read; nothing is left on the stick.
void tst_KVFileSplitter::ontoAStickARefusedNameIsTold()
{
    QFETCH(int, drive);
    QFETCH(QString, run);
    QTemporaryDir dir;
    const QString stickFolder = dir.filePath("stick");
    QDir().mkpath(stickFolder);
    TKVTestFuseDrive stick;
    QString reason;
    // Mounting needs a private mount namespace and a FUSE driver; without either the test is
    // skipped with the reason given.
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), dir.filePath("stick.img"), stickFolder, &reason))
        QSKIP(qPrintable(reason));
    TKVFileSplitter splitter;
    int piecesBegun = 0;
    splitter.OnProgress = [&piecesBegun](TKVFileSplitter *, TKVFileProgressState State, const QString &,
                                         quint64) { piecesBegun += State == fpsPieceBegin; };
    QString message;
    if (run == "split") {
        // The colon in "Live: Berlin" is a character FAT and exFAT names cannot hold.
        splitter.FileName = dir.filePath("src/Live: Berlin.mp3");
        QVERIFY(KVWriteTestFile(splitter.FileName, randomBytes(3000, 5)));
        splitter.SplitSize = 1000;
        QVERIFY(!splitter.Split(KVSplitTarget(dir.filePath("src"), stickFolder, splitter.FileName)));
        message = KVSplitOutcome(splitter).Message;
    } else {
        for (int i = 1; i <= 2; ++i)
            QVERIFY(KVWriteTestFile(dir.filePath("src/clip.txt.00%1").arg(i), "line\r\n"));
        splitter.Files = KVExpandPieces({dir.filePath("src/clip.txt.001")});
        // The join target carries the same colon.
        splitter.FileName = stickFolder + "/Live: Berlin.txt";
        splitter.IsText = run == "text join";
        QVERIFY(!splitter.Join());
        message = KVJoinOutcome(splitter).Message;
    }
    QCOMPARE(splitter.LastError, int(KVError::InvalidName));
    // No piece began, so the name was refused before any data was read.
    QCOMPARE(piecesBegun, 0);
    // The message names the file systems and the characters they refuse.
    QVERIFY2(message.contains("FAT or exFAT") && message.contains("characters :"), qPrintable(message));
    const QStringList left =
        TKVTestFuseDrive::LastingNames(stickFolder, QDir::Files | QDir::System | QDir::Hidden);
    KV_COMPARE_NAMES(left, QStringList());
}

void tst_KVFileSplitter::joinOntoAFullStickTellsItFull_data()
{
    QTest::addColumn<int>("drive");
    // The drivers report a full drive with different errors; both must come out as DiskFull.
    QTest::newRow("FAT (fusefat: EPERM)") << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("exFAT (exfat-fuse: ENOSPC)") << int(TKVTestFuseDrive::dkExfat);
}

// Pieces joined onto a stick with too little room: told as the drive being full, not as a refused
// access; nothing is left on the stick.
void tst_KVFileSplitter::joinOntoAFullStickTellsItFull()
{
    QFETCH(int, drive);
    QTemporaryDir dir;
    const QString stickFolder = dir.filePath("stick");
    QDir().mkpath(stickFolder);
    TKVTestFuseDrive stick;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), dir.filePath("stick.img"), stickFolder, &reason))
        QSKIP(qPrintable(reason));
    // More than the stick holds.
    for (int i = 1; i <= 2; ++i)
        QVERIFY(KVWriteTestFile(dir.filePath("src/clip.mp4.00%1").arg(i), QByteArray(20 << 20, 'c')));
    TKVFileSplitter joiner;
    joiner.Files = KVExpandPieces({dir.filePath("src/clip.mp4.001")});
    // Expanding from the first piece finds both, 20 << 20 bytes each.
    QCOMPARE(joiner.Files.size(), 2);
    joiner.FileName = stickFolder + "/clip.mp4";
    QVERIFY(!joiner.Join());
    QCOMPARE(joiner.LastError, int(KVError::DiskFull));
    const QStringList left =
        TKVTestFuseDrive::LastingNames(stickFolder, QDir::Files | QDir::System | QDir::Hidden);
    KV_COMPARE_NAMES(left, QStringList());
}

QTEST_GUILESS_MAIN(tst_KVFileSplitter)
#include "tst_KVFileSplitter.moc"
