// The panes' layout: width sharing, the splitter and thumb, bars, tabs, list style, columns,
// sort, filter, exchanging and syncing paths.

#include "main/formMainViews.h"

#include "controls/KVButtonBar.h"
#include "controls/KVLabel.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPngButton.h"
#include "controls/KVTabSet.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "main/KVViewRules.h"
#include "panes/KVPaneWidgets.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KorvabineSetting.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;

namespace {
// Items that carry their Tag as data: the sort, list-style and column items.
int ViewsItemTag(QAction *Item)
{
    // A null item gives tag 0.
    return Item ? Item->data().toInt() : 0;
}
} // namespace

// The handlers are registered by item name; each click reads the item's Tag at that moment, so the
// tags set on the menu items decide the style, column count or sort key.
TKVViewCommands::TKVViewCommands(IKVMainServices &Main) : FMain(Main)
{
    FMain.Registry().OnItem("miDualView", [this] { miDualViewClick(); });
    FMain.Registry().OnItem("miShowFolders", [this] { miShowFoldersClick(); });
    FMain.Registry().OnItem("miViewToolbar", [this] { miViewToolbarClick(); });
    FMain.Registry().OnItem("miViewFindResult", [this] { miViewFindResultClick(); });
    FMain.Registry().OnItem("miViewVertBar", [this] { miViewVertBarClick(); });
    FMain.Registry().OnItem("miViewButtonBar", [this] { miViewButtonBarClick(); });
    FMain.Registry().OnItem("miShowDriveButtons", [this] { miShowDriveButtonsClick(); });
    FMain.Registry().OnItem("miViewFolderInfoBar", [this] { miViewFolderInfoBarClick(); });
    FMain.Registry().OnItem("miViewFileInfoBar", [this] { miViewFileInfoBarClick(); });
    FMain.Registry().OnItem("miNewTab", [this] { miNewTabClick(); });
    // The loop captures name, a string literal, so the pointer stays valid for the lambdas'
    // lifetime.
    for (const char *name :
         {"miListStyleAuto", "miListStyleNames", "miListStyleDetails", "miListStyleThumbs"})
        FMain.Registry().OnItem(name, [this, name] { ListStyleClick(ViewsItemTag(FMain.Item(name))); });
    for (const char *name : {"miColAuto", "miCol1", "miCol2", "miCol3", "miCol4", "miCol5", "miCol6"})
        FMain.Registry().OnItem(name, [this, name] { miColCountClick(ViewsItemTag(FMain.Item(name))); });
    for (const char *name : {"miSortByNone", "miSortByName", "miSortByExt", "miSortBySize", "miSortByTime",
                             "miSortByAttr", "miSortByColor"})
        FMain.Registry().OnItem(name, [this, name] { miSortByClick(ViewsItemTag(FMain.Item(name))); });
    FMain.Registry().OnItem("miSortBy", [this] { miSortByPopup(); });
    FMain.Registry().OnItem("miSortDescend", [this] { miSortDescendClick(); });
    FMain.Registry().OnItem("miViewExtensionInfo", [this] { miViewExtensionInfoClick(); });
    FMain.Registry().OnItem("miFilterCustom", [this] { miFilterCustomClick(); });
    FMain.Registry().OnItem("miShowHidden", [this] { miShowHiddenClick(); });
    FMain.Registry().OnItem("pmiFrameWidthSame", [this] { pmiFrameWidthSameClick(); });
    FMain.Registry().OnItem("pmiFrameWidthLeftToRight", [this] { pmiFrameWidth(0); });
    FMain.Registry().OnItem("pmiFrameWidthRightToLeft", [this] { pmiFrameWidth(1); });
    FMain.Registry().OnItem("pmiCloseTab", [this] { pmiCloseTabClick(); });
    FMain.Registry().OnItem("pmiCloseAllTab", [this] { pmiCloseAllTabClick(); });
    FMain.Registry().OnItem("pmiNewTab", [this] { pmiNewTabClick(); });
    FMain.Registry().OnItem("mipOpenInNewTab", [this] { mipOpenInNewTabClick(); });

    FMain.Registry().OnCommand(kcNewTab, [this] { miNewTabClick(); });
    FMain.Registry().OnCommand(kcCloseTab, [this] {
        if (FMain.ActiveView()) FuncCloseTab(FMain.ActiveView()->TabSet(), -1);
    });
    FMain.Registry().OnCommand(kcExchangePath, [this] { ExchangeListViewPath(); });

    // Each menu is refreshed on aboutToShow, so its ticks reflect the active pane when it opens.
    if (QMenu *menu = FMain.Menu("pmView"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmViewPopup(); });
    if (QMenu *menu = FMain.Menu("pmSort"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmSortPopup(); });
    if (QMenu *menu = FMain.Menu("pmColCount"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmColCountPopup(); });
    if (QMenu *menu = FMain.Menu("pmTab"))
        connect(menu, &QMenu::aboutToShow, this, [this] { FTabMenuPoint = QCursor::pos(); });

    for (const char *name : {"bSyncPathToLeft", "bSyncPathToRight"}) {
        TKVPngButton *button = Form().FVertButtons.value(QLatin1String(name));
        if (!button) continue;
        button->setEnabled(true);
        // The button's Tag property picks the direction: 1 copies the left pane's path to the
        // right.
        button->OnClick = [this, button](QObject *) { bSyncAddressClick(button->property("Tag").toInt()); };
    }
    if (TKVPngButton *sort = Form().FVertButtons.value(QStringLiteral("bSort"))) {
        sort->setEnabled(true);
        sort->SetDropDownMenu(FMain.Menu("pmSort"));
    }
    if (TKVPngButton *columns = Form().FVertButtons.value(QStringLiteral("bColCount"))) {
        columns->setEnabled(true);
        columns->SetDropDownMenu(FMain.Menu("pmColCount"));
    }
    // The extension item is enabled only while the file info bar is shown, and only when the
    // settings exist.
    if (QAction *extension = FMain.Item("miViewExtensionInfo"))
        extension->setEnabled(KZSetting && KZSetting->sfileinfobar);
    // Items that show a state must be checkable to show it.
    for (const char *name :
         {"miShowHidden", "miViewToolbar", "miViewButtonBar", "miViewFindResult", "miViewVertBar",
          "miViewFolderInfoBar", "miViewFileInfoBar", "miViewExtensionInfo", "miDualView", "miShowFolders",
          "miShowDriveButtons", "miSortDescend"})
        if (QAction *a = FMain.Item(name)) a->setCheckable(true);
}

