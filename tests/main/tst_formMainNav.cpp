/*
 * Exercises the main window's navigation and selection features end to end: special folders, back
 * and forward history, the temp and trash folders, favourites, work folders, selection commands,
 * find, input-box prompts, and the address-bar and file menus. Each test builds a TFixture, starts
 * a window from its arguments and makes a pane active. It then drives the window through
 * ExecuteCommand, menu items looked up by name, key clicks or button clicks, and checks the pane's
 * cleaned path or its selected names. Dialogs that a command opens are answered by handlers
 * registered with KVWhenModal, so each handler is registered before the call that opens its
 * dialog. Menus whose item states are worked out on opening are refreshed by emitting aboutToShow
 * before their items are inspected.
 */
#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPngButton.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "main/formOrgFavorites.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;

// Sets an environment variable for one test and puts the old value back at its end.
struct TEnvGuard
{
    // Old keeps the value from before the guard; Had separates an unset variable from one set to
    // empty, because qgetenv returns an empty array for both.
    QByteArray Name, Old;
    bool Had;
    // Old and Had are read in the initialiser list, so they capture the value before qputenv in
    // the body overwrites it.
    TEnvGuard(const char *name, const QString &value)
        : Name(name), Old(qgetenv(name)), Had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // A variable that did not exist is unset rather than set to empty, so later tests see the
    // environment as it was.
    ~TEnvGuard()
    {
        if (Had)
            qputenv(Name.constData(), Old);
        else
            qunsetenv(Name.constData());
    }
};

// cleanPath drops trailing slashes and "." parts, so the result compares equal to the fixture's
// plain paths.
QString pathOf(TKorvabineView *view)
{
    return QDir::cleanPath(view->Adapter()->GetPath());
}

// The names are sorted so comparisons do not depend on list order; a pane with nothing selected
// gives an empty list.
QStringList selectedOf(TKorvabineView *view)
{
    QStringList names;
    for (const auto &item : *view->ListView()->FileList())
        if (item->Selected()) names << item->GetFileName();
    names.sort();
    return names;
}

// Types Text into the next input box and confirms it.
void answerText(const QString &Text)
{
    // A window without a QLineEdit is closed instead of left open, so the triggering call can
    // return and the test cannot hang.
    KVWhenModal([Text](QWidget *box) {
        if (auto *edit = box->findChild<QLineEdit *>()) {
            edit->setText(Text);
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            box->close();
        }
    });
}

// Answers the next message box with Yes or No and keeps its text.
void answerYesNo(bool Yes, QString *Text)
{
    // The text is stored before the click, so it can be read after the box closes. Yes clicks btn2
    // and No clicks btn1. Any other window is closed and Text is left untouched.
    KVWhenModal([Yes, Text](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        if (!box) {
            w->close();
            return;
        }
        *Text = box->Text();
        (Yes ? box->btn2 : box->btn1)->click();
    });
}

// Puts the list's focus on the entry found by name; Open, SelectSameExt and Find act on the
// focused entry.
void focusName(TKorvabineView *view, const QString &name)
{
    auto *list = view->ListView();
    list->SetItemIndex(list->FileList()->Find(name));
}
} // namespace

// QTEST_MAIN runs each private slot as a test; promptsShownWhole_data supplies the rows that
// promptsShownWhole is run with.
class tst_formMainNav : public QObject
{
    Q_OBJECT
private slots:
    void specialFolders();
    void historyThroughTheWindow();
    void tempTrashAndOpen();
    void recycleBinInFreshHome();
    void favouritesMenuAndKeys();
    void workFolders();
    void selectionCommands();
    void findAndFindNext();
    void promptsShownWhole_data();
    void promptsShownWhole();
    void addressAndFileMenus();
};

