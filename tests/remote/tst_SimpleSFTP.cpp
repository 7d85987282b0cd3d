/*
 * Tests the SFTP client TSimpleSFTP in two ways: against an in-process fake server (NewFakeServer,
 * FakeClient) whose per-type handlers build each reply, and against a real sftp-server process
 * serving a temporary folder (TRealServer), where the packets the client sends are recorded in a
 * shared log. The fake-server tests drive protocol edges: version replies, replies to stray ids,
 * malformed packets, endless listings and short reads. The real-server tests check folder,
 * attribute and time operations and file transfers, comparing bytes on disk, the offsets and
 * lengths of WRITE requests and the progress calls, with one and with several requests in flight.
 * Pattern supplies content whose bytes depend on their offset, so a block written in the wrong
 * place shows in a byte comparison.
 */
#include "remote/SimpleSFTP.h"
#include "support/KVTestWait.h"
#include "support/SFTPTestPeers.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace Simplesftp;

namespace {

// Builds n bytes of content that depends on offset and seed. Without the i >> 12 term the bytes
// would repeat every 256 positions; with it they step up by one every 4096 bytes, e.g. seed 0
// gives 0 at offset 0 and 1 at offset 4096, so a block misplaced by a multiple of 256 bytes still
// differs.
QByteArray Pattern(qint64 n, int seed = 0)
{
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i)
        out[qsizetype(i)] = char((i * 131 + seed * 7 + (i >> 12)) & 0xFF);
    return out;
}

// True only when the file opened and every byte was written; an existing file is truncated first.
bool WriteFile(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    // An absent file reads as "<missing>" rather than as empty, so a missing file never passes for
    // an expected empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Offset and length of a WRITE request.
QPair<qint64, qint64> WriteOf(const TFakeRequest &r)
{
    // Reads from position 1 as the packet helpers take it: the handle string is skipped, then the
    // 64-bit offset and the 32-bit length follow; READ requests share this layout.
    int position = 1;
    GetStringPacketField(r.Body, position);
    const qint64 offset = qint64(GetInt64(r.Body, position));
    return {offset, qint64(GetDWORD(r.Body, position))};
}

quint32 OpenFlagsOf(const TFakeRequest &r)
{
    // Skips the file name of an OPEN request and returns the 32-bit open flags after it.
    int position = 1;
    GetStringPacketField(r.Body, position);
    return GetDWORD(r.Body, position);
}

// Keeps the requests of one type in the order they were logged.
std::vector<TFakeRequest> OfType(const std::vector<TFakeRequest> &Log, quint8 Type)
{
    std::vector<TFakeRequest> out;
    for (const TFakeRequest &r : Log)
        if (r.Type == Type) out.push_back(r);
    return out;
}

// Records every progress call and can stop a transfer on a chosen call.
struct TProgress
{
    QList<QPair<qint64, qint64>> Calls;
    int StopAt = 0; // answer false on this call (1-based); 0 never
    TSimpleSFTPProgressCallback Callback()
    {
        // The lambda captures this, so the TProgress must outlive the transfer that holds the
        // callback.
        return [this](void *, qint64 current, qint64 total) {
            Calls.append({current, total});
            // With StopAt 2 the first call sees one recorded call and answers true; the second
            // sees two, and 2 < 2 fails, so it answers false.
            return StopAt == 0 || Calls.size() < StopAt;
        };
    }
};

} // namespace

class tst_SimpleSFTP : public QObject
{
    Q_OBJECT

private:
    // A real sftp-server in a temporary folder, every packet the client sends recorded.
    struct TRealServer
    {
        QTemporaryDir Dir;
        // Shared with the recording channel, so the test reads what the client sent after the
        // client took ownership of the channel.
        std::shared_ptr<std::vector<TFakeRequest>> Log = std::make_shared<std::vector<TFakeRequest>>();
        TSimpleSFTP Client;
        // Path is the local name used to check the disk; Remote is the same path as bytes for the
        // client.
        QString Path(const QString &Name) const { return Dir.path() + QLatin1Char('/') + Name; }
        QByteArray Remote(const QString &Name) const { return QFile::encodeName(Path(Name)); }
        bool Start(int InFlight)
        {
            // The pipe starts sftp-server in the temporary folder; an invalid folder or a server
            // that did not start makes Start report false.
            auto pipe = std::make_unique<TSFTPServerPipe>(Dir.path());
            if (!Dir.isValid() || !pipe->IsRunning()) return false;
            // Set before ConnectChannel, because connecting already exchanges packets.
            Client.RequestsInFlight = InFlight;
            Client.SetTimeout(KVTestStallMs);
            Client.ConnectChannel(std::make_unique<TRecordingChannel>(std::move(pipe), Log));
            return true;
        }
        // Only packets sent after Start are in the log, including those of the connection's own
        // start.
        std::vector<TFakeRequest> Sent(quint8 Type) const { return OfType(*Log, Type); }
    };

