/*
 * Builds the Add to Archive dialog in code, with every widget at a fixed position. The user enters
 * a file name, picks an archive type, an outside program, a level, a volume size and a password. A
 * click on a type goes through rbFormatClick. That call swaps the extension on every name in the
 * list, shows or hides the program field and fills it from RarProg, AlzProg, ArjProg or
 * SevenZipProg. On OK, btnOkClick stores the program field back into the member for the chosen
 * type, then accepts only when ZIP is chosen or that program exists. Two numberings are in use:
 * the buttons' Tags follow the on-screen order and index the extensions, while GetFormat, ButtonOf
 * and SetFormat use format codes.
 */
#include "archive/formAddToArchive.h"

#include "archive/KVAddToArcRules.h"
#include "archive/KVArcCommandLine.h"
#include "core/KVLangManager.h"
#include "shell/KVTextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace {

// Prefers "Segoe UI" and falls back to the default family, at 12 pixels.
QFont DialogFont(bool Bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Segoe UI"), font.family()});
    font.setPixelSize(12);
    font.setBold(Bold);
    return font;
}

QLabel *SectionLabel(QWidget *Parent, const QString &Text, QRect Geometry)
{
    auto *label = new QLabel(Text, Parent);
    label->setGeometry(Geometry);
    label->setFont(DialogFont(true));
    label->setStyleSheet(QStringLiteral("color: rgb(63, 101, 233);"));
    return label;
}

// The box's program: an existing file, or a program name found on the search path.
bool ProgramExists(const QString &Program)
{
    if (Program.isEmpty()) return false;
    if (Program.contains(u'/')) return QFileInfo(Korvabine::KVQtPath(Program)).isFile();
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

} // namespace

