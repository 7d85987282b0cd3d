/*
 * Turns FTP directory listings into items, reading LIST lines in Unix "ls -l" form or DOS form,
 * and MLSD lines made of facts. KVParseListing picks one parser per line from the Machine flag and
 * skips lines that fail to parse. It records the first ".." folder as the parent and keeps its
 * time, skips ".", and collects names that KVIsSafeRemoteName rejects in Dropped. The shared
 * helpers split on blanks and tabs and read digits by hand.
 */
#include "remote/KVFTPListing.h"

#include "remote/KVFTPPath.h"

#include <QDateTime>
#include <QTime>

namespace Korvabine {

namespace {

// A half-open range [Start, End) inside the line; offsets rather than copies, so a name can later
// be taken from the line with its inner blanks intact.
struct TToken
{
    qsizetype Start = 0;
    qsizetype End = 0;
};

// Splits on runs of spaces and tabs, so a blank or empty line gives no tokens; "ab  c" gives {0,2}
// and {4,5}.
std::vector<TToken> Tokenize(const QString &Line)
{
    std::vector<TToken> tokens;
    qsizetype i = 0;
    const qsizetype n = Line.size();
    while (i < n) {
        while (i < n && (Line[i] == QLatin1Char(' ') || Line[i] == QLatin1Char('\t')))
            ++i;
        if (i >= n) break;
        const qsizetype start = i;
        while (i < n && Line[i] != QLatin1Char(' ') && Line[i] != QLatin1Char('\t'))
            ++i;
        tokens.push_back({start, i});
    }
    return tokens;
}

// Returns 1 to 12 for a three-letter English month in any case, else 0, which ParseUnix takes as
// "not the date column".
int MonthOf(QStringView Text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (Text.size() != 3) return 0;
    for (int m = 0; m < 12; ++m)
        if (Text.compare(QLatin1String(months[m]), Qt::CaseInsensitive) == 0) return m + 1;
    return 0;
}

// Negative numbers count as failure; Value is written even when false is returned.
bool ReadNumber(QStringView Text, qint64 &Value)
{
    bool ok = false;
    Value = Text.toLongLong(&ok);
    return ok && Value >= 0;
}

// Digits at a position, or -1; listings are long, and format-string parsing per line is slow.
int Digits(QStringView Text, qsizetype From, qsizetype Count)
{
    // A -1 passed on into QDate or QTime makes them invalid, which is how callers notice bad
    // digits.
    if (From < 0 || From + Count > Text.size()) return -1;
    int value = 0;
    for (qsizetype i = From; i < From + Count; ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "H:mm" or "HH:mm".
QTime ClockOf(QStringView Text)
{
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    // The colon must sit at position 1 or 2 with exactly two digits after it: "9:05" and "09:05"
    // pass, "123:45" and "9:5" give an invalid time.
    if (colon < 1 || colon > 2 || Text.size() != colon + 3) return QTime();
    return QTime(Digits(Text, 0, colon), Digits(Text, colon + 1, 2));
}

TKVFileTime TimeOf(const QDate &Date, const QTime &Time)
{
    // 0 stands for "no time" whenever the date or clock could not be read.
    if (!Date.isValid() || !Time.isValid()) return 0;
    // Listings carry no zone; the value is kept as written.
    return KVFileTime::FromDateTime(QDateTime(Date, Time, Qt::UTC));
}

bool ParseUnix(const QString &Line, TKVFTPListItem &Item, const QDate &Today)
{
    const std::vector<TToken> t = Tokenize(Line);
    // At least permissions, size, month, day, time or year, and a name.
    if (t.size() < 6) return false;
    const QStringView perms = QStringView(Line).mid(t[0].Start, t[0].End - t[0].Start);
    // Only the first ten characters are checked and kept, so suffixes such as "+" or "@" after the
    // mode are allowed.
    if (perms.size() < 10) return false;
    static const QString kinds = QStringLiteral("-dlbcpsD");
    if (!kinds.contains(perms[0])) return false;
    for (qsizetype i = 1; i < 10; ++i)
        if (!QStringLiteral("rwxsStTl-").contains(perms[i])) return false;
    // The date is the one fixed landmark: owner and group columns vary between servers.
    for (size_t m = 2; m + 2 < t.size(); ++m) {
        // m starts at 2 so that m - 1, the size column, is never the permissions token, and m + 2
        // < size keeps a token after the time for the name.
        auto text = [&](size_t k) { return QStringView(Line).mid(t[k].Start, t[k].End - t[k].Start); };
        const int month = MonthOf(text(m));
        if (month == 0) continue;
        qint64 day = 0, size = 0;
        if (!ReadNumber(text(m + 1), day) || day < 1 || day > 31) continue;
        const QStringView when = text(m + 2);
        QDate date;
        QTime time(0, 0);
        if (when.contains(QLatin1Char(':'))) {
            time = ClockOf(when);
            if (!time.isValid()) continue;
            // A clock time carries no year: this year is assumed unless that lands more than a day
            // ahead, then last year; with Today 2024-03-10, "Dec 5 12:00" becomes 2023-12-05.
            date = QDate(Today.year(), month, int(day));
            if (date.isValid() && date > Today.addDays(1)) date = QDate(Today.year() - 1, month, int(day));
        } else {
            qint64 year = 0;
            // The year form must be exactly four digits.
            if (when.size() != 4 || !ReadNumber(when, year)) continue;
            date = QDate(int(year), month, int(day));
        }
        const bool device = perms[0] == QLatin1Char('b') || perms[0] == QLatin1Char('c');
        // Block and character devices show "major, minor" instead of a size, so only they may lack
        // a number; otherwise the search moves on to a later month-like token, such as an owner
        // named "may".
        if (!ReadNumber(text(m - 1), size) && !device) continue;
        // One blank separates the date from the name; further blanks belong to the name.
        const qsizetype nameStart = t[m + 2].End + 1;
        // A date at the very end of the line means there is no name, so the whole line fails.
        if (nameStart >= Line.size()) return false;
        QString name = Line.mid(nameStart);
        switch (perms[0].unicode()) {
        case 'd':
        case 'D':
            Item.ItemType = TKVFTPItemType::Folder;
            break;
        case 'l': {
            Item.ItemType = TKVFTPItemType::Link;
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0) name.truncate(arrow);
            break;
        }
        case '-':
            Item.ItemType = TKVFTPItemType::File;
            break;
        default:
            Item.ItemType = TKVFTPItemType::Other;
        }
        Item.FileName = name;
        Item.Size = device ? 0 : size;
        Item.ModifiedDate = TimeOf(date, time);
        Item.PermissionDisplay = perms.left(10).toString();
        return true;
    }
    return false;
}

bool ParseDos(const QString &Line, TKVFTPListItem &Item)
{
    // "01-15-21  10:30AM       <DIR>          name" or "...   1234 name"; four-digit years too.
    const std::vector<TToken> t = Tokenize(Line);
    if (t.size() < 4) return false;
    auto text = [&](size_t k) { return QStringView(Line).mid(t[k].Start, t[k].End - t[k].Start); };
    const QStringView d = text(0);
    // The first token must look like "MM-DD-YY" or "MM-DD-YYYY".
    if (d.size() < 8 || d[2] != QLatin1Char('-') || d[5] != QLatin1Char('-')) return false;
    qint64 month = 0, day = 0, year = 0;
    if (!ReadNumber(d.mid(0, 2), month) || !ReadNumber(d.mid(3, 2), day) || !ReadNumber(d.mid(6), year))
        return false;
    // Two-digit years below 70 go to the 2000s, others to the 1900s: "01-15-21" gives 2021,
    // "03-04-98" gives 1998.
    if (d.size() == 8)
        year += year < 70 ? 2000 : 1900;
    else if (d.size() != 10)
        return false;
    QString clock = text(1).toString().toUpper();
    int extra = 0;
    if (clock.endsWith(QLatin1String("AM")) || clock.endsWith(QLatin1String("PM"))) {
        extra = clock.endsWith(QLatin1String("PM")) ? 12 : 0;
        clock.chop(2);
    }
    QTime time = ClockOf(clock);
    if (!time.isValid()) return false;
    // Converts a 12-hour clock: "12:15AM" gives 0:15, "12:15PM" gives 12:15, "10:30PM" gives
    // 22:30; a clock without a suffix is kept as written.
    if (extra || text(1).endsWith(QLatin1String("AM"), Qt::CaseInsensitive))
        time = QTime(time.hour() % 12 + extra, time.minute());
    const QStringView sizeText = text(2);
    qint64 size = 0;
    const bool folder = sizeText.compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
    if (!folder && !ReadNumber(sizeText, size)) return false;
    // Only spaces after the size or <DIR> column are skipped, so spaces inside the name are kept.
    qsizetype nameStart = t[2].End;
    while (nameStart < Line.size() && Line[nameStart] == QLatin1Char(' '))
        ++nameStart;
    if (nameStart >= Line.size()) return false;
    Item.FileName = Line.mid(nameStart);
    Item.ItemType = folder ? TKVFTPItemType::Folder : TKVFTPItemType::File;
    Item.Size = size;
    Item.ModifiedDate = TimeOf(QDate(int(year), int(month), int(day)), time);
    // The caller reuses one item across lines, so a field this form lacks must be cleared here.
    Item.PermissionDisplay.clear();
    return true;
}

} // namespace

// Bit 0x100 (owner read) maps to the first letter and 0x001 to the last; 0644 gives "-rw-r--r--".
// Bits above the nine are not shown.
QString KVPermissionText(quint32 Mode, bool Folder)
{
    QString text = QStringLiteral("----------");
    if (Folder) text[0] = QLatin1Char('d');
    static const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        if (Mode & (0x100u >> i)) text[i + 1] = QLatin1Char(letters[i]);
    return text;
}

bool KVParseListLine(const QString &Line, TKVFTPListItem &Item, const QDate &Today)
{
    if (Line.isEmpty()) return false;
    // Unix lines start with a type letter, so a leading digit marks the DOS form.
    if (Line[0].isDigit()) return ParseDos(Line, Item);
    return ParseUnix(Line, Item, Today);
}

bool KVParseMachineLine(const QString &Line, TKVFTPListItem &Item)
{
    // Facts come before the first space and the name after it, so a name may contain spaces; a
    // line without a name is rejected.
    const qsizetype space = Line.indexOf(QLatin1Char(' '));
    if (space <= 0 || space + 1 >= Line.size()) return false;
    // Reset because a fact missing from this line must not carry over from the previous one.
    Item = TKVFTPListItem();
    Item.FileName = Line.mid(space + 1);
    bool typed = false;
    qint64 mode = -1;
    auto is = [](QStringView Text, const char *Word) {
        return Text.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
    };
    const auto facts = QStringView(Line).left(space).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QStringView fact : facts) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QStringView key = fact.left(eq);
        const QStringView value = fact.mid(eq + 1);
        if (is(key, "type")) {
            typed = true;
            if (is(value, "dir") || is(value, "cdir") || is(value, "pdir"))
                Item.ItemType = TKVFTPItemType::Folder;
            else if (is(value, "file"))
                Item.ItemType = TKVFTPItemType::File;
            else if (value.startsWith(QLatin1String("os.unix=slink"), Qt::CaseInsensitive) ||
                     value.startsWith(QLatin1String("os.unix=symlink"), Qt::CaseInsensitive))
                Item.ItemType = TKVFTPItemType::Link;
            else
                Item.ItemType = TKVFTPItemType::Other;
            // cdir and pdir are renamed so that KVParseListing skips the current folder and
            // records the parent.
            if (is(value, "cdir")) Item.FileName = QStringLiteral(".");
            if (is(value, "pdir")) Item.FileName = QStringLiteral("..");
        } else if (is(key, "size") || is(key, "sizd")) {
            qint64 size = 0;
            if (ReadNumber(value, size)) Item.Size = size;
        } else if (is(key, "modify") && value.size() >= 14) {
            // "modify" is YYYYMMDDHHMMSS with any fraction ignored; 2440588 is the Julian day of
            // 1970-01-01, so 19700102000000 gives 86400 seconds.
            const QDate date(Digits(value, 0, 4), Digits(value, 4, 2), Digits(value, 6, 2));
            const QTime time(Digits(value, 8, 2), Digits(value, 10, 2), Digits(value, 12, 2));
            if (date.isValid() && time.isValid())
                Item.ModifiedDate = KVFileTime::FromUnix((date.toJulianDay() - 2440588) * 86400 +
                                                         time.msecsSinceStartOfDay() / 1000);
        } else if (is(key, "unix.mode")) {
            bool ok = false;
            // Some servers write the mode "0o644".
            mode = (value.startsWith(QLatin1String("0o"), Qt::CaseInsensitive) ? value.mid(2) : value)
                       .toLongLong(&ok, 8);
            if (!ok) mode = -1;
        }
    }
    // A line without a type fact is not counted as an item.
    if (!typed) return false;
    if (mode >= 0)
        Item.PermissionDisplay = KVPermissionText(quint32(mode), Item.ItemType == TKVFTPItemType::Folder);
    return true;
}

TKVFTPListing KVParseListing(const QStringList &Lines, bool Machine, const QDate &Today)
{
    TKVFTPListing listing;
    listing.Items.reserve(size_t(Lines.size()));
    // One item is reused for every line, and each parser sets every field it fills.
    TKVFTPListItem item;
    for (const QString &line : Lines) {
        if (!(Machine ? KVParseMachineLine(line, item) : KVParseListLine(line, item, Today))) continue;
        if (item.FileName == QLatin1String("..")) {
            // Only the first ".." folder is taken as the parent; later ones are skipped.
            if (item.ItemType == TKVFTPItemType::Folder && !listing.HasParent) {
                listing.HasParent = true;
                listing.ParentTime = item.ModifiedDate;
            }
            continue;
        }
        if (item.FileName == QLatin1String(".")) continue;
        if (!KVIsSafeRemoteName(item.FileName)) {
            listing.Dropped << item.FileName;
            continue;
        }
        listing.Items.push_back(item);
    }
    return listing;
}

} // namespace Korvabine
