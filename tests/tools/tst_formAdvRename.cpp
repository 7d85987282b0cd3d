// The multi-rename dialog offscreen: the rule pages, the rule list, the preview, presets and the run.

#include "controls/KVLabel.h"
#include "core/KVLangManager.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "operations/KVFileIO.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestFiles.h"
#include "support/KVTestGuard.h"
#include "support/KVTestMnemonics.h"
#include "support/KVTestModal.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "tools/rename/KVRenameActions.h"
#include "tools/rename/KVRenameManager.h"
#include "tools/rename/formAdvRename.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

using namespace Korvabine;

// Each slot builds its own fixture and dialog, so no state carries over between slots.
class tst_formAdvRename : public QObject
{
    Q_OBJECT
private slots:
    void previewFollowsTheRules();
    void ruleListEditing();
    void deletePageControls();
    void invalidNamesAreRedAndRefused();
    void runRenamesAndTellsFailures();
    void presetsSaveReplaceChooseDelete();
    void presetWithNothingUsable();
    void presetFileThatCannotBeRead();
    void keys();
    void captionsTakeAltLetters();
    void languageKeepsListChoices();
    void pictures();
};

namespace {

// A folder of files, each holding its own name, and the dialog's user-data folder.
struct TFixture
{
    // Files holds the files to rename. User is the folder given to the dialog for its presets.
    // Both are removed when the fixture is destroyed.
    QTemporaryDir Files;
    QTemporaryDir User;
    // Full paths in the order of Names; each file's content is its own original name, so a read
    // after a run shows which file ended under which name.
    QStringList Paths;
    explicit TFixture(const QStringList &Names)
    {
        for (const QString &n : Names) {
            Paths.append(KVJoinPath(Files.path(), n));
            KVWriteTestFile(Paths.last(), n.toUtf8());
        }
    }
    QString PresetFile() const { return User.filePath("advrename.save"); }
};

// Runs the dialog for Paths and, from inside it, Inside; the dialog is cancelled afterwards unless
// Inside closed it. Returns the dialog's result.
int runDialog(TfAdvRename &Dialog, const QStringList &Paths, const std::function<void()> &Inside)
{
    // The callback must be armed before Execute, which blocks in the dialog's own event loop until
    // it closes. Cancel is clicked only if Inside left the dialog open, so a dialog that Inside
    // already closed keeps its result.
    KVWhenModal([&](QWidget *) {
        Inside();
        if (Dialog.isVisible()) Dialog.btnCancel->click();
    });
    return Dialog.Execute(Paths);
}

QString cell(TfAdvRename &Dialog, int Row, int Column)
{
    // Column 0 is the row number, 1 the old name and 2 the new name.
    return Dialog.lvPreview->model()->index(Row, Column).data().toString();
}

QStringList newNames(TfAdvRename &Dialog)
{
    QStringList r;
    for (int i = 0; i < Dialog.lvPreview->model()->rowCount(); ++i)
        r.append(cell(Dialog, i, 2));
    return r;
}

QStringList ruleLines(TfAdvRename &Dialog)
{
    QStringList r;
    for (int i = 0; i < Dialog.lbActions->count(); ++i)
        r.append(Dialog.lbActions->item(i)->text());
    return r;
}

void addInsert(TfAdvRename &Dialog, const QString &Text, QRadioButton *Where)
{
    // The Add button adds the rule of the current page, so the Insert page is selected first.
    Dialog.pcActions->setCurrentWidget(Dialog.tsInsert);
    Dialog.eInsertText->setText(Text);
    Where->setChecked(true);
    Dialog.btnAddAction->click();
}

// Answers the next message box (Yes, or its only button; No when Yes is false); records its text.
void answerBox(QWidget *Skip, bool Yes, QString *Text = nullptr)
{
    KVWhenModal(
        [Yes, Text](QWidget *W) {
            auto *box = qobject_cast<TfMsgBox *>(W);
            QVERIFY(box);
            if (Text) *Text = box->Text();
            // With both buttons shown, btn1 is No and btn2 is Yes; when btn2 is hidden, btn1 is
            // the only button and is clicked whatever Yes asks for.
            QPushButton *no = box->btn2->isVisible() ? box->btn1 : nullptr;
            QPushButton *yes = box->btn2->isVisible() ? box->btn2 : box->btn1;
            (Yes || !no ? yes : no)->click();
        },
        Skip);
}

// Types Name into the next input box; Then arms the answer of a box that follows.
void typeName(QWidget *Skip, const QString &Name, std::function<void()> Then = {})
{
    // Then runs before OK is clicked, so the handler for the box that OK raises is already armed.
    KVWhenModal(
        [Name, Then](QWidget *W) {
            auto *input = qobject_cast<TfGetText *>(W);
            QVERIFY(input);
            input->cbText->setEditText(Name);
            if (Then) Then();
            input->btnOK->click();
        },
        Skip);
}

} // namespace

