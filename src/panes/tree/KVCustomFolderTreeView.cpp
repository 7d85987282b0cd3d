/*
 * Draws the column folder tree, lays out its two scroll bars and keeps the focus and scroll
 * position in step, with a few colour and text helpers beside it. Layout numbers live in FM:
 * CalculateParams derives them from the font, the user column width, the root name's width and the
 * client height, UpdateScrollRange then settles which bars show and their ranges, and Redraw runs
 * both before a repaint. Item changes reach ItemsChanged through FItems->FOnChange, which
 * renumbers rows and takes the top item again. FOffset holds the horizontal pixel offset and the
 * top row, and FTopItem is kept as the item on that row; each method that moves the top writes the
 * visible bar's position under FInBarUpdate, so the bar's OnScroll callback does not scroll back.
 * Painting is skipped while the items update or the view is locked.
 */
#include "panes/tree/KVCustomFolderTreeView.h"

#include "controls/KVScrollBar.h"
#include "shell/KVDriveList.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Both the width of the vertical bar and the height of the horizontal one; ClientRect takes it off
// the right and bottom whenever a bar is shown.
constexpr int BarThickness = 12;

// Image indices for treeIcon; imgHdd is served by its default case.
enum TTreeImage { imgDir, imgOpenDir, imgHdd, imgFdd, imgNet, imgCd, imgCount };

QIcon treeIcon(int Index, const QStyle *Style)
{
    // The theme's icons when there is one; the style's own always exist.
    switch (Index) {
    case imgDir:
        return QIcon::fromTheme(QStringLiteral("folder"), Style->standardIcon(QStyle::SP_DirIcon));
    case imgOpenDir:
        return QIcon::fromTheme(QStringLiteral("folder-open"), Style->standardIcon(QStyle::SP_DirOpenIcon));
    case imgFdd:
        return QIcon::fromTheme(QStringLiteral("drive-removable-media"),
                                Style->standardIcon(QStyle::SP_DriveFDIcon));
    case imgNet:
        return QIcon::fromTheme(QStringLiteral("folder-remote"),
                                Style->standardIcon(QStyle::SP_DriveNetIcon));
    case imgCd:
        return QIcon::fromTheme(QStringLiteral("drive-optical"), Style->standardIcon(QStyle::SP_DriveCDIcon));
    default:
        return QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                Style->standardIcon(QStyle::SP_DriveHDIcon));
    }
}

// Any drive type other than removable, remote or CD-ROM, fixed disks included, gets the hard-disk
// image.
int driveImage(int DriveType)
{
    switch (DriveType) {
    case pruvoShell::DRIVE_REMOVABLE:
        return imgFdd;
    case pruvoShell::DRIVE_REMOTE:
        return imgNet;
    case pruvoShell::DRIVE_CDROM:
        return imgCd;
    default:
        return imgHdd;
    }
}

// The 16-pixel icon, optionally blended half with a colour, at the painter's pixel ratio.
void drawIcon(QPainter &P, const QIcon &Icon, int X, int Y, const QColor *Blend)
{
    // The pixmap is asked for at the device's pixel ratio and drawn into a 16 by 16 logical
    // rectangle, so it stays sharp on high-density screens.
    const qreal dpr = P.device() ? P.device()->devicePixelRatioF() : 1.0;
    QPixmap pm = Icon.pixmap(QSize(16, 16), dpr);
    if (Blend) {
        QPainter q(&pm);
        // SourceAtop paints the colour only where the icon already has pixels, so transparent
        // corners stay transparent; alpha 128 makes the blend half.
        q.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        QColor c = *Blend;
        c.setAlpha(128);
        q.fillRect(QRect(QPoint(0, 0), pm.size()), c);
    }
    P.drawPixmap(QRect(X, Y, 16, 16), pm);
}

