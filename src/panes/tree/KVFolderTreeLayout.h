#pragma once
// The arithmetic of the column tree, without a screen: the sizes of rows and columns, row numbers,
// where an item stands, which item or button lies under a point, where the focus goes for a key,
// which typed characters search, and the quick search itself. The control calls these.

#include <QChar>
#include <QString>
#include <Qt>

#include <functional>

class TKVTreeItem;
class TKVTreeItems;

enum TKVAlignMode { amTop = 0, amCenter = 1, amBottom = 2 };

struct TKVTreeMetrics
{
    int RowHeight = 16;
    int ColumnWidth = 110;
    int ItemWidth = 98;
    int RootWidth = 50;
    int PageRows = 0;
};

// 0 or less is automatic (0); 1 to 49 becomes 50.
int KVNormalizeColumnWidth(int Value);
// RootNameWidth below 0 means there is no root name.
TKVTreeMetrics KVTreeMetrics(int TextHeight, int FontPoints, int UserColumnWidth, int RootNameWidth,
                             int ClientHeight);
// Left edge of an item's column; the root stands at 0 (scrolled with the view when offset).
int KVItemX(const TKVTreeMetrics &M, int Level, int OffsetX);

// Numbers the rows of the displayed items: an item deeper than the one before it shares its row.
// Gives the deepest displayed level and the last displayed item.
void KVNumberRows(const TKVTreeItems &Items, int &MaxLevel, TKVTreeItem *&LastVisible);
// The first displayed item on a row, walking from the root.
TKVTreeItem *KVItemOnRow(const TKVTreeItems &Items, int Row);

// The top item and row that put the focused item where the mode asks.
struct TKVTreeTop
{
    TKVTreeItem *Item = nullptr;
    int Row = 0;
};
TKVTreeTop KVAlignTop(const TKVTreeItems &Items, const TKVTreeItem *Focused, TKVAlignMode Mode, int PageRows);

// The horizontal offset that keeps the focused item's column in view.
int KVFollowOffset(const TKVTreeMetrics &M, const TKVTreeItem *Focused, int OffsetX, int ClientWidth);

// What lies under a point; NameWidth gives the drawn width of an item's text.
using TKVNameWidth = std::function<int(const TKVTreeItem *Item)>;
TKVTreeItem *KVItemAt(const TKVTreeItem *TopItem, int TopRow, const TKVTreeMetrics &M, int OffsetX, int X,
                      int Y, const TKVNameWidth &NameWidth);
TKVTreeItem *KVButtonAt(const TKVTreeItem *TopItem, int TopRow, const TKVTreeMetrics &M, int OffsetX, int X,
                        int Y);

// Keys of the tree.
enum TKVTreeKey { tkNone, tkSelect, tkPageUp, tkPageDown, tkEnd, tkHome, tkLeft, tkUp, tkRight, tkDown };
TKVTreeKey KVTreeKeyOf(int Key, Qt::KeyboardModifiers Modifiers);

struct TKVTreeState
{
    TKVTreeItem *Root = nullptr;
    TKVTreeItem *Focused = nullptr;
    TKVTreeItem *TopItem = nullptr;
    TKVTreeItem *LastVisible = nullptr;
    int TopRow = 0;
    int PageRows = 0;
};
struct TKVTreeMove
{
    TKVTreeItem *Focus = nullptr;  // the new focus (the old one when it stays)
    int Align = -1;                // TKVAlignMode to apply, or -1
    bool CenterOnly = false;       // the focus was out of view: only centre it
    TKVTreeItem *Toggle = nullptr; // expand or collapse this item instead of moving
};
TKVTreeMove KVArrowMove(TKVTreeKey Key, Qt::KeyboardModifiers Modifiers, const TKVTreeState &S);

// Typed characters of the quick search.
enum TKVTreeCharAction { caIgnore, caBackspace, caAppend, caClear };
// WithShift: the character was typed with Shift held (Caps Lock gives capitals without it).
TKVTreeCharAction KVTreeCharAction(QChar C, bool WithShift, bool TextEmpty);
// The first item whose name begins with Text (case-insensitive), from the focused item on (or
// after it), wrapping round to the root; the whole tree when SearchAll, else the displayed items.
TKVTreeItem *KVTreeQuickFind(const TKVTreeItems &Items, TKVTreeItem *Focused, const QString &Text,
                             bool FromCurrent, bool SearchAll);
