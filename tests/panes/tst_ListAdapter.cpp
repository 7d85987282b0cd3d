/*
 * Tests the file-list adapter that routes a pane's path moves, listings and mode switches to one
 * source per mode. A fake source resolves paths against four fixed folders and writes each call
 * into a shared log. The adapter's event hooks write into the same log, so each data row compares
 * the full interleaving of mode, before, source, listing and after events. Other slots check the
 * mode-to-kind tables, the adapter with no source, the registered disk source against a temporary
 * folder, and the drive entries added to a disk listing.
 */
#include "panes/sources/ListAdapter.h"

#include "panes/sources/FileSystemEnumerator.h"

#include "panes/filelist/KVFileList.h"
#include "shell/KVDriveList.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace Kvfilelistview;

namespace {

// A source over a fixed set of folders that logs every call it gets.
class TFakeSource : public TKVFileListEnumerator
{
public:
    // Filter starts at *.* so the log shows what the adapter pushes. FLog is a reference, so the
    // log must outlive the source.
    TFakeSource(QString Name, QStringList &Log) : FName(std::move(Name)), FLog(Log) { Filter = "*.*"; }
    QString Name() const { return FName; }

    bool SetPath(const QString &NewPath) override
    {
        FLog << FName + ".SetPath " + NewPath;
        QString target;
        // From /a/b, .. gives /a. From /a the section is empty and gives /. A relative b from /
        // gives /b, not //b, because a root Path is treated as empty.
        if (NewPath == "..")
            target = Path.section('/', 0, -2).isEmpty() ? "/" : Path.section('/', 0, -2);
        else if (NewPath == "/" || NewPath == "\\")
            target = "/";
        else if (NewPath.startsWith('/'))
            target = NewPath;
        else
            target = (Path == "/" ? "" : Path) + "/" + NewPath;
        // Only these four folders exist. Any other target returns false and leaves Path unchanged,
        // which is how the rows produce a refused move.
        static const QSet<QString> folders{"/", "/a", "/a/b", "/c"};
        if (!folders.contains(target)) return false;
        Path = target;
        return true;
    }
    QString GetPath() const override { return Path; }
    bool IsRoot() const override { return Path == "/"; }
    int GetList(TKVFileList *List) override
    {
        FLog << QStringLiteral("%1.GetList [%2]%3").arg(FName, Filter, IncludeHidden ? " hidden" : "");
        List->BeginUpdate();
        List->Clear();
        List->Add("entry of " + Path, 1, 0, 0);
        // DoAfterGetList runs inside the update bracket, so the adapter's OnAfterGetList sees the
        // list still updating with the single entry already added.
        DoAfterGetList(List);
        List->EndUpdate();
        return List->Count();
    }
    int GetImageIndex(int) override { return -1; }
    bool SetToParent() override { return SetPath(".."); }
    bool SetToRoot() override { return SetPath("/"); }

private:
    QString FName;
    QStringList &FLog;
};

// Indexed by adapter mode 0 to 4. It names each created source and labels its create line in the
// log.
const char *const SourceNames[] = {"none", "disk", "shell", "remote", "archive"};

} // namespace

class tst_ListAdapter : public QObject
{
    Q_OBJECT
private slots:
    // The disk source registers like every other kind; nothing is built into the adapter.
    void initTestCase() { KVRegisterFileSystemSource(); }
    void sourceKinds_data();
    void sourceKinds();
    void events_data();
    void events();
    void noSourceAndOptions();
    void diskThroughAdapter();
    void driveEntries();
};

// Each row maps an adapter mode to its expected source kind and view. Modes 0 and 2 fall back to
// the disk kind and local view, as does the unknown mode 9.
void tst_ListAdapter::sourceKinds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("view");
    QTest::newRow("none") << 0 << int(skDisk) << int(vmLocal);
    QTest::newRow("disk") << 1 << int(skDisk) << int(vmLocal);
    QTest::newRow("shell") << 2 << int(skDisk) << int(vmLocal);
    QTest::newRow("remote") << 3 << int(skRemote) << int(vmRemote);
    QTest::newRow("archive") << 4 << int(skArchive) << int(vmArchive);
    QTest::newRow("unknown") << 9 << int(skDisk) << int(vmLocal);
}

// The three numberings as the pane, the sources and the bars use them: 1/0/0, 3/2/2, 4/3/1.
void tst_ListAdapter::sourceKinds()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(int, view);
    const TKVSourceKinds k = KVSourceKindsOf(TKVAdapterMode(mode));
    QCOMPARE(int(k.Kind), kind);
    QCOMPARE(int(k.View), view);
    // An out-of-range mode such as 9 comes back as amNone, while modes up to amArchive are kept as
    // given.
    QCOMPARE(int(k.Mode), mode > int(amArchive) ? int(amNone) : mode);
}

