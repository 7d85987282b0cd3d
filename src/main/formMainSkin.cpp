// The skin of the window, the owner-drawn menus and the user toolbar built from its file.

#include "main/formMainSkin.h"

#include "commands/KVKeyTexts.h"
#include "commands/KVToolBar.h"
#include "controls/KVButtonBar.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPngButton.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "main/KVCommandRules.h"
#include "main/KVMenuStyle.h"
#include "main/KVSkinRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVShellUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

using namespace Korvabine;

namespace {
// Width and height in pixels of each square picture cut from a vertical-bar strip: slice n starts
// at x = n * 16, so slice 3 needs a strip at least 64 pixels wide.
constexpr int SkinVertSlice = 16;

// Runs a function whenever the watched object receives an event of one type; it goes with it.
class TKVSkinEventWatch : public QObject
{
public:
    // The watch is made a child of Watched, so it is deleted with it, and installs itself as
    // Watched's event filter at once.
    TKVSkinEventWatch(QObject *Watched, QEvent::Type Type, std::function<void()> Handler)
        : QObject(Watched), FType(Type), FHandler(std::move(Handler))
    {
        Watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // The handler only looks: the base filter's result is returned, so the event still reaches
        // Watched as usual.
        if (Event->type() == FType && FHandler) FHandler();
        return QObject::eventFilter(Watched, Event);
    }

private:
    QEvent::Type FType;
    std::function<void()> FHandler;
};

// A button whose picture is missing still shows what it is: the first letters of its hint.
QImage SkinFallbackImage(const QString &Hint, int Width, int Height, const QColor &Ink)
{
    // Each side is at least 8 so the rounded frame, inset 3.5 on every side and hence 7 smaller,
    // keeps a positive size: a width of 8 gives a frame 1 wide.
    const int w = qMax(8, Width), h = qMax(8, Height);
    // Drawn at twice the size: the button stretches it, so it stays sharp at a ratio of 2.
    QImage image(w * 2, h * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(2, 2);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 1));
    p.drawRoundedRect(QRectF(3.5, 3.5, w - 7, h - 7), 4, 4);
    QString letters;
    // Takes the first character of each word until two are collected, upper-cased; a word that
    // starts with punctuation adds nothing and is passed over, so "open - new tab" gives "ON".
    // SkipEmptyParts makes word[0] always exist.
    for (const QString &word : Hint.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (letters.size() < 2 && word[0].isLetterOrNumber()) letters += word[0].toUpper();
    QFont font = p.font();
    // A third of the height, at least 6 pixels: a height of 24 gives an 8-pixel font.
    font.setPixelSize(qMax(6, h / 3));
    font.setBold(true);
    p.setFont(font);
    // A hint that is empty or has no word starting with a letter or digit shows "?".
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, letters.isEmpty() ? QStringLiteral("?") : letters);
    return image;
}

// Cuts slice number Slice out of a horizontal strip of 16-pixel squares; a null image comes back
// when the strip is missing or too narrow to hold that slice.
QImage SkinSlice(const QImage &Strip, int Slice)
{
    // For slice 2 the strip must be at least 48 pixels wide; a narrower one yields a null image,
    // which callers take as no picture.
    if (Strip.isNull() || Strip.width() < (Slice + 1) * SkinVertSlice) return QImage();
    QImage image(SkinVertSlice, SkinVertSlice, QImage::Format_ARGB32);
    // Zero is fully transparent in ARGB32, so any part the copy does not cover stays see-through.
    image.fill(0);
    CopyPNGImage(Strip, Slice * SkinVertSlice, 0, SkinVertSlice, SkinVertSlice, image, 0, 0);
    return image;
}

// The folder of the skin in use: where the reader loaded it from, else the chosen skin's folder.
QString SkinFolder()
{
    if (KZSkin && !KZSkin->SkinPath.isEmpty()) return KZSkin->SkinPath;
    // The same fallback name as the Skin menu uses when it ticks the current skin, so both agree
    // when no skin is chosen.
    const QString skin = KZSetting && !KZSetting->skin.isEmpty() ? KZSetting->skin : QStringLiteral("black");
    return QDir(KVDataDir()).filePath(QStringLiteral("skin/") + skin);
}

