/*
 * Tests TKVShortCutList, a list of "name=key" lines that holds the shortcuts. A fresh list holds
 * the built-in lines. SetShortCut and SetShortCutAt change them; CommandOfShortCut,
 * IsAlreadyAssigned and RemainKeys answer by key value; ApplyToForm puts the keys onto a form's
 * actions by object name. LoadFromFile takes a file with the current header as it stands, merges a
 * file with no header or an older header into the built-in lines and writes it back, writes the
 * default file when none exists, and refuses a file over MaxFileSize. SaveToFile refuses a save
 * that would exceed that size, and Errors reports skipped lines and refusals.
 */
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "core/KVCommands.h"
#include "support/KVTestFiles.h"

#include <QAction>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using Combo = QKeyCombination;

namespace {
// Reads a key text, so the tests can give keys as they appear in the file.
Combo key(const char *text)
{
    return StrToShortCut(QString::fromLatin1(text));
}

// A current shortcut file of exactly Size bytes of valid lines ended by Eol, the last one without
// it when LastUnended; its first line binds CopyTo to Ctrl+Q.
QByteArray shortcutFileOf(qint64 Size, const QByteArray &Eol, bool LastUnended)
{
    // Key texts of 0 to 14 characters, so that any remainder fits the last line.
    static const char *const keys[] = {
        "",           "Q",           "F1",           "F10",           "Home",
        "Alt+Q",      "Ctrl+Q",      "Alt+F10",      "Ctrl+F10",      "Shift+F10",
        "Ctrl+Alt+Q", "Ctrl+Alt+F1", "Ctrl+Alt+F10", "Ctrl+Shift+F1", "Ctrl+Shift+F10"};
    const QByteArray line = "CopyTo=Ctrl+Q" + Eol;
    QByteArray out = "KORVABINESHORTCUT1.0" + Eol;
    // last is the number of bytes left for the final line's key text: Size minus the header, minus
    // the final end of line if there is one, minus the final "CopyTo=". Whole lines fill it, and
    // the remainder is shorter than one line (15 bytes with CR LF, 14 with LF). keys[i] has i
    // characters, so the remainder picks a key text of that length. For Size 100 with CR LF: last
    // = 100-22-2-7 = 69, four lines take 60, 9 gives "Shift+F10", and 22+60+7+9+2 = 100.
    const qint64 last = Size - out.size() - (LastUnended ? 0 : Eol.size()) - 7; // past "CopyTo="
    const qint64 lines = last / line.size();
    out += line.repeated(int(lines));
    out += "CopyTo=" + QByteArray(keys[last - lines * line.size()]) + (LastUnended ? "" : Eol);
    return out;
}
} // namespace

class tst_KVShortCutList : public QObject
{
    Q_OBJECT
private slots:
    void builtInMap();
    void conflictsByKeyValue_data();
    void conflictsByKeyValue();
    void setShortCut();
    void remainKeys();
    void defaultFileIsWhatAFreshListWrites();
    void missingFileIsWritten();
    void headerOnlyFile();
    void fileWithoutHeaderIsMerged();
    void olderVersionIsMerged();
    void malformedLinesAreSkippedAndReported();
    void fileFarBeyondARealOneIsRefused();
    void saveLoadRoundTrip();
    void saveIsReadBackOrRefused_data();
    void saveIsReadBackOrRefused();
    void applyToForm();
    void unavailableCommandsHoldNoKeys();
};

