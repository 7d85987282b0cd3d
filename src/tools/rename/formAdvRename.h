#pragma once
// The "Advanced Rename" dialog: rules built on six pages, the list of rules, a live preview of old
// and new names (names that cannot be given in red), presets kept in "advrename.save", and the run.
//
//   TfAdvRename dialog(owner, userDir);
//   if (dialog.Execute(paths) == 1)   // the run went through the items
//       newPaths = Korvabine::KVRenamedPaths(*dialog.FRenameManager);

#include "tools/rename/KVRenamePresets.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;

namespace Korvabine {
class TKVRenameManager;
class TKVRenameAction;
class TKVRenamePreviewModel;
} // namespace Korvabine

class TfAdvRename : public QDialog
{
    Q_OBJECT
public:
    // UserDir: the user-data folder, where the presets file is read and written.
    TfAdvRename(QWidget *Owner, const QString &UserDir);
    ~TfAdvRename() override;

    // Shows the dialog modally for the items (full paths, in the pane's order): 1 after a run that
    // went through the items (results in FRenameManager), 2 when cancelled or closed.
    int Execute(const QStringList &Paths);

    std::unique_ptr<Korvabine::TKVRenameManager> FRenameManager;
    Korvabine::TKVPresetFile FMacroList;
    QString FMacroFileName; // the user's presets file
    int FRenameCount = 0;

    // 1. Choose Action
    QTabWidget *pcActions;
    QWidget *tsInsert, *tsReplace, *tsDelete, *tsCase, *tsNumbering, *tsExtension;
    QLineEdit *eInsertText;
    QRadioButton *rbInsertLocPos, *rbInsertLocFirst, *rbInsertLocLast;
    QSpinBox *seInsertPos;
    QLineEdit *eReplaceFind, *eReplaceReplace;
    QRadioButton *rbReplaceAll, *rbReplaceFirst, *rbReplaceLast;
    QComboBox *cbDelFrom, *cbDelDirection;
    QSpinBox *seDelFromPos, *seDelCount;
    QLineEdit *eDelFromDelimiter, *eDelToDelimiter;
    QRadioButton *rbDelCount, *rbToDelimiter;
    QRadioButton *rbCaseUpper, *rbCaseLower, *rbCaseWordFirst, *rbCaseFirstLetter;
    QSpinBox *seNumStart, *seNumStep, *seNumDigit, *seNumLocPos;
    QRadioButton *rbNumLocPos, *rbNumLocFirst, *rbNumLocLast;
    QLineEdit *eExtNew;
    // 2. Apply Action
    QRadioButton *rbApplyToName, *rbApplyToExt;
    QPushButton *btnAddAction, *btnDeleteAction, *btnUp, *btnDown;
    QListWidget *lbActions;
    QComboBox *cbMacroList;
    QToolButton *sbtnSave, *sbtnDelete;
    // 3. Preview
    QTableView *lvPreview;
    QProgressBar *ProgressBar;
    QPushButton *btnRun, *btnCancel;

    void btnAddActionClick();
    void btnDeleteActionClick();
    void btnUpClick();
    void btnDownClick();
    void btnRunClick();
    void sbtnSaveClick();
    void sbtnDeleteClick();
    void cbMacroListChange();
    void cbDelFromChange();
    void UpdateActionList();
    void UpdatePreview(bool OldOnly);
    void OnFileRename();

    // The rule the active page describes, or null (the replace page without a find text).
    Korvabine::TKVRenameAction *ActionFromPage() const;
    // The preview's new-name cell of item Row is drawn in red.
    bool IsPreviewRowRed(int Row) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildPages();
    // The pages that change text where it stands (insert, replace, delete) and those that change
    // the whole name (case, numbering, extension); each page a tab of its own.
    void BuildTextPages();
    void BuildNamePages();
    QWidget *AddActionPage(const QString &Name, const QString &Caption);
    void UpdateEnabled();
    void SavePresets();
    // Tells the user about the items a run could not rename.
    void ShowFailures();

    QString FUserDir;
    bool FPresetsUnreadable = false;
    std::unique_ptr<Korvabine::TKVRenamePreviewModel> FPreview;
};

// The caller's dialog while the multi-rename command runs.
inline TfAdvRename *fAdvRename = nullptr;
