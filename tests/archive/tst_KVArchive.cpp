// The archive object: type by name, error texts, the folder tree, folder changes, the password
// loop, extraction with each file-exists answer, ZIP creation and the outside archivers.

#include "archive/KVArchive.h"
#include "core/KVAsker.h"
#include "core/formMsgBox.h"
#include "operations/KVOperationTypes.h"
#include "operations/KVPartNames.h"
#include "support/ArcFixtures.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestGuard.h"
#include "support/KVTestMounts.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Korvabine;
using F = TFixtureEntry;

namespace {
// A shell script at Path that stands in for an archiver; Path again.
QString fakeArchiver(const QString &Path, const QString &Body)
{
    // The script body is prefixed with a shell line so the file can be run directly, whatever
    // commands Body holds; Body is written as UTF-8.
    KVWriteTestFile(Path, (QStringLiteral("#!/bin/sh\n") + Body).toUtf8());
    // The owner gets read, write and execute and nobody else gets anything; without the execute
    // bit the archive object could not start the script as its external program.
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Path;
}

// A socket at Path (a test of what archives cannot hold); false when the name is too long for one.
bool makeSocket(const QString &Path)
{
    // A socket's path holds at most 107 bytes, which a deep build folder exceeds: it is bound
    // through its folder, held open.
    const QFileInfo info(Path);
    // The folder is opened with O_PATH, so it needs no read permission. The socket is then bound
    // under /proc/self/fd/N/name, whose length does not depend on how deep the folder lies.
    const int dir = ::open(QFile::encodeName(info.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const QByteArray name =
        "/proc/self/fd/" + QByteArray::number(dir) + '/' + QFile::encodeName(info.fileName());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    bool made = false;
    // A name that does not fit even this way returns false. The strict comparison leaves at least
    // one zero byte after the copied name in addr, which was zero-initialised.
    if (name.size() < qsizetype(sizeof(addr.sun_path))) {
        ::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        // The socket is only created to make its file node. bind() puts the entry into the folder,
        // and closing the descriptor afterwards leaves that entry in place for the archive code to
        // find.
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        made = ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
        ::close(s);
    }
    ::close(dir);
    // The result is true only when bind() succeeded; if socket() failed, bind() fails on the bad
    // descriptor and the result stays false.
    return made;
}
// Adds a file to an archive, keeping the records of temporary names in the folder given (as in
// the user's own cache folder): arguments the folder, the archive, the file. Answers 1 when the add
// failed, plus 2 when the user was not told once, naming the archive.
KV_TEST_WORK(addToArchive)
{
    // Argument 0 is the records folder. It is set before anything else so that the Add below keeps
    // its records of temporary names there and not in the caller's default place.
    Korvabine::KVSetPartRecordFolder(QFile::decodeName(Args.value(0)));
    const QString path = QFile::decodeName(Args.value(1));
    QStringList shown;
    // Every error text TKVArchive shows during this run is collected in place of a dialog, so the
    // answer can report whether the user was told.
    TKVArchive::ShowError = [&shown](const QString &Text) { shown << Text; };
    TKVArchive arc;
    arc.SetFileName(path);
    // The single file to add is argument 2, decoded from the raw bytes the parent passed.
    arc.FFileList = QStringList{QFile::decodeName(Args.value(2))};
    const bool added = arc.Add();
    // It counts as told only when exactly one message came and that message names the archive's
    // path; no message, or two messages, both clear this.
    const bool told = shown.size() == 1 && shown.first().contains(path);
    // Bit 1 means the add failed and bit 2 means the user was not told once. For example, a good
    // add that named the archive answers "0", and a failed add with no message answers "3".
    return QByteArray::number((added ? 0 : 1) | (told ? 0 : 2));
}

} // namespace

// QTest runs each private slot as a test. It calls init() before each test and cleanup() after it,
// so every test gets its own temporary folder and an empty FShown.
class tst_KVArchive : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void arcType_data();
    void arcType();
    void errorTexts_data();
    void errorTexts();
    void madeUpFolders();
    void currentDir_data();
    void currentDir();
    void openingErrorIsShown();
    void encryptedHeadersAskUntilRight();
    void passwordLoopOnExtract();
    void cancelledPasswordExtractsNothing();
    void existsAnswers_data();
    void existsAnswers();
    void renameAsksAgain();
    void chosenFolderOnly();
    void zipCreateAndUpdate();
    void zipFailureReported();
    void zipWithoutARecordMakesNoTemporaryName();
    void outsideArchiverArguments_data();
    void outsideArchiverArguments();
    void outsideArchiverFailureReported();
    void specialEntriesSkippedOnce();
    void refusalsSummedUpOnce();
    void rootEntryNotListed();
    void namesRefusedBeforeArchiverStarts_data();
    void namesRefusedBeforeArchiverStarts();
    void nameTheStickRefuses_data();
    void nameTheStickRefuses();
    void arjGetsWhatWasChosen();
    void zipKeepsEmptyFolders();
    void zipUpdateTouchesNoOtherName_data();
    void zipUpdateTouchesNoOtherName();
    void updateKeepsWhoMayRead_data();
    void updateKeepsWhoMayRead();
    void updateWithAGroupNotOurs();
    void updateKeepsTheAccessList_data();
    void updateKeepsTheAccessList();
    void accessListNotCarriedLeavesTheOwnerOnly();
    void arjKeepsEmptyFoldersAndLinks();
    void whatCannotBeStoredIsRefused_data();
    void whatCannotBeStoredIsRefused();

private:
    // This is replaced in every init(). The previous QTemporaryDir is destroyed by the assignment,
    // which removes that test's files.
    std::unique_ptr<QTemporaryDir> FDir;
    // These are the error texts TKVArchive::ShowError delivered during the current test. Tests
    // count them to check that a failure is shown exactly once, or not at all.
    QStringList FShown;
};

void tst_KVArchive::init()
{
    // A new temporary folder for each test keeps the archives, outputs and records of one test
    // from affecting the next.
    FDir = std::make_unique<QTemporaryDir>();
    FShown.clear();
    // Every archive in the test process reports through this hook, so FShown sees each message the
    // user would have seen.
    TKVArchive::ShowError = [this](const QString &Text) { FShown << Text; };
    const QString run = FDir->path() + QStringLiteral("/run");
    QDir().mkpath(run);
    // The runtime folder is owner-only and lies inside the test's own folder.
    // outsideArchiverArguments checks that list files handed to archivers are created under
    // XDG_RUNTIME_DIR + "/korvabine/".
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The variable is set for the whole process, so every archive made during the test uses this
    // folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
}

void tst_KVArchive::cleanup()
{
    // The hook is cleared after each test, so no message raised outside a test goes into FShown.
    TKVArchive::ShowError = nullptr;
}

// Each row pairs a file name with the number GetArcType is expected to return. The rows fix
// case-insensitive suffixes such as "DATA.A01" and "x.Zip", and several names expected to give 0:
// "x.tar.gz", "x.tgz", "noext" and "dir.zip/file", where ".zip" belongs only to a folder.
void tst_KVArchive::arcType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    // clang-format off
    const QList<QPair<const char *, int>> rows = {
        {"backup.7z.001", 5}, {"backup.001", 0}, {"data.r00", 2}, {"DATA.A01", 3}, {"x.Z01", 0},
        {"x.r0a", 0}, {"x.tar.gz", 0}, {"x.tgz", 0}, {"x.Zip", 1}, {"a.rar", 2}, {"a.arj", 4}, {"a.alz", 3},
        {"a.tar", 6}, {"a.cab", 7}, {"a.iso", 8}, {"a.egg", 9}, {"a.Z", 10}, {"a.lzh", 11}, {"a.bz2", 12},
        {"noext", 0}, {"dir.zip/file", 0}};
    // clang-format on
    for (const auto &[name, type] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << type;
}

void tst_KVArchive::arcType()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    // Every name is put under a folder path, so the folder part must not change the type.
    QCOMPARE(int(GetArcType(QStringLiteral("/some/folder/") + name)), type);
}

void tst_KVArchive::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Most codes map to their text followed by "(Error: n)". Code 10 is expected to map to an
    // empty text, and 70 to the general "Ark Error" text.
    QTest::newRow("70") << 70 << "Ark Error(Error: 70)";
    QTest::newRow("10") << 10 << "";
    QTest::newRow("33") << 33 << "Invalid Password(Error: 33)";
    QTest::newRow("1") << 1 << "Failed to open a compressed file.(Error: 1)";
    QTest::newRow("72") << 72 << "Unsupported compressed file. Or not a compressed file.(Error: 72)";
    QTest::newRow("84") << 84 << "Disk is full.(Error: 84)";
    QTest::newRow("1025") << 1025 << "Couldn't create a file.(Error: 1025)";
}

void tst_KVArchive::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    // GetArkErrorMessage is compared as a whole string, so an added space or a change in the
    // suffix's form fails every row.
    QCOMPARE(GetArkErrorMessage(code), text);
}

