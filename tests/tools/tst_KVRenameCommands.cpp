// The rename and create commands' rules: the rename box's offer, the one-by-one loop, what follows a
// rename, the new folder's proposal and creating folders and empty files.

#include "operations/KVFileIO.h"
#include "panes/KVDescriptions.h"
#include "shell/KVFileTypes.h"
#include "support/KVRenameTestFolder.h"
#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "tools/rename/KVRenameCommands.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Korvabine;

// Tests the helpers behind the rename and create commands by calling them directly, with the
// interactive parts passed in as callbacks. KVRenameOneByOne runs the rename loop through
// TKVOneByOneSteps. In it, AskName answers each box, IsFolder and, for remote items, Rename stand
// in for the file system, and ReportError decides whether the loop goes on. The local cases work
// in a QTemporaryDir whose files each hold their own name, so KVFolderContents shows each new name
// beside the old one. The create cases call KVCreateFolder and KVCreateEmptyFile on a local folder
// and on FAT and exFAT images mounted through FUSE.
class tst_KVRenameCommands : public QObject
{
    Q_OBJECT
private slots:
    void boxOffer_data();
    void boxOffer();
    void boxMessage();
    void oneByOne_data();
    void oneByOne();
    void oneByOneRemote();
    void afterWorkFollowsRenames();
    void newFolderProposal_data();
    void newFolderProposal();
    void createNeverReplaces_data();
    void createNeverReplaces();
    void createOnAStickTellsARefusedName_data();
    void createOnAStickTellsARefusedName();
};

// The box splits a name at the last dot into name and extension. A leading or trailing dot keeps
// the name whole, and a local folder is never split, while a remote folder is.
void tst_KVRenameCommands::boxOffer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("ext");
    // clang-format off
    QTest::newRow("file")                 << "notes.txt"      << false << false << "notes"     << "txt";
    QTest::newRow("two dots")             << "a.tar.gz"       << false << false << "a.tar"     << "gz";
    QTest::newRow("no extension")         << "Makefile"       << false << false << "Makefile"  << "";
    QTest::newRow("hidden file whole")    << ".bashrc"        << false << false << ".bashrc"   << "";
    QTest::newRow("trailing dot whole")   << "notes."         << false << false << "notes."    << "";
    QTest::newRow("local folder whole")   << "my.folder"      << true  << false << "my.folder" << "";
    QTest::newRow("remote folder split")  << "my.folder"      << true  << true  << "my"        << "folder";
    QTest::newRow("remote hidden whole")  << ".profile"       << false << true  << ".profile"  << "";
    // clang-format on
}

void tst_KVRenameCommands::boxOffer()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, remote);
    QFETCH(QString, box);
    QFETCH(QString, ext);
    // remote is the third argument, and only when it is true is a folder offered split.
    const TKVRenameBoxTexts offer = KVRenameBoxTexts(name, folder, remote);
    QCOMPARE(offer.Name, box);
    QCOMPARE(offer.Ext, ext);
    // Pressing OK on the offer gives the old name back.
    QCOMPARE(KVRenameBoxResult(offer.Name, offer.Ext), name);
}

void tst_KVRenameCommands::boxMessage()
{
    // Index 1 of 5 shows as (2 / 5), because the index counts from 0.
    const QString m = KVRenameMessage("a<b>.txt", 1, 5);
    QVERIFY(m.startsWith("Type a new file name."));
    // The name goes through the label markup as text.
    QVERIFY2(m.contains("<b><c0000FF>a&lt;b&gt;.txt</c></b> <c666666>(2 / 5)</c>"), qPrintable(m));
    // True at index 0 of 2, false at the last index, 1.
    QVERIFY(KVRenameAsksToContinue(0, 2));
    QVERIFY(!KVRenameAsksToContinue(1, 2));
}