void tst_formMainNav::specialFolders()
{
    TFixture fx;
    QTemporaryDir xdg;
    // The folders "none" and "gone" are never made, so they stand for missing special folders.
    for (const char *d : {"config", "docs", "pics", "music", "own-docs"})
        QDir().mkpath(xdg.filePath(d));
    {
        // The block closes the file, so it is complete on disk before the window reads it at
        // start.
        QFile dirs(xdg.filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(
            QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\nXDG_PICTURES_DIR=\"%2\"\nXDG_MUSIC_DIR=\"%3\"\n"
                           "XDG_VIDEOS_DIR=\"%4\"\n")
                .arg(xdg.filePath("docs"), xdg.filePath("pics"), xdg.filePath("music"), xdg.filePath("none"))
                .toUtf8());
    }
    // The guard is set before start so the window sees this config folder; the videos entry points
    // at the missing "none".
    TEnvGuard config("XDG_CONFIG_HOME", xdg.filePath("config"));
    // The documents override exists; the music override does not, so the desktop's folder is used.
    fx.writeIni(QStringLiteral("[Paths]\npath_documents=%1\npath_musics=%2")
                    .arg(xdg.filePath("own-docs"), xdg.filePath("gone")));
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);

    // The ini override for documents exists, so it wins over the desktop's documents folder.
    w->ExecuteCommand("GoToDocuments", true);
    QCOMPARE(pathOf(left), xdg.filePath("own-docs"));
    // The override path "gone" does not exist, so the music folder named in user-dirs.dirs is
    // used.
    w->ExecuteCommand("#GoToMusic", false);
    QCOMPARE(pathOf(left), xdg.filePath("music"));
    w->Item("miToPictures")->trigger();
    QCOMPARE(pathOf(left), xdg.filePath("pics"));
    // A special folder that does not exist leaves the pane where it is.
    w->Item("miToVideos")->trigger();
    QCOMPARE(pathOf(left), xdg.filePath("pics"));
}

void tst_formMainNav::historyThroughTheWindow()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    // Entering sub adds a history entry, which gives Back somewhere to return to.
    left->Adapter()->SetPath(fx.left + "/sub", true);
    QCOMPARE(pathOf(left), fx.left + "/sub");

    w->ExecuteCommand("Back", true);
    QCOMPARE(pathOf(left), fx.left);
    // Emitting aboutToShow makes the window recompute the folder menu's enabled states as it would
    // before showing it.
    emit w->Menu("pmFolder")->aboutToShow();
    // Back is checked against the history itself rather than a fixed value, because entries made
    // at start are not set by this test.
    QCOMPARE(w->Item("miHistoryBack")->isEnabled(), left->History()->GetIsBack());
    QVERIFY(w->Item("miHistoryForward")->isEnabled());
    QVERIFY(!w->Item("miToLastDest")->isEnabled());

    w->Item("miHistoryForward")->trigger();
    QCOMPARE(pathOf(left), fx.left + "/sub");
    w->ExecuteCommand("Forward", true); // nothing further: stays
    QCOMPARE(pathOf(left), fx.left + "/sub");
    // Setting the last destination directly is enough to enable miToLastDest.
    w->DestHistory().FLastDestination = fx.right;
    emit w->Menu("pmFolder")->aboutToShow();
    QVERIFY(w->Item("miHistoryBack")->isEnabled());
    QVERIFY(!w->Item("miHistoryForward")->isEnabled());
    QVERIFY(w->Item("miToLastDest")->isEnabled());
}

void tst_formMainNav::tempTrashAndOpen()
{
    TFixture fx;
    QTemporaryDir scratch;
    QDir().mkpath(scratch.filePath("run"));
    QDir().mkpath(scratch.filePath("data/Trash/files"));
    // The runtime folder is reached through a symlink, which checks that the temp folder is
    // resolved to the real path.
    QVERIFY(QFile::link(scratch.filePath("run"), scratch.filePath("run-link")));
    TEnvGuard run("XDG_RUNTIME_DIR", scratch.filePath("run-link"));
    TEnvGuard data("XDG_DATA_HOME", scratch.filePath("data"));
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);

    // The program's scratch folder, the one Empty Temp Folder empties; the real folder, not the link.
    w->Item("miToTemp")->trigger();
    // canonicalFilePath resolves run-link to run, so a path kept with the link in it would not
    // compare equal.
    QCOMPARE(pathOf(left), QFileInfo(scratch.filePath("run/korvabine")).canonicalFilePath());
    w->Item("miRecycleBin")->trigger();
    QCOMPARE(pathOf(left), QFileInfo(scratch.filePath("data/Trash/files")).absoluteFilePath());

    // Open acts as Enter in the list, also when it is reached from a key of the list itself.
    left->Adapter()->SetPath(fx.left, true);
    // Open on the focused folder enters it, as Enter does in the list.
    focusName(left, "sub");
    w->ExecuteCommand("Open", true);
    QCOMPARE(pathOf(left), fx.left + "/sub");
}

