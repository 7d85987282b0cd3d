/*
 * Pure layout functions work out the frame size, which frame of the strip to draw, where the
 * picture and caption go and the automatic size, and the widget feeds them its settings and font
 * metrics. Mouse presses and releases go to a TKVButtonPress member whose hooks, set in the
 * constructor, read and set the state, run the drop-down menu and fire OnClick. Setters store a
 * value, re-size through AdjustSize when the size depends on it, and schedule a paint. Each paint
 * builds picture and caption in an off-screen buffer and copies it to the screen.
 */
#include "controls/KVImageButton.h"

#include "controls/KVImageUtils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

QSize KVImageButtonFrameSize(QSize Image, int NumImages, TKVBtnImagesLayout Layout)
{
    // Integer division drops any remainder: a 130x32 strip of 4 horizontal frames gives 32x32
    // frames. An empty picture or a count below 1 gives 0x0.
    if (Image.isEmpty() || NumImages < 1) return QSize(0, 0);
    return Layout == qilHorizontal ? QSize(Image.width() / NumImages, Image.height())
                                   : QSize(Image.width(), Image.height() / NumImages);
}

int KVImageButtonFrameIndex(int NumImages, bool Pressed, bool Hot, bool Enabled)
{
    // The order decides. Pressed wins only when there is a fourth frame, then hot on an enabled
    // button, then disabled with a third frame. So with 2 or 3 frames a pressed, hot button shows
    // frame 1, and every other case ends on frame 0.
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
    const int w = Control.width(), h = Control.height(), fw = Frame.width(), fh = Frame.height();
    const int s = TKVImageButton::Spacing;
    switch (Layout) {
    case qtlLeft:
        // The frame is centred in the space the caption leaves. Example: control 100x40, frame
        // 32x32, caption 30 wide gives x = 32 + (100-32-32)/2 = 50 and y = 4. Without text, and
        // for qtlCenter, the frame sits at the top-left corner.
        return {Tw + s + (w - fw - Tw - s) / 2, (h - fh) / 2};
    case qtlRight:
        return {(w - Tw - fw - s) / 2, (h - fh) / 2};
    case qtlTop:
        return {(w - fw) / 2, Th + s + (h - fh - Th - s) / 2};
    case qtlBottom:
        return {(w - fw) / 2, (h - Th - fh - s) / 2};
    case qtlCenter:
        break;
    }
    return {0, 0};
}

QRect KVImageButtonStretchArea(QSize Control, QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int Tw,
                               int Th, bool Proportional)
{
    const int s = TKVImageButton::Spacing;
    int l = 0, t = 0, r = Control.width(), b = Control.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
            l = Tw + s;
            break;
        case qtlRight:
            r = Control.width() - Tw - s;
            break;
        case qtlTop:
            t = Th + s;
            break;
        case qtlBottom:
            b = Control.height() - Th - s;
            break;
        case qtlCenter:
            break;
        }
    }
    if (Proportional && Frame.width() > 0 && Frame.height() > 0) {
        const int aw = r - l, ah = b - t;
        // An area taller than the frame's shape keeps its full width, and the scaled height is
        // centred in it. Otherwise the full height is kept and the width is centred: an area
        // 100x40 with a 32x32 frame gives width 40, l = 30, so the rect is (30,0,40,40). A
        // zero-width area also takes the second branch.
        if (aw > 0 && double(ah) / aw > double(Frame.height()) / Frame.width()) {
            const int height = aw * Frame.height() / Frame.width();
            t += (ah - height) / 2;
            b = t + height;
        } else {
            const int width = ah * Frame.width() / Frame.height();
            l += (aw - width) / 2;
            r = l + width;
        }
    }
    return QRect(l, t, r - l, b - t);
}

