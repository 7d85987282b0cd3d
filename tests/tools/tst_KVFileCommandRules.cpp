// The file commands' rules as tables: the viewer and editor with their arguments, the scratch path of
// an archive entry, the clipboard texts, desktop links and the lookup address.

#include "core/KorvabineStartup.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "tools/filecmds/KVFileCommandRules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Korvabine;

// Each slot checks one rule function against a table of rows; QtTest runs initTestCase before any
// slot, so every row can rely on FProgram and on the scratch folder made there.
class tst_KVFileCommandRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void viewerAndEditor_data();
    void viewerAndEditor();
    void scratchPath_data();
    void scratchPath();
    void clipboardText_data();
    void clipboardText();
    void desktopLinks();
    void lookupAddress_data();
    void lookupAddress();

private:
    // Owns every file made in initTestCase and removes them all when the test object goes away.
    QTemporaryDir FDir;
    QString FProgram; // an existing program path with blanks
};

void tst_KVFileCommandRules::initTestCase()
{
    // Both the folder and the file name hold a blank, so the path can only be found as an existing
    // program if it is not taken apart at blanks.
    FProgram = FDir.filePath(QStringLiteral("My Viewer/view er"));
    KVWriteTestFile(FProgram, "#!/bin/sh\n");
    // The scratch folder for scratchPath; its entry "out" becomes a symbolic link to /etc just
    // below, so a path reached through it lands outside the folder.
    QVERIFY(QDir().mkpath(FDir.filePath(QStringLiteral("scratch"))));
    QCOMPARE(::symlink("/etc", QFile::encodeName(FDir.filePath(QStringLiteral("scratch/out"))).constData()),
             0);
}

void tst_KVFileCommandRules::viewerAndEditor_data()
{
    QTest::addColumn<bool>("Edit");
    // Setting is the program's own configured command; Visual and Editor are the values the VISUAL
    // and EDITOR variables hold in that row.
    QTest::addColumn<QString>("Setting");
    QTest::addColumn<QString>("Visual");
    QTest::addColumn<QString>("Editor");
    // Kind holds a TKVTextViewLaunch value as an int; Program and Arguments are compared only when
    // it is tlProgram.
    QTest::addColumn<int>("Kind");
    QTest::addColumn<QString>("Program");
    QTest::addColumn<QStringList>("Arguments"); // before the file

    const int prog = TKVTextViewLaunch::tlProgram, desk = TKVTextViewLaunch::tlDesktop;
    // Viewing ignores VISUAL and EDITOR: with no setting, both being set still gives the desktop's
    // handler.
    QTest::newRow("view: the desktop's handler") << false << ""
                                                 << "code"
                                                 << "vim" << desk << "" << QStringList();
    QTest::newRow("view: the setting") << false << "gedit"
                                       << ""
                                       << "" << prog << "gedit" << QStringList();
    // The placeholder is swapped for FProgram in viewerAndEditor; the whole setting, blanks
    // included, becomes the program, with no arguments.
    QTest::newRow("view: program path with blanks") << false << "<program>"
                                                    << ""
                                                    << "" << prog << "<program>" << QStringList();
    // Traced through the edit rows, the order is the setting, then VISUAL, then EDITOR, then the
    // desktop's handler.
    QTest::newRow("edit: setting before the variables") << true << "kate -n"
                                                        << "code"
                                                        << "vim" << prog << "kate" << QStringList{"-n"};
    QTest::newRow("edit: VISUAL") << true << ""
                                  << "code -w"
                                  << "vim" << prog << "code" << QStringList{"-w"};
    // A setting of blanks alone counts as none, so EDITOR decides.
    QTest::newRow("edit: EDITOR") << true << "  "
                                  << ""
                                  << "vim" << prog << "vim" << QStringList();
    QTest::newRow("edit: nothing set") << true << ""
                                       << ""
                                       << "" << desk << "" << QStringList();
    // Double quotes hold a program path with blanks together and are dropped from the program
    // name.
    QTest::newRow("edit: quoted program") << true << "\"/opt/My Ed/ed\" --new"
                                          << ""
                                          << "" << prog << "/opt/My Ed/ed" << QStringList{"--new"};
    // The command is split only at blanks: the semicolon stays in the program name "vi;", and "~"
    // and "$(x)" arrive as plain words, neither expanded nor run.
    QTest::newRow("never a shell") << true << ""
                                   << ""
                                   << "vi; rm -rf ~ $(x)" << prog << "vi;"
                                   << QStringList{"rm", "-rf", "~", "$(x)"};
    // The expected program is computed with ReplaceMacroStr, so the row holds wherever
    // $(PROGRAMDIR) points on the machine running it.
    QTest::newRow("macro") << false << "$(PROGRAMDIR)/bin/viewer"
                           << ""
                           << "" << prog << ReplaceMacroStr(QStringLiteral("$(PROGRAMDIR)/bin/viewer"))
                           << QStringList();
}