void tst_KVRenameCommands::oneByOne_data()
{
    // Script: per box the answer ("" cancels, else the new name), and per error box the answer.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QList<bool>>("goOn");
    // Each entry of after reads current name=content, and since the content is the original name,
    // it shows where each file went.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("errors");
    // Items: a.txt, B.txt (focused), c.txt (its name is taken by "taken.txt"), d.txt, e.txt.
    // clang-format off
    QTest::newRow("cancelled at the third")
        << QStringList{"a1.txt", "B1.txt", ""} << QList<bool>{}
        << QStringList{"B1.txt=B.txt", "a1.txt=a.txt", "c.txt=c.txt", "d.txt=d.txt", "e.txt=e.txt", "taken.txt=taken.txt"}
        << "B1.txt" << 0;
    // a.txt to itself is no error and B.txt to b.txt is a change of case; c.txt to taken.txt fails
    // with AlreadyExists, and the true answer goes on to d and e.
    QTest::newRow("error, go on")
        << QStringList{"a.txt", "b.txt", "taken.txt", "d1", "e1"} << QList<bool>{true}
        << QStringList{"a.txt=a.txt", "b.txt=B.txt", "c.txt=c.txt", "d1=d.txt", "e1=e.txt", "taken.txt=taken.txt"}
        << "b.txt" << 1;
    // With a false answer the loop stops after c, leaving d and e unchanged while the earlier
    // renames stay.
    QTest::newRow("error, stop")
        << QStringList{"a2", "B.txt", "taken.txt"} << QList<bool>{false}
        << QStringList{"B.txt=B.txt", "a2=a.txt", "c.txt=c.txt", "d.txt=d.txt", "e.txt=e.txt", "taken.txt=taken.txt"}
        << "B.txt" << 1;
    // x/y and .. each give InvalidName and the loop goes on; c becomes ok, then the empty answer
    // for d ends the loop.
    QTest::newRow("names the system refuses")
        << QStringList{"x/y", "..", "ok", "", ""} << QList<bool>{true, true}
        << QStringList{"B.txt=B.txt", "a.txt=a.txt", "d.txt=d.txt", "e.txt=e.txt", "ok=c.txt", "taken.txt=taken.txt"}
        << "B.txt" << 2;
    // clang-format on
}

void tst_KVRenameCommands::oneByOne()
{
    QFETCH(QStringList, answers);
    QFETCH(QList<bool>, goOn);
    QFETCH(QStringList, after);
    QFETCH(QString, focus);
    QFETCH(int, errors);
    QTemporaryDir dir;
    const QString d = dir.path();
    QStringList paths;
    // Each file holds its own name, which later shows which file ended up under which name.
    for (const char *n : {"a.txt", "B.txt", "c.txt", "d.txt", "e.txt"}) {
        paths.append(KVJoinPath(d, n));
        KVWriteTestFile(paths.last(), n);
    }
    KVWriteTestFile(KVJoinPath(d, "taken.txt"), "taken.txt");

    // No Rename step is set for local paths, yet the files on disk are renamed.
    TKVOneByOneSteps steps;
    int asked = 0;
    QList<quint32> codes;
    steps.AskName = [&](int Index, int Count, const QString &Path, const TKVRenameBoxTexts &Offer,
                        QString &NewName) {
        // QCOMPARE returns from the enclosing function on failure and needs it to return void, so
        // it runs inside an inner lambda within this bool-returning callback.
        [&] {
            QCOMPARE(Index, asked);
            QCOMPARE(Count, 5);
            QCOMPARE(Path, paths[Index]);
            QCOMPARE(Offer.Ext, QString("txt"));
        }();
        // value() gives an empty answer past the end of the script, and an empty answer cancels.
        const QString answer = answers.value(asked++);
        if (answer.isEmpty()) return false;
        NewName = answer;
        return true;
    };
    steps.IsFolder = [](const QString &) { return false; };
    steps.ReportError = [&](quint32 Error, const QString &, const QString &, bool Ask) {
        codes.append(Error);
        // The loop goes on after an error only when the box asks and the script says true; value()
        // gives false past the end of the list.
        return Ask && goOn.value(codes.size() - 1);
    };
    // B.txt is the focused item, and FocusName gives its name after the loop.
    const TKVOneByOneResult r = KVRenameOneByOne(paths, false, "B.txt", steps);

    QCOMPARE(KVFolderContents(d), after);
    QCOMPARE(r.FocusName, focus);
    QCOMPARE(codes.size(), errors);
    // The second list holds each entry where it is now.
    for (int i = 0; i < paths.size(); ++i)
        QVERIFY(QFileInfo::exists(r.NewPaths[i]));
    if (QTest::currentDataTag() == QByteArray("error, go on"))
        QCOMPARE(codes, QList<quint32>({KVError::AlreadyExists}));
    if (QTest::currentDataTag() == QByteArray("names the system refuses"))
        QCOMPARE(codes, QList<quint32>({KVError::InvalidName, KVError::InvalidName}));
}

