#pragma once
// The one-off connection dialog: address, user, password, port, passive mode, and whether the
// target joins the site list. The caller reads the record it describes after Connect.

#include "remote/KVFTPSite.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfFTPQuickConnect : public QDialog
{
    Q_OBJECT
public:
    explicit TfFTPQuickConnect(QWidget *Owner = nullptr);

    // Runs the dialog over Owner with Address filled in. On Connect: the record to connect with
    // (named after its address when it is to join the site list, AddToSites then set); else null.
    static std::unique_ptr<TKVFTPSiteInfo> Execute(QWidget *Owner, const QString &Address, bool &AddToSites);

    // The record the fields describe: a port text that is no number gives 21, port 22 is SFTP.
    std::unique_ptr<TKVFTPSiteInfo> GetSiteInfo() const;

    QLabel *lURL;
    QLabel *lUser;
    QLabel *lPassword;
    QLabel *lPort;
    QComboBox *cbHost;
    QLineEdit *eUser;
    QLineEdit *ePassword;
    QLineEdit *ePort;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QCheckBox *chkAddToSites;
    QCheckBox *chkPassive;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void btnOkClick();
};
