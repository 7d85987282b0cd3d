// The key editor: keys captured in the box (none reaching a shortcut or the dialog's buttons), the
// conflict and refusal notices, the free-key list, Remove and the question before an emptied box
// is stored, the captions of holders, and the language's menu-bar letters.

#include "commands/KVCommandCaptions.h"
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "commands/formEditShortCut.h"
#include "controls/KVLabel.h"
#include "core/formMsgBox.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestOverrides.h"
#include "support/KVTestShots.h"
#include "support/KVTestWait.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// The editor as the overview opens it for one command.
struct TEditor
{
    // List is declared before Dialog, so it is built first and destroyed after it. The dialog
    // keeps only a pointer to it in FShortCutList and looks up the holders of keys there.
    TKVShortCutList List;
    TfEditShortCut Dialog;
    // The box text is set last. Setting it re-reads the key at once: conflictByKeyValue checks the
    // tip right after setText without showing the dialog. So the list and FOriginalKey must
    // already be in place when that check runs.
    TEditor(const QString &Caption, const QString &Key)
    {
        Dialog.FShortCutList = &List;
        Dialog.lCommandName->setText(Caption);
        Dialog.FOriginalKey = Key;
        Dialog.eShortCut->setText(Key);
    }
    // Waits until the dialog is the active window before focusing the box, because the tests check
    // the focus widget and window-context shortcuts, which act only in the active window. A failed
    // QVERIFY here returns from Show alone, and QtTest still records the failure.
    void Show()
    {
        Dialog.show();
        Dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Dialog, KVTestStallMs));
        Dialog.eShortCut->setFocus();
    }
    // Sends press and release straight to the box, with Mods held for both. Tab and Escape are
    // delivered there too, so the test sees whether the box keeps them.
    void Press(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        QTest::keyClick(Dialog.eShortCut, Key, Mods);
    }
    // Returns the texts of the free-key list in the order it shows them;
    // freeKeyListFollowsModifiers compares that order exactly.
    QStringList FreeKeys() const
    {
        QStringList keys;
        for (int i = 0; i < Dialog.lbRemainKeys->count(); ++i)
            keys.append(Dialog.lbRemainKeys->item(i)->text());
        return keys;
    }
};

// The [RES] header is put in front, so key lines at the start of Lines, such as
// FUNC_COPYTOLEFT=..., fall in that section, and later [section] lines open their own. Returns the
// folder, which TKVLangManager takes; the file name is always en-US.lang.
QString writeLang(const QTemporaryDir &Dir, const QByteArray &Lines)
{
    KVWriteTestFile(Dir.filePath("en-US.lang"), "[RES]\n" + Lines);
    return Dir.path();
}

} // namespace

// QtTest runs each private slot as a test function. A slot ending in _data supplies rows, and the
// slot of the same name without the suffix runs once per row and reads them with QFETCH.
class tst_formEditShortCut : public QObject
{
    Q_OBJECT
private slots:
    void opensNeutral();
    void keysAreCaptured_data();
    void keysAreCaptured();
    void capturedKeysFireNoShortcut();
    void modifiersAlone();
    void conflictByKeyValue();
    void ownKeyIsNoConflict();
    void freeKeyListFollowsModifiers();
    void freeKeyClickKeepsModifiers();
    void removeStoresNoKey();
    void emptiedBoxAsksFirst();
    void commandDisplayName_data();
    void commandDisplayName();
    void menuBarLettersFromLanguage();
    void pictures();
};

// A freshly filled editor shows its own key with no tip and OK enabled. Its free-key list is empty
// because no key has arrived yet.
void tst_formEditShortCut::opensNeutral()
{
    TEditor e("Refresh", "Ctrl+R");
    QCOMPARE(e.Dialog.windowTitle(), QString("Edit ShortCut"));
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Ctrl+R"));
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(e.Dialog.btnOk->isEnabled());
    QCOMPARE(e.Dialog.lbRemainKeys->count(), 0);
}

