#pragma once
// The one-line input box: a prompt, an edit box with an optional drop-down history, OK and
// Cancel, with a file-name check, a hidden password box and upper-case input. It runs modally
// through Korvabine::GetUserText, or without blocking for a worker that waits on its answer.

#include <QDialog>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QValidator;
class TKVLabel;

namespace Nqelthreads {
class TQELThread;
}

// An auto-reset event a worker waits on while the interface thread shows a form.
class TKVDoneEvent
{
public:
    void Set();
    // False when the time ran out first; a negative time waits for ever.
    bool Wait(int Milliseconds = -1);

private:
    QMutex FLock;
    QWaitCondition FCond;
    bool FSignalled = false;
};

class TfGetText : public QDialog
{
    Q_OBJECT
public:
    explicit TfGetText(QWidget *Owner = nullptr);
    ~TfGetText() override;

    void SetIsPassword(bool Value);
    bool IsPassword() const { return FIsPassword; }
    QString GetText() const;
    void SetText(const QString &Value);
    // Items given: a drop-down list of them; none: a plain edit box.
    void SetHistory(const QStringList &Items);
    bool IsDropDown() const { return FDropDown; }
    void SetUpperCase(bool Value);
    // Shows Prompt above the box, its long lines broken to the box's width; the form is as tall as
    // the prompt needs, with no empty band.
    void SetPrompt(const QString &Prompt);

    // Shows the form and returns at once; Done is set when it closes (or is destroyed).
    void ShowWithoutBlocking(const QString &Caption, const QString &Prompt, const QString &Text,
                             bool CheckFileName, std::shared_ptr<TKVDoneEvent> Done);

    int FResult = 2; // 1 OK, 2 Cancel
    bool FCheckFileName = false;

    QPushButton *btnOK;
    QPushButton *btnCancel;
    QComboBox *cbText;
    TKVLabel *lMessage;
    QLineEdit *FPasswordEdit = nullptr;

public slots:
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void btnOKClick();
    void btnCancelClick();

    bool FIsPassword = false;
    bool FDropDown = false;
    std::unique_ptr<QValidator> FUpperCase;
    std::shared_ptr<TKVDoneEvent> FDoneEvent;
};

// The form of the last (or running) GetUserText call; null outside one.
inline TfGetText *fGetText = nullptr;

namespace Korvabine {
constexpr unsigned GUT_FILENAME = 1;  // OK takes only a valid file name
constexpr unsigned GUT_PASSWORD = 2;  // hidden input; never written to the history
constexpr unsigned GUT_UPPERCASE = 4; // typed letters become capitals

// The characters no file name may hold.
inline const QString KVInvalidFileNameChars = QStringLiteral("\\/:*?\"<>|");
bool KVHasInvalidFileNameChar(const QString &Text);
// Tells the user which characters a file name cannot hold (a modal box over Owner).
void KVShowInvalidFileName(QWidget *Owner);
// Puts Text at the top of History: a line equal to it (without regard to case) is moved up;
// a text equal to the first line leaves the list alone. Empty texts are not recorded.
void KVAddTextHistory(QStringList &History, const QString &Text);

// Asks for one line. Returns 1 when confirmed (Text then holds the answer, History is updated)
// and 2 otherwise (both untouched). History may be null.
int GetUserText(QWidget *Owner, const QString &Caption, const QString &Prompt, QString &Text,
                QStringList *History, unsigned Flags);
// The same question asked from a worker thread: the form is made, shown and read on the interface
// thread through Thread's synchronised calls, while the worker waits for it to close. The form
// does not block the interface thread. Returns 1 or 2 as GetUserText does.
int GetUserTextFromWorker(Nqelthreads::TQELThread *Thread, QWidget *Owner, const QString &Caption,
                          const QString &Prompt, QString &Text, bool CheckFileName);
} // namespace Korvabine