// With a one-pixel pen an 8 by 8 drawRect covers 9 by 9 pixels, which is why DrawItem centres it
// with (RowHeight - 9) / 2; the minus stroke is always drawn and the vertical stroke only when
// collapsed, giving a plus.
void drawButton(QPainter &P, int X, int Y, bool Expanded)
{
    P.save();
    P.setPen(QColor(128, 128, 128));
    P.setBrush(Qt::white);
    P.drawRect(X, Y, 8, 8);
    P.setPen(Qt::black);
    P.drawLine(X + 2, Y + 4, X + 6, Y + 4);
    if (!Expanded) P.drawLine(X + 4, Y + 2, X + 4, Y + 6);
    P.restore();
}

// The letter behind the tree: the first letter of the mount point's last component, else "/".
QString backdropText(const QString &Root)
{
    // SectionSkipEmpty with -1 takes the last non-empty component: "/media/usb" gives "usb" and so
    // "U", while "/" has none and gives "/".
    const QString last = Root.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return last.isEmpty() ? QStringLiteral("/") : QString(last.at(0).toUpper());
}

} // namespace

QColor KVFocusFrameColor(const QColor &Focused)
{
    // For example (100, 50, 200) becomes (30, 0, 130).
    return QColor(std::max(0, Focused.red() - 70), std::max(0, Focused.green() - 70),
                  std::max(0, Focused.blue() - 70));
}

QColor KVBackdropColor(const QColor &Back)
{
    // Channels map from 0..255 into 15..239: white 255 gives 255 * 0.88 + 15.36 = 239.76,
    // truncated to 239; black gives 15.
    auto ch = [](int c) { return int(c * 0.88 + 15.36); };
    return QColor(ch(Back.red()), ch(Back.green()), ch(Back.blue()));
}

// A name that fits is returned unchanged; otherwise characters are dropped from the end until the
// rest fits or one is left, and that last one becomes "~", so "Documents" cut to the width of
// "Docu" gives "Doc~", and a single character that does not fit still yields "~", wider than
// Width.
QString KVCutTreeName(const QString &Name, int Width, const std::function<int(const QString &)> &TextWidth)
{
    if (TextWidth(Name) <= Width) return Name;
    qsizetype n = Name.size();
    while (n > 1 && TextWidth(Name.left(n)) > Width)
        --n;
    QString s = Name.left(n);
    s[s.size() - 1] = QLatin1Char('~');
    return s;
}

TKVCustomFolderTreeView::TKVCustomFolderTreeView(QWidget *Owner)
    : QWidget(Owner), FColors(std::make_unique<TKVTreeColorMap>()),
      FItems(std::make_unique<TKVTreeItems>(this)), FVScrollBar(new TKVScrollBar(this)),
      FHScrollBar(new TKVScrollBar(this))
{
    resize(350, 350);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // paintEvent covers every pixel it owns (border, base fill or back colour), so Qt need not
    // erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The destructor clears this callback again before FItems goes.
    FItems->FOnChange = [this](TKVTreeItems *Sender) { ItemsChanged(Sender); };
    FVScrollBar->hide();
    FVScrollBar->SetKind(sbVertical);
    FVScrollBar->SetSmallChange(1);
    FVScrollBar->SetButtonSize(BarThickness);
    // While the view itself moves the bar, FInBarUpdate is set and the callback must not scroll
    // back.
    FVScrollBar->OnScroll = [this](QObject *, TScrollCode, int &Pos) {
        if (!FInBarUpdate) ScrollToRow(Pos);
    };
    FHScrollBar->hide();
    FHScrollBar->SetKind(sbHorizontal);
    FHScrollBar->SetButtonSize(BarThickness);
    FHScrollBar->OnScroll = [this](QObject *, TScrollCode Code, int &Pos) {
        if (FInBarUpdate) return;
        // A line is a column; the first step to the right is the root column.
        if (Code == scLineUp)
            Pos = FOffset.x() - FM.ColumnWidth;
        else if (Code == scLineDown)
            Pos = FOffset.x() + (FOffset.x() < FM.RootWidth ? FM.RootWidth : FM.ColumnWidth);
        // The position stays between 0 and Max − PageSize + 1, so the last page ends at the full
        // width.
        Pos = std::clamp(Pos, 0, std::max(0, FHScrollBar->Max() - FHScrollBar->PageSize() + 1));
        ScrollToOffset(Pos);
    };
    // FM must be filled before the first layout or paint reads RowHeight and the column widths.
    CalculateParams();
}

