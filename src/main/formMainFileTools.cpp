// File tools: view and edit, attributes and times, comments, paths to the clipboard, properties,
// the file context menu and open-with, desktop links, folder sizes, checksums, saved file lists,
// and the launchers of the clean-up dialog and of the maker's pages.

#include "main/formMainFileTools.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/KorvabineUtils.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "panes/KVCalcFolderSize.h"
#include "panes/KVDescriptions.h"
#include "panes/KVPaneRules.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDesktopApps.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"
#include "shell/KVSystemPrograms.h"
#include "tools/attributes/KVSetAttributes.h"
#include "tools/attributes/formChangeAttr.h"
#include "tools/checksum/KVChecksum.h"
#include "tools/checksum/formChecksum.h"
#include "tools/cleanup/formCleanup.h"
#include "tools/filecmds/KVFileCommandRules.h"
#include "tools/filecmds/formOpenWith.h"
#include "tools/savelist/formSaveList.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>

#include <sys/stat.h>

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;

namespace {
// Each mode mask is one bit, 1 shifted by the view mode's value, so PaneOf tests a pane's mode
// with a single AND. FileToolsAnyPane accepts local, archive and remote panes alike.
constexpr unsigned FileToolsLocal = 1u << unsigned(vmLocal);
constexpr unsigned FileToolsArchive = 1u << unsigned(vmArchive);
constexpr unsigned FileToolsRemote = 1u << unsigned(vmRemote);
constexpr unsigned FileToolsAnyPane = FileToolsLocal | FileToolsArchive | FileToolsRemote;

// Keeps a pane's change notifier off while a command changes its files; the command re-lists the
// pane itself. A notifier that was off stays off.
class TKVFileToolsNotifierPause
{
public:
    // Reads the notifier's state once and turns it off only when it was on, so FWasActive tells
    // the destructor whether to turn it back on. A null View, or a view without a notifier, leaves
    // FWasActive false and the pause does nothing.
    explicit TKVFileToolsNotifierPause(TKorvabineView *View) : FView(View)
    {
        auto *notify = View ? View->ChangeNotify() : nullptr;
        FWasActive = notify && notify->Active();
        if (FWasActive) notify->SetActive(false);
    }
    ~TKVFileToolsNotifierPause()
    {
        // FView is a QPointer, so a view destroyed while the command ran reads as null and is left
        // alone. The notifier is fetched from the view again rather than kept from the
        // constructor.
        if (FView && FWasActive && FView->ChangeNotify()) FView->ChangeNotify()->SetActive(true);
    }
    // Copying is forbidden so that only one object restores the notifier; a copy would switch it
    // back on a second time, or too early.
    TKVFileToolsNotifierPause(const TKVFileToolsNotifierPause &) = delete;
    TKVFileToolsNotifierPause &operator=(const TKVFileToolsNotifierPause &) = delete;

private:
    QPointer<TKorvabineView> FView;
    bool FWasActive = false;
};

// Gives the focused item only when it is a plain file. A folder or drive item, no focused item, or
// a null View all give nullptr, which makes the callers' enabled tests false.
TKVFileItem *FileToolsFocusedFile(TKorvabineView *View)
{
    TKVFileItem *item = View ? View->ListView()->GetItemFocused() : nullptr;
    return item && item->ItemType == Kvfilelistview::fitFile ? item : nullptr;
}

// Joins the pane's current path and the item's name. Callers use it only for panes whose entries
// are local files, either by asking PaneOf for local panes or by checking Caps().LocalFiles first.
QString FileToolsLocalPath(TKorvabineView *View, const TKVFileItem *Item)
{
    return pruvoShell::PathAppendComponent(View->Adapter()->GetPath(), Item->GetFileName());
}

// An entry that is no longer listed (Find gives a negative index) is skipped rather than
// deselected.
void FileToolsDeselect(TKorvabineView *View, const QString &Name)
{
    auto *list = View->ListView();
    const int index = list->FileList()->Find(Name);
    if (index >= 0) list->Select(index, false);
}

// Returns the text after the last slash. With no slash, lastIndexOf gives -1, so the whole string
// comes back: "/a/b.txt" and "b.txt" both give "b.txt".
QString FileToolsNameOf(const QString &Path)
{
    return Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Tells that the viewer or editor could not be started, naming the program (or the file when the
// desktop was to choose one).
void FileToolsStartFailed(const TKVTextViewLaunch &Launch)
{
    if (Launch.Kind == TKVTextViewLaunch::tlProgram)
        NotStartedMessage(Launch.Program);
    else
        NoApplicationMessage({Launch.File});
}

// A menu caption with Suffix put before its key hint.
QString FileToolsWithSuffix(const QString &Caption, const QString &OldSuffix, const QString &Suffix)
{
    // Example: Caption "Home page (x)\tF1", OldSuffix " (x)", Suffix " (y)". Here text is "Home
    // page (x)" and hint is "\tF1"; the chop leaves "Home page", and the result is "Home page
    // (y)\tF1". Without a tab the hint is empty, and an OldSuffix the text does not end with is
    // left in place.
    const qsizetype tab = Caption.indexOf(QLatin1Char('\t'));
    QString text = tab < 0 ? Caption : Caption.left(tab);
    const QString hint = tab < 0 ? QString() : Caption.mid(tab);
    if (!OldSuffix.isEmpty() && text.endsWith(OldSuffix)) text.chop(OldSuffix.size());
    return text + Suffix + hint;
}
} // namespace

TKVFileToolCommands::TKVFileToolCommands(IKVMainServices &Main) : FMain(Main)
{
    // The commands reach the viewer launcher, the URL opener and the desktop folder only through
    // these members, which start with the real actions.
    StartTextView = [](const TKVTextViewLaunch &Launch) { return KVStartTextView(Launch); };
    OpenUrl = [](const QUrl &Url) { return QDesktopServices::openUrl(Url); };
    DesktopFolder = [] { return KVGetSpecialFolderPath(sfDesktop); };

    // Each enabled test checks the active pane again every time it runs, so the items follow the
    // focus and the pane's mode. viewable needs a focused file in a local or archive pane,
    // localFile needs one in a local pane, and anyPane needs only a pane of the three modes.
    const auto viewable = [this] {
        return FileToolsFocusedFile(PaneOf(FileToolsLocal | FileToolsArchive)) != nullptr;
    };
    const auto local = [this] { return PaneOf(FileToolsLocal) != nullptr; };
    const auto localFile = [this] { return FileToolsFocusedFile(PaneOf(FileToolsLocal)) != nullptr; };
    const auto anyPane = [this] { return PaneOf(FileToolsAnyPane) != nullptr; };

    // Every name in a braced list gets the same handler and the same enabled test as the key
    // command registered after it.
    for (const char *name : {"miTextViewer", "mipView"})
        FMain.Registry().OnItem(
            name, [this] { FuncTextView(false); }, viewable);
    for (const char *name : {"miTextEditor", "mipEdit"})
        FMain.Registry().OnItem(
            name, [this] { FuncTextView(true); }, viewable);
    FMain.Registry().OnCommand(
        kcView, [this] { FuncTextView(false); }, viewable);
    FMain.Registry().OnCommand(
        kcEdit, [this] { FuncTextView(true); }, viewable);

    // A remote pane's attributes go to the remote commands.
    const auto attributes = [this] {
        // The test uses the source's Attributes capability rather than its mode, so a pane of any
        // of the three modes may enable or grey the item.
        const TKorvabineView *view = PaneOf(FileToolsAnyPane);
        return view && view->Caps().Attributes;
    };
    for (const char *name : {"miChangeAttributes", "mipChangeAttr"})
        FMain.Registry().OnItem(
            name, [this] { miChangeAttributesClick(); }, attributes);
    FMain.Registry().OnCommand(
        kcChangeAttr, [this] { miChangeAttributesClick(); }, attributes);

    for (const char *name : {"miDescription", "mipDescription"})
        FMain.Registry().OnItem(
            name, [this] { miDescriptionClick(); }, local);
    FMain.Registry().OnCommand(
        kcEditDescription, [this] { miDescriptionClick(); }, local);
    // Grey where the folder keeps no comment file: there is nothing to clear.
    FMain.Registry().OnItem(
        "miClearDescriptions", [this] { miClearDescriptionsClick(); },
        [this] {
            const TKorvabineView *view = PaneOf(FileToolsLocal);
            // A comment-file reader is built for the current folder on every check, so the state
            // follows folder changes without any cached flag.
            return view && TKVDescriptions(view->GetPath()).DatExists();
        });

    // The items' Tags are their kinds.
    FMain.Registry().OnItem(
        "miCopyFullPath", [this] { CopyPathToClipboard(ptFullPath); }, anyPane);
    FMain.Registry().OnItem(
        "miCopyFileName", [this] { CopyPathToClipboard(ptFileName); }, anyPane);
    FMain.Registry().OnItem(
        "miCopyPath", [this] { CopyPathToClipboard(ptFolder); }, anyPane);

    for (const char *name : {"miProperties", "mipProperties"})
        FMain.Registry().OnItem(
            name, [this] { miPropertiesClick(); }, local);
    FMain.Registry().OnCommand(
        kcProperties, [this] { miPropertiesClick(); }, local);
    FMain.Registry().OnItem(
        "mipExplorerMenu", [this] { mipExplorerMenuClick(); }, local);
    FMain.Registry().OnItem(
        "mipOpenWith", [this] { mipOpenWithClick(); }, localFile);
    // miCreateShortcutClick acts only on Tag 0.
    FMain.Registry().OnItem(
        "miShortcutOnDesktop", [this] { miCreateShortcutClick(0); }, local);
    FMain.Registry().OnItem(
        "miCalculateSelectedFolderSize", [this] { miCalculateSelectedFolderSizeClick(); }, local);
    FMain.Registry().OnItem(
        "miCRC", [this] { ChecksumClick(ckCRC32); }, viewable);
    FMain.Registry().OnItem(
        "miMD5", [this] { ChecksumClick(ckMD5); }, viewable);
    FMain.Registry().OnItem(
        "miSHA1", [this] { ChecksumClick(ckSHA1); }, viewable);
    FMain.Registry().OnItem(
        "miSaveList", [this] { miSaveListClick(); }, anyPane);
    // No enabled test is given here: miFileInfoClick checks the pane, the focused file and the
    // address itself.
    FMain.Registry().OnItem("miFileInfo", [this] { miFileInfoClick(); });

    // The two program paths found there are also read by AbsentItems and by the two launcher
    // clicks.
    RegisterSystemItems();
}

// Clean-up, the desktop's system programs and the Help menu.
void TKVFileToolCommands::RegisterSystemItems()
{
    FMain.Registry().OnItem("miCleanupDisk", [this] { miCleanupDiskClick(); });
    // The desktop names from the environment decide which settings and software programs are
    // looked for. An empty result means none was found.
    const QStringList desktops = TKVXdgDirs::FromEnvironment().Desktops;
    FSettingsProgram = KVFindSystemProgram(spSettings, desktops);
    FSoftwareProgram = KVFindSystemProgram(spSoftware, desktops);
    const auto launcher = [this](const char *Name, const QString &Program,
                                 void (TKVFileToolCommands::*Click)()) {
        // When no program was found, the item is hidden and gets no handler; when one was found,
        // it is shown and bound to its click member.
        if (QAction *item = FMain.Item(Name)) item->setVisible(!Program.isEmpty());
        if (!Program.isEmpty()) FMain.Registry().OnItem(Name, [this, Click] { (this->*Click)(); });
    };
    launcher("miControlPanel", FSettingsProgram, &TKVFileToolCommands::miControlPanelClick);
    launcher("miAddRemoveProg", FSoftwareProgram, &TKVFileToolCommands::miAddRemoveProgClick);
    FMain.Registry().OnItem("miHelp", [this] { miHelpClick(); });
    FMain.Registry().OnItem("miMoreLanguages", [this] { miMoreLanguagesClick(); });
    FMain.Registry().OnItem("miHomepage", [this] { miHomepageClick(); });
    FMain.Registry().OnItem("miEmail", [this] { miEmailClick(); });
    // The captions are rebuilt each time the Help menu opens, so changed addresses show up then.
    // The call below sets them once at start.
    if (QMenu *menu = FMain.Menu("pmHelp"))
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateHelpCaptions(); });
    UpdateHelpCaptions();

