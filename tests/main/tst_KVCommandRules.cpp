/*
 * Checks the pure command rules: parsing a command text into an internal command or a program,
 * joining and splitting arguments, expanding macros against two panes, taking out parameter
 * prompts, the function bar's texts and commands, routing what is typed on the command line, and
 * reading the start arguments. Each rule is handed its inputs directly: pane state from twoPanes,
 * an exists lambda instead of the file system, "/cwd" as the current folder and a fixed alias
 * history, so results depend on no machine state. helpPrintsTheForms alone starts the built
 * program, to check that help is printed without a display.
 */
#include "main/KVCommandRules.h"
#include "support/KVTestWait.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

using namespace Korvabine;

namespace {
// Two panes: three selected files on the left, nothing selected on the right.
TKVMacroPanes twoPanes()
{
    // The selected names hold a blank, the macro text "$(NAME)" and the characters ",!", so the
    // tests can check that expansion keeps each name whole and never expands text it has put in.
    TKVMacroPane left;
    left.Path = QStringLiteral("/home/u/docs");
    left.Root = QStringLiteral("/home");
    left.Selected = {QStringLiteral("/home/u/docs/a b.txt"), QStringLiteral("/home/u/docs/$(NAME).doc"),
                     QStringLiteral("/home/u/docs/a,!b.txt")};
    left.FocusedPath = QStringLiteral("/home/u/docs/report.final.pdf");
    left.FocusedFileName = QStringLiteral("report.final.pdf");
    left.FocusedName = QStringLiteral("report.final");
    left.FocusedExtension = QStringLiteral("pdf");
    // The right pane has nothing selected and no extension, and its path and root are both "/".
    TKVMacroPane right;
    right.Path = QStringLiteral("/");
    right.Root = QStringLiteral("/");
    right.FocusedPath = QStringLiteral("/etc");
    right.FocusedFileName = QStringLiteral("etc");
    right.FocusedName = QStringLiteral("etc");
    // Index 0 is the left pane and index 1 the right; the tests reach them through -> and reset,
    // so a pane can be taken away.
    return {left, right};
}
} // namespace

class tst_KVCommandRules : public QObject
{
    Q_OBJECT
private slots:
    void commandText_data();
    void commandText();
    void argsRoundTrip_data();
    void argsRoundTrip();
    void macros_data();
    void macros();
    void paramPrompt();
    void funcBar();
    void commandLine_data();
    void commandLine();
    void startArguments_data();
    void startArguments();
    void helpPrintsTheForms();
};

void tst_KVCommandRules::commandText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("first");  // name or program
    QTest::addColumn<QString>("second"); // argument or parameters

    using C = TKVCommandText;
    // An empty text is nothing even with the internal flag set; with the flag, a text without "#"
    // is read as an internal command name, and without it a bare name is a program.
    QTest::newRow("empty") << "" << true << int(C::ckNothing) << ""
                           << "";
    QTest::newRow("hash with argument")
        << "#Refresh:$(PROGRAMDIR)" << false << int(C::ckInternal) << "Refresh"
        << "$(PROGRAMDIR)";
    QTest::newRow("bare name is a program") << "Refresh" << false << int(C::ckProgram) << "Refresh"
                                            << "";
    QTest::newRow("star from a key") << "*" << false << int(C::ckNothing) << ""
                                     << "";
    QTest::newRow("star as internal") << "*" << true << int(C::ckInternal) << "*"
                                      << "";
    // Inside quotes the blanks belong to the program, and the blanks after it are dropped; the
    // parameters keep their own quotes, as "-x \"a b\"".
    QTest::newRow("quoted program") << "\"/opt/my tool/run\"  -x \"a b\"" << false << int(C::ckProgram)
                                    << "/opt/my tool/run"
                                    << "-x \"a b\"";
    QTest::newRow("internal flag with hash") << "#CopyTo" << true << int(C::ckInternal) << "CopyTo"
                                             << "";
    // What the function-key editor stores for a program whose path holds a quote runs that program.
    QTest::newRow("quote in the program")
        << "\"/tmp/a\"\"b/tool\" -x" << false << int(C::ckProgram) << "/tmp/a\"b/tool"
        << "-x";
}

void tst_KVCommandRules::commandText()
{
    QFETCH(QString, text);
    QFETCH(bool, internal);
    QFETCH(int, kind);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const TKVCommandText c = KVParseCommandText(text, internal);
    QCOMPARE(int(c.Kind), kind);
    // Only the fields of the parsed kind are compared; for ckNothing the kind alone is checked.
    if (kind == TKVCommandText::ckInternal) {
        QCOMPARE(c.Name, first);
        QCOMPARE(c.Argument, second);
    } else if (kind == TKVCommandText::ckProgram) {
        QCOMPARE(c.Program, first);
        QCOMPARE(c.Parameters, second);
    }
}