// A fresh list holds 131 built-in lines at version "1.0". GetShortCut finds a name in any letter
// case, as with "MIOPEN". It gives no key both for an unknown name and for a line that binds none.
void tst_KVShortCutList::builtInMap()
{
    TKVShortCutList list;
    QCOMPARE(list.GetCount(), 131);
    QCOMPARE(list.Version(), QStringLiteral("1.0"));
    QCOMPARE(list.GetCommands(0), QStringLiteral("miOpen"));
    QCOMPARE(list.GetCommands(112), QStringLiteral("CopyToLeft"));
    QCOMPARE(list.GetCommands(130), QStringLiteral("SelectCurrAndMove"));
    QCOMPARE(list.GetShortCut("MIOPEN"), Combo(Qt::Key_Return));
    QCOMPARE(list.GetShortCut("miSortDescend"),
             Combo(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, Qt::Key_Minus));
    QVERIFY(KVIsNoKey(list.GetShortCut("miToDownloads")));
    QVERIFY(KVIsNoKey(list.GetShortCut("NoSuchName")));

    // Every line is a name and a readable key (or none); 112 menu items, then internal commands.
    int withoutKey = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const QString line = list.Lines().at(i);
        const QString name = list.GetCommands(i);
        // The key text is whatever follows the name and its "=".
        const QString keyText = line.mid(name.size() + 1);
        QVERIFY2(line.startsWith(name + '='), qPrintable(line));
        if (keyText.isEmpty())
            ++withoutKey;
        else
            QVERIFY2(!KVIsNoKey(StrToShortCut(keyText)), qPrintable(line));
        // The first 112 lines are menu items named "mi...". Each of the remaining 19 must name a
        // command that StrToKorvabineCommand knows.
        if (i < 112)
            QVERIFY2(name.startsWith("mi"), qPrintable(name));
        else
            QVERIFY2(StrToKorvabineCommand(name) != kcNone, qPrintable(name));
    }
    // The quick-launch folder has no counterpart here: its line binds no key.
    QCOMPARE(withoutKey, 18);
    QVERIFY(KVIsNoKey(list.GetShortCut("miShortcutOnQuickLaunch")));
}

// Each row gives a key text and the name CommandOfShortCut must return for it, empty when the key
// is free. Spacebar is bound both by miSelect and by the last line, SelectCurrAndMove, and the
// earlier menu-item line wins. Shift+Delete and Shift+Alt+D are held by the two Delete lines.
void tst_KVShortCutList::conflictsByKeyValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("menu item before command") << "Spacebar"
                                              << "miSelect";
    QTest::newRow("first Delete line") << "Shift+Delete"
                                       << "Delete";
    QTest::newRow("second Delete line") << "Alt+Shift+D"
                                        << "Delete";
    // Stored as "Shift+Ctrl+D": found under any spelling of the same key.
    QTest::newRow("other modifier order") << "Ctrl+Shift+D"
                                          << "miShred";
    QTest::newRow("lower case") << "shift+ctrl+d"
                                << "miShred";
    // "?" reads as Shift+/, so it finds the line bound to that key.
    QTest::newRow("shifted character") << "?"
                                       << "miNetwork";
    QTest::newRow("keypad apart from main key") << "Num -"
                                                << "miAdvDeselect";
    QTest::newRow("main minus is free") << "-"
                                        << "";
    QTest::newRow("free key") << "Ctrl+H"
                              << "";
    // An empty text reads as no key, and no key is never reported as taken, even though 18 lines
    // have none.
    QTest::newRow("no key is never assigned") << ""
                                              << "";
}

// The two queries must agree: a key counts as assigned exactly when a command is found for it.
void tst_KVShortCutList::conflictsByKeyValue()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    TKVShortCutList list;
    QCOMPARE(list.CommandOfShortCut(StrToShortCut(text)), name);
    QCOMPARE(list.IsAlreadyAssigned(StrToShortCut(text)), !name.isEmpty());
}

// Of the two Delete lines, only the first (index 123) takes the new key. The name is matched in
// any case ("delete"), and the line keeps its own spelling. Shift+Delete, which that line held,
// becomes free.
void tst_KVShortCutList::setShortCut()
{
    TKVShortCutList list;
    QVERIFY(list.SetShortCut("delete", key("Ctrl+Alt+Q")));
    QCOMPARE(list.Lines().at(123), QStringLiteral("Delete=Ctrl+Alt+Q"));
    QCOMPARE(list.Lines().at(124), QStringLiteral("Delete=Shift+Alt+D"));
    QCOMPARE(list.GetShortCut("Delete"), key("Ctrl+Alt+Q"));
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+Alt+Q")), QStringLiteral("Delete"));
    QVERIFY(!list.IsAlreadyAssigned(key("Shift+Delete")));

    // The stored text is always the written form.
    QVERIFY(list.SetShortCut("miShred", key("shift+ctrl+x")));
    QCOMPARE(list.Lines().at(6), QStringLiteral("miShred=Ctrl+Shift+X"));
    // Setting no key leaves the name with an empty key text.
    QVERIFY(list.SetShortCut("miOpen", KVNoKey()));
    QCOMPARE(list.Lines().at(0), QStringLiteral("miOpen="));

    const QStringList before = list.Lines();
    // Both refusals must leave every line as it was, compared against the copy taken before.
    QVERIFY(!list.SetShortCut("NoSuchName", key("F5")));
    // A key that has no text would be stored as something else; it is refused.
    QVERIFY(!list.SetShortCut("miExit", Combo(Qt::ControlModifier, Qt::Key_Tab)));
    QCOMPARE(list.Lines(), before);
}

