// The function-key command editor: slot texts in and out (user and internal commands), refusing an
// empty program and an unknown command name, the parameter menu, choosing a program by its
// execute bit, and the texts a settings line cannot carry.

#include "commands/KVFuncKeyRules.h"
#include "commands/KVProgramChooser.h"
#include "commands/formEditFunction.h"
#include "controls/KVImageButton.h"
#include "controls/KVLabel.h"
#include "core/KVCommands.h"
#include "core/formMsgBox.h"
#include "shell/KVTextUtils.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the dialog shows after Execute, and what OK without a change gives back.
struct TSeen
{
    // Set only when the radio button for internal commands is checked as Execute opens the dialog.
    bool Internal = false;
    QString Name, Command, Params;
    // Combo index, with -1 when no entry is selected.
    int Index = -1;
    bool OkEnabled = false;
};

// Registers Answer to run once the dialog becomes modal, then runs Execute with the slot's name
// and command text. The tests read the result 1 as OK and 2 as Cancel.
int runAndAnswer(TfEditFunction &Dialog, const QString &Name, const QString &Command,
                 std::function<void(TfEditFunction &)> Answer)
{
    KVWhenModal([&Dialog, Answer](QWidget *) { Answer(Dialog); });
    return Dialog.Execute(Name, Command);
}

// Clicks the next message box over Dialog away, keeping its text in Told when given.
void dismissMessage(QWidget *Dialog, QString *Told = nullptr)
{
    KVWhenModal(
        [Told](QWidget *W) {
            // Reads the text before clicking, since the click closes the message box.
            if (Told) *Told = static_cast<TfMsgBox *>(W)->Text();
            static_cast<TfMsgBox *>(W)->btn1->click();
        },
        Dialog);
}

QAction *macroItem(const TfEditFunction &Dialog, const char *Name)
{
    // Menu items are found by object name, such as "PATH11" or "DRIVE1", rather than by their
    // captions, which a language can change.
    return Dialog.PopupMenu1->findChild<QAction *>(QString::fromLatin1(Name));
}

} // namespace

class tst_formEditFunction : public QObject
{
    Q_OBJECT
private slots:
    void commandList();
    void roundTrip_data();
    void roundTrip();
    void unknownCommandIsRefused();
    void emptyProgramIsRefused();
    void switchingKindEmptiesFields();
    void parameterMenu();
    void browseGivesUnquotedPath();
    void programWithAQuoteIsStoredWhole();
    void programWithEdgeBlanksIsStoredWhole_data();
    void programWithEdgeBlanksIsStoredWhole();
    void storableTexts();
    void programFiles();
    void programFilterListsExecutables();
    void pictures();
};

void tst_formEditFunction::commandList()
{
    TfEditFunction dialog;
    QCOMPARE(dialog.windowTitle(), QString("Edit Function Key"));
    // The combo lists 59 commands: index 0 holds kcOpen and index 58 holds kcJoinFiles, so an
    // index is the command's value minus one.
    QCOMPARE(dialog.cbCommand->count(), 59);
    QCOMPARE(dialog.cbCommand->itemData(0).toInt(), int(kcOpen));
    QCOMPARE(dialog.cbCommand->itemText(2), DisplayNameOfKorvabineCommand("CopyTo"));
    QCOMPARE(dialog.cbCommand->itemData(58).toInt(), int(kcJoinFiles));
    QCOMPARE(dialog.PopupMenu1->actions().size(), 18);
}

