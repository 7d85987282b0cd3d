// The shortcut overview window: one row per line with caption and written key, the live search,
// editing a row through the key editor (stored in its own line and announced), Esc, and the one
// window the main window's command opens beside itself.

#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "commands/formEditShortCut.h"
#include "commands/formShortcut.h"
#include "core/KVCommands.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Returns the texts of one column over every top-level row in shown order. Rows left out by the
// search are absent because filtering changes the row count.
QStringList column(const TfShortcut &W, int Column)
{
    QStringList texts;
    for (int i = 0; i < W.lvShortCut->topLevelItemCount(); ++i)
        texts.append(W.lvShortCut->topLevelItem(i)->text(Column));
    return texts;
}

// Each row stores the index of its line under Qt::UserRole, so a line is found by that value, not
// by position. Returns nullptr when no shown row carries it.
QTreeWidgetItem *rowOfLine(const TfShortcut &W, int Line)
{
    for (int i = 0; i < W.lvShortCut->topLevelItemCount(); ++i)
        if (W.lvShortCut->topLevelItem(i)->data(0, Qt::UserRole).toInt() == Line)
            return W.lvShortCut->topLevelItem(i);
    return nullptr;
}

// Double-clicks a row; Answer runs inside the key editor.
void editRow(TfShortcut &W, QTreeWidgetItem *Row, std::function<void(TfEditShortCut &)> Answer)
{
    bool opened = false;
    KVWhenModal([Answer, &opened](QWidget *Dialog) {
        opened = true;
        auto *editor = qobject_cast<TfEditShortCut *>(Dialog);
        QVERIFY(editor);
        QCOMPARE(fEditShortCut, editor);
        Answer(*editor);
    });
    W.lvShortCut->scrollToItem(Row);
    const QPoint at = W.lvShortCut->visualItemRect(Row).center();
    QTest::mouseClick(W.lvShortCut->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(W.lvShortCut->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(opened);
}

} // namespace

class tst_formShortcut : public QObject
{
    Q_OBJECT
private slots:
    void rowsOfEveryLine();
    void search_data();
    void search();
    void editStoresAndAnnounces();
    void secondLineOfANameIsItsOwnRow();
    void cancelAndEmptyKey();
    void languageCaptions();
    void escCloses();
    void openedOnceBesideMain();
    void pictures();
};

// Rows are built when the window is shown. The first show without a list gives none; hiding and
// showing again after the list is set fills 131 rows, one per line of the default list, in line
// order.
void tst_formShortcut::rowsOfEveryLine()
{
    TKVShortCutList list;
    TfShortcut w;
    w.show();
    QCOMPARE(w.lvShortCut->topLevelItemCount(), 0); // shows nothing without a list
    w.FShortCutList = &list;
    w.hide();
    w.show();
    QCOMPARE(w.windowTitle(), QString("Shortcut Keys"));
    QCOMPARE(w.lvShortCut->topLevelItemCount(), 131);
    const QStringList captions = column(w, 0);
    for (int i = 0; i < list.GetCount(); ++i) {
        QCOMPARE(captions.at(i), DisplayNameOfKorvabineCommand(list.GetCommands(i)));
        QCOMPARE(w.lvShortCut->topLevelItem(i)->data(0, Qt::UserRole).toInt(), i);
    }
    // Keys in the written form: the line holds "Shift+Ctrl+D".
    QCOMPARE(rowOfLine(w, 6)->text(1), QString("Ctrl+Shift+D"));
    QCOMPARE(rowOfLine(w, 83)->text(1), QString()); // miToDownloads has no key
    // Every caption and key is shown whole, never cut short: the columns fit their texts.
    const QFontMetrics metrics(w.lvShortCut->font());
    // Allowance per column is twice the focus-frame margin plus one; for example, a margin of 2
    // gives 6 pixels beyond the text width.
    const int margins = 2 * (w.lvShortCut->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int i = 0; i < w.lvShortCut->topLevelItemCount(); ++i)
        for (int c = 0; c < 2; ++c) {
            const QString text = w.lvShortCut->topLevelItem(i)->text(c);
            QVERIFY2(w.lvShortCut->columnWidth(c) >= metrics.horizontalAdvance(text) + margins,
                     qPrintable(text));
        }

    // Commands the user cannot see have no rows.
    list.SetUnavailable({"miControlPanel", "miDiskCopy"});
    w.UpdateListView(QString());
    QCOMPARE(w.lvShortCut->topLevelItemCount(), 129);
    QVERIFY(!column(w, 0).contains(DisplayNameOfKorvabineCommand("miControlPanel")));
}

// Each row gives a filter and the keys of the rows it leaves, in list order. num* is found in both
// Num * and Ctrl+Num *. Blanks and case are ignored, so CTRL + SHIFT + DEL finds
// Ctrl+Shift+Delete. workfolder3 matches by command name and leaves two rows.
void tst_formShortcut::search_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("keypad star") << "num*" << QStringList{"Num *", "Ctrl+Num *"};
    QTest::newRow("blanks and case") << "CTRL + SHIFT + DEL" << QStringList{"Ctrl+Shift+Delete"};
    QTest::newRow("by name") << "workfolder3" << QStringList{"Ctrl+3", "Alt+3"};
    QTest::newRow("nothing") << "no such text" << QStringList{};
}

