#pragma once
// The key editor: the user presses the new key of one command while the key box has the focus.
// Every key is captured there (Tab, Enter and Escape too) and shown as its key text, so nothing
// bound to it runs behind the dialog. Keys the lists need are refused, a key another command
// holds is named, and the keys still free with the held modifiers are listed.
//
// The caller sets FShortCutList, the caption of lCommandName, FOriginalKey and then the text of
// eShortCut, runs the dialog and, on 1, stores StrToShortCut of eShortCut's text itself.

#include <QDialog>
#include <QKeyCombination>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TKVShortCutList;

class TfEditShortCut : public QDialog
{
    Q_OBJECT
public:
    explicit TfEditShortCut(QWidget *Owner = nullptr);

    QLineEdit *eShortCut;
    QLabel *lCommandName;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QListWidget *lbRemainKeys;
    QLabel *lTip;
    QLabel *lAvailableKeys;
    QLabel *lTip2; // the holder's name, cut with an ellipsis when too long; its text stays whole
    QPushButton *btnRemove;

    Qt::KeyboardModifiers FShiftState;        // the modifiers the free-key list was last filled for
    TKVShortCutList *FShortCutList = nullptr; // not owned
    QString FOriginalKey;

    // True when the key (with its modifiers) may not be bound.
    bool IsPrevented(QKeyCombination Key) const;

    // One key press in the key box: the box shows it and the free-key list follows its modifiers.
    void FormShortCut(QKeyCombination Pressed);
    void eShortCutChange();
    void lbRemainKeysClick();
    void btnRemoveClick();
    void btnOkClick();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void reject() override; // closing answers Cancel (2)

private:
    void FillRemainKeys(Qt::KeyboardModifiers Modifiers);

    // Set by Remove and cleared by the next key: an emptied box then needs no question on OK.
    bool FRemoved = false;
};

// The editor while the overview window runs it.
inline TfEditShortCut *fEditShortCut = nullptr;
