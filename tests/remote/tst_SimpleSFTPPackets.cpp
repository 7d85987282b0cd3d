/*
 * Exercises the SFTP packet helpers through Qt Test. Request builders are checked byte for byte
 * against hex, and readers are fed truncated or oversized fields and must throw ESFTPError.
 * Status, attribute, name-reply and extension-string parsers are checked on hand-built bodies.
 * Readers take a one-based position that they advance past each field, so a test can check both
 * the parsed value and where parsing stopped. Bodies are assembled with PutDWORD and
 * PutStringPacketField, so the parsers see data in the same layout the builders write. Time
 * conversion and the owning file list are tested last.
 */
#include "remote/SimpleSFTPPackets.h"

#include <QtTest>

using namespace Simplesftp;

// QTest runs each slot in declaration order; a slot with a _data twin runs once per row that twin
// adds, fetching the columns by name.
class tst_SimpleSFTPPackets : public QObject
{
    Q_OBJECT

private slots:
    void buildsRequestsByteForByte_data();
    void buildsRequestsByteForByte();
    void readersRefuseFieldsPastTheEnd_data();
    void readersRefuseFieldsPastTheEnd();
    void statusTexts();
    void attributesRoundTrip();
    void attributeBlocksOnTheWire();
    void nameRepliesAndTypes_data();
    void nameRepliesAndTypes();
    void nameReplyWithLyingCountIsRefused();
    void extensionStringsStopAtAnOverrun();
    void times();
    void fileListOwnsCopies();
};

void tst_SimpleSFTPPackets::buildsRequestsByteForByte_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("expected");

    // The final false leaves out the request id, so the 5 passed is not written: length 5 covers
    // only the type byte 01 and the version dword 3.
    QTest::newRow("init") << BuildPacket(SSH_FXP_INIT, {TSFTPPacketField::U32(3)}, false, 5)
                          << QByteArray::fromHex("000000050100000003");
    // Length 0x17 = 23 is type 1 + id 4 + string length 4 + "h1" 2 + offset 8 + count 4; the
    // offset 0x100000000 needs the full 64 bits and 32768 is 0x8000.
    QTest::newRow("read 32768 at 4 GiB")
        << BuildPacket(SSH_FXP_READ,
                       {TSFTPPacketField::Str("h1"), TSFTPPacketField::U64(0x100000000ULL),
                        TSFTPPacketField::U32(32768)},
                       true, 0x01020304)
        << QByteArray::fromHex("0000001705"
                               "01020304"
                               "00000002") +
               "h1" +
               QByteArray::fromHex("0000000100000000"
                                   "00008000");
    // An empty Raw field adds no bytes, not even a length, so the length is 22 = 1 + 4 + 4 + 1 + 8
    // + 4, with 40000 written as 0x9c40.
    QTest::newRow("zero-length write")
        << BuildPacket(SSH_FXP_WRITE,
                       {TSFTPPacketField::Str("h"), TSFTPPacketField::U64(40000), TSFTPPacketField::U32(0),
                        TSFTPPacketField::Raw(QByteArray())},
                       true, 7)
        << QByteArray::fromHex("0000001606"
                               "00000007"
                               "00000001") +
               "h" +
               QByteArray::fromHex("0000000000009c40"
                                   "00000000");
    // Two strings plus a flags dword give 19 = 1 + 4 + (4 + 1) + (4 + 1) + 4, and the flag
    // constant is written as its plain dword.
    QTest::newRow("rename replacing")
        << BuildPacket(SSH_FXP_RENAME,
                       {TSFTPPacketField::Str("a"), TSFTPPacketField::Str("b"),
                        TSFTPPacketField::U32(SFTP_RENAME_REPLACE)},
                       true, 6)
        << QByteArray::fromHex("0000001312"
                               "00000006"
                               "00000001") +
               "a" + QByteArray::fromHex("00000001") + "b" + QByteArray::fromHex("00000005");
    // Only the zero length dword is written for the empty path, making the length 9 = 1 + 4 + 4.
    QTest::newRow("empty string keeps its length")
        << BuildPacket(SSH_FXP_STAT, {TSFTPPacketField::Str("")}, true, 9)
        << QByteArray::fromHex("0000000911"
                               "00000009"
                               "00000000");
}

void tst_SimpleSFTPPackets::buildsRequestsByteForByte()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, expected);
    // Comparing spaced hex rather than raw bytes makes a failing row print readable, byte-aligned
    // output.
    QCOMPARE(packet.toHex(' '), expected.toHex(' '));
}

