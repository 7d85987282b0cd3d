/*
 * Applies rename rules to one file or folder name at a time, and writes each rule as a preset line
 * and reads it back. Each rule type has DoAction, which changes the name in place; OptionToText,
 * which gives either the preset line or a short text for display; and TextToOption, which fills
 * the rule from a line. FromPresetLine picks the type by the line's first three letters. Lines are
 * fields split at ";" with backslash escapes, and most rules use ChangeTarget to act on either the
 * name part or the extension part. The numbering rule keeps a counter that a call with a null name
 * resets.
 */
#include "tools/rename/KVRenameActions.h"

#include "core/KVFileNameCheck.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <algorithm>
#include <climits>

namespace Korvabine {

namespace {

// Positions count characters: a surrogate pair is one, as is any other unit (a lone surrogate
// stands for a raw byte of a name that is not UTF-8), so no rule ever cuts a character in two.
bool isPairAt(QStringView Text, qsizetype Unit)
{
    return Unit + 1 < Text.size() && Text[Unit].isHighSurrogate() && Text[Unit + 1].isLowSurrogate();
}

qint64 charCount(QStringView Text)
{
    qint64 n = 0;
    // Example: "a", an emoji held as a surrogate pair, and "b" make four units but three
    // characters.
    for (qsizetype i = 0; i < Text.size(); i += isPairAt(Text, i) ? 2 : 1)
        ++n;
    return n;
}

// The unit offset of character Index (from 0); the text's length when Index lies past its end.
qsizetype unitOfChar(QStringView Text, qint64 Index)
{
    qsizetype i = 0;
    for (qint64 c = 0; c < Index && i < Text.size(); ++c)
        i += isPairAt(Text, i) ? 2 : 1;
    return i;
}

// Text inserted before the Position-th character of Target, as the insert and numbering rules do.
QString insertAt(const QString &Target, const QString &Text, int Position)
{
    // An empty target takes the text whatever the position.
    if (Target.isEmpty()) return Text;
    // Positions count from 1 and the text goes before that character: with Target "abc", Position
    // 3 gives "ab" + Text + "c", while Position 4 or rpLast appends.
    if (Position == rpLast || Position > charCount(Target)) return Target + Text;
    const int p = Position == rpFirst ? 1 : Position;
    // Positions a preset line may hold but the dialog never gives (0, below -2) change nothing.
    if (p < 1) return Target;
    QString r = Target;
    r.insert(unitOfChar(Target, p - 1), Text);
    return r;
}

// These are the preset words that readPosition reads back; positionDisplay below is for the rule
// list only.
QString positionWord(int Position)
{
    if (Position == rpFirst) return QStringLiteral("first");
    if (Position == rpLast) return QStringLiteral("last");
    return QString::number(Position);
}

QString positionDisplay(int Position)
{
    if (Position == rpFirst) return QStringLiteral("First");
    if (Position == rpLast) return QStringLiteral("Last");
    return QStringLiteral("Pos: %1").arg(Position);
}

// Field without its leading blanks and tabs, the only white space a number field may begin with.
QStringView skipBlanks(const QString &Field)
{
    QStringView t(Field);
    while (!t.isEmpty() && (t.front() == u' ' || t.front() == u'\t'))
        t = t.mid(1);
    return t;
}

// A decimal field (leading blanks and tabs, a sign, digits, anything after them ignored); 0, as for
// a field that is no number, when there are no digits or the number lies outside what a rule can
// hold, so that it is never wrapped round into another position or count.
int readNumber(const QString &Field)
{
    QStringView t = skipBlanks(Field);
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+')) t = t.mid(1);
    // The magnitude may reach 2147483648 only for a negative number, so "-2147483648" reads as
    // INT_MIN while "2147483648" gives 0. Checking after each digit keeps value far inside qint64.
    const qint64 limit = negative ? -qint64(INT_MIN) : qint64(INT_MAX);
    qint64 value = 0;
    // Example: " +12ab" reads 12, and "abc" reads 0.
    for (qsizetype i = 0; i < t.size() && IsNum(t[i]); ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        if (value > limit) return 0;
    }
    return int(negative ? -value : value);
}

int readPosition(const QString &Field)
{
    // The words are matched whole and in any case; any other field is read as a number.
    if (Field.compare(QLatin1String("first"), Qt::CaseInsensitive) == 0) return rpFirst;
    if (Field.compare(QLatin1String("last"), Qt::CaseInsensitive) == 0) return rpLast;
    return readNumber(Field);
}

// A decimal field (leading blanks and tabs, a sign, digits, anything after them ignored; 0 without
// digits) held to Min .. Max however many digits it has.
int readBounded(const QString &Field, int Min, int Max)
{
    QStringView t = skipBlanks(Field);
    const bool negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+')) t = t.mid(1);
    qint64 value = 0;
    // Digits stop being read once the value passes Max - Min, which already lies beyond either
    // bound, so the qint64 never overflows before the clamp. With Min 1, both "0" and "-4" give 1.
    for (qsizetype i = 0; i < t.size() && IsNum(t[i]) && value <= Max - qint64(Min); ++i)
        value = value * 10 + (t[i].unicode() - u'0');
    return int(std::clamp<qint64>(negative ? -value : value, Min, Max));
}

int readTarget(const QString &Field)
{
    // Only "ext", in any case, chooses the extension; every other field, an empty one too, means
    // the name part.
    return Field.compare(QLatin1String("ext"), Qt::CaseInsensitive) == 0 ? TKVRenameAction::rtExtension
                                                                         : TKVRenameAction::rtName;
}

// The first Keep characters and "..." when the text is longer than Limit.
QString cutForDisplay(const QString &Text, int Keep, int Limit)
{
    // Example: with Keep 239 and Limit 240, a text of 241 units shows as its first 239 units
    // followed by "...".
    return Text.size() > Limit ? Text.left(Keep) + QStringLiteral("...") : Text;
}

} // namespace

void SplitNameAndExtension(const QString &Path, QString &Name, QString &Extension)
{
    // Only the part after the last "/" is split, so a folder part with dots never yields an
    // extension.
    pruvoShell::ParseFileName(Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1), Name, Extension);
}

