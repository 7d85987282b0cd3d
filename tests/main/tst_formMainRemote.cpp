#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "controls/KVPathLabel.h"
#include "core/KVMessages.h"
#include "core/QELCore.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "remote/KVFTPSite.h"
#include "remote/KVFTPSitePasswords.h"
#include "remote/formFTPAttributes.h"
#include "remote/formFTPQuickConnect.h"
#include "remote/support/FTPTestServers.h"
#include "remote/support/OpenSSHTestServer.h"
#include "remote/support/PyFTPServer.h"
#include "remote/support/SSHTestServer.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestNobody.h"
#include "support/KVTestRefusingPort.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "support/RemoteWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;
using namespace KVRemoteTest;

// Passwords kept in memory, shared between window runs of one test.
class TMemoryPasswords : public IKVPasswordStore
{
public:
    explicit TMemoryPasswords(std::shared_ptr<QMap<QString, QString>> Map) : FMap(std::move(Map)) {}
    TKVPasswordResult Read(const QString &Key, QString &Password) override
    {
        if (!FMap->contains(Key)) return TKVPasswordResult::NotFound;
        Password = FMap->value(Key);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Write(const QString &Key, const QString &Password) override
    {
        FMap->insert(Key, Password);
        return TKVPasswordResult::Ok;
    }
    TKVPasswordResult Remove(const QString &Key) override
    {
        FMap->remove(Key);
        return TKVPasswordResult::Ok;
    }

private:
    std::shared_ptr<QMap<QString, QString>> FMap;
};

// A desktop without a keyring: nothing is read or kept.
class TNoKeyring : public IKVPasswordStore
{
public:
    TKVPasswordResult Read(const QString &, QString &) override { return TKVPasswordResult::Unavailable; }
    TKVPasswordResult Write(const QString &, const QString &) override
    {
        return TKVPasswordResult::Unavailable;
    }
    TKVPasswordResult Remove(const QString &) override { return TKVPasswordResult::Unavailable; }
};

// The twist a row of the refused-folder tests names in its "how".
TServerTwist TwistOfRow(const QString &How)
{
    if (How == QLatin1String("shut")) return TServerTwist::AsNobody;
    if (How.endsWith(QLatin1String("blanks it"))) return TServerTwist::BlankRemovedFolder;
    return TServerTwist::None;
}

} // namespace

class tst_formMainRemote : public QObject
{
    Q_OBJECT
private slots:
    void init() { TKVRemoteCommands::MakePasswordStore = nullptr; }
    void ftpBrowseTransferAndChange();
    void ftpCommandLineGoesToTheServer();
    void sftpRunHoldsTheConnection();
    void quickConnectAddsSite();
    void transferPanelFollowsTheEngine();
    void quickConnectKeepsTheFocusInItsPane();
    void copyToAndMoveToCrossAServerPane();
    void sftpConnectsOnceAndAsksOverTheWindow();
    void slowServerLeavesTheWindowAlive();
    void storedHostNamesOneServer();
    void refusedConnectLeavesAWayBack_data();
    void refusedConnectLeavesAWayBack();
    void refusedAddressSaysWhy_data();
    void refusedAddressSaysWhy();
    void quickConnectShowsThePortUsed_data();
    void quickConnectShowsThePortUsed();
    void quickConnectPortFollowsTheScheme_data();
    void quickConnectPortFollowsTheScheme();
    void schemeNamesTheProtocol_data();
    void schemeNamesTheProtocol();
    void addressWithoutUserLogsInAnonymously();
    void missingFolderIsToldAndThePaneShowsWhereItIs_data();
    void missingFolderIsToldAndThePaneShowsWhereItIs();
    void lostConnectionIsToldAndComesBack_data();
    void lostConnectionIsToldAndComesBack();
    void lostConnectionGoesBackWithBackspace_data();
    void lostConnectionGoesBackWithBackspace();
    void refusedFolderLeavesForTheNearestAbove_data();
    void refusedFolderLeavesForTheNearestAbove();
    void refusedFolderIsLeftByEveryKey_data();
    void refusedFolderIsLeftByEveryKey();
    void folderGoneWhileTheServerWasAwayIsTold_data();
    void folderGoneWhileTheServerWasAwayIsTold();
    void serverWordsShowAsWritten_data();
    void serverWordsShowAsWritten();
    void runEndMeetsThePanesCall_data();
    void runEndMeetsThePanesCall();
};

void tst_formMainRemote::ftpBrowseTransferAndChange()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    KVWriteTestFile(server.Root() + "/srv.txt", "remote bytes");
    QDir(server.Root()).mkdir("pub");
    TFixture fx;
    touch(fx.left + "/sub/inner.txt");
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);

    TKVPaneSite site;
    site.Host = "ftp://127.0.0.1"; // the scheme goes as a whole
    site.Port = server.Port();
    site.UserName = server.User();
    site.Password = server.Password();
    QVERIFY(w->FTPConnect(right, site));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(right->LogList());
    const QStringList log = LogLines(right);
    QVERIFY2(log.contains(QStringLiteral("/ > PASS ***")) || log.filter("> PASS ***").size() == 1,
             qPrintable(log.join('\n')));
    QVERIFY(log.filter("secret").isEmpty());
    QVERIFY(Has(right, "srv.txt"));
    QVERIFY(right->Adapter()->SetPath("pub"));
    QCOMPARE(right->Adapter()->GetPath(), QStringLiteral("/pub"));
    QVERIFY(right->Adapter()->SetToParent());

    // Upload a file and a folder; a run whose items all finished hides the panel.
    selectNames(left, {"a b.txt", "sub"});
    w->Remote().FTPPut(0, 1);
    QVERIFY(w->pBottom->isVisibleTo(w.get()));
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_VERIFY(!w->pBottom->isVisibleTo(w.get()));
    QCOMPARE(ReadAll(server.Root() + "/a b.txt"), QByteArray("x"));
    QCOMPARE(ReadAll(server.Root() + "/sub/inner.txt"), QByteArray("x"));
    KV_TRY_VERIFY(Has(right, "a b.txt")); // re-listed

    // Copying to the other pane uploads, and back downloads.
    Reselect(left, {"c.txt"});
    w->Copy().FuncCopyToRight(false);
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(server.Root() + "/c.txt"), QByteArray("x"));
    KV_TRY_VERIFY(Has(right, "c.txt"));
    QFile::remove(fx.left + "/c.txt");
    Reselect(right, {"c.txt"});
    w->Copy().FuncCopyToLeft(false);
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(fx.left + "/c.txt"), QByteArray("x"));

    // Download into the other pane's folder.
    Reselect(right, {"srv.txt"});
    w->Remote().FTPGet(1, fx.right);
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(fx.right + "/srv.txt"), QByteArray("remote bytes"));
    KV_TRY_COMPARE(w->Remote().FFTPEngine->FilesToProcess.GetCount(), 0);

    // Permissions through the dialog.
    w->SetActiveView(right);
    Reselect(right, {"srv.txt"});
    QString title;
    KVWhenModal([&title](QWidget *W) {
        auto *d = qobject_cast<TfFTPAttributes *>(W);
        if (!d) {
            W->close();
            return;
        }
        title = d->windowTitle() + "|" + d->lFileName->text();
        d->eAttr->setText("640");
        d->btnOk->click();
    });
    w->Remote().FTPChangeAttributes();
    QVERIFY2(title.contains("srv.txt (1 / 1)"), qPrintable(title));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(server.Root() + "/srv.txt").constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);

    // Rename and delete on the server, through the pane's source.
    TKVFTPEnumerator *source = Source(right);
    source->Rename("/srv.txt", "moved.txt");
    QVERIFY(QFile::exists(server.Root() + "/moved.txt"));
    source->Delete({{"/moved.txt", false}, {"/sub", true}});
    QVERIFY(!QFile::exists(server.Root() + "/moved.txt"));
    QVERIFY(!QFileInfo::exists(server.Root() + "/sub"));

    // Disconnecting brings the pane back to its last local folder, without the log.
    w->Remote().miFTPDisconnectClick();
    QCOMPARE(right->GetViewMode(), vmLocal);
    QVERIFY(!right->LogList());
    QCOMPARE(QDir::cleanPath(right->Adapter()->GetPath()), fx.right);
}

void tst_formMainRemote::ftpCommandLineGoesToTheServer()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    TKVPaneSite site;
    site.Host = "127.0.0.1";
    site.Port = server.Port();
    site.UserName = server.User();
    site.Password = server.Password();
    QVERIFY(w->FTPConnect(right, site));
    w->SetActiveView(right);
    const TKVModalRecorder boxes;

    // The text goes to the server unchanged, as one command.
    w->Commands().RunCommandLine("MKD made here");
    QVERIFY(QFileInfo(server.Root() + "/made here").isDir());
    // Any reply is taken; the pane's log shows what the server said.
    w->Commands().RunCommandLine("XYZZY now");
    QVERIFY2(boxes.Seen.isEmpty(), qPrintable(boxes.Seen.join('\n')));
    const QStringList log = LogLines(right);
    QVERIFY2(log.filter("XYZZY now").size() == 1, qPrintable(log.join('\n')));
    QVERIFY2(!log.filter(QRegularExpression("\\b5\\d\\d\\b")).isEmpty(), qPrintable(log.join('\n')));
}

