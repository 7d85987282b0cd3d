// Programs the window starts for the user, in the real window: one that cannot be started is told
// once, in a box that has the keyboard and that Return closes, and nothing runs in its place.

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

QTEST_MAIN(tst_LaunchWindow)
#include "tst_LaunchWindow.moc"
