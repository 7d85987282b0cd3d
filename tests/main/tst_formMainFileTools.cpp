// The file tools from the window: every item once, the viewer with a name holding blanks and an
// archive entry that would lead out of the scratch folder, attributes, comments, clipboard texts,
// links, folder sizes, the saved list, and the maker's pages when their settings are empty.

#include "archive/support/ArcFixtures.h"
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "controls/KVLabel.h"
#include "core/KVCommands.h"
#include "core/KorvabineStartup.h"
#include "core/formMsgBox.h"
#include "main/formMain.h"
#include "main/formMainFileTools.h"
#include "panes/KVCalcFolderSize.h"
#include "panes/KVDescriptions.h"
#include "panes/KVPaneSite.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVSelectedFiles.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/SourceKinds.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVPropertiesDialog.h"
#include "shell/KVShellChangeNotify.h"
#include "support/KVTestFiles.h"
#include "support/KVTestListDrawn.h"
#include "support/KVTestModal.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"
#include "tools/attributes/formChangeAttr.h"
#include "tools/filecmds/KVFileCommandRules.h"
#include "tools/savelist/formSaveList.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

namespace {
using Korvabine::KZSetting;
using Korvabine::TKVTextViewLaunch;
using KVMainTest::pane;
using KVMainTest::selectedNames;
using KVMainTest::selectNames;
using KVMainTest::start;
using TFixture = KVMainTest::TMainFixture;

// What the group would have started or opened instead of doing it.
struct TFtRecorder
{
    // Every text-view launch the tools asked for, in order; the tests check how many there were
    // and which file each one named.
    QList<TKVTextViewLaunch> Launches;
    // Every page the tools asked to open. A test fails when a page is opened while its setting is
    // empty, blank or not https.
    QList<QUrl> Urls;
};

// Starts the window on the fixture's folders and replaces the group's start, open and desktop
// hooks with recorders, so nothing real is launched. It then makes the left pane active, since
// commands act on the active view. The lambdas hold rec by reference, so rec must outlive every
// command run through this window.
std::unique_ptr<TfMain> ftStartTools(const TFixture &fx, TFtRecorder &rec, const QString &desktop = QString())
{
    auto w = start(fx.args());
    TKVFileToolCommands &tools = w->FileTools();
    // Returning true reports the launch as started, so no "cannot be started" box comes up.
    tools.StartTextView = [&rec](const TKVTextViewLaunch &Launch) {
        rec.Launches << Launch;
        return true;
    };
    tools.OpenUrl = [&rec](const QUrl &Url) {
        rec.Urls << Url;
        return true;
    };
    // The desktop path is captured by value, so the hook stays valid after the caller's argument
    // is gone.
    tools.DesktopFolder = [desktop] { return desktop; };
    // Pane 0 lists fx.left: the tests expect paths such as fx.left + "/c.txt".
    w->SetActiveView(pane(*w, 0));
    return w;
}

// Moves the list's focus to the named entry. A failed QVERIFY2 here returns only from this helper:
// the calling test is marked failed but keeps running.
void ftFocusName(TKorvabineView *view, const QString &name)
{
    auto *list = view->ListView();
    // Find gives a negative index for a name not in the list.
    const int index = list->FileList()->Find(name);
    QVERIFY2(index >= 0, qPrintable(name));
    list->SetItemIndex(index);
}

// Closes the menus that pop up (the file context menu) while it lives.
class TFtPopupCloser
{
public:
    // Polls every 10 ms instead of waiting for a signal. A popup menu runs its own event loop
    // while open, and the timer still fires inside that loop.
    TFtPopupCloser()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                // Counts the popups closed. The context-menu row of eachItemOnce requires at least
                // one.
                ++Closed;
                popup->close();
            }
        });
        FTimer.start();
    }
    int Closed = 0;

private:
    // The timer is destroyed with the object, so popups are closed only while the closer is in
    // scope.
    QTimer FTimer;
};

// The next message box: its text kept, then closed with its first button.
void ftAnswerBox(QString *Text)
{
    KVWhenModal([Text](QWidget *w) {
        // Only a message box's text is kept; any other window is closed and Text is left as it
        // was.
        if (auto *box = qobject_cast<TfMsgBox *>(w)) *Text = box->Text();
        w->close();
    });
}

