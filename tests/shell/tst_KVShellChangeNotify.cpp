#include "shell/KVFileTypes.h"
#include "shell/KVShellChangeNotify.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"
#include "support/KVTestWork.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Kvshellchangenotify;

namespace {

class TFakeTimer;

// A clock the test moves by hand; due timers fire in time order.
struct TFakeClock
{
    qint64 Now = 0;
    std::vector<TFakeTimer *> Timers;
    void AdvanceTo(qint64 End);
};

class TFakeTimer : public TKVChangeTimer
{
public:
    explicit TFakeTimer(TFakeClock &Clock) : FClock(Clock) { FClock.Timers.push_back(this); }
    ~TFakeTimer() override { std::erase(FClock.Timers, this); }
    void Start(int Interval) override
    {
        Due = FClock.Now + Interval;
        Running = true;
    }
    void Stop() override { Running = false; }
    bool IsActive() const override { return Running; }
    qint64 Due = 0;
    bool Running = false;

private:
    TFakeClock &FClock;
};

void TFakeClock::AdvanceTo(qint64 End)
{
    for (;;) {
        TFakeTimer *next = nullptr;
        for (TFakeTimer *t : Timers)
            if (t->Running && t->Due <= End && (!next || t->Due < next->Due)) next = t;
        if (!next) break;
        Now = next->Due;
        next->Running = false;
        if (auto call = next->OnTimer) call(); // may free the timer
    }
    Now = End;
}

// A monitor on a fake clock that records the times of its reports.
struct TClockedMonitor
{
    TFakeClock Clock;
    TKVShellChangeNotify Monitor;
    QList<qint64> Reports;
    TClockedMonitor()
    {
        Monitor.TimerFactory = [this] { return std::make_unique<TFakeTimer>(Clock); };
        Monitor.OnChange = [this](TKVShellChangeNotify *) { Reports << Clock.Now; };
    }
    void ChangeAt(qint64 At)
    {
        Clock.AdvanceTo(At);
        Monitor.ThreadNotification();
    }
};

bool WriteFile(const QString &Path, const QByteArray &Data = "x")
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Data) == Data.size();
}

// A change to the disk as another program makes it: "rmdir" or "umount" of the path given,
// "rename" of it to the second path, or "create" of a new file there. Answers "done", or why not.
KV_TEST_WORK(changeTheDisk)
{
    const QByteArray how = Args.value(0), path = Args.value(1);
    bool done = false;
    if (how == "rmdir") {
        done = ::rmdir(path.constData()) == 0;
    } else if (how == "rename") {
        done = ::rename(path.constData(), Args.value(2).constData()) == 0;
    } else if (how == "umount") {
        done = ::umount2(path.constData(), 0) == 0;
    } else if (how == "create") {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        done = fd >= 0 && ::close(fd) == 0;
    }
    return done ? QByteArray("done") : how + ": " + std::strerror(errno);
}

// Another program changing the disk: the change runs in a program of its own, which ends.
QByteArray ByOtherProcess(const QByteArrayList &Change)
{
    const TKVWorkDone done = KVRunWork("changeTheDisk", Change);
    return done.Answered ? done.Answer : done.Output.toLocal8Bit();
}

} // namespace

class tst_KVShellChangeNotify : public QObject
{
    Q_OBJECT
private slots:
    void coalescing_data();
    void coalescing();
    void triggerAndClear();
    void activation();
    void folderIdentity();
    void inotifyRun();
    void handlerMovesOrFreesMonitor();
    void nestedReportThenMoveOrFree_data();
    void nestedReportThenMoveOrFree();
    void endOfFolderIsReported_data();
    void endOfFolderIsReported();
    void folderNameNotUtf8IsWatched();
    void largeFolderWatchedAtOnce_data();
    void largeFolderWatchedAtOnce();
};

void tst_KVShellChangeNotify::coalescing_data()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QList<qint64>>("changes");
    QTest::addColumn<QList<qint64>>("reports");

    QList<qint64> burst;
    for (int i = 0; i < 10; ++i)
        burst << i * 100;
    QTest::newRow("ten quick changes, one report after the last") << 1500 << burst << QList<qint64>{2400};

    // First change creates the timer, the next 20 restart it, later ones leave it running;
    // the change after the report starts a fresh count.
    QList<qint64> steady;
    for (int i = 0; i <= 25; ++i)
        steady << i * 1000;
    QTest::newRow("steady changes, report held at most 20 restarts")
        << 1500 << steady << QList<qint64>{21500, 26500};

    QTest::newRow("two bursts") << 1500 << QList<qint64>{0, 100, 5000} << QList<qint64>{1600, 6500};
    QTest::newRow("delay 0 reports each change") << 0 << QList<qint64>{0, 10, 20} << QList<qint64>{0, 10, 20};
}

