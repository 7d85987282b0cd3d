#pragma once
// The rename box: a name box and an extension box side by side. Characters no file name may
// hold ("/" and NUL) are swallowed as they are typed, and the name the boxes give is checked again
// on OK (pasted text, ".", "..", names too long for the file system).

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TKVLabel;

class TfRename : public QDialog
{
    Q_OBJECT
public:
    explicit TfRename(QWidget *Owner = nullptr);

    TKVLabel *lMessage;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    QComboBox *cbName;
    QComboBox *cbExt;
    QLabel *Label1;

    // The prompt over the boxes: a name too long for a line goes on over the next ones, and the box
    // grows by the lines that adds (the rename command sets it again for every item).
    void SetPrompt(const QString &Prompt);
    void btnOKClick();
    void btnCancelClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void reject() override;
};

// The caller's rename box (the rename command keeps one for all items of a run).
inline TfRename *fRename = nullptr;