    // The pane's extension line opens the same lookup page.
    if (KZSetting && KVIsWebPage(KZSetting->fileinfourl.trimmed()))
        TKorvabineView::ExtInfoBaseUrl = KZSetting->fileinfourl.trimmed();
}

// Returns the active view only when it has an adapter and its mode's bit is in Modes. For example,
// Modes = FileToolsLocal | FileToolsArchive with a remote pane active gives nullptr.
TKorvabineView *TKVFileToolCommands::PaneOf(unsigned Modes) const
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Adapter()) return nullptr;
    return Modes & (1u << unsigned(view->GetViewMode())) ? view : nullptr;
}

// Clears and refills the working list shared through the main services, so each call replaces the
// previous command's files. A null View leaves the list empty and returns an empty list. The list
// stays filled after return, and miCalculateSelectedFolderSizeClick reads its items from it
// directly.
QStringList TKVFileToolCommands::WorkingFiles(TKorvabineView *View, bool NamesOnly, bool WithItems)
{
    Kvfilelistview::TKVWorkingFileList &list = FMain.WorkingFiles();
    list.Files.Clear();
    if (View) View->GetWorkingFiles(&list, false, NamesOnly, WithItems);
    return list.Files.Texts();
}

// --- view and edit ------------------------------------------------------------------------------

