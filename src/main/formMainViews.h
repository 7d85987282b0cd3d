#pragma once
// The panes' layout and view options: width sharing, the splitter and thumb, bars, tabs, list
// style, columns, sort, filter, exchanging and syncing paths.

#include "main/KVMainServicesIntf.h"
#include "panes/sources/SourceKinds.h"

#include <QObject>
#include <QPoint>

class TKVTabSet;

class TKVViewCommands : public QObject
{
public:
    explicit TKVViewCommands(IKVMainServices &Main);

    // The right pane's width; the left pane takes what is left.
    int FRightPaneWidth = 0;
    int FThumbDragX = 0;
    QPoint FTabMenuPoint; // screen point where the tab menu was opened

    int GetWorkAreaWidth() const;
    // The window or the pane area changed size: the right pane keeps its share of the width.
    void FormResize();
    void UpdateViewSize();
    void SaveViewSize();
    // Places the panes, the splitter and the vertical bar for the right pane's width.
    void LayoutViews();
    void iVertThumbMouseDown(int X);
    void iVertThumbMouseMove(Qt::MouseButtons Buttons, int X);
    // The splitter proposes the right pane's width while dragged; returns what is accepted.
    int VertSplitterCanResize(int NewSize);
    void VertSplitterMoved();
    void pmiFrameWidthSameClick();
    void pmiFrameWidth(int Tag);
    void pVertBarContextPopup(const QPoint &Pos);
    // Fits the vertical bar's buttons and thumb into its height; buttons of the dual view only
    // while there are two panes.
    void LayoutVertBar();
    void miViewVertBarClick();
    void miDualViewClick();
    void miViewToolbarClick();
    void miViewButtonBarClick();
    void miViewFindResultClick();
    void miViewFolderInfoBarClick();
    void miViewFileInfoBarClick();
    void miShowDriveButtonsClick();
    void miShowFoldersClick();
    void miShowHiddenClick();
    void ListStyleClick(int Tag);
    void miColCountClick(int Tag);
    void miSortByClick(int Tag);
    void miSortDescendClick();
    // The Sort by submenu's own item and the hidden extension-information item do nothing.
    void miSortByPopup() {}
    void miViewExtensionInfoClick() {}
    void miFilterCustomClick();
    void pmViewPopup();
    void pmSortPopup();
    void pmColCountPopup();
    void ExchangeListViewPath();
    void bSyncAddressClick(int Tag);
    // A pane's source is about to change: the path-sync buttons follow the two panes' modes.
    void ViewModeChanged(int Pane, TKVAdapterMode NewMode);
    void miNewTabClick();
    void pmiNewTabClick();
    void mipOpenInNewTabClick();
    void FuncCloseTab(TKVTabSet *Strip, int Index);
    void pmiCloseTabClick();
    void pmiCloseAllTabClick();

private:
    TKVMainComponents &Form() const { return FMain.Components(); }
    IKVMainServices &FMain;
};
