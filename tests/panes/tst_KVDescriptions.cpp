/*
 * Tests folder descriptions kept in two files: descript.dat, which holds UTF-16 name=text lines,
 * and descript.ion, which holds a name, a separator and the text. The tests load these files into
 * a TKVFileList, save list edits back to descript.dat, and make descript.dat follow files that are
 * deleted, copied, moved or renamed. The file helpers write raw bytes or whole line lists, and
 * listOf builds a listing to load into. Several tests compare every line afterwards, because
 * order, untouched lines and the deletion of an emptied file are all part of the expected result.
 */
#include "panes/KVDescriptions.h"
#include "support/KVTestFiles.h"

#include "panes/filelist/KVFileList.h"
#include "settings/KVSettingsFile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using Kvfilelistview::TKVFileList;

namespace {

// Writes each QChar as its low byte and then its high byte, which gives UTF-16 LE. Code units are
// copied one by one, so a lone surrogate or a NUL reaches the file unchanged.
QByteArray utf16(const QString &text, bool bom)
{
    QByteArray b;
    if (bom) b.append("\xFF\xFE", 2);
    for (QChar c : text) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString dat(const QString &folder)
{
    return QDir(folder).filePath("descript.dat");
}

void writeDat(const QString &folder, const QStringList &lines)
{
    QVERIFY(Korvabine::KVSaveUnicodeLines(dat(folder), lines));
}

QStringList datLines(const QString &folder)
{
    QStringList lines;
    Korvabine::KVLoadUnicodeLines(dat(folder), lines);
    return lines;
}

// A listed folder: files by name, folders with a trailing "/".
std::unique_ptr<TKVFileList> listOf(const QStringList &names)
{
    auto list = std::make_unique<TKVFileList>();
    // The name is taken by value so the trailing "/" can be chopped. The list then holds the bare
    // folder name, and only the last argument of Add tells a folder from a file.
    for (QString n : names) {
        const bool folder = n.endsWith('/');
        if (folder) n.chop(1);
        list->Add(n, 0, 0, folder ? 0x10 : 0x20);
    }
    return list;
}

QString descriptionOf(const TKVFileList &list, const QString &name)
{
    const int at = list.Find(name);
    // An unlisted name gives a marker text, so a missing entry cannot be confused with an empty
    // description.
    return at < 0 ? QStringLiteral("<not listed>") : list.GetItems(at)->Description();
}

void setDescription(TKVFileList &list, const QString &name, const QString &text)
{
    // The name must already be in the list.
    list.GetItems(list.Find(name))->SetDescription(text);
}

} // namespace

class tst_KVDescriptions : public QObject
{
    Q_OBJECT
private slots:
    void loadsIntoTheList();
    void withoutFilesNothingChanges();
    void ionLines_data();
    void ionLines();
    void hostileBytes();
    void saveKeepsEntriesNotListed();
    void saveWritesBomCrLfAndDeletesEmptyFile();
    void refusesValuesThatBreakTheirLine_data();
    void refusesValuesThatBreakTheirLine();
    void malformedLinesAreReportedAndKept();
    void deleteRemovesOneLinePerPath();
    void copyAndMoveFollowTheFiles();
    void copyWithoutSourceFileTouchesNothing();
    void copyTakesTheNameGivenOnArrival();
    void pipeInPlaceOfAFileEndsTheLoad();
    void renameFollowsTheFiles();
};

void tst_KVDescriptions::loadsIntoTheList()
{
    QTemporaryDir dir;
    // No BOM: read as UTF-16 LE all the same.
    writeBytes(dat(dir.path()), utf16("a.txt=plain\r\nNotes=folder note\nb.txt=x=y=z\rA.TXT=upper case\r\n"
                                      "a.txt=second line loses\r\nc=\r\n",
                                      false));
    // d.txt has no line in the file. Its description set beforehand shows that a load leaves
    // entries the file does not mention untouched.
    auto list = listOf({"a.txt", "A.TXT", "Notes/", "b.txt", "c", "d.txt"});
    setDescription(*list, "d.txt", "kept");
    // The third argument is false, so only descript.dat is read. The lines mix CRLF, LF and a lone
    // CR as line ends, and each of them still ends a line.
    QVERIFY(LoadDescriptions(dir.path(), list.get(), false));
    QCOMPARE(descriptionOf(*list, "a.txt"), QStringLiteral("plain"));
    QCOMPARE(descriptionOf(*list, "A.TXT"), QStringLiteral("upper case")); // names differ by case
    QCOMPARE(descriptionOf(*list, "Notes"), QStringLiteral("folder note"));
    QCOMPARE(descriptionOf(*list, "b.txt"), QStringLiteral("x=y=z"));
    // "c=" gives an empty description. The entry still exists, as d.Find("c") below confirms.
    QCOMPARE(descriptionOf(*list, "c"), QString());
    QCOMPARE(descriptionOf(*list, "d.txt"), QStringLiteral("kept"));

    TKVDescriptions d(dir.path());
    QVERIFY(d.Load());
    // Lookup by name is case-sensitive: "a.TXT" does not match the a.txt line.
    QVERIFY(d.Find("c"));
    QVERIFY(!d.Find("a.TXT"));
    QCOMPARE(d.Description("a.txt"), QStringLiteral("plain"));
}

void tst_KVDescriptions::withoutFilesNothingChanges()
{
    QTemporaryDir dir;
    auto list = listOf({"a.txt"});
    setDescription(*list, "a.txt", "old");
    // With neither file present, the load reports false and the existing description stays.
    QVERIFY(!LoadDescriptions(dir.path(), list.get(), true));
    writeBytes(QDir(dir.path()).filePath("descript.ion"), "a.txt from ion\r\n");
    // descript.ion exists but the third argument is false, so it is ignored and the load still
    // reports nothing read.
    QVERIFY(!LoadDescriptions(dir.path(), list.get(), false));
    QCOMPARE(descriptionOf(*list, "a.txt"), QStringLiteral("old"));
    QVERIFY(!QFile::exists(dat(dir.path())));
}

void tst_KVDescriptions::ionLines_data()
{
    QTest::addColumn<QByteArray>("ion");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("plain name") << QByteArray("notes.txt my  notes \r\n") << "notes.txt"
                                << "my  notes ";
    QTest::newRow("quoted name") << QByteArray("\"my file.txt\" a note\n") << "my file.txt"
                                 << "a note";
    // The character right after the closing quote is taken as the separator and dropped, so "note"
    // becomes "ote".
    QTest::newRow("quoted, no blank after") << QByteArray("\"x y\"note\n") << "x y"
                                            << "ote"; // the character after the quote is the separator
    QTest::newRow("after empty lines") << QByteArray("\r\n\nlate.txt found\n") << "late.txt"
                                       << "found";
    // Without a closing quote, "=" ends the name here, giving "abc" and "def".
    QTest::newRow("unclosed quote") << QByteArray("\"abc=def\n") << "abc"
                                    << "def";
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFr\xC3\xA9sum\xC3\xA9.txt caf\xC3\xA9\n")
                                    << QString::fromUtf8("r\xC3\xA9sum\xC3\xA9.txt")
                                    << QString::fromUtf8("caf\xC3\xA9");
    QTest::newRow("UTF-16 LE with BOM") << utf16("w.txt wide\r\n", true) << "w.txt"
                                        << "wide";
    QByteArray be("\xFE\xFF", 2);
    for (char c : QByteArray("b.txt big\n"))
        be.append('\0').append(c);
    QTest::newRow("UTF-16 BE with BOM") << be << "b.txt"
                                        << "big";
    // dup.txt appears in both files, and the line from descript.dat is used.
    QTest::newRow("descript.dat wins") << QByteArray("dup.txt from ion\n") << "dup.txt"
                                       << "from dat";
}

void tst_KVDescriptions::ionLines()
{
    QFETCH(QByteArray, ion);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QTemporaryDir dir;
    writeBytes(QDir(dir.path()).filePath("descript.ion"), ion);
    // Each row also gets this descript.dat, so the other rows show that a descript.dat without
    // their name does not hide the descript.ion line.
    writeDat(dir.path(), {"dup.txt=from dat"});
    auto list = listOf({name});
    QVERIFY(LoadDescriptions(dir.path(), list.get(), true));
    QCOMPARE(descriptionOf(*list, name), description);
}

void tst_KVDescriptions::hostileBytes()
{
    QTemporaryDir dir;
    // An odd trailing byte, a lone surrogate, NULs and a very long line: read without harm.
    QByteArray bytes = utf16("a.txt=ok\r\n", true);
    bytes += utf16(QString("b.txt=") + QChar(0xD800) + QChar(0) + "x\r\n", false);
    bytes += utf16("long=" + QString(100000, 'L') + "\r\n", false);
    // A single byte added after the UTF-16 text leaves the file with an odd length.
    bytes += '\x41';
    writeBytes(dat(dir.path()), bytes);
    // Three bytes, again an odd length for UTF-16.
    writeBytes(QDir(dir.path()).filePath("descript.ion"), QByteArray("\xFF\xFE\x00", 3));
    auto list = listOf({"a.txt", "b.txt", "long"});
    // Neither the odd bytes nor the 100000-character line stops the load.
    QVERIFY(LoadDescriptions(dir.path(), list.get(), true));
    QCOMPARE(descriptionOf(*list, "a.txt"), QStringLiteral("ok"));
    QCOMPARE(descriptionOf(*list, "long").size(), 100000);
    // Unchanged lines are written back exactly as read.
    setDescription(*list, "a.txt", "changed");
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    QCOMPARE(datLines(dir.path()).at(1), QString("b.txt=") + QChar(0xD800) + QChar(0) + "x");
}

void tst_KVDescriptions::saveKeepsEntriesNotListed()
{
    QTemporaryDir dir;
    writeDat(dir.path(), {"hidden.txt=not listed now", "a.txt=old", "filtered.doc=keep me", "c.txt=to clear",
                          "A.txt=other case"});
    // The pane lists only some entries (hidden files off, a filter on).
    auto list = listOf({"..", "a.txt", "b.txt", "c.txt", "e.txt"});
    QVERIFY(LoadDescriptions(dir.path(), list.get(), false));
    setDescription(*list, "a.txt", "new");
    setDescription(*list, "b.txt", "added");
    setDescription(*list, "c.txt", "");
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // Changed lines stay in place, the cleared c.txt line is removed, and the new b.txt line goes
    // at the end. Lines for names not listed, including the case-differing A.txt, are kept as they
    // were.
    QCOMPARE(datLines(dir.path()), QStringList({"hidden.txt=not listed now", "a.txt=new",
                                                "filtered.doc=keep me", "A.txt=other case", "b.txt=added"}));

    // Saving an unchanged list writes nothing differently.
    const QByteArray before = KVReadTestFile(dat(dir.path()));
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // A second save of the same list gives identical bytes.
    QCOMPARE(KVReadTestFile(dat(dir.path())), before);

    // A description imported from descript.ion is written into descript.dat; descript.ion stays.
    writeBytes(QDir(dir.path()).filePath("descript.ion"), "e.txt from ion\r\n");
    QVERIFY(LoadDescriptions(dir.path(), list.get(), true));
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // Loading with the third argument true imports e.txt from descript.ion, and the next save adds
    // it to descript.dat as "e.txt=from ion".
    QVERIFY(datLines(dir.path()).contains("e.txt=from ion"));
    QCOMPARE(KVReadTestFile(QDir(dir.path()).filePath("descript.ion")), QByteArray("e.txt from ion\r\n"));
}

void tst_KVDescriptions::saveWritesBomCrLfAndDeletesEmptyFile()
{
    QTemporaryDir dir;
    writeBytes(dat(dir.path()), utf16("a.txt=one", false)); // no BOM, no final line break
    auto list = listOf({"a.txt", "b.txt"});
    QVERIFY(LoadDescriptions(dir.path(), list.get(), false));
    setDescription(*list, "b.txt", "two");
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // The saved file starts with a BOM and ends each line, the last one included, with CRLF, even
    // though the input had neither.
    QCOMPARE(KVReadTestFile(dat(dir.path())), utf16("a.txt=one\r\nb.txt=two\r\n", true));

    setDescription(*list, "a.txt", "");
    setDescription(*list, "b.txt", "");
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // When every description is empty, the save deletes descript.dat instead of writing an empty
    // file.
    QVERIFY(!QFile::exists(dat(dir.path())));
    // Nothing to describe and no file: still nothing.
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    QVERIFY(!QFile::exists(dat(dir.path())));
}

void tst_KVDescriptions::refusesValuesThatBreakTheirLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("line feed in text") << "a.txt"
                                       << "one\ntwo";
    QTest::newRow("CR in text") << "a.txt"
                                << "one\rtwo";
    QTest::newRow("separator in name") << "a=b.txt"
                                       << "note";
    QTest::newRow("line break in name") << "a\nb.txt"
                                        << "note";
}

