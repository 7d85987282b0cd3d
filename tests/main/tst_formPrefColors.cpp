/*
 * Tests the colour page of the preferences dialog: the basic colour list, the grouped extension
 * list, and import and export of colour files. The dialog edits its own ColorMap, prepared from a
 * live TKVFileColorMap, and the tests check that edits alone never reach the live map. Colour
 * dialogs, input boxes and message boxes are answered in order by Answer, whose counter shows
 * whether every expected window came up. File choosers are replaced through OnChooseColorFile.
 */
#include "main/preferences/formPreferences.h"

#include "controls/KVLabel.h"
#include "core/KorvabineStartup.h"
#include "core/formGetText.h"
#include "core/formMsgBox.h"
#include "main/preferences/KVPrefColorRules.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

// A file's hex 0000FF imports as 0xFF0000, so these values use the reverse of the file's byte
// order.
constexpr TKVColor ListRed = 0x0000FF;
constexpr TKVColor ListBlue = 0xFF0000;

// Answers the modal windows that come up, one action each, in order; each action closes its window.
// The result counts the actions not yet run.
std::shared_ptr<int> Answer(QList<std::function<void(QWidget *)>> Actions)
{
    // The count and queue are shared by the caller and the timer slot, so the count stays readable
    // after the timer deletes itself.
    auto left = std::make_shared<int>(int(Actions.size()));
    auto queue = std::make_shared<QList<std::function<void(QWidget *)>>>(std::move(Actions));
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    // Polls every 10 ms; a tick with no visible modal window does nothing, so an action waits for
    // its window. Each action must close its window before returning, or the next tick hands that
    // window to the next action.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, queue, left] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        const auto action = queue->takeFirst();
        --*left;
        // The timer stops before the last action runs, because an action can start nested modal
        // loops that would fire this slot again with an empty queue.
        if (queue->isEmpty()) {
            timer->stop();
            timer->deleteLater();
        }
        action(w);
    });
    timer->start();
    return left;
}

std::function<void(QWidget *)> Color(qint64 Value)
{
    // Value is 64-bit so -1 can mean Cancel, apart from every colour; any other value is set and
    // accepted.
    return [Value](QWidget *W) {
        auto *d = qobject_cast<QColorDialog *>(W);
        QVERIFY2(d, qPrintable(W->metaObject()->className()));
        if (Value < 0) {
            d->reject();
            return;
        }
        d->setCurrentColor(KVToQColor(TKVColor(Value)));
        d->accept();
    };
}

std::function<void(QWidget *)> Merge(bool Yes)
{
    // Yes presses btn2 of the merge question, No presses btn1.
    return [Yes](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        QVERIFY2(box, qPrintable(W->metaObject()->className()));
        (Yes ? box->btn2 : box->btn1)->click();
    };
}

// Types Text into the input box (as a user does, so its upper-casing applies) and confirms it;
// a null text cancels.
std::function<void(QWidget *)> Typed(const QString &Text)
{
    // A null QString cancels, but an empty non-null one such as "" confirms an empty text, which
    // removes a group in the edit test.
    return [Text](QWidget *W) {
        auto *d = qobject_cast<TfGetText *>(W);
        QVERIFY2(d, qPrintable(W->metaObject()->className()));
        if (Text.isNull()) {
            d->btnCancel->click();
            return;
        }
        // Select all and Backspace clear earlier text through key events, so the box's key
        // handling applies to every character typed after.
        d->cbText->lineEdit()->selectAll();
        QTest::keyClick(d->cbText->lineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(d->cbText->lineEdit(), Text);
        d->btnOK->click();
    };
}

std::function<void(QWidget *)> Ok(QString *Text = nullptr)
{
    return [Text](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        QVERIFY2(box, qPrintable(W->metaObject()->className()));
        if (Text) *Text = box->Text();
        box->btn1->click();
    };
}

int RowOf(QListWidget *List, const QString &Exts)
{
    // Rows match on their extensions only, whatever the colour; -1 when none matches, which clears
    // the current row in setCurrentRow.
    for (int i = 0; i < List->count(); ++i)
        if (KVGroupExtensions(List->item(i)->text()) == Exts) return i;
    return -1;
}

QStringList Lines(QListWidget *List)
{
    QStringList out;
    for (int i = 0; i < List->count(); ++i)
        out << List->item(i)->text();
    return out;
}

QString ColorLine(TKVColor Color, const QString &Exts)
{
    // Builds a row's text: colour in decimal, '=', extensions; ListRed and "INI" give "255=INI".
    return QString::number(Color) + QLatin1Char('=') + Exts;
}

} // namespace