// In a home where nothing was ever trashed the Recycle Bin opens the empty trash, made as trashing
// makes it: private folders, the data folder among them when it is missing too.
void tst_formMainNav::recycleBinInFreshHome()
{
    TFixture fx;
    QTemporaryDir scratch;
    // None of home/.local/share exists yet; the command must create every level.
    const QString data = scratch.filePath("home/.local/share");
    TEnvGuard dataHome("XDG_DATA_HOME", data);
    auto w = start(fx.args());
    // The window is shown and made active so that the key click below reaches the list's shortcut.
    w->show();
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    left->ListView()->setFocus();
    QTest::keyClick(left->ListView(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(pathOf(left), data + "/Trash/files");
    for (const QString &folder : {data, data + "/Trash", data + "/Trash/files", data + "/Trash/info"}) {
        QFileInfo info(folder);
        QVERIFY2(info.isDir() && !info.isSymLink(), qPrintable(folder));
        // The mask 0x0077 covers the group and other permission bits in Qt's flags, so each folder
        // must be open to its owner alone.
        QCOMPARE(info.permissions() & 0x0077, QFileDevice::Permissions());
    }
    // From the menu too, once it is there.
    left->Adapter()->SetPath(fx.left, true);
    // This time the folders already exist, so the menu path only has to navigate.
    w->Item("miRecycleBin")->trigger();
    QCOMPARE(pathOf(left), data + "/Trash/files");
}

void tst_formMainNav::favouritesMenuAndKeys()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    auto &favorites = *Korvabine::KZSetting->favorites;
    favorites.Clear();
    // Slots are added out of order. The menu lists them by slot, and the key follows from the
    // slot: slot 0 gives Shift+F1, slot 2 gives Shift+F3, and slot 11 gives Ctrl+Shift+F2.
    favorites.Add(11, "Right & co", fx.right);
    favorites.Add(0, "Left", fx.left);
    favorites.Add(2, "Sub", fx.left + "/sub");
    QMenu *menu = w->Menu("pmFavorites");
    emit menu->aboutToShow();
    QList<QAction *> items = menu->actions();
    // There are three favourites followed by three other actions, of which the one at index 4 is
    // Add.
    QCOMPARE(items.size(), 6);
    // The "&" is shown doubled so the menu does not take it as a mnemonic marker.
    const QStringList expected = {"Left|Shift+F1", "Sub|Shift+F3", "Right && co|Ctrl+Shift+F2"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(items[i]->text() + "|" + items[i]->shortcut().toString(), expected.at(i));
    QCOMPARE(items[4], w->Item("miAddToFavorites"));

    items[2]->trigger();
    QCOMPARE(pathOf(left), fx.right);
    // The pane carries the keys out.
    QTest::keyClick(left->ListView(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(pathOf(left), fx.left + "/sub");

    // Adding takes the first empty slot and is listed the next time the menu opens.
    left->Adapter()->SetPath(fx.left, true);
    answerText("Mine");
    w->Item("miAddToFavorites")->trigger();
    // Slot 0 is taken, so slot 1 is the first empty one; in the menu its key is Shift+F2 and it is
    // listed second.
    QCOMPARE(favorites.GetItems(1).Name, QStringLiteral("Mine"));
    QCOMPARE(QDir::cleanPath(favorites.GetItems(1).Path), fx.left);
    emit menu->aboutToShow();
    items = menu->actions();
    QCOMPARE(items.size(), 7);
    QCOMPARE(items[1]->text() + "|" + items[1]->shortcut().toString(), QStringLiteral("Mine|Shift+F2"));

    // A name holding a tab cannot be stored in a line of the favourites file.
    answerText("a\tb");
    // A second handler closes the window that follows the rejected name; the count stays at 4, so
    // nothing was added.
    KVWhenModal([](QWidget *box) { box->close(); }, nullptr);
    w->Item("miAddToFavorites")->trigger();
    QCOMPARE(favorites.GetAvailableCount(), 4);

    // The organiser: cancelled, nothing changes; saved, the menu follows at once.
    KVWhenModal([](QWidget *Dialog) { qobject_cast<TfOrgFavorites *>(Dialog)->btnCancel->click(); });
    w->Item("miOrgFavorites")->trigger();
    QCOMPARE(favorites.GetAvailableCount(), 4);
    // The top row is deleted and then saved; Mine is left first in the menu, so the deleted row
    // was Left in slot 0.
    KVWhenModal([](QWidget *Dialog) {
        auto *organiser = qobject_cast<TfOrgFavorites *>(Dialog);
        organiser->ListView->setCurrentItem(organiser->ListView->topLevelItem(0));
        organiser->btnDelete->click();
        organiser->btnSave->click();
    });
    w->Item("miOrgFavorites")->trigger();
    QCOMPARE(favorites.GetAvailableCount(), 3);
    // The menu is checked without emitting aboutToShow, so saving must rebuild it by itself.
    QCOMPARE(menu->actions().size(), 6);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Mine"));
}

void tst_formMainNav::workFolders()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    for (int i = 0; i < 5; ++i)
        QVERIFY(w->Nav().FWorkFolderButtons[size_t(i)]);
    TKVPngButton *first = w->Nav().FWorkFolderButtons[0];

    // An empty slot takes the pane's folder; an assigned one is gone to.
    w->Nav().WorkFolderButtonClick(0);
    QCOMPARE(QDir::cleanPath(Korvabine::KZSetting->GetWorkFolders(0)), fx.left);
    QVERIFY(first->toolTip().startsWith(Korvabine::KZSetting->GetWorkFolders(0) + "\n("));
    left->Adapter()->SetPath(fx.right, true);
    QTest::mouseClick(first, Qt::LeftButton);
    QCOMPARE(pathOf(left), fx.left);
    // A right press clears the slot and removes the path from the tooltip.
    QTest::mousePress(first, Qt::RightButton);
    QVERIFY(Korvabine::KZSetting->GetWorkFolders(0).isEmpty());
    QVERIFY(!first->toolTip().contains(fx.left));

    // The menu asks before replacing an assigned folder.
    w->Item("miWorkFolder2")->trigger();
    QCOMPARE(QDir::cleanPath(Korvabine::KZSetting->GetWorkFolders(1)), fx.left);
    left->Adapter()->SetPath(fx.right, true);
    QString asked;
    // Answering No keeps fx.left, and the question names the folder it would replace.
    answerYesNo(false, &asked);
    w->Item("miWorkFolder2")->trigger();
    QVERIFY(asked.contains(Korvabine::KZSetting->GetWorkFolders(1)));
    QCOMPARE(QDir::cleanPath(Korvabine::KZSetting->GetWorkFolders(1)), fx.left);
    answerYesNo(true, &asked);
    w->Item("miWorkFolder2")->trigger();
    QCOMPARE(QDir::cleanPath(Korvabine::KZSetting->GetWorkFolders(1)), fx.right);
    left->Adapter()->SetPath(fx.left, true);
    w->Item("miGoToWorkFolder2")->trigger();
    QCOMPARE(pathOf(left), fx.right);

    // A folder that is no longer there is not gone to.
    Korvabine::KZSetting->SetWorkFolders(2, fx.left + "/gone");
    w->Item("miGoToWorkFolder3")->trigger();
    QCOMPARE(pathOf(left), fx.right);

    // With the skin's strips the buttons show pictures; without them, their digits.
    const QString skin = QStringLiteral(KV_SOURCE_DIR "/data/skin/black/");
    w->Nav().UpdateWorkFolderButtons(true, skin + "wf_unset.png", skin + "wf_over.png", skin + "wf_set.png");
    QVERIFY(!first->ImageNormal().isNull());
    QVERIFY(!first->ImageOver().isNull());
    QVERIFY(!first->ShowText());
    w->resize(700, 400);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    KVSaveShotsAtRatios(w->pVertBar, "formMainNav-workfolders");
    // Pictures that do not exist leave the images null, so the buttons fall back to text; slot 4
    // shows "5" because the digits count from 1.
    w->Nav().UpdateWorkFolderButtons(true, fx.user + "/none.png", fx.user + "/none.png",
                                     fx.user + "/none.png");
    QVERIFY(first->ImageNormal().isNull());
    QVERIFY(first->ShowText());
    QCOMPARE(w->Nav().FWorkFolderButtons[4]->Caption(), QStringLiteral("5"));
    KVSaveShotsAtRatios(w->pVertBar, "formMainNav-workfolders-noskin");
}

void tst_formMainNav::selectionCommands()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    // The names are listed in the sorted order selectedOf returns, with "$" sorting before
    // letters.
    const QStringList files = {"$(NAME).doc", "a b.txt", "c.txt"};

    // The menu item selects files only, while the command SelectAll also takes the folder sub.
    w->Item("miSelectAll")->trigger();
    QCOMPARE(selectedOf(left), files);
    w->ExecuteCommand("SelectAll", true);
    QCOMPARE(selectedOf(left), QStringList(files) << "sub");
    // When everything is already selected, the button narrows the selection back to files.
    w->FVertButtons.value("bSelectAll")->OnClick(nullptr); // everything selected: files alone stay
    QCOMPARE(selectedOf(left), files);
    // Inverting the files-only selection leaves nothing selected; sub stays unselected.
    w->ExecuteCommand("InvertSelection", true);
    QCOMPARE(selectedOf(left), QStringList());

    answerText("*.txt");
    w->Item("miAdvSelect")->trigger();
    QCOMPARE(selectedOf(left), (QStringList{"a b.txt", "c.txt"}));
    answerText("c*");
    w->Item("miAdvDeselect")->trigger();
    QCOMPARE(selectedOf(left), QStringList{"a b.txt"});

    focusName(left, "c.txt");
    // c.txt is focused, so every .txt file is selected, while the .doc file and sub are not.
    w->ExecuteCommand("SelectSameExt", true);
    QCOMPARE(selectedOf(left), (QStringList{"a b.txt", "c.txt"}));
    w->FVertButtons.value("bClearSelection")->OnClick(nullptr);
    QCOMPARE(selectedOf(left), QStringList());

    // The last selection a command took comes back by name.
    Korvabine::KZSetting->selectfolder = true;
    w->FLastSelection->Add("c.txt");
    w->FLastSelection->Add("sub");
    emit w->Menu("pmEdit")->aboutToShow();
    QVERIFY(w->Item("miRestoreLastSel")->isEnabled());
    w->Item("miRestoreLastSel")->trigger();
    QCOMPARE(selectedOf(left), (QStringList{"c.txt", "sub"}));
}

void tst_formMainNav::findAndFindNext()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    auto *list = left->ListView();
    focusName(left, "c.txt");
    emit w->Menu("pmEdit")->aboutToShow();
    // Nothing has been searched for yet, so Find Next starts disabled.
    QVERIFY(!w->Item("miFindNext")->isEnabled());

    // From the last file the search goes round to the first match.
    answerText("TXT");
    w->Item("miFind")->trigger();
    QCOMPARE(list->GetItemFocused()->GetFileName(), QStringLiteral("a b.txt"));
    QCOMPARE(w->Nav().FLastFindText, QStringLiteral("TXT"));
    // Find Next moves on from a b.txt to the next match, c.txt.
    w->ExecuteCommand("FindNext", true);
    QCOMPARE(list->GetItemFocused()->GetFileName(), QStringLiteral("c.txt"));

    // No match: focus and remembered text stay.
    answerText("zzz");
    w->Item("miFind")->trigger();
    QCOMPARE(list->GetItemFocused()->GetFileName(), QStringLiteral("c.txt"));
    QCOMPARE(w->Nav().FLastFindText, QStringLiteral("TXT"));
    emit w->Menu("pmEdit")->aboutToShow();
    QVERIFY(w->Item("miFindNext")->isEnabled());
}

void tst_formMainNav::promptsShownWhole_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("find") << "miFind"
                          << "Find a file containing following text and move a select bar to that file.";
    QTest::newRow("filter") << "miFilterCustom"
                            << "Type a filter you want to use. You can put several filters separated with "
                               "semi-colon(;) ex) *.exe;*.txt;a??.dll";
}

