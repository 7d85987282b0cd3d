// The column tree control and the drive folder tree: layout, hit geometry, keys, mouse, quick
// search, loading and scanning drives, grafting, refreshes and scans that let events through.

#include "panes/tree/KVFolderTreeLayout.h"
#include "panes/tree/KVFolderTreeView.h"
#include "support/KVTestMounts.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/KVTreeTestDrive.h"
#include "support/KVTreeTestItems.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Kvfoldertreeview;

namespace {

// Builds a store from "name/child/grandchild" paths below a root.
void build(TKVTreeItems &T, const QString &Root, const QStringList &Paths)
{
    // The root is made only if the store has none, so this can add paths to a store that already
    // has a root; Root is then unused.
    T.BeginUpdate();
    TKVTreeItem *root = T.Root() ? T.Root() : T.SetRoot(Root);
    for (const QString &p : Paths) {
        TKVTreeItem *at = root;
        for (const QString &n : p.split('/')) {
            TKVTreeItem *c = at->FFirstChild;
            while (c && c->FName != n)
                c = c->FNextSibling;
            at = c ? c : T.AddChild(at, n);
        }
    }
    T.EndUpdate();
}

QString relOf(const TKVTreeItem *I)
{
    QStringList names;
    // The names of all ancestors below the root, joined with '/'. The root and a null pointer both
    // give "".
    for (; I && I->FParent; I = I->FParent)
        names.prepend(I->FName);
    return names.join('/');
}

// A picture at a device pixel ratio, to look at the drawing at 1x and 2x.
QString saveAtRatio(QWidget *W, qreal Ratio, const QString &Name)
{
    // The image is sized in device pixels, and setDevicePixelRatio makes render() draw the widget
    // at its logical size, scaled to fill it.
    QImage img(W->size() * Ratio, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(Ratio);
    img.fill(Qt::transparent);
    W->render(&img);
    const QString file = KVShotFolder() + "/" + Name + ".png";
    img.save(file);
    return file;
}

// The sample tree: "a" with a1 (which holds a11) and a2, "b" with b1, and the leaf "c".
const QStringList Sample{"a/a1/a11", "a/a2", "b/b1", "c"};

} // namespace

class tst_KVFolderTreeView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // layout
    void columnWidths_data();
    void columnWidths();
    void rowsAndColumns();
    void hitGeometry_data();
    void hitGeometry();
    // keys, mouse, quick search
    void keys_data();
    void keys();
    void firstKeyOutOfViewOnlyCentres();
    void mouse();
    void quickSearch();
    void quickSearchAll();
    void charFilter_data();
    void charFilter();
    void pictures();
    // drive tree
    void scanAndReload();
    void cacheOfAnotherMountIsRenamed();
    void invalidCacheIsScanned();
    void depthLimit_data();
    void depthLimit();
    void excludes();
    void hiddenFolders();
    void cancelLeavesFirstLevel();
    void grafting();
    void reentryDuringScan();
    void destroyedDuringScan();
    void firstScanStaysOnItsDrive();
    void openingReadsDeeper();
    void cacheThatIsNoFile_data();
    void cacheThatIsNoFile();
    void nameWithLineBreak_data();
    void nameWithLineBreak();

private:
    QString mk(const QString &Rel)
    {
        const QString p = FDrv + "/" + Rel;
        QDir().mkpath(p);
        return p;
    }
    // Each view keeps its tree caches in "treedata" under the test's temporary folder, so views in
    // one test can share a cache file.
    std::unique_ptr<TKVFolderTreeView> newView()
    {
        auto v = std::make_unique<TKVFolderTreeView>();
        v->SetTreeDataFolder(FDir->filePath("treedata"));
        v->resize(420, 200);
        return v;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TKVTreeTestDrive> FDrive;
    QString FDrv;
};

// Before every test: a new temporary folder, a test drive registered at "drv", the sample folders,
// a hidden ".h/h1" and a link to "a".
void tst_KVFolderTreeView::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FDrive = std::make_unique<TKVTreeTestDrive>();
    FDrv = FDir->filePath("drv");
    FDrive->Add(FDrv);
    for (const QString &p : Sample)
        mk(p);
    mk(".h/h1");
    QVERIFY(QFile::link(FDrv + "/a", FDrv + "/link"));
}

void tst_KVFolderTreeView::cleanup()
{
    // The drive is released first, while the folder it was given still exists.
    FDrive.reset();
    FDir.reset();
}

void tst_KVFolderTreeView::columnWidths_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("item");
    // A user width of 0 or less gives the automatic 110, 30 is raised to 50, and 200 is kept. The
    // item width is always the column width minus 12: 98, 38 and 188.
    QTest::newRow("automatic at 9 points") << 0 << 110 << 98;
    QTest::newRow("30 becomes 50") << 30 << 50 << 38;
    QTest::newRow("negative is automatic") << -4 << 110 << 98;
    QTest::newRow("wide") << 200 << 200 << 188;
}