void tst_KVRenameCommands::oneByOneRemote()
{
    // A remote entry is renamed by the remote source with the bare new name; a folder is split too.
    TKVOneByOneSteps steps;
    QStringList calls;
    steps.AskName = [](int, int, const QString &, const TKVRenameBoxTexts &Offer, QString &NewName) {
        // Every entry counts as a folder and remote folders are split, so a.txt is offered as a
        // and txt and answered with a2.txt.
        NewName = Offer.Name + QStringLiteral("2.") + Offer.Ext;
        return true;
    };
    steps.IsFolder = [](const QString &) { return true; };
    steps.Rename = [&](const QString &Path, const QString &NewName) {
        calls.append(Path + '>' + NewName);
        // The second call, for b.dir, fails with AccessDenied; the others succeed.
        return calls.size() == 2 ? KVError::AccessDenied : 0u;
    };
    int errors = 0;
    steps.ReportError = [&](quint32 Error, const QString &, const QString &, bool Ask) {
        ++errors;
        // Going on only for AccessDenied lets the loop reach c.gz.
        return Error == KVError::AccessDenied && Ask;
    };
    const TKVOneByOneResult r =
        KVRenameOneByOne({"/pub/a.txt", "/pub/b.dir", "/pub/c.gz"}, true, "a.txt", steps);
    QCOMPARE(calls, QStringList({"/pub/a.txt>a2.txt", "/pub/b.dir>b2.dir", "/pub/c.gz>c2.gz"}));
    // A renamed remote entry is listed by its bare new name, while the entry that failed keeps its
    // old path.
    QCOMPARE(r.NewPaths, QStringList({"a2.txt", "/pub/b.dir", "c2.gz"}));
    QCOMPARE(r.Renamed, 2);
    QCOMPARE(errors, 1);
    // The focus name comes back as given, a.txt, even though that entry was renamed.
    QCOMPARE(r.FocusName, QString("a.txt"));
}

void tst_KVRenameCommands::afterWorkFollowsRenames()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Only the new names are made on disk, so olddir and file never exist, as after the renames.
    QVERIFY(QDir(d).mkpath("newdir"));
    QVERIFY(QDir(d).mkpath("same"));
    KVWriteTestFile(KVJoinPath(d, "file2"), "x");
    // Comments of the old names, as the folder had them before the renames.
    TKVDescriptions before(d);
    QVERIFY(before.Load());
    QVERIFY(before.SetDescription("olddir", "a folder"));
    QVERIFY(before.SetDescription("file", "a file"));
    QVERIFY(before.SetDescription("same", "kept"));
    QVERIFY(before.Save());

    const QStringList oldPaths{KVJoinPath(d, "olddir"), KVJoinPath(d, "file"), KVJoinPath(d, "same")};
    const QStringList newPaths{KVJoinPath(d, "newdir"), KVJoinPath(d, "file2"), KVJoinPath(d, "same")};
    // The result keeps pairs whose old path is gone and whose path changed, so same is left out.
    const QList<TKVRenamedFolder> folders = KVRenamedFolders(oldPaths, newPaths);
    QCOMPARE(folders.size(), 2); // both old paths are gone; the unchanged one is left out
    QCOMPARE(folders[0].OldPath, oldPaths[0]);
    QCOMPARE(folders[0].NewName, QString("newdir"));
    // A change of letter case alone is a rename too; an existing file that kept its path is not.
    QCOMPARE(KVRenamedFolders({KVJoinPath(d, "x")}, {KVJoinPath(d, "X")}).size(), 1);
    // file2 still exists at its old path, so that pair counts as no rename.
    QCOMPARE(KVRenamedFolders({KVJoinPath(d, "file2")}, {KVJoinPath(d, "file3")}).size(), 0);

    QTemporaryDir treeData;
    // The comments move with the renames: newdir and file2 take those of olddir and file, and same
    // keeps its own.
    KVRenameAfterWork(oldPaths, newPaths, false, treeData.path());
    TKVDescriptions after(d);
    QVERIFY(after.Load());
    QCOMPARE(after.Description("newdir"), QString("a folder"));
    QCOMPARE(after.Description("file2"), QString("a file"));
    QCOMPARE(after.Description("same"), QString("kept"));
    QVERIFY(!after.Find("olddir"));
}

void tst_KVRenameCommands::newFolderProposal_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("proposal");
    // The locale's short date with slashes turned into dashes, so ja_JP gives 2019-11-30, while
    // dotted and dashed forms stay as they are.
    QTest::newRow("slashes") << "ja_JP"
                             << "2019-11-30";
    QTest::newRow("dots kept") << "de_DE"
                               << "30.11.19";
    QTest::newRow("us") << "en_US"
                        << "11-30-19";
}

void tst_KVRenameCommands::newFolderProposal()
{
    QFETCH(QString, locale);
    QFETCH(QString, proposal);
    const QString p = KVNewFolderProposal(QDate(2019, 11, 30), QLocale(locale));
    QCOMPARE(p, proposal);
    QVERIFY(!p.contains('/') && !p.contains('\\'));
}

void tst_KVRenameCommands::createNeverReplaces_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("empty file") << false;
    QTest::newRow("folder") << true;
}

