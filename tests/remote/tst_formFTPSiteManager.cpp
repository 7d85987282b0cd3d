// The site manager on its working copy (adding, deleting, refusing bad fields, OK and Cancel) and
// the quick-connect record.

#include "controls/KVLabel.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/formFTPSiteManager.h"
#include "support/KVTestModal.h"
#include "support/KVTestPasswordStore.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each site gets user and password texts derived from its name, so later checks can tell whether
// one site's fields leaked into another.
void AddSite(TKVFTPManager &Sites, const QString &Name, const QString &Host, int Port = 21)
{
    auto site = std::make_unique<TKVFTPSiteInfo>();
    site->Name = Name;
    site->Host = Host;
    site->Port = Port;
    site->UserName = QStringLiteral("user-") + Name;
    site->Password = QStringLiteral("pw-") + Name;
    site->ServerType = QStringLiteral("FTP");
    Sites.Add(std::move(site));
}

QStringList Names(const TKVFTPManager &Sites)
{
    // Each entry reads "name@host", so a list comparison checks both order and content.
    QStringList names;
    for (int i = 0; i < Sites.GetCount(); ++i)
        names << Sites.GetSites(i)->Name + u'@' + Sites.GetSites(i)->Host;
    return names;
}

// Answers the next message box with Yes or No (or its only button), and records its text.
void AnswerBox(QWidget *Skip, bool Yes, QString *Text = nullptr)
{
    KVWhenModal(
        [Yes, Text](QWidget *W) {
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            if (Text) *Text = box->Text();
            // With btn1 visible, it is No and btn2 is Yes; with btn1 hidden, btn1 alone is taken
            // as the box's only button. A box with one button is always answered with that button,
            // even when No is asked for.
            QPushButton *no = box->btn1->isVisible() ? box->btn1 : nullptr;
            QPushButton *yes = box->btn2->isVisible() ? box->btn2 : box->btn1;
            (Yes || !no ? yes : no)->click();
        },
        Skip);
}

// Types Name into the next name box, then runs Then (to arm the answer of a box that follows).
void TypeName(QWidget *Skip, const QString &Name, std::function<void()> Then = {})
{
    // Then runs after OK closes the name box, so the handler it arms waits for the box that
    // follows and not for this one.
    KVWhenModal(
        [Name, Then](QWidget *W) {
            auto *form = qobject_cast<TfGetText *>(W);
            QVERIFY(form);
            form->SetText(Name);
            form->btnOK->click();
            if (Then) Then();
        },
        Skip);
}

} // namespace

class tst_formFTPSiteManager : public QObject
{
    Q_OBJECT
private slots:
    void showsFirstSite();
    void storedPasswordIsReadWhenShown();
    void addRefusesDuplicateName();
    void addAppendsAndShows();
    void deleting_data();
    void deleting();
    void emptyAddressIsRefused();
    void lineBreakAndBracketRefused();
    void serverTypeSetsPort();
    void okCopiesBackCancelLeavesAlone();
    void quickConnectRecord_data();
    void quickConnectRecord();
    void quickConnectAddsToSites();
    void pictures();
};

void tst_formFTPSiteManager::showsFirstSite()
{
    TKVFTPManager sites;
    AddSite(sites, "a", "h1");
    AddSite(sites, "b", "h2", 22);
    // The lower-case type still selects index 1.
    sites.GetSites(1)->ServerType = QStringLiteral("sftp");
    TfFTPSiteManager dialog;
    dialog.Prepare(sites);
    QCOMPARE(dialog.lbSites->count(), 2);
    QCOMPARE(dialog.eHost->text(), QStringLiteral("h1"));
    QCOMPARE(dialog.cbServerType->currentIndex(), 0);
    dialog.lbSites->setCurrentRow(1);
    QCOMPARE(dialog.ShownSite(), 1);
    QCOMPARE(dialog.ePassword->text(), QStringLiteral("pw-b"));
    QCOMPARE(dialog.cbServerType->currentIndex(), 1);
    QCOMPARE(dialog.ePort->text(), QStringLiteral("22")); // showing a type does not rewrite the port
    // No password store: the user is told passwords will not be kept.
    QVERIFY(!dialog.lPasswordNotice->isHidden());
}

