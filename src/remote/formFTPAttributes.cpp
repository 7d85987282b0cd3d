/*
 * Runs a modal permission editor whose nine check boxes and numeric field keep each other in step.
 * The boxes hold the owner, group and public digits, and FSpecial holds the thousands digit. A box
 * toggle rewrites the field through ShowNumber. A three- or four-digit field text is parsed back
 * through SetAttr. FSetting is raised around such updates so that neither side echoes the other
 * mid-change. An event filter on every child sends End, Shift+Enter and Escape to the All and Skip
 * answers before the focused control sees them.
 */
#include "remote/formFTPAttributes.h"

#include "core/KVLangManager.h"
#include "remote/KVFTPAttr.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace Korvabine;

namespace {

// Places the box in row Row of its group, 22 pixels apart from the next, starting 20 pixels down
// to clear the group caption.
QCheckBox *AttrBox(QGroupBox *Group, const char *Name, const char *Caption, int Row)
{
    auto *box = new QCheckBox(QString::fromLatin1(Caption), Group);
    box->setObjectName(QString::fromLatin1(Name));
    box->setGeometry(12, 20 + Row * 22, 90, 18);
    return box;
}

QPushButton *AttrButton(QWidget *Parent, const char *Name, const char *Caption, int X)
{
    auto *button = new QPushButton(QString::fromLatin1(Caption), Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setGeometry(X, 204, 75, 26);
    return button;
}

} // namespace

TfFTPAttributes::TfFTPAttributes(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formFTPAttributes"));
    setWindowTitle(QStringLiteral("FTP Change Attributes"));
    setFixedSize(355, 242);
    QFont font;
    // Tahoma is preferred, with the default family kept as the fallback when it is absent.
    font.setFamilies({QStringLiteral("Tahoma"), font.family()});
    font.setPixelSize(11);
    setFont(font);

    lFileName = new QLabel(this);
    lFileName->setObjectName(QStringLiteral("lFileName"));
    lFileName->setGeometry(16, 12, 323, 18);
    lFileName->setTextFormat(Qt::PlainText);
    QFont bold = font;
    bold.setBold(true);
    lFileName->setFont(bold);

    const auto group = [this](const char *Name, const char *Caption, int X) {
        auto *box = new QGroupBox(QString::fromLatin1(Caption), this);
        box->setObjectName(QString::fromLatin1(Name));
        box->setGeometry(X, 38, 103, 94);
        return box;
    };
    gbOwner = group("gbOwner", "Owner", 16);
    chkORead = AttrBox(gbOwner, "chkORead", "&Read", 0);
    chkOWrite = AttrBox(gbOwner, "chkOWrite", "&Write", 1);
    chkOExecute = AttrBox(gbOwner, "chkOExecute", "Exec&ute", 2);
    gbGroup = group("gbGroup", "Group", 126);
    chkGRead = AttrBox(gbGroup, "chkGRead", "Re&ad", 0);
    chkGWrite = AttrBox(gbGroup, "chkGWrite", "Wr&ite", 1);
    chkGExecute = AttrBox(gbGroup, "chkGExecute", "E&xecute", 2);
    gbUser = group("gbUser", "Public", 236);
    chkURead = AttrBox(gbUser, "chkURead", "R&ead", 0);
    chkUWrite = AttrBox(gbUser, "chkUWrite", "Wri&te", 1);
    chkUExecute = AttrBox(gbUser, "chkUExecute", "Exe&cute", 2);

    lEdit = new QLabel(QStringLiteral("&Numeric Value:"), this);
    lEdit->setObjectName(QStringLiteral("lEdit"));
    lEdit->setGeometry(16, 150, 120, 18);
    eAttr = new QLineEdit(this);
    eAttr->setObjectName(QStringLiteral("eAttr"));
    eAttr->setGeometry(140, 148, 60, 22);
    // A fourth digit in front carries the special bits.
    eAttr->setMaxLength(4);
    // The validator lets the text shrink to empty while the user edits; eAttrChange acts only on
    // three or four digits.
    eAttr->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), eAttr));
    lEdit->setBuddy(eAttr);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(16, 186, 323, 4);
    btnAll = AttrButton(this, "btnAll", "All", 16);
    btnAll->setToolTip(QStringLiteral("Shift+Enter"));
    btnSkip = AttrButton(this, "btnSkip", "Skip", 104);
    btnOk = AttrButton(this, "btnOk", "OK", 184);
    btnOk->setDefault(true);
    btnCancel = AttrButton(this, "btnCancel", "Cancel", 264);

    for (QCheckBox *box : {chkORead, chkOWrite, chkOExecute, chkGRead, chkGWrite, chkGExecute, chkURead,
                           chkUWrite, chkUExecute})
        connect(box, &QCheckBox::toggled, this, &TfFTPAttributes::OnCheckBoxChange);
    connect(eAttr, &QLineEdit::textChanged, this, &TfFTPAttributes::eAttrChange);
    connect(btnAll, &QPushButton::clicked, this, [this] { done(arAll); });
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(arSkip); });
    connect(btnOk, &QPushButton::clicked, this, [this] { done(arOK); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(arCancel); });

    // Keys are seen before the focused control gets them.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFTPAttributes"), this);
    // With every box clear and FSpecial 0, the field starts as "0".
    ShowNumber();
}

