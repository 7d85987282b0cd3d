// The pane's optional bars: address bar with path bar, history and refresh; tab strip; drive bar;
// folder and file information bars; remote log. Each is built when shown and freed when hidden.

#include "panes/KorvabineView.h"

#include "controls/KVImageButton.h"
#include "controls/KVLabel.h"
#include "controls/KVPathLabel.h"
#include "controls/KVTabSet.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KorvabineUtils.h"
#include "panes/KVMainWindowIntf.h"
#include "panes/KVPaneRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/KVPaneWidgets.h"
#include "panes/filelist/KVFileListImages.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "panes/tree/KVShellTreeRoots.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellUtils.h"
#include "shell/KVSysImageList.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSplitter>

using namespace Kvfilelistview;
using Korvabine::KVLoadStr;
using Korvabine::KZSetting;
using Korvabine::KZSkin;

namespace {

// Looks the key up in the skin with Default as its fallback, and uses Default alone when no skin
// is chosen; KVPaneTexts::ColorOf turns the stored number into the QColor, so every bar colour
// goes through the same conversion.
QColor PaneSkinColor(const TKVFileSkin *Skin, const char *Key, quint32 Default)
{
    return KVPaneTexts::ColorOf(Skin ? Skin->GetColor(QString::fromLatin1(Key), Default) : Default);
}

// Enter and Escape of the address edit reach the pane before the edit handles them.
class TPaneAddressKeys : public QObject
{
public:
    // OnKey gets the key code of each key press and returns true to consume it; the filter is
    // parented to the watched object, so it is freed with it.
    TPaneAddressKeys(QObject *Parent, std::function<bool(int)> OnKey)
        : QObject(Parent), FOnKey(std::move(OnKey))
    {}

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // Only key presses reach the callback. A true answer swallows the event before the watched
        // widget sees it; other events and unclaimed keys go on to the widget as usual.
        if (Event->type() == QEvent::KeyPress && FOnKey(static_cast<QKeyEvent *>(Event)->key())) return true;
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<bool(int)> FOnKey;
};

} // namespace

pruvoShell::TKVShellImageList *TKorvabineView::IconRegistry() const
{
    // Null when the list's image source is not the registry kind; every caller checks the result
    // and falls back to no icon.
    auto *images = dynamic_cast<TKVRegistryListImages *>(FListView->Images.get());
    return images ? images->Registry.get() : nullptr;
}

// --- address bar ---

void TKorvabineView::ShowAddressBar(bool Show)
{
    // A call that matches the current state does nothing, so the main window can call it freely.
    // The history menu is parented to the pane, not to the bar, so deleting the bar alone would
    // not free it; each pointer is reset so that the accessors report the bar as hidden.
    if (Show == (FAddressBar != nullptr)) return;
    if (!Show) {
        delete FHistoryButton;
        delete FRefreshButton;
        delete FPathLabel;
        delete FAddressEdit;
        delete FHistoryMenu;
        delete FAddressBar;
        FHistoryButton = nullptr;
        FRefreshButton = nullptr;
        FPathLabel = nullptr;
        FAddressEdit = nullptr;
        FHistoryMenu = nullptr;
        FAddressBar = nullptr;
        RebuildLayout();
        return;
    }
    // The bar sits in the frame at a fixed 19 px. Label and edit each get stretch 1, but the edit
    // starts hidden, so the label fills the row until EditAddress swaps them.
    FAddressBar = new TKVPaintPanel(FFrame);
    FAddressBar->SetCustomDraw(true);
    FAddressBar->SetBevelOuter(bvNone);
    FAddressBar->setFixedHeight(19);
    auto *layout = new QHBoxLayout(FAddressBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MakePathLabel(layout);
    MakeAddressEdit(layout);
    MakeAddressButtons(layout);

    ApplyAddressBarSkin(KZSkin);
    RebuildLayout();
    // Fills the new path label with the folder already shown, since it missed every path change
    // made while the bar was hidden.
    UpdateFolderInfo();
}

void TKorvabineView::MakePathLabel(QBoxLayout *Layout)
{
    FPathLabel = new TKVPathLabel(FAddressBar);
    FPathLabel->SetAutoSize(false);
    FPathLabel->SetLayout(tlCenter);
    FPathLabel->SetAntiAlias(false);
    FPathLabel->OnPathClick = [this](QObject *, const QString &Path) { PathPathClick(Path); };
    FPathLabel->OnGetDropDownList = [this](QObject *, int Index, const QString &Path, TKVPathMenuList &List) {
        PathGetDropDownList(Index, Path, List);
    };
    FPathLabel->OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
        // The list takes the focus on every press. Only a left press on empty label space, away
        // from a hot segment or divider, acts: pathclick 1 or 2 opens the path menu at the press
        // point, any other setting starts editing.
        FListView->setFocus();
        if (Button != Qt::LeftButton || FPathLabel->HotIndex() >= 0 || FPathLabel->HotDivider() >= 0) return;
        const QPoint global = FPathLabel->mapToGlobal(QPoint(X, Y));
        if (KZSetting && (KZSetting->pathclick == 1 || KZSetting->pathclick == 2))
            PopupPathMenu(global.x(), global.y());
        else
            EditAddress();
    };
    FPathLabel->OnContextPopup = [this](QObject *, const QPoint &MousePos, bool &Handled) {
        // A right click always opens the path menu at the click and marks the event handled,
        // whatever pathclick says.
        const QPoint global = FPathLabel->mapToGlobal(MousePos);
        PopupPathMenu(global.x(), global.y());
        Handled = true;
    };
    Layout->addWidget(FPathLabel, 1);
}

