// Site list and site file: round trip, reading damaged and older files, passwords kept in the
// store and moved there from older files, the file's mode.

#include "remote/KVFTPSite.h"
#include "remote/KVFTPSiteKeychain.h"
#include "remote/KVFTPSitePasswords.h"
#include "support/KVTestFiles.h"
#include "support/KVTestPasswordStore.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QElapsedTimer>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

using TFakeStore = TKVTestPasswordStore;

// Builds a site file's bytes: the text in UTF-16LE, led by the FF FE byte order mark unless Bom is
// false.
QByteArray Utf16File(const QString &Text, bool Bom = true)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return (Bom ? QByteArray("\xFF\xFE", 2) : QByteArray()) + QByteArray(encoder.encode(Text));
}

// Returns an empty string when the file cannot be opened and "<no BOM>" when it lacks the mark, so
// a comparison with the expected text fails instead of decoding wrong bytes.
QString ReadUtf16(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE")) return QStringLiteral("<no BOM>");
    bytes.remove(0, 2);
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    return decoder.decode(bytes);
}

// Fills every field of a site; the result is moved into TKVFTPManager::Add.
std::unique_ptr<TKVFTPSiteInfo> Site(const QString &Name, const QString &Host, int Port, const QString &User,
                                     const QString &Password, const QString &Dir, bool Passive,
                                     const QString &Type)
{
    auto site = std::make_unique<TKVFTPSiteInfo>();
    site->Name = Name;
    site->Host = Host;
    site->Port = Port;
    site->UserName = User;
    site->Password = Password;
    site->RemoteDir = Dir;
    site->Passive = Passive;
    site->ServerType = Type;
    return site;
}

// A "pass=" value as older files hold it.
QString OldPass(const QString &Password)
{
    QString units = Password;
    // Crypt works on the UTF-16 units in place; with no key given it matches what LoadFromFile
    // undoes, as migratesOldPasswords shows by reading "pa ss" back.
    KVFTPSite::Crypt(reinterpret_cast<char16_t *>(units.data()), int(units.size()), nullptr, 0);
    return KVFTPSite::WStrToHexStr(units);
}

// Joins all eight fields with '|' so a whole site compares as one string; in the reading table
// "a|h|21|u|||1|" is name a, host h, port 21, user u, empty password and directory, passive on and
// no server type.
QString Describe(const TKVFTPSiteInfo &S)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(S.Name, S.Host)
        .arg(S.Port)
        .arg(S.UserName, S.Password, S.RemoteDir)
        .arg(S.Passive ? 1 : 0)
        .arg(S.ServerType);
}

} // namespace

class tst_KVFTPSite : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void reading_data();
    void reading();
    void missingFileKeepsList();
    void indexOfName();
    void cipherIsRc4();
    void migratesOldPasswords();
    void keepsOldPasswordsWithoutStore();
    void oddDigitCount();
    void longPassValueIsCut();
    void storeFollowsEdits();
    void unreadPasswordSurvivesSave();
    void lineBreaksNeverSplitLines();
    void checks_data();
    void checks();
    void keychainWithoutKeyringStoresNothing();
    void sitesNeverShareAPassword_data();
    void sitesNeverShareAPassword();
    void olderKeyIsReadOnceAndMoved();
    void passwordsAreReadWhenUsed();
};

