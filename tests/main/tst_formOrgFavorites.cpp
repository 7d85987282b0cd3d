/*
 * Drives the favourite-folder organiser through its twenty slots against a real
 * TKVFolderFavorites. Prepare loads the slots into ListView, the buttons and double click change
 * only the rows, and Save writes the rows back, so any check on favorites before a save expects
 * the old values. Input and message boxes are answered by actions queued with KVWhenModal before
 * the click that opens them. The folder picker is replaced through OnSelectFolder.
 */
#include "main/formOrgFavorites.h"
#include "support/KVTestWait.h"

#include "controls/KVLabel.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "settings/KVFolderFavorites.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace Korvabine;

namespace {

// The tests treat the row index as the slot number, so Row(D, 3) is slot 3.
QTreeWidgetItem *Row(TfOrgFavorites &D, int I)
{
    return D.ListView->topLevelItem(I);
}

void Select(TfOrgFavorites &D, int I)
{
    // A negative index leaves no current row and also clears the selection, so the
    // nothing-selected checks really have no row.
    D.ListView->setCurrentItem(I < 0 ? nullptr : Row(D, I));
    if (I < 0) D.ListView->clearSelection();
}

// Types Text into the input box and confirms it.
void AnswerText(const QString &Text)
{
    // Queued before the click that opens the input box; it fails the test if the modal window is
    // not a TfGetText.
    KVWhenModal([Text](QWidget *W) {
        auto *d = qobject_cast<TfGetText *>(W);
        QVERIFY(d);
        d->cbText->lineEdit()->setText(Text);
        d->btnOK->click();
    });
}

} // namespace

class tst_formOrgFavorites : public QObject
{
    Q_OBJECT
private slots:
    void rowsShowSlotsAndMissingFoldersInSilver();
    void editsReachTheFavoritesOnlyOnSave();
    void refusedNameIsTold();
};

void tst_formOrgFavorites::rowsShowSlotsAndMissingFoldersInSilver()
{
    // Slot 0 is an existing folder, slot 3 a path inside it that was never created, and slot 12 a
    // name with no path.
    QTemporaryDir dir;
    TKVFolderFavorites favorites;
    favorites.Add(0, QStringLiteral("Here"), dir.path());
    favorites.Add(3, QStringLiteral("Gone"), dir.filePath(QStringLiteral("removed")));
    favorites.Add(12, QStringLiteral("Name only"), QString());
    TfOrgFavorites dialog;
    dialog.Prepare(&favorites);
    // Rows 0 to 9 run from Shift+F1 and row 10 starts the Ctrl+Shift keys, one key per row.
    QCOMPARE(dialog.ListView->topLevelItemCount(), 20);
    QCOMPARE(Row(dialog, 0)->text(0), QStringLiteral("Shift+F1"));
    QCOMPARE(Row(dialog, 10)->text(0), QStringLiteral("Ctrl+Shift+F1"));
    QCOMPARE(Row(dialog, 0)->text(2), dir.path());
    QCOMPARE(Row(dialog, 12)->text(1), QString()); // a slot not in use shows nothing
    const QColor silver(0xC0, 0xC0, 0xC0);
    // Only the missing folder's path column turns silver (192,192,192); its name and the existing
    // folder's path stay black.
    QCOMPARE(Row(dialog, 3)->foreground(2).color(), silver);
    QCOMPARE(Row(dialog, 3)->foreground(1).color(), QColor(Qt::black));
    QCOMPARE(Row(dialog, 0)->foreground(2).color(), QColor(Qt::black));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    Select(dialog, 0);
    KVSaveShotsAtRatios(&dialog, QStringLiteral("organiser"));

    // The missing favourite is still saved.
    dialog.btnSaveClick();
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(favorites.GetItems(3).Path, dir.filePath(QStringLiteral("removed")));
    // A name with no path is no slot in use, so slot 12 is still empty after the save.
    QVERIFY(favorites.IsEmpty(12));
}

