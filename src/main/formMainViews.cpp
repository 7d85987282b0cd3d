// The panes' layout: width sharing, the splitter and thumb, bars, tabs, list style, columns,
// sort, filter, exchanging and syncing paths.

#include "main/formMain.h"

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
    return Item ? Item->data().toInt() : 0;
}
} // namespace

void TfMain::ConnectViewCommands()
{
    OnItem("miDualView", [this] { SetDualView(!GetDualView()); });
    OnItem("miShowFolders", [this] { miShowFoldersClick(); });
    OnItem("miViewToolbar", [this] { miViewToolbarClick(); });
    OnItem("miViewFindResult", [this] { miViewFindResultClick(); });
    OnItem("miViewVertBar", [this] { miViewVertBarClick(); });
    OnItem("miViewButtonBar", [this] { miViewButtonBarClick(); });
    OnItem("miShowDriveButtons", [this] { miShowDriveButtonsClick(); });
    OnItem("miViewFolderInfoBar", [this] { miViewFolderInfoBarClick(); });
    OnItem("miViewFileInfoBar", [this] { miViewFileInfoBarClick(); });
    OnItem("miNewTab", [this] { miNewTabClick(); });
    for (const char *name :
         {"miListStyleAuto", "miListStyleNames", "miListStyleDetails", "miListStyleThumbs"})
        OnItem(name, [this, name] { ListStyleClick(ViewsItemTag(Item(name))); });
    for (const char *name : {"miColAuto", "miCol1", "miCol2", "miCol3", "miCol4", "miCol5", "miCol6"})
        OnItem(name, [this, name] { miColCountClick(ViewsItemTag(Item(name))); });
    for (const char *name : {"miSortByNone", "miSortByName", "miSortByExt", "miSortBySize", "miSortByTime",
                             "miSortByAttr", "miSortByColor"})
        OnItem(name, [this, name] { miSortByClick(ViewsItemTag(Item(name))); });
    OnItem("miSortDescend", [this] { miSortDescendClick(); });
    OnItem("miFilterCustom", [this] { miFilterCustomClick(); });
    OnItem("miShowHidden", [this] { miShowHiddenClick(); });
    OnItem("pmiFrameWidthSame", [this] { pmiFrameWidthSameClick(); });
    OnItem("pmiFrameWidthLeftToRight", [this] { pmiFrameWidth(0); });
    OnItem("pmiFrameWidthRightToLeft", [this] { pmiFrameWidth(1); });
    OnItem("pmiCloseTab", [this] { pmiCloseTabClick(); });
    OnItem("pmiCloseAllTab", [this] { pmiCloseAllTabClick(); });
    OnItem("pmiNewTab", [this] { pmiNewTabClick(); });
    OnItem("mipOpenInNewTab", [this] { mipOpenInNewTabClick(); });

    OnCommand(kcNewTab, [this] { miNewTabClick(); });
    OnCommand(kcCloseTab, [this] {
        if (FActiveView) FuncCloseTab(FActiveView->TabSet(), -1);
    });
    OnCommand(kcExchangePath, [this] { ExchangeListViewPath(); });

    if (QMenu *menu = Menu("pmView")) connect(menu, &QMenu::aboutToShow, this, [this] { pmViewPopup(); });
    if (QMenu *menu = Menu("pmSort")) connect(menu, &QMenu::aboutToShow, this, [this] { pmSortPopup(); });
    if (QMenu *menu = Menu("pmColCount"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmColCountPopup(); });
    if (QMenu *menu = Menu("pmTab"))
        connect(menu, &QMenu::aboutToShow, this, [this] { FTabMenuPoint = QCursor::pos(); });

    for (const char *name : {"bSyncPathToLeft", "bSyncPathToRight"}) {
        TKVPngButton *button = FVertButtons.value(QLatin1String(name));
        if (!button) continue;
        button->setEnabled(true);
        button->OnClick = [this, button](QObject *) { bSyncAddressClick(button->property("Tag").toInt()); };
    }
    if (TKVPngButton *sort = FVertButtons.value(QStringLiteral("bSort"))) {
        sort->setEnabled(true);
        sort->SetDropDownMenu(Menu("pmSort"));
    }
    if (TKVPngButton *columns = FVertButtons.value(QStringLiteral("bColCount"))) {
        columns->setEnabled(true);
        columns->SetDropDownMenu(Menu("pmColCount"));
    }
    if (QAction *extension = Item("miViewExtensionInfo"))
        extension->setEnabled(KZSetting && KZSetting->sfileinfobar);
    // Items that show a state must be checkable to show it.
    for (const char *name :
         {"miShowHidden", "miViewToolbar", "miViewButtonBar", "miViewFindResult", "miViewVertBar",
          "miViewFolderInfoBar", "miViewFileInfoBar", "miViewExtensionInfo", "miDualView", "miShowFolders",
          "miShowDriveButtons", "miSortDescend"})
        if (QAction *a = Item(name)) a->setCheckable(true);
}