void tst_KVArchive::madeUpFolders()
{
    // The archive holds "a/b/c.txt" without entries for "a" or "a/b", a real folder entry "A/",
    // and a file at the root. The tree must make up the missing folders.
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    QVERIFY(
        MakeArchive(path, QStringLiteral("zip"),
                    {{"a/b/c.txt", "c", F::File, {}, 1600000000}, {"A/", {}, F::Folder}, {"top.txt", "t"}}));
    TKVArchive arc;
    arc.SetFileName(path);
    QCOMPARE(arc.GetLastError(), 0);
    QStringList folders;
    for (int i = 0; i < arc.FFolders.Count(); ++i)
        folders << arc.FFolders.Key(i);
    // The folder keys compare case-sensitively, so "A" and "a" stay two folders in this order.
    QCOMPARE(folders, QStringList({"A", "a", "a/b"})); // "A" and "a" are two folders
    const TKVArcFileItem *a = arc.FFolders.Item(arc.FFolders.IndexOf(QStringLiteral("a")));
    const TKVArcFileItem *ab = arc.FFolders.Item(arc.FFolders.IndexOf(QStringLiteral("a/b")));
    // "a" lies at the root, shown by Parent -1. "a/b" points at the index of "a" in FFolders, so
    // the tree is linked through indices into the same table.
    QCOMPARE(a->Parent, -1);
    QCOMPARE(ab->Parent, arc.FFolders.IndexOf(QStringLiteral("a")));
    // An Index of -1 marks a folder that has no entry of its own in the archive. Such a folder has
    // size 0, carries attribute 0x10, and takes its time from the file found under it, here
    // 1600000000.
    QCOMPARE(a->Index, -1);
    QCOMPARE(ab->Size, 0u);
    QCOMPARE(ab->Attr, 0x10u);
    QCOMPARE(ab->Time, KVFileTime::FromUnix(1600000000));
    // "A/" was stored as an entry, so its folder item keeps a real archive index of 0 or more.
    QVERIFY(arc.FFolders.Item(arc.FFolders.IndexOf(QStringLiteral("A")))->Index >= 0);
    // A file's Parent is the index of its folder in FFolders, including a made-up one.
    QCOMPARE(arc.FFiles.Item(arc.FFiles.IndexOf(QStringLiteral("a/b/c.txt")))->Parent,
             arc.FFolders.IndexOf(QStringLiteral("a/b")));
    std::vector<std::pair<QString, TKVArcFileItem *>> root;
    // List fills in the current folder's items, here the root, and returns their count. The root
    // holds the two folders "A" and "a" and the file "top.txt".
    QCOMPARE(arc.List(root), 3);
    QCOMPARE(root[0].first, QStringLiteral("A"));
    QCOMPARE(root[1].first, QStringLiteral("a"));
    QCOMPARE(root[2].first, QStringLiteral("top.txt"));
}

void tst_KVArchive::currentDir_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    // Going up from the root succeeds and stays at the root, shown as an empty path.
    QTest::newRow("up at root") << ""
                                << ".." << true << "";
    // A missing name fails and leaves the current folder where it was.
    QTest::newRow("missing") << "a"
                             << "nope" << false << "a";
    // A leading slash starts from the root, whatever the current folder is.
    QTest::newRow("absolute") << ""
                              << "/a/b" << true << "a/b";
    QTest::newRow("relative") << "a"
                              << "b" << true << "a/b";
    // A trailing slash is accepted and left out of the folder that results.
    QTest::newRow("trailing slash") << ""
                                    << "a/" << true << "a";
    QTest::newRow("up") << "a/b"
                        << ".." << true << "a";
    QTest::newRow("root") << "a/b"
                          << "/" << true << "";
    // Because folder names compare case-sensitively, "A" does not find "a" and the change fails.
    QTest::newRow("case differs") << ""
                                  << "A" << false << "";
}

void tst_KVArchive::currentDir()
{
    QFETCH(QString, from);
    QFETCH(QString, dir);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    QVERIFY(MakeArchive(path, QStringLiteral("zip"), {{"a/b/c.txt", "c"}}));
    TKVArchive arc;
    arc.SetFileName(path);
    // "/" + from is an absolute path, so each row starts from its "from" folder; an empty "from"
    // gives "/", the root.
    QVERIFY(arc.SetCurrentDir(QStringLiteral("/") + from));
    QCOMPARE(arc.SetCurrentDir(dir), ok);
    // GetCurrentDir answers without a leading slash, and gives an empty string at the root.
    QCOMPARE(arc.GetCurrentDir(), after);
}

void tst_KVArchive::openingErrorIsShown()
{
    const QString path = FDir->path() + QStringLiteral("/broken.zip");
    // Five hundred 'q' bytes are not a ZIP, so opening must fail with an error code and exactly
    // one message.
    KVWriteTestFile(path, QByteArray(500, 'q'));
    TKVArchive arc;
    arc.SetFileName(path);
    QVERIFY(arc.GetLastError() != 0);
    QCOMPARE(FShown.size(), 1);
    // A missing file only stores the name: creating a new archive relies on it.
    TKVArchive fresh;
    // A name that does not exist yet opens without an error or a message; Add builds a new archive
    // under such a name.
    fresh.SetFileName(FDir->path() + QStringLiteral("/new.zip"));
    QCOMPARE(fresh.GetLastError(), 0);
    QCOMPARE(FShown.size(), 1);
}

void tst_KVArchive::encryptedHeadersAskUntilRight()
{
    // 7z builds the archive here, so the test is skipped where it is not installed at /usr/bin/7z.
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/7z"))) QSKIP("7z is not installed");
    KVWriteTestFile(FDir->path() + QStringLiteral("/s.txt"), "seven");
    const QString path = FDir->path() + QStringLiteral("/e.7z");
    QProcess p;
    // -mhe=on encrypts the headers too, so even listing the files needs the password "good" when
    // SetFileName runs.
    p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-pgood"), QStringLiteral("-mhe=on"),
                                   path, FDir->path() + QStringLiteral("/s.txt")});
    QVERIFY(KVWaitForProcess(p));
    TKVScriptedAsker asker;
    // The asker answers in the order of these pushes: the wrong password first, then the right
    // one.
    asker.Push(IDOK, QStringLiteral("bad"));
    asker.Push(IDOK, QStringLiteral("good"));
    TKVArchive arc;
    arc.Asker = &asker;
    arc.SetFileName(path);
    QCOMPARE(arc.GetLastError(), 0);
    // Two requests show that a wrong password leads to asking again and not to failing. The empty
    // FShown shows that the wrong try raised no error box either.
    QCOMPARE(asker.Count(), 2);
    QCOMPARE(arc.FFiles.Count(), 1);
    QVERIFY(FShown.isEmpty());
    // Cancelling ends the opening without an error box.
    TKVScriptedAsker cancel;
    TKVArchive other;
    other.Asker = &cancel;
    other.SetFileName(path);
    QCOMPARE(other.GetLastError(), int(KVArk::aePasswordNeeded));
    QVERIFY(FShown.isEmpty());
}

void tst_KVArchive::passwordLoopOnExtract()
{
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    // The password uses letters beyond ASCII, so it has to reach the ZIP reader as the same text
    // it was made with.
    QVERIFY(MakeArchive(path, QStringLiteral("zip"), {{"s.txt", "secret"}}, "ключ"));
    TKVScriptedAsker asker;
    asker.Push(IDOK, QStringLiteral("wrong"));
    asker.Push(IDOK, QStringLiteral("ключ"));
    TKVArchive arc;
    arc.Asker = &asker;
    arc.SetFileName(path);
    // Extract asks for the password when it meets the encrypted entry. The first answer is wrong,
    // so it asks a second time and then writes the file.
    QVERIFY(arc.Extract(FDir->path() + QStringLiteral("/out")));
    QCOMPARE(asker.Count(), 2);
    // The first request must be of the password kind, not the file-exists one.
    QCOMPARE(asker.Requests()[0].Kind, TKVAskKind::Password);
    QCOMPARE(KVReadTestFile(FDir->path() + QStringLiteral("/out/s.txt")), QByteArray("secret"));
}

void tst_KVArchive::cancelledPasswordExtractsNothing()
{
    const QString path = FDir->path() + QStringLiteral("/p.zip");
    QVERIFY(MakeArchive(path, QStringLiteral("zip"), {{"s.txt", "secret"}}, "pw"));
    // The first round gives no answer at all. The second round gives one wrong password and then
    // nothing, so it is asked twice and then stops.
    for (int wrongFirst = 0; wrongFirst < 2; ++wrongFirst) {
        TKVScriptedAsker asker;
        if (wrongFirst) asker.Push(IDOK, QStringLiteral("nope"));
        TKVArchive arc;
        arc.Asker = &asker;
        arc.SetFileName(path);
        QVERIFY(!arc.Extract(FDir->path() + QStringLiteral("/out")));
        // A cancel at the first request must set FCancelled. After a wrong password, the test only
        // requires that nothing is extracted.
        QVERIFY(arc.FCancelled || wrongFirst);
        // Not even a folder may be made under "out"; TreeOf must find nothing there.
        QCOMPARE(TreeOf(FDir->path() + QStringLiteral("/out")), QStringList());
    }
    // Without anyone to ask, nothing is written either.
    TKVArchive arc;
    arc.SetFileName(path);
    QVERIFY(!arc.Extract(FDir->path() + QStringLiteral("/out")));
    QCOMPARE(TreeOf(FDir->path() + QStringLiteral("/out")), QStringList());
}

