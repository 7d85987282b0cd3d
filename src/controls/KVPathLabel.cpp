#include "controls/KVPathLabel.h"
#include "controls/KVImageUtils.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <climits>

namespace {

const QChar Slash = QLatin1Char('/');

// Fills the 4-connected area of Target's colour that holds Seed with Fill.
void FloodFillSurface(QImage &Image, QPoint Seed, QRgb Fill)
{
    if (!Image.rect().contains(Seed)) return;
    const QRgb Target = Image.pixel(Seed);
    if (Target == Fill) return;
    std::vector<QPoint> Stack{Seed};
    while (!Stack.empty()) {
        const QPoint Pt = Stack.back();
        Stack.pop_back();
        QRgb *Row = reinterpret_cast<QRgb *>(Image.scanLine(Pt.y()));
        if (Row[Pt.x()] != Target) continue;
        int L = Pt.x();
        while (L > 0 && Row[L - 1] == Target)
            --L;
        int R = Pt.x();
        while (R + 1 < Image.width() && Row[R + 1] == Target)
            ++R;
        for (int X = L; X <= R; ++X)
            Row[X] = Fill;
        for (int Dy : {-1, 1}) {
            const int Y = Pt.y() + Dy;
            if (Y < 0 || Y >= Image.height()) continue;
            const QRgb *Next = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
            for (int X = L; X <= R; ++X)
                if (Next[X] == Target && (X == L || Next[X - 1] != Target)) Stack.push_back(QPoint(X, Y));
        }
    }
}

QColor WithAlpha(QColor Color, int Alpha)
{
    Color.setAlpha(Alpha);
    return Color;
}

} // namespace

QStringList KVSplitPathLevels(const QString &Path, TKVPathKind Kind)
{
    QStringList Levels;
    if (Path.isEmpty()) return Levels;
    int Scan;
    if (Kind == pkLocal && Path.startsWith(Slash)) {
        // The root is a level of its own, and its "/" also starts the next level.
        Levels.append(QString(Slash));
        Scan = 0;
    } else {
        // The first level ends at the first divider after the first character.
        int End = Path.indexOf(Slash, 1);
        if (End < 0) End = Path.size();
        QString First = Path.left(End);
        if (Kind == pkRemote && First.startsWith(Slash)) First.remove(0, 1);
        Levels.append(First);
        Scan = End;
    }
    // Every divider starts a level running to the next one; a divider at the very end adds none.
    while (Scan < Path.size()) {
        if (Scan == Path.size() - 1) break;
        int Next = Path.indexOf(Slash, Scan + 1);
        if (Next < 0) Next = Path.size();
        Levels.append(Path.mid(Scan + 1, Next - Scan - 1));
        Scan = Next;
    }
    return Levels;
}

QString KVPathOfLevel(const QStringList &Levels, int Index, TKVPathKind Kind)
{
    if (Index < 0 || Index >= Levels.size()) return QString();
    QString Result = Levels[0];
    const bool Rooted = Kind == pkLocal && Levels[0] == QString(Slash);
    for (int I = 1; I <= Index; ++I) {
        if (!(I == 1 && Rooted)) Result += Slash;
        Result += Levels[I];
    }
    return Result;
}

namespace {
// Takes Excess pixels from the given levels, always from the widest one above its floor, so the
// levels end as equal as their floors allow. Returns what could not be taken.
int ShrinkLevels(std::vector<TKVPathLevelWidth> &W, const std::vector<int> &Levels, int Floor, int Excess)
{
    while (Excess > 0) {
        int Top = Floor;
        for (int I : Levels)
            Top = std::max(Top, W[I].Display);
        if (Top <= Floor) break;
        int Next = Floor;
        std::vector<int> Widest;
        for (int I : Levels) {
            if (W[I].Display == Top)
                Widest.push_back(I);
            else
                Next = std::max(Next, W[I].Display);
        }
        // The widest levels step down together, at most to the next width below them.
        const int K = int(Widest.size());
        const int Step = std::min(Top - Next, (Excess + K - 1) / K);
        for (int I : Widest) {
            const int Take = std::min(Step, Excess);
            W[I].Display -= Take;
            Excess -= Take;
        }
    }
    return Excess;
}
} // namespace