TKVCustomFolderTreeView::~TKVCustomFolderTreeView()
{
    // FItems is destroyed after this body, so its change callback is cleared first and cannot
    // reach ItemsChanged on a view being taken apart.
    FItems->FOnChange = nullptr;
    FFocused = FTopItem = FLastVisible = nullptr;
}

QRect TKVCustomFolderTreeView::ClientRect() const
{
    QRect r = rect();
    if (FBorderSingle) r.adjust(1, 1, -1, -1);
    // isVisibleTo(this) reads the bar's own shown state, so the result holds while the view itself
    // is still hidden.
    if (FVScrollBar->isVisibleTo(this)) r.setRight(r.right() - BarThickness);
    if (FHScrollBar->isVisibleTo(this)) r.setBottom(r.bottom() - BarThickness);
    return r;
}

QString TKVCustomFolderTreeView::GetRootName() const
{
    return FItems->Root() ? FItems->Root()->FName : QString();
}

QString TKVCustomFolderTreeView::ItemText(const TKVTreeItem *Item) const
{
    // The root shows its full name; other names are cut to 255 characters.
    if (!Item->FParent) return GetRootName();
    return Item->FName.left(255);
}

int TKVCustomFolderTreeView::NameWidth(const TKVTreeItem *Item) const
{
    return fontMetrics().horizontalAdvance(ItemText(Item));
}

void TKVCustomFolderTreeView::CalculateParams()
{
    const QFontMetrics fm = fontMetrics();
    int points = font().pointSize();
    // pointSize is -1 for a font set in pixels; it is converted at 96 dots per inch, so 16 px
    // gives 12 pt.
    if (points <= 0) points = qRound(font().pixelSize() * 72.0 / 96.0);
    const QString rootName = GetRootName();
    FM = KVTreeMetrics(fm.height(), points, FUserColumnWidth,
                       rootName.isEmpty() ? -1 : fm.horizontalAdvance(rootName), ClientRect().height());
}

void TKVCustomFolderTreeView::UpdateScrollRange()
{
    // Without a root or during an update there is nothing to lay out; ItemsChanged redraws once
    // the items settle.
    if (!FItems->Root() || FItems->GetUpdating()) return;
    FInBarUpdate = true;
    // The widget rectangle inside the border, before any bar takes room.
    const QRect base = rect().adjusted(FBorderSingle ? 1 : 0, FBorderSingle ? 1 : 0, FBorderSingle ? -1 : 0,
                                       FBorderSingle ? -1 : 0);
    // The full width: the root column plus one column for each level below it.
    const int wide = FM.ColumnWidth * FMaxLevel + FM.RootWidth;
    const int lastRow = FLastVisible ? FLastVisible->FRowIndex : 0;
    // The two bars take room from each other: settle which are shown first.
    bool v = lastRow > base.height() / FM.RowHeight;
    // Example: height 300 and RowHeight 20 hold 15 rows, so lastRow 15 needs no vertical bar
    // alone; if the horizontal bar then shows, (300 - 12) / 20 = 14 and the vertical bar is needed
    // after all.
    bool h = wide > base.width() - (v ? BarThickness : 0);
    v = lastRow > (base.height() - (h ? BarThickness : 0)) / FM.RowHeight;
    FVScrollBar->setVisible(v);
    FHScrollBar->setVisible(h);
    const QRect client = ClientRect();
    // PageRows is taken again here because the client height depends on the bars just decided.
    FM.PageRows = client.height() / FM.RowHeight;
    FVScrollBar->setGeometry(base.right() - BarThickness + 1, base.top(), BarThickness, client.height());
    FHScrollBar->setGeometry(base.left(), base.bottom() - BarThickness + 1, client.width(), BarThickness);
    if (h) {
        FHScrollBar->SetPageSize(0);
        FHScrollBar->SetParams(FOffset.x(), 0, wide);
        FHScrollBar->SetPageSize(client.width());
        FHScrollBar->SetLargeChange(std::max(1, client.width()));
    } else {
        // Without a horizontal bar nothing can stay scrolled sideways.
        FOffset.setX(0);
    }
    if (v) {
        // ScrollToRow clamps against FVertRange, so it follows lastRow whether or not the bar
        // shows.
        FVertRange = lastRow;
        FVScrollBar->SetPageSize(0);
        FVScrollBar->SetParams(FOffset.y(), 0, lastRow);
        FVScrollBar->SetPageSize(std::max(1, FM.PageRows));
        FVScrollBar->SetLargeChange(std::max(1, FM.PageRows));
    } else {
        FVertRange = lastRow;
    }
    FInBarUpdate = false;
}

