/*
 * Tests the main window's option paths: the preferences dialog applied and then cancelled, a
 * function key edited through it, the favourites organizer reordering its menu, and the update
 * check run at start-up and from the menu. Each test builds a fixture, starts the window, sets the
 * shared KZSetting values it needs, and answers the dialogs it expects through KVWhenModal. Update
 * checks go to a local TLS feed server that init creates and cleanup drops. Each init adds the
 * test CA to a copy of the saved default SSL configuration, and cleanup restores the saved one.
 */
#include "commands/formEditFunction.h"
#include "controls/KVLabel.h"
#include "core/KVCommands.h"
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "main/formMainOptions.h"
#include "main/formOrgFavorites.h"
#include "main/preferences/formPreferences.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "settings/KVFolderFavorites.h"
#include "settings/KorvabineSetting.h"
#include "support/FeedServer.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::start;
using KVMainTest::TFeedServer;
using TFixture = KVMainTest::TMainFixture;
using Korvabine::KZSetting;

// A feed reply the tests treat as a newer build: the header line, then the two lines the update
// check reads. The "same build" row in menuCheckAnswers_data sends a different pair of lines and
// expects "up-to-date" instead.
const QByteArray OptNewerBuild = "KVUPDATEINFO\n209901011200\n9.0.0.0\n";

// The update button is looked up by name in the window's menu-button map, not through a widget
// search.
QToolButton *optUpdateButton(TfMain &w)
{
    return w.FMenuButtons.value("tbNewUpdateAvailable");
}

// Answers the next message box with its first button and keeps its text in Told.
void optAnswerBox(QStringList &Told, QWidget *Skip = nullptr)
{
    KVWhenModal(
        [&Told](QWidget *W) {
            // QVERIFY inside the lambda returns only from the lambda, so a box of another type
            // fails the test without being clicked.
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            Told << box->Text();
            box->btn1->click();
        },
        Skip);
}
} // namespace

class tst_formMainOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void preferencesApplyThenCancel();
    void functionKeyEditedThroughPreferences();
    void organizerRebuildsFavoritesMenu();
    void startUpCheckShowsButton();
    void startUpCheckAsksNothing_data();
    void startUpCheckAsksNothing();
    void menuCheckAnswers_data();
    void menuCheckAnswers();

private:
    // FDir holds the generated certificates for the whole run, FCa the CA certificates taken from
    // them, FDefault the configuration in force before any test, and FServer is recreated each
    // test so its Body and Requests start fresh.
    QTemporaryDir FDir;
    QList<QSslCertificate> FCa;
    QSslConfiguration FDefault;
    std::unique_ptr<TFeedServer> FServer;
};

void tst_formMainOptions::initTestCase()
{
    // The feed server needs TLS, so the whole test case is skipped without a backend.
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    QVERIFY(KVMainTest::makeTestCertificates(FDir.path(), FCa));
    FDefault = QSslConfiguration::defaultConfiguration();
}

void tst_formMainOptions::init()
{
    // Certificate checks stay on: the test's CA is trusted.
    QSslConfiguration conf = FDefault;
    // Starting from FDefault each time keeps the CA from being added again on every init.
    conf.addCaCertificates(FCa);
    QSslConfiguration::setDefaultConfiguration(conf);
    FServer = std::make_unique<TFeedServer>();
    QVERIFY(FServer->Start(FDir.path()));
}

void tst_formMainOptions::cleanup()
{
    // Cleanup restores FDefault, so the next init starts from the untouched configuration.
    FServer.reset();
    QSslConfiguration::setDefaultConfiguration(FDefault);
}

