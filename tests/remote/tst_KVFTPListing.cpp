/*
 * Exercises the FTP listing parser on single LIST lines in Unix and DOS style, on single
 * machine-readable fact lines and on whole listings. The lines table drives lines(), which picks
 * KVParseMachineLine or KVParseListLine by the machine column and then compares each field of the
 * resulting TKVFTPListItem. The whole-listing tests check which names land in Items, which go to
 * Dropped, and what is kept of the parent entry. LIST parsing gets a fixed today of 2024-06-10, so
 * dates without a year resolve the same way on every run.
 */
#include "remote/KVFTPListing.h"

#include <QtTest>

using namespace Korvabine;

Q_DECLARE_METATYPE(Korvabine::TKVFTPItemType)

class tst_KVFTPListing : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void hostileNamesAreDropped();
    void parentTimeIsKept();
};

void tst_KVFTPListing::lines_data()
{
    // When parsed is false, lines() returns right after comparing the result, so the later columns
    // of those rows are never read.
    QTest::addColumn<bool>("machine");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<TKVFTPItemType>("type");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("when"); // UTC, as written
    QTest::addColumn<QString>("perms");
    using T = TKVFTPItemType;
    // Today is 2024-06-10: "Mon dd hh:mm" dates after tomorrow are last year's.
    // clang-format off
    QTest::newRow("unix file")    << false << "-rw-r--r--   1 owner    group     5000000000 Jun  9 12:30 big file.iso"
                                  << true << "big file.iso" << T::File << qint64(5000000000) << "2024-06-09T12:30:00" << "-rw-r--r--";
    QTest::newRow("unix old year")<< false << "drwxr-xr-x 2 0 0 4096 Dec 24  2019 Old"
                                  << true << "Old" << T::Folder << qint64(4096) << "2019-12-24T00:00:00" << "drwxr-xr-x";
    // Dec 31 2024 would fall after Jun 11, so the parser takes 2023.
    QTest::newRow("unix last yr") << false << "-rw------- 1 u g 7 Dec 31 23:59 late"
                                  << true << "late" << T::File << qint64(7) << "2023-12-31T23:59:00" << "-rw-------";
    // Only one field between the link count and the size is still accepted; Jan 2 2024 is before
    // Jun 11, so the year stays 2024.
    QTest::newRow("unix no group")<< false << "-rw-r--r-- 1 ftp 12 Jan  2 03:04 x"
                                  << true << "x" << T::File << qint64(12) << "2024-01-02T03:04:00" << "-rw-r--r--";
    // The name ends before " -> ", so the link target is not part of it.
    QTest::newRow("unix link")    << false << "lrwxrwxrwx 1 u g 4 Jun  1 10:00 cur -> /tmp"
                                  << true << "cur" << T::Link << qint64(4) << "2024-06-01T10:00:00" << "lrwxrwxrwx";
    // A device line has "1, 3" where the size goes; it still parses, with type Other and size 0.
    QTest::newRow("unix device")  << false << "crw-rw-rw- 1 root root 1, 3 Jun  1 10:00 null"
                                  << true << "null" << T::Other << qint64(0) << "2024-06-01T10:00:00" << "crw-rw-rw-";
    // Only one space after the time is a separator: three spaces before "lead" leave two in the
    // name.
    QTest::newRow("unix spaces")  << false << "-rw-r--r-- 1 u g 1 Jun  1 10:00   lead"
                                  << true << "  lead" << T::File << qint64(1) << "2024-06-01T10:00:00" << "-rw-r--r--";
    QTest::newRow("unix total")   << false << "total 12" << false << "" << T::File << qint64(0) << "" << "";
    QTest::newRow("unix junk")    << false << "drwxr-xr-x what is this" << false << "" << T::File << qint64(0) << "" << "";
    // <DIR> makes a folder of size 0, the two-digit year 21 becomes 2021, and DOS lines carry no
    // permissions.
    QTest::newRow("dos dir")      << false << "01-15-21  10:30AM       <DIR>          Folder One"
                                  << true << "Folder One" << T::Folder << qint64(0) << "2021-01-15T10:30:00" << "";
    // A four-digit year is read as it is, and 11:59PM becomes 23:59.
    QTest::newRow("dos file pm")  << false << "12-31-1999  11:59PM           1234567 report.txt"
                                  << true << "report.txt" << T::File << qint64(1234567) << "1999-12-31T23:59:00" << "";
    // 12:00PM is noon, not midnight, and 05 becomes 2005.
    QTest::newRow("dos noon")     << false << "03-04-05  12:00PM 1 n" << true << "n" << T::File << qint64(1) << "2005-03-04T12:00:00" << "";
    // 12:10AM maps to hour 0, giving 00:10.
    QTest::newRow("dos midnight") << false << "03-04-05  12:10AM 1 m" << true << "m" << T::File << qint64(1) << "2005-03-04T00:10:00" << "";
    // Facts end at ';' and one space precedes the name, which may hold spaces; octal 0640 with
    // type=file gives "-rw-r-----".
    QTest::newRow("mlsd file")    << true  << "type=file;size=42;modify=20200229123456;UNIX.mode=0640; a b.txt"
                                  << true << "a b.txt" << T::File << qint64(42) << "2020-02-29T12:34:56" << "-rw-r-----";
    QTest::newRow("mlsd dir")     << true  << "type=dir;modify=20200101000000;unix.mode=755; sub"
                                  << true << "sub" << T::Folder << qint64(0) << "2020-01-01T00:00:00" << "drwxr-xr-x";
    // A "0o" prefix on the mode is accepted; with no modify fact the date stays zero.
    QTest::newRow("mlsd 0o mode") << true  << "type=file;unix.mode=0o600; m"
                                  << true << "m" << T::File << qint64(0) << "" << "-rw-------";
    QTest::newRow("mlsd link")    << true  << "type=OS.unix=symlink;size=3; ln"
                                  << true << "ln" << T::Link << qint64(3) << "" << "";
    QTest::newRow("mlsd no type") << true  << "size=3; x" << false << "" << T::File << qint64(0) << "" << "";
    // clang-format on
}

