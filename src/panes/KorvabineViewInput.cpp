// The pane's keys, mouse menus, opening of entries, the selection handed to commands, dragging out
// and drops in.

#include "panes/KorvabineView.h"
#include "panes/tree/KVShellTreeView.h"

#include <QSplitter>

#include "controls/KVTabSet.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formMsgBox.h"
#include "panes/KVMainWindowIntf.h"
#include "panes/KVPaneRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVDropTarget.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellContextMenu.h"
#include "shell/KVShellUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSoundEffect>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUrl>
#include <unistd.h>

using namespace Kvfilelistview;
using Korvabine::KZSetting;

// --- keys ---

bool TKorvabineView::ListViewKeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // Alt and Ctrl switch the function key bar to their layout before any other check, so the bar
    // changes even while Meta blocks the pane's keys; ListViewKeyUp sets it back to normal on
    // release.
    if (Key == Qt::Key_Alt) FMainForm->SetFuncKeyBar(fbmAlt);
    if (Key == Qt::Key_Control) FMainForm->SetFuncKeyBar(fbmCtrl);
    // Meta is the Windows key of other keyboards: while it is held the pane's keys stay off.
    if (Shift & Qt::MetaModifier) return false;
    // KVPaneRules::KeyAction picks the action from this context. Without a tab set the count is 0
    // and the index -1. Without settings, tabs count as unused.
    KVPaneRules::TKeyContext context;
    context.ViewMode = GetViewMode();
    context.SearchEmpty = FListView->SearchText().isEmpty();
    context.UseTab = KZSetting && KZSetting->usetab;
    context.TabCount = FTabSet ? FTabSet->Count() : 0;
    context.TabIndex = FTabSet ? FTabSet->TabIndex() : -1;
    const KVPaneRules::TKeyResult result = KVPaneRules::KeyAction(Key, Shift, context);
    switch (result.Action) {
    case KVPaneRules::kaEscape:
        if (FSound) FSound->stop();
        // First it stops a folder still being read; the entries read so far stay.
        if (FAdapter->Enumerator && FAdapter->Enumerator->Reading()) {
            FAdapter->Enumerator->StopReading();
            break;
        }
        // EscapeAction chooses from archive mode and the esckey setting. Without settings it gets
        // 0.
        switch (KVPaneRules::EscapeAction(FAdapter->Mode() == amArchive, KZSetting ? KZSetting->esckey : 0)) {
        case KVPaneRules::eaLeaveArchive:
            LeaveArchive();
            break;
        case KVPaneRules::eaMinimize:
            FMainForm->Minimize();
            break;
        case KVPaneRules::eaClose:
            FMainForm->Close();
            break;
        case KVPaneRules::eaCommandLine:
            FMainForm->miCommandLineClick();
            break;
        case KVPaneRules::eaClearSelection:
            FListView->ClearSelection();
            break;
        case KVPaneRules::eaUp:
            // LeaveUnconnected is tried first, and the pane climbs to its parent only when that
            // returns false.
            if (!LeaveUnconnected()) GoToParent();
            break;
        default:
            break;
        }
        break;
    case KVPaneRules::kaFuncKey:
        FMainForm->FuncExecFuncKey(result.Arg);
        break;
    case KVPaneRules::kaPeriod:
        // At an archive's root the period key leaves the archive for the folder holding it.
        // Anywhere else it behaves like the Escape key's climbing up.
        if (GetViewMode() == vmArchive && FAdapter->Enumerator && FAdapter->Enumerator->IsRoot())
            LeaveArchive();
        else if (!LeaveUnconnected())
            GoToParent();
        break;
    case KVPaneRules::kaFavorite:
        GoToFavorites(result.Arg);
        break;
    case KVPaneRules::kaDrive: {
        // The first drive whose upper-cased letter matches result.Arg is opened. If none matches,
        // the pane stays where it is. The inner break leaves only the loop.
        if (!Korvabine::KVDriveList) break;
        for (int i = 0; i < Korvabine::KVDriveList->GetCount(); ++i) {
            const pruvoShell::TKVDriveInfo *drive = Korvabine::KVDriveList->GetItems(i);
            if (drive->Letter().toUpper() == QChar(result.Arg)) {
                GoToDrive(drive->Root);
                break;
            }
        }
        break;
    }
    case KVPaneRules::kaPreviousTab:
    case KVPaneRules::kaNextTab:
        // The rules have already worked out the new index from the tab count and current index in
        // the context.
        FTabSet->SetTabIndex(result.Arg);
        break;
    default:
        break;
    }
    // Any recognised action reports the key as handled, even one that did nothing, such as a drive
    // letter with no drive.
    return result.Action != KVPaneRules::kaNone;
}