void tst_KVDescriptions::refusesValuesThatBreakTheirLine()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QTemporaryDir dir;
    writeDat(dir.path(), {"other.txt=kept"});
    TKVDescriptions d(dir.path());
    QVERIFY(d.Load());
    // Refused: CR or LF in the text, or "=" or a line break in the name, since any of these would
    // split the line or move the separator. Changed stays false, while "=" inside the text is
    // accepted.
    QVERIFY(!d.SetDescription(name, text));
    QVERIFY(!d.Changed());
    QVERIFY(d.SetDescription("fine.txt", "a = b is fine in a description"));

    // Through the list: the refused entry is reported, the others are saved.
    auto list = listOf({name, "ok.txt"});
    setDescription(*list, name, text);
    setDescription(*list, "ok.txt", "saved");
    QStringList errors;
    // The save reports failure and one error for the refused entry, yet still writes ok.txt after
    // the existing line.
    QVERIFY(!SaveDescriptions(dir.path(), list.get(), &errors));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(datLines(dir.path()), QStringList({"other.txt=kept", "ok.txt=saved"}));
}

void tst_KVDescriptions::malformedLinesAreReportedAndKept()
{
    QTemporaryDir dir;
    writeDat(dir.path(), {"no separator here", "=no name", "a.txt=x"});
    auto list = listOf({"a.txt"});
    QStringList errors;
    QVERIFY(LoadDescriptions(dir.path(), list.get(), false, &errors));
    QCOMPARE(errors.size(), 2);
    QVERIFY(errors.at(0).contains("line 1"));
    QVERIFY(errors.at(1).contains("line 2"));
    setDescription(*list, "a.txt", "y");
    QVERIFY(SaveDescriptions(dir.path(), list.get()));
    // The malformed lines are written back in place, and only a.txt is updated.
    QCOMPARE(datLines(dir.path()), QStringList({"no separator here", "=no name", "a.txt=y"}));
}

