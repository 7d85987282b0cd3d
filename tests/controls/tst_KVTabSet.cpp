/*
 * Exercises the tab strip control: a pure layout function is checked against a table of widths,
 * and a strip widget is driven through its setters, mouse events and buttons. TEventLog records
 * the click and close callbacks in the order they fire, so tests can check which events come out
 * and in what order. The tests cover button placement, scrolling and active-index rules, closing
 * with and without refusal, the update bracket, the tab menu, hover hints, ownership of a tab's
 * object, very narrow widths and skin images for the buttons. Each test builds its own strip, so
 * no state carries from one to the next.
 */
#include "controls/KVPngButton.h"
#include "controls/KVTabSet.h"
#include "support/KVTestWait.h"

#include <QMenu>
#include <QtTest>

namespace {
// Builds Count tabs captioned Prefix plus index (tab0, tab1, ...), each with the path "/data/"
// plus that caption and a null object.
QList<TKVTab> MakeTabs(int Count, const QString &Prefix = "tab")
{
    QList<TKVTab> Tabs;
    for (int I = 0; I < Count; ++I)
        Tabs.append({QString("%1%2").arg(Prefix).arg(I), QString("/data/%1%2").arg(Prefix).arg(I), nullptr});
    return Tabs;
}

// Records the strip's events in order, as "click 1" and "close 2".
struct TEventLog
{
    QStringList Events;
    bool Refuse = false;
    void Attach(TKVTabSet &Set)
    {
        // The lambdas capture this, so the log must stay alive for as long as the strip may fire
        // them.
        Set.OnClickTab = [this](QObject *, int I) { Events.append(QString("click %1").arg(I)); };
        Set.OnCloseTab = [this](QObject *, int I, bool &CanClose) {
            Events.append(QString("close %1").arg(I));
            // A refusal still logs the close event first, which lets closing() see that the
            // request was made even though the tab stays.
            if (Refuse) CanClose = false;
        };
    }
};
} // namespace

class tst_KVTabSet : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void newStrip();
    void minTabWidthFloor();
    void hitTestAndScrollButtons();
    void closeButtonPlace();
    void noActiveTabStaysClickable();
    void closing_data();
    void closing();
    void closeButtonClickIsWired();
    void scrollButtonsActivate();
    void sameIndexDoesNothing();
    void updateBracketSelectsOnce();
    void menuAccelerators();
    void hints();
    void tabObjectGoesWithTab();
    void narrowStrip();
    void buttonImagesFromStrip();
};

void tst_KVTabSet::layout_data()
{
    // The first four columns are inputs: tab count, widest caption in pixels, strip width and
    // minimum tab width. The rest are the expected area width, tab width, visible count and
    // scrolling flag.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("widest");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("minTab");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("tabWidth");
    QTest::addColumn<int>("visible");
    QTest::addColumn<bool>("scrolling");

    QTest::newRow("three 40-px tabs fit with room") << 3 << 40 << 300 << 60 << 284 << 68 << 4 << false;
    QTest::newRow("shared width, four tabs") << 4 << 60 << 300 << 60 << 284 << 71 << 4 << false;
    QTest::newRow("tighter padding fits") << 3 << 70 << 300 << 60 << 284 << 84 << 3 << false;
    QTest::newRow("shared width above the minimum") << 10 << 100 << 300 << 25 << 284 << 28 << 10 << false;
    // Once scrolling starts, the area drops from 284 to 252 for the scroll buttons, and 252 split
    // four ways gives tabs of 63.
    QTest::newRow("ten 100-px tabs scroll") << 10 << 100 << 300 << 60 << 252 << 63 << 4 << true;
    QTest::newRow("48 px, two tabs: no zero width") << 2 << 40 << 48 << 60 << 0 << 1 << 1 << true;
    QTest::newRow("narrower than the menu button") << 2 << 40 << 10 << 60 << 0 << 1 << 1 << true;
    QTest::newRow("one tab in a small strip") << 1 << 200 << 100 << 60 << 84 << 84 << 1 << false;
    QTest::newRow("one tab below the minimum") << 1 << 200 << 70 << 60 << 22 << 22 << 1 << false;
}