// RemainKeys appends, in KVAllKeyTexts order, the texts of keys that no line binds with the given
// modifiers. With Ctrl, the free keys are 5 letters, 5 digits, all 11 punctuation keys, and 34 of
// the 41 keys from Escape on, since seven of those are taken: 5+5+11+34 = 55.
void tst_KVShortCutList::remainKeys()
{
    TKVShortCutList list;
    QStringList free;
    list.RemainKeys(Qt::ControlModifier, free);
    QStringList expected = {"H", "J", "M", "U", "Y", "0", "6", "7", "8", "9"};
    expected += QStringList{"`", "-", "=", "[", "]", "\\", ";", "'", ",", ".", "/"};
    for (const QString &t : KVAllKeyTexts().mid(47))
        if (!QStringList{"F12", "Backspace", "Enter", "Left", "Right", "Num /", "Num *"}.contains(t))
            expected.append(t);
    QCOMPARE(free, expected);
    QCOMPARE(free.size(), 55);

    // Appends; with Shift alone, "Shift+/" and "Shift+," (read as ?-key and <-key) are taken.
    list.RemainKeys(Qt::ShiftModifier, free);
    // The Shift results start after the 55 Ctrl entries already in the list, because RemainKeys
    // appends rather than replaces.
    const QStringList shiftFree = free.mid(55);
    QVERIFY(!shiftFree.contains("/"));
    QVERIFY(!shiftFree.contains(","));
    // With Shift, Delete is taken by the first Delete line.
    QVERIFY(!shiftFree.contains("Delete"));
    QVERIFY(shiftFree.contains("A"));
}

// Saving a fresh list must give the shipped default file byte for byte: a header and 131 lines,
// each ended by CR LF. Both counts are 132, so there is no bare LF. On a mismatch, the produced
// file is copied to the temp folder so the two files can be compared.
void tst_KVShortCutList::defaultFileIsWhatAFreshListWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    TKVShortCutList list;
    QVERIFY(list.SaveToFile(path));
    const QByteArray bytes = KVReadTestFile(path);
    QVERIFY(bytes.startsWith("KORVABINESHORTCUT1.0\r\nmiOpen=Enter\r\n"));
    QVERIFY(bytes.endsWith("SelectCurrAndMove=Spacebar\r\n"));
    QCOMPARE(bytes.count("\r\n"), 132);
    QCOMPARE(bytes.count('\n'), 132);
    const QByteArray shipped = KVReadTestFile(QStringLiteral(KV_SOURCE_DIR "/data/default/shortcut.ini"));
    if (shipped != bytes) {
        QFile::remove(QDir::temp().filePath("shortcut.ini.produced"));
        QFile::copy(path, QDir::temp().filePath("shortcut.ini.produced"));
    }
    QVERIFY2(shipped == bytes,
             "data/default/shortcut.ini differs; see shortcut.ini.produced in the temp folder");
}

// Loading a path that does not exist succeeds, keeps the built-in lines and writes the default
// file there.
void tst_KVShortCutList::missingFileIsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    TKVShortCutList list;
    QVERIFY(list.LoadFromFile(path));
    QCOMPARE(list.GetCount(), 131);
    QCOMPARE(KVReadTestFile(path),
             KVReadTestFile(QStringLiteral(KV_SOURCE_DIR "/data/default/shortcut.ini")));
}

// A current header with no lines gives an empty list with no errors, and the file is not
// rewritten.
void tst_KVShortCutList::headerOnlyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    const QByteArray content = "KORVABINESHORTCUT1.0\r\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    TKVShortCutList list;
    QVERIFY(list.LoadFromFile(path));
    QCOMPARE(list.GetCount(), 0);
    QVERIFY(list.Errors().isEmpty());
    QCOMPARE(KVReadTestFile(path), content);

    QWidget form;
    auto *open = new QAction(&form);
    open->setObjectName("miOpen");
    open->setShortcut(QKeySequence(Qt::Key_F3));
    // The empty list has no line for miOpen, so ApplyToForm leaves the action's F3 in place.
    list.ApplyToForm(&form);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::Key_F3));
}

