/*
 * Checks the text form of keys in both directions. StrToShortCut reads a key text into a
 * QKeyCombination, and ShortCutToStr writes the one canonical text for it. Every row that reads
 * successfully is also read and written a second time, which shows the written form is stable.
 * Texts that name no key must give the no-key value, and keys that have no name must write an
 * empty text. KVKeyOfEvent must map each key a keyboard reports to the key the list stores.
 * KVAllKeyTexts is checked for its size and order, and every entry must read to a key of its own.
 */
#include "commands/KVKeyTexts.h"

#include <QtTest>

using Combo = QKeyCombination;

class tst_KVKeyTexts : public QObject
{
    Q_OBJECT
private slots:
    void readAndWrite_data();
    void readAndWrite();
    void notAKey_data();
    void notAKey();
    void unnamedKeysWriteNothing();
    void keyPresses_data();
    void keyPresses();
    void allKeyTexts();
};

// The columns are the text to read, the key it must read to (as a combined int), and the canonical
// text written back.
void tst_KVKeyTexts::readAndWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("written");

    // C packs modifiers and key into the int the table stores.
    const auto C = [](Qt::KeyboardModifiers m, Qt::Key k) { return Combo(m, k).toCombined(); };
    const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier,
               pad = Qt::KeypadModifier;
    // Modifiers in any order and letter case, written Ctrl, Shift, Alt.
    QTest::newRow("Shift+Ctrl+D") << "Shift+Ctrl+D" << C(ctrl | shift, Qt::Key_D) << "Ctrl+Shift+D";
    QTest::newRow("all three") << "Alt+Shift+Ctrl+Delete" << C(ctrl | shift | alt, Qt::Key_Delete)
                               << "Ctrl+Shift+Alt+Delete";
    QTest::newRow("lower-case letter") << "Ctrl+a" << C(ctrl, Qt::Key_A) << "Ctrl+A";
    QTest::newRow("lower-case modifier") << "ctrl+A" << C(ctrl, Qt::Key_A) << "Ctrl+A";
    QTest::newRow("lower-case before Num -")
        << "ctrl+alt+Num -" << C(ctrl | alt | pad, Qt::Key_Minus) << "Ctrl+Alt+Num -";
    // Function and named keys.
    QTest::newRow("F12") << "Alt+F12" << C(alt, Qt::Key_F12) << "Alt+F12";
    QTest::newRow("F1") << "f1" << C({}, Qt::Key_F1) << "F1";
    // "Enter" reads as Key_Return, not Key_Enter, and writes back as "Enter".
    QTest::newRow("Enter") << "Ctrl+Alt+Enter" << C(ctrl | alt, Qt::Key_Return) << "Ctrl+Alt+Enter";
    QTest::newRow("Spacebar") << "Spacebar" << C({}, Qt::Key_Space) << "Spacebar";
    // A single blank reads as the space bar and is written as "Spacebar".
    QTest::newRow("one blank") << " " << C({}, Qt::Key_Space) << "Spacebar";
    QTest::newRow("PageDown") << "Shift+pagedown" << C(shift, Qt::Key_PageDown) << "Shift+PageDown";
    QTest::newRow("Left") << "Ctrl+Alt+Left" << C(ctrl | alt, Qt::Key_Left) << "Ctrl+Alt+Left";
    // Aliases are read, never written.
    QTest::newRow("esc") << "esc" << C({}, Qt::Key_Escape) << "Escape";
    QTest::newRow("ESC") << "ESC" << C({}, Qt::Key_Escape) << "Escape";
    QTest::newRow("bksp") << "Ctrl+Bksp" << C(ctrl, Qt::Key_Backspace) << "Ctrl+Backspace";
    QTest::newRow("ins") << "Shift+ins" << C(shift, Qt::Key_Insert) << "Shift+Insert";
    QTest::newRow("del") << "DEL" << C({}, Qt::Key_Delete) << "Delete";
    // The keypad keys are keys of their own; a final "+" is the key, not a separator.
    QTest::newRow("Num +") << "Num +" << C(pad, Qt::Key_Plus) << "Num +";
    QTest::newRow("Ctrl+Num +") << "Ctrl+Num +" << C(ctrl | pad, Qt::Key_Plus) << "Ctrl+Num +";
    QTest::newRow("Num /") << "Ctrl+Num /" << C(ctrl | pad, Qt::Key_Slash) << "Ctrl+Num /";
    QTest::newRow("Num *") << "Num *" << C(pad, Qt::Key_Asterisk) << "Num *";
    QTest::newRow("Num .") << "Num ." << C(pad, Qt::Key_Period) << "Num .";
    QTest::newRow("Num 0") << "Num 0" << C(pad, Qt::Key_0) << "Num 0";
    QTest::newRow("Num 9") << "num 9" << C(pad, Qt::Key_9) << "Num 9";
    // Punctuation: unshifted characters as themselves, shifted ones as Shift with their key.
    QTest::newRow("Ctrl++") << "Ctrl++" << C(ctrl | shift, Qt::Key_Equal) << "Ctrl+Shift+=";
    QTest::newRow("+") << "+" << C(shift, Qt::Key_Equal) << "Shift+=";
    QTest::newRow("Ctrl+?") << "Ctrl+?" << C(ctrl | shift, Qt::Key_Slash) << "Ctrl+Shift+/";
    QTest::newRow("Shift+,") << "Shift+," << C(shift, Qt::Key_Comma) << "Shift+,";
    // "<" and "Shift+<" read the same way: a shifted character already brings Shift, so writing
    // Shift as well changes nothing.
    QTest::newRow("<") << "<" << C(shift, Qt::Key_Comma) << "Shift+,";
    QTest::newRow("Shift+<") << "Shift+<" << C(shift, Qt::Key_Comma) << "Shift+,";
    QTest::newRow("!") << "!" << C(shift, Qt::Key_1) << "Shift+1";
    QTest::newRow(")") << "Ctrl+)" << C(ctrl | shift, Qt::Key_0) << "Ctrl+Shift+0";
    QTest::newRow("double quote") << "\"" << C(shift, Qt::Key_Apostrophe) << "Shift+'";
    QTest::newRow("|") << "|" << C(shift, Qt::Key_Backslash) << "Shift+\\";
    QTest::newRow("~") << "~" << C(shift, Qt::Key_QuoteLeft) << "Shift+`";
    QTest::newRow("Alt+`") << "Alt+`" << C(alt, Qt::Key_QuoteLeft) << "Alt+`";
    QTest::newRow("backslash") << "\\" << C({}, Qt::Key_Backslash) << "\\";
    QTest::newRow("slash") << "/" << C({}, Qt::Key_Slash) << "/";
    QTest::newRow("Shift+/") << "Shift+/" << C(shift, Qt::Key_Slash) << "Shift+/";
    QTest::newRow("minus") << "Ctrl+-" << C(ctrl, Qt::Key_Minus) << "Ctrl+-";
    QTest::newRow("brackets") << "Alt+[" << C(alt, Qt::Key_BracketLeft) << "Alt+[";
    QTest::newRow("semicolon") << ";" << C({}, Qt::Key_Semicolon) << ";";
    QTest::newRow("digit") << "Alt+1" << C(alt, Qt::Key_1) << "Alt+1";
    QTest::newRow("Z") << "Z" << C({}, Qt::Key_Z) << "Z";
}