// The search path and desktop a window starts with: fake programs in a private folder, restored
// when the scope ends.
struct TFtSearchPath
{
    // Private folder for the fake programs; it is removed with the struct.
    QTemporaryDir Bin;
    // Member initialisers run before the constructor body, so these hold the values from before
    // the constructor changes them.
    QByteArray OldPath = qgetenv("PATH");
    QByteArray OldDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    TFtSearchPath(const QStringList &Programs, const QByteArray &Desktop)
    {
        for (const QString &name : Programs) {
            QFile file(Bin.filePath(name));
            // If a file cannot be created, the constructor returns before PATH and the desktop are
            // changed, and the window starts with the caller's environment.
            if (!file.open(QIODevice::WriteOnly)) return;
            // Each fake program is a shell script that exits with 0, so it can be found and
            // started but does nothing.
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            // The owner's execute bit is needed for a PATH lookup to treat the file as a program.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH is replaced, not extended, so only the fake programs can be found; with installed
        // {"systemsettings"}, that name is the only one that resolves.
        qputenv("PATH", QFile::encodeName(Bin.path()));
        // The value may be a colon-separated list, as in the "ubuntu:GNOME" row.
        qputenv("XDG_CURRENT_DESKTOP", Desktop);
    }
    ~TFtSearchPath()
    {
        qputenv("PATH", OldPath);
        qputenv("XDG_CURRENT_DESKTOP", OldDesktop);
    }
};

// Uses lstat, so a symlink's own mode is read rather than its target's. The result is 0 when the
// path cannot be read, so every permission bit tests as clear.
quint32 ftModeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}
} // namespace

// Each private slot is one Qt Test function. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class tst_formMainFileTools : public QObject
{
    Q_OBJECT
private slots:
    void eachItemOnce_data();
    void eachItemOnce();
    void viewerGetsNameWithBlanksAsOneArgument();
    void viewerThatCannotStartIsTold_data();
    void viewerThatCannotStartIsTold();
    void archiveEntryOnlyInsideScratch();
    void attributesThroughTheWindow();
    void commentsEditAndClear();
    void copyPaths_data();
    void copyPaths();
    void linksAndFolderSizes();
    void saveListOfEverything();
    void makerPages_data();
    void makerPages();
    void hiddenItemsAndCaptions();
    void launchers_data();
    void launchers();
};

// Each row names a QAction by object name, the object name expected among the modal windows it
// shows, and the number of viewer launches. Only the view and edit items launch anything; their
// "mip" twins from the file menu must behave the same.
void tst_formMainFileTools::eachItemOnce_data()
{
    QTest::addColumn<QString>("Item");
    QTest::addColumn<QString>("Window"); // object name of the modal window it shows; empty: none
    QTest::addColumn<int>("Launches");
    QTest::newRow("view") << "miTextViewer"
                          << "" << 1;
    QTest::newRow("view from the file menu") << "mipView"
                                             << "" << 1;
    QTest::newRow("edit") << "miTextEditor"
                          << "" << 1;
    QTest::newRow("edit from the file menu") << "mipEdit"
                                             << "" << 1;
    QTest::newRow("attributes") << "miChangeAttributes"
                                << "formChangeAttr" << 0;
    QTest::newRow("attributes from the file menu") << "mipChangeAttr"
                                                   << "formChangeAttr" << 0;
    QTest::newRow("comment") << "miDescription"
                             << "fGetText" << 0;
    QTest::newRow("comment from the file menu") << "mipDescription"
                                                << "fGetText" << 0;
    QTest::newRow("clear comments") << "miClearDescriptions"
                                    << "fMsgBox" << 0;
    QTest::newRow("full path") << "miCopyFullPath"
                               << "" << 0;
    QTest::newRow("name") << "miCopyFileName"
                          << "" << 0;
    QTest::newRow("folder") << "miCopyPath"
                            << "" << 0;
    QTest::newRow("properties") << "miProperties"
                                << "" << 0;
    QTest::newRow("properties from the file menu") << "mipProperties"
                                                   << "" << 0;
    QTest::newRow("context menu") << "mipExplorerMenu"
                                  << "" << 0;
    QTest::newRow("open with") << "mipOpenWith"
                               << "formOpenWith" << 0;
    QTest::newRow("desktop link") << "miShortcutOnDesktop"
                                  << "" << 0;
    QTest::newRow("folder sizes") << "miCalculateSelectedFolderSize"
                                  << "" << 0;
    QTest::newRow("crc") << "miCRC"
                         << "formChecksum" << 0;
    QTest::newRow("md5") << "miMD5"
                         << "formChecksum" << 0;
    QTest::newRow("sha1") << "miSHA1"
                          << "formChecksum" << 0;
    QTest::newRow("saved list") << "miSaveList"
                                << "formSaveList" << 0;
    QTest::newRow("what is this file") << "miFileInfo"
                                       << "fMsgBox" << 0;
    QTest::newRow("clean-up") << "miCleanupDisk"
                              << "formCleanup" << 0;
    QTest::newRow("help") << "miHelp"
                          << "fMsgBox" << 0;
    QTest::newRow("languages") << "miMoreLanguages"
                               << "fMsgBox" << 0;
    QTest::newRow("home page") << "miHomepage"
                               << "fMsgBox" << 0;
    QTest::newRow("e-mail") << "miEmail"
                            << "fMsgBox" << 0;
}

