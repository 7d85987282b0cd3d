/*
 * Builds the split dialog and shows how many pieces the chosen size gives for the file named in
 * FileName and FileSize. The caller must set both fields before the first show, which fills the
 * name label and picks a default size. After that, each edit of the size box recounts the pieces.
 * The folder chooser is a replaceable std::function that defaults to KVSelectFolder, and its
 * answer overwrites the destination only when it is not empty.
 */
#include "tools/split/formFileSplit.h"

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "operations/KVFileIO.h"
#include "panes/tree/formFolderTree.h"
#include "tools/split/KVSplitJoinRules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <initializer_list>
#include <utility>

using namespace Korvabine;

TfFileSplit::TfFileSplit(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formFileSplit"));
    setWindowTitle(QStringLiteral("Split File"));
    setFixedSize(420, 150);
    lFileName = new TKVLabel(this);
    lFileName->setGeometry(14, 12, 392, 18);

    lPath = new QLabel(QStringLiteral("&Destination:"), this);
    lPath->setGeometry(14, 45, 90, 15);
    ePath = new QLineEdit(this);
    ePath->setGeometry(106, 42, 258, 22);
    lPath->setBuddy(ePath);
    bBrowse = new QPushButton(QStringLiteral("..."), this);
    bBrowse->setGeometry(370, 42, 36, 22);
    connect(bBrowse, &QPushButton::clicked, this, &TfFileSplit::bBrowseClick);

    lSplitSize = new QLabel(QStringLiteral("&Split size:"), this);
    lSplitSize->setGeometry(14, 77, 90, 15);
    cbSplitSize = new QComboBox(this);
    // Editable so any size can be typed besides the listed entries; SplitSize parses whatever text
    // is there.
    cbSplitSize->setEditable(true);
    cbSplitSize->addItems(KVSplitSizeEntries());
    cbSplitSize->setGeometry(106, 74, 120, 22);
    lSplitSize->setBuddy(cbSplitSize);
    lSplitCount = new QLabel(this);
    lSplitCount->setGeometry(234, 77, 172, 15);
    // editTextChanged fires both for typed text and for picks from the list, so the count follows
    // either.
    connect(cbSplitSize, &QComboBox::editTextChanged, this, [this] { cbSplitSizeChange(); });

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setGeometry(236, 113, 82, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(324, 113, 82, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Language files reach the controls by these names.
    for (const auto &[control, name] :
         std::initializer_list<std::pair<QObject *, const char *>>{{lFileName, "lFileName"},
                                                                   {lPath, "lPath"},
                                                                   {ePath, "ePath"},
                                                                   {bBrowse, "bBrowse"},
                                                                   {lSplitSize, "lSplitSize"},
                                                                   {cbSplitSize, "cbSplitSize"},
                                                                   {lSplitCount, "lSplitCount"},
                                                                   {btnOk, "btnOk"},
                                                                   {btnCancel, "btnCancel"}})
        control->setObjectName(QLatin1String(name));
    OnSelectFolder = [](const QString &Start, const QString &Caption) {
        return KVSelectFolder(Start, Caption);
    };
    // Comes after the object names are set, because the language data looks controls up by those
    // names.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFileSplit"), this);
}

quint64 TfFileSplit::SplitSize() const
{
    return KVSplitSizeOf(cbSplitSize->currentText());
}

void TfFileSplit::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Runs once, so later shows keep the size the user chose.
    if (FShown) return;
    FShown = true;
    QLocale locale;
    // Clearing OmitGroupSeparator forces group separators into the byte count, whatever the
    // locale's default.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Only the file part of the path is shown, and it is escaped before it goes inside the bold
    // markup.
    lFileName->SetCaption(KVFormat(QStringLiteral("<b>%s</b> (%s bytes)"),
                                   KVEscapeLabelText(KVFileNamePart(FileName)), locale.toString(FileSize)));
    const TKVSplitSizeChoice choice = KVDefaultSplitSize(FileSize);
    // A negative Index means the default matches no list entry. The edit text is set afterwards in
    // every case, so choice.Text is what shows.
    if (choice.Index >= 0) cbSplitSize->setCurrentIndex(choice.Index);
    cbSplitSize->setEditText(choice.Text);
    // Called directly rather than through editTextChanged, which does not fire when the new text
    // equals the text already there.
    cbSplitSizeChange();
}

void TfFileSplit::cbSplitSizeChange()
{
    const quint64 size = SplitSize();
    // A text that is not a size gives 0, which leaves the previous count on the label.
    if (size == 0) return;
    lSplitCount->setText(
        KVFormat(KVLoadStr(QStringLiteral("SPLITTED_INFO"), QStringLiteral("Number of splitted files: %d")),
                 KVSplitPieceCount(FileSize, size)));
}

void TfFileSplit::bBrowseClick()
{
    if (!OnSelectFolder) return;
    // The caption joins two language strings, each with a built-in fallback.
    const QString caption =
        KVLoadStr(QStringLiteral("FILESPLIT"), QStringLiteral("Split File")) +
        KVLoadStr(QStringLiteral("SELECTDEST"), QStringLiteral(" - Select a destination"));
    // The typed destination is the chooser's starting folder, and a cancelled choice (empty) keeps
    // it.
    const QString chosen = OnSelectFolder(ePath->text(), caption);
    if (!chosen.isEmpty()) ePath->setText(chosen);
}
