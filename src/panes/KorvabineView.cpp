/*
 * A file-list pane: a framed list, with optional drive, address, info and tab bars, a folder view
 * and a log splitter, that follows a source adapter as it moves between local folders, archives
 * and a remote server. Adapter events drive the pane: they abort folder sizing, pick the entry to
 * focus, arm the change watcher, feed the history and fill drive rows and descriptions. List
 * events feed the info bars and the main form. Change notices, settings and user refreshes all go
 * through RefreshList, which snapshots focus, selection, scroll and folder sizes, sets the same
 * path again and restores them, or climbs out of a folder that is refused. The list is created and
 * hooked before the adapter is built on its file list, and Initialize applies settings and skin
 * before the pane is shown.
 */
#include "panes/KorvabineView.h"

#include "controls/KVLabel.h"
#include "controls/KVPathLabel.h"
#include "controls/KVTabSet.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "panes/KVCalcFolderSize.h"
#include "panes/KVDescriptions.h"
#include "panes/KVMainWindowIntf.h"
#include "panes/KVPaneRules.h"
#include "panes/KVPaneTexts.h"
#include "panes/KVPaneWidgets.h"
#include "panes/filelist/KVFileListImages.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/History.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropTarget.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"

#include <QAction>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTimer>
#include <unistd.h>

using namespace Kvfilelistview;
using Korvabine::KZSetting;
using Korvabine::KZSkin;
using Kvshellchangenotify::TKVShellChangeNotify;

QString TKorvabineView::ExtInfoBaseUrl;

// Builds two nested layouts with zero spacing: the pane layout holds an optional tab set above
// either the log splitter or the frame, and the frame holds the bars around a splitter that
// carries the list. The pane stays hidden until Initialize shows it.
TKorvabineView::TKorvabineView(QWidget *Parent, IKVMainWindow *Main) : TKVPaintPanel(Parent), FMainForm(Main)
{
    SetBevelOuter(bvNone);
    resize(200, 200);
    hide();
    FPaneLayout = new QVBoxLayout(this);
    FPaneLayout->setContentsMargins(0, 0, 0, 0);
    FPaneLayout->setSpacing(0);

    // The frame draws its own border through FramePaint. Its 1-pixel margin is replaced by the
    // skin's frame width in ApplySkin, so the list sits inside the border.
    FFrame = new TKVPaintPanel(this);
    FFrame->SetCustomDraw(true);
    FFrame->SetBevelOuter(bvNone);
    FFrame->OnPaint = [this](QObject *, QPainter &Canvas, QRect &Rect) { FramePaint(Canvas, Rect); };
    FFrameLayout = new QVBoxLayout(FFrame);
    FFrameLayout->setContentsMargins(1, 1, 1, 1);
    FFrameLayout->setSpacing(0);
    FPaneLayout->addWidget(FFrame, 1);

    FMiddle = new QSplitter(Qt::Horizontal, FFrame);
    // Children cannot be collapsed, so neither the list nor a later folder view can be dragged to
    // zero width.
    FMiddle->setChildrenCollapsible(false);
    FMiddle->setHandleWidth(3);
    FListView = new TKVFileListView(FMiddle);
    FListView->SetLangManager(
        [](const QString &Key, const QString &Default) { return Korvabine::KVLoadStr(Key, Default); });
    KVInstallListImages(*FListView);
    FMiddle->addWidget(FListView);
    // The filter sees the list's paint, resize, focus and context-menu events before the list
    // handles them (see eventFilter).
    FListView->installEventFilter(this);
    HookListView();
    // At this point no bar, tab set or log splitter exists yet, so only the splitter in the frame
    // and the frame in the pane are laid out.
    RebuildLayout();

    MakeAdapter();

    FChangeNotify = new TKVShellChangeNotify(this);
    FChangeNotify->OnChange = [this](TKVShellChangeNotify *) { MonitorNotifyChange(); };

    MakeDropTarget();

    // The history is constructed with 20. Paths enter it in AdapterPathChange, and HistoryGoTo
    // moves its cursor.
    FHistory = std::make_unique<TKVStringHistory>(20);
    // A file that nothing opens is told, as the viewer command tells it.
    OpenFile = [](const QString &File) {
        // ExecuteFile is called with empty parameters and directory. When it fails, the name is
        // passed to the failure message and the hook returns false to its caller.
        if (pruvoShell::ExecuteFile(File, QString(), QString(), false)) return true;
        Korvabine::OpenFailedMessage({File});
        return false;
    };
}

// Each list callback is forwarded to a member of the pane. For mouse moves, the event's button
// argument is dropped and the buttons held at that moment are read instead, so a move made with
// several buttons held reports all of them.
void TKorvabineView::HookListView()
{
    FListView->OnKeyDown = [this](QObject *, int &Key, Qt::KeyboardModifiers Shift) {
        ListViewKeyDown(Key, Shift);
    };
    FListView->OnKeyUp = [this](QObject *, int &Key, Qt::KeyboardModifiers Shift) {
        ListViewKeyUp(Key, Shift);
    };
    FListView->OnMouseDown = [this](QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                    int Y) { ListViewMouseDown(Button, Shift, X, Y); };
    FListView->OnMouseMove = [this](QObject *, Qt::MouseButton, Qt::KeyboardModifiers Shift, int X, int Y) {
        ListViewMouseMove(QGuiApplication::mouseButtons(), Shift, X, Y);
    };
    FListView->OnSearchChange = [this](QObject *) { ListViewSearchChange(); };
    FListView->OnSelectChange = [this](QObject *) { ListViewSelectChange(); };
    FListView->OnFocusedChange = [this](QObject *, TKVFileItem *Item) { ListViewFocusedChange(Item); };
    FListView->OnGetAttrText = [this](QObject *, TKVFileItem *Item, QString &Text) {
        ListViewGetAttrText(Item, Text);
    };
    FListView->OnGetFieldText = [this](QObject *, int FieldIndex, int Index, QString &Text, bool IsCalcWidth,
                                       bool &IsLast) {
        ListViewGetFieldText(FieldIndex, Index, Text, IsCalcWidth, IsLast);
    };
    FListView->OnExecute = [this](QObject *, TKVFileItem *Item) { ListViewExecute(Item); };
    FListView->OnColumnClick = [this](QObject *, TKVFileInfoField Field) { ListViewColumnClick(int(Field)); };
}