void tst_KVFileCommandRules::viewerAndEditor()
{
    QFETCH(bool, Edit);
    QFETCH(QString, Setting);
    QFETCH(QString, Visual);
    QFETCH(QString, Editor);
    QFETCH(int, Kind);
    QFETCH(QString, Program);
    QFETCH(QStringList, Arguments);
    Setting.replace(QStringLiteral("<program>"), FProgram);
    Program.replace(QStringLiteral("<program>"), FProgram);
    // Blanks, double quotes, an apostrophe and $HOME in the name show that the file reaches the
    // program unquoted and unexpanded.
    const QString file = QStringLiteral("/home/u/a \"b\" c's $HOME.txt");
    // Gives the row's values for VISUAL and EDITOR and an empty string for every other name, so
    // the variables of the shell running the test cannot change the outcome.
    const auto env = [&](const char *Name) {
        return QByteArray(Name) == "VISUAL" ? Visual : QByteArray(Name) == "EDITOR" ? Editor : QString();
    };
    const TKVTextViewLaunch launch = KVTextViewLaunch(Edit, Setting, file, env);
    QCOMPARE(int(launch.Kind), Kind);
    QCOMPARE(launch.File, file);
    if (Kind != TKVTextViewLaunch::tlProgram) return;
    QCOMPARE(launch.Program, Program);
    // The file is one argument, the last, as it stands.
    QCOMPARE(launch.Arguments, Arguments << file);
    // With an empty file name the same settings launch nothing at all.
    QCOMPARE(KVTextViewLaunch(Edit, Setting, QString(), env).Kind, TKVTextViewLaunch::tlNothing);
}

void tst_KVFileCommandRules::scratchPath_data()
{
    // Entry is a path as stored in an archive; Inside is where it should land, relative to the
    // scratch folder.
    QTest::addColumn<QString>("Entry");
    QTest::addColumn<QString>("Inside"); // empty: refused
    QTest::newRow("plain") << "a.txt"
                           << "a.txt";
    QTest::newRow("folders and blanks") << "dir/a b.txt"
                                        << "dir/a b.txt";
    QTest::newRow("dot parts folded") << "./dir//a.txt"
                                      << "dir/a.txt";
    QTest::newRow("parent") << "../x"
                            << "";
    // "a/../../x" enters a and then climbs two levels, ending one above the scratch folder, so it
    // is refused though it starts inside.
    QTest::newRow("parent inside") << "a/../../x"
                                   << "";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "";
    QTest::newRow("empty") << ""
                           << "";
    // The text stays inside, but "out" is the link to /etc, so the real path leaves the folder and
    // is refused.
    QTest::newRow("through a link out") << "out/passwd"
                                        << "";
}

