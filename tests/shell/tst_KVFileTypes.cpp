/*
 * Checks how POSIX file data maps onto the program's own types: seconds since 1970 to and from
 * TKVFileTime, a stat mode plus a name to KVAttr flags, and errno values to KVError codes and
 * their texts. Each case is a data row run through the matching function, and times are checked in
 * both directions and through QDateTime as well.
 */
#include "shell/KVFileTypes.h"

#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

class tst_KVFileTypes : public QObject
{
    Q_OBJECT
private slots:
    void fileTimeScale_data();
    void fileTimeScale();
    void attributes_data();
    void attributes();
    void errnoMapping_data();
    void errnoMapping();
};

void tst_KVFileTypes::fileTimeScale_data()
{
    QTest::addColumn<qint64>("unixSeconds");
    QTest::addColumn<TKVFileTime>("fileTime");
    QTest::newRow("unix epoch") << qint64(0) << TKVFileTime(116444736000000000LL);
    // 946684800 seconds are 9466848000000000 ticks of 100 ns, and adding the epoch row's value
    // gives 125911584000000000.
    QTest::newRow("2000-01-01") << qint64(946684800) << TKVFileTime(125911584000000000LL);
    // One second before 1970 is 10000000 ticks below the epoch value, so negative seconds have to
    // convert too.
    QTest::newRow("before 1970") << qint64(-1) << TKVFileTime(116444735990000000LL);
}

// In the last check, 123456789 ns make 1234567 ticks, and the 89 ns left over are dropped.
void tst_KVFileTypes::fileTimeScale()
{
    QFETCH(qint64, unixSeconds);
    QFETCH(TKVFileTime, fileTime);
    QCOMPARE(KVFileTime::FromUnix(unixSeconds), fileTime);
    QCOMPARE(KVFileTime::ToUnixSeconds(fileTime), unixSeconds);
    QCOMPARE(KVFileTime::ToDateTime(fileTime).toSecsSinceEpoch(), unixSeconds);
    QCOMPARE(KVFileTime::FromDateTime(KVFileTime::ToDateTime(fileTime)), fileTime);
    // Sub-second parts round down to the 100 ns tick.
    QCOMPARE(KVFileTime::FromUnix(unixSeconds, 123456789), fileTime + 1234567);
}

void tst_KVFileTypes::attributes_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("expected");
    // A regular file with a write bit gets no flags; 0444 has no write bit, so it is read-only.
    QTest::newRow("plain file") << uint(S_IFREG | 0644) << "a.txt" << 0u;
    QTest::newRow("read-only file") << uint(S_IFREG | 0444) << "a.txt" << KVAttr::ReadOnly;
    // A leading dot makes a name hidden, and the directory bit adds Directory.
    QTest::newRow("hidden folder") << uint(S_IFDIR | 0755) << ".config"
                                   << (KVAttr::Directory | KVAttr::Hidden);
    // A symbolic link maps to ReparsePoint alone.
    QTest::newRow("link") << uint(S_IFLNK | 0777) << "l" << KVAttr::ReparsePoint;
    // ".." starts with a dot but is still not hidden.
    QTest::newRow("dot-dot is not hidden") << uint(S_IFDIR | 0755) << ".." << KVAttr::Directory;
}

void tst_KVFileTypes::attributes()
{
    QFETCH(uint, mode);
    QFETCH(QString, name);
    QFETCH(uint, expected);
    // Only st_mode is set; every other stat field stays zero.
    struct stat st = {};
    st.st_mode = mode;
    QCOMPARE(KVAttributesFromStat(st, name), quint32(expected));
}

void tst_KVFileTypes::errnoMapping_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("words"); // what the text must say
    // Codes that stored results and callers compare keep their values.
    QTest::newRow("missing") << ENOENT << KVError::FileNotFound << "cannot find the file";
    QTest::newRow("no access") << EACCES << KVError::AccessDenied << "Access is denied";
    QTest::newRow("full") << ENOSPC << KVError::DiskFull << "not enough space";
    QTest::newRow("taken") << EEXIST << KVError::AlreadyExists << "already exists";
    // EIO is reported as CRCError.
    QTest::newRow("input/output") << EIO << KVError::CRCError << "could not read or write";
    // A file over 4 GB onto FAT32, or past the process's file-size limit (ERROR_FILE_TOO_LARGE).
    QTest::newRow("too large") << EFBIG << quint32(223) << "too large for the file system";
    // A stick pulled while its user-space driver served it (ERROR_DEV_NOT_EXIST).
    QTest::newRow("driver gone") << ENOTCONN << quint32(55) << "no longer there";
    QTest::newRow("connection aborted") << ECONNABORTED << quint32(55) << "no longer there";
    // A code the table does not name keeps its errno in the program's own range (bit 29) and is
    // told in the system's own words.
    QTest::newRow("outside the table")
        << EMLINK << (0x20000000u | quint32(EMLINK)) << QString::fromLocal8Bit(std::strerror(EMLINK));
}

void tst_KVFileTypes::errnoMapping()
{
    QFETCH(int, err);
    QFETCH(quint32, code);
    QFETCH(QString, words);
    QCOMPARE(KVErrnoToError(err), code);
    const QString text = KVErrorText(code);
    QVERIFY2(text.contains(words, Qt::CaseInsensitive), qPrintable(text));
    // The text must contain the row's words and must not begin as a bare "Error " fallback.
    QVERIFY2(!text.startsWith(QLatin1String("Error ")), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_KVFileTypes)
#include "tst_KVFileTypes.moc"
