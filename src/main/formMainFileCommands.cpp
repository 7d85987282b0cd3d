/*
 * Carries out the file commands that rename entries, relabel a drive, make a folder or an empty
 * file, and open the shortcut overview, each acting on the active pane given by the main services.
 * The constructor ties menu items and command codes to these handlers, each gated by a capability
 * of the active pane's source. The rename and create commands fill the shared working list from
 * the pane, quiet its change notifier with TNotifierRest while they run, and then re-list the pane
 * themselves with the focus on the new name. Panes are held in QPointer so that a pane closed
 * during a modal dialog is noticed before it is used. Local renames end in RenameAfterWork, which
 * passes old and new paths on to the tree data under the user folder.
 */
#include "main/formMainFileCommands.h"

#include "commands/KVCommandCaptions.h"
#include "commands/formShortcut.h"
#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVCommands.h"
#include "core/KVFileNameCheck.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMessage.h"
#include "core/formMsgBox.h"
#include "core/formRename.h"
#include "operations/KVFileIO.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "panes/tree/KVTreeListManager.h"
#include "remote/FTPEnumerator.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVTextUtils.h"
#include "tools/rename/KVRenameCommands.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/KVRenamePlan.h"
#include "tools/rename/KVRenamePlanOffer.h"
#include "tools/rename/KVVolumeLabel.h"
#include "tools/rename/formAdvRename.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>

#include <exception>

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;
using Kvfilelistview::TKVWorkingFileList;

namespace {

// The pane's change notifier rests while a command changes its folder, so that the pane is read
// once, by the command's own re-list. A notifier that was not running stays off.
class TNotifierRest
{
public:
    // A null view, or one without a notifier, leaves FWasActive false, and the destructor then
    // does nothing.
    explicit TNotifierRest(TKorvabineView *View) : FView(View)
    {
        auto *notify = View ? View->ChangeNotify() : nullptr;
        FWasActive = notify && notify->Active();
        if (FWasActive) notify->SetActive(false);
    }
    ~TNotifierRest()
    {
        // The view is checked again through the QPointer because the pane may be destroyed while
        // the command runs, for instance during a modal dialog; the notifier is looked up afresh
        // rather than kept.
        if (FWasActive && FView && FView->ChangeNotify()) FView->ChangeNotify()->SetActive(true);
    }
    // Copying is barred so that two objects can never both restore the same notifier.
    TNotifierRest(const TNotifierRest &) = delete;
    TNotifierRest &operator=(const TNotifierRest &) = delete;

private:
    QPointer<TKorvabineView> FView;
    bool FWasActive = false;
};

// Gives the FTP enumerator behind the view's adapter, or null when the view is null or its source
// is no FTP enumerator; callers treat null as not ready.
TKVFTPEnumerator *RemoteSource(TKorvabineView *View)
{
    return View ? dynamic_cast<TKVFTPEnumerator *>(View->Adapter()->FTPEnumerator()) : nullptr;
}

// Warns with the text for the fault KVCheckFileName returned; the box has no caption.
void ShowNameFault(QWidget *Owner, TKVNameFault Fault)
{
    KVMessageBoxOver(Owner, QString(), QString(), KVNameFaultText(Fault), MB_OK | MB_ICONWARNING);
}

} // namespace

