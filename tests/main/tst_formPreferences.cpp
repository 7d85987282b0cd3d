/*
 * Tests how the preferences dialog loads a TKorvabineSetting into its controls and writes it back,
 * and how its buttons, pickers and exits behave. Prepare fills the controls, SaveToSetting writes
 * them to the setting, and OK, Apply and Cancel decide whether changes reach the setting and
 * whether OnApplySettings receives the dialog's colour map. A data table drives most checks: each
 * row sets a key through Fields, finds a control by object name, and compares its state as text
 * before and after the round trip. Program, folder, font and function-key editors are replaced by
 * callbacks.
 */
#include "main/preferences/formPreferences.h"
#include "support/KVTestWait.h"

#include "core/KVCommands.h"
#include "core/KorvabineStartup.h"
#include "main/preferences/KVPrefRules.h"
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestFiles.h"
#include "support/KVTestModal.h"
#include "support/KVTestShots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Korvabine;
using namespace Kvfilelistview;

namespace {

using S = TKorvabineSetting;

// Reads and writes one settings field by its key in "korvabine.ini", as text.
struct TField
{
    // Get renders the field as the table's text; Set parses such text into the field.
    std::function<QString(const S &)> Get;
    std::function<void(S &, const QString &)> Set;
};

// Access returns a reference, so one accessor reads and writes; Get casts away const only to call
// it. Set goes through toInt and casts to the field's own type, so bool, small and int fields all
// work; non-numeric text becomes 0.
template <typename A> TField Num(A Access)
{
    return {[Access](const S &s) { return QString::number(Access(const_cast<S &>(s))); },
            [Access](S &s, const QString &v) {
                auto &f = Access(s);
                f = std::remove_reference_t<decltype(f)>(v.toInt());
            }};
}

template <typename A> TField Text(A Access)
{
    return {[Access](const S &s) { return Access(const_cast<S &>(s)); },
            [Access](S &s, const QString &v) { Access(s) = v; }};
}

// The explicit auto & return yields a reference to the member; a deduced return would be a copy,
// and Set would write to that copy.
#define KV_FIELD(x)                                                                                          \
    [](S & s) -> auto &                                                                                      \
    {                                                                                                        \
        return s.x;                                                                                          \
    }

const QHash<QString, TField> &Fields()
{
    // Built once, on first call. A key not listed yields a default TField with empty functions,
    // which loadAndSave reports by key.
    static const QHash<QString, TField> fields{
        {"charcase", Num(KV_FIELD(charcase))},
        {"showicon", Num(KV_FIELD(showicon))},
        {"linespace", Num(KV_FIELD(linespace))},
        {"thumbsize", Num(KV_FIELD(thumbsize))},
        {"viewstyle1", Num(KV_FIELD(viewstyle[0]))},
        {"viewstyle2", Num(KV_FIELD(viewstyle[1]))},
        {"scrollstep1", Num(KV_FIELD(scrollstep[0]))},
        {"scrollstep2", Num(KV_FIELD(scrollstep[1]))},
        {"sort1", Num(KV_FIELD(sort[0]))},
        {"sort2", Num(KV_FIELD(sort[1]))},
        {"sortdesc2", Num(KV_FIELD(sortdesc[1]))},
        {"listcolumn1", Num(KV_FIELD(listcolumn[0]))},
        {"sizeformat", Num(KV_FIELD(sizeformat))},
        {"thousandsseparator", Num(KV_FIELD(thousandsseparator))},
        {"titemwidth", Num(KV_FIELD(titemwidth))},
        {"tfileinroot", Num(KV_FIELD(tfileinroot))},
        {"defdelbtn", Num(KV_FIELD(defdelbtn))},
        {"esckey", Num(KV_FIELD(esckey))},
        {"mufcount", Num(KV_FIELD(mufcount))},
        {"wndalpha", Num(KV_FIELD(wndalpha))},
        {"usemenualpha", Num(KV_FIELD(usemenualpha))},
        {"useION", Num(KV_FIELD(useION))},
        {"usestartpath2", Num(KV_FIELD(usestartpath[1]))},
        {"dateformat", Text(KV_FIELD(dateformat))},
        {"timeformat", Text(KV_FIELD(timeformat))},
        {"7zprog", Text(KV_FIELD(sevenzprog))},
        {"texteditor", Text(KV_FIELD(texteditor))},
        {"path_musics", Text(KV_FIELD(path_musics))},
        {"startpath1", Text(KV_FIELD(startpath[0]))},
        {"listfont", TField{[](const S &s) { return FontText(s.listfont); },
                            [](S &s, const QString &v) { ReadFont(v, s.listfont); }}},
        {"treefont", TField{[](const S &s) { return FontText(s.treefont); },
                            [](S &s, const QString &v) { ReadFont(v, s.treefont); }}},
        {"shortcutkey",
         TField{[](const S &s) { return KVShortcutKeyText(s.shortcutkey); },
                [](S &s, const QString &v) { s.shortcutkey = v.isEmpty() ? QChar() : v.at(0); }}},
    };
    return fields;
}

// What a control shows, as text: a box "1" or "0", a list its item index, an editable list its text.
QString StateOf(QWidget *W)
{
    if (auto *c = qobject_cast<QCheckBox *>(W)) return c->isChecked() ? "1" : "0";
    if (auto *c = qobject_cast<QComboBox *>(W))
        return c->isEditable() ? c->currentText() : QString::number(c->currentIndex());
    if (auto *c = qobject_cast<QSpinBox *>(W)) return QString::number(c->value());
    if (auto *c = qobject_cast<QSlider *>(W)) return QString::number(c->value());
    if (auto *c = qobject_cast<QLineEdit *>(W)) return c->text();
    if (auto *c = qobject_cast<QLabel *>(W)) return c->text();
    if (auto *c = qobject_cast<TKVRadioGroup *>(W)) return QString::number(c->ItemIndex());
    // An unhandled control type returns a marker that matches no expected value, so the comparison
    // fails showing the marker.
    return "<unknown control>";
}

QTreeWidgetItem *FuncRow(TfPreferences &D, int Slot)
{
    // Row index equals the slot index in funckeys.
    return D.lvFunctionKey->topLevelItem(Slot);
}

} // namespace