std::vector<TKVPathLevelWidth> KVFitPathLevels(const QStringList &Levels, int Avail,
                                               const TKVTextWidthFunc &TextWidth)
{
    const int N = Levels.size();
    std::vector<TKVPathLevelWidth> W;
    W.reserve(N);
    int Need = TKVPathLabel::DividerWidth * (N + 1);
    for (const QString &Level : Levels) {
        const int Tw = TextWidth(Level) + 4;
        W.push_back({Tw, Tw});
        Need += Tw;
    }
    int Excess = Need - std::max(Avail, 0);
    if (N == 0 || Excess <= 0) return W;
    // Narrowing order: the middle levels down to an ellipsis, then the first level, then the middle
    // levels and the first to nothing; the last level, the folder shown, keeps its name longest.
    const int Ellipsis = TextWidth(QStringLiteral("...")) + 4;
    std::vector<int> Middle;
    for (int I = 1; I < N - 1; ++I)
        Middle.push_back(I);
    const std::vector<int> First{0};
    if (N >= 2) {
        Excess = ShrinkLevels(W, Middle, Ellipsis, Excess);
        Excess = ShrinkLevels(W, First, Ellipsis, Excess);
        Excess = ShrinkLevels(W, Middle, 0, Excess);
        Excess = ShrinkLevels(W, First, 0, Excess);
    }
    ShrinkLevels(W, {N - 1}, 0, Excess);
    return W;
}

TKVPathLabel::TKVPathLabel(QWidget *Owner)
    : QWidget(Owner), FMenu(new QMenu(this)), FColor(palette().color(QPalette::Window)),
      FFontColor(palette().color(QPalette::WindowText))
{
    // The current folder reads on a dark palette too until the owner gives its colour.
    FLastFolderColor = FFontColor;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width(), 20);
    // The folder menu's own look: white items, grey when selected.
    FMenu->setStyleSheet("QMenu { background: white; color: rgb(10,10,10); }"
                         "QMenu::item:selected { background: gray; color: white; }");
}

TKVPathLabel::~TKVPathLabel() = default;

QString TKVPathLabel::Path() const
{
    return PathOfLevel(FLevels.size() - 1);
}

void TKVPathLabel::SetPath(const QString &Value)
{
    FMenu->clear();
    FText = Value;
    FLevels = KVSplitPathLevels(Value, FKind);
    FWidths.clear();
    FHotIndex = FHotDivider = FPressedIndex = -1;
    Redraw(true);
}

void TKVPathLabel::SetPath(const QString &Value, TKVPathKind Kind)
{
    FKind = Kind;
    SetPath(Value);
}

void TKVPathLabel::SetPathKind(TKVPathKind Value)
{
    if (Value == FKind) return;
    SetPath(FText, Value);
}

int TKVPathLabel::DisplayWidth(int Index) const
{
    const auto &W = Widths();
    return Index >= 0 && Index < int(W.size()) ? W[Index].Display : 0;
}

int TKVPathLabel::TextWidth(const QString &Text) const
{
    return fontMetrics().horizontalAdvance(Text);
}

int TKVPathLabel::HeaderWidth() const
{
    int W = 0;
    if (FShowHeaderImage) W += FHeaderImage.width();
    if (FShowHeaderText) W += TextWidth(FHeaderText) + 4;
    return W;
}

int TKVPathLabel::LevelLeft(int Index) const
{
    const auto &W = Widths();
    int X = HeaderWidth() + DividerWidth;
    for (int I = 0; I < Index && I < int(W.size()); ++I)
        X += W[I].Display + DividerWidth;
    return X;
}

int TKVPathLabel::DividerLeft(int Index) const
{
    return Index == 0 ? HeaderWidth() : LevelLeft(Index - 1) + DisplayWidth(Index - 1);
}

