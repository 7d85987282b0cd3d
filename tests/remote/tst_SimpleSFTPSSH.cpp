/*
 * Tests the SFTP client TSimpleSFTP against a test SSH server and, where one can be started, a
 * real OpenSSH sshd. The slots run in declaration order and share FServer and the known-hosts file
 * under FDir: the first test must leave that file absent, the second stores the server's key in
 * it, and the changed-key test relies on that stored key. TKVScriptedAsker answers each host-key
 * question with pushed answers or a fallback, and its request count shows whether a question was
 * asked at all. The server's Logins and PasswordAttempts counters show what actually reached the
 * server. SFTPErrorOf runs a call and returns its error text, empty when nothing failed.
 */
#include "core/KVAsker.h"
#include "remote/SimpleSFTP.h"
#include "remote/SimpleSFTPSSH.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestWait.h"
#include "support/OpenSSHTestServer.h"
#include "support/SFTPTestPeers.h"
#include "support/SSHTestServer.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Simplesftp;
using Korvabine::TKVAskKind;
using Korvabine::TKVScriptedAsker;

namespace {

// Imports a base64 private key through libssh with no passphrase and returns its fingerprint as
// the client formats it, or an empty string when the import fails; the key is freed before
// returning.
QString FingerprintOf(const QByteArray &PrivateKeyBase64)
{
    ssh_key key = nullptr;
    // The server publishes its private key, so the host key's fingerprint is derived from it here.
    if (ssh_pki_import_privkey_base64(PrivateKeyBase64.constData(), nullptr, nullptr, nullptr, &key) !=
        SSH_OK)
        return QString();
    const QString out = SSHKeyFingerprint(key);
    ssh_key_free(key);
    return out;
}

// Files by their exact bytes: Qt's own file classes cannot reach names that are not UTF-8.
bool WriteRaw(const QByteArray &Path, const QByteArray &Data)
{
    // O_TRUNC makes a rerun overwrite the bytes left by an earlier run instead of keeping a longer
    // tail.
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A single write call; a short write counts as failure, as does -1.
    const bool ok = ::write(fd, Data.constData(), size_t(Data.size())) == Data.size();
    ::close(fd);
    return ok;
}

// Reads at most 4096 bytes in one call, which is enough for the short test files. When the file
// cannot be opened, it returns the marker text "<missing>" so a comparison can tell an absent file
// from an empty one.
QByteArray ReadRaw(const QByteArray &Path)
{
    const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    QByteArray data(4096, Qt::Uninitialized);
    const ssize_t n = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    // A failed read (-1) is clamped to an empty result instead of being passed to left().
    return data.left(qMax<ssize_t>(0, n));
}

} // namespace

class tst_SimpleSFTPSSH : public QObject
{
    Q_OBJECT

private:
    // One temporary tree for the whole class: home is the server's start folder, and userdata
    // holds the known-hosts files.
    QTemporaryDir FDir;
    TSSHTestServer FServer;
    // Later tests depend on what earlier tests left in this file.
    QString KnownHosts() const { return FDir.filePath("userdata/knownhosts"); }

    // A client of OpenSSH's sshd that trusts its key.
    void ConnectReal(TSimpleSFTP &Client, TKVScriptedAsker &Asker, TOpenSSHTestServer &Server)
    {
        Asker.SetFallback({1, QString(), false});
        Client.KnownHostsFile = FDir.filePath("userdata/openssh_known");
        Client.Asker = &Asker;
        Client.Connect("127.0.0.1", QString::number(Server.Port()), QString::fromLatin1(Server.User),
                       QString::fromLatin1(Server.Password));
    }