void tst_KVFTPSite::roundTrip()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    // An older file open to everybody: the rewrite must not keep that mode.
    KVWriteTestFile(fileName, Utf16File(QString()));
    // Owner read and write plus read for others, mode 0604 before the save.
    QFile::setPermissions(fileName,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    TFakeStore store;
    TKVFTPManager sites;
    sites.PasswordStore = &store;
    sites.Add(Site("Work", "ftp.example.org", 2121, "anna", "s3cret!~", "/pub", false, "FTP"));
    sites.Add(Site("Home box", "10.0.0.2", 22, "me", "", "", true, "SFTP"));
    QVERIFY(sites.SaveToFile(fileName));
    // False here because the store took every non-empty password.
    QVERIFY(!sites.PasswordsNotStored());

    // Both pass= values are empty since passwords live in the store; sections follow insertion
    // order, keys a fixed order, and every line ends in CR LF.
    QCOMPARE(ReadUtf16(fileName),
             QStringLiteral("[Work]\r\nhost=ftp.example.org\r\nport=2121\r\nuser=anna\r\n"
                            "pass=\r\nremotedir=/pub\r\npassive=0\r\nservertype=FTP\r\n"
                            "[Home box]\r\nhost=10.0.0.2\r\nport=22\r\nuser=me\r\n"
                            "pass=\r\nremotedir=\r\npassive=1\r\nservertype=SFTP\r\n"));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(fileName).constData(), &st), 0);
    // The saved file ends up 0600 whatever mode it had before.
    QCOMPARE(st.st_mode & 0777, 0600u);
    QCOMPARE(store.Items.size(), 1); // an empty password is not stored

    TKVFTPManager again;
    again.PasswordStore = &store;
    QVERIFY(again.LoadFromFile(fileName));
    QCOMPARE(again.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // Loading reads no passwords; FetchPassword fills one site's from the store and returns Ok
        // even for the second site, which has no entry because its password is empty.
        QCOMPARE(again.FetchPassword(i), TKVPasswordResult::Ok);
        QCOMPARE(Describe(*again.GetSites(i)), Describe(*sites.GetSites(i)));
    }
}

void tst_KVFTPSite::reading_data()
{
    // Each row gives the file text, whether it starts with the mark, and the expected sites in
    // Describe form.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QStringList>("sites");
    // Defaults: port 21, passive on, empty server type.
    QTest::newRow("no port, passive or type") << "[a]\r\nhost=h\r\nuser=u\r\n"
                                              << true << QStringList{"a|h|21|u|||1|"};
    // passive is off only for 0, so 2 turns it on; "x21" is not a number and the port falls back
    // to 21.
    QTest::newRow("passive 0 and 2, port not a number")
        << "[a]\r\npassive=0\r\n[b]\r\npassive=2\r\nport=x21\r\n"
        << true << QStringList{"a||21||||0|", "b||21||||1|"};
    // The line before any section is ignored; the repeated section name makes a second site; key
    // names ignore case, and within one section the first host wins over "three".
    QTest::newRow("lines before the first section, duplicates")
        << "host=lost\r\n\r\n[s]\r\nhost=one\r\n[s]\r\nHOST=two\r\nhost=three\r\n"
        << true << QStringList{"s|one|21||||1|", "s|two|21||||1|"};
    // Without the mark the text is still read as UTF-16LE; LF-only line ends work, empty lines are
    // skipped and values are not trimmed.
    QTest::newRow("no BOM, LF only, empty lines, spaces kept") << "[x]\n\nremotedir= /a b \nport=990\n"
                                                               << false << QStringList{"x||990||| /a b |1|"};
    // Only the first '=' splits key from value.
    QTest::newRow("value holds =") << "[q]\r\nremotedir=/a=b\r\n" << true << QStringList{"q||21|||/a=b|1|"};
    // A lone "[" still opens a section, giving a site with an empty name.
    QTest::newRow("bracket line only") << "[" << true << QStringList{"||21||||1|"};
    // An empty file leaves no sites, so the "old" site added before loading is gone.
    QTest::newRow("nothing") << "" << true << QStringList{};
}

void tst_KVFTPSite::reading()
{
    QFETCH(QString, text);
    QFETCH(bool, bom);
    QFETCH(QStringList, sites);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    QByteArray bytes = Utf16File(text, bom);
    bytes.append('\x41'); // a stray odd byte at the end is dropped
    KVWriteTestFile(fileName, bytes);
    TKVFTPManager list;
    // This site never appears in the expected lists, so a successful load replaces what the list
    // held.
    list.Add(Site("old", "", 21, "", "", "", true, ""));
    QVERIFY(list.LoadFromFile(fileName));
    QStringList got;
    for (int i = 0; i < list.GetCount(); ++i)
        got << Describe(*list.GetSites(i));
    QCOMPARE(got, sites);
}

void tst_KVFTPSite::missingFileKeepsList()
{
    QTemporaryDir dir;
    TKVFTPManager list;
    list.Add(Site("kept", "h", 21, "", "", "", true, ""));
    // A missing file counts as success and, unlike an empty one, leaves the list as it was.
    QVERIFY(list.LoadFromFile(dir.filePath(QStringLiteral("none.ini"))));
    QCOMPARE(list.GetCount(), 1);
}