void TKorvabineView::MakeAddressEdit(QBoxLayout *Layout)
{
    FAddressEdit = new QLineEdit(FAddressBar);
    FAddressEdit->setFrame(false);
    FAddressEdit->hide();
    FAddressEdit->installEventFilter(new TPaneAddressKeys(FAddressEdit, [this](int Key) {
        // Escape leaves the edit without navigating. Enter reads the text first, then puts the
        // path bar back, so the navigation runs with the list focused and the label showing.
        if (Key == Qt::Key_Escape) {
            AddressExit();
            return true;
        }
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            const QString text = FAddressEdit->text();
            AddressExit();
            AddressEnterText(text);
            return true;
        }
        return false;
    }));
    // Qt runs the most recently installed filter first, so the pane's own filter sees the edit's
    // events before the Enter/Escape filter does.
    FAddressEdit->installEventFilter(this);
    // After the filters above: the completer's own filter then runs first and keeps the edit open
    // while its list of names is up.
    Korvabine::EnableSHAutoComplete(FAddressEdit, true);
    // Without a completer no popup filter is installed, and Enter is handled by the edit's filter
    // alone.
    if (QCompleter *completer = FAddressEdit->completer()) {
        // Enter while the names are up but none is picked goes where the text says, as it does
        // without them; a picked name is first taken into the text.
        QAbstractItemView *names = completer->popup();
        names->installEventFilter(new TPaneAddressKeys(names, [this, names](int Key) {
            // A highlighted name lets Enter pass so the completer copies it into the text. Only
            // Enter with nothing picked is taken here, and the popup is hidden first so it does
            // not stay up over the restored path bar.
            if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || names->currentIndex().isValid())
                return false;
            names->hide();
            const QString text = FAddressEdit->text();
            AddressExit();
            AddressEnterText(text);
            return true;
        }));
    }
    Layout->addWidget(FAddressEdit, 1);
}

void TKorvabineView::MakeAddressButtons(QBoxLayout *Layout)
{
    FHistoryMenu = new QMenu(this);
    // The menu is rebuilt on every showing from history entries 0 to Last, so it never goes stale.
    // Ampersands are doubled so Qt shows them instead of reading them as shortcut marks: "A&B"
    // becomes "A&&B" and displays "A&B". Each action captures its own index for HistoryGoTo.
    connect(FHistoryMenu, &QMenu::aboutToShow, this, [this] {
        FHistoryMenu->clear();
        for (int i = 0; i <= FHistory->Last(); ++i) {
            QString path = FHistory->GetItems(i);
            QAction *item = FHistoryMenu->addAction(
                KVPaneRules::HistoryCaption(i, path.replace(QLatin1Char('&'), QLatin1String("&&"))));
            item->setCheckable(true);
            item->setChecked(i == FHistory->Current());
            connect(item, &QAction::triggered, this, [this, i] { HistoryGoTo(i); });
        }
    });
    // Both buttons are 20 px wide with two frames stacked vertically in their image. The history
    // button drops down the menu above, and refresh goes through RefreshAsked, so it counts as the
    // user's refresh.
    FHistoryButton = new TKVImageButton(FAddressBar);
    FHistoryButton->setFixedWidth(20);
    FHistoryButton->SetNumImages(2);
    FHistoryButton->SetImagesLayout(qilVertical);
    FHistoryButton->SetDropDownMenu(FHistoryMenu);
    Layout->addWidget(FHistoryButton);
    FRefreshButton = new TKVImageButton(FAddressBar);
    FRefreshButton->setFixedWidth(20);
    FRefreshButton->SetNumImages(2);
    FRefreshButton->SetImagesLayout(qilVertical);
    FRefreshButton->OnClick = [this](QObject *) { RefreshAsked(); };
    Layout->addWidget(FRefreshButton);
}

void TKorvabineView::ApplyAddressBarSkin(TKVFileSkin *Skin)
{
    // Does nothing while the bar is hidden. The path label takes the bar's colour so the two
    // blend.
    if (!FAddressBar) return;
    FAddressBar->SetColor(PaneSkinColor(Skin, "laback", 0x141414));
    FPathLabel->SetColor(FAddressBar->Color());
    FPathLabel->SetFontColor(PaneSkinColor(Skin, "latext", 0x646464));
    FPathLabel->SetHighlightColor(PaneSkinColor(Skin, "laover", 0x969696));
    FPathLabel->SetLastFolderColor(PaneSkinColor(Skin, "lacurr", 0x9696B4));
    FPathLabel->SetDividerColor(PaneSkinColor(Skin, "ladivider", 0x141414));
    FPathLabel->SetFocusBackColor(PaneSkinColor(Skin, "lafocus", 0x323232));
    // With no skin, or a skin without "labtnimgs", the buttons keep the images they had. The
    // strip's left half goes to history and its right half to refresh; a 40 px strip gives 20 px
    // each.
    if (!Skin) return;
    const QImage buttons = KVPaneWidgets::SkinImage(*Skin, QStringLiteral("labtnimgs"));
    if (buttons.isNull()) return;
    const int half = buttons.width() / 2;
    FHistoryButton->SetImage(buttons.copy(0, 0, half, buttons.height()));
    FRefreshButton->SetImage(buttons.copy(half, 0, half, buttons.height()));
}

void TKorvabineView::EditAddress()
{
    if (!FAddressBar) return;
    FListView->setFocus();
    FPathLabel->hide();
    // The edit starts from the path the label shows, which for a remote pane includes the host
    // part that UpdateFolderInfo put in front.
    FAddressEdit->setText(FPathLabel->GetPath());
    FAddressEdit->show();
    FAddressEdit->setFocus();
}

void TKorvabineView::AddressExit()
{
    if (!FAddressBar) return;
    // Not left to the edit's focus-out: a window that is not active gets none.
    FMainForm->SetAddressFocused(false);
    // Swaps the widgets back and returns the focus to the list, whether or not anything was typed.
    FAddressEdit->hide();
    FPathLabel->show();
    FListView->setFocus();
}

