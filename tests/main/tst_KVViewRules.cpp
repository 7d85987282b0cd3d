/*
 * Data-driven QtTest cases check the main window's view rules. They cover the first window's
 * bounds, the work-area and pane widths, splitter drags, the tops of vertical bar buttons,
 * sort-header clicks, column-count menu items, and the paths and captions given to new tabs. The
 * last four tests work on a real TKVTabSet built by TabFixture. The fixture records each index
 * passed to OnClickTab, so a test can tell which tab the pane opened. Tabs carry shared objects,
 * and a weak_ptr kept beside each one shows whether closing a tab released it.
 */
#include "main/KVViewRules.h"

#include "controls/KVTabSet.h"
#include "panes/sources/SourceKinds.h"

#include <QtTest>

using namespace Korvabine;

class tst_KVViewRules : public QObject
{
    Q_OBJECT
private slots:
    void firstWindow_data();
    void firstWindow();
    void workArea_data();
    void workArea();
    void rightPaneWidth_data();
    void rightPaneWidth();
    void shareFromLeft_data();
    void shareFromLeft();
    void thumbDrag_data();
    void thumbDrag();
    void equalWidthClient();
    void vertBarTops_data();
    void vertBarTops();
    void sortClick_data();
    void sortClick();
    void columnItemIndex_data();
    void columnItemIndex();
    void newTabPath_data();
    void newTabPath();
    void tabLines_data();
    void tabLines();
    void appendTabSelectsAndOpensIt();
    void closeTab_data();
    void closeTab();
    void closeTabIgnoresHiddenStrip();
    void closeOtherTabsKeepsOnlyItsSite();
};

void tst_KVViewRules::firstWindow_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("window");
    // The window is two thirds of the area each way, centred: 1920*2/3=1280 at x
    // 320=(1920-1280)/2, and 1050*2/3=700 at y 175.
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1050) << QRect(320, 175, 1280, 700);
    // With the area offset, the result is 2560*2/3=1706 (truncated) at 1920+(2560-1706)/2=2347,
    // and 1408*2/3=938 at 32+235=267.
    QTest::newRow("second screen, panel on top")
        << QRect(1920, 32, 2560, 1408) << QRect(2347, 267, 1706, 938);
    // 300*2/3=200 and 330*2/3=220 both fall below the 250 minimum, so the window is 250x250,
    // centred at (25, 40).
    QTest::newRow("small screen: the minimum size") << QRect(0, 0, 300, 330) << QRect(25, 40, 250, 250);
}

void tst_KVViewRules::firstWindow()
{
    QFETCH(QRect, available);
    QFETCH(QRect, window);
    const QRect bounds = KVFirstWindowBounds(available, QSize(250, 250));
    QCOMPARE(bounds, window);
    // However the size is chosen, the bounds must stay inside the available area.
    QVERIFY(available.contains(bounds));
}

void tst_KVViewRules::workArea_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<bool>("splitter");
    QTest::addColumn<bool>("bar");
    QTest::addColumn<int>("expected");
    // Width 4 is taken off for the splitter and 18 for the bar, as passed in workArea(): 1018-18,
    // 1004-4 and 1022-22 all give 1000.
    QTest::newRow("bar shown") << 1018 << false << true << 1000;
    QTest::newRow("splitter shown") << 1004 << true << false << 1000;
    QTest::newRow("both") << 1022 << true << true << 1000;
    QTest::newRow("neither") << 800 << false << false << 800;
    // Something divides by the work area: it never reaches 0.
    QTest::newRow("bars take everything") << 22 << true << true << 1;
    // 10-22 is negative and is raised to 1, like the exact zero in the row above.
    QTest::newRow("narrower than the bars") << 10 << true << true << 1;
}

void tst_KVViewRules::workArea()
{
    QFETCH(int, client);
    QFETCH(bool, splitter);
    QFETCH(bool, bar);
    QFETCH(int, expected);
    QCOMPARE(KVWorkAreaWidth(client, splitter, 4, bar, 18), expected);
}

void tst_KVViewRules::rightPaneWidth_data()
{
    QTest::addColumn<int>("work");
    QTest::addColumn<int>("share");
    QTest::addColumn<int>("expected");
    // The right width is the work area times the share, truncated: 999*50/100=499.5 gives 499.
    QTest::newRow("30 of 1000") << 1000 << 30 << 300;
    QTest::newRow("half of odd width") << 999 << 50 << 499;
    // Single precision decides the pixel the truncation loses or keeps.
    QTest::newRow("single precision truncates below") << 100 << 53 << 52;
    QTest::newRow("single precision keeps") << 100 << 29 << 29;
    // Truncation can give 0: 1*50/100 is 0.5.
    QTest::newRow("work area of 1") << 1 << 50 << 0;
    QTest::newRow("no share") << 1000 << 0 << 0;
}

