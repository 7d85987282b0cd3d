/*
 * Tests TKVQuickSearch, the type-to-find logic of the file list. Most tests go through TFakeList,
 * which wires the search's callbacks to plain fields, so the focus and text after each keystroke
 * can be read back directly. The data rows pin down the matching rules: prefix search from the
 * focus with wrap-around, substring search only away from the first and last entry, restarting
 * from the last letter, and which characters are dropped. Two tests drive a real TKVFileListView
 * with key and input-method events instead, and KVFocusTipRect is checked on its own as pure
 * geometry.
 */
#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVQuickSearch.h"
#include "shell/KVFileTypes.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QtTest>

using namespace Kvfilelistview;

namespace {

// A list as the control shows it: names, a focus and the text the pane is told.
struct TFakeList
{
    // Names by index. The constructor's callbacks read this member, not the namespace-level
    // SearchNames constant of the same name.
    QStringList SearchNames;
    int Focus = 0;
    QString Text;
    // Every text passed to DoSearchChange, in order, so a test can check what the pane was last
    // told even when it equals the current Text.
    QStringList Told;
    TKVQuickSearch Search;

    explicit TFakeList(QStringList ANames, int AFocus = 0) : SearchNames(std::move(ANames)), Focus(AFocus)
    {
        Search.GetCount = [this] { return int(SearchNames.size()); };
        Search.GetFileName = [this](int I) { return SearchNames[I]; };
        Search.GetItemIndex = [this] { return Focus; };
        Search.SetItemIndex = [this](int I) {
            // Clamps the way a list control does: an index past either end lands on the first or
            // last entry, and an empty list has no focus (-1).
            Focus = SearchNames.isEmpty() ? -1 : std::clamp(I, 0, int(SearchNames.size()) - 1);
        };
        Search.GetSearchText = [this] { return Text; };
        Search.DoSearchChange = [this](const QString &T) {
            Text = T;
            Told << T;
        };
    }
    // Each character is a separate keystroke, and CapsLock applies to all of them.
    void Type(const QString &Keys, bool CapsLock = false)
    {
        for (QChar c : Keys)
            Search.KeyChar(c, CapsLock);
    }
};

// Indices 0 to 6. The ".." entry at 0 and "zeta" at 6 are the first and last entries the edge rows
// below rely on.
const QStringList SearchNames = {"..", "alpha", "beta", "gamma.txt", "data.bin", "omega", "zeta"};

} // namespace

class tst_KVQuickSearch : public QObject
{
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void backspaceToEmptyFocusesFirst();
    void exclamationEndsSearch();
    void compositionKeepsTextOnFailure();
    void emptyList();
    void tooltipRect_data();
    void tooltipRect();
    void controlTyping();
    void inputMethodCommitsWholeText();
};

void tst_KVQuickSearch::typing_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<int>("expectedFocus");
    QTest::addColumn<QString>("expectedText");
    // Focus 1 ("alpha"): "g" finds "gamma.txt" at 3, and "ga" still matches there, so the search
    // includes the focused entry itself.
    QTest::newRow("prefix from the focus on") << 1 << "ga" << false << 3 << "ga";
    // From focus 4 ("data.bin"), "b" passes "omega" and "zeta", wraps past ".." and "alpha", and
    // stops at "beta" (2).
    QTest::newRow("prefix wraps to the start") << 4 << "be" << false << 2 << "be";
    // No name starts with "e". As a substring, "e" stays on "beta" (2), and "eg" then moves on to
    // "omega" (5).
    QTest::newRow("else a name containing it") << 2 << "eg" << false << 5 << "eg";
    // "b" finds "beta" (2), "bz" matches nothing, so the text becomes "z" alone and finds "zeta"
    // (6).
    QTest::newRow("no match: restart with last letter") << 1 << "bz" << false << 6 << "z";
    QTest::newRow("no match at all: text emptied") << 1 << "qq" << false << 1 << "";
    // At focus 0 and at the last entry (row below), only prefixes count: "t" and "m" would match
    // inside other names, yet both rows end with no match and an empty text.
    QTest::newRow("first entry: prefix only") << 0 << "t" << false << 0 << "";
    QTest::newRow("last entry: prefix only") << 6 << "m" << false << 6 << "";
    QTest::newRow("middle entry: substring too") << 2 << "m" << false << 3 << "m";
    QTest::newRow("names matched ignoring case") << 1 << "ome" << false << 5 << "ome";
    // Without caps lock, an uppercase character counts as shifted and is dropped. With caps lock
    // (next row), the same "Z" searches and matches "zeta" case-insensitively.
    QTest::newRow("shifted capital ignored") << 1 << "Z" << false << 1 << "";
    QTest::newRow("caps lock capital searches") << 1 << "Z" << true << 6 << "Z";
    QTest::newRow("colon ignored") << 1 << "g:a" << false << 3 << "ga";
    QTest::newRow("blank ignored") << 1 << "g a" << false << 3 << "ga";
    // Only a leading dot is dropped. The next row shows a dot after other characters is kept in
    // the text.
    QTest::newRow("dot first ignored") << 1 << ".z" << false << 6 << "z";
    QTest::newRow("dot inside searches") << 1 << "gamma.t" << false << 3 << "gamma.t";
    // Backspace on an empty text changes neither the text nor the focus.
    QTest::newRow("backspace with no text ignored") << 2 << "\b" << false << 2 << "";
}