void TKorvabineView::PopupPathMenu(int X, int Y)
{
    // The main window owns this menu. Its first three actions are kept, and everything after them
    // is rebuilt on each popup. The action list is copied before removal so its indexes stay
    // valid. Only actions the menu owns are deleted; shared actions such as add-to-favourites are
    // just detached and added again below.
    QMenu *menu = FMainForm->AddressBarMenu();
    if (!menu) return;
    const QList<QAction *> actions = menu->actions();
    for (int i = 3; i < actions.size(); ++i) {
        menu->removeAction(actions[i]);
        if (actions[i]->parent() == menu) delete actions[i];
    }
    if (KZSetting && KZSetting->favorites) {
        for (int slot = 0; slot < KZSetting->favorites->GetCount(); ++slot) {
            // Empty favourite slots are skipped, but each action keeps its real slot number, so
            // the main window resolves the right entry.
            if (KZSetting->favorites->IsEmpty(slot)) continue;
            QString caption = KZSetting->favorites->GetItems(slot).Name;
            QAction *item = menu->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
            connect(item, &QAction::triggered, this,
                    [this, slot] { FMainForm->pmAddressFavoriteClick(this, slot); });
        }
    }
    menu->addSeparator();
    if (QAction *add = FMainForm->AddToFavoritesAction()) menu->addAction(add);
    if (QAction *organize = FMainForm->OrganizeFavoritesAction()) menu->addAction(organize);
    // Tells the main window which pane the menu was opened for before it shows.
    FMainForm->SetPopupComponent(menu, this, 0);
    PopupMenuAt(menu, QPoint(X, Y));
}

void TKorvabineView::PopupMenuAt(QMenu *Menu, const QPoint &ScreenPos)
{
    // Offscreen runs (tests) have nobody to close a menu.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        Menu->popup(ScreenPos);
    else
        Menu->exec(ScreenPos);
}

void TKorvabineView::PathPathClick(const QString &Path)
{
    // With pathclick 2, a click on any segment opens the path menu at the cursor instead of
    // navigating.
    if (KZSetting && KZSetting->pathclick == 2) {
        PopupPathMenu(QCursor::pos().x(), QCursor::pos().y());
        return;
    }
    const TKVViewMode mode = GetViewMode();
    QString arcFile;
    // The archive file name is known only when the archive enumerator is an IKVArchiveSource.
    // PathClickTarget combines it with the mode and the clicked path into the target path, and
    // says whether the archive must be left.
    if (auto *archive = dynamic_cast<IKVArchiveSource *>(FAdapter->ArchiveEnumerator()))
        arcFile = archive->GetArcFileName();
    const KVPaneRules::TPathTarget target = KVPaneRules::PathClickTarget(mode, Path, arcFile);
    if (target.LeaveArchive) {
        FAdapter->SetMode(amFileSystem);
        // The mode switch can be refused, so the mode is checked again. When the pane is still not
        // on the file system, the click is dropped instead of setting a local path on another
        // source.
        if (FAdapter->Mode() != amFileSystem) return;
    }
    FAdapter->SetPath(target.Path);
}

void TKorvabineView::PathGetDropDownList(int Index, const QString &Path, TKVPathMenuList &List)
{
    // With pathclick 2 a divider opens the full path menu instead, and List stays empty.
    if (KZSetting && KZSetting->pathclick == 2) {
        PopupPathMenu(QCursor::pos().x(), QCursor::pos().y());
        return;
    }
    const TKVViewMode mode = GetViewMode();
    // Archive paths offer no divider menu.
    if (mode == vmArchive) return;
    pruvoShell::TKVShellImageList *icons = IconRegistry();
    const auto iconOf = [icons](int Icon, int Overlay) {
        return icons ? icons->GetSmallIcon(Icon, Overlay) : QIcon();
    };
    // Without a registry, the folder index is -1 and iconOf gives an empty icon, so the menu shows
    // names only.
    const int folderIcon = icons ? icons->GetMimeIconIndex(QStringLiteral("inode/directory")) : -1;
    if (mode == vmRemote) {
        // On a server the first divider offers nothing. The other dividers list the server folders
        // under the path that PathClickTarget maps with no archive name, sorted by name and given
        // no target of their own, unlike the volume entries below.
        if (Index == 0 || !FAdapter->FTPEnumerator()) return;
        QStringList names;
        FAdapter->FTPEnumerator()->GetDirList(KVPaneRules::PathClickTarget(mode, Path, QString()).Path,
                                              names);
        names.sort();
        const QIcon folder = iconOf(folderIcon, 0);
        for (const QString &name : std::as_const(names))
            List.append({name, folder, QString()});
        return;
    }
    if (Index == 0) {
        // The volumes, in the drive list's order. Another volume opens at the folder last used
        // there; the volume of the shown folder opens at its root.
        if (!Korvabine::KVDriveList) return;
        // The volume of the shown folder is never given a remembered folder, so picking it opens
        // its root. Another volume opens at its remembered folder when that is set and still
        // exists, otherwise at its root.
        const QString current = pruvoShell::RootPath(GetPath());
        for (int i = 0; i < Korvabine::KVDriveList->GetCount(); ++i) {
            const pruvoShell::TKVDriveInfo *drive = Korvabine::KVDriveList->GetItems(i);
            QString target = drive->Root;
            const QString remembered =
                KZSetting && drive->Root != current ? KZSetting->GetDrivePath(drive->Root) : QString();
            if (!remembered.isEmpty() && pruvoShell::FolderExists(remembered)) target = remembered;
            List.append(
                {drive->Name, iconOf(icons ? icons->GetDriveIconIndex(drive->DriveType) : -1, 0), target});
        }
        return;
    }
    // Names that are not UTF-8 keep their bytes, so a picked folder opens.
    QList<Kvshelltreeview::TKVShellEntry> entries;
    // Hidden folders appear only when the adapter lists hidden entries, matching what the list
    // itself shows.
    Kvshelltreeview::ListChildren(Path,
                                  FAdapter->IncludeHidden
                                      ? Kvshelltreeview::otFolders | Kvshelltreeview::otHidden
                                      : Kvshelltreeview::TShellObjectTypes(Kvshelltreeview::otFolders),
                                  entries);
    for (const Kvshelltreeview::TKVShellEntry &e : entries) {
        // A link to a folder carries the link emblem, as in the list.
        int overlay = 0;
        // GetIconIndex fills overlay, which carries emblems such as the link mark through to the
        // menu icon.
        const int icon = icons ? icons->GetIconIndex(pruvoShell::PathAppendComponent(Path, e.Name),
                                                     KVAttr::Directory, true, &overlay)
                               : -1;
        List.append({e.Name, iconOf(icon, overlay), QString()});
    }
}