void tst_KVTabSet::layout()
{
    QFETCH(int, count);
    QFETCH(int, widest);
    QFETCH(int, width);
    QFETCH(int, minTab);
    QFETCH(int, area);
    QFETCH(int, tabWidth);
    QFETCH(int, visible);
    QFETCH(bool, scrolling);
    // The braces fill TKVTabLayout in the order area, tab width, visible count, scrolling.
    QCOMPARE(KVCalcTabLayout(count, widest, width, minTab),
             (TKVTabLayout{area, tabWidth, visible, scrolling}));
}

void tst_KVTabSet::newStrip()
{
    TKVTabSet Set;
    QCOMPARE(Set.size(), QSize(300, 24));
    QCOMPARE(Set.MinTabWidth(), 60);
    QCOMPARE(Set.TabIndex(), -1);
    QCOMPARE(Set.FirstIndex(), -1);
    QCOMPARE(Set.TabWidth(), 0);
    // VisibleCount reports 1 even with no tabs, while TabWidth stays 0.
    QCOMPARE(Set.VisibleCount(), 1);
    QCOMPARE(Set.ActiveColor(), QColor(255, 0, 0));
    QCOMPARE(Set.HotColor(), QColor(0, 0, 255));
    QVERIFY(Set.MenuButton()->isVisibleTo(&Set));
    QCOMPARE(Set.MenuButton()->x(), 0);
    QCOMPARE(Set.MenuButton()->DropDownMenu(), Set.TabMenu());
    QVERIFY(!Set.CloseButton()->isVisibleTo(&Set));
    QVERIFY(!Set.LeftScrollButton()->isVisibleTo(&Set));
    QVERIFY(!Set.RightScrollButton()->isVisibleTo(&Set));
    // A hit test on an empty strip finds nothing.
    QCOMPARE(Set.IndexOfTabAt(20, 5), -1);
    Set.grab(); // no tabs: nothing painted
}

void tst_KVTabSet::minTabWidthFloor()
{
    TKVTabSet Set;
    // Values under 25 are raised to 25; larger ones are kept as given.
    Set.SetMinTabWidth(10);
    QCOMPARE(Set.MinTabWidth(), 25);
    Set.SetMinTabWidth(80);
    QCOMPARE(Set.MinTabWidth(), 80);
}

void tst_KVTabSet::hitTestAndScrollButtons()
{
    TKVTabSet Set;
    Set.SetTabs(MakeTabs(3));
    QCOMPARE(Set.TabIndex(), 0);
    QCOMPARE(Set.FirstIndex(), 0);
    // The menu button holds the first 16 px, so tabs start at x 16 and x 15 still misses.
    QCOMPARE(Set.TabOrigin(), 16);
    const int W = Set.TabWidth();
    QCOMPARE(Set.IndexOfTabAt(15, 0), -1);
    QCOMPARE(Set.IndexOfTabAt(16, 0), 0);
    // Only x decides the hit: y 99 lies below the 24-px strip yet still finds tab 1.
    QCOMPARE(Set.IndexOfTabAt(16 + W, 99), 1);
    QCOMPARE(Set.IndexOfTabAt(16 + 3 * W, 0), -1);

    // Many long captions: the strip scrolls and the tabs start after the left scroll button.
    QList<TKVTab> Long = MakeTabs(10, QString(40, 'W'));
    // Ten 40-character captions cannot fit, so the strip scrolls. Tabs then start after the left
    // scroll button at 32, and the 252-px area holds four tabs of 63.
    Set.SetTabs(Long);
    QVERIFY(Set.LeftScrollButton()->isVisibleTo(&Set));
    QVERIFY(Set.RightScrollButton()->isVisibleTo(&Set));
    QCOMPARE(Set.LeftScrollButton()->x(), 16);
    QCOMPARE(Set.RightScrollButton()->x(), 300 - 2 - Set.RightScrollButton()->width());
    QCOMPARE(Set.TabOrigin(), 32);
    QCOMPARE(Set.AreaWidth(), 252);
    QCOMPARE(Set.TabWidth(), 63);
    QCOMPARE(Set.VisibleCount(), 4);
    // The first tab is in view, so there is nothing to scroll back to and only the right button is
    // enabled.
    QVERIFY(!Set.LeftScrollButton()->isEnabled());
    QVERIFY(Set.RightScrollButton()->isEnabled());
    // Just past the fourth visible tab the hit test misses, even though more tabs exist out of
    // view.
    QCOMPARE(Set.IndexOfTabAt(32 + 4 * 63, 0), -1);
}