// --- pane arrangement and width ---

int TfMain::GetWorkAreaWidth() const
{
    return KVWorkAreaWidth(pViews->width(), VertSplitter && !VertSplitter->isHidden(),
                           VertSplitter ? VertSplitter->width() : 0, !pVertBar->isHidden(),
                           pVertBar->width());
}

void TfMain::UpdateViewSize()
{
    // With two panes and no vertical bar, the splitter stands beside the right pane.
    if (VertSplitter) VertSplitter->setVisible(FViewCount == 2 && pVertBar->isHidden());
    if (FViewCount == 2 && KZSetting)
        FRightPaneWidth = KVRightPaneWidth(GetWorkAreaWidth(), KZSetting->viewwidth[1]);
    LayoutViews();
}

void TfMain::SaveViewSize()
{
    if (FViewCount != 2 || !KZSetting) return;
    const TKVWidthShare share = KVShareFromLeftWidth(FViews[0]->width(), GetWorkAreaWidth());
    KZSetting->viewwidth[0] = share.Left;
    KZSetting->viewwidth[1] = share.Right;
}

void TfMain::DeleteView(int Index)
{
    TKorvabineView *view = GetViews(Index);
    if (!view) return;
    if (FActiveView == view) FActiveView = GetViews(1 - Index);
    FViews[size_t(Index)] = nullptr;
    if (Index == 0) {
        // The remaining pane becomes the left one.
        std::swap(FViews[0], FViews[1]);
        if (FViews[0]) FViews[0]->FIndex = 0;
    }
    --FViewCount;
    delete view;
}

void TfMain::iVertThumbMouseDown(int X)
{
    FThumbDragX = X;
}

void TfMain::iVertThumbMouseMove(Qt::MouseButtons Buttons, int X)
{
    if (!(Buttons & Qt::LeftButton) || FViewCount != 2) return;
    FRightPaneWidth = KVThumbDragWidth(FRightPaneWidth, FThumbDragX, X, GetWorkAreaWidth());
    LayoutViews();
    SaveViewSize();
}

int TfMain::VertSplitterCanResize(int NewSize)
{
    if (FViewCount != 2) return FRightPaneWidth;
    // The splitter keeps both panes at their minimum where the work area allows.
    const int work = GetWorkAreaWidth();
    const int width = qMax(0, qMin(qMax(NewSize, KVMinPaneWidth), work - KVMinPaneWidth));
    VertSplitter->setToolTip(QString::number(width));
    FRightPaneWidth = width;
    LayoutViews();
    return width;
}

void TfMain::VertSplitterMoved()
{
    SaveViewSize();
}

void TfMain::pmiFrameWidthSameClick()
{
    if (FViewCount != 2 || !KZSetting) return;
    KZSetting->viewwidth[0] = KZSetting->viewwidth[1] = 50;
    UpdateViewSize();
}

void TfMain::pmiFrameWidth(int Tag)
{
    if (FViewCount != 2 || !KZSetting) return;
    KZSetting->viewwidth[0] = KZSetting->viewwidth[1] = 50;
    const int paneWidth = FViews[Tag == 0 ? 0 : 1]->width();
    const int client = KVEqualWidthClient(paneWidth, !VertSplitter->isHidden(), VertSplitter->width(),
                                          !pVertBar->isHidden(), pVertBar->width());
    // The panes span the window's whole width; the resize that follows halves the work area.
    resize(width() - pViews->width() + client, height());
    UpdateViewSize();
}

