/*
 * Tests TKVFTPEnumerator, the remote folder source of a pane, against three kinds of peer: a local
 * pyftpdlib server or sftp-server over a pipe (through TSite), a scripted FTP server
 * (TFakeFTPServer, aimed at by Aim), and the scripted SFTP peer from SFTPTestPeers. Most tests run
 * once per row of a "kind" column, "ftp" or "sftp", and skip when the local server cannot start.
 * They check listings and their item fields, moving between folders, and commands such as rename,
 * new folder, delete and chmod. They also check that hostile listings, line breaks, names the
 * connection cannot carry, slow servers and ports out of range are turned away, and that the log
 * never shows a password. Errors are observed through OnError and OnLog callbacks, LastError and
 * LastErrorText, or thrown exceptions.
 */
#include "panes/filelist/KVFileList.h"
#include "remote/FTPEnumerator.h"
#include "remote/KVFTPClient.h"
#include "remote/SimpleSFTP.h"
#include "support/FTPTestServers.h"
#include "support/KVTestFiles.h"
#include "support/KVTestWait.h"
#include "support/SFTPTestPeers.h"

#include <QtTest>
#include <sys/stat.h>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

// One remote source on a local server: pyftpdlib for "ftp", sftp-server over a pipe for "sftp".
struct TSite
{
    // Only set for "ftp"; Root() and Remote() test this pointer to tell the two kinds apart.
    std::unique_ptr<TPyFTPServer> FTP;
    // For "sftp" this folder is both the local root the test writes into and the start folder
    // given to sftp-server.
    QTemporaryDir SFTPRoot;
    TKVFTPEnumerator Source;
    // Filled by the OnLog callback set in Start: lines with In set go to Received, the rest to
    // Sent.
    QStringList Sent; // commands, as the log showed them
    QStringList Received;

    // Returns false, and the test skips, when the server binary is absent, pyftpdlib does not run,
    // the connection fails or the start path "." is refused.
    bool Start(const QString &Kind)
    {
        // Installed before Connect so the login exchange is logged as well; logHidesThePassword
        // reads it.
        Source.OnLog = [this](TKVFTPEnumerator *, QObject *, const QString &, const QString &,
                              const QString &Line, bool In) { (In ? Received : Sent) << Line; };
        if (Kind == "sftp") {
            if (!QFile::exists(Simplesftp::TSFTPServerPipe::ServerPath())) return false;
            Source.ServerType = QStringLiteral("SFTP");
            const QString root = SFTPRoot.path();
            // The connector captures the root by value, so every connection the source makes
            // starts its own sftp-server in the same folder.
            Source.SFTPConnector = [root](Simplesftp::TSimpleSFTP &Client) {
                Client.ConnectChannel(std::make_unique<Simplesftp::TSFTPServerPipe>(root));
            };
        } else {
            FTP = std::make_unique<TPyFTPServer>();
            if (!FTP->IsRunning()) return false;
            Source.Host = QStringLiteral("127.0.0.1");
            Source.Port = FTP->Port();
            Source.UserName = TPyFTPServer::User();
            Source.Password = TPyFTPServer::Password();
            Source.Passive = true;
        }
        // The result of Connect is not checked here; IsConnected is asked on the next line
        // instead.
        Source.Connect();
        return Source.IsConnected() && Source.SetPath(QStringLiteral("."));
    }
    // The local folder the test creates files in, whichever server serves it.
    QString Root() const { return FTP ? FTP->Root() : SFTPRoot.path(); }
    // The remote path of a name below the root.
    QString Remote(const QString &Name) const { return (FTP ? QString() : SFTPRoot.path()) + "/" + Name; }
};

// Points a source at the scripted server.
void Aim(TKVFTPEnumerator &Source, const TFakeFTPServer &Server)
{
    // Only the address is set: the scripted server takes whatever login the source sends, and
    // noUserLogsInAsAnonymous sets the user itself.
    Source.Host = "127.0.0.1";
    Source.Port = Server.Port();
    Source.Passive = true;
}

// Names of the list's items in list order; tests compare it after Sort(true).
QStringList Names(const TKVFileList &List)
{
    QStringList names;
    for (const auto &item : List)
        names << item->GetFileName();
    return names;
}

} // namespace

