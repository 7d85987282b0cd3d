#include "controls/KVImageButton.h"

#include "controls/KVImageUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

QSize KVImageButtonFrameSize(QSize Image, int NumImages, TKVBtnImagesLayout Layout)
{
    if (Image.isEmpty() || NumImages < 1) return QSize(0, 0);
    return Layout == qilHorizontal ? QSize(Image.width() / NumImages, Image.height())
                                   : QSize(Image.width(), Image.height() / NumImages);
}

int KVImageButtonFrameIndex(int NumImages, bool Pressed, bool Hot, bool Enabled)
{
    if (NumImages < 2) return 0;
    if (Pressed && NumImages >= 4) return 3;
    if (Hot && Enabled) return 1;
    if (!Enabled && NumImages >= 3) return 2;
    return 0;
}

QPoint KVImageButtonFramePos(QSize Control, QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int Tw,
                             int Th)
{
    if (!ShowText) return {0, 0};
    const int W = Control.width(), H = Control.height(), Fw = Frame.width(), Fh = Frame.height();
    const int S = TKVImageButton::Spacing;
    switch (Layout) {
    case qtlLeft:
        return {Tw + S + (W - Fw - Tw - S) / 2, (H - Fh) / 2};
    case qtlRight:
        return {(W - Tw - Fw - S) / 2, (H - Fh) / 2};
    case qtlTop:
        return {(W - Fw) / 2, Th + S + (H - Fh - Th - S) / 2};
    case qtlBottom:
        return {(W - Fw) / 2, (H - Th - Fh - S) / 2};
    case qtlCenter:
        break;
    }
    return {0, 0};
}

QRect KVImageButtonStretchArea(QSize Control, QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int Tw,
                               int Th, bool Proportional)
{
    const int S = TKVImageButton::Spacing;
    int L = 0, T = 0, R = Control.width(), B = Control.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
            L = Tw + S;
            break;
        case qtlRight:
            R = Control.width() - Tw - S;
            break;
        case qtlTop:
            T = Th + S;
            break;
        case qtlBottom:
            B = Control.height() - Th - S;
            break;
        case qtlCenter:
            break;
        }
    }
    if (Proportional && Frame.width() > 0 && Frame.height() > 0) {
        const int Aw = R - L, Ah = B - T;
        if (Aw > 0 && double(Ah) / Aw > double(Frame.height()) / Frame.width()) {
            const int Height = Aw * Frame.height() / Frame.width();
            T += (Ah - Height) / 2;
            B = T + Height;
        } else {
            const int Width = Ah * Frame.width() / Frame.height();
            L += (Aw - Width) / 2;
            R = L + Width;
        }
    }
    return QRect(L, T, R - L, B - T);
}

QPoint KVImageButtonCaptionPos(QSize Control, QRect Picture, TKVBtnTextLayout Layout, int Tw, int Th)
{
    const int W = Control.width(), H = Control.height(), S = TKVImageButton::Spacing;
    const int PicRight = Picture.left() + Picture.width(), PicBottom = Picture.top() + Picture.height();
    int X = 0, Y = 0;
    switch (Layout) {
    case qtlLeft:
        X = Picture.left() - Tw - S;
        Y = (H - Th) / 2;
        break;
    case qtlRight:
        X = PicRight + S;
        Y = (H - Th) / 2;
        break;
    case qtlTop:
        X = (W - Tw) / 2;
        Y = Picture.top() - Th - S;
        break;
    case qtlBottom:
        X = (W - Tw) / 2;
        Y = PicBottom + S;
        break;
    case qtlCenter:
        // Over the picture: centred in the control.
        X = (W - Tw) / 2;
        Y = (H - Th) / 2;
        break;
    }
    if (Y + Th > H) Y = H - Th;
    if (Y < 0) Y = 0;
    if (X + Tw > W) X = W - Tw;
    if (X < 0) X = 0;
    return {X, Y};
}

