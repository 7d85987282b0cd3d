/*
 * Converts between key texts such as "Ctrl+Shift+F5" and Qt key combinations, and brings key
 * events to the same form. StrToShortCut splits a text at "+", reads modifier words and exactly
 * one key, from a single character or from a name in ShortcutKey. ShortCutToStr writes the
 * modifiers as Ctrl, Shift, Alt in that order, then the key's name, so a text it writes reads back
 * to the same combination. KVKeyOfEvent turns shifted characters and Backtab into their base key
 * plus Shift, so a captured press compares equal to a parsed text.
 */
#include "commands/KVKeyTexts.h"

#include <array>

namespace {

// Keypad tells "Num 0" from "0", which share the key code Key_0.
struct TKVNamedKey
{
    const char *Name;
    Qt::Key Key;
    bool Keypad;
};

// clang-format off
// The named keys, in the order of the free-key list.
const std::array<TKVNamedKey, 41> ShortcutKey = {{
    {"Escape", Qt::Key_Escape, false},
    {"F1", Qt::Key_F1, false}, {"F2", Qt::Key_F2, false}, {"F3", Qt::Key_F3, false},
    {"F4", Qt::Key_F4, false}, {"F5", Qt::Key_F5, false}, {"F6", Qt::Key_F6, false},
    {"F7", Qt::Key_F7, false}, {"F8", Qt::Key_F8, false}, {"F9", Qt::Key_F9, false},
    {"F10", Qt::Key_F10, false}, {"F11", Qt::Key_F11, false}, {"F12", Qt::Key_F12, false},
    {"Backspace", Qt::Key_Backspace, false},
    {"Enter", Qt::Key_Return, false},
    {"Insert", Qt::Key_Insert, false},
    {"Delete", Qt::Key_Delete, false},
    {"Home", Qt::Key_Home, false},
    {"End", Qt::Key_End, false},
    {"PageUp", Qt::Key_PageUp, false},
    {"PageDown", Qt::Key_PageDown, false},
    {"Spacebar", Qt::Key_Space, false},
    {"Left", Qt::Key_Left, false},
    {"Right", Qt::Key_Right, false},
    {"Up", Qt::Key_Up, false},
    {"Down", Qt::Key_Down, false},
    {"Num /", Qt::Key_Slash, true},
    {"Num *", Qt::Key_Asterisk, true},
    {"Num -", Qt::Key_Minus, true},
    {"Num +", Qt::Key_Plus, true},
    {"Num .", Qt::Key_Period, true},
    {"Num 0", Qt::Key_0, true}, {"Num 1", Qt::Key_1, true}, {"Num 2", Qt::Key_2, true},
    {"Num 3", Qt::Key_3, true}, {"Num 4", Qt::Key_4, true}, {"Num 5", Qt::Key_5, true},
    {"Num 6", Qt::Key_6, true}, {"Num 7", Qt::Key_7, true}, {"Num 8", Qt::Key_8, true},
    {"Num 9", Qt::Key_9, true},
}};

// Short names stand for their full names when a text is read; ShortCutToStr writes only the full
// names.
const std::array<std::pair<const char *, const char *>, 4> KeyAliases = {{
    {"bksp", "Backspace"}, {"esc", "Escape"}, {"ins", "Insert"}, {"del", "Delete"},
}};
// clang-format on

// The unshifted punctuation keys; their Qt key codes are their character codes.
constexpr char ShortcutKey2[] = "`-=[]\\;',./";
// Each shifted character and the unshifted key (US layout) that gives it with Shift.
constexpr char ShortcutShiftKey[] = "~!@#$%^&*()_+{}|:\"<>?";
// The two strings line up by index, 21 characters each: '!' pairs with '1', '~' with '`', and '"'
// with '\''.
constexpr char ShortcutShiftBase[] = "`1234567890-=[]\\;',./";

// Texts past these lengths are no key texts; the limits only keep hostile input cheap.
constexpr qsizetype MaxTextLength = 255;
constexpr qsizetype MaxPartLength = 31;

// The keypad bit counts as part of a key here, unlike in the shortcut modifiers.
constexpr Qt::KeyboardModifiers AllModifierBits = KVShortCutModifiers | Qt::KeypadModifier;

int ShiftedIndex(char16_t c)
{
    for (int i = 0; ShortcutShiftKey[i]; ++i)
        if (c == char16_t(ShortcutShiftKey[i])) return i;
    return -1;
}

bool IsUnshiftedPunct(char16_t c)
{
    for (int i = 0; ShortcutKey2[i]; ++i)
        if (c == char16_t(ShortcutKey2[i])) return true;
    return false;
}

// The key of a one-character part; false when the character names no key.
bool KeyOfChar(char16_t c, Qt::Key &Key, Qt::KeyboardModifiers &Mods)
{
    const int shifted = ShiftedIndex(c);
    if (shifted >= 0) {
        Key = Qt::Key(ShortcutShiftBase[shifted]);
        Mods |= Qt::ShiftModifier;
        return true;
    }
    // Digits, upper-case letters, unshifted punctuation and the blank are their own key codes, so
    // " " reads as the same key as "Spacebar".
    if (IsUnshiftedPunct(c) || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u' ') {
        Key = Qt::Key(c);
        return true;
    }
    if (c >= u'a' && c <= u'z') {
        // A lower-case letter reads as the upper-case key without Shift: "d" and "D" are one key.
        Key = Qt::Key(c - u'a' + u'A');
        return true;
    }
    return false;
}

bool KeyOfName(QStringView Part, Qt::Key &Key, Qt::KeyboardModifiers &Mods)
{
    QString name = Part.toString();
    for (const auto &[alias, full] : KeyAliases)
        if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) == 0) name = QLatin1String(full);
    for (const TKVNamedKey &k : ShortcutKey)
        if (name.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0) {
            Key = k.Key;
            // "Num 0" gives Key_0 with the keypad bit, so it stays apart from "0".
            if (k.Keypad) Mods |= Qt::KeypadModifier;
            return true;
        }
    return false;
}