void TKVFileToolCommands::FuncTextView(bool Edit)
{
    // A local pane's file opens in place. An archive pane's file is first extracted into the
    // program's scratch folder.
    TKorvabineView *view = PaneOf(FileToolsLocal | FileToolsArchive);
    const TKVFileItem *item = FileToolsFocusedFile(view);
    if (!item || !KZSetting) return;
    const QString setting = Edit ? KZSetting->texteditor : KZSetting->textviewer;
    // Builds the launch from the editor or viewer setting and the file, and shows the matching
    // failure message when the start fails.
    const auto start = [this, Edit, setting](const QString &File) {
        const TKVTextViewLaunch launch = KVTextViewLaunch(Edit, setting, File);
        if (!StartTextView(launch)) FileToolsStartFailed(launch);
    };
    if (view->Caps().LocalFiles) {
        start(FileToolsLocalPath(view, item));
        return;
    }
    // Extraction needs an archive enumerator that is an IKVArchiveSource and a set
    // OnExtractArchive hook; without either, nothing happens.
    auto *archive = dynamic_cast<IKVArchiveSource *>(view->Adapter()->ArchiveEnumerator());
    if (!archive || !OnExtractArchive) return;
    const QString inner = KVPaneRules::JoinEntryPath(view->GetPath(), item->GetFileName());
    const QString scratch = GetTempDirForProgram();
    // An entry whose name would lead out of the scratch folder is never extracted.
    const QString target = KVScratchPathOf(scratch, inner);
    if (target.isEmpty()) return;
    int answer = 6; // overwrite, for every file: an earlier copy is replaced without asking
    // Extraction may run an event loop during which this object is destroyed. The QPointer shows
    // that afterwards, before any member is touched again.
    const QPointer<QObject> self(this);
    OnExtractArchive(archive->GetArcFileName(), scratch, {inner}, answer, 4);
    if (!self) return;
    // Only a regular file that came out inside the scratch folder is opened.
    struct stat st;
    // The scratch path is worked out again and must still equal the first result. lstat does not
    // follow links, so a link left in the file's place is not a regular file and is not opened.
    if (KVScratchPathOf(scratch, inner) != target || ::lstat(KVEncodeName(target).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return;
    start(target);
}

// --- attributes and times -----------------------------------------------------------------------

void TKVFileToolCommands::miChangeAttributesClick()
{
    // A remote pane hands the work to OnFTPChangeAttributes, or does nothing when that hook is
    // unset.
    if (PaneOf(FileToolsRemote)) {
        if (OnFTPChangeAttributes) OnFTPChangeAttributes();
        return;
    }
    TKorvabineView *view = PaneOf(FileToolsLocal);
    if (!view) return;
    const QStringList paths = WorkingFiles(view, false);
    if (paths.isEmpty()) return;
    TfChangeAttr dialog(FMain.Window());
    // The selection is saved as the last selection before Done deselects the entries one by one.
    view->ListView()->CopySelection(FMain.LastSelection());
    {
        // The pause covers the whole change and the refresh; its destructor turns the notifier
        // back on only after RefreshList.
        TKVFileToolsNotifierPause pause(view);
        TKVChangeAttrSteps steps;
        // Ask captures the dialog by reference. This holds because the dialog is declared before
        // this block and outlives the steps.
        steps.Ask = [&dialog](int Index, int Count, const QString &Path, quint32 Attributes,
                              const QDateTime &LocalTime) {
            return dialog.Ask(FileToolsNameOf(Path), Index, Count, Attributes, LocalTime);
        };
        steps.ReportError = [](const QString &Path, const TKVAttrOutcome &Outcome) {
            // The error names the outcome's failed path when it has one, and otherwise the path
            // being changed.
            ErrorMessage(Outcome.Error, Outcome.FailedPath.isEmpty() ? Path : Outcome.FailedPath, false);
        };
        const QPointer<TKorvabineView> pane(view);
        // Each finished entry is deselected by its name. The pane is held by a QPointer because
        // the dialogs may run while the view goes away.
        steps.Done = [pane](const QString &Path) {
            if (pane) FileToolsDeselect(pane, FileToolsNameOf(Path));
        };
        KVChangeAttributes(paths, steps);
        // The pane is re-listed here because the paused notifier did not report the changes.
        if (pane) pane->RefreshList(true, true, QString());
    }
}

// --- comments -----------------------------------------------------------------------------------

void TKVFileToolCommands::miDescriptionClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    if (!view) return;
    // Names rather than paths, because they are the keys that Find looks up in the file list.
    const QStringList names = WorkingFiles(view, true);
    if (names.isEmpty()) return;
    // The comments file would be one more entry of the folder.
    if (KVRefuseEntryInTrash(FMain.Window(), view->Adapter()->GetPath())) return;
    // The caption is cut to 255 characters before use.
    const QString caption =
        KVLoadStr(QStringLiteral("TITLE_DESCRIPT"), QStringLiteral("File Comment")).left(255);
    auto *list = view->ListView();
    list->CopySelection(FMain.LastSelection());
    const QPointer<TKorvabineView> pane(view);
    {
        TKVFileToolsNotifierPause pause(view);
        // Only the edited lines are written: the other entries' comments may not be read yet.
        QStringList edited;
        for (const QString &name : names) {
            const int index = list->FileList()->Find(name);
            if (index < 0) continue;
            TKVFileItem *item = list->FileList()->GetItems(index);
            const QString prompt = KVFormat(
                KVLoadStr(QStringLiteral("MSG_DESCRIPT"),
                          QStringLiteral("Add/Edit comment for a file.\nComment will be shown on file "
                                         "information status bar.\n<b>%s</b>")),
                KVEscapeLabelText(item->GetFileName()));
            QString text = item->Description();
            // Any answer other than 1 ends the loop for all remaining names. Comments already
            // edited are still saved below.
            if (GetUserText(FMain.Window(), caption, prompt, text, nullptr, 0) != 1) break;
            // The answer may have run an event loop: the entry is looked up again.
            if (!pane) return;
            const int again = list->FileList()->Find(name);
            if (again < 0) continue;
            list->FileList()->GetItems(again)->SetDescription(text);
            list->Select(again, false);
            edited.append(name);
        }
        // The last dialog may have closed the pane; in that case nothing is saved.
        if (!pane) return;
        QStringList errors;
        // Only the names in edited are written. The errors from a failed save are joined into a
        // single warning box.
        if (!edited.isEmpty() && !SaveDescriptions(view->GetPath(), list->FileList(), &errors, &edited))
            KVMessageBox(caption, QString(), errors.join(QLatin1Char('\n')), MB_OK | MB_ICONWARNING);
    }
    // Runs after the pause has ended, so that the list and the status bar show the new comments.
    list->Repaint();
    view->UpdateFileInfo(list->GetItemFocused());
}

void TKVFileToolCommands::miClearDescriptionsClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    if (!view) return;
    const TKVDescriptions descriptions(view->GetPath());
    // The check is repeated here because the command can run after the enabled test last ran.
    if (!descriptions.DatExists()) return;
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_DELDESCFILE"), QStringLiteral("Delete Comments")),
                     QString(),
                     KVLoadStr(QStringLiteral("MSG_DELDESCFILE"),
                               QStringLiteral("Are you sure you want to delete all comment of files in this "
                                              "folder?")),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Only the comment file itself: a link of that name goes, never what it points at.
    ::unlink(KVEncodeName(descriptions.DatPath()).constData());
    auto *list = view->ListView();
    // Once the file is removed, every listed item's comment is blanked in memory, so the list
    // matches the folder without a reload.
    for (const auto &item : *list->FileList())
        item->SetDescription(QString());
    list->Repaint();
    view->UpdateFolderInfo();
    view->UpdateFileInfo(list->GetItemFocused());
}

