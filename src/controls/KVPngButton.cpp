#include "controls/KVPngButton.h"

#include "controls/KVImageUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

QPoint KVPngButtonPicturePos(QSize Control, QSize Picture, bool Center, bool ShowText, TKVBtnTextLayout Layout)
{
    const int W = Control.width(), H = Control.height(), w = Picture.width(), h = Picture.height();
    int X = 0, Y = 0;
    if (Center) {
        X = (W - w) / 2;
        Y = (H - h) / 2;
    }
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
            X = W - 1 - w;
            Y = (H - h) / 2;
            break;
        case qtlRight:
            Y = (H - h) / 2;
            break;
        case qtlTop:
            X = (W - w) / 2;
            Y = H - 1 - h;
            break;
        case qtlBottom:
            X = (W - w) / 2;
            break;
        case qtlCenter:
            X = (W - w) / 2;
            Y = (H - h) / 2;
            break;
        }
    }
    return {X, Y};
}

QRect KVPngButtonCaptionRect(QSize Control, QSize Picture, TKVBtnTextLayout Layout, int TextWidth, int TextHeight,
                             int Spacing)
{
    const int W = Control.width(), H = Control.height(), w = Picture.width(), h = Picture.height();
    int L = 0, T = 0, R = W, B = H;
    switch (Layout) {
    case qtlLeft:
        T = (H - TextHeight) / 2;
        R = TextWidth;
        break;
    case qtlRight:
        L = w + Spacing;
        T = (H - TextHeight) / 2;
        break;
    case qtlTop:
        L = (W - TextWidth) / 2;
        B = TextHeight;
        break;
    case qtlBottom:
        L = (W - TextWidth) / 2;
        T = h + Spacing;
        break;
    case qtlCenter:
        L = (W - TextWidth) / 2;
        T = (H - TextHeight) / 2;
        break;
    }
    return QRect(L, T, R - L, B - T);
}

QSize KVPngButtonAutoSize(QSize Picture, bool ShowText, TKVBtnTextLayout Layout, int TextWidth, int TextHeight,
                          int Spacing, bool HasDownPicture)
{
    int W = Picture.width(), H = Picture.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
        case qtlRight:
            W = W + TextWidth + Spacing;
            if (TextHeight > H)
                H = TextHeight + Spacing;
            break;
        case qtlTop:
        case qtlBottom:
            H = H + TextHeight + Spacing;
            if (TextWidth > W)
                W = TextWidth + Spacing;
            break;
        case qtlCenter:
            if (TextHeight > H)
                H = TextHeight + Spacing;
            if (TextWidth > W)
                W = TextWidth + Spacing;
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
    if (Value.isNull())
        return QImage();
    return Value.convertToFormat(Value.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}
} // namespace

TKVPngButton::TKVPngButton(QWidget *Parent) : QWidget(Parent), FColor(palette().color(QPalette::Button))
{
    resize(32, 32);
    setMouseTracking(true);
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
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    update();
}

void TKVPngButton::SetDown(bool Value)
{
    if (FDown == Value)
        return;
    FDown = Value;
    SetState(Value ? kbsDown : kbsUp);
}

void TKVPngButton::SetCheckButton(bool Value)
{
    if (FCheckButton == Value)
        return;
    FCheckButton = Value;
    update();
}