TKVFileCommands::TKVFileCommands(IKVMainServices &Main) : FMain(Main)
{
    // The default setter calls KVSetVolumeLabel; being a replaceable member it can be swapped, and
    // RenameDriveLabel reports not supported when it is cleared.
    SetVolumeLabel = [](const QString &Root, const QString &Label, QString *Message) {
        return KVSetVolumeLabel(Root, Label, Message);
    };

    // Each predicate reads one capability of whichever pane is active when it is called, not the
    // one active at registration.
    const auto renamable = [this] { return ActiveCan(&TKVSourceCaps::Rename); };
    const auto folders = [this] { return ActiveCan(&TKVSourceCaps::MakeFolder); };
    const auto local = [this] { return ActiveCan(&TKVSourceCaps::LocalFiles); };
    // The menu item and the pop-up item lead to the same one-by-one rename.
    FMain.Registry().OnItem(
        "miRename", [this] { miRenameClick(); }, renamable);
    FMain.Registry().OnItem(
        "mipRename", [this] { miRenameClick(); }, renamable);
    FMain.Registry().OnItem(
        "miAdvRename", [this] { miAdvRenameClick(); }, local);
    FMain.Registry().OnItem(
        "miNewFolder", [this] { miNewFolderClick(); }, folders);
    FMain.Registry().OnItem(
        "miCreateEmptyFile", [this] { miCreateEmptyFileClick(); }, local);
    // The shortcut overview is registered without a predicate.
    FMain.Registry().OnItem("miShortcut", [this] { miShortcutClick(); });
    FMain.Registry().OnCommand(
        kcRename, [this] { miRenameClick(); }, renamable);
    FMain.Registry().OnCommand(
        kcAdvRename, [this] { miAdvRenameClick(); }, local);
    FMain.Registry().OnCommand(
        kcNewFolder, [this] { miNewFolderClick(); }, renamable);

    // Names the language does not caption are shown as their menu items read here.
    KVMenuItemCaption = [this](const QString &Name) {
        // Only the text before the first tab is kept, so an item reading "Rename\tF2" gives
        // "Rename"; an unknown name gives an empty string.
        const QAction *item = FMain.Item(Name.toLatin1().constData());
        return item ? item->text().section(u'\t', 0, 0) : QString();
    };
}

TKVFileCommands::~TKVFileCommands()
{
    // The shortcut window goes first because it refers to this object; clearing KVMenuItemCaption
    // afterwards stops later caption lookups from calling into a destroyed object.
    CloseShortcutWindow();
    KVMenuItemCaption = nullptr;
}

// Cap points at a bool member of TKVSourceCaps; with no active view every capability reads false.
bool TKVFileCommands::ActiveCan(bool TKVSourceCaps::*Cap) const
{
    const TKorvabineView *view = FMain.ActiveView();
    return view && view->Caps().*Cap;
}

// --- rename -------------------------------------------------------------------------------------