class tst_formPreferences : public QObject
{
    Q_OBJECT
private slots:
    void loadAndSave_data();
    void loadAndSave();
    void untouchedDialogChangesNoKey();
    void typedActivationKey_data();
    void typedActivationKey();
    void emptyDateFormatKeepsTheCurrentOne();
    void chosenFontIsShownAndSaved();
    void functionKeyList();
    void viewStyleAndDeleteButtonRules();
    void browsedProgramIsStoredWithTheMacro();
    void applyThenCancelKeepsWhatWasApplied();
    void cancelAloneChangesNothing();
    void showPreferencesHandsTheMapOver();
    void pictureOfEachPage();
};

void tst_formPreferences::loadAndSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    // clang-format off
    QTest::newRow("view style 5 shows Thumbnails, saved 3")  << "viewstyle1" << "cbViewStyle1" << "5" << "3" << "3";
    QTest::newRow("view style Details")                      << "viewstyle2" << "cbViewStyle2" << "2" << "2" << "2";
    QTest::newRow("negative view style is kept")             << "viewstyle1" << "cbViewStyle1" << "-1" << "-1" << "-1";
    // The box is checked only for 2, and saving writes 2 when checked, 1 otherwise, so a stored 7
    // comes back as 1.
    QTest::newRow("scroll step 2 is by page")                << "scrollstep1" << "chkScrollStep1" << "2" << "1" << "2";
    QTest::newRow("scroll step 1")                           << "scrollstep1" << "chkScrollStep1" << "1" << "0" << "1";
    QTest::newRow("any other scroll step saves 1")           << "scrollstep2" << "chkScrollStep2" << "7" << "0" << "1";
    QTest::newRow("sort by colour")                          << "sort2" << "cbSort2" << "6" << "6" << "6";
    // A value with no matching item shows index -1 and is written back unchanged if the control is
    // left alone, as 4464 here and charcase 9 below.
    QTest::newRow("sort outside the list is kept")           << "sort1" << "cbSort1" << "4464" << "-1" << "4464";
    QTest::newRow("descend")                                 << "sortdesc2" << "chkSortDesc2" << "1" << "1" << "1";
    QTest::newRow("columns")                                 << "listcolumn1" << "cbColumn1" << "6" << "6" << "6";
    QTest::newRow("char case")                               << "charcase" << "rgCharCase" << "3" << "3" << "3";
    QTest::newRow("char case outside the group is kept")     << "charcase" << "rgCharCase" << "9" << "-1" << "9";
    QTest::newRow("size format")                             << "sizeformat" << "cbSizeFormat" << "4" << "4" << "4";
    // Spin boxes clamp to their range and save the clamped value: line space 20 becomes 10, tree
    // item width 10 becomes 60.
    QTest::newRow("line space beyond the up-down")           << "linespace" << "udLineSpace" << "20" << "10" << "10";
    QTest::newRow("thumb size")                              << "thumbsize" << "udThumbSize" << "150" << "150" << "150";
    QTest::newRow("tree item width below the up-down")       << "titemwidth" << "udTreeItemWidth" << "10" << "60" << "60";
    QTest::newRow("most used folders")                       << "mufcount" << "udMostUsedFolder" << "3" << "3" << "3";
    QTest::newRow("show icon off")                           << "showicon" << "chkShowIcon" << "0" << "0" << "0";
    QTest::newRow("thousands separator")                     << "thousandsseparator" << "chkThousandsSeparator" << "1" << "1" << "1";
    QTest::newRow("tree file in root")                       << "tfileinroot" << "chkTreeFileInRoot" << "1" << "1" << "1";
    QTest::newRow("descript.ion off")                        << "useION" << "chkUseION" << "0" << "0" << "0";
    QTest::newRow("transparent menu off")                    << "usemenualpha" << "chkMenuAlpha" << "0" << "0" << "0";
    QTest::newRow("right start folder on")                   << "usestartpath2" << "chkStartPath2" << "1" << "1" << "1";
    QTest::newRow("default delete button")                   << "defdelbtn" << "cbDefDelBtn" << "1" << "1" << "1";
    QTest::newRow("escape opens the command line")           << "esckey" << "cbESC" << "2" << "2" << "2";
    // The alpha slider clamps to 20..255 and the clamped value is saved.
    QTest::newRow("alpha below the bar saves 20")            << "wndalpha" << "tbAlphaValue" << "5" << "20" << "20";
    QTest::newRow("alpha above the bar")                     << "wndalpha" << "tbAlphaValue" << "300" << "255" << "255";
    QTest::newRow("alpha")                                   << "wndalpha" << "tbAlphaValue" << "128" << "128" << "128";
    // No hotkey is stored as a null QChar and written back as none.
    QTest::newRow("no hotkey stays none, never Q")           << "shortcutkey" << "eActivateKey" << "" << "" << "";
    QTest::newRow("hotkey")                                  << "shortcutkey" << "eActivateKey" << "K" << "K" << "K";
    QTest::newRow("date picture kept as written")            << "dateformat" << "cbDateFormat" << "MMM dd',' yy" << "MMM dd',' yy" << "MMM dd',' yy";
    QTest::newRow("12-hour time picture kept as written")    << "timeformat" << "cbTimeFormat" << "hh:mm tt" << "hh:mm tt" << "hh:mm tt";
    QTest::newRow("date picture not among the suggestions")  << "dateformat" << "cbDateFormat" << "dddd d MMMM" << "dddd d MMMM" << "dddd d MMMM";
    // Fonts are stored as quoted name, size and style bits and shown as name, size in pt and style
    // words: 1 shows Bold, 6 Italic Underline, 0 nothing. A quote in a name is doubled when
    // stored.
    QTest::newRow("list font")                               << "listfont" << "lListFontValue" << "\"DejaVu Sans\",9,1" << "DejaVu Sans, 9 pt, Bold" << "\"DejaVu Sans\",9,1";
    QTest::newRow("tree font with a quote in its name")      << "treefont" << "lTreeFontValue" << "\"A \"\"B\"\"\",12,6" << "A \"B\", 12 pt, Italic Underline" << "\"A \"\"B\"\"\",12,6";
    QTest::newRow("plain font")                              << "listfont" << "lListFontValue" << "\"Tahoma\",8,0" << "Tahoma, 8 pt" << "\"Tahoma\",8,0";
    // The $(PROGRAMDIR) macro stays literal in the edit.
    QTest::newRow("archiver")                                << "7zprog" << "e7Z" << "$(PROGRAMDIR)/7z" << "$(PROGRAMDIR)/7z" << "$(PROGRAMDIR)/7z";
    QTest::newRow("editor")                                  << "texteditor" << "eEditor" << "/usr/bin/vi" << "/usr/bin/vi" << "/usr/bin/vi";
    QTest::newRow("music folder")                            << "path_musics" << "ePathMusic" << "/m" << "/m" << "/m";
    QTest::newRow("left start folder")                       << "startpath1" << "eStartPath1" << "/home/u/Ελληνικά" << "/home/u/Ελληνικά" << "/home/u/Ελληνικά";
    // clang-format on
}

