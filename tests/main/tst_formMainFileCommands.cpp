// The window's rename and create commands on temporary folders (with the folder-tree cache and the
// file comments following), the drive label through a fake, and the shortcut overview's life.

#include "commands/KVCommandCaptions.h"
#include "commands/KVShortCutList.h"
#include "commands/formEditShortCut.h"
#include "commands/formShortcut.h"
#include "controls/KVLabel.h"
#include "core/KVCommands.h"
#include "core/formGetText.h"
#include "core/formMessage.h"
#include "core/formMsgBox.h"
#include "core/formRename.h"
#include "main/formMainFileCommands.h"
#include "panes/KVDescriptions.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/KVTreeItems.h"
#include "panes/tree/KVTreeListManager.h"
#include "remote/support/PyFTPServer.h"
#include "settings/KVSettingsFile.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestGuard.h"
#include "support/KVTestModal.h"
#include "support/KVTestMounts.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/KVTreeTestDrive.h"
#include "support/KVTreeTestItems.h"
#include "support/MainWindowFixture.h"
#include "tools/rename/KVRenameCommands.h"
#include "tools/rename/KVRenamePlan.h"
#include "tools/rename/KVVolumeLabel.h"
#include "tools/rename/formAdvRename.h"
#include "tools/support/KVRenameCutShort.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <unistd.h>

namespace {
using KVMainTest::pane;
using KVMainTest::readAll;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Answers the modal windows that come up, one answer each, in order. Answers a failed test left
// unused are dropped when the next test starts (they point into the finished test's stack).
int gTestRound = 0;
void answerInTurn(const std::shared_ptr<QList<std::function<void(QWidget *)>>> &answers)
{
    if (answers->isEmpty()) return;
    KVWhenModal([answers, round = gTestRound](QWidget *w) {
        if (round != gTestRound) {
            w->close();
            return;
        }
        const auto answer = answers->takeFirst();
        answer(w);
        answerInTurn(answers);
    });
}
void answerInTurn(QList<std::function<void(QWidget *)>> answers)
{
    answerInTurn(std::make_shared<QList<std::function<void(QWidget *)>>>(std::move(answers)));
}

// Answers what either rename tool shows: F2's box renames to "new", the multi-rename tool puts "x_"
// before every name; a refusal is recorded in Told and closed.
void answerRenameTools(QString *Told)
{
    answerInTurn({[Told](QWidget *w) {
        if (auto *box = qobject_cast<TfMsgBox *>(w)) {
            *Told = box->Text();
            box->close();
        } else if (auto *box = qobject_cast<TfRename *>(w)) {
            box->cbName->setEditText("new");
            box->btnOK->click();
        } else if (auto *dialog = qobject_cast<TfAdvRename *>(w)) {
            dialog->pcActions->setCurrentWidget(dialog->tsInsert);
            dialog->eInsertText->setText("x_");
            dialog->rbInsertLocFirst->setChecked(true);
            dialog->btnAddAction->click();
            dialog->btnRun->click();
        } else {
            w->close();
        }
    }});
}

// The input box's answer: records the text it offered, then types Text (Cancel when null).
std::function<void(QWidget *)> typeText(QString *offered, const char *text)
{
    return [offered, text](QWidget *w) {
        auto *box = qobject_cast<TfGetText *>(w);
        QVERIFY(box);
        if (offered) *offered = box->cbText->currentText();
        if (!text) {
            box->btnCancel->click();
            return;
        }
        box->cbText->setEditText(QString::fromUtf8(text));
        box->btnOK->click();
    };
}

// The folder-tree cache of a test drive that holds the fixture's folders.
struct TTreeCache
{
    TKVTreeTestDrive Drive;
    QString Root, Data;
    TTreeCache(const TFixture &fx) : Root(fx.root.path()), Data(fx.user + "/treedata")
    {
        Drive.Add(Root);
        QDir().mkpath(Data);
        TKVTreeItems tree;
        QVERIFY(tree.ListToTree({"1 0" + Root, "1 1left", "1 2sub", "1 1right"}));
        QVERIFY(tree.SaveToFile(manager().GetTreeFileName(Root)));
    }
    TKVTreeListManager manager() const
    {
        TKVTreeListManager m;
        m.FTreeDataFolder = Data;
        return m;
    }
    QString dump() const
    {
        TKVTreeItems tree;
        tree.LoadFromFile(manager().GetTreeFileName(Root));
        return KVTreeDump(tree);
    }
};

// A multi-rename that swaps the files A and B (made here) killed after A stepped aside under a
// temporary name.
void swapCutShort(const TFixture &fx, const QString &A, const QString &B)
{
    KVWriteTestFile(A, "A");
    KVWriteTestFile(B, "B");
    QString output;
    QVERIFY2(KVRenameCutShort(Korvabine::KVRenamePlanFolder(fx.user), {A, B},
                              {"rep;a;x;All;name", "rep;b;a;All;name", "rep;x;b;All;name"}, &output),
             qPrintable(output));
}

std::unique_ptr<TfMain> startOnLeft(const TFixture &fx)
{
    auto w = start(fx.args());
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get(), KVTestStallMs)) return nullptr;
    TKorvabineView *view = pane(*w, 0);
    view->ListView()->setFocus();
    w->SetActiveView(view);
    return w;
}

