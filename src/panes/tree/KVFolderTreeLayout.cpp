/*
 * Turns the shape of an item tree into screen geometry without drawing anything. Metrics give row
 * height, column widths and rows per page, and KVNumberRows stamps each displayed item with a row
 * index. The lookups (KVItemOnRow, KVAlignTop, KVItemAt, KVButtonAt) depend on those indices never
 * decreasing along NextVisible order, so the indices go stale after any expand, collapse or edit
 * until the rows are numbered again. An item deeper than the one before it shares that item's row,
 * so a row reads left to right through an expanded item and its first child, each one column
 * further right. KVArrowMove and KVTreeQuickFind only decide the new focus; the control applies
 * it.
 */
#include "panes/tree/KVFolderTreeLayout.h"

#include "panes/tree/KVTreeItems.h"

#include <algorithm>

// Example: -5 and 0 give 0, 30 gives 50, and 120 stays 120.
int KVNormalizeColumnWidth(int Value)
{
    if (Value <= 0) return 0;
    return std::max(Value, 50);
}

// Example: TextHeight 14, 9 points, automatic width, a root name 40 wide and a 400 pixel client
// give rows of 18, columns of 110 with items of 98, a root column of 76 and 22 page rows. Rows are
// never under 16 pixels, so the PageRows division never divides by zero.
TKVTreeMetrics KVTreeMetrics(int TextHeight, int FontPoints, int UserColumnWidth, int RootNameWidth,
                             int ClientHeight)
{
    TKVTreeMetrics m;
    m.RowHeight = std::max(TextHeight + 4, 16);
    m.ColumnWidth = UserColumnWidth > 0 ? UserColumnWidth : FontPoints * 10 + 20;
    m.ItemWidth = m.ColumnWidth - 12;
    m.RootWidth = RootNameWidth >= 0 ? RootNameWidth + 36 : 50;
    m.PageRows = std::max(0, ClientHeight) / m.RowHeight;
    return m;
}

// Level 1 starts right after the root column. Example: root column 76, columns 110, level 3 and no
// offset give 76 + 2 × 110 = 296.
int KVItemX(const TKVTreeMetrics &M, int Level, int OffsetX)
{
    if (Level <= 0) return -OffsetX;
    return M.RootWidth + (Level - 1) * M.ColumnWidth - OffsetX;
}

// A new row starts only when an item is not deeper than the one before it. Example: with A
// expanded, root, A and A1 share row 0, A2 after A1 is row 1, and B is row 2. Without a root, both
// outputs are left untouched.
void KVNumberRows(const TKVTreeItems &Items, int &MaxLevel, TKVTreeItem *&LastVisible)
{
    TKVTreeItem *root = Items.Root();
    if (!root) return;
    root->FRowIndex = 0;
    MaxLevel = 0;
    int row = 0;
    int previousLevel = 0;
    TKVTreeItem *last = root;
    for (TKVTreeItem *i = TKVTreeItems::NextVisible(root); i; i = TKVTreeItems::NextVisible(i)) {
        if (i->FLevel <= previousLevel) ++row;
        i->FRowIndex = row;
        previousLevel = i->FLevel;
        MaxLevel = std::max(MaxLevel, i->FLevel);
        last = i;
    }
    LastVisible = last;
}

TKVTreeItem *KVItemOnRow(const TKVTreeItems &Items, int Row)
{
    for (TKVTreeItem *i = Items.Root(); i; i = TKVTreeItems::NextVisible(i)) {
        if (i->FRowIndex == Row) return i;
        // Row numbers never decrease along this order, so the walk stops once it has passed the
        // row.
        if (i->FRowIndex > Row) break;
    }
    return nullptr;
}

