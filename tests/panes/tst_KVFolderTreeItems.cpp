// Folder tree items, their store and the tree cache file.

#include "panes/tree/KVTreeItems.h"
#include "support/KVTreeTestDrive.h"
#include "support/KVTreeTestItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Kvfoldertreeview;

namespace {

QByteArray utf16le(const QString &Text)
{
    // Writes each UTF-16 unit low byte first, with no byte-order mark. Characters beyond the BMP
    // are already surrogate pairs in QString.
    QByteArray out;
    for (QChar c : Text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The tree as "name(flag)" in pre-order with indentation by level, for whole-tree comparisons.
struct TFakeOwner : IKVTreeFocusOwner
{
    // Holds the focus as the store reads and moves it. Tests set it directly before each Delete.
    TKVTreeItem *Focused = nullptr;
    TKVTreeItem *GetFocused() const override { return Focused; }
    void SetFocused(TKVTreeItem *Item) override { Focused = Item; }
};

} // namespace

class tst_KVFolderTreeItems : public QObject
{
    Q_OBJECT
private slots:
    void cacheFileBytes();
    void readLevels_data();
    void readLevels();
    void invalidFiles_data();
    void invalidFiles();
    void emptyAndMissingFiles();
    void listSkipsShortLines();
    void siblingOrderAndCase();
    void find_data();
    void find();
    void deleteMovesFocus();
    void attachSubTree();
    void attachPutsChainsInOrder();
    void attachedNeverReadFolderIsClosed();
    void shuffledReadMatchesOneByOne();
    void visibleWalks();
    void levelLimit();
    void saveIsAtomic();
    void treeInfoFile_data();
    void treeInfoFile();
    void dirLevel_data();
    void dirLevel();
};

void tst_KVFolderTreeItems::cacheFileBytes()
{
    TKVTreeItems tree;
    TKVTreeItem *root = tree.SetRoot("C:");
    TKVTreeItem *pf = tree.AddChild(root, "Program Files");
    tree.AddChild(pf, "Common Files");
    // Collapsing Program Files makes its line start with flag 0. The expanded root and Common
    // Files start with 1.
    pf->SetExpanded(false);
    const QByteArray bytes = tree.SaveToBytes();
    // Each line is the flag, a space, the level, the name and CRLF.
    QCOMPARE(bytes, utf16le("1 0C:\r\n0 1Program Files\r\n1 2Common Files\r\n"));
    // 5 + 16 + 15 name-line characters plus three CRLFs make 42 units, which is 84 bytes.
    QCOMPARE(bytes.size(), (5 + 2 + 16 + 2 + 15 + 2) * 2); // no byte-order mark

    TKVTreeItems back;
    QVERIFY(back.LoadFromBytes(bytes));
    // In the dump, each dot is one level and "-" marks a collapsed folder.
    QCOMPARE(KVTreeDump(back), QString("C: .Program Files- ..Common Files"));
    QCOMPARE(back.Count(), 3);
}

void tst_KVFolderTreeItems::readLevels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tree");
    // Each line is compared with the level of the item read before it, after linking.
    QTest::newRow("deep jumps") << "1 0/d\r\n1 3a\r\n1 3b\r\n"
                                << "/d .a ..b";
    QTest::newRow("climb") << "1 0/d\r\n1 1a\r\n1 2b\r\n0 1c\r\n"
                           << "/d .a ..b .c-";
    // A second line at the root's level has nothing to join; the lines below it are lost.
    QTest::newRow("second root") << "1 0/d\r\n1 1a\r\n1 0x\r\n1 1y\r\n"
                                 << "/d .a";
    // A lone CR or a lone LF ends a line as CRLF does.
    QTest::newRow("lone CR and LF ends") << "1 0/d\r1 1a\n1 1b\r\n"
                                         << "/d .a .b";
    // Only flag 0 collapses (and 2, below, marks not read yet). Other digits, such as 7 here, read
    // as expanded.
    QTest::newRow("any digit is expanded") << "7 0/d\r\n0 1a\r\n"
                                           << "/d .a-";
    // Siblings are sorted on reading: a comes before b, and z stays under b… no, under a.
    QTest::newRow("unsorted") << "1 0/d\r\n1 1b\r\n1 1a\r\n1 2z\r\n"
                              << "/d .a ..z .b";
    // Every chain is put in order once, whatever order its lines come in.
    QTest::newRow("shuffled chains") << "1 0/d\r\n1 1c\r\n1 2c2\r\n0 3q\r\n1 2C1\r\n1 1A\r\n1 1b\r\n1 1a\r\n"
                                     << "/d .A .a .b .c ..C1 ..c2 ...q-";
    // "2": collapsed, its sub-folders not read yet; one put below it (a copy, a new folder) is not
    // all it holds, so it stays not read.
    QTest::newRow("not read yet") << "1 0/d\r\n2 1a\r\n2 1b\r\n1 2x\r\n"
                                  << "/d .a+ .b+ ..x";
}

void tst_KVFolderTreeItems::readLevels()
{
    QFETCH(QString, text);
    QFETCH(QString, tree);
    // The test drive collects the messages the store reports. A good file must report none.
    TKVTreeTestDrive drive;
    TKVTreeItems t;
    QVERIFY(t.LoadFromBytes(utf16le(text)));
    QCOMPARE(KVTreeDump(t), tree);
    QVERIFY(drive.Messages.isEmpty());
}

void tst_KVFolderTreeItems::invalidFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString good = "1 0/d\r\n1 1a\r\n";
    QTest::newRow("byte-order mark") << utf16le(QChar(0xFEFF) + good) << QString(QChar(0xFEFF)) + "1 0/d";
    QTest::newRow("empty line") << utf16le("1 0/d\r\n\r\n1 1a\r\n") << "";
    QTest::newRow("level not a number") << utf16le("1 0/d\r\n1 xa\r\n") << "1 xa";
    QTest::newRow("flag not a digit") << utf16le("1 0/d\r\nx 1a\r\n") << "x 1a";
    QTest::newRow("root not at level 0") << utf16le("1 5/d\r\n1 6a\r\n") << "1 5/d";
    QTest::newRow("cut in a line") << utf16le(good + "1 1ab") << "1 1ab";
    QTest::newRow("odd byte") << utf16le(good).append('\x31') << "";
    QTest::newRow("NUL inside") << utf16le(good + QChar(0) + "1 1b\r\n") << "";
    QTest::newRow("name ..") << utf16le("1 0/d\r\n1 1..\r\n") << "1 1..";
    QTest::newRow("name .") << utf16le("1 0/d\r\n1 1.\r\n") << "1 1.";
    QTest::newRow("name with /") << utf16le("1 0/d\r\n1 1a/../../etc\r\n") << "1 1a/../../etc";
    QTest::newRow("empty name") << utf16le("1 0/d\r\n1 1\r\n") << "1 1";
    QTest::newRow("over-long line") << utf16le("1 0/d\r\n1 1" + QString(600, 'n') + "\r\n")
                                    << "1 1" + QString(600, 'n');
    QTest::newRow("duplicate sibling") << utf16le("1 0/d\r\n1 1a\r\n1 1a\r\n") << "";
}

