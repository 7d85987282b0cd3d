/*
 * Declares a QWidget label whose caption, drop shadow, line spacing, alignment, vertical layout,
 * auto-size and transparency are each a getter and setter pair over an F-prefixed field. Measuring
 * goes through TextExtent and the virtual CalcTextRect, and GetTextWidth, CaptionWidth and
 * GetActualText apply them, or GetTextOnly, to the caption. Drawing, bound adjustment and click
 * handling are protected virtual hooks a subclass can replace, while the owner listens through the
 * std::function callbacks.
 */
#pragma once
// A label that reads small inline tags (bold, italic, underline, colour; see KVLabelMarkup.h),
// can draw a drop shadow under every character and puts a fixed spacing between its lines.
// Names shown through it go through KVEscapeLabelText so their "<" and ">" stay visible.

#include "controls/KVLabelMarkup.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

// Horizontal placement of the text; the label starts left-justified.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// Vertical placement of the text; the label starts at tlTop.
enum TTextLayout { tlTop, tlCenter, tlBottom };

class TKVLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TKVLabel(QWidget *Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    bool DropShadow() const { return FDropShadow; }
    void SetDropShadow(bool Value);
    int DropShadowOffsetX() const { return FDropShadowOffsetX; }
    void SetDropShadowOffsetX(int Value);
    int DropShadowOffsetY() const { return FDropShadowOffsetY; }
    void SetDropShadowOffsetY(int Value);
    QColor DropShadowColor() const { return FDropShadowColor; }
    void SetDropShadowColor(const QColor &Value);
    int LineSpace() const { return FLineSpace; }
    void SetLineSpace(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    // The colour of untagged text (the font colour).
    QColor FontColor() const;
    void SetFontColor(const QColor &Value);

    QSize TextExtent(const QString &Text) const;
    int TextWidth(const QString &Text) const { return TextExtent(Text).width(); }
    int GetTextWidth() const { return TextWidth(FCaption); }
    virtual QRect CalcTextRect();
    // Not const, since it goes through the virtual, non-const CalcTextRect.
    int CaptionWidth() { return CalcTextRect().width(); }
    // Virtual, so a subclass can change how tags are taken out; GetActualText uses it on the
    // caption.
    virtual QString GetTextOnly(const QString &Text) const;
    QString GetActualText() const { return GetTextOnly(FCaption); }
    // The cached text rectangle and line height the last text or font change measured.
    QRect TextRect() const { return FTextRect; }
    int LineHeight() const { return FLineHeight; }

    // Each callback is an empty std::function until the owner assigns one.
    std::function<void(QObject *Sender)> OnClick;
    std::function<void(QObject *Sender)> OnDblClick;
    std::function<void(QObject *Sender)> OnMouseEnter;
    std::function<void(QObject *Sender)> OnMouseLeave;

protected:
    virtual void DoDrawText(QPainter &Canvas, QRect Rect);
    virtual void AdjustBounds();
    virtual void DoClick();
    virtual void DoDblClick();

    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    bool event(QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    void TextChanged();

    QString FCaption;
    bool FDropShadow = false;
    // The shadow falls one pixel right and one pixel down until changed.
    int FDropShadowOffsetX = 1;
    int FDropShadowOffsetY = 1;
    QColor FDropShadowColor = QColor(128, 128, 128);
    int FLineSpace = 0;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    // Auto-size is on and the background transparent by default.
    bool FAutoSize = true;
    bool FTransparent = true;
    QColor FColor;
    QRect FTextRect;
    // Holds 10 until a measurement writes the real line height.
    int FLineHeight = 10;
    bool FPressed = false;
};
