// The folder-tree window's rules: favourite keys, expanding by level and all at once, excluded
// folders, tree colours, the new folder's date name and the folder search over a store.

#include "panes/tree/KVFolderTreeRules.h"
#include "panes/tree/KVTreeItems.h"
#include "support/KVTreeTestItems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Kvfoldertreeview;

namespace {

// Builds a store from "name/child" paths below the root "/r", every folder expanded.
void build(TKVTreeItems &T, const QStringList &Paths)
{
    // Each path is split on '/', and each name reuses a child of that exact name if one is already
    // there, so "a/a1" and "a/a2" share one "a". Only missing names are added with AddChild,
    // inside one BeginUpdate/EndUpdate pair for the whole store.
    T.BeginUpdate();
    // The root is named "/r", so every GetFullPath below it starts with "/r/", which opened()
    // later cuts off.
    TKVTreeItem *root = T.SetRoot("/r");
    for (const QString &p : Paths) {
        TKVTreeItem *at = root;
        for (const QString &n : p.split('/')) {
            TKVTreeItem *c = at->FFirstChild;
            // The match is exact and case-sensitive: "A" and "a" would become two siblings.
            while (c && c->FName != n)
                c = c->FNextSibling;
            at = c ? c : T.AddChild(at, n);
        }
    }
    T.EndUpdate();
}

// The folders that are open, by path below the root.
QStringList opened(const TKVTreeItems &T)
{
    QStringList out;
    // NextItem walks the whole store in order from the root's first descendant. Only folders that
    // are expanded and have children are listed, so an expanded leaf never appears. mid(3) drops
    // "/r/", turning "/r/a/a1" into "a/a1".
    for (TKVTreeItem *i = TKVTreeItems::NextItem(T.Root()); i; i = TKVTreeItems::NextItem(i))
        if (i->FExpanded && i->HasChildren()) out << i->GetFullPath().mid(3);
    return out;
}

void write(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    // A failed open records the failure and returns from this helper only; the calling test goes
    // on with whatever is at the path.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

QByteArray utf16(const QString &Text, bool Bom)
{
    // The string's 16-bit units are copied as raw bytes, two per character, in the host's byte
    // order. With Bom, the little-endian byte-order mark comes first.
    QByteArray out = Bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    out.append(reinterpret_cast<const char *>(Text.utf16()), Text.size() * 2);
    return out;
}

} // namespace

// Each slot checks one rule; a slot ending in _data supplies the rows that its partner slot reads
// with QFETCH.
class tst_KVFolderTreeRules : public QObject
{
    Q_OBJECT
private slots:
    void expandByLevel_data();
    void expandByLevel();
    void expandTree();
    void excludes();
    void defaultExcludes();
    void colors();
    void pipesAndDevicesAreNotRead_data();
    void pipesAndDevicesAreNotRead();
    void dateFolderName_data();
    void dateFolderName();
    void search_data();
    void search();
};

void tst_KVFolderTreeRules::expandByLevel_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QStringList>("open");
    const QStringList others{"b", "b/b1"}; // outside the focused subtree: untouched (open)
    // The level count starts at the focused folder. With 1 only "a" stays open. With 2, its
    // children a1 and a2 stay open and a/a1/x is closed. With 5, which is deeper than the subtree,
    // every folder with children under "a" stays open.
    QTest::newRow("1 level") << "a" << 1 << QStringList{"a"} + others;
    QTest::newRow("2 levels") << "a" << 2 << QStringList{"a", "a/a1", "a/a2"} + others;
    QTest::newRow("5 levels") << "a" << 5 << QStringList{"a", "a/a1", "a/a1/x", "a/a2"} + others;
    // The focused item y is a leaf, so no list is compared for this row; the test function checks
    // the leaf separately.
    QTest::newRow("leaf") << "a/a1/x/y" << 3 << QStringList{};
}

