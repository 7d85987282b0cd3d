#include "shell/KVDesktopApps.h"
#include "support/KVTestWait.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
TKVXdgDirs appFixtureDirs(const QStringList &Desktops = {})
{
    const QString Root = QStringLiteral(KV_TEST_DATA "/xdg");
    TKVXdgDirs Dirs;
    Dirs.ConfigHome = Root + "/config";
    Dirs.ConfigDirs = {Root + "/no-such-folder"};
    Dirs.DataHome = Root + "/home";
    Dirs.DataDirs = {Root + "/sys"};
    Dirs.Desktops = Desktops;
    return Dirs;
}

QStringList ids(const QList<TKVDesktopEntry> &Entries)
{
    QStringList r;
    for (const TKVDesktopEntry &e : Entries)
        r << e.Id;
    return r;
}

TKVDesktopEntry entry(const QString &Exec)
{
    TKVDesktopEntry e;
    e.Exec = Exec;
    e.Name = "App";
    e.Icon = "app-icon";
    e.FileName = "/apps/app.desktop";
    return e;
}
} // namespace

class tst_KVDesktopApps : public QObject
{
    Q_OBJECT
private slots:
    void associations_data();
    void associations();
    void filesAndFolders();
    void localisedName();
    void splitExec_data();
    void splitExec();
    void expandExec_data();
    void expandExec();
    void launchPassesNamesAsArguments();
    void terminalEntryNeedsATerminal();
    void openDocumentTakesFirstThatStarts();
    void onlyRegularFilesWithinTheLimitAreRead_data();
    void onlyRegularFilesWithinTheLimitAreRead();
};

void tst_KVDesktopApps::associations_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QStringList>("desktops");
    QTest::addColumn<QStringList>("expected");
    // Default first (a missing default is skipped), then added associations, then entries by
    // folder; removed, hidden, unstartable and shadowed entries never show.
    QTest::newRow("text") << "text/plain" << QStringList{}
                          << QStringList{"viewer.desktop",      "extra.desktop",      "editor.desktop",
                                         "vendor-tool.desktop", "sysdefault.desktop", "generic.desktop"};
    QTest::newRow("png") << "image/png" << QStringList{}
                         << QStringList{"viewer.desktop", "painter.desktop", "generic.desktop"};
    QTest::newRow("png on the test desktop")
        << "image/png" << QStringList{"testde"}
        << QStringList{"painter.desktop", "viewer.desktop", "generic.desktop"};
    QTest::newRow("C source inherits text")
        << "text/x-csrc" << QStringList{}
        << QStringList{"viewer.desktop",      "extra.desktop",      "editor.desktop",
                       "vendor-tool.desktop", "sysdefault.desktop", "generic.desktop"};
    QTest::newRow("folder") << "inode/directory" << QStringList{} << QStringList{"folders.desktop"};
}

void tst_KVDesktopApps::associations()
{
    QFETCH(QString, mimeType);
    QFETCH(QStringList, desktops);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(KVApplicationsForMimeType(mimeType, appFixtureDirs(desktops))), expected);
}

void tst_KVDesktopApps::filesAndFolders()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    for (const char *n : {"a.txt", "b.png"}) {
        QFile f(Dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const TKVXdgDirs Dirs = appFixtureDirs();
    // Several files: only the applications that open every one of them.
    QCOMPARE(ids(KVApplicationsForFiles({Dir.filePath("a.txt"), Dir.filePath("b.png")}, Dirs)),
             (QStringList{"viewer.desktop", "generic.desktop"}));
    QCOMPARE(ids(KVApplicationsForFiles({Dir.path()}, Dirs)), QStringList{"folders.desktop"});
    QVERIFY(KVApplicationsForFiles({}, Dirs).isEmpty());
}

void tst_KVDesktopApps::localisedName()
{
    const QString File = QStringLiteral(KV_TEST_DATA "/xdg/home/applications/editor.desktop");
    TKVDesktopEntry e;
    QLocale::setDefault(QLocale("de_DE"));
    QVERIFY(KVReadDesktopEntry(File, e));
    QCOMPARE(e.Name, QString("Bearbeiter"));
    QLocale::setDefault(QLocale("fr_FR"));
    QVERIFY(KVReadDesktopEntry(File, e));
    QCOMPARE(e.Name, QString("Editor"));
    QLocale::setDefault(QLocale::c());
    QCOMPARE(e.MimeTypes, QStringList{"text/plain"});
    QVERIFY(e.IsUsable());
}

void tst_KVDesktopApps::splitExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << "prog -a %f" << true << QStringList{"prog", "-a", "%f"};
    QTest::newRow("quoted blank") << "\"/opt/My App/run\" %U" << true << QStringList{"/opt/My App/run", "%U"};
    QTest::newRow("escapes in quotes") << R"(sh "a\"b\\c\$d")" << true << QStringList{"sh", "a\"b\\c$d"};
    QTest::newRow("several blanks") << "  prog\t  x  " << true << QStringList{"prog", "x"};
    QTest::newRow("empty quoted argument") << "prog \"\"" << true << QStringList{"prog", ""};
    QTest::newRow("open quote") << "prog \"x" << false << QStringList{};
}

