#pragma once
// The one-off connection dialog: address, user, password, port, passive mode, and whether the
// target joins the site list. The caller reads the record it describes after Connect.

#include "remote/KVFTPSite.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What an address says of the port it is reached on: the port it names (0: none, or none that
// can be used), whether it asks for SFTP, and whether a scheme ("ftp://", "sftp://") says so.
struct TKVAddressPort
{
    int Port = 0;
    bool Sftp = false;
    bool Scheme = false;
};
using TKVAddressPortReader = std::function<TKVAddressPort(const QString &Address)>;

class TfFTPQuickConnect : public QDialog
{
    Q_OBJECT
public:
    explicit TfFTPQuickConnect(QWidget *Owner = nullptr);

    // Runs the dialog over Owner with Address filled in. On Connect: the record to connect with
    // (named after its address when it is to join the site list, AddToSites then set); else null.
    // ReadAddress, when given, lets the port box show the port the address will be reached on.
    static std::unique_ptr<TKVFTPSiteInfo> Execute(QWidget *Owner, const QString &Address, bool &AddToSites,
                                                   const TKVAddressPortReader &ReadAddress = {});

    // Reads the address box as the connection will: a port it names is the one used, so the port
    // box shows it and cannot say another; without one, until the user types a port, the box
    // shows the port of the protocol the address names (SFTP 22, else FTP 21).
    TKVAddressPortReader ReadAddress;

    // The record the fields describe: a port text that is no number gives 21. A scheme names the
    // protocol whatever the port; without one, port 22 is SFTP.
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
    void cbHostChange(const QString &Text);

    QString FTypedPort; // the port the user typed; empty: the box follows the address
};