// Each item runs from its menu with the focused file "c.txt" and the modal windows closed at once.
void tst_formMainFileTools::eachItemOnce()
{
    // The same flow for every row: a comment is saved for c.txt, c.txt is focused, the item is
    // triggered, and the modal windows and launches are checked.
    QFETCH(QString, Item);
    QFETCH(QString, Window);
    QFETCH(int, Launches);
    TFixture fx;
    QTemporaryDir desktop;
    // The comment is written before the window starts, so c.txt has a comment and descript.dat
    // exists. The last check in this test relies on that file.
    TKVDescriptions comments(fx.left);
    QVERIFY(comments.SetDescription("c.txt", "note") && comments.Save());
    TFtRecorder rec;
    // Passing a temporary desktop lets the desktop-link row create its link where the test can
    // inspect it.
    auto w = ftStartTools(fx, rec, desktop.path());
    TKorvabineView *view = pane(*w, 0);
    ftFocusName(view, "c.txt");
    // Items are looked up by their object name as a C string; the names are plain ASCII, so
    // toLatin1 keeps them intact.
    QAction *action = w->Item(Item.toLatin1().constData());
    QVERIFY(action);
    // Checks that the command registry connects this item to a command, not just that the action
    // exists and is enabled.
    QVERIFY2(w->Registry().IsItemWired(Item), "not wired");
    QVERIFY(action->isEnabled());
    QStringList seen;
    {
        // The recorder and the closer live only inside the braces, so both stop before the checks
        // that follow.
        TKVModalRecorder modal;
        TFtPopupCloser popups;
        action->trigger();
        // Runs queued events so that windows posted by the action are seen before Seen is copied.
        QApplication::processEvents();
        seen = modal.Seen;
        if (Item == "mipExplorerMenu") KV_TRY_VERIFY(popups.Closed >= 1);
    }
    QStringList names;
    // Keeps only the field after the first '|' of each recorded entry, which is compared with
    // object names; an entry "x|formChecksum" gives "formChecksum".
    for (const QString &s : seen)
        names << s.section('|', 1);
    // An empty Window means that no modal window may have appeared at all.
    if (Window.isEmpty())
        QVERIFY2(names.isEmpty(), qPrintable(names.join(',')));
    else
        QVERIFY2(names.contains(Window), qPrintable(names.join(',')));
    QCOMPARE(rec.Launches.size(), Launches);
    // Every launch must name the focused file by its full path.
    for (const TKVTextViewLaunch &l : rec.Launches)
        QCOMPARE(l.File, fx.left + "/c.txt");
    // A page is never opened while its setting is empty.
    QVERIFY(rec.Urls.isEmpty());

    // The endsWith match covers both miProperties and mipProperties. The dialog is looked up as a
    // child of the window because it was not among the modal windows.
    if (Item.endsWith("Properties")) {
        TKVPropertiesDialog *dialog = w->findChild<TKVPropertiesDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->Info().Paths, QStringList{fx.left + "/c.txt"});
        dialog->close();
    }
    if (Item == "miShortcutOnDesktop")
        QCOMPARE(QFileInfo(desktop.filePath("c.txt")).symLinkTarget(), fx.left + "/c.txt");
    if (Item == "miCopyFullPath") QCOMPARE(QGuiApplication::clipboard()->text(), fx.left + "/c.txt");
    // Closing the box of the clear command is No: the comments stay.
    QVERIFY(QFileInfo::exists(fx.left + "/descript.dat"));
    // The change notifier must be active again after every item.
    QCOMPARE(view->ChangeNotify()->Active(), true);
}

