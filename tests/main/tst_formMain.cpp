#include "commands/KVShortCutList.h"
#include "commands/KVToolBar.h"
#include "controls/KVButtonBar.h"
#include "core/KVCommands.h"
#include "core/KVFileSkin.h"
#include "core/KVLangManager.h"
#include "core/KorvabineStartup.h"
#include "core/formAbout.h"
#include "main/KVSkinRules.h"
#include "main/formMain.h"
#include "panes/KVPaneTexts.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/FileSystemEnumerator.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestMnemonics.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using KVMainTest::pane;
using KVMainTest::selectNames;
using KVMainTest::start;
using KVMainTest::touch;
using TFixture = KVMainTest::TMainFixture;

// What stands at a path: its type, size and change time, without following a link.
QString EntryState(const QString &Path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0) return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3.%4")
        .arg(st.st_mode)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

QByteArray FileBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_formMain : public QObject
{
    Q_OBJECT
private slots:
    void startAndShutDown();
    void bigFolderStartShowsTheWindowFirst();
    void secondInstanceRefused();
    void unreadableSideFileIsKeptAtExit();
    void missingUserDirEndsStart();
    void sideFileRefusedAtStart_data();
    void sideFileRefusedAtStart();
    void unrecognisedSettingsFileIsKept_data();
    void unrecognisedSettingsFileIsKept();
    void longFavouriteNameIsStableAcrossStarts();
    void languageSwitchRetranslatesToolBar();
    void pictures();
    void aboutFromTheHelpMenu();
    void menuLettersAreDistinct();
    void plainFolderArguments();
    void relativeStartFolders();
    void shortcutSaveOverItsLimitIsRefused();
    void firstStartFitsTheScreen();
};

void tst_formMain::startAndShutDown()
{
    TFixture fx;
    {
        auto w = start(fx.args({"/pane:single"}));
        QVERIFY(!w->FAbortStart);
        QCOMPARE(w->FViewCount, 1);
        QCOMPARE(QDir::cleanPath(pane(*w, 0)->Adapter()->GetPath()), fx.left);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
        pane(*w, 0)->ListView()->SetSortType(Kvfilelistview::TKVFileSortType(3));
        w->close();
    }
    // Default files were copied in? Not for a /userdir folder; the settings file is written.
    QVERIFY(QFileInfo::exists(fx.user + "/korvabine.ini"));
    QVERIFY(QFileInfo::exists(fx.user + "/shortcut.ini"));
    QVERIFY(QFileInfo(fx.user + "/treedata").isDir());
    TKorvabineSetting saved(fx.user);
    QVERIFY(saved.LoadFile(KVSettingFiles::Main));
    QCOMPARE(saved.dualview, false); // the run's /pane is written back
    QCOMPARE(saved.sort[0], qint16(3));
    QCOMPARE(QDir::cleanPath(saved.lastpath[0]), fx.left);
    QVERIFY(!Korvabine::KZSetting);
}

