/*
 * Drives the main window's archive commands end to end against fixture folders: extracting (by
 * rule, into new folders, over conflicts, with passwords, under cancellation), progress reporting,
 * menu states in an archive pane, adding to archives and the settings an outside archiver leaves
 * behind. Each test builds its archives with MakeArchive, starts a window on the fixture's panes,
 * selects or focuses entries and fires a command by menu item, internal command name or direct
 * call. Modal windows are answered by callbacks armed with KVWhenModal before the command runs,
 * since the command blocks inside them. Archive errors are gathered in FErrors by init, so a test
 * can count them.
 */
#include "archive/KVArchive.h"
#include "archive/formAddToArchive.h"
#include "archive/support/ArcFixtures.h"
#include "core/KVProgressSink.h"
#include "core/formGetText.h"
#include "main/formMain.h"
#include "operations/KVOperationTypes.h"
#include "operations/formFileExists.h"
#include "operations/formProgress.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVShellChangeNotify.h"
#include "support/KVTestModal.h"
#include "support/KVTestProgressSink.h"
#include "support/KVTestShots.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {
using KVMainTest::pane;
using KVMainTest::readAll;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;
using Korvabine::KZSetting;

// Answers every modal window with Answer until Done is set; counts them.
struct TAnswerAll
{
    // Called with each modal window while Done is false; it must close or accept the window, or
    // the command stays blocked.
    std::function<void(QWidget *)> Answer;
    int Count = 0;
    bool Done = false;
};
void answerAll(const std::shared_ptr<TAnswerAll> &a)
{
    // Re-arming from inside the callback is what lets a chain of windows be answered; once Done is
    // set the pending callback returns at once, so a late window no longer reaches Answer or its
    // captured locals.
    KVWhenModal([a](QWidget *w) {
        if (a->Done) return;
        ++a->Count;
        a->Answer(w);
        answerAll(a);
    });
}

// Moves the list's focus to the entry named name, which the focus-based archive commands act on
// when nothing is selected.
void focusArchiveEntry(TKorvabineView *view, const QString &name)
{
    auto *list = view->ListView();
    list->SetItemIndex(list->FileList()->Find(name));
}

// Reads the entry keys of the archive at path and sorts them, so that comparisons do not depend on
// the order the archiver stored them in.
QStringList entriesOf(const QString &path)
{
    TKVArchive archive;
    archive.SetFileName(path);
    QStringList keys;
    for (int i = 0; i < archive.FFiles.Count(); ++i)
        keys << archive.FFiles.Key(i);
    keys.sort();
    return keys;
}
} // namespace

class tst_formMainArchive : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void autoExtractDecidesPerArchive();
    void nonArchiveAloneDoesNothing();
    void newFolderFromMenu();
    void conflictAnswerCarries_data();
    void conflictAnswerCarries();
    void chosenDestinationAndNonAsciiPassword();
    void cancelDuringRunRefusesCloseAndFails();
    void extractionReportsThroughItsSink_data();
    void extractionReportsThroughItsSink();
    void archivePaneDisablesFolderModes();
    void addProposesNamesAndWritesZip();
    void addFolderTicksSubfolders();
    void outsideArchiverStoresItsProgram();
    void openedEntryOnlyWhenWhole();

private:
    QStringList FErrors;
};

// Runs before every test: clears errors left by the previous one and routes each archive error
// text into FErrors.
void tst_formMainArchive::init()
{
    FErrors.clear();
    TKVArchive::ShowError = [this](const QString &Text) { FErrors << Text; };
}

