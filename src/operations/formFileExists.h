#pragma once
// The question asked when an incoming file or folder meets an existing one of the same name: both
// sides with folder, size, time and icon, the newer side in colour, and the answer buttons. The
// answer is a set of TKVExistsAnswer bits; closing the dialog without a button answers eaCancel.

#include "operations/KVExistsRules.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TKVLabel;
class TKVPaintPanel;

class TfFileExists : public QDialog
{
    Q_OBJECT
public:
    explicit TfFileExists(QWidget *Owner = nullptr);

    // Existing is the target, Incoming the source; a Size of -1 is looked up.
    void Init(const Korvabine::TfeFileInfo *Existing, const Korvabine::TfeFileInfo *Incoming);
    void Init(const QString &Existing, const QString &Incoming);
    void UpdateCaptions();

    Korvabine::TfeFileInfo FOrgInfo;
    Korvabine::TfeFileInfo FNewInfo;
    int FAnswer = 0;

    QLabel *lMsg;
    QLabel *lFileName;
    TKVPaintPanel *Panel1;
    QLabel *lOrgTitle;
    QLabel *imgOrg;
    QLabel *lOrgDir;
    TKVLabel *lOrgFile;
    QFrame *Bevel1;
    QLabel *lNewTitle;
    QLabel *imgNew;
    QLabel *lNewDir;
    TKVLabel *lNewFile;
    QPushButton *btnResume;
    QPushButton *btnOverwrite;
    QPushButton *btnSkip;
    QPushButton *btnOverNewer;
    QPushButton *btnReplace;
    QPushButton *btnRename;
    QPushButton *btnAbort;
    QCheckBox *chkApplyAll;

protected:
    void closeEvent(QCloseEvent *Event) override;
    void reject() override;

private:
    void bBtnClick(QPushButton *Button);
    void btnAbortClick();
    QPushButton *AnswerButton(const QString &Name, const QString &Caption, int Tag, int Y);
    // Widens the dialog so that info lines InfoWidth wide fit; never below its own size.
    void FitWidth(int InfoWidth);
};

namespace Korvabine {
struct TKVAskRequest;
struct TKVAskAnswer;
// Runs the dialog for a conflict request (Source incoming, Target existing; Data "folder",
// "rename" false to disable Rename, "resume" to offer Resume, "incomingSize" and "incomingTime"
// (a file time) when the incoming side is not a local path). Interface thread.
TKVAskAnswer KVAskFileExists(QWidget *Owner, const TKVAskRequest &Request);
} // namespace Korvabine
