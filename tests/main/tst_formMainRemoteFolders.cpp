#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPathLabel.h"
#include "core/formGetText.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "remote/FTPEnumerator.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "support/RemoteWindowFixture.h"

#include <QPushButton>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;
using namespace KVRemoteTest;

// The twist a row of the refused-folder tests names in its "how".
TServerTwist TwistOfRow(const QString &How)
{
    if (How == QLatin1String("shut")) return TServerTwist::AsNobody;
    if (How.endsWith(QLatin1String("blanks it"))) return TServerTwist::BlankRemovedFolder;
    return TServerTwist::None;
}

QStringList Listed(TKorvabineView *View)
{
    QStringList names;
    for (const auto &item : *View->ListView()->FileList())
        names << item->GetFileName();
    names.sort();
    return names;
}

QString Counts(TKorvabineView *View)
{
    return View->FolderInfoLabel() ? KVMarkupTextOnly(View->FolderInfoLabel()->Caption()) : QString();
}

// What differs between the pane and the server's folder Folder (below its root, empty for the start
// folder): the path, the path bar, the list and the counts. Empty when nothing does.
QString ShowsServerFolder(TKorvabineView *View, const TTestServer &Server, const QString &Folder)
{
    const QString path =
        Folder.isEmpty() ? Server.Start() : (Server.Sftp ? Server.Root() : QString()) + "/" + Folder;
    if (View->GetPath() != path) return "in " + View->GetPath() + ", not " + path;
    QString bar = "127.0.0.1" + path;
    if (bar.endsWith('/')) bar.chop(1);
    if (!View->PathLabel() || View->PathLabel()->Path() != bar) return "path bar not " + bar;
    const QDir dir(Server.Root() + (Folder.isEmpty() ? QString() : "/" + Folder));
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int folders = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    const int files = int(names.size()) - folders;
    if (path != QLatin1String("/")) names << "..";
    names.sort();
    if (Listed(View) != names) return "listed " + Listed(View).join(',') + ", not " + names.join(',');
    const QString counts = QStringLiteral("Folders: %1, Files: %2").arg(folders).arg(files);
    if (!Counts(View).startsWith(counts)) return "counts " + Counts(View) + ", not " + counts;
    return {};
}

} // namespace

// A server pane's folder that is not there, or goes, or is shut: the pane says so and shows the
// nearest folder the server lists.
class tst_formMainRemoteFolders : public QObject
{
    Q_OBJECT
private slots:
    void missingFolderIsToldAndThePaneShowsWhereItIs_data();
    void missingFolderIsToldAndThePaneShowsWhereItIs();
    void refusedFolderLeavesForTheNearestAbove_data();
    void refusedFolderLeavesForTheNearestAbove();
    void refusedFolderIsLeftByEveryKey_data();
    void refusedFolderIsLeftByEveryKey();
    void folderGoneWhileTheServerWasAwayIsTold_data();
    void folderGoneWhileTheServerWasAwayIsTold();
};

void tst_formMainRemoteFolders::missingFolderIsToldAndThePaneShowsWhereItIs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder"); // below the server's root
    QTest::addColumn<bool>("there");
    // clang-format off
    QTest::newRow("ftp, missing") << "ftp" << "nosuch" << false;
    QTest::newRow("ftp, missing below a folder that is there") << "ftp" << "pub/nosuch" << false;
    QTest::newRow("ftp, there") << "ftp" << "pub" << true;
    QTest::newRow("sftp, missing") << "sftp" << "nosuch" << false;
    QTest::newRow("sftp, missing below a folder that is there") << "sftp" << "pub/nosuch" << false;
    QTest::newRow("sftp, there") << "sftp" << "pub" << true;
    // clang-format on
}

