/*
 * Implements the one-line question form and the functions that run it. GetUserText builds a
 * TfGetText on the stack and applies the flags: a password swaps in a hidden line edit over the
 * combo box, upper case installs a validator, and a file name turns on the check in btnOKClick. It
 * then loads the history, centres the form, runs it modally, and on OK reads the text and records
 * it. GetUserTextFromWorker instead makes and shows the form on the interface thread through two
 * synchronised calls, and blocks the worker on a TKVDoneEvent that done() or the destructor sets.
 * FResult carries the answer: 1 only when OK passed its check, 2 otherwise.
 */
#include "core/formGetText.h"

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "core/QELThreads.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QValidator>

namespace {
// Turns whatever is typed or pasted into capitals as it enters the box.
class TUpperCaseValidator : public QValidator
{
public:
    // Nothing is ever rejected; the text is only rewritten in place through the reference, so the
    // edit box shows the capitalised form.
    State validate(QString &Input, int &) const override
    {
        Input = Input.toUpper();
        return Acceptable;
    }
};

// A zero-width drop-down arrow makes the combo box look like a plain edit box; SetHistory removes
// this sheet when there are items to list.
const char *const KSimpleStyle = "QComboBox::drop-down { width: 0px; border: none; }";
} // namespace

// --- TKVDoneEvent --------------------------------------------------------------------------------

void TKVDoneEvent::Set()
{
    // The flag is set under the lock, so a Wait that has just found it false cannot miss the
    // wake-up. wakeAll releases every waiter, but the first one to return clears the flag.
    QMutexLocker lock(&FLock);
    FSignalled = true;
    FCond.wakeAll();
}

bool TKVDoneEvent::Wait(int Milliseconds)
{
    QMutexLocker lock(&FLock);
    // The deadline is fixed once, so wake-ups inside the loop do not stretch the total wait:
    // Wait(500) woken early at 200 ms waits at most 300 ms more.
    const QDeadlineTimer deadline =
        Milliseconds < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Milliseconds);
    while (!FSignalled)
        if (!FCond.wait(&FLock, deadline)) break;
    // Reading and clearing together makes the event auto-reset. A Set that comes before Wait is
    // not lost: the flag stays true and Wait returns at once.
    const bool signalled = FSignalled;
    FSignalled = false;
    return signalled;
}

// --- TfGetText -----------------------------------------------------------------------------------

