/*
 * Edits a working copy of the caller's site list and copies it back only when OK is pressed. Row i
 * of the list box is always the site at index i of FWorkSites, since add and delete change both
 * together. FShownSite is the site whose values the edit fields hold. Before the selection moves
 * or the list is saved, UpdateSite writes the fields back into that site and validates them.
 * FSelecting keeps row changes made by the code from running lbSitesClick a second time.
 */
#include "remote/formFTPSiteManager.h"

#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "shell/KVTextUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace Korvabine;

namespace Korvabine {
QString FTPSiteCheckText(const QString &Key)
{
    // Only the bad-name key gets the "]" text; any other key gets the line-break text.
    if (Key == QLatin1String("FTPSITE_BADNAME"))
        return KVLoadStr(Key, QStringLiteral("A site name cannot hold \"]\"."));
    return KVLoadStr(Key, QStringLiteral("Site values cannot hold line breaks."));
}
} // namespace Korvabine

TfFTPSiteManager::TfFTPSiteManager(QWidget *Owner)
    : QDialog(Owner), FWorkSites(std::make_unique<TKVFTPManager>())
{
    setObjectName(QStringLiteral("formFTPSiteManager"));
    setWindowTitle(QStringLiteral("FTP Site Manager"));
    setFixedSize(472, 297);
    lbSites = new QListWidget(this);
    lbSites->setObjectName(QStringLiteral("lbSites"));
    lbSites->setGeometry(10, 10, 170, 242);
    int y = 10;
    // Each call lays out one label and edit pair at the current y and moves y down 27 pixels for
    // the next row.
    const auto row = [this, &y](const char *LabelName, const char *Caption, const char *EditName, int Width,
                                QLabel *&Label) {
        Label = new QLabel(QString::fromLatin1(Caption), this);
        Label->setObjectName(QString::fromLatin1(LabelName));
        Label->setGeometry(192, y + 4, 92, 16);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(EditName));
        edit->setGeometry(286, y, Width, 24);
        Label->setBuddy(edit);
        y += 27;
        return edit;
    };
    eName = row("lName", "Site &Name:", "eName", 176, lName);
    eHost = row("lHost", "Address(&L):", "eHost", 176, lHost);
    eUser = row("lUser", "&User:", "eUser", 176, lUser);
    ePassword = row("lPassword", "Pass&word:", "ePassword", 176, lPassword);
    ePassword->setEchoMode(QLineEdit::Password);
    eRemoteDir = row("lRemoteDir", "&Remote Dir:", "eRemoteDir", 176, lRemoteDir);
    ePort = row("lPort", "&Port:", "ePort", 56, lPort);
    ePort->setAlignment(Qt::AlignCenter);
    ePort->setText(QStringLiteral("21"));
    lServerType = new QLabel(QStringLiteral("&Server Type:"), this);
    lServerType->setObjectName(QStringLiteral("lServerType"));
    lServerType->setGeometry(192, y + 4, 92, 16);
    cbServerType = new QComboBox(this);
    cbServerType->setObjectName(QStringLiteral("cbServerType"));
    cbServerType->addItems({QStringLiteral("FTP"), QStringLiteral("SFTP")});
    cbServerType->setGeometry(286, y, 90, 24);
    lServerType->setBuddy(cbServerType);
    chkPassive = new QCheckBox(QStringLiteral("Passi&ve Mode"), this);
    chkPassive->setObjectName(QStringLiteral("chkPassive"));
    chkPassive->setGeometry(192, y + 30, 180, 18);
    lPasswordNotice = new QLabel(this);
    lPasswordNotice->setObjectName(QStringLiteral("lPasswordNotice"));
    lPasswordNotice->setGeometry(192, y + 50, 270, 38);
    lPasswordNotice->setWordWrap(true);
    lPasswordNotice->setStyleSheet(QStringLiteral("color: rgb(192, 64, 0);"));
    lPasswordNotice->setText(KVLoadStr(QStringLiteral("FTPSITE_NOKEYRING"),
                                       QStringLiteral("No desktop keyring: passwords are not saved; "
                                                      "they are asked for when connecting.")));
    lPasswordNotice->hide();

    const auto button = [this](const char *Name, const char *Caption, int X) {
        auto *b = new QPushButton(QString::fromLatin1(Caption), this);
        b->setObjectName(QString::fromLatin1(Name));
        b->setGeometry(X, 262, 80, 26);
        return b;
    };
    btnAdd = button("btnAdd", "&Add", 10);
    btnDelete = button("btnDelete", "&Delete", 96);
    btnOk = button("btnOk", "OK", 296);
    btnOk->setDefault(true);
    btnCancel = button("btnCancel", "Cancel", 382);

    connect(lbSites, &QListWidget::currentRowChanged, this, [this] {
        // Row changes made by SelectRow or takeItem are skipped here; those callers run
        // lbSitesClick themselves when needed.
        if (!FSelecting) lbSitesClick();
    });
    // activated fires only on a user choice, so loading a site's type in lbSitesClick does not
    // reset its port.
    connect(cbServerType, &QComboBox::activated, this, &TfFTPSiteManager::cbServerTypeChange);
    connect(btnAdd, &QPushButton::clicked, this, &TfFTPSiteManager::btnAddClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfFTPSiteManager::btnDeleteClick);
    connect(btnOk, &QPushButton::clicked, this, &TfFTPSiteManager::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    if (KZLang) KZLang->ApplyToForm(QStringLiteral("formFTPSiteManager"), this);
}

