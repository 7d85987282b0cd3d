// The library interface: listing, extraction that never leaves the chosen folder, passwords, the
// outside reading tools and ZIP writing.

#include "archive/KVArkLib.h"
#include "support/ArcFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace KVArk;
using F = TFixtureEntry;

// Records the callbacks and answers password questions from a script.
class TRecorder : public IKVArkEvent
{
public:
    QList<QByteArray> Passwords; // answers in order; none left cancels
    int PasswordAsks = 0;
    QList<int> Errors;
    QStringList Started;
    KVArk::TKVArkOverwrite Overwrite = owOverwrite;
    QStringList Asked;

    void OnOpening(const TKVArkEntry *, float, bool &) override {}
    void OnStartFile(const TKVArkEntry &Entry, bool &) override { Started << Entry.Path; }
    void OnProgressFile(float, bool &) override {}
    void OnCompleteFile(const TKVArkEntry &, int) override {}
    void OnError(int Error, const TKVArkEntry *) override { Errors << Error; }
    void OnMultiVolumeFileChanged(const QString &) override {}
    void OnAskOverwrite(const TKVArkEntry &Entry, const QString &, TKVArkOverwrite &Mode) override
    {
        Asked << Entry.Path;
        Mode = Overwrite;
    }
    void OnAskPassword(const TKVArkEntry *, TKVArkPasswordAsk, TKVArkPasswordResult &Result,
                       QByteArray &Password) override
    {
        ++PasswordAsks;
        if (Passwords.isEmpty()) {
            Result = prCancel;
            return;
        }
        Password = Passwords.takeFirst();
        Result = prGoOn;
    }
};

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

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FOut;
    QString FOutside;
};

