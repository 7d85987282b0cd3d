// Navigation and selection: history, parent and root, special folders, favourites, work
// folders, the selection commands and finding in the list.

#include "main/formMain.h"

#include "commands/KVKeyTexts.h"
#include "commands/KVToolBar.h"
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
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/KVShellTreeRoots.h"
#include "panes/tree/formFolderTree.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVShellUtils.h"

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

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;

namespace {
constexpr int NavWorkFolderCount = 5;
constexpr int NavWorkFolderSize = 16;

// The right button on a work-folder button empties its slot; the button itself knows only clicks.
class TKVNavRightPress : public QObject
{
public:
    TKVNavRightPress(QObject *Parent, std::function<void()> Action)
        : QObject(Parent), FAction(std::move(Action))
    {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(Event)->button() == Qt::RightButton) {
            FAction();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FAction;
};

// Applies a wanted selection entry by entry, with one selection event at the end.
void NavApplySelection(TKorvabineView *View, const TKVSelection &Selection)
{
    auto *list = View->ListView();
    Kvfilelistview::TKVFileList *files = list->FileList();
    if (files->GetUpdating() || int(Selection.size()) != files->Count()) return;
    list->SelectedFiles()->BeginUpdate();
    for (int i = 0; i < files->Count(); ++i)
        if (files->GetItems(i)->Selected() != Selection[size_t(i)]) list->Select(i, Selection[size_t(i)]);
    list->SelectedFiles()->EndUpdate();
    View->UpdateSelectedInfo();
}

bool NavShiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool NavSelectFolders()
{
    return KZSetting && KZSetting->selectfolder;
}

bool NavClipboardHasFiles()
{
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

void TfMain::ConnectNavCommands()
{
    OnCommand(kcBack, [this] { HistoryBack(); });
    OnCommand(kcForward, [this] { HistoryForward(); });

    // clang-format off
    const struct { int Command; const char *Item; int Kind; } special[] = {
        {kcGoToDesktop, "miToDesktop", 0}, {kcGoToDocuments, "miToDocuments", 1},
        {kcGoToPictures, "miToPictures", 2}, {kcGoToMusic, "miToMusic", 3},
        {kcGoToVideos, "miToVideos", 4}, {kcGoToDownloads, "miToDownloads", 5},
    };
    // clang-format on
    for (const auto &s : special) {
        const int kind = s.Kind;
        OnCommand(s.Command, [this, kind] { GoToSpecialFolder(kind); });
        OnItem(s.Item, [this, kind] { GoToSpecialFolder(kind); });
    }
    OnItem("miToTemp", [this] { miToTempClick(); });
    OnItem("miRecycleBin", [this] { RecycleBinClick(); });
    OnItem("miNetwork", [this] { miNetworkClick(); });
    OnCommand(kcNetworkDialog, [this] { miNetworkClick(); });
    OnItem("miFolderTree", [this] { miFolderTreeClick(); });
    OnCommand(kcFolderTree, [this] { miFolderTreeClick(); });
    OnItem("miRefresh", [this] { miRefreshClick(); });
    OnCommand(kcRefresh, [this] { miRefreshClick(); });
    OnItem("miOpen", [this] { miOpenClick(); });
    OnCommand(kcOpen, [this] { miOpenClick(); });

    OnItem("miFavorites", [this] { miFavoritesClick(); });
    OnCommand(kcFavorites, [this] { miFavoritesClick(); });
    OnItem("miAddToFavorites", [this] { miAddToFavoritesClick(); });
    for (const char *name : {"pmFavorites", "pmDrop"})
        if (QMenu *menu = Menu(name))
            connect(menu, &QMenu::aboutToShow, this, [this] { UpdateFavorites(false); });

    for (int i = 0; i < NavWorkFolderCount; ++i) {
        const QByteArray set = "miWorkFolder" + QByteArray::number(i + 1);
        const QByteArray go = "miGoToWorkFolder" + QByteArray::number(i + 1);
        OnItem(set.constData(), [this, i] { SetWorkFolderClick(i); });
        OnItem(go.constData(), [this, i] { GoToWorkFolder(i); });
    }
    OnItem("mipAddressCopy", [this] { mipAddressCopyClick(); });
    OnItem("mipAddressEdit", [this] { mipAddressEditClick(); });

    OnItem("miSelect", [this] { miSelectClick(); });
    OnCommand(kcSelectCurrAndMove, [this] { miSelectClick(); });
    OnItem("miSelectAll", [this] { miSelectAllClick(); });
    OnCommand(kcSelectAll, [this] { miSelectAllClick(); });
    OnItem("miInvertSelection", [this] { miInvertSelectionClick(); });
    OnCommand(kcInvertSelection, [this] { miInvertSelectionClick(); });
    OnItem("miSelectSameExt", [this] { miSelectSameExtClick(); });
    OnCommand(kcSelectSameExt, [this] { miSelectSameExtClick(); });
    OnItem("miSelectSameName", [this] { miSelectSameNameClick(); });
    OnCommand(kcSelectSameName, [this] { miSelectSameNameClick(); });
    OnItem("miAdvSelect", [this] { miAdvSelectionClick(true); });
    OnItem("miAdvDeselect", [this] { miAdvSelectionClick(false); });
    OnItem("miRestoreLastSel", [this] { miRestoreLastSelClick(); });
    OnItem("miFind", [this] { miFindClick(); });
    OnItem("miFindNext", [this] { miFindNextClick(); });
    OnCommand(kcFindNext, [this] { miFindNextClick(); });
    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bSelectAll"))) {
        button->OnClick = [this](QObject *) { bSelectAllClick(); };
        button->setEnabled(true);
    }
    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bClearSelection"))) {
        button->OnClick = [this](QObject *) { bClearSelectionClick(); };
        button->setEnabled(true);
    }