void TKorvabineView::AddressEnterText(const QString &Text)
{
    // URLs go to the OpenUrl hook and do nothing when it is unset; quick-connect text goes to the
    // main window. Anything else is a path for the current source.
    switch (KVPaneRules::AddressKind(Text)) {
    case KVPaneRules::adOpenUrl:
        if (OpenUrl) OpenUrl(Text);
        break;
    case KVPaneRules::adQuickConnect:
        FMainForm->FTPQuickConnect(this, Text);
        break;
    default:
        if (GetViewMode() == vmRemote) {
            const auto *remote = dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator());
            // RemoteAddressPath gets the current host, or an empty one when the source is not
            // remote-capable, so the typed text can be mapped against it.
            FAdapter->SetPath(
                KVPaneRules::RemoteAddressPath(remote ? remote->CurrentSite().Host : QString(), Text));
        } else if (GetViewMode() != vmLocal) {
            FAdapter->SetPath(Text);
        } else {
            // Only a leading "~/" is expanded: "~/docs" becomes the home path followed by "/docs".
            // Archive paths pass through untouched.
            FAdapter->SetPath(Text.startsWith(QLatin1String("~/")) ? QDir::homePath() + Text.mid(1) : Text);
        }
    }
}

// --- tabs ---

TKVPaneSite *TKorvabineView::TabSite(int Index) const
{
    // Out-of-range indexes and a hidden strip give null. The cast relies on each tab Object being
    // a TKVPaneSite or empty, which UpdateFolderInfo keeps.
    if (!FTabSet || Index < 0 || Index >= FTabSet->Count()) return nullptr;
    return static_cast<TKVPaneSite *>(FTabSet->Tab(Index).Object.get());
}

void TKorvabineView::ShowTab(bool Show)
{
    // Unlike the other bars, the strip is a child of the pane itself, not of the frame.
    if (Show == (FTabSet != nullptr)) return;
    if (!Show) {
        delete FTabSet;
        FTabSet = nullptr;
        RebuildLayout();
        return;
    }
    FTabSet = new TKVTabSet(this);
    FTabSet->SetMinTabWidth(60);
    FTabSet->setFixedHeight(24);
    ApplyTabSkin(KZSkin);
    FTabSet->BeginUpdate();
    QStringList saved;
    // Saved tabs are read only when the settings hold an entry for this pane's index; otherwise
    // StartTabs starts from the current path alone.
    if (KZSetting && KZSetting->tabsetting && FIndex < KZSetting->tabsetting->PaneCount())
        saved = KZSetting->tabsetting->GetTabs(FIndex);
    const KVPaneRules::TTabStart start =
        KVPaneRules::StartTabs(saved, GetPath(), KZSetting && KZSetting->usestartpath[size_t(FIndex)]);
    QList<TKVTab> tabs;
    for (const QString &line : start.Lines) {
        // The caption is the text before the first tab character, or the whole line when it has
        // none; TabPath takes the path from the same line.
        const int tab = line.indexOf(QLatin1Char('\t'));
        tabs.append({tab < 0 ? line : line.left(tab), KVPaneRules::TabPath(line), {}});
    }
    FTabSet->SetTabs(tabs);
    FTabSet->SetTabIndex(start.Active);
    // The strip shows only with two or more tabs. A single tab exists but stays hidden.
    FTabSet->setVisible(FTabSet->Count() >= 2);
    FTabSet->EndUpdate();
    // Attached only now, so building the strip never navigates.
    FTabSet->OnCloseTab = [this](QObject *, int Index, bool &) { TabCloseTab(Index); };
    FTabSet->OnClickTab = [this](QObject *, int Index) { TabClickTab(Index); };
    FTabSet->OnContextPopup = [this](QObject *, const QPoint &MousePos, bool &Handled) {
        // The close actions are enabled only when the right click landed on a tab, not on empty
        // strip space.
        const bool onTab = FTabSet->IndexOfTabAt(MousePos.x(), MousePos.y()) >= 0;
        if (QAction *close = FMainForm->CloseTabAction()) close->setEnabled(onTab);
        if (QAction *closeAll = FMainForm->CloseAllTabAction()) closeAll->setEnabled(onTab);
        if (QMenu *menu = FMainForm->TabMenu()) {
            FMainForm->SetPopupComponent(menu, FTabSet, 0);
            PopupMenuAt(menu, FTabSet->mapToGlobal(MousePos));
        }
        Handled = true;
    };
    RebuildLayout();
}

void TKorvabineView::ApplyTabSkin(TKVFileSkin *Skin)
{
    if (!FTabSet) return;
    // Without a skin, each colour falls back to its default.
    FTabSet->SetColor(PaneSkinColor(Skin, "tabback", 0));
    FTabSet->SetFontColor(PaneSkinColor(Skin, "tabtext", 0x666666));
    FTabSet->SetHotColor(PaneSkinColor(Skin, "tabhot", 0xCCCCCC));
    FTabSet->SetActiveColor(PaneSkinColor(Skin, "tabactive", 0xFFFFFF));
    // A skin without the pictures, or none, draws the plain tabs and buttons.
    FTabSet->SetTabImage(Skin ? KVPaneWidgets::SkinImage(*Skin, QStringLiteral("tabimgs")) : QImage());
    FTabSet->SetButtonImages(Skin ? KVPaneWidgets::SkinImage(*Skin, QStringLiteral("tabbtnimgs")) : QImage());
}

void TKorvabineView::TabCloseTab(int Index)
{
    if (!FTabSet) return;
    // The strip deletes the line (and its site record) itself afterwards.
    FTabSet->setVisible(KVPaneRules::VisibleAfterClose(FTabSet->Count()));
    Q_UNUSED(Index);
}