// a.zip holds a single top folder, so it goes straight to a/; b.zip holds loose files, so they get
// a new b/; c.tar mixes a folder and a file, so it lands whole in c/, giving c/c/x.txt.
void tst_formMainArchive::autoExtractDecidesPerArchive()
{
    TFixture fx;
    QVERIFY(MakeArchive(fx.left + "/a.zip", "zip", {{"a/x.txt", "ax"}, {"a/y.txt", "ay"}}));
    QVERIFY(MakeArchive(fx.left + "/b.zip", "zip", {{"x.txt", "bx"}, {"y.txt", "by"}}));
    QVERIFY(MakeArchive(fx.left + "/c.tar", "tar", {{"c/x.txt", "cx"}, {"readme.txt", "cr"}}));
    QFile bad(fx.left + "/bad.zip");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Only the zip signature followed by junk, so opening it fails and adds exactly one entry to
    // FErrors.
    bad.write("PK\3\4 not really");
    bad.close();
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // The damaged archive and the folder are passed over; the others are still extracted.
    selectNames(view, {"a.zip", "bad.zip", "sub", "b.zip", "c.tar"});
    w->ExecuteInternalCommand("AutoExtract", QString());

    const QStringList tree = TreeOf(fx.left);
    for (const char *expected : {"a/x.txt", "a/y.txt", "b/x.txt", "b/y.txt", "c/c/x.txt", "c/readme.txt"})
        QVERIFY2(tree.contains(expected), expected);
    // a.zip's own top folder is not wrapped again in a second a/.
    QVERIFY(!tree.contains("a/a/"));
    QCOMPARE(readAll(fx.left + "/b/y.txt"), QByteArray("by"));
    QCOMPARE(FErrors.size(), 1);
    // The failure of bad.zip does not leave the overall result false, because the other archives
    // succeeded.
    QVERIFY(w->Archive().FArcLastResult);
    // The selection was kept aside and cleared; the pane shows what was made.
    QCOMPARE(w->FLastSelection->GetCount(), 5);
    QCOMPARE(view->ListView()->GetSelCount(), 0);
    QVERIFY(view->ListView()->FileList()->Find(u"b") >= 0);
    // The folder the archives were extracted into becomes the remembered destination.
    QCOMPARE(QDir::cleanPath(w->DestHistory().FLastDestination), fx.left);
    QVERIFY(w->isEnabled());
    QVERIFY(!w->RunProgress().Form());
}

// With only a non-archive selected, AutoExtract changes nothing: no files, no cleared selection
// and no remembered destination.
void tst_formMainArchive::nonArchiveAloneDoesNothing()
{
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    selectNames(view, {"c.txt"});
    const QStringList before = TreeOf(fx.left);
    w->ExecuteInternalCommand("AutoExtract", QString());
    QCOMPARE(TreeOf(fx.left), before);
    QCOMPARE(view->ListView()->GetSelCount(), 1);
    QVERIFY(w->DestHistory().FLastDestination.isEmpty());
}

void tst_formMainArchive::newFolderFromMenu()
{
    TFixture fx;
    // Docs and Docs(2) exist as folders and Docs(3) as a file, so the new folder named after the
    // archive must skip to Docs(4).
    QVERIFY(MakeArchive(fx.left + "/Docs.zip", "zip", {{"Docs/x.txt", "x"}}));
    for (const char *d : {"Docs", "Docs(2)"})
        QVERIFY(QDir(fx.left).mkdir(d));
    KVMainTest::touch(fx.left + "/Docs(3)"); // a file in the way is kept, not written through
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    focusArchiveEntry(view, "Docs.zip");
    QAction *item = w->Item("miArcExtractToFolder"); // hidden in the menu, still wired
    QVERIFY(item);
    item->trigger();
    QCOMPARE(readAll(fx.left + "/Docs(4)/Docs/x.txt"), QByteArray("x"));
    // The file named Docs(3) still reads as it did before the command ran.
    QCOMPARE(readAll(fx.left + "/Docs(3)"), QByteArray("x"));
    // The existing Docs folder is never reused as the target.
    QVERIFY(QDir(fx.left + "/Docs").isEmpty());
}

void tst_formMainArchive::conflictAnswerCarries_data()
{
    // newer chooses between the two overwrite buttons; asked is how many conflict windows should
    // appear across both archives.
    QTest::addColumn<bool>("newer");
    QTest::addColumn<int>("asked");
    QTest::newRow("overwrite for all carries on") << false << 1;
    QTest::newRow("newer for all asks again") << true << 2;
}

