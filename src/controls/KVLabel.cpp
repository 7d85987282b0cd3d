/*
 * A label that draws a multi-line caption through the markup helpers, with an optional drop
 * shadow, alignment, vertical layout and line spacing. Measuring needs a parent. CalcTextRect
 * caches the text block's size in FTextRect, and TextChanged re-measures, repaints and lets
 * AdjustBounds resize the label when automatic sizing is on. Painting fills the background unless
 * the label is transparent, then hands the area to DoDrawText, which places the block and draws
 * shadows and text line by line. A left press and release inside become OnClick, and double
 * clicks, enter and leave go to their own handlers.
 */
#include "controls/KVLabel.h"

#include <QMouseEvent>
#include <QPainter>

// The background colour starts as the palette's window colour. The text colour lives in the
// palette, not in a field.
TKVLabel::TKVLabel(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Window))
{
    resize(65, 17);
}

void TKVLabel::SetCaption(const QString &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    TextChanged();
}

void TKVLabel::SetDropShadow(bool Value)
{
    if (FDropShadow == Value) return;
    FDropShadow = Value;
    update();
    AdjustBounds();
}

void TKVLabel::SetDropShadowOffsetX(int Value)
{
    if (FDropShadowOffsetX == Value) return;
    FDropShadowOffsetX = Value;
    AdjustBounds();
    update();
}

void TKVLabel::SetDropShadowOffsetY(int Value)
{
    if (FDropShadowOffsetY == Value) return;
    FDropShadowOffsetY = Value;
    AdjustBounds();
    update();
}

void TKVLabel::SetDropShadowColor(const QColor &Value)
{
    if (FDropShadowColor == Value) return;
    FDropShadowColor = Value;
    update();
}

void TKVLabel::SetLineSpace(int Value)
{
    if (FLineSpace == Value) return;
    FLineSpace = Value;
    // The cached height holds the spacing, so it is measured again before sizing.
    FTextRect = CalcTextRect();
    update();
    AdjustBounds();
}

void TKVLabel::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value) return;
    FAlignment = Value;
    update();
}

void TKVLabel::SetLayout(TTextLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    update();
}

void TKVLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    AdjustBounds();
}

void TKVLabel::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    update();
}

void TKVLabel::SetColor(const QColor &Value)
{
    if (FColor == Value) return;
    FColor = Value;
    update();
}

QColor TKVLabel::FontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TKVLabel::SetFontColor(const QColor &Value)
{
    // The colour is kept in the palette, so changeEvent also sees a PaletteChange for it.
    if (FontColor() == Value) return;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Value);
    setPalette(pal);
    update();
}

QSize TKVLabel::TextExtent(const QString &Text) const
{
    return KVMarkupExtent(font(), Text);
}

QRect TKVLabel::CalcTextRect()
{
    // Until the label is placed in a parent, this returns an empty rect.
    if (!parentWidget()) return QRect();
    return KVCalcLinesRect(
        KVSplitLines(FCaption), FLineSpace, [this](const QString &Line) { return TextExtent(Line); },
        FLineHeight);
}

QString TKVLabel::GetTextOnly(const QString &Text) const
{
    return KVMarkupTextOnly(Text);
}

void TKVLabel::TextChanged()
{
    FTextRect = CalcTextRect();
    update();
    AdjustBounds();
}

void TKVLabel::AdjustBounds()
{
    if (!parentWidget() || !FAutoSize) return;
    int w = FTextRect.width();
    int h = FTextRect.height();
    int left = x();
    if (FDropShadow) {
        // The shadow offsets add to the size whatever their sign.
        h += std::abs(FDropShadowOffsetY);
        w += std::abs(FDropShadowOffsetX);
    }
    // A right-justified label keeps its right edge, shadow included.
    if (FAlignment == taRightJustify) left = x() + width() - w;
    setGeometry(left, y(), w, h);
}