// A start folder too large to read before the window shows: the window comes first, the pane
// takes keys while the rest comes in, Escape stops the read where it is, and a read let run ends
// with every entry.
void tst_formMain::bigFolderStartShowsTheWindowFirst()
{
    TFixture fx;
    constexpr int Files = 12000;
    const QString big = fx.root.filePath("big");
    QVERIFY(QDir().mkpath(big + "/sub"));
    for (int i = 0; i < Files; ++i) {
        const int fd = ::open(QFile::encodeName(big + QStringLiteral("/f%1.txt").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const int readAhead = TKVFileSystemEnumerator::ReadAheadMs;
    // However long a drawn pane may read first, one not yet drawn hands the folder back early.
    TKVFileSystemEnumerator::ReadAheadMs = 600000;
    TKVFileSystemEnumerator::HoldReadOn = true;
    auto restore = qScopeGuard([&] {
        TKVFileSystemEnumerator::ReadAheadMs = readAhead;
        TKVFileSystemEnumerator::HoldReadOn = false;
    });

    auto w = start({"korvabine", "/userdir:" + fx.user, "/dir1:" + big, "/dir2:" + fx.right});
    QVERIFY(!w->FAbortStart);
    TKorvabineView *left = pane(*w, 0);
    TKVFileListEnumerator *source = left->Adapter()->Enumerator;
    Kvfilelistview::TKVFileList *list = left->ListView()->FileList();
    QVERIFY(source->Reading());
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get(), KVTestStallMs));
    QVERIFY(source->Reading());
    QVERIFY(list->Count() < Files + 2);
    left->ListView()->setFocus();
    w->SetActiveView(left);

    // Keys work meanwhile, and the cursor stays on its entry while the rest comes in and sorts.
    QTest::keyClick(left->ListView(), Qt::Key_Home);
    QTest::keyClick(left->ListView(), Qt::Key_Down);
    QCOMPARE(left->ListView()->ItemIndex(), 1);
    QTest::keyClick(left->ListView(), Qt::Key_End);
    const QString last = left->ListView()->GetItemFocused()->GetFileName();
    TKVFileSystemEnumerator::HoldReadOn = false;
    KV_TRY_VERIFY(!source->Reading());
    QCOMPARE(list->CountOfType(Kvfilelistview::fitFile), Files);
    QCOMPARE(list->CountOfType(Kvfilelistview::fitFolder), 2);
    QCOMPARE(left->ListView()->GetItemFocused()->GetFileName(), last);
    QSet<QString> names;
    for (int i = 0; i < list->Count(); ++i)
        names.insert(list->GetItems(i)->GetFileName());
    QCOMPARE(names.size(), list->Count());

    // Escape stops a read and nothing else: the pane stays in its folder with what it read.
    TKVFileSystemEnumerator::ReadAheadMs = 0;
    TKVFileSystemEnumerator::HoldReadOn = true;
    QVERIFY(left->Adapter()->SetPath(big));
    QVERIFY(source->Reading());
    const int early = list->Count();
    QTest::keyClick(left->ListView(), Qt::Key_Escape);
    QVERIFY(!source->Reading());
    QCOMPARE(list->Count(), early);
    QCOMPARE(QDir::cleanPath(left->Adapter()->GetPath()), big);
    QVERIFY(w->isVisible() && !w->isMinimized());

    // Back up from a sub-folder: the folder left gets the cursor, also when it is read late.
    QVERIFY(left->Adapter()->SetPath(big + "/sub"));
    QVERIFY(left->Adapter()->SetToParent());
    QVERIFY(source->Reading());
    TKVFileSystemEnumerator::HoldReadOn = false;
    KV_TRY_VERIFY(!source->Reading());
    QCOMPARE(left->ListView()->GetItemFocused()->GetFileName(), QStringLiteral("sub"));
    w->close();
}

void tst_formMain::secondInstanceRefused()
{
    TFixture fx;
    fx.writeIni("[Operation]\nrunonce=1");
    auto first = start(fx.args());
    QVERIFY(!first->FAbortStart);
    QStringList boxes;
    {
        auto second = start(fx.args(), &boxes);
        QVERIFY(second->FAbortStart);
    }
    QVERIFY(boxes.isEmpty()); // silently
    first.reset();
    auto third = start(fx.args());
    QVERIFY(!third->FAbortStart);
}

void tst_formMain::unreadableSideFileIsKeptAtExit()
{
    TFixture fx;
    const QString history = fx.user + "/history_cmd.save";
    QCOMPARE(::mkfifo(QFile::encodeName(history).constData(), 0600), 0);
    QStringList boxes;
    {
        auto w = start(fx.args(), &boxes);
        QVERIFY(!w->FAbortStart);
        QVERIFY(Korvabine::KZSetting->LoadFailedFiles() & KVSettingFiles::CmdHistory);
        QCOMPARE(boxes.size(), 1); // told once, at start
        w->close();
    }
    QVERIFY(QFileInfo(history).exists() && !QFileInfo(history).isFile());
    QVERIFY(QFileInfo::exists(fx.user + "/history_exe.save"));
}

void tst_formMain::missingUserDirEndsStart()
{
    TFixture fx;
    QStringList boxes;
    auto w = start({"korvabine", "/userdir:" + fx.root.filePath("none")}, &boxes);
    QVERIFY(w->FAbortStart);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!QFileInfo::exists(fx.root.filePath("none")));
}

