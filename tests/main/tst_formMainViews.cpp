/*
 * Qt Test cases for the main window's pane layout and view commands: the width shares of the two
 * panes, the vertical bar with its thumb and splitter, single and dual view, sorting, columns and
 * list style, hidden files, the filter, path exchange and sync, and tabs. Most tests start a shown
 * window from the fixture, then drive the views object returned by Views() or named menu items and
 * commands. They check both the widgets and the per-pane values written to KZSetting. Menu ticks
 * are read after emitting the menu's aboutToShow, which updates them without opening the menu.
 */
#include "commands/KVToolBar.h"
#include "controls/KVPngButton.h"
#include "controls/KVTabSet.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "main/KVMenuStyle.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace Korvabine;

namespace {
using KVMainTest::pane;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;

// Collects the pane's file names in list order, from index 0 to Count() - 1.
QStringList Names(TKorvabineView *View)
{
    QStringList names;
    auto *list = View->ListView()->FileList();
    for (int i = 0; i < list->Count(); ++i)
        names << list->GetItems(i)->GetFileName();
    return names;
}

QString CleanPath(TKorvabineView *View)
{
    // Cleaning the path keeps trailing separators and dot parts from breaking comparisons with the
    // fixture's folders.
    return QDir::cleanPath(View->Adapter()->GetPath());
}
} // namespace

class tst_formMainViews : public QObject
{
    Q_OBJECT
private slots:
    void widthShareFollowsDragsAndResizes();
    void thumbKeepsMinimum();
    void barToggleShowsSplitter();
    void vertBarFitsAnyHeight_data();
    void vertBarFitsAnyHeight();
    void singlePaneDeletesTheRightPane();
    void sortClicksAndMenuTicks();
    void hiddenFilesToggle();
    void filterAsksAndRelists();
    void exchangeAndSyncPaths();
    void tabsFromCommandsAndMenus();
};

void tst_formMainViews::widthShareFollowsDragsAndResizes()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    // The default window's view area is 1018 pixels wide; the vertical bar takes 18, leaving 1000
    // for the panes.
    QCOMPARE(w->pViews->width(), 1018);
    QCOMPARE(w->Views().GetWorkAreaWidth(), 1000); // less the vertical bar
    // Shares are percentages of the 1000-pixel work area: 70/30 gives 700 and 300.
    KZSetting->viewwidth = {70, 30};
    w->Views().UpdateViewSize();
    QCOMPARE(pane(*w, 1)->width(), 300);
    QCOMPARE(pane(*w, 0)->width(), 700);

    // A thumb drag that leaves the left pane 655 pixels: 65.5 rounds to the even 66.
    w->Views().iVertThumbMouseDown(5);
    // Pressing at 5 and moving to -40 drags the thumb 45 pixels left: the right pane grows from
    // 300 to 345 and the left shrinks to 655.
    w->Views().iVertThumbMouseMove(Qt::LeftButton, 5 - 45);
    QCOMPARE(pane(*w, 1)->width(), 345);
    QCOMPARE(pane(*w, 0)->width(), 655);
    QCOMPARE(KZSetting->viewwidth[0], 66);
    // The two shares still add up to 100.
    QCOMPARE(KZSetting->viewwidth[1], 34);
    // Without the left button nothing moves.
    w->Views().iVertThumbMouseMove(Qt::NoButton, 200);
    QCOMPARE(pane(*w, 1)->width(), 345);

    // The right pane keeps its share through a resize.
    w->resize(518, 600);
    KV_TRY_COMPARE(w->pViews->width(), 518);
    QCOMPARE(pane(*w, 1)->width(), 170); // 500 x 0.34
    QCOMPARE(pane(*w, 0)->width() + pane(*w, 1)->width() + w->pVertBar->width(), 518);

    // Equal widths, by share and by window size.
    w->Views().pmiFrameWidthSameClick();
    QCOMPARE(KZSetting->viewwidth[0], 50);
    QCOMPARE(pane(*w, 1)->width(), 250);
    KZSetting->viewwidth = {60, 40};
    w->Views().UpdateViewSize();
    const int right = pane(*w, 1)->width();
    // Resizes the window rather than the shares, so the left pane ends as wide as the right one;
    // the retry waits for the resize to take effect.
    w->Views().pmiFrameWidth(1);
    KV_TRY_COMPARE(pane(*w, 0)->width(), right);
    QCOMPARE(pane(*w, 1)->width(), right);
}

