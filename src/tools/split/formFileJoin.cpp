/*
 * Builds the join dialog with fixed geometry and keeps its list of pieces, whose row order is the
 * join order. The caller fills the list through SetFiles before the dialog is shown. The list is
 * expanded once, on the first show, and can then be edited with the Add, Delete, Up and Down
 * buttons. Every change to which files are listed calls ItemsChanged, which sums their sizes
 * again. Both pickers are std::function members with file-dialog defaults, so a caller can replace
 * them before the buttons are used.
 */
#include "tools/split/formFileJoin.h"

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "tools/split/KVSplitJoinRules.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <initializer_list>
#include <utility>

using namespace Korvabine;

TfFileJoin::TfFileJoin(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formFileJoin"));
    setWindowTitle(QStringLiteral("Join Files"));
    setFixedSize(470, 336);
    lFileName = new QLabel(QStringLiteral("&File name:"), this);
    lFileName->setGeometry(14, 17, 80, 15);
    eFileName = new QLineEdit(this);
    eFileName->setGeometry(96, 14, 318, 22);
    lFileName->setBuddy(eFileName);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setGeometry(420, 14, 36, 22);
    connect(btnBrowse, &QPushButton::clicked, this, &TfFileJoin::btnBrowseClick);

    lFiles = new QLabel(QStringLiteral("Files to Join:"), this);
    lFiles->setGeometry(14, 48, 200, 15);
    lbFiles = new QListWidget(this);
    lbFiles->setGeometry(14, 66, 352, 196);
    lFiles->setBuddy(lbFiles);
    // One row per side button: the member to fill, its caption with its mnemonic, its top edge and
    // its slot. One loop then creates, places and connects all four in the same column.
    const struct
    {
        QPushButton **Field;
        const char *Caption;
        int Y;
        void (TfFileJoin::*Click)();
    } buttons[] = {{&btnAdd, "&Add", 66, &TfFileJoin::btnAddClick},
                   {&btnDelete, "&Delete", 96, &TfFileJoin::btnDeleteClick},
                   {&btnUp, "&Up", 138, &TfFileJoin::btnUpClick},
                   {&btnDown, "Do&wn", 168, &TfFileJoin::btnDownClick}};
    for (const auto &b : buttons) {
        *b.Field = new QPushButton(QString::fromLatin1(b.Caption), this);
        (*b.Field)->setGeometry(374, b.Y, 82, 25);
        connect(*b.Field, &QPushButton::clicked, this, b.Click);
    }

    lSizeInfo = new TKVLabel(this);
    lSizeInfo->SetAlignment(taRightJustify);
    lSizeInfo->setGeometry(14, 268, 352, 18);
    chkIsText = new QCheckBox(QStringLiteral("Join &Text Files"), this);
    chkIsText->setGeometry(14, 302, 200, 20);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setGeometry(286, 298, 82, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(374, 298, 82, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Language files reach the controls by these names.
    for (const auto &[control, name] :
         std::initializer_list<std::pair<QObject *, const char *>>{{lFileName, "lFileName"},
                                                                   {eFileName, "eFileName"},
                                                                   {btnBrowse, "btnBrowse"},
                                                                   {lFiles, "lFiles"},
                                                                   {lbFiles, "lbFiles"},
                                                                   {btnAdd, "btnAdd"},
                                                                   {btnDelete, "btnDelete"},
                                                                   {btnUp, "btnUp"},
                                                                   {btnDown, "btnDown"},
                                                                   {lSizeInfo, "lSizeInfo"},
                                                                   {chkIsText, "chkIsText"},
                                                                   {btnOk, "btnOk"},
                                                                   {btnCancel, "btnCancel"}})
        control->setObjectName(QLatin1String(name));
    // Returns an empty list when the dialog is cancelled, which btnAddClick treats as no change.
    OnChooseFiles = [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    // Save mode lets the user type a name that does not exist yet. Cancelling or selecting nothing
    // yields an empty string, which btnBrowseClick ignores.
    OnChooseTarget = [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // Runs last, once every control carries its object name, because the language data finds
    // controls by those names. Without a language manager the built-in captions stay.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFileJoin"), this);
}

// Reads the item texts from top to bottom, so an empty list gives an empty QStringList.
QStringList TfFileJoin::Files() const
{
    QStringList files;
    for (int i = 0; i < lbFiles->count(); ++i)
        files << lbFiles->item(i)->text();
    return files;
}

// Replaces the whole list but does not refresh the size label, so any caller other than showEvent
// must call ItemsChanged itself.
void TfFileJoin::SetFiles(const QStringList &Files)
{
    lbFiles->clear();
    lbFiles->addItems(Files);
}

void TfFileJoin::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // FShown makes the expansion run on the first show only, so showing the dialog again keeps the
    // user's edits and order.
    if (FShown) return;
    FShown = true;
    // A single information file or numbered piece stands for all pieces of its split.
    SetFiles(KVExpandPieces(Files()));
    ItemsChanged();
}

// Sums the sizes of all listed files and sets the label from that total, so it must follow every
// change to which files are listed.
void TfFileJoin::ItemsChanged()
{
    lSizeInfo->SetCaption(KVJoinSizeText(KVFilesTotalSize(Files())));
}

void TfFileJoin::btnAddClick()
{
    if (!OnChooseFiles) return;
    const QStringList chosen = OnChooseFiles();
    if (chosen.isEmpty()) return;
    lbFiles->addItems(chosen);
    ItemsChanged();
}

void TfFileJoin::btnDeleteClick()
{
    const int row = lbFiles->currentRow();
    // A current row of -1 means nothing is selected, and nothing happens.
    if (row < 0) return;
    // takeItem hands back ownership of the removed item, so it is deleted here.
    delete lbFiles->takeItem(row);
    ItemsChanged();
}

// Step is -1 for Up and 1 for Down. With three rows and row 2 current, Down gives to = 3, which
// fails the bounds check and leaves the list unchanged. Row 0 with Up gives -1 and is refused the
// same way.
void TfFileJoin::MoveSelected(int Step)
{
    const int row = lbFiles->currentRow();
    const int to = row + Step;
    if (row < 0 || to < 0 || to >= lbFiles->count()) return;
    // The texts change places; the selection stays on the same row.
    QListWidgetItem *a = lbFiles->item(row), *b = lbFiles->item(to);
    // There is no ItemsChanged call here, because the same files stay listed and the total size
    // cannot change.
    const QString text = a->text();
    a->setText(b->text());
    b->setText(text);
}

void TfFileJoin::btnUpClick()
{
    MoveSelected(-1);
}

void TfFileJoin::btnDownClick()
{
    MoveSelected(1);
}

void TfFileJoin::btnBrowseClick()
{
    if (!OnChooseTarget) return;
    const QString chosen = OnChooseTarget();
    // An empty answer keeps whatever name is already typed.
    if (!chosen.isEmpty()) eFileName->setText(chosen);
}
