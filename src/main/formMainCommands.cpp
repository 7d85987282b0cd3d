/*
 * Runs what the user asks for by key, by the function-key bar, by the command line or by menu
 * item. A key is matched first against the items of the menu bar, then against the shortcut list.
 * Command text is parsed either into an internal command name or into a program with parameters.
 * Internal commands go to the handler the registry holds for them, or else to a built-in switch.
 * Programs have their macros expanded from each pane's path, selection and focused item, and are
 * started through the replaceable StartProgram hook; the function-key bar's mode and enabled items
 * follow each command's availability.
 */
#include "main/formMainCommands.h"

#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "controls/KVButtonBar.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KVMessages.h"
#include "core/KorvabineStartup.h"
#include "core/QELCore.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/KVMainMenuMap.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

using namespace Korvabine;
using Kvfilelistview::TKVFileItem;

namespace {
// Joins with PathAppendComponent, so every path built in this file from a pane folder and an item
// name takes the same form.
QString JoinPath(const QString &Folder, const QString &Name)
{
    return pruvoShell::PathAppendComponent(Folder, Name);
}

// Shared warning for a command line that goes over the program or command length limits in
// ExecuteCommand.
void TooLong()
{
    KVMessageBox(QString(), QString(),
                 KVLoadStr(QStringLiteral("MSG_COMMAND_TOO_LONG"),
                           QStringLiteral("The command is too long to be started.")),
                 MB_OK | MB_ICONWARNING);
}
} // namespace

TKVCommandExecutor::TKVCommandExecutor(IKVMainServices &Main) : FMain(Main)
{
    FShortCutList = std::make_unique<TKVShortCutList>();
    // The default starter runs in the active pane's folder only when that pane lists local files;
    // otherwise it passes an empty folder. The result of ExecuteFile is returned, and
    // miOpenAllSelectedFilesClick counts a false one as a failure.
    StartProgram = [this](const QString &Program, const QStringList &Arguments) {
        TKorvabineView *view = FMain.ActiveView();
        const QString folder = view && view->Caps().LocalFiles ? view->Adapter()->GetPath() : QString();
        return pruvoShell::ExecuteFile(Program, Arguments, folder, false);
    };
    OpenUrl = [](const QString &Url) { return QDesktopServices::openUrl(QUrl(Url)); };

    // Left clicks go through bbFunctionsClick. Right clicks come in as a custom context menu
    // request so that bbFunctionsContextPopup can run the item under the pointer.
    if (TKVButtonBar *bar = FMain.Components().bbFunctions) {
        bar->OnClick = [this](QObject *, int Index) { bbFunctionsClick(Index); };
        bar->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(bar, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &At) { bbFunctionsContextPopup(At); });
    }
    FMain.Registry().OnItem("miParameterOpen", [this] { miParameterOpenClick(); });
    // Only files of this machine are opened: an archive's or a server's paths name none.
    const auto localFiles = [this] {
        const TKorvabineView *view = FMain.ActiveView();
        return view && view->Caps().LocalFiles;
    };
    // The localFiles check is handed to the registry as the availability of both the menu item and
    // the key command, so both are refused together for an archive or remote pane.
    FMain.Registry().OnItem(
        "miOpenAllSelectedFiles", [this] { miOpenAllSelectedFilesClick(); }, localFiles);
    FMain.Registry().OnCommand(
        kcOpenAllSelected, [this] { miOpenAllSelectedFilesClick(); }, localFiles);
    FMain.Registry().OnItem("miCommandLine", [this] { miCommandLineClick(); });
}

TKVCommandExecutor::~TKVCommandExecutor() = default;

// --- keys and commands --------------------------------------------------------------------------

