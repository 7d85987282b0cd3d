/*
 * Decides which presses the key editor refuses, formats captured presses, edits key texts and
 * serves the shortcut overview's search and window placement. KVIsPreventedKey first looks the
 * press's text up in the reserved list, then tests its key code against the modifiers that count
 * for shortcuts; the keypad bit is tested apart from them. The other functions are plain string
 * and rectangle work.
 */
#include "commands/KVKeyEditRules.h"

#include "commands/KVKeyTexts.h"

namespace {

bool IsFunctionKey(int Key, int First, int Last)
{
    // Counts function keys from 1, using Qt's consecutive F-key codes: First 1 and Last 8 cover
    // Key_F1 to Key_F8.
    return Key >= Qt::Key_F1 + First - 1 && Key <= Qt::Key_F1 + Last - 1;
}

// The typing keys a bare press (all of them) or a press with Shift (the first five) sends to a
// list's quick search instead of a command.
constexpr char TypingPunct[] = "[]=-`,.';";
// The first five characters are "[]=-`", which still type into the quick search with Shift.
constexpr int ShiftTypingPunct = 5;

bool IsTypingPunct(int Key, int Count)
{
    for (int i = 0; i < Count; ++i)
        if (Key == TypingPunct[i]) return true;
    return false;
}

} // namespace

const QStringList &KVPreventedKeyTexts()
{
    static const QStringList texts{
        "Escape", "Left",     "Right", "Up", "Down",          "PageDown",    "PageUp",    "Home",
        "End",    "Spacebar", "[",     "]",  "Ctrl+PageDown", "Ctrl+PageUp", "Ctrl+Home", "Ctrl+End"};
    return texts;
}

bool KVIsPreventedKey(QKeyCombination Key, const QString &AltLetters)
{
    // Masking leaves only the shortcut modifiers, so the equality tests below ignore the keypad
    // bit; that bit is read apart for the typing-key tests.
    const Qt::KeyboardModifiers mods = Key.keyboardModifiers() & KVShortCutModifiers;
    const bool keypad = Key.keyboardModifiers().testFlag(Qt::KeypadModifier);
    const int key = Key.key();
    const QString text = ShortCutToStr(Key);
    // The reserved texts are compared without regard to case; a press that has no text skips this
    // test.
    if (!text.isEmpty() && KVPreventedKeyTexts().contains(text, Qt::CaseInsensitive)) return true;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) return true;

    const bool none = mods == Qt::NoModifier;
    const bool onlyShift = mods == Qt::ShiftModifier;
    const bool onlyCtrl = mods == Qt::ControlModifier;
    // Bare F1 to F8 and F12, Shift or Ctrl+Shift with F1 to F10, and Ctrl with F1 to F11 are
    // refused; bare F9 and Ctrl+F12 stay free.
    if (none && (IsFunctionKey(key, 1, 8) || key == Qt::Key_F12)) return true;
    if ((onlyShift || mods == (Qt::ShiftModifier | Qt::ControlModifier)) && IsFunctionKey(key, 1, 10))
        return true;
    if (onlyCtrl && IsFunctionKey(key, 1, 11)) return true;

    // The keypad's digits and signs are not typing keys: they stay free to bind.
    const bool letterOrDigit = !keypad && ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'));
    // The size less one drops the string's closing null, so all nine characters are tested.
    if (none && (letterOrDigit || (!keypad && IsTypingPunct(key, int(sizeof(TypingPunct)) - 1)))) return true;
    if (onlyShift && (letterOrDigit || (!keypad && IsTypingPunct(key, ShiftTypingPunct)))) return true;
    // Only Alt alone counts here. The bound on the code lets it fit one QChar; Qt reports letter
    // keys in upper case, as KVAcceleratorOf returns them.
    return mods == Qt::AltModifier && !keypad && key > 0 && key < 0x10000 && AltLetters.contains(QChar(key));
}

QString KVCapturedKeyText(QKeyCombination Key)
{
    const Qt::KeyboardModifiers mods = Key.keyboardModifiers();
    QString text;
    if (mods.testFlag(Qt::ControlModifier)) text += QLatin1String("Ctrl+");
    if (mods.testFlag(Qt::ShiftModifier)) text += QLatin1String("Shift+");
    if (mods.testFlag(Qt::AltModifier)) text += QLatin1String("Alt+");
    // Only the keypad bit goes to ShortCutToStr, so the name never repeats the modifier words; a
    // key without a name leaves the words alone, in the order Ctrl, Shift, Alt.
    return text + ShortCutToStr(QKeyCombination(mods & Qt::KeypadModifier, Key.key()));
}