void tst_KVFolderTreeView::columnWidths()
{
    QFETCH(int, user);
    QFETCH(int, column);
    QFETCH(int, item);
    // Only the normalised width changes between rows, so root width 50, row height 17 and 9 page
    // rows are expected for every row.
    const TKVTreeMetrics m = KVTreeMetrics(13, 9, KVNormalizeColumnWidth(user), -1, 160);
    QCOMPARE(m.ColumnWidth, column);
    QCOMPARE(m.ItemWidth, item);
    QCOMPARE(m.RootWidth, 50);
    QCOMPARE(m.RowHeight, 17);
    QCOMPARE(m.PageRows, 9);
    QCOMPARE(KVTreeMetrics(8, 9, 0, 40, 160).RowHeight, 16);
    QCOMPARE(KVTreeMetrics(8, 9, 0, 40, 160).RootWidth, 76);
}

void tst_KVFolderTreeView::rowsAndColumns()
{
    TKVTreeItems t;
    build(t, "/r", Sample);
    int maxLevel = 0;
    TKVTreeItem *last = nullptr;
    // Fills each visible item's FRowIndex, the deepest visible level and the last visible item.
    KVNumberRows(t, maxLevel, last);
    // An expanded folder's first child shares its row; the next child takes the row below.
    QStringList rows;
    for (TKVTreeItem *i = t.Root(); i; i = TKVTreeItems::NextVisible(i))
        rows << QString("%1:%2").arg(relOf(i)).arg(i->FRowIndex);
    // The root, a, a1 and a11 share row 0, a2 takes row 1, b and b1 take row 2 and c takes row 3.
    // The deepest level is 3, at a11.
    QCOMPARE(rows.join(' '), QString(":0 a:0 a/a1:0 a/a1/a11:0 a/a2:1 b:2 b/b1:2 c:3"));
    QCOMPARE(maxLevel, 3);
    QCOMPARE(last, KVTreeItemAt(t, "c"));
    // With "a" collapsed, its children drop out, so b moves up to row 1 and the deepest level
    // falls to 2, at b/b1.
    KVTreeItemAt(t, "a")->SetExpanded(false);
    KVNumberRows(t, maxLevel, last);
    QCOMPARE(KVTreeItemAt(t, "b")->FRowIndex, 1);
    QCOMPARE(maxLevel, 2);

    TKVTreeMetrics m;
    // Level 0 starts at 0, level 1 at the root width 50, and each further level adds 110. The
    // third argument is subtracted: level 3 with 20 gives 50 + 220 - 20 = 250.
    QCOMPARE(KVItemX(m, 0, 0), 0);
    QCOMPARE(KVItemX(m, 1, 0), 50);
    QCOMPARE(KVItemX(m, 3, 20), 50 + 220 - 20);
}

void tst_KVFolderTreeView::hitGeometry_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("hit");    // item under the point, "-" for none
    QTest::addColumn<QString>("button"); // button under the point, "-" for none
    // Columns: root 0, level 1 at 50, level 2 at 160, level 3 at 270; rows of 16; names 10 px a char.
    QTest::newRow("root corner") << 31 << 3 << ""
                                 << "-";
    QTest::newRow("a on row 0") << 60 << 5 << "a"
                                << "-";
    // With a 10-pixel name at level 1, the hit area runs to x 79; x 80 finds nothing.
    QTest::newRow("a's text ends at w+19") << 50 + 10 + 19 << 5 << "a"
                                           << "-";
    QTest::newRow("past a's text") << 50 + 10 + 20 << 5 << "-"
                                   << "-";
    QTest::newRow("a1 beside a") << 170 << 5 << "a/a1"
                                 << "-";
    QTest::newRow("a2 row 1") << 165 << 20 << "a/a2"
                              << "-";
    // The buttons sit left of each level's column: "a" at x 40 and b at x 45 on row 2 (y 36 / 16).
    // At x 37 on b's row there is no button.
    QTest::newRow("button of a") << 40 << 5 << "-"
                                 << "a";
    QTest::newRow("button of a1") << 150 << 5 << "-"
                                  << "a/a1";
    QTest::newRow("button of b") << 45 << 36 << "-"
                                 << "b";
    QTest::newRow("left of buttons") << 37 << 36 << "-"
                                     << "-";
    // y 144 is row 9, far below the last row 3.
    QTest::newRow("below the tree") << 60 << 16 * 9 << "-"
                                    << "-";
}

void tst_KVFolderTreeView::hitGeometry()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, hit);
    QFETCH(QString, button);
    TKVTreeItems t;
    build(t, "/r", Sample);
    int maxLevel;
    TKVTreeItem *last;
    KVNumberRows(t, maxLevel, last);
    TKVTreeMetrics m; // 110 / 98 / 50, rows of 16
    auto width = [](const TKVTreeItem *I) { return int(I->FName.size()) * 10; };
    // The width callback gives 10 pixels per character, which the pixel values in the rows rely
    // on.
    TKVTreeItem *i = KVItemAt(t.Root(), 0, m, 0, x, y, width);
    TKVTreeItem *b = KVButtonAt(t.Root(), 0, m, 0, x, y);
    QCOMPARE(i ? relOf(i) : QString("-"), hit);
    QCOMPARE(b ? relOf(b) : QString("-"), button);
}