// --- pane arrangement and width ---

int TKVViewCommands::GetWorkAreaWidth() const
{
    // The width of the views panel less the splitter and the vertical bar, each counted only when
    // it is shown.
    return KVWorkAreaWidth(Form().pViews->width(), Form().VertSplitter && !Form().VertSplitter->isHidden(),
                           Form().VertSplitter ? Form().VertSplitter->width() : 0,
                           !Form().pVertBar->isHidden(), Form().pVertBar->width());
}

void TKVViewCommands::FormResize()
{
    UpdateViewSize();
}

void TKVViewCommands::UpdateViewSize()
{
    // With two panes and no vertical bar, the splitter stands beside the right pane.
    if (Form().VertSplitter)
        Form().VertSplitter->setVisible(FMain.ViewCount() == 2 && Form().pVertBar->isHidden());
    // With two panes the right pane's width is recomputed from the work area and the saved share
    // viewwidth[1].
    if (FMain.ViewCount() == 2 && KZSetting)
        FRightPaneWidth = KVRightPaneWidth(GetWorkAreaWidth(), KZSetting->viewwidth[1]);
    LayoutViews();
}

void TKVViewCommands::SaveViewSize()
{
    if (FMain.ViewCount() != 2 || !KZSetting) return;
    // The share is derived from the left pane's actual width, and both halves are stored.
    const TKVWidthShare share = KVShareFromLeftWidth(FMain.GetViews(0)->width(), GetWorkAreaWidth());
    KZSetting->viewwidth[0] = share.Left;
    KZSetting->viewwidth[1] = share.Right;
}

