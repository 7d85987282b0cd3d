/*
 * Tests the shell context menu end to end: a menu is built for paths in a fresh temporary folder,
 * then its enabled commands are read, commands are invoked, and the effects are checked through
 * the clipboard, the installed hooks or the file system. The fixture holds two files, a writable
 * sub folder and a folder without write permission that contains one file. init installs hooks
 * that record each paste and fail the test on any error report, and it puts a file list on the
 * clipboard so that Paste has something to offer. cleanup gives the read-only folder its write
 * permission back before the temporary folder is deleted, clears the hooks and closes any
 * properties dialog still open.
 */
#include "shell/KVShellContextMenu.h"

#include "shell/KVDropTarget.h"
#include "shell/KVPropertiesDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Points every XDG lookup at the checked-in test data: one config home, one data home and a single
// system data folder. This makes the open-with entries and their order depend only on the fixture
// and not on the machine.
TKVXdgDirs fixtureDirs()
{
    const QString Root = QStringLiteral(KV_TEST_DATA "/xdg");
    TKVXdgDirs Dirs;
    Dirs.ConfigHome = Root + "/config";
    Dirs.DataHome = Root + "/home";
    Dirs.DataDirs = {Root + "/sys"};
    return Dirs;
}

// Creates or truncates an empty file. On failure QVERIFY returns from this helper only, so the
// failure is recorded but the calling test goes on.
void touch(const QString &Path)
{
    QFile f(Path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Lists the enabled commands by short name in the fixed order of the table below, whatever order
// the menu itself uses. For example, a menu that enables Copy and Open yields {"open", "copy"}.
// menuModel compares against lists written in this order.
QStringList enabledCommands(const TKVShellMenu &Menu)
{
    // Open-with entries are left out on purpose: only the fixed commands are compared here.
    static const QList<QPair<int, QString>> Names{{KVShellCommand::Open, "open"},
                                                  {KVShellCommand::Cut, "cut"},
                                                  {KVShellCommand::Copy, "copy"},
                                                  {KVShellCommand::Paste, "paste"},
                                                  {KVShellCommand::CreateLink, "link"},
                                                  {KVShellCommand::Rename, "rename"},
                                                  {KVShellCommand::Trash, "trash"},
                                                  {KVShellCommand::Delete, "delete"},
                                                  {KVShellCommand::Properties, "properties"}};
    QStringList r;
    for (const auto &n : Names)
        if (Menu.IsEnabled(n.first)) r << n.second;
    return r;
}
} // namespace

// Qt runs init before and cleanup after each private slot, so every test gets its own folder,
// hooks and clipboard content.
class tst_KVShellContextMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuModel_data();
    void menuModel();
    void openWithEntries();
    void clipboardCommands();
    void createLink();
    void trash();
    void trashFailureSaysWhy_data();
    void trashFailureSaysWhy();
    void disabledCommandsDoNothing();
    void properties();
    void shownMenu();

private:
    // Recreated by init for each test. It is a pointer so that cleanup can delete the folder at a
    // chosen point, after write permission is restored.
    std::unique_ptr<QTemporaryDir> FDir;
    QString path(const QString &Name) const { return FDir->filePath(Name); }
    // Set by the OnPaste hook installed in init; clipboardCommands reads all three after invoking
    // Paste.
    QStringList FPasted;
    QString FPasteFolder;
    quint32 FPasteEffect = 0;
};

