#pragma once
// The permission dialog of a remote entry: nine boxes and the permission number kept in step,
// answering OK, Cancel, Skip or All. One form serves every item of one command.

#include <QDialog>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfFTPAttributes : public QDialog
{
    Q_OBJECT
public:
    // The answers Execute gives.
    enum : int { arOK = 1, arCancel = 2, arSkip = 5, arAll = 12 };

    explicit TfFTPAttributes(QWidget *Owner = nullptr);

    // Shows Title, sets the boxes from the permission text and runs the dialog; the answer above.
    // GetAttr then holds the number to apply. IsFolder is not used.
    int Execute(const QString &Title, const QString &Permissions, bool IsFolder);
    // The boxes from a permission number; its thousands digit is the special bits, kept as they are.
    void SetAttr(int Attr);
    int GetAttr() const;

    QLabel *lFileName;
    QGroupBox *gbOwner;
    QCheckBox *chkORead;
    QCheckBox *chkOWrite;
    QCheckBox *chkOExecute;
    QGroupBox *gbGroup;
    QCheckBox *chkGRead;
    QCheckBox *chkGWrite;
    QCheckBox *chkGExecute;
    QGroupBox *gbUser;
    QCheckBox *chkURead;
    QCheckBox *chkUWrite;
    QCheckBox *chkUExecute;
    QLabel *lEdit;
    QLineEdit *eAttr;
    QFrame *Bevel1;
    QPushButton *btnAll;
    QPushButton *btnSkip;
    QPushButton *btnOk;
    QPushButton *btnCancel;

public slots:
    void reject() override; // the close box: Cancel

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void OnCheckBoxChange();
    void eAttrChange();
    bool FormKeyDown(QKeyEvent *Event);
    void ShowNumber();

    int FSpecial = 0;      // setuid 4, setgid 2, sticky 1
    bool FSetting = false; // the boxes are being set from the number
};
