#pragma once
// The "Change Attributes" dialog for one entry at a time: the attribute boxes (only read-only can be
// changed here; hidden, system and archive are shown disabled), the date and time, and the recursion
// choices a folder needs. It answers OK (1), All (12), Skip (5, also Escape) or Cancel (2).

#include "shell/KVFileTypes.h"
#include "tools/attributes/KVSetAttributes.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;

class TfChangeAttr : public QDialog
{
    Q_OBJECT
public:
    explicit TfChangeAttr(QWidget *Owner);

    // Shows the entry's attributes and its last-write time (local) modally; the modal result.
    int Execute(quint32 Attributes, const QDateTime &DateTime);
    // 0x20, 0x01, 0x02 and 0x04 for the ticked boxes; no other bit.
    quint32 GetNewAttributes() const;
    // The chosen local date and time as a file time, by the time-zone rules of that date.
    TKVFileTime GetNewFileTime() const;
    // One entry through the dialog, for the attribute command's loop: the caption of lFileName, the
    // dialog, and the answer with the boxes the command reads.
    Korvabine::TKVAttrChoice Ask(const QString &FileName, int Index, int Count, quint32 Attributes,
                                 const QDateTime &LocalTime);

    quint32 Attributes = 0;
    QDateTime DateTime;

    QLabel *lFileName;
    QGroupBox *gbAttributes;
    QCheckBox *chkArchive, *chkReadOnly, *chkHidden, *chkSystem;
    QGroupBox *gbTime;
    QCheckBox *chkChangeTime;
    QLabel *lDate, *lTime;
    QDateEdit *dtpDate;
    QTimeEdit *dtpTime;
    QCheckBox *chkRecursive, *chkApplyToFolder;
    QPushButton *btnAll, *btnSkip, *btnOk, *btnCancel;

    // Closing the window is Cancel.
    void reject() override { done(2); }

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void chkChangeTimeClick();
};
