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
#include "main/formMainSkin.h"
#include "main/formMainViews.h"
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
    // Called only after the base class has handled the resize, so the panes are placed against the
    // area's new size through the view commands' FormResize.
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
    // Each mouse move calls this with a width computed from the drag's starting point, and the
    // splitter ignores the value it returns. A refused or clipped proposal therefore never adds up
    // over a drag.
    std::function<int(int NewSize)> OnCanResize; // returns the width taken
    std::function<int()> RightWidth;
    std::function<void()> OnMoved;

protected:
    void mousePressEvent(QMouseEvent *Event) override
    {
        // Only a left press starts a drag, and only once RightWidth is wired. The pointer's screen
        // x and the right pane's width at that moment are the base for every later move.
        if (Event->button() != Qt::LeftButton || !RightWidth) return;
        FDragX = int(Event->globalPosition().x());
        FStartWidth = RightWidth();
        FDragging = true;
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (!FDragging || !OnCanResize) return;
        // Moving left widens the right pane. For example, a press at screen x 500 with a right
        // width of 300, followed by a move to 460, proposes 300 - (460 - 500) = 340.
        OnCanResize(FStartWidth - (int(Event->globalPosition().x()) - FDragX));
    }
    void mouseReleaseEvent(QMouseEvent *Event) override
    {
        // Releasing another button leaves the drag running. OnMoved fires once, when the left
        // button ends the drag.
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
    // Both callbacks get x in the thumb's own coordinates, not screen coordinates, so the view
    // commands measure from the thumb's left edge.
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
// its menu. It places its buttons whenever it changes size or a button is added, moved, shown or
// hidden by anyone else.
class TKVLayoutVertBar : public TKVPaintPanel
{
public:
    using TKVPaintPanel::TKVPaintPanel;
    std::function<void()> OnDblClick;
    std::function<void(const QPoint &Pos)> OnContextPopup;
    std::function<void()> OnLayout;

protected:
    bool event(QEvent *Event) override
    {
        // Every widget child gets this bar as its event filter, so later changes to a button made
        // from outside reach the layout. The layout runs later from the event loop rather than
        // while the child is being attached.
        if (Event->type() == QEvent::ChildAdded) {
            if (auto *child = static_cast<QChildEvent *>(Event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
            LayoutLater();
        }
        return TKVPaintPanel::event(Event);
    }
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // The bar's own layout moves and resizes its buttons, and those events come back here.
            // FLaying stops them from queueing yet another layout after each layout.
            if (!FLaying) LayoutLater();
            break;
        default:
            break;
        }
        return TKVPaintPanel::eventFilter(Watched, Event);
    }
    void resizeEvent(QResizeEvent *Event) override
    {
        TKVPaintPanel::resizeEvent(Event);
        // A change of the bar's own size lays the buttons out at once rather than queued, so they
        // never show at stale positions after a resize.
        Layout();
    }
    void mouseDoubleClickEvent(QMouseEvent *Event) override
    {
        if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
    }
    void contextMenuEvent(QContextMenuEvent *Event) override
    {
        if (OnContextPopup) OnContextPopup(Event->pos());
    }

private:
    bool FLaying = false;
    bool FPending = false;
    void Layout()
    {
        // FLaying blocks reentry if OnLayout itself leads back here. Nothing happens until
        // OnLayout is wired.
        if (FLaying || !OnLayout) return;
        FLaying = true;
        OnLayout();
        FLaying = false;
    }
    void LayoutLater()
    {
        // Any number of changes before the event loop next runs lead to one layout. For example,
        // adding the eight buttons in a row queues only a single pass.
        if (FPending) return;
        FPending = true;
        // The queued call is posted to the bar itself, so it goes away with the bar if the bar is
        // deleted before it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                FPending = false;
                Layout();
            },
            Qt::QueuedConnection);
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
        // The bar paints nothing of its own. Without OnPaint its background is left as it is.
        if (OnPaint) OnPaint(canvas, rect());
    }
    // A dialog in front draws the titles plain; they are drawn again when it goes.
    void changeEvent(QEvent *Event) override
    {
        if (Event->type() == QEvent::ActivationChange) update();
        QWidget::changeEvent(Event);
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
        // With no skin hook wired the button paints as a plain tool button.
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
    // Linear search of the built menus by object name. Gives nullptr when no menu has that name.
    for (QMenu *menu : FMenus)
        if (menu->objectName() == QLatin1String(Name)) return menu;
    return nullptr;
}

QAction *TfMain::Item(const char *Name) const
{
    // Searches all of the window's descendants recursively and returns the first action with that
    // object name, or nullptr.
    return findChild<QAction *>(QLatin1String(Name));
}

