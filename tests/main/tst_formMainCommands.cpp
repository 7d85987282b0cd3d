#include "archive/support/ArcFixtures.h"
#include "commands/KVShortCutList.h"
#include "commands/KVToolBar.h"
#include "commands/formShortcut.h"
#include "controls/KVButtonBar.h"
#include "controls/KVLabel.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formGetText.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;

// The started window with pane Pane active; the programs it would start are recorded in Started.
std::unique_ptr<TfMain> startRecording(const TFixture &Fx, QList<QStringList> &Started, int Pane = 0)
{
    auto w = start(Fx.args());
    KVMainTest::recordStarts(*w, Started);
    w->SetActiveView(pane(*w, Pane));
    return w;
}
} // namespace

class tst_formMainCommands : public QObject
{
    Q_OBJECT
private slots:
    void executeCommand();
    void macrosFromTwoPanes();
    void paramPromptEditsExpandedArguments();
    void funcKeyModes();
    void commandLine();
    void keysFromTheList();
    void shiftedKeysReachTheirCommands();
    void commandsNotBuiltAreDisabled();
    void statesFollowTheCursor();
    void shortcutOverview();
    void functionKeyWords();
    void openAllAndWithParameters();
    void openAllStaysLocal();
};

void tst_formMainCommands::executeCommand()
{
    TFixture fx;
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    TKorvabineView *left = pane(*w, 0);
    left->Adapter()->SetPath(fx.left + "/sub", true);

    w->ExecuteCommand("#GoToParent:$(PROGRAMDIR)", false);
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->ExecuteCommand("GoToParent", false); // a bare name is a program
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.last(), QStringList{"GoToParent"});
    w->ExecuteCommand("*GoToParent", false);
    QCOMPARE(started.size(), 1);
    w->ExecuteCommand("NoSuchCommand", true);
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->ExecuteCommand(fx.left + "/sub", false); // an existing folder opens in the pane
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left + "/sub");
    QCOMPARE(started.size(), 1);
}

void tst_formMainCommands::macrosFromTwoPanes()
{
    TFixture fx;
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    selectNames(pane(*w, 0), {"a b.txt", "$(NAME).doc"});
    w->ExecuteCommand("tool -x !..! $(PATH2)", false);
    QCOMPARE(started.size(), 1);
    const QStringList args = started.last().mid(1);
    QCOMPARE(args.size(), 4);
    QCOMPARE(args.at(0), QStringLiteral("-x"));
    QCOMPARE(QSet<QString>(args.begin() + 1, args.begin() + 3),
             (QSet<QString>{fx.left + "/a b.txt", fx.left + "/$(NAME).doc"}));
    QCOMPARE(args.at(3), fx.right + "/");
}

void tst_formMainCommands::paramPromptEditsExpandedArguments()
{
    TFixture fx;
    QList<QStringList> started;
    auto w = startRecording(fx, started, 1);
    auto *list = pane(*w, 1)->ListView();
    list->SetItemIndex(list->FileList()->Find(u"r.txt"));
    QString shown;
    KVWhenModal([&](QWidget *box) {
        auto *edit = box->findChild<QLineEdit *>();
        QVERIFY(edit);
        shown = edit->text();
        edit->setText(shown + " --more");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w->ExecuteCommand("viewer %p!.!", false);
    QCOMPARE(shown, QStringLiteral("r.txt"));
    QCOMPARE(started.value(0), (QStringList{"viewer", "r.txt", "--more"}));

    KVWhenModal([](QWidget *box) { box->close(); });
    w->ExecuteCommand("viewer %P", false);
    QCOMPARE(started.size(), 1); // cancelled: nothing starts
}

void tst_formMainCommands::funcKeyModes()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF3=#GoToParent\nF4=[Edit]editor !.!");
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    TKorvabineView *left = pane(*w, 0);
    left->Adapter()->SetPath(fx.left + "/sub", true);
    const QStringList normal = w->bbFunctions->Items();
    QCOMPARE(normal.size(), 7);
    QCOMPARE(normal.at(2), QStringLiteral("F4=Edit"));

    w->SetFuncKeyBar(fbmAlt);
    QCOMPARE(w->bbFunctions->Items().value(0), QStringLiteral("C=Copy"));
    w->SetFuncKeyBar(fbmCtrl);
    QCOMPARE(w->bbFunctions->Items().value(7), QStringLiteral("->=Copy To Right"));
    w->Commands().bbFunctionsClick(3); // a command runs and the bar returns to normal
    QCOMPARE(w->bbFunctions->Items(), normal);

    w->Commands().bbFunctionsClick(1); // F3
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->FuncExecFuncKey(2); // F4
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.last().first(), QStringLiteral("editor"));
}

