// Attribute and time changes on a temporary tree with links out of it and a link loop: nothing
// outside the tree changes, the current folder stays, and failures are reported.

#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "tools/attributes/KVSetAttributes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

class tst_KVSetAttributes : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void recursiveStaysInsideTheTree();
    void recursiveWithFolders();
    void tooDeepTreeIsReported();
    void choiceOnAFolder();
    void choiceOnAFile();
    void commandLoop_data();
    void commandLoop();
    void localTimeUsesTheRulesOfItsDate();
    void modeForAttributes();

private:
    struct stat lstatOf(const QString &Path)
    {
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(Path).constData(), &st);
        return st;
    }
    QString path(const QString &Name) const { return FTree->filePath(Name); }

    std::unique_ptr<QTemporaryDir> FTree, FOutside;
    static constexpr qint64 kOld = 1000000000; // 2001-09-09
};

void tst_KVSetAttributes::init()
{
    FTree = std::make_unique<QTemporaryDir>();
    FOutside = std::make_unique<QTemporaryDir>();
    KVWriteTestFile(path("a.txt"), "a", kOld);
    KVWriteTestFile(path("sub/b.txt"), "b", kOld);
    KVWriteTestFile(path("sub/deep/c"), "c", kOld);
    KVWriteTestFile(FOutside->filePath("x"), "x", kOld);
    ::chmod(QFile::encodeName(FOutside->filePath("x")).constData(), 0644);
    const auto link = [](const QString &Target, const QString &At) {
        QCOMPARE(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(At).constData()), 0);
    };
    link(FOutside->filePath("x"), path("out-file"));
    link(FOutside->path(), path("sub/out-folder"));
    link(QStringLiteral(".."), path("sub/deep/loop")); // a link loop back up the tree
    QCOMPARE(::mkfifo(QFile::encodeName(path("sub/pipe")).constData(), 0644), 0);
}

// Tests leave folders read-only, which the temporary folder could not remove as an ordinary user.
void tst_KVSetAttributes::cleanup()
{
    KVOpenTestTree(FTree->path());
}

void tst_KVSetAttributes::recursiveStaysInsideTheTree()
{
    const QString cwd = QDir::currentPath();
    const struct stat subBefore = lstatOf(path("sub"));
    const quint32 readOnly = KVAttr::ReadOnly | KVAttr::Archive | KVAttr::Hidden;
    const TKVFileTime time = KVFileTime::FromUnix(1500000000, 250000000);
    const TKVAttrOutcome r = SetAttrRecursive(FTree->path(), &readOnly, &time, false);
    QVERIFY2(r.Ok(), qPrintable(r.FailedPath));
    QCOMPARE(QDir::currentPath(), cwd);
    for (const char *name : {"a.txt", "sub/b.txt", "sub/deep/c", "sub/pipe"}) {
        const struct stat st = lstatOf(path(QLatin1String(name)));
        QVERIFY2(!(st.st_mode & S_IWUSR), name);
        QVERIFY2(st.st_mode & S_IRUSR, name); // only the owner's write bit goes
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1500000000));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(250000000));
    }
    // Links are never followed: what they point at keeps its bits and time; the link's own time changes.
    const struct stat outside = lstatOf(FOutside->filePath("x"));
    QCOMPARE(outside.st_mode & 07777, mode_t(0644));
    QCOMPARE(qint64(outside.st_mtim.tv_sec), kOld);
    QCOMPARE(qint64(lstatOf(path("out-file")).st_mtim.tv_sec), qint64(1500000000));
    QVERIFY(S_ISLNK(lstatOf(path("sub/deep/loop")).st_mode));
    // Folders keep their own bits and time without the folders flag.
    const struct stat subAfter = lstatOf(path("sub"));
    QCOMPARE(subAfter.st_mode, subBefore.st_mode);
    QCOMPARE(subAfter.st_mtim.tv_sec, subBefore.st_mtim.tv_sec);

    // And back: the write bit is restored.
    const quint32 writable = 0;
    QVERIFY(SetAttrRecursive(FTree->path(), &writable, nullptr, false).Ok());
    QVERIFY(lstatOf(path("sub/deep/c")).st_mode & S_IWUSR);
    QCOMPARE(qint64(lstatOf(path("sub/deep/c")).st_mtim.tv_sec), qint64(1500000000));
}

