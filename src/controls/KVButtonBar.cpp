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
    auto D = [Fraction](int V) { return int(V - V * Fraction); };
    return QColor(D(C.red()), D(C.green()), D(C.blue()));
}
} // namespace

TKVButtonBar::TKVButtonBar(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Button))
{
    resize(width(), 19);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKVButtonBar::SetItems(const QStringList &Value)
{
    FItems = Value;
    FDisabledItems.clear();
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
    if (Index < 0 || Index >= FItems.size() || Enabled == ItemEnabled(Index)) return;
    if (Enabled)
        FDisabledItems.remove(Index);
    else
        FDisabledItems.insert(Index);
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
    const int W = width() - (FSizeGrip ? GripWidth : 0);
    return FItems.isEmpty() ? W : W / int(FItems.size());
}

QRect TKVButtonBar::ItemRect(int Index) const
{
    const int W = ItemWidth();
    const int Left = Index * W;
    int Right = (Index + 1) * W - 2;
    if (Index == FItems.size() - 1) Right = width() - (FSizeGrip ? GripWidth : 0);
    return QRect(Left, 1, Right - Left, height() - 1);
}

int TKVButtonBar::GetItemAt(int X, int Y) const
{
    for (int I = 0; I < FItems.size(); ++I)
        if (ItemRect(I).contains(X, Y)) return I;
    return -1;
}

void TKVButtonBar::TileBack(QPainter &Canvas, int Left, int Right) const
{
    const int W = FBackImage.width();
    if (W <= 0) return;
    for (int X = Left; X < Right; X += W)
        Canvas.drawImage(X + W > Right ? Right - W : X, 0, FBackImage);
}

void TKVButtonBar::paintEvent(QPaintEvent *)
{
    if (!KVFitBuffer(FBitmap, this, QImage::Format_ARGB32_Premultiplied)) return;
    {
        QPainter Canvas(&FBitmap);
        Canvas.setFont(font());
        const QRect Rect(0, 0, width(), height());
        if (OnDrawBackground) {
            OnDrawBackground(this, Canvas, Rect);
        } else if (FBackImage.isNull()) {
            Canvas.fillRect(Rect, FColor);
            if (FDrawDefBack) {
                const QColor Face = palette().color(QPalette::Button);
                const double Shades[] = {0.1, 0.06, 0.03};
                for (int Y = 0; Y < 3; ++Y) {
                    Canvas.setPen(Darker(Face, Shades[Y]));
                    Canvas.drawLine(0, Y, width() - 1, Y);
                }
            }
        } else {
            TileBack(Canvas, 0, width());
        }
        for (int I = 0; I < FItems.size(); ++I)
            DrawItem(Canvas, I, ItemRect(I), I == FHotIndex);
    }
    QPainter Screen(this);
    Screen.drawImage(0, 0, FBitmap);
}

void TKVButtonBar::DrawItem(QPainter &Canvas, int Index, QRect Rect, bool Hot)
{
    if (Index < 0 || Index >= FItems.size()) return;
    const QString &Line = FItems[Index];
    const qsizetype Eq = Line.indexOf('=');
    const QString Key = Eq < 0 ? QString() : Line.left(Eq);
    QString Caption = Eq < 0 ? QString() : Line.mid(Eq + 1);
    // Working edges, right and bottom exclusive.
    int L = Rect.left(), T = Rect.top(), R = Rect.left() + Rect.width(), B = Rect.top() + Rect.height();

    Canvas.save();
    if (FBackImage.isNull()) {
        Canvas.fillRect(QRect(L, T, R - L, B - T), FColor);
        if (FDrawDefBack) T += 2;
    } else {
        TileBack(Canvas, L, R + 2);
    }
    if (OnDrawItem) {
        OnDrawItem(this, Canvas, Index, QRect(L, T, R - L, B - T), Hot, Index == FDownIndex);
        Canvas.restore();
        return;
    }
    const QFontMetrics Fm(Canvas.font());
    B -= 1;
    L += 5;
    // A disabled item keeps its colours, faded, so that it reads on any skin.
    const auto Faded = [&](QColor C) {
        if (!ItemEnabled(Index)) C.setAlphaF(C.alphaF() * 0.4f);
        return C;
    };
    if (FDrawHeader) {
        Canvas.setPen(Faded(FHeadColor));
        Canvas.drawText(QRect(L, T, std::max(0, R - L), B - T),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Key);
        L += Fm.horizontalAdvance(Key) + 8;
    }
    R -= 2;
    const bool Pressed = Index == FDownIndex;
    const int Shift = Pressed ? 1 : 0;
    Canvas.setPen(Hot && ItemEnabled(Index) ? FHotColor : Faded(palette().color(QPalette::WindowText)));
    Caption.truncate(259);
    const QRect Box(L + Shift, T + Shift, std::max(0, R - L), B - T);
    Canvas.drawText(Box,
                    (FDrawHeader ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine,
                    Fm.elidedText(Caption, Qt::ElideRight, Box.width()));

    const bool Last = Index == FItems.size() - 1;
    if (FShowDivider && (FSizeGrip || !Last)) {
        if (FDividerImage.isNull()) {
            Canvas.setPen(palette().color(QPalette::Dark));
            Canvas.drawLine(R, T, R, B - 1);
            Canvas.setPen(palette().color(QPalette::Light));
            Canvas.drawLine(R + 1, T, R + 1, B - 1);
        } else {
            Canvas.drawImage(R, (B - T - FDividerImage.height()) / 2, FDividerImage);
        }
    }
    Canvas.restore();
    if (FSizeGrip && Last) DrawSizeGrip(Canvas);
}

void TKVButtonBar::DrawSizeGrip(QPainter &Canvas)
{
    const int Cw = width(), Ch = height();
    if (!FBackImage.isNull()) {
        TileBack(Canvas, Cw - 20, Cw);
        return;
    }
    const QPoint Squares[] = {{Cw - 4, Ch - 2}, {Cw - 8, Ch - 2}, {Cw - 12, Ch - 2},
                              {Cw - 4, Ch - 6}, {Cw - 8, Ch - 6}, {Cw - 4, Ch - 10}};
    const QColor Light = palette().color(QPalette::Light), Dark = palette().color(QPalette::Dark);
    for (const QPoint &P : Squares)
        Canvas.fillRect(QRect(P, QSize(2, 2)), Light);
    for (const QPoint &P : Squares)
        Canvas.fillRect(QRect(P - QPoint(1, 1), QSize(2, 2)), Dark);
    Canvas.save();
    Canvas.setPen(Dark);
    Canvas.drawLine(Cw - 20, 4, Cw - 20, Ch - 1);
    Canvas.setPen(Light);
    Canvas.drawLine(Cw - 19, 4, Cw - 19, Ch - 1);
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
    const QPoint P = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && InGrip(P.x())) {
        // The window manager resizes the window from its bottom-right corner.
        if (QWindow *Win = window()->windowHandle()) Win->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        return;
    }
    if (Event->button() == Qt::LeftButton) {
        const int Index = GetItemAt(P.x(), P.y());
        if (Index >= 0 && ItemEnabled(Index)) {
            FDownIndex = Index;
            repaint();
        }
    }
    QWidget::mousePressEvent(Event);
}

void TKVButtonBar::mouseReleaseEvent(QMouseEvent *Event)
{
    // Releases stop here: the bar's click rule replaces the plain mouse-up.
    if (Event->button() != Qt::LeftButton) return;
    const int Down = FDownIndex;
    FDownIndex = -1;
    if (Down < 0) return;
    update();
    const QPoint P = Event->position().toPoint();
    if (GetItemAt(P.x(), P.y()) == Down) DoClick(Down);
}

void TKVButtonBar::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint P = Event->position().toPoint();
    if (InGrip(P.x()) != FGripCursor) {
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
    int Index = GetItemAt(P.x(), P.y());
    if (!ItemEnabled(Index)) Index = -1;
    if (Index != FHotIndex) {
        FHotIndex = Index;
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
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) update();
}
