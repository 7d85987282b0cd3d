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
constexpr int MenuAreaWidth = 16;
constexpr int ScrollAreaWidth = 32;
constexpr int ButtonWidth = 12;
} // namespace

TKVTabLayout KVCalcTabLayout(int Count, int Widest, int ControlWidth, int MinTabWidth)
{
    int Area = std::max(ControlWidth - MenuAreaWidth, 0);
    if (Count <= 0) return {Area, 0, 1, false};
    const auto Fits = [&](int Width) { return qint64(Count) * Width <= Area; };
    int Width = Widest + 28;
    if (!Fits(Width)) {
        Width = Widest + 14;
        if (!Fits(Width)) {
            if (Area / Count > MinTabWidth) {
                Width = Area / Count;
            } else {
                // Room for the two scroll buttons; a strip narrower than that has no room left.
                Area = std::max(Area - ScrollAreaWidth, 0);
                const int N = std::max(Area / MinTabWidth, 1);
                Width = Area / N;
            }
        }
    }
    // Never a zero width (a division below) nor a visible count of zero (the active tab must show).
    Width = std::max(Width, 1);
    return {Area, Width, std::max(Area / Width, 1), !Fits(Width)};
}

TKVTabSet::TKVTabSet(QWidget *Owner)
    : QWidget(Owner), FColor(palette().color(QPalette::Window)),
      FFontColor(palette().color(QPalette::WindowText)), FMenu(new QMenu(this)),
      FMenuButton(new TKVPngButton(this)), FCloseButton(new TKVPngButton(this)),
      FLeftScrollButton(new TKVPngButton(this)), FRightScrollButton(new TKVPngButton(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(300, 24);
    for (TKVPngButton *Button : {FCloseButton, FMenuButton, FLeftScrollButton, FRightScrollButton})
        Button->setGeometry(0, 0, ButtonWidth, height());
    MakePlainButtonImages();
    for (TKVPngButton *Button : {FLeftScrollButton, FRightScrollButton})
        Button->move(0, (height() - Button->height()) / 2);
    FCloseButton->hide();
    FCloseButton->OnClick = [this](QObject *) { CloseTabClick(); };
    FMenuButton->move(0, (height() - FMenuButton->height()) / 2);
    FMenuButton->SetDropDownMenu(FMenu);
    FLeftScrollButton->hide();
    FLeftScrollButton->OnClick = [this](QObject *) { LeftScroll(); };
    FRightScrollButton->hide();
    FRightScrollButton->OnClick = [this](QObject *) { RightScroll(); };
    connect(FMenu, &QMenu::aboutToShow, this, &TKVTabSet::MenuPopup);
}

TKVTabSet::~TKVTabSet()
{
    FMenu->disconnect(this);
    for (TKVPngButton *Button : {FCloseButton, FMenuButton, FLeftScrollButton, FRightScrollButton})
        Button->OnClick = nullptr;
}

// ---- the tab list

void TKVTabSet::Changed()
{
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
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    if (FChangedInUpdate) {
        FChangedInUpdate = false;
        TabsChanged();
    }
}

void TKVTabSet::TabsChanged()
{
    CalcTabWidth();
    const int N = FTabs.size();
    int NewIndex = -1;
    if (N == 0) {
        FFirstIndex = -1;
    } else {
        NewIndex = FTabIndex < N ? std::max(FTabIndex, 0) : N - 1;
        if (FFirstIndex > NewIndex)
            FFirstIndex = NewIndex;
        else if (FFirstIndex < 0)
            FFirstIndex = 0;
        if (FFirstIndex + FVisibleCount <= NewIndex) FFirstIndex = NewIndex + 1 - FVisibleCount;
        if (FFirstIndex > N - FVisibleCount) SetFirstIndex(N - FVisibleCount);
    }
    update();
    SetTabIndex(NewIndex);
    UpdateMenu();
}

// ---- layout

int TKVTabSet::TabOrigin() const
{
    return FLeftScrollButton->isVisibleTo(this) ? ScrollAreaWidth : MenuAreaWidth;
}

void TKVTabSet::CalcTabWidth()
{
    const int N = FTabs.size();
    if (N == 0) return;
    const QFontMetrics Fm = fontMetrics();
    int Widest = 0;
    for (const TKVTab &Tab : FTabs)
        Widest = std::max(Widest, Fm.horizontalAdvance(Tab.Caption.left(MaxCaptionChars)));
    const TKVTabLayout Layout = KVCalcTabLayout(N, Widest, width(), FMinTabWidth);
    FAreaWidth = Layout.AreaWidth;
    FTabWidth = Layout.TabWidth;
    FVisibleCount = Layout.VisibleCount;

    if (FTabIndex != -1) {
        if (FFirstIndex > FTabIndex)
            FFirstIndex = FTabIndex;
        else if (FFirstIndex < 0)
            FFirstIndex = 0;
        if (FFirstIndex + FVisibleCount <= FTabIndex) FFirstIndex = FTabIndex + 1 - FVisibleCount;
        if (FFirstIndex > N - FVisibleCount) SetFirstIndex(N - FVisibleCount);
    }
    if (Layout.Scrolling) {
        FLeftScrollButton->move(MenuAreaWidth, FLeftScrollButton->y());
        FRightScrollButton->move(width() - 2 - FRightScrollButton->width(), FRightScrollButton->y());
    }
    FLeftScrollButton->setVisible(Layout.Scrolling);
    FRightScrollButton->setVisible(Layout.Scrolling);
    UpdateScrollButtons();
    PlaceCloseButton();
}

void TKVTabSet::PlaceCloseButton()
{
    if (FTabIndex == -1) return;
    // 4 pixels inside the active tab's right edge.
    const int Left = (FTabIndex - FFirstIndex + 1) * FTabWidth + TabOrigin() - 4 - FCloseButton->width();
    FCloseButton->move(Left, (height() - FCloseButton->height()) / 2 + 1);
}

void TKVTabSet::UpdateScrollButtons()
{
    if (FLeftScrollButton->isVisibleTo(this)) FLeftScrollButton->setEnabled(FFirstIndex > 0);
    if (FRightScrollButton->isVisibleTo(this))
        FRightScrollButton->setEnabled(FFirstIndex < FTabs.size() - FVisibleCount);
}

int TKVTabSet::IndexOfTabAt(int X, int) const
{
    const int Origin = TabOrigin();
    if (FFirstIndex == -1 || X < Origin || FTabWidth <= 0) return -1;
    const int I = FFirstIndex + (X - Origin) / FTabWidth;
    return I < FTabs.size() && I - FFirstIndex < FVisibleCount ? I : -1;
}

void TKVTabSet::SetTabIndex(int Value)
{
    if (Value == FTabIndex) return;
    const int N = FTabs.size();
    FTabIndex = N == 0 ? -1 : std::min(Value, N - 1);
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
    if (FTabIndex != -1 && N >= 2) {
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
    const int N = FTabs.size();
    if (N == 0)
        FFirstIndex = -1;
    else if (Value < 0)
        FFirstIndex = 0;
    else if (Value >= N)
        FFirstIndex = std::max(N - FVisibleCount, 0);
    else
        FFirstIndex = Value;
    update();
    UpdateScrollButtons();
}

void TKVTabSet::LeftScroll()
{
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
    const int Index = FCloseIndex;
    bool CanClose = true;
    DoCloseTab(Index, CanClose);
    if (CanClose) DeleteTab(Index);
    // Closing the active tab announces the one that moved into its place; a refused close
    // announces the active tab again.
    if (FTabIndex == Index) DoClickTab(Index);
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
    for (int I = 0; I < FTabs.size(); ++I) {
        // The caption's own "&" is shown, not taken as a second accelerator.
        const QString Caption = QString(FTabs[I].Caption).replace('&', "&&");
        const QString Key = I < 9 ? QString::number(I + 1) : QString(QChar(56 + I));
        QAction *Item = FMenu->addAction(QString("&%1. %2").arg(Key, Caption));
        Item->setCheckable(true);
        Item->setChecked(I == FTabIndex);
        connect(Item, &QAction::triggered, this, [this, I]() { MenuClick(I); });
    }
}

void TKVTabSet::MenuPopup()
{
    const QList<QAction *> Items = FMenu->actions();
    for (int I = 0; I < Items.size(); ++I)
        Items[I]->setChecked(I == FTabIndex);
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
    CalcTabWidth();
}

void TKVTabSet::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        CalcTabWidth();
        update();
    }
}

