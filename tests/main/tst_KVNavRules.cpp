/*
 * Tests the selection and search rules for a file list. It covers the select-all cycles of the
 * menu command and the button, inverting, same type and same name, masks, wrap-around find, and
 * the favourites menu entries. Lists come from compact word strings through listOf. Each rule
 * returns a TKVSelection indexed like the list, and namesOf turns it into a sorted string. The
 * cycle test applies each step before asking for the next, so every rule call sees its own
 * previous result.
 */
#include "main/KVNavRules.h"

#include "panes/filelist/KVFileList.h"
#include "settings/KVFolderFavorites.h"
#include "shell/KVFileTypes.h"

#include <QtTest>

using namespace Korvabine;
using Kvfilelistview::TKVFileList;

namespace {
// A list from words in list order: a trailing "/" makes a folder, a leading "*" a selected entry.
std::unique_ptr<TKVFileList> listOf(const QString &Words)
{
    auto list = std::make_unique<TKVFileList>();
    for (QString word : Words.split(u' ', Qt::SkipEmptyParts)) {
        const bool selected = word.startsWith(u'*');
        if (selected) word.remove(0, 1);
        // ".." is made a folder even without a trailing slash. For example, "*sub/" adds a
        // selected folder named sub.
        const bool folder = word.endsWith(u'/') || word == QLatin1String("..");
        if (word.endsWith(u'/')) word.chop(1);
        auto *item = list->Add(word, 0, 0, folder ? KVAttr::Directory : 0);
        item->SetSelected(selected);
    }
    return list;
}

// Names of the entries a selection marks, sorted (the list keeps its own order).
QString namesOf(const TKVFileList &List, const TKVSelection &Selection)
{
    // Sorting makes the result independent of list order. An empty selection gives an empty
    // string, which rows use for nothing selected.
    QStringList names;
    for (int i = 0; i < List.Count(); ++i)
        if (Selection.at(size_t(i))) names << List.GetItems(i)->GetFileName();
    names.sort();
    return names.join(u' ');
}

void apply(TKVFileList &List, const TKVSelection &Selection)
{
    // Writing the selection back into the items lets the next rule call start from it.
    for (int i = 0; i < List.Count(); ++i)
        List.GetItems(i)->SetSelected(Selection.at(size_t(i)));
}

int indexOf(const TKVFileList &List, const QString &Name)
{
    return List.Find(Name);
}
} // namespace

class tst_KVNavRules : public QObject
{
    Q_OBJECT
private slots:
    void selectAllCycles_data();
    void selectAllCycles();
    void invert_data();
    void invert();
    void sameTypeAndName_data();
    void sameTypeAndName();
    void patternSelection_data();
    void patternSelection();
    void findWrapsRound_data();
    void findWrapsRound();
    void favouritesMenu();
};

// Each row lists what successive calls select. From the menu with folders off, the cycle is files,
// then files and folders, then nothing. A partial file selection clears first, and all files
// picked by hand add folders. The button never clears: it alternates between files and files plus
// folders, or between both and files alone when folders are on.
void tst_KVNavRules::selectAllCycles_data()
{
    QTest::addColumn<bool>("button");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("withFolders");
    QTest::addColumn<QStringList>("steps");
    // clang-format off
    QTest::newRow("menu, folders off") << false << ".. sub/ dir/ a.txt b.txt" << false
        << QStringList{"a.txt b.txt", "a.txt b.txt dir sub", "", "a.txt b.txt"};
    QTest::newRow("menu, folders on") << false << ".. sub/ a.txt" << true << QStringList{"a.txt sub", "", "a.txt sub"};
    QTest::newRow("menu, folders alone") << false << ".. sub/ dir/" << false << QStringList{"dir sub", ""};
    QTest::newRow("menu, only ..") << false << ".. a.txt" << false << QStringList{"a.txt", ""};
    QTest::newRow("menu, some files") << false << ".. sub/ *a.txt b.txt" << false << QStringList{""};
    QTest::newRow("menu, all files by hand") << false << "sub/ *a.txt *b.txt" << false << QStringList{"a.txt b.txt sub"};
    QTest::newRow("button, folders off") << true << ".. sub/ a.txt b.txt" << false
        << QStringList{"a.txt b.txt", "a.txt b.txt sub", "a.txt b.txt", "a.txt b.txt sub"};
    QTest::newRow("button, everything") << true << ".. *sub/ *a.txt *b.txt" << false << QStringList{"a.txt b.txt"};
    QTest::newRow("button, a folder") << true << "*sub/ dir/ a.txt b.txt" << false << QStringList{"a.txt b.txt sub"};
    QTest::newRow("button, folders on") << true << ".. sub/ a.txt" << true << QStringList{"a.txt sub", "a.txt"};
    // clang-format on
}

