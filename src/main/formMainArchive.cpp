// Archive commands: extracting (chosen, current, new or automatic folder), adding to an
// archive, and the archive events of a running job.

#include "main/formMainArchive.h"

#include "archive/KVArcPathCheck.h"
#include "archive/KVArchive.h"
#include "archive/formAddToArchive.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "operations/KVOperationTypes.h"
#include "operations/formFileExists.h"
#include "operations/formProgress.h"
#include "operations/formSelectDest.h"
#include "panes/KVPaneRules.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVDriveList.h"
#include "shell/KVShellChangeNotify.h"
#include "shell/KVTextUtils.h"
#include "shell/KVTrash.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <limits>
#include <sys/stat.h>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

// Copies each name of the working list, in order; callers use it only after GetWorkingFiles
// reported at least one file.
QStringList ArchiveWorkingNames(const TKVWorkingFileList &List)
{
    QStringList names;
    for (int i = 0; i < List.Files.Count(); ++i)
        names << List.Files.Strings(i);
    return names;
}

// The selection is kept by name: the entries themselves go when the pane re-lists.
void ArchiveKeepSelection(TKorvabineView *View, TKVSelectedFiles *Into)
{
    // Clears Into first, so names from an earlier command do not carry over, then copies each
    // selected name.
    Into->Clear();
    const TKVSelectedFiles *selection = View->ListView()->SelectedFiles();
    for (int i = 0; i < selection->GetCount(); ++i)
        Into->Add(selection->GetNames(i));
}

// The program the dialog holds for a format (it keeps one per outside archiver).
QString ArchiveDialogProgram(const TfAddToArc &Dialog, int Format)
{
    // Formats 2 to 5 map to the four outside-program fields. Any other format gets an empty
    // string, which the caller then stores as that format's program.
    switch (Format) {
    case 2:
        return Dialog.RarProg;
    case 3:
        return Dialog.AlzProg;
    case 4:
        return Dialog.ArjProg;
    case 5:
        return Dialog.SevenZipProg;
    default:
        return QString();
    }
}