void TKVCustomFolderTreeView::Redraw()
{
    // Metrics first, since the bar layout divides by FM.RowHeight.
    CalculateParams();
    UpdateScrollRange();
    update();
}

void TKVCustomFolderTreeView::Paint()
{
    // The repaint subclasses can override; nothing is queued while items update or the view is
    // locked.
    if (FItems->GetUpdating() || FLocked) return;
    update();
}

void TKVCustomFolderTreeView::SetUserColumnWidth(int Value)
{
    const int v = KVNormalizeColumnWidth(Value);
    // A value that normalizes to the current width but differs from it still redraws.
    if (v == FUserColumnWidth && Value == FUserColumnWidth) return;
    FUserColumnWidth = v;
    Redraw();
}

void TKVCustomFolderTreeView::SetRootLabel(const QString &Value)
{
    FRootLabel = Value;
    // The label is drawn only under the backdrop letter, so no layout changes and a repaint is
    // enough.
    update();
}

void TKVCustomFolderTreeView::SetShowIcon(bool Value)
{
    if (FShowIcon == Value) return;
    FShowIcon = Value;
    update();
}

void TKVCustomFolderTreeView::SetBorderStyle(bool Single)
{
    if (FBorderSingle == Single) return;
    // The border changes the client rectangle, so metrics and bars are worked out again.
    FBorderSingle = Single;
    Redraw();
}

void TKVCustomFolderTreeView::ItemsChanged(TKVTreeItems *)
{
    if (!FItems->Root()) return;
    // Renumbers rows and refreshes FMaxLevel and FLastVisible before they are read below.
    KVNumberRows(*FItems, FMaxLevel, FLastVisible);
    // The top item may have gone with a deleted subtree: take it again from the top row.
    const int lastRow = FLastVisible->FRowIndex;
    // The top row is clamped so a full page fits: lastRow 40 with 15 page rows gives a top of at
    // most 26.
    int top = std::clamp(FOffset.y(), 0, std::max(0, lastRow - std::max(1, FM.PageRows) + 1));
    FTopItem = KVItemOnRow(*FItems, top);
    if (!FTopItem) {
        top = 0;
        FTopItem = FItems->Root();
    }
    FOffset.setY(top);
    Redraw();
}

void TKVCustomFolderTreeView::AlignFocused(TKVAlignMode Mode)
{
    if (!FItems->Root() || !FFocused) return;
    // KVAlignTop gives both the new top item and its row; both are stored so they stay in step.
    const TKVTreeTop top = KVAlignTop(*FItems, FFocused, Mode, FM.PageRows);
    FTopItem = top.Item;
    FOffset.setY(top.Row);
    if (FVScrollBar->isVisibleTo(this)) {
        FInBarUpdate = true;
        FVScrollBar->SetPosition(top.Row);
        FInBarUpdate = false;
    }
}

void TKVCustomFolderTreeView::FollowHorizontally()
{
    // KVFollowOffset picks the offset from the focused item's level and the client width.
    FOffset.setX(KVFollowOffset(FM, FFocused, FOffset.x(), ClientRect().width()));
    if (FHScrollBar->isVisibleTo(this)) {
        FInBarUpdate = true;
        FHScrollBar->SetPosition(FOffset.x());
        FInBarUpdate = false;
    }
}

