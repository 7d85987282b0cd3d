/*
 * Tests how TKVToolBar loads its buttons from an XML file, writes them back and refuses files it
 * cannot handle. Most tests load a fixture or a file built in the test, then compare dump()
 * strings, which show the type, texts, sub items and right alignment of each button. Fixtures are
 * copied into a QTemporaryDir first, because a load that finds an old command name writes the
 * renamed file back in place. Further tests check that the shipped default file equals a fresh
 * model's save, and that a save and load round trip gives the same buttons. They also cover who
 * deletes the button widgets when an owner window is given, and which index lookups throw.
 */
#include "commands/KVToolBar.h"
#include "support/KVTestFiles.h"
#include "support/KVTestWait.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Copies the fixture from KV_TEST_DATA into the temporary folder and makes the copy owner
// read/write. A load that rewrites old command names then changes only this copy, never the shared
// test data.
QString copyFixture(const QTemporaryDir &dir, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile::copy(QStringLiteral(KV_TEST_DATA "/") + QString::fromLatin1(name), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// Renders one button as "type|Name|Command|Icon", with the type as its number, then renders each
// sub item in braces the same way. For example, a container holding a separator gives
// "3|Places||places.png {2|||}".
QString dumpInfo(const TKVToolButtonInfo &info)
{
    QString s =
        QStringLiteral("%1|%2|%3|%4").arg(int(info.ButtonType)).arg(info.Name, info.Command, info.Icon);
    for (int i = 0; i < info.GetCount(); ++i)
        s += QStringLiteral(" {") + dumpInfo(*info.GetSubItems(i)) + QLatin1Char('}');
    return s;
}

// One line per button: what the toolbar building reads of the model.
QStringList dump(const TKVToolBar &bar)
{
    QStringList l;
    for (int i = 0; i < bar.GetCount(); ++i)
        l << dumpInfo(bar.GetButtons(i)->Info) + (bar.GetButtons(i)->AlignRight ? " R" : "");
    return l;
}
} // namespace

class tst_KVToolBar : public QObject
{
    Q_OBJECT
private slots:
    void buttonTypes_data();
    void buttonTypes();
    void readsEntriesContainersAndAlignment();
    void oldCommandNamesAreRewrittenInTheFile();
    void fileWithoutOldNamesIsNotWritten();
    void failedLoadKeepsButtons();
    void rewriteNeverOutgrowsWhatIsRead();
    void refusedFileIsNotParsed_data();
    void refusedFileIsNotParsed();
    void specialButtons_data();
    void specialButtons();
    void defaultFileIsWhatAFreshModelWrites();
    void saveLoadRoundTrip();
    void refusesTextsXmlCannotCarry();
    void ownerWindowMayGoFirst();
    void indexOutOfRange();
};

void tst_KVToolBar::buttonTypes_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("type");
    // Matching ignores case, as "userCOMMAND" and "CONTAINER" show, and any other word, even an
    // empty one, falls back to 1, the user command type.
    QTest::newRow("InternalCommand") << "InternalCommand" << 0;
    QTest::newRow("any case") << "userCOMMAND" << 1;
    QTest::newRow("separator") << "separator" << 2;
    QTest::newRow("Container") << "CONTAINER" << 3;
    QTest::newRow("other word") << "Button" << 1;
    QTest::newRow("empty") << "" << 1;
}

void tst_KVToolBar::buttonTypes()
{
    QFETCH(QString, word);
    QFETCH(int, type);
    QCOMPARE(int(StrToButtonType(word)), type);
}

void tst_KVToolBar::readsEntriesContainersAndAlignment()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "toolbar_sample.xml");
    TKVToolBar bar;
    QVERIFY2(bar.LoadFromFile(path), qPrintable(bar.Errors().join('\n')));
    // Rows follow the file's order: a button without a type reads as type 1, and a container's
    // children nest in its braces. "GoToMusic" and "GoToDocuments" come from old names renamed
    // during the load.
    QCOMPARE(dump(bar),
             QStringList({
                 "0||Back|$(SKINDIR)/tb_back.png",
                 "2|||", // a separator reads nothing but its kind, not even "align"
                 "1|Editor & notes|/usr/bin/editor \"%f\"|",
                 "1|No type|GoToMusic|",
                 "0||goToMyVideos|", // renamed only with exact case
                 "0||favorites|",
                 "3|Places||places.png {2|||} {1|Terminal|x-terminal-emulator|} {0||GoToDocuments|} R",
                 "3|Empty||",
                 "0||RecycleBin| R",
             }));
    // The sample holds old command names that the load renamed, so the model reports itself
    // modified.
    QVERIFY(bar.Modified());
    QCOMPARE(bar.LeftMargin, 4);
    QCOMPARE(bar.RightMargin, 6);
    QCOMPARE(bar.TopMargin, 4);

    // A second load replaces the buttons.
    QVERIFY(bar.LoadFromFile(QStringLiteral(KV_TEST_DATA "/toolbar_plain.xml")));
    // The plain fixture has exactly two buttons, which later tests count on as the state a failed
    // load must keep.
    QCOMPARE(dump(bar), QStringList({"0||Forward|", "2|||"}));
}

