/*
 * Paints a panel widget in one of two ways, chosen by FCustomDraw. paintEvent hands a screen
 * painter to Paint, which either fills the colour, draws the outer and then the inner bevel and
 * centres the caption, or fills an off-screen image with the colour, lets DoPaint forward it to
 * OnPaint and copies the image to the screen. Every setter returns early on an unchanged value and
 * otherwise schedules a repaint.
 */
#include "controls/KVPaintPanel.h"
#include "controls/KVImageUtils.h"

#include <QPainter>

// The fill colour starts as the palette's button colour.
TKVPaintPanel::TKVPaintPanel(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Button))
{
    resize(100, 100);
}

void TKVPaintPanel::SetCustomDraw(bool Value)
{
    if (FCustomDraw == Value) return;
    FCustomDraw = Value;
    // Custom drawing covers every pixel, so Qt need not clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, Value);
    update();
}

void TKVPaintPanel::SetColor(const QColor &Value)
{
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TKVPaintPanel::SetCaption(const QString &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    update();
}

void TKVPaintPanel::SetBevelOuter(TBevelCut Value)
{
    if (FBevelOuter == Value) return;
    FBevelOuter = Value;
    update();
}

void TKVPaintPanel::SetBevelInner(TBevelCut Value)
{
    if (FBevelInner == Value) return;
    FBevelInner = Value;
    update();
}

void TKVPaintPanel::SetBevelWidth(int Value)
{
    // A width below 1 is ignored, so a bevel is at least one ring.
    if (Value < 1 || FBevelWidth == Value) return;
    FBevelWidth = Value;
    update();
}

void TKVPaintPanel::DoPaint(QPainter &Canvas, QRect &Rect)
{
    if (OnPaint) OnPaint(this, Canvas, Rect);
}

void TKVPaintPanel::DrawBevel(QPainter &Canvas, QRect &Rect, TBevelCut Cut) const
{
    if (Cut == bvNone) return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor topLeft = Cut == bvRaised ? light : dark;
    const QColor bottomRight = Cut == bvRaised ? dark : light;
    // Each ring shrinks Rect by one pixel per side, and Rect is shared, so the inner bevel starts
    // inside the outer one; rings stop once the rect is 1 pixel wide or high, e.g. width 3 on a
    // 10x10 rect draws rings at 10, 8 and 6 pixels.
    for (int i = 0; i < FBevelWidth && Rect.width() > 1 && Rect.height() > 1; ++i) {
        Canvas.setPen(topLeft);
        Canvas.drawLine(Rect.left(), Rect.top(), Rect.right(), Rect.top());
        Canvas.drawLine(Rect.left(), Rect.top(), Rect.left(), Rect.bottom());
        Canvas.setPen(bottomRight);
        Canvas.drawLine(Rect.left(), Rect.bottom(), Rect.right(), Rect.bottom());
        Canvas.drawLine(Rect.right(), Rect.top(), Rect.right(), Rect.bottom());
        Rect.adjust(1, 1, -1, -1);
    }
}

void TKVPaintPanel::Paint(QPainter &Canvas)
{
    QRect client = rect();
    if (!FCustomDraw) {
        Canvas.fillRect(client, FColor);
        DrawBevel(Canvas, client, FBevelOuter);
        DrawBevel(Canvas, client, FBevelInner);
        if (!FCaption.isEmpty()) {
            Canvas.setPen(palette().color(QPalette::WindowText));
            Canvas.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, FCaption);
        }
        return;
    }
    if (!KVFitBuffer(FBitmap, this, QImage::Format_ARGB32_Premultiplied)) return;
    FBitmap.fill(FColor);
    {
        QPainter off(&FBitmap);
        off.setFont(font());
        DoPaint(off, client);
    }
    Canvas.drawImage(0, 0, FBitmap);
}

void TKVPaintPanel::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    Paint(canvas);
}