// Steps: "mode N", "veto" (the pane refuses mode changes from now on), "path P",
// "quiet P" (move without re-listing), "parent", "root", "filter F", "hidden".
void tst_ListAdapter::events_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("path");

    // Every row starts with mode 1 from the initial mode 0, and the disk source is created after
    // the mode event, not before it.
    const QStringList first{"mode 0>1", "create disk"};

    QTest::newRow("switch then move, events in order")
        << QStringList{"mode 1", "path /a"}
        << first + QStringList{"before |/a|0", "disk.SetPath /a", "disk.GetList [*.*]", "listed disk /a",
                               "after |/a|0"}
        << 1 << "/a";
    // Setting the current mode again fires no mode event and creates nothing.
    QTest::newRow("same mode calls nothing") << QStringList{"mode 1", "mode 1"} << first << 1 << "";
    // Once vetoed, the mode stays 1 and no archive source is created, so the later quiet move
    // still goes to disk.
    QTest::newRow("vetoed mode change keeps mode and source")
        << QStringList{"mode 1", "path /a", "veto", "mode 4", "quiet /c"}
        << first + QStringList{"before |/a|0",   "disk.SetPath /a", "disk.GetList [*.*]",
                               "listed disk /a", "after |/a|0",     "mode 1>4 vetoed",
                               "before /a|/c|0", "disk.SetPath /c", "after /a|/c|0"}
        << 1 << "/c";
    // In mode 0 the path step logs nothing, not even a before-event. Returning to mode 1 reuses
    // the disk source without a create line, and its path is still /a.
    QTest::newRow("mode 0 leaves no source, the sources live on")
        << QStringList{"mode 1", "quiet /a", "mode 0", "path /c", "mode 1"}
        << first + QStringList{"before |/a|0", "disk.SetPath /a", "after |/a|0", "mode 1>0", "mode 0>1"} << 1
        << "/a";
    // Each mode keeps its own source and path: the archive is created once, and the final path /c
    // is the archive's, while disk kept /a.
    QTest::newRow("back to a mode finds its source where it was")
        << QStringList{"mode 1", "quiet /a", "mode 4", "quiet /c", "mode 1", "mode 4"}
        << first + QStringList{"before |/a|0",   "disk.SetPath /a", "after |/a|0",        "mode 1>4",
                               "create archive", "before |/c|0",    "archive.SetPath /c", "after |/c|0",
                               "mode 4>1",       "mode 1>4"}
        << 4 << "/c";
    // The before-event carries the request as given, .., and the after-event carries the resolved
    // /a read back from the source.
    QTest::newRow("'..' goes up, reported resolved with direction 1")
        << QStringList{"mode 1", "quiet /a/b", "path .."}
        << first + QStringList{"before |/a/b|0",  "disk.SetPath /a/b",  "after |/a/b|0",  "before /a/b|..|1",
                               "disk.SetPath ..", "disk.GetList [*.*]", "listed disk /a", "after /a/b|/a|1"}
        << 1 << "/a";
    QTest::newRow("'/' and '\\' are direction 2")
        << QStringList{"mode 1", "quiet /a", "quiet /", "quiet \\"}
        << first + QStringList{"before |/a|0",  "disk.SetPath /a", "after |/a|0",
                               "before /a|/|2", "disk.SetPath /",  "after /a|/|2",
                               "before /|\\|2", "disk.SetPath \\", "after /|/|2"}
        << 1 << "/";
    // A failed SetPath stops the chain after the source call: there is no listing and no
    // after-event, and the path stays /a.
    QTest::newRow("refused move: no listing, no after-event")
        << QStringList{"mode 1", "quiet /a", "path /missing"}
        << first + QStringList{"before |/a|0", "disk.SetPath /a", "after |/a|0", "before /a|/missing|0",
                               "disk.SetPath /missing"}
        << 1 << "/a";
    // SetToParent and SetToRoot pass an empty request but keep directions 1 and 2, and reach the
    // source as its .. and / moves.
    QTest::newRow("parent and root ask with an empty path")
        << QStringList{"mode 1", "quiet /a/b", "parent", "root"}
        << first + QStringList{"before |/a/b|0", "disk.SetPath /a/b",  "after |/a/b|0",
                               "before /a/b||1", "disk.SetPath ..",    "disk.GetList [*.*]",
                               "listed disk /a", "after /a/b|/a|1",    "before /a||2",
                               "disk.SetPath /", "disk.GetList [*.*]", "listed disk /",
                               "after /a|/|2"}
        << 1 << "/";
    // At a root IsRoot is true, so neither call reaches the source or fires an event.
    QTest::newRow("parent and root at a root call nothing")
        << QStringList{"mode 1", "quiet /", "parent", "root"}
        << first + QStringList{"before |/|2", "disk.SetPath /", "after |/|2"} << 1 << "/";
    // Filter and hidden set before any listing are used by the disk listing and are handed on to
    // the remote source created later.
    QTest::newRow("filter and hidden reach the current and the next source")
        << QStringList{"mode 1", "filter *.txt", "hidden", "quiet /a", "path b", "mode 3", "path /c"}
        << first + QStringList{"before |/a|0",
                               "disk.SetPath /a",
                               "after |/a|0",
                               "before /a|b|0",
                               "disk.SetPath b",
                               "disk.GetList [*.txt] hidden",
                               "listed disk /a/b",
                               "after /a|/a/b|0",
                               "mode 1>3",
                               "create remote",
                               "before |/c|0",
                               "remote.SetPath /c",
                               "remote.GetList [*.txt] hidden",
                               "listed remote /c",
                               "after |/c|0"}
        << 3 << "/c";
}

