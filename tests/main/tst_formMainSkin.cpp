/*
 * Starts the main window through the fixture, often at a set width, and checks what the skin
 * draws: the toolbar, the menus, the menu bar, the menu buttons and the vertical bar. Toolbar
 * entries come from a toolbar.xml written into the fixture's user folder before the window starts,
 * or from the shipped defaults when there is none or it does not parse. A skin is loaded into
 * KZSkin from a conf.ini and only shows once w->Skin().ApplySkin runs, so each test that changes
 * skins calls both before it checks. Pictures are saved at several ratios by KVSaveShotsAtRatios,
 * and grabbed pixels are compared with the widget's own background.
 */
#include "commands/KVToolBar.h"
#include "controls/KVPngButton.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "main/KVMenuStyle.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

using namespace Korvabine;

namespace {
using KVMainTest::pane;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;
} // namespace

// Each slot starts its own window from a fresh fixture, so a skin loaded in one test is applied
// only in that test's window.
class tst_formMainSkin : public QObject
{
    Q_OBJECT
private slots:
    void toolbarFromFile_data();
    void toolbarFromFile();
    void brokenSkinKeepsTheToolbar();
    void narrowToolbarNeverOverlaps();
    void menusOwnerDrawn();
    void menuBarShowsTypeAhead();
    void openMenuKeepsItsButtonLit();
    void pictures();
    void vertBarButtonsApart();
};

// A null xml writes no file, while the broken row writes one that does not parse. A count of -1
// stands for the shipped toolbar's count. The last row has three entries, Refresh, a separator and
// Edit, so its count is 3 and it has no Back button.
void tst_formMainSkin::toolbarFromFile_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("back");
    QTest::newRow("no file: the shipped toolbar") << QString() << -1 << true;
    QTest::newRow("broken file: the shipped toolbar") << "<toolbar><button" << -1 << true;
    QTest::newRow("without Back") << "<toolbar><button type=\"InternalCommand\"><command>Refresh</command>"
                                     "<icon>$(SKINDIR)/none.png</icon></button>"
                                     "<button type=\"Separator\"/>"
                                     "<button type=\"UserCommand\" align=\"right\"><name>Edit</name>"
                                     "<command>/bin/true</command></button></toolbar>"
                                  << 3 << false;
}

