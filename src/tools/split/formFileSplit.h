#pragma once
// The split dialog: the file to split, the destination folder and the piece size, with the
// number of pieces that size gives.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TKVLabel;

class TfFileSplit : public QDialog
{
    Q_OBJECT
public:
    explicit TfFileSplit(QWidget *Owner = nullptr);

    QString FileName;     // full path of the file to split
    quint64 FileSize = 0; // its size in bytes

    TKVLabel *lFileName;
    QLabel *lPath;
    QLineEdit *ePath;
    QPushButton *bBrowse;
    QLabel *lSplitSize;
    QComboBox *cbSplitSize;
    QLabel *lSplitCount;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // The folder chooser of the browse button (start folder, caption): the chosen folder, empty
    // when cancelled. The program's folder-tree window unless a caller sets another.
    std::function<QString(const QString &Start, const QString &Caption)> OnSelectFolder;

    // The piece size the box's text stands for; 0 when it is not a size.
    quint64 SplitSize() const;

    void cbSplitSizeChange();
    void bBrowseClick();

protected:
    void showEvent(QShowEvent *Event) override;

private:
    bool FShown = false;
};