void tst_SimpleSFTPPackets::readersRefuseFieldsPastTheEnd_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("what"); // 0 dword, 1 int64, 2 string, 3 attributes
    QTest::newRow("dword of 3 bytes") << QByteArray::fromHex("000001") << 0;
    QTest::newRow("int64 of 7 bytes") << QByteArray::fromHex("00000000000001") << 1;
    // The claimed 5 bytes exceed the 4 that follow.
    QTest::newRow("string longer than the rest") << QByteArray::fromHex("00000005") + "abcd" << 2;
    // A length of 0xffffffff with only 4 bytes after it must also be refused.
    QTest::newRow("string length near 4 GiB") << QByteArray::fromHex("ffffffff") + "abcd" << 2;
    // Flags 1 announce an 8-byte size but only 2 bytes follow.
    QTest::newRow("size flag without the size") << QByteArray::fromHex("00000001"
                                                                       "0000")
                                                << 3;
    // Flags 0x80000000 announce extension pairs and the count claims 0x7fffffff of them, but the
    // data ends there.
    QTest::newRow("extended count without pairs") << QByteArray::fromHex("80000000"
                                                                         "7fffffff")
                                                  << 3;
}

void tst_SimpleSFTPPackets::readersRefuseFieldsPastTheEnd()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, what);
    // Positions are one-based, so 1 is the first byte of the packet.
    int position = 1;
    TSFTPFileAttributes attributes;
    try {
        switch (what) {
        case 0:
            GetDWORD(packet, position);
            break;
        case 1:
            GetInt64(packet, position);
            break;
        case 2:
            GetStringPacketField(packet, position);
            break;
        default:
            ParseFileAttributes(attributes, packet, position);
            break;
        }
        // Reaching here means the reader accepted a field that runs past the data.
        QFAIL("no error raised");
    } catch (const ESFTPError &e) {
        QVERIFY(!e.Message().isEmpty());
    }
}

void tst_SimpleSFTPPackets::statusTexts()
{
    // A reply whose type is not STATUS yields false without the body being read; status code 0
    // yields true.
    QVERIFY(!CheckStatus(SSH_FXP_HANDLE, QByteArray(), "x"));
    QVERIFY(CheckStatus(SSH_FXP_STATUS, QByteArray::fromHex("00000000"), "x"));

    const QByteArray body =
        PutDWORD(SSH_FX_NO_SUCH_FILE) + PutStringPacketField("No such file") + PutStringPacketField("");
    try {
        // Any other code throws with the caller's text, then the server's message, each followed
        // by CR LF; the trailing empty field adds nothing.
        CheckStatus(SSH_FXP_STATUS, body, "Unable to open file: /a");
        QFAIL("no error raised");
    } catch (const ESFTPError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Unable to open file: /a\r\nNo such file\r\n"));
    }
    // A status without texts still raises the caller's message; an empty one becomes "Unknown error".
    try {
        CheckStatus(SSH_FXP_STATUS, PutDWORD(SSH_FX_FAILURE), "");
        QFAIL("no error raised");
    } catch (const ESFTPError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Unknown error"));
    }
    // A text running past the body is not read.
    try {
        // The message string claims 0x10 bytes but only "ab" follows, so only the caller's "M" is
        // reported, with no CR LF appended.
        CheckStatus(SSH_FXP_STATUS, PutDWORD(SSH_FX_FAILURE) + QByteArray::fromHex("00000010") + "ab", "M");
        QFAIL("no error raised");
    } catch (const ESFTPError &e) {
        QCOMPARE(e.Message(), QStringLiteral("M"));
    }
}

void tst_SimpleSFTPPackets::attributesRoundTrip()
{
    TSFTPFileAttributes in;
    in.valid_attribute_flags = SSH_FILEXFER_ATTR_SIZE | SSH_FILEXFER_ATTR_PERMISSIONS |
                               SSH_FILEXFER_ATTR_ACMODTIME | SSH_FILEXFER_ATTR_EXTENDED;
    // A size above 32 bits checks the full 64-bit field, and atime 0xFFFFFFFF is the largest value
    // a 32-bit time can hold.
    in.size = 0x123456789LL;
    in.permissions = 0100644;
    in.atime = 0xFFFFFFFFLL;
    in.mtime = 1700000000;
    in.extended_count = 9;
    // Building resets extended_count to 0 because no pairs are written; the block is 28 bytes:
    // flags 4, size 8, permissions 4, two times 4 each, and the zero count 4.
    const QByteArray block = BuildAttributesString(in);
    QCOMPARE(in.extended_count, 0u);
    QCOMPARE(block.size(), 4 + 8 + 4 + 8 + 4);

    TSFTPFileAttributes out;
    // The stale name shows that parsing clears fields the block does not carry.
    out.FileName = "stale";
    int position = 1;
    ParseFileAttributes(out, block, position);
    // A full parse leaves the position one past the last byte.
    QCOMPARE(position, block.size() + 1);
    QCOMPARE(out.FileName, QByteArray());
    QCOMPARE(out.valid_attribute_flags, in.valid_attribute_flags);
    QCOMPARE(out.size, in.size);
    QCOMPARE(out.permissions, in.permissions);
    QCOMPARE(out.atime, qint64(4294967295LL)); // unsigned on the wire, never negative
    QCOMPARE(out.mtime, in.mtime);
}