void tst_KVFolderTreeView::keys_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("tree"); // the tree after the key, when it changed
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Down and Up keep to the focused item's siblings and fall back to the next or previous row,
    // so Down from "a" goes to "b" past a's subtree.
    QTest::newRow("down within a column") << "a/a1" << int(Qt::Key_Down) << none << "a/a2"
                                          << "";
    QTest::newRow("down off a column") << "a/a2" << int(Qt::Key_Down) << none << "b"
                                       << "";
    QTest::newRow("down skips a subtree") << "a" << int(Qt::Key_Down) << none << "b"
                                          << "";
    QTest::newRow("up on a column's first") << "a/a1" << int(Qt::Key_Up) << none << "a"
                                            << "";
    QTest::newRow("up to the sibling") << "b" << int(Qt::Key_Up) << none << "a"
                                       << "";
    QTest::newRow("right to first child") << "a" << int(Qt::Key_Right) << none << "a/a1"
                                          << "";
    // Right on a folder without children moves to the next row, here "b".
    QTest::newRow("right on a leaf") << "a/a2" << int(Qt::Key_Right) << none << "b"
                                     << "";
    QTest::newRow("left to parent") << "a/a1/a11" << int(Qt::Key_Left) << none << "a/a1"
                                    << "";
    QTest::newRow("ctrl left to previous") << "b" << int(Qt::Key_Left) << ctrl << "a/a2"
                                           << "";
    // Home and backslash both go to the root, written "".
    QTest::newRow("home") << "b/b1" << int(Qt::Key_Home) << none << ""
                          << "";
    QTest::newRow("backslash") << "b/b1" << int(Qt::Key_Backslash) << none << ""
                               << "";
    QTest::newRow("end") << "a" << int(Qt::Key_End) << none << "c"
                         << "";
    QTest::newRow("shift down to sibling") << "a/a1" << int(Qt::Key_Down) << shift << "a/a2"
                                           << "";
    QTest::newRow("shift down on last stays") << "a/a2" << int(Qt::Key_Down) << shift << "a/a2"
                                              << "";
    QTest::newRow("shift up on first stays") << "a/a1" << int(Qt::Key_Up) << shift << "a/a1"
                                             << "";
    // The dump marks a collapsed folder with "-" and the level with leading dots. Shift+Left
    // collapses "a" but keeps the focus on it.
    QTest::newRow("shift left collapses") << "a" << int(Qt::Key_Left) << shift << "a"
                                          << "R .a- ..a1 ...a11 ..a2 .b ..b1 .c";
    QTest::newRow("shift left on a leaf goes up") << "a/a2" << int(Qt::Key_Left) << shift << "a"
                                                  << "";
    // From the root, one page down reaches the last row "c", and Page Up from "c" returns to the
    // root.
    QTest::newRow("page down") << "" << int(Qt::Key_PageDown) << none << "c"
                               << "";
    QTest::newRow("page up from bottom") << "c" << int(Qt::Key_PageUp) << none << ""
                                         << "";
}

void tst_KVFolderTreeView::keys()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QFETCH(QString, tree);
    TKVCustomFolderTreeView v;
    v.resize(500, 300);
    TKVShotOnFailure shot(&v);
    build(*v.Items(), "/r", Sample);
    v.SetFocused(KVTreeItemAt(*v.Items(), from.isEmpty() ? "a" : from));
    v.SetFocused(KVTreeItemAt(*v.Items(), from));
    // The quick search gets text before the key, so the last check can show that a move clears it
    // and no move keeps it.
    v.DoFindChange("zz");
    int changes = 0;
    v.OnChange = [&](QObject *) { ++changes; };
    QTest::keyClick(&v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(relOf(v.GetFocused()), to);
    if (!tree.isEmpty()) QCOMPARE(KVTreeDump(*v.Items(), "R"), tree);
    // A move tells the owner once and ends the quick search.
    QCOMPARE(changes, to == from ? 0 : 1);
    QCOMPARE(v.FindText().isEmpty(), to != from);
}

void tst_KVFolderTreeView::firstKeyOutOfViewOnlyCentres()
{
    TKVCustomFolderTreeView v;
    v.resize(300, 100);
    QStringList many;
    // Forty first-level folders, n00 to n39, one per row from row 0 to row 39.
    for (int i = 0; i < 40; ++i)
        many << QString("n%1").arg(i, 2, 10, QChar('0'));
    build(*v.Items(), "/r", many);
    v.SetFocused(KVTreeItemAt(*v.Items(), "n30"));
    v.ScrollToRow(0);
    QCOMPARE(v.TopRow(), 0);
    // The focus n30 is out of view at top row 0. The first Down only scrolls it into view; the
    // second one moves.
    QTest::keyClick(&v, Qt::Key_Down);
    QCOMPARE(relOf(v.GetFocused()), QString("n30"));
    QVERIFY(v.TopRow() > 0 && v.TopRow() <= 30);
    QTest::keyClick(&v, Qt::Key_Down);
    QCOMPARE(relOf(v.GetFocused()), QString("n31"));
    // Scrolling to the end stops with the last row at the bottom of the page.
    v.ScrollToRow(1000);
    // Scrolling is clamped: with 9 page rows the top row stops at 39 - 9 + 1 = 31.
    QCOMPARE(v.TopRow(), 39 - v.Metrics().PageRows + 1);
}