void TKVCustomFolderTreeView::SetFocused(TKVTreeItem *Item)
{
    // Without a root every item pointer is cleared and listeners are still told of the change.
    if (!FItems->Root()) {
        FFocused = nullptr;
        FTopItem = nullptr;
        FLastVisible = nullptr;
        DoChange();
        return;
    }
    // A null item or the current focus changes nothing and sends no notice.
    if (!Item || Item == FFocused) return;
    FFocused = Item;
    if (!Item->GetIsVisible()) Item->MakeVisible();
    // The focus is centred vertically, then followed sideways, repainted and announced, in that
    // order.
    AlignFocused(amCenter);
    FollowHorizontally();
    Paint();
    DoChange();
}

void TKVCustomFolderTreeView::ScrollToRow(int Row)
{
    if (!FItems->Root()) return;
    // The same bound as in ItemsChanged: FVertRange 40 with 15 page rows allows rows 0 to 26.
    const int row = std::clamp(Row, 0, std::max(0, FVertRange - FM.PageRows + 1));
    if (row == FOffset.y()) return;
    TKVTreeItem *item = KVItemOnRow(*FItems, row);
    // A row without an item leaves the view where it was.
    if (!item) return;
    FTopItem = item;
    FOffset.setY(row);
    if (FVScrollBar->isVisibleTo(this)) {
        FInBarUpdate = true;
        FVScrollBar->SetPosition(row);
        FInBarUpdate = false;
    }
    Paint();
}

void TKVCustomFolderTreeView::ScrollToOffset(int X)
{
    if (X == FOffset.x()) return;
    // Negative offsets become 0; the upper bound is left to the callers, as the horizontal bar's
    // callback clamps first.
    FOffset.setX(std::max(0, X));
    Paint();
}

void TKVCustomFolderTreeView::GetItemPos(const TKVTreeItem *Item, int &X, int &Y) const
{
    // Coordinates are relative to the client area; rows above the top get a negative Y.
    Y = (Item->FRowIndex - FOffset.y()) * FM.RowHeight;
    X = KVItemX(FM, Item->FLevel, FOffset.x());
}

TKVTreeItem *TKVCustomFolderTreeView::GetItemAt(int X, int Y) const
{
    const QRect c = ClientRect();
    // Widget coordinates are made client-relative first; KVItemAt walks from FTopItem and gets
    // each name's width for the hit test.
    return KVItemAt(FTopItem, FOffset.y(), FM, FOffset.x(), X - c.left(), Y - c.top(),
                    [this](const TKVTreeItem *I) { return NameWidth(I); });
}

TKVTreeItem *TKVCustomFolderTreeView::GetButtonAt(int X, int Y) const
{
    const QRect c = ClientRect();
    return KVButtonAt(FTopItem, FOffset.y(), FM, FOffset.x(), X - c.left(), Y - c.top());
}

bool TKVCustomFolderTreeView::IsOpened(const TKVTreeItem *Item) const
{
    // Only the current drive's folder counts, and only when one is recorded and equals the item's
    // full path.
    const auto it = FDriveFolders.constFind(FDrive);
    return it != FDriveFolders.constEnd() && !it.value().isEmpty() && Item->GetFullPath() == it.value();
}

QRect TKVCustomFolderTreeView::RowRect(const TKVTreeItem *Item) const
{
    const QRect c = ClientRect();
    // A whole client-wide row in widget coordinates, as update() expects.
    return QRect(c.left(), c.top() + (Item->FRowIndex - FOffset.y()) * FM.RowHeight, c.width(), FM.RowHeight);
}

void TKVCustomFolderTreeView::DrawMoveItem(TKVTreeItem *Old, TKVTreeItem *New)
{
    // Only the two rows change; the backing store keeps the rest.
    if (FItems->GetUpdating() || FLocked) return;
    if (Old) update(RowRect(Old));
    if (New) update(RowRect(New));
}

void TKVCustomFolderTreeView::DoSelect()
{
    if (OnSelect) OnSelect(this);
}