    if (QMenu *menu = Menu("pmFolder")) connect(menu, &QMenu::aboutToShow, this, [this] { pmFolderPopup(); });
    if (QMenu *menu = Menu("pmEdit")) connect(menu, &QMenu::aboutToShow, this, [this] { pmEditPopup(); });
    if (QMenu *menu = Menu("pmMain")) connect(menu, &QMenu::aboutToShow, this, [this] { pmMainPopup(); });

    if (KZSkin) {
        const QDir skin(KZSkin->SkinPath);
        UpdateWorkFolderButtons(
            true,
            skin.filePath(KZSkin->GetString(QStringLiteral("vbwfimgunset"), QStringLiteral("wf_unset.png"))),
            skin.filePath(KZSkin->GetString(QStringLiteral("vbwfimgover"), QStringLiteral("wf_over.png"))),
            skin.filePath(KZSkin->GetString(QStringLiteral("vbwfimgset"), QStringLiteral("wf_set.png"))));
    }
}

// --- folders ------------------------------------------------------------------------------------

void TfMain::HistoryBack()
{
    if (FActiveView) FActiveView->HistoryBack();
}

void TfMain::HistoryForward()
{
    if (FActiveView) FActiveView->HistoryForward();
}

void TfMain::GoToSpecialFolder(int Kind)
{
    if (!FActiveView || Kind < sfDesktop || Kind > sfDownloads) return;
    FActiveView->GoToLocalFolder(KVGetSpecialFolderPath(TKVSpecialFolder(Kind)));
}

void TfMain::miToTempClick()
{
    if (!FActiveView) return;
    // The long form of the folder: links in the temporary path resolved.
    const QString folder = QFileInfo(QDir::tempPath()).canonicalFilePath();
    if (!folder.isEmpty()) FActiveView->GoToLocalFolder(folder);
}

void TfMain::RecycleBinClick()
{
    // The user's Trash is a folder of the desktop; the active pane shows it like any other.
    const QString trash = Kvshelltreeview::TKVShellPlaces::FromSystem().Trash;
    if (FActiveView && pruvoShell::FolderExists(trash)) FActiveView->GoToLocalFolder(trash);
}

void TfMain::AddressFavoriteClick(TKorvabineView *Pane, int Slot)
{
    if (Pane) Pane->GoToFavorites(Slot);
}

void TfMain::miNetworkClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FActiveView;
    if (!view) return;
    const QString start = view->GetViewMode() == 0 ? view->Adapter()->GetPath() : QString();
    const QString folder = SHSelectNetworkFolder(this, start);
    if (!folder.isEmpty() && view && FActiveView == view) view->GoToLocalFolder(folder);
}

