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

QTEST_GUILESS_MAIN(tst_KVTrash)
#include "tst_KVTrash.moc"