void tst_KVFTPListing::lines()
{
    QFETCH(bool, machine);
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    TKVFTPListItem item;
    const bool ok =
        machine ? KVParseMachineLine(line, item) : KVParseListLine(line, item, QDate(2024, 6, 10));
    QCOMPARE(ok, parsed);
    if (!ok) return;
    QFETCH(QString, name);
    QFETCH(TKVFTPItemType, type);
    QFETCH(qint64, size);
    QFETCH(QString, when);
    QFETCH(QString, perms);
    QCOMPARE(item.FileName, name);
    QCOMPARE(item.ItemType, type);
    QCOMPARE(item.Size, size);
    // A zero ModifiedDate means no date and is compared as an empty string; otherwise the ISO form
    // without the UTC 'Z' matches the table.
    const QString written = item.ModifiedDate
                                ? KVFileTime::ToDateTime(item.ModifiedDate).toString(Qt::ISODate).remove('Z')
                                : QString();
    QCOMPARE(written, when);
    QCOMPARE(item.PermissionDisplay, perms);
}

void tst_KVFTPListing::hostileNamesAreDropped()
{
    // Four names hold a path separator, a carriage return or a NUL and go to Dropped; "." and ".."
    // go to neither list, and ".." sets HasParent.
    const QStringList lines = {
        "-rw-r--r-- 1 u g 1 Jun  1 10:00 ../../etc/passwd",
        "-rw-r--r-- 1 u g 1 Jun  1 10:00 a/b",
        QString("-rw-r--r-- 1 u g 1 Jun  1 10:00 cr\rname"),
        QString("-rw-r--r-- 1 u g 1 Jun  1 10:00 nul") + QChar(0) + "name",
        "drwxr-xr-x 1 u g 1 Jun  1 10:00 .",
        "drwxr-xr-x 1 u g 1 Jun  1 10:00 ..",
        "-rw-r--r-- 1 u g 1 Jun  1 10:00 fine",
    };
    const TKVFTPListing listing = KVParseListing(lines, false, QDate(2024, 6, 10));
    QCOMPARE(listing.Items.size(), size_t(1));
    QCOMPARE(listing.Items[0].FileName, QString("fine"));
    QCOMPARE(listing.Dropped.size(), 4);
    QVERIFY(listing.HasParent);

    // cdir and pdir entries become neither items nor dropped names, and Dropped holds the bare
    // name rather than the whole line.
    const TKVFTPListing machine = KVParseListing(
        {"type=file;size=1; ../up", "type=cdir; /home/u", "type=pdir; /home", "type=file; ok"}, true);
    QCOMPARE(machine.Items.size(), size_t(1));
    QCOMPARE(machine.Items[0].FileName, QString("ok"));
    QCOMPARE(machine.Dropped, QStringList{"../up"});
}

void tst_KVFTPListing::parentTimeIsKept()
{
    // With two parent entries, ParentTime comes from the first (May 5), and neither becomes an
    // item.
    const TKVFTPListing listing =
        KVParseListing({"drwxr-xr-x 1 u g 1 May  5 08:09 ..", "drwxr-xr-x 1 u g 1 May  6 08:09 .."}, false,
                       QDate(2024, 6, 10));
    QVERIFY(listing.HasParent);
    QCOMPARE(KVFileTime::ToDateTime(listing.ParentTime), QDateTime(QDate(2024, 5, 5), QTime(8, 9), Qt::UTC));
    QVERIFY(listing.Items.empty());
}

QTEST_APPLESS_MAIN(tst_KVFTPListing)
#include "tst_KVFTPListing.moc"
