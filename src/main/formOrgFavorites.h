#pragma once
// The favourites organiser: renames, re-points, deletes and reorders the twenty favourite slots in
// its own rows and writes them into the favourites only on Save. Save and Cancel both close the
// dialog with the cancel result.

#include "main/KVFavoriteRows.h"

#include <QDialog>
#include <functional>

class QPushButton;
class QTreeWidget;
class TKVFolderFavorites;

class TfOrgFavorites : public QDialog
{
    Q_OBJECT
public:
    explicit TfOrgFavorites(QWidget *Owner = nullptr);

    // Fills the rows from Favorites (kept, not owned) and shows the dialog modally.
    int Execute(TKVFolderFavorites *Favorites);
    // The same without the modal run.
    void Prepare(TKVFolderFavorites *Favorites);
    const Korvabine::TKVFavoriteRows &Rows() const { return FRows; }

    // Picks a folder starting at Start; defaults to the program's folder-tree window.
    std::function<QString(const QString &Start)> OnSelectFolder;

    void btnRenameClick();
    void btnModifyPathClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void btnSaveClick();
    void btnCancelClick();

    QTreeWidget *ListView;
    QPushButton *btnRename, *btnModifyPath, *btnUp, *btnDown, *btnDelete, *btnSave, *btnCancel;

protected:
    void reject() override;

private:
    int SelectedRow() const;
    void SelectRow(int Row);
    void ShowRow(int Row);
    void ShowRows();

    TKVFolderFavorites *FFavorites = nullptr;
    Korvabine::TKVFavoriteRows FRows;
};