void TfMain::pVertBarContextPopup(const QPoint &Pos)
{
    if (pVertBar->childAt(Pos)) return;
    if (QMenu *menu = Menu("pmVertBar")) menu->popup(pVertBar->mapToGlobal(Pos));
}

void TfMain::miViewVertBarClick()
{
    pVertBar->setVisible(pVertBar->isHidden());
    UpdateViewSize();
}

// --- bars and view options ---

void TfMain::miViewToolbarClick()
{
    pToolbar->setVisible(pToolbar->isHidden());
}

void TfMain::miViewButtonBarClick()
{
    // The window's column layout keeps the bar the lowest control.
    bbFunctions->setVisible(bbFunctions->isHidden());
}

void TfMain::miViewFindResultClick()
{
    pBottom->setVisible(pBottom->isHidden());
}

void TfMain::miViewFolderInfoBarClick()
{
    KZSetting->sfolderinfobar = !KZSetting->sfolderinfobar;
    for (int i = 0; i < FViewCount; ++i)
        FViews[size_t(i)]->ShowInfoBar1(KZSetting->sfolderinfobar);
}

void TfMain::miViewFileInfoBarClick()
{
    KZSetting->sfileinfobar = !KZSetting->sfileinfobar;
    for (int i = 0; i < FViewCount; ++i)
        FViews[size_t(i)]->ShowInfoBar2(KZSetting->sfileinfobar, KZSetting->sextinfobar);
    if (QAction *extension = Item("miViewExtensionInfo")) extension->setEnabled(KZSetting->sfileinfobar);
}

void TfMain::miShowDriveButtonsClick()
{
    KZSetting->sdrivebtns = !KZSetting->sdrivebtns;
    for (int i = 0; i < FViewCount; ++i)
        FViews[size_t(i)]->ShowDriveBar(KZSetting->sdrivebtns);
}

void TfMain::miShowFoldersClick()
{
    if (!FActiveView) return;
    const bool show = !(FActiveView->FolderView() && !FActiveView->FolderView()->isHidden());
    FActiveView->ShowFolderView(show);
    KZSetting->showtree[size_t(FActiveView->FIndex)] = show;
}

void TfMain::miShowHiddenClick()
{
    if (!FActiveView) return;
    TKorvabineView *view = FActiveView;
    bool &hidden = KZSetting->showhidden[size_t(view->FIndex)];
    hidden = !hidden;
    view->Adapter()->SetIncludeHidden(hidden);
    if (view->HiddenLabel())
        KVPaneWidgets::SetLabelText(view->HiddenLabel(), hidden ? QStringLiteral(" H") : QString());
    // An archive lists what it holds whatever the option says; it is not read again.
    const int mode = view->Adapter()->Mode();
    if (mode == amFileSystem || mode == amFTP) view->RefreshList(true, false, QString());
    view->FolderViewShowHidden(hidden);
}

void TfMain::ListStyleClick(int Tag)
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    list->SetListStyle(Kvfilelistview::TKVListStyle(Tag));
    KZSetting->viewstyle[size_t(FActiveView->FIndex)] = qint16(list->ListStyle());
}

void TfMain::miColCountClick(int Tag)
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    list->SetCustomColCount(Tag);
    KZSetting->listcolumn[size_t(FActiveView->FIndex)] = qint16(list->CustomColCount());
}

void TfMain::miSortByClick(int Tag)
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    switch (KVSortClickAction(Tag, list->SortType())) {
    case scReverse:
        list->SetSortDescend(!list->SortDescend());
        break;
    case scSort:
        list->SetSortType(Kvfilelistview::TKVFileSortType(Tag));
        break;
    case scSortAndRelist:
        list->SetSortType(Kvfilelistview::TKVFileSortType(Tag));
        FActiveView->RefreshList(true, true, QString());
        break;
    }
    // The items are exclusive: a click on the ticked key must leave it ticked.
    pmSortPopup();
}

void TfMain::miSortDescendClick()
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    list->SetSortDescend(!list->SortDescend());
    KZSetting->sortdesc[size_t(FActiveView->FIndex)] = list->SortDescend();
    if (QAction *descend = Item("miSortDescend")) descend->setChecked(list->SortDescend());
}