void tst_formMainSkin::toolbarFromFile()
{
    QFETCH(QString, xml);
    QFETCH(int, count);
    QFETCH(bool, back);
    TFixture fx;
    // isNull, not isEmpty, tells the row with no file from a row with a file.
    if (!xml.isNull()) {
        QFile file(fx.user + "/toolbar.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
    }
    auto w = KVMainTest::startShown(fx, 800);
    QVERIFY(w);
    TKVToolBar defaults;
    defaults.LoadDefaults();
    // The shipped count is taken from a toolbar of its own that loads the defaults, so the test
    // follows any change to them.
    QCOMPARE(w->Skin().FToolBar->GetCount(), count < 0 ? defaults.GetCount() : count);
    QCOMPARE(bool(w->BackButton()), back);
    for (int i = 0; i < w->Skin().FToolBar->GetCount(); ++i) {
        TKVToolButton *button = w->Skin().FToolBar->GetButtons(i);
        QVERIFY(button && button->parentWidget() == w->pToolbar && button->isVisibleTo(w->pToolbar));
        // Every button sits 4 pixels below the top of the bar.
        QCOMPARE(button->y(), 4);
    }
    if (back) {
        // The panes drive the Back button through its action.
        w->BackButton()->setEnabled(false);
        // In the shipped toolbar the Back button is entry 0, so disabling it shows on that entry.
        QVERIFY(!w->Skin().FToolBar->GetButtons(0)->isEnabled());
        TKorvabineView *left = pane(*w, 0);
        w->SetActiveView(left);
        // Going into sub with the second argument true gives the pane a folder to go back to, and
        // the button is enabled again; KV_TRY_VERIFY waits for that.
        left->Adapter()->SetPath(fx.left + "/sub", true);
        KV_TRY_VERIFY(w->Skin().FToolBar->GetButtons(0)->isEnabled());
        // Only the row without Back goes on to the checks below.
        return;
    }
    // A right-aligned button keeps its distance to the right edge through a resize.
    TKVToolButton *edit = w->Skin().FToolBar->GetButtons(2);
    QCOMPARE(edit->toolTip(), QString("Edit"));
    QCOMPARE(w->Skin().FToolBar->GetButtons(0)->toolTip(), DisplayNameOfKorvabineCommand("Refresh"));
    // The gap is measured from the bar's right edge to the button's left edge; at 1000 wide it
    // must be the same.
    const int gap = w->pToolbar->width() - edit->x();
    w->resize(1000, 600);
    KV_TRY_COMPARE(w->pToolbar->width() - edit->x(), gap);
    // A click runs the entry's command.
    QStringList started;
    // Programs are recorded here, not started, so the click can be checked.
    w->Commands().StartProgram = [&](const QString &Program, const QStringList &) {
        started << Program;
        return true;
    };
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(started, QStringList{"/bin/true"});
}

// Narrower widths must hide buttons rather than lay them over each other, and widening must bring
// them back.
void tst_formMainSkin::narrowToolbarNeverOverlaps()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx, 800);
    QVERIFY(w);
    const auto shownButtons = [&w] {
        QList<TKVToolButton *> shown;
        for (int i = 0; i < w->Skin().FToolBar->GetCount(); ++i)
            if (TKVToolButton *button = w->Skin().FToolBar->GetButtons(i); button && button->isVisible())
                shown << button;
        return shown;
    };
    const int all = shownButtons().size();
    QVERIFY(all == w->Skin().FToolBar->GetCount());
    for (const int width : {500, 300, w->minimumWidth()}) {
        w->resize(width, 600);
        // The bar has to take the window's new width before its buttons are checked.
        KV_TRY_COMPARE(w->pToolbar->width(), w->width());
        const QList<TKVToolButton *> shown = shownButtons();
        QVERIFY(!shown.isEmpty());
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(QStringLiteral("%1 wide: %2 / %3")
                                        .arg(width)
                                        .arg(shown[i]->toolTip(), shown[j]->toolTip())));
    }
    // After the loop the window is at its minimum width, where some buttons must be hidden.
    QVERIFY(shownButtons().size() < all);
    QVERIFY(!KVSaveShotsAtRatios(w->pToolbar, "toolbar-narrow").isNull());
    // Widened again, the buttons that gave way come back.
    w->resize(800, 600);
    KV_TRY_COMPARE(shownButtons().size(), all);
}

// A skin whose pictures do not load, and a skin that is not there at all, must both leave the
// toolbar with all its buttons.
void tst_formMainSkin::brokenSkinKeepsTheToolbar()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx, 800);
    QVERIFY(w);
    const int buttons = w->Skin().FToolBar->GetCount();
    QVERIFY(buttons > 0);
    // Pictures that do not read and a missing thumb: the skin applies without them.
    KZSkin->LoadFromFile(QStringLiteral(KV_TEST_DATA "/skin/broken/conf.ini"));
    w->Skin().ApplySkin(QString());
    // With no toolbar picture the bar is 40 pixels high, and its buttons sit 6 pixels down.
    QCOMPARE(w->pToolbar->height(), 40);
    QVERIFY(w->Skin().FToolBarImage.isNull());
    QVERIFY(w->iVertThumb->pixmap().isNull());
    QCOMPARE(w->Skin().FToolBar->GetCount(), buttons);
    for (int i = 0; i < buttons; ++i) {
        TKVToolButton *button = w->Skin().FToolBar->GetButtons(i);
        QVERIFY(button && button->isVisibleTo(w->pToolbar));
        QCOMPARE(button->y(), 6);
        // No icon and no stand-in in that folder: the button still shows something.
        if (button->Info.ButtonType != tbtSeparator) QVERIFY(!button->Image().isNull());
    }
    // A skin that is not there at all: chosen, and the window keeps its toolbar.
    QAction none("nosuchskin");
    // SkinClick reads the skin's name from the action's data, so the data must be set as well as
    // the text.
    none.setData("nosuchskin");
    none.setCheckable(true);
    w->Skin().SkinClick(&none);
    // The name is kept in the settings even though no such skin is there.
    QCOMPARE(KZSetting->skin, QString("nosuchskin"));
    QCOMPARE(w->Skin().FToolBar->GetCount(), buttons);
    QVERIFY(!w->pToolbar->isHidden());
}

