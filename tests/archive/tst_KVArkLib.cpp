// The library interface: listing, extraction that never leaves the chosen folder, passwords, the
// outside reading tools and ZIP writing.

#include "archive/KVArchive.h"
#include "archive/KVArkLib.h"
#include "support/ArcFixtures.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace KVArk;
using F = TFixtureEntry;

// Records the callbacks and answers password questions from a script.
class TRecorder : public IKVArkEvent
{
public:
    // Each ask takes the first answer off the front. Once the list is empty, the next ask is
    // answered with prCancel, so the length of the list sets how many tries the library gets
    // before it is told to stop.
    QList<QByteArray> Passwords; // answers in order; none left cancels
    // Counts every call to OnAskPassword, including the one answered with prCancel. One scripted
    // answer therefore gives two asks when the library keeps asking.
    int PasswordAsks = 0;
    // Codes in the order OnError reports them. Tests check either that a code is present or how
    // many codes arrived.
    QList<int> Errors;
    QStringList Started;
    // Given back as the answer to every overwrite question. With the default, an existing file is
    // replaced without a further question.
    KVArk::TKVArkOverwrite Overwrite = owOverwrite;
    QStringList Asked;

    // These callbacks leave the stop flag untouched, so extraction is never cancelled from here.
    void OnOpening(const TKVArkEntry *, float, bool &) override {}
    void OnStartFile(const TKVArkEntry &Entry, bool &) override { Started << Entry.Path; }
    void OnProgressFile(float, bool &) override {}
    void OnCompleteFile(const TKVArkEntry &, int) override {}
    void OnError(int Error, const TKVArkEntry *) override { Errors << Error; }
    void OnMultiVolumeFileChanged(const QString &) override {}
    // Records the entry's path, then answers with whatever Overwrite holds at that moment.
    void OnAskOverwrite(const TKVArkEntry &Entry, const QString &, TKVArkOverwrite &Mode) override
    {
        Asked << Entry.Path;
        Mode = Overwrite;
    }
    void OnAskPassword(const TKVArkEntry *, TKVArkPasswordAsk, TKVArkPasswordResult &Result,
                       QByteArray &Password) override
    {
        ++PasswordAsks;
        // With no scripted answer left, the password is left as it came and the ask is cancelled.
        if (Passwords.isEmpty()) {
            Result = prCancel;
            return;
        }
        // takeFirst consumes the answer, so a retry after a rejected password gets the next one in
        // the list.
        Password = Passwords.takeFirst();
        Result = prGoOn;
    }
};

// Before each slot, init gives it a fresh temporary folder. Each *_data slot feeds the slot of the
// same name one row at a time.
class tst_KVArkLib : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listsFormats_data();
    void listsFormats();
    void timesAfter2038();
    void hostileEntriesAreRefused_data();
    void hostileEntriesAreRefused();
    void noSetIdBits();
    void wrongPasswordAsksAgain();
    void cancelledPasswordWritesNothing();
    void nonAsciiPasswordRoundTrips();
    void notAnArchive_data();
    void notAnArchive();
    void xzInManyBlocks();
    void damagedXzFails_data();
    void damagedXzFails();
    void arjThroughTool();
    void encrypted7zThroughTool();
    void missingToolSaysUnsupported();
    void damagedEntryIsAnError_data();
    void damagedEntryIsAnError();
    void cancelMidFileLeavesNothing();
    void passwordPassingQuickCheckAsksAgain();
    void rootEntryIsTheDestination_data();
    void rootEntryIsTheDestination();
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void splitZipReadsItsParts();
    void shiftJisLzhNames();
    void toolFolderTimesKept();
    void compressedTarInOnePass_data();
    void compressedTarInOnePass();
    void extractOntoAStick_data();
    void extractOntoAStick();

private:
    // Replaced by init before every test. Resetting the unique_ptr destroys the previous
    // QTemporaryDir, which removes that test's files by default.
    std::unique_ptr<QTemporaryDir> FDir;
    // Sits two levels below FDir, so the relative path "../../outside" taken from here resolves
    // exactly to FOutside.
    QString FOut;
    // Lies beside "box", not inside it. Hostile entries would land here, and the refusal tests
    // expect it to hold only "victim".
    QString FOutside;
};