void tst_formEditShortCut::keysAreCaptured_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("ok");
    // Modifiers travel as int in the mods column, so they are combined as ints here and turned
    // back into Qt::KeyboardModifiers in keysAreCaptured; 0 means no modifier.
    const int Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier;
    // clang-format off
    QTest::newRow("Escape refused, stays open") << int(Qt::Key_Escape) << 0 << "Escape" << "Cannot be used." << "" << false;
    // Enter is written into the box like any other key and reported as held by miOpen instead of
    // pressing OK. ok is false because the key is taken.
    QTest::newRow("Enter shown, not OK")        << int(Qt::Key_Return) << 0 << "Enter" << "Already Assigned to:" << "miOpen" << false;
    // Tab neither moves the focus nor types: it clears the box, and an empty box leaves OK
    // enabled. emptiedBoxAsksFirst covers what OK then does.
    QTest::newRow("Tab empties the box")        << int(Qt::Key_Tab) << 0 << "" << "" << "" << true;
    QTest::newRow("Ctrl+Shift+D by value")      << int(Qt::Key_D) << (Ctrl | Shift) << "Ctrl+Shift+D" << "Already Assigned to:" << "miShred" << false;
    // Key_Question with Shift is written as Shift+/, with the unshifted character, and that key is
    // reported as held by miNetwork.
    QTest::newRow("shifted character")          << int(Qt::Key_Question) << Shift << "Shift+/" << "Already Assigned to:" << "miNetwork" << false;
    QTest::newRow("free key")                   << int(Qt::Key_H) << Ctrl << "Ctrl+H" << "" << "" << true;
    // The keypad modifier turns 5 into Num 5, which is free in the default list.
    QTest::newRow("keypad key")                 << int(Qt::Key_5) << int(Qt::KeypadModifier) << "Num 5" << "" << "" << true;
    // clang-format on
}

// Each row presses one key into a freshly shown editor for Refresh/Ctrl+R. It then checks the box
// text, the notice in lTip, the holder caption in lTip2 and whether OK is enabled. lTip2 is
// compared through GetCommandDisplayName, so it follows the same caption rules as
// commandDisplayName.
void tst_formEditShortCut::keysAreCaptured()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    QFETCH(QString, holder);
    QFETCH(bool, ok);
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    TKVShotOnFailure shot(&e.Dialog);
    e.Press(Qt::Key(key), Qt::KeyboardModifiers(mods));
    QCOMPARE(e.Dialog.eShortCut->text(), text);
    QCOMPARE(e.Dialog.lTip->text(), tip);
    QCOMPARE(e.Dialog.lTip2->text(), holder.isEmpty() ? QString() : GetCommandDisplayName(holder));
    QCOMPARE(e.Dialog.btnOk->isEnabled(), ok);
    // The key neither closed the dialog nor moved the focus out of the box.
    QVERIFY(e.Dialog.isVisible());
    // result() stays 0 until the dialog is accepted. 0 together with isVisible shows that neither
    // Enter nor Escape finished the dialog.
    QCOMPARE(e.Dialog.result(), 0);
    QCOMPARE(QApplication::focusWidget(), e.Dialog.eShortCut);
}

// Three window-context actions are attached to the dialog itself. With the dialog active, each
// would fire if its key reached the shortcut system while the box has focus.
void tst_formEditShortCut::capturedKeysFireNoShortcut()
{
    TEditor e("Refresh", "Ctrl+R");
    int fired = 0;
    for (const QKeySequence &seq : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                                    QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_X)}) {
        auto *action = new QAction(&e.Dialog); // the dialog owns it
        action->setShortcut(seq);
        action->setShortcutContext(Qt::WindowShortcut);
        e.Dialog.addAction(action);
        connect(action, &QAction::triggered, this, [&fired] { ++fired; });
    }
    e.Show();
    // Each press replaces the box text, so only the last key, Alt+X, remains afterwards.
    e.Press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    e.Press(Qt::Key_Escape);
    e.Press(Qt::Key_X, Qt::AltModifier);
    QCOMPARE(fired, 0);
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Alt+X"));
    // Outside the box the same keys reach their actions: the box alone holds them back.
    e.Dialog.lbRemainKeys->setFocus();
    QTest::keyClick(e.Dialog.lbRemainKeys, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    // fired becomes 1, not 3, because only Ctrl+Shift+D is pressed outside the box.
    QCOMPARE(fired, 1);
}