TKVTreeTop KVAlignTop(const TKVTreeItems &Items, const TKVTreeItem *Focused, TKVAlignMode Mode, int PageRows)
{
    TKVTreeTop top;
    if (!Items.Root() || !Focused) return top;
    const int row = Focused->FRowIndex;
    // In top mode the focused row becomes the top row, and the top item climbs to the leftmost
    // displayed ancestor on that row so that the whole row is drawn.
    if (Mode == amTop) {
        const TKVTreeItem *t = Focused;
        while (t->FParent && t->FParent->FRowIndex == row && t->FParent->GetIsVisible())
            t = t->FParent;
        top.Item = const_cast<TKVTreeItem *>(t);
        top.Row = row;
        return top;
    }
    top.Row = 0;
    // Example with 20 page rows and the focus on row 30: centre gives top row 20 and bottom gives
    // 11. A focus inside the first page keeps the top at row 0.
    if (row >= PageRows) top.Row = Mode == amCenter ? row - PageRows / 2 : row - PageRows + 1;
    top.Item = KVItemOnRow(Items, top.Row);
    // If no item stands on the computed row, the top falls back to the root at row 0.
    if (!top.Item) {
        top.Item = Items.Root();
        top.Row = 0;
    }
    return top;
}

int KVFollowOffset(const TKVTreeMetrics &M, const TKVTreeItem *Focused, int OffsetX, int ClientWidth)
{
    // Example: root column 50, columns 110, level 3 spans 270 to 380; in a 300 pixel client at
    // offset 0 the end overflows, so the offset becomes 80. A column left of the view pulls the
    // offset back to its start, and the result is never negative.
    if (!Focused || Focused->FLevel == 0) return 0;
    const int start = M.RootWidth + (Focused->FLevel - 1) * M.ColumnWidth;
    const int end = M.RootWidth + Focused->FLevel * M.ColumnWidth;
    int off = OffsetX;
    if (start < off) off = start;
    if (end > off + ClientWidth) off = end - ClientWidth;
    return std::max(0, off);
}

namespace {

// Walks from the top item rather than the root, so a row above the top item's row is never found.
const TKVTreeItem *firstOnRow(const TKVTreeItem *TopItem, int Row)
{
    for (const TKVTreeItem *i = TopItem; i; i = TKVTreeItems::NextVisible(i)) {
        if (i->FRowIndex == Row) return i;
        if (i->FRowIndex > Row) break;
    }
    return nullptr;
}

// The next item along a row: an expanded item's first child stands beside it.
const TKVTreeItem *nextOnRow(const TKVTreeItem *Item)
{
    return Item->FExpanded ? Item->FFirstChild : nullptr;
}

} // namespace

TKVTreeItem *KVItemAt(const TKVTreeItem *TopItem, int TopRow, const TKVTreeMetrics &M, int OffsetX, int X,
                      int Y, const TKVNameWidth &NameWidth)
{
    if (!TopItem || M.RowHeight <= 0 || Y < 0) return nullptr;
    // Example: rows of 18, top row 10 and Y 40 give row 12.
    const int row = TopRow + Y / M.RowHeight;
    const TKVTreeItem *i = firstOnRow(TopItem, row);
    if (!i) return nullptr;
    // On the unscrolled first row, the strip up to x 31 is the root, found by climbing from
    // whichever item starts that row.
    if (row == 0 && OffsetX == 0 && X <= 31) {
        const TKVTreeItem *root = i;
        while (root->FParent)
            root = root->FParent;
        return const_cast<TKVTreeItem *>(root);
    }
    // Walks along the row from left to right through expanded first children.
    for (; i; i = nextOnRow(i)) {
        const int x = KVItemX(M, i->FLevel, OffsetX);
        const int w = NameWidth ? NameWidth(i) : 0;
        // Text wider than an item's column is cut at the column edge only when its children are
        // drawn beside it; otherwise the hit area spans the whole text plus 19 pixels.
        const bool cut = i->FExpanded && i->FFirstChild && w > M.ItemWidth;
        const int right = cut ? x + M.ItemWidth : x + w + 19;
        // A hit on an item that is not displayed gives nothing, rather than the next item along
        // the row.
        if (X >= x && X <= right) return i->GetIsVisible() ? const_cast<TKVTreeItem *>(i) : nullptr;
        if (!i->FFirstChild) break;
    }
    return nullptr;
}