void tst_KVFolderTreeItems::invalidFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TKVTreeTestDrive drive;
    TKVTreeItems t;
    // The old root must be gone after a failed load: no root, no items and exactly one message.
    t.SetRoot("/old");
    const bool ok = t.LoadFromBytes(bytes);
    // The duplicate row alone expects success, so it returns before the failure checks.
    if (QTest::currentDataTag() == QByteArray("duplicate sibling")) {
        // A repeated name among siblings is no damage; it is kept as read.
        QVERIFY(ok);
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(t.Root(), nullptr);
    QCOMPARE(t.Count(), 0);
    QCOMPARE(drive.Messages.size(), 1);
    QVERIFY2(drive.Messages[0].startsWith("Invalid Tree Data: "), qPrintable(drive.Messages[0]));
    // Where a text is given, the message quotes the whole offending line as read, byte-order mark
    // included.
    if (!message.isEmpty()) QCOMPARE(drive.Messages[0], "Invalid Tree Data: " + message);
}

void tst_KVFolderTreeItems::emptyAndMissingFiles()
{
    TKVTreeTestDrive drive;
    QTemporaryDir dir;
    TKVTreeItems t;
    t.SetRoot("/keep");
    // A missing file loads as success and keeps the old tree.
    QVERIFY(t.LoadFromFile(dir.filePath("missing.qcd")));
    QCOMPARE(t.Root()->FName, QString("/keep"));

    QFile f(dir.filePath("empty.qcd"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // An empty file also succeeds, but it clears the tree, and neither case reports a message.
    QVERIFY(t.LoadFromFile(f.fileName()));
    QCOMPARE(t.Root(), nullptr);
    QVERIFY(drive.Messages.isEmpty());
}

void tst_KVFolderTreeItems::listSkipsShortLines()
{
    TKVTreeTestDrive drive;
    TKVTreeItems t;
    // Unlike file loading, ListToTree skips lines with no name ("" and "1 1") rather than failing.
    QVERIFY(t.ListToTree({"1 0/d", "", "1 1", "1 1a"}));
    QCOMPARE(KVTreeDump(t), QString("/d .a"));

    TKVTreeItems bad;
    QCOMPARE(bad.ListToTree({"1 0/d", "1 1a", "? 1b"}), nullptr);
    // A bad flag makes ListToTree return null, and the message joins with " - " rather than ": ".
    QCOMPARE(drive.Messages, QStringList{"Invalid Tree Data - ? 1b"});
}

void tst_KVFolderTreeItems::siblingOrderAndCase()
{
    TKVTreeItems t;
    TKVTreeItem *root = t.SetRoot("/d");
    for (const char *n : {"b", "a", "C", "A", "foo", "Foo"})
        QVERIFY(t.AddChild(root, n));
    // Only an exact repeat is refused; "Foo" and "foo" both exist. A name holding "/" is refused
    // too.
    QCOMPARE(t.AddChild(root, "foo"), nullptr);
    QCOMPARE(t.AddChild(root, "x/y"), nullptr);
    // Names sort by letter regardless of case, with capitals first on a tie. The count of 7 is the
    // root plus six children.
    QCOMPARE(KVTreeDump(t), QString("/d .A .a .b .C .Foo .foo"));
    QCOMPARE(t.Count(), 7);
}

void tst_KVFolderTreeItems::find_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found"); // full path of the item, "-" for none
    const QString r = "/drv";
    QTest::newRow("root") << r << r;
    // A path that does not start with the root's name resolves to the root.
    QTest::newRow("no root part") << "rel/a" << r;
    QTest::newRow("child") << r + "/Foo" << r + "/Foo";
    // The lookup matches case exactly, so "foo" finds the leaf and not "Foo".
    QTest::newRow("other case") << r + "/foo" << r + "/foo";
    QTest::newRow("grandchild") << r + "/Foo/x=y" << r + "/Foo/x=y";
    QTest::newRow("trailing slash") << r + "/Foo/"
                                    << "-";
    QTest::newRow("missing") << r + "/Foo/zz"
                             << "-";
    QTest::newRow("below a leaf") << r + "/foo/a"
                                  << "-";
}

void tst_KVFolderTreeItems::find()
{
    QFETCH(QString, path);
    QFETCH(QString, found);
    TKVTreeTestDrive drive;
    // Registers /drv with the test drive before the lookup runs.
    drive.Add("/drv");
    TKVTreeItems t;
    TKVTreeItem *root = t.SetRoot("/drv");
    t.AddChild(t.AddChild(root, "Foo"), "x=y");
    t.AddChild(root, "foo");
    TKVTreeItem *hit = t.Find(path);
    QCOMPARE(hit ? hit->GetFullPath() : QString("-"), found);
}

void tst_KVFolderTreeItems::deleteMovesFocus()
{
    TFakeOwner owner;
    TKVTreeItems t(&owner);
    TKVTreeItem *root = t.SetRoot("/d");
    TKVTreeItem *a = t.AddChild(root, "a");
    TKVTreeItem *b = t.AddChild(root, "b");
    TKVTreeItem *a1 = t.AddChild(a, "1");
    TKVTreeItem *a2 = t.AddChild(a, "2");
    TKVTreeItem *deep = t.AddChild(a2, "deep");

    // Deleting a focused item hands the focus to its next sibling.
    owner.Focused = a1; // focused item goes: its next sibling takes the focus
    t.Delete(a1);
    QCOMPARE(owner.Focused, a2);
    owner.Focused = deep; // an ancestor goes: its parent takes the focus
    t.Delete(a2);
    // Deleting a2 removes deep with it, and the focus goes to a2's parent a.
    QCOMPARE(owner.Focused, a);
    owner.Focused = b; // the last child goes: its parent
    t.Delete(b);
    QCOMPARE(owner.Focused, root);
    QCOMPARE(KVTreeDump(t), QString("/d .a"));
    QCOMPARE(t.Count(), 2);
    // After the deletions, a is both the last item and, with the root, one of the only two left.
    QCOMPARE(t.LastItem(), a);
}

void tst_KVFolderTreeItems::attachSubTree()
{
    TKVTreeItems src;
    TKVTreeItem *r = src.SetRoot("/s");
    TKVTreeItem *a = src.AddChild(r, "a");
    TKVTreeItem *b = src.AddChild(a, "b");
    src.AddChild(b, "c");
    b->SetExpanded(false);

    TKVTreeItems dst;
    TKVTreeItem *d = dst.SetRoot("/t");
    QVERIFY(dst.AttachSubTree(d, a));
    // A third argument renames the copy. The attach after it fails because a is already a child of
    // d.
    QVERIFY(dst.AttachSubTree(d, a, "x=y"));
    QCOMPARE(dst.AttachSubTree(d, a), nullptr); // name taken
    QCOMPARE(KVTreeDump(dst), QString("/t .a ..b- ...c .x=y ..b- ...c"));
    // 7 items: the root plus two copies of a, b and c, with b's collapsed state kept.
    QCOMPARE(dst.Count(), 7);
    // Into itself would copy the growing copy.
    QCOMPARE(src.AttachSubTree(b, a), nullptr);
    QCOMPARE(src.AttachSubTree(a, a), nullptr);
}

// A source renamed in place is out of order: the copy is in order; a name met twice ends its chain,
// and what was never read stays so.
void tst_KVFolderTreeItems::attachPutsChainsInOrder()
{
    TKVTreeTestDrive drive;
    TKVTreeItems src;
    // a's children are read as m, n (not read yet), a second n and o. The duplicate is kept, and m
    // is then renamed z.
    QVERIFY(src.LoadFromBytes(utf16le("1 0/s\r\n1 1a\r\n1 2m\r\n2 2n\r\n1 2n\r\n1 2o\r\n")));
    KVTreeItemAt(src, "a/m")->SetName("z");
    TKVTreeItems dst;
    TKVTreeItem *d = dst.SetRoot("/t");
    QVERIFY(dst.AttachSubTree(d, KVTreeItemAt(src, "a")));
    // The copy sorts z after n and stops at the repeated n, so o is not copied. That leaves 4
    // items.
    QCOMPARE(KVTreeDump(dst), QString("/t .a ..n+ ..z"));
    QCOMPARE(dst.Count(), 4);
    TKVTreeItem *e = dst.AddChild(d, "e");
    // AttachChildren copies only a's children under e, not a itself. This adds three items, for 7
    // in all.
    dst.AttachChildren(e, KVTreeItemAt(src, "a"));
    QCOMPARE(KVTreeDump(dst), QString("/t .a ..n+ ..z .e ..n+ ..z"));
    QCOMPARE(dst.Count(), 7);
}

// A copy of a folder never read is closed like every such folder, so that opening it reads it.
void tst_KVFolderTreeItems::attachedNeverReadFolderIsClosed()
{
    TKVTreeTestDrive drive;
    TKVTreeItems src;
    QVERIFY(src.LoadFromBytes(utf16le("1 0/s\r\n2 1q\r\n")));
    TKVTreeItems dst;
    // q carries flag 2 (not read yet), and its copy is renamed r.
    TKVTreeItem *copy = dst.AttachSubTree(dst.SetRoot("/t"), KVTreeItemAt(src, "q"), "r");
    QVERIFY(copy);
    QVERIFY(copy->FUnscanned);
    QVERIFY(!copy->FExpanded);
    // The copy is collapsed yet can still be opened, so opening it reads the folder.
    QVERIFY(copy->CanExpand());
}

// Names of every kind read in any order end in the order that adding them one by one gives.
void tst_KVFolderTreeItems::shuffledReadMatchesOneByOne()
{
    TKVTreeTestDrive drive;
    QStringList names;
    // Nine prefixes cycle with mixed case, accents and leading digits. 7919 and 1009 are prime and
    // i stays below 1009, so every number is distinct (i = 1 gives 856) and so is every name.
    for (int i = 0; i < 300; ++i)
        names << QStringList{"IMG_",   "img_",           "Zeta ", "zeta ", "\u00c4rger ",
                             "arger ", "\u00e9t\u00e9 ", "10",    "9"}[i % 9] +
                     QString::number((i * 7919) % 1009);
    TKVTreeItems one;
    TKVTreeItem *root = one.SetRoot("/d");
    QString text = "1 0/d\r\n";
    for (const QString &n : names) {
        one.AddChild(root, n);
        text += "1 1" + n + "\r\n";
    }
    TKVTreeItems read;
    QVERIFY(read.LoadFromBytes(utf16le(text)));
    // The bulk read must sort exactly as 300 single AddChild calls do.
    QCOMPARE(KVTreeDump(read), KVTreeDump(one));
}

void tst_KVFolderTreeItems::visibleWalks()
{
    TKVTreeItems t;
    TKVTreeItem *r = t.SetRoot("/d");
    TKVTreeItem *a = t.AddChild(r, "a");
    TKVTreeItem *a1 = t.AddChild(a, "a1");
    TKVTreeItem *b = t.AddChild(r, "b");
    TKVTreeItem *b1 = t.AddChild(b, "b1");
    TKVTreeItem *b11 = t.AddChild(b1, "b11");
    // Collapsing b1 hides b11, so the walk below stops at b1.
    b1->SetExpanded(false);
    QList<TKVTreeItem *> order;
    for (TKVTreeItem *i = r; i; i = TKVTreeItems::NextVisible(i))
        order << i;
    QCOMPARE(order, (QList<TKVTreeItem *>{r, a, a1, b, b1}));
    // Stepping back from b lands on the deepest visible item above it, a1, not on a.
    QCOMPARE(TKVTreeItems::PrevVisible(b), a1);
    QCOMPARE(TKVTreeItems::PrevVisible(a), r);
    QCOMPARE(TKVTreeItems::PrevVisible(r), nullptr);
    QVERIFY(!b11->GetIsVisible());
    // MakeVisible opens b11's collapsed ancestors.
    b11->MakeVisible();
    QVERIFY(b11->GetIsVisible());
    // HasAsParent checks strict ancestors only: false for the item itself and for null.
    QVERIFY(b11->HasAsParent(r) && !b11->HasAsParent(b11) && !b11->HasAsParent(nullptr));
}

void tst_KVFolderTreeItems::levelLimit()
{
    // The line holds two digits: a folder at level 100 is never made, so never written wrongly.
    TKVTreeItems t;
    TKVTreeItem *i = t.SetRoot("/d");
    // Each step adds one level below the last item. The level reaches 99 and the next AddChild
    // fails.
    for (int level = 1; level <= KVTreeMaxLevel; ++level)
        QVERIFY(i = t.AddChild(i, "n"));
    QCOMPARE(i->FLevel, 99);
    QCOMPARE(t.AddChild(i, "n"), nullptr);

    TKVTreeItems back;
    QVERIFY(back.LoadFromBytes(t.SaveToBytes()));
    // 100 items, levels 0 to 99, all survive a save and load.
    QCOMPARE(back.Count(), 100);
    QCOMPARE(back.LastItem()->FLevel, 99);
}

void tst_KVFolderTreeItems::saveIsAtomic()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t.qcd");
    TKVTreeItems t;
    t.AddChild(t.SetRoot("/d"), "a");
    QVERIFY(t.SaveToFile(file));
    // After a save, only t.qcd is left in the folder: no temporary file remains.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.qcd"});
    // Saving into a folder that does not exist fails instead of making it.
    QVERIFY(!t.SaveToFile(dir.filePath("no/such/folder/t.qcd")));

    // A name a line cannot hold is left out with its subtree.
    TKVTreeItem *bad = t.AddChild(t.Root(), "b");
    t.AddChild(bad, "under");
    // The newline put in b's name leaves b and its child under out of the saved file.
    bad->SetName("b\nc");
    QVERIFY(t.SaveToFile(file));
    TKVTreeItems back;
    QVERIFY(back.LoadFromFile(file));
    QCOMPARE(KVTreeDump(back), QString("/d .a"));
}