void tst_KVArchive::existsAnswers_data()
{
    QTest::addColumn<int>("answer");
    // This is the time given to the files already in the output folder. The archive's entries are
    // all dated 1700000000.
    QTest::addColumn<qint64>("existingTime");
    // This is the content 1.txt must have afterwards: "new" from the archive or "old" as it was.
    QTest::addColumn<QByteArray>("expected");
    // This is the number of file-exists requests expected for the two files.
    QTest::addColumn<int>("asked");
    QTest::newRow("overwrite") << int(eaOverwrite) << qint64(1500000000) << QByteArray("new") << 2;
    QTest::newRow("skip") << int(eaSkip) << qint64(1500000000) << QByteArray("old") << 2;
    // With eaOverwriteNewer, a kept file dated 1500000000 is older than the entry's 1700000000 and
    // is replaced. The next row, with equal times, keeps it, so only a strictly newer entry
    // overwrites.
    QTest::newRow("newer: older kept file")
        << int(eaOverwriteNewer) << qint64(1500000000) << QByteArray("new") << 2;
    QTest::newRow("newer: equal time kept")
        << int(eaOverwriteNewer) << qint64(1700000000) << QByteArray("old") << 2;
    // A rename answer given without a new name leaves the existing file untouched.
    QTest::newRow("rename skips") << int(eaRename) << qint64(1500000000) << QByteArray("old") << 2;
    // With eaApplyToAll the first answer also covers 2.txt, so only one request is made.
    QTest::newRow("all overwrite") << int(eaOverwrite | eaApplyToAll) << qint64(1500000000)
                                   << QByteArray("new") << 1;
    // Cancel stops at the first file, so only one request is made and both files stay "old".
    QTest::newRow("cancel") << int(eaCancel) << qint64(1500000000) << QByteArray("old") << 1;
}

void tst_KVArchive::existsAnswers()
{
    QFETCH(int, answer);
    QFETCH(qint64, existingTime);
    QFETCH(QByteArray, expected);
    QFETCH(int, asked);
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    QVERIFY(
        MakeArchive(path, QStringLiteral("zip"),
                    {{"1.txt", "new", F::File, {}, 1700000000}, {"2.txt", "new", F::File, {}, 1700000000}}));
    const QString out = FDir->path() + QStringLiteral("/out");
    // The files are written before the archive opens, with the row's time, so both names already
    // exist when Extract reaches them.
    KVWriteTestFile(out + QStringLiteral("/1.txt"), "old", existingTime);
    KVWriteTestFile(out + QStringLiteral("/2.txt"), "old", existingTime);
    TKVScriptedAsker asker;
    // One answer is pushed per file. The eaApplyToAll bit is split off and given as the third
    // argument, and the rest is the answer itself.
    asker.Push(answer & ~eaApplyToAll, QString(), answer & eaApplyToAll);
    asker.Push(answer & ~eaApplyToAll, QString(), answer & eaApplyToAll);
    TKVArchive arc;
    arc.Asker = &asker;
    arc.SetFileName(path);
    arc.Extract(out);
    // When an answer applies to all, the second push is never used, which is what makes the
    // expected count 1.
    QCOMPARE(asker.Count(), asked);
    QCOMPARE(asker.Requests()[0].Kind, TKVAskKind::FileExists);
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/1.txt")), expected);
    // After a cancel, 2.txt is never reached, so it stays "old" whatever the row expects for
    // 1.txt.
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/2.txt")),
             answer == eaCancel ? QByteArray("old") : expected);
    // A preset answer for all asks nothing.
    TKVScriptedAsker none;
    TKVArchive preset;
    preset.Asker = &none;
    // An answer set in FExistsAnswer beforehand, with eaApplyToAll, is used without asking. Both
    // files are overwritten and Extract succeeds.
    preset.FExistsAnswer = eaOverwrite | eaApplyToAll;
    preset.SetFileName(path);
    QVERIFY(preset.Extract(out));
    QCOMPARE(none.Count(), 0);
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/2.txt")), QByteArray("new"));
}

void tst_KVArchive::renameAsksAgain()
{
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    QVERIFY(MakeArchive(path, QStringLiteral("zip"), {{"1.txt", "new"}, {"2.txt", "new"}}));
    const QString out = FDir->path() + QStringLiteral("/out");
    KVWriteTestFile(out + QStringLiteral("/1.txt"), "old");
    KVWriteTestFile(out + QStringLiteral("/2.txt"), "old");
    TKVArchive arc;
    int asks = 0;
    // OnFileExists stands in place of the asker. It is called once for each existing file, and the
    // answer is written through the reference.
    arc.OnFileExists = [&](void *, TKVArcFileItem *, const QString &, int &Answer) {
        ++asks;
        // The first call returns eaRename together with eaApplyToAll, and the second returns
        // eaOverwrite.
        Answer = asks == 1 ? int(eaRename | eaApplyToAll) : int(eaOverwrite);
    };
    arc.SetFileName(path);
    arc.Extract(out);
    // The second call shows that a rename answer is not kept for the files that follow, even when
    // eaApplyToAll is set with it.
    QCOMPARE(asks, 2);
    // 1.txt keeps its old content: the rename wrote nothing over it. 2.txt then follows the second
    // answer, eaOverwrite.
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/1.txt")), QByteArray("old"));
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/2.txt")), QByteArray("new"));
}

void tst_KVArchive::chosenFolderOnly()
{
    const QString path = FDir->path() + QStringLiteral("/a.zip");
    // "docs/c.txt" and "document.txt" begin with the same letters as "doc". They must be left out,
    // so the choice matches whole folder names and not prefixes.
    QVERIFY(MakeArchive(
        path, QStringLiteral("zip"),
        {{"doc/a.txt", "a"}, {"doc/sub/b.txt", "bb"}, {"docs/c.txt", "c"}, {"document.txt", "d"}}));
    TKVArchive arc;
    QList<QPair<int, quint64>> states;
    arc.OnProgress = [&](void *, TKVProgressState State, const QString &, quint64 Value) {
        // Only the totals are recorded; other progress states are ignored.
        if (State == psTotalBytes || State == psFileCount) states << qMakePair(int(State), Value);
    };
    arc.SetFileName(path);
    arc.FFileList = QStringList{QStringLiteral("doc")};
    QVERIFY(arc.Extract(FDir->path() + QStringLiteral("/out")));
    QCOMPARE(TreeOf(FDir->path() + QStringLiteral("/out")),
             QStringList({"doc/", "doc/a.txt", "doc/sub/", "doc/sub/b.txt"}));
    // The chosen folder holds a.txt with 1 byte and sub/b.txt with 2 bytes. That gives 3 bytes in
    // 2 files, reported once each, with folders not counted as files.
    QCOMPARE(states, (QList<QPair<int, quint64>>{{psTotalBytes, 3}, {psFileCount, 2}}));
    // An empty list extracts everything and reports all of it.
    TKVArchive all;
    all.SetFileName(path);
    states.clear();
    all.OnProgress = arc.OnProgress;
    QVERIFY(all.Extract(FDir->path() + QStringLiteral("/all")));
    // Seven entries are expected: doc/, doc/a.txt, doc/sub/, doc/sub/b.txt, docs/, docs/c.txt and
    // document.txt.
    QCOMPARE(TreeOf(FDir->path() + QStringLiteral("/all")).size(), 7);
    // All four files, 1 + 2 + 1 + 1 = 5 bytes, are counted when FFileList is empty.
    QCOMPARE(states, (QList<QPair<int, quint64>>{{psTotalBytes, 5}, {psFileCount, 4}}));
}

void tst_KVArchive::zipCreateAndUpdate()
{
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/docs/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/docs/.hidden"), "h");
    KVWriteTestFile(src + QStringLiteral("/docs/deep/two.txt"), "2");
    KVWriteTestFile(src + QStringLiteral("/top.txt"), "t");
    const QString zip = FDir->path() + QStringLiteral("/out.zip");
    {
        TKVArchive arc;
        // out.zip does not exist yet, so this Add creates the archive.
        arc.SetFileName(zip);
        // A chosen folder is added with all that is in it, stored under its own name "docs/" and
        // not under the full source path.
        arc.FFileList = QStringList{src + QStringLiteral("/docs")};
        QVERIFY(arc.Add());
    }
    {
        TKVArchive arc;
        arc.SetFileName(zip);
        // The second Add updates the existing archive in place of making a new one, so the entries
        // from the first run must survive.
        arc.FFileList = QStringList{src + QStringLiteral("/top.txt")};
        QVERIFY(arc.Add());
        // No "out.zip.tmp" may be left beside the archive once the update has finished.
        QVERIFY(!QFileInfo::exists(zip + QStringLiteral(".tmp")));
    }
    TKVArchive check;
    check.SetFileName(zip);
    QStringList files;
    for (int i = 0; i < check.FFiles.Count(); ++i)
        files << check.FFiles.Key(i);
    files.sort();
    // The hidden ".hidden" file is included, and "top.txt" sits at the root next to the earlier
    // "docs" entries.
    QCOMPARE(files, QStringList({"docs/.hidden", "docs/deep/two.txt", "docs/one.txt", "top.txt"}));
    QVERIFY(check.Extract(FDir->path() + QStringLiteral("/x")));
    QCOMPARE(KVReadTestFile(FDir->path() + QStringLiteral("/x/docs/deep/two.txt")), QByteArray("2"));
}

void tst_KVArchive::zipFailureReported()
{
    KVWriteTestFile(FDir->path() + QStringLiteral("/f.txt"), "f");
    TKVArchive arc;
    // The target folder does not exist, so the archive cannot be written. Add must return false,
    // leave an error code, and show exactly one message.
    arc.SetFileName(FDir->path() + QStringLiteral("/no/such/folder/out.zip"));
    arc.FFileList = QStringList{FDir->path() + QStringLiteral("/f.txt")};
    QVERIFY(!arc.Add());
    QVERIFY(arc.GetLastError() != 0);
    QCOMPARE(FShown.size(), 1);
}

