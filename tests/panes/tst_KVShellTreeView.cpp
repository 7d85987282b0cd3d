// The path tree: root names and what they stand for, listing filters, lazy expansion, following a
// path, refreshing a subtree and renaming a folder through its label.

#include "panes/tree/KVShellTreeView.h"
#include "shell/KVShellUtils.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Kvshelltreeview;

namespace {

// Creates each folder with its parents, and each file empty by opening it write-only. File names
// may include folders that are listed in Folders.
void makeTree(const QString &Root, const QStringList &Folders, const QStringList &Files = {})
{
    for (const QString &f : Folders)
        QVERIFY(QDir(Root).mkpath(f));
    for (const QString &f : Files) {
        QFile file(Root + '/' + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

// Column 0 text of each direct child, in tree order.
QStringList childTexts(QTreeWidgetItem *Node)
{
    QStringList out;
    for (int i = 0; i < Node->childCount(); ++i)
        out << Node->child(i)->text(0);
    return out;
}

} // namespace

class tst_KVShellTreeView : public QObject
{
    Q_OBJECT

    QTemporaryDir FTmp;
    // Each test function's own folder under FTmp, named after the function and rebuilt by init.
    QString FBase;
    // Places pointing into FBase, so the tree never reads the real home folder.
    TKVShellPlaces FPlaces;

private slots:
    void initTestCase();
    void init();
    void objectFlags();
    void rootNames_data();
    void rootNames();
    void listingFilters_data();
    void listingFilters();
    void pathChain();
    void synthetic_desktop_holds_home_desktop_and_drives();
    void bad_root_raises_and_keeps_the_old_tree();
    void expansion_reads_children_once_and_never_opens_files();
    void expanding_refused_by_the_owner();
    void add_folder_refused_by_the_owner();
    void setPath_expands_the_way_and_hidden_selects_parent();
    void setPath_to_the_selected_folder_does_nothing();
    void setPath_picks_the_closest_top();
    void name_not_utf8_is_shown_and_opened();
    void object_types_rebuild_from_the_root();
    void refresh_keeps_expansion_and_selection();
    void rename_through_the_model();
    void look();
};

void tst_KVShellTreeView::initTestCase()
{
    QVERIFY(FTmp.isValid());
}

void tst_KVShellTreeView::init()
{
    // init runs before every data row too. Removing the folder first gives each row a fresh tree,
    // for example so that QFile::link in listingFilters does not fail on a second row because the
    // link already exists.
    FBase = FTmp.path() + '/' + QString::fromLatin1(QTest::currentTestFunction());
    QDir(FBase).removeRecursively();
    QVERIFY(QDir().mkpath(FBase + "/home/Desktop"));
    QVERIFY(QDir().mkpath(FBase + "/home/Documents"));
    QVERIFY(QDir().mkpath(FBase + "/home/.config"));
    QVERIFY(QDir().mkpath(FBase + "/home/.local/share/Trash/files"));
    QVERIFY(QDir().mkpath(FBase + "/mnt/disk"));
    FPlaces = {};
    FPlaces.Home = FBase + "/home";
    FPlaces.Desktop = FBase + "/home/Desktop";
    FPlaces.Documents = FBase + "/home/Documents";
    FPlaces.Templates = FBase + "/home/Templates"; // missing on purpose
    FPlaces.AppData = FBase + "/home/.config";
    FPlaces.Fonts = FBase + "/home/.local/share/fonts"; // missing
    FPlaces.Trash = FBase + "/home/.local/share/Trash/files";
    // Two drives: "Disk", and "root", which is FBase itself and so holds every other place.
    FPlaces.Drives = {{"Disk", FBase + "/mnt/disk"}, {"root", FBase}};
}

void tst_KVShellTreeView::objectFlags()
{
    // Flag values of single types and combined types, and 0 for no types.
    QCOMPARE(ObjectFlags(otFolders), 0x20u);
    QCOMPARE(ObjectFlags(otFolders | otNonFolders | otHidden), 0xE0u);
    QCOMPARE(ObjectFlags({}), 0u);
    QCOMPARE(KVRootNames().size(), 22);
    // "RFTEMPLATES" resolves although the name is spelled "rfTemplates" elsewhere, so root names
    // match regardless of case. A path is not a root name and gives 0.
    QCOMPARE(GetCSIDLType("RFTEMPLATES"), 21);
    QCOMPARE(GetCSIDLType("/tmp"), 0);
}

void tst_KVShellTreeView::rootNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("path"); // relative to the test folder; "" for a synthetic node
    // clang-format off
    QTest::newRow("desktop")         << "rfDesktop"          << true  << "";
    QTest::newRow("computer")        << "RFMYCOMPUTER"       << true  << "";
    QTest::newRow("documents")       << "rfPersonal"         << true  << "/home/Documents";
    QTest::newRow("desktop folder")  << "rfDesktopDirectory" << true  << "/home/Desktop";
    QTest::newRow("app data")        << "rfAppData"          << true  << "/home/.config";
    QTest::newRow("trash")           << "rfRecycleBin"       << true  << "/home/.local/share/Trash/files";
    // Templates and Fonts point at folders that init does not create, so they fail to resolve.
    // Network, control panel and printers fail for any place set.
    QTest::newRow("no templates")    << "rfTemplates"        << false << "";
    QTest::newRow("no fonts")        << "rfFonts"            << false << "";
    QTest::newRow("network")         << "rfNetwork"          << false << "";
    QTest::newRow("control panel")   << "rfControlPanel"     << false << "";
    QTest::newRow("printers")        << "rfPrinters"         << false << "";
    QTest::newRow("folder")          << "@/mnt/disk"         << true  << "/mnt/disk";
    QTest::newRow("missing folder")  << "@/mnt/none"         << false << "";
    // A folder root must be an existing absolute path: relative "mnt", a missing folder and "" all
    // fail.
    QTest::newRow("relative")        << "mnt"                << false << "";
    QTest::newRow("empty")           << ""                   << false << "";
    // clang-format on
}

void tst_KVShellTreeView::rootNames()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, path);
    // "@" in the data stands for the test folder, so rows can name folders below it.
    text.replace('@', FBase);
    TKVShellRoot root;
    QCOMPARE(ResolveRoot(text, FPlaces, root), ok);
    // A synthetic node must leave Path empty, not keep a value from an earlier call.
    if (ok) QCOMPARE(root.Path, path.isEmpty() ? QString() : FBase + path);