void tst_formFTPSiteManager::storedPasswordIsReadWhenShown()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ftpsite.ini"));
    TKVTestPasswordStore store;
    {
        TKVFTPManager saved;
        saved.PasswordStore = &store;
        AddSite(saved, "a", "h1");
        AddSite(saved, "b", "h2");
        QVERIFY(saved.SaveToFile(file));
    }
    TKVFTPManager sites;
    sites.PasswordStore = &store;
    QVERIFY(sites.LoadFromFile(file));
    // Loading does not count: the counter is reset only after the file is read, and showing the
    // first site reads exactly one password.
    store.Reads = 0;
    TfFTPSiteManager dialog;
    dialog.Prepare(sites);
    QCOMPARE(dialog.ePassword->text(), QStringLiteral("pw-a"));
    QCOMPARE(store.Reads, 1);
    dialog.lbSites->setCurrentRow(1);
    QCOMPARE(dialog.ePassword->text(), QStringLiteral("pw-b"));
    QVERIFY(dialog.lPasswordNotice->isHidden());
    // Renamed and confirmed, the site takes its password to its new key; the old key goes.
    dialog.eName->setText(QStringLiteral("b2"));
    // Storing the password under the new name and removing the old entry keeps the store at two
    // items.
    dialog.btnOkClick();
    QVERIFY(sites.SaveToFile(file));
    QCOMPARE(store.Items.size(), 2);
    TKVFTPManager again;
    again.PasswordStore = &store;
    QVERIFY(again.LoadFromFile(file));
    // After loading, the password is fetched on request instead of being read with the file.
    again.FetchPassword(1);
    QCOMPARE(again.GetSites(1)->Name, QStringLiteral("b2"));
    QCOMPARE(again.GetSites(1)->Password, QStringLiteral("pw-b"));
}

void tst_formFTPSiteManager::addRefusesDuplicateName()
{
    TKVFTPManager sites;
    AddSite(sites, "home", "h1");
    TfFTPSiteManager dialog;
    dialog.show();
    dialog.Prepare(sites);
    QString text;
    // "Home" clashes with "home": names are compared without regard to case. The refusal box is
    // armed only after the name box closes.
    TypeName(&dialog, QStringLiteral("Home"), [&] { AnswerBox(&dialog, false, &text); });
    dialog.btnAddClick();
    QVERIFY(text.contains(QStringLiteral("same name")));
    QCOMPARE(dialog.lbSites->count(), 1);
}

void tst_formFTPSiteManager::addAppendsAndShows()
{
    TKVFTPManager sites;
    AddSite(sites, "a", "h1");
    TfFTPSiteManager dialog;
    dialog.show();
    dialog.Prepare(sites);
    dialog.eUser->setText(QStringLiteral("edited"));
    TypeName(&dialog, QStringLiteral("new"));
    dialog.btnAddClick();
    QCOMPARE(dialog.lbSites->count(), 2);
    QCOMPARE(dialog.lbSites->currentRow(), 1);
    QCOMPARE(dialog.eName->text(), QStringLiteral("new"));
    QCOMPARE(dialog.eHost->text(), QString());
    QCOMPARE(dialog.ePort->text(), QStringLiteral("21"));
    QVERIFY(dialog.chkPassive->isChecked());
    // Adding first saves the shown site's edited fields into the working copy; the caller's list
    // keeps its original values.
    QCOMPARE(dialog.WorkSites().GetSites(0)->UserName, QStringLiteral("edited"));
    QCOMPARE(sites.GetSites(0)->UserName, QStringLiteral("user-a"));
}

void tst_formFTPSiteManager::deleting_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("host");
    // Deleting the middle site shows the one that took its row; deleting the last shows the one
    // before it. Deleting the only site shows -1 and leaves its host in the field.
    QTest::newRow("middle") << 3 << 1 << QStringList{"s0@h0", "s2@h2"} << 1 << "h2";
    QTest::newRow("last") << 3 << 2 << QStringList{"s0@h0", "s1@h1"} << 1 << "h1";
    QTest::newRow("only") << 1 << 0 << QStringList{} << -1 << "h0";
}

void tst_formFTPSiteManager::deleting()
{
    QFETCH(int, count);
    QFETCH(int, row);
    QFETCH(QStringList, left);
    QFETCH(int, shown);
    QFETCH(QString, host);
    TKVFTPManager sites;
    for (int i = 0; i < count; ++i)
        AddSite(sites, QStringLiteral("s%1").arg(i), QStringLiteral("h%1").arg(i));
    TfFTPSiteManager dialog;
    dialog.show();
    dialog.Prepare(sites);
    dialog.lbSites->setCurrentRow(row);
    // No keeps everything.
    AnswerBox(&dialog, false);
    dialog.btnDeleteClick();
    QCOMPARE(dialog.WorkSites().GetCount(), count);
    AnswerBox(&dialog, true);
    dialog.btnDeleteClick();
    QCOMPARE(Names(dialog.WorkSites()), left);
    QCOMPARE(dialog.lbSites->count(), int(left.size()));
    QCOMPARE(dialog.ShownSite(), shown);
    QCOMPARE(dialog.eHost->text(), host);
    // The shown site's fields must not be written over the neighbour that replaces it.
    for (int i = 0; i < dialog.WorkSites().GetCount(); ++i) {
        const TKVFTPSiteInfo &s = *dialog.WorkSites().GetSites(i);
        QCOMPARE(s.UserName, QStringLiteral("user-") + s.Name);
        QCOMPARE(s.Password, QStringLiteral("pw-") + s.Name);
    }
    // The fields of a deleted only site are written nowhere.
    dialog.btnOkClick();
    QCOMPARE(Names(sites), left);
}