bool ModifierOfWord(QStringView Part, Qt::KeyboardModifiers &Mods)
{
    if (Part.compare(u"Ctrl", Qt::CaseInsensitive) == 0)
        Mods |= Qt::ControlModifier;
    else if (Part.compare(u"Alt", Qt::CaseInsensitive) == 0)
        Mods |= Qt::AltModifier;
    else if (Part.compare(u"Shift", Qt::CaseInsensitive) == 0)
        Mods |= Qt::ShiftModifier;
    else
        return false;
    return true;
}

QString NameOfKey(Qt::Key Key, bool Keypad)
{
    for (const TKVNamedKey &k : ShortcutKey)
        if (k.Key == Key && k.Keypad == Keypad) return QLatin1String(k.Name);
    // A keypad key outside the table has no name, so ShortCutToStr returns empty text for it.
    if (Keypad) return QString();
    const int code = int(Key);
    if (code < 128 && IsUnshiftedPunct(char16_t(code))) return QString(QChar(code));
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return QString(QChar(code));
    return QString();
}

} // namespace

QKeyCombination StrToShortCut(const QString &Text)
{
    // Empty text, and text over 255 characters, is no key.
    if (Text.isEmpty() || Text.size() > MaxTextLength) return KVNoKey();
    // A "+" ends a part unless it is the last character: then it is the key itself ("Num +", "Ctrl++").
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text.at(i) == u'+' && i + 1 < Text.size()) {
            parts.append(QStringView(Text).mid(start, i - start));
            start = i + 1;
        }
    parts.append(QStringView(Text).mid(start));

    Qt::KeyboardModifiers mods;
    Qt::Key key = Qt::Key(0);
    bool haveKey = false;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > MaxPartLength) return KVNoKey();
        // Modifier words may also follow the key and may repeat: "D+Ctrl" reads as Ctrl+D.
        if (ModifierOfWord(part, mods)) continue;
        // A word that is neither modifier nor key, or a second key, makes the text no key at all:
        // a misspelt "Ctlr+D" must not bind the bare D.
        if (haveKey) return KVNoKey();
        const bool ok =
            part.size() == 1 ? KeyOfChar(part.at(0).unicode(), key, mods) : KeyOfName(part, key, mods);
        if (!ok) return KVNoKey();
        haveKey = true;
    }
    // Text made only of modifier words, such as "Ctrl+Alt", is no key.
    if (!haveKey) return KVNoKey();
    return QKeyCombination(mods, key);
}