    std::unique_ptr<TSimpleSFTP> FakeClient(const std::shared_ptr<TFakeServerState> &State)
    {
        auto client = std::make_unique<TSimpleSFTP>();
        // The channel shares State, so handlers installed after this call still answer the
        // requests that follow.
        client->ConnectChannel(std::make_unique<TFakeSFTPChannel>(State));
        return client;
    }

private slots:
    void initTestCase();
    void startsTheProtocol();
    void versionReplies_data();
    void versionReplies();
    void repliesToOtherIdsAreSkipped();
    void hostilePackets_data();
    void hostilePackets();
    void fileExistsTellsAbsentFromHidden_data();
    void fileExistsTellsAbsentFromHidden();
    void listingFailingHalfWayClosesTheHandle();
    void endlessListingIsRefused_data();
    void endlessListingIsRefused();
    void timesWithoutTimesAreZero();
    void downloadContinuesAfterShortReads_data();
    void downloadContinuesAfterShortReads();

    void folderOperations();
    void attributesAndTimes();
    void upload_data();
    void upload();
    void uploadNeverEmptiesTheTargetForAMissingSource();
    void download_data();
    void download();
    void stopOnTheSecondBlock_data();
    void stopOnTheSecondBlock();
    void transfersKeepFileTimes();
};

void tst_SimpleSFTP::initTestCase()
{
    // QSKIP in initTestCase skips every test of the class, the fake-server ones included.
    if (!QFileInfo::exists(TSFTPServerPipe::ServerPath()))
        QSKIP("sftp-server is not installed (openssh-sftp-server)");
}

void tst_SimpleSFTP::startsTheProtocol()
{
    auto state = NewFakeServer();
    // The extension list carries name and value pairs; the "newline" pair sets the client's end of
    // line, and the unpaired last name is left over.
    state->OnInit = [](const TFakeRequest &) {
        return FakeVersion(3, {"other", "x", "newline", "\n", "dangling"});
    };
    auto client = FakeClient(state);
    QVERIFY(client->Connected());
    // The first logged request is the INIT the client sent.
    QCOMPARE(state->Requests.front().Packet, QByteArray::fromHex("000000050100000003"));
    QCOMPARE(client->EndOfLine(), QByteArray("\n"));
    QCOMPARE(client->CurrentDir(), QByteArray("/home/user"));
    // INIT took 5 without sending it; REALPATH, OPENDIR and CLOSE followed with 6, 7, 8.
    QCOMPARE(state->Requests[1].ID, 6u);
    QCOMPARE(state->Requests[1].Type, SSH_FXP_REALPATH);
    QCOMPARE(client->RequestID(), 9u);

    // A relative name is put behind the current folder /home/user.
    QCOMPARE(client->SetCurrentDir("docs"), QByteArray("/home/user/docs"));
    QCOMPARE(client->SetCurrentDir("/tmp/"), QByteArray("/tmp"));
    // The REALPATH request carried "/tmp/" as given; the trailing slash is gone only in the
    // resolved answer.
    int position = 1;
    QCOMPARE(GetStringPacketField(state->OfType(SSH_FXP_REALPATH).back().Body, position),
             QByteArray("/tmp/"));
}

void tst_SimpleSFTP::versionReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    // A server version above the client's own is refused with both numbers in the message; a lower
    // one is taken.
    QTest::newRow("6 refused") << FakeVersion(6) << "Invalid protocol version: 3<6";
    QTest::newRow("2 accepted") << FakeVersion(2) << QString();
    QTest::newRow("wrong type") << BuildPacket(SSH_FXP_STATUS, {TSFTPPacketField::U32(0)}, false, 0)
                                << "Unexpected packet type: 2<>101";
    QTest::newRow("no version word") << BuildPacket(SSH_FXP_VERSION, {}, false, 0)
                                     << "Malformed packet from the server";
}

void tst_SimpleSFTP::versionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    auto state = NewFakeServer();
    state->OnInit = [reply](const TFakeRequest &) { return reply; };
    TSimpleSFTP client;
    // SFTPErrorOf runs the block and returns the error it raised, empty if none.
    QCOMPARE(SFTPErrorOf([&] { client.ConnectChannel(std::make_unique<TFakeSFTPChannel>(state)); }), error);
    // An empty expected error means the connection must have come up; on a refusal the channel
    // must have been closed.
    QCOMPARE(client.Connected(), error.isEmpty());
    if (error.isEmpty())
        QCOMPARE(client.ProtocolVersion(), 2u);
    else
        QVERIFY(state->Closed);
}

void tst_SimpleSFTP::repliesToOtherIdsAreSkipped()
{
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    // One reply holds two packets: a status for an id no request used, then the real attributes.
    state->Handlers[SSH_FXP_STAT] = [](const TFakeRequest &r) {
        return FakeStatus(r.ID + 100, SSH_FX_FAILURE, "stray") +
               FakeReply(SSH_FXP_ATTRS, r.ID,
                         {TSFTPPacketField::U32(SSH_FILEXFER_ATTR_SIZE), TSFTPPacketField::U64(42)});
    };
    QCOMPARE(client->GetFileSize("f"), 42);
    // Nothing left unread: the stray packet was consumed and skipped, not left in the stream.
    QVERIFY(state->Incoming.isEmpty());
}

