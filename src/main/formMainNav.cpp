// Navigation and selection: history, parent and root, special folders, favourites, work
// folders, the selection commands and finding in the list.

#include "main/formMainNav.h"

#include "commands/KVKeyTexts.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPaintPanel.h"
#include "controls/KVPathLabel.h"
#include "controls/KVPngButton.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/KVNavRules.h"
#include "main/KVSkinRules.h"
#include "main/formOrgFavorites.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/formFolderTree.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTrash.h"
#include "shell/KVTrashTexts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>

#include <unistd.h>

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;

namespace {
// There are five work-folder slots. Menu item names number them from 1, and indexes from 0.
constexpr int NavWorkFolderCount = 5;
// Each picture strip holds one 16 x 16 slice per slot, side by side. Slot k's slice starts at x =
// 16 * k.
constexpr int NavWorkFolderSize = 16;

// The button itself knows only clicks: the right button's press on a work-folder button is
// handed over here, and taken.
class TKVNavRightPress : public QObject
{
public:
    TKVNavRightPress(QObject *Parent, std::function<void(Qt::MouseButton Button)> Action)
        : QObject(Parent), FAction(std::move(Action))
    {}

protected:
    // Only a right-button press is handled and consumed, so the button never treats it as the
    // start of a click. Every other event passes through.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            FAction(Qt::RightButton);
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void(Qt::MouseButton Button)> FAction;
};

// Applies a wanted selection entry by entry, with one selection event at the end.
void NavApplySelection(TKorvabineView *View, const TKVSelection &Selection)
{
    auto *list = View->ListView();
    Kvfilelistview::TKVFileList *files = list->FileList();
    // The wanted selection must have one entry per list item. If the list is being refilled, or
    // its count changed after the selection was computed, nothing is applied.
    if (files->GetUpdating() || int(Selection.size()) != files->Count()) return;
    list->SelectedFiles()->BeginUpdate();
    // Only entries whose state differs are touched. The BeginUpdate and EndUpdate pair makes the
    // whole change a single selection event.
    for (int i = 0; i < files->Count(); ++i)
        if (files->GetItems(i)->Selected() != Selection[size_t(i)]) list->Select(i, Selection[size_t(i)]);
    list->SelectedFiles()->EndUpdate();
    // The pane's selection summary is refreshed once, after all the changes.
    View->UpdateSelectedInfo();
}

bool NavShiftHeld()
{
    // Reads the keyboard state now, not the modifiers of the event that started the command.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool NavSelectFolders()
{
    // False while settings are not loaded.
    return KZSetting && KZSetting->selectfolder;
}

bool NavClipboardHasFiles()
{
    // Only URL data counts; plain text on the clipboard does not enable pasting.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

void NavRefuseMultiLine()
{
    KVMessageBox(
        QString(), QString(),
        KVLoadStr(QStringLiteral("MSG_ONELINE_VALUE"),
                  QStringLiteral("A name or folder that holds a line break or a tab cannot be stored.")),
        MB_OK | MB_ICONWARNING);
}
} // namespace

TKVNavCommands::TKVNavCommands(IKVMainServices &Main) : FMain(Main)
{
    FMain.Registry().OnCommand(kcBack, [this] { HistoryBack(); });
    FMain.Registry().OnCommand(kcForward, [this] { HistoryForward(); });

    // clang-format off
    const struct { int Command; const char *Item; int Kind; } special[] = {
        {kcGoToDesktop, "miToDesktop", 0}, {kcGoToDocuments, "miToDocuments", 1},
        {kcGoToPictures, "miToPictures", 2}, {kcGoToMusic, "miToMusic", 3},
        {kcGoToVideos, "miToVideos", 4}, {kcGoToDownloads, "miToDownloads", 5},
    };
    // clang-format on
    for (const auto &s : special) {
        // Each special folder's key command and menu item capture the same kind number, so both go
        // to the same folder.
        const int kind = s.Kind;
        FMain.Registry().OnCommand(s.Command, [this, kind] { GoToSpecialFolder(kind); });
        FMain.Registry().OnItem(s.Item, [this, kind] { GoToSpecialFolderClick(kind); });
    }
    FMain.Registry().OnItem("miToTemp", [this] { miToTempClick(); });
    FMain.Registry().OnItem("miRecycleBin", [this] { miRecycleBinClick(); });
    FMain.Registry().OnItemAndCommand("miNetwork", kcNetworkDialog, [this] { miNetworkClick(); });
    FMain.Registry().OnItemAndCommand("miFolderTree", kcFolderTree, [this] { miFolderTreeClick(); });
    FMain.Registry().OnItemAndCommand("miRefresh", kcRefresh, [this] { miRefreshClick(); });
    FMain.Registry().OnItemAndCommand("miOpen", kcOpen, [this] { miOpenClick(); });

    FMain.Registry().OnItemAndCommand("miFavorites", kcFavorites, [this] { miFavoritesClick(); });
    FMain.Registry().OnItem("miAddToFavorites", [this] { miAddToFavoritesClick(); });
    FMain.Registry().OnItem("miOrgFavorites", [this] { miOrgFavoritesClick(); });
    // Both menus show the favourites, so both rebuild the list before they open.
    for (const char *name : {"pmFavorites", "pmDrop"})
        if (QMenu *menu = FMain.Menu(name))
            connect(menu, &QMenu::aboutToShow, this, [this] { pmFavoritesPopup(); });

    for (int i = 0; i < NavWorkFolderCount; ++i) {
        // Index i is wired to the items numbered i + 1, so miWorkFolder1 and miGoToWorkFolder1 use
        // slot 0.
        const QByteArray set = "miWorkFolder" + QByteArray::number(i + 1);
        const QByteArray go = "miGoToWorkFolder" + QByteArray::number(i + 1);
        FMain.Registry().OnItem(set.constData(), [this, i] { SetWorkFolderClick(i); });
        FMain.Registry().OnItem(go.constData(), [this, i] { GoToWorkFolderClick(i); });
    }
    FMain.Registry().OnItem("miToParent", [this] { miToParentClick(); });
    FMain.Registry().OnItem("miToRoot", [this] { miToRootClick(); });
    FMain.Registry().OnItem("miHistoryBack", [this] { HistoryBack(); });
    FMain.Registry().OnItem("miHistoryForward", [this] { HistoryForward(); });
    FMain.Registry().OnItem("mipAddressCopy", [this] { mipAddressCopyClick(); });
    FMain.Registry().OnItem("mipAddressEdit", [this] { mipAddressEditClick(); });

    FMain.Registry().OnItemAndCommand("miSelect", kcSelectCurrAndMove, [this] { miSelectClick(); });
    FMain.Registry().OnItemAndCommand("miSelectAll", kcSelectAll, [this] { miSelectAllClick(); });
    FMain.Registry().OnItemAndCommand("miInvertSelection", kcInvertSelection,
                                      [this] { miInvertSelectionClick(); });
    FMain.Registry().OnItemAndCommand("miSelectSameExt", kcSelectSameExt, [this] { miSelectSameExtClick(); });
    FMain.Registry().OnItemAndCommand("miSelectSameName", kcSelectSameName,
                                      [this] { miSelectSameNameClick(); });
    FMain.Registry().OnItem("miAdvSelect", [this] { miAdvSelectionClick(true); });
    FMain.Registry().OnItem("miAdvDeselect", [this] { miAdvSelectionClick(false); });
    FMain.Registry().OnItem("miRestoreLastSel", [this] { miRestoreLastSelClick(); });
    FMain.Registry().OnItem("miFind", [this] { miFindClick(); });
    FMain.Registry().OnItemAndCommand("miFindNext", kcFindNext, [this] { miFindNextClick(); });
    if (TKVPngButton *button = FMain.Components().FVertButtons.value(QStringLiteral("bSelectAll"))) {
        // These two buttons were created disabled, and they become usable only here, once their
        // clicks have handlers.
        button->OnClick = [this](QObject *) { bSelectAllClick(); };
        button->setEnabled(true);
    }
    if (TKVPngButton *button = FMain.Components().FVertButtons.value(QStringLiteral("bClearSelection"))) {
        button->OnClick = [this](QObject *) { bClearSelectionClick(); };
        button->setEnabled(true);
    }

    if (QMenu *menu = FMain.Menu("pmFolder"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmFolderPopup(); });
    if (QMenu *menu = FMain.Menu("pmEdit"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmEditPopup(); });
    if (QMenu *menu = FMain.Menu("pmMain"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmMainPopup(); });

    // Without a skin no work-folder buttons are created, since only this call makes them. Each
    // picture key falls back to its default file name.
    if (KZSkin) {
        const auto image = [](const char *Key, const char *Default) {
            return KVSkinImageFile(KZSkin->SkinPath,
                                   KZSkin->GetString(QLatin1String(Key), QLatin1String(Default)));
        };
        UpdateWorkFolderButtons(true, image("vbwfimgunset", "wf_unset.png"),
                                image("vbwfimgover", "wf_over.png"), image("vbwfimgset", "wf_set.png"));
    }
}

// --- folders ------------------------------------------------------------------------------------

void TKVNavCommands::HistoryBack()
{
    // Does nothing when there is no active pane; the same holds for the other history and go-to
    // commands.
    if (FMain.ActiveView()) FMain.ActiveView()->HistoryBack();
}

void TKVNavCommands::HistoryForward()
{
    if (FMain.ActiveView()) FMain.ActiveView()->HistoryForward();
}

void TKVNavCommands::miToParentClick()
{
    // Parent and root go through the window's named internal commands, the same path other callers
    // of those commands take.
    FMain.ExecuteInternalCommand(QStringLiteral("GoToParent"), QString());
}

void TKVNavCommands::miToRootClick()
{
    FMain.ExecuteInternalCommand(QStringLiteral("GoToRoot"), QString());
}

void TKVNavCommands::GoToSpecialFolder(int Kind)
{
    // Kinds outside the desktop-to-downloads range are ignored rather than cast to the enum.
    if (!FMain.ActiveView() || Kind < sfDesktop || Kind > sfDownloads) return;
    FMain.ActiveView()->GoToLocalFolder(KVGetSpecialFolderPath(TKVSpecialFolder(Kind)));
}

void TKVNavCommands::GoToSpecialFolderClick(int Tag)
{
    GoToSpecialFolder(Tag);
}

void TKVNavCommands::miToTempClick()
{
    if (!FMain.ActiveView()) return;
    // The program's own scratch folder, the one "Empty Temp Folder" empties; the shared temporary
    // folder is everybody's. The long form: links in its path resolved.
    const QString folder = QFileInfo(GetTempDirForProgram()).canonicalFilePath();
    // A folder that does not exist yields an empty canonical path, and then the pane stays where
    // it is.
    if (!folder.isEmpty()) FMain.ActiveView()->GoToLocalFolder(folder);
}

void TKVNavCommands::miRecycleBinClick()
{
    // The user's Trash is a folder of the desktop; the active pane shows it like any other. A home
    // where nothing was ever trashed has none yet: it is made as trashing would make it.
    if (!FMain.ActiveView()) return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString failed;
    int error = 0;
    // An empty result means no Trash was shown. In that case failed names the folder and error
    // carries the failure code for the message below.
    const QString trash = pruvoShell::KVMakeHomeTrash(data, ::getuid(), &failed, &error);
    if (!trash.isEmpty()) {
        FMain.ActiveView()->GoToLocalFolder(trash);
        return;
    }
    // A Trash that is a link or someone else's is never made or followed, and a disk may refuse to
    // make it: the user is told which folder and why.
    if (const QString why = pruvoShell::KVTrashNotShownText(failed, error); !why.isEmpty())
        KVMessageBoxOver(FMain.Window(), QString(), QString(), KVEscapeLabelText(why), MB_OK | MB_ICONERROR);
}

void TKVNavCommands::pmAddressFavoriteClick(TKorvabineView *Pane, int Slot)
{
    // Goes to the given favourites slot in the pane the address menu belongs to, if there is one.
    if (Pane) Pane->GoToFavorites(Slot);
}

void TKVNavCommands::miNetworkClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FMain.ActiveView();
    if (!view) return;
    // Only a local pane offers its path as the starting point; every other pane starts the picker
    // with no folder.
    const QString start = view->Caps().LocalFiles ? view->Adapter()->GetPath() : QString();
    const QString folder = SHSelectNetworkFolder(FMain.Window(), start);
    // The chosen folder is used only if the same pane is still the active one.
    if (!folder.isEmpty() && view && FMain.ActiveView() == view) view->GoToLocalFolder(folder);
}

void TKVNavCommands::miFolderTreeClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles) return;
    const QString folder = KVSelectFolder(view->Adapter()->GetPath(), QString());
    if (!folder.isEmpty() && view && FMain.ActiveView() == view) view->GoToLocalFolder(folder);
    // The main window is brought forward again even when the picker was cancelled.
    FMain.Window()->activateWindow();
}