// Places are handed out from the right edge leftwards. Example: panel 1000 wide, FRightPaneWidth
// 480, bar 24 wide shown and splitter hidden: the right pane gets x 520 and width 480, the bar x
// 496, and the left pane width 496.
void TKVViewCommands::LayoutViews()
{
    // Left to right: the left pane takes what is left, then the splitter, the bar, the right pane.
    const int height = Form().pViews->height();
    int right = Form().pViews->width();
    if (TKorvabineView *view = FMain.GetViews(1)) {
        // The right width is clamped to the panel, so a stale value larger than the panel gives
        // the left pane zero width, not a negative one.
        const int width = qBound(0, FRightPaneWidth, right);
        right -= width;
        view->setGeometry(right, 0, width, height);
    }
    for (QWidget *w : {static_cast<QWidget *>(Form().pVertBar), Form().VertSplitter}) {
        if (!w || w->isHidden()) continue;
        right -= w->width();
        w->setGeometry(right, 0, w->width(), height);
    }
    if (TKorvabineView *view = FMain.GetViews(0)) view->setGeometry(0, 0, qMax(0, right), height);
}

void TKVViewCommands::iVertThumbMouseDown(int X)
{
    // The press position is kept as the start of the drag; each move derives the width from it.
    FThumbDragX = X;
}

void TKVViewCommands::iVertThumbMouseMove(Qt::MouseButtons Buttons, int X)
{
    if (!(Buttons & Qt::LeftButton) || FMain.ViewCount() != 2) return;
    // Moves without the left button held, or with one pane, are ignored.
    FRightPaneWidth = KVThumbDragWidth(FRightPaneWidth, FThumbDragX, X, GetWorkAreaWidth());
    LayoutViews();
    // The share is saved on every move, so a later window resize keeps the dragged split.
    SaveViewSize();
}

int TKVViewCommands::VertSplitterCanResize(int NewSize)
{
    // With one pane the right width is returned unchanged.
    if (FMain.ViewCount() != 2) return FRightPaneWidth;
    // The splitter keeps both panes at their minimum where the work area allows.
    const int work = GetWorkAreaWidth();
    // A size below KVMinPaneWidth is raised to it, then anything above the work area minus
    // KVMinPaneWidth is lowered; when the work area is under twice the minimum the upper bound
    // wins, and a negative result becomes 0.
    const int width = qMax(0, qMin(qMax(NewSize, KVMinPaneWidth), work - KVMinPaneWidth));
    // While dragging, the tooltip shows the right pane's width in pixels.
    Form().VertSplitter->setToolTip(QString::number(width));
    FRightPaneWidth = width;
    LayoutViews();
    return width;
}

void TKVViewCommands::VertSplitterMoved()
{
    SaveViewSize();
}

void TKVViewCommands::pmiFrameWidthSameClick()
{
    if (FMain.ViewCount() != 2 || !KZSetting) return;
    // Both shares become 50, and UpdateViewSize recomputes the right pane's width from them.
    KZSetting->viewwidth[0] = KZSetting->viewwidth[1] = 50;
    UpdateViewSize();
}

void TKVViewCommands::pmiFrameWidth(int Tag)
{
    if (FMain.ViewCount() != 2 || !KZSetting) return;
    KZSetting->viewwidth[0] = KZSetting->viewwidth[1] = 50;
    // Tag 0 takes the left pane's current width, any other tag the right pane's; that width
    // becomes the width of each pane.
    const int paneWidth = FMain.GetViews(Tag == 0 ? 0 : 1)->width();
    const int client =
        KVEqualWidthClient(paneWidth, !Form().VertSplitter->isHidden(), Form().VertSplitter->width(),
                           !Form().pVertBar->isHidden(), Form().pVertBar->width());
    // The panes span the window's whole width; the resize that follows halves the work area.
    QWidget *window = FMain.Window();
    // The window's width less the panel's is what lies outside the panel; adding client makes the
    // panel exactly client wide.
    window->resize(window->width() - Form().pViews->width() + client, window->height());
    UpdateViewSize();
}

