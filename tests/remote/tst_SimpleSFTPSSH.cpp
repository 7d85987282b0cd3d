#include "core/KVAsker.h"
#include "remote/SimpleSFTP.h"
#include "remote/SimpleSFTPSSH.h"
#include "support/SFTPTestPeers.h"
#include "support/SSHTestServer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Simplesftp;
using Korvabine::TKVAskKind;
using Korvabine::TKVScriptedAsker;

namespace {

QString FingerprintOf(const QByteArray &PrivateKeyBase64)
{
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(PrivateKeyBase64.constData(), nullptr, nullptr, nullptr, &key) !=
        SSH_OK)
        return QString();
    const QString out = SSHKeyFingerprint(key);
    ssh_key_free(key);
    return out;
}

} // namespace

class tst_SimpleSFTPSSH : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    TSSHTestServer FServer;
    QString KnownHosts() const { return FDir.filePath("userdata/knownhosts"); }

    void Connect(TSimpleSFTP &Client, TKVScriptedAsker &Asker, const QString &Password)
    {
        Client.KnownHostsFile = KnownHosts();
        Client.Asker = &Asker;
        Client.SetTimeout(15000);
        Client.Connect("127.0.0.1", QString::number(FServer.Port()), QString::fromLatin1(FServer.User),
                       Password);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void declinedKeyIsNeitherStoredNorSentAPassword();
    void firstKeyIsAskedStoredAndTrusted();
    void wrongPasswordFails();
    void transfersOverTheChannel();
    void changedKeyIsRefusedBeforeThePassword();
};

void tst_SimpleSFTPSSH::initTestCase()
{
    if (!QFileInfo::exists(QString::fromLatin1(FServer.SftpServer)))
        QSKIP("sftp-server is not installed (openssh-sftp-server)");
    QVERIFY(FDir.isValid());
    QVERIFY(QDir().mkpath(FDir.filePath("home")));
    FServer.StartDir = QFile::encodeName(FDir.filePath("home"));
    QVERIFY(FServer.Start());
}

void tst_SimpleSFTPSSH::cleanupTestCase()
{
    FServer.Stop();
}

void tst_SimpleSFTPSSH::declinedKeyIsNeitherStoredNorSentAPassword()
{
    for (bool withAsker : {true, false}) {
        TSimpleSFTP client;
        TKVScriptedAsker asker;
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
        QCOMPARE(FServer.PasswordAttempts.load(), 0);
        QVERIFY(!QFile::exists(KnownHosts()));
    }
}

void tst_SimpleSFTPSSH::firstKeyIsAskedStoredAndTrusted()
{
    TKVScriptedAsker asker;
    asker.Push(1);
    {
        TSimpleSFTP client;
        Connect(client, asker, QString::fromLatin1(FServer.Password));
        QVERIFY(client.Connected());
        QCOMPARE(client.CurrentDir(),
                 QFile::encodeName(QFileInfo(FDir.filePath("home")).canonicalFilePath()));
    }
    QCOMPARE(asker.Count(), 1);
    const auto request = asker.Requests().front();
    QCOMPARE(request.Kind, TKVAskKind::HostKey);
    const QString fingerprint = FingerprintOf(FServer.HostKeyBase64());
    QVERIFY(fingerprint.startsWith("SHA256:"));
    QCOMPARE(request.Data.value("fingerprint").toString(), fingerprint);
    QVERIFY(request.Text.contains(fingerprint));
    QVERIFY(QFile::exists(KnownHosts()));

    // Known now: no second question.
    TSimpleSFTP again;
    Connect(again, asker, QString::fromLatin1(FServer.Password));
    QVERIFY(again.Connected());
    QCOMPARE(asker.Count(), 1);
    QCOMPARE(FServer.Logins.load(), 2);
}

void tst_SimpleSFTPSSH::wrongPasswordFails()
{
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    const QString error = SFTPErrorOf([&] { Connect(client, asker, "wrong"); });
    QVERIFY2(error.startsWith("Authentication failed for tester"), qPrintable(error));
    QVERIFY(!error.contains("wrong"));
    QVERIFY(!client.Connected());
}

void tst_SimpleSFTPSSH::transfersOverTheChannel()
{
    TKVScriptedAsker asker;
    TSimpleSFTP client;
    Connect(client, asker, QString::fromLatin1(FServer.Password));
    QByteArray content(300000, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + (i >> 9));
    const QString local = FDir.filePath("local");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    const QByteArray remote = QFile::encodeName(FDir.filePath("home/up"));
    QCOMPARE(client.PutFile(local, remote, false, true, false, 0), qint64(content.size()));
    QCOMPARE(client.GetFile(remote, FDir.filePath("back"), false, true, false, 0), qint64(content.size()));
    QFile back(FDir.filePath("back"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), content);
    client.Disconnect();
    QVERIFY(!client.Connected());
    QVERIFY(!client.FileExists(remote)); // no connection: never raises
}

void tst_SimpleSFTPSSH::changedKeyIsRefusedBeforeThePassword()
{
    TKVScriptedAsker asker;
    asker.SetFallback({1, QString(), false});
    const int attempts = FServer.PasswordAttempts.load();
    FServer.NewHostKey();
    TSimpleSFTP client;
    const QString error = SFTPErrorOf([&] { Connect(client, asker, QString::fromLatin1(FServer.Password)); });
    QVERIFY2(error.contains("has changed"), qPrintable(error));
    QVERIFY(error.contains(FingerprintOf(FServer.HostKeyBase64())));
    QVERIFY(!client.Connected());
    QCOMPARE(asker.Count(), 0);
    QCOMPARE(FServer.PasswordAttempts.load(), attempts);
}

QTEST_GUILESS_MAIN(tst_SimpleSFTPSSH)
#include "tst_SimpleSFTPSSH.moc"