void tst_KVShellContextMenu::init()
{
    // A new folder per test, so links, trashed files or renames from one test never show up in the
    // next.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    touch(path("a.txt"));
    touch(path("b.png"));
    QVERIFY(QDir(FDir->path()).mkpath("sub"));
    QVERIFY(QDir(FDir->path()).mkpath("ro"));
    touch(path("ro/x.txt"));
    // Read and search rights only, no write: entries inside "ro" can be read but not created,
    // moved or removed. The folder itself can still be moved, because its parent stays writable.
    QVERIFY(QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    TKVShellMenuHooks Hooks;
    // Records the arguments and reports success, so a paste never touches the disk and the test
    // sees exactly what the menu passed on.
    Hooks.OnPaste = [this](const QStringList &Files, const QString &Folder, quint32 Effect) {
        FPasted = Files;
        FPasteFolder = Folder;
        FPasteEffect = Effect;
        return true;
    };
    Hooks.OnRename = [](const QString &) { return true; };
    Hooks.OnDelete = [](const QStringList &) { return true; };
    // Any error the menu reports fails the running test. Tests that expect a failure replace this
    // hook first, as trashFailureSaysWhy does.
    Hooks.OnError = [](QWidget *, const QString &Text) { QFAIL(qPrintable(Text)); };
    // The hooks are global state, which is why cleanup has to reset them.
    SetShellMenuHooks(Hooks);
    // Something to paste.
    TKVDropFileSource Source;
    // The path does not have to exist: it only needs to be on the clipboard so that Paste is
    // offered for a writable folder.
    Source.Files = {"/tmp/pasted file"};
    QVERIFY(Source.CopyToClipboard());
}

void tst_KVShellContextMenu::cleanup()
{
    // Write permission must come back before FDir.reset, or the temporary folder could not delete
    // "ro/x.txt".
    QFile::setPermissions(path("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FDir.reset();
    // Empty hooks, so no lambda that captured this test object or a test's local variables stays
    // installed after the test.
    SetShellMenuHooks({});
    // properties closes its own dialog, but a failed check returns early; any properties dialog
    // left as a top-level widget is closed here.
    const auto Dialogs = QApplication::topLevelWidgets();
    for (QWidget *w : Dialogs)
        if (qobject_cast<TKVPropertiesDialog *>(w)) w->close();
}

void tst_KVShellContextMenu::menuModel_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("enabled");
    // A single file offers everything except Paste, because a file is no place to paste into.
    const QStringList All{"open", "cut", "copy", "link", "rename", "trash", "delete", "properties"};
    QTest::newRow("file") << QStringList{"a.txt"} << All;
    // Rename is offered only for a single entry.
    QTest::newRow("several files") << QStringList{"a.txt", "b.png"}
                                   << QStringList{"open",  "cut",    "copy",      "link",
                                                  "trash", "delete", "properties"};
    // A writable folder with files on the clipboard enables all nine commands, Paste included.
    QTest::newRow("folder") << QStringList{"sub"}
                            << QStringList{"open",   "cut",   "copy",   "paste",     "link",
                                           "rename", "trash", "delete", "properties"};
    // Same as a plain file: the folder cannot receive a paste, but since its parent is writable it
    // can still be moved, renamed, trashed or deleted.
    QTest::newRow("read-only folder") << QStringList{"ro"} << All; // nothing can be pasted into it
    // Everything that would change the read-only folder's contents is off. That includes "link",
    // since a link is created beside its target (see createLink).
    QTest::newRow("inside a read-only folder")
        << QStringList{"ro/x.txt"} << QStringList{"open", "copy", "properties"};
}

void tst_KVShellContextMenu::menuModel()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, enabled);
    QStringList Paths;
    for (const QString &n : names)
        Paths << path(n);
    // A new menu is built for each row, so no state carries over between rows.
    QCOMPARE(enabledCommands(KVBuildShellMenu(Paths, fixtureDirs())), enabled);
}

void tst_KVShellContextMenu::openWithEntries()
{
    // One open-with entry per application found under the fixture data folders.
    const TKVShellMenu Menu = KVBuildShellMenu({path("a.txt")}, fixtureDirs());
    QStringList Texts;
    for (int i = 0; i < Menu.Applications.size(); ++i) {
        // Open-with entries take consecutive ids starting at OpenWithFirst, one per entry in
        // Menu.Applications and in that order.
        const TKVShellMenuItem *Item = Menu.Find(KVShellCommand::OpenWithFirst + i);
        QVERIFY(Item && Item->Enabled);
        Texts << Item->Text;
    }
    // The expected order comes from the fixture's desktop files and default-application lists.
    QCOMPARE(Texts, (QStringList{"Viewer", "Extra", "Editor", "Vendor Tool", "System Default", "Generic"}));

    // A mounted file system is never moved or deleted from its menu.
    if (!KVIsMountPoint("/proc")) QSKIP("no /proc mount");
    // A mount point may be copied and inspected, but every command that would move or remove it is
    // off.
    const TKVShellMenu Mount = KVBuildShellMenu({"/proc"}, fixtureDirs());
    for (int c : {KVShellCommand::Cut, KVShellCommand::Rename, KVShellCommand::Trash, KVShellCommand::Delete})
        QVERIFY(!Mount.IsEnabled(c));
    QVERIFY(Mount.IsEnabled(KVShellCommand::Copy));
    QVERIFY(Mount.IsEnabled(KVShellCommand::Properties));
}

void tst_KVShellContextMenu::clipboardCommands()
{
    const TKVShellMenu Files = KVBuildShellMenu({path("a.txt"), path("b.png")}, fixtureDirs());
    // Cut puts both paths on the clipboard with the Move effect. A drop target reading the
    // clipboard gets that effect back along with the same paths.
    QVERIFY(KVInvokeShellCommand(Files, KVShellCommand::Cut, nullptr));
    TKVDropFileTarget Target;
    QCOMPARE(Target.PasteFromClipboard(), KVDropEffect::Move);
    QCOMPARE(Target.Files, (QStringList{path("a.txt"), path("b.png")}));

    // Copy replaces the clipboard content of the Cut above, which is why the paste below reports
    // Copy and not Move.
    QVERIFY(KVInvokeShellCommand(Files, KVShellCommand::Copy, nullptr));
    const TKVShellMenu Folder = KVBuildShellMenu({path("sub")}, fixtureDirs());
    // Paste does not copy anything itself. It hands the clipboard files, the target folder and the
    // effect to the OnPaste hook.
    QVERIFY(KVInvokeShellCommand(Folder, KVShellCommand::Paste, nullptr));
    QCOMPARE(FPasted, (QStringList{path("a.txt"), path("b.png")}));
    QCOMPARE(FPasteFolder, path("sub"));
    QCOMPARE(FPasteEffect, KVDropEffect::Copy);
}

