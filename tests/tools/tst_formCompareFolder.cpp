// The folder comparison window: a run shows coloured rows and the summary, the columns sort, the
// report is saved in the order shown, an empty run keeps the rows, and Close waits for a run.

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "support/KVTestFiles.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "tools/compare/KVCompareReport.h"
#include "tools/compare/formCompareFolder.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Joins columns 1 to 3 of each top-level row with '|', top to bottom, so one list comparison
// checks both the row contents and the order shown; column 0 is left out.
QStringList shownRows(QTreeWidget *List)
{
    QStringList rows;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = List->topLevelItem(i);
        rows << item->text(1) + u'|' + item->text(2) + u'|' + item->text(3);
    }
    return rows;
}

// Builds L and R under Dir: one identical pair, and one pair of equal length whose contents
// differ. It also writes a left-only file whose name has angle brackets, and a right-only
// subfolder holding one file. The && chain stops at the first write that fails and returns false.
bool makeFolders(const QTemporaryDir &Dir)
{
    return KVWriteTestFile(Dir.filePath("L/same.txt"), "same") &&
           KVWriteTestFile(Dir.filePath("R/same.txt"), "same") &&
           KVWriteTestFile(Dir.filePath("L/diff.txt"), "left") &&
           KVWriteTestFile(Dir.filePath("R/diff.txt"), "rite") &&
           KVWriteTestFile(Dir.filePath("L/<only left>.txt"), "x") &&
           KVWriteTestFile(Dir.filePath("R/sub/deep.txt"), "x");
}
} // namespace

class tst_formCompareFolder : public QObject
{
    Q_OBJECT
private slots:
    void runShowsRows();
    void sortsAndSaves();
    void emptyRunKeepsRows();
    void closeWaitsForRun();
    void language();
    void pictures();
};

void tst_formCompareFolder::runShowsRows()
{
    QTemporaryDir dir;
    QVERIFY(makeFolders(dir));
    TfCompareFolder dialog;
    // The left path carries a trailing slash and the right one does not; LeftFolder and header 1
    // show the left path without it, and header 3 shows the right path.
    dialog.SetFolders(dir.filePath("L") + u'/', dir.filePath("R"));
    QCOMPARE(dialog.LeftFolder, dir.filePath("L"));
    QCOMPARE(dialog.lvList->headerItem()->text(1), dir.filePath("L"));
    QCOMPARE(dialog.lvList->headerItem()->text(3), dir.filePath("R"));
    dialog.show();
    TKVShotOnFailure shot(&dialog);
    QVERIFY(!dialog.btnSave->isEnabled());
    // The rows are read right after the click, so the whole run has ended by the time click()
    // returns.
    dialog.btnOk->click();
    // Codes "<  ", "< >", "=" and "  >" mark left only, different, identical and right only; a
    // one-sided row leaves the other name empty. Without the recursive box the subfolder is one
    // row and its file is not listed.
    QCOMPARE(shownRows(dialog.lvList), (QStringList{"<only left>.txt|<  |", "diff.txt|< >|diff.txt",
                                                    "same.txt|=|same.txt", "|  >|sub"}));
    QCOMPARE(dialog.lResult->GetActualText(),
             QStringLiteral("Identical: 1, Different: 1, Only in left: 1, Only in right: 1"));
    // Row 1 is diff.txt: its left name is drawn red. Row 3 is the right-only sub: its right name
    // is blue.
    QCOMPARE(dialog.lvList->topLevelItem(1)->foreground(1).color(), QColor(255, 0, 0));
    QCOMPARE(dialog.lvList->topLevelItem(3)->foreground(3).color(), QColor(0, 0, 255));
    QVERIFY(dialog.btnSave->isEnabled());
    QVERIFY(dialog.btnOk->isVisible());
    QVERIFY(!dialog.btnStop->isVisible());
    QVERIFY(!dialog.ProgressBar->isVisible());

    // With recursion the sub row stays and sub/deep.txt is added after it: 4 + 1 = 5 rows.
    dialog.chkRecursive->setChecked(true);
    dialog.btnOk->click();
    QCOMPARE(dialog.lvList->topLevelItemCount(), 5);
    QCOMPARE(shownRows(dialog.lvList).last(), QStringLiteral("|  >|sub/deep.txt"));
    // "left" and "rite" are both 4 bytes, so only a content comparison, not a size check, tells
    // this pair apart.
    QVERIFY(dialog.CompareFiles(dir.filePath("L/same.txt"), dir.filePath("R/same.txt")));
    QVERIFY(!dialog.CompareFiles(dir.filePath("L/diff.txt"), dir.filePath("R/diff.txt")));
    QStringList listed;
    // The listed name keeps the "sub/" prefix, so it is relative to the compared right folder and
    // not to the folder passed in.
    dialog.GetListInFolder(2, dir.filePath("R/sub"), listed, false);
    QCOMPARE(listed, QStringList{"sub/deep.txt"});
}