void tst_KVViewRules::rightPaneWidth()
{
    QFETCH(int, work);
    QFETCH(int, share);
    QFETCH(int, expected);
    QCOMPARE(KVRightPaneWidth(work, share), expected);
}

void tst_KVViewRules::shareFromLeft_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("work");
    QTest::addColumn<int>("expectedLeft");
    // Left is left*100/work rounded half to even: 65.5 gives 66 and 64.5 gives 64, while 65.7
    // rounds up. Right is always 100-Left.
    QTest::newRow("65.5 rounds to the even 66") << 655 << 1000 << 66;
    QTest::newRow("64.5 rounds to the even 64") << 645 << 1000 << 64;
    QTest::newRow("plain") << 700 << 1000 << 70;
    QTest::newRow("rounds up") << 657 << 1000 << 66;
    // A zero work area does not divide; it falls back to an even 50/50 split.
    QTest::newRow("zero work area keeps halves") << 10 << 0 << 50;
}

void tst_KVViewRules::shareFromLeft()
{
    QFETCH(int, left);
    QFETCH(int, work);
    QFETCH(int, expectedLeft);
    const TKVWidthShare share = KVShareFromLeftWidth(left, work);
    QCOMPARE(share.Left, expectedLeft);
    QCOMPARE(share.Left + share.Right, 100);
}

void tst_KVViewRules::thumbDrag_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("dragX");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("work");
    QTest::addColumn<int>("expected");
    // The new right width is right minus the pointer's move, x-dragX: 300-(25-5)=280.
    QTest::newRow("moves by the distance") << 300 << 5 << 25 << 1000 << 280;
    // 120-(55-5)=70 is raised to the right pane's 100 minimum.
    QTest::newRow("right pane keeps 100") << 120 << 5 << 55 << 1000 << 100;
    // 850-(-100-5)=955 is cut to 1000-100=900, so the left pane keeps 100.
    QTest::newRow("left pane keeps 100") << 850 << 5 << -100 << 1000 << 900;
    // Under 200 pixels the left pane's minimum wins over the right pane's.
    QTest::newRow("narrow work area") << 120 << 5 << 0 << 180 << 80;
    // A drag to the right gives 25, which is raised to 100 even though 180-100=80; in these rows
    // the minimum that holds is the one of the pane the drag shrinks.
    QTest::newRow("narrow, right minimum") << 120 << 5 << 100 << 180 << 100;
    // 125 is cut to a limit of 50-100, and the result is 0 rather than negative.
    QTest::newRow("work area under the minimum") << 120 << 5 << 0 << 50 << 0;
}

void tst_KVViewRules::thumbDrag()
{
    QFETCH(int, right);
    QFETCH(int, dragX);
    QFETCH(int, x);
    QFETCH(int, work);
    QFETCH(int, expected);
    QCOMPARE(KVThumbDragWidth(right, dragX, x, work), expected);
}

void tst_KVViewRules::equalWidthClient()
{
    // This is the inverse of the work-area width: two panes of 400 plus the 18 bar give 818, and
    // plus the 4 splitter give 804.
    QCOMPARE(KVEqualWidthClient(400, false, 4, true, 18), 818);
    QCOMPARE(KVEqualWidthClient(400, true, 4, false, 18), 804);
}

void tst_KVViewRules::vertBarTops_data()
{
    QTest::addColumn<int>("bottom");
    QTest::addColumn<QList<int>>("tops");
    // Groups 0 (two of 16 at 6 and 26), 1 (one at 60), 2 (one at 100); group 2 yields first.
    QTest::newRow("roomy: the design tops") << 200 << QList<int>{6, 26, 60, 100};
    QTest::newRow("exactly roomy") << 116 << QList<int>{6, 26, 60, 100};
    QTest::newRow("gaps shrink") << 100 << QList<int>{4, 23, 52, 84};
    // At 76 the last button ends at 60+16, exactly at the bottom; the gaps can shrink no further.
    QTest::newRow("least gaps") << 76 << QList<int>{2, 20, 40, 60};
    // At 75 group 2, first in the yield order, is hidden (-1), and the rest spread back out toward
    // their design tops.
    QTest::newRow("last group gives way") << 75 << QList<int>{5, 25, 59, -1};
    // At 55 group 0 yields next, leaving only group 1, which is placed to end exactly at 55
    // (39+16).
    QTest::newRow("then the next") << 55 << QList<int>{-1, -1, 39, -1};
    QTest::newRow("no room at all") << 10 << QList<int>{-1, -1, -1, -1};
    QTest::newRow("negative") << -5 << QList<int>{-1, -1, -1, -1};
}

