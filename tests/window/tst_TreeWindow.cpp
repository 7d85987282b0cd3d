// The folder tree window in the real window: the "Scanning..." window it shows while it reads the
// drive goes away when the reading ends, and the tree window is left with the keyboard.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_TreeWindow : public QObject
{
    Q_OBJECT
private slots:
    void scanningWindowCloses();
};

void tst_TreeWindow::scanningWindowCloses()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    for (int i = 0; i < 20; ++i)
        QVERIFY(QDir().mkpath(left + QStringLiteral("/f%1/g").arg(i)));
    QVERIFY2(d.StartProgram({left, d.Home()}), qPrintable(d.Error()));

    // A first look at the drive reads its first levels behind the scan window, then the tree opens.
    QVERIFY2(d.Key(QStringLiteral("F10")), qPrintable(d.Error()));
    QVERIFY2(d.WaitWindow(QStringLiteral("^Folder Tree$")), qPrintable(d.Error()));
    QVERIFY2(d.WaitGone(QStringLiteral("^Scanning")), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Escape")), qPrintable(d.Error()));
    QVERIFY2(d.WaitGone(QStringLiteral("^Folder Tree$")), qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_TreeWindow)
#include "tst_TreeWindow.moc"
