#include "archive/KVArchive.h"
#include "commands/KVToolBar.h"
#include "controls/KVLabel.h"
#include "core/KVAsker.h"
#include "core/KVSoundOutput.h"
#include "core/KorvabineStartup.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/KVArchiveRules.h"
#include "main/formMain.h"
#include "main/formMainArchive.h"
#include "main/formMainFileCommands.h"
#include "main/formMainNav.h"
#include "operations/KVFileOperation.h"
#include "operations/KVProgressCounter.h"
#include "operations/formDelConfirm.h"
#include "operations/formSelectDest.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDropTarget.h"
#include "support/KVTestFiles.h"
#include "support/KVTestGuard.h"
#include "support/KVTestModal.h"
#include "support/KVTestMounts.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;

// The fixture with the trash and the data folders of the desktop kept inside it.
struct TCopyFixture : KVMainTest::TMainFixture
{
    QByteArray oldData, oldHome;
    QString data, home;
    TCopyFixture()
    {
        data = root.filePath("xdgdata");
        home = root.filePath("home");
        QDir().mkpath(data);
        QDir().mkpath(home);
        oldData = qgetenv("XDG_DATA_HOME");
        oldHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        qputenv("HOME", QFile::encodeName(home));
    }
    ~TCopyFixture()
    {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("HOME", oldHome);
    }
};

// Clicks the button of a message box or warning that gives Result (6 yes, 7 no); records the window
// and, for the program's box, its text.
void answer(int Result, QString *Seen = nullptr, QString *Text = nullptr)
{
    KVWhenModal([Result, Seen, Text](QWidget *w) {
        if (Seen) *Seen = w->objectName();
        if (auto *box = qobject_cast<TfMsgBox *>(w); box && Text) *Text = box->Text();
        if (auto *warning = qobject_cast<TfDelWarning *>(w)) {
            (Result == 6 ? warning->btnYes : warning->btnNo)->click();
            return;
        }
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisible() && b->property("ModalResult").toInt() == Result) {
                b->click();
                return;
            }
        w->close();
    });
}

// Answers the destination chooser with Folder.
void chooseDest(const QString &Folder, QString *Caption = nullptr)
{
    KVWhenModal([Folder, Caption](QWidget *w) {
        auto *chooser = qobject_cast<TfSelectDest *>(w);
        if (!chooser) {
            w->close();
            return;
        }
        if (Caption) *Caption = chooser->windowTitle();
        chooser->cbPath->setEditText(Folder);
        chooser->btnOk->click();
    });
}

QByteArray contents(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}
// Every entry below Folder, sorted, hidden ones included.
QStringList treeOf(const QString &Folder)
{
    QStringList names;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next().mid(Folder.size() + 1);
    names.sort();
    return names;
}

// Answers a failed test left unused do nothing when the next test starts: they point into the
// finished test's stack, and the window they would meet is the next test's.
int gCopyRound = 0;

// Keeps the text of a delete warning or message box in Text and answers it Yes (or closes it).
std::function<void(QWidget *)> yesNoting(QString &Text)
{
    return [&Text, round = gCopyRound](QWidget *w) {
        if (round != gCopyRound) return;
        if (auto *warning = qobject_cast<TfDelWarning *>(w)) {
            Text = warning->lMsg->Caption();
            warning->btnYes->click();
        } else if (auto *box = qobject_cast<TfMsgBox *>(w)) {
            Text = box->Text();
            box->close();
        } else {
            Text = w->objectName();
            w->close();
        }
    };
}

// The text of the next delete warning or message box, which is answered Yes (or closed).
void answerYesNoting(QString &Text)
{
    KVWhenModal(yesNoting(Text));
}

// Answers the destination chooser with Folder, then, when Then is set, the window that follows it.
void chooseDestThen(const QString &Folder, const std::function<void(QWidget *)> &Then)
{
    KVWhenModal([Folder, Then, round = gCopyRound](QWidget *w) {
        if (round != gCopyRound) return;
        auto *chooser = qobject_cast<TfSelectDest *>(w);
        if (!chooser) {
            w->close();
            return;
        }
        chooser->cbPath->setEditText(Folder);
        if (Then) KVWhenModal(Then, chooser);
        chooser->btnOk->click();
    });
}

// The home Trash of the fixture's data folder, where the Trash command would put Names: their
// records say where they were.
QByteArray recordedPath(const QString &InfoFile)
{
    for (const QByteArray &line : contents(InfoFile).split('\n'))
        if (line.startsWith("Path=")) return QByteArray::fromPercentEncoding(line.mid(5));
    return QByteArray();
}

// What trash-list (trash-cli, a Trash program of its own) lists for the fixture's data folder: the
// places of the items, sorted; Why says when it is not installed.
QStringList trashListed(QString *Why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()) {
        *Why = QStringLiteral("trash-list (Debian package trash-cli) is not installed");
        return {};
    }
    QProcess list;
    list.start(QStringLiteral("trash-list"), QStringList());
    if (!KVWaitForProcess(list)) list.kill();
    QStringList places;
    for (const QString &line :
         QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        places << line.section(u' ', 2);
    places.sort();
    return places;
}

// Keeps what the window asks to play instead of playing it.
class TFakeSoundOutput : public TKVSoundOutput
{
public:
    explicit TFakeSoundOutput(QStringList &Played) : FPlayed(Played) {}
    bool Play(const QString &File) override
    {
        FPlayed << File;
        return true;
    }

private:
    QStringList &FPlayed;
};
} // namespace

class tst_formMainCopy : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ++gCopyRound; }
    void functionKeysCopyAndMove();
    void deleteTrashAndShred();
    void trashCommandOnTheTrash_data();
    void trashCommandOnTheTrash();
    void moveIntoTheTrashSendsIt_data();
    void moveIntoTheTrashSendsIt();
    void nothingElseEntersTheTrash_data();
    void nothingElseEntersTheTrash();
    void trashOwnFoldersStayPut_data();
    void trashOwnFoldersStayPut();
    void unusableHomeTrashSaysWhy_data();
    void unusableHomeTrashSaysWhy();
    void archiveMoveTakesTheRecords_data();
    void archiveMoveTakesTheRecords();
    void emptyTrashCountsWhatItHolds_data();
    void emptyTrashCountsWhatItHolds();
    void clipboardRoundTrip();
    void dropMenu();
    void emptyTempStaysInScratch();
    void externalCopier();
    void renamedCopyTakesItsComment();
    void colonNamesStayInTheirFolder();
    void completionSound_data();
    void completionSound();
    void closedWhileACopyRuns();
    void closingAsksBeforeEndingTheJobs_data();
    void closingAsksBeforeEndingTheJobs();
};

