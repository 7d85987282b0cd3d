/*
 * Builds the attribute dialog by hand at fixed positions and turns one modal run into a
 * TKVAttrChoice. Ask sets the caption, Execute loads the boxes and the date from the entry and
 * runs exec, and each button ends the run with its own result code. The getters then read the
 * controls back. The attribute check boxes carry their bit in a "Tag" property, which
 * GetNewAttributes ORs together.
 */
#include "tools/attributes/formChangeAttr.h"

#include "core/KVLangManager.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

using namespace Korvabine;

namespace {
// Creates T as a child of Parent, which then deletes it, and places it at Bounds in pixels.
template <typename T> T *control(QWidget *Parent, const char *Name, const QRect &Bounds)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    w->setGeometry(Bounds);
    return w;
}

QCheckBox *check(QWidget *Parent, const char *Name, const QString &Text, const QRect &Bounds, int Tag = 0)
{
    auto *c = control<QCheckBox>(Parent, Name, Bounds);
    c->setText(Text);
    // A zero Tag sets no property; a missing Tag reads as 0 and adds no bit.
    if (Tag) c->setProperty("Tag", Tag);
    return c;
}

QPushButton *button(QWidget *Parent, const char *Name, const QString &Text, const QRect &Bounds)
{
    auto *b = control<QPushButton>(Parent, Name, Bounds);
    b->setText(Text);
    // With autoDefault off, a focused button does not take over Enter; only OK, made the default
    // below, answers it.
    b->setAutoDefault(false);
    return b;
}
} // namespace

TfChangeAttr::TfChangeAttr(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formChangeAttr"));
    setWindowTitle(QStringLiteral("Change Attributes"));
    setFixedSize(372, 290);

    lFileName = control<QLabel>(this, "lFileName", {12, 8, 348, 20});
    lFileName->setTextFormat(Qt::PlainText);

    gbAttributes = control<QGroupBox>(this, "gbAttributes", {12, 34, 160, 128});
    gbAttributes->setTitle(QStringLiteral("Attributes"));
    // The tags 32, 1, 2 and 4 are the bits GetNewAttributes sets for each ticked box. The archive
    // label is made red through both text roles so it shows red whichever role the style draws
    // with.
    chkArchive = check(gbAttributes, "chkArchive", QStringLiteral("&Archive"), {12, 22, 140, 22}, 32);
    QPalette red = chkArchive->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::ButtonText, Qt::red);
    chkArchive->setPalette(red);
    chkReadOnly = check(gbAttributes, "chkReadOnly", QStringLiteral("&Read Only"), {12, 46, 140, 22}, 1);
    chkHidden = check(gbAttributes, "chkHidden", QStringLiteral("&Hidden"), {12, 70, 140, 22}, 2);
    chkSystem = check(gbAttributes, "chkSystem", QStringLiteral("&System"), {12, 94, 140, 22}, 4);
    // A name beginning with a dot is what hides an entry here, and there is no archive or system bit.
    chkArchive->setEnabled(false);
    chkHidden->setEnabled(false);
    chkSystem->setEnabled(false);

    gbTime = control<QGroupBox>(this, "gbTime", {182, 34, 178, 128});
    gbTime->setTitle(QStringLiteral("Time"));
    chkChangeTime = check(gbTime, "chkChangeTime", QStringLiteral("Chan&ge Date/Time"), {12, 22, 160, 22});
    dtpDate = control<QDateEdit>(gbTime, "dtpDate", {60, 52, 108, 24});
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpTime = control<QTimeEdit>(gbTime, "dtpTime", {60, 86, 108, 24});
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lDate = control<QLabel>(gbTime, "lDate", {12, 56, 46, 18});
    lDate->setText(QStringLiteral("&Date"));
    lDate->setBuddy(dtpDate);
    lTime = control<QLabel>(gbTime, "lTime", {12, 90, 46, 18});
    lTime->setText(QStringLiteral("&Time"));
    lTime->setBuddy(dtpTime);
    // Date and time start disabled and follow chkChangeTime through chkChangeTimeClick.
    dtpDate->setEnabled(false);
    dtpTime->setEnabled(false);

    chkRecursive = check(this, "chkRecursive", QStringLiteral("Re&curse SubFolders"), {16, 172, 200, 22});
    chkApplyToFolder =
        check(this, "chkApplyToFolder", QStringLiteral("Apply to &Folders"), {16, 196, 200, 22});
    // Apply to Folders starts ticked, matching the default in TKVAttrChoice.
    chkApplyToFolder->setChecked(true);

    btnAll = button(this, "btnAll", QStringLiteral("Al&l"), {12, 250, 80, 28});
    btnSkip = button(this, "btnSkip", QStringLiteral("S&kip"), {98, 250, 80, 28});
    btnOk = button(this, "btnOk", QStringLiteral("OK"), {194, 250, 80, 28});
    btnCancel = button(this, "btnCancel", QStringLiteral("Cancel"), {280, 250, 80, 28});
    btnOk->setDefault(true);

    connect(chkChangeTime, &QCheckBox::toggled, this, &TfChangeAttr::chkChangeTimeClick);
    // Each button ends exec with its code: 12 All, 5 Skip, 1 OK, 2 Cancel. These are the values
    // KVChangeAttributes tests.
    connect(btnAll, &QPushButton::clicked, this, [this] { done(12); });
    connect(btnSkip, &QPushButton::clicked, this, [this] { done(5); });
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // Language texts are applied last so they replace the English captions set above.
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formChangeAttr"), this);
}

