/*
 * Lays out and paints a strip of tabs, each with a caption, a path shown as tooltip and a shared
 * object. Four child buttons go with it: a menu listing every tab, left and right scroll buttons,
 * and a close button inside the active tab. Every list edit goes through Changed, which runs
 * TabsChanged at once or, between BeginUpdate and EndUpdate, defers it to the last EndUpdate.
 * TabsChanged recomputes tab width and visible count with KVCalcTabLayout, keeps the first shown
 * and active indexes in range so the active tab stays in view, and rebuilds the menu. Painting
 * draws the visible slots into a buffer through OnDrawTab, the tab picture or plain shapes.
 */
#include "controls/KVTabSet.h"
#include "controls/KVImageUtils.h"

#include "controls/KVPngButton.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace {
// Tabs start after MenuAreaWidth, or after ScrollAreaWidth once the scroll buttons show;
// KVCalcTabLayout takes both widths off the strip when it must scroll.
constexpr int MenuAreaWidth = 16;
constexpr int ScrollAreaWidth = 32;
constexpr int ButtonWidth = 12;
} // namespace

// Falls back through four widths: widest caption plus 28, plus 14, an equal share when that beats
// MinTabWidth, and finally as many MinTabWidth slots as fit after the scroll buttons' room. A
// 300-pixel strip leaves 284. Five tabs with a 40-pixel widest caption fail at 68 but fit at 54,
// showing 5 without scrolling. Twenty such tabs with MinTabWidth 25 get area 252, width 25, 10
// visible and scrolling on.
TKVTabLayout KVCalcTabLayout(int Count, int Widest, int ControlWidth, int MinTabWidth)
{
    int area = std::max(ControlWidth - MenuAreaWidth, 0);
    if (Count <= 0) return {area, 0, 1, false};
    const auto fits = [&](int Width) { return qint64(Count) * Width <= area; };
    int width = Widest + 28;
    if (!fits(width)) {
        width = Widest + 14;
        if (!fits(width)) {
            if (area / Count > MinTabWidth) {
                width = area / Count;
            } else {
                // Room for the two scroll buttons; a strip narrower than that has no room left.
                area = std::max(area - ScrollAreaWidth, 0);
                const int n = std::max(area / MinTabWidth, 1);
                width = area / n;
            }
        }
    }
    // Never a zero width (a division below) nor a visible count of zero (the active tab must show).
    width = std::max(width, 1);
    return {area, width, std::max(area / width, 1), !fits(width)};
}

