#pragma once
// The file list's size, date and time texts and its name case, free of any widget so the
// layout measures and the drawing shows the same texts.

#include "shell/KVFileTypes.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QTime>
#include <climits>
#include <functional>
#include <vector>

namespace Kvfilelistview {

enum TKVFileSizeFormat : qint32 {
    fsfAuto = 0,
    fsfBytes = 1,
    fsfKB = 2,
    fsfMB = 3,
    fsfGB = 4,
};

enum TKVCharCase : qint32 {
    qccNormal = 0,
    qccLower = 1,
    qccUpper = 2,
    qccCapital = 3,
};

// Month lengths of a common year.
extern const int Days[12];

// The automatic size text: the unit changes at 1000 of the smaller one and values are cut
// down, never rounded up ("9.99 KB" for 10239 bytes).
QString SizeToStrFormat(quint64 Size, const QLocale &Locale);
// The size text of a format; empty for a format outside the table.
QString KVSizeToStr(quint64 Size, TKVFileSizeFormat Format, bool UseSizeComma, const QLocale &Locale);

// Calendar days from First to Second (time of day ignored), -1 when First is later. Every
// year divisible by 4 has a 29 February.
int DaysBetween(QDate First, QDate Second);

// qccCapital upper-cases only ASCII letters that open the text or follow a blank.
QString StrCharCase(const QString &Text, TKVCharCase Case, const QLocale &Locale);

// Date and time pictures in the Windows notation the settings store: d dd ddd dddd, M MM MMM
// MMMM, y yy yyyy, h hh (12-hour), H HH, m mm, s ss, t tt, 'quoted text'. Written here because
// Qt's own notation reads "h" and "t" differently.
QString KVFormatDatePicture(QDate Date, const QString &Picture, const QLocale &Locale);
QString KVFormatTimePicture(QTime Time, const QString &Picture, const QLocale &Locale);

// A date-age text from a language file, filled safely: only "%d" is replaced (with Days) and
// "%%" becomes "%"; any other "%" sequence stays as written.
QString KVFormatDateAge(const QString &Format, int Days);

// File times to local calendar time. The offset from UTC is looked up per UTC day and remembered
// (per quarter hour on the rare days whose offset changes), so a folder of many entries costs a
// few time-zone lookups per distinct day.
struct TKVLocalTime
{
    QDate Date;
    QTime Time;
};

// Numbers by day, flat over a run of nearby days and hashed beyond it: a large folder looks a day
// up per entry.
class TKVDayTable
{
public:
    static constexpr int Missing = INT_MAX;
    int Get(qint64 Day) const
    {
        const qint64 i = Day - FFirst;
        if (i >= 0 && i < qint64(FRun.size())) return FRun[size_t(i)];
        const auto it = FFar.constFind(Day);
        return it == FFar.constEnd() ? Missing : *it;
    }
    void Set(qint64 Day, int Value);
    void Clear();

private:
    qint64 FFirst = 0;
    std::vector<int> FRun;
    QHash<qint64, int> FFar;
};

class TKVLocalClock
{
public:
    TKVLocalTime ToLocal(TKVFileTime Time);
    // Seconds since 1970 on the local clock.
    qint64 LocalSeconds(TKVFileTime Time);
    // The same from what is already known, writing nothing, so several threads may ask at once;
    // false where LocalSeconds has to ask the system first.
    bool KnownLocalSeconds(TKVFileTime Time, qint64 &Local) const;
    // Forgets the offsets when the system's time zone may have changed since they were read.
    void Clear();

private:
    int Offset(qint64 Secs);
    TKVDayTable FOffsets; // by UTC day; INT_MIN: the day changes its offset
    QHash<qint64, int> FQuarterOffsets;
    QByteArray FZone; // what the offsets were read under
};

// The date and time texts of the control's properties.
class TKVFileListTexts
{
public:
    TKVFileSizeFormat SizeFormat = fsfAuto;
    bool UseSizeComma = true;
    QString DateFormat = QStringLiteral("yyyy-MM-dd");
    QString TimeFormat = QStringLiteral("HH:mm");
    bool UseDateAge = true;
    QLocale Locale = QLocale::system();
    // The user texts by key with an English default; none gives the default.
    std::function<QString(const QString &Key, const QString &Default)> LangManager;
    // Today's local date; tests pin it.
    std::function<QDate()> Today;

    QString GetString(const QString &Key, const QString &Default) const;
    QString SizeToStr(quint64 Size) const { return KVSizeToStr(Size, SizeFormat, UseSizeComma, Locale); }
    QString DateToStr(TKVFileTime Time) { return DateText(LocalTime(Time).Date); }
    QString TimeToStr(TKVFileTime Time) { return TimeText(LocalTime(Time).Time); }
    TKVLocalTime LocalTime(TKVFileTime Time) { return FClock.ToLocal(Time); }
    qint64 LocalSeconds(TKVFileTime Time) { return FClock.LocalSeconds(Time); }
    bool KnownLocalSeconds(TKVFileTime Time, qint64 &Local) const
    {
        return FClock.KnownLocalSeconds(Time, Local);
    }
    QString DateText(QDate Date);
    QString TimeText(QTime Time) const { return KVFormatTimePicture(Time, TimeFormat, Locale); }
    QString CharCase(const QString &Text, TKVCharCase Case) const { return StrCharCase(Text, Case, Locale); }
    void ClearCaches() { FClock.Clear(); }

private:
    QDate CurrentDate();

    TKVLocalClock FClock;
    QDate FToday;
    qint64 FTodayRead = 0;
};

} // namespace Kvfilelistview
