/*
 * Turns file sizes, file times and name case into the texts the file list shows. Sizes use either
 * a fixed unit or an automatic unit chosen by magnitude. TKVLocalClock converts file times to
 * local calendar time, caching UTC offsets per day in a TKVDayTable, and per quarter hour on days
 * whose offset changes. TKVFileListTexts then formats dates and times through Windows-style
 * pictures read by one shared scanner, WalkPicture. Recent dates can instead read as an age
 * through language lookups with English defaults. The cached offsets are kept until Clear sees a
 * different zone identity.
 */
#include "panes/filelist/KVFileListTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sys/stat.h>

namespace Kvfilelistview {

const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

QString SizeToStrFormat(quint64 Size, const QLocale &Locale)
{
    const char *unit = nullptr;
    double d = double(Size);
    if (Size >= 1073741824000ULL) {
        unit = "TB";
        // The shift drops the low bits before dividing, which only ever lowers the value, in
        // keeping with the cut-down rule.
        d = double(Size >> 30) / 1024.0;
    } else if (Size >= 1048576000ULL) {
        unit = "GB";
        d = double(Size >> 20) / 1024.0;
    } else if (Size >= 1024000ULL) {
        unit = "MB";
        d = double(Size >> 10) / 1024.0;
    } else if (Size > 1023) {
        unit = "KB";
        d = double(Size) / 1024.0;
    }
    // Below 1024 bytes the plain byte count is shown with no unit, e.g. "1023".
    if (!unit) return QString::number(Size);
    // Cut down to the kept decimals in whole hundredths, then written digit by digit: the size
    // text is made for every entry of a folder when its column is measured.
    int decimals = 2;
    qint64 scaled;
    // Two significant digits before the point leave fewer after it: 123.4 MB gives "123 MB", 12.34
    // gives "12.3 MB", and 1.234 gives "1.23 MB".
    if (d >= 100) {
        decimals = 0;
        scaled = qint64(std::floor(d));
    } else if (d >= 10) {
        decimals = 1;
        scaled = qint64(std::floor(d * 10));
    } else {
        scaled = qint64(std::floor(d * 100));
    }
    const qint64 unitValue = decimals == 0 ? 1 : (decimals == 1 ? 10 : 100);
    QString text = QString::number(scaled / unitValue);
    if (decimals > 0) {
        text += Locale.decimalPoint();
        const qint64 frac = scaled % unitValue;
        // A hundredths part below 10 needs its leading zero: 1.05 scales to 105, giving "1", then
        // "0" and "5", so "1.05".
        if (decimals == 2 && frac < 10) text += QLatin1Char('0');
        text += QString::number(frac);
    }
    return text + QLatin1Char(' ') + QLatin1String(unit);
}

QString KVSizeToStr(quint64 Size, TKVFileSizeFormat Format, bool UseSizeComma, const QLocale &Locale)
{
    if (Format == fsfAuto) return SizeToStrFormat(Size, Locale);
    QLocale loc = Locale;
    // The group separators appear only with UseSizeComma, for both the byte count and the unit
    // texts.
    loc.setNumberOptions(UseSizeComma ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    const double d = double(Size);
    switch (Format) {
    case fsfAuto:
        break;
    case fsfBytes:
        return UseSizeComma ? loc.toString(qulonglong(Size)) : QString::number(Size);
    case fsfKB:
        // ldexp(d, -10) divides by 1024 exactly, so 1536 bytes reads "1.50 KB" with the locale's
        // decimal point.
        return loc.toString(std::ldexp(d, -10), 'f', 2) + QLatin1String(" KB");
    case fsfMB:
        return loc.toString(std::ldexp(d, -20), 'f', 2) + QLatin1String(" MB");
    case fsfGB:
        return loc.toString(std::ldexp(d, -30), 'f', 2) + QLatin1String(" GB");
    }
    // Reached only for a value outside the enum's cases.
    return QString();
}

namespace {
qint64 DayNumber(QDate Date)
{
    const qint64 y = Date.year();
    const int m = Date.month();
    // The second term counts the years before y that are divisible by 4. For y = 2024, (2027) / 4
    // = 506, which covers years 0, 4, ..., 2020.
    qint64 n = 365 * y + (y + 3) / 4;
    for (int i = 1; i < m; ++i)
        n += Days[i - 1] + (i == 2 && y % 4 == 0 ? 1 : 0);
    return n + Date.day();
}
} // namespace

int DaysBetween(QDate First, QDate Second)
{
    // A future date gives -1, so DateText falls back to the picture for it.
    if (First > Second) return -1;
    return int(DayNumber(Second) - DayNumber(First));
}

QString StrCharCase(const QString &Text, TKVCharCase Case, const QLocale &Locale)
{
    switch (Case) {
    case qccLower:
        return Locale.toLower(Text);
    case qccUpper:
        return Locale.toUpper(Text);
    case qccCapital: {
        QString out = Locale.toLower(Text);
        for (qsizetype i = 0; i < out.size(); ++i) {
            const char16_t c = out.at(i).unicode();
            // Only ASCII a–z after the start or a space is raised, by subtracting 32. For example,
            // "my file.TXT" becomes "My File.txt", and a letter after a dot or tab stays lower.
            if ((i == 0 || out.at(i - 1) == QLatin1Char(' ')) && c >= u'a' && c <= u'z')
                out[i] = QChar(char16_t(c - 32));
        }
        return out;
    }
    default:
        return Text;
    }
}

namespace {
// Runs of one picture letter, quoted literals and other characters, in order.
template <typename Emit>
void WalkPicture(const QString &Picture, const QString &Letters, Emit &&EmitToken, QString &Out)
{
    const qsizetype n = Picture.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Picture.at(i);
        if (c == QLatin1Char('\'')) {
            // Outside quotes, a doubled apostrophe writes one literal apostrophe and opens no
            // quote.
            if (i + 1 < n && Picture.at(i + 1) == QLatin1Char('\'')) {
                Out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            // Copies the quoted text as it stands, picture letters included. A quote left open
            // runs to the end of the picture.
            while (i < n) {
                if (Picture.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && Picture.at(i + 1) == QLatin1Char('\'')) {
                        Out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Out += Picture.at(i++);
            }
            continue;
        }
        if (Letters.contains(c)) {
            qsizetype j = i;
            // A run of one repeated letter becomes one token: "MMMM" emits ('M', 4), while "dM"
            // emits ('d', 1) and then ('M', 1).
            while (j < n && Picture.at(j) == c)
                ++j;
            EmitToken(c.toLatin1(), int(j - i));
            i = j;
            continue;
        }
        Out += c;
        ++i;
    }
}

QString Padded(int Value, int Width)
{
    // Zero-pads up to Width but never cuts the value, so Padded(2024, 2) stays "2024".
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}
} // namespace

QString KVFormatDatePicture(QDate Date, const QString &Picture, const QLocale &Locale)
{
    if (!Date.isValid()) return QString();
    QString out;
    WalkPicture(
        Picture, QStringLiteral("dMyg"),
        [&](char Letter, int Count) {
            switch (Letter) {
            case 'd':
                // "d" and "dd" give the day number, "ddd" the short weekday name, and four or more
                // d's the long one.
                if (Count <= 2)
                    out += Padded(Date.day(), Count);
                else
                    out += Locale.dayName(Date.dayOfWeek(),
                                          Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case 'M':
                if (Count <= 2)
                    out += Padded(Date.month(), Count);
                else
                    out += Locale.monthName(Date.month(),
                                            Count == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
                break;
            case 'y':
                // "y" gives 2005 as "5", "yy" gives "05", and three or more y's give the
                // four-digit year.
                if (Count == 1)
                    out += QString::number(Date.year() % 100);
                else if (Count == 2)
                    out += Padded(Date.year() % 100, 2);
                else
                    out += Padded(Date.year(), 4);
                break;
            default: // era: the Gregorian calendar has only the one we are in
                break;
            }
        },
        out);
    return out;
}

QString KVFormatTimePicture(QTime Time, const QString &Picture, const QLocale &Locale)
{
    if (!Time.isValid()) return QString();
    QString out;
    WalkPicture(
        Picture, QStringLiteral("hHmst"),
        [&](char Letter, int Count) {
            // Any run of two or more letters pads to two digits, so "HHH" writes the same as "HH".
            const int width = Count >= 2 ? 2 : 1;
            switch (Letter) {
            case 'h': {
                const int h = Time.hour() % 12;
                // The 12-hour clock maps hour 0 to 12 and hour 13 to 1.
                out += Padded(h == 0 ? 12 : h, width);
                break;
            }
            case 'H':
                out += Padded(Time.hour(), width);
                break;
            case 'm':
                out += Padded(Time.minute(), width);
                break;
            case 's':
                out += Padded(Time.second(), width);
                break;
            default: {
                const QString marker = Time.hour() < 12 ? Locale.amText() : Locale.pmText();
                // The 't' run uses the locale's AM or PM text, cut to its first character when the
                // run is a single 't'.
                out += Count == 1 ? marker.left(1) : marker;
                break;
            }
            }
        },
        out);
    return out;
}

QString KVFormatDateAge(const QString &Format, int Days)
{
    QString out;
    out.reserve(Format.size() + 8);
    bool filled = false;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar c = Format.at(i);
        // A lone '%' at the end is copied as it stands.
        if (c == QLatin1Char('%') && i + 1 < Format.size()) {
            const QChar next = Format.at(i + 1);
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            // Only the first "%d" is filled. A later "%d" is copied literally: "%d of %d" with 3
            // gives "3 of %d".
            if (next == QLatin1Char('d') && !filled) {
                out += QString::number(Days);
                filled = true;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {
inline qint64 FloorDiv(qint64 A, qint64 B)
{
    // Rounds toward minus infinity for a positive B: FloorDiv(-1, 86400) = (-1 - 86400 + 1) /
    // 86400 = -1, so the second before 1970 falls on day -1.
    return A >= 0 ? A / B : (A - B + 1) / B;
}
int SystemOffset(qint64 Secs)
{
    // The offset is the system's local offset, in seconds, at that UTC instant.
    return QDateTime::fromSecsSinceEpoch(Secs, Qt::LocalTime).offsetFromUtc();
}
} // namespace

void TKVDayTable::Set(qint64 Day, int Value)
{
    // A run longer than this (about 180 years) leaves the far days to the hash.
    constexpr qint64 maxRun = qint64(1) << 16;
    const qint64 size = qint64(FRun.size());
    // Days inside the run are written in place, with no growth.
    if (Day >= FFirst && Day < FFirst + size) {
        FRun[size_t(Day - FFirst)] = Value;
        return;
    }
    // Days beyond plus or minus 2^32 go straight to the hash, which keeps the span arithmetic
    // below small.
    if (Day < -maxRun * maxRun || Day > maxRun * maxRun) {
        FFar.insert(Day, Value);
        return;
    }
    // The first day opens a 64-day run, from Day - 32 up to but not including Day + 32. After
    // that, the span is stretched just far enough to cover Day.
    qint64 first = size == 0 ? Day - 32 : std::min(FFirst, Day);
    qint64 end = size == 0 ? Day + 32 : std::max(FFirst + size, Day + 1);
    if (end - first > maxRun) {
        FFar.insert(Day, Value);
        return;
    }
    // Grown by half again at the side that grew, so a sweep over many days copies little.
    const qint64 extra = std::min((end - first) / 2, maxRun - (end - first));
    if (size != 0 && Day < FFirst) first -= extra;
    if (size != 0 && Day >= FFirst + size) end += extra;
    std::vector<int> run(size_t(end - first), Missing);
    // The old cells land at their own days in the new run; every other cell starts as Missing.
    if (size != 0) std::copy(FRun.begin(), FRun.end(), run.begin() + (FFirst - first));
    FRun.swap(run);
    FFirst = first;
    FRun[size_t(Day - FFirst)] = Value;
}

void TKVDayTable::Clear()
{
    FRun.clear();
    FFar.clear();
    // After this, Get returns Missing for every day.
    FFirst = 0;
}

namespace {
// What decides the C library's local time: the TZ variable and the zone file it reads, which
// the library itself reads again only when that file's identity changes.
QByteArray ZoneIdentity()
{
    QByteArray id = "TZ=" + qgetenv("TZ");
    QByteArray file = id.startsWith(':') ? id.mid(1) : id;
    if (file.isEmpty())
        file = QByteArrayLiteral("/etc/localtime");
    else if (!file.startsWith('/'))
        file = (qEnvironmentVariableIsSet("TZDIR") ? qgetenv("TZDIR")
                                                   : QByteArrayLiteral("/usr/share/zoneinfo")) +
               '/' + file;
    struct stat st;
    if (::stat(file.constData(), &st) == 0) {
        const qint64 fields[] = {qint64(st.st_dev),          qint64(st.st_ino),
                                 qint64(st.st_size),         qint64(st.st_mtim.tv_sec),
                                 qint64(st.st_mtim.tv_nsec), qint64(st.st_ctim.tv_sec),
                                 qint64(st.st_ctim.tv_nsec)};
        // The stat fields are appended as raw bytes, so a change in device, inode, size or either
        // timestamp makes a different identity. When stat fails, only the TZ text counts.
        id += '|';
        id.append(reinterpret_cast<const char *>(fields), sizeof fields);
    }
    return id;
}
} // namespace

void TKVLocalClock::Clear()
{
    QByteArray zone = ZoneIdentity();
    // When the zone identity is unchanged, the cached offsets stay, so calling this on every list
    // change costs one stat.
    if (zone == FZone) return;
    FZone = std::move(zone);
    FOffsets.Clear();
    FQuarterOffsets.clear();
}

int TKVLocalClock::Offset(qint64 Secs)
{
    const qint64 day = FloorDiv(Secs, 86400);
    int offset = FOffsets.Get(day);
    if (offset == TKVDayTable::Missing) {
        // The identity is taken at the first offset read, so a later Clear compares against the
        // zone the cache was filled under.
        if (FZone.isEmpty()) FZone = ZoneIdentity();
        const int first = SystemOffset(day * 86400);
        const int last = SystemOffset(day * 86400 + 86399);
        // Equal offsets at a day's first and last second are stored for the whole day. Otherwise
        // INT_MIN marks a transition day.
        offset = first == last ? first : INT_MIN;
        FOffsets.Set(day, offset);
    }
    if (offset != INT_MIN) return offset;
    // On a transition day, each 900-second quarter is looked up at its start and remembered. For
    // example, Secs = 1000 falls in quarter 1, looked up at 900.
    const qint64 quarter = FloorDiv(Secs, 900);
    auto q = FQuarterOffsets.constFind(quarter);
    if (q != FQuarterOffsets.constEnd()) return *q;
    offset = SystemOffset(quarter * 900);
    FQuarterOffsets.insert(quarter, offset);
    return offset;
}

// 100 ns units since 1601 to seconds since 1970.
static qint64 UnixSeconds(TKVFileTime Time)
{
    constexpr qint64 epoch1970 = 11644473600LL;
    // FloorDiv keeps times before 1970 on the correct second: 116444736000000000 gives 0.
    return FloorDiv(qint64(Time), 10000000) - epoch1970;
}

qint64 TKVLocalClock::LocalSeconds(TKVFileTime Time)
{
    const qint64 secs = UnixSeconds(Time);
    return secs + Offset(secs);
}

bool TKVLocalClock::KnownLocalSeconds(TKVFileTime Time, qint64 &Local) const
{
    const qint64 secs = UnixSeconds(Time);
    const int offset = FOffsets.Get(FloorDiv(secs, 86400));
    // Both a day not yet read and a transition day need Offset, which writes.
    if (offset == TKVDayTable::Missing || offset == INT_MIN) return false;
    Local = secs + offset;
    return true;
}

TKVLocalTime TKVLocalClock::ToLocal(TKVFileTime Time)
{
    const qint64 local = LocalSeconds(Time);
    const qint64 day = FloorDiv(local, 86400);
    // Example: a local value of -1 gives day -1 and inDay 86399, which reads 1969-12-31 23:59:59.
    const int inDay = int(local - day * 86400);
    // Julian day 2440588 is 1970-01-01, so day counts from the Unix epoch.
    return {QDate::fromJulianDay(2440588 + day), QTime(inDay / 3600, (inDay / 60) % 60, inDay % 60)};
}

QString TKVFileListTexts::GetString(const QString &Key, const QString &Default) const
{
    // Without a lookup, the English default is used.
    return LangManager ? LangManager(Key, Default) : Default;
}

// Today's date, read again at most once a second: measuring a large folder asks for it per entry.
QDate TKVFileListTexts::CurrentDate()
{
    // When the Today hook is set, it always wins and the cache is not touched.
    if (Today) return Today();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The date is read again when it is over a second old, or when the clock has gone back since
    // the last read.
    if (!FToday.isValid() || now - FTodayRead > 1000 || now < FTodayRead) {
        FToday = QDate::currentDate();
        FTodayRead = now;
    }
    return FToday;
}

QString TKVFileListTexts::DateText(QDate date)
{
    if (UseDateAge) {
        const int d = DaysBetween(date, CurrentDate());
        QString text;
        // Day differences from 0 to 30 use age texts, and older dates use the picture.
        if (d == 0)
            text = GetString(QStringLiteral("TODAY"), QStringLiteral("Today"));
        else if (d == 1)
            text = GetString(QStringLiteral("YESTERDAY"), QStringLiteral("Yesterday"));
        else if (d >= 2 && d <= 30)
            text = KVFormatDateAge(GetString(QStringLiteral("DATEAGE"), QStringLiteral("%d days ago")), d);
        // An empty text from the language lookup also falls back to the date picture.
        if (!text.isEmpty()) return text;
    }
    return KVFormatDatePicture(date, DateFormat, Locale);
}

} // namespace Kvfilelistview
