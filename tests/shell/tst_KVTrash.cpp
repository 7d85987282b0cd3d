// The user's trash folders: both freedesktop forms on mounts, only real folders of the user; what
// is sent there and how its record names it; nothing a Trash holds is ever sent into one.

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTrash.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestGuard.h"
#include "support/KVTestMounts.h"
#include "support/KVTestNobody.h"
#include "support/KVTestWait.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pruvoShell;

namespace {

// The desktop's data folder is Folder for as long as Guard lives.
void keepDataHome(TKVRestoreGuard &Guard, const QString &Folder)
{
    Guard.Keep([] { return qgetenv("XDG_DATA_HOME"); },
               [](const QByteArray &Old) {
                   if (Old.isNull())
                       qunsetenv("XDG_DATA_HOME");
                   else
                       qputenv("XDG_DATA_HOME", Old);
               });
    qputenv("XDG_DATA_HOME", QFile::encodeName(Folder));
}

// Sends the file given to the Trash; answers the code that gives.
KV_TEST_WORK(moveToTrash)
{
    return QByteArray::number(KVMoveToTrash(QFile::decodeName(Args.value(0))));
}

// Every entry below Top with what it holds, hidden ones included, links not followed.
QStringList treeOf(const QString &Top)
{
    QStringList entries;
    QDirIterator it(Top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        entries << path.mid(Top.size()) + (info.isSymLink() ? QStringLiteral(" -> link")
                                           : info.isDir()   ? QStringLiteral("/")
                                                            : QStringLiteral(" ") + KVReadTestFile(path));
    }
    entries.sort();
    return entries;
}

QByteArray pathLine(const QString &InfoFile)
{
    for (const QByteArray &line : KVReadTestFile(InfoFile).split('\n'))
        if (line.startsWith("Path=")) return line.mid(5);
    return QByteArray();
}

// A drive the test may mount and unmount: a small ext2 image (which the desktop's own Trash uses
// too, unlike a tmpfs), or a tmpfs; unmounted when Guard ends. Empty, or the reason it cannot be had.
QString mountDrive(TKVRestoreGuard &Guard, const QString &Image, const QString &Target, bool Tmpfs)
{
    QString why;
    if (::geteuid() != 0) return QStringLiteral("mounting a drive needs root");
    QDir().mkpath(Target);
    Guard.Add([Target] { KVUnmount(Target); });
    if (Tmpfs) return KVMountTmpfs(Target, &why) ? QString() : why;
    if (!QFile::exists(Image)) {
        if (!KVWriteTestFile(Image, QByteArray(4 << 20, '\0')))
            return QStringLiteral("no room for the image");
        if (QProcess::execute(QStringLiteral("mkfs.ext2"), {"-q", "-F", Image}) != 0)
            return QStringLiteral("mkfs.ext2 is missing or failed");
    }
    return KVMountLoopImage(Image, Target, QStringLiteral("ext2"), QString(), &why) ? QString() : why;
}

// What trash-list (a Trash program of its own) lists: "date time place" lines; empty, with Why,
// when it is not installed.
QStringList trashList(QString *Why)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty()) {
        *Why = QStringLiteral("trash-list (Debian package trash-cli) is not installed: what a peer reads "
                              "back is not checked");
        return {};
    }
    QProcess list;
    list.start(QStringLiteral("trash-list"), QStringList());
    if (!KVWaitForProcess(list)) list.kill();
    QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

} // namespace

class tst_KVTrash : public QObject
{
    Q_OBJECT
private slots:
    void foldersOfTheUser();
    void fullStickIsToldFull_data();
    void fullStickIsToldFull();
    void contents();
    void linkedTrashIsLeftAlone();
    void homeTrashMadeWhenMissing();
    void nothingInATrashGoesIntoOne_data();
    void nothingInATrashGoesIntoOne();
    void recordGoesWithItsItem();
    void recordsGoWithTheItemsOfFiles_data();
    void recordsGoWithTheItemsOfFiles();
    void driveRecordsPathBelowItsTop_data();
    void driveRecordsPathBelowItsTop();
    void deepItemOnADriveKeepsItsPlace_data();
    void deepItemOnADriveKeepsItsPlace();
    void passingThroughIsEnoughOnTheWayUp();
    void readOnlyDriveSaysSo_data();
    void readOnlyDriveSaysSo();
};