void tst_formPreferences::loadAndSave()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, saved);
    const TField field = Fields().value(key);
    QVERIFY2(field.Get, qPrintable(key));
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    field.Set(s, stored);
    TfPreferences dialog;
    // No colour map is given; these checks touch only the setting.
    dialog.Prepare(&s, nullptr);
    // Found by object name, so renaming a control breaks its table row.
    QWidget *w = dialog.findChild<QWidget *>(control);
    QVERIFY2(w, qPrintable(control));
    QCOMPARE(StateOf(w), shown);
    dialog.SaveToSetting();
    QCOMPARE(field.Get(s), saved);
}

void tst_formPreferences::untouchedDialogChangesNoKey()
{
    // OK without a change writes back exactly what was there: every key of the file, the ones the
    // dialog shows and the ones it does not.
    QTemporaryDir dir;
    // The file is written with values that include keys no page shows, such as skin, copyhandler
    // and updateurl, and edge cases such as a null hotkey and a program line without a name.
    TKorvabineSetting s(dir.path());
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    s.skin = QStringLiteral("blue");
    s.copyhandler = QStringLiteral("/usr/bin/tc");
    s.sort = {4, 0};
    s.viewstyle = {1, 3};
    s.scrollstep = {1, 2};
    s.shortcutkey = QChar();
    s.funckeys[0] = QStringLiteral("#CopyTo");
    s.funckeys[8] = QStringLiteral("[Top]htop -d 5");
    s.funckeys[9] = QStringLiteral("\"/opt/a b/c.sh\" 1");
    s.updateurl = QStringLiteral("https://u.example/update/korvabine.update");
    s.listfont = {QStringLiteral("Noto Sans"), 11, 2};
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    QStringList before;
    QVERIFY(KVLoadUnicodeLines(dir.filePath("korvabine.ini"), before));

    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    dialog.btnOkClick();
    // OK ends with result 1; UpdateFile then writes whatever OK left in the setting.
    QCOMPARE(dialog.result(), 1);
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    QStringList after;
    QVERIFY(KVLoadUnicodeLines(dir.filePath("korvabine.ini"), after));
    // A program line without a name comes back named after its program, as the list showed it.
    QVERIFY(before.removeOne(QStringLiteral("^F3=\"/opt/a b/c.sh\" 1")));
    QVERIFY(after.removeOne(QStringLiteral("^F3=[c]\"/opt/a b/c.sh\" 1")));
    QCOMPARE(after, before);
}

