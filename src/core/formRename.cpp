/*
 * Builds the rename dialog at fixed design coordinates and sends the buttons, Enter, Escape and
 * the close box down two paths: OK checks the name the two boxes give and closes with 1 only when
 * it passes, and every way of cancelling closes with 2. SetPrompt can run again for each item; it
 * wraps the prompt to the label's width and moves the controls under it by the change since the
 * last call, so the dialog grows or shrinks back. Keys typed into either box go through
 * eventFilter first, which drops refused characters.
 */
#include "core/formRename.h"

#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVFileNameCheck.h"
#include "core/KVLangManager.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <initializer_list>

namespace {
// The design's label: the prompt stands at its bottom edge, the boxes right under it.
constexpr int KPromptWidth = 410;
constexpr int KPromptHeight = 53;
constexpr int KRenameBoxHeight = 132;

// Editable, no insert policy and a zero-width drop-down: the box acts as a plain line edit, read
// back through currentText, and Enter never adds the text to its list.
QComboBox *simpleBox(QWidget *Parent, const QString &Name, const QRect &Bounds)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(Name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setStyleSheet(QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"));
    box->setGeometry(Bounds);
    return box;
}
} // namespace

TfRename::TfRename(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fRename"));
    setWindowTitle(QStringLiteral("Rename"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The height with a prompt of KPromptHeight; SetPrompt adds whatever the prompt grows beyond
    // that.
    setFixedSize(444, KRenameBoxHeight);

    lMessage = new TKVLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->SetAutoSize(false);
    lMessage->setGeometry(18, 8, KPromptWidth, KPromptHeight);
    lMessage->SetLayout(tlBottom);
    lMessage->SetLineSpace(2);
    lMessage->SetDropShadow(true);
    lMessage->SetDropShadowColor(QColor(128, 128, 128));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(270, 100, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(357, 99, 75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    cbName = simpleBox(this, QStringLiteral("cbName"), QRect(16, 67, 334, 21));
    // Only the name box is capped at 260 characters; the extension box has no limit here.
    cbName->lineEdit()->setMaxLength(260);
    cbExt = simpleBox(this, QStringLiteral("cbExt"), QRect(362, 67, 69, 21));
    // The filters sit on the line edits because the key presses are delivered there, not to the
    // combo boxes.
    cbName->lineEdit()->installEventFilter(this);
    cbExt->lineEdit()->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(355, 70);
    Label1->adjustSize();

    // Without a language manager the English captions set above stay.
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formRename"), this);
}

void TfRename::SetPrompt(const QString &Prompt)
{
    const bool shadow = lMessage->DropShadow();
    // The shadow takes width from the wrapping and adds height; its offsets may be negative, hence
    // the absolute values.
    const int shadowX = shadow ? std::abs(lMessage->DropShadowOffsetX()) : 0;
    const int shadowY = shadow ? std::abs(lMessage->DropShadowOffsetY()) : 0;
    lMessage->SetCaption(KVWrapMarkup(Prompt, KPromptWidth - shadowX,
                                      [this](const QString &Line) { return lMessage->TextWidth(Line); }));
    // Growth beyond the design height, never negative. Example: text 70 high, shadow offset 2: 72
    // - 53 = 19; text 40 high gives 0.
    const int grown = std::max(0, lMessage->TextRect().height() + shadowY - KPromptHeight);
    // Moves by the change since the last call, whose growth is the label's current extra height.
    // Example: last call grew 19 (label 72), this one 0: by = -19, putting the controls back up.
    const int by = grown - (lMessage->height() - KPromptHeight);
    lMessage->resize(KPromptWidth, KPromptHeight + grown);
    for (QWidget *w : std::initializer_list<QWidget *>{btnOK, btnCancel, cbName, cbExt, Label1})
        w->move(w->x(), w->y() + by);
    setFixedSize(width(), KRenameBoxHeight + grown);
}

void TfRename::btnOKClick()
{
    using namespace Korvabine;
    const QString name = cbName->currentText();
    const QString ext = cbExt->currentText();
    // The name box must not be empty even when the whole name would be; the rest is the rule for
    // the name that results.
    const TKVNameFault fault =
        name.isEmpty() ? nfEmpty : KVCheckFileName(ext.isEmpty() ? name : name + QLatin1Char('.') + ext);
    if (fault == nfNone) {
        done(1);
        return;
    }
    // The dialog stays open after the message so the name can be corrected.
    QMessageBox box(QMessageBox::NoIcon, QString(), KVNameFaultText(fault), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("InvalidFileName"));
    box.exec();
}

void TfRename::btnCancelClick()
{
    done(2);
}

void TfRename::reject()
{
    // The close box answers like Cancel.
    done(2);
}

bool TfRename::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Enter runs the same check as the OK button and is consumed, so it goes no further.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnOKClick();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            btnCancelClick();
            return true;
        }
        // A key event may carry several characters; if any is refused the whole event is dropped.
        // Pasted text comes in no key event, which is why OK checks again.
        for (QChar c : key->text())
            if (Korvabine::KVIsRefusedNameChar(c)) return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