TKVTabSet::TKVTabSet(QWidget *Owner)
    : QWidget(Owner), FColor(palette().color(QPalette::Window)),
      FFontColor(palette().color(QPalette::WindowText)), FMenu(new QMenu(this)),
      FMenuButton(new TKVPngButton(this)), FCloseButton(new TKVPngButton(this)),
      FLeftScrollButton(new TKVPngButton(this)), FRightScrollButton(new TKVPngButton(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The buttons are 12 pixels wide and as high as the strip; the close and scroll buttons stay
    // hidden until a layout or an active tab calls for them.
    resize(300, 24);
    for (TKVPngButton *button : {FCloseButton, FMenuButton, FLeftScrollButton, FRightScrollButton})
        button->setGeometry(0, 0, ButtonWidth, height());
    MakePlainButtonImages();
    PlaceButtons();
    FCloseButton->hide();
    FCloseButton->OnClick = [this](QObject *) { CloseTabClick(); };
    FMenuButton->SetDropDownMenu(FMenu);
    FLeftScrollButton->hide();
    FLeftScrollButton->OnClick = [this](QObject *) { LeftScroll(); };
    FRightScrollButton->hide();
    FRightScrollButton->OnClick = [this](QObject *) { RightScroll(); };
    connect(FMenu, &QMenu::aboutToShow, this, &TKVTabSet::MenuPopup);
}

TKVTabSet::~TKVTabSet()
{
    // The menu connection and the OnClick lambdas capture this. Cutting them keeps the children,
    // deleted afterwards by QWidget's destructor, from calling back into the tab set.
    FMenu->disconnect(this);
    for (TKVPngButton *button : {FCloseButton, FMenuButton, FLeftScrollButton, FRightScrollButton})
        button->OnClick = nullptr;
}

// ---- the tab list

void TKVTabSet::Changed()
{
    // Inside a batch, edits only set a flag, so many AddTab calls lay out and rebuild the menu
    // once.
    if (FUpdateCount > 0)
        FChangedInUpdate = true;
    else
        TabsChanged();
}

void TKVTabSet::SetTabs(const QList<TKVTab> &Value)
{
    FTabs = Value;
    Changed();
}

void TKVTabSet::AddTab(const QString &Caption, const QString &Path, std::shared_ptr<void> Object)
{
    FTabs.append({Caption, Path, std::move(Object)});
    Changed();
}

void TKVTabSet::SetTab(int Index, const TKVTab &Value)
{
    if (Index < 0 || Index >= FTabs.size()) return;
    FTabs[Index] = Value;
    Changed();
}

void TKVTabSet::DeleteTab(int Index)
{
    if (Index < 0 || Index >= FTabs.size()) return;
    FTabs.removeAt(Index);
    Changed();
}

void TKVTabSet::ClearTabs()
{
    FTabs.clear();
    Changed();
}

void TKVTabSet::BeginUpdate()
{
    ++FUpdateCount;
}

void TKVTabSet::EndUpdate()
{
    // An unmatched EndUpdate does nothing; only the outermost one runs the deferred TabsChanged,
    // and only when an edit happened.
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    if (FChangedInUpdate) {
        FChangedInUpdate = false;
        TabsChanged();
    }
}

void TKVTabSet::TabsChanged()
{
    CalcTabWidth();
    const int n = FTabs.size();
    int newIndex = -1;
    if (n == 0) {
        FFirstIndex = -1;
    } else {
        // With tabs present an active tab is always chosen: -1 becomes the first tab and an index
        // past the end the last. The first shown index then moves so the active tab is visible and
        // no empty slots trail: with the last of 10 tabs active, 4 visible and first 8, it becomes
        // 6.
        newIndex = FTabIndex < n ? std::max(FTabIndex, 0) : n - 1;
        if (FFirstIndex > newIndex)
            FFirstIndex = newIndex;
        else if (FFirstIndex < 0)
            FFirstIndex = 0;
        if (FFirstIndex + FVisibleCount <= newIndex) FFirstIndex = newIndex + 1 - FVisibleCount;
        if (FFirstIndex > n - FVisibleCount) SetFirstIndex(n - FVisibleCount);
    }
    update();
    // SetTabIndex returns early for an unchanged index, so OnClickTab fires only for a new active
    // tab; the menu is rebuilt after it so its check marks match.
    SetTabIndex(newIndex);
    UpdateMenu();
}

// ---- layout

int TKVTabSet::TabOrigin() const
{
    // isVisibleTo(this) reads the button's own shown state, so the origin is right even while the
    // strip itself is hidden.
    return FLeftScrollButton->isVisibleTo(this) ? ScrollAreaWidth : MenuAreaWidth;
}

void TKVTabSet::CalcTabWidth()
{
    const int n = FTabs.size();
    // With no tabs the last layout values stay; TabsChanged then sets the first index to -1, which
    // paintEvent treats as empty.
    if (n == 0) return;
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (const TKVTab &tab : FTabs)
        widest = std::max(widest, fm.horizontalAdvance(tab.Caption.left(MaxCaptionChars)));
    const TKVTabLayout layout = KVCalcTabLayout(n, widest, width(), FMinTabWidth);
    FAreaWidth = layout.AreaWidth;
    FTabWidth = layout.TabWidth;
    FVisibleCount = layout.VisibleCount;

    if (FTabIndex != -1) {
        if (FFirstIndex > FTabIndex)
            FFirstIndex = FTabIndex;
        else if (FFirstIndex < 0)
            FFirstIndex = 0;
        if (FFirstIndex + FVisibleCount <= FTabIndex) FFirstIndex = FTabIndex + 1 - FVisibleCount;
        if (FFirstIndex > n - FVisibleCount) SetFirstIndex(n - FVisibleCount);
    }
    if (layout.Scrolling) {
        FLeftScrollButton->move(MenuAreaWidth, FLeftScrollButton->y());
        FRightScrollButton->move(width() - 2 - FRightScrollButton->width(), FRightScrollButton->y());
    }
    FLeftScrollButton->setVisible(layout.Scrolling);
    FRightScrollButton->setVisible(layout.Scrolling);
    UpdateScrollButtons();
    PlaceCloseButton();
}

void TKVTabSet::PlaceButtons()
{
    // Pictures of any height sit in the middle of the strip.
    for (TKVPngButton *button : {FMenuButton, FLeftScrollButton, FRightScrollButton})
        button->move(button->x(), (height() - button->height()) / 2);
    // A resize also changes the width the tabs may use, so layout follows.
    CalcTabWidth();
}

void TKVTabSet::PlaceCloseButton()
{
    // Slot 1 of 54-pixel tabs from origin 16 with a 12-pixel button gives a left edge of 2 * 54 +
    // 16 - 4 - 12 = 108; the top sits one pixel below centre.
    if (FTabIndex == -1) return;
    // 4 pixels inside the active tab's right edge.
    const int left = (FTabIndex - FFirstIndex + 1) * FTabWidth + TabOrigin() - 4 - FCloseButton->width();
    FCloseButton->move(left, (height() - FCloseButton->height()) / 2 + 1);
}

void TKVTabSet::UpdateScrollButtons()
{
    // Left is enabled when tabs are hidden before the first slot, right when tabs remain past the
    // last visible one.
    if (FLeftScrollButton->isVisibleTo(this)) FLeftScrollButton->setEnabled(FFirstIndex > 0);
    if (FRightScrollButton->isVisibleTo(this))
        FRightScrollButton->setEnabled(FFirstIndex < FTabs.size() - FVisibleCount);
}

int TKVTabSet::IndexOfTabAt(int X, int) const
{
    const int origin = TabOrigin();
    // Y is ignored. With origin 16 and width 54, X 130 gives slot 114 / 54 = 2; a slot past the
    // last tab or the visible count gives -1.
    if (FFirstIndex == -1 || X < origin || FTabWidth <= 0) return -1;
    const int i = FFirstIndex + (X - origin) / FTabWidth;
    return i < FTabs.size() && i - FFirstIndex < FVisibleCount ? i : -1;
}

void TKVTabSet::SetTabIndex(int Value)
{
    if (Value == FTabIndex) return;
    const int n = FTabs.size();
    FTabIndex = n == 0 ? -1 : std::min(Value, n - 1);
    // No active tab scrolls nothing: the tabs stay shown and clickable.
    if (FTabIndex == -1)
        ;
    else if (FFirstIndex > FTabIndex)
        FFirstIndex = FTabIndex;
    else if (FFirstIndex + FVisibleCount <= FTabIndex)
        FFirstIndex = FTabIndex + 1 - FVisibleCount;
    update();
    // Bringing the tab into view may have scrolled: the scroll buttons follow.
    UpdateScrollButtons();
    // The close button shows only with at least two tabs, and FCloseIndex remembers which tab it
    // belongs to.
    if (FTabIndex != -1 && n >= 2) {
        FCloseIndex = FTabIndex;
        PlaceCloseButton();
        FCloseButton->show();
        FCloseButton->raise();
    } else {
        FCloseButton->hide();
    }
    if (FTabIndex != -1) DoClickTab(FTabIndex);
}

void TKVTabSet::SetFirstIndex(int Value)
{
    if (Value == FFirstIndex) return;
    const int n = FTabs.size();
    if (n == 0)
        FFirstIndex = -1;
    else if (Value < 0)
        FFirstIndex = 0;
    else if (Value >= n)
        FFirstIndex = std::max(n - FVisibleCount, 0);
    else
        FFirstIndex = Value;
    update();
    UpdateScrollButtons();
}

void TKVTabSet::LeftScroll()
{
    // Scrolls one slot and activates the tab that came into view at that edge: RightScroll with 4
    // visible and first 3 shows from 4 and activates 7.
    SetFirstIndex(FFirstIndex - 1);
    SetTabIndex(FFirstIndex);
}

void TKVTabSet::RightScroll()
{
    SetFirstIndex(FFirstIndex + 1);
    SetTabIndex(FFirstIndex + FVisibleCount - 1);
}

void TKVTabSet::CloseTabClick()
{
    // DeleteTab's relayout can set FCloseIndex anew, so the index is copied first; the OnCloseTab
    // handler may clear canClose to keep the tab.
    const int index = FCloseIndex;
    bool canClose = true;
    DoCloseTab(index, canClose);
    if (canClose) DeleteTab(index);
    // Closing the active tab announces the one that moved into its place; a refused close
    // announces the active tab again.
    if (FTabIndex == index) DoClickTab(index);
}

void TKVTabSet::DoClickTab(int AIndex)
{
    if (OnClickTab) OnClickTab(this, AIndex);
}

void TKVTabSet::DoCloseTab(int AIndex, bool &ACanClose)
{
    if (OnCloseTab) OnCloseTab(this, AIndex, ACanClose);
}

// ---- menu

void TKVTabSet::UpdateMenu()
{
    FMenu->clear();
    for (int i = 0; i < FTabs.size(); ++i) {
        // The caption's own "&" is shown, not taken as a second accelerator.
        const QString caption = QString(FTabs[i].Caption).replace('&', "&&");
        // Items 1 to 9 get their digit as accelerator; from the tenth on the key is QChar(56 + i),
        // so the tenth takes code 65, the Latin capital A.
        const QString key = i < 9 ? QString::number(i + 1) : QString(QChar(56 + i));
        QAction *item = FMenu->addAction(QString("&%1. %2").arg(key, caption));
        item->setCheckable(true);
        item->setChecked(i == FTabIndex);
        connect(item, &QAction::triggered, this, [this, i]() { MenuClick(i); });
    }
}

void TKVTabSet::MenuPopup()
{
    // SetTabIndex does not rebuild the menu, so the check marks are refreshed each time it opens.
    const QList<QAction *> items = FMenu->actions();
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(i == FTabIndex);
}

void TKVTabSet::MenuClick(int Index)
{
    SetTabIndex(Index);
}

// ---- properties

void TKVTabSet::SetMinTabWidth(int Value)
{
    if (Value == FMinTabWidth) return;
    FMinTabWidth = std::max(Value, 25);
    CalcTabWidth();
    update();
}

void TKVTabSet::SetActiveColor(const QColor &Value)
{
    if (Value == FActiveColor) return;
    FActiveColor = Value;
    // The plain glyphs use the active colour as highlight and the font colour as ink, so both
    // setters remake them.
    MakePlainButtonImages();
    update();
}

void TKVTabSet::SetHotColor(const QColor &Value)
{
    if (Value == FHotColor) return;
    FHotColor = Value;
    update();
}

void TKVTabSet::SetColor(const QColor &Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TKVTabSet::SetFontColor(const QColor &Value)
{
    if (Value == FFontColor) return;
    FFontColor = Value;
    MakePlainButtonImages();
    update();
}

void TKVTabSet::SetTabImage(const QImage &Value)
{
    FTabImage = Value;
    update();
}

// ---- events

void TKVTabSet::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    PlaceButtons();
}

void TKVTabSet::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // Tab widths are measured with the font, so a font change lays the strip out again.
    if (Event->type() == QEvent::FontChange) {
        CalcTabWidth();
        update();
    }
}