void tst_formCompareFolder::sortsAndSaves()
{
    QTemporaryDir dir;
    QVERIFY(makeFolders(dir));
    TfCompareFolder dialog;
    dialog.SetFolders(dir.filePath("L"), dir.filePath("R"));
    dialog.btnOk->click();
    // Sorting by the result column gives same, different, left only, right only. This is not the
    // order of the column text, since '<' sorts before '='.
    dialog.lvList->header()->sectionClicked(2);
    QCOMPARE(shownRows(dialog.lvList), (QStringList{"same.txt|=|same.txt", "diff.txt|< >|diff.txt",
                                                    "<only left>.txt|<  |", "|  >|sub"}));
    QString proposed;
    const QString path = dir.filePath("report.html");
    // Stands in for the save dialog: it receives the proposed file name and returns the path to
    // write, where an empty string means the user cancelled.
    dialog.OnChooseReportFile = [&](const QString &Proposed) {
        proposed = Proposed;
        return path;
    };
    dialog.btnSave->click();
    QCOMPARE(proposed, QStringLiteral("compare result.html"));
    // The rows go in the order shown, and the name with angle brackets is escaped.
    const QByteArray report = KVReadTestFile(path);
    // The file matches KVCompareReportBytes built from Rows(), so Rows() must already follow the
    // sorted order.
    QCOMPARE(report, Korvabine::KVCompareReportBytes(dialog.LeftFolder, dialog.RightFolder, dialog.Rows()));
    QVERIFY(report.indexOf("same.txt") < report.indexOf("diff.txt"));
    QVERIFY(report.contains("&lt;only left&gt;.txt"));
    // Cancelling the save dialog writes nothing.
    QFile::remove(path);
    dialog.OnChooseReportFile = [](const QString &) { return QString(); };
    dialog.btnSave->click();
    QVERIFY(!QFileInfo::exists(path));
}

void tst_formCompareFolder::emptyRunKeepsRows()
{
    QTemporaryDir dir;
    QVERIFY(makeFolders(dir));
    TfCompareFolder dialog;
    dialog.SetFolders(dir.filePath("L"), dir.filePath("R"));
    dialog.btnOk->click();
    // Kept so the next check can show that a run over two empty folders leaves the summary
    // untouched.
    const QString summary = dialog.lResult->Caption();
    QVERIFY(QDir(dir.path()).mkpath("E1") && QDir(dir.path()).mkpath("E2"));
    dialog.SetFolders(dir.filePath("E1"), dir.filePath("E2"));
    dialog.btnOk->click();
    // Still the 4 rows of the first run: the empty result replaces neither the list nor the
    // enabled Save button.
    QCOMPARE(dialog.lvList->topLevelItemCount(), 4);
    QCOMPARE(dialog.lResult->Caption(), summary);
    QVERIFY(dialog.btnSave->isEnabled());
}

void tst_formCompareFolder::closeWaitsForRun()
{
    QTemporaryDir dir;
    // Enough data that the run lets events through while comparing.
    const QByteArray big(8 << 20, 'q');
    // Each file is 8 << 20 = 8,388,608 bytes, and both pairs are identical.
    QVERIFY(KVWriteTestFile(dir.filePath("L/a"), big) && KVWriteTestFile(dir.filePath("R/a"), big));
    QVERIFY(KVWriteTestFile(dir.filePath("L/b"), big) && KVWriteTestFile(dir.filePath("R/b"), big));
    TfCompareFolder dialog;
    dialog.SetFolders(dir.filePath("L"), dir.filePath("R"));
    bool runningAtClose = false, visibleAfterClose = false;
    // The run starts first; the close comes while it goes on.
    QTimer::singleShot(0, &dialog, [&] { dialog.btnOk->click(); });
    QTimer::singleShot(0, &dialog, [&] {
        runningAtClose = dialog.Running();
        dialog.btnCancel->click();
        visibleAfterClose = dialog.isVisible();
    });
    const int result = dialog.exec();
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(runningAtClose);
    QVERIFY(visibleAfterClose); // the window stayed until the run had ended
    QVERIFY(!dialog.Running());
    // The run was stopped: nothing after the stopped pair, and that pair is not "=".
    QVERIFY(dialog.Rows().size() <= 2);
    for (const TKVCompareRow &row : dialog.Rows())
        if (row.Left == u"b") QVERIFY(row.Code != ccSame);
}

void tst_formCompareFolder::language()
{
    QTemporaryDir dir;
    QVERIFY(makeFolders(dir));
    // A translated window, and a summary text whose conversions do not fit its numbers.
    QVERIFY(KVWriteTestFile(
        dir.filePath("lang/de-DE.lang"),
        "[RES]\nFOLDERCOMPARE_RESULT=%s gleich, %n, %d/%d/%d/%d/%d\n"
        "[formCompareFolder]\nCaption.btnOk=Vergleichen\nCaption.chkRecursive=Unterordner\n"));
    TKVLangManager lang(dir.filePath("lang"), 0x0407, 0);
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    // Built only after the language is set, because its captions are checked straight after
    // construction.
    TfCompareFolder dialog;
    QCOMPARE(dialog.btnOk->text(), QStringLiteral("Vergleichen"));
    QCOMPARE(dialog.chkRecursive->text(), QStringLiteral("Unterordner"));
    dialog.SetFolders(dir.filePath("L"), dir.filePath("R"));
    dialog.btnOk->click();
    QVERIFY(dialog.lResult->Caption().contains(QStringLiteral("gleich")));
}

void tst_formCompareFolder::pictures()
{
    QTemporaryDir dir;
    QVERIFY(makeFolders(dir));
    TfCompareFolder dialog;
    dialog.SetFolders(dir.filePath("L"), dir.filePath("R"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    dialog.btnOk->click();
    // The two name columns share what the result column leaves.
    const int name = dialog.lvList->columnWidth(1);
    QCOMPARE(dialog.lvList->columnWidth(3), name);
    QVERIFY(qAbs(name * 2 + 30 + dialog.lvList->columnWidth(2) - dialog.lvList->viewport()->width()) <= 1);
    const QImage x2 = KVSaveShotsAtRatios(&dialog, QStringLiteral("compare-folders"));
    // A null image from the ratio-2 shot skips the detail check.
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

QTEST_MAIN(tst_formCompareFolder)
#include "tst_formCompareFolder.moc"