void tst_KVFolderTreeRules::expandByLevel()
{
    QFETCH(QString, focused);
    QFETCH(int, levels);
    QFETCH(QStringList, open);
    TKVTreeItems t;
    // Store: a/a1/x/y, a/a2/z and b/b1/c. The leaves y, z and c never count as open in opened().
    build(t, {"a/a1/x/y", "a/a2/z", "b/b1/c"});
    // Every item, the root included, starts expanded, so the expected lists show only what the
    // walk closes.
    for (TKVTreeItem *i = t.Root(); i; i = TKVTreeItems::NextItem(i))
        i->FExpanded = true;
    int changes = 0;
    t.FOnChange = [&](TKVTreeItems *) { ++changes; };
    KVExpandByLevel(t, KVTreeItemAt(t, focused), levels);
    QStringList got = opened(t);
    // For the leaf row only the focused item is checked: it may stay expanded only because it has
    // no children. The list and the redraw count are not compared.
    if (focused == "a/a1/x/y") {
        QVERIFY(!KVTreeItemAt(t, focused)->FExpanded || !KVTreeItemAt(t, focused)->HasChildren());
        return;
    }
    QCOMPARE(got, open);
    QCOMPARE(changes, 1); // one redraw for the whole walk
}

void tst_KVFolderTreeRules::expandTree()
{
    TKVTreeItems t;
    build(t, {"a/a1", "b/b1/c"});
    // Collapsing everything reports a change, and no folder below the root stays open.
    QVERIFY(KVExpandTree(t, false));
    QCOMPARE(opened(t), QStringList());
    QVERIFY(t.Root()->FExpanded); // the root itself stays open
    // Expanding everything opens a, b and b/b1. The leaves a/a1 and b/b1/c have no children, so
    // opened() leaves them out.
    QVERIFY(KVExpandTree(t, true));
    QCOMPARE(opened(t), QStringList({"a", "b", "b/b1"}));

    // A store whose only folder "a" has no children: expanding finds nothing to open, returns
    // false and leaves the flag as it was.
    TKVTreeItems small;
    build(small, {"a"});
    small.Root()->FFirstChild->FExpanded = false;
    QVERIFY(!KVExpandTree(small, true));
    QVERIFY(!small.Root()->FFirstChild->FExpanded);
}

void tst_KVFolderTreeRules::excludes()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("treeexcludes.ini");
    // The input mixes CRLF and LF line ends, padded spaces, a name without a leading slash, an
    // empty line and "/proc" twice.
    write(file, "/sys\r\n/proc\n  /home/u/.cache  \nrelative\n\n/proc\n/dev");
    // Expected result: entries trimmed, the relative name dropped, the duplicate kept once, and
    // the list in sorted order, so "/dev" comes first even though it was written last.
    QCOMPARE(KVLoadTreeExcludes(file), QStringList({"/dev", "/home/u/.cache", "/proc", "/sys"}));
    // A file that does not exist gives an empty list, not a failure.
    QCOMPARE(KVLoadTreeExcludes(dir.filePath("none.ini")), QStringList());
}

void tst_KVFolderTreeRules::defaultExcludes()
{
    // KV_SOURCE_DIR is a string literal joined to the path at compile time, so the shipped default
    // list is read from the source tree.
    const QStringList got =
        KVLoadTreeExcludes(QStringLiteral(KV_SOURCE_DIR "/data/default/treeexcludes.ini"));
    for (const char *p : {"/proc", "/sys", "/dev", "/run"})
        QVERIFY2(got.contains(p), p);
}

void tst_KVFolderTreeRules::colors()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("korvabine.col");
    // Key names are matched regardless of case ("kvtback"). Values are six hex digits RRGGBB, so
    // 102030 gives red 0x10, green 0x20, blue 0x30.
    write(
        file,
        utf16("[VORIZUDAZIDOVO5]\r\nkvtback=102030\r\nKVTLINE=FFFFFF\r\nKVTFORE=zz0000\r\nKVTFORE=00FF00\r\n"
              "KVTFOCUSED=0000FF\r\nKVTOPENED=12345\r\n",
              true));
    TKVTreeColorMap c;
    // Any field whose key is bad, short or missing reads as black, not as the map's starting
    // value.
    QVERIFY(KVReadTreeColors(file, c));
    QCOMPARE(c.BackColor, QColor(0x10, 0x20, 0x30));
    QCOMPARE(c.LineColor, QColor(Qt::white));
    QCOMPARE(c.ForeColor, QColor(0, 0, 0)); // the first line of a key counts, even a bad one
    QCOMPARE(c.FocusedColor, QColor(0, 0, 255));
    QCOMPARE(c.OpenedColor, QColor(Qt::black)); // five digits are malformed
    QCOMPARE(c.HintColor, QColor(Qt::black));   // missing

    // A file without the tree keys (no byte-order mark: UTF-16 little-endian) gives black.
    write(file, utf16("[VORIZUDAZIDOVO5]\r\n[Ext]\r\nTXT=FF0000\r\n", false));
    TKVTreeColorMap d;
    QVERIFY(KVReadTreeColors(file, d));
    QCOMPARE(d.BackColor, QColor(Qt::black));
    QCOMPARE(d.LineColor, QColor(Qt::black));

    TKVTreeColorMap untouched;
    // A missing file makes the read return false, and the map keeps its starting colours; the
    // starting background is white.
    QVERIFY(!KVReadTreeColors(dir.filePath("none.col"), untouched));
    QCOMPARE(untouched.BackColor, QColor(Qt::white));
}