// Where the records of temporary names cannot be written, a kill would leave the new archive's
// temporary copy beside it for good: none is made, the old archive stays, and the user is told.
void tst_KVArchive::zipWithoutARecordMakesNoTemporaryName()
{
    // The guard puts the process-wide records folder back when the test ends, because this test
    // points it at a file.
    TKVRestoreGuard guard;
    guard.Keep([] { return Korvabine::KVPartRecordFolder(); },
               [](const QString &Folder) { Korvabine::KVSetPartRecordFolder(Folder); });
    const QString folder = FDir->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(folder));
    KVWriteTestFile(FDir->path() + QStringLiteral("/f.txt"), "f");
    KVWriteTestFile(FDir->path() + QStringLiteral("/g.txt"), "g");
    const QString zip = folder + QStringLiteral("/out.zip");
    {
        TKVArchive arc;
        arc.SetFileName(zip);
        arc.FFileList = QStringList{FDir->path() + QStringLiteral("/f.txt")};
        // This first archive is made while the records folder is still usable; it is the old
        // archive the failed update must leave alone.
        QVERIFY(arc.Add());
    }
    const QByteArray before = KVReadTestFile(zip);
    // A file where the records' folder should be: no record can be made there.
    const QString records = FDir->path() + QStringLiteral("/records");
    // A plain file sits where the records folder should be, so no record can be created under it.
    KVWriteTestFile(records, "not a folder");
    Korvabine::KVSetPartRecordFolder(records);
    FShown.clear();
    TKVArchive arc;
    arc.SetFileName(zip);
    arc.FFileList = QStringList{FDir->path() + QStringLiteral("/g.txt")};
    // The update must be refused before any temporary copy is made. It fails with one message and
    // leaves the old archive's bytes unchanged.
    QVERIFY(!arc.Add());
    QCOMPARE(FShown.size(), 1);
    QCOMPARE(KVReadTestFile(zip), before);
    // Only out.zip is left in the folder, hidden names included, so no temporary copy was made or
    // left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("out.zip")});
}

void tst_KVArchive::outsideArchiverArguments_data()
{
    QTest::addColumn<QString>("archive");
    // These are the first arguments the archiver must receive, in this order.
    QTest::addColumn<QStringList>("expectedStart");
    // These are the first bytes the list file handed to the archiver must start with.
    QTest::addColumn<QByteArray>("listStart");
    // The rows expect a volume size of 1474560 to appear as 1474 for rar and 7z and unchanged for
    // arj. The password "-secret" begins with a dash: rar gets it joined to "-p", 7z gets a bare
    // "-p", and arj gets no password switch at all.
    QTest::newRow("rar") << "out.rar"
                         << QStringList({"a", "-ol", "-r", "-v1474", "-p-secret", "-m3", "-scul"})
                         << QByteArray("\xFF\xFE", 2);
    QTest::newRow("7z") << "out.7z" << QStringList({"u", "-y", "-spd", "-v1474k", "-p", "-mx5", "-sccUTF-8"})
                        << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("arj") << "out.arj" << QStringList({"a", "-y", "-a1", "-v1474560", "-m1"})
                         << QByteArray("-rf\n");
}

void tst_KVArchive::outsideArchiverArguments()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, expectedStart);
    QFETCH(QByteArray, listStart);
    // The fake archiver records its arguments, one per line, and a copy of the list file.
    const QString record = FDir->path() + QStringLiteral("/args");
    // The script writes each argument on its own line. It copies any file named by an argument
    // starting with "@" or "!", that first character removed, to args.list. It saves its input to
    // args.input and writes "made" into its second-to-last argument. It records its working folder
    // in args.cwd.
    const QString fake = fakeArchiver(
        FDir->path() + QStringLiteral("/fake-archiver"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                       "for a in \"$@\"; do case \"$a\" in @*|!*) cp \"${a#?}\" '%1.list';; esac; done\n"
                       "cat > '%1.input'\n"
                       "eval \"archive=\\${$(($# - 1))}\"; echo made > \"$archive\"\n"
                       "pwd > '%1.cwd'\n")
            .arg(record));
    // A source file named "-rf" would read as a switch if it were ever passed bare on the command
    // line.
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/-rf"), "dash");
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/sub/deep/x"), "x");
    TKVArchive arc;
    arc.FExternalProgram = fake;
    arc.SetFileName(FDir->path() + u'/' + archive);
    arc.SetAddOption(::aoIncludeSubfolders, true);
    // The volume size in bytes; see the rows for how each archiver is expected to receive it.
    arc.FVolumeSize = 1474560;
    // The leading dash tests that the password cannot be taken for a switch.
    arc.FPassword = "-secret";
    arc.FFileList =
        QStringList{FDir->path() + QStringLiteral("/src/-rf"), FDir->path() + QStringLiteral("/src/sub")};
    QVERIFY(arc.Add());
    const QStringList args = QString::fromUtf8(KVReadTestFile(record)).split(u'\n', Qt::SkipEmptyParts);
    // Only the start of the argument list is fixed; later arguments may vary.
    QCOMPARE(args.mid(0, expectedStart.size()), expectedStart);
    // The archive and the list file are absolute, so neither can pass for a switch.
    QCOMPARE(args.at(args.size() - 2), FDir->path() + u'/' + archive);
    // The last argument is the list file. Its first character is the list marker, and the rest is
    // a path under XDG_RUNTIME_DIR + "/korvabine/".
    QVERIFY(args.last().mid(1).startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                          QStringLiteral("/korvabine/")));
    // The list file is gone after Add returns; the script's copy in args.list is what is checked.
    QVERIFY(!QFileInfo::exists(args.last().mid(1))); // removed once the archiver ended
    const QByteArray list = KVReadTestFile(record + QStringLiteral(".list"));
    QVERIFY(list.startsWith(listStart));
    const QString src = FDir->path() + QStringLiteral("/src");
    if (archive.endsWith(QLatin1String(".rar"))) {
        const QString lines = src + QStringLiteral("/-rf\n") + src + QStringLiteral("/sub\n");
        // For rar, after the first two bytes, the list holds each chosen path on its own line, as
        // the UTF-16 code units of QString::utf16 laid out in memory.
        QCOMPARE(list.mid(2),
                 QByteArray(reinterpret_cast<const char *>(lines.utf16()), int(lines.size() * 2)));
    }
    // ARJ runs in the base folder and is given every file by name, relative to it.
    if (archive.endsWith(QLatin1String(".arj"))) {
        // The arj list names every file and folder, walking into subfolders, each relative to the
        // base folder. "-rf" is written without any path in front of it.
        QCOMPARE(list, QByteArray("-rf\nsub\nsub/deep\nsub/deep/x\n"));
        // arj must run in the base folder, so that the relative names in the list resolve.
        QCOMPARE(KVReadTestFile(record + QStringLiteral(".cwd")).trimmed(), QFile::encodeName(src));
    }
    if (archive.endsWith(QLatin1String(".7z")))
        QCOMPARE(KVReadTestFile(record + QStringLiteral(".input")), QByteArray("-secret\n-secret\n"));
    // Only rar may carry the password in its arguments; for 7z and arj the word "secret" must not
    // appear among them.
    QVERIFY(!args.join(u' ').contains(QLatin1String("secret")) || archive.endsWith(QLatin1String(".rar")));
}

void tst_KVArchive::outsideArchiverFailureReported()
{
    KVWriteTestFile(FDir->path() + QStringLiteral("/f.txt"), "f");
    // An archiver that ends well but writes nothing has not made the archive either.
    for (const QString &program :
         {QStringLiteral("/nonexistent/rar"), QStringLiteral("/bin/false"), QStringLiteral("/bin/true")}) {
        FShown.clear();
        TKVArchive arc;
        arc.FExternalProgram = program;
        arc.SetFileName(FDir->path() + QStringLiteral("/x.rar"));
        arc.FFileList = QStringList{FDir->path() + QStringLiteral("/f.txt")};
        QVERIFY(!arc.Add());
        // Each case must end in aeToolFailed with exactly one message; FShown is cleared for each
        // program.
        QCOMPARE(arc.GetLastError(), int(KVArk::aeToolFailed));
        QCOMPARE(FShown.size(), 1);
    }
}

// Device nodes, pipes and sockets are not made; the user hears of them once.
void tst_KVArchive::specialEntriesSkippedOnce()
{
    const QString path = FDir->path() + QStringLiteral("/s.tar");
    // The script writes a GNU tar holding a pipe, a block device, a character device and one plain
    // file of 5 bytes.
    QVERIFY(!RunPython(QStringLiteral(R"(
import io, sys, tarfile
with tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT) as t:
    for name, kind in (('fifo', tarfile.FIFOTYPE), ('disk', tarfile.BLKTYPE), ('tty', tarfile.CHRTYPE)):
        i = tarfile.TarInfo(name); i.type = kind; i.devmajor = 8; i.devminor = 0
        t.addfile(i)
    i = tarfile.TarInfo('plain.txt'); i.size = 5
    t.addfile(i, io.BytesIO(b'plain'))
)"),
                       {path})
                 .isNull());
    TKVArchive arc;
    arc.SetFileName(path);
    QCOMPARE(arc.GetLastError(), 0);
    const QString out = FDir->path() + QStringLiteral("/out");
    QVERIFY(arc.Extract(out));
    // Only the plain file is made; none of the three special entries appears in the output.
    QCOMPARE(TreeOf(out), QStringList{"plain.txt"});
    QCOMPARE(FShown.size(), 1);
    // The three skipped entries are reported together in a single message carrying their count.
    QVERIFY2(FShown.first().contains(QLatin1String("Entries: 3")), qPrintable(FShown.first()));
}

