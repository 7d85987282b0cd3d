// The clean-up dialog offscreen on a temporary tree: the search, the run with an excluded name and a
// file that cannot be deleted, the confirmation, and stopping or closing during a search.

#include "controls/KVLabel.h"
#include "core/formMsgBox.h"
#include "operations/KVFileOperation.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestMounts.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/KVUndeletable.h"
#include "tools/cleanup/formCleanup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class tst_formCleanup : public QObject
{
    Q_OBJECT
private slots:
    void runKeepsWhatCouldNotBeDeleted();
    void answeringNoChangesNothing();
    void nothingToDoStillReports();
    void stopAndCloseDuringASearch();
    void ownerGoesWhileDeleting();
    void questionTellsWhatGoesWhere();
    void foundFilesGoOnlyAsFound();
    void everyFailureReachesTheReport();
};

using Korvabine::TKVTempLocation;

namespace {
// Answers the next message box other than Skip with Yes (or its only button) or No, keeping its text;
// Then arms what follows.
void answerBox(bool Yes, QString *Text, QWidget *Skip = nullptr, std::function<void(QWidget *)> Then = {})
{
    KVWhenModal(
        [=](QWidget *W) {
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            if (Text) *Text = box->Text();
            if (Then) Then(box);
            QPushButton *no = box->btn2->isVisible() ? box->btn1 : nullptr;
            QPushButton *yes = box->btn2->isVisible() ? box->btn2 : box->btn1;
            (Yes || !no ? yes : no)->click();
        },
        Skip);
}

// The temporary locations are the given folders, as temporary folders; every file in them counts
// as old.
void pointAt(TfCleanup *Dialog, const QStringList &Temp, const QStringList &Trash)
{
    Dialog->ShowJobProgress = false;
    Dialog->TempMinAge = 0;
    Dialog->TempLocations = [Temp] {
        std::vector<TKVTempLocation> locations;
        for (const QString &folder : Temp)
            locations.push_back({folder, true});
        return locations;
    };
    Dialog->TrashContents = [Trash] { return Trash; };
}

TfCleanup *makeDialog(const QStringList &Temp, const QStringList &Trash)
{
    auto *dialog = new TfCleanup(nullptr);
    pointAt(dialog, Temp, Trash);
    dialog->show();
    dialog->lbLocation->clear();
    return dialog;
}

QStringList rowNames(TfCleanup *Dialog)
{
    QStringList names;
    for (int i = 0; i < Dialog->lvResult->topLevelItemCount(); ++i)
        names << Dialog->lvResult->topLevelItem(i)->text(0);
    return names;
}

bool exists(const QString &Path)
{
    return QFileInfo::exists(Path) || QFileInfo(Path).isSymLink();
}
} // namespace