// Copies the menu colours of a loaded skin field by field; an unloaded or null skin gets a fixed
// set of its own.
TKVMenuColors SkinMenuColors(const TKVFileSkin *Skin)
{
    TKVMenuColors c;
    if (!KVSkinLoaded(Skin)) {
        // No skin at all: readable dark menus rather than black on black.
        c.mtext = c.mover = c.mrover = 0xE0E0E0;
        c.mback = 0x202020;
        c.mrback = 0x1A1A1A;
        c.mhighlight = 0x505050;
        c.mdisabled = c.mrtext = 0x808080;
        c.mborder = c.mdivider = 0x404040;
        return c;
    }
    c.mback = Skin->mback;
    c.mtext = Skin->mtext;
    c.mdivider = Skin->mdivider;
    c.mborder = Skin->mborder;
    c.mdisabled = Skin->mdisabled;
    c.mhighlight = Skin->mhighlight;
    c.mover = Skin->mover;
    c.mrback = Skin->mrback;
    c.mrtext = Skin->mrtext;
    c.mrover = Skin->mrover;
    return c;
}
} // namespace

// The order is needed: the toolbar exists before ApplySkin sets its margin and fills it, and the
// style exists before every menu is handed to it.
TKVSkinCommands::TKVSkinCommands(IKVMainServices &Main) : FMain(Main)
{
    FToolBar = std::make_unique<TKVToolBar>(Form().pToolbar);
    // The Skin submenu exists before the style: the window frees its children in the order they
    // were made, and no menu may outlive the style it draws with.
    InitSkinMenu();
    FMenuStyle = new TKVMenuStyle(FMain.Window());
    // The colours are set before any menu is drawn; ApplySkin sets them again after a skin change.
    FMenuStyle->Colors = SkinMenuColors(KZSkin);
    for (QMenu *menu : FMain.Menus())
        OwnerDrawMenu(menu);
    if (QMenu *container = FMain.Menu("pmToolBar"))
        connect(container, &QMenu::aboutToShow, this, [this] { pmToolBarPopup(); });
    // An empty name loads no file: whatever skin KZSkin already holds is applied to the window and
    // the toolbar is built.
    ApplySkin(QString());
    // The right-aligned buttons keep their distance to the right edge.
    new TKVSkinEventWatch(Form().pToolbar, QEvent::Resize, [this] { PlaceToolButtons(); });
}

TKVSkinCommands::~TKVSkinCommands() = default;

// Rebuilt on every show: the menu is cleared and filled from the Container button that was pressed
// last.
void TKVSkinCommands::pmToolBarPopup()
{
    // Filled from the sub-entries of the Container button that opened it.
    QMenu *container = FMain.Menu("pmToolBar");
    if (!container) return;
    container->clear();
    int index = -1;
    // Reads back the index stored with SetPopupComponent when a Container button was pressed in
    // UpdateToolBar; it stays -1 when none was.
    FMain.PopupComponent(container, &index);
    // An index that names no button leaves the menu empty rather than showing stale items.
    if (!FToolBar || index < 0 || index >= FToolBar->GetCount()) return;
    TKVToolButton *button = FToolBar->GetButtons(index);
    if (!button) return;
    const TKVToolButtonInfo &info = button->Info;
    for (int k = 0; k < info.GetCount(); ++k) {
        const TKVToolButtonInfo *sub = info.GetSubItems(k);
        if (sub->ButtonType == tbtSeparator) {
            container->addSeparator();
            continue;
        }
        // An internal command with no name of its own is shown under the command's display name;
        // every other entry uses its name even when empty.
        const QString caption = sub->Name.isEmpty() && sub->ButtonType == tbtInternalCommand
                                    ? DisplayNameOfKorvabineCommand(sub->Command)
                                    : sub->Name;
        QAction *item = container->addAction(caption);
        // Command and flag are captured by value, so each item's click runs the command it was
        // built with.
        const QString command = sub->Command;
        const bool internal = sub->ButtonType == tbtInternalCommand;
        // Availability is judged when the menu opens; it is not updated while the menu stays open.
        item->setEnabled(FMain.IsCommandTextAvailable(command, internal));
        connect(item, &QAction::triggered, this,
                [this, command, internal] { ToolButtonMenuClick(command, internal); });
    }
}

