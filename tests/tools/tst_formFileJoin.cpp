// The join dialog: the pieces it opens with, the size line, moving and removing pieces, and the
// file pickers.

#include "controls/KVLabel.h"
#include "support/KVTestFiles.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "tools/split/formFileJoin.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class tst_formFileJoin : public QObject
{
    Q_OBJECT
private slots:
    void opensWithPieces();
    void editsList();
    void pickers();
    void pictures();
};

void tst_formFileJoin::opensWithPieces()
{
    QTemporaryDir dir;
    // Four 1000-byte files, one of them with a .crc ending.
    for (const char *name : {"x.001", "x.002", "x.003", "x.crc"})
        QVERIFY(KVWriteTestFile(dir.filePath(name), QByteArray(1000, 'a')));
    TfFileJoin dialog;
    // Given only the .crc file, the dialog lists the three numbered pieces in order and not the
    // .crc; their sizes add up to 3,000, shown with a thousands separator.
    dialog.SetFiles({dir.filePath("x.crc")});
    dialog.show();
    QCOMPARE(dialog.Files(),
             (QStringList{dir.filePath("x.001"), dir.filePath("x.002"), dir.filePath("x.003")}));
    QCOMPARE(dialog.lSizeInfo->Caption(), QStringLiteral("3,000 bytes"));
    // Showing it again keeps the list as the user left it.
    dialog.lbFiles->setCurrentRow(2);
    dialog.btnDelete->click();
    dialog.hide();
    dialog.show();
    QCOMPARE(dialog.Files().size(), 2);
}

void tst_formFileJoin::editsList()
{
    TfFileJoin dialog;
    // These paths do not exist, so the list can be edited without any files on disk.
    dialog.SetFiles({"/a", "/b", "/c"});
    dialog.lbFiles->setCurrentRow(0);
    dialog.btnUp->click(); // the first cannot go up
    QCOMPARE(dialog.Files(), (QStringList{"/a", "/b", "/c"}));
    dialog.btnDown->click();
    QCOMPARE(dialog.Files(), (QStringList{"/b", "/a", "/c"}));
    // The current row stays 0 after the move, so it now selects "/b" and not the moved "/a".
    QCOMPARE(dialog.lbFiles->currentRow(), 0); // the selection stays where it was
    dialog.lbFiles->setCurrentRow(2);
    dialog.btnDown->click(); // the last cannot go down
    // Row 2 is "/a" after the earlier move; Down is ignored on the last row and Up swaps it with
    // "/c".
    dialog.btnUp->click();
    QCOMPARE(dialog.Files(), (QStringList{"/b", "/c", "/a"}));
    dialog.btnDelete->click();
    QCOMPARE(dialog.Files(), (QStringList{"/b", "/c"}));
    QCOMPARE(dialog.lSizeInfo->Caption(), QStringLiteral("0 bytes")); // files that cannot be read count 0
}

void tst_formFileJoin::pickers()
{
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("p"), "12345"));
    TfFileJoin dialog;
    // The same file is picked twice and both entries are kept, so the size line reads 5 + 5 = 10
    // bytes.
    QStringList files = {dir.filePath("p"), dir.filePath("p")};
    dialog.OnChooseFiles = [&] { return files; };
    dialog.btnAdd->click();
    QCOMPARE(dialog.Files().size(), 2);
    QCOMPARE(dialog.lSizeInfo->Caption(), QStringLiteral("10 bytes"));
    // An empty pick, as when the picker is cancelled, leaves the list unchanged.
    files.clear();
    dialog.btnAdd->click();
    QCOMPARE(dialog.Files().size(), 2);
    QString target = QStringLiteral("/else/joined.bin");
    dialog.eFileName->setText(QStringLiteral("proposed"));
    dialog.OnChooseTarget = [&] { return target; };
    dialog.btnBrowse->click();
    QCOMPARE(dialog.eFileName->text(), QStringLiteral("/else/joined.bin"));
    // An empty target keeps the text that is already in the box.
    target.clear();
    dialog.btnBrowse->click();
    QCOMPARE(dialog.eFileName->text(), QStringLiteral("/else/joined.bin"));
}

void tst_formFileJoin::pictures()
{
    QTemporaryDir dir;
    for (const char *name : {"holiday.mkv.001", "holiday.mkv.002", "holiday.mkv.003"})
        QVERIFY(KVWriteTestFile(dir.filePath(name), QByteArray(2048, 'a')));
    TfFileJoin dialog;
    dialog.eFileName->setText(QStringLiteral("holiday.mkv"));
    // Given only the second piece, the dialog finds all three pieces that share the name.
    dialog.SetFiles({dir.filePath("holiday.mkv.002")});
    dialog.chkIsText->setChecked(false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    QCOMPARE(dialog.Files().size(), 3);
    const QImage x2 = KVSaveShotsAtRatios(&dialog, QStringLiteral("join-dialog"));
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

QTEST_MAIN(tst_formFileJoin)
#include "tst_formFileJoin.moc"
