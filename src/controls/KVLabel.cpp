#include "controls/KVLabel.h"

#include <QMouseEvent>
#include <QPainter>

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
    if (FontColor() == Value) return;
    QPalette Pal = palette();
    Pal.setColor(QPalette::WindowText, Value);
    setPalette(Pal);
    update();
}

QSize TKVLabel::TextExtent(const QString &Text) const
{
    return KVMarkupExtent(font(), Text);
}

QRect TKVLabel::CalcTextRect()
{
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
    int W = FTextRect.width();
    int H = FTextRect.height();
    int Left = x();
    if (FDropShadow) {
        H += std::abs(FDropShadowOffsetY);
        W += std::abs(FDropShadowOffsetX);
    }
    // A right-justified label keeps its right edge, shadow included.
    if (FAlignment == taRightJustify) Left = x() + width() - W;
    setGeometry(Left, y(), W, H);
}

void TKVLabel::DoDrawText(QPainter &Canvas, QRect Rect)
{
    // Text and shadow are placed as one block, so the shadow never pushes the text out of the label.
    const int ShadowW = FDropShadow ? std::abs(FDropShadowOffsetX) : 0;
    const int ShadowH = FDropShadow ? std::abs(FDropShadowOffsetY) : 0;
    int Y = Rect.top();
    if (FLayout == tlCenter)
        Y = Rect.top() + (Rect.height() - FTextRect.height() - ShadowH) / 2;
    else if (FLayout == tlBottom)
        Y = Rect.top() + Rect.height() - FTextRect.height() - ShadowH;
    if (FDropShadow && FDropShadowOffsetY < 0) Y += -FDropShadowOffsetY;

    const int Top = Y;
    // Every line's shadow before any text, so a shadow falling up never covers the line above.
    const bool Shadowed = FDropShadow && isEnabled();
    for (int Pass = Shadowed ? 0 : 1; Pass < 2; ++Pass) {
        const TKVMarkupShadow Shadow{Pass == 0, FDropShadowOffsetX, FDropShadowOffsetY, FDropShadowColor,
                                     Pass == 0};
        Y = Top;
        for (const QString &Line : KVSplitLines(FCaption)) {
            if (!Line.isEmpty()) {
                int X = Rect.left();
                if (FAlignment == taCenter)
                    X = (width() - TextWidth(Line) - ShadowW) / 2;
                else if (FAlignment == taRightJustify)
                    X = width() - TextWidth(Line) - ShadowW;
                if (FDropShadow && FDropShadowOffsetX < 0) X += -FDropShadowOffsetX;
                if (isEnabled()) {
                    KVDrawMarkup(Canvas, X, Y, font(), FontColor(), Line, Shadow);
                } else if (Pass == 1) {
                    // Embossed: the plain text once in the light colour one pixel down-right, then in the
                    // shadow colour on top, where enabled text would start.
                    const QString Plain = GetTextOnly(Line);
                    const int Flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
                    const QRect Box(X, Y, std::max(0, width() - X) + 1, std::max(FLineHeight, 1) + 1);
                    Canvas.setFont(font());
                    Canvas.setPen(palette().color(QPalette::Light));
                    Canvas.drawText(Box.translated(1, 1), Flags, Plain);
                    Canvas.setPen(palette().color(QPalette::Dark));
                    Canvas.drawText(Box, Flags, Plain);
                }
            }
            Y += FLineHeight + FLineSpace;
        }
    }
}

void TKVLabel::paintEvent(QPaintEvent *)
{
    QPainter Canvas(this);
    if (!FTransparent) Canvas.fillRect(rect(), FColor);
    DoDrawText(Canvas, rect());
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
    const bool Result = QWidget::event(Event);
    // Measuring needs a parent; a label created first and placed later measures then.
    if (Event->type() == QEvent::ParentChange) TextChanged();
    return Result;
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
    FPressed = Event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(Event);
}

void TKVLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool Click =
        FPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
    FPressed = false;
    QWidget::mouseReleaseEvent(Event);
    if (Click) DoClick();
}

void TKVLabel::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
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