// --- clipboard, properties, menus ---------------------------------------------------------------

void TKVFileToolCommands::CopyPathToClipboard(int Tag)
{
    // With no matching pane, WorkingFiles gets a null View and returns an empty list, so nothing
    // is copied.
    TKorvabineView *view = PaneOf(FileToolsAnyPane);
    const QStringList paths = WorkingFiles(view, false);
    if (paths.isEmpty()) return;
    // The Shift state is read when the command runs and is passed on to the formatter along with
    // the kind in Tag.
    const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    CopyTextToClipboard(KVPathsClipboardText(paths, Tag, shift));
}

void TKVFileToolCommands::miPropertiesClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    const TKVFileItem *focused = view ? view->ListView()->GetItemFocused() : nullptr;
    if (!focused) return;
    QStringList paths;
    // A focused drive with nothing selected gives the drive's root. A drive without DriveInfo
    // gives no path, and no dialog is shown. Any other case uses the working files.
    if (focused->ItemType == Kvfilelistview::fitDrive && view->ListView()->GetSelCount() == 0) {
        if (focused->DriveInfo()) paths << focused->DriveInfo()->Root;
    } else {
        paths = WorkingFiles(view, false);
    }
    if (!paths.isEmpty()) KVShowPropertiesDialog(FMain.Window(), paths);
}

