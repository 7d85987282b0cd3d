// What a new name must be on Linux: one component, "/" and NUL refused, at most 255 bytes.

#include "core/KVFileNameCheck.h"
#include "shell/KVFileTypes.h"

#include <QtTest>

using namespace Korvabine;

// Data-driven test: each row pairs a candidate name with the fault the checker must report for it.
class tst_KVFileNameCheck : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
};

void tst_KVFileNameCheck::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fault");
    // clang-format off
    QTest::newRow("plain")                 << "notes.txt"                    << int(nfNone);
    // Characters that only Windows forbids pass here, since only "/" and NUL are refused.
    QTest::newRow("windows characters")    << "a\\b:c*d?e\"f<g>h|i"          << int(nfNone);
    QTest::newRow("hidden")                << ".bashrc"                      << int(nfNone);
    QTest::newRow("three dots")            << "..."                          << int(nfNone);
    QTest::newRow("blank")                 << " "                            << int(nfNone);
    QTest::newRow("empty")                 << ""                             << int(nfEmpty);
    QTest::newRow("dot")                   << "."                            << int(nfDots);
    QTest::newRow("dot dot")               << ".."                           << int(nfDots);
    QTest::newRow("slash")                 << "a/b"                          << int(nfBadChar);
    QTest::newRow("only slash")            << "/"                            << int(nfBadChar);
    QTest::newRow("nul")                   << QString("a") + QChar(0) + "b"  << int(nfBadChar);
    QTest::newRow("255 bytes")             << QString(255, 'n')              << int(nfNone);
    QTest::newRow("256 bytes")             << QString(256, 'n')              << int(nfTooLong);
    // U+00E9 takes two bytes in UTF-8, so 128 of them make 256 bytes, one over the limit: length
    // is counted in encoded bytes, not characters.
    QTest::newRow("128 two-byte letters")  << QString(128, QChar(0xE9))      << int(nfTooLong);
    // 255 undecodable 0xFF bytes pass through KVDecodeName, and the row expects each to count as
    // one byte again, so the name sits exactly at the limit.
    QTest::newRow("raw bytes count one")   << KVDecodeName(QByteArray(255, '\xff')) << int(nfNone);
    // clang-format on
}

void tst_KVFileNameCheck::names()
{
    QFETCH(QString, name);
    QFETCH(int, fault);
    // The three entry points must agree: the fault code, the yes/no check, and a fault text that
    // is empty only for nfNone.
    QCOMPARE(int(KVCheckFileName(name)), fault);
    QCOMPARE(KVIsValidName(name), fault == nfNone);
    QCOMPARE(KVNameFaultText(TKVNameFault(fault)).isEmpty(), fault == nfNone);
}

QTEST_GUILESS_MAIN(tst_KVFileNameCheck)
#include "tst_KVFileNameCheck.moc"