void TKVTabSet::mousePressEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    // Only a left press activates a tab; OnMouseDown hears about presses of any button afterwards.
    if (Event->button() == Qt::LeftButton) {
        const int index = IndexOfTabAt(pt.x(), pt.y());
        if (index != -1) SetTabIndex(index);
    }
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), pt.x(), pt.y());
}

void TKVTabSet::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint pt = Event->position().toPoint();
    const int index = IndexOfTabAt(pt.x(), pt.y());
    if (index != FHotIndex) {
        FHotIndex = index;
        update();
        QString hint;
        if (index != -1) hint = FTabs[index].Path.isEmpty() ? FTabs[index].Caption : FTabs[index].Path;
        // The tip changes only when the pointer moves onto another tab or off all of them, and
        // showText displays it at once.
        setToolTip(hint);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Event->globalPosition().toPoint(), hint, this);
    }
    QWidget::mouseMoveEvent(Event);
}

void TKVTabSet::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FHotIndex = -1;
    update();
}

void TKVTabSet::contextMenuEvent(QContextMenuEvent *Event)
{
    bool handled = false;
    // A handler that sets handled to true replaces the default context menu handling.
    if (OnContextPopup) OnContextPopup(this, Event->pos(), handled);
    if (!handled) QWidget::contextMenuEvent(Event);
}