bool TKVCommandExecutor::FormShortCut(QKeyCombination Pressed)
{
    // A key press names shifted punctuation by its character (Shift+. arrives as ">" with Shift);
    // menus and the shortcut list keep the unshifted key with Shift.
    const QKeyCombination key = KVKeyOfEvent(Pressed);
    // While the list has type-ahead search text, a plain Backspace returns false so that it edits
    // the search rather than firing a menu shortcut.
    if (FMain.ActiveView() && !FMain.ActiveView()->ListView()->SearchText().isEmpty() &&
        key.key() == Qt::Key_Backspace && key.keyboardModifiers() == Qt::NoModifier)
        return false;
    const QKeySequence sequence(key);
    const TKVCommandRegistry &registry = FMain.Registry();
    bool handled = false;
    // Menus are searched in menu-bar order, and the first item whose shortcut matches ends the
    // search.
    for (const char *menuName : KVMenuBarMenuNames()) {
        QMenu *menu = FMain.Menu(menuName);
        if (!menu) continue;
        // Items of the menu and of its submenus, in menu order.
        QList<QAction *> actions = menu->actions();
        // An index loop is used because submenu items are appended while the loop runs. Appended
        // items are visited in turn, so submenus nested at any depth are searched too.
        for (qsizetype i = 0; i < actions.size(); ++i)
            if (actions[i]->menu()) actions.append(actions[i]->menu()->actions());
        for (QAction *a : actions) {
            if (a->isSeparator() || a->shortcut() != sequence) continue;
            // The pane is offered the item's command before its enabled state is checked, so a
            // pane can take a key whose menu item is disabled.
            if (OnPaneKey && OnPaneKey(a->objectName())) {
                handled = true;
                break;
            }
            // An unusable match is skipped rather than ending the search, so a later item with the
            // same shortcut can still run.
            if (!a->isEnabled() ||
                (registry.FollowsActivePane(a->objectName()) && !registry.IsItemAvailable(a)))
                continue;
            a->trigger();
            handled = true;
            break;
        }
        if (handled) break;
    }
    // Only keys that no menu item took reach the shortcut list. Its name must parse to a known
    // command, and it must be available.
    if (!handled) {
        const QString name = FShortCutList->CommandOfShortCut(key);
        if (!name.isEmpty() && StrToKorvabineCommand(name) != kcNone) {
            if (OnPaneKey && OnPaneKey(name)) {
                handled = true;
            } else if (IsInternalCommandAvailable(StrToKorvabineCommand(name))) {
                ExecuteCommand(name, true);
                handled = true;
            }
        }
    }
    // Any handled key puts the function bar back into its normal mode.
    if (handled) SetFuncKeyBar(fbmNormal);
    return handled;
}

void TKVCommandExecutor::ExecuteCommand(const QString &Text, bool Internal)
{
    // Empty text does nothing and leaves the bar's mode as it is.
    if (Text.isEmpty()) return;
    SetFuncKeyBar(fbmNormal);
    const TKVCommandText command = KVParseCommandText(Text, Internal);
    if (command.Kind == TKVCommandText::ckInternal) {
        ExecuteInternalCommand(command.Name, ReplaceMacroStr(command.Argument));
        return;
    }
    if (command.Kind != TKVCommandText::ckProgram) return;

    const QString program = ReplaceMacroStr(command.Program);
    QString parameters = command.Parameters;
    // The prompt mark is looked for in what the user wrote, never in names put in by macros.
    const bool prompt = !parameters.isEmpty() && KVTakeParamPrompt(parameters);
    QStringList args = KVSplitArgs(parameters);
    for (QString &arg : args)
        arg = ReplaceMacroStr(arg);
    // Pane macros are expanded against the active pane's index after the plain macros.
    if (FMain.ActiveView()) args = ParseParam(FMain.ActiveView()->FIndex, args);
    // The +1 counts the space between program and arguments. For example, a 100-character program
    // and 50 characters of joined arguments give 151, which is checked against KVMaxCommandLength.
    if (program.size() > KVMaxProgramLength ||
        program.size() + KVJoinArgs(args).size() + 1 > KVMaxCommandLength) {
        TooLong();
        return;
    }
    // The user edits the already expanded arguments. Cancelling stops the command, and the edited
    // text is split again without further macro expansion.
    if (prompt) {
        QString text = KVJoinArgs(args);
        if (GetUserText(FMain.Window(),
                        KVLoadStr(QStringLiteral("TITLE_EDITPARAM"), QStringLiteral("Edit Parameters")),
                        KVLoadStr(QStringLiteral("MSG_EDITPARAM"), QStringLiteral("Type Parameters.")), text,
                        nullptr, 0) != 1)
            return;
        args = KVSplitArgs(text);
    }
    // When the program names a folder, the active pane goes there instead of starting anything.
    if (pruvoShell::FolderExists(program) && FMain.ActiveView()) {
        FMain.ActiveView()->GoToLocalFolder(program);
        return;
    }
    if (StartProgram) StartProgram(program, args);
}