void tst_formMainCommands::commandLine()
{
    TFixture fx;
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    TKorvabineView *left = pane(*w, 0);
    w->Commands().RunCommandLine("cd sub");
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left + "/sub");
    w->Commands().RunCommandLine("CD ..");
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);

    Korvabine::KZSetting->exehistory = {"ed=" + fx.left + "/c.txt", "gone=/no/such/program"};
    w->Commands().RunCommandLine("ED ignored");
    QCOMPARE(started.value(0), QStringList{fx.left + "/c.txt"});
    w->Commands().RunCommandLine("gone x");
    QCOMPARE(started.value(1), (QStringList{"gone", "x"}));
}

void tst_formMainCommands::keysFromTheList()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *left = pane(*w, 0);
    left->ListView()->setFocus();
    w->SetActiveView(left);
    w->DestHistory().FLastDestination = fx.right;
    const QKeyCombination lastDest(Qt::ControlModifier, Qt::Key_Backspace);

    // While the address box has the focus the window's keys stay away.
    w->SetAddressFocused(true);
    QTest::keyClick(left->ListView(), lastDest.key(), lastDest.keyboardModifiers());
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->SetAddressFocused(false);

    QTest::keyClick(left->ListView(), lastDest.key(), lastDest.keyboardModifiers());
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.right);
    // A key bound to a command that has no handler is left to the list.
    w->Registry().FCommandHandlers.remove(kcCopyToLeft);
    QVERIFY(!w->Commands().FormShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_Left)));
}

void tst_formMainCommands::shiftedKeysReachTheirCommands()
{
    TFixture fx;
    // A user's own binding of Shift and a digit, merged into the shipped keys.
    QVERIFY(Korvabine::KVSaveAsciiLines(fx.user + "/shortcut.ini", {"miToParent=Shift+2"}));
    auto w = start(fx.args());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *left = pane(*w, 0);
    auto *list = left->ListView();
    list->setFocus();
    w->SetActiveView(left);
    const auto focus = [list](const QString &Name) {
        list->ClearSelection();
        list->SetItemIndex(list->FileList()->Find(Name));
    };

    // On a US layout Shift+. and Shift+, arrive as ">" and "<" with Shift.
    focus("c.txt");
    QTest::keyClick(list, Qt::Key_Greater, Qt::ShiftModifier);
    QCOMPARE(KVMainTest::selectedNames(left), (QStringList{"a b.txt", "c.txt"}));
    focus("$(NAME).doc");
    QTest::keyClick(list, Qt::Key_Less, Qt::ShiftModifier);
    QCOMPARE(KVMainTest::selectedNames(left), QStringList{"$(NAME).doc"});

    // Shift+/ ("?") is the Folder menu's network item: its folder chooser comes up.
    bool asked = false;
    KVWhenModal([&asked](QWidget *Box) {
        asked = true;
        Box->close();
    });
    QTest::keyClick(list, Qt::Key_Question, Qt::ShiftModifier);
    QVERIFY(asked);

    // The user's Shift+2 arrives as "@".
    left->Adapter()->SetPath(fx.left + "/sub", true);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_At, Qt::ShiftModifier);
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
}

void tst_formMainCommands::commandsNotBuiltAreDisabled()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    w->SetActiveView(pane(*w, 0));
    const TKVModalRecorder boxes;

    // The shipped toolbar: buttons of commands that are built work, the others are greyed (View and
    // Edit while no file is focused).
    pane(*w, 0)->ListView()->SetItemIndex(pane(*w, 0)->ListView()->FileList()->Find(u"sub"));
    for (const char *command : {"View", "Edit"}) {
        QVERIFY2(KVMainTest::toolButton(*w, command), command);
        QVERIFY2(!KVMainTest::toolButton(*w, command)->isEnabled(), command);
    }
    for (const char *command : {"CopyTo", "Refresh", "NewFolder"})
        QVERIFY2(KVMainTest::toolButton(*w, command)->isEnabled(), command);

    // The Alt layer: View and Edit are greyed and take no click.
    TKVButtonBar *bar = w->bbFunctions;
    w->SetFuncKeyBar(fbmAlt);
    const QStringList alt = bar->Items();
    for (int i : {6, 7})
        QVERIFY2(!bar->ItemEnabled(i), qPrintable(alt.value(i)));
    for (int i : {0, 3, 4, 5})
        QVERIFY2(bar->ItemEnabled(i), qPrintable(alt.value(i)));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(6).center());
    QCOMPARE(bar->Items(), alt); // nothing ran: the bar stays in its Alt layer

    // Change Attributes works on local and remote panes.
    w->SetFuncKeyBar(fbmCtrl);
    QVERIFY(bar->ItemEnabled(0));
    QVERIFY(bar->ItemEnabled(3));
    w->SetFuncKeyBar(fbmNormal);
    emit w->Menu("pmFile")->aboutToShow();
    QVERIFY(w->Item("miChangeAttributes")->isEnabled());
    QVERIFY2(boxes.Seen.isEmpty(), qPrintable(boxes.Seen.join('\n')));

    // A command lights up once its handler is built.
    w->Registry().OnCommand(kcView, [] {});
    w->UpdateCommandStates();
    QVERIFY(KVMainTest::toolButton(*w, "View")->isEnabled());
}