    void Connect(TSimpleSFTP &Client, TKVScriptedAsker &Asker, const QString &Password)
    {
        Client.KnownHostsFile = KnownHosts();
        Client.Asker = &Asker;
        // The stall timeout keeps a hanging connection from blocking the test run.
        Client.SetTimeout(KVTestStallMs);
        Client.Connect("127.0.0.1", QString::number(FServer.Port()), QString::fromLatin1(FServer.User),
                       Password);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void declinedKeyIsNeitherStoredNorSentAPassword();
    void firstKeyIsAskedStoredAndTrusted();
    void wrongPasswordFails();
    void noUserLogsInAsTheLocalUser();
    void transfersOverTheChannel();
    void changedKeyIsRefusedBeforeThePassword();
    void realServerSeesOneConnection();
    void realServerKeepsLocalNames();
    void hostNamesOneServerOnly();
};

void tst_SimpleSFTPSSH::initTestCase()
{
    // Without sftp-server, the test server cannot provide the subsystem, so the whole class is
    // skipped.
    if (!QFileInfo::exists(QString::fromLatin1(FServer.SftpServer)))
        QSKIP("sftp-server is not installed (openssh-sftp-server)");
    QVERIFY(FDir.isValid());
    QVERIFY(QDir().mkpath(FDir.filePath("home")));
    // encodeName gives the local 8-bit path that the server expects as raw bytes.
    FServer.StartDir = QFile::encodeName(FDir.filePath("home"));
    QVERIFY(FServer.Start());
}

void tst_SimpleSFTPSSH::cleanupTestCase()
{
    FServer.Stop();
}

// Runs first, while no known-hosts file exists, and must leave it absent for the next test's first
// question.
void tst_SimpleSFTPSSH::declinedKeyIsNeitherStoredNorSentAPassword()
{
    // Without an asker there is nobody to ask, and an unknown key is declined in the same way.
    for (bool withAsker : {true, false}) {
        TSimpleSFTP client;
        TKVScriptedAsker asker;
        // Answer 2 is the one that leads to the "was not accepted" error checked below.
        asker.Push(2);
        client.KnownHostsFile = KnownHosts();
        client.Asker = withAsker ? &asker : nullptr;
        const QString error = SFTPErrorOf([&] {
            client.Connect("127.0.0.1", QString::number(FServer.Port()), "tester",
                           QString::fromLatin1(FServer.Password));
        });
        QVERIFY2(error.contains("was not accepted"), qPrintable(error));
        QVERIFY(!client.Connected());
        QCOMPARE(asker.Count(), withAsker ? 1 : 0);
        // The password must never reach a server whose key was not accepted.
        QCOMPARE(FServer.PasswordAttempts.load(), 0);
        QVERIFY(!QFile::exists(KnownHosts()));
    }
}

// Answer 1 accepts and stores the key; the second connection then finds the key known and asks
// nothing.
void tst_SimpleSFTPSSH::firstKeyIsAskedStoredAndTrusted()
{
    TKVScriptedAsker asker;
    asker.Push(1);
    {
        TSimpleSFTP client;
        Connect(client, asker, QString::fromLatin1(FServer.Password));
        QVERIFY(client.Connected());
        // Compared with the canonical path, so a temporary folder reached through a symlink still
        // matches the folder the server reports.
        QCOMPARE(client.CurrentDir(),
                 QFile::encodeName(QFileInfo(FDir.filePath("home")).canonicalFilePath()));
    }
    QCOMPARE(asker.Count(), 1);
    const auto request = asker.Requests().front();
    QCOMPARE(request.Kind, TKVAskKind::HostKey);
    const QString fingerprint = FingerprintOf(FServer.HostKeyBase64());
    QVERIFY(fingerprint.startsWith("SHA256:"));
    // The question carries the fingerprint both as data and in its text.
    QCOMPARE(request.Data.value("fingerprint").toString(), fingerprint);
    QVERIFY(request.Text.contains(fingerprint));
    QVERIFY(QFile::exists(KnownHosts()));

    // Known now: no second question.
    TSimpleSFTP again;
    Connect(again, asker, QString::fromLatin1(FServer.Password));
    QVERIFY(again.Connected());
    QCOMPARE(asker.Count(), 1);
    // Two logins: the declined connection of the previous test made none.
    QCOMPARE(FServer.Logins.load(), 2);
}

// The key is already known from the previous test, so the asker has nothing to answer. The error
// names the user and must not contain the password.
void tst_SimpleSFTPSSH::wrongPasswordFails()
{
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    const QString error = SFTPErrorOf([&] { Connect(client, asker, "wrong"); });
    QVERIFY2(error.startsWith("Authentication failed for tester"), qPrintable(error));
    QVERIFY(!error.contains("wrong"));
    QVERIFY(!client.Connected());
}

// An address without a user name logs in with the local login name, as ssh does.
void tst_SimpleSFTPSSH::noUserLogsInAsTheLocalUser()
{
    const passwd *me = ::getpwuid(::geteuid());
    QVERIFY(me && me->pw_name);
    // A second server whose expected user is the local login name, so an empty user name can log
    // in.
    TSSHTestServer server;
    server.User = me->pw_name;
    QVERIFY(server.Start());
    // The wrong password runs first, so the single login counted at the end can only come from the
    // right one.
    for (const bool right : {false, true}) {
        TKVScriptedAsker asker;
        asker.SetFallback({1, QString(), false});
        TSimpleSFTP client;
        client.KnownHostsFile = KnownHosts();
        client.Asker = &asker;
        client.SetTimeout(KVTestStallMs);
        const QString error = SFTPErrorOf([&] {
            client.Connect("127.0.0.1", QString::number(server.Port()), QString(),
                           right ? QString::fromLatin1(server.Password) : QStringLiteral("wrong"));
        });
        if (right) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(client.Connected());
        } else {
            const QString expected =
                QStringLiteral("Authentication failed for %1").arg(QString::fromUtf8(me->pw_name));
            QVERIFY2(error.startsWith(expected), qPrintable(error));
        }
    }
    QCOMPARE(server.Logins.load(), 1);
}

