#pragma once
// A scroll bar the skin dresses with three pictures (track, arrow button, thumb in slices), drawn for a
// vertical bar and turned for a horizontal one; plain coloured rectangles without pictures.

#include "controls/KVScrollBarModel.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

class QTimer;

// One piece of the thumb picture: SrcRows rows from SrcRow, drawn Offset pixels after the thumb's start.
struct TKVThumbPiece
{
    int SrcRow;
    int SrcRows;
    int Offset;
    bool operator==(const TKVThumbPiece &) const = default;
};

// The slices a thumb of Length pixels is made of, for a picture ImageHeight rows high
// (8-row top cap, 8-row repeatable middle from row 8, 8-row bottom cap), in drawing order.
std::vector<TKVThumbPiece> KVThumbPieces(int Length, int ImageHeight);

class TKVScrollBar : public QWidget
{
    Q_OBJECT
public:
    explicit TKVScrollBar(QWidget *Owner = nullptr);
    ~TKVScrollBar() override;

    std::function<void(QObject *Sender, TScrollCode ScrollCode, int &ScrollPos)> OnScroll;
    std::function<void(QObject *Sender)> OnChange;

    TScrollBarKind Kind() const { return FModel.Kind(); }
    void SetKind(TScrollBarKind Value);
    int Min() const { return FModel.Min(); }
    int Max() const { return FModel.Max(); }
    int PageSize() const { return FModel.PageSize(); }
    int Position() const { return FModel.Position(); }
    int SmallChange() const { return FModel.SmallChange(); }
    int LargeChange() const { return FModel.LargeChange(); }
    void SetMin(int Value) { FModel.SetMin(Value); }
    void SetMax(int Value) { FModel.SetMax(Value); }
    void SetPageSize(int Value) { FModel.SetPageSize(Value); }
    void SetPosition(int Value) { FModel.SetPosition(Value); }
    void SetSmallChange(int Value) { FModel.SetSmallChange(Value); }
    void SetLargeChange(int Value) { FModel.SetLargeChange(Value); }
    // A position of -1 leaves the position as it is.
    void SetParams(int APosition, int AMin, int AMax) { FModel.SetParams(APosition, AMin, AMax); }
    void Scroll(TScrollCode Code, int &ScrollPos) { FModel.Scroll(Code, ScrollPos); }

    // Length of each arrow button along the bar; writing it triggers nothing.
    int ButtonSize() const { return FModel.ButtonSize(); }
    void SetButtonSize(int Value) { FModel.SetButtonSize(Value); }

    int GetScrollWidth() const
    {
        SyncSize();
        return FModel.GetScrollWidth();
    }
    int GetAreaAt(int X, int Y) const
    {
        SyncSize();
        return FModel.GetAreaAt(X, Y);
    }

    const QImage &ImageBackground() const { return FImageBackground; }
    const QImage &ImageButton() const { return FImageButton; }
    const QImage &ImageThumb() const { return FImageThumb; }
    void SetImageBackground(const QImage &Value);
    void SetImageButton(const QImage &Value);
    void SetImageThumb(const QImage &Value);

    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);

    const TKVScrollBarModel &Model() const
    {
        SyncSize();
        return FModel;
    }

protected:
    virtual void DoScroll(TScrollCode ScrollCode, int &ScrollPos);
    virtual void DoChange();

    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void ApplyTimer();
    // A hidden widget gets its resize event only when shown; the model must know the size before.
    void SyncSize() const;
    void PaintBar(QPainter &P);
    bool ButtonHighlighted(int Area) const;
    QImage ButtonFrame(int Area) const;
    QImage ThumbStrip() const;
    void PlainButton(QPainter &P, const QRect &Box, int Area) const;
    void PlainThumb(QPainter &P, const QRect &Box) const;

    mutable TKVScrollBarModel FModel;
    QTimer *FTimer;
    QImage FImageBackground;
    QImage FImageButton;
    QImage FImageThumb;
    QImage FBuffer;
    QColor FColor;
};
