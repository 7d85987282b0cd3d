// Permission texts to numbers, and the permission dialog: boxes and number in step, its answers
// and keys.

#include "remote/KVFTPAttr.h"
#include "remote/formFTPAttributes.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_formFTPAttributes : public QObject
{
    Q_OBJECT
private slots:
    void strToAttr_data();
    void strToAttr();
    void attrToMode_data();
    void attrToMode();
    void opensWithTextsNumber();
    void typingSetsBoxesOnThirdDigit();
    void boxClickShowsNumber();
    void specialBitsKeptUnlessTyped();
    void answers_data();
    void answers();
    void pictures();
};

// Letters count only in their own column. For "-wrxrw-xr-", the owner triple gives only x (1), the
// group triple gives r and w (6) and the others triple gives nothing, so the result is 160. The
// lowercase s or t also sets execute, while the uppercase S or T does not. Missing columns count
// as dashes, so "-rw" gives 600.
void tst_formFTPAttributes::strToAttr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("attr");
    QTest::newRow("folder") << "drwxr-xr-x" << 755;
    QTest::newRow("file") << "-rw-r--r--" << 644;
    QTest::newRow("nothing") << "----------" << 0;
    QTest::newRow("setuid, executable") << "-rwsr-xr-x" << 4755;
    QTest::newRow("setuid, not executable") << "-rwSr--r--" << 4644;
    QTest::newRow("setgid both cases") << "-rwxr-sr-S" << 2754;
    QTest::newRow("sticky") << "drwxrwxrwt" << 1777;
    QTest::newRow("sticky, not executable") << "drwxrwxrwT" << 1776;
    QTest::newRow("all special") << "-rwsrwsrwt" << 7777;
    QTest::newRow("wrong letters in place") << "-wrxrw-xr-" << 160;
    QTest::newRow("short text") << "-rw" << 600;
    QTest::newRow("empty") << "" << 0;
}

void tst_formFTPAttributes::strToAttr()
{
    QFETCH(QString, text);
    QFETCH(int, attr);
    QCOMPARE(FTPStrToAttr(text), attr);
}

// The decimal-written number is read as octal digits, so 755 becomes 0755. Each digit keeps only
// its low three bits, so 9 becomes 1. A negative value gives 0.
void tst_formFTPAttributes::attrToMode_data()
{
    QTest::addColumn<int>("attr");
    QTest::addColumn<uint>("mode");
    QTest::newRow("755") << 755 << 0755u;
    QTest::newRow("4755") << 4755 << 04755u;
    QTest::newRow("0") << 0 << 0u;
    QTest::newRow("9 keeps its low bits") << 9 << 01u;
    QTest::newRow("negative") << -1 << 0u;
}

void tst_formFTPAttributes::attrToMode()
{
    QFETCH(int, attr);
    QFETCH(uint, mode);
    QCOMPARE(FTPAttrToMode(attr), mode);
}

void tst_formFTPAttributes::opensWithTextsNumber()
{
    TfFTPAttributes dialog;
    TKVShotOnFailure shot(&dialog);
    // KVWhenModal arms a handler for the dialog that Execute is about to show modally.
    KVWhenModal([](QWidget *W) {
        auto *d = static_cast<TfFTPAttributes *>(W);
        QCOMPARE(d->eAttr->text(), QStringLiteral("0"));
        QVERIFY(!d->chkORead->isChecked());
        d->btnOk->click();
    });
    QCOMPARE(dialog.Execute(QStringLiteral("a.txt (1 / 2)"), QStringLiteral("----------"), false),
             int(TfFTPAttributes::arOK));
    QCOMPARE(dialog.GetAttr(), 0);
    // The same form for the next item starts from that item's text.
    KVWhenModal([](QWidget *W) { static_cast<TfFTPAttributes *>(W)->btnOk->click(); });
    QCOMPARE(dialog.Execute(QStringLiteral("b (2 / 2)"), QStringLiteral("drwxr-x---"), true), 1);
    QCOMPARE(dialog.GetAttr(), 750);
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("750"));
    QVERIFY(dialog.chkGExecute->isChecked() && !dialog.chkURead->isChecked());
}

void tst_formFTPAttributes::typingSetsBoxesOnThirdDigit()
{
    TfFTPAttributes dialog;
    dialog.show();
    TKVShotOnFailure shot(&dialog);
    dialog.SetAttr(0);
    dialog.eAttr->clear();
    dialog.eAttr->setFocus();
    // Two digits leave the value alone; the third digit applies the whole number.
    QTest::keyClicks(dialog.eAttr, QStringLiteral("75"));
    QCOMPARE(dialog.GetAttr(), 0);
    QTest::keyClicks(dialog.eAttr, QStringLiteral("5"));
    QCOMPARE(dialog.GetAttr(), 755);
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("755"));

    dialog.eAttr->clear();
    // "800" leaves the value at 755 and the text as typed.
    QTest::keyClicks(dialog.eAttr, QStringLiteral("800"));
    QCOMPARE(dialog.GetAttr(), 755);
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("800"));

    // A digit 8 or 9 sets the bits it has among 4, 2 and 1; the field then shows the boxes.
    dialog.eAttr->clear();
    // Here 9 keeps its bit 1, giving 701, and the field is rewritten from the boxes.
    QTest::keyClicks(dialog.eAttr, QStringLiteral("709"));
    QCOMPARE(dialog.GetAttr(), 701);
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("701"));

    // A letter is not accepted into the field.
    QTest::keyClicks(dialog.eAttr, QStringLiteral("x"));
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("701"));
}