void tst_KVDescriptions::deleteRemovesOneLinePerPath()
{
    QTemporaryDir dir;
    const QString f = dir.path() + '/';
    writeDat(dir.path(), {"a.txt=1", "dup=first", "b.txt=2", "dup=second"});
    // DeleteDescription takes full paths and removes only the first matching line for each path,
    // so "dup=second" survives. A path with no line is not an error.
    QVERIFY(DeleteDescription({f + "a.txt", f + "dup", f + "missing"}));
    QCOMPARE(datLines(dir.path()), QStringList({"b.txt=2", "dup=second"}));
    // The trailing "/" of a folder path is ignored when matching, so "dup" is found. With both
    // lines gone, the file is deleted.
    QVERIFY(DeleteDescription({f + "dup/", f + "b.txt"})); // a folder path with its trailing "/"
    QVERIFY(!QFile::exists(dat(dir.path())));
    // With no file left, a delete still reports success, and so does an empty path list.
    QVERIFY(DeleteDescription({f + "b.txt"}));
    QVERIFY(DeleteDescription({}));
}

void tst_KVDescriptions::copyAndMoveFollowTheFiles()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    const QString s = src.path() + '/';
    writeDat(src.path(), {"a.txt=alpha", "b.txt=beta", "c.txt=gamma"});
    writeDat(dst.path(), {"z.txt=zeta", "b.txt=old beta"});

    QVERIFY(CopyDescription({s + "a.txt", s + "b.txt", s + "none.txt"}, dst.path(), false));
    // The existing b.txt line in the destination is overwritten in place, a.txt is appended,
    // none.txt has no line and is skipped, and a copy leaves the source as it was.
    QCOMPARE(datLines(dst.path()), QStringList({"z.txt=zeta", "b.txt=beta", "a.txt=alpha"}));
    QCOMPARE(datLines(src.path()), QStringList({"a.txt=alpha", "b.txt=beta", "c.txt=gamma"}));

    QVERIFY(CopyDescription({s + "a.txt", s + "c.txt"}, dst.path(), true));
    QCOMPARE(datLines(src.path()), QStringList({"b.txt=beta"}));
    // A move appends the lines at the destination and removes them from the source. The last move
    // empties the source, so its descript.dat is deleted.
    QCOMPARE(datLines(dst.path()), QStringList({"z.txt=zeta", "b.txt=beta", "a.txt=alpha", "c.txt=gamma"}));
    QVERIFY(CopyDescription({s + "b.txt"}, dst.path(), true));
    QVERIFY(!QFile::exists(dat(src.path())));

    // A destination that cannot be written keeps the moved lines at the source.
    writeDat(src.path(), {"m.txt=must survive"});
    QVERIFY(!CopyDescription({s + "m.txt"}, dst.filePath("no/such/folder"), true));
    QCOMPARE(datLines(src.path()), QStringList({"m.txt=must survive"}));

    // Within one folder nothing moves anywhere, so nothing is removed.
    QVERIFY(CopyDescription({s + "m.txt"}, src.path(), true));
    QCOMPARE(datLines(src.path()), QStringList({"m.txt=must survive"}));
}

