// The folder-tree window with its search and scan windows: choosing and cancelling, invalid
// addresses, favourites, deleting, renaming and creating folders, the search window over the cached
// tree and cancelling a scan.

#include "controls/KVButtonBar.h"
#include "core/formGetText.h"
#include "panes/tree/KVFolderTreeRules.h"
#include "panes/tree/KVFolderTreeView.h"
#include "panes/tree/formFolderTree.h"
#include "panes/tree/formSearchFolder.h"
#include "panes/tree/formTreeScan.h"
#include "settings/KVFolderFavorites.h"
#include "settings/KorvabineSetting.h"
#include "shell/KVPropertiesDialog.h"
#include "support/KVTestMnemonics.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"
#include "support/KVTreeTestDrive.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace Kvfoldertreeview;
using Korvabine::KZSetting;

namespace {

QAction *action(QWidget *Form, const QString &Name)
{
    return Form->findChild<QAction *>(Name);
}

// Closes the next modal box (the program's message box) and remembers that one came.
void closeNextBox(bool &Shown, QWidget *Skip)
{
    KVWhenModal(
        [&Shown](QWidget *w) {
            Shown = true;
            w->close();
        },
        Skip);
}

} // namespace

class tst_formFolderTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TKVTreeTestDrive> FDrive;
    std::unique_ptr<TKorvabineSetting> FSetting;
    QString FDrv;

    QString mk(const QString &Rel)
    {
        const QString p = FDrv + "/" + Rel;
        QDir().mkpath(p);
        return p;
    }
    // A window over the test drive, its tree at Path (scanned the first time).
    std::unique_ptr<TfFolderTree> open(const QString &Path)
    {
        auto f = std::make_unique<TfFolderTree>();
        f->TreeView->SetPath(Path);
        return f;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancel_returns_empty_data();
    void cancel_returns_empty();
    void ok_and_double_click_choose();
    void missing_address_changes_nothing();
    void favourites_in_slot_order_with_keys();
    void expand_by_level_from_the_menu();
    void bounds_from_settings_and_back();
    void main_window_bounds_through_dialogs_data();
    void main_window_bounds_through_dialogs();
    void delete_asks_and_never_deletes_what_trash_refused();
    void rename_and_new_folder();
    void properties_of_the_focused_folder();
    void menu_letters_are_distinct();
    void search_window();
    void scan_window_cancel_data();
    void scan_window_cancel();
    void look();
};

void tst_formFolderTree::initTestCase()
{
    // The Trash of these tests lives in a folder of their own.
    static QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
}

void tst_formFolderTree::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    FDrive = std::make_unique<TKVTreeTestDrive>();
    FDrv = FDir->filePath("drive");
    FDrive->Add(FDrv);
    for (const char *p : {"a/a1/a11", "a/a2", "b/b1", "c"})
        mk(p);
    FSetting = std::make_unique<TKorvabineSetting>(FDir->filePath("user"));
    QDir().mkpath(FDir->filePath("user"));
    FSetting->tmainwndsize = false;
    KZSetting = FSetting.get();
}

void tst_formFolderTree::cleanup()
{
    KZSetting = nullptr;
    FSetting.reset();
    FDrive.reset();
    FDir.reset();
}

void tst_formFolderTree::cancel_returns_empty_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the tree") << "esc";
    QTest::newRow("Esc in the address") << "address esc";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Close") << "close";
    QTest::newRow("window closed") << "window";
}

void tst_formFolderTree::cancel_returns_empty()
{
    QFETCH(QString, how);
    QString caption;
    KVWhenModal([&](QWidget *w) {
        auto *f = qobject_cast<TfFolderTree *>(w);
        QVERIFY(f);
        caption = f->windowTitle();
        QCOMPARE(fFolderTree.data(), f);
        f->cbAddress->setEditText(FDrv + "/b");
        if (how == "esc")
            QTest::keyClick(f->TreeView, Qt::Key_Escape);
        else if (how == "address esc")
            QTest::keyClick(f->cbAddress->lineEdit(), Qt::Key_Escape);
        else if (how == "cancel")
            f->btnCancel->click();
        else if (how == "close")
            action(f, "miClose")->trigger();
        else
            f->close();
    });
    QCOMPARE(Korvabine::KVSelectFolder(FDrv + "/a", "Pick"), QString());
    QCOMPARE(caption, QString("Pick"));
    QVERIFY(!fFolderTree);
}

