/*
 * Draws a folder path as a bar of clickable levels with a divider after each, and keeps it fitted
 * to the widget width. KVSplitPathLevels cuts the path into levels, KVPathOfLevel joins them back,
 * and KVFitPathLevels narrows their display widths through ShrinkLevels when space runs short.
 * TKVPathLabel caches those widths with the width they were fitted for; every hit test and the
 * paint read them through Widths(), which refits when stale. Mouse moves track a hot level and
 * divider, a press on a divider opens a menu the owner fills, and a release over the pressed level
 * reports its path.
 */
#include "controls/KVPathLabel.h"
#include "controls/KVImageUtils.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <climits>

namespace {

const QChar Slash = QLatin1Char('/');

// Fills the 4-connected area of Target's colour that holds Seed with Fill.
void FloodFillSurface(QImage &Image, QPoint Seed, QRgb Fill)
{
    // A seed outside the image is ignored, and one already in the fill colour returns at once:
    // filled pixels would still match the target and the loop would never end.
    if (!Image.rect().contains(Seed)) return;
    const QRgb target = Image.pixel(Seed);
    if (target == Fill) return;
    std::vector<QPoint> stack{Seed};
    while (!stack.empty()) {
        const QPoint pt = stack.back();
        stack.pop_back();
        // Pixels are read as 32-bit QRgb values, which fits the ARGB32 buffer paintEvent passes
        // in.
        QRgb *row = reinterpret_cast<QRgb *>(Image.scanLine(pt.y()));
        if (row[pt.x()] != target) continue;
        int l = pt.x();
        while (l > 0 && row[l - 1] == target)
            --l;
        int r = pt.x();
        while (r + 1 < Image.width() && row[r + 1] == target)
            ++r;
        for (int x = l; x <= r; ++x)
            row[x] = Fill;
        // For the rows above and below, only the leftmost pixel of each target run inside l..r is
        // pushed: if x = 3, 4 and 6 match, seeds go in at 3 and 6.
        for (int dy : {-1, 1}) {
            const int y = pt.y() + dy;
            if (y < 0 || y >= Image.height()) continue;
            const QRgb *next = reinterpret_cast<const QRgb *>(Image.constScanLine(y));
            for (int x = l; x <= r; ++x)
                if (next[x] == target && (x == l || next[x - 1] != target)) stack.push_back(QPoint(x, y));
        }
    }
}

QColor WithAlpha(QColor Color, int Alpha)
{
    Color.setAlpha(Alpha);
    return Color;
}

} // namespace

// Local "/usr/lib" gives "/", "usr", "lib"; remote "/home/x" gives "home", "x"; "a/b/" gives "a",
// "b". An empty path gives no levels.
QStringList KVSplitPathLevels(const QString &Path, TKVPathKind Kind)
{
    QStringList levels;
    if (Path.isEmpty()) return levels;
    int scan;
    if (Kind == pkLocal && Path.startsWith(Slash)) {
        // The root is a level of its own, and its "/" also starts the next level.
        levels.append(QString(Slash));
        scan = 0;
    } else {
        // The first level ends at the first divider after the first character.
        int end = Path.indexOf(Slash, 1);
        if (end < 0) end = Path.size();
        QString first = Path.left(end);
        if (Kind == pkRemote && first.startsWith(Slash)) first.remove(0, 1);
        levels.append(first);
        scan = end;
    }
    // Every divider starts a level running to the next one; a divider at the very end adds none.
    while (scan < Path.size()) {
        if (scan == Path.size() - 1) break;
        int next = Path.indexOf(Slash, scan + 1);
        if (next < 0) next = Path.size();
        levels.append(Path.mid(scan + 1, next - scan - 1));
        scan = next;
    }
    return levels;
}

// Joins levels 0 to Index with "/", but adds none after a local root level: "/", "usr", "lib" at
// Index 2 gives "/usr/lib". An Index out of range gives an empty string.
QString KVPathOfLevel(const QStringList &Levels, int Index, TKVPathKind Kind)
{
    if (Index < 0 || Index >= Levels.size()) return QString();
    QString result = Levels[0];
    const bool rooted = Kind == pkLocal && Levels[0] == QString(Slash);
    for (int i = 1; i <= Index; ++i) {
        if (!(i == 1 && rooted)) result += Slash;
        result += Levels[i];
    }
    return result;
}

