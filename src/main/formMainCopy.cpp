// Copy, move and delete: to the other pane or a chosen folder, deleting to the trash or for
// good, the clipboard, and the trash and scratch folders.

#include "main/formMain.h"

#include "controls/KVPngButton.h"
#include "core/KVAsker.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formMsgBox.h"
#include "main/KVCopyRules.h"
#include "operations/KVFileOperation.h"
#include "operations/KVProgressCounter.h"
#include "operations/formDelConfirm.h"
#include "operations/formSelectDest.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "remote/FTPEnumerator.h"
#include "settings/KVDestPathHistory.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVDropSource.h"
#include "shell/KVDropTarget.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVShellUtils.h"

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

using namespace Korvabine;

namespace {
constexpr int CopyLocalMode = 0;
constexpr int CopyArchiveMode = 1;
constexpr int CopyRemoteMode = 2;

bool CopyShiftHeld()
{
    return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
}

QString CopyVerb(bool Move)
{
    return Move ? KVLoadStr(QStringLiteral("MOVE"), QStringLiteral("Move"))
                : KVLoadStr(QStringLiteral("COPY"), QStringLiteral("Copy"));
}

// Copy or move to a folder with a server pane on either side is a transfer, which always copies:
// from a server pane a download into the other pane's folder (asked for when that pane is not a
// local one), from a local pane beside a server pane an upload into it. False when no server
// pane takes part.
bool CopyAcrossServer(TfMain &Window)
{
    TKorvabineView *active = Window.FActiveView;
    const int index = active->FIndex;
    TKorvabineView *other = Window.FViewCount > 1 ? Window.GetViews(1 - index) : nullptr;
    switch (
        KVCopyRoute(Window.FViewCount, active->GetViewMode(), other ? other->GetViewMode() : CopyLocalMode)) {
    case crUpload:
        Window.FTPPut(index, 1 - index);
        return true;
    case crDownload:
        Window.FTPGet(index, other->GetPath());
        return true;
    default:
        break;
    }
    if (active->GetViewMode() != CopyRemoteMode) return false;
    Window.FTPGet(index, QString());
    return true;
}
} // namespace

void TfMain::ConnectCopyCommands()
{
    ScratchFolder = [] { return GetTempDirForProgram(); };
    TrashFolders = [] {
        QStringList mounts;
        if (KVDriveList)
            for (int k = 0; k < KVDriveList->GetCount(); ++k)
                mounts << KVDriveList->GetItems(k)->Root;
        return KVUserTrashFolders(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                  mounts);
    };

    const auto active = [this](TKVDeleteMode Mode) {
        if (FActiveView) FuncDelete(FActiveView->FIndex, Mode);
    };
    OnCommand(kcCopyTo, [this] { miCopyToClick(); });
    OnCommand(kcMoveTo, [this] { miMoveToClick(); });
    OnCommand(kcCopyToLeft, [this] { FuncCopyToLeft(false); });
    OnCommand(kcCopyToRight, [this] { FuncCopyToRight(false); });
    OnCommand(kcMoveToLeft, [this] { FuncCopyToLeft(true); });
    OnCommand(kcMoveToRight, [this] { FuncCopyToRight(true); });
    OnCommand(kcDelete, [active] { active(dmDelete); });
    OnCommand(kcRecycleBin, [active] { active(dmTrash); });
    OnCommand(kcShred, [active] { active(dmShred); });
    OnCommand(kcEditCopy, [this] { miEditCopyClick(false); });
    OnCommand(kcEditCut, [this] { miEditCopyClick(true); });
    OnCommand(kcEditPaste, [this] { miEditPasteClick(); });

    for (const char *name : {"miCopyTo", "mipCopyTo"})
        OnItem(name, [this] { miCopyToClick(); });
    for (const char *name : {"miMoveTo", "mipMoveTo"})
        OnItem(name, [this] { miMoveToClick(); });
    for (const char *name : {"miDelete", "mipDelete"})
        OnItem(name, [active] { active(CopyShiftHeld() ? dmDelete : dmTrash); });
    OnItem("miShred", [active] { active(dmShred); });
    for (const char *name : {"miEditCopy", "mipEditCopy"})
        OnItem(name, [this] { miEditCopyClick(false); });
    for (const char *name : {"miEditCut", "mipEditCut"})
        OnItem(name, [this] { miEditCopyClick(true); });
    for (const char *name : {"miEditPaste", "mipEditPaste"})
        OnItem(name, [this] { miEditPasteClick(); });
    OnItem("miPasteAsShortcut", [this] { miPasteAsShortcutClick(); });
    OnItem("miEmptyRecycleBin", [this] { miEmptyRecycleBinClick(); });
    OnItem("miEmptyTemp", [this] { miEmptyTempClick(); });
    OnItem("miDropCopy", [this] { DropMenuClick(KVDropEffect::Copy); });
    OnItem("miDropMove", [this] { DropMenuClick(KVDropEffect::Move); });
    OnItem("miDropShortcut", [this] { DropMenuClick(KVDropEffect::Link); });
    OnItem("miDropCancel", [] {});

    // Paste is offered while the clipboard holds files, whoever put them there.
    const auto pasteState = [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const bool files = data && (data->hasUrls() || data->hasFormat(KVMimeFormat::GnomeCopiedFiles) ||
                                    data->text().toUtf8().startsWith(KVMimeFormat::NautilusClipboardMagic));
        for (const char *name : {"miEditPaste", "mipEditPaste", "miPasteAsShortcut"})
            if (QAction *a = Item(name)) a->setEnabled(files);
    };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, pasteState);
    pasteState();

    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bCopyToRight")))
        button->OnClick = [this](QObject *) { FuncCopyToRight(CopyShiftHeld()); };
    if (TKVPngButton *button = FVertButtons.value(QStringLiteral("bCopyToLeft")))
        button->OnClick = [this](QObject *) { FuncCopyToLeft(CopyShiftHeld()); };
}