void TKVViewCommands::pVertBarContextPopup(const QPoint &Pos)
{
    // A right click on a button of the bar opens no menu; only clicks on its empty space do.
    if (Form().pVertBar->childAt(Pos)) return;
    if (QMenu *menu = FMain.Menu("pmVertBar")) menu->popup(Form().pVertBar->mapToGlobal(Pos));
}

void TKVViewCommands::LayoutVertBar()
{
    QWidget *bar = Form().pVertBar;
    if (!bar) return;
    // The entries give each button's group, its preferred top and whether it exists only with two
    // panes; KVVertBarTops moves or drops whole groups in yieldOrder when the bar is too short.
    enum { gSync, gWorkFolders, gSelection, gCopy, gSort };
    // clang-format off
    static const struct { const char *Name; int Group; int Top; bool DualOnly; } places[] = {
        {"bSyncPathToRight", gSync, 6, true},       {"bSyncPathToLeft", gSync, 26, true},
        {"bWorkFolder1", gWorkFolders, 50, false},  {"bWorkFolder2", gWorkFolders, 68, false},
        {"bWorkFolder3", gWorkFolders, 86, false},  {"bWorkFolder4", gWorkFolders, 104, false},
        {"bWorkFolder5", gWorkFolders, 122, false}, {"bSelectAll", gSelection, 157, false},
        {"bClearSelection", gSelection, 179, false}, {"bCopyToRight", gCopy, 219, true},
        {"bCopyToLeft", gCopy, 240, true},          {"bSort", gSort, 289, false},
        {"bColCount", gSort, 311, false},
    };
    // clang-format on
    // Sort and Columns are in the View menu too: they give way first; the copy buttons last.
    static const QList<int> yieldOrder{gSort, gWorkFolders, gSync, gSelection, gCopy};
    const bool dual = FMain.ViewCount() == 2;
    constexpr int thumbMargin = 4;
    QLabel *thumb = Form().iVertThumb;
    // The thumb shows only with two panes and when the bar is at least the thumb's height plus the
    // margin plus 2 pixels tall.
    const bool thumbShown = thumb && dual && bar->height() >= thumb->height() + thumbMargin + 2;
    if (thumb) {
        thumb->setVisible(thumbShown);
        thumb->move((bar->width() - thumb->width()) / 2, bar->height() - thumbMargin - thumb->height());
    }
    // Buttons must end 4 pixels above the thumb, or 2 pixels above the bar's bottom without it.
    const int bottom = thumbShown ? thumb->y() - 4 : bar->height() - 2;
    QList<QWidget *> buttons;
    QList<TKVBarSlot> barSlots;
    for (const auto &place : places) {
        // Buttons are found by object name among the bar's direct children; a name not found is
        // skipped, so buttons and barSlots stay aligned index by index.
        auto *button = bar->findChild<QWidget *>(QLatin1String(place.Name), Qt::FindDirectChildrenOnly);
        if (!button) continue;
        // Buttons for two panes are hidden with one pane and left out of the layout.
        if (place.DualOnly && !dual) {
            button->hide();
            continue;
        }
        buttons << button;
        barSlots.append({place.Group, place.Top, button->height()});
    }
    const QList<int> tops = KVVertBarTops(barSlots, yieldOrder, bottom);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // A negative top means no room: the button is hidden and keeps its old position.
        if (tops[i] >= 0) buttons[i]->move(buttons[i]->x(), tops[i]);
        buttons[i]->setVisible(tops[i] >= 0);
    }
}

void TKVViewCommands::miViewVertBarClick()
{
    // UpdateViewSize then shows the splitter exactly when the bar is hidden with two panes, and
    // lays the panes out again.
    Form().pVertBar->setVisible(Form().pVertBar->isHidden());
    UpdateViewSize();
}