void tst_KVShellChangeNotify::coalescing()
{
    QFETCH(int, delay);
    QFETCH(QList<qint64>, changes);
    QFETCH(QList<qint64>, reports);
    TClockedMonitor m;
    m.Monitor.Delay = delay;
    for (qint64 at : changes)
        m.ChangeAt(at);
    m.Clock.AdvanceTo(100000);
    QCOMPARE(m.Reports, reports);
    QVERIFY(!m.Monitor.GetCounting());
}

void tst_KVShellChangeNotify::triggerAndClear()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TClockedMonitor m;
    m.Monitor.SetFolder(dir.path());
    m.Monitor.SetActive(true);
    QVERIFY(m.Monitor.Active());

    // Pending: Trigger fires it now, and only once.
    m.ChangeAt(0);
    QVERIFY(m.Monitor.GetCounting());
    m.Clock.AdvanceTo(500);
    m.Monitor.Trigger();
    QCOMPARE(m.Reports, QList<qint64>{500});
    m.Clock.AdvanceTo(5000);
    QCOMPARE(m.Reports.size(), 1);

    // None pending: the next change reports at once, the one after is delayed again.
    m.Monitor.Trigger();
    m.ChangeAt(6000);
    m.ChangeAt(6100);
    m.Clock.AdvanceTo(10000);
    QCOMPARE(m.Reports, (QList<qint64>{500, 6000, 7600}));

    // Clear drops a pending report; with none pending it does nothing.
    m.ChangeAt(11000);
    m.Monitor.Clear();
    QVERIFY(!m.Monitor.GetCounting());
    m.Monitor.Clear();
    m.Clock.AdvanceTo(20000);
    QCOMPARE(m.Reports.size(), 3);

    // Switching off keeps a pending report; Trigger then only arms the next change.
    m.ChangeAt(21000);
    m.Monitor.SetActive(false);
    m.Monitor.Trigger();
    QCOMPARE(m.Reports.size(), 3);
    m.Clock.AdvanceTo(23000);
    QCOMPARE(m.Reports.last(), qint64(22500));
}

void tst_KVShellChangeNotify::activation()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TKVShellChangeNotify m;

    // Missing folder, or a file in place of a folder: stays inactive without a word.
    m.SetFolder(dir.filePath("gone"));
    m.SetActive(true);
    QVERIFY(!m.Active());
    QVERIFY(WriteFile(dir.filePath("plain")));
    m.SetFolder(dir.filePath("plain"));
    m.SetActive(true);
    QVERIFY(!m.Active());

    m.SetFolder(dir.path());
    m.SetActive(true);
    QVERIFY(m.Active());

    // Locked: assigning Active changes nothing either way.
    m.Locked = true;
    m.SetActive(false);
    QVERIFY(m.Active());
    m.Locked = false;
    m.SetActive(false);
    QVERIFY(!m.Active());
    m.Locked = true;
    m.SetActive(true);
    QVERIFY(!m.Active());

    // Re-pointing while inactive keeps it inactive.
    m.Locked = false;
    m.SetFolder(QDir::tempPath());
    QVERIFY(!m.Active());
}

// The same path keeps the watcher (an armed Trigger survives); another letter case is another
// folder on Linux and re-points it (which disarms Trigger).
void tst_KVShellChangeNotify::folderIdentity()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("Docs") && QDir(dir.path()).mkdir("docs"));
    TClockedMonitor m;
    m.Monitor.SetFolder(dir.filePath("Docs"));
    m.Monitor.SetActive(true);

    m.Monitor.Trigger();
    m.Monitor.SetFolder(dir.filePath("Docs"));
    m.ChangeAt(100);
    QCOMPARE(m.Reports, QList<qint64>{100});

    m.Monitor.Trigger();
    m.Monitor.SetFolder(dir.filePath("docs"));
    QVERIFY(m.Monitor.Active());
    m.ChangeAt(200);
    QCOMPARE(m.Reports.size(), 1);
    m.Clock.AdvanceTo(5000);
    QCOMPARE(m.Reports, (QList<qint64>{100, 1700}));
}