void TfMain::CreateComponents()
{
    // The components stack top to bottom in the order they are added below: menu bar, toolbar,
    // panes, transfer splitter and panel, function-key bar.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The menus must exist before the menu bar is built, because each menu button looks up its
    // menu by name.
    FMenus = KVBuildMainMenus(this);
    CreateMenuBar();
    layout->addWidget(tbMainMenu);

    pToolbar = new TKVPaintPanel(this);
    pToolbar->setObjectName(QStringLiteral("pToolbar"));
    pToolbar->setFixedHeight(51);
    pToolbar->SetBevelOuter(bvNone);
    pToolbar->SetCustomDraw(true);
    // Skin drawing stops once shutdown has begun or while the skin commands are missing.
    pToolbar->OnPaint = [this](QObject *, QPainter &Canvas, QRect &Rect) {
        if (!FShutDown && FSkinCommands) FSkinCommands->pToolbarPaint(Canvas, Rect);
    };
    lQuickSearch = new QLabel(QStringLiteral("QuickSearch"), pToolbar);
    lQuickSearch->setObjectName(QStringLiteral("lQuickSearch"));
    // Plain text, so whatever the user types as a quick search is never read as markup. The label
    // stays hidden until a search shows it.
    lQuickSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lQuickSearch->setTextFormat(Qt::PlainText);
    lQuickSearch->hide();
    layout->addWidget(pToolbar);

    auto *views = new TKVViewsArea(this);
    // The view commands may not exist yet during construction, so early resizes are ignored.
    views->OnResize = [this] {
        if (FViewCommands) FViewCommands->FormResize();
    };
    pViews = views;
    pViews->setObjectName(QStringLiteral("pViews"));
    // pViews must be set before this call, because the vertical bar and the pane splitter are
    // created as its children.
    CreateVertBar();
    // Stretch 1 gives the pane area all the height the fixed-height bars leave over.
    layout->addWidget(pViews, 1);

    // The transfer splitter is added to the outer layout inside this call, so it lands between the
    // pane area and pBottom, which is added right after.
    CreateTransferPanel();
    layout->addWidget(pBottom);

    bbFunctions = new TKVButtonBar(this);
    bbFunctions->setObjectName(QStringLiteral("bbFunctions"));
    bbFunctions->setFixedHeight(20);
    bbFunctions->SetHeadColor(QColor(0xE2, 0xA3, 0x1D));
    bbFunctions->SetHotColor(Qt::white);
    layout->addWidget(bbFunctions);
}

void TfMain::CreateMenuBar()
{
    auto *bar = new TKVLayoutMenuBar(this);
    bar->OnPaint = [this](QPainter &Canvas, const QRect &Rect) {
        if (FSkinCommands) FSkinCommands->tbMainMenuAdvancedCustomDraw(Canvas, Rect);
    };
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
        // The lambda copies the index before it is advanced further down, so tbFile draws as
        // button 0 and tbHelp as button 8.
        button->OnPaint = [this, at = index](QToolButton *Button, QPainter &Canvas) {
            if (FSkinCommands) FSkinCommands->tbMainMenuAdvancedCustomDrawButton(Button, Canvas, at);
        };
        button->setObjectName(QLatin1String(b.Button));
        button->setText(QLatin1String(b.Caption));
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The menu opens on the press itself. The style sheet removes the drop-down arrow, so the
        // buttons look like menu titles.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
        QMenu *menu = Menu(b.Menu);
        button->setMenu(menu);
        const int at = index++;
        connect(menu, &QMenu::aboutToShow, this, [this, at] {
            // The skin learns which menu title is open: the button's index while its menu shows,
            // and -1 once it hides.
            if (FSkinCommands) FSkinCommands->MainMenuPopup(at);
        });
        connect(menu, &QMenu::aboutToHide, this, [this] {
            if (FSkinCommands) FSkinCommands->MainMenuPopup(-1);
        });
        // The buttons are kept by object name for lookup elsewhere.
        FMenuButtons.insert(button->objectName(), button);
        row->addWidget(button);
    }
    // Drawn like the menu buttons beside it; it never counts as an open menu.
    auto *update = new TKVLayoutMenuButton(tbMainMenu);
    update->OnPaint = [this](QToolButton *Button, QPainter &Canvas) {
        // Index -2 keeps this button apart from the menu indexes 0 to 8 and from -1, which means
        // no menu is open.
        if (FSkinCommands) FSkinCommands->tbMainMenuAdvancedCustomDrawButton(Button, Canvas, -2);
    };
    update->setObjectName(QStringLiteral("tbNewUpdateAvailable"));
    update->setText(QStringLiteral(" New Update Available "));
    update->setAutoRaise(true);
    update->setFocusPolicy(Qt::NoFocus);
    update->hide();
    FMenuButtons.insert(update->objectName(), update);
    row->addWidget(update);
    // The trailing stretch keeps all the buttons packed to the left.
    row->addStretch(1);
}

