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

// A shown window whose pane area is Width pixels wide.
std::unique_ptr<TfMain> ShownWindow(const TFixture &Fx, int Width = 1018)
{
    auto w = start(Fx.args());
    w->resize(Width, 600);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    return w;
}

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
    void singlePaneDeletesTheRightPane();
    void sortClicksAndMenuTicks();
    void hiddenFilesToggle();
    void filterAsksAndRelists();
    void exchangeAndSyncPaths();
    void tabsFromCommandsAndMenus();
    void toolbarFromFile_data();
    void toolbarFromFile();
    void brokenSkinKeepsTheToolbar();
    void menusOwnerDrawn();
    void menuBarShowsTypeAhead();
    void pictures();
    void vertBarButtonsApart();
};

void tst_formMainViews::widthShareFollowsDragsAndResizes()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    QCOMPARE(w->pViews->width(), 1018);
    QCOMPARE(w->Views().GetWorkAreaWidth(), 1000); // less the vertical bar
    KZSetting->viewwidth = {70, 30};
    w->Views().UpdateViewSize();
    QCOMPARE(pane(*w, 1)->width(), 300);
    QCOMPARE(pane(*w, 0)->width(), 700);

    // A thumb drag that leaves the left pane 655 pixels: 65.5 rounds to the even 66.
    w->Views().iVertThumbMouseDown(5);
    w->Views().iVertThumbMouseMove(Qt::LeftButton, 5 - 45);
    QCOMPARE(pane(*w, 1)->width(), 345);
    QCOMPARE(pane(*w, 0)->width(), 655);
    QCOMPARE(KZSetting->viewwidth[0], 66);
    QCOMPARE(KZSetting->viewwidth[1], 34);
    // Without the left button nothing moves.
    w->Views().iVertThumbMouseMove(Qt::NoButton, 200);
    QCOMPARE(pane(*w, 1)->width(), 345);

    // The right pane keeps its share through a resize.
    w->resize(518, 600);
    QTRY_COMPARE(w->pViews->width(), 518);
    QCOMPARE(pane(*w, 1)->width(), 170); // 500 x 0.34
    QCOMPARE(pane(*w, 0)->width() + pane(*w, 1)->width() + w->pVertBar->width(), 518);

    // Equal widths, by share and by window size.
    w->Views().pmiFrameWidthSameClick();
    QCOMPARE(KZSetting->viewwidth[0], 50);
    QCOMPARE(pane(*w, 1)->width(), 250);
    KZSetting->viewwidth = {60, 40};
    w->Views().UpdateViewSize();
    const int right = pane(*w, 1)->width();
    w->Views().pmiFrameWidth(1);
    QTRY_COMPARE(pane(*w, 0)->width(), right);
    QCOMPARE(pane(*w, 1)->width(), right);
}

void tst_formMainViews::thumbKeepsMinimum()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    KZSetting->viewwidth = {88, 12};
    w->Views().UpdateViewSize();
    QCOMPARE(pane(*w, 1)->width(), 120);
    w->Views().iVertThumbMouseDown(0);
    w->Views().iVertThumbMouseMove(Qt::LeftButton, 50);
    QCOMPARE(pane(*w, 1)->width(), 100);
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
    auto w = ShownWindow(fx);
    QVERIFY(w);
    QVERIFY(w->VertSplitter->isHidden());
    w->Views().miViewVertBarClick();
    QVERIFY(w->pVertBar->isHidden());
    QVERIFY(!w->VertSplitter->isHidden());
    // The splitter stands right beside the right pane, and the work area counts it.
    QCOMPARE(w->VertSplitter->geometry().right() + 1, pane(*w, 1)->x());
    QCOMPARE(w->Views().GetWorkAreaWidth(), 1018 - 4);
    QCOMPARE(pane(*w, 0)->width() + 4 + pane(*w, 1)->width(), 1018);
    w->Views().miViewVertBarClick();
    QVERIFY(!w->pVertBar->isHidden());
    QVERIFY(w->VertSplitter->isHidden());
}

