// The user's trash folders: both freedesktop forms on mounts, only real folders of the user.

#include "shell/KVTrash.h"
#include "support/KVTestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace pruvoShell;

class tst_KVTrash : public QObject
{
    Q_OBJECT
private slots:
    void foldersOfTheUser();
    void contents();
    void linkedTrashIsLeftAlone();
    void homeTrashMadeWhenMissing();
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

QTEST_GUILESS_MAIN(tst_KVTrash)
#include "tst_KVTrash.moc"