namespace {
// Takes Excess pixels from the given levels, always from the widest one above its floor, so the
// levels end as equal as their floors allow. Returns what could not be taken.
int ShrinkLevels(std::vector<TKVPathLevelWidth> &W, const std::vector<int> &Levels, int Floor, int Excess)
{
    while (Excess > 0) {
        int top = Floor;
        for (int i : Levels)
            top = std::max(top, W[i].Display);
        // When every level is at its floor, nothing more can be taken and the rest is returned.
        if (top <= Floor) break;
        int next = Floor;
        std::vector<int> widest;
        for (int i : Levels) {
            if (W[i].Display == top)
                widest.push_back(i);
            else
                next = std::max(next, W[i].Display);
        }
        // The widest levels step down together, at most to the next width below them.
        const int k = int(widest.size());
        // Levels 50, 30, 30, floor 10, Excess 25: the first step takes 20 from level 0 alone,
        // leaving 5; then all three are at 30, the step is ceil(5/3) = 2, and they end at 28, 28
        // and 29.
        const int step = std::min(top - next, (Excess + k - 1) / k);
        for (int i : widest) {
            const int take = std::min(step, Excess);
            W[i].Display -= take;
            Excess -= take;
        }
    }
    return Excess;
}
} // namespace

std::vector<TKVPathLevelWidth> KVFitPathLevels(const QStringList &Levels, int Avail,
                                               const TKVTextWidthFunc &TextWidth)
{
    const int n = Levels.size();
    std::vector<TKVPathLevelWidth> w;
    w.reserve(n);
    // n + 1 dividers are counted: one before the first level and one after each level, as the
    // paint lays them out.
    int need = TKVPathLabel::DividerWidth * (n + 1);
    for (const QString &level : Levels) {
        // Each level gets 4 pixels beyond its text; both widths of the entry start there.
        const int tw = TextWidth(level) + 4;
        w.push_back({tw, tw});
        need += tw;
    }
    int excess = need - std::max(Avail, 0);
    if (n == 0 || excess <= 0) return w;
    // Narrowing order: the middle levels down to an ellipsis, then the first level, then the middle
    // levels and the first to nothing; the last level, the folder shown, keeps its name longest.
    const int ellipsis = TextWidth(QStringLiteral("...")) + 4;
    std::vector<int> middle;
    for (int i = 1; i < n - 1; ++i)
        middle.push_back(i);
    const std::vector<int> first{0};
    // With a single level there is no first or middle level to narrow; it is the last one and only
    // shrinks below.
    if (n >= 2) {
        excess = ShrinkLevels(w, middle, ellipsis, excess);
        excess = ShrinkLevels(w, first, ellipsis, excess);
        excess = ShrinkLevels(w, middle, 0, excess);
        excess = ShrinkLevels(w, first, 0, excess);
    }
    // Whatever the last level cannot give up is dropped, so the levels can still need more than
    // Avail.
    ShrinkLevels(w, {n - 1}, 0, excess);
    return w;
}

TKVPathLabel::TKVPathLabel(QWidget *Owner)
    : QWidget(Owner), FMenu(new QMenu(this)), FColor(palette().color(QPalette::Window)),
      FFontColor(palette().color(QPalette::WindowText))
{
    // The current folder reads on a dark palette too until the owner gives its colour.
    FLastFolderColor = FFontColor;
    // Mouse tracking makes mouseMoveEvent arrive without a button held, which the hot level and
    // tooltip need.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width(), 20);
    // The folder menu's own look: white items, grey when selected.
    FMenu->setStyleSheet("QMenu { background: white; color: rgb(10,10,10); }"
                         "QMenu::item:selected { background: gray; color: white; }");
}

TKVPathLabel::~TKVPathLabel() = default;