void tst_formMainViews::thumbKeepsMinimum()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    // 88/12 of 1000 gives a 120-pixel right pane.
    KZSetting->viewwidth = {88, 12};
    w->Views().UpdateViewSize();
    QCOMPARE(pane(*w, 1)->width(), 120);
    w->Views().iVertThumbMouseDown(0);
    // Dragging 50 right would leave the right pane 70 pixels wide, but it stops at its 100-pixel
    // minimum.
    w->Views().iVertThumbMouseMove(Qt::LeftButton, 50);
    QCOMPARE(pane(*w, 1)->width(), 100);
    // A huge drag left stops with the left pane at the same 100-pixel minimum.
    w->Views().iVertThumbMouseMove(Qt::LeftButton, -5000);
    QCOMPARE(pane(*w, 0)->width(), 100);
    // The splitter keeps the same limits.
    QCOMPARE(w->Views().VertSplitterCanResize(20), 100);
    QCOMPARE(w->VertSplitter->toolTip(), QString("100"));
    QCOMPARE(w->Views().VertSplitterCanResize(990), 900);
}

void tst_formMainViews::barToggleShowsSplitter()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    // At start the bar shows and the splitter is hidden; toggling swaps the two.
    QVERIFY(w->VertSplitter->isHidden());
    w->Views().miViewVertBarClick();
    QVERIFY(w->pVertBar->isHidden());
    QVERIFY(!w->VertSplitter->isHidden());
    // The splitter stands right beside the right pane, and the work area counts it.
    QCOMPARE(w->VertSplitter->geometry().right() + 1, pane(*w, 1)->x());
    // The splitter is 4 pixels wide, so the panes share 1018 - 4 = 1014.
    QCOMPARE(w->Views().GetWorkAreaWidth(), 1018 - 4);
    QCOMPARE(pane(*w, 0)->width() + 4 + pane(*w, 1)->width(), 1018);
    w->Views().miViewVertBarClick();
    QVERIFY(!w->pVertBar->isHidden());
    QVERIFY(w->VertSplitter->isHidden());
}

void tst_formMainViews::vertBarFitsAnyHeight_data()
{
    QTest::addColumn<bool>("dual");
    // Each row shrinks the window from 800 down to its minimum height and checks the bar's layout
    // at every step.
    QTest::addColumn<bool>("transfer"); // the transfer panel takes 100 more
    QTest::addRow("two panes") << true << false;
    QTest::addRow("one pane") << false << false;
    QTest::addRow("two panes, transfer panel") << true << true;
}

