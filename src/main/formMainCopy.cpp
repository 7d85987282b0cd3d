// Copy, move and delete: to the other pane or a chosen folder, deleting to the trash or for
// good, the clipboard, and the trash and scratch folders.

#include "main/formMainCopy.h"

#include "controls/KVLabelMarkup.h"
#include "controls/KVPngButton.h"
#include "core/KVAsker.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formMsgBox.h"
#include "main/KVCopyRules.h"
#include "operations/KVFileIO.h"
#include "operations/KVFileOperation.h"
#include "operations/KVProgressCounter.h"
#include "operations/formDelConfirm.h"
#include "operations/formProgress.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "remote/FTPEnumerator.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVDropTarget.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"
#include "shell/KVTrash.h"
#include "shell/KVTrashTexts.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

using namespace Korvabine;

namespace {
// Reads the modifier state at the moment of the call, not from an event. So Shift held while a
// copy button is clicked turns the copy into a move, and Shift held on the Delete item turns
// sending to the Trash into deleting for good.
bool CopyShiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

// The localized verb goes into the direction questions and the chooser's title. For example, Move
// true gives "Move", which the question format turns into "Do you want to Move to the right?".
QString CopyVerb(bool Move)
{
    return Move ? KVLoadStr(QStringLiteral("MOVE"), QStringLiteral("Move"))
                : KVLoadStr(QStringLiteral("COPY"), QStringLiteral("Copy"));
}

} // namespace