void tst_KVRenameCommands::createNeverReplaces()
{
    QFETCH(bool, folder);
    // Both creators share the same checks, and folder picks which one runs.
    auto create = [folder](const QString &Dir, const QString &Name) {
        return folder ? KVCreateFolder(Dir, Name) : KVCreateEmptyFile(Dir, Name);
    };
    QTemporaryDir dir;
    const QString d = dir.path();
    KVWriteTestFile(KVJoinPath(d, "full"), "keep me");
    // link points at a target that is not there, and fifo is a named pipe.
    QVERIFY(::symlink("target", QFile::encodeName(KVJoinPath(d, "link")).constData()) == 0);
    QVERIFY(::mkfifo(QFile::encodeName(KVJoinPath(d, "fifo")).constData(), 0600) == 0);

    QCOMPARE(create(d, "new"), 0u);
    QCOMPARE(QFileInfo(KVJoinPath(d, "new")).isDir(), folder);
    if (!folder) QCOMPARE(QFileInfo(KVJoinPath(d, "new")).size(), 0);
    // A second create under the same name fails instead of replacing, and full keeps its content.
    QCOMPARE(create(d, "new"), KVError::AlreadyExists);
    QCOMPARE(create(d, "full"), KVError::AlreadyExists);
    QCOMPARE(KVReadTestFile(KVJoinPath(d, "full")), QByteArray("keep me"));
    // A dangling link's target is not created through it, and a pipe is never opened.
    QCOMPARE(create(d, "link"), KVError::AlreadyExists);
    QVERIFY(!QFileInfo::exists(KVJoinPath(d, "target")));
    QCOMPARE(create(d, "fifo"), KVError::AlreadyExists);
    // Only one plain name: nothing is made outside the folder or in a sub-folder.
    for (const char *bad : {"", ".", "..", "../escape", "a/b"})
        QCOMPARE(create(d, QString::fromLatin1(bad)), KVError::InvalidName);
    // KVFolderPart(d) is the folder holding d, where ../escape would have landed.
    QVERIFY(!QFileInfo::exists(KVJoinPath(KVFolderPart(d), "escape")));
    // Characters that some file systems forbid are accepted on this local folder.
    QCOMPARE(create(d, "a:b*c?"), 0u);
    // A folder that does not exist gives FileNotFound.
    QCOMPARE(create(KVJoinPath(d, "missing"), "x"), KVError::FileNotFound);
}

void tst_KVRenameCommands::createOnAStickTellsARefusedName_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("result");
    // Each name is tried for a new folder and for a new empty file on both image kinds.
    const int fat = TKVTestFuseDrive::dkFat, exfat = TKVTestFuseDrive::dkExfat;
    for (const bool folder : {true, false}) {
        const QString what = folder ? "F7, " : "new file, ";
        // fusefat answers EPERM, exfat-fuse ENOENT, as if the stick were missing.
        QTest::newRow(qPrintable(what + "FAT, colon"))
            << fat << folder << "Live: Paris" << KVError::InvalidName;
        QTest::newRow(qPrintable(what + "exFAT, colon"))
            << exfat << folder << "Live: Paris" << KVError::InvalidName;
        // fusefat takes nothing beyond ASCII.
        QTest::newRow(qPrintable(what + "FAT, accent")) << fat << folder << "Café" << KVError::InvalidName;
        // exFAT takes the accent, so the create succeeds there.
        QTest::newRow(qPrintable(what + "exFAT, accent")) << exfat << folder << "Café" << 0u;
    }
}

// A folder or an empty file made on a stick under a name the stick cannot hold is told as a name it
// refuses, not as a missing folder or a refused access.
void tst_KVRenameCommands::createOnAStickTellsARefusedName()
{
    QFETCH(int, drive);
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(quint32, result);
    QTemporaryDir dir;
    const QString d = KVJoinPath(dir.path(), "stick");
    QDir().mkpath(d);
    // The stick is mounted inside a private mount namespace; if either step fails, the test is
    // skipped with the reason.
    TKVTestFuseDrive stick;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !stick.Mount(TKVTestFuseDrive::TKind(drive), KVJoinPath(dir.path(), "stick.img"), d, &reason))
        QSKIP(qPrintable(reason));
    QCOMPARE(folder ? KVCreateFolder(d, name) : KVCreateEmptyFile(d, name), result);
    // The entry exists exactly when the create call reports success.
    QCOMPARE(QFileInfo::exists(KVJoinPath(d, name)), result == 0);
}

QTEST_GUILESS_MAIN(tst_KVRenameCommands)
#include "tst_KVRenameCommands.moc"