void tst_KVSetAttributes::recursiveWithFolders()
{
    const TKVFileTime time = KVFileTime::FromUnix(1400000000);
    QVERIFY(SetAttrRecursive(FTree->path(), nullptr, &time, true).Ok());
    QCOMPARE(qint64(lstatOf(path("sub")).st_mtim.tv_sec), qint64(1400000000));
    QCOMPARE(qint64(lstatOf(path("sub/deep")).st_mtim.tv_sec), qint64(1400000000));
    QCOMPARE(qint64(lstatOf(FOutside->path()).st_mtim.tv_sec) == 1400000000, false);
    // The chosen folder itself is the caller's.
    QVERIFY(qint64(lstatOf(FTree->path()).st_mtim.tv_sec) != 1400000000);
}

void tst_KVSetAttributes::tooDeepTreeIsReported()
{
    QString deep = path("d");
    for (int i = 0; i < KVMaxAttrDepth + 2; ++i)
        deep += QStringLiteral("/d");
    QVERIFY(QDir().mkpath(deep));
    const quint32 attrs = KVAttr::ReadOnly;
    const TKVAttrOutcome r = SetAttrRecursive(FTree->path(), &attrs, nullptr, false);
    QCOMPARE(r.Error, KVError::FilenameExcedRange);
    QVERIFY(r.FailedPath.startsWith(path("d/d")));
    QVERIFY(SetAttrRecursive(path("missing"), &attrs, nullptr, false).Error != 0);
    // A link to a folder is never walked as the folder.
    QVERIFY(SetAttrRecursive(path("sub/out-folder"), &attrs, nullptr, false).Error != 0);
    QCOMPARE(lstatOf(FOutside->filePath("x")).st_mode & 07777, mode_t(0644));
}

void tst_KVSetAttributes::choiceOnAFolder()
{
    TKVAttrChoice choice;
    choice.Result = 1;
    choice.Attributes = KVAttr::ReadOnly;
    choice.ChangeTime = true;
    choice.Time = KVFileTime::FromUnix(1300000000);
    choice.Recursive = true;
    choice.ApplyToFolder = true;
    const TKVAttrOutcome ok = KVApplyAttrChoice(path("sub"), choice);
    QVERIFY(ok.Ok());
    QVERIFY(!(lstatOf(path("sub")).st_mode & S_IWUSR));                 // its own bits
    QVERIFY(qint64(lstatOf(path("sub")).st_mtim.tv_sec) != 1300000000); // but not its time
    QVERIFY(lstatOf(path("sub/deep")).st_mode & S_IWUSR);               // sub-folders keep theirs
    QCOMPARE(qint64(lstatOf(path("sub/deep/c")).st_mtim.tv_sec), qint64(1300000000));
    ::chmod(QFile::encodeName(path("sub")).constData(), 0755);

    // Recursion off: only the folder's own bits.
    choice.Recursive = false;
    choice.Time = KVFileTime::FromUnix(1200000000);
    QVERIFY(KVApplyAttrChoice(path("sub"), choice).Ok());
    QCOMPARE(qint64(lstatOf(path("sub/b.txt")).st_mtim.tv_sec), qint64(1300000000));

    // A failure inside stays reported although setting the folder's own bits then works.
    ::chmod(QFile::encodeName(path("sub")).constData(), 0755); // read-only again since the last step
    QString deep = path("sub/d");
    for (int i = 0; i < KVMaxAttrDepth + 2; ++i)
        deep += QStringLiteral("/d");
    QVERIFY(QDir().mkpath(deep));
    choice.Recursive = true;
    choice.Attributes = 0;
    const TKVAttrOutcome failed = KVApplyAttrChoice(path("sub"), choice);
    QCOMPARE(failed.Error, KVError::FilenameExcedRange);
    QVERIFY(lstatOf(path("sub")).st_mode & S_IWUSR); // the later step still ran
}