void tst_formPreferences::typedActivationKey_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("typed letter comes in upper case") << "w"
                                                      << "W";
    QTest::newRow("emptied box is none") << ""
                                         << "";
    QTest::newRow("two letters is none") << "ab"
                                         << "";
}

void tst_formPreferences::typedActivationKey()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.shortcutkey = QLatin1Char('Z');
    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    // Shown, on its page and focused, so the key events reach the edit and its input handling
    // applies.
    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsEtc);
    dialog.eActivateKey->setFocus();
    dialog.eActivateKey->selectAll();
    QTest::keyClick(dialog.eActivateKey, Qt::Key_Backspace);
    QTest::keyClicks(dialog.eActivateKey, typed);
    dialog.SaveToSetting();
    QCOMPARE(KVShortcutKeyText(s.shortcutkey), saved);
}

void tst_formPreferences::emptyDateFormatKeepsTheCurrentOne()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.dateformat = QStringLiteral("dd.MM.yyyy");
    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    // An empty date text is not saved over the current format; a typed time format is.
    dialog.cbDateFormat->setEditText(QString());
    dialog.cbTimeFormat->setEditText(QStringLiteral("H:mm:ss"));
    dialog.SaveToSetting();
    QCOMPARE(s.dateformat, QStringLiteral("dd.MM.yyyy"));
    QCOMPARE(s.timeformat, QStringLiteral("H:mm:ss"));
}