QPoint KVImageButtonCaptionPos(QSize Control, QRect Picture, TKVBtnTextLayout Layout, int Tw, int Th)
{
    const int w = Control.width(), h = Control.height(), s = TKVImageButton::Spacing;
    const int picRight = Picture.left() + Picture.width(), picBottom = Picture.top() + Picture.height();
    int x = 0, y = 0;
    switch (Layout) {
    case qtlLeft:
        x = Picture.left() - Tw - s;
        y = (h - Th) / 2;
        break;
    case qtlRight:
        x = picRight + s;
        y = (h - Th) / 2;
        break;
    case qtlTop:
        x = (w - Tw) / 2;
        y = Picture.top() - Th - s;
        break;
    case qtlBottom:
        x = (w - Tw) / 2;
        y = picBottom + s;
        break;
    case qtlCenter:
        // Over the picture: centred in the control.
        x = (w - Tw) / 2;
        y = (h - Th) / 2;
        break;
    }
    // The caption is clamped into the control. When it is larger than the control, the last clamp
    // wins and it starts at 0.
    if (y + Th > h) y = h - Th;
    if (y < 0) y = 0;
    if (x + Tw > w) x = w - Tw;
    if (x < 0) x = 0;
    return {x, y};
}

QSize KVImageButtonAutoSize(QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int Tw, int Th)
{
    // A caption beside the frame adds its width plus the 2 spacing pixels, one above or below adds
    // its height plus 2, and one over the frame takes the larger of each. The result is never
    // below 2x2.
    int w = Frame.width(), h = Frame.height();
    if (ShowText) {
        switch (Layout) {
        case qtlLeft:
        case qtlRight:
            w = Frame.width() + Tw + 2;
            h = std::max(Frame.height(), Th);
            break;
        case qtlTop:
        case qtlBottom:
            w = std::max(Frame.width(), Tw);
            h = Frame.height() + Th + 2;
            break;
        case qtlCenter:
            w = std::max(Frame.width(), Tw);
            h = std::max(Frame.height(), Th);
            break;
        }
    }
    return {std::max(w, 2), std::max(h, 2)};
}

TKVImageButton::TKVImageButton(QWidget *Parent) : QWidget(Parent)
{
    resize(48, 48);
    setMouseTracking(true);
    FPress.HasMenu = [this] { return FDropDownMenu != nullptr; };
    FPress.RunMenu = [this] {
        // The menu's exec loop can destroy the button, and the QPointer reports that so the press
        // code stops using it. The menu opens below the bottom-left corner, aligned left and top.
        QPointer<TKVImageButton> self(this);
        if (FDropDownMenu) KVRunDropDownMenu(FDropDownMenu, this, mapToGlobal(QPoint(0, height())), 0);
        return !self.isNull();
    };
    FPress.State = [this] { return FState; };
    FPress.SetState = [this](int Wanted) { SetState(Wanted); };
    FPress.Toggled = [this] { repaint(); };
    FPress.DoClick = [this] { DoClick(); };
}

void TKVImageButton::SetImage(const QImage &Value)
{
    // Stored as straight 32-bit ARGB, the format BlendImage works on without converting.
    FImage = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_ARGB32);
    AdjustSize();
    update();
}

void TKVImageButton::SetNumImages(int Value)
{
    // Counts outside 1 to 4 are ignored.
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
    // Stretch and automatic sizing exclude each other: turning one on while the other is on is
    // ignored, here and in SetAutoSize.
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
    // repaint paints at once instead of queueing, so the new state is on screen before the caller
    // goes on.
    repaint();
}

void TKVImageButton::AdjustSize()
{
    if (!FAutoSize) return;
    // Without a picture the current size stands in for the frame, so only the caption can grow the
    // button. setGeometry keeps the position.
    const QSize frame = FImage.isNull() ? size() : FrameSize();
    const QFontMetrics fm(font());
    const QSize s =
        KVImageButtonAutoSize(frame, FShowText, FTextLayout, fm.horizontalAdvance(FCaption), fm.height());
    setGeometry(x(), y(), s.width(), s.height());
}