void tst_KVFolderTreeView::mouse()
{
    TKVCustomFolderTreeView v;
    v.resize(500, 300);
    TKVShotOnFailure shot(&v);
    build(*v.Items(), "/r", Sample);
    v.SetFocused(KVTreeItemAt(*v.Items(), "a/a1/a11"));
    int selects = 0;
    v.OnSelect = [&](QObject *) { ++selects; };
    const TKVTreeMetrics m = v.Metrics();
    const int cx = 1, cy = 1; // inside the border
    // Returns a point Dx pixels from the item's left edge, halfway down its row, shifted by the
    // one-pixel border.
    auto at = [&](const QString &Rel, int Dx) {
        int x, y;
        v.GetItemPos(KVTreeItemAt(*v.Items(), Rel), x, y);
        return QPoint(cx + x + Dx, cy + y + m.RowHeight / 2);
    };
    // The plus/minus of a folder with the focus deep below collapses it and takes the focus.
    QTest::mouseClick(&v, Qt::LeftButton, {}, at("a", -8));
    QVERIFY(!KVTreeItemAt(*v.Items(), "a")->FExpanded);
    QCOMPARE(relOf(v.GetFocused()), QString("a"));
    // A click on a name focuses it; a double click selects.
    QTest::mouseClick(&v, Qt::LeftButton, {}, at("b", 20));
    QCOMPARE(relOf(v.GetFocused()), QString("b"));
    QTest::mouseDClick(&v, Qt::LeftButton, {}, at("b", 20));
    QCOMPARE(selects, 1);
    // The first 31 pixels of the root's row are the root.
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(cx + 30, cy + 3));
    QCOMPARE(v.GetFocused(), v.Items()->Root());
}

void tst_KVFolderTreeView::quickSearch()
{
    TKVCustomFolderTreeView v;
    build(*v.Items(), "/r", {"win/x", "windows", "work", "apps"});
    v.SetFocused(v.Items()->Root());
    QStringList finds;
    v.OnFindChange = [&](QObject *, const QString &T) { finds << T; };
    // "win" matches the folder "win" itself; adding "d" makes "wind", which moves to "windows".
    QTest::keyClicks(&v, "win");
    QCOMPARE(relOf(v.GetFocused()), QString("win"));
    QCOMPARE(v.FindText(), QString("win"));
    QTest::keyClicks(&v, "d");
    QCOMPARE(relOf(v.GetFocused()), QString("windows"));
    // A letter that extends no match starts again with itself, after the focus.
    QTest::keyClicks(&v, "w");
    QCOMPARE(v.FindText(), QString("w"));
    QCOMPARE(relOf(v.GetFocused()), QString("work"));
    // Nothing matches: the text empties and the focus stays.
    QTest::keyClicks(&v, "q");
    QCOMPARE(v.FindText(), QString());
    QCOMPARE(relOf(v.GetFocused()), QString("work"));
    // A capital typed with Shift does not search; "!" empties the text.
    QTest::keyClick(&v, 'A', Qt::ShiftModifier);
    QCOMPARE(v.FindText(), QString());
    QTest::keyClicks(&v, "ap");
    QCOMPARE(relOf(v.GetFocused()), QString("apps"));
    // The last text reported through OnFindChange is the empty one.
    QTest::keyClicks(&v, "!");
    QCOMPARE(v.FindText(), QString());
    QCOMPARE(finds.last(), QString());
}

void tst_KVFolderTreeView::quickSearchAll()
{
    TKVCustomFolderTreeView v;
    build(*v.Items(), "/r", {"a/hidden", "b"});
    KVTreeItemAt(*v.Items(), "a")->SetExpanded(false);
    v.SetFocused(KVTreeItemAt(*v.Items(), "b"));
    // "hid" finds nothing, so the text empties again and the later "hid" starts afresh.
    QTest::keyClicks(&v, "hid");
    QCOMPARE(relOf(v.GetFocused()), QString("b")); // collapsed branches are not searched
    v.SetSearchAll(true);
    QTest::keyClicks(&v, "hid");
    // Searching all branches finds the folder inside the collapsed "a" and opens "a".
    QCOMPARE(relOf(v.GetFocused()), QString("a/hidden"));
    QVERIFY(KVTreeItemAt(*v.Items(), "a")->FExpanded);
}

