/*
 * A modal dialog that lets the user pick columns and a delimiter, previews the resulting list, and
 * saves it. Execute stores the selection and fills the preview before exec. After that, every
 * checkbox, radio or delimiter change calls UpdatePreview, which rebuilds the preview from
 * Columns() and Delimiter(). Save writes whatever the preview holds at that moment, user edits
 * included, through KVWriteSaveList. The dialog ends with 1 after Save and 2 after Cancel.
 */
#include "tools/savelist/formSaveList.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Korvabine;

namespace {
// Creates a child widget, names it, and places it at absolute coordinates; text is set only when
// non-empty, so the delimiter edit starts blank.
template <typename T> T *control(QWidget *Parent, const char *Name, const QString &Text, const QRect &Bounds)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setGeometry(Bounds);
    if (!Text.isEmpty()) w->setText(Text);
    return w;
}
} // namespace

TfSaveList::TfSaveList(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formSaveList"));
    setWindowTitle(QStringLiteral("Save File List"));
    setFixedSize(560, 380);

    gbColumns = new QGroupBox(QStringLiteral("Columns to Save"), this);
    gbColumns->setObjectName(QStringLiteral("gbColumns"));
    gbColumns->setGeometry(12, 8, 160, 236);
    chkFileName =
        control<QCheckBox>(gbColumns, "chkFileName", QStringLiteral("&Filename"), {12, 22, 140, 22});
    chkExtension =
        control<QCheckBox>(gbColumns, "chkExtension", QStringLiteral("&Extension"), {12, 48, 140, 22});
    chkFileSize = control<QCheckBox>(gbColumns, "chkFileSize", QStringLiteral("&Size"), {12, 74, 140, 22});
    // Indented under Size. It stays enabled on its own, but KVSaveListLine only reads SizeComma
    // when Size is set.
    chkSizeComma =
        control<QCheckBox>(gbColumns, "chkSizeComma", QStringLiteral("&Comma in Size"), {28, 100, 124, 22});
    chkDate = control<QCheckBox>(gbColumns, "chkDate", QStringLiteral("&Date"), {12, 126, 140, 22});
    chkTime = control<QCheckBox>(gbColumns, "chkTime", QStringLiteral("&Time"), {12, 152, 140, 22});
    chkAttributes =
        control<QCheckBox>(gbColumns, "chkAttributes", QStringLiteral("&Attributes"), {12, 178, 140, 22});
    chkDescription =
        control<QCheckBox>(gbColumns, "chkDescription", QStringLiteral("Comme&nt"), {12, 204, 140, 22});
    // The name is always written.
    chkFileName->setChecked(true);
    // Checked and disabled, and Columns() never reads it: KVSaveListLine always writes the name.
    chkFileName->setEnabled(false);
    // These defaults match TKVSaveListColumns: extension, size, date and time on; comma,
    // attributes and comment off.
    for (QCheckBox *box : {chkExtension, chkFileSize, chkDate, chkTime})
        box->setChecked(true);

    rgDelimiter = new QGroupBox(QStringLiteral("Delimiter"), this);
    rgDelimiter->setObjectName(QStringLiteral("rgDelimiter"));
    rgDelimiter->setGeometry(12, 250, 160, 116);
    rbTab = control<QRadioButton>(rgDelimiter, "rbTab", QStringLiteral("Tab"), {12, 22, 140, 22});
    rbComma = control<QRadioButton>(rgDelimiter, "rbComma", QStringLiteral("Comma"), {12, 46, 140, 22});
    rbOther = control<QRadioButton>(rgDelimiter, "rbOther", QStringLiteral("Other:"), {12, 70, 70, 22});
    eUserDelimiter = control<QLineEdit>(rgDelimiter, "eUserDelimiter", QString(), {84, 70, 64, 24});
    rbTab->setChecked(true);
    // Enabled only while Other is chosen, as the radio handler below keeps it.
    eUserDelimiter->setEnabled(false);

    mPreview = new QPlainTextEdit(this);
    mPreview->setObjectName(QStringLiteral("mPreview"));
    mPreview->setGeometry(184, 14, 364, 300);
    // No wrapping, so each visible row of the preview is one entry.
    mPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    mPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lHelp = control<QLabel>(this, "lHelp", QStringLiteral("You can edit before saving the list"),
                            {184, 318, 364, 18});
    btnSave = control<QPushButton>(this, "btnSave", QStringLiteral("Save"), {384, 342, 78, 28});
    btnCancel = control<QPushButton>(this, "btnCancel", QStringLiteral("Cancel"), {470, 342, 78, 28});
    btnSave->setDefault(true);

    // Each toggle rebuilds the preview from scratch, which discards any edits the user made in it.
    for (QCheckBox *box :
         {chkExtension, chkFileSize, chkSizeComma, chkDate, chkTime, chkAttributes, chkDescription})
        connect(box, &QCheckBox::toggled, this, &TfSaveList::UpdatePreview);
    // On a switch, the button that loses the choice and the one that gains it both emit toggled,
    // so this runs twice; the second run sees the final state.
    for (QRadioButton *r : {rbTab, rbComma, rbOther})
        connect(r, &QRadioButton::toggled, this, [this] {
            eUserDelimiter->setEnabled(rbOther->isChecked());
            UpdatePreview();
        });
    connect(eUserDelimiter, &QLineEdit::textChanged, this, &TfSaveList::UpdatePreview);
    connect(btnSave, &QPushButton::clicked, this, &TfSaveList::btnSaveClick);
    // Escape or the window's close button go through reject and make exec return 0 instead.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // Applied last, once every child exists under its object name.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formSaveList"), this);
}