// ---- painting

void TKVTabSet::DrawTabImage(QPainter &P, int Left, int Right, TKVDrawTabState State)
{
    // The picture is three bands, for active, normal and hot tabs; each has a 5-pixel left cap, a
    // 10-pixel tile and a 5-pixel right cap. A 54-pixel tab at 0 gets tiles at 5, 15, 25 and 35, a
    // last one at 39 and the right cap at 49. Pictures under 15 pixels wide or 3 rows high are
    // skipped.
    const int bandHeight = FTabImage.height() / 3;
    const int band = State == dtsActive ? 0 : State == dtsNormal ? 1 : 2;
    const int top = band * bandHeight;
    const int w = FTabImage.width();
    if (bandHeight <= 0 || w < 15) return;
    P.drawImage(QPoint(Left, 0), FTabImage, QRect(0, top, 5, bandHeight));
    const QRect tile(5, top, 10, bandHeight);
    for (int x = Left + 5; x < Right - 10; x += 10)
        P.drawImage(QPoint(x, 0), FTabImage, tile);
    P.drawImage(QPoint(Right - 15, 0), FTabImage, tile);
    P.drawImage(QPoint(Right - 5, 0), FTabImage, QRect(w - 5, top, 5, bandHeight));
}

// Without a tab picture: rounded tab shapes in shades between the strip's colour and its text colour.
void TKVTabSet::DrawPlainTab(QPainter &P, int Left, int Right, TKVDrawTabState State)
{
    const qreal fill = State == dtsActive ? 0.22 : State == dtsHot ? 0.13 : 0.07;
    // The half-pixel start puts the 1-pixel outline on whole pixels, and the shape runs 4 pixels
    // past the bottom so only its top corners show rounded.
    const QRectF shape(Left + 1.5, 2.5, Right - Left - 3, height() + 4);
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(KVShadeBetween(FColor, FFontColor, State == dtsActive ? 0.4 : 0.2), 1));
    P.setBrush(KVShadeBetween(FColor, FFontColor, fill));
    P.drawRoundedRect(shape, 4, 4);
    P.restore();
}

