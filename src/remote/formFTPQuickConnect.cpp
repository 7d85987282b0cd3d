/*
 * Builds a one-off connection form and turns its fields into a TKVFTPSiteInfo for the caller.
 * Typing in the address box runs it through the optional ReadAddress callback. When the address
 * names a port, the port box shows that port and is locked. Otherwise it shows the user's typed
 * port, or the default for the named protocol. Connect validates the address, the user and, when
 * the target joins the site list, the name. Only then does it close with 1, and Execute reads the
 * record only after that answer.
 */
#include "remote/formFTPQuickConnect.h"

#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "remote/formFTPSiteManager.h"
#include "shell/KVTextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Korvabine;

TfFTPQuickConnect::TfFTPQuickConnect(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("formFTPQuickConnect"));
    setWindowTitle(QStringLiteral("FTP Quick Connection"));
    setFixedSize(424, 164);
    const auto label = [this](const char *Name, const char *Caption, QRect Geometry) {
        auto *l = new QLabel(QString::fromLatin1(Caption), this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setGeometry(Geometry);
        return l;
    };
    const auto edit = [this](const char *Name, QRect Geometry) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(Name));
        e->setGeometry(Geometry);
        return e;
    };
    lURL = label("lURL", "A&ddress:", {14, 16, 74, 16});
    cbHost = new QComboBox(this);
    cbHost->setObjectName(QStringLiteral("cbHost"));
    cbHost->setEditable(true);
    cbHost->setGeometry(92, 12, 318, 24);
    lURL->setBuddy(cbHost);
    lUser = label("lUser", "&User:", {14, 48, 74, 16});
    eUser = edit("eUser", {92, 44, 130, 24});
    lUser->setBuddy(eUser);
    lPassword = label("lPassword", "Pass&word:", {232, 48, 72, 16});
    ePassword = edit("ePassword", {306, 44, 104, 24});
    ePassword->setEchoMode(QLineEdit::Password);
    lPassword->setBuddy(ePassword);
    lPort = label("lPort", "&Port:", {14, 80, 74, 16});
    ePort = edit("ePort", {92, 76, 56, 24});
    ePort->setAlignment(Qt::AlignCenter);
    ePort->setText(QStringLiteral("21"));
    lPort->setBuddy(ePort);
    chkPassive = new QCheckBox(QStringLiteral("Pa&ssive Mode"), this);
    chkPassive->setObjectName(QStringLiteral("chkPassive"));
    chkPassive->setGeometry(164, 79, 200, 18);
    chkPassive->setChecked(true);
    chkAddToSites = new QCheckBox(QStringLiteral("&Add to the FTP site list"), this);
    chkAddToSites->setObjectName(QStringLiteral("chkAddToSites"));
    chkAddToSites->setGeometry(14, 130, 226, 18);
    btnOk = new QPushButton(QStringLiteral("&Connect"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(248, 126, 78, 26);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(332, 126, 78, 26);
    connect(cbHost, &QComboBox::editTextChanged, this, &TfFTPQuickConnect::cbHostChange);
    connect(ePort, &QLineEdit::textEdited, this,
            [this](const QString &Text) { FTypedPort = Text.trimmed(); });
    connect(btnOk, &QPushButton::clicked, this, &TfFTPQuickConnect::btnOkClick);
    // A result of 2 is anything but 1, so Execute returns null.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFTPQuickConnect"), this);
}

std::unique_ptr<TKVFTPSiteInfo> TfFTPQuickConnect::Execute(QWidget *Owner, const QString &Address,
                                                           bool &AddToSites,
                                                           const TKVAddressPortReader &ReadAddress)
{
    TfFTPQuickConnect dialog(Owner);
    dialog.ReadAddress = ReadAddress;
    dialog.cbHost->setEditText(Address);
    // Cleared first so that a cancelled dialog leaves it false.
    AddToSites = false;
    if (dialog.exec() != 1) return nullptr;
    auto site = dialog.GetSiteInfo();
    AddToSites = dialog.chkAddToSites->isChecked();
    // The site list entry is named after the address text as typed.
    if (AddToSites) site->Name = site->Host;
    return site;
}

std::unique_ptr<TKVFTPSiteInfo> TfFTPQuickConnect::GetSiteInfo() const
{
    auto site = std::make_unique<TKVFTPSiteInfo>();
    site->Host = cbHost->currentText();
    // A port text that is not a number, including an empty one, falls back to 21.
    site->Port = WStrToIntDef(ePort->text(), 21);
    site->UserName = eUser->text();
    site->Password = ePassword->text();
    site->Passive = chkPassive->isChecked();
    const TKVAddressPort address = ReadAddress ? ReadAddress(site->Host) : TKVAddressPort();
    if (address.Scheme ? address.Sftp : site->Port == 22) site->ServerType = QStringLiteral("SFTP");
    return site;
}

void TfFTPQuickConnect::cbHostChange(const QString &Text)
{
    if (!ReadAddress) return;
    const TKVAddressPort address = ReadAddress(Text);
    // A port named in the address wins, and the box is disabled so it cannot disagree with the one
    // actually used.
    if (address.Port > 0) {
        ePort->setText(QString::number(address.Port));
        ePort->setEnabled(false);
        return;
    }
    ePort->setEnabled(true);
    // textEdited fires only on user input, so these setText calls never overwrite FTypedPort.
    // Clearing the box empties it, and the default port returns.
    if (!FTypedPort.isEmpty())
        ePort->setText(FTypedPort);
    else
        ePort->setText(address.Sftp ? QStringLiteral("22") : QStringLiteral("21"));
}

void TfFTPQuickConnect::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // When the address is already filled in, the user name is the next thing to type.
    if (!cbHost->currentText().isEmpty()) eUser->setFocus();
}

void TfFTPQuickConnect::btnOkClick()
{
    // A line break has no place in an address or a user name, and would split the site file's
    // lines when the target joins the site list, whose names cannot hold "]" either.
    QString key = KVFTPSite::CheckValue(cbHost->currentText());
    // Checks run in order and the first complaint wins: address, then user, then (only when adding
    // to the list) the address as a site name.
    if (key.isEmpty()) key = KVFTPSite::CheckValue(eUser->text());
    if (key.isEmpty() && chkAddToSites->isChecked()) key = KVFTPSite::CheckName(cbHost->currentText());
    if (!key.isEmpty()) {
        KVMessageBox(windowTitle(), QString(), FTPSiteCheckText(key), MB_ICONINFORMATION);
        // The dialog stays open so the user can correct the field.
        return;
    }
    done(1);
}