// Each slot with a _data twin runs once per row of that table; several tables just reuse
// moveUpAndRefusedFolder_data's "ftp" and "sftp" rows.
class tst_FTPEnumerator : public QObject
{
    Q_OBJECT
private slots:
    void paneSiteKeepsServerType();
    void listing_data();
    void listing();
    void moveUpAndRefusedFolder_data();
    void moveUpAndRefusedFolder();
    void folderRemovedUnderThePaneIsLeft_data();
    void folderRemovedUnderThePaneIsLeft();
    void pathBarListSaysWhyItIsEmpty_data();
    void pathBarListSaysWhyItIsEmpty();
    void cannedSFTPRecords();
    void listingFailureIsReported();
    void commands_data();
    void commands();
    void renameRefusesAnExistingName_data();
    void renameRefusesAnExistingName();
    void newFolderOfATakenNameSaysSo_data();
    void newFolderOfATakenNameSaysSo();
    void deleteRemovesFilesBeforeFolders_data();
    void deleteRemovesFilesBeforeFolders();
    void hostileListingChangesNothing();
    void lineBreaksNeverReachTheServer();
    void logHidesThePassword();
    void busyConnectionIsLeftAlone();
    void slowServerEndsInATimeOut_data();
    void slowServerEndsInATimeOut();
    void namesKeepTheirLetters();
    void nameTheConnectionCannotCarryIsRefused();
    void portOutsideTheRangeIsRefused();
    void noUserLogsInAsAnonymous_data();
    void noUserLogsInAsAnonymous();
};

// No connection is made: the site is read from the fields alone, and IsConnected stays false.
void tst_FTPEnumerator::paneSiteKeepsServerType()
{
    TKVFTPEnumerator source;
    source.ServerType = QStringLiteral("sftp");
    source.Host = QStringLiteral("example.org");
    source.Port = 2222;
    source.UserName = QStringLiteral("me");
    source.Path = QStringLiteral("/pub");
    IKVRemoteSource &remote = source;
    const TKVPaneSite site = remote.CurrentSite();
    // The type was set in lower case; the site reports it in upper case.
    QCOMPARE(site.ServerType, QStringLiteral("SFTP"));
    QCOMPARE(site.Host, QStringLiteral("example.org"));
    QCOMPARE(site.Port, 2222);
    QCOMPARE(site.UserName, QStringLiteral("me"));
    QCOMPARE(site.RemoteFolder, QStringLiteral("/pub"));
    QVERIFY(!remote.IsConnected());
}

// Each kind runs with hidden entries left out and taken in.
void tst_FTPEnumerator::listing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("ftp") << "ftp" << false;
    QTest::newRow("ftp hidden") << "ftp" << true;
    QTest::newRow("sftp") << "sftp" << false;
    QTest::newRow("sftp hidden") << "sftp" << true;
}

void tst_FTPEnumerator::listing()
{
    QFETCH(QString, kind);
    QFETCH(bool, hidden);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    QDir(site.Root()).mkpath("top/sub");
    QDir(site.Root()).mkpath("top/.hidden_dir");
    KVWriteTestFile(site.Root() + "/top/.profile", "p");
    KVWriteTestFile(site.Root() + "/top/a.b.c", "abc");
    site.Source.IncludeHidden = hidden;
    QVERIFY(site.Source.SetPath(site.Remote("top")));
    TKVFileList list;
    // GetList returns a count as well as filling the list; at least the three visible entries are
    // expected.
    const int raw = site.Source.GetList(&list);
    QVERIFY(raw >= 3);
    QCOMPARE(site.Source.LastError, 0u);
    // With hidden entries left out the expected order is "..", then the folder, then the file; the
    // hidden rows place each hidden name among its kind.
    list.Sort(true);
    QStringList expected = {"..", "sub", "a.b.c"};
    if (hidden) expected = QStringList{"..", ".hidden_dir", "sub", ".profile", "a.b.c"};
    QCOMPARE(Names(list), expected);
    const TKVFileItem *parent = list[0];
    QCOMPARE(parent->ItemType, fitFolder);
    const TKVFileItem *file = list[list.Find(u"a.b.c")];
    // Only the last dot splits name from extension: "a.b.c" gives "a.b" and "c".
    QCOMPARE(file->Name(), QString("a.b"));
    QCOMPARE(file->Ext(), QString("c"));
    QCOMPARE(file->Size, quint64(3));
    QVERIFY(file->RemoteEntry);
    // A plain file carries the Archive attribute, a folder the Directory attribute.
    QCOMPARE(file->Attributes & KVAttr::Archive, KVAttr::Archive);
    QVERIFY(file->PermissionText().startsWith("-rw"));
    const TKVFileItem *sub = list[list.Find(u"sub")];
    QCOMPARE(sub->ItemType, fitFolder);
    QVERIFY(sub->PermissionText().startsWith("d"));
    QCOMPARE(sub->Attributes & KVAttr::Directory, KVAttr::Directory);
    // Times keep two-second steps; the file was written moments ago.
    QCOMPARE(file->LastWriteTime % 20000000, 0);
    // The write time must be a whole multiple of 20000000 file-time units (the two-second step)
    // and, read back as Unix seconds, lie within 93600 seconds (26 hours) of now either way.
    QVERIFY(qAbs(KVFileTime::ToUnixSeconds(file->LastWriteTime) - QDateTime::currentSecsSinceEpoch()) <
            3600 * 26);
    if (hidden) {
        const TKVFileItem *profile = list[list.Find(u".profile")];
        // A name starting with a dot has no extension, and the leading dot marks it Hidden.
        QCOMPARE(profile->Ext(), QString());
        QCOMPARE(profile->Attributes & KVAttr::Hidden, KVAttr::Hidden);
    }
}