void TKorvabineView::ListViewKeyUp(int &Key, Qt::KeyboardModifiers)
{
    if (Key == Qt::Key_Control || Key == Qt::Key_Alt) FMainForm->SetFuncKeyBar(fbmNormal);
    // Key is taken by reference, so setting it to 0 leaves the caller with no key to pass on after
    // an Alt release.
    if (Key == Qt::Key_Alt) Key = 0;
}

// --- mouse ---

void TKorvabineView::ListViewMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y)
{
    // The press position is kept for every button. ListViewMouseMove measures the drag distance
    // from it and sets it to (-1,-1) once a drag starts.
    FMouseDownPos = QPoint(X, Y);
    // Only a left press made while the right button is already held opens a menu here. Every other
    // press just records its position.
    if (Button != Qt::LeftButton || !(QGuiApplication::mouseButtons() & Qt::RightButton)) return;
    const TKVFileItem *focused = FListView->GetItemFocused();
    // The main popup is used when explorermenu is on and there is a selection or a focused entry
    // that is not a drive. Otherwise the shell context menu opens.
    const bool useMain = KZSetting && KZSetting->explorermenu &&
                         (FListView->GetSelCount() > 0 || (focused && focused->ItemType != fitDrive));
    if (useMain) {
        if (QMenu *menu = FMainForm->MainPopupMenu()) PopupMenuAt(menu, FListView->mapToGlobal(QPoint(X, Y)));
    } else {
        PopupSHContextMenu(X, Y);
    }
}

void TKorvabineView::ListViewContextPopup(const QPoint &MousePos)
{
    const TKVFileItem *focused = FListView->GetItemFocused();
    if (!focused || !Caps().LocalFiles) return;
    QPoint point;
    // (-1,-1) stands for a menu asked for without the mouse. The menu then opens at the
    // bottom-left of the focused item's rectangle, and a lone focused ".." gets no menu.
    if (MousePos == QPoint(-1, -1)) {
        if (FListView->GetSelCount() == 0 && focused->GetFileName() == QLatin1String("..")) return;
        point = FListView->GetItemRect(focused).bottomLeft();
    } else {
        // A right click on empty space opens nothing.
        if (!FListView->GetItemAt(MousePos.x(), MousePos.y())) return;
        point = MousePos;
    }
    // Unlike ListViewMouseDown, where explorermenu selects the main popup, here it selects the
    // shell menu. A focused drive with nothing selected also always gets the shell menu.
    const bool shellMenu = (KZSetting && KZSetting->explorermenu) ||
                           (FListView->GetSelCount() == 0 && focused->ItemType == fitDrive);
    if (shellMenu)
        PopupSHContextMenu(point.x(), point.y());
    else if (QMenu *menu = FMainForm->MainPopupMenu())
        PopupMenuAt(menu, FListView->mapToGlobal(point));
}

void TKorvabineView::PopupSHContextMenu(int X, int Y)
{
    const TKVFileItem *focused = FListView->GetItemFocused();
    if (!focused || !Caps().LocalFiles) return;
    const QPoint screen = FListView->mapToGlobal(QPoint(X, Y));
    if (FListView->GetSelCount() == 0 && focused->ItemType == fitDrive) {
        // A drive with no drive info falls back to the pane's own path.
        DisplayContextMenu(FListView, focused->DriveInfo() ? focused->DriveInfo()->Root : GetPath(), screen);
        return;
    }
    TKVWorkingFileList local;
    // The shared FWorkingFiles is reused when present, otherwise a list local to this call. Bare
    // names are asked for (NamesOnly true), so the folder is passed separately. With nothing to
    // act on, no menu opens.
    TKVWorkingFileList *list = FWorkingFiles ? FWorkingFiles : &local;
    if (GetWorkingFiles(list, false, true, false) == 0) return;
    DisplayContextMenu(FListView, GetPath(), list->Files.Texts(), screen);
}

// --- opening entries ---

void TKorvabineView::LeaveArchive()
{
    QString name;
    // The archive's bare file name is read while the archive source is still active and handed to
    // RefreshList after the switch.
    if (auto *archive = dynamic_cast<IKVArchiveSource *>(FAdapter->ArchiveEnumerator()))
        name = QFileInfo(archive->GetArcFileName()).fileName();
    FAdapter->SetMode(amFileSystem);
    // SetMode can refuse the switch. The list is then left untouched.
    if (FAdapter->Mode() != amFileSystem) return;
    RefreshList(false, false, name);
}

