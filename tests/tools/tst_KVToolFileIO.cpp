// The whole-file writer the saved file list and the comparison report share: a name a stick
// refuses is told as such.

#include "support/KVTestFiles.h"
#include "support/KVTestFuseDrive.h"
#include "support/KVTestMounts.h"
#include "tools/KVToolFileIO.h"
#include "tools/compare/KVCompareReport.h"
#include "tools/savelist/KVSaveListRules.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Korvabine;

class tst_KVToolFileIO : public QObject
{
    Q_OBJECT
private slots:
    void stickRefusesTheName_data();
    void stickRefusesTheName();
};

void tst_KVToolFileIO::stickRefusesTheName_data()
{
    QTest::addColumn<int>("drive");
    QTest::addColumn<QString>("file"); // what is saved
    QTest::addColumn<QString>("name");
    QTest::newRow("saved list, FAT") << int(TKVTestFuseDrive::dkFat) << "list"
                                     << "Trip: Paris.txt";
    QTest::newRow("comparison report, exFAT") << int(TKVTestFuseDrive::dkExfat) << "report"
                                              << "Paris? result.html";
}

// Said as the name the drive does not accept, not as a file that cannot be found or made, and
// nothing is left on the stick.
void tst_KVToolFileIO::stickRefusesTheName()
{
    QFETCH(int, drive);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString stick = dir.filePath(QStringLiteral("stick"));
    QVERIFY(QDir().mkpath(stick));
    TKVTestFuseDrive fuse;
    QString reason;
    if (!KVPrivateMountNamespace(&reason) ||
        !fuse.Mount(TKVTestFuseDrive::TKind(drive), dir.filePath(QStringLiteral("stick.img")), stick,
                    &reason))
        QSKIP(qPrintable(reason));
    const QString path = stick + u'/' + name;
    QString why;
    const bool saved =
        file == "list" ? KVWriteSaveList(path, {QStringLiteral("photo.jpg")}, &why)
                       : KVSaveCompareReport(path, dir.path(), stick, {{QStringLiteral("a"), 0, {}}}, &why);
    QVERIFY(!saved);
    QVERIFY2(why.startsWith(QStringLiteral("The drive this goes to does not accept this name")) &&
                 why.contains(QStringLiteral(": ? \" * < > | \\")),
             qPrintable(why));
    QVERIFY2(fuse.PlugAgain(&reason), qPrintable(reason));
    QCOMPARE(QDir(stick).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(tst_KVToolFileIO)
#include "tst_KVToolFileIO.moc"
