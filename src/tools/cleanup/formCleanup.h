#pragma once
// The "Disk Clean-Up" dialog: the user's old temporary files, the Trash, and files found by
// extension under chosen locations, deleted in one delete job. Files that could not be deleted keep
// their rows and are named at the end.
//
//   auto *dialog = new TfCleanup(owner);   // frees itself when closed
//   dialog->exec();

#include "tools/cleanup/KVCleanupRules.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace Korvabine {
class TKVBaseOperation;
class TKVFileOperation;
} // namespace Korvabine

class TfCleanup : public QDialog
{
    Q_OBJECT
public:
    explicit TfCleanup(QWidget *Owner);
    ~TfCleanup() override;

    QCheckBox *chkTemp, *chkRecycleBin, *chkUserDefined;
    QLabel *lLocation, *lExtensions, *lResult;
    QListWidget *lbLocation;
    QPushButton *btnAdd, *btnDelete, *btnSearch, *btnSelectAll, *btnDeselectAll, *btnOk, *btnClose;
    QComboBox *cbExtensions;
    QTreeWidget *lvResult;

    QStringList FilePaths;                          // row i's full path
    std::vector<Korvabine::TKVFoundFile> FoundRows; // row i's file, as the search found it
    std::unique_ptr<Korvabine::TKVFileOperation> Operation;
    bool StopSearch = false;

    // What Start deletes besides the checked rows; tests point them at fixtures. Unset: the user's
    // temporary locations, and the contents of the user's trash folders.
    std::function<std::vector<Korvabine::TKVTempLocation>()> TempLocations;
    std::function<QStringList()> TrashContents;
    // How old a temporary file must be to go, in seconds.
    qint64 TempMinAge = 86400;
    // Off for tests: the job's own progress window.
    bool ShowJobProgress = true;
    // The files of the last run that could not be deleted.
    QStringList Failed;

    void AddLocalDisks();
    // Appends a location that is not listed yet.
    void AddLocation(const QString &Folder);
    void btnAddClick();
    void btnDeleteClick();
    void btnSearchClick();
    void btnOkClick();
    bool Searching() const { return FSearching; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void chkUserDefinedClick();
    void SetAllChecked(bool Checked);
    void AddRow(const Korvabine::TKVFoundFile &File);
    void ShowResultText(const QString &Text, bool Path);
    void OperationAfterFile(const QString &Source);
    void DeleteInListView(const QString &Path);
    void WMFileOperationDone(Korvabine::TKVBaseOperation *Job);
    void Finish(bool Cancelled);
    bool Busy();

    bool FSearching = false;
    bool FCloseAfterSearch = false;
    bool FShown = false;
};
