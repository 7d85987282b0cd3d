#pragma once
// The join dialog: the target name, the pieces in the order they are joined, and whether they
// are joined as text files.

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TKVLabel;

class TfFileJoin : public QDialog
{
    Q_OBJECT
public:
    explicit TfFileJoin(QWidget *Owner = nullptr);

    QLabel *lFileName;
    QLineEdit *eFileName;
    QPushButton *btnBrowse;
    QLabel *lFiles;
    QListWidget *lbFiles;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnUp;
    QPushButton *btnDown;
    TKVLabel *lSizeInfo;
    QCheckBox *chkIsText;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // The file pickers: Add chooses existing files to append, Browse the target's name. Both are
    // file dialogs unless a caller sets others; empty answers change nothing.
    std::function<QStringList()> OnChooseFiles;
    std::function<QString()> OnChooseTarget;

    // The pieces as listed, in join order.
    QStringList Files() const;
    void SetFiles(const QStringList &Files);

    void ItemsChanged();
    void btnAddClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void btnBrowseClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void MoveSelected(int Step);
    bool FShown = false;
};