// The configured viewer is a program whose path and the file's name both hold blanks: it gets the
// file as its one argument, started without a shell.
void tst_formMainFileTools::viewerGetsNameWithBlanksAsOneArgument()
{
    TFixture fx;
    const QString out = fx.root.filePath("args.txt");
    const QString viewer = fx.root.filePath("my viewer/view er");
    // The fake viewer writes its argument count and then each argument on its own line into out.
    // The output "1\n<path>\n" therefore proves the name arrived as one argument.
    KVWriteTestFile(viewer, QString("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(out).toUtf8());
    QVERIFY(QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A shell would expand $( ), backquotes and quotes, so getting this name back unchanged shows
    // the viewer was started without one.
    KVMainTest::touch(fx.left + "/$(x) `y` 'q'.txt");
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // The setting is changed on the running window; the later View commands read it from there.
    KZSetting->textviewer = viewer;
    view->RefreshList(false, false, QString());
    for (const QString &name : {QString("a b.txt"), QString("$(x) `y` 'q'.txt")}) {
        // Out is removed first, so the wait below sees this run's output and not the previous
        // name's.
        QFile::remove(out);
        ftFocusName(view, name);
        w->ExecuteInternalCommand("View", QString());
        // The viewer runs as a separate process, so the test waits for its file rather than
        // checking at once.
        KV_TRY_VERIFY(QFileInfo(out).size() > 0);
        KV_TRY_COMPARE(QString::fromUtf8(KVReadTestFile(out)), "1\n" + fx.left + "/" + name + "\n");
    }

    // Edit with nothing configured and no editor in the environment: the desktop's handler.
    TFtRecorder rec;
    // The recorder is installed only now, so the View commands above went through the real
    // starter.
    w->FileTools().StartTextView = [&rec](const TKVTextViewLaunch &Launch) {
        rec.Launches << Launch;
        return true;
    };
    // VISUAL and EDITOR are saved and removed around the Edit command, so only the desktop's
    // handler is left to choose.
    const QByteArray visual = qgetenv("VISUAL"), editor = qgetenv("EDITOR");
    qunsetenv("VISUAL");
    qunsetenv("EDITOR");
    KZSetting->texteditor.clear();
    ftFocusName(view, "a b.txt");
    w->ExecuteInternalCommand("Edit", QString());
    qputenv("VISUAL", visual);
    qputenv("EDITOR", editor);
    QCOMPARE(rec.Launches.size(), 1);
    // With no editor setting and neither variable set, the launch kind is tlDesktop.
    QCOMPARE(rec.Launches[0].Kind, TKVTextViewLaunch::tlDesktop);
    QCOMPARE(rec.Launches[0].File, fx.left + "/a b.txt");
    // A folder is neither viewed nor edited.
    ftFocusName(view, "sub");
    // "sub" is a folder, so the launch count stays at 1.
    w->ExecuteInternalCommand("View", QString());
    QCOMPARE(rec.Launches.size(), 1);
}

// A viewer or editor that cannot be started is told once, by its name; the desktop's handler that
// cannot be started by the file's.
void tst_formMainFileTools::viewerThatCannotStartIsTold_data()
{
    // Each row gives the command, the value put into both the viewer and editor settings, and the
    // text the single box must contain. The editor row's setting carries an argument, yet only the
    // program name is expected. An empty setting uses the desktop's handler, whose box names the
    // file instead.
    QTest::addColumn<QString>("Command");
    QTest::addColumn<QString>("Setting");
    QTest::addColumn<QString>("Named");
    QTest::newRow("viewer") << "View"
                            << "/no/such/viewer"
                            << "/no/such/viewer";
    QTest::newRow("editor") << "Edit"
                            << "no-such-editor --new"
                            << "no-such-editor";
    QTest::newRow("desktop handler") << "View"
                                     << ""
                                     << "c.txt";
}

void tst_formMainFileTools::viewerThatCannotStartIsTold()
{
    QFETCH(QString, Command);
    QFETCH(QString, Setting);
    QFETCH(QString, Named);
    TFixture fx;
    auto w = start(fx.args());
    TKorvabineView *view = pane(*w, 0);
    w->SetActiveView(view);
    // Both settings get the row's value, so the result does not depend on which setting the
    // command reads.
    KZSetting->textviewer = KZSetting->texteditor = Setting;
    int tries = 0;
    // Only for the desktop's handler is the starter replaced by one that counts its calls and
    // reports failure; the comma expression counts, then returns false.
    if (Setting.isEmpty())
        w->FileTools().StartTextView = [&tries](const TKVTextViewLaunch &) { return ++tries, false; };
    ftFocusName(view, "c.txt");
    // Every box that comes up, its text kept; the boxes are modal, so all came when the command returns.
    QStringList texts;
    // A box is modal, so the command does not return while it is open. The timer still fires
    // inside the box's own loop and closes it.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || !box->isVisible()) return;
        auto *msg = qobject_cast<TfMsgBox *>(box);
        // A window that is not a message box is recorded by its object name, so any extra dialog
        // breaks the count of one.
        texts << (msg ? msg->Text() : box->objectName());
        box->close();
    });
    closer.start();
    w->ExecuteInternalCommand(Command, QString());
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].contains(Named) && texts[0].contains("started"), qPrintable(texts[0]));
    // The failing handler was tried exactly once.
    if (Setting.isEmpty()) QCOMPARE(tries, 1);
}

// Viewing an archive entry extracts it into the scratch folder, over an earlier copy; an entry whose
// name leads out of it is neither extracted nor opened, and nothing lands beside the scratch folder.
void tst_formMainFileTools::archiveEntryOnlyInsideScratch()
{
    TFixture fx;
    // Writes a zip with one ordinary entry and two whose names climb out of any folder they are
    // extracted into: "../x" directly and "d/../../y" through a subfolder.
    QVERIFY(!RunPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('top.txt', b'fresh')
z.writestr('../x', b'out')
z.writestr('d/../../y', b'out')
z.close()
)",
                       {fx.left + "/in.zip"})
                 .isNull());
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    // An old top.txt is placed in the scratch folder first, so extraction must overwrite it: "old"
    // becomes "fresh".
    const QString scratch = Korvabine::GetTempDirForProgram();
    QVERIFY(!scratch.isEmpty());
    KVWriteTestFile(scratch + "/top.txt", "old");
    TKorvabineView *view = pane(*w, 0);
    QVERIFY(KVMainTest::showArchiveRoot(view, fx.left + "/in.zip"));

    QStringList files;
    // Only file entries are collected; folders such as "d" are skipped.
    for (const auto &item : *view->ListView()->FileList())
        if (item->ItemType == Kvfilelistview::fitFile) files << item->GetFileName();
    QVERIFY(files.contains("top.txt"));
    // Every listed file is viewed, so any escaping entry that did get listed would be tried here
    // too.
    for (const QString &name : files) {
        ftFocusName(view, name);
        w->ExecuteInternalCommand("View", QString());
    }
    QCOMPARE(rec.Launches.size(), 1);
    // The launch carries the scratch folder's canonical path, so the expected path is built the
    // same way.
    QCOMPARE(rec.Launches[0].File, QFileInfo(scratch).canonicalFilePath() + "/top.txt");
    QCOMPARE(KVReadTestFile(scratch + "/top.txt"), QByteArray("fresh"));
    for (const QString &outside :
         {fx.runtime + "/x", fx.runtime + "/y", fx.root.filePath("x"), fx.left + "/x"})
        QVERIFY2(!QFileInfo::exists(outside), qPrintable(outside));

    // The listing leaves such names out; an entry of that name reaching the list anyway is refused.
    QVERIFY(!files.contains("../x"));
    // Inserts the name straight into the file list, bypassing the archive listing.
    view->ListView()->FileList()->Add(QStringLiteral("../x"), 3, 0, 0);
    ftFocusName(view, "../x");
    w->ExecuteInternalCommand("View", QString());
    // Still only the one launch from before.
    QCOMPARE(rec.Launches.size(), 1);
    for (const QString &outside : {fx.runtime + "/x", fx.root.filePath("x")})
        QVERIFY2(!QFileInfo::exists(outside), qPrintable(outside));
}