void tst_formPreferences::chosenFontIsShownAndSaved()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    TKVFontSetting chosen;
    dialog.OnChooseFont = [&](TKVFontSetting &Font) {
        chosen = Font;
        // The callback offers 44 pt.
        Font = {QStringLiteral("Noto Serif"), 44, TKVFontSetting::fsItalic};
        return true;
    };
    // Index 1 is the tree font: only the tree label changes, and the list font keeps its default
    // Tahoma.
    dialog.btnFontClick(1);
    QCOMPARE(chosen.name, QStringLiteral("Tahoma")); // the font dialog starts at the current font
    QCOMPARE(dialog.lTreeFontValue->text(), QStringLiteral("Noto Serif, 30 pt, Italic"));
    dialog.SaveToSetting();
    QCOMPARE(s.listfont.name, QStringLiteral("Tahoma"));
    QCOMPARE(s.treefont.name, QStringLiteral("Noto Serif"));
    QCOMPARE(s.treefont.size, 30); // sizes beyond 30 are not offered
    QCOMPARE(s.treefont.style, quint8(TKVFontSetting::fsItalic));
}

void tst_formPreferences::functionKeyList()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.funckeys[0] = QStringLiteral("#CopyTo");
    s.funckeys[1] = QStringLiteral("[Top]htop");
    s.funckeys[7] = QStringLiteral("[Empty]");
    s.funckeys[17] = QStringLiteral("gedit");
    TfPreferences dialog;
    // The replacement editor appends ! to a name it gets and uses New for an empty one, so the
    // saved text shows which name reached it.
    dialog.OnEditFunction = [](QWidget *, QString &Name, QString &Command) {
        Name = Name.isEmpty() ? QStringLiteral("New") : Name + QStringLiteral("!");
        Command = QStringLiteral("ls -l");
        return true;
    };
    dialog.Prepare(&s, nullptr);
    QCOMPARE(dialog.lvFunctionKey->topLevelItemCount(), 18);
    QCOMPARE(FuncRow(dialog, 6)->text(0), QStringLiteral("F8"));
    QCOMPARE(FuncRow(dialog, 17)->text(0), QStringLiteral("^F11"));
    // An internal command shows its caption as its name; it is saved without one.
    QCOMPARE(FuncRow(dialog, 0)->text(1), DisplayNameOfKorvabineCommand(QStringLiteral("CopyTo")));
    QCOMPARE(FuncRow(dialog, 0)->text(2), QStringLiteral("#CopyTo"));
    QCOMPARE(FuncRow(dialog, 17)->text(1), QStringLiteral("gedit"));

    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsFunctionKey);
    // Delete on the keyboard empties the focused row; Enter edits the selected one.
    dialog.lvFunctionKey->setFocus();
    dialog.lvFunctionKey->setCurrentItem(FuncRow(dialog, 1));
    QTest::keyClick(dialog.lvFunctionKey, Qt::Key_Delete);
    QCOMPARE(FuncRow(dialog, 1)->text(2), QString());
    dialog.lvFunctionKey->setCurrentItem(FuncRow(dialog, 3));
    // Return on empty slot 3 opens the editor, which saves [New]ls -l.
    QTest::keyClick(dialog.lvFunctionKey, Qt::Key_Return);
    dialog.lvFunctionKey->setCurrentItem(FuncRow(dialog, 0));
    // Slot 0's internal command reaches the editor with an empty name, so it too becomes New.
    dialog.btnEditFuncClick();
    // Nothing selected: Edit does nothing.
    dialog.lvFunctionKey->clearSelection();
    // Had this Edit reached slot 0, its name would be New! and the saved text would differ.
    dialog.btnEditFuncClick();

    dialog.SaveToSetting();
    QCOMPARE(s.funckeys[0], QStringLiteral("[New]ls -l"));
    QCOMPARE(s.funckeys[1], QString());
    QCOMPARE(s.funckeys[3], QStringLiteral("[New]ls -l"));
    QCOMPARE(s.funckeys[7], QString()); // a name without a command is no slot
    // A command saved without a name comes back under the name the list showed, gedit.
    QCOMPARE(s.funckeys[17], QStringLiteral("[gedit]gedit"));
    QCOMPARE(s.funckeys[5], QString());
}