void tst_KVToolBar::oldCommandNamesAreRewrittenInTheFile()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "toolbar_sample.xml");
    TKVToolBar bar;
    QVERIFY(bar.LoadFromFile(path));
    // Reads the copy back from disk: the rewrite happened during LoadFromFile itself, with no
    // SaveToFile call.
    const QByteArray written = KVReadTestFile(path);
    QVERIFY(written.contains("<command>GoToMusic</command>"));
    QVERIFY(written.contains("<command>GoToDocuments</command>"));
    QVERIFY(!written.contains("GoToMyMusic"));
    // A name that differs only in case from an old one is left as written.
    QVERIFY(written.contains("goToMyVideos"));
    // Everything else of the document survives the rewrite.
    QVERIFY(written.contains("entries in order"));
    QVERIFY(written.contains("second list is not read"));
    TKVToolBar again;
    QVERIFY(again.LoadFromFile(path));
    // The rewritten file has nothing left to rename, so the second model loads unmodified and with
    // the same buttons.
    QVERIFY(!again.Modified());
    QCOMPARE(dump(again), dump(bar));
}

void tst_KVToolBar::fileWithoutOldNamesIsNotWritten()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "toolbar_plain.xml");
    const QByteArray before = KVReadTestFile(path);
    TKVToolBar bar;
    QVERIFY(bar.LoadFromFile(path));
    QVERIFY(!bar.Modified());
    // A byte-for-byte compare proves that a load with nothing to rename does not write the file.
    QCOMPARE(KVReadTestFile(path), before);
}

void tst_KVToolBar::failedLoadKeepsButtons()
{
    QTemporaryDir dir;
    TKVToolBar bar;
    QVERIFY(bar.LoadFromFile(QStringLiteral(KV_TEST_DATA "/toolbar_plain.xml")));
    // A missing file fails, reports an error and leaves the two buttons of the earlier load in
    // place.
    QVERIFY(!bar.LoadFromFile(dir.filePath("missing.xml")));
    QVERIFY(!bar.Errors().isEmpty());
    QCOMPARE(bar.GetCount(), 2);
    QVERIFY(!bar.LoadFromFile(QStringLiteral(KV_TEST_DATA "/toolbar_broken.xml")));
    // The first error starts with the file name followed by a colon, and the buttons are still the
    // two from before.
    QVERIFY(bar.Errors().first().contains("toolbar_broken.xml:"));
    QCOMPARE(bar.GetCount(), 2);

    // An empty document element is a toolbar without buttons.
    const QString empty = dir.filePath("empty.xml");
    QFile f(empty);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<toolbar/>");
    f.close();
    // A document element with no children loads successfully and clears the buttons.
    QVERIFY(bar.LoadFromFile(empty));
    QCOMPARE(bar.GetCount(), 0);
}

void tst_KVToolBar::rewriteNeverOutgrowsWhatIsRead()
{
    // An old command name asks for a rewrite; written two spaces a level, thirty levels of many small
    // elements would no longer be read back: the buttons load, the file stays as it is.
    QTemporaryDir dir;
    const QString path = dir.filePath("toolbar.xml");
    // One old name forces a rewrite; after it come 30 nested <a> levels wrapping 50000 empty <z/>
    // elements.
    const QByteArray bytes =
        "<toolbar><button type=\"InternalCommand\"><command>GoToMyMusic</command></button>" +
        QByteArray("<a>").repeated(30) + QByteArray("<z/>").repeated(50000) +
        QByteArray("</a>").repeated(30) + "</toolbar>";
    KVWriteTestFile(path, bytes);
    TKVToolBar bar;
    QVERIFY(bar.LoadFromFile(path));
    QVERIFY(bar.Modified());
    QCOMPARE(bar.GetButtons(0)->Info.Command, QString("GoToMusic"));
    // The first error says the rewrite was not written, and the next line shows the file is
    // untouched.
    QVERIFY2(bar.Errors().value(0).contains("not written"), qPrintable(bar.Errors().join('\n')));
    QCOMPARE(KVReadTestFile(path), bytes);
}