void TKVLabel::DoDrawText(QPainter &Canvas, QRect Rect)
{
    // Text and shadow are placed as one block, so the shadow never pushes the text out of the label.
    const int shadowW = FDropShadow ? std::abs(FDropShadowOffsetX) : 0;
    const int shadowH = FDropShadow ? std::abs(FDropShadowOffsetY) : 0;
    int y = Rect.top();
    // Example: a 40-high area with a 20-high text block and a 2-pixel shadow, centred, gives y =
    // (40-20-2)/2 = 9.
    if (FLayout == tlCenter)
        y = Rect.top() + (Rect.height() - FTextRect.height() - shadowH) / 2;
    else if (FLayout == tlBottom)
        y = Rect.top() + Rect.height() - FTextRect.height() - shadowH;
    if (FDropShadow && FDropShadowOffsetY < 0) y += -FDropShadowOffsetY;

    const int top = y;
    // Every line's shadow before any text, so a shadow falling up never covers the line above.
    const bool shadowed = FDropShadow && isEnabled();
    // Pass 0 draws only shadows and pass 1 only text. Without a shadow, or when disabled, only
    // pass 1 runs.
    for (int pass = shadowed ? 0 : 1; pass < 2; ++pass) {
        const TKVMarkupShadow shadow{pass == 0, FDropShadowOffsetX, FDropShadowOffsetY, FDropShadowColor,
                                     pass == 0};
        y = top;
        for (const QString &line : KVSplitLines(FCaption)) {
            if (!line.isEmpty()) {
                int x = Rect.left();
                // Centre and right alignment use the whole widget width, not Rect, less the shadow
                // width.
                if (FAlignment == taCenter)
                    x = (width() - TextWidth(line) - shadowW) / 2;
                else if (FAlignment == taRightJustify)
                    x = width() - TextWidth(line) - shadowW;
                if (FDropShadow && FDropShadowOffsetX < 0) x += -FDropShadowOffsetX;
                if (isEnabled()) {
                    KVDrawMarkup(Canvas, x, y, font(), FontColor(), line, shadow);
                } else if (pass == 1) {
                    // Embossed: the plain text once in the light colour one pixel down-right, then in the
                    // shadow colour on top, where enabled text would start.
                    const QString plain = GetTextOnly(line);
                    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
                    const QRect box(x, y, std::max(0, width() - x) + 1, std::max(FLineHeight, 1) + 1);
                    Canvas.setFont(font());
                    Canvas.setPen(palette().color(QPalette::Light));
                    Canvas.drawText(box.translated(1, 1), flags, plain);
                    Canvas.setPen(palette().color(QPalette::Dark));
                    Canvas.drawText(box, flags, plain);
                }
            }
            // Empty lines draw nothing but still move down by the line height plus the spacing.
            y += FLineHeight + FLineSpace;
        }
    }
}

void TKVLabel::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    // A transparent label paints no background of its own.
    if (!FTransparent) canvas.fillRect(rect(), FColor);
    DoDrawText(canvas, rect());
}

void TKVLabel::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        TextChanged();
    else if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::PaletteChange)
        update();
}

bool TKVLabel::event(QEvent *Event)
{
    const bool result = QWidget::event(Event);
    // Measuring needs a parent; a label created first and placed later measures then.
    if (Event->type() == QEvent::ParentChange) TextChanged();
    return result;
}

void TKVLabel::DoClick()
{
    if (OnClick) OnClick(this);
}

void TKVLabel::DoDblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TKVLabel::mousePressEvent(QMouseEvent *Event)
{
    // Only a left press arms a click; any other press disarms it.
    FPressed = Event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(Event);
}

void TKVLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    // A click needs the armed press and a left release inside. The flag is cleared whatever
    // happens, and the handler runs after the base handler.
    const bool click =
        FPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    FPressed = false;
    QWidget::mouseReleaseEvent(Event);
    if (click) DoClick();
}

void TKVLabel::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    // Only left-button double clicks reach OnDblClick.
    if (Event->button() == Qt::LeftButton) DoDblClick();
}

void TKVLabel::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    if (OnMouseEnter) OnMouseEnter(this);
}

void TKVLabel::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    if (OnMouseLeave) OnMouseLeave(this);
}