QString focusedName(TKorvabineView *view)
{
    const auto *item = view->ListView()->GetItemFocused();
    return item ? item->GetFileName() : QString();
}
} // namespace

class tst_formMainFileCommands : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { ++gTestRound; }
    void renameOneByOneFromF2();
    void renameErrorAsksToGoOn_data();
    void renameErrorAsksToGoOn();
    void multiRenameFromMenu();
    void renameInTheTrashIsRefused_data();
    void renameInTheTrashIsRefused();
    void trashOwnNamesAreKept_data();
    void trashOwnNamesAreKept();
    void cutShortMultiRenameIsOffered();
    void forgottenMultiRenameIsNotOfferedAgain();
    void newFolderFromToolbarAndF7();
    void remoteRenameAndNewFolder();
    void createEmptyFileNeverReplaces_data();
    void createEmptyFileNeverReplaces();
    void driveLabel_data();
    void driveLabel();
    void shortcutOverviewOnceAndGoneAtShutdown();
};

void tst_formMainFileCommands::renameOneByOneFromF2()
{
    TFixture fx;
    // The shipped settings: F2 is the rename key.
    QVERIFY(
        QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"), fx.user + "/korvabine.ini"));
    QFile::setPermissions(fx.user + "/korvabine.ini", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TTreeCache cache(fx);
    QVERIFY(Korvabine::KVSaveUnicodeLines(fx.left + "/descript.dat", {"c.txt=a note"}));
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    selectNames(view, {"sub", "c.txt"});
    view->ListView()->SetItemIndex(view->ListView()->FileList()->Find(u"c.txt"));

    // Each entry is offered as the box shows it: a folder whole, a file as name and extension.
    QStringList offered, messages;
    const auto answer = [&](QWidget *w) {
        auto *box = qobject_cast<TfRename *>(w);
        QVERIFY(box);
        const QString name = box->cbName->currentText(), ext = box->cbExt->currentText();
        offered << name + "|" + ext;
        messages << box->lMessage->Caption();
        if (offered.size() == 1) KVSaveShotsAtRatios(box, "rename-box");
        box->cbName->setEditText(name == "sub" ? "Sub Two" : "d");
        box->btnOK->click();
    };
    answerInTurn({answer, answer});
    QTest::keyClick(view->ListView(), Qt::Key_F2);

    QCOMPARE(offered, (QStringList{"sub|", "c|txt"}));
    QVERIFY2(messages.value(1).contains("(2 / 2)"), qPrintable(messages.value(1)));
    QCOMPARE(entries(fx.left), (QStringList{"$(NAME).doc", "Sub Two", "a b.txt", "d.txt", "descript.dat"}));
    QCOMPARE(w->WorkingFiles().NewNames, (QStringList{fx.left + "/Sub Two", fx.left + "/d.txt"}));
    QCOMPARE(w->LastSelection().GetCount(), 2);
    // The pane is read again with the focus on the renamed entry; the cache and comments follow.
    QCOMPARE(focusedName(view), QStringLiteral("d.txt"));
    QVERIFY(view->ListView()->FileList()->Find(u"Sub Two") >= 0);
    QCOMPARE(cache.dump(), cache.Root + " .left ..Sub Two .right");
    QStringList comments;
    QVERIFY(Korvabine::KVLoadUnicodeLines(fx.left + "/descript.dat", comments));
    QCOMPARE(comments, QStringList{"d.txt=a note"});

    // The file menu and the list's menu run the same command; Cancel changes nothing.
    for (const char *item : {"miRename", "mipRename"}) {
        answerInTurn({[](QWidget *w) { qobject_cast<TfRename *>(w)->btnCancel->click(); }});
        w->Item(item)->trigger();
    }
    QCOMPARE(entries(fx.left), (QStringList{"$(NAME).doc", "Sub Two", "a b.txt", "d.txt", "descript.dat"}));
}

void tst_formMainFileCommands::renameErrorAsksToGoOn_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::newRow("yes: the next entry is renamed") << true;
    QTest::newRow("no: the command ends") << false;
}

void tst_formMainFileCommands::renameErrorAsksToGoOn()
{
    QFETCH(bool, goOn);
    TFixture fx;
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    QFile c(fx.left + "/c.txt");
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write("keep me");
    c.close();
    selectNames(view, {"a b.txt", "c.txt"});

    // "a b.txt" onto the existing "c.txt": refused, never replaced, and the user is asked.
    QString error;
    QList<std::function<void(QWidget *)>> answers = {
        [](QWidget *w) {
            auto *box = qobject_cast<TfRename *>(w);
            box->cbName->setEditText("c");
            box->btnOK->click();
        },
        [&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            error = box->text();
            box->button(goOn ? QMessageBox::Yes : QMessageBox::No)->click();
        }};
    if (goOn)
        answers << [](QWidget *w) {
            auto *box = qobject_cast<TfRename *>(w);
            box->cbName->setEditText("e");
            box->btnOK->click();
        };
    answerInTurn(answers);
    w->Item("miRename")->trigger();

    // The box names the entry and the name it could not take.
    QVERIFY2(error.contains("exists") && error.contains("keep working") && error.contains("a b.txt") &&
                 error.contains("c.txt"),
             qPrintable(error));
    QVERIFY(QFileInfo::exists(fx.left + "/a b.txt"));
    QCOMPARE(readAll(fx.left + (goOn ? "/e.txt" : "/c.txt")), QByteArray("keep me"));
    QCOMPARE(QFileInfo::exists(fx.left + "/c.txt"), !goOn);
    QCOMPARE(w->WorkingFiles().NewNames.value(0), fx.left + "/a b.txt");
    // A box still waiting would answer the next test: none may be left.
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_formMainFileCommands::multiRenameFromMenu()
{
    TFixture fx;
    TTreeCache cache(fx);
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    selectNames(view, {"sub", "c.txt"});
    view->ListView()->SetItemIndex(view->ListView()->FileList()->Find(u"sub"));
    QVERIFY(w->Item("miAdvRename")->isEnabled());

    answerInTurn({[](QWidget *w) {
        auto *dialog = qobject_cast<TfAdvRename *>(w);
        QVERIFY(dialog);
        dialog->pcActions->setCurrentWidget(dialog->tsInsert);
        dialog->eInsertText->setText("x_");
        dialog->rbInsertLocFirst->setChecked(true);
        dialog->btnAddAction->click();
        dialog->btnRun->click();
    }});
    w->Item("miAdvRename")->trigger();

    QCOMPARE(entries(fx.left), (QStringList{"$(NAME).doc", "a b.txt", "x_c.txt", "x_sub"}));
    QCOMPARE(w->WorkingFiles().NewNames, (QStringList{fx.left + "/x_sub", fx.left + "/x_c.txt"}));
    QCOMPARE(cache.dump(), cache.Root + " .left ..x_sub .right");
    QCOMPARE(focusedName(view), QStringLiteral("x_sub"));
    QVERIFY(!fAdvRename);
}

void tst_formMainFileCommands::renameInTheTrashIsRefused_data()
{
    QTest::addColumn<bool>("multi");      // the multi-rename tool, else F2
    QTest::addColumn<QString>("trash");   // "home", "drive" (a Trash on another file system) or "project"
    QTest::addColumn<QString>("item");    // the trashed item; a trailing "/" makes it a folder
    QTest::addColumn<QString>("renamed"); // its name afterwards
    QTest::newRow("F2 on a trashed file") << false << "home"
                                          << "old.txt"
                                          << "old.txt";
    QTest::newRow("F2 on a trashed folder") << false << "home"
                                            << "old/"
                                            << "old";
    QTest::newRow("multi-rename of a trashed file") << true << "home"
                                                    << "old.txt"
                                                    << "old.txt";
    QTest::newRow("F2 on a drive's trashed file") << false << "drive"
                                                  << "old.txt"
                                                  << "old.txt";
    QTest::newRow("F2 in a project's Trash/files") << false << "project"
                                                   << "old.txt"
                                                   << "new.txt";
    QTest::newRow("multi-rename in a project's Trash/files") << true << "project"
                                                             << "old/"
                                                             << "x_old";
}

// An item of a Trash keeps the name its record goes by: both rename tools refuse it with a word
// why, on a drive's Trash too, and item and record stay together. A project's own Trash/files
// renames as usual.
void tst_formMainFileCommands::renameInTheTrashIsRefused()
{
    QFETCH(bool, multi);
    QFETCH(QString, trash);
    QFETCH(QString, item);
    QFETCH(QString, renamed);
    TFixture fx;
    TKVRestoreGuard guard;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    guard.Add([oldData] { qputenv("XDG_DATA_HOME", oldData); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(fx.root.filePath("xdgdata")));
    QString folder = fx.root.filePath(trash == "home" ? "xdgdata/Trash" : "proj/Trash");
    if (trash == "drive") {
        const QString drive = fx.root.filePath("drive");
        QString why;
        QVERIFY(QDir().mkpath(drive));
        if (::geteuid() != 0 || !KVMountTmpfs(drive, &why)) QSKIP(qPrintable("no drive to mount: " + why));
        guard.Add([drive] { KVUnmount(drive); });
        folder = drive + QStringLiteral("/.Trash-%1").arg(::getuid());
    }
    const QString name = item.endsWith(u'/') ? item.chopped(1) : item;
    if (item.endsWith(u'/'))
        KVWriteTestFile(folder + "/files/" + name + "/inner.txt", "inner");
    else
        KVWriteTestFile(folder + "/files/" + name, "old");
    KVWriteTestFile(folder + "/info/" + name + ".trashinfo",
                    "[Trash Info]\nPath=/home/u/" + name.toUtf8() + "\n");
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    view->GoToLocalFolder(folder + "/files");
    selectNames(view, {name});

    QString told;
    answerRenameTools(&told);
    w->Item(multi ? "miAdvRename" : "miRename")->trigger();
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(entries(folder + "/files"), QStringList{renamed});
    QCOMPARE(entries(folder + "/info"), QStringList{name + ".trashinfo"});
    if (trash == "project")
        QVERIFY2(told.isEmpty(), qPrintable(told));
    else
        QVERIFY2(told.contains("does not rename") && told.contains(name), qPrintable(told));
}

void tst_formMainFileCommands::trashOwnNamesAreKept_data()
{
    QTest::addColumn<bool>("multi");   // the multi-rename tool, else F2
    QTest::addColumn<QString>("pick"); // what is renamed, below the fixture's root
    QTest::addColumn<bool>("refused");
    QTest::newRow("F2 on the Trash's files") << false << "xdgdata/Trash/files" << true;
    QTest::newRow("F2 on the Trash") << false << "xdgdata/Trash" << true;
    QTest::newRow("F2 on a record") << false << "xdgdata/Trash/info/old.txt.trashinfo" << true;
    QTest::newRow("multi-rename of the Trash's info") << true << "xdgdata/Trash/info" << true;
    QTest::newRow("F2 on a project's Trash/files") << false << "proj/Trash/files" << false;
    QTest::newRow("multi-rename of a project's Trash/info/x.trashinfo")
        << true << "proj/Trash/info/old.txt.trashinfo" << false;
}

// The Trash finds each item and its record by the names of its own folders and of the records:
// neither rename tool renames the Trash, its files or info folder, or a record. A project's own
// Trash/files and Trash/info rename as usual.
void tst_formMainFileCommands::trashOwnNamesAreKept()
{
    QFETCH(bool, multi);
    QFETCH(QString, pick);
    QFETCH(bool, refused);
    TFixture fx;
    TKVRestoreGuard guard;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    guard.Add([oldData] { qputenv("XDG_DATA_HOME", oldData); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(fx.root.filePath("xdgdata")));
    for (const char *trash : {"xdgdata/Trash", "proj/Trash"}) {
        KVWriteTestFile(fx.root.filePath(trash) + "/files/old.txt", "old");
        KVWriteTestFile(fx.root.filePath(trash) + "/info/old.txt.trashinfo",
                        "[Trash Info]\nPath=/home/u/old.txt\n");
    }
    const QString path = fx.root.filePath(pick);
    const QString folder = QFileInfo(path).path();
    const QStringList before = entries(folder);
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    view->GoToLocalFolder(folder);
    selectNames(view, {QFileInfo(path).fileName()});

    QString told;
    answerRenameTools(&told);
    w->Item(multi ? "miAdvRename" : "miRename")->trigger();
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
    if (refused) {
        QVERIFY2(told.contains(path) && told.contains("neither renamed nor moved"), qPrintable(told));
        QCOMPARE(entries(folder), before);
        QCOMPARE(entries(fx.root.filePath("xdgdata/Trash/info")), QStringList{"old.txt.trashinfo"});
    } else {
        QVERIFY2(told.isEmpty(), qPrintable(told));
        QVERIFY(!QFileInfo::exists(path));
    }
}

// A multi-rename killed half-way is offered at the next start and at the next multi-rename in its
// folder: Cancel keeps it for later, Yes finishes it, and the comments follow the names.
void tst_formMainFileCommands::cutShortMultiRenameIsOffered()
{
    TFixture fx;
    const QString aName(240, u'a'), bName(240, u'b');
    const QString a = fx.left + "/" + aName, b = fx.left + "/" + bName;
    QVERIFY(Korvabine::KVSaveUnicodeLines(fx.left + "/descript.dat", {aName + "=first"}));
    swapCutShort(fx, a, b);
    QVERIFY(!QFileInfo::exists(a));

    QString asked;
    answerInTurn({[&](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        asked = box->Text();
        box->btn1->click(); // Cancel: later
    }});
    auto w = startOnLeft(fx);
    QVERIFY(w);
    QVERIFY2(asked.contains("0 of 2"), qPrintable(asked));
    QVERIFY(!QFileInfo::exists(a));

    answerInTurn({[](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        box->btn3->click(); // Yes: finish
    }});
    w->ExecuteInternalCommand("AdvRename", QString());
    QCOMPARE(readAll(a), QByteArray("B"));
    QCOMPARE(readAll(b), QByteArray("A"));
    QVERIFY(entries(fx.left).filter("kvrename").isEmpty());
    TKVDescriptions comments(fx.left);
    QVERIFY(comments.Load());
    QCOMPARE(comments.Lines(), QStringList({bName + "=first"}));
    QCOMPARE(entries(Korvabine::KVRenamePlanFolder(fx.user)), QStringList());
    // Settled, the command ends there: the multi-rename dialog waits for the next time.
    QVERIFY(!QApplication::activeModalWidget());
}

// Forget, answered at start: the record goes, every entry stays as it is, and the next
// multi-rename in that folder opens its dialog at once.
void tst_formMainFileCommands::forgottenMultiRenameIsNotOfferedAgain()
{
    TFixture fx;
    swapCutShort(fx, fx.left + "/" + QString(240, u'a'), fx.left + "/" + QString(240, u'b'));
    const QStringList left = entries(fx.left);
    QCOMPARE(left.filter("kvrename").size(), 1);

    answerInTurn({[](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        auto *forget = box->findChild<QPushButton *>("btnForget");
        if (!forget) box->btn1->click();
        QVERIFY(forget);
        forget->click();
    }});
    auto w = startOnLeft(fx);
    QVERIFY(w);
    QCOMPARE(entries(Korvabine::KVRenamePlanFolder(fx.user)), QStringList());
    QCOMPARE(entries(fx.left), left);

    selectNames(pane(*w, 0), {"c.txt"});
    bool opened = false;
    answerInTurn({[&opened](QWidget *w) {
        auto *dialog = qobject_cast<TfAdvRename *>(w);
        QVERIFY(dialog);
        opened = true;
        dialog->btnCancel->click();
    }});
    w->ExecuteInternalCommand("AdvRename", QString());
    QVERIFY(opened);
    QCOMPARE(entries(fx.left), left);
}

void tst_formMainFileCommands::newFolderFromToolbarAndF7()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    TTreeCache cache(fx);
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);

    // Today's date is proposed; the new folder is focused and joins the cache.
    QString offered;
    answerInTurn({typeText(&offered, "new one")});
    TKVToolButton *button = KVMainTest::toolButton(*w, "NewFolder");
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(offered, Korvabine::KVNewFolderProposal());
    QVERIFY(QFileInfo(fx.left + "/new one").isDir());
    QCOMPARE(focusedName(view), QStringLiteral("new one"));
    QCOMPARE(cache.dump(), cache.Root + " .left ..new one ..sub .right");

    // An existing name is an error shown as such; nothing is touched.
    QString error;
    answerInTurn({typeText(nullptr, "sub"), [&](QWidget *w) {
                      auto *box = qobject_cast<QMessageBox *>(w);
                      QVERIFY(box);
                      error = box->text();
                      box->close();
                  }});
    QTest::keyClick(view->ListView(), Qt::Key_F7);
    QVERIFY2(error.contains("exists") && error.contains("sub"), qPrintable(error));
    QCOMPARE(entries(fx.left), (QStringList{"$(NAME).doc", "a b.txt", "c.txt", "new one", "sub"}));

    // A name the system cannot take is refused before anything is made; Cancel makes nothing.
    answerInTurn({typeText(nullptr, "a/b"), [&](QWidget *w) {
                      auto *box = qobject_cast<TfMsgBox *>(w);
                      QVERIFY(box);
                      error = box->Text();
                      box->close();
                  }});
    w->Item("miNewFolder")->trigger();
    QVERIFY2(error.contains("/"), qPrintable(error));
    answerInTurn({typeText(nullptr, nullptr)});
    w->Item("miNewFolder")->trigger();
    QCOMPARE(entries(fx.left), (QStringList{"$(NAME).doc", "a b.txt", "c.txt", "new one", "sub"}));
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_formMainFileCommands::remoteRenameAndNewFolder()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    KVWriteTestFile(server.Root() + "/srv.txt", "remote bytes");
    KVWriteTestFile(server.Root() + "/gone.txt", "x");
    TFixture fx;
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TKVPaneSite site;
    site.Host = "ftp://127.0.0.1";
    site.Port = server.Port();
    site.UserName = server.User();
    site.Password = server.Password();
    QVERIFY(w->FTPConnect(right, site));
    w->SetActiveView(right);
    // Renaming and new folders work on a server; the multi-rename and empty files do not.
    QVERIFY(w->IsInternalCommandAvailable(kcRename) && w->IsInternalCommandAvailable(kcNewFolder));
    QVERIFY(!w->IsInternalCommandAvailable(kcAdvRename));

    // The server renames; an entry that went away meanwhile is told in the server's words, and
    // the user is asked about the rest.
    QFile::remove(server.Root() + "/gone.txt");
    selectNames(right, {"gone.txt", "srv.txt"});
    QStringList offered;
    QString error;
    const auto rename = [&](QWidget *w) {
        auto *box = qobject_cast<TfRename *>(w);
        QVERIFY(box);
        offered << box->cbName->currentText() + "|" + box->cbExt->currentText();
        box->cbName->setEditText("renamed");
        box->btnOK->click();
    };
    answerInTurn({rename,
                  [&](QWidget *w) {
                      auto *box = qobject_cast<TfMsgBox *>(w);
                      QVERIFY(box);
                      error = box->Text();
                      box->btn2->click(); // Yes: go on
                  },
                  rename});
    w->ExecuteInternalCommand("Rename", QString());
    QCOMPARE(offered, (QStringList{"gone|txt", "srv|txt"}));
    QVERIFY2(!error.isEmpty() && error.contains("keep working"), qPrintable(error));
    QCOMPARE(readAll(server.Root() + "/renamed.txt"), QByteArray("remote bytes"));
    QCOMPARE(w->WorkingFiles().NewNames.value(1), QStringLiteral("renamed.txt"));

    // A new folder is made on the server and shown focused.
    answerInTurn({typeText(nullptr, "made")});
    w->ExecuteInternalCommand("NewFolder", QString());
    QVERIFY(QFileInfo(server.Root() + "/made").isDir());
    QCOMPARE(focusedName(right), QStringLiteral("made"));
    KV_TRY_VERIFY(!QApplication::activeModalWidget());

    // The server's refusal of a second one is said, naming the folder, in its words.
    QString refused;
    answerInTurn({typeText(nullptr, "made"), [&](QWidget *w) {
                      auto *box = qobject_cast<TfMsgBox *>(w);
                      QVERIFY(box);
                      refused = box->Text();
                      box->btn1->click();
                  }});
    w->ExecuteInternalCommand("NewFolder", QString());
    KV_TRY_VERIFY(!refused.isEmpty());
    QVERIFY2(refused.contains("/made could not be created") && refused.contains("exists"),
             qPrintable(refused));
    KV_TRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_formMainFileCommands::createEmptyFileNeverReplaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("new name") << "empty.txt" << QByteArray();
    QTest::newRow("existing file stays") << "c.txt" << QByteArray("x");
    QTest::newRow("existing folder stays") << "sub" << QByteArray("<folder>");
}

void tst_formMainFileCommands::createEmptyFileNeverReplaces()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    TFixture fx;
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    const QByteArray typed = name.toUtf8();
    answerInTurn({typeText(nullptr, typed.constData())});
    w->Item("miCreateEmptyFile")->trigger();
    // Nothing more is asked or told, whatever came of it.
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());
    const QFileInfo info(fx.left + "/" + name);
    QCOMPARE(info.isDir() ? QByteArray("<folder>") : readAll(info.filePath()), content);
    QCOMPARE(focusedName(view), name);
}