// keyPress without a release leaves the modifier down as far as the box can tell, so the text ends
// in a bare + while it is held.
void tst_formEditShortCut::modifiersAlone()
{
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    // Ctrl alone reads as no key and no modifier: OK stays enabled.
    QTest::keyPress(e.Dialog.eShortCut, Qt::Key_Control);
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Ctrl+"));
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(e.Dialog.btnOk->isEnabled());
    // Holding Ctrl and pressing Shift reads as Ctrl without a key: OK is refused.
    QTest::keyPress(e.Dialog.eShortCut, Qt::Key_Shift, Qt::ControlModifier);
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Ctrl+Shift+"));
    QVERIFY(!e.Dialog.btnOk->isEnabled());
}

void tst_formEditShortCut::conflictByKeyValue()
{
    // A pasted text names the holder's key in another spelling; it is still that key.
    TEditor e("Refresh", "Ctrl+R");
    // The text is lower case with Shift before Ctrl, yet the holder miPasteAsShortcut is found, so
    // the lookup compares key values rather than texts.
    e.Dialog.eShortCut->setText("shift+ctrl+v");
    QCOMPARE(e.Dialog.lTip->text(), QString("Already Assigned to:"));
    QCOMPARE(e.Dialog.lTip2->text(), QString("miPasteAsShortcut"));
    QVERIFY(!e.Dialog.btnOk->isEnabled());
    // A text that names no key is neutral; with modifiers in it OK is refused.
    e.Dialog.eShortCut->setText("Ctrl+Hmoe");
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(!e.Dialog.btnOk->isEnabled());
    // The key of a command the user cannot see is free.
    e.List.SetUnavailable({"miControlPanel"});
    e.Dialog.eShortCut->setText("Alt+F12");
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(e.Dialog.btnOk->isEnabled());
}

// Here the caption is a command name and the original key is Ctrl+Shift+D. Pressing that
// combination, or typing another spelling of it, gives no tip and keeps OK enabled, since it
// matches the key the command already has.
void tst_formEditShortCut::ownKeyIsNoConflict()
{
    // The line holds "Shift+Ctrl+D"; the overview hands the written form over.
    TEditor e("miShred", "Ctrl+Shift+D");
    e.Show();
    e.Press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(e.Dialog.btnOk->isEnabled());
    e.Dialog.eShortCut->setText("shift+ctrl+d");
    QVERIFY(e.Dialog.lTip->text().isEmpty());
    QVERIFY(e.Dialog.btnOk->isEnabled());
}

// One editor gets three presses. The list stays empty after a plain F9, fills with the keys free
// under Ctrl after Ctrl+J, and after another plain F9 holds only the free keypad keys.
void tst_formEditShortCut::freeKeyListFollowsModifiers()
{
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    // Empty until a key arrives with a modifier held.
    e.Press(Qt::Key_F9);
    QCOMPARE(e.Dialog.lbRemainKeys->count(), 0);

    e.Press(Qt::Key_J, Qt::ControlModifier);
    const QStringList withCtrl = e.FreeKeys();
    // Keypad keys such as Num + and Num 0 are listed under their Num names beside main keys like
    // Insert and Delete.
    for (const char *free : {"H", "J", "M", "Y", "0", "6", "Insert", "Delete", "Num +", "Num 0"})
        QVERIFY2(withCtrl.contains(free), free);
    // Bound with Ctrl (C, F12, Left), reserved (Home, Escape) or refused (F5).
    for (const char *taken : {"C", "F12", "Left", "Home", "Escape", "F5", "PageUp"})
        QVERIFY2(!withCtrl.contains(taken), taken);

    // Back to no modifier: only the keys that type nothing and are free remain.
    e.Press(Qt::Key_F9);
    // The comparison is exact, so it also fixes the order: Num . first, then Num 0 through Num 9.
    QCOMPARE(e.FreeKeys(), QStringList({"Num .", "Num 0", "Num 1", "Num 2", "Num 3", "Num 4", "Num 5",
                                        "Num 6", "Num 7", "Num 8", "Num 9"}));
}