void tst_formMainArchive::conflictAnswerCarries()
{
    QFETCH(bool, newer);
    QFETCH(int, asked);
    TFixture fx;
    // One year ahead (86400 * 365 seconds), so both entries are newer than the same.txt that touch
    // creates now.
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 86400 * 365;
    QVERIFY(MakeArchive(fx.left + "/p.zip", "zip", {{"same.txt", "P", TFixtureEntry::File, {}, future}}));
    QVERIFY(
        MakeArchive(fx.left + "/q.zip", "zip", {{"same.txt", "Q", TFixtureEntry::File, {}, future + 60}}));
    KVMainTest::touch(fx.left + "/same.txt");
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    selectNames(view, {"p.zip", "q.zip"});

    auto a = std::make_shared<TAnswerAll>();
    bool renameOffered = true, newerShown = false;
    // Records what the conflict window offered, ticks apply-to-all and answers; any other window
    // is closed so the command is not left blocked.
    a->Answer = [&, newer](QWidget *box) {
        auto *d = qobject_cast<TfFileExists *>(box);
        if (!d) {
            box->close();
            return;
        }
        renameOffered = d->btnRename->isEnabled();
        newerShown = d->btnOverNewer->isVisible();
        d->chkApplyAll->setChecked(true);
        (newer ? d->btnOverNewer : d->btnOverwrite)->click();
    };
    answerAll(a);
    w->Item("miArcExtractToCurr")->trigger();
    // The command has returned, so stop answering before the locals this callback captured by
    // reference go out of scope.
    a->Done = true;
    QCOMPARE(a->Count, asked);
    // Renaming is not offered for this conflict, while the overwrite-if-newer button is shown.
    QVERIFY(!renameOffered);
    QVERIFY(newerShown);
    // q.zip's copy wins in both rows, since it is extracted after p.zip and is 60 seconds newer.
    QCOMPARE(readAll(fx.left + "/same.txt"), QByteArray("Q"));
}

void tst_formMainArchive::chosenDestinationAndNonAsciiPassword()
{
    TFixture fx;
    const QString password = QStringLiteral("pässwörd €日本");
    // The password is stored as UTF-8 bytes, so the extraction only succeeds if the typed text
    // reaches the archive with the same encoding.
    QVERIFY(MakeArchive(fx.left + "/enc.zip", "zip", {{"secret.txt", "hidden"}}, password.toUtf8()));
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    focusArchiveEntry(view, "enc.zip");
    QString caption, current, target;
    // The chooser receives the caption, the folder the archive is in and the proposed target, here
    // the other pane; returning the target accepts it.
    w->Archive().OnChooseExtractDest = [&](const QString &c, const QString &from, const QString &to) {
        caption = c;
        current = from;
        target = to;
        return to;
    };
    bool masked = false;
    // Types the password into the masked field and confirms; windows without a password field are
    // closed.
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfGetText *>(box);
        if (!d || !d->FPasswordEdit) {
            box->close();
            return;
        }
        masked = d->FPasswordEdit->echoMode() == QLineEdit::Password;
        d->FPasswordEdit->setText(password);
        d->btnOK->click();
    });
    w->ExecuteInternalCommand("Extract", QString());
    QCOMPARE(caption, QStringLiteral("Extract - Select a destination"));
    QCOMPARE(QDir::cleanPath(current), fx.left);
    QCOMPARE(QDir::cleanPath(target), fx.right);
    QVERIFY(masked);
    QCOMPARE(readAll(fx.right + "/secret.txt"), QByteArray("hidden"));
    QCOMPARE(QDir::cleanPath(w->DestHistory().FLastDestination), fx.right);
    QVERIFY(FErrors.isEmpty());

    // A cancelled chooser ends the command before anything is touched.
    w->Archive().OnChooseExtractDest = [](const QString &, const QString &, const QString &) {
        return QString();
    };
    selectNames(view, {"enc.zip"});
    w->ExecuteInternalCommand("Extract", QString());
    // The selection is still there, showing the command stopped before clearing it.
    QCOMPARE(view->ListView()->GetSelCount(), 1);
}