void tst_KVDescriptions::copyWithoutSourceFileTouchesNothing()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    writeDat(dst.path(), {"a.txt=dest"});
    const QByteArray before = KVReadTestFile(dat(dst.path()));
    // With no source descript.dat, the move reports success, leaves the destination bytes
    // unchanged and creates no source file.
    QVERIFY(CopyDescription({src.filePath("a.txt")}, dst.path(), true));
    QCOMPARE(KVReadTestFile(dat(dst.path())), before);
    QVERIFY(!QFile::exists(dat(src.path())));
}

void tst_KVDescriptions::copyTakesTheNameGivenOnArrival()
{
    QTemporaryDir src;
    QTemporaryDir dst;
    const QString s = src.path() + '/';
    writeDat(src.path(), {"a.txt=alpha", "b.txt=beta"});
    writeDat(dst.path(), {"a.txt=the other a", "z.txt=zeta"});

    // a.txt arrived as "a (2).txt"; b.txt kept its name.
    QVERIFY(CopyDescription({s + "a.txt", s + "b.txt"}, dst.path(), true, {"a (2).txt", QString()}));
    QCOMPARE(datLines(dst.path()),
             QStringList({"a.txt=the other a", "z.txt=zeta", "a (2).txt=alpha", "b.txt=beta"}));
    QVERIFY(!QFile::exists(dat(src.path())));

    // Within one folder a copy of another name gets a line of its own; a move renames the line.
    writeDat(src.path(), {"c.txt=gamma", "d.txt=delta"});
    QVERIFY(CopyDescription({s + "c.txt"}, src.path(), false, {"c copy.txt"}));
    QVERIFY(CopyDescription({s + "d.txt"}, src.path(), true, {"e.txt"}));
    // c copy.txt is appended as a new line, while the move renames d.txt to e.txt in its own
    // position.
    QCOMPARE(datLines(src.path()), QStringList({"c.txt=gamma", "e.txt=delta", "c copy.txt=gamma"}));

    // A name no line can hold keeps the source line where it is.
    QVERIFY(!CopyDescription({s + "c.txt"}, dst.path(), true, {"c=d.txt"}));
    QCOMPARE(datLines(src.path()).first(), QStringLiteral("c.txt=gamma"));
}

