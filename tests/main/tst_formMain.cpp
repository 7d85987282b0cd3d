#include "controls/KVButtonBar.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formAbout.h"
#include "main/KVSkinRules.h"
#include "main/formMain.h"
#include "panes/KVPaneTexts.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;
} // namespace

class tst_formMain : public QObject
{
    Q_OBJECT
private slots:
    void startAndShutDown();
    void secondInstanceRefused();
    void unreadableSideFileIsKeptAtExit();
    void missingUserDirEndsStart();
    void executeCommand();
    void macrosFromTwoPanes();
    void paramPromptEditsExpandedArguments();
    void funcKeyModes();
    void commandLine();
    void keysFromTheList();
    void pictures();
    void aboutFromTheHelpMenu();
    void functionKeyWords();
    void plainFolderArguments();
    void firstStartFitsTheScreen();
};

void tst_formMain::startAndShutDown()
{
    TFixture fx;
    {
        auto w = start(fx.args({"/pane:single"}));
        QVERIFY(!w->FAbortStart);
        QCOMPARE(w->FViewCount, 1);
        QCOMPARE(QDir::cleanPath(pane(*w, 0)->Adapter()->GetPath()), fx.left);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        pane(*w, 0)->ListView()->SetSortType(Kvfilelistview::TKVFileSortType(3));
        w->close();
    }
    // Default files were copied in? Not for a /userdir folder; the settings file is written.
    QVERIFY(QFileInfo::exists(fx.user + "/korvabine.ini"));
    QVERIFY(QFileInfo::exists(fx.user + "/shortcut.ini"));
    QVERIFY(QFileInfo(fx.user + "/treedata").isDir());
    TKorvabineSetting saved(fx.user);
    QVERIFY(saved.LoadFile(KVSettingFiles::Main));
    QCOMPARE(saved.dualview, false); // the run's /pane is written back
    QCOMPARE(saved.sort[0], qint16(3));
    QCOMPARE(QDir::cleanPath(saved.lastpath[0]), fx.left);
    QVERIFY(!Korvabine::KZSetting);
    QVERIFY(!fMain);
}

void tst_formMain::secondInstanceRefused()
{
    TFixture fx;
    fx.writeIni("[Operation]\nrunonce=1");
    auto first = start(fx.args());
    QVERIFY(!first->FAbortStart);
    QStringList boxes;
    {
        auto second = start(fx.args(), &boxes);
        QVERIFY(second->FAbortStart);
    }
    QVERIFY(boxes.isEmpty()); // silently
    first.reset();
    auto third = start(fx.args());
    QVERIFY(!third->FAbortStart);
}

void tst_formMain::unreadableSideFileIsKeptAtExit()
{
    TFixture fx;
    const QString history = fx.user + "/history_cmd.save";
    QCOMPARE(::mkfifo(QFile::encodeName(history).constData(), 0600), 0);
    QStringList boxes;
    {
        auto w = start(fx.args(), &boxes);
        QVERIFY(!w->FAbortStart);
        QVERIFY(w->FLoadFailedMask & KVSettingFiles::CmdHistory);
        QCOMPARE(boxes.size(), 1); // told once, at start
        w->close();
    }
    QVERIFY(QFileInfo(history).exists() && !QFileInfo(history).isFile());
    QVERIFY(QFileInfo::exists(fx.user + "/history_exe.save"));
}

void tst_formMain::missingUserDirEndsStart()
{
    TFixture fx;
    QStringList boxes;
    auto w = start({"korvabine", "/userdir:" + fx.root.filePath("none")}, &boxes);
    QVERIFY(w->FAbortStart);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!QFileInfo::exists(fx.root.filePath("none")));
}

void tst_formMain::executeCommand()
{
    TFixture fx;
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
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

void tst_formMain::macrosFromTwoPanes()
{
    TFixture fx;
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    w->SetActiveView(pane(*w, 0));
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

void tst_formMain::paramPromptEditsExpandedArguments()
{
    TFixture fx;
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    w->SetActiveView(pane(*w, 1));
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

void tst_formMain::funcKeyModes()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF3=#GoToParent\nF4=[Edit]editor !.!");
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    left->Adapter()->SetPath(fx.left + "/sub", true);
    const QStringList normal = w->bbFunctions->Items();
    QCOMPARE(normal.size(), 7);
    QCOMPARE(normal.at(2), QStringLiteral("F4=Edit"));

    w->SetFuncKeyBar(1);
    QCOMPARE(w->bbFunctions->Items().value(0), QStringLiteral("C=Copy"));
    w->SetFuncKeyBar(2);
    QCOMPARE(w->bbFunctions->Items().value(7), QStringLiteral("->=Copy To Right"));
    w->bbFunctionsClick(3); // a command runs and the bar returns to normal
    QCOMPARE(w->bbFunctions->Items(), normal);

    w->bbFunctionsClick(1); // F3
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->FuncExecFuncKey(2); // F4
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.last().first(), QStringLiteral("editor"));
}

void tst_formMain::commandLine()
{
    TFixture fx;
    auto w = start(fx.args());
    QList<QStringList> started;
    KVMainTest::recordStarts(*w, started);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    w->RunCommandLine("cd sub");
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left + "/sub");
    w->RunCommandLine("CD ..");
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);

    Korvabine::KZSetting->exehistory = {"ed=" + fx.left + "/c.txt", "gone=/no/such/program"};
    w->RunCommandLine("ED ignored");
    QCOMPARE(started.value(0), QStringList{fx.left + "/c.txt"});
    w->RunCommandLine("gone x");
    QCOMPARE(started.value(1), (QStringList{"gone", "x"}));
}

