#pragma once
// The destination chooser: the proposed folder, the recent destinations, the work folders and
// the drives in one drawn list, a path box, and the folder tree. It answers with the chosen
// folder and records nothing itself.

#include "operations/KVSelectDestRows.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QWidget;

namespace pruvoShell {
class TKVShellImageList;
}

class TfSelectDest : public QDialog
{
    Q_OBJECT
public:
    explicit TfSelectDest(QWidget *Owner = nullptr);
    ~TfSelectDest() override;

    // Asks for a destination: Current is the active pane's folder, Target the proposed one (the
    // other pane's). The lists are filled from the settings and the drive list. The chosen
    // folder, or empty when cancelled.
    static QString Choose(QWidget *Owner, const QString &Caption, const QString &Current,
                          const QString &Target);

    // Filled by the caller before Execute.
    QStringList MUFolderList;    // recent destinations, most recent first
    QStringList WorkFolderList;  // the five work folders in slot order; empty slots empty
    QStringList DriveFolderList; // "root=folder": a drive's remembered last folder
    std::vector<TKVDestDrive> Drives;
    // The folder tree as a picker (start folder, caption) -> folder or empty. Without one the
    // Folder Tree button is disabled and a drive row chooses its remembered folder directly.
    std::function<QString(const QString &Start, const QString &Caption)> OnSelectFolder;

    QString Execute(const QString &CurrentPath, const QString &TargetPath);
    void RefreshList();
    void Clear();
    int GetItemType(int Row) const;
    const std::vector<TDestRow> &Rows() const { return FRowData; }
    QString SelectedPath() const { return FSelectedPath; }

    void lbListClick();
    void btnOkClick();
    void btnTreeClick();
    void pmiMUFDeleteClick();
    void pmiClearMUFHistoryClick();

    QListWidget *lbList;
    QWidget *Panel;
    QPushButton *btnTree;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QComboBox *cbPath;
    QMenu *pmMUFolder;
    QAction *pmiMUFDelete;
    QAction *pmiClearMUFHistory;

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    friend class TDestItemDelegate;

    void FormShow();
    bool FormKeyDown(QKeyEvent *Event);
    bool lbListKeyDown(QKeyEvent *Event);
    void Choose(const QString &Path);
    void SelectRow(int Row, bool RunClick);
    const TKVDestDrive *DriveOfRow(int Row) const;
    const TKVDestDrive *DriveOfRoot(const QString &Root) const;
    void ForgetHistory(const QString &Path, bool All);
    void PlacePanel();

    QString FCurrentPath;
    QString FTargetPath;
    QString FSelectedPath;
    std::vector<TDestRow> FRowData;
    int FMaxPathWidth = 0;
    int FMaxDriveNameWidth = 0;
    QImage FWorkFolderImage; // the digit badges 1 to 8, one above the other
    std::unique_ptr<pruvoShell::TKVShellImageList> FImages;
    bool FShown = false;
    bool FQuietSelect = false; // a selection made without the row-click handler
};

// The eight work-folder badges (digits 1 to 8) as a 16 x 128 strip at the given pixel ratio.
QImage KVWorkFolderBadges(qreal PixelRatio);