void tst_FTPEnumerator::moveUpAndRefusedFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

void tst_FTPEnumerator::moveUpAndRefusedFolder()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    QDir(site.Root()).mkpath("a/b");
    QVERIFY(site.Source.SetPath(site.Remote("a/b")));
    QCOMPARE(site.Source.GetPath(), site.Remote("a/b"));
    QVERIFY(!site.Source.IsRoot());
    // Going to the parent must land on "a" exactly; over FTP the log must show a CDUP command.
    QVERIFY(site.Source.SetToParent());
    QCOMPARE(site.Source.GetPath(), site.Remote("a"));
    if (kind == "ftp") QVERIFY(site.Sent.contains("CDUP"));

    QStringList errors;
    site.Source.OnError = [&](TKVFTPEnumerator *, const QString &Text) { errors << Text; };
    // A folder that does not exist: false, exactly one OnError call, a non-empty LastErrorText,
    // and the current path left as it was.
    QVERIFY(!site.Source.SetPath(site.Remote("missing")));
    QCOMPARE(errors.size(), 1);
    QVERIFY(!site.Source.LastErrorText.isEmpty());
    QCOMPARE(site.Source.GetPath(), site.Remote("a"));
    // Paths differ by case.
    QDir(site.Root()).mkpath("a/B");
    // "a/B" is created beside "a/b", so the source must not fold case when it resolves the path.
    QVERIFY(site.Source.SetPath(site.Remote("a/B")));
    QCOMPARE(site.Source.GetPath(), site.Remote("a/B"));
}

void tst_FTPEnumerator::folderRemovedUnderThePaneIsLeft_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ftp") << "ftp";
    QTest::newRow("sftp") << "sftp";
}

// Another client removes the folder the pane is in: listing it again, or a name below it, is
// refused for that reason while the connection goes on; going up, or to a folder by its path, still
// works. The folder the login started in stays known, for a pane with nowhere else to go.
void tst_FTPEnumerator::folderRemovedUnderThePaneIsLeft()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    const QString start = site.Source.GetPath();
    // StartFolder is the path the login started in; it is checked again after a reconnect at the
    // end.
    QCOMPARE(site.Source.StartFolder(), start);
    QStringList errors;
    site.Source.OnError = [&](TKVFTPEnumerator *, const QString &Text) { errors << Text; };
    QDir(site.Root()).mkpath("a/b/c");
    QDir(site.Root()).mkpath("d");
    QVERIFY(site.Source.SetPath(site.Remote("a/b")));
    // The folder is removed behind the source's back while it is the current path.
    QVERIFY(QDir(site.Root() + "/a/b").removeRecursively());
    QVERIFY(!site.Source.SetPath(site.Remote("a/b")));
    QCOMPARE(site.Source.LastError, KVError::PathNotFound);
    QVERIFY(site.Source.IsConnected() && site.Source.LostReason().isEmpty());
    // A relative name is taken below the current folder, so the error must name ".../a/b/c"; it is
    // the second OnError call after the one for a/b.
    QVERIFY(!site.Source.SetPath("c"));
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.last().contains("/a/b/c") && errors.last().contains("No such file"),
             qPrintable(errors.last()));
    // The parent of the removed folder still exists, so going up works.
    QVERIFY(site.Source.SetToParent());
    QCOMPARE(site.Source.GetPath(), site.Remote("a"));

    QDir(site.Root()).mkpath("a/e");
    QVERIFY(site.Source.SetPath(site.Remote("a/e")));
    QVERIFY(QDir(site.Root() + "/a/e").removeRecursively());
    // An absolute path works even though the current folder a/e is gone, and no further error is
    // raised.
    QVERIFY(site.Source.SetPath(site.Remote("d")));
    QCOMPARE(site.Source.GetPath(), site.Remote("d"));
    QCOMPARE(errors.size(), 2);
    QVERIFY(site.Source.IsConnected());

    // After a reconnect the start folder is the same as before.
    site.Source.Disconnect();
    QVERIFY(site.Source.Connect());
    QVERIFY(site.Source.SetPath(site.Remote("d")));
    QCOMPARE(site.Source.StartFolder(), start);
}

void tst_FTPEnumerator::pathBarListSaysWhyItIsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("serverGone");
    QTest::addColumn<QString>("told");
    QTest::newRow("ftp, a folder that is not there") << "ftp" << false << "could not be listed";
    QTest::newRow("sftp, a folder that is not there") << "sftp" << false << "could not be listed";
    // There is no sftp row for this case because only the ftp site has a server the test can stop.
    QTest::newRow("ftp, the server gone") << "ftp" << true << "was lost";
}

