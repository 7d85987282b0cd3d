/*
 * Tests TKVPathLabel, a bar that shows a path as levels separated by dividers, and the free
 * helpers behind it. The cases cover splitting a local or remote path into levels, fitting level
 * widths into the room available, hit testing, the drop-down menu on a divider, and mouse
 * handling. The fitting figures use FakeWidth; each expected natural width is 4 more than ten
 * pixels per character, and the room is what remains after LevelCount + 1 dividers of 16 pixels.
 * Cases that need real mouse events show the label through ShowWide first. Where a click opens a
 * menu, a timer closes it or sends it keys, because the menu runs its own modal loop and the click
 * does not return until the menu closes.
 */
#include "controls/KVPathLabel.h"
#include "support/KVTestWait.h"

#include <QMenu>
#include <QtTest>

namespace {
// Ten pixels per character: figures that can be checked by hand.
int FakeWidth(const QString &Text)
{
    return 10 * Text.size();
}

QList<int> Displays(const std::vector<TKVPathLevelWidth> &Widths)
{
    QList<int> Result;
    for (const TKVPathLevelWidth &W : Widths)
        Result.append(W.Display);
    return Result;
}

// A bar 600 pixels wide showing Path, on the screen.
bool ShowWide(TKVPathLabel &Label, const QString &Path)
{
    Label.SetAutoSize(false);
    Label.resize(600, 20);
    Label.SetPath(Path, pkLocal);
    Label.show();
    // Mouse events reach the label only once its window is exposed; false means the wait ran out
    // after KVTestStallMs.
    return QTest::qWaitForWindowExposed(&Label, KVTestStallMs);
}

void CloseMenuSoon()
{
    // The 50 ms timer fires inside the popup's modal loop, so it must be armed before the click
    // that opens the menu.
    QTimer::singleShot(50, []() {
        if (QWidget *Popup = QApplication::activePopupWidget()) Popup->close();
    });
}
} // namespace

class tst_KVPathLabel : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void fitting_data();
    void fitting();
    void fittingNeverNegative();
    void hitTesting();
    void dropDown_data();
    void dropDown();
    void clickingLevelsAndDividers();
    void dividerPressStaysOnDivider_data();
    void dividerPressStaysOnDivider();
    void emptyPathClearsBar();
    void narrowBarKeepsCurrentFolder_data();
    void narrowBarKeepsCurrentFolder();
};

void tst_KVPathLabel::split_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<QStringList>("levelPaths");

    // A local root '/' is a level of its own, and each later level's path is the root followed by
    // the names joined with '/'.
    QTest::newRow("local root") << "/" << int(pkLocal) << QStringList{"/"} << QStringList{"/"};
    QTest::newRow("local folder") << "/home/user" << int(pkLocal) << QStringList{"/", "home", "user"}
                                  << QStringList{"/", "/home", "/home/user"};
    QTest::newRow("local trailing divider")
        << "/home/user/" << int(pkLocal) << QStringList{"/", "home", "user"}
        << QStringList{"/", "/home", "/home/user"};
    // An empty name between two dividers is kept as a level, so '/a//b' has four levels and the
    // third level's path ends in '/'.
    QTest::newRow("local double divider") << "/a//b" << int(pkLocal) << QStringList{"/", "a", "", "b"}
                                          << QStringList{"/", "/a", "/a/", "/a//b"};
    QTest::newRow("local backslash is a name character")
        << "/a\\b/c" << int(pkLocal) << QStringList{"/", "a\\b", "c"} << QStringList{"/", "/a\\b", "/a\\b/c"};
    QTest::newRow("relative local") << "dir/sub" << int(pkLocal) << QStringList{"dir", "sub"}
                                    << QStringList{"dir", "dir/sub"};
    // For remote paths the leading divider is dropped and the host is the first level, so level
    // paths carry no leading '/'.
    QTest::newRow("remote") << "/pub/linux" << int(pkRemote) << QStringList{"pub", "linux"}
                            << QStringList{"pub", "pub/linux"};
    QTest::newRow("remote host only") << "/ftp.example.org" << int(pkRemote) << QStringList{"ftp.example.org"}
                                      << QStringList{"ftp.example.org"};
    QTest::newRow("remote trailing divider")
        << "/host/a/" << int(pkRemote) << QStringList{"host", "a"} << QStringList{"host", "host/a"};
    QTest::newRow("empty") << "" << int(pkLocal) << QStringList{} << QStringList{};
}