void tst_formFTPSiteManager::emptyAddressIsRefused()
{
    TKVFTPManager sites;
    AddSite(sites, "a", "h1");
    AddSite(sites, "b", "h2");
    TfFTPSiteManager dialog;
    dialog.show();
    dialog.Prepare(sites);
    dialog.eHost->clear();
    QString text;
    AnswerBox(&dialog, false, &text);
    // Leaving a site with an empty host is refused, and the selection returns to that site.
    dialog.lbSites->setCurrentRow(1);
    QVERIFY(text.contains(QStringLiteral("empty")));
    QCOMPARE(dialog.lbSites->currentRow(), 0);
    QCOMPARE(dialog.ShownSite(), 0);
    QCOMPARE(dialog.eHost->text(), QStringLiteral("h1"));

    // OK is refused the same way and leaves the caller's list alone.
    dialog.eName->clear();
    AnswerBox(&dialog, false);
    dialog.btnOkClick();
    // A refused OK keeps the dialog open with no result.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void tst_formFTPSiteManager::lineBreakAndBracketRefused()
{
    TKVFTPManager sites;
    AddSite(sites, "a", "h1");
    TfFTPSiteManager dialog;
    dialog.show();
    dialog.Prepare(sites);
    // Each case makes one field bad and restores it afterwards, so only one fault is present at
    // each check.
    const struct
    {
        QLineEdit *Edit;
        QString Text;
        QString Says;
    } cases[] = {{dialog.eName, QStringLiteral("a]b"), QStringLiteral("\"]\"")},
                 {dialog.eRemoteDir, QStringLiteral("/x\n[y]"), QStringLiteral("line breaks")},
                 {dialog.eHost, QStringLiteral("h\r1"), QStringLiteral("line breaks")}};
    for (const auto &c : cases) {
        const QString before = c.Edit->text();
        c.Edit->setText(c.Text);
        QString text;
        AnswerBox(&dialog, false, &text);
        QVERIFY(!dialog.UpdateSite(0));
        QVERIFY2(text.contains(c.Says), qPrintable(text));
        c.Edit->setText(before);
    }
    QCOMPARE(dialog.WorkSites().GetSites(0)->Name, QStringLiteral("a"));
    // A new site's name is checked where it is typed.
    TypeName(&dialog, QStringLiteral("x]"), [&] { AnswerBox(&dialog, false); });
    dialog.btnAddClick();
    QCOMPARE(dialog.lbSites->count(), 1);
}

void tst_formFTPSiteManager::serverTypeSetsPort()
{
    TfFTPSiteManager dialog;
    dialog.ePort->setText(QStringLiteral("2222"));
    // A server type chosen by the user replaces any port, 2222 included: index 1 sets 22, index 0
    // sets 21.
    dialog.cbServerTypeChange(1);
    QCOMPARE(dialog.ePort->text(), QStringLiteral("22"));
    dialog.cbServerTypeChange(0);
    QCOMPARE(dialog.ePort->text(), QStringLiteral("21"));
}

void tst_formFTPSiteManager::okCopiesBackCancelLeavesAlone()
{
    for (const bool ok : {false, true}) {
        TKVFTPManager sites;
        AddSite(sites, "a", "h1");
        AddSite(sites, "b", "h2");
        // Edits site a, adds c (which saves a's edits), gives c a host, then deletes b. OK must
        // copy all of this back; Cancel must copy none of it.
        KVWhenModal([ok](QWidget *W) {
            auto *d = static_cast<TfFTPSiteManager *>(W);
            d->eHost->setText(QStringLiteral("changed"));
            d->ePort->setText(QStringLiteral("x"));
            d->cbServerType->setCurrentIndex(1);
            TypeName(d, QStringLiteral("c"));
            d->btnAddClick();
            d->eHost->setText(QStringLiteral("h3"));
            d->lbSites->setCurrentRow(1);
            AnswerBox(d, true);
            d->btnDeleteClick();
            (ok ? d->btnOk : d->btnCancel)->click();
        });
        QCOMPARE(TfFTPSiteManager::Execute(nullptr, sites), ok);
        if (!ok) {
            QCOMPARE(Names(sites), (QStringList{"a@h1", "b@h2"}));
            QCOMPARE(sites.GetSites(0)->Port, 21);
            continue;
        }
        QCOMPARE(Names(sites), (QStringList{"a@changed", "c@h3"}));
        // The port text "x" is not a number, so the port falls back to 21.
        QCOMPARE(sites.GetSites(0)->Port, 21); // a port text that is no number
        QCOMPARE(sites.GetSites(0)->ServerType, QStringLiteral("SFTP"));
        QCOMPARE(sites.GetSites(1)->ServerType, QStringLiteral("FTP"));
    }
}

void tst_formFTPSiteManager::quickConnectRecord_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("type");
    // The port text is read up to its first non-digit, so "2121x" gives 2121. No number at all
    // gives 21. Only port 22 fills in the SFTP type.
    QTest::newRow("22 is SFTP") << "22" << 22 << "SFTP";
    QTest::newRow("letters") << "ssh" << 21 << "";
    QTest::newRow("number first") << "2121x" << 2121 << "";
    QTest::newRow("empty") << "" << 21 << "";
}

