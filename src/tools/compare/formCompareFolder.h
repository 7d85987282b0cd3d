#pragma once
// The folder comparison window: compares the folders of the two panes entry by entry, shows one
// coloured row per entry with a summary, sorts the rows by a column, stops a long run and saves
// the rows as a report. The work runs on the interface thread; the window stays alive because the
// run lets pending events through as it goes.

#include "tools/compare/KVFolderCompare.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class TKVLabel;

class TfCompareFolder : public QDialog
{
    Q_OBJECT
public:
    explicit TfCompareFolder(QWidget *Owner = nullptr);

    QString LeftFolder;  // without a trailing "/"
    QString RightFolder; // without a trailing "/"
    bool Stopped = false;

    TKVLabel *lResult;
    QProgressBar *ProgressBar;
    QTreeWidget *lvList;
    QCheckBox *chkRecursive;
    QCheckBox *chkCompareContents;
    QPushButton *btnOk;
    QPushButton *btnStop;
    QPushButton *btnSave;
    QPushButton *btnCancel;

    // The report's file (proposed name in, chosen path out; empty when cancelled). A save dialog
    // unless a caller sets another.
    std::function<QString(const QString &Proposed)> OnChooseReportFile;

    // Stores both folders, names the columns after them and shows the window modally.
    int Execute(const QString &Left, const QString &Right);
    // Sets both folders as Execute does, without showing the window.
    void SetFolders(const QString &Left, const QString &Right);
    // True when the two files are the same by content (a stopped comparison is not the same).
    bool CompareFiles(const QString &A, const QString &B);
    // Appends the relative paths of the entries below Folder: relative to LeftFolder for side 1,
    // to RightFolder otherwise.
    void GetListInFolder(int Side, const QString &Folder, QStringList &List, bool Recursive);

    // The rows in their display order.
    const std::vector<TKVCompareRow> &Rows() const { return FRows; }
    bool Running() const { return FRunning; }

    void btnOkClick();
    void btnStopClick();
    void btnSaveClick();
    void lvListColumnClick(int Column);
    void lvListResize();
    void UpdateResult();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The constructor's steps: the result list, and the controls placed in the window.
    void MakeResultList();
    void PlaceControls();
    void AddRowItem(const TKVCompareRow &Row);
    void FillList();
    // Lets pending events through, at most every few milliseconds.
    void KeepAlive(bool Force);

    std::vector<TKVCompareRow> FRows;
    Korvabine::TKVFolderCompare FCompare;
    bool FRunning = false;
    bool FCloseAfterRun = false;
    bool FClearPending = false; // the earlier rows go when the first new row comes
    qint64 FLastEvents = -1000;
};

// The colour of a row's text by its result code.
QColor KVCompareRowColor(int Code);