void tst_formMainRemote::sftpRunHoldsTheConnection()
{
    if (!QFileInfo::exists("/usr/lib/openssh/sftp-server")) QSKIP("no sftp-server");
    QTemporaryDir served;
    Simplesftp::TSSHTestServer ssh;
    ssh.StartDir = QFile::encodeName(served.path());
    QVERIFY(ssh.Start());
    KVWriteTestFile(served.path() + "/far.txt", "far away");
    TFixture fx;
    // Big enough that the run is still on it when paused.
    {
        QFile big(fx.left + "/big.bin");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(64 << 20));
    }
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);

    TKVPaneSite site;
    site.ServerType = "SFTP";
    site.Host = "sftp://127.0.0.1";
    site.Port = ssh.Port();
    site.UserName = QString::fromUtf8(ssh.User);
    site.Password = QString::fromUtf8(ssh.Password);
    QString keyText;
    AnswerBox(&keyText); // the new host key is trusted
    QVERIFY(w->FTPConnect(right, site));
    QVERIFY2(keyText.contains("SHA256:"), qPrintable(keyText));
    QVERIFY(QFileInfo::exists(fx.user + "/known_hosts"));
    QVERIFY(!right->LogList()); // no protocol log for SFTP
    QVERIFY(Has(right, "far.txt"));

    // Paused at the run's first bytes, as a user who clicks Pause while the run is on the big
    // file; it has listed its work by then.
    TKVFTPEngine &engine = *w->Remote().FFTPEngine;
    bool paused = false;
    engine.OnTransferProgress = [&paused, &remote = w->Remote(), report = engine.OnTransferProgress](
                                    TKVFTPEngine *Engine, int Index, const QString &Source,
                                    const QString &Target, int State, quint64 Value) {
        report(Engine, Index, Source, Target, State, Value);
        if (State != ftsItemWork || paused) return;
        paused = true;
        remote.btnFTPPauseClick();
    };
    selectNames(left, {"big.bin", "c.txt"});
    w->Remote().FTPPut(0, 1);
    KV_TRY_VERIFY(paused);
    QVERIFY(w->Remote().FFTPEngine->Busy());
    QVERIFY(w->Remote().lvFTPProgress->topLevelItemCount() >= 1);
    QCOMPARE(w->Remote().btnFTPPause->text(), QStringLiteral("Resume"));

    // While the run holds the connection: no second run, no disconnect, no change on it.
    QString text;
    AnswerBox(&text);
    w->Remote().FTPPut(0, 1);
    QCOMPARE(text, QStringLiteral("Other files are still being transferred."));
    text.clear();
    w->SetActiveView(right);
    AnswerBox(&text);
    w->Remote().miFTPDisconnectClick();
    QCOMPARE(text, QStringLiteral("Cannot be disconnected while any operation is working."));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(Source(right)->IsConnected());
    QVERIFY_THROWS_EXCEPTION(std::exception, Source(right)->Delete({{"/far.txt", false}}));
    QVERIFY_THROWS_EXCEPTION(std::exception, Source(right)->Rename(served.path() + "/far.txt", "n.txt"));
    QVERIFY(QFile::exists(served.path() + "/far.txt"));

    // Abort ends the paused run; what was not done stays listed.
    w->Remote().btnFTPAbortClick();
    KV_TRY_VERIFY(!w->Remote().FFTPEngine->Busy());
    KV_TRY_COMPARE(w->Remote().FFTPEngine->Queue.GetCount(), 0);
    QVERIFY(w->pBottom->isVisibleTo(w.get()));
    QVERIFY(w->Remote().FFTPEngine->FilesToProcess.GetCount() >= 1);
    QVERIFY(w->Remote().lvFTPProgress->topLevelItemCount() >= 1);
    QCOMPARE(w->Remote().btnFTPPause->text(), QStringLiteral("Pause"));
    const QImage shot = KVSaveShotsAtRatios(w->pBottom, "transfer-panel-aborted");
    Q_UNUSED(shot);

    // The connection is the pane's again: a small upload, a download, a delete.
    Reselect(left, {"c.txt"});
    w->Remote().FTPPut(0, 1);
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(served.path() + "/c.txt"), QByteArray("x"));
    KV_TRY_VERIFY(!w->pBottom->isVisibleTo(w.get()));
    Reselect(right, {"far.txt"});
    w->Remote().FTPGet(1, fx.right);
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(fx.right + "/far.txt"), QByteArray("far away"));
    Source(right)->Delete({{right->Adapter()->GetPath() + "/far.txt", false}});
    QVERIFY(!QFile::exists(served.path() + "/far.txt"));

    // The detail button switches between the bar alone and the list.
    w->Remote().btnFTPShowDetailClick();
    QCOMPARE(w->pBottom->height(), 22);
    w->Remote().btnFTPShowDetailClick();
    QCOMPARE(w->pBottom->height(), 100);

    // Closing the window in the middle of a run stops the run before the panes go.
    Reselect(left, {"big.bin"});
    w->Remote().FTPPut(0, 1);
    QVERIFY(w->Remote().FFTPEngine->Busy());
    w->close();
    w.reset();
}

void tst_formMainRemote::quickConnectAddsSite()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    auto passwords = std::make_shared<QMap<QString, QString>>();
    TKVRemoteCommands::MakePasswordStore = [passwords] {
        return std::make_unique<TMemoryPasswords>(passwords);
    };
    TFixture fx;
    {
        auto w = start(fx.args());
        // Two local panes: an upload has nowhere to go.
        QString text;
        AnswerBox(&text);
        w->Remote().miFTPPutClick();
        QCOMPARE(text, QStringLiteral(
                           "One pane should be in My Computer mode and the other should be in FTP mode."));

        const int port = server.Port();
        KVWhenModal([port](QWidget *W) {
            auto *d = qobject_cast<TfFTPQuickConnect *>(W);
            if (!d) {
                W->close();
                return;
            }
            d->cbHost->setEditText("ftp://127.0.0.1");
            d->eUser->setText(Korvabine::TPyFTPServer::User());
            d->ePassword->setText(Korvabine::TPyFTPServer::Password());
            d->ePort->setText(QString::number(port));
            d->chkAddToSites->setChecked(true);
            d->btnOk->click();
        });
        w->SetActiveView(pane(*w, 0));
        w->FTPQuickConnect(nullptr, QString());
        QCOMPARE(pane(*w, 0)->GetViewMode(), vmRemote);
        QVERIFY(Source(pane(*w, 0))->IsConnected());
        QCOMPARE(Source(pane(*w, 0))->Host, QStringLiteral("127.0.0.1"));
        const QList<QAction *> items = w->Item("miFTPConnect")->menu()->actions();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1. 127.0.0.1"));
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.at(2)->objectName(), QStringLiteral("miFTPManageSites"));
        w->close();
    }
    // The site was written at exit; its password went to the store, not the file.
    const QByteArray file = ReadAll(fx.user + "/ftpsite.ini");
    QVERIFY(!file.isEmpty());
    QVERIFY(!QString::fromUtf16(reinterpret_cast<const char16_t *>(file.constData()), file.size() / 2)
                 .contains("secret"));
    QVERIFY(passwords->values().contains("secret"));

    // The next run lists it and connects the active pane from the menu.
    {
        auto w = start(fx.args());
        QCOMPARE(w->Item("miFTPConnect")->menu()->actions().size(), 3);
        w->SetActiveView(pane(*w, 1));
        w->Item("miFTPConnect")->menu()->actions().at(0)->trigger();
        QCOMPARE(pane(*w, 1)->GetViewMode(), vmRemote);
        QVERIFY(Source(pane(*w, 1))->IsConnected());
        emit w->Menu("pmConnect")->aboutToShow();
        QVERIFY(w->Item("miFTPDisconnect")->isEnabled());
        w->close();
    }

    // Without a keyring the password is asked at connect, and why is told once.
    TKVRemoteCommands::MakePasswordStore = [] { return std::make_unique<TNoKeyring>(); };
    auto w = start(fx.args());
    w->SetActiveView(pane(*w, 1));
    QStringList seen;
    KVWhenModal([&seen](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        seen << (box ? box->Text() : W->metaObject()->className());
        KVWhenModal(
            [&seen](QWidget *W2) {
                auto *form = qobject_cast<TfGetText *>(W2);
                seen << W2->metaObject()->className();
                if (!form) {
                    W2->close();
                    return;
                }
                form->SetText(Korvabine::TPyFTPServer::Password());
                form->btnOK->click();
            },
            W);
        if (box)
            (box->btn2->isVisible() ? box->btn2 : box->btn1)->click();
        else
            W->close();
    });
    w->Remote().FTPConnectClick(0);
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen.at(0).contains("keyring"), qPrintable(seen.at(0)));
    QCOMPARE(seen.at(1), QStringLiteral("TfGetText"));
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    // Once told is enough: the second connect asks only for the password.
    seen.clear();
    KVWhenModal([&seen](QWidget *W) {
        seen << W->metaObject()->className();
        if (auto *form = qobject_cast<TfGetText *>(W)) {
            form->SetText(Korvabine::TPyFTPServer::Password());
            form->btnOK->click();
        } else {
            W->close();
        }
    });
    w->Remote().FTPConnectClick(0);
    QCOMPARE(seen, QStringList{"TfGetText"});
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    w->close();
}