void tst_formMainArchive::cancelDuringRunRefusesCloseAndFails()
{
    TFixture fx;
    std::vector<TFixtureEntry> many;
    // Twenty entries of 1000 bytes each, enough that the run is still going while the password
    // window is open.
    for (int i = 0; i < 20; ++i)
        many.emplace_back(QStringLiteral("f%1.txt").arg(i), QByteArray(1000, 'x'));
    QVERIFY(MakeArchive(fx.left + "/big.zip", "zip", many, "pw"));
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Remembered so the test can check that folder watching is put back as it was once the run
    // ends.
    const bool watching = view->ChangeNotify()->Active();
    focusArchiveEntry(view, "big.zip");

    bool closed = true, enabled = true, progressShown = false, again = false;
    // The password window opens mid-run, so from here the test probes the window's state while
    // extraction is in progress.
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfGetText *>(box);
        if (!d || !d->FPasswordEdit) {
            box->close();
            return;
        }
        // Closing the main window is refused while the run is going, and the window is disabled
        // under the progress window.
        closed = w->close();
        enabled = w->isEnabled();
        progressShown = w->RunProgress().Form() && w->RunProgress().Form()->isVisible();
        if (progressShown) KVSaveShotsAtRatios(w->RunProgress().Form(), "extract-progress");
        // A second command while one runs is refused, not nested.
        w->ExecuteInternalCommand("AutoExtract", QString());
        again = QFileInfo::exists(fx.left + "/big/big");
        // Cancel is pressed before the password is given, so the run stops at its next callback
        // even though OK follows.
        w->RunProgress().Form()->btnCancel->click();
        d->FPasswordEdit->setText("pw");
        d->btnOK->click();
    });
    w->Item("miArcExtractAuto")->trigger();
    QVERIFY(!closed);
    QVERIFY(!enabled);
    QVERIFY(progressShown);
    QVERIFY(!again);
    // Stopped at the first callback: nothing written, and the run counts as failed.
    QCOMPARE(TreeOf(fx.left + "/big"), QStringList());
    QVERIFY(!w->Archive().FArcLastResult);
    QVERIFY(w->isEnabled());
    QVERIFY(!w->RunProgress().Form());
    QCOMPARE(view->ChangeNotify()->Active(), watching);
    QVERIFY(w->isVisible());
}

void tst_formMainArchive::extractionReportsThroughItsSink_data()
{
    // cancelAt is handed to the scripted sink; 0 runs to the end and 1 cancels from the sink.
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("whole run") << 0;
    QTest::newRow("cancelled from the sink") << 1;
}

void tst_formMainArchive::extractionReportsThroughItsSink()
{
    QFETCH(int, cancelAt);
    TFixture fx;
    QVERIFY(MakeArchive(fx.left + "/a.zip", "zip", {{"x.txt", "ax"}, {"y.txt", "ay"}, {"z.txt", "az"}}));
    auto w = start(fx.args());
    Korvabine::TKVScriptedProgressSink sink;
    sink.CancelAt(cancelAt);
    // Replaces the run's progress reporting with the scripted sink, so every begin, update and end
    // is recorded.
    w->RunProgress().FProgress = &sink;
    int answer = 0;
    w->Archive().ExtractArchive(fx.left + "/a.zip", fx.right, QStringList(), answer, Korvabine::emCurrent);

    // A whole extraction is reported as one Archive step with a token, ended once, with no reports
    // outside that step.
    QCOMPARE(sink.Begins().size(), size_t(1));
    QCOMPARE(sink.Begins()[0].Kind, Korvabine::TKVProgressKind::Archive);
    QCOMPARE(sink.Begins()[0].Caption, QStringLiteral("Extracting..."));
    QVERIFY(sink.Begins()[0].Token);
    QCOMPARE(sink.Ends(), 1);
    QCOMPARE(sink.Stray(), 0);
    QVERIFY(!w->RunProgress().Form());
    QVERIFY(w->isEnabled());
    QStringList names;
    int percent = -1;
    // Collects the file names reported in order and the highest percent seen; updates with no file
    // name carry only progress.
    for (const auto &view : sink.Updates()) {
        if (!view.FileName.isEmpty()) names << view.FileName;
        percent = qMax(percent, view.Percent);
    }
    if (cancelAt == 0) {
        // A full run names each entry once, in order, and reaches 100 percent.
        QCOMPARE(names, QStringList({"x.txt", "y.txt", "z.txt"}));
        QCOMPARE(percent, 100);
        QVERIFY(w->Archive().FArcLastResult);
        QCOMPARE(readAll(fx.right + "/z.txt"), QByteArray("az"));
    } else {
        // The sink's cancel reaches the archive at its next event: the run stops and counts as failed.
        QVERIFY(!w->Archive().FArcLastResult);
        QVERIFY(!QFile::exists(fx.right + "/z.txt"));
    }
}