// A file with no header is merged into the built-in lines: their count and order stay, names from
// the file are matched in any case, and names that no built-in line has are dropped.
void tst_KVShortCutList::fileWithoutHeaderIsMerged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    QVERIFY(QFile::copy(QStringLiteral(KV_TEST_DATA "/shortcut_noheader.ini"), path));
    // The copy is made writable because the load writes the merged list back over it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TKVShortCutList list;
    QVERIFY(list.LoadFromFile(path));
    QCOMPARE(list.GetCount(), 131);
    QCOMPARE(list.Lines().at(0), QStringLiteral("miOpen=Ctrl+O"));
    // The file's spelling of a name is taken with its key; both Delete lines get the file's first.
    QCOMPARE(list.Lines().at(17), QStringLiteral("miexit=Shift+F4"));
    QCOMPARE(list.Lines().at(123), QStringLiteral("DELETE=Ctrl+Shift+X"));
    QCOMPARE(list.Lines().at(124), QStringLiteral("DELETE=Ctrl+Shift+X"));
    QVERIFY(!list.Lines().join('\n').contains("NotThere"));

    // A second load of the rewritten file, which now carries the header, must give the same lines.
    TKVShortCutList reread;
    QVERIFY(reread.LoadFromFile(path));
    QCOMPARE(reread.Lines(), list.Lines());
    QVERIFY(KVReadTestFile(path).startsWith("KORVABINESHORTCUT1.0\r\nmiOpen=Ctrl+O\r\n"));
}

// A file with an older version header is merged the same way, without errors, and is rewritten
// with the current header.
void tst_KVShortCutList::olderVersionIsMerged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    QVERIFY(QFile::copy(QStringLiteral(KV_TEST_DATA "/shortcut_oldversion.ini"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TKVShortCutList list;
    QVERIFY(list.LoadFromFile(path));
    QVERIFY2(list.Errors().isEmpty(), qPrintable(list.Errors().join('\n')));
    QCOMPARE(list.GetCount(), 131);
    QCOMPARE(list.GetShortCut("miOpen"), Combo(Qt::Key_F3));
    QCOMPARE(list.GetShortCut("miSelect"), Combo(Qt::Key_Insert));
    QCOMPARE(list.GetShortCut("miExit"), key("Alt+X"));
    QVERIFY(KVReadTestFile(path).startsWith("KORVABINESHORTCUT1.0\r\nmiOpen=F3\r\n"));
}

// SetMenuItemNames adds "miHelp" as a name a line may carry, so its keyless line is kept. Errors
// holds one message for each dropped line, naming the line number, and for a bad key also the key
// text.
void tst_KVShortCutList::malformedLinesAreSkippedAndReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    QVERIFY(QFile::copy(QStringLiteral(KV_TEST_DATA "/shortcut_malformed.ini"), path));
    TKVShortCutList list;
    list.SetMenuItemNames({"miHelp"});
    QVERIFY(list.LoadFromFile(path));
    // A line without a key stays; broken lines and names of no command and no menu item do not.
    QCOMPARE(list.Lines(), QStringList({"miExit=Alt+X", "miHelp="}));
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+Y")), QString());
    QCOMPARE(list.Errors().size(), 3);
    QVERIFY(list.Errors().at(0).contains("line 2"));
    QVERIFY(list.Errors().at(1).contains("line 3"));
    QVERIFY(list.Errors().at(2).contains("line 4"));
    QVERIFY(list.Errors().at(2).contains("Ctrl+Foo"));
}

void tst_KVShortCutList::fileFarBeyondARealOneIsRefused()
{
    // Hundreds of thousands of lines: refused whole and left as they are; the built-in keys hold.
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    // 400000 lines of 15 bytes each come to 6,000,000 bytes.
    const QByteArray content = "KORVABINESHORTCUT1.0\r\n" + QByteArray("miExit=Ctrl+Q\r\n").repeated(400000);
    KVWriteTestFile(path, content);
    TKVShortCutList list;
    QVERIFY(!list.LoadFromFile(path));
    // value(0) gives an empty string when there are no errors, so the check then fails instead of
    // reading past the list.
    QVERIFY2(list.Errors().value(0).contains("larger than"), qPrintable(list.Errors().join('\n')));
    // A refused load keeps the built-in lines and leaves the file untouched.
    QCOMPARE(list.GetCount(), 131);
    QCOMPARE(list.CommandOfShortCut(key("Alt+X")), QStringLiteral("miExit"));
    QCOMPARE(KVReadTestFile(path), content);

    // Up to the limit a file is read, and a key is found by the line that binds it first.
    const QByteArray most =
        "KORVABINESHORTCUT1.0\r\nmiExit=Ctrl+Q\r\n" +
        QByteArray("CopyTo=Ctrl+Q\r\n").repeated((TKVShortCutList::MaxFileSize - 64) / 15);
    // Each "CopyTo=Ctrl+Q\r\n" is 15 bytes. The header and the miExit line take 22+15 = 37 bytes,
    // which is within the 64 held back, so the file stays within MaxFileSize.
    KVWriteTestFile(path, most);
    QVERIFY(list.LoadFromFile(path));
    // Many lines bind Ctrl+Q, and the first of them, miExit, is the one found. Once that line
    // moves to Ctrl+W, the next holder, the first CopyTo line, is found.
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+Q")), QStringLiteral("miExit"));
    QVERIFY(list.SetShortCutAt(0, key("Ctrl+W")));
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+Q")), QStringLiteral("CopyTo"));
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+W")), QStringLiteral("miExit"));
}

// Saving and loading keep every line, including both Delete lines. A keypad key and a key with all
// three modifiers come back as written.
void tst_KVShortCutList::saveLoadRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    TKVShortCutList list;
    QVERIFY(list.SetShortCut("miExit", key("Ctrl+Num 7")));
    QVERIFY(list.SetShortCut("CopyTo", key("Ctrl+Shift+Alt+`")));
    QVERIFY(list.SaveToFile(path));
    TKVShortCutList other;
    QVERIFY(other.LoadFromFile(path));
    QCOMPARE(other.Lines(), list.Lines());
    QCOMPARE(other.Lines().count("Delete=Shift+Delete") + other.Lines().count("Delete=Shift+Alt+D"), 2);
    QCOMPARE(other.CommandOfShortCut(key("Ctrl+Num 7")), QStringLiteral("miExit"));

    // A path that cannot be written is reported, not thrown.
    QVERIFY(!list.SaveToFile(dir.filePath("missing/shortcut.ini")));
    // The failed save is recorded in Errors.
    QVERIFY(!list.Errors().isEmpty());
}