void TKorvabineView::MakeAdapter()
{
    // The adapter fills the list view's own file list, so every source writes straight into what
    // the view shows.
    FAdapter = std::make_unique<TKVFileListAdapter>(FListView, FListView->FileList());
    FAdapter->OnListGrow = [this](TKVFileListEnumerator *, TKVFileList *List, bool Before, bool Done) {
        AdapterListGrow(List, Before, Done);
    };
    // A shown pane is drawn once before a large folder grows: the window comes first.
    FAdapter->OnMayGrow = [this] { return FListPainted || !FListView->isVisible(); };
    FAdapter->OnUndrawn = [this] { return !FListPainted; };
    FListView->SetImagesAfterFirstPaint(true);
    // The first switch is made before the events are hooked: it is not offered to the pane.
    FAdapter->SetMode(amFileSystem);
    FAdapter->OnPathChange = [this](TKVFileListAdapter *, const QString &Old, const QString &New,
                                    int Direction) { AdapterPathChange(Old, New, Direction); };
    FAdapter->OnBeforePathChange = [this](TKVFileListAdapter *, const QString &Old, const QString &New,
                                          int Direction) { AdapterBeforePathChange(Old, New, Direction); };
    FAdapter->OnModeChange = [this](TKVFileListAdapter *, TKVAdapterMode OldMode, TKVAdapterMode NewMode,
                                    bool &Allow) { AdapterModeChange(OldMode, NewMode, Allow); };
    FAdapter->OnAfterGetList = [this](TKVFileListEnumerator *, TKVFileList *List) {
        AdapterAfterGetList(List);
    };
    FAdapter->OnAcceptPath = [this](TKVFileListAdapter *, const QString &, const QString &New, bool &Accept) {
        AdapterAcceptPath(New, Accept);
    };
}

void TKorvabineView::MakeDropTarget()
{
    FDropTarget = new TKVDropFileTarget(this);
    // The dragged data is read as soon as a drag enters. Copy, move and link are the only effects
    // offered, and only the list is registered as a target.
    FDropTarget->GetDataOnEnter = true;
    FDropTarget->SetShowImage(true);
    FDropTarget->DragTypes = DragTypeBit(dtCopy) | DragTypeBit(dtMove) | DragTypeBit(dtLink);
    FDropTarget->OnDragOver = [this](QObject *, TKVShiftState Shift, QPoint &Point, quint32 &Effect) {
        DropTargetDragOver(Shift, Point, Effect);
    };
    FDropTarget->OnDrop = [this](QObject *, TKVShiftState Shift, QPoint &Point, quint32 &Effect) {
        DropTargetDrop(Shift, Point, Effect);
    };
    FDropTarget->OnEnter = [this](QObject *, TKVShiftState Shift, QPoint &Point, quint32 &Effect) {
        DropTargetEnter(Shift, Point, Effect);
    };
    FDropTarget->OnGetDropEffect = [this](QObject *, TKVShiftState Shift, QPoint &Point, quint32 &Effect) {
        DropTargetGetDropEffect(Shift, Point, Effect);
    };
    FDropTarget->OnLeave = [this](QObject *) { DropTargetLeave(); };
    FDropTarget->Register(FListView);
}

TKorvabineView::~TKorvabineView()
{
    // Teardown order matters. Folder sizing stops first and the drop target goes while the adapter
    // still exists. The bars are removed after the adapter, which is why the getters fall back
    // when FAdapter is null. The watcher's callback is cleared before it is deactivated, so a late
    // notice cannot call into a pane that is being destroyed.
    FCalcFolderSize.reset();
    delete FDropTarget;
    FDropTarget = nullptr;
    // The adapter's sources may hold timers owned by the list: they go first.
    FAdapter.reset();
    ShowFTPLog(false);
    ShowAddressBar(false);
    ShowTab(false);
    ShowDriveBar(false);
    ShowInfoBar1(false);
    ShowInfoBar2(false, false);
    ShowFolderView(false);
    FChangeNotify->OnChange = nullptr;
    FChangeNotify->SetActive(false);
    FListView->removeEventFilter(this);
}

void TKorvabineView::Initialize()
{
    // The first pass sets the colour-map file and the start path. ApplySkin with ListOnly true
    // styles only the frame and the list's scroll bars, not the bar skins.
    ApplySettings(KZSetting, nullptr, true);
    ApplySkin(KZSkin, true);
    show();
}

QString TKorvabineView::GetPath() const
{
    // Null-safe, like the two getters below it: during destruction the adapter is reset before the
    // bars are removed, and these return an empty path, vmLocal and the local caps then.
    return FAdapter ? FAdapter->GetPath() : QString();
}

TKVViewMode TKorvabineView::GetViewMode() const
{
    return FAdapter ? KVSourceKindsOf(FAdapter->Mode()).View : vmLocal;
}

TKVSourceCaps TKorvabineView::Caps() const
{
    return FAdapter ? FAdapter->Caps() : KVLocalCaps;
}

bool TKorvabineView::HasFocusInside() const
{
    // FramePaint reads this to choose its pens, and both focus handlers repaint the frame so the
    // border follows the focus.
    return FListView->hasFocus() || (FFolderView && FFolderView->hasFocus());
}

void TKorvabineView::RebuildLayout()
{
    // Taking an item out of a layout and deleting it frees only the layout item, not the widget,
    // so existing bars are placed again in the fixed order: drive bar, address bar, folder info
    // bar, the stretching splitter, then the file info bar.
    while (FFrameLayout->count() > 0)
        delete FFrameLayout->takeAt(0);
    for (QWidget *bar : {static_cast<QWidget *>(FDriveBar), static_cast<QWidget *>(FAddressBar),
                         static_cast<QWidget *>(FInfoBar1)})
        if (bar) FFrameLayout->addWidget(bar);
    FFrameLayout->addWidget(FMiddle, 1);
    if (FInfoBar2) FFrameLayout->addWidget(FInfoBar2);

    while (FPaneLayout->count() > 0)
        delete FPaneLayout->takeAt(0);
    if (FTabSet) FPaneLayout->addWidget(reinterpret_cast<QWidget *>(FTabSet));
    // When a log splitter exists, it takes the frame's place and the frame lives inside it.
    FPaneLayout->addWidget(FLogSplitter ? static_cast<QWidget *>(FLogSplitter) : FFrame, 1);
}

// --- focus and frame ---