void TKVImageButton::paintEvent(QPaintEvent *)
{
    // With a menu the button looks pressed only while the menu is open. Without one it looks
    // pressed when it is checked down, or when it is in the down state with the pointer still over
    // it.
    const bool pressed = FDropDownMenu ? FPress.MenuOpen()
                                       : ((FPress.CheckButton && FPress.Down) || (FState == kbsDown && FHot));
    const QFontMetrics fm(font());
    const int tw = FShowText ? fm.horizontalAdvance(FCaption) : 0;
    const int th = FShowText ? fm.height() : 0;
    if (!KVFitBuffer(FDrawing, this, QImage::Format_ARGB32)) return;
    // A re-created buffer has undefined content and a reused one still holds the last paint, so it
    // is cleared to transparent first.
    FDrawing.fill(0);

    QRect pic(0, 0, 0, 0);
    if (!FImage.isNull()) {
        const QSize frame = FrameSize();
        const int index = KVImageButtonFrameIndex(FNumImages, pressed, FHot, isEnabled());
        const QRect logical = FImagesLayout == qilHorizontal
                                  ? QRect(QPoint(index * frame.width(), 0), frame)
                                  : QRect(QPoint(0, index * frame.height()), frame);
        // The source rectangle is in device pixels: with ratio 2 and 32x32 frames, frame 1 is read
        // from (64,0,64,64).
        const qreal ratio = FImage.devicePixelRatio();
        const QRect source(
            QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toRect());
        QPainter canvas(&FDrawing);
        // A picture made for a finer screen than this one is scaled down smoothly.
        if (ratio > FDrawing.devicePixelRatio()) canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        if (FStretch) {
            pic = KVImageButtonStretchArea(size(), frame, FShowText, FTextLayout, tw, th, FProportional);
            canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        } else {
            pic = QRect(KVImageButtonFramePos(size(), frame, FShowText, FTextLayout, tw, th), frame);
        }
        canvas.drawImage(pic, FImage, source);
        canvas.end();
        // BlendImage with opaque black keeps 60% of each channel, so 200 becomes 120. The caption
        // is drawn only after this, so it is not darkened.
        if (pressed && FNumImages <= 3) // no pressed picture of its own: darken
            BlendImage(FDrawing, 0xFF000000u);
    }
    if (FShowText) {
        // Without a picture, pic is empty at 0,0, so the caption is placed against that corner and
        // then clamped into the control.
        const QPoint p = KVImageButtonCaptionPos(size(), pic, FTextLayout, tw, th);
        QPainter canvas(&FDrawing);
        canvas.setFont(font());
        // The font colour, as the program's labels and bars keep it: the one the owner sets.
        canvas.setPen(FHot && isEnabled() ? FTextHotColor : palette().color(QPalette::WindowText));
        canvas.drawText(p + QPoint(0, fm.ascent()), FCaption);
    }
    QPainter screen(this);
    // DisabledOpacity 130 of 255 draws a disabled button at about half strength.
    screen.setOpacity(isEnabled() ? 1.0 : DisabledOpacity / 255.0);
    screen.drawImage(0, 0, FDrawing);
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
    // The base handler runs first. Only left presses on an enabled button reach the press rules.
    if (Event->button() == Qt::LeftButton && isEnabled()) FPress.Press();
}

void TKVImageButton::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool left = Event->button() == Qt::LeftButton;
    // The click may run a handler that deletes the button: touch nothing after that.
    if (!FPress.Release(left, rect().contains(Event->position().toPoint()))) return;
    QWidget::mouseReleaseEvent(Event);
}

void TKVImageButton::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint p = Event->position().toPoint();
    const bool outside = p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height();
    if (outside) {
        // Here hot is cleared only while the left button is held, as in a drag out of the button.
        // Without a held button, leaving is left to leaveEvent.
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
    // A checked-down button keeps its state when the pointer leaves; any other button falls back
    // to up.
    if (!FPress.Down) FState = kbsUp;
    repaint();
}

void TKVImageButton::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // Enabling or disabling resets the state, and a font change re-sizes because the caption
    // metrics change.
    if (Event->type() == QEvent::EnabledChange)
        SetState(isEnabled() ? kbsUp : kbsDisabled);
    else if (Event->type() == QEvent::FontChange) {
        AdjustSize();
        update();
    }
}