void tst_SimpleSFTP::hostilePackets_data()
{
    QTest::addColumn<QByteArray>("reply"); // %1 stands for nothing; the id is patched in
    QTest::addColumn<QString>("error");
    QTest::newRow("oversized length")
        << QByteArray::fromHex("7fffffff66") << "Invalid packet length from the server: 2147483647";
    QTest::newRow("length too small for an id")
        << QByteArray::fromHex("0000000266") << "Invalid packet length from the server: 2";
    QTest::newRow("truncated body") << QByteArray::fromHex("0000004066")
                                    << "The server closed the connection";
    QTest::newRow("handle past the packet") << QByteArray::fromHex("0000000966"
                                                                   "00000000"
                                                                   "00001000")
                                            << "Malformed packet from the server";
}

void tst_SimpleSFTP::hostilePackets()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    // Positions 5 to 8 of a long enough reply take the request's id; shorter replies get the id
    // and two more bytes appended, so the case checked is the one the row names.
    state->Handlers[SSH_FXP_OPEN] = [reply](const TFakeRequest &r) {
        QByteArray out = reply;
        if (out.size() >= 9)
            out.replace(5, 4, PutDWORD(r.ID));
        else
            out += PutDWORD(r.ID) + "xy";
        return out;
    };
    // The failure must come from reading the reply, before OpenFile returns a handle.
    QCOMPARE(SFTPErrorOf([&] { client->OpenFile("f", SSH_FXF_READ); }), error);
}

void tst_SimpleSFTP::fileExistsTellsAbsentFromHidden_data()
{
    QTest::addColumn<int>("reply"); // -1 attributes, -2 connection dropped, else a status code
    QTest::addColumn<bool>("exists");
    QTest::newRow("attributes") << -1 << true;
    QTest::newRow("no such file") << int(SSH_FX_NO_SUCH_FILE) << false;
    QTest::newRow("permission denied") << int(SSH_FX_PERMISSION_DENIED) << true;
    QTest::newRow("dropped connection") << -2 << false;
}

void tst_SimpleSFTP::fileExistsTellsAbsentFromHidden()
{
    QFETCH(int, reply);
    QFETCH(bool, exists);
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    TFakeServerState *raw = state.get(); // the state owns its handlers
    // Capturing the shared_ptr here would make the state hold itself through its own handler, so a
    // raw pointer is used.
    state->Handlers[SSH_FXP_STAT] = [reply, raw](const TFakeRequest &r) {
        // Marks the connection closed and returns no reply, so the client sees the server go away.
        if (reply == -2) {
            raw->Closed = true;
            return QByteArray();
        }
        if (reply == -1) return FakeReply(SSH_FXP_ATTRS, r.ID, {TSFTPPacketField::U32(0)});
        return FakeStatus(r.ID, quint32(reply), "x");
    };
    // Only a no-such-file status or a dropped connection answer false; attributes or a permission
    // error answer true.
    QCOMPARE(client->FileExists("f"), exists);
    QCOMPARE(state->OfType(SSH_FXP_OPEN).size(), size_t(0)); // asked by STAT, nothing opened
}

void tst_SimpleSFTP::listingFailingHalfWayClosesTheHandle()
{
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    int batches = 0;
    // The first READDIR returns one name, a file entry with empty attributes; every later one
    // fails.
    state->Handlers[SSH_FXP_READDIR] = [&batches](const TFakeRequest &r) {
        if (++batches == 1)
            return FakeReply(SSH_FXP_NAME, r.ID,
                             {TSFTPPacketField::U32(1), TSFTPPacketField::Str("a"),
                              TSFTPPacketField::Str("-rw"), TSFTPPacketField::U32(0)});
        return FakeStatus(r.ID, SSH_FX_FAILURE, "disk gone");
    };
    TSFTPFileList list;
    // The error names the handle D1 the fake server handed out for the folder.
    QCOMPARE(SFTPErrorOf([&] { client->ListDir("/d", list); }),
             "Unable to read directory: D1\r\ndisk gone\r\n");
    // The entry of the first batch stays in the list even though the listing failed.
    QCOMPARE(list.Count(), 1);
    QCOMPARE(int(list.GetFile(0)->file_type), 1);
    int position = 1;
    // The handle is closed after the failure, not left open on the server.
    QCOMPARE(GetStringPacketField(state->OfType(SSH_FXP_CLOSE).back().Body, position), QByteArray("D1"));
    // Both batches went out with the same id.
    const auto reads = state->OfType(SSH_FXP_READDIR);
    // Identical packets mean the second READDIR reused the first's id.
    QCOMPARE(reads.size(), size_t(2));
    QCOMPARE(reads[0].Packet, reads[1].Packet);
}

void tst_SimpleSFTP::endlessListingIsRefused_data()
{
    QTest::addColumn<int>("perBatch");
    QTest::newRow("one name a round, round after round") << 1;
    QTest::newRow("many names a round") << 40;
}

