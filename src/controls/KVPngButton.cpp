/*
 * Lays out and draws a button made of pictures and an optional caption. Two free functions do the
 * arithmetic: one places the picture and caption, the other gives the automatic size. The widget
 * calls them from AdjustBounds and paintEvent. Pictures are stored in 32-bit formats.
 * PictureForState derives the hover and disabled pictures from the normal one on first use and
 * caches them; the highlight setters clear the cached hover picture. Press, release and click go
 * through FPress, which the constructor wires to the widget by callbacks, while enter, leave, move
 * and enable changes all pass through SetState.
 */
#include "controls/KVPngButton.h"

#include "controls/KVImageUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// Example: a 100x40 control, a 16x16 picture, 40x12 text, spacing 4, qtlRight and Center. The gap
// is 4 and start = max((100-60)/2, 0) = 20, so the picture goes at x 20 and the text at x 40.
// Vertically the picture goes at y 12 and the text at y 14.
TKVPngButtonPlaces KVPngButtonPlaces(QSize Control, QSize Picture, bool Center, bool ShowText,
                                     TKVBtnTextLayout Layout, int TextWidth, int TextHeight, int Spacing)
{
    const int controlW = Control.width(), controlH = Control.height(), pictureW = Picture.width(),
              pictureH = Picture.height();
    TKVPngButtonPlaces places;
    if (!ShowText) {
        // With no caption, the Caption rect stays default. A picture larger than the control gets
        // a negative corner and is clipped.
        places.Picture = Center ? QPoint((controlW - pictureW) / 2, (controlH - pictureH) / 2) : QPoint(0, 0);
        return places;
    }
    // Picture and caption form one block, centred as a whole, so neither covers the other.
    const int gap = pictureW > 0 && pictureH > 0 ? Spacing : 0;
    int picX = (controlW - pictureW) / 2, picY = (controlH - pictureH) / 2;
    int textX = (controlW - TextWidth) / 2, textY = (controlH - TextHeight) / 2;
    switch (Layout) {
    case qtlLeft:
    case qtlRight: {
        // The max with 0 keeps an over-wide block starting at the left edge; it then overflows on
        // the right instead.
        const int start = Center ? std::max((controlW - (pictureW + gap + TextWidth)) / 2, 0) : 0;
        picX = Layout == qtlRight ? start : start + TextWidth + gap;
        textX = Layout == qtlRight ? start + pictureW + gap : start;
        break;
    }
    case qtlTop:
    case qtlBottom: {
        const int start = Center ? std::max((controlH - (pictureH + gap + TextHeight)) / 2, 0) : 0;
        picY = Layout == qtlBottom ? start : start + TextHeight + gap;
        textY = Layout == qtlBottom ? start + pictureH + gap : start;
        break;
    }
    // Both keep the centred coordinates computed above.
    case qtlCenter: // the caption over the picture, both centred
        break;
    }
    places.Picture = QPoint(picX, picY);
    places.Caption = QRect(textX, textY, TextWidth, TextHeight);
    return places;
}

// Example: a 16x16 picture, qtlRight, 40x12 text and spacing 4 give w = 60. h stays 16 because 12
// < 16. With no down picture the result becomes 61x17.
QSize KVPngButtonAutoSize(QSize Picture, bool ShowText, TKVBtnTextLayout Layout, int TextWidth,
                          int TextHeight, int Spacing, bool HasDownPicture)
{
    int w = Picture.width(), h = Picture.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
        case qtlRight:
            w = w + TextWidth + Spacing;
            // The cross direction grows only when the text is larger than the picture, and then
            // gets Spacing added as a margin.
            if (TextHeight > h) h = TextHeight + Spacing;
            break;
        case qtlTop:
        case qtlBottom:
            h = h + TextHeight + Spacing;
            if (TextWidth > w) w = TextWidth + Spacing;
            break;
        case qtlCenter:
            if (TextHeight > h) h = TextHeight + Spacing;
            if (TextWidth > w) w = TextWidth + Spacing;
            break;
        }
    }
    if (!HasDownPicture) {
        ++w;
        ++h;
    }
    return {w, h};
}

