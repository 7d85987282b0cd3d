#pragma once
// Key texts ("Ctrl+Alt+Num -", "Shift+Delete", "Alt+F12") and the key values they stand for.
//
// A key value is a Qt key combination: Ctrl, Shift and Alt as Qt modifiers, the key as a Qt key
// code. The keys of the numeric pad carry Qt::KeypadModifier as part of the key ("Num -" is
// Key_Minus with the keypad bit), so they stay apart from the main keys of the same character.
// A punctuation key is its unshifted character: "?" reads as Shift with Key_Slash, as the key
// that produces it on a US layout; KVKeyOfEvent turns what a key press reports into this form.
//
// Key names and their Qt keys:
//   "Escape" Key_Escape, "F1".."F12" Key_F1..Key_F12, "Backspace" Key_Backspace,
//   "Enter" Key_Return, "Insert" Key_Insert, "Delete" Key_Delete, "Home" Key_Home, "End" Key_End,
//   "PageUp" Key_PageUp, "PageDown" Key_PageDown, "Spacebar" Key_Space, "Left" "Right" "Up"
//   "Down" the arrow keys, "Num /" "Num *" "Num -" "Num +" "Num ." "Num 0".."Num 9" the keypad
//   keys (Key_Slash, Key_Asterisk, Key_Minus, Key_Plus, Key_Period, Key_0..Key_9 with the keypad
//   bit); letters and digits are their own Qt keys; the eleven characters ` - = [ ] \ ; ' , . /
//   are the Qt keys of the same code. "bksp", "esc", "ins" and "del" are read as aliases.
// Modifier words, key names and aliases are read without regard to case; texts are always written
// "Ctrl+", "Shift+", "Alt+" in this order and with the names above.

#include <QKeyCombination>
#include <QString>
#include <QStringList>

// The value that means "no key".
inline QKeyCombination KVNoKey()
{
    return QKeyCombination::fromCombined(0);
}
inline bool KVIsNoKey(QKeyCombination Key)
{
    return Key.toCombined() == 0;
}

// The modifiers a key text can name; anything else of a key press is not part of a shortcut.
inline constexpr Qt::KeyboardModifiers KVShortCutModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;

// The key value of a key text; no key when the text is empty or is not one valid key text
// (an unknown word, two keys, a character outside ASCII).
QKeyCombination StrToShortCut(const QString &Text);
// The key text of a key value; empty for no key and for a key that has no name here, so that a
// text that is written always reads back as the same key.
QString ShortCutToStr(QKeyCombination Key);

// The key value of a key press, in the form StrToShortCut gives: shifted punctuation becomes its
// unshifted key with Shift, the keypad bit stays only on the keypad keys, modifiers other than
// Ctrl, Shift and Alt are dropped.
QKeyCombination KVKeyOfEvent(QKeyCombination Pressed);

// Every key a shortcut can name, without modifiers, in the order a free-key list shows them:
// "A".."Z", "0".."9", the eleven punctuation characters, then the named keys.
const QStringList &KVAllKeyTexts();