void tst_KVCommandRules::argsRoundTrip_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("plain") << QStringList{"-a", "b"};
    QTest::newRow("blanks and quotes") << QStringList{"a b", "say \"hi\"", "", "x"};
    QTest::newRow("line break") << QStringList{"one\ntwo"};
}

void tst_KVCommandRules::argsRoundTrip()
{
    QFETCH(QStringList, args);
    // Splitting the joined text must give back exactly the list, so an empty argument, blanks,
    // quotes and a line break each have to survive the round trip.
    QCOMPARE(KVSplitArgs(KVJoinArgs(args)), args);
}

void tst_KVCommandRules::macros_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<int>("active");
    QTest::addColumn<QStringList>("expected");

    // active is the index of the pane the command runs from, 0 for the left one.
    const QStringList sel = twoPanes()[0]->Selected;
    // "!..!" gives one argument for each selected file, so "-o !..!" turns into four arguments.
    QTest::newRow("selection is one argument per file") << "-o !..!" << 0 << (QStringList{"-o"} + sel);
    QTest::newRow("long form, any case") << "$(selected)" << 0 << sel;
    QTest::newRow("nothing selected gives the focused entry") << "$(SELECTED)" << 1 << QStringList{"/etc"};
    // Inside a longer argument the selection is joined with blanks into that one argument.
    QTest::newRow("embedded selection joins with blanks")
        << "--files=$(SELECTED1)" << 1 << QStringList{"--files=" + sel.join(' ')};
    // The path macro ends in a slash, so "!\\x" gives "/home/u/docs/x"; the right pane's drive is
    // "/".
    QTest::newRow("path and drive end in a slash")
        << "!\\x $(DRIVE2)" << 0 << QStringList{"/home/u/docs/x", "/"};
    // As the result shows, "!," gives the name "report.final", ",!" the extension "pdf" and "!.!"
    // the full file name, with the dashes kept.
    QTest::newRow("name, extension, file name")
        << "!,-,!-!.!" << 0 << QStringList{"report.final-pdf-report.final.pdf"};
    // Right pane forms used from the left pane: "/" and "etc" join to "/etc", since the path
    // already ends in a slash.
    QTest::newRow("right pane forms") << "$(PATH2)$(FILENAME2)" << 0 << QStringList{"/etc"};
    QTest::newRow("quoted argument keeps its blank")
        << "\"$(PATH) out\"" << 0 << QStringList{"/home/u/docs/ out"};
    // The quoted selection still gives one argument per file, and the selected name "$(NAME).doc"
    // is not expanded again; only the macro written by the user becomes "report.final".
    QTest::newRow("macro text put in is never read again")
        << "\"$(SELECTED)\" $(NAME)" << 0 << (sel + QStringList{"report.final"});
}

void tst_KVCommandRules::macros()
{
    QFETCH(QString, params);
    QFETCH(int, active);
    QFETCH(QStringList, expected);
    QCOMPARE(KVExpandMacros(KVSplitArgs(params), active, twoPanes()), expected);
}

void tst_KVCommandRules::paramPrompt()
{
    TKVMacroPanes one = twoPanes();
    // Without the right pane, macros that name pane 2 are left as written, while "$(PATH1)" still
    // expands.
    one[1].reset();
    // A macro of a pane that is not there stays as written.
    QCOMPARE(KVExpandMacros({"$(SELECTED2)", "$(PATH1)"}, 0, one),
             (QStringList{"$(SELECTED2)", "/home/u/docs/"}));

    // Each call takes out one prompt marker and returns true: here "%p" goes first, then "%P", and
    // a third call finds none and returns false.
    QString p = QStringLiteral("%P -x %p!.!");
    QVERIFY(KVTakeParamPrompt(p));
    QCOMPARE(p, QStringLiteral("%P -x !.!"));
    QVERIFY(KVTakeParamPrompt(p));
    QCOMPARE(p, QStringLiteral(" -x !.!"));
    QVERIFY(!KVTakeParamPrompt(p));
}

void tst_KVCommandRules::funcBar()
{
    // In the normal mode the seven lines label F2 to F8 from the callback's slots 0 to 6.
    const QString normal = KVFuncBarText(fbmNormal, [](int slot) { return QStringLiteral("s%1").arg(slot); });
    QCOMPARE(normal.split('\n').size(), 7);
    QCOMPARE(normal.split('\n').first(), QStringLiteral("F2=s0"));
    QCOMPARE(normal.split('\n').last(), QStringLiteral("F8=s6"));
    // The Alt bar has eight lines and the Ctrl bar's seventh line is the fixed "Copy To Left".
    QCOMPARE(KVFuncBarText(fbmAlt, {}).split('\n').size(), 8);
    QCOMPARE(KVFuncBarText(fbmCtrl, {}).split('\n').at(6), QStringLiteral("<-=Copy To Left"));
    // Alt and Ctrl slots map to fixed command names; a Ctrl slot past the end and any normal-mode
    // slot give an empty command.
    QCOMPARE(KVFuncBarCommand(fbmAlt, 0), QStringLiteral("CopyTo"));
    QCOMPARE(KVFuncBarCommand(fbmCtrl, 7), QStringLiteral("CopyToRight"));
    QCOMPARE(KVFuncBarCommand(fbmCtrl, 8), QString());
    QCOMPARE(KVFuncBarCommand(fbmNormal, 0), QString());
}