bool TKorvabineView::eventFilter(QObject *Watched, QEvent *Event)
{
    // A Paint marks the list as drawn, which unblocks adapter growth. A Resize keeps the
    // not-connected notice covering the whole list.
    if (Watched == FListView) {
        if (Event->type() == QEvent::Paint) FListPainted = true;
        if (Event->type() == QEvent::Resize && FRemoteNotice) FRemoteNotice->setGeometry(FListView->rect());
        if (Event->type() == QEvent::FocusIn)
            ListViewEnter();
        else if (Event->type() == QEvent::FocusOut)
            ListViewExit();
        else if (Event->type() == QEvent::ContextMenu) {
            auto *menuEvent = static_cast<QContextMenuEvent *>(Event);
            // A keyboard request passes (-1,-1) instead of a mouse position. The event is
            // consumed, so the list's own context handling never runs.
            ListViewContextPopup(menuEvent->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1)
                                                                                    : menuEvent->pos());
            return true;
        }
    } else if (FAddressEdit && Watched == FAddressEdit) {
        if (Event->type() == QEvent::FocusIn) FMainForm->SetAddressFocused(true);
        // Leaving the address edit hides it and shows the path label again, whatever took the
        // focus.
        if (Event->type() == QEvent::FocusOut) {
            FMainForm->SetAddressFocused(false);
            FAddressEdit->hide();
            FPathLabel->show();
        }
    } else if (FInfoBar1 && Watched == FInfoBar1) {
        // Drive info is re-read before the labels are laid out again for the new width.
        if (Event->type() == QEvent::Resize) {
            UpdateDriveInfo();
            LayoutInfoBar1();
        }
    } else if (FFolderView && Watched == FFolderView) {
        if (Event->type() == QEvent::FocusIn) {
            FMainForm->SetActiveView(this);
            // The frame is repainted because HasFocusInside now differs, and with it the border
            // pens.
            FFrame->update();
        } else if (Event->type() == QEvent::FocusOut) {
            FFrame->update();
        } else if (Event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(Event);
            // The key is copied into a local int because ListViewKeyUp takes a reference it may
            // change.
            int code = key->key();
            ListViewKeyUp(code, key->modifiers());
        }
    }
    return TKVPaintPanel::eventFilter(Watched, Event);
}

void TKorvabineView::ListViewEnter()
{
    // The main form is told first, so that the back/forward buttons and the menu updated below
    // belong to this pane.
    FMainForm->SetActiveView(this);
    // Programs started from the focused pane begin in its folder; a failure does not matter.
    if (Caps().LocalFiles && !GetPath().isEmpty()) [[maybe_unused]]
        const int rc = ::chdir(KVEncodeName(GetPath()).constData());
    FFrame->update();
    UpdateBackForward();
    if (QWidget *menu = FMainForm->MainMenuBar(); menu && menu->isVisible()) menu->update();
}

void TKorvabineView::ListViewExit()
{
    FFrame->update();
}

void TKorvabineView::ListViewSearchChange()
{
    if (QWidget *menu = FMainForm->MainMenuBar(); menu && menu->isVisible()) menu->update();
}

void TKorvabineView::FramePaint(QPainter &Canvas, QRect &Rect)
{
    // The border colour comes from the view mode: remote, archive, or local with a separate colour
    // for network folders. With no skin, the base is 0 and the width defaults to 3, the same
    // default ApplySkin uses for the frame margin.
    const TKVFileSkin *skin = KZSkin;
    quint32 base = 0;
    switch (GetViewMode()) {
    case vmRemote:
        base = skin ? skin->lframeftp : 0;
        break;
    case vmArchive:
        base = skin ? skin->lframearc : 0;
        break;
    default:
        // A network mount gets its own colour, as a shared folder did.
        base = skin ? (KVPaneTexts::IsNetworkFolder(GetPath()) ? skin->lframenet : skin->lframelocal) : 0;
    }
    const QColor back = FFrame->Color().isValid() ? FFrame->Color() : palette().window().color();
    const int width = KVPaneRules::ClampFrameWidth(skin ? skin->lframewidth : 3);
    Canvas.fillRect(Rect, back);
    const QList<QColor> pens =
        KVPaneRules::FramePenColors(KVPaneTexts::ColorOf(base), back, width, HasFocusInside());
    // Pen p draws the ring inset by width-1-p, so the first pen is the innermost ring. For
    // example, with width 3 and three pens, the insets are 2, 1 and 0. With fewer pens than the
    // width, the outer rings keep the background fill.
    for (int p = 0; p < pens.size(); ++p) {
        const int d = width - 1 - p;
        Canvas.setPen(pens[p]);
        Canvas.drawRect(
            QRect(QPoint(Rect.left() + d, Rect.top() + d), QPoint(Rect.right() - d, Rect.bottom() - d)));
    }
}

void TKorvabineView::UpdateBackForward()
{
    // Each tooltip names the neighbouring history entry when there is one, and otherwise the key
    // hint. The button is enabled only when that step exists.
    if (QAction *back = FMainForm->BackButton()) {
        const QString text =
            FHistory->GetIsBack() ? FHistory->GetItems(FHistory->Current() - 1) : QStringLiteral("Alt+ <-");
        back->setEnabled(FHistory->GetIsBack());
        back->setToolTip(Korvabine::KVFormat(
            Korvabine::KVLoadStr(QStringLiteral("BACKHINT"), QStringLiteral("Back (%s)")), text));
    }
    if (QAction *forward = FMainForm->ForwardButton()) {
        const QString text = FHistory->GetIsForward() ? FHistory->GetItems(FHistory->Current() + 1)
                                                      : QStringLiteral("Alt+ ->");
        forward->setEnabled(FHistory->GetIsForward());
        forward->setToolTip(Korvabine::KVFormat(
            Korvabine::KVLoadStr(QStringLiteral("FORWARDHINT"), QStringLiteral("Forward (%s)")), text));
    }
}

// --- adapter events ---

void TKorvabineView::AdapterBeforePathChange(const QString &OldPath, const QString &NewPath, int)
{
    // A re-list of the same folder, as RefreshList does, keeps the size calculation, which
    // RefreshList only suspends. A real move aborts it. The selection is cleared in either case.
    if (OldPath != NewPath && FCalcFolderSize && FCalcFolderSize->Running()) FCalcFolderSize->Abort();
    FListView->ClearSelection();
}