void TfMain::miFolderTreeClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FActiveView;
    if (!view || view->GetViewMode() != 0) return;
    const QString folder = KVSelectFolder(view->Adapter()->GetPath(), QString());
    if (!folder.isEmpty() && view && FActiveView == view) view->GoToLocalFolder(folder);
    activateWindow();
}

void TfMain::miRefreshClick()
{
    if (FActiveView) FActiveView->RefreshList(true, true, QString());
}

void TfMain::miOpenClick()
{
    if (!FActiveView) return;
    // Straight to the list, as its own Enter key: the window's key routing must not see it again,
    // or an Enter bound to this command would come back here.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    static_cast<QObject *>(FActiveView->ListView())->event(&enter);
}

// --- favourites ---------------------------------------------------------------------------------

void TfMain::UpdateFavorites(bool Force)
{
    QMenu *menu = Menu("pmFavorites");
    if (!menu || !KZSetting || !KZSetting->favorites) return;
    const TKVFolderFavorites &favorites = *KZSetting->favorites;
    if (!Force && menu->actions().size() == KVFavoritesFixedItems + favorites.GetAvailableCount()) return;
    while (menu->actions().size() > KVFavoritesFixedItems) {
        QAction *old = menu->actions().constFirst();
        menu->removeAction(old);
        delete old;
    }
    QAction *fixed = menu->actions().value(0);
    for (const TKVFavoriteMenuItem &entry : KVFavoriteMenuItems(favorites)) {
        auto *item = new QAction(entry.Caption, menu);
        item->setData(entry.Slot);
        item->setShortcut(QKeySequence(StrToShortCut(entry.Key)));
        // The pane carries the keys out; the menu only shows them.
        item->setShortcutContext(Qt::WidgetShortcut);
        const int slot = entry.Slot;
        connect(item, &QAction::triggered, this, [this, slot] { FavoritesClick(slot); });
        menu->insertAction(fixed, item);
    }
}

void TfMain::FavoritesClick(int Slot)
{
    if (!FActiveView) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FActiveView->GoToFavorites(Slot);
    QApplication::restoreOverrideCursor();
}

void TfMain::miFavoritesClick()
{
    QMenu *menu = Menu("pmFavorites");
    if (!menu) return;
    if (FToolBar) {
        for (int i = 0; i < FToolBar->GetCount(); ++i) {
            TKVToolButton *button = FToolBar->GetButtons(i);
            if (!button || !button->isVisible() || KVToolButtonRole(button->Info) != tbrFavorites) continue;
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            return;
        }
    }
    menu->popup(QCursor::pos());
}