void TKVNavCommands::miRefreshClick()
{
    if (FMain.ActiveView()) FMain.ActiveView()->RefreshAsked();
}

void TKVNavCommands::miOpenClick()
{
    if (!FMain.ActiveView()) return;
    // Straight to the list, as its own Enter key: the window's key routing must not see it again,
    // or an Enter bound to this command would come back here.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event lives on the stack and is delivered straight to the list through event(), not
    // posted through the window.
    static_cast<QObject *>(FMain.ActiveView()->ListView())->event(&enter);
}

// --- favourites ---------------------------------------------------------------------------------

void TKVNavCommands::UpdateFavorites(bool Force)
{
    QMenu *menu = FMain.Menu("pmFavorites");
    // The menu's last KVFavoritesFixedItems actions are fixed. The favourite entries always sit in
    // front of them.
    if (!menu || !KZSetting || !KZSetting->favorites) return;
    const TKVFolderFavorites &favorites = *KZSetting->favorites;
    // An unforced call rebuilds only when the count differs. For example, with 3 fixed items and 4
    // favourites the menu has 7 actions and is left alone. A rename that keeps the count therefore
    // needs Force.
    if (!Force && menu->actions().size() == KVFavoritesFixedItems + favorites.GetAvailableCount()) return;
    // The favourite entries are removed from the front and deleted until only the fixed items
    // remain.
    while (menu->actions().size() > KVFavoritesFixedItems) {
        QAction *old = menu->actions().constFirst();
        menu->removeAction(old);
        delete old;
    }
    // New entries go in front of the first fixed item. With no fixed items this is null and
    // insertAction appends.
    QAction *fixed = menu->actions().value(0);
    for (const TKVFavoriteMenuItem &entry : KVFavoriteMenuItems(favorites)) {
        auto *item = new QAction(entry.Caption, menu);
        item->setData(entry.Slot);
        item->setShortcut(QKeySequence(StrToShortCut(entry.Key)));
        // The pane carries the keys out; the menu only shows them.
        item->setShortcutContext(Qt::WidgetShortcut);
        const int slot = entry.Slot;
        // The slot is copied, so each entry goes to its own favourite even after the menu is
        // rebuilt again.
        connect(item, &QAction::triggered, this, [this, slot] { FavoritesClick(slot); });
        menu->insertAction(fixed, item);
    }
}