void TKVViewCommands::miDualViewClick()
{
    // Missing settings count as single view, so the toggle asks for two panes.
    FMain.SetDualView(!(KZSetting && KZSetting->dualview));
}

// --- bars and view options ---

void TKVViewCommands::miViewToolbarClick()
{
    Form().pToolbar->setVisible(Form().pToolbar->isHidden());
}

void TKVViewCommands::miViewButtonBarClick()
{
    // The window's column layout keeps the bar the lowest control.
    Form().bbFunctions->setVisible(Form().bbFunctions->isHidden());
}

void TKVViewCommands::miViewFindResultClick()
{
    Form().pBottom->setVisible(Form().pBottom->isHidden());
}

void TKVViewCommands::miViewFolderInfoBarClick()
{
    // The setting is toggled and applied to every pane.
    KZSetting->sfolderinfobar = !KZSetting->sfolderinfobar;
    for (int i = 0; i < FMain.ViewCount(); ++i)
        FMain.GetViews(i)->ShowInfoBar1(KZSetting->sfolderinfobar);
}

void TKVViewCommands::miViewFileInfoBarClick()
{
    // The extension flag is passed along, and the extension item follows the bar's new state.
    KZSetting->sfileinfobar = !KZSetting->sfileinfobar;
    for (int i = 0; i < FMain.ViewCount(); ++i)
        FMain.GetViews(i)->ShowInfoBar2(KZSetting->sfileinfobar, KZSetting->sextinfobar);
    if (QAction *extension = FMain.Item("miViewExtensionInfo"))
        extension->setEnabled(KZSetting->sfileinfobar);
}

void TKVViewCommands::miShowDriveButtonsClick()
{
    KZSetting->sdrivebtns = !KZSetting->sdrivebtns;
    for (int i = 0; i < FMain.ViewCount(); ++i)
        FMain.GetViews(i)->ShowDriveBar(KZSetting->sdrivebtns);
}

void TKVViewCommands::miShowFoldersClick()
{
    if (!FMain.ActiveView()) return;
    // show is true when the pane has no folder view or it is hidden.
    const bool show = !(FMain.ActiveView()->FolderView() && !FMain.ActiveView()->FolderView()->isHidden());
    FMain.ActiveView()->ShowFolderView(show);
    // The folder view state is stored per pane, indexed by the pane's FIndex.
    KZSetting->showtree[size_t(FMain.ActiveView()->FIndex)] = show;
}

void TKVViewCommands::miShowHiddenClick()
{
    if (!FMain.ActiveView()) return;
    TKorvabineView *view = FMain.ActiveView();
    // A reference into the settings, so the toggle writes straight to the stored value.
    bool &hidden = KZSetting->showhidden[size_t(view->FIndex)];
    hidden = !hidden;
    view->Adapter()->SetIncludeHidden(hidden);
    // The label shows " H" while hidden entries are included, and is empty otherwise.
    if (view->HiddenLabel())
        KVPaneWidgets::SetLabelText(view->HiddenLabel(), hidden ? QStringLiteral(" H") : QString());
    // An archive lists what it holds whatever the option says; it is not read again.
    const TKVAdapterMode mode = view->Adapter()->Mode();
    if (mode == amFileSystem || mode == amFTP) view->RefreshList(true, false, QString());
    view->FolderViewShowHidden(hidden);
}

void TKVViewCommands::ListStyleClick(int Tag)
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    // The value stored is read back from the list after setting it, so any adjustment the list
    // makes is what gets saved.
    list->SetListStyle(Kvfilelistview::TKVListStyle(Tag));
    KZSetting->viewstyle[size_t(FMain.ActiveView()->FIndex)] = qint16(list->ListStyle());
}

void TKVViewCommands::miColCountClick(int Tag)
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    // As with the style, the saved count is the one the list reports after the change.
    list->SetCustomColCount(Tag);
    KZSetting->listcolumn[size_t(FMain.ActiveView()->FIndex)] = qint16(list->CustomColCount());
}