void TKorvabineView::TabDrop(int Index)
{
    // Used when a tab can no longer be opened. The strip hides again once fewer than two tabs
    // remain.
    FTabSet->DeleteTab(Index);
    FTabSet->setVisible(FTabSet->Count() >= 2);
}

void TKorvabineView::TabClickTab(int Index)
{
    if (!FTabSet || Index < 0 || Index >= FTabSet->Count()) return;
    const QString path = FTabSet->Tab(Index).Path;
    // Server tabs are recognised by their scheme anywhere in the path. A missing site record or a
    // failed connect drops the tab; a successful one opens the record's folder, or "/" when none
    // was stored.
    if (path.contains(QLatin1String("ftp://")) || path.contains(QLatin1String("sftp://"))) {
        TKVPaneSite *site = TabSite(Index);
        if (site && FMainForm->FTPConnect(this, *site)) {
            FAdapter->SetPath(site->RemoteFolder.isEmpty() ? QStringLiteral("/") : site->RemoteFolder);
        } else {
            TabDrop(Index);
        }
    } else {
        // NearestExisting picks the path to open, and an empty answer drops the tab. A folder
        // opens directly. A file opens its folder and puts the cursor on it when it is listed.
        const QString target =
            KVPaneRules::NearestExisting(path, [](const QString &P) { return pruvoShell::FileExists(P); });
        if (target.isEmpty()) {
            TabDrop(Index);
        } else if (pruvoShell::IsDirectory(target)) {
            GoToLocalFolder(target);
        } else {
            const QFileInfo file(target);
            GoToLocalFolder(file.absolutePath());
            const int entry = FListView->FileList()->Find(file.fileName());
            if (entry >= 0) FListView->SetItemIndex(entry);
        }
    }
    // Gives the list the focus back from the strip, but only while the list is visible.
    if (FListView->isVisible()) FListView->setFocus();
}

// --- drive bar ---

void TKorvabineView::ShowDriveBar(bool Show)
{
    if (Show == (FDriveBar != nullptr)) return;
    if (!Show) {
        ClearDriveBarButtons();
        delete FDriveBar;
        FDriveBar = nullptr;
        RebuildLayout();
        return;
    }
    // The bar sits in the frame at a fixed 22 px. Its paint draws a one-pixel bottom line in the
    // skin's frame colour, or the default without a skin.
    FDriveBar = new TKVPaintPanel(FFrame);
    FDriveBar->SetCustomDraw(true);
    FDriveBar->SetBevelOuter(bvNone);
    FDriveBar->setFixedHeight(22);
    FDriveBar->OnPaint = [](QObject *, QPainter &Canvas, QRect &Rect) {
        Canvas.setPen(KVPaneTexts::ColorOf(KZSkin ? KZSkin->ldrivesframe : 0x1A1A1A));
        Canvas.drawLine(0, Rect.bottom(), Rect.right(), Rect.bottom());
    };
    ApplyDriveBarSkin(KZSkin);
    RebuildLayout();
}

void TKorvabineView::ApplyDriveBarSkin(TKVFileSkin *Skin)
{
    if (!FDriveBar) return;
    FDriveBar->SetColor(PaneSkinColor(Skin, "ldrivesback", 0x202020));
    QPalette palette = FDriveBar->palette();
    palette.setColor(QPalette::WindowText, PaneSkinColor(Skin, "ldrivestext", 0xCCCCCC));
    FDriveBar->setPalette(palette);
    // Rebuilding the buttons is what applies the new text and hot colours, since each button
    // copies them when it is made.
    UpdateDriveBarButtons(Korvabine::KVDriveList.get());
}