void tst_KVArkLib::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FOutside = FDir->path() + QStringLiteral("/outside");
    FOut = FDir->path() + QStringLiteral("/box/out");
    QDir().mkpath(FOut);
    QDir().mkpath(FOutside);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir->path() + QStringLiteral("/run")));
    QDir().mkpath(FDir->path() + QStringLiteral("/run"));
    QFile::setPermissions(FDir->path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_KVArkLib::listsFormats_data()
{
    QTest::addColumn<QString>("format");
    for (const char *f : {"zip", "7z", "tar", "tar.gz", "tar.xz"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void tst_KVArkLib::listsFormats()
{
    QFETCH(QString, format);
    const QString path = FDir->path() + QStringLiteral("/a.") + format;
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
        QCOMPARE(bool(e.Attr & 0x10), e.Path == QLatin1String("docs"));
        if (e.Path == QLatin1String("docs/Read Me.txt")) QCOMPARE(e.Size, 5u);
    }
    QVERIFY(lib.ExtractAllTo(FOut));
    QCOMPARE(TreeOf(FOut), QStringList({"docs/", "docs/Read Me.txt", "docs/read me.txt", "ünïcode.txt"}));
    QFile f(FOut + QStringLiteral("/docs/read me.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("other case"));
}

void tst_KVArkLib::timesAfter2038()
{
    const qint64 later = 4102444800; // 2100-01-01
    const QString path = FDir->path() + QStringLiteral("/t.tar");
    QVERIFY(
        MakeArchive(path, QStringLiteral("tar"), {{QStringLiteral("late.txt"), "x", F::File, {}, later}}));
    TKVArkLib lib;
    QVERIFY(lib.Open(path));
    QCOMPARE(lib.GetFileItem(0).Time, KVFileTime::FromUnix(later));
    QVERIFY(lib.ExtractAllTo(FOut));
    QCOMPARE(QFileInfo(FOut + QStringLiteral("/late.txt")).lastModified().toSecsSinceEpoch(), later);
}

void tst_KVArkLib::hostileEntriesAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<std::vector<TFixtureEntry>>("entries");
    QTest::addColumn<QStringList>("kept"); // what lands inside the folder
    const QString outside = QStringLiteral("../../outside");
    QTest::newRow("dot-dot") << "zip"
                             << std::vector<F>{{"../../outside/evil", "x", F::File}, {"ok.txt", "y", F::File}}
                             << QStringList{"ok.txt"};
    QTest::newRow("absolute") << "tar"
                              << std::vector<F>{{"/tmp/kv-absolute-evil", "x", F::File},
                                                {"ok.txt", "y", F::File}}
                              << QStringList{"ok.txt"};
    QTest::newRow("link out") << "tar"
                              << std::vector<F>{{"l", {}, F::Symlink, outside}, {"ok.txt", "y", F::File}}
                              << QStringList{"ok.txt"};
    QTest::newRow("absolute link") << "tar" << std::vector<F>{{"l", {}, F::Symlink, QStringLiteral("/etc")}}
                                   << QStringList{};
    QTest::newRow("file through link")
        << "tar" << std::vector<F>{{"l", {}, F::Symlink, outside}, {"l/evil", "x", F::File}}
        << QStringList{"l/", "l/evil"};
    // Each link alone points inside; together the second leads out.
    QTest::newRow("link chain") << "tar"
                                << std::vector<F>{{"e", {}, F::Symlink, QStringLiteral("s/..")},
                                                  {"s", {}, F::Symlink, QStringLiteral(".")},
                                                  {"e/evil", "x", F::File}}
                                << QStringList{"s"};
    QTest::newRow("hard link out")
        << "tar" << std::vector<F>{{"h", {}, F::Hardlink, QStringLiteral("../../outside/victim")}}
        << QStringList{};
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
    QFile victim(FOutside + QStringLiteral("/victim"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("safe");
    victim.close();
    TKVArkLib lib;
    TRecorder events;
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    const bool ok = lib.ExtractAllTo(FOut);
    const bool hostile = QString::fromLatin1(QTest::currentDataTag()) != QLatin1String("link inside kept");
    QCOMPARE(ok, !hostile);
    QCOMPARE(!lib.GetRefused().isEmpty(), hostile);
    QCOMPARE(TreeOf(FOutside), QStringList{"victim"});
    QCOMPARE(
        TreeOf(FDir->path() + QStringLiteral("/box")).filter(QStringLiteral("evil")),
        QStringList(kept.filter(QStringLiteral("evil"))).replaceInStrings(QRegularExpression("^"), "out/"));
    QCOMPARE(TreeOf(FOut), kept);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kv-absolute-evil")));
    if (hostile) QVERIFY(events.Errors.contains(aeUnsafeEntry));
}

void tst_KVArkLib::noSetIdBits()
{
    const QString path = FDir->path() + QStringLiteral("/m.tar");
    QVERIFY(MakeArchive(path, QStringLiteral("tar"),
                        {{QStringLiteral("run"), "#!", F::File, {}, 1700000000, 06755}}));
    TKVArkLib lib;
    QVERIFY(lib.Open(path));
    QVERIFY(lib.ExtractAllTo(FOut));
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(FOut + QStringLiteral("/run")).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07000, 0u);
    QCOMPARE(st.st_uid, ::getuid());
}

void tst_KVArkLib::wrongPasswordAsksAgain()
{
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    QVERIFY(MakeArchive(path, QStringLiteral("zip"),
                        {{QStringLiteral("secret.txt"), QByteArray(5000, 's'), F::File}}, "right"));
    TKVArkLib lib;
    TRecorder events;
    events.Passwords = {"wrong", "also wrong", "right"};
    lib.SetEvent(&events);
    QVERIFY(lib.Open(path));
    QVERIFY(lib.IsEncryptedArchive());
    QVERIFY(lib.ExtractAllTo(FOut));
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
    QCOMPARE(TreeOf(FOut), QStringList());
}

void tst_KVArkLib::nonAsciiPasswordRoundTrips()
{
    const QByteArray password = QStringLiteral("pässwörd-密码").toUtf8();
    const QString source = FDir->path() + QStringLiteral("/src.txt");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("payload");
    f.close();
    const QString path = FDir->path() + QStringLiteral("/ours.zip");
    TKVArkCompressor compressor;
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
    QCOMPARE(events.PasswordAsks, 1);
    QFile out(FOut + QStringLiteral("/src.txt"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), QByteArray("payload"));
    // 7z reads it with the same bytes: the password is UTF-8 on both sides.
    if (!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("7z"),
                {QStringLiteral("t"), QStringLiteral("-p") + QString::fromUtf8(password), path});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
    }
}

void tst_KVArkLib::notAnArchive_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : {"junk.zip", "junk.egg", "junk.7z", "junk.rar"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void tst_KVArkLib::notAnArchive()
{
    QFETCH(QString, name);
    const QString path = FDir->path() + u'/' + name;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, '\x5a'));
    f.close();
    TKVArkLib lib;
    QVERIFY(!lib.Open(path));
    // Said plainly, never an empty listing.
    QCOMPARE(lib.GetLastError(), int(aeUnsupportedArchive));
    QCOMPARE(lib.GetFileItemCount(), 0);
}

// A stream cut in blocks is decoded by several threads; the bytes must come out in order.
void tst_KVArkLib::xzInManyBlocks()
{
    QByteArray big;
    for (int i = 0; big.size() < (3 << 20); ++i)
        big += QByteArray::number(qint64(i) * 7919) + (i % 13 ? ' ' : '\n');
    const QString tar = FDir->path() + QStringLiteral("/blocks.tar");
    QVERIFY(MakeArchive(
        tar, QStringLiteral("tar"),
        {{QStringLiteral("big.txt"), big, F::File}, {QStringLiteral("small.txt"), "end", F::File}}));
    QCOMPARE(QProcess::execute(QStringLiteral("xz"),
                               {QStringLiteral("-T2"), QStringLiteral("--block-size=65536"), tar}),
             0);
    TKVArkLib lib;
    QVERIFY2(lib.Open(tar + QStringLiteral(".xz")), qPrintable(lib.GetLastErrorText()));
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
    const bool opened = lib.Open(path);
    if (opened) QVERIFY(!lib.ExtractAllTo(FOut));
    QVERIFY(lib.GetLastError() != 0);
    QVERIFY2(!lib.GetLastErrorText().isEmpty(), "no words for the failure");
}

void tst_KVArkLib::arjThroughTool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("arj")).isEmpty()) QSKIP("arj is not installed");
    QDir().mkpath(FDir->path() + QStringLiteral("/src/sub"));
    QFile a(FDir->path() + QStringLiteral("/src/sub/-dash.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("dash");
    a.close();
    const QString path = FDir->path() + QStringLiteral("/t.arj");
    QProcess p;
    p.setWorkingDirectory(FDir->path() + QStringLiteral("/src"));
    p.start(QStringLiteral("arj"), {QStringLiteral("a"), QStringLiteral("-r"), path, QStringLiteral("sub")});
    QVERIFY(p.waitForFinished());
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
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
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-pgood"), QStringLiteral("-mhe=on"),
                                   path, FDir->path() + QStringLiteral("/s.txt")});
    QVERIFY(p.waitForFinished());
    TKVArkLib lib;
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
    TKVArkLib::SetToolProgram(abUnalz, QStringLiteral("/nonexistent/unalz"));
    const QString path = FDir->path() + QStringLiteral("/x.alz");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("ALZ\x01");
    f.close();
    TKVArkLib lib;
    QVERIFY(!lib.Open(path));
    QCOMPARE(lib.GetLastError(), int(aeUnsupportedArchive));
    TKVArkLib::SetToolProgram(abUnalz, QString());
}

QTEST_GUILESS_MAIN(tst_KVArkLib)
#include "tst_KVArkLib.moc"