// keyClicks types the filter one character at a time and the rows follow each edit. Clearing the
// box brings all 131 rows back.
void tst_formShortcut::search()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, keys);
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    w.show();
    QTest::keyClicks(w.eSearch, filter);
    QCOMPARE(column(w, 1), keys);
    w.eSearch->clear();
    QCOMPARE(w.lvShortCut->topLevelItemCount(), 131);

    // Ctrl + C leaves only miEditCopy. Without a language file, the caption column shows the
    // command name itself.
    w.eSearch->setText("Ctrl + C");
    QCOMPARE(column(w, 0), QStringList{"miEditCopy"});
}

void tst_formShortcut::editStoresAndAnnounces()
{
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    QStringList announced;
    w.OnShortCutChanged = [&announced, &list](const QString &Name) {
        announced.append(Name + '=' + ShortCutToStr(list.GetShortCut(Name)));
    };
    w.show();
    QTreeWidgetItem *refresh = rowOfLine(w, 37);
    QCOMPARE(refresh->text(0), QString("miRefresh"));
    QString opened;
    editRow(w, refresh, [&opened](TfEditShortCut &E) {
        opened = E.lCommandName->text() + '|' + E.FOriginalKey + '|' + E.eShortCut->text();
        E.eShortCut->setFocus();
        QTest::keyClick(E.eShortCut, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        E.btnOk->click();
    });
    QCOMPARE(opened, QString("miRefresh|Ctrl+R|Ctrl+R"));
    QCOMPARE(list.Lines().at(37), QString("miRefresh=Ctrl+Alt+H"));
    QCOMPARE(refresh->text(1), QString("Ctrl+Alt+H"));
    // The main window has the list saved and applied before the handler returns.
    QCOMPARE(announced, QStringList{"miRefresh=Ctrl+Alt+H"});
    QCOMPARE(fEditShortCut, nullptr);
}

void tst_formShortcut::secondLineOfANameIsItsOwnRow()
{
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    w.show();
    // Both Delete lines are bound and each row shows its own key.
    QCOMPARE(rowOfLine(w, 123)->text(1), QString("Shift+Delete"));
    QCOMPARE(rowOfLine(w, 124)->text(1), QString("Shift+Alt+D"));
    editRow(w, rowOfLine(w, 124), [](TfEditShortCut &E) {
        QCOMPARE(E.FOriginalKey, QString("Shift+Alt+D"));
        E.eShortCut->setText("Ctrl+Alt+K");
        E.btnOk->click();
    });
    QCOMPARE(list.Lines().at(123), QString("Delete=Shift+Delete"));
    QCOMPARE(list.Lines().at(124), QString("Delete=Ctrl+Alt+K"));
    QCOMPARE(rowOfLine(w, 124)->text(1), QString("Ctrl+Alt+K"));
    QCOMPARE(list.CommandOfShortCut(StrToShortCut("Shift+Alt+D")), QString());
}

// Cancel after changing the box leaves the line, the row and the announcement count untouched.
// Remove followed by OK stores an empty key as miEditCopy= and announces once, with no question in
// between.
void tst_formShortcut::cancelAndEmptyKey()
{
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    int announced = 0;
    w.OnShortCutChanged = [&announced](const QString &) { ++announced; };
    w.show();
    QTreeWidgetItem *copy = rowOfLine(w, 38);
    editRow(w, copy, [](TfEditShortCut &E) {
        E.eShortCut->setText("Ctrl+Alt+H");
        E.btnCancel->click();
    });
    QCOMPARE(list.Lines().at(38), QString("miEditCopy=Ctrl+C"));
    QCOMPARE(copy->text(1), QString("Ctrl+C"));
    QCOMPARE(announced, 0);

    editRow(w, copy, [](TfEditShortCut &E) {
        E.btnRemove->click();
        E.btnOk->click();
    });
    QCOMPARE(list.Lines().at(38), QString("miEditCopy="));
    QCOMPARE(copy->text(1), QString());
    QCOMPARE(announced, 1);

    // No focused row: nothing opens.
    w.lvShortCut->setCurrentItem(nullptr);
    w.lvShortCutDblClick();
    QCOMPARE(announced, 1);
}

// The language supplies the window title, the column headers split at ;, and the captions. &V.
// Favoriten becomes Favoriten, and the WFGOTO pattern Zu %s wraps the folder caption into Zu
// Arbeitsordner 1. The search then finds the translated caption typed in lower case.
void tst_formShortcut::languageCaptions()
{
    QTemporaryDir dir;
    KVWriteTestFile(dir.filePath("en-US.lang"), "[RES]\nWFGOTO=Zu %s\n[formShortcut]\nForm.Caption=Tasten\n"
                                                "ListViewCols.lvShortCut=Befehl;Taste\n"
                                                "[formMain]\nMenu.miFavorites=&V. Favoriten\n"
                                                "Menu.miGoToWorkFolder1=Arbeitsordner &1\n");
    TKVLangManager lang(dir.path(), 0x0409, 0);
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    w.show();
    QCOMPARE(w.windowTitle(), QString("Tasten"));
    QCOMPARE(w.lvShortCut->headerItem()->text(1), QString("Taste"));
    QCOMPARE(rowOfLine(w, 19)->text(0), QString("Favoriten"));
    QCOMPARE(rowOfLine(w, 32)->text(0), QString("Zu Arbeitsordner 1"));
    w.eSearch->setText("favoriten");
    QCOMPARE(column(w, 0), QStringList{"Favoriten"});
}

// KVOpenShortcutWindow sets fShortcut to the window it opens. Esc from the search box, even with
// text in it, closes and destroys the window, which clears both the QPointer and fShortcut;
// KV_TRY_VERIFY waits for that.
void tst_formShortcut::escCloses()
{
    TKVShortCutList list;
    QPointer<TfShortcut> w = KVOpenShortcutWindow(nullptr, &list, {});
    QVERIFY(w && fShortcut == w);
    QVERIFY(QTest::qWaitForWindowExposed(w, KVTestStallMs));
    w->eSearch->setFocus();
    QTest::keyClicks(w->eSearch, "ctrl");
    QTest::keyClick(w->eSearch, Qt::Key_Escape);
    KV_TRY_VERIFY(!w);
    QCOMPARE(fShortcut, nullptr);

    // The second window is a new one, so the text typed earlier is gone. Esc from the tree closes
    // it as well.
    w = KVOpenShortcutWindow(nullptr, &list, {});
    QVERIFY(QTest::qWaitForWindowExposed(w, KVTestStallMs));
    // A fresh window starts with an empty search.
    QCOMPARE(w->eSearch->text(), QString());
    QCOMPARE(w->lvShortCut->topLevelItemCount(), 131);
    w->lvShortCut->setFocus();
    QTest::keyClick(w->lvShortCut, Qt::Key_Escape);
    KV_TRY_VERIFY(!w);
}

// main is shrunk by 400 on the right so there is room beside it. The window must open on top, with
// its left edge at main's frame left plus frame width.
void tst_formShortcut::openedOnceBesideMain()
{
    QWidget main;
    main.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(20, 30, -400, -60));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, KVTestStallMs));
    TKVShortCutList list;
    int announced = 0;
    QPointer<TfShortcut> first =
        KVOpenShortcutWindow(&main, &list, [&announced](const QString &) { ++announced; });
    QVERIFY(first && first->isVisible());
    QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(first->geometry().left(), main.frameGeometry().left() + main.frameGeometry().width());
    // At least 300 wide, and as wide as its rows need: nothing scrolls sideways.
    QVERIFY(first->width() >= 300);
    KV_TRY_COMPARE(first->lvShortCut->horizontalScrollBar()->maximum(), 0);
    // The command while it is open keeps the first window and its event.
    QCOMPARE(KVOpenShortcutWindow(&main, &list, {}), first.data());
    QVERIFY(first->OnShortCutChanged);
    first->close();
    KV_TRY_VERIFY(!first);
    QCOMPARE(fShortcut, nullptr);
}

// A fixed 300x420 size and a ctrl+ filter make the saved picture show a filtered list at its
// narrowest width.
void tst_formShortcut::pictures()
{
    TKVShortCutList list;
    TfShortcut w;
    w.FShortCutList = &list;
    w.resize(300, 420);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, KVTestStallMs));
    w.eSearch->setText("ctrl+");
    const QImage x2 = KVSaveShotsAtRatios(&w, "shortcut-search");
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
}

QTEST_MAIN(tst_formShortcut)
#include "tst_formShortcut.moc"