void tst_KVPathLabel::split()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QStringList, levels);
    QFETCH(QStringList, levelPaths);
    const QStringList Got = KVSplitPathLevels(path, TKVPathKind(kind));
    QCOMPARE(Got, levels);
    QStringList Paths;
    for (int I = 0; I < Got.size(); ++I)
        Paths.append(KVPathOfLevel(Got, I, TKVPathKind(kind)));
    QCOMPARE(Paths, levelPaths);

    TKVPathLabel Label;
    Label.SetPath(path, TKVPathKind(kind));
    QCOMPARE(Label.LevelCount(), levels.size());
    // Path() is the last level's path, so '/pub/linux' given as remote comes back as 'pub/linux',
    // and an empty path as a null QString.
    QCOMPARE(Label.Path(), levelPaths.isEmpty() ? QString() : levelPaths.last());
}

void tst_KVPathLabel::fitting_data()
{
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<int>("avail");
    QTest::addColumn<QList<int>>("display");
    QTest::addColumn<int>("lastNatural");

    // Natural is FakeWidth + 4 here, 60 + 4 = 64; with one level, two dividers take 32, so 70
    // leaves 38 for it.
    QTest::newRow("one level fits") << QStringList{"abcdef"} << 100 << QList<int>{64} << 64;
    QTest::newRow("one level narrowed") << QStringList{"abcdef"} << 70 << QList<int>{38} << 64;
    QTest::newRow("two levels fit") << QStringList{"aa", "bbbb"} << 200 << QList<int>{24, 44} << 44;
    // Three dividers take 48: at 100 the 52 left keep 'bbbb' whole at 44 and give 'aa' 8; at 70
    // only 22 are left, and all of it goes to the last level.
    QTest::newRow("two levels: first gives way")
        << QStringList{"aa", "bbbb"} << 100 << QList<int>{8, 44} << 44;
    QTest::newRow("two levels: last narrowed at the end")
        << QStringList{"aa", "bbbb"} << 70 << QList<int>{0, 22} << 44;
    QTest::newRow("four levels fit") << QStringList{"/", "home", "user", "documents"} << 300
                                     << QList<int>{14, 44, 44, 94} << 94;
    // 280 - 5 * 16 = 200 against naturals 14 + 84 + 24 + 94 = 216: the 16 over come off the wider
    // middle level alone, 84 down to 68.
    QTest::newRow("a wide middle level shares the room")
        << QStringList{"/", "abcdefgh", "ab", "documents"} << 280 << QList<int>{14, 68, 24, 94} << 94;
    // 250 leaves 170 against 196: the 26 over are shared by the two equal middle levels, 13 each,
    // 44 down to 31, while root and current folder stay whole.
    QTest::newRow("middle levels give way first")
        << QStringList{"/", "home", "user", "documents"} << 250 << QList<int>{14, 31, 31, 94} << 94;
    // 120 leaves 40, less than the current folder's 94, so every other level is 0 and the last
    // level gets all 40.
    QTest::newRow("very narrow: only the current folder left")
        << QStringList{"/", "home", "user", "documents"} << 120 << QList<int>{0, 0, 0, 40} << 94;
}

void tst_KVPathLabel::fitting()
{
    QFETCH(QStringList, levels);
    QFETCH(int, avail);
    QFETCH(QList<int>, display);
    QFETCH(int, lastNatural);
    const auto Widths = KVFitPathLevels(levels, avail, FakeWidth);
    QCOMPARE(Displays(Widths), display);
    // Natural is the width before any narrowing and is reported even when Display is cut.
    QCOMPARE(Widths.back().Natural, lastNatural);
    // The current folder is the last level to give way.
    if (Widths.back().Display < Widths.back().Natural)
        for (size_t I = 0; I + 1 < Widths.size(); ++I)
            QCOMPARE(Widths[I].Display, 0);
}