void TfMain::miFilterCustomClick()
{
    if (!FActiveView) return;
    TKorvabineView *view = FActiveView;
    QString filter = view->Adapter()->Filter;
    const QString title = KVLoadStr(QStringLiteral("TITLE_FILTER"), QStringLiteral("Filter"));
    const QString prompt =
        KVLoadStr(QStringLiteral("MSG_FILTER"),
                  QStringLiteral("Type a filter you want to use. You can put several filters "
                                 "separated with semi-colon(;)\nex) *.exe;*.txt;a??.dll"));
    if (GetUserText(this, title, prompt, filter, nullptr, 0) != 1) return;
    // The dialog ran an event loop: the pane may have gone meanwhile.
    if (FActiveView != view) return;
    view->Adapter()->SetFilter(filter);
    view->RefreshList(true, false, QString());
}

void TfMain::pmViewPopup()
{
    const auto tick = [this](const char *Name, bool Value) {
        if (QAction *a = Item(Name)) a->setChecked(Value);
    };
    if (!FActiveView || !KZSetting) return;
    const auto index = size_t(FActiveView->FIndex);
    tick("miShowHidden", KZSetting->showhidden[index]);
    tick("miViewToolbar", !pToolbar->isHidden());
    tick("miViewButtonBar", !bbFunctions->isHidden());
    tick("miViewFindResult", !pBottom->isHidden());
    tick("miViewVertBar", !pVertBar->isHidden());
    tick("miViewFolderInfoBar", KZSetting->sfolderinfobar);
    tick("miViewFileInfoBar", KZSetting->sfileinfobar);
    tick("miViewExtensionInfo", KZSetting->sextinfobar);
    tick("miDualView", GetDualView());
    tick("miShowFolders", FActiveView->FolderView() && !FActiveView->FolderView()->isHidden());
    tick("miShowDriveButtons", KZSetting->sdrivebtns);
    auto *list = FActiveView->ListView();
    const char *styles[] = {"miListStyleAuto", "miListStyleNames", "miListStyleDetails", "miListStyleThumbs"};
    const int style = int(list->ListStyle());
    for (int i = 0; i < 4; ++i)
        tick(styles[i], i == style);
    pmColCountPopup();
    pmSortPopup();
}

void TfMain::pmSortPopup()
{
    QMenu *sort = Menu("pmSort");
    QAction *sortBy = Item("miSortBy");
    // The drop-down of the bar's sort button holds the same items as the View menu's Sort by.
    if (sort && sortBy && sortBy->menu() && sort->actions().isEmpty())
        sort->addActions(sortBy->menu()->actions());
    if (QAction *descend = Item("miSortDescend")) descend->setCheckable(true);
    if (!FActiveView || !sortBy || !sortBy->menu()) return;
    auto *list = FActiveView->ListView();
    const QList<QAction *> items = sortBy->menu()->actions();
    for (int i = 0; i + 1 < items.size(); ++i) {
        QAction *item = items[i];
        if (item->isSeparator()) continue;
        item->setChecked(ViewsItemTag(item) == int(list->SortType()));
    }
    if (!items.isEmpty()) items.last()->setChecked(list->SortDescend());
}

void TfMain::pmColCountPopup()
{
    QMenu *columns = Menu("pmColCount");
    QAction *column = Item("miColumn");
    if (columns && column && column->menu() && columns->actions().isEmpty())
        columns->addActions(column->menu()->actions());
    if (!FActiveView || !column || !column->menu()) return;
    const QList<QAction *> items = column->menu()->actions();
    const int ticked = KVColumnItemIndex(FActiveView->ListView()->CustomColCount());
    for (int i = 0; i < items.size(); ++i)
        if (!items[i]->isSeparator()) items[i]->setChecked(i == ticked);
}

// --- paths between the panes ---

void TfMain::ExchangeListViewPath()
{
    if (FViewCount != 2 || FViews[0]->GetViewMode() != vmLocal || FViews[1]->GetViewMode() != vmLocal) return;
    const QString left = FViews[0]->Adapter()->GetPath();
    const QString right = FViews[1]->Adapter()->GetPath();
    FViews[0]->Adapter()->SetPath(right, true);
    FViews[1]->Adapter()->SetPath(left, true);
}