int TKVPathLabel::GetFolderIndexAt(int X, int) const
{
    const auto &W = Widths();
    for (int I = 0; I < int(W.size()); ++I) {
        const int Left = LevelLeft(I);
        if (X > Left && X <= Left + W[I].Display) return I;
    }
    return -1;
}

int TKVPathLabel::GetDividerIndexAt(int X, int) const
{
    if (FLevels.isEmpty()) return -1;
    const int H = HeaderWidth();
    if (X > H && X < H + DividerWidth) return 0;
    const auto &W = Widths();
    for (int I = 0; I < int(W.size()); ++I) {
        const int Left = LevelLeft(I) + W[I].Display;
        if (X > Left && X <= Left + DividerWidth) return I + 1;
    }
    return -1;
}

void TKVPathLabel::AdjustBounds()
{
    if (!FAutoSize) return;
    int W = HeaderWidth() + DividerWidth;
    for (const QString &Level : FLevels)
        W += TextWidth(Level) + 20;
    resize(W, fontMetrics().boundingRect("Ag").height() + 6);
}

void TKVPathLabel::UpdateDisplayInfo() const
{
    const auto Measure = [this](const QString &S) { return TextWidth(S); };
    FFitWidth = width();
    // Fitted to the width the bar has: an auto-sized bar has just grown to its texts, but an owner
    // that lays it out may set a narrower width afterwards.
    FWidths = KVFitPathLevels(FLevels, width() - HeaderWidth(), Measure);
}

const std::vector<TKVPathLevelWidth> &TKVPathLabel::Widths() const
{
    if (FFitWidth != width() || FWidths.size() != size_t(FLevels.size())) UpdateDisplayInfo();
    return FWidths;
}

void TKVPathLabel::Redraw(bool Remeasure)
{
    if (Remeasure) {
        AdjustBounds();
        UpdateDisplayInfo();
    }
    update();
}

void TKVPathLabel::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // A pane that grows or shrinks refits its levels.
    UpdateDisplayInfo();
}

void TKVPathLabel::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) Redraw(true);
}

void TKVPathLabel::paintEvent(QPaintEvent *)
{
    QPainter Screen(this);
    if (FLevels.isEmpty()) {
        if (!FTransparent) Screen.fillRect(rect(), FColor);
        return;
    }
    if (!KVFitBuffer(FBuffer, this, QImage::Format_ARGB32)) return;
    FBuffer.fill(FColor);
    const int H = height();
    const QFontMetrics Fm = fontMetrics();
    const int Th = Fm.boundingRect("Ag").height();
    const int Top = FLayout == tlTop ? 0 : FLayout == tlCenter ? (H - Th) / 2 : H - Th;
    int X = 0;
    {
        QPainter P(&FBuffer);
        P.setFont(font());
        if (FShowHeaderImage) {
            if (!FHeaderImage.isNull()) P.drawImage(0, 0, FHeaderImage);
            X += FHeaderImage.width();
        }
        if (FShowHeaderText) {
            const int Tw = TextWidth(FHeaderText) + 4;
            P.setPen(FFontColor);
            P.drawText(QRect(X + 2, Top, std::max(width() - X - 2, 0), H - Top),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       Fm.elidedText(FHeaderText, Qt::ElideRight, std::max(width() - X - 2, 0)));
            X += Tw;
        }
        // Divider 0: a small downward triangle.
        const QColor TriColor = FHotDivider == 0 ? FHighlightColor : FDividerColor;
        const int TriTop = Top + (Th - 4) / 2 + 2;
        for (int Row = 0; Row < 4; ++Row)
            P.fillRect(QRect(X + 4 + Row, TriTop + Row, 7 - 2 * Row, 1), TriColor);
        X += DividerWidth;
    }

    const int Last = FLevels.size() - 1;
    const auto &Fitted = Widths();
    for (int I = 0; I <= Last && I < int(Fitted.size()); ++I) {
        const int E = X + Fitted[I].Display;
        {
            QPainter P(&FBuffer);
            P.setRenderHint(QPainter::Antialiasing);
            P.setPen(WithAlpha(FDividerColor, 144));
            P.drawLine(QPointF(E + 2, 0), QPointF(E + 10, H / 2 + 1));
            P.drawLine(QPointF(E + 2, H), QPointF(E + 10, H / 2));
        }
        if (I == FHotIndex) {
            // The fill works on device pixels.
            FloodFillSurface(FBuffer, (QPointF(E - 4, 1) * FBuffer.devicePixelRatio()).toPoint(),
                             FFocusBackColor.rgb());
            QPainter P(&FBuffer);
            P.setRenderHint(QPainter::Antialiasing);
            P.setPen(WithAlpha(FFocusBackColor, 204));
            if (I != Last) {
                P.drawLine(QPointF(E + 1, 0), QPointF(E + 9, H / 2 + 1));
                P.drawLine(QPointF(E + 1, H), QPointF(E + 9, H / 2));
            }
            if (I != 0) {
                P.drawLine(QPointF(X - 13, 0), QPointF(X - 5, H / 2 + 1));
                P.drawLine(QPointF(X - 13, H), QPointF(X - 5, H / 2));
            }
        }
        QPainter P(&FBuffer);
        P.setFont(font());
        P.setPen(I == Last ? FLastFolderColor : I == FHotIndex ? FHighlightColor : FFontColor);
        const int Shift = (I == FPressedIndex && I != Last) ? 1 : 0;
        const int TextW = E - (X + 2);
        if (TextW > 0)
            P.drawText(QRect(X + 2 + Shift, Top + Shift, TextW, H - Top),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       Fm.elidedText(FLevels[I], Qt::ElideRight, TextW));
        X = E + DividerWidth;
    }
    Screen.drawImage(0, 0, FBuffer);
}

