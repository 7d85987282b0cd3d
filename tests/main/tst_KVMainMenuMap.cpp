/*
 * Checks the main menus built from the static item table. Every item must become a QAction found
 * by its name and carrying its tag, and shortcut defaults must point at an action or a known
 * command. Chosen items must sit in the expected menu with the expected visibility and
 * checkability, and captions must turn an escaped tab into a real one. Menus drawn by TKVMenuStyle
 * must show every caption whole at device pixel ratios 1 and 2. Each test builds fresh menus under
 * a bare QWidget and finds items by object name. The drawing test reads flat-coloured pixels from
 * a grab through MenuRowInk.
 */
#include "commands/KVShortCutList.h"
#include "core/KVCommands.h"
#include "main/KVMainMenuMap.h"
#include "main/KVMenuStyle.h"
#include "main/KVSkinRules.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QWidget>
#include <QtTest>

using namespace Korvabine;

namespace {
// Grey levels that tell the menu's areas apart in a picture.
constexpr QRgb KMenuBack = 0xFF202020, KMenuKeys = 0xFF404040;

// Two of the backgrounds equal the grey levels KMenuBack and KMenuKeys (without alpha), which is
// what lets MenuRowInk find the key column and the ink. The text colours are lighter than both.
TKVMenuColors MenuTestColors()
{
    TKVMenuColors c;
    c.mback = 0x202020;
    c.mrback = 0x404040;
    c.mtext = c.mover = c.mrover = 0xFFFFFF;
    c.mdisabled = 0xA0A0A0;
    c.mrtext = 0xC0C0C0;
    c.mhighlight = 0x800000;
    c.mborder = c.mdivider = 0x606060;
    return c;
}

struct TMenuRowInk
{
    int KeyColumn = -1; // first x of the key column, in device-independent pixels
    int InkRight = -1;  // rightmost drawn pixel left of it
};

// Reads one item's row of a menu picture: where its key column starts and how far its caption reaches.
TMenuRowInk MenuRowInk(const QImage &Picture, const QRect &Row)
{
    // RGB32 pixels are opaque 0xFFRRGGBB values, so they compare directly with the constants.
    const QImage img = Picture.convertToFormat(QImage::Format_RGB32);
    // Row is in device-independent pixels and the grab is in device pixels, so each coordinate is
    // scaled. At ratio 2, a row spanning x 0..99 is scanned over pixels 0..198.
    const qreal dpr = Picture.devicePixelRatio();
    TMenuRowInk r;
    // The row's top line holds no glyph: the background runs up to the key column.
    const int probe = int((Row.top() + 1) * dpr);
    // The first key-grey pixel from the left marks the column start, converted back to logical x.
    // If none is found, KeyColumn stays -1.
    for (int x = int(Row.left() * dpr); x <= int(Row.right() * dpr); ++x)
        if (img.pixel(x, probe) == KMenuKeys) {
            r.KeyColumn = int(x / dpr);
            break;
        }
    // Without a key column the ink scan has no right bound, so InkRight is left at -1.
    if (r.KeyColumn < 0) return r;
    // Every pixel row of the item left of the key column is scanned. The largest logical x whose
    // colour differs from the plain background is kept as the right end of the drawn caption.
    for (int y = int(Row.top() * dpr); y < int((Row.bottom() + 1) * dpr); ++y)
        for (int x = int(Row.left() * dpr); x < int(r.KeyColumn * dpr); ++x)
            if (img.pixel(x, y) != KMenuBack) r.InkRight = std::max(r.InkRight, int(x / dpr));
    return r;
}
} // namespace

class tst_KVMainMenuMap : public QObject
{
    Q_OBJECT
private slots:
    void itemsAreActionsWithTheirTags();
    void shortcutDefaultsNameActionsOrCommands();
    void placesAndKinds_data();
    void placesAndKinds();
    void captionKeyHint();
    void ownerDrawnCaptionsAreWhole_data();
    void ownerDrawnCaptionsAreWhole();
};

