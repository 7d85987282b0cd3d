/*
 * Tests the shell utility functions: path and name helpers; text for attributes, permissions and
 * file times; whole-file readers for size and CRC-32; folder scans; shell-folder nodes and their
 * rename; shortcuts made as symbolic links; and running programs and opening documents.
 * initTestCase builds one fixture tree under /tmp, with known sizes and file modes, that most
 * tests share, and it sets a fixed time zone. Checks that depend on read rights go through
 * asUnprivileged. When the tests run as root, it reruns the query in a separate program as
 * "nobody" through KV_TEST_WORK and KVRunWork, and the figures come back as text separated by
 * spaces. The last test ends the application's event loops, so it has to stay last.
 */
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"
#include "support/KVTestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "support/KVTestOverrides.h"
#include "support/KVTestWait.h"
#include "support/KVTestWork.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace pruvoShell;

namespace {

// What a row asks of a path, as figures.
using TFigures = QList<qint64>;
using TQuery = TFigures (*)(const QString &Path);

// Two figures: the size, then the ok flag as 0 or 1.
TFigures fileSizeOf(const QString &Path)
{
    bool ok = false;
    const qint64 size = GetFileSize(Path, &ok);
    return {size, ok};
}

// Widened to qint64 before it joins the figures, so a value with the top bit set stays positive.
TFigures crc32Of(const QString &Path)
{
    bool ok = false;
    const quint32 crc = GetFileCRC32(Path, &ok);
    return {qint64(crc), ok};
}

// The count and size, and whether the scan left the program's folder where it was.
TFigures folderScanOf(const QString &Path)
{
    // The current folder is read before and after both scans; the third figure is 1 only if
    // neither scan left it changed.
    const QString cwd = QDir::currentPath();
    const qint64 count = GetFileCountInFolder(Path), size = GetFolderSize(Path);
    return {count, size, QDir::currentPath() == cwd};
}

TFigures shellFolderFlagsOf(const QString &Path)
{
    // A node without a parent takes Path as its full path.
    TKVShellFolder node(nullptr, Path);
    return {node.Properties(), node.Capabilities()};
}

// Pairs each query with a name, so asUnprivileged can tell the separate program which query to
// run. Every query passed to asUnprivileged must appear in kQueries.
struct TNamedQuery
{
    const char *Name;
    TQuery Query;
};
constexpr TNamedQuery kQueries[] = {{"fileSize", fileSizeOf},
                                    {"crc32", crc32Of},
                                    {"folderScan", folderScanOf},
                                    {"shellFolderFlags", shellFolderFlagsOf}};

// Runs the query its first argument names on the path its second gives.
KV_TEST_WORK(shellUtilsQuery)
{
    // Runs in the separate program. An unknown name yields an empty answer, which asUnprivileged
    // reports as no figures.
    for (const TNamedQuery &named : kQueries)
        if (Args.value(0) == named.Name) {
            QByteArrayList figures;
            // decodeName undoes the encodeName applied by asUnprivileged, so the path reaches the
            // query unchanged.
            for (const qint64 figure : named.Query(QFile::decodeName(Args.value(1))))
                figures << QByteArray::number(figure);
            // For example, size 3 with ok true becomes "3 1".
            return figures.join(' ');
        }
    return QByteArray();
}

// Runs Query without the right to read what only root may read: as "nobody" in a fresh program
// when the tests run as root (root reads every folder), else directly. Empty, with Why, when that
// program gave no answer.
TFigures asUnprivileged(TQuery Query, const QString &Path, QString *Why)
{
    // Not root: the runner already lacks root's read rights, so the query runs in this process.
    if (::geteuid() != 0) return Query(Path);
    const auto named = std::find_if(std::begin(kQueries), std::end(kQueries),
                                    [Query](const TNamedQuery &N) { return N.Query == Query; });
    // The query name and the encoded path are the two arguments that shellUtilsQuery reads as
    // Args.value(0) and Args.value(1).
    const TKVWorkDone done =
        KVRunWork("shellUtilsQuery", {named->Name, QFile::encodeName(Path)}, TKVWorkUser::Nobody);
    TFigures figures;
    if (done.Answered)
        for (const QByteArray &figure : done.Answer.split(' '))
            figures << figure.toLongLong();
    // With no figures, the separate program's output becomes the reason the caller's QVERIFY2
    // prints.
    if (figures.isEmpty()) *Why = done.Output;
    return figures;
}

// True only if the file opened and every byte of Data was written.
bool writeFile(const QString &Path, const QByteArray &Data)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Data) == Data.size();
}

// Builds a file time from a UTC wall-clock time, so expected local texts do not depend on the
// machine's zone.
TKVFileTime utc(int Y, int M, int D, int h, int m)
{
    return KVFileTime::FromDateTime(QDateTime(QDate(Y, M, D), QTime(h, m), Qt::UTC));
}

} // namespace

// Slots run in the order declared. Tests share the fixture from initTestCase and must not leave it
// changed.
class tst_KVShellUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rootPath_data();
    void rootPath();
    void pathAppendComponent_data();
    void pathAppendComponent();
    void parseFileName_data();
    void parseFileName();
    void isSubFolder_data();
    void isSubFolder();
    void displayNames();
    void attrString_data();
    void attrString();
    void permissionString_data();
    void permissionString();
    void formatFileTime_data();
    void formatFileTime();
    void existence();
    void fileSize_data();
    void fileSize();
    void crc32_data();
    void crc32();
    void updateCrc32InBlocks();
    void wholeFileReadersRefuseDevicesAndPipes();
    void fileTimes();
    void compareFileTime_data();
    void compareFileTime();
    void folderScans_data();
    void folderScans();
    void deepFolderIsWalkedWhole();
    void shellFolderFlags_data();
    void shellFolderFlags();
    void shellFolderNames();
    void shellFolderRename();
    void shellFolderRenameRefusals_data();
    void shellFolderRenameRefusals();
    void rawByteNamesReachTheSameEntry();
    void createShortcut_data();
    void createShortcut();
    void shortcutBesideItsTarget();
    void shortcutTarget();
    void executePassesArgumentsWithoutShell();
    void executeWaitsForTheProgram();
    void executeOpensDocuments();
    void executeBareNameOnlyFromPath();
    void executeStopsWaitingWhenTheApplicationQuits(); // last: it ends the application's loops

private:
    QString path(const QString &Name) const { return FDir->filePath(Name); }
    // Created once for the whole run in initTestCase, not once per test.
    std::unique_ptr<QTemporaryDir> FDir;
};