// A hostile archive with many refused entries raises one message, not one per entry.
void tst_KVArchive::refusalsSummedUpOnce()
{
    std::vector<TFixtureEntry> entries;
    // Each of the 40 names climbs two folders up from wherever it is extracted.
    for (int i = 0; i < 40; ++i)
        entries.emplace_back(QStringLiteral("../../evil%1").arg(i), "x");
    entries.emplace_back(QStringLiteral("ok.txt"), "ok");
    const QString path = FDir->path() + QStringLiteral("/h.tar");
    QVERIFY(MakeArchive(path, QStringLiteral("tar"), entries));
    TKVArchive arc;
    arc.SetFileName(path);
    // The output lies two folders below FDir, so any name that did escape would still land inside
    // the test's temporary folder.
    const QString out = FDir->path() + QStringLiteral("/a/b/out");
    // Extract reports failure because entries were refused, yet the allowed ok.txt is still
    // written.
    QVERIFY(!arc.Extract(out));
    QCOMPARE(TreeOf(out), QStringList{"ok.txt"});
    QCOMPARE(FShown.size(), 1);
    // One message covers all 40 refusals and names the first of them.
    QVERIFY2(FShown.first().contains(QLatin1String("Entries: 40, the first: ../../evil0")),
             qPrintable(FShown.first()));
}

// The tree of a tar made with "-C dir ." has no folder named ".", and its extraction asks nothing.
void tst_KVArchive::rootEntryNotListed()
{
    const QString src = FDir->path() + QStringLiteral("/src");
    KVWriteTestFile(src + QStringLiteral("/sub/b.txt"), "b");
    const QString path = FDir->path() + QStringLiteral("/dot.tar");
    // Archiving "." from inside src stores a root entry for "." followed by the entries under it.
    QVERIFY(RunTool(QStringLiteral("tar"),
                    {QStringLiteral("-C"), src, QStringLiteral("-cf"), path, QStringLiteral(".")}));
    TKVArchive arc;
    arc.SetFileName(path);
    QCOMPARE(arc.GetLastError(), 0);
    std::vector<std::pair<QString, TKVArcFileItem *>> root;
    // The root shows only "sub"; the "." entry makes no folder of its own.
    QCOMPARE(arc.List(root), 1);
    QCOMPARE(root[0].first, QStringLiteral("sub"));
    QVERIFY(arc.Extract(FDir->path() + QStringLiteral("/out")));
    // Extracting raised no message, so the "." entry was neither refused nor shown.
    QVERIFY(FShown.isEmpty());
}

void tst_KVArchive::namesRefusedBeforeArchiverStarts_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("name"); // of a chosen file, or of a file inside a chosen folder ("d/...")
    // A line feed inside a name would split it into two lines in a list file, the second naming a
    // different file.
    const QString feed = QStringLiteral("notes.txt\nid_rsa");
    QTest::newRow("rar, line feed") << "x.rar" << feed;
    QTest::newRow("7z, line feed") << "x.7z" << feed;
    QTest::newRow("arj, line feed") << "x.arj" << feed;
    // Here the name lies inside the chosen folder "d", so it is found while walking that folder,
    // not among the chosen items.
    QTest::newRow("arj, line feed inside a folder") << "x.arj" << QStringLiteral("d/a\nb");
    QTest::newRow("alz, quote") << "x.alz" << QStringLiteral("a\",\"b");
    // KVDecodeName keeps a byte that is not valid UTF-8 inside the QString, so the file can be
    // created with exactly that byte.
    QTest::newRow("7z, not UTF-8") << "x.7z" << KVDecodeName(QByteArray("a\xe9.txt"));
    QTest::newRow("rar, wildcard") << "x.rar" << QStringLiteral("a*");
}

void tst_KVArchive::namesRefusedBeforeArchiverStarts()
{
    QFETCH(QString, archive);
    QFETCH(QString, name);
    const QString started = FDir->path() + QStringLiteral("/started");
    // The script only touches "started", so the file's existence shows whether the archiver ran at
    // all.
    const QString fake =
        fakeArchiver(FDir->path() + QStringLiteral("/fake"), QStringLiteral("touch '%1'\n").arg(started));
    // The source folder is kept as raw bytes, so names that are not valid UTF-8 can be created as
    // they are.
    const QByteArray src = QFile::encodeName(FDir->path()) + "/src/";
    QVERIFY(::mkdir(src.constData(), 0755) == 0 && ::mkdir((src + "d").constData(), 0755) == 0);
    // The row's name is turned back into its bytes, so the file on disk carries exactly the name
    // the row means.
    const int fd = ::open((src + KVEncodeName(name)).constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    TKVArchive arc;
    arc.FExternalProgram = fake;
    arc.SetFileName(FDir->path() + u'/' + archive);
    arc.SetAddOption(::aoIncludeSubfolders, true);
    arc.FFileList =
        QStringList{KVDecodeName(src) + QStringLiteral("ok.txt"),
                    KVDecodeName(src) + (name.startsWith(QLatin1String("d/")) ? QStringLiteral("d") : name)};
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/ok.txt"), "ok");
    QVERIFY(!arc.Add());
    // The names are checked before the archiver starts. Add fails with aeNameNotCarried, "started"
    // does not exist, and one message is shown.
    QCOMPARE(arc.GetLastError(), int(KVArk::aeNameNotCarried));
    QVERIFY(!QFileInfo::exists(started));
    QCOMPARE(FShown.size(), 1);
}

void tst_KVArchive::nameTheStickRefuses_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("refused");
    const int fat = TKVTestFuseDrive::dkFat, exfat = TKVTestFuseDrive::dkExfat;
    // Colons and question marks are refused on both FAT and exFAT. Names beyond ASCII are expected
    // to be refused on FAT but taken on exFAT.
    QTest::newRow("FAT, colon") << fat << QStringLiteral("Trip: Paris.zip") << true;
    QTest::newRow("exFAT, question mark") << exfat << QStringLiteral("Paris?.zip") << true;
    QTest::newRow("FAT, beyond ASCII") << fat << QStringLiteral("Café.zip") << true;
    // The check also applies when an outside archiver would write the archive, and it happens
    // before that archiver starts.
    QTest::newRow("exFAT, outside archiver") << exfat << QStringLiteral("Trip: Paris.7z") << true;
    QTest::newRow("exFAT, beyond ASCII taken") << exfat << QStringLiteral("Café.zip") << false;
}

// An archive made on a stick under a name the stick refuses: said as that, naming the archive and
// the characters, before anything is packed or an archiver starts; nothing is left on the stick
// and the chosen files stay.
void tst_KVArchive::nameTheStickRefuses()
{
    QFETCH(int, drive);
    QFETCH(QString, archive);
    QFETCH(bool, refused);
    const QString stick = FDir->path() + QStringLiteral("/stick");
    QVERIFY(QDir().mkpath(stick));
    TKVTestFuseDrive fuse;
    QString reason;
    // The mount is made in a private mount namespace. Where either that or the FUSE mount cannot
    // be set up, the test is skipped with the reason given.
    if (!KVPrivateMountNamespace(&reason) ||
        !fuse.Mount(TKVTestFuseDrive::TKind(drive), FDir->path() + QStringLiteral("/stick.img"), stick,
                    &reason))
        QSKIP(qPrintable(reason));
    const QString started = FDir->path() + QStringLiteral("/started");
    // The 200000-byte source must survive a refused add unchanged.
    KVWriteTestFile(FDir->path() + QStringLiteral("/src/photo.jpg"), QByteArray(200000, 'p'));
    TKVArchive arc;
    arc.FExternalProgram =
        fakeArchiver(FDir->path() + QStringLiteral("/fake"), QStringLiteral("touch '%1'\n").arg(started));
    int progress = 0;
    // This counts every progress call; a refusal must come before the first one.
    arc.OnProgress = [&progress](void *, TKVProgressState, const QString &, quint64) { ++progress; };
    const QString path = stick + u'/' + archive;
    arc.SetFileName(path);
    arc.FFileList = QStringList{FDir->path() + QStringLiteral("/src/photo.jpg")};
    if (!refused) {
        // The name a stick may refuse is tried, and only the archive stays under it.
        QVERIFY(arc.Add());
        QVERIFY2(FShown.isEmpty(), qPrintable(FShown.join(u'\n')));
        QVERIFY2(fuse.PlugAgain(&reason), qPrintable(reason));
        // After PlugAgain, the stick holds only the archive under its name: no temporary name was
        // left on it.
        QCOMPARE(TreeOf(stick), QStringList{archive});
        return;
    }
    QVERIFY(!arc.Add());
    // A refused name ends in aeNameRefused, with no progress reported and the archiver never
    // started.
    QCOMPARE(arc.GetLastError(), int(KVArk::aeNameRefused));
    QCOMPARE(progress, 0);
    QVERIFY(!QFileInfo::exists(started));
    QCOMPARE(FShown.size(), 1);
    // The message starts with the archive's path and the fixed sentence, then lists the refused
    // characters. The "<" and ">" appear escaped as "&lt;" and "&gt;".
    QVERIFY2(FShown.first().startsWith(
                 path + QStringLiteral("\nThe drive this goes to does not accept this name")) &&
                 FShown.first().contains(QStringLiteral(": ? \" * &lt; &gt; | \\")),
             qPrintable(FShown.first()));
    QVERIFY2(fuse.PlugAgain(&reason), qPrintable(reason));
    // Nothing at all may be left on the stick, not even a partial file.
    QCOMPARE(TreeOf(stick), QStringList());
    QCOMPARE(KVReadTestFile(FDir->path() + QStringLiteral("/src/photo.jpg")), QByteArray(200000, 'p'));
}

