#include "controls/KVScrollBar.h"

#include "controls/KVImageUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

int ScaleByPpi(int Value, int Ppi)
{
    // Rounds like the system's MulDiv.
    return int((qint64(Value) * Ppi + 48) / 96);
}

QImage RotateClockwise(QImage Image)
{
    RotatePng90(Image);
    return Image;
}

QImage Transpose(QImage Image)
{
    RotatePng90L(Image);
    return Image;
}

// A plain arrow pointing up (Dir -1) or down (+1) along a vertical bar, or left/right on a horizontal one.
void DrawArrow(QPainter &P, const QRectF &Box, bool Vertical, int Dir, const QColor &Color)
{
    const qreal S = std::min(Box.width(), Box.height()) * 0.22;
    const QPointF C = Box.center();
    QPolygonF Tri;
    if (Vertical)
        Tri << QPointF(C.x() - S, C.y() - Dir * S * 0.5) << QPointF(C.x() + S, C.y() - Dir * S * 0.5)
            << QPointF(C.x(), C.y() + Dir * S * 0.6);
    else
        Tri << QPointF(C.x() - Dir * S * 0.5, C.y() - S) << QPointF(C.x() - Dir * S * 0.5, C.y() + S)
            << QPointF(C.x() + Dir * S * 0.6, C.y());
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(Color);
    P.drawPolygon(Tri);
    P.restore();
}

} // namespace

std::vector<TKVThumbPiece> KVThumbPieces(int Length, int ImageHeight)
{
    std::vector<TKVThumbPiece> Pieces;
    if (Length > 16) {
        if (Length < 24) {
            Pieces.push_back({8, Length - 16, 8});
        } else {
            int Y = 8;
            while (Y + 8 <= Length - 8) {
                Pieces.push_back({8, 8, Y});
                Y += 8;
            }
            Pieces.push_back({8, 8, Length - 16});
        }
    }
    Pieces.push_back({0, 8, 0});
    Pieces.push_back({std::max(ImageHeight - 8, 0), 8, Length - 8});
    return Pieces;
}

TKVScrollBar::TKVScrollBar(QWidget *Owner)
    : QWidget(Owner), FTimer(new QTimer(this)), FColor(palette().color(QPalette::Base))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int Ppi = logicalDpiY();
    FModel.SetButtonSize(ScaleByPpi(16, Ppi));
    FModel.SetSize(ScaleByPpi(18, Ppi), ScaleByPpi(200, Ppi));
    resize(FModel.Width(), FModel.Height());

    FModel.OnScroll = [this](TScrollCode Code, int &Pos) { DoScroll(Code, Pos); };
    FModel.OnChange = [this]() { DoChange(); };
    FModel.OnRepaint = [this]() { update(); };
    FModel.OnTimerChanged = [this]() { ApplyTimer(); };
    // Coarse timers may fire 5 % early; the repeat steps keep their 300 and 80 ms.
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this]() { FModel.DoScrollTimer(); });
}

TKVScrollBar::~TKVScrollBar()
{
    // The model's hooks point back into this widget; cut them before members go.
    FModel.OnScroll = nullptr;
    FModel.OnChange = nullptr;
    FModel.OnRepaint = nullptr;
    FModel.OnTimerChanged = nullptr;
}

void TKVScrollBar::DoScroll(TScrollCode ScrollCode, int &ScrollPos)
{
    if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TKVScrollBar::DoChange()
{
    if (OnChange) OnChange(this);
}

void TKVScrollBar::ApplyTimer()
{
    if (!FModel.TimerEnabled()) {
        FTimer->stop();
    } else if (!FTimer->isActive() || FTimer->interval() != FModel.TimerInterval()) {
        FTimer->start(FModel.TimerInterval());
    }
}

void TKVScrollBar::SyncSize() const
{
    FModel.SetSize(width(), height());
}

void TKVScrollBar::SetKind(TScrollBarKind Value)
{
    SyncSize();
    if (FModel.SetKind(Value)) resize(FModel.Width(), FModel.Height());
}

void TKVScrollBar::SetImageBackground(const QImage &Value)
{
    FImageBackground = Value;
    update();
}

void TKVScrollBar::SetImageButton(const QImage &Value)
{
    FImageButton = Value;
    update();
}

void TKVScrollBar::SetImageThumb(const QImage &Value)
{
    FImageThumb = Value;
    update();
}

void TKVScrollBar::SetColor(const QColor &Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TKVScrollBar::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    FBuffer = QImage();
    FModel.SetSize(width(), height());
}

void TKVScrollBar::mousePressEvent(QMouseEvent *Event)
{
    SyncSize();
    const QPoint Pt = Event->position().toPoint();
    FModel.MouseDown(Pt.x(), Pt.y());
}

void TKVScrollBar::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    FModel.MouseMove(Pt.x(), Pt.y(), Event->buttons() & Qt::LeftButton);
}

void TKVScrollBar::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    FModel.MouseUp(Pt.x(), Pt.y());
}

void TKVScrollBar::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    update();
}

void TKVScrollBar::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FModel.MouseLeave();
}

void TKVScrollBar::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) update();
}

bool TKVScrollBar::ButtonHighlighted(int Area) const
{
    return isEnabled() && FModel.HotArea() == Area &&
           (FModel.PressedArea() == Area || (FModel.PressedArea() == saNone && !FModel.Dragging()));
}