// Moves each extracted entry from Fresh to its place in Folder when the extraction went well;
// otherwise removes the copy an earlier open left there. True when every one is in place.
bool KVArcPlaceOpened(const QString &Fresh, const QString &Folder, const QStringList &Names, bool Ok)
{
    // Ok is carried from entry to entry. For example, with names a, b and c, when b's rename
    // fails, a stays placed, b's old copy is removed, and c is not moved and its old copy is
    // removed too; the result is false.
    for (const QString &name : Names) {
        const QString rel = KVArcPath::SafeRelativePath(name);
        // A name that SafeRelativePath turns into an empty path is skipped: nothing is moved or
        // removed for it.
        if (rel.isEmpty()) continue;
        const QByteArray place = KVEncodeName(Folder + u'/' + rel);
        struct stat st;
        if (Ok) {
            const QString placed = Folder + u'/' + rel;
            // The fresh folder is created inside Folder, so rename stays on one file system. The
            // parent folders of the entry's place are made first.
            Ok = KVArcPath::MakeFolders(placed.left(placed.lastIndexOf(u'/'))) &&
                 ::rename(KVEncodeName(Fresh + u'/' + rel).constData(), place.constData()) == 0;
        }
        // lstat reports on a link itself rather than its target, so a link found at the place is
        // removed and not followed. Folders are never removed, and a place with nothing in it is
        // left alone.
        if (!Ok && ::lstat(place.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(place.constData());
    }
    return Ok;
}

} // namespace

// Each menu item and key command is mapped to one of the two entry points. The archive popup
// rechecks its items each time it opens.
TKVArchiveCommands::TKVArchiveCommands(IKVMainServices &Main) : FMain(Main)
{
    FMain.Registry().OnItem("miArcAdd", [this] { miArcAddToArchiveClick(false); });
    FMain.Registry().OnItem("miArcMove", [this] { miArcAddToArchiveClick(true); });
    FMain.Registry().OnItem("mipAddToArchive", [this] { miArcAddToArchiveClick(false); });
    // The extract items' Tags are their modes.
    FMain.Registry().OnItem("miArcExtract", [this] { miArcExtractClick(emChoose); });
    FMain.Registry().OnItem("miArcExtractToCurr", [this] { miArcExtractClick(emCurrent); });
    FMain.Registry().OnItem("miArcExtractToFolder", [this] { miArcExtractClick(emNewFolder); });
    FMain.Registry().OnItem("miArcExtractAuto", [this] { miArcExtractClick(emAuto); });
    FMain.Registry().OnItem("mipArcExtractAuto", [this] { miArcExtractClick(emAuto); });
    FMain.Registry().OnCommand(kcAddToArchive, [this] { miArcAddToArchiveClick(false); });
    FMain.Registry().OnCommand(kcExtract, [this] { miArcExtractClick(emChoose); });
    FMain.Registry().OnCommand(kcAutoExtract, [this] { FuncExtract(emAuto, QString()); });
    if (QMenu *menu = FMain.Menu("pmArchive"))
        connect(menu, &QMenu::aboutToShow, this, [this] { pmArchivePopup(); });
}

void TKVArchiveCommands::pmArchivePopup()
{
    // Inside an archive FuncExtract always asks for a destination, so the current, new-folder and
    // automatic items are disabled there.
    const bool inArchive = FMain.ActiveView() && FMain.ActiveView()->GetViewMode() == vmArchive;
    for (const char *name : {"miArcExtractToCurr", "miArcExtractToFolder", "miArcExtractAuto"})
        if (QAction *item = FMain.Item(name)) item->setEnabled(!inArchive);
}

// --- extraction ---------------------------------------------------------------------------------

void TKVArchiveCommands::miArcExtractClick(int Tag)
{
    FuncExtract(Tag, QString());
}

void TKVArchiveCommands::FuncExtract(int Mode, const QString &Folder)
{
    // A guarded pointer, because dialogs below run event loops during which the pane may be
    // destroyed. It is checked again before use.
    const QPointer<TKorvabineView> view = FMain.ActiveView();
    // A second run is refused while one is on.
    if (!view || FArcRunning) return;
    const TKVViewMode viewMode = view->GetViewMode();
    if (viewMode != vmLocal && viewMode != vmArchive) return;
    const bool inArchive = viewMode == vmArchive;
    // Inside an archive the enumerator must provide the archive source; without one nothing
    // happens.
    auto *source =
        inArchive ? dynamic_cast<IKVArchiveSource *>(view->Adapter()->ArchiveEnumerator()) : nullptr;
    if (inArchive && !source) return;

    // In an archive the names are entry paths; on disk full paths.
    if (view->GetWorkingFiles(&FMain.WorkingFiles(), false, inArchive, false) == 0) return;
    QStringList files = ArchiveWorkingNames(FMain.WorkingFiles());
    // Entry names are joined with the pane's path inside the archive, so that they name entries
    // from the archive's root.
    if (inArchive)
        for (QString &name : files)
            name = KVPaneRules::JoinEntryPath(view->GetPath(), name);
    // A lone selected file that is not an archive is dropped quietly. With several files,
    // non-archives are skipped one by one by ExtractArchive's type check.
    if (!inArchive && files.size() == 1 && GetArcType(files.first()) == atNone) return;

    QString dest;
    // emGiven uses Folder as it is. Choose mode, and any mode inside an archive, asks the user.
    // Every other mode extracts into the pane's own folder.
    if (Mode == emGiven) {
        dest = Folder;
    } else if (Mode == emChoose || inArchive) {
        const QString caption =
            KVLoadStr(QStringLiteral("EXTRACT"), QStringLiteral("Extract")) +
            KVLoadStr(QStringLiteral("SELECTDEST"), QStringLiteral(" - Select a destination"));
        const QString current =
            inArchive ? QFileInfo(source->GetArcFileName()).absolutePath() : view->GetPath();
        // The proposed target is the last destination, unless there are two panes and the other
        // one lists local files; then it is the other pane's path.
        QString target = FMain.DestHistory().FLastDestination;
        if (FMain.ViewCount() == 2) {
            TKorvabineView *other = FMain.GetViews(view == FMain.GetViews(0) ? 1 : 0);
            if (other && other->Caps().LocalFiles) target = other->GetPath();
        }
        // A cancelled chooser, or an answer that is not an existing folder, ends the command.
        dest = OnChooseExtractDest ? OnChooseExtractDest(caption, current, target)
                                   : FMain.DestHistory().GetDestPath(caption);
        if (dest.isEmpty() || !QFileInfo(dest).isDir()) return;
    } else {
        dest = view->GetPath();
    }
    // The pane is checked again because the chooser ran an event loop. A destination inside a
    // Trash is refused.
    if (!view || KVRefuseEntryInTrash(FMain.Window(), dest)) return;
    FMain.DestHistory().UpdateLastDest(dest);

    // The selection is saved by name into LastSelection before being cleared.
    ArchiveKeepSelection(view, &FMain.LastSelection());
    view->ListView()->ClearSelection();
    int answer = 0;
    // Change notifications stay off while files are written. The guard below relists once and
    // turns them back on at every return from here on.
    if (view->ChangeNotify()) view->ChangeNotify()->SetActive(false);
    const auto relist = qScopeGuard([view] {
        if (!view) return;
        view->RefreshList(true, false, QString());
        if (view->ChangeNotify()) view->ChangeNotify()->SetActive(true);
    });
    // Inside an archive, one call extracts the chosen entries. On disk each file is its own
    // archive and is extracted whole, since no names are passed.
    if (inArchive) {
        ExtractArchive(source->GetArcFileName(), dest, files, answer, Mode);
        return;
    }
    // One answer for the whole command: an overwrite or skip for all reaches the next archives.
    for (const QString &file : files)
        ExtractArchive(file, dest, QStringList(), answer, Mode);
}

void TKVArchiveCommands::BeginArchiveRun(TKVArchive *Archive)
{
    // The flag refuses new runs. The raw pointer lets ArcProgress mark the running archive
    // cancelled.
    FArcRunning = true;
    FRunArchive = Archive;
}

void TKVArchiveCommands::EndArchiveRun(std::unique_ptr<TKVArchive> &Archive, bool Ok)
{
    // The pointer is cleared before the archive is freed, so ArcProgress never reaches a freed
    // archive.
    FRunArchive = nullptr;
    Archive.reset();
    FMain.RunProgress().Close();
    FArcRunning = false;
    FArcLastResult = Ok;
    // A failed or cancelled run is not announced as done.
    if (Ok) FMain.OperationCompleted();
}

void TKVArchiveCommands::ExtractArchive(const QString &Archive, const QString &Folder,
                                        const QStringList &Names, int &Answer, int Mode)
{
    // Cleared first, so every early return leaves the last result false.
    FArcLastResult = false;
    const TKVArcType type = GetArcType(Archive);
    // Refuses a file of unknown type, a missing or non-file path, and a call made while another
    // run is on.
    if (type == atNone || FArcRunning || !QFileInfo(Archive).isFile()) return;
    auto archive = std::make_unique<TKVArchive>();
    BeginArchiveRun(archive.get());
    bool ok = false;
    // The guard ends the run at every return, with ok as it stands then: false for each early
    // return.
    const auto closing = qScopeGuard([&] { EndArchiveRun(archive, ok); });
    // The outside ARJ reader asks nothing; every other kind answers through this window.
    const bool asks = type != atARJ;
    if (asks) {
        // Set before opening: an archive whose listing is encrypted asks while it opens.
        archive->OnGetPassword = [this](void *Sender, const QString &Name, QByteArray &Password,
                                        bool &Cancel) { ArcGetPassword(Sender, Name, Password, Cancel); };
    }
    archive->SetFileName(Archive);
    // Opening lists the archive; any error ends the run as a failure.
    if (archive->GetLastError() != 0) return;

    QString target = Folder;
    // emNewFolder always extracts into a new folder. emAuto does so only when the archive's listed
    // folders and files call for one.
    if (Mode == emNewFolder || (Mode == emAuto && KVArcNeedsOwnFolder(archive->FFolders, archive->FFiles))) {
        target = KVArcNewFolderFor(Folder, Archive);
        QDir().mkdir(target); // a failure shows in the extraction itself
    }
    archive->FFileList = Names;
    if (asks) {
        archive->OnProgress = [this](void *, TKVProgressState State, const QString &Text, quint64 Value) {
            ArcProgress(State, Text, Value);
        };
        archive->OnChangeVolume = [this](const QString &Volume, int &Answer) {
            ArcChangeVolume(Volume, Answer);
        };
        archive->OnFileExists = [this](void *, TKVArcFileItem *Item, const QString &Existing, int &Answer) {
            ArcFileExists(Item, Existing, Answer);
        };
        // The carried answer from an earlier archive in the same command is the starting answer.
        archive->FExistsAnswer = KVCarriedArcAnswer(Answer);
    }
    // An entry to open goes first into a fresh private folder; only what came out whole reaches
    // the folder it is opened from, and a failed one leaves no earlier copy there to be opened.
    std::unique_ptr<QTemporaryDir> fresh;
    // The private folder is created inside Folder. It is declared after the guard, so it and
    // anything left in it are removed before EndArchiveRun runs.
    if (Mode == emGiven) {
        fresh = std::make_unique<QTemporaryDir>(QDir(Folder).filePath(QStringLiteral("open-XXXXXX")));
        if (!fresh->isValid()) return;
        target = fresh->path();
    }
    // The archive decides whether the window's progress is shown; without it ArcProgress ignores
    // its events.
    if (archive->FShowProgress)
        ShowProgress(KVLoadStr(QStringLiteral("EXTRACTING"), QStringLiteral("Extracting...")));
    // A cancelled run counts as failed even when Extract returned true.
    ok = archive->Extract(target) && !archive->FCancelled;
    // The answer is handed back, so the next archive of the same command starts from it.
    Answer = archive->FExistsAnswer;
    if (fresh) ok = KVArcPlaceOpened(fresh->path(), Folder, Names, ok);
}

// --- the archive's events -----------------------------------------------------------------------

TKVArchiveCommands::~TKVArchiveCommands() = default;

void TKVArchiveCommands::ShowProgress(const QString &Caption)
{
    // Counts restart at zero for each run.
    FArcCounter.Reset();
    FMain.RunProgress().Show(Caption);
}

void TKVArchiveCommands::ArcProgress(int State, const QString &Text, quint64 Value)
{
    // No progress window shown means no steps and no way to cancel.
    if (!FMain.RunProgress().Shown()) return;
    const bool cancelled = FMain.RunProgress().Step(FArcCounter.Step(State, Text, Value));
    // A cancel, once set, is kept; a later step that reports no cancel does not undo it.
    if (FRunArchive && !FRunArchive->FCancelled) FRunArchive->FCancelled = cancelled;
}

void TKVArchiveCommands::ArcChangeVolume(const QString &Volume, int &Answer)
{
    // A non-zero answer was already given and is left as it is. Only OK sets 1; Cancel leaves 0.
    if (Answer != 0) return;
    const QString text =
        KVFormat(KVLoadStr(QStringLiteral("ARC_CHANGEVOL"),
                           QStringLiteral("%s\nPlease, insert a disk containing this file and "
                                          "click 'OK'")),
                 Volume);
    const int result = KVMessageBox(KVLoadStr(QStringLiteral("TITLE_ERROR"), QStringLiteral("Error")),
                                    QString(), text, MB_OKCANCEL | MB_ICONWARNING);
    if (result == IDOK) Answer = 1;
}

void TKVArchiveCommands::ArcFileExists(TKVArcFileItem *Item, const QString &DestPath, int &Answer)
{
    // An answer marked to apply to all is reused without asking.
    if (Answer & eaApplyToAll) return;
    TfeFileInfo existing;
    existing.Path = DestPath;
    existing.Size = -1;
    TfeFileInfo incoming;
    incoming.Path = Item->Name;
    // Sizes above the largest qint64 are clamped. For example, an entry size of 2^64-1 becomes
    // 9223372036854775807 instead of turning negative.
    incoming.Size = qint64(qMin<quint64>(Item->Size, quint64(std::numeric_limits<qint64>::max())));
    incoming.WriteTime = Item->Time;
    // A zero time gives an empty local time.
    incoming.LocalTime = Item->Time ? KVFileTime::ToDateTime(Item->Time).toLocalTime() : QDateTime();
    incoming.IsFolder = Item->Attr & KVAttr::Directory;
    TfProgress *progress = FMain.RunProgress().Form();
    // The dialog is owned by the progress window when one exists, so it stays above it.
    TfFileExists dialog(progress ? static_cast<QWidget *>(progress) : FMain.Window());
    // An extracted entry cannot be renamed on its way out.
    dialog.btnRename->setEnabled(false);
    dialog.btnOverNewer->show();
    dialog.btnReplace->hide();
    dialog.Init(&existing, &incoming);
    dialog.exec();
    // Closing the dialog without an answer counts as Cancel.
    Answer = dialog.FAnswer ? dialog.FAnswer : int(eaCancel);
}

void TKVArchiveCommands::ArcGetPassword(void *, const QString &, QByteArray &Password, bool &Cancel)
{
    TfProgress *progress = FMain.RunProgress().Form();
    QWidget *owner = progress ? static_cast<QWidget *>(progress) : FMain.Window();
    QString text;
    const int result =
        GetUserText(owner, KVLoadStr(QStringLiteral("TITLE_PASSWORD"), QStringLiteral("Password")),
                    KVLoadStr(QStringLiteral("MSG_PASSWORD"), QStringLiteral("Type password")), text, nullptr,
                    GUT_PASSWORD);
    // An empty password counts as cancelling. Password is left untouched on cancel and otherwise
    // gets the UTF-8 bytes of the text.
    Cancel = result != 1 || text.isEmpty();
    if (!Cancel) Password = text.toUtf8();
}

// --- adding -------------------------------------------------------------------------------------

void TKVArchiveCommands::miArcAddToArchiveClick(bool Move)
{
    const QPointer<TKorvabineView> view = FMain.ActiveView();
    // Adding needs a pane of local files and no run in progress.
    if (!view || FArcRunning || !view->Caps().LocalFiles) return;
    if (view->GetWorkingFiles(&FMain.WorkingFiles(), false, true, false) == 0) return;
    const QStringList names = ArchiveWorkingNames(FMain.WorkingFiles());
    const QString folder = view->GetPath();

    TKVArcAddInfo info;
    info.Move = Move;
    TfAddToArc dialog(FMain.Window());
    // The scan stops at the first name that is a real folder or cannot be found. A link to a
    // folder does not tick the box.
    for (const QString &name : names) {
        const QFileInfo entry(KVJoinPath(folder, name));
        // One that cannot be read counts as a folder: better too much than a missing subtree.
        if ((entry.isDir() && !entry.isSymLink()) || (!entry.exists() && !entry.isSymLink())) {
            dialog.chkRecursive->setChecked(true);
            break;
        }
    }
    const TKVFileListEnumerator *source = view->Adapter()->Enumerator;
    // At the root of a listing the drive's name is passed for the proposed archive name.
    const bool atRoot = source && source->IsRoot();
    const QString proposed =
        KVProposedArcName(names, atRoot, atRoot ? pruvoShell::GetDriveName(folder) : QString(), folder);
    dialog.cbFileName->addItem(proposed);
    // With two panes, the second choice puts the archive in the other pane's folder when that pane
    // lists local files. The first choice, in this folder, stays selected.
    if (FMain.ViewCount() == 2) {
        TKorvabineView *other = FMain.GetViews(view == FMain.GetViews(0) ? 1 : 0);
        if (other && other != view && other->Caps().LocalFiles)
            dialog.cbFileName->addItem(KVJoinFolderName(other->GetPath(), proposed));
    }
    dialog.cbFileName->setCurrentIndex(0);
    // Without settings the dialog keeps its own defaults. The saved level is clamped into the
    // list: for example, a stored 9 with 6 levels selects index 5.
    if (KZSetting) {
        dialog.RarProg = KZSetting->rarprog;
        dialog.AlzProg = KZSetting->alzprog;
        dialog.SevenZipProg = KZSetting->sevenzprog;
        dialog.ArjProg = KZSetting->arjprog;
        dialog.cbCompLevel->setCurrentIndex(
            qBound(0, int(KZSetting->arccomplevel), dialog.cbCompLevel->count() - 1));
        dialog.SetFormat(KZSetting->arcformat);
    }
    // A format of 0 is replaced by 1, since AddToArchive refuses type 0.
    if (dialog.GetFormat() == 0) dialog.SetFormat(1);
    // The pane is checked again because the dialog ran an event loop.
    if (dialog.exec() != QDialog::Accepted || !view) return;

    const int format = dialog.GetFormat();
    // Level and format are saved before the run starts.
    if (KZSetting) {
        KZSetting->arccomplevel = qint16(dialog.cbCompLevel->currentIndex());
        KZSetting->arcformat = qint16(format);
    }
    ArchiveKeepSelection(view, &FMain.LastSelection());
    if (view->ChangeNotify()) view->ChangeNotify()->SetActive(false);
    info.FileName = dialog.GetArcFileName();
    // A relative archive name is resolved against the pane's folder.
    info.FileName = KVAbsolutePath(folder, info.FileName);
    info.ArcType = format;
    info.Password = dialog.ePassword->text();
    info.Recursive = dialog.chkRecursive->isChecked();
    info.Level = dialog.cbCompLevel->currentIndex();
    // The volume size is passed on only when it is not 0 (see AddToArchive).
    info.VolumeSize = StrToSize(dialog.cbVolume->currentText());
    // The program is stored unexpanded in the settings; the run gets it with macros replaced.
    if (QString *setting = KZSetting ? KVArchiverSetting(*KZSetting, format) : nullptr) {
        const QString program = ArchiveDialogProgram(dialog, format);
        *setting = program;
        info.ExternalProgram = ReplaceMacroStr(program);
    }
    // The archive reads the names against the current folder.
    QDir::setCurrent(folder);
    // After the run the pane relists with the new archive's file name focused.
    const auto relist = qScopeGuard([view, &info] {
        if (!view) return;
        view->RefreshList(true, false, QFileInfo(info.FileName).fileName());
        if (view->ChangeNotify()) view->ChangeNotify()->SetActive(true);
    });
    AddToArchive(&info, names);
}

bool TKVArchiveCommands::AddToArchive(TKVArcAddInfo *Info, const QStringList &Files)
{
    FArcLastResult = false;
    // Refuses a null info, type 0 and a call made while another run is on; each leaves the last
    // result false.
    if (!Info || Info->ArcType == 0 || FArcRunning) return false;
    // Refuses an archive whose folder is inside a Trash.
    if (KVRefuseEntryInTrash(FMain.Window(), KVFolderPart(Info->FileName))) return false;
    auto archive = std::make_unique<TKVArchive>();
    BeginArchiveRun(archive.get());
    bool ok = false;
    const auto closing = qScopeGuard([&] { EndArchiveRun(archive, ok); });
    // Only ZIP reports progress here; other formats hand the work to the outside program.
    if (Info->ArcType == atZIP) {
        archive->OnProgress = [this](void *, TKVProgressState State, const QString &Text, quint64 Value) {
            ArcProgress(State, Text, Value);
        };
        ShowProgress(KVLoadStr(QStringLiteral("COMPRESSING"), QStringLiteral("Adding to the archive...")));
    } else {
        // The outside program shows its own window.
        archive->FExternalProgram = Info->ExternalProgram;
    }
    archive->SetFileName(Info->FileName);
    // Options are reset before Move and Recursive are set, so none carry over.
    archive->SetAddOption(aoNone, true);
    if (Info->Move) archive->SetAddOption(aoMove, true);
    if (Info->Recursive) archive->SetAddOption(aoIncludeSubfolders, true);
    // An empty password sets none.
    if (!Info->Password.isEmpty()) archive->FPassword = Info->Password.toUtf8();
    if (Info->VolumeSize != 0) archive->FVolumeSize = Info->VolumeSize;
    archive->FLevel = Info->Level;
    archive->FFileList = Files;
    // A cancelled add counts as failed even when Add returned true.
    ok = archive->Add() && !archive->FCancelled;
    // What an archiver moved out of a Trash's files takes its record along, also from a run that
    // failed half-way.
    if (Info->Move)
        for (const QString &file : Files)
            pruvoShell::KVForgetTrashRecord(file);
    return ok;
}