// Sets the two replaceable folder lookups, binds the internal commands and the menu items by
// object name to the handlers below, keeps the paste items in step with the clipboard, and hooks
// the two vertical copy buttons when the window has them.
TKVCopyCommands::TKVCopyCommands(IKVMainServices &Main) : FMain(Main)
{
    // HandToCopier and miEmptyTempClick both read this lookup, and an empty result makes each of
    // them stop.
    ScratchFolder = [] { return GetTempDirForProgram(); };
    // Collects the root of each drive that KVDriveList knows and passes them with the user's data
    // location and user id. When KVDriveList is null the mounts list stays empty.
    TrashFolders = [] {
        QStringList mounts;
        if (KVDriveList)
            for (int k = 0; k < KVDriveList->GetCount(); ++k)
                mounts << KVDriveList->GetItems(k)->Root;
        return pruvoShell::KVUserTrashFolders(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), mounts, ::getuid());
    };

    // The three delete commands act on whichever pane is active when they run. With no active pane
    // they do nothing.
    const auto active = [this](TKVDeleteMode Mode) {
        if (FMain.ActiveView()) FuncDelete(FMain.ActiveView()->FIndex, Mode);
    };
    FMain.Registry().OnCommand(kcCopyTo, [this] { miCopyToClick(); });
    FMain.Registry().OnCommand(kcMoveTo, [this] { miMoveToClick(); });
    // The Left and Right commands copy with Move false and move with Move true. Unlike the
    // buttons, they never look at Shift.
    FMain.Registry().OnCommand(kcCopyToLeft, [this] { FuncCopyToLeft(false); });
    FMain.Registry().OnCommand(kcCopyToRight, [this] { FuncCopyToRight(false); });
    FMain.Registry().OnCommand(kcMoveToLeft, [this] { FuncCopyToLeft(true); });
    FMain.Registry().OnCommand(kcMoveToRight, [this] { FuncCopyToRight(true); });
    FMain.Registry().OnCommand(kcDelete, [active] { active(dmDelete); });
    FMain.Registry().OnCommand(kcRecycleBin, [active] { active(dmTrash); });
    FMain.Registry().OnCommand(kcShred, [active] { active(dmShred); });
    FMain.Registry().OnCommand(kcEditCopy, [this] { miEditCopyClick(false); });
    FMain.Registry().OnCommand(kcEditCut, [this] { miEditCopyClick(true); });
    FMain.Registry().OnCommand(kcEditPaste, [this] { miEditPasteClick(); });

    // The main menu's item ("mi") and the popup's item ("mip") share one handler, so both behave
    // the same.
    for (const char *name : {"miCopyTo", "mipCopyTo"})
        FMain.Registry().OnItem(name, [this] { miCopyToClick(); });
    for (const char *name : {"miMoveTo", "mipMoveTo"})
        FMain.Registry().OnItem(name, [this] { miMoveToClick(); });
    for (const char *name : {"miDelete", "mipDelete"})
        FMain.Registry().OnItem(name, [this] { miDeleteClick(); });
    FMain.Registry().OnItem("miShred", [this] { miShredClick(); });
    for (const char *name : {"miEditCopy", "mipEditCopy"})
        FMain.Registry().OnItem(name, [this] { miEditCopyClick(false); });
    for (const char *name : {"miEditCut", "mipEditCut"})
        FMain.Registry().OnItem(name, [this] { miEditCopyClick(true); });
    for (const char *name : {"miEditPaste", "mipEditPaste"})
        FMain.Registry().OnItem(name, [this] { miEditPasteClick(); });
    FMain.Registry().OnItem("miPasteAsShortcut", [this] { miPasteAsShortcutClick(); });
    FMain.Registry().OnItem("miEmptyRecycleBin", [this] { miEmptyRecycleBinClick(); });
    FMain.Registry().OnItem("miEmptyTemp", [this] { miEmptyTempClick(); });
    // The drop popup's items act on the pane the popup was opened for, which DropMenuClick looks
    // up. Cancel only closes the menu.
    FMain.Registry().OnItem("miDropCopy", [this] { DropMenuClick(KVDropEffect::Copy); });
    FMain.Registry().OnItem("miDropMove", [this] { DropMenuClick(KVDropEffect::Move); });
    FMain.Registry().OnItem("miDropShortcut", [this] { DropMenuClick(KVDropEffect::Link); });
    FMain.Registry().OnItem("miDropCancel", [] {});
    FMain.Registry().OnItem("miToLastDest", [this] { miToLastDestClick(); });

    // Paste is offered while the clipboard holds files, whoever put them there.
    const auto pasteState = [this] {
        // Files count when the clipboard holds URLs, the GNOME copied-files format, or text that
        // starts with the Nautilus marker. Plain text without that marker leaves paste disabled.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const bool files = data && (data->hasUrls() || data->hasFormat(KVMimeFormat::GnomeCopiedFiles) ||
                                    data->text().toUtf8().startsWith(KVMimeFormat::NautilusClipboardMagic));
        for (const char *name : {"miEditPaste", "mipEditPaste", "miPasteAsShortcut"})
            if (QAction *a = FMain.Item(name)) a->setEnabled(files);
    };
    // Re-runs on every clipboard change. The direct call below sets the first state, since no
    // signal fires for what the clipboard already holds at start.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, pasteState);
    pasteState();

    // value() gives null for a button the window did not build, and that hook is then skipped.
    if (TKVPngButton *button = FMain.Components().FVertButtons.value(QStringLiteral("bCopyToRight")))
        button->OnClick = [this](QObject *) { bCopyToRightClick(); };
    if (TKVPngButton *button = FMain.Components().FVertButtons.value(QStringLiteral("bCopyToLeft")))
        button->OnClick = [this](QObject *) { bCopyToLeftClick(); };
}

// --- to the other pane or a chosen folder -------------------------------------------------------

void TKVCopyCommands::bCopyToRightClick()
{
    FuncCopyToRight(CopyShiftHeld());
}

void TKVCopyCommands::bCopyToLeftClick()
{
    FuncCopyToLeft(CopyShiftHeld());
}