void TfMain::bSyncAddressClick(int Tag)
{
    if (FViewCount != 2) return;
    TKorvabineView *left = FViews[0];
    TKorvabineView *right = FViews[1];
    if (Tag == 1 && left->GetViewMode() == vmLocal)
        right->GoToLocalFolder(left->Adapter()->GetPath());
    else if (right->GetViewMode() == vmLocal)
        left->GoToLocalFolder(right->Adapter()->GetPath());
}

void TfMain::ViewModeChanged(int Pane, TKVAdapterMode NewMode)
{
    // Commands bound to a kind of pane follow once the pane has changed its source.
    if (FStarted) QTimer::singleShot(0, this, [this] { UpdateCommandStates(); });
    if (FViewCount != 2) return;
    const int left = Pane == 0 ? NewMode : FViews[0]->Adapter()->Mode();
    const int right = Pane == 1 ? NewMode : FViews[1]->Adapter()->Mode();
    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bSyncPathToRight")))
        button->setEnabled(left == amFileSystem);
    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bSyncPathToLeft")))
        button->setEnabled(right == amFileSystem);
}

// --- tabs ---

namespace {
// A new tab shows the pane's folder; a pane that is no local folder starts it at the home folder.
TKVTabLine ViewsNewTabLine(TKorvabineView *View, bool ArchiveToo)
{
    return KVTabLineOf(
        KVNewTabPath(View->GetViewMode(), ArchiveToo, View->Adapter()->GetPath(), QDir::homePath()));
}

TKorvabineView *ViewsOwnerOfStrip(const std::array<TKorvabineView *, 2> &Views, QObject *Strip)
{
    for (TKorvabineView *view : Views)
        if (view && Strip && static_cast<QObject *>(view->TabSet()) == Strip) return view;
    return nullptr;
}
} // namespace

void TfMain::miNewTabClick()
{
    if (!KZSetting || !KZSetting->usetab || !FActiveView || !FActiveView->TabSet()) return;
    KVAppendTab(*FActiveView->TabSet(), ViewsNewTabLine(FActiveView, false));
}

void TfMain::pmiNewTabClick()
{
    if (!KZSetting || !KZSetting->usetab) return;
    QMenu *menu = Menu("pmTab");
    TKorvabineView *view = ViewsOwnerOfStrip(FViews, FPopupComponents.value(menu).first);
    if (!view || !view->TabSet()) return;
    KVAppendTab(*view->TabSet(), ViewsNewTabLine(view, true));
}

void TfMain::mipOpenInNewTabClick()
{
    if (!KZSetting || !KZSetting->usetab || !FActiveView || !FActiveView->TabSet()) return;
    if (FActiveView->GetViewMode() != vmLocal) return;
    const TKVFileItem *item = FActiveView->ListView()->GetItemFocused();
    if (!item) return;
    KVAppendTab(*FActiveView->TabSet(),
                KVTabLineOf(KVOpenInNewTabPath(FActiveView->Adapter()->GetPath(), item->GetFileName())));
}

void TfMain::FuncCloseTab(TKVTabSet *Strip, int Index)
{
    KVCloseTab(Strip, Index);
}

namespace {
TKVTabSet *ViewsMenuStrip(const QHash<QMenu *, QPair<QPointer<QObject>, int>> &Components, QMenu *Menu)
{
    return qobject_cast<TKVTabSet *>(Components.value(Menu).first.data());
}
} // namespace

void TfMain::pmiCloseTabClick()
{
    TKVTabSet *strip = ViewsMenuStrip(FPopupComponents, Menu("pmTab"));
    if (!strip) return;
    const QPoint at = strip->mapFromGlobal(FTabMenuPoint);
    const int index = strip->IndexOfTabAt(at.x(), at.y());
    if (index >= 0) FuncCloseTab(strip, index);
}

void TfMain::pmiCloseAllTabClick()
{
    TKVTabSet *strip = ViewsMenuStrip(FPopupComponents, Menu("pmTab"));
    if (!strip) return;
    const QPoint at = strip->mapFromGlobal(FTabMenuPoint);
    const int index = strip->IndexOfTabAt(at.x(), at.y());
    if (index >= 0) KVCloseOtherTabs(strip, index);
}