void tst_SimpleSFTP::endlessListingIsRefused()
{
    QFETCH(int, perBatch);
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    // With 1 name a round the 50-round limit is hit first; with 40 names a round the 200-entry
    // limit is reached after 5 rounds.
    client->MaxReadDirRounds = 50;
    client->MaxListEntries = 200;
    int batches = 0;
    state->Handlers[SSH_FXP_READDIR] = [&batches, perBatch](const TFakeRequest &r) {
        // A server that would go on for ever; this one ends a little past the limits.
        if (++batches > 100) return FakeStatus(r.ID, SSH_FX_EOF);
        // A NAME reply holds a count, then name, long name and attribute flags for each entry;
        // names carry the round number so none repeat.
        std::vector<TSFTPPacketField> fields{TSFTPPacketField::U32(quint32(perBatch))};
        for (int i = 0; i < perBatch; ++i) {
            fields.push_back(TSFTPPacketField::Str("n" + QByteArray::number(batches * 1000 + i)));
            fields.push_back(TSFTPPacketField::Str("-rw"));
            fields.push_back(TSFTPPacketField::U32(0));
        }
        return FakeReply(SSH_FXP_NAME, r.ID, fields);
    };
    TSFTPFileList list;
    const QString error = SFTPErrorOf([&] { client->ListDir("/d", list); });
    QVERIFY2(error.contains("too long"), qPrintable(error));
    // The client stopped at the limit; 51 allows the round that crossed it.
    QVERIFY(batches <= 51);
    // The handle is closed and the connection stays in step.
    QCOMPARE(state->OfType(SSH_FXP_CLOSE).size(), size_t(2)); // the start's folder check, and this one
    // A correct answer here shows no reply of the refused listing is still waiting in the stream.
    QCOMPARE(client->GetCurrentDir(), QByteArray("/home/user"));
}

void tst_SimpleSFTP::timesWithoutTimesAreZero()
{
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    // The attributes carry only a size, no times.
    state->Handlers[SSH_FXP_STAT] = [](const TFakeRequest &r) {
        return FakeReply(SSH_FXP_ATTRS, r.ID,
                         {TSFTPPacketField::U32(SSH_FILEXFER_ATTR_SIZE), TSFTPPacketField::U64(1)});
    };
    // Starting at 7 shows the call wrote the zeros rather than leaving the values alone.
    qint64 a = 7, c = 7, m = 7;
    client->GetFileTimes("f", a, c, m);
    QCOMPARE(a, 0);
    QCOMPARE(c, 0);
    QCOMPARE(m, 0);
}

void tst_SimpleSFTP::downloadContinuesAfterShortReads_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::newRow("one request") << 1;
    QTest::newRow("eight requests") << 8;
}

void tst_SimpleSFTP::downloadContinuesAfterShortReads()
{
    QFETCH(int, inFlight);
    const QByteArray content = Pattern(100000);
    auto state = NewFakeServer();
    auto client = FakeClient(state);
    // Checked both with one request at a time and with eight outstanding at once.
    client->RequestsInFlight = inFlight;
    state->Handlers[SSH_FXP_OPEN] = [](const TFakeRequest &r) { return FakeHandle(r.ID, "F1"); };
    // content is captured by reference; it lives until the end of the test, past every call of the
    // handler.
    state->Handlers[SSH_FXP_FSTAT] = [&content](const TFakeRequest &r) {
        return FakeReply(
            SSH_FXP_ATTRS, r.ID,
            {TSFTPPacketField::U32(SSH_FILEXFER_ATTR_SIZE), TSFTPPacketField::U64(quint64(content.size()))});
    };
    // Never more than 16384 bytes per reply.
    state->Handlers[SSH_FXP_READ] = [&content](const TFakeRequest &r) {
        int position = 1;
        GetStringPacketField(r.Body, position);
        const qint64 offset = qint64(GetInt64(r.Body, position));
        // Whatever length the client asks for, at most 16384 bytes come back, so the client must
        // ask again for the rest of each block.
        const qint64 length = qMin<qint64>(GetDWORD(r.Body, position), 16384);
        // A read starting at or past the end is answered with EOF.
        if (offset >= content.size()) return FakeStatus(r.ID, SSH_FX_EOF);
        return FakeReply(SSH_FXP_DATA, r.ID, {TSFTPPacketField::Str(content.mid(offset, length))});
    };
    QTemporaryDir dir;
    const QString local = dir.filePath("down");
    // The result is the number of bytes received: all 100000.
    QCOMPARE(client->GetFile("remote", local, false, true, false, 0), qint64(content.size()));
    QCOMPARE(ReadAll(local), content);
    // The file handle was closed after the transfer.
    QVERIFY(!state->OfType(SSH_FXP_CLOSE).empty());
    // Every reply was consumed: the stream is still in step.
    QCOMPARE(client->GetCurrentDir(), QByteArray("/home/user"));
}

// --- against the real sftp-server -----------------------------------------------------------------

