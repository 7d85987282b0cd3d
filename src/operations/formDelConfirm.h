#pragma once
// The two dialogs that guard deleting: the warning asked once before a delete, recycle or shred
// (which can turn a recycle into a plain delete), and the confirmation a running delete job asks
// for each read-only, hidden or system item.

#include "operations/KVOperationTypes.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TKVLabel;

class TfDelConfirm : public QDialog
{
    Q_OBJECT
public:
    explicit TfDelConfirm(QWidget *Owner = nullptr);

    QString FFileName;
    int FAnswer = 0; // TKVDelConfirmAnswer; daCancel when closed without a button

    QLabel *Image1;
    QLabel *lMsg;
    QLabel *lAttributes;
    QPushButton *btnAll;
    QPushButton *btnYes;
    QPushButton *btnNo;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void done(int Result) override;

private:
    void Answer(int Value);
};

class TfDelWarning : public QDialog
{
    Q_OBJECT
public:
    explicit TfDelWarning(QWidget *Owner = nullptr);

    int FDefButton = 2; // focused button: 0 Delete, 1 Yes, otherwise No

    QLabel *Image1;
    TKVLabel *lMsg;
    QPushButton *btnYes;
    QPushButton *btnNo;
    QPushButton *btnDelete;

protected:
    void showEvent(QShowEvent *Event) override;
};

namespace Korvabine {
// The attribute line of the confirmation for an attribute word: "Readonly, System, Hidden" in that
// order, as present.
QString KVDelConfirmAttributes(quint32 Attributes);
// The question before deleting Count items (Name when one) in Mode.
// True when confirmed; Mode becomes dmDelete when Delete was chosen in a trash warning.
bool DelWarning(int Count, const QString &Name, TKVDeleteMode &Mode, QWidget *MainForm = nullptr);
// The message DelWarning shows, with the name already shortened to fit.
QString KVDelWarningText(int Count, const QString &Name, TKVDeleteMode Mode);
// The question before the trash command deletes for good Count items that lie in the Trash
// already (Name when one): sending them there again would only scramble it. True when confirmed.
bool DelWarningInTrash(int Count, const QString &Name, QWidget *MainForm = nullptr);
QString KVDelWarningInTrashText(int Count, const QString &Name);

struct TKVAskRequest;
struct TKVAskAnswer;
// Runs the confirmation for a delete-confirm request (Source is the item). Interface thread.
TKVAskAnswer KVAskDelConfirm(QWidget *Owner, const TKVAskRequest &Request);
} // namespace Korvabine
