#pragma once
// A panel its owner draws whole through OnPaint, into an off-screen picture first so it never
// flickers; without custom drawing it is a plain panel with bevel and caption.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TKVPaintPanel : public QWidget
{
    Q_OBJECT
public:
    using TPanelPaintEvent = std::function<void(QObject *Sender, QPainter &ACanvas, QRect &Rect)>;

    explicit TKVPaintPanel(QWidget *Parent = nullptr);

    bool CustomDraw() const { return FCustomDraw; }
    void SetCustomDraw(bool Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);

    // The off-screen picture of the last custom paint.
    const QImage &Bitmap() const { return FBitmap; }

    TPanelPaintEvent OnPaint;

protected:
    virtual void Paint(QPainter &Canvas);
    virtual void DoPaint(QPainter &Canvas, QRect &Rect);
    void paintEvent(QPaintEvent *Event) override;

private:
    void DrawBevel(QPainter &Canvas, QRect &Rect, TBevelCut Cut) const;

    QImage FBitmap;
    bool FCustomDraw = false;
    QColor FColor;
    QString FCaption;
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
};
