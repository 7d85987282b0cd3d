#pragma once
// Fixture files for tests: write and read bytes whole, and build the UTF-16 text files the
// settings use.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Writes Bytes as the whole file (created or truncated, its folder made), with the modification time
// MTime (seconds since the epoch) when it is not 0. When that fails, the running test fails and the
// result is false.
bool KVWriteTestFile(const QString &Path, const QByteArray &Bytes, qint64 MTime = 0);
// The whole file, or "<missing>" when it cannot be read, so a comparison shows what went wrong.
QByteArray KVReadTestFile(const QString &Path);
// Text as the program's line files store it: a UTF-16 LE byte order mark, then the code units
// as they stand (lone surrogates and zero characters included).
QByteArray KVUtf16File(const QString &Text);
// The path of a fixture of the running test's folder (tests/<folder>/data).
QString KVFixturePath(const char *DataFolder, const QString &Name);
// A chain of Levels folders "d" below Top (made when missing), each holding a file "f" of one byte,
// made level by level relative to its parent so no path length limits it. False when that failed.
bool KVMakeDeepFolder(const QString &Top, int Levels);
// Gives the owner back read, write and search on Top and every folder below it (links are not
// followed), so that a test that took them away leaves a tree its QTemporaryDir can remove.
void KVOpenTestTree(const QString &Top);
// Names as a failure message shows them: each quoted, all in brackets.
QString KVNameList(const QStringList &Names);

// QCOMPARE for two lists of names that says both whole when they differ (QCOMPARE tells only the
// sizes of two lists that differ in size).
#define KV_COMPARE_NAMES(Actual, Expected)                                                                   \
    do {                                                                                                     \
        const QStringList kvActual = (Actual), kvExpected = (Expected);                                      \
        QVERIFY2(kvActual == kvExpected,                                                                     \
                 qPrintable(QStringLiteral(#Actual ": ") + KVNameList(kvActual) +                            \
                            QStringLiteral("; expected: ") + KVNameList(kvExpected)));                       \
    } while (false)