void tst_KVFTPSite::indexOfName()
{
    TKVFTPManager list;
    list.Add(Site("Home", "", 21, "", "", "", true, ""));
    list.Add(Site("Work", "", 21, "", "", "", true, ""));
    // Names match regardless of case but must match in full, so "Wor" finds nothing.
    QCOMPARE(list.IndexOfName(QStringLiteral("work")), 1);
    QCOMPARE(list.IndexOfName(QStringLiteral("HOME")), 0);
    QCOMPARE(list.IndexOfName(QStringLiteral("Wor")), -1);
}

void tst_KVFTPSite::cipherIsRc4()
{
    // The published RC4 vector: older files were written with this cipher.
    QString text = QStringLiteral("Plaintext");
    const QString key = QStringLiteral("Key");
    KVFTPSite::Crypt(reinterpret_cast<char16_t *>(text.data()), int(text.size()),
                     reinterpret_cast<const char16_t *>(key.utf16()), int(key.size()));
    // Nine units give eighteen digits, two per unit.
    QCOMPARE(KVFTPSite::WStrToHexStr(text), QStringLiteral("BBF316E8D940AF0AD3"));
    // The cipher is its own inverse: a second pass with the same key restores the text.
    KVFTPSite::Crypt(reinterpret_cast<char16_t *>(text.data()), int(text.size()),
                     reinterpret_cast<const char16_t *>(key.utf16()), int(key.size()));
    QCOMPARE(text, QStringLiteral("Plaintext"));
    // Each digit pair gives one unit, and a pair that is not hex gives a zero unit.
    QCOMPARE(KVFTPSite::HexStrToWStr(QStringLiteral("41zz42")), QString::fromUtf16(u"A\0B", 3));
}

// An older file holds the enciphered password in pass=; loading deciphers it, puts it in the store
// under the site's key and rewrites the file with an empty pass=.
void tst_KVFTPSite::migratesOldPasswords()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    KVWriteTestFile(fileName, Utf16File("[old]\r\nhost=h\r\nport=21\r\nuser=u\r\npass=" + OldPass("pa ss") +
                                        "\r\nremotedir=\r\npassive=1\r\nservertype=FTP\r\n"));
    TFakeStore store;
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetSites(0)->Password, QStringLiteral("pa ss"));
    QCOMPARE(store.Items.value(KVFTPSite::PasswordKey(*list.GetSites(0))), QStringLiteral("pa ss"));
    QVERIFY(!list.PasswordsNotStored());
    QVERIFY(ReadUtf16(fileName).contains(QStringLiteral("\r\npass=\r\n")));
    QVERIFY(!ReadUtf16(fileName).contains(OldPass("pa ss")));

    // Once moved, loading again reads it from the store and writes nothing more.
    const int writes = store.Writes;
    TKVFTPManager again;
    again.PasswordStore = &store;
    QVERIFY(again.LoadFromFile(fileName));
    again.FetchPassword(0);
    QCOMPARE(again.GetSites(0)->Password, QStringLiteral("pa ss"));
    QVERIFY(again.SaveToFile(fileName));
    // The password read from the store is unchanged, so saving writes nothing to it.
    QCOMPARE(store.Writes, writes);
}

void tst_KVFTPSite::keepsOldPasswordsWithoutStore()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    const QByteArray bytes = Utf16File("[old]\r\npass=" + OldPass("pw") + "\r\n");
    KVWriteTestFile(fileName, bytes);
    TFakeStore store;
    // With the store unavailable the password stays in memory, PasswordsNotStored reports it, and
    // loading leaves the file byte for byte as it was.
    store.Available = false;
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetSites(0)->Password, QStringLiteral("pw"));
    QVERIFY(list.PasswordsNotStored());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    file.close();

    // Saving keeps it out of the file all the same, and says so.
    QVERIFY(list.SaveToFile(fileName));
    QVERIFY(list.PasswordsNotStored());
    QVERIFY(!ReadUtf16(fileName).contains(OldPass("pw")));
}