void tst_KVPathLabel::fittingNeverNegative()
{
    const QList<QStringList> Sets{
        {"abcdefghij"}, {"abc", "defghijklmnop"}, {"/", "home", "user", "documents", "x"}};
    for (const QStringList &Levels : Sets) {
        // Avail runs from -20, below even the dividers' own room, up to 400 in steps of 3, so
        // negative and tight cases are included.
        for (int Avail = -20; Avail <= 400; Avail += 3) {
            for (const TKVPathLevelWidth &W : KVFitPathLevels(Levels, Avail, FakeWidth)) {
                QVERIFY2(W.Display >= 0 && W.Natural >= 0,
                         qPrintable(QString("%1 at %2").arg(Levels.join('|')).arg(Avail)));
            }
        }
    }
}

void tst_KVPathLabel::hitTesting()
{
    TKVPathLabel Label;
    Label.SetAutoSize(false);
    Label.resize(1000, 20);
    Label.SetPath("/home/user", pkLocal);
    const int D0 = Label.DisplayWidth(0);
    const int D1 = Label.DisplayWidth(1);
    QVERIFY(D0 > 0 && D1 > 0);
    // Each divider covers 16 pixels and each level its display width, each span excluding its left
    // edge and including its right, so x = 0 hits nothing, divider 0 spans 1 to 16 and level 0
    // spans 17 to 16 + D0.
    QCOMPARE(Label.GetDividerIndexAt(0, 5), -1);
    QCOMPARE(Label.GetDividerIndexAt(1, 5), 0);
    QCOMPARE(Label.GetDividerIndexAt(15, 5), 0);
    QCOMPARE(Label.GetFolderIndexAt(16, 5), -1); // left edge exclusive
    QCOMPARE(Label.GetFolderIndexAt(17, 5), 0);
    QCOMPARE(Label.GetFolderIndexAt(16 + D0, 5), 0); // right edge inclusive
    QCOMPARE(Label.GetDividerIndexAt(16 + D0 + 1, 5), 1);
    QCOMPARE(Label.GetDividerIndexAt(16 + D0 + 16, 5), 1);
    QCOMPARE(Label.GetFolderIndexAt(16 + D0 + 17, 5), 1);
    const int AfterLast = 16 + D0 + 16 + D1 + 16 + Label.DisplayWidth(2) + 1;
    // The divider after the last level has index 3, one past the last level, and no level is found
    // beyond it.
    QCOMPARE(Label.GetDividerIndexAt(AfterLast, 5), 3);
    QCOMPARE(Label.GetFolderIndexAt(AfterLast + 40, 5), -1);
}

void tst_KVPathLabel::dropDown_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("divider");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("chosen");

    // Divider N asks for the path of level N - 1, and divider 0 for that of level 0; the chosen
    // name is joined to that path, except after divider 0, where it stands alone.
    QTest::newRow("local divider 0: first level") << "/home/user" << int(pkLocal) << 0 << "/"
                                                  << "docs";
    QTest::newRow("local after root") << "/home/user" << int(pkLocal) << 1 << "/"
                                      << "/docs";
    QTest::newRow("local middle") << "/home/user" << int(pkLocal) << 2 << "/home"
                                  << "/home/docs";
    QTest::newRow("local after last: whole path") << "/home/user" << int(pkLocal) << 3 << "/home/user"
                                                  << "/home/user/docs";
    QTest::newRow("remote middle") << "/host/pub/linux" << int(pkRemote) << 2 << "host/pub"
                                   << "host/pub/docs";
    QTest::newRow("remote after host") << "/host/pub" << int(pkRemote) << 1 << "host"
                                       << "host/docs";
}