void tst_formPreferences::viewStyleAndDeleteButtonRules()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.viewstyle = {2, 5};
    s.defdelbtn = 0;
    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    // The loaded styles already decide the enabled states.
    QVERIFY(!dialog.chkAlwaysShowSize1->isEnabled() && dialog.chkScrollStep1->isEnabled());
    QVERIFY(!dialog.chkAlwaysShowSize2->isEnabled() && !dialog.chkScrollStep2->isEnabled());
    dialog.cbViewStyle1->setCurrentIndex(0);
    QVERIFY(dialog.chkAlwaysShowSize1->isEnabled() && dialog.chkScrollStep1->isEnabled());
    dialog.cbViewStyle1->setCurrentIndex(3);
    QVERIFY(!dialog.chkAlwaysShowSize1->isEnabled() && !dialog.chkScrollStep1->isEnabled());

    dialog.show();
    dialog.PageControl->setCurrentWidget(dialog.tsOption);
    // Unchecking the delete button switches the default delete button to item 1; once item 2 is
    // chosen, off and on again leaves it.
    QTest::mouseClick(dialog.chkShowDeleteButton, Qt::LeftButton);
    QVERIFY(!dialog.chkShowDeleteButton->isChecked());
    QCOMPARE(dialog.cbDefDelBtn->currentIndex(), 1);
    dialog.cbDefDelBtn->setCurrentIndex(2);
    QTest::mouseClick(dialog.chkShowDeleteButton, Qt::LeftButton);
    QTest::mouseClick(dialog.chkShowDeleteButton, Qt::LeftButton);
    QCOMPARE(dialog.cbDefDelBtn->currentIndex(), 2); // "No" stays "No"
}

