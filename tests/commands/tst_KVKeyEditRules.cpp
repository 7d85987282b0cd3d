// The key editor's rules without a window: refused keys, what a captured key shows, the free-key
// list's text surgery, menu captions, the overview's search and its place beside the main window.

#include "commands/KVKeyEditRules.h"
#include "commands/KVKeyTexts.h"

#include <QtTest>

using Combo = QKeyCombination;

// Qt Test cases run with no window: each _data slot fills a table, and its matching slot runs once
// per row, fetching that row's columns.
class tst_KVKeyEditRules : public QObject
{
    Q_OBJECT
private slots:
    void isPrevented_data();
    void isPrevented();
    void capturedKeyText_data();
    void capturedKeyText();
    void modifiersOfKeyText_data();
    void modifiersOfKeyText();
    void replaceKeyOfText_data();
    void replaceKeyOfText();
    void cleanMenuCaption_data();
    void cleanMenuCaption();
    void accelerator();
    void searchMatching_data();
    void searchMatching();
    void windowBounds();
};

// Each row holds a key as the int from QKeyCombination::toCombined, the letters whose Alt press
// opens a menu, and whether the editor must refuse the key. The rows show that one key can fall
// either way depending on its modifiers: F11 is free but Ctrl+F11 is refused, and Home is refused
// but Shift+Home is free.
void tst_KVKeyEditRules::isPrevented_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("altLetters");
    QTest::addColumn<bool>("prevented");
    const auto Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier, Alt = Qt::AltModifier;
    const auto Pad = Qt::KeypadModifier;
    // clang-format off
    QTest::newRow("A")               << Combo(Qt::Key_A).toCombined() << "" << true;
    QTest::newRow("5")               << Combo(Qt::Key_5).toCombined() << "" << true;
    QTest::newRow(";")               << Combo(Qt::Key_Semicolon).toCombined() << "" << true;
    QTest::newRow("F5")              << Combo(Qt::Key_F5).toCombined() << "" << true;
    QTest::newRow("Shift+A")         << Combo(Shift, Qt::Key_A).toCombined() << "" << true;
    QTest::newRow("Shift+[")         << Combo(Shift, Qt::Key_BracketLeft).toCombined() << "" << true;
    QTest::newRow("Shift+F10")       << Combo(Shift, Qt::Key_F10).toCombined() << "" << true;
    QTest::newRow("Ctrl+F11")        << Combo(Ctrl, Qt::Key_F11).toCombined() << "" << true;
    QTest::newRow("Ctrl+Shift+F10")  << Combo(Ctrl | Shift, Qt::Key_F10).toCombined() << "" << true;
    QTest::newRow("Home")            << Combo(Qt::Key_Home).toCombined() << "" << true;
    QTest::newRow("Ctrl+Home")       << Combo(Ctrl, Qt::Key_Home).toCombined() << "" << true;
    QTest::newRow("Tab any mods")    << Combo(Ctrl | Alt, Qt::Key_Tab).toCombined() << "" << true;
    QTest::newRow("Ctrl+Escape")     << Combo(Ctrl, Qt::Key_Escape).toCombined() << "" << true;
    QTest::newRow("F9")              << Combo(Qt::Key_F9).toCombined() << "" << false;
    QTest::newRow("F11")             << Combo(Qt::Key_F11).toCombined() << "" << false;
    QTest::newRow("Shift+,")         << Combo(Shift, Qt::Key_Comma).toCombined() << "" << false;
    QTest::newRow("Shift+F11")       << Combo(Shift, Qt::Key_F11).toCombined() << "" << false;
    QTest::newRow("Shift+Home")      << Combo(Shift, Qt::Key_Home).toCombined() << "" << false;
    QTest::newRow("Ctrl+F12")        << Combo(Ctrl, Qt::Key_F12).toCombined() << "" << false;
    QTest::newRow("Ctrl+A")          << Combo(Ctrl, Qt::Key_A).toCombined() << "" << false;
    QTest::newRow("Ctrl+Shift+F11")  << Combo(Ctrl | Shift, Qt::Key_F11).toCombined() << "" << false;
    QTest::newRow("Alt+F4")          << Combo(Alt, Qt::Key_F4).toCombined() << "" << false;
    // The keypad's keys type nothing into a list, so they stay free where the main keys are not.
    QTest::newRow("Num 5")           << Combo(Pad, Qt::Key_5).toCombined() << "" << false;
    QTest::newRow("Num .")           << Combo(Pad, Qt::Key_Period).toCombined() << "" << false;
    QTest::newRow("Shift+Num -")     << Combo(Shift | Pad, Qt::Key_Minus).toCombined() << "" << false;
    // A bare slash stays free, even though the plain semicolon above is refused.
    QTest::newRow("bare / stays")    << Combo(Qt::Key_Slash).toCombined() << "" << false;
    // Alt with a letter from altLetters is refused, since "F" is in "FOE"; Alt with any other
    // letter is free, and adding Ctrl frees even a menu letter.
    QTest::newRow("Alt+menu letter") << Combo(Alt, Qt::Key_F).toCombined() << "FOE" << true;
    QTest::newRow("Alt+other")       << Combo(Alt, Qt::Key_G).toCombined() << "FOE" << false;
    QTest::newRow("Ctrl+Alt+letter") << Combo(Ctrl | Alt, Qt::Key_F).toCombined() << "FOE" << false;
    // clang-format on
}