void tst_KVQuickSearch::typing()
{
    QFETCH(int, focus);
    QFETCH(QString, keys);
    QFETCH(bool, capsLock);
    QFETCH(int, expectedFocus);
    QFETCH(QString, expectedText);
    TFakeList list(SearchNames, focus);
    list.Type(keys, capsLock);
    QCOMPARE(list.Focus, expectedFocus);
    QCOMPARE(list.Text, expectedText);
}

void tst_KVQuickSearch::backspaceToEmptyFocusesFirst()
{
    TFakeList list(SearchNames, 1);
    list.Type("z");
    QCOMPARE(list.Focus, 6);
    // Deleting the last character empties the text and moves the focus to the first entry, here
    // from 6 to 0.
    list.Type("\b");
    QCOMPARE(list.Text, QString());
    QCOMPARE(list.Focus, 0);
}

void tst_KVQuickSearch::exclamationEndsSearch()
{
    TFakeList list(SearchNames, 1);
    list.Type("ga");
    QCOMPARE(list.Text, QString("ga"));
    // "!" ends the search: the text is cleared, the focus stays on the match, and the empty text
    // is the last thing the pane is told.
    list.Type("!");
    QCOMPARE(list.Text, QString());
    QCOMPARE(list.Focus, 3);
    QCOMPARE(list.Told.last(), QString());
}

void tst_KVQuickSearch::compositionKeepsTextOnFailure()
{
    // Focus 1 is "나무". Composing "다" searches on it and moves the focus to "다리" (2).
    TFakeList list({"가방", "나무", "다리"}, 1);
    list.Search.ImeComposition(QString(u'다'), false);
    QVERIFY(list.Search.ImeComposing);
    QCOMPARE(list.Text, QString("다"));
    QCOMPARE(list.Focus, 2);
    // The composition turns the character into one nothing matches: the text is kept.
    list.Search.ImeComposition(QString(u'닭'), false);
    QCOMPARE(list.Text, QString("닭"));
    QCOMPARE(list.Focus, 2);
    // The next syllable ends it and matches.
    list.Search.ImeComposition(QString(u'다'), true);
    QVERIFY(!list.Search.ImeComposing);
    QCOMPARE(list.Text, QString("다"));
    // A new composition cancelled with Esc removes its character again.
    list.Search.ImeComposition(QString(u'리'), false);
    QCOMPARE(list.Text, QString("다리"));
    // Character 27 (Esc) ends the composition and drops only its own character, leaving the text
    // as it was before it began.
    list.Search.ImeComposition(QString(QChar(27)), false);
    QVERIFY(!list.Search.ImeComposing);
    QCOMPARE(list.Text, QString("다"));
}

void tst_KVQuickSearch::emptyList()
{
    // An empty list starts with no focus, Match returns 0 on it, and typing must leave the focus
    // at -1 rather than clamp it to an index.
    TFakeList list({}, -1);
    QCOMPARE(list.Search.Match("a", true), 0);
    list.Type("a");
    QCOMPARE(list.Focus, -1);
}

void tst_KVQuickSearch::tooltipRect_data()
{
    QTest::addColumn<bool>("thumbnails");
    QTest::addColumn<QRect>("item");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1000, 800);
    // List rows with the fields set in tooltipRect: the tip starts at x 118, is 90 wide and keeps
    // the row's 18 height. At item x 950 it would pass the screen's right edge at 1000, so it is
    // moved back to 910 (910 + 90 = 1000).
    QTest::newRow("list: beside the header, text width")
        << false << QRect(100, 200, 300, 18) << QRect(118, 198, 90, 18);
    QTest::newRow("list: pushed back from the right")
        << false << QRect(950, 200, 300, 18) << QRect(910, 198, 90, 18);
    // Thumbnail cells of 120 by 150: the tip is 108 wide at x 106, with height 42. For an item at
    // y 700 it would pass the screen's bottom at 800, so it is moved up to 758 (758 + 42 = 800).
    QTest::newRow("thumbnails: under the picture")
        << true << QRect(100, 100, 120, 150) << QRect(106, 246, 108, 42);
    QTest::newRow("thumbnails: pushed up from the bottom")
        << true << QRect(100, 700, 120, 150) << QRect(106, 758, 108, 42);
}