// The first compare checks the reading and the second checks the writing.
void tst_KVKeyTexts::readAndWrite()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, written);
    const Combo read = StrToShortCut(text);
    QCOMPARE(read.toCombined(), key);
    QCOMPARE(ShortCutToStr(read), written);
    // The written text is canonical: it reads back to the same key and writes itself again.
    QCOMPARE(StrToShortCut(written).toCombined(), key);
    QCOMPARE(ShortCutToStr(StrToShortCut(written)), written);
}

// Each text must read to no key at all.
void tst_KVKeyTexts::notAKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("Tab has no name") << "Tab";
    QTest::newRow("modifiers alone") << "Ctrl+Alt";
    QTest::newRow("misspelt modifier") << "Ctlr+D";
    QTest::newRow("two keys") << "A+B";
    QTest::newRow("unknown name") << "F13";
    // "Ctrl++A" is refused while "Ctrl++" is read: an empty part counts as the "+" key only when
    // it ends the text.
    QTest::newRow("empty part") << "Ctrl++A";
    QTest::newRow("not ASCII") << QString::fromUtf8("Ctrl+\xc3\xa9");
    QTest::newRow("control character") << "Ctrl+\t";
    // The over-long cases are a single part of 40 characters and a text of "Ctrl+" repeated 60
    // times before its key.
    QTest::newRow("over-long part") << QString(40, QLatin1Char('x'));
    QTest::newRow("over-long text") << QString("Ctrl+").repeated(60) + "A";
    QTest::newRow("separator first") << "+A";
}

void tst_KVKeyTexts::notAKey()
{
    QFETCH(QString, text);
    QVERIFY(KVIsNoKey(StrToShortCut(text)));
}