void tst_KVFTPSite::oddDigitCount()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    // Three digits decode to two units, but only the first pair is deciphered.
    QString hex = OldPass(QStringLiteral("ab")).left(2) + QStringLiteral("4");
    // OldPass of "ab" gives four digits; the first two carry the enciphered 'a', and the added "4"
    // decodes to unit 4, which is kept as it is.
    KVWriteTestFile(fileName, Utf16File("[s]\r\npass=" + hex + "\r\n"));
    TFakeStore store;
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetSites(0)->Password, QString(QStringLiteral("a") + QChar(4)));
}

void tst_KVFTPSite::longPassValueIsCut()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    // 300 units encipher to 600 digits; the loaded password keeps only the first 256 units.
    const QString longPassword(300, u'x');
    KVWriteTestFile(fileName, Utf16File("[s]\r\npass=" + OldPass(longPassword) + "\r\n"));
    TKVFTPManager list;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetSites(0)->Password, QString(256, u'x'));
}

void tst_KVFTPSite::storeFollowsEdits()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TFakeStore store;
    TKVFTPManager list;
    list.PasswordStore = &store;
    list.Add(Site("a", "h1", 21, "u", "p1", "", true, ""));
    list.Add(Site("b", "h2", 21, "u", "p2", "", true, ""));
    QVERIFY(list.SaveToFile(fileName));
    // The first save puts both non-empty passwords into the store.
    QCOMPARE(store.Items.size(), 2);

    // A renamed site's password moves to its new key; a deleted site's password goes; a cleared
    // password is taken out.
    list.GetSites(0)->Name = QStringLiteral("renamed");
    list.Delete(1);
    list.Add(Site("c", "h3", 21, "u", "p3", "", true, ""));
    QVERIFY(list.SaveToFile(fileName));
    // After the rename, delete and add, the store holds exactly the keys of the two current sites:
    // the renamed site's old key and the deleted site's key are gone.
    QCOMPARE(store.Items.keys(), (QList<QString>{KVFTPSite::PasswordKey(*list.GetSites(1)),
                                                 KVFTPSite::PasswordKey(*list.GetSites(0))}));
    list.GetSites(1)->Password.clear();
    QVERIFY(list.SaveToFile(fileName));
    // Clearing a password that is known in memory takes its entry out; the value left is "p1",
    // carried over to the renamed site's key.
    QCOMPARE(store.Items.keys(), QList<QString>{KVFTPSite::PasswordKey(*list.GetSites(0))});
    QCOMPARE(store.Items.first(), QStringLiteral("p1"));
}

void tst_KVFTPSite::unreadPasswordSurvivesSave()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TFakeStore store;
    {
        TKVFTPManager list;
        list.PasswordStore = &store;
        list.Add(Site("a", "h", 21, "u", "secret", "", true, ""));
        QVERIFY(list.SaveToFile(fileName));
    }
    // The keyring was locked at start-up: the password stays empty in memory, and the save at
    // exit must not take it out of the store.
    store.Available = false;
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetSites(0)->Password, QString());
    store.Available = true;
    // A password that was never read is not taken as cleared, so the stored value survives the
    // save.
    QVERIFY(list.SaveToFile(fileName));
    QCOMPARE(store.Items.value(KVFTPSite::PasswordKey(*list.GetSites(0))), QStringLiteral("secret"));
}

void tst_KVFTPSite::lineBreaksNeverSplitLines()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TKVFTPManager list;
    // Line breaks in the name, host and remote directory must not open a new section or add host,
    // user or pass keys when the file is read back.
    list.Add(Site("a\r\n[evil]", "h\nuser=root", 21, "u", "", "/x\rpass=00", true, "FTP"));
    QVERIFY(list.SaveToFile(fileName));
    TKVFTPManager again;
    QVERIFY(again.LoadFromFile(fileName));
    // One site with user "u" and no password shows that "[evil]", "user=root" and "pass=00" were
    // not read as lines of their own.
    QCOMPARE(again.GetCount(), 1);
    QCOMPARE(again.GetSites(0)->UserName, QStringLiteral("u"));
    QCOMPARE(again.GetSites(0)->Password, QString());
}

void tst_KVFTPSite::checks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // CheckName and CheckValue return a message name, empty when the text is accepted; "[" passes
    // both, "]" only the value check, and either line break fails both.
    QTest::newRow("plain") << "My site [2"
                           << ""
                           << "";
    QTest::newRow("bracket") << "a]b"
                             << "FTPSITE_BADNAME"
                             << "";
    QTest::newRow("line feed") << "a\nb"
                               << "FTPSITE_LINEBREAK"
                               << "FTPSITE_LINEBREAK";
    QTest::newRow("carriage return") << "a\rb"
                                     << "FTPSITE_LINEBREAK"
                                     << "FTPSITE_LINEBREAK";
}

