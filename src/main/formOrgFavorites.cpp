/*
 * Builds and runs the favourites organiser: a fixed-size dialog whose list has one row per
 * favourite slot, showing the key text, name and path in three columns. Prepare loads the rows
 * from the favourites into the dialog's own TKVFavoriteRows. Each button edits those rows first
 * and then redraws, through ShowRow, only the rows it touched. Nothing reaches the favourites
 * until Save copies the rows back, and every way out, Save included, ends with done(2).
 */
#include "main/formOrgFavorites.h"

#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "panes/tree/formFolderTree.h"
#include "settings/KVFolderFavorites.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

using namespace Korvabine;

TfOrgFavorites::TfOrgFavorites(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formOrgFavorites"));
    setWindowTitle(QStringLiteral("Organize Favorites"));
    setFixedSize(470, 402);

    ListView = new QTreeWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setGeometry(8, 8, 454, 320);
    ListView->setRootIsDecorated(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView->setHeaderLabels({QStringLiteral("Shortcut"), QStringLiteral("Name"), QStringLiteral("Path")});
    ListView->header()->setSectionsClickable(false);
    // The longest key text is not cut, whatever the font.
    ListView->setColumnWidth(0,
                             qMax(90, ListView->fontMetrics().horizontalAdvance(KVFavoriteKeyText(19)) + 14));
    ListView->setColumnWidth(1, 100);
    ListView->setColumnWidth(2, 250);
    // One item per slot is made here and kept for the dialog's life; ShowRow later fills columns 1
    // and 2 of these same items by index, so the list keeps exactly TKVFavoriteRows::Count rows.
    for (int i = 0; i < TKVFavoriteRows::Count; ++i)
        new QTreeWidgetItem(ListView, {KVFavoriteKeyText(i)});

    // Makes a child button with the given object name, caption and position, all at the same 84 by
    // 26 size; an & in a caption marks its keyboard mnemonic.
    const auto button = [this](const char *Name, const char *Caption, int X, int Y) {
        auto *b = new QPushButton(QString::fromLatin1(Caption), this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setGeometry(X, Y, 84, 26);
        return b;
    };
    btnRename = button("btnRename", "&Rename", 8, 334);
    btnModifyPath = button("btnModifyPath", "&Edit", 96, 334);
    btnUp = button("btnUp", "&Up", 184, 334);
    btnDown = button("btnDown", "Do&wn", 272, 334);
    btnDelete = button("btnDelete", "&Delete", 378, 334);
    btnSave = button("btnSave", "&Save", 290, 368);
    btnCancel = button("btnCancel", "&Cancel", 378, 368);
    btnSave->setDefault(true);

    connect(btnRename, &QPushButton::clicked, this, &TfOrgFavorites::btnRenameClick);
    connect(btnModifyPath, &QPushButton::clicked, this, &TfOrgFavorites::btnModifyPathClick);
    connect(btnUp, &QPushButton::clicked, this, &TfOrgFavorites::btnUpClick);
    connect(btnDown, &QPushButton::clicked, this, &TfOrgFavorites::btnDownClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfOrgFavorites::btnDeleteClick);
    connect(btnSave, &QPushButton::clicked, this, &TfOrgFavorites::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfOrgFavorites::btnCancelClick);
    // A double-click on any row runs the same path edit as the Edit button, which itself checks
    // that a row is selected.
    connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { btnModifyPathClick(); });
    // Runs last, once every child exists with its object name; skipped when no language manager is
    // set.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formOrgFavorites"), this);
}

int TfOrgFavorites::Execute(TKVFolderFavorites *Favorites)
{
    // Rows are loaded before exec so the list is filled when the dialog first shows.
    Prepare(Favorites);
    return exec();
}

void TfOrgFavorites::Prepare(TKVFolderFavorites *Favorites)
{
    FFavorites = Favorites;
    // With null favourites the rows are not loaded and Save later writes nothing; the list still
    // shows whatever the rows hold.
    if (FFavorites) FRows.Load(*FFavorites);
    ShowRows();
}

void TfOrgFavorites::reject()
{
    // Escape and the close box also end with 2, the same result as Save and Cancel.
    done(2);
}

int TfOrgFavorites::SelectedRow() const
{
    QTreeWidgetItem *item = ListView->currentItem();
    // A current item that is not selected counts as no selection, so Edit, Delete and Down do
    // nothing once the selection is cleared.
    return item && item->isSelected() ? ListView->indexOfTopLevelItem(item) : -1;
}

void TfOrgFavorites::SelectRow(int Row)
{
    // Under single selection, making an item current also selects it, so SelectedRow then returns
    // the moved row.
    ListView->setCurrentItem(ListView->topLevelItem(Row));
}

void TfOrgFavorites::ShowRow(int Row)
{
    QTreeWidgetItem *item = ListView->topLevelItem(Row);
    const TKVFavoriteRow &row = FRows.Row(Row);
    item->setText(1, row.Name);
    item->setText(2, row.Path);
    // A favourite whose folder is gone stays listed (and saved), its path in silver.
    const QColor black(Qt::black);
    // All three columns are coloured on every call, so a row whose folder exists again goes back
    // to black.
    item->setForeground(0, black);
    item->setForeground(1, black);
    item->setForeground(2, FRows.PathMissing(Row) ? QColor(0xC0, 0xC0, 0xC0) : black);
}

void TfOrgFavorites::ShowRows()
{
    for (int i = 0; i < TKVFavoriteRows::Count; ++i)
        ShowRow(i);
}

void TfOrgFavorites::btnRenameClick()
{
    QTreeWidgetItem *item = ListView->currentItem();
    if (!item) return;
    const int row = ListView->indexOfTopLevelItem(item);
    // The current name seeds the prompt; only a result of 1 from GetUserText goes on.
    QString name = FRows.Row(row).Name;
    if (GetUserText(
            this, KVLoadStr(QStringLiteral("RENAME"), QStringLiteral("Rename")),
            KVLoadStr(QStringLiteral("MSG_FAV_RENAME"), QStringLiteral("Type a new name for the favourite.")),
            name, nullptr, 0) != 1)
        return;
    // On refusal the warning shows and the row is not redrawn.
    if (!FRows.Rename(row, name)) {
        KVMessageBox(QString(), QString(),
                     KVLoadStr(QStringLiteral("FAV_BADNAME"),
                               QStringLiteral("A favourite's name cannot hold a tab or a line break.")),
                     MB_OK | MB_ICONWARNING);
        return;
    }
    ShowRow(row);
}

void TfOrgFavorites::btnModifyPathClick()
{
    const int row = SelectedRow();
    if (row < 0) return;
    const QString start = FRows.Row(row).Path;
    // The injected picker is used in place of the program's folder-tree window; an empty result,
    // as from cancelling, changes nothing.
    const QString folder = OnSelectFolder ? OnSelectFolder(start) : KVSelectFolder(start);
    if (folder.isEmpty()) return;
    if (!FRows.SetPath(row, folder)) {
        KVMessageBox(
            QString(), QString(),
            KVLoadStr(QStringLiteral("FAV_BADPATH"),
                      QStringLiteral("A favourite cannot point at a folder whose name holds a tab or a "
                                     "line break.")),
            MB_OK | MB_ICONWARNING);
        return;
    }
    // Redrawing also recomputes the silver path colour for the new folder.
    ShowRow(row);
}

void TfOrgFavorites::btnDeleteClick()
{
    const int row = SelectedRow();
    if (row < 0) return;
    FRows.Delete(row);
    // Only this row is redrawn, then the whole viewport is repainted.
    ShowRow(row);
    ListView->viewport()->update();
}

void TfOrgFavorites::btnUpClick()
{
    const int row = SelectedRow();
    // On true the favourite moved from row to row - 1: for row 3, rows 3 and 2 are redrawn and row
    // 2 becomes selected.
    if (!FRows.Up(row)) return;
    ShowRow(row);
    ShowRow(row - 1);
    SelectRow(row - 1);
}

void TfOrgFavorites::btnDownClick()
{
    const int row = SelectedRow();
    // Moving row 5 down redraws rows 5 and 6 and selects 6, so repeated clicks keep moving the
    // same favourite.
    if (row < 0 || !FRows.Down(row)) return;
    ShowRow(row);
    ShowRow(row + 1);
    SelectRow(row + 1);
}

void TfOrgFavorites::btnSaveClick()
{
    // The rows are written back only here; because the result is 2 either way, the caller reads
    // the favourites or Rows() to see the outcome.
    if (FFavorites) FRows.Save(*FFavorites);
    done(2);
}

void TfOrgFavorites::btnCancelClick()
{
    done(2);
}
