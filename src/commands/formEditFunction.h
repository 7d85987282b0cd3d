#pragma once
// The function-key command editor: what one function-key slot runs, either a program with its
// parameters (which may hold the pane macros of the parameter menu) or one of the internal
// commands. The caller runs Execute with the slot's display name and command and, on 1, reads
// FDisplayName and FCommand.
//
// A command never changes kind unseen: an internal command is stored only as "#" and a known
// command name, a user command only with a program, and an internal name the program does not know
// is not replaced by another command: OK waits until the user chooses one.

#include <QDialog>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TKVImageButton;

class TfEditFunction : public QDialog
{
    Q_OBJECT
public:
    explicit TfEditFunction(QWidget *Owner = nullptr);

    QRadioButton *rbUserCommand;
    QRadioButton *rbInternalCommand;
    QFrame *Bevel;
    QLabel *lName;
    QLabel *lCommand;
    QLabel *lParams;
    QLineEdit *eName;
    QComboBox
        *cbCommand; // the program (an edit box) or the internal commands (a list, item i is command i + 1)
    QLineEdit *eParams;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QPushButton *btnBrowse;
    QMenu *PopupMenu1; // the parameter macros
    TKVImageButton *btnParam;
    QLabel *lParamTip;

    QString FDisplayName;
    QString FCommand;
    bool FInternal = false;

    // Chooses the program for btnBrowse from the unquoted program text (may be empty); empty when
    // cancelled. The file dialog by default.
    std::function<QString(const QString &Start)> OnChooseProgram;

    // Fills the dialog from a slot's display name and command ("#" and a command name, or a
    // program line), runs it and returns 1 after OK, 2 after Cancel or closing.
    int Execute(const QString &DisplayName, const QString &Command);

    void rbCommandTypeClick(QObject *Sender);
    void cbCommandChange();
    void btnOkClick();
    void btnBrowseClick();
    void ParameterClick(QObject *Sender);

protected:
    void reject() override; // closing answers Cancel (2)

private:
    void UpdateOkState();
};