void tst_formFolderTree::ok_and_double_click_choose()
{
    KVWhenModal([&](QWidget *w) {
        auto *f = qobject_cast<TfFolderTree *>(w);
        QCOMPARE(f->cbAddress->currentText(), FDrv + "/a"); // the address follows the tree
        f->cbAddress->setEditText(FDrv + "/b/b1/");
        f->btnOk->click();
    });
    QCOMPARE(Korvabine::KVSelectFolder(FDrv + "/a"), FDrv + "/b/b1");

    KVWhenModal([&](QWidget *w) {
        auto *f = qobject_cast<TfFolderTree *>(w);
        f->TreeView->SetPath(FDrv + "/a/a2");
        f->TreeView->OnSelect(f->TreeView); // what a double click on the folder does
    });
    QCOMPARE(Korvabine::KVSelectFolder(FDrv + "/a"), FDrv + "/a/a2");
}

void tst_formFolderTree::missing_address_changes_nothing()
{
    auto f = open(FDrv + "/a/a1");
    const int count = f->TreeView->Items()->Count();
    bool told = false;
    closeNextBox(told, f.get());
    QVERIFY(!f->SelectPath(FDrv + "/nowhere"));
    QVERIFY(told);
    QCOMPARE(f->ChosenPath(), QString());
    QCOMPARE(f->TreeView->Items()->Count(), count);
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/a1");

    // A folder deleted outside the program leaves the cached tree when it is chosen.
    QVERIFY(QDir(FDrv + "/a/a1").removeRecursively());
    told = false;
    closeNextBox(told, f.get());
    QVERIFY(!f->SelectPath(f->TreeView->GetPath()));
    QVERIFY(told);
    QVERIFY(!f->TreeView->Items()->Find(FDrv + "/a/a1") ||
            f->TreeView->Items()->Find(FDrv + "/a/a1")->GetFullPath() != FDrv + "/a/a1");
    QCOMPARE(f->TreeView->Items()->Count(), count - 2);
}

void tst_formFolderTree::favourites_in_slot_order_with_keys()
{
    FSetting->favorites->Add(19, "last", FDrv + "/c");
    FSetting->favorites->Add(0, "first", FDrv + "/b/b1");
    FSetting->favorites->Add(10, "eleventh", FDrv + "/a/a2");
    FSetting->favorites->Add(9, "tenth", FDrv + "/a");
    auto f = open(FDrv + "/a");
    QStringList items;
    for (QAction *a : f->pmFavorites->actions())
        items << a->text() + " " + a->shortcut().toString() + " " + QString::number(a->data().toInt());
    QCOMPARE(items, QStringList({"first Shift+F1 0", "tenth Shift+F10 9", "eleventh Ctrl+Shift+F1 10",
                                 "last Ctrl+Shift+F10 19"}));
    f->pmFavorites->actions().at(2)->trigger();
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/a2");
}

void tst_formFolderTree::expand_by_level_from_the_menu()
{
    mk("a/a1/a11/deep");
    auto f = open(FDrv + "/a");
    f->TreeView->Refresh();
    f->TreeView->SetPath(FDrv + "/a");
    action(f.get(), "miLevelExpand1")->trigger();
    TKVTreeItem *a = f->TreeView->Items()->Find(FDrv + "/a");
    QVERIFY(a->FExpanded);
    QVERIFY(!f->TreeView->Items()->Find(FDrv + "/a/a1")->FExpanded);
    action(f.get(), "miLevelExpand2")->trigger();
    QVERIFY(f->TreeView->Items()->Find(FDrv + "/a/a1")->FExpanded);
    QVERIFY(!f->TreeView->Items()->Find(FDrv + "/a/a1/a11")->FExpanded);
    QCOMPARE(action(f.get(), "miLevelExpand3")->shortcut(), QKeySequence("Alt+3"));
}