void TKorvabineView::ClearDriveBarButtons()
{
    if (!FDriveBar) return;
    // Only direct children are removed, so widgets nested deeper in the bar survive.
    for (TKVImageButton *button :
         FDriveBar->findChildren<TKVImageButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete button;
}

void TKorvabineView::UpdateDriveBarButtons(pruvoShell::TKVDriveList *List)
{
    // A null list keeps the current buttons. Otherwise all are rebuilt: each is 36 x 20 at x = i *
    // 36, so the third drive starts at 72. The caption is the drive letter and the tooltip its
    // name.
    if (!FDriveBar || !List) return;
    ClearDriveBarButtons();
    for (int i = 0; i < List->GetCount(); ++i) {
        const pruvoShell::TKVDriveInfo *drive = List->GetItems(i);
        auto *button = new TKVImageButton(FDriveBar);
        button->SetAutoSize(false);
        button->setGeometry(i * 36, 0, 36, 20);
        button->SetCaption(QString(drive->Letter()));
        button->SetShowText(true);
        button->SetTextLayout(qtlRight);
        button->setToolTip(drive->Name);
        QPalette palette = button->palette();
        palette.setColor(QPalette::WindowText, PaneSkinColor(KZSkin, "ldrivestext", 0xCCCCCC));
        button->setPalette(palette);
        button->SetTextHotColor(PaneSkinColor(KZSkin, "ldriveshot", 0xFFFFFF));
        const QString root = drive->Root;
        button->OnClick = [this, root](QObject *) { GoToDrive(root); };
        // The drive rows' icon of the drive's type, drawn for the finest screen there is.
        if (pruvoShell::TKVShellImageList *icons = IconRegistry())
            button->SetImage(icons->GetIcon(icons->GetDriveIconIndex(drive->DriveType), pruvoShell::sisSmall,
                                            0, qApp->devicePixelRatio()));
        // Buttons added after the bar was shown stay hidden until shown explicitly.
        button->show();
    }
}

void TKorvabineView::DriveButtonClick(const QString &Caption)
{
    // Matches by letter caption; the first matching drive wins, and an unknown caption does
    // nothing.
    if (!Korvabine::KVDriveList) return;
    for (int i = 0; i < Korvabine::KVDriveList->GetCount(); ++i)
        if (QString(Korvabine::KVDriveList->GetItems(i)->Letter()) == Caption) {
            GoToDrive(Korvabine::KVDriveList->GetItems(i)->Root);
            return;
        }
}

void TKorvabineView::GoToDrive(const QString &Root)
{
    FAdapter->SetMode(amFileSystem);
    // The adapter may refuse to leave its current mode. In that case the pane stays where it is
    // and no local path is set.
    if (FAdapter->Mode() != amFileSystem) return;
    const QString remembered = KZSetting ? KZSetting->GetDrivePath(Root) : QString();
    // Opens the remembered folder of the volume only when it still exists, otherwise the root.
    FAdapter->SetPath(!remembered.isEmpty() && pruvoShell::FolderExists(remembered) ? remembered : Root);
}

// --- folder information bar ---

void TKorvabineView::ShowInfoBar1(bool Show)
{
    if (Show == (FInfoBar1 != nullptr)) return;
    if (!Show) {
        // Every label pointer is reset too, since UpdateDriveInfo and UpdateFolderInfo test
        // FInfoBar1 before using them.
        delete FInfoBar1; // its labels with it
        FInfoBar1 = nullptr;
        FFolderInfoLabel = FHiddenLabel = FDriveNameLabel = FDriveFreeLabel = FSelInfoLabel = nullptr;
        RebuildLayout();
        return;
    }
    FInfoBar1 = new TKVPaintPanel(FFrame);
    FInfoBar1->SetCustomDraw(true);
    FInfoBar1->SetBevelOuter(bvNone);
    FInfoBar1->setFixedHeight(20);
    FInfoBar1->OnPaint = [](QObject *, QPainter &Canvas, QRect &Rect) {
        Canvas.setPen(KVPaneTexts::ColorOf(KZSkin ? KZSkin->lfolderdivider : 0x3C3C3C));
        Canvas.drawLine(0, Rect.bottom(), Rect.right(), Rect.bottom());
    };
    // Each label is centred and transparent over the painted bar. Auto-sized labels take the width
    // of their text, which LayoutInfoBar1 depends on.
    auto label = [this](bool AutoSize) {
        auto *l = new TKVLabel(FInfoBar1);
        l->SetAutoSize(AutoSize);
        l->SetLayout(tlCenter);
        l->SetTransparent(true);
        return l;
    };
    FFolderInfoLabel = label(true);
    FFolderInfoLabel->setCursor(Qt::PointingHandCursor);
    FFolderInfoLabel->OnClick = [this](QObject *) { FolderInfoClick(); };
    FHiddenLabel = label(true);
    QFont bold = FHiddenLabel->font();
    bold.setBold(true);
    FHiddenLabel->setFont(bold);
    FHiddenLabel->SetFontColor(QColor(0xFF, 0, 0));
    // The red " H" shows only when this pane's settings show hidden entries; otherwise the caption
    // is empty.
    FHiddenLabel->SetCaption(KZSetting && KZSetting->showhidden[size_t(FIndex)] ? QStringLiteral(" H")
                                                                                : QString());
    FSelInfoLabel = label(false);
    FSelInfoLabel->SetAlignment(taCenter);
    FDriveNameLabel = label(true);
    FDriveNameLabel->setCursor(Qt::PointingHandCursor);
    FDriveNameLabel->OnClick = [this](QObject *) { DriveInfoClick(); };
    FDriveFreeLabel = label(true);
    FDriveFreeLabel->setCursor(Qt::PointingHandCursor);
    FDriveFreeLabel->OnClick = [this](QObject *) { DriveInfoClick(); };
    // The pane's own eventFilter also watches the bar's events.
    FInfoBar1->installEventFilter(this);
    ApplyInfoBar1Skin(KZSkin);
    RebuildLayout();
    UpdateFolderInfo();
}

void TKorvabineView::LayoutInfoBar1()
{
    if (!FInfoBar1) return;
    // Folder summary and hidden mark from the left, free space and drive name from the right, the
    // selection summary in the room between.
    const int height = FInfoBar1->height() - 1;
    auto place = [height](TKVLabel *Label, int Left) {
        Label->move(Left, qMax(0, (height - Label->height()) / 2));
        return Left + Label->width();
    };
    int left = place(FFolderInfoLabel, 2);
    left = place(FHiddenLabel, left + 1);
    int right = FInfoBar1->width() - 2;
    // Labels hidden in the bar take no room, so the selection summary widens into their space.
    if (FDriveFreeLabel->isVisibleTo(FInfoBar1)) {
        right -= FDriveFreeLabel->width();
        place(FDriveFreeLabel, right);
    }
    if (FDriveNameLabel->isVisibleTo(FInfoBar1)) {
        right -= FDriveNameLabel->width();
        place(FDriveNameLabel, right);
    }
    FSelInfoLabel->setGeometry(left + 2, 0, qMax(0, right - left - 4), height);
}

void TKorvabineView::ApplyInfoBar1Skin(TKVFileSkin *Skin)
{
    if (!FInfoBar1) return;
    FInfoBar1->SetColor(PaneSkinColor(Skin, "lfolderback", 0));
    const QColor text = PaneSkinColor(Skin, "lfoldertext", 0xC0C0C0);
    for (TKVLabel *label : {FFolderInfoLabel, FDriveNameLabel, FDriveFreeLabel})
        label->SetFontColor(text);
    // The raw text value is read so that a skin without "lselinfotext" gives the selection the
    // folder text colour, not the plain default.
    const quint32 textValue = Skin ? Skin->GetColor(QStringLiteral("lfoldertext"), 0xC0C0C0) : 0xC0C0C0;
    FSelInfoLabel->SetFontColor(PaneSkinColor(Skin, "lselinfotext", textValue));
    // Draws the selection summary on the bar's own colour.
    FSelInfoLabel->SetColor(FInfoBar1->Color());
}

void TKorvabineView::FolderInfoClick()
{
    // Properties of the shown folder, or below, of its volume root; both do nothing outside the
    // local mode.
    if (GetViewMode() == vmLocal) KVShowPropertiesDialog(window(), {GetPath()});
}

void TKorvabineView::DriveInfoClick()
{
    if (GetViewMode() == vmLocal) KVShowPropertiesDialog(window(), {pruvoShell::RootPath(GetPath())});
}

void TKorvabineView::UpdateDriveInfo()
{
    // Skipped while items are selected, while the bar is hidden, without an enumerator, and
    // outside the local mode; the labels then keep their last text.
    if (!FInfoBar1 || FListView->GetSelCount() > 0 || !FAdapter->Enumerator || GetViewMode() != vmLocal)
        return;
    const QString root = pruvoShell::RootPath(GetPath());
    if (root.isEmpty()) return;
    // Built for the root of the shown folder, with the sizes the labels show.
    const pruvoShell::TKVDriveInfo drive(root, true);
    const QString name = KVPaneTexts::DriveNameText(drive);
    const QString longText =
        KVPaneTexts::DiskInfoLong(drive.FreeSize, drive.TotalSize, FListView->TextLocale());
    FDriveNameLabel->SetCaption(name);
    // With no total size, the tooltips are cleared too, not only the short text.
    const QString hint = drive.TotalSize == 0 ? QString() : FDriveFreeLabel->GetTextOnly(longText);
    FDriveFreeLabel->setToolTip(hint);
    FDriveNameLabel->setToolTip(hint);
    // A skin without the key (or none chosen) keeps the figures readable, as every other bar colour.
    const QString colour =
        KVPaneTexts::RGBText(KZSkin ? KZSkin->GetColor(QStringLiteral("ldisksubtext1"), 0xC0C0C0) : 0xC0C0C0);
    // A file system without a size (/proc, a mount that cannot be asked) has no free space to show.
    const QString shortText =
        drive.TotalSize == 0 ? QString()
                             : KVPaneTexts::DiskInfoShort(drive.FreeSize, colour, FListView->TextLocale());
    // The room left for the name is the bar minus the hidden mark, the folder summary, the
    // free-space text and an 18 px margin. Example: 400 - 20 - 150 - 90 - 18 = 122, so a name 130
    // px wide is cleared.
    const int room = FInfoBar1->width() - FHiddenLabel->width() - FFolderInfoLabel->width() -
                     FDriveFreeLabel->TextWidth(shortText) - 18;
    // On a narrow bar the drive name gives way; the free space stays.
    if (FDriveNameLabel->TextWidth(name) >= room) FDriveNameLabel->SetCaption(QString());
    FDriveFreeLabel->SetCaption(shortText);
    LayoutInfoBar1();
}

// --- file information bar ---

void TKorvabineView::ShowInfoBar2(bool Show, bool TwoLines)
{
    // Unlike the other bars, a repeated show is not ignored: with the bar already there, only its
    // height changes between one and two lines.
    if (!Show) {
        if (!FInfoBar2) return;
        delete FInfoBar2;
        FInfoBar2 = nullptr;
        FFileInfoLabel = FExtInfoLabel = nullptr;
        RebuildLayout();
        return;
    }
    if (!FInfoBar2) {
        FInfoBar2 = new TKVPaintPanel(FFrame);
        FInfoBar2->SetCustomDraw(true);
        FInfoBar2->SetBevelOuter(bvNone);
        FFileInfoLabel = new TKVLabel(FInfoBar2);
        FFileInfoLabel->SetTransparent(true);
        FFileInfoLabel->SetAutoSize(false);
        // The labels are given a fixed 4000 px width so long texts are clipped by the bar, not by
        // the label. The second line at y 22 is visible only at the 40 px height.
        FFileInfoLabel->setGeometry(6, 3, 4000, 14);
        FExtInfoLabel = new TKVLabel(FInfoBar2);
        FExtInfoLabel->SetTransparent(true);
        FExtInfoLabel->SetAutoSize(false);
        FExtInfoLabel->setGeometry(6, 22, 4000, 14);
        FExtInfoLabel->setCursor(Qt::PointingHandCursor);
        FExtInfoLabel->OnClick = [this](QObject *) { ExtInfoClick(); };
        ApplyInfoBar2Skin(KZSkin);
        // Filled at once from the focused item; otherwise the bar would stay blank until the
        // cursor moves.
        if (TKVFileItem *item = FListView->GetItemFocused()) UpdateFileInfo(item);
        RebuildLayout();
    }
    FInfoBar2->setFixedHeight(TwoLines ? 40 : 20);
}

void TKorvabineView::ApplyInfoBar2Skin(TKVFileSkin *Skin)
{
    if (!FInfoBar2) return;
    FInfoBar2->SetColor(PaneSkinColor(Skin, "lfileback", 0));
    const QColor text = PaneSkinColor(Skin, "lfiletext", 0);
    FFileInfoLabel->SetFontColor(text);
    FExtInfoLabel->SetFontColor(text);
}

void TKorvabineView::UpdateFileInfo(TKVFileItem *Item)
{
    if (!FInfoBar2 || !Item) return;
    FFileInfoLabel->SetCaption(
        KVPaneTexts::FileInfoText(*Item, GetViewMode() == vmRemote, FListView->TextLocale()));
    // The extension line is cleared each time the focused file changes.
    FExtInfoLabel->SetCaption(QString());
}

void TKorvabineView::ExtInfoClick()
{
    const TKVFileItem *item = FListView->GetItemFocused();
    // Only plain files have an extension page. An empty URL, or an unset OpenUrl hook, makes the
    // click do nothing.
    if (!item || item->ItemType != fitFile) return;
    const QString url = KVPaneTexts::ExtInfoUrl(ExtInfoBaseUrl, item->Ext());
    if (!url.isEmpty() && OpenUrl) OpenUrl(url);
}

// --- remote log ---

void TKorvabineView::ShowFTPLog(bool Show)
{
    if (Show == (FLogList != nullptr)) return;
    // Moving the frame to its new parent hides it for a moment, which sends the keyboard focus to
    // the other pane: the pane that had it keeps it.
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && !FFrame->isAncestorOf(focus)) focus = nullptr;
    // The guard runs on both return paths, after the reparenting is done.
    const auto keepFocus = qScopeGuard([&focus] {
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    });
    if (!Show) {
        // The frame is moved back to the pane before the splitter is deleted, since deleting the
        // splitter would also delete its child, the frame. setParent hides a widget, hence the
        // explicit show at the end.
        FPaneLayout->removeWidget(FLogSplitter);
        FFrame->setParent(this);
        delete FLogSplitter; // the log with it
        FLogSplitter = nullptr;
        FLogList = nullptr;
        RebuildLayout();
        FFrame->show();
        return;
    }
    // The frame goes on top and the log below. The log cannot take the keyboard focus, so keys
    // stay with the list. Stretch factor 1 gives the frame any extra height. The first split gives
    // the log 60 px: a 500 px pane gives 440 and 60.
    FLogSplitter = new QSplitter(Qt::Vertical, this);
    FLogSplitter->setChildrenCollapsible(false);
    FLogSplitter->addWidget(FFrame);
    FLogList = new QListWidget(FLogSplitter);
    FLogList->setFocusPolicy(Qt::NoFocus);
    FLogList->setMinimumHeight(30);
    QPalette palette = FLogList->palette();
    palette.setColor(QPalette::Base, PaneSkinColor(KZSkin, "ftplogback", 0));
    palette.setColor(QPalette::Text, PaneSkinColor(KZSkin, "ftplogtext", 0xC0C0C0));
    FLogList->setPalette(palette);
    FLogSplitter->addWidget(FLogList);
    FLogSplitter->setStretchFactor(0, 1);
    FLogSplitter->setSizes({qMax(0, height() - 60), 60});
    RebuildLayout();
}