void tst_KVMainMenuMap::itemsAreActionsWithTheirTags()
{
    QWidget form;
    // There is one menu per name in KVMainMenuNames. Each table entry needs a unique name, an
    // action of that name under the form, its tag in data(), and separator status exactly when its
    // caption is "-".
    const QList<QMenu *> menus = KVBuildMainMenus(&form);
    QCOMPARE(menus.size(), KVMainMenuNames().size());
    QSet<QString> names;
    for (const TKVMenuItemDef &def : KVMainMenuItems()) {
        const QString name = QLatin1String(def.Name);
        // With a repeated name, findChild could reach only one of the actions, so duplicates are
        // rejected first.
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
    // A default-constructed TKVShortCutList holds the built-in keys. Each command name must either
    // be a menu action or parse to a command other than kcNone.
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
    // Each row names an action and the menu that must list it directly. Submenus such as the
    // checksum, sort and language menus are looked up by their own object names.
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
    // Hidden items stay in their menus as actions, with isVisible false.
    QTest::newRow("hidden extract") << "miArcExtractToFolder"
                                    << "pmArchive" << false << false;
    QTest::newRow("hidden disk copy") << "miDiskCopy"
                                      << "pmTools" << false << false;
    QTest::newRow("hidden archive move") << "miArcMove"
                                         << "pmArchive" << false << false;
    // Desktop pieces this system has no counterpart for.
    QTest::newRow("hidden quick launch") << "miShortcutOnQuickLaunch"
                                         << "pmFile" << false << false;
    QTest::newRow("hidden control panel") << "miControlPanel"
                                          << "pmSystem" << false << false;
    QTest::newRow("hidden add/remove programs") << "miAddRemoveProg"
                                                << "pmSystem" << false << false;
    QTest::newRow("hidden network drive") << "miMapNetworkDrive"
                                          << "pmConnect" << false << false;
    QTest::newRow("hidden network drive removal") << "miUnmapNetworkDrive"
                                                  << "pmConnect" << false << false;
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
    // Being a child of the form is not enough: the action must be among this menu's own actions.
    QVERIFY(owner->actions().contains(action));
    QCOMPARE(action->isVisible(), visible);
    QCOMPARE(action->isCheckable(), checkable);
}

void tst_KVMainMenuMap::captionKeyHint()
{
    // The table's literal backslash-t becomes a real tab before the key hint, here a single
    // backslash. A caption without it comes back unchanged.
    QCOMPARE(KVMenuCaption("&Z. Go to Root\\t\\"), QStringLiteral("&Z. Go to Root\t\\"));
    QCOMPARE(KVMenuCaption("&X. Exit"), QStringLiteral("&X. Exit"));
}

void tst_KVMainMenuMap::ownerDrawnCaptionsAreWhole_data()
{
    QTest::addColumn<QString>("menu");
    // No key hints at all: the key column is the narrow one the items were measured with.
    QTest::newRow("network") << "pmConnect";
    QTest::newRow("list style submenu") << "miListStyleMenu";
    // Key hints after the tab, and long captions.
    QTest::newRow("file") << "pmFile";
    QTest::newRow("edit") << "pmEdit";
}

void tst_KVMainMenuMap::ownerDrawnCaptionsAreWhole()
{
    QFETCH(QString, menu);
    QWidget form;
    KVBuildMainMenus(&form);
    auto *popup = form.findChild<QMenu *>(menu);
    QVERIFY(popup);
    // The style is set before the popup is shown, so items are measured and drawn with the test
    // colours. It is a local that stays alive until after popup->hide().
    TKVMenuStyle style(&form);
    style.Colors = MenuTestColors();
    popup->setStyle(&style);
    popup->popup(QPoint(20, 20));
    // Geometry and grabs are read only once the popup is on screen, waiting up to KVTestStallMs.
    QVERIFY(QTest::qWaitForWindowExposed(popup, KVTestStallMs));

    for (const qreal ratio : {1.0, 2.0}) {
        // If no screen has the wanted ratio, the whole test is skipped rather than failed.
        if (!KVPlaceAtRatio(popup, ratio))
            QSKIP("no screen at device pixel ratio 2 (run the test through ctest)");
        const QImage picture = popup->grab().toImage();
        int checked = 0;
        for (QAction *item : popup->actions()) {
            // Separators and hidden items draw no caption, so they are passed over.
            if (item->isSeparator() || !item->isVisible()) continue;
            const QRect row = popup->actionGeometry(item);
            const TMenuRowInk ink = MenuRowInk(picture, row);
            const QString caption = KVParseMenuCaption(item->text(), QString()).Text;
            // A KeyColumn of -1, meaning no key grey was found, fails here.
            QVERIFY2(ink.KeyColumn > row.left(), qPrintable(caption));
            // A cut caption runs into the key column's edge; a whole one ends before it, past the
            // check and prefix columns by at least its own width.
            QVERIFY2(ink.InkRight <= ink.KeyColumn - 3, qPrintable(caption));
            const int textWidth = QFontMetrics(popup->font()).horizontalAdvance(caption);
            // For example, a 60-pixel caption needs InkRight at row.left() + 76 or further right.
            QVERIFY2(ink.InkRight - row.left() >= 16 + textWidth, qPrintable(caption));
            ++checked;
        }
        // Each ratio must check at least three drawn items.
        QVERIFY(checked >= 3);
    }
    const QImage sharp = KVSaveShotsAtRatios(popup, menu);
    QVERIFY(KVHasDeviceDetail(sharp));
    popup->hide();
}

QTEST_MAIN(tst_KVMainMenuMap)
#include "tst_KVMainMenuMap.moc"
