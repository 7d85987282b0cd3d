// The split dialog: the file line, the default piece size, the count as the size changes, and
// the folder chooser.

#include "controls/KVLabel.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "tools/split/formFileSplit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_formFileSplit : public QObject
{
    Q_OBJECT
private slots:
    void opens_data();
    void opens();
    void countFollowsSize();
    void browse();
    void pictures();
};

void tst_formFileSplit::opens_data()
{
    // Each row gives a file size, the piece size picked by default, and the count shown. Sizes are
    // in units of 1024: 1,000,000 / 737,280 (720 KB) rounds up to 2, and 30,000,000 / 10,485,760
    // (10 MB) to 3. Likewise 4,700,000,000 / 104,857,600 (100 MB) is 44.8, giving 45.
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("count");
    QTest::newRow("small file") << quint64(1000000) << "720 KB"
                                << "Number of splitted files: 2";
    QTest::newRow("30 MB") << quint64(30000000) << "10 MB"
                           << "Number of splitted files: 3";
    QTest::newRow("a DVD image") << quint64(4700000000ULL) << "100 MB"
                                 << "Number of splitted files: 45";
}

void tst_formFileSplit::opens()
{
    QFETCH(quint64, fileSize);
    QFETCH(QString, size);
    QFETCH(QString, count);
    TfFileSplit dialog;
    // The name holds '<' and '&', which would be lost or reshaped if the label read it as rich
    // text.
    dialog.FileName = QStringLiteral("/data/<odd> & name.iso");
    dialog.FileSize = fileSize;
    dialog.show();
    TKVShotOnFailure shot(&dialog);
    QCOMPARE(dialog.cbSplitSize->currentText(), size);
    QCOMPARE(dialog.lSplitCount->text(), count);
    // The name is shown as it is, never read as markup.
    QVERIFY(dialog.lFileName->GetActualText().startsWith(QStringLiteral("<odd> & name.iso (")));
}

void tst_formFileSplit::countFollowsSize()
{
    TfFileSplit dialog;
    dialog.FileName = QStringLiteral("/data/a.bin");
    // 10 MB here is 10,485,760 bytes. 2880 KB (2,949,120 bytes) gives 3.56, rounded up to 4. 3 MB
    // gives 3.33, also 4, and 1 MB gives exactly 10.
    dialog.FileSize = 10 * 1024 * 1024;
    dialog.show();
    dialog.cbSplitSize->setCurrentIndex(1); // 2880 KB
    QCOMPARE(dialog.lSplitCount->text(), QStringLiteral("Number of splitted files: 4"));
    dialog.cbSplitSize->setEditText(QStringLiteral("3 MB"));
    QCOMPARE(dialog.lSplitCount->text(), QStringLiteral("Number of splitted files: 4"));
    dialog.cbSplitSize->setEditText(QStringLiteral("1 MB"));
    QCOMPARE(dialog.lSplitCount->text(), QStringLiteral("Number of splitted files: 10"));
    // A text that is no size keeps the last count, and gives no size.
    dialog.cbSplitSize->setEditText(QStringLiteral("1.5 MB"));
    QCOMPARE(dialog.lSplitCount->text(), QStringLiteral("Number of splitted files: 10"));
    QCOMPARE(dialog.SplitSize(), quint64(0));
}

void tst_formFileSplit::browse()
{
    TfFileSplit dialog;
    dialog.ePath->setText(QStringLiteral("/start"));
    QString start, caption, answer = QStringLiteral("/chosen");
    // Stands in for the folder dialog: it is given the current path and the caption, and an empty
    // answer leaves ePath unchanged.
    dialog.OnSelectFolder = [&](const QString &Start, const QString &Caption) {
        start = Start;
        caption = Caption;
        return answer;
    };
    dialog.bBrowse->click();
    QCOMPARE(start, QStringLiteral("/start"));
    QCOMPARE(caption, QStringLiteral("Split File - Select a destination"));
    QCOMPARE(dialog.ePath->text(), QStringLiteral("/chosen"));
    answer.clear();
    dialog.bBrowse->click();
    QCOMPARE(dialog.ePath->text(), QStringLiteral("/chosen"));
}

void tst_formFileSplit::pictures()
{
    TfFileSplit dialog;
    dialog.FileName = QStringLiteral("/data/holiday video.mkv");
    // 734,003,200 bytes is 700 × 1024 × 1024.
    dialog.FileSize = 734003200;
    dialog.ePath->setText(QStringLiteral("/home/user/Videos"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    const QImage x2 = KVSaveShotsAtRatios(&dialog, QStringLiteral("split-dialog"));
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

QTEST_MAIN(tst_formFileSplit)
#include "tst_formFileSplit.moc"