void tst_KVKeyTexts::unnamedKeysWriteNothing()
{
    // A key without a name must not be written as "Ctrl+", which would read back as Ctrl+Shift+=.
    QCOMPARE(ShortCutToStr(Combo(Qt::ControlModifier, Qt::Key_Tab)), QString());
    // Meta combinations and a keypad letter have no text either. Neither has Key_Question as a key
    // of its own, since the list knows it only as Shift+/.
    QCOMPARE(ShortCutToStr(Combo(Qt::MetaModifier, Qt::Key_A)), QString());
    QCOMPARE(ShortCutToStr(Combo(Qt::KeypadModifier, Qt::Key_A)), QString());
    QCOMPARE(ShortCutToStr(KVNoKey()), QString());
    QCOMPARE(ShortCutToStr(Combo(Qt::Key_Question)), QString());
}

// The columns are the key as the event reports it and the text of the key it must map to.
void tst_KVKeyTexts::keyPresses_data()
{
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QString>("text");
    const auto C = [](Qt::KeyboardModifiers m, Qt::Key k) { return Combo(m, k).toCombined(); };
    // What a US keyboard reports, and the key text the shortcut list knows it by.
    QTest::newRow("Shift+/ reports ?") << C(Qt::ShiftModifier, Qt::Key_Question) << "Shift+/";
    QTest::newRow("Shift+1 reports !") << C(Qt::ShiftModifier, Qt::Key_Exclam) << "Shift+1";
    QTest::newRow("Ctrl+Shift+, reports <")
        << C(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Less) << "Ctrl+Shift+,";
    QTest::newRow("keypad minus") << C(Qt::KeypadModifier, Qt::Key_Minus) << "Num -";
    QTest::newRow("keypad plus") << C(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus) << "Ctrl+Num +";
    // Shift with the main row's Key_Plus maps to the "=" key with Shift.
    QTest::newRow("main plus") << C(Qt::ShiftModifier, Qt::Key_Plus) << "Shift+=";
    // For keys that are not keypad-only, the keypad flag is dropped: a keypad arrow maps to plain
    // Left, and keypad Enter to Enter. Keypad minus and plus keep it and stay "Num -" and "Num +".
    // Meta is dropped as well.
    QTest::newRow("keypad arrow") << C(Qt::AltModifier | Qt::KeypadModifier, Qt::Key_Left) << "Alt+Left";
    QTest::newRow("keypad Enter") << C(Qt::KeypadModifier, Qt::Key_Enter) << "Enter";
    QTest::newRow("Meta dropped") << C(Qt::ControlModifier | Qt::MetaModifier, Qt::Key_D) << "Ctrl+D";
    QTest::newRow("plain letter") << C(Qt::AltModifier, Qt::Key_X) << "Alt+X";
}

// KVKeyOfEvent must give exactly the key that reading the expected text gives, so a pressed key
// can be looked up in the list.
void tst_KVKeyTexts::keyPresses()
{
    QFETCH(int, pressed);
    QFETCH(QString, text);
    const Combo key = KVKeyOfEvent(Combo::fromCombined(pressed));
    QCOMPARE(ShortCutToStr(key), text);
    QCOMPARE(key, StrToShortCut(text));
}

// The expected size is 26 letters, 10 digits, 11 punctuation keys and 41 more from Escape on, 88
// in all. Index 36 is the first punctuation key, 26+10, and index 47 the first of the rest,
// 26+10+11.
void tst_KVKeyTexts::allKeyTexts()
{
    const QStringList &all = KVAllKeyTexts();
    QCOMPARE(all.size(), 26 + 10 + 11 + 41);
    QCOMPARE(all.first(), QStringLiteral("A"));
    QCOMPARE(all.at(36), QStringLiteral("`"));
    QCOMPARE(all.at(47), QStringLiteral("Escape"));
    QCOMPARE(all.last(), QStringLiteral("Num 9"));
    // Each is a key of its own and is written as listed.
    QSet<int> keys;
    for (const QString &t : all) {
        const Combo k = StrToShortCut(t);
        QVERIFY2(!KVIsNoKey(k), qPrintable(t));
        QCOMPARE(ShortCutToStr(k), t);
        keys.insert(k.toCombined());
    }
    QCOMPARE(keys.size(), all.size());
}

// QTEST_APPLESS_MAIN runs the tests with no application object.
QTEST_APPLESS_MAIN(tst_KVKeyTexts)
#include "tst_KVKeyTexts.moc"