// Each row builds a file of exactly MaxFileSize bytes. Saved LF lines become CR LF, one byte
// longer each, and an unended last line gets its CR LF, so both would pass the limit and are
// refused. A file already in CR LF and ended keeps its size, since Ctrl+W is as long as the Ctrl+Q
// it replaces, and is saved.
void tst_KVShortCutList::saveIsReadBackOrRefused_data()
{
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<bool>("lastUnended");
    QTest::addColumn<bool>("saved");
    // Saving ends every line with CR LF: these files come out larger than they went in.
    QTest::newRow("LF lines at the limit") << QByteArray("\n") << false << false;
    QTest::newRow("CR LF, last line unended") << QByteArray("\r\n") << true << false;
    QTest::newRow("CR LF at the limit") << QByteArray("\r\n") << false << true;
}

void tst_KVShortCutList::saveIsReadBackOrRefused()
{
    // What is saved is read at the next start; a save that would not be keeps the file as it was.
    QFETCH(QByteArray, eol);
    QFETCH(bool, lastUnended);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath("shortcut.ini");
    const QByteArray content = shortcutFileOf(TKVShortCutList::MaxFileSize, eol, lastUnended);
    QCOMPARE(content.size(), TKVShortCutList::MaxFileSize);
    KVWriteTestFile(path, content);
    TKVShortCutList list;
    QVERIFY2(list.LoadFromFile(path), qPrintable(list.Errors().join('\n')));
    QVERIFY(list.Errors().isEmpty());
    // Index 0 is the first "CopyTo=Ctrl+Q" line after the header.
    QVERIFY(list.SetShortCutAt(0, key("Ctrl+W")));

    QCOMPARE(list.SaveToFile(path), saved);
    TKVShortCutList next;
    QVERIFY2(next.LoadFromFile(path), qPrintable(next.Errors().join('\n')));
    if (saved) {
        QCOMPARE(next.Lines(), list.Lines());
        QVERIFY(list.Errors().isEmpty());
        return;
    }
    // A refused save keeps the file, so the next load still finds Ctrl+Q on the first CopyTo line.
    QCOMPARE(KVReadTestFile(path), content);
    QCOMPARE(next.CommandOfShortCut(key("Ctrl+Q")), QStringLiteral("CopyTo"));
    // The reason, with the file and the limit.
    QCOMPARE(list.Errors().size(), 1);
    QVERIFY2(list.Errors().first().startsWith(path) && list.Errors().first().contains("256 KB"),
             qPrintable(list.Errors().first()));
    // The key holds for this run.
    QCOMPARE(list.CommandOfShortCut(key("Ctrl+W")), QStringLiteral("CopyTo"));
}