// A connection to a folder the server does not have says so, with the server's reason, and the
// pane shows the server's start folder: its path bar, its list, and where its commands land.
void tst_formMainRemoteFolders::missingFolderIsToldAndThePaneShowsWhereItIs()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(bool, there);
    TTestServer server(kind);
    if (!server.Running()) QSKIP("no local server");
    KVWriteTestFile(server.Root() + "/pub/inner.txt", "inner");
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    const QString asked = (server.Sftp ? server.Root() : QString()) + "/" + folder;
    QVERIFY(w->FTPConnect(right, server.Site(asked)));
    const QString shown = there ? asked : server.Start();
    QCOMPARE(right->GetPath(), shown);
    QVERIFY(Has(right, there ? "inner.txt" : "srv.txt"));
    if (right->PathLabel()) {
        QString bar = "127.0.0.1" + shown;
        if (bar.endsWith('/')) bar.chop(1);
        QCOMPARE(right->PathLabel()->Path(), bar);
    }
    if (!there) {
        KV_TRY_VERIFY(!answers.Texts.filter("could not be opened").isEmpty());
        const QString told = answers.Texts.filter("could not be opened").first();
        QVERIFY2(told.contains(asked) && told.contains("No such file"), qPrintable(told));
    }

    // A new folder, and an upload from the other pane, land in the folder the pane shows.
    const QString inside = server.Root() + (there ? "/" + folder : QString());
    QVERIFY(Source(right)->CreateDir("made"));
    QVERIFY(QFileInfo(inside + "/made").isDir());
    Reselect(pane(*w, 0), {"c.txt"});
    w->Remote().FTPPut(0, 1);
    KV_TRY_VERIFY(RunEndHandled(*w) && QFile::exists(inside + "/c.txt"));
    QCOMPARE(answers.Texts.filter("could not").size(), there ? 0 : 1);
    w->close();
}

void tst_formMainRemoteFolders::refusedFolderLeavesForTheNearestAbove_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder"); // the pane's, below the server's root
    QTest::addColumn<QString>("gone");   // the folder another client takes away
    // "removed", "shut" (no rights left), "removed, server down", "removed, server blanks it" (the
    // server names the folder it is in by an empty path once it is removed)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown"); // where the pane ends, below the root
    // clang-format off
    QTest::newRow("ftp, removed") << "ftp" << "shared" << "shared" << "removed" << "";
    QTest::newRow("sftp, removed") << "sftp" << "shared" << "shared" << "removed" << "";
    QTest::newRow("ftp, removed with the folder above") << "ftp" << "a/b/c" << "a/b" << "removed" << "a";
    QTest::newRow("sftp, removed with the folder above") << "sftp" << "a/b/c" << "a/b" << "removed" << "a";
    QTest::newRow("ftp, removed, server blanks it") << "ftp" << "a/b/c" << "a/b" << "removed, server blanks it" << "a";
    QTest::newRow("sftp, shut") << "sftp" << "shared" << "shared" << "shut" << "";
    // A lost connection keeps its folder and its list, and says it is lost.
    QTest::newRow("ftp, server down") << "ftp" << "shared" << "shared" << "removed, server down" << "shared";
    QTest::newRow("sftp, server down") << "sftp" << "shared" << "shared" << "removed, server down" << "shared";
    // clang-format on
}