class tst_formPrefColors : public QObject
{
    Q_OBJECT
private slots:
    void basicColourRows();
    void addAsksBeforeMerging();
    void groupDoubleClickAndEdit();
    void importRefusesDamageAndCancelKeepsLiveColours();
    void exportGoesToTheUserFolder();
};

void tst_formPrefColors::basicColourRows()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TKVFileColorMap live;
    TfPreferences dialog;
    dialog.Prepare(&s, &live);
    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsColor);

    // Headings and the separator open no dialog.
    for (int row : {0, 15, 16}) {
        TKVModalRecorder recorder;
        dialog.lbBasicColor->setCurrentRow(row);
        dialog.lbBasicColorDblClick();
        QVERIFY2(recorder.Seen.isEmpty(), qPrintable(recorder.Seen.join(',')));
    }
    // This test relies on row 17 being KVTBACK, row 2 KVFORE and row 1 KVBACK.
    dialog.lbBasicColor->setCurrentRow(17);
    // Queued before the double click, so its timer answers the colour dialog the click opens.
    Answer({Color(0x336699)});
    dialog.lbBasicColorDblClick();
    QCOMPARE(dialog.ColorMap()->GetBasic(KVTBACK), TKVColor(0x336699));

    // A cancelled dialog changes nothing.
    dialog.lbBasicColor->setCurrentRow(2);
    Answer({Color(-1)});
    dialog.lbBasicColorDblClick();
    QCOMPARE(dialog.ColorMap()->GetBasic(KVFORE), TKVColor(0));

    // The list background also recolours the extension list at once.
    dialog.lbBasicColor->setCurrentRow(1);
    Answer({Color(0x204080)});
    dialog.lbBasicColorDblClick();
    QCOMPARE(dialog.ColorMap()->GetBasic(KVBACK), TKVColor(0x204080));
    QCOMPARE(dialog.lbExtColor->palette().color(QPalette::Base), KVToQColor(0x204080));
    // The live map keeps its background: the dialog changed only its own ColorMap.
    QVERIFY(live.GetBasic(KVBACK) != TKVColor(0x204080));
}

void tst_formPrefColors::addAsksBeforeMerging()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TKVFileColorMap live;
    live.Add(QStringLiteral("EXE"), ListBlue);
    TfPreferences dialog;
    dialog.Prepare(&s, &live);
    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsColor);

    // A colour that a group has asks first; No changes nothing.
    auto left = Answer({Typed(";;txt;;doc;"), Color(ListBlue), Merge(false)});
    dialog.btnAddColorClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(dialog.lbExtColor), QStringList({ColorLine(ListBlue, "EXE")}));
    // Yes joins the group; typed letters came in upper case and empty pieces are skipped.
    left = Answer({Typed(";;txt;;doc;"), Color(ListBlue), Merge(true)});
    dialog.btnAddColorClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(dialog.lbExtColor), QStringList({ColorLine(ListBlue, "EXE;TXT;DOC")}));
    // A colour no group has asks nothing.
    left = Answer({Typed("ini"), Color(ListRed)});
    dialog.btnAddColorClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(dialog.lbExtColor),
             QStringList({ColorLine(ListBlue, "EXE;TXT;DOC"), ColorLine(ListRed, "INI")}));
    // Cancelled at the text or at the colour: nothing.
    left = Answer({Typed(QString())});
    dialog.btnAddColorClick();
    left = Answer({Typed("md"), Color(-1)});
    dialog.btnAddColorClick();
    QCOMPARE(*left, 0);
    // Four extensions, EXE, TXT, DOC and INI: the two cancelled adds added nothing, and the live
    // map still holds only EXE.
    QCOMPARE(dialog.ColorMap()->GetCount(), 4);
    QCOMPARE(live.GetCount(), 1);
}