void TKVFileToolCommands::mipExplorerMenuClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    QMenu *menu = FMain.Menu("pmMain");
    if (!view || !menu) return;
    // Where the file menu was opened, in the list's own coordinates.
    const QPoint at = view->ListView()->mapFromGlobal(menu->pos());
    view->PopupSHContextMenu(at.x(), at.y());
}

void TKVFileToolCommands::mipOpenWithClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    const TKVFileItem *item = FileToolsFocusedFile(view);
    if (!item) return;
    TfOpenWith dialog(FMain.Window());
    dialog.Execute({FileToolsLocalPath(view, item)});
}

void TKVFileToolCommands::miCreateShortcutClick(int Tag)
{
    // A link can point only at a local entry; the quick-launch folder does not exist here.
    TKorvabineView *view = PaneOf(FileToolsLocal);
    // Any nonzero Tag returns at once.
    if (!view || Tag != 0) return;
    const QStringList paths = WorkingFiles(view, false);
    const QString folder = DesktopFolder ? DesktopFolder() : QString();
    // Nothing is done when there are no files, when the hook is unset or empty, or when the
    // desktop path is not a directory.
    if (paths.isEmpty() || folder.isEmpty() || !pruvoShell::IsDirectory(folder)) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out of the function after it was set.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    for (const QString &path : paths)
        KVCreateDesktopLink(path, folder);
    // The selection is kept as the last selection and then cleared, so the linked entries no
    // longer show as selected.
    view->ListView()->CopySelection(FMain.LastSelection());
    view->ListView()->ClearSelection();
}