// Trace: Insert "New_" at the start of the name gives New_a.txt. Numbering with 3 digits, placed
// last on the extension, appends 001 and 002 to "txt", starting at 1 with step 1.
void tst_formAdvRename::previewFollowsTheRules()
{
    TFixture fx({"a.txt", "b.txt"});
    TfAdvRename dialog(nullptr, fx.User.path());
    TKVShotOnFailure shot(&dialog);
    runDialog(dialog, fx.Paths, [&] {
        // Opened: numbers and old names, no new names yet.
        QCOMPARE(dialog.lvPreview->model()->rowCount(), 2);
        QCOMPARE(cell(dialog, 1, 0), QString("2"));
        QCOMPARE(cell(dialog, 1, 1), QString("b.txt"));
        QCOMPARE(newNames(dialog), QStringList({"", ""}));
        QCOMPARE(dialog.cbMacroList->currentText(), QString("Custom"));
        // The insert rule and the numbering rule on the extension.
        addInsert(dialog, "New_", dialog.rbInsertLocFirst);
        QCOMPARE(newNames(dialog), QStringList({"New_a.txt", "New_b.txt"}));
        dialog.pcActions->setCurrentWidget(dialog.tsNumbering);
        dialog.seNumDigit->setValue(3);
        dialog.rbNumLocLast->setChecked(true);
        dialog.rbApplyToExt->setChecked(true);
        dialog.btnAddAction->click();
        QCOMPARE(newNames(dialog), QStringList({"New_a.txt001", "New_b.txt002"}));
        QCOMPARE(ruleLines(dialog),
                 QStringList({"Insert (New_, First) - name",
                              "Numbering (Start: 1, Step: 1, Digit: 3, Last) - extension"}));
        // An empty find text adds nothing; the delete page's defaults change no name.
        dialog.rbApplyToName->setChecked(true);
        dialog.pcActions->setCurrentWidget(dialog.tsReplace);
        dialog.btnAddAction->click();
        // An empty find text adds no rule, so the count stays at 2.
        QCOMPARE(dialog.lbActions->count(), 2);
        dialog.pcActions->setCurrentWidget(dialog.tsDelete);
        dialog.btnAddAction->click();
        QCOMPARE(dialog.lbActions->count(), 3);
        // The delete page's defaults (From 1, Count 0, Forward) add a rule that changes no name.
        QCOMPARE(ruleLines(dialog).last(), QString("Delete (From: 1, Count: 0, Forward) - name"));
        QCOMPARE(newNames(dialog), QStringList({"New_a.txt001", "New_b.txt002"}));
    });
}