TfGetText::TfGetText(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("fGetText"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(444, 127);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(265, 95, 79, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(351, 95, 79, 25);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    cbText = new QComboBox(this);
    cbText->setObjectName(QStringLiteral("cbText"));
    cbText->setEditable(true);
    // With NoInsert, Enter never adds the typed text to the list; the history changes only through
    // KVAddTextHistory.
    cbText->setInsertPolicy(QComboBox::NoInsert);
    // A history line differing only in case must not replace what the user typed.
    if (cbText->completer()) cbText->completer()->setCaseSensitivity(Qt::CaseSensitive);
    cbText->setGeometry(16, 67, 413, 21);
    cbText->setStyleSheet(QString::fromLatin1(KSimpleStyle));

    lMessage = new TKVLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->SetAutoSize(false);
    lMessage->setGeometry(18, 8, 411, 53);
    lMessage->SetLayout(tlBottom);
    lMessage->SetLineSpace(2);
    lMessage->SetDropShadow(true);
    lMessage->SetDropShadowColor(QColor(128, 128, 128));

    // The language manager receives the form after every child has its object name.
    if (Korvabine::KZLang) Korvabine::KZLang->ApplyToForm(QStringLiteral("formGetText"), this);
}

TfGetText::~TfGetText()
{
    // A waiting worker must never be left hanging, also when the form goes without closing.
    if (FDoneEvent) FDoneEvent->Set();
}

void TfGetText::SetIsPassword(bool Value)
{
    // The early return keeps a second SetIsPassword(true) from stacking another line edit over the
    // first.
    if (FIsPassword == Value) return;
    FIsPassword = Value;
    if (Value) {
        // The password edit lies exactly over cbText, which is then hidden, so GetText, SetText
        // and the focus go to whichever of the two shows.
        FPasswordEdit = new QLineEdit(this);
        FPasswordEdit->setObjectName(QStringLiteral("FPasswordEdit"));
        FPasswordEdit->setGeometry(cbText->geometry());
        FPasswordEdit->setEchoMode(QLineEdit::Password);
        FPasswordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        FPasswordEdit->show();
    } else {
        // FPasswordEdit is reset so that SetPrompt and the destructor path no longer touch the
        // deleted edit.
        delete FPasswordEdit;
        FPasswordEdit = nullptr;
    }
    cbText->setVisible(!Value);
}

QString TfGetText::GetText() const
{
    // This relies on FPasswordEdit being non-null whenever FIsPassword is set, which SetIsPassword
    // keeps.
    return FIsPassword ? FPasswordEdit->text() : cbText->currentText();
}

void TfGetText::SetText(const QString &Value)
{
    if (FIsPassword)
        FPasswordEdit->setText(Value);
    else
        cbText->setEditText(Value);
}

void TfGetText::SetHistory(const QStringList &Items)
{
    // The typed text is saved first because addItems on an emptied combo makes the first item
    // current and would show it in place of the user's text.
    const QString text = cbText->currentText();
    cbText->clear();
    FDropDown = !Items.isEmpty();
    if (FDropDown) cbText->addItems(Items);
    cbText->setStyleSheet(FDropDown ? QString() : QString::fromLatin1(KSimpleStyle));
    cbText->setEditText(text);
}

void TfGetText::SetUpperCase(bool Value)
{
    if (Value && !FUpperCase) {
        // The form owns the validator, not the combo box; when switching off, it is detached
        // before it is destroyed, so the box never refers to a freed validator.
        FUpperCase = std::make_unique<TUpperCaseValidator>();
        cbText->setValidator(FUpperCase.get());
    } else if (!Value && FUpperCase) {
        cbText->setValidator(nullptr);
        FUpperCase.reset();
    }
}

void TfGetText::SetPrompt(const QString &Prompt)
{
    constexpr int margin = 8, gap = 6, buttonsGap = 7;
    // A long line is broken at its blanks, so the whole prompt shows in the box's width.
    const int room =
        lMessage->width() - (lMessage->DropShadow() ? std::abs(lMessage->DropShadowOffsetX()) : 0);
    lMessage->SetCaption(
        KVWrapMarkup(Prompt, room, [this](const QString &Line) { return lMessage->TextWidth(Line); }));
    // Example: a prompt measuring 34 high gives promptHeight 36 and editTop 8 + 36 + 6 = 50. A
    // 21-high box then ends at 70, buttonsTop is 78, and the form is 78 + 25 + 7 = 110 high. An
    // empty prompt puts the box at 12.
    const int promptHeight = Prompt.isEmpty() ? 0 : lMessage->TextRect().height() + 2; // 2: the shadow
    lMessage->setGeometry(lMessage->x(), margin, lMessage->width(), promptHeight);
    const int editTop = margin + (promptHeight > 0 ? promptHeight + gap : 4);
    QRect edit = cbText->geometry();
    edit.moveTop(editTop);
    cbText->setGeometry(edit);
    if (FPasswordEdit) FPasswordEdit->setGeometry(edit);
    const int buttonsTop = edit.bottom() + 1 + buttonsGap;
    for (QPushButton *b : {btnOK, btnCancel})
        b->move(b->x(), buttonsTop);
    setFixedSize(width(), buttonsTop + btnOK->height() + buttonsGap);
}

void TfGetText::ShowWithoutBlocking(const QString &Caption, const QString &Prompt, const QString &Text,
                                    bool CheckFileName, std::shared_ptr<TKVDoneEvent> Done)
{
    setWindowTitle(Caption);
    SetPrompt(Prompt);
    cbText->setEditText(Text);
    // Selecting everything lets the first keystroke replace the suggested text.
    cbText->lineEdit()->selectAll();
    // Unlike GetUserText, this path leaves the password, upper-case and history settings as they
    // are, and shows the form without modality, kept on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    FCheckFileName = CheckFileName;
    // Shared ownership keeps the event alive until both the form and the waiting worker have let
    // go, whichever is last.
    FDoneEvent = std::move(Done);
    show();
}

void TfGetText::btnOKClick()
{
    if (FCheckFileName) {
        // Also in password mode the name box is what is checked; callers never combine the two.
        const QString text = cbText->currentText();
        if (text.isEmpty() || Korvabine::KVHasInvalidFileNameChar(text)) {
            Korvabine::KVShowInvalidFileName(this);
            return;
        }
    }
    // FResult is set before close(), because close() ends in done(), which keeps 1 only when it is
    // already there.
    FResult = 1;
    close();
}

void TfGetText::btnCancelClick()
{
    // FResult stays at 2, so done() reports Cancel.
    close();
}

void TfGetText::done(int Result)
{
    // The code Qt passes is ignored; FResult alone decides, so exec() returns 1 or 2, and
    // GetUserText compares it with 1.
    Q_UNUSED(Result);
    // Every way out (OK, Cancel, Escape, the close box) comes through here.
    if (FResult != 1) FResult = 2;
    // The dialog is finished first, so the result is final before the worker wakes and reads
    // FResult.
    QDialog::done(FResult);
    if (FDoneEvent) FDoneEvent->Set();
}

void TfGetText::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The focus goes to whichever input is visible in the current mode.
    if (FIsPassword)
        FPasswordEdit->setFocus();
    else
        cbText->setFocus();
}

void TfGetText::keyPressEvent(QKeyEvent *Event)
{
    // Enter and Escape go through the buttons, so the file-name check runs, and accepting the
    // event keeps QDialog from handling the key a second time.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        btnOK->click();
        Event->accept();
    } else if (Event->key() == Qt::Key_Escape) {
        btnCancel->click();
        Event->accept();
    } else {
        QDialog::keyPressEvent(Event);
    }
}

