/*
 * Tests the file list's text helpers: size strings in automatic and fixed units, day counts, dates
 * written as ages, date and time pictures, local-time conversion checked against Qt across zones,
 * and the character case of names. Each data-driven slot has a _data companion whose rows QtTest
 * feeds through QFETCH one at a time. Checks that depend on the locale pin US English, so the
 * grouping and decimal signs are known. The date tests supply a fixed today and a language lookup
 * through the texts object's callbacks, so their results do not depend on the clock.
 */
#include "panes/filelist/KVFileListTexts.h"

#include <QtTest>

using namespace Kvfilelistview;

class tst_KVFileListTexts : public QObject
{
    Q_OBJECT

private:
    // Fixed US English locale: comma grouping and point decimals, which the expected strings below
    // rely on.
    const QLocale English{QLocale::English, QLocale::UnitedStates};

    // Turns a wall-clock date and time in the process's local zone into a file time, so expected
    // texts can be stated in local terms.
    static TKVFileTime LocalTime(QDate Date, QTime Time)
    {
        return KVFileTime::FromDateTime(QDateTime(Date, Time, Qt::LocalTime));
    }

private slots:
    void sizeTexts_data()
    {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QString>("text");
        // The enum is stored as int because the column is declared int; sizeTexts casts it back.
        const int a = fsfAuto;
        QTest::newRow("zero") << Q_UINT64_C(0) << a << true << "0";
        QTest::newRow("1023 has no unit") << Q_UINT64_C(1023) << a << true << "1023";
        QTest::newRow("1024") << Q_UINT64_C(1024) << a << true << "1.00 KB";
        QTest::newRow("1536") << Q_UINT64_C(1536) << a << true << "1.50 KB";
        // 10239 / 1024 = 9.999…, shown as 9.99 rather than 10.0: automatic sizes are cut to two
        // decimals.
        QTest::newRow("cut down, not rounded up") << Q_UINT64_C(10239) << a << true << "9.99 KB";
        QTest::newRow("one decimal") << Q_UINT64_C(15360) << a << true << "15.0 KB";
        QTest::newRow("no decimal") << Q_UINT64_C(102400) << a << true << "100 KB";
        QTest::newRow("last KB") << Q_UINT64_C(1023999) << a << true << "999 KB";
        // 1024000 bytes are 1000 whole KiB, which moves the unit to MB: 1000 / 1024 = 0.976…, cut
        // to 0.97.
        QTest::newRow("MB starts under 1") << Q_UINT64_C(1024000) << a << true << "0.97 MB";
        QTest::newRow("1 MiB") << Q_UINT64_C(1048576) << a << true << "1.00 MB";
        // 1048575999 / 1024 = 1023999 whole KiB, and 1023999 / 1024 = 999.99…, so 999 MB; three
        // whole digits leave no decimal.
        QTest::newRow("truncated to whole KiB first") << Q_UINT64_C(1048575999) << a << true << "999 MB";
        QTest::newRow("GB") << Q_UINT64_C(1048576000) << a << true << "0.97 GB";
        QTest::newRow("TB") << Q_UINT64_C(1073741824000) << a << true << "0.97 TB";
        QTest::newRow("bytes plain") << Q_UINT64_C(1234567) << int(fsfBytes) << false << "1234567";
        QTest::newRow("bytes grouped") << Q_UINT64_C(1234567) << int(fsfBytes) << true << "1,234,567";
        QTest::newRow("KB") << Q_UINT64_C(1536) << int(fsfKB) << true << "1.50 KB";
        // 1234567890 / 1024 = 1205632.705…, written .71 here, unlike the cut automatic values; the
        // comma flag adds grouping.
        QTest::newRow("KB grouped") << Q_UINT64_C(1234567890) << int(fsfKB) << true << "1,205,632.71 KB";
        QTest::newRow("KB plain") << Q_UINT64_C(1234567890) << int(fsfKB) << false << "1205632.71 KB";
        QTest::newRow("MB") << Q_UINT64_C(1572864) << int(fsfMB) << true << "1.50 MB";
        QTest::newRow("GB fixed") << Q_UINT64_C(1073741824) << int(fsfGB) << true << "1.00 GB";
        // A format value outside the enum yields an empty string.
        QTest::newRow("unknown format") << Q_UINT64_C(5) << 9 << true << "";
    }
    void sizeTexts()
    {
        QFETCH(quint64, size);
        QFETCH(int, format);
        QFETCH(bool, comma);
        QFETCH(QString, text);
        QCOMPARE(KVSizeToStr(size, TKVFileSizeFormat(format), comma, English), text);
    }