void tst_KVFolderTreeView::charFilter_data()
{
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("action");
    // empty tells whether the search text is empty. A dot or backspace is ignored at the start but
    // accepted later. A capital without Shift appends, as typed with Caps Lock. A colon, a tab and
    // non-ASCII 0xE9 are ignored, and '!' clears.
    QTest::newRow("letter") << QChar('w') << false << true << int(caAppend);
    QTest::newRow("caps lock capital") << QChar('W') << false << true << int(caAppend);
    QTest::newRow("shift capital") << QChar('W') << true << false << int(caIgnore);
    QTest::newRow("dot first") << QChar('.') << false << true << int(caIgnore);
    QTest::newRow("dot later") << QChar('.') << false << false << int(caAppend);
    QTest::newRow("backspace first") << QChar(8) << false << true << int(caIgnore);
    QTest::newRow("backspace") << QChar(8) << false << false << int(caBackspace);
    QTest::newRow("space") << QChar(' ') << false << true << int(caAppend);
    QTest::newRow("colon") << QChar(':') << false << false << int(caIgnore);
    QTest::newRow("bang") << QChar('!') << false << false << int(caClear);
    QTest::newRow("tab") << QChar('\t') << false << false << int(caIgnore);
    QTest::newRow("non-ASCII") << QChar(0xE9) << false << false << int(caIgnore);
}

void tst_KVFolderTreeView::charFilter()
{
    QFETCH(QChar, c);
    QFETCH(bool, shift);
    QFETCH(bool, empty);
    QFETCH(int, action);
    QCOMPARE(int(KVTreeCharAction(c, shift, empty)), action);
}

void tst_KVFolderTreeView::pictures()
{
    TKVCustomFolderTreeView v;
    v.resize(420, 180);
    TKVShotOnFailure shot(&v);
    build(*v.Items(), "/home",
          {"alice/Documents/letters", "alice/a-very-long-folder-name-indeed/x", "alice/Music", "bob",
           "shared/x=y"});
    v.DriveFolders().insert("", "");
    v.SetFocused(KVTreeItemAt(*v.Items(), "alice/Documents/letters"));
    v.SetFocused(KVTreeItemAt(*v.Items(), "alice/Music"));
    v.SetRootLabel("home");
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v, KVTestStallMs));
    const QImage img = v.grab().toImage();
    // The focus box is filled with the focus colour; the rest of the tree on white.
    int x, y;
    v.GetItemPos(v.GetFocused(), x, y);
    // 18 pixels right of the focused item's left edge, inside the border, must be black.
    QCOMPARE(QColor(img.pixel(1 + x + 18, 1 + y + 1)), QColor(Qt::black));
    QCOMPARE(QColor(img.pixel(img.width() - 3, img.height() - 3)), QColor(Qt::white));
    // Saves the drawing at 1x and 2x and logs both file paths.
    qInfo("pictures: %s %s", qPrintable(saveAtRatio(&v, 1, "tree-1x")),
          qPrintable(saveAtRatio(&v, 2, "tree-2x")));
}

// --- drive tree ----------------------------------------------------------------------------------

void tst_KVFolderTreeView::scanAndReload()
{
    auto v = newView();
    TKVShotOnFailure shot(v.get());
    QStringList events;
    v->OnBeforeScan = [&](QObject *) { events << "before"; };
    v->OnAfterScan = [&](QObject *) { events << "after"; };
    v->OnScan = [&](QObject *, const QString &) { events << "scan"; };
    int count = -1;
    // Every drive change reports the drive root, here FDrv, even though the path given is a folder
    // inside it.
    v->OnChangeDrive = [&](QObject *, const QString &D, int N, int) {
        QCOMPARE(D, FDrv);
        count = N;
    };
    // Without a cache the drive's first two levels are read; deeper folders wait to be opened.
    v->SetDrive(FDrv + "/a");
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1+ ..a2+ .b ..b1+ .c"));
    QCOMPARE(events, (QStringList{"before", "scan", "scan", "scan", "after"})); // a1, a2, b1
    // Seven items: the root, a, a1, a2, b, b1 and c.
    QCOMPARE(count, 7);
    QCOMPARE(v->GetFocused(), v->Items()->Root());
    // The whole drive when asked for.
    events.clear();
    v->Refresh();
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1 ...a11 ..a2 .b ..b1 .c"));
    QCOMPARE(events.first(), QString("before"));
    QCOMPARE(events.last(), QString("after"));
    QCOMPARE(events.count("scan"), 4); // below the first level: a1, a11, a2, b1
    // Collapsing a folder marks the tree modified, and SaveTree then writes the cache at
    // TreeFile().
    KVTreeItemAt(*v->Items(), "b")->SetExpanded(false);
    QVERIFY(v->Modified());
    v->SaveTree();
    QVERIFY(QFile::exists(v->TreeFile()));

    // A valid cache: no scan, and the expanded states come back.
    auto again = newView();
    bool scanned = false;
    again->OnBeforeScan = [&](QObject *) { scanned = true; };
    again->SetDrive(FDrv);
    QVERIFY(!scanned);
    QCOMPARE(KVTreeDump(*again->Items(), "R"), QString("R .a ..a1 ...a11 ..a2 .b- ..b1 .c"));
}