void TKVPngButton::SetShowText(bool Value)
{
    if (FShowText == Value)
        return;
    FShowText = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetLayout(TKVBtnTextLayout Value)
{
    if (FLayout == Value)
        return;
    FLayout = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetSpacing(int Value)
{
    if (FSpacing == Value)
        return;
    FSpacing = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetCenter(bool Value)
{
    if (FCenter == Value)
        return;
    FCenter = Value;
    update();
}

void TKVPngButton::SetHighlightColor(const QColor &Value)
{
    if (FHighlightColor == Value)
        return;
    FHighlightColor = Value;
    FImageOver = QImage(); // derived anew at the next hover
    update();
}

void TKVPngButton::SetHighlightIntense(int Value)
{
    if (Value < 0 || Value > 255 || FHighlightIntense == Value)
        return;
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
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    AdjustBounds();
}

void TKVPngButton::SetCaption(const QString &Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    AdjustBounds();
    update();
}

void TKVPngButton::SetColor(const QColor &Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    update();
}

void TKVPngButton::SetState(int Wanted)
{
    if (FState == Wanted)
        return;
    switch (Wanted) {
    case kbsUp:
        if (!isEnabled())
            FState = kbsDisabled;
        else if (FDown || FMenuOpen)
            FState = kbsDown;
        else
            FState = kbsUp;
        break;
    case kbsHot:
        if (isEnabled() && (FCheckButton || !FDown))
            FState = kbsHot;
        break;
    case kbsDown:
        if (isEnabled())
            FState = kbsDown;
        break;
    default:
        FState = TKVButtonState(Wanted);
        break;
    }
    update();
}

void TKVPngButton::AdjustBounds()
{
    if (!FAutoSize)
        return;
    const QFontMetrics Fm(font());
    const QSize S = KVPngButtonAutoSize(FImageNormal.size().expandedTo(QSize(0, 0)), FShowText, FLayout,
                                        Fm.horizontalAdvance(FCaption), Fm.height(), FSpacing, !FImageDown.isNull());
    if (S.width() < 2 || S.height() < 2)
        return;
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
    if (!FTransparent)
        Canvas.fillRect(rect(), FColor);
    const QSize Pic = FImageNormal.isNull() ? QSize(0, 0) : FImageNormal.size();
    if (!FImageNormal.isNull())
        Canvas.drawImage(KVPngButtonPicturePos(size(), Pic, FCenter, FShowText, FLayout), PictureForState());
    if (FShowText) {
        const QFontMetrics Fm(font());
        const QRect Box = KVPngButtonCaptionRect(size(), Pic, FLayout, Fm.horizontalAdvance(FCaption), Fm.height(), FSpacing);
        Canvas.save();
        Canvas.setClipRect(Box);
        Canvas.setFont(font());
        Canvas.setPen(palette().color(QPalette::ButtonText));
        Canvas.drawText(Box.topLeft() + QPoint(0, Fm.ascent()), FCaption);
        Canvas.restore();
    }
}

void TKVPngButton::DropDown()
{
    if (FInClick) {
        FMenuOpen = false;
        return;
    }
    FMenuOpen = FDropDownMenu != nullptr;
    if (!FMenuOpen)
        return;
    FClicked = false; // the release must not click again
    Click();
    FMenuOpen = false;
}

void TKVPngButton::DoDropDown(QPoint &PopupPos, int &Align)
{
    if (OnDropDown)
        OnDropDown(this, PopupPos, Align);
}

void TKVPngButton::DoClick()
{
    if (OnClick)
        OnClick(this);
}

void TKVPngButton::Click()
{
    if (!FCheckButton && FDropDownMenu) {
        QPointer<TKVPngButton> Self(this);
        FInClick = true;
        FMenuOpen = true;
        SetState(kbsDown);
        QPoint PopupPos = mapToGlobal(QPoint(0, height()));
        int Align = 0;
        DoDropDown(PopupPos, Align);
        if (FDropDownMenu)
            KVRunDropDownMenu(FDropDownMenu, this, PopupPos, Align);
        if (!Self)
            return;
        FMenuOpen = false;
        SetState(kbsUp);
        FInClick = false;
        return;
    }
    if (FCheckButton) {
        FDown = !FDown;
        update();
    } else if (FState == kbsDown && !FMenuOpen) {
        SetState(kbsUp);
    }
    DoClick();
    FInClick = false;
}

void TKVPngButton::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton || !isEnabled() || FInClick)
        return;
    FClicked = true;
    FPressing = true;
    if (!FDown) {
        SetState(kbsDown);
        DropDown();
    }
}

void TKVPngButton::mouseReleaseEvent(QMouseEvent *Event)
{
    QPointer<TKVPngButton> Self(this);
    if (Event->button() == Qt::LeftButton && FClicked) {
        FClicked = false;
        if (rect().contains(Event->position().toPoint()))
            Click();
        if (!Self)
            return;
    }
    QWidget::mouseReleaseEvent(Event);
    if (FPressing) {
        FPressing = false;
        SetState(kbsUp);
    }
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