TfAddToArc::TfAddToArc(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formAddToArchive"));
    setWindowTitle(QStringLiteral("Add to Archive"));
    setFixedSize(443, 354);
    // Labels fit their texts at any font; the positions are the dialog's own.
    lSecName = SectionLabel(this, QStringLiteral("1. File Name"), {20, 16, 150, 15});
    lFileName = new QLabel(QStringLiteral("&Filename:"), this);
    lFileName->setGeometry(44, 43, 60, 13);
    cbFileName = new QComboBox(this);
    cbFileName->setEditable(true);
    cbFileName->setGeometry(106, 40, 275, 21);
    lFileName->setBuddy(cbFileName);
    btnBrowseFile = new QPushButton(QStringLiteral("..."), this);
    btnBrowseFile->setGeometry(387, 40, 37, 21);
    // The browse button for the file name is created, but it is kept disabled and hidden.
    btnBrowseFile->setEnabled(false);
    btnBrowseFile->hide();

    lSecFormat = SectionLabel(this, QStringLiteral("2. Archive Type"), {20, 76, 150, 15});
    // Tag is the button's on-screen position (ZIP 1 … ARJ 5) and indexes the extension table in
    // rbFormatClick. It is not the format code: ALZ has Tag 4 but code 3.
    const struct
    {
        QRadioButton **Field;
        const char *Caption;
        int X;
        int Tag;
    } radios[] = {{&rbZIP, "&ZIP", 44, 1},
                  {&rbRAR, "&RAR", 108, 2},
                  {&rb7z, "&7z", 173, 3},
                  {&rbALZ, "&ALZ", 238, 4},
                  {&rbARJ, "AR&J", 303, 5}};
    for (const auto &r : radios) {
        auto *button = new QRadioButton(QString::fromLatin1(r.Caption), this);
        button->setGeometry(r.X, 104, 59, 17);
        button->setFont(DialogFont(true));
        button->setProperty("Tag", r.Tag);
        // Each button passes itself, so rbFormatClick can read its Tag.
        connect(button, &QRadioButton::clicked, this, [this, button] { rbFormatClick(button); });
        *r.Field = button;
    }
    lExtProg = new QLabel(QStringLiteral("E&xternal Program:"), this);
    lExtProg->setGeometry(44, 129, 125, 13);
    eExternalProg = new QLineEdit(this);
    eExternalProg->setGeometry(171, 127, 211, 21);
    lExtProg->setBuddy(eExternalProg);
    btnBrowseExtProg = new QPushButton(QStringLiteral("..."), this);
    btnBrowseExtProg->setGeometry(387, 127, 37, 21);
    connect(btnBrowseExtProg, &QPushButton::clicked, this, &TfAddToArc::btnBrowseExtProgClick);
    lHelp = new QLabel(QStringLiteral("* Only ZIP format doesn't need an external program"), this);
    lHelp->setGeometry(45, 157, 380, 15);
    lHelp->setFont(DialogFont(false));
    lHelp->setStyleSheet(QStringLiteral("color: grey;"));

    lSecOptions = SectionLabel(this, QStringLiteral("3. Options"), {20, 179, 150, 15});
    lLevel = new QLabel(QStringLiteral("Le&vel:"), this);
    lLevel->setGeometry(44, 209, 95, 13);
    cbCompLevel = new QComboBox(this);
    cbCompLevel->addItems({QStringLiteral("Best"), QStringLiteral("Normal"), QStringLiteral("Fast")});
    // GetLevel returns this index: 0 Best, 1 Normal, 2 Fast.
    cbCompLevel->setCurrentIndex(1);
    cbCompLevel->setGeometry(143, 206, 121, 21);
    lLevel->setBuddy(cbCompLevel);
    chkRecursive = new QCheckBox(QStringLiteral("Includ&e Subfolders"), this);
    chkRecursive->setGeometry(276, 208, 156, 17);
    lVolume = new QLabel(QStringLiteral("Volume(&S):"), this);
    lVolume->setGeometry(44, 243, 95, 13);
    cbVolume = new QComboBox(this);
    // Editable, so a volume size that is not listed can be typed.
    cbVolume->setEditable(true);
    cbVolume->addItems({QStringLiteral("None"), QStringLiteral("1440 KB"), QStringLiteral("2880 KB"),
                        QStringLiteral("5 MB"), QStringLiteral("10 MB"), QStringLiteral("20 MB"),
                        QStringLiteral("50 MB"), QStringLiteral("100 MB")});
    cbVolume->setCurrentIndex(0);
    cbVolume->setGeometry(143, 240, 121, 21);
    lVolume->setBuddy(cbVolume);
    lPassword = new QLabel(QStringLiteral("&Password:"), this);
    lPassword->setGeometry(44, 276, 95, 13);
    ePassword = new QLineEdit(this);
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setGeometry(143, 273, 121, 21);
    lPassword->setBuddy(ePassword);
    lPasswordWarning =
        new QLabel(Korvabine::KVLoadStr(QStringLiteral("ARC_PASSWORD_VISIBLE"),
                                        QStringLiteral("Other local users may see this password "
                                                       "while the archiver runs.")),
                   this);
    lPasswordWarning->setGeometry(272, 266, 160, 36);
    lPasswordWarning->setWordWrap(true);
    lPasswordWarning->setStyleSheet(QStringLiteral("color: rgb(192, 64, 0);"));
    // Hidden until a password is typed for a format that passes it on the command line; the
    // textChanged connection below keeps this up to date.
    lPasswordWarning->hide();
    connect(ePassword, &QLineEdit::textChanged, this, [this] { UpdatePasswordWarning(); });

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(20, 310, 404, 5);
    btnOk = new QPushButton(QStringLiteral("Compress"), this);
    btnOk->setGeometry(253, 320, 83, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfAddToArc::btnOkClick);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(341, 320, 83, 25);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // When a language manager exists it applies translated texts, found by the object name set
    // above, once all widgets exist.
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formAddToArchive"), this);
}

// Takes format codes (1 ZIP, 2 RAR, 3 ALZ, 4 ARJ, 5 7z), the same values GetFormat returns, not
// Tags; so SetFormat(5) checks the 7z button.
QRadioButton *TfAddToArc::ButtonOf(int Type) const
{
    switch (Type) {
    case 1:
        return rbZIP;
    case 2:
        return rbRAR;
    case 3:
        return rbALZ;
    case 4:
        return rbARJ;
    case 5:
        return rb7z;
    default:
        return nullptr;
    }
}

// Returns 0 while no button is checked, as before any SetFormat call or click.
int TfAddToArc::GetFormat() const
{
    if (rbZIP->isChecked()) return 1;
    if (rbRAR->isChecked()) return 2;
    if (rb7z->isChecked()) return 5;
    if (rbALZ->isChecked()) return 3;
    if (rbARJ->isChecked()) return 4;
    return 0;
}

