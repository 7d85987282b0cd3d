#include "operations/KVFileOperation.h"
#include "operations/KVFolderWalk.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestChild.h"
#include "support/KVTestFiles.h"
#include "support/KVTestJob.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Korvabine;

namespace {

bool walkTestExists(const QString &Path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0;
}

// Top with Depth folders "d" below it.
QString chainBelow(const QString &Top, int Depth)
{
    return Top + QStringLiteral("/d").repeated(Depth);
}

QStringList walkTestEntries(const QString &Folder)
{
    QStringList names =
        QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The highest descriptor this process has open.
int highestDescriptor()
{
    int highest = 2;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        highest = std::max(highest, name.toInt());
    return highest;
}

// The Trash of the running test: XDG_DATA_HOME points at Data until the end of the scope.
struct TTrashHome
{
    QByteArray Old = qgetenv("XDG_DATA_HOME");
    explicit TTrashHome(const QString &Data)
    {
        QDir().mkpath(Data);
        qputenv("XDG_DATA_HOME", QFile::encodeName(Data));
    }
    ~TTrashHome()
    {
        if (Old.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", Old);
    }
};

// A whole file by the bytes of its path, which need not be UTF-8; "<missing>" when it cannot be read.
QByteArray walkTestRead(const QByteArray &Path)
{
    const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool walkTestWrite(const QByteArray &Path, const QByteArray &Bytes)
{
    QDir().mkpath(QFile::decodeName(Path.left(Path.lastIndexOf('/'))));
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, Bytes.constData(), size_t(Bytes.size())) == Bytes.size();
    if (fd >= 0) ::close(fd);
    return written;
}

// What a Trash folder holds: each entry of its "files" by name (as the system spells it), with the
// path its info file gives as its origin ("<no info>" without one, "<bad info>" when the info file
// is not as the trash standard writes it), and the info files that have no entry.
struct TTrashed
{
    QMap<QByteArray, QByteArray> Origins;
    QList<QByteArray> InfoOnly;
};

QList<QByteArray> walkTestNames(const QString &Folder)
{
    std::vector<TKVDirEntry> entries;
    KVListFolder(Folder, entries);
    QList<QByteArray> names;
    for (const TKVDirEntry &e : entries)
        names << KVEncodeName(e.Name);
    return names;
}

TTrashed readTrash(const QString &Trash)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$"));
    TTrashed trashed;
    const QByteArray files = KVEncodeName(Trash) + "/files/";
    const QByteArray info = KVEncodeName(Trash) + "/info/";
    for (const QByteArray &name : walkTestNames(Trash + QStringLiteral("/files"))) {
        const QByteArray text = walkTestRead(info + name + ".trashinfo");
        const QRegularExpressionMatch m = form.match(QString::fromLatin1(text));
        trashed.Origins[name] = text == "<missing>" ? QByteArray("<no info>")
                                : m.hasMatch() ? QByteArray::fromPercentEncoding(m.captured(1).toLatin1())
                                               : QByteArray("<bad info>");
    }
    for (const QByteArray &name : walkTestNames(Trash + QStringLiteral("/info"))) {
        struct stat st;
        if (!name.endsWith(".trashinfo") || ::lstat((files + name.chopped(10)).constData(), &st) != 0)
            trashed.InfoOnly << name;
    }
    return trashed;
}

bool walkTestIsLinkTo(const QString &Path, const QByteArray &Target)
{
    char buffer[256];
    const ssize_t n = ::readlink(KVEncodeName(Path).constData(), buffer, sizeof buffer);
    return n >= 0 && QByteArray(buffer, n) == Target;
}

QList<int> walkTestErrorCodes(const TKVScriptedAsker &Asker)
{
    QList<int> codes;
    for (const TKVAskRequest &r : Asker.Requests())
        if (r.Kind == TKVAskKind::ErrorContinue && !r.Data.value("ask").toBool())
            codes << r.Data.value("code").toInt();
    return codes;
}

} // namespace

class tst_KVFolderWalk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void folderSwappedForALinkIsNeverFollowed_data();
    void folderSwappedForALinkIsNeverFollowed();
    void treeOfAnyDepthGoesThroughFewDescriptors();
    void trashTakesWhatTheWalkHoldsNotWhereItsPathLeads();
    void trashOnAnotherFileSystem_data();
    void trashOnAnotherFileSystem();
    void trashNeverTakesOverANameItHolds();

private:
    QTemporaryDir FDir;
    QString Root() const { return KVTestChild::InChild() ? KVTestChild::Folder() : FDir.path(); }
    QString P(const QString &Rel) const { return Root() + QLatin1Char('/') + Rel; }
};