// Copy or move to a folder with a server pane on either side is a transfer, which always copies:
// from a server pane a download into the other pane's folder (asked for when that pane is not a
// local one), from a local pane beside a server pane an upload into it. False when no server
// pane takes part.
bool TKVCopyCommands::CopyAcrossServer()
{
    // Expects an active pane, which both callers check. The other pane is taken as index 1 -
    // index, so panes are numbered 0 and 1, and with a single pane the route is asked as if the
    // other side were local.
    TKorvabineView *active = FMain.ActiveView();
    const int index = active->FIndex;
    TKorvabineView *other = FMain.ViewCount() > 1 ? FMain.GetViews(1 - index) : nullptr;
    switch (KVCopyRoute(FMain.ViewCount(), active->GetViewMode(), other ? other->GetViewMode() : vmLocal)) {
    case crUpload:
        if (OnFTPPut) OnFTPPut(index, 1 - index);
        return true;
    case crDownload:
        if (OnFTPGet) OnFTPGet(index, other->GetPath());
        return true;
    default:
        break;
    }
    // No upload or download route, yet the active pane is a server: the download runs with an
    // empty folder. Every path that reaches a handler returns true, even when that handler is
    // unset, so the caller stops either way.
    if (active->GetViewMode() != vmRemote) return false;
    if (OnFTPGet) OnFTPGet(index, QString());
    return true;
}

// Right means from pane 0 into pane 1, and Left below from pane 1 into pane 0.
void TKVCopyCommands::FuncCopyToRight(bool Move)
{
    CopyToOtherPane(0, Move);
}

void TKVCopyCommands::FuncCopyToLeft(bool Move)
{
    CopyToOtherPane(1, Move);
}

// Source is 0 or 1 and the target is the other pane. crNothing ends here without a message.
// Transfers skip the question, and only a local copy or move is asked.
void TKVCopyCommands::CopyToOtherPane(int Source, bool Move)
{
    TKorvabineView *from = FMain.GetViews(Source);
    TKorvabineView *to = FMain.GetViews(1 - Source);
    if (!from || !to) return;
    switch (KVCopyRoute(FMain.ViewCount(), from->GetViewMode(), to->GetViewMode())) {
    case crNothing:
        return;
    case crUpload:
        // A transfer always copies, without a question.
        if (OnFTPPut) OnFTPPut(Source, 1 - Source);
        return;
    case crDownload:
        if (OnFTPGet) OnFTPGet(Source, to->GetPath());
        return;
    case crLocal:
        break;
    }
    const QString question =
        Source == 0
            ? KVLoadStr(QStringLiteral("MSG_TORIGHT"), QStringLiteral("Do you want to %s to the right?"))
            : KVLoadStr(QStringLiteral("MSG_TOLEFT"), QStringLiteral("Do you want to %s to the left?"));
    // QPointer turns null if the target pane is destroyed while the modal question runs its event
    // loop. That is checked before the target's path is read.
    const QPointer<TKorvabineView> target(to);
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_FILEOPERATION"), QStringLiteral("File Operation")),
                     QString(), KVFormat(question, CopyVerb(Move)), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!target) return; // the pane went while the question was open
    // An empty file list makes FuncCopyTo collect the source pane's own working files. The
    // destination is the target pane's current folder, so no chooser opens.
    FuncCopyTo(Source, {}, target->Adapter()->GetPath(), Move);
}

void TKVCopyCommands::miCopyToClick()
{
    // Server transfers are settled first. An archive pane then extracts only when that command is
    // available now, a local pane opens the destination chooser, and any other mode is ignored.
    if (!FMain.ActiveView() || CopyAcrossServer()) return;
    switch (FMain.ActiveView()->GetViewMode()) {
    case vmArchive:
        // Copying out of an archive is extracting it.
        if (FMain.IsInternalCommandAvailable(kcExtract))
            FMain.ExecuteInternalCommand(QStringLiteral("Extract"), QString());
        break;
    case vmLocal:
        FuncCopyTo(FMain.ActiveView()->FIndex, {}, QString(), false);
        break;
    default:
        break;
    }
}

void TKVCopyCommands::miMoveToClick()
{
    // Unlike copying, there is no archive case. FuncCopyTo itself returns for a pane whose
    // capabilities give no local files.
    if (FMain.ActiveView() && !CopyAcrossServer())
        FuncCopyTo(FMain.ActiveView()->FIndex, {}, QString(), true);
}

// Gives the copier's path only when the setting is on and the macro-expanded path names an
// existing file that is not a folder. Otherwise it gives an empty string, which means the built-in
// job does the work.
QString TKVCopyCommands::ExternalCopier() const
{
    if (!KZSetting || !KZSetting->usecopyhandler) return {};
    const QString path = ReplaceMacroStr(KZSetting->copyhandler);
    const QFileInfo info(KVQtPath(path));
    return !path.isEmpty() && info.exists() && !info.isDir() ? path : QString();
}