void tst_KVToolBar::refusedFileIsNotParsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    // Each row gives the kind of file that refusedFileIsNotParsed builds and the text its first
    // error must contain, matched without regard to case.
    QTest::newRow("nested 100000 deep") << "nested"
                                        << "nested more than 32 deep";
    // Read as the document parser reads: a prefix no namespace declares does not end the check.
    QTest::newRow("undeclared prefixes nested deep, an old name inside") << "prefixed"
                                                                         << "nested more than 32 deep";
    QTest::newRow("not well-formed after the first element") << "broken"
                                                             << "2:";
    QTest::newRow("over the size cap") << "big"
                                       << "larger than 1 MB";
    QTest::newRow("fifo") << "fifo"
                          << "not a regular file";
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "not a regular file";
}

void tst_KVToolBar::refusedFileIsNotParsed()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath("toolbar.xml");
    QByteArray bytes;
    if (kind == "nested") {
        // 100000 nested levels, far beyond the 32 named in the expected error.
        bytes = "<toolbar>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
                "</toolbar>";
    } else if (kind == "prefixed") {
        // 20000 levels of an a:b prefix that no namespace declares, after a button with an old
        // name. The depth check must still fire, and the old name must not cause a rewrite.
        bytes = "<toolbar><button type=\"InternalCommand\"><command>GoToMyMusic</command></button>" +
                QByteArray("<a:b>").repeated(20000) + QByteArray("</a:b>").repeated(20000) + "</toolbar>";
    } else if (kind == "broken") {
        bytes = "<toolbar>\n<button></toolbar>";
    } else if (kind == "big") {
        const QByteArray entry = "<b type=\"Separator\"/>";
        // (2 << 20) is 2097152 bytes; the entry is 21 bytes, so 99864 copies fill 2097144 bytes,
        // about twice the 1 MB cap.
        bytes = "<toolbar>" + entry.repeated((2 << 20) / entry.size()) + "</toolbar>";
    } else if (kind == "fifo") {
        // A FIFO leaves bytes empty, so nothing is written to it; opening it to read could block,
        // and it must be refused as not a regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A symlink to /dev/zero, which has no end, must also be refused as not a regular file.
        QVERIFY(QFile::link("/dev/zero", path));
    }
    if (!bytes.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TKVToolBar bar;
    // Loads the plain toolbar first, so the end of the test can show that the refused load kept
    // its two buttons.
    QVERIFY(bar.LoadFromFile(QStringLiteral(KV_TEST_DATA "/toolbar_plain.xml")));
    const qint64 start = KVThreadProcessorMs();
    QVERIFY(!bar.LoadFromFile(path));
    const qint64 used = KVThreadProcessorMs() - start;
    // The refusal must cost under 5000 ms as counted by KVThreadProcessorMs, so the file has to be
    // rejected without working through all of it.
    QVERIFY2(used < 5000, qPrintable(QString::number(used)));
    QVERIFY2(bar.Errors().value(0).contains(why, Qt::CaseInsensitive), qPrintable(bar.Errors().join('\n')));
    QCOMPARE(bar.GetCount(), 2);
    if (!bytes.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The refused file keeps its exact bytes, so even the prefixed case with an old name is
        // not rewritten.
        QCOMPARE(f.readAll(), bytes);
    }
}

void tst_KVToolBar::specialButtons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("role");
    // Only an internal command (type 0) gets a role from its command name, in any case; a user
    // program named "Back" gets tbrNone.
    QTest::newRow("Favorites") << 0 << "FAVORITES" << int(tbrFavorites);
    QTest::newRow("Back") << 0 << "back" << int(tbrBack);
    QTest::newRow("Forward") << 0 << "Forward" << int(tbrForward);
    QTest::newRow("RecycleBin") << 0 << "RecycleBin" << int(tbrRecycleBin);
    QTest::newRow("plain command") << 0 << "Refresh" << int(tbrNone);
    QTest::newRow("program named Back") << 1 << "Back" << int(tbrNone);
}

void tst_KVToolBar::specialButtons()
{
    QFETCH(int, type);
    QFETCH(QString, command);
    QFETCH(int, role);
    const TKVToolButtonInfo info(TKVToolButtonType(type), QString(), command, QString());
    QCOMPARE(int(KVToolButtonRole(info)), role);
}