void TKVFileToolCommands::miCalculateSelectedFolderSizeClick()
{
    TKorvabineView *view = PaneOf(FileToolsLocal);
    if (!view) return;
    // WithItems makes each string carry its item. The returned texts are discarded, and the shared
    // list is read on the next line.
    WorkingFiles(view, false, true);
    const Kvfilelistview::TKVItemStringList &files = FMain.WorkingFiles().Files;
    TKVCalcFolderSize *calc = view->GetCalcFolderSize();
    // A calculation that is still running is not restarted, and an empty selection starts nothing.
    if (files.IsEmpty() || !calc || calc->Running()) return;
    QStringList folders;
    for (int i = 0; i < files.Count(); ++i)
        if (const TKVFileItem *item = files.Objects(i); item && item->ItemType == Kvfilelistview::fitFolder)
            folders << files.Strings(i);
    if (folders.isEmpty()) return;
    view->ListView()->ClearSelection();
    calc->Folders = folders;
    calc->Start();
}

void TKVFileToolCommands::ChecksumClick(int Tag)
{
    TKorvabineView *view = PaneOf(FileToolsLocal | FileToolsArchive);
    const TKVFileItem *item = FileToolsFocusedFile(view);
    if (!item) return;
    // An archive entry is no file the window can read, and its path inside the archive must never
    // reach a local file of the same path: the window shows its error.
    const QString path = view->Caps().LocalFiles ? FileToolsLocalPath(view, item) : QString();
    (new TfChecksum(FMain.Window()))->Execute(path, Tag);
}