void tst_formMainFileCommands::driveLabel_data()
{
    QTest::addColumn<quint32>("result");
    QTest::addColumn<QString>("told");
    QTest::newRow("done") << quint32(0) << QString();
    QTest::newRow("refused") << quint32(KVError::AccessDenied) << QStringLiteral("toast: Access Denied");
    QTest::newRow("not here") << quint32(KVError::NotSupported)
                              << "box: " + Korvabine::KVVolumeLabelNotSupportedText();
    // Any other failure is said, in the service's words when it gave some.
    QTest::newRow("busy") << quint32(KVError::Busy)
                          << "box: " + Korvabine::KVVolumeLabelFailedText(
                                           Korvabine::ErrorMessageText(KVError::Busy, false).trimmed());
    QTest::newRow("too long for the file system")
        << quint32(KVError::InvalidFunction)
        << "box: " + Korvabine::KVVolumeLabelFailedText(QStringLiteral("Label too long"));
    QTest::newRow("cancelled") << quint32(KVError::Cancelled) << QString();
}

void tst_formMainFileCommands::driveLabel()
{
    QFETCH(quint32, result);
    QFETCH(QString, told);
    if (!pruvoShell::IsDriveReady("/")) QSKIP("the root is no drive that answers here");
    TFixture fx;
    pruvoShell::TKVDriveInfo drive("/", false); // outlives the window, whose list points at it
    auto w = startOnLeft(fx);
    QVERIFY(w);
    TKorvabineView *view = pane(*w, 0);
    auto *list = view->ListView();
    auto *item = list->FileList()->Add(QString(drive.Letter()), drive.Name, 0, 0, KVAttr::Drive);
    item->SetDriveInfo(&drive);
    list->ClearSelection();
    list->SetItemIndex(list->FileList()->IndexOf(item));
    QCOMPARE(list->GetItemFocused(), item);

    QStringList calls;
    w->FileCommands().SetVolumeLabel = [&](const QString &Root, const QString &Label, QString *Message) {
        calls << Root + "=" + Label;
        if (result == KVError::InvalidFunction) *Message = QStringLiteral("Label too long");
        return result;
    };
    int drivesChanged = 0;
    const auto changed = w->FileCommands().OnDrivesChanged;
    w->FileCommands().OnDrivesChanged = [&] {
        ++drivesChanged;
        changed();
    };
    QString seen;
    QList<std::function<void(QWidget *)>> answers = {typeText(nullptr, "Backup")};
    if (told.startsWith("box"))
        answers << [&](QWidget *w) {
            if (auto *box = qobject_cast<TfMsgBox *>(w)) seen = "box: " + box->Text();
            w->close();
        };
    answerInTurn(answers);
    w->ExecuteInternalCommand("Rename", QString());
    // Read at once: the toast goes by itself after 3 s, and a short wait may last that long when busy.
    if (told.startsWith("toast") && fMessage && fMessage->isVisible()) seen = "toast: " + fMessage->Text();
    QTest::qWait(50);

    QCOMPARE(calls, QStringList{"/=Backup"});
    QCOMPARE(drivesChanged, result == 0 ? 1 : 0);
    QCOMPARE(seen, told);
    QVERIFY(!QApplication::activeModalWidget());
    // A label that was set shows at once in the program's own entry of that drive.
    if (Korvabine::KVDriveList && Korvabine::KVDriveList->GetDrive("/") &&
        Korvabine::KVDriveList->GetDrive("/")->Root == "/") {
        bool shown = false;
        for (int i = 0; i < list->FileList()->Count(); ++i) {
            const auto *row = list->FileList()->GetItems(i);
            shown |= row->ItemType == Kvfilelistview::fitDrive && row->DriveInfo() &&
                     row->DriveInfo()->Root == "/" && row->Ext() == "Backup";
        }
        QCOMPARE(shown, result == 0);
    }
}