void tst_formMainCommands::statesFollowTheCursor()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF3=#View\nF4=#Edit");
    auto w = start(fx.args());
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    Kvfilelistview::TKVFileListView *list = pane(*w, 0)->ListView();
    list->setFocus();
    TKVButtonBar *bar = w->bbFunctions;
    QCOMPARE(bar->Items().mid(1, 2), (QStringList{"F3=View", "F4=Edit"}));
    const auto enabled = [&] {
        return QList<bool>{bar->ItemEnabled(1), bar->ItemEnabled(2),
                           KVMainTest::toolButton(*w, "View")->isEnabled(),
                           KVMainTest::toolButton(*w, "Edit")->isEnabled()};
    };
    const QList<bool> none{false, false, false, false}, all{true, true, true, true};
    // The keys move the cursor as a user's do: onto the folder, then onto the files below it.
    QTest::keyClick(list, Qt::Key_Home);
    while (list->GetItemFocused()->GetFileName() != u"sub")
        QTest::keyClick(list, Qt::Key_Down);
    KV_TRY_COMPARE(enabled(), none);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->GetItemFocused()->ItemType, Kvfilelistview::fitFile);
    KV_TRY_COMPARE(enabled(), all);
    QTest::keyClick(list, Qt::Key_Up);
    KV_TRY_COMPARE(enabled(), none);
}

void tst_formMainCommands::functionKeyWords()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF5=#CopyTo\nF6=#MoveTo\nF7=#NewFolder\nF8=#RecycleBin");
    auto w = start(fx.args());
    // The program's English texts (the tests run beside no language folder).
    QVERIFY(Korvabine::KZLang);
    Korvabine::KZLang->SetPath(QStringLiteral(KV_PROGRAM_DIR "/lang"));
    Korvabine::KZLang->SetLangCode(QStringLiteral("en-US"));
    w->Commands().UpdateFunctionsText();
    // The words of the language texts, as the Alt and Ctrl layers show them; not command names.
    QCOMPARE(w->bbFunctions->Items().mid(3),
             (QStringList{"F5=Copy", "F6=Move", "F7=New Folder", "F8=Trash"}));
    // Every internal command has its words in the English texts.
    for (int command = 1; command < KorvabineCommandCount; ++command) {
        const QString name = QString::fromUtf16(KorvabineCommandNames[command]);
        QVERIFY2(!Korvabine::KZLang->GetString("FUNC_" + name.toUpper(), QString()).isEmpty(),
                 qPrintable(name));
    }
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    const QImage bar = KVSaveShotsAtRatios(w->bbFunctions, "function-keys");
    QVERIFY(bar.isNull() || KVHasDeviceDetail(bar));
}