void tst_formMainRemote::transferPanelFollowsTheEngine()
{
    // The engine's reports, played by hand: a download of 1000 bytes and an empty upload.
    TFixture fx;
    auto w = start(fx.args());
    TKVFTPEngine &engine = *w->Remote().FFTPEngine;
    engine.FilesToProcess.Add("/l/a", "/r/a", false, false)->Size = 1000;
    engine.FilesToProcess.Add("/l/b", "/r/b", true, false)->Size = 0;
    engine.TotalSize = 1000;
    w->Remote().ShowTransferPanel(true);
    w->Remote().FTPTransferProgress(-1, ftsTotalSize, 1000);
    QTreeWidget *list = w->Remote().lvFTPProgress;
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("0"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("/l/a"));
    QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("/r/a"));
    QCOMPARE(list->topLevelItem(0)->textAlignment(2) & Qt::AlignRight, int(Qt::AlignRight)); // download
    QVERIFY(!(list->topLevelItem(1)->textAlignment(2) & Qt::AlignRight));

    engine.DoneSize = 450;
    w->Remote().FTPTransferProgress(0, ftsItemWork, 450);
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("<<<<"));
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("45%"));
    // The bar and its line are the run's progress sink; an update on this thread shows at once.
    Korvabine::TKVProgressStart start;
    start.Kind = Korvabine::TKVProgressKind::Transfer;
    w->Remote().FTransferBar->Begin(start);
    QCOMPARE(w->Remote().pbFTPTransfer->value(), 0);
    Korvabine::TKVProgressView bytes;
    bytes.Done = 450;
    bytes.Total = 1000;
    bytes.Speed = 10;
    w->Remote().FTransferBar->Update(bytes);
    w->Remote().FTransferBar->End();
    QCOMPARE(w->Remote().pbFTPTransfer->value(), 45);
    QVERIFY2(w->Remote().lFTPTransferred->Caption().startsWith("45 % ("),
             qPrintable(w->Remote().lFTPTransferred->Caption()));
    // An item of size 0 shows the run's share.
    w->Remote().FTPTransferProgress(1, ftsItemWork, 0);
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral(">>>>"));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("45%"));
    // Reports for rows that are not there change nothing.
    w->Remote().FTPTransferProgress(7, ftsItemWork, 1);
    w->Remote().FTPTransferProgress(7, ftsItemEnd, 0);

    // The first item ends; the run stops before the second: it stays, with the panel.
    engine.FilesToProcess.GetItem(0)->Done = 1;
    w->Remote().FTPTransferProgress(0, ftsItemEnd, 0);
    QCOMPARE(list->topLevelItemCount(), 1);
    engine.FilesToProcess.GetItem(1)->ErrorText = QStringLiteral("Permission denied.");
    // Closed during the run, the panel comes back; its bar says why, not the figures of the run.
    w->Remote().btnFTPCloseProgressClick();
    w->Remote().WMFTPTransferDone();
    QVERIFY(w->pBottom->isVisibleTo(w.get()));
    QCOMPARE(w->Remote().lFTPTransferred->Caption(), QStringLiteral("Permission denied."));
    // The row left says why its item was not done.
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Permission denied."));
    QCOMPARE(list->topLevelItem(0)->toolTip(1), QStringLiteral("Permission denied."));
    QCOMPARE(engine.FilesToProcess.GetCount(), 1);
    QCOMPARE(engine.FilesToProcess.GetItem(0)->LocalPath, QStringLiteral("/l/b"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // All done: the panel goes.
    engine.FilesToProcess.GetItem(0)->Done = 1;
    w->Remote().WMFTPTransferDone();
    QVERIFY(!w->pBottom->isVisibleTo(w.get()));
    QCOMPARE(engine.FilesToProcess.GetCount(), 0);

    // A run that stopped on an SFTP status: its reason, on a line of its own, is on the panel's one
    // line too.
    engine.FilesToProcess.Add("/l/c", "/r/c", false, false)->ErrorText =
        QStringLiteral("Unable to open file: /r/c\r\nPermission denied\r\n");
    engine.LastErrorText = QStringLiteral("Unable to get file attributes: /r/d\r\nNo such file\r\n");
    w->Remote().FTPTransferProgress(-1, ftsTotalSize, 0);
    w->Remote().WMFTPTransferDone();
    QVERIFY(w->pBottom->isVisibleTo(w.get()));
    QCOMPARE(w->Remote().lFTPTransferred->Caption(),
             QStringLiteral("Unable to get file attributes: /r/d: No such file"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Unable to open file: /r/c: Permission denied"));
    w->close();
}

void tst_formMainRemote::quickConnectKeepsTheFocusInItsPane()
{
    Korvabine::TFakeFTPServer server;
    server.Listing = "-rw-r--r-- 1 u g 4 Jun  1 10:00 one\r\n-rw-r--r-- 1 u g 4 Jun  1 10:00 two\r\n"
                     "-rw-r--r-- 1 u g 4 Jun  1 10:00 three\r\n";
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *right = pane(*w, 1);
    right->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, right);

    // The user and the port typed into the address, the boxes left as they are.
    const QString address = QStringLiteral("ftp://tester@127.0.0.1:%1/pub").arg(server.Port());
    KVWhenModal([address](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(address);
        d->btnOk->click();
    });
    w->FTPQuickConnect(nullptr, QString());
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(Source(right)->IsConnected());
    QCOMPARE(Source(right)->Host, QStringLiteral("127.0.0.1"));
    QVERIFY2(server.Commands().contains("USER tester"), qPrintable(server.Commands().join('|')));
    QCOMPARE(right->GetPath(), QStringLiteral("/pub"));
    QVERIFY(right->LogList());
    // The log moved the list to a new parent; the keys still go to the pane that connected.
    QCOMPARE(w->FActiveView, right);
    QVERIFY(w->focusWidget());
    QVERIFY(right->isAncestorOf(w->focusWidget()));
    w->close();
}

void tst_formMainRemote::copyToAndMoveToCrossAServerPane()
{
    Korvabine::TPyFTPServer server;
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    KVWriteTestFile(server.Root() + "/srv.txt", "remote bytes");
    KVWriteTestFile(server.Root() + "/other.txt", "other");
    QDir(server.Root()).mkdir("pub");
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);
    TKVPaneSite site;
    site.Host = "127.0.0.1";
    site.Port = server.Port();
    site.UserName = server.User();
    site.Password = server.Password();
    QVERIFY(w->FTPConnect(right, site));

    // F5 in the server pane: a download into the other pane's folder.
    w->SetActiveView(right);
    Reselect(right, {"srv.txt"});
    w->Copy().miCopyToClick();
    QVERIFY(w->Remote().FFTPEngine->Busy() || QFile::exists(fx.left + "/srv.txt"));
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(fx.left + "/srv.txt"), QByteArray("remote bytes"));

    // F6 in the local pane beside it: an upload, which copies.
    w->SetActiveView(left);
    Reselect(left, {"c.txt"});
    w->Copy().miMoveToClick();
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(server.Root() + "/c.txt"), QByteArray("x"));
    QVERIFY(QFile::exists(fx.left + "/c.txt"));

    // F6 in the server pane: a download too; the server keeps its file.
    w->SetActiveView(right);
    KV_TRY_VERIFY(Has(right, "c.txt"));
    QFile::remove(fx.left + "/c.txt");
    Reselect(right, {"c.txt"});
    w->Copy().miMoveToClick();
    KV_TRY_VERIFY(RunEndHandled(*w));
    KV_TRY_COMPARE(ReadAll(fx.left + "/c.txt"), QByteArray("x"));
    QVERIFY(QFile::exists(server.Root() + "/c.txt"));
    w->close();
}