void tst_formMainViews::vertBarFitsAnyHeight()
{
    QFETCH(bool, dual);
    QFETCH(bool, transfer);
    TFixture fx;
    auto w = KVMainTest::startShown(fx, 640);
    QVERIFY(w);
    // The dual-view item toggles, so triggering it on a two-pane window leaves one pane.
    if (!dual) w->Item("miDualView")->trigger();
    QCOMPARE(w->FViewCount, dual ? 2 : 1);
    if (transfer) w->pBottom->show();
    QStringList roomy;
    // Steps down 7 pixels at a time, so many heights between 800 and the minimum are checked.
    for (int height = 800; height >= w->minimumHeight(); height -= 7) {
        w->resize(640, height);
        KV_TRY_COMPARE(w->height(), height);
        QCoreApplication::processEvents();
        QList<QWidget *> shown;
        // Only direct children the bar itself shows are checked; hidden ones may overlap.
        for (QWidget *child : w->pVertBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(w->pVertBar)) shown << child;
        const QString at = QStringLiteral("height %1: ").arg(height);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QVERIFY2(w->pVertBar->rect().contains(shown[i]->geometry()),
                     qPrintable(at + shown[i]->objectName()));
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().adjusted(0, -1, 0, 1).intersects(shown[j]->geometry()),
                         qPrintable(at + shown[i]->objectName() + " / " + shown[j]->objectName()));
        }
        // The dual view's buttons and the thumb only with two panes.
        for (QWidget *child : shown)
            QVERIFY2(
                dual ||
                    !QRegularExpression("^(bSync|bCopy|iVertThumb)").match(child->objectName()).hasMatch(),
                qPrintable(at + child->objectName()));
        // The widgets shown at full height form the reference list restored later.
        if (height == 800)
            for (QWidget *child : shown)
                roomy << child->objectName();
        // Screenshots are saved at 360 pixels, without the transfer panel, for both pane counts.
        if (height == 360 && !transfer)
            QVERIFY(!KVSaveShotsAtRatios(w.get(), dual ? "window-360-two" : "window-360-one").isNull());
    }
    // A roomy bar shows everything; the copy buttons are the last to give way.
    QCOMPARE(roomy.size(), dual ? 14 : 9);
    w->resize(640, 360);
    KV_TRY_COMPARE(w->height(), 360);
    QCoreApplication::processEvents();
    if (dual && !transfer) {
        // At 360 pixels the copy button and the thumb are still shown with two panes.
        QVERIFY(w->FVertButtons.value("bCopyToLeft")->isVisible());
        QVERIFY(w->iVertThumb->isVisible());
    }
    // Grown again, every button is back where a roomy bar has it.
    w->resize(640, 800);
    KV_TRY_COMPARE(w->height(), 800);
    QCoreApplication::processEvents();
    for (const QString &name : std::as_const(roomy))
        QVERIFY2(w->pVertBar->findChild<QWidget *>(name)->isVisible(), qPrintable(name));
    // At full height the thumb ends 5 pixels above the bar's bottom edge.
    if (dual) QCOMPARE(w->iVertThumb->geometry().bottom(), w->pVertBar->height() - 5);
}

void tst_formMainViews::singlePaneDeletesTheRightPane()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    w->SetActiveView(pane(*w, 1));
    // The splitter is shown first so the test can check that single view hides it.
    w->Views().miViewVertBarClick(); // the splitter shows while there are two panes
    QVERIFY(!w->VertSplitter->isHidden());
    QVERIFY(w->Item("miDualView"));
    w->Item("miDualView")->trigger();
    QCOMPARE(w->FViewCount, 1);
    QVERIFY(!w->GetViews(1));
    // The right pane is gone, so the left one becomes active even though the right was active.
    QCOMPARE(w->ActiveView(), pane(*w, 0));
    QVERIFY(w->VertSplitter->isHidden());
    // The remaining pane fills the whole view area.
    QCOMPARE(pane(*w, 0)->width(), w->pViews->width());
    // Commands that need two panes do nothing now.
    w->Views().iVertThumbMouseMove(Qt::LeftButton, 40);
    w->ExecuteCommand("ExchangePath", true);
    w->Item("miDualView")->trigger();
    QCOMPARE(w->FViewCount, 2);
}