void tst_KVShellChangeNotify::inotifyRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    QVERIFY(root.mkpath("watched/sub") && root.mkpath("other"));
    const QString watched = root.filePath("watched");

    TKVShellChangeNotify m;
    int reports = 0;
    m.OnChange = [&](TKVShellChangeNotify *Sender) {
        QCOMPARE(Sender, &m);
        ++reports;
    };
    m.Delay = 100;
    m.SetFolder(watched);
    m.SetActive(true);
    QVERIFY(m.Active());

    // Three files in a row: one coalesced report.
    for (int i = 0; i < 3; ++i)
        QVERIFY(WriteFile(watched + QStringLiteral("/f%1.txt").arg(i)));
    KV_TRY_COMPARE(reports, 1);
    QTest::qWait(300);
    QCOMPARE(reports, 1);

    // The default filter leaves out permission changes and the inside of sub-folders.
    QVERIFY(::chmod(QFile::encodeName(watched + "/f0.txt").constData(), 0600) == 0);
    QVERIFY(WriteFile(watched + "/sub/inner.txt"));
    QTest::qWait(300);
    QCOMPARE(reports, 1);

    // The whole subtree, including a folder made after the watch began.
    m.SetSubFolder(true);
    QVERIFY(root.mkpath("watched/sub/new"));
    KV_TRY_COMPARE(reports, 2);
    QTest::qWait(100);
    QVERIFY(WriteFile(watched + "/sub/new/deep.txt"));
    KV_TRY_COMPARE(reports, 3);

    // A change seen by a watcher that is dropped before it could report is never delivered.
    m.Delay = 0;
    QVERIFY(WriteFile(watched + "/late.txt"));
    m.SetFolder(root.filePath("other"));
    QTest::qWait(300);
    QCOMPARE(reports, 3);

    // Deleting the watched folder ends the watch with one report; a folder made again under the
    // same name is not watched.
    m.SetSubFolder(false);
    QVERIFY(root.mkpath("doomed"));
    m.SetFolder(root.filePath("doomed"));
    QVERIFY(m.Active());
    QVERIFY(root.rmdir("doomed"));
    KV_TRY_COMPARE(reports, 4);
    QVERIFY(root.mkpath("doomed"));
    QVERIFY(WriteFile(root.filePath("doomed/again.txt")));
    QTest::qWait(300);
    QCOMPARE(reports, 4);
}

// A report handler may re-point the monitor or free it while the watcher is delivering.
void tst_KVShellChangeNotify::handlerMovesOrFreesMonitor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    QVERIFY(root.mkpath("a") && root.mkpath("b"));

    TKVShellChangeNotify mover;
    mover.Delay = 0;
    int moved = 0;
    mover.OnChange = [&](TKVShellChangeNotify *Sender) {
        ++moved;
        Sender->SetFolder(root.filePath(moved % 2 ? "b" : "a"));
    };
    mover.SetFolder(root.filePath("a"));
    mover.SetActive(true);
    QVERIFY(WriteFile(root.filePath("a/1")));
    KV_TRY_COMPARE(moved, 1);
    QCOMPARE(mover.Folder(), root.filePath("b"));
    QVERIFY(WriteFile(root.filePath("b/2")));
    KV_TRY_COMPARE(moved, 2);

    auto owned = std::make_unique<TKVShellChangeNotify>();
    owned->Delay = 0;
    bool freed = false;
    owned->OnChange = [&](TKVShellChangeNotify *) {
        owned.reset();
        freed = true;
    };
    owned->SetFolder(root.filePath("b"));
    owned->SetActive(true);
    QVERIFY(WriteFile(root.filePath("b/3")));
    KV_TRY_VERIFY(freed);
    QTest::qWait(100);
}

void tst_KVShellChangeNotify::nestedReportThenMoveOrFree_data()
{
    QTest::addColumn<bool>("free");
    QTest::newRow("re-pointed") << false;
    QTest::newRow("freed") << true;
}

// A handler that shows a message box runs an event loop; the folder changes again meanwhile and
// reports from inside it. Afterwards the outer handler lets go of the watcher.
void tst_KVShellChangeNotify::nestedReportThenMoveOrFree()
{
    QFETCH(bool, free);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir root(dir.path());
    QVERIFY(root.mkpath("a") && root.mkpath("b"));

    auto monitor = std::make_unique<TKVShellChangeNotify>();
    monitor->Delay = 0;
    int depth = 0;
    int reports = 0;
    int nested = 0;
    monitor->OnChange = [&](TKVShellChangeNotify *Sender) {
        ++reports;
        if (depth > 0) ++nested;
        if (depth > 0 || reports > 1) return;
        ++depth;
        QVERIFY(WriteFile(root.filePath("a/again")));
        KVWaitWhileProgress([&] { return nested > 0; });
        --depth;
        if (free)
            monitor.reset();
        else
            Sender->SetFolder(root.filePath("b"));
    };
    monitor->SetFolder(root.filePath("a"));
    monitor->SetActive(true);
    QVERIFY(WriteFile(root.filePath("a/1")));
    KV_TRY_VERIFY(reports >= 1 && depth == 0);
    QCOMPARE(nested, 1);
    QTest::qWait(50);
    if (!free) {
        // The re-pointed monitor still reports from its new folder.
        const int before = reports;
        QVERIFY(WriteFile(root.filePath("b/2")));
        KV_TRY_VERIFY(reports > before);
    }
}