void tst_formFolderTree::bounds_from_settings_and_back()
{
    FSetting->treewnd = {30, 40, 500, 400};
    QWidget main;
    main.setGeometry(100, 120, 700, 650);
    FSetting->tmainwndsize = true;
    {
        TfFolderTree f(&main);
        QCOMPARE(f.geometry(), main.geometry()); // over the main window, whatever is stored
    }
    FSetting->tmainwndsize = false;
    TfFolderTree f(&main);
    QCOMPARE(f.geometry(), QRect(30, 40, 500, 400));
    f.setGeometry(60, 70, 520, 410);
    KVWhenModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    f.Execute(QString());
    QCOMPARE(FSetting->treewnd.left, 60);
    QCOMPARE(FSetting->treewnd.height, 410);
    QVERIFY(!FSetting->tmaximized);
}

void tst_formFolderTree::main_window_bounds_through_dialogs_data()
{
    QTest::addColumn<int>("dialogs");
    QTest::newRow("the destination chooser over the main window") << 1;
    QTest::newRow("a dialog over a dialog over the main window") << 2;
}

// A window that opens the tree from over the main window hands it the main window's bounds, not
// its own: a small dialog would cut the tree's function bar and fold its toolbar.
void tst_formFolderTree::main_window_bounds_through_dialogs()
{
    QFETCH(int, dialogs);
    FSetting->treewnd = {30, 40, 500, 400};
    FSetting->tmainwndsize = true;
    QWidget main;
    main.setGeometry(100, 120, 700, 650);
    QWidget *owner = &main;
    for (int i = 0; i < dialogs; ++i) {
        auto *dialog = new QDialog(owner);
        dialog->setGeometry(owner->geometry().x() + 40, owner->geometry().y() + 40, 350, 300);
        owner = dialog;
    }
    TfFolderTree f(owner);
    QCOMPARE(f.geometry(), main.geometry());
}

void tst_formFolderTree::delete_asks_and_never_deletes_what_trash_refused()
{
    auto f = open(FDrv + "/b/b1");
    QList<bool> asked;
    bool answer = false;
    f->OnConfirmDelete = [&](QWidget *, const QString &Path, bool Recycle) {
        asked << Recycle;
        return Path.startsWith(FDrv) && answer;
    };
    // Refused: the folder stays, on disk and in the tree.
    f->TreeView->setFocus();
    QTest::keyClick(f->TreeView, Qt::Key_Delete);
    action(f.get(), "miDelete")->trigger();
    QCOMPARE(asked, QList<bool>({false, true}));
    QVERIFY(QFileInfo::exists(FDrv + "/b/b1"));
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/b/b1");

    // Recycled: into the Trash, out of the tree.
    answer = true;
    QVERIFY(f->DeleteFolder(true));
    QVERIFY(!QFileInfo::exists(FDrv + "/b/b1"));
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/b1"));
    QVERIFY(!f->TreeView->Items()->Find(FDrv + "/b/b1") ||
            f->TreeView->Items()->Find(FDrv + "/b/b1")->GetFullPath() != FDrv + "/b/b1");

    // Deleted for good by the key.
    f->TreeView->SetPath(FDrv + "/c");
    QTest::keyClick(f->TreeView, Qt::Key_Delete);
    QVERIFY(!QFileInfo::exists(FDrv + "/c"));

    // A Trash that cannot take the folder: reported, and the folder is still there.
    f->OnMoveToTrash = [](const QString &) { return false; };
    f->TreeView->SetPath(FDrv + "/a/a2");
    bool told = false;
    closeNextBox(told, nullptr);
    QVERIFY(!f->DeleteFolder(true));
    QVERIFY(told);
    QVERIFY(QFileInfo::exists(FDrv + "/a/a2"));
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/a2");

    // The drive's root never goes, and is not even asked about.
    asked.clear();
    f->TreeView->SetFocused(f->TreeView->Items()->Root());
    QVERIFY(!f->DeleteFolder(false));
    QVERIFY(asked.isEmpty());
    QVERIFY(QFileInfo::exists(FDrv));
}

