// Programs the window starts for the user, in the real window: one that cannot be started is told
// once, in a box that has the keyboard and that Return closes, and nothing runs in its place; so is
// a file that no application opens, on every road that opens one.

#include "support/KVDesktop.h"

#include <QtTest>

namespace {

// The search path without Program: a folder that holds it is replaced by Stand, a folder of links to
// everything else such folders hold.
QString PathWithout(const QString &Program, const QString &Stand)
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        if (!QFileInfo::exists(folder + u'/' + Program)) {
            folders << folder;
            continue;
        }
        if (!folders.contains(Stand)) folders << Stand;
        QDir().mkpath(Stand);
        for (const QFileInfo &f :
             QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (f.fileName() != Program) QFile::link(f.absoluteFilePath(), Stand + u'/' + f.fileName());
    }
    return folders.join(u':');
}

} // namespace

class tst_LaunchWindow : public QObject
{
    Q_OBJECT
private slots:
    void viewerThatCannotStartIsTold();
    void terminalEntryWithoutTerminalIsTold();
    void fileWithoutApplicationIsTold();
};

void tst_LaunchWindow::viewerThatCannotStartIsTold()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/readme.txt"), "x"));
    QVERIFY2(d.WriteSettings(QStringLiteral("[ExtProg]\ntextviewer=%1/no/such/viewer\n").arg(d.Home())),
             qPrintable(d.Error()));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();

    // F3 on the file (the cursor starts on ".."): the program's message box.
    TKVDesktop::TWindow box;
    QVERIFY2(d.Key(QStringLiteral("Down F3")) && d.WaitWindow(QStringLiteral("^Korvabine$"), &box),
             qPrintable(d.Error()));
    QVERIFY(box.Id != main.Id);
    QVERIFY2(d.Key(QStringLiteral("Return")) && d.WaitGone(QStringLiteral("^Korvabine$")),
             qPrintable(d.Error()));
    // Told once: the next key is the main window's again (F7's New Folder box comes up).
    QVERIFY2(d.Key(QStringLiteral("F7")) && d.WaitWindow(QStringLiteral("^New Folder$")),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^New Folder$")),
             qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

void tst_LaunchWindow::terminalEntryWithoutTerminalIsTold()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/notes.txt"), "x"));
    // An application that must run in a terminal, the default for text files. Started, it leaves a
    // mark.
    const QString mark = d.Home() + QStringLiteral("/started");
    const QString tool = d.Home() + QStringLiteral("/termtool");
    QVERIFY(TKVDesktop::MakeFile(tool, "#!/bin/sh\n: > '" + QFile::encodeName(mark) + "'\n", true));
    QVERIFY(TKVDesktop::MakeFile(d.Home() + QStringLiteral("/.local/share/applications/termtool.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Term Tool\nExec=" +
                                     QFile::encodeName(tool) + " %f\nTerminal=true\nMimeType=text/plain;\n"));
    QVERIFY(TKVDesktop::MakeFile(d.Home() + QStringLiteral("/.config/mimeapps.list"),
                                 "[Default Applications]\ntext/plain=termtool.desktop\n"));
    d.SetEnvironment(QStringLiteral("PATH"),
                     PathWithout(QStringLiteral("x-terminal-emulator"), d.Home() + QStringLiteral("/bin")));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));

    // Open With from the file's context menu; Return starts the chosen application.
    QVERIFY2(d.Key(QStringLiteral("Down Menu w")) && d.WaitWindow(QStringLiteral("^Open With$")),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Return")) && d.WaitWindow(QStringLiteral("^Korvabine$")),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Return")) && d.WaitGone(QStringLiteral("^Korvabine$")),
             qPrintable(d.Error()));
    // Told once: the keyboard is back in Open With, which stays for another choice.
    QVERIFY2(d.WaitWindow(QStringLiteral("^Open With$")), qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(QStringLiteral("^Open With$")),
             qPrintable(d.Error()));
    QVERIFY2(!QFileInfo::exists(mark), "the application ran without a terminal");
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