bool TKVCommandExecutor::IsInternalCommandAvailable(int Command) const
{
    // A command some group registered is judged by the registry. Of the rest, only the built-ins
    // handled in ExecuteInternalCommand's switch count as available, and any other command is
    // unavailable.
    if (FMain.Registry().HasCommand(Command)) return FMain.Registry().IsCommandAvailable(Command);
    switch (Command) {
    case kcOpenWithParam:
    case kcSelectAllWithFolder:
    case kcShowPathHistory:
    case kcFocusAddressBar:
    case kcSelectCurrAndMove:
    case kcSelect:
    case kcDeselectAll:
    case kcGoToRoot:
    case kcGoToParent:
    case kcGoToLastDest:
    case kcCommandLine:
        return true;
    default:
        return false;
    }
}

bool TKVCommandExecutor::IsCommandTextAvailable(const QString &Text, bool Internal) const
{
    const TKVCommandText command = KVParseCommandText(Text, Internal);
    // A program is always available. Text that parses as neither a program nor an internal command
    // is not.
    if (command.Kind == TKVCommandText::ckProgram) return true;
    return command.Kind == TKVCommandText::ckInternal &&
           IsInternalCommandAvailable(StrToKorvabineCommand(command.Name));
}

void TKVCommandExecutor::UpdateFuncBarStates()
{
    TKVButtonBar *bbFunctions = FMain.Components().bbFunctions;
    if (!bbFunctions) return;
    // In normal mode each slot is the user's command, parsed as non-internal, and every slot is
    // disabled when there are no settings. Other modes use the mode's fixed commands, parsed as
    // internal.
    for (int i = 0; i < bbFunctions->Items().size(); ++i) {
        const bool available =
            FFuncBarMode == fbmNormal
                ? KZSetting && IsCommandTextAvailable(KZSetting->GetFuncKeyCommand(i), false)
                : IsCommandTextAvailable(KVFuncBarCommand(FFuncBarMode, i), true);
        bbFunctions->SetItemEnabled(i, available);
    }
}

void TKVCommandExecutor::ExecuteInternalCommand(const QString &Name, const QString &)
{
    const TKorvabineCommand command = StrToKorvabineCommand(Name);
    // An unknown name does nothing and leaves the bar mode unchanged.
    if (command == kcNone) return;
    SetFuncKeyBar(fbmNormal);
    // The groups of commands register their own; a registered one wins over the built-in branch.
    if (FMain.Registry().HasCommand(command)) {
        if (!IsInternalCommandAvailable(command)) return;
        // A copy: the handler may run an event loop.
        const std::function<void()> run = FMain.Registry().CommandHandler(command);
        run();
        return;
    }
    TKorvabineView *view = FMain.ActiveView();
    switch (command) {
    case kcOpenWithParam:
        miParameterOpenClick();
        break;
    case kcCommandLine:
        miCommandLineClick();
        break;
    case kcSelectAllWithFolder:
        if (view) view->ListView()->SelectAll(true);
        break;
    case kcShowPathHistory:
        if (view && view->HistoryMenu() && view->AddressBar())
            view->HistoryMenu()->popup(
                view->AddressBar()->mapToGlobal(QPoint(0, view->AddressBar()->height())));
        break;
    case kcFocusAddressBar:
        if (view) view->EditAddress();
        break;
    case kcSelectCurrAndMove:
        if (view) view->ListView()->SelectCurrAndMove();
        break;
    case kcSelect:
        if (view) {
            if (TKVFileItem *item = view->ListView()->GetItemFocused())
                view->ListView()->Select(view->ListView()->ItemIndex(), !item->Selected());
        }
        break;
    case kcDeselectAll:
        if (view) view->ListView()->ClearSelection();
        break;
    case kcGoToRoot:
        if (view) view->Adapter()->SetToRoot(true);
        break;
    case kcGoToParent:
        if (!view) break;
        // At the archive's root, going up leaves the archive. The pane switches back to the file
        // system and relists with the archive file focused, instead of calling GoToParent.
        if (view->GetViewMode() == vmArchive && view->Adapter()->Enumerator &&
            view->Adapter()->Enumerator->IsRoot()) {
            // Leaving the archive: back on disk with the archive file focused.
            auto *archive = dynamic_cast<IKVArchiveSource *>(view->Adapter()->ArchiveEnumerator());
            const QString name = archive ? QFileInfo(archive->GetArcFileName()).fileName() : QString();
            view->Adapter()->SetMode(amFileSystem);
            view->RefreshList(true, false, name);
        } else {
            view->GoToParent();
        }
        break;
    case kcGoToLastDest:
        // The last destination is used only when it is set and the folder still exists.
        if (const QString last = FMain.DestHistory().FLastDestination;
            view && !last.isEmpty() && pruvoShell::FolderExists(last)) {
            view->Adapter()->SetMode(amFileSystem);
            view->Adapter()->SetPath(last, true);
        }
        break;
    default:
        // A command of a group that is not built does nothing.
        break;
    }
}