void TfMain::miAddToFavoritesClick()
{
    TKorvabineView *view = FActiveView;
    if (!view || view->GetViewMode() != 0 || !KZSetting || !KZSetting->favorites) return;
    const QString path = view->Adapter()->GetPath();
    QFont bold = font();
    bold.setBold(true);
    const QString shown = QFontMetrics(bold).elidedText(path, Qt::ElideMiddle, 340);
    const QString prompt = KVFormat(
        KVLoadStr(QStringLiteral("MSG_ADDFAV"), QStringLiteral("Adding a following folder to favorites.\n"
                                                               "Type a name for this folder.\n"
                                                               "<b><c0000FF>%s</c></b>")),
        KVEscapeLabelText(shown));
    QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) name = path;
    if (GetUserText(this, KVLoadStr(QStringLiteral("TITLE_ADDFAV"), QStringLiteral("Add to Favorites")),
                    prompt, name, nullptr, 0) != 1)
        return;
    if (!KVIsOneLineText(name) || !KVIsOneLineText(path)) {
        NavRefuseMultiLine();
        return;
    }
    if (KZSetting && KZSetting->favorites) KZSetting->favorites->Add(-1, name, path);
}

// --- work folders -------------------------------------------------------------------------------

void TfMain::UpdateWorkFolderButtons(bool Reload, const QString &UnsetImages, const QString &OverImages,
                                     const QString &SetImages)
{
    if (!KZSetting || !pVertBar) return;
    if (Reload) {
        // A missing or broken strip leaves the buttons without pictures; they show their digit.
        FWorkFolderSetImage = KVLoadImageFile(SetImages);
        FWorkFolderUnsetImage = KVLoadImageFile(UnsetImages);
        const QImage over = KVLoadImageFile(OverImages);
        for (int k = 0; k < NavWorkFolderCount; ++k) {
            QPointer<TKVPngButton> &button = FWorkFolderButtons[size_t(k)];
            if (!button) {
                button = new TKVPngButton(pVertBar);
                button->setObjectName(QStringLiteral("bWorkFolder%1").arg(k + 1));
                button->OnClick = [this, k](QObject *) { WorkFolderButtonClick(k); };
                button->installEventFilter(
                    new TKVNavRightPress(button, [this, k] { WorkFolderButtonRightClick(k); }));
            }
            button->setProperty("Tag", k);
            button->SetAutoSize(false);
            QImage hover;
            if (!over.isNull()) {
                hover = QImage(NavWorkFolderSize, NavWorkFolderSize, QImage::Format_ARGB32);
                hover.fill(0);
                CopyPNGImage(over, NavWorkFolderSize * k, 0, NavWorkFolderSize, NavWorkFolderSize, hover, 0,
                             0);
            }
            button->SetImageOver(hover);
            button->setGeometry(0, 50 + k * 18, NavWorkFolderSize, NavWorkFolderSize);
            button->show();
        }
    }
    for (int k = 0; k < NavWorkFolderCount; ++k) {
        TKVPngButton *button = FWorkFolderButtons[size_t(k)];
        if (!button) continue;
        const QString folder = KZSetting->GetWorkFolders(k);
        const QImage &strip = folder.isEmpty() ? FWorkFolderUnsetImage : FWorkFolderSetImage;
        QImage normal;
        if (!strip.isNull()) {
            normal = QImage(NavWorkFolderSize, NavWorkFolderSize, QImage::Format_ARGB32);
            normal.fill(0);
            CopyPNGImage(strip, NavWorkFolderSize * k, 0, NavWorkFolderSize, NavWorkFolderSize, normal, 0, 0);
        }
        button->SetImageNormal(normal);
        button->SetCaption(QString::number(k + 1));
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

void TfMain::WorkFolderButtonClick(int Index)
{
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount) return;
    if (!KZSetting->GetWorkFolders(Index).isEmpty()) {
        GoToWorkFolder(Index);
        return;
    }
    // Whatever the pane shows, archive or remote folder included; going there later checks the disk.
    if (FActiveView) SetWorkFolder(Index, FActiveView->Adapter()->GetPath());
}

void TfMain::WorkFolderButtonRightClick(int Index)
{
    UnsetWorkFolder(Index);
}

void TfMain::SetWorkFolder(int Index, const QString &Path)
{
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount || !KZSetting->GetWorkFolders(Index).isEmpty())
        return;
    if (!KVIsOneLineText(Path)) {
        NavRefuseMultiLine();
        return;
    }
    KZSetting->SetWorkFolders(Index, Path);
    UpdateWorkFolderButtons(false);
}