    // Documents and the desktop folder fall back to Home where their folder is missing.
    TKVShellPlaces bare = FPlaces;
    bare.Documents = FBase + "/home/Docs";
    bare.Desktop.clear();
    QVERIFY(ResolveRoot("rfPersonal", bare, root));
    QCOMPARE(root.Path, FBase + "/home");
    QVERIFY(ResolveRoot("rfDesktopDirectory", bare, root));
    QCOMPARE(root.Path, FBase + "/home");
}

void tst_KVShellTreeView::listingFilters_data()
{
    QTest::addColumn<int>("types");
    QTest::addColumn<QStringList>("names");
    // clang-format off
    QTest::newRow("folders")        << int(otFolders)                           << QStringList{"a", "B", "link", "z10", "z9"};
    QTest::newRow("folders hidden") << int(otFolders | otHidden)                << QStringList{".h", "a", "B", "link", "z10", "z9"};
    QTest::newRow("everything")     << int(otFolders | otNonFolders | otHidden) << QStringList{".h", "a", "B", "link", "z10", "z9", ".f", "file"};
    QTest::newRow("files only")     << int(otNonFolders)                        << QStringList{"file"};
    // clang-format on
}

void tst_KVShellTreeView::listingFilters()
{
    QFETCH(int, types);
    QFETCH(QStringList, names);
    makeTree(FBase + "/l", {"a", "B", "z9", "z10", ".h"}, {"file", ".f"});
    QVERIFY(QFile::link(FBase + "/l/a", FBase + "/l/link"));
    QList<TKVShellEntry> entries;
    QVERIFY(ListChildren(FBase + "/l", TShellObjectTypes(types), entries));
    QStringList got;
    for (const TKVShellEntry &e : entries)
        got << e.Name;
    // Folders first, then files; the user's name order puts digits by value.
    QCOMPARE(got.size(), names.size());
    for (const QString &n : names)
        QVERIFY2(got.contains(n), qPrintable(n));
    // "z9" must come before "z10", which a plain character compare would reverse.
    QVERIFY(got.indexOf("z9") < got.indexOf("z10") || !got.contains("z9"));
    if (got.contains("file")) QVERIFY(got.indexOf("file") > got.indexOf("z10"));
    QCOMPARE(GetHasSubItems(FBase + "/l", TShellObjectTypes(types)), !names.isEmpty());
    // "B" is an empty folder, so it reports no sub-items for any filter.
    QCOMPARE(GetHasSubItems(FBase + "/l/B", TShellObjectTypes(types)), false);
    // A folder that does not exist makes ListChildren fail.
    QVERIFY(!ListChildren(FBase + "/none", TShellObjectTypes(types), entries));
}