void TKVViewCommands::miSortByClick(int Tag)
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    // KVSortClickAction decides what the click means for the current key: reverse the order, sort
    // by the new key, or sort and re-list the pane as well.
    switch (KVSortClickAction(Tag, list->SortType())) {
    case scReverse:
        list->SetSortDescend(!list->SortDescend());
        break;
    case scSort:
        list->SetSortType(Kvfilelistview::TKVFileSortType(Tag));
        break;
    case scSortAndRelist:
        list->SetSortType(Kvfilelistview::TKVFileSortType(Tag));
        FMain.ActiveView()->RefreshList(true, true, QString());
        break;
    }
    // The items are exclusive: a click on the ticked key must leave it ticked.
    pmSortPopup();
}

void TKVViewCommands::miSortDescendClick()
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    list->SetSortDescend(!list->SortDescend());
    // The new order is saved for this pane and the item's tick updated.
    KZSetting->sortdesc[size_t(FMain.ActiveView()->FIndex)] = list->SortDescend();
    if (QAction *descend = FMain.Item("miSortDescend")) descend->setChecked(list->SortDescend());
}

void TKVViewCommands::miFilterCustomClick()
{
    if (!FMain.ActiveView()) return;
    TKorvabineView *view = FMain.ActiveView();
    QString filter = view->Adapter()->Filter;
    const QString title = KVLoadStr(QStringLiteral("TITLE_FILTER"), QStringLiteral("Filter"));
    const QString prompt =
        KVLoadStr(QStringLiteral("MSG_FILTER"),
                  QStringLiteral("Type a filter you want to use. You can put several filters "
                                 "separated with semi-colon(;)\nex) *.exe;*.txt;a??.dll"));
    // Only a return value of 1 applies the filter; any other result leaves the pane as it was.
    if (GetUserText(FMain.Window(), title, prompt, filter, nullptr, 0) != 1) return;
    // The dialog ran an event loop: the pane may have gone meanwhile.
    if (FMain.ActiveView() != view) return;
    view->Adapter()->SetFilter(filter);
    view->RefreshList(true, false, QString());
}

void TKVViewCommands::pmViewPopup()
{
    // A missing item is skipped silently.
    const auto tick = [this](const char *Name, bool Value) {
        if (QAction *a = FMain.Item(Name)) a->setChecked(Value);
    };
    // No ticks change when there is no active pane or no settings.
    if (!FMain.ActiveView() || !KZSetting) return;
    const auto index = size_t(FMain.ActiveView()->FIndex);
    tick("miShowHidden", KZSetting->showhidden[index]);
    tick("miViewToolbar", !Form().pToolbar->isHidden());
    tick("miViewButtonBar", !Form().bbFunctions->isHidden());
    tick("miViewFindResult", !Form().pBottom->isHidden());
    tick("miViewVertBar", !Form().pVertBar->isHidden());
    tick("miViewFolderInfoBar", KZSetting->sfolderinfobar);
    tick("miViewFileInfoBar", KZSetting->sfileinfobar);
    tick("miViewExtensionInfo", KZSetting->sextinfobar);
    tick("miDualView", KZSetting->dualview);
    tick("miShowFolders", FMain.ActiveView()->FolderView() && !FMain.ActiveView()->FolderView()->isHidden());
    tick("miShowDriveButtons", KZSetting->sdrivebtns);
    auto *list = FMain.ActiveView()->ListView();
    const char *styles[] = {"miListStyleAuto", "miListStyleNames", "miListStyleDetails", "miListStyleThumbs"};
    const int style = int(list->ListStyle());
    // The ticked style item is the one whose position in the list equals the list style's integer
    // value.
    for (int i = 0; i < 4; ++i)
        tick(styles[i], i == style);
    pmColCountPopup();
    pmSortPopup();
}