void tst_KVPathLabel::dropDown()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(int, divider);
    QFETCH(QString, asked);
    QFETCH(QString, chosen);

    TKVPathLabel Label;
    Label.SetPath(path, TKVPathKind(kind));
    QString AskedPath;
    int AskedIndex = -2;
    Label.OnGetDropDownList = [&](QObject *, int Index, const QString &P, TKVPathMenuList &List) {
        AskedIndex = Index;
        AskedPath = P;
        List.append({"docs", QIcon(), QString()});
        List.append({"a&b", QIcon(), QString()});
        List.append({"stick", QIcon(), "/media/stick"});
    };
    QStringList Clicked;
    Label.OnPathClick = [&](QObject *, const QString &P) { Clicked.append(P); };

    QMenu *Menu = Label.FillDropDownMenu(divider);
    QVERIFY(Menu);
    QCOMPARE(AskedIndex, divider);
    QCOMPARE(AskedPath, asked);
    QCOMPARE(Menu->actions().size(), 3);
    // trigger() emits the action's signal without the menu being shown, so no popup or modal loop
    // is involved here.
    Menu->actions().at(0)->trigger();
    QCOMPARE(Clicked, QStringList{chosen});
    // The chosen path uses the folder's own name, and the menu shows its "&" as written.
    Menu->actions().at(1)->trigger();
    QVERIFY(Clicked.last().endsWith("a&b"));
    QCOMPARE(Menu->actions().at(1)->text(), QString("a&&b"));
    // A line with a path of its own goes there, wherever the divider stands.
    Menu->actions().at(2)->trigger();
    QCOMPARE(Clicked.last(), QString("/media/stick"));

    // Without a handler the menu is empty; without a path there is none.
    Label.OnGetDropDownList = nullptr;
    QCOMPARE(Label.FillDropDownMenu(divider)->actions().size(), 0);
    Label.SetPath("");
    QVERIFY(!Label.FillDropDownMenu(0));
}

void tst_KVPathLabel::clickingLevelsAndDividers()
{
    TKVPathLabel Label;
    QVERIFY(ShowWide(Label, "/home/user"));
    QStringList Clicked;
    QList<QPair<int, QString>> Asked;
    Label.OnPathClick = [&](QObject *, const QString &P) { Clicked.append(P); };
    Label.OnGetDropDownList = [&](QObject *, int Index, const QString &P, TKVPathMenuList &) {
        Asked.append({Index, P});
    };
    int MouseDowns = 0;
    Label.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++MouseDowns; };

    // 16 + D0 + 16 is the last pixel of divider 1, so 2 more lands inside level 1.
    const int Level1 = 16 + Label.DisplayWidth(0) + 16 + 2;
    QTest::mouseMove(&Label, QPoint(Level1, 5));
    // Hovering makes level 1 hot and puts its path in the tool tip.
    QCOMPARE(Label.HotIndex(), 1);
    QCOMPARE(Label.toolTip(), QString("/home"));
    QTest::mouseClick(&Label, Qt::LeftButton, {}, QPoint(Level1, 5));
    QCOMPARE(Clicked, QStringList{"/home"});
    // OnMouseDown fires on the press, in addition to the click that goes to OnPathClick.
    QCOMPARE(MouseDowns, 1);

    // Pressed on one level, released on another: no click.
    QTest::mousePress(&Label, Qt::LeftButton, {}, QPoint(Level1, 5));
    // x = 17 is the first pixel of level 0, so the release falls on a different level.
    QTest::mouseRelease(&Label, Qt::LeftButton, {}, QPoint(17, 5));
    QCOMPARE(Clicked.size(), 1);

    CloseMenuSoon();
    // x = 8 is inside divider 0, whose click opens the menu that CloseMenuSoon then closes.
    QTest::mouseClick(&Label, Qt::LeftButton, {}, QPoint(8, 5));
    const int AfterLast =
        16 + Label.DisplayWidth(0) + 16 + Label.DisplayWidth(1) + 16 + Label.DisplayWidth(2) + 8;
    CloseMenuSoon();
    QTest::mouseClick(&Label, Qt::LeftButton, {}, QPoint(AfterLast, 5));
    // Only the two divider clicks ask for a list; the level clicks do not.
    QCOMPARE(Asked, (QList<QPair<int, QString>>{{0, "/"}, {3, "/home/user"}}));
}

void tst_KVPathLabel::dividerPressStaysOnDivider_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("path");
    QTest::newRow("picked with Down and Return")
        << QList<int>{Qt::Key_Down, Qt::Key_Return} << "/home/user/sub";
    QTest::newRow("closed with Escape") << QList<int>{Qt::Key_Escape} << "/home/user";
}

