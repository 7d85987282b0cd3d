/*
 * Checks the size limit of the line writers and the side-file reader. KVSaveUnicodeLines and
 * KVSaveAsciiLines write only a file that fits the limit; otherwise they leave the earlier file as
 * it was and report an error naming the path and the limit. KVReadSideFile reads back a file that
 * is exactly the limit in size.
 */
#include "settings/KVSettingsFile.h"
#include "support/KVTestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Korvabine;

class tst_KVSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void savedIsReadBackOrLeftAsItWas_data();
    void savedIsReadBackOrLeftAsItWas();
};

void tst_KVSettingsFile::savedIsReadBackOrLeftAsItWas_data()
{
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("written");
    // One line under a limit of 1 KB: BOM, the line and CR LF in UTF-16, or the line and CR LF.
    QTest::newRow("UTF-16 at the limit") << true << 509 << true;
    QTest::newRow("UTF-16 one character over") << true << 510 << false;
    // ASCII: 1022 + 2 = 1024 bytes, and 1023 characters would make 1025.
    QTest::newRow("ASCII at the limit") << false << 1022 << true;
    QTest::newRow("ASCII one character over") << false << 1023 << false;
}

void tst_KVSettingsFile::savedIsReadBackOrLeftAsItWas()
{
    QFETCH(bool, unicode);
    QFETCH(int, length);
    QFETCH(bool, written);
    constexpr qint64 limit = 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath("side.save");
    // The file starts out as a short ASCII text, so that a refused save shows up as these bytes
    // left unchanged.
    KVWriteTestFile(path, "earlier");
    const QStringList lines{QString(length, u'x')};
    QString error;
    const bool saved = unicode ? KVSaveUnicodeLines(path, lines, &error, limit)
                               : KVSaveAsciiLines(path, lines, &error, limit);
    QCOMPARE(saved, written);
    // What was written is read back under the same limit.
    QByteArray bytes;
    QVERIFY(KVReadSideFile(path, bytes, nullptr, limit));
    if (written) {
        QCOMPARE(bytes.size(), limit);
        return;
    }
    QCOMPARE(bytes, QByteArray("earlier"));
    QVERIFY2(error.startsWith(path) && error.contains("1 KB"), qPrintable(error));
}

QTEST_GUILESS_MAIN(tst_KVSettingsFile)
#include "tst_KVSettingsFile.moc"