void tst_formMainSkin::menusOwnerDrawn()
{
    TFixture fx;
    // With menu alpha off in the ini, every menu must be fully opaque.
    fx.writeIni("[Display]\nusemenualpha=0");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    QVERIFY(!KZSetting->usemenualpha);
    // Every menu and submenu of the window draws with the skin's colours and stays opaque.
    for (const char *name : {"pmFile", "pmView", "pmMain", "pmSort", "pmTab"}) {
        QMenu *menu = w->Menu(name);
        QVERIFY(menu);
        QVERIFY2(qobject_cast<TKVMenuStyle *>(menu->style()), name);
        QCOMPARE(menu->windowOpacity(), 1.0);
    }
    // A submenu reached through an item must draw with the same style.
    QVERIFY(qobject_cast<TKVMenuStyle *>(w->Item("miListStyle")->menu()->style()));
    // An item's own key replaces the hint of its caption when the menu opens.
    QAction *open = w->Item("miOpen");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Emitting aboutToShow runs the caption update without opening the menu.
    emit w->Menu("pmFile")->aboutToShow();
    QCOMPARE(open->text(), QString("&Q. Open/Execute\tCtrl+O"));
    open->setShortcut(QKeySequence());
    emit w->Menu("pmFile")->aboutToShow();
    // Once the item's key is cleared, the caption's own hint, Enter, comes back after the tab.
    QCOMPARE(open->text(), QString("&Q. Open/Execute\tEnter"));
}

namespace {
// Pixels of the menu bar's right end that differ from its background.
int InkAtRightEnd(QWidget *Bar)
{
    const QImage image = Bar->grab().toImage();
    const QRgb back = image.pixel(image.width() - 2, 1);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 80; x < image.width() - 8; ++x)
            if (image.pixel(x, y) != back) ++ink;
    return ink;
}
} // namespace

void tst_formMainSkin::menuBarShowsTypeAhead()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    // With no search text, nothing is drawn at the right end of the menu bar.
    QCOMPARE(InkAtRightEnd(w->tbMainMenu), 0);
    left->ListView()->setFocus();
    QTest::keyClicks(left->ListView(), "c");
    // Typing into the list starts a search; the bar then has to draw its text at its right end.
    QCOMPARE(left->ListView()->SearchText(), QString("c"));
    KV_TRY_VERIFY(InkAtRightEnd(w->tbMainMenu) > 0);
    // From here on, a failing check saves a picture of the menu bar.
    TKVShotOnFailure shot(w->tbMainMenu, "menubar-typeahead");
    left->ListView()->ClearSearchText();
    w->tbMainMenu->repaint();
    QCOMPARE(InkAtRightEnd(w->tbMainMenu), 0);
}

void tst_formMainSkin::openMenuKeepsItsButtonLit()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    // The pointer stays away from the bar, so only an open menu lights a button.
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() - 5)));
    QToolButton *tools = w->FMenuButtons.value("tbTools");
    QToolButton *help = w->FMenuButtons.value("tbHelp");
    QVERIFY(tools && help);
    // The pixel at (1, 1) of a grabbed button stands for its background.
    const auto back = [](QWidget *Button) { return Button->grab().toImage().pixel(1, 1); };
    const QRgb unlit = back(tools);
    QCOMPARE(back(help), unlit);

    // Emitting the signals stands in for opening and closing the Tools menu, and only the Tools
    // button may change.
    emit w->Menu("pmTools")->aboutToShow();
    QCOMPARE(w->Skin().FOpenMenuIndex, 7);
    QVERIFY(back(tools) != unlit);
    QCOMPARE(back(help), unlit);
    emit w->Menu("pmTools")->aboutToHide();
    QCOMPARE(w->Skin().FOpenMenuIndex, -1);
    QCOMPARE(back(tools), unlit);
}