void TKorvabineView::AdapterPathChange(const QString &OldPath, const QString &NewPath, int Direction)
{
    FListView->ClearSearchText();
    const TKVViewMode mode = GetViewMode();
    // The entry to focus is worked out from both paths and the direction before the list is
    // touched. For example, going up can focus the folder that was just left.
    const QString focusName = KVPaneRules::FocusNameAfterMove(mode, OldPath, NewPath, Direction);
    // Sources that cannot be watched turn the notifier off and lock it. Only watchable sources
    // record the drive path, the pane's last path (read back by ReturnToLocalFolder and at
    // start-up) and a history entry.
    if (!Caps().Watch) {
        FChangeNotify->SetActive(false);
        FChangeNotify->Locked = true;
    } else {
        if (KZSetting) {
            KZSetting->SetDrivePath(NewPath);
            KZSetting->lastpath[size_t(FIndex)] = NewPath;
        }
        FChangeNotify->Locked = false;
        FChangeNotify->SetFolder(NewPath);
        FChangeNotify->SetActive(true);
        SyncFolderView();
        // Moves made by HistoryGoTo set FHistoryMoving, so they move the history cursor instead of
        // adding an entry.
        if (!FHistoryMoving) FHistory->Add(NewPath);
        UpdateBackForward();
    }
    FGrowFocusName.clear();
    // If the name is not found, the cursor goes to the first entry. If the enumerator is still
    // reading, the name is kept so that AdapterListGrow can focus it when it arrives.
    if (FListView->FileList()->Count() > 0) {
        const int index = focusName.isEmpty() ? -1 : FListView->FileList()->Find(focusName);
        FListView->SetItemIndex(index < 0 ? 0 : index);
        // Not read yet: it gets the cursor when it comes, unless the cursor moved meanwhile.
        if (index < 0 && FAdapter->Enumerator && FAdapter->Enumerator->Reading()) FGrowFocusName = focusName;
    }
    UpdateFolderInfo();
    if (FRemoteNotice) UpdateRemoteNotice();
    // Cleared here as well as in HistoryGoTo, so the flag never outlives the path change it was
    // set for.
    FHistoryMoving = false;
    FFrame->update();
}

void TKorvabineView::AdapterModeChange(TKVAdapterMode OldMode, TKVAdapterMode NewMode, bool &Allow)
{
    // Leaving FTP asks the main form to disconnect when the source is connected, never connected
    // or lost. A refusal sets Allow to false, which vetoes the mode switch, and then nothing below
    // runs.
    if (OldMode == amFTP) {
        // Also for a pane a refused connect left: the disconnect puts back the bars the connect
        // took away.
        auto *remote = dynamic_cast<IKVRemoteSource *>(FAdapter->FTPEnumerator());
        if (remote && (remote->IsConnected() || RemoteUnconnected() || RemoteLost()) &&
            !FMainForm->FTPDisconnect(FAdapter.get()))
            Allow = false;
        // The log is hidden only when the pane really leaves FTP, not when it switches from FTP to
        // FTP.
        if (NewMode != amFTP && Allow && FLogList) ShowFTPLog(false);
        if (Allow && FRemoteNotice) FRemoteNotice->hide();
    }
    if (OldMode == amArchive && Allow)
        if (auto *archive = dynamic_cast<IKVArchiveSource *>(FAdapter->ArchiveEnumerator()))
            archive->ExitArchive();
    // Entries of the local folder are cleared before the first server listing arrives.
    if (NewMode == amFTP && Allow) ClearRemoteList();
    if (Allow) FMainForm->ViewModeChanged(FIndex, NewMode);
}

void TKorvabineView::ClearRemoteList()
{
    // Entries of the folder before are no server's: nothing would act on them.
    TKVFileList *list = FListView->FileList();
    FListView->ClearSelection();
    if (list->Count() > 0) {
        // The update guard is scoped to the Clear alone. An empty list is not touched.
        TKVFileListUpdate update(list);
        list->Clear();
    }
    // The view's path, and both file info captions, are blanked along with the entries.
    FListView->SetPath(QString());
    if (FFileInfoLabel) FFileInfoLabel->SetCaption(QString());
    if (FExtInfoLabel) FExtInfoLabel->SetCaption(QString());
}

bool TKorvabineView::RemoteUnconnected() const
{
    if (GetViewMode() != vmRemote) return false;
    // A connection lost later keeps its folder, and the next move connects again.
    const auto *remote = dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator());
    // An unconnected pane has an empty path. A lost connection keeps its path and is reported by
    // RemoteLost instead.
    return GetPath().isEmpty() && !(remote && remote->IsConnected());
}

void TKorvabineView::UpdateRemoteNotice()
{
    // The notice is hidden whenever the pane is connected, lost with a path, or not remote.
    if (!RemoteUnconnected()) {
        if (FRemoteNotice) FRemoteNotice->hide();
        return;
    }
    ClearRemoteList();
    UpdateFolderInfo();
    // Nothing of the disk either: the disconnect shows them again.
    if (FDriveNameLabel) FDriveNameLabel->hide();
    if (FDriveFreeLabel) FDriveFreeLabel->hide();
    QString server;
    if (const auto *remote = dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator())) {
        const TKVPaneSite site = remote->CurrentSite();
        server = KVPaneTexts::ServerText(site.Host, site.Port);
    }
    // The label is created once as a child of the list and reused. It ignores the mouse, so clicks
    // still reach the list beneath it.
    if (!FRemoteNotice) {
        FRemoteNotice = new QLabel(FListView);
        FRemoteNotice->setObjectName(QStringLiteral("lRemoteNotice"));
        // A host name is shown as it was typed, never read as markup.
        FRemoteNotice->setTextFormat(Qt::PlainText);
        FRemoteNotice->setAlignment(Qt::AlignCenter);
        FRemoteNotice->setWordWrap(true);
        FRemoteNotice->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Colour and font are read from the list on every call, so the notice follows colour-map and
    // font changes.
    QPalette palette = FRemoteNotice->palette();
    palette.setColor(QPalette::WindowText,
                     KVPaneTexts::ColorOf(FListView->ColorMap()->GetBasic(TKVBasicColor(1))));
    FRemoteNotice->setPalette(palette);
    FRemoteNotice->setFont(FListView->font());
    FRemoteNotice->setText(
        Korvabine::KVFormat(Korvabine::KVLoadStr(QStringLiteral("FTP_PANE_NOTCONNECTED"),
                                                 QStringLiteral("Not connected to %s.")),
                            server) +
        QLatin1Char('\n') +
        Korvabine::KVLoadStr(
            QStringLiteral("FTP_PANE_WAYBACK"),
            QStringLiteral("Backspace or Disconnect takes the pane back to its local folder.")));
    // Sized to the whole list and raised above it. Later list resizes are tracked in eventFilter.
    FRemoteNotice->setGeometry(FListView->rect());
    FRemoteNotice->show();
    FRemoteNotice->raise();
}

bool TKorvabineView::RemoteLost() const
{
    // A lost connection is a remote folder with a path whose source reports a non-empty loss
    // reason.
    if (GetViewMode() != vmRemote || GetPath().isEmpty()) return false;
    const auto *remote = dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator());
    return remote && !remote->LostReason().isEmpty();
}

bool TKorvabineView::LeaveUnconnected()
{
    // Returns true only when it sent the pane back to its local folder.
    if (!RemoteUnconnected() && !RemoteLost()) return false;
    ReturnToLocalFolder();
    return true;
}