// The order is: gather the files, refuse moves out of the Trash's own parts, check the external
// copier, choose the destination, turn a move into the Trash into trashing, refuse other entries
// into the Trash, then hand off. The last destination and the pane's selection are updated only
// once the work has been handed on.
void TKVCopyCommands::FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move)
{
    QStringList files = Files;
    TKorvabineView *view = nullptr;
    // With no files given, only a pane whose capabilities show local files supplies them, and a
    // pane with zero working files ends the command.
    if (files.isEmpty()) {
        view = FMain.GetViews(Pane);
        if (!view || !view->Caps().LocalFiles) return;
        if (view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, false) == 0) return;
        files = FMain.WorkingFiles().Files.Texts();
    }
    // Given files can be empty too, and nothing then happens.
    if (files.isEmpty()) return;
    // The Trash's own folders and records stay where the Trash finds them; its items may leave.
    if (Move && KVRefuseMoveFromTrash(FMain.Window(), files)) return;

    const QString copier = ExternalCopier();
    // An unknown copier stops before the chooser, so the user is never asked for a destination
    // that nothing would use.
    if (!copier.isEmpty() && KVCopierKind(copier) == ckUnknown) {
        // Nothing would be copied: say so, and leave the selection as it is.
        KVMessageBox(
            QString(), QString(),
            KVFormat(KVLoadStr(QStringLiteral("MSG_COPYHANDLER_UNKNOWN"),
                               QStringLiteral("The external copier %s is not one the program can hand "
                                              "files to. Nothing was copied.")),
                     copier),
            MB_OK | MB_ICONERROR);
        return;
    }

    // The chooser runs an event loop: the pane may be gone when it returns.
    const QPointer<TKorvabineView> source(view);
    QString destination = Folder;
    // A given folder that does not exist falls back to the chooser, like an empty one. The
    // chooser's title joins the verb and the suffix, for example "Copy - Select a destination",
    // and cancelling it returns empty.
    if (destination.isEmpty() || !pruvoShell::FolderExists(destination)) {
        destination = FMain.DestHistory().GetDestPath(
            CopyVerb(Move) +
            KVLoadStr(QStringLiteral("SELECTDEST"), QStringLiteral(" - Select a destination")));
        if (destination.isEmpty()) return;
    }
    // Into a Trash's files only the Trash sends, each item with its record: a move there is sending
    // to the Trash, and anything else that would land in a Trash's own folders is refused.
    bool trashFiles = false;
    // A move into a Trash's "files" folder becomes sending to the Trash, with Moved true. The
    // source folder is the first file's folder, and source may be null when the files were given
    // rather than taken from a pane.
    if (Move &&
        pruvoShell::KVTrashPlaceOfFolder(destination, &trashFiles) ==
            pruvoShell::TKVTrashPlace::TrashFolder &&
        trashFiles) {
        DeleteLocal(source.data(), files, dmTrash, KVFolderPart(files.first()), true);
        return;
    }
    if (KVRefuseEntryInTrash(FMain.Window(), destination)) return;
    // Acts only when the files came from a pane (view set) and that pane still exists. The
    // selection is saved to LastSelection before it is cleared.
    const auto takeSelection = [&] {
        if (!view || !source) return;
        source->ListView()->CopySelection(FMain.LastSelection());
        source->ListView()->ClearSelection();
    };
    // When the hand-off fails, its message has already been shown, and the destination history and
    // the selection stay as they were.
    if (!copier.isEmpty()) {
        if (!HandToCopier(copier, files, destination, Move)) return;
        FMain.DestHistory().UpdateLastDest(destination);
        takeSelection();
        return;
    }
    FMain.DestHistory().UpdateLastDest(destination);
    takeSelection();
    StartFileJob(Move ? jkMove : jkCopy, files, destination, QString());
}