void tst_KVShellTreeView::pathChain()
{
    // The chain runs from the first folder below the root down to the target, and never includes
    // the root itself.
    QCOMPARE(PathChain("/a", "/a/b/c"), QStringList({"/a/b", "/a/b/c"}));
    QCOMPARE(PathChain("/", "/x/y"), QStringList({"/x", "/x/y"}));
    QCOMPARE(PathChain("/a", "/a"), QStringList());
    // "/ab" begins with the characters "/a" but is not inside "/a", so the chain is empty.
    QCOMPARE(PathChain("/a", "/ab/c"), QStringList());
}

void tst_KVShellTreeView::synthetic_desktop_holds_home_desktop_and_drives()
{
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    // Order follows the places: Home, then Desktop, then the drives as listed.
    QCOMPARE(childTexts(top), QStringList({"Home", "Desktop", "Disk", "root"}));
    QVERIFY(top->isExpanded());
    QCOMPARE(tree.GetPath(), QString()); // the synthetic top has no folder
    // Child 1 is the "Desktop" place, so its folder is the desktop path.
    QCOMPARE(tree.FolderOf(top->child(1))->PathName(), FPlaces.Desktop);

    // The computer root shows only the drives.
    tree.SetRoot("rfMyComputer");
    QCOMPARE(childTexts(tree.topLevelItem(0)), QStringList({"Disk", "root"}));
}

void tst_KVShellTreeView::bad_root_raises_and_keeps_the_old_tree()
{
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/home");
    QCOMPARE(tree.GetPath(), FBase + "/home");
    for (const QString &bad :
         {QString("rfPrinters"), QString("rfTemplates"), FBase + "/none", QString("x")}) {
        try {
            tree.SetRoot(bad);
            // Reached only if SetRoot did not throw.
            QFAIL(qPrintable("no error for " + bad));
        } catch (const pruvoShell::EKVShellError &e) {
            QCOMPARE(QString(e.what()), QString("CreateRootFolder"));
        }
        QCOMPARE(tree.Root(), FBase + "/home");
        QCOMPARE(tree.GetPath(), FBase + "/home");
    }
}