void tst_KVShellUtils::initTestCase()
{
    // Local-time texts are checked against a zone with summer time and a history.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // Under /tmp so that "nobody" can walk into it.
    FDir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kvshellutils-XXXXXX"));
    QVERIFY(FDir->isValid());
    QVERIFY(::chmod(QFile::encodeName(FDir->path()).constData(), 0755) == 0);
    const QDir d(FDir->path());
    // Scan tree: 7 entries of 45 bytes, of which the locked folder holds one of 11 bytes.
    QVERIFY(d.mkpath("top/sub/deep") && d.mkpath("top/sub/empty") && d.mkpath("top/locked") &&
            d.mkpath("outside"));
    QVERIFY(writeFile(path("top/a.txt"), "abc"));
    QVERIFY(writeFile(path("top/.hidden"), "1234"));
    // "top/sub" holds b.bin (5 bytes) and deep/c (7 bytes): 2 entries and 12 bytes, the
    // "sub-folders only" row.
    QVERIFY(writeFile(path("top/sub/b.bin"), "12345"));
    QVERIFY(writeFile(path("top/sub/deep/c"), "1234567"));
    QVERIFY(writeFile(path("top/locked/x"), "12345678901"));
    QVERIFY(writeFile(path("outside/big.bin"), QByteArray(1000, 'x')));
    // A link's size is the length of its text, as the trailing comment states, so a scan of "top"
    // counts 10 bytes for it and does not enter "outside".
    QVERIFY(QFile::link("../outside", path("top/link-to-outside"))); // 10 bytes of link text
    QVERIFY(QFile::link("a.txt", path("top/file-link")));            // 5 bytes of link text
    // Locked after x is written. A scan of "top" then skips it: 3+4+5+7+10+5 gives 6 entries and
    // 34 bytes, without the 11 bytes of x.
    QVERIFY(::chmod(QFile::encodeName(path("top/locked")).constData(), 0) == 0);
    // Single files.
    QVERIFY(writeFile(path("empty"), ""));
    QVERIFY(writeFile(path("abc"), "abc"));
    // A 65536-byte block for the "exactly one block" row; "block+1" appends one byte so the read
    // runs into a second block.
    QByteArray block(65536, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 + (i >> 8));
    QVERIFY(writeFile(path("block"), block));
    QVERIFY(writeFile(path("block+1"), block + "z"));
    QVERIFY(writeFile(path("unreadable"), "secret"));
    // Mode 0: any non-root reader is refused. Root could still read it, which is why the size and
    // CRC checks go through asUnprivileged.
    QVERIFY(::chmod(QFile::encodeName(path("unreadable")).constData(), 0) == 0);
    // Shell-folder rights: an open folder, a write-protected one, a sticky one.
    QVERIFY(d.mkpath("open/d") && d.mkpath("ro-parent") && d.mkpath("sticky"));
    QVERIFY(writeFile(path("open/f"), "f") && writeFile(path("ro-parent/f"), "f") &&
            writeFile(path("sticky/f"), "f"));
    QVERIFY(writeFile(path("ro"), "ro"));
    // "ro-parent" loses its write right only after its file exists. "sticky" gets the sticky bit
    // with full rights, so under a root run "nobody" may write in it but not move root's file.
    for (const auto &[name, mode] : {std::pair{"open", 0777},
                                     {"open/d", 0777},
                                     {"open/f", 0666},
                                     {"ro-parent/f", 0666},
                                     {"ro-parent", 0555},
                                     {"sticky", 01777},
                                     {"sticky/f", 0666},
                                     {"ro", 0444}})
        QVERIFY(::chmod(QFile::encodeName(path(name)).constData(), mode_t(mode)) == 0);
}

void tst_KVShellUtils::cleanupTestCase()
{
    ::chmod(QFile::encodeName(path("top/locked")).constData(), 0755);
    ::chmod(QFile::encodeName(path("ro-parent")).constData(), 0755);
    // Resets any system paths a test replaced.
    SetSystemPaths(TKVSystemPaths());
}

// --- paths ----------------------------------------------------------------------------------------

void tst_KVShellUtils::rootPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    // Mount points come from the mountinfo file in the test data, not from the machine.
    QTest::newRow("below a mount") << "/media/usb/photos/2020"
                                   << "/media/usb";
    QTest::newRow("the mount point") << "/media/usb"
                                     << "/media/usb";
    // "/media/usb2" is not below "/media/usb": a mount matches only at a whole component, so the
    // root is "/".
    QTest::newRow("name prefix is not a component") << "/media/usb2/x"
                                                    << "/";
    // The blank arrives escaped in mountinfo and must be unescaped before matching.
    QTest::newRow("escaped blank") << "/mnt/my disk/a"
                                   << "/mnt/my disk";
    // ".." is folded before matching: "/media/usb/../cdrom/x" becomes "/media/cdrom/x".
    QTest::newRow("dot-dot folded") << "/media/usb/../cdrom/x"
                                    << "/media/cdrom";
    QTest::newRow("root") << "/"
                          << "/";
    // An empty path gives an empty root, not "/".
    QTest::newRow("empty") << ""
                           << "";
}

void tst_KVShellUtils::rootPath()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    TKVSystemPaths p;
    p.MountInfo = QStringLiteral(KV_TEST_DATA "/drives/mountinfo");
    // The guard puts the previous system paths back when this function returns, so the fixture
    // paths apply only to this call.
    TKVRestoreGuard guard;
    KVKeepSystemPaths(guard, p);
    QCOMPARE(RootPath(path), root);
}

void tst_KVShellUtils::pathAppendComponent_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("joined");
    QTest::newRow("slashes on both sides") << "ftp/dir/"
                                           << "/a.txt"
                                           << "ftp/dir/a.txt";
    // The separator style follows the base: a base ending in a backslash is joined with no extra
    // separator.
    QTest::newRow("backslash base") << "C:\\dir\\"
                                    << "a.txt"
                                    << "C:\\dir\\a.txt";
    QTest::newRow("root") << "/"
                          << "etc"
                          << "/etc";
    // One separator is dropped from each side and one put in between: "/a/" + "/" + "/b" gives
    // "/a///b".
    QTest::newRow("only one separator dropped") << "/a//"
                                                << "//b"
                                                << "/a///b";
    // With a forward-slash base, a leading backslash belongs to the name and is kept.
    QTest::newRow("backslash is a name character with slashes") << "/x"
                                                                << "\\y"
                                                                << "/x/\\y";
}

void tst_KVShellUtils::pathAppendComponent()
{
    QFETCH(QString, base);
    QFETCH(QString, part);
    QFETCH(QString, joined);
    QCOMPARE(PathAppendComponent(base, part), joined);
}

void tst_KVShellUtils::parseFileName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    // Only the part after the last dot is the extension.
    QTest::newRow("double extension") << "archive.tar.gz"
                                      << "archive.tar"
                                      << "gz";
    // A dot in the first place starts a hidden name, not an extension.
    QTest::newRow("leading dot: a hidden name, no extension") << ".profile"
                                                              << ".profile"
                                                              << "";
    QTest::newRow("hidden name with extension") << ".config.bak"
                                                << ".config"
                                                << "bak";
    QTest::newRow("no dot") << "README"
                            << "README"
                            << "";
    // A dot in the last place leaves nothing to be an extension, so the name keeps the dot.
    QTest::newRow("trailing dot: no extension") << "name."
                                                << "name."
                                                << "";
    QTest::newRow("only dots") << ".."
                               << ".."
                               << "";
}