void tst_formMainRemote::sftpConnectsOnceAndAsksOverTheWindow()
{
    QTemporaryDir home;
    for (const char *name : {"one", "two", "three"})
        KVWriteTestFile(home.filePath(name), name);
    Simplesftp::TOpenSSHTestServer sshd;
    sshd.StartDir = home.path();
    if (!sshd.Start()) QSKIP(qPrintable(sshd.Error()));
    TFixture fx;
    auto w = start(fx.args());
    // Away from the screen's middle, with room for the box on both sides (a box that would leave the
    // screen is kept on it, off the window's centre).
    w->setGeometry(200, 30, 500, 400);
    w->show();
    w->SetActiveView(pane(*w, 1));
    // From the quick connect, whose closing leaves no window active when the key question comes.
    QPoint boxCentre;
    const QString address =
        QStringLiteral("sftp://%1@127.0.0.1:%2").arg(QString::fromUtf8(sshd.User)).arg(sshd.Port());
    const QString password = QString::fromUtf8(sshd.Password);
    KVWhenModal([&boxCentre, address, password](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(address);
        d->ePassword->setText(password);
        KVWhenModal(
            [&boxCentre](QWidget *W2) {
                boxCentre = W2->frameGeometry().center();
                auto *box = qobject_cast<TfMsgBox *>(W2);
                if (!box) {
                    W2->close();
                    return;
                }
                (box->btn2->isVisible() ? box->btn2 : box->btn1)->click(); // Yes: trust the new key
            },
            W);
        d->btnOk->click();
    });
    w->FTPQuickConnect(nullptr, QString());
    QVERIFY(Source(pane(*w, 1))->IsConnected());
    const QPoint windowCentre = w->frameGeometry().center();
    QVERIFY2((boxCentre - windowCentre).manhattanLength() < 8,
             qPrintable(QStringLiteral("box %1,%2 window %3,%4")
                            .arg(boxCentre.x())
                            .arg(boxCentre.y())
                            .arg(windowCentre.x())
                            .arg(windowCentre.y())));
    // One TCP connection for one connect: none opened and dropped before it.
    sshd.Settle(1, 1);
    QCOMPARE(sshd.Connections(), 1);
    QVERIFY2(!sshd.Log().contains("reset"), sshd.Log().constData());
    w->close();
}

void tst_formMainRemote::slowServerLeavesTheWindowAlive()
{
    Korvabine::TFakeFTPServer server;
    server.SlowGreeting = true;
    server.DripMs = 20;
    // A connect that waited on while bytes came would wait until the server stops.
    server.DripForMs = KVTestStallMs;
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    TKorvabineView *right = pane(*w, 1);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    bool barShown = false;
    QElapsedTimer waited;
    waited.start();
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The pane shows its way out after a moment, and Escape takes it.
        QWidget *bar = right->findChild<QWidget *>("pRemoteWait");
        if ((!bar || ticks < 3) && waited.elapsed() < KVTestStallMs) return;
        watcher.stop();
        barShown = bar && bar->isVisible();
        if (bar) {
            const QImage shot = KVSaveShotsAtRatios(right, "remote-wait-bar");
            Q_UNUSED(shot);
        }
        QTest::keyClick(right->ListView(), Qt::Key_Escape);
    });
    watcher.start(50);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = "127.0.0.1";
    site.Port = server.Port();
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY(barShown);
    KV_TRY_COMPARE(server.DripsCut.load(), 1);                // it went while the server still sent
    QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks))); // the window went on meanwhile
    QCOMPARE(text, QStringLiteral("Cancelled."));
    QVERIFY(!Source(right)->IsConnected());
    QVERIFY(!right->findChild<QWidget *>("pRemoteWait"));
    w->close();
}

// A stored site's host is read as a typed address is: one clear host, else the message and no
// connection. Host and port reach the client apart.
void tst_formMainRemote::storedHostNamesOneServer()
{
    Simplesftp::TSSHTestServer sshd;
    if (!QFileInfo::exists(QString::fromLatin1(sshd.SftpServer)))
        QSKIP("sftp-server is not installed (openssh-sftp-server)");
    QVERIFY(sshd.Start());
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    for (const QString &host : {QStringLiteral("tester@127.0.0.1"),
                                QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral(".evil.example")}) {
        QString text;
        AnswerBox(&text);
        TKVPaneSite site;
        site.ServerType = QStringLiteral("SFTP");
        site.Host = host;
        site.Port = sshd.Port();
        site.UserName = QString::fromLatin1(sshd.User);
        site.Password = QString::fromLatin1(sshd.Password);
        QVERIFY(!w->FTPConnect(right, site));
        QVERIFY2(text.contains(QLatin1String("names no host")), qPrintable(text));
        QVERIFY(!Source(right) || !Source(right)->IsConnected());
        QCOMPARE(sshd.PasswordAttempts.load(), 0);
    }

    // "[v6 address]:port" keeps its port: a free one on ::1 refuses the connection.
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    const bool v6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
                    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (probe >= 0) ::close(probe);
    if (!v6) QSKIP("no IPv6 loopback");
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = QStringLiteral("[::1]:%1").arg(ntohs(address.sin6_port));
    site.Port = 21;
    QVERIFY(!w->FTPConnect(right, site));
    QCOMPARE(Source(right)->Host, QStringLiteral("::1"));
    QCOMPARE(Source(right)->Port, int(ntohs(address.sin6_port)));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    w->close();
}

void tst_formMainRemote::refusedConnectLeavesAWayBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inOtherPane"); // pressed in the local pane beside it
    QTest::addColumn<bool>("back");        // takes the pane back to its local folder
    // clang-format off
    QTest::newRow("F2 rename") << int(Qt::Key_F2) << 0 << false << false;
    QTest::newRow("F3 view") << int(Qt::Key_F3) << 0 << false << false;
    QTest::newRow("F4 edit") << int(Qt::Key_F4) << 0 << false << false;
    QTest::newRow("F5 copy") << int(Qt::Key_F5) << 0 << false << false;
    QTest::newRow("F6 move") << int(Qt::Key_F6) << 0 << false << false;
    QTest::newRow("F7 new folder") << int(Qt::Key_F7) << 0 << false << false;
    QTest::newRow("F8 trash") << int(Qt::Key_F8) << 0 << false << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << false << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << false << false;
    QTest::newRow("Insert copies") << int(Qt::Key_Insert) << 0 << false << false;
    QTest::newRow("Ctrl+R refresh") << int(Qt::Key_R) << int(Qt::ControlModifier) << false << false;
    QTest::newRow("a server folder in the address edit") << 0 << 0 << false << false;
    QTest::newRow("F5 into it from the other pane") << int(Qt::Key_F5) << 0 << true << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << false << true;
    QTest::newRow("backslash, to the root") << int(Qt::Key_Backslash) << 0 << false << true;
    QTest::newRow("period") << int(Qt::Key_Period) << 0 << false << true;
    // clang-format on
}

// A refused connect leaves the pane in remote mode without a connection: it lists nothing (no
// local files that nothing acts on) and says so; every key that cannot act there says why, and
// going up, or Disconnect, takes it back to its local folder.
void tst_formMainRemote::refusedConnectLeavesAWayBack()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inOtherPane);
    QFETCH(bool, back);
    TKVRefusingPort port;
    QVERIFY(port.Port() > 0);
    TFixture fx;
    fx.writeIni("[FuncKey]\nF2=#Rename\nF3=#View\nF4=#Edit\nF5=#CopyTo\nF6=#MoveTo\nF7=#NewFolder\n"
                "F8=#RecycleBin");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);
    right->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, right);

    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = port.Port();
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QVERIFY(!Source(right)->IsConnected());
    QCOMPARE(right->ListView()->FileList()->Count(), 0);
    const auto *notice = right->findChild<QLabel *>("lRemoteNotice");
    QVERIFY(notice && notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("127.0.0.1:%1").arg(port.Port())),
             qPrintable(notice->text()));
    w->SetActiveView(right);
    emit w->Menu("pmConnect")->aboutToShow();
    QVERIFY(w->Item("miFTPDisconnect")->isEnabled());
    const QImage shot = KVSaveShotsAtRatios(right, "remote-unconnected");
    Q_UNUSED(shot);

    // The box of the refused connect has gone: the keys go to the window again.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    TKorvabineView *at = inOtherPane ? left : right;
    at->ListView()->setFocus();
    KV_TRY_COMPARE(w->FActiveView, at);
    KV_TRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(at->ListView()));
    if (inOtherPane) selectNames(left, {"c.txt"});
    text.clear();
    if (!back) AnswerBox(&text);
    if (key == 0) {
        right->EditAddress();
        right->AddressEdit()->setText(QStringLiteral("/pub"));
        QTest::keyClick(right->AddressEdit(), Qt::Key_Return);
    } else {
        QTest::keyClick(at->ListView(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    if (back) {
        QCOMPARE(right->GetViewMode(), vmLocal);
        QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
        QVERIFY(Has(right, "r.txt"));
        QVERIFY(!notice->isVisible());
        QVERIFY(!right->LogList());
        return;
    }
    KV_TRY_COMPARE(text, QStringLiteral("The pane is not connected to its server."));
    QCOMPARE(right->GetViewMode(), vmRemote);
    QCOMPARE(right->ListView()->FileList()->Count(), 0);
    QVERIFY(QFile::exists(fx.left + "/c.txt"));

    // Disconnect, from the menu, is a way back too.
    w->SetActiveView(right);
    w->Item("miFTPDisconnect")->trigger();
    QCOMPARE(right->GetViewMode(), vmLocal);
    QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
    QVERIFY(!notice->isVisible());
}

void tst_formMainRemote::refusedAddressSaysWhy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("said");
    // clang-format off
    QTest::newRow("v6 port too big") << "ftp://[::1]:99999/" << "1 to 65535";
    QTest::newRow("port 0") << "ftp://host:0/" << "1 to 65535";
    QTest::newRow("bare port 0") << "host:0" << "1 to 65535";
    QTest::newRow("interface suffix") << "sftp://user@[fe80::1%eth0]/" << "interface suffix";
    QTest::newRow("interface suffix, escaped") << "ftp://[fe80::1%25eth0]:21/" << "interface suffix";
    QTest::newRow("bare interface suffix") << "fe80::1%eth0" << "interface suffix";
    QTest::newRow("quad before the gap") << "ftp://[1.2.3.4::]:21" << "names no host";
    QTest::newRow("user in a bare host") << "tester@127.0.0.1" << "names no host";
    // clang-format on
}

// The box names what is wrong with a refused address, and nothing connects.
void tst_formMainRemote::refusedAddressSaysWhy()
{
    QFETCH(QString, host);
    QFETCH(QString, said);
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = host;
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(said), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmLocal);
    // From the quick connect too.
    text.clear();
    KVWhenModal([&text](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        AnswerBox(&text);
        d->btnOk->click();
    });
    w->FTPQuickConnect(right, host);
    QVERIFY2(text.contains(said), qPrintable(text));
    QCOMPARE(right->GetViewMode(), vmLocal);
    w->close();
}