void tst_KVFolderTreeView::cacheOfAnotherMountIsRenamed()
{
    TKVTreeItems t;
    // A cache whose root is "/media/old" is saved where the cache for FDrv belongs.
    build(t, "/media/old", {"a"});
    const QString file = GetTreeInfoFile(FDrv, FDir->filePath("treedata"), false);
    QDir().mkpath(FDir->filePath("treedata"));
    QVERIFY(t.SaveToFile(file));
    auto v = newView();
    v->SetDrive(FDrv);
    QCOMPARE(v->Items()->Root()->FName, FDrv);
    TKVTreeItems back;
    back.LoadFromFile(file);
    // Reading the file back shows that the new root name was also written to the cache file.
    QCOMPARE(back.Root()->FName, FDrv);
    QCOMPARE(KVTreeDump(back, "R"), QString("R .a"));
}

void tst_KVFolderTreeView::invalidCacheIsScanned()
{
    QDir().mkpath(FDir->filePath("treedata"));
    QFile f(GetTreeInfoFile(FDrv, FDir->filePath("treedata"), false));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A six-byte file with embedded NUL bytes, passed with an explicit length so the NULs are
    // kept.
    f.write(QByteArray("1\0 \0"
                       "0\0",
                       6)); // cut short
    f.close();
    auto v = newView();
    v->SetDrive(FDrv);
    // One message with this prefix is reported, and the drive is scanned as if there were no
    // cache.
    QCOMPARE(FDrive->Messages.size(), 1);
    QVERIFY(FDrive->Messages[0].startsWith("Invalid Tree Data: "));
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1+ ..a2+ .b ..b1+ .c"));
}

void tst_KVFolderTreeView::depthLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("part");
    QTest::addColumn<QString>("tree");
    // A full refresh with limit 2 stops at level 2 (no a11). Without a limit a111 appears,
    // collapsed. A part refresh of a/a1 reads a11 and a111 regardless of the limit.
    QTest::newRow("limit 2") << 2 << false << "R .a ..a1 ..a2 .b ..b1 .c";
    QTest::newRow("no limit") << 0 << false << "R .a ..a1 ...a11 ....a111- ..a2 .b ..b1 .c";
    QTest::newRow("part refresh has none") << 2 << true << "R .a ..a1 ...a11 ....a111 ..a2 .b ..b1 .c";
}

void tst_KVFolderTreeView::depthLimit()
{
    QFETCH(int, limit);
    QFETCH(bool, part);
    QFETCH(QString, tree);
    mk("a/a1/a11/a111");
    auto v = newView();
    v->SetFullRefreshLevel(limit);
    v->SetDrive(FDrv);
    v->Refresh();
    if (part) {
        v->SetFocused(KVTreeItemAt(*v->Items(), "a/a1"));
        v->PartRefresh();
        QCOMPARE(relOf(v->GetFocused()), QString("a/a1"));
        QVERIFY(!v->LimitDepth());
    }
    QCOMPARE(KVTreeDump(*v->Items(), "R"), tree);
}