bool TKVCopyCommands::HandToCopier(const QString &Copier, const QStringList &Files,
                                   const QString &Destination, bool Move)
{
    const auto fail = [](const QString &Text) {
        KVMessageBox(QString(), QString(), Text, MB_OK | MB_ICONERROR);
        return false;
    };
    // A single name with a line break refuses the whole hand-off before any list file is written.
    for (const QString &file : Files)
        if (KVHasLineBreak(file))
            return fail(
                KVFormat(KVLoadStr(QStringLiteral("MSG_COPYHANDLER_NAME"),
                                   QStringLiteral("%s cannot be handed to the external copier: its name "
                                                  "holds a line break.")),
                         file));
    const QString scratch = ScratchFolder ? ScratchFolder() : QString();
    QFile list;
    // Tries up to 16 random names, each a 16-bit value in upper-case hex, for example 0x3fa gives
    // "KZ3FA.tmp". NewOnly makes the open fail on a name that exists, so another name is tried. An
    // empty scratch folder means no attempt at all, and the check below then fails.
    for (int attempt = 0; attempt < 16 && !list.isOpen() && !scratch.isEmpty(); ++attempt) {
        list.setFileName(
            QDir(scratch).filePath(QStringLiteral("KZ%1.tmp")
                                       .arg(QRandomGenerator::global()->generate() & 0xFFFF, 0, 16)
                                       .toUpper()));
        list.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    const QByteArray bytes = KVCopierListBytes(Files);
    // A short write or a failed flush removes the partly written list, so no half list is left
    // behind.
    if (!list.isOpen() || list.write(bytes) != bytes.size() || !list.flush()) {
        if (list.isOpen()) list.remove();
        return fail(
            KVLoadStr(QStringLiteral("MSG_COPYHANDLER_LIST"),
                      QStringLiteral("The list of files for the external copier could not be written.")));
    }
    // The file is closed before the copier starts. Its arguments come from the copier's kind, the
    // list's path, the destination and the move flag.
    list.close();
    const QStringList arguments = KVCopierArguments(KVCopierKind(Copier), list.fileName(), Destination, Move);
    // If the copier does not start, nothing will read the list, so it is removed at once.
    if (!FMain.StartProgram(Copier, arguments)) {
        list.remove();
        return fail(KVFormat(KVLoadStr(QStringLiteral("MSG_COPYHANDLER_START"),
                                       QStringLiteral("The external copier %s could not be started.")),
                             Copier));
    }
    // The copier reads the list on its own time; it goes with the program's other scratch files.
    FMain.AddTempFile(list.fileName());
    return true;
}

void TKVCopyCommands::StartFileJob(TKVJobKind Kind, const QStringList &Files, const QString &Destination,
                                   const QString &SourceFolder, const QStringList &Exclude)
{
    // The job kind decides the operation type and options, and whether the source folder is
    // passed. Delete jobs get no destination.
    const TKVJobSetup setup = KVJobSetup(Kind);
    auto job = std::make_unique<TKVFileOperation>(FMain.Window(), FMain.MessageTrap().Handle());
    job->FSrcList = Files;
    job->FOperationType = setup.Type;
    job->FOptions = setup.Options;
    if (setup.Type != otDelete) job->FDestPath = Destination;
    if (setup.SourceFolder) job->FSrcFolder = SourceFolder;
    job->FExcludeNames = Exclude;
    job->FAsker = FMain.Asker();
    job->FProgress = std::make_shared<TKVProgressWindow>(FMain.Window());
    // The raw pointer is kept because std::move empties job. The operations list owns the job
    // before Run is called.
    TKVFileOperation *running = job.get();
    FMain.Operations().Add(std::move(job));
    running->Run();
}

// --- delete -----------------------------------------------------------------------------------

void TKVCopyCommands::FuncDelete(int Pane, TKVDeleteMode Mode)
{
    TKorvabineView *view = FMain.GetViews(Pane);
    if (!view) return;
    const QPointer<TKorvabineView> guard(view);
    switch (view->GetViewMode()) {
    case vmRemote: {
        // A server has no trash.
        TKVDeleteMode mode = view->Caps().Trash ? Mode : dmDelete;
        const int count = view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, true);
        if (count == 0) return;
        // Each entry pairs a path with whether the item is a folder. A missing item object counts
        // as a file.
        std::vector<std::pair<QString, bool>> paths;
        for (int k = 0; k < count; ++k) {
            const Kvfilelistview::TKVFileItem *item = FMain.WorkingFiles().Files.Objects(k);
            paths.emplace_back(FMain.WorkingFiles().Files.Strings(k),
                               item && item->ItemType == Kvfilelistview::fitFolder);
        }
        // count is at least one here, so front() exists and its name heads the warning. The guard
        // catches a pane that was destroyed while the warning was open.
        if (!DelWarning(count, paths.front().first, mode, FMain.Window()) || !guard) return;
        // Only a TKVFTPEnumerator can delete. Any other enumerator ends the command silently.
        auto *remote = dynamic_cast<TKVFTPEnumerator *>(view->Adapter()->FTPEnumerator());
        if (!remote) return;
        // The source refuses while a transfer run holds the same connection; that and any
        // server error is shown rather than passed over.
        QString error;
        try {
            remote->Delete(paths);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (!error.isEmpty())
            KVMessageBox(QString(), QString(), KVEscapeLabelText(error), MB_OK | MB_ICONERROR);
        // The list is refreshed after an error too, so it shows what the server now holds.
        if (guard) guard->RefreshList(true, false, QString());
        return;
    }
    case vmLocal:
        break;
    // Panes that are neither remote nor local, such as archives, delete nothing.
    default:
        return;
    }
    if (view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, false) == 0) return;
    // Deleting from a pane sends Moved false, with the pane's folder as the job's source folder.
    DeleteLocal(view, FMain.WorkingFiles().Files.Texts(), Mode, view->Adapter()->GetPath(), false);
}