void TKorvabineView::AdapterAfterGetList(TKVFileList *List)
{
    const TKVViewMode mode = GetViewMode();
    // Drive rows are appended after the folder's entries, only for local and archive views and
    // only when the setting asks for them. An Add that returns null is skipped.
    if (KZSetting && KZSetting->showdrivelist && (mode == vmLocal || mode == vmArchive) &&
        Korvabine::KVDriveList) {
        for (int i = 0; i < Korvabine::KVDriveList->GetCount(); ++i) {
            pruvoShell::TKVDriveInfo *drive = Korvabine::KVDriveList->GetItems(i);
            if (TKVFileItem *item = List->Add(QString(drive->Letter()), drive->Name, 0, 0, KVAttr::Drive))
                item->SetDriveInfo(drive);
        }
    }
    // Without settings, descriptions are loaded with useION set to true. The view gets a path only
    // for local files, and an empty one otherwise.
    if (Caps().Comments) LoadDescriptions(GetPath(), List, KZSetting ? KZSetting->useION : true);
    FListView->SetPath(Caps().LocalFiles ? GetPath() : QString());
}

void TKorvabineView::AdapterListGrow(TKVFileList *List, bool Before, bool Done)
{
    // The Before call only remembers the focused entry. The following call puts the cursor back on
    // it at its new index.
    if (Before) {
        FGrowFocus = FListView->GetItemFocused();
        return;
    }
    // Entries are never freed while the list grows: the pointer still names the same entry.
    if (FGrowFocus && FGrowFocus->Owner() == List) FListView->SetItemIndex(FGrowFocus->Index());
    // The waiting name is looked up only while the cursor still sits at index 0, meaning the user
    // has not moved it. The name is dropped once it is found, once reading is done, or once the
    // cursor has left 0. For example, after going up from src, each growth searches for src until
    // it arrives.
    if (!FGrowFocusName.isEmpty()) {
        const int index = FGrowFocus && FGrowFocus->Index() == 0 ? List->Find(FGrowFocusName) : -1;
        if (index >= 0) FListView->SetItemIndex(index);
        if (index >= 0 || Done || !FGrowFocus || FGrowFocus->Index() != 0) FGrowFocusName.clear();
    }
    FGrowFocus = nullptr;
    // Descriptions are loaded again at the end, so late entries get theirs too. A change noticed
    // during the read triggers one re-list here.
    if (Done && Caps().Comments) LoadDescriptions(GetPath(), List, KZSetting ? KZSetting->useION : true);
    UpdateFolderInfo();
    if (Done && FChangedWhileReading) {
        FChangedWhileReading = false;
        RefreshList(true, true, QString());
    }
}

// A folder that can be entered but not read would show as empty: the pane refuses it and says so.
void TKorvabineView::AdapterAcceptPath(const QString &NewPath, bool &Accept)
{
    // Only local sources whose last error was AccessDenied are refused. Everything else is
    // accepted.
    if (!Caps().LocalFiles || FAdapter->GetLastError() != KVError::AccessDenied) return;
    Accept = false;
    if (FLeavingFolder) return; // passed over on the way up, not asked for
    // Told once the move is over: the pane is back in its folder, with the refused one focused.
    QTimer::singleShot(0, this, [this, NewPath] {
        // The refused folder is focused only if the pane is in its parent. For example, refusing
        // /home/a/secret while in /home/a focuses secret. The error is shown either way.
        if (KVPaneRules::ParentFolder(NewPath) == GetPath()) {
            const int index =
                FListView->FileList()->Find(NewPath.mid(NewPath.lastIndexOf(QLatin1Char('/')) + 1));
            if (index >= 0) FListView->SetItemIndex(index);
        }
        Korvabine::ErrorMessage(KVError::AccessDenied, NewPath, false);
    });
}

void TKorvabineView::MonitorNotifyChange()
{
    // A large folder still being read would start over at every change in it.
    if (FAdapter->Enumerator && FAdapter->Enumerator->Reading()) {
        // The flag is consumed by the final AdapterListGrow call once reading is done.
        FChangedWhileReading = true;
        return;
    }
    RefreshList(true, true, QString());
}

// --- list events ---

void TKorvabineView::ListViewSelectChange()
{
    // The info bar is updated before the main form is told, so both show the same selection.
    UpdateSelectedInfo();
    FMainForm->ListStateChanged();
}

void TKorvabineView::UpdateSelectedInfo()
{
    QString text;
    if (FListView->GetSelCount() > 0) {
        const TKVSelectedFiles *selection = FListView->SelectedFiles();
        bool anyFolder = false;
        // The scan stops at the first folder. With no selection the text stays empty.
        for (int i = 0; i < selection->GetCount() && !anyFolder; ++i)
            if (const TKVFileItem *item = selection->GetItems(i)) anyFolder = item->ItemType == fitFolder;
        text = KVPaneTexts::SelectionText(selection->GetCount(), selection->TotalSize(), anyFolder,
                                          FListView->TextLocale());
    }
    if (!FInfoBar1) return;
    // While anything is selected, the drive labels give way to the selection text. In the remote
    // view their visibility is left to the remote notice and the disconnect.
    if (GetViewMode() != vmRemote) {
        const bool none = FListView->GetSelCount() == 0;
        reinterpret_cast<QWidget *>(FDriveFreeLabel)->setVisible(none);
        reinterpret_cast<QWidget *>(FDriveNameLabel)->setVisible(none);
    }
    KVPaneWidgets::SetLabelText(FSelInfoLabel, text);
    LayoutInfoBar1();
}

void TKorvabineView::ListViewFocusedChange(TKVFileItem *Item)
{
    if (Item) UpdateFileInfo(Item);
    FMainForm->ListStateChanged();
}

void TKorvabineView::ListViewGetAttrText(TKVFileItem *Item, QString &Text)
{
    // Remote entries show permissions and all others show attributes.
    if (Item) Text = GetViewMode() == vmRemote ? Item->PermissionText() : Item->AttributeText();
}

void TKorvabineView::ListViewGetFieldText(int FieldIndex, int Index, QString &Text, bool IsCalcWidth,
                                          bool &IsLast)
{
    // Samples for a column being measured; shown texts come from the entries themselves.
    const TKVFileListFields *fields = FListView->GetFields();
    // Only width measuring is served. An out-of-range field index returns without changing Text.
    if (!IsCalcWidth || FieldIndex < 0 || FieldIndex >= fields->GetCount()) return;
    switch (fields->GetItems(FieldIndex)->Field) {
    case qfifDesc: {
        TKVFileList *list = FListView->FileList();
        if (Index < 0 || Index >= list->Count()) break;
        // Drive rows and empty descriptions give no sample, so they do not widen the column.
        if (const TKVFileItem *item = list->GetItems(Index);
            item->ItemType != fitDrive && !item->Description().isEmpty())
            Text = item->Description();
        break;
    }
    case qfifAttr:
        // One sample settles the width: every entry's text is as wide.
        Text = GetViewMode() == vmRemote ? QStringLiteral("drwxrwxrwx") : QStringLiteral("AHRS");
        IsLast = true;
        break;
    default:
        break;
    }
}