void TKVViewCommands::pmSortPopup()
{
    QMenu *sort = FMain.Menu("pmSort");
    QAction *sortBy = FMain.Item("miSortBy");
    // The drop-down of the bar's sort button holds the same items as the View menu's Sort by.
    if (sort && sortBy && sortBy->menu() && sort->actions().isEmpty())
        sort->addActions(sortBy->menu()->actions());
    if (QAction *descend = FMain.Item("miSortDescend")) descend->setCheckable(true);
    if (!FMain.ActiveView() || !sortBy || !sortBy->menu()) return;
    auto *list = FMain.ActiveView()->ListView();
    const QList<QAction *> items = sortBy->menu()->actions();
    // The last item is taken as the descending order item; the loop stops before it and it is
    // ticked by SortDescend.
    for (int i = 0; i + 1 < items.size(); ++i) {
        QAction *item = items[i];
        if (item->isSeparator()) continue;
        // A key item is ticked when its tag equals the current sort type.
        item->setChecked(ViewsItemTag(item) == int(list->SortType()));
    }
    if (!items.isEmpty()) items.last()->setChecked(list->SortDescend());
}

void TKVViewCommands::pmColCountPopup()
{
    QMenu *columns = FMain.Menu("pmColCount");
    QAction *column = FMain.Item("miColumn");
    // The columns button's menu borrows the column submenu's actions once, as the sort menu does.
    if (columns && column && column->menu() && columns->actions().isEmpty())
        columns->addActions(column->menu()->actions());
    if (!FMain.ActiveView() || !column || !column->menu()) return;
    const QList<QAction *> items = column->menu()->actions();
    // KVColumnItemIndex maps the column count to a position in the submenu; separators are never
    // ticked.
    const int ticked = KVColumnItemIndex(FMain.ActiveView()->ListView()->CustomColCount());
    for (int i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator()) items[i]->setChecked(i == ticked);
}

// --- paths between the panes ---

void TKVViewCommands::ExchangeListViewPath()
{
    // Paths are exchanged only when both panes list local files.
    if (FMain.ViewCount() != 2 || !FMain.GetViews(0)->Caps().LocalFiles ||
        !FMain.GetViews(1)->Caps().LocalFiles)
        return;
    // Both paths are read before either is set, so the second SetPath gets the left pane's
    // original path.
    const QString left = FMain.GetViews(0)->Adapter()->GetPath();
    const QString right = FMain.GetViews(1)->Adapter()->GetPath();
    FMain.GetViews(0)->Adapter()->SetPath(right, true);
    FMain.GetViews(1)->Adapter()->SetPath(left, true);
}

void TKVViewCommands::bSyncAddressClick(int Tag)
{
    if (FMain.ViewCount() != 2) return;
    TKorvabineView *left = FMain.GetViews(0);
    TKorvabineView *right = FMain.GetViews(1);
    // Tag 1 sends the left path to the right pane, any other tag the right path to the left pane;
    // a source pane that does not list local files leads to nothing.
    if (Tag == 1 && left->Caps().LocalFiles)
        right->GoToLocalFolder(left->Adapter()->GetPath());
    else if (right->Caps().LocalFiles)
        left->GoToLocalFolder(right->Adapter()->GetPath());
}

void TKVViewCommands::ViewModeChanged(int Pane, TKVAdapterMode NewMode)
{
    if (FMain.ViewCount() != 2) return;
    // The changed pane's mode comes from NewMode, the other's from its adapter.
    const TKVAdapterMode left = Pane == 0 ? NewMode : FMain.GetViews(0)->Adapter()->Mode();
    const TKVAdapterMode right = Pane == 1 ? NewMode : FMain.GetViews(1)->Adapter()->Mode();
    // Each sync button is enabled only when its source pane is in file-system mode.
    if (TKVPngButton *button = Form().FVertButtons.value(QStringLiteral("bSyncPathToRight")))
        button->setEnabled(left == amFileSystem);
    if (TKVPngButton *button = Form().FVertButtons.value(QStringLiteral("bSyncPathToLeft")))
        button->setEnabled(right == amFileSystem);
}

// --- tabs ---