void tst_KVFTPSite::checks()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(KVFTPSite::CheckName(text), name);
    QCOMPARE(KVFTPSite::CheckValue(text), value);
}

void tst_KVFTPSite::keychainWithoutKeyringStoresNothing()
{
    // No session bus here: the keyring is missing, and nothing may fall back to a plain file.
    QTemporaryDir home;
    // The environment is saved here and restored before any check, so a failing check, which
    // returns at once, cannot leave it changed for the tests after it.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                     oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TKVKeychainPasswordStore store(QStringLiteral("korvabine-test"));
    QElapsedTimer timer;
    timer.start();
    const TKVPasswordResult written = store.Write(QStringLiteral("k"), QStringLiteral("secret"));
    QString read;
    const TKVPasswordResult again = store.Read(QStringLiteral("k"), read);
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    // The bus address is put back only if one was set before.
    if (!oldBus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    QVERIFY(written != TKVPasswordResult::Ok);
    QCOMPARE(again, TKVPasswordResult::Unavailable);
    QVERIFY(read.isEmpty());
    QVERIFY2(timer.elapsed() < KVTestStallMs, qPrintable(QString::number(timer.elapsed()))); // no hang
    // The temporary home stays empty, hidden entries included, so no password file was written
    // there.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void tst_KVFTPSite::sitesNeverShareAPassword_data()
{
    // Name, user and host of two sites on port 21; each pair made one key once.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    // In the older unescaped form name|user@host:port used in olderKeyIsReadOnceAndMoved, both
    // sites of this row would give "w|u@ev@il:21".
    QTest::newRow("a separator in the user and the host")
        << QStringList{"w", "u@ev", "il"} << QStringList{"w", "u", "ev@il"};
    QTest::newRow("a separator in the name and the user")
        << QStringList{"a|b", "c", "h"} << QStringList{"a", "b|c", "h"};
    // Even sites alike in every part get keys of their own.
    QTest::newRow("two sites of one name and login")
        << QStringList{"w", "u", "h"} << QStringList{"w", "u", "h"};
}

void tst_KVFTPSite::sitesNeverShareAPassword()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TFakeStore store;
    {
        TKVFTPManager list;
        list.PasswordStore = &store;
        list.Add(Site(first[0], first[2], 21, first[1], "one", "", true, ""));
        list.Add(Site(second[0], second[2], 21, second[1], "two", "", true, ""));
        QVERIFY(list.PasswordKey(0) != list.PasswordKey(1));
        QVERIFY(list.SaveToFile(fileName));
    }
    QCOMPARE(store.Items.size(), 2);
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(list.GetCount(), 2);
    {
        TKVFTPManager check;
        check.PasswordStore = &store;
        QVERIFY(check.LoadFromFile(fileName));
        // A separate manager loads the same file and fetches both, so each key is shown to hold
        // its own site's password.
        check.FetchPassword(0);
        check.FetchPassword(1);
        QCOMPARE(check.GetSites(0)->Password, QStringLiteral("one"));
        QCOMPARE(check.GetSites(1)->Password, QStringLiteral("two"));
    }
    // Taking the first away leaves the second its own password, though it was never read: its key
    // changes, so the save takes it along.
    list.Delete(0);
    QVERIFY(list.SaveToFile(fileName));
    TKVFTPManager again;
    again.PasswordStore = &store;
    QVERIFY(again.LoadFromFile(fileName));
    again.FetchPassword(0);
    QCOMPARE(again.GetSites(0)->Password, QStringLiteral("two"));
    // The deleted site's entry is gone, and the moved one is the only entry left.
    QCOMPARE(store.Items.size(), 1);
}

void tst_KVFTPSite::olderKeyIsReadOnceAndMoved()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TFakeStore store;
    {
        TKVFTPManager list;
        // Saved without a store, so the store starts empty before the older keys are put in.
        list.Add(Site("w", "h", 21, "me@work", "", "", true, ""));
        list.Add(Site("plain", "h", 21, "u", "", "", true, ""));
        QVERIFY(list.SaveToFile(fileName));
    }
    // What an older version kept: keys without escapes.
    store.Items.insert(QStringLiteral("w|me@work@h:21"), QStringLiteral("old"));
    store.Items.insert(QStringLiteral("plain|u@h:21"), QStringLiteral("plain"));
    TKVFTPManager list;
    list.PasswordStore = &store;
    QVERIFY(list.LoadFromFile(fileName));
    // Fetching falls back to the older key when the current one has no entry.
    list.FetchPassword(0);
    list.FetchPassword(1);
    QCOMPARE(list.GetSites(0)->Password, QStringLiteral("old"));
    QCOMPARE(list.GetSites(1)->Password, QStringLiteral("plain"));
    QVERIFY(list.SaveToFile(fileName));
    // The save moves the value under the escaped key and removes the older one, since "me@work"
    // holds the '@' that makes the two forms differ.
    QCOMPARE(store.Items.value(list.PasswordKey(0)), QStringLiteral("old"));
    QVERIFY(!store.Items.contains(QStringLiteral("w|me@work@h:21")));
    QCOMPARE(store.Items.value(QStringLiteral("plain|u@h:21")), QStringLiteral("plain")); // unchanged key
}

