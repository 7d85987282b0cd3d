// The main window's components: menu bar, toolbar panel, panes with the vertical bar between
// them, the transfer panel and the function-key bar; and which menu items run what.

#include "main/formMain.h"

#include "controls/KVButtonBar.h"
#include "controls/KVLabel.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPngButton.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/formAbout.h"
#include "main/KVMainMenuMap.h"
#include "main/KVSkinRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/KorvabineView.h"
#include "settings/KorvabineSetting.h"

#include <QAction>
#include <QBoxLayout>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using namespace Korvabine;

namespace {
// The area of the panes: it lays them out itself, since the right pane keeps a width of its own
// and the left pane takes what is left.
class TKVViewsArea : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        QWidget::resizeEvent(Event);
        if (OnResize) OnResize();
    }
};

// The splitter beside the right pane: a drag proposes the right pane's new width.
class TKVLayoutSplitter : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<int(int NewSize)> OnCanResize; // returns the width taken
    std::function<int()> RightWidth;
    std::function<void()> OnMoved;

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        if (Event->button() != Qt::LeftButton || !RightWidth) return;
        FDragX = int(Event->globalPosition().x());
        FStartWidth = RightWidth();
        FDragging = true;
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (!FDragging || !OnCanResize) return;
        OnCanResize(FStartWidth - (int(Event->globalPosition().x()) - FDragX));
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        if (!FDragging || Event->button() != Qt::LeftButton) return;
        FDragging = false;
        if (OnMoved) OnMoved();
    }

private:
    bool FDragging = false;
    int FDragX = 0;
    int FStartWidth = 0;
};

// The thumb of the vertical bar: positions are reported relative to itself.
class TKVLayoutThumb : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void(int X)> OnMouseDown;
    std::function<void(Qt::MouseButtons Buttons, int X)> OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        if (OnMouseDown) OnMouseDown(int(Event->position().x()));
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (OnMouseMove) OnMouseMove(Event->buttons(), int(Event->position().x()));
    }
};

// The vertical bar: a double click equalises the panes, a right click off its buttons opens
// its menu.
class TKVLayoutVertBar : public TKVPaintPanel
{
public:
    using TKVPaintPanel::TKVPaintPanel;
    std::function<void()> OnDblClick;
    std::function<void(const QPoint &Pos)> OnContextPopup;

protected:
    void mouseDoubleClickEvent(QMouseEvent *Event) override
    {
        if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
    }
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        if (OnContextPopup) OnContextPopup(Event->pos());
    }
};

// The menu bar and its buttons draw in the skin's colours.
class TKVLayoutMenuBar : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void(QPainter &Canvas, const QRect &Rect)> OnPaint;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter canvas(this);
        if (OnPaint) OnPaint(canvas, rect());
    }
};

class TKVLayoutMenuButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    std::function<void(QToolButton *Button, QPainter &Canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent *Event) override
    {
        if (!OnPaint) {
            QToolButton::paintEvent(Event);
            return;
        }
        QPainter canvas(this);
        OnPaint(this, canvas);
    }
};
} // namespace

QMenu *TfMain::Menu(const char *Name) const
{
    for (QMenu *menu : FMenus)
        if (menu->objectName() == QLatin1String(Name)) return menu;
    return nullptr;
}

QAction *TfMain::Item(const char *Name) const
{
    return findChild<QAction *>(QLatin1String(Name));
}