namespace {
// A new tab shows the pane's folder; a pane that is no local folder starts it at the home folder.
TKVTabLine ViewsNewTabLine(TKorvabineView *View, bool ArchiveToo)
{
    // The home folder is passed as the fallback path; ArchiveToo lets KVNewTabPath treat an
    // archive pane too.
    return KVTabLineOf(
        KVNewTabPath(View->GetViewMode(), ArchiveToo, View->Adapter()->GetPath(), QDir::homePath()));
}

TKorvabineView *ViewsOwnerOfStrip(const IKVMainServices &Main, QObject *Strip)
{
    // The pane whose tab strip is Strip; a null Strip, or no match, gives null.
    for (int i = 0; i < Main.ViewCount(); ++i)
        if (TKorvabineView *view = Main.GetViews(i);
            view && Strip && static_cast<QObject *>(view->TabSet()) == Strip)
            return view;
    return nullptr;
}
} // namespace

void TKVViewCommands::miNewTabClick()
{
    // A new tab is opened only when tabs are on in the settings.
    if (!KZSetting || !KZSetting->usetab || !FMain.ActiveView() || !FMain.ActiveView()->TabSet()) return;
    KVAppendTab(*FMain.ActiveView()->TabSet(), ViewsNewTabLine(FMain.ActiveView(), false));
}

void TKVViewCommands::pmiNewTabClick()
{
    if (!KZSetting || !KZSetting->usetab) return;
    QMenu *menu = FMain.Menu("pmTab");
    // The pane owning the strip the tab menu was opened on; unlike the menu item, this passes
    // ArchiveToo as true.
    TKorvabineView *view = ViewsOwnerOfStrip(FMain, FMain.PopupComponent(menu));
    if (!view || !view->TabSet()) return;
    KVAppendTab(*view->TabSet(), ViewsNewTabLine(view, true));
}

void TKVViewCommands::mipOpenInNewTabClick()
{
    if (!KZSetting || !KZSetting->usetab || !FMain.ActiveView() || !FMain.ActiveView()->TabSet()) return;
    if (!FMain.ActiveView()->Caps().LocalFiles) return;
    const TKVFileItem *item = FMain.ActiveView()->ListView()->GetItemFocused();
    if (!item) return;
    // The tab's path is built from the pane's path and the focused entry's name.
    KVAppendTab(
        *FMain.ActiveView()->TabSet(),
        KVTabLineOf(KVOpenInNewTabPath(FMain.ActiveView()->Adapter()->GetPath(), item->GetFileName())));
}

void TKVViewCommands::FuncCloseTab(TKVTabSet *Strip, int Index)
{
    // The keyboard command passes Index -1.
    KVCloseTab(Strip, Index);
}

namespace {
TKVTabSet *ViewsMenuStrip(const IKVMainServices &Main, QMenu *Menu)
{
    // Null when the component the menu popped up on is not a tab strip.
    return qobject_cast<TKVTabSet *>(Main.PopupComponent(Menu));
}
} // namespace

void TKVViewCommands::pmiCloseTabClick()
{
    TKVTabSet *strip = ViewsMenuStrip(FMain, FMain.Menu("pmTab"));
    if (!strip) return;
    const QPoint at = strip->mapFromGlobal(FTabMenuPoint);
    // The point recorded when the menu opened is mapped into the strip; a negative index means it
    // was not over a tab, and nothing is closed.
    const int index = strip->IndexOfTabAt(at.x(), at.y());
    if (index >= 0) FuncCloseTab(strip, index);
}

void TKVViewCommands::pmiCloseAllTabClick()
{
    TKVTabSet *strip = ViewsMenuStrip(FMain, FMain.Menu("pmTab"));
    if (!strip) return;
    const QPoint at = strip->mapFromGlobal(FTabMenuPoint);
    const int index = strip->IndexOfTabAt(at.x(), at.y());
    // The tab under the point is kept and the others on the strip are closed.
    if (index >= 0) KVCloseOtherTabs(strip, index);
}