void tst_SimpleSFTPSSH::transfersOverTheChannel()
{
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    Connect(client, asker, QString::fromLatin1(FServer.Password));
    // 300000 bytes spans many transfer blocks. The i >> 9 term shifts the pattern every 512 bytes,
    // so a block placed at the wrong offset would not compare equal.
    QByteArray content(300000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + (i >> 9));
    const QString local = FDir.filePath("local");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const QByteArray remote = QFile::encodeName(FDir.filePath("home/up"));
    // Each transfer returns the number of bytes moved.
    QCOMPARE(client.PutFile(local, remote, false, true, false, 0), qint64(content.size()));
    QCOMPARE(client.GetFile(remote, FDir.filePath("back"), false, true, false, 0), qint64(content.size()));
    QFile back(FDir.filePath("back"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), content);
    client.Disconnect();
    QVERIFY(!client.Connected());
    // Queries on a disconnected client return false instead of raising an error.
    QVERIFY(!client.FileExists(remote)); // no connection: never raises
}

void tst_SimpleSFTPSSH::changedKeyIsRefusedBeforeThePassword()
{
    TKVScriptedAsker asker;
    asker.SetFallback({1, QString(), false});
    // The count is taken first because earlier tests already made password attempts.
    const int attempts = FServer.PasswordAttempts.load();
    const QString trusted = FingerprintOf(FServer.HostKeyBase64());
    // The known-hosts file still holds the key stored by firstKeyIsAskedStoredAndTrusted, so the
    // new key is a mismatch.
    FServer.NewHostKey();
    TSimpleSFTP client;
    const QString error = SFTPErrorOf([&] { Connect(client, asker, QString::fromLatin1(FServer.Password)); });
    QVERIFY2(error.contains("has changed"), qPrintable(error));
    QVERIFY(error.contains(FingerprintOf(FServer.HostKeyBase64())));
    // A user whose server was given a new key on purpose learns which key was trusted, and where.
    QVERIFY2(error.contains(trusted), qPrintable(error));
    QVERIFY2(error.contains(KnownHosts()), qPrintable(error));
    // Hosts on a non-default port appear in the "[host]:port" form.
    QVERIFY2(error.contains(QStringLiteral("[127.0.0.1]:%1").arg(FServer.Port())), qPrintable(error));
    QVERIFY(!client.Connected());
    // A changed key is refused outright: nobody is asked, and no password attempt is made.
    QCOMPARE(asker.Count(), 0);
    QCOMPARE(FServer.PasswordAttempts.load(), attempts);
}

void tst_SimpleSFTPSSH::realServerSeesOneConnection()
{
    TOpenSSHTestServer sshd;
    if (!sshd.Start()) QSKIP(qPrintable(sshd.Error()));
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    // Connecting again closes the last connection first: each goes cleanly, none with a reset the
    // server would log against the user.
    for (bool stepped : {false, true, false, true, false, true}) {
        // The pane's client waits in steps it may give up; a transfer's blocks. Both connect once.
        client.OnWait = stepped ? std::function<bool()>([] { return true; }) : std::function<bool()>();
        const int before = sshd.Connections();
        ConnectReal(client, asker, sshd);
        QVERIFY(client.Connected());
        client.Disconnect();
        // Waits for the server to register the connection before it is counted.
        sshd.Settle(before + 1);
        QCOMPARE(sshd.Connections() - before, 1);
    }
    QVERIFY2(!sshd.Log().contains("reset"), sshd.Log().constData());
    // A "[preauth]" entry would mean a connection ended before authentication.
    QVERIFY2(!sshd.Log().contains("[preauth]"), sshd.Log().constData());
}