QString ShortCutToStr(QKeyCombination Key)
{
    // A combination with bits outside the shortcut modifiers and the keypad bit gets no text.
    if (KVIsNoKey(Key) || (Key.keyboardModifiers() & ~AllModifierBits)) return QString();
    const Qt::KeyboardModifiers mods = Key.keyboardModifiers();
    const QString name = NameOfKey(Key.key(), mods.testFlag(Qt::KeypadModifier));
    if (name.isEmpty()) return QString();
    QString text;
    // The order is fixed whatever order the text was written in: "Alt+Ctrl+X" comes back as
    // "Ctrl+Alt+X".
    if (mods.testFlag(Qt::ControlModifier)) text += QLatin1String("Ctrl+");
    if (mods.testFlag(Qt::ShiftModifier)) text += QLatin1String("Shift+");
    if (mods.testFlag(Qt::AltModifier)) text += QLatin1String("Alt+");
    return text + name;
}

QKeyCombination KVKeyOfEvent(QKeyCombination Pressed)
{
    // Every other modifier bit of the event is dropped.
    Qt::KeyboardModifiers mods = Pressed.keyboardModifiers() & AllModifierBits;
    Qt::Key key = Pressed.key();
    if (key == Qt::Key_Enter) { // the keypad's Enter acts as Enter
        key = Qt::Key_Return;
        mods &= ~Qt::KeypadModifier;
    }
    if (mods.testFlag(Qt::KeypadModifier)) {
        bool keypadKey = false;
        // A key the table lists with the keypad keeps its bit: keypad 5 with Num Lock on gives
        // Key_5 with the keypad bit, shown as "Num 5".
        for (const TKVNamedKey &k : ShortcutKey)
            keypadKey = keypadKey || (k.Keypad && k.Key == key);
        // Arrows and Home/End of a keypad without Num Lock are the ordinary keys.
        if (keypadKey) return QKeyCombination(mods, key);
        mods &= ~Qt::KeypadModifier;
    }
    // Qt reports Shift+Tab as Backtab; it becomes Tab with Shift, matching the text "Shift+Tab"
    // when read.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        mods |= Qt::ShiftModifier;
    }
    if (int(key) < 128) {
        // A press that arrives as '!' becomes '1' with Shift, the same as the texts "Shift+1" and
        // "!" read.
        const int shifted = ShiftedIndex(char16_t(key));
        if (shifted >= 0) {
            key = Qt::Key(ShortcutShiftBase[shifted]);
            mods |= Qt::ShiftModifier;
        }
    }
    return QKeyCombination(mods, key);
}

const QStringList &KVAllKeyTexts()
{
    // Built once on first use: 26 letters, 10 digits, 11 punctuation keys and the 41 named keys,
    // 88 texts in that order.
    static const QStringList texts = [] {
        QStringList l;
        for (char c = 'A'; c <= 'Z'; ++c)
            l.append(QString(QLatin1Char(c)));
        for (char c = '0'; c <= '9'; ++c)
            l.append(QString(QLatin1Char(c)));
        for (int i = 0; ShortcutKey2[i]; ++i)
            l.append(QString(QLatin1Char(ShortcutKey2[i])));
        for (const TKVNamedKey &k : ShortcutKey)
            l.append(QLatin1String(k.Name));
        return l;
    }();
    return texts;
}