void tst_formMainViews::singlePaneDeletesTheRightPane()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    w->SetActiveView(pane(*w, 1));
    w->Views().miViewVertBarClick(); // the splitter shows while there are two panes
    QVERIFY(!w->VertSplitter->isHidden());
    QVERIFY(w->Item("miDualView"));
    w->Item("miDualView")->trigger();
    QCOMPARE(w->FViewCount, 1);
    QVERIFY(!w->GetViews(1));
    QCOMPARE(w->ActiveView(), pane(*w, 0));
    QVERIFY(w->VertSplitter->isHidden());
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
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    auto *list = left->ListView();
    w->Item("miSortByExt")->trigger();
    w->Item("miSortByName")->trigger();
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
    QCOMPARE(KZSetting->sortdesc[0], list->SortDescend());

    // The bar's sort button drops down the same items, ticked the same way.
    QMenu *sort = w->Menu("pmSort");
    emit sort->aboutToShow();
    QCOMPARE(sort->actions().size(), w->Item("miSortBy")->menu()->actions().size());
    QVERIFY(w->Item("miSortBySize")->isChecked());
    QVERIFY(!w->Item("miSortByName")->isChecked());
    QCOMPARE(sort->actions().last()->isChecked(), list->SortDescend());

    // Three columns tick the fourth item of Columns.
    w->Item("miCol3")->trigger();
    QCOMPARE(list->CustomColCount(), 3);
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
    QCOMPARE(int(list->ListStyle()), 2);
    QCOMPARE(KZSetting->viewstyle[0], qint16(2));
    emit w->Menu("pmView")->aboutToShow();
    QVERIFY(w->Item("miListStyleDetails")->isChecked());
    QVERIFY(w->Item("miDualView")->isChecked());

    // Sort by None lists the folder in its listing order again.
    w->Item("miSortByNone")->trigger();
    QCOMPARE(int(list->SortType()), 0);
    QVERIFY(Names(left).contains("c.txt"));
}

void tst_formMainViews::hiddenFilesToggle()
{
    TFixture fx;
    touch(fx.left + "/.secret");
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    QVERIFY(!Names(left).contains(".secret"));
    w->Item("miShowHidden")->trigger();
    QVERIFY(KZSetting->showhidden[0]);
    QVERIFY(left->Adapter()->IncludeHidden);
    QTRY_VERIFY(Names(left).contains(".secret"));
    emit w->Menu("pmView")->aboutToShow();
    QVERIFY(w->Item("miShowHidden")->isChecked());
    w->Item("miShowHidden")->trigger();
    QTRY_VERIFY(!Names(left).contains(".secret"));
    // The other pane keeps its own option.
    QVERIFY(!KZSetting->showhidden[1]);
}