void tst_KVViewRules::vertBarTops()
{
    QFETCH(int, bottom);
    QFETCH(QList<int>, tops);
    const QList<TKVBarSlot> barSlots{{0, 6, 16}, {0, 26, 16}, {1, 60, 16}, {2, 100, 16}};
    // {2, 0, 1} is the order in which groups give up their buttons when room runs out.
    QCOMPARE(KVVertBarTops(barSlots, {2, 0, 1}, bottom), tops);
    // Any bottom: shown buttons keep their order, never touch and end above the bottom.
    for (int b = -2; b <= 130; ++b) {
        const QList<int> all = KVVertBarTops(barSlots, {2, 0, 1}, b);
        int end = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i] < 0) continue;
            // Each shown button starts at least 2 below the end of the one before; the first must
            // start at 2 or lower down.
            QVERIFY2(all[i] >= end + 2, qPrintable(QString::number(b)));
            end = all[i] + barSlots[i].Height;
        }
        // end stays 0 when every button is hidden, which is why that case passes whatever the
        // bottom is.
        QVERIFY2(end <= b || end == 0, qPrintable(QString::number(b)));
    }
}

void tst_KVViewRules::sortClick_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // Clicking the header of the current key reverses the order, and another key sorts by it. Tag
    // 0 always sorts and re-lists, even when the key is already 0.
    QTest::newRow("same key reverses") << 1 << 1 << int(scReverse);
    QTest::newRow("other key sorts") << 3 << 1 << int(scSort);
    QTest::newRow("none re-lists") << 0 << 1 << int(scSortAndRelist);
    QTest::newRow("none again re-lists") << 0 << 0 << int(scSortAndRelist);
}

void tst_KVViewRules::sortClick()
{
    QFETCH(int, tag);
    QFETCH(int, key);
    QFETCH(int, expected);
    QCOMPARE(int(KVSortClickAction(tag, key)), expected);
}

void tst_KVViewRules::columnItemIndex_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    // Count 0 maps to item 0, and counts 1 to 6 map to count+1 because a separator follows item 0.
    // Anything outside that range maps to -1, so no item is ticked.
    QTest::newRow("auto") << 0 << 0;
    QTest::newRow("one, after the separator") << 1 << 2;
    QTest::newRow("three is the fourth item") << 3 << 4;
    QTest::newRow("six") << 6 << 7;
    QTest::newRow("above six ticks nothing") << 7 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void tst_KVViewRules::columnItemIndex()
{
    QFETCH(int, count);
    QFETCH(int, expected);
    QCOMPARE(KVColumnItemIndex(count), expected);
}

void tst_KVViewRules::newTabPath_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("archiveToo");
    QTest::addColumn<QString>("expected");
    // Local mode, and archive mode from the command, open the current folder. Remote mode, and
    // archive mode from the tab menu, open the home folder.
    QTest::newRow("local") << int(vmLocal) << false << "/data/x";
    QTest::newRow("remote opens home") << int(vmRemote) << false << "/home/u";
    QTest::newRow("archive from the command") << int(vmArchive) << false << "/data/x";
    QTest::newRow("archive from the tab menu") << int(vmArchive) << true << "/home/u";
}

void tst_KVViewRules::newTabPath()
{
    QFETCH(int, mode);
    QFETCH(bool, archiveToo);
    QFETCH(QString, expected);
    QCOMPARE(KVNewTabPath(TKVViewMode(mode), archiveToo, "/data/x", "/home/u"), expected);
}

void tst_KVViewRules::tabLines_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("path");
    // ".." gives the parent folder's path, with its last name as the caption. The root's parent
    // stays "/", with "/" as the caption, and a tab character in a name is kept as is.
    QTest::newRow("parent entry") << "/home/u/docs"
                                  << ".."
                                  << "u"
                                  << "/home/u";
    QTest::newRow("folder entry") << "/home/u"
                                  << "docs"
                                  << "docs"
                                  << "/home/u/docs";
    QTest::newRow("parent of the root") << "/"
                                        << ".."
                                        << "/"
                                        << "/";
    QTest::newRow("name with a tab") << "/tmp"
                                     << "a\tb"
                                     << "a\tb"
                                     << "/tmp/a\tb";
}

void tst_KVViewRules::tabLines()
{
    QFETCH(QString, folder);
    QFETCH(QString, focused);
    QFETCH(QString, caption);
    QFETCH(QString, path);
    const TKVTabLine line = KVTabLineOf(KVOpenInNewTabPath(folder, focused));
    QCOMPARE(line.Caption, caption);
    QCOMPARE(line.Path, path);
}