// Builds the data the macros expand from, one entry per view. Each entry holds the pane path, its
// root, the full paths of the selection and the focused item's names.
TKVMacroPanes TKVCommandExecutor::MacroPanes() const
{
    TKVMacroPanes panes;
    for (int i = 0; i < FMain.ViewCount(); ++i) {
        TKorvabineView *view = FMain.GetViews(i);
        TKVMacroPane pane;
        pane.Path = view->Adapter()->GetPath();
        pane.Root = pruvoShell::RootPath(pane.Path);
        auto *list = view->ListView();
        // The selection is copied into a separate list, so reading it leaves the list view's own
        // selection untouched.
        Kvfilelistview::TKVSelectedFiles snapshot(nullptr);
        list->CopySelection(snapshot);
        for (int k = 0; k < snapshot.GetCount(); ++k)
            pane.Selected.append(JoinPath(pane.Path, snapshot.GetNames(k)));
        // The ".." entry counts as no focused item. The focused path is filled only for folder and
        // file items.
        if (TKVFileItem *item = list->GetItemFocused(); item && item->GetFileName() != QLatin1String("..")) {
            pane.FocusedFileName = item->GetFileName();
            pane.FocusedName = item->Name();
            pane.FocusedExtension = item->Ext();
            if (item->ItemType == Kvfilelistview::fitFolder || item->ItemType == Kvfilelistview::fitFile)
                pane.FocusedPath = JoinPath(pane.Path, pane.FocusedFileName);
        }
        panes[size_t(i)] = pane;
    }
    return panes;
}

QStringList TKVCommandExecutor::ParseParam(int Pane, const QStringList &Arguments) const
{
    return KVExpandMacros(Arguments, Pane, MacroPanes());
}

// Asking for the mode already shown returns early, so the bar is not retexted or rechecked.
void TKVCommandExecutor::SetFuncKeyBar(TKVFuncBarMode Mode)
{
    TKVButtonBar *bbFunctions = FMain.Components().bbFunctions;
    if (!bbFunctions) return;
    if (Mode == FFuncBarMode) return;
    FFuncBarMode = Mode;
    bbFunctions->setProperty("Tag", int(Mode));
    bbFunctions->SetText(Mode == fbmNormal ? FFuncKeyText : KVFuncBarText(Mode, {}));
    UpdateFuncBarStates();
}

void TKVCommandExecutor::UpdateFunctionsText()
{
    // The normal text is cached in FFuncKeyText. It is shown now only if the bar is in normal
    // mode; otherwise SetFuncKeyBar shows it on the way back to normal.
    FFuncKeyText = KVFuncBarText(
        fbmNormal, [](int Slot) { return KZSetting ? KZSetting->GetFuncKeyDisplayName(Slot) : QString(); });
    if (TKVButtonBar *bar = FMain.Components().bbFunctions; bar && FFuncBarMode == fbmNormal)
        bar->SetText(FFuncKeyText);
    UpdateFuncBarStates();
}

void TKVCommandExecutor::FuncExecFuncKey(int Slot)
{
    // Slots 0 to 17 only; any other slot, or missing settings, is ignored.
    if (!KZSetting || Slot < 0 || Slot >= 18) return;
    ExecuteCommand(KZSetting->GetFuncKeyCommand(Slot), false);
}