// The Linux arj, given the chosen names relative to their folder: every file of a chosen folder,
// dotless ones too, and no namesake from a folder that was not chosen.
void tst_KVArchive::arjGetsWhatWasChosen()
{
    const QString arj = QStandardPaths::findExecutable(QStringLiteral("arj"));
    // This test runs the real arj, so it is skipped where arj cannot be found.
    if (arj.isEmpty()) QSKIP("arj is not installed");
    const QString base = FDir->path() + QStringLiteral("/base");
    KVWriteTestFile(base + QStringLiteral("/one.txt"), "1");
    // "two" has no dot, so the files must be passed by name and not by a pattern such as "*.*".
    KVWriteTestFile(base + QStringLiteral("/fold/two"), "2");
    KVWriteTestFile(base + QStringLiteral("/fold/sub/three.txt"), "3");
    // This other one.txt shares a name with a chosen file but lies in a folder that was not
    // chosen, so it must not be stored.
    KVWriteTestFile(base + QStringLiteral("/other/one.txt"), "not chosen");
    const QString path = FDir->path() + QStringLiteral("/made.arj");
    TKVArchive arc;
    arc.FExternalProgram = arj;
    arc.SetFileName(path);
    arc.SetAddOption(::aoIncludeSubfolders, true);
    arc.FFileList = QStringList{base + QStringLiteral("/one.txt"), base + QStringLiteral("/fold")};
    QVERIFY(arc.Add());
    QVERIFY(FShown.isEmpty());
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QStringList files;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        if (!(lib.GetFileItem(i).Attr & 0x10)) files << lib.GetFileItem(i).Path;
    files.sort();
    // Names are stored relative to the base folder, and only the chosen file and the chosen
    // folder's contents appear.
    QCOMPARE(files, QStringList({"fold/sub/three.txt", "fold/two", "one.txt"}));
}

// Folders with nothing in them are entries of a ZIP too, as bsdtar reads it.
void tst_KVArchive::zipKeepsEmptyFolders()
{
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/docs/one.txt"), "1");
    // "empty" holds only "emptier", which holds nothing, so both have to be stored as entries of
    // their own.
    QVERIFY(QDir().mkpath(src + QStringLiteral("/docs/empty/emptier")));
    const QString zip = FDir->path() + QStringLiteral("/out.zip");
    TKVArchive arc;
    arc.SetFileName(zip);
    arc.FFileList = QStringList{src + QStringLiteral("/docs")};
    QVERIFY(arc.Add());
    QProcess p;
    // bsdtar lists every entry name on its own line, with a trailing slash for folders.
    p.start(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), zip});
    QVERIFY(KVWaitForProcess(p));
    QStringList names = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    // Both empty folders appear as entries, along with "docs/" itself.
    QCOMPARE(names, QStringList({"docs/", "docs/empty/", "docs/empty/emptier/", "docs/one.txt"}));
}

void tst_KVArchive::zipUpdateTouchesNoOtherName_data()
{
    // "file" and "link" put something under the name "out.zip.tmp" before the update; an empty
    // value leaves that name free.
    QTest::addColumn<QString>("beside"); // what lies beside the archive under its name + ".tmp"
    QTest::addColumn<bool>("readable");  // the file to add can be read
    QTest::newRow("a file of that name") << "file" << true;
    QTest::newRow("a link of that name") << "link" << true;
    // This row adds a file that does not exist, so the update fails.
    QTest::newRow("an update that fails") << "" << false;
}

void tst_KVArchive::zipUpdateTouchesNoOtherName()
{
    QFETCH(QString, beside);
    QFETCH(bool, readable);
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/two.txt"), "2");
    const QString zip = FDir->path() + QStringLiteral("/out.zip");
    // The link in the "link" row points here, so any write through the link would change this
    // file.
    const QString victim = FDir->path() + QStringLiteral("/victim");
    KVWriteTestFile(victim, "victim");
    {
        TKVArchive arc;
        arc.SetFileName(zip);
        arc.FFileList = QStringList{src + QStringLiteral("/one.txt")};
        QVERIFY(arc.Add());
    }
    const QByteArray before = KVReadTestFile(zip);
    // This listing is taken before "out.zip.tmp" is placed, and is compared after the update.
    const QStringList names =
        QDir(FDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (beside == "file") KVWriteTestFile(zip + QStringLiteral(".tmp"), "mine");
    if (beside == "link") QVERIFY(QFile::link(victim, zip + QStringLiteral(".tmp")));
    {
        TKVArchive arc;
        arc.SetFileName(zip);
        arc.FFileList =
            QStringList{readable ? src + QStringLiteral("/two.txt") : src + QStringLiteral("/gone.txt")};
        QCOMPARE(arc.Add(), readable);
    }
    // Nothing of another name was written, and no piece of work is left behind.
    QCOMPARE(KVReadTestFile(victim), QByteArray("victim"));
    if (beside == "file") QCOMPARE(KVReadTestFile(zip + QStringLiteral(".tmp")), QByteArray("mine"));
    if (beside == "link") QCOMPARE(QFileInfo(zip + QStringLiteral(".tmp")).symLinkTarget(), victim);
    QStringList after = QDir(FDir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The name the test placed is removed from the listing; every other name must be as it was
    // before.
    after.removeAll(QStringLiteral("out.zip.tmp"));
    QCOMPARE(after, names);
    // out.zip is still a plain file and was not replaced by the link.
    QVERIFY(!QFileInfo(zip).isSymLink());
    if (!readable) {
        // A failed update leaves the archive byte for byte as it was.
        QCOMPARE(KVReadTestFile(zip), before);
        return;
    }
    TKVArchive check;
    check.SetFileName(zip);
    QStringList files;
    for (int i = 0; i < check.FFiles.Count(); ++i)
        files << check.FFiles.Key(i);
    files.sort();
    QCOMPARE(files, QStringList({"one.txt", "two.txt"}));
}

namespace {
// A group other than the caller's own that it may give a file; 0 when there is none.
gid_t GivableGroup()
{
    // Root may give any group, so it picks 1, or 2 when its own effective group is 1.
    if (::geteuid() == 0) return ::getegid() == 1 ? 2 : 1;
    gid_t groups[64];
    // getgroups fails when there are more than 64 groups; n is then negative, the loop does not
    // run, and the answer is 0.
    const int n = ::getgroups(64, groups);
    // The first supplementary group differing from the effective one is returned; the list may
    // contain the effective group itself.
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return 0;
}

struct stat StatOf(const QString &Path)
{
    // The struct starts zeroed, so a failed stat yields mode 0 and group 0.
    struct stat st = {};
    ::stat(QFile::encodeName(Path).constData(), &st);
    return st;
}
} // namespace

void tst_KVArchive::updateKeepsWhoMayRead_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("zip") << "out.zip";
    // 7z and arj are run as outside archivers; zip is made with no program set.
    QTest::newRow("7z") << "out.7z";
    QTest::newRow("arj") << "out.arj";
}

// Adding to an archive puts a new file in its place: it keeps the old one's permissions and group,
// and is open to nobody else while it is made.
void tst_KVArchive::updateKeepsWhoMayRead()
{
    QFETCH(QString, archive);
    // The part after the last dot, for example "zip" from "out.zip", picks the archiver.
    const QString kind = archive.section(u'.', -1);
    QString program;
    if (kind != QLatin1String("zip")) {
        const QString tool = QStandardPaths::findExecutable(kind == QLatin1String("7z") ? "7z" : "arj");
        if (tool.isEmpty()) QSKIP("the archiver is not installed");
        // The archiver as it is started: what its umask lets through is noted first.
        program =
            fakeArchiver(FDir->path() + QStringLiteral("/archiver"),
                         QStringLiteral("umask >> '%1/umask'\nexec '%2' \"$@\"\n").arg(FDir->path(), tool));
    }
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/two.txt"), "2");
    const QString path = FDir->path() + u'/' + archive;
    QStringList madeMeanwhile;
    // Each call makes a fresh TKVArchive, so the second call updates the archive the first one
    // made.
    const auto add = [&](const QString &Name) {
        TKVArchive arc;
        arc.FExternalProgram = program;
        arc.SetFileName(path);
        arc.FFileList = QStringList{src + u'/' + Name};
        // While the add is running, every hidden file in FDir starting with ".kv-" has its
        // permission bits noted in octal.
        arc.OnProgress = [&](void *, TKVProgressState, const QString &, quint64) {
            for (const QFileInfo &f : QDir(FDir->path()).entryInfoList(QDir::Files | QDir::Hidden))
                if (f.fileName().startsWith(QLatin1String(".kv-")))
                    madeMeanwhile << QString::number(StatOf(f.filePath()).st_mode & 0777, 8);
        };
        return arc.Add();
    };
    QVERIFY(add(QStringLiteral("one.txt")));
    // A new archive is made as any new file is.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new zip gets 0666 with the umask taken away, for example 0644 under umask 022.
    if (kind == QLatin1String("zip")) QCOMPARE(StatOf(path).st_mode & 0777, 0666 & ~mask);

    // When no givable group exists, the group part of the check is skipped and only the mode is
    // checked.
    const gid_t group = GivableGroup();
    if (group) QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(-1), group), 0);
    // Mode 0640 lets the group read the old archive, so the new one must let the same group read
    // it too.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    madeMeanwhile.clear();
    // The umask log is cleared, so only the archiver run during the update is read afterwards.
    QFile::remove(FDir->path() + QStringLiteral("/umask"));
    QVERIFY(add(QStringLiteral("two.txt")));
    QVERIFY(FShown.isEmpty());
    const struct stat after = StatOf(path);
    // All of 07777 is compared, so no setuid, setgid or sticky bit may be added, and the result
    // must be exactly 640.
    QCOMPARE(QString::number(after.st_mode & 07777, 8), QStringLiteral("640"));
    if (group) QCOMPARE(after.st_gid, group);
    // Every temporary file seen while the update ran was owner-only, mode 600.
    for (const QString &mode : std::as_const(madeMeanwhile))
        QCOMPARE(mode, QStringLiteral("600"));
    if (kind == QLatin1String("zip")) {
        // For zip, at least one temporary file must have been seen, so the loop above did check
        // something.
        QVERIFY(!madeMeanwhile.isEmpty());
    } else {
        // The outside archiver started with umask 0077, so whatever it wrote was open to the owner
        // only.
        QCOMPARE(KVReadTestFile(FDir->path() + QStringLiteral("/umask")).trimmed(), QByteArray("0077"));
    }
    TKVArkLib lib;
    // TKVArkLib reads the new archive and must find both the old entry and the added one.
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    QStringList files;
    for (int i = 0; i < lib.GetFileItemCount(); ++i)
        files << lib.GetFileItem(i).Path;
    files.sort();
    QCOMPARE(files, QStringList({"one.txt", "two.txt"}));
}