void TKorvabineView::ListViewExecute(TKVFileItem *Item)
{
    if (!Item) return;
    const TKVViewMode mode = GetViewMode();
    const QString name = Item->GetFileName();
    KVPaneRules::TOpenEntry entry;
    entry.Kind = Item->ItemType;
    entry.ViewMode = mode;
    entry.Name = name;
    // An empty path in archive mode is the archive's root.
    entry.AtArchiveRoot = mode == vmArchive && GetPath().isEmpty();
    entry.UseExtArc = KZSetting && KZSetting->useextarc;
    // With no settings, sound files play.
    entry.PlayWav = !KZSetting || KZSetting->playwav;
    const QString file = KVPaneRules::JoinEntryPath(GetPath(), name);
    // Archive and link checks run only for plain files in a local folder. Other entries keep
    // TOpenEntry's defaults for IsArchive and LinkToFolder.
    if (mode == vmLocal && Item->ItemType == fitFile) {
        // KVArchiveTypeOf may be null. A non-zero type marks the file as an archive.
        entry.IsArchive = KVArchiveTypeOf && KVArchiveTypeOf(file) != 0;
        // Both a non-empty shortcut target and FolderExists on the entry's own path are needed.
        entry.LinkToFolder = !GetShortcutTarget(file).isEmpty() && pruvoShell::FolderExists(file);
    }
    switch (KVPaneRules::OpenEntryAction(entry)) {
    case KVPaneRules::oaEnter:
        // The adapter gets the bare name. If it refuses, LeaveFolderIfRefused decides what happens
        // next.
        if (!FAdapter->SetPath(name)) LeaveFolderIfRefused();
        break;
    case KVPaneRules::oaLeaveArchive:
        LeaveArchive();
        break;
    case KVPaneRules::oaOpenArchive: {
        // The pane's folder becomes the process's working directory. A failure is ignored.
        [[maybe_unused]] const int rc = ::chdir(KVEncodeName(GetPath()).constData());
        const QString folder = GetPath();
        FAdapter->SetMode(amArchive);
        // If the adapter refuses archive mode, nothing else is done.
        if (FAdapter->Mode() != amArchive) break;
        TKVFileListEnumerator *source = FAdapter->ArchiveEnumerator();
        auto *archive = dynamic_cast<IKVArchiveSource *>(source);
        // An archive enumerator that is not an IKVArchiveSource puts the pane back into
        // file-system mode.
        if (!archive) {
            FAdapter->SetMode(amFileSystem);
            break;
        }
        // Installed before SetArcFileName, so any password request made while the archive opens is
        // answered by the main form.
        source->OnGetPassword = [this](void *Sender, const QString &Archive, QByteArray &Password,
                                       bool &Cancel) {
            FMainForm->ArcGetPassword(Sender, Archive, Password, Cancel);
        };
        archive->SetArcFileName(file);
        if (archive->ArchiveLastError() > 0) {
            // The pane stays in its folder; the archive source said what went wrong.
            FAdapter->SetMode(amFileSystem);
            Q_UNUSED(folder);
        } else {
            // An empty path opens the archive at its root.
            FAdapter->SetPath(QString());
        }
        break;
    }
    case KVPaneRules::oaFollowLink:
        FAdapter->SetPath(GetShortcutTarget(file));
        break;
    case KVPaneRules::oaPlaySound:
        // The sound object is made once and parented to the view. Each new sound stops the one
        // before, and Escape stops it too.
        if (!FSound) FSound = new QSoundEffect(this);
        FSound->stop();
        FSound->setSource(QUrl::fromLocalFile(file));
        FSound->play();
        break;
    case KVPaneRules::oaExecute: {
        // The pane's folder is made the working directory before the file is opened. Only files
        // IsProgramFile accepts go into the run history.
        [[maybe_unused]] const int rc = ::chdir(KVEncodeName(GetPath()).constData());
        if (KZSetting && pruvoShell::IsProgramFile(file)) KZSetting->AddExeHistory(file);
        if (OpenFile) OpenFile(file);
        break;
    }
    case KVPaneRules::oaExtract: {
        auto *archive = dynamic_cast<IKVArchiveSource *>(FAdapter->ArchiveEnumerator());
        if (!archive) break;
        const QString inner = KVPaneRules::JoinEntryPath(GetPath(), name);
        const QString scratch = Korvabine::GetTempDirForProgram();
        // With no scratch folder nothing is extracted.
        if (scratch.isEmpty()) break;
        int answer = 6; // overwrite, for every file: an older copy is replaced without asking
        // Extraction keeps the window responsive: the pane may be gone when it returns.
        const QPointer<TKorvabineView> self(this);
        FMainForm->ExtractArchive(archive->GetArcFileName(), scratch, {inner}, answer, 4);
        // If the pane was destroyed during extraction, no member is touched.
        if (!self) return;
        // Opened only when what was written lies inside the scratch folder.
        const QString extracted = KVPaneRules::ResolveInside(scratch, inner);
        // ResolveInside gives an empty string for a path outside the scratch folder, and then
        // nothing opens.
        if (!extracted.isEmpty() && OpenFile) OpenFile(extracted);
        break;
    }
    case KVPaneRules::oaDrive: {
        // A drive item without drive info does nothing.
        const QString root = Item->DriveInfo() ? Item->DriveInfo()->Root : QString();
        if (!root.isEmpty()) GoToDrive(root);
        break;
    }
    case KVPaneRules::oaNothing:
        break;
    }
}