// fromCombined turns the stored int back into the key, so the table can hold keys as plain ints.
void tst_KVKeyEditRules::isPrevented()
{
    QFETCH(int, key);
    QFETCH(QString, altLetters);
    QFETCH(bool, prevented);
    QCOMPARE(KVIsPreventedKey(Combo::fromCombined(key), altLetters), prevented);
}

// While only modifiers are held, the shown text ends in "+", so Ctrl pressed alone shows "Ctrl+".
// Tab has no key text, so Tab alone shows nothing, and Alt+Tab shows only the modifier part
// "Alt+".
void tst_KVKeyEditRules::capturedKeyText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    const auto Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier, Alt = Qt::AltModifier;
    QTest::newRow("Ctrl+Shift+D") << Combo(Ctrl | Shift, Qt::Key_D).toCombined() << "Ctrl+Shift+D";
    QTest::newRow("modifier alone") << Combo(Ctrl, Qt::Key_Control).toCombined() << "Ctrl+";
    QTest::newRow("two modifiers") << Combo(Ctrl | Shift, Qt::Key_Shift).toCombined() << "Ctrl+Shift+";
    QTest::newRow("Tab has no name") << Combo(Qt::Key_Tab).toCombined() << "";
    QTest::newRow("Alt+Tab") << Combo(Alt, Qt::Key_Tab).toCombined() << "Alt+";
    QTest::newRow("keypad") << Combo(Ctrl | Qt::KeypadModifier, Qt::Key_Plus).toCombined() << "Ctrl+Num +";
    QTest::newRow("Escape") << Combo(Qt::Key_Escape).toCombined() << "Escape";
}

void tst_KVKeyEditRules::capturedKeyText()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QCOMPARE(KVCapturedKeyText(Combo::fromCombined(key)), text);
}

// Each row gives a key text and the modifiers that must be read from it, as an int.
void tst_KVKeyEditRules::modifiersOfKeyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mods");
    QTest::newRow("key") << "Shift+Ctrl+D" << int(Qt::ControlModifier | Qt::ShiftModifier);
    // The last "+" is the unknown key "Ctrl+": no modifier, so OK may store no key.
    QTest::newRow("Ctrl+") << "Ctrl+" << 0;
    // "Ctrl+Shift+" yields only Ctrl: its last "+" is taken as part of an unknown key "Shift+", so
    // Shift does not count as a modifier here.
    QTest::newRow("Ctrl+Shift+") << "Ctrl+Shift+" << int(Qt::ControlModifier);
    QTest::newRow("empty") << "" << 0;
    // A misspelt key name does not lose the modifiers before it, so "Alt+Hmoe" still yields Alt.
    QTest::newRow("misspelt key") << "Alt+Hmoe" << int(Qt::AltModifier);
}

void tst_KVKeyEditRules::modifiersOfKeyText()
{
    QFETCH(QString, text);
    QFETCH(int, mods);
    QCOMPARE(int(KVModifiersOfKeyText(text)), mods);
}

// Each row replaces the key part of the box's text with an item picked from the free-key list and
// keeps the modifier prefix. "Num +" ends in "+" but is one whole key, so "Ctrl+Num +" keeps only
// "Ctrl+". With no modifiers, as in the empty box or a bare "Num +", the result is the item alone.
void tst_KVKeyEditRules::replaceKeyOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("result");
    QTest::newRow("keypad plus is a key") << "Ctrl+Num +"
                                          << "Home"
                                          << "Ctrl+Home";
    QTest::newRow("both modifiers kept") << "Ctrl+Shift+A"
                                         << "F9"
                                         << "Ctrl+Shift+F9";
    QTest::newRow("empty box") << ""
                               << "F9"
                               << "F9";
    QTest::newRow("modifiers alone") << "Alt+"
                                     << "Num 3"
                                     << "Alt+Num 3";
    QTest::newRow("bare key") << "Num +"
                              << "Insert"
                              << "Insert";
}

void tst_KVKeyEditRules::replaceKeyOfText()
{
    QFETCH(QString, text);
    QFETCH(QString, item);
    QFETCH(QString, result);
    QCOMPARE(KVReplaceKeyOfText(text, item), result);
}