void tst_ListAdapter::events()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, log);
    QFETCH(int, mode);
    QFETCH(QString, path);

    QStringList got;
    TKVFileList list;
    TKVFileListAdapter adapter(nullptr, &list);
    // This per-adapter hook builds the sources here, so the log shows create lines even though
    // initTestCase registered the disk kind.
    adapter.CreateSource = [&](TKVAdapterMode Mode) {
        got << QStringLiteral("create %1").arg(SourceNames[size_t(Mode)]);
        return std::make_unique<TFakeSource>(SourceNames[size_t(Mode)], got);
    };
    bool veto = false;
    // Allow is read from the veto flag at call time, so only mode changes after the veto step are
    // refused.
    adapter.OnModeChange = [&](TKVFileListAdapter *Sender, TKVAdapterMode Old, TKVAdapterMode New,
                               bool &Allow) {
        QCOMPARE(Sender, &adapter);
        Allow = !veto;
        got << QStringLiteral("mode %1>%2%3").arg(int(Old)).arg(int(New)).arg(veto ? " vetoed" : "");
    };
    adapter.OnBeforePathChange = [&](TKVFileListAdapter *Sender, const QString &Old, const QString &Req,
                                     int Dir) {
        QCOMPARE(Sender, &adapter);
        got << QStringLiteral("before %1|%2|%3").arg(Old, Req).arg(Dir);
    };
    adapter.OnPathChange = [&](TKVFileListAdapter *Sender, const QString &Old, const QString &New, int Dir) {
        QCOMPARE(Sender, &adapter);
        got << QStringLiteral("after %1|%2|%3").arg(Old, New).arg(Dir);
    };
    adapter.OnAfterGetList = [&](TKVFileListEnumerator *Sender, TKVFileList *List) {
        QCOMPARE(List, &list);
        // Before the list's update ends: the source's entry is in, the bracket still open.
        QVERIFY(List->GetUpdating());
        auto *source = dynamic_cast<TFakeSource *>(Sender);
        QVERIFY(source);
        QCOMPARE(Sender, adapter.Enumerator);
        got << QStringLiteral("listed %1 %2").arg(source->Name(), source->Path);
    };

    // Each step splits at its first space, and arg is everything after it, so filter *.txt passes
    // *.txt.
    for (const QString &step : steps) {
        const QString arg = step.section(' ', 1);
        if (step.startsWith("mode "))
            adapter.SetMode(TKVAdapterMode(arg.toInt()));
        else if (step == "veto")
            veto = true;
        else if (step.startsWith("path "))
            adapter.SetPath(arg);
        else if (step.startsWith("quiet "))
            adapter.SetPath(arg, false);
        else if (step == "parent")
            adapter.SetToParent();
        else if (step == "root")
            adapter.SetToRoot();
        else if (step.startsWith("filter "))
            adapter.SetFilter(arg);
        else if (step == "hidden")
            adapter.SetIncludeHidden(true);
    }
    QCOMPARE(got, log);
    QCOMPARE(int(adapter.Mode()), mode);
    QCOMPARE(adapter.GetPath(), path);
    // The active enumerator must be the one stored for the current mode.
    QCOMPARE(adapter.Enumerator, adapter.Source(adapter.Mode()));
}