// --- selection for commands ---

int TKorvabineView::GetWorkingFiles(TKVWorkingFileList *List, bool FocusedOnly, bool NamesOnly,
                                    bool WithItems)
{
    // In these early returns List keeps whatever it held before. Only a call that reaches Clear
    // replaces its contents.
    if (!FListView || !List) return 0;
    const TKVFileItem *focused = FListView->GetItemFocused();
    if (FListView->GetSelCount() == 0 && !focused) return 0;
    List->Files.Clear();
    auto add = [&](const QString &Name, TKVFileItem *Item) {
        // Joined as text: QDir takes a name beginning with ":" for a resource and drops the folder.
        const QString text = NamesOnly ? Name : KVPaneRules::JoinEntryPath(GetPath(), Name);
        // The item pointer is stored only when WithItems is set, otherwise nullptr.
        List->Files.Add(text, WithItems ? Item : nullptr);
    };
    // The selection wins unless FocusedOnly is set. FocusedOnly uses the focused entry even when
    // others are selected.
    if (!FocusedOnly && FListView->GetSelCount() > 0) {
        const TKVSelectedFiles *selection = FListView->SelectedFiles();
        for (int i = 0; i < selection->GetCount(); ++i)
            add(selection->GetNames(i), selection->GetItems(i));
    } else if (focused && focused->GetFileName() != QLatin1String("..") &&
               (focused->ItemType == fitFolder || focused->ItemType == fitFile)) {
        add(focused->GetFileName(), const_cast<TKVFileItem *>(focused));
    }
    return List->Files.Count();
}

// --- dragging out ---

void TKorvabineView::ListViewMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // A drag needs the left or right button held and a recorded press. (-1,-1) means none.
    if (!(Buttons & (Qt::LeftButton | Qt::RightButton)) || FMouseDownPos == QPoint(-1, -1)) return;
    if (FListView->GetSelAreaAt(FMouseDownPos.x(), FMouseDownPos.y())) return;
    // The pointer must move more than 8 pixels on one axis. From (100,100), moving to (108,95)
    // starts nothing, while (109,100) does.
    if (qAbs(X - FMouseDownPos.x()) <= 8 && qAbs(Y - FMouseDownPos.y()) <= 8) return;
    const QPoint start = FMouseDownPos;
    // Cleared before the checks below, so one press starts at most one drag, and a refused drag
    // waits for the next press.
    FMouseDownPos = QPoint(-1, -1);
    if (!Caps().LocalFiles || !FDropSource || !FWorkingFiles) return;
    const TKVFileItem *under = FListView->GetItemAt(start.x(), start.y());
    // With nothing selected, a press off any item or on ".." drags nothing.
    if (FListView->GetSelCount() == 0 && (!under || under->GetFileName() == QLatin1String(".."))) return;
    const TKVFileItem *focused = FListView->GetItemFocused();
    const bool driveOnly = FListView->GetSelCount() == 0 && focused && focused->ItemType == fitDrive;
    FDropSource->DragTypes =
        TDragTypes(KVPaneRules::DragTypesFor(Buttons & Qt::RightButton, driveOnly, Shift));
    // Full paths are gathered here (NamesOnly false), since the drop side works on whole paths.
    GetWorkingFiles(FWorkingFiles, false, false, false);
    FDropSource->Files = FWorkingFiles->Files.Texts();
    FDropSource->SetImage(KVDragImage(*FListView, FDropSource->Files));
    FDropSource->SetShowImage(true);
    const int result = FDropSource->Execute(FListView);
    if (result < 3 && FListView->GetSelCount() > 0) FListView->ClearSelection();
}