void tst_KVShellUtils::parseFileName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, ext);
    // Both outputs start as "x", so a call that left either untouched would fail the comparison.
    QString n = "x", e = "x";
    ParseFileName(file, n, e);
    QCOMPARE(n, name);
    QCOMPARE(e, ext);
}

void tst_KVShellUtils::isSubFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("below");
    QTest::newRow("deeper") << "/a"
                            << "/a/b/c" << true;
    // A folder is not below itself, even with a trailing slash.
    QTest::newRow("itself") << "/a"
                            << "/a" << false;
    QTest::newRow("itself with slash") << "/a"
                                       << "/a/" << false;
    // "/ab" only shares a prefix with "/a"; below means a whole component further.
    QTest::newRow("name prefix") << "/a"
                                 << "/ab/c" << false;
    // Comparison is case-sensitive.
    QTest::newRow("case differs") << "/A"
                                  << "/a/b" << false;
    QTest::newRow("folder with slash") << "/a/"
                                       << "/a/b" << true;
    QTest::newRow("below root") << "/"
                                << "/x" << true;
    QTest::newRow("root itself") << "/"
                                 << "/" << false;
    // The path is normalised first: "/a/b/../c" is "/a/c", which lies outside "/a/b".
    QTest::newRow("dot-dot climbs out") << "/a/b"
                                        << "/a/b/../c" << false;
    QTest::newRow("parent is not below") << "/a/b"
                                         << "/a" << false;
}

void tst_KVShellUtils::isSubFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QFETCH(bool, below);
    QCOMPARE(IsSubFolder(folder, path), below);
}

void tst_KVShellUtils::displayNames()
{
    TKVSystemPaths p;
    const QString d = QStringLiteral(KV_TEST_DATA "/drives/");
    p.MountInfo = d + "mountinfo";
    // The device folder in the test data supplies the label shown for the mount point.
    p.DevDisk = d + "dev/disk";
    {
        TKVRestoreGuard guard;
        KVKeepSystemPaths(guard, p);
        // A mount point shows its volume label. Any other folder shows its last component, even
        // with a trailing slash.
        QCOMPARE(SHGetDisplayName("/media/usb"), QStringLiteral("USB STICK"));
        QCOMPARE(SHGetDisplayName("/media/usb/photos/"), QStringLiteral("photos"));
        QCOMPARE(SHGetDisplayName("/"), QStringLiteral("/"));
    }
    // Existing paths come back normalised. A missing or relative path gives an empty string.
    QCOMPARE(SHGetIDListFromPath(path("top/sub/../a.txt")), path("top/a.txt"));
    QCOMPARE(SHGetIDListFromPath(path("nothing")), QString());
    QCOMPARE(SHGetIDListFromPath("relative/name"), QString());
}

// --- attributes and times -------------------------------------------------------------------------

void tst_KVShellUtils::attrString_data()
{
    QTest::addColumn<uint>("attr");
    QTest::addColumn<QString>("text");
    // Each of the four places holds its letter or "_". The folder bit has no place and leaves all
    // four as "_".
    QTest::newRow("archive") << 0x20u << "A___";
    QTest::newRow("archive read-only") << 0x21u << "A_R_";
    QTest::newRow("read-only hidden system") << 0x7u << "_HRS";
    QTest::newRow("folder bit shows nothing") << 0x10u << "____";
}

void tst_KVShellUtils::attrString()
{
    QFETCH(uint, attr);
    QFETCH(QString, text);
    QCOMPARE(GetAttrString(attr), text);
}

void tst_KVShellUtils::permissionString_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("text");
    // The text follows the ls layout: one type letter, then three rwx groups for owner, group and
    // others.
    QTest::newRow("file") << uint(S_IFREG | 0644) << "-rw-r--r--";
    QTest::newRow("program") << uint(S_IFREG | 0755) << "-rwxr-xr-x";
    QTest::newRow("folder") << uint(S_IFDIR | 0750) << "drwxr-x---";
    QTest::newRow("link") << uint(S_IFLNK | 0777) << "lrwxrwxrwx";
    QTest::newRow("no rights") << uint(S_IFREG) << "----------";
    QTest::newRow("set-user-id program") << uint(S_IFREG | 04755) << "-rwsr-xr-x";
    // Set-id or sticky bits show as lower case where the run bit is set and upper case where it is
    // not, as in these rows.
    QTest::newRow("set-id without run") << uint(S_IFREG | 06644) << "-rwSr-Sr--";
    QTest::newRow("sticky folder") << uint(S_IFDIR | 01777) << "drwxrwxrwt";
    QTest::newRow("sticky without run") << uint(S_IFDIR | 01770) << "drwxrwx--T";
    QTest::newRow("fifo") << uint(S_IFIFO | 0600) << "prw-------";
    QTest::newRow("socket") << uint(S_IFSOCK | 0755) << "srwxr-xr-x";
    QTest::newRow("character device") << uint(S_IFCHR | 0666) << "crw-rw-rw-";
    QTest::newRow("block device") << uint(S_IFBLK | 0660) << "brw-rw----";
    // A mode of 0 has no known type and gives empty text.
    QTest::newRow("no mode known") << 0u << "";
}

void tst_KVShellUtils::permissionString()
{
    QFETCH(uint, mode);
    QFETCH(QString, text);
    QCOMPARE(GetPermissionString(mode), text);
}

void tst_KVShellUtils::formatFileTime_data()
{
    QTest::addColumn<TKVFileTime>("time");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    // In winter the zone is one hour ahead, so 06:05 UTC shows as 07:05.
    const TKVFileTime winter = utc(2022, 3, 3, 6, 5); // CET, UTC+1
    QTest::newRow("date") << winter << 0 << "2022-03-03";
    QTest::newRow("time") << winter << 1 << "07:05";
    QTest::newRow("both") << winter << 2 << "2022-03-03 07:05";
    // Any mode other than 0 and 1 gives both date and time, like mode 2.
    QTest::newRow("other mode") << winter << 7 << "2022-03-03 07:05";
    // In summer the zone is two hours ahead: 05:05 UTC shows as 07:05.
    QTest::newRow("summer time") << utc(2022, 7, 1, 5, 5) << 1 << "07:05";
    // 1975 had no summer time in Germany: the rules of that moment, not of today.
    QTest::newRow("rules of the moment") << utc(1975, 7, 1, 12, 0) << 2 << "1975-07-01 13:00";
    // Half an hour before midnight UTC is already half past midnight local time, so the date and
    // year move on.
    QTest::newRow("local date moves on") << utc(2022, 12, 31, 23, 30) << 2 << "2023-01-01 00:30";
}

void tst_KVShellUtils::formatFileTime()
{
    QFETCH(TKVFileTime, time);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QCOMPARE(FormatFileTime(time, mode), text);
}