void TfMain::CreateComponents()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FMenus = KVBuildMainMenus(this);
    CreateMenuBar();
    layout->addWidget(tbMainMenu);

    pToolbar = new TKVPaintPanel(this);
    pToolbar->setObjectName(QStringLiteral("pToolbar"));
    pToolbar->setFixedHeight(51);
    pToolbar->SetBevelOuter(bvNone);
    pToolbar->SetCustomDraw(true);
    pToolbar->OnPaint = [this](QObject *, QPainter &Canvas, QRect &Rect) { pToolbarPaint(Canvas, Rect); };
    lQuickSearch = new QLabel(QStringLiteral("QuickSearch"), pToolbar);
    lQuickSearch->setObjectName(QStringLiteral("lQuickSearch"));
    lQuickSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lQuickSearch->setTextFormat(Qt::PlainText);
    lQuickSearch->hide();
    layout->addWidget(pToolbar);

    auto *views = new TKVViewsArea(this);
    views->OnResize = [this] { UpdateViewSize(); };
    pViews = views;
    pViews->setObjectName(QStringLiteral("pViews"));
    CreateVertBar();
    layout->addWidget(pViews, 1);

    CreateTransferPanel();
    layout->addWidget(pBottom);

    bbFunctions = new TKVButtonBar(this);
    bbFunctions->setObjectName(QStringLiteral("bbFunctions"));
    bbFunctions->setFixedHeight(20);
    bbFunctions->SetHeadColor(QColor(0xE2, 0xA3, 0x1D));
    bbFunctions->SetHotColor(Qt::white);
    bbFunctions->OnClick = [this](QObject *, int Index) { bbFunctionsClick(Index); };
    bbFunctions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bbFunctions, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        // A right click on a normal item runs it, as a left click would.
        const int index = bbFunctions->GetItemAt(At.x(), At.y());
        if (index >= 0 && FFuncBarMode == fbmNormal && bbFunctions->ItemEnabled(index))
            FuncExecFuncKey(index);
    });
    layout->addWidget(bbFunctions);
}

void TfMain::CreateMenuBar()
{
    auto *bar = new TKVLayoutMenuBar(this);
    bar->OnPaint = [this](QPainter &Canvas, const QRect &Rect) { tbMainMenuPaint(Canvas, Rect); };
    tbMainMenu = bar;
    tbMainMenu->setObjectName(QStringLiteral("tbMainMenu"));
    tbMainMenu->setMinimumHeight(21);
    auto *row = new QHBoxLayout(tbMainMenu);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // clang-format off
    const struct { const char *Button; const char *Caption; const char *Menu; } buttons[] = {
        {"tbFile", " &File ", "pmFile"},       {"tbFolder", " F&older ", "pmFolder"},
        {"tbEdit", " &Edit ", "pmEdit"},       {"tbView", " Vie&w ", "pmView"},
        {"tbSystem", " &System ", "pmSystem"}, {"tbArchive", " &Archive ", "pmArchive"},
        {"tbConnect", " &Network ", "pmConnect"}, {"tbTools", " &Tools ", "pmTools"},
        {"tbHelp", " &Help ", "pmHelp"},
    };
    // clang-format on
    int index = 0;
    for (const auto &b : buttons) {
        auto *button = new TKVLayoutMenuButton(tbMainMenu);
        button->OnPaint = [this, at = index](QToolButton *Button, QPainter &Canvas) {
            // Hot while the pointer is over it and no menu is open, or while its own menu is open.
            // The pointer is asked where it is: a button whose menu ran a dialog never hears that
            // the pointer left it.
            const bool over = Button->rect().contains(Button->mapFromGlobal(QCursor::pos()));
            const bool hot = FOpenMenuIndex == at || (FOpenMenuIndex == -1 && (over || Button->isDown()));
            const TKVMenuBarColors colors = KVMenuBarColorsOf(KZSkin);
            Canvas.fillRect(Button->rect(), KVPaneTexts::ColorOf(hot ? colors.OverBack : colors.Back));
            Canvas.setPen(KVPaneTexts::ColorOf(hot ? colors.Over : colors.Text));
            Canvas.setFont(Button->font());
            Canvas.drawText(Button->rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                            Button->text());
        };
        button->setObjectName(QLatin1String(b.Button));
        button->setText(QLatin1String(b.Caption));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        QMenu *menu = Menu(b.Menu);
        button->setMenu(menu);
        const int at = index++;
        connect(menu, &QMenu::aboutToShow, this, [this, at] {
            FOpenMenuIndex = at;
            tbMainMenu->update();
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            FOpenMenuIndex = -1;
            tbMainMenu->update();
        });
        FMenuButtons.insert(button->objectName(), button);
        row->addWidget(button);
    }
    auto *update = new QToolButton(tbMainMenu);
    update->setObjectName(QStringLiteral("tbNewUpdateAvailable"));
    update->setText(QStringLiteral(" New Update Available "));
    update->setAutoRaise(true);
    update->setFocusPolicy(Qt::NoFocus);
    update->hide();
    FMenuButtons.insert(update->objectName(), update);
    row->addWidget(update);
    row->addStretch(1);
}

