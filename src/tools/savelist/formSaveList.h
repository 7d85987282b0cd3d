#pragma once
// The "Save File List" dialog: the columns and the delimiter chosen, a preview the user may edit, and
// the list saved where the user says.

#include "tools/savelist/KVSaveListRules.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace Kvfilelistview {
class TKVSelectedFiles;
}

class TfSaveList : public QDialog
{
    Q_OBJECT
public:
    explicit TfSaveList(QWidget *Owner);

    // Builds the preview of the selection (not owned) and shows the dialog modally: 1 after Save
    // (whether or not a file was chosen), 2 when cancelled.
    int Execute(const Kvfilelistview::TKVSelectedFiles *Selection);
    void UpdatePreview();
    void btnSaveClick();

    Korvabine::TKVSaveListColumns Columns() const;
    QString Delimiter() const;

    // Asks where to save; empty when the user declines. Unset: the save dialog.
    std::function<QString()> AskFileName;

    const Kvfilelistview::TKVSelectedFiles *Selection = nullptr;

    QGroupBox *gbColumns;
    QCheckBox *chkFileName, *chkExtension, *chkFileSize, *chkSizeComma, *chkDate, *chkTime, *chkAttributes,
        *chkDescription;
    QGroupBox *rgDelimiter;
    QRadioButton *rbTab, *rbComma, *rbOther;
    QLineEdit *eUserDelimiter;
    QPlainTextEdit *mPreview;
    QLabel *lHelp;
    QPushButton *btnSave, *btnCancel;

private:
    QString askFileName();
};