void TKVPathLabel::mouseMoveEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    bool Changed = false;
    const int Level = GetFolderIndexAt(Pt.x(), Pt.y());
    if (Level != FHotIndex) {
        FHotIndex = Level;
        const QString Hint = Level >= 0 ? PathOfLevel(Level) : QString();
        setToolTip(Hint);
        if (Hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Event->globalPosition().toPoint(), Hint, this);
        Changed = true;
    }
    const int Divider = GetDividerIndexAt(Pt.x(), Pt.y());
    if (Divider != FHotDivider) {
        FHotDivider = Divider;
        Changed = true;
    }
    if (Changed) update();
    QWidget::mouseMoveEvent(Event);
}

void TKVPathLabel::mousePressEvent(QMouseEvent *Event)
{
    const QPoint Pt = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton) {
        const int Divider = GetDividerIndexAt(Pt.x(), Pt.y());
        // The click that closes a divider's menu must not open the same menu again.
        if (Divider != FDropDownIndex && Divider != -1) {
            FDropDownIndex = Divider;
            FMenuOpen = true;
            DropDownMenu(Divider);
            FDropDownIndex = -1;
            FMenuOpen = false;
        }
        const int Level = GetFolderIndexAt(Pt.x(), Pt.y());
        if (Level != FPressedIndex) {
            FPressedIndex = Level;
            update();
        }
    }
    if (OnMouseDown) OnMouseDown(this, Event->button(), Event->modifiers(), Pt.x(), Pt.y());
}

void TKVPathLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton || FPressedIndex < 0) return;
    const QPoint Pt = Event->position().toPoint();
    const int Pressed = FPressedIndex;
    FPressedIndex = -1;
    update();
    if (GetFolderIndexAt(Pt.x(), Pt.y()) == Pressed) DoPathClick(PathOfLevel(Pressed));
}

void TKVPathLabel::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    FHotIndex = -1;
    FHotDivider = -1;
    update();
}

void TKVPathLabel::contextMenuEvent(QContextMenuEvent *Event)
{
    bool Handled = false;
    if (OnContextPopup) OnContextPopup(this, Event->pos(), Handled);
    if (!Handled) QWidget::contextMenuEvent(Event);
}