void tst_KVShellUtils::existence()
{
    QVERIFY(FileExists(path("abc")));
    QVERIFY(FileExists(path("top")));
    QVERIFY(!FileExists(path("nothing")));
    QVERIFY(!FileExists(QString()));
    // A link to a path that does not exist, for the checks below.
    QVERIFY(QFile::link(path("gone"), path("dangling")));
    QVERIFY(FileExists(path("dangling"))); // the link itself is an entry
    // FolderExists follows the link and finds nothing there.
    QVERIFY(!FolderExists(path("dangling")));
    QVERIFY(FolderExists(path("top")));
    // IsDirectory follows a link to a folder.
    QVERIFY(IsDirectory(path("top/link-to-outside")));
    QVERIFY(!IsDirectory(path("abc")));
    // Removed so the fixture stays as initTestCase left it for later tests.
    QVERIFY(QFile::remove(path("dangling")));
}

void tst_KVShellUtils::fileSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("file") << "abc" << qint64(3) << true;
    QTest::newRow("empty file") << "empty" << qint64(0) << true;
    QTest::newRow("missing") << "nothing" << qint64(0) << false;
    QTest::newRow("folder") << "top" << qint64(0) << false;
    // A file the reader may not read reports size 0 and ok false, like a missing file.
    QTest::newRow("unreadable") << "unreadable" << qint64(0) << false;
}

void tst_KVShellUtils::fileSize()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, ok);
    const QString p = path(name);
    QString why;
    // Runs as "nobody" under root; see asUnprivileged.
    const TFigures r = asUnprivileged(fileSizeOf, p, &why);
    // Exactly two figures are expected: the size and the ok flag.
    QVERIFY2(r.size() == 2, qPrintable(why));
    QCOMPARE(r[0], size);
    QCOMPARE(bool(r[1]), ok);
}

void tst_KVShellUtils::crc32_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("crc");
    QTest::addColumn<bool>("ok");
    // Runs in the runner's own process, which created "block", so it can read it and compute the
    // expected values with zlib.
    const QByteArray block = KVReadTestFile(path("block"));
    const QByteArray block1 = block + "z";
    QTest::newRow("empty") << "empty" << qint64(0) << true;
    // The expected value for the three bytes "abc".
    QTest::newRow("abc") << "abc" << qint64(0x352441C2) << true;
    // The expected values come from zlib over the same bytes, so these two rows test reading in
    // blocks, not the CRC table.
    QTest::newRow("exactly one block")
        << "block" << qint64(::crc32(0, reinterpret_cast<const Bytef *>(block.data()), uInt(block.size())))
        << true;
    QTest::newRow("one byte more") << "block+1"
                                   << qint64(::crc32(0, reinterpret_cast<const Bytef *>(block1.data()),
                                                     uInt(block1.size())))
                                   << true;
    QTest::newRow("missing") << "nothing" << qint64(0) << false;
    QTest::newRow("folder") << "top" << qint64(0) << false;
    // As with fileSize, an unreadable file gives 0 and ok false.
    QTest::newRow("unreadable") << "unreadable" << qint64(0) << false;
}

void tst_KVShellUtils::crc32()
{
    QFETCH(QString, name);
    QFETCH(qint64, crc);
    QFETCH(bool, ok);
    const QString p = path(name);
    QString why;
    const TFigures r = asUnprivileged(crc32Of, p, &why);
    QVERIFY2(r.size() == 2, qPrintable(why));
    QCOMPARE(r[0], crc);
    QCOMPARE(bool(r[1]), ok);
}

void tst_KVShellUtils::updateCrc32InBlocks()
{
    const QByteArray data = "The quick brown fox jumps over the lazy dog";
    // The running value starts with all bits set and is inverted at the end; UpdateCRC32 carries
    // it from piece to piece.
    quint32 v = 0xFFFFFFFFu;
    v = UpdateCRC32(v, data.constData(), 10);
    // A zero or negative length leaves the running value unchanged.
    v = UpdateCRC32(v, data.constData() + 10, 0);  // nothing
    v = UpdateCRC32(v, data.constData() + 10, -5); // nothing
    // Two pieces, 10 bytes and the rest, must give the same result as one pass over the whole
    // sentence.
    v = UpdateCRC32(v, data.constData() + 10, data.size() - 10);
    QCOMPARE(~v, 0x414FA339u);
}

void tst_KVShellUtils::wholeFileReadersRefuseDevicesAndPipes()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // /dev/zero never ends and a FIFO without a writer blocks: both are refused before reading.
    for (const QString &p : {QStringLiteral("/dev/zero"), fifo, dir.path()}) {
        bool ok = true;
        quint32 error = 0;
        QCOMPARE(GetFileCRC32(p, &ok, &error), 0u);
        QVERIFY(!ok);
        QCOMPARE(error, KVError::BadFileType);
        // The buffer starts non-empty, so the check below proves a refusal clears it.
        QByteArray bytes("x");
        QVERIFY(!KVReadRegularFile(p, bytes, &error));
        QCOMPARE(error, KVError::BadFileType);
        QVERIFY(bytes.isEmpty());
    }
    quint32 error = 0;
    bool ok = true;
    GetFileCRC32(dir.filePath("missing"), &ok, &error);
    // A path that does not exist reports FileNotFound, not BadFileType.
    QCOMPARE(error, KVError::FileNotFound);
    // A link to a regular file is read through.
    QVERIFY(writeFile(dir.filePath("f"), "abc"));
    QVERIFY(QFile::link(dir.filePath("f"), dir.filePath("l")));
    QCOMPARE(GetFileCRC32(dir.filePath("l"), &ok, &error), 0x352441C2u);
    QVERIFY(ok);
    QByteArray bytes;
    QVERIFY(KVReadRegularFile(dir.filePath("l"), bytes, &error));
    QCOMPARE(bytes, QByteArray("abc"));
    // The last argument is a limit of 2 bytes, below the 3-byte file, so the read is refused with
    // NotEnoughMemory.
    QVERIFY(!KVReadRegularFile(dir.filePath("l"), bytes, &error, 2));
    QCOMPARE(error, KVError::NotEnoughMemory);
}