void TKVCommandExecutor::PaneFuncKey(int Slot)
{
    if (!KZSetting || Slot < 0 || Slot >= 18) return;
    const TKVCommandText command = KVParseCommandText(KZSetting->GetFuncKeyCommand(Slot), false);
    // An internal command is offered to the pane first. If the pane takes it, only the bar is
    // reset; otherwise the slot runs as a normal function key.
    if (command.Kind == TKVCommandText::ckInternal && OnPaneKey && OnPaneKey(command.Name)) {
        SetFuncKeyBar(fbmNormal);
        return;
    }
    FuncExecFuncKey(Slot);
}

void TKVCommandExecutor::bbFunctionsClick(int Index)
{
    // A click on a disabled item is ignored.
    if (TKVButtonBar *bar = FMain.Components().bbFunctions; bar && !bar->ItemEnabled(Index)) return;
    if (FFuncBarMode == fbmNormal) {
        FuncExecFuncKey(Index);
        return;
    }
    // Outside normal mode the item runs the mode's fixed command, parsed as internal.
    const QString command = KVFuncBarCommand(FFuncBarMode, Index);
    if (!command.isEmpty()) ExecuteCommand(command, true);
}

void TKVCommandExecutor::bbFunctionsContextPopup(const QPoint &At)
{
    // A right click on a normal item runs it, as a left click would.
    TKVButtonBar *bar = FMain.Components().bbFunctions;
    // GetItemAt gives -1 off any item. A right click does something only in normal mode on an
    // enabled item.
    const int index = bar ? bar->GetItemAt(At.x(), At.y()) : -1;
    if (index >= 0 && FFuncBarMode == fbmNormal && bar->ItemEnabled(index)) FuncExecFuncKey(index);
}

void TKVCommandExecutor::miCommandLineClick()
{
    // Needs an active pane and settings; the dialog is given the command history to show and fill.
    if (!FMain.ActiveView() || !KZSetting) return;
    QString text;
    if (GetUserText(FMain.Window(), KVLoadStr(QStringLiteral("TITLE_CMD"), QStringLiteral("Command Line")),
                    KVLoadStr(QStringLiteral("MSG_CMD"), QStringLiteral("Type a command to execute.")), text,
                    &KZSetting->cmdhistory, 0) != 1)
        return;
    RunCommandLine(text);
}

void TKVCommandExecutor::RunCommandLine(const QString &Text)
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !KZSetting) return;
    const TKVViewMode mode = view->GetViewMode();
    // Qualified: the path label's kinds have a pkLocal as well.
    const TKVPaneKind kind = mode == vmArchive ? pkArchive
                             : mode == vmRemote
                                 ? (OnFTPIsPlainFTP && OnFTPIsPlainFTP(view) ? pkRemoteFtp : pkRemoteSftp)
                                 : TKVPaneKind::pkLocal;
    const TKVCommandLineRoute route = KVRouteCommandLine(
        Text, kind, KZSetting->exehistory, [](const QString &P) { return QFileInfo::exists(P); });
    // Routes that go to a hook or do nothing return here, before the history is trimmed or the
    // current folder changed. Each one sends at most KVMaxCommandLineLength characters.
    switch (route.Action) {
    case TKVCommandLineRoute::QuickConnect:
        if (OnFTPQuickConnect) OnFTPQuickConnect(view, Text.left(KVMaxCommandLineLength));
        return;
    case TKVCommandLineRoute::OpenUrl:
        if (OpenUrl) OpenUrl(Text.left(KVMaxCommandLineLength).trimmed());
        return;
    case TKVCommandLineRoute::RawFtp:
        if (OnFTPSendCommand) OnFTPSendCommand(view, Text.left(KVMaxCommandLineLength));
        return;
    case TKVCommandLineRoute::Nothing:
        return;
    default:
        break;
    }
    // The command history is cut to 20 entries from the end. For example, 23 entries lose their
    // last 3.
    while (KZSetting->cmdhistory.size() > 20)
        KZSetting->cmdhistory.removeLast();
    const QString folder = view->Adapter()->GetPath();
    // Only a file-system pane sets the process's current folder, so relative names in a run
    // command resolve against that pane.
    if (view->Adapter()->FileSystemEnumerator()) QDir::setCurrent(folder);
    switch (route.Action) {
    case TKVCommandLineRoute::ChangeFolder: {
        // The first word of the parameters is made absolute against the pane's folder and cleaned
        // before the pane goes there.
        const QString target = KVAbsolutePath(folder, KVSplitArgs(route.Parameters).value(0));
        view->Adapter()->SetPath(QDir::cleanPath(target), true);
        return;
    }
    case TKVCommandLineRoute::Run:
        if (StartProgram) StartProgram(route.Program, KVSplitArgs(route.Parameters));
        return;
    case TKVCommandLineRoute::RunAlias:
        // A single matching alias is started directly; several are offered in a popup menu.
        if (StartProgram) StartProgram(route.Aliases.first(), {});
        return;
    case TKVCommandLineRoute::ChooseAlias:
        pmTempPopup(route.Aliases);
        return;
    default:
        return;
    }
}