void tst_KVTrash::foldersOfTheUser()
{
    QTemporaryDir data, mountA, mountB, mountC, outside;
    const uid_t me = ::getuid();
    const QString uid = QString::number(me);
    QVERIFY(QDir().mkpath(data.filePath("Trash/files")));
    // A: the shared sticky form and the own form.
    QVERIFY(QDir().mkpath(mountA.filePath(".Trash/" + uid)));
    ::chmod(QFile::encodeName(mountA.filePath(".Trash")).constData(), 01777);
    QVERIFY(QDir().mkpath(mountA.filePath(".Trash-" + uid)));
    // B: a shared folder without the sticky bit does not count; a link in place of the own folder neither.
    QVERIFY(QDir().mkpath(mountB.filePath(".Trash/" + uid)));
    ::chmod(QFile::encodeName(mountB.filePath(".Trash")).constData(), 0777);
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(),
                       QFile::encodeName(mountB.filePath(".Trash-" + uid)).constData()),
             0);
    // C: nothing.
    const QStringList folders =
        KVUserTrashFolders(data.path(), {mountA.path(), mountB.path(), mountC.path(), mountA.path()}, me);
    QCOMPARE(folders, (QStringList{data.filePath("Trash"), mountA.filePath(".Trash/" + uid),
                                   mountA.filePath(".Trash-" + uid)}));
    // Someone else's folder of the right name is not the user's.
    if (::geteuid() == 0) {
        QVERIFY(QDir().mkpath(mountC.filePath(".Trash-" + uid)));
        QCOMPARE(::chown(QFile::encodeName(mountC.filePath(".Trash-" + uid)).constData(), me + 1, 0), 0);
        QVERIFY(KVUserTrashFolders(QString(), {mountC.path()}, me).isEmpty());
    }
}

void tst_KVTrash::contents()
{
    QTemporaryDir a, b;
    QVERIFY(QDir().mkpath(a.filePath("files")));
    QVERIFY(QDir().mkpath(a.filePath("info")));
    KVWriteTestFile(a.filePath("directorysizes"), "1 2 x\n");
    QVERIFY(QDir().mkpath(b.filePath("info")));
    QCOMPARE(KVTrashContents({a.path(), b.path()}),
             (QStringList{a.filePath("files"), a.filePath("info"), a.filePath("directorysizes"),
                          b.filePath("info")}));
}

// A trash folder that is a link, and a "files" that is a link, lead elsewhere: never emptied.
void tst_KVTrash::linkedTrashIsLeftAlone()
{
    QTemporaryDir root;
    const QString data = root.filePath("data");
    const QString mount = root.filePath("mnt");
    const QString other = root.filePath("other");
    QVERIFY(QDir().mkpath(data + "/Trash/files") && QDir().mkpath(data + "/Trash/info"));
    const QString mountTrash = mount + QStringLiteral("/.Trash-%1").arg(::getuid());
    QVERIFY(QDir().mkpath(mountTrash + "/files"));
    QVERIFY(QDir().mkpath(other + "/files"));
    QVERIFY(QDir().mkpath(root.filePath("linked")));
    QVERIFY(QFile::link(other, root.filePath("linked") + QStringLiteral("/.Trash-%1").arg(::getuid())));
    QVERIFY(QFile::link(other + "/files", mountTrash + "/info"));

    const QStringList trash =
        KVUserTrashFolders(data, {mount, root.filePath("linked"), root.filePath("nothing here")}, ::getuid());
    QCOMPARE(trash, (QStringList{data + "/Trash", mountTrash}));
    QCOMPARE(KVTrashContents(trash),
             (QStringList{data + "/Trash/files", data + "/Trash/info", mountTrash + "/files"}));
    QCOMPARE(KVUserTrashFolders(QString(), {}, ::getuid()), QStringList());
}