void tst_SimpleSFTPPackets::attributeBlocksOnTheWire()
{
    TSFTPFileAttributes blank;
    // With no flags set, only the zero flags dword is written.
    QCOMPARE(BuildAttributesString(blank), QByteArray::fromHex("00000000"));
    QCOMPARE(BuildBlankAttributesString(true), QByteArray::fromHex("00000000"));

    // User and group ids are skipped; extension pairs are read past.
    const QByteArray block = QByteArray::fromHex("80000006"
                                                 "000003e8"
                                                 "000003e9"
                                                 "000041ed"
                                                 "00000001") +
                             PutStringPacketField("k") + PutStringPacketField("v") + "tail";
    // Flags 0x80000006 select the two id dwords 0x3e8 and 0x3e9, permissions 0x41ED and one
    // extension pair; parsing must stop right before "tail".
    TSFTPFileAttributes attributes;
    int position = 1;
    ParseFileAttributes(attributes, block, position);
    QCOMPARE(attributes.permissions, 0x41EDu);
    QCOMPARE(attributes.extended_count, 1u);
    // position - 1 turns the one-based position into a mid() index.
    QCOMPARE(block.mid(position - 1), QByteArray("tail"));

    // Times are cut to 32 bits when written.
    TSFTPFileAttributes times;
    // Flags 8 select the times only; atime 0x100000002 loses its high bits and is written as 2.
    times.valid_attribute_flags = SSH_FILEXFER_ATTR_ACMODTIME;
    times.atime = 0x100000002LL;
    times.mtime = 3;
    QCOMPARE(BuildAttributesString(times), QByteArray::fromHex("00000008"
                                                               "00000002"
                                                               "00000003"));
}

void tst_SimpleSFTPPackets::nameRepliesAndTypes_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QByteArray>("longName");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("keepsLongName");

    // Flags 4 mark a permissions dword as present; each mode row appends the mode after it.
    const QByteArray perms = QByteArray::fromHex("00000004");
    // When a mode is given it decides the type and the long name is dropped, even if the long name
    // would suggest another type, as "-rw" does here.
    QTest::newRow("folder by mode") << perms + PutDWORD(0x41ED) << QByteArray("-rw") << 2 << false;
    QTest::newRow("file by mode") << perms + PutDWORD(0x81A4) << QByteArray() << 1 << false;
    QTest::newRow("link by mode") << perms + PutDWORD(0xA1FF) << QByteArray() << 3 << false;
    QTest::newRow("socket by mode") << perms + PutDWORD(0xC1FF) << QByteArray() << 5 << false;
    // A zero mode decides nothing, so the type falls back to the first letter of the long name,
    // which is then kept.
    QTest::newRow("link by long name") << perms + PutDWORD(0) << QByteArray("lrwxrwxrwx 1 a b") << 3 << true;
    QTest::newRow("folder by long name")
        << QByteArray::fromHex("00000000") << QByteArray("drwx") << 2 << true;
    QTest::newRow("file by long name") << QByteArray::fromHex("00000000") << QByteArray("-rw") << 1 << true;
    QTest::newRow("other by long name") << QByteArray::fromHex("00000000") << QByteArray("crw") << 5 << true;
    // With no mode and no long name the type stays 0.
    QTest::newRow("neither") << QByteArray::fromHex("00000000") << QByteArray() << 0 << false;
}