void TfMain::UnsetWorkFolder(int Index)
{
    if (!KZSetting || Index < 0 || Index >= NavWorkFolderCount) return;
    KZSetting->SetWorkFolders(Index, QString());
    UpdateWorkFolderButtons(false);
}

void TfMain::GoToWorkFolder(int Index)
{
    if (FActiveView && KZSetting && Index >= 0 && Index < NavWorkFolderCount)
        FActiveView->GoToLocalFolder(KZSetting->GetWorkFolders(Index));
}

void TfMain::SetWorkFolderClick(int Index)
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FActiveView;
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
        if (!view || FActiveView != view) return;
        UnsetWorkFolder(Index);
    }
    SetWorkFolder(Index, view->Adapter()->GetPath());
}

// --- address-bar menu ---------------------------------------------------------------------------

void TfMain::mipAddressCopyClick()
{
    auto *view = qobject_cast<TKorvabineView *>(FPopupComponents.value(Menu("pmAddressBar")).first.data());
    if (view && view->PathLabel()) CopyTextToClipboard(view->PathLabel()->GetPath());
}

void TfMain::mipAddressEditClick()
{
    auto *view = qobject_cast<TKorvabineView *>(FPopupComponents.value(Menu("pmAddressBar")).first.data());
    if (view) view->EditAddress();
}

// --- selection ----------------------------------------------------------------------------------

void TfMain::miSelectClick()
{
    // An empty list has no focused entry to toggle.
    if (FActiveView && FActiveView->ListView()->GetItemFocused())
        FActiveView->ListView()->SelectCurrAndMove();
}

void TfMain::miSelectAllClick()
{
    if (!FActiveView) return;
    const bool folders = NavSelectFolders() != NavShiftHeld();
    NavApplySelection(FActiveView, KVSelectAllMenuStep(*FActiveView->ListView()->FileList(), folders));
}

void TfMain::bSelectAllClick()
{
    if (!FActiveView) return;
    const bool folders = NavSelectFolders() != NavShiftHeld();
    NavApplySelection(FActiveView, KVSelectAllButtonStep(*FActiveView->ListView()->FileList(), folders));
}

void TfMain::bClearSelectionClick()
{
    if (FActiveView) FActiveView->ListView()->ClearSelection();
}

void TfMain::miInvertSelectionClick()
{
    if (!FActiveView) return;
    NavApplySelection(FActiveView,
                      KVInvertedSelection(*FActiveView->ListView()->FileList(), NavSelectFolders()));
}

void TfMain::miSelectSameExtClick()
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    NavApplySelection(FActiveView, KVSameExtSelection(*list->FileList(), list->ItemIndex()));
}

void TfMain::miSelectSameNameClick()
{
    if (!FActiveView) return;
    auto *list = FActiveView->ListView();
    NavApplySelection(FActiveView, KVSameNameSelection(*list->FileList(), list->ItemIndex()));
}

void TfMain::miAdvSelectionClick(bool Select)
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FActiveView;
    if (!view) return;
    const QString title =
        Select ? KVLoadStr(QStringLiteral("TITLE_ADVSELECT"), QStringLiteral("Advanced Selection"))
               : KVLoadStr(QStringLiteral("TITLE_ADVDESELECT"), QStringLiteral("Advanced Deselection"));
    QString masks;
    if (GetUserText(this, title,
                    KVLoadStr(QStringLiteral("MSG_ADVSELECT"),
                              QStringLiteral("Type filters you want to use with semi-colon separator.\n"
                                             "ex) *.exe;*.txt;today???.xls")),
                    masks, nullptr, 0) != 1 ||
        masks.isEmpty())
        return;
    // The list may have been refilled while the box was up: the rule reads it afresh.
    if (!view || FActiveView != view) return;
    NavApplySelection(view, KVPatternSelection(*view->ListView()->FileList(), masks, Select));
}