void tst_formMainRemote::quickConnectShowsThePortUsed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed"); // typed into the address box afterwards; empty: nothing
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("boxTakesInput");
    // clang-format off
    QTest::newRow("v6 with port") << "ftp://[::1]:2121/" << "" << "2121" << false;
    QTest::newRow("host with port") << "ftp://me@h:2121/pub" << "" << "2121" << false;
    QTest::newRow("bare host with port") << "h:990" << "" << "990" << false;
    QTest::newRow("sftp without port") << "sftp://h/" << "" << "22" << true;
    QTest::newRow("ftp without port") << "ftp://h/" << "" << "21" << true;
    QTest::newRow("port typed in later") << "" << "ftp://h:2121" << "2121" << false;
    QTest::newRow("port typed away again") << "ftp://h:2121" << "ftp://h" << "21" << true;
    // clang-format on
}

// The quick-connect dialog shows the port the connection will use: the address's own, which no
// box can overrule, or SFTP's for an SFTP address without one.
void tst_formMainRemote::quickConnectShowsThePortUsed()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, boxTakesInput);
    TFixture fx;
    auto w = start(fx.args());
    QString port;
    bool enabled = true;
    int used = 0;
    KVWhenModal([&](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        if (!typed.isEmpty()) d->cbHost->setEditText(typed);
        port = d->ePort->text();
        enabled = d->ePort->isEnabled();
        used = d->GetSiteInfo()->Port;
        d->btnCancel->click();
    });
    w->FTPQuickConnect(pane(*w, 1), address);
    QCOMPARE(port, shown);
    QCOMPARE(enabled, boxTakesInput);
    QCOMPARE(used, shown.toInt());
    w->close();
}

void tst_formMainRemote::quickConnectPortFollowsTheScheme_data()
{
    QTest::addColumn<QString>("first");  // the address typed first
    QTest::addColumn<QString>("port");   // then typed into the port box; empty: nothing
    QTest::addColumn<QString>("second"); // then typed over the address
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("sftp"); // the protocol the record goes out with
    // clang-format off
    QTest::newRow("sftp corrected to ftp") << "sftp://127.0.0.1" << "" << "ftp://127.0.0.1" << "21" << false;
    QTest::newRow("sftp corrected to a bare host") << "sftp://127.0.0.1" << "" << "127.0.0.1" << "21" << false;
    QTest::newRow("ftp corrected to sftp") << "ftp://127.0.0.1" << "" << "sftp://127.0.0.1" << "22" << true;
    QTest::newRow("bare host corrected to sftp") << "127.0.0.1" << "" << "sftp://127.0.0.1" << "22" << true;
    QTest::newRow("sftp with a port corrected to ftp") << "sftp://h:2200/" << "" << "ftp://h/" << "21" << false;
    QTest::newRow("typed port kept, sftp to ftp") << "sftp://h" << "2222" << "ftp://h" << "2222" << false;
    QTest::newRow("typed port kept, ftp to sftp") << "ftp://h" << "2121" << "sftp://h" << "2121" << true;
    QTest::newRow("typed port kept past an address port") << "ftp://h" << "2121" << "ftp://h:990" << "990" << false;
    QTest::newRow("ftp with port 22 typed") << "ftp://h" << "22" << "ftp://h/pub" << "22" << false;
    QTest::newRow("bare host with port 22 typed") << "h" << "22" << "h2" << "22" << true;
    // clang-format on
}

// Until the user types a port, the port box follows the protocol the address names, back and
// forth; a typed port stays; a scheme names the protocol whatever the port.
void tst_formMainRemote::quickConnectPortFollowsTheScheme()
{
    QFETCH(QString, first);
    QFETCH(QString, port);
    QFETCH(QString, second);
    QFETCH(QString, shown);
    QFETCH(bool, sftp);
    TFixture fx;
    auto w = start(fx.args());
    QString boxText, typedBack;
    int used = 0;
    bool usedSftp = !sftp;
    KVWhenModal([&](QWidget *W) {
        auto *d = qobject_cast<TfFTPQuickConnect *>(W);
        if (!d) {
            W->close();
            return;
        }
        d->cbHost->setEditText(first);
        if (!port.isEmpty()) {
            d->ePort->selectAll();
            QTest::keyClicks(d->ePort, port);
        }
        d->cbHost->setEditText(second);
        boxText = d->ePort->text();
        used = d->GetSiteInfo()->Port;
        usedSftp = d->GetSiteInfo()->ServerType == QLatin1String("SFTP");
        // A port the address named steps back for the typed one when it goes.
        d->cbHost->setEditText(first);
        typedBack = d->ePort->text();
        d->btnCancel->click();
    });
    w->FTPQuickConnect(pane(*w, 1), QString());
    QCOMPARE(boxText, shown);
    QCOMPARE(used, shown.toInt());
    QCOMPARE(usedSftp, sftp);
    if (!port.isEmpty() && !first.contains(QRegularExpression(":\\d"))) QCOMPARE(typedBack, port);
    w->close();
}

void tst_formMainRemote::schemeNamesTheProtocol_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("type"); // the site's server type
    QTest::addColumn<bool>("sftp");
    // clang-format off
    QTest::newRow("ftp address of an SFTP site") << "ftp://127.0.0.1" << "SFTP" << false;
    QTest::newRow("sftp address of an FTP site") << "sftp://127.0.0.1" << "FTP" << true;
    QTest::newRow("bare host of an SFTP site") << "127.0.0.1" << "SFTP" << true;
    QTest::newRow("bare host of an FTP site") << "127.0.0.1" << "FTP" << false;
    // clang-format on
}

// An address's scheme names the protocol the pane connects with, whatever the site's type says.
void tst_formMainRemote::schemeNamesTheProtocol()
{
    QFETCH(QString, host);
    QFETCH(QString, type);
    QFETCH(bool, sftp);
    TKVRefusingPort port;
    QVERIFY(port.Port() > 0);
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    QString text;
    AnswerBox(&text);
    TKVPaneSite site;
    site.Host = host;
    site.ServerType = type;
    site.Port = port.Port();
    site.UserName = QStringLiteral("user");
    QVERIFY(!w->FTPConnect(right, site));
    QVERIFY2(text.contains(QLatin1String("refused")), qPrintable(text));
    QCOMPARE(Source(right)->IsSFTP(), sftp);
    w->close();
}