void TKVFileCommands::miRenameClick()
{
    // Renames the working files one at a time through KVRenameOneByOne, with steps supplied here:
    // a dialog for each name, a server call for remote panes, and the error boxes.
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().Rename) return;
    const bool remote = view->GetViewMode() == vmRemote;
    auto *list = view->ListView();
    TKVWorkingFileList &work = FMain.WorkingFiles();
    const TKVFileItem *focused = list->GetItemFocused();
    // With nothing to rename, a focused drive entry in a local pane with no selection has its
    // volume label renamed instead.
    if (view->GetWorkingFiles(&work, false, false, false) == 0) {
        if (!remote && focused && focused->ItemType == Kvfilelistview::fitDrive && list->GetSelCount() == 0 &&
            focused->DriveInfo())
            RenameDriveLabel(focused->DriveInfo()->Root);
        return;
    }
    const QStringList paths = work.Files.Texts();
    if (!remote && KVRefuseRenameInTrash(FMain.Window(), paths)) return;
    // NewNames starts as the old paths and is replaced by the run's results once it ends.
    work.NewNames = paths;
    const QString focusName = focused ? focused->GetFileName() : QString();

    QPointer<TKorvabineView> pane(view);
    list->CopySelection(FMain.LastSelection());
    TNotifierRest rest(view);
    TfRename dialog(FMain.Window());
    // fRename points at the dialog only while it lives; the scope guard clears it on every way out
    // of the function.
    fRename = &dialog;
    const auto forget = qScopeGuard([] { fRename = nullptr; });
    dialog.setWindowTitle(KVLoadStr(QStringLiteral("RENAME"), QStringLiteral("Rename")));

    TKVOneByOneSteps steps;
    // Returning false stops the run; that happens when the pane has gone or the dialog ends with
    // anything but 1.
    steps.AskName = [&](int Index, int Count, const QString &Path, const TKVRenameBoxTexts &Offer,
                        QString &NewName) {
        if (!pane) return false;
        dialog.SetPrompt(KVRenameMessage(KVFileNamePart(Path), Index, Count));
        dialog.cbName->setEditText(Offer.Name);
        dialog.cbExt->setEditText(Offer.Ext);
        dialog.cbName->setFocus();
        dialog.cbName->lineEdit()->selectAll();
        if (dialog.exec() != 1) return false;
        NewName = KVRenameBoxResult(dialog.cbName->currentText(), dialog.cbExt->currentText());
        return true;
    };
    if (remote) {
        // Only remote panes are given a Rename step; a return of 0 means success, any other value
        // is an error code handed on to ReportError.
        steps.Rename = [this, &pane](const QString &Path, const QString &NewName) -> quint32 {
            // Cleared first so that a stale server text is never shown for a later, unrelated
            // failure.
            FRemoteError.clear();
            TKVFTPEnumerator *source = RemoteSource(pane);
            if (!source) return KVError::NotReady;
            try {
                source->Rename(Path, NewName);
            } catch (const std::exception &e) {
                // The server's own words say more than any code could.
                FRemoteError = QString::fromUtf8(e.what());
                return KVError::AccessDenied;
            }
            return 0;
        };
    }
    // Without server text the failure goes to ErrorMessage; with it, both lines are escaped for
    // the label and shown together. With Ask the box offers Yes and No and returns whether to go
    // on; otherwise it only informs and returns true.
    steps.ReportError = [this](quint32 Error, const QString &Path, const QString &NewName, bool Ask) {
        const QString subject = KVFormat(
            KVLoadStr(QStringLiteral("MSG_RENAME_FAILED"), QStringLiteral("%s cannot be renamed to %s.")),
            KVFileNamePart(Path), NewName);
        if (FRemoteError.isEmpty()) return ErrorMessage(Error, QString(), Ask, subject);
        QString text = KVEscapeLabelText(subject) + u'\n' + KVEscapeLabelText(FRemoteError);
        FRemoteError.clear();
        if (Ask)
            text +=
                u'\n' + KVLoadStr(QStringLiteral("MSG_WANTTOCONTINUE2"),
                                  QStringLiteral("Do you want to keep working on the rest of the files?"));
        const int answer = KVMessageBoxOver(FMain.Window(), QString(), QString(), text,
                                            (Ask ? MB_YESNO : MB_OK) | MB_ICONERROR);
        return Ask ? answer == IDYES : true;
    };
    const TKVOneByOneResult result = KVRenameOneByOne(paths, remote, focusName, steps);

    work.NewNames = result.NewPaths;
    // Only local renames are passed on to the tree data.
    if (!remote) RenameAfterWork(paths, result.NewPaths);
    // The pane is re-listed only if it still exists, with the focus on the name the run reports.
    if (pane) pane->RefreshList(true, true, result.FocusName);
}

void TKVFileCommands::miAdvRenameClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles) return;
    // A run cut short here comes first; once it is settled the pane shows other names than the
    // ones selected, so the command ends there.
    QPointer<TKorvabineView> shown(view);
    if (OfferUnfinishedRenames(view->Adapter()->GetPath()) || !shown) return;
    TKVWorkingFileList &work = FMain.WorkingFiles();
    if (view->GetWorkingFiles(&work, false, false, false) == 0) return;
    const QStringList paths = work.Files.Texts();
    if (KVRefuseRenameInTrash(FMain.Window(), paths)) return;
    const TKVFileItem *focused = view->ListView()->GetItemFocused();
    // The focused entry is kept as a full path so that it can be matched against the working paths
    // after the dialog.
    const QString focusPath =
        focused ? KVJoinPath(view->Adapter()->GetPath(), focused->GetFileName()) : QString();

    QPointer<TKorvabineView> pane(view);
    view->ListView()->CopySelection(FMain.LastSelection());
    TNotifierRest rest(view);
    TfAdvRename dialog(FMain.Window(), FMain.GetUserDir());
    fAdvRename = &dialog;
    const auto forget = qScopeGuard([] { fAdvRename = nullptr; });
    // Any result but 1 leaves the working list, the tree data and the pane as they were.
    if (dialog.Execute(paths) != 1) return;

    const QStringList newPaths = KVRenamedPaths(*dialog.FRenameManager);
    work.NewNames = newPaths;
    RenameAfterWork(paths, newPaths);
    // The focus stays on its entry, under the entry's new name when it got one.
    const qsizetype at = paths.indexOf(focusPath);
    // Example: if the focused path is the third of paths and newPaths has at least three entries,
    // the focus goes to the file name of newPaths' third entry; a focused entry that was not among
    // the working files gives -1 and an empty name.
    const QString focusName = at >= 0 && at < newPaths.size() ? KVFileNamePart(newPaths.at(at)) : QString();
    if (pane) pane->RefreshList(true, false, focusName);
}