void tst_KVFolderWalk::init()
{
    // A child works in its parent's folder, made ready by the parent.
    if (KVTestChild::InChild()) return;
    QVERIFY(FDir.isValid());
    RemoveDirectoryRecursive(FDir.path(), true);
    QDir().mkpath(FDir.path());
}

void tst_KVFolderWalk::folderSwappedForALinkIsNeverFollowed_data()
{
    QTest::addColumn<int>("swapped");    // how deep the folder that gives way to a link lies
    QTest::addColumn<bool>("outOfTree"); // it is moved out of the tree, not aside in its parent
    QTest::addColumn<int>("options");
    QTest::newRow("5 deep") << 5 << false << 0;
    QTest::newRow("66 deep") << 66 << false << 0;
    QTest::newRow("70 deep, the bottom") << 70 << false << 0;
    // Past the folders a walk holds open it climbs back by "..": from a folder moved away that
    // leads elsewhere.
    QTest::newRow("7 deep, out of the tree") << 7 << true << 0;
    QTest::newRow("shredding, 5 deep") << 5 << false << int(ofShred);
    QTest::newRow("to the Trash, 66 deep") << 66 << false << int(ofRecycle);
}

void tst_KVFolderWalk::folderSwappedForALinkIsNeverFollowed()
{
    // A tree far deeper than the walk holds folders open; while its bottom files go, a folder of it
    // is moved away and a link to a folder outside, holding the same names, takes its name. The
    // walk goes on in the folders it opened, never through the link, and never by a name looked up
    // from where it should be.
    QFETCH(int, swapped);
    QFETCH(bool, outOfTree);
    QFETCH(int, options);
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(P("xdg")));
    const auto restore = qScopeGuard([&] {
        if (oldData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldData);
    });
    QVERIFY(QDir().mkpath(P("xdg")));
    constexpr int depth = 70;
    const QStringList names = {"f0", "f1", "f2", "f3", "f4", "f5"};
    const QString bottom = chainBelow(P("tree"), depth);
    const QString above = chainBelow(P("tree"), swapped - 1);
    const QString outside = chainBelow(P("outside"), depth - swapped);
    const QString moved = outOfTree ? P("elsewhere/d") : above + QStringLiteral("/aside");
    for (const QString &name : names) {
        QVERIFY(KVWriteTestFile(bottom + QLatin1Char('/') + name, "tree"));
        QVERIFY(KVWriteTestFile(outside + QLatin1Char('/') + name, "keep"));
        // Beside the moved folder, and beside where it goes: names its parent's listing still holds.
        QVERIFY(KVWriteTestFile(above + QStringLiteral("/g") + name, "tree"));
        if (outOfTree) QVERIFY(KVWriteTestFile(P("elsewhere/g") + name, "keep"));
    }
    TKVTestJob job(otDelete, {P("tree")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm | options);
    bool done = false;
    job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &Source, const QString &) {
        if (done || !Source.startsWith(bottom + QLatin1Char('/'))) return;
        const QString at = chainBelow(P("tree"), swapped);
        done = ::rename(QFile::encodeName(at).constData(), QFile::encodeName(moved).constData()) == 0 &&
               ::symlink(QFile::encodeName(P("outside")).constData(), QFile::encodeName(at).constData()) == 0;
    };
    QVERIFY(job.Run());
    QVERIFY(done);
    for (const QString &name : names) {
        QCOMPARE(KVReadTestFile(outside + QLatin1Char('/') + name), QByteArray("keep"));
        if (outOfTree) QCOMPARE(KVReadTestFile(P("elsewhere/g") + name), QByteArray("keep"));
    }
    // What the walk held went, wherever it was moved; to the Trash too, from the folder it holds.
    // The link stays, and the failure is told.
    QCOMPARE(walkTestEntries(moved), QStringList());
    if (options == ofRecycle) {
        const QStringList trashed = walkTestEntries(P("xdg/Trash/files"));
        QCOMPARE(trashed.size(), names.size() * 2);
        for (const QString &name : trashed)
            QCOMPARE(KVReadTestFile(P("xdg/Trash/files/") + name), QByteArray("tree"));
    }
    QVERIFY(QFileInfo(chainBelow(P("tree"), swapped)).isSymLink());
    QVERIFY(job.Result(0) > 0);
}