QImage KVDragImage(TKVCustomFileListView &List, const QStringList &Files)
{
    const int count = int(Files.size());
    // An empty list gives a null image.
    if (count == 0) return {};
    const QString header = KVPaneTexts::DragHeader(count);
    // The header counts every file but at most 15 names are drawn. With 40 files the header is for
    // 40 and there are 15 rows.
    const int shown = qMin(count, 15);
    QFont bold = List.font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold), metrics(List.font());
    // Rows are at least 18 pixels high.
    const int row = qMax(18, boldMetrics.height() + 2);
    int width = boldMetrics.horizontalAdvance(header);
    for (int j = 0; j < shown; ++j)
        width = qMax(width, metrics.horizontalAdvance(QFileInfo(Files[j]).fileName()));
    // 22 pixels cover the names' left inset of 20 plus a 2-pixel right margin.
    width += 22;
    // One header row plus the name rows, plus 4. With 18-pixel rows and 15 names this is 18*16+4 =
    // 292.
    const int height = row * (shown + 1) + 4;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    // The black fill left outside this inner rectangle forms a 1-pixel border.
    painter.fillRect(QRect(1, 1, width - 2, height - 2), QColor(0x3C, 0x3C, 0x3C));
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.setFont(bold);
    painter.drawText(QRect(4, 2, width - 8, row - 2), Qt::AlignLeft | Qt::AlignVCenter, header);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawLine(4, row, width - 4, row);
    painter.setFont(List.font());
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    for (int j = 0; j < shown; ++j) {
        const QString name = QFileInfo(Files[j]).fileName();
        painter.drawText(QRect(20, (j + 1) * row + 3, width - 22, row - 2), Qt::AlignLeft | Qt::AlignVCenter,
                         name);
        // Icons are looked up by bare name in the list's current files. A name not found there is
        // drawn without an icon.
        const int index = List.FileList()->Find(name);
        if (index >= 0 && List.Images)
            List.Images->DrawIcon(painter, 0, 2, (j + 1) * row + 1, *List.FileList()->GetItems(index), false,
                                  false);
    }
    return image;
}

// --- drops ---

void TKorvabineView::DropTargetEnter(TKVShiftState Shift, QPoint &, quint32 &)
{
    DropEnterWith(FDropTarget->Files, Shift);
}

void TKorvabineView::DropEnterWith(const QStringList &Files, TKVShiftState Shift)
{
    // A right-button drag is remembered so the drop opens a menu instead of acting.
    FDropRightButton = Shift & KVShift::Right;
    FDropFromManyFolders = false;
    // A new drag starts from the pane's folder, never from the last drag's target.
    FDropTargetPath = GetPath();
    FDropSourcePath.clear();
    const QStringList &files = Files;
    // With no files the source path stays empty and the drag counts as coming from one folder.
    if (files.isEmpty()) return;
    FDropSourcePath = QFileInfo(files.first()).absolutePath();
    // Every file's folder is compared with the first file's. One difference marks the drag as
    // coming from many folders.
    for (const QString &file : files)
        if (QFileInfo(file).absolutePath() != FDropSourcePath) {
            FDropFromManyFolders = true;
            break;
        }
}

void TKorvabineView::DropTargetDragOver(TKVShiftState, QPoint &Point, quint32 &)
{
    TKVFileItem *item = FListView->GetItemAt(Point.x(), Point.y());
    if (item && item->ItemType == fitFolder) {
        // A selected folder is being dragged: it is never its own target.
        if (FListView->GetSelCount() > 0 && item->Selected()) return;
        // The folder under the pointer is highlighted and becomes the drop target, with its path
        // cleaned.
        FListView->SetDropTargetIndex(FListView->FileList()->IndexOf(item));
        FDropTargetPath = QDir::cleanPath(KVPaneRules::JoinEntryPath(GetPath(), item->GetFileName()));
        return;
    }
    // Anywhere else, the target is the pane's own folder and no entry is highlighted.
    FDropTargetPath = GetPath();
    FListView->SetDropTargetIndex(-1);
}

void TKorvabineView::DropTargetGetDropEffect(TKVShiftState Shift, QPoint &Point, quint32 &Effect)
{
    KVPaneRules::TDropState state{FDropRightButton, FDropFromManyFolders, FDropSourcePath,
                                  FDropTargetPath.isEmpty() ? GetPath() : FDropTargetPath};
    const bool local = Caps().LocalFiles;
    // Decided against the folder dropped on: a folder in the list may be another file system's mount point.
    const bool sameDevice = local && KVPaneRules::SameDevice(FDropSourcePath, state.TargetPath);
    // Non-local panes pass sameDevice false. The pointer's height and the list's height go to the
    // rules together.
    Effect = KVPaneRules::DropEffect(state, Shift, Effect, local, sameDevice, Point.y(), FListView->height());
}

void TKorvabineView::DropTargetDrop(TKVShiftState, QPoint &Point, quint32 &Effect)
{
    // Panes without local files ignore drops.
    if (!Caps().LocalFiles) return;
    if (FDropRightButton) {
        if (QMenu *menu = FMainForm->DropMenu()) {
            // The list passes 0 here, where the tree's drop passes 1.
            FMainForm->SetPopupComponent(menu, this, 0);
            PopupMenuAt(menu, FListView->mapToGlobal(Point));
        }
    } else {
        // A left-button drop acts at once on the target chosen during drag-over.
        DropAction(Effect, FDropTargetPath, false, false);
    }
    // The highlight is cleared whichever way the drop went.
    FListView->SetDropTargetIndex(-1);
}