void tst_formEditFunction::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("internal");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<QString>("outCommand");
    // clang-format off
    // Without a language a command's display name is its own name.
    QTest::newRow("internal")          << "" << "#CopyTo" << true << "CopyTo" << "" << "" << "#CopyTo";
    QTest::newRow("internal, any case") << "Copy" << "#copyto" << true << "CopyTo" << "" << "Copy" << "#CopyTo";
    QTest::newRow("program, macro")    << "Edit" << "notepad $(SELECTED)" << false << "notepad" << "$(SELECTED)"
                                       << "Edit" << "\"notepad\" $(SELECTED)";
    QTest::newRow("quoted with blank") << "Hex" << "\"/opt/my tools/hex view\" -r $(FILENAME)" << false
                                       << "/opt/my tools/hex view" << "-r $(FILENAME)"
                                       << "Hex" << "\"/opt/my tools/hex view\" -r $(FILENAME)";
    QTest::newRow("name from program") << "" << "/opt/tools/hexview.sh" << false << "/opt/tools/hexview.sh" << ""
                                       << "hexview" << "\"/opt/tools/hexview.sh\"";
    QTest::newRow("hash in parameters") << "" << "\"/usr/bin/grep\" #x" << false << "/usr/bin/grep" << "#x"
                                        << "grep" << "\"/usr/bin/grep\" #x";
    // clang-format on
}

