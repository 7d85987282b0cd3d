/*
 * Paints a row of key buttons into the off-screen image FBitmap and then copies it to the widget
 * in one draw. The background comes from OnDrawBackground, from a plain fill with three shaded top
 * rows, or from FBackImage tiled; after that each item is drawn by DrawItem inside the rectangle
 * from ItemRect. Mouse moves update FHotIndex and the grip cursor. A press stores FDownIndex, and
 * a release fires DoClick only over that same item. Each setter stores its value and schedules a
 * repaint.
 */
#include "controls/KVButtonBar.h"
#include "controls/KVImageUtils.h"

#include "shell/KVTextUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
// A colour darkened by a fraction, each channel truncated.
QColor Darker(const QColor &C, double Fraction)
{
    // With Fraction 0.1 a channel of 200 becomes 180; with 0.06 a channel of 15 becomes 14.1,
    // truncated to 14.
    auto d = [Fraction](int V) { return int(V - V * Fraction); };
    return QColor(d(C.red()), d(C.green()), d(C.blue()));
}
} // namespace

TKVButtonBar::TKVButtonBar(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Button))
{
    // Only the height is set; the width is kept.
    resize(width(), 19);
    // Tracking delivers moves with no button held, so the hot item follows the mouse.
    setMouseTracking(true);
    // Every pixel is covered by FBitmap, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKVButtonBar::SetItems(const QStringList &Value)
{
    FItems = Value;
    // Disabled indexes refer to the old items, so every new item starts enabled.
    FDisabledItems.clear();
    // A hot or pressed index past the new end is dropped, so it cannot point at a missing item.
    if (FHotIndex >= FItems.size()) FHotIndex = -1;
    if (FDownIndex >= FItems.size()) FDownIndex = -1;
    DoItemsChange();
    update();
}

void TKVButtonBar::SetText(const QString &Text)
{
    if (Text.isEmpty()) return;
    SetItems(Korvabine::KVSplitLines(Text));
}

void TKVButtonBar::SetItemEnabled(int Index, bool Enabled)
{
    // Indexes out of range and calls that change nothing are ignored.
    if (Index < 0 || Index >= FItems.size() || Enabled == ItemEnabled(Index)) return;
    if (Enabled)
        FDisabledItems.remove(Index);
    else
        FDisabledItems.insert(Index);
    // A disabled item loses its hot and pressed state, so its pending release fires no click.
    if (!Enabled && FHotIndex == Index) FHotIndex = -1;
    if (!Enabled && FDownIndex == Index) FDownIndex = -1;
    update();
}

void TKVButtonBar::SetHeadColor(const QColor &Value)
{
    if (FHeadColor == Value) return;
    FHeadColor = Value;
    update();
}

void TKVButtonBar::SetHotColor(const QColor &Value)
{
    if (FHotColor == Value) return;
    FHotColor = Value;
    update();
}

void TKVButtonBar::SetSizeGrip(bool Value)
{
    if (FSizeGrip == Value) return;
    FSizeGrip = Value;
    update();
}

void TKVButtonBar::SetShowDivider(bool Value)
{
    if (FShowDivider == Value) return;
    FShowDivider = Value;
    update();
}

void TKVButtonBar::SetBackImage(const QImage &Value)
{
    FBackImage = Value;
    update();
}

void TKVButtonBar::SetDividerImage(const QImage &Value)
{
    FDividerImage = Value;
    update();
}

void TKVButtonBar::SetDrawDefBack(bool Value)
{
    if (FDrawDefBack == Value) return;
    FDrawDefBack = Value;
    update();
}

void TKVButtonBar::SetDrawHeader(bool Value)
{
    if (FDrawHeader == Value) return;
    FDrawHeader = Value;
    update();
}

void TKVButtonBar::SetColor(const QColor &Value)
{
    if (FColor == Value) return;
    FColor = Value;
    update();
}

int TKVButtonBar::ItemWidth() const
{
    // The grip's GripWidth is taken off the width the items share.
    const int w = width() - (FSizeGrip ? GripWidth : 0);
    // Integer division: a width of 400 with the grip leaves 382, and 4 items get 95 each, with 2
    // pixels left over.
    return FItems.isEmpty() ? w : w / int(FItems.size());
}

QRect TKVButtonBar::ItemRect(int Index) const
{
    const int w = ItemWidth();
    const int left = Index * w;
    // Each item stops 2 pixels short of the next. The last item runs to the grip or the edge and
    // takes up the remainder: with w = 95, item 0 spans 0 to 93 and item 3 spans 285 to 382.
    int right = (Index + 1) * w - 2;
    if (Index == FItems.size() - 1) right = width() - (FSizeGrip ? GripWidth : 0);
    return QRect(left, 1, right - left, height() - 1);
}

int TKVButtonBar::GetItemAt(int X, int Y) const
{
    // The first item that contains the point wins; the gaps between items give -1.
    for (int i = 0; i < FItems.size(); ++i)
        if (ItemRect(i).contains(X, Y)) return i;
    return -1;
}

void TKVButtonBar::TileBack(QPainter &Canvas, int Left, int Right) const
{
    const int w = FBackImage.width();
    // A null image has width 0, which would keep the loop below from advancing, so nothing is
    // drawn.
    if (w <= 0) return;
    // The last tile is pulled left so it ends at Right: with w = 30 and Right = 100, tiles fall at
    // 0, 30, 60 and 70.
    for (int x = Left; x < Right; x += w)
        Canvas.drawImage(x + w > Right ? Right - w : x, 0, FBackImage);
}

void TKVButtonBar::paintEvent(QPaintEvent *)
{
    // When the buffer cannot be fitted to the widget, nothing is painted.
    if (!KVFitBuffer(FBitmap, this, QImage::Format_ARGB32_Premultiplied)) return;
    {
        QPainter canvas(&FBitmap);
        canvas.setFont(font());
        const QRect rect(0, 0, width(), height());
        if (OnDrawBackground) {
            OnDrawBackground(this, canvas, rect);
        } else if (FBackImage.isNull()) {
            canvas.fillRect(rect, FColor);
            if (FDrawDefBack) {
                const QColor face = palette().color(QPalette::Button);
                // The top three rows are darkened by 10, 6 and 3 percent of the button face
                // colour.
                const double shades[] = {0.1, 0.06, 0.03};
                for (int y = 0; y < 3; ++y) {
                    canvas.setPen(Darker(face, shades[y]));
                    canvas.drawLine(0, y, width() - 1, y);
                }
            }
        } else {
            TileBack(canvas, 0, width());
        }
        for (int i = 0; i < FItems.size(); ++i)
            DrawItem(canvas, i, ItemRect(i), i == FHotIndex);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, FBitmap);
}

void TKVButtonBar::DrawItem(QPainter &Canvas, int Index, QRect Rect, bool Hot)
{
    if (Index < 0 || Index >= FItems.size()) return;
    const QString &line = FItems[Index];
    // The line splits at its first "=": "F3=View" gives the key "F3" and the caption "View"; a
    // line with no "=" gives both empty.
    const qsizetype eq = line.indexOf('=');
    const QString key = eq < 0 ? QString() : line.left(eq);
    QString caption = eq < 0 ? QString() : line.mid(eq + 1);
    // Working edges, right and bottom exclusive.
    int l = Rect.left(), t = Rect.top(), r = Rect.left() + Rect.width(), b = Rect.top() + Rect.height();

    Canvas.save();
    if (FBackImage.isNull()) {
        Canvas.fillRect(QRect(l, t, r - l, b - t), FColor);
        // The caption area starts below the two top shaded rows.
        if (FDrawDefBack) t += 2;
    } else {
        // The extra 2 pixels also cover the gap after the item.
        TileBack(Canvas, l, r + 2);
    }
    // OnDrawItem replaces everything below, including the divider and the size grip, and gets the
    // rect after the top rows are skipped.
    if (OnDrawItem) {
        OnDrawItem(this, Canvas, Index, QRect(l, t, r - l, b - t), Hot, Index == FDownIndex);
        Canvas.restore();
        return;
    }
    const QFontMetrics fm(Canvas.font());
    b -= 1;
    l += 5;
    // A disabled item keeps its colours, faded, so that it reads on any skin.
    const auto faded = [&](QColor C) {
        // Disabled items keep 40 percent of their colour's alpha.
        if (!ItemEnabled(Index)) C.setAlphaF(C.alphaF() * 0.4f);
        return C;
    };
    if (FDrawHeader) {
        Canvas.setPen(faded(FHeadColor));
        Canvas.drawText(QRect(l, t, std::max(0, r - l), b - t),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, key);
        // The caption starts 8 pixels after the key's text.
        l += fm.horizontalAdvance(key) + 8;
    }
    r -= 2;
    const bool pressed = Index == FDownIndex;
    // A pressed caption moves 1 pixel right and down.
    const int shift = pressed ? 1 : 0;
    // The hot colour is used only for an enabled item; every other caption takes the faded window
    // text colour.
    Canvas.setPen(Hot && ItemEnabled(Index) ? FHotColor : faded(palette().color(QPalette::WindowText)));
    // The caption is cut to 259 characters before it is elided to fit the box.
    caption.truncate(259);
    const QRect box(l + shift, t + shift, std::max(0, r - l), b - t);
    Canvas.drawText(box,
                    (FDrawHeader ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine,
                    fm.elidedText(caption, Qt::ElideRight, box.width()));

    const bool last = Index == FItems.size() - 1;
    // The last item gets a divider only when the grip follows it.
    if (FShowDivider && (FSizeGrip || !last)) {
        if (FDividerImage.isNull()) {
            Canvas.setPen(palette().color(QPalette::Dark));
            // A dark line next to a light one gives an etched divider.
            Canvas.drawLine(r, t, r, b - 1);
            Canvas.setPen(palette().color(QPalette::Light));
            Canvas.drawLine(r + 1, t, r + 1, b - 1);
        } else {
            Canvas.drawImage(r, (b - t - FDividerImage.height()) / 2, FDividerImage);
        }
    }
    Canvas.restore();
    // The grip is drawn after restore(), once, with the last item.
    if (FSizeGrip && last) DrawSizeGrip(Canvas);
}

void TKVButtonBar::DrawSizeGrip(QPainter &Canvas)
{
    const int cw = width(), ch = height();
    if (!FBackImage.isNull()) {
        // With a background image, the grip area is only re-tiled and no squares are drawn.
        TileBack(Canvas, cw - 20, cw);
        return;
    }
    // Six squares form a triangle in the bottom-right corner: three in the bottom row, then two,
    // then one.
    const QPoint squares[] = {{cw - 4, ch - 2}, {cw - 8, ch - 2}, {cw - 12, ch - 2},
                              {cw - 4, ch - 6}, {cw - 8, ch - 6}, {cw - 4, ch - 10}};
    const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    // Each light square has a dark one 1 pixel up and left of it, which gives a raised dot.
    for (const QPoint &p : squares)
        Canvas.fillRect(QRect(p, QSize(2, 2)), light);
    for (const QPoint &p : squares)
        Canvas.fillRect(QRect(p - QPoint(1, 1), QSize(2, 2)), dark);
    Canvas.save();
    Canvas.setPen(dark);
    Canvas.drawLine(cw - 20, 4, cw - 20, ch - 1);
    Canvas.setPen(light);
    Canvas.drawLine(cw - 19, 4, cw - 19, ch - 1);
    Canvas.restore();
}

void TKVButtonBar::DoClick(int Index)
{
    if (OnClick) OnClick(this, Index);
}

void TKVButtonBar::DoItemsChange()
{
    if (OnItemsChange) OnItemsChange(this);
}

void TKVButtonBar::mousePressEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    // InGrip covers the last 20 pixels, and only while the grip is shown.
    if (Event->button() == Qt::LeftButton && InGrip(p.x())) {
        // The window manager resizes the window from its bottom-right corner.
        if (QWindow *win = window()->windowHandle()) win->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    if (Event->button() == Qt::LeftButton) {
        const int index = GetItemAt(p.x(), p.y());
        // Disabled items and the gaps cannot be pressed.
        if (index >= 0 && ItemEnabled(index)) {
            FDownIndex = index;
            // repaint() draws the pressed look at once instead of waiting for the next update.
            repaint();
        }
    }
    QWidget::mousePressEvent(Event);
}

void TKVButtonBar::mouseReleaseEvent(QMouseEvent *Event)
{
    // Releases stop here: the bar's click rule replaces the plain mouse-up.
    if (Event->button() != Qt::LeftButton) return;
    // The pressed index is cleared before the test, so every left release ends the press.
    const int down = FDownIndex;
    FDownIndex = -1;
    if (down < 0) return;
    update();
    const QPoint p = Event->position().toPoint();
    // Releasing over another item or a gap cancels the click.
    if (GetItemAt(p.x(), p.y()) == down) DoClick(down);
}

void TKVButtonBar::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    // The cursor changes only when the mouse crosses into or out of the grip. An explicitly set
    // cursor is saved and later restored; otherwise the cursor is unset.
    if (InGrip(p.x()) != FGripCursor) {
        FGripCursor = !FGripCursor;
        if (FGripCursor) {
            FHadCursor = testAttribute(Qt::WA_SetCursor);
            FSavedCursor = cursor();
            setCursor(Qt::SizeFDiagCursor);
        } else if (FHadCursor) {
            setCursor(FSavedCursor);
        } else {
            unsetCursor();
        }
    }
    int index = GetItemAt(p.x(), p.y());
    // Over a gap the index is -1, which is never disabled, so it stays -1.
    if (!ItemEnabled(index)) index = -1;
    if (index != FHotIndex) {
        FHotIndex = index;
        update();
    }
    QWidget::mouseMoveEvent(Event);
}

void TKVButtonBar::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    if (FHotIndex >= 0) {
        FHotIndex = -1;
        update();
    }
}

void TKVButtonBar::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // A new font or palette changes how the text and colours are drawn, so the bar repaints.
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) update();
}