void tst_formMainSkin::pictures()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx, 820);
    QVERIFY(w);
    QMenu *view = w->Menu("pmView");
    // The first pass shows the window without a skin, the second with the black skin, and each
    // pass saves its pictures under its own name.
    for (const bool skinned : {false, true}) {
        if (skinned) {
            KZSkin->LoadFromFile(QStringLiteral(KV_PROGRAM_DIR "/skin/black/conf.ini"));
            w->Skin().ApplySkin(QString());
        }
        const QString look = skinned ? "skin" : "noskin";
        // The toolbar: with the skin, the pictures of its folder.
        QVERIFY(!KVSaveShotsAtRatios(w.get(), "window-" + look).isNull());
        view->popup(w->mapToGlobal(QPoint(40, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(view, KVTestStallMs));
        // An active item makes the highlight show in the menu's picture.
        view->setActiveAction(w->Item("miViewToolbar"));
        QVERIFY(qobject_cast<TKVMenuStyle *>(view->style()));
        // The key column sits at the right: the hint of a caption, or the item's own key.
        const QImage menu = KVSaveShotsAtRatios(view, "menu-view-" + look);
        QVERIFY(!menu.isNull());
        QVERIFY(KVHasDeviceDetail(menu));
        view->hide();
    }
    // After the loop the black skin is still applied.
    QVERIFY(!KZSkin->SkinPath.isEmpty());
    // The skin's toolbar background and key column colours are in the pictures.
    const QImage window = w->grab().toImage();
    // Alpha is masked off, so only the colour must match the skin's toolbar picture at (2, 10).
    QCOMPARE(window.pixelColor(w->pToolbar->x() + 2, w->pToolbar->y() + 10).rgb() & 0xFFFFFF,
             QImage(QStringLiteral(KV_PROGRAM_DIR "/skin/black/toolbar_bg.png")).pixelColor(2, 10).rgb() &
                 0xFFFFFF);
}

// The black skin's vertical bar must keep its buttons, work folders and thumb apart, each button
// at least as large as its picture.
void tst_formMainSkin::vertBarButtonsApart()
{
    TFixture fx;
    auto w = KVMainTest::startShown(fx, 800);
    QVERIFY(w);
    QVERIFY(w->pVertBar->isVisible());
    KZSkin->LoadFromFile(QStringLiteral(KV_PROGRAM_DIR "/skin/black/conf.ini"));
    w->Skin().ApplySkin(QString());
    // Every button shows all of its picture, and none lies over another or over the thumb.
    QList<QWidget *> shown;
    // Only the bar's direct children that are visible are compared.
    for (QWidget *child : w->pVertBar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible()) shown << child;
    QVERIFY(shown.size() >= 14); // eight buttons, five work folders, the thumb
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                     qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
    for (TKVPngButton *button : std::as_const(w->FVertButtons)) {
        const QImage picture = button->ImageNormal();
        QVERIFY2(!picture.isNull(), qPrintable(button->objectName()));
        QVERIFY2(button->height() >= picture.height() && button->width() >= picture.width(),
                 qPrintable(button->objectName()));
    }
    const QImage sharp = KVSaveShotsAtRatios(w->pVertBar, "vertbar");
    // A null picture is accepted; a picture that was made must show detail at device resolution.
    QVERIFY(sharp.isNull() || KVHasDeviceDetail(sharp));
}

QTEST_MAIN(tst_formMainSkin)
#include "tst_formMainSkin.moc"
