// The attribute dialog offscreen: what it opens with, its answers and keys, and what it gives back.

#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "tools/attributes/formChangeAttr.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

using namespace Korvabine;

class tst_formChangeAttr : public QObject
{
    Q_OBJECT
private slots:
    void opensWithTheEntry();
    void answers_data();
    void answers();
    void askGivesTheChoice();
};

namespace {
// Arms Inside to run once the dialog's modal loop is up, then blocks in Execute until the dialog
// is answered; the order matters, since a callback armed after Execute would only run once the
// dialog had already closed.
int run(TfChangeAttr &Dialog, quint32 Attributes, const QDateTime &Time, const std::function<void()> &Inside)
{
    KVWhenModal([&](QWidget *) { Inside(); });
    return Dialog.Execute(Attributes, Time);
}
} // namespace

void tst_formChangeAttr::opensWithTheEntry()
{
    TfChangeAttr dialog(nullptr);
    const QDateTime when(QDate(2019, 11, 30), QTime(13, 45, 12), Qt::LocalTime);
    const int result = run(dialog, KVAttr::Archive | KVAttr::ReadOnly, when, [&] {
        QVERIFY(dialog.chkArchive->isChecked());
        QVERIFY(dialog.chkReadOnly->isChecked());
        QVERIFY(!dialog.chkHidden->isChecked());
        QVERIFY(!dialog.chkSystem->isChecked());
        // Only read-only can be set here.
        QVERIFY(dialog.chkReadOnly->isEnabled());
        QVERIFY(!dialog.chkArchive->isEnabled() && !dialog.chkHidden->isEnabled() &&
                !dialog.chkSystem->isEnabled());
        QCOMPARE(dialog.dtpDate->date(), QDate(2019, 11, 30));
        QCOMPARE(dialog.dtpTime->time(), QTime(13, 45, 12));
        QVERIFY(!dialog.dtpDate->isEnabled() && !dialog.dtpTime->isEnabled());
        // Ticking the change-time box is what enables the date and time editors; before it, both
        // stay disabled.
        dialog.chkChangeTime->click();
        QVERIFY(dialog.dtpDate->isEnabled() && dialog.dtpTime->isEnabled());
        QVERIFY(dialog.chkApplyToFolder->isChecked());
        QVERIFY(!dialog.chkRecursive->isChecked());
        // Execute takes no file name, so the label is filled by hand for the screenshots only.
        dialog.lFileName->setText(QStringLiteral("report.txt (1 / 3)"));
        KVSaveShotsAtRatios(&dialog, QStringLiteral("change-attributes"));
        // Both set flags are cleared and the time is left untouched, so OK must give back
        // attributes 0 and the opening time.
        dialog.chkArchive->setChecked(false);
        dialog.chkReadOnly->setChecked(false);
        dialog.btnOk->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(dialog.GetNewAttributes(), 0u);
    // The time was never edited, so the result is the opening moment converted with FromDateTime.
    QCOMPARE(dialog.GetNewFileTime(), KVFileTime::FromDateTime(when));
}

void tst_formChangeAttr::answers_data()
{
    QTest::addColumn<int>("Key");
    QTest::addColumn<QString>("Button");
    QTest::addColumn<int>("Result");
    // Results per answer: OK 1, Cancel 2, Skip 5, All 12. Escape maps to Skip rather than Cancel,
    // End to All, and closing the window counts as Cancel.
    QTest::newRow("escape is skip") << int(Qt::Key_Escape) << QString() << 5;
    QTest::newRow("end is all") << int(Qt::Key_End) << QString() << 12;
    QTest::newRow("enter is ok") << int(Qt::Key_Return) << QString() << 1;
    QTest::newRow("all") << 0 << "btnAll" << 12;
    QTest::newRow("skip") << 0 << "btnSkip" << 5;
    QTest::newRow("cancel") << 0 << "btnCancel" << 2;
    QTest::newRow("close box") << 0 << "close" << 2;
}

void tst_formChangeAttr::answers()
{
    QFETCH(int, Key);
    QFETCH(QString, Button);
    QFETCH(int, Result);
    TfChangeAttr dialog(nullptr);
    const int result = run(dialog, 0, QDateTime::currentDateTime(), [&] {
        // The key goes to the focused widget, where a user's press would land, falling back to the
        // dialog when nothing has focus.
        if (Key)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog,
                            Qt::Key(Key));
        else if (Button == QLatin1String("close"))
            dialog.close();
        else
            dialog.findChild<QPushButton *>(Button)->click();
    });
    QCOMPARE(result, Result);
}

void tst_formChangeAttr::askGivesTheChoice()
{
    TfChangeAttr dialog(nullptr);
    KVWhenModal([&](QWidget *) {
        QCOMPARE(dialog.lFileName->text(), QStringLiteral("a b.txt (2 / 5)"));
        dialog.chkReadOnly->setChecked(true);
        dialog.chkChangeTime->setChecked(true);
        dialog.dtpDate->setDate(QDate(2020, 2, 29));
        dialog.dtpTime->setTime(QTime(23, 59, 58));
        dialog.chkRecursive->setChecked(true);
        dialog.chkApplyToFolder->setChecked(false);
        dialog.btnAll->click();
    });
    // The index is zero-based, so index 1 of 5 labels the entry "a b.txt (2 / 5)"; Ask returns the
    // button's result together with every choice in one TKVAttrChoice.
    const TKVAttrChoice c = dialog.Ask(QStringLiteral("a b.txt"), 1, 5, 0, QDateTime::currentDateTime());
    QCOMPARE(c.Result, 12);
    QCOMPARE(c.Attributes, quint32(KVAttr::ReadOnly));
    QVERIFY(c.ChangeTime && c.Recursive && !c.ApplyToFolder);
    // The edited date and time are read as local time, hence the expected value built with
    // KVLocalToFileTime.
    QCOMPARE(c.Time, KVLocalToFileTime(QDate(2020, 2, 29), QTime(23, 59, 58)));
}

QTEST_MAIN(tst_formChangeAttr)
#include "tst_formChangeAttr.moc"