void TKVCopyCommands::DeleteLocal(TKorvabineView *View, const QStringList &Files, TKVDeleteMode Mode,
                                  const QString &SourceFolder, bool Moved)
{
    const QPointer<TKorvabineView> guard(View);
    TKVDeleteMode mode = Mode;
    // Files must not be empty, since its first name heads every question. Both callers return on
    // an empty list before this point.
    const QString name = QFileInfo(Files.first()).fileName();
    // The Trash is checked only when sending to it. If any file is one of the Trash's own folders,
    // a message has already been shown and nothing happens.
    const TKVTrashedAlready trashed = mode == dmTrash ? TrashedAlready(Files) : taNone;
    if (trashed == taTrashFolder) return;
    // Deleted for good, a Trash's records would leave its items with no way back.
    if ((mode != dmTrash || (trashed == taAll && !Moved)) && KVRefuseDeleteInTrash(FMain.Window(), Files))
        return;
    if (trashed == taAll && !Moved) {
        // Sending what the Trash holds into it again would only scramble it: it is deleted for
        // good, always asked, as such. A move never deletes: the job tells why those stay.
        if (!DelWarningInTrash(int(Files.size()), name, FMain.Window())) return;
        mode = dmDelete;
    } else if ((KZSetting && KZSetting->delconfirm) || mode != dmTrash) {
        if (!DelWarning(int(Files.size()), name, mode, FMain.Window())) return;
    }
    // A pane that was given and then destroyed stops the command. A null View, from files handed
    // to FuncCopyTo, still goes on.
    if (View && !guard) return; // the pane went while the warning was open
    if (guard) {
        guard->ListView()->CopySelection(FMain.LastSelection());
        guard->ListView()->ClearSelection();
    }
    StartFileJob(KVDeleteJobKind(mode), Files, QString(), SourceFolder);
}