void TKorvabineView::DropTargetLeave()
{
    FListView->SetDropTargetIndex(-1);
}

void TKorvabineView::DropAction(quint32 Effect, const QString &Target, bool Confirmed, bool FromFolderView)
{
    TKVDropFileTarget *target = FromFolderView ? FFolderViewDropTarget : FDropTarget;
    // If the target folder is missing, nothing happens and change notification is never turned
    // off.
    if (Target.isEmpty() || !pruvoShell::FolderExists(Target) || !target) return;
    // Change notification stays off during the operation. The scope guard turns it back on and
    // clears the drop data on every way out, unless the pane is gone.
    FChangeNotify->SetActive(false);
    // The question below runs an event loop: the pane may be gone when it returns.
    const QPointer<TKorvabineView> self(this);
    auto done = qScopeGuard([&] {
        if (!self) return;
        target->ClearData();
        FChangeNotify->SetActive(true);
    });
    // The file names are copied first, because the guard clears the target's data at the end.
    const QStringList files = target->Files;
    if (Effect & (KVDropEffect::Copy | KVDropEffect::Move)) {
        // It is a move only when the Copy bit is absent, so Copy|Move gives a copy.
        const bool move = !(Effect & KVDropEffect::Copy);
        if (!Confirmed && KZSetting && KZSetting->confirmdrop) {
            const int answer = Korvabine::KVMessageBox(
                Korvabine::KVLoadStr(QStringLiteral("DRAGDROP"), QStringLiteral("Drag and Drop")), QString(),
                KVPaneTexts::DropConfirmText(move, int(files.size())), MB_YESNO | MB_ICONQUESTION);
            // A No answer, or a pane destroyed while the question was open, ends the drop without
            // copying.
            if (!self || answer != IDYES) return;
        }
        FMainForm->FuncCopyTo(-1, files, Target, move);
    } else if (Effect & KVDropEffect::Link) {
        // Links are refused inside the trash.
        if (Korvabine::KVRefuseEntryInTrash(window(), Target)) return;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // A non-zero return is treated as an error code.
            const quint32 error = CreateShortcut(files.at(i), Target);
            // Each failure is told; with more links to come the user may stop there.
            if (error != 0 &&
                (!Korvabine::ErrorMessage(error, QFileInfo(files.at(i)).fileName(), i + 1 < files.size()) ||
                 !self))
                break;
        }
        // After links the list is refreshed even if some failed. Copies and moves do not refresh
        // here.
        if (self) RefreshList(true, true, QString());
    }
}

// --- path tree beside the list ---

Kvshelltreeview::TKVShellTreeView *TKorvabineView::ShellTree() const
{
    // FFolderView is only ever given a TKVShellTreeView in this file.
    return static_cast<Kvshelltreeview::TKVShellTreeView *>(FFolderView);
}