// The folder list of the path bar's menu comes out empty only with a word of why.
void tst_FTPEnumerator::pathBarListSaysWhyItIsEmpty()
{
    QFETCH(QString, kind);
    QFETCH(bool, serverGone);
    QFETCH(QString, told);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    QDir(site.Root()).mkpath("a/b");
    QStringList errors;
    site.Source.OnError = [&](TKVFTPEnumerator *, const QString &Text) { errors << Text; };
    QStringList names;
    QVERIFY(site.Source.GetDirList(site.Remote("a"), names));
    QCOMPARE(names, QStringList{"b"});
    if (serverGone) site.FTP->Stop();
    // With the server stopped the folder "a" still exists, so only the lost connection can make
    // the call fail.
    QVERIFY(!site.Source.GetDirList(site.Remote(serverGone ? "a" : "missing"), names));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(told), qPrintable(errors.first()));
}

void tst_FTPEnumerator::cannedSFTPRecords()
{
    using namespace Simplesftp;
    // The ready-made state already answers INIT, REALPATH, OPENDIR and CLOSE; only READDIR is
    // scripted here.
    auto state = NewFakeServer();
    // One NAME entry in SFTP version 3 layout: file name, an empty long name, the flags word, then
    // size, permissions, access time and modification time in the order the flags name them.
    auto entry = [](const QByteArray &Name, quint32 Mode, quint64 Size, quint32 MTime) {
        return std::vector<TSFTPPacketField>{TSFTPPacketField::Str(Name),
                                             TSFTPPacketField::Str(QByteArray()),
                                             TSFTPPacketField::U32(SSH_FILEXFER_ATTR_SIZE |
                                                                   SSH_FILEXFER_ATTR_PERMISSIONS |
                                                                   SSH_FILEXFER_ATTR_ACMODTIME),
                                             TSFTPPacketField::U64(Size),
                                             TSFTPPacketField::U32(Mode),
                                             TSFTPPacketField::U32(MTime),
                                             TSFTPPacketField::U32(MTime)};
    };
    int calls = 0;
    // The first READDIR gets all ten entries, every later one gets EOF, so the listing ends after
    // one batch.
    state->Handlers[SSH_FXP_READDIR] = [&](const TFakeRequest &r) {
        if (calls++ > 0) return FakeStatus(r.ID, SSH_FX_EOF);
        // The leading 10 is the entry count of the NAME reply and must match the ten entries
        // appended below.
        std::vector<TSFTPPacketField> fields{TSFTPPacketField::U32(10)};
        // The entries mix acceptable names with ".", names holding "/" or a carriage return, a
        // hidden name and a link, so the filtering can be read off the result.
        for (const auto &e :
             {entry("..", 040751, 0, 1000000000), entry(".", 040755, 0, 0), entry("sub", 040700, 4096, 0),
              entry("link", 0120777, 4, 0), entry("../evil", 0100644, 1, 0), entry("a/b", 0100644, 1, 0),
              entry("cr\rx", 0100644, 1, 0), entry(".hid", 0100600, 1, 0),
              entry("a.b.c", 0100644, 5000000000ULL, 1600000001), entry("z", 0100644, 1, 0)})
            fields.insert(fields.end(), e.begin(), e.end());
        return FakeReply(SSH_FXP_NAME, r.ID, fields);
    };
    TKVFTPEnumerator source;
    source.ServerType = "sftp";
    source.SFTPConnector = [state](TSimpleSFTP &Client) {
        Client.ConnectChannel(std::make_unique<TFakeSFTPChannel>(state));
    };
    QVERIFY(source.Connect());
    // Set directly, without SetPath, to the folder the canned REALPATH reports.
    source.Path = "/home/user";
    TKVFileList list;
    // The count is the ten records the server sent, while the list keeps only the five names
    // checked below.
    QCOMPARE(source.GetList(&list), 10);
    list.Sort(true);
    QCOMPARE(Names(list), QStringList({"..", "sub", "a.b.c", "link", "z"}));
    const TKVFileItem *parent = list[0];
    QCOMPARE(parent->PermissionText(), QString("drwxr-x--x"));
    // An even Unix time is kept as it is; 1600000001 below comes back as 1600000000, the
    // two-second step rounding it down.
    QCOMPARE(parent->LastWriteTime, KVFileTime::FromUnix(1000000000));
    // Only Directory is set: no Archive for a folder, and no Hidden for "..".
    QCOMPARE(parent->Attributes, KVAttr::Directory);
    const TKVFileItem *big = list[list.Find(u"a.b.c")];
    QCOMPARE(big->Size, quint64(5000000000ULL));
    QCOMPARE(big->LastWriteTime, KVFileTime::FromUnix(1600000000));
    QCOMPARE(big->PermissionText(), QString("-rw-r--r--"));
    QCOMPARE(list[list.Find(u"sub")]->PermissionText(), QString("drwx------"));
    // A link is listed as a file.
    QCOMPARE(list[list.Find(u"link")]->ItemType, fitFile);
}