void tst_KVNavRules::selectAllCycles()
{
    QFETCH(bool, button);
    QFETCH(QString, list);
    QFETCH(bool, withFolders);
    QFETCH(QStringList, steps);
    auto l = listOf(list);
    // On failure, the message shows the step number and what that step selected.
    for (int i = 0; i < steps.size(); ++i) {
        const TKVSelection next =
            button ? KVSelectAllButtonStep(*l, withFolders) : KVSelectAllMenuStep(*l, withFolders);
        QVERIFY2(namesOf(*l, next) == steps.at(i),
                 qPrintable(QStringLiteral("step %1: %2").arg(i + 1).arg(namesOf(*l, next))));
        apply(*l, next);
    }
}

void tst_KVNavRules::invert_data()
{
    QTest::addColumn<bool>("withFolders");
    QTest::addColumn<QString>("expected");
    // From ".. *sub/ dir/ *a.txt b.txt", files flip and sub stays when folders are off. When
    // folders are on, sub and dir flip too, giving "b.txt dir".
    QTest::newRow("folders stay") << false << "b.txt sub";
    QTest::newRow("folders too") << true << "b.txt dir";
}

void tst_KVNavRules::invert()
{
    QFETCH(bool, withFolders);
    QFETCH(QString, expected);
    auto l = listOf(".. *sub/ dir/ *a.txt b.txt");
    QCOMPARE(namesOf(*l, KVInvertedSelection(*l, withFolders)), expected);
}

void tst_KVNavRules::sameTypeAndName_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("type, any case") << false << "sub/ a.TXT b.txt c.doc" << "a.TXT" << "a.TXT b.txt";
    QTest::newRow("type, all selected") << false << "*a.TXT *b.txt *c.doc" << "b.txt" << "c.doc";
    QTest::newRow("type, some selected") << false << "*a.TXT b.txt c.doc" << "a.TXT" << "a.TXT b.txt";
    // Entries without an extension match each other. A focused folder matches the other folders
    // but not "..".
    QTest::newRow("type, no extension") << false << "noext other a.txt" << "noext" << "noext other";
    QTest::newRow("type, folder") << false << ".. sub/ *dir/ a.txt" << "sub" << "dir sub";
    QTest::newRow("type, all folders") << false << ".. *sub/ *dir/ *a.txt" << "sub" << "a.txt";
    // By name, the base name must match with case, and folders are left out. So Report.txt and
    // report/ are not picked, and a focused folder selects nothing.
    QTest::newRow("name") << true << "report/ report.doc report.pdf Report.txt x.doc" << "report.doc"
        << "report.doc report.pdf";
    QTest::newRow("name, all selected") << true << "*report.doc *report.pdf *x.doc" << "report.pdf" << "x.doc";
    QTest::newRow("name, focused folder") << true << "report/ report.doc" << "report" << "";
    // clang-format on
}

void tst_KVNavRules::sameTypeAndName()
{
    QFETCH(bool, byName);
    QFETCH(QString, list);
    QFETCH(QString, focused);
    QFETCH(QString, expected);
    auto l = listOf(list);
    const int f = indexOf(*l, focused);
    QVERIFY(f >= 0);
    QCOMPARE(namesOf(*l, byName ? KVSameNameSelection(*l, f) : KVSameExtSelection(*l, f)), expected);
    // Without a focused entry nothing changes.
    QVERIFY(KVSameExtSelection(*l, -1) == KVCurrentSelection(*l));
}