// Quick Connect to an address without a user name reaches a server that lets anonymous in.
void tst_formMainRemote::addressWithoutUserLogsInAnonymously()
{
    Korvabine::TPyFTPServer server({}, true);
    if (!server.IsRunning()) QSKIP(qPrintable("no FTP server: " + server.Error()));
    KVWriteTestFile(server.Root() + "/open.txt", "for all");
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    answers.Other = [](QWidget *W) {
        if (auto *d = qobject_cast<TfFTPQuickConnect *>(W))
            d->btnOk->click();
        else
            W->close();
    };
    w->FTPQuickConnect(right, QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port()));
    QVERIFY(Source(right) && Source(right)->IsConnected());
    QVERIFY(Has(right, "open.txt"));
    const QStringList log = LogLines(right);
    QVERIFY2(!log.filter("> USER anonymous").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(!log.filter("> PASS ***").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(log.filter("anonymous@").isEmpty(), qPrintable(log.join('\n')));
    QVERIFY2(answers.Texts.isEmpty(), qPrintable(answers.Texts.join('\n')));
    w->close();
}

void tst_formMainRemote::missingFolderIsToldAndThePaneShowsWhereItIs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder"); // below the server's root
    QTest::addColumn<bool>("there");
    // clang-format off
    QTest::newRow("ftp, missing") << "ftp" << "nosuch" << false;
    QTest::newRow("ftp, missing below a folder that is there") << "ftp" << "pub/nosuch" << false;
    QTest::newRow("ftp, there") << "ftp" << "pub" << true;
    QTest::newRow("sftp, missing") << "sftp" << "nosuch" << false;
    QTest::newRow("sftp, missing below a folder that is there") << "sftp" << "pub/nosuch" << false;
    QTest::newRow("sftp, there") << "sftp" << "pub" << true;
    // clang-format on
}

// A connection to a folder the server does not have says so, with the server's reason, and the
// pane shows the server's start folder: its path bar, its list, and where its commands land.
void tst_formMainRemote::missingFolderIsToldAndThePaneShowsWhereItIs()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(bool, there);
    TTestServer server(kind);
    if (!server.Running()) QSKIP("no local server");
    KVWriteTestFile(server.Root() + "/pub/inner.txt", "inner");
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    const QString asked = (server.Sftp ? server.Root() : QString()) + "/" + folder;
    QVERIFY(w->FTPConnect(right, server.Site(asked)));
    const QString shown = there ? asked : server.Start();
    QCOMPARE(right->GetPath(), shown);
    QVERIFY(Has(right, there ? "inner.txt" : "srv.txt"));
    if (right->PathLabel()) {
        QString bar = "127.0.0.1" + shown;
        if (bar.endsWith('/')) bar.chop(1);
        QCOMPARE(right->PathLabel()->Path(), bar);
    }
    if (!there) {
        KV_TRY_VERIFY(!answers.Texts.filter("could not be opened").isEmpty());
        const QString told = answers.Texts.filter("could not be opened").first();
        QVERIFY2(told.contains(asked) && told.contains("No such file"), qPrintable(told));
    }

    // A new folder, and an upload from the other pane, land in the folder the pane shows.
    const QString inside = server.Root() + (there ? "/" + folder : QString());
    QVERIFY(Source(right)->CreateDir("made"));
    QVERIFY(QFileInfo(inside + "/made").isDir());
    Reselect(pane(*w, 0), {"c.txt"});
    w->Remote().FTPPut(0, 1);
    KV_TRY_VERIFY(RunEndHandled(*w) && QFile::exists(inside + "/c.txt"));
    QCOMPARE(answers.Texts.filter("could not").size(), there ? 0 : 1);
    w->close();
}

void tst_formMainRemote::lostConnectionIsToldAndComesBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    // "up"; "restarted": the connection went, the server is there again; "down": it is not.
    QTest::addColumn<QString>("server");
    for (const char *kind : {"ftp", "sftp"})
        for (const char *command : {"Enter", "Ctrl+R", "F5", "F5 upload", "F7", "F8", "F2", "command line"})
            for (const char *state : {"up", "restarted", "down"})
                // SFTP takes no raw commands.
                if (qstrcmp(kind, "ftp") == 0 || qstrcmp(command, "command line") != 0)
                    QTest::addRow("%s, %s, server %s", kind, command, state) << kind << command << state;
}

// Every command of a pane whose server went either connects again and does its work, or says that
// the connection is lost, why, and the way back; once the server is back, Ctrl+R lists again and
// the command works.
void tst_formMainRemote::lostConnectionIsToldAndComesBack()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(QString, server);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF2=#Rename\nF5=#CopyTo\nF7=#NewFolder\nF8=#RecycleBin");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    QVERIFY(w->FTPConnect(right, site.Site()));
    QVERIFY(Has(right, "srv.txt"));
    KVWriteTestFile(site.Root() + "/fresh.txt", "new");
    answers.Texts.clear();
    if (server != QLatin1String("up")) site.Stop();
    if (server == QLatin1String("restarted")) QVERIFY(site.Restart());

    RunPaneCommand(*w, command);
    if (server == QLatin1String("down")) {
        KV_TRY_VERIFY(!answers.Texts.filter("was lost").isEmpty());
        const QString told = answers.Texts.filter("was lost").first();
        QVERIFY2(told.contains(QStringLiteral("127.0.0.1:%1").arg(site.Site().Port)) &&
                     told.contains("Ctrl+R") && told.contains("Backspace"),
                 qPrintable(told));
        QVERIFY(!PaneCommandDone(*w, command, site.Root(), fx.left));
        QVERIFY(right->RemoteLost());
        // The server back, the user's refresh lists again, and the command works.
        QVERIFY(site.Restart());
        PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
        KV_TRY_VERIFY(Has(right, "fresh.txt"));
        QVERIFY(!right->RemoteLost());
        QCOMPARE(answers.Texts.size(), 1);
        answers.Texts.clear();
        RunPaneCommand(*w, command);
    }
    KV_TRY_VERIFY(PaneCommandDone(*w, command, site.Root(), fx.left));
    QCOMPARE(answers.Texts, QStringList());
    w->close();
}

void tst_formMainRemote::lostConnectionGoesBackWithBackspace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

// The way back the lost connection names: Backspace takes the pane to its local folder.
void tst_formMainRemote::lostConnectionGoesBackWithBackspace()
{
    QFETCH(QString, kind);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    QVERIFY(w->FTPConnect(right, site.Site()));
    site.Stop();
    RunPaneCommand(*w, "Enter");
    KV_TRY_VERIFY(!answers.Texts.filter("was lost").isEmpty());
    PressIn(*w, right, Qt::Key_Backspace);
    QCOMPARE(right->GetViewMode(), vmLocal);
    QCOMPARE(QDir::cleanPath(right->GetPath()), fx.right);
    QVERIFY(!right->LogList());
    w->close();
}

void tst_formMainRemote::refusedFolderLeavesForTheNearestAbove_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder"); // the pane's, below the server's root
    QTest::addColumn<QString>("gone");   // the folder another client takes away
    // "removed", "shut" (no rights left), "removed, server down", "removed, server blanks it" (the
    // server names the folder it is in by an empty path once it is removed)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown"); // where the pane ends, below the root
    // clang-format off
    QTest::newRow("ftp, removed") << "ftp" << "shared" << "shared" << "removed" << "";
    QTest::newRow("sftp, removed") << "sftp" << "shared" << "shared" << "removed" << "";
    QTest::newRow("ftp, removed with the folder above") << "ftp" << "a/b/c" << "a/b" << "removed" << "a";
    QTest::newRow("sftp, removed with the folder above") << "sftp" << "a/b/c" << "a/b" << "removed" << "a";
    QTest::newRow("ftp, removed, server blanks it") << "ftp" << "a/b/c" << "a/b" << "removed, server blanks it" << "a";
    QTest::newRow("sftp, shut") << "sftp" << "shared" << "shared" << "shut" << "";
    // A lost connection keeps its folder and its list, and says it is lost.
    QTest::newRow("ftp, server down") << "ftp" << "shared" << "shared" << "removed, server down" << "shared";
    QTest::newRow("sftp, server down") << "sftp" << "shared" << "shared" << "removed, server down" << "shared";
    // clang-format on
}