void tst_formMain::sideFileRefusedAtStart_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    const char *const files[] = {"korvabine.ini",    "history_drive.save", "favorits.save",
                                 "history_cmd.save", "history_dest.save",  "history_exe.save",
                                 "tabs.save",        "shortcut.ini",       "toolbar.xml",
                                 "korvabine.col",    "ftpsite.ini"};
    for (const char *file : files) {
        QTest::addRow("%s fifo", file) << QString(file) << "fifo";
        QTest::addRow("%s /dev/zero", file) << QString(file) << "zero";
    }
    QTest::newRow("korvabine.ini over the size cap") << "korvabine.ini"
                                                     << "huge";
    QTest::newRow("toolbar.xml nested deeply") << "toolbar.xml"
                                               << "nested";
    QTest::newRow("toolbar.xml nested deeply under prefixes, an old name inside") << "toolbar.xml"
                                                                                  << "prefixed";
    QTest::newRow("shortcut.ini far beyond a real one") << "shortcut.ini"
                                                        << "lines";
}

void tst_formMain::sideFileRefusedAtStart()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    TFixture fx;
    const QString path = fx.user + "/" + file;
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "huge") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(qint64(65) << 20)); // sparse: cheap to make, slow to take in whole
    } else if (kind == "lines") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("KORVABINESHORTCUT1.0\r\n" + QByteArray("miExit=Ctrl+Q\r\n").repeated(400000));
    } else {
        const QByteArray open = kind == "prefixed" ? "<a:b>" : "<a>",
                         close = kind == "prefixed" ? "</a:b>" : "</a>";
        QByteArray xml = "<toolbar><button type=\"InternalCommand\"><command>GoToMyMusic</command></button>";
        xml += open.repeated(100000) + close.repeated(100000) + "</toolbar>";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }
    const QString before = EntryState(path);
    QStringList boxes;
    {
        const KVMainTest::TWatchdog watchdog(60, "a start with " + file + " as " + kind);
        auto w = start(fx.args(), &boxes);
        QVERIFY(!w->FAbortStart);
        QCOMPARE(w->FViewCount, 2);
        // Told once, naming the file.
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(file), qPrintable(boxes.first()));
        if (file == "toolbar.xml") QVERIFY(w->Skin().FToolBar->GetCount() > 0); // the shipped buttons
        // Applied preferences, and keys changed in the overview, leave it alone as well.
        w->ApplySettings(pane(*w, 0)->ListView()->ColorMap());
        w->KVMShortCutChanged();
        w->close();
    }
    // Nothing more to say at exit, and the entry is as it was.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(EntryState(path), before);
}

void tst_formMain::unrecognisedSettingsFileIsKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray noise(4096, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    QTest::newRow("random bytes") << noise;
    QTest::newRow("another program's file")
        << QByteArray("[Desktop Entry]\nType=Application\nName=Other\nExec=other %U\nTerminal=false\n");
    QByteArray many;
    for (int i = 0; many.size() < (3 << 20); ++i)
        many += "unknownkey" + QByteArray::number(i) + "=some value\r\n";
    QTest::newRow("megabytes of unknown keys") << many;
}

void tst_formMain::unrecognisedSettingsFileIsKept()
{
    QFETCH(QByteArray, bytes);
    TFixture fx;
    const QString path = fx.user + "/korvabine.ini";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList boxes;
    {
        const KVMainTest::TWatchdog watchdog(60, "a start with an unknown korvabine.ini");
        auto w = start(fx.args({"/pane:single"}), &boxes);
        QVERIFY(!w->FAbortStart);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains("korvabine.ini"), qPrintable(boxes.first()));
        // Applied preferences and the exit save both leave it alone.
        w->ApplySettings(nullptr);
        w->close();
    }
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(FileBytes(path), bytes);
    // The side files are written as usual.
    QVERIFY(QFileInfo::exists(fx.user + "/history_drive.save"));
}

void tst_formMain::longFavouriteNameIsStableAcrossStarts()
{
    TFixture fx;
    const QString file = fx.user + "/favorits.save";
    // An old list without a header: line i is slot i.
    QVERIFY(Korvabine::KVSaveUnicodeLines(file, {QString(300, u'n') + "\t" + fx.left}));
    QByteArray after[2];
    for (QByteArray &bytes : after) {
        auto w = start(fx.args());
        QCOMPARE(Korvabine::KZSetting->favorites->GetItems(0).Name.size(), 255);
        QCOMPARE(Korvabine::KZSetting->favorites->GetItems(0).Path, fx.left);
        w->close();
        w.reset();
        bytes = FileBytes(file);
    }
    QCOMPARE(after[1], after[0]);
}