void tst_formMainOptions::preferencesApplyThenCancel()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    const bool showIcon = KZSetting->showicon;
    // Removing both files first means their existence after Apply can only come from Apply itself.
    QFile::remove(fx.user + "/korvabine.ini");
    QFile::remove(fx.user + "/korvabine.col");
    const Kvfilelistview::TKVColor back = view->ListView()->ColorMap()->GetBasic(Kvfilelistview::KVBACK);
    // Picks a background different from the current one: a pane already at 0x102030 gets 0x302010,
    // and any other colour gets 0x102030.
    const Kvfilelistview::TKVColor newBack = back == 0x102030 ? 0x302010 : 0x102030;

    bool appliedAtOnce = false, colorsAtOnce = false, filesAtOnce = false;
    // The handler runs inside the dialog's modal loop, so it only records results in flags; the
    // flags are asserted after trigger returns.
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfPreferences *>(box);
        QVERIFY(d);
        // The dialog starts from the active pane's colours.
        QCOMPARE(d->ColorMap()->GetBasic(Kvfilelistview::KVBACK), back);
        d->chkAlphaWindow->setChecked(true);
        d->tbAlphaValue->setValue(128);
        d->ColorMap()->SetBasic(Kvfilelistview::KVBACK, newBack);
        d->btnApply->click();
        // Checks that an alpha of 128 has already changed the window before the dialog closes.
        appliedAtOnce = KZSetting->usewndalpha && w->windowOpacity() < 0.6;
        colorsAtOnce = view->ListView()->ColorMap()->GetBasic(Kvfilelistview::KVBACK) == newBack;
        filesAtOnce =
            QFileInfo::exists(fx.user + "/korvabine.ini") && QFileInfo::exists(fx.user + "/korvabine.col");
        // What changes after Apply goes with Cancel.
        d->chkShowIcon->setChecked(!showIcon);
        d->ColorMap()->SetBasic(Kvfilelistview::KVBACK, back);
        d->btnCancel->click();
    });
    QVERIFY(w->Item("miOptions")->isEnabled());
    w->Item("miOptions")->trigger();
    QVERIFY(appliedAtOnce);
    QVERIFY(colorsAtOnce);
    QVERIFY(filesAtOnce);
    QVERIFY(KZSetting->usewndalpha);
    // Cancel reverts only what changed after Apply: showicon is back to its old value, while the
    // applied background and window alpha stay.
    QCOMPARE(KZSetting->showicon, showIcon);
    QCOMPARE(view->ListView()->ColorMap()->GetBasic(Kvfilelistview::KVBACK), newBack);
    // Both panes took the colours.
    if (TKorvabineView *other = pane(*w, 1))
        QCOMPARE(other->ListView()->ColorMap()->GetBasic(Kvfilelistview::KVBACK), newBack);
}

void tst_formMainOptions::functionKeyEditedThroughPreferences()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Clearing the first key means any value found later can only come from the edit.
    KZSetting->funckeys[0].clear();
    // Keys reach the window from the focused list of an active window.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    view->ListView()->setFocus();
    QFile::remove(fx.user + "/korvabine.ini");
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfPreferences *>(box);
        QVERIFY(d);
        QVERIFY(d->btnEditFunc->isEnabled());
        // Registered before btnEditFunc is clicked. The open preferences dialog is passed as Skip,
        // so this handler takes the edit-function dialog.
        KVWhenModal(
            [](QWidget *next) {
                auto *e = qobject_cast<TfEditFunction *>(next);
                QVERIFY(e);
                e->rbInternalCommand->click();
                // The code sets the combo's index one below the command's enum value.
                e->cbCommand->setCurrentIndex(int(kcCopyTo) - 1);
                e->eName->setText("Copy it");
                e->btnOk->click();
            },
            box);
        d->lvFunctionKey->setCurrentItem(d->lvFunctionKey->topLevelItem(0));
        d->btnEditFunc->click();
        QCOMPARE(d->lvFunctionKey->topLevelItem(0)->text(1), QStringLiteral("Copy it"));
        d->btnOk->click();
    });
    // From its key.
    QTest::keyClick(view->ListView(), Qt::Key_F12, Qt::ControlModifier);
    // The stored key holds the name in brackets followed by the command.
    QCOMPARE(KZSetting->funckeys[0], QStringLiteral("[Copy it]#CopyTo"));
    // OK applied and wrote the settings file.
    QVERIFY(QFileInfo::exists(fx.user + "/korvabine.ini"));
}

void tst_formMainOptions::organizerRebuildsFavoritesMenu()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    // The favourites live in the shared setting, so the test clears them before adding its two
    // entries.
    TKVFolderFavorites &favorites = *KZSetting->favorites;
    favorites.Clear();
    favorites.Add(0, "Lefty", fx.left);
    favorites.Add(1, "Righty", fx.right);
    QMenu *menu = w->Menu("pmFavorites");
    QVERIFY(menu);
    // Emitting aboutToShow builds the menu's entries without opening it.
    emit menu->aboutToShow();
    QVERIFY2(menu->actions().value(0)->text().contains("Lefty"),
             qPrintable(menu->actions().value(0)->text()));

    // Swapping keeps the number of favourites: only a forced rebuild shows the new order.
    KVWhenModal([](QWidget *box) {
        auto *d = qobject_cast<TfOrgFavorites *>(box);
        QVERIFY(d);
        d->ListView->setCurrentItem(d->ListView->topLevelItem(0));
        d->btnDown->click();
        d->btnSave->click();
    });
    // After Save, the menu must show the swapped order even though the number of entries did not
    // change.
    w->Item("miOrgFavorites")->trigger();
    QCOMPARE(favorites.GetItems(1).Name, QStringLiteral("Lefty"));
    QVERIFY2(menu->actions().value(0)->text().contains("Righty"),
             qPrintable(menu->actions().value(0)->text()));
    QVERIFY(menu->actions().value(1)->text().contains("Lefty"));
}

