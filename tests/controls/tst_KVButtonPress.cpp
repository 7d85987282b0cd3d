/*
 * Table-driven tests of the press logic shared by the image and PNG buttons. TKVButtonPress is
 * driven through callbacks, so TFakeButton plugs in lambdas that count clicks and menu runs and
 * hold the button state and Down flag. Run feeds a space-separated list of events to Press and
 * Release and stops as soon as a call reports that the button is gone. Each table row sets the
 * rules, the check, menu and initial Down flags, then the expected counts and end state.
 */
#include "controls/KVButtonPress.h"

#include <QtTest>

namespace {
// The image button's and the PNG button's rules, as those widgets set them.
const TKVButtonRules ImageRules{false, false, false};
// Both rule sets are passed to TKVButtonPress unchanged; the table below shows where they lead to
// different outcomes.
const TKVButtonRules PngRules{true, true, true};

struct TFakeButton
{
    TKVButtonPress Press;
    TKVButtonState State = kbsUp;
    int Clicks = 0;
    int Menus = 0;
    // When set, the menu callback reports the button as gone, as if the menu's handler had deleted
    // it.
    bool MenuDestroys = false;
    bool Alive = true;

    TFakeButton(TKVButtonRules Rules, bool Check, bool Menu, bool Down) : Press(Rules)
    {
        Press.CheckButton = Check;
        Press.Down = Down;
        Press.HasMenu = [Menu] { return Menu; };
        // Returns false once MenuDestroys is set. TKVButtonPress hands this result on as the
        // return value of Press or Release.
        Press.RunMenu = [this] {
            ++Menus;
            Alive = !MenuDestroys;
            return Alive;
        };
        Press.State = [this] { return State; };
        // The state arrives as an int and is cast back to the enum.
        Press.SetState = [this](int Wanted) { State = TKVButtonState(Wanted); };
        Press.DoClick = [this] { ++Clicks; };
    }
    // Events: "press", "in" (left release inside), "out" (left release outside), "right" (right
    // release inside). Stops at the first event after which the button is gone.
    void Run(const QString &Events)
    {
        for (const QString &E : Events.split(' ')) {
            if (E == "press")
                Alive = Press.Press();
            else
                Alive = Press.Release(E != "right", E != "out");
            if (!Alive) return;
        }
    }
};
} // namespace

class tst_KVButtonPress : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data()
    {
        QTest::addColumn<bool>("png");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("menus");
        QTest::addColumn<bool>("downAfter");
        QTest::addColumn<int>("state");

        // clang-format off
        //                                              png    check  menu   down   events                clicks menus downAfter state
        QTest::newRow("image: click")               << false << false << false << false << "press in"        << 1 << 0 << false << int(kbsUp);
        QTest::newRow("image: released outside")    << false << false << false << false << "press out"       << 0 << 0 << false << int(kbsUp);
        // The image rules leave the button down after a right release, while the PNG rules below
        // end the press.
        QTest::newRow("image: right release")       << false << false << false << false << "press right"     << 0 << 0 << false << int(kbsDown);
        QTest::newRow("image: check toggles")       << false << true  << false << false << "press in"        << 1 << 0 << true  << int(kbsUp);
        QTest::newRow("image: check twice")         << false << true  << false << false << "press in press in" << 2 << 0 << false << int(kbsUp);
        QTest::newRow("image: menu on press")       << false << false << true  << false << "press in"        << 0 << 1 << false << int(kbsUp);
        // With the image rules, a button that is both check and menu runs the menu and does not
        // toggle. The PNG row "check ignores menu" shows the opposite.
        QTest::newRow("image: menu beats check")    << false << true  << true  << false << "press in"        << 0 << 1 << false << int(kbsUp);
        QTest::newRow("png: click")                 << true  << false << false << false << "press in"        << 1 << 0 << false << int(kbsUp);
        QTest::newRow("png: released outside")      << true  << false << false << false << "press out"       << 0 << 0 << false << int(kbsUp);
        QTest::newRow("png: right release ends press") << true << false << false << false << "press right"   << 0 << 0 << false << int(kbsUp);
        QTest::newRow("png: menu on press")         << true  << false << true  << false << "press in"        << 0 << 1 << false << int(kbsUp);
        QTest::newRow("png: check ignores menu")    << true  << true  << true  << false << "press in"        << 1 << 0 << true  << int(kbsUp);
        // Down starts true, so one click toggles it off and still counts as a click.
        QTest::newRow("png: held-down check")       << true  << true  << false << true  << "press in"        << 1 << 0 << false << int(kbsUp);
        // clang-format on
    }
    void sequences()
    {
        QFETCH(bool, png);
        QFETCH(bool, check);
        QFETCH(bool, menu);
        QFETCH(bool, down);
        QFETCH(QString, events);
        TFakeButton B(png ? PngRules : ImageRules, check, menu, down);
        B.Run(events);
        QTEST(B.Clicks, "clicks");
        QTEST(B.Menus, "menus");
        QTEST(B.Press.Down, "downAfter");
        QTEST(int(B.State), "state");
        // After every sequence the press object has left both its menu and its click phase.
        QVERIFY(!B.Press.MenuOpen());
        QVERIFY(!B.Press.InClick());
    }

    void buttonGoneDuringMenu()
    {
        // A menu handler that deletes its button: the press reports it and nothing runs after.
        for (const TKVButtonRules &Rules : {ImageRules, PngRules}) {
            TFakeButton B(Rules, false, true, false);
            B.MenuDestroys = true;
            B.Run("press in");
            QVERIFY(!B.Alive);
            QCOMPARE(B.Menus, 1);
            QCOMPARE(B.Clicks, 0);
        }
    }
};

QTEST_MAIN(tst_KVButtonPress)
#include "tst_KVButtonPress.moc"