void TKorvabineView::ListViewColumnClick(int Field)
{
    // A key of 0 means the column does not sort. Clicking the current sort column flips the
    // direction. Another column changes the key and keeps the direction.
    const int key = KVPaneRules::SortKeyForColumn(Field);
    if (key == 0) return;
    if (key == FListView->SortType())
        FListView->SetSortDescend(!FListView->SortDescend());
    else
        FListView->SetSortType(TKVFileSortType(key));
}

// --- settings and skin ---

void TKorvabineView::ApplySettings(TKorvabineSetting *Settings, TKVFileColorMap *ColorMap, bool Initial)
{
    // Per-pane settings are arrays indexed by FIndex. The colour map is loaded from the user
    // folder only on the first call, and later calls copy the given map and tell the view.
    if (!Settings) return;
    const size_t i = size_t(FIndex);
    if (Initial)
        FListView->SetColorMapFile(QDir(FMainForm->GetUserDir()).filePath(QStringLiteral("korvabine.col")));
    else if (ColorMap) {
        FListView->ColorMap()->Assign(ColorMap);
        FListView->ColorMapChanged();
    }
    QPalette palette = FListView->palette();
    // The list's base colour comes from basic colour 0 of the map just set.
    palette.setColor(QPalette::Base, KVPaneTexts::ColorOf(FListView->ColorMap()->GetBasic(TKVBasicColor(0))));
    FListView->setPalette(palette);
    FListView->SetListStyle(TKVListStyle(Settings->viewstyle[i]));
    FListView->SetCharCase(TKVCharCase(Settings->charcase));
    FListView->SetShowIcon(Settings->showicon);
    FListView->SetCustomColCount(Settings->listcolumn[i]);
    FListView->SetShowGridColumn(Settings->showcolline);
    FListView->SetShowGridRow(Settings->showrowline);
    // A font setting with no name leaves the list's current font as it is.
    if (!Settings->listfont.name.isEmpty())
        FListView->setFont(KVPaneWidgets::FontOf(Settings->listfont, FListView->font()));
    FListView->SetAttachExtension(Settings->attachext);
    FListView->SetLineSpace(Settings->linespace);
    FListView->SetUseLogicalSort(Settings->uselogsort);
    FListView->SetSortDescend(Settings->sortdesc[i]);
    FListView->SetSortType(TKVFileSortType(Settings->sort[i]));
    FListView->SetThumbSize(Settings->thumbsize);
    FListView->SetDateFormat(Settings->dateformat);
    FListView->SetTimeFormat(Settings->timeformat);
    FListView->SetUseDateAge(Settings->usedateage);
    FListView->SetSizeFormat(TKVFileSizeFormat(Settings->sizeformat));
    FListView->SetUseSizeComma(Settings->thousandsseparator);
    FListView->SetScrollStep(TKVScrollStep(Settings->scrollstep[i]));
    FListView->SetAlwaysShowSize(Settings->alwaysshowsize[i]);
    FListView->SetShowFileType(Settings->showfiletype);
    FAdapter->SetIncludeHidden(Settings->showhidden[i]);
    FAdapter->SetShowDriveList(Settings->showdrivelist);

    // The re-list applies the hidden-file and drive-row switches to the shown folder, keeping
    // focus and selection.
    RefreshList(true, true, QString());
    ApplyFolderViewSkin(KZSkin);

    ShowDriveBar(Settings->sdrivebtns);
    ShowAddressBar(Settings->saddressbar);
    ShowInfoBar1(Settings->sfolderinfobar);
    ShowInfoBar2(Settings->sfileinfobar, false);
    ShowFolderView(Settings->showtree[i]);
    // The info bar labels are set only when the info bar exists, after the Show calls above have
    // created or removed it.
    if (FInfoBar1) {
        KVPaneWidgets::SetLabelText(FFolderInfoLabel, QStringLiteral(" "));
        KVPaneWidgets::SetLabelText(FHiddenLabel, Settings->showhidden[i] ? QStringLiteral(" H") : QString());
        LayoutInfoBar1();
    }

    // The start folder is the configured start path if it is enabled and exists, otherwise the
    // last path if it exists, otherwise the home folder.
    if (Initial) {
        QString start;
        if (Settings->usestartpath[i] && pruvoShell::FolderExists(Settings->startpath[i]))
            start = Settings->startpath[i];
        else if (!Settings->lastpath[i].isEmpty() && pruvoShell::FolderExists(Settings->lastpath[i]))
            start = Settings->lastpath[i];
        else
            start = QDir::homePath();
        FAdapter->SetPath(start);
    }
    ShowTab(Settings->usetab);
    UpdateFolderInfo();
}

void TKorvabineView::ApplySkin(TKVFileSkin *Skin, bool ListOnly)
{
    // The frame margin equals the border width FramePaint draws, using the same clamp and default,
    // so the list never covers the border.
    const int width = KVPaneRules::ClampFrameWidth(Skin ? Skin->lframewidth : 3);
    FFrameLayout->setContentsMargins(width, width, width, width);
    const QColor back =
        KVPaneTexts::ColorOf(Skin ? Skin->GetColor(QStringLiteral("lback"), 0x141414) : 0x141414);
    FFrame->SetColor(back);
    SetColor(back);
    FFrame->update();
    // Without a skin, the scroll bars keep their current look.
    if (Skin) KVPaneWidgets::ApplyScrollBarSkin(*FListView, *Skin);
    FListView->UpdateDisplay(true);
    if (!ListOnly) {
        ApplyTabSkin(Skin);
        ApplyDriveBarSkin(Skin);
        ApplyAddressBarSkin(Skin);
        ApplyInfoBar1Skin(Skin);
        ApplyInfoBar2Skin(Skin);
    }
}

// --- history ---

void TKorvabineView::HistoryBack()
{
    // Does nothing when there is no earlier entry.
    if (!FHistory->GetIsBack()) return;
    HistoryGoTo(FHistory->Current() - 1);
}

void TKorvabineView::HistoryForward()
{
    if (!FHistory->GetIsForward()) return;
    HistoryGoTo(FHistory->Current() + 1);
}