void tst_formMainOptions::startUpCheckShowsButton()
{
    TFixture fx;
    auto w = start(fx.args());
    KZSetting->checkupdate = true;
    KZSetting->updateurl = FServer->Address("/update/korvabine.update");
    KZSetting->homepage.clear();
    FServer->Body = OptNewerBuild;
    QList<QString> opened;
    w->Options().OnOpenHomePage = [&opened](const QString &URL) {
        opened << URL;
        return true;
    };
    QVERIFY(!optUpdateButton(*w)->isVisible());
    w->resize(1018, 600);
    w->show();
    // The start-up check is deferred on a timer, so the button only appears later.
    QVERIFY(w->Options().UpdateCheckTimer.isActive());
    KV_TRY_VERIFY(optUpdateButton(*w)->isVisible());
    QCOMPARE(FServer->Requests, 1);
    // The request path carries a "_=" query after the feed's path.
    QVERIFY2(FServer->Request.startsWith("GET /update/korvabine.update?_="), FServer->Request.constData());
    QTest::qWait(50);
    KVSaveShotsAtRatios(w->tbMainMenu, "menu-bar-new-update");

    // Without a home page the button only tells; with one it opens it.
    QStringList told;
    // The handler is set before the click, because the click opens the message box.
    optAnswerBox(told);
    optUpdateButton(*w)->click();
    QCOMPARE(told.size(), 1);
    QVERIFY(opened.isEmpty());
    // With a home page set, the second click goes to OnOpenHomePage.
    KZSetting->homepage = "https://korvabine.invalid/";
    optUpdateButton(*w)->click();
    QCOMPARE(opened, QList<QString>({"https://korvabine.invalid/"}));
}

void tst_formMainOptions::startUpCheckAsksNothing_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("address"); // "server" stands for the test server's feed
    QTest::newRow("option off") << false << "server";
    QTest::newRow("no address") << true << QString();
    // %1 is filled with the feed server's port, giving a plain http address to the same server.
    QTest::newRow("not https") << true << "http://127.0.0.1:%1/update/korvabine.update";
}

void tst_formMainOptions::startUpCheckAsksNothing()
{
    QFETCH(bool, on);
    QFETCH(QString, address);
    TFixture fx;
    auto w = start(fx.args());
    FServer->Body = OptNewerBuild;
    const QString feed = FServer->Address("/update/korvabine.update");
    KZSetting->checkupdate = on;
    KZSetting->updateurl = address == "server" ? feed
                           : address.isEmpty() ? address
                                               : address.arg(QUrl(feed).port());
    // The recorder notes any modal widget shown, and none may appear.
    TKVModalRecorder silent;
    w->show();
    // The timer starts only when the option is on. After it stops, a further 300 ms passes so a
    // late request would still be counted.
    QCOMPARE(w->Options().UpdateCheckTimer.isActive(), on);
    KV_TRY_VERIFY(!w->Options().UpdateCheckTimer.isActive());
    QTest::qWait(300);
    QCOMPARE(FServer->Requests, 0);
    QVERIFY(!optUpdateButton(*w)->isVisible());
    QVERIFY2(silent.Seen.isEmpty(), qPrintable(silent.Seen.join(", ")));
}

void tst_formMainOptions::menuCheckAnswers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("said");
    // With no address, no request is made and the answer is expected to mention updateurl.
    QTest::newRow("no address") << "" << QByteArray() << "updateurl";
    QTest::newRow("newer build") << "server" << OptNewerBuild << "new update";
    QTest::newRow("same build") << "server" << QByteArray("KVUPDATEINFO\n200001011200\n0.1.0.0\n")
                                << "up-to-date";
}

void tst_formMainOptions::menuCheckAnswers()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, reply);
    QFETCH(QString, said);
    TFixture fx;
    auto w = start(fx.args());
    // The start-up check is off, so the only request counted is the one the menu item makes.
    KZSetting->checkupdate = false;
    KZSetting->homepage.clear();
    w->show();
    FServer->Body = reply;
    KZSetting->updateurl = address.isEmpty() ? QString() : FServer->Address("/update/korvabine.update");
    QStringList told;
    optAnswerBox(told);
    QVERIFY(w->Item("miCheckUpdate")->isEnabled());
    w->Item("miCheckUpdate")->trigger();
    // The reply arrives asynchronously, so the box count is awaited rather than read at once.
    KV_TRY_COMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(said), qPrintable(told.first()));
    QCOMPARE(FServer->Requests, address.isEmpty() ? 0 : 1);
    // The user's check never shows the button.
    QVERIFY(!optUpdateButton(*w)->isVisible());
}

QTEST_MAIN(tst_formMainOptions)
#include "tst_formMainOptions.moc"