void tst_formFolderTree::rename_and_new_folder()
{
    auto f = open(FDrv + "/a/a2");
    KVWhenModal([](QWidget *w) {
        auto *g = qobject_cast<TfGetText *>(w);
        QVERIFY(g);
        QCOMPARE(g->cbText->currentText(), QString("a2"));
        g->cbText->setEditText("renamed");
        g->btnOK->click();
    });
    f->RenameFolder();
    QVERIFY(QFileInfo::exists(FDrv + "/a/renamed"));
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/renamed");
    QCOMPARE(f->cbAddress->currentText(), FDrv + "/a/renamed");
    TKVTreeItems saved; // the cache was written with the new name
    saved.LoadFromFile(f->TreeView->TreeFile());
    QVERIFY(saved.Find(FDrv + "/a/renamed"));

    // The root can be given no new name: no question comes.
    f->TreeView->SetFocused(f->TreeView->Items()->Root());
    auto asked = std::make_shared<bool>(false);
    auto watching = std::make_shared<bool>(true);
    KVWhenModal([asked, watching](QWidget *w) {
        if (!*watching) return; // a later question is not this one's
        *asked = true;
        w->close();
    });
    f->RenameFolder();
    QTest::qWait(50);
    *watching = false;
    QVERIFY(!*asked);

    // A new folder is proposed under today's date and lands in the tree.
    f->TreeView->SetPath(FDrv + "/b");
    QString proposed;
    KVWhenModal([&](QWidget *w) {
        auto *g = qobject_cast<TfGetText *>(w);
        proposed = g->cbText->currentText();
        g->btnOK->click();
    });
    f->NewFolder();
    QCOMPARE(proposed, KVDateFolderName(QDate::currentDate()));
    QVERIFY(QFileInfo(FDrv + "/b/" + proposed).isDir());
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/b/" + proposed);

    // In a folder whose sub-folders were never read (focus moved there by keys), the new folder
    // is read with its siblings and gets the focus.
    TKVTreeItem *unread = f->TreeView->Items()->Find(FDrv + "/a/a1");
    QVERIFY(unread && unread->FUnscanned);
    f->TreeView->SetFocused(unread);
    KVWhenModal([](QWidget *w) {
        auto *g = qobject_cast<TfGetText *>(w);
        g->cbText->setEditText("made");
        g->btnOK->click();
    });
    f->NewFolder();
    QVERIFY(QFileInfo(FDrv + "/a/a1/made").isDir());
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/a1/made");
    QVERIFY(f->TreeView->Items()->Find(FDrv + "/a/a1/a11"));
}

void tst_formFolderTree::properties_of_the_focused_folder()
{
    auto f = open(FDrv + "/a/a2");
    action(f.get(), "miProperties")->trigger();
    auto *dialog = f->findChild<TKVPropertiesDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->Info().Paths, QStringList{FDrv + "/a/a2"});
    QVERIFY(dialog->isVisible());
}

