/*
 * Builds and runs the disk clean-up dialog, where three choices become one delete job: the Trash,
 * the user's temporary folders, and files found by extension below chosen locations. A search runs
 * on the GUI thread and pumps events from its OnFolder callback, so Stop and closing can interrupt
 * it. Found files fill the result list, and FilePaths and FoundRows stay index-aligned with its
 * rows. Start gathers every file, asks once with counts for each place, then hands the paths and
 * their found records to a TKVFileOperation. After-file events drop deleted rows or record
 * failures, and the queued done signal shows the report.
 */
#include "tools/cleanup/formCleanup.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/KorvabineUtils.h"
#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "operations/formProgress.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTrash.h"
#include "tools/cleanup/KVCleanupRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

namespace {
// Creates a named child at fixed bounds. Only buttons and labels get text, and push buttons lose
// auto-default, so Enter does not press whichever button has focus.
template <typename T>
T *cleanupControl(QWidget *Parent, const char *Name, const QString &Text, const QRect &Bounds)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setGeometry(Bounds);
    if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_same_v<T, QLabel>) {
        if (!Text.isEmpty()) w->setText(Text);
    }
    if constexpr (std::is_base_of_v<QPushButton, T>) w->setAutoDefault(false);
    return w;
}

QString sizeText(qint64 Size)
{
    QLocale locale;
    // Group separators are forced on, so 1234567 shows as "1,234,567" in an English locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(Size);
}
} // namespace

TfCleanup::TfCleanup(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formCleanup"));
    setWindowTitle(QStringLiteral("Disk Clean-Up"));
    // The dialog deletes itself once closed, so no pointer to it may be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(520, 470);

    chkTemp = cleanupControl<QCheckBox>(this, "chkTemp", QStringLiteral("System &Temporary Files"),
                                        {16, 12, 300, 22});
    chkTemp->setChecked(true);
    chkRecycleBin = cleanupControl<QCheckBox>(this, "chkRecycleBin", QStringLiteral("Empty &Recycle Bin"),
                                              {16, 36, 300, 22});
    chkRecycleBin->setChecked(true);
    chkUserDefined = cleanupControl<QCheckBox>(this, "chkUserDefined", QStringLiteral("&User Defined Files"),
                                               {16, 60, 300, 22});

    lbLocation = cleanupControl<QListWidget>(this, "lbLocation", QString(), {34, 104, 380, 64});
    lLocation =
        cleanupControl<QLabel>(this, "lLocation", QStringLiteral("&Location to Search"), {34, 86, 300, 16});
    lLocation->setBuddy(lbLocation);
    btnAdd = cleanupControl<QPushButton>(this, "btnAdd", QStringLiteral("&Add"), {422, 104, 84, 28});
    btnDelete = cleanupControl<QPushButton>(this, "btnDelete", QStringLiteral("&Delete"), {422, 138, 84, 28});
    cbExtensions = cleanupControl<QComboBox>(this, "cbExtensions", QString(), {120, 176, 294, 26});
    cbExtensions->setEditable(true);
    cbExtensions->setEditText(QLatin1String(KVCleanupDefaultExtensions));
    lExtensions =
        cleanupControl<QLabel>(this, "lExtensions", QStringLiteral("Exte&nsions"), {34, 180, 84, 18});
    lExtensions->setBuddy(cbExtensions);
    btnSearch = cleanupControl<QPushButton>(this, "btnSearch", QStringLiteral("&Search"), {422, 175, 84, 28});
    // Tag 0 means a click starts a search; 1 means a search is running and a click asks it to
    // stop.
    btnSearch->setProperty("Tag", 0);
    lResult = cleanupControl<QLabel>(this, "lResult", QStringLiteral("Result(&V)"), {34, 210, 472, 18});
    lvResult = cleanupControl<QTreeWidget>(this, "lvResult", QString(), {34, 230, 472, 160});
    lResult->setBuddy(lvResult);
    lvResult->setColumnCount(3);
    lvResult->setHeaderLabels(
        {QStringLiteral("Filename"), QStringLiteral("Location"), QStringLiteral("Size(bytes)")});
    lvResult->setColumnWidth(0, 140);
    lvResult->setColumnWidth(1, 250);
    lvResult->setColumnWidth(2, 80);
    lvResult->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lvResult->header()->setSectionsClickable(false);
    lvResult->setRootIsDecorated(false);
    lvResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnSelectAll = cleanupControl<QPushButton>(this, "btnSelectAll", QStringLiteral("Select All(&Z)"),
                                               {34, 396, 110, 28});
    btnDeselectAll = cleanupControl<QPushButton>(this, "btnDeselectAll", QStringLiteral("Deselect All(&X)"),
                                                 {150, 396, 110, 28});
    btnOk = cleanupControl<QPushButton>(this, "btnOk", QStringLiteral("Start"), {330, 432, 84, 28});
    btnClose = cleanupControl<QPushButton>(this, "btnClose", QStringLiteral("Close"), {422, 432, 84, 28});

    // These controls start disabled, in step with chkUserDefined starting unchecked.
    for (QWidget *w : std::initializer_list<QWidget *>{lbLocation, btnAdd, btnDelete, cbExtensions, btnSearch,
                                                       lvResult, btnSelectAll, btnDeselectAll})
        w->setEnabled(false);

    connect(chkUserDefined, &QCheckBox::toggled, this, &TfCleanup::chkUserDefinedClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfCleanup::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfCleanup::btnDeleteClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfCleanup::btnSearchClick);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { SetAllChecked(true); });
    connect(btnDeselectAll, &QPushButton::clicked, this, [this] { SetAllChecked(false); });
    connect(btnOk, &QPushButton::clicked, this, &TfCleanup::btnOkClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Lets Insert and Delete on the location list act as the Add and Delete buttons.
    lbLocation->installEventFilter(this);

    // The language is applied after every control exists, since it goes by their object names.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formCleanup"), this);
}