// The home trash is made as trashing makes it; nothing is made through a link in its place.
void tst_KVTrash::homeTrashMadeWhenMissing()
{
    QTemporaryDir root;
    const QString data = root.filePath("home/.local/share");
    QCOMPARE(KVMakeHomeTrash(data, ::getuid()), data + "/Trash/files");
    for (const QString &folder : {data, data + "/Trash", data + "/Trash/files", data + "/Trash/info"}) {
        struct stat st = {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY2(S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700, qPrintable(folder));
    }
    // Made once: a second call finds it.
    QCOMPARE(KVMakeHomeTrash(data, ::getuid()), data + "/Trash/files");

    const QString linked = root.filePath("linked");
    QVERIFY(QDir().mkpath(linked) && QDir().mkpath(root.filePath("elsewhere")));
    QVERIFY(QFile::link(root.filePath("elsewhere"), linked + "/Trash"));
    QCOMPARE(KVMakeHomeTrash(linked, ::getuid()), QString());
    QVERIFY(QDir(root.filePath("elsewhere")).isEmpty());
}

void tst_KVTrash::nothingInATrashGoesIntoOne_data()
{
    QTest::addColumn<QString>("entry"); // below the test's folder; "drive/" ones on a drive of their own
    QTest::addColumn<int>("place");     // TKVTrashPlace

    const auto row = [](const char *Name, const QString &Entry, TKVTrashPlace Place) {
        QTest::newRow(Name) << Entry << int(Place);
    };
    const QString own = QStringLiteral("drive/.Trash-%1").arg(::getuid());
    row("home trash", "data/Trash", TKVTrashPlace::TrashFolder);
    row("its files", "data/Trash/files", TKVTrashPlace::TrashFolder);
    row("its info", "data/Trash/info", TKVTrashPlace::TrashFolder);
    row("an item", "data/Trash/files/old.txt", TKVTrashPlace::Item);
    row("a folder item", "data/Trash/files/old", TKVTrashPlace::Item);
    row("below an item", "data/Trash/files/old/inner.txt", TKVTrashPlace::Inside);
    row("a record", "data/Trash/info/old.txt.trashinfo", TKVTrashPlace::Inside);
    row("the size cache", "data/Trash/directorysizes", TKVTrashPlace::Inside);
    row("an item through a link to files", "view/old.txt", TKVTrashPlace::Item);
    row("files through a link to the Trash", "trash/files", TKVTrashPlace::TrashFolder);
    row("a drive's own Trash", own, TKVTrashPlace::TrashFolder);
    row("an item of a drive's own Trash", own + "/files/gone.txt", TKVTrashPlace::Item);
    row("the Trash's files bound elsewhere", "bound", TKVTrashPlace::TrashFolder);
    row("an item of files bound elsewhere", "bound/old.txt", TKVTrashPlace::Item);
    row("a drive's Trash files bound elsewhere", "drive-bound", TKVTrashPlace::TrashFolder);
    row("an item of a drive's files bound elsewhere", "drive-bound/gone.txt", TKVTrashPlace::Item);
    row("the drive's shared Trash", "drive/.Trash", TKVTrashPlace::TrashFolder);
    row("in another user's Trash there", "drive/.Trash/4242/files/theirs.txt", TKVTrashPlace::Inside);
    // Outside, and sent as ever.
    row("beside the home trash", "data/notes.txt", TKVTrashPlace::Outside);
    row("a folder named Trash elsewhere", "docs/Trash", TKVTrashPlace::Outside);
    row("a file named files elsewhere", "docs/Trash/files", TKVTrashPlace::Outside);
    row("on the drive", "drive/mine.txt", TKVTrashPlace::Outside);
}

// The Trash command on the Trash, on its folders or on what it holds, in the home trash or a
// drive's: nothing moves, no record is made, and the Trash holds what it held. Elsewhere, entries
// go as ever.
void tst_KVTrash::nothingInATrashGoesIntoOne()
{
    QFETCH(QString, entry);
    QFETCH(int, place);
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    const QString data = root.filePath("data");
    KVWriteTestFile(data + "/Trash/files/old.txt", "old");
    KVWriteTestFile(data + "/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/docs/old.txt\n");
    KVWriteTestFile(data + "/Trash/files/old/inner.txt", "inner");
    KVWriteTestFile(data + "/Trash/info/old.trashinfo", "[Trash Info]\nPath=/docs/old\n");
    KVWriteTestFile(data + "/Trash/directorysizes", "5 1 old\n");
    KVWriteTestFile(data + "/notes.txt", "notes");
    KVWriteTestFile(root.filePath("docs/Trash/files"), "not a Trash");
    QVERIFY(QFile::link(data + "/Trash/files", root.filePath("view")));
    QVERIFY(QFile::link(data + "/Trash", root.filePath("trash")));
    const QString own = root.filePath(QStringLiteral("drive/.Trash-%1").arg(::getuid()));
    if (entry.startsWith("drive")) {
        if (const QString why = mountDrive(guard, QString(), root.filePath("drive"), true); !why.isEmpty())
            QSKIP(qPrintable(why));
        KVWriteTestFile(own + "/files/gone.txt", "gone");
        KVWriteTestFile(own + "/info/gone.txt.trashinfo", "[Trash Info]\nPath=gone.txt\n");
        KVWriteTestFile(root.filePath("drive/.Trash/4242/files/theirs.txt"), "theirs");
        QCOMPARE(::chmod(QFile::encodeName(root.filePath("drive/.Trash")).constData(), 01777), 0);
        KVWriteTestFile(root.filePath("drive/mine.txt"), "mine");
    }
    if (entry.startsWith("bound")) {
        QString why;
        QVERIFY(QDir().mkpath(root.filePath("bound")));
        if (!KVBindMount(data + "/Trash/files", root.filePath("bound"), &why)) QSKIP(qPrintable(why));
        guard.Add([&root] { KVUnmount(root.filePath("bound")); });
    }
    if (entry.startsWith("drive-bound")) {
        // Only the drive's Trash files bound elsewhere lead there: no ".." climbs to the drive.
        QString why;
        QVERIFY(QDir().mkpath(root.filePath("drive-bound")));
        if (!KVBindMount(own + "/files", root.filePath("drive-bound"), &why)) QSKIP(qPrintable(why));
        guard.Add([&root] { KVUnmount(root.filePath("drive-bound")); });
        // The mount table kept follows the namespace it was first read in, not the test's own.
        InvalidateMountTable();
        bool files = false;
        QCOMPARE(KVTrashPlaceOfFolder(root.filePath("drive-bound"), &files), TKVTrashPlace::TrashFolder);
        QVERIFY(files);
    }
    const QString path = root.filePath(entry);
    const QStringList before = treeOf(root.path());

    QCOMPARE(int(KVTrashPlace(path)), place);
    // The selection's quick look leaves a mount on an entry of a folder outside every Trash to the
    // job, which looks at each folder it is given.
    if (!entry.endsWith("bound")) QCOMPARE(int(KVTrashPlaces({path}).front()), place);
    const quint32 result = KVMoveToTrash(path);
    if (place == int(TKVTrashPlace::Outside)) {
        QCOMPARE(result, KVError::Success);
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QCOMPARE(result, KVError::NotSupported);
    QCOMPARE(treeOf(root.path()), before);
}

// An item that leaves a Trash's files takes its record along, and only then; a folder named
// "files" that is no Trash's keeps what lies beside it.
void tst_KVTrash::recordGoesWithItsItem()
{
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    const QString trash = root.filePath("data/Trash");
    for (const char *name : {"gone.txt", "kept.txt", "moved"}) {
        KVWriteTestFile(trash + "/files/" + name, "x");
        KVWriteTestFile(trash + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
    }
    KVWriteTestFile(root.filePath("elsewhere/files/a"), "a");
    KVWriteTestFile(root.filePath("elsewhere/info/a.trashinfo"), "not a record");
    QVERIFY(QFile::link(trash + "/files", root.filePath("view")));

    QVERIFY(QFile::remove(trash + "/files/gone.txt"));
    QVERIFY(KVForgetTrashRecord(trash + "/files/gone.txt"));
    QVERIFY(!KVForgetTrashRecord(trash + "/files/kept.txt"));
    // Named through a link to the Trash's files.
    QVERIFY(QFile::remove(trash + "/files/moved"));
    QVERIFY(KVForgetTrashRecord(root.filePath("view/moved")));
    QVERIFY(QFile::remove(root.filePath("elsewhere/files/a")));
    QVERIFY(!KVForgetTrashRecord(root.filePath("elsewhere/files/a")));

    QCOMPARE(QDir(trash + "/info").entryList(QDir::Files), QStringList{"kept.txt.trashinfo"});
    QVERIFY(QFileInfo::exists(root.filePath("elsewhere/info/a.trashinfo")));

    // The Trash's files bound on a folder of another name: its items are still the Trash's.
    QString why;
    QVERIFY(QDir().mkpath(root.filePath("bound")));
    if (!KVBindMount(trash + "/files", root.filePath("bound"), &why)) QSKIP(qPrintable(why));
    guard.Add([&root] { KVUnmount(root.filePath("bound")); });
    QVERIFY(QFile::remove(root.filePath("bound/kept.txt")));
    QVERIFY(KVForgetTrashRecord(root.filePath("bound/kept.txt")));
    QCOMPARE(QDir(trash + "/info").entryList(QDir::Files), QStringList());

    // A drive's Trash files bound elsewhere: the record lies in the drive's Trash, which no ".."
    // from the bound folder reaches.
    if (const QString no = mountDrive(guard, QString(), root.filePath("drive"), true); !no.isEmpty())
        QSKIP(qPrintable(no));
    const QString own = root.filePath(QStringLiteral("drive/.Trash-%1").arg(::getuid()));
    KVWriteTestFile(own + "/files/out.txt", "x");
    KVWriteTestFile(own + "/info/out.txt.trashinfo", "[Trash Info]\nPath=out.txt\n");
    QVERIFY(QDir().mkpath(root.filePath("drive-bound")));
    if (!KVBindMount(own + "/files", root.filePath("drive-bound"), &why)) QSKIP(qPrintable(why));
    guard.Add([&root] { KVUnmount(root.filePath("drive-bound")); });
    InvalidateMountTable();
    QVERIFY(QFile::remove(root.filePath("drive-bound/out.txt")));
    QVERIFY(KVForgetTrashRecord(root.filePath("drive-bound/out.txt")));
    QCOMPARE(QDir(own + "/info").entryList(QDir::Files), QStringList());
}

void tst_KVTrash::recordsGoWithTheItemsOfFiles_data()
{
    QTest::addColumn<QString>("trash"); // below the test's folder; "drive/" ones on a drive of their own
    QTest::addColumn<QString>("named"); // the path its files are deleted by
    QTest::addColumn<QString>("files"); // what "files" is: "", "a link", "someone else's", "bound"
    QTest::addColumn<bool>("taken");

    const QString own = QStringLiteral("drive/.Trash-%1").arg(::getuid());
    const QString shared = QStringLiteral("drive/.Trash/%1").arg(::getuid());
    QTest::newRow("home trash") << "data/Trash"
                                << "data/Trash/files" << QString() << true;
    QTest::newRow("named through a link to the Trash") << "data/Trash"
                                                       << "trash/files" << QString() << true;
    QTest::newRow("a drive's own Trash") << own << own + "/files" << QString() << true;
    QTest::newRow("the user's in a drive's shared Trash") << shared << shared + "/files" << QString() << true;
    QTest::newRow("the Trash's files bound elsewhere") << "data/Trash"
                                                       << "bound"
                                                       << "bound" << true;
    QTest::newRow("a drive's files bound elsewhere") << own << "drive-bound"
                                                     << "bound" << true;
    QTest::newRow("files a link elsewhere") << "data/Trash"
                                            << "data/Trash/files"
                                            << "a link" << false;
    QTest::newRow("files someone else's") << "data/Trash"
                                          << "data/Trash/files"
                                          << "someone else's" << false;
    QTest::newRow("another user's Trash on a drive") << "drive/.Trash/4242"
                                                     << "drive/.Trash/4242/files" << QString() << false;
    QTest::newRow("a folder named files elsewhere") << "docs/Trash"
                                                    << "docs/Trash/files" << QString() << false;
}

// A Trash's files deleted for good, all but an item that could not go: the records of the items
// that went go too; the kept item's stays, and so does a record another program makes meanwhile.
// Only the user's own Trash is touched, never through a link or in someone else's folder.
void tst_KVTrash::recordsGoWithTheItemsOfFiles()
{
    QFETCH(QString, trash);
    QFETCH(QString, named);
    QFETCH(QString, files);
    QFETCH(bool, taken);
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    if (trash.startsWith("drive/")) {
        if (const QString why = mountDrive(guard, QString(), root.filePath("drive"), true); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(QDir().mkpath(root.filePath("drive/.Trash")));
        QCOMPARE(::chmod(QFile::encodeName(root.filePath("drive/.Trash")).constData(), 01777), 0);
    }
    if (files == "someone else's" && ::geteuid() != 0) QSKIP("giving a folder to another user needs root");
    const QString t = root.filePath(trash);
    QString items = t + "/files";
    if (files == "a link") {
        items = root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(t) && QFile::link(items, t + "/files"));
    }
    for (const char *name : {"a.txt", "b", "kept.txt"})
        KVWriteTestFile(t + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
    KVWriteTestFile(items + "/a.txt", "a");
    KVWriteTestFile(items + "/b/inner.txt", "inner");
    KVWriteTestFile(items + "/kept.txt", "kept");
    QVERIFY(QFile::link(root.filePath("data/Trash"), root.filePath("trash")));
    if (files == "someone else's") QCOMPARE(::chown(QFile::encodeName(items).constData(), 4242, 4242), 0);
    if (files == "bound") {
        // Deleted by the name it is bound under: no ".." leads to its Trash.
        QString why;
        QVERIFY(QDir().mkpath(root.filePath(named)));
        if (!KVBindMount(items, root.filePath(named), &why)) QSKIP(qPrintable(why));
        guard.Add([&root, named] { KVUnmount(root.filePath(named)); });
        InvalidateMountTable();
    }

    const TKVTrashFilesRecords held(root.filePath(named));
    KVWriteTestFile(t + "/info/late.txt.trashinfo", "[Trash Info]\nPath=/late.txt\n");
    QVERIFY(QFile::remove(root.filePath(named) + "/a.txt"));
    QVERIFY(QDir(root.filePath(named) + "/b").removeRecursively());
    QCOMPARE(held.ForgetGone(), taken ? 2 : 0);

    QStringList left = QDir(t + "/info").entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, taken ? QStringList({"kept.txt.trashinfo", "late.txt.trashinfo"})
                         : QStringList({"a.txt.trashinfo", "b.trashinfo", "kept.txt.trashinfo",
                                        "late.txt.trashinfo"}));
}

void tst_KVTrash::driveRecordsPathBelowItsTop_data()
{
    QTest::addColumn<bool>("shared"); // the shared, sticky ".Trash" with the user's folder in it
    QTest::newRow(".Trash-uid") << false;
    QTest::newRow(".Trash/uid") << true;
}

// A drive's own Trash names each item by its path below the drive's top, so that the drive
// mounted at another place offers it back there: trash-list, a Trash program of its own, lists it
// at the new place. The home trash keeps the absolute path.
void tst_KVTrash::driveRecordsPathBelowItsTop()
{
    QFETCH(bool, shared);
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    const QString image = root.filePath("disk.img"), first = root.filePath("first"),
                  second = root.filePath("second");
    if (const QString why = mountDrive(guard, image, first, false); !why.isEmpty()) QSKIP(qPrintable(why));
    const QString uid = QString::number(::getuid());
    if (shared) {
        QVERIFY(QDir().mkpath(first + "/.Trash/" + uid));
        QCOMPARE(::chmod(QFile::encodeName(first + "/.Trash").constData(), 01777), 0);
    }
    const QString name = QStringLiteral("a b%#.txt");
    KVWriteTestFile(first + "/dir/" + name, "on the drive");
    KVWriteTestFile(root.filePath("home/") + name, "at home");
    QCOMPARE(KVMoveToTrash(first + "/dir/" + name), KVError::Success);
    QCOMPARE(KVMoveToTrash(root.filePath("home/") + name), KVError::Success);

    const QString trash = shared ? first + "/.Trash/" + uid : first + "/.Trash-" + uid;
    QCOMPARE(KVReadTestFile(trash + "/files/" + name), QByteArray("on the drive"));
    QCOMPARE(pathLine(trash + "/info/" + name + ".trashinfo"), QByteArray("dir/a%20b%25%23.txt"));
    QCOMPARE(pathLine(root.filePath("data/Trash/info/") + name + ".trashinfo"),
             QFile::encodeName(root.filePath("home/") + name).toPercentEncoding("/"));

    KVUnmount(first);
    if (const QString why = mountDrive(guard, image, second, false); !why.isEmpty()) QSKIP(qPrintable(why));
    QString why;
    const QStringList listed = trashList(&why);
    KVUnmount(second);
    if (!why.isEmpty()) QSKIP(qPrintable(why));
    // Each where it was: the drive's item at its new place, the home one where it was.
    for (const QString &place : {second + "/dir/" + name, root.filePath("home/") + name})
        QVERIFY2(listed.filter(QRegularExpression(QStringLiteral("^\\S+ \\S+ ") +
                                                  QRegularExpression::escape(place) + QStringLiteral("$")))
                         .size() == 1,
                 qPrintable(listed.join(u'\n')));
}

void tst_KVTrash::deepItemOnADriveKeepsItsPlace_data()
{
    QTest::addColumn<bool>("walked"); // sent as the delete walk sends a file of a folder it looked at
    QTest::newRow("on its own") << false;
    QTest::newRow("found by the walk") << true;
}

// A file deeper than any path the kernel names (over PATH_MAX), as a walk reaches it folder by
// folder: it goes to the drive's Trash like any other, its record naming it below the drive's top.
void tst_KVTrash::deepItemOnADriveKeepsItsPlace()
{
    QFETCH(bool, walked);
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    const QString drive = root.filePath("drive");
    if (const QString why = mountDrive(guard, QString(), drive, true); !why.isEmpty()) QSKIP(qPrintable(why));
    const QByteArray step(200, 'd');
    QByteArray below;
    int folder = ::open(QFile::encodeName(drive).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; folder >= 0 && i < 25; ++i) {
        const int next = ::mkdirat(folder, step.constData(), 0755) == 0
                             ? ::openat(folder, step.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(folder);
        folder = next;
        below += step + '/';
    }
    QVERIFY(folder >= 0);
    const int file = ::openat(folder, "deep.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(file >= 0 && ::close(file) == 0);
    below += "deep.txt";
    QVERIFY(below.size() > PATH_MAX);

    const quint32 sent = KVMoveToTrashAt(folder, "deep.txt", drive + '/' + QFile::decodeName(below), walked);
    struct stat st;
    const bool left = ::fstatat(folder, "deep.txt", &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::close(folder);
    QCOMPARE(sent, KVError::Success);
    QVERIFY(!left);
    const QString info = drive + QStringLiteral("/.Trash-%1/info/deep.txt.trashinfo").arg(::getuid());
    QCOMPARE(pathLine(info), below.toPercentEncoding("/"));
}

// A drive reached through a folder others may pass but not list (mode 0711): the climb to the
// drive's top needs no more than passing, so an ordinary user's file goes to the drive's Trash.
void tst_KVTrash::passingThroughIsEnoughOnTheWayUp()
{
    QTemporaryDir root;
    TKVRestoreGuard guard;
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString drive = root.filePath("drive");
    if (const QString why = mountDrive(guard, QString(), drive, true); !why.isEmpty()) QSKIP(qPrintable(why));
    if (const QString why = KVNobodyCannotReach({drive}); !why.isEmpty()) QSKIP(qPrintable(why));
    const QString mine = drive + "/locked/mine";
    KVWriteTestFile(mine + "/note.txt", "note");
    QCOMPARE(::chmod(QFile::encodeName(drive + "/locked").constData(), 0711), 0);
    for (const QString &own : {mine, mine + "/note.txt"})
        QCOMPARE(::chown(QFile::encodeName(own).constData(), kKVTestNobody, kKVTestNobody), 0);
    // That user's data folder lies on another file system.
    keepDataHome(guard, root.filePath("nobody/data"));
    QVERIFY(QDir().mkpath(root.filePath("nobody/data")));
    QCOMPARE(
        ::chown(QFile::encodeName(root.filePath("nobody/data")).constData(), kKVTestNobody, kKVTestNobody),
        0);

    QCOMPARE(KVRunAsNobody("moveToTrash", {QFile::encodeName(mine + "/note.txt")}), 0);
    const QString trash = drive + QStringLiteral("/.Trash-%1").arg(kKVTestNobody);
    QCOMPARE(KVReadTestFile(trash + "/files/note.txt"), QByteArray("note"));
    QCOMPARE(pathLine(trash + "/info/note.txt.trashinfo"), QByteArray("locked/mine/note.txt"));
}

void tst_KVTrash::readOnlyDriveSaysSo_data()
{
    QTest::addColumn<bool>("trashThere");
    QTest::newRow("no Trash on it yet") << false;
    QTest::newRow("its Trash there") << true;
}

// A read-only drive keeps the file either way, and says that it is read-only, not that the file
// cannot go to another file system; nothing is left in the home trash.
void tst_KVTrash::readOnlyDriveSaysSo()
{
    QFETCH(bool, trashThere);
    QTemporaryDir root;
    TKVRestoreGuard guard;
    keepDataHome(guard, root.filePath("data"));
    const QString drive = root.filePath("drive");
    if (const QString why = mountDrive(guard, QString(), drive, true); !why.isEmpty()) QSKIP(qPrintable(why));
    KVWriteTestFile(drive + "/keep.txt", "keep");
    if (trashThere) QVERIFY(QDir().mkpath(drive + QStringLiteral("/.Trash-%1/files").arg(::getuid())));
    QCOMPARE(::mount(nullptr, QFile::encodeName(drive).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
             0);

    QCOMPARE(KVMoveToTrash(drive + "/keep.txt"), KVError::WriteProtect);
    QCOMPARE(KVReadTestFile(drive + "/keep.txt"), QByteArray("keep"));
    QVERIFY(QDir(root.filePath("data/Trash/info")).isEmpty());
}

void tst_KVTrash::fullStickIsToldFull_data()
{
    QTest::addColumn<int>("drive");
    QTest::newRow("FAT (fusefat: EPERM)") << int(TKVTestFuseDrive::dkFat);
    QTest::newRow("exFAT (exfat-fuse: ENOSPC)") << int(TKVTestFuseDrive::dkExfat);
}

// A photo sent to the Trash of a stick with no room left for it: told as the drive being full, not
// as a refused access; the photo stays where it was.
void tst_KVTrash::fullStickIsToldFull()
{
    QFETCH(int, drive);
    QTemporaryDir dir;
    TKVRestoreGuard guard;
    keepDataHome(guard, dir.filePath("data"));
    const QString stick = dir.filePath("stick");
    QDir().mkpath(stick);
    TKVTestFuseDrive fuse;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !fuse.Mount(TKVTestFuseDrive::TKind(drive), dir.filePath("stick.img"), stick, &reason))
        QSKIP(qPrintable(reason));
    QVERIFY(KVWriteTestFile(stick + "/IMG_0001.JPG", "photo"));
    QVERIFY(TKVTestFuseDrive::Fill(stick + "/fill"));
    QCOMPARE(KVMoveToTrash(stick + "/IMG_0001.JPG"), quint32(KVError::DiskFull));
    QCOMPARE(KVReadTestFile(stick + "/IMG_0001.JPG"), QByteArray("photo"));
}

QTEST_GUILESS_MAIN(tst_KVTrash)
#include "tst_KVTrash.moc"