// Offers each unfinished rename plan stored under the user folder, only those for Folder unless
// Folder is empty, and returns true once any plan was finished or undone.
bool TKVFileCommands::OfferUnfinishedRenames(const QString &Folder)
{
    bool resumed = false;
    for (const TKVRenamePlan &plan : KVUnfinishedRenamePlans(KVRenamePlanFolder(FMain.GetUserDir()))) {
        // Both paths pass through QDir::cleanPath so that a trailing separator or a dot segment
        // does not hide a match.
        if (!Folder.isEmpty() && QDir::cleanPath(plan.Folder) != QDir::cleanPath(Folder)) continue;
        const QString caption = KVLoadStr(QStringLiteral("REN_TITLE"), QStringLiteral("Rename"));
        const TKVRenamePlanAnswer answer = KVAskRenamePlan(FMain.Window(), plan);
        // A failed forget is reported with its error code; the plan is then skipped by the next
        // test, as any answer but Finish or Undo is.
        if (answer == TKVRenamePlanAnswer::Forget)
            if (const quint32 kept = KVForgetRenamePlan(plan); kept != 0)
                KVMessageBoxOver(FMain.Window(), caption, QString(), ErrorMessageText(kept, false),
                                 MB_OK | MB_ICONWARNING);
        if (answer != TKVRenamePlanAnswer::Finish && answer != TKVRenamePlanAnswer::Undo) continue;
        // The bool chooses between completing the plan's moves (Finish) and turning them back
        // (Undo).
        const TKVResumedRename done = KVResumeRenamePlan(plan, answer == TKVRenamePlanAnswer::Finish);
        resumed = true;
        QStringList oldPaths;
        for (const TKVRenameMove &m : plan.Moves)
            oldPaths.append(m.Source);
        // The old paths are each move's source, paired with the paths KVResumedRenamePaths gives
        // for the outcome.
        RenameAfterWork(oldPaths, KVResumedRenamePaths(plan, done));
        // Every local pane showing the plan's folder is re-listed, not only the active one.
        for (int i = 0; i < FMain.ViewCount(); ++i) {
            TKorvabineView *view = FMain.GetViews(i);
            if (view && view->Caps().LocalFiles &&
                QDir::cleanPath(view->Adapter()->GetPath()) == QDir::cleanPath(plan.Folder))
                view->RefreshList(true, false, QString());
        }
        if (const QString failures = KVResumedRenameFailures(plan, done); !failures.isEmpty())
            KVMessageBoxOver(FMain.Window(), caption, QString(), failures, MB_OK | MB_ICONWARNING);
    }
    return resumed;
}

void TKVFileCommands::RenameAfterWork(const QStringList &OldPaths, const QStringList &NewPaths)
{
    // Passes whether tree data lives in each root, false when there are no settings, and the
    // treedata folder beneath the user folder.
    KVRenameAfterWork(OldPaths, NewPaths, KZSetting && KZSetting->tfileinroot,
                      QDir(FMain.GetUserDir()).filePath(QStringLiteral("treedata")));
}