void tst_KVQuickSearch::tooltipRect()
{
    QFETCH(bool, thumbnails);
    QFETCH(QRect, item);
    QFETCH(QRect, expected);
    // All rows share these sizes and differ only in ItemRect and Thumbnails.
    TKVFocusTipGeometry g;
    g.ItemRect = item;
    g.Thumbnails = thumbnails;
    g.ListHeaderWidth = 20;
    g.TextWidth = 80;
    g.WrappedText = QSize(60, 34);
    g.ColWidth = 120;
    g.ThumbSize = 100;
    g.ItemHeight = 150;
    g.Screen = QRect(0, 0, 1000, 800);
    QCOMPARE(KVFocusTipRect(g), expected);
}

void tst_KVQuickSearch::controlTyping()
{
    TKVFileListView view;
    view.resize(400, 300);
    view.FileList()->BeginUpdate();
    // This list has no ".." entry, so "gamma.txt" is at index 2 here.
    for (const char *n : {"alpha.txt", "beta.txt", "gamma.txt", "zeta.txt"})
        view.FileList()->Add(QString::fromLatin1(n), 0, 0, KVAttr::Normal);
    view.FileList()->EndUpdate();
    int told = 0;
    view.OnSearchChange = [&](QObject *) { ++told; };
    view.SetItemIndex(1);
    QTest::keyClicks(&view, "ga");
    QCOMPARE(view.ItemIndex(), 2);
    QCOMPARE(view.SearchText(), QString("ga"));
    // At least one change notice per typed character.
    QVERIFY(told >= 2);
    // Shift with a letter does not search; the text stays.
    auto press = [&](int Key, const QString &Text) {
        QKeyEvent event(QEvent::KeyPress, Key, Qt::ShiftModifier, Text);
        QCoreApplication::sendEvent(&view, &event);
    };
    press(Qt::Key_Z, "Z");
    QCOMPARE(view.SearchText(), QString("ga"));
    press(Qt::Key_Exclam, "!");
    QCOMPARE(view.SearchText(), QString());
    QCOMPARE(view.ItemIndex(), 2);
}

void tst_KVQuickSearch::inputMethodCommitsWholeText()
{
    TKVFileListView view;
    view.resize(400, 300);
    view.FileList()->BeginUpdate();
    for (const char *n : {"かいぎ.txt", "かいしゃ.txt", "かさ.txt", "きもの.txt"})
        view.FileList()->Add(QString::fromUtf8(n), 0, 0, KVAttr::Normal);
    view.FileList()->EndUpdate();
    // An empty preedit together with a commit string is the shape of a committed word. A preedit
    // without a commit is a composition still in progress.
    auto send = [&](const QString &Preedit, const QString &Commit) {
        QInputMethodEvent event(Preedit, {});
        event.setCommitString(Commit);
        QCoreApplication::sendEvent(&view, &event);
    };
    // A word committed at once searches as a whole, not by its last character ("ゃ" is nowhere
    // at the start of a name, "かいしゃ" is).
    send(QString(), QString::fromUtf8("かいしゃ"));
    QCOMPARE(view.SearchText(), QString::fromUtf8("かいしゃ"));
    QCOMPARE(view.ItemIndex(), 1);
    // Clears the search and moves the focus to the last entry, so the next preedit has to wrap
    // around to find its match.
    view.ClearSearchText();
    view.SetItemIndex(3);
    // A preedit of several characters is replaced whole by the commit that ends it.
    send(QString::fromUtf8("かい"), QString());
    QCOMPARE(view.SearchText(), QString::fromUtf8("かい"));
    // From index 3 the search wraps, and "かい" first matches "かいぎ" at 0.
    QCOMPARE(view.ItemIndex(), 0);
    send(QString(), QString::fromUtf8("かさ"));
    QCOMPARE(view.SearchText(), QString::fromUtf8("かさ"));
    QCOMPARE(view.ItemIndex(), 2);
}

QTEST_MAIN(tst_KVQuickSearch)
#include "tst_KVQuickSearch.moc"