void tst_KVShellUtils::fileTimes()
{
    const QString f = path("timed");
    QVERIFY(writeFile(f, "t"));
    // 1234567 ticks of 100 ns is about 0.12 s past the minute. The round trip below must keep that
    // sub-second part exactly.
    const TKVFileTime t = utc(2021, 6, 15, 10, 30) + 1234567; // keeps 100 ns ticks
    QVERIFY(SetFileTime(f, t));
    TKVFileTime back = 0;
    QVERIFY(GetFolderTime(f, back));
    QCOMPARE(back, t);
    QDateTime local;
    QVERIFY(GetDirSystemTime(f, local));
    QCOMPARE(local.timeSpec(), Qt::LocalTime);
    // 10:30 UTC in summer is 12:30 in the test's zone.
    QCOMPARE(local.toString("yyyy-MM-dd HH:mm"), QStringLiteral("2021-06-15 12:30"));
    // The descriptor form must give the same local time as the path form.
    const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY);
    QDateTime fromFd;
    QVERIFY(GetFileSystemTime(fd, fromFd));
    ::close(fd);
    QCOMPARE(fromFd, local);

    // SetFileTime refuses folders and missing paths.
    QVERIFY(!SetFileTime(path("top"), t)); // folders are not set this way
    QVERIFY(!SetFileTime(path("nothing"), t));
    // On failure the outputs keep their earlier values: 42 here, and a fixed date and time below.
    TKVFileTime untouched = 42;
    QVERIFY(!GetFolderTime(path("nothing"), untouched));
    QCOMPARE(untouched, TKVFileTime(42));
    QDateTime stays(QDate(2000, 1, 1), QTime(0, 0));
    QVERIFY(!GetDirSystemTime(path("nothing"), stays));
    QCOMPARE(stays, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void tst_KVShellUtils::compareFileTime_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("ok");
    QTest::newRow("earlier") << "old"
                             << "new" << -1 << true;
    QTest::newRow("later") << "new"
                           << "old" << 1 << true;
    QTest::newRow("equal") << "old"
                           << "old2" << 0 << true;
    // "old+tick" is one tick of 100 ns later than "old", so even that difference orders them.
    QTest::newRow("100 ns apart") << "old"
                                  << "old+tick" << -1 << true;
    // A missing file compares as earlier when first and later when second, with ok false.
    QTest::newRow("first missing") << "nothing"
                                   << "old" << -1 << false;
    QTest::newRow("second missing") << "new"
                                    << "nothing" << 1 << false;
}

void tst_KVShellUtils::compareFileTime()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QFETCH(bool, ok);
    const TKVFileTime old = utc(2020, 1, 1, 0, 0);
    // All four files are written and given their times again for each row.
    for (const char *n : {"old", "old2", "old+tick", "new"})
        QVERIFY(writeFile(path(n), n));
    QVERIFY(SetFileTime(path("old"), old));
    QVERIFY(SetFileTime(path("old2"), old));
    QVERIFY(SetFileTime(path("old+tick"), old + 1));
    QVERIFY(SetFileTime(path("new"), utc(2021, 1, 1, 0, 0)));
    // okay starts opposite to the expected value, so the check proves CompareFileTime wrote it.
    bool okay = !ok;
    QCOMPARE(CompareFileTime(path(a), path(b), &okay), order);
    QCOMPARE(okay, ok);
}

void tst_KVShellUtils::folderScans_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("size");
    // Links count as entries with their own size and are never entered; the locked folder is skipped.
    QTest::newRow("tree") << "top" << qint64(6) << qint64(34);
    QTest::newRow("sub-folders only") << "top/sub" << qint64(2) << qint64(12);
    QTest::newRow("empty folder") << "top/sub/empty" << qint64(0) << qint64(0);
    // A folder given through a link is entered: it holds only the 1000-byte file.
    QTest::newRow("given as a link") << "top/link-to-outside" << qint64(1) << qint64(1000);
    // A folder that cannot be read at all gives a count of -1 and a size of 0, like a missing path
    // or a file.
    QTest::newRow("unreadable") << "top/locked" << qint64(-1) << qint64(0);
    QTest::newRow("missing") << "nothing" << qint64(-1) << qint64(0);
    QTest::newRow("a file") << "abc" << qint64(-1) << qint64(0);
}

void tst_KVShellUtils::folderScans()
{
    QFETCH(QString, folder);
    QFETCH(qint64, count);
    QFETCH(qint64, size);
    const QString p = path(folder);
    QString why;
    const TFigures r = asUnprivileged(folderScanOf, p, &why);
    QVERIFY2(r.size() == 3, qPrintable(why));
    QCOMPARE(r[0], count);
    QCOMPARE(r[1], size);
    // The third figure is folderScanOf's check that the current folder did not change.
    QVERIFY2(r[2], "the scan left the program's folder elsewhere");
    // ScanFolder is called directly only when not root, because root can read the locked folder
    // and would get other totals. Seeding -5 shows whether the outputs were written.
    qint64 c = -5, s = -5;
    if (::geteuid() != 0) {
        QCOMPARE(ScanFolder(p, c, s), count >= 0);
        if (count >= 0) {
            QCOMPARE(c, count);
            QCOMPARE(s, size);
        }
    }
}

// Far deeper than one descriptor per level would allow: the walk stays within its own handful of
// descriptors and the total is whole.
void tst_KVShellUtils::deepFolderIsWalkedWhole()
{
    QTemporaryDir dir;
    // The depth is far above the descriptor limit of 256 set below, so a walk that kept one
    // descriptor open per level would fail.
    const int levels = 1001;
    QVERIFY(KVMakeDeepFolder(dir.filePath("deep"), levels));
    QVERIFY(writeFile(dir.filePath("deep/top"), "12"));
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit tight = old;
    // Only the soft limit is lowered, and it is put back before any check so a failure cannot
    // leave it low.
    tight.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    bool complete = false;
    qint64 count = 0, size = 0;
    const bool scanned = ScanFolder(dir.filePath("deep"), count, size, &complete);
    bool countComplete = false;
    const qint64 files = GetFileCountInFolder(dir.filePath("deep"), &countComplete);
    ::setrlimit(RLIMIT_NOFILE, &old);
    QVERIFY(scanned);
    // complete and countComplete report that nothing was skipped or cut short.
    QVERIFY(complete);
    QCOMPARE(count, qint64(levels + 1));
    QCOMPARE(size, qint64(levels + 2));
    QCOMPARE(files, qint64(levels + 1));
    QVERIFY(countComplete);
}

// --- shell folder nodes -----------------------------------------------------------------------------

void tst_KVShellUtils::shellFolderFlags_data()
{
    using F = TKVShellFolder;
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("properties");
    QTest::addColumn<uint>("capabilities");
    // A file in a writable folder allows everything. keepOnly is what is left when an entry may
    // not be moved, renamed or deleted.
    const uint all = F::CanCopy | F::CanDelete | F::CanLink | F::CanMove | F::CanRename | F::HasPropSheet;
    const uint keepOnly = F::CanCopy | F::CanLink | F::HasPropSheet;
    QTest::newRow("file in an open folder") << "open/f" << uint(F::PropFileSystem) << all;
    QTest::newRow("folder in an open folder")
        << "open/d" << uint(F::PropFileSystem | F::PropFolder) << (all | F::DropTarget);
    QTest::newRow("file in a write-protected folder") << "ro-parent/f" << uint(F::PropFileSystem) << keepOnly;
    QTest::newRow("read-only file") << "ro" << uint(F::PropFileSystem | F::PropReadOnly) << keepOnly;
    QTest::newRow("someone else's file in a sticky folder")
        << "sticky/f" << uint(F::PropFileSystem) << keepOnly;
    QTest::newRow("hidden file") << "top/.hidden"
                                 << uint(F::PropFileSystem | F::PropGhosted | F::PropReadOnly) << keepOnly;
    QTest::newRow("link to a folder")
        << "top/link-to-outside" << uint(F::PropFileSystem | F::PropLink | F::PropFolder | F::PropReadOnly)
        << keepOnly;
    QTest::newRow("unreadable file") << "unreadable" << uint(F::PropFileSystem | F::PropReadOnly)
                                     << uint(F::CanLink | F::HasPropSheet);
    // A missing path has no properties and no capabilities.
    QTest::newRow("missing") << "nothing" << 0u << 0u;
}