void tst_formMain::languageSwitchRetranslatesToolBar()
{
    TFixture fx;
    const QString langs = fx.root.filePath("lang");
    QDir().mkpath(langs);
    QVERIFY(Korvabine::KVSaveAsciiLines(langs + "/de-DE.lang", {"[RES]", "FUNC_REFRESH=Aktualisieren"}));
    QVERIFY(Korvabine::KVSaveAsciiLines(langs + "/en-US.lang", {"[RES]"}));
    auto w = start(fx.args());
    Korvabine::KZLang->SetPath(langs);
    QCOMPARE(KVMainTest::toolButton(*w, "Refresh")->toolTip(), QStringLiteral("Refresh"));
    QAction german;
    german.setData(0x0407);
    w->LanguageClick(&german);
    QCOMPARE(KVMainTest::toolButton(*w, "Refresh")->toolTip(), QStringLiteral("Aktualisieren"));
}

void tst_formMain::pictures()
{
    TFixture fx;
    auto w = start(fx.args());
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    const QImage shot = KVSaveShotsAtRatios(w.get(), "formMain");
    QVERIFY(!shot.isNull());
}

void tst_formMain::aboutFromTheHelpMenu()
{
    TFixture fx;
    auto w = start(fx.args());
    w->resize(900, 600);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get(), KVTestStallMs));
    QToolButton *help = w->FMenuButtons.value(QStringLiteral("tbHelp"));
    QMenu *menu = w->Menu("pmHelp");
    QAction *about = w->Item("miAbout");
    QVERIFY(help && menu && about);
    QVERIFY(about->isEnabled());
    const Korvabine::TKVMenuBarColors colors = Korvabine::KVMenuBarColorsOf(Korvabine::KZSkin);
    const QColor plain = KVPaneTexts::ColorOf(colors.Back), hot = KVPaneTexts::ColorOf(colors.OverBack);
    QVERIFY(plain != hot);
    const auto title = [help] { return help->grab().toImage().pixelColor(2, 2); };
    QTest::mouseMove(help);
    KV_TRY_COMPARE(title(), hot);

    // Help > About opens the about box; the item is clicked in the open menu, Escape closes the box.
    bool aboutShown = false;
    KVWhenModal([&aboutShown](QWidget *Modal) {
        aboutShown = qobject_cast<TfAbout *>(Modal) != nullptr;
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    QTimer pick;
    pick.setInterval(10);
    connect(&pick, &QTimer::timeout, menu, [&pick, menu, about] {
        if (!menu->isVisible()) return;
        pick.stop();
        const QPoint item = menu->actionGeometry(about).center();
        // The title's press is still held for QTest: the pointer is moved by hand.
        QCursor::setPos(menu->mapToGlobal(item));
        QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    });
    pick.start();
    QTest::mouseClick(help, Qt::LeftButton);
    QVERIFY(aboutShown);
    KV_TRY_VERIFY(!fAbout);
    QVERIFY(!menu->isVisible());
    // The pointer left the title for the menu and the dialog: the title is drawn plain, not left
    // pressed, even with the under-mouse mark an X11 button keeps when its menu ran a dialog.
    QVERIFY(!help->rect().contains(help->mapFromGlobal(QCursor::pos())));
    help->setAttribute(Qt::WA_UnderMouse, true);
    QCOMPARE(title(), plain);
    KVSaveShotsAtRatios(w->tbMainMenu, "menubar-after-about");
    // The pointer coming back highlights it again.
    QTest::mouseMove(help, help->rect().center() + QPoint(2, 0));
    KV_TRY_COMPARE(title(), hot);

    // An item chosen with the keys while the pointer rests on the title: the title is not drawn
    // pressed behind the window the item opened, and is hot again once that window has gone.
    QColor titleWhileShown;
    KVWhenModal([&](QWidget *Modal) {
        titleWhileShown = title();
        QTest::keyClick(Modal, Qt::Key_Escape);
    });
    about->trigger();
    QCOMPARE(titleWhileShown, plain);
    KV_TRY_VERIFY(!fAbout);
    KV_TRY_COMPARE(title(), hot);
}

// Within each menu, and on the menu bar, every Alt letter leads to one item; items hidden for now
// count too, as they may be shown later.
void tst_formMain::menuLettersAreDistinct()
{
    TFixture fx;
    auto w = start(fx.args());
    QStringList clashes = KVMnemonicClashes(w->tbMainMenu);
    for (QMenu *menu : w->Menus()) {
        emit menu->aboutToShow();
        QList<QAction *> actions = menu->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            actions[i]->setVisible(true);
            if (actions[i]->menu()) actions << actions[i]->menu()->actions();
        }
        clashes << KVMenuMnemonicClashes(menu);
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
}

void tst_formMain::plainFolderArguments()
{
    // Plain folders after the /dir forms take the panes in order: left, then right.
    TFixture fx;
    auto w = start(fx.args({fx.right, fx.left}));
    QCOMPARE(w->FViewCount, 2);
    QCOMPARE(QDir::cleanPath(pane(*w, 0)->Adapter()->GetPath()), fx.right);
    QCOMPARE(QDir::cleanPath(pane(*w, 1)->Adapter()->GetPath()), fx.left);
}

void tst_formMain::relativeStartFolders()
{
    // A relative start folder is the one in the folder the program was started in, not in the one
    // a pane showed last (which has a "sub" too).
    TFixture fx;
    QVERIFY(QDir().mkpath(fx.right + "/sub"));
    fx.writeIni("[View1]\nlastpath1=" + fx.left + "\n[View2]\nlastpath2=" + fx.left);
    const QString started = QDir::currentPath();
    auto back = qScopeGuard([&] { QDir::setCurrent(started); });
    QVERIFY(QDir::setCurrent(fx.right));
    auto w = start({"korvabine", "/userdir:" + fx.user, "/pane:dual", "/dir:sub", "/dir2:."});
    QCOMPARE(QDir::cleanPath(pane(*w, 0)->Adapter()->GetPath()), fx.right + "/sub");
    QCOMPARE(QDir::cleanPath(pane(*w, 1)->Adapter()->GetPath()), fx.right);
}

void tst_formMain::shortcutSaveOverItsLimitIsRefused()
{
    // A shortcut file read just under its limit comes out larger with CR LF on every line: the save
    // says why it is refused, and the next start still has the user's keys.
    TFixture fx;
    const QString path = fx.user + "/shortcut.ini";
    const QByteArray line = "CopyTo=Ctrl+Q\n";
    const QByteArray content =
        "KORVABINESHORTCUT1.0\n" + line.repeated(int((TKVShortCutList::MaxFileSize - 21) / line.size()));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    }
    const QKeyCombination ctrlQ(Qt::ControlModifier, Qt::Key_Q), ctrlJ(Qt::ControlModifier, Qt::Key_J);
    QStringList boxes;
    {
        auto w = start(fx.args(), &boxes);
        QCOMPARE(boxes, QStringList());
        QVERIFY(w->Commands().FShortCutList->SetShortCut("CopyTo", ctrlJ));
        w->KVMShortCutChanged();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().contains(path) && boxes.first().contains("256 KB"), qPrintable(boxes.first()));
        w->close();
    }
    QCOMPARE(KVMainTest::readAll(path), content);
    boxes.clear();
    auto w = start(fx.args(), &boxes);
    QCOMPARE(boxes, QStringList());
    QCOMPARE(w->Commands().FShortCutList->CommandOfShortCut(ctrlQ), QStringLiteral("CopyTo"));
}

void tst_formMain::firstStartFitsTheScreen()
{
    TFixture fx;
    // The shipped settings, as a first start copies them into a new user folder: no bounds.
    QVERIFY(
        QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"), fx.user + "/korvabine.ini"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // No saved bounds: two thirds of the screen each way, centred.
        auto w = start(fx.args());
        const QRect g = w->geometry();
        QCOMPARE(g.width(), screen.width() * 2 / 3);
        QCOMPARE(g.height(), screen.height() * 2 / 3);
        QVERIFY(std::abs((g.left() - screen.left()) - (screen.right() - g.right())) <= 1);
        QVERIFY(std::abs((g.top() - screen.top()) - (screen.bottom() - g.bottom())) <= 1);
        w->setGeometry(40, 50, 600, 450);
        w->close();
    }
    // The bounds saved at exit win after that.
    auto w = start(fx.args());
    QCOMPARE(w->geometry(), QRect(40, 50, 600, 450));
}

QTEST_MAIN(tst_formMain)
#include "tst_formMain.moc"