void tst_FTPEnumerator::listingFailureIsReported()
{
    TSite site;
    if (!site.Start("ftp")) QSKIP("no local server");
    QDir(site.Root()).mkpath("gone");
    QVERIFY(site.Source.SetPath("/gone"));
    QVERIFY(QDir(site.Root() + "/gone").removeRecursively());
    QStringList errors;
    site.Source.OnError = [&](TKVFTPEnumerator *, const QString &Text) { errors << Text; };
    TKVFileList list;
    // A failed listing returns 0, still leaves the ".." entry, raises one OnError and sets
    // LastError.
    QCOMPARE(site.Source.GetList(&list), 0);
    QCOMPARE(Names(list), QStringList{".."});
    QCOMPARE(errors.size(), 1);
    QVERIFY(site.Source.LastError != 0);
}

void tst_FTPEnumerator::commands_data()
{
    moveUpAndRefusedFolder_data();
}

void tst_FTPEnumerator::commands()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    const QString start = site.Source.GetPath();
    // CreateDir takes a name relative to the current folder, here the start folder.
    QVERIFY(site.Source.CreateDir("made"));
    QVERIFY(QFileInfo(site.Root() + "/made").isDir());
    KVWriteTestFile(site.Root() + "/f.txt", "x");
    // Rename takes the old entry's full remote path and only the new name.
    site.Source.Rename(site.Remote("f.txt"), "g.txt");
    QVERIFY(QFile::exists(site.Root() + "/g.txt"));
    QVERIFY(!QFile::exists(site.Root() + "/f.txt"));
    // The mode goes in as the decimal number 640 and comes out as octal 0640 on disk and as "SITE
    // CHMOD 640" over FTP: its digits are sent as written.
    QVERIFY(site.Source.SetFileAttributesW(site.Remote("g.txt"), 640));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(site.Root() + "/g.txt").constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    if (kind == "ftp") QVERIFY(site.Sent.contains("SITE CHMOD 640 /g.txt"));
    QStringList dirs;
    QDir(site.Root()).mkpath("made/inner");
    // Listing the folders of another path must leave the current path at the start folder.
    QVERIFY(site.Source.GetDirList(site.Remote("made"), dirs));
    QCOMPARE(dirs, QStringList{"inner"});
    QCOMPARE(site.Source.GetPath(), start);
}

void tst_FTPEnumerator::renameRefusesAnExistingName_data()
{
    moveUpAndRefusedFolder_data();
}

void tst_FTPEnumerator::renameRefusesAnExistingName()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    KVWriteTestFile(site.Root() + "/f.txt", "f");
    KVWriteTestFile(site.Root() + "/g.txt", "g");
    QVERIFY(QDir(site.Root()).mkdir("d"));
    // Another entry of the new name, file or folder, is never replaced, and the refusal says why.
    for (const QString &taken : {QStringLiteral("g.txt"), QStringLiteral("d")}) {
        QString why;
        try {
            // Each taken name must make Rename throw with a message naming it; the file contents
            // checked below show nothing was overwritten.
            site.Source.Rename(site.Remote("f.txt"), taken);
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        QVERIFY2(why.contains(QStringLiteral("\"%1\" exists already").arg(taken)), qPrintable(why));
    }
    QCOMPARE(KVReadTestFile(site.Root() + "/f.txt"), QByteArray("f"));
    QCOMPARE(KVReadTestFile(site.Root() + "/g.txt"), QByteArray("g"));
    QVERIFY(QFileInfo(site.Root() + "/d").isDir());
    // A free name still goes through.
    site.Source.Rename(site.Remote("f.txt"), "h.txt");
    // h.txt carries f.txt's contents, so the free name was a real rename.
    QCOMPARE(KVReadTestFile(site.Root() + "/h.txt"), QByteArray("f"));
}

void tst_FTPEnumerator::newFolderOfATakenNameSaysSo_data()
{
    moveUpAndRefusedFolder_data();
}

// F7 with the name of an entry that is there: refused, and the reason says the name is taken.
void tst_FTPEnumerator::newFolderOfATakenNameSaysSo()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    KVWriteTestFile(site.Root() + "/g.txt", "g");
    QVERIFY(QDir(site.Root()).mkdir("d"));
    for (const QString &taken : {QStringLiteral("g.txt"), QStringLiteral("d")}) {
        QString why;
        // CreateDir returns false and fills the text given as its second argument with the reason.
        QVERIFY(!site.Source.CreateDir(taken, &why));
        QVERIFY2(why.contains(QStringLiteral("exists")), qPrintable(why));
    }
    QCOMPARE(KVReadTestFile(site.Root() + "/g.txt"), QByteArray("g"));
}

void tst_FTPEnumerator::deleteRemovesFilesBeforeFolders_data()
{
    moveUpAndRefusedFolder_data();
}