    void decimalSeparatorFollowsLocale()
    {
        const QLocale german(QLocale::German, QLocale::Germany);
        // A German locale switches to a comma decimal and period grouping.
        QCOMPARE(SizeToStrFormat(1536, german), QStringLiteral("1,50 KB"));
        QCOMPARE(KVSizeToStr(1234567, fsfBytes, true, german), QStringLiteral("1.234.567"));
    }

    void daysBetween_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("second");
        QTest::addColumn<int>("days");
        QTest::newRow("same day") << QDate(2024, 5, 3) << QDate(2024, 5, 3) << 0;
        QTest::newRow("new year") << QDate(2023, 12, 31) << QDate(2024, 1, 1) << 1;
        // 2024 is a leap year, so Feb 28 to Mar 1 spans two days against one in 2023.
        QTest::newRow("leap February") << QDate(2024, 2, 28) << QDate(2024, 3, 1) << 2;
        QTest::newRow("common February") << QDate(2023, 2, 28) << QDate(2023, 3, 1) << 1;
        QTest::newRow("a year") << QDate(2022, 6, 1) << QDate(2023, 6, 1) << 365;
        // The result is second minus first, so a later first date gives a negative count.
        QTest::newRow("later first") << QDate(2024, 5, 4) << QDate(2024, 5, 3) << -1;
    }
    void daysBetween()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, second);
        QFETCH(int, days);
        QCOMPARE(DaysBetween(first, second), days);
    }

    void dateTexts_data()
    {
        QTest::addColumn<int>("age");
        QTest::addColumn<bool>("useAge");
        QTest::addColumn<QString>("ageFormat");
        QTest::addColumn<QString>("text");
        // %d stands for the age in days.
        const QString dflt = QStringLiteral("%d days ago");
        QTest::newRow("today") << 0 << true << dflt << "Today";
        QTest::newRow("yesterday") << 1 << true << dflt << "Yesterday";
        QTest::newRow("2 days") << 2 << true << dflt << "2 days ago";
        QTest::newRow("30 days") << 30 << true << dflt << "30 days ago";
        // Ages stop at 30 days; 31 days before 2024-03-16 is 2024-02-14, written as a date.
        QTest::newRow("31 days shows the date") << 31 << true << dflt << "2024-02-14";
        // An age of -1 is tomorrow, 2024-03-17; future dates never get an age.
        QTest::newRow("future shows the date") << -1 << true << dflt << "2024-03-17";
        // With UseDateAge off even today is written as a date.
        QTest::newRow("ages off") << 0 << false << dflt << "2024-03-16";
        QTest::newRow("no placeholder") << 5 << true << "lately"
                                        << "lately";
        // Only %d is replaced and %% becomes one %; %s and %n come out as written.
        QTest::newRow("hostile format") << 5 << true << "%s %n %d%%"
                                        << "%s %n 5%";
        // An empty age text falls back to the date, five days back: 2024-03-11.
        QTest::newRow("empty text falls back") << 5 << true << ""
                                               << "2024-03-11";
    }
    void dateTexts()
    {
        QFETCH(int, age);
        QFETCH(bool, useAge);
        QFETCH(QString, ageFormat);
        QFETCH(QString, text);
        TKVFileListTexts texts;
        texts.Locale = English;
        texts.UseDateAge = useAge;
        const QDate today(2024, 3, 16);
        // Replaces the clock so every row counts from the same day.
        texts.Today = [today] { return today; };
        // Hands back the row's age format for DATEAGE and the built-in default for every other
        // key, so Today and Yesterday keep their English words.
        texts.LangManager = [ageFormat](const QString &Key, const QString &Default) {
            return Key == QLatin1String("DATEAGE") ? ageFormat : Default;
        };
        // Late in the evening: the age counts calendar days, not 24-hour periods.
        QCOMPARE(texts.DateToStr(LocalTime(today.addDays(-age), QTime(23, 59))), text);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("isDate");
        QTest::addColumn<QString>("text");
        QTest::newRow("iso date") << "yyyy-MM-dd" << true << "2024-03-05";
        QTest::newRow("short parts") << "d/M/yy" << true << "5/3/24";
        QTest::newRow("names") << "dddd, MMMM d" << true << "Tuesday, March 5";
        // Single quotes enclose literal text, and a doubled quote writes one quote.
        QTest::newRow("quoted") << "'day' d''" << true << "day 5'";
        QTest::newRow("24 hours") << "HH:mm:ss" << false << "14:07:09";
        // tt writes the full AM or PM marker; t, in the next row, only its first letter.
        QTest::newRow("12 hours") << "h:mm tt" << false << "2:07 PM";
        QTest::newRow("marker letter") << "hh t" << false << "02 P";
    }
    void pictures()
    {
        QFETCH(QString, picture);
        QFETCH(bool, isDate);
        QFETCH(QString, text);
        if (isDate)
            QCOMPARE(KVFormatDatePicture(QDate(2024, 3, 5), picture, English), text);
        else
            QCOMPARE(KVFormatTimePicture(QTime(14, 7, 9), picture, English), text);
    }

    void timeTextIsLocal()
    {
        TKVFileListTexts texts;
        texts.Locale = English;
        texts.TimeFormat = QStringLiteral("HH:mm");
        QCOMPARE(texts.TimeToStr(LocalTime(QDate(2023, 7, 1), QTime(9, 41))), QStringLiteral("09:41"));
        QCOMPARE(texts.TimeToStr(LocalTime(QDate(2023, 12, 1), QTime(18, 5))), QStringLiteral("18:05"));
    }

    // Instants spread over centuries and across daylight-saving changes, in zones with and without
    // them, read as Qt reads local time; the zone changes under a running list.
    void localTimeMatchesQt()
    {
        // TZ is saved so the process's zone can be put back once all zones are done.
        const QByteArray saved = qgetenv("TZ");
        TKVFileListTexts texts;
        // A fixed seed keeps the sampled instants the same on every run.
        QRandomGenerator rng(5);
        for (const char *zone : {"UTC", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe"}) {
            qputenv("TZ", zone);
            ::tzset();
            // The same texts object is kept across zones, so its caches are cleared after each TZ
            // change before sampling again.
            texts.ClearCaches();
            for (int i = 0; i < 4000; ++i) {
                // Mostly near today, some far away on either side, some right at the hour.
                const qint64 span = i % 10 == 0 ? qint64(250) * 365 * 86400 : qint64(20) * 365 * 86400;
                // Picks seconds uniformly within ±span of 1600000000: 250 years for every tenth
                // sample, 20 years for the rest.
                qint64 secs = 1600000000 + qint64(rng.bounded(2.0 * double(span))) - span;
                // Every third sample is snapped to a whole hour, where daylight-saving changes
                // fall.
                if (i % 3 == 0) secs -= secs % 3600;
                const QDateTime expected = QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
                const TKVLocalTime got = texts.LocalTime(KVFileTime::FromUnix(secs));
                // The failure message names the zone and the seconds, so a failing instant can be
                // rerun.
                QVERIFY2(got.Date == expected.date() && got.Time == expected.time(),
                         qPrintable(QStringLiteral("%1 at %2").arg(QString::fromLatin1(zone)).arg(secs)));
            }
        }
        // isNull tells an unset TZ from an empty one, so the environment is restored exactly as it
        // was.
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        ::tzset();
    }

    void charCase_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("normal") << int(qccNormal) << "MiXed.Txt"
                                << "MiXed.Txt";
        QTest::newRow("lower") << int(qccLower) << "MiXed.TXT"
                               << "mixed.txt";
        QTest::newRow("upper") << int(qccUpper) << "mixed.txt"
                               << "MIXED.TXT";
        QTest::newRow("capital") << int(qccCapital) << "my FILE.txt"
                                 << "My File.txt";
        // Capitals follow blanks only: the letter after the hyphen stays lower.
        QTest::newRow("capital after blank only") << int(qccCapital) << "x-ray"
                                                  << "X-ray";
        // A word starting with an accented capital is lowered without a capital, while the later
        // plain word gets one.
        QTest::newRow("accented start stays lower")
            << int(qccCapital) << QString::fromUtf8("\xC3\x89T\xC3\x89 nice")
            << QString::fromUtf8("\xC3\xA9t\xC3\xA9 Nice");
    }
    void charCase()
    {
        QFETCH(int, mode);
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(StrCharCase(in, TKVCharCase(mode), English), out);
    }
};

// A main without widgets, since these helpers draw nothing.
QTEST_GUILESS_MAIN(tst_KVFileListTexts)
#include "tst_KVFileListTexts.moc"