void tst_formMainViews::sortClicksAndMenuTicks()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    auto *list = left->ListView();
    w->Item("miSortByExt")->trigger();
    // Sorting by extension first makes Name a change of sort key, which sorts ascending.
    w->Item("miSortByName")->trigger();
    // From these checks, Name is sort type 1, Size 3 and None 0.
    QCOMPARE(int(list->SortType()), 1);
    QVERIFY(!list->SortDescend());
    // Name again reverses instead of sorting ascending once more.
    w->Item("miSortByName")->trigger();
    QCOMPARE(int(list->SortType()), 1);
    QVERIFY(list->SortDescend());
    QVERIFY(w->Item("miSortByName")->isChecked());
    w->Item("miSortBySize")->trigger();
    QCOMPARE(int(list->SortType()), 3);
    w->Item("miSortDescend")->trigger();
    // The descending flag is stored per pane; index 0 is the left pane.
    QCOMPARE(KZSetting->sortdesc[0], list->SortDescend());

    // The bar's sort button drops down the same items, ticked the same way.
    QMenu *sort = w->Menu("pmSort");
    emit sort->aboutToShow();
    // The toolbar's sort menu holds as many actions as the Sort By submenu.
    QCOMPARE(sort->actions().size(), w->Item("miSortBy")->menu()->actions().size());
    QVERIFY(w->Item("miSortBySize")->isChecked());
    QVERIFY(!w->Item("miSortByName")->isChecked());
    // The last action of the sort menu shows the descending state.
    QCOMPARE(sort->actions().last()->isChecked(), list->SortDescend());

    // Three columns tick the fourth item of Columns.
    w->Item("miCol3")->trigger();
    QCOMPARE(list->CustomColCount(), 3);
    // The column count is stored per pane as well.
    QCOMPARE(KZSetting->listcolumn[0], qint16(3));
    list->SetCustomColCount(0);
    emit w->Menu("pmView")->aboutToShow();
    QVERIFY(w->Item("miColAuto")->isChecked());
    list->SetCustomColCount(3);
    emit w->Menu("pmView")->aboutToShow();
    QCOMPARE(w->Item("miColumn")->menu()->actions().indexOf(w->Item("miCol3")), 4);
    QVERIFY(w->Item("miCol3")->isChecked());
    QVERIFY(!w->Item("miColAuto")->isChecked());
    w->Item("miListStyleDetails")->trigger();
    // The Details style is list style 2, stored per pane.
    QCOMPARE(int(list->ListStyle()), 2);
    QCOMPARE(KZSetting->viewstyle[0], qint16(2));
    emit w->Menu("pmView")->aboutToShow();
    QVERIFY(w->Item("miListStyleDetails")->isChecked());
    QVERIFY(w->Item("miDualView")->isChecked());

    // Sort by None lists the folder in its listing order again.
    w->Item("miSortByNone")->trigger();
    QCOMPARE(int(list->SortType()), 0);
    // With no sort key the folder's entries are still all listed.
    QVERIFY(Names(left).contains("c.txt"));
}

void tst_formMainViews::hiddenFilesToggle()
{
    TFixture fx;
    // A dot-prefixed file counts as hidden and is not listed by default.
    touch(fx.left + "/.secret");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    QVERIFY(!Names(left).contains(".secret"));
    w->Item("miShowHidden")->trigger();
    QVERIFY(KZSetting->showhidden[0]);
    // The option reaches the pane's adapter as well as the setting.
    QVERIFY(left->Adapter()->IncludeHidden);
    // The list is rebuilt after the toggle, so the check retries until the name appears.
    KV_TRY_VERIFY(Names(left).contains(".secret"));
    emit w->Menu("pmView")->aboutToShow();
    QVERIFY(w->Item("miShowHidden")->isChecked());
    w->Item("miShowHidden")->trigger();
    KV_TRY_VERIFY(!Names(left).contains(".secret"));
    // The other pane keeps its own option.
    QVERIFY(!KZSetting->showhidden[1]);
}

void tst_formMainViews::filterAsksAndRelists()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    QString prefilled;
    KVWhenModal([&](QWidget *Box) {
        auto *edit = Box->findChild<QLineEdit *>();
        // Any modal without a line edit is left unanswered.
        if (!edit) return;
        prefilled = edit->text();
        edit->setText("*.doc");
        // Return accepts the input box with the typed pattern.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w->Item("miFilterCustom")->trigger();
    QCOMPARE(prefilled, QString("*.*"));
    QCOMPARE(left->Adapter()->Filter, QString("*.doc"));
    // Only names matching the pattern stay: the .doc file shows, the .txt file is gone.
    KV_TRY_VERIFY(Names(left).contains("$(NAME).doc"));
    QVERIFY(!Names(left).contains("c.txt"));
}

void tst_formMainViews::exchangeAndSyncPaths()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    TKorvabineView *right = pane(*w, 1);
    // Exchange swaps the two panes' folders.
    w->ExecuteCommand("ExchangePath", true);
    QCOMPARE(CleanPath(left), fx.right);
    QCOMPARE(CleanPath(right), fx.left);

    TKVPngButton *toRight = w->FVertButtons.value("bSyncPathToRight");
    TKVPngButton *toLeft = w->FVertButtons.value("bSyncPathToLeft");
    QVERIFY(toRight && toLeft && toRight->isEnabled() && toLeft->isEnabled());
    // After the swap the left pane shows fx.right, so copying it to the right gives fx.right there
    // too.
    w->Views().bSyncAddressClick(1); // left path => right
    QCOMPARE(CleanPath(right), fx.right);
    right->Adapter()->SetPath(fx.left + "/sub", true);
    // With 0 the right pane's path is copied to the left one.
    w->Views().bSyncAddressClick(0);
    QCOMPARE(CleanPath(left), fx.left + "/sub");

    // A pane turning remote disables the button that would read its path.
    w->ViewModeChanged(0, amFTP);
    QVERIFY(!toRight->isEnabled());
    QVERIFY(toLeft->isEnabled());
    w->ViewModeChanged(0, amFileSystem);
    w->ViewModeChanged(1, amArchive);
    QVERIFY(toRight->isEnabled());
    QVERIFY(!toLeft->isEnabled());
}