void TKVSkinCommands::ToolButtonMenuClick(const QString &Command, bool Internal)
{
    FMain.ExecuteCommand(Command, Internal);
}

// Hands Menu and every submenu it has now to the owner-drawn style; the style and opacity are set
// again on every call, the show hook only once.
void TKVSkinCommands::OwnerDrawMenu(QMenu *Menu)
{
    if (!Menu || !FMenuStyle) return;
    Menu->setStyle(FMenuStyle);
    // Without a compositor the window manager ignores the opacity: the menu stays opaque.
    Menu->setWindowOpacity(KZSetting && KZSetting->usemenualpha ? 240.0 / 255.0 : 1.0);
    // The property marks a menu already hooked, so repeated calls (from the recursion or from a
    // show) never connect a second handler.
    if (!Menu->property("KVOwnerDrawn").toBool()) {
        Menu->setProperty("KVOwnerDrawn", true);
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] {
            // An item's own key replaces the hint its caption carries; submenus made since get drawn too.
            for (QAction *item : Menu->actions()) {
                if (item->isSeparator()) continue;
                // KVShownText remembers the text set here; a text that differs was set elsewhere
                // and becomes the new caption, so a renamed item keeps its new name.
                if (item->text() != item->property("KVShownText").toString())
                    item->setProperty("KVCaption", item->text());
                const QString caption = item->property("KVCaption").toString();
                const QString key =
                    item->shortcut().isEmpty() ? QString() : ShortCutToStr(item->shortcut()[0]);
                const QString shown =
                    key.isEmpty() ? caption : caption.section(QLatin1Char('\t'), 0, 0) + u'\t' + key;
                item->setProperty("KVShownText", shown);
                if (item->text() != shown) item->setText(shown);
                // Submenus added after the first call are picked up here, the first time their
                // parent is shown.
                if (item->menu() && item->menu()->style() != FMenuStyle) OwnerDrawMenu(item->menu());
            }
        });
    }
    for (QAction *item : Menu->actions())
        if (item->menu()) OwnerDrawMenu(item->menu());
}

// --- skins ---

void TKVSkinCommands::InitSkinMenu()
{
    // Without an miSkin item the window has no Skin menu and nothing is built.
    QAction *skin = FMain.Item("miSkin");
    if (!skin) return;
    // The submenu is made once, owned by the window; later calls reuse it.
    if (!skin->menu()) {
        auto *menu = new QMenu(FMain.Window());
        menu->setObjectName(QStringLiteral("miSkinMenu"));
        skin->setMenu(menu);
        OwnerDrawMenu(menu);
    }
    QMenu *menu = skin->menu();
    // Cleared and refilled from the skin folders on disk on every call.
    menu->clear();
    // The group makes the skin items exclusive: ticking one unticks the others.
    auto *group = new QActionGroup(menu);
    const QString current =
        KZSetting && !KZSetting->skin.isEmpty() ? KZSetting->skin : QStringLiteral("black");
    // Every folder under skin in the data folder counts as a skin, listed by name.
    const QStringList folders = QDir(QDir(KVDataDir()).filePath(QStringLiteral("skin")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &folder : folders) {
        // A folder name is shown as it is: "&" is no accelerator here.
        QString caption = folder;
        // replace changes the copy in caption; setData keeps the folder's real name, so "R&B" is
        // shown with one ampersand and still loads from "R&B".
        auto *item = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), menu);
        item->setData(folder);
        item->setCheckable(true);
        // Matched without regard to case, so a setting of "Black" ticks the folder "black".
        item->setChecked(folder.compare(current, Qt::CaseInsensitive) == 0);
        group->addAction(item);
        menu->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { SkinClick(item); });
    }
}

// Stores the choice, loads and applies it to the window, then to each pane, and repaints the
// toolbar panel.
void TKVSkinCommands::SkinClick(QAction *Item)
{
    if (!Item || !KZSetting) return;
    const QString name = Item->data().toString();
    KZSetting->skin = name;
    Item->setChecked(true);
    ApplySkin(name);
    for (int i = 0; i < FMain.ViewCount(); ++i)
        FMain.GetViews(i)->ApplySkin(KZSkin, false);
    Form().pToolbar->update();
}