void tst_SimpleSFTPPackets::nameRepliesAndTypes()
{
    QFETCH(QByteArray, attributes);
    QFETCH(QByteArray, longName);
    QFETCH(int, type);
    QFETCH(bool, keepsLongName);

    // Each entry is the name, the long name, then the attribute block.
    const QByteArray entry = PutStringPacketField("name") + PutStringPacketField(longName) + attributes;
    TSFTPFileList list;
    list.Add(TSFTPFileAttributes());
    // The return value counts only the entries parsed, not the resulting list size.
    QCOMPARE(ParseFileNamePacket(list, PutDWORD(2) + entry + entry, true), 2);
    QCOMPARE(list.Count(), 3); // the list is not cleared
    // Index 0 is the pre-added blank entry, so indices 1 and 2 are the two parsed copies.
    QCOMPARE(list.GetFile(1)->FileName, QByteArray("name"));
    QCOMPARE(int(list.GetFile(2)->file_type), type);
    QCOMPARE(list.GetFile(1)->LongName, keepsLongName ? longName : QByteArray());

    // Without attributes (REALPATH) the same body minus the blocks is read.
    TSFTPFileList plain;
    // With false, no attribute block follows each name pair.
    QCOMPARE(ParseFileNamePacket(
                 plain, PutDWORD(1) + PutStringPacketField("/home/u") + PutStringPacketField(""), false),
             1);
    QCOMPARE(plain.GetFile(0)->FileName, QByteArray("/home/u"));
}

void tst_SimpleSFTPPackets::nameReplyWithLyingCountIsRefused()
{
    TSFTPFileList list;
    // A count of 0x7FFFFFFF backed by a single string must throw once the body runs out.
    QVERIFY_THROWS_EXCEPTION(
        ESFTPError, ParseFileNamePacket(list, PutDWORD(0x7FFFFFFF) + PutStringPacketField("a"), true));
    // A truncated second entry: the first is kept, then the error.
    const QByteArray entry = PutStringPacketField("a") + PutStringPacketField("") + PutDWORD(0);
    TSFTPFileList partial;
    // entry.left(6) keeps the 5-byte name field and one byte of the long name's length.
    QVERIFY_THROWS_EXCEPTION(ESFTPError,
                             ParseFileNamePacket(partial, PutDWORD(2) + entry + entry.left(6), true));
    // Entries parsed before the failure stay in the list.
    QCOMPARE(partial.Count(), 1);
}

void tst_SimpleSFTPPackets::extensionStringsStopAtAnOverrun()
{
    // Starting at position 5 skips the leading dword; the 0xff length with two bytes after it ends
    // the scan without an error.
    const QByteArray body = PutDWORD(3) + PutStringPacketField("newline") + PutStringPacketField("\n") +
                            PutStringPacketField("x") + QByteArray::fromHex("000000ff") + "ab";
    QCOMPARE(ParsePacketStrings(body, 5), QStringList({"newline", "\n", "x"}));
    // A final empty string is not read (four bytes or fewer remain).
    QCOMPARE(ParsePacketStrings(PutStringPacketField("a") + PutStringPacketField(""), 1), QStringList({"a"}));
}

void tst_SimpleSFTPPackets::times()
{
    // The values imply 10^7 ticks per second: 116444736000000000 ticks map to SFTP time 0, and 0
    // ticks to -11644473600 seconds.
    QCOMPARE(FileTimeToSFTPFileTime(116444736000000000LL), 0);
    QCOMPARE(FileTimeToSFTPFileTime(0), -11644473600LL);
    QCOMPARE(SFTPFileTimeToFileTime(0), 116444736000000000LL);
    // Converting seconds to ticks and back loses nothing.
    QCOMPARE(FileTimeToSFTPFileTime(SFTPFileTimeToFileTime(1700000000)), 1700000000LL);
    // 19999999 extra ticks are 1.9999999 seconds, which becomes 1.
    QCOMPARE(FileTimeToSFTPFileTime(116444736000000000LL + 19999999), 1); // truncated, not rounded
}

void tst_SimpleSFTPPackets::fileListOwnsCopies()
{
    TSFTPFileList list;
    TSFTPFileAttributes a;
    a.FileName = "one";
    // Add stores its own copy, so renaming a afterwards leaves the first entry as "one".
    list.Add(a);
    a.FileName = "two";
    list.Add(a);
    QCOMPARE(list.GetFile(0)->FileName, QByteArray("one"));
    // Deleting index 0 shifts "two" down to index 0.
    list.Delete(0);
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.Files(0)->FileName, QByteArray("two"));
    // Indices outside 0..Count()-1 make both GetFile and Delete throw ESFTPError.
    QVERIFY_THROWS_EXCEPTION(ESFTPError, list.GetFile(1));
    QVERIFY_THROWS_EXCEPTION(ESFTPError, list.Delete(-1));
    list.Clear();
    QCOMPARE(list.Count(), 0);
}

// Runs all slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_SimpleSFTPPackets)
#include "tst_SimpleSFTPPackets.moc"