// --- to the other pane or a chosen folder -------------------------------------------------------

void TfMain::FuncCopyToRight(bool Move)
{
    CopyToOtherPane(0, Move);
}

void TfMain::FuncCopyToLeft(bool Move)
{
    CopyToOtherPane(1, Move);
}

void TfMain::CopyToOtherPane(int Source, bool Move)
{
    TKorvabineView *from = GetViews(Source);
    TKorvabineView *to = GetViews(1 - Source);
    if (!from || !to) return;
    switch (KVCopyRoute(FViewCount, from->GetViewMode(), to->GetViewMode())) {
    case crNothing:
        return;
    case crUpload:
        // A transfer always copies, without a question.
        FTPPut(Source, 1 - Source);
        return;
    case crDownload:
        FTPGet(Source, to->GetPath());
        return;
    case crLocal:
        break;
    }
    const QString question =
        Source == 0
            ? KVLoadStr(QStringLiteral("MSG_TORIGHT"), QStringLiteral("Do you want to %s to the right?"))
            : KVLoadStr(QStringLiteral("MSG_TOLEFT"), QStringLiteral("Do you want to %s to the left?"));
    const QPointer<TKorvabineView> target(to);
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_FILEOPERATION"), QStringLiteral("File Operation")),
                     QString(), KVFormat(question, CopyVerb(Move)), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!target) return; // the pane went while the question was open
    FuncCopyTo(Source, {}, target->Adapter()->GetPath(), Move);
}

void TfMain::miCopyToClick()
{
    if (!FActiveView || CopyAcrossServer(*this)) return;
    switch (FActiveView->GetViewMode()) {
    case CopyArchiveMode:
        // Copying out of an archive is extracting it.
        if (IsInternalCommandAvailable(kcExtract))
            ExecuteInternalCommand(QStringLiteral("Extract"), QString());
        break;
    case CopyLocalMode:
        FuncCopyTo(FActiveView->FIndex, {}, QString(), false);
        break;
    default:
        break;
    }
}

void TfMain::miMoveToClick()
{
    if (FActiveView && !CopyAcrossServer(*this)) FuncCopyTo(FActiveView->FIndex, {}, QString(), true);
}

QString TfMain::ExternalCopier() const
{
    if (!KZSetting || !KZSetting->usecopyhandler) return {};
    const QString path = ReplaceMacroStr(KZSetting->copyhandler);
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir() ? path : QString();
}