void tst_KVShellUtils::shellFolderFlags()
{
    QFETCH(QString, name);
    QFETCH(uint, properties);
    QFETCH(uint, capabilities);
    // "sticky/f" is only another user's file when root created it and "nobody" asks.
    if (::geteuid() != 0 && name == "sticky/f")
        QSKIP("needs a file of another user: only a root run can create one");
    // These rows expect read-only results that hold for "nobody" and not for the runner who owns
    // the files.
    if (::geteuid() != 0 &&
        (name == "ro" || name == "top/.hidden" || name == "top/link-to-outside" || name == "unreadable"))
        QSKIP("the fixture is the runner's own here, so the rows written for \"nobody\" do not apply");
    const QString p = path(name);
    QString why;
    // Two figures: properties, then capabilities.
    const TFigures r = asUnprivileged(shellFolderFlagsOf, p, &why);
    QVERIFY2(r.size() == 2, qPrintable(why));
    QCOMPARE(uint(r[0]), properties);
    QCOMPARE(uint(r[1]), capabilities);
}

void tst_KVShellUtils::shellFolderNames()
{
    // Nodes form a chain through their parent; each child's path is the parent's path plus its own
    // name.
    TKVShellFolder root(nullptr, FDir->path());
    TKVShellFolder top(&root, QStringLiteral("top"));
    TKVShellFolder sub(&top, QStringLiteral("sub"));
    TKVShellFolder deep(&sub, QStringLiteral("deep"));
    QCOMPARE(deep.PathName(), path("top/sub/deep"));
    QCOMPARE(deep.DisplayName(), QStringLiteral("deep"));
    QCOMPARE(deep.ParentShellFolder(), path("top/sub"));
    // The root and its first child are both level 0; each node below adds one.
    QCOMPARE(root.Level, 0);
    QCOMPARE(top.Level, 0);
    QCOMPARE(sub.Level, 1);
    QCOMPARE(deep.Level, 2);
    // SubFolders is true only when a folder has a folder inside; "deep" has none.
    QVERIFY(sub.IsFolder() && sub.SubFolders());
    QVERIFY(deep.IsFolder() && !deep.SubFolders());
    TKVShellFolder link(&top, QStringLiteral("link-to-outside"));
    QVERIFY(link.IsFolder());
    QVERIFY(!link.SubFolders()); // outside has only a file
    TKVShellFolder slash(nullptr, QStringLiteral("/"));
    // The parent of "/" is "/" itself.
    QCOMPARE(slash.ParentShellFolder(), QStringLiteral("/"));
    QVERIFY(!(slash.Capabilities() & TKVShellFolder::CanRename)); // a mount point stays where it is
}

void tst_KVShellUtils::shellFolderRename()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("one/two"));
    QVERIFY(writeFile(dir.filePath("one/two/file"), "keep"));
    TKVShellFolder root(nullptr, dir.path());
    TKVShellFolder one(&root, QStringLiteral("one"));
    TKVShellFolder two(&one, QStringLiteral("two"));
    // A successful rename moves the entry on disk and updates the node's name, path and display
    // name; the contents move along.
    QVERIFY(two.Rename(QStringLiteral("zwei")));
    QCOMPARE(two.RelativeIDList, QStringLiteral("zwei"));
    QCOMPARE(two.PathName(), dir.filePath("one/zwei"));
    QCOMPARE(two.DisplayName(), QStringLiteral("zwei"));
    QCOMPARE(KVReadTestFile(dir.filePath("one/zwei/file")), QByteArray("keep"));
    QVERIFY(!QFile::exists(dir.filePath("one/two")));
    // A root node keeps an absolute path.
    TKVShellFolder alone(nullptr, dir.filePath("one"));
    // A node without a parent stores its full path, so after the rename it holds the new full
    // path.
    QVERIFY(alone.Rename(QStringLiteral("eins")));
    QCOMPARE(alone.PathName(), dir.filePath("eins"));
    QCOMPARE(alone.RelativeIDList, dir.filePath("eins"));
    // Without the capability nothing is asked and nothing raised.
    TKVShellFolder slash(nullptr, QStringLiteral("/"));
    // "/" lacks CanRename, so Rename returns false and throws nothing.
    QVERIFY(!slash.Rename(QStringLiteral("x")));
}

void tst_KVShellUtils::shellFolderRenameRefusals_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<uint>("code");
    QTest::newRow("taken by a file") << "b" << uint(KVError::AlreadyExists);
    QTest::newRow("taken by a folder") << "d" << uint(KVError::AlreadyExists);
    QTest::newRow("empty") << "" << uint(KVError::InvalidName);
    QTest::newRow("two components") << "x/y" << uint(KVError::InvalidName);
    QTest::newRow("dot-dot") << ".." << uint(KVError::InvalidName);
}

void tst_KVShellUtils::shellFolderRenameRefusals()
{
    QFETCH(QString, newName);
    QFETCH(uint, code);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a"), "A") && writeFile(dir.filePath("b"), "B") &&
            QDir(dir.path()).mkdir("d"));
    TKVShellFolder root(nullptr, dir.path());
    TKVShellFolder a(&root, QStringLiteral("a"));
    // A refusal is thrown as EKVShellError whose text names the operation and whose Code gives the
    // reason.
    try {
        a.Rename(newName);
        QFAIL("no refusal raised");
    } catch (const EKVShellError &e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Rename"));
        QCOMPARE(e.Code, code);
    }
    // After a refusal the node, the file and any entry already holding the name are unchanged.
    QCOMPARE(a.PathName(), dir.filePath("a"));
    QCOMPARE(KVReadTestFile(dir.filePath("a")), QByteArray("A"));
    QCOMPARE(KVReadTestFile(dir.filePath("b")), QByteArray("B"));
}