void TKVFileCommands::RenameDriveLabel(const QString &Root)
{
    // Asks for a new label for the drive at Root, prefilled with its label from the mount table,
    // and applies it through SetVolumeLabel; a drive that is not ready is left alone.
    if (Root.isEmpty() || !pruvoShell::IsDriveReady(Root)) return;
    QString label;
    pruvoShell::TKVMountEntry entry;
    if (pruvoShell::FindMountEntry(pruvoShell::ReadMountTable(), Root, entry))
        label = pruvoShell::MountLabel(entry);
    // A cancelled dialog or an empty label leaves the drive untouched.
    if (GetUserText(FMain.Window(), FMain.Window()->windowTitle(),
                    KVLoadStr(QStringLiteral("MSG_DRIVELABEL"),
                              QStringLiteral("Rename Drive. Type a new drive name.")),
                    label, nullptr, 0) != 1 ||
        label.isEmpty())
        return;
    QString reason;
    // With no setter the result is NotSupported, which ends in the not-supported notice below.
    const quint32 error = SetVolumeLabel ? SetVolumeLabel(Root, label, &reason) : KVError::NotSupported;
    if (error == 0) {
        if (KVDriveList) {
            KVDriveList->Update(Root);
            // The system's label links follow a moment later; the entry shows the new one at once.
            if (pruvoShell::TKVDriveInfo *drive = KVDriveList->GetDrive(Root); drive && drive->Root == Root)
                drive->Name = label;
        }
        if (OnDrivesChanged) OnDrivesChanged();
        return;
    }
    // KVVolumeLabelNotice sorts the error code into one of four notices; access denied is a brief
    // message of 3000 ms, and lnNone shows nothing.
    switch (KVVolumeLabelNotice(error)) {
    case lnAccessDenied:
        ShowMessage(FMain.Window(),
                    KVLoadStr(QStringLiteral("ACCESS_DENIED"), QStringLiteral("Access Denied")), 3000);
        break;
    case lnNotSupported:
        KVMessageBoxOver(FMain.Window(), QString(), QString(), KVVolumeLabelNotSupportedText(),
                         MB_OK | MB_ICONINFORMATION);
        break;
    case lnError:
        // Busy, timed out, or refused by the file system (a label too long for it): said, never silent.
        KVMessageBoxOver(FMain.Window(), QString(), QString(),
                         KVVolumeLabelFailedText(KVEscapeLabelText(
                             reason.isEmpty() ? ErrorMessageText(error, false).trimmed() : reason)),
                         MB_OK | MB_ICONERROR);
        break;
    case lnNone:
        break;
    }
}

// --- creating -----------------------------------------------------------------------------------

void TKVFileCommands::miNewFolderClick()
{
    TKorvabineView *view = FMain.ActiveView();
    // Creates a folder in the active pane, remote or local, and focuses it.
    if (!view || !view->Caps().MakeFolder) return;
    // Only local sources are checked against the trash.
    if (view->Caps().LocalFiles && KVRefuseEntryInTrash(FMain.Window(), view->Adapter()->GetPath())) return;
    QPointer<TKorvabineView> pane(view);
    // The prompt starts from a proposed name that the user may edit.
    QString name = KVNewFolderProposal();
    // The pane is tested after the dialog because it may close while the dialog is open.
    if (GetUserText(
            FMain.Window(), KVLoadStr(QStringLiteral("TITLE_NEWFOLDER"), QStringLiteral("New Folder")),
            KVLoadStr(QStringLiteral("MSG_NEWFOLDER"), QStringLiteral("Type a folder name to be created.")),
            name, nullptr, 0) != 1 ||
        name.isEmpty() || !pane)
        return;
    // The name is checked before either branch, so remote and local folders follow the same naming
    // rules.
    if (const TKVNameFault fault = KVCheckFileName(name); fault != nfNone) {
        ShowNameFault(FMain.Window(), fault);
        return;
    }

    if (pane->GetViewMode() == vmRemote) {
        TKVFTPEnumerator *source = RemoteSource(pane);
        if (!source) return;
        // The source tells a refusal, naming the folder, in the server's words (an SFTP pane has no
        // log to show them in); a folder removed under the pane is told in the same box, and left.
        if (!source->CreateDir(name)) {
            // The pane is tested again because it may close during the server call.
            if (pane) pane->LeaveFolderIfRefused();
            return;
        }
        if (pane) pane->RefreshList(true, true, name);
        return;
    }
    // A source that can make folders but is neither remote nor local stops here.
    if (!pane->Caps().LocalFiles) return;

    // The rest lasts until the function returns, covering both the creation and the re-list.
    TNotifierRest rest(pane);
    const QString folder = pane->Adapter()->GetPath();
    const quint32 error = KVCreateFolder(folder, name);
    if (error != 0) {
        ErrorMessage(error, QString(), false,
                     KVFormat(KVLoadStr(QStringLiteral("MSG_NEWFOLDER_FAILED"),
                                        QStringLiteral("The folder %s cannot be created.")),
                              name));
        return;
    }
    pane->RefreshList(true, true, name);
    // The new folder is added to the tree data with the same settings RenameAfterWork uses.
    TKVTreeListManager tree;
    tree.FTreeFileInRoot = KZSetting && KZSetting->tfileinroot;
    tree.FTreeDataFolder = QDir(FMain.GetUserDir()).filePath(QStringLiteral("treedata"));
    tree.Add(folder, name);
}