// Insert-at-end rules apply in list order before the extension: a, a1, a12, a123. Moving rule 0
// down gives the order 2, 1, 3, hence a213. Deleting the last rule leaves 2, 1, hence a21.
void tst_formAdvRename::ruleListEditing()
{
    TFixture fx({"a.txt"});
    TfAdvRename dialog(nullptr, fx.User.path());
    runDialog(dialog, fx.Paths, [&] {
        addInsert(dialog, "1", dialog.rbInsertLocLast);
        addInsert(dialog, "2", dialog.rbInsertLocLast);
        addInsert(dialog, "3", dialog.rbInsertLocLast);
        QCOMPARE(newNames(dialog), QStringList({"a123.txt"}));
        // Up at the top and Down at the bottom do nothing; moving keeps the rule selected.
        dialog.lbActions->setCurrentRow(0);
        dialog.btnUpClick();
        QCOMPARE(newNames(dialog), QStringList({"a123.txt"}));
        dialog.btnDownClick();
        QCOMPARE(dialog.lbActions->currentRow(), 1);
        QCOMPARE(newNames(dialog), QStringList({"a213.txt"}));
        dialog.lbActions->setCurrentRow(2);
        dialog.btnDownClick();
        QCOMPARE(dialog.lbActions->currentRow(), 2);
        // Deleting the last of three selects the new last one.
        dialog.btnDeleteAction->click();
        QCOMPARE(dialog.lbActions->count(), 2);
        QCOMPARE(dialog.lbActions->currentRow(), 1);
        QCOMPARE(newNames(dialog), QStringList({"a21.txt"}));
        dialog.btnDeleteAction->click();
        dialog.btnDeleteAction->click();
        // The only rule deleted: nothing selected, new names equal the old ones.
        QCOMPARE(dialog.lbActions->count(), 0);
        QCOMPARE(dialog.lbActions->currentRow(), -1);
        QCOMPARE(newNames(dialog), QStringList({"a.txt"}));
        // Delete, Up and Down on the empty list must do nothing.
        dialog.btnDeleteAction->click();
        dialog.btnUpClick();
        dialog.btnDownClick();
        // Rename without rules does nothing.
        dialog.btnRun->click();
        QVERIFY(dialog.isVisible());
    });
    QVERIFY(QFileInfo::exists(fx.Paths[0]));
}

// cbDelFrom index 0 shows the position spinner and index 3 shows the delimiter field instead.
// Choosing index 2 sets direction index 0 and index 1 sets it back to 1. With delimiter "-" and
// count 2 going forward, "ab-cdef" loses the two characters after the delimiter, "cd", giving
// "ab-ef".
void tst_formAdvRename::deletePageControls()
{
    TFixture fx({"ab-cdef"});
    TfAdvRename dialog(nullptr, fx.User.path());
    runDialog(dialog, fx.Paths, [&] {
        dialog.pcActions->setCurrentWidget(dialog.tsDelete);
        QVERIFY(dialog.seDelFromPos->isVisible());
        QVERIFY(!dialog.eDelFromDelimiter->isVisible());
        QCOMPARE(dialog.cbDelDirection->currentIndex(), 1);
        QVERIFY(dialog.seDelCount->isEnabled());
        QVERIFY(!dialog.eDelToDelimiter->isEnabled());
        dialog.cbDelFrom->setCurrentIndex(2);
        dialog.cbDelFromChange();
        QCOMPARE(dialog.cbDelDirection->currentIndex(), 0);
        dialog.cbDelFrom->setCurrentIndex(1);
        dialog.cbDelFromChange();
        QCOMPARE(dialog.cbDelDirection->currentIndex(), 1);
        dialog.cbDelFrom->setCurrentIndex(3);
        dialog.cbDelFromChange();
        QVERIFY(!dialog.seDelFromPos->isVisible());
        QVERIFY(dialog.eDelFromDelimiter->isVisible());
        dialog.eDelFromDelimiter->setText("-");
        dialog.seDelCount->setValue(2);
        dialog.btnAddAction->click();
        QCOMPARE(newNames(dialog), QStringList({"ab-ef"}));
        // Choosing "to delimiter" swaps which of the count spinner and the end-delimiter field is
        // enabled.
        dialog.rbToDelimiter->setChecked(true);
        QVERIFY(!dialog.seDelCount->isEnabled());
        QVERIFY(dialog.eDelToDelimiter->isEnabled());
        dialog.pcActions->setCurrentWidget(dialog.tsInsert);
        dialog.rbInsertLocFirst->setChecked(true);
        QVERIFY(!dialog.seInsertPos->isEnabled());
        dialog.rbInsertLocPos->setChecked(true);
        QVERIFY(dialog.seInsertPos->isEnabled());
    });
}

