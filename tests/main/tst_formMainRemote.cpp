#include "controls/KVLabel.h"
#include "controls/KVLabelMarkup.h"
#include "core/KVMessages.h"
#include "core/QELCore.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/sources/ListAdapter.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "remote/formFTPAttributes.h"
#include "remote/support/FTPTestServers.h"
#include "remote/support/PyFTPServer.h"
#include "remote/support/SSHTestServer.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "support/RemoteWindowFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;
using namespace KVRemoteTest;
} // namespace

// A server pane at work: browsing, transfers and their panel, the raw command line, what the server
// says, and a run's end that meets the pane's next call.
class tst_formMainRemote : public QObject
{
    Q_OBJECT
private slots:
    void ftpBrowseTransferAndChange();
    void ftpCommandLineGoesToTheServer();
    void sftpRunHoldsTheConnection();
    void transferPanelFollowsTheEngine();
    void copyToAndMoveToCrossAServerPane();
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