// Loads skin/<SkinName>/conf.ini when a name is given, then pushes the window part of KZSkin to
// the toolbar panel, vertical bar, panes area, work-folder pictures, function-key bar and menus,
// and last rebuilds the toolbar.
void TKVSkinCommands::ApplySkin(const QString &SkinName)
{
    if (!KZSkin) return;
    if (!SkinName.isEmpty())
        KZSkin->LoadFromFile(QDir(KVDataDir()).filePath(QStringLiteral("skin/%1/conf.ini").arg(SkinName)));
    const TKVWindowSkin s = KVReadWindowSkin(*KZSkin);

    // A negative height in the skin is taken as zero.
    Form().pToolbar->setFixedHeight(qMax(0, s.tbheight));
    QPalette toolbar = Form().pToolbar->palette();
    toolbar.setColor(QPalette::WindowText, KVPaneTexts::ColorOf(s.tbtext));
    Form().pToolbar->setPalette(toolbar);
    Form().pToolbar->SetColor(KVPaneTexts::ColorOf(s.vbback));
    // A picture that is missing or does not read leaves the panel plain.
    FToolBarImage = KVLoadImageFile(s.tbbackimg);
    // Set before UpdateToolBar runs, because the button places it computes read this margin.
    if (FToolBar) FToolBar->TopMargin = s.tbtopoffset;

    ApplyVertBarSkin();
    QPalette views = Form().pViews->palette();
    views.setColor(QPalette::Window, KVPaneTexts::ColorOf(s.vbback));
    Form().pViews->setPalette(views);
    // Without auto-fill the panel would not paint its palette's window colour.
    Form().pViews->setAutoFillBackground(true);

    // The work-folder pictures are handed on only when a receiver has been set.
    if (OnWorkFolderImages) OnWorkFolderImages(s.vbwfimgunset, s.vbwfimgover, s.vbwfimgset);

    Form().bbFunctions->SetDividerImage(KVLoadImageFile(s.bbdividerimg));
    Form().bbFunctions->SetBackImage(KVLoadImageFile(s.bbbackimg));
    QPalette bar = Form().bbFunctions->palette();
    bar.setColor(QPalette::WindowText, KVPaneTexts::ColorOf(s.bbtext));
    Form().bbFunctions->setPalette(bar);
    Form().bbFunctions->SetHeadColor(KVPaneTexts::ColorOf(s.bbkeytext));
    Form().bbFunctions->SetHotColor(KVPaneTexts::ColorOf(s.bbover));

    // The menu bar is repainted so its buttons pick up the new colours at once.
    if (FMenuStyle) FMenuStyle->Colors = SkinMenuColors(KZSkin);
    Form().tbMainMenu->update();
    UpdateToolBar();
}

// Expects KZSkin not null: its caller here, ApplySkin, returns before when it is.
void TKVSkinCommands::ApplyVertBarSkin()
{
    const TKVWindowSkin s = KVReadWindowSkin(*KZSkin);
    Form().pVertBar->SetColor(KVPaneTexts::ColorOf(s.vbback));
    if (Form().VertSplitter) {
        QPalette splitter = Form().VertSplitter->palette();
        splitter.setColor(QPalette::Window, KVPaneTexts::ColorOf(s.vbback));
        Form().VertSplitter->setPalette(splitter);
    }
    const QImage thumb = KVLoadImageFile(s.vbthumb);
    Form().iVertThumb->setPixmap(thumb.isNull() ? QPixmap() : QPixmap::fromImage(thumb));
    const QImage normal = KVLoadImageFile(s.vbbtnimgs);
    const QImage over = KVLoadImageFile(s.vbbtnoverimgs);
    // Each entry pairs a vertical-bar button's name with its slice in the two strips; names with
    // no button are skipped.
    for (const TKVVertBarSlice &slice : KVVertBarSlices()) {
        TKVPngButton *button = Form().FVertButtons.value(QLatin1String(slice.Button));
        if (!button) continue;
        const QImage image = SkinSlice(normal, slice.Slice);
        button->SetImageNormal(image);
        button->SetImageOver(SkinSlice(over, slice.Slice));
        // Without a picture the button shows its sign instead.
        button->SetShowText(image.isNull());
        QPalette palette = button->palette();
        // These text colours are fixed and do not follow the skin.
        palette.setColor(QPalette::ButtonText, QColor(0xC0, 0xC0, 0xC0));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x60, 0x60, 0x60));
        button->setPalette(palette);
    }
}