TfFTPSiteManager::~TfFTPSiteManager() = default;

bool TfFTPSiteManager::Execute(QWidget *Owner, TKVFTPManager &Sites)
{
    TfFTPSiteManager dialog(Owner);
    return dialog.Execute(Sites);
}

bool TfFTPSiteManager::Execute(TKVFTPManager &Sites)
{
    Prepare(Sites);
    return exec() == 1;
}

void TfFTPSiteManager::Prepare(TKVFTPManager &Sites)
{
    // With no site shown, the first lbSitesClick has nothing to save; UpdateSite(-1) returns false
    // without a message.
    FShownSite = -1;
    FCallerSites = &Sites;
    // The caller's list is not touched until btnOkClick copies the working list back.
    AssignFTPSites(*FWorkSites, Sites);
    // The working copy shares the caller's password store so FetchPassword can read passwords for
    // it.
    FWorkSites->PasswordStore = Sites.PasswordStore;
    FSelecting = true;
    lbSites->clear();
    for (int i = 0; i < FWorkSites->GetCount(); ++i)
        lbSites->addItem(FWorkSites->GetSites(i)->Name);
    FSelecting = false;
    lPasswordNotice->setVisible(!Sites.PasswordStore || Sites.PasswordsNotStored());
    if (lbSites->count() > 0) {
        SelectRow(0);
        lbSitesClick();
    }
}

void TfFTPSiteManager::SelectRow(int Row)
{
    FSelecting = true;
    lbSites->setCurrentRow(Row);
    FSelecting = false;
}

void TfFTPSiteManager::lbSitesClick()
{
    // The fields are saved into the site they came from before another is shown. When that fails,
    // the selection is put back on that site's row, so the row read next is the old one.
    if (!UpdateSite(FShownSite) && FShownSite >= 0 && FShownSite < lbSites->count()) SelectRow(FShownSite);
    FShownSite = lbSites->currentRow();
    if (FShownSite < 0) {
        for (QLineEdit *edit : {eName, eHost, eUser, ePassword, eRemoteDir, ePort})
            edit->clear();
        chkPassive->setChecked(true);
        cbServerType->setCurrentIndex(0);
        return;
    }
    // The password is read from the store when its site is first shown.
    if (FWorkSites->FetchPassword(FShownSite) == TKVPasswordResult::Unavailable)
        lPasswordNotice->setVisible(true);
    const TKVFTPSiteInfo &site = *FWorkSites->GetSites(FShownSite);
    eName->setText(site.Name);
    eHost->setText(site.Host);
    eUser->setText(site.UserName);
    ePassword->setText(site.Password);
    eRemoteDir->setText(site.RemoteDir);
    ePort->setText(QString::number(site.Port));
    chkPassive->setChecked(site.Passive);
    cbServerType->setCurrentIndex(site.ServerType.toLower() == QLatin1String("sftp") ? 1 : 0);
}

