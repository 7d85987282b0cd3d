// Windows the program opens, in the real window: each has the keyboard focus when it appears, so
// that what the user types next reaches it, and Escape closes it and gives the focus back.

#include "support/KVDesktop.h"

#include <QtTest>

class tst_FocusWindow : public QObject
{
    Q_OBJECT
private slots:
    void shortcutOverviewTakesTypedText();
    void windowsOpenWithFocus();
};

void tst_FocusWindow::shortcutOverviewTakesTypedText()
{
    TKVDesktop d;
    QVERIFY2(d.Start() && d.ParkPointer() && d.StartProgram({d.Home()}), qPrintable(d.Error()));
    TKVDesktop::TWindow overview;
    QVERIFY2(d.Key(QStringLiteral("F12")) && d.WaitWindow(QStringLiteral("^Shortcut Keys$"), &overview),
             qPrintable(d.Error()));
    // Typed text narrows the list: the window's picture changes.
    const QImage all = d.GrabStill(overview.Geometry);
    QVERIFY2(d.Type(QStringLiteral("folder tree")), qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return d.Grab(overview.Geometry) != all; }, QStringLiteral("the list narrowed")),
             qPrintable(d.Error()));
    // Escape closes it, and the main window is left as it was, not minimised.
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^Shortcut Keys$")),
             qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return d.FocusedWindow().Id == d.MainWindow().Id; },
                       QStringLiteral("the focus back")),
             qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

void tst_FocusWindow::windowsOpenWithFocus()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(QDir().mkpath(left + QStringLiteral("/sub")));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/file.txt"), QByteArray(5, 'x')));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/part.001"), QByteArray(3000, 'x')));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/part.002"), QByteArray(100, 'x')));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));

    // The window, the keys that open it with the cursor on "file.txt" ("part.001" for joining), and
    // its title. Keys that go through menus wait for each menu as a person does.
    struct TRow
    {
        const char *Keys;
        const char *Title;
        bool ThroughMenus = false;
    };
    // clang-format off
    const TRow rows[] = {
        {"F12",                   "^Shortcut Keys$"},
        {"ctrl+F12",              "^Preferences$"},
        {"F11 Up Return",         "^Organize Favorites$"},
        {"shift+alt+r",           "^Advanced Rename$"},
        {"ctrl+alt+l",            "^Split File$"},
        {"Down ctrl+alt+j",       "^Join Files$"},
        {"alt+t r",               "^Compare Folders$", true},
        {"alt+f h s",             "^SHA1$", true},
        {"ctrl+z",                "^Change Attributes$"},
        {"alt+t z",               "^Save File List$", true},
        {"alt+t x",               "^Disk Clean-Up$", true},
        {"Menu w",                "^Open With$", true},
        {"alt+r",                 "^Rename$"},
        {"alt+k",                 "^New Folder$"},
        {"F10",                   "^Folder Tree$"},
        {"alt+n q",               "^FTP Quick Connection$", true},
        {"alt+n c z",             "^FTP Site Manager$", true},
    };
    // clang-format on
    for (const TRow &row : rows) {
        const QString title = QString::fromLatin1(row.Title);
        QVERIFY2(d.Key(QStringLiteral("Home Down Down")), qPrintable(d.Error()));
        const QString keys = QString::fromLatin1(row.Keys);
        QVERIFY2((row.ThroughMenus ? d.MenuKeys(keys) : d.Key(keys)) && d.WaitWindow(title),
                 qPrintable(title + u'\n' + d.Error()));
        QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(title), qPrintable(title + u'\n' + d.Error()));
        QVERIFY2(d.WaitFor([&] { return d.FocusedWindow().Id == d.MainWindow().Id; },
                           QStringLiteral("the focus back after ") + title),
                 qPrintable(d.Error()));
        // As a person does: the next key once the window has settled with the focus back.
        QVERIFY2(!d.GrabStill(d.MainWindow().Geometry).isNull(), qPrintable(d.Error()));
    }
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_FocusWindow)
#include "tst_FocusWindow.moc"
