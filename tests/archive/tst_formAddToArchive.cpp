// The add-to-archive dialog: naming rules, the program controls per format, OK's check.

#include "archive/KVAddToArcRules.h"
#include "archive/formAddToArchive.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

// Exercises the add-to-archive dialog TfAddToArc and its naming helper KVAddToArc::ArcFileNameFor
// as Qt Test private slots. The data-driven pair checks that the helper and the dialog's
// GetArcFileName give the same name for each row. Other slots drive the dialog through SetFormat
// or radio-button clicks and check the renamed file-name items, the program field and volume
// controls, OK's acceptance, and the password warning. Tests that check visibility call show()
// first, because isVisible() is false for children of a hidden window. The last slot saves
// screenshots and checks that the visible direct children fit inside the dialog.
class tst_formAddToArchive : public QObject
{
    Q_OBJECT
private slots:
    void arcFileName_data();
    void arcFileName();
    void switchingFormatRenames();
    void zipHidesProgram();
    void okNeedsProgram();
    void passwordWarning();
    void pictures();
};

// A mismatched extension is kept and the format's extension appended, as in "backup.rar" with
// format 1 giving "backup.rar.zip". A matching extension in another case is left alone. Empty text
// stays empty, and a dot in a folder name is not taken as an extension.
void tst_formAddToArchive::arcFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("other extension") << "backup.rar" << 1 << "backup.rar.zip";
    QTest::newRow("same, other case") << "backup.ZIP" << 1 << "backup.ZIP";
    QTest::newRow("none") << "backup" << 5 << "backup.7z";
    QTest::newRow("empty") << "" << 1 << "";
    QTest::newRow("dot in folder") << "/a.b/backup" << 2 << "/a.b/backup.rar";
}

void tst_formAddToArchive::arcFileName()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, name);
    QCOMPARE(KVAddToArc::ArcFileNameFor(text, format), name);
    // The format is set before the text, so the name is derived from the edit text as it stands
    // under the chosen format.
    TfAddToArc dialog;
    dialog.SetFormat(format);
    dialog.cbFileName->setEditText(text);
    QCOMPARE(dialog.GetArcFileName(), name);
}

void tst_formAddToArchive::switchingFormatRenames()
{
    TfAddToArc dialog;
    TKVShotOnFailure shot(&dialog);
    dialog.RarProg = QStringLiteral("/opt/rar/rar");
    // Two items let the check cover renaming of every list entry, not only the current one.
    dialog.cbFileName->addItems({QStringLiteral("backup.zip"), QStringLiteral("/home/u/docs")});
    dialog.cbFileName->setCurrentIndex(0);
    dialog.SetFormat(1);
    // A click goes through the radio button's own handling rather than SetFormat, and it should
    // also fill the program field from RarProg.
    dialog.rbRAR->click();
    QCOMPARE(dialog.GetFormat(), 2);
    QCOMPARE(dialog.cbFileName->itemText(0), QStringLiteral("backup.rar"));
    QCOMPARE(dialog.cbFileName->itemText(1), QStringLiteral("/home/u/docs.rar"));
    QCOMPARE(dialog.cbFileName->currentIndex(), 0);
    QCOMPARE(dialog.eExternalProg->text(), QStringLiteral("/opt/rar/rar"));
    dialog.rb7z->click();
    QCOMPARE(dialog.cbFileName->currentText(), QStringLiteral("backup.7z"));
    QCOMPARE(dialog.GetFormat(), 5);
}

void tst_formAddToArchive::zipHidesProgram()
{
    TfAddToArc dialog;
    dialog.show();
    TKVShotOnFailure shot(&dialog);
    dialog.SetFormat(1);
    QVERIFY(!dialog.eExternalProg->isVisible());
    QVERIFY(!dialog.btnBrowseExtProg->isVisible());
    QVERIFY(!dialog.cbVolume->isEnabled());
    // Format 4 shows the program field and enables volumes, and the combo boxes are expected to
    // read Normal and None.
    dialog.SetFormat(4);
    QVERIFY(dialog.eExternalProg->isVisible());
    QVERIFY(dialog.cbVolume->isEnabled());
    QCOMPARE(dialog.cbCompLevel->currentText(), QStringLiteral("Normal"));
    QCOMPARE(dialog.cbVolume->currentText(), QStringLiteral("None"));
}

void tst_formAddToArchive::okNeedsProgram()
{
    TfAddToArc dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    dialog.SevenZipProg = QStringLiteral("/no/such/7z");
    dialog.SetFormat(5);
    // OK with a nonexistent program keeps the dialog open, leaves result at 0 and selects the bad
    // path for editing.
    dialog.btnOk->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(dialog.eExternalProg->selectedText(), QStringLiteral("/no/such/7z"));
    dialog.eExternalProg->setText(QStringLiteral("/bin/sh"));
    dialog.btnOk->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The accepted path is written back into SevenZipProg.
    QCOMPARE(dialog.SevenZipProg, QStringLiteral("/bin/sh"));
    // ZIP needs no program at all.
    TfAddToArc zip;
    // This dialog is never shown, so acceptance here does not depend on the window being exposed.
    zip.SetFormat(1);
    zip.btnOk->click();
    QCOMPARE(zip.result(), int(QDialog::Accepted));
}

void tst_formAddToArchive::passwordWarning()
{
    TfAddToArc dialog;
    dialog.show();
    dialog.SetFormat(2);
    QVERIFY(!dialog.lPasswordWarning->isVisible());
    // Under format 2 the warning appears only once a password is entered.
    dialog.ePassword->setText(QStringLiteral("pw"));
    QVERIFY(dialog.lPasswordWarning->isVisible());
    dialog.SetFormat(5); // 7z reads it from its input
    QVERIFY(!dialog.lPasswordWarning->isVisible());
    dialog.SetFormat(3);
    QVERIFY(dialog.lPasswordWarning->isVisible());
}

void tst_formAddToArchive::pictures()
{
    TfAddToArc dialog;
    dialog.cbFileName->addItem(QStringLiteral("backup.zip"));
    dialog.RarProg = QStringLiteral("/usr/bin/rar");
    dialog.SetFormat(2);
    dialog.ePassword->setText(QStringLiteral("pw"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    // Each shot is expected to return a non-empty result.
    QVERIFY(!KVSaveShot(&dialog, QStringLiteral("rar")).isEmpty());
    dialog.SetFormat(1);
    QVERIFY(!KVSaveShot(&dialog, QStringLiteral("zip")).isEmpty());
    // Nothing may spill past the dialog's fixed client area.
    for (QWidget *w : dialog.findChildren<QWidget *>())
        if (w->isVisible() && w->parentWidget() == &dialog)
            QVERIFY2(dialog.rect().contains(w->geometry()),
                     qPrintable(w->objectName() + w->metaObject()->className()));
}

QTEST_MAIN(tst_formAddToArchive)
#include "tst_formAddToArchive.moc"
