#pragma once
// The pane layout's rules without a window: how the work area is shared between the two panes,
// what a drag of the thumb gives, what a click on a sort item does, which menu item a column count
// ticks, and the lines of new tabs. The tab-strip operations that keep each tab's site record with
// its line live here too, so that they can be checked on a strip alone.

#include "panes/sources/SourceKinds.h"

#include <QList>
#include <QRect>
#include <QString>

class TKVTabSet;

namespace Korvabine {

// The window of a first start, when no bounds were saved: two thirds of the screen's available
// area each way, centred in it, and never below the window's minimum size.
QRect KVFirstWindowBounds(const QRect &Available, const QSize &Minimum);

// Panes never get narrower than this from a drag, while the work area allows.
constexpr int KVMinPaneWidth = 100;

// One button of the vertical bar: its group, its top in the roomy bar and its height.
struct TKVBarSlot
{
    int Group = 0;
    int Top = 0;
    int Height = 0;
};
// The tops of the bar's buttons (slots ordered by Top) above Bottom: where the bar is tall enough
// every button keeps its roomy top; else the gaps shrink evenly down to 2 pixels inside a group
// and 4 between groups; where even that does not fit, whole groups give way in YieldOrder (-1:
// no room). The buttons never overlap nor pass Bottom.
QList<int> KVVertBarTops(const QList<TKVBarSlot> &Slots, const QList<int> &YieldOrder, int Bottom);

// The client width less the visible splitter and vertical bar; 1 when they take everything.
int KVWorkAreaWidth(int ClientWidth, bool SplitterVisible, int SplitterWidth, bool BarVisible, int BarWidth);
// The right pane's width for its share (percent) of the work area: single precision, truncated.
int KVRightPaneWidth(int WorkArea, int RightShare);

struct TKVWidthShare
{
    int Left = 50;
    int Right = 50;
    bool operator==(const TKVWidthShare &) const = default;
};
// Both shares from the left pane's width: rounded to a whole percent, ties to even.
TKVWidthShare KVShareFromLeftWidth(int LeftWidth, int WorkArea);
// The right pane's width after the thumb, pressed at DragX, moved to X: at least the minimum,
// and leaving the left pane the minimum where the work area allows; never below 0.
int KVThumbDragWidth(int RightWidth, int DragX, int X, int WorkArea);
// The client width that gives both panes PaneWidth once the shares are equal.
int KVEqualWidthClient(int PaneWidth, bool SplitterVisible, int SplitterWidth, bool BarVisible, int BarWidth);

enum TKVSortClick { scReverse, scSort, scSortAndRelist };
// A sort item with Tag clicked while the list sorts by SortKey: the same key reverses the order;
// "None" (0) sorts and re-lists so that entries come back in listing order.
TKVSortClick KVSortClickAction(int Tag, int SortKey);
// The index in the Columns menu ticked for a column count: Auto (0) is the first, the separator
// is the second, counts 1 to 6 follow; -1 for a count no item has.
int KVColumnItemIndex(int ColCount);

struct TKVTabLine
{
    QString Caption;
    QString Path;
};
// A tab that shows Path: its caption is the last component ("/" for the root).
TKVTabLine KVTabLineOf(const QString &Path);
// The folder a new tab of a pane opens: its own folder, or the home folder for a pane that shows
// no local folder (a remote site; an archive too when ArchiveToo).
QString KVNewTabPath(TKVViewMode ViewMode, bool ArchiveToo, const QString &Path, const QString &Home);
// The path "open in new tab" opens for the focused entry of a folder.
QString KVOpenInNewTabPath(const QString &Folder, const QString &FocusedName);

// Appends a tab and selects it (its click opens the folder); the strip shows from two tabs on.
void KVAppendTab(TKVTabSet &Strip, const TKVTabLine &Line);
// Closes tab Index (-1: the current one) with its site record; the strip then opens its current
// tab. Nothing while the strip is hidden or the index is outside it.
void KVCloseTab(TKVTabSet *Strip, int Index);
// Keeps only tab Index with its own site record; the others' records go with them. The strip is
// hidden and opens nothing.
void KVCloseOtherTabs(TKVTabSet *Strip, int Index);

} // namespace Korvabine