bool TfFTPSiteManager::UpdateSite(int I)
{
    // Out-of-range indexes, including -1 for no site shown, fail silently, unlike the checks
    // below, which tell the user.
    if (I < 0 || I >= lbSites->count() || I >= FWorkSites->GetCount()) return false;
    if (eName->text().isEmpty() || eHost->text().isEmpty()) {
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("FTPSITE_INVALIDINFO"),
                               QStringLiteral("Site name or address is empty.")),
                     MB_ICONINFORMATION);
        return false;
    }
    QString complaint = KVFTPSite::CheckName(eName->text());
    // The name is checked first, then host, user and remote dir in that order; only the first
    // complaint is shown.
    for (QLineEdit *edit : {eHost, eUser, eRemoteDir})
        if (complaint.isEmpty()) complaint = KVFTPSite::CheckValue(edit->text());
    if (!complaint.isEmpty()) {
        KVMessageBox(windowTitle(), QString(), FTPSiteCheckText(complaint), MB_ICONINFORMATION);
        return false;
    }
    TKVFTPSiteInfo &site = *FWorkSites->GetSites(I);
    site.Name = eName->text();
    site.Host = eHost->text();
    site.UserName = eUser->text();
    // A password the store could not give stays there unless the user types another.
    if (ePassword->text() != site.Password) {
        site.Password = ePassword->text();
        site.PasswordUnread = false;
    }
    site.RemoteDir = eRemoteDir->text();
    // A port text that is not a number gives 21.
    site.Port = WStrToIntDef(ePort->text(), 21);
    site.Passive = chkPassive->isChecked();
    site.ServerType = cbServerType->currentIndex() == 1 ? QStringLiteral("SFTP") : QStringLiteral("FTP");
    return true;
}

void TfFTPSiteManager::btnAddClick()
{
    // The shown site is saved first; when its fields are invalid, nothing is added.
    if (FShownSite != -1 && !UpdateSite(FShownSite)) return;
    QString name;
    if (GetUserText(this, windowTitle(),
                    KVLoadStr(QStringLiteral("FTPSITE_ADD"), QStringLiteral("Type a FTP site name.")), name,
                    nullptr, 0) != 1 ||
        name.isEmpty())
        return;
    const QString complaint = KVFTPSite::CheckName(name);
    if (!complaint.isEmpty()) {
        KVMessageBox(windowTitle(), QString(), FTPSiteCheckText(complaint), MB_ICONINFORMATION);
        return;
    }
    if (FWorkSites->IndexOfName(name) >= 0) {
        KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("FTPSITE_EXISTS"),
                               QStringLiteral("A site has same name already exists.")),
                     MB_ICONINFORMATION);
        return;
    }
    auto site = std::make_unique<TKVFTPSiteInfo>();
    site->Name = name;
    site->Passive = true;
    site->Port = 21;
    site->ServerType = QStringLiteral("FTP");
    // The site is appended to both the working list and the list box, so its row and its index
    // stay equal.
    FWorkSites->Add(std::move(site));
    lbSites->addItem(name);
    SelectRow(lbSites->count() - 1);
    // UpdateSite runs again here on the already-saved site, and the new empty site is then loaded
    // into the fields.
    lbSitesClick();
    eHost->setFocus();
}

void TfFTPSiteManager::btnDeleteClick()
{
    const int row = lbSites->currentRow();
    if (row < 0) return;
    if (KVMessageBox(windowTitle(), QString(),
                     KVLoadStr(QStringLiteral("FTPSITE_DELCONFIRM"),
                               QStringLiteral("Are you sure you want to delete a selected site?")),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Removed from the working list and the list box together, so later rows still match their
    // indexes.
    FWorkSites->Delete(row);
    FSelecting = true;
    delete lbSites->takeItem(row);
    FSelecting = false;
    // The fields still hold the deleted site: they belong to no site now.
    FShownSite = -1;
    // The row that moved up is selected, or the last row when the deleted one was last; -1 when
    // the list is now empty.
    const int next = row < lbSites->count() ? row : lbSites->count() - 1;
    SelectRow(next);
    if (next >= 0) lbSitesClick();
}

void TfFTPSiteManager::btnOkClick()
{
    const int row = lbSites->currentRow();
    // The current fields are saved first; when invalid, the dialog stays open and the caller's
    // list is unchanged.
    if (row >= 0 && !UpdateSite(row)) return;
    AssignFTPSites(*FCallerSites, *FWorkSites);
    done(1);
}

void TfFTPSiteManager::cbServerTypeChange(int Index)
{
    // Picking a type replaces any port in the box with that protocol's default.
    ePort->setText(Index == 1 ? QStringLiteral("22") : QStringLiteral("21"));
}