// The path is rebuilt from all levels rather than read from the text last set.
QString TKVPathLabel::Path() const
{
    return PathOfLevel(FLevels.size() - 1);
}

void TKVPathLabel::SetPath(const QString &Value)
{
    // The old path's menu actions and hot and pressed indexes would point at levels that no longer
    // exist, so they are dropped before the levels change.
    FMenu->clear();
    FText = Value;
    FLevels = KVSplitPathLevels(Value, FKind);
    FWidths.clear();
    FHotIndex = FHotDivider = FPressedIndex = -1;
    Redraw(true);
}

void TKVPathLabel::SetPath(const QString &Value, TKVPathKind Kind)
{
    FKind = Kind;
    SetPath(Value);
}

void TKVPathLabel::SetPathKind(TKVPathKind Value)
{
    if (Value == FKind) return;
    SetPath(FText, Value);
}

int TKVPathLabel::DisplayWidth(int Index) const
{
    const auto &w = Widths();
    return Index >= 0 && Index < int(w.size()) ? w[Index].Display : 0;
}

int TKVPathLabel::TextWidth(const QString &Text) const
{
    return fontMetrics().horizontalAdvance(Text);
}

int TKVPathLabel::HeaderWidth() const
{
    int w = 0;
    if (FShowHeaderImage) w += FHeaderImage.width();
    if (FShowHeaderText) w += TextWidth(FHeaderText) + 4;
    return w;
}

// Header, divider 0, then each earlier level plus its divider: level 2 starts at header + D + w0 +
// D + w1 + D, with D the divider width.
int TKVPathLabel::LevelLeft(int Index) const
{
    const auto &w = Widths();
    int x = HeaderWidth() + DividerWidth;
    for (int i = 0; i < Index && i < int(w.size()); ++i)
        x += w[i].Display + DividerWidth;
    return x;
}

int TKVPathLabel::DividerLeft(int Index) const
{
    return Index == 0 ? HeaderWidth() : LevelLeft(Index - 1) + DisplayWidth(Index - 1);
}

int TKVPathLabel::GetFolderIndexAt(int X, int) const
{
    const auto &w = Widths();
    for (int i = 0; i < int(w.size()); ++i) {
        const int left = LevelLeft(i);
        // A level owns (left, left + Display]: its left edge belongs to the divider before it. Y
        // is not looked at.
        if (X > left && X <= left + w[i].Display) return i;
    }
    return -1;
}

int TKVPathLabel::GetDividerIndexAt(int X, int) const
{
    if (FLevels.isEmpty()) return -1;
    const int h = HeaderWidth();
    // Divider 0 spans the open range after the header; the divider after level i is returned as i
    // + 1, so the last level's divider is FLevels.size().
    if (X > h && X < h + DividerWidth) return 0;
    const auto &w = Widths();
    for (int i = 0; i < int(w.size()); ++i) {
        const int left = LevelLeft(i) + w[i].Display;
        if (X > left && X <= left + DividerWidth) return i + 1;
    }
    return -1;
}

void TKVPathLabel::AdjustBounds()
{
    if (!FAutoSize) return;
    // The natural width counts each level as its text plus 20 pixels; the height is the "Ag" text
    // height plus 6.
    int w = HeaderWidth() + DividerWidth;
    for (const QString &level : FLevels)
        w += TextWidth(level) + 20;
    resize(w, fontMetrics().boundingRect("Ag").height() + 6);
}

void TKVPathLabel::UpdateDisplayInfo() const
{
    const auto measure = [this](const QString &S) { return TextWidth(S); };
    FFitWidth = width();
    // Fitted to the width the bar has: an auto-sized bar has just grown to its texts, but an owner
    // that lays it out may set a narrower width afterwards.
    FWidths = KVFitPathLevels(FLevels, width() - HeaderWidth(), measure);
}

const std::vector<TKVPathLevelWidth> &TKVPathLabel::Widths() const
{
    // Refits when the widget width or the level count differs from the last fit, so hit tests made
    // before a resizeEvent still see the current size.
    if (FFitWidth != width() || FWidths.size() != size_t(FLevels.size())) UpdateDisplayInfo();
    return FWidths;
}