// Actions are matched to lines by object name in any letter case, as with "MINETWORK".
// miAdvDeselect checks that its key is set as a keypad key.
void tst_KVShortCutList::applyToForm()
{
    QWidget form;
    const auto action = [&](const char *name, QKeySequence preset = {}) {
        auto *a = new QAction(&form);
        a->setObjectName(name);
        a->setShortcut(preset);
        return a;
    };
    QAction *open = action("miOpen");
    QAction *network = action("MINETWORK");
    QAction *downloads = action("miToDownloads", QKeySequence(Qt::Key_F7));
    QAction *help = action("miHelp", QKeySequence(Qt::Key_F1));
    QAction *numMinus = action("miAdvDeselect");

    TKVShortCutList list;
    list.ApplyToForm(&form);
    QCOMPARE(open->shortcut(), QKeySequence(Qt::Key_Return));
    QCOMPARE(network->shortcut(), QKeySequence(Combo(Qt::ShiftModifier, Qt::Key_Slash)));
    QCOMPARE(downloads->shortcut(), QKeySequence());      // a line without a key clears it
    QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1)); // not named: keeps the form's key
    QCOMPARE(numMinus->shortcut(), QKeySequence(Combo(Qt::KeypadModifier, Qt::Key_Minus)));
    // A null form must be accepted.
    list.ApplyToForm(nullptr);
}

// Commands the user cannot see keep their lines, but their keys are free for everything else.
void tst_KVShortCutList::unavailableCommandsHoldNoKeys()
{
    QWidget form;
    auto *panel = new QAction(&form);
    panel->setObjectName("miControlPanel");
    auto *refresh = new QAction(&form);
    refresh->setObjectName("miRefresh");

    TKVShortCutList list;
    QCOMPARE(list.CommandOfShortCut(key("Alt+F12")), QStringLiteral("miControlPanel"));
    // SetUnavailable matches names in any case. The unavailable commands' Alt+F12 and Alt+F11 then
    // count as free, RemainKeys lists them, and ApplyToForm clears the unavailable action's
    // shortcut.
    list.SetUnavailable({"MICONTROLPANEL", "miAddRemoveProg"});
    QVERIFY(list.IsUnavailable("miControlPanel"));
    QVERIFY(!list.IsUnavailable("miRefresh"));
    QVERIFY(!list.IsAlreadyAssigned(key("Alt+F12")));
    QVERIFY(!list.IsAlreadyAssigned(key("Alt+F11")));
    QStringList free;
    list.RemainKeys(Qt::AltModifier, free);
    QVERIFY(free.contains("F12") && free.contains("F11"));
    list.ApplyToForm(&form);
    QCOMPARE(panel->shortcut(), QKeySequence());

    // The line keeps its key until the key goes to another command; then it has none, so it
    // cannot come back with the command.
    QCOMPARE(list.GetShortCut("miControlPanel"), key("Alt+F12"));
    // Giving Alt+F12 to miRefresh takes that key from the unavailable line. miAddRemoveProg, whose
    // key was not reused, keeps Alt+F11.
    QVERIFY(list.SetShortCut("miRefresh", key("Alt+F12")));
    QVERIFY(KVIsNoKey(list.GetShortCut("miControlPanel")));
    QCOMPARE(list.GetShortCut("miAddRemoveProg"), key("Alt+F11"));
    QCOMPARE(list.CommandOfShortCut(key("Alt+F12")), QStringLiteral("miRefresh"));
    list.ApplyToForm(&form);
    QCOMPARE(refresh->shortcut(), QKeySequence(key("Alt+F12")));

    // Once available again, a command has its keys back.
    list.SetUnavailable({});
    QCOMPARE(list.CommandOfShortCut(key("Alt+F11")), QStringLiteral("miAddRemoveProg"));
}

// QTEST_MAIN creates a QApplication, which the QWidget and QAction objects need.
QTEST_MAIN(tst_KVShortCutList)
#include "tst_KVShortCutList.moc"