bool IsValidFileName(const QString &Name)
{
    return KVIsValidName(Name);
}

bool IsNumber(const QString &Text)
{
    // An empty text passes as a number.
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return IsNum(c); });
}

QString KVEscapePresetField(const QString &Text)
{
    // Backslash, ";", line feed and carriage return become two-character escapes, so a field never
    // holds a separator or breaks the line; KVSplitPresetLine undoes them.
    QString r;
    r.reserve(Text.size());
    for (QChar c : Text) {
        switch (c.unicode()) {
        case u'\\':
            r += QStringLiteral("\\\\");
            break;
        case u';':
            r += QStringLiteral("\\;");
            break;
        case u'\n':
            r += QStringLiteral("\\n");
            break;
        case u'\r':
            r += QStringLiteral("\\r");
            break;
        default:
            r += c;
        }
    }
    return r;
}

QStringList KVSplitPresetLine(const QString &Line)
{
    QStringList fields;
    QString field;
    // Example: "ins;a\;b;1;name" splits into "ins", "a;b", "1" and "name". A ";" at the end gives
    // a last empty field, and a backslash that ends the line stays as it is.
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c == u';') {
            fields.append(field);
            field.clear();
        } else if (c == u'\\' && i + 1 < Line.size()) {
            const QChar n = Line.at(i + 1);
            // Lines written before texts were escaped keep any other backslash as it stands.
            if (n == u'\\' || n == u';')
                field += n;
            else if (n == u'n')
                field += QLatin1Char('\n');
            else if (n == u'r')
                field += QLatin1Char('\r');
            else {
                // An unknown escape keeps its backslash and lets the next character be read on its
                // own.
                field += c;
                continue;
            }
            ++i;
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// --- the common frame ---------------------------------------------------------------------------

TKVRenameAction *TKVRenameAction::Create(int Type)
{
    switch (Type) {
    case rtInsert:
        return new TKVRenameInsert;
    case rtReplace:
        return new TKVRenameReplace;
    case rtDelete:
        return new TKVRenameDelete;
    case rtCase:
        return new TKVRenameCase;
    case rtNumbering:
        return new TKVRenameNumbering;
    case rtChangeExtension:
        return new TKVRenameChangeExtension;
    }
    // Any other type gives nullptr.
    return nullptr;
}

TKVRenameAction *TKVRenameAction::FromPresetLine(const QString &Line)
{
    // Shorter lines cannot hold a three-letter word and a separator.
    if (Line.size() < 4) return nullptr;
    static const char *const words[] = {"ins", "rep", "del", "cas", "num", "ext"};
    const QStringView kind = QStringView(Line).left(3);
    // The word's index is passed to Create as the type, so the table must list the words in the
    // order of the type numbers.
    for (int type = 0; type < 6; ++type) {
        if (kind != QLatin1String(words[type])) continue;
        TKVRenameAction *rule = Create(type);
        // A line whose fields do not match the rule's layout leaves the new rule with its
        // defaults.
        rule->TextToOption(Line);
        return rule;
    }
    return nullptr;
}

template <typename F> void TKVRenameAction::ChangeTarget(QString *Name, bool IsFolder, F Change) const
{
    // A folder name is changed whole, whatever Target says.
    if (IsFolder) {
        *Name = Change(*Name);
        return;
    }
    QString name, ext;
    SplitNameAndExtension(*Name, name, ext);
    // The dot is put back only for a non-empty extension: a rule that empties the extension of
    // "a.txt" leaves "a".
    if (Target == rtExtension)
        ext = Change(ext);
    else
        name = Change(name);
    *Name = ext.isEmpty() ? name : name + QLatin1Char('.') + ext;
}

QString TKVRenameAction::TargetField() const
{
    return Target == rtExtension ? QStringLiteral(";ext") : QStringLiteral(";name");
}

QStringList TKVRenameAction::FieldsOf(const QString &Line, const char *Word, int Count)
{
    QStringList fields = KVSplitPresetLine(Line);
    // The field count and the first word must match exactly, the word's case included; otherwise
    // the empty list tells TextToOption to change nothing.
    if (fields.size() != Count || fields.first() != QLatin1String(Word)) return {};
    return fields;
}

// --- insert --------------------------------------------------------------------------------------

void TKVRenameInsert::DoAction(QString *Name, bool IsFolder)
{
    if (!Name) return;
    ChangeTarget(Name, IsFolder, [this](const QString &t) { return insertAt(t, Text, Position); });
}

QString TKVRenameInsert::OptionToText(bool Display) const
{
    if (Display) return cutForDisplay(Text, 239, 240) + QStringLiteral(", ") + positionDisplay(Position);
    // Layout: ins;text;position;target.
    return QStringLiteral("ins;") + KVEscapePresetField(Text) + QLatin1Char(';') + positionWord(Position) +
           TargetField();
}

void TKVRenameInsert::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "ins", 4);
    if (f.isEmpty()) return;
    Text = f[1];
    Position = readPosition(f[2]);
    Target = readTarget(f[3]);
}