void TKVPathLabel::Redraw(bool Remeasure)
{
    if (Remeasure) {
        AdjustBounds();
        UpdateDisplayInfo();
    }
    update();
}

void TKVPathLabel::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // A pane that grows or shrinks refits its levels.
    UpdateDisplayInfo();
}

void TKVPathLabel::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // A new font changes every text width, so the bar is resized and refitted.
    if (Event->type() == QEvent::FontChange) Redraw(true);
}

void TKVPathLabel::paintEvent(QPaintEvent *)
{
    QPainter screen(this);
    if (FLevels.isEmpty()) {
        // With no levels only the background is filled, and only when not transparent.
        if (!FTransparent) screen.fillRect(rect(), FColor);
        return;
    }
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32)) return;
    FBuffer.fill(FColor);
    const int h = height();
    const QFontMetrics fm = fontMetrics();
    const int th = fm.boundingRect("Ag").height();
    // Places the text height th in the bar height h: with h = 20 and th = 14, tlCenter gives top 3
    // and tlBottom 6.
    const int top = FLayout == tlTop ? 0 : FLayout == tlCenter ? (h - th) / 2 : h - th;
    int x = 0;
    {
        QPainter p(&FBuffer);
        p.setFont(font());
        if (FShowHeaderImage) {
            if (!FHeaderImage.isNull()) p.drawImage(0, 0, FHeaderImage);
            x += FHeaderImage.width();
        }
        if (FShowHeaderText) {
            // The header text is elided to what is left of the widget, but x still moves by its
            // full width plus 4, as HeaderWidth counts it.
            const int tw = TextWidth(FHeaderText) + 4;
            p.setPen(FFontColor);
            p.drawText(QRect(x + 2, top, std::max(width() - x - 2, 0), h - top),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       fm.elidedText(FHeaderText, Qt::ElideRight, std::max(width() - x - 2, 0)));
            x += tw;
        }
        // Divider 0: a small downward triangle.
        const QColor triColor = FHotDivider == 0 ? FHighlightColor : FDividerColor;
        const int triTop = top + (th - 4) / 2 + 2;
        // Rows of 7, 5, 3 and 1 pixels, each starting one pixel further right, form a downward
        // triangle; triTop sets it near the middle of the text height, 2 pixels lower.
        for (int row = 0; row < 4; ++row)
            p.fillRect(QRect(x + 4 + row, triTop + row, 7 - 2 * row, 1), triColor);
        x += DividerWidth;
    }

    const int last = FLevels.size() - 1;
    const auto &fitted = Widths();
    for (int i = 0; i <= last && i < int(fitted.size()); ++i) {
        const int e = x + fitted[i].Display;
        {
            QPainter p(&FBuffer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(WithAlpha(FDividerColor, 144));
            // The chevron after the level: two lines from the top and bottom edges meeting at mid
            // height 10 pixels past e, in the divider colour at alpha 144.
            p.drawLine(QPointF(e + 2, 0), QPointF(e + 10, h / 2 + 1));
            p.drawLine(QPointF(e + 2, h), QPointF(e + 10, h / 2));
        }
        // This level's chevron and the previous one are already drawn and bound the fill, and the
        // text comes after so its pixels do not split the area; the edges are then drawn again one
        // pixel left in the focus colour.
        if (i == FHotIndex) {
            // The fill works on device pixels.
            FloodFillSurface(FBuffer, (QPointF(e - 4, 1) * FBuffer.devicePixelRatio()).toPoint(),
                             FFocusBackColor.rgb());
            QPainter p(&FBuffer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(WithAlpha(FFocusBackColor, 204));
            if (i != last) {
                p.drawLine(QPointF(e + 1, 0), QPointF(e + 9, h / 2 + 1));
                p.drawLine(QPointF(e + 1, h), QPointF(e + 9, h / 2));
            }
            if (i != 0) {
                p.drawLine(QPointF(x - 13, 0), QPointF(x - 5, h / 2 + 1));
                p.drawLine(QPointF(x - 13, h), QPointF(x - 5, h / 2));
            }
        }
        QPainter p(&FBuffer);
        p.setFont(font());
        p.setPen(i == last ? FLastFolderColor : i == FHotIndex ? FHighlightColor : FFontColor);
        // A pressed level's text moves one pixel right and down, except the last level.
        const int shift = (i == FPressedIndex && i != last) ? 1 : 0;
        // The text gets the level's width minus its 2-pixel left inset and is elided to it.
        const int textW = e - (x + 2);
        if (textW > 0)
            p.drawText(QRect(x + 2 + shift, top + shift, textW, h - top),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       fm.elidedText(FLevels[i], Qt::ElideRight, textW));
        x = e + DividerWidth;
    }
    screen.drawImage(0, 0, FBuffer);
}

void TKVPathLabel::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    bool changed = false;
    const int level = GetFolderIndexAt(pt.x(), pt.y());
    if (level != FHotIndex) {
        FHotIndex = level;
        // The tooltip shows the hot level's whole path at once at the pointer, and hides when no
        // level is hot.
        const QString hint = level >= 0 ? PathOfLevel(level) : QString();
        setToolTip(hint);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Event->globalPosition().toPoint(), hint, this);
        changed = true;
    }
    const int divider = GetDividerIndexAt(pt.x(), pt.y());
    if (divider != FHotDivider) {
        FHotDivider = divider;
        changed = true;
    }
    if (changed) update();
    QWidget::mouseMoveEvent(Event);
}