void tst_KVDesktopApps::splitExec()
{
    QFETCH(QString, exec);
    QFETCH(bool, ok);
    QFETCH(QStringList, args);
    QStringList Out;
    QCOMPARE(KVSplitExec(exec, Out), ok);
    if (ok) QCOMPARE(Out, args);
}

void tst_KVDesktopApps::expandExec_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<QStringList>>("lines");
    const QStringList Two{"/d/a b.txt", "/d/100%#.txt"};
    QTest::newRow("%F takes the list")
        << "edit %F" << Two << QList<QStringList>{{"edit", "/d/a b.txt", "/d/100%#.txt"}};
    QTest::newRow("%f one start per file")
        << "edit --new %f" << Two
        << QList<QStringList>{{"edit", "--new", "/d/a b.txt"}, {"edit", "--new", "/d/100%#.txt"}};
    QTest::newRow("%U as file URLs") << "view %U" << Two
                                     << QList<QStringList>{
                                            {"view", "file:///d/a%20b.txt", "file:///d/100%25%23.txt"}};
    // A field code inside a larger or a quoted argument: the entry is not run at all.
    QTest::newRow("%u inside an argument") << "view --url=%u" << QStringList{"/d/x"} << QList<QStringList>{};
    QTest::newRow("%f inside a shell's text")
        << "sh -c \"cat %f\"" << QStringList{"/d/notes;touch ran;.txt"} << QList<QStringList>{};
    QTest::newRow("%f quoted alone") << "edit \"%f\"" << QStringList{"/d/x"} << QList<QStringList>{};
    QTest::newRow("%c inside an argument") << "prog --title=%c" << QStringList{} << QList<QStringList>{};
    QTest::newRow("percent sign in a quoted argument")
        << "prog \"100%%\" %f" << QStringList{"/d/x"} << QList<QStringList>{{"prog", "100%", "/d/x"}};
    // "%%" is a percent sign: what follows it is text, and the entry names no file code.
    QTest::newRow("literal %f") << "app %%f" << Two
                                << QList<QStringList>{{"app", "%f", "/d/a b.txt"},
                                                      {"app", "%f", "/d/100%#.txt"}};
    QTest::newRow("literal %F and %U in longer arguments")
        << "app --a=%%F --b=%%U" << QStringList{"/d/x"}
        << QList<QStringList>{{"app", "--a=%F", "--b=%U", "/d/x"}};
    QTest::newRow("literal %u beside %U")
        << "app %%u %U" << QStringList{"/d/x"} << QList<QStringList>{{"app", "%u", "file:///d/x"}};
    QTest::newRow("lone percent sign at the end")
        << "app 5%" << QStringList{"/d/x"} << QList<QStringList>{{"app", "5%", "/d/x"}};
    QTest::newRow("no file code: appended")
        << "prog" << Two << QList<QStringList>{{"prog", "/d/a b.txt"}, {"prog", "/d/100%#.txt"}};
    QTest::newRow("no files: codes vanish")
        << "prog %f --x %U" << QStringList{} << QList<QStringList>{{"prog", "--x"}};
    QTest::newRow("icon, name, entry, percent")
        << "prog %i %c %k 50%%" << QStringList{}
        << QList<QStringList>{{"prog", "--icon", "app-icon", "App", "/apps/app.desktop", "50%"}};
    QTest::newRow("deprecated codes dropped")
        << "prog %d %m %F" << QStringList{"/d/x"} << QList<QStringList>{{"prog", "/d/x"}};
    QTest::newRow("shell text in a name stays one argument")
        << "prog %F" << QStringList{"/d/$(touch x); rm -rf ~"}
        << QList<QStringList>{{"prog", "/d/$(touch x); rm -rf ~"}};
    QTest::newRow("malformed") << "prog \"%F" << Two << QList<QStringList>{};
}