// The prompts of the input boxes are shown whole at ratio 1 and 2: every line fits the prompt's
// width, the prompt is as tall as its lines, and no letter is cut at its right edge.
void tst_formMainNav::promptsShownWhole()
{
    QFETCH(QString, item);
    QFETCH(QString, prompt);
    TFixture fx;
    auto w = start(fx.args());
    w->SetActiveView(pane(*w, 0));
    QString shown;
    QStringList faults;
    KVWhenModal([&](QWidget *box) {
        auto *form = qobject_cast<TfGetText *>(box);
        if (!form) {
            box->close();
            return;
        }
        TKVLabel *label = form->lMessage;
        shown = label->GetActualText();
        // Each caption line plus the drop-shadow offset must fit the label's width.
        for (const QString &line : KVSplitLines(label->Caption()))
            if (label->TextWidth(line) + label->DropShadowOffsetX() > label->width())
                faults << "wide: " + line;
        if (label->height() < label->TextRect().height()) faults << "too low";
        for (const qreal ratio : {1.0, 2.0}) {
            // A ratio that cannot be placed is skipped rather than counted as a fault.
            if (!KVPlaceAtRatio(form, ratio)) continue;
            const QImage picture = form->grab().toImage();
            // The grab is in device pixels, so label coordinates are scaled. At ratio 2, a label
            // at (10,20) of size 100x30 covers (20,40) with size 200x60.
            const QRect area(label->mapTo(form, QPoint(0, 0)) * ratio, label->size() * ratio);
            // The window's own colour, just right of the prompt.
            const QColor back = picture.pixelColor(area.right() + int(2 * ratio), area.center().y());
            // Any pixel in the label's rightmost column that differs from the background means a
            // glyph reaches the edge and is cut.
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (picture.pixelColor(area.right(), y) != back) {
                    faults << QStringLiteral("cut at ratio %1").arg(ratio);
                    break;
                }
            // Faults pile up across ratios, so once one is found a shot is saved for each ratio
            // after it as well.
            if (!faults.isEmpty()) KVSaveShot(form, QStringLiteral("prompt-x%1").arg(ratio));
        }
        // Cancelling closes the box, so the trigger below returns.
        form->btnCancel->click();
    });
    w->Item(qPrintable(item))->trigger();
    // simplified folds the line breaks of the wrapped prompt into spaces before the comparison.
    QCOMPARE(shown.simplified(), prompt);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'|')));
}