void TKVPathLabel::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    int divider = -1;
    // Only the left button moves the hot and pressed indexes; any other button still reaches
    // OnMouseDown, with divider left at -1 so no menu opens.
    if (Event->button() == Qt::LeftButton) {
        // The press is where the pointer is, whether a move came before it or not: the owner
        // tells a level or a divider from the empty part by the hot indexes.
        divider = GetDividerIndexAt(pt.x(), pt.y());
        const int level = GetFolderIndexAt(pt.x(), pt.y());
        if (level != FHotIndex || divider != FHotDivider || level != FPressedIndex) update();
        FHotIndex = level;
        FHotDivider = divider;
        FPressedIndex = level;
    }
    // The owner hears of the press before a divider's menu runs: a folder picked there changes the
    // path, and with it every level and divider, so afterwards the press would seem to have hit
    // the empty part.
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), pt.x(), pt.y());
    // The click that closes a divider's menu must not open the same menu again.
    if (divider != -1 && divider != FDropDownIndex) {
        FDropDownIndex = divider;
        FMenuOpen = true;
        // QMenu::exec runs its own event loop until the menu closes, so a press arriving meanwhile
        // still finds FDropDownIndex and FMenuOpen set.
        DropDownMenu(divider);
        FDropDownIndex = -1;
        FMenuOpen = false;
    }
}

void TKVPathLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    // A click needs the release over the level that was pressed; FPressedIndex is cleared first so
    // the repaint and any path change start from an unpressed bar.
    if (Event->button() != Qt::LeftButton || FPressedIndex < 0) return;
    const QPoint pt = Event->position().toPoint();
    const int pressed = FPressedIndex;
    FPressedIndex = -1;
    update();
    if (GetFolderIndexAt(pt.x(), pt.y()) == pressed) DoPathClick(PathOfLevel(pressed));
}

void TKVPathLabel::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FHotIndex = -1;
    FHotDivider = -1;
    update();
}

void TKVPathLabel::contextMenuEvent(QContextMenuEvent *Event)
{
    bool handled = false;
    if (OnContextPopup) OnContextPopup(this, Event->pos(), handled);
    if (!handled) QWidget::contextMenuEvent(Event);
}

void TKVPathLabel::DoPathClick(const QString &APath)
{
    if (OnPathClick) OnPathClick(this, APath);
}