void tst_SimpleSFTP::folderOperations()
{
    TRealServer s;
    QVERIFY(s.Start(1));
    // Compared with the canonical path, because the server reports the resolved folder and the
    // temporary folder's path may pass through a link.
    QCOMPARE(s.Client.CurrentDir(), QFile::encodeName(QFileInfo(s.Dir.path()).canonicalFilePath()));
    QVERIFY(WriteFile(s.Path("a.txt"), "hello"));

    s.Client.CreateDir(s.Remote("sub"));
    QVERIFY(QFileInfo(s.Path("sub")).isDir());
    // Creating a folder that exists fails with a message naming it.
    QVERIFY(SFTPErrorOf([&] {
                s.Client.CreateDir(s.Remote("sub"));
            }).startsWith("Unable to create directory: " + s.Path("sub") + "\r\n"));
    QVERIFY(WriteFile(s.Path("sub/inner"), "x"));
    // A folder that still holds a file cannot be deleted.
    QVERIFY(SFTPErrorOf([&] {
                s.Client.DeleteDir(s.Remote("sub"));
            }).startsWith("Unable to delete directory: " + s.Path("sub") + "\r\n"));

    TSFTPFileList list;
    // An empty name lists the temporary folder itself.
    s.Client.ListDir(s.Remote(""), list);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        const PSFTPFileAttributes e = list.GetFile(i);
        names << QString::fromLatin1(e->FileName);
        if (e->FileName == "a.txt") {
            QCOMPARE(int(e->file_type), 1);
            QCOMPARE(e->size, 5);
        }
        if (e->FileName == "sub") QCOMPARE(int(e->file_type), 2);
    }
    names.sort();
    // The server lists "." and ".." as well; sorting makes the order of the listing irrelevant.
    QCOMPARE(names, QStringList({".", "..", "a.txt", "sub"}));
    QVERIFY(SFTPErrorOf([&] {
                s.Client.ListDir(s.Remote("none"), list);
            }).startsWith("Unable to open directory: " + s.Path("none")));

    // A relative name goes behind the current folder; a file is no folder and leaves it unchanged.
    const QByteArray before = s.Client.CurrentDir();
    // Setting ".." from the subfolder returns exactly the earlier path, so the client keeps
    // resolved paths.
    QCOMPARE(s.Client.SetCurrentDir("sub"), before + "/sub");
    QCOMPARE(s.Client.SetCurrentDir(".."), before);
    // Setting a file as folder fails on opening it, and the current folder stays as it was.
    QVERIFY(SFTPErrorOf([&] {
                s.Client.SetCurrentDir("a.txt");
            }).startsWith("Unable to open directory: " + QString::fromLatin1(before) + "/a.txt"));
    QCOMPARE(s.Client.CurrentDir(), before);

    QVERIFY(WriteFile(s.Path("b.txt"), "other"));
    // With the flag true, renaming onto an existing file fails and leaves the target's content
    // alone; with false, the rename below succeeds.
    QVERIFY(!SFTPErrorOf([&] { s.Client.RenameFile(s.Remote("a.txt"), s.Remote("b.txt"), true); }).isEmpty());
    QCOMPARE(ReadAll(s.Path("b.txt")), QByteArray("other"));
    s.Client.RenameFile(s.Remote("a.txt"), s.Remote("c.txt"), false);
    QVERIFY(!QFile::exists(s.Path("a.txt")));
    // The two RENAME packets differ in their final 32-bit word, so the flag reaches the packet.
    QCOMPARE(s.Sent(SSH_FXP_RENAME).back().Packet.right(4), QByteArray::fromHex("00000005"));
    QCOMPARE(s.Sent(SSH_FXP_RENAME).front().Packet.right(4), QByteArray::fromHex("00000004"));

    QVERIFY(s.Client.FileExists(s.Remote("c.txt")));
    QVERIFY(!s.Client.FileExists(s.Remote("a.txt")));
    // Removing all permission bits makes the file unreadable, not gone.
    QVERIFY(::chmod(QFile::encodeName(s.Path("c.txt")).constData(), 0) == 0);
    QVERIFY(s.Client.FileExists(s.Remote("c.txt"))); // unreadable is not absent
    // Deleting the unreadable file still works, since deletion depends on the folder, not the
    // file.
    s.Client.DeleteFileA(s.Remote("c.txt"));
    QVERIFY(!QFile::exists(s.Path("c.txt")));
    QVERIFY(SFTPErrorOf([&] {
                s.Client.DeleteFileA(s.Remote("c.txt"));
            }).startsWith("Unable to delete file: " + s.Path("c.txt") + "\r\n"));
    // Emptying the folder first lets DeleteDir succeed this time.
    QVERIFY(QFile::remove(s.Path("sub/inner")));
    s.Client.DeleteDir(s.Remote("sub"));
    QVERIFY(!QFileInfo::exists(s.Path("sub")));
}