void TfChangeAttr::chkChangeTimeClick()
{
    dtpDate->setEnabled(chkChangeTime->isChecked());
    dtpTime->setEnabled(chkChangeTime->isChecked());
}

void TfChangeAttr::keyPressEvent(QKeyEvent *Event)
{
    // Escape is Skip, not Cancel: the rest of the entries are still asked.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnSkip->click();
        return;
    }
    // End answers All, applying this answer to every remaining entry without asking.
    if (Event->key() == Qt::Key_End && Event->modifiers() == Qt::NoModifier) {
        btnAll->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

int TfChangeAttr::Execute(quint32 Attributes, const QDateTime &DateTime)
{
    this->Attributes = Attributes;
    this->DateTime = DateTime;
    // The disabled boxes show their bit but cannot be changed, so hidden, archive and system come
    // back from GetNewAttributes as they came in.
    chkArchive->setChecked(Attributes & KVAttr::Archive);
    chkReadOnly->setChecked(Attributes & KVAttr::ReadOnly);
    chkHidden->setChecked(Attributes & KVAttr::Hidden);
    chkSystem->setChecked(Attributes & KVAttr::System);
    // The time is shown as local time, matching GetNewFileTime, which reads the fields back as
    // local time.
    const QDateTime local = DateTime.toLocalTime();
    dtpDate->setDate(local.date());
    dtpTime->setTime(local.time());
    // Focus returns to OK on every run so Enter accepts.
    btnOk->setFocus();
    return exec();
}

quint32 TfChangeAttr::GetNewAttributes() const
{
    quint32 result = 0;
    for (QCheckBox *box : {chkArchive, chkReadOnly, chkHidden, chkSystem})
        if (box->isChecked()) result |= quint32(box->property("Tag").toInt());
    return result;
}

TKVFileTime TfChangeAttr::GetNewFileTime() const
{
    return KVLocalToFileTime(dtpDate->date(), dtpTime->time());
}

TKVAttrChoice TfChangeAttr::Ask(const QString &FileName, int Index, int Count, quint32 Attributes,
                                const QDateTime &LocalTime)
{
    // Index is zero-based and the caption counts from one: Index 0 of 3 shows "name (1 / 3)".
    lFileName->setText(FileName + QStringLiteral(" (%1 / %2)").arg(Index + 1).arg(Count));
    TKVAttrChoice choice;
    choice.Result = Execute(Attributes, LocalTime);
    // Skip and Cancel return only the code; the other fields keep their defaults, and
    // KVChangeAttributes never applies them for those answers.
    if (choice.Result != 1 && choice.Result != 12) return choice;
    choice.Attributes = GetNewAttributes();
    // The time is read even when the box is unticked; ChangeTime decides whether it is used.
    choice.Time = GetNewFileTime();
    choice.ChangeTime = chkChangeTime->isChecked();
    choice.Recursive = chkRecursive->isChecked();
    choice.ApplyToFolder = chkApplyToFolder->isChecked();
    return choice;
}