QSize KVImageButtonAutoSize(QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int Tw, int Th)
{
    int W = Frame.width(), H = Frame.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
        case qtlRight:
            W = Frame.width() + Tw + 2;
            H = std::max(Frame.height(), Th);
            break;
        case qtlTop:
        case qtlBottom:
            W = std::max(Frame.width(), Tw);
            H = Frame.height() + Th + 2;
            break;
        case qtlCenter:
            W = std::max(Frame.width(), Tw);
            H = std::max(Frame.height(), Th);
            break;
        }
    }
    return {std::max(W, 2), std::max(H, 2)};
}

TKVImageButton::TKVImageButton(QWidget *Parent) : QWidget(Parent)
{
    resize(48, 48);
    setMouseTracking(true);
    FPress.HasMenu = [this] { return FDropDownMenu != nullptr; };
    FPress.RunMenu = [this] {
        QPointer<TKVImageButton> Self(this);
        if (FDropDownMenu) KVRunDropDownMenu(FDropDownMenu, this, mapToGlobal(QPoint(0, height())), 0);
        return !Self.isNull();
    };
    FPress.State = [this] { return FState; };
    FPress.SetState = [this](int Wanted) { SetState(Wanted); };
    FPress.Toggled = [this] { repaint(); };
    FPress.DoClick = [this] { DoClick(); };
}

void TKVImageButton::SetImage(const QImage &Value)
{
    FImage = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
    AdjustSize();
    update();
}

void TKVImageButton::SetNumImages(int Value)
{
    if (Value < 1 || Value > 4 || FNumImages == Value) return;
    FNumImages = Value;
    AdjustSize();
    update();
}

void TKVImageButton::SetImagesLayout(TKVBtnImagesLayout Value)
{
    if (FImagesLayout == Value) return;
    FImagesLayout = Value;
    AdjustSize();
    update();
}

void TKVImageButton::SetShowText(bool Value)
{
    if (FShowText == Value) return;
    FShowText = Value;
    AdjustSize();
    update();
}

void TKVImageButton::SetTextLayout(TKVBtnTextLayout Value)
{
    if (FTextLayout == Value) return;
    FTextLayout = Value;
    AdjustSize();
    update();
}

void TKVImageButton::SetTextHotColor(const QColor &Value)
{
    FTextHotColor = Value; // seen at the next paint
}

void TKVImageButton::SetStretch(bool Value)
{
    if (FStretch == Value || (Value && FAutoSize)) return;
    FStretch = Value;
    update();
}

void TKVImageButton::SetProportional(bool Value)
{
    if (FProportional == Value) return;
    FProportional = Value;
    update();
}

void TKVImageButton::SetAutoSize(bool Value)
{
    if (FAutoSize == Value || (Value && FStretch)) return;
    FAutoSize = Value;
    AdjustSize();
}

void TKVImageButton::SetDown(bool Value)
{
    if (FPress.Down == Value) return;
    FPress.Down = Value;
    update();
}

void TKVImageButton::SetCheckButton(bool Value)
{
    FPress.CheckButton = Value;
}

void TKVImageButton::SetDropDownMenu(QMenu *Value)
{
    if (FDropDownMenu == Value) return;
    FDropDownMenu = Value; // a QPointer: a destroyed menu is forgotten
    update();
}

void TKVImageButton::SetTransparent(bool Value)
{
    if (FTransparent == Value) return;
    FTransparent = Value;
    update();
}

void TKVImageButton::SetCaption(const QString &Value)
{
    if (FCaption == Value) return;
    FCaption = Value;
    AdjustSize();
    update();
}

void TKVImageButton::SetState(int Value)
{
    FState = TKVButtonState(Value);
    repaint();
}