void TKVNavCommands::pmFavoritesPopup()
{
    UpdateFavorites(false);
}

void TKVNavCommands::FavoritesClick(int Slot)
{
    if (!FMain.ActiveView()) return;
    // A wait cursor is shown while the pane moves, and removed right after.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FMain.ActiveView()->GoToFavorites(Slot);
    QApplication::restoreOverrideCursor();
}

void TKVNavCommands::miOrgFavoritesClick()
{
    if (!KZSetting || !KZSetting->favorites) return;
    TfOrgFavorites dialog(FMain.Window());
    dialog.Execute(KZSetting->favorites.get());
    // The rebuild is forced because the dialog may rename or reorder entries without changing
    // their count.
    UpdateFavorites(true);
}

void TKVNavCommands::miFavoritesClick()
{
    QMenu *menu = FMain.Menu("pmFavorites");
    if (!menu) return;
    // Opens under the favourites button when the hook supplies one, otherwise at the mouse
    // pointer.
    if (QWidget *button = OnGetFavoritesButton ? OnGetFavoritesButton() : nullptr) {
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        return;
    }
    menu->popup(QCursor::pos());
}

void TKVNavCommands::miAddToFavoritesClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles || !KZSetting || !KZSetting->favorites) return;
    const QString path = view->Adapter()->GetPath();
    QFont bold = FMain.Window()->font();
    bold.setBold(true);
    // The folder is shown in bold, elided in the middle to 340 pixels, so a long path keeps both
    // its start and its end.
    const QString shown = QFontMetrics(bold).elidedText(path, Qt::ElideMiddle, 340);
    const QString prompt = KVFormat(
        KVLoadStr(QStringLiteral("MSG_ADDFAV"), QStringLiteral("Adding a following folder to favorites.\n"
                                                               "Type a name for this folder.\n"
                                                               "<b><c0000FF>%s</c></b>")),
        KVEscapeLabelText(shown));
    QString name = QFileInfo(path).fileName();
    // A root folder has no last component, so its whole path is offered as the name: "/" is named
    // "/".
    if (name.isEmpty()) name = path;
    if (GetUserText(FMain.Window(),
                    KVLoadStr(QStringLiteral("TITLE_ADDFAV"), QStringLiteral("Add to Favorites")), prompt,
                    name, nullptr, 0) != 1)
        return;
    // Both the typed name and the path must be single lines; otherwise nothing is stored and the
    // user is told why.
    if (!KVIsOneLineText(name) || !KVIsOneLineText(path)) {
        NavRefuseMultiLine();
        return;
    }
    // The settings are checked again, since the dialog ran in between. The -1 is passed through to
    // Add unchanged.
    if (KZSetting && KZSetting->favorites) KZSetting->favorites->Add(-1, name, path);
}