// Ctrl with keypad + shows as Ctrl+Num +. Clicking Insert in the list swaps the key and keeps Ctrl
// but drops the keypad modifier, giving Ctrl+Insert.
void tst_formEditShortCut::freeKeyClickKeepsModifiers()
{
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    e.Press(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Ctrl+Num +"));
    const QList<QListWidgetItem *> insert = e.Dialog.lbRemainKeys->findItems("Insert", Qt::MatchExactly);
    QCOMPARE(insert.size(), 1);
    // visualItemRect is in viewport coordinates, and for an item scrolled out of view it lies
    // outside the viewport. Scrolling first keeps the click on Insert.
    e.Dialog.lbRemainKeys->scrollToItem(insert.first());
    QTest::mouseClick(e.Dialog.lbRemainKeys->viewport(), Qt::LeftButton, {},
                      e.Dialog.lbRemainKeys->visualItemRect(insert.first()).center());
    QCOMPARE(e.Dialog.eShortCut->text(), QString("Ctrl+Insert"));
    QVERIFY(e.Dialog.btnOk->isEnabled());
}

// Remove clears the box, and because the clearing came from Remove, OK accepts at once. A box
// emptied by Tab in emptiedBoxAsksFirst is handled differently.
void tst_formEditShortCut::removeStoresNoKey()
{
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    e.Dialog.btnRemove->click();
    QCOMPARE(e.Dialog.eShortCut->text(), QString());
    QVERIFY(e.Dialog.btnOk->isEnabled());
    // Remove was meant: OK asks nothing.
    e.Dialog.btnOk->click();
    // Result 1 is QDialog::Accepted, and the empty text reads back as no key.
    QCOMPARE(e.Dialog.result(), 1);
    QVERIFY(KVIsNoKey(StrToShortCut(e.Dialog.eShortCut->text())));
}

// Emptying the box would drop Ctrl+R, so OK first asks through a TfMsgBox that names both the key
// and the command. KVWhenModal registers the answer before the click because the question is
// modal.
void tst_formEditShortCut::emptiedBoxAsksFirst()
{
    TEditor e("Refresh", "Ctrl+R");
    e.Show();
    e.Press(Qt::Key_Tab);
    QCOMPARE(e.Dialog.eShortCut->text(), QString());

    QString asked;
    KVWhenModal([&asked](QWidget *W) {
        auto *box = qobject_cast<TfMsgBox *>(W);
        QVERIFY(box);
        asked = box->Text();
        box->btn1->click(); // No
    });
    e.Dialog.btnOk->click();
    KV_TRY_VERIFY(!asked.isEmpty());
    QVERIFY(asked.contains("Ctrl+R"));
    QVERIFY(asked.contains("Refresh"));
    QVERIFY(e.Dialog.isVisible());
    QCOMPARE(e.Dialog.result(), 0);

    // static_cast is enough here: the first handler already showed that this question is a
    // TfMsgBox.
    KVWhenModal([](QWidget *W) { static_cast<TfMsgBox *>(W)->btn2->click(); }); // Yes
    e.Dialog.btnOk->click();
    QCOMPARE(e.Dialog.result(), 1);

    // A command that had no key loses nothing: no question.
    TEditor none("Downloads", "");
    none.Show();
    none.Press(Qt::Key_Control);
    none.Dialog.btnOk->click();
    QCOMPARE(none.Dialog.result(), 1);
}

// Expected captions for the language file written in commandDisplayName. Menu captions lose the &
// marker, and a leading letter-and-dot such as &V. is dropped with it, but a caption as short as
// &X is kept whole.
void tst_formEditShortCut::commandDisplayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("menu caption") << "miExit"
                                  << "Exit";
    QTest::newRow("prefix dropped") << "miFavorites"
                                    << "Favorites";
    QTest::newRow("short kept") << "miOpen"
                                << "&X";
    QTest::newRow("digit kept") << "miCol1"
                                << "1 Column";
    // Work-folder commands get their action in front: Work Folder &1 becomes Go to Work Folder 1.
    // The miWorkFolder2 line, found under another section and spelled menu. with the name in
    // another case, becomes Set Work Folder 2.
    QTest::newRow("go to work folder") << "miGoToWorkFolder1"
                                       << "Go to Work Folder 1";
    QTest::newRow("set work folder") << "miWorkFolder2"
                                     << "Set Work Folder 2";
    // A name with no menu entry takes the FUNC_ line of [RES] under its upper-case form, so
    // CopyToLeft reads FUNC_COPYTOLEFT. A name found nowhere is shown as it stands.
    QTest::newRow("internal command") << "CopyToLeft"
                                      << "Copy to the left pane";
    QTest::newRow("unknown name") << "NoSuch"
                                  << "NoSuch";
}