TKVTreeItem *KVButtonAt(const TKVTreeItem *TopItem, int TopRow, const TKVTreeMetrics &M, int OffsetX, int X,
                        int Y)
{
    if (!TopItem || M.RowHeight <= 0 || Y < 0) return nullptr;
    for (const TKVTreeItem *i = firstOnRow(TopItem, TopRow + Y / M.RowHeight); i; i = nextOnRow(i)) {
        const int x = KVItemX(M, i->FLevel, OffsetX);
        // The expand button lies in the band from 12 to 3 pixels left of an item's column, and the
        // root has none. Example: at level 1 with a root column of 50 and no offset, it answers
        // for X 38 to 47.
        if (i->FLevel > 0 && X >= x - 12 && X <= x - 3) return const_cast<TKVTreeItem *>(i);
    }
    return nullptr;
}

TKVTreeKey KVTreeKeyOf(int Key, Qt::KeyboardModifiers Modifiers)
{
    // Alt combinations are never tree keys, so they reach the widget's shortcuts.
    if (Modifiers & Qt::AltModifier) return tkNone;
    // clang-format off
    switch (Key) {
    case Qt::Key_Return: case Qt::Key_Enter: return tkSelect;
    case Qt::Key_PageUp:    return tkPageUp;
    case Qt::Key_PageDown:  return tkPageDown;
    case Qt::Key_End:       return tkEnd;
    case Qt::Key_Home:      return tkHome;
    // Backslash jumps to the root, like Home.
    case Qt::Key_Backslash: return tkHome;
    case Qt::Key_Left:      return tkLeft;
    case Qt::Key_Up:        return tkUp;
    case Qt::Key_Right:     return tkRight;
    case Qt::Key_Down:      return tkDown;
    default:                return tkNone;
    }
    // clang-format on
}

TKVTreeMove KVArrowMove(TKVTreeKey Key, Qt::KeyboardModifiers Modifiers, const TKVTreeState &S)
{
    TKVTreeMove m;
    m.Focus = S.Focused;
    if (!S.Focused || !S.TopItem || !S.Root) return m;
    const bool shift = Modifiers & Qt::ShiftModifier;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    TKVTreeItem *f = S.Focused;
    const int row = f->FRowIndex;
    // A focus above the top row or below the page is only centred, whatever the key.
    if (row < S.TopRow || row > S.TopRow + S.PageRows) {
        m.CenterOnly = true;
        m.Align = amCenter;
        return m;
    }
    TKVTreeItem *n = f;
    switch (Key) {
    case tkPageUp:
        if (f == S.Root) break;
        // The first press goes to the page's top item. From the top item it walks back to the
        // first item at least one page above the top row, or to the root.
        if (f != S.TopItem) {
            n = S.TopItem;
        } else {
            while (n != S.Root && n->FRowIndex > S.TopRow - S.PageRows)
                n = TKVTreeItems::PrevVisible(n);
        }
        m.Align = amTop;
        break;
    case tkPageDown: {
        if (f == S.LastVisible) break;
        // Aims at the last row of the page, or one page further when the focus is already there.
        // Example: top row 10 with 20 page rows gives target 29, and from row 29 the target is 49.
        // The walk stops at the last displayed item.
        int target = S.TopRow + S.PageRows - 1;
        if (row >= target) target += S.PageRows;
        while (n != S.LastVisible && n->FRowIndex < target)
            n = TKVTreeItems::NextVisible(n);
        m.Align = amBottom;
        break;
    }
    case tkEnd:
        n = S.LastVisible;
        m.Align = amBottom;
        break;
    case tkHome:
        n = S.Root;
        m.Align = amTop;
        break;
    case tkLeft:
        // Shift+Left collapses an expanded branch that has children instead of moving; the root is
        // never collapsed this way.
        if (shift && f->FExpanded && f->FFirstChild && f != S.Root) {
            m.Toggle = f;
            break;
        }
        if (f == S.Root) break;
        // Ctrl+Left steps to the previous displayed item, and plain Left goes to the parent.
        n = ctrl ? TKVTreeItems::PrevVisible(f) : f->FParent;
        if (n && n->FRowIndex < S.TopRow) m.Align = amTop;
        break;
    case tkUp:
        if (f == S.Root) break;
        // Shift+Up moves to what GetBefore gives, and stays put when that is null.
        if (shift) {
            if (TKVTreeItem *b = f->GetBefore()) n = b;
        } else {
            // Back through the displayed items to one of this level, or the parent first.
            n = TKVTreeItems::PrevVisible(f);
            while (n && n->FLevel > f->FLevel)
                n = TKVTreeItems::PrevVisible(n);
        }
        if (n && n->FRowIndex < S.TopRow) m.Align = amTop;
        break;
    case tkRight:
        if (shift && !f->FExpanded && f->CanExpand()) {
            m.Toggle = f;
            break;
        }
        // The displayed item after an expanded item is its first child, which stands to its right.
        if (f != S.LastVisible) n = TKVTreeItems::NextVisible(f);
        break;
    case tkDown:
        if (f == S.LastVisible) break;
        if (shift) {
            if (f->FNextSibling) n = f->FNextSibling;
        } else {
            // Down prefers the next sibling, skipping any open branch between them, and after the
            // last sibling goes on to the next displayed item. Shift+Down moves only to a sibling.
            n = f->FNextSibling ? f->FNextSibling : TKVTreeItems::NextVisible(f);
        }
        break;
    default:
        break;
    }
    // A step that found nothing leaves the focus where it was.
    if (!n) n = f;
    // A forward move that leaves the page scrolls it so that the focus sits on the bottom row.
    if ((Key == tkRight || Key == tkDown) && n->FRowIndex >= S.TopRow + S.PageRows) m.Align = amBottom;
    m.Focus = n;
    return m;
}