// A colon is allowed in a name but a slash is not. Only the new-name cell of an invalid row turns
// red, while the old name stays black. Run then shows a message listing the invalid names, keeps
// the dialog open and renames nothing.
void tst_formAdvRename::invalidNamesAreRedAndRefused()
{
    TFixture fx({"a.txt", "b.txt"});
    TfAdvRename dialog(nullptr, fx.User.path());
    QString notice;
    bool stayedOpen = false;
    runDialog(dialog, fx.Paths, [&] {
        // A colon is a name character here; a slash is not.
        addInsert(dialog, "x:", dialog.rbInsertLocFirst);
        QVERIFY(!dialog.IsPreviewRowRed(0));
        dialog.pcActions->setCurrentWidget(dialog.tsReplace);
        dialog.eReplaceFind->setText("b");
        dialog.eReplaceReplace->setText("b/");
        dialog.btnAddAction->click();
        QCOMPARE(newNames(dialog), QStringList({"x:a.txt", "x:b/.txt"}));
        QVERIFY(!dialog.IsPreviewRowRed(0));
        QVERIFY(dialog.IsPreviewRowRed(1));
        QCOMPARE(dialog.lvPreview->model()->index(1, 2).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));
        QCOMPARE(dialog.lvPreview->model()->index(1, 1).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::black));
        // Armed before the click because the box opens modally during btnRun's click and blocks
        // until it closes.
        KVWhenModal(
            [&](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                QVERIFY(box);
                notice = box->text();
                box->close();
            },
            &dialog);
        dialog.btnRun->click();
        stayedOpen = dialog.isVisible();
    });
    QVERIFY(stayedOpen);
    QVERIFY(notice.startsWith("There are invalid file names."));
    QVERIFY(notice.contains("x:b/.txt"));
    QVERIFY(QFileInfo::exists(fx.Paths[0]) && QFileInfo::exists(fx.Paths[1]));
}

// Rules apply to the name part, so the x in the "txt" extension is untouched. a gives x and then
// b; b gives a; c gives taken. The a/b swap succeeds and c fails with AlreadyExists. The dialog
// still returns 1 with the bar at 100, and the failure box escapes the arrow as -&gt;.
void tst_formAdvRename::runRenamesAndTellsFailures()
{
    // "c.txt" would take the name of "taken.txt", which is not renamed; the swap of a and b works.
    TFixture fx({"a.txt", "b.txt", "c.txt"});
    KVWriteTestFile(fx.Files.filePath("taken.txt"), "taken");
    TfAdvRename dialog(nullptr, fx.User.path());
    QString failures;
    const int result = runDialog(dialog, fx.Paths, [&] {
        for (const auto &[find, replacement] :
             {std::pair{"a", "x"}, std::pair{"b", "a"}, std::pair{"x", "b"}, std::pair{"c", "taken"}}) {
            dialog.pcActions->setCurrentWidget(dialog.tsReplace);
            dialog.eReplaceFind->setText(find);
            dialog.eReplaceReplace->setText(replacement);
            dialog.btnAddAction->click();
        }
        QCOMPARE(newNames(dialog), QStringList({"b.txt", "a.txt", "taken.txt"}));
        answerBox(&dialog, true, &failures);
        dialog.btnRun->click();
    });
    QCOMPARE(result, 1);
    QCOMPARE(dialog.ProgressBar->value(), 100);
    QCOMPARE(dialog.FRenameManager->Results, QList<quint32>({0, 0, KVError::AlreadyExists}));
    QCOMPARE(KVReadTestFile(fx.Paths[0]), QByteArray("b.txt"));
    QCOMPARE(KVReadTestFile(fx.Paths[1]), QByteArray("a.txt"));
    QCOMPARE(KVReadTestFile(fx.Files.filePath("taken.txt")), QByteArray("taken"));
    QVERIFY2(failures.contains("1 of 3 items could not be renamed") &&
                 failures.contains("c.txt -&gt; taken.txt"),
             qPrintable(failures));
}