// Small glyphs for the menu, scroll and close buttons until the skin gives pictures.
void TKVTabSet::MakePlainButtonImages()
{
    const auto glyph = [this](int Kind) {
        QImage img(10, 10, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(FFontColor, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (Kind) {
        case 0: // menu: a small downward triangle
            p.setPen(Qt::NoPen);
            p.setBrush(FFontColor);
            p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(8.5, 3.5), QPointF(5, 7.5)}));
            break;
        case 1: // scroll left
            p.drawPolyline(QPolygonF({QPointF(6.5, 1.5), QPointF(3, 5), QPointF(6.5, 8.5)}));
            break;
        case 2: // scroll right
            p.drawPolyline(QPolygonF({QPointF(3.5, 1.5), QPointF(7, 5), QPointF(3.5, 8.5)}));
            break;
        default: // close
            p.drawLine(QPointF(2, 2), QPointF(8, 8));
            p.drawLine(QPointF(8, 2), QPointF(2, 8));
            break;
        }
        return img;
    };
    // FPlainButtonImages keeps the glyphs made last time, so a button still showing an old glyph
    // gets the new one after a colour change.
    TKVPngButton *buttons[4] = {FMenuButton, FLeftScrollButton, FRightScrollButton, FCloseButton};
    for (int i = 0; i < 4; ++i) {
        // A picture the owner gave stays.
        if (!buttons[i]->ImageNormal().isNull() && buttons[i]->ImageNormal() != FPlainButtonImages[i])
            continue;
        FPlainButtonImages[i] = glyph(i);
        buttons[i]->SetHighlightColor(FActiveColor);
        buttons[i]->SetHighlightIntense(160);
        // The hover and disabled pictures are made again from the new glyph.
        buttons[i]->SetImageOver(QImage());
        buttons[i]->SetImageDisabled(QImage());
        buttons[i]->SetImageNormal(FPlainButtonImages[i]);
    }
}