void tst_KVFolderTreeView::excludes()
{
    auto v = newView();
    QFile f(FDir->filePath("treeexcludes.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three entries: a/a1, b and "c/" with a trailing slash. The expected tree keeps c, so the
    // last entry matches nothing, while a1 and b are gone.
    f.write((FDrv + "/a/a1\n" + FDrv + "/b\n" + FDrv + "/c/\n").toUtf8());
    f.close();
    v->LoadExcludes(f.fileName());
    v->SetDrive(FDrv);
    // Not listed nor entered, at any level; an exclusion names the folder exactly.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a2+ .c"));
    v->Refresh();
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a2 .c"));
}

void tst_KVFolderTreeView::hiddenFolders()
{
    auto v = newView();
    v->SetDrive(FDrv);
    v->Refresh();
    v->SetShowHiddenFolder(true);
    // ".h" at level 1 dumps as "..h+": one dot for the level, then its name, unread.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R ..h+ .a ..a1 ...a11 ..a2 .b ..b1 .c"));
    // c is removed on disk while the tree still shows it; turning hidden folders off drops both .h
    // and c.
    QVERIFY(QDir(FDrv + "/c").removeRecursively());
    v->SetShowHiddenFolder(false);
    // Folders that went are dropped with the hidden ones.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1 ...a11 ..a2 .b ..b1"));
}

void tst_KVFolderTreeView::cancelLeavesFirstLevel()
{
    auto v = newView();
    // The handler stays attached, so the refresh below is cancelled at its first folder too.
    v->OnScan = [&](QObject *, const QString &) { v->SetCancel(true); };
    v->SetDrive(FDrv);
    // The first level is all there; what was not read waits to be opened.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a+ .b+ .c+"));
    v->Refresh();
    // After the refresh, "a" is no longer marked unread while b and c still are.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a .b+ .c+"));
}

void tst_KVFolderTreeView::grafting()
{
    // The cache knows only a and b under the drive root, so anything deeper has to be scanned.
    QDir().mkpath(FDir->filePath("treedata"));
    TKVTreeItems t;
    build(t, FDrv, {"a", "b"});
    QVERIFY(t.SaveToFile(GetTreeInfoFile(FDrv, FDir->filePath("treedata"), false)));
    auto v = newView();
    v->SetDrive(FDrv);
    QStringList scanned;
    v->OnScan = [&](QObject *, const QString &F) { scanned << F.mid(FDrv.size()); };
    // The nearest known ancestor is scanned again and replaced.
    v->SetPath(FDrv + "/a/a1/a11");
    QCOMPARE(relOf(v->GetFocused()), QString("a/a1/a11"));
    // "a" is read again, which covers a1, a11 and a2, before the focus moves to a11.
    QCOMPARE(scanned, (QStringList{"/a/a1", "/a/a1/a11", "/a/a2"}));
    // A first-level folder the tree does not know is scanned and added under the root.
    v->SetPath(FDrv + "/c");
    QCOMPARE(relOf(v->GetFocused()), QString("c"));
    // "c" is added with no children, and b keeps only what the cache held.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1 ...a11 ..a2 .b .c"));
    // A link is no folder of the tree.
    v->SetPath(FDrv + "/link/a1");
    // A path through the link ends with the focus on the root.
    QCOMPARE(relOf(v->GetFocused()), QString(""));
}

void tst_KVFolderTreeView::reentryDuringScan()
{
    auto v = newView();
    const QString other = FDir->filePath("other");
    QDir().mkpath(other + "/x");
    FDrive->Add(other);
    int calls = 0;
    v->OnScan = [&](QObject *, const QString &) {
        ++calls;
        // What an event handled during the scan could ask: all refused while it runs.
        v->SetDrive(other);
        v->SetPath(other + "/x");
        v->Refresh();
        v->PartRefresh();
        QTest::keyClick(v.get(), Qt::Key_End);
        QCoreApplication::processEvents();
    };
    v->SetDrive(FDrv);
    QVERIFY(calls > 0);
    // The drive, the tree and the scanning flag are the same as after a plain first look at FDrv.
    QCOMPARE(v->Drive(), FDrv);
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1+ ..a2+ .b ..b1+ .c"));
    QVERIFY(!v->Scanning());
    // Once the scan is over, a change of drive works again.
    v->SetDrive(other);
    QCOMPARE(v->Drive(), other);
}

void tst_KVFolderTreeView::destroyedDuringScan()
{
    // The window goes while its tree scans: the scan stops without touching the control again.
    auto v = newView();
    // Ownership is released so the handler can delete the view. calls staying at 2 shows that no
    // further scan callback ran after the delete.
    TKVFolderTreeView *raw = v.release();
    int calls = 0;
    raw->OnScan = [&](QObject *, const QString &) {
        if (++calls == 2) delete raw;
    };
    raw->SetDrive(FDrv);
    QCOMPARE(calls, 2);

    // QPointer becomes null once the view is deleted, so it shows when the deferred delete takes
    // place.
    QPointer<TKVFolderTreeView> later = new TKVFolderTreeView;
    later->OnScan = [&](QObject *, const QString &) {
        later->deleteLater();
        QCoreApplication::processEvents();
    };
    later->SetDrive(FDrv);
    // The view must still exist when SetDrive returns, even though deleteLater and processEvents
    // ran during the scan; only sending DeferredDelete events deletes it.
    QVERIFY(later);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!later);
}

// The first look at a drive without a cache: its excluded folders are left out and another mount
// inside it (here a bind mount of a folder of the same file system) is listed but not entered.
void tst_KVFolderTreeView::firstScanStaysOnItsDrive()
{
    mk("b/b1/b11/b111");
    // A "proc/self/fd" chain on the test drive, left out through Excludes() below.
    mk("proc/self/fd");
    const QString outside = FDir->filePath("outside");
    QDir().mkpath(outside + "/o1/o11/o111");
    mk("a/bound");
    QString why;
    // Skips, with the reason the bind mount failed, when it cannot be made.
    if (!KVBindMount(outside, FDrv + "/a/bound", &why)) QSKIP(qPrintable(why));
    // The scope guard unmounts the bind mount when the test ends, however it ends.
    auto unmount = qScopeGuard([&] { KVUnmount(FDrv + "/a/bound"); });
    auto v = newView();
    v->Excludes().insert(FDrv + "/proc");
    QStringList scanned;
    v->OnScan = [&](QObject *, const QString &F) { scanned << F.mid(FDrv.size()); };
    v->SetDrive(FDrv);
    // "bound" is listed without "+" and without the folders of the mounted tree, while proc does
    // not appear at all.
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1+ ..a2+ ..bound .b ..b1+ .c"));
    QCOMPARE(scanned, (QStringList{"/a/a1", "/a/a2", "/a/bound", "/b/b1"}));
    // A full scan keeps to the drive as well.
    v->Refresh();
    // The full refresh reaches b111 at level 4, collapsed, but still shows nothing inside "bound".
    QCOMPARE(KVTreeDump(*v->Items(), "R"),
             QString("R .a ..a1 ...a11 ..a2 ..bound .b ..b1 ...b11 ....b111- .c"));
}

// Opening a folder never read reads it (two levels); so does going to a folder below it, and the
// cache keeps which folders were never read.
void tst_KVFolderTreeView::openingReadsDeeper()
{
    mk("b/b1/b11/b111/b1111");
    auto v = newView();
    v->SetDrive(FDrv);
    TKVTreeItem *a1 = KVTreeItemAt(*v->Items(), "a/a1");
    // After the first look, a1 exists but is flagged as never read.
    QVERIFY(a1 && a1->FUnscanned);
    // The button of a folder never read opens it.
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get(), KVTestStallMs));
    v->SetFocused(a1);
    KVSaveShotsAtRatios(v.get(), "tree-not-read-yet");
    int x, y;
    v->GetItemPos(a1, x, y);
    // 8 pixels left of a1's position, halfway down its row, is a1's button.
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(1 + x - 8, 1 + y + v->Metrics().RowHeight / 2));
    // Only a1 is read by the click; a2 and b1 still carry "+".
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1 ...a11 ..a2+ .b ..b1+ .c"));
    // Going to b111 reads the chain below b1 down to b1111.
    v->SetPath(FDrv + "/b/b1/b11/b111");
    QCOMPARE(relOf(v->GetFocused()), QString("b/b1/b11/b111"));
    QCOMPARE(KVTreeDump(*v->Items(), "R"),
             QString("R .a ..a1 ...a11 ..a2+ .b ..b1 ...b11 ....b111 .....b1111 .c"));
    v->SaveTree();
    auto again = newView();
    again->SetDrive(FDrv);
    // Reloading from the saved cache gives the same dump, with a2 still marked "+".
    QCOMPARE(KVTreeDump(*again->Items(), "R"),
             QString("R .a ..a1 ...a11 ..a2+ .b ..b1 ...b11 ....b111 .....b1111 .c"));
    // Shift+Right opens a folder never read.
    again->SetFocused(KVTreeItemAt(*again->Items(), "a/a2"));
    QTest::keyClick(again.get(), Qt::Key_Right, Qt::ShiftModifier);
    QVERIFY(!KVTreeItemAt(*again->Items(), "a/a2")->FUnscanned);
}