void tst_formMainCopy::functionKeysCopyAndMove()
{
    TCopyFixture fx;
    // A fresh user folder gets the shipped settings file, and with it the function keys.
    QVERIFY(
        QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"), fx.user + "/korvabine.ini"));
    auto w = start(fx.args());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    TKorvabineView *left = pane(*w, 0);
    left->ListView()->setFocus();
    w->SetActiveView(left);
    selectNames(left, {"a b.txt", "c.txt"});

    // F5: copy to a chosen folder; the chooser is titled by the verb.
    QString caption;
    chooseDest(fx.right, &caption);
    QTest::keyClick(left->ListView(), Qt::Key_F5);
    QCOMPARE(caption, QStringLiteral("Copy - Select a destination"));
    KV_TRY_VERIFY(QFile::exists(fx.right + "/a b.txt") && QFile::exists(fx.right + "/c.txt"));
    QVERIFY(QFile::exists(fx.left + "/a b.txt"));
    QCOMPARE(w->DestHistory().FLastDestination, fx.right);
    QCOMPARE(left->ListView()->GetSelCount(), 0);
    QCOMPARE(w->FLastSelection->GetCount(), 2);
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // To the right with No: nothing happens, the last destination stays.
    w->DestHistory().FLastDestination.clear();
    selectNames(left, {"$(NAME).doc"});
    answer(7);
    w->ExecuteCommand("CopyToRight", true);
    QVERIFY(!QFile::exists(fx.right + "/$(NAME).doc"));
    QVERIFY(w->DestHistory().FLastDestination.isEmpty());

    // F6 moves the selection to a chosen folder.
    QDir().mkpath(fx.root.filePath("elsewhere"));
    chooseDest(fx.root.filePath("elsewhere"));
    QTest::keyClick(left->ListView(), Qt::Key_F6);
    KV_TRY_VERIFY(QFile::exists(fx.root.filePath("elsewhere/$(NAME).doc")));
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/$(NAME).doc"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Move to the right with Yes: no chooser, the left pane's file goes over.
    selectNames(left, {"c.txt"});
    write(fx.left + "/c.txt", "left");
    QFile::remove(fx.right + "/c.txt");
    answer(6);
    w->ExecuteCommand("MoveToRight", true);
    KV_TRY_COMPARE(contents(fx.right + "/c.txt"), QByteArray("left"));
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/c.txt"));
    QCOMPARE(QDir::cleanPath(w->DestHistory().FLastDestination), fx.right);
}

void tst_formMainCopy::deleteTrashAndShred()
{
    TCopyFixture fx;
    fx.writeIni("[Confirm]\ndelconfirm=0");
    QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/toolbar.xml"), fx.user + "/toolbar.xml"));
    write(fx.left + "/secret.txt", "not for anyone");
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    const QString trash = fx.data + "/Trash/files";

    // The trash with delconfirm off asks nothing; the file is in the private trash.
    selectNames(left, {"c.txt"});
    w->ExecuteCommand("RecycleBin", true);
    KV_TRY_VERIFY(QFile::exists(trash + "/c.txt"));
    QVERIFY(!QFile::exists(fx.left + "/c.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Every modifier held on the trash button: nothing.
    left->RefreshList(false, false, QString());
    selectNames(left, {"a b.txt"});
    w->Copy().RecycleBinClick(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(w->FOperations->GetCount(), 0);
    QVERIFY(QFile::exists(fx.left + "/a b.txt"));

    // Delete always asks: No keeps the file.
    QString seen;
    answer(7, &seen);
    w->ExecuteCommand("Delete", true);
    QVERIFY(!seen.isEmpty());
    QVERIFY(QFile::exists(fx.left + "/a b.txt"));
    answer(6);
    w->Copy().RecycleBinClick(Qt::ShiftModifier);
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/a b.txt"));
    QVERIFY(!QFile::exists(trash + "/a b.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Shred: gone, and nowhere in the trash.
    left->RefreshList(false, false, QString());
    selectNames(left, {"secret.txt", "sub"});
    answer(6);
    w->ExecuteCommand("Shred", true);
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/secret.txt") && !QFile::exists(fx.left + "/sub"));
    QVERIFY(!QFile::exists(trash + "/secret.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // The toolbar's trash button with no key held trashes.
    int button = -1;
    for (int i = 0; i < w->Skin().FToolBar->GetCount(); ++i)
        if (w->Skin().FToolBar->GetButtons(i)->Info.Command == QLatin1String("RecycleBin")) button = i;
    QVERIFY(button >= 0);
    left->RefreshList(false, false, QString());
    selectNames(left, {"$(NAME).doc"});
    w->Skin().ToolButtonClick(button);
    KV_TRY_VERIFY(QFile::exists(trash + "/$(NAME).doc"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Emptying the trash asks first, then clears its files and their records.
    QVERIFY(!QDir(fx.data + "/Trash/info").isEmpty());
    answer(7);
    w->Copy().miEmptyRecycleBinClick();
    QVERIFY(QFile::exists(trash + "/c.txt"));
    answer(6);
    w->Copy().miEmptyRecycleBinClick();
    KV_TRY_VERIFY(!QFile::exists(trash + "/c.txt"));
    KV_TRY_VERIFY(QDir(fx.data + "/Trash/info").isEmpty());
    QVERIFY(QFileInfo(trash).isDir());
}

void tst_formMainCopy::trashCommandOnTheTrash_data()
{
    QTest::addColumn<QString>("folder"); // the pane's, below the data folder
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("refused");
    QTest::newRow("items of the Trash") << "Trash/files" << QStringList{"old", "old.txt"} << false;
    QTest::newRow("the Trash's files") << "Trash" << QStringList{"files"} << true;
    QTest::newRow("the Trash") << "" << QStringList{"Trash"} << true;
}

// The trash command in the Trash view deletes what it holds for good, after a question that says
// so (asked with delconfirm off too), and their records go with them; on the Trash or its own
// folders it is refused with a word why, and nothing changes.
void tst_formMainCopy::trashCommandOnTheTrash()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    QFETCH(bool, refused);
    TCopyFixture fx;
    fx.writeIni("[Confirm]\ndelconfirm=0");
    const QString trash = fx.data + "/Trash";
    for (const char *name : {"old.txt", "old", "keep.txt"})
        KVWriteTestFile(trash + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/home/u/docs/x\n");
    KVWriteTestFile(trash + "/files/old.txt", "old");
    KVWriteTestFile(trash + "/files/old/inner.txt", "inner");
    KVWriteTestFile(trash + "/files/keep.txt", "keep");
    const QStringList before = treeOf(trash);
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    left->GoToLocalFolder(QDir::cleanPath(fx.data + "/" + folder));
    selectNames(left, names);

    QString asked;
    answerYesNoting(asked);
    w->ExecuteCommand("RecycleBin", true);
    KV_TRY_VERIFY(!asked.isEmpty());
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    if (refused) {
        QVERIFY2(asked.contains("Empty the Trash"), qPrintable(asked));
        QCOMPARE(treeOf(trash), before);
        return;
    }
    QVERIFY2(asked.contains("for good"), qPrintable(asked));
    QCOMPARE(treeOf(trash + "/files"), QStringList{"keep.txt"});
    QCOMPARE(treeOf(trash + "/info"), QStringList{"keep.txt.trashinfo"});
}

void tst_formMainCopy::moveIntoTheTrashSendsIt_data()
{
    QTest::addColumn<QString>("road");   // how the move is asked for
    QTest::addColumn<QString>("folder"); // the target, below the fixture's root
    QTest::addColumn<bool>("trash");     // a real Trash's files: sent there as by the trash command
    for (const char *road : {"F6", "drop", "cut and paste"}) {
        QTest::addRow("%s into the Trash", road) << road << "xdgdata/Trash/files" << true;
        QTest::addRow("%s into a project's Trash/files", road) << road << "proj/Trash/files" << false;
    }
}

// Every road that ends in the move job, aimed at the Recycle Bin view, sends the items to the Trash
// as the trash command does: the same question, a record for each, which another Trash program
// reads back. A project's own folders named Trash/files and Trash/info take a move as any folder.
void tst_formMainCopy::moveIntoTheTrashSendsIt()
{
    QFETCH(QString, road);
    QFETCH(QString, folder);
    QFETCH(bool, trash);
    TCopyFixture fx;
    const QString target = fx.root.filePath(folder);
    QVERIFY(QDir().mkpath(target) && QDir().mkpath(QFileInfo(target).path() + "/info"));
    QVERIFY(QDir().mkpath(fx.data + "/Trash/files") && QDir().mkpath(fx.data + "/Trash/info"));
    KVWriteTestFile(fx.left + "/sub/inner.txt", "inner");
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    TKorvabineView *right = pane(*w, 1);
    right->GoToLocalFolder(target);
    w->SetActiveView(left);
    selectNames(left, {"c.txt", "sub"});

    QString asked;
    const std::function<void(QWidget *)> question = trash ? yesNoting(asked) : nullptr;
    if (road == "F6") {
        chooseDestThen(target, question);
        w->ExecuteCommand("MoveTo", true);
    } else if (road == "drop") {
        right->DropTarget()->Files = QStringList{fx.left + "/c.txt", fx.left + "/sub"};
        if (question) KVWhenModal(question);
        right->DropAction(KVDropEffect::Move, target, true, false);
    } else {
        w->ExecuteCommand("EditCut", true);
        w->SetActiveView(right);
        if (question) KVWhenModal(question);
        w->ExecuteCommand("EditPaste", true);
    }
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/c.txt") && !QFile::exists(fx.left + "/sub"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    if (!trash) {
        QCOMPARE(treeOf(QFileInfo(target).path()),
                 (QStringList{"files", "files/c.txt", "files/sub", "files/sub/inner.txt", "info"}));
        QCOMPARE(treeOf(fx.data + "/Trash"), (QStringList{"files", "info"}));
        return;
    }
    // As the trash command sends them: each file with its record, the emptied folder gone.
    QVERIFY2(asked.contains("RecycleBin"), qPrintable(asked));
    QCOMPARE(treeOf(target), (QStringList{"c.txt", "inner.txt"}));
    QCOMPARE(recordedPath(fx.data + "/Trash/info/c.txt.trashinfo"), QFile::encodeName(fx.left + "/c.txt"));
    QCOMPARE(recordedPath(fx.data + "/Trash/info/inner.txt.trashinfo"),
             QFile::encodeName(fx.left + "/sub/inner.txt"));
    QString why;
    const QStringList listed = trashListed(&why);
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    QCOMPARE(listed, (QStringList{fx.left + "/c.txt", fx.left + "/sub/inner.txt"}));
}

void tst_formMainCopy::nothingElseEntersTheTrash_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("folder"); // the target, below the fixture's root
    QTest::addColumn<QString>("made");   // what the road makes there when it may
    QTest::addColumn<bool>("refused");
    const QString trash = "xdgdata/Trash/files", project = "proj/Trash/files";
    QTest::newRow("F5 into the Trash") << "F5" << trash << "c.txt" << true;
    QTest::newRow("F5 into a project's Trash/files") << "F5" << project << "c.txt" << false;
    QTest::newRow("F6 into the Trash's info") << "F6"
                                              << "xdgdata/Trash/info"
                                              << "c.txt" << true;
    QTest::newRow("F6 into a project's Trash/info") << "F6"
                                                    << "proj/Trash/info"
                                                    << "c.txt" << false;
    QTest::newRow("F7 in the Trash") << "F7" << trash << "new" << true;
    QTest::newRow("F7 in a project's Trash/files") << "F7" << project << "new" << false;
    QTest::newRow("empty file in the Trash") << "empty file" << trash << "new" << true;
    QTest::newRow("link dropped on the Trash") << "link" << trash << "c.txt.lnk" << true;
    QTest::newRow("link dropped on a project's Trash/files") << "link" << project << "c.txt.lnk" << false;
    QTest::newRow("archive made in the Trash") << "archive" << trash << "c.zip" << true;
    // What lies in a trashed folder goes back with it, to the folder's place, not its own.
    const QString trashed = "xdgdata/Trash/files/old";
    QTest::newRow("F6 into a trashed folder") << "F6" << trashed << "c.txt" << true;
    QTest::newRow("F5 into a trashed folder") << "F5" << trashed << "c.txt" << true;
    QTest::newRow("F7 in a trashed folder") << "F7" << trashed << "new" << true;
}

// Nothing else that would make an entry in a Trash's own folders, or in a trashed folder, without
// its record gets there: a copy, a move into "info" or a trashed folder, a new folder or file, a
// link, an archive are refused with a word that points to the trash command. A project's own
// Trash/files and Trash/info take them as usual.
void tst_formMainCopy::nothingElseEntersTheTrash()
{
    QFETCH(QString, road);
    QFETCH(QString, folder);
    QFETCH(QString, made);
    QFETCH(bool, refused);
    TCopyFixture fx;
    const QString target = fx.root.filePath(folder);
    for (const char *part : {"files", "info"}) {
        QVERIFY(QDir().mkpath(fx.data + "/Trash/" + part));
        QVERIFY(QDir().mkpath(fx.root.filePath("proj/Trash/") + part));
    }
    KVWriteTestFile(fx.data + "/Trash/files/old/inner.txt", "inner");
    KVWriteTestFile(fx.data + "/Trash/info/old.trashinfo", "[Trash Info]\nPath=/home/u/old\n");
    const QStringList before = treeOf(fx.data + "/Trash");
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    TKorvabineView *right = pane(*w, 1);
    right->GoToLocalFolder(target);
    w->SetActiveView(left);
    selectNames(left, {"c.txt"});

    QString told;
    const auto typeName = [round = gCopyRound](QWidget *Box) {
        if (round != gCopyRound) return;
        auto *box = qobject_cast<TfGetText *>(Box);
        QVERIFY(box);
        box->cbText->setEditText("new");
        box->btnOK->click();
    };
    if (road == "F5" || road == "F6") {
        chooseDestThen(target, refused ? yesNoting(told) : nullptr);
        w->ExecuteCommand(road == "F5" ? "CopyTo" : "MoveTo", true);
    } else if (road == "F7" || road == "empty file") {
        w->SetActiveView(right);
        KVWhenModal(refused ? yesNoting(told) : typeName);
        if (road == "F7")
            w->ExecuteCommand("NewFolder", true);
        else
            w->FileCommands().miCreateEmptyFileClick();
    } else if (road == "link") {
        right->DropTarget()->Files = QStringList{fx.left + "/c.txt"};
        if (refused) KVWhenModal(yesNoting(told));
        right->DropAction(KVDropEffect::Link, target, true, false);
    } else {
        TKVArcAddInfo info;
        info.FileName = target + "/c.zip";
        info.ArcType = atZIP;
        QDir::setCurrent(fx.left);
        KVWhenModal(yesNoting(told));
        QVERIFY(!w->Archive().AddToArchive(&info, {"c.txt"}));
    }
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
    if (refused) {
        QVERIFY2(told.contains("Send to RecycleBin") && told.contains(target), qPrintable(told));
        QCOMPARE(treeOf(fx.data + "/Trash"), before);
        QVERIFY(QFile::exists(fx.left + "/c.txt"));
        return;
    }
    QVERIFY2(told.isEmpty(), qPrintable(told));
    KV_TRY_VERIFY(QFileInfo::exists(target + "/" + made) || QFileInfo(target + "/" + made).isSymLink());
    QCOMPARE(treeOf(fx.data + "/Trash"), before);
}

void tst_formMainCopy::trashOwnFoldersStayPut_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("pick");  // what is moved or deleted, below the fixture's root
    QTest::addColumn<QString>("words"); // why it is refused; empty where it is not
    const QString moved = "neither renamed nor moved", deleted = "no way back";
    QTest::newRow("F6 of the Trash's files") << "F6"
                                             << "xdgdata/Trash/files" << moved;
    QTest::newRow("cut and paste of the Trash's info") << "cut and paste"
                                                       << "xdgdata/Trash/info" << moved;
    QTest::newRow("F6 of a record") << "F6"
                                    << "xdgdata/Trash/info/old.txt.trashinfo" << moved;
    QTest::newRow("F6 of the Trash") << "F6"
                                     << "xdgdata/Trash" << moved;
    QTest::newRow("F6 of the Trash's files bound elsewhere") << "F6"
                                                             << "bound/view" << moved;
    QTest::newRow("Shift+Del on the Trash's info bound elsewhere") << "Delete"
                                                                   << "bound/records" << deleted;
    QTest::newRow("F6 of a project's Trash/files") << "F6"
                                                   << "proj/Trash/files" << QString();
    QTest::newRow("cut and paste of a project's Trash/info/x.trashinfo")
        << "cut and paste"
        << "proj/Trash/info/old.txt.trashinfo" << QString();
    QTest::newRow("Shift+Del on the Trash's info") << "Delete"
                                                   << "xdgdata/Trash/info" << deleted;
    QTest::newRow("Shift+Del on a record") << "Delete"
                                           << "xdgdata/Trash/info/old.txt.trashinfo" << deleted;
    QTest::newRow("trash command on a record") << "RecycleBin"
                                               << "xdgdata/Trash/info/old.txt.trashinfo" << deleted;
    QTest::newRow("Shift+Del on a project's Trash/info") << "Delete"
                                                         << "proj/Trash/info" << QString();
    QTest::newRow("Shift+Del on a record left behind by its item")
        << "Delete"
        << "xdgdata/Trash/info/gone.txt.trashinfo" << QString();
}

// The Trash, its own folders and its records stay where the Trash finds them: moved away, or its
// records deleted for good, the items would part from their records (which another Trash program
// still offers to restore). A project's own Trash/files and Trash/info move and go as any folder.
void tst_formMainCopy::trashOwnFoldersStayPut()
{
    QFETCH(QString, road);
    QFETCH(QString, pick);
    QFETCH(QString, words);
    TCopyFixture fx;
    fx.writeIni("[Confirm]\ndelconfirm=0");
    for (const QString &trash : {fx.data + "/Trash", fx.root.filePath("proj/Trash")}) {
        KVWriteTestFile(trash + "/files/old.txt", "old");
        KVWriteTestFile(trash + "/info/old.txt.trashinfo", "[Trash Info]\nPath=/home/u/old.txt\n");
    }
    KVWriteTestFile(fx.data + "/Trash/info/gone.txt.trashinfo", "[Trash Info]\nPath=/home/u/gone.txt\n");
    QStringList before = treeOf(fx.data);
    const QString path = fx.root.filePath(pick);
    TKVRestoreGuard guard;
    if (pick.startsWith("bound/")) {
        // The Trash's own folder under another name, on a mount of its own.
        QString why;
        QVERIFY(QDir().mkpath(path));
        if (!KVBindMount(fx.data + (pick.endsWith("view") ? "/Trash/files" : "/Trash/info"), path, &why))
            QSKIP(qPrintable(why));
        guard.Add([path] { KVUnmount(path); });
    }
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    left->GoToLocalFolder(QFileInfo(path).path());
    w->SetActiveView(left);
    selectNames(left, {QFileInfo(path).fileName()});

    // The chooser and the delete question are answered; any other box is the refusal.
    QString told;
    KVWhenModal([&, round = gCopyRound](QWidget *Box) {
        if (round != gCopyRound) return;
        // What the job tells afterwards is heard too, never left waiting for a person.
        if (auto *chooser = qobject_cast<TfSelectDest *>(Box)) {
            chooser->cbPath->setEditText(fx.right);
            KVWhenModal(yesNoting(told), chooser);
            chooser->btnOk->click();
        } else if (auto *warning = qobject_cast<TfDelWarning *>(Box)) {
            KVWhenModal(yesNoting(told), warning);
            warning->btnYes->click();
        } else {
            yesNoting(told)(Box);
        }
    });
    if (road == "cut and paste") {
        w->ExecuteCommand("EditCut", true);
        w->SetActiveView(pane(*w, 1));
        w->ExecuteCommand("EditPaste", true);
    } else {
        w->ExecuteCommand(road == "F6" ? "MoveTo" : road, true);
    }
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    if (!words.isEmpty()) {
        // Refused before anything is asked or started: the box has come and gone.
        QVERIFY2(told.contains(path) && told.contains(words), qPrintable(told));
        QCOMPARE(treeOf(fx.data), before);
        QCOMPARE(treeOf(fx.right), QStringList{"r.txt"});
        return;
    }
    KV_TRY_VERIFY(!QFileInfo::exists(path));
    QVERIFY(road == "Delete" || QFileInfo::exists(fx.right + "/" + QFileInfo(path).fileName()));
    QVERIFY2(told.isEmpty(), qPrintable(told));
    before.removeAll(QDir(fx.data).relativeFilePath(path));
    QCOMPARE(treeOf(fx.data), before);
}

void tst_formMainCopy::unusableHomeTrashSaysWhy_data()
{
    QTest::addColumn<QString>("place"); // what stands where the home Trash would be
    QTest::addColumn<QString>("words"); // what the box says about it
    for (const bool view : {false, true}) {
        const char *road = view ? "Recycle Bin view" : "trash command";
        QTest::addRow("%s, a link", road) << (view ? "view link" : "link") << "is a link";
        QTest::addRow("%s, a file", road) << (view ? "view file" : "file") << "is no folder";
        QTest::addRow("%s, another user's", road)
            << (view ? "view other" : "other") << "belongs to another user";
        QTest::addRow("%s, a read-only disk", road) << (view ? "view read-only" : "read-only") << "read-only";
    }
}

// A home Trash that is a link, no folder or someone else's is never followed or filled, and a disk
// may refuse to make one: the box says which and why, not only that access was denied, and nothing
// is made inside what stands there.
void tst_formMainCopy::unusableHomeTrashSaysWhy()
{
    QFETCH(QString, place);
    QFETCH(QString, words);
    const bool view = place.startsWith("view ");
    place.remove("view ");
    TCopyFixture fx;
    TKVRestoreGuard guard;
    fx.writeIni("[Confirm]\ndelconfirm=0");
    QString data = fx.data, folder = fx.left;
    const QString elsewhere = fx.root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    if (place == "link") {
        QVERIFY(QFile::link(elsewhere, fx.data + "/Trash"));
    } else if (place == "file") {
        KVWriteTestFile(fx.data + "/Trash", "x");
    } else if (place == "other") {
        QVERIFY(QDir().mkpath(fx.data + "/Trash"));
        if (::chown(QFile::encodeName(fx.data + "/Trash").constData(), ::getuid() + 1, ::getgid()) != 0)
            QSKIP("cannot give the Trash to another user here");
    } else {
        // The data folder and the file on one read-only disk: the Trash cannot be made there.
        const QString disk = fx.root.filePath("disk");
        QString why;
        QVERIFY(QDir().mkpath(disk));
        if (!KVMountTmpfs(disk, &why)) QSKIP(qPrintable("no disk to mount: " + why));
        guard.Add([disk] { KVUnmount(disk); });
        data = disk + "/xdgdata";
        folder = disk + "/docs";
        QVERIFY(QDir().mkpath(data));
        KVWriteTestFile(folder + "/c.txt", "c");
        QVERIFY(::mount(nullptr, QFile::encodeName(disk).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                        nullptr) == 0);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    left->GoToLocalFolder(folder);
    w->SetActiveView(left);
    selectNames(left, {"c.txt"});

    QString told;
    answerYesNoting(told);
    // The view's box comes before the command returns; the job's while it runs.
    if (view) {
        w->Nav().miRecycleBinClick();
        QVERIFY(!told.isEmpty());
    } else {
        w->ExecuteCommand("RecycleBin", true);
        KV_TRY_VERIFY(!told.isEmpty());
    }
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    // The job tells a disk's refusal in the disk's words, as for any entry it could not send.
    const bool named = view || place != "read-only";
    QVERIFY2(told.contains(words) && (!named || told.contains(data + "/Trash")) && !told.contains("Access"),
             qPrintable(told));
    QVERIFY(QFile::exists(folder + "/c.txt"));
    QCOMPARE(treeOf(elsewhere), QStringList());
    if (place == "other") QCOMPARE(treeOf(fx.data + "/Trash"), QStringList());
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), folder);
}

void tst_formMainCopy::archiveMoveTakesTheRecords_data()
{
    QTest::addColumn<QString>("trash"); // below the fixture's root
    QTest::addColumn<bool>("forgotten");
    QTest::newRow("the Trash") << "xdgdata/Trash" << true;
    QTest::newRow("a project's Trash") << "proj/Trash" << false;
}

// Packed into an archive and moved there by an outside archiver, an item leaves the Trash's files:
// its record goes with it, as with any move out, and the other items keep theirs.
void tst_formMainCopy::archiveMoveTakesTheRecords()
{
    QFETCH(QString, trash);
    QFETCH(bool, forgotten);
    TCopyFixture fx;
    const QString folder = fx.root.filePath(trash);
    for (const char *name : {"old.txt", "kept.txt"}) {
        KVWriteTestFile(folder + "/files/" + name, "x");
        KVWriteTestFile(folder + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/docs/" +
                                                                     QByteArray(name) +
                                                                     "\nDeletionDate=2026-01-02T03:04:05\n");
    }
    // An archiver that moves: what its list names goes, the archive is made.
    const QString fake = fx.root.filePath("fakearj");
    KVWriteTestFile(
        fake, "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in !*) list=\"${a#!}\";; *) archive=\"$a\";; "
              "esac; done\nwhile IFS= read -r f; do rm -f -- \"$f\"; done < \"$list\"\n: > \"$archive\"\n");
    QVERIFY(QFile::setPermissions(fake,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    auto w = start(fx.args());
    TKVArcAddInfo info;
    info.FileName = fx.right + "/old.arj";
    info.ArcType = atARJ;
    info.Move = true;
    info.ExternalProgram = fake;
    QDir::setCurrent(folder + "/files");
    QVERIFY(w->Archive().AddToArchive(&info, {"old.txt"}));
    QVERIFY(QFileInfo::exists(info.FileName) && !QFileInfo::exists(folder + "/files/old.txt"));
    QCOMPARE(QFileInfo::exists(folder + "/info/old.txt.trashinfo"), !forgotten);
    QVERIFY(QFileInfo::exists(folder + "/info/kept.txt.trashinfo"));
}

void tst_formMainCopy::emptyTrashCountsWhatItHolds_data()
{
    QTest::addColumn<QStringList>("items"); // name=size in the Trash's files
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("files"); // -1: told empty
    QTest::addColumn<int>("bytes");
    QTest::newRow("two files and their records")
        << QStringList{"a=1000", "b=2000"} << QStringList{"a", "b"} << 2 << 3000;
    QTest::newRow("records without their files") << QStringList{"a=1000", "d/x=10", "d/y=10", "e=0"}
                                                 << QStringList{"a", "d", "e", "f", "g", "h"} << 4 << 1020;
    QTest::newRow("empty") << QStringList{} << QStringList{} << -1 << 0;
}

// Emptying the Trash counts what the user trashed, the files in its "files"; the records beside
// them are not counted. An empty Trash is told as empty, and nothing is asked or started.
void tst_formMainCopy::emptyTrashCountsWhatItHolds()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, records);
    QFETCH(int, files);
    QFETCH(int, bytes);
    const QString told =
        files < 0 ? QStringLiteral("The Trash is empty.")
                  : QStringLiteral("%1 files, %2").arg(files).arg(Korvabine::KVShortSizeText(quint64(bytes)));
    TCopyFixture fx;
    const QString trash = fx.data + "/Trash";
    QVERIFY(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
    for (const QString &item : items)
        KVWriteTestFile(trash + "/files/" + item.section(u'=', 0, 0),
                        QByteArray(item.section(u'=', 1).toInt(), 'x'));
    for (const QString &record : records)
        KVWriteTestFile(trash + "/info/" + record + ".trashinfo", "[Trash Info]\nPath=/x\n");
    auto w = start(fx.args());

    QString shown;
    KVWhenModal([&shown](QWidget *m) {
        if (auto *box = qobject_cast<TfMsgBox *>(m)) shown = box->Text();
        m->close();
    });
    w->Copy().miEmptyRecycleBinClick();
    KV_TRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.endsWith(told), qPrintable(shown));
    QCOMPARE(w->FOperations->GetCount(), 0);
}

void tst_formMainCopy::clipboardRoundTrip()
{
    TCopyFixture fx;
    touch(fx.left + "/x.txt");
    touch(fx.left + "/X.txt");
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    TKorvabineView *right = pane(*w, 1);
    w->SetActiveView(left);

    // A cut marks exactly the names cut: "x.txt" and "X.txt" are two files.
    selectNames(left, {"x.txt"});
    w->ExecuteCommand("EditCut", true);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    const QByteArray url = QUrl::fromLocalFile(fx.left + "/x.txt").toEncoded();
    QCOMPARE(data->data("x-special/gnome-copied-files"), "cut\n" + url);
    QCOMPARE(data->data("application/x-kde-cutselection"), QByteArray("1"));
    QVERIFY(data->data("text/uri-list").startsWith(url));
    auto *files = left->ListView()->FileList();
    int marked = 0;
    for (int i = 0; i < files->Count(); ++i)
        if (files->GetItems(i)->Cut) {
            ++marked;
            QCOMPARE(files->GetItems(i)->GetFileName(), QStringLiteral("x.txt"));
        }
    QCOMPARE(marked, 1);

    // Pasting cut files moves them.
    w->SetActiveView(right);
    w->ExecuteCommand("EditPaste", true);
    KV_TRY_VERIFY(QFile::exists(fx.right + "/x.txt"));
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/x.txt"));
    QVERIFY(QFile::exists(fx.left + "/X.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Files another program copied (GNOME's form) are copied.
    auto *copied = new QMimeData;
    copied->setData("x-special/gnome-copied-files",
                    "copy\n" + QUrl::fromLocalFile(fx.left + "/X.txt").toEncoded());
    QGuiApplication::clipboard()->setMimeData(copied);
    w->ExecuteCommand("EditPaste", true);
    KV_TRY_VERIFY(QFile::exists(fx.right + "/X.txt"));
    QVERIFY(QFile::exists(fx.left + "/X.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);

    // Our own copy, pasted as links.
    w->SetActiveView(left);
    selectNames(left, {"a b.txt", "c.txt"});
    w->ExecuteCommand("EditCopy", true);
    QVERIFY(
        QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files").startsWith("copy\n"));
    QVERIFY(QGuiApplication::clipboard()->mimeData()->data("application/x-kde-cutselection") != "1");
    w->SetActiveView(right);
    w->Copy().miPasteAsShortcutClick();
    QCOMPARE(QFileInfo(fx.right + "/a b.txt.lnk").symLinkTarget(), fx.left + "/a b.txt");
    QVERIFY(QFileInfo(fx.right + "/c.txt.lnk").isSymLink());

    // Text without files: nothing.
    QGuiApplication::clipboard()->setText(fx.left + "/sub");
    w->ExecuteCommand("EditPaste", true);
    QCOMPARE(w->FOperations->GetCount(), 0);
    QVERIFY(!QFile::exists(fx.right + "/sub"));
}

void tst_formMainCopy::dropMenu()
{
    TCopyFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    // A right-button drop of a left file on the right pane's list, then the menu's item.
    const auto drop = [&](const char *Item) {
        right->DropTarget()->Files = QStringList{fx.left + "/c.txt"};
        QPoint point(1, 1);
        quint32 effect = 1;
        right->DropTargetEnter(KVShift::Right, point, effect);
        w->SetPopupComponent(w->DropMenu(), right, 0);
        w->Item(Item)->trigger();
    };
    drop("miDropCancel");
    QCOMPARE(w->FOperations->GetCount(), 0);
    QVERIFY(!QFile::exists(fx.right + "/c.txt"));
    drop("miDropShortcut");
    QVERIFY(QFileInfo(fx.right + "/c.txt.lnk").isSymLink());
    drop("miDropCopy");
    KV_TRY_VERIFY(QFile::exists(fx.right + "/c.txt"));
    QVERIFY(QFile::exists(fx.left + "/c.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    QFile::remove(fx.right + "/c.txt");
    drop("miDropMove");
    KV_TRY_VERIFY(QFile::exists(fx.right + "/c.txt") && !QFile::exists(fx.left + "/c.txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
}

void tst_formMainCopy::emptyTempStaysInScratch()
{
    TCopyFixture fx;
    auto w = start(fx.args());
    const QString scratch = w->Copy().ScratchFolder();
    QVERIFY(scratch.startsWith(fx.runtime + "/"));
    const QString outside = fx.root.filePath("outside");
    QDir().mkpath(outside + "/deep");
    write(outside + "/keep.txt", "keep");
    write(outside + "/deep/keep2.txt", "keep");
    QDir().mkpath(scratch + "/arc-1/inner");
    write(scratch + "/arc-1/inner/x", "x");
    write(scratch + "/KZ1.tmp", "x");
    write(scratch + "/korvabine.lock", "123");
    QVERIFY(QFile::link(outside + "/keep.txt", scratch + "/to-file"));
    QVERIFY(QFile::link(outside, scratch + "/to-folder"));

    // The question names the folder, the one Go to Temp Folder opens; closing it empties nothing.
    QString named;
    KVWhenModal([&named](QWidget *box) {
        if (auto *ask = qobject_cast<TfMsgBox *>(box)) named = ask->Summary();
        box->close();
    });
    w->Copy().miEmptyTempClick();
    QVERIFY(QFile::exists(scratch + "/KZ1.tmp"));
    QCOMPARE(named, scratch);
    w->SetActiveView(pane(*w, 0));
    w->Nav().miToTempClick();
    QCOMPARE(pane(*w, 0)->GetPath(), QFileInfo(scratch).canonicalFilePath());

    answer(6);
    w->Copy().miEmptyTempClick();
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"korvabine.lock"});
    QCOMPARE(contents(outside + "/keep.txt"), QByteArray("keep"));
    QCOMPARE(contents(outside + "/deep/keep2.txt"), QByteArray("keep"));
    QCOMPARE(contents(fx.left + "/c.txt"), QByteArray("x"));
}

void tst_formMainCopy::externalCopier()
{
    TCopyFixture fx;
    const QString unknown = fx.root.filePath("mycopier");
    const QString tera = fx.root.filePath("TeraCopy");
    touch(unknown);
    touch(tera);
    fx.writeIni("[Operation]\nusecopyhandler=1\ncopyhandler=" + unknown);
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    selectNames(left, {"a b.txt", "c.txt"});

    // A copier the program cannot call is an error; the selection stays and nothing is copied.
    QString seen;
    answer(1, &seen);
    w->FuncCopyTo(0, {}, fx.right, false);
    QCOMPARE(seen, QStringLiteral("fMsgBox"));
    QVERIFY(started.isEmpty());
    QCOMPARE(left->ListView()->GetSelCount(), 2);
    QVERIFY(w->DestHistory().FLastDestination.isEmpty());
    QVERIFY(!QFile::exists(fx.right + "/c.txt"));
    QCOMPARE(w->FOperations->GetCount(), 0);

    // A known one gets a list file and its arguments one by one.
    Korvabine::KZSetting->copyhandler = tera;
    w->FuncCopyTo(0, {}, fx.right, true);
    QCOMPARE(started.size(), 1);
    const QStringList call = started.first();
    QCOMPARE(call.size(), 4);
    QCOMPARE(call.at(0), tera);
    QCOMPARE(call.at(1), QStringLiteral("Move"));
    QCOMPARE(call.at(3), fx.right);
    const QString list = call.at(2).mid(1);
    QVERIFY(list.startsWith(w->Copy().ScratchFolder() + "/KZ"));
    QStringList lines;
    QVERIFY(Korvabine::KVLoadUnicodeLines(list, lines));
    QCOMPARE(lines, (QStringList{fx.left + "/a b.txt", fx.left + "/c.txt"}));
    QCOMPARE(left->ListView()->GetSelCount(), 0);
    QCOMPARE(w->DestHistory().FLastDestination, fx.right);
    QCOMPARE(w->FOperations->GetCount(), 0);
    QVERIFY(QFile::exists(fx.left + "/c.txt")); // the copier moves, not the program

    // The list goes with the program's other scratch files.
    w.reset();
    QVERIFY(!QFile::exists(list));
}

void tst_formMainCopy::renamedCopyTakesItsComment()
{
    TCopyFixture fx;
    // Both folders describe a c.txt of their own.
    touch(fx.right + "/c.txt");
    QVERIFY(
        Korvabine::KVSaveUnicodeLines(fx.left + "/descript.dat", {"a b.txt=other", "c.txt=from the left"}));
    QVERIFY(
        Korvabine::KVSaveUnicodeLines(fx.right + "/descript.dat", {"r.txt=stays", "c.txt=from the right"}));
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    // The copy meets c.txt on the right and is given another name there.
    using namespace Korvabine;
    w->FAsker->SetHandler(TKVAskKind::FileExists, [](const TKVAskRequest &) {
        TKVAskAnswer a;
        a.Code = eaRename;
        return a;
    });
    w->FAsker->SetHandler(TKVAskKind::Rename, [](const TKVAskRequest &) {
        TKVAskAnswer a;
        a.Code = 1;
        a.Text = QStringLiteral("c (2).txt");
        return a;
    });
    selectNames(left, {"c.txt"});
    answer(6);
    w->ExecuteCommand("CopyToRight", true);
    KV_TRY_VERIFY(QFile::exists(fx.right + "/c (2).txt"));
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    QCOMPARE(contents(fx.right + "/c.txt"), QByteArray("x"));
    QStringList lines;
    QVERIFY(KVLoadUnicodeLines(fx.right + "/descript.dat", lines));
    lines.removeAll(QString());
    QCOMPARE(lines, (QStringList{"r.txt=stays", "c.txt=from the right", "c (2).txt=from the left"}));
    QVERIFY(KVLoadUnicodeLines(fx.left + "/descript.dat", lines));
    lines.removeAll(QString());
    QCOMPARE(lines, (QStringList{"a b.txt=other", "c.txt=from the left"}));
}

void tst_formMainCopy::colonNamesStayInTheirFolder()
{
    // Qt takes a name beginning with ":" for a built-in resource: a file so named is copied, deleted
    // and moved in its pane's folder, never one of that name in the process's current folder.
    TCopyFixture fx;
    fx.writeIni("[Confirm]\ndelconfirm=0");
    const QString current = fx.root.filePath("current");
    QVERIFY(QDir().mkpath(current));
    write(current + "/:notes.txt", "decoy");
    write(fx.left + "/:notes.txt", "left");
    const QString oldCurrent = QDir::currentPath();
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);
    // Focusing a pane makes its folder the current one: the decoy's folder is made current last.
    const auto run = [&](TKorvabineView *From, const char *Command) {
        w->SetActiveView(From);
        From->RefreshList(false, false, QString());
        selectNames(From, {":notes.txt"});
        QVERIFY(QDir::setCurrent(current));
        answer(6);
        w->ExecuteCommand(QString::fromLatin1(Command), true);
        KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    };

    run(left, "CopyToRight");
    KV_TRY_COMPARE(contents(fx.right + "/:notes.txt"), QByteArray("left"));
    QCOMPARE(contents(fx.left + "/:notes.txt"), QByteArray("left"));
    run(left, "Delete");
    KV_TRY_VERIFY(!QFile::exists(fx.left + "/:notes.txt"));
    run(right, "MoveToLeft");
    KV_TRY_COMPARE(contents(fx.left + "/:notes.txt"), QByteArray("left"));
    KV_TRY_VERIFY(!QFile::exists(fx.right + "/:notes.txt"));
    QCOMPARE(contents(current + "/:notes.txt"), QByteArray("decoy"));
    QDir::setCurrent(oldCurrent); // may be gone with an earlier case's folder
}

void tst_formMainCopy::completionSound_data()
{
    QTest::addColumn<bool>("option");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

// A copy that ends plays the program's own short and quiet sound when the option is on.
void tst_formMainCopy::completionSound()
{
    QFETCH(bool, option);
    TCopyFixture fx;
    fx.writeIni(QStringLiteral("[Operation]\ncompletesound=%1").arg(option ? 1 : 0));
    auto w = start(fx.args());
    QStringList played;
    w->FSoundOutput = std::make_unique<TFakeSoundOutput>(played);
    w->SetActiveView(pane(*w, 0));
    selectNames(pane(*w, 0), {"c.txt"});
    w->Copy().FuncCopyTo(0, {}, fx.right, false);
    KV_TRY_COMPARE(w->FOperations->GetCount(), 0);
    QVERIFY(QFile::exists(fx.right + "/c.txt"));
    if (!option) {
        QVERIFY(played.isEmpty());
        return;
    }
    QCOMPARE(played, QStringList{QDir(Korvabine::KVDataDir()).filePath("complete.wav")});
    // Copied beside the program: 16-bit PCM, under a second, its peak well below full scale.
    const QByteArray bytes = contents(QStringLiteral(KV_PROGRAM_DIR "/complete.wav"));
    QVERIFY(bytes.size() > 44);
    QCOMPARE(bytes.left(4), QByteArray("RIFF"));
    QCOMPARE(bytes.mid(8, 8), QByteArray("WAVEfmt "));
    const auto le16 = [&](int At) { return qint16(quint8(bytes[At]) | quint8(bytes[At + 1]) << 8); };
    const auto le32 = [&](int At) {
        return quint32(quint16(le16(At))) | quint32(quint16(le16(At + 2))) << 16;
    };
    QCOMPARE(le16(20), qint16(1)); // PCM
    const int channels = le16(22);
    const quint32 rate = le32(24);
    QCOMPARE(le16(34), qint16(16));
    QCOMPARE(bytes.mid(36, 4), QByteArray("data"));
    const quint32 length = le32(40);
    QVERIFY(length <= quint32(bytes.size() - 44));
    QVERIFY(double(length) / (2 * channels * rate) < 1.0);
    int peak = 0;
    for (quint32 at = 44; at + 1 < 44 + length; at += 2)
        peak = std::max(peak, std::abs(int(le16(int(at)))));
    QVERIFY(peak > 0);
    QVERIFY2(peak < 32768 / 4, qPrintable(QString::number(peak)));
}

namespace {

// Copies the left pane's folder "many" (300 files) into the right pane's folder, held before its
// files are through; null when no job started.
Korvabine::TKVFileOperation *startHeldCopy(TfMain &W, const TCopyFixture &Fx)
{
    TKorvabineView *left = pane(W, 0);
    W.SetActiveView(left);
    selectNames(left, {"many"});
    W.Copy().FuncCopyTo(0, {}, Fx.right, false);
    if (W.FOperations->GetCount() != 1) return nullptr;
    auto *held = qobject_cast<Korvabine::TKVFileOperation *>(W.FOperations->GetItems(0));
    if (held) held->FCancel.Pause();
    return held;
}

// What a stopped copy into Folder made that is not whole, or waits under a temporary name; empty
// when there is none.
QString halfMade(const QString &Folder)
{
    const QStringList made = treeOf(Folder);
    if (made.size() >= 302) return made.join(u',');
    for (const QString &name : made)
        if (name != "r.txt" && name != "many" &&
            (QFileInfo(name).fileName().startsWith(".kv-") || contents(Folder + "/" + name) != "x"))
            return name;
    return {};
}

} // namespace

// The person quits with jobs about, and says Yes: one is still copying, another has ended and its
// end is still to be heard. The running one stops with every file it made whole, and each end is
// heard while the window still stands: the finished copy's comment goes along.
void tst_formMainCopy::closedWhileACopyRuns()
{
    TCopyFixture fx;
    for (int i = 0; i < 300; ++i)
        KVWriteTestFile(fx.left + QStringLiteral("/many/f%1").arg(i), "x");
    QVERIFY(Korvabine::KVSaveUnicodeLines(fx.left + "/descript.dat", {"c.txt=a note"}));
    const QString elsewhere = fx.root.filePath("elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    auto w = start(fx.args());
    // Held before its 300 files are through: still running when the window goes.
    const auto *held = startHeldCopy(*w, fx);
    QVERIFY(held);
    selectNames(pane(*w, 0), {"c.txt"});
    w->Copy().FuncCopyTo(0, {}, elsewhere, false);
    QCOMPARE(w->FOperations->GetCount(), 2);
    // Its end is posted, and not heard before the window goes.
    const auto *quick = qobject_cast<Korvabine::TKVFileOperation *>(w->FOperations->GetItems(1));
    QVERIFY(quick);
    while (quick->IsRunning())
        QThread::msleep(5);
    QVERIFY(QFile::exists(elsewhere + "/c.txt"));
    QVERIFY(held->IsRunning());

    w.reset();
    QStringList lines;
    QVERIFY(Korvabine::KVLoadUnicodeLines(elsewhere + "/descript.dat", lines));
    lines.removeAll(QString());
    QCOMPARE(lines, QStringList{"c.txt=a note"});
    // What the stopped copy made is whole, and nothing of it waits under a temporary name.
    const QString half = halfMade(fx.right);
    QVERIFY2(half.isEmpty(), qPrintable(half));
}

void tst_formMainCopy::closingAsksBeforeEndingTheJobs_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes: the job ends with the window") << true;
    QTest::newRow("no: the window and the job stay") << false;
}

// Closing the window while a copy runs asks first; Yes ends the copy there and then, as the
// question says, instead of leaving it to run on behind its progress window.
void tst_formMainCopy::closingAsksBeforeEndingTheJobs()
{
    QFETCH(bool, yes);
    TCopyFixture fx;
    for (int i = 0; i < 300; ++i)
        KVWriteTestFile(fx.left + QStringLiteral("/many/f%1").arg(i), "x");
    auto w = start(fx.args());
    auto *held = startHeldCopy(*w, fx);
    QVERIFY(held);

    QString asked;
    answer(yes ? 6 : 7, nullptr, &asked);
    QCOMPARE(w->close(), yes);
    QVERIFY2(asked.contains("Do you really want to quit this operation"), qPrintable(asked));
    if (yes) {
        // Ended and its end handled before the window went: nothing runs, nothing is held.
        QCOMPARE(w->FOperations->GetCount(), 0);
        const QString half = halfMade(fx.right);
        QVERIFY2(half.isEmpty(), qPrintable(half));
    } else {
        QCOMPARE(w->FOperations->GetCount(), 1);
        QVERIFY(held->IsRunning());
        held->FCancel.Resume();
        QVERIFY(KVWaitWhileProgress([&] { return w->FOperations->GetCount() == 0; },
                                    [&] { return treeOf(fx.right).size(); }));
        QCOMPARE(treeOf(fx.right + "/many").size(), 300);
    }
}

QTEST_MAIN(tst_formMainCopy)
#include "tst_formMainCopy.moc"
