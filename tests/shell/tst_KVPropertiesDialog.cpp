/*
 * Tests for the file properties dialog and the free functions behind it: gathering details for
 * chosen paths, formatting sizes, measuring folder trees, choosing a creation time, and applying
 * permission changes. Each test builds a throwaway tree in a temporary folder with exact modes and
 * either calls a function directly or builds a dialog on the paths. Where the dialog measures
 * folders, the test waits until its size label stops showing an ellipsis before it reads the
 * counts. Permission checks read modes back with lstat, so a link's own mode is seen, not its
 * target's.
 */
#include "shell/KVPropertiesDialog.h"
#include "support/KVTestWait.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
// The mode is set with chmod after writing, so the file has exactly this mode whatever the umask.
// A failed QVERIFY here only leaves this helper; the test is marked failed but the caller goes on.
void makeFile(const QString &Path, int Bytes, mode_t Mode)
{
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(Bytes, 'x'));
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(Path).constData(), Mode), 0);
}

// lstat reads the link itself, not its target. The mask keeps the set-user-id, set-group-id and
// sticky bits along with the permissions, and drops the file type. If lstat fails, St stays zero
// and the result is 0.
mode_t modeOf(const QString &Path)
{
    struct stat St = {};
    ::lstat(QFile::encodeName(Path).constData(), &St);
    return St.st_mode & 07777;
}
} // namespace

class tst_KVPropertiesDialog : public QObject
{
    Q_OBJECT
private slots:
    void singleFile();
    void severalEntries();
    void measureDoesNotFollowLinks();
    void containsCountsTheContents_data();
    void containsCountsTheContents();
    void driveSizesWithoutWalking();
    void creationTime_data();
    void creationTime();
    void permissionsApplied();
};

void tst_KVPropertiesDialog::singleFile()
{
    QTemporaryDir Dir;
    makeFile(Dir.filePath("a b.txt"), 1500, 0640);
    const TKVPropertiesInfo Info = KVGatherProperties({Dir.filePath("a b.txt")});
    QCOMPARE(Info.Name, QString("a b.txt"));
    QCOMPARE(Info.Location, Dir.path());
    QVERIFY(Info.TypeText.contains("text/plain"));
    QCOMPARE(Info.Size, 1500);
    QCOMPARE(Info.Mode, 0640u);
    QCOMPARE(Info.MixedMode, 0u);
    QVERIFY(Info.CanChangeMode);
    QVERIFY(Info.Modified.isValid() && Info.Created.isValid());
    QVERIFY(!Info.Owner.isEmpty());
    QVERIFY(!Info.IsMountPoint);
    // Example: 1500 bytes / 1000 gives "1.5 kB", followed by the exact count with digit grouping.
    QCOMPARE(KVFormatSize(1500), QString("1.5 kB (1,500 bytes)"));
}

void tst_KVPropertiesDialog::severalEntries()
{
    QTemporaryDir Dir;
    makeFile(Dir.filePath("a"), 10, 0644);
    makeFile(Dir.filePath("b"), 20, 0600);
    QVERIFY(QDir(Dir.path()).mkdir("sub"));
    QVERIFY(QFile::link(Dir.filePath("a"), Dir.filePath("link")));
    // The link is made but not chosen here, so only a, b and sub are counted.
    TKVPropertiesInfo Info = KVGatherProperties({Dir.filePath("a"), Dir.filePath("b"), Dir.filePath("sub")});
    QCOMPARE(Info.FileCount, 2);
    QCOMPARE(Info.FolderCount, 1);
    QCOMPARE(Info.Size, 30);
    QCOMPARE(Info.Name, QString("2 files, 1 folders"));
    QCOMPARE(Info.TypeText, QString("Multiple types"));
    // Owner read and write are set in both a (0644) and b (0600).
    QCOMPARE(Info.Mode & 0600u, 0600u);
    // A bit is mixed when some entries have it and others do not. b has no group or other bits, so
    // every such bit of a (044) or of sub is mixed. With sub at 0755 that gives 044 | 055 = 055.
    QCOMPARE(Info.MixedMode & 0077u, 0044u | (modeOf(Dir.filePath("sub")) & 0077u));

    // A link's own permissions are not ours to change.
    Info = KVGatherProperties({Dir.filePath("link")});
    QVERIFY(!Info.CanChangeMode);
    QCOMPARE(Info.LinkTarget, Dir.filePath("a"));
    QVERIFY(Info.TypeText.startsWith("Link to"));
    // The returned list holds the link path. The target a keeps 0644, so the new mode does not
    // pass through the link.
    QCOMPARE(KVApplyPermissions({Dir.filePath("link")}, 0111, 0), QStringList{Dir.filePath("link")});
    QCOMPARE(modeOf(Dir.filePath("a")), mode_t(0644));
}