QImage TKVScrollBar::ButtonFrame(int Area) const
{
    const int FrameWidth = FImageButton.width() / 2;
    const bool Pressed = isEnabled() && FModel.PressedArea() == Area && FModel.HotArea() == Area;
    // The whole picture's size with the chosen frame in its left part, as the skin expects.
    QImage Frame(FImageButton.size(), QImage::Format_ARGB32);
    Frame.fill(Qt::transparent);
    QPainter P(&Frame);
    P.setCompositionMode(QPainter::CompositionMode_Source);
    P.drawImage(QPoint(0, 0), FImageButton,
                QRect(Pressed ? FrameWidth : 0, 0, FrameWidth, FImageButton.height()));
    return Frame;
}

QImage TKVScrollBar::ThumbStrip() const
{
    const int L = FModel.ThumbLength();
    QImage Strip(FImageThumb.width(), std::max(L, 1), QImage::Format_ARGB32);
    Strip.fill(Qt::transparent);
    QPainter P(&Strip);
    for (const TKVThumbPiece &Piece : KVThumbPieces(L, FImageThumb.height()))
        P.drawImage(QPoint(0, Piece.Offset), FImageThumb,
                    QRect(0, Piece.SrcRow, FImageThumb.width(), Piece.SrcRows));
    return Strip;
}

// Without pictures the bar is drawn from its colour and the palette's text colour, so it reads on
// light and dark palettes alike: a track, a rounded thumb and arrow buttons.
void TKVScrollBar::PlainButton(QPainter &P, const QRect &Box, int Area) const
{
    const QColor Ink = palette().color(QPalette::WindowText);
    const bool Hot = ButtonHighlighted(Area);
    P.fillRect(Box, KVShadeBetween(FColor, Ink, Hot ? 0.18 : 0.07));
    QColor Arrow = KVShadeBetween(FColor, Ink, isEnabled() ? 0.7 : 0.3);
    DrawArrow(P, QRectF(Box), FModel.Kind() == sbVertical, Area == saFirstButton ? -1 : 1, Arrow);
}

void TKVScrollBar::PlainThumb(QPainter &P, const QRect &Box) const
{
    if (Box.width() <= 0 || Box.height() <= 0) return;
    const QColor Ink = palette().color(QPalette::WindowText);
    const bool Active = FModel.Dragging() || FModel.HotArea() == saThumb;
    const bool Vertical = FModel.Kind() == sbVertical;
    const qreal Inset = std::max(2.0, (Vertical ? Box.width() : Box.height()) * 0.2);
    const QRectF R = QRectF(Box).adjusted(Vertical ? Inset : 1, Vertical ? 1 : Inset, Vertical ? -Inset : -1,
                                          Vertical ? -1 : -Inset);
    const qreal Radius = std::min(R.width(), R.height()) / 2;
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(KVShadeBetween(FColor, Ink, !isEnabled() ? 0.2 : Active ? 0.55 : 0.38));
    P.drawRoundedRect(R, Radius, Radius);
    P.restore();
}

void TKVScrollBar::PaintBar(QPainter &P)
{
    const int W = width();
    const int H = height();
    const int B = FModel.ButtonSize();
    const int Pos = FModel.ThumbPos();
    const int L = FModel.ThumbLength();
    const qreal ButtonOpacity = isEnabled() ? 1.0 : 60.0 / 255.0;

    if (FImageBackground.isNull()) P.fillRect(rect(), FColor);

    if (FModel.Kind() == sbVertical) {
        if (!FImageBackground.isNull()) P.drawImage(rect(), FImageBackground);
        if (FImageButton.isNull()) {
            PlainButton(P, QRect(0, 0, W, B), saFirstButton);
            PlainButton(P, QRect(0, H - B, W, B), saSecondButton);
        } else {
            P.setOpacity(ButtonOpacity);
            P.drawImage(QPoint(0, 0), ButtonFrame(saFirstButton));
            QImage Second = ButtonFrame(saSecondButton);
            FlipVertImage(Second);
            P.drawImage(QPoint(0, H - Second.height()), Second);
            P.setOpacity(1.0);
        }
        if (FImageThumb.isNull())
            PlainThumb(P, QRect(0, Pos, W, L));
        else if (L > 0)
            P.drawImage(QPoint(0, Pos), ThumbStrip());
    } else {
        if (!FImageBackground.isNull()) {
            const QImage Track = RotateClockwise(FImageBackground);
            for (int X = 0; X < W && Track.width() > 0; X += Track.width())
                P.drawImage(QPoint(X, 0), Track);
        }
        if (FImageButton.isNull()) {
            PlainButton(P, QRect(0, 0, B, H), saFirstButton);
            PlainButton(P, QRect(W - B, 0, B, H), saSecondButton);
        } else {
            P.setOpacity(ButtonOpacity);
            P.drawImage(QPoint(0, 0), Transpose(ButtonFrame(saFirstButton)));
            const QImage Second = RotateClockwise(ButtonFrame(saSecondButton));
            P.drawImage(QPoint(W - Second.width(), 0), Second);
            P.setOpacity(1.0);
        }
        if (FImageThumb.isNull())
            PlainThumb(P, QRect(Pos, 0, L, H));
        else if (L > 0)
            P.drawImage(QPoint(Pos, 0), RotateClockwise(ThumbStrip()));
    }
}

void TKVScrollBar::paintEvent(QPaintEvent *)
{
    SyncSize();
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32_Premultiplied)) return;
    {
        QPainter P(&FBuffer);
        PaintBar(P);
    }
    QPainter P(this);
    P.drawImage(0, 0, FBuffer);
}
