#pragma once
// A button drawn from a strip of up to four state pictures (normal, hot, disabled, pressed) in one
// 32-bit ARGB picture, with an optional caption beside, above, below or over the picture, a
// drop-down menu, a check mode and automatic sizing. It draws alpha-blended over what lies behind.

#include "controls/KVButtonPress.h"
#include "controls/KVButtonTypes.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

enum TKVBtnImagesLayout { qilHorizontal = 0, qilVertical = 1 };

// Layout arithmetic, apart from the widget so it can be checked with plain figures; S is the
// 2-pixel spacing between picture and caption.
QSize KVImageButtonFrameSize(QSize Image, int NumImages, TKVBtnImagesLayout Layout);
int KVImageButtonFrameIndex(int NumImages, bool Pressed, bool Hot, bool Enabled);
// Top-left corner of the unscaled frame.
QPoint KVImageButtonFramePos(QSize Control, QSize Frame, bool ShowText, TKVBtnTextLayout Layout,
                             int TextWidth, int TextHeight);
// The area a stretched frame is drawn into.
QRect KVImageButtonStretchArea(QSize Control, QSize Frame, bool ShowText, TKVBtnTextLayout Layout,
                               int TextWidth, int TextHeight, bool Proportional);
// Top-left corner of the caption beside the picture rectangle, kept inside the control.
QPoint KVImageButtonCaptionPos(QSize Control, QRect Picture, TKVBtnTextLayout Layout, int TextWidth,
                               int TextHeight);
// The automatic size for a frame (or the current size without a picture); TextHeight is that of "Ag".
QSize KVImageButtonAutoSize(QSize Frame, bool ShowText, TKVBtnTextLayout Layout, int TextWidth,
                            int TextHeight);

class TKVImageButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Spacing = 2;
    static constexpr int DisabledOpacity = 130;

    explicit TKVImageButton(QWidget *Parent = nullptr);

    const QImage &Image() const { return FImage; }
    void SetImage(const QImage &Value); // always copies, re-sizes and repaints
    int NumImages() const { return FNumImages; }
    void SetNumImages(int Value);
    TKVBtnImagesLayout ImagesLayout() const { return FImagesLayout; }
    void SetImagesLayout(TKVBtnImagesLayout Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    TKVBtnTextLayout TextLayout() const { return FTextLayout; }
    void SetTextLayout(TKVBtnTextLayout Value);
    QColor TextHotColor() const { return FTextHotColor; }
    void SetTextHotColor(const QColor &Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Down() const { return FPress.Down; }
    void SetDown(bool Value);
    bool CheckButton() const { return FPress.CheckButton; }
    void SetCheckButton(bool Value);
    QMenu *DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu *Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);

    TKVButtonState State() const { return FState; }
    void SetState(int Value);
    bool Hot() const { return FHot; }
    // In logical pixels: a picture marked with a device pixel ratio is drawn at its logical size.
    QSize FrameSize() const
    {
        return KVImageButtonFrameSize(FImage.deviceIndependentSize().toSize(), FNumImages, FImagesLayout);
    }
    virtual void AdjustSize();

    std::function<void(QObject *Sender)> OnClick;

protected:
    virtual void Click();
    virtual void DoClick();

    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    QImage FImage;
    int FNumImages = 1;
    TKVBtnImagesLayout FImagesLayout = qilHorizontal;
    bool FShowText = false;
    TKVBtnTextLayout FTextLayout = qtlBottom;
    QColor FTextHotColor = QColor(0, 0, 255);
    bool FStretch = false;
    bool FProportional = true;
    bool FAutoSize = true;
    QPointer<QMenu> FDropDownMenu;
    bool FTransparent = true;
    QString FCaption;

    QImage FDrawing;
    TKVButtonState FState = kbsUp;
    bool FHot = false;
    TKVButtonPress FPress{{false, false, false}};
};