TfCleanup::~TfCleanup()
{
    // A job still running (the owner is going) is stopped and waited for here, while the rows its
    // last after-file events touch still exist; its end no longer reaches this dialog.
    if (Operation) {
        Operation->disconnect(this);
        Operation.reset();
    }
}

bool TfCleanup::Busy()
{
    return FSearching || Operation;
}

void TfCleanup::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // showEvent runs at every show; FShown limits filling the locations and the tooltip to the
    // first one.
    if (FShown) return;
    FShown = true;
    AddLocalDisks();
    QStringList folders;
    for (const TKVTempLocation &location : KVUserTempLocations())
        if (location.Temporary) folders << location.Path;
    // The tooltip lists only the locations judged temporary.
    chkTemp->setToolTip(folders.join(QLatin1Char('\n')));
}

void TfCleanup::AddLocalDisks()
{
    // Offers only mount points classed as fixed drives; AddLocation drops duplicates.
    for (const pruvoShell::TKVMountEntry &entry : pruvoShell::ReadMountTable())
        if (pruvoShell::MountDriveType(entry) == pruvoShell::DRIVE_FIXED) AddLocation(entry.MountPoint);
}

void TfCleanup::AddLocation(const QString &Folder)
{
    // An empty folder is ignored, as is one already listed by exact text.
    if (Folder.isEmpty()) return;
    for (int i = 0; i < lbLocation->count(); ++i)
        if (lbLocation->item(i)->text() == Folder) return;
    lbLocation->addItem(Folder);
}

void TfCleanup::chkUserDefinedClick()
{
    const bool on = chkUserDefined->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lbLocation, btnAdd, btnDelete, cbExtensions, btnSearch,
                                                       lvResult, btnSelectAll, btnDeselectAll})
        w->setEnabled(on);
}

void TfCleanup::btnAddClick()
{
    AddLocation(SHSelectFolder(this));
}