void tst_formCleanup::runKeepsWhatCouldNotBeDeleted()
{
    QTemporaryDir loc, temp, trash;
    const QString l = loc.path();
    for (const char *name : {"a.tmp", "b.bak", "keep.tmp", "desktop.ini", "stuck.tmp", "sub/c.old"})
        KVWriteTestFile(l + "/" + name, "1234");
    KVWriteTestFile(temp.filePath("old temp file"), "t");
    KVWriteTestFile(trash.filePath("files/thrown away/x"), "x");
    KVWriteTestFile(trash.filePath("info/thrown away.trashinfo"), "[Trash Info]\n");
    TKVUndeletable stuck(l + "/stuck.tmp");
    // The run deletes beside the stuck file, so its folder must stay writable: only the immutable
    // flag (root) holds one file alone.
    if (!stuck.Immutable()) QSKIP("no way to make one file of a writable folder undeletable here");

    QPointer<TfCleanup> dialog = makeDialog({temp.path()}, {trash.filePath("files"), trash.filePath("info")});
    QVERIFY(!dialog->lbLocation->isEnabled() && !dialog->btnSearch->isEnabled());
    dialog->chkUserDefined->click();
    QVERIFY(dialog->lbLocation->isEnabled() && dialog->btnSearch->isEnabled() &&
            dialog->lvResult->isEnabled());
    dialog->AddLocation(l);
    dialog->AddLocation(l);
    QCOMPARE(dialog->lbLocation->count(), 1);
    dialog->cbExtensions->setEditText(QStringLiteral("tmp;bak;ini;old"));
    dialog->btnSearch->click();
    QCOMPARE(rowNames(dialog),
             (QStringList{"c.old", "a.tmp", "keep.tmp", "stuck.tmp", "b.bak", "desktop.ini"}));
    QCOMPARE(dialog->FilePaths.at(0), l + "/sub/c.old");
    QCOMPARE(dialog->lvResult->topLevelItem(0)->text(1), l + "/sub");
    QCOMPARE(dialog->lResult->text(), QStringLiteral("Search Result (6)"));
    QVERIFY(dialog->btnOk->isEnabled());
    dialog->lvResult->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    KVSaveShotsAtRatios(dialog, QStringLiteral("cleanup"));
    // A found file that became a folder is not emptied.
    QVERIFY(QFile::remove(l + "/b.bak"));
    KVWriteTestFile(l + "/b.bak/inner", "i");

    QString report;
    answerBox(true, nullptr, nullptr, [&](QWidget *Confirm) { answerBox(true, &report, Confirm); });
    dialog->btnOk->click();
    KV_TRY_VERIFY(!report.isEmpty());
    QCOMPARE(report,
             QStringLiteral("2 file(s) could not be deleted:\n%1\n%2").arg(l + "/stuck.tmp", l + "/b.bak"));
    QVERIFY(dialog->isEnabled());
    QVERIFY(!dialog->Operation);
    for (const char *gone : {"a.tmp", "sub/c.old"})
        QVERIFY2(!exists(l + "/" + gone), gone);
    for (const char *kept : {"keep.tmp", "desktop.ini", "stuck.tmp", "b.bak/inner"})
        QVERIFY2(exists(l + "/" + kept), kept);
    // Rows of deleted files go; the unchecked, the excluded and the failed stay.
    QCOMPARE(rowNames(dialog), (QStringList{"keep.tmp", "stuck.tmp", "b.bak", "desktop.ini"}));
    QCOMPARE(dialog->FilePaths.size(), 4);
    QVERIFY(!exists(temp.filePath("old temp file")));
    // The Trash is emptied, its folders kept.
    QVERIFY(!exists(trash.filePath("files/thrown away")));
    QVERIFY(!exists(trash.filePath("info/thrown away.trashinfo")));
    QVERIFY(QFileInfo(trash.filePath("files")).isDir() && QFileInfo(trash.filePath("info")).isDir());
    dialog->close();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::answeringNoChangesNothing()
{
    QTemporaryDir temp, trash;
    KVWriteTestFile(temp.filePath("t"), "t");
    KVWriteTestFile(trash.filePath("files/x"), "x");
    QPointer<TfCleanup> dialog = makeDialog({temp.path()}, {trash.filePath("files")});
    QString question;
    answerBox(false, &question);
    dialog->btnOk->click();
    QVERIFY(!dialog->Operation);
    QVERIFY(exists(temp.filePath("t")));
    QVERIFY(exists(trash.filePath("files/x")));
    QVERIFY(question.startsWith(QStringLiteral("Are you sure you want to delete all selected files?")));
    dialog->btnClose->click();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::nothingToDoStillReports()
{
    QPointer<TfCleanup> dialog = makeDialog({}, {});
    dialog->chkTemp->setChecked(false);
    QString report;
    answerBox(true, nullptr, nullptr, [&](QWidget *Confirm) { answerBox(true, &report, Confirm); });
    dialog->btnOk->click();
    KV_TRY_COMPARE(report, QStringLiteral("Cleanup completed."));
    dialog->close();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::stopAndCloseDuringASearch()
{
    QTemporaryDir loc;
    for (int i = 0; i < 40; ++i)
        KVWriteTestFile(loc.filePath(QStringLiteral("d%1/f.tmp").arg(i, 2, 10, QLatin1Char('0'))), "x");
    QPointer<TfCleanup> dialog = makeDialog({}, {});
    dialog->chkUserDefined->click();
    dialog->AddLocation(loc.path());
    // Stop arrives while the search works: what was found so far stays and is counted.
    int folders = 0;
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, dialog, [&] {
        if (dialog->Searching() && ++folders == 3) dialog->btnSearch->click();
    });
    stopper.start(0);
    dialog->btnSearch->click();
    stopper.stop();
    QVERIFY(dialog->FilePaths.size() < 40);
    QCOMPARE(dialog->lResult->text(), QStringLiteral("Search Result (%1)").arg(dialog->FilePaths.size()));
    QCOMPARE(dialog->btnSearch->text(), QStringLiteral("Search"));
    QVERIFY(!QApplication::overrideCursor());

    // Closing during a search stops it and closes once it has ended.
    QTimer::singleShot(0, dialog, [&] {
        QVERIFY(dialog->Searching());
        dialog->close();
        QVERIFY(dialog->isVisible());
    });
    dialog->btnSearch->click();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::ownerGoesWhileDeleting()
{
    QTemporaryDir temp;
    QStringList files;
    for (int i = 0; i < 200; ++i) {
        files << temp.filePath(QStringLiteral("f%1").arg(i));
        KVWriteTestFile(files.last(), "x");
    }
    auto owner = std::make_unique<QWidget>();
    auto *dialog = new TfCleanup(owner.get());
    pointAt(dialog, {temp.path()}, {});
    answerBox(true, nullptr);
    dialog->btnOk->click();
    // The worker waits for this thread at its first file: the job is surely running.
    QVERIFY(dialog->Operation && dialog->Operation->IsRunning());
    owner.reset(); // takes the dialog and its running job with it
    // Some files went before the job stopped, not all of them.
    int left = 0;
    for (const QString &f : files)
        left += QFileInfo::exists(f);
    QVERIFY(left > 0);
}

void tst_formCleanup::questionTellsWhatGoesWhere()
{
    QTemporaryDir temp, home, loc, trash;
    KVWriteTestFile(temp.filePath("a"), "12");
    KVWriteTestFile(temp.filePath("sub/b"), "345");
    KVWriteTestFile(home.filePath(".bashrc"), "mine");
    KVWriteTestFile(loc.filePath("x.tmp"), "1234567");
    KVWriteTestFile(trash.filePath("files/old"), "1");
    KVWriteTestFile(trash.filePath("info/old.trashinfo"), "[Trash Info]\n");
    QPointer<TfCleanup> dialog = makeDialog({}, {trash.filePath("files"), trash.filePath("info")});
    // A temporary location that is no temporary folder (the home, say) is named and left alone.
    dialog->TempLocations = [&] {
        return std::vector<TKVTempLocation>{{temp.path(), true}, {home.path(), false}};
    };
    dialog->chkUserDefined->click();
    dialog->AddLocation(loc.path());
    dialog->btnSearch->click();
    QString question;
    answerBox(false, &question);
    dialog->btnOk->click();
    QCOMPARE(question, QStringLiteral("Are you sure you want to delete all selected files?\n\n"
                                      "Trash: 1 file(s), 1 B\n%1: 2 file(s), 5 B\n"
                                      "%2: not a folder for temporary files; it is left alone\n"
                                      "%3: 1 file(s), 7 B")
                           .arg(temp.path(), home.path(), loc.path()));
    QVERIFY(exists(temp.filePath("a")) && exists(loc.filePath("x.tmp")));

    QString report;
    answerBox(true, nullptr, nullptr, [&](QWidget *Confirm) { answerBox(true, &report, Confirm); });
    dialog->btnOk->click();
    KV_TRY_COMPARE(report, QStringLiteral("Cleanup completed."));
    QVERIFY(!exists(temp.filePath("a")) && !exists(temp.filePath("sub/b")) && !exists(loc.filePath("x.tmp")));
    QCOMPARE(KVReadTestFile(home.filePath(".bashrc")), QByteArray("mine"));
    dialog->close();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::foundFilesGoOnlyAsFound()
{
    QTemporaryDir loc, elsewhere;
    const QString l = loc.path();
    KVWriteTestFile(l + "/sub/a.tmp", "found");
    KVWriteTestFile(l + "/b.tmp", "found");
    KVWriteTestFile(elsewhere.filePath("a.tmp"), "not found");
    KVWriteTestFile(elsewhere.filePath("b.tmp"), "not found");
    QPointer<TfCleanup> dialog = makeDialog({}, {});
    dialog->chkTemp->setChecked(false);
    dialog->chkUserDefined->click();
    dialog->AddLocation(l);
    dialog->btnSearch->click();
    QCOMPARE(rowNames(dialog), (QStringList{"a.tmp", "b.tmp"}));
    // Between the search and Start, the found folder becomes a link, and the found file another file.
    QVERIFY(QDir(l + "/sub").removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), l + "/sub"));
    // Written before the found one goes, so that it cannot get the same inode.
    KVWriteTestFile(l + "/b.new", "written later");
    QVERIFY(::rename(QFile::encodeName(l + "/b.new").constData(),
                     QFile::encodeName(l + "/b.tmp").constData()) == 0);

    QString report;
    answerBox(true, nullptr, nullptr, [&](QWidget *Confirm) { answerBox(true, &report, Confirm); });
    dialog->btnOk->click();
    KV_TRY_VERIFY(!report.isEmpty());
    QCOMPARE(report,
             QStringLiteral("2 file(s) could not be deleted:\n%1\n%2").arg(l + "/sub/a.tmp", l + "/b.tmp"));
    QCOMPARE(KVReadTestFile(elsewhere.filePath("a.tmp")), QByteArray("not found"));
    QCOMPARE(KVReadTestFile(l + "/b.tmp"), QByteArray("written later"));
    dialog->close();
    KV_TRY_VERIFY(dialog.isNull());
}

void tst_formCleanup::everyFailureReachesTheReport()
{
    // A file system mounted in the Trash stays, and the folder holding it says so, whether the
    // mount comes before or after the entries that do go: one Trash of each order.
    QTemporaryDir first, second;
    QString why;
    QVERIFY(QDir().mkpath(first.filePath("files/a")));
    KVWriteTestFile(first.filePath("files/b"), "goes");
    KVWriteTestFile(second.filePath("files/a"), "goes");
    QVERIFY(QDir().mkpath(second.filePath("files/b")));
    if (!KVMountTmpfs(first.filePath("files/a"), &why) || !KVMountTmpfs(second.filePath("files/b"), &why))
        QSKIP(qPrintable(why));
    QPointer<TfCleanup> dialog = makeDialog({}, {first.filePath("files"), second.filePath("files")});
    dialog->chkTemp->setChecked(false);
    QString report;
    answerBox(true, nullptr, nullptr, [&](QWidget *Confirm) { answerBox(true, &report, Confirm); });
    dialog->btnOk->click();
    KV_TRY_VERIFY(!report.isEmpty());
    QCOMPARE(report, QStringLiteral("2 file(s) could not be deleted:\n%1\n%2")
                         .arg(first.filePath("files"), second.filePath("files")));
    QVERIFY(!exists(first.filePath("files/b")) && !exists(second.filePath("files/a")));
    KVUnmount(first.filePath("files/a"));
    KVUnmount(second.filePath("files/b"));
    dialog->close();
    KV_TRY_VERIFY(dialog.isNull());
}

QTEST_MAIN(tst_formCleanup)
#include "tst_formCleanup.moc"