void TKVFileToolCommands::miSaveListClick()
{
    TKorvabineView *view = PaneOf(FileToolsAnyPane);
    if (!view) return;
    auto *list = view->ListView();
    TfSaveList dialog(FMain.Window());
    const QPointer<TKorvabineView> pane(view);
    // The pause lasts until the function returns, including the early return after the dialog.
    TKVFileToolsNotifierPause pause(view);
    // When nothing was selected, everything is selected only for the dialog and is cleared
    // afterwards, whatever the result.
    const bool own = list->GetSelCount() > 0;
    if (!own) list->SelectAll(true);
    const int result = dialog.Execute(list->SelectedFiles());
    if (!pane) return;
    // With the user's own selection, a result of 1 saves that selection and clears it; any other
    // result leaves it selected.
    if (own && result == 1) list->CopySelection(FMain.LastSelection());
    if (!own || result == 1) list->ClearSelection();
}

// --- the maker's pages and the launchers --------------------------------------------------------

void TKVFileToolCommands::TellAddressNotSet(const char *Key, const QString &What, bool NotHttps)
{
    // NotHttps chooses the wording: a non-blank address that was refused, or no address at all.
    const QString text =
        NotHttps
            ? KVFormat(KVLoadStr(QStringLiteral("MSG_ADDRESS_NOTHTTPS"),
                                 QStringLiteral("The %s (\"%s\" in korvabine.ini) is not an HTTPS address, "
                                                "so it is not opened.")),
                       What, QLatin1String(Key))
            : KVFormat(KVLoadStr(QStringLiteral("MSG_ADDRESS_NOTSET"),
                                 QStringLiteral("No %s is set (\"%s\" in korvabine.ini): this copy has "
                                                "none built in.")),
                       What, QLatin1String(Key));
    KVMessageBox(FMain.Window()->windowTitle(), QString(), text, MB_OK | MB_ICONINFORMATION);
}

void TKVFileToolCommands::OpenMakerPage(const QString &Address, const char *Key, const QString &What)
{
    const QString address = Address.trimmed();
    if (!KVIsWebPage(address)) {
        // A blank trimmed address gives the "not set" text. A non-blank one that fails KVIsWebPage
        // gives the "not HTTPS" text.
        TellAddressNotSet(Key, What, !address.isEmpty());
        return;
    }
    // StrictMode makes QUrl refuse malformed input instead of correcting it.
    if (OpenUrl) OpenUrl(QUrl(address, QUrl::StrictMode));
}

void TKVFileToolCommands::miFileInfoClick()
{
    TKorvabineView *view = PaneOf(FileToolsAnyPane);
    const TKVFileItem *item = FileToolsFocusedFile(view);
    // A name without an extension has nothing to look up.
    if (!item || pruvoShell::ExtensionDotOf(item->GetFileName()) < 0 || !KZSetting) return;
    const QString page = KZSetting->fileinfourl;
    const QUrl url = KVFileInfoUrl(page, item->GetFileName());
    // An unusable URL gives a message. The "not HTTPS" wording is used when the setting is not
    // blank.
    if (!url.isValid() || url.isEmpty()) {
        TellAddressNotSet(
            "fileinfourl",
            KVLoadStr(QStringLiteral("ADDRESS_FILEINFO"), QStringLiteral("file-extension lookup page")),
            !page.trimmed().isEmpty());
        return;
    }
    if (OpenUrl) OpenUrl(url);
}