void tst_formAdvRename::presetsSaveReplaceChooseDelete()
{
    TFixture fx({"a.txt"});
    TfAdvRename dialog(nullptr, fx.User.path());
    QByteArray afterFirstSave;
    QString question;
    runDialog(dialog, fx.Paths, [&] {
        // Saving without rules writes nothing.
        typeName(&dialog, "Mine");
        dialog.sbtnSave->click();
        QVERIFY(!QFileInfo::exists(fx.PresetFile()));

        // In the saved line a semicolon in the text is written as \; and a backslash as \\, so
        // "a;b\c" becomes a\;b\\c; lines end in CRLF under a [name] header.
        addInsert(dialog, "a;b\\c", dialog.rbInsertLocFirst);
        typeName(&dialog, "Mine");
        dialog.sbtnSave->click();
        afterFirstSave = KVReadTestFile(fx.PresetFile());
        QCOMPARE(afterFirstSave, QByteArray("[Mine]\r\nins;a\\;b\\\\c;first;name\r\n"));
        QCOMPARE(dialog.cbMacroList->count(), 2);
        QCOMPARE(dialog.cbMacroList->currentText(), QString("Mine"));

        // The same name in other letters asks; No changes neither the file nor the list.
        addInsert(dialog, "z", dialog.rbInsertLocLast);
        // Preset names are compared regardless of case, so "MINE" matches "Mine" and asks before
        // replacing.
        typeName(&dialog, "MINE", [&] { answerBox(&dialog, false, &question); });
        dialog.sbtnSave->click();
        QVERIFY(question.startsWith("Same name already exists."));
        QCOMPARE(KVReadTestFile(fx.PresetFile()), afterFirstSave);
        QCOMPARE(dialog.cbMacroList->count(), 2);
        // Yes replaces the section under its first header.
        typeName(&dialog, "MINE", [&] { answerBox(&dialog, true); });
        dialog.sbtnSave->click();
        // Yes replaces the rules but keeps the header as first written, "[Mine]".
        QCOMPARE(KVReadTestFile(fx.PresetFile()),
                 QByteArray("[Mine]\r\nins;a\\;b\\\\c;first;name\r\nins;z;last;name\r\n"));
        QCOMPARE(dialog.cbMacroList->count(), 2);

        // Choosing the preset replaces the rules; choosing Custom keeps them.
        dialog.lbActions->clear();
        dialog.FRenameManager->ClearActions();
        dialog.cbMacroList->setCurrentIndex(1);
        dialog.cbMacroListChange();
        QCOMPARE(dialog.lbActions->count(), 2);
        // Loading gives insert "a;b\c" first and "z" last: "a" becomes "a;b\caz", followed by
        // ".txt".
        QCOMPARE(newNames(dialog), QStringList({"a;b\\caz.txt"}));
        dialog.cbMacroList->setCurrentIndex(0);
        dialog.cbMacroListChange();
        QCOMPARE(dialog.lbActions->count(), 2);

        // Delete asks, and with "Custom" chosen does nothing.
        dialog.sbtnDelete->click();
        QVERIFY(QFileInfo::exists(fx.PresetFile()));
        dialog.cbMacroList->setCurrentIndex(1);
        answerBox(&dialog, true, &question);
        dialog.sbtnDelete->click();
        QVERIFY(question.startsWith("Are you sure"));
        QCOMPARE(dialog.cbMacroList->count(), 1);
        QCOMPARE(dialog.cbMacroList->currentIndex(), 0);
        // Deleting the only preset leaves an empty file rather than removing it, and the list
        // returns to just "Custom".
        QCOMPARE(KVReadTestFile(fx.PresetFile()), QByteArray());
    });
    // A second use lists what the first one saved.
    TfAdvRename again(nullptr, fx.User.path());
    // The file is written before Execute loads it. Both sections are listed, even the empty [two],
    // after "Custom"; the "ext;md" rule changes the extension to md.
    KVWriteTestFile(fx.PresetFile(), "[one]\r\next;md\r\n[two]\r\n");
    runDialog(again, fx.Paths, [&] {
        QCOMPARE(again.cbMacroList->count(), 3);
        QCOMPARE(again.cbMacroList->itemText(1), QString("one"));
        again.cbMacroList->setCurrentIndex(1);
        again.cbMacroListChange();
        QCOMPARE(newNames(again), QStringList({"a.md"}));
    });
}