QMenu *TKVPathLabel::FillDropDownMenu(int AIndex)
{
    // Accepts divider indexes 0 to FLevels.size(), one per divider; without OnGetDropDownList the
    // menu comes back empty but not null.
    if (Path().isEmpty() || AIndex < 0 || AIndex > FLevels.size()) return nullptr;
    FMenu->clear();
    TKVPathMenuList list;
    if (OnGetDropDownList) {
        // The folder left of the divider; divider 0 asks with the first level.
        const QString p = PathOfLevel(AIndex == 0 ? 0 : AIndex - 1);
        OnGetDropDownList(this, AIndex, p, list);
    }
    for (const TKVPathMenuItem &item : list) {
        // "&" in a name is shown, not taken as the item's key.
        QAction *action =
            FMenu->addAction(item.Icon, QString(item.Caption).replace(u'&', QStringLiteral("&&")));
        // The item is captured by value, so the action keeps its caption and path after list is
        // gone; an item without a path lets MenuClick build one.
        connect(action, &QAction::triggered, this, [this, AIndex, item]() {
            if (item.Path.isEmpty())
                MenuClick(AIndex, item.Caption);
            else
                DoPathClick(item.Path);
        });
    }
    return FMenu;
}

void TKVPathLabel::DropDownMenu(int AIndex)
{
    QMenu *menu = FillDropDownMenu(AIndex);
    if (!menu) return;
    const int x = AIndex == 0 ? 0 : DividerLeft(AIndex);
    menu->exec(mapToGlobal(QPoint(x, height())));
}

void TKVPathLabel::MenuClick(int AIndex, const QString &Caption)
{
    if (AIndex == 0) {
        DoPathClick(Caption);
        return;
    }
    QString chosen = PathOfLevel(AIndex - 1);
    // If level AIndex - 1 gives "/usr" and Divider() is "/", caption "lib" gives "/usr/lib"; a
    // path already ending in the divider, such as a root, gets none added.
    if (!chosen.isEmpty() && !chosen.endsWith(Divider())) chosen += Divider();
    DoPathClick(chosen + Caption);
}

void TKVPathLabel::SetColor(const QColor &Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TKVPathLabel::SetFontColor(const QColor &Value)
{
    if (Value == FFontColor) return;
    FFontColor = Value;
    update();
}

void TKVPathLabel::SetDividerColor(const QColor &Value)
{
    if (Value == FDividerColor) return;
    FDividerColor = Value;
    update();
}

void TKVPathLabel::SetHighlightColor(const QColor &Value)
{
    if (Value == FHighlightColor) return;
    FHighlightColor = Value;
    update();
}

void TKVPathLabel::SetLastFolderColor(const QColor &Value)
{
    if (Value == FLastFolderColor) return;
    FLastFolderColor = Value;
    update();
}

void TKVPathLabel::SetFocusBackColor(const QColor &Value)
{
    if (Value == FFocusBackColor) return;
    FFocusBackColor = Value;
    update();
}

void TKVPathLabel::SetLayout(TTextLayout Value)
{
    if (Value == FLayout) return;
    FLayout = Value;
    update();
}

void TKVPathLabel::SetTransparent(bool Value)
{
    if (Value == FTransparent) return;
    FTransparent = Value;
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    update();
}

void TKVPathLabel::SetAntiAlias(bool Value)
{
    if (Value == FAntiAlias) return;
    FAntiAlias = Value;
    update();
}

void TKVPathLabel::SetShowHeaderText(bool Value)
{
    if (Value == FShowHeaderText) return;
    FShowHeaderText = Value;
    // Header changes move every level and divider, so the bar is resized and refitted.
    Redraw(true);
}

void TKVPathLabel::SetShowHeaderImage(bool Value)
{
    if (Value == FShowHeaderImage) return;
    FShowHeaderImage = Value;
    Redraw(true);
}

void TKVPathLabel::SetHeaderText(const QString &Value)
{
    if (Value == FHeaderText) return;
    FHeaderText = Value;
    Redraw(true);
}

void TKVPathLabel::SetHeaderImage(const QImage &Value)
{
    FHeaderImage = Value;
    Redraw(true);
}

void TKVPathLabel::SetAutoSize(bool Value)
{
    if (Value == FAutoSize) return;
    FAutoSize = Value;
    Redraw(true);
}