void tst_KVFileCommandRules::scratchPath()
{
    QFETCH(QString, Entry);
    QFETCH(QString, Inside);
    // The expected path is built from the canonical scratch folder, with every link in the
    // temporary path resolved, and that same folder is passed in.
    const QString scratch = QFileInfo(FDir.filePath(QStringLiteral("scratch"))).canonicalFilePath();
    QCOMPARE(KVScratchPathOf(scratch, Entry), Inside.isEmpty() ? QString() : scratch + "/" + Inside);
    QCOMPARE(KVScratchPathOf(QString(), Entry), QString());
}

void tst_KVFileCommandRules::clipboardText_data()
{
    QTest::addColumn<QStringList>("Paths");
    // Kind picks the text for each path: 0 the full path, 1 the file name, 2 the folder holding
    // it; Shift doubles every backslash.
    QTest::addColumn<int>("Kind");
    QTest::addColumn<bool>("Shift");
    QTest::addColumn<QString>("Text");
    const QStringList three{"/data/a.txt", "/data/b c.txt", "/data/d"};
    QTest::newRow("full paths") << three << 0 << false << "/data/a.txt\n/data/b c.txt\n/data/d";
    QTest::newRow("names") << three << 1 << false << "a.txt\nb c.txt\nd";
    // One line per path even when all three share a folder; repeats are not merged.
    QTest::newRow("folder once per entry") << three << 2 << false << "/data\n/data\n/data";
    // The folder of a file at the root is "/" itself.
    QTest::newRow("root") << QStringList{"/x"} << 2 << false << "/";
    QTest::newRow("shift doubles backslashes") << QStringList{"/a\\b/c\\d"} << 0 << true << "/a\\\\b/c\\\\d";
    // The names are "b\n" and "c\r\n"; joined by a line break they read "b\n\nc\r\n", and only the
    // final "\r\n" is dropped, while the break inside the first name stays.
    QTest::newRow("no line break at the end") << QStringList{"/a/b\n", "/a/c\r\n"} << 1 << false << "b\n\nc";
    QTest::newRow("nothing") << QStringList() << 0 << false << "";
}

void tst_KVFileCommandRules::clipboardText()
{
    QFETCH(QStringList, Paths);
    QFETCH(int, Kind);
    QFETCH(bool, Shift);
    QFETCH(QString, Text);
    QCOMPARE(KVPathsClipboardText(Paths, Kind, Shift), Text);
}