// --- work folders -------------------------------------------------------------------------------

void TKVNavCommands::UpdateWorkFolderButtons(bool Reload, const QString &UnsetImages,
                                             const QString &OverImages, const QString &SetImages)
{
    // Needs loaded settings and the vertical bar, which is where the buttons live.
    if (!KZSetting || !FMain.Components().pVertBar) return;
    if (Reload) {
        // A missing or broken strip leaves the buttons without pictures; they show their digit.
        FWorkFolderSetImage = KVLoadImageFile(SetImages);
        FWorkFolderUnsetImage = KVLoadImageFile(UnsetImages);
        const QImage over = KVLoadImageFile(OverImages);
        for (int k = 0; k < NavWorkFolderCount; ++k) {
            QPointer<TKVPngButton> &button = FWorkFolderButtons[size_t(k)];
            // Buttons are created only once, on the first reload, and later reloads reuse them.
            // Each one gets its click handler and the filter that reports right presses.
            if (!button) {
                button = new TKVPngButton(FMain.Components().pVertBar);
                button->setObjectName(QStringLiteral("bWorkFolder%1").arg(k + 1));
                button->OnClick = [this, k](QObject *) { WorkFolderButtonClick(k); };
                button->installEventFilter(new TKVNavRightPress(
                    button, [this, k](Qt::MouseButton Button) { WorkFolderButtonMouseDown(k, Button); }));
            }
            button->setProperty("Tag", k);
            button->SetAutoSize(false);
            QImage hover;
            // The hover picture is slot k's slice of the hover strip. If the strip failed to load,
            // the hover picture is empty.
            if (!over.isNull()) {
                hover = QImage(NavWorkFolderSize, NavWorkFolderSize, QImage::Format_ARGB32);
                hover.fill(0);
                CopyPNGImage(over, NavWorkFolderSize * k, 0, NavWorkFolderSize, NavWorkFolderSize, hover, 0,
                             0);
            }
            button->SetImageOver(hover);
            // The buttons stack down the bar 18 apart, leaving a 2-pixel gap: slot 0 at y 50, slot
            // 4 at y 122.
            button->setGeometry(0, 50 + k * 18, NavWorkFolderSize, NavWorkFolderSize);
            button->show();
        }
    }
    for (int k = 0; k < NavWorkFolderCount; ++k) {
        TKVPngButton *button = FWorkFolderButtons[size_t(k)];
        if (!button) continue;
        const QString folder = KZSetting->GetWorkFolders(k);
        // An assigned slot takes its slice from the set strip, an empty one from the unset strip.
        const QImage &strip = folder.isEmpty() ? FWorkFolderUnsetImage : FWorkFolderSetImage;
        QImage normal;
        if (!strip.isNull()) {
            normal = QImage(NavWorkFolderSize, NavWorkFolderSize, QImage::Format_ARGB32);
            normal.fill(0);
            CopyPNGImage(strip, NavWorkFolderSize * k, 0, NavWorkFolderSize, NavWorkFolderSize, normal, 0, 0);
        }
        button->SetImageNormal(normal);
        button->SetCaption(QString::number(k + 1));
        // The digit is drawn only when there is no picture, so a broken strip still leaves the
        // slots told apart.
        button->SetShowText(normal.isNull());
        button->setGeometry(0, 50 + k * 18, NavWorkFolderSize, NavWorkFolderSize);
        button->setToolTip(
            folder.isEmpty() ? KVLoadStr(QStringLiteral("WORKFOLDER_SETHINT"),
                                         QStringLiteral("Click to set a current folder as an work folder."))
                             : folder + QStringLiteral("\n(") +
                                   KVLoadStr(QStringLiteral("WORKFOLDER_UNSETHINT"),
                                             QStringLiteral("Click right button to unset an work folder.")) +
                                   QLatin1Char(')'));
    }
}

