/*
 * Measures and paints the window's menus on top of the Fusion style, in colours taken from the
 * Colors member through KVPaneTexts::ColorOf. pixelMetric gives a three-pixel panel and no
 * margins, and DrawMenuBorder fills that panel. drawPrimitive and drawControl fill the panel and
 * empty area with the menu background and send each non-separator item to MenuMeasureItem and each
 * item to MenuDrawItem. An item runs left to right as a 16-pixel check column, a prefix column,
 * the caption, an 8-pixel gap and a key column at the right edge. Measuring and drawing share
 * MenuPrefixColumnOf and KVParseMenuCaption, so the widths they use agree.
 */
#include "main/KVMenuStyle.h"

#include "main/KVSkinRules.h"
#include "panes/KVPaneTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace Korvabine {

namespace {
// Every colour the style paints passes through here, from the skin's quint32 value to a QColor.
QColor MenuColor(quint32 Value)
{
    return KVPaneTexts::ColorOf(Value);
}

// Room for the accelerator prefix: "W. " is the widest the captions use.
int MenuPrefixColumn(const QFontMetrics &Metrics)
{
    return Metrics.horizontalAdvance(QStringLiteral("W. ")) + 2;
}

// The check column, then the prefix column, the caption as shown (its mnemonic ampersand drawn as
// an underline) and a gap before the key column.
constexpr int MenuCheckColumn = 16;
constexpr int MenuTextGap = 8;

// Uses the widget's font when there is a widget and the option's font otherwise.
int MenuPrefixColumnOf(const QStyleOptionMenuItem &Item, const QWidget *Widget)
{
    return MenuPrefixColumn(QFontMetrics(Widget ? Widget->font() : Item.font));
}

// Everything left of the key column: for a caption 40 px wide and a prefix column of 20 px this is
// 16 + 20 + 40 + 8 = 84. The caption is measured with its mnemonic shown, as MenuDrawItem draws
// it.
int MenuTextRoom(const QStyleOptionMenuItem &Item, const QWidget *Widget)
{
    const TKVMenuCaption caption = KVParseMenuCaption(Item.text, QString());
    const int text =
        QFontMetrics(Item.font).size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption.Text).width();
    return MenuCheckColumn + MenuPrefixColumnOf(Item, Widget) + text + MenuTextGap;
}

// Exclusive items get a dot of radius 3 and the others a tick from left, down to the bottom, then
// up to the right, all centred on Box. Save and restore keep the antialiasing and pen from
// reaching the caption drawing.
void MenuDrawCheck(QPainter &P, const QRect &Box, const QColor &Color, bool Radio)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(Box).center();
    if (Radio) {
        P.setPen(Qt::NoPen);
        P.setBrush(Color);
        P.drawEllipse(c, 3.0, 3.0);
    } else {
        QPen pen(Color, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        P.setPen(pen);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-4, 0));
        tick.lineTo(c + QPointF(-1.5, 3));
        tick.lineTo(c + QPointF(4, -3.5));
        P.drawPath(tick);
    }
    P.restore();
}
} // namespace

// The Fusion style is the base that every element not handled here falls back to; the parent ties
// the style's lifetime to Owner.
TKVMenuStyle::TKVMenuStyle(QObject *Owner) : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setParent(Owner);
}

int TKVMenuStyle::pixelMetric(PixelMetric Metric, const QStyleOption *Option, const QWidget *Widget) const
{
    switch (Metric) {
    case PM_MenuPanelWidth:
        return 3; // a border line and two lines of the menu's background
    case PM_MenuHMargin:
    // No margins, so the item rows sit directly against the three border lines.
    case PM_MenuVMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(Metric, Option, Widget);
    }
}

QSize TKVMenuStyle::sizeFromContents(ContentsType Type, const QStyleOption *Option, const QSize &Size,
                                     const QWidget *Widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(Option);
    // Separators and every other kind of contents keep Fusion's size.
    if (Type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
        return QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
    return MenuMeasureItem(*item, Widget);
}

QSize TKVMenuStyle::MenuMeasureItem(const QStyleOptionMenuItem &Item, const QWidget *Widget) const
{
    const QFontMetrics metrics(Item.font);
    // Room for what the drawing puts there; the menu adds its widest key hint on top.
    const int width = MenuTextRoom(Item, Widget) + KVShortcutColumnWidth(0);
    // The row height is the font's line height plus 6 pixels.
    return QSize(width, metrics.height() + 6);
}

void TKVMenuStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption *Option, QPainter *Painter,
                                 const QWidget *Widget) const
{
    switch (Element) {
    case PE_PanelMenu:
        Painter->fillRect(Option->rect, MenuColor(Colors.mback));
        return;
    case PE_FrameMenu:
        DrawMenuBorder(Option->rect, *Painter);
        return;
    default:
        QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
    }
}