void tst_KVShellUtils::rawByteNamesReachTheSameEntry()
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // The two names differ in their bytes, but a decode that loses bytes would give them the same
    // text, as the trailing comments state.
    const QByteArray raw = folder + "/caf\xe9-\xff.txt";                  // Latin-1 bytes, not UTF-8
    const QByteArray twin = folder + "/caf\xef\xbf\xbd-\xef\xbf\xbd.txt"; // what a lossy decode names
    for (const QByteArray &p : {raw, twin}) {
        // O_EXCL makes each open create a new file, so these are two separate entries. Each holds
        // its own path bytes, so the content shows which file was reached.
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, p.constData(), size_t(p.size())), ssize_t(p.size()));
        ::close(fd);
    }
    const QString name = KVDecodeName(raw);
    // The decoded name encodes back to exactly the raw bytes.
    QCOMPARE(KVEncodeName(name), raw);
    QVERIFY(KVNameHasRawBytes(name));
    QVERIFY(FileExists(name));
    TKVFindData fd;
    QVERIFY(GetFindData(name, fd));
    // The size equals the raw path's length, since that path is the file's content.
    QCOMPARE(fd.Size, qint64(raw.size()));
    QCOMPARE(fd.FileName, QFileInfo(name).fileName());
    bool ok = false;
    QCOMPARE(GetFileCRC32(name, &ok),
             quint32(::crc32(0, reinterpret_cast<const Bytef *>(raw.constData()), uInt(raw.size()))));
    QVERIFY(ok);
    QByteArray bytes;
    QVERIFY(KVReadRegularFile(name, bytes));
    QCOMPARE(bytes, raw); // its own content, not its twin's
    // Renamed to another raw-byte name and back, then removed: the twin is never touched.
    TKVShellFolder root(nullptr, dir.path());
    TKVShellFolder item(&root, QFileInfo(name).fileName());
    const QString other = KVDecodeName(QByteArray("\xfe"));
    // Each rename must act on the raw bytes: lstat finds "\xfe" after the first and the original
    // bytes after the second.
    QVERIFY(item.Rename(other));
    struct stat st;
    QCOMPARE(::lstat((folder + "/\xfe").constData(), &st), 0);
    QVERIFY(item.Rename(QFileInfo(name).fileName()));
    QCOMPARE(::lstat(raw.constData(), &st), 0);
    // Removing the entry by its node's encoded path must leave the twin in place.
    QCOMPARE(::unlink(KVEncodeName(item.PathName()).constData()), 0);
    QVERIFY(!FileExists(name));
    QVERIFY(FileExists(KVDecodeName(twin)));
}

// --- shortcuts ------------------------------------------------------------------------------------

void tst_KVShellUtils::createShortcut_data()
{
    // The shortcut is named after the target plus ".lnk" and placed in dest.
    QTest::addColumn<QString>("existing"); // what is in the way: "", "link", "file", "folder"
    QTest::addColumn<uint>("result");
    QTest::newRow("new link") << "" << uint(KVError::Success);
    QTest::newRow("old link replaced") << "link" << uint(KVError::Success);
    QTest::newRow("file kept") << "file" << uint(KVError::AlreadyExists);
    QTest::newRow("folder kept") << "folder" << uint(KVError::AlreadyExists);
}

void tst_KVShellUtils::createShortcut()
{
    QFETCH(QString, existing);
    QFETCH(uint, result);
    QTemporaryDir dest;
    const QString target = path("top/a.txt");
    const QString link = dest.filePath("a.txt.lnk");
    if (existing == "link")
        QVERIFY(QFile::link(path("abc"), link));
    else if (existing == "file")
        QVERIFY(writeFile(link, "mine"));
    else if (existing == "folder")
        QVERIFY(QDir(dest.path()).mkdir("a.txt.lnk"));
    QCOMPARE(CreateShortcut(target, dest.path()), result);
    // On success the shortcut is a symbolic link to the target. Otherwise whatever was in the way
    // is left as it was.
    if (result == KVError::Success) {
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(GetShortcutTarget(link), target);
    } else if (existing == "file") {
        QCOMPARE(KVReadTestFile(link), QByteArray("mine"));
    } else {
        QVERIFY(QFileInfo(link).isDir() && !QFileInfo(link).isSymLink());
    }
    // Exactly one entry in dest in every row: nothing is created beside the shortcut, and a
    // refused shortcut leaves only the entry in the way.
    QCOMPARE(QDir(dest.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             1);
}

void tst_KVShellUtils::shortcutBesideItsTarget()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("report.txt");
    const QString oldLink = dir.filePath("old");
    QVERIFY(writeFile(file, "data"));
    QVERIFY(QFile::link(file, oldLink));
    // In the target's own folder: a new name, the target untouched.
    QCOMPARE(CreateShortcut(file, dir.path()), uint(KVError::Success));
    QCOMPARE(QFileInfo(dir.filePath("report.txt.lnk")).symLinkTarget(), file);
    QCOMPARE(KVReadTestFile(file), QByteArray("data"));
    // A shortcut to a link in its own folder keeps that link and its destination.
    QCOMPARE(CreateShortcut(oldLink, dir.path()), uint(KVError::Success));
    QCOMPARE(QFileInfo(oldLink).symLinkTarget(), file);
    QCOMPARE(QFileInfo(dir.filePath("old.lnk")).symLinkTarget(), oldLink);
    // A target that leads to the shortcut's own name would make a link to itself.
    const QString loop = dir.filePath("loop");
    QVERIFY(QFile::link(dir.filePath("loop.lnk"), loop));
    QCOMPARE(CreateShortcut(loop, dir.path()), uint(KVError::InvalidParameter));
    QVERIFY(!QFileInfo(dir.filePath("loop.lnk")).isSymLink());
    QCOMPARE(QFileInfo(loop).symLinkTarget(), dir.filePath("loop.lnk"));
}

void tst_KVShellUtils::shortcutTarget()
{
    QTemporaryDir dest;
    QCOMPARE(CreateShortcut(path("top/sub"), dest.path()), uint(KVError::Success));
    TKVFindData fd;
    // The find data describe the target: a folder named "sub".
    QCOMPARE(GetShortcutTarget(dest.filePath("sub.lnk"), &fd), path("top/sub"));
    QVERIFY(fd.Attributes & KVAttr::Directory);
    QCOMPARE(fd.FileName, QStringLiteral("sub"));
    // A link to a link resolves to the end of the chain.
    QCOMPARE(CreateShortcut(path("top/file-link"), dest.path()), uint(KVError::Success));
    // A shortcut to a link resolves the whole chain, and the find data belong to the final file.
    QCOMPARE(GetShortcutTarget(dest.filePath("file-link.lnk"), &fd), path("top/a.txt"));
    QCOMPARE(fd.Size, qint64(3));
    // A path that is not a link, or a link that leads nowhere, gives an empty string.
    QCOMPARE(GetShortcutTarget(path("abc")), QString()); // not a link
    QVERIFY(QFile::link(path("gone"), dest.filePath("dangling")));
    QCOMPARE(GetShortcutTarget(dest.filePath("dangling")), QString());
}

// --- programs and documents -------------------------------------------------------------------------