void tst_FTPEnumerator::deleteRemovesFilesBeforeFolders()
{
    QFETCH(QString, kind);
    TSite site;
    if (!site.Start(kind)) QSKIP("no local server");
    QDir(site.Root()).mkpath("tree/d1/deeper");
    KVWriteTestFile(site.Root() + "/tree/f1", "1");
    KVWriteTestFile(site.Root() + "/tree/d1/f2", "2");
    KVWriteTestFile(site.Root() + "/tree/d1/deeper/f3", "3");
    KVWriteTestFile(site.Root() + "/lone", "4");
    const QString start = site.Source.GetPath();
    site.Sent.clear();
    // Each pair is a remote path and whether it is a folder; 0 is expected when all went through.
    QCOMPARE(site.Source.Delete({{site.Remote("tree"), true}, {site.Remote("lone"), false}}), 0);
    QVERIFY(!QFileInfo::exists(site.Root() + "/tree"));
    QVERIFY(!QFileInfo::exists(site.Root() + "/lone"));
    if (kind == "ftp") {
        QStringList order;
        for (const QString &line : site.Sent)
            if (line.startsWith("DELE") || line.startsWith("RMD")) order << line;
        // Every file of a folder is deleted before the folder itself, and deeper folders are
        // removed before their parents; "lone" comes after the whole tree.
        QCOMPARE(order, QStringList({"DELE /tree/f1", "DELE /tree/d1/f2", "DELE /tree/d1/deeper/f3",
                                     "RMD /tree/d1/deeper", "RMD /tree/d1", "RMD /tree", "DELE /lone"}));
        // The working folder on the FTP connection is back where it was before the deletion walked
        // the tree.
        QCOMPARE(site.Source.FTPClient()->RetrieveCurrentDir(), start);
    }
    // The first failure ends the deletion, and its words say which entry it was.
    KVWriteTestFile(site.Root() + "/kept", "5");
    // One missing file and one missing folder, each listed before the existing "kept".
    for (const auto &[name, folder] :
         {std::pair{QStringLiteral("nothing"), false}, {QStringLiteral("no-dir"), true}}) {
        QString why;
        try {
            site.Source.Delete({{site.Remote(name), folder}, {site.Remote("kept"), false}});
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
        // The exception names the failing entry, and "kept", listed after it, is still there.
        QVERIFY2(why.contains(site.Remote(name)), qPrintable(name + ": " + why));
        QVERIFY(QFileInfo::exists(site.Root() + "/kept"));
    }
}

void tst_FTPEnumerator::hostileListingChangesNothing()
{
    TFakeFTPServer server;
    // Among the lines are names going up or into a subfolder, one holding a carriage return
    // followed by a command, and a ".." folder; only "fine" is expected to survive.
    server.Listing = "-rw-r--r-- 1 u g 1 Jun  1 10:00 ../../escape\r\n"
                     "-rw-r--r-- 1 u g 1 Jun  1 10:00 sub/inner\r\n"
                     "-rw-r--r-- 1 u g 1 Jun  1 10:00 cr\rDELE x\r\n"
                     "drwxr-xr-x 1 u g 1 Jun  1 10:00 ..\r\n"
                     "-rw-r--r-- 1 u g 1 Jun  1 10:00 fine\r\n";
    TKVFTPEnumerator source;
    QStringList log;
    source.OnLog = [&](TKVFTPEnumerator *, QObject *, const QString &, const QString &, const QString &Line,
                       bool) { log << Line; };
    source.Host = "127.0.0.1";
    source.Port = server.Port();
    source.Passive = true;
    QVERIFY(source.Connect());
    QVERIFY(source.SetPath("/pub"));
    TKVFileList list;
    source.GetList(&list);
    QCOMPARE(Names(list), QStringList({"..", "fine"}));
    // A dropped name leaves a log line starting with "Unsafe name".
    QVERIFY(
        std::any_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith("Unsafe name"); }));
    QStringList dirs;
    // The only folder entry in the listing is "..", so the folder list is empty but the call
    // succeeds.
    QVERIFY(source.GetDirList("/pub", dirs));
    QVERIFY(dirs.isEmpty());
    for (const QString &command : server.Commands())
        QVERIFY2(!command.startsWith("DELE"), qPrintable(command));
}

void tst_FTPEnumerator::lineBreaksNeverReachTheServer()
{
    TFakeFTPServer server;
    TKVFTPEnumerator source;
    Aim(source, server);
    QVERIFY(source.Connect());
    // Commands from the login are counted so that only those sent afterwards are checked.
    const int before = server.Commands().size();
    QVERIFY(!source.CreateDir("a\r\nDELE victim"));
    QVERIFY(!source.SetPath("b\nDELE victim"));
    QVERIFY_THROWS_EXCEPTION(std::exception, source.Rename("/old", "new\r\nDELE victim"));
    // Even a raw command given straight to the FTP client throws when it holds a line break.
    QVERIFY_THROWS_EXCEPTION(std::exception, source.FTPClient()->SendCmd("NOOP\r\nDELE victim"));
    source.Disconnect();
    const QStringList commands = server.Commands().mid(before);
    for (const QString &command : commands)
        QVERIFY2(!command.contains("victim"), qPrintable(command));
}