void TKVTabSet::mousePressEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        const int Index = IndexOfTabAt(Pt.x(), Pt.y());
        if (Index != -1) SetTabIndex(Index);
    }
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), Pt.x(), Pt.y());
}

void TKVTabSet::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    const int Index = IndexOfTabAt(Pt.x(), Pt.y());
    if (Index != FHotIndex) {
        FHotIndex = Index;
        update();
        QString Hint;
        if (Index != -1) Hint = FTabs[Index].Path.isEmpty() ? FTabs[Index].Caption : FTabs[Index].Path;
        setToolTip(Hint);
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Event->globalPosition().toPoint(), Hint, this);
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
    bool Handled = false;
    if (OnContextPopup) OnContextPopup(this, Event->pos(), Handled);
    if (!Handled) QWidget::contextMenuEvent(Event);
}

// ---- painting

void TKVTabSet::DrawTabImage(QPainter &P, int Left, int Right, TKVDrawTabState State)
{
    const int BandHeight = FTabImage.height() / 3;
    const int Band = State == dtsActive ? 0 : State == dtsNormal ? 1 : 2;
    const int Top = Band * BandHeight;
    const int W = FTabImage.width();
    if (BandHeight <= 0 || W < 15) return;
    P.drawImage(QPoint(Left, 0), FTabImage, QRect(0, Top, 5, BandHeight));
    const QRect Tile(5, Top, 10, BandHeight);
    for (int X = Left + 5; X < Right - 10; X += 10)
        P.drawImage(QPoint(X, 0), FTabImage, Tile);
    P.drawImage(QPoint(Right - 15, 0), FTabImage, Tile);
    P.drawImage(QPoint(Right - 5, 0), FTabImage, QRect(W - 5, Top, 5, BandHeight));
}