void tst_formMain::keysFromTheList()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    TKorvabineView *left = pane(*w, 0);
    left->ListView()->setFocus();
    w->SetActiveView(left);
    w->FLastDestination = fx.right;
    const QKeyCombination lastDest(Qt::ControlModifier, Qt::Key_Backspace);

    // While the address box has the focus the window's keys stay away.
    w->SetAddressFocused(true);
    QTest::keyClick(left->ListView(), lastDest.key(), lastDest.keyboardModifiers());
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.left);
    w->SetAddressFocused(false);

    QTest::keyClick(left->ListView(), lastDest.key(), lastDest.keyboardModifiers());
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), fx.right);
    // A key bound to a command that has no handler is left to the list.
    w->FCommandHandlers.remove(kcCopyToLeft);
    QVERIFY(!w->FormShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_Left)));
}

void tst_formMain::pictures()
{
    TFixture fx;
    auto w = start(fx.args());
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QImage shot = KVSaveShotsAtRatios(w.get(), "formMain");
    QVERIFY(!shot.isNull());
}

void tst_formMain::aboutFromTheHelpMenu()
{
    TFixture fx;
    auto w = start(fx.args());
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QToolButton *help = w->FMenuButtons.value(QStringLiteral("tbHelp"));
    QMenu *menu = w->Menu("pmHelp");
    QAction *about = w->Item("miAbout");
    QVERIFY(help && menu && about);
    QVERIFY(about->isEnabled());
    const Korvabine::TKVMenuBarColors colors = Korvabine::KVMenuBarColorsOf(Korvabine::KZSkin);
    const QColor plain = KVPaneTexts::ColorOf(colors.Back), hot = KVPaneTexts::ColorOf(colors.OverBack);
    QVERIFY(plain != hot);
    const auto title = [help] { return help->grab().toImage().pixelColor(2, 2); };
    QTest::mouseMove(help);
    QTRY_COMPARE(title(), hot);

    // Help > About opens the about box; the item is clicked in the open menu, Escape closes the box.
    bool aboutShown = false;
    KVWhenModal([&aboutShown](QWidget *Modal) {
        aboutShown = qobject_cast<TfAbout *>(Modal) != nullptr;
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTimer pick;
    pick.setInterval(10);
    connect(&pick, &QTimer::timeout, menu, [&pick, menu, about] {
        if (!menu->isVisible()) return;
        pick.stop();
        const QPoint item = menu->actionGeometry(about).center();
        // The title's press is still held for QTest: the pointer is moved by hand.
        QCursor::setPos(menu->mapToGlobal(item));
        QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    });
    pick.start();
    QTest::mouseClick(help, Qt::LeftButton);
    QVERIFY(aboutShown);
    QTRY_VERIFY(!fAbout);
    QVERIFY(!menu->isVisible());
    // The pointer left the title for the menu and the dialog: the title is drawn plain, not left
    // pressed, even with the under-mouse mark an X11 button keeps when its menu ran a dialog.
    QVERIFY(!help->rect().contains(help->mapFromGlobal(QCursor::pos())));
    help->setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(title(), plain);
    KVSaveShotsAtRatios(w->tbMainMenu, "menubar-after-about");
    // The pointer coming back highlights it again.
    QTest::mouseMove(help, help->rect().center() + QPoint(2, 0));
    QTRY_COMPARE(title(), hot);
}

void tst_formMain::functionKeyWords()
{
    TFixture fx;
    fx.writeIni("[FuncKey]\nF5=#CopyTo\nF6=#MoveTo\nF7=#NewFolder\nF8=#RecycleBin");
    auto w = start(fx.args());
    // The program's English texts (the tests run beside no language folder).
    QVERIFY(Korvabine::KZLang);
    Korvabine::KZLang->SetPath(QStringLiteral(KV_PROGRAM_DIR "/lang"));
    Korvabine::KZLang->SetLangCode(QStringLiteral("en-US"));
    w->UpdateFunctionsText();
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
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QImage bar = KVSaveShotsAtRatios(w->bbFunctions, "function-keys");
    QVERIFY(bar.isNull() || KVHasDeviceDetail(bar));
}

void tst_formMain::plainFolderArguments()
{
    // Plain folders after the /dir forms take the panes in order: left, then right.
    TFixture fx;
    auto w = start(fx.args({fx.right, fx.left}));
    QCOMPARE(w->FViewCount, 2);
    QCOMPARE(QDir::cleanPath(pane(*w, 0)->Adapter()->GetPath()), fx.right);
    QCOMPARE(QDir::cleanPath(pane(*w, 1)->Adapter()->GetPath()), fx.left);
}

void tst_formMain::firstStartFitsTheScreen()
{
    TFixture fx;
    // The shipped settings, as a first start copies them into a new user folder: no bounds.
    QVERIFY(
        QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"), fx.user + "/korvabine.ini"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // No saved bounds: two thirds of the screen each way, centred.
        auto w = start(fx.args());
        const QRect g = w->geometry();
        QCOMPARE(g.width(), screen.width() * 2 / 3);
        QCOMPARE(g.height(), screen.height() * 2 / 3);
        QVERIFY(std::abs((g.left() - screen.left()) - (screen.right() - g.right())) <= 1);
        QVERIFY(std::abs((g.top() - screen.top()) - (screen.bottom() - g.bottom())) <= 1);
        w->setGeometry(40, 50, 600, 450);
        w->close();
    }
    // The bounds saved at exit win after that.
    auto w = start(fx.args());
    QCOMPARE(w->geometry(), QRect(40, 50, 600, 450));
}

QTEST_MAIN(tst_formMain)
#include "tst_formMain.moc"