void tst_SimpleSFTP::attributesAndTimes()
{
    TRealServer s;
    QVERIFY(s.Start(1));
    QVERIFY(WriteFile(s.Path("f"), Pattern(1234)));
    // l is a link to f, used to tell the link from its target.
    QVERIFY(QFile::link(s.Path("f"), s.Path("l")));

    TSFTPFileAttributes a;
    // With false the link itself is described, type 3; with true it is followed to the regular
    // file, type 1, with its size.
    s.Client.GetFileAtributes(s.Remote("l"), a, false);
    QCOMPARE(int(a.file_type), 3);
    s.Client.GetFileAtributes(s.Remote("l"), a, true);
    QCOMPARE(int(a.file_type), 1);
    QCOMPARE(a.size, 1234);
    QCOMPARE(s.Client.GetFileSize(s.Remote("f")), 1234);
    QVERIFY(SFTPErrorOf([&] {
                s.Client.GetFileSize(s.Remote("none"));
            }).startsWith("Unable to get file attributes: "));

    // Only the permissions flag is set, so only the mode is sent.
    TSFTPFileAttributes perms;
    perms.valid_attribute_flags = SSH_FILEXFER_ATTR_PERMISSIONS;
    perms.permissions = 0640;
    s.Client.SetFileAtributes(s.Remote("f"), &perms);
    // 0640 gives the owner read and write and the group read; Qt reports the owner bits also as
    // User bits for the owner's own file, and 0x7777 masks out anything else.
    QCOMPARE(QFileInfo(s.Path("f")).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);

    // The middle time is passed as 0 and comes back as 0.
    s.Client.SetFileTimes(s.Remote("f"), 1600000000, 0, 1500000000);
    qint64 at = 0, ct = 0, mt = 0;
    s.Client.GetFileTimes(s.Remote("f"), at, ct, mt);
    QCOMPARE(at, 1600000000);
    QCOMPARE(ct, 0);
    QCOMPARE(mt, 1500000000);
    TSimpleSFTP::GetLocalFileTimes(s.Path("f"), at, ct, mt);
    QCOMPARE(mt, 1500000000);

    // A zero time leaves that time of a local file alone.
    TSimpleSFTP::SetLocalFileTimes(s.Path("f"), 0, 0, 1400000000);
    // The access time set through the server is still there: the zero left it alone.
    TSimpleSFTP::GetLocalFileTimes(s.Path("f"), at, ct, mt);
    QCOMPARE(at, 1600000000);
    QCOMPARE(mt, 1400000000);
    // A missing local file raises an error rather than returning zeros.
    QVERIFY(SFTPErrorOf([&] {
                TSimpleSFTP::GetLocalFileTimes(s.Path("none"), at, ct, mt);
            }).startsWith("Unable to get file times: "));
}

void tst_SimpleSFTP::upload_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<qint64>("localSize");
    QTest::addColumn<qint64>("remoteSize"); // -1: no remote file
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("append");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QList<qint64>>("writes"); // offset, length pairs
    QTest::addColumn<QList<qint64>>("progress");
    QTest::addColumn<qint64>("result");

    // Every row is added twice, with one and with eight requests in flight, and must give the same
    // packets and progress.
    for (int inFlight : {1, 8}) {
        const QByteArray tag = inFlight == 1 ? " (1)" : " (8)";
        // An empty source still sends one write of length 0 at offset 0 and reports no progress.
        QTest::newRow("empty" + tag) << inFlight << 0LL << -1LL << true << false << 0LL << 0x1Au
                                     << QList<qint64>{0, 0} << QList<qint64>{} << 0LL;
        // 40000 bytes go as a 32768-byte block and a 7232-byte rest, followed by a zero-length
        // write at the end offset; progress is reported only after the full block.
        QTest::newRow("40000" + tag) << inFlight << 40000LL << -1LL << true << false << 0LL << 0x1Au
                                     << QList<qint64>{0, 32768, 32768, 7232, 40000, 0} << QList<qint64>{32768}
                                     << 40000LL;
        // The existing 5-byte remote file is overwritten; both full blocks report progress.
        QTest::newRow("65536" + tag) << inFlight << 65536LL << 5LL << true << false << 0LL << 0x1Au
                                     << QList<qint64>{0, 32768, 32768, 32768, 65536, 0}
                                     << QList<qint64>{32768, 65536} << 65536LL;
        // Resuming at 100000 opens with other flags and writes the 50000 bytes after the start:
        // 32768, then 17232; the result counts only those.
        QTest::newRow("resume at 100000" + tag)
            << inFlight << 150000LL << 100000LL << false << true << 100000LL << 0x02u
            << QList<qint64>{100000, 32768, 132768, 17232, 150000, 0} << QList<qint64>{132768} << 50000LL;
        // A start past the end of the source sends a single empty write and leaves the target
        // empty.
        QTest::newRow("start beyond the end" + tag) << inFlight << 1000LL << -1LL << true << false << 5000LL
                                                    << 0x1Au << QList<qint64>{0, 0} << QList<qint64>{} << 0LL;
    }
}