void TKVNavCommands::WorkFolderButtonClick(int Index)
{
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount) return;
    // A click on an assigned slot goes to its folder. A click on an empty slot stores the active
    // pane's path.
    if (!KZSetting->GetWorkFolders(Index).isEmpty()) {
        GoToWorkFolder(Index);
        return;
    }
    // Whatever the pane shows, archive or remote folder included; going there later checks the disk.
    if (FMain.ActiveView()) SetWorkFolder(Index, FMain.ActiveView()->Adapter()->GetPath());
}

void TKVNavCommands::WorkFolderButtonMouseDown(int Index, Qt::MouseButton Button)
{
    // Only the right button unsets; the filter hands over no other button.
    if (Button == Qt::RightButton) UnsetWorkFolder(Index);
}

void TKVNavCommands::SetWorkFolder(int Index, const QString &Path)
{
    // An occupied slot is never overwritten here, so a replacement must unset the slot first, as
    // SetWorkFolderClick does.
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount || !KZSetting->GetWorkFolders(Index).isEmpty())
        return;
    if (!KVIsOneLineText(Path)) {
        NavRefuseMultiLine();
        return;
    }
    // The buttons are redrawn without reloading the strips, so only pictures and tooltips change.
    KZSetting->SetWorkFolders(Index, Path);
    UpdateWorkFolderButtons(false);
}