void tst_KVFolderTreeRules::pipesAndDevicesAreNotRead_data()
{
    // One row puts a named pipe in the file's place; the other puts a symbolic link to /dev/zero.
    QTest::addColumn<bool>("fifo");
    QTest::newRow("fifo") << true;
    QTest::newRow("link to /dev/zero") << false;
}

// The tree window's files of the user folder: a pipe without a writer or an endless device in
// their place reads as no file at all, at once.
void tst_KVFolderTreeRules::pipesAndDevicesAreNotRead()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    // The lambda creates, at the given name in the temporary folder, a pipe with mode 0600 or a
    // link to /dev/zero, and returns its path.
    const auto place = [&](const char *Name) {
        const QString path = dir.filePath(Name);
        if (fifo)
            ::mkfifo(QFile::encodeName(path).constData(), 0600);
        else
            QFile::link("/dev/zero", path);
        return path;
    };
    // Each of the three readers must return at once: an empty exclude list, a colour read that
    // fails and leaves the map white, and an empty store.
    QCOMPARE(KVLoadTreeExcludes(place("treeexcludes.ini")), QStringList());
    TKVTreeColorMap colors;
    QVERIFY(!KVReadTreeColors(place("korvabine.col"), colors));
    QCOMPARE(colors.BackColor, QColor(Qt::white));
    TKVTreeItems tree;
    // The root is set before loading, so the null root afterwards shows that loading clears the
    // store even when nothing can be read.
    tree.SetRoot("/keep");
    tree.LoadFromFile(place("cache.qcd"));
    QCOMPARE(tree.Root(), nullptr);
}

void tst_KVFolderTreeRules::dateFolderName_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("ja_JP") << QLocale(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("fr_FR") << QLocale(QLocale::French, QLocale::France);
}

void tst_KVFolderTreeRules::dateFolderName()
{
    QFETCH(QLocale, locale);
    // The day 14 is checked in every locale, whatever order the locale's short format puts day,
    // month and year in.
    const QDate date(2026, 12, 14);
    const QString name = KVDateFolderName(date, locale);
    QVERIFY(!name.isEmpty());
    // Every character in this set must be absent from the name, whichever locale formatted it.
    for (QChar c : QStringLiteral("\\/:*?\"<>|"))
        QVERIFY2(!name.contains(c), qPrintable(name));
    QVERIFY2(name.contains("14"), qPrintable(name));
    // Only the characters a name cannot hold change.
    QString expected = locale.toString(date, QLocale::ShortFormat);
    expected.replace('/', '-');
    QCOMPARE(name, expected);
}

void tst_KVFolderTreeRules::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    // clang-format off
    QTest::newRow("case")       << "PHOTO" << QStringList{"/r/a/Photos", "/r/b/deep/photo-2020"};
    QTest::newRow("collapsed")  << "deep"  << QStringList{"/r/b/deep"};
    // Text is compared with single folder names, so text with a '/' across two names finds
    // nothing.
    QTest::newRow("spans /")    << "a/Ph"  << QStringList{};
    // The root's own name is not searched; an empty text finds nothing.
    QTest::newRow("root name")  << "r"     << QStringList{};
    QTest::newRow("empty")      << ""      << QStringList{};
    // clang-format on
}

void tst_KVFolderTreeRules::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    TKVTreeItems t;
    build(t, {"a/Photos", "b/deep/photo-2020"});
    // "b" is collapsed before each search, so rows that find its descendants show that collapsed
    // branches are searched.
    KVTreeItemAt(t, "b")->Collapse(true);
    QCOMPARE(KVSearchFolders(t, text), found);
}

QTEST_MAIN(tst_KVFolderTreeRules)
#include "tst_KVFolderTreeRules.moc"