namespace {
// Keeps an alpha channel only when the source has one. A null image stays null.
QImage Straight(const QImage &Value)
{
    if (Value.isNull()) return QImage();
    return Value.convertToFormat(Value.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}
} // namespace

TKVPngButton::TKVPngButton(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Button))
{
    resize(32, 32);
    setMouseTracking(true);
    FPress.HasMenu = [this] { return FDropDownMenu != nullptr; };
    FPress.RunMenu = [this] {
        // DoDropDown runs the owner's handler, which may destroy the button. The guard tells
        // RunMenu whether the button still exists, and that result is what it returns.
        QPointer<TKVPngButton> self(this);
        QPoint popupPos = mapToGlobal(QPoint(0, height()));
        int align = 0;
        DoDropDown(popupPos, align);
        if (self && FDropDownMenu) KVRunDropDownMenu(FDropDownMenu, this, popupPos, align);
        return !self.isNull();
    };
    FPress.State = [this] { return FState; };
    FPress.SetState = [this](int Wanted) { SetState(Wanted); };
    FPress.Toggled = [this] { update(); };
    FPress.DoClick = [this] { DoClick(); };
}

// No equality check is made. Setting the hover or disabled picture to a null image lets
// PictureForState derive it again.
void TKVPngButton::SetImage(QImage &Field, const QImage &Value)
{
    Field = Straight(Value);
    AdjustBounds();
    update();
}

void TKVPngButton::SetImageNormal(const QImage &Value)
{
    SetImage(FImageNormal, Value);
}

void TKVPngButton::SetImageOver(const QImage &Value)
{
    SetImage(FImageOver, Value);
}

void TKVPngButton::SetImageDown(const QImage &Value)
{
    SetImage(FImageDown, Value);
}

void TKVPngButton::SetImageDisabled(const QImage &Value)
{
    SetImage(FImageDisabled, Value);
}

void TKVPngButton::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    update();
}

void TKVPngButton::SetDown(bool Value)
{
    // SetDown(false) asks for kbsUp. SetState still keeps the button down while its menu is open.
    if (FPress.Down == Value) return;
    FPress.Down = Value;
    SetState(Value ? kbsDown : kbsUp);
}

void TKVPngButton::SetCheckButton(bool Value)
{
    if (FPress.CheckButton == Value) return;
    FPress.CheckButton = Value;
    update();
}