void tst_formMainArchive::archivePaneDisablesFolderModes()
{
    TFixture fx;
    QVERIFY(MakeArchive(fx.left + "/in.zip", "zip", {{"d/x.txt", "x"}, {"top.txt", "t"}}));
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Opens the archive as the pane's root so the pane lists its entries instead of a folder.
    QVERIFY(KVMainTest::showArchiveRoot(view, fx.left + "/in.zip"));
    // Building the popup menu is what updates the enabled state of the archive items.
    w->Archive().pmArchivePopup();
    // The three modes that extract beside the archive or into a folder next to it are off inside
    // an archive pane; plain Extract stays on.
    for (const char *name : {"miArcExtractToCurr", "miArcExtractToFolder", "miArcExtractAuto"})
        QVERIFY2(!w->Item(name)->isEnabled(), name);
    QVERIFY(w->Item("miArcExtract")->isEnabled());

    // AutoExtract still asks for the destination there, and takes only the chosen entries.
    int asked = 0;
    w->Archive().OnChooseExtractDest = [&](const QString &, const QString &, const QString &) {
        ++asked;
        return fx.right;
    };
    selectNames(view, {"d"});
    w->ExecuteInternalCommand("AutoExtract", QString());
    QCOMPARE(asked, 1);
    // Only the selected folder d is extracted, into a folder named after the archive under the
    // chosen destination.
    QCOMPARE(TreeOf(fx.right + "/in"), (QStringList{"d/", "d/x.txt"}));
}

void tst_formMainArchive::addProposesNamesAndWritesZip()
{
    TFixture fx;
    auto w = start(fx.args());
    w->show();
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Preset format and compression level, to check the add window starts from the stored settings
    // and writes changes back.
    KZSetting->arcformat = 1;
    KZSetting->arccomplevel = 2;
    selectNames(view, {"a b.txt", "c.txt"});
    QStringList proposed;
    bool recursive = true;
    int level = -1;
    // Records the proposed archive names, the subfolder tick and the level shown, then drops the
    // level to 0 before accepting.
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfAddToArc *>(box);
        if (!d) {
            box->close();
            return;
        }
        for (int i = 0; i < d->cbFileName->count(); ++i)
            proposed << d->cbFileName->itemText(i);
        recursive = d->chkRecursive->isChecked();
        level = d->cbCompLevel->currentIndex();
        d->cbCompLevel->setCurrentIndex(0);
        d->btnOk->click();
    });
    w->Item("miArcAdd")->trigger();
    // The archive is named after the current folder; the second choice is the same name in the
    // other pane's folder.
    QCOMPARE(proposed, (QStringList{"left.zip", fx.right + "/left.zip"}));
    // Subfolders are not ticked when only files are selected.
    QVERIFY(!recursive);
    QCOMPARE(level, 2);
    QCOMPARE(entriesOf(fx.left + "/left.zip"), (QStringList{"a b.txt", "c.txt"}));
    QVERIFY(w->Archive().FArcLastResult);
    // The level picked in the window becomes the stored setting, while the format setting stays as
    // it was.
    QCOMPARE(KZSetting->arccomplevel, 0);
    QCOMPARE(KZSetting->arcformat, 1);
    QVERIFY(QFileInfo::exists(fx.left + "/c.txt")); // copied, not moved
    // Focus moves to the new archive, and the process's current folder is the pane's folder.
    QCOMPARE(view->ListView()->GetItemFocused()->GetFileName(), QStringLiteral("left.zip"));
    QCOMPARE(QDir::currentPath(), fx.left);
}

void tst_formMainArchive::addFolderTicksSubfolders()
{
    TFixture fx;
    KVMainTest::touch(fx.left + "/sub/inner.txt");
    // A single pane, so there is no other pane's folder to propose.
    auto w = start(fx.args({"/pane:single"}));
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    focusArchiveEntry(view, "sub");
    QStringList proposed;
    bool recursive = false;
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfAddToArc *>(box);
        if (!d) {
            box->close();
            return;
        }
        for (int i = 0; i < d->cbFileName->count(); ++i)
            proposed << d->cbFileName->itemText(i);
        recursive = d->chkRecursive->isChecked();
        d->SetFormat(1);
        d->btnOk->click();
    });
    w->Archive().miArcAddToArchiveClick(true);
    QCOMPARE(proposed, QStringList{"sub.zip"}); // one pane: no second choice
    // Subfolders are ticked by default when a folder is being added.
    QVERIFY(recursive);
    QCOMPARE(entriesOf(fx.left + "/sub.zip"), QStringList{"sub/inner.txt"});
    // Moving applies to the outside archivers only: a ZIP leaves its sources where they were.
    QVERIFY(QFileInfo::exists(fx.left + "/sub/inner.txt"));
}