void tst_KVPropertiesDialog::measureDoesNotFollowLinks()
{
    QTemporaryDir Dir, Outside;
    QVERIFY(QDir(Dir.path()).mkpath("t/deep"));
    makeFile(Dir.filePath("t/one"), 100, 0644);
    makeFile(Dir.filePath("t/deep/.hidden"), 50, 0644);
    makeFile(Outside.filePath("big"), 5000, 0644);
    QVERIFY(QFile::link(Outside.path(), Dir.filePath("t/out")));
    std::atomic_bool Cancel = false;
    // Inside t: one, .hidden and the link make 3 entries, and deep makes 1 folder; t itself is not
    // counted. A size under 1000 shows that the 5000 bytes of big, behind the link, were never
    // added.
    const TKVTreeTotals t = KVMeasureFolders({Dir.filePath("t")}, Cancel);
    QCOMPARE(t.Files, 3); // the link counts as an entry, its target is not entered
    QCOMPARE(t.Folders, 1);
    QVERIFY(t.Size >= 150 && t.Size < 1000);

    TKVPropertiesDialog Dialog({Dir.filePath("t")});
    // The dialog fills this label after it is built, so the test waits for the text instead of
    // checking once.
    KV_TRY_VERIFY(Dialog.SizeLabel()->text().contains("Contains 3 files, 1 folders"));
}

void tst_KVPropertiesDialog::containsCountsTheContents_data()
{
    QTest::addColumn<QStringList>("tree"); // a trailing "/" makes a folder
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("contains");
    QTest::newRow("two folders, two files")
        << QStringList{"t/a/", "t/b/", "t/x", "t/y"} << QStringList{"t"} << "Contains 2 files, 2 folders";
    QTest::newRow("one file") << QStringList{"t/x"} << QStringList{"t"} << "Contains 1 files, 0 folders";
    // A chosen folder that is empty counts nothing; the folder itself is not part of its contents.
    QTest::newRow("empty") << QStringList{"t/"} << QStringList{"t"} << "Contains 0 files, 0 folders";
    QTest::newRow("nested") << QStringList{"t/a/b/x"} << QStringList{"t"} << "Contains 1 files, 2 folders";
    // The chosen entries are the name row's count; the contents are those of the chosen folders.
    QTest::newRow("folders and a file")
        << QStringList{"t/x", "u/a/", "f"} << QStringList{"t", "u", "f"} << "Contains 1 files, 1 folders";
}

void tst_KVPropertiesDialog::containsCountsTheContents()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, chosen);
    QFETCH(QString, contains);
    QTemporaryDir Dir;
    for (const QString &Entry : tree) {
        if (Entry.endsWith('/')) {
            QVERIFY(QDir(Dir.path()).mkpath(Entry));
        } else {
            // Parents are made first, so "t/a/b/x" also gives folders a and b. For "f" the parent
            // is ".", which already exists.
            QVERIFY(QDir(Dir.path()).mkpath(QFileInfo(Entry).path()));
            makeFile(Dir.filePath(Entry), 10, 0644);
        }
    }
    QStringList Paths;
    for (const QString &Name : chosen)
        Paths << Dir.filePath(Name);
    TKVPropertiesDialog Dialog(Paths);
    // While the ellipsis shows, counting is still running; its absence means the final totals are
    // shown.
    KV_TRY_VERIFY(!Dialog.SizeLabel()->text().contains(u'\u2026'));
    QVERIFY2(Dialog.SizeLabel()->text().endsWith(contains), qPrintable(Dialog.SizeLabel()->text()));
}