void TKVNavCommands::UnsetWorkFolder(int Index)
{
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount) return;
    KZSetting->SetWorkFolders(Index, QString());
    UpdateWorkFolderButtons(false);
}

void TKVNavCommands::GoToWorkFolder(int Index)
{
    // Goes to whatever the slot holds, without checking here that the slot is assigned.
    if (FMain.ActiveView() && KZSetting && Index >= 0 && Index < NavWorkFolderCount)
        FMain.ActiveView()->GoToLocalFolder(KZSetting->GetWorkFolders(Index));
}

void TKVNavCommands::GoToWorkFolderClick(int Index)
{
    GoToWorkFolder(Index);
}

void TKVNavCommands::SetWorkFolderClick(int Index)
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FMain.ActiveView();
    if (!view || !KZSetting || Index < 0 || Index >= NavWorkFolderCount) return;
    const QString assigned = KZSetting->GetWorkFolders(Index);
    if (!assigned.isEmpty()) {
        const QString text =
            KVFormat(KVLoadStr(QStringLiteral("MSG_UNSETWORKFOLDER"),
                               QStringLiteral(
                                   "A following folder is already assigned to this work folder. You want to "
                                   "replace this with current folder?\n%s")),
                     KVEscapeLabelText(assigned));
        if (KVMessageBox(KVLoadStr(QStringLiteral("WORKFOLDER"), QStringLiteral("Work Folder")), QString(),
                         text, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // The same pane must still be active after the question, or the replacement is dropped.
        if (!view || FMain.ActiveView() != view) return;
        UnsetWorkFolder(Index);
    }
    // Runs for an empty slot and after a confirmed unset alike; SetWorkFolder then stores the
    // pane's current path.
    SetWorkFolder(Index, view->Adapter()->GetPath());
}

// --- address-bar menu ---------------------------------------------------------------------------

void TKVNavCommands::mipAddressCopyClick()
{
    // The component the address menu popped up over; it is only acted on when it is a pane.
    auto *view = qobject_cast<TKorvabineView *>(FMain.PopupComponent(FMain.Menu("pmAddressBar")));
    if (view && view->PathLabel()) CopyTextToClipboard(view->PathLabel()->GetPath());
}

void TKVNavCommands::mipAddressEditClick()
{
    auto *view = qobject_cast<TKorvabineView *>(FMain.PopupComponent(FMain.Menu("pmAddressBar")));
    if (view) view->EditAddress();
}

// --- selection ----------------------------------------------------------------------------------

void TKVNavCommands::miSelectClick()
{
    // An empty list has no focused entry to toggle.
    if (FMain.ActiveView() && FMain.ActiveView()->ListView()->GetItemFocused())
        FMain.ActiveView()->ListView()->SelectCurrAndMove();
}

void TKVNavCommands::miSelectAllClick()
{
    if (!FMain.ActiveView()) return;
    // Shift flips the folder setting. For example, selecting folders is on and Shift is held, so
    // folders are left out.
    const bool folders = NavSelectFolders() != NavShiftHeld();
    NavApplySelection(FMain.ActiveView(),
                      KVSelectAllMenuStep(*FMain.ActiveView()->ListView()->FileList(), folders));
}

// The button uses its own selection step, not the menu's, with the same rule for folders and
// Shift.
void TKVNavCommands::bSelectAllClick()
{
    if (!FMain.ActiveView()) return;
    const bool folders = NavSelectFolders() != NavShiftHeld();
    NavApplySelection(FMain.ActiveView(),
                      KVSelectAllButtonStep(*FMain.ActiveView()->ListView()->FileList(), folders));
}

void TKVNavCommands::bClearSelectionClick()
{
    if (FMain.ActiveView()) FMain.ActiveView()->ListView()->ClearSelection();
}

void TKVNavCommands::miInvertSelectionClick()
{
    if (!FMain.ActiveView()) return;
    // Inverting follows the folder setting alone; Shift plays no part.
    NavApplySelection(FMain.ActiveView(),
                      KVInvertedSelection(*FMain.ActiveView()->ListView()->FileList(), NavSelectFolders()));
}

void TKVNavCommands::miSelectSameExtClick()
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    // The rule is built from the focused row, ItemIndex.
    NavApplySelection(FMain.ActiveView(), KVSameExtSelection(*list->FileList(), list->ItemIndex()));
}