void tst_SimpleSFTPSSH::realServerKeepsLocalNames()
{
    QTemporaryDir home, local;
    TOpenSSHTestServer sshd;
    sshd.StartDir = home.path();
    if (!sshd.Start()) QSKIP(qPrintable(sshd.Error()));
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    ConnectReal(client, asker, sshd);
    // Bytes that are not valid UTF-8, so a lossy round trip through QString would change the name.
    const QByteArray name = "caf\xe9-latin1.txt";              // Latin-1, not UTF-8
    const QByteArray lookAlike = "caf\xef\xbf\xbd-latin1.txt"; // what a lossy decoding makes of it
    const QByteArray here = QFile::encodeName(local.path()) + "/";
    const QByteArray there = QFile::encodeName(home.path()) + "/";
    // Qt's temporary folders cannot remove what they cannot name.
    const auto cleanup = qScopeGuard([&] {
        for (const QByteArray &path :
             {here + name, there + name, here + "down/" + name, here + "down/" + lookAlike})
            ::unlink(path.constData());
    });
    QVERIFY(WriteRaw(here + name, "latin"));

    // Up: the server gets the same bytes under the same name.
    QCOMPARE(client.PutFile(KVDecodeName(here + name), there + name, false, true, false, 0), qint64(5));
    QCOMPARE(ReadRaw(there + name), QByteArray("latin"));
    // Nothing must appear under the lossy-decoded name.
    QCOMPARE(ReadRaw(there + lookAlike), QByteArray("<missing>"));

    // Down, over an older copy, beside a look-alike that must stay as it is.
    QVERIFY(::mkdir((here + "down").constData(), 0755) == 0);
    QVERIFY(WriteRaw(here + "down/" + name, "older copy"));
    QVERIFY(WriteRaw(here + "down/" + lookAlike, "keep"));
    // Overwrites the older copy under the exact name and leaves the look-alike file untouched.
    QCOMPARE(client.GetFile(there + name, KVDecodeName(here + "down/" + name), false, true, false, 0),
             qint64(5));
    QCOMPARE(ReadRaw(here + "down/" + name), QByteArray("latin"));
    QCOMPARE(ReadRaw(here + "down/" + lookAlike), QByteArray("keep"));

    // A link in the target's place is never written through.
    QVERIFY(WriteRaw(here + "victim", "victim"));
    QVERIFY(::symlink((here + "victim").constData(), (here + "down/link").constData()) == 0);
    const QString error = SFTPErrorOf(
        [&] { client.GetFile(there + name, KVDecodeName(here + "down/link"), false, false, true, 0); });
    QVERIFY2(error.startsWith("Unable to open local file"), qPrintable(error));
    QCOMPARE(ReadRaw(here + "victim"), QByteArray("victim"));
}

// The SSH library reads "user@" off a host and stops it at a NUL: such a host is refused before
// anything is sent, and the server hears nothing.
void tst_SimpleSFTPSSH::hostNamesOneServerOnly()
{
    const int logins = FServer.Logins.load();
    const int attempts = FServer.PasswordAttempts.load();
    // The four hosts are a user prefix, an embedded NUL, a trailing space and an empty host.
    for (const QString &host :
         {QStringLiteral("intruder@127.0.0.1"), QStringLiteral("127.0.0.1") + QChar(0) + QStringLiteral("x"),
          QStringLiteral("127.0.0.1 "), QString()}) {
        TSimpleSFTP client;
        TKVScriptedAsker asker;
        asker.SetFallback({1, QString(), false});
        client.KnownHostsFile = KnownHosts();
        client.Asker = &asker;
        const QString error = SFTPErrorOf([&] {
            client.Connect(host, QString::number(FServer.Port()), QString::fromLatin1(FServer.User),
                           QString::fromLatin1(FServer.Password));
        });
        QVERIFY2(error.contains(QLatin1String("Invalid host")), qPrintable(error));
        QVERIFY(!client.Connected());
        QCOMPARE(asker.Count(), 0);
    }
    // Both counters are unchanged: no host in the loop reached the server.
    QCOMPARE(FServer.PasswordAttempts.load(), attempts);
    QCOMPARE(FServer.Logins.load(), logins);
}

QTEST_GUILESS_MAIN(tst_SimpleSFTPSSH)
#include "tst_SimpleSFTPSSH.moc"