void tst_KVShellUtils::executePassesArgumentsWithoutShell()
{
    QTemporaryDir dir;
    const QString script = dir.filePath("args.sh");
    // The script writes each argument on its own line to "args.out" in the current folder, so the
    // file also shows which working folder was used.
    QVERIFY(writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.out\n"));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(IsProgramFile(script));
    // The text is split into words, and double quotes group "a b". Every other character is kept
    // literally: single quotes, ";", "$(...)" and ">" reach the script as plain text.
    QVERIFY(ExecuteFile(script, QStringLiteral("\"a b\" ;touch pwned $(id) 'c' >x"), dir.path(), true));
    // Waited for, run in the working folder, every word one argument and nothing interpreted.
    QCOMPARE(KVReadTestFile(dir.filePath("args.out")), QByteArray("a b\n;touch\npwned\n$(id)\n'c'\n>x\n"));
    // No shell ran, so neither the touch nor the redirect created a file.
    QVERIFY(!QFile::exists(dir.filePath("pwned")));
    QVERIFY(!QFile::exists(dir.filePath("x")));
    // The list form passes each element as one argument, blanks included.
    QVERIFY(ExecuteFile(script, QStringList{"one", "two words"}, dir.path(), true));
    QCOMPARE(KVReadTestFile(dir.filePath("args.out")), QByteArray("one\ntwo words\n"));
    QVERIFY(!ExecuteFile(dir.filePath("missing"), QString(), dir.path(), false));
    // A bare name that no PATH folder holds fails.
    QVERIFY(!ExecuteFile(QStringLiteral("no-such-program-kv"), QString(), QString(), false));
}

void tst_KVShellUtils::executeWaitsForTheProgram()
{
    QElapsedTimer t;
    t.start();
    QVERIFY(ExecuteFile(QStringLiteral("sleep"), QStringLiteral("0.4"), QString(), true));
    // 350 ms against a 0.4 s sleep leaves 50 ms of slack for timing.
    QVERIFY2(t.elapsed() >= 350, qPrintable(QString::number(t.elapsed())));
    // The interface stays responsive meanwhile: timers fire.
    bool fired = false;
    // This timer fires during the second wait only if ExecuteFile keeps the event loop running
    // while it waits.
    QTimer::singleShot(50, this, [&] { fired = true; });
    QVERIFY(ExecuteFile(QStringLiteral("sleep"), QStringLiteral("0.3"), QString(), true));
    QVERIFY(fired);
}

void tst_KVShellUtils::executeOpensDocuments()
{
    QTemporaryDir dir;
    const QString doc = dir.filePath("notes.txt");
    const QString script = dir.filePath("not-executable.sh");
    QVERIFY(writeFile(doc, "text"));
    QVERIFY(writeFile(script, "#!/bin/sh\ntouch ran\n")); // no executable bit: a document
    QVERIFY(writeFile(dir.filePath("data.kvq"), QByteArray("\x01\x02\xfe\xff", 4)));
    // The desktop of the test: the system's type database, no application but one for text that
    // marks each file it is given.
    const QString mime =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
    QVERIFY(!mime.isEmpty() && QDir().mkpath(dir.filePath("sys")));
    QVERIFY(QFile::link(mime, dir.filePath("sys/mime")));
    const QString opener = dir.filePath("opener");
    QVERIFY(writeFile(opener, "#!/bin/sh\n: > \"$1.opened\"\n"));
    QVERIFY(QFile::setPermissions(opener,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QDir().mkpath(dir.filePath("data/applications")) && QDir().mkpath(dir.filePath("config")));
    QVERIFY(writeFile(dir.filePath("data/applications/opener.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + QFile::encodeName(opener) +
                          " %f\nMimeType=text/plain;\n"));
    // Makes the opener the default application for plain text.
    QVERIFY(writeFile(dir.filePath("config/mimeapps.list"),
                      "[Default Applications]\ntext/plain=opener.desktop\n"));
    // The four variables are saved first. A null value means the variable was unset, so the guard
    // unsets it instead of setting it empty.
    QList<QPair<const char *, QByteArray>> saved;
    for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        saved.append({name, qgetenv(name)});
    const auto restore = qScopeGuard([&saved] {
        for (const auto &[name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    });
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("sys")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    // Points at a folder that does not exist, so no system-wide application defaults apply.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("none")));

    // A document is opened with its default application; the argument text is not passed on.
    QVERIFY(ExecuteFile(doc, QStringLiteral("ignored"), QString(), true));
    // Without an executable bit the script counts as a document, so the opener runs and the script
    // itself does not, which the check for "ran" confirms. The relative path is resolved against
    // the working folder.
    QVERIFY(ExecuteFile(QStringLiteral("./not-executable.sh"), QString(), dir.path(), false));
    // Polls because the opener may still be running, at least for the second call, which does not
    // wait.
    KV_TRY_VERIFY(QFile::exists(doc + ".opened") && QFile::exists(script + ".opened"));
    QVERIFY(!QFile::exists(dir.filePath("ran")));
    // A document that nothing opens: the caller hears of it.
    QVERIFY(!ExecuteFile(dir.filePath("data.kvq"), QString(), QString(), false));
}

void tst_KVShellUtils::executeBareNameOnlyFromPath()
{
    QTemporaryDir dir;
    // Programs planted in the working folder under a bare name, one of them shadowing "true".
    for (const char *name : {"true", "kv-planted-program"}) {
        const QString script = dir.filePath(QString::fromLatin1(name));
        QVERIFY(writeFile(script, "#!/bin/sh\ntouch planted-ran\n"));
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // A bare name is looked up on PATH only, so this runs the system's "true" and not the script
    // planted in the working folder.
    QVERIFY(ExecuteFile(QStringLiteral("true"), QString(), dir.path(), true)); // the system's
    // The planted program is on no PATH folder, so it fails even though the working folder holds
    // it.
    QVERIFY(!ExecuteFile(QStringLiteral("kv-planted-program"), QString(), dir.path(), true));
    QVERIFY(!QFile::exists(dir.filePath("planted-ran")));
    // Named as a path, the folder's own program is what is meant.
    QVERIFY(ExecuteFile(QStringLiteral("./kv-planted-program"), QString(), dir.path(), true));
    QVERIFY(QFile::exists(dir.filePath("planted-ran")));
}

void tst_KVShellUtils::executeStopsWaitingWhenTheApplicationQuits()
{
    QTemporaryDir dir;
    const QString script = dir.filePath("long.sh");
    // It outlives any wait that stopped when asked: a wait that ran on until its end finds it gone.
    QVERIFY(writeFile(script, QByteArray("#!/bin/sh\necho $$ > pid\nexec sleep ") +
                                  QByteArray::number(KVTestStallMs / 1000) + "\n"));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // After 400 ms this ends the event loop that ExecuteFile waits in. Every loop started later
    // ends at once, which is why this test comes last.
    QTimer::singleShot(400, [] { QCoreApplication::exit(0); });
    // The wait ends early and still reports success.
    QVERIFY(ExecuteFile(script, QString(), dir.path(), true));
    // The program is not ours to end; it keeps running after we stop waiting.
    const pid_t pid = KVReadTestFile(dir.filePath("pid")).trimmed().toInt();
    QVERIFY(pid > 0);
    // A signal of 0 only checks that the process still exists; the test then ends it itself.
    QCOMPARE(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
}

QTEST_MAIN(tst_KVShellUtils)
#include "tst_KVShellUtils.moc"