void TKVNavCommands::miSelectSameNameClick()
{
    if (!FMain.ActiveView()) return;
    auto *list = FMain.ActiveView()->ListView();
    NavApplySelection(FMain.ActiveView(), KVSameNameSelection(*list->FileList(), list->ItemIndex()));
}

void TKVNavCommands::miAdvSelectionClick(bool Select)
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FMain.ActiveView();
    if (!view) return;
    const QString title =
        Select ? KVLoadStr(QStringLiteral("TITLE_ADVSELECT"), QStringLiteral("Advanced Selection"))
               : KVLoadStr(QStringLiteral("TITLE_ADVDESELECT"), QStringLiteral("Advanced Deselection"));
    QString masks;
    if (GetUserText(FMain.Window(), title,
                    KVLoadStr(QStringLiteral("MSG_ADVSELECT"),
                              QStringLiteral("Type filters you want to use with semi-colon separator.\n"
                                             "ex) *.exe;*.txt;today???.xls")),
                    masks, nullptr, 0) != 1 ||
        masks.isEmpty())
        return;
    // The list may have been refilled while the box was up: the rule reads it afresh.
    if (!view || FMain.ActiveView() != view) return;
    // The masks are passed on as typed, in one string, together with whether they select or
    // deselect.
    NavApplySelection(view, KVPatternSelection(*view->ListView()->FileList(), masks, Select));
}

void TKVNavCommands::miRestoreLastSelClick()
{
    // Only runs when a remembered selection exists and a pane is active.
    if (FMain.ActiveView() && FMain.LastSelection().GetCount() > 0)
        FMain.ActiveView()->ListView()->RestoreSelection(FMain.LastSelection());
}

// --- find ---------------------------------------------------------------------------------------

void TKVNavCommands::FindFile(TKorvabineView *View, const QString &Text, bool Prefix)
{
    if (!View) return;
    auto *list = View->ListView();
    // While the list is being refilled there is nothing steady to search, so the search does
    // nothing.
    if (list->FileList()->GetUpdating()) return;
    // The search starts from the focused row. Prefix asks for names beginning with the text rather
    // than containing it.
    const int index = KVFindEntry(*list->FileList(), list->ItemIndex(), Text, Prefix);
    if (index < 0) return;
    list->SetItemIndex(index);
    // The text is remembered only after a hit, so Find Next reuses the last text that found
    // something.
    FLastFindText = Text;
}