void tst_KVDesktopApps::expandExec()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, files);
    QFETCH(QList<QStringList>, lines);
    QCOMPARE(KVExpandExec(entry(exec), files), lines);
}

void tst_KVDesktopApps::launchPassesNamesAsArguments()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Script = Dir.filePath("record");
    {
        QFile f(Script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" "
                "\"$0.out\"\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QString Odd = Dir.filePath("$(touch pwned); x y");
    TKVDesktopEntry e = entry("\"" + Script + "\" --open %F");
    QVERIFY(KVLaunchDesktopEntry(e, {Odd, Dir.filePath("b")}));
    KV_TRY_VERIFY(QFile::exists(Script + ".out"));
    QFile f(Script + ".out");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), "--open|" + Odd + "|" + Dir.filePath("b") + "|");
    QVERIFY(!QFile::exists(Dir.filePath("pwned")));

    TKVDesktopEntry Missing = entry("/nonexistent/program %f");
    QVERIFY(!KVLaunchDesktopEntry(Missing, {Odd}));
    // A name pasted into a shell's text would run as a command: such an entry starts nothing.
    const QString Note = Dir.filePath("notes;touch ran;.txt");
    TKVDesktopEntry Shell = entry("sh -c \"cat %f\"");
    QVERIFY(!KVLaunchDesktopEntry(Shell, {Note}));
}