TKVCopyCommands::TKVTrashedAlready TKVCopyCommands::TrashedAlready(const QStringList &Files)
{
    // A single Trash folder among the files ends the check with a message. Every other file inside
    // the Trash is counted. For example, 3 files with 1 inside give taSome, and 3 inside give
    // taAll.
    int inside = 0;
    const std::vector<pruvoShell::TKVTrashPlace> places = pruvoShell::KVTrashPlaces(Files);
    for (int i = 0; i < Files.size(); ++i) {
        const QString &file = Files.at(i);
        const pruvoShell::TKVTrashPlace place = places[size_t(i)];
        if (place == pruvoShell::TKVTrashPlace::TrashFolder) {
            // Emptying the Trash is there for that.
            KVMessageBox(KVLoadStr(QStringLiteral("TITLE_TRASH"), QStringLiteral("Send to the Trash")),
                         QString(), KVEscapeLabelText(pruvoShell::KVNotToTrashText(file, true)),
                         MB_OK | MB_ICONINFORMATION);
            return taTrashFolder;
        }
        if (place != pruvoShell::TKVTrashPlace::Outside) ++inside;
    }
    // Some of each goes to the job, which sends the rest and tells why those stay.
    return inside == 0 ? taNone : inside == Files.size() ? taAll : taSome;
}

void TKVCopyCommands::miDeleteClick()
{
    if (FMain.ActiveView()) FuncDelete(FMain.ActiveView()->FIndex, CopyShiftHeld() ? dmDelete : dmTrash);
}

void TKVCopyCommands::miShredClick()
{
    if (FMain.ActiveView()) FuncDelete(FMain.ActiveView()->FIndex, dmShred);
}

void TKVCopyCommands::RecycleBinClick(Qt::KeyboardModifiers Keys)
{
    if (!FMain.ActiveView()) return;
    // The Shift, Ctrl and Alt combination picks the action. Opening the Trash happens only when
    // OnRecycleBinOpen is set.
    switch (
        KVRecycleClickAction(Keys & Qt::ShiftModifier, Keys & Qt::ControlModifier, Keys & Qt::AltModifier)) {
    case raRecycle:
        FuncDelete(FMain.ActiveView()->FIndex, dmTrash);
        break;
    case raDelete:
        FuncDelete(FMain.ActiveView()->FIndex, dmDelete);
        break;
    case raShred:
        FuncDelete(FMain.ActiveView()->FIndex, dmShred);
        break;
    case raOpenTrash:
        if (OnRecycleBinOpen) OnRecycleBinOpen();
        break;
    case raNothing:
        break;
    }
}

// --- clipboard and drops ----------------------------------------------------------------------

void TKVCopyCommands::miEditCopyClick(bool Cut)
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles) return;
    // Change notification is paused while the clipboard is filled and the cut marks are set, and
    // it is turned back on afterwards.
    auto *notify = view->ChangeNotify();
    if (notify) notify->SetActive(false);
    view->GetWorkingFiles(&FMain.WorkingFiles(), false, false, false);
    FMain.DropSource().SetFiles(FMain.WorkingFiles().Files.Texts());
    auto *list = view->ListView();
    if (Cut) {
        FMain.DropSource().CutToClipboard();
        // Names compare exactly: "a" and "A" are two files here.
        const QString folder = view->Adapter()->GetPath();
        // Every item's Cut flag is recomputed, so items cut earlier but not in this cut lose their
        // mark.
        for (int i = 0; i < list->FileList()->Count(); ++i) {
            Kvfilelistview::TKVFileItem *item = list->FileList()->GetItems(i);
            item->Cut = FMain.DropSource().Files.contains(
                pruvoShell::PathAppendComponent(folder, item->GetFileName()), Qt::CaseSensitive);
        }
        list->UpdateDisplay(true);
    } else {
        FMain.DropSource().CopyToClipboard();
    }
    if (notify) notify->SetActive(true);
    // Files is emptied once the clipboard has been set, so the drop source does not keep this
    // list.
    FMain.DropSource().Files.clear();
}

void TKVCopyCommands::miEditPasteClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles || !view->DropTarget()) return;
    // Zero means nothing was pasted, and an empty file list leaves nothing to drop.
    const quint32 effect = view->DropTarget()->PasteFromClipboard();
    if (effect == 0 || view->DropTarget()->Files.isEmpty()) return;
    view->DropAction(effect, view->Adapter()->GetPath(), true, false);
}