void tst_formPrefColors::groupDoubleClickAndEdit()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TKVFileColorMap live;
    live.Add(QStringLiteral("TXT"), ListRed);
    live.Add(QStringLiteral("EXE"), ListBlue);
    live.Add(QStringLiteral("LOG"), ListRed);
    TfPreferences dialog;
    dialog.Prepare(&s, &live);
    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsColor);
    QListWidget *list = dialog.lbExtColor;

    {
        // Without a selected group nothing opens.
        TKVModalRecorder recorder;
        list->setCurrentRow(-1);
        dialog.lbExtColorDblClick();
        dialog.btnEditColorClick();
        dialog.btnDelColorClick();
        QVERIFY(recorder.Seen.isEmpty());
    }
    // The group's own colour asks too (its own extensions have it); Yes changes nothing.
    list->setCurrentRow(RowOf(list, "TXT;LOG"));
    auto left = Answer({Color(ListRed), Merge(true)});
    dialog.lbExtColorDblClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(list), QStringList({ColorLine(ListRed, "TXT;LOG"), ColorLine(ListBlue, "EXE")}));
    list->setCurrentRow(RowOf(list, "TXT;LOG"));
    // Recolouring the group to EXE's colour and confirming the merge joins all three in one row.
    left = Answer({Color(ListBlue), Merge(true)});
    dialog.lbExtColorDblClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(list), QStringList({ColorLine(ListBlue, "TXT;EXE;LOG")}));

    // Editing puts the entered extensions in the group's colour and drops the others.
    list->setCurrentRow(0);
    // Editing row 0 with txt;md keeps TXT and adds MD in ListBlue; EXE and LOG leave the map.
    left = Answer({Typed("txt;md")});
    dialog.btnEditColorClick();
    QCOMPARE(*left, 0);
    QCOMPARE(Lines(list), QStringList({ColorLine(ListBlue, "TXT;MD")}));
    // An empty text removes the group.
    list->setCurrentRow(0);
    left = Answer({Typed("")});
    dialog.btnEditColorClick();
    QCOMPARE(*left, 0);
    QVERIFY(Lines(list).isEmpty());

    dialog.ColorMap()->Add(QStringLiteral("A"), ListRed);
    dialog.ColorMap()->Add(QStringLiteral("B"), ListBlue);
    // Called after changing ColorMap directly so the rows include A and B before RowOf looks for
    // them.
    dialog.UpdateExtColor();
    list->setCurrentRow(RowOf(list, "A"));
    dialog.btnDelColorClick();
    QCOMPARE(Lines(list), QStringList({ColorLine(ListBlue, "B")}));
    // The live map still holds its three original extensions.
    QCOMPARE(live.GetCount(), 3);
}