void TfMain::FuncCopyTo(int Pane, const QStringList &Files, const QString &Folder, bool Move)
{
    QStringList files = Files;
    TKorvabineView *view = nullptr;
    if (files.isEmpty()) {
        view = GetViews(Pane);
        if (!view || view->GetViewMode() != CopyLocalMode) return;
        if (view->GetWorkingFiles(FWorkingFiles.get(), false, false, false) == 0) return;
        files = FWorkingFiles->Files.Texts();
    }
    if (files.isEmpty()) return;

    const QString copier = ExternalCopier();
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
    if (destination.isEmpty() || !pruvoShell::FolderExists(destination)) {
        destination = GetDestPath(CopyVerb(Move) + KVLoadStr(QStringLiteral("SELECTDEST"),
                                                             QStringLiteral(" - Select a destination")));
        if (destination.isEmpty()) return;
    }
    const auto takeSelection = [&] {
        if (!view || !source) return;
        source->ListView()->CopySelection(*FLastSelection);
        source->ListView()->ClearSelection();
    };
    if (!copier.isEmpty()) {
        if (!HandToCopier(copier, files, destination, Move)) return;
        UpdateLastDest(destination);
        takeSelection();
        return;
    }
    UpdateLastDest(destination);
    takeSelection();
    StartFileJob(Move ? jkMove : jkCopy, files, destination, QString());
}