// --- replace -------------------------------------------------------------------------------------

void TKVRenameReplace::DoAction(QString *Name, bool IsFolder)
{
    // An empty find text would match everywhere and never end.
    if (!Name || Find.isEmpty()) return;
    ChangeTarget(Name, IsFolder, [this](const QString &t) {
        QString r = t;
        if (Mode == rmFirst || Mode == rmLast) {
            // Matching ignores case, and only the first or the last occurrence is replaced.
            const qsizetype at = Mode == rmFirst ? r.indexOf(Find, 0, Qt::CaseInsensitive)
                                                 : r.lastIndexOf(Find, -1, Qt::CaseInsensitive);
            if (at >= 0) r.replace(at, Find.size(), Replacement);
            return r;
        }
        qsizetype at = r.indexOf(Find, 0, Qt::CaseInsensitive);
        while (at >= 0) {
            r.replace(at, Find.size(), Replacement);
            // The search resumes after the inserted replacement, so text it brings in is not
            // matched again: "abab" with "ab" replaced by "xab" gives "xabxab".
            at = r.indexOf(Find, at + Replacement.size(), Qt::CaseInsensitive);
        }
        return r;
    });
}

QString TKVRenameReplace::OptionToText(bool Display) const
{
    const QString mode = Mode == rmFirst  ? QStringLiteral("First")
                         : Mode == rmLast ? QStringLiteral("Last")
                                          : QStringLiteral("All");
    if (Display)
        return cutForDisplay(Find, 95, 100) + QStringLiteral(" -> ") + cutForDisplay(Replacement, 95, 100) +
               QStringLiteral(", ") + mode;
    return QStringLiteral("rep;") + KVEscapePresetField(Find) + QLatin1Char(';') +
           KVEscapePresetField(Replacement) + QLatin1Char(';') + mode + TargetField();
}