void TKVMenuStyle::drawControl(ControlElement Element, const QStyleOption *Option, QPainter *Painter,
                               const QWidget *Widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(Option);
    if (Element == CE_MenuEmptyArea) {
        Painter->fillRect(Option->rect, MenuColor(Colors.mback));
        return;
    }
    if (Element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
        return;
    }
    MenuDrawItem(*item, *Painter, Widget);
}

void TKVMenuStyle::DrawMenuBorder(const QRect &Rect, QPainter &Canvas) const
{
    // One line of the border colour, then two of the menu's background inside it.
    QRect r = Rect.adjusted(0, 0, -1, -1);
    Canvas.save();
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(MenuColor(Colors.mborder));
    // The rectangle was shrunk by one on the right and bottom because a one-pixel outline covers
    // one pixel past them.
    Canvas.drawRect(r);
    Canvas.setPen(MenuColor(Colors.mback));
    // Each pass shrinks the rectangle by one on every side, so the three lines together match
    // PM_MenuPanelWidth.
    for (int i = 0; i < 2; ++i) {
        r.adjust(1, 1, -1, -1);
        Canvas.drawRect(r);
    }
    Canvas.restore();
}

void TKVMenuStyle::MenuDrawItem(const QStyleOptionMenuItem &Item, QPainter &Canvas,
                                const QWidget *Widget) const
{
    const QStyleOptionMenuItem *item = &Item;
    QPainter &p = Canvas;
    p.save();
    const QRect r = item->rect;
    const bool enabled = item->state & State_Enabled;
    // A disabled item never takes the highlight, even while the mouse is over it.
    const bool selected = (item->state & State_Selected) && enabled;
    p.fillRect(r, MenuColor(Colors.mback));
    QColor text = MenuColor(Colors.mtext);
    if (selected) {
        // The highlight reaches 2 pixels past each side of the item, into the panel's background
        // lines.
        p.fillRect(r.adjusted(-2, 0, 2, 0), MenuColor(Colors.mhighlight));
        text = MenuColor(Colors.mover);
    }
    p.setFont(item->font);

    // The key column is as wide as the widest key hint of the menu, plus its margins; a menu
    // without hints keeps the narrow column its items were measured with.
    const int column = KVShortcutColumnWidth(item->reservedShortcutWidth);
    // The key column ends at the item's right edge: with r.right() at 199 and a column of 60 it
    // spans 140 to 199.
    const QRect keys(r.right() - column + 1, r.top(), column, r.height());

    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        p.setPen(MenuColor(Colors.mdivider));
        const int y = r.center().y();
        p.drawLine(r.left() + 8, y, r.right() - 4, y);
        // Separators fill the key column too, so its background runs unbroken down the menu.
        p.fillRect(keys, MenuColor(Colors.mrback));
        p.restore();
        return;
    }

    // The mark takes the text colour before the disabled colour replaces it below.
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked)
        MenuDrawCheck(p, QRect(r.left(), r.top(), MenuCheckColumn, r.height()), text,
                      item->checkType == QStyleOptionMenuItem::Exclusive);
    if (!enabled) text = MenuColor(Colors.mdisabled);

    const TKVMenuCaption caption = KVParseMenuCaption(item->text, QString());
    const int left = r.left() + MenuCheckColumn;
    const int prefix = MenuPrefixColumnOf(*item, Widget);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    p.setPen(text);
    if (!caption.Prefix.isEmpty())
        p.drawText(QRect(left, r.top(), prefix, r.height()), flags, caption.Prefix);
    // The caption gets the room between the prefix column and the key column, never a negative
    // width.
    p.drawText(QRect(left + prefix, r.top(), qMax(0, keys.left() - left - prefix), r.height()), flags,
               caption.Text);

    p.fillRect(keys, MenuColor(Colors.mrback));
    // The key hint has its own colours, one for the highlighted row and one otherwise.
    p.setPen(MenuColor(selected ? Colors.mrover : Colors.mrtext));
    if (!caption.Shortcut.isEmpty())
        p.drawText(keys.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                   caption.Shortcut);
    // The submenu arrow sits inside the key column, 18 pixels from its right edge.
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
        p.drawText(QRect(keys.right() - 18, r.top(), 14, r.height()), Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral(">"));
    p.restore();
}

} // namespace Korvabine