// Without a tab picture: rounded tab shapes in shades between the strip's colour and its text colour.
void TKVTabSet::DrawPlainTab(QPainter &P, int Left, int Right, TKVDrawTabState State)
{
    const qreal Fill = State == dtsActive ? 0.22 : State == dtsHot ? 0.13 : 0.07;
    const QRectF Shape(Left + 1.5, 2.5, Right - Left - 3, height() + 4);
    P.save();
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(KVShadeBetween(FColor, FFontColor, State == dtsActive ? 0.4 : 0.2), 1));
    P.setBrush(KVShadeBetween(FColor, FFontColor, Fill));
    P.drawRoundedRect(Shape, 4, 4);
    P.restore();
}

// Small glyphs for the menu, scroll and close buttons until the skin gives pictures.
void TKVTabSet::MakePlainButtonImages()
{
    const auto Glyph = [this](int Kind) {
        QImage Img(10, 10, QImage::Format_ARGB32);
        Img.fill(Qt::transparent);
        QPainter P(&Img);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(QPen(FFontColor, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.setBrush(Qt::NoBrush);
        switch (Kind) {
        case 0: // menu: a small downward triangle
            P.setPen(Qt::NoPen);
            P.setBrush(FFontColor);
            P.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(8.5, 3.5), QPointF(5, 7.5)}));
            break;
        case 1: // scroll left
            P.drawPolyline(QPolygonF({QPointF(6.5, 1.5), QPointF(3, 5), QPointF(6.5, 8.5)}));
            break;
        case 2: // scroll right
            P.drawPolyline(QPolygonF({QPointF(3.5, 1.5), QPointF(7, 5), QPointF(3.5, 8.5)}));
            break;
        default: // close
            P.drawLine(QPointF(2, 2), QPointF(8, 8));
            P.drawLine(QPointF(8, 2), QPointF(2, 8));
            break;
        }
        return Img;
    };
    TKVPngButton *Buttons[4] = {FMenuButton, FLeftScrollButton, FRightScrollButton, FCloseButton};
    for (int I = 0; I < 4; ++I) {
        // A picture the owner gave stays.
        if (!Buttons[I]->ImageNormal().isNull() && Buttons[I]->ImageNormal() != FPlainButtonImages[I])
            continue;
        FPlainButtonImages[I] = Glyph(I);
        Buttons[I]->SetHighlightColor(FActiveColor);
        Buttons[I]->SetHighlightIntense(160);
        Buttons[I]->SetImageNormal(FPlainButtonImages[I]);
    }
}

void TKVTabSet::paintEvent(QPaintEvent *)
{
    QPainter Screen(this);
    if (FFirstIndex == -1 || FTabs.isEmpty() || FTabWidth == 0) {
        Screen.fillRect(rect(), FColor);
        return;
    }
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32_Premultiplied)) return;
    FBuffer.fill(FColor);
    {
        QPainter P(&FBuffer);
        P.setFont(font());
        const QFontMetrics Fm = fontMetrics();
        const int Origin = TabOrigin();
        const int Slots = FAreaWidth / FTabWidth;
        for (int I = 0; I < Slots; ++I) {
            const int Index = FFirstIndex + I;
            if (Index >= FTabs.size()) break;
            const int Left = Origin + I * FTabWidth;
            const int Right = Left + FTabWidth;
            TKVDrawTabState State = dtsNormal;
            QColor TextColor = FFontColor;
            if (Index == FTabIndex) {
                State = dtsActive;
                TextColor = FActiveColor;
            } else if (Index == FHotIndex) {
                State = dtsHot;
                TextColor = FHotColor;
            }
            if (OnDrawTab) {
                P.save();
                OnDrawTab(this, P, Index, QRect(QPoint(Left, 0), QPoint(Right - 1, height() - 1)), State);
                P.restore();
            } else if (!FTabImage.isNull()) {
                DrawTabImage(P, Left, Right, State);
            } else {
                DrawPlainTab(P, Left, Right, State);
            }
            // The active tab leaves room for its close button.
            const QRect TextRect = State == dtsActive
                                       ? QRect(QPoint(Left + 7, 0), QPoint(Right - 18, height() - 1))
                                       : QRect(QPoint(Left + 7, 3), QPoint(Right - 8, height() - 1));
            if (TextRect.width() <= 0) continue;
            P.setPen(TextColor);
            P.drawText(
                TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                Fm.elidedText(FTabs[Index].Caption.left(MaxCaptionChars), Qt::ElideRight, TextRect.width()));
        }
    }
    Screen.drawImage(0, 0, FBuffer);
}