void tst_KVTabSet::noActiveTabStaysClickable()
{
    TKVTabSet Set;
    TEventLog Log;
    Set.SetTabs(MakeTabs(3));
    Log.Attach(Set);
    // Clearing the active tab keeps FirstIndex at 0 and hides the close button.
    Set.SetTabIndex(-1);
    QCOMPARE(Set.TabIndex(), -1);
    QCOMPARE(Set.FirstIndex(), 0);
    QVERIFY(!Set.CloseButton()->isVisibleTo(&Set));
    // A click on a tab makes it active again.
    QTest::mouseClick(&Set, Qt::LeftButton, Qt::NoModifier, QPoint(Set.TabOrigin() + Set.TabWidth() + 2, 5));
    QCOMPARE(Set.TabIndex(), 1);
    QCOMPARE(Log.Events, QStringList({"click 1"}));
}

void tst_KVTabSet::closeButtonPlace()
{
    TKVTabSet Set;
    // A strip with a single tab shows no close button.
    Set.SetTabs(MakeTabs(1));
    QVERIFY(!Set.CloseButton()->isVisibleTo(&Set));
    Set.SetTabs(MakeTabs(3));
    Set.SetTabIndex(1);
    QVERIFY(Set.CloseButton()->isVisibleTo(&Set));
    const int Right = Set.TabOrigin() + 2 * Set.TabWidth();
    // The close button's right edge sits 4 px inside the active tab's right edge; for tab 1 that
    // edge is origin plus two tab widths.
    QCOMPARE(Set.CloseButton()->x() + Set.CloseButton()->width(), Right - 4);
}

void tst_KVTabSet::closing_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("activeCaption");

    // Each row closes the active tab of three. After a close the neighbour at the same index
    // becomes active, or the new last tab if the last was closed. A refused close still fires a
    // click on the kept tab.
    QTest::newRow("active, not last") << 1 << false << QStringList{"close 1", "click 1"} << 2 << 1 << "tab2";
    QTest::newRow("last tab") << 2 << false << QStringList{"close 2", "click 1"} << 2 << 1 << "tab1";
    QTest::newRow("first tab") << 0 << false << QStringList{"close 0", "click 0"} << 2 << 0 << "tab1";
    QTest::newRow("refused") << 1 << true << QStringList{"close 1", "click 1"} << 3 << 1 << "tab1";
}

void tst_KVTabSet::closing()
{
    QFETCH(int, active);
    QFETCH(bool, refuse);
    QFETCH(QStringList, events);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, activeCaption);

    TKVTabSet Set;
    Set.SetTabs(MakeTabs(3));
    Set.SetTabIndex(active);
    TEventLog Log;
    Log.Refuse = refuse;
    Log.Attach(Set);
    // CloseTabClick acts on the active tab, as a press of the close button does.
    Set.CloseTabClick();
    QCOMPARE(Log.Events, events);
    QCOMPARE(Set.Count(), count);
    QCOMPARE(Set.TabIndex(), index);
    // The caption tells which of the original tabs ended up active.
    QCOMPARE(Set.Tab(Set.TabIndex()).Caption, activeCaption);
}