void tst_formFTPAttributes::boxClickShowsNumber()
{
    TfFTPAttributes dialog;
    dialog.show();
    dialog.SetAttr(644);
    // From 644, chkOExecute adds 100 to give 744, and chkURead then removes 4 to give 740.
    dialog.chkOExecute->click();
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("744"));
    dialog.chkURead->click();
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("740"));
    QCOMPARE(dialog.GetAttr(), 740);
}

void tst_formFTPAttributes::specialBitsKeptUnlessTyped()
{
    TfFTPAttributes dialog;
    KVWhenModal([](QWidget *W) { static_cast<TfFTPAttributes *>(W)->btnOk->click(); });
    // The setuid bit parsed from "s" is kept through an OK without changes.
    QCOMPARE(dialog.Execute(QStringLiteral("su"), QStringLiteral("-rwsr-xr-x"), false), 1);
    QCOMPARE(dialog.GetAttr(), 4755); // unchanged dialog: nothing changes on the server
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("4755"));

    dialog.show();
    // Box clicks and three typed digits keep the special digit: 4755 becomes 4775, then 4700.
    dialog.chkGWrite->click();
    QCOMPARE(dialog.GetAttr(), 4775);
    dialog.eAttr->clear();
    QTest::keyClicks(dialog.eAttr, QStringLiteral("700"));
    QCOMPARE(dialog.GetAttr(), 4700);
    dialog.eAttr->clear();
    // Four typed digits replace the special digit too, so 0755 clears setuid. The next box click
    // writes three digits again: 755 becomes 655.
    QTest::keyClicks(dialog.eAttr, QStringLiteral("0755"));
    QCOMPARE(dialog.GetAttr(), 755);
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("0755"));
    dialog.chkOExecute->click();
    QCOMPARE(dialog.eAttr->text(), QStringLiteral("655"));
}

// The answers are 1 for Enter, 12 for Shift+Enter or End outside the field, and 5 for Esc. Enter
// and Shift+Enter give the same answer in the field as outside it.
void tst_formFTPAttributes::answers_data()
{
    QTest::addColumn<bool>("fieldFocused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("answer");
    QTest::newRow("Enter") << false << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Enter in the field") << true << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Shift+Enter") << false << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 12;
    QTest::newRow("Shift+Enter in the field") << true << int(Qt::Key_Enter) << int(Qt::ShiftModifier) << 12;
    QTest::newRow("End") << false << int(Qt::Key_End) << 0 << 12;
    QTest::newRow("End in the field, then Esc") << true << int(Qt::Key_End) << 0 << 5;
    QTest::newRow("Esc") << false << int(Qt::Key_Escape) << 0 << 5;
}

void tst_formFTPAttributes::answers()
{
    QFETCH(bool, fieldFocused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, answer);
    TfFTPAttributes dialog;
    KVWhenModal([=](QWidget *W) {
        auto *d = static_cast<TfFTPAttributes *>(W);
        QWidget *target = fieldFocused ? static_cast<QWidget *>(d->eAttr) : d->chkGRead;
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // End in the field only moves its cursor; Esc then answers.
        if (d->isVisible()) QTest::keyClick(target, Qt::Key_Escape);
    });
    QCOMPARE(dialog.Execute(QStringLiteral("x"), QStringLiteral("-rw-r--r--"), false), answer);
    // No answer changes the value parsed from the text.
    QCOMPARE(dialog.GetAttr(), 644);
}

void tst_formFTPAttributes::pictures()
{
    TfFTPAttributes dialog;
    dialog.lFileName->setText(QStringLiteral("index.html (3 / 12)"));
    dialog.SetAttr(FTPStrToAttr(QStringLiteral("-rwxr-x---")));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    KVSaveShotsAtRatios(&dialog, QStringLiteral("attributes"));

    // The close box cancels.
    dialog.hide();
    KVWhenModal([](QWidget *W) { W->close(); });
    // An empty text gives 0. Closing the window answers 2, the cancel answer.
    QCOMPARE(dialog.Execute(QStringLiteral("x"), QString(), false), 2);
}

QTEST_MAIN(tst_formFTPAttributes)
#include "tst_formFTPAttributes.moc"