bool TfMain::HandToCopier(const QString &Copier, const QStringList &Files, const QString &Destination,
                          bool Move)
{
    const auto fail = [](const QString &Text) {
        KVMessageBox(QString(), QString(), Text, MB_OK | MB_ICONERROR);
        return false;
    };
    for (const QString &file : Files)
        if (KVHasLineBreak(file))
            return fail(
                KVFormat(KVLoadStr(QStringLiteral("MSG_COPYHANDLER_NAME"),
                                   QStringLiteral("%s cannot be handed to the external copier: its name "
                                                  "holds a line break.")),
                         file));
    const QString scratch = ScratchFolder ? ScratchFolder() : QString();
    QFile list;
    for (int attempt = 0; attempt < 16 && !list.isOpen() && !scratch.isEmpty(); ++attempt) {
        list.setFileName(
            QDir(scratch).filePath(QStringLiteral("KZ%1.tmp")
                                       .arg(QRandomGenerator::global()->generate() & 0xFFFF, 0, 16)
                                       .toUpper()));
        list.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    const QByteArray bytes = KVCopierListBytes(Files);
    if (!list.isOpen() || list.write(bytes) != bytes.size() || !list.flush()) {
        if (list.isOpen()) list.remove();
        return fail(
            KVLoadStr(QStringLiteral("MSG_COPYHANDLER_LIST"),
                      QStringLiteral("The list of files for the external copier could not be written.")));
    }
    list.close();
    const QStringList arguments = KVCopierArguments(KVCopierKind(Copier), list.fileName(), Destination, Move);
    if (!StartProgram || !StartProgram(Copier, arguments)) {
        list.remove();
        return fail(KVFormat(KVLoadStr(QStringLiteral("MSG_COPYHANDLER_START"),
                                       QStringLiteral("The external copier %s could not be started.")),
                             Copier));
    }
    // The copier reads the list on its own time; it goes with the program's other scratch files.
    FTempFiles << list.fileName();
    return true;
}

void TfMain::StartFileJob(TKVJobKind Kind, const QStringList &Files, const QString &Destination,
                          const QString &SourceFolder, const QStringList &Exclude)
{
    const TKVJobSetup setup = KVJobSetup(Kind);
    auto job = std::make_unique<TKVFileOperation>(this, FMessageTrap.Handle());
    job->FSrcList = Files;
    job->FOperationType = setup.Type;
    job->FOptions = setup.Options;
    if (setup.Type != otDelete) job->FDestPath = Destination;
    if (setup.SourceFolder) job->FSrcFolder = SourceFolder;
    job->FExcludeNames = Exclude;
    job->FAsker = FAsker.get();
    TKVFileOperation *running = job.get();
    FOperations->Add(std::move(job));
    running->Run();
}

QString TfMain::GetDestPath(const QString &Caption)
{
    QString target;
    if (KZSetting && KZSetting->defdest == 0 && FViewCount == 2 && FActiveView) {
        TKorvabineView *other = GetViews(1 - FActiveView->FIndex);
        if (other && other->GetViewMode() == CopyLocalMode) target = other->Adapter()->GetPath();
    }
    QString current;
    if (FActiveView) {
        switch (FActiveView->GetViewMode()) {
        case CopyLocalMode:
            current = FActiveView->Adapter()->GetPath();
            break;
        case CopyArchiveMode:
            if (auto *archive = dynamic_cast<IKVArchiveSource *>(FActiveView->Adapter()->ArchiveEnumerator()))
                current = QFileInfo(archive->GetArcFileName()).absolutePath();
            break;
        default:
            break;
        }
    }
    return TfSelectDest::Choose(this, Caption, current, target);
}

void TfMain::UpdateLastDest(const QString &Folder)
{
    FLastDestination = Folder;
    if (KZSetting && KZSetting->desthistory) KZSetting->desthistory->Add(Folder);
}

QString TfMain::GetFullFilePathOf(int Pane) const
{
    TKorvabineView *view = GetViews(Pane);
    if (!view) return {};
    const Kvfilelistview::TKVFileItem *item = view->ListView()->GetItemFocused();
    if (!item) return {};
    return pruvoShell::PathAppendComponent(view->Adapter()->GetPath(), item->GetFileName());
}

// --- delete -----------------------------------------------------------------------------------

void TfMain::FuncDelete(int Pane, TKVDeleteMode Mode)
{
    TKorvabineView *view = GetViews(Pane);
    if (!view) return;
    const QPointer<TKorvabineView> guard(view);
    switch (view->GetViewMode()) {
    case CopyRemoteMode: {
        // A server has no trash.
        TKVDeleteMode mode = dmDelete;
        const int count = view->GetWorkingFiles(FWorkingFiles.get(), false, false, true);
        if (count == 0) return;
        std::vector<std::pair<QString, bool>> paths;
        for (int k = 0; k < count; ++k) {
            const Kvfilelistview::TKVFileItem *item = FWorkingFiles->Files.Objects(k);
            paths.emplace_back(FWorkingFiles->Files.Strings(k),
                               item && item->ItemType == Kvfilelistview::fitFolder);
        }
        if (!DelWarning(count, paths.front().first, mode, this) || !guard) return;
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
        if (!error.isEmpty()) KVMessageBox(QString(), QString(), error, MB_OK | MB_ICONERROR);
        if (guard) guard->RefreshList(true, false, QString());
        return;
    }
    case CopyLocalMode:
        break;
    default:
        return;
    }
    if (view->GetWorkingFiles(FWorkingFiles.get(), false, false, false) == 0) return;
    const QStringList files = FWorkingFiles->Files.Texts();
    TKVDeleteMode mode = Mode;
    if ((KZSetting && KZSetting->delconfirm) || mode != dmTrash) {
        if (!DelWarning(int(files.size()), QFileInfo(files.first()).fileName(), mode, this)) return;
        if (!guard) return; // the pane went while the warning was open
    }
    view->ListView()->CopySelection(*FLastSelection);
    view->ListView()->ClearSelection();
    StartFileJob(KVDeleteJobKind(mode), files, QString(), view->Adapter()->GetPath());
}

void TfMain::ToolRecycleBinClick(Qt::KeyboardModifiers Keys)
{
    if (!FActiveView) return;
    switch (
        KVRecycleClickAction(Keys & Qt::ShiftModifier, Keys & Qt::ControlModifier, Keys & Qt::AltModifier)) {
    case raRecycle:
        FuncDelete(FActiveView->FIndex, dmTrash);
        break;
    case raDelete:
        FuncDelete(FActiveView->FIndex, dmDelete);
        break;
    case raShred:
        FuncDelete(FActiveView->FIndex, dmShred);
        break;
    case raOpenTrash:
        RecycleBinClick();
        break;
    case raNothing:
        break;
    }
}

// --- clipboard and drops ----------------------------------------------------------------------

void TfMain::miEditCopyClick(bool Cut)
{
    TKorvabineView *view = FActiveView;
    if (!view || view->GetViewMode() != CopyLocalMode) return;
    auto *notify = view->ChangeNotify();
    if (notify) notify->SetActive(false);
    view->GetWorkingFiles(FWorkingFiles.get(), false, false, false);
    FDropSource->SetFiles(FWorkingFiles->Files.Texts());
    auto *list = view->ListView();
    if (Cut) {
        FDropSource->CutToClipboard();
        // Names compare exactly: "a" and "A" are two files here.
        const QString folder = view->Adapter()->GetPath();
        for (int i = 0; i < list->FileList()->Count(); ++i) {
            Kvfilelistview::TKVFileItem *item = list->FileList()->GetItems(i);
            item->Cut = FDropSource->Files.contains(
                pruvoShell::PathAppendComponent(folder, item->GetFileName()), Qt::CaseSensitive);
        }
        list->UpdateDisplay(true);
    } else {
        FDropSource->CopyToClipboard();
    }
    if (notify) notify->SetActive(true);
    FDropSource->Files.clear();
}

void TfMain::miEditPasteClick()
{
    TKorvabineView *view = FActiveView;
    if (!view || view->GetViewMode() != CopyLocalMode || !view->DropTarget()) return;
    const quint32 effect = view->DropTarget()->PasteFromClipboard();
    if (effect == 0 || view->DropTarget()->Files.isEmpty()) return;
    view->DropAction(effect, view->Adapter()->GetPath(), true, false);
}

void TfMain::miPasteAsShortcutClick()
{
    TKorvabineView *view = FActiveView;
    if (!view || view->GetViewMode() != CopyLocalMode || !view->DropTarget()) return;
    view->DropTarget()->PasteFromClipboard();
    if (view->DropTarget()->Files.isEmpty()) return;
    view->DropAction(KVDropEffect::Link, view->Adapter()->GetPath(), true, false);
}

void TfMain::DropMenuClick(quint32 Effect)
{
    QMenu *menu = DropMenu();
    const auto owner = FPopupComponents.value(menu);
    auto *view = qobject_cast<TKorvabineView *>(owner.first.data());
    if (!view) return;
    view->DropAction(Effect, view->DropTargetPath(), true, owner.second == 1);
}

// --- trash and scratch folder -----------------------------------------------------------------

void TfMain::miEmptyRecycleBinClick()
{
    const QStringList folders = KVTrashContentFolders(TrashFolders ? TrashFolders() : QStringList());
    qint64 count = 0, size = 0;
    for (const QString &folder : folders) {
        qint64 c = 0, s = 0;
        if (pruvoShell::ScanFolder(folder, c, s)) {
            count += c;
            size += s;
        }
    }
    const QString text =
        KVFormat(KVLoadStr(QStringLiteral("MSG_EMPTYTRASH"),
                           QStringLiteral("Are you sure you want to empty the trash?\n%d files, %s")),
                 int(qMin<qint64>(count, INT_MAX)), KVShortSizeText(quint64(size)));
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_EMPTYTRASH"), QStringLiteral("Empty the Trash")),
                     QString(), text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (folders.isEmpty()) return;
    StartFileJob(jkEmptyFolder, folders, QString(), QString());
}

void TfMain::miEmptyTempClick()
{
    // Only the program's own scratch folder: the shared temporary folder holds other users' and
    // programs' files.
    const QString folder = ScratchFolder ? ScratchFolder() : QString();
    if (folder.isEmpty() || !pruvoShell::IsDirectory(folder)) return;
    qint64 count = 0, size = 0;
    pruvoShell::ScanFolder(folder, count, size);
    const QString text = KVFormat(
        KVLoadStr(QStringLiteral("MSG_EMPTYTEMP"),
                  QStringLiteral("Are you sure you want to empty a temporary folder?\n%d files, %s")),
        int(qMin<qint64>(count, INT_MAX)), KVShortSizeText(quint64(size)));
    if (KVMessageBox(KVLoadStr(QStringLiteral("TITLE_EMPTYTEMP"), QStringLiteral("Empty a temporary folder")),
                     QString(), text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    StartFileJob(jkEmptyFolder, {folder}, QString(), QString(), KVScratchKeepNames());
    for (TKorvabineView *view : FViews)
        if (view) view->UpdateFolderInfo();
}