void TfCleanup::btnDeleteClick()
{
    const int row = lbLocation->currentRow();
    if (row < 0) return;
    delete lbLocation->takeItem(row);
    // The selection stays on the same row, or moves to the last row: removing row 2 of 3 makes row
    // 1 current.
    if (lbLocation->count() > 0) lbLocation->setCurrentRow(qMin(row, lbLocation->count() - 1));
}

bool TfCleanup::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == lbLocation && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Insert) {
            // click() does nothing on a disabled button, so the keys follow the buttons' state.
            btnAdd->click();
            return true;
        }
        if (key == Qt::Key_Delete) {
            btnDelete->click();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TfCleanup::SetAllChecked(bool Checked)
{
    for (int i = 0; i < lvResult->topLevelItemCount(); ++i)
        lvResult->topLevelItem(i)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
}

void TfCleanup::AddRow(const TKVFoundFile &File)
{
    // Each row is appended, and FilePaths and FoundRows get their entry at the same index;
    // DeleteInListView and btnOkClick rely on this.
    auto *row = new QTreeWidgetItem(lvResult, {File.Name, File.Folder, sizeText(File.Size)});
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setCheckState(0, Qt::Checked);
    FilePaths << File.Path;
    FoundRows.push_back(File);
}

void TfCleanup::ShowResultText(const QString &Text, bool Path)
{
    // Paths are shortened in the middle to the label's width; other text is shown whole.
    lResult->setText(Path ? lResult->fontMetrics().elidedText(Text, Qt::ElideMiddle, lResult->width())
                          : Text);
}

void TfCleanup::btnSearchClick()
{
    // A click during a search only raises the flag; the search sees it in OnFolder or before the
    // next location.
    if (btnSearch->property("Tag").toInt() == 1) {
        StopSearch = true;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The three stores are cleared together, so they stay aligned.
    lvResult->clear();
    FilePaths.clear();
    FoundRows.clear();
    btnOk->setEnabled(false);
    StopSearch = false;
    FSearching = true;
    btnSearch->setText(KVLoadStr(QStringLiteral("STOP"), QStringLiteral("Stop")));
    btnSearch->setProperty("Tag", 1);

    const QStringList pieces = KVCleanupExtensions(cbExtensions->currentText());
    TKVCleanupSearch search;
    search.OnFolder = [this](const QString &Folder) {
        ShowResultText(Folder, true);
        // Keeps the window answering, and lets a click on Stop arrive.
        QCoreApplication::processEvents();
        return !StopSearch;
    };
    search.OnFound = [this](const TKVFoundFile &File) { AddRow(File); };
    QStringList locations, unreadable;
    for (int i = 0; i < lbLocation->count(); ++i)
        locations << lbLocation->item(i)->text();
    for (const QString &location : locations) {
        if (StopSearch) break;
        ShowResultText(location, true);
        // The return value is not needed: a stop shows through StopSearch at the next check.
        search.Search(location, pieces);
        if (search.Error) unreadable << location + QStringLiteral(": ") + KVErrorText(search.Error);
    }

    ShowResultText(KVLoadStr(QStringLiteral("SEARCHRESULT"), QStringLiteral("Search Result")) +
                       QStringLiteral(" (%1)").arg(lvResult->topLevelItemCount()),
                   false);
    btnSearch->setText(KVLoadStr(QStringLiteral("SEARCH"), QStringLiteral("Search")));
    btnSearch->setProperty("Tag", 0);
    btnOk->setEnabled(true);
    FSearching = false;
    QApplication::restoreOverrideCursor();
    // A location that cannot be listed is no empty one.
    if (!unreadable.isEmpty() && !FCloseAfterSearch)
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_CLEANUP_UNREADABLE"),
                               QStringLiteral("These locations could not be searched:")) +
                         QLatin1Char('\n') + KVEscapeLabelText(unreadable.join(QLatin1Char('\n'))),
                     MB_ICONWARNING);
    // A close asked for during the search happens only now, after Busy has become false, so
    // closeEvent lets it through.
    if (FCloseAfterSearch) close();
}