void TKVNavCommands::miFindClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FMain.ActiveView();
    if (!view) return;
    QString text;
    if (GetUserText(FMain.Window(), KVLoadStr(QStringLiteral("TITLE_FIND"), QStringLiteral("Find")),
                    KVLoadStr(QStringLiteral("MSG_FIND"),
                              QStringLiteral("Find a file containing following text and move a select bar to "
                                             "that file.")),
                    text, nullptr, 0) != 1)
        return;
    if (!view || FMain.ActiveView() != view) return;
    // Typed quick-search text is cleared, so a later Find Next falls back to this dialog's text.
    view->ListView()->ClearSearchText();
    FindFile(view, text, false);
}

void TKVNavCommands::miFindNextClick()
{
    if (!FMain.ActiveView()) return;
    const QString typed = FMain.ActiveView()->ListView()->SearchText();
    // Find Next prefers the quick-search text, matched as a prefix. Only without it does it repeat
    // the last dialog text as a contains search.
    if (!typed.isEmpty())
        FindFile(FMain.ActiveView(), typed, true);
    else if (!FLastFindText.isEmpty())
        FindFile(FMain.ActiveView(), FLastFindText, false);
}

// --- menus opening ------------------------------------------------------------------------------

void TKVNavCommands::pmFolderPopup()
{
    // Items whose group is not built stay disabled whatever the state says.
    auto enable = [this](const char *Name, bool Value) {
        // Only items that are in the menu and have a registered handler are enabled or disabled
        // here.
        if (QAction *a = FMain.Item(Name); a && FMain.Registry().IsItemWired(QLatin1String(Name)))
            a->setEnabled(Value);
    };
    TKVStringHistory *history = FMain.ActiveView() ? FMain.ActiveView()->History() : nullptr;
    enable("miHistoryBack", history && history->GetIsBack());
    enable("miHistoryForward", history && history->GetIsForward());
    // Enabled only while a last destination is recorded.
    enable("miToLastDest", !FMain.DestHistory().FLastDestination.isEmpty());
}

void TKVNavCommands::pmEditPopup()
{
    auto enable = [this](const char *Name, bool Value) {
        if (QAction *a = FMain.Item(Name); a && FMain.Registry().IsItemWired(QLatin1String(Name)))
            a->setEnabled(Value);
    };
    enable("miEditPaste", NavClipboardHasFiles());
    enable("miFindNext", !FLastFindText.isEmpty());
    // Enabled only when a remembered selection holds at least one entry.
    enable("miRestoreLastSel", FMain.LastSelection().GetCount() > 0);
}

void TKVNavCommands::pmMainPopup()
{
    auto enable = [this](const char *Name, bool Value) {
        if (QAction *a = FMain.Item(Name); a && FMain.Registry().IsItemWired(QLatin1String(Name)))
            a->setEnabled(Value);
    };
    auto show = [this](const char *Name, bool Value) {
        // Showing or hiding does not depend on wiring, unlike enabling.
        if (QAction *a = FMain.Item(Name)) a->setVisible(Value);
    };
    TKorvabineView *view = FMain.ActiveView();
    const TKVFileItem *item = view ? view->ListView()->GetItemFocused() : nullptr;
    const bool local = view && view->Adapter() && view->Caps().LocalFiles;
    const bool file = item && item->ItemType == Kvfilelistview::fitFile;
    // The ".." entry does not count as a folder, so it never offers opening in a new tab.
    const bool folder = item && item->ItemType == Kvfilelistview::fitFolder && !item->FileNameIs(u"..");
    enable("mipEditPaste", NavClipboardHasFiles());
    // Automatic extraction is offered only for a local pane; which item is focused does not
    // matter.
    enable("mipArcExtractAuto", local);
    show("mipOpenWith", file);
    show("mipView", file);
    show("mipEdit", file);
    // Opening in a new tab needs both a local pane and a real folder focused.
    show("mipOpenInNewTab", local && folder);
}