void tst_formFTPSiteManager::quickConnectRecord()
{
    QFETCH(QString, port);
    QFETCH(int, number);
    QFETCH(QString, type);
    TfFTPQuickConnect dialog;
    dialog.cbHost->setEditText(QStringLiteral(" ftp.example.org"));
    dialog.eUser->setText(QStringLiteral("anna"));
    dialog.ePassword->setText(QStringLiteral("pw"));
    dialog.ePort->setText(port);
    dialog.chkPassive->setChecked(false);
    const auto site = dialog.GetSiteInfo();
    // The host is not trimmed.
    QCOMPARE(site->Host, QStringLiteral(" ftp.example.org")); // as typed
    QCOMPARE(site->Port, number);
    QCOMPARE(site->ServerType, type);
    QCOMPARE(site->UserName, QStringLiteral("anna"));
    QCOMPARE(site->Password, QStringLiteral("pw"));
    QVERIFY(!site->Passive);
    QVERIFY(site->Name.isEmpty() && site->RemoteDir.isEmpty());
}

void tst_formFTPSiteManager::quickConnectAddsToSites()
{
    // Checks are read after the dialog is closed: a check failing inside the answer would leave the
    // dialog open and the test waiting for ever. The focus is the window's focus widget, which does
    // not wait for the window to become active.
    bool add = true;
    bool userFocused = false;
    KVWhenModal([&userFocused](QWidget *W) {
        auto *d = static_cast<TfFTPQuickConnect *>(W);
        userFocused = d->focusWidget() == d->eUser;
        d->btnCancel->click();
    });
    // Cancel returns no site and clears the add flag. With a host given, the focus starts in the
    // user field.
    QVERIFY(!TfFTPQuickConnect::Execute(nullptr, QStringLiteral("host"), add));
    QVERIFY(!add);
    QVERIFY(userFocused);

    bool stayed = false;
    KVWhenModal([&stayed](QWidget *W) {
        auto *d = static_cast<TfFTPQuickConnect *>(W);
        d->chkAddToSites->setChecked(true);
        d->cbHost->setEditText(QStringLiteral("[::1]"));
        // The address would not stand as a site name: refused, the dialog stays.
        AnswerBox(d, false);
        d->btnOk->click();
        stayed = d->isVisible();
        d->cbHost->setEditText(QStringLiteral("sftp.example.org"));
        d->ePort->setText(QStringLiteral("22"));
        d->btnOk->click();
    });
    // With the add flag set, the site's name is taken from the host, and port 22 sets the SFTP
    // type.
    const auto site = TfFTPQuickConnect::Execute(nullptr, QString(), add);
    QVERIFY(stayed);
    QVERIFY(site);
    QVERIFY(add);
    QCOMPARE(site->Name, QStringLiteral("sftp.example.org"));
    QCOMPARE(site->ServerType, QStringLiteral("SFTP"));
}

void tst_formFTPSiteManager::pictures()
{
    TKVFTPManager sites;
    AddSite(sites, "Work server", "ftp.example.org");
    AddSite(sites, "Home", "192.168.1.20", 22);
    TfFTPSiteManager dialog;
    dialog.Prepare(sites);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    // Saves screenshots of the filled dialog at several ratios; the quick-connect dialog follows
    // with its own.
    KVSaveShotsAtRatios(&dialog, QStringLiteral("site-manager"));
    TfFTPQuickConnect quick;
    quick.cbHost->setEditText(QStringLiteral("ftp.example.org"));
    quick.show();
    QVERIFY(QTest::qWaitForWindowExposed(&quick, KVTestStallMs));
    KVSaveShotsAtRatios(&quick, QStringLiteral("quick-connect"));
}

QTEST_MAIN(tst_formFTPSiteManager)
#include "tst_formFTPSiteManager.moc"