void tst_KVDescriptions::pipeInPlaceOfAFileEndsTheLoad()
{
    QTemporaryDir dir;
    for (const char *name : {"descript.ion", "descript.dat"}) {
        const QString path = dir.filePath(name);
        // A FIFO stands in place of each file in turn. The load must report an error naming that
        // file and return, rather than wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        auto list = listOf({"a.txt"});
        QStringList errors;
        QVERIFY(!LoadDescriptions(dir.path(), list.get(), true, &errors));
        QVERIFY2(errors.join('\n').contains(name), qPrintable(errors.join('\n')));
        QVERIFY(QFile::remove(path));
    }
}

void tst_KVDescriptions::renameFollowsTheFiles()
{
    QTemporaryDir dir;
    const QString f = dir.path() + '/';
    writeDat(dir.path(), {"a.txt=is a", "b.txt=is b", "c.txt=is c", "same=kept"});
    // The two path lists differ in length, so nothing is renamed, yet the call reports success.
    QVERIFY(RenameDescription({f + "a.txt", f + "b.txt"}, {f + "b.txt"})); // lengths differ: nothing
    QCOMPARE(datLines(dir.path()), QStringList({"a.txt=is a", "b.txt=is b", "c.txt=is c", "same=kept"}));

    // Swapping two names in one batch, and an item whose name did not change.
    QVERIFY(RenameDescription({f + "a.txt", f + "b.txt", f + "same", f + "x"},
                              {f + "b.txt", f + "a.txt", f + "same", f + "y"}));
    // Each line keeps its position and takes its new name, so swapping a.txt and b.txt in one
    // batch does not collide. "same" is unchanged, and "x" has no line to rename.
    QCOMPARE(datLines(dir.path()), QStringList({"b.txt=is a", "a.txt=is b", "c.txt=is c", "same=kept"}));

    // A new name that a line cannot hold is refused and the line stays as it was.
    QStringList errors;
    // "c=d.txt" cannot be held by a line, so the rename fails with one error and the c.txt line
    // stays.
    QVERIFY(!RenameDescription({f + "c.txt"}, {f + "c=d.txt"}, &errors));
    QCOMPARE(errors.size(), 1);
    QVERIFY(datLines(dir.path()).contains("c.txt=is c"));
}

QTEST_APPLESS_MAIN(tst_KVDescriptions)
#include "tst_KVDescriptions.moc"