void tst_SimpleSFTP::upload()
{
    QFETCH(int, inFlight);
    QFETCH(qint64, localSize);
    QFETCH(qint64, remoteSize);
    QFETCH(bool, overwrite);
    QFETCH(bool, append);
    QFETCH(qint64, start);
    QFETCH(quint32, flags);
    QFETCH(QList<qint64>, writes);
    QFETCH(QList<qint64>, progress);
    QFETCH(qint64, result);

    TRealServer s;
    QVERIFY(s.Start(inFlight));
    const QByteArray content = Pattern(localSize);
    QTemporaryDir localDir;
    const QString local = localDir.filePath("src");
    QVERIFY(WriteFile(local, content));
    // Rows with a remote size create the target first, holding the start of the same content.
    if (remoteSize >= 0) QVERIFY(WriteFile(s.Path("dst"), content.left(remoteSize)));

    TProgress p;
    // A successful call returns the number of bytes sent.
    QCOMPARE(s.Client.PutFile(local, s.Remote("dst"), false, overwrite, append, start, p.Callback()), result);

    // The flags are those of the last OPEN, the one for the transferred file.
    QCOMPARE(OpenFlagsOf(s.Sent(SSH_FXP_OPEN).back()), flags);
    // Offsets and lengths are flattened into pairs to match the row's writes list.
    QList<qint64> sent;
    for (const TFakeRequest &r : s.Sent(SSH_FXP_WRITE)) {
        const auto w = WriteOf(r);
        sent << w.first << w.second;
    }
    QCOMPARE(sent, writes);
    QList<qint64> currents;
    // Every progress call reports the full local size as its total.
    for (const auto &c : p.Calls) {
        currents << c.first;
        QCOMPARE(c.second, localSize);
    }
    QCOMPARE(currents, progress);
    // With a start inside the file the target ends up equal to the source; past the end it stays
    // empty.
    QCOMPARE(ReadAll(s.Path("dst")), start <= localSize ? content : QByteArray());
    QCOMPARE(s.Sent(SSH_FXP_CLOSE).size(), size_t(2)); // the start's folder check and the file
}

void tst_SimpleSFTP::uploadNeverEmptiesTheTargetForAMissingSource()
{
    TRealServer s;
    QVERIFY(s.Start(1));
    QVERIFY(WriteFile(s.Path("dst"), "keep me"));
    QTemporaryDir localDir;
    // A missing local file is found before anything opens on the server.
    QVERIFY(SFTPErrorOf([&] {
                s.Client.PutFile(localDir.filePath("none"), s.Remote("dst"), false, true, false, 0);
            }).startsWith("Unable to open local file: "));
    // The existing target keeps its content, and no OPEN was sent at all.
    QCOMPARE(ReadAll(s.Path("dst")), QByteArray("keep me"));
    QVERIFY(s.Sent(SSH_FXP_OPEN).empty());

    // Resuming onto a remote file that does not exist.
    QVERIFY(WriteFile(localDir.filePath("src"), "abc"));
    // Only the first line of the error is compared, since the server's reason follows it.
    QCOMPARE(SFTPErrorOf([&] {
                 s.Client.PutFile(localDir.filePath("src"), s.Remote("gone"), false, false, true, 1);
             }).section("\r\n", 0, 0),
             "Unable to open file: " + s.Path("gone"));
}

void tst_SimpleSFTP::download_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<qint64>("remoteSize");
    QTest::addColumn<QByteArray>("localBefore");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("append");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QList<qint64>>("progress");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("expect"); // 0 the remote file, 1 the local file unchanged, 2 over the start

    // The first 100000 bytes of the 150000-byte remote content, because Pattern with the same seed
    // gives the same prefix.
    const QByteArray head = Pattern(100000, 0).left(100000);
    for (int inFlight : {1, 8}) {
        const QByteArray tag = inFlight == 1 ? " (1)" : " (8)";
        // With overwrite the old local file is replaced by the 40000 remote bytes.
        QTest::newRow("40000" + tag) << inFlight << 40000LL << QByteArray("old") << true << false << 0LL
                                     << QList<qint64>{32768} << 40000LL << 0;
        QTest::newRow("65536" + tag) << inFlight << 65536LL << QByteArray() << true << false << 0LL
                                     << QList<qint64>{32768, 65536} << 65536LL << 0;
        // The local file already holds the head, so appending the last 50000 bytes rebuilds the
        // whole content.
        QTest::newRow("resume at 100000" + tag) << inFlight << 150000LL << head << false << true << 100000LL
                                                << QList<qint64>{132768} << 50000LL << 0;
        // A start past the remote end transfers nothing and leaves the local file as it was.
        QTest::newRow("start beyond the end" + tag) << inFlight << 1000LL << QByteArray("local") << false
                                                    << true << 5000LL << QList<qint64>{} << 0LL << 1;
        // Neither overwrite nor append: the 10 remote bytes are written over the start of the
        // 20-byte local file, and its last 10 bytes stay.
        QTest::newRow("over the start" + tag) << inFlight << 10LL << QByteArray(20, 'z') << false << false
                                              << 0LL << QList<qint64>{} << 10LL << 2;
    }
}