// --- the user toolbar ---

QList<TKVToolPlace> TKVSkinCommands::ToolPlaces() const
{
    // One place per button, computed from the window's width, the toolbar's margins and the skin's
    // button size; without a skin, default sizes are used.
    const TKVWindowSkin s = KZSkin ? KVReadWindowSkin(*KZSkin) : TKVWindowSkin();
    QList<TKVToolPlaceItem> items;
    for (int i = 0; i < FToolBar->GetCount(); ++i) {
        const TKVToolButton *button = FToolBar->GetButtons(i);
        // A missing button counts as a left-aligned, non-separator entry, so indices still line up
        // with the buttons.
        items.append({button && button->Info.ButtonType == tbtSeparator, button && button->AlignRight});
    }
    return KVPlaceToolButtons(items, FMain.Window()->width(), FToolBar->LeftMargin, FToolBar->RightMargin,
                              FToolBar->TopMargin, s.tbbtnwidth, s.tbbtnheight);
}

// Run on every toolbar resize: only moves and shows or hides the buttons; nothing is reloaded.
void TKVSkinCommands::PlaceToolButtons()
{
    if (!FToolBar) return;
    const QList<TKVToolPlace> places = ToolPlaces();
    // Stops at the shorter of the two counts.
    for (int i = 0; i < FToolBar->GetCount() && i < places.size(); ++i) {
        TKVToolButton *button = FToolBar->GetButtons(i);
        if (!button) continue;
        const TKVToolPlace &place = places[i];
        button->setGeometry(place.Left, place.Top, place.Width, place.Height);
        button->setVisible(!place.Hidden);
    }
}