void TKVCopyCommands::miPasteAsShortcutClick()
{
    TKorvabineView *view = FMain.ActiveView();
    if (!view || !view->Caps().LocalFiles || !view->DropTarget()) return;
    // The effect the clipboard reports is ignored here, and the files are always linked.
    view->DropTarget()->PasteFromClipboard();
    if (view->DropTarget()->Files.isEmpty()) return;
    view->DropAction(KVDropEffect::Link, view->Adapter()->GetPath(), true, false);
}

void TKVCopyCommands::DropMenuClick(quint32 Effect)
{
    int tag = 0;
    // Finds the pane that opened the pmDrop popup, along with its tag. Tag 1 is passed on as
    // DropAction's last argument.
    auto *view = qobject_cast<TKorvabineView *>(FMain.PopupComponent(FMain.Menu("pmDrop"), &tag));
    if (!view) return;
    view->DropAction(Effect, view->DropTargetPath(), true, tag == 1);
}

void TKVCopyCommands::miToLastDestClick()
{
    // Runs through the internal command executor by name, like a typed command.
    FMain.ExecuteInternalCommand(QStringLiteral("GoToLastDest"), QString());
}

// --- trash and scratch folder -----------------------------------------------------------------

void TKVCopyCommands::miEmptyRecycleBinClick()
{
    // The Trash counts as empty only if every folder has no entry at all, hidden ones included.
    // The count and size come only from folders named "files", so the "info" records are not
    // counted.
    const QStringList folders = pruvoShell::KVTrashContents(TrashFolders ? TrashFolders() : QStringList());
    // What the user trashed lies in "files"; "info" holds one record of each, which is no file of
    // the user's to count.
    qint64 count = 0, size = 0;
    bool empty = true;
    for (const QString &folder : folders) {
        if (empty && !QDir(KVQtPath(folder))
                          .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            empty = false;
        qint64 c = 0, s = 0;
        if (QFileInfo(folder).fileName() == QLatin1String("files") && pruvoShell::ScanFolder(folder, c, s)) {
            count += c;
            size += s;
        }
    }
    if (empty) {
        KVMessageBox(KVLoadStr(QStringLiteral("TITLE_EMPTYTRASH"), QStringLiteral("Empty the Trash")),
                     QString(),
                     KVLoadStr(QStringLiteral("MSG_TRASHEMPTY"), QStringLiteral("The Trash is empty.")),
                     MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString text =
        KVFormat(KVLoadStr(QStringLiteral("MSG_EMPTYTRASH"),
                           QStringLiteral("Are you sure you want to empty the trash?\n%d files, %s")),
                 int(qMin<qint64>(count, INT_MAX)), KVShortSizeText(quint64(size)));
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_EMPTYTRASH"), QStringLiteral("Empty the Trash")),
                     QString(), text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // One job empties every Trash folder that was found, both "files" and "info".
    StartFileJob(jkEmptyFolder, folders, QString(), QString());
}

void TKVCopyCommands::miEmptyTempClick()
{
    // Only the program's own scratch folder: the shared temporary folder holds other users' and
    // programs' files.
    const QString folder = ScratchFolder ? ScratchFolder() : QString();
    // A scratch folder that is missing or not a folder ends the command silently.
    if (folder.isEmpty() || !pruvoShell::IsDirectory(folder)) return;
    qint64 count = 0, size = 0;
    pruvoShell::ScanFolder(folder, count, size);
    const QString text = KVFormat(
        KVLoadStr(QStringLiteral("MSG_EMPTYTEMP"),
                  QStringLiteral("Are you sure you want to empty a temporary folder?\n%d files, %s")),
        int(qMin<qint64>(count, INT_MAX)), KVShortSizeText(quint64(size)));
    // The box names the folder, the one "Go to Temp Folder" opens.
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_EMPTYTEMP"), QStringLiteral("Empty a temporary folder")),
                     KVEscapeLabelText(folder), text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Names from KVScratchKeepNames are excluded from the emptying. Each pane then updates its
    // folder information, since the free space may have changed.
    StartFileJob(jkEmptyFolder, {folder}, QString(), QString(), KVScratchKeepNames());
    for (int i = 0; i < FMain.ViewCount(); ++i)
        if (TKorvabineView *view = FMain.GetViews(i)) view->UpdateFolderInfo();
}