void TKVCommandExecutor::pmTempPopup(const QStringList &Paths)
{
    QMenu *menu = FMain.Menu("pmTemp");
    if (!menu) return;
    // The menu is rebuilt for each popup; each action captures its own path.
    menu->clear();
    for (const QString &path : Paths) {
        QAction *a = menu->addAction(path);
        connect(a, &QAction::triggered, this, [this, path] { pmTempClick(path); });
    }
    const TKVMainComponents &form = FMain.Components();
    // The menu opens 4 pixels below the toolbar when it is shown, otherwise 4 pixels below the
    // main menu bar.
    const int y =
        (form.pToolbar->isVisible() ? form.pToolbar->geometry().bottom() : form.tbMainMenu->height()) + 4;
    // The first program is highlighted as the menu opens.
    menu->setActiveAction(menu->actions().value(0));
    menu->popup(FMain.Window()->mapToGlobal(QPoint(4, y)));
}

void TKVCommandExecutor::pmTempClick(const QString &Path)
{
    // The path is checked again when clicked, since the file may have gone after the menu was
    // built.
    if (QFileInfo::exists(Path) && StartProgram) StartProgram(Path, {});
}

void TKVCommandExecutor::miParameterOpenClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view) return;
    TKVFileItem *item = view->ListView()->GetItemFocused();
    if (!item) return;
    const QString folder = view->Adapter()->GetPath();
    // A folder is opened in this pane. When the other pane's list also has an entry of that name,
    // the other pane moves into it too.
    if (item->ItemType == Kvfilelistview::fitFolder) {
        const QString name = item->GetFileName();
        view->Adapter()->SetPath(JoinPath(folder, name), true);
        if (TKorvabineView *other = FMain.GetViews(1 - view->FIndex)) {
            if (other->ListView()->FileList()->Find(name) >= 0)
                other->Adapter()->SetPath(JoinPath(other->Adapter()->GetPath(), name), true);
        }
        return;
    }
    // Only a local file item goes on to the parameter prompt; any other kind of item does nothing.
    if (!view->Caps().LocalFiles || item->ItemType != Kvfilelistview::fitFile) return;
    const QString prompt = KVFormat(KVLoadStr(QStringLiteral("MSG_OPEN_WITH_PARAM"),
                                              QStringLiteral("Type parameters to be used with this file "
                                                             "execution\n<b>%s</b>")),
                                    KVEscapeLabelText(item->GetFileName()));
    QString text;
    if (GetUserText(FMain.Window(),
                    KVLoadStr(QStringLiteral("OPEN_WITH_PARAM"), QStringLiteral("Open with parameter(s)")),
                    prompt.left(255), text, nullptr, 0) != 1)
        return;
    // The user's parameters get pane macros expanded against this pane.
    const QStringList args = ParseParam(view->FIndex, KVSplitArgs(text));
    if (StartProgram) StartProgram(JoinPath(folder, item->GetFileName()), args);
}

void TKVCommandExecutor::miOpenAllSelectedFilesClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles || !KZSetting) return;
    // Working files are read as full paths, so names without a folder are skipped below.
    view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, false);
    const QStringList files = FMain.WorkingFiles().Files.Texts();
    QStringList failed;
    for (const QString &path : files) {
        // A name without its folder would be looked for on the search path.
        if (!KVIsAbsolutePath(path)) continue;
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The suffix is lower-cased first, so ".EXE" or ".Lnk" files are added to the program
        // history as well.
        if (suffix == QLatin1String("exe") || suffix == QLatin1String("lnk")) KZSetting->AddExeHistory(path);
        // Failures are gathered so that one message lists them all after every file was tried.
        if (StartProgram && !StartProgram(path, {})) failed << path;
    }
    if (!failed.isEmpty()) OpenFailedMessage(failed);
}
