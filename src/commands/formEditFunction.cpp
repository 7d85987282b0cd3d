/*
 * Edits one function-key slot, either a program line with parameters or one internal command, in a
 * fixed-size dialog whose widgets are all built in the constructor. Execute splits the slot's
 * command, switches the dialog to the matching kind through rbCommandTypeClick and fills the
 * boxes. UpdateOkState keeps OK enabled only while the current kind has something to store.
 * btnOkClick checks and builds the command, stores it with the name in FDisplayName and FCommand,
 * and ends with 1; Cancel and closing end with 2. The command box is one combo box switched
 * between an edit box and a fixed list of the internal commands.
 */
#include "commands/formEditFunction.h"

#include "commands/KVFuncKeyRules.h"
#include "commands/KVProgramChooser.h"
#include "controls/KVImageButton.h"
#include "core/KVCommands.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVTextUtils.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyleOptionButton>

namespace {

// The command box: a program's edit box, or the list of internal commands. While it is the edit
// box its list stays shut, so no command name can be picked as a program.
class TKVCommandBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    void SetListShown(bool Value) { FListShown = Value; }
    void showPopup() override
    {
        // With the list shut, neither the arrow nor the keyboard opens the list of command names
        // over the program edit box.
        if (FListShown) QComboBox::showPopup();
    }

private:
    bool FListShown = true;
};

// clang-format off
// The parameter menu: item names, and captions whose text up to the first ")" is what they insert.
// The examples show a pane's folder on a file system mounted at /mnt/data: the drive macro stands
// for that mount point.
const char *const ParameterItems[][2] = {
    {"SELECTEDexcfile1extcfile2exe1", "$(SELECTED)    ex) \"/mnt/data/folder/file1.ext\" \"/mnt/data/folder/file2.sh\""},
    {"SELECTED11", "$(SELECTED1)"}, {"SELECTED21", "$(SELECTED2)"},
    {"PATH1", "$(PATH)    ex) /mnt/data/folder/"}, {"PATH11", "$(PATH1)"}, {"PATH21", "$(PATH2)"},
    {"DRIVE1", "$(DRIVE)    ex) /mnt/data/"}, {"DRIVE11", "$(DRIVE1)"}, {"DRIVE21", "$(DRIVE2)"},
    {"FILENAME1", "$(FILENAME)    ex) file1.ext"}, {"FILENAME11", "$(FILENAME1)"}, {"FILENAME21", "$(FILENAME2)"},
    {"NAME1", "$(NAME)    ex) file1"}, {"NAME11", "$(NAME1)"}, {"NAME21", "$(NAME2)"},
    {"EXTENSION1", "$(EXTENSION)    ex) ext"}, {"EXTENSION11", "$(EXTENSION1)"}, {"EXTENSION21", "$(EXTENSION2)"},
};
// clang-format on