void tst_KVFolderWalk::treeOfAnyDepthGoesThroughFewDescriptors()
{
    // Deeper than a walk by recursion gets on a thread's stack, with paths far past what the system
    // takes in one call, and with far fewer descriptors to spare than there are levels: all of it
    // goes.
    constexpr int levels = 12000;
    constexpr int filesEvery = 1000;
    QVERIFY(QDir().mkpath(P("deep")));
    int fd = ::open(QFile::encodeName(P("deep")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        const int next =
            ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        if (fd >= 0 && i % filesEvery == 0) ::close(::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    QVERIFY(fd >= 0);
    ::close(fd);
    struct rlimit old;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &old); });
    struct rlimit few = old;
    few.rlim_cur = rlim_t(highestDescriptor() + 200);
    QVERIFY(few.rlim_cur < rlim_t(levels) && few.rlim_cur <= old.rlim_cur);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    TKVTestJob job(otDelete, {P("deep")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(job.Op.Counter().FTotalCount, (levels + filesEvery - 1) / filesEvery);
    QVERIFY(!walkTestExists(P("deep")));
}

void tst_KVFolderWalk::trashTakesWhatTheWalkHoldsNotWhereItsPathLeads()
{
    // The tree's deepest folder holds 150 files. While they go to the Trash, another program keeps
    // exchanging that folder with a link to an outside folder holding files of the same names. Each
    // file goes from the folder the walk holds: nothing from outside, every info file names where
    // its file was, and none is left without its file. Several rounds, so the race is met.
    constexpr int count = 150;
    constexpr int rounds = 3;
    const TTrashHome home(P("xdg"));
    const QString deep = P("tree/a/b/c");
    const QByteArray deepBytes = QFile::encodeName(deep);
    const QByteArray swapBytes = QFile::encodeName(P("swap/c"));
    for (int round = 0; round < rounds; ++round) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY(
                KVWriteTestFile(deep + QLatin1Char('/') + names.last(), "tree " + names.last().toLatin1()));
            QVERIFY(KVWriteTestFile(P("outside/") + names.last(), "outside"));
        }
        QVERIFY(QDir().mkpath(P("swap")) && QFile::link(P("outside"), P("swap/c")));
        std::atomic<bool> go{false}, stop{false};
        std::atomic<int> exchanges{0};
        std::thread other([&] {
            while (!stop) {
                if (!go)
                    std::this_thread::yield();
                else if (::renameat2(AT_FDCWD, deepBytes.constData(), AT_FDCWD, swapBytes.constData(),
                                     RENAME_EXCHANGE) == 0)
                    ++exchanges;
            }
        });
        TKVTestJob job(otDelete, {P("tree")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm | ofRecycle);
        // Once the walk is in the deepest folder.
        job.Op.OnBeforeFile = [&](TKVFileOperation *, const QString &, const QString &) { go = true; };
        const bool ran = job.Run();
        stop = true;
        other.join();
        QVERIFY(ran);
        QVERIFY(exchanges > 0);

        for (const QString &name : names)
            QCOMPARE(KVReadTestFile(P("outside/") + name), QByteArray("outside"));
        const TTrashed trashed = readTrash(P("xdg/Trash"));
        QCOMPARE(trashed.InfoOnly, QList<QByteArray>());
        QCOMPARE(trashed.Origins.size(), count);
        for (auto it = trashed.Origins.cbegin(); it != trashed.Origins.cend(); ++it) {
            const QByteArray bytes = walkTestRead(QFile::encodeName(P("xdg/Trash/files/")) + it.key());
            QVERIFY2(bytes.startsWith("tree "), it.key().constData());
            QCOMPARE(it.value(), deepBytes + '/' + bytes.mid(5));
        }
        for (const QString &folder : {P("tree"), P("swap"), P("outside"), P("xdg/Trash")})
            RemoveDirectoryRecursive(folder, true);
    }
}

void tst_KVFolderWalk::trashOnAnotherFileSystem_data()
{
    // What the top of the tree's own file system holds, and the trash below it the files go to;
    // none: no Trash can take them, they stay, and the user is told why.
    const QString own = QStringLiteral(".Trash-%1").arg(::getuid());
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("trash");
    QTest::addColumn<int>("error");
    QTest::newRow("nothing yet: the user's own is made") << QString() << own << 0;
    QTest::newRow("a shared sticky .Trash") << "sticky" << QStringLiteral(".Trash/%1").arg(::getuid()) << 0;
    QTest::newRow("a .Trash that is not sticky") << "not sticky" << own << 0;
    // A link in its place is no Trash of the user's, and the drive has no other: the drive's
    // reason is told, not that the files cannot move to the home trash on another file system.
    QTest::newRow("the user's own is a link") << "link" << QString() << int(KVError::AccessDenied);
    // No room for the info files: a file without one could not be put back.
    QTest::newRow("the disk is full") << "full" << QString() << int(KVError::DiskFull);
}

void tst_KVFolderWalk::trashOnAnotherFileSystem()
{
    QFETCH(QString, top);
    QFETCH(QString, trash);
    QFETCH(int, error);
    if (!KVTestChild::InChild()) {
        KV_VERIFY_CHILD(KVTestChild::Run(KVTestChild::wMounts, FDir.path()));
        return;
    }
    // The home trash lies elsewhere; the tree on a small file system of its own.
    const TTrashHome home(P("xdg"));
    const QString mnt = P("mnt");
    QVERIFY(QDir().mkpath(mnt));
    QString reason;
    if (!KVTestChild::Mount("tmpfs", mnt, "tmpfs", "size=1m", 0, &reason)) QSKIP(qPrintable(reason));
    const QString own = QStringLiteral("/.Trash-%1").arg(::getuid());
    if (top == QLatin1String("sticky") || top == QLatin1String("not sticky")) {
        QVERIFY(QDir().mkpath(mnt + "/.Trash"));
        QCOMPARE(::chmod(QFile::encodeName(mnt + "/.Trash").constData(), top == "sticky" ? 01777 : 0777), 0);
    } else if (top == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(mnt + "/elsewhere"));
        QVERIFY(QFile::link(mnt + "/elsewhere", mnt + own));
    }
    QVERIFY(KVWriteTestFile(mnt + "/tree/sub/one", "one"));
    QVERIFY(KVWriteTestFile(mnt + "/tree/two", "two"));
    if (top == QLatin1String("full")) {
        QVERIFY(QDir().mkpath(mnt + own + "/files") && QDir().mkpath(mnt + own + "/info"));
        const int fd =
            ::open(QFile::encodeName(mnt + "/filler").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }
    TKVTestJob job(otDelete, {mnt + "/tree"}, ofNoAskContinue | ofNoDelConfirm | ofRecycle);
    job.Asker.SetFallback({1, QString(), false});
    QVERIFY(job.Run());
    if (trash.isEmpty()) {
        // The files stay, the user is told, and no Trash holds anything of them.
        QCOMPARE(KVReadTestFile(mnt + "/tree/sub/one"), QByteArray("one"));
        QCOMPARE(KVReadTestFile(mnt + "/tree/two"), QByteArray("two"));
        QVERIFY(job.Result(0) > 0);
        QCOMPARE(walkTestErrorCodes(job.Asker).first(), error);
        QCOMPARE(walkTestEntries(mnt + "/elsewhere"), QStringList());
        for (const QString &trashed : {P("xdg/Trash"), mnt + own})
            for (const QString &folder : {trashed + "/files", trashed + "/info"})
                QCOMPARE(walkTestNames(folder), QList<QByteArray>());
        return;
    }
    QCOMPARE(job.Result(0), 0);
    QCOMPARE(walkTestErrorCodes(job.Asker), QList<int>());
    QVERIFY(!walkTestExists(mnt + "/tree"));
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(mnt + QLatin1Char('/') + trash).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) == 0700);
    const TTrashed trashed = readTrash(mnt + QLatin1Char('/') + trash);
    QCOMPARE(trashed.InfoOnly, QList<QByteArray>());
    // A drive's own Trash names each file below the drive's top.
    const QMap<QByteArray, QByteArray> expected{{"one", "tree/sub/one"}, {"two", "tree/two"}};
    QCOMPARE(trashed.Origins, expected);
    QCOMPARE(KVReadTestFile(mnt + QLatin1Char('/') + trash + "/files/one"), QByteArray("one"));
    QVERIFY(!walkTestExists(P("xdg/Trash/files/one")) && !walkTestExists(P("xdg/Trash/files/two")));
}