// --- folder summary, path and active tab ---

void TKorvabineView::UpdateFolderInfo()
{
    // Does nothing before the list and the adapter exist.
    if (!FListView || !FAdapter) return;
    const TKVFileList *list = FListView->FileList();
    if (FInfoBar1) {
        // Without a skin the figures take the bar's own text colour.
        const QString colour = KVPaneTexts::RGBText(
            KZSkin ? KZSkin->GetColor(QStringLiteral("lfoldersubtext1"), 0xC0C0C0) : 0xC0C0C0);
        // ".." is no folder of this one.
        // One walk: a folder being read in steps asks again at every step.
        const TKVFileList::TTotals totals = list->Totals();
        // The way up always sorts first.
        const bool up = list->Count() > 0 && list->GetItems(0)->FileNameIs(QStringLiteral(".."));
        // Five folders counted, including "..", show as 4.
        const int folders = totals.Folders - (up ? 1 : 0);
        FFolderInfoLabel->SetCaption(KVPaneTexts::FolderInfoText(folders, totals.Files, totals.FileBytes,
                                                                 colour, FListView->TextLocale()));
        LayoutInfoBar1();
    }
    const TKVViewMode mode = GetViewMode();
    QString display, header;
    TKVPaneSite site;
    if (mode == vmRemote) {
        if (auto *remote = dynamic_cast<IKVRemoteSource *>(FAdapter->FTPEnumerator()))
            site = remote->CurrentSite();
        // A remote pane shows "/" plus the host before the server path. An archive shows its file
        // name alone at its root, otherwise the entry path joined to it.
        display = QLatin1Char('/') + site.Host + GetPath();
        header = KVLoadStr(QStringLiteral("FTP"), QStringLiteral("FTP"));
    } else if (mode == vmArchive) {
        QString arcFile;
        if (auto *archive = dynamic_cast<IKVArchiveSource *>(FAdapter->ArchiveEnumerator()))
            arcFile = archive->GetArcFileName();
        display = GetPath().isEmpty() ? arcFile : KVPaneRules::JoinEntryPath(arcFile, GetPath());
        header = KVLoadStr(QStringLiteral("ARCHIVE"), QStringLiteral("Archive"));
    } else {
        display = GetPath();
        header = KVLoadStr(QStringLiteral("MYCOMPUTER"), QStringLiteral("My Computer"));
    }
    if (FPathLabel) {
        FPathLabel->SetPath(display, mode == vmRemote ? pkRemote : pkLocal);
        FPathLabel->SetHeaderText(header);
    }
    // Rewritten only when tabs are in use and one is active. The click handler is moved out and
    // then explicitly cleared, because a moved-from std::function need not be empty.
    if (KZSetting && KZSetting->usetab && FTabSet && FTabSet->TabIndex() >= 0) {
        // Detached meanwhile: rewriting the active line never navigates.
        auto onClick = std::move(FTabSet->OnClickTab);
        FTabSet->OnClickTab = nullptr;
        const int index = FTabSet->TabIndex();
        TKVTab tab = FTabSet->Tab(index);
        if (mode == vmRemote) {
            // An existing site record is reused or a new one made, then overwritten with the
            // current site and folder, so a later TabClickTab reconnects there.
            auto record = std::static_pointer_cast<TKVPaneSite>(tab.Object);
            if (!record) record = std::make_shared<TKVPaneSite>();
            *record = site;
            record->RemoteFolder = GetPath();
            const QString scheme = site.ServerType.compare(QLatin1String("SFTP"), Qt::CaseInsensitive) == 0
                                       ? QStringLiteral("sftp:/")
                                       : QStringLiteral("ftp:/");
            tab.Path = scheme + display;
            tab.Caption = KVPaneRules::TabLine(display).section(QLatin1Char('\t'), 0, 0);
            tab.Object = record;
        } else {
            const QString line = KVPaneRules::TabLine(display);
            tab.Caption = line.section(QLatin1Char('\t'), 0, 0);
            tab.Path = display;
            // Local tabs drop any site record, so TabSite returns null for them.
            tab.Object.reset();
        }
        FTabSet->SetTab(index, tab);
        FTabSet->OnClickTab = std::move(onClick);
    }
    // Refreshes the drive labels last, after the folder summary.
    UpdateDriveInfo();
}