TKVTreeCharAction KVTreeCharAction(QChar C, bool WithShift, bool TextEmpty)
{
    const ushort c = C.unicode();
    // Capitals typed with Shift are ignored, while capitals from Caps Lock without Shift are
    // searched.
    if (c >= 'A' && c <= 'Z' && WithShift) return caIgnore;
    if (TextEmpty && (c == 8 || c == '.')) return caIgnore;
    if (c == 8) return caBackspace;
    // Apart from space and dot, only printable ASCII is searched, and never the characters a file
    // name cannot hold.
    if (c != ' ' && c != '.') {
        static const QString invalid = QStringLiteral("\\/:*?\"<>|");
        if (c < 33 || c > 126 || invalid.contains(C)) return caIgnore;
    }
    // An exclamation mark clears the search instead of being searched for.
    if (c == '!') return caClear;
    return caAppend;
}

TKVTreeItem *KVTreeQuickFind(const TKVTreeItems &Items, TKVTreeItem *Focused, const QString &Text,
                             bool FromCurrent, bool SearchAll)
{
    TKVTreeItem *root = Items.Root();
    if (!root || !Focused) return nullptr;
    auto next = [SearchAll](const TKVTreeItem *i) {
        return SearchAll ? TKVTreeItems::NextItem(i) : TKVTreeItems::NextVisible(i);
    };
    auto matches = [&Text](const TKVTreeItem *i) { return i->FName.startsWith(Text, Qt::CaseInsensitive); };
    // FindNext starts after the focus and wraps to the root from the last item; a fresh search
    // includes the focused item.
    TKVTreeItem *start = FromCurrent ? Focused : next(Focused);
    if (!FromCurrent && Focused == Items.LastItem()) start = root;
    for (TKVTreeItem *i = start; i; i = next(i))
        if (matches(i)) return i;
    // The second pass covers the root up to the focus. It is skipped when the focus is the root,
    // or when FindNext has already wrapped from the last item.
    if (Focused != root && (FromCurrent || Focused != Items.LastItem()))
        for (TKVTreeItem *i = root; i && i != Focused; i = next(i))
            if (matches(i)) return i;
    return nullptr;
}
