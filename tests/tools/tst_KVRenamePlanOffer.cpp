// The question that offers a cut-short multi-rename: each of its four answers, and the fourth
// button beside the message box's own three, its caption from the language file as theirs.

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"
#include "support/KVTestFiles.h"
#include "support/KVTestGuard.h"
#include "support/KVTestModal.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "tools/rename/KVRenamePlanOffer.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

// Qt Test cases for KVAskRenamePlan; each case puts a callback in place through KVWhenModal that
// gets the message box it opens and answers it.
class tst_KVRenamePlanOffer : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void forgetStandsBesideTheOthers();
};

namespace {

// The two moves swap a.jpg and b.jpg, so the first entry in Where carries an extra suffix and the
// second is unchanged; the tests expect the question to report 0 of 2.
TKVRenamePlan samplePlan()
{
    TKVRenamePlan plan;
    plan.Path = QStringLiteral("/nowhere/0-0.plan");
    plan.Folder = QStringLiteral("/media/stick/photos");
    plan.Moves = {{plan.Folder + "/a.jpg", plan.Folder + "/b.jpg"},
                  {plan.Folder + "/b.jpg", plan.Folder + "/a.jpg"}};
    plan.Where = {plan.Folder + "/a.jpg.kvrename-ABCDEFGH", plan.Folder + "/b.jpg"};
    return plan;
}

} // namespace

void tst_KVRenamePlanOffer::answers_data()
{
    // btn1, btn2 and btn3 are Cancel, No and Yes, as the row names show; the other values are
    // keys, or the box being closed.
    QTest::addColumn<QString>("press"); // a button's name, or a key
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes finishes") << "btn3" << int(TKVRenamePlanAnswer::Finish);
    QTest::newRow("No undoes") << "btn2" << int(TKVRenamePlanAnswer::Undo);
    QTest::newRow("Cancel asks later") << "btn1" << int(TKVRenamePlanAnswer::Later);
    QTest::newRow("Forget forgets") << "btnForget" << int(TKVRenamePlanAnswer::Forget);
    QTest::newRow("Alt+F forgets") << "Alt+F" << int(TKVRenamePlanAnswer::Forget);
    QTest::newRow("Escape asks later") << "Escape" << int(TKVRenamePlanAnswer::Later);
    QTest::newRow("Enter finishes") << "Enter" << int(TKVRenamePlanAnswer::Finish);
    QTest::newRow("close box asks later") << "close" << int(TKVRenamePlanAnswer::Later);
}

void tst_KVRenamePlanOffer::answers()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QString asked;
    KVWhenModal([&](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        // The text is kept before the box is answered, so it can still be checked after the box
        // has gone.
        asked = box->Text();
        if (press == "Alt+F")
            QTest::keyClick(box, Qt::Key_F, Qt::AltModifier);
        else if (press == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == "Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (press == "close")
            box->close();
        else
            box->findChild<QPushButton *>(press)->click();
    });
    QCOMPARE(int(KVAskRenamePlan(nullptr, samplePlan())), answer);
    // QVERIFY2 prints the whole question if either part is missing.
    QVERIFY2(asked.contains("0 of 2") && asked.contains("Forget"), qPrintable(asked));
    // Whichever way it was answered, the box must no longer be modal.
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_KVRenamePlanOffer::forgetStandsBesideTheOthers()
{
    QTemporaryDir dir;
    KVWriteTestFile(dir.filePath("en-US.lang"), "[RES]\nYES=&Ja\nREN_FORGET=&Vergessen\n");
    // The language manager reads the temporary folder, where the file sets only YES and
    // REN_FORGET.
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // The guard is declared after lang, so it is destroyed first and puts the old global language
    // back while lang still exists.
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    KVWhenModal([](QWidget *w) {
        auto *box = qobject_cast<TfMsgBox *>(w);
        QVERIFY(box);
        auto *forget = box->findChild<QPushButton *>("btnForget");
        QVERIFY(forget && forget->isVisible());
        QCOMPARE(box->btn3->text(), QString("&Ja"));
        QCOMPARE(forget->text(), QString("&Vergessen"));
        // In the buttons' row, as far left of Yes as No is right of it, and inside the box.
        QCOMPARE(forget->size(), box->btn3->size());
        QCOMPARE(forget->y(), box->btn3->y());
        // Equal spacing: with Yes at x=200 and No at x=290, Forget must sit at x=110.
        QCOMPARE(box->btn3->x() - forget->x(), box->btn2->x() - box->btn3->x());
        QVERIFY(box->rect().contains(forget->geometry()));
        KVSaveShotsAtRatios(box, "rename-plan-offer");
        // Cancel ends the dialog, so the expected answer is Later.
        box->btn1->click();
    });
    QCOMPARE(KVAskRenamePlan(nullptr, samplePlan()), TKVRenamePlanAnswer::Later);
}

QTEST_MAIN(tst_KVRenamePlanOffer)
#include "tst_KVRenamePlanOffer.moc"