void tst_KVFileCommandRules::desktopLinks()
{
    // Two separate temporary folders, so each link made on the desktop points into another folder.
    QTemporaryDir desktop, files;
    const QString target = files.filePath(QStringLiteral("a b.txt"));
    KVWriteTestFile(target, "x");
    // Gives where a link points, or an empty string for anything that is not a link.
    const auto linkOf = [](const QString &Path) { return QFileInfo(Path).symLinkTarget(); };
    QString made;
    // Returns 0 on success and reports the path it made, named after the target's file name, blank
    // included.
    QCOMPARE(KVCreateDesktopLink(target, desktop.path(), &made), 0u);
    QCOMPARE(made, desktop.filePath(QStringLiteral("a b.txt")));
    QCOMPARE(linkOf(made), target);
    // Made again: the same link, no second one.
    QCOMPARE(KVCreateDesktopLink(target, desktop.path(), &made), 0u);
    // QDir::System is in the filter so links are counted among the entries.
    QCOMPARE(QDir(desktop.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(),
             1);

    // A file of the name is never replaced; a link elsewhere neither.
    const QString other = files.filePath(QStringLiteral("notes.md"));
    // "notes.md" on the desktop is an ordinary file and "notes (2).md" a link to another place, so
    // both names are taken and the new link moves on to "notes (3).md".
    KVWriteTestFile(other, "o");
    KVWriteTestFile(desktop.filePath(QStringLiteral("notes.md")), "mine");
    QCOMPARE(::symlink("/etc/hosts",
                       QFile::encodeName(desktop.filePath(QStringLiteral("notes (2).md"))).constData()),
             0);
    QCOMPARE(KVCreateDesktopLink(other, desktop.path(), &made), 0u);
    QCOMPARE(made, desktop.filePath(QStringLiteral("notes (3).md")));
    QCOMPARE(linkOf(made), other);
    QCOMPARE(KVReadTestFile(desktop.filePath(QStringLiteral("notes.md"))), QByteArray("mine"));
    QCOMPARE(linkOf(desktop.filePath(QStringLiteral("notes (2).md"))), QStringLiteral("/etc/hosts"));

    // A folder is linked the same way as a file.
    QCOMPARE(KVCreateDesktopLink(files.path(), desktop.path(), &made), 0u);
    QCOMPARE(linkOf(made), files.path());
    // A desktop folder that does not exist gives a nonzero result.
    QVERIFY(KVCreateDesktopLink(target, desktop.filePath(QStringLiteral("missing")), &made) != 0);
}

void tst_KVFileCommandRules::lookupAddress_data()
{
    QTest::addColumn<QString>("Page");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QByteArray>("Address"); // empty: no address
    const QString page = QStringLiteral("https://files.example/lookup");
    // The extension keeps its case, and a slash is put between the page's path and "?ext=".
    QTest::newRow("plain") << page << "report.TXT" << QByteArray("https://files.example/lookup/?ext=TXT");
    QTest::newRow("page ending in a slash") << "https://files.example/x/"
                                            << "a.txt" << QByteArray("https://files.example/x/?ext=txt");
    // A query or fragment already on the page is dropped before the extension is added.
    QTest::newRow("page's own query dropped") << "https://files.example/x?ext=exe#top"
                                              << "a.txt" << QByteArray("https://files.example/x/?ext=txt");
    QTest::newRow("last extension") << page << "a.tar.gz"
                                    << QByteArray("https://files.example/lookup/?ext=gz");
    // Characters that mean something in an address are percent-encoded, so "&x=1" adds no query
    // field and "#y" no fragment.
    QTest::newRow("reserved characters")
        << page << "a.c++&x=1#y" << QByteArray("https://files.example/lookup/?ext=c%2B%2B%26x%3D1%23y");
    QTest::newRow("blank and non-ASCII")
        << page << "a.b ä" << QByteArray("https://files.example/lookup/?ext=b%20%C3%A4");
    // The expected address carries the one byte that is not UTF-8 percent-encoded as it stands,
    // not as a replacement character.
    QTest::newRow("bytes that are not UTF-8")
        << page << KVDecodeName(QByteArray("a.\xe9")) << QByteArray("https://files.example/lookup/?ext=%E9");
    QTest::newRow("no extension") << page << "Makefile" << QByteArray();
    // A name whose only dot is its first character has no extension.
    QTest::newRow("dot file") << page << ".bashrc" << QByteArray();
    // Only https pages with a host give an address; empty, plain http, file and hostless pages
    // give none.
    QTest::newRow("no page set") << QString() << "a.txt" << QByteArray();
    QTest::newRow("plain http") << "http://files.example/"
                                << "a.txt" << QByteArray();
    QTest::newRow("a local file") << "file:///etc/"
                                  << "a.txt" << QByteArray();
    QTest::newRow("no host") << "https:///lookup"
                             << "a.txt" << QByteArray();
}

void tst_KVFileCommandRules::lookupAddress()
{
    QFETCH(QString, Page);
    QFETCH(QString, Name);
    QFETCH(QByteArray, Address);
    const QUrl url = KVFileInfoUrl(Page, Name);
    if (Address.isEmpty()) {
        // For rows without an address, either an invalid or an empty URL passes.
        QVERIFY(!url.isValid() || url.isEmpty());
        return;
    }
    QVERIFY(url.isValid());
    // Compared in encoded form, so the exact percent-encoding is checked, not only the decoded
    // text.
    QCOMPARE(url.toEncoded(), Address);
}

QTEST_GUILESS_MAIN(tst_KVFileCommandRules)
#include "tst_KVFileCommandRules.moc"
