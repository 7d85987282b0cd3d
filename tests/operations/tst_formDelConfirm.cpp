/*
 * Drives the delete confirmation and delete warning dialogs through their answers. Each modal test
 * first registers a handler with KVWhenModal, which gets the dialog once it is shown, records what
 * it needs and closes it by a button, Escape or the title bar. Only then does the test call
 * KVAskDelConfirm or DelWarning and check the returned answer and the in-out mode. initTestCase
 * makes a settings object in a temporary folder and installs it as the global KZSetting, which
 * warningChoices writes its button options into. cleanupTestCase clears that pointer while the
 * object is still alive.
 */
#include "controls/KVLabel.h"
#include "core/KVAsker.h"
#include "operations/KVOperationTypes.h"
#include "operations/formDelConfirm.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_formDelConfirm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void confirmAnswers_data();
    void confirmAnswers();
    void attributeLine_data();
    void attributeLine();
    void warningChoices_data();
    void warningChoices();
    void warningTexts();
    void longNameKeepsExtension();

private:
    QTemporaryDir FDir;
    std::unique_ptr<TKorvabineSetting> FSetting;
};

void tst_formDelConfirm::initTestCase()
{
    FSetting = std::make_unique<TKorvabineSetting>(FDir.path());
    KZSetting = FSetting.get();
}

void tst_formDelConfirm::cleanupTestCase()
{
    KZSetting = nullptr;
}

void tst_formDelConfirm::confirmAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    QTest::newRow("all") << "btnAll" << int(daAll);
    QTest::newRow("yes") << "btnYes" << int(daYes);
    QTest::newRow("no") << "btnNo" << int(daNo);
    // Closing by the title bar and pressing Escape both answer daCancel.
    QTest::newRow("title bar") << "close" << int(daCancel);
    QTest::newRow("escape") << "escape" << int(daCancel);
}

void tst_formDelConfirm::confirmAnswers()
{
    QFETCH(QString, action);
    QFETCH(int, answer);
    // The request names this empty dot file, and the message must begin with the first ten
    // characters of FFileName and speak of important attributes.
    const QString path = FDir.path() + "/.hidden";
    QFile(path).open(QIODevice::WriteOnly);
    TKVAskRequest request;
    request.Kind = TKVAskKind::DeleteConfirm;
    request.Source = path;
    KVWhenModal([action](QWidget *w) {
        auto *d = qobject_cast<TfDelConfirm *>(w);
        QVERIFY(d);
        TKVShotOnFailure shot(d);
        QVERIFY(d->lMsg->text().startsWith(d->FFileName.left(10)));
        QVERIFY(d->lMsg->text().contains("important attributes"));
        if (action == "close")
            d->close();
        else if (action == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->findChild<QPushButton *>(action)->click();
    });
    QCOMPARE(KVAskDelConfirm(nullptr, request).Code, answer);
}

void tst_formDelConfirm::attributeLine_data()
{
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("line");
    // Names come in a fixed order, Readonly, System, Hidden, whatever the flag order, joined by
    // commas; no flags give an empty line.
    QTest::newRow("hidden read-only") << quint32(KVAttr::Hidden | KVAttr::ReadOnly) << "Readonly, Hidden";
    QTest::newRow("all three") << quint32(KVAttr::Hidden | KVAttr::ReadOnly | KVAttr::System)
                               << "Readonly, System, Hidden";
    QTest::newRow("none") << quint32(0) << "";
}

void tst_formDelConfirm::attributeLine()
{
    QFETCH(quint32, attributes);
    QFETCH(QString, line);
    QCOMPARE(KVDelConfirmAttributes(attributes), line);
}

void tst_formDelConfirm::warningChoices_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("defButton");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("deleteShown");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("modeAfter");
    // Mode 0 is recycle, 1 delete and 2 shred, as the row names say; defButton 0 focuses Delete, 1
    // Yes and 2 No. Delete shows only in recycle mode, and pressing it returns true and switches
    // the mode to 1. When Delete is hidden, a default of 0 moves focus to Yes. Escape and closing
    // return false and keep the mode.
    QTest::newRow("recycle, delete chosen") << 0 << 0 << "btnDelete" << true << "btnDelete" << true << 1;
    QTest::newRow("recycle, yes") << 0 << 2 << "btnYes" << true << "btnNo" << true << 0;
    QTest::newRow("shred, default delete falls to yes")
        << 2 << 0 << "btnNo" << false << "btnYes" << false << 2;
    QTest::newRow("delete, escape") << 1 << 1 << "escape" << false << "btnYes" << false << 1;
    QTest::newRow("delete, closed") << 1 << 2 << "close" << false << "btnNo" << false << 1;
}

void tst_formDelConfirm::warningChoices()
{
    QFETCH(int, mode);
    QFETCH(int, defButton);
    QFETCH(QString, press);
    QFETCH(bool, deleteShown);
    QFETCH(QString, focused);
    QFETCH(bool, result);
    QFETCH(int, modeAfter);
    // With showdelbtn on, each row's deleteShown depends only on its mode.
    KZSetting->defdelbtn = defButton;
    KZSetting->showdelbtn = true;
    QString focusName;
    bool shown = false;
    KVWhenModal([&](QWidget *w) {
        auto *d = qobject_cast<TfDelWarning *>(w);
        QVERIFY(d);
        TKVShotOnFailure shot(d);
        shown = d->btnDelete->isVisible();
        focusName = d->focusWidget() ? d->focusWidget()->objectName() : QString();
        if (press == "escape")
            QTest::keyClick(d, Qt::Key_Escape);
        else if (press == "close")
            d->close();
        else
            d->findChild<QPushButton *>(press)->click();
    });
    auto m = TKVDeleteMode(mode);
    QCOMPARE(DelWarning(1, "file.txt", m), result);
    QCOMPARE(int(m), modeAfter);
    QCOMPARE(shown, deleteShown);
    QCOMPARE(focusName, focused);
}

void tst_formDelConfirm::warningTexts()
{
    // Ten items give the plural wording with the count, and its <b> tags must pair up.
    const QString plural = KVDelWarningText(10, QString(), dmDelete);
    QVERIFY(plural.contains("10 selected files/folders"));
    QVERIFY(plural.contains("following"));
    QCOMPARE(plural.count("</b>"), plural.count("<b>"));
    const QString one = KVDelWarningText(1, "a<b>.txt", dmShred);
    QVERIFY(one.contains("will not be able to recover"));
    QVERIFY(!one.contains("a<b>.txt")); // the name is escaped for the label
}

void tst_formDelConfirm::longNameKeepsExtension()
{
    QWidget main;
    main.resize(400, 300);
    // A 204-character name in a 400-pixel-wide parent must be shortened, with an ellipsis placed
    // directly before .pdf so the extension stays visible.
    const QString name = QString(200, 'x') + ".pdf";
    QString caption;
    KVWhenModal([&](QWidget *w) {
        auto *d = qobject_cast<TfDelWarning *>(w);
        QVERIFY(d);
        caption = d->lMsg->Caption();
        KVSaveShotsAtRatios(d, "delWarning");
        d->btnNo->click();
    });
    TKVDeleteMode mode = dmDelete;
    QVERIFY(!DelWarning(1, name, mode, &main));
    QVERIFY(caption.contains(QChar(0x2026) + QStringLiteral(".pdf")));
    QVERIFY(!caption.contains(name));
}

QTEST_MAIN(tst_formDelConfirm)
#include "tst_formDelConfirm.moc"