void tst_formMainNav::addressAndFileMenus()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0);
    // The right pane is active, but the path menu is opened from the left one, and its items must
    // act on the left pane.
    w->SetActiveView(pane(*w, 1)); // the menu acts on the pane that opened it
    pane(*w, 1)->Adapter()->SetPath(fx.left + "/sub", true);
    left->ShowAddressBar(true);
    Korvabine::KZSetting->favorites->Clear();
    Korvabine::KZSetting->favorites->Add(4, "Right", fx.right);

    // The menu is hidden straight away; its items are still reached by name.
    left->PopupPathMenu(0, 0);
    QMenu *menu = w->Menu("pmAddressBar");
    menu->hide();
    w->Item("mipAddressCopy")->trigger();
    QCOMPARE(QDir::cleanPath(QGuiApplication::clipboard()->text()), fx.left);
    w->Item("mipAddressEdit")->trigger();
    QVERIFY(left->AddressEdit() && left->AddressEdit()->isVisibleTo(left));
    // Index 3 of the address menu is the one favourite, Right.
    QCOMPARE(menu->actions().value(3)->text(), QStringLiteral("Right"));
    menu->actions().value(3)->trigger();
    QCOMPARE(pathOf(left), fx.right);
    // The active right pane is untouched, so the menu went to the pane that opened it.
    QCOMPARE(pathOf(pane(*w, 1)), fx.left + "/sub");

    // The file menu offers what fits the focused entry.
    w->SetActiveView(left);
    left->Adapter()->SetPath(fx.left, true);
    focusName(left, "c.txt");
    // For a file, View is shown and Open in New Tab is hidden; for the folder sub it is the other
    // way round.
    emit w->Menu("pmMain")->aboutToShow();
    QVERIFY(w->Item("mipView")->isVisible());
    QVERIFY(!w->Item("mipOpenInNewTab")->isVisible());
    focusName(left, "sub");
    emit w->Menu("pmMain")->aboutToShow();
    QVERIFY(!w->Item("mipView")->isVisible());
    QVERIFY(w->Item("mipOpenInNewTab")->isVisible());
}

// QTEST_MAIN creates the application and runs the slots. The moc file is included because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_formMainNav)
#include "tst_formMainNav.moc"