void TKorvabineView::HistoryGoTo(int Index)
{
    // An empty entry is ignored. The pane is switched to the file system first, and the move stops
    // if that switch is refused, for example when a disconnect is declined.
    const QString target = FHistory->GetItems(Index);
    if (target.isEmpty()) return;
    FAdapter->SetMode(amFileSystem);
    if (FAdapter->Mode() != amFileSystem) return;
    // Only a single step counts as back or forward. For example, with Current at 5, Index 4 steps
    // back, while Index 2 is a jump and is added as a new entry by AdapterPathChange.
    const bool backOrForward = Index == FHistory->Current() - 1 || Index == FHistory->Current() + 1;
    // The flag covers exactly the one path change of the move; a failed move changes nothing.
    FHistoryMoving = backOrForward;
    const bool moved = FAdapter->SetPath(target);
    FHistoryMoving = false;
    if (!moved) return;
    if (backOrForward) {
        if (Index < FHistory->Current())
            FHistory->Back();
        else
            FHistory->Forward();
    }
    UpdateBackForward();
}

// --- folder sizes ---

TKVCalcFolderSize *TKorvabineView::GetCalcFolderSize()
{
    // The calculator is created on first use. A failure reports size 0 with Failed set, through
    // the same handler.
    if (!FCalcFolderSize) {
        FCalcFolderSize = std::make_unique<TKVCalcFolderSize>();
        FCalcFolderSize->OnFolderSize = [this](TKVCalcFolderSize *, const QString &Folder, quint64 Size,
                                               quint32 Files) { OnFolderSize(Folder, Size, Files); };
        FCalcFolderSize->OnFolderSizeFailed = [this](TKVCalcFolderSize *, const QString &Folder) {
            OnFolderSize(Folder, 0, 0, true);
        };
    }
    return FCalcFolderSize.get();
}

void TKorvabineView::OnFolderSize(const QString &Folder, quint64 Size, quint32 Files, bool Failed)
{
    // The first folder entry whose cleaned joined path equals the cleaned reported path is
    // updated. Reports for other folders are ignored.
    const QString folder = QDir::cleanPath(Folder);
    for (const auto &entry : *FListView->FileList()) {
        TKVFileItem *item = entry.get();
        if (item->ItemType != fitFolder) continue;
        if (QDir::cleanPath(KVPaneRules::JoinEntryPath(GetPath(), item->GetFileName())) != folder) continue;
        item->Size = Size;
        // A folder that could not be listed shows that, not the size of an empty one.
        item->SetFolderSizeState(Failed ? -2 : qint32(qMin<quint32>(Files, 0x7FFFFFFF)));
        item->SetFolderSizeDone(!Failed);
        FListView->DrawItem(item);
        if (item == FListView->GetItemFocused()) UpdateFileInfo(item);
        return;
    }
}

// --- moving ---

void TKorvabineView::GoToLocalFolder(const QString &Path)
{
    // The path must exist. It is applied only if the switch to the file system took effect.
    if (!pruvoShell::FileExists(Path)) return;
    FAdapter->SetMode(amFileSystem);
    if (FAdapter->Mode() == amFileSystem) FAdapter->SetPath(Path);
}

void TKorvabineView::ReturnToLocalFolder()
{
    const QString last = KZSetting ? KZSetting->lastpath[size_t(FIndex)] : QString();
    // The nearest folder at or above the pane's last path that still exists, or home if there is
    // none.
    QString folder = KVPaneRules::NearestExisting(
        last, [](const QString &Path) { return pruvoShell::FolderExists(Path); });
    if (folder.isEmpty()) folder = QDir::homePath();
    GoToLocalFolder(folder);
}

bool TKorvabineView::FolderRefused() const
{
    // For a local source, any failure counts as refusal. A remote folder counts only for not-found
    // or access-denied errors while the connection still lives. Archives and other modes never
    // count.
    if (Caps().LocalFiles) return true;
    if (GetViewMode() != vmRemote || RemoteLost()) return false;
    // The server said no to the folder, or to its listing, and the connection goes on; a lost or
    // busy connection has its own road.
    const quint32 why = FAdapter->GetLastError();
    return why == KVError::PathNotFound || why == KVError::AccessDenied;
}

void TKorvabineView::LeaveRefusedFolder(const QString &Path)
{
    // The folder is gone (deleted, moved away, unmounted) or can no longer be entered: the pane
    // shows the nearest folder above it that it can list; on a server, failing that, the folder
    // the login started in. Whatever the pane shows is a folder it is in: a server folder
    // refused too leaves no entries of one it left.
    const QScopedValueRollback<bool> leaving(FLeavingFolder, true);
    const auto *remote = GetViewMode() == vmRemote
                             ? dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator())
                             : nullptr;
    QStringList tried;
    const auto shown = [&](const QString &Folder) {
        tried << Folder;
        // A server folder entered but not listed shows none of its entries: passed over too.
        return FAdapter->SetPath(Folder) && (!remote || FAdapter->GetLastError() == KVError::Success);
    };
    bool done = false;
    // Walks up one parent at a time and stops at the first folder that is shown, at an empty
    // parent, or once failures stop counting as refused. For example, a deleted /mnt/usb/a/b tries
    // /mnt/usb/a, then /mnt/usb.
    for (QString up = KVPaneRules::ParentFolder(Path); !up.isEmpty() && !done && FolderRefused();
         up = KVPaneRules::ParentFolder(up))
        done = shown(up);
    if (!remote || done || !FolderRefused()) return;
    // The login's start folder is tried last, unless the walk already tried it.
    if (const QString start = remote->StartFolder();
        !start.isEmpty() && !tried.contains(start) && shown(start))
        return;
    // No folder of the server could be listed; the refusals are told. Still in the folder it could
    // not open, the pane lists nothing.
    if (GetPath() == Path && FolderRefused()) {
        ClearRemoteList();
        UpdateFolderInfo();
    }
}

bool TKorvabineView::GoToParent()
{
    // Fails at the root and when there is no enumerator.
    if (!FAdapter->Enumerator || FAdapter->Enumerator->IsRoot()) return false;
    if (FAdapter->SetToParent()) return true;
    LeaveFolderIfRefused();
    return false;
}

void TKorvabineView::LeaveFolderIfRefused()
{
    // A lost connection is not tried here: the next key the user gives connects again.
    if (GetViewMode() != vmRemote || RemoteLost() || !FAdapter->Enumerator) return;
    const QString path = GetPath();
    if (path.isEmpty()) return;
    // The folder alone is asked again: while it is there the list stays as it is.
    if (FAdapter->Enumerator->SetPath(path)) {
        // The connection had gone and opened again elsewhere: the pane lists where it is.
        if (GetPath() != path) FAdapter->SetPath(GetPath());
        return;
    }
    if (!FolderRefused()) return;
    LeaveRefusedFolder(path);
    RefreshFolderView();
}