void TKVTabSet::SetButtonImages(const QImage &Strip)
{
    TKVPngButton *buttons[4] = {FMenuButton, FLeftScrollButton, FRightScrollButton, FCloseButton};
    // The strip has four columns (menu, left, right, close), normal pictures on top and hover
    // pictures below: 48 x 24 gives 12 x 12 each. A strip too small clears the normal pictures, so
    // MakePlainButtonImages gives every button its glyph.
    const int w = Strip.width() / 4;
    const int h = Strip.height() / 2;
    for (int i = 0; i < 4; ++i) {
        buttons[i]->SetImageDisabled(QImage());
        if (w > 0 && h > 0) {
            buttons[i]->SetImageOver(Strip.copy(i * w, h, w, h));
            buttons[i]->SetImageNormal(Strip.copy(i * w, 0, w, h));
        } else {
            buttons[i]->SetImageNormal(QImage());
        }
    }
    if (w <= 0 || h <= 0) MakePlainButtonImages();
    // New picture sizes change the buttons' placement and the tab layout.
    PlaceButtons();
    PlaceCloseButton();
}

void TKVTabSet::paintEvent(QPaintEvent *)
{
    QPainter screen(this);
    // With nothing to show the strip is just filled with its colour, which also keeps the division
    // by FTabWidth below away from zero.
    if (FFirstIndex == -1 || FTabs.isEmpty() || FTabWidth == 0) {
        screen.fillRect(rect(), FColor);
        return;
    }
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32_Premultiplied)) return;
    FBuffer.fill(FColor);
    {
        QPainter p(&FBuffer);
        p.setFont(font());
        const QFontMetrics fm = fontMetrics();
        const int origin = TabOrigin();
        const int slotCount = FAreaWidth / FTabWidth;
        for (int i = 0; i < slotCount; ++i) {
            const int index = FFirstIndex + i;
            // The loop stops at the last tab, leaving the rest of the area in the strip colour.
            if (index >= FTabs.size()) break;
            const int left = origin + i * FTabWidth;
            const int right = left + FTabWidth;
            TKVDrawTabState state = dtsNormal;
            QColor textColor = FFontColor;
            if (index == FTabIndex) {
                state = dtsActive;
                textColor = FActiveColor;
            } else if (index == FHotIndex) {
                state = dtsHot;
                textColor = FHotColor;
            }
            // The handler draws the whole tab on a saved painter state, in place of the picture or
            // plain shape; the caption is still drawn over it.
            if (OnDrawTab) {
                p.save();
                OnDrawTab(this, p, index, QRect(QPoint(left, 0), QPoint(right - 1, height() - 1)), state);
                p.restore();
            } else if (!FTabImage.isNull()) {
                DrawTabImage(p, left, right, state);
            } else {
                DrawPlainTab(p, left, right, state);
            }
            // The active tab leaves room for its close button.
            const QRect textRect = state == dtsActive
                                       ? QRect(QPoint(left + 7, 0), QPoint(right - 18, height() - 1))
                                       : QRect(QPoint(left + 7, 3), QPoint(right - 8, height() - 1));
            // A tab too narrow for its text rectangle keeps its shape but gets no caption;
            // otherwise the cut caption ends in an ellipsis when it does not fit.
            if (textRect.width() <= 0) continue;
            p.setPen(textColor);
            p.drawText(
                textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                fm.elidedText(FTabs[index].Caption.left(MaxCaptionChars), Qt::ElideRight, textRect.width()));
        }
    }
    screen.drawImage(0, 0, FBuffer);
}