QLabel *label(QWidget *Parent, const char *Name, const char *Caption, const QRect &Bounds)
{
    auto *l = new QLabel(QString::fromLatin1(Caption), Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setGeometry(Bounds);
    return l;
}

QPushButton *button(QWidget *Parent, const char *Name, const char *Caption, const QRect &Bounds)
{
    auto *b = new QPushButton(QString::fromLatin1(Caption), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setGeometry(Bounds);
    // Only btnOk is made the default, so Enter answers OK whichever button has the focus.
    b->setAutoDefault(false);
    return b;
}

// The image button's four state pictures (normal, hot, disabled, pressed) drawn as the style's push
// button, at twice the size so that the stretched picture stays sharp on a double-density screen.
QImage ButtonFaces(const QWidget *Button)
{
    // For a 27 x 23 button the strip is 27 * 4 * 2 = 216 wide and 23 * 2 = 46 high, with the faces
    // side by side in the order the image button expects.
    constexpr int scale = 2;
    const QSize face = Button->size();
    QImage strip(face.width() * 4 * scale, face.height() * scale, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.scale(scale, scale);
    // The third, disabled face is the only state without State_Enabled; the fourth is drawn sunken
    // as the pressed face.
    const QStyle::State states[] = {QStyle::State_Enabled | QStyle::State_Raised,
                                    QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_MouseOver,
                                    QStyle::State_Raised, QStyle::State_Enabled | QStyle::State_Sunken};
    for (int i = 0; i < 4; ++i) {
        QStyleOptionButton option;
        option.initFrom(Button);
        option.rect = QRect(QPoint(i * face.width(), 0), face);
        option.state = states[i];
        Button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, Button);
    }
    return strip;
}

} // namespace

TfEditFunction::TfEditFunction(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fEditFunction"));
    setWindowTitle(QStringLiteral("Edit Function Key"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Every child below is placed by fixed coordinates inside this size, so changing it means
    // moving them by hand.
    setFixedSize(462, 223);

    rbUserCommand = new QRadioButton(QStringLiteral("User Defined Command"), this);
    rbUserCommand->setObjectName(QStringLiteral("rbUserCommand"));
    rbUserCommand->setGeometry(16, 12, 200, 20);
    rbInternalCommand = new QRadioButton(QStringLiteral("Internal Command"), this);
    rbInternalCommand->setObjectName(QStringLiteral("rbInternalCommand"));
    rbInternalCommand->setGeometry(232, 12, 200, 20);
    for (QRadioButton *radio : {rbUserCommand, rbInternalCommand})
        connect(radio, &QRadioButton::toggled, this, [this, radio](bool On) {
            // Only the radio that turns on reacts, so a switch runs rbCommandTypeClick once, not
            // once for each of the two radios.
            if (On) rbCommandTypeClick(radio);
        });

    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setFrameShape(QFrame::HLine);
    Bevel->setFrameShadow(QFrame::Sunken);
    Bevel->setGeometry(8, 40, 446, 2);

    lName = label(this, "lName", "Display Name:", QRect(16, 57, 100, 17));
    lCommand = label(this, "lCommand", "Command:", QRect(16, 89, 100, 17));
    lParams = label(this, "lParams", "Parameter(s):", QRect(16, 121, 100, 17));

    eName = new QLineEdit(this);
    eName->setObjectName(QStringLiteral("eName"));
    eName->setGeometry(118, 54, 200, 23);

    auto *commandBox = new TKVCommandBox(this);
    cbCommand = commandBox;
    cbCommand->setObjectName(QStringLiteral("cbCommand"));
    cbCommand->setGeometry(118, 86, 300, 23);
    cbCommand->setMaxVisibleItems(20);
    // Command 0 is left out, so list item i holds command i + 1, and that id is kept as the item's
    // data for btnOkClick.
    for (int id = 1; id < KorvabineCommandCount; ++id)
        cbCommand->addItem(DisplayNameOfKorvabineCommand(KorvabineCommandToStr(TKorvabineCommand(id))), id);

    eParams = new QLineEdit(this);
    eParams->setObjectName(QStringLiteral("eParams"));
    eParams->setGeometry(118, 118, 300, 23);

    btnBrowse = button(this, "btnBrowse", "...", QRect(424, 86, 27, 23));
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const auto &item : ParameterItems) {
        QAction *action = PopupMenu1->addAction(QString::fromUtf8(item[1]));
        action->setObjectName(QString::fromLatin1(item[0]));
        // Each action passes itself, so ParameterClick can read the caption of the item that was
        // chosen.
        connect(action, &QAction::triggered, this, [this, action] { ParameterClick(action); });
    }

    btnParam = new TKVImageButton(this);
    btnParam->setObjectName(QStringLiteral("btnParam"));
    btnParam->SetAutoSize(false);
    btnParam->setGeometry(424, 118, 27, 23);
    btnParam->SetImage(ButtonFaces(btnParam));
    // The image made by ButtonFaces holds four faces, which matches this count; stretching scales
    // the double-size faces back down to the button.
    btnParam->SetNumImages(4);
    btnParam->SetStretch(true);
    btnParam->SetProportional(false);
    btnParam->SetCaption(QStringLiteral("..."));
    btnParam->SetShowText(true);
    btnParam->SetTextLayout(qtlCenter);
    btnParam->SetTextHotColor(btnParam->palette().color(QPalette::ButtonText));
    btnParam->SetDropDownMenu(PopupMenu1);

    lParamTip =
        label(this, "lParamTip", "* $(?\?\?) : Active Pane, $(?\?\?1) : Left Pane, $(?\?\?2) : Right Pane",
              QRect(16, 148, 435, 17));
    lParamTip->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    btnOk = button(this, "btnOk", "OK", QRect(290, 186, 78, 25));
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    btnCancel = button(this, "btnCancel", "Cancel", QRect(374, 186, 78, 25));
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // activated fires only on a choice by the user, so the display name is not overwritten when
    // code sets the index, as Execute and rbCommandTypeClick do.
    connect(cbCommand, &QComboBox::activated, this, [this] { cbCommandChange(); });
    connect(cbCommand, &QComboBox::currentIndexChanged, this, [this] { UpdateOkState(); });
    connect(cbCommand, &QComboBox::editTextChanged, this, [this] { UpdateOkState(); });

    // Runs last, after every widget has been made and named.
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formEditFunction"), this);
}

int TfEditFunction::Execute(const QString &DisplayName, const QString &Command)
{
    FDisplayName = DisplayName;
    FCommand = Command;
    // A leading "#" marks an internal command; it is stripped here, so FCommand holds only the
    // bare name until OK writes a new one.
    FInternal = FCommand.startsWith(u'#');
    if (FInternal) FCommand.remove(0, 1);

    QRadioButton *radio = FInternal ? rbInternalCommand : rbUserCommand;
    {
        // Blocking the toggled signal and then calling rbCommandTypeClick directly makes it run
        // exactly once, also when this radio was already checked and no toggle would fire.
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    }
    rbCommandTypeClick(radio);
    if (FInternal) {
        // A name the program does not know selects nothing: OK then waits for a choice.
        const TKorvabineCommand id = StrToKorvabineCommand(FCommand);
        // The list index is the command id minus one, as the list was filled from id 1.
        cbCommand->setCurrentIndex(id == kcNone ? -1 : int(id) - 1);
    } else if (!FCommand.isEmpty()) {
        QString program, parameters;
        Korvabine::SplitCommand(FCommand, &program, &parameters);
        // Runs after rbCommandTypeClick has made the box editable; that call clears the boxes,
        // which is also why the name is set only afterwards.
        cbCommand->setEditText(KVProgramBoxText(program));
        eParams->setText(parameters);
    }
    eName->setText(FDisplayName);
    UpdateOkState();
    return exec();
}

void TfEditFunction::rbCommandTypeClick(QObject *Sender)
{
    const bool internal = Sender == rbInternalCommand;
    auto *box = static_cast<TKVCommandBox *>(cbCommand);
    // The style first: the edit box takes its width from it when it is made.
    box->setStyleSheet(internal ? QString()
                                : QStringLiteral("QComboBox { padding-right: 0px; }"
                                                 " QComboBox::drop-down { width: 0px; border: none; }"));
    // Editable only for a user command: the edit text is the program, while internal commands can
    // only be picked from the list.
    box->setEditable(!internal);
    box->SetListShown(internal);
    if (!internal) {
        // Typing a program must neither complete to nor add a command name.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
    }
    for (QWidget *w :
         {static_cast<QWidget *>(lParams), static_cast<QWidget *>(eParams), static_cast<QWidget *>(btnBrowse),
          static_cast<QWidget *>(btnParam), static_cast<QWidget *>(lParamTip)})
        w->setVisible(!internal);
    // Clears whatever the other kind left in the box, so a program text never counts as a command
    // choice and the other way round.
    box->setCurrentIndex(-1);
    if (!internal) box->setEditText(QString());
    eParams->clear();
    eName->clear();
    // After the reset above the index is always below zero here, so switching to internal commands
    // selects the first one; Execute may set it again afterwards.
    if (internal && box->currentIndex() < 0) box->setCurrentIndex(0);
    UpdateOkState();
}

void TfEditFunction::cbCommandChange()
{
    if (rbInternalCommand->isChecked()) eName->setText(cbCommand->currentText());
}

void TfEditFunction::UpdateOkState()
{
    if (rbInternalCommand->isChecked()) {
        // Index -1 means no command is chosen, as for a name the program does not know.
        btnOk->setEnabled(cbCommand->currentIndex() >= 0);
        return;
    }
    QString program;
    // The result of KVProgramOfText is not checked here: OK stays enabled as long as any program
    // is found, and a malformed quote is reported only when OK is clicked.
    KVProgramOfText(cbCommand->currentText(), program);
    btnOk->setEnabled(!program.isEmpty());
}

void TfEditFunction::btnOkClick()
{
    using namespace Korvabine;
    QString name = eName->text();
    QString command;
    if (rbInternalCommand->isChecked()) {
        const int id = cbCommand->currentData().toInt();
        // The range check also refuses a list whose data does not match a command id.
        if (cbCommand->currentIndex() < 0 || id <= kcNone || id >= KorvabineCommandCount) return;
        command = u'#' + KorvabineCommandToStr(TKorvabineCommand(id));
    } else {
        const QString program = cbCommand->currentText();
        QString file;
        // False means a quoted program is followed by more text; the box gets the focus again so
        // the user can correct it.
        if (!KVProgramOfText(program, file)) {
            cbCommand->setFocus();
            KVMessageBox(windowTitle(), QString(),
                         KVLoadStr(QStringLiteral("MSG_FUNCKEY_QUOTE"),
                                   QStringLiteral("A program in double quotes cannot have more text after "
                                                  "its closing quote.")),
                         MB_OK | MB_ICONWARNING);
            return;
        }
        // An empty program would make a program line of whatever the slot held before.
        if (file.isEmpty()) return;
        // Without a name the caption is derived from the program file by KVProgramDisplayName.
        if (name.isEmpty()) name = KVProgramDisplayName(file);
        command = KVBuildUserCommand(program, eParams->text());
    }
    // Both texts are checked together; every failure returns without closing the dialog, so the
    // user can correct the text.
    switch (KVCheckFuncKeyTexts(name, command)) {
    case ffNone:
        break;
    case ffLineBreak:
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_FUNCKEY_LINEBREAK"),
                               QStringLiteral("A name, program or parameter cannot hold a line break.")),
                     MB_OK | MB_ICONWARNING);
        return;
    case ffBracketInName:
        eName->setFocus();
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("MSG_FUNCKEY_BRACKET"),
                               QStringLiteral("The display name cannot hold the character ].")),
                     MB_OK | MB_ICONWARNING);
        return;
    }
    FDisplayName = name;
    FCommand = command;
    // Only this path stores a new name and command, so after Cancel FDisplayName and FCommand keep
    // what Execute put there.
    done(1);
}

void TfEditFunction::btnBrowseClick()
{
    QString start;
    KVProgramOfText(cbCommand->currentText(), start);
    // The hook set in OnChooseProgram takes the place of the file dialog, for example to choose
    // without user input.
    const QString chosen = OnChooseProgram ? OnChooseProgram(start) : KVChooseProgram(this, start);
    // An empty answer means the choice was cancelled and leaves the box as it was.
    if (!chosen.isEmpty()) cbCommand->setEditText(KVProgramBoxText(chosen));
}

void TfEditFunction::ParameterClick(QObject *Sender)
{
    const auto *action = qobject_cast<QAction *>(Sender);
    if (!action) return;
    // KVMacroOfCaption takes from the caption the part that the item inserts.
    const QString macro = KVMacroOfCaption(action->text());
    // Inserted before the caret; a selection is not replaced.
    const int caret = eParams->cursorPosition();
    eParams->setText(eParams->text().insert(caret, macro));
    // The caret ends up after the macro: inserting "$(PATH)" at position 3 leaves it at 10.
    eParams->setCursorPosition(caret + int(macro.size()));
}

void TfEditFunction::reject()
{
    // Closing the window takes this path too, so the caller always gets 2 unless OK succeeded.
    done(2);
}