// Rebuilds the toolbar from the user folder's toolbar.xml on every skin change, wiring each button
// by its type and role, then refreshes command states.
void TKVSkinCommands::UpdateToolBar()
{
    if (!FToolBar) return;
    // Cleared first so no Back or Forward action of an earlier build stays in use when the new
    // toolbar has no such button.
    FBackButton = nullptr;
    FForwardButton = nullptr;
    const QString file = QDir(FMain.GetUserDir()).filePath(QStringLiteral("toolbar.xml"));
    // A missing or broken file keeps the buttons there are; a window never starts without any.
    if (!FToolBar->LoadFromFile(file)) {
        // A file that is there but refused is told once (it is never written over); none at all
        // simply means the shipped buttons.
        const QStringList errors = pruvoShell::FileExists(file) ? FToolBar->Errors() : QStringList();
        // Errors are reported only when they differ from last time, so reapplying a skin does not
        // repeat the same report.
        if (errors != FToolBarErrors) FMain.ReportProblems(errors);
        FToolBarErrors = errors;
        // The shipped defaults are loaded only when no buttons at all remain.
        if (FToolBar->GetCount() == 0) FToolBar->LoadDefaults();
    } else {
        FToolBarErrors.clear();
    }

    const QString skinDir = QDir::cleanPath(SkinFolder());
    const QList<TKVToolPlace> places = ToolPlaces();
    for (int i = 0; i < FToolBar->GetCount(); ++i) {
        TKVToolButton *button = FToolBar->GetButtons(i);
        if (!button) continue;
        const TKVToolPlace &place = places[i];
        button->setParent(Form().pToolbar);
        button->SetAutoSize(false);
        button->SetStretch(true);
        // The index is kept on the button itself.
        button->setProperty("Tag", i);
        button->setGeometry(place.Left, place.Top, place.Width, place.Height);
        button->setVisible(!place.Hidden);
        const TKVToolButtonInfo &info = button->Info;
        button->setToolTip(info.ButtonType == tbtInternalCommand && info.Name.isEmpty()
                               ? DisplayNameOfKorvabineCommand(info.Command)
                               : info.Name);
        const QString icon =
            KVToolIconFile(info.Icon, skinDir, [](const QString &Path) { return QFileInfo(Path).isFile(); });
        const QImage image = KVLoadImageFile(icon);
        // A button with no readable icon gets a drawn one from its hint; a separator does not.
        if (!image.isNull())
            button->SetImage(image);
        else if (info.ButtonType != tbtSeparator)
            button->SetImage(
                SkinFallbackImage(button->toolTip(), place.Width, place.Height, QColor(0xB4, 0xB4, 0xB4)));
        if (info.ButtonType == tbtSeparator) {
            button->setEnabled(false);
        } else if (info.ButtonType == tbtContainer) {
            QMenu *container = FMain.Menu("pmToolBar");
            button->SetDropDownMenu(container);
            // The shared menu learns which button opens it when the button is pressed.
            new TKVSkinEventWatch(button, QEvent::MouseButtonPress, [this, container, button, i] {
                FMain.SetPopupComponent(container, button, i);
            });
        } else {
            // Every other button clicks through to ToolButtonClick; the roles below may replace or
            // remove this.
            button->OnClick = [this, i](QObject *) { ToolButtonClick(i); };
            switch (KVToolButtonRole(info)) {
            case tbrFavorites:
                button->OnClick = nullptr;
                button->SetDropDownMenu(FMain.Menu("pmFavorites"));
                break;
            case tbrBack:
            case tbrForward: {
                // The panes drive the button through an action: enabled state and hint.
                auto *action = new QAction(button);
                action->setEnabled(false);
                button->setEnabled(false);
                connect(action, &QAction::changed, button, [button, action] {
                    button->setEnabled(action->isEnabled());
                    if (!action->toolTip().isEmpty()) button->setToolTip(action->toolTip());
                });
                connect(action, &QAction::triggered, this, [this, i] { ToolButtonClick(i); });
                (KVToolButtonRole(info) == tbrBack ? FBackButton : FForwardButton) = action;
                break;
            }
            case tbrRecycleBin:
                // Checked in this order: Ctrl+Alt opens the trash folder even with Shift held;
                // Shift+Ctrl must come before Shift alone, which would otherwise delete instead of
                // shred.
                button->OnClick = [this](QObject *) {
                    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
                    if ((keys & Qt::ControlModifier) && (keys & Qt::AltModifier)) {
                        if (QAction *bin = FMain.Item("miRecycleBin")) bin->trigger();
                    } else if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
                        FMain.ExecuteInternalCommand(QStringLiteral("Shred"), QString());
                    } else if (keys & Qt::ShiftModifier) {
                        FMain.ExecuteInternalCommand(QStringLiteral("Delete"), QString());
                    } else {
                        FMain.ExecuteInternalCommand(QStringLiteral("RecycleBin"), QString());
                    }
                };
                // The hint comes from the language file, with this English text when the key is
                // missing.
                button->setToolTip(
                    KVLoadStr(QStringLiteral("RECYCLEBIN_HINT"),
                              QStringLiteral("Click: Send to RecycleBin\nShift+Click: Delete\n"
                                             "Ctrl+Shift+Click: Shred\nCtrl+Alt+Click: Open RecycleBin")));
                break;
            case tbrNone:
                break;
            }
        }
        button->show();
    }
    // Brings every command's enabled state up to date with the new buttons.
    FMain.UpdateCommandStates();
}

void TKVSkinCommands::UpdateToolBarStates()
{
    if (!FToolBar) return;
    for (int i = 0; i < FToolBar->GetCount(); ++i) {
        TKVToolButton *button = FToolBar->GetButtons(i);
        if (!button) continue;
        const TKVToolButtonInfo &info = button->Info;
        // Separators never take a click, Containers always drop down, the favourites button drops
        // down its menu, and the panes drive Back and Forward themselves.
        if (info.ButtonType == tbtSeparator || info.ButtonType == tbtContainer) continue;
        const TKVToolButtonRole role = KVToolButtonRole(info);
        if (role == tbrFavorites || role == tbrBack || role == tbrForward) continue;
        // Every other button is enabled as its command is available right now.
        button->setEnabled(FMain.IsCommandTextAvailable(info.Command, info.ButtonType == tbtInternalCommand));
    }
}

// The first visible button with the favourites role, or null when there is none, so a hidden
// button is never handed out.
QWidget *TKVSkinCommands::FavoritesButton() const
{
    if (!FToolBar) return nullptr;
    for (int i = 0; i < FToolBar->GetCount(); ++i) {
        TKVToolButton *button = FToolBar->GetButtons(i);
        if (button && button->isVisible() && KVToolButtonRole(button->Info) == tbrFavorites) return button;
    }
    return nullptr;
}