// Each row builds a fresh language and makes it the global one through guard. guard is declared
// after lang, so it is destroyed before lang.
void tst_formEditShortCut::commandDisplayName()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QTemporaryDir dir;
    TKVLangManager lang(writeLang(dir, "FUNC_COPYTOLEFT=Copy to the left pane\n"
                                       "[formMain]\nMenu.miExit=Exit\nMenu.miFavorites=&V. Favorites\n"
                                       "Menu.miOpen=&X\nMenu.miCol1=&1 Column\n"
                                       "Menu.miGoToWorkFolder1=Work Folder &1\n"
                                       "[formOther]\nmenu.MIWORKFOLDER2=Work Folder &2\n"),
                        0x0409, 0);
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    QCOMPARE(GetCommandDisplayName(name), caption);
}

// The braces end the first editor before any language is loaded, so its check runs with no
// language. After that, the space-padded tool-button captions &File and F&older refuse Alt+F and
// Alt+O, while Alt+E, which no caption marks, stays free.
void tst_formEditShortCut::menuBarLettersFromLanguage()
{
    {
        // Without a language file no Alt key is refused for the menu bar.
        TEditor e("Refresh", "Ctrl+R");
        QVERIFY(!e.Dialog.IsPrevented(QKeyCombination(Qt::AltModifier, Qt::Key_F)));
    }
    QTemporaryDir dir;
    TKVLangManager lang(
        writeLang(dir, "[formMain]\nToolButton.tbFile= &File \nToolButton.tbFolder= F&older \n"), 0x0409, 0);
    TKVRestoreGuard guard;
    KVKeepGlobalLang(guard, &lang);
    TEditor e("Refresh", "Ctrl+R");
    QVERIFY(e.Dialog.IsPrevented(QKeyCombination(Qt::AltModifier, Qt::Key_F)));
    QVERIFY(e.Dialog.IsPrevented(QKeyCombination(Qt::AltModifier, Qt::Key_O)));
    QVERIFY(!e.Dialog.IsPrevented(QKeyCombination(Qt::AltModifier, Qt::Key_E)));
    // IsPrevented is checked before the dialog is shown. Showing it and pressing Alt+F then gives
    // the refusal notice and disables OK.
    e.Show();
    e.Press(Qt::Key_F, Qt::AltModifier);
    QCOMPARE(e.Dialog.lTip->text(), QString("Cannot be used."));
    QVERIFY(!e.Dialog.btnOk->isEnabled());
}

// Saves pictures of the two notices: Ctrl+V while editing Copy gives the conflict, and Escape then
// gives the refusal.
void tst_formEditShortCut::pictures()
{
    TEditor e("Copy", "Ctrl+C");
    e.Show();
    e.Press(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.Dialog.lTip->text(), QString("Already Assigned to:"));
    const QImage x2 = KVSaveShotsAtRatios(&e.Dialog, "editshortcut-assigned");
    // KVSaveShotsAtRatios may return a null image, and then the detail check is skipped.
    if (!x2.isNull()) QVERIFY(KVHasDeviceDetail(x2));
    e.Press(Qt::Key_Escape);
    KVSaveShotsAtRatios(&e.Dialog, "editshortcut-refused");
}

QTEST_MAIN(tst_formEditShortCut)
#include "tst_formEditShortCut.moc"