void tst_formMainViews::tabsFromCommandsAndMenus()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    TKVTabSet *tabs = left->TabSet();
    QVERIFY(tabs);
    const int before = tabs->Count();
    left->Adapter()->SetPath(fx.left + "/sub", true);
    // The new tab takes the current folder's name as its caption, becomes current and shows the
    // tab strip.
    w->ExecuteCommand("NewTab", true);
    QCOMPARE(tabs->Count(), before + 1);
    QCOMPARE(tabs->Tab(tabs->Count() - 1).Caption, QString("sub"));
    QCOMPARE(tabs->TabIndex(), tabs->Count() - 1);
    QVERIFY(!tabs->isHidden());

    // Open in New Tab on ".." opens the parent; on a folder entry, that folder.
    auto *list = left->ListView();
    // The ".." entry's new tab holds the parent folder, and the pane opens it.
    list->SetItemIndex(list->FileList()->Find(u".."));
    w->Item("mipOpenInNewTab")->trigger();
    QCOMPARE(QDir::cleanPath(tabs->Tab(tabs->Count() - 1).Path), fx.left);
    KV_TRY_COMPARE(CleanPath(left), fx.left);
    list->SetItemIndex(list->FileList()->Find(u"sub"));
    w->Item("mipOpenInNewTab")->trigger();
    QCOMPARE(QDir::cleanPath(tabs->Tab(tabs->Count() - 1).Path), fx.left + "/sub");
    KV_TRY_COMPARE(CleanPath(left), fx.left + "/sub");

    // Close through the command: the current tab goes, the pane opens the one now current.
    const int count = tabs->Count();
    // After the close the pane lists the folder of whichever tab is now current.
    w->ExecuteCommand("CloseTab", true);
    QCOMPARE(tabs->Count(), count - 1);
    KV_TRY_COMPARE(CleanPath(left), QDir::cleanPath(tabs->Tab(tabs->TabIndex()).Path));

    // The tab menu closes the tab under the point where it was opened, or all the others.
    w->SetPopupComponent(w->Menu("pmTab"), tabs, 0);
    // The menu point lies 2 pixels into the tab strip's first tab position, the same point used to
    // find the tab index below.
    w->Views().FTabMenuPoint = tabs->mapToGlobal(QPoint(tabs->TabOrigin() + 2, tabs->height() / 2));
    const int under = tabs->IndexOfTabAt(tabs->TabOrigin() + 2, tabs->height() / 2);
    QVERIFY(under >= 0);
    const QString keptPath = tabs->Tab(under).Path;
    // Close-all keeps only the tab under the menu point; with one tab left the strip hides.
    w->Item("pmiCloseAllTab")->trigger();
    QCOMPARE(tabs->Count(), 1);
    QCOMPARE(tabs->Tab(0).Path, keptPath);
    QVERIFY(tabs->isHidden());
    // With the strip hidden the command does nothing.
    w->ExecuteCommand("CloseTab", true);
    QCOMPARE(tabs->Count(), 1);
    w->Item("pmiNewTab")->trigger();
    QCOMPARE(tabs->Count(), 2);

    // Without the tab option new tabs are not made.
    KZSetting->usetab = false;
    w->ExecuteCommand("NewTab", true);
    QCOMPARE(tabs->Count(), 2);
}

QTEST_MAIN(tst_formMainViews)
#include "tst_formMainViews.moc"