// Another client takes away the folder a server pane shows, or the rights to it: the refresh says
// why, and the pane shows the nearest folder above that the server lists, with its path bar, its
// list and its counts; a new folder lands there.
void tst_formMainRemote::refusedFolderLeavesForTheNearestAbove()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QString, gone);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    const bool shut = how == QLatin1String("shut"), down = how.endsWith(QLatin1String("server down"));
    TTestServer server(kind, TwistOfRow(how));
    if (!server.Running()) QSKIP("no local server");
    if (const QString why = shut ? KVNobodyCannotReach({server.Root()}) : QString(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString root = server.Root();
    QVERIFY(QDir(root).mkpath(folder + "/inner"));
    KVWriteTestFile(root + "/" + folder + "/one.txt", "one");
    KVWriteTestFile(root + "/" + shown + "/keep.txt", "kept");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    const QString base = server.Sftp ? root : QString(); // the root as the server names it
    const QString at = base + "/" + folder;
    {
        TAnswerer hostKey; // a new host's key is taken
        QVERIFY(w->FTPConnect(right, server.Site(at)));
    }
    QCOMPARE(right->GetPath(), at);
    QVERIFY(Has(right, "one.txt"));

    if (shut)
        QVERIFY(QFile::setPermissions(root + "/" + gone, {}));
    else
        QVERIFY(QDir(root + "/" + gone).removeRecursively());
    if (down) server.Stop();
    QString told;
    AnswerBox(&told);
    PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
    KV_TRY_VERIFY(!told.isEmpty());
    if (down) {
        QVERIFY2(told.contains("was lost"), qPrintable(told));
        QVERIFY(right->RemoteLost());
        QCOMPARE(right->GetPath(), at);
        QVERIFY(Has(right, "one.txt"));
        w->close();
        return;
    }
    QVERIFY2(told.contains("could not be opened") && told.contains(at) &&
                 told.contains(shut ? "Permission denied" : "No such file"),
             qPrintable(told));
    QVERIFY(!right->RemoteLost());
    const QString local = root + (shown.isEmpty() ? QString() : "/" + shown);
    const QString path = shown.isEmpty() ? server.Start() : base + "/" + shown;
    QCOMPARE(right->GetPath(), path);
    QVERIFY(right->PathLabel());
    QString bar = "127.0.0.1" + path;
    if (bar.endsWith('/')) bar.chop(1);
    QCOMPARE(right->PathLabel()->Path(), bar);
    // The list and the counts are those of the folder shown.
    const QDir dir(local);
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int folders = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    if (path != QLatin1String("/")) names << "..";
    QStringList listed;
    for (const auto &item : *right->ListView()->FileList())
        listed << item->GetFileName();
    names.sort();
    listed.sort();
    QCOMPARE(listed, names);
    QVERIFY(right->FolderInfoLabel());
    const QString counts = KVMarkupTextOnly(right->FolderInfoLabel()->Caption());
    QVERIFY2(counts.startsWith(QStringLiteral("Folders: %1, Files: %2")
                                   .arg(folders)
                                   .arg(names.size() - folders - (path != "/" ? 1 : 0))),
             qPrintable(counts));

    // F7 makes the new folder in the folder shown.
    KVWhenModal([](QWidget *W) {
        auto *name = qobject_cast<TfGetText *>(W);
        if (!name) {
            W->close();
            return;
        }
        name->SetText(QStringLiteral("made"));
        name->btnOK->click();
    });
    PressIn(*w, right, Qt::Key_F7);
    KV_TRY_VERIFY(QFileInfo(local + "/made").isDir());
    KV_TRY_VERIFY(Has(right, "made"));
    w->close();
}

namespace {

QStringList Listed(TKorvabineView *View)
{
    QStringList names;
    for (const auto &item : *View->ListView()->FileList())
        names << item->GetFileName();
    names.sort();
    return names;
}

QString Counts(TKorvabineView *View)
{
    return View->FolderInfoLabel() ? KVMarkupTextOnly(View->FolderInfoLabel()->Caption()) : QString();
}

// What differs between the pane and the server's folder Folder (below its root, empty for the start
// folder): the path, the path bar, the list and the counts. Empty when nothing does.
QString ShowsServerFolder(TKorvabineView *View, const TTestServer &Server, const QString &Folder)
{
    const QString path =
        Folder.isEmpty() ? Server.Start() : (Server.Sftp ? Server.Root() : QString()) + "/" + Folder;
    if (View->GetPath() != path) return "in " + View->GetPath() + ", not " + path;
    QString bar = "127.0.0.1" + path;
    if (bar.endsWith('/')) bar.chop(1);
    if (!View->PathLabel() || View->PathLabel()->Path() != bar) return "path bar not " + bar;
    const QDir dir(Server.Root() + (Folder.isEmpty() ? QString() : "/" + Folder));
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const int folders = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    const int files = int(names.size()) - folders;
    if (path != QLatin1String("/")) names << "..";
    names.sort();
    if (Listed(View) != names) return "listed " + Listed(View).join(',') + ", not " + names.join(',');
    const QString counts = QStringLiteral("Folders: %1, Files: %2").arg(folders).arg(files);
    if (!Counts(View).startsWith(counts)) return "counts " + Counts(View) + ", not " + counts;
    return {};
}

} // namespace

void tst_formMainRemote::refusedFolderIsLeftByEveryKey_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("key");  // pressed in the pane in a/b/c, on its folder "cdir"
    QTest::addColumn<QString>("gone"); // the folder another client takes away, below the root
    // "removed", "shut" (no rights left), "removed, server down", "removed, server blanks it" (the
    // server names the folder it is in by an empty path once it is removed)
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("shown");    // where the pane ends, below the root
    QTest::addColumn<QStringList>("told"); // what the one box says; none: no box
    const QString gone = QStringLiteral("No such file");
    // clang-format off
    QTest::newRow("ftp, Backspace, folder above removed") << "ftp" << "Backspace" << "a/b" << "removed" << "a" << QStringList{"/a/b could not be opened", gone};
    QTest::newRow("sftp, Backspace, folder above removed") << "sftp" << "Backspace" << "a/b" << "removed" << "a" << QStringList{"/a/b could not be opened", gone};
    // Back into the folder is refused: up goes by the path.
    QTest::newRow("ftp, Backspace, folder removed, server blanks it") << "ftp" << "Backspace" << "a/b/c" << "removed, server blanks it" << "a/b" << QStringList();
    QTest::newRow("ftp, Enter, folder removed") << "ftp" << "Enter" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, Enter, folder removed") << "sftp" << "Enter" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, Enter, folder shut") << "sftp" << "Enter" << "a/b/c" << "shut" << "a/b" << QStringList{"/a/b/c/cdir could not be opened", "/a/b/c could not be opened", "Permission denied"};
    QTest::newRow("ftp, F7, folder removed") << "ftp" << "F7" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/made could not be created", "/a/b/c could not be opened", gone};
    QTest::newRow("sftp, F7, folder removed") << "sftp" << "F7" << "a/b/c" << "removed" << "a/b" << QStringList{"/a/b/c/made could not be created", "/a/b/c could not be opened", gone};
    // A lost connection keeps its folder and its list, and says it is lost.
    for (const char *kind : {"ftp", "sftp"})
        for (const char *key : {"Backspace", "Enter", "F7"})
            QTest::addRow("%s, %s, server down", kind, key) << kind << key << "a/b/c" << "removed, server down" << "a/b/c" << QStringList{"was lost"};
    // clang-format on
}