// Another client takes away the folder a server pane shows, or the rights to it: the refresh says
// why, and the pane shows the nearest folder above that the server lists, with its path bar, its
// list and its counts; a new folder lands there.
void tst_formMainRemoteFolders::refusedFolderLeavesForTheNearestAbove()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QString, gone);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    const bool shut = how == QLatin1String("shut"), down = how.endsWith(QLatin1String("server down"));
    TTestServer server(kind, TwistOfRow(how));
    if (!server.Running()) QSKIP("no local server");
    if (const QString why = shut ? KVNobodyCannotReach({server.Root()}) : QString(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString root = server.Root();
    QVERIFY(QDir(root).mkpath(folder + "/inner"));
    KVWriteTestFile(root + "/" + folder + "/one.txt", "one");
    KVWriteTestFile(root + "/" + shown + "/keep.txt", "kept");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    const QString base = server.Sftp ? root : QString(); // the root as the server names it
    const QString at = base + "/" + folder;
    {
        TAnswerer hostKey; // a new host's key is taken
        QVERIFY(w->FTPConnect(right, server.Site(at)));
    }
    QCOMPARE(right->GetPath(), at);
    QVERIFY(Has(right, "one.txt"));

    if (shut)
        QVERIFY(QFile::setPermissions(root + "/" + gone, {}));
    else
        QVERIFY(QDir(root + "/" + gone).removeRecursively());
    if (down) server.Stop();
    QString told;
    AnswerBox(&told);
    PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
    KV_TRY_VERIFY(!told.isEmpty());
    if (down) {
        QVERIFY2(told.contains("was lost"), qPrintable(told));
        QVERIFY(right->RemoteLost());
        QCOMPARE(right->GetPath(), at);
        QVERIFY(Has(right, "one.txt"));
        w->close();
        return;
    }
    QVERIFY2(told.contains("could not be opened") && told.contains(at) &&
                 told.contains(shut ? "Permission denied" : "No such file"),
             qPrintable(told));
    QVERIFY(!right->RemoteLost());
    const QString local = root + (shown.isEmpty() ? QString() : "/" + shown);
    const QString path = shown.isEmpty() ? server.Start() : base + "/" + shown;
    QCOMPARE(right->GetPath(), path);
    QVERIFY(right->PathLabel());
    QString bar = "127.0.0.1" + path;
    if (bar.endsWith('/')) bar.chop(1);
    QCOMPARE(right->PathLabel()->Path(), bar);
    // The list and the counts are those of the folder shown.
    const QDir dir(local);
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int folders = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    if (path != QLatin1String("/")) names << "..";
    QStringList listed;
    for (const auto &item : *right->ListView()->FileList())
        listed << item->GetFileName();
    names.sort();
    listed.sort();
    QCOMPARE(listed, names);
    QVERIFY(right->FolderInfoLabel());
    const QString counts = KVMarkupTextOnly(right->FolderInfoLabel()->Caption());
    QVERIFY2(counts.startsWith(QStringLiteral("Folders: %1, Files: %2")
                                   .arg(folders)
                                   .arg(names.size() - folders - (path != "/" ? 1 : 0))),
             qPrintable(counts));

    // F7 makes the new folder in the folder shown.
    KVWhenModal([](QWidget *W) {
        auto *name = qobject_cast<TfGetText *>(W);
        if (!name) {
            W->close();
            return;
        }
        name->SetText(QStringLiteral("made"));
        name->btnOK->click();
    });
    PressIn(*w, right, Qt::Key_F7);
    KV_TRY_VERIFY(QFileInfo(local + "/made").isDir());
    KV_TRY_VERIFY(Has(right, "made"));
    w->close();
}

void tst_formMainRemoteFolders::refusedFolderIsLeftByEveryKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");  // pressed in the pane in a/b/c, on its folder "cdir"
    QTest::addColumn<QString>("gone"); // the folder another client takes away, below the root
    // "removed", "shut" (no rights left), "removed, server down", "removed, server blanks it" (the
    // server names the folder it is in by an empty path once it is removed)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");    // where the pane ends, below the root
    QTest::addColumn<QStringList>("told"); // what the one box says; none: no box
    const QString gone = QStringLiteral("No such file");
    // clang-format off
    QTest::newRow("ftp, Backspace, folder above removed") << "ftp" << "Backspace" << "a/b" << "removed" << "a" << QStringList{"/a/b could not be opened", gone};
    QTest::newRow("sftp, Backspace, folder above removed") << "sftp" << "Backspace" << "a/b" << "removed" << "a" << QStringList{"/a/b could not be opened", gone};
    // Back into the folder is refused: up goes by the path.
    QTest::newRow("ftp, Backspace, folder removed, server blanks it") << "ftp" << "Backspace" << "a/b/c" << "removed, server blanks it" << "a/b" << QStringList();
    QTest::newRow("ftp, Enter, folder removed") << "ftp" << "Enter" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, Enter, folder removed") << "sftp" << "Enter" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, Enter, folder shut") << "sftp" << "Enter" << "a/b/c" << "shut" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", "Permission denied"};
    QTest::newRow("ftp, F7, folder removed") << "ftp" << "F7" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/made could not be created", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, F7, folder removed") << "sftp" << "F7" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/made could not be created", "/a/b/c could not be opened", gone};
    // A lost connection keeps its folder and its list, and says it is lost.
    for (const char *kind : {"ftp", "sftp"})
        for (const char *key : {"Backspace", "Enter", "F7"})
            QTest::addRow("%s, %s, server down", kind, key) << kind << key << "a/b/c" << "removed, server down" << "a/b/c" << QStringList{"was lost"};
    // clang-format on
}