void TfMain::CreateVertBar()
{
    auto *vertBar = new TKVLayoutVertBar(pViews);
    vertBar->OnDblClick = [this] { pmiFrameWidthSameClick(); };
    vertBar->OnContextPopup = [this](const QPoint &Pos) { pVertBarContextPopup(Pos); };
    pVertBar = vertBar;
    pVertBar->setObjectName(QStringLiteral("pVertBar"));
    pVertBar->SetBevelOuter(bvNone);
    pVertBar->setFixedWidth(18);
    // The path-sync pictures are whole 16 x 16 slices like the others: each button gets room for
    // all of its picture, so the two never draw over each other.
    // clang-format off
    const struct { const char *Name; int Y; int Height; const char *Hint; const char *Text; int Tag; } buttons[] = {
        {"bSyncPathToRight", 6, 16, "Left Path => Right Path", "\u00bb", 1},
        {"bSyncPathToLeft", 26, 16, "Left Path <= Right Path", "\u00ab", 0},
        {"bSelectAll", 157, 16, "Select All", "+", 0},
        {"bClearSelection", 179, 16, "Deselect All", "-", 0},
        {"bCopyToRight", 219, 16, "Copy to Right", ">", 0},
        {"bCopyToLeft", 240, 16, "Copy to Left", "<", 0},
        {"bSort", 289, 16, "Sort", "S", 0},
        {"bColCount", 311, 16, "Columns", "C", 0},
    };
    // clang-format on
    for (const auto &b : buttons) {
        auto *button = new TKVPngButton(pVertBar);
        button->setObjectName(QLatin1String(b.Name));
        button->setGeometry(1, b.Y, 16, b.Height);
        button->setToolTip(QLatin1String(b.Hint));
        button->setProperty("Tag", b.Tag);
        button->SetCaption(QString::fromUtf8(b.Text));
        button->SetShowText(true);
        // Each group enables the buttons whose commands it wires.
        button->setEnabled(false);
        FVertButtons.insert(button->objectName(), button);
    }
    auto *thumb = new TKVLayoutThumb(pVertBar);
    thumb->OnMouseDown = [this](int X) { iVertThumbMouseDown(X); };
    thumb->OnMouseMove = [this](Qt::MouseButtons Buttons, int X) { iVertThumbMouseMove(Buttons, X); };
    iVertThumb = thumb;
    iVertThumb->setObjectName(QStringLiteral("iVertThumb"));
    iVertThumb->setFixedSize(12, 22);
    iVertThumb->setAlignment(Qt::AlignCenter);
    iVertThumb->setCursor(Qt::SplitHCursor);
    auto *column = new QVBoxLayout(pVertBar);
    column->setContentsMargins(3, 0, 3, 4);
    column->addStretch(1);
    column->addWidget(iVertThumb, 0, Qt::AlignHCenter | Qt::AlignBottom);

    auto *splitter = new TKVLayoutSplitter(pViews);
    splitter->setObjectName(QStringLiteral("VertSplitter"));
    splitter->setCursor(Qt::SplitHCursor);
    splitter->setAutoFillBackground(true);
    splitter->setFixedWidth(4);
    splitter->RightWidth = [this] { return FRightPaneWidth; };
    splitter->OnCanResize = [this](int NewSize) { return VertSplitterCanResize(NewSize); };
    splitter->OnMoved = [this] { VertSplitterMoved(); };
    splitter->hide();
    VertSplitter = splitter;
}