// --- functions -----------------------------------------------------------------------------------

namespace Korvabine {
bool KVHasInvalidFileNameChar(const QString &Text)
{
    // An empty text holds no such character and gives false; btnOKClick rejects empty names on its
    // own.
    for (QChar c : Text)
        if (KVInvalidFileNameChars.contains(c)) return true;
    return false;
}

void KVShowInvalidFileName(QWidget *Owner)
{
    QMessageBox box(
        QMessageBox::NoIcon, QString(),
        KVLoadStr(
            QStringLiteral("MSG_INVALID_FILENAME"),
            QStringLiteral("A file name cannot contain any of following characters.\n   / : * ? \" < > | ")),
        QMessageBox::Ok, Owner);
    box.setObjectName(QStringLiteral("InvalidFileName"));
    box.exec();
}

void KVAddTextHistory(QStringList &History, const QString &Text)
{
    // Example: for {"Foo","Bar"} and "bar", the loop removes "Bar" and the result is
    // {"bar","Foo"}. "FOO" leaves the list untouched, and the first line keeps its old spelling.
    if (Text.isEmpty()) return;
    if (History.isEmpty()) {
        History.append(Text);
        return;
    }
    if (History.first().compare(Text, Qt::CaseInsensitive) == 0) return;
    for (qsizetype i = 0; i < History.size(); ++i)
        if (History.at(i).compare(Text, Qt::CaseInsensitive) == 0) {
            History.removeAt(i);
            // Only the first match is removed; a list built only through this function holds at
            // most one.
            break;
        }
    History.prepend(Text);
}

int GetUserText(QWidget *Owner, const QString &Caption, const QString &Prompt, QString &Text,
                QStringList *History, unsigned Flags)
{
    const bool password = Flags & GUT_PASSWORD;
    TfGetText form(Owner);
    // fGetText points at a stack object, so it is valid only while exec runs and is cleared right
    // after.
    fGetText = &form;
    form.SetIsPassword(password);
    form.FCheckFileName = Flags & GUT_FILENAME;
    form.SetUpperCase(Flags & GUT_UPPERCASE);
    form.setWindowTitle(Caption);
    form.SetPrompt(Prompt);
    // A password box has no list; history lines are never offered or recorded for it.
    form.SetHistory(History && !password ? *History : QStringList());
    // The text is set after SetIsPassword, so it lands in whichever box is shown.
    form.SetText(Text);
    if (Owner) {
        // A top-level owner is measured by its frame. A control inside a window has its origin
        // mapped to the screen. Example: an 800x600 frame at (100,100) with a 444x127 form puts
        // the form at (278,337).
        const QRect o = Owner->window() == Owner ? Owner->frameGeometry()
                                                 : QRect(Owner->mapToGlobal(QPoint(0, 0)), Owner->size());
        form.move(o.left() + o.width() / 2 - form.width() / 2, o.top() + o.height() / 2 - form.height() / 2);
    }
    const int result = form.exec();
    fGetText = nullptr;
    // Any other result returns 2 and leaves both Text and History untouched.
    if (result != 1) return 2;
    Text = form.GetText();
    if (History && !password) KVAddTextHistory(*History, Text);
    return 1;
}

int GetUserTextFromWorker(Nqelthreads::TQELThread *Thread, QWidget *Owner, const QString &Caption,
                          const QString &Prompt, QString &Text, bool CheckFileName)
{
    auto done = std::make_shared<TKVDoneEvent>();
    // The QPointer turns null if the form is deleted while the worker waits, so the second call
    // then leaves the result at 2 and touches no freed form.
    QPointer<TfGetText> form;
    // Widgets may only be made and shown on the interface thread, so both hops go through
    // SyncFunction.
    Thread->SyncFunction([&](Nqelthreads::TQELThread *, void *) {
        form = new TfGetText(Owner); // owned by Owner; deleted below
        form->ShowWithoutBlocking(Caption, Prompt, Text, CheckFileName, done);
    });
    // This waits without a time limit; the wake-up comes from done(), or from the destructor when
    // the form goes without closing.
    done->Wait();
    int result = 2;
    // The result and the text are read, and the form is deleted, on the interface thread before
    // the worker returns its answer.
    Thread->SyncFunction([&](Nqelthreads::TQELThread *, void *) {
        if (!form) return;
        result = form->FResult;
        if (result == 1) Text = form->GetText();
        delete form.data();
    });
    return result;
}
} // namespace Korvabine