void tst_SimpleSFTP::download()
{
    QFETCH(int, inFlight);
    QFETCH(qint64, remoteSize);
    QFETCH(QByteArray, localBefore);
    QFETCH(bool, overwrite);
    QFETCH(bool, append);
    QFETCH(qint64, start);
    QFETCH(QList<qint64>, progress);
    QFETCH(qint64, result);
    QFETCH(int, expect);

    TRealServer s;
    QVERIFY(s.Start(inFlight));
    const QByteArray content = Pattern(remoteSize);
    QVERIFY(WriteFile(s.Path("src"), content));
    QTemporaryDir localDir;
    const QString local = localDir.filePath("dst");
    // An empty localBefore means no local file exists before the call.
    if (!localBefore.isEmpty()) QVERIFY(WriteFile(local, localBefore));

    TProgress p;
    // A successful call returns the number of bytes received.
    QCOMPARE(s.Client.GetFile(s.Remote("src"), local, false, overwrite, append, start, p.Callback()), result);
    QList<qint64> currents;
    for (const auto &c : p.Calls) {
        currents << c.first;
        QCOMPARE(c.second, remoteSize);
    }
    QCOMPARE(currents, progress);
    const QByteArray after = ReadAll(local);
    // expect picks the outcome named in the row's column comment.
    if (expect == 0)
        QCOMPARE(after, content);
    else if (expect == 1)
        QCOMPARE(after, localBefore);
    else
        QCOMPARE(after, content + localBefore.mid(content.size()));
    // Whatever the number in flight, no READ asks for more than 32768 bytes.
    for (const TFakeRequest &r : s.Sent(SSH_FXP_READ)) {
        const auto w = WriteOf(r); // same layout: handle, offset, length
        QVERIFY(w.second <= 32768);
    }
}

void tst_SimpleSFTP::stopOnTheSecondBlock_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<bool>("upload");
    QTest::newRow("download (1)") << 1 << false;
    QTest::newRow("download (8)") << 8 << false;
    QTest::newRow("upload (1)") << 1 << true;
    QTest::newRow("upload (8)") << 8 << true;
}

void tst_SimpleSFTP::stopOnTheSecondBlock()
{
    QFETCH(int, inFlight);
    QFETCH(bool, upload);
    TRealServer s;
    QVERIFY(s.Start(inFlight));
    // 300000 bytes is enough for several blocks, so the stop on the second progress call comes
    // mid-transfer.
    const QByteArray content = Pattern(300000);
    QTemporaryDir localDir;
    const QString local = localDir.filePath("f");
    QVERIFY(WriteFile(upload ? local : s.Path("f"), content));

    TProgress p;
    p.StopAt = 2;
    // A false answer from the callback ends the transfer with an error naming the source file.
    const QString error = SFTPErrorOf([&] {
        if (upload)
            s.Client.PutFile(local, s.Remote("f"), false, true, false, 0, p.Callback());
        else
            s.Client.GetFile(s.Remote("f"), local, false, true, false, 0, p.Callback());
    });
    QCOMPARE(error, "File transfer aborted: " + (upload ? local : s.Path("f")));
    // No progress call follows the one that stopped it.
    QCOMPARE(p.Calls.size(), 2);
    // A download stops with exactly the two blocks written; an upload may have more on the server,
    // from requests already in flight.
    if (!upload)
        QCOMPARE(ReadAll(local), content.left(65536));
    else
        QVERIFY(ReadAll(s.Path("f")).startsWith(content.left(65536)));
    // The handle was closed and the stream is in step.
    QCOMPARE(s.Sent(SSH_FXP_CLOSE).size(), size_t(2));
    // These calls answer correctly only if no reply of the aborted transfer is still waiting in
    // the stream.
    QVERIFY(s.Client.FileExists(s.Remote("f")));
    // For an upload the remote size is whatever arrived before the stop, taken from the disk; a
    // download leaves the remote file whole.
    QCOMPARE(s.Client.GetFileSize(s.Remote("f")), upload ? QFileInfo(s.Path("f")).size() : 300000);
}

void tst_SimpleSFTP::transfersKeepFileTimes()
{
    TRealServer s;
    // Four requests in flight, so transfers use more than one outstanding request.
    QVERIFY(s.Start(4));
    QTemporaryDir localDir;
    const QString local = localDir.filePath("f");
    QVERIFY(WriteFile(local, Pattern(5000)));
    // The 0 in the middle leaves that time alone.
    TSimpleSFTP::SetLocalFileTimes(local, 1300000000, 0, 1200000000);
    // With the first flag set the upload carries the local modification time to the remote file.
    s.Client.PutFile(local, s.Remote("up"), true, true, false, 0);
    qint64 at = 0, ct = 0, mt = 0;
    s.Client.GetFileTimes(s.Remote("up"), at, ct, mt);
    QCOMPARE(mt, 1200000000); // access times move as the files are read

    // New remote times, different from the uploaded ones, so the download below must take them
    // from the server.
    s.Client.SetFileTimes(s.Remote("up"), 1100000000, 0, 1000000000);
    const QString back = localDir.filePath("back");
    // With the flag set, the download gives the local copy the remote modification time, and its
    // bytes match the original.
    QCOMPARE(s.Client.GetFile(s.Remote("up"), back, true, true, false, 0), 5000);
    TSimpleSFTP::GetLocalFileTimes(back, at, ct, mt);
    QCOMPARE(mt, 1000000000);
    QCOMPARE(ReadAll(back), Pattern(5000));
}

// Runs without a GUI application object, since no test here shows a window.
QTEST_GUILESS_MAIN(tst_SimpleSFTP)
#include "tst_SimpleSFTP.moc"