// A terminal program runs inside the terminal emulator; when none is found it is not started, and
// the caller hears of it.
void tst_KVDesktopApps::terminalEntryNeedsATerminal()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const auto script = [&Dir](const QString &Name) {
        QFile f(Dir.filePath(Name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" "
                "\"$0.out\"\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    script("tool");
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
    qputenv("PATH", QFile::encodeName(Dir.filePath("bin")));
    TKVDesktopEntry e = entry(Dir.filePath("tool") + " %f");
    e.Terminal = true;

    QVERIFY(!KVLaunchDesktopEntry(e, {Dir.filePath("a")}));

    QVERIFY(QDir().mkpath(Dir.filePath("bin")));
    script("bin/x-terminal-emulator");
    // Ours comes first; the rest of the search path serves the script's own tools.
    qputenv("PATH", QFile::encodeName(Dir.filePath("bin")) + ':' + oldPath);
    QVERIFY(KVLaunchDesktopEntry(e, {Dir.filePath("a")}));
    KV_TRY_VERIFY(QFile::exists(Dir.filePath("bin/x-terminal-emulator.out")));
    QFile f(Dir.filePath("bin/x-terminal-emulator.out"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), "-e|" + Dir.filePath("tool") + "|" + Dir.filePath("a") + "|");
}

// A document opens with the default application for its type; one that cannot start here (it
// needs a terminal the desktop lacks) gives way to the next, and with none left the caller hears
// that nothing opened it.
void tst_KVDesktopApps::openDocumentTakesFirstThatStarts()
{
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const auto write = [&Dir](const QString &Name, const QByteArray &Text, bool Program = false) {
        QVERIFY(QDir().mkpath(QFileInfo(Dir.filePath(Name)).path()));
        QFile f(Dir.filePath(Name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Text);
        if (Program)
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    write("tool", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.out\"\n", true);
    const QByteArray tool = QFile::encodeName(Dir.filePath("tool"));
    write("data/applications/interm.desktop", "[Desktop Entry]\nType=Application\nName=In Terminal\nExec=" +
                                                  tool + " %f\nTerminal=true\nMimeType=application/pdf;\n");
    write("data/applications/reader.desktop", "[Desktop Entry]\nType=Application\nName=Reader\nExec=" + tool +
                                                  " %f\nMimeType=application/pdf;\n");
    write("config/mimeapps.list", "[Default Applications]\napplication/pdf=interm.desktop\n");
    write("report.pdf", "%PDF-1.4\n");
    write("data.kvq", QByteArray("\x01\x02\x03\xff", 4));
    TKVXdgDirs Dirs;
    Dirs.ConfigHome = Dir.filePath("config");
    Dirs.DataHome = Dir.filePath("data");
    // A search path with the script's one tool and no terminal.
    QVERIFY(QDir().mkpath(Dir.filePath("bin")));
    QVERIFY(QFile::link(QStandardPaths::findExecutable("mv"), Dir.filePath("bin/mv")));
    const QByteArray oldPath = qgetenv("PATH");
    const auto restore = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
    qputenv("PATH", QFile::encodeName(Dir.filePath("bin")));

    QVERIFY(KVOpenDocument(Dir.filePath("report.pdf"), Dirs));
    KV_TRY_VERIFY(QFile::exists(Dir.filePath("tool.out")));
    QFile f(Dir.filePath("tool.out"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), Dir.filePath("report.pdf"));

    QVERIFY(QFile::remove(Dir.filePath("data/applications/reader.desktop")));
    QVERIFY(!KVOpenDocument(Dir.filePath("report.pdf"), Dirs));
    QVERIFY(!KVOpenDocument(Dir.filePath("data.kvq"), Dirs));
    QCOMPARE(KVNoApplicationText("report.pdf"),
             QString("No application could be started to open report.pdf."));
}

void tst_KVDesktopApps::onlyRegularFilesWithinTheLimitAreRead_data()
{
    QTest::addColumn<QString>("odd"); // what stands in a file's place
    QTest::addColumn<QString>("at");
    QTest::newRow("the user's mimeapps.list a pipe") << "pipe"
                                                     << "config/home/mimeapps.list";
    QTest::newRow("a desktop entry linked to a pipe") << "link to a pipe"
                                                      << "data/applications/piped.desktop";
    QTest::newRow("an oversized desktop entry") << "oversized"
                                                << "data/applications/big.desktop";
}

// Association and desktop entry files are read only when they are regular files within the size
// limit: a pipe in their place neither stalls the lookup (it runs on the window's thread) nor
// counts, and neither does an oversized entry.
void tst_KVDesktopApps::onlyRegularFilesWithinTheLimitAreRead()
{
    QFETCH(QString, odd);
    QFETCH(QString, at);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const auto write = [&Dir](const QString &Name, const QByteArray &Text) {
        QVERIFY(QDir().mkpath(QFileInfo(Dir.filePath(Name)).path()));
        QFile f(Dir.filePath(Name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(Text), Text.size());
    };
    const QByteArray app = "[Desktop Entry]\nType=Application\nName=App\nExec=" +
                           QFile::encodeName(QStandardPaths::findExecutable("true")) +
                           " %f\nMimeType=application/pdf;\n";
    write("data/applications/reader.desktop", app);
    write("config/xdg/mimeapps.list", "[Added Associations]\napplication/pdf=reader.desktop;\n");
    write("report.pdf", "%PDF-1.4\n");
    QVERIFY(QDir().mkpath(Dir.filePath("config/home")));
    const QString pipe = Dir.filePath(odd == "pipe" ? at : "pipe");
    if (odd == "oversized")
        write(at, app + QByteArray(int(KVMaxAssociationFileSize), '#'));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    if (odd == "link to a pipe") QVERIFY(QFile::link(pipe, Dir.filePath(at)));

    TKVXdgDirs Dirs;
    Dirs.ConfigHome = Dir.filePath("config/home");
    Dirs.ConfigDirs = {Dir.filePath("config/xdg")};
    Dirs.DataHome = Dir.filePath("data");
    std::atomic<bool> done = false;
    QList<TKVDesktopEntry> found;
    std::thread lookup([&] {
        found = KVApplicationsForFiles({Dir.filePath("report.pdf")}, Dirs);
        done = true;
    });
    // A reader waiting for a pipe's writer never ends by itself: only the hang guard ends this.
    const bool ended = KVWaitWhileProgress([&] { return done.load(); });
    // Such a reader is let go (a writer comes and goes) so that the thread ends.
    KVWaitWhileProgress([&] {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return done.load();
    });
    lookup.join();
    QVERIFY(ended);
    QCOMPARE(ids(found), QStringList{"reader.desktop"});
}

QTEST_MAIN(tst_KVDesktopApps)
#include "tst_KVDesktopApps.moc"