void tst_KVTabSet::closeButtonClickIsWired()
{
    TKVTabSet Set;
    Set.SetTabs(MakeTabs(2));
    // The strip is shown and exposed so the synthetic click really reaches the close button.
    Set.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Set, KVTestStallMs));
    TEventLog Log;
    Log.Attach(Set);
    QTest::mouseClick(Set.CloseButton(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(Log.Events, (QStringList{"close 0", "click 0"}));
    QCOMPARE(Set.Count(), 1);
}

void tst_KVTabSet::scrollButtonsActivate()
{
    TKVTabSet Set;
    Set.SetTabs(MakeTabs(10, QString(40, 'W')));
    QCOMPARE(Set.VisibleCount(), 4);
    TEventLog Log;
    Log.Attach(Set);
    // Each right scroll moves FirstIndex by one and activates the new last visible tab: view 1..4
    // gives tab 4, then view 2..5 gives tab 5.
    Set.RightScroll();
    QCOMPARE(Set.FirstIndex(), 1);
    QCOMPARE(Set.TabIndex(), 4); // the new last visible tab
    Set.RightScroll();
    QCOMPARE(Set.TabIndex(), 5);
    // A left scroll moves the view back to 1..4 and activates its first tab, 1.
    Set.LeftScroll();
    QCOMPARE(Set.FirstIndex(), 1);
    QCOMPARE(Set.TabIndex(), 1); // the new first visible tab
    QCOMPARE(Log.Events, (QStringList{"click 4", "click 5", "click 1"}));
    QVERIFY(Set.LeftScrollButton()->isEnabled());

    // Selecting a tab out of view scrolls it in.
    Set.SetTabIndex(9);
    QCOMPARE(Set.FirstIndex(), 6);
    QVERIFY(!Set.RightScrollButton()->isEnabled());
    QVERIFY(Set.LeftScrollButton()->isEnabled());
}

void tst_KVTabSet::sameIndexDoesNothing()
{
    TKVTabSet Set;
    Set.SetTabs(MakeTabs(3));
    TEventLog Log;
    Log.Attach(Set);
    Set.SetTabIndex(2);
    // Setting the index that is already active fires no second click.
    Set.SetTabIndex(2);
    QCOMPARE(Log.Events, QStringList{"click 2"});
    Set.SetTabIndex(0);
    // An index past the end is clamped to Count - 1, so 7 becomes 2.
    Set.SetTabIndex(7); // past the end: the last tab
    QCOMPARE(Set.TabIndex(), 2);
}

void tst_KVTabSet::updateBracketSelectsOnce()
{
    TKVTabSet Set;
    TEventLog Log;
    Log.Attach(Set);
    // Inside the bracket, AddTab neither picks an active tab nor fills the menu. EndUpdate does
    // both once, so there is a single "click 0".
    Set.BeginUpdate();
    for (const TKVTab &Tab : MakeTabs(4))
        Set.AddTab(Tab.Caption, Tab.Path);
    QCOMPARE(Set.TabIndex(), -1);
    QCOMPARE(Set.TabMenu()->actions().size(), 0);
    Set.EndUpdate();
    QCOMPARE(Set.TabIndex(), 0);
    QCOMPARE(Log.Events, QStringList{"click 0"});
    QCOMPARE(Set.TabMenu()->actions().size(), 4);

    // Emptying the strip leaves no active tab and no event.
    Set.ClearTabs();
    QCOMPARE(Set.TabIndex(), -1);
    QCOMPARE(Set.FirstIndex(), -1);
    QCOMPARE(Log.Events.size(), 1);
}

void tst_KVTabSet::menuAccelerators()
{
    TKVTabSet Set;
    QList<TKVTab> Tabs = MakeTabs(12);
    // An ampersand in a caption is doubled in the menu text, so it shows literally instead of
    // becoming a mnemonic.
    Tabs[0].Caption = "R&D";
    Set.SetTabs(Tabs);
    Set.SetTabIndex(9);
    const QList<QAction *> Items = Set.TabMenu()->actions();
    QCOMPARE(Items.size(), 12);
    // Items are numbered 1 to 9, then A, B and onward, each prefixed with & as the accelerator;
    // tab9 therefore gets A.
    QCOMPARE(Items[0]->text(), QString("&1. R&&D"));
    QCOMPARE(Items[8]->text(), QString("&9. tab8"));
    QCOMPARE(Items[9]->text(), QString("&A. tab9"));
    QCOMPARE(Items[10]->text(), QString("&B. tab10"));
    QCOMPARE(QKeySequence::mnemonic(Items[0]->text()), QKeySequence(Qt::ALT | Qt::Key_1));
    QCOMPARE(QKeySequence::mnemonic(Items[9]->text()), QKeySequence(Qt::ALT | Qt::Key_A));

    // Ticks follow the active tab when the menu pops up; choosing an item activates its tab.
    Set.MenuPopup();
    QVERIFY(Items[9]->isChecked());
    QVERIFY(!Items[0]->isChecked());
    TEventLog Log;
    Log.Attach(Set);
    Items[10]->trigger();
    QCOMPARE(Set.TabIndex(), 10);
    QCOMPARE(Log.Events, QStringList{"click 10"});
    Set.MenuPopup();
    QVERIFY(Items[10]->isChecked());
    QVERIFY(!Items[9]->isChecked());
}

void tst_KVTabSet::hints()
{
    TKVTabSet Set;
    // The second tab has an empty path, so its tooltip falls back to its caption.
    Set.SetTabs({{"home", "/home/u", nullptr}, {"bare", "", nullptr}});
    Set.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Set, KVTestStallMs));
    const int W = Set.TabWidth();
    QTest::mouseMove(&Set, QPoint(16 + W / 2, 10));
    QCOMPARE(Set.HotIndex(), 0);
    QCOMPARE(Set.toolTip(), QString("/home/u"));
    QTest::mouseMove(&Set, QPoint(16 + W + W / 2, 10));
    QCOMPARE(Set.HotIndex(), 1);
    QCOMPARE(Set.toolTip(), QString("bare"));
    // x 290 lies past both tabs, so no tab is hot and the tooltip is cleared.
    QTest::mouseMove(&Set, QPoint(290, 10));
    QCOMPARE(Set.HotIndex(), -1);
    QCOMPARE(Set.toolTip(), QString());

    // A left press on a tab activates it before the owner hears of the press.
    QStringList Order;
    Set.OnClickTab = [&](QObject *, int I) { Order.append(QString("click %1").arg(I)); };
    Set.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Order.append("down");
    };
    // The left press on tab 1 logs its click before "down". The right press on tab 0 logs only
    // "down" and leaves tab 1 active.
    QTest::mousePress(&Set, Qt::LeftButton, {}, QPoint(16 + W + 3, 10));
    QTest::mousePress(&Set, Qt::RightButton, {}, QPoint(16 + 3, 10));
    QCOMPARE(Order, (QStringList{"click 1", "down", "down"}));
    QCOMPARE(Set.TabIndex(), 1);
}