void tst_KVToolBar::defaultFileIsWhatAFreshModelWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("toolbar.xml");
    TKVToolBar bar;
    bar.LoadDefaults();
    QVERIFY(bar.SaveToFile(path));
    const QByteArray bytes = KVReadTestFile(path);
    const QByteArray shipped = KVReadTestFile(QStringLiteral(KV_SOURCE_DIR "/data/default/toolbar.xml"));
    if (shipped != bytes) {
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first,
        // leaving the latest output to compare by hand.
        QFile::remove(QDir::temp().filePath("toolbar.xml.produced"));
        QFile::copy(path, QDir::temp().filePath("toolbar.xml.produced"));
    }
    QVERIFY2(shipped == bytes,
             "data/default/toolbar.xml differs; see toolbar.xml.produced in the temp folder");

    // The shipped file reads back as the same model, with a Back, Forward and Favorites button.
    TKVToolBar loaded;
    QVERIFY(loaded.LoadFromFile(QStringLiteral(KV_SOURCE_DIR "/data/default/toolbar.xml")));
    QVERIFY(!loaded.Modified());
    QCOMPARE(dump(loaded), dump(bar));
    QSet<int> roles;
    for (int i = 0; i < loaded.GetCount(); ++i)
        roles.insert(KVToolButtonRole(loaded.GetButtons(i)->Info));
    QVERIFY(roles.contains(tbrBack) && roles.contains(tbrForward) && roles.contains(tbrFavorites));
}

void tst_KVToolBar::saveLoadRoundTrip()
{
    QTemporaryDir dir;
    TKVToolBar bar;
    QVERIFY(bar.LoadFromFile(copyFixture(dir, "toolbar_sample.xml")));
    // A name with XML markup characters, quotes and non-ASCII letters must survive escaping on
    // save and unescaping on load.
    bar.GetButtons(2)->Info.Name = QStringLiteral("<Less> & \"quoted\" ünïcode");
    const QString path = dir.filePath("saved.xml");
    QVERIFY(bar.SaveToFile(path));
    TKVToolBar back;
    QVERIFY(back.LoadFromFile(path));
    QCOMPARE(dump(back), dump(bar));
}

void tst_KVToolBar::refusesTextsXmlCannotCarry()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("toolbar.xml");
    TKVToolBar bar;
    bar.LoadDefaults();
    QVERIFY(bar.SaveToFile(path));
    const QByteArray before = KVReadTestFile(path);
    // Puts a control character into a sub item of the default model's button 7, a character XML
    // cannot carry. The save must fail and leave the earlier file untouched.
    bar.GetButtons(7)->Info.GetSubItems(0)->Command = QStringLiteral("bad\x01name");
    QVERIFY(!bar.SaveToFile(path));
    QVERIFY(!bar.Errors().isEmpty());
    QCOMPARE(KVReadTestFile(path), before);
}

void tst_KVToolBar::ownerWindowMayGoFirst()
{
    auto owner = std::make_unique<QWidget>();
    TKVToolBar bar(owner.get());
    QVERIFY(bar.LoadFromFile(QStringLiteral(KV_TEST_DATA "/toolbar_plain.xml")));
    // Buttons are created as children of the owner widget and stay hidden until a toolbar shows
    // them.
    QCOMPARE(bar.GetButtons(0)->parentWidget(), owner.get());
    QVERIFY(!bar.GetButtons(0)->isVisibleTo(owner.get()));
    owner.reset(); // the window deletes its children; the model must not delete them again
    // After the owner is deleted, the model yields nullptr for the deleted button instead of a
    // dangling pointer, so Clear() below does not free it a second time.
    QCOMPARE(bar.GetButtons(0), nullptr);
    bar.Clear();
    QCOMPARE(bar.GetCount(), 0);

    // The other way round: the model deletes its buttons and the window keeps none.
    QWidget window;
    {
        TKVToolBar model(&window);
        model.LoadDefaults();
        QVERIFY(!window.findChildren<TKVToolButton *>().isEmpty());
    }
    // When the model is destroyed, the buttons it made are deleted, and the window is left with
    // none.
    QVERIFY(window.findChildren<TKVToolButton *>().isEmpty());
}

void tst_KVToolBar::indexOutOfRange()
{
    TKVToolBar bar;
    bar.LoadDefaults();
    // An index one past the end throws std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, bar.GetButtons(bar.GetCount()));
    // Sub-item lookups are bounds-checked too: the first default button has no sub item at index
    // 0.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, bar.GetButtons(0)->Info.GetSubItems(0));
}

QTEST_MAIN(tst_KVToolBar)
#include "tst_KVToolBar.moc"