void tst_KVFolderTreeView::cacheThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a device without end") << "zero";
}

// Something that is not a file in the cache file's place is not read: it would block or never end.
void tst_KVFolderTreeView::cacheThatIsNoFile()
{
    QFETCH(QString, kind);
    QDir().mkpath(FDir->filePath("treedata"));
    const QString cache = GetTreeInfoFile(FDrv, FDir->filePath("treedata"), false);
    // The return value of mkfifo is checked in this row, unlike in the rules test's helper.
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0);
    else
        QVERIFY(QFile::link("/dev/zero", cache));
    TKVTreeItems t;
    // Loading from the pipe or the link returns at once with an empty store.
    t.LoadFromFile(cache);
    QCOMPARE(t.Count(), 0);
    auto v = newView();
    v->SetDrive(FDrv);
    QCOMPARE(KVTreeDump(*v->Items(), "R"), QString("R .a ..a1+ ..a2+ .b ..b1+ .c"));
    // Unlike the invalid cache above, no message is reported; the drive is simply scanned.
    QVERIFY(FDrive->Messages.isEmpty());
}

void tst_KVFolderTreeView::nameWithLineBreak_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("focus");
    // Names with '\n' or '\r' at level 1, level 2 and level 4. The focus column is the path of the
    // nearest folder above, "" for the root.
    QTest::newRow("first level") << "two\nlines/x"
                                 << "";
    QTest::newRow("below a folder") << "a/two\nlines"
                                    << "a";
    QTest::newRow("deeper") << "a/a1/a11/two\rlines/y"
                            << "a/a1/a11";
}

// A folder whose name a cache line cannot hold is shown by the nearest folder above it, quietly.
void tst_KVFolderTreeView::nameWithLineBreak()
{
    QFETCH(QString, folder);
    QFETCH(QString, focus);
    // mk creates every folder on the path, including the one whose name holds the line break.
    const QString path = mk(folder);
    auto v = newView();
    v->SetDrive(FDrv);
    v->SetPath(path);
    QVERIFY(FDrive->Messages.isEmpty());
    QCOMPARE(relOf(v->GetFocused()), focus);
    // The dump contains no line break, so the folder with the break in its name is not in the
    // tree.
    QVERIFY(!KVTreeDump(*v->Items()).contains('\n'));
}

QTEST_MAIN(tst_KVFolderTreeView)
#include "tst_KVFolderTreeView.moc"
