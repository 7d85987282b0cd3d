/*
 * Draws a scroll bar widget around a TKVScrollBarModel, which holds the position arithmetic, hit
 * testing and mouse state. Qt's mouse, resize and leave events are passed to the model. The model
 * calls back through four hooks set in the constructor: scroll and change events go to the owner's
 * OnScroll and OnChange, repaint requests become update(), and timer changes start or stop the
 * QTimer whose ticks drive auto-repeat. Painting goes into an off-screen buffer, using skin
 * pictures when set and palette-derived shapes otherwise.
 */
#include "controls/KVScrollBar.h"

#include "controls/KVImageUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Adding half of 96 before dividing rounds half up: 18 at 120 ppi gives (2160 + 48) / 96 = 23,
// where plain division would cut 22.5 to 22. The 64-bit product keeps large values from
// overflowing.
int ScaleByPpi(int Value, int Ppi)
{
    // Rounds like the system's MulDiv.
    return int((qint64(Value) * Ppi + 48) / 96);
}

// Hands its own by-value parameter to the in-place helper and returns it, so callers can turn a
// temporary, such as a freshly built thumb strip, in one expression.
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
    // The triangle is sized from the box's shorter side. Its base lies half an s behind the centre
    // and its tip 0.6 s ahead, in the direction Dir gives. With Dir -1 on a vertical bar the tip
    // is above the centre, so the arrow points up.
    const qreal s = std::min(Box.width(), Box.height()) * 0.22;
    const QPointF c = Box.center();
    QPolygonF tri;
    if (Vertical)
        tri << QPointF(c.x() - s, c.y() - Dir * s * 0.5) << QPointF(c.x() + s, c.y() - Dir * s * 0.5)
            << QPointF(c.x(), c.y() + Dir * s * 0.6);
    else
        tri << QPointF(c.x() - Dir * s * 0.5, c.y() - s) << QPointF(c.x() - Dir * s * 0.5, c.y() + s)
            << QPointF(c.x() + Dir * s * 0.6, c.y());
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(Color);
    P.drawPolygon(tri);
    P.restore();
}

} // namespace

// Fills the middle only above 16 rows. Under 24 rows one slice of Length - 16 rows is used.
// Otherwise whole 8-row tiles are used, plus a last tile at Length - 16 that may overlap the one
// before, so no gap is left: Length 30 gives tiles at 8 and 14, then caps at 0 and 22. The caps
// are pushed last, so they are drawn over any tile they touch.
std::vector<TKVThumbPiece> KVThumbPieces(int Length, int ImageHeight)
{
    std::vector<TKVThumbPiece> pieces;
    if (Length > 16) {
        if (Length < 24) {
            pieces.push_back({8, Length - 16, 8});
        } else {
            int y = 8;
            while (y + 8 <= Length - 8) {
                pieces.push_back({8, 8, y});
                y += 8;
            }
            pieces.push_back({8, 8, Length - 16});
        }
    }
    pieces.push_back({0, 8, 0});
    // std::max keeps the bottom cap's source row at 0 for a picture under 8 rows high.
    pieces.push_back({std::max(ImageHeight - 8, 0), 8, Length - 8});
    return pieces;
}

TKVScrollBar::TKVScrollBar(QWidget *Owner)
    : QWidget(Owner), FTimer(new QTimer(this)), FColor(palette().color(QPalette::Base))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Sizes are given for 96 ppi and scaled: at 144 ppi the buttons become 24 pixels and the bar
    // 27 x 300. The button size is set first because SetSize recomputes the thumb from it.
    const int ppi = logicalDpiY();
    FModel.SetButtonSize(ScaleByPpi(16, ppi));
    FModel.SetSize(ScaleByPpi(18, ppi), ScaleByPpi(200, ppi));
    resize(FModel.Width(), FModel.Height());

    FModel.OnScroll = [this](TScrollCode Code, int &Pos) { DoScroll(Code, Pos); };
    FModel.OnChange = [this]() { DoChange(); };
    FModel.OnRepaint = [this]() { update(); };
    FModel.OnTimerChanged = [this]() { ApplyTimer(); };
    // Coarse timers may fire 5 % early; the repeat steps keep their 300 and 80 ms.
    FTimer->setTimerType(Qt::PreciseTimer);
    // Each timeout runs one repeat step. That step asks the model for the 80 ms interval, which
    // reaches ApplyTimer through OnTimerChanged after the first 300 ms wait.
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