// Another client takes away the folder a server pane shows, or one above it, or the rights to it:
// every key that meets the refusal says why in one box, and the pane shows the nearest folder above
// that the server lists, with its path bar, its list and its counts. Up from a removed folder lands
// in the folder above it, on any server.
void tst_formMainRemote::refusedFolderIsLeftByEveryKey()
{
    QFETCH(QString, kind);
    QFETCH(QString, key);
    QFETCH(QString, gone);
    QFETCH(QString, how);
    QFETCH(QString, shown);
    QFETCH(QStringList, told);
    const bool shut = how == QLatin1String("shut"), down = how.endsWith(QLatin1String("server down"));
    TTestServer server(kind, TwistOfRow(how));
    if (!server.Running()) QSKIP("no local server");
    if (const QString why = shut ? KVNobodyCannotReach({server.Root()}) : QString(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString root = server.Root();
    QVERIFY(QDir(root).mkpath("a/b/c/cdir"));
    KVWriteTestFile(root + "/a/b/c/one.txt", "one");
    KVWriteTestFile(root + "/a/b/two.txt", "two");
    KVWriteTestFile(root + "/a/three.txt", "three");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers; // a new host's key, the new folder's name "made", and every box
    QVERIFY(w->FTPConnect(right, server.Site((server.Sftp ? root : QString()) + "/a/b/c")));
    QVERIFY2(ShowsServerFolder(right, server, "a/b/c").isEmpty(),
             qPrintable(ShowsServerFolder(right, server, "a/b/c")));
    const QString at = right->GetPath();
    const QStringList listed = Listed(right);
    const QString counts = Counts(right);
    answers.Texts.clear();

    if (shut)
        QVERIFY(QFile::setPermissions(root + "/" + gone, {}));
    else
        QVERIFY(QDir(root + "/" + gone).removeRecursively());
    if (down) server.Stop();
    FocusEntry(right, "cdir");
    PressIn(*w, right,
            key == QLatin1String("Backspace") ? Qt::Key_Backspace
            : key == QLatin1String("Enter")   ? Qt::Key_Return
                                              : Qt::Key_F7);
    if (!told.isEmpty()) KV_TRY_VERIFY(!answers.Texts.isEmpty());
    // A box the key left to come has come by now, and was answered.
    QCoreApplication::processEvents();
    QCOMPARE(right->RemoteLost(), down);
    if (down) {
        QCOMPARE(right->GetPath(), at);
        QCOMPARE(Listed(right), listed);
        QCOMPARE(Counts(right), counts);
    } else {
        const QString why = ShowsServerFolder(right, server, shown);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    QCOMPARE(answers.Texts.size(), told.isEmpty() ? 0 : 1);
    for (const QString &part : told)
        QVERIFY2(answers.Texts.first().contains(part), qPrintable(answers.Texts.first()));
    // Nothing was made anywhere.
    QVERIFY(!QFileInfo::exists(root + "/a/b/made") && !QFileInfo::exists(root + "/a/made"));
    w->close();
}

void tst_formMainRemote::folderGoneWhileTheServerWasAwayIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

// The server went away, and came back without the pane's folder: the connection opens again, the
// pane says which folder could not be opened and shows the server's start folder, where its
// commands land.
void tst_formMainRemote::folderGoneWhileTheServerWasAwayIsTold()
{
    QFETCH(QString, kind);
    TTestServer site(kind);
    if (!site.Running()) QSKIP("no local server");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF7=#NewFolder");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    const QString folder = (site.Sftp ? site.Root() : QString()) + "/pub";
    QVERIFY(w->FTPConnect(right, site.Site(folder)));
    QCOMPARE(right->GetPath(), folder);
    answers.Texts.clear();
    site.Stop();
    QVERIFY(QDir(site.Root() + "/pub").removeRecursively());
    QVERIFY(site.Restart());

    PressIn(*w, right, Qt::Key_R, Qt::ControlModifier);
    KV_TRY_VERIFY(!answers.Texts.isEmpty());
    QCOMPARE(answers.Texts.size(), 1);
    QVERIFY2(answers.Texts.first().contains("could not be opened") && answers.Texts.first().contains(folder),
             qPrintable(answers.Texts.first()));
    QVERIFY(!right->RemoteLost());
    QCOMPARE(right->GetPath(), site.Start());
    QVERIFY(Has(right, "srv.txt"));
    RunPaneCommand(*w, "F7");
    KV_TRY_VERIFY(QFileInfo(site.Root() + "/made").isDir());
    QCOMPARE(answers.Texts.size(), 1);
    w->close();
}

void tst_formMainRemote::serverWordsShowAsWritten_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("F2 rename") << "F2";
    QTest::newRow("F8 delete") << "F8";
    QTest::newRow("F5 download") << "F5";
    QTest::newRow("connect") << "connect";
}

// What the server or its client says is shown as written: the name it quotes, with its brackets,
// ampersand and quotes, is never read as markup.
void tst_formMainRemote::serverWordsShowAsWritten()
{
    QFETCH(QString, command);
    TTestServer site("sftp");
    if (!site.Running()) QSKIP("no local server");
    const QString name = QStringLiteral("say \"<b>hi\" & <u>go.txt");
    const QString path = site.Root() + "/" + name;
    KVWriteTestFile(path, "x");
    TFixture fx;
    fx.writeIni("[FuncKey]\nF2=#Rename\nF5=#CopyTo\nF8=#RecycleBin");
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *right = pane(*w, 1);
    TAnswerer answers;
    QString told, expected = path;
    if (command == QLatin1String("connect")) {
        // A login the server refuses, in words that quote the user in angle brackets.
        Korvabine::TFakeFTPServer refusing;
        refusing.PassReply = "530 Login refused for <b>guest</b> & co.";
        TKVPaneSite login = site.Site();
        login.ServerType = QStringLiteral("FTP");
        login.Port = refusing.Port();
        QVERIFY(!w->FTPConnect(right, login));
        KV_TRY_VERIFY(!answers.Texts.isEmpty());
        told = answers.Texts.last();
        expected = QStringLiteral("Login refused for <b>guest</b> & co.");
    } else {
        QVERIFY(w->FTPConnect(right, site.Site()));
        FocusEntry(right, name);
        answers.Texts.clear();
        // Another client took the file away: the refusal names it.
        QVERIFY(QFile::remove(path));
        PressIn(*w, right,
                command == QLatin1String("F2")   ? Qt::Key_F2
                : command == QLatin1String("F8") ? Qt::Key_F8
                                                 : Qt::Key_F5);
        if (command == QLatin1String("F5")) {
            // The bar says why once the window has handled the run's end.
            KV_TRY_VERIFY(RunEndHandled(*w));
            told = w->Remote().lFTPTransferred->Caption();
        } else {
            KV_TRY_VERIFY(!answers.Texts.isEmpty());
            told = answers.Texts.last();
        }
    }
    QVERIFY2(KVMarkupTextOnly(told).contains(expected), qPrintable(told));
    w->close();
}

namespace {

// Keeps the posted ends of transfer runs from the window until Deliver hands one over, as the
// window's trap does: inside whatever the window is doing at that moment.
class TRunEndHold : public QObject
{
public:
    explicit TRunEndHold(TfMain &W) : FWindow(W) { W.MessageTrap().Handle()->installEventFilter(this); }
    int Held = 0;
    void Deliver()
    {
        FPassing = true;
        Nqelcore::SendMessage(FWindow.MessageTrap().Handle(), KVM_FTPTRANSFERDONE,
                              quintptr(FWindow.Remote().FFTPEngine.get()));
        FPassing = false;
    }

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        // The trap's messages are the only events of its own kind it is sent.
        if (FPassing || Event->type() < QEvent::User) return false;
        ++Held;
        return true;
    }

private:
    TfMain &FWindow;
    bool FPassing = false;
};

} // namespace

void tst_formMainRemote::runEndMeetsThePanesCall_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("userRefresh"); // the user's refresh too, while the call waits
    // An SFTP run gives the pane's connection back at its end; an FTP run has its own.
    QTest::newRow("sftp upload, Enter") << "sftp" << true << "Enter" << false;
    QTest::newRow("ftp download, Enter") << "ftp" << false << "Enter" << false;
    // A command that lists nothing: only the run's re-list shows what the run brought.
    QTest::newRow("ftp upload, command line") << "ftp" << true << "command line" << false;
    QTest::newRow("sftp upload, Enter, user's refresh") << "sftp" << true << "Enter" << true;
}

// The end of a transfer run handled while the next command of a server pane waits for its server:
// the run's re-list comes once the command's call is over, without a word to the user; the
// command is done and the pane shows what the server holds. A refresh the user asks for meanwhile
// is told that the connection is busy, as any command.
void tst_formMainRemote::runEndMeetsThePanesCall()
{
    QFETCH(QString, kind);
    QFETCH(bool, upload);
    QFETCH(QString, command);
    QFETCH(bool, userRefresh);
    TTestServer server(kind);
    if (!server.Running()) QSKIP("no local server");
    TFixture fx;
    auto w = KVMainTest::startShown(fx);
    QVERIFY(w);
    TKorvabineView *left = pane(*w, 0), *right = pane(*w, 1);
    TAnswerer answers;
    QVERIFY(w->FTPConnect(right, server.Site()));
    QVERIFY(Has(right, "pub"));
    answers.Texts.clear();

    TRunEndHold hold(*w);
    if (upload) {
        Reselect(left, {"c.txt"});
        w->Remote().FTPPut(0, 1);
    } else {
        Reselect(right, {"srv.txt"});
        w->Remote().FTPGet(1, fx.left);
    }
    KV_TRY_VERIFY(hold.Held == 1 && !w->Remote().FFTPEngine->Busy());
    if (upload)
        KV_TRY_COMPARE(ReadAll(server.Root() + "/c.txt"), QByteArray("x"));
    else
        KV_TRY_COMPARE(ReadAll(fx.left + "/srv.txt"), QByteArray("remote bytes"));
    QVERIFY(!Has(right, "c.txt")); // not listed again yet

    // The run's end is handled once the command's first call waits for the server.
    QVERIFY(server.Hold(true));
    bool delivered = false;
    QTimer meet;
    QObject::connect(&meet, &QTimer::timeout, [&] {
        if (!Source(right)->InCall()) return;
        meet.stop();
        hold.Deliver();
        if (userRefresh) right->RefreshAsked();
        delivered = true;
        server.Hold(false);
    });
    meet.start(1);
    RunPaneCommand(*w, command);
    QVERIFY(delivered);
    QVERIFY(PaneCommandDone(*w, command, server.Root(), fx.left));

    // Listed by the run's re-list alone, which comes after the command.
    const QString folder = server.Root() + (command == QLatin1String("Enter") ? "/pub" : "");
    KVWriteTestFile(folder + "/late.txt", "late");
    const QStringList told =
        userRefresh ? QStringList{"The connection is busy with another request."} : QStringList();
    // Boxes only add up: once the list shows the file and what was to be told is, or more is.
    KV_TRY_VERIFY((Has(right, "late.txt") && answers.Texts.size() >= told.size()) ||
                  answers.Texts.size() > told.size());
    QVERIFY2(answers.Texts == told, qPrintable(answers.Texts.join('\n')));
    QVERIFY(Has(right, "late.txt"));
    if (command == QLatin1String("command line")) QVERIFY(Has(right, "c.txt") && Has(right, "raw"));
    QCOMPARE(hold.Held, 1);
    w->close();
}

QTEST_MAIN(tst_formMainRemote)
#include "tst_formMainRemote.moc"