void tst_KVShellTreeView::expansion_reads_children_once_and_never_opens_files()
{
    makeTree(FBase + "/r", {"a/a1", "b"}, {"a/run.sh", "doc.txt"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetObjectTypes(otFolders | otNonFolders);
    tree.SetRoot(FBase + "/r");
    QTreeWidgetItem *top = tree.topLevelItem(0);
    // Folders come before files, so "doc.txt" is last.
    QCOMPARE(childTexts(top), QStringList({"a", "b", "doc.txt"}));
    QTreeWidgetItem *a = top->child(0);
    // Children are read only when a node first opens, so "late", made after the tree was built,
    // shows up on the first expand.
    QCOMPARE(a->childCount(), 0); // not read before it opens
    QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // "b" is empty, so it shows no expand indicator, while "a" has contents and shows one.
    QCOMPARE(top->child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    makeTree(FBase + "/r/a", {"late"});
    tree.expandItem(a);
    QCOMPARE(childTexts(a), QStringList({"a1", "late", "run.sh"}));
    tree.collapseItem(a);
    makeTree(FBase + "/r/a", {"later"});
    tree.expandItem(a);
    // "later" was made before the second expand but is not shown: an opened node is not reread
    // when it is expanded again.
    QCOMPARE(a->childCount(), 3); // read once; Refresh reads again

    QTreeWidgetItem *file = top->child(2);
    // Expanding a file node adds nothing and leaves it with no indicator.
    tree.expandItem(file);
    QCOMPARE(file->childCount(), 0);
    QCOMPARE(file->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

void tst_KVShellTreeView::expanding_refused_by_the_owner()
{
    makeTree(FBase + "/r", {"a/a1"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    // With expansion refused, the node stays closed, unread, and loses its indicator.
    tree.OnExpanding = [](QObject *, QTreeWidgetItem *, bool &Allow) { Allow = false; };
    QTreeWidgetItem *a = tree.topLevelItem(0)->child(0);
    tree.expandItem(a);
    QVERIFY(!a->isExpanded());
    QCOMPARE(a->childCount(), 0);
    QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
}

void tst_KVShellTreeView::add_folder_refused_by_the_owner()
{
    makeTree(FBase + "/r", {"keep", "skip"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.OnAddFolder = [](QObject *, pruvoShell::TKVShellFolder *F, bool &CanAdd) {
        // A folder is added only when the handler leaves CanAdd true. Here the folder's
        // RelativeIDList carries its name.
        CanAdd = F->RelativeIDList != "skip";
    };
    tree.SetRoot(FBase + "/r");
    QCOMPARE(childTexts(tree.topLevelItem(0)), QStringList({"keep"}));
}

void tst_KVShellTreeView::setPath_expands_the_way_and_hidden_selects_parent()
{
    makeTree(FBase + "/r", {"a/b/c/d", "a/.h/x", "z"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    QVERIFY(tree.SetPath(FBase + "/r/a/b/c"));
    QCOMPARE(tree.GetPath(), FBase + "/r/a/b/c");
    QTreeWidgetItem *c = tree.currentItem();
    // Every node on the way is opened, but the target's own children are not read.
    QVERIFY(c->parent()->isExpanded() && c->parent()->parent()->isExpanded());
    QVERIFY(!c->isExpanded()); // the target itself stays closed
    QCOMPARE(c->childCount(), 0);
    QVERIFY(!tree.topLevelItem(0)->child(1)->isExpanded()); // "z" untouched

    // Hidden folders are not listed by default, so a path through ".h" selects the nearest shown
    // folder above it, and SetPath still succeeds. The trailing slash is accepted.
    QVERIFY(tree.SetPath(FBase + "/r/a/.h/x/"));
    QCOMPARE(tree.GetPath(), FBase + "/r/a");

    // A missing folder and a relative path both fail and keep the current selection.
    QVERIFY(!tree.SetPath(FBase + "/r/none"));
    QVERIFY(!tree.SetPath("r/a"));
    QCOMPARE(tree.GetPath(), FBase + "/r/a");

    tree.SetObjectTypes(otFolders | otHidden);
    // Once hidden folders are listed, the same path is reached in full.
    QVERIFY(tree.SetPath(FBase + "/r/a/.h/x"));
    QCOMPARE(tree.GetPath(), FBase + "/r/a/.h/x");
}

void tst_KVShellTreeView::setPath_to_the_selected_folder_does_nothing()
{
    makeTree(FBase + "/r", {"a/b"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    int changes = 0;
    tree.OnChange = [&](QObject *) { ++changes; };
    QVERIFY(tree.SetPath(FBase + "/r/a"));
    // The first SetPath changes the selection and fires OnChange once.
    QCOMPARE(changes, 1);
    QVERIFY(tree.SetPath(FBase + "/r/a"));
    // Selecting the folder that is already selected fires nothing and does not open it.
    QCOMPARE(changes, 1);
    QVERIFY(!tree.currentItem()->isExpanded());
}

// A folder named in bytes that are not UTF-8 keeps them: it is shown by the name the list gives it,
// and its node leads to it (and into it) again.
void tst_KVShellTreeView::name_not_utf8_is_shown_and_opened()
{
    makeTree(FBase + "/r", {"plain"});
    // The name is built from raw bytes and made with ::mkdir, because going through a QString
    // would not keep bytes that are not UTF-8.
    const QByteArray raw = QFile::encodeName(FBase + "/r") + "/caf\xe9";
    QCOMPARE(::mkdir(raw.constData(), 0755), 0);
    QCOMPARE(::mkdir((raw + "/inner").constData(), 0755), 0);
    // KVDecodeName turns the raw bytes into the QString path the tree uses, and KVEncodeName at
    // the end must give back the same bytes.
    const QString path = KVDecodeName(raw);
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    // The odd name is listed by its decoded form, next to "plain".
    QCOMPARE(childTexts(tree.topLevelItem(0)), (QStringList{KVDecodeName(QByteArray("caf\xe9")), "plain"}));
    QVERIFY(tree.SetPath(path + "/inner"));
    QCOMPARE(tree.GetPath(), path + "/inner");
    QCOMPARE(KVEncodeName(tree.GetPath()), raw + "/inner");
}

void tst_KVShellTreeView::setPath_picks_the_closest_top()
{
    // The desktop folder lies inside Home, so both the "Home" top and the "Desktop" top contain
    // paths below it.
    makeTree(FBase + "/home/Desktop", {"d1"});
    makeTree(FBase + "/home", {"music"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    QTreeWidgetItem *top = tree.topLevelItem(0);
    QVERIFY(tree.SetPath(FBase + "/home/Desktop/d1"));
    // The deeper top wins: the path goes below "Desktop" (child 1) rather than "Home" (child 0).
    QCOMPARE(tree.currentItem()->parent(), top->child(1)); // below "Desktop", not "Home"
    QVERIFY(tree.SetPath(FBase + "/home/music"));
    QCOMPARE(tree.currentItem()->parent(), top->child(0));
    QVERIFY(tree.SetPath(FBase + "/mnt"));
    // "/mnt" is outside Home, the desktop and "Disk", so only "root" (child 3), the test folder
    // itself, holds it.
    QCOMPARE(tree.currentItem()->parent(), top->child(3)); // only the root drive holds it
}

void tst_KVShellTreeView::object_types_rebuild_from_the_root()
{
    makeTree(FBase + "/r", {"a/b", ".h"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    QVERIFY(tree.SetPath(FBase + "/r/a/b"));
    QCOMPARE(childTexts(tree.topLevelItem(0)), QStringList({"a"}));
    // Changing the object types rebuilds the tree from the root, which drops the selected path.
    tree.SetObjectTypes(otFolders | otHidden);
    QCOMPARE(childTexts(tree.topLevelItem(0)), QStringList({".h", "a"}));
    QCOMPARE(tree.GetPath(), FBase + "/r"); // rebuilt: the root is selected again
    // ".h" is sorted first, and the node of a hidden folder carries true under Qt::UserRole + 1.
    QVERIFY(tree.topLevelItem(0)->child(0)->data(0, Qt::UserRole + 1).toBool()); // drawn dimmed
}

void tst_KVShellTreeView::refresh_keeps_expansion_and_selection()
{
    makeTree(FBase + "/r", {"a/a1/a2", "a/gone/g1", "b/b1"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    // Selecting the two deep paths in turn leaves "a", "a1" and "gone" all opened.
    QVERIFY(tree.SetPath(FBase + "/r/a/gone/g1"));
    QVERIFY(tree.SetPath(FBase + "/r/a/a1/a2"));
    QTreeWidgetItem *b = tree.topLevelItem(0)->child(1);
    QVERIFY(!b->isExpanded());

    makeTree(FBase + "/r/a", {"new"});
    int changes = 0;
    tree.OnChange = [&](QObject *) { ++changes; };
    tree.Refresh();
    QTreeWidgetItem *a = tree.topLevelItem(0)->child(0);
    QCOMPARE(childTexts(a), QStringList({"a1", "gone", "new"}));
    // Refresh rereads opened nodes, so "new" appears. Nodes that were open stay open, and new or
    // never-opened ones stay closed.
    QVERIFY(a->isExpanded() && a->child(0)->isExpanded() && a->child(1)->isExpanded());
    QVERIFY(!a->child(2)->isExpanded());
    QVERIFY(!tree.topLevelItem(0)->child(1)->isExpanded());
    QCOMPARE(tree.GetPath(), FBase + "/r/a/a1/a2");
    // A refresh that keeps the selection fires no OnChange.
    QCOMPARE(changes, 0);

    // A selected folder that went away leaves the selection on the nearest folder above it.
    QVERIFY(tree.SetPath(FBase + "/r/a/gone/g1"));
    QVERIFY(QDir(FBase + "/r/a/gone").removeRecursively());
    // Refreshes only the subtree under "a".
    tree.Refresh(a);
    QCOMPARE(childTexts(a), QStringList({"a1", "new"}));
    QCOMPARE(tree.GetPath(), FBase + "/r/a");
    // One change came from the SetPath above and one from the selection moving up to "/r/a".
    QCOMPARE(changes, 2);
}

void tst_KVShellTreeView::rename_through_the_model()
{
    makeTree(FBase + "/r", {"old/inner/deep", "taken"});
    TKVShellTreeView tree;
    tree.SetPlaces(FPlaces);
    tree.SetRoot(FBase + "/r");
    QVERIFY(tree.SetPath(FBase + "/r/old/inner/deep"));
    QTreeWidgetItem *old = tree.topLevelItem(0)->child(0);
    QList<quint32> errors;
    tree.OnRenameError = [&](QObject *, quint32 Code) { errors << Code; };
    QAbstractItemModel *model = tree.model();
    const QModelIndex index = tree.indexFromItem(old);
    // Folder nodes below the root are editable, and setData on the model runs the rename.
    QVERIFY(index.flags() & Qt::ItemIsEditable);

    QString edited;
    // The handler gets the typed text and may change it. The folder is renamed to the changed
    // text, "renamed2".
    tree.OnEdited = [&](QObject *, QTreeWidgetItem *, QString &Text) {
        edited = Text;
        Text += "2";
    };
    model->setData(index, "renamed");
    QCOMPARE(edited, QString("renamed"));
    QCOMPARE(old->text(0), QString("renamed2"));
    QVERIFY(QFileInfo::exists(FBase + "/r/renamed2/inner/deep"));
    QVERIFY(!QFileInfo::exists(FBase + "/r/old"));
    // Folders below follow the new name.
    QCOMPARE(tree.GetPath(), FBase + "/r/renamed2/inner/deep");
    tree.OnEdited = nullptr;

    // A name that exists and a name with a slash are both refused: the label stays and
    // OnRenameError is called once each.
    model->setData(index, "taken"); // an existing name is refused
    QCOMPARE(old->text(0), QString("renamed2"));
    QCOMPARE(errors.size(), 1);
    model->setData(index, "a/b");
    QCOMPARE(old->text(0), QString("renamed2"));
    QCOMPARE(errors.size(), 2);
    // An empty text neither renames nor reports an error.
    model->setData(index, ""); // an edit without a text changes nothing
    QCOMPARE(old->text(0), QString("renamed2"));
    QCOMPARE(errors.size(), 2);
    // The root node cannot be renamed.
    QVERIFY(!(tree.indexFromItem(tree.topLevelItem(0)).flags() & Qt::ItemIsEditable));
}

void tst_KVShellTreeView::look()
{
    makeTree(FBase + "/home", {"Music/Rock", ".cache", "Pictures"});
    TKVShellTreeView tree;
    tree.resize(260, 220);
    tree.SetPlaces(FPlaces);
    tree.SetObjectTypes(otFolders | otHidden);
    QVERIFY(tree.SetPath(FBase + "/home/Music/Rock"));
    tree.show();
    // Screenshots are taken only once the window is shown on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&tree, KVTestStallMs));
    TKVShotOnFailure shot(&tree, "shelltree");
    const QImage x2 = KVSaveShotsAtRatios(&tree, "shelltree");
    const QImage x1 = tree.grab().toImage();
    // Every node is one row: the desktop, its four tops and the way down to the selected folder.
    const QRect rock = tree.visualItemRect(tree.currentItem());
    // Every node is one row high, so the selected folder fits inside the 220-pixel-high viewport.
    QVERIFY(rock.isValid() && rock.bottom() < tree.viewport()->height());
    // A shell icon must offer at least two sizes, unless no icon is shown at all.
    QVERIFY(tree.currentItem()->icon(0).availableSizes().size() >= 2 || tree.currentItem()->icon(0).isNull());
    // The scaled shot may be unavailable, and is checked only when one was made.
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2, 2));
    QVERIFY(!x1.isNull());

    // Switching the pictures off and on keeps the nodes where they are.
    tree.SetUseShellImages(false);
    QVERIFY(tree.currentItem()->icon(0).isNull());
    QCOMPARE(tree.GetPath(), FBase + "/home/Music/Rock");
    tree.SetUseShellImages(true);
    QVERIFY(!tree.currentItem()->icon(0).isNull());
}

QTEST_MAIN(tst_KVShellTreeView)
#include "tst_KVShellTreeView.moc"