// A user who may not give the new archive the old one's group: its members then read no more of it
// than everyone else may.
void tst_KVArchive::updateWithAGroupNotOurs()
{
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/two.txt"), "2");
    const QString path = FDir->path() + QStringLiteral("/out.zip");
    {
        TKVArchive arc;
        arc.SetFileName(path);
        arc.FFileList = QStringList{src + QStringLiteral("/one.txt")};
        // The first archive is made by the test's own user, before any ownership is changed.
        QVERIFY(arc.Add());
    }
    // Only root can hand the files to another user, so the test is skipped for anyone else.
    if (::geteuid() != 0) QSKIP("needs root to hand the archive to another user");
    QCOMPARE(::chmod(QFile::encodeName(FDir->path()).constData(), 0755), 0);
    // KVNobodyCannotReach returns a reason when the other user cannot reach FDir; the test is then
    // skipped with that reason.
    const QString unreachable = KVNobodyCannotReach({FDir->path()});
    if (!unreachable.isEmpty()) QSKIP(qPrintable(unreachable));
    // The folder and its files belong to that user; the archive's group is root's, the owner's only.
    for (const QString &p : {FDir->path(), src, src + QStringLiteral("/two.txt"), path})
        QCOMPARE(::chown(QFile::encodeName(p).constData(), kKVTestNobody, kKVTestNobody), 0);
    // The archive is put in group 0, a group the other user cannot give a file, and mode 0640 lets
    // that group read it.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(-1), 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // addToArchive runs as the other user, with the records folder inside FDir, and answers with
    // the bits described there.
    const int added = KVRunAsNobody(
        "addToArchive", {QFile::encodeName(FDir->path() + QStringLiteral("/records")),
                         QFile::encodeName(path), QFile::encodeName(src + QStringLiteral("/two.txt"))});
    // Only the failure bit is checked; whether the user was told is not part of this test.
    QCOMPARE(added & 1, 0);
    const struct stat after = StatOf(path);
    // The new archive takes the other user's group, so the group read bit is dropped and 600
    // remains; the old group's members read no more than everyone else, who read nothing.
    QCOMPARE(after.st_gid, gid_t(kKVTestNobody));
    QCOMPARE(QString::number(after.st_mode & 07777, 8), QStringLiteral("600"));
}

namespace {
// The extended attribute under which Linux keeps a file's access list.
const char AccessListName[] = "system.posix_acl_access";

// One entry of an access list: its kind, what it lets do (4 read, 2 write, 1 search) and whom.
struct TAclEntry
{
    // These tag values are written into each entry as they are; AccessList does not check them.
    enum : quint16 { UserObj = 1, User = 2, GroupObj = 4, Group = 8, Mask = 0x10, Other = 0x20 };
    quint16 Tag;
    quint16 Perm;
    // This Id is used for entries that name nobody in particular, such as the owner, the owning
    // group, the mask and others.
    quint32 Id = 0xFFFFFFFF;
};

// An access list as the system stores it, the entries given in its order.
QByteArray AccessList(std::initializer_list<TAclEntry> Entries)
{
    QByteArray blob;
    // Each value is written little-endian, in the given number of bytes.
    const auto put = [&blob](quint64 Value, int Bytes) {
        for (int i = 0; i < Bytes; ++i)
            blob.append(char((Value >> (8 * i)) & 0xFF));
    };
    // A four-byte header comes first, then eight bytes per entry: tag, permissions and id. For
    // example, {UserObj, 6} becomes 01 00 06 00 FF FF FF FF.
    put(2, 4);
    for (const TAclEntry &e : Entries) {
        put(e.Tag, 2);
        put(e.Perm, 2);
        put(e.Id, 4);
    }
    return blob;
}

// u::rw-,g::---,g:4242:r--,m::r--,o::--- (bits 640): the archive's own group may not read it.
QByteArray NamedGroupList()
{
    // Group 4242 may read while the owning group may not, and the mask of r-- lets that read
    // through.
    return AccessList({{TAclEntry::UserObj, 6},
                       {TAclEntry::GroupObj, 0},
                       {TAclEntry::Group, 4, 4242},
                       {TAclEntry::Mask, 4},
                       {TAclEntry::Other, 0}});
}

// The access list of Path; empty when it has none.
QByteArray AccessListOf(const QString &Path)
{
    // Lists of up to 4096 bytes are read; a longer or missing list makes getxattr fail.
    QByteArray blob(4096, 0);
    const ssize_t n =
        ::getxattr(QFile::encodeName(Path).constData(), AccessListName, blob.data(), size_t(blob.size()));
    // A failed getxattr returns -1, which resizes the buffer to empty, the same as a file without
    // a list.
    blob.resize(qMax<ssize_t>(n, 0));
    return blob;
}

// The attribute name can be changed, so a folder's default list can be set with the same encoding.
bool SetAccessList(const QString &Path, const QByteArray &List, const char *Name = AccessListName)
{
    return ::setxattr(QFile::encodeName(Path).constData(), Name, List.constData(), size_t(List.size()), 0) ==
           0;
}
} // namespace

void tst_KVArchive::updateKeepsTheAccessList_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QByteArray>("list"); // the old archive's; empty: none, in a folder that gives one
    QTest::addColumn<int>("mode");
    // u::rw-,u:4243:---,g::r--,m::r--,o::r-- (bits 644): one user may not read what all others may.
    const QByteArray userShutOut = AccessList({{TAclEntry::UserObj, 6},
                                               {TAclEntry::User, 0, 4243},
                                               {TAclEntry::GroupObj, 4},
                                               {TAclEntry::Mask, 4},
                                               {TAclEntry::Other, 4}});
    for (const char *archive : {"out.zip", "out.7z"}) {
        // "out.zip" and "out.7z" give "zip" and "7z" for the row names.
        const QByteArray kind = QByteArray(archive).mid(4);
        // With bits 640 and a named group allowed to read, the owning group itself may not read.
        QTest::addRow("%s, a named group", kind.constData()) << archive << NamedGroupList() << 0640;
        QTest::addRow("%s, a user shut out", kind.constData()) << archive << userShutOut << 0644;
        // The old archive has no list of its own here; the folder gets a default list instead.
        QTest::addRow("%s, none", kind.constData()) << archive << QByteArray() << 0640;
    }
}

// The archive made in the place of the old one takes its access list along: those it shut out
// stay shut out. One without a list gets none, whatever the folder gives new files.
void tst_KVArchive::updateKeepsTheAccessList()
{
    QFETCH(QString, archive);
    QFETCH(QByteArray, list);
    QFETCH(int, mode);
    QString program;
    if (archive.endsWith(QLatin1String(".7z"))) {
        // 7z runs as the outside archiver; zip leaves the program empty.
        program = QStandardPaths::findExecutable(QStringLiteral("7z"));
        if (program.isEmpty()) QSKIP("7z is not installed");
    }
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/two.txt"), "2");
    const QString folder = FDir->path() + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u'/' + archive;
    const auto add = [&](const QString &Name) {
        TKVArchive arc;
        arc.FExternalProgram = program;
        arc.SetFileName(path);
        arc.FFileList = QStringList{src + u'/' + Name};
        return arc.Add();
    };
    QVERIFY(add(QStringLiteral("one.txt")));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    // When the row has no list, the folder gets NamedGroupList as its default, which new files
    // there would inherit. Otherwise the archive gets the row's list.
    const bool set = list.isEmpty() ? SetAccessList(folder, NamedGroupList(), "system.posix_acl_default")
                                    : SetAccessList(path, list);
    // The test is skipped only when the file system has no access lists; any other failure fails
    // the test.
    if (!set && errno == EOPNOTSUPP) QSKIP("the file system here keeps no access lists");
    QVERIFY(set);
    // Setting the list must leave the mode bits the same as the row's mode.
    QCOMPARE(int(StatOf(path).st_mode & 0777), mode);

    QVERIFY(add(QStringLiteral("two.txt")));
    QVERIFY(FShown.isEmpty());
    // The new archive carries exactly the old list. An empty list stays empty even though the
    // folder's default would give new files one.
    QCOMPARE(AccessListOf(path), list);
    // The full mode, special bits included, must match the old archive's.
    QCOMPARE(QString::number(StatOf(path).st_mode & 07777, 8), QString::number(mode, 8));
    TKVArkLib lib;
    QVERIFY2(lib.Open(path), qPrintable(lib.GetLastErrorText()));
    // Both the first and the added file must be in the updated archive.
    QCOMPARE(lib.GetFileItemCount(), 2);
}