void tst_KVShellContextMenu::createLink()
{
    // The plain file holds the name a link to b.png would get, so that link must take a numbered
    // name instead.
    touch(path("Link to b.png")); // taken by a plain file: never replaced
    const TKVShellMenu Menu = KVBuildShellMenu({path("a.txt"), path("b.png")}, fixtureDirs());
    // Invoked twice on purpose: a name already taken, whether by a link from the first run or by
    // the plain file, gets " (2)" appended instead of being replaced.
    QVERIFY(KVInvokeShellCommand(Menu, KVShellCommand::CreateLink, nullptr));
    QVERIFY(KVInvokeShellCommand(Menu, KVShellCommand::CreateLink, nullptr));
    QCOMPARE(QFileInfo(path("Link to a.txt")).symLinkTarget(), path("a.txt"));
    QCOMPARE(QFileInfo(path("Link to a.txt (2)")).symLinkTarget(), path("a.txt"));
    QVERIFY(!QFileInfo(path("Link to b.png")).isSymLink());
    QCOMPARE(QFileInfo(path("Link to b.png (2)")).symLinkTarget(), path("b.png"));
}

void tst_KVShellContextMenu::trash()
{
    // A private data home, so the trash goes into a temporary folder and not into the user's own.
    QTemporaryDir DataHome;
    const QByteArray Saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome.path()));
    const TKVShellMenu Menu = KVBuildShellMenu({path("a.txt")}, fixtureDirs());
    const bool Done = KVInvokeShellCommand(Menu, KVShellCommand::Trash, nullptr);
    // The variable is restored before any check, so a failing QVERIFY cannot leave it pointing at
    // the deleted folder.
    qputenv("XDG_DATA_HOME", Saved);
    QVERIFY(Done);
    QVERIFY(!QFile::exists(path("a.txt")));
    // The trash layout under the data home: moved entries land in "Trash/files" under their own
    // name.
    QVERIFY(QFile::exists(DataHome.filePath("Trash/files/a.txt")));

    // The owner may route trashing through its own operation.
    QStringList Routed;
    // Starts from the hooks installed by init, so OnPaste and OnError stay in place and only
    // OnTrash is added.
    TKVShellMenuHooks Hooks = ShellMenuHooks();
    // Captures Routed by reference. cleanup clears the hooks before this local goes out of use.
    Hooks.OnTrash = [&](const QStringList &Paths) {
        Routed = Paths;
        return true;
    };
    SetShellMenuHooks(Hooks);
    QVERIFY(KVInvokeShellCommand(KVBuildShellMenu({path("b.png")}, fixtureDirs()), KVShellCommand::Trash,
                                 nullptr));
    QCOMPARE(Routed, QStringList{path("b.png")});
    // With OnTrash set, the menu only calls the hook: the file stays where it was.
    QVERIFY(QFile::exists(path("b.png")));
}

void tst_KVShellContextMenu::trashFailureSaysWhy_data()
{
    // Each entry is relative to the test folder. The data home is set to "data" below it, so its
    // trash is "data/Trash".
    QTest::addColumn<QString>("entry"); // below the fixture folder, whose Trash is "data/Trash"
    QTest::addColumn<QString>("words");
    QTest::newRow("an item of the Trash") << "data/Trash/files/old.txt"
                                          << "in the Trash already";
    QTest::newRow("the Trash's files") << "data/Trash/files"
                                       << "This is the Trash";
    QTest::newRow("a Trash that is a file") << "a.txt"
                                            << "is no folder";
}