void TfAddToArc::SetFormat(int Type)
{
    // An unknown code checks nothing, leaves the fields as they are and skips rbFormatClick.
    if (QRadioButton *button = ButtonOf(Type)) {
        button->setChecked(true);
        rbFormatClick(button);
    }
}

QString TfAddToArc::GetArcFileName() const
{
    return KVAddToArc::ArcFileNameFor(cbFileName->currentText(), GetFormat());
}

int TfAddToArc::GetLevel() const
{
    return cbCompLevel->currentIndex();
}

void TfAddToArc::rbFormatClick(QRadioButton *Button)
{
    // The buttons' tags index the extensions in their on-screen order.
    static const QString extensions[] = {QString(),
                                         QStringLiteral(".zip"),
                                         QStringLiteral(".rar"),
                                         QStringLiteral(".7z"),
                                         QStringLiteral(".alz"),
                                         QStringLiteral(".arj")};
    const int tag = Button->property("Tag").toInt();
    // Guards the table index against a button without a valid Tag.
    if (tag < 1 || tag > 5) return;
    const QString ext = extensions[tag];
    const int selected = cbFileName->currentIndex();
    const QString typed = cbFileName->currentText();
    // Each item in the list gets the new extension, so the choices offered match the chosen type.
    for (int i = 0; i < cbFileName->count(); ++i)
        cbFileName->setItemText(i, KVAddToArc::ReplaceExtension(cbFileName->itemText(i), ext));
    // If the previously selected item now equals the converted typed text, that selection is
    // restored. Otherwise the converted typed text is written back, so a name typed by hand
    // changes too. Empty text is left alone.
    if (selected >= 0 && cbFileName->itemText(selected) == KVAddToArc::ReplaceExtension(typed, ext))
        cbFileName->setCurrentIndex(selected);
    else if (!typed.isEmpty())
        cbFileName->setEditText(KVAddToArc::ReplaceExtension(typed, ext));
    // ZIP needs no outside program, so the program field and its browse button hide, and the
    // volume box is disabled for it.
    const bool external = !rbZIP->isChecked();
    lExtProg->setVisible(external);
    eExternalProg->setVisible(external);
    btnBrowseExtProg->setVisible(external);
    cbVolume->setEnabled(external);
    // The program field shows the remembered program of the chosen type; for ZIP it keeps whatever
    // it held.
    if (rbRAR->isChecked())
        eExternalProg->setText(RarProg);
    else if (rbALZ->isChecked())
        eExternalProg->setText(AlzProg);
    else if (rbARJ->isChecked())
        eExternalProg->setText(ArjProg);
    else if (rb7z->isChecked())
        eExternalProg->setText(SevenZipProg);
    // Re-checked because the new type may or may not put the password on a command line.
    UpdatePasswordWarning();
}

void TfAddToArc::UpdatePasswordWarning()
{
    lPasswordWarning->setVisible(!ePassword->text().isEmpty() &&
                                 KVArcCmd::PasswordOnCommandLine(GetFormat()));
}

void TfAddToArc::btnOkClick()
{
    const int format = GetFormat();
    // The typed program is stored for the current type before the check, so it is kept even when
    // OK is refused.
    if (format == 2)
        RarProg = eExternalProg->text();
    else if (format == 3)
        AlzProg = eExternalProg->text();
    else if (format == 4)
        ArjProg = eExternalProg->text();
    else if (format == 5)
        SevenZipProg = eExternalProg->text();
    // Any type other than ZIP, including none checked, needs an existing program; otherwise the
    // field is focused and selected and the dialog stays open.
    if (format != 1 && !ProgramExists(eExternalProg->text())) {
        eExternalProg->setFocus();
        eExternalProg->selectAll();
        return;
    }
    accept();
}

void TfAddToArc::btnBrowseExtProgClick()
{
    const QString folder = QFileInfo(Korvabine::KVQtPath(eExternalProg->text())).absolutePath();
    const QString filter =
        Korvabine::KVLoadStr(QStringLiteral("OD_PROGRAMFILTER"), QStringLiteral("All Files (*)"));
    // The dialog starts in the folder of the current program. OnChooseProgram, when set, replaces
    // the file dialog; an empty result leaves the field unchanged.
    const QString chosen = OnChooseProgram ? OnChooseProgram(folder, filter)
                                           : QFileDialog::getOpenFileName(this, QString(), folder, filter);
    if (!chosen.isEmpty()) eExternalProg->setText(chosen);
}