void TKVPathLabel::DoPathClick(const QString &APath)
{
    if (OnPathClick) OnPathClick(this, APath);
}

QMenu *TKVPathLabel::FillDropDownMenu(int AIndex)
{
    if (Path().isEmpty() || AIndex < 0 || AIndex > FLevels.size()) return nullptr;
    FMenu->clear();
    TKVPathMenuList List;
    if (OnGetDropDownList) {
        // The folder left of the divider; divider 0 asks with the first level.
        const QString P = PathOfLevel(AIndex == 0 ? 0 : AIndex - 1);
        OnGetDropDownList(this, AIndex, P, List);
    }
    for (const TKVPathMenuItem &Item : List) {
        QAction *Action = FMenu->addAction(Item.Icon, Item.Caption);
        const QString Caption = Item.Caption;
        connect(Action, &QAction::triggered, this, [this, AIndex, Caption]() { MenuClick(AIndex, Caption); });
    }
    return FMenu;
}

void TKVPathLabel::DropDownMenu(int AIndex)
{
    QMenu *Menu = FillDropDownMenu(AIndex);
    if (!Menu) return;
    const int X = AIndex == 0 ? 0 : DividerLeft(AIndex);
    Menu->exec(mapToGlobal(QPoint(X, height())));
}

void TKVPathLabel::MenuClick(int AIndex, const QString &Caption)
{
    if (AIndex == 0) {
        DoPathClick(Caption);
        return;
    }
    QString Chosen = PathOfLevel(AIndex - 1);
    if (!Chosen.isEmpty() && !Chosen.endsWith(Divider())) Chosen += Divider();
    DoPathClick(Chosen + Caption);
}

void TKVPathLabel::SetColor(const QColor &Value)
{
    if (Value == FColor) return;
    FColor = Value;
    update();
}

void TKVPathLabel::SetFontColor(const QColor &Value)
{
    if (Value == FFontColor) return;
    FFontColor = Value;
    update();
}

void TKVPathLabel::SetDividerColor(const QColor &Value)
{
    if (Value == FDividerColor) return;
    FDividerColor = Value;
    update();
}

void TKVPathLabel::SetHighlightColor(const QColor &Value)
{
    if (Value == FHighlightColor) return;
    FHighlightColor = Value;
    update();
}

void TKVPathLabel::SetLastFolderColor(const QColor &Value)
{
    if (Value == FLastFolderColor) return;
    FLastFolderColor = Value;
    update();
}

void TKVPathLabel::SetFocusBackColor(const QColor &Value)
{
    if (Value == FFocusBackColor) return;
    FFocusBackColor = Value;
    update();
}

void TKVPathLabel::SetLayout(TTextLayout Value)
{
    if (Value == FLayout) return;
    FLayout = Value;
    update();
}

void TKVPathLabel::SetTransparent(bool Value)
{
    if (Value == FTransparent) return;
    FTransparent = Value;
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    update();
}

void TKVPathLabel::SetAntiAlias(bool Value)
{
    if (Value == FAntiAlias) return;
    FAntiAlias = Value;
    update();
}

void TKVPathLabel::SetShowHeaderText(bool Value)
{
    if (Value == FShowHeaderText) return;
    FShowHeaderText = Value;
    Redraw(true);
}

void TKVPathLabel::SetShowHeaderImage(bool Value)
{
    if (Value == FShowHeaderImage) return;
    FShowHeaderImage = Value;
    Redraw(true);
}

void TKVPathLabel::SetHeaderText(const QString &Value)
{
    if (Value == FHeaderText) return;
    FHeaderText = Value;
    Redraw(true);
}

void TKVPathLabel::SetHeaderImage(const QImage &Value)
{
    FHeaderImage = Value;
    Redraw(true);
}

void TKVPathLabel::SetAutoSize(bool Value)
{
    if (Value == FAutoSize) return;
    FAutoSize = Value;
    Redraw(true);
}