// Another client takes away the folder a server pane shows, or one above it, or the rights to it:
// every key that meets the refusal says why in one box, and the pane shows the nearest folder above
// that the server lists, with its path bar, its list and its counts. Up from a removed folder lands
// in the folder above it, on any server.
void tst_formMainRemoteFolders::refusedFolderIsLeftByEveryKey()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, gone);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    QFETCH(QStringList, told);
    const bool shut = how == QLatin1String("shut"), down = how.endsWith(QLatin1String("server down"));
    TTestServer server(kind, TwistOfRow(how));
    if (!server.Running()) QSKIP("no local server");
    if (const QString why = shut ? KVNobodyCannotReach({server.Root()}) : QString(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString root = server.Root();
    QVERIFY(QDir(root).mkpath("a/b/c/cdir"));
    KVWriteTestFile(root + "/a/b/c/one.txt", "one");
    KVWriteTestFile(root + "/a/b/two.txt", "two");
    KVWriteTestFile(root + "/a/three.txt", "three");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers; // a new host's key, the new folder's name "made", and every box
    QVERIFY(w->FTPConnect(right, server.Site((server.Sftp ? root : QString()) + "/a/b/c")));
    QVERIFY2(ShowsServerFolder(right, server, "a/b/c").isEmpty(),
             qPrintable(ShowsServerFolder(right, server, "a/b/c")));
    const QString at = right->GetPath();
    const QStringList listed = Listed(right);
    const QString counts = Counts(right);
    answers.Texts.clear();

    if (shut)
        QVERIFY(QFile::setPermissions(root + "/" + gone, {}));
    else
        QVERIFY(QDir(root + "/" + gone).removeRecursively());
    if (down) server.Stop();
    FocusEntry(right, "cdir");
    PressIn(*w, right,
            key == QLatin1String("Backspace") ? Qt::Key_Backspace
            : key == QLatin1String("Enter")   ? Qt::Key_Return
                                              : Qt::Key_F7);
    if (!told.isEmpty()) KV_TRY_VERIFY(!answers.Texts.isEmpty());
    // A box the key left to come has come by now, and was answered.
    QCoreApplication::processEvents();
    QCOMPARE(right->RemoteLost(), down);
    if (down) {
        QCOMPARE(right->GetPath(), at);
        QCOMPARE(Listed(right), listed);
        QCOMPARE(Counts(right), counts);
    } else {
        const QString why = ShowsServerFolder(right, server, shown);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QCOMPARE(answers.Texts.size(), told.isEmpty() ? 0 : 1);
    for (const QString &part : told)
        QVERIFY2(answers.Texts.first().contains(part), qPrintable(answers.Texts.first()));
    // Nothing was made anywhere.
    QVERIFY(!QFileInfo::exists(root + "/a/b/made") && !QFileInfo::exists(root + "/a/made"));
    w->close();
}

void tst_formMainRemoteFolders::folderGoneWhileTheServerWasAwayIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

// The server went away, and came back without the pane's folder: the connection opens again, the
// pane says which folder could not be opened and shows the server's start folder, where its
// commands land.
void tst_formMainRemoteFolders::folderGoneWhileTheServerWasAwayIsTold()
{
    QFETCH(QString, kind);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    const QString folder = (site.Sftp ? site.Root() : QString()) + "/pub";
    QVERIFY(w->FTPConnect(right, site.Site(folder)));
    QCOMPARE(right->GetPath(), folder);
    answers.Texts.clear();
    site.Stop();
    QVERIFY(QDir(site.Root() + "/pub").removeRecursively());
    QVERIFY(site.Restart());

    PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
    KV_TRY_VERIFY(!answers.Texts.isEmpty());
    QCOMPARE(answers.Texts.size(), 1);
    QVERIFY2(answers.Texts.first().contains("could not be opened") && answers.Texts.first().contains(folder),
             qPrintable(answers.Texts.first()));
    QVERIFY(!right->RemoteLost());
    QCOMPARE(right->GetPath(), site.Start());
    QVERIFY(Has(right, "srv.txt"));
    RunPaneCommand(*w, "F7");
    KV_TRY_VERIFY(QFileInfo(site.Root() + "/made").isDir());
    QCOMPARE(answers.Texts.size(), 1);
    w->close();
}

QTEST_MAIN(tst_formMainRemoteFolders)
#include "tst_formMainRemoteFolders.moc"