void tst_formAdvRename::presetWithNothingUsable()
{
    TFixture fx({"a.txt", "b.txt"});
    // Lines that do not parse as rules are dropped: an empty line, "ins" without fields, an
    // unknown "foo" and uppercase "INS".
    KVWriteTestFile(fx.PresetFile(), "[junk]\r\n\r\nins\r\nfoo;bar;baz\r\nINS;x;first;name\r\n");
    TfAdvRename dialog(nullptr, fx.User.path());
    runDialog(dialog, fx.Paths, [&] {
        addInsert(dialog, "x", dialog.rbInsertLocFirst);
        dialog.cbMacroList->setCurrentIndex(1);
        dialog.cbMacroListChange();
        // Choosing the preset replaces the insert rule added above with no rules, so the new names
        // fall back to the old ones.
        QCOMPARE(dialog.lbActions->count(), 0);
        QCOMPARE(newNames(dialog), QStringList({"a.txt", "b.txt"}));
    });
}

void tst_formAdvRename::presetFileThatCannotBeRead()
{
    // A pipe in the file's place: nothing is read from it, and saving tells so instead of replacing it.
    TFixture fx({"a.txt"});
    // 0600 is the usual owner read/write mode. The FIFO must not be opened for reading when
    // presets load, or the dialog would block.
    QVERIFY(::mkfifo(QFile::encodeName(fx.PresetFile()).constData(), 0600) == 0);
    TfAdvRename dialog(nullptr, fx.User.path());
    QString error;
    runDialog(dialog, fx.Paths, [&] {
        QCOMPARE(dialog.cbMacroList->count(), 1);
        addInsert(dialog, "x", dialog.rbInsertLocFirst);
        typeName(&dialog, "Mine", [&] { answerBox(&dialog, true, &error); });
        dialog.sbtnSave->click();
    });
    QVERIFY2(error.startsWith("The presets could not be saved"), qPrintable(error));
    // The FIFO is still in place: the path exists but is not a regular file.
    QVERIFY(QFileInfo(fx.PresetFile()).isFile() == false && QFileInfo::exists(fx.PresetFile()));
}

void tst_formAdvRename::keys()
{
    TFixture fx({"first.txt", "second.txt"});
    TfAdvRename dialog(nullptr, fx.User.path());
    runDialog(dialog, fx.Paths, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog, KVTestStallMs));
        dialog.eInsertText->setFocus();
        // Alt with a digit switches pages even while a line edit has focus: 3 opens the Delete
        // page and 6 the Extension page.
        QTest::keyClick(dialog.eInsertText, Qt::Key_3, Qt::AltModifier);
        QCOMPARE(dialog.pcActions->currentWidget(), dialog.tsDelete);
        QTest::keyClick(&dialog, Qt::Key_6, Qt::AltModifier);
        QCOMPARE(dialog.pcActions->currentWidget(), dialog.tsExtension);
        // Ctrl+C in the preview copies the old name of the focused row, not its new one.
        addInsert(dialog, "new_", dialog.rbInsertLocFirst);
        dialog.lvPreview->setFocus();
        dialog.lvPreview->setCurrentIndex(dialog.lvPreview->model()->index(1, 2));
        QTest::keyClick(dialog.lvPreview, Qt::Key_C, Qt::ControlModifier);
        // The current index is in the new-name column, yet the old name of that row is copied.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("second.txt"));
    });
}