void TKVRenameReplace::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "rep", 5);
    if (f.isEmpty()) return;
    Find = f[1];
    Replacement = f[2];
    if (f[3].compare(QLatin1String("First"), Qt::CaseInsensitive) == 0)
        Mode = rmFirst;
    else if (f[3].compare(QLatin1String("Last"), Qt::CaseInsensitive) == 0)
        Mode = rmLast;
    else
        Mode = rmAll;
    Target = readTarget(f[4]);
}

// --- delete --------------------------------------------------------------------------------------

void TKVRenameDelete::DoAction(QString *Name, bool IsFolder)
{
    if (!Name) return;
    ChangeTarget(Name, IsFolder, [this](const QString &t) {
        const bool forward = Direction == 1;
        const qint64 length = charCount(t);
        // Wide arithmetic: counts and positions from a preset line may be anything.
        qint64 s;
        // The start s counts from 1. From a delimiter, forward starts just after it and backward
        // on the character before it: in "abc-def" with "-", forward starts at 5 ("d") and
        // backward at 3 ("c").
        if (From == dfFirst) {
            s = 1;
        } else if (From == dfLast) {
            s = length;
        } else if (From == dfDelimiter) {
            const qsizetype at = t.indexOf(FromDelimiter);
            if (at < 0) return t;
            const qint64 before = charCount(QStringView(t).left(at));
            s = forward ? before + 1 + charCount(FromDelimiter) : before;
            // A backward start from a delimiter at the very beginning has no character before it.
            if (s == 0) return t;
        } else {
            s = From;
        }
        qint64 e;
        if (ToDelimiter.isEmpty()) {
            if (Count == 0) return t;
            // Count characters from s, rightward or leftward; a negative count runs the other way
            // once the ends are swapped.
            e = forward ? s + Count - 1 : s - Count + 1;
        } else {
            // The end delimiter is searched from the start of the text, not from s. Forward ends
            // on the character before it, backward on its first character: From last in "abc-def"
            // with "-", going backward, deletes "-def".
            const qsizetype at = t.indexOf(ToDelimiter);
            if (at < 0) return t;
            const qint64 before = charCount(QStringView(t).left(at));
            e = forward ? before : before + 1;
        }
        if (s > e) std::swap(s, e);
        // The range is held to the text, and one lying wholly outside it changes nothing.
        s = std::max<qint64>(s, 1);
        e = std::min<qint64>(e, length);
        if (s > e) return t;
        // Character positions become unit offsets so that a surrogate pair is removed whole.
        const qsizetype from = unitOfChar(t, s - 1);
        QString r = t;
        r.remove(from, unitOfChar(t, e) - from);
        return r;
    });
}