void tst_KVFolderWalk::trashNeverTakesOverANameItHolds()
{
    // The Trash already holds an "f" with its info file, a link "g" (to nowhere) whose info file
    // is gone, and an info file "h" whose entry is gone. The tree's f, g and h get other names there;
    // nothing the Trash held is replaced. A name that is not UTF-8 goes too, its bytes in its info.
    const TTrashHome home(P("xdg"));
    QVERIFY(KVWriteTestFile(P("xdg/Trash/files/f"), "trashed before"));
    QVERIFY(KVWriteTestFile(P("xdg/Trash/info/f.trashinfo"), "f's info"));
    QVERIFY(KVWriteTestFile(P("xdg/Trash/info/h.trashinfo"), "h's info"));
    QCOMPARE(::symlink("nowhere", QFile::encodeName(P("xdg/Trash/files/g")).constData()), 0);
    const QByteArray tree = QFile::encodeName(P("tree"));
    const QByteArray raw = "r\xff s";
    for (const QByteArray &name : {QByteArray("f"), QByteArray("g"), QByteArray("h"), raw})
        QVERIFY(walkTestWrite(tree + '/' + name, "tree " + name));
    TKVTestJob job(otDelete, {P("tree")}, ofNoAskContinue | ofNoErrorBox | ofNoDelConfirm | ofRecycle);
    QVERIFY(job.Run());
    QCOMPARE(job.Result(0), 0);
    QVERIFY(!walkTestExists(P("tree")));

    QCOMPARE(KVReadTestFile(P("xdg/Trash/files/f")), QByteArray("trashed before"));
    QCOMPARE(KVReadTestFile(P("xdg/Trash/info/f.trashinfo")), QByteArray("f's info"));
    QCOMPARE(KVReadTestFile(P("xdg/Trash/info/h.trashinfo")), QByteArray("h's info"));
    QVERIFY(walkTestIsLinkTo(P("xdg/Trash/files/g"), "nowhere"));
    TTrashed trashed = readTrash(P("xdg/Trash"));
    QCOMPARE(trashed.InfoOnly, QList<QByteArray>{"h.trashinfo"});
    QCOMPARE(trashed.Origins.take("f"), QByteArray("<bad info>"));
    QCOMPARE(trashed.Origins.take("g"), QByteArray("<no info>"));
    QMap<QByteArray, QByteArray> origins;
    for (auto it = trashed.Origins.cbegin(); it != trashed.Origins.cend(); ++it) {
        const QByteArray bytes = walkTestRead(QFile::encodeName(P("xdg/Trash/files/")) + it.key());
        QVERIFY2(bytes.startsWith("tree "), it.key().constData());
        origins[bytes.mid(5)] = it.value();
    }
    const QMap<QByteArray, QByteArray> expected{
        {"f", tree + "/f"}, {"g", tree + "/g"}, {"h", tree + "/h"}, {raw, tree + '/' + raw}};
    QCOMPARE(origins, expected);
}

QTEST_GUILESS_MAIN(tst_KVFolderWalk)
#include "tst_KVFolderWalk.moc"