// A drive shows what its file system says of its space at once, and no time it does not keep.
void tst_KVPropertiesDialog::driveSizesWithoutWalking()
{
    TKVPropertiesDialog Dialog({"/"});
    QVERIFY(Dialog.Info().IsMountPoint);
    QVERIFY(Dialog.Info().Total > 0);
    QVERIFY(Dialog.Info().Used > 0 && Dialog.Info().Used <= Dialog.Info().Total);
    QVERIFY2(!Dialog.SizeLabel()->text().contains(u'\u2026'), qPrintable(Dialog.SizeLabel()->text()));
    // The label shows the used space the file system reports, not a total from walking the tree.
    QCOMPARE(Dialog.SizeLabel()->text(), KVFormatSize(Dialog.Info().Used));
    QStringList Texts;
    for (const QLabel *L : Dialog.findChildren<QLabel *>())
        Texts << L->text();
    // The rows are found by their label text among all child labels.
    for (const char *Row : {"Capacity:", "Free:"})
        QVERIFY2(Texts.contains(Row), qPrintable(Texts.join('|')));
    // The root of an ext4 volume keeps a zero birth time: the change time stands in for it.
    QVERIFY(Dialog.Info().Created.isValid() && Dialog.Info().Created.toSecsSinceEpoch() != 0);
}

void tst_KVPropertiesDialog::creationTime_data()
{
    QTest::addColumn<bool>("kept");
    QTest::addColumn<qint64>("birth");
    QTest::addColumn<qint64>("expected");
    const qint64 change = 1700000000;
    QTest::newRow("birth kept") << true << qint64(1600000000) << qint64(1600000000);
    QTest::newRow("no birth time") << false << qint64(1600000000) << change;
    QTest::newRow("zero birth time") << true << qint64(0) << change;
}

void tst_KVPropertiesDialog::creationTime()
{
    QFETCH(bool, kept);
    QFETCH(qint64, birth);
    QFETCH(qint64, expected);
    struct statx St = {};
    // Whether the birth time counts as kept depends only on the STATX_BTIME bit. The "zero birth
    // time" row sets that bit but still falls back to the change time, because the value is zero.
    St.stx_mask = STATX_BASIC_STATS | (kept ? STATX_BTIME : 0);
    St.stx_btime.tv_sec = birth;
    St.stx_ctime.tv_sec = 1700000000;
    QCOMPARE(KVCreationTime(St).toSecsSinceEpoch(), expected);
}

void tst_KVPropertiesDialog::permissionsApplied()
{
    QTemporaryDir Dir;
    makeFile(Dir.filePath("a"), 1, 04755); // set-user-id must survive
    makeFile(Dir.filePath("b"), 1, 0700);
    TKVPropertiesDialog Dialog({Dir.filePath("a"), Dir.filePath("b")});
    QString Error;
    Dialog.OnError = [&](const QString &Text) { Error = Text; };
    // Group read differs between the two: a third state that leaves each as it is.
    QCOMPARE(Dialog.PermissionBox(3)->checkState(), Qt::PartiallyChecked);
    QCOMPARE(Dialog.PermissionBox(0)->checkState(), Qt::Checked);
    Dialog.PermissionBox(1)->setChecked(false); // owner write off for both
    Dialog.PermissionBox(8)->setChecked(true);  // others execute on for both
    QVERIFY(Dialog.Apply());
    QVERIFY(Error.isEmpty());
    // a: 04755 without owner write (0200) is 04555; others execute was already set, and the
    // set-user-id bit stays. b: 0700 − 0200 + 0001 = 0501, and group read stays as it was for both
    // files.
    QCOMPARE(modeOf(Dir.filePath("a")), mode_t(04555));
    QCOMPARE(modeOf(Dir.filePath("b")), mode_t(0501));
}

QTEST_MAIN(tst_KVPropertiesDialog)
#include "tst_KVPropertiesDialog.moc"