// ScrollPos is the model's pending position; whatever value the handler leaves in it becomes the
// model's Position.
void TKVScrollBar::DoScroll(TScrollCode ScrollCode, int &ScrollPos)
{
    if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TKVScrollBar::DoChange()
{
    if (OnChange) OnChange(this);
}

// A running timer with the right interval is left alone, because start() would restart its
// countdown. A change of interval alone, such as 300 to 80 ms, restarts it at the new interval.
void TKVScrollBar::ApplyTimer()
{
    if (!FModel.TimerEnabled()) {
        FTimer->stop();
    } else if (!FTimer->isActive() || FTimer->interval() != FModel.TimerInterval()) {
        FTimer->start(FModel.TimerInterval());
    }
}

// Declared const so the const getters can call it, which is why FModel is mutable; the model's
// SetSize returns at once when nothing changed.
void TKVScrollBar::SyncSize() const
{
    FModel.SetSize(width(), height());
}

// Syncs first so the model swaps the real width and height. On a change the widget takes the
// swapped size, so an 18 x 200 vertical bar becomes 200 x 18.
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
    const QPoint pt = Event->position().toPoint();
    FModel.MouseDown(pt.x(), pt.y());
}

void TKVScrollBar::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    FModel.MouseMove(pt.x(), pt.y(), Event->buttons() & Qt::LeftButton);
}

void TKVScrollBar::mouseReleaseEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    FModel.MouseUp(pt.x(), pt.y());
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

// A button lights up when the pointer is over it and either it is the pressed one, or nothing is
// pressed and no drag runs. Pressing the first button and sliding onto the second lights neither.
bool TKVScrollBar::ButtonHighlighted(int Area) const
{
    return isEnabled() && FModel.HotArea() == Area &&
           (FModel.PressedArea() == Area || (FModel.PressedArea() == saNone && !FModel.Dragging()));
}

// The button picture holds two frames side by side, normal on the left and pressed on the right.
// The pressed frame shows only while the pointer stays on the pressed button. Source composition
// copies the frame's alpha unchanged.
QImage TKVScrollBar::ButtonFrame(int Area) const
{
    const int frameWidth = FImageButton.width() / 2;
    const bool pressed = isEnabled() && FModel.PressedArea() == Area && FModel.HotArea() == Area;
    // The whole picture's size with the chosen frame in its left part, as the skin expects.
    QImage frame(FImageButton.size(), QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), FImageButton,
                QRect(pressed ? frameWidth : 0, 0, frameWidth, FImageButton.height()));
    return frame;
}