void TKVImageButton::AdjustSize()
{
    if (!FAutoSize) return;
    const QSize Frame = FImage.isNull() ? size() : FrameSize();
    const QFontMetrics Fm(font());
    const QSize S =
        KVImageButtonAutoSize(Frame, FShowText, FTextLayout, Fm.horizontalAdvance(FCaption), Fm.height());
    setGeometry(x(), y(), S.width(), S.height());
}

void TKVImageButton::paintEvent(QPaintEvent *)
{
    const bool Pressed = FDropDownMenu ? FPress.MenuOpen()
                                       : ((FPress.CheckButton && FPress.Down) || (FState == kbsDown && FHot));
    const QFontMetrics Fm(font());
    const int Tw = FShowText ? Fm.horizontalAdvance(FCaption) : 0;
    const int Th = FShowText ? Fm.height() : 0;
    if (!KVFitBuffer(FDrawing, this, QImage::Format_ARGB32)) return;
    FDrawing.fill(0);

    QRect Pic(0, 0, 0, 0);
    if (!FImage.isNull()) {
        const QSize Frame = FrameSize();
        const int Index = KVImageButtonFrameIndex(FNumImages, Pressed, FHot, isEnabled());
        const QRect Source = FImagesLayout == qilHorizontal ? QRect(QPoint(Index * Frame.width(), 0), Frame)
                                                            : QRect(QPoint(0, Index * Frame.height()), Frame);
        QPainter Canvas(&FDrawing);
        if (FStretch) {
            Pic = KVImageButtonStretchArea(size(), Frame, FShowText, FTextLayout, Tw, Th, FProportional);
            Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        } else {
            Pic = QRect(KVImageButtonFramePos(size(), Frame, FShowText, FTextLayout, Tw, Th), Frame);
        }
        Canvas.drawImage(Pic, FImage, Source);
        Canvas.end();
        if (Pressed && FNumImages <= 3) // no pressed picture of its own: darken
            BlendImage(FDrawing, 0xFF000000u);
    }
    if (FShowText) {
        const QPoint P = KVImageButtonCaptionPos(size(), Pic, FTextLayout, Tw, Th);
        QPainter Canvas(&FDrawing);
        Canvas.setFont(font());
        Canvas.setPen(FHot && isEnabled() ? FTextHotColor : palette().color(QPalette::ButtonText));
        Canvas.drawText(P + QPoint(0, Fm.ascent()), FCaption);
    }
    QPainter Screen(this);
    Screen.setOpacity(isEnabled() ? 1.0 : DisabledOpacity / 255.0);
    Screen.drawImage(0, 0, FDrawing);
}

void TKVImageButton::DoClick()
{
    if (OnClick) OnClick(this);
}

void TKVImageButton::Click()
{
    FPress.Click();
}

void TKVImageButton::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() == Qt::LeftButton && isEnabled()) FPress.Press();
}

void TKVImageButton::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool Left = Event->button() == Qt::LeftButton;
    // The click may run a handler that deletes the button: touch nothing after that.
    if (!FPress.Release(Left, rect().contains(Event->position().toPoint()))) return;
    QWidget::mouseReleaseEvent(Event);
}

void TKVImageButton::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint P = Event->position().toPoint();
    const bool Outside = P.x() < 0 || P.y() < 0 || P.x() > width() || P.y() > height();
    if (Outside) {
        if ((Event->buttons() & Qt::LeftButton) && FHot) {
            FHot = false;
            repaint();
        }
    } else if (!FHot) {
        FHot = true;
        repaint();
    }
    QWidget::mouseMoveEvent(Event);
}

void TKVImageButton::enterEvent(QEnterEvent *Event)
{
    QWidget::enterEvent(Event);
    FHot = true;
    repaint();
}

void TKVImageButton::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FHot = false;
    if (!FPress.Down) FState = kbsUp;
    repaint();
}

void TKVImageButton::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange)
        SetState(isEnabled() ? kbsUp : kbsDisabled);
    else if (Event->type() == QEvent::FontChange) {
        AdjustSize();
        update();
    }
}