QString TKVRenameDelete::OptionToText(bool Display) const
{
    const bool toDelimiter = !ToDelimiter.isEmpty();
    if (Display) {
        QString from;
        if (From == dfFirst)
            from = QStringLiteral("First");
        else if (From == dfLast)
            from = QStringLiteral("Last");
        else if (From == dfDelimiter)
            from = QLatin1Char('"') + cutForDisplay(FromDelimiter, 99, 100) + QLatin1Char('"');
        else
            from = QString::number(From);
        const QString to = toDelimiter
                               ? QStringLiteral(", ToDelimiter: ") + cutForDisplay(ToDelimiter, 99, 100)
                               : QStringLiteral(", Count: ") + QString::number(Count);
        return QStringLiteral("From: ") + from + to +
               (Direction == 1 ? QStringLiteral(", Forward") : QStringLiteral(", Backward"));
    }
    QString from;
    if (From == dfFirst)
        from = QStringLiteral("<first>");
    else if (From == dfLast)
        from = QStringLiteral("<last>");
    else if (From == dfDelimiter)
        // Quoted, so that a delimiter of digits alone reads back as a delimiter.
        from = QLatin1Char('"') + KVEscapePresetField(FromDelimiter) + QLatin1Char('"');
    else
        from = QString::number(From);
    // Layout: del;from;todelimiter;count;direction;target.
    return QStringLiteral("del;") + from + QLatin1Char(';') + KVEscapePresetField(ToDelimiter) +
           QLatin1Char(';') + QString::number(Count) + QLatin1Char(';') +
           (Direction == 1 ? QStringLiteral("forward") : QStringLiteral("backward")) + TargetField();
}

void TKVRenameDelete::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "del", 6);
    if (f.isEmpty()) return;
    const QString &from = f[1];
    if (from.compare(QLatin1String("<first>"), Qt::CaseInsensitive) == 0) {
        From = dfFirst;
    } else if (from.compare(QLatin1String("<last>"), Qt::CaseInsensitive) == 0) {
        From = dfLast;
    } else if (IsNumber(from)) {
        From = readNumber(from);
        FromDelimiter.clear();
    } else {
        From = dfDelimiter;
        QString d = from;
        if (d.startsWith(QLatin1Char('"'))) d.remove(0, 1);
        if (d.endsWith(QLatin1Char('"'))) d.chop(1);
        FromDelimiter = d;
    }
    ToDelimiter = f[2];
    Count = readNumber(f[3]);
    // Any word but "forward" means backward.
    Direction = f[4].compare(QLatin1String("forward"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    Target = readTarget(f[5]);
}

// --- case ----------------------------------------------------------------------------------------

void TKVRenameCase::DoAction(QString *Name, bool IsFolder)
{
    if (!Name) return;
    ChangeTarget(Name, IsFolder, [this](const QString &t) {
        // Upper raises the whole text; every other mode lowers it first, and Lower stops there.
        if (Mode == cmUpper) return t.toUpper();
        QString r = t.toLower();
        if (r.isEmpty() || (Mode != cmUpperWord && Mode != cmUpperFirst)) return r;
        // One character at a time, so that the name keeps its length.
        r[0] = r[0].toUpper();
        if (Mode == cmUpperWord) {
            // Each character after a blank, bracket, underscore or dot is raised: "my file_name"
            // becomes "My File_Name".
            static const QString breaks = QStringLiteral(" ()[]_.");
            for (qsizetype i = 1; i < r.size(); ++i)
                if (breaks.contains(r[i - 1])) r[i] = r[i].toUpper();
        }
        return r;
    });
}

QString TKVRenameCase::OptionToText(bool Display) const
{
    static const char *const shown[] = {"UpperCase", "LowerCase", "Capitalize Word", "First letter capital"};
    static const char *const words[] = {"upper", "lower", "upperword", "upperfirst"};
    // Out-of-range modes are shown and written as the nearest end of the table; both tables, and
    // the one in TextToOption, are in mode order.
    const int m = std::clamp(Mode, 0, 3);
    if (Display) return QString::fromLatin1(shown[m]);
    return QStringLiteral("cas;") + QLatin1String(words[m]) + TargetField();
}

void TKVRenameCase::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "cas", 3);
    if (f.isEmpty()) return;
    static const char *const words[] = {"upper", "lower", "upperword", "upperfirst"};
    for (int m = 0; m < 4; ++m)
        if (f[1].compare(QLatin1String(words[m]), Qt::CaseInsensitive) == 0) Mode = m;
    Target = readTarget(f[2]);
}