void TKorvabineView::ShowFolderView(bool Show)
{
    if (!Show) {
        // A hidden tree is freed: the main window tells a shown tree by its existence.
        SetFolderViewDropNode(nullptr);
        delete FFolderViewDropTarget;
        FFolderViewDropTarget = nullptr;
        FFolderViewDropTimer = nullptr; // a child of the tree
        delete FFolderView;
        FFolderView = nullptr;
        return;
    }
    if (!FFolderView) {
        // The tree takes splitter slot 0 at a fixed size, and the list in slot 1 takes the
        // stretch.
        auto *tree = new Kvshelltreeview::TKVShellTreeView(FMiddle);
        FFolderView = tree;
        FMiddle->insertWidget(0, tree);
        FMiddle->setStretchFactor(0, 0);
        FMiddle->setStretchFactor(1, 1);
        // The width comes from this pane's setting, at least 40, or 120 without settings. The list
        // gets the rest, at least 100. In an 800-pixel splitter, 200 gives {200, 600}.
        const int width = KZSetting ? qMax(40, KZSetting->treewidth[size_t(FIndex)]) : 120;
        FMiddle->setSizes({width, qMax(100, FMiddle->width() - width)});
        // The width is saved only while the tree is visible.
        connect(FMiddle, &QSplitter::splitterMoved, tree, [this] {
            if (KZSetting && FFolderView && FFolderView->isVisible())
                KZSetting->treewidth[size_t(FIndex)] = FFolderView->width();
        });
        tree->SetUseShellImages(!KZSetting || KZSetting->tshowicon);
        tree->installEventFilter(this);
        tree->OnChange = [this](QObject *) { FolderViewChange(); };
        tree->OnKeyDown = [this](QObject *, QKeyEvent *Event, bool &Handled) {
            int key = Event->key();
            // Tree keys go through the list's key handling. A handled key is reported back as
            // consumed.
            Handled = ListViewKeyDown(key, Event->modifiers());
        };
        const bool hidden = KZSetting && KZSetting->showhidden[size_t(FIndex)];
        tree->SetObjectTypes(hidden ? Kvshelltreeview::otFolders | Kvshelltreeview::otHidden
                                    : Kvshelltreeview::TShellObjectTypes(Kvshelltreeview::otFolders));
        // A node held under a drag opens, and keeps opening while the pointer moves down into it.
        FFolderViewDropTimer = new QTimer(tree);
        // The timer repeats. Each tick expands whichever node is marked then, and a removed node
        // leaves an invalid index and is skipped.
        connect(FFolderViewDropTimer, &QTimer::timeout, tree, [this, tree] {
            if (FFolderViewDropNode.isValid())
                if (QTreeWidgetItem *node = tree->itemFromIndex(FFolderViewDropNode)) node->setExpanded(true);
        });
        FFolderViewDropTarget = new TKVDropFileTarget(this);
        // Data is fetched on enter so that Files is filled when OnEnter hands it to DropEnterWith.
        FFolderViewDropTarget->GetDataOnEnter = true;
        FFolderViewDropTarget->SetShowImage(true);
        FFolderViewDropTarget->DragTypes = DragTypeBit(dtCopy) | DragTypeBit(dtMove) | DragTypeBit(dtLink);
        FFolderViewDropTarget->OnEnter = [this](QObject *, TKVShiftState Shift, QPoint &, quint32 &) {
            DropEnterWith(FFolderViewDropTarget->Files, Shift);
        };
        FFolderViewDropTarget->OnGetDropEffect = [this](QObject *, TKVShiftState Shift, QPoint &Point,
                                                        quint32 &Effect) {
            FolderViewGetDropEffect(Shift, Point, Effect);
        };
        FFolderViewDropTarget->OnDragOver = [this](QObject *, TKVShiftState, QPoint &Point, quint32 &Effect) {
            FolderViewDragOver(Point, Effect);
        };
        FFolderViewDropTarget->OnDrop = [this](QObject *, TKVShiftState, QPoint &Point, quint32 &Effect) {
            FolderViewDrop(Point, Effect);
        };
        FFolderViewDropTarget->OnLeave = [this](QObject *) { FolderViewDropLeave(); };
        FFolderViewDropTarget->Register(tree);
    }
    // The tree looks like the list beside it: its background, its normal text colour and font.
    ShellTree()->SetUseShellImages(!KZSetting || KZSetting->tshowicon);
    QPalette palette = FFolderView->palette();
    palette.setColor(QPalette::Base, FListView->palette().color(QPalette::Base));
    palette.setColor(QPalette::Text, KVPaneTexts::ColorOf(FListView->ColorMap()->GetBasic(TKVBasicColor(1))));
    FFolderView->setPalette(palette);
    FFolderView->setFont(FListView->font());
    FFolderView->show();
    SyncFolderView();
}

void TKorvabineView::FolderViewShowHidden(bool Show)
{
    // Without a tree nothing is done, and the setting is read again when the tree is made.
    if (!FFolderView) return;
    ShellTree()->SetObjectTypes(Show ? Kvshelltreeview::otFolders | Kvshelltreeview::otHidden
                                     : Kvshelltreeview::TShellObjectTypes(Kvshelltreeview::otFolders));
    SyncFolderView();
}

void TKorvabineView::ApplyFolderViewSkin(TKVFileSkin *) {}

// A folder picked in the tree opens in the list; the list's own moves come back through
// SyncFolderView, which must not echo into another move.
void TKorvabineView::FolderViewChange()
{
    // Ignored while SyncFolderView or RefreshFolderView move the tree themselves, and while the
    // tree is hidden.
    if (FSyncingFolderView || !FFolderView || !FFolderView->isVisible()) return;
    const QString path = ShellTree()->GetPath();
    // An empty path, or the folder already shown, leaves the list alone.
    if (path.isEmpty() || path == GetPath()) return;
    GoToLocalFolder(path);
}

void TKorvabineView::SyncFolderView()
{
    // The tree follows only panes showing local files. In other modes it keeps its last folder.
    if (!FFolderView || !FFolderView->isVisible() || !Caps().LocalFiles) return;
    const QString path = GetPath();
    if (path.isEmpty() || path == ShellTree()->GetPath()) return;
    // The flag is held around SetPath so the change it causes does not come back through
    // FolderViewChange.
    FSyncingFolderView = true;
    ShellTree()->SetPath(path);
    FSyncingFolderView = false;
}

