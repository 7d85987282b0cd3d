// The folder tree window in the real window: the "Scanning..." window it shows while it reads the
// drive goes away when the reading ends, and the tree window is left with the keyboard; the
// properties of a folder open over the tree window.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_TreeWindow : public QObject
{
    Q_OBJECT
private slots:
    void scanningWindowCloses();
    void propertiesOverTheTree();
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

// F9 shows the focused folder's properties in a window that has the keyboard, over the tree window
// and not in a corner of the screen: the folder's totals, measured meanwhile, make it grow.
void tst_TreeWindow::propertiesOverTheTree()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(QDir().mkpath(left + QStringLiteral("/sub")));
    QVERIFY2(d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    TKVDesktop::TWindow tree, properties;
    QVERIFY2(d.Key(QStringLiteral("F10")) && d.WaitWindow(QStringLiteral("^Folder Tree$"), &tree) &&
                 d.WaitGone(QStringLiteral("^Scanning")),
             qPrintable(d.Error()));
    // The tree opens on the pane's folder.
    const QString title = QStringLiteral("^Properties of left$");
    QVERIFY2(d.Key(QStringLiteral("F9")) && d.WaitWindow(title, &properties), qPrintable(d.Error()));
    // Where it stays once the totals are in.
    d.GrabStill(properties.Geometry.united(tree.Geometry));
    QVERIFY2(d.WaitWindow(title, &properties), qPrintable(d.Error()));
    QVERIFY2(tree.Geometry.contains(properties.Geometry.center()),
             qPrintable(QStringLiteral("properties at %1,%2 %3x%4, tree at %5,%6 %7x%8")
                            .arg(properties.Geometry.x())
                            .arg(properties.Geometry.y())
                            .arg(properties.Geometry.width())
                            .arg(properties.Geometry.height())
                            .arg(tree.Geometry.x())
                            .arg(tree.Geometry.y())
                            .arg(tree.Geometry.width())
                            .arg(tree.Geometry.height())));
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(title), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^Folder Tree$")),
             qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_TreeWindow)
#include "tst_TreeWindow.moc"