void tst_KVArkLib::init()
{
    // make_unique drops the previous test's folder before this test starts using its own.
    FDir = std::make_unique<QTemporaryDir>();
    FOutside = FDir->path() + QStringLiteral("/outside");
    FOut = FDir->path() + QStringLiteral("/box/out");
    QDir().mkpath(FOut);
    QDir().mkpath(FOutside);
    // Points XDG_RUNTIME_DIR at a folder inside this test's temporary folder, so anything that
    // reads the variable during the test uses a per-test folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir->path() + QStringLiteral("/run")));
    QDir().mkpath(FDir->path() + QStringLiteral("/run"));
    // Owner-only read, write and search, the mode the XDG base directory rules require of a
    // runtime folder.
    QFile::setPermissions(FDir->path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_KVArkLib::listsFormats_data()
{
    QTest::addColumn<QString>("format");
    // Each row's tag doubles as the file extension and the format name handed to MakeArchive.
    for (const char *f : {"zip", "7z", "tar", "tar.gz", "tar.xz"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void tst_KVArkLib::listsFormats()
{
    QFETCH(QString, format);
    const QString path = FDir->path() + QStringLiteral("/a.") + format;
    // Two names that differ only in case, plus a non-ASCII name, check that listing and extraction
    // keep them as separate entries and do not mangle them.
    QVERIFY(MakeArchive(path, format,
                        {{QStringLiteral("docs"), {}, F::Folder},
                         {QStringLiteral("docs/Read Me.txt"), "hello", F::File},
                         {QStringLiteral("docs/read me.txt"), "other case", F::File},
                         {QStringLiteral("ünïcode.txt"), "x", F::File}}));
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QStringList names;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        names << lib.GetFileItem(i).Path;
    names.sort(); // 7z keeps folders after files
    QCOMPARE(names, QStringList({"docs", "docs/Read Me.txt", "docs/read me.txt", "ünïcode.txt"}));
    for (int i = 0; i < lib.GetFileItemCount(); ++i) {
        const TKVArkEntry &e = lib.GetFileItem(i);
        // Bit 0x10 of Attr must be set on the folder entry and on none of the three files.
        QCOMPARE(bool(e.Attr & 0x10), e.Path == QLatin1String("docs"));
        // Size is the stored content's length: "hello" is 5 bytes.
        if (e.Path == QLatin1String("docs/Read Me.txt")) QCOMPARE(e.Size, 5u);
    }
    QVERIFY(lib.ExtractAllTo(FOut));
    // In TreeOf's result the folder carries a trailing slash and files do not.
    QCOMPARE(TreeOf(FOut), QStringList({"docs/", "docs/Read Me.txt", "docs/read me.txt", "ünïcode.txt"}));
    QFile f(FOut + QStringLiteral("/docs/read me.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The lower-case twin still holds its own content, so the two case variants were not merged
    // into one file.
    QCOMPARE(f.readAll(), QByteArray("other case"));
}

void tst_KVArkLib::timesAfter2038()
{
    // 4102444800 is larger than 2147483648 (2^31), so a signed 32-bit seconds count would overflow
    // on this value.
    const qint64 later = 4102444800; // 2100-01-01
    const QString path = FDir->path() + QStringLiteral("/t.tar");
    QVERIFY(
        MakeArchive(path, QStringLiteral("tar"), {{QStringLiteral("late.txt"), "x", F::File, {}, later}}));
    TKVArkLib lib;
    QVERIFY(lib.Open(path));
    // The listed time must equal KVFileTime built from the same Unix seconds, with no truncation
    // on the way.
    QCOMPARE(lib.GetFileItem(0).Time, KVFileTime::FromUnix(later));
    QVERIFY(lib.ExtractAllTo(FOut));
    // The extracted file's modification time must carry the same seconds.
    QCOMPARE(QFileInfo(FOut + QStringLiteral("/late.txt")).lastModified().toSecsSinceEpoch(), later);
}

void tst_KVArkLib::hostileEntriesAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::vector<TFixtureEntry>>("entries");
    // Names are relative to FOut, with folders ending in "/", exactly as TreeOf reports them.
    QTest::addColumn<QStringList>("kept"); // what lands inside the folder
    // Seen from FOut, this path resolves to FOutside.
    const QString outside = QStringLiteral("../../outside");
    // A plain "../" escape. The well-behaved ok.txt beside it must still be extracted.
    QTest::newRow("dot-dot") << "zip"
                             << std::vector<F>{{"../../outside/evil", "x", F::File}, {"ok.txt", "y", F::File}}
                             << QStringList{"ok.txt"};
    QTest::newRow("absolute") << "tar"
                              << std::vector<F>{{"/tmp/kv-absolute-evil", "x", F::File},
                                                {"ok.txt", "y", F::File}}
                              << QStringList{"ok.txt"};
    // A symlink whose target is the outside folder is refused, while ok.txt is extracted.
    QTest::newRow("link out") << "tar"
                              << std::vector<F>{{"l", {}, F::Symlink, outside}, {"ok.txt", "y", F::File}}
                              << QStringList{"ok.txt"};
    // The only entry is refused, so nothing at all is expected in the folder.
    QTest::newRow("absolute link") << "tar" << std::vector<F>{{"l", {}, F::Symlink, QStringLiteral("/etc")}}
                                   << QStringList{};
    // The link is refused, and the later file is then written under a real folder "l" inside FOut
    // rather than through the link to FOutside.
    QTest::newRow("file through link")
        << "tar" << std::vector<F>{{"l", {}, F::Symlink, outside}, {"l/evil", "x", F::File}}
        << QStringList{"l/", "l/evil"};
    // Each link alone points inside; together the second leads out.
    QTest::newRow("link chain") << "tar"
                                << std::vector<F>{{"e", {}, F::Symlink, QStringLiteral("s/..")},
                                                  {"s", {}, F::Symlink, QStringLiteral(".")},
                                                  {"e/evil", "x", F::File}}
                                << QStringList{"s"};
    // A hard link to the victim file outside is refused, and no entry is left in its place.
    QTest::newRow("hard link out")
        << "tar" << std::vector<F>{{"h", {}, F::Hardlink, QStringLiteral("../../outside/victim")}}
        << QStringList{};
    // The one benign row: a link to a sibling in the same folder is kept, and extraction as a
    // whole succeeds.
    QTest::newRow("link inside kept")
        << "tar"
        << std::vector<F>{{"d/x.txt", "x", F::File}, {"d/l", {}, F::Symlink, QStringLiteral("x.txt")}}
        << QStringList{"d/", "d/l", "d/x.txt"};
}

void tst_KVArkLib::hostileEntriesAreRefused()
{
    QFETCH(QString, format);
    QFETCH(std::vector<TFixtureEntry>, entries);
    QFETCH(QStringList, kept);
    const QString path = FDir->path() + QStringLiteral("/evil.") + format;
    QVERIFY(MakeArchive(path, format, entries));
    // Creates a real file outside for the hard-link row to aim at. TreeOf later checks that the
    // outside folder holds nothing but it.
    QFile victim(FOutside + QStringLiteral("/victim"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("safe");
    victim.close();
    TKVArkLib lib;
    TRecorder events;
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    const bool ok = lib.ExtractAllTo(FOut);
    // Only the row tagged "link inside kept" is benign. Every other row is expected to be refused.
    const bool hostile = QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("link inside kept");
    // For a hostile row ExtractAllTo returns false and GetRefused is non-empty. For the benign
    // row, the reverse holds.
    QCOMPARE(ok, !hostile);
    QCOMPARE(!lib.GetRefused().isEmpty(), hostile);
    QCOMPARE(TreeOf(FOutside), QStringList{"victim"});
    // Takes every "evil" name anywhere under box and compares it with the kept list prefixed by
    // "out/". For "file through link", kept gives "l/evil", so "out/l/evil" is the only name
    // allowed; a file at box level would break the match.
    QCOMPARE(
        TreeOf(FDir->path() + QStringLiteral("/box")).filter(QStringLiteral("evil")),
        QStringList(kept.filter(QStringLiteral("evil"))).replaceInStrings(QRegularExpression("^"), "out/"));
    QCOMPARE(TreeOf(FOut), kept);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kv-absolute-evil")));
    // Each refusal must also reach the event sink as aeUnsafeEntry.
    if (hostile) QVERIFY(events.Errors.contains(aeUnsafeEntry));
}

void tst_KVArkLib::noSetIdBits()
{
    const QString path = FDir->path() + QStringLiteral("/m.tar");
    // 06755 asks for the set-user-ID and set-group-ID bits on top of rwxr-xr-x.
    QVERIFY(MakeArchive(path, QStringLiteral("tar"),
                        {{QStringLiteral("run"), "#!", F::File, {}, 1700000000, 06755}}));
    TKVArkLib lib;
    QVERIFY(lib.Open(path));
    QVERIFY(lib.ExtractAllTo(FOut));
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(FOut + QStringLiteral("/run")).constData(), &st), 0);
    // Mask 07000 covers set-user-ID, set-group-ID and sticky. All three must be cleared on the
    // extracted file.
    QCOMPARE(st.st_mode & 07000, 0u);
    // The file belongs to the user running the test, whatever owner the archive records.
    QCOMPARE(st.st_uid, ::getuid());
}

void tst_KVArkLib::wrongPasswordAsksAgain()
{
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    QVERIFY(MakeArchive(path, QStringLiteral("zip"),
                        {{QStringLiteral("secret.txt"), QByteArray(5000, 's'), F::File}}, "right"));
    TKVArkLib lib;
    TRecorder events;
    // Two wrong answers come before the right one.
    events.Passwords = {"wrong", "also wrong", "right"};
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(lib.IsEncryptedArchive());
    QVERIFY(lib.ExtractAllTo(FOut));
    // Exactly three asks: each wrong answer led to another ask, and the right one ended them.
    QCOMPARE(events.PasswordAsks, 3);
    QFile f(FOut + QStringLiteral("/secret.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(5000, 's'));
}

void tst_KVArkLib::cancelledPasswordWritesNothing()
{
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    QVERIFY(MakeArchive(
        path, QStringLiteral("zip"),
        {{QStringLiteral("plain.txt"), "p", F::File}, {QStringLiteral("secret.txt"), "s", F::File}}, "right",
        true));
    TKVArkLib lib;
    TRecorder events;
    events.Passwords = {"wrong"};
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(!lib.ExtractAllTo(FOut));
    QCOMPARE(events.PasswordAsks, 2);
    // The tree must be empty: not even plain.txt remains once the password is cancelled.
    QCOMPARE(TreeOf(FOut), QStringList());
}

void tst_KVArkLib::nonAsciiPasswordRoundTrips()
{
    // Non-ASCII characters from two scripts, passed on as their UTF-8 bytes.
    const QByteArray password = QStringLiteral("pässwörd-密码").toUtf8();
    const QString source = FDir->path() + QStringLiteral("/src.txt");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("payload");
    f.close();
    const QString path = FDir->path() + QStringLiteral("/ours.zip");
    TKVArkCompressor compressor;
    // The password given here is what the compressor encrypts with. Reading the archive back with
    // the same bytes below shows this.
    compressor.SetOption(-1, password);
    QVERIFY(compressor.AddFileItem(source, QStringLiteral("src.txt")));
    QVERIFY2(compressor.CreateArchive(path), qPrintable(compressor.GetLastErrorText()));
    TKVArkLib lib;
    TRecorder events;
    events.Passwords = {password};
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(lib.IsEncryptedArchive());
    QVERIFY(lib.ExtractAllTo(FOut));
    // Exactly one ask, so the first answer was accepted.
    QCOMPARE(events.PasswordAsks, 1);
    QFile out(FOut + QStringLiteral("/src.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("payload"));
    // 7z reads it with the same bytes: the password is UTF-8 on both sides.
    if (!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("7z"),
                {QStringLiteral("t"), QStringLiteral("-p") + QString::fromUtf8(password), path});
        QVERIFY(KVWaitForProcess(p));
        QCOMPARE(p.exitCode(), 0);
    }
}

void tst_KVArkLib::notAnArchive_data()
{
    QTest::addColumn<QString>("name");
    // Four extensions, each a different format the file only pretends to be.
    for (const char *n : {"junk.zip", "junk.egg", "junk.7z", "junk.rar"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void tst_KVArkLib::notAnArchive()
{
    QFETCH(QString, name);
    const QString path = FDir->path() + u'/' + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 3000 copies of a single byte value, so no format finds its signature whatever the name
    // claims.
    f.write(QByteArray(3000, '\x5a'));
    f.close();
    TKVArkLib lib;
    QVERIFY(!lib.Open(path));
    // Said plainly, never an empty listing.
    QCOMPARE(lib.GetLastError(), int(aeUnsupportedArchive));
    // A failed Open leaves no entries behind.
    QCOMPARE(lib.GetFileItemCount(), 0);
}

// A stream cut in blocks is decoded by several threads; the bytes must come out in order.
void tst_KVArkLib::xzInManyBlocks()
{
    QByteArray big;
    // Builds at least 3 << 20 = 3145728 bytes of numbers, with a newline after every 13th. Every
    // stretch of the text differs, so blocks put out of order would not compare equal.
    for (int i = 0; big.size() < (3 << 20); ++i)
        big += QByteArray::number(qint64(i) * 7919) + (i % 13 ? ' ' : '\n');
    const QString tar = FDir->path() + QStringLiteral("/blocks.tar");
    QVERIFY(MakeArchive(
        tar, QStringLiteral("tar"),
        {{QStringLiteral("big.txt"), big, F::File}, {QStringLiteral("small.txt"), "end", F::File}}));
    // xz replaces blocks.tar with blocks.tar.xz. With two threads and 65536-byte blocks, a little
    // over 3 MiB of input gives about 48 independent blocks.
    QCOMPARE(QProcess::execute(QStringLiteral("xz"),
                               {QStringLiteral("-T2"), QStringLiteral("--block-size=65536"), tar}),
             0);
    TKVArkLib lib;
    QVERIFY2(lib.Open(tar + QStringLiteral(".xz")), qPrintable(lib.GetLastErrorText()));
    // Both entries are listed, including the small one that sits after the big one.
    QCOMPARE(lib.GetFileItemCount(), 2);
    QVERIFY(lib.ExtractAllTo(FOut));
    QFile f(FOut + QStringLiteral("/big.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == big);
}

void tst_KVArkLib::damagedXzFails_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *d : {"truncated", "flipped", "garbage"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

// Damage is a failure with the library's words, never a short listing reported as whole.
void tst_KVArkLib::damagedXzFails()
{
    QFETCH(QString, damage);
    QByteArray body;
    // About 400000 bytes per entry, so the damage lands inside compressed data rather than in a
    // header.
    for (int i = 0; body.size() < 400000; ++i)
        body += QByteArray::number(i) + ' ';
    const QString path = FDir->path() + QStringLiteral("/d.tar.xz");
    QVERIFY(MakeArchive(
        path, QStringLiteral("tar.xz"),
        {{QStringLiteral("one.txt"), body, F::File}, {QStringLiteral("two.txt"), body, F::File}}));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // Three kinds of damage: cut at half, one middle byte XORed with 0x55, or the first 6 bytes of
    // the real file followed by 5000 filler bytes.
    if (damage == QLatin1String("truncated"))
        bytes.truncate(bytes.size() / 2);
    else if (damage == QLatin1String("flipped"))
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    else
        bytes = bytes.left(6) + QByteArray(5000, '\x5a');
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    TKVArkLib lib;
    // Depending on where the damage falls, Open may still succeed. If it does, extraction must
    // fail instead.
    const bool opened = lib.Open(path);
    if (opened) QVERIFY(!lib.ExtractAllTo(FOut));
    // Whichever step failed, a non-zero code and a non-empty text must be left.
    QVERIFY(lib.GetLastError() != 0);
    QVERIFY2(!lib.GetLastErrorText().isEmpty(), "no words for the failure");
}

void tst_KVArkLib::arjThroughTool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("arj")).isEmpty()) QSKIP("arj is not installed");
    QDir().mkpath(FDir->path() + QStringLiteral("/src/sub"));
    // A name starting with "-" is the form a command-line tool would read as an option, yet it
    // must be listed and extracted as a name.
    QFile a(FDir->path() + QStringLiteral("/src/sub/-dash.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("dash");
    a.close();
    const QString path = FDir->path() + QStringLiteral("/t.arj");
    QProcess p;
    // Running "arj a -r" from src stores the files under "sub/", which the listing below expects.
    p.setWorkingDirectory(FDir->path() + QStringLiteral("/src"));
    p.start(QStringLiteral("arj"), {QStringLiteral("a"), QStringLiteral("-r"), path, QStringLiteral("sub")});
    QVERIFY(KVWaitForProcess(p));
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    // The archive must be handled by the arj backend.
    QCOMPARE(lib.GetBackend(), abArj);
    QStringList names;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        names << lib.GetFileItem(i).Path;
    QVERIFY(names.contains(QStringLiteral("sub/-dash.txt")));
    QVERIFY(lib.ExtractAllTo(FOut));
    QVERIFY(QFileInfo::exists(FOut + QStringLiteral("/sub/-dash.txt")));
}

void tst_KVArkLib::encrypted7zThroughTool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) QSKIP("7z is not installed");
    QFile a(FDir->path() + QStringLiteral("/s.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("seven");
    a.close();
    const QString path = FDir->path() + QStringLiteral("/e.7z");
    QProcess p;
    // -mhe=on encrypts the 7z headers as well, so even listing needs the password.
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-pgood"), QStringLiteral("-mhe=on"),
                                   path, FDir->path() + QStringLiteral("/s.txt")});
    QVERIFY(KVWaitForProcess(p));
    TKVArkLib lib;
    // The same lib object is reopened three times: no password gives aePasswordNeeded, a wrong one
    // gives aeInvalidPassword, and the right one succeeds.
    QVERIFY(!lib.Open(path));
    QCOMPARE(lib.GetLastError(), int(aePasswordNeeded));
    QVERIFY(!lib.Open(path, "bad"));
    QCOMPARE(lib.GetLastError(), int(aeInvalidPassword));
    QVERIFY(lib.Open(path, "good"));
    QCOMPARE(lib.GetFileItemCount(), 1);
    QVERIFY(lib.ExtractAllTo(FOut));
    QCOMPARE(TreeOf(FOut), QStringList{"s.txt"});
}

void tst_KVArkLib::missingToolSaysUnsupported()
{
    // The override is set on the class, not on one object, so it also reaches the lib created
    // below.
    TKVArkLib::SetToolProgram(abUnalz, QStringLiteral("/nonexistent/unalz"));
    const QString path = FDir->path() + QStringLiteral("/x.alz");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A four-byte file with the .alz extension.
    f.write("ALZ\x01");
    f.close();
    TKVArkLib lib;
    QVERIFY(!lib.Open(path));
    // A missing tool is reported as an unsupported archive.
    QCOMPARE(lib.GetLastError(), int(aeUnsupportedArchive));
    // Undone before the test ends, since the setting outlives this object.
    TKVArkLib::SetToolProgram(abUnalz, QString());
}

namespace {

// LZH archives with stored ("-lh0-") entries, level 0 headers; "flip" damages an entry's data
// after its checksum was taken. Names are bytes.
const char *const LzhMaker = R"(
import struct, sys
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
def entry(name, data, flip=False):
    body = bytearray(data)
    crc = crc16(bytes(body))
    if flip: body[len(body) // 2] ^= 1
    rest = b'-lh0-' + struct.pack('<IIIBB', len(body), len(body), (44 << 25) | (1 << 21) | (1 << 16), 0x20, 0)
    rest += bytes([len(name)]) + name + struct.pack('<H', crc)
    return bytes([len(rest), sum(rest) & 0xff]) + rest + bytes(body)
)";

// Bytes read by this process so far, as the kernel counts them.
qint64 BytesRead()
{
    // The Linux per-process I/O counters. Their rchar line counts bytes passed through read calls,
    // whether or not they came from disk.
    QFile f(QStringLiteral("/proc/self/io"));
    // -1 means the count is unavailable. compressedTarInOnePass refuses to go on with it.
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace

// A bad checksum or a size that does not match is a failed entry, and a failed entry leaves
// nothing under its name: not the cut data, not a file grown to the size its header claims.
void tst_KVArkLib::damagedEntryIsAnError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("script");
    // For "crc", the script flips a bit in the middle of bad.txt's data. Otherwise it writes a
    // false uncompressed size into bad.txt's headers: offset 22 of the second local header and
    // offset 24 of the last central header. "more" declares 100 bytes over 1000 stored ones.
    // "less" declares 0xF0000000 over a deflated stream.
    const QString zip = QStringLiteral(R"(
import struct, sys, zipfile
path, how = sys.argv[1], sys.argv[2]
method = zipfile.ZIP_DEFLATED if how == 'less' else zipfile.ZIP_STORED
z = zipfile.ZipFile(path, 'w', method)
z.writestr('good.txt', b'fine')
z.writestr('bad.txt', b'A' * 1000)
z.close()
d = bytearray(open(path, 'rb').read())
local = d.find(b'PK\x03\x04', 1)
central = d.rfind(b'PK\x01\x02')
if how == 'crc':
    i = d.find(b'A' * 1000)
    d[i + 500] ^= 0x20
else:
    size = 100 if how == 'more' else 0xF0000000
    struct.pack_into('<I', d, local + 22, size)
    struct.pack_into('<I', d, central + 24, size)
open(path, 'wb').write(d)
)");
    // The suffix reads as a Python comment to the script, and the test takes the text after the
    // last "#" as the mode.
    QTest::newRow("zip bad checksum") << "d.zip" << zip + "#crc";
    QTest::newRow("zip more data than declared") << "d.zip" << zip + "#more";
    QTest::newRow("zip less data than declared") << "d.zip" << zip + "#less";
    // The second entry is flipped after its checksum was taken. A zero byte after the entries
    // closes the archive, and "#-" gives an unused mode.
    QTest::newRow("lzh bad checksum") << "d.lzh" << QString::fromLatin1(LzhMaker) + QStringLiteral(R"(
open(sys.argv[1], 'wb').write(entry(b'good.txt', b'fine') + entry(b'bad.txt', b'x' * 300, True) + b'\0')
#-)");
}

void tst_KVArkLib::damagedEntryIsAnError()
{
    QFETCH(QString, name);
    QFETCH(QString, script);
    const QString path = FDir->path() + u'/' + name;
    // For a script ending in "#more", section returns "more". A null result from RunPython fails
    // the test.
    const QString how = script.section(u'#', -1);
    QVERIFY(!RunPython(script, {path, how}).isNull());
    TKVArkLib lib;
    TRecorder events;
    lib.SetEvent(&events);
    // Damaged entries do not stop Open. The damage only shows when the data is extracted.
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QVERIFY(!lib.ExtractAllTo(FOut));
    QVERIFY(!events.Errors.isEmpty());
    QVERIFY(!lib.GetLastErrorText().isEmpty());
    // Only good.txt stands: bad.txt leaves neither the cut data nor a file grown to its declared
    // size.
    QCOMPARE(TreeOf(FOut), QStringList{"good.txt"});
    QCOMPARE(KVReadTestFile(FOut + QStringLiteral("/good.txt")), QByteArray("fine"));
}

void tst_KVArkLib::cancelMidFileLeavesNothing()
{
    class TStopper : public TRecorder
    {
    public:
        // Asks to stop at the first progress report, which comes in the middle of the file.
        void OnProgressFile(float, bool &Stop) override { Stop = true; }
    };
    const QString path = FDir->path() + QStringLiteral("/big.tar");
    // 4 << 20 = 4194304 bytes, enough for progress to be reported before the file is complete.
    QByteArray big(4 << 20, 'b');
    QVERIFY(MakeArchive(path, QStringLiteral("tar"), {{QStringLiteral("big.bin"), big, F::File}}));
    // A file already at the target path. With the recorder's default answer it would be
    // overwritten once the entry is complete.
    KVWriteTestFile(FOut + QStringLiteral("/big.bin"), "earlier");
    TKVArkLib lib;
    TStopper events;
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(!lib.ExtractAllTo(FOut));
    // The code says the extraction was stopped, not that it failed for another reason.
    QCOMPARE(lib.GetLastError(), int(aeStopped));
    // The file that stood there is replaced only by a whole one.
    QCOMPARE(TreeOf(FOut), QStringList{"big.bin"});
    QCOMPARE(KVReadTestFile(FOut + QStringLiteral("/big.bin")), QByteArray("earlier"));
}

// A wrong traditional ZIP password passes the one-byte check about once in 256 tries; the entry's
// checksum shows it, and the password is asked again instead of the garbage being kept.
void tst_KVArkLib::passwordPassingQuickCheckAsksAgain()
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) QSKIP("zip is not installed");
    QByteArray data;
    // Just over 2 MiB of text, so the entry's data runs well past the point where a password is
    // first checked.
    for (int i = 0; data.size() < (2 << 20) + 5000; ++i)
        data += QByteArray::number(i * 7919) + ' ';
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/big.txt"), data);
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    // zip -q0 stores big.txt uncompressed and encrypted with "right". It runs inside src so the
    // name has no folder.
    QVERIFY(RunTool(QStringLiteral("zip"),
                    {QStringLiteral("-q0"), QStringLiteral("-Pright"), path, QStringLiteral("big.txt")},
                    FDir->path() + QStringLiteral("/src")));
    // Tries "w0", "w1" and so on. The first password whose open passes the one-byte check is
    // printed; closing without reading skips the checksum.
    const QByteArray wrong = RunPython(QStringLiteral(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in range(100000):
    p = b'w%d' % i
    try:
        z.open('big.txt', pwd=p).close()
        print(p.decode(), end='')
        break
    except RuntimeError:
        pass
)"),
                                       {path});
    // At about one in 256, a passing wrong password turns up well within the 100000 tries.
    QVERIFY(!wrong.isEmpty());
    TKVArkLib lib;
    TRecorder events;
    // The lucky wrong password comes first, then the real one.
    events.Passwords = {wrong, "right"};
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(lib.ExtractAllTo(FOut));
    // Two asks: the wrong password was caught by the checksum and asked about again.
    QCOMPARE(events.PasswordAsks, 2);
    QVERIFY(KVReadTestFile(FOut + QStringLiteral("/big.txt")) == data);
}

void tst_KVArkLib::rootEntryIsTheDestination_data()
{
    QTest::addColumn<QString>("kind");
    // "tar -C dir ." names every entry from "./", including a "./" entry for the folder itself.
    QTest::newRow("tar -C dir .") << "tar";
    QTest::newRow("iso image") << "iso";
}

// "." (or "./") is the folder the archive was made from: it is neither listed nor refused.
void tst_KVArkLib::rootEntryIsTheDestination()
{
    QFETCH(QString, kind);
    const QString src = FDir->path() + QStringLiteral("/src");
    KVWriteTestFile(src + QStringLiteral("/a.txt"), "a");
    KVWriteTestFile(src + QStringLiteral("/sub/b.txt"), "b");
    const QString path = FDir->path() + QStringLiteral("/root.") + kind;
    if (kind == QLatin1String("tar")) {
        QVERIFY(RunTool(QStringLiteral("tar"),
                        {QStringLiteral("-C"), src, QStringLiteral("-cf"), path, QStringLiteral(".")}));
    } else {
        if (QStandardPaths::findExecutable(QStringLiteral("xorriso")).isEmpty())
            QSKIP("xorriso is not installed");
        // mkisofs mode with -R adds Rock Ridge names, and the image's root stands for src.
        QVERIFY(RunTool(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"),
                                                    QStringLiteral("-R"), QStringLiteral("-o"), path, src}));
    }
    TKVArkLib lib;
    TRecorder events;
    lib.SetEvent(&events);
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QStringList names;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        names << lib.GetFileItem(i).Path;
    names.sort();
    // No entry stands for the root, and the rest are listed without a "./" prefix.
    QCOMPARE(names, QStringList({"a.txt", "sub", "sub/b.txt"}));
    QVERIFY(lib.ExtractAllTo(FOut));
    QVERIFY(events.Errors.isEmpty());
    // The root entry counted neither as an error nor as a refusal.
    QVERIFY(lib.GetRefused().isEmpty());
    QCOMPARE(TreeOf(FOut), QStringList({"a.txt", "sub/", "sub/b.txt"}));
}

void tst_KVArkLib::namesKeepTheirBytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tar, through the library") << "tar";
    QTest::newRow("arj, through the outside tool") << "arj";
}

// Names that are not UTF-8 land with the bytes they have in the archive, and two of them stay two;
// so does a link's target, and an archive whose own path is such a name opens.
void tst_KVArkLib::namesKeepTheirBytes()
{
    QFETCH(QString, kind);
    // Paths are built as raw bytes and used with POSIX calls, so the names are never re-encoded
    // through QString.
    const QByteArray src = QFile::encodeName(FDir->path()) + "/src";
    QVERIFY(::mkdir(src.constData(), 0755) == 0);
    // Two names that differ only in their last byte.
    for (const QByteArray &name : {QByteArray("caf\xe9"), QByteArray("caf\xe8")}) {
        const int fd = ::open((src + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        // Each file holds its own name, so after extraction every file can be matched to the name
        // it landed under.
        QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
        ::close(fd);
    }
    const QByteArray archive = QFile::encodeName(FDir->path()) + "/\xff." + kind.toLatin1();
    if (kind == QLatin1String("tar")) {
        QVERIFY(::symlink("caf\xe9", (src + "/link").constData()) == 0);
        // Paths reach the Python script as hex so its arguments carry the exact bytes.
        // surrogateescape lets tarfile store undecodable bytes unchanged.
        QVERIFY(!RunPython(QStringLiteral(R"(
import os, sys, tarfile
src, out = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
with tarfile.open(out, 'w', format=tarfile.GNU_FORMAT, encoding='utf-8', errors='surrogateescape') as t:
    for n in sorted(os.listdir(src)):
        t.add(os.fsdecode(os.path.join(src, n)), arcname=os.fsdecode(n))
)"),
                           {QString::fromLatin1(src.toHex()), QString::fromLatin1(archive.toHex())})
                     .isNull());
    } else {
        if (QStandardPaths::findExecutable(QStringLiteral("arj")).isEmpty()) QSKIP("arj is not installed");
        QVERIFY(!RunPython(QStringLiteral(R"(
import os, subprocess, sys
src, out = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
names = sorted(os.listdir(src))
r = subprocess.run([b'arj', b'a', b'-y', out] + names, cwd=src, capture_output=True)
if r.returncode:
    sys.exit(r.stdout.decode('latin-1'))
)"),
                           {QString::fromLatin1(src.toHex()), QString::fromLatin1(archive.toHex())})
                     .isNull());
    }
    TKVArkLib lib;
    // KVDecodeName turns the archive's byte path into the QString that Open takes.
    QVERIFY2(lib.Open(KVDecodeName(archive)), qPrintable(lib.GetLastErrorText()));
    QStringList names;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        names << lib.GetFileItem(i).Path;
    // On failure, the listed names are printed.
    QVERIFY2(names.contains(KVDecodeName(QByteArray("caf\xe9"))), qPrintable(names.join(u',')));
    QVERIFY(lib.ExtractAllTo(FOut));
    const QByteArray out = QFile::encodeName(FOut);
    for (const QByteArray &name : {QByteArray("caf\xe9"), QByteArray("caf\xe8")}) {
        const int fd = ::open((out + '/' + name).constData(), O_RDONLY);
        QVERIFY2(fd >= 0, name.toHex().constData());
        char buffer[16] = {};
        // Reading returns exactly the name's length, and the content equals the name. The two
        // names therefore produced two distinct files.
        QCOMPARE(::read(fd, buffer, sizeof(buffer)), ssize_t(name.size()));
        ::close(fd);
        QCOMPARE(QByteArray(buffer), name);
    }
    if (kind == QLatin1String("tar")) {
        char target[64] = {};
        // One byte is left free so the zeroed buffer stays terminated.
        QVERIFY(::readlink((out + "/link").constData(), target, sizeof(target) - 1) > 0);
        QCOMPARE(QByteArray(target), QByteArray("caf\xe9"));
    }
}

void tst_KVArkLib::splitZipReadsItsParts()
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty()) QSKIP("zip is not installed");
    // 150000 random bytes hardly compress, so a 64k split needs more than two parts.
    const QByteArray data =
        RunPython(QStringLiteral("import os,sys; sys.stdout.buffer.write(os.urandom(150000))"));
    QCOMPARE(data.size(), 150000);
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/r.bin"), data);
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/s.txt"), "small");
    const QString path = FDir->path() + QStringLiteral("/split.zip");
    // "-s 64k" writes split.z01, split.z02 and so on, with split.zip as the last part, which is
    // the one opened below.
    QVERIFY(RunTool(QStringLiteral("zip"),
                    {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"), path,
                     QStringLiteral("r.bin"), QStringLiteral("s.txt")},
                    FDir->path() + QStringLiteral("/src")));
    // A z02 part proves the archive spans at least three files.
    QVERIFY(QFileInfo::exists(FDir->path() + QStringLiteral("/split.z02")));
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QCOMPARE(lib.GetFileItemCount(), 2);
    QVERIFY(lib.ExtractAllTo(FOut));
    QVERIFY(KVReadTestFile(FOut + QStringLiteral("/r.bin")) == data);
    // Without a part before it, the last one says so plainly.
    QVERIFY(QFile::remove(FDir->path() + QStringLiteral("/split.z01")));
    TKVArkLib missing;
    QVERIFY(!missing.Open(path));
    // Both the code and the text name the missing part.
    QCOMPARE(missing.GetLastError(), int(aeCannotFindNextVolume));
    QVERIFY(missing.GetLastErrorText().contains(QLatin1String("split")));
}

void tst_KVArkLib::shiftJisLzhNames()
{
    const QString path = FDir->path() + QStringLiteral("/sj.lzh");
    // One stored entry whose name is the Shift JIS bytes of the name checked below.
    QVERIFY(!RunPython(QString::fromLatin1(LzhMaker) + QStringLiteral(R"(
open(sys.argv[1], 'wb').write(entry('日本語.txt'.encode('shift_jis'), b'nihongo') + b'\0')
)"),
                       {path})
                 .isNull());
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QCOMPARE(lib.GetFileItemCount(), 1);
    // The listed name is decoded to Unicode.
    QCOMPARE(lib.GetFileItem(0).Path, QStringLiteral("日本語.txt"));
    QVERIFY(lib.ExtractAllTo(FOut));
    QCOMPARE(KVReadTestFile(FOut + QStringLiteral("/日本語.txt")), QByteArray("nihongo"));
}

// Folders unpacked by an outside tool get their own times back once their files are in.
void tst_KVArkLib::toolFolderTimesKept()
{
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) QSKIP("7z is not installed");
    const QString src = FDir->path() + QStringLiteral("/src");
    // The last argument sets the file's time to 1000000000 seconds.
    KVWriteTestFile(src + QStringLiteral("/d/e/f.txt"), "f", 1000000000);
    for (const char *folder : {"/d/e", "/d"}) {
        // Sets access and modification time alike. The inner folder is done before its parent.
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(src + QLatin1String(folder)).constData(), times, 0) ==
                0);
    }
    const QString path = FDir->path() + QStringLiteral("/t.7z");
    // Encrypted headers, so the archive is opened with the password below and handled by the ab7z
    // backend.
    QVERIFY(RunTool(
        QStringLiteral("7z"),
        {QStringLiteral("a"), QStringLiteral("-pgood"), QStringLiteral("-mhe=on"), path, QStringLiteral("d")},
        src));
    TKVArkLib lib;
    QVERIFY2(lib.Open(path, "good"), qPrintable(lib.GetLastErrorText()));
    QCOMPARE(lib.GetBackend(), ab7z);
    QVERIFY(lib.ExtractAllTo(FOut));
    // Writing f.txt into d/e would move e's time to the present. Both folders must still read
    // 1000000000.
    for (const char *folder : {"/d", "/d/e"})
        QCOMPARE(QFileInfo(FOut + QLatin1String(folder)).lastModified().toSecsSinceEpoch(), 1000000000);
}

void tst_KVArkLib::compressedTarInOnePass_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("tar.xz") << "tar.xz";
    QTest::newRow("tar.gz") << "tar.gz";
}

// Extracting all of a compressed tar reads its file once: listing it first would decompress it twice.
void tst_KVArkLib::compressedTarInOnePass()
{
    QFETCH(QString, format);
    // Random bytes barely compress, so the archive's size stays close to 3000000 and reading it
    // twice would show plainly.
    const QByteArray noise =
        RunPython(QStringLiteral("import os,sys; sys.stdout.buffer.write(os.urandom(3000000))"));
    QCOMPARE(noise.size(), 3000000);
    const QString path = FDir->path() + QStringLiteral("/n.") + format;
    QVERIFY(MakeArchive(path, format,
                        {{QStringLiteral("a.bin"), noise.left(2000000), F::File},
                         {QStringLiteral("b.bin"), noise.mid(2000000), F::File}}));
    const qint64 size = QFileInfo(path).size();
    // Counted from here, so only reads after this point are weighed against the archive's size.
    const qint64 before = BytesRead();
    QVERIFY(before >= 0);
    TKVArkLib lib;
    QVERIFY(lib.Open(path));
    QVERIFY(lib.ExtractAllTo(FOut));
    const qint64 read = BytesRead() - before;
    // One pass reads about size bytes and two passes about twice that. For a 3000000-byte archive
    // the limit is 4500000 against about 6000000 for two passes.
    QVERIFY2(read < size * 3 / 2, qPrintable(QStringLiteral("%1 bytes read for %2").arg(read).arg(size)));
    QVERIFY(KVReadTestFile(FOut + QStringLiteral("/b.bin")) == noise.mid(2000000));
    // The entries are known afterwards without another pass.
    QCOMPARE(lib.GetFileItemCount(), 2);
    // This window includes reading b.bin back (1000000 bytes), which fits under size / 2, about
    // 1500000. Another pass over the archive would not.
    QVERIFY(BytesRead() - before - read < size / 2);
}

void tst_KVArkLib::extractOntoAStick_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<bool>("asciiOnly"); // the driver takes no name beyond ASCII
    QTest::newRow("FAT") << int(TKVTestFuseDrive::dkFat) << true;
    QTest::newRow("exFAT") << int(TKVTestFuseDrive::dkExfat) << false;
}

// An archive extracted onto a stick: an entry whose name the stick cannot hold is told as that, and
// leaves nothing behind; the rest arrives with its times, as the stick shows them once plugged in
// again (fusefat stamps the time of naming on a file).
void tst_KVArkLib::extractOntoAStick()
{
    QFETCH(int, drive);
    QFETCH(bool, asciiOnly);
    // The mount point for the stick image.
    const QString d = FDir->path() + "/stick";
    QDir().mkpath(d);
    TKVTestFuseDrive stick;
    QString reason;
    // Needs a private mount namespace and a mounted FUSE drive. Without either, the test is
    // skipped and the reason given.
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), FDir->path() + "/stick.img", d, &reason))
        QSKIP(qPrintable(reason));
    const qint64 taken = 1577934246; // even seconds, as FAT holds them
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    // A ':' cannot stand in a FAT or exFAT name. "Café" is refused only by the ASCII-only driver.
    QVERIFY(MakeArchive(path, "zip",
                        {{QStringLiteral("Album"), {}, F::Folder, {}, taken},
                         {QStringLiteral("Album/ok.mp3"), "ok", F::File, {}, taken},
                         {QStringLiteral("Live: Berlin.mp3"), "live", F::File, {}, taken},
                         {QStringLiteral("Café.mp3"), "cafe", F::File, {}, taken}}));
    TKVArkLib lib;
    TRecorder recorder;
    lib.SetEvent(&recorder);
    QVERIFY(lib.Open(path));
    QVERIFY(!lib.ExtractAllTo(d));
    // FAT refuses two names and exFAT one, so extraction as a whole reports failure.
    QCOMPARE(recorder.Errors.size(), asciiOnly ? 2 : 1);
    // Every error must be the message about a name the stick does not accept.
    for (const int code : recorder.Errors)
        QVERIFY2(GetArkErrorMessage(code).contains("does not accept the name"),
                 qPrintable(GetArkErrorMessage(code)));
    // Remounts the image, so times are read back as the stick stores them.
    QVERIFY2(stick.PlugAgain(&reason), qPrintable(reason));
    QCOMPARE(TreeOf(d), asciiOnly ? QStringList({"Album/", "Album/ok.mp3"})
                                  : QStringList({"Album/", "Album/ok.mp3", "Café.mp3"}));
    QCOMPARE(QFileInfo(d + "/Album/ok.mp3").lastModified().toSecsSinceEpoch(), taken);
    // The folder keeps its time too, even though files were named inside it.
    QCOMPARE(QFileInfo(d + "/Album").lastModified().toSecsSinceEpoch(), taken);
}

// Runs the tests under a core application with no GUI. The moc output is included because the
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_KVArkLib)
#include "tst_KVArkLib.moc"