void tst_formMainArchive::outsideArchiverStoresItsProgram()
{
    TFixture fx;
    const QString log = fx.root.filePath("args.txt");
    const QString fake = fx.root.filePath("fake7z");
    {
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + QFile::encodeName(log) + "'\n");
    }
    QVERIFY(QFile::setPermissions(fake,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Other archivers' program paths are set so the test can check that only the chosen archiver's
    // setting changes.
    KZSetting->rarprog = "/keep/rar";
    KZSetting->arjprog = "/keep/arj";
    KZSetting->alzprog = "/keep/alz";
    KZSetting->arcformat = 1;
    focusArchiveEntry(view, "c.txt");
    KVWhenModal([&](QWidget *box) {
        auto *d = qobject_cast<TfAddToArc *>(box);
        if (!d) {
            box->close();
            return;
        }
        d->rb7z->click();
        d->eExternalProg->setText(fake);
        // 5 GB is 5368709120 bytes, above what 32 bits can hold; the expected switch below is that
        // count in thousands, truncated to 5368709.
        d->cbVolume->setEditText("5 GB"); // past 32 bits
        d->btnOk->click();
    });
    w->ExecuteInternalCommand("AddToArchive", QString());
    // Choosing 7z stores the typed program path under the 7z setting and changes the stored
    // format.
    QCOMPARE(KZSetting->sevenzprog, fake);
    QCOMPARE(KZSetting->arcformat, 5);
    QCOMPARE((QStringList{KZSetting->rarprog, KZSetting->arjprog, KZSetting->alzprog}),
             (QStringList{"/keep/rar", "/keep/arj", "/keep/alz"}));
    const QStringList args = QString::fromUtf8(readAll(log)).split('\n');
    QVERIFY2(args.contains("-v5368709k"), qPrintable(args.join(' ')));
    // The archive path is made from the focused file's base name with the 7z extension.
    QVERIFY2(args.contains(fx.left + "/c.7z"), qPrintable(args.join(' ')));
}

// An entry opened from a pane is extracted into a private folder first: a damaged one leaves
// nothing in the scratch folder to be opened, not even an older copy of the same name.
void tst_formMainArchive::openedEntryOnlyWhenWhole()
{
    TFixture fx;
    QVERIFY(MakeArchive(fx.left + "/good.zip", "zip", {{"d/x.txt", "fresh"}}));
    // Writes a stored zip whose entry is 1000 A bytes, then flips one bit inside that data, so the
    // entry opens but its contents fail the check.
    QVERIFY(!RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)
z.writestr('d/x.txt', b'A' * 1000)
z.close()
d = bytearray(open(sys.argv[1], 'rb').read())
d[d.find(b'A' * 1000) + 10] ^= 1
open(sys.argv[1], 'wb').write(d)
)",
                       {fx.left + "/bad.zip"})
                 .isNull());
    const QString scratch = fx.root.filePath("scratch");
    QVERIFY(QDir().mkpath(scratch + "/d"));
    // A stale file with the same name in the scratch folder, which a failed extraction must not
    // leave behind.
    KVMainTest::touch(scratch + "/d/x.txt"); // left by an earlier open of another archive
    auto w = start(fx.args());
    int answer = 6;
    // Extracting one entry into scratch, as opening an entry from a pane does; answer and the last
    // argument are passed through as the command would pass them.
    w->ExtractArchive(fx.left + "/bad.zip", scratch, {"d/x.txt"}, answer, 4);
    QVERIFY(!w->Archive().FArcLastResult);
    // The damaged entry fails with one error, and the stale copy is gone too, so nothing can be
    // opened by mistake.
    QVERIFY(!QFileInfo::exists(scratch + "/d/x.txt"));
    QCOMPARE(FErrors.size(), 1);
    w->ExtractArchive(fx.left + "/good.zip", scratch, {"d/x.txt"}, answer, 4);
    QVERIFY(w->Archive().FArcLastResult);
    QCOMPARE(readAll(scratch + "/d/x.txt"), QByteArray("fresh"));
    // After the good extraction the scratch folder holds only the entry, so the private folder was
    // moved into place or removed.
    QCOMPARE(TreeOf(scratch), (QStringList{"d/", "d/x.txt"})); // no private folder stays behind
}

QTEST_MAIN(tst_formMainArchive)
#include "tst_formMainArchive.moc"