void TKVSkinCommands::ToolButtonClick(int Index)
{
    // A stale or out-of-range index and a disabled button do nothing.
    if (!FToolBar || Index < 0 || Index >= FToolBar->GetCount()) return;
    const TKVToolButton *button = FToolBar->GetButtons(Index);
    if (!button || !button->isEnabled()) return;
    const bool internal = button->Info.ButtonType == tbtInternalCommand;
    // The trash button reads the keys held: trash, delete, shred or the trash folder.
    const TKVCommandText text = KVParseCommandText(button->Info.Command, internal);
    // A trash command does not run directly: the function-key bar is reset and the receiver gets
    // the keys held, which pick what happens.
    if (text.Kind == TKVCommandText::ckInternal && StrToKorvabineCommand(text.Name) == kcRecycleBin) {
        FMain.SetFuncKeyBar(0);
        if (OnRecycleBinClick) OnRecycleBinClick(QApplication::keyboardModifiers());
        return;
    }
    // All other commands, internal or not, go through the window's command runner.
    FMain.ExecuteCommand(button->Info.Command, internal);
}

void TKVSkinCommands::pToolbarPaint(QPainter &Canvas, const QRect &Rect)
{
    // With no toolbar background picture the panel is left to its plain colour.
    if (FToolBarImage.isNull()) return;
    // The picture is drawn at the top at x = 0, 8, 16 and on across the rect's width.
    for (int x = 0; x < Rect.width(); x += 8)
        Canvas.drawImage(x, 0, FToolBarImage);
}

// Records which menu-bar menu is open, read by the button drawing below; -1 there means none is
// open.
void TKVSkinCommands::MainMenuPopup(int Index)
{
    FOpenMenuIndex = Index;
    Form().tbMainMenu->update();
}

void TKVSkinCommands::tbMainMenuAdvancedCustomDrawButton(QToolButton *Button, QPainter &Canvas, int Index)
{
    // Hot while the pointer is over it and no menu is open, or while its own menu is open. The
    // pointer is asked where it is: a button whose menu ran a dialog never hears that the pointer
    // left it. Behind a dialog (one an item opened) the pointer resting there means nothing.
    const bool over = Button->rect().contains(Button->mapFromGlobal(QCursor::pos()));
    const QWidget *modal = QApplication::activeModalWidget();
    // A modal window other than the menu bar's own blocks hover highlighting.
    const bool blocked = modal && modal != Button->window();
    const bool hot =
        FOpenMenuIndex == Index || (FOpenMenuIndex == -1 && (over || Button->isDown()) && !blocked);
    const TKVMenuBarColors colors = KVMenuBarColorsOf(KZSkin);
    Canvas.fillRect(Button->rect(), KVPaneTexts::ColorOf(hot ? colors.OverBack : colors.Back));
    Canvas.setPen(KVPaneTexts::ColorOf(hot ? colors.Over : colors.Text));
    Canvas.setFont(Button->font());
    Canvas.drawText(Button->rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                    Button->text());
}

void TKVSkinCommands::tbMainMenuAdvancedCustomDraw(QPainter &Canvas, const QRect &Rect)
{
    const TKVMenuBarColors colors = KVMenuBarColorsOf(KZSkin);
    Canvas.fillRect(Rect, KVPaneTexts::ColorOf(colors.Back));
    // Without an active pane only the background is painted.
    if (!FMain.ActiveView()) return;
    // The active list's type-ahead text, at the bar's right end.
    const QString text = FMain.ActiveView()->ListView()->SearchText().toUpper();
    if (text.isEmpty()) return;
    Canvas.setPen(KVPaneTexts::ColorOf(colors.SearchText));
    Canvas.setFont(Form().tbMainMenu->font());
    const int width = Canvas.fontMetrics().horizontalAdvance(text);
    // The text ends 10 pixels short of the bar's right edge; one spare pixel of width keeps its
    // last letter from being clipped.
    Canvas.drawText(QRect(Rect.right() - width - 10, Rect.top(), width + 1, Rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}