int TfFTPAttributes::Execute(const QString &Title, const QString &Permissions, bool IsFolder)
{
    Q_UNUSED(IsFolder);
    lFileName->setText(Title);
    // FSetting is false here, so SetAttr ends with one ShowNumber call rather than one per box.
    SetAttr(FTPStrToAttr(Permissions));
    return exec();
}

void TfFTPAttributes::SetAttr(int Attr)
{
    const quint32 value = quint32(Attr);
    // Each octal digit is read as a decimal digit: 1755 gives FSpecial 1, owner 7, group 5 and
    // others 5. The thousands digit is masked to 0..7.
    FSpecial = int(value / 1000 % 10 & 7);
    const quint32 owner = value % 1000 / 100;
    const quint32 group = (value % 1000 - owner * 100) / 10;
    const quint32 others = value % 10;
    // The toggles below fire OnCheckBoxChange, which stays quiet while FSetting is true; the
    // previous value is restored so a caller that already raised it keeps it raised.
    const bool wasSetting = FSetting;
    FSetting = true;
    chkORead->setChecked(owner & 4);
    chkOWrite->setChecked(owner & 2);
    chkOExecute->setChecked(owner & 1);
    chkGRead->setChecked(group & 4);
    chkGWrite->setChecked(group & 2);
    chkGExecute->setChecked(group & 1);
    chkURead->setChecked(others & 4);
    chkUWrite->setChecked(others & 2);
    chkUExecute->setChecked(others & 1);
    FSetting = wasSetting;
    if (!FSetting) ShowNumber();
}

int TfFTPAttributes::GetAttr() const
{
    const auto digit = [](QCheckBox *R, QCheckBox *W, QCheckBox *X) {
        return (R->isChecked() ? 4 : 0) + (W->isChecked() ? 2 : 0) + (X->isChecked() ? 1 : 0);
    };
    // The inverse of SetAttr, so 1 and boxes rwx, r-x, r-x give 1755.
    return FSpecial * 1000 + digit(chkORead, chkOWrite, chkOExecute) * 100 +
           digit(chkGRead, chkGWrite, chkGExecute) * 10 + digit(chkURead, chkUWrite, chkUExecute);
}

void TfFTPAttributes::ShowNumber()
{
    // QString::number drops leading zeros, so 0644 shows as "644".
    const QString text = QString::number(GetAttr());
    // The text is compared first so that setText does not re-enter eAttrChange, or move the
    // cursor, when nothing changed.
    if (eAttr->text() != text) eAttr->setText(text);
}

void TfFTPAttributes::OnCheckBoxChange()
{
    if (!FSetting) ShowNumber();
}

void TfFTPAttributes::eAttrChange()
{
    const QString text = eAttr->text();
    if (text.size() != 3 && text.size() != 4) return;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) return;
    // Three digits above 777 are refused. For four digits, a first digit above 7 or a rest above
    // 777 is refused. Either way the boxes are left untouched.
    if (text.size() == 3 ? value > 777 : text.at(0) > u'7' || value % 1000 > 777) return;
    FSetting = true;
    // Three digits keep the current special bits: with FSpecial 4, "755" becomes 4755.
    SetAttr(text.size() == 3 ? FSpecial * 1000 + value : value);
    FSetting = false;
    // Digits 8 and 9 set only some boxes: the field then says what the boxes hold. A text that
    // matches them is left alone, so typing on to four digits keeps working.
    if (value % 1000 != GetAttr() % 1000) ShowNumber();
}

// End (outside the numeric field, where it moves the cursor) and Shift+Enter answer All. A plain
// Escape answers Skip, not Cancel. Returning true marks the key as consumed.
bool TfFTPAttributes::FormKeyDown(QKeyEvent *Event)
{
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // The form's own focus widget: right even while the window is not the active one.
    if ((Event->key() == Qt::Key_End && focusWidget() != eAttr) ||
        (enter && (Event->modifiers() & Qt::ShiftModifier))) {
        done(arAll);
        return true;
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        done(arSkip);
        return true;
    }
    return false;
}

bool TfFTPAttributes::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(Event))) return true;
    return QDialog::eventFilter(Watched, Event);
}

void TfFTPAttributes::keyPressEvent(QKeyEvent *Event)
{
    if (!FormKeyDown(Event)) QDialog::keyPressEvent(Event);
}

void TfFTPAttributes::reject()
{
    // Every close that goes through reject reports Cancel rather than QDialog's default code.
    done(arCancel);
}