void tst_formMainCommands::shortcutOverview()
{
    TFixture fx;
    auto w = start(fx.args());
    QVERIFY(!fShortcut);
    w->Item("miShortcut")->trigger();
    const QPointer<TfShortcut> open = fShortcut;
    QVERIFY(open);
    QCOMPARE(open->FShortCutList, w->Commands().FShortCutList.get());
    QVERIFY(open->isVisible());
    // Only commands a user can reach are listed: not a menu item hidden for good.
    QStringList listed;
    for (int i = 0; i < open->lvShortCut->topLevelItemCount(); ++i)
        listed << w->Commands().FShortCutList->GetCommands(
            open->lvShortCut->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    QVERIFY(listed.contains(QStringLiteral("miRefresh")));
    QVERIFY(!w->Item("miControlPanel")->isVisible());
    QVERIFY(!listed.contains(QStringLiteral("miControlPanel")));
    // A second click keeps the one window.
    w->Item("miShortcut")->trigger();
    QCOMPARE(fShortcut, open.data());

    // A key changed there is saved and reaches the menu item.
    const QKeyCombination key(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J);
    QVERIFY(w->Commands().FShortCutList->SetShortCut("miRefresh", key));
    open->OnShortCutChanged("miRefresh");
    KV_TRY_COMPARE(w->Item("miRefresh")->shortcut(), QKeySequence(key));
    TKVShortCutList saved;
    QVERIFY(saved.LoadFromFile(fx.user + "/shortcut.ini"));
    QCOMPARE(saved.GetShortCut("miRefresh"), key);

    open->close();
    KV_TRY_VERIFY(!open);
    QVERIFY(!fShortcut);
}

// The internal command opens what its menu item opens; the parameter prompt breaks its line.
void tst_formMainCommands::openAllAndWithParameters()
{
    TFixture fx;
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    selectNames(pane(*w, 0), {"a b.txt", "c.txt"});
    const QList<QStringList> both{{fx.left + "/a b.txt"}, {fx.left + "/c.txt"}};
    w->ExecuteCommand("OpenAllSelected", true);
    std::sort(started.begin(), started.end());
    QCOMPARE(started, both);
    started.clear();
    w->Item("miOpenAllSelectedFiles")->trigger();
    std::sort(started.begin(), started.end());
    QCOMPARE(started, both);

    auto *list = pane(*w, 0)->ListView();
    list->SetItemIndex(list->FileList()->Find(u"c.txt"));
    QString prompt;
    KVWhenModal([&](QWidget *box) {
        if (auto *ask = qobject_cast<TfGetText *>(box)) prompt = ask->lMessage->Caption();
        box->close();
    });
    w->Item("miParameterOpen")->trigger();
    QVERIFY(prompt.contains(u'\n'));
    QVERIFY2(!prompt.contains(QLatin1String("\\n")), qPrintable(prompt));
}

// Open All Selected starts files of this machine only: an archive entry's bare name is no program
// of the search path, and a server pane's paths name no local files. Every road is closed.
void tst_formMainCommands::openAllStaysLocal()
{
    TFixture fx;
    QVERIFY(MakeArchive(fx.left + "/in.zip", "zip", {{"xterm", "#!/bin/sh\n"}, {"notes.txt", "n"}}));
    fx.writeIni("[FuncKey]\nF3=#OpenAllSelected");
    QList<QStringList> started;
    auto w = startRecording(fx, started);
    TKorvabineView *view = pane(*w, 0);
    QVERIFY(KVMainTest::showArchiveRoot(view, fx.left + "/in.zip"));

    const auto tryEveryRoad = [&](const char *Where) {
        selectNames(view, {"xterm", "notes.txt"});
        w->ExecuteCommand("OpenAllSelected", true);
        w->Item("miOpenAllSelectedFiles")->trigger();
        w->Commands().FuncExecFuncKey(1);
        emit w->Menu("pmFile")->aboutToShow();
        QVERIFY2(!w->Item("miOpenAllSelectedFiles")->isEnabled(), Where);
        QVERIFY2(!w->IsInternalCommandAvailable(kcOpenAllSelected), Where);
        w->UpdateCommandStates();
        QVERIFY2(!w->bbFunctions->ItemEnabled(1), Where);
        QVERIFY2(started.isEmpty(),
                 qPrintable(QString::fromLatin1(Where) + ": " + started.value(0).join(' ')));
    };
    tryEveryRoad("archive");

    view->Adapter()->SetMode(amFTP);
    QCOMPARE(view->GetViewMode(), vmRemote);
    view->ListView()->FileList()->Add(QStringLiteral("xterm"), 3, 0, 0);
    view->ListView()->FileList()->Add(QStringLiteral("notes.txt"), 3, 0, 0);
    tryEveryRoad("server");

    // Back in a local folder the command works again.
    view->GoToLocalFolder(fx.left);
    QCOMPARE(view->GetViewMode(), vmLocal);
    selectNames(view, {"c.txt"});
    emit w->Menu("pmFile")->aboutToShow();
    QVERIFY(w->Item("miOpenAllSelectedFiles")->isEnabled());
    w->ExecuteCommand("OpenAllSelected", true);
    QCOMPARE(started, (QList<QStringList>{{fx.left + "/c.txt"}}));
}

QTEST_MAIN(tst_formMainCommands)
#include "tst_formMainCommands.moc"