// --- numbering -----------------------------------------------------------------------------------

void TKVRenameNumbering::DoAction(QString *Name, bool IsFolder)
{
    // A null name restarts the counter, so a call with nullptr before each run of names makes it
    // begin at Start.
    if (!Name) {
        Counter = Start;
        return;
    }
    // Zero-padded to Digits, a minus sign counting in the width.
    const bool negative = Counter < 0;
    QString numeral = QString::number(negative ? -Counter : Counter);
    // Example: Counter -5 with Digits 3 gives width 2 and "-05", and 7 gives "007"; a numeral
    // longer than the width, such as 1234 with Digits 2, is never cut.
    const int width = std::clamp(Digits, 1, MaxDigits) - (negative ? 1 : 0);
    if (numeral.size() < width) numeral.prepend(QString(width - numeral.size(), QLatin1Char('0')));
    if (negative) numeral.prepend(QLatin1Char('-'));
    ChangeTarget(Name, IsFolder, [&](const QString &t) { return insertAt(t, numeral, Position); });
    // Each name uses the current counter, and the next one is Step further.
    Counter += Step;
}

QString TKVRenameNumbering::OptionToText(bool Display) const
{
    if (Display)
        return QStringLiteral("Start: %1, Step: %2, Digit: %3, ").arg(Start).arg(Step).arg(Digits) +
               positionDisplay(Position);
    // Layout: num;start;step;digits;position;target.
    return QStringLiteral("num;%1;%2;%3;").arg(Start).arg(Step).arg(Digits) + positionWord(Position) +
           TargetField();
}

void TKVRenameNumbering::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "num", 6);
    if (f.isEmpty()) return;
    // Each number brought into its range as it is read: a width the numeral can have, and a start
    // and step that are never wrapped round into other numbers.
    Start = readBounded(f[1], INT_MIN, INT_MAX);
    Step = readBounded(f[2], INT_MIN, INT_MAX);
    Digits = readBounded(f[3], 1, MaxDigits);
    Position = readPosition(f[4]);
    Target = readTarget(f[5]);
}

// --- change extension ----------------------------------------------------------------------------

void TKVRenameChangeExtension::DoAction(QString *Name, bool IsFolder)
{
    Q_UNUSED(IsFolder);
    if (!Name) return;
    // Target and IsFolder are not consulted. The text from the dot that ExtensionDotOf finds is
    // cut off, and the new extension is appended when it is non-empty, so an empty NewExtension
    // only removes the extension.
    const qsizetype dot = pruvoShell::ExtensionDotOf(*Name);
    if (dot >= 0) Name->truncate(dot);
    if (!NewExtension.isEmpty()) *Name += QLatin1Char('.') + NewExtension;
}

QString TKVRenameChangeExtension::OptionToText(bool Display) const
{
    if (Display) return QStringLiteral("New Extension: ") + NewExtension;
    // No target field: the line has exactly the two fields TextToOption expects.
    return QStringLiteral("ext;") + KVEscapePresetField(NewExtension);
}

void TKVRenameChangeExtension::TextToOption(const QString &Line)
{
    const QStringList f = FieldsOf(Line, "ext", 2);
    if (f.isEmpty()) return;
    NewExtension = f[1];
}

} // namespace Korvabine