void tst_formPreferences::browsedProgramIsStoredWithTheMacro()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.textviewer = QStringLiteral("$(PROGRAMDIR)/tools/view");
    TfPreferences dialog;
    dialog.Prepare(&s, nullptr);
    QString initial;
    dialog.OnChooseProgram = [&](const QString &Initial, const QString &) {
        initial = Initial;
        return KVProgramDir() + QStringLiteral("/bin/less");
    };
    // Index 4 is the viewer edit. The picker gets the path with $(PROGRAMDIR) expanded, and a
    // result inside the program folder is written back with the macro.
    dialog.BrowseExtProgramClick(4);
    QCOMPARE(initial, KVProgramDir() + QStringLiteral("/tools/view"));
    QCOMPARE(dialog.eViewer->text(), QStringLiteral("$(PROGRAMDIR)/bin/less"));
    // A cancelled browse changes nothing.
    dialog.OnChooseProgram = [](const QString &, const QString &) { return QString(); };
    dialog.BrowseExtProgramClick(4);
    QCOMPARE(dialog.eViewer->text(), QStringLiteral("$(PROGRAMDIR)/bin/less"));
    dialog.OnSelectFolder = [](const QString &Start) { return Start + QStringLiteral("/sub"); };
    dialog.eStartPath2->setText(QStringLiteral("/data"));
    // Start path 1 is the second pane's edit; system path 4 is the downloads edit, which starts
    // empty, so the picker returns /sub.
    dialog.BrowseStartPathClick(1);
    dialog.BrowseSystemPathClick(4);
    dialog.BrowseSystemPathClick(7); // no such edit: nothing
    QCOMPARE(dialog.eStartPath2->text(), QStringLiteral("/data/sub"));
    QCOMPARE(dialog.ePathDownloads->text(), QStringLiteral("/sub"));
}

void tst_formPreferences::applyThenCancelKeepsWhatWasApplied()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    TKVFileColorMap live;
    live.Add(QStringLiteral("TXT"), 0x0000FF);
    const QString colFile = dir.filePath(QStringLiteral("korvabine.col"));
    QVERIFY(live.SaveToFile(colFile));

    TfPreferences dialog;
    int applied = 0;
    // What the main window does with Apply: apply the map to its panes and save both files.
    dialog.OnApplySettings = [&](TKVFileColorMap *Map) {
        ++applied;
        live.Assign(Map);
        QVERIFY(s.UpdateFile(KVSettingFiles::Main));
        QVERIFY(live.SaveToFile(colFile));
    };
    dialog.Prepare(&s, &live);
    dialog.chkShowIcon->setChecked(false);
    dialog.ColorMap()->Add(QStringLiteral("LOG"), 0x00FF00);
    // Apply saves the dialog into s and hands its map over once; the bytes of both files are kept
    // to compare after Cancel.
    dialog.btnApplyClick();
    QCOMPARE(applied, 1);
    QVERIFY(!s.showicon);
    QCOMPARE(live.GetExtension(QStringLiteral("log")), TKVColor(0x00FF00));
    const QByteArray iniApplied = KVReadTestFile(dir.filePath("korvabine.ini"));
    const QByteArray colApplied = KVReadTestFile(colFile);

    // Changes after Apply and then Cancel: the applied state stays, the later changes go.
    dialog.chkRunOnce->setChecked(true);
    dialog.ColorMap()->Delete(QStringLiteral("TXT"));
    dialog.show();
    // Cancel after Apply runs no further apply: runonce stays off and TXT stays in the live map.
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    QCOMPARE(dialog.result(), 2);
    QCOMPARE(applied, 1);
    QVERIFY(!s.showicon && !s.runonce);
    QVERIFY(live.ExtensionExists(QStringLiteral("TXT")));
    QCOMPARE(KVReadTestFile(dir.filePath("korvabine.ini")), iniApplied);
    QCOMPARE(KVReadTestFile(colFile), colApplied);
}