void TKVPngButton::SetShowText(bool Value)
{
    if (FShowText == Value) return;
    FShowText = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetLayout(TKVBtnTextLayout Value)
{
    if (FLayout == Value) return;
    FLayout = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetSpacing(int Value)
{
    if (FSpacing == Value) return;
    FSpacing = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetCenter(bool Value)
{
    if (FCenter == Value) return;
    FCenter = Value;
    update();
}

void TKVPngButton::SetHighlightColor(const QColor &Value)
{
    if (FHighlightColor == Value) return;
    FHighlightColor = Value;
    FImageOver = QImage(); // derived anew at the next hover
    update();
}

void TKVPngButton::SetHighlightIntense(int Value)
{
    // Values outside 0..255 are ignored, not clamped. Zero turns off the derived hover picture.
    if (Value < 0 || Value > 255 || FHighlightIntense == Value) return;
    FHighlightIntense = Value;
    FImageOver = QImage();
    update();
}

void TKVPngButton::SetDropDownMenu(QMenu *Value)
{
    FDropDownMenu = Value; // a QPointer: a destroyed menu is forgotten
}

void TKVPngButton::SetAutoSize(bool Value)
{
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    AdjustBounds();
}

void TKVPngButton::SetCaption(const QString &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetColor(const QColor &Value)
{
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TKVPngButton::SetState(int Wanted)
{
    // A request equal to the current state is dropped before the rules below run.
    if (FState == Wanted) return;
    switch (Wanted) {
    case kbsUp:
        // Asking for kbsUp re-evaluates the state. A held-down check button, or one with its menu
        // open, stays kbsDown, and a disabled one becomes kbsDisabled.
        if (!isEnabled())
            FState = kbsDisabled;
        else if (FPress.Down || FPress.MenuOpen())
            FState = kbsDown;
        else
            FState = kbsUp;
        break;
    case kbsHot:
        // A hover request does nothing while disabled. It also does nothing while held down,
        // unless the button is a check button.
        if (isEnabled() && (FPress.CheckButton || !FPress.Down)) FState = kbsHot;
        break;
    case kbsDown:
        if (isEnabled()) FState = kbsDown;
        break;
    default:
        // Any other value, such as kbsDisabled, is taken as is.
        FState = TKVButtonState(Wanted);
        break;
    }
    update();
}

void TKVPngButton::AdjustBounds()
{
    if (!FAutoSize) return;
    const QFontMetrics fm(font());
    // expandedTo makes a null picture count as zero size.
    const QSize s =
        KVPngButtonAutoSize(FImageNormal.size().expandedTo(QSize(0, 0)), FShowText, FLayout,
                            fm.horizontalAdvance(FCaption), fm.height(), FSpacing, !FImageDown.isNull());
    // Sizes under 2 leave the geometry unchanged. For example, no picture, no caption and no down
    // picture give 1x1, which is skipped.
    if (s.width() < 2 || s.height() < 2) return;
    // Only the size changes; the position is kept.
    setGeometry(x(), y(), s.width(), s.height());
}

const QImage &TKVPngButton::PictureForState()
{
    switch (FState) {
    case kbsDown:
        // Without a pressed picture, the pressed state shows the normal one.
        return FImageDown.isNull() ? FImageNormal : FImageDown;
    case kbsDisabled:
        if (FImageDisabled.isNull()) {
            // The disabled picture is derived on first use and kept in the field for later paints.
            FImageDisabled = FImageNormal.convertToFormat(QImage::Format_ARGB32);
            HalfTransparentImage(FImageDisabled);
        }
        return FImageDisabled;
    case kbsHot:
        // With intensity 0 and no hover picture set, hovering shows the normal picture.
        if (FImageOver.isNull() && FHighlightIntense > 0) {
            FImageOver = FImageNormal;
            BlendImage(FImageOver, FHighlightColor, FHighlightIntense);
        }
        return FImageOver.isNull() ? FImageNormal : FImageOver;
    default:
        return FImageNormal;
    }
}

void TKVPngButton::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    if (!FTransparent) canvas.fillRect(rect(), FColor);
    // A zero picture size lets the caption centre on its own.
    const QSize pic = FImageNormal.isNull() ? QSize(0, 0) : FImageNormal.size();
    const QFontMetrics fm(font());
    const TKVPngButtonPlaces places = KVPngButtonPlaces(
        size(), pic, FCenter, FShowText, FLayout, fm.horizontalAdvance(FCaption), fm.height(), FSpacing);
    if (!FImageNormal.isNull()) canvas.drawImage(places.Picture, PictureForState());
    if (FShowText) {
        canvas.setFont(font());
        canvas.setPen(palette().color(QPalette::ButtonText));
        // drawText takes a baseline, so the ascent is added to the caption's top.
        canvas.drawText(places.Caption.topLeft() + QPoint(0, fm.ascent()), FCaption);
    }
}

void TKVPngButton::DoDropDown(QPoint &PopupPos, int &Align)
{
    if (OnDropDown) OnDropDown(this, PopupPos, Align);
}

void TKVPngButton::DoClick()
{
    if (OnClick) OnClick(this);
}

void TKVPngButton::Click()
{
    FPress.Click();
}

void TKVPngButton::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    // Only a left press on an enabled button starts a press.
    if (Event->button() == Qt::LeftButton && isEnabled()) FPress.Press();
}

void TKVPngButton::mouseReleaseEvent(QMouseEvent *Event)
{
    // The click may run a handler that deletes the button: touch nothing after that.
    if (!FPress.Release(Event->button() == Qt::LeftButton, rect().contains(Event->position().toPoint())))
        return;
    QWidget::mouseReleaseEvent(Event);
}

void TKVPngButton::mouseMoveEvent(QMouseEvent *Event)
{
    // While the button holds the mouse, leaving it is seen only here.
    FHot = rect().contains(Event->position().toPoint());
    // A disabled button ignores movement. Leaving while down drops to kbsUp, and coming back with
    // the left button held shows kbsDown again.
    if (FState != kbsDisabled) {
        if (FState == kbsDown && !FHot)
            SetState(kbsUp);
        else if (FState == kbsUp && FHot)
            SetState((Event->buttons() & Qt::LeftButton) ? kbsDown : kbsHot);
    }
    QWidget::mouseMoveEvent(Event);
}

void TKVPngButton::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    FHot = true;
    SetState(kbsHot);
}

void TKVPngButton::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FHot = false;
    SetState(kbsUp);
}

void TKVPngButton::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // Disabling reaches kbsDisabled through SetState's default branch. Enabling asks for kbsUp,
    // which re-checks Down and the menu.
    if (Event->type() == QEvent::EnabledChange)
        SetState(isEnabled() ? kbsUp : kbsDisabled);
    else if (Event->type() == QEvent::FontChange) {
        // A font change alters the caption's measurements, so the automatic size is refitted.
        AdjustBounds();
        update();
    }
}