void TKorvabineView::RefreshFolderView()
{
    if (!FFolderView || !FFolderView->isVisible()) return;
    const QString before = ShellTree()->GetPath();
    FSyncingFolderView = true;
    ShellTree()->Refresh();
    FSyncingFolderView = false;
    // The tree climbed out of folders that are gone: a local pane follows it.
    const QString after = ShellTree()->GetPath();
    // The list follows only when the tree moved, its old folder no longer exists, the pane is
    // local and the list is not already there.
    if (after != before && !after.isEmpty() && !pruvoShell::FileExists(before) && Caps().LocalFiles &&
        after != GetPath()) {
        GoToLocalFolder(after);
        return;
    }
    SyncFolderView();
}

// Drops on the path tree go into the folder under the pointer, in every mode of the pane: the
// tree always shows the local disk.
void TKorvabineView::SetFolderViewDropNode(QTreeWidgetItem *Node)
{
    if (!FFolderView) return;
    auto *tree = ShellTree();
    // The old node comes back through the persistent index, which becomes invalid once its item is
    // removed.
    QTreeWidgetItem *old = FFolderViewDropNode.isValid() ? tree->itemFromIndex(FFolderViewDropNode) : nullptr;
    // The same node again repaints nothing.
    if (old == Node) return;
    if (old) old->setBackground(0, QBrush());
    FFolderViewDropNode = Node ? QPersistentModelIndex(tree->indexFromItem(Node)) : QPersistentModelIndex();
    // The marked node gets the highlight colour lightened by half.
    if (Node) Node->setBackground(0, tree->palette().brush(QPalette::Highlight).color().lighter(150));
}

void TKorvabineView::FolderViewDragOver(QPoint &Point, quint32 &Effect)
{
    auto *tree = ShellTree();
    QTreeWidgetItem *node = tree->itemAt(Point);
    pruvoShell::TKVShellFolder *folder = node ? tree->FolderOf(node) : nullptr;
    // Off any folder the drop is refused, the timer stops and the mark is cleared.
    if (!node || !folder) {
        Effect = 0;
        FFolderViewDropTimer->stop();
        SetFolderViewDropNode(nullptr);
        return;
    }
    SetFolderViewDropNode(node);
    FDropTargetPath = folder->PathName();
    // A folder that does not exist refuses the drop but stays marked.
    if (!pruvoShell::FolderExists(FDropTargetPath)) Effect = 0;
    const bool hasChildren =
        node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    // The timer starts only for nodes with children, away from the edges: in a 300-pixel viewport,
    // y from 6 to 285. A running timer is not restarted, so moving between nodes keeps the same
    // beat.
    if (hasChildren && Point.y() > 5 && Point.y() <= tree->viewport()->height() - 15) {
        if (!FFolderViewDropTimer->isActive()) FFolderViewDropTimer->start(1200);
    }
}

void TKorvabineView::FolderViewGetDropEffect(TKVShiftState Shift, QPoint &Point, quint32 &Effect)
{
    KVPaneRules::TDropState state{FDropRightButton, FDropFromManyFolders, FDropSourcePath, FDropTargetPath};
    // The tree always shows the local disk, so local is passed as true.
    const bool sameDevice = KVPaneRules::SameDevice(FDropSourcePath, FDropTargetPath);
    Effect = KVPaneRules::DropEffect(state, Shift, Effect, true, sameDevice, Point.y(),
                                     ShellTree()->viewport()->height());
}

void TKorvabineView::FolderViewDrop(QPoint &Point, quint32 &Effect)
{
    // The mark and timer are cleared before the node under the pointer is looked up again.
    SetFolderViewDropNode(nullptr);
    FFolderViewDropTimer->stop();
    auto *tree = ShellTree();
    QTreeWidgetItem *node = tree->itemAt(Point);
    pruvoShell::TKVShellFolder *folder = node ? tree->FolderOf(node) : nullptr;
    // A drop off any folder does nothing.
    if (!folder) return;
    FDropTargetPath = folder->PathName();
    // As in the list, a right-button drag opens the drop menu and a left-button drop acts at once.
    if (FDropRightButton) {
        if (QMenu *menu = FMainForm->DropMenu()) {
            FMainForm->SetPopupComponent(menu, this, 1);
            PopupMenuAt(menu, tree->viewport()->mapToGlobal(Point));
        }
    } else {
        DropAction(Effect, FDropTargetPath, false, true);
    }
}

void TKorvabineView::FolderViewDropLeave()
{
    SetFolderViewDropNode(nullptr);
    if (FFolderViewDropTimer) FFolderViewDropTimer->stop();
}