void TfMain::miRestoreLastSelClick()
{
    if (FActiveView && FLastSelection && FLastSelection->GetCount() > 0)
        FActiveView->ListView()->RestoreSelection(*FLastSelection);
}

// --- find ---------------------------------------------------------------------------------------

void TfMain::FindFile(TKorvabineView *View, const QString &Text, bool Prefix)
{
    if (!View) return;
    auto *list = View->ListView();
    if (list->FileList()->GetUpdating()) return;
    const int index = KVFindEntry(*list->FileList(), list->ItemIndex(), Text, Prefix);
    if (index < 0) return;
    list->SetItemIndex(index);
    FLastFindText = Text;
}

void TfMain::miFindClick()
{
    // Guarded: the pane may close while a modal window is up.
    QPointer<TKorvabineView> view = FActiveView;
    if (!view) return;
    QString text;
    if (GetUserText(this, KVLoadStr(QStringLiteral("TITLE_FIND"), QStringLiteral("Find")),
                    KVLoadStr(QStringLiteral("MSG_FIND"),
                              QStringLiteral("Find a file containing following text and move a select bar to "
                                             "that file.")),
                    text, nullptr, 0) != 1)
        return;
    if (!view || FActiveView != view) return;
    view->ListView()->ClearSearchText();
    FindFile(view, text, false);
}

void TfMain::miFindNextClick()
{
    if (!FActiveView) return;
    const QString typed = FActiveView->ListView()->SearchText();
    if (!typed.isEmpty())
        FindFile(FActiveView, typed, true);
    else if (!FLastFindText.isEmpty())
        FindFile(FActiveView, FLastFindText, false);
}

// --- menus opening ------------------------------------------------------------------------------

void TfMain::pmFolderPopup()
{
    // Items whose group is not built stay disabled whatever the state says.
    auto enable = [this](const char *Name, bool Value) {
        if (QAction *a = Item(Name); a && FWiredItems.contains(QLatin1String(Name))) a->setEnabled(Value);
    };
    TKVStringHistory *history = FActiveView ? FActiveView->History() : nullptr;
    enable("miHistoryBack", history && history->GetIsBack());
    enable("miHistoryForward", history && history->GetIsForward());
    enable("miToLastDest", !FLastDestination.isEmpty());
}

void TfMain::pmEditPopup()
{
    auto enable = [this](const char *Name, bool Value) {
        if (QAction *a = Item(Name); a && FWiredItems.contains(QLatin1String(Name))) a->setEnabled(Value);
    };
    enable("miEditPaste", NavClipboardHasFiles());
    enable("miFindNext", !FLastFindText.isEmpty());
    enable("miRestoreLastSel", FLastSelection && FLastSelection->GetCount() > 0);
}

void TfMain::pmMainPopup()
{
    auto enable = [this](const char *Name, bool Value) {
        if (QAction *a = Item(Name); a && FWiredItems.contains(QLatin1String(Name))) a->setEnabled(Value);
    };
    auto show = [this](const char *Name, bool Value) {
        if (QAction *a = Item(Name)) a->setVisible(Value);
    };
    TKorvabineView *view = FActiveView;
    const TKVFileItem *item = view ? view->ListView()->GetItemFocused() : nullptr;
    const bool local = view && view->Adapter() && view->GetViewMode() == 0;
    const bool file = item && item->ItemType == Kvfilelistview::fitFile;
    const bool folder = item && item->ItemType == Kvfilelistview::fitFolder && !item->FileNameIs(u"..");
    enable("mipEditPaste", NavClipboardHasFiles());
    enable("mipArcExtractAuto", local);
    show("mipOpenWith", file);
    show("mipView", file);
    show("mipEdit", file);
    show("mipOpenInNewTab", local && folder);
}