// A press that opens a divider's menu reaches the owner as a press on that divider, also when the
// folder picked there changes the path and with it every level and divider: the owner never takes
// it for a press on the bar's empty part.
void tst_KVPathLabel::dividerPressStaysOnDivider()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, path);
    TKVPathLabel Label;
    QVERIFY(ShowWide(Label, "/home/user"));
    // The menu runs modal right after it is filled: the keys go to it from its own loop.
    Label.OnGetDropDownList = [&keys](QObject *, int, const QString &, TKVPathMenuList &List) {
        List.append({QStringLiteral("sub"), QIcon(), QString()});
        // singleShot(0) is run by the menu's own loop once the menu is open, so the popup exists
        // when the keys are sent; keys stays alive because the test function is still inside the
        // modal call.
        QTimer::singleShot(0, [&keys]() {
            QWidget *Popup = QApplication::activePopupWidget();
            QVERIFY(Popup);
            for (int Key : keys)
                QTest::keyClick(Popup, Qt::Key(Key));
        });
    };
    // Picking a folder sets the new path at once, so the levels and dividers change while the
    // press is still being handled.
    Label.OnPathClick = [&](QObject *, const QString &P) { Label.SetPath(P, pkLocal); };
    QList<QPair<int, int>> Presses; // hot divider and hot level as the owner sees them
    Label.OnMouseDown = [&](QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Presses.append({Label.HotDivider(), Label.HotIndex()});
    };
    // 8 pixels past the end of level 2 falls inside divider 3, the divider after the last level.
    const int AfterLast =
        16 + Label.DisplayWidth(0) + 16 + Label.DisplayWidth(1) + 16 + Label.DisplayWidth(2) + 8;
    QTest::mouseMove(&Label, QPoint(AfterLast, 5));
    QTest::mousePress(&Label, Qt::LeftButton, {}, QPoint(AfterLast, 5));
    QTest::mouseRelease(&Label, Qt::LeftButton, {}, QPoint(AfterLast, 5));
    QCOMPARE(Label.Path(), path);
    // Exactly one press is seen, on divider 3 with no hot level, whether or not the path changed.
    QCOMPARE(Presses, (QList<QPair<int, int>>{{3, -1}}));
}

void tst_KVPathLabel::emptyPathClearsBar()
{
    TKVPathLabel Label;
    Label.SetPath("/home", pkLocal);
    QCOMPARE(Label.LevelCount(), 2);
    // An empty path clears every level, and both hit tests then find nothing.
    Label.SetPath("");
    QCOMPARE(Label.LevelCount(), 0);
    QCOMPARE(Label.Path(), QString());
    QCOMPARE(Label.GetFolderIndexAt(20, 5), -1);
    QCOMPARE(Label.GetDividerIndexAt(5, 5), -1);
    Label.grab(); // paints nothing, must not fail
}

void tst_KVPathLabel::narrowBarKeepsCurrentFolder_data()
{
    QTest::addColumn<bool>("autoSize");
    QTest::newRow("fixed size") << false;
    QTest::newRow("auto size, owner sets the width") << true;
}

void tst_KVPathLabel::narrowBarKeepsCurrentFolder()
{
    QFETCH(bool, autoSize);
    TKVPathLabel Label;
    Label.SetAutoSize(autoSize);
    Label.SetPath("/home/user/documents/projects/korvabine", pkLocal);
    // The resize comes after SetPath, so the widths are worked out again for the new size, with
    // auto size on as well.
    Label.resize(1000, 20);
    const int Last = Label.LevelCount() - 1;
    const int Current = Label.DisplayWidth(Last);
    const int Wide = Label.DisplayWidth(2);
    Label.resize(200, 20);
    // At 200 the current folder keeps the width it had at 1000, while level 2 narrows.
    QCOMPARE(Label.DisplayWidth(Last), Current);
    QVERIFY(Label.DisplayWidth(2) < Wide);
    // Used adds LevelCount + 1 dividers, one before each level and one after the last, to every
    // level's display width.
    int Used = Label.DividerWidth * (Label.LevelCount() + 1);
    for (int I = 0; I <= Last; ++I)
        Used += Label.DisplayWidth(I);
    QVERIFY2(Used <= 200, qPrintable(QString::number(Used)));
    // 10 pixels cannot even hold the dividers; display widths must still not go negative, and
    // grab() must paint without failing.
    Label.resize(10, 20);
    for (int I = 0; I < Label.LevelCount(); ++I)
        QVERIFY(Label.DisplayWidth(I) >= 0);
    Label.grab();
}

// QTEST_MAIN provides the QApplication that widgets, menus and popups need.
QTEST_MAIN(tst_KVPathLabel)
#include "tst_KVPathLabel.moc"