// Move to Trash says why an entry stays: it lies in the Trash already, is the Trash's own, or the
// Trash it would go to is none the program uses; not only that it could not be moved.
void tst_KVShellContextMenu::trashFailureSaysWhy()
{
    QFETCH(QString, entry);
    QFETCH(QString, words);
    // For the "is no folder" row, "data" exists and "data/Trash" is a plain file. For the other
    // rows, "data/Trash/files/old.txt" is a real entry of the trash.
    const QString data = path("data");
    const bool blocked = words == "is no folder";
    QVERIFY(QDir().mkpath(blocked ? data : data + "/Trash/files"));
    touch(blocked ? data + "/Trash" : data + "/Trash/files/old.txt");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QString told;
    TKVShellMenuHooks hooks = ShellMenuHooks();
    // Catches the message instead of failing the test, since a failure report is what this test
    // expects.
    hooks.OnError = [&told](QWidget *, const QString &Text) { told = Text; };
    SetShellMenuHooks(hooks);
    const bool done =
        KVInvokeShellCommand(KVBuildShellMenu({path(entry)}, fixtureDirs()), KVShellCommand::Trash, nullptr);
    // Restored before the checks, as in trash.
    qputenv("XDG_DATA_HOME", saved);
    QVERIFY(!done);
    QVERIFY(QFileInfo::exists(path(entry)));
    // The message is printed if the words are missing, to show what was said instead.
    QVERIFY2(told.contains(words), qPrintable(told));
}

void tst_KVShellContextMenu::disabledCommandsDoNothing()
{
    // With no hooks, Rename, Delete and Paste have nowhere to go. 99 and -1 are ids the menu does
    // not have. All five must return false.
    SetShellMenuHooks({}); // no rename, delete or paste road above us
    const TKVShellMenu Menu = KVBuildShellMenu({path("sub")}, fixtureDirs());
    for (int c : {KVShellCommand::Rename, KVShellCommand::Delete, KVShellCommand::Paste, 99, -1})
        QVERIFY(!KVInvokeShellCommand(Menu, c, nullptr));
    const TKVShellMenu Inside = KVBuildShellMenu({path("ro/x.txt")}, fixtureDirs());
    // Trash is refused for an entry in the read-only folder, and the file stays in place.
    QVERIFY(!KVInvokeShellCommand(Inside, KVShellCommand::Trash, nullptr));
    QVERIFY(QFile::exists(path("ro/x.txt")));
}

void tst_KVShellContextMenu::properties()
{
    QWidget Owner;
    // Names that are not found are left out.
    QVERIFY(SHShowProperties(&Owner, FDir->path(), {"a.txt", "missing", "sub"}));
    // The dialog is created as a child of Owner and is found through it.
    TKVPropertiesDialog *Dialog = Owner.findChild<TKVPropertiesDialog *>();
    QVERIFY(Dialog);
    QVERIFY(Dialog->isVisible());
    QCOMPARE(Dialog->Info().Paths, (QStringList{path("a.txt"), path("sub")}));
    // When no name is found, nothing is shown and the call reports false.
    QVERIFY(!SHShowProperties(&Owner, FDir->path(), {"missing"}));
    Dialog->close();
}

void tst_KVShellContextMenu::shownMenu()
{
    // DisplayContextMenu fills Slot with the open menu while it is shown and resets it once the
    // menu closes.
    QMenu *Slot = nullptr;
    QMenu *SeenOpen = nullptr;
    QStringList SeenTexts;
    // DisplayContextMenu blocks until the menu closes, so this timer fires inside the menu's own
    // event loop while the popup is up.
    QTimer::singleShot(100, this, [&] {
        SeenOpen = Slot;
        auto *Popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (Popup) {
            for (QAction *a : Popup->actions())
                if (!a->isSeparator()) SeenTexts << a->text();
            // Closing without choosing makes DisplayContextMenu return false.
            Popup->close(); // as Escape does
        }
    });
    // For a single path, the menu begins with Open and ends with Properties; separators are
    // skipped when the texts are collected.
    QVERIFY(!DisplayContextMenu(nullptr, path("a.txt"), QPoint(10, 10), &Slot));
    QVERIFY(SeenOpen != nullptr);
    // Slot was non-null while the menu was open (SeenOpen) and is null again afterwards.
    QCOMPARE(Slot, nullptr);
    QCOMPARE(SeenTexts.first(), QString("Open"));
    QCOMPARE(SeenTexts.last(), QString("Properties"));

    // Chooses Copy by the command id stored in each action's data and presses Return, as a
    // keyboard user would.
    QTimer::singleShot(100, this, [&] {
        auto *Popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!Popup) return;
        for (QAction *a : Popup->actions())
            if (a->data().toInt() == KVShellCommand::Copy) {
                Popup->setActiveAction(a);
                QTest::keyClick(Popup, Qt::Key_Return);
            }
    });
    // This overload takes a folder and names within it. It returns true because a command was
    // chosen and run.
    QVERIFY(DisplayContextMenu(nullptr, FDir->path(), {"b.png"}, QPoint(10, 10), &Slot));
    TKVDropFileTarget Target;
    // The clipboard now holds only b.png with the Copy effect, replacing the file init put there.
    QCOMPARE(Target.PasteFromClipboard(), KVDropEffect::Copy);
    QCOMPARE(Target.Files, QStringList{path("b.png")});
}

QTEST_MAIN(tst_KVShellContextMenu)
#include "tst_KVShellContextMenu.moc"