void tst_KVTabSet::tabObjectGoesWithTab()
{
    TKVTabSet Set;
    // The strip shares ownership of a tab's object: after the local pointer is reset the tab still
    // keeps 42 alive, and DeleteTab releases the last owner.
    auto Site = std::make_shared<int>(42);
    std::weak_ptr<int> Watch = Site;
    Set.AddTab("ftp", "ftp://host/pub", Site);
    Set.AddTab("local", "/tmp");
    Site.reset();
    QCOMPARE(*std::static_pointer_cast<int>(Set.Tab(0).Object), 42);
    Set.DeleteTab(0);
    QVERIFY(Watch.expired());
}

void tst_KVTabSet::narrowStrip()
{
    TKVTabSet Set;
    Set.SetTabs(MakeTabs(2));
    Set.SetTabIndex(1);
    Set.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Set, KVTestStallMs));
    // The widths go down past the menu button to zero. At each one the layout must keep a tab
    // width and visible count of at least 1, and a first index that is valid and not past the
    // active tab.
    for (int W : {48, 30, 10, 0}) {
        Set.resize(W, 24);
        QVERIFY(Set.TabWidth() >= 1);
        QVERIFY(Set.VisibleCount() >= 1);
        QVERIFY(Set.FirstIndex() >= 0);
        QVERIFY(Set.FirstIndex() <= Set.TabIndex());
        // Hit testing and painting must both run at these degenerate widths.
        Set.IndexOfTabAt(20, 0);
        Set.grab();
    }
    // At the full width every tab fits again, so the origin returns to 16 and the view to the
    // first tab.
    Set.resize(300, 24);
    QCOMPARE(Set.TabOrigin(), 16);
    QCOMPARE(Set.FirstIndex(), 0);
}