// The strip is at least one row high, so a zero length still yields an image, though PaintBar
// draws it only for a positive length.
QImage TKVScrollBar::ThumbStrip() const
{
    const int l = FModel.ThumbLength();
    QImage strip(FImageThumb.width(), std::max(l, 1), QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (const TKVThumbPiece &piece : KVThumbPieces(l, FImageThumb.height()))
        p.drawImage(QPoint(0, piece.Offset), FImageThumb,
                    QRect(0, piece.SrcRow, FImageThumb.width(), piece.SrcRows));
    return strip;
}

// Without pictures the bar is drawn from its colour and the palette's text colour, so it reads on
// light and dark palettes alike: a track, a rounded thumb and arrow buttons.
void TKVScrollBar::PlainButton(QPainter &P, const QRect &Box, int Area) const
{
    const QColor ink = palette().color(QPalette::WindowText);
    const bool hot = ButtonHighlighted(Area);
    P.fillRect(Box, KVShadeBetween(FColor, ink, hot ? 0.18 : 0.07));
    QColor arrow = KVShadeBetween(FColor, ink, isEnabled() ? 0.7 : 0.3);
    DrawArrow(P, QRectF(Box), FModel.Kind() == sbVertical, Area == saFirstButton ? -1 : 1, arrow);
}

void TKVScrollBar::PlainThumb(QPainter &P, const QRect &Box) const
{
    if (Box.width() <= 0 || Box.height() <= 0) return;
    const QColor ink = palette().color(QPalette::WindowText);
    const bool active = FModel.Dragging() || FModel.HotArea() == saThumb;
    const bool vertical = FModel.Kind() == sbVertical;
    // The thumb is narrowed across the bar by 20 % of its thickness (at least 2 pixels) and by 1
    // pixel at each end. With half its shorter side as radius it becomes a pill: an 18-pixel
    // vertical bar leaves 10.8 pixels and a 5.4 radius.
    const qreal inset = std::max(2.0, (vertical ? Box.width() : Box.height()) * 0.2);
    const QRectF r = QRectF(Box).adjusted(vertical ? inset : 1, vertical ? 1 : inset, vertical ? -inset : -1,
                                          vertical ? -1 : -inset);
    const qreal radius = std::min(r.width(), r.height()) / 2;
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(KVShadeBetween(FColor, ink, !isEnabled() ? 0.2 : active ? 0.55 : 0.38));
    P.drawRoundedRect(r, radius, radius);
    P.restore();
}

void TKVScrollBar::PaintBar(QPainter &P)
{
    const int w = width();
    const int h = height();
    const int b = FModel.ButtonSize();
    const int pos = FModel.ThumbPos();
    const int l = FModel.ThumbLength();
    const qreal buttonOpacity = isEnabled() ? 1.0 : 60.0 / 255.0;

    if (FImageBackground.isNull()) P.fillRect(rect(), FColor);

    if (FModel.Kind() == sbVertical) {
        if (!FImageBackground.isNull()) P.drawImage(rect(), FImageBackground);
        if (FImageButton.isNull()) {
            PlainButton(P, QRect(0, 0, w, b), saFirstButton);
            PlainButton(P, QRect(0, h - b, w, b), saSecondButton);
        } else {
            P.setOpacity(buttonOpacity);
            P.drawImage(QPoint(0, 0), ButtonFrame(saFirstButton));
            QImage second = ButtonFrame(saSecondButton);
            FlipVertImage(second);
            P.drawImage(QPoint(0, h - second.height()), second);
            P.setOpacity(1.0);
        }
        if (FImageThumb.isNull())
            PlainThumb(P, QRect(0, pos, w, l));
        else if (l > 0)
            P.drawImage(QPoint(0, pos), ThumbStrip());
    } else {
        // A horizontal bar turns the track picture and repeats it along the width instead of
        // stretching it. The width test keeps an empty picture from looping forever.
        if (!FImageBackground.isNull()) {
            const QImage track = RotateClockwise(FImageBackground);
            for (int x = 0; x < w && track.width() > 0; x += track.width())
                P.drawImage(QPoint(x, 0), track);
        }
        if (FImageButton.isNull()) {
            PlainButton(P, QRect(0, 0, b, h), saFirstButton);
            PlainButton(P, QRect(w - b, 0, b, h), saSecondButton);
        } else {
            P.setOpacity(buttonOpacity);
            P.drawImage(QPoint(0, 0), Transpose(ButtonFrame(saFirstButton)));
            const QImage second = RotateClockwise(ButtonFrame(saSecondButton));
            P.drawImage(QPoint(w - second.width(), 0), second);
            P.setOpacity(1.0);
        }
        if (FImageThumb.isNull())
            PlainThumb(P, QRect(pos, 0, l, h));
        else if (l > 0)
            P.drawImage(QPoint(pos, 0), RotateClockwise(ThumbStrip()));
    }
}

void TKVScrollBar::paintEvent(QPaintEvent *)
{
    // Syncs first because a widget resized while hidden may paint before the model has its size;
    // when KVFitBuffer reports false nothing is painted.
    SyncSize();
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32_Premultiplied)) return;
    {
        // The buffer's painter lives in its own block so it is finished before the buffer is drawn
        // to the screen.
        QPainter p(&FBuffer);
        PaintBar(p);
    }
    QPainter p(this);
    p.drawImage(0, 0, FBuffer);
}