Qt::KeyboardModifiers KVModifiersOfKeyText(const QString &Text)
{
    const QKeyCombination key = StrToShortCut(Text);
    // A text that names a key gives its masked modifiers; the loop below handles the rest.
    if (!KVIsNoKey(key)) return key.keyboardModifiers() & KVShortCutModifiers;
    // A "+" that ends the text is a key, not a separator, as when a text is read as a key.
    Qt::KeyboardModifiers mods;
    qsizetype start = 0;
    // The loop runs one past the end to close the last part. "Ctrl+Shift+" splits into "Ctrl" and
    // "Shift+", so the result is Ctrl only.
    for (qsizetype i = 0; i <= Text.size(); ++i) {
        if (i < Text.size() && !(Text.at(i) == u'+' && i + 1 < Text.size())) continue;
        const QStringView part = QStringView(Text).mid(start, i - start);
        if (part.compare(u"Ctrl", Qt::CaseInsensitive) == 0) mods |= Qt::ControlModifier;
        if (part.compare(u"Shift", Qt::CaseInsensitive) == 0) mods |= Qt::ShiftModifier;
        if (part.compare(u"Alt", Qt::CaseInsensitive) == 0) mods |= Qt::AltModifier;
        start = i + 1;
    }
    return mods;
}

QString KVReplaceKeyOfText(const QString &Text, const QString &KeyText)
{
    // "Num +" ends in a "+" that is the key itself, not the separator before it.
    const QString rest = QString(Text).remove(QLatin1String("Num +"));
    const qsizetype plus = rest.lastIndexOf(u'+');
    return plus < 0 ? KeyText : rest.left(plus + 1) + KeyText;
}

QString KVCleanMenuCaption(const QString &Caption)
{
    if (Caption.size() <= 3) return Caption;
    QString text = Caption;
    if (text.startsWith(u'&')) {
        text.remove(0, 1);
        // The character after "&" is the accelerator and goes unless it is a digit: "&Q. Quit"
        // becomes "Quit", while "&1. Open" stays "1. Open".
        if (!text.isEmpty() && !(text.at(0) >= u'0' && text.at(0) <= u'9')) text.remove(0, 1);
    }
    if (text.startsWith(u'.')) text.remove(0, 1);
    if (text.startsWith(u' ')) text.remove(0, 1);
    text.remove(u'&');
    text.remove(QLatin1String("..."));
    return text;
}

QChar KVAcceleratorOf(const QString &Caption)
{
    const qsizetype amp = Caption.indexOf(u'&');
    if (amp < 0 || amp + 1 >= Caption.size()) return QChar();
    const QChar c = Caption.at(amp + 1);
    // Subtracting 32 raises an ASCII lower-case letter: "&file" gives 'F'.
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

QString KVSearchTextOf(const QString &Filter)
{
    return QString(Filter).remove(u' ').toLower();
}

bool KVShortCutRowMatches(const QString &Search, const QString &Name, const QString &KeyText,
                          const QString &Caption)
{
    // An empty search matches every row.
    if (Search.isEmpty()) return true;
    // Joined by single blanks: a search text has none, so it matches within one part only.
    const QString match =
        KVSearchTextOf(Name) + u' ' + KVSearchTextOf(KeyText) + u' ' + KVSearchTextOf(Caption);
    return match.contains(Search);
}

QRect KVShortcutWindowBounds(const QRect &Main, const QRect &WorkArea, int Width)
{
    // The width stays between 300 and the work area's width, never below 300: Width 1000 in an
    // 800-wide area gives 800, and Width 100 gives 300.
    const int width = qBound(KVShortcutWindowWidth, Width, qMax(KVShortcutWindowWidth, WorkArea.width()));
    int left = Main.x() + Main.width();
    const int workRight = WorkArea.x() + WorkArea.width();
    // Main spanning 0 to 1000, a work area ending at 1200 and width 300 give left 1000; 1300
    // passes 1200, so left becomes 900 and the window covers the main window's edge.
    if (left + width > workRight) left = workRight - width;
    return QRect(left, Main.y(), width, Main.height());
}