// Each of the window's menus, and its menu bar, leads every Alt letter to one item.
void tst_formFolderTree::menu_letters_are_distinct()
{
    auto f = open(FDrv + "/a");
    QStringList clashes = KVMnemonicClashes(f->tbMainMenu);
    for (QMenu *menu : {f->miFolder, f->miTree, f->pmFavorites}) {
        emit menu->aboutToShow();
        clashes << KVMenuMnemonicClashes(menu);
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
}

void tst_formFolderTree::search_window()
{
    mk("b/B1 Photos");
    auto f = open(FDrv + "/a");
    f->TreeView->Refresh();
    f->TreeView->Items()->Find(FDrv + "/b")->Collapse(true);
    TfSearchFolder s(f.get());
    KVWhenModal([&](QWidget *w) {
        QCOMPARE(w, &s);
        s.cbSearch->setText("B1");
        QTest::keyClick(s.cbSearch, Qt::Key_Return); // searches, inside collapsed branches too
        QCOMPARE(s.lbResult->count(), 2);
        QCOMPARE(s.lbResult->item(0)->text(), FDrv + "/b/b1");
        QCOMPARE(s.lbResult->item(1)->text(), FDrv + "/b/B1 Photos");
        QCOMPARE(s.lbResult->currentRow(), 0);
        s.cbSearch->clear();
        s.btnSearch->click(); // an empty text keeps the results
        QCOMPARE(s.lbResult->count(), 2);
        // Typing in the list goes on with the search text.
        s.cbSearch->setText("b");
        s.lbResult->setFocus();
        QTest::keyClicks(s.lbResult, "1 ");
        QCOMPARE(s.cbSearch->text(), QString("b1"));
        s.lbResult->setCurrentRow(1);
        QTest::keyClick(s.lbResult, Qt::Key_Return);
    });
    QCOMPARE(s.Execute(f->TreeView), FDrv + "/b/B1 Photos");
    // From the window: the chosen folder is focused, the searched text becomes the tree's find
    // text and shows in the toolbar.
    KVWhenModal([](QWidget *w) {
        auto *search = qobject_cast<TfSearchFolder *>(w);
        QVERIFY(search && fSearchFolder == search);
        search->cbSearch->setText("a1");
        search->btnSearch->click();
        QTest::keyClick(search->lbResult, Qt::Key_Return);
    });
    f->Search();
    QVERIFY(!fSearchFolder);
    QCOMPARE(f->TreeView->GetPath(), FDrv + "/a/a1");
    QCOMPARE(f->TreeView->FindText(), QString("a1"));
    QCOMPARE(f->lFindText->text(), QString("A1"));

    TfSearchFolder cancelled(f.get());
    KVWhenModal([&](QWidget *) { QTest::keyClick(cancelled.cbSearch, Qt::Key_Escape); });
    QCOMPARE(cancelled.Execute(f->TreeView), QString());
}

void tst_formFolderTree::scan_window_cancel_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("to the end") << false;
}

void tst_formFolderTree::scan_window_cancel()
{
    QFETCH(bool, cancel);
    for (int i = 0; i < 30; ++i)
        mk(QStringLiteral("many/m%1/x").arg(i));
    TfFolderTree f;
    auto scan = f.TreeView->OnScan;
    int seen = 0;
    bool disabled = false;
    f.TreeView->OnScan = [&](QObject *S, const QString &Folder) {
        if (++seen == 3) {
            QVERIFY(fTreeScan && fTreeScan->isVisible());
            disabled = !f.isEnabled();
            if (cancel) fTreeScan->btnCancel->click();
        }
        scan(S, Folder);
    };
    f.TreeView->SetDrive(FDrv);
    QVERIFY(disabled);
    QVERIFY(cancel ? seen < 10 : seen > 30); // stopped at the next folder, or read whole
    QVERIFY(f.isEnabled());
    QVERIFY(!fTreeScan);
    // The window itself is closed and gone, not only forgotten.
    for (TfTreeScan *w : f.findChildren<TfTreeScan *>())
        QVERIFY(!w->isVisible());
    KV_TRY_VERIFY(f.findChildren<TfTreeScan *>().isEmpty());
}

void tst_formFolderTree::look()
{
    FSetting->favorites->Add(0, "first", FDrv + "/b");
    auto f = open(FDrv + "/a/a1");
    f->resize(657, 420);
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get(), KVTestStallMs));
    TKVShotOnFailure shot(f.get(), "foldertree");
    const QImage x2 = KVSaveShotsAtRatios(f.get(), "foldertree");
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2, 2));
    // Every part has room: buttons are not squeezed below their text.
    QVERIFY(f->btnOk->width() >= f->btnOk->fontMetrics().horizontalAdvance("OK"));
    QVERIFY(f->TreeView->height() > 100);
    QVERIFY(f->bbFunctions->isVisible());

    TfTreeScan scan(f.get());
    scan.ShowFolder(FDrv + "/a/very/long/path/that/is/shortened/in/the/middle/of/its/text/to/fit");
    scan.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scan, KVTestStallMs));
    QCOMPARE(scan.lCount->text(), QString("1"));
    QVERIFY(scan.lPath->text().contains(QChar(0x2026)));
    TKVShotOnFailure scanShot(&scan, "treescan");
    KVSaveShotsAtRatios(&scan, "treescan");
}

QTEST_MAIN(tst_formFolderTree)
#include "tst_formFolderTree.moc"