void TfMain::CreateVertBar()
{
    // The bar, the thumb and the splitter are children of the pane area, which places them itself,
    // not through a layout.
    auto *vertBar = new TKVLayoutVertBar(pViews);
    vertBar->OnDblClick = [this] {
        if (FViewCommands) FViewCommands->pmiFrameWidthSameClick();
    };
    vertBar->OnContextPopup = [this](const QPoint &Pos) {
        if (FViewCommands) FViewCommands->pVertBarContextPopup(Pos);
    };
    vertBar->OnLayout = [this] {
        if (FViewCommands) FViewCommands->LayoutVertBar();
    };
    pVertBar = vertBar;
    pVertBar->setObjectName(QStringLiteral("pVertBar"));
    pVertBar->SetBevelOuter(bvNone);
    // The bar is 18 wide so that each 16-wide button at x 1 has one pixel on each side.
    pVertBar->setFixedWidth(18);
    // The path-sync pictures are whole 16 x 16 slices like the others: each button gets room for
    // all of its picture, so the two never draw over each other. These are the tops in a roomy
    // bar; the view commands fit them to a shorter one.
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
        // The Tag property tells the handler the direction: 1 for syncing the left path to the
        // right, 0 for everything else.
        button->setProperty("Tag", b.Tag);
        button->SetCaption(QString::fromUtf8(b.Text));
        button->SetShowText(true);
        // Each group enables the buttons whose commands it wires.
        button->setEnabled(false);
        // Stored by object name; the navigation commands look up bSelectAll and bClearSelection
        // this way to wire and enable them.
        FVertButtons.insert(button->objectName(), button);
    }
    auto *thumb = new TKVLayoutThumb(pVertBar);
    thumb->OnMouseDown = [this](int X) {
        if (FViewCommands) FViewCommands->iVertThumbMouseDown(X);
    };
    thumb->OnMouseMove = [this](Qt::MouseButtons Buttons, int X) {
        if (FViewCommands) FViewCommands->iVertThumbMouseMove(Buttons, X);
    };
    iVertThumb = thumb;
    iVertThumb->setObjectName(QStringLiteral("iVertThumb"));
    iVertThumb->setFixedSize(12, 22);
    iVertThumb->setAlignment(Qt::AlignCenter);
    iVertThumb->setCursor(Qt::SplitHCursor);

    auto *splitter = new TKVLayoutSplitter(pViews);
    splitter->setObjectName(QStringLiteral("VertSplitter"));
    splitter->setCursor(Qt::SplitHCursor);
    splitter->setAutoFillBackground(true);
    splitter->setFixedWidth(4);
    // Without view commands the drag reads a width of 0 and accepts whatever is proposed.
    splitter->RightWidth = [this] { return FViewCommands ? FViewCommands->FRightPaneWidth : 0; };
    splitter->OnCanResize = [this](int NewSize) {
        return FViewCommands ? FViewCommands->VertSplitterCanResize(NewSize) : NewSize;
    };
    splitter->OnMoved = [this] {
        if (FViewCommands) FViewCommands->VertSplitterMoved();
    };
    // The splitter starts hidden; the view commands decide when the right pane gets its own width.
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
        // The panel's height and the pointer's screen y are taken at the press, so each move
        // resizes from that base.
        FStartY = Event->globalPosition().y();
        FStartHeight = FPanel->height();
    }
    void mouseMoveEvent(QMouseEvent *Event) override
    {
        if (!(Event->buttons() & Qt::LeftButton)) return;
        // Dragging upward makes the panel taller. For example, a start at y 700 with height 100
        // and a move to y 650 gives 150.
        const int wanted = FStartHeight + int(FStartY - Event->globalPosition().y());
        // The panel may grow to at most the parent's height less 120 pixels, and never shrinks
        // below 22.
        const int room = parentWidget() ? parentWidget()->height() - 120 : wanted;
        // For a 600-high parent the room is 480, so a wanted 500 becomes 480 and a wanted 10
        // becomes 22. A parent under 142 high pins the panel at 22.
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
    // The panel starts 100 high and hidden together with its splitter.
    pBottom->setFixedHeight(100);
    splBottom = new TTransferSplitter(this, pBottom);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    splBottom->hide();
    // The splitter sits right above the panel, which the caller adds next; the remote commands
    // fill the panel.
    if (auto *outer = qobject_cast<QBoxLayout *>(layout())) outer->addWidget(splBottom);
    pBottom->hide();
}

void TfMain::PlaceViews()
{
    // Sizes are settled before any pane is shown. Empty slots in FViews are skipped.
    FViewCommands->UpdateViewSize();
    for (TKorvabineView *view : FViews)
        if (view) view->show();
}