void tst_formPrefColors::importRefusesDamageAndCancelKeepsLiveColours()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    TKVFileColorMap live;
    live.Add(QStringLiteral("TXT"), ListRed);
    const QString bad = dir.filePath("bad.col");
    QVERIFY(
        KVWriteTestFile(bad, KVUtf16File("[VORIZUDAZIDOVO5]\r\nKVBACK=00FF00\r\n[Ext]\r\n<b>;x=00FF00\r\n")));
    const QString good = dir.filePath("good.col");
    QVERIFY(
        KVWriteTestFile(good, KVUtf16File("[VORIZUDAZIDOVO5]\r\nKVBACK=00FF00\r\n[Ext]\r\nzip=0000FF\r\n")));

    TfPreferences dialog;
    QString folder;
    QString picked = bad;
    // Records the folder offered; an open returns picked, which the test switches from bad to good
    // between imports.
    dialog.OnChooseColorFile = [&](bool Save, const QString &Folder) {
        folder = Folder;
        return Save ? QString() : picked;
    };
    // As a user does it: a damaged file, then a good one, then Cancel.
    QString message;
    // The one action runs inside Execute's modal loop; the scope guard clicks Cancel on every
    // exit, a failed QVERIFY that returns early included, so Execute always ends.
    auto left = Answer({[&](QWidget *W) {
        auto *d = qobject_cast<TfPreferences *>(W);
        QVERIFY(d);
        const auto cancel = qScopeGuard([d] { d->btnCancel->click(); });
        d->PageControl->setCurrentWidget(d->tsColor);
        // A nested Answer handles the refusal message raised while the outer action is still
        // running.
        auto refusal = Answer({Ok(&message)});
        d->btnImportColorClick();
        QCOMPARE(*refusal, 0);
        QCOMPARE(Lines(d->lbExtColor), QStringList({ColorLine(ListRed, "TXT")}));
        QVERIFY(d->ColorMap()->GetBasic(KVBACK) != TKVColor(0x00FF00));
        picked = good;
        d->btnImportColorClick();
        // The imported extension keeps its case from the file, and the file's KVBACK recolours the
        // list's base at once.
        QCOMPARE(Lines(d->lbExtColor), QStringList({ColorLine(0xFF0000, "zip")}));
        QCOMPARE(d->lbExtColor->palette().color(QPalette::Base), QColor(0, 0xFF, 0));
    }});
    QCOMPARE(dialog.Execute(&s, &live), 2);
    QCOMPARE(*left, 0);
    QVERIFY2(message.contains(QStringLiteral("bad.col")), qPrintable(message));
    // Shipped colour maps are offered from the data folder.
    const QDir data(KVDataDir());
    QVERIFY2(folder == data.filePath(QStringLiteral("colors")) ||
                 folder == data.filePath(QStringLiteral("default")),
             qPrintable(folder));
    // After Cancel the live map is as before: only TXT, background untouched.
    QCOMPARE(live.GetCount(), 1);
    QCOMPARE(live.GetExtension(QStringLiteral("TXT")), ListRed);
    QVERIFY(live.GetBasic(KVBACK) != TKVColor(0x00FF00));
}

void tst_formPrefColors::exportGoesToTheUserFolder()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    TKVFileColorMap live;
    live.Add(QStringLiteral("TXT"), ListRed);
    live.SetBasic(KVTHINT, 0x010203);
    TfPreferences dialog;
    dialog.Prepare(&s, &live);
    QString folder;
    QString target = dir.filePath(QStringLiteral("mine.col"));
    dialog.OnChooseColorFile = [&](bool Save, const QString &Folder) {
        folder = Save ? Folder : QString();
        return target;
    };
    dialog.btnSaveColorMapClick();
    // Export offers the settings folder given to TKorvabineSetting.
    QCOMPARE(folder, dir.path());
    TKVFileColorMap back;
    QVERIFY(back.LoadFromFile(target));
    // The lower-case lookup is expected to find the TXT entry written back.
    QCOMPARE(back.GetExtension(QStringLiteral("txt")), ListRed);
    QCOMPARE(back.GetBasic(KVTHINT), TKVColor(0x010203));

    // A file that cannot be written is reported, never passed over in silence.
    target = dir.filePath(QStringLiteral("missing/mine.col"));
    QString message;
    auto left = Answer({Ok(&message)});
    dialog.btnSaveColorMapClick();
    QCOMPARE(*left, 0);
    QVERIFY2(message.contains(QStringLiteral("mine.col")), qPrintable(message));
}

QTEST_MAIN(tst_formPrefColors)
#include "tst_formPrefColors.moc"