void tst_formPreferences::cancelAloneChangesNothing()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TKVFileColorMap live;
    live.Add(QStringLiteral("TXT"), 0x0000FF);
    TfPreferences dialog;
    bool applied = false;
    dialog.OnApplySettings = [&](TKVFileColorMap *) { applied = true; };
    // Close box, Escape and Cancel all answer 2.
    KVWhenModal([](QWidget *W) {
        auto *d = static_cast<TfPreferences *>(W);
        d->chkShowIcon->setChecked(false);
        d->ColorMap()->SetBasic(KVBACK, 0x123456);
        d->ColorMap()->Delete(QStringLiteral("TXT"));
        // Escape drops every change made in the loop: showicon stays on, no apply runs, and the
        // live map keeps TXT and its background.
        QTest::keyClick(W, Qt::Key_Escape);
    });
    QCOMPARE(dialog.Execute(&s, &live), 2);
    QVERIFY(s.showicon && !applied);
    QCOMPARE(live.GetExtension(QStringLiteral("txt")), TKVColor(0x0000FF));
    QVERIFY(live.GetBasic(KVBACK) != TKVColor(0x123456));

    // Closing by the window frame answers 2 too; OK answers 1.
    KVWhenModal([](QWidget *W) { W->close(); });
    QCOMPARE(dialog.Execute(&s, &live), 2);
    KVWhenModal([](QWidget *W) { static_cast<TfPreferences *>(W)->btnOk->click(); });
    QCOMPARE(dialog.Execute(&s, &live), 1);
}

void tst_formPreferences::showPreferencesHandsTheMapOver()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    TKVFileColorMap live;
    QList<TKVColor> handed;
    // Records the ZIP colour of each map the apply callback receives.
    const auto apply = [&](TKVFileColorMap *Map) { handed << Map->GetExtension(QStringLiteral("ZIP")); };
    KVWhenModal([](QWidget *W) {
        auto *d = static_cast<TfPreferences *>(W);
        d->ColorMap()->Add(QStringLiteral("ZIP"), 0x00AA00);
        d->btnApply->click();
        d->chkUseTab->setChecked(false);
        d->btnOk->click();
    });
    QCOMPARE(KVShowPreferences(nullptr, &s, &live, apply), 1);
    // Apply and then OK each hand the map over once, both with the added ZIP.
    QCOMPARE(handed, QList<TKVColor>({0x00AA00, 0x00AA00}));
    QVERIFY(!s.usetab);
    KVWhenModal([](QWidget *W) { static_cast<TfPreferences *>(W)->btnCancel->click(); });
    QCOMPARE(KVShowPreferences(nullptr, &s, &live, apply), 2);
    // Cancel hands nothing over.
    QCOMPARE(handed.size(), 2);
}

void tst_formPreferences::pictureOfEachPage()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.funckeys[3] = QStringLiteral("#CopyTo");
    s.funckeys[4] = QStringLiteral("[Top]htop -d 5");
    s.shortcutkey = QLatin1Char('K');
    TKVFileColorMap map;
    map.Add(QStringLiteral("TXT"), 0x0000C0);
    map.Add(QStringLiteral("EXE"), 0x008000);
    map.Add(QStringLiteral("LOG"), 0x0000C0);
    map.Add(QStringLiteral("ZIP"), 0xC00000);
    TfPreferences dialog;
    dialog.Prepare(&s, &map);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, KVTestStallMs));
    for (int i = 0; i < dialog.PageControl->count(); ++i) {
        dialog.PageControl->setCurrentIndex(i);
        QWidget *page = dialog.PageControl->currentWidget();
        // Every control fits on its page.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Only visible direct children are checked, since a deeper widget's geometry is
            // relative to its own parent.
            if (!w->isVisible() || w->parentWidget() != page) continue;
            QVERIFY2(page->rect().contains(w->geometry()),
                     qPrintable(page->objectName() + "/" + w->objectName()));
        }
        // One set of pictures per page, named after the page's object name.
        KVSaveShotsAtRatios(&dialog, QStringLiteral("prefs-%1").arg(page->objectName()));
    }
}

QTEST_MAIN(tst_formPreferences)
#include "tst_formPreferences.moc"