void tst_KVSetAttributes::choiceOnAFile()
{
    TKVAttrChoice choice;
    choice.Result = 1;
    choice.Attributes = KVAttr::ReadOnly;
    choice.ChangeTime = false;
    choice.Time = KVFileTime::FromUnix(1300000000);
    QVERIFY(KVApplyAttrChoice(path("a.txt"), choice).Ok());
    QVERIFY(!(lstatOf(path("a.txt")).st_mode & S_IWUSR));
    QCOMPARE(qint64(lstatOf(path("a.txt")).st_mtim.tv_sec), kOld);
    // A link changes itself only.
    choice.ChangeTime = true;
    QVERIFY(KVApplyAttrChoice(path("out-file"), choice).Ok());
    QCOMPARE(lstatOf(FOutside->filePath("x")).st_mode & 07777, mode_t(0644));
    QCOMPARE(qint64(lstatOf(FOutside->filePath("x")).st_mtim.tv_sec), kOld);
    const TKVAttrOutcome gone = KVApplyAttrChoice(path("gone"), choice);
    QCOMPARE(gone.Error, KVError::FileNotFound);
    QCOMPARE(gone.FailedPath, path("gone"));
}

void tst_KVSetAttributes::commandLoop_data()
{
    QTest::addColumn<QList<int>>("Answers"); // per dialog shown
    QTest::addColumn<int>("Asked");
    QTest::addColumn<QStringList>("Done");
    QTest::addColumn<QStringList>("ReadOnly");
    QTest::newRow("all at the first")
        << QList<int>{12} << 1 << QStringList{"a.txt", "sub", "out-file"} << QStringList{"a.txt", "sub"};
    QTest::newRow("ok, skip, ok") << QList<int>{1, 5, 1} << 3 << QStringList{"a.txt", "sub", "out-file"}
                                  << QStringList{"a.txt"};
    QTest::newRow("skip, cancel") << QList<int>{5, 2} << 2 << QStringList{"a.txt"} << QStringList{};
}

void tst_KVSetAttributes::commandLoop()
{
    QFETCH(QList<int>, Answers);
    QFETCH(int, Asked);
    QFETCH(QStringList, Done);
    QFETCH(QStringList, ReadOnly);
    const QStringList paths{path("a.txt"), path("sub"), path("out-file")};
    int asked = 0;
    QStringList done, errors;
    TKVChangeAttrSteps steps;
    steps.Ask = [&](int Index, int Count, const QString &Path, quint32 Attributes, const QDateTime &Local) {
        [&] {
            QCOMPARE(Count, 3);
            QCOMPARE(Path, paths.at(Index));
            QCOMPARE(bool(Attributes & KVAttr::Directory), Index == 1);
            if (Index == 0) QCOMPARE(Local.toSecsSinceEpoch(), kOld);
        }();
        TKVAttrChoice c;
        c.Result = Answers.value(asked++, 2);
        c.Attributes = KVAttr::ReadOnly;
        return c;
    };
    steps.Done = [&](const QString &Path) { done << QFileInfo(Path).fileName(); };
    steps.ReportError = [&](const QString &Path, const TKVAttrOutcome &) { errors << Path; };
    QCOMPARE(KVChangeAttributes(paths, steps), 0);
    QCOMPARE(asked, Asked);
    QCOMPARE(done, Done);
    QVERIFY(errors.isEmpty());
    for (const char *name : {"a.txt", "sub"})
        QCOMPARE(!(lstatOf(path(QLatin1String(name))).st_mode & S_IWUSR),
                 ReadOnly.contains(QLatin1String(name)));
}

void tst_KVSetAttributes::localTimeUsesTheRulesOfItsDate()
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const TKVFileTime summer = KVLocalToFileTime(QDate(2021, 7, 1), QTime(12, 0));
    const TKVFileTime winter = KVLocalToFileTime(QDate(2021, 1, 1), QTime(12, 0));
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    ::tzset();
    QCOMPARE(KVFileTime::ToDateTime(summer), QDateTime(QDate(2021, 7, 1), QTime(10, 0), Qt::UTC));
    QCOMPARE(KVFileTime::ToDateTime(winter), QDateTime(QDate(2021, 1, 1), QTime(11, 0), Qt::UTC));
}

void tst_KVSetAttributes::modeForAttributes()
{
    QCOMPARE(KVModeForAttributes(0755, KVAttr::ReadOnly), 0555u);
    QCOMPARE(KVModeForAttributes(0577, KVAttr::ReadOnly), 0577u); // others keep theirs
    QCOMPARE(KVModeForAttributes(0444, 0), 0644u);
    QCOMPARE(KVModeForAttributes(04755, KVAttr::Archive | KVAttr::Hidden | KVAttr::System), 04755u);
}

QTEST_GUILESS_MAIN(tst_KVSetAttributes)
#include "tst_KVSetAttributes.moc"
