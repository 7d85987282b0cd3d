#pragma once
// The owner drawing of the main window's popup menus in the skin's menu colours: the accelerator
// prefix in a column of its own, the key hint in a right-hand column, ticks, submenu marks and
// the border of the menu window.

#include <QProxyStyle>

class QStyleOptionMenuItem;

namespace Korvabine {

struct TKVMenuColors
{
    // Colour values with red in the low byte, as the skin file gives them.
    quint32 mback = 0, mtext = 0, mdivider = 0, mborder = 0, mdisabled = 0;
    quint32 mhighlight = 0, mover = 0, mrback = 0, mrtext = 0, mrover = 0;
};

class TKVMenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit TKVMenuStyle(QObject *Owner);

    TKVMenuColors Colors;

    int pixelMetric(PixelMetric Metric, const QStyleOption *Option, const QWidget *Widget) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption *Option, const QSize &Size,
                           const QWidget *Widget) const override;
    void drawPrimitive(PrimitiveElement Element, const QStyleOption *Option, QPainter *Painter,
                       const QWidget *Widget) const override;
    void drawControl(ControlElement Element, const QStyleOption *Option, QPainter *Painter,
                     const QWidget *Widget) const override;

private:
    // The size of one item, one item drawn, and the border of the menu window.
    QSize MenuMeasureItem(const QStyleOptionMenuItem &Item, const QWidget *Widget) const;
    void MenuDrawItem(const QStyleOptionMenuItem &Item, QPainter &Canvas, const QWidget *Widget) const;
    void DrawMenuBorder(const QRect &Rect, QPainter &Canvas) const;
};

} // namespace Korvabine