void TKorvabineView::GoToFavorites(int Index)
{
    // An index outside the favourites, an empty path or a folder that no longer exists does
    // nothing.
    if (!KZSetting || !KZSetting->favorites || Index < 0 || Index >= KZSetting->favorites->GetCount()) return;
    const QString path = KZSetting->favorites->GetItems(Index).Path;
    if (path.isEmpty() || !pruvoShell::FolderExists(path)) return;
    FAdapter->SetMode(amFileSystem);
    if (FAdapter->Mode() == amFileSystem) FAdapter->SetPath(path);
}

bool TKorvabineView::RemoteOccupied() const
{
    if (GetViewMode() != vmRemote) return false;
    const auto *remote = dynamic_cast<const IKVRemoteSource *>(FAdapter->FTPEnumerator());
    return remote && remote->Occupied();
}

void TKorvabineView::PutOffRefresh(bool KeepFocus, bool KeepSelection, const QString &Name)
{
    // Several put off make one re-list, which keeps only what each of them would keep.
    if (FPutOffRefresh.Pending) {
        FPutOffRefresh.KeepFocus = FPutOffRefresh.KeepFocus && KeepFocus;
        FPutOffRefresh.KeepSelection = FPutOffRefresh.KeepSelection && KeepSelection;
        if (!Name.isEmpty()) FPutOffRefresh.Name = Name;
        return;
    }
    FPutOffRefresh = {true, KeepFocus, KeepSelection, Name};
    RefreshWhenFree();
}

void TKorvabineView::RefreshWhenFree()
{
    // The connection says nothing when it is free again: it is looked at now and then.
    QTimer::singleShot(50, this, [this] {
        if (!FPutOffRefresh.Pending) return; // listed again meanwhile
        // The pane left the server: what it shows now was listed when it got there.
        if (GetViewMode() != vmRemote) {
            FPutOffRefresh.Pending = false;
            return;
        }
        if (RemoteOccupied()) {
            RefreshWhenFree();
            return;
        }
        const TPutOffRefresh putOff = FPutOffRefresh;
        RefreshList(putOff.KeepFocus, putOff.KeepSelection, putOff.Name);
    });
}

void TKorvabineView::RefreshAsked()
{
    // Asked by the user, a pane whose connection went tries its server again, and one whose
    // connection is in use says so.
    const QScopedValueRollback<bool> retry(FRetryLost, true);
    const QScopedValueRollback<bool> user(FUserRefresh, true);
    RefreshList(true, true, QString());
}

void TKorvabineView::RefreshList(bool KeepFocus, bool KeepSelection, const QString &Name)
{
    // An archive's root is the empty path; elsewhere an empty path has nothing to re-list.
    if (!FAdapter || !FListView || (FAdapter->GetPath().isEmpty() && GetViewMode() != vmArchive)) return;
    // Without its server the list stays as it was last read: the command that found the server
    // gone has said so, and the re-list that follows it would only say it again.
    if (RemoteLost() && !FRetryLost) return;
    if (!FAdapter->Enumerator) return;
    // Asked by the program (the end of a transfer run, a finished job) while a call of the pane's
    // waits for the server or a run holds the connection, the re-list comes once that is over: the
    // user hears nothing of a busy connection for work the program gave itself.
    const bool occupied = RemoteOccupied();
    if (occupied && !FUserRefresh) {
        PutOffRefresh(KeepFocus, KeepSelection, Name);
        return;
    }
    // A re-list that reaches the server does the work of one put off.
    if (!occupied) FPutOffRefresh.Pending = false;
    TKVSelectedFiles snapshot;
    const int topIndex = FListView->ScrollTop();
    // The size calculation is suspended for the re-list, and the scope guard resumes it on every
    // return below.
    const bool suspend = FCalcFolderSize && FCalcFolderSize->Running();
    if (suspend) FCalcFolderSize->SetSuspended(true);
    auto resume = qScopeGuard([&] {
        if (suspend && FCalcFolderSize) FCalcFolderSize->SetSuspended(false);
    });

    struct TSavedSize
    {
        QString Name;
        quint64 Size;
        qint32 Files;
    };
    // Finished folder sizes are saved by name and put back after the re-read, which would
    // otherwise reset them.
    QList<TSavedSize> sizes;
    for (const auto &item : *FListView->FileList())
        if (item->ItemType == fitFolder && item->FolderSizeDone())
            sizes.append({item->GetFileName(), item->Size, item->FolderSizeState()});
    if (KeepSelection) FListView->CopySelection(snapshot);
    QString focusedName;
    int focusedIndex = -1;
    if (KeepFocus) {
        if (const TKVFileItem *focused = FListView->GetItemFocused()) focusedName = focused->GetFileName();
        focusedIndex = FListView->ItemIndex();
    }

    const QString path = FAdapter->GetPath();
    // The same path is set again. The adapter's before-change handler sees the same path and keeps
    // the calculation. Only a refused folder makes the pane leave it.
    if (!FAdapter->SetPath(path) && FolderRefused()) {
        LeaveRefusedFolder(path);
        RefreshFolderView();
        return;
    }

    TKVFileList *list = FListView->FileList();
    if (list->Count() == 0) {
        FListView->SetItemIndex(-1);
    } else {
        if (KeepSelection) FListView->RestoreSelection(snapshot);
        if (!Name.isEmpty()) {
            const int index = list->Find(Name);
            if (index >= 0) FListView->SetItemIndex(index);
        } else if (KeepFocus && focusedIndex != -1) {
            int index = focusedName.isEmpty() ? -1 : list->Find(focusedName);
            if (index < 0)
                index = focusedIndex < list->Count()
                            ? focusedIndex
                            : qMax(0, list->Count() - list->CountOfType(fitDrive) - 1);
            FListView->SetItemIndex(index);
        } else {
            FListView->SetItemIndex(0);
        }
    }
    // The scroll position is kept only when focus is restored without a name to jump to.
    if (KeepFocus && Name.isEmpty()) FListView->SetScrollTop(topIndex);
    for (const TSavedSize &saved : sizes) {
        const int index = list->Find(saved.Name);
        if (index < 0) continue;
        TKVFileItem *item = list->GetItems(index);
        if (item->ItemType != fitFolder) continue;
        item->Size = saved.Size;
        item->SetFolderSizeState(saved.Files);
        item->SetFolderSizeDone(true);
    }
    FListView->Repaint();
    RefreshFolderView();
}