// Enter, File > Open/Execute, a double click, the file menu's Open and Open All Selected on files
// that nothing opens here (a PDF without a viewer, a file of no known type, a text whose only
// application needs a terminal that is not installed) each tell it in the program's box. Once a
// viewer is set for PDF files, Enter opens the file with it and tells nothing.
void tst_LaunchWindow::fileWithoutApplicationIsTold()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/data.kvq"), QByteArray("\x01\x02\xfe\xff", 4)));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/notes.txt"), "x"));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/report.pdf"), "%PDF-1.4\n"));
    // The system's applications stay out: its data folders give the type database alone.
    const QString mime = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                                QStandardPaths::LocateDirectory);
    QVERIFY(!mime.isEmpty());
    QVERIFY(QDir().mkpath(d.Home() + QStringLiteral("/sys")));
    QVERIFY(QFile::link(mime, d.Home() + QStringLiteral("/sys/mime")));
    d.SetEnvironment(QStringLiteral("XDG_DATA_DIRS"), d.Home() + QStringLiteral("/sys"));
    const QString mark = d.Home() + QStringLiteral("/opened");
    const QString tool = d.Home() + QStringLiteral("/tool");
    QVERIFY(TKVDesktop::MakeNotingProgram(tool, mark));
    const QString applications = d.Home() + QStringLiteral("/.local/share/applications/");
    QVERIFY(TKVDesktop::MakeFile(applications + QStringLiteral("termtool.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Term Tool\nExec=" +
                                     QFile::encodeName(tool) + " %f\nTerminal=true\nMimeType=text/plain;\n"));
    d.SetEnvironment(QStringLiteral("PATH"),
                     PathWithout(QStringLiteral("x-terminal-emulator"), d.Home() + QStringLiteral("/bin")));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();
    const auto told = [&](const QString &Road) {
        TKVDesktop::TWindow box;
        if (!d.WaitWindow(QStringLiteral("^Korvabine$"), &box) || box.Id == main.Id)
            return Road + QStringLiteral(": no box\n") + d.Error();
        if (!d.Key(QStringLiteral("Return")) || !d.WaitGone(QStringLiteral("^Korvabine$")) ||
            !d.WaitFor([&] { return d.FocusedWindow().Id == main.Id; }, QStringLiteral("the focus back")))
            return Road + u'\n' + d.Error();
        return QString();
    };

    // The list: "..", data.kvq, notes.txt, report.pdf.
    QVERIFY2(d.Key(QStringLiteral("Home Down Down Down Return")), qPrintable(d.Error()));
    QString fault = told(QStringLiteral("Enter on report.pdf"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY2(d.Key(QStringLiteral("Home Down Down")) && d.MenuKeys(QStringLiteral("alt+f q")),
             qPrintable(d.Error()));
    fault = told(QStringLiteral("Open/Execute on notes.txt"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // A double click on data.kvq: its row is the upper half of what changes as the cursor steps
    // from it to the next and back, each time.
    QVERIFY2(d.Key(QStringLiteral("Home Down")), qPrintable(d.Error()));
    const QList<QPair<int, int>> bands =
        d.StepBands(main.Geometry, QStringLiteral("Down"), QStringLiteral("Up"));
    const int top = bands.isEmpty() ? -1 : bands.first().first,
              bottom = bands.isEmpty() ? -1 : bands.first().second;
    QVERIFY2(top >= 0 && bottom - top >= 8, "no cursor rows found");
    QVERIFY2(d.DoubleClick(main, QPoint(main.Geometry.width() / 8, top + (bottom - top) / 4)),
             qPrintable(d.Error()));
    fault = told(QStringLiteral("double click on data.kvq"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The file menu's Open: Explorer Menu in the context menu, then its first item.
    QVERIFY2(d.ParkPointer() && d.Key(QStringLiteral("Home Down Down Down Menu")) &&
                 d.WaitFor([&] { return d.OpenMenus() == 1; }, QStringLiteral("the context menu")),
             qPrintable(d.Error()));
    const quint32 context = d.Menus().first().Id;
    QVERIFY2(d.Key(QStringLiteral("e")) &&
                 d.WaitFor([&] { return d.OpenMenus() == 1 && d.Menus().first().Id != context; },
                           QStringLiteral("the file menu")),
             qPrintable(d.Error()));
    QVERIFY2(d.Key(QStringLiteral("Down Return")), qPrintable(d.Error()));
    fault = told(QStringLiteral("Open in the file menu of report.pdf"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Open All Selected on two of them: told once.
    QVERIFY2(d.Key(QStringLiteral("Home Down space Down Down space")) &&
                 d.MenuKeys(QStringLiteral("alt+f l")),
             qPrintable(d.Error()));
    fault = told(QStringLiteral("Open All Selected"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(!QFileInfo::exists(mark));

    // With a viewer for PDF files, Enter opens the file in it and tells nothing.
    QVERIFY(TKVDesktop::MakeFile(applications + QStringLiteral("pdfview.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=PDF View\nExec=" +
                                     QFile::encodeName(tool) + " %f\nMimeType=application/pdf;\n"));
    QVERIFY2(d.Key(QStringLiteral("Home Down Down Down Return")) && d.WaitFile(mark), qPrintable(d.Error()));
    QFile opened(mark);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll().trimmed(), QFile::encodeName(left + QStringLiteral("/report.pdf")));
    for (const TKVDesktop::TWindow &w : d.Windows())
        QVERIFY2(w.Id == main.Id, qPrintable(QStringLiteral("a window besides the main one: ") + w.Title));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_LaunchWindow)
#include "tst_LaunchWindow.moc"