// A user who may not give the new archive the old one's group cannot carry its access list over
// either: only the owner may use the new archive, and the user is told.
void tst_KVArchive::accessListNotCarriedLeavesTheOwnerOnly()
{
    const QString src = FDir->path() + QStringLiteral("/work");
    KVWriteTestFile(src + QStringLiteral("/one.txt"), "1");
    KVWriteTestFile(src + QStringLiteral("/two.txt"), "2");
    const QString path = FDir->path() + QStringLiteral("/out.zip");
    {
        TKVArchive arc;
        arc.SetFileName(path);
        arc.FFileList = QStringList{src + QStringLiteral("/one.txt")};
        QVERIFY(arc.Add());
    }
    // Only root can hand the files to another user, so the test is skipped for anyone else.
    if (::geteuid() != 0) QSKIP("needs root to hand the archive to another user");
    QCOMPARE(::chmod(QFile::encodeName(FDir->path()).constData(), 0755), 0);
    const QString unreachable = KVNobodyCannotReach({FDir->path()});
    if (!unreachable.isEmpty()) QSKIP(qPrintable(unreachable));
    // The folder, the source and the archive all belong to the other user, so it may replace the
    // archive.
    for (const QString &p : {FDir->path(), src, src + QStringLiteral("/two.txt"), path})
        QCOMPARE(::chown(QFile::encodeName(p).constData(), kKVTestNobody, kKVTestNobody), 0);
    // u::rw-,g::r--,g:4242:r--,m::r--,o::--- in root's group.
    QCOMPARE(::chown(QFile::encodeName(path).constData(), uid_t(-1), 0), 0);
    // Root's group and group 4242 may read, through a mask of r--, while others may not.
    const QByteArray list = AccessList({{TAclEntry::UserObj, 6},
                                        {TAclEntry::GroupObj, 4},
                                        {TAclEntry::Group, 4, 4242},
                                        {TAclEntry::Mask, 4},
                                        {TAclEntry::Other, 0}});
    // The test is skipped only when the file system keeps no access lists. Reading the list back
    // checks that it really was set.
    if (!SetAccessList(path, list) && errno == EOPNOTSUPP)
        QSKIP("the file system here keeps no access lists");
    QCOMPARE(AccessListOf(path), list);
    // addToArchive runs as the other user, with the records folder inside FDir.
    const int result = KVRunAsNobody(
        "addToArchive", {QFile::encodeName(FDir->path() + QStringLiteral("/records")),
                         QFile::encodeName(path), QFile::encodeName(src + QStringLiteral("/two.txt"))});
    // The answer 0 means the add succeeded and exactly one message named the archive.
    QCOMPARE(result, 0);
    const struct stat after = StatOf(path);
    // The new archive has the other user's group, mode 600 and no access list, so only its owner
    // may use it.
    QCOMPARE(after.st_gid, gid_t(kKVTestNobody));
    QCOMPARE(QString::number(after.st_mode & 07777, 8), QStringLiteral("600"));
    QVERIFY(AccessListOf(path).isEmpty());
}

// arj stores folders (empty ones too) and links as they are, and "arj x" brings them back.
void tst_KVArchive::arjKeepsEmptyFoldersAndLinks()
{
    const QString arj = QStandardPaths::findExecutable(QStringLiteral("arj"));
    if (arj.isEmpty()) QSKIP("arj is not installed");
    const QString base = FDir->path() + QStringLiteral("/base");
    KVWriteTestFile(base + QStringLiteral("/d/f.txt"), "f");
    KVWriteTestFile(base + QStringLiteral("/d/sub/g"), "g");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/d/empty")));
    // Both links are relative: one points at a file and one at a folder.
    QVERIFY(QFile::link(QStringLiteral("f.txt"), base + QStringLiteral("/d/link")));
    QVERIFY(QFile::link(QStringLiteral("sub"), base + QStringLiteral("/d/folder link")));
    const QString path = FDir->path() + QStringLiteral("/made.arj");
    TKVArchive arc;
    arc.FExternalProgram = arj;
    arc.SetFileName(path);
    arc.SetAddOption(::aoIncludeSubfolders, true);
    // Only the folder "d" is chosen, with subfolders included, so "d/" is the top of every stored
    // name.
    arc.FFileList = QStringList{base + QStringLiteral("/d")};
    QVERIFY(arc.Add());
    QVERIFY(FShown.isEmpty());
    const QString out = FDir->path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    // The real arj extracts into out/, with -y answering yes to its questions.
    QVERIFY(RunTool(arj, {QStringLiteral("x"), QStringLiteral("-y"), path, out + u'/'}));
    // The tree includes the empty folder and both links.
    QCOMPARE(TreeOf(out),
             QStringList({"d/", "d/empty/", "d/f.txt", "d/folder link", "d/link", "d/sub/", "d/sub/g"}));
    // symLinkTarget resolves the relative link against its own folder, giving the absolute path of
    // the extracted file.
    QCOMPARE(QFileInfo(out + QStringLiteral("/d/link")).symLinkTarget(), out + QStringLiteral("/d/f.txt"));
    QCOMPARE(QFileInfo(out + QStringLiteral("/d/folder link")).symLinkTarget(),
             out + QStringLiteral("/d/sub"));
    QCOMPARE(KVReadTestFile(out + QStringLiteral("/d/sub/g")), QByteArray("g"));
}

void tst_KVArchive::whatCannotBeStoredIsRefused_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("kind"); // of an entry in the chosen folder
    // This is the error expected from Add and from GetLastError, or 0 when the folder is added
    // without one.
    QTest::addColumn<int>("error");    // 0: added
    // clang-format off
    QTest::newRow("zip, socket")      << "x.zip" << "socket" << int(KVArk::aeCannotStore);
    QTest::newRow("zip, pipe")        << "x.zip" << "pipe"   << int(KVArk::aeCannotStore);
    QTest::newRow("zip, link")        << "x.zip" << "link"   << 0;
    // "gone" adds a chosen path that does not exist, which must end in aeCannotReadFile and not in
    // aeCannotStore.
    QTest::newRow("zip, chosen gone") << "x.zip" << "gone"   << int(KVArk::aeCannotReadFile);
    QTest::newRow("arj, socket")      << "x.arj" << "socket" << int(KVArk::aeCannotStore);
    QTest::newRow("arj, pipe")        << "x.arj" << "pipe"   << 0;
    QTest::newRow("arj, chosen gone") << "x.arj" << "gone"   << int(KVArk::aeCannotReadFile);
    QTest::newRow("rar, pipe")        << "x.rar" << "pipe"   << int(KVArk::aeCannotStore);
    QTest::newRow("rar, link")        << "x.rar" << "link"   << 0;
    QTest::newRow("alz, link")        << "x.alz" << "link"   << int(KVArk::aeCannotStore);
    QTest::newRow("7z, socket")       << "x.7z"  << "socket" << 0;
    // clang-format on
}

void tst_KVArchive::whatCannotBeStoredIsRefused()
{
    QFETCH(QString, archive);
    QFETCH(QString, kind);
    QFETCH(int, error);
    // A stand-in archiver that only notes it ran and writes an archive.
    const QString started = FDir->path() + QStringLiteral("/started");
    // The script marks that it ran by touching "started" and writes the archive, so a successful
    // row finds the archive in place.
    const QString fake = fakeArchiver(
        FDir->path() + QStringLiteral("/fake"),
        QStringLiteral("touch '%1'\necho made > '%2'\n").arg(started, FDir->path() + u'/' + archive));
    const QString src = FDir->path() + QStringLiteral("/s");
    KVWriteTestFile(src + QStringLiteral("/d/plain.txt"), "p");
    const QString entry = src + QStringLiteral("/d/entry");
    // The socket goes through makeSocket, so a deep temporary folder cannot make the name too long
    // to bind.
    if (kind == "socket") QVERIFY(makeSocket(entry));
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0644), 0);
    // The link is relative and points at plain.txt in the same folder.
    if (kind == "link") QVERIFY(QFile::link(QStringLiteral("plain.txt"), entry));
    TKVArchive arc;
    arc.FExternalProgram = fake;
    arc.SetFileName(FDir->path() + u'/' + archive);
    arc.SetAddOption(::aoIncludeSubfolders, true);
    arc.FFileList = QStringList{src + QStringLiteral("/d")};
    // "gone.txt" is added to the chosen items but never created.
    if (kind == "gone") arc.FFileList << src + QStringLiteral("/gone.txt");
    // Add succeeds exactly when the row expects no error.
    QCOMPARE(arc.Add(), error == 0);
    QCOMPARE(arc.GetLastError(), error);
    // Refused before anything starts or is written, and said once, naming the entry.
    QCOMPARE(QFileInfo::exists(FDir->path() + u'/' + archive), error == 0);
    // For every format except zip, "started" must exist only when the add went through, so the
    // script never ran on a refusal.
    if (!archive.endsWith(QLatin1String(".zip"))) QCOMPARE(QFileInfo::exists(started), error == 0);
    QCOMPARE(FShown.size(), error == 0 ? 0 : 1);
    // The single message names "gone.txt" or the full path of the entry that cannot be stored.
    if (error)
        QVERIFY2(FShown.first().contains(kind == "gone" ? QStringLiteral("gone.txt") : entry),
                 qPrintable(FShown.first()));
}

// The tests run without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(tst_KVArchive)
#include "tst_KVArchive.moc"