namespace {
// The fixture builds Count tabs, captioned t0, t1 and so on, with paths /t0, /t1 and so on. The
// strip is shown only when there are two or more tabs.
struct TabFixture
{
    TKVTabSet strip;
    QList<int> clicks;
    TabFixture(int Count)
    {
        for (int i = 0; i < Count; ++i)
            strip.AddTab(QStringLiteral("t%1").arg(i), QStringLiteral("/t%1").arg(i));
        strip.resize(600, 24);
        strip.setVisible(Count > 1);
        // The lambda captures this, so a fixture must not be copied or moved after it is built, or
        // clicks would be recorded in the old object.
        strip.OnClickTab = [this](QObject *, int Index) { clicks.append(Index); };
    }
    QStringList captions() const
    {
        QStringList l;
        for (const TKVTab &tab : strip.Tabs())
            l << tab.Caption;
        return l;
    }
};
} // namespace

// Appending to a one-tab strip selects the new tab and opens it once through OnClickTab, with
// index 1. The tab's caption "u" comes from KVTabLineOf, and the strip becomes visible now that it
// holds two tabs.
void tst_KVViewRules::appendTabSelectsAndOpensIt()
{
    TabFixture f(1);
    QVERIFY(f.strip.isHidden());
    KVAppendTab(f.strip, KVTabLineOf(QStringLiteral("/home/u")));
    QCOMPARE(f.captions(), QStringList({"t0", "u"}));
    QCOMPARE(f.strip.TabIndex(), 1);
    QCOMPARE(f.clicks, QList<int>{1});
    QVERIFY(!f.strip.isHidden());
}

void tst_KVViewRules::closeTab_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("visible");
    // "opened" is the one index the pane must open afterwards, and -1 means nothing is opened.
    // Closing tab 0 while tab 2 is current still opens index 1, where the current tab moved to. An
    // index beyond the strip changes nothing.
    QTest::newRow("current tab by -1") << 3 << 1 << -1 << QStringList{"t0", "t2"} << 1 << true;
    QTest::newRow("last tab, current") << 3 << 2 << 2 << QStringList{"t0", "t1"} << 1 << true;
    QTest::newRow("another tab") << 3 << 2 << 0 << QStringList{"t1", "t2"} << 1 << true;
    QTest::newRow("last but one hides the strip") << 2 << 0 << -1 << QStringList{"t1"} << 0 << false;
    QTest::newRow("outside the strip") << 2 << 0 << 5 << QStringList{"t0", "t1"} << -1 << true;
}

void tst_KVViewRules::closeTab()
{
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(int, index);
    QFETCH(QStringList, left);
    QFETCH(int, opened);
    QFETCH(bool, visible);
    TabFixture f(count);
    // After the move no local owner of the object is left, so watch expires only when the strip
    // drops tab 1.
    auto site = std::make_shared<int>(7);
    std::weak_ptr<int> watch = site;
    f.strip.SetTab(1, {QStringLiteral("t1"), QStringLiteral("/t1"), std::move(site)});
    f.strip.SetTabIndex(current);
    // Clearing the recorded clicks here means only the opens caused by KVCloseTab are compared.
    f.clicks.clear();
    // -1 stands for the current tab, so the object is released only when the tab closed, either
    // given or current, is tab 1.
    const bool closesSite = (index == -1 ? current : index) == 1;
    KVCloseTab(&f.strip, index);
    QCOMPARE(f.captions(), left);
    // The pane opens the tab now current, once.
    QCOMPARE(f.clicks, opened < 0 ? QList<int>() : QList<int>{opened});
    QCOMPARE(!f.strip.isHidden(), visible);
    QCOMPARE(watch.expired(), closesSite);
}

// A hidden one-tab strip keeps its last tab, and a null strip is accepted as well.
void tst_KVViewRules::closeTabIgnoresHiddenStrip()
{
    TabFixture f(1);
    KVCloseTab(&f.strip, -1);
    QCOMPARE(f.strip.Count(), 1);
    KVCloseTab(nullptr, -1);
}

// Only tab 1 and its object survive; the other object is released. Although the current tab 2 is
// closed, OnClickTab is never called, and the strip hides with a single tab left.
void tst_KVViewRules::closeOtherTabsKeepsOnlyItsSite()
{
    TabFixture f(3);
    auto kept = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::weak_ptr<int> keptWatch = kept, otherWatch = other;
    f.strip.SetTab(1, {QStringLiteral("ftp"), QStringLiteral("ftp://host/"), std::move(kept)});
    f.strip.SetTab(2, {QStringLiteral("sftp"), QStringLiteral("sftp://host/"), std::move(other)});
    f.strip.SetTabIndex(2);
    f.clicks.clear();
    KVCloseOtherTabs(&f.strip, 1);
    QCOMPARE(f.captions(), QStringList{"ftp"});
    QVERIFY(!keptWatch.expired());
    QCOMPARE(f.strip.Tab(0).Object.get(), keptWatch.lock().get());
    QVERIFY(otherWatch.expired());
    QVERIFY(f.clicks.isEmpty());
    QVERIFY(f.strip.isHidden());
}

QTEST_MAIN(tst_KVViewRules)
#include "tst_KVViewRules.moc"