TKVSaveListColumns TfSaveList::Columns() const
{
    TKVSaveListColumns c;
    c.Extension = chkExtension->isChecked();
    c.Size = chkFileSize->isChecked();
    c.SizeComma = chkSizeComma->isChecked();
    c.Date = chkDate->isChecked();
    c.Time = chkTime->isChecked();
    c.Attributes = chkAttributes->isChecked();
    c.Description = chkDescription->isChecked();
    return c;
}

QString TfSaveList::Delimiter() const
{
    // Maps the radio buttons to KVSaveListDelimiter's items: Comma 1, Other 2, Tab 0.
    return KVSaveListDelimiter(rbComma->isChecked()   ? 1
                               : rbOther->isChecked() ? 2
                                                      : 0,
                               eUserDelimiter->text());
}

void TfSaveList::UpdatePreview()
{
    // With no selection the preview is empty. Lines are joined with '\n', and btnSaveClick splits
    // on the same character.
    const QStringList lines = Selection ? KVSaveListLines(*Selection, Columns(), Delimiter()) : QStringList();
    mPreview->setPlainText(lines.join(QLatin1Char('\n')));
}

int TfSaveList::Execute(const Kvfilelistview::TKVSelectedFiles *Selection)
{
    // Not owned; it must stay valid while the dialog is open, because every later option change
    // reads it again.
    this->Selection = Selection;
    UpdatePreview();
    return exec();
}

QString TfSaveList::askFileName()
{
    // When the hook is set, its result replaces the file dialog, and an empty string means the
    // user declined.
    if (AskFileName) return AskFileName();
    QFileDialog dialog(this, KVLoadStr(QStringLiteral("TITLE_SAVELIST"), QStringLiteral("Save File List")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Appends .txt when the chosen name has no suffix.
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setNameFilter(QStringLiteral("*.txt"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

void TfSaveList::btnSaveClick()
{
    // The text as shown now, including any edits the user made.
    const QString text = mPreview->toPlainText();
    // An empty preview or a declined file choice still closes the dialog with 1, without writing
    // anything.
    if (!text.isEmpty()) {
        const QString path = askFileName();
        if (!path.isEmpty()) {
            QString why;
            // Splitting on '\n' turns the text back into lines. A trailing newline adds an empty
            // last line, so "a\nb\n" becomes "a", "b", "", each written with CR LF.
            if (!KVWriteSaveList(path, text.split(QLatin1Char('\n')), &why)) {
                // The list stays, so that it can be saved elsewhere.
                KVMessageBox(
                    windowTitle(), QString(),
                    KVFormat(KVLoadStr(QStringLiteral("MSG_SAVELIST_FAILED"),
                                       QStringLiteral("The file list could not be saved as %s:\n%s")),
                             KVEscapeLabelText(path), KVEscapeLabelText(why)),
                    MB_OK | MB_ICONERROR);
                return;
            }
        }
    }
    done(1);
}
