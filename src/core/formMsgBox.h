#pragma once
// The program's own message box (title strip, icon, bold summary, tagged text, one to three
// buttons) and the error box. Both take and answer the classic message-box values, so callers
// use them exactly like a system message box. Interface thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QLabel;
class QPushButton;
class QScrollArea;
class TKVLabel;
class TKVPaintPanel;

// Style flags: the button set is style & 0x0F, the icon style & 0xF0.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answer codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCONTINUE = 11;

// Modal results of the buttons (the Continue button has its own, answered as IDCONTINUE).
constexpr int mrContinue = 14;

// One button of a set: hidden when Caption is empty.
struct TKVMsgBoxButton
{
    QString Key;     // language key of the caption
    QString Default; // English caption
    int ModalResult = 0;
};

// The buttons of a style, left (btn3) to right (btn1), and which of them Enter and Escape press
// (3, 2 or 1 for btn3, btn2, btn1; 0 for none).
struct TKVMsgBoxButtons
{
    TKVMsgBoxButton Btn3, Btn2, Btn1;
    int DefaultButton = 0;
    int CancelButton = 0;
};
TKVMsgBoxButtons KVMsgBoxButtons(unsigned Style);
// The answer code of a modal result; anything unknown (the close box) answers IDCANCEL.
int KVMsgBoxAnswer(int ModalResult);

class TfMsgBox : public QDialog
{
    Q_OBJECT
public:
    explicit TfMsgBox(QWidget *Owner = nullptr);

    // Sets the box up for the four arguments, runs it modally and answers the code.
    int Execute(const QString &Title, const QString &Summary, const QString &Text, unsigned Style);
    // The set-up alone, for callers that show the box themselves.
    void Prepare(const QString &Title, const QString &Summary, const QString &Text, unsigned Style);

    TKVPaintPanel *pTitle;
    TKVLabel *lTitle;
    TKVLabel *lSummary;
    QPushButton *btn3;
    QPushButton *btn2;
    QPushButton *btn1;
    QLabel *Image1;
    TKVLabel *lText;
    // The summary and the text as the caller gave them; lSummary and lText show them broken into
    // lines that fit the screen.
    QString Summary() const { return FSummary; }
    QString Text() const { return FText; }

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void reject() override;

private:
    void SetButton(QPushButton *Button, const TKVMsgBoxButton &Def);
    QPushButton *ButtonOf(int Number) const;
    void PlaceButtons();
    // Text broken so that Label, where it stands, fits a box BoxWidth wide.
    QString WrapToWidth(TKVLabel *Label, const QString &Text, int BoxWidth) const;
    // Puts lText in a scroll area Height high at its place, the text broken beside the scroll bar.
    void ScrollText(const QString &Text, int BoxWidth, int Height);

    QPushButton *FCancelButton = nullptr;
    QScrollArea *FTextScroll = nullptr;
    QString FSummary;
    QString FText;
};

namespace Korvabine {
// The program's message box over the active window; an empty title shows "korvabine".
int KVMessageBox(const QString &Title, const QString &Summary, const QString &Text, unsigned Style);
// The same box centred over Owner's window, whichever window is active (none while a connection
// is being made).
int KVMessageBoxOver(QWidget *Owner, const QString &Title, const QString &Summary, const QString &Text,
                     unsigned Style);
// Puts a parentless box on Owner's screen (the primary screen without one), so that Prepare sizes it
// for the screen it is shown on; for callers that show a TfMsgBox themselves.
void KVBoxOnScreenOf(QWidget *Window, QWidget *Owner);
// Centres a parentless box over Owner's window (the screen without one) and keeps it above that
// window, as KVMessageBoxOver does; for callers that show a TfMsgBox themselves.
void KVPlaceOver(QWidget *Window, QWidget *Owner);
// The text the error box shows for an error code, with the continue question when Ask is set.
QString ErrorMessageText(quint32 Code, bool Ask);
// The error box: the text of the code under Caption (or "korvabine Error"); with Ask, Yes and No.
// A Subject (what failed, naming the entry) is the first line. True for OK or Yes.
bool ErrorMessage(quint32 Code, const QString &Caption, bool Ask, const QString &Subject = QString());
// The box that tells a program could not be started, naming it as given.
void NotStartedMessage(const QString &Program);
// The box that tells no application could be started to open the files, named by their last part.
void NoApplicationMessage(const QStringList &Files);
// After a failed open of each of Paths: programs are told they did not start, the rest that no
// application could open them.
void OpenFailedMessage(const QStringList &Paths);
// Refuses to make anything in Folder where it is a Trash or one of its own folders, or lies in a
// trashed folder: the box says why, over Owner. True when refused.
bool KVRefuseEntryInTrash(QWidget *Owner, const QString &Folder);
// Refuses to rename Paths where one is an item of a Trash, a Trash, one of its own folders or a
// record: the box says why, over Owner. True when refused.
bool KVRefuseRenameInTrash(QWidget *Owner, const QStringList &Paths);
// Refuses to move Paths where one is a Trash, one of its own folders or a record: the box says why,
// over Owner. True when refused.
bool KVRefuseMoveFromTrash(QWidget *Owner, const QStringList &Paths);
// Refuses to delete Paths for good where one is a Trash's "info" folder or a record in it: the box
// says why, over Owner. True when refused.
bool KVRefuseDeleteInTrash(QWidget *Owner, const QStringList &Paths);
} // namespace Korvabine