void tst_KVShellChangeNotify::endOfFolderIsReported_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("moved away") << "moved";
    QTest::newRow("unmounted") << "unmounted";
}

// The owner shows the folder: when another program takes the folder itself away, it must hear of it
// to leave it. Changes inside a folder moved away are no business of the old path.
void tst_KVShellChangeNotify::endOfFolderIsReported()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shown = dir.filePath("shown");
    QVERIFY(QDir().mkpath(shown));
    QString why;
    if (how == "unmounted" && !KVMountTmpfs(shown, &why)) QSKIP(qPrintable(why));

    TKVShellChangeNotify m;
    m.Delay = 50;
    int reports = 0;
    m.OnChange = [&](TKVShellChangeNotify *) { ++reports; };
    m.SetFolder(shown);
    m.SetActive(true);
    QVERIFY(m.Active());

    const QByteArray path = QFile::encodeName(shown);
    const QByteArray away = QFile::encodeName(dir.filePath("away"));
    const QByteArray change = how == "deleted" ? "rmdir" : how == "moved" ? "rename" : "umount";
    QCOMPARE(ByOtherProcess({change, path, away}), QByteArray("done"));
    KV_TRY_COMPARE(reports, 1);
    QTest::qWait(200);
    QCOMPARE(reports, 1);
}

// A folder whose name is not UTF-8 is watched like any other.
void tst_KVShellChangeNotify::folderNameNotUtf8IsWatched()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9 \xff";
    QCOMPARE(::mkdir(bytes.constData(), 0755), 0);
    const QString folder = KVDecodeName(bytes);

    TKVShellChangeNotify m;
    m.Delay = 0;
    int reports = 0;
    m.OnChange = [&](TKVShellChangeNotify *) { ++reports; };
    m.SetFolder(folder);
    m.SetActive(true);
    QVERIFY(m.Active());
    const QByteArray file = bytes + "/new.txt";
    QCOMPARE(ByOtherProcess({"create", file}), QByteArray("done"));
    KV_TRY_COMPARE(reports, 1);
}

void tst_KVShellChangeNotify::largeFolderWatchedAtOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a file made at once is heard") << "made";
    QTest::newRow("freed at once") << "freed";
    QTest::newRow("moved to a small folder at once") << "moved";
}

// A folder too large to start watching on the interface thread is watched from another: a change
// made right after the monitor is pointed at it is still heard, and a monitor freed or moved
// meanwhile hears nothing more of it.
void tst_KVShellChangeNotify::largeFolderWatchedAtOnce()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString large = dir.filePath("large"), small = dir.filePath("small");
    QVERIFY(QDir().mkpath(large) && QDir().mkpath(small));
    // Long names: a few thousand of them make the folder itself large on any file system.
    const QString stem(200, QLatin1Char('n'));
    struct stat st;
    for (int i = 0; i < 40000; ++i) {
        if (i % 256 == 0 && ::stat(QFile::encodeName(large).constData(), &st) == 0 && st.st_size > 512 * 1024)
            break;
        QVERIFY(WriteFile(large + QStringLiteral("/%1%2").arg(stem).arg(i)));
    }

    auto m = std::make_unique<TKVShellChangeNotify>();
    m->Delay = 0;
    int reports = 0;
    m->OnChange = [&](TKVShellChangeNotify *) { ++reports; };
    m->SetFolder(large);
    m->SetActive(true);
    QVERIFY(m->Active());
    if (how == "freed") m.reset();
    if (how == "moved") m->SetFolder(small);
    QVERIFY(WriteFile(large + "/new.txt"));
    if (how == "made") {
        KV_TRY_VERIFY(reports >= 1);
        // Once watched, it reports as any folder does.
        QTest::qWait(200);
        const int before = reports;
        QVERIFY(WriteFile(large + "/newer.txt"));
        KV_TRY_VERIFY(reports > before);
        return;
    }
    QTest::qWait(500);
    QCOMPARE(reports, 0);
    if (how == "moved") {
        QVERIFY(WriteFile(small + "/here.txt"));
        KV_TRY_COMPARE(reports, 1);
    }
}

QTEST_GUILESS_MAIN(tst_KVShellChangeNotify)
#include "tst_KVShellChangeNotify.moc"
