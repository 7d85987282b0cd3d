// The multi-rename engine: new names from the rules in order, and runs on a temporary folder.

#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "tools/rename/KVRenameManager.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVRenameManager : public QObject
{
    Q_OBJECT
private slots:
    void newNamesFollowTheRules();
    void numberingStartsAgain();
    void invalidNamesRefuseTheRun_data();
    void invalidNamesRefuseTheRun();
    void runRenamesChainsAndSwaps();
    void runReportsEachItem();
    void runWritesWhatThePreviewShows();
};

namespace {

TKVRenameAction *rule(const char *Line)
{
    return TKVRenameAction::FromPresetLine(QString::fromUtf8(Line));
}

} // namespace

void tst_KVRenameManager::newNamesFollowTheRules()
{
    QTemporaryDir dir;
    TKVRenameManager m;
    m.SetFiles(KVMakeNamedFiles(dir.path(), {"a.txt", "my.folder/", "B.TXT"}));
    QCOMPARE(m.OldNames, QStringList({"a.txt", "my.folder", "B.TXT"}));
    QVERIFY(m.NewNames.isEmpty());
    // Each rule sees what the rules before it left; a folder has no extension to aim at.
    m.AddAction(rule("ins;New_;first;name"));
    m.AddAction(rule("cas;upper;ext"));
    // A folder's whole name is what every rule aims at.
    QCOMPARE(m.NewNames, QStringList({"New_a.TXT", "NEW_MY.FOLDER", "New_B.TXT"}));
    m.ExchangeAction(0, 1);
    QCOMPARE(m.NewNames, QStringList({"New_a.TXT", "New_MY.FOLDER", "New_B.TXT"}));
    m.AddAction(rule("ext;"));
    QCOMPARE(m.NewNames, QStringList({"New_a", "New_MY", "New_B"}));
    QCOMPARE(m.GetActionCount(), 3);
    m.DeleteAction(0);
    QCOMPARE(m.NewNames, QStringList({"New_a", "New_my", "New_B"}));
    m.DeleteAction(0);
    QCOMPARE(m.NewNames, QStringList({"a", "my", "B"}));
    QCOMPARE(m.Results.size(), 3);
    m.ClearActions();
    QCOMPARE(m.GetActionCount(), 0);
    QVERIFY(m.NewNames.isEmpty());
    // New files with rules in place are computed at once.
    m.AddAction(rule("ins;x;last;name"));
    m.SetFiles({KVJoinPath(dir.path(), "z.md")});
    QCOMPARE(m.NewNames, QStringList({"zx.md"}));
}

void tst_KVRenameManager::numberingStartsAgain()
{
    TKVRenameManager m;
    m.SetFiles({"/x/a.txt", "/x/b.txt"});
    m.AddAction(rule("num;1;1;3;last;name"));
    m.AddAction(rule("ins;New_;first;name"));
    QCOMPARE(m.NewNames, QStringList({"New_a001.txt", "New_b002.txt"}));
    // Moved to another place, or computed again, it counts from Start again.
    m.ExchangeAction(0, 1);
    QCOMPARE(m.NewNames, QStringList({"New_a001.txt", "New_b002.txt"}));
    m.BuildNewNames();
    QCOMPARE(m.NewNames, QStringList({"New_a001.txt", "New_b002.txt"}));
}

void tst_KVRenameManager::invalidNamesRefuseTheRun_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("why");
    QTest::newRow("slash") << "ins;x/y;first;name"
                           << "cannot contain the character /";
    QTest::newRow("nothing left") << "del;<first>;;255;forward;name"
                                  << "Type a name";
    QTest::newRow("dot dot") << "rep;a;..;All;name"
                             << "\"..\"";
    QTest::newRow("over 255 bytes") << QString("ins;%1;first;name").arg(QString(200, QChar(0xE9)))
                                    << "255 bytes";
}

void tst_KVRenameManager::invalidNamesRefuseTheRun()
{
    QFETCH(QString, line);
    QFETCH(QString, why);
    QTemporaryDir dir;
    TKVRenameManager m;
    m.SetFiles(KVMakeNamedFiles(dir.path(), {"b.txt", "a"}));
    m.Results = {7, 7};
    QString notice;
    m.OnRefused = [&](const QString &Text) { notice = Text; };
    m.AddAction(TKVRenameAction::FromPresetLine(line));
    m.Results = {7, 7};
    QVERIFY(m.FirstInvalidName() >= 0);
    QVERIFY(!m.Run());
    QVERIFY2(notice.startsWith("There are invalid file names.") && notice.contains(why), qPrintable(notice));
    // Nothing moved and the results are as they were.
    QCOMPARE(KVFolderContents(dir.path()), QStringList({"a=a", "b.txt=b.txt"}));
    QCOMPARE(m.Results, QList<quint32>({7, 7}));
    // A colon, a backslash and the other characters Windows refuses are names here.
    m.ClearActions();
    m.AddAction(rule("ins;:*?\"<>|\\\\;first;name"));
    QCOMPARE(m.FirstInvalidName(), -1);
}