void tst_ListAdapter::noSourceAndOptions()
{
    TKVFileList list;
    TKVFileListAdapter adapter(nullptr, &list);
    int events = 0;
    adapter.OnBeforePathChange = [&](auto *, const QString &, const QString &, int) { ++events; };
    // With no mode set there is no source, so each move returns false without firing the
    // before-event.
    QVERIFY(!adapter.SetPath("/"));
    QVERIFY(!adapter.SetToParent());
    QVERIFY(!adapter.SetToRoot());
    QCOMPARE(adapter.GetPath(), QString());
    QCOMPARE(events, 0);
    QCOMPARE(adapter.Filter, QString("*.*"));

    // A kind nobody registered (the shell placeholder) leaves the pane without a source.
    adapter.SetMode(amShell);
    QCOMPARE(adapter.Mode(), amShell);
    QVERIFY(!adapter.Enumerator);

    // Registered kinds are created from the registry on first use.
    QStringList log;
    TKVFileListAdapter::RegisterSource(amArchive,
                                       [&] { return std::make_unique<TFakeSource>("registered", log); });
    adapter.SetMode(amArchive);
    QVERIFY(dynamic_cast<TFakeSource *>(adapter.Enumerator));
    QCOMPARE(adapter.ArchiveEnumerator(), adapter.Enumerator);
    // Registers a null factory for archive mode again, so the registry no longer holds the lambda
    // that captures the local log.
    TKVFileListAdapter::RegisterSource(amArchive, nullptr);
}

// The built-in disk source behind the adapter: a real folder, "..", and a refused move.
void tst_ListAdapter::diskThroughAdapter()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // inner holds one empty file, so its listing is .. plus file.txt.
    QVERIFY(QDir(dir.path()).mkpath("inner"));
    QFile f(dir.filePath("inner/file.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();

    TKVFileList list;
    TKVFileListAdapter adapter(nullptr, &list);
    adapter.SetMode(amFileSystem);
    QVERIFY(dynamic_cast<TKVFileSystemEnumerator *>(adapter.Enumerator));
    QCOMPARE(adapter.FileSystemEnumerator()->Kind, KVSourceKindsOf(amFileSystem).Kind);
    QStringList after;
    adapter.OnPathChange = [&](auto *, const QString &Old, const QString &New, int Dir) {
        after << QStringLiteral("%1|%2|%3").arg(Old, New).arg(Dir);
    };

    QVERIFY(adapter.SetPath(dir.filePath("inner")));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(list.GetItems(0)->GetFileName(), QString(".."));
    QCOMPARE(list.GetItems(1)->GetFileName(), QString("file.txt"));

    // A relative name that does not exist fails, keeps the previous listing and sets the last
    // error.
    QVERIFY(!adapter.SetPath("nothing-here"));
    QCOMPARE(list.Count(), 2);
    QCOMPARE(adapter.GetLastError(), KVError::FileNotFound);

    QVERIFY(adapter.SetPath(".."));
    QCOMPARE(adapter.GetPath(), dir.path());
    // The first move has direction 0 from an empty path. The .. move has direction 1 and lands on
    // the temporary folder itself.
    QCOMPARE(after, (QStringList{"|" + dir.filePath("inner") + "|0",
                                 dir.filePath("inner") + "|" + dir.path() + "|1"}));
    // The parent listing now shows the folder just left.
    QVERIFY(list.Find(u"inner") >= 0);
}

void tst_ListAdapter::driveEntries()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TKVFileList list;
    TKVFileListAdapter adapter(nullptr, &list);
    adapter.SetMode(amFileSystem);
    // The temporary folder is empty, so before drive entries are added the list holds only the ..
    // entry.
    QVERIFY(adapter.SetPath(dir.path()));
    pruvoShell::TKVDriveList drives(true);
    drives.Refresh();

    adapter.SetShowDriveList(true);
    adapter.UpdateDriveList(&drives);
    adapter.UpdateDriveList(&drives); // a rebuild replaces, never doubles
    // Drive entries follow the .. entry, one per drive in the refreshed list.
    QCOMPARE(list.Count(), 1 + drives.GetCount());
    QCOMPARE(list.CountOfType(fitDrive), drives.GetCount());
    for (int i = 1; i < list.Count(); ++i) {
        TKVFileItem *item = list.GetItems(i);
        QCOMPARE(item->ItemType, fitDrive);
        QVERIFY(item->DriveInfo());
        // Each drive item shows the drive letter as its name and the drive's name in the extension
        // column.
        QCOMPARE(item->Name(), QString(item->DriveInfo()->Letter()));
        QCOMPARE(item->Ext(), item->DriveInfo()->Name);
    }

    // Remote mode leaves the entries alone; turning the option off removes them.
    adapter.SetMode(amFTP);
    adapter.SetShowDriveList(false);
    adapter.UpdateDriveList(&drives);
    // In remote mode the update does nothing, even with the option off, so the drive items stay.
    QCOMPARE(list.CountOfType(fitDrive), drives.GetCount());
    adapter.SetMode(amFileSystem);
    adapter.UpdateDriveList(&drives);
    // Back in disk mode with the option off, the update removes every drive item and leaves .. in
    // place.
    QCOMPARE(list.Count(), 1);
    QCOMPARE(list.GetItems(0)->GetFileName(), QString(".."));
}

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_ListAdapter)
#include "tst_ListAdapter.moc"
