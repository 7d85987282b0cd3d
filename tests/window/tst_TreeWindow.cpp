// The folder tree window in the real window: the "Scanning..." window it shows while it reads the
// drive goes away when the reading ends, and the tree window is left with the keyboard; the
// properties of a folder open over the tree window; the tree opens over the main window from the
// destination chooser too.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_TreeWindow : public QObject
{
    Q_OBJECT
private slots:
    void scanningWindowCloses();
    void propertiesOverTheTree();
    void overTheMainWindowFromTheChooser();
};

namespace {
QString Bounds(const TKVDesktop::TWindow &W)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(W.Geometry.x())
        .arg(W.Geometry.y())
        .arg(W.Geometry.width())
        .arg(W.Geometry.height());
}
} // namespace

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

// The tree takes the main window's bounds (the default settings say so) whoever opens it: F10, the
// destination chooser's Folder Tree button, or a drive row chosen there with Enter. From the
// chooser it does not take the chooser's small size: its function bar reads as it does from F10.
void tst_TreeWindow::overTheMainWindowFromTheChooser()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(QDir().mkpath(left + QStringLiteral("/sub")));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/a.txt"), "x"));
    QVERIFY(QDir().mkpath(d.Home() + QStringLiteral("/right")));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home() + QStringLiteral("/right")}),
             qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();

    TKVDesktop::TWindow tree;
    QVERIFY2(d.Key(QStringLiteral("F10")) && d.WaitWindow(QStringLiteral("^Folder Tree$"), &tree) &&
                 d.WaitGone(QStringLiteral("^Scanning")),
             qPrintable(d.Error()));
    QVERIFY2(
        tree.Geometry == main.Geometry,
        qPrintable(QStringLiteral("F10: tree at %1, main window at %2").arg(Bounds(tree), Bounds(main))));
    // The function bar along the foot of the window.
    const QRect barRows(tree.Geometry.left(), tree.Geometry.bottom() - 11, tree.Geometry.width(), 12);
    const QImage bar = d.GrabDrawn(barRows);
    QVERIFY2(!bar.isNull() && d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^Folder Tree$")),
             qPrintable(d.Error()));

    struct TRoute
    {
        const char *Name, *Keys;
    };
    const TRoute routes[] = {{"the Folder Tree button", "alt+f"},
                             {"a drive row chosen with Enter", "End Return"}};
    QVERIFY2(d.Key(QStringLiteral("Down Down")), qPrintable(d.Error()));
    for (const TRoute &route : routes) {
        const QString name = QString::fromLatin1(route.Name);
        TKVDesktop::TWindow chooser;
        QVERIFY2(d.Key(QStringLiteral("F5")) && d.WaitWindow(QStringLiteral("^Copy"), &chooser) &&
                     d.Key(QString::fromLatin1(route.Keys)),
                 qPrintable(name + u'\n' + d.Error()));
        // The tree carries the chooser's caption: it is the window over it that has the keyboard.
        QVERIFY2(d.WaitFor(
                     [&] {
                         tree = d.FocusedWindow();
                         return tree && tree.Id != chooser.Id && tree.Id != main.Id;
                     },
                     QStringLiteral("the folder tree from ") + name) &&
                     d.WaitGone(QStringLiteral("^Scanning")),
                 qPrintable(d.Error()));
        tree = d.FocusedWindow();
        if (tree.Geometry != main.Geometry)
            QFAIL(qPrintable(QStringLiteral("%1: tree at %2, chooser at %3, main window at %4\n")
                                 .arg(name, Bounds(tree), Bounds(chooser), Bounds(main)) +
                             d.Shot(QStringLiteral("tree"))));
        // The window may have the keyboard before it is drawn.
        QVERIFY2(
            d.WaitFor([&] { return d.Grab(barRows) == bar; }, name + QStringLiteral(": F10's function bar")),
            qPrintable(d.Error()));
        QVERIFY2(
            d.Key(QStringLiteral("Escape")) &&
                d.WaitFor([&] { return d.FocusedWindow().Id == chooser.Id; }, QStringLiteral("the chooser")),
            qPrintable(d.Error()));
        QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^Copy")),
                 qPrintable(d.Error()));
    }
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_TreeWindow)
#include "tst_TreeWindow.moc"
