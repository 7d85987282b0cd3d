#include "controls/KVPngButton.h"

#include "controls/KVImageUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TKVPngButtonPlaces KVPngButtonPlaces(QSize Control, QSize Picture, bool Center, bool ShowText,
                                     TKVBtnTextLayout Layout, int TextWidth, int TextHeight, int Spacing)
{
    const int W = Control.width(), H = Control.height(), w = Picture.width(), h = Picture.height();
    TKVPngButtonPlaces Places;
    if (!ShowText) {
        Places.Picture = Center ? QPoint((W - w) / 2, (H - h) / 2) : QPoint(0, 0);
        return Places;
    }
    // Picture and caption form one block, centred as a whole, so neither covers the other.
    const int Gap = w > 0 && h > 0 ? Spacing : 0;
    int PicX = (W - w) / 2, PicY = (H - h) / 2;
    int TextX = (W - TextWidth) / 2, TextY = (H - TextHeight) / 2;
    switch (Layout) {
    case qtlLeft:
    case qtlRight: {
        const int Start = Center ? std::max((W - (w + Gap + TextWidth)) / 2, 0) : 0;
        PicX = Layout == qtlRight ? Start : Start + TextWidth + Gap;
        TextX = Layout == qtlRight ? Start + w + Gap : Start;
        break;
    }
    case qtlTop:
    case qtlBottom: {
        const int Start = Center ? std::max((H - (h + Gap + TextHeight)) / 2, 0) : 0;
        PicY = Layout == qtlBottom ? Start : Start + TextHeight + Gap;
        TextY = Layout == qtlBottom ? Start + h + Gap : Start;
        break;
    }
    case qtlCenter: // the caption over the picture, both centred
        break;
    }
    Places.Picture = QPoint(PicX, PicY);
    Places.Caption = QRect(TextX, TextY, TextWidth, TextHeight);
    return Places;
}

QSize KVPngButtonAutoSize(QSize Picture, bool ShowText, TKVBtnTextLayout Layout, int TextWidth,
                          int TextHeight, int Spacing, bool HasDownPicture)
{
    int W = Picture.width(), H = Picture.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
        case qtlRight:
            W = W + TextWidth + Spacing;
            if (TextHeight > H) H = TextHeight + Spacing;
            break;
        case qtlTop:
        case qtlBottom:
            H = H + TextHeight + Spacing;
            if (TextWidth > W) W = TextWidth + Spacing;
            break;
        case qtlCenter:
            if (TextHeight > H) H = TextHeight + Spacing;
            if (TextWidth > W) W = TextWidth + Spacing;
            break;
        }
    }
    if (!HasDownPicture) {
        ++W;
        ++H;
    }
    return {W, H};
}

namespace {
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
        QPointer<TKVPngButton> Self(this);
        QPoint PopupPos = mapToGlobal(QPoint(0, height()));
        int Align = 0;
        DoDropDown(PopupPos, Align);
        if (Self && FDropDownMenu) KVRunDropDownMenu(FDropDownMenu, this, PopupPos, Align);
        return !Self.isNull();
    };
    FPress.State = [this] { return FState; };
    FPress.SetState = [this](int Wanted) { SetState(Wanted); };
    FPress.Toggled = [this] { update(); };
    FPress.DoClick = [this] { DoClick(); };
}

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
    if (FState == Wanted) return;
    switch (Wanted) {
    case kbsUp:
        if (!isEnabled())
            FState = kbsDisabled;
        else if (FPress.Down || FPress.MenuOpen())
            FState = kbsDown;
        else
            FState = kbsUp;
        break;
    case kbsHot:
        if (isEnabled() && (FPress.CheckButton || !FPress.Down)) FState = kbsHot;
        break;
    case kbsDown:
        if (isEnabled()) FState = kbsDown;
        break;
    default:
        FState = TKVButtonState(Wanted);
        break;
    }
    update();
}

void TKVPngButton::AdjustBounds()
{
    if (!FAutoSize) return;
    const QFontMetrics Fm(font());
    const QSize S =
        KVPngButtonAutoSize(FImageNormal.size().expandedTo(QSize(0, 0)), FShowText, FLayout,
                            Fm.horizontalAdvance(FCaption), Fm.height(), FSpacing, !FImageDown.isNull());
    if (S.width() < 2 || S.height() < 2) return;
    setGeometry(x(), y(), S.width(), S.height());
}

const QImage &TKVPngButton::PictureForState()
{
    switch (FState) {
    case kbsDown:
        return FImageDown.isNull() ? FImageNormal : FImageDown;
    case kbsDisabled:
        if (FImageDisabled.isNull()) {
            FImageDisabled = FImageNormal.convertToFormat(QImage::Format_ARGB32);
            HalfTransparentImage(FImageDisabled);
        }
        return FImageDisabled;
    case kbsHot:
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
    QPainter Canvas(this);
    if (!FTransparent) Canvas.fillRect(rect(), FColor);
    const QSize Pic = FImageNormal.isNull() ? QSize(0, 0) : FImageNormal.size();
    const QFontMetrics Fm(font());
    const TKVPngButtonPlaces Places = KVPngButtonPlaces(
        size(), Pic, FCenter, FShowText, FLayout, Fm.horizontalAdvance(FCaption), Fm.height(), FSpacing);
    if (!FImageNormal.isNull()) Canvas.drawImage(Places.Picture, PictureForState());
    if (FShowText) {
        Canvas.setFont(font());
        Canvas.setPen(palette().color(QPalette::ButtonText));
        Canvas.drawText(Places.Caption.topLeft() + QPoint(0, Fm.ascent()), FCaption);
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
    if (Event->type() == QEvent::EnabledChange)
        SetState(isEnabled() ? kbsUp : kbsDisabled);
    else if (Event->type() == QEvent::FontChange) {
        AdjustBounds();
        update();
    }
}