void TKVFileToolCommands::miCleanupDiskClick()
{
    (new TfCleanup(FMain.Window()))->exec();
}

void TKVFileToolCommands::miControlPanelClick()
{
    if (!FSettingsProgram.isEmpty()) FMain.StartProgram(FSettingsProgram, {});
}

void TKVFileToolCommands::miAddRemoveProgClick()
{
    if (!FSoftwareProgram.isEmpty()) FMain.StartProgram(FSoftwareProgram, {});
}

// Four fixed names are always listed, plus each system program that was not found. For example, a
// missing settings program with a found software program gives five names.
QStringList TKVFileToolCommands::AbsentItems() const
{
    QStringList items{QStringLiteral("miShortcutOnQuickLaunch"), QStringLiteral("miMapNetworkDrive"),
                      QStringLiteral("miUnmapNetworkDrive"), QStringLiteral("miDiskCopy")};
    if (FSettingsProgram.isEmpty()) items << QStringLiteral("miControlPanel");
    if (FSoftwareProgram.isEmpty()) items << QStringLiteral("miAddRemoveProg");
    return items;
}

void TKVFileToolCommands::miHelpClick()
{
    OpenMakerPage(KZSetting ? KZSetting->helpurl : QString(), "helpurl",
                  KVLoadStr(QStringLiteral("ADDRESS_HELP"), QStringLiteral("help page")));
}

void TKVFileToolCommands::miMoreLanguagesClick()
{
    OpenMakerPage(KZSetting ? KZSetting->languagesurl : QString(), "languagesurl",
                  KVLoadStr(QStringLiteral("ADDRESS_LANGUAGES"), QStringLiteral("language download page")));
}

void TKVFileToolCommands::miHomepageClick()
{
    OpenMakerPage(KZSetting ? KZSetting->homepage : QString(), "homepage",
                  KVLoadStr(QStringLiteral("ADDRESS_HOMEPAGE"), QStringLiteral("home page")));
}

void TKVFileToolCommands::miEmailClick()
{
    // The address is not opened as a link: it is copied to the clipboard and a message tells the
    // user so. A blank address gives the "not set" text.
    const QString address = KZSetting ? KZSetting->contactemail.trimmed() : QString();
    if (address.isEmpty()) {
        TellAddressNotSet(
            "contactemail",
            KVLoadStr(QStringLiteral("ADDRESS_EMAIL"), QStringLiteral("contact e-mail address")), false);
        return;
    }
    CopyTextToClipboard(address);
    KVMessageBox(FMain.Window()->windowTitle(), QString(),
                 KVLoadStr(QStringLiteral("EMAILCOPIED"),
                           QStringLiteral("The e-mail address was copied to the clipboard.\nYou can paste it "
                                          "with Ctrl+V.")),
                 MB_OK | MB_ICONINFORMATION);
}

void TKVFileToolCommands::UpdateHelpCaptions()
{
    // Only the home page and e-mail items show their address in the caption.
    const struct
    {
        const char *Item;
        QString Address;
    } items[] = {{"miHomepage", KZSetting ? KZSetting->homepage.trimmed() : QString()},
                 {"miEmail", KZSetting ? KZSetting->contactemail.trimmed() : QString()}};
    for (const auto &i : items) {
        QAction *a = FMain.Item(i.Item);
        if (!a) continue;
        // An "&" of the address is no accelerator.
        QString address = i.Address;
        // For example, the address "a&b" gives the suffix " (a&&b)".
        const QString suffix = address.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (%1)").arg(address.replace(u'&', QStringLiteral("&&")));
        // The last suffix is kept on the action, so the next update removes it before adding the
        // new one; without it, each menu opening would add another suffix.
        a->setText(FileToolsWithSuffix(a->text(), a->property("KVAddressSuffix").toString(), suffix));
        a->setProperty("KVAddressSuffix", suffix);
    }
}