void tst_FTPEnumerator::logHidesThePassword()
{
    TSite site;
    if (!site.Start("ftp")) QSKIP("no local server");
    // The password line is logged with stars, and no logged line in either direction holds the
    // real password.
    QVERIFY(site.Sent.contains("PASS ***"));
    for (const QString &line : site.Sent + site.Received)
        QVERIFY(!line.contains(TPyFTPServer::Password()));
}

void tst_FTPEnumerator::busyConnectionIsLeftAlone()
{
    TSite site;
    if (!site.Start("sftp")) QSKIP("no local server");
    QDir(site.Root()).mkpath("x");
    // While the flag is set, every call must refuse without touching the server: navigation,
    // listing, a new folder and deletion.
    site.Source.ClientInUse = true;
    QVERIFY(!site.Source.SetPath(site.Remote("x")));
    TKVFileList list;
    site.Source.GetList(&list);
    QVERIFY(site.Source.LastError != 0);
    QVERIFY(!site.Source.CreateDir("y"));
    QVERIFY_THROWS_EXCEPTION(std::exception, site.Source.Delete({{site.Remote("x"), true}}));
    QVERIFY(QFileInfo(site.Root() + "/x").isDir());
    site.Source.Disconnect();
    // Disconnect also leaves a busy connection in place.
    QVERIFY(site.Source.IsConnected());
    site.Source.ClientInUse = false;
    // Clearing the flag makes the same connection usable again.
    QVERIFY(site.Source.SetPath(site.Remote("x")));
}

void tst_FTPEnumerator::slowServerEndsInATimeOut_data()
{
    // greeting selects a slow welcome line; listingCap, when not zero, caps the listing size
    // instead of slowing it.
    QTest::addColumn<bool>("greeting");
    QTest::addColumn<qint64>("listingCap");
    QTest::newRow("greeting a byte at a time") << true << qint64(0);
    QTest::newRow("listing a byte at a time") << false << qint64(0);
    QTest::newRow("listing too long") << false << qint64(1000);
}

void tst_FTPEnumerator::slowServerEndsInATimeOut()
{
    QFETCH(bool, greeting);
    QFETCH(qint64, listingCap);
    TFakeFTPServer server;
    server.SlowGreeting = greeting;
    // With a cap the listing arrives at once and only its length can make it fail.
    server.SlowListing = !greeting && listingCap == 0;
    server.DripMs = 20; // every wait for a byte ends well inside the time-out
    // A client that waited while bytes came would wait on until the server stops.
    server.DripForMs = KVTestStallMs;
    // 5002 bytes with the line end, well over the 1000-byte cap of the third row.
    server.Listing = QByteArray(5000, 'x') + "\r\n";
    TKVFTPEnumerator source;
    Aim(source, server);
    // 1000 ms, against one byte every 20 ms: each byte alone comes in time, so only a deadline for
    // the whole reply can expire.
    source.Timeout = 1000;
    if (greeting) {
        QVERIFY_THROWS_EXCEPTION(EKVFTPError, source.Connect());
    } else {
        QVERIFY(source.Connect());
        QVERIFY(source.SetPath("/pub"));
        // The cap goes on the FTP client after the connection exists.
        if (listingCap) source.FTPClient()->MaxListingBytes = listingCap;
        QStringList errors;
        source.OnError = [&](TKVFTPEnumerator *, const QString &Text) { errors << Text; };
        TKVFileList list;
        // A failed listing keeps only ".." and reports once; the text says "too long" for the cap
        // and "in time" for the slow rows.
        QCOMPARE(source.GetList(&list), 0);
        QCOMPARE(Names(list), QStringList{".."});
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(listingCap ? "too long" : "in time"), qPrintable(errors.first()));
    }
    // One deadline for the whole reply or listing, not one per byte: the client gave up while the
    // server still sent.
    if (!listingCap) KV_TRY_COMPARE(server.DripsCut.load(), 1);
}