void tst_formMainFileCommands::shortcutOverviewOnceAndGoneAtShutdown()
{
    TFixture fx;
    auto w = startOnLeft(fx);
    QVERIFY(w);
    w->Item("miShortcut")->trigger();
    QPointer<TfShortcut> overview = fShortcut;
    QVERIFY(overview);
    // Opening it again keeps the one window, beside the main window.
    w->Item("miShortcut")->trigger();
    QCOMPARE(fShortcut, overview.data());
    // At least its laid-out 300 pixels, wider where its captions need it.
    QVERIFY(overview->width() >= 300);

    // Without a language's captions the rows show what the menus show, not item names.
    QTreeWidgetItem *parameterOpen = nullptr;
    for (int i = 0; i < overview->lvShortCut->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = overview->lvShortCut->topLevelItem(i);
        const QString name = w->Commands().FShortCutList->GetCommands(row->data(0, Qt::UserRole).toInt());
        if (name == "miParameterOpen") parameterOpen = row;
        QVERIFY2(!row->text(0).startsWith("mi") && !row->text(0).startsWith("&"), qPrintable(row->text(0)));
    }
    QVERIFY(parameterOpen);
    QCOMPARE(parameterOpen->text(0), QStringLiteral("Open with Parameters"));
    KVSaveShotsAtRatios(overview, "shortcut-overview");

    // A key given in the editor is saved at once and reaches the menu item.
    overview->lvShortCut->setCurrentItem(parameterOpen);
    answerInTurn({[](QWidget *w) {
        auto *editor = qobject_cast<TfEditShortCut *>(w);
        QVERIFY(editor);
        editor->eShortCut->setText("Ctrl+Alt+P");
        QVERIFY(editor->btnOk->isEnabled());
        editor->btnOk->click();
    }});
    overview->lvShortCutDblClick();
    QCOMPARE(w->Item("miParameterOpen")->shortcut(), QKeySequence("Ctrl+Alt+P"));
    QVERIFY(readAll(fx.user + "/shortcut.ini").contains("miParameterOpen=Ctrl+Alt+P"));

    // The window goes with the main window, before the list it shows; nothing is left pointing.
    w->close();
    w.reset();
    QVERIFY(!overview);
    QVERIFY(!fShortcut);
    QVERIFY(!KVMenuItemCaption);
}

QTEST_MAIN(tst_formMainFileCommands)
#include "tst_formMainFileCommands.moc"