// OK on the first entry and All: a file and a folder become read-only, both are deselected, the
// notifier is back on; the folder's contents are left alone without Recurse.
void tst_formMainFileTools::attributesThroughTheWindow()
{
    TFixture fx;
    // A file inside sub shows whether the change reached the folder's contents.
    KVMainTest::touch(fx.left + "/sub/inner.txt");
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    TKorvabineView *view = pane(*w, 0);
    selectNames(view, {"c.txt", "sub"});
    int asked = 0;
    // The handler closes any window that is not the attributes dialog. In the dialog it ticks
    // read-only, leaves Recurse off and presses All, so one answer covers both entries.
    KVWhenModal([&asked](QWidget *box) {
        auto *dialog = qobject_cast<TfChangeAttr *>(box);
        if (!dialog) {
            box->close();
            return;
        }
        ++asked;
        dialog->chkReadOnly->setChecked(true);
        dialog->chkRecursive->setChecked(false);
        dialog->btnAll->click();
    });
    w->ExecuteInternalCommand("ChangeAttr", QString());
    QCOMPARE(asked, 1);
    // A cleared owner-write bit means read-only for the owner.
    QCOMPARE(ftModeOf(fx.left + "/c.txt") & S_IWUSR, 0u);
    QCOMPARE(ftModeOf(fx.left + "/sub") & S_IWUSR, 0u);
    QVERIFY(ftModeOf(fx.left + "/sub/inner.txt") & S_IWUSR);
    QCOMPARE(selectedNames(view), QStringList());
    QCOMPARE(view->ChangeNotify()->Active(), true);
    // The owner's write bit on sub is restored, so its contents can be removed when the fixture is
    // cleaned up.
    QFile::setPermissions(fx.left + "/sub", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Cancel changes nothing and keeps the selection.
    selectNames(view, {"a b.txt"});
    // The dialog is closed after ticking read-only, showing that the tick alone applies nothing.
    KVWhenModal([](QWidget *box) {
        if (auto *dialog = qobject_cast<TfChangeAttr *>(box)) dialog->chkReadOnly->setChecked(true);
        box->close();
    });
    // This time the command is run through the menu item rather than by name.
    w->Item("miChangeAttributes")->trigger();
    QVERIFY(ftModeOf(fx.left + "/a b.txt") & S_IWUSR);
    QCOMPARE(selectedNames(view), QStringList{"a b.txt"});

    // A remote pane's command goes to the remote commands once; no local dialog is shown. Archive
    // entries have no attributes to change.
    int remote = 0;
    // The remote hook is replaced by a counter, so a remote pane's call can be seen.
    w->FileTools().OnFTPChangeAttributes = [&remote] { ++remote; };
    // From here to the end, no window of any kind may appear.
    TKVModalRecorder modal;
    view->Adapter()->SetMode(amFTP);
    QCOMPARE(view->GetViewMode(), vmRemote);
    w->ExecuteInternalCommand("ChangeAttr", QString());
    QCOMPARE(remote, 1);
    // The command stays available for a remote pane.
    QVERIFY(w->IsInternalCommandAvailable(kcChangeAttr));
    view->Adapter()->SetMode(amArchive);
    // In an archive the command is unavailable, and running it anyway neither calls the remote
    // hook nor shows a window.
    QVERIFY(!w->IsInternalCommandAvailable(kcChangeAttr));
    w->ExecuteInternalCommand("ChangeAttr", QString());
    QApplication::processEvents();
    QCOMPARE(remote, 1);
    QCOMPARE(modal.Seen, QStringList());
}

void tst_formMainFileTools::commentsEditAndClear()
{
    TFixture fx;
    TFtRecorder rec;
    // "gone.txt" names no file in the folder. Its line must still survive the save, showing the
    // file is rewritten line by line.
    QVERIFY(Korvabine::KVSaveUnicodeLines(fx.left + "/descript.dat",
                                          {"gone.txt=not listed", "a b.txt=kept", "c.txt=old"}));
    auto w = ftStartTools(fx, rec);
    // The window is shown at a fixed size, so the list really draws and redraws can be checked.
    w->resize(1018, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    TKorvabineView *view = pane(*w, 0);
    view->ListView()->grab(); // the picture the list keeps
    // A folder read in steps has no comments on its later entries until the read ends.
    auto *files = view->ListView()->FileList();
    QCOMPARE(files->GetItems(files->Find(u"a b.txt"))->Description(), QString("kept"));
    // Clears the entry's comment in memory only. The saved file below still says "kept", so saving
    // does not rebuild the file from the list.
    files->GetItems(files->Find(u"a b.txt"))->SetDescription(QString());
    selectNames(view, {"c.txt"});
    // The dialog is filled through its line edit, and Return accepts it; any other window is
    // closed.
    KVWhenModal([](QWidget *box) {
        auto *edit = box->findChild<QLineEdit *>();
        if (!edit) {
            box->close();
            return;
        }
        edit->setText("hello there");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    w->ExecuteInternalCommand("EditDescription", QString());
    // Only the edited entry's line changed.
    TKVDescriptions saved(fx.left);
    QVERIFY(saved.Load());
    // The line order stays; only c.txt's line changes.
    QCOMPARE(saved.Lines(), QStringList({"gone.txt=not listed", "a b.txt=kept", "c.txt=hello there"}));
    QCOMPARE(selectedNames(view), QStringList());
    QVERIFY2(KVListDrawnUpToDate(view->ListView()), "the comment is not drawn");

    // The clear item is offered where there is a comment file, and grey where there is none.
    QMenu *tools = w->Menu("pmTools");
    // Emitting aboutToShow runs the menu's update without opening the menu.
    emit tools->aboutToShow();
    QVERIFY(w->Item("miClearDescriptions")->isEnabled());
    // sub has no descript.dat, so the item turns grey there.
    QVERIFY(view->Adapter()->SetPath(fx.left + "/sub"));
    emit tools->aboutToShow();
    QVERIFY(!w->Item("miClearDescriptions")->isEnabled());
    QVERIFY(view->Adapter()->SetToParent());
    emit tools->aboutToShow();
    QVERIFY(w->Item("miClearDescriptions")->isEnabled());

    // Clearing asks first; Yes deletes the file and empties the list's comments.
    KVWhenModal([](QWidget *w) {
        if (auto *box = qobject_cast<TfMsgBox *>(w)) {
            box->btn2->click();
            return;
        }
        w->close();
    });
    w->Item("miClearDescriptions")->trigger();
    QVERIFY(!QFileInfo::exists(fx.left + "/descript.dat"));
    const int index = view->ListView()->FileList()->Find(u"c.txt");
    // The list's comment for c.txt is emptied as well as the file deleted.
    QCOMPARE(view->ListView()->FileList()->GetItems(index)->Description(), QString());
    QVERIFY2(KVListDrawnUpToDate(view->ListView()), "the cleared comment is still drawn");
    // Without the file the item is grey, and nothing is asked.
    emit tools->aboutToShow();
    QVERIFY(!w->Item("miClearDescriptions")->isEnabled());
    TKVModalRecorder modal;
    w->Item("miClearDescriptions")->trigger();
    QApplication::processEvents();
    QCOMPARE(modal.Seen, QStringList());
}

// The rows cover the full paths, the names and the folder of two selected entries, one per line
// with no trailing newline. The folder row gives the same folder twice, once per entry.
void tst_formMainFileTools::copyPaths_data()
{
    QTest::addColumn<QString>("Item");
    QTest::addColumn<QString>("Text"); // "%1" for the left folder
    QTest::newRow("full paths") << "miCopyFullPath"
                                << "%1/a b.txt\n%1/c.txt";
    QTest::newRow("names") << "miCopyFileName"
                           << "a b.txt\nc.txt";
    QTest::newRow("folder once per entry") << "miCopyPath"
                                           << "%1\n%1";
}

void tst_formMainFileTools::copyPaths()
{
    QFETCH(QString, Item);
    QFETCH(QString, Text);
    TFixture fx;
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    selectNames(pane(*w, 0), {"a b.txt", "c.txt"});
    // Clipboard text set beforehand, so an item that copied nothing would fail the compare.
    QGuiApplication::clipboard()->setText("before");
    w->Item(Item.toLatin1().constData())->trigger();
    // replace changes Text in place and yields, for the names row, "a b.txt\nc.txt".
    QCOMPARE(QGuiApplication::clipboard()->text(), Text.replace("%1", fx.left));
}

void tst_formMainFileTools::linksAndFolderSizes()
{
    TFixture fx;
    QTemporaryDir desktop;
    // A file of the link's name already exists on the desktop, holding its own text.
    KVWriteTestFile(desktop.filePath("c.txt"), "mine");
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec, desktop.path());
    TKorvabineView *view = pane(*w, 0);
    selectNames(view, {"c.txt", "sub"});
    w->Item("miShortcutOnDesktop")->trigger();
    // An existing file of the name is never replaced.
    QCOMPARE(KVReadTestFile(desktop.filePath("c.txt")), QByteArray("mine"));
    // The new link gets " (2)" before the extension: "c.txt" becomes "c (2).txt".
    QCOMPARE(QFileInfo(desktop.filePath("c (2).txt")).symLinkTarget(), fx.left + "/c.txt");
    QCOMPARE(QFileInfo(desktop.filePath("sub")).symLinkTarget(), fx.left + "/sub");
    QCOMPARE(selectedNames(view), QStringList());
    // The window still remembers the two entries after the selection is cleared.
    QCOMPARE(w->LastSelection().GetCount(), 2);

    // Only files selected: nothing is measured and the selection stays.
    TKVCalcFolderSize *calc = view->GetCalcFolderSize();
    selectNames(view, {"c.txt"});
    w->Item("miCalculateSelectedFolderSize")->trigger();
    // With only files selected, the measuring job is not started.
    QVERIFY(!calc->Running());
    QCOMPARE(selectedNames(view), QStringList{"c.txt"});
    selectNames(view, {"sub"});
    w->Item("miCalculateSelectedFolderSize")->trigger();
    // Folders holds the full path of each selected folder.
    QCOMPARE(calc->Folders, QStringList{fx.left + "/sub"});
    QCOMPARE(selectedNames(view), QStringList());
    // The measurement must finish on its own.
    KV_TRY_VERIFY(!calc->Running());
}

// With nothing selected the list holds every entry; afterwards nothing is selected.
void tst_formMainFileTools::saveListOfEverything()
{
    TFixture fx;
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    TKorvabineView *view = pane(*w, 0);
    int listed = -1;
    KVWhenModal([&listed](QWidget *box) {
        // The count is read while the dialog is open, before it is closed.
        if (auto *dialog = qobject_cast<TfSaveList *>(box)) listed = dialog->Selection->GetCount();
        box->close();
    });
    w->Item("miSaveList")->trigger();
    QCOMPARE(listed, 4); // sub, "a b.txt", "$(NAME).doc", c.txt
    QCOMPARE(selectedNames(view), QStringList());
}

void tst_formMainFileTools::makerPages_data()
{
    QTest::addColumn<QString>("Item");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<QString>("Value");
    QTest::addColumn<QString>("Opened"); // empty: a message naming the key instead
    for (const auto &[item, key] :
         {std::pair{"miHelp", "helpurl"}, std::pair{"miMoreLanguages", "languagesurl"},
          std::pair{"miHomepage", "homepage"}}) {
        // %s puts the item name into the row name, e.g. "miHelp empty".
        QTest::addRow("%s empty", item) << item << key << ""
                                        << "";
        QTest::addRow("%s blank", item) << item << key << "  "
                                        << "";
        QTest::addRow("%s not https", item) << item << key << "http://plain.example/"
                                            << "";
        QTest::addRow("%s local file", item) << item << key << "file:///etc/passwd"
                                             << "";
        QTest::addRow("%s set", item) << item << key << "https://pages.example/p/#K"
                                      << "https://pages.example/p/#K";
    }
    QTest::newRow("lookup empty") << "miFileInfo"
                                  << "fileinfourl"
                                  << ""
                                  << "";
    QTest::newRow("lookup set") << "miFileInfo"
                                << "fileinfourl"
                                << "https://pages.example/ext"
                                << "https://pages.example/ext/?ext=txt";
}

void tst_formMainFileTools::makerPages()
{
    QFETCH(QString, Item);
    QFETCH(QString, Key);
    QFETCH(QString, Value);
    QFETCH(QString, Opened);
    TFixture fx;
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    ftFocusName(pane(*w, 0), "c.txt");
    // Picks the setting field by key; any key not listed falls through to fileinfourl.
    QString *field = Key == "helpurl"        ? &KZSetting->helpurl
                     : Key == "languagesurl" ? &KZSetting->languagesurl
                     : Key == "homepage"     ? &KZSetting->homepage
                                             : &KZSetting->fileinfourl;
    *field = Value;
    QString text;
    // The answer is set up before the trigger because the box is modal and blocks until it closes.
    if (Opened.isEmpty()) ftAnswerBox(&text);
    w->Item(Item.toLatin1().constData())->trigger();
    if (Opened.isEmpty()) {
        QVERIFY(rec.Urls.isEmpty());
        // The message must name the key inside double quotes, e.g. "helpurl" with its quotes.
        QVERIFY2(text.contains("\"" + Key + "\""), qPrintable(text));
    } else {
        QCOMPARE(rec.Urls.size(), 1);
        // The encoded address must match the expected text exactly.
        QCOMPARE(QString::fromLatin1(rec.Urls[0].toEncoded()), Opened);
    }
}

// Items with no counterpart here are hidden; the e-mail item copies the address it shows.
void tst_formMainFileTools::hiddenItemsAndCaptions()
{
    TFixture fx;
    // The address holds an '&', which a menu caption would otherwise take as a mnemonic marker.
    fx.writeIni("[Operation]\ncontactemail=me&you@mail.example\nhomepage=https://home.example/");
    TFtRecorder rec;
    // An empty PATH folder and a GNOME desktop, so the settings and software launchers are hidden
    // too.
    TFtSearchPath nothing({}, "GNOME");
    auto w = ftStartTools(fx, rec);
    for (const char *name : {"miShortcutOnQuickLaunch", "miControlPanel", "miAddRemoveProg", "miDiskCopy",
                             "miMapNetworkDrive", "miUnmapNetworkDrive"})
        QVERIFY2(!w->Item(name)->isVisible(), name);
    // The menu is shown twice, so the captions must come out the same after a second showing: the
    // '&' is doubled once, not again.
    w->Menu("pmHelp")->popup(QPoint(0, 0));
    w->Menu("pmHelp")->close();
    w->Menu("pmHelp")->popup(QPoint(0, 0));
    w->Menu("pmHelp")->close();
    // "&&" makes Qt show a literal '&' rather than underline the next letter.
    QCOMPARE(w->Item("miEmail")->text(), QString("&E. Email (me&&you@mail.example)"));
    QCOMPARE(w->Item("miHomepage")->text(), QString("&W. Homepage (https://home.example/)"));
    QString text;
    ftAnswerBox(&text);
    w->Item("miEmail")->trigger();
    // The clipboard gets the address as it stands, with a single '&'.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("me&you@mail.example"));
    QVERIFY(text.contains("clipboard"));
}

void tst_formMainFileTools::launchers_data()
{
    // Each row gives the programs in the fake PATH, the desktop value, and the programs expected
    // for settings and for software; empty means none. In the KDE row plasma-discover is absent,
    // so there is no software program. In the last row all four exist, and "ubuntu:GNOME" selects
    // the GNOME programs.
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("software");
    QTest::newRow("none installed") << QStringList() << QByteArray("GNOME") << ""
                                    << "";
    QTest::newRow("KDE's settings only")
        << QStringList{"systemsettings"} << QByteArray("KDE") << "systemsettings"
        << "";
    QTest::newRow("GNOME's among others")
        << QStringList{"systemsettings", "gnome-control-center", "gnome-software", "plasma-discover"}
        << QByteArray("ubuntu:GNOME") << "gnome-control-center"
        << "gnome-software";
}

// Control Panel and Add/Remove Programs start what is installed, with their keys, and are hidden
// with their keys free when nothing is; the items without any counterpart stay hidden and keyless.
void tst_formMainFileTools::launchers()
{
    QFETCH(QStringList, installed);
    QFETCH(QByteArray, desktop);
    QFETCH(QString, settings);
    QFETCH(QString, software);
    TFixture fx;
    // The search path is set before the window starts.
    TFtSearchPath path(installed, desktop);
    TFtRecorder rec;
    auto w = ftStartTools(fx, rec);
    QList<QStringList> started;
    // Each program the window starts is recorded as its command line.
    KVMainTest::recordStarts(*w, started);
    TKVShortCutList *keys = w->Commands().FShortCutList.get();

    const struct
    {
        const char *Item;
        QString Program;
        const char *Key;
    } launchers[] = {{"miControlPanel", settings, "Alt+F12"}, {"miAddRemoveProg", software, "Alt+F11"}};
    for (const auto &l : launchers) {
        QAction *item = w->Item(l.Item);
        const QKeyCombination key = StrToShortCut(QLatin1String(l.Key));
        QCOMPARE(item->isVisible(), !l.Program.isEmpty());
        started.clear();
        // The key must count as handled only when a program is installed, and handling it starts
        // that program.
        QCOMPARE(w->Commands().FormShortCut(key), !l.Program.isEmpty());
        if (l.Program.isEmpty()) {
            QVERIFY(started.isEmpty());
            QVERIFY(!keys->IsAlreadyAssigned(key));
            continue;
        }
        QCOMPARE(keys->CommandOfShortCut(key), QString(l.Item));
        // A single start: the fake program's full path with no arguments.
        QCOMPARE(started, QList<QStringList>{{path.Bin.filePath(l.Program)}});
        item->trigger();
        // Triggering the item starts the program a second time.
        QCOMPARE(started.size(), 2);
    }
    for (const char *name :
         {"miShortcutOnQuickLaunch", "miDiskCopy", "miMapNetworkDrive", "miUnmapNetworkDrive"}) {
        QVERIFY2(!w->Item(name)->isVisible(), name);
        QVERIFY2(w->Item(name)->shortcut().isEmpty(), name);
        // Each keyless item must have no key, or be marked unavailable in the key list.
        QVERIFY2(KVIsNoKey(keys->GetShortCut(QLatin1String(name))) ||
                     keys->IsUnavailable(QLatin1String(name)),
                 name);
    }
    // Ctrl+U must be left unassigned.
    QVERIFY(!keys->IsAlreadyAssigned(StrToShortCut("Ctrl+U")));
}

// QTEST_MAIN creates the application and runs every test slot in turn.
QTEST_MAIN(tst_formMainFileTools)
#include "tst_formMainFileTools.moc"