namespace {
// The bar above the transfer panel: dragging it sets the panel's height (at least the button bar).
class TTransferSplitter : public QWidget
{
public:
    TTransferSplitter(QWidget *Parent, QWidget *Panel) : QWidget(Parent), FPanel(Panel)
    {
        setCursor(Qt::SplitVCursor);
        setFixedHeight(4);
    }

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        FStartY = Event->globalPosition().y();
        FStartHeight = FPanel->height();
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (!(Event->buttons() & Qt::LeftButton)) return;
        const int wanted = FStartHeight + int(FStartY - Event->globalPosition().y());
        const int room = parentWidget() ? parentWidget()->height() - 120 : wanted;
        FPanel->setFixedHeight(qMax(22, qMin(wanted, qMax(22, room))));
    }

private:
    QWidget *FPanel;
    qreal FStartY = 0;
    int FStartHeight = 0;
};
} // namespace

void TfMain::CreateTransferPanel()
{
    pBottom = new TKVPaintPanel(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setFixedHeight(100);
    splBottom = new TTransferSplitter(this, pBottom);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    splBottom->hide();
    // The splitter sits right above the panel, which the caller adds next.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) outer->addWidget(splBottom);
    auto *column = new QVBoxLayout(pBottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new TKVPaintPanel(pBottom);
    bar->setObjectName(QStringLiteral("KVPaintPanel1"));
    bar->setFixedHeight(21);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto addButton = [&](const char *Name, const QString &Text, void (TfMain::*Click)()) {
        auto *button = new QPushButton(Text, bar);
        button->setObjectName(QLatin1String(Name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(75, 21);
        connect(button, &QPushButton::clicked, this, Click);
        row->addWidget(button);
        return button;
    };
    btnFTPPause = addButton("btnFTPPause", KVLoadStr(QStringLiteral("PAUSE"), QStringLiteral("Pause")),
                            &TfMain::btnFTPPauseClick);
    btnFTPAbort = addButton("btnFTPAbort", QStringLiteral("Abort"), &TfMain::btnFTPAbortClick);
    pbFTPTransfer = new QProgressBar(bar);
    pbFTPTransfer->setObjectName(QStringLiteral("pbFTPTransfer"));
    pbFTPTransfer->setFixedSize(150, 16);
    pbFTPTransfer->setRange(0, 100);
    pbFTPTransfer->setValue(0);
    pbFTPTransfer->setTextVisible(false);
    row->addWidget(pbFTPTransfer);
    lFTPTransferred = new TKVLabel(bar);
    lFTPTransferred->setObjectName(QStringLiteral("lFTPTransferred"));
    lFTPTransferred->SetCaption(QStringLiteral("   "));
    lFTPTransferred->SetDropShadow(true);
    row->addWidget(lFTPTransferred, 1);
    auto addFlat = [&](const char *Name, const QString &Text, void (TfMain::*Click)()) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QLatin1String(Name));
        button->setText(Text);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, Click);
        row->addWidget(button);
        return button;
    };
    btnFTPShowDetail = addFlat("btnFTPShowDetail", QStringLiteral(">>"), &TfMain::btnFTPShowDetailClick);
    btnFTPCloseProgress =
        addFlat("btnFTPCloseProgress", QStringLiteral("X"), &TfMain::btnFTPCloseProgressClick);
    column->addWidget(bar);
    lvFTPProgress = new QTreeWidget(pBottom);
    lvFTPProgress->setObjectName(QStringLiteral("lvFTPProgress"));
    lvFTPProgress->setRootIsDecorated(false);
    lvFTPProgress->setFocusPolicy(Qt::NoFocus);
    lvFTPProgress->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvFTPProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFTPProgress->setUniformRowHeights(true);
    lvFTPProgress->setHeaderLabels({QString(), QStringLiteral("Local"), QStringLiteral("Progress"), QString(),
                                    QStringLiteral("Remote")});
    lvFTPProgress->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    lvFTPProgress->header()->resizeSection(0, 40);
    lvFTPProgress->header()->resizeSection(1, 200);
    lvFTPProgress->header()->resizeSection(3, 50);
    lvFTPProgress->header()->resizeSection(2, 120);
    lvFTPProgress->header()->resizeSection(4, 200);
    column->addWidget(lvFTPProgress, 1);
    pBottom->hide();
}

void TfMain::PlaceViews()
{
    UpdateViewSize();
    LayoutViews();
    for (TKorvabineView *view : FViews)
        if (view) view->show();
}

void TfMain::LayoutViews()
{
    // Left to right: the left pane takes what is left, then the splitter, the bar, the right pane.
    const int height = pViews->height();
    int right = pViews->width();
    if (TKorvabineView *view = GetViews(1)) {
        const int width = qBound(0, FRightPaneWidth, right);
        right -= width;
        view->setGeometry(right, 0, width, height);
    }
    for (QWidget *w : {static_cast<QWidget *>(pVertBar), VertSplitter}) {
        if (!w || w->isHidden()) continue;
        right -= w->width();
        w->setGeometry(right, 0, w->width(), height);
    }
    if (TKorvabineView *view = GetViews(0)) view->setGeometry(0, 0, qMax(0, right), height);
}

void TfMain::OnItem(const char *Name, std::function<void()> Handler, std::function<bool()> Available)
{
    QAction *a = Item(Name);
    if (!a) return;
    connect(a, &QAction::triggered, this, [handler = std::move(Handler), Available] {
        if (!Available || Available()) handler();
    });
    FWiredItems.insert(QLatin1String(Name));
    if (Available) FItemAvailable.insert(QLatin1String(Name), std::move(Available));
}

bool TfMain::IsItemAvailable(const QAction *Item) const
{
    if (!Item || !FWiredItems.contains(Item->objectName())) return false;
    const auto available = FItemAvailable.constFind(Item->objectName());
    return available == FItemAvailable.constEnd() || (*available)();
}

void TfMain::OnCommand(int Command, std::function<void()> Handler, std::function<bool()> Available)
{
    FCommandHandlers.insert(Command, std::move(Handler));
    if (Available)
        FCommandAvailable.insert(Command, std::move(Available));
    else
        FCommandAvailable.remove(Command);
}

void TfMain::ConnectActions()
{
    OnItem("miExit", [this] { close(); });
    OnItem("miAbout", [this] { ShowAbout(this); });
    OnItem("miParameterOpen", [this] { miParameterOpenClick(); });
    OnItem("miOpenAllSelectedFiles", [this] { miOpenAllSelectedFilesClick(); });
    OnItem("miCommandLine", [this] { miCommandLineClick(); });
    OnItem("miToParent", [this] { ExecuteInternalCommand(QStringLiteral("GoToParent"), QString()); });
    OnItem("miToRoot", [this] { ExecuteInternalCommand(QStringLiteral("GoToRoot"), QString()); });
    OnItem("miToLastDest", [this] { ExecuteInternalCommand(QStringLiteral("GoToLastDest"), QString()); });
    OnItem("miHistoryBack", [this] { HistoryBack(); });
    OnItem("miHistoryForward", [this] { HistoryForward(); });

    ConnectCopyCommands();
    ConnectRemoteCommands();
    ConnectViewCommands();
    ConnectSkinCommands();
    ConnectNavCommands();
    ConnectArchiveCommands();

    // Every other item waits for the group of commands it belongs to: shown, but disabled.
    for (const TKVMenuItemDef &def : KVMainMenuItems()) {
        const QString name = QLatin1String(def.Name);
        QAction *a = Item(def.Name);
        if (!a || a->isSeparator() || a->menu() || FWiredItems.contains(name)) continue;
        a->setEnabled(false);
    }
    // Items that work for some panes only follow the active pane each time their menu opens.
    for (QMenu *menu : std::as_const(FMenus))
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            QList<QAction *> items = menu->actions();
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items[i]->menu()) items.append(items[i]->menu()->actions());
                if (FItemAvailable.contains(items[i]->objectName()))
                    items[i]->setEnabled(IsItemAvailable(items[i]));
            }
        });
    UpdateCommandStates();
}