void tst_KVNavRules::patternSelection_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("masks");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("two masks, folder like a mask") << "x.txt/ a.exe b.TXT c.doc" << "*.exe;*.txt" << true << "a.exe b.TXT";
    QTest::newRow("deselect") << "*x.txt/ *a.exe *b.txt *c.doc" << "*.txt" << false << "a.exe c.doc x.txt";
    QTest::newRow("*.* takes names without a dot") << "sub/ README a.b" << "*.*" << true << "README a.b";
    QTest::newRow("question marks, blanks") << "today001.xls today1.xls" << " today???.xls ; " << true << "today001.xls";
    // clang-format on
}

void tst_KVNavRules::patternSelection()
{
    QFETCH(QString, list);
    QFETCH(QString, masks);
    QFETCH(bool, select);
    QFETCH(QString, expected);
    auto l = listOf(list);
    QCOMPARE(namesOf(*l, KVPatternSelection(*l, masks, select)), expected);
}

void tst_KVNavRules::findWrapsRound_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<QString>("expected");
    // The list orders them: a.txt alpha.doc beta.txt gamma
    QTest::newRow("from the last to the first") << "gamma"
                                                << "A.TXT" << false << "a.txt";
    QTest::newRow("only the focused one") << "alpha.doc"
                                          << "alpha" << false << "alpha.doc";
    QTest::newRow("next, not the focused") << "a.txt"
                                           << "a" << false << "alpha.doc";
    QTest::newRow("substring") << "a.txt"
                               << "ta" << false << "beta.txt";
    QTest::newRow("prefix") << "a.txt"
                            << "ta" << true << "";
    QTest::newRow("prefix, any case") << "beta.txt"
                                      << "AL" << true << "alpha.doc";
    QTest::newRow("no match") << "a.txt"
                              << "zzz" << false << "";
    QTest::newRow("empty text") << "a.txt"
                                << "" << false << "";
}

void tst_KVNavRules::findWrapsRound()
{
    QFETCH(QString, focused);
    QFETCH(QString, text);
    QFETCH(bool, prefix);
    QFETCH(QString, expected);
    auto l = listOf("a.txt beta.txt alpha.doc gamma");
    // The focused index is the entry's position in the list's own order.
    const int found = KVFindEntry(*l, indexOf(*l, focused), text, prefix);
    QCOMPARE(found < 0 ? QString() : l->GetItems(found)->GetFileName(), expected);
    // For every row, find from no focused entry (-1) gives -1.
    QCOMPARE(KVFindEntry(*l, -1, text, prefix), -1);
}

void tst_KVNavRules::favouritesMenu()
{
    // Slots are added out of order, and slot 3 has no path. The menu keeps only slots with a path,
    // sorted by slot, and doubles "&" so it shows literally. Keys run from Shift+F1 for slot 0;
    // slots 10 and up use Ctrl+Shift+F(slot-9), so slot 12 gives Ctrl+Shift+F3.
    TKVFolderFavorites favorites;
    favorites.Add(12, "Far", "/far");
    favorites.Add(5, "A&B", "/ab");
    favorites.Add(0, "Home", "/home");
    favorites.Add(3, "No path", "");
    favorites.Add(19, "Last", "/last");
    const auto items = KVFavoriteMenuItems(favorites);
    QCOMPARE(int(items.size()), 4);
    const QList<QStringList> expected = {{"0", "Home", "Shift+F1"},
                                         {"5", "A&&B", "Shift+F6"},
                                         {"12", "Far", "Ctrl+Shift+F3"},
                                         {"19", "Last", "Ctrl+Shift+F10"}};
    for (size_t i = 0; i < items.size(); ++i)
        QCOMPARE((QStringList{QString::number(items[i].Slot), items[i].Caption, items[i].Key}),
                 expected.at(int(i)));
    // Slot 20 is past the last slot and has no key text.
    QCOMPARE(KVFavoriteKeyText(20), QString());
}

QTEST_MAIN(tst_KVNavRules)
#include "tst_KVNavRules.moc"