// Captions underline their Alt letter (no "Name(&X)" notation), and on each page every letter
// leads to one control.
void tst_formAdvRename::captionsTakeAltLetters()
{
    TFixture fx({"a"});
    TfAdvRename dialog(nullptr, fx.User.path());
    // Matches a caption such as "Name(&X)": "(&", any one character, then ")".
    const QRegularExpression notation(QStringLiteral("\\(&.\\)"));
    for (int page = 0; page < dialog.pcActions->count(); ++page) {
        dialog.pcActions->setCurrentIndex(page);
        // Each page is checked on its own because a letter only has to be unique among the
        // controls visible together.
        QStringList faults = KVMnemonicClashes(&dialog);
        for (const QAbstractButton *b : dialog.findChildren<QAbstractButton *>())
            if (b->text().contains(notation)) faults << b->text();
        for (const QLabel *l : dialog.findChildren<QLabel *>())
            if (l->text().contains(notation)) faults << l->text();
        QVERIFY2(faults.isEmpty(), qPrintable(dialog.pcActions->tabText(page) + ": " + faults.join(", ")));
    }
    // The letter reaches its control.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, KVTestStallMs));
    dialog.pcActions->setCurrentWidget(dialog.tsInsert);
    dialog.eInsertText->setFocus();
    // On the Insert page, Alt+X is expected to reach the "last" insert position.
    QTest::keyClick(&dialog, Qt::Key_X, Qt::AltModifier);
    KV_TRY_VERIFY(dialog.rbInsertLocLast->isChecked()); // a mnemonic clicks after a short animation
}

void tst_formAdvRename::languageKeepsListChoices()
{
    QTemporaryDir dir;
    // Semicolon-separated entries replace a combo box's items and the preview's column headers;
    // the current indexes (0 for cbDelFrom, 1 for direction) must survive the change of item
    // texts.
    KVWriteTestFile(dir.filePath("en-US.lang"), "[RES]\n[formAdvRename]\nForm.Caption=Mehrfach umbenennen\n"
                                                "ComboBox.cbDelFrom=Stelle;Anfang;Ende;Trenner\n"
                                                "ComboBox.cbDelDirection=links;rechts\n"
                                                "ListViewCols.lvPreview=Nr.;Alt;Neu\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    TKVRestoreGuard guard;
    // The guard restores the previous global language when the slot ends, so later slots see the
    // usual captions.
    KVKeepGlobalLang(guard, &lang);
    TFixture fx({"a"});
    TfAdvRename dialog(nullptr, fx.User.path());
    QCOMPARE(dialog.windowTitle(), QString("Mehrfach umbenennen"));
    QCOMPARE(dialog.cbDelFrom->currentText(), QString("Stelle"));
    QCOMPARE(dialog.cbDelDirection->currentText(), QString("rechts"));
    QCOMPARE(dialog.lvPreview->model()->headerData(1, Qt::Horizontal).toString(), QString("Alt"));
}

void tst_formAdvRename::pictures()
{
    TFixture fx({"holiday photo.jpeg", "notes.txt", "readme"});
    TfAdvRename dialog(nullptr, fx.User.path());
    QImage x2;
    runDialog(dialog, fx.Paths, [&] {
        // The replace rule gives "no/tes", which is invalid, so the shot must contain a red new
        // name.
        addInsert(dialog, "2019 ", dialog.rbInsertLocFirst);
        dialog.pcActions->setCurrentWidget(dialog.tsReplace);
        dialog.eReplaceFind->setText("notes");
        dialog.eReplaceReplace->setText("no/tes");
        dialog.btnAddAction->click();
        x2 = KVSaveShotsAtRatios(&dialog, "advrename");
    });
    // KVSaveShotsAtRatios returns a null image when no screen at ratio 2 is available, and the
    // checks below then skip.
    if (x2.isNull()) QSKIP("no screen at ratio 2");
    QVERIFY(KVHasDeviceDetail(x2));
    // The invalid new name is drawn in red.
    const QImage shot = x2;
    bool red = false;
    // The scan stops at the first strongly red pixel (red above 200, green and blue below 60).
    for (int y = 0; y < shot.height() && !red; ++y)
        for (int x = 0; x < shot.width() && !red; ++x) {
            const QColor c = shot.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    QVERIFY(red);
}

// The dialog is a widget, so a full QApplication is needed; the .moc include is needed for the
// Q_OBJECT class in this .cpp.
QTEST_MAIN(tst_formAdvRename)
#include "tst_formAdvRename.moc"