void TKVCustomFolderTreeView::DoChange()
{
    if (OnChange) OnChange(this);
}

void TKVCustomFolderTreeView::resizeEvent(QResizeEvent *)
{
    // A new height changes the page rows and which bars fit.
    CalculateParams();
    UpdateScrollRange();
}

void TKVCustomFolderTreeView::changeEvent(QEvent *Event)
{
    // A new font changes the row height and the name widths FM is built from.
    if (Event->type() == QEvent::FontChange) Redraw();
    QWidget::changeEvent(Event);
}

// --- drawing ---------------------------------------------------------------------------------------

void TKVCustomFolderTreeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (FBorderSingle) {
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect c = ClientRect();
    TKVTreeItem *root = FItems->Root();
    // With any of these missing or the view busy, the client is just filled with the base colour.
    if (FItems->GetUpdating() || FLocked || !FTopItem || !FFocused || !root) {
        p.fillRect(c, palette().color(QPalette::Base));
        return;
    }
    // Clipping and translating let everything below use client coordinates.
    p.setClipRect(c);
    p.translate(c.topLeft());
    const int w = c.width();
    const int h = c.height();
    p.fillRect(QRect(0, 0, w, h), FColors->BackColor);

    // The drive letter behind the tree.
    const QColor faint = KVBackdropColor(FColors->BackColor);
    // The 100-point letter is right-aligned 20 pixels from the right and 6 down; the 30-point
    // label sits under it.
    QFont big = font();
    big.setPointSize(100);
    p.setFont(big);
    p.setPen(faint);
    const QString letter = backdropText(GetRootName());
    const QFontMetrics bm(big);
    p.drawText(QRect(0, 6, w - 20, bm.height()), Qt::AlignRight | Qt::AlignTop, letter);
    if (!FRootLabel.isEmpty()) {
        QFont label = font();
        label.setPointSize(30);
        p.setFont(label);
        p.drawText(QRect(0, 6 + bm.height(), w - 20, QFontMetrics(label).height()),
                   Qt::AlignRight | Qt::AlignTop, FRootLabel);
    }
    // Item text is drawn in the widget's own font again.
    p.setFont(font());

    // Lines coming down from ancestors above the top row.
    const int topRow = FOffset.y();
    const int rh = FM.RowHeight;
    p.setPen(FColors->LineColor);
    // Only from level 2 down can an ancestor's connector cross the top edge: each ancestor with a
    // next sibling below the top row gets a line from y 0 to the middle of that sibling's row, 8
    // pixels left of its column.
    if (FTopItem->FLevel >= 2) {
        for (const TKVTreeItem *a = FTopItem->FParent; a && a->FLevel >= 1; a = a->FParent) {
            const TKVTreeItem *s = a->FNextSibling;
            if (!s || s->FRowIndex <= topRow) continue;
            const int x = KVItemX(FM, a->FLevel, FOffset.x()) - 8;
            p.drawLine(x, 0, x, std::min(h, (s->FRowIndex - topRow) * rh + rh / 2));
        }
    }
    // Walks visible items from the top and stops past PageRows, so a partly shown last row is
    // drawn too.
    for (TKVTreeItem *i = FTopItem; i && i->FRowIndex - topRow <= FM.PageRows;
         i = TKVTreeItems::NextVisible(i)) {
        int x, y;
        GetItemPos(i, x, y);
        DrawItem(p, x, y, i);
    }
}

