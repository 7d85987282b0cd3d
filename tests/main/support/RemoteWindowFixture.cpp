#include "support/RemoteWindowFixture.h"

#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "core/formRename.h"
#include "main/formMain.h"
#include "operations/formDelConfirm.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPEngine.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace KVRemoteTest {
using KVMainTest::pane;
using KVMainTest::selectNames;

void AnswerBox(QString *Text)
{
    // Arms one answer for the next modal. A message box has its text kept and its second button
    // clicked when that is shown, else its first; any other modal is closed unanswered.
    KVWhenModal([Text](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        if (!box) {
            W->close();
            return;
        }
        *Text = box->Text();
        (box->btn2->isVisible() ? box->btn2 : box->btn1)->click();
    });
}

QStringList LogLines(TKorvabineView *View)
{
    QStringList lines;
    if (QListWidget *log = View->LogList())
        for (int i = 0; i < log->count(); ++i)
            lines << log->item(i)->text();
    return lines;
}

QByteArray ReadAll(const QString &Path)
{
    QFile f(Path);
    // Unlike KVMainTest::readAll, an unreadable file gives empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool RunEndHandled(TfMain &W)
{
    // A run counts as handled only when the engine is idle and its queue is empty.
    return !W.Remote().FFTPEngine->Busy() && W.Remote().FFTPEngine->Queue.GetCount() == 0;
}

TKVFTPEnumerator *Source(TKorvabineView *View)
{
    // Null when the pane's FTP enumerator is not a TKVFTPEnumerator.
    return dynamic_cast<TKVFTPEnumerator *>(View->Adapter()->FTPEnumerator());
}

bool Has(TKorvabineView *View, const QString &Name)
{
    return View->ListView()->FileList()->Find(Name) >= 0;
}

void Reselect(TKorvabineView *View, const QStringList &Names)
{
    View->ListView()->ClearSelection();
    selectNames(View, Names);
}

TAnswerer::TAnswerer()
{
    FTimer.setInterval(10);
    // Polls every 10 ms rather than waiting for one modal, so it keeps answering each dialog a run
    // opens, one per tick. The timer is also the handler's context, so the handler ends with the
    // timer.
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (auto *box = qobject_cast<TfMsgBox *>(w)) {
            Texts << box->Text();
            (box->btn2->isVisible() ? box->btn2 : box->btn1)->click();
        } else if (auto *warning = qobject_cast<TfDelWarning *>(w)) {
            warning->btnYes->click();
        } else if (auto *name = qobject_cast<TfGetText *>(w)) {
            // The text "made" here and the name "renamed" with "txt" below are what
            // PaneCommandDone checks after F7 and the rename.
            name->SetText(QStringLiteral("made"));
            name->btnOK->click();
        } else if (auto *rename = qobject_cast<TfRename *>(w)) {
            rename->cbName->setEditText(QStringLiteral("renamed"));
            rename->cbExt->setEditText(QStringLiteral("txt"));
            rename->btnOK->click();
        } else if (Other) {
            Other(w);
        } else {
            w->close();
        }
    });
    FTimer.start();
}

TTestServer::TTestServer(const QString &Kind, TServerTwist Twist) : Sftp(Kind == QLatin1String("sftp"))
{
    // Kind "sftp" picks the SSH server; any other kind picks the FTP one.
    if (Sftp) {
        FSSH.StartDir = QFile::encodeName(FDir.path());
        const QByteArray sftpServer = FSSH.SftpServer;
        if (Twist == TServerTwist::AsNobody) {
            // For AsNobody the SFTP server is replaced by a script that runs the real one as user
            // and group kKVTestNobody with no extra groups, passing its arguments on. The served
            // folder gets every permission bit so that user can work in it.
            const QString wrapper = FTools.filePath(QStringLiteral("sftp-server"));
            KVWriteTestFile(wrapper,
                            "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" + QByteArray::number(kKVTestNobody) +
                                " --regid=" + QByteArray::number(kKVTestNobody) + " --clear-groups " +
                                sftpServer + " \"$@\"\n");
            QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::ExeOwner);
            QFile::setPermissions(FDir.path(), QFile::Permissions(0x7777));
            FSSH.SftpServer = QFile::encodeName(wrapper);
        }
        // The port is taken only when the real SFTP server binary exists and the server starts;
        // otherwise FPort keeps its initial value.
        if (QFileInfo::exists(QString::fromLatin1(sftpServer)) && FSSH.Start()) FPort = FSSH.Port();
    } else {
        FFTP = std::make_unique<Korvabine::TPyFTPServer>(QStringList(), false,
                                                         Twist == TServerTwist::BlankRemovedFolder);
        if (FFTP->IsRunning()) FPort = FFTP->Port();
    }
    // pub is what Enter opens, and srv.txt is what F5, F8 and the rename act on.
    QDir(Root()).mkdir(QStringLiteral("pub"));
    KVWriteTestFile(Root() + "/srv.txt", "remote bytes");
}

