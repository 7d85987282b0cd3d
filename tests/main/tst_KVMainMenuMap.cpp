#include "commands/KVShortCutList.h"
#include "core/KVCommands.h"
#include "main/KVMainMenuMap.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QWidget>
#include <QtTest>

using namespace Korvabine;

class tst_KVMainMenuMap : public QObject
{
    Q_OBJECT
private slots:
    void itemsAreActionsWithTheirTags();
    void shortcutDefaultsNameActionsOrCommands();
    void placesAndKinds_data();
    void placesAndKinds();
    void captionKeyHint();
};

void tst_KVMainMenuMap::itemsAreActionsWithTheirTags()
{
    QWidget form;
    const QList<QMenu *> menus = KVBuildMainMenus(&form);
    QCOMPARE(menus.size(), KVMainMenuNames().size());
    QSet<QString> names;
    for (const TKVMenuItemDef &def : KVMainMenuItems()) {
        const QString name = QLatin1String(def.Name);
        QVERIFY2(!names.contains(name), qPrintable(name));
        names.insert(name);
        auto *action = form.findChild<QAction *>(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->data().toInt(), def.Tag);
        QCOMPARE(action->isSeparator(), qstrcmp(def.Caption, "-") == 0);
    }
}

void tst_KVMainMenuMap::shortcutDefaultsNameActionsOrCommands()
{
    QWidget form;
    KVBuildMainMenus(&form);
    const TKVShortCutList list;
    for (int i = 0; i < list.GetCount(); ++i) {
        const QString name = list.GetCommands(i);
        const bool isAction = form.findChild<QAction *>(name) != nullptr;
        QVERIFY2(isAction || StrToKorvabineCommand(name) != kcNone, qPrintable(name));
    }
    // The keys the file gives reach the actions.
    list.ApplyToForm(&form);
    QCOMPARE(form.findChild<QAction *>("miCommandLine")->shortcut(), QKeySequence(Qt::Key_Slash));
    QCOMPARE(form.findChild<QAction *>("miToParent")->shortcut(), QKeySequence(Qt::Key_Backspace));
}

void tst_KVMainMenuMap::placesAndKinds_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("checkable");

    QTest::newRow("top item") << "miOpen"
                              << "pmFile" << true << false;
    QTest::newRow("checksum submenu") << "miSHA1"
                                      << "miChecksumMenu" << true << false;
    QTest::newRow("sort radio") << "miSortByColor"
                                << "miSortByMenu" << true << true;
    QTest::newRow("hidden extract") << "miArcExtractToFolder"
                                    << "pmArchive" << false << false;
    QTest::newRow("hidden disk copy") << "miDiskCopy"
                                      << "pmTools" << false << false;
    QTest::newRow("hidden archive move") << "miArcMove"
                                         << "pmArchive" << false << false;
    QTest::newRow("language submenu") << "miMoreLanguages"
                                      << "miLanguageMenu" << true << false;
    QTest::newRow("tab menu") << "pmiCloseTab"
                              << "pmTab" << true << false;
}

void tst_KVMainMenuMap::placesAndKinds()
{
    QFETCH(QString, item);
    QFETCH(QString, menu);
    QFETCH(bool, visible);
    QFETCH(bool, checkable);
    QWidget form;
    KVBuildMainMenus(&form);
    auto *action = form.findChild<QAction *>(item);
    QVERIFY(action);
    auto *owner = form.findChild<QMenu *>(menu);
    QVERIFY(owner);
    QVERIFY(owner->actions().contains(action));
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->isCheckable(), checkable);
}

void tst_KVMainMenuMap::captionKeyHint()
{
    QCOMPARE(KVMenuCaption("&Z. Go to Root\\t\\"), QStringLiteral("&Z. Go to Root\t\\"));
    QCOMPARE(KVMenuCaption("&X. Exit"), QStringLiteral("&X. Exit"));
}

QTEST_MAIN(tst_KVMainMenuMap)
#include "tst_KVMainMenuMap.moc"