void TfCleanup::btnOkClick()
{
    if (Busy()) return;
    // Everything that goes is gathered first, so that the question can say what and where, and
    // what was found goes only as it was found.
    QStringList trash;
    std::vector<TKVFoundFile> found;
    std::vector<TKVCleanupPlace> places;
    if (chkRecycleBin->isChecked()) {
        // TrashContents and TempLocations, when set, replace the system lookups.
        trash = TrashContents ? TrashContents()
                              : pruvoShell::KVTrashContents(pruvoShell::KVUserTrashFolders(
                                    QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                    pruvoShell::KVDriveMountPoints(), ::getuid()));
        TKVCleanupPlace place;
        place.Place = KVLoadStr(QStringLiteral("CLEANUP_TRASH"), QStringLiteral("Trash"));
        for (const QString &folder : std::as_const(trash)) {
            qint64 count = 0, size = 0;
            // Only a Trash folder named "files" adds to the shown numbers; the other listed
            // folders still go to the job.
            if (KVFileNamePart(folder) == QLatin1String("files") &&
                pruvoShell::ScanFolder(folder, count, size)) {
                place.Count += int(count);
                place.Size += size;
            }
        }
        places.push_back(place);
    }
    if (chkTemp->isChecked()) {
        for (const TKVTempLocation &location : TempLocations ? TempLocations() : KVUserTempLocations()) {
            TKVCleanupPlace place;
            place.Place = location.Path;
            quint32 error = 0;
            // The files appended from this index on belong to this location, so each place counts
            // only its own.
            const size_t before = found.size();
            if (!location.Temporary)
                place.Refusal =
                    KVLoadStr(QStringLiteral("MSG_CLEANUP_NOT_TEMP"),
                              QStringLiteral("not a folder for temporary files; it is left alone"));
            else if (!KVCollectTempFiles(location.Path, ::getuid(), ::time(nullptr), found, &error,
                                         TempMinAge))
                place.Refusal = KVFormat(KVLoadStr(QStringLiteral("MSG_CLEANUP_UNREADABLE_TEMP"),
                                                   QStringLiteral("cannot be read (%s)")),
                                         KVErrorText(error));
            for (size_t k = before; k < found.size(); ++k) {
                ++place.Count;
                place.Size += found[k].Size;
            }
            places.push_back(place);
        }
    }
    if (chkUserDefined->isChecked()) {
        // Rows and FoundRows are walked by the same index. Each checked file joins the place of
        // its search location, which is created after the fixed places when missing. A file found
        // below a temp path merges with that temp place.
        for (int i = 0; i < lvResult->topLevelItemCount() && size_t(i) < FoundRows.size(); ++i) {
            if (lvResult->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
            const TKVFoundFile &file = FoundRows[size_t(i)];
            found.push_back(file);
            auto at = std::find_if(places.begin(), places.end(),
                                   [&](const TKVCleanupPlace &P) { return P.Place == file.Location; });
            if (at == places.end())
                at = places.insert(places.end(), TKVCleanupPlace{file.Location, 0, 0, {}});
            ++at->Count;
            at->Size += file.Size;
        }
    }
    // Any answer but Yes leaves everything in place.
    if (KVMessageBox(windowTitle(), QString(), KVCleanupQuestion(places), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    Operation.reset();
    Failed.clear();

    QStringList sources = trash;
    // The Trash paths get empty found records so foundSources stays aligned with sources. With 2
    // Trash folders and 3 found files, both lists hold 5 entries, the first 2 records empty.
    std::vector<TKVFoundEntry> foundSources(size_t(trash.size()));
    for (const TKVFoundFile &file : found) {
        sources << file.Path;
        foundSources.push_back(file.Found);
    }
    // With nothing to delete, the report is shown at once.
    if (sources.isEmpty()) {
        Finish(false);
        return;
    }

    Operation = std::make_unique<TKVFileOperation>(this, nullptr);
    TKVFileOperation *job = Operation.get();
    job->FSrcList = sources;
    job->FSrcFound = std::move(foundSources);
    job->FOperationType = otDelete;
    // Gone for good, not into the Trash; a listed folder (of the Trash) is emptied and kept; nothing
    // is asked and no error box comes up: what failed is told at the end.
    job->FOptions = ofKeepFolder | ofNoDelConfirm | ofNoAskContinue | ofNoErrorBox;
    job->FExcludeNames = KVCleanupExcludeNames();
    if (ShowJobProgress) job->FProgress = std::make_shared<TKVProgressWindow>(this);
    job->OnAfterFile = [this](TKVFileOperation *, const QString &Source, const QString &) {
        OperationAfterFile(Source);
    };
    // Queued, so WMFileOperationDone runs from the event loop rather than inside the job's own
    // signal.
    connect(job, &TKVBaseOperation::OperationDone, this, &TfCleanup::WMFileOperationDone,
            Qt::QueuedConnection);
    // The whole dialog stays disabled until the done handler enables it again.
    setEnabled(false);
    job->Run();
}

void TfCleanup::OperationAfterFile(const QString &Source)
{
    struct stat st;
    // A failing lstat means the path is gone, so its result row goes. Trash paths have no row, so
    // nothing is removed for them.
    if (::lstat(KVEncodeName(Source).constData(), &st) != 0) {
        DeleteInListView(Source);
        return;
    }
    // Still there: left in place on purpose, or it could not be deleted (its row stays).
    if (!KVCleanupExcludeNames().contains(KVFileNamePart(Source), Qt::CaseInsensitive) &&
        !Failed.contains(Source))
        Failed << Source;
}

void TfCleanup::DeleteInListView(const QString &Path)
{
    // The index in FilePaths is the row index; removing the entry from all three stores keeps them
    // aligned.
    const qsizetype row = FilePaths.indexOf(Path);
    if (row < 0) return;
    FilePaths.removeAt(row);
    if (size_t(row) < FoundRows.size()) FoundRows.erase(FoundRows.begin() + row);
    delete lvResult->takeTopLevelItem(int(row));
}

void TfCleanup::WMFileOperationDone(TKVBaseOperation *Job)
{
    // Only the current job's end is handled; a signal from any other job is ignored.
    if (!Operation || Job != Operation.get()) return;
    // A folder of the Trash that could not be emptied whole says so in its own result.
    for (int i = 0; i < Operation->FSrcList.size(); ++i) {
        const QString &source = Operation->FSrcList.at(i);
        // A positive result counts as a failure unless the job was cancelled. If a file below the
        // source already failed, that file is named instead of its folder.
        if (Operation->GetResult(i) > 0 && !Operation->IsCancelled() && !Failed.contains(source)) {
            const bool inside = std::any_of(Failed.cbegin(), Failed.cend(), [&source](const QString &F) {
                return F.startsWith(source + QLatin1Char('/'));
            });
            if (!inside) Failed << source;
        }
    }
    const bool cancelled = Operation->IsCancelled();
    // release hands the job to deleteLater, so it is destroyed after this handler returns.
    Operation.release()->deleteLater();
    setEnabled(true);
    Finish(cancelled);
}

void TfCleanup::Finish(bool Cancelled)
{
    KVMessageBox(windowTitle(), QString(), KVCleanupReport(Failed, Cancelled),
                 Failed.isEmpty() && !Cancelled ? MB_ICONINFORMATION : MB_ICONWARNING);
}

void TfCleanup::done(int Result)
{
    // Not while a job runs; a running search stops first and the dialog closes after it.
    if (Operation) return;
    if (FSearching) {
        StopSearch = true;
        FCloseAfterSearch = true;
        return;
    }
    // Reached only when nothing runs, so the dialog really closes.
    QDialog::done(Result);
}

void TfCleanup::closeEvent(QCloseEvent *Event)
{
    // Closing is refused while busy. During a search it becomes a stop followed by a close at the
    // search's end; during a job it is simply ignored.
    if (Busy()) {
        if (FSearching) {
            StopSearch = true;
            FCloseAfterSearch = true;
        }
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}