void TKVFileCommands::miCreateEmptyFileClick()
{
    TKorvabineView *view = FMain.ActiveView();
    // Creates a zero-length file in the active local pane, refusing a folder inside a trash, and
    // focuses it.
    if (!view || !view->Caps().LocalFiles) return;
    if (KVRefuseEntryInTrash(FMain.Window(), view->Adapter()->GetPath())) return;
    QPointer<TKorvabineView> pane(view);
    QString name;
    // The long text is the prompt: a window title shows no second line.
    if (GetUserText(
            FMain.Window(),
            KVLoadStr(QStringLiteral("MSG_CREATEEMPTYFILE"), QStringLiteral("Create an empty file")),
            KVLoadStr(QStringLiteral("TITLE_CREATEEMPTYFILE"),
                      QStringLiteral("0 byte file will be created.\nType a new file name to be created.")),
            name, nullptr, 0) != 1 ||
        name.isEmpty() || !pane || !pane->Caps().LocalFiles)
        return;
    // Never replaces anything; an entry of that name is simply focused.
    KVCreateEmptyFile(pane->Adapter()->GetPath(), name);
    // The pane is re-listed whatever KVCreateEmptyFile returned.
    pane->RefreshList(true, false, name);
}

// --- the shortcut overview ----------------------------------------------------------------------

void TKVFileCommands::miShortcutClick()
{
    // Only one shortcut window is opened at a time; a click while it is open does nothing.
    if (fShortcut) return;
    // Without a list provider, or with a null list, no window opens.
    TKVShortCutList *list = OnGetShortCutList ? OnGetShortCutList() : nullptr;
    if (!list) return;
    // Menu items hidden for good (desktop pieces this system lacks) are no command a user can reach.
    QSet<QString> hidden;
    // Names are lowercased here and in the filter below, so the match ignores case.
    for (const QAction *a : FMain.Window()->findChildren<QAction *>())
        if (!a->isVisible() && !a->objectName().isEmpty()) hidden.insert(a->objectName().toLower());
    // The window reports each change, passed on to OnShortCutChanged, and asks the filter whether
    // a command is offered.
    KVOpenShortcutWindow(
        FMain.Window(), list,
        [this](const QString &) {
            if (OnShortCutChanged) OnShortCutChanged();
        },
        [hidden](const QString &Name) { return !hidden.contains(Name.toLower()); });
}

void TKVFileCommands::CloseShortcutWindow()
{
    // The window points at the shortcut list and at this group: it goes first, at once.
    if (TfShortcut *window = fShortcut) {
        // fShortcut is cleared before the delete so that nothing reaches the window through it
        // during destruction; its list and callback are cut so that it calls nothing in this
        // group.
        fShortcut = nullptr;
        window->FShortCutList = nullptr;
        window->OnShortCutChanged = nullptr;
        delete window;
    }
}