void tst_KVRenameManager::runRenamesChainsAndSwaps()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    TKVRenameManager m;
    // Renumbering one up: 001 becomes 002 while 002 still exists, and so on.
    m.SetFiles(KVMakeNamedFiles(d, {"001.txt", "002.txt", "003.txt"}));
    m.AddAction(rule("del;<first>;;3;forward;name"));
    m.AddAction(rule("num;2;1;3;first;name"));
    QCOMPARE(m.NewNames, QStringList({"002.txt", "003.txt", "004.txt"}));
    int progress = 0;
    m.OnProgress = [&](TKVRenameManager *Sender) {
        QCOMPARE(Sender, &m);
        ++progress;
    };
    QVERIFY(m.Run());
    QCOMPARE(progress, 3);
    QCOMPARE(m.Results, QList<quint32>({0, 0, 0}));
    QCOMPARE(KVFolderContents(d), QStringList({"002.txt=001.txt", "003.txt=002.txt", "004.txt=003.txt"}));
    QCOMPARE(KVRenamedPaths(m),
             QStringList({KVJoinPath(d, "002.txt"), KVJoinPath(d, "003.txt"), KVJoinPath(d, "004.txt")}));

    // Two names swapped through three rules, and a change of letter case alone.
    QTemporaryDir dir2;
    const QString e = dir2.path();
    TKVRenameManager s;
    s.SetFiles(KVMakeNamedFiles(e, {"a.txt", "b.txt", "c.md"}));
    s.AddAction(rule("rep;a;x;All;name"));
    s.AddAction(rule("rep;b;a;All;name"));
    s.AddAction(rule("rep;x;b;All;name"));
    s.AddAction(rule("rep;c;C;All;name"));
    QCOMPARE(s.NewNames, QStringList({"b.txt", "a.txt", "C.md"}));
    QVERIFY(s.Run());
    QCOMPARE(s.Results, QList<quint32>({0, 0, 0}));
    QCOMPARE(KVFolderContents(e), QStringList({"C.md=c.md", "a.txt=b.txt", "b.txt=a.txt"}));
}

void tst_KVRenameManager::runReportsEachItem()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    TKVRenameManager m;
    // "c" would take the name of an entry that keeps its own: it is never replaced. Entries whose
    // name does not change count as done; "gone" vanished before the run.
    QStringList files = KVMakeNamedFiles(d, {"a", "c", "c.bak", "d.bak"});
    files.append(KVJoinPath(d, "gone"));
    // A name that is not UTF-8 keeps its bytes through the rules and the rename.
    const QString raw = KVDecodeName(QByteArray("r\xff"));
    files.append(KVJoinPath(d, raw));
    const int fd = ::open(KVEncodeName(files.last()).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);
    m.SetFiles(files);
    m.AddAction(rule("ext;bak"));
    QCOMPARE(m.NewNames, QStringList({"a.bak", "c.bak", "c.bak", "d.bak", "gone.bak", raw + ".bak"}));
    QVERIFY(m.Run());
    QCOMPARE(m.Results, QList<quint32>({0, KVError::AlreadyExists, 0, 0, KVError::FileNotFound, 0}));
    QCOMPARE(KVFolderContents(d),
             QStringList({"a.bak=a", "c.bak=c.bak", "c=c", "d.bak=d.bak", raw + ".bak=<missing>"}));
    QVERIFY(KVStatEntry(KVJoinPath(d, raw + ".bak")).Exists);
    QCOMPARE(KVRenamedPaths(m), QStringList({KVJoinPath(d, "a.bak"), files[1], files[2], files[3], files[4],
                                             KVJoinPath(d, raw + ".bak")}));
}

void tst_KVRenameManager::runWritesWhatThePreviewShows()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    TKVRenameManager m;
    m.SetFiles(KVMakeNamedFiles(d, {"ä€😀.txt", "😀😀.txt"}));
    m.AddAction(rule("ins;X;4;name"));
    m.AddAction(rule("num;1;1;1;2;name"));
    m.AddAction(rule("del;<last>;;1;forward;name"));
    QCOMPARE(m.NewNames, QStringList({"ä1€😀.txt", "😀2😀.txt"}));
    QVERIFY(m.Run());
    QCOMPARE(m.Results, QList<quint32>({0, 0}));
    // On disk exactly the names the preview showed, in UTF-8.
    QCOMPARE(KVFolderContents(d), QStringList({"ä1€😀.txt=ä€😀.txt", "😀2😀.txt=😀😀.txt"}));
    for (const QString &name : m.NewNames)
        QVERIFY(!KVNameHasRawBytes(name) && KVStatEntry(KVJoinPath(d, name)).Exists);
}

QTEST_MAIN(tst_KVRenameManager)
#include "tst_KVRenameManager.moc"
