#pragma once
// The rules of the key editor and the shortcut overview that need no window: which keys may never be
// bound, the text a captured key press shows, putting a chosen free key into the box's text, menu
// captions as command names, the overview's search and where the overview window goes.

#include <QChar>
#include <QKeyCombination>
#include <QRect>
#include <QString>
#include <QStringList>

// The key texts that can never be bound: the keys the file lists move and page with.
const QStringList &KVPreventedKeyTexts();

// True when the key may not be bound: Tab and Escape, the function keys the panes and the desktop
// take for themselves, the keys that type into a list's quick search (bare or with Shift), the
// reserved key texts, and Alt with one of AltLetters (the menu bar's accelerator letters).
bool KVIsPreventedKey(QKeyCombination Key, const QString &AltLetters = QString());

// What a captured key press shows: its modifier words and the key's name. A key without a name (a
// modifier pressed alone, Tab) shows the modifier words alone, such as "Ctrl+", which is no key.
QString KVCapturedKeyText(QKeyCombination Key);

// The modifiers a key text holds in front of its key; also for a text that names no key, so
// "Ctrl+Shift+" gives Ctrl (its last part is the unknown key "Shift+"), and "Ctrl+" gives none.
Qt::KeyboardModifiers KVModifiersOfKeyText(const QString &Text);

// The box's text with its key replaced by KeyText and its modifier words kept ("Ctrl+Num +" with
// "Home" gives "Ctrl+Home"); KeyText alone when the text holds no "+".
QString KVReplaceKeyOfText(const QString &Text, const QString &KeyText);

// A menu caption as a command's name: the accelerator prefix ("&Q. ", kept when its character is
// a digit), a leading blank, every "&" and every "..." removed. Three characters or fewer stay.
QString KVCleanMenuCaption(const QString &Caption);

// The key code of a caption's accelerator: the character after its first "&", lower-case ASCII
// letters raised; null when the caption has none or ends in it.
QChar KVAcceleratorOf(const QString &Caption);

// The overview's search: the filter without blanks in lower case. A row matches when that text is
// empty or lies within its name, its key text or its caption, each without blanks.
QString KVSearchTextOf(const QString &Filter);
bool KVShortCutRowMatches(const QString &Search, const QString &Name, const QString &KeyText,
                          const QString &Caption);

// The overview window's place: 300 wide, or Width when its texts need more, as high as the main
// window, right of it and pulled back into the work area when it would stand out on the right.
constexpr int KVShortcutWindowWidth = 300;
QRect KVShortcutWindowBounds(const QRect &Main, const QRect &WorkArea, int Width = KVShortcutWindowWidth);