// A skin's strip of button pictures: four columns (menu, left, right, close), normal above hover.
void tst_KVTabSet::buttonImagesFromStrip()
{
    // The image is cut into 12x12 cells; cell (col, row) is colored colors[row * 4 + col].
    QImage strip(48, 24, QImage::Format_ARGB32);
    const QList<QColor> colors{Qt::red,  Qt::green,   Qt::blue, Qt::yellow,
                               Qt::cyan, Qt::magenta, Qt::gray, Qt::white};
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            QPainter p(&strip);
            p.fillRect(col * 12, row * 12, 12, 12, colors[row * 4 + col]);
        }
    TKVTabSet Set;
    // The long captions make the strip scroll, so both scroll buttons are in use.
    Set.SetTabs(MakeTabs(10, QString(40, 'W')));
    Set.SetTabIndex(1);
    const QList<TKVPngButton *> buttons{Set.MenuButton(), Set.LeftScrollButton(), Set.RightScrollButton(),
                                        Set.CloseButton()};
    // The drawn menu glyph is kept so the tests below can check that it comes back.
    const QImage glyph = Set.MenuButton()->ImageNormal();
    // Drawn once disabled with the glyph, so a stale dimmed picture would show below.
    QVERIFY(!Set.LeftScrollButton()->isEnabled());
    // The left button is forced disabled and painted once, so any cached dimmed picture exists
    // before the skin is applied.
    Set.LeftScrollButton()->SetState(kbsDisabled);
    Set.LeftScrollButton()->grab();
    Set.SetButtonImages(strip);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(buttons[i]->ImageNormal().size(), QSize(12, 12));
        QCOMPARE(buttons[i]->ImageNormal().pixelColor(5, 5), colors[i]);
        QCOMPARE(buttons[i]->ImageOver().pixelColor(5, 5), colors[4 + i]);
        // Pictures smaller than the strip sit in its middle.
        QCOMPARE(buttons[i]->y(), (Set.height() - buttons[i]->height()) / 2 + (i == 3 ? 1 : 0));
    }
    QCOMPARE(Set.RightScrollButton()->x(), Set.width() - 2 - Set.RightScrollButton()->width());
    QCOMPARE(Set.CloseButton()->x() + Set.CloseButton()->width(),
             Set.TabOrigin() + 2 * Set.TabWidth() - Set.FirstIndex() * Set.TabWidth() - 4);
    // The disabled scroll button shows its new picture dimmed.
    QCOMPARE(Set.LeftScrollButton()->grab().toImage().pixelColor(6, 6).hue(), QColor(Qt::green).hue());

    // A skin without the strip, or one too small to cut, gives the drawn glyphs back.
    for (const QImage &none : {QImage(), QImage(3, 1, QImage::Format_ARGB32)}) {
        // The strip is applied again first, so each case starts from skin images.
        Set.SetButtonImages(strip);
        Set.SetButtonImages(none);
        QCOMPARE(Set.MenuButton()->ImageNormal(), glyph);
        QVERIFY(Set.CloseButton()->ImageOver().isNull() ||
                Set.CloseButton()->ImageOver().pixelColor(5, 5) != colors[7]);
    }
}

QTEST_MAIN(tst_KVTabSet)
#include "tst_KVTabSet.moc"