void tst_FTPEnumerator::namesKeepTheirLetters()
{
    // pyftpdlib lists UTF8 and still refuses "OPTS UTF8 ON": names must go out in UTF-8 all the same.
    TSite site;
    if (!site.Start("ftp")) QSKIP("no local server");
    // The file is written locally with a name given as UTF-8 bytes; the server must list and
    // rename it under that name.
    KVWriteTestFile(site.Root() + QString::fromUtf8("/\xC5\xBD-\xC4\x8D.txt"), "1");
    QVERIFY(site.Source.CreateDir(QString::fromUtf8("slo\xC5\xBEka")));
    QVERIFY(QFileInfo(site.Root() + QString::fromUtf8("/slo\xC5\xBEka")).isDir());
    site.Source.Rename(QString::fromUtf8("/\xC5\xBD-\xC4\x8D.txt"),
                       QString::fromUtf8("\xC5\xA4-\xC5\x99.txt"));
    QVERIFY(QFile::exists(site.Root() + QString::fromUtf8("/\xC5\xA4-\xC5\x99.txt")));
    TKVFileList list;
    site.Source.GetList(&list);
    list.Sort(true);
    // After Sort(true) the new folder comes before the renamed file, and the old file name is
    // gone.
    QCOMPARE(Names(list),
             QStringList({QString::fromUtf8("slo\xC5\xBEka"), QString::fromUtf8("\xC5\xA4-\xC5\x99.txt")}));
    QVERIFY(site.Source.SetPath(QString::fromUtf8("/slo\xC5\xBEka")));
    QCOMPARE(site.Source.GetPath(), QString::fromUtf8("/slo\xC5\xBEka"));
}

void tst_FTPEnumerator::nameTheConnectionCannotCarryIsRefused()
{
    TFakeFTPServer server;
    // The scripted server does not offer UTF-8, so the source must fit names into the encoding it
    // falls back to.
    server.OfferUTF8 = false;
    TKVFTPEnumerator source;
    Aim(source, server);
    QVERIFY(source.Connect());
    const int before = server.Commands().size();
    const QString name = QString::fromUtf8("\xC5\xBDlu\xC5\xA5");
    QVERIFY(!source.CreateDir(name));
    QVERIFY(!source.SetPath("/" + name));
    // The failed SetPath leaves a LastErrorText that names the encoding as the reason.
    QVERIFY2(source.LastErrorText.contains("encoding"), qPrintable(source.LastErrorText));
    QVERIFY_THROWS_EXCEPTION(EKVFTPNameError, source.Rename("/old", name));
    // Latin-1 letters are carried as they are.
    QVERIFY(source.SetPath(QString::fromUtf8("/caf\xC3\xA9")));
    const QStringList commands = server.Commands().mid(before);
    // None of the refused names reached the server: no MKD or RNFR, and no name with letters
    // replaced by "?".
    for (const QString &command : commands)
        QVERIFY2(!command.contains('?') && !command.startsWith("MKD") && !command.startsWith("RNFR"),
                 qPrintable(command));
}

void tst_FTPEnumerator::portOutsideTheRangeIsRefused()
{
    TFakeFTPServer server;
    TKVFTPClient client;
    client.Host = "127.0.0.1";
    // Port 65536 above the server's port would reach it if it were cut to 16 bits; the client must
    // refuse it instead.
    client.Port = server.Port() + 65536; // the same port, taken modulo 65536
    try {
        client.Connect();
        QFAIL("connected");
    } catch (const EKVFTPError &e) {
        // The refusal comes as EKVFTPError whose message mentions the port.
        QVERIFY2(e.Message().contains("port"), qPrintable(e.Message()));
    }
    // A short wait gives a connection that had been made time to show up as commands on the
    // server.
    QTest::qWait(200);
    QVERIFY(server.Commands().isEmpty());
}

void tst_FTPEnumerator::noUserLogsInAsAnonymous_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentUser");
    QTest::addColumn<QString>("sentPassword");
    // clang-format off
    QTest::newRow("no user") << "" << "" << "USER anonymous" << "PASS anonymous@";
    // A password given without a user is sent as the anonymous password.
    QTest::newRow("no user, a password") << "" << "me@example.org" << "USER anonymous" << "PASS me@example.org";
    QTest::newRow("anonymous named") << "Anonymous" << "" << "USER Anonymous" << "PASS anonymous@";
    // A named user with no password still gets a PASS command, with nothing after it.
    QTest::newRow("a user without a password") << "user" << "" << "USER user" << "PASS";
    // clang-format on
}

// An address without a user logs in as anonymous FTP does, with the address placeholder other
// clients send for a password; the log shows no password.
void tst_FTPEnumerator::noUserLogsInAsAnonymous()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, sentUser);
    QFETCH(QString, sentPassword);
    TFakeFTPServer server;
    TKVFTPEnumerator source;
    Aim(source, server);
    source.UserName = user;
    source.Password = password;
    QStringList logged;
    source.OnLog = [&logged](TKVFTPEnumerator *, QObject *, const QString &, const QString &,
                             const QString &Line, bool) { logged << Line; };
    QVERIFY(source.Connect());
    const QStringList commands = server.Commands();
    // Exactly one USER and one PASS line reach the server, in that order.
    QCOMPARE(commands.filter(QRegularExpression("^(USER|PASS)")), QStringList({sentUser, sentPassword}));
    // Each logged PASS line is either starred or the bare command with no password.
    for (const QString &line : logged.filter(QRegularExpression("^PASS")))
        QVERIFY2(line == "PASS ***" || line == "PASS", qPrintable(line));
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(tst_FTPEnumerator)
#include "tst_FTPEnumerator.moc"