// A leading "&" with a letter and ". " is dropped whole, so "&V. Favorites" becomes "Favorites".
// With a digit, only the "&" goes. An inner "&" is removed and a trailing "..." is cut. Captions
// as short as "&X" or "&X." come back unchanged.
void tst_KVKeyEditRules::cleanMenuCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("clean");
    QTest::newRow("prefix") << "&V. Favorites"
                            << "Favorites";
    QTest::newRow("digit kept") << "&1. First"
                                << "1. First";
    QTest::newRow("inner amp") << "Work Folder &1"
                               << "Work Folder 1";
    QTest::newRow("dots") << "&O. Options..."
                          << "Options";
    QTest::newRow("short unchanged") << "&X"
                                     << "&X";
    QTest::newRow("three unchanged") << "&X."
                                     << "&X.";
}

void tst_KVKeyEditRules::cleanMenuCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, clean);
    QCOMPARE(KVCleanMenuCaption(caption), clean);
}

// The accelerator is the character after "&", upper-cased, so "F&older" gives 'O'. With no "&", or
// with "&" as the last character, the result is a null QChar.
void tst_KVKeyEditRules::accelerator()
{
    QCOMPARE(KVAcceleratorOf(" &File "), QChar('F'));
    QCOMPARE(KVAcceleratorOf(" F&older "), QChar('O'));
    QCOMPARE(KVAcceleratorOf("No accelerator"), QChar());
    QCOMPARE(KVAcceleratorOf("Ends in &"), QChar());
}

// The filter first goes through KVSearchTextOf, so blanks are dropped and letter case is ignored:
// "Ctrl + C" matches "Ctrl+C", and "FAVOR" matches "Favorites".
void tst_KVKeyEditRules::searchMatching_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("match");
    QTest::newRow("blanks dropped") << "Ctrl + C"
                                    << "miEditCopy"
                                    << "Ctrl+C"
                                    << "Copy" << true;
    QTest::newRow("keypad key") << "num*"
                                << "SelectAllWithFolder"
                                << "Ctrl+Num *"
                                << "SelectAllWithFolder" << true;
    QTest::newRow("caption word") << "FAVOR"
                                  << "miFavorites"
                                  << "F11"
                                  << "Favorites" << true;
    // "f11fav" fails because the filter must lie within one of name, key or caption; it may not
    // run from the key into the caption.
    QTest::newRow("not across parts") << "f11fav"
                                      << "miFavorites"
                                      << "F11"
                                      << "Favorites" << false;
    // A filter of blanks alone becomes empty and matches every row, even a row with no key.
    QTest::newRow("empty matches all") << " "
                                       << "miToDownloads"
                                       << ""
                                       << "miToDownloads" << true;
}

void tst_KVKeyEditRules::searchMatching()
{
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, caption);
    QFETCH(bool, match);
    QCOMPARE(KVShortCutRowMatches(KVSearchTextOf(filter), name, key, caption), match);
}

// The overview window is placed against the right edge of the main window and keeps the main
// window's top and height. Its width is 300 unless a wider text width is passed. For example, the
// main window (100,50,800,600) ends at x 900, so the overview becomes (900,50,300,600).
void tst_KVKeyEditRules::windowBounds()
{
    const QRect work(0, 0, 1920, 1040);
    // The later cases clamp the window to the work area. With the main window at 1000 and 800
    // wide, the overview would start at 1800, and 1800+300 passes 1920, so x becomes 1620. On the
    // second screen, 2400+1300+300 = 4000 passes 1920+1920 = 3840, giving 3540. A width of 380
    // gives 1920-380 = 1540.
    QCOMPARE(KVShortcutWindowBounds(QRect(100, 50, 800, 600), work), QRect(900, 50, 300, 600));
    // Would stand out on the right: its right edge becomes the work area's.
    QCOMPARE(KVShortcutWindowBounds(QRect(1000, 20, 800, 700), work), QRect(1620, 20, 300, 700));
    // A work area that does not start at 0 (a second screen).
    QCOMPARE(KVShortcutWindowBounds(QRect(2400, 0, 1300, 500), QRect(1920, 0, 1920, 1080)),
             QRect(3540, 0, 300, 500));
    // Wider texts widen it, never past the work area; it is never narrower than 300.
    QCOMPARE(KVShortcutWindowBounds(QRect(1000, 20, 800, 700), work, 380), QRect(1540, 20, 380, 700));
    // A requested width of 200 is raised to the minimum of 300.
    QCOMPARE(KVShortcutWindowBounds(QRect(100, 50, 800, 600), work, 200), QRect(900, 50, 300, 600));
    // A width of 5000 is cut to the 640 of the work area, and the window then starts at that
    // area's left edge, 0.
    QCOMPARE(KVShortcutWindowBounds(QRect(0, 0, 100, 100), QRect(0, 0, 640, 480), 5000),
             QRect(0, 0, 640, 100));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(tst_KVKeyEditRules)
#include "tst_KVKeyEditRules.moc"