void tst_KVFTPSite::passwordsAreReadWhenUsed()
{
    // Start-up asks the keyring nothing: a site's password is read when the site is used, once.
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("ftpsite.ini"));
    TFakeStore store;
    {
        TKVFTPManager list;
        list.PasswordStore = &store;
        for (const char *name : {"a", "b", "c"})
            list.Add(Site(name, "h", 21, "u", QStringLiteral("pw-") + name, "", true, ""));
        // Three sites alike in all four parts, so each key holds an occurrence.
        for (int i = 0; i < 3; ++i)
            list.Add(Site("same", "h", 21, "u", QStringLiteral("same-%1").arg(i), "", true, ""));
        QVERIFY(list.SaveToFile(fileName));
        // PasswordKeys lists the keys in site order, and the set check shows all six are distinct.
        const QStringList keys = list.PasswordKeys();
        for (int i = 0; i < list.GetCount(); ++i)
            QCOMPARE(keys.at(i), list.PasswordKey(i));
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }
    TKVFTPManager list;
    list.PasswordStore = &store;
    // Counters are reset so only this manager's store calls count.
    store.Reads = store.Writes = 0;
    QVERIFY(list.LoadFromFile(fileName));
    QCOMPARE(store.Reads, 0);
    QCOMPARE(list.GetSites(1)->Password, QString());
    QCOMPARE(list.FetchPassword(1), TKVPasswordResult::Ok);
    QCOMPARE(list.GetSites(1)->Password, QStringLiteral("pw-b"));
    // A second fetch of the same site returns Ok without reading again.
    QCOMPARE(list.FetchPassword(1), TKVPasswordResult::Ok);
    list.FetchPassword(5);
    QCOMPARE(list.GetSites(5)->Password, QStringLiteral("same-2"));
    // Two reads: site 1 once and site 5 once, the repeated fetch included.
    QCOMPARE(store.Reads, 2);

    // A save of what did not change reads and writes nothing; a site that went takes its password
    // along, read or not.
    QVERIFY(list.SaveToFile(fileName));
    QCOMPARE(store.Reads, 2);
    QCOMPARE(store.Writes, 0);
    // The key is taken before Delete, since index 2 then names a different site.
    const QString goneKey = list.PasswordKey(2);
    list.Delete(2);
    QVERIFY(list.SaveToFile(fileName));
    QVERIFY(!store.Items.contains(goneKey));
    // Six entries less the deleted one; the loop below shows the other sites, the three alike ones
    // included, keep their passwords.
    QCOMPARE(store.Items.size(), 5);
    TKVFTPManager again;
    again.PasswordStore = &store;
    QVERIFY(again.LoadFromFile(fileName));
    QStringList passwords;
    for (int i = 0; i < again.GetCount(); ++i) {
        again.FetchPassword(i);
        passwords << again.GetSites(i)->Password;
    }
    QCOMPARE(passwords, (QStringList{"pw-a", "pw-b", "same-0", "same-1", "same-2"}));
}

QTEST_MAIN(tst_KVFTPSite)
#include "tst_KVFTPSite.moc"
