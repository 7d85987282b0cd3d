// The main window's menu bar in the real window: a title whose menu ran a command that opened a
// window is drawn plain while that window is up, though the pointer still rests on it; the
// function-key bar drops the Alt texts once a menu opened with Alt and a letter has closed.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_MenuWindow : public QObject
{
    Q_OBJECT
private slots:
    void titlePlainBehindTheWindowItOpened();
    void functionBarBackAfterAltMenu();
};

void tst_MenuWindow::titlePlainBehindTheWindowItOpened()
{
    TKVDesktop d;
    QVERIFY2(d.Start() && d.ParkPointer() && d.StartProgram({d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();

    // Help is the bar's last title: a click on the end of its text opens its menu and leaves the
    // pointer there.
    const QRect bar(main.Geometry.x(), main.Geometry.y() + 2, main.Geometry.width(), 12);
    // The window may be mapped before it is drawn: the bar is read once its titles are there.
    QImage plainBar;
    int end = -1;
    QVERIFY2(d.WaitFor(
                 [&] {
                     plainBar = d.GrabStill(bar);
                     const QRgb background = plainBar.pixel(plainBar.width() - 1, 0);
                     for (int x = 0; x < plainBar.width(); ++x)
                         for (int y = 0; y < plainBar.height(); ++y)
                             if (plainBar.pixel(x, y) != background) end = x;
                     return end > 2;
                 },
                 QStringLiteral("the menu bar drawn")),
             qPrintable(d.Error()));
    const QRect below(bar.x() + end - 20, bar.bottom() + 12, 20, 40);
    const QImage closed = d.GrabStill(below);
    QVERIFY2(d.Click(main, QPoint(end - 2, bar.center().y() - main.Geometry.y())), qPrintable(d.Error()));
    QVERIFY2(!d.GrabChanged(below, closed).isNull(), qPrintable(d.Error()));
    // The title is the part of the bar drawn hot now.
    const QImage hotBar = d.GrabStill(bar);
    int first = -1, last = -1;
    for (int x = 0; x < bar.width(); ++x)
        for (int y = 0; y < bar.height(); ++y)
            if (plainBar.pixel(x, y) != hotBar.pixel(x, y)) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    QVERIFY(first >= 0 && last > first);
    const QRect title(bar.x() + first, bar.y(), last - first + 1, bar.height());
    const QImage plain = plainBar.copy(first, 0, title.width(), bar.height());

    // A chooses About.
    QVERIFY2(d.Key(QStringLiteral("a")) && d.WaitWindow(QStringLiteral("^About$")), qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return d.Grab(title) == plain; }, QStringLiteral("the Help title drawn plain")),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^About$")), qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

// Alt and a menu's letter show the bar's Alt texts until the menu takes the release of Alt; when
// the menu closes, by Escape or by an item chosen, the bar shows F2 to F8 again.
void tst_MenuWindow::functionBarBackAfterAltMenu()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/readme.txt"), "x"));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();
    const QRect bar(main.Geometry.x(), main.Geometry.bottom() - 18, main.Geometry.width(), 17);
    const QImage normal = d.GrabDrawn(bar);
    QVERIFY2(!normal.isNull(), qPrintable(d.Error()));

    // Help closed with Escape; Folder closed by its Refresh.
    const char *const rounds[][2] = {{"alt+h", "Escape"}, {"alt+o", "r"}};
    for (const auto &[open, close] : rounds) {
        const QString keys = QString::fromLatin1(open) + u' ' + QString::fromLatin1(close);
        QVERIFY2(d.Key(QString::fromLatin1(open)) &&
                     d.WaitFor([&] { return d.OpenMenus() > 0; }, QStringLiteral("the menu of ") + keys),
                 qPrintable(d.Error()));
        QVERIFY2(
            d.WaitFor([&] { return d.Grab(bar) != normal; }, QStringLiteral("the Alt texts after ") + keys),
            qPrintable(d.Error()));
        QVERIFY2(d.Key(QString::fromLatin1(close)) &&
                     d.WaitFor([&] { return d.OpenMenus() == 0; }, QStringLiteral("no menu after ") + keys),
                 qPrintable(d.Error()));
        QVERIFY2(d.WaitFor([&] { return d.Grab(bar) == normal; }, QStringLiteral("F2 to F8 after ") + keys),
                 qPrintable(d.Error()));
    }
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_MenuWindow)
#include "tst_MenuWindow.moc"
