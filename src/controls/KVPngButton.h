#pragma once
// A button drawn from up to four pictures (normal, hover, pressed, disabled) with their own
// transparency. Missing hover and disabled pictures are derived from the normal one. It can show a
// caption, act as a check button and open a drop-down menu under itself.

#include "controls/KVButtonPress.h"
#include "controls/KVButtonTypes.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

// Layout arithmetic, apart from the widget so it can be checked with plain figures.
// Where the picture's top-left corner and the caption go in a control of the given size; the
// caption's top-left corner is also where its text starts.
struct TKVPngButtonPlaces
{
    QPoint Picture;
    QRect Caption;
};
TKVPngButtonPlaces KVPngButtonPlaces(QSize Control, QSize Picture, bool Center, bool ShowText,
                                     TKVBtnTextLayout Layout, int TextWidth, int TextHeight, int Spacing);
// The automatic size (before the "at least 2" check): TextHeight is the height of "Ag".
QSize KVPngButtonAutoSize(QSize Picture, bool ShowText, TKVBtnTextLayout Layout, int TextWidth,
                          int TextHeight, int Spacing, bool HasDownPicture);

class TKVPngButton : public QWidget
{
    Q_OBJECT
public:
    using TKVDropDownEvent = std::function<void(QObject *Sender, QPoint &PopupPos, int &Align)>;

    explicit TKVPngButton(QWidget *Parent = nullptr);

    // The four pictures are copied; setting one always re-sizes and repaints.
    const QImage &ImageNormal() const { return FImageNormal; }
    void SetImageNormal(const QImage &Value);
    const QImage &ImageOver() const { return FImageOver; }
    void SetImageOver(const QImage &Value);
    const QImage &ImageDown() const { return FImageDown; }
    void SetImageDown(const QImage &Value);
    const QImage &ImageDisabled() const { return FImageDisabled; }
    void SetImageDisabled(const QImage &Value);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool Down() const { return FPress.Down; }
    void SetDown(bool Value);
    bool Checked() const { return FPress.Down; }
    void SetChecked(bool Value) { SetDown(Value); }
    bool CheckButton() const { return FPress.CheckButton; }
    void SetCheckButton(bool Value);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool Value);
    TKVBtnTextLayout Layout() const { return FLayout; }
    void SetLayout(TKVBtnTextLayout Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor &Value);
    int HighlightIntense() const { return FHighlightIntense; }
    void SetHighlightIntense(int Value);
    QMenu *DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(QMenu *Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);

    TKVButtonState State() const { return FState; }
    void SetState(int Wanted);
    void AdjustBounds();

    std::function<void(QObject *Sender)> OnClick;
    TKVDropDownEvent OnDropDown;

protected:
    virtual void Click();
    virtual void DoClick();
    virtual void DoDropDown(QPoint &PopupPos, int &Align);

    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void SetImage(QImage &Field, const QImage &Value);
    const QImage &PictureForState();

    QImage FImageNormal, FImageOver, FImageDown, FImageDisabled;
    bool FTransparent = true;
    bool FShowText = false;
    TKVBtnTextLayout FLayout = qtlRight;
    int FSpacing = 4;
    bool FCenter = true;
    QColor FHighlightColor = QColor(0, 0, 0);
    int FHighlightIntense = 0;
    QPointer<QMenu> FDropDownMenu;
    bool FAutoSize = true;
    QString FCaption;
    QColor FColor;

    TKVButtonState FState = kbsUp;
    bool FHot = false;
    TKVButtonPress FPress{{true, true, true}};
};