void tst_formEditFunction::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, command);
    QFETCH(bool, internal);
    QFETCH(QString, program);
    QFETCH(QString, params);
    QFETCH(QString, outName);
    QFETCH(QString, outCommand);
    TfEditFunction dialog;
    TSeen seen;
    const int result = runAndAnswer(dialog, name, command, [&seen](TfEditFunction &D) {
        // Takes a snapshot of the fields as Execute filled them, before OK changes anything.
        seen = {D.rbInternalCommand->isChecked(), D.eName->text(),
                D.cbCommand->currentText(),       D.eParams->text(),
                D.cbCommand->currentIndex(),      D.btnOk->isEnabled()};
        D.btnOk->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(seen.Internal, internal);
    QCOMPARE(seen.Name, name);
    QCOMPARE(seen.Command, program);
    QCOMPARE(seen.Params, params);
    // kcCopyTo is at index kcCopyTo - 1, following the minus-one rule checked in commandList.
    if (internal) QCOMPARE(seen.Index, int(kcCopyTo) - 1);
    QVERIFY(seen.OkEnabled);
    // The parameter box is hidden for internal commands and shown for programs.
    QCOMPARE(dialog.eParams->isHidden(), internal);
    QCOMPARE(dialog.FDisplayName, outName);
    QCOMPARE(dialog.FCommand, outCommand);
}

void tst_formEditFunction::unknownCommandIsRefused()
{
    TfEditFunction dialog;
    bool okEnabled = true;
    int index = 0;
    // Cancel leaves the slot as it was.
    QCOMPARE(runAndAnswer(dialog, "Old", "#NoSuchCommand",
                          [&](TfEditFunction &D) {
                              // An unknown command selects no entry (index -1) and disables OK.
                              okEnabled = D.btnOk->isEnabled();
                              index = D.cbCommand->currentIndex();
                              // Clicking OK even though it is disabled must not close the dialog;
                              // the isVisible check confirms it stays open.
                              D.btnOk->click(); // refused: the dialog stays
                              QVERIFY(D.isVisible());
                              D.btnCancel->click();
                          }),
             2);
    QVERIFY(!okEnabled);
    QCOMPARE(index, -1);

    // Choosing a command makes it the slot's, with its name.
    QCOMPARE(runAndAnswer(dialog, "", "#NoSuchCommand",
                          [](TfEditFunction &D) {
                              D.cbCommand->setCurrentIndex(int(kcRefresh) - 1);
                              // setCurrentIndex does not emit activated, so the test emits it to
                              // act like a user's choice, which also fills in the command's
                              // display name.
                              emit D.cbCommand->activated(int(kcRefresh) - 1);
                              D.btnOk->click();
                          }),
             1);
    QCOMPARE(dialog.FCommand, QString("#Refresh"));
    QCOMPARE(dialog.FDisplayName, DisplayNameOfKorvabineCommand("Refresh"));
}

void tst_formEditFunction::emptyProgramIsRefused()
{
    TfEditFunction dialog;
    // An internal command switched to a user command without a program is not stored as one.
    QCOMPARE(runAndAnswer(dialog, "", "#Refresh",
                          [](TfEditFunction &D) {
                              D.rbUserCommand->click();
                              QVERIFY(!D.btnOk->isEnabled());
                              // Blanks alone count as no program, so OK stays disabled.
                              D.cbCommand->setEditText("   ");
                              QVERIFY(!D.btnOk->isEnabled());
                              D.btnOk->click();
                              QVERIFY(D.isVisible());
                              D.cbCommand->setEditText("/usr/bin/top");
                              QVERIFY(D.btnOk->isEnabled());
                              D.btnOk->click();
                          }),
             1);
    // The program is stored in quotes, and its base name "top" becomes the display name.
    QCOMPARE(dialog.FCommand, QString("\"/usr/bin/top\""));
    QCOMPARE(dialog.FDisplayName, QString("top"));

    // An empty slot opens as a user command waiting for its program.
    QCOMPARE(runAndAnswer(dialog, "", "",
                          [](TfEditFunction &D) {
                              // An empty command text opens in user-command mode with OK disabled
                              // until a program is given.
                              QVERIFY(D.rbUserCommand->isChecked());
                              QVERIFY(!D.btnOk->isEnabled());
                              D.btnCancel->click();
                          }),
             2);
}

void tst_formEditFunction::switchingKindEmptiesFields()
{
    TfEditFunction dialog;
    runAndAnswer(dialog, "Edit", "\"/usr/bin/vi\" $(SELECTED)", [](TfEditFunction &D) {
        D.rbInternalCommand->click();
        QVERIFY(D.eName->text().isEmpty());
        // Switching to internal commands clears the name and parameters, selects the first command
        // and hides the parameter, macro and browse buttons.
        QCOMPARE(D.cbCommand->currentIndex(), 0);
        QVERIFY(D.eParams->text().isEmpty());
        QVERIFY(!D.eParams->isVisible() && !D.btnParam->isVisible() && !D.btnBrowse->isVisible());
        // A user's choice names the key after the command.
        D.cbCommand->setCurrentIndex(int(kcView) - 1);
        emit D.cbCommand->activated(int(kcView) - 1);
        QCOMPARE(D.eName->text(), DisplayNameOfKorvabineCommand("View"));
        D.rbUserCommand->click();
        // Switching back to user commands clears the texts again, so the old command's name does
        // not carry over.
        QVERIFY(D.eName->text().isEmpty());
        QVERIFY(D.cbCommand->currentText().isEmpty());
        QVERIFY(D.eParams->isVisible());
        // As a program box the command list is neither shown nor completed from.
        D.cbCommand->showPopup();
        // In user-command mode, showPopup does not show the command list, and typed text is not
        // completed: "Ref" stays "Ref", not "Refresh".
        QVERIFY(!D.cbCommand->view()->isVisible());
        QTest::keyClicks(D.cbCommand->lineEdit(), "Ref");
        QCOMPARE(D.cbCommand->currentText(), QString("Ref"));
        D.btnCancel->click();
    });
}

void tst_formEditFunction::parameterMenu()
{
    TfEditFunction dialog;
    dialog.show();
    dialog.eParams->setText("-a");
    dialog.eParams->setCursorPosition(2);
    macroItem(dialog, "PATH11")->trigger();
    // "$(PATH1)" has 8 characters: inserted at caret 2 into "-a", it gives "-a$(PATH1)" with the
    // caret at 2 + 8 = 10.
    QCOMPARE(dialog.eParams->text(), QString("-a$(PATH1)"));
    QCOMPARE(dialog.eParams->cursorPosition(), 10);
    dialog.eParams->setCursorPosition(0);
    macroItem(dialog, "SELECTEDexcfile1extcfile2exe1")->trigger();
    QCOMPARE(dialog.eParams->text(), QString("$(SELECTED)-a$(PATH1)"));
    // "$(SELECTED)" has 11 characters, so an insert at position 0 leaves the caret at 11.
    QCOMPARE(dialog.eParams->cursorPosition(), 11);
    // A selection is not replaced: the macro goes in at the caret.
    dialog.eParams->setSelection(11, 2);
    macroItem(dialog, "DRIVE1")->trigger();
    // setSelection(11, 2) selects "-a" and puts the caret at 13. The macro goes in there and the
    // selected text stays.
    QCOMPARE(dialog.eParams->text(), QString("$(SELECTED)-a$(DRIVE)$(PATH1)"));

    // KVMacroOfCaption keeps only the leading $(...) token of a caption and returns text without a
    // macro unchanged.
    QCOMPARE(KVMacroOfCaption("$(EXTENSION)    ex) ext"), QString("$(EXTENSION)"));
    QCOMPARE(KVMacroOfCaption("$(NAME2)"), QString("$(NAME2)"));
    QCOMPARE(KVMacroOfCaption("no macro"), QString("no macro"));
    QVERIFY(macroItem(dialog, "DRIVE1")->text().contains("/mnt/data/"));

    // A language may caption the items; the inserted text follows the caption.
    QTemporaryDir dir;
    // The language file captions the NAME1 item with a leading macro, followed by example text,
    // and relabels the OK button.
    KVWriteTestFile(dir.filePath("en-US.lang"),
                    "[RES]\n[formEditFunction]\nMenu.NAME1=$(NAME)    Bsp.) datei1\nCaption.btnOk=Gut\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    // The guard puts the global language back when the test ends, so other tests see no captions
    // from this file.
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    TfEditFunction german;
    QCOMPARE(german.btnOk->text(), QString("Gut"));
    macroItem(german, "NAME1")->trigger();
    // The inserted text is the caption's macro alone, never its example text.
    QCOMPARE(german.eParams->text(), QString("$(NAME)"));
}

void tst_formEditFunction::browseGivesUnquotedPath()
{
    TfEditFunction dialog;
    QString start;
    // OnChooseProgram stands in for the file dialog. It receives the current program without its
    // quotes and returns the chosen path.
    dialog.OnChooseProgram = [&start](const QString &Start) {
        start = Start;
        return QStringLiteral("/opt/new tool/run");
    };
    runAndAnswer(dialog, "", "\"/opt/old tool/run\" -x", [](TfEditFunction &D) {
        D.cbCommand->setEditText("\"/opt/old tool/run\"");
        D.btnBrowse->click();
        D.btnOk->click();
    });
    QCOMPARE(start, QString("/opt/old tool/run"));
    // The new program replaces the old one in quotes, and the parameters "-x" are kept.
    QCOMPARE(dialog.FCommand, QString("\"/opt/new tool/run\" -x"));

    // Cancelling the chooser keeps the program.
    dialog.OnChooseProgram = [](const QString &) { return QString(); };
    runAndAnswer(dialog, "", "/bin/ls", [](TfEditFunction &D) {
        D.btnBrowse->click();
        D.btnOk->click();
    });
    QCOMPARE(dialog.FCommand, QString("\"/bin/ls\""));
}

void tst_formEditFunction::programWithAQuoteIsStoredWhole()
{
    // The stored text names the chosen program and nothing else, and reads back into the boxes.
    TfEditFunction dialog;
    dialog.OnChooseProgram = [](const QString &) { return QStringLiteral("/tmp/a\"b/tool"); };
    runAndAnswer(dialog, "", "", [](TfEditFunction &D) {
        D.btnBrowse->click();
        D.eParams->setText("-x");
        D.btnOk->click();
    });
    // A quote inside the path is doubled inside the surrounding quotes, so SplitCommand reads back
    // the whole path.
    QCOMPARE(dialog.FCommand, QString("\"/tmp/a\"\"b/tool\" -x"));
    QString program, params;
    Korvabine::SplitCommand(dialog.FCommand, &program, &params);
    QCOMPARE(program, QString("/tmp/a\"b/tool"));
    QCOMPARE(params, QString("-x"));
    TSeen seen;
    TfEditFunction again;
    runAndAnswer(again, "", dialog.FCommand, [&seen](TfEditFunction &D) {
        seen.Command = D.cbCommand->currentText();
        D.btnOk->click();
    });
    QCOMPARE(seen.Command, QString("/tmp/a\"b/tool"));
    QCOMPARE(again.FCommand, dialog.FCommand);

    // Typed in quotes with more after the closing one, the text could name two programs: refused.
    TfEditFunction typed;
    QString told;
    const int result = runAndAnswer(typed, "", "", [&told](TfEditFunction &D) {
        // After the quoted text closes, more text follows, so the dialog cannot tell where the
        // program ends and refuses it.
        D.cbCommand->setEditText("\"/tmp/a\"b/tool\"");
        // Registered before OK is clicked, because the message box is modal and would otherwise
        // block the click.
        dismissMessage(&D, &told);
        D.btnOk->click();
        QVERIFY(D.isVisible());
        D.btnCancel->click();
    });
    QCOMPARE(result, 2);
    QVERIFY2(told.contains("quote"), qPrintable(told));
}

void tst_formEditFunction::programWithEdgeBlanksIsStoredWhole_data()
{
    QTest::addColumn<QString>("chosen");
    // Blanks or tabs at either end of a chosen file name belong to the name and must survive
    // quoting and splitting.
    QTest::newRow("trailing blank") << "/opt/tool ";
    QTest::newRow("two trailing blanks") << "/opt/tool  ";
    QTest::newRow("leading blank") << " tool";
    QTest::newRow("trailing tab") << "/opt/tool\t";
}

void tst_formEditFunction::programWithEdgeBlanksIsStoredWhole()
{
    // A chosen program whose name has a blank at an end is another file than the one without it:
    // the stored line runs the chosen one, and reads back unchanged.
    QFETCH(QString, chosen);
    TfEditFunction dialog;
    dialog.OnChooseProgram = [&chosen](const QString &) { return chosen; };
    runAndAnswer(dialog, "Tool", "", [](TfEditFunction &D) {
        D.btnBrowse->click();
        D.eParams->setText("$(SELECTED)");
        D.btnOk->click();
    });
    QString program, params;
    Korvabine::SplitCommand(dialog.FCommand, &program, &params);
    QCOMPARE(program, chosen);
    QCOMPARE(params, QString("$(SELECTED)"));

    TfEditFunction again;
    runAndAnswer(again, "Tool", dialog.FCommand, [](TfEditFunction &D) { D.btnOk->click(); });
    QCOMPARE(again.FCommand, dialog.FCommand);
}

void tst_formEditFunction::storableTexts()
{
    // KVCheckFuncKeyTexts returns ffNone for storable texts, ffBracketInName for a ']' in the
    // name, and ffLineBreak for a CR or LF in either text.
    QCOMPARE(KVCheckFuncKeyTexts("Name", "\"/bin/ls\" -l"), ffNone);
    QCOMPARE(KVCheckFuncKeyTexts("", "#Refresh"), ffNone);
    QCOMPARE(KVCheckFuncKeyTexts("a]b", "#Refresh"), ffBracketInName);
    QCOMPARE(KVCheckFuncKeyTexts("ok", "\"/opt/a\nb\""), ffLineBreak);
    QCOMPARE(KVCheckFuncKeyTexts("two\rlines", "#Refresh"), ffLineBreak);

    // A program chosen from a folder whose name holds a line break is refused with a message.
    QTemporaryDir dir;
    TfEditFunction dialog;
    QString told;
    // The folder need not exist; the dialog must refuse the path because of the line break in its
    // text.
    const QString program = dir.path() + QStringLiteral("/odd\nname/run");
    const int result = runAndAnswer(dialog, "", "", [&told, &program](TfEditFunction &D) {
        D.cbCommand->setEditText(program);
        dismissMessage(&D, &told);
        D.btnOk->click();
        QVERIFY(D.isVisible());
        D.cbCommand->setEditText("/bin/true");
        // With a valid program, a bracket in the name is refused on its own, again with a message
        // and without closing the dialog.
        D.eName->setText("[x]");
        dismissMessage(&D);
        D.btnOk->click();
        QVERIFY(D.isVisible());
        D.btnCancel->click();
    });
    QCOMPARE(result, 2);
    QVERIFY(told.contains("line break"));
}

void tst_formEditFunction::programFiles()
{
    QTemporaryDir dir;
    // "run" gets the owner execute bit below; "notes.exe" never does.
    const QString exec = dir.filePath("run"), plain = dir.filePath("notes.exe");
    KVWriteTestFile(exec, "#!/bin/sh\n");
    KVWriteTestFile(plain, "text");
    QFile::setPermissions(exec, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::link(exec, dir.filePath("link-to-run")));
    QVERIFY(QFile::link(dir.filePath("missing"), dir.filePath("dangling")));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo"));
    // The FIFO is created with execute bits set, so only its file type can make it fail as a
    // program.
    QCOMPARE(mkfifo(fifo.constData(), 0755), 0);

    // A symlink counts as a program when its target is an executable regular file.
    QVERIFY(KVIsProgramFile(QFileInfo(exec)));
    QVERIFY(KVIsProgramFile(QFileInfo(dir.filePath("link-to-run"))));
    // A ".exe" name without the bit is no program here; nor are folders, pipes and dangling links.
    QVERIFY(!KVIsProgramFile(QFileInfo(plain)));
    QVERIFY(!KVIsProgramFile(QFileInfo(dir.filePath("folder"))));
    QVERIFY(!KVIsProgramFile(QFileInfo(dir.filePath("fifo"))));
    QVERIFY(!KVIsProgramFile(QFileInfo(dir.filePath("dangling"))));
}

void tst_formEditFunction::programFilterListsExecutables()
{
    QTemporaryDir dir;
    KVWriteTestFile(dir.filePath("tool"), "#!/bin/sh\n");
    // Only "tool" gets the execute bit; "setup.exe" is a plain file despite its suffix.
    QFile::setPermissions(dir.filePath("tool"), QFile::ReadOwner | QFile::ExeOwner);
    KVWriteTestFile(dir.filePath("setup.exe"), "MZ");
    QVERIFY(QDir(dir.path()).mkdir("sub"));

    QFileSystemModel files;
    TKVProgramFilter filter;
    filter.setSourceModel(&files);
    QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = files.setRootPath(dir.path());
    // The model loads the folder asynchronously, so the test waits for the signal and for all
    // three entries.
    KV_TRY_VERIFY(!loaded.isEmpty() && files.rowCount(root) == 3);
    const auto shown = [&] {
        QStringList names;
        const QModelIndex parent = filter.mapFromSource(root);
        for (int i = 0; i < filter.rowCount(parent); ++i)
            names.append(filter.index(i, 0, parent).data().toString());
        names.sort();
        return names;
    };
    // By default the filter shows folders and executables and hides "setup.exe".
    QCOMPARE(shown(), QStringList({"sub", "tool"}));
    filter.SetProgramsOnly(false);
    // With SetProgramsOnly(false), every entry is shown.
    QCOMPARE(shown(), QStringList({"setup.exe", "sub", "tool"}));
}

void tst_formEditFunction::pictures()
{
    TfEditFunction dialog;
    QImage x2;
    runAndAnswer(dialog, "Hex view", "\"/opt/tools/hexview\" -r $(SELECTED)", [&x2](TfEditFunction &D) {
        // Saves screenshots of the dialog at several pixel ratios and keeps the returned image for
        // the check at the end.
        x2 = KVSaveShotsAtRatios(&D, "editfunction-user");
        D.rbInternalCommand->click();
        D.cbCommand->setCurrentIndex(int(kcCopyTo) - 1);
        emit D.cbCommand->activated(int(kcCopyTo) - 1);
        KVSaveShotsAtRatios(&D, "editfunction-internal");
        D.btnCancel->click();
    });
    // The detail check runs only when a screenshot came back, since a null image has nothing to
    // check.
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

QTEST_MAIN(tst_formEditFunction)
#include "tst_formEditFunction.moc"
