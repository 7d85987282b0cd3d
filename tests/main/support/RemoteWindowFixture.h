#pragma once
// What the server-pane tests of the main window share: a local FTP or SFTP server a test may stop
// and start again, a user who answers every box, and the pane commands as a user gives them.

#include "panes/KVPaneSite.h"
#include "remote/support/PyFTPServer.h"
#include "remote/support/SSHTestServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;
class TfMain;
class TKorvabineView;
class TKVFTPEnumerator;

namespace KVRemoteTest {

// Answers the next message box with its last button (Yes, or OK) and keeps its text.
void AnswerBox(QString *Text);
// The lines of a pane's protocol log; none without a log.
QStringList LogLines(TKorvabineView *View);
// A file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString &Path);
// The transfer run is over and the window has handled its end (which empties the queue): the end
// cannot land in the middle of the next command.
bool RunEndHandled(TfMain &W);
TKVFTPEnumerator *Source(TKorvabineView *View);
bool Has(TKorvabineView *View, const QString &Name);
void Reselect(TKorvabineView *View, const QStringList &Names);

// While it lives, answers every box that comes up as a user who reads it and goes on: a message
// box with its last button (Yes, or OK), a delete warning with Yes, a new name with "made" (a
// folder) or "renamed.txt", any other window through Other (else closed); keeps what each message
// box said.
class TAnswerer
{
public:
    TAnswerer();
    QStringList Texts;
    std::function<void(QWidget *)> Other;

private:
    QTimer FTimer;
};

// How a test server differs from an ordinary one: an SFTP server may serve as the unprivileged
// user, who may write into the served folder but is refused what its rights refuse; an FTP server
// may name a folder removed under its session by an empty path.
enum class TServerTwist { None, AsNobody, BlankRemovedFolder };

// A local FTP server (pyftpdlib) or SFTP server (the SSH test server) over a folder holding "pub"
// and "srv.txt", which a test may stop and start again on its port.
class TTestServer
{
public:
    explicit TTestServer(const QString &Kind, TServerTwist Twist = TServerTwist::None);
    const bool Sftp;
    bool Running() const { return FPort != 0; }
    QString Root() const;
    // The server's start folder as the pane shows it.
    QString Start() const;
    TKVPaneSite Site(const QString &Folder = QString()) const;
    void Stop();
    bool Restart();
    // Replies wait while On, as from a server slow to answer.
    bool Hold(bool On);

private:
    QTemporaryDir FDir;
    QTemporaryDir FTools;
    Simplesftp::TSSHTestServer FSSH;
    std::unique_ptr<Korvabine::TPyFTPServer> FFTP;
    int FPort = 0;
};

// Presses a key in a pane's list as a user does: the window active, the list focused.
void PressIn(TfMain &W, TKorvabineView *At, int Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// Puts the list's cursor on Name, with nothing selected.
void FocusEntry(TKorvabineView *View, const QString &Name);

// A pane command as the user gives it, in the server pane (right) or, for "F5 upload", in the
// local pane beside it ("Enter" on "pub", "Ctrl+R", "F5", "F5 upload" of "c.txt", "F7", "F8",
// "F2" on "srv.txt", "command line" MKD raw); and whether its work is done on the server's folder
// Root and the local folder Local.
void RunPaneCommand(TfMain &W, const QString &Command);
bool PaneCommandDone(TfMain &W, const QString &Command, const QString &Root, const QString &Local);

} // namespace KVRemoteTest