void tst_KVFolderTreeItems::treeInfoFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("keepInRoot");
    QTest::addColumn<QString>("cacheFolder");
    QTest::addColumn<QString>("file");
    using namespace pruvoShell;
    // The file stays in the volume's root only when that root is writable, the option is on and
    // the drive is fixed or remote. Every other row falls back to the cache folder.
    QTest::newRow("in root") << int(DRIVE_FIXED) << true << true << "/u/treedata"
                             << "/mnt/d/treeinfo.qcd";
    QTest::newRow("network root") << int(DRIVE_REMOTE) << true << true << "/u/treedata"
                                  << "/mnt/d/treeinfo.qcd";
    QTest::newRow("removable") << int(DRIVE_REMOVABLE) << true << true << "/u/treedata"
                               << "/u/treedata/00000000.qcd";
    QTest::newRow("optical") << int(DRIVE_CDROM) << true << true << "/u/treedata"
                             << "/u/treedata/00000000.qcd";
    QTest::newRow("root not writable") << int(DRIVE_FIXED) << false << true << "/u/treedata"
                                       << "/u/treedata/00000000.qcd";
    QTest::newRow("option off") << int(DRIVE_FIXED) << true << false << "/u/treedata"
                                << "/u/treedata/00000000.qcd";
    // With no cache folder and a root that cannot be written, no file name is given.
    QTest::newRow("no cache folder") << int(DRIVE_FIXED) << false << true << ""
                                     << "";
}

void tst_KVFolderTreeItems::treeInfoFile()
{
    QFETCH(int, type);
    QFETCH(bool, writable);
    QFETCH(bool, keepInRoot);
    QFETCH(QString, cacheFolder);
    QFETCH(QString, file);
    TKVTreeTestDrive drive;
    drive.Add("/mnt/d", type, writable);
    QCOMPARE(GetTreeInfoFile("/mnt/d/a/b", cacheFolder, keepInRoot), file);
}

void tst_KVFolderTreeItems::dirLevel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("level");
    QTest::newRow("root") << "/"
                          << "/" << 0;
    QTest::newRow("below /") << "/usr/share"
                             << "/" << 2;
    // A trailing slash adds no level.
    QTest::newRow("trailing slash") << "/usr/share/"
                                    << "/" << 2;
    QTest::newRow("mount root") << "/home"
                                << "/home" << 0;
    QTest::newRow("below mount") << "/home/u/x"
                                 << "/home" << 2;
}

void tst_KVFolderTreeItems::dirLevel()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(int, level);
    QCOMPARE(GetDirLevel(path, root), level);
}

QTEST_GUILESS_MAIN(tst_KVFolderTreeItems)
#include "tst_KVFolderTreeItems.moc"