void tst_KVCommandRules::commandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pane");
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("aliases");

    using R = TKVCommandLineRoute;
    // The route depends on the pane kind: "cd" in any case changes folder, ftp and sftp addresses
    // connect, and a web address opens even from an archive pane.
    QTest::newRow("cd any case") << "CD /tmp" << int(pkLocal) << int(R::ChangeFolder) << QStringList();
    QTest::newRow("ftp address") << "ftp://host/dir" << int(pkLocal) << int(R::QuickConnect) << QStringList();
    QTest::newRow("sftp address") << "sftp://host/dir" << int(pkLocal) << int(R::QuickConnect)
                                  << QStringList();
    QTest::newRow("web address") << "http://host/" << int(pkArchive) << int(R::OpenUrl) << QStringList();
    QTest::newRow("archive pane ignores") << "ls" << int(pkArchive) << int(R::Nothing) << QStringList();
    // Raw commands go to the server only from an FTP pane; an SFTP pane and an archive pane route
    // plain text to Nothing.
    QTest::newRow("ftp pane sends raw")
        << "SITE CHMOD 644 x" << int(pkRemoteFtp) << int(R::RawFtp) << QStringList();
    QTest::newRow("sftp pane ignores") << "SITE x" << int(pkRemoteSftp) << int(R::Nothing) << QStringList();
    QTest::newRow("unknown program runs") << "gimp a.png" << int(pkLocal) << int(R::Run) << QStringList();
    // "ED" finds the alias "ed", so the name is matched regardless of case; "vi" keeps two of its
    // three paths, since "/gone/vi" fails the exists check.
    QTest::newRow("one alias") << "ED x" << int(pkLocal) << int(R::RunAlias) << QStringList{"/bin/ed"};
    QTest::newRow("two aliases") << "vi" << int(pkLocal) << int(R::ChooseAlias)
                                 << QStringList{"/usr/bin/vi", "/usr/bin/vim"};
}

void tst_KVCommandRules::commandLine()
{
    QFETCH(QString, text);
    QFETCH(int, pane);
    QFETCH(int, action);
    QFETCH(QStringList, aliases);
    // Aliases are "name=path" entries; "broken" has no "=" and yields no alias.
    const QStringList history = {"ed=/bin/ed", "vi=/usr/bin/vi", "vi=/gone/vi", "vi=/usr/bin/vim", "broken"};
    const auto exists = [](const QString &p) { return !p.startsWith(QLatin1String("/gone")); };
    const TKVCommandLineRoute r = KVRouteCommandLine(text, TKVPaneKind(pane), history, exists);
    QCOMPARE(int(r.Action), action);
    QCOMPARE(r.Aliases, aliases);
}