void tst_formMainViews::filterAsksAndRelists()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    QString prefilled;
    KVWhenModal([&](QWidget *Box) {
        auto *edit = Box->findChild<QLineEdit *>();
        if (!edit) return;
        prefilled = edit->text();
        edit->setText("*.doc");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w->Item("miFilterCustom")->trigger();
    QCOMPARE(prefilled, QString("*.*"));
    QCOMPARE(left->Adapter()->Filter, QString("*.doc"));
    QTRY_VERIFY(Names(left).contains("$(NAME).doc"));
    QVERIFY(!Names(left).contains("c.txt"));
}

void tst_formMainViews::exchangeAndSyncPaths()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    TKorvabineView *right = pane(*w, 1);
    w->ExecuteCommand("ExchangePath", true);
    QCOMPARE(CleanPath(left), fx.right);
    QCOMPARE(CleanPath(right), fx.left);

    TKVPngButton *toRight = w->FVertButtons.value("bSyncPathToRight");
    TKVPngButton *toLeft = w->FVertButtons.value("bSyncPathToLeft");
    QVERIFY(toRight && toLeft && toRight->isEnabled() && toLeft->isEnabled());
    w->Views().bSyncAddressClick(1); // left path => right
    QCOMPARE(CleanPath(right), fx.right);
    right->Adapter()->SetPath(fx.left + "/sub", true);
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
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    TKVTabSet *tabs = left->TabSet();
    QVERIFY(tabs);
    const int before = tabs->Count();
    left->Adapter()->SetPath(fx.left + "/sub", true);
    w->ExecuteCommand("NewTab", true);
    QCOMPARE(tabs->Count(), before + 1);
    QCOMPARE(tabs->Tab(tabs->Count() - 1).Caption, QString("sub"));
    QCOMPARE(tabs->TabIndex(), tabs->Count() - 1);
    QVERIFY(!tabs->isHidden());

    // Open in New Tab on ".." opens the parent; on a folder entry, that folder.
    auto *list = left->ListView();
    list->SetItemIndex(list->FileList()->Find(u".."));
    w->Item("mipOpenInNewTab")->trigger();
    QCOMPARE(QDir::cleanPath(tabs->Tab(tabs->Count() - 1).Path), fx.left);
    QTRY_COMPARE(CleanPath(left), fx.left);
    list->SetItemIndex(list->FileList()->Find(u"sub"));
    w->Item("mipOpenInNewTab")->trigger();
    QCOMPARE(QDir::cleanPath(tabs->Tab(tabs->Count() - 1).Path), fx.left + "/sub");
    QTRY_COMPARE(CleanPath(left), fx.left + "/sub");

    // Close through the command: the current tab goes, the pane opens the one now current.
    const int count = tabs->Count();
    w->ExecuteCommand("CloseTab", true);
    QCOMPARE(tabs->Count(), count - 1);
    QTRY_COMPARE(CleanPath(left), QDir::cleanPath(tabs->Tab(tabs->TabIndex()).Path));

    // The tab menu closes the tab under the point where it was opened, or all the others.
    w->SetPopupComponent(w->Menu("pmTab"), tabs, 0);
    w->Views().FTabMenuPoint = tabs->mapToGlobal(QPoint(tabs->TabOrigin() + 2, tabs->height() / 2));
    const int under = tabs->IndexOfTabAt(tabs->TabOrigin() + 2, tabs->height() / 2);
    QVERIFY(under >= 0);
    const QString keptPath = tabs->Tab(under).Path;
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

void tst_formMainViews::toolbarFromFile_data()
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

void tst_formMainViews::toolbarFromFile()
{
    QFETCH(QString, xml);
    QFETCH(int, count);
    QFETCH(bool, back);
    TFixture fx;
    if (!xml.isNull()) {
        QFile file(fx.user + "/toolbar.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml.toUtf8());
    }
    auto w = ShownWindow(fx, 800);
    QVERIFY(w);
    TKVToolBar defaults;
    defaults.LoadDefaults();
    QCOMPARE(w->Skin().FToolBar->GetCount(), count < 0 ? defaults.GetCount() : count);
    QCOMPARE(bool(w->BackButton()), back);
    for (int i = 0; i < w->Skin().FToolBar->GetCount(); ++i) {
        TKVToolButton *button = w->Skin().FToolBar->GetButtons(i);
        QVERIFY(button && button->parentWidget() == w->pToolbar && button->isVisibleTo(w->pToolbar));
        QCOMPARE(button->y(), 4);
    }
    if (back) {
        // The panes drive the Back button through its action.
        w->BackButton()->setEnabled(false);
        QVERIFY(!w->Skin().FToolBar->GetButtons(0)->isEnabled());
        TKorvabineView *left = pane(*w, 0);
        w->SetActiveView(left);
        left->Adapter()->SetPath(fx.left + "/sub", true);
        QTRY_VERIFY(w->Skin().FToolBar->GetButtons(0)->isEnabled());
        return;
    }
    // A right-aligned button keeps its distance to the right edge through a resize.
    TKVToolButton *edit = w->Skin().FToolBar->GetButtons(2);
    QCOMPARE(edit->toolTip(), QString("Edit"));
    QCOMPARE(w->Skin().FToolBar->GetButtons(0)->toolTip(), DisplayNameOfKorvabineCommand("Refresh"));
    const int gap = w->pToolbar->width() - edit->x();
    w->resize(1000, 600);
    QTRY_COMPARE(w->pToolbar->width() - edit->x(), gap);
    // A click runs the entry's command.
    QStringList started;
    w->Commands().StartProgram = [&](const QString &Program, const QStringList &) {
        started << Program;
        return true;
    };
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(started, QStringList{"/bin/true"});
}

void tst_formMainViews::brokenSkinKeepsTheToolbar()
{
    TFixture fx;
    auto w = ShownWindow(fx, 800);
    QVERIFY(w);
    const int buttons = w->Skin().FToolBar->GetCount();
    QVERIFY(buttons > 0);
    // Pictures that do not read and a missing thumb: the skin applies without them.
    KZSkin->LoadFromFile(QStringLiteral(KV_TEST_DATA "/skin/broken/conf.ini"));
    w->Skin().ApplySkin(QString());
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
    none.setData("nosuchskin");
    none.setCheckable(true);
    w->Skin().SkinClick(&none);
    QCOMPARE(KZSetting->skin, QString("nosuchskin"));
    QCOMPARE(w->Skin().FToolBar->GetCount(), buttons);
    QVERIFY(!w->pToolbar->isHidden());
}

void tst_formMainViews::menusOwnerDrawn()
{
    TFixture fx;
    fx.writeIni("[Display]\nusemenualpha=0");
    auto w = ShownWindow(fx);
    QVERIFY(w);
    QVERIFY(!KZSetting->usemenualpha);
    // Every menu and submenu of the window draws with the skin's colours and stays opaque.
    for (const char *name : {"pmFile", "pmView", "pmMain", "pmSort", "pmTab"}) {
        QMenu *menu = w->Menu(name);
        QVERIFY(menu);
        QVERIFY2(qobject_cast<TKVMenuStyle *>(menu->style()), name);
        QCOMPARE(menu->windowOpacity(), 1.0);
    }
    QVERIFY(qobject_cast<TKVMenuStyle *>(w->Item("miListStyle")->menu()->style()));
    // An item's own key replaces the hint of its caption when the menu opens.
    QAction *open = w->Item("miOpen");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    emit w->Menu("pmFile")->aboutToShow();
    QCOMPARE(open->text(), QString("&Q. Open/Execute\tCtrl+O"));
    open->setShortcut(QKeySequence());
    emit w->Menu("pmFile")->aboutToShow();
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

void tst_formMainViews::menuBarShowsTypeAhead()
{
    TFixture fx;
    auto w = ShownWindow(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0);
    w->SetActiveView(left);
    QCOMPARE(InkAtRightEnd(w->tbMainMenu), 0);
    left->ListView()->setFocus();
    QTest::keyClicks(left->ListView(), "c");
    QCOMPARE(left->ListView()->SearchText(), QString("c"));
    QTRY_VERIFY(InkAtRightEnd(w->tbMainMenu) > 0);
    TKVShotOnFailure shot(w->tbMainMenu, "menubar-typeahead");
    left->ListView()->ClearSearchText();
    w->tbMainMenu->repaint();
    QCOMPARE(InkAtRightEnd(w->tbMainMenu), 0);
}

void tst_formMainViews::pictures()
{
    TFixture fx;
    auto w = ShownWindow(fx, 820);
    QVERIFY(w);
    QMenu *view = w->Menu("pmView");
    for (const bool skinned : {false, true}) {
        if (skinned) {
            KZSkin->LoadFromFile(QStringLiteral(KV_PROGRAM_DIR "/skin/black/conf.ini"));
            w->Skin().ApplySkin(QString());
        }
        const QString look = skinned ? "skin" : "noskin";
        // The toolbar: with the skin, the pictures of its folder.
        QVERIFY(!KVSaveShotsAtRatios(w.get(), "window-" + look).isNull());
        view->popup(w->mapToGlobal(QPoint(40, 20)));
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->setActiveAction(w->Item("miViewToolbar"));
        QVERIFY(qobject_cast<TKVMenuStyle *>(view->style()));
        // The key column sits at the right: the hint of a caption, or the item's own key.
        const QImage menu = KVSaveShotsAtRatios(view, "menu-view-" + look);
        QVERIFY(!menu.isNull());
        QVERIFY(KVHasDeviceDetail(menu));
        view->hide();
    }
    QVERIFY(!KZSkin->SkinPath.isEmpty());
    // The skin's toolbar background and key column colours are in the pictures.
    const QImage window = w->grab().toImage();
    QCOMPARE(window.pixelColor(w->pToolbar->x() + 2, w->pToolbar->y() + 10).rgb() & 0xFFFFFF,
             QImage(QStringLiteral(KV_PROGRAM_DIR "/skin/black/toolbar_bg.png")).pixelColor(2, 10).rgb() &
                 0xFFFFFF);
}

void tst_formMainViews::vertBarButtonsApart()
{
    TFixture fx;
    auto w = ShownWindow(fx, 800);
    QVERIFY(w);
    QVERIFY(w->pVertBar->isVisible());
    KZSkin->LoadFromFile(QStringLiteral(KV_PROGRAM_DIR "/skin/black/conf.ini"));
    w->Skin().ApplySkin(QString());
    // Every button shows all of its picture, and none lies over another or over the thumb.
    QList<QWidget *> shown;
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
    QVERIFY(sharp.isNull() || KVHasDeviceDetail(sharp));
}

QTEST_MAIN(tst_formMainViews)
#include "tst_formMainViews.moc"