QString TTestServer::Root() const
{
    return Sftp ? FDir.path() : FFTP->Root();
}

QString TTestServer::Start() const
{
    // SFTP paths are the server's file system paths, so a session starts at the served folder; the
    // FTP server shows its root as "/".
    return Sftp ? FDir.path() : QStringLiteral("/");
}

TKVPaneSite TTestServer::Site(const QString &Folder) const
{
    TKVPaneSite site;
    site.ServerType = Sftp ? QStringLiteral("SFTP") : QStringLiteral("FTP");
    site.Host = QStringLiteral("127.0.0.1");
    site.Port = FPort;
    site.UserName = Sftp ? QString::fromLatin1(FSSH.User) : Korvabine::TPyFTPServer::User();
    site.Password = Sftp ? QString::fromLatin1(FSSH.Password) : Korvabine::TPyFTPServer::Password();
    site.RemoteFolder = Folder;
    return site;
}

void TTestServer::Stop()
{
    if (Sftp)
        FSSH.Stop();
    else
        FFTP->Stop();
}

bool TTestServer::Restart()
{
    if (Sftp) {
        FSSH.Stop();
        // The SFTP server starts again on the same port, so sites made before still reach it.
        return FSSH.Start(quint16(FPort));
    }
    return FFTP->Restart();
}

bool TTestServer::Hold(bool On)
{
    if (!Sftp) return FFTP->HoldReplies(On);
    // For SFTP only the flag is set, and this always reports success.
    FSSH.HoldReplies = On;
    return true;
}

void PressIn(TfMain &W, TKorvabineView *At, int Key, Qt::KeyboardModifiers Modifiers)
{
    // The window is made active and the list focused, then the test waits until At is the window's
    // active view, because the key is meant for that pane's commands.
    W.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&W, KVTestStallMs));
    At->ListView()->setFocus();
    KV_TRY_COMPARE(W.FActiveView, At);
    QTest::keyClick(At->ListView(), Qt::Key(Key), Modifiers);
}

void FocusEntry(TKorvabineView *View, const QString &Name)
{
    const int index = View->ListView()->FileList()->Find(Name);
    QVERIFY2(index >= 0, qPrintable(Name));
    // Clearing the selection makes the command act on the focused entry only.
    View->ListView()->ClearSelection();
    View->ListView()->SetItemIndex(index);
}

void RunPaneCommand(TfMain &W, const QString &Command)
{
    TKorvabineView *left = pane(W, 0), *right = pane(W, 1);
    if (Command == QLatin1String("Enter")) {
        FocusEntry(right, "pub");
        PressIn(W, right, Qt::Key_Return);
    } else if (Command == QLatin1String("Ctrl+R")) {
        PressIn(W, right, Qt::Key_R, Qt::ControlModifier);
    } else if (Command == QLatin1String("F5 upload")) {
        Reselect(left, {"c.txt"});
        PressIn(W, left, Qt::Key_F5);
    } else if (Command == QLatin1String("F7")) {
        PressIn(W, right, Qt::Key_F7);
    } else if (Command == QLatin1String("command line")) {
        W.SetActiveView(right);
        W.Commands().RunCommandLine(QStringLiteral("MKD raw"));
    } else {
        FocusEntry(right, "srv.txt");
        // F5 and F8 have their own keys; every other name gets F2, the rename that PaneCommandDone
        // checks by default.
        PressIn(W, right,
                Command == QLatin1String("F5")   ? Qt::Key_F5
                : Command == QLatin1String("F8") ? Qt::Key_F8
                                                 : Qt::Key_F2);
    }
}

bool PaneCommandDone(TfMain &W, const QString &Command, const QString &Root, const QString &Local)
{
    TKorvabineView *right = pane(W, 1);
    // No check passes while the engine still has work.
    if (!RunEndHandled(W)) return false;
    if (Command == QLatin1String("Enter")) return right->GetPath().endsWith(QLatin1String("/pub"));
    if (Command == QLatin1String("Ctrl+R")) return Has(right, "fresh.txt");
    if (Command == QLatin1String("F5")) return ReadAll(Local + "/srv.txt") == "remote bytes";
    if (Command == QLatin1String("F5 upload")) return QFile::exists(Root + "/c.txt");
    if (Command == QLatin1String("F7")) return QFileInfo(Root + "/made").isDir();
    if (Command == QLatin1String("command line")) return QFileInfo(Root + "/raw").isDir();
    if (Command == QLatin1String("F8")) return !QFile::exists(Root + "/srv.txt");
    // Any command not named above is the rename, which TAnswerer answers with "renamed" and "txt".
    return QFile::exists(Root + "/renamed.txt");
}

} // namespace KVRemoteTest