void tst_KVCommandRules::startArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("userDir");
    QTest::addColumn<int>("pane");

    // pane -1 means no /pane option took effect.
    QTest::newRow("none") << QStringList{"korvabine"} << ""
                          << ""
                          << "" << -1;
    // Option names are matched regardless of case, /dir and /dir1 set the same left folder, and
    // the later one wins.
    QTest::newRow("dir and dir1 are one, later wins") << QStringList{"k", "/DIR:/a", "/dir1:/b"} << "/b"
                                                      << ""
                                                      << "" << -1;
    // A /dir2 folder that does not exist is skipped, so the later existing "/c" is kept.
    QTest::newRow("missing folder ignored") << QStringList{"k", "/dir2:/missing", "/dir2:/c"} << ""
                                            << "/c"
                                            << "" << -1;
    // Everything after the first colon is the user folder, and it is taken without an existence
    // check.
    QTest::newRow("userdir keeps colons after the first") << QStringList{"k", "/userdir:rel:x"} << ""
                                                          << ""
                                                          << "rel:x" << -1;
    // "Single" gives 0 and the unknown word "other" leaves it unchanged; "dual" gives 1, and
    // "noColon", not being a folder, is ignored.
    QTest::newRow("pane words") << QStringList{"k", "/pane:Single", "/pane:other"} << ""
                                << ""
                                << "" << 0;
    QTest::newRow("pane dual") << QStringList{"k", "/PANE:dual", "noColon"} << ""
                               << ""
                               << "" << 1;
    // Plain folders, as Linux file managers take them: left, then right.
    QTest::newRow("two plain folders") << QStringList{"k", "/a", "/b"} << "/a"
                                       << "/b"
                                       << "" << -1;
    QTest::newRow("relative folder in the current one") << QStringList{"k", "sub/"} << "/cwd/sub"
                                                        << ""
                                                        << "" << -1;
    QTest::newRow("relative folder beginning with a colon") << QStringList{"k", ":notes"} << "/cwd/:notes"
                                                            << ""
                                                            << "" << -1;
    // A plain folder fills the first slot still empty, so beside "/dir2:/b" it becomes the left
    // folder.
    QTest::newRow("plain folder beside /dir2") << QStringList{"k", "/dir2:/b", "/a"} << "/a"
                                               << "/b"
                                               << "" << -1;
    QTest::newRow("later /dir replaces a plain folder") << QStringList{"k", "/a", "/dir:/c"} << "/c"
                                                        << ""
                                                        << "" << -1;
    // A missing folder, or a file, still uses up the left slot, so the next folder goes to the
    // right one.
    QTest::newRow("a missing folder keeps its place") << QStringList{"k", "/missing", "/b"} << ""
                                                      << "/b"
                                                      << "" << -1;
    QTest::newRow("a third folder is left out") << QStringList{"k", "/a", "/b", "/c"} << "/a"
                                                << "/b"
                                                << "" << -1;
    // "/x:y" exists as a folder and is taken as a plain folder, not read as an option.
    QTest::newRow("a folder name with a colon") << QStringList{"k", "/x:y"} << "/x:y"
                                                << ""
                                                << "" << -1;
    QTest::newRow("options are no folders") << QStringList{"k", "--raise", "--other", "-h", "/a"} << "/a"
                                            << ""
                                            << "" << -1;
    QTest::newRow("a file is no folder") << QStringList{"k", "/a/file.txt", "/b"} << ""
                                         << "/b"
                                         << "" << -1;
    // The /dir forms take a relative folder in the current one too, and give it absolute.
    QTest::newRow("relative /dir") << QStringList{"k", "/dir:sub"} << "/cwd/sub"
                                   << ""
                                   << "" << -1;
    QTest::newRow("relative /dir2") << QStringList{"k", "/dir2:./sub/"} << ""
                                    << "/cwd/sub"
                                    << "" << -1;
    // Although "" is in the set of folders, an empty /dir gives no folder.
    QTest::newRow("empty /dir is none") << QStringList{"k", "/dir:"} << ""
                                        << ""
                                        << "" << -1;
}

void tst_KVCommandRules::startArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, userDir);
    QFETCH(int, pane);
    // "sub" and "" as the process's own check would find them in its current folder.
    const QSet<QString> folders = {"/a",   "/b",          "/c",  "/cwd",   "/cwd/sub",
                                   "/x:y", "/cwd/:notes", "sub", "./sub/", ""};
    const auto exists = [&folders](const QString &p) { return folders.contains(p); };
    // "/cwd" stands for the current folder, so relative folders come back absolute and without
    // "./" or a trailing slash.
    const TKVStartArguments a = KVParseStartArguments(args, exists, "/cwd");
    QCOMPARE(a.Dir[0], left);
    QCOMPARE(a.Dir[1], right);
    QCOMPARE(a.UserDir, userDir);
    QCOMPARE(a.Pane, pane);
}

void tst_KVCommandRules::helpPrintsTheForms()
{
    // The help option is recognised in any case and in its short form; passing nullptr for exists
    // is accepted for these calls.
    for (const char *option : {"--help", "-h", "--HELP"})
        QVERIFY(KVParseStartArguments({"k", QString::fromLatin1(option)}, nullptr).Help);
    QVERIFY(!KVParseStartArguments({"k", "/a"}, nullptr).Help);
    // The program prints the forms it takes and starts no window (no display is needed).
    QProcess program;
    // The display variables are removed so the run shows that help needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KV_PROGRAM_DIR "/korvabine"), {"--help"});
    // The run must end normally with code 0, and its output must equal KVStartHelpText exactly and
    // name each form.
    QVERIFY(KVWaitForProcess(program));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(program.readAllStandardOutput());
    QCOMPARE(text, KVStartHelpText());
    for (const char *form :
         {"FOLDER [FOLDER]", "/dir:", "/dir1:", "/dir2:", "/pane:single|dual", "/userdir:", "--help"})
        QVERIFY2(text.contains(QLatin1String(form)), form);
}

// No application object with widgets is needed, since every rule here is pure and the help check
// starts a separate process.
QTEST_GUILESS_MAIN(tst_KVCommandRules)
#include "tst_KVCommandRules.moc"
