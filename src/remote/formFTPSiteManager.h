#pragma once
// The site manager: edits a working copy of the site list; only OK copies it back into the
// caller's list.

#include "remote/KVFTPSite.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfFTPSiteManager : public QDialog
{
    Q_OBJECT
public:
    explicit TfFTPSiteManager(QWidget *Owner = nullptr);
    ~TfFTPSiteManager() override;

    // Runs the dialog over Sites; true after OK, Sites then holds the edited sites.
    static bool Execute(QWidget *Owner, TKVFTPManager &Sites);
    // The same on this form: Prepare, then modal.
    bool Execute(TKVFTPManager &Sites);
    // Copies the list in and shows its first site; Execute does this before showing the form.
    void Prepare(TKVFTPManager &Sites);
    // Writes the fields into working site I; false (with a message when the fields are at
    // fault) when nothing was written.
    bool UpdateSite(int I);

    void lbSitesClick();
    void btnAddClick();
    void btnDeleteClick();
    void btnOkClick();
    void cbServerTypeChange(int Index);

    const TKVFTPManager &WorkSites() const { return *FWorkSites; }
    int ShownSite() const { return FShownSite; }

    QListWidget *lbSites;
    QLabel *lName;
    QLineEdit *eName;
    QLabel *lHost;
    QLineEdit *eHost;
    QLabel *lUser;
    QLineEdit *eUser;
    QLabel *lPassword;
    QLineEdit *ePassword;
    QLabel *lRemoteDir;
    QLineEdit *eRemoteDir;
    QLabel *lPort;
    QLineEdit *ePort;
    QLabel *lServerType;
    QComboBox *cbServerType;
    QCheckBox *chkPassive;
    QLabel *lPasswordNotice; // shown when passwords cannot be kept in a keyring
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnOk;
    QPushButton *btnCancel;

private:
    void SelectRow(int Row);

    std::unique_ptr<TKVFTPManager> FWorkSites;
    TKVFTPManager *FCallerSites = nullptr;
    int FShownSite = -1;
    bool FSelecting = false; // the row is being set from code, not by the user
};

namespace Korvabine {
// The message for a complaint of KVFTPSite::CheckName or CheckValue.
QString FTPSiteCheckText(const QString &Key);
} // namespace Korvabine
