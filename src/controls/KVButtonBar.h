#pragma once
// The strip of function-key buttons along the bottom of a window: each item shows its key in one
// colour and its caption in another, the items share the width, the item under the mouse is
// highlighted, and a press and release on the same item fires OnClick with its index. An optional
// size grip at the right end resizes the window.

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>

class TKVButtonBar : public QWidget
{
    Q_OBJECT
public:
    using TKVItemClickEvent = std::function<void(QObject *Sender, int AIndex)>;
    using TKVBBDrawEvent = std::function<void(QObject *Sender, QPainter &ACanvas, QRect ARect)>;
    using TKVBBDrawItemEvent = std::function<void(QObject *Sender, QPainter &ACanvas, int AIndex, QRect ARect,
                                                  bool AHotItem, bool AIsDownState)>;

    static constexpr int GripWidth = 18; // room the size grip takes from the items

    explicit TKVButtonBar(QWidget *Parent = nullptr);

    // One line per item: the key, "=" and the caption.
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList &Value);
    // Replaces the items with the lines of the text; an empty text leaves them.
    void SetText(const QString &Text);
    // A disabled item is drawn faded, is never hot and fires no click. New items are enabled.
    void SetItemEnabled(int Index, bool Enabled);
    bool ItemEnabled(int Index) const { return !FDisabledItems.contains(Index); }

    QColor HeadColor() const { return FHeadColor; }
    void SetHeadColor(const QColor &Value);
    QColor HotColor() const { return FHotColor; }
    void SetHotColor(const QColor &Value);
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);
    bool ShowDivier() const { return FShowDivider; }
    void SetShowDivider(bool Value);
    const QImage &BackImage() const { return FBackImage; }
    void SetBackImage(const QImage &Value);
    const QImage &DividerImage() const { return FDividerImage; }
    void SetDividerImage(const QImage &Value);
    bool DrawDefBack() const { return FDrawDefBack; }
    void SetDrawDefBack(bool Value);
    bool DrawHeader() const { return FDrawHeader; }
    void SetDrawHeader(bool Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);

    int ItemWidth() const;
    QRect ItemRect(int Index) const;
    int GetItemAt(int X, int Y) const;
    int HotIndex() const { return FHotIndex; }
    int DownIndex() const { return FDownIndex; }

    TKVItemClickEvent OnClick;
    std::function<void(QObject *Sender)> OnItemsChange;
    TKVBBDrawEvent OnDrawBackground;
    TKVBBDrawItemEvent OnDrawItem;

protected:
    virtual void DrawItem(QPainter &Canvas, int Index, QRect Rect, bool Hot);
    virtual void DrawSizeGrip(QPainter &Canvas);
    virtual void DoClick(int Index);
    virtual void DoItemsChange();

    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void TileBack(QPainter &Canvas, int Left, int Right) const;
    bool InGrip(int X) const { return FSizeGrip && X > width() - 20; }

    QStringList FItems;
    QSet<int> FDisabledItems;
    QColor FHeadColor = QColor(0, 0, 255);
    QColor FHotColor = QColor(255, 0, 0);
    bool FSizeGrip = true;
    bool FShowDivider = true;
    QImage FBackImage;
    QImage FDividerImage;
    bool FDrawDefBack = true;
    bool FDrawHeader = true;
    QColor FColor;

    QImage FBitmap;
    int FHotIndex = -1;
    int FDownIndex = -1;
    bool FGripCursor = false;
    bool FHadCursor = false;
    QCursor FSavedCursor;
};