void tst_formOrgFavorites::editsReachTheFavoritesOnlyOnSave()
{
    TKVFolderFavorites favorites;
    favorites.Add(0, QStringLiteral("Home"), QStringLiteral("/home"));
    favorites.Add(5, QStringLiteral("Data"), QStringLiteral("/data"));
    TfOrgFavorites dialog;
    QString start = QStringLiteral("<none>");
    dialog.OnSelectFolder = [&](const QString &Start) {
        start = Start;
        return QStringLiteral("/srv/media");
    };

    // Delete, then Cancel: the slot is as it was.
    KVWhenModal([](QWidget *W) {
        // Runs inside the modal loop that Execute starts; slot 5 is emptied in the rows only, and
        // Cancel ends the loop.
        auto *d = qobject_cast<TfOrgFavorites *>(W);
        QVERIFY(d);
        Select(*d, 5);
        d->btnDelete->click();
        QCOMPARE(Row(*d, 5)->text(1), QString());
        d->btnCancel->click();
    });
    QCOMPARE(dialog.Execute(&favorites), 2);
    QCOMPARE(favorites.GetItems(5).Name, QStringLiteral("Data"));

    // Prepare reloads the rows from favorites, a fresh start after the cancelled run.
    dialog.Prepare(&favorites);
    // Nothing selected: Up, Down, Delete and Edit do nothing.
    Select(dialog, -1);
    for (QPushButton *b : {dialog.btnUp, dialog.btnDown, dialog.btnDelete, dialog.btnModifyPath})
        b->click();
    // start still holding its sentinel shows that Edit never reached the folder picker.
    QCOMPARE(start, QStringLiteral("<none>"));
    QCOMPARE(Row(dialog, 0)->text(1), QStringLiteral("Home"));

    // Slot 0 moved down: it goes with the selection to slot 1.
    Select(dialog, 0);
    // Down swaps the contents of rows 0 and 1 and carries the current row along; the key column
    // stays, so row 1 reads Shift+F2 but holds Home.
    dialog.btnDown->click();
    QCOMPARE(dialog.ListView->indexOfTopLevelItem(dialog.ListView->currentItem()), 1);
    QCOMPARE(Row(dialog, 1)->text(0), QStringLiteral("Shift+F2"));
    QCOMPARE(Row(dialog, 1)->text(1), QStringLiteral("Home"));
    // A folder for an empty row (a double click does the same as Edit).
    Select(dialog, 19);
    // The picker gets the empty slot's empty path; the returned /srv/media is stored with its last
    // segment, media, as the name.
    emit dialog.ListView->itemDoubleClicked(Row(dialog, 19), 0);
    QCOMPARE(start, QString());
    Select(dialog, 5);
    AnswerText(QStringLiteral("Files"));
    dialog.btnRename->click();
    QVERIFY(favorites.GetItems(0).Name == QStringLiteral("Home")); // nothing saved yet

    dialog.btnSave->click();
    QCOMPARE(dialog.result(), 2);
    // Home was moved, not copied, so slot 0 is empty after the save.
    QVERIFY(favorites.IsEmpty(0));
    QCOMPARE(favorites.GetItems(1).Path, QStringLiteral("/home"));
    QCOMPARE(favorites.GetItems(5).Name, QStringLiteral("Files"));
    QCOMPARE(favorites.GetItems(19).Name, QStringLiteral("media"));
    QCOMPARE(favorites.GetItems(19).Path, QStringLiteral("/srv/media"));
}

void tst_formOrgFavorites::refusedNameIsTold()
{
    TKVFolderFavorites favorites;
    favorites.Add(2, QStringLiteral("Two"), QStringLiteral("/two"));
    TfOrgFavorites dialog;
    dialog.Prepare(&favorites);
    dialog.show();
    Select(dialog, 2);
    QString told;
    KVWhenModal([&told](QWidget *W) {
        auto *d = qobject_cast<TfGetText *>(W);
        QVERIFY(d);
        QVERIFY(!d->lMessage->Caption().isEmpty()); // the box says what it asks for
        d->cbText->lineEdit()->setText(QStringLiteral("a\tb"));
        // Queued before OK is clicked, so it is waiting when the refusal opens over the input box.
        KVWhenModal(
            [&told](QWidget *Box) {
                auto *box = qobject_cast<TfMsgBox *>(Box);
                QVERIFY(box);
                told = box->Text();
                box->btn1->click();
            },
            W);
        d->btnOK->click();
    });
    dialog.btnRenameClick();
    QVERIFY2(told.contains(QStringLiteral("tab")), qPrintable(told));
    QCOMPARE(Row(dialog, 2)->text(1), QStringLiteral("Two"));
    // A folder whose name cannot be stored is refused the same way.
    dialog.OnSelectFolder = [](const QString &) { return QStringLiteral("/x/a\nb"); };
    // A line break in the picked folder is refused too, and row 2 keeps /two.
    told.clear();
    KVWhenModal([&told](QWidget *Box) {
        told = qobject_cast<TfMsgBox *>(Box)->Text();
        qobject_cast<TfMsgBox *>(Box)->btn1->click();
    });
    dialog.btnModifyPathClick();
    QVERIFY(!told.isEmpty());
    QCOMPARE(Row(dialog, 2)->text(2), QStringLiteral("/two"));
}

QTEST_MAIN(tst_formOrgFavorites)
#include "tst_formOrgFavorites.moc"