void TKVCustomFolderTreeView::DrawItem(QPainter &P, int X, int Y, TKVTreeItem *Item)
{
    const int half = FM.RowHeight / 2;
    const bool isRoot = !Item->FParent;
    const bool hasChildren = Item->FFirstChild != nullptr;
    const bool open = Item->FExpanded && hasChildren;
    // A folder never read may have sub-folders: it gets a button that opens (and reads) it.
    const bool button = hasChildren || Item->FUnscanned;
    P.setPen(FColors->LineColor);
    if (!isRoot) {
        // A first child shares its parent's row, so only later children get the stub up to the
        // sibling line above.
        if (!Item->IsFirstChild()) P.drawLine(X - 8, Y + half, X - 8, Y);
        // A first child without a button reaches 13 pixels left to join its parent's line on the
        // same row.
        P.drawLine(X - 1, Y + half, Item->IsFirstChild() && !button ? X - 13 : X - 8, Y + half);
        if (const TKVTreeItem *s = Item->FNextSibling)
            P.drawLine(X - 8, Y + half, X - 8, Y + (s->FRowIndex - Item->FRowIndex) * FM.RowHeight + 1);
        // The 9-pixel box is centred: RowHeight 19 gives (19 - 9) / 2 = 5.
        if (button) drawButton(P, X - 12, Y + (FM.RowHeight - 9) / 2, open);
        // An open item's line runs right to its first child on the same row.
        if (open) P.drawLine(X + 24, Y + half, X + FM.ItemWidth, Y + half);
    }
    const QFontMetrics fm = P.fontMetrics();
    QString text = ItemText(Item);
    // An open item shares its row with its child column, so its text is cut to the column width
    // less 24 pixels with an icon or 8 without.
    if (open)
        text = KVCutTreeName(text, FM.ItemWidth - (FShowIcon ? 24 : 8),
                             [&fm](const QString &S) { return fm.horizontalAdvance(S); });
    // The text box is only as wide as the text, so the fill hides lines behind the text and
    // nothing else.
    QRect tr(X + (FShowIcon ? 18 : 2), Y + 1, fm.horizontalAdvance(text) + 1, FM.RowHeight - 2);
    if (isRoot) tr.translate(2, 0);
    const bool focused = Item == FFocused;
    const bool opened = IsOpened(Item);
    const int iconY = Y + (FM.RowHeight - 16) / 2;
    if (FShowIcon) {
        const QColor black(0, 0, 0);
        // The root shows its drive's image; the focused icon is blended half with black.
        const QIcon icon = treeIcon(isRoot ? driveImage(FDriveType) : imgDir, style());
        drawIcon(P, icon, isRoot ? X + 2 : X, iconY, focused ? &black : nullptr);
    }
    if (!focused) {
        P.fillRect(tr, FColors->BackColor);
        P.setPen(opened ? FColors->OpenedColor : FColors->ForeColor);
        P.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    // The focused box is filled in the opened colour when it is the drive's current folder, else
    // in the focus colour, with text in the back colour and a darker frame.
    P.fillRect(tr, opened ? FColors->OpenedColor : FColors->FocusedColor);
    P.setPen(FColors->BackColor);
    P.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    P.setPen(KVFocusFrameColor(FColors->FocusedColor));
    P.setBrush(Qt::NoBrush);
    P.drawRect(QRect(tr.left() - 1, Y, tr.width() + 1, FM.RowHeight - 1));
    if (isRoot) return;
    // The ancestors on other rows, repeated faintly on the focused row.
    for (const TKVTreeItem *a = Item->FParent; a; a = a->FParent) {
        // Ancestors on the focused row are already drawn there.
        if (a->FRowIndex == Item->FRowIndex) continue;
        const int ax = KVItemX(FM, a->FLevel, FOffset.x());
        QRect r;
        if (a->FParent) {
            if (FShowIcon) {
                const QColor back = FColors->BackColor;
                drawIcon(P, treeIcon(imgDir, style()), ax, iconY, &back);
            }
            // Folder columns end 6 pixels short of ItemWidth; the root column below uses RootWidth
            // less 16.
            r = QRect(QPoint(ax + (FShowIcon ? 16 : 2), Y + 1),
                      QPoint(ax + FM.ItemWidth - 6, Y + FM.RowHeight - 2));
        } else {
            r = QRect(QPoint(ax + (FShowIcon ? 18 : 2), Y + 1),
                      QPoint(ax + FM.RootWidth - 16, Y + FM.RowHeight - 2));
        }
        // A column too narrow for its text gives a non-positive width and is skipped.
        if (r.width() <= 0) continue;
        P.fillRect(r, FColors->BackColor);
        P.setPen(FColors->HintColor);
        P.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ItemText(a));
    }
}
