/*
 * Checks TKorvabineSetting, which holds the program's settings in public fields. It reads and
 * writes them as a set of files in the folder given to its constructor: a main ini file and six
 * side files for histories, favorites and tabs. LoadFile and UpdateFile take a mask of
 * KVSettingFiles bits, where 0 means every file. Each call gathers its failures in Errors, and a
 * file refused on loading is marked in LoadFailedFiles and not saved over. The tests cover
 * defaults, how keys and font values are read, what a save writes and leaves out, drive paths,
 * function-key texts and the program history.
 */
#include "settings/KVSettingsFile.h"
#include "settings/KorvabineSetting.h"
#include "support/KVTestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Korvabine;

class tst_KorvabineSetting : public QObject
{
    Q_OBJECT
private slots:
    void noFileGivesDefaults();
    void newFileMatchesShippedDefault();
    void boundsOnlyFromAFileThatHoldsThem();
    void readsKeysAnywhereFirstMatchCaseInsensitive();
    void readFont_data();
    void readFont();
    void fontNameWithQuotesRoundTrips();
    void hostileFilesEndWithDefaults_data();
    void hostileFilesEndWithDefaults();
    void oneLineUnicodeFileFallsBackToAscii();
    void asciiFileIsRewrittenAsUnicode();
    void roundTripKeepsEveryField();
    void lineBreaksNeverReachTheFile();
    void emptySlotsWriteNoLineAndReadEmpty();
    void maskSelectsFiles_data();
    void maskSelectsFiles();
    void sideListsRoundTripAndMissingFileKeepsList();
    void failedSaveIsReported();
    void unreadableFileIsReportedAndKeepsFields();
    void refusedFilesAreNotSavedOver();

    void drivePaths();
    void drivePathRootWithEqualsIsNotRemembered();
    void funcKeyTexts_data();
    void funcKeyTexts();
    void exeHistory();
    void updateAddressesAreSettingsEmptyByDefault();

private:
    // Removes any earlier file first, because QFile::copy does not overwrite, then makes the copy
    // writable for the loads that rewrite it.
    static QString copyFixture(const QTemporaryDir &dir, const QString &fixture, const QString &as)
    {
        const QString target = dir.filePath(as);
        QFile::remove(target);
        QFile::copy(QStringLiteral(KV_TEST_DATA "/") + fixture, target);
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // Returns the raw bytes, or an empty array when the file cannot be opened, for checks on the
    // encoding and the exact content.
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList lines(const QString &path)
    {
        QStringList l;
        KVLoadUnicodeLines(path, l);
        return l;
    }
};

void tst_KorvabineSetting::noFileGivesDefaults()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    // The tree window is first given other values, so the checks below show that loading with no
    // file resets them.
    s.treewnd = {1, 2, 3, 4};
    // Mask 0 loads every file. None exists, so all fields take their defaults and the load still
    // succeeds.
    QVERIFY(s.LoadFile(0));
    QCOMPARE(s.left, 10);
    QCOMPARE(s.width, 800);
    QCOMPARE(s.skin, QStringLiteral("black"));
    QVERIFY(s.shortcutkey.isNull()); // the constructor's "Q" is replaced by the missing key
    QCOMPARE(s.treewnd.width, 800);
    QCOMPARE(s.treewnd.height, 600);
    QCOMPARE(s.listfont.name, QStringLiteral("Tahoma"));
    QCOMPARE(s.treefont.size, 8);
    QCOMPARE(s.dateformat, QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(s.sort[1], qint16(1));
    QCOMPARE(s.scrollstep[0], qint16(2));
    QCOMPARE(s.arcformat, qint16(1));
    QCOMPARE(s.defdelbtn, 2);
    QVERIFY(s.dualview && s.autosavesettings && !s.runonce);
    // Loading writes nothing into the folder.
    QVERIFY(QDir(dir.path()).isEmpty());
}

void tst_KorvabineSetting::newFileMatchesShippedDefault()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    // With no file, the load gives the defaults, and UpdateFile then writes them out.
    s.LoadFile(KVSettingFiles::Main);
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    const QByteArray written = bytes(dir.filePath("korvabine.ini"));
    // The file opens with the UTF-16 little-endian mark followed by "[" and "W", the start of its
    // first section, and ends with CR LF.
    QVERIFY(written.startsWith(QByteArray("\xFF\xFE[\0W\0", 6)));
    QVERIFY(written.endsWith(QByteArray("\r\0\n\0", 4)));
    // The shipped file also gives a fresh user folder its function keys; a file without those lines
    // leaves the slots empty, so a new file has none.
    QStringList shipped = lines(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"));
    for (const char *key : {"F5=#CopyTo", "F6=#MoveTo", "F8=#RecycleBin"})
        QVERIFY2(shipped.removeOne(QLatin1String(key)), key);

    // It leaves out the window's bounds, so that a first start fits the window to the screen;
    // a written file always has them.
    const QStringList l = lines(dir.filePath("korvabine.ini"));
    QStringList withoutBounds = l;
    for (const char *key : {"left=10", "top=10", "width=800", "height=600"})
        QVERIFY2(withoutBounds.removeOne(QLatin1String(key)), key);
    // Once the three function keys and the four bounds are taken out, the written file must match
    // the shipped default line for line, in the same order.
    QCOMPARE(withoutBounds, shipped);
    QCOMPARE(l.first(), QStringLiteral("[Window]"));
    QVERIFY(l.contains(QStringLiteral("listfont=\"Tahoma\",8,0")));
    QVERIFY(l.contains(QStringLiteral("shortcutkey=")));
    QVERIFY(l.contains(QStringLiteral("7zprog=")));
    QCOMPARE(l.last(), QStringLiteral("[WorkFolder]"));
}

void tst_KorvabineSetting::boundsOnlyFromAFileThatHoldsThem()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("korvabine.ini");
    TKorvabineSetting none(dir.path());
    QVERIFY(none.LoadFile(KVSettingFiles::Main));
    QVERIFY(!none.hasbounds); // no file
    // The shipped file, copied into a new user folder, holds none: the first start fits the screen.
    QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/data/default/korvabine.ini"), path));
    TKorvabineSetting shipped(dir.path());
    QVERIFY(shipped.LoadFile(KVSettingFiles::Main));
    QVERIFY(!shipped.hasbounds);
    // A file the program wrote holds them all.
    shipped.width = 640;
    QVERIFY(shipped.UpdateFile(KVSettingFiles::Main));
    TKorvabineSetting written(dir.path());
    QVERIFY(written.LoadFile(KVSettingFiles::Main));
    QVERIFY(written.hasbounds);
    QCOMPARE(written.width, 640);
    // One of the four missing is no saved place.
    QStringList l = lines(path);
    // Dropping height alone is enough to make hasbounds false: all four bounds must be present.
    QVERIFY(l.removeOne(QStringLiteral("height=600")));
    QVERIFY(KVSaveUnicodeLines(path, l, nullptr));
    TKorvabineSetting partial(dir.path());
    QVERIFY(partial.LoadFile(KVSettingFiles::Main));
    QVERIFY(!partial.hasbounds);
}

void tst_KorvabineSetting::readsKeysAnywhereFirstMatchCaseInsensitive()
{
    QTemporaryDir dir;
    // The data file spreads keys over sections and letter cases, repeats one key and mixes in
    // older key names. Some fields are set first, to show which reads leave them alone.
    copyFixture(dir, "keys.ini", "korvabine.ini");
    TKorvabineSetting s(dir.path());
    s.foldersort[0] = 9;
    s.dateformat = QStringLiteral("dd.MM.yyyy");
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    QCOMPARE(s.left, 42);              // capital key in another section
    QCOMPARE(s.top, 10);               // blanks around "=" hide the key
    QCOMPARE(s.width, 1024);           // the first of two lines counts
    QVERIFY(s.dualview);               // 2 is true
    // 70000 - 65536 = 4464, the value of its low 16 bits.
    QCOMPARE(s.sort[0], qint16(4464)); // 70000 keeps its low 16 bits
    QCOMPARE(s.sort[1], qint16(-3));
    QCOMPARE(s.foldersort[0], qint16(9)); // written only, never read
    QCOMPARE(s.wndalpha, 255);            // not a number: the default
    QCOMPARE(s.shortcutkey, QChar('K'));
    QCOMPARE(s.skin, QStringLiteral("black"));
    QCOMPARE(s.dateformat, QStringLiteral("dd.MM.yyyy")); // empty keeps the current one
    QCOMPARE(s.timeformat, QStringLiteral("hh:mm:ss"));
    QCOMPARE(s.listfont.name, QStringLiteral("Tahoma")); // four fields: unchanged
    QCOMPARE(s.treefont.name, QStringLiteral("Segoe UI"));
    QCOMPARE(s.treefont.size, 9);
    QCOMPARE(s.treefont.style, quint8(TKVFontSetting::fsBold));
    QCOMPARE(s.lastpath[0], QStringLiteral("/home/a=b/c"));
    QCOMPARE(s.path_documents, QStringLiteral("/data/docs")); // legacy keys win
    QCOMPARE(s.path_pictures, QStringLiteral("/data/pics"));
    QCOMPARE(s.path_downloads, QString());
    QCOMPARE(s.funckeys[0], QStringLiteral("#copyto"));
    QCOMPARE(s.funckeys[17], QStringLiteral("[Edit]vim"));
    QCOMPARE(s.WF[2], QStringLiteral("/srv"));

    // After saving, the values appear in the current form: the boolean as 1, foldersort under a
    // name numbered from 1, and the documents folder under path_documents, with no older key left.
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    const QStringList l = lines(dir.filePath("korvabine.ini"));
    QVERIFY(l.contains(QStringLiteral("dualview=1")));
    QVERIFY(l.contains(QStringLiteral("foldersort1=9")));
    QVERIFY(l.contains(QStringLiteral("shortcutkey=K")));
    QVERIFY(l.contains(QStringLiteral("path_documents=/data/docs")));
    QVERIFY(!l.join('\n').contains(QStringLiteral("mydocuments")));
}

void tst_KorvabineSetting::readFont_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("style");
    // ReadFont takes a name, a size and a style separated by commas; a quoted name may hold blanks
    // and doubled quotes. The font starts as Old, 7, 2, so an unchanged result means the whole
    // value was refused.
    QTest::newRow("quoted") << "\"Segoe UI\",9,1"
                            << "Segoe UI" << 9 << 1;
    // In an unquoted name a blank splits the field, so the value is refused and nothing changes.
    QTest::newRow("blank splits unquoted name") << "Segoe UI,9,1"
                                                << "Old" << 7 << 2;
    // A size that is not a number becomes 8, while the name and the style are still taken.
    QTest::newRow("size not a number") << "Arial,big,3"
                                       << "Arial" << 8 << 3;
    // 257 = 256 + 1, so only its low byte, 1, is kept.
    QTest::newRow("style keeps low byte") << "Arial,10,257"
                                          << "Arial" << 10 << 1;
    QTest::newRow("two fields") << "Arial,10"
                                << "Old" << 7 << 2;
    QTest::newRow("doubled quote") << "\"A \"\"B\"\"\",10,0"
                                   << "A \"B\"" << 10 << 0;
    // The empty field after the last comma reads as style 0.
    QTest::newRow("trailing comma adds field") << "Arial,10,"
                                               << "Arial" << 10 << 0;
    QTest::newRow("empty") << ""
                           << "Old" << 7 << 2;
    // Damaged values end and keep the default.
    QTest::newRow("zero outside quotes")
        << QString("\"Arial\"" + QString(QChar(0)) + ",9,0") << "Old" << 7 << 2;
    QTest::newRow("zero alone") << QString(QChar(0)) << "Old" << 7 << 2;
    QTest::newRow("zero in an unquoted name")
        << QString("Ari" + QString(QChar(0)) + "al,9,0") << "Old" << 7 << 2;
    QTest::newRow("unbalanced quote") << "\"Arial,9,0"
                                      << "Old" << 7 << 2;
    // A quote that does not start the name is an ordinary character of it.
    QTest::newRow("closing quote only") << "Arial\",9,0"
                                        << "Arial\"" << 9 << 0;
    QTest::newRow("a million commas") << QString(1 << 20, u',') << "Old" << 7 << 2;
    QTest::newRow("a million blanks") << QString(1 << 20, u' ') << "Old" << 7 << 2;
    // A size too large for an integer becomes 8, the same as a size that is not a number.
    QTest::newRow("huge size") << "Arial,99999999999999999999,0"
                               << "Arial" << 8 << 0;
}

void tst_KorvabineSetting::readFont()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(int, style);
    TKVFontSetting f;
    f.name = QStringLiteral("Old");
    f.size = 7;
    f.style = 2;
    ReadFont(text, f);
    QCOMPARE(f.name, name);
    QCOMPARE(f.size, size);
    QCOMPARE(int(f.style), style);
}

void tst_KorvabineSetting::hostileFilesEndWithDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    const QChar zero(0);
    auto utf16 = [](const QString &Text) { return KVUtf16File(Text); };
    // Each file sets width to 900 before the damage. Width then shows that the readable part was
    // kept, and left and the fonts show defaults where nothing usable was read.
    QTest::newRow("zero in the font line")
        << utf16("[Window]\r\nwidth=900\r\nlistfont=\"A\"" + QString(zero) + ",9,0\r\n");
    QTest::newRow("zeros everywhere")
        << utf16("[Window]\r\nwidth=900" + QString(4096, zero) + "\r\nlistfont=" + QString(zero) + "\r\n");
    QTest::newRow("unbalanced quotes")
        << utf16("[Window]\r\nwidth=900\r\ntreefont=\"\"\"\r\nlistfont=\"\r\n");
    QTest::newRow("lone surrogates") << utf16("[Window]\r\nwidth=900\r\nlistfont=" + QString(QChar(0xD800)) +
                                              ",\r\n");
    QTest::newRow("odd byte count") << utf16("[Window]\r\nwidth=900\r\ntop=5\r\n").append('\x01');
    QTest::newRow("huge font line") << utf16("[Window]\r\nwidth=900\r\nlistfont=" + QString(1 << 20, u',') +
                                             "\r\n");
    // A million nines fit no integer, so left keeps its default of 10.
    QTest::newRow("huge digit run") << utf16("[Window]\r\nwidth=900\r\nleft=" + QString(1 << 20, u'9') +
                                             "\r\n");
}

// Whatever the file holds, loading ends, keeps what it can read and gives defaults elsewhere.
void tst_KorvabineSetting::hostileFilesEndWithDefaults()
{
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("korvabine.ini"), file));
    TKorvabineSetting s(dir.path());
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    QCOMPARE(s.width, 900);
    QCOMPARE(s.left, 10);
    QCOMPARE(s.listfont.name, QStringLiteral("Tahoma"));
    QCOMPARE(s.listfont.size, 8);
    QCOMPARE(s.treefont.name, QStringLiteral("Tahoma"));
}

void tst_KorvabineSetting::fontNameWithQuotesRoundTrips()
{
    TKVFontSetting f, g;
    f.name = QStringLiteral("My \"Font\"");
    f.size = 11;
    f.style = 6;
    // WriteFont gives a key=value line and KVValueOf takes the part after the key. ReadFont must
    // then restore the name with its quotes and its blank.
    const QString line = WriteFont(QStringLiteral("listfont"), f);
    ReadFont(KVValueOf(line), g);
    QCOMPARE(g.name, f.name);
    QCOMPARE(g.size, 11);
    QCOMPARE(g.style, quint8(6));
}

void tst_KorvabineSetting::oneLineUnicodeFileFallsBackToAscii()
{
    QTemporaryDir dir;
    copyFixture(dir, "oneline.ini", "korvabine.ini");
    TKorvabineSetting s(dir.path());
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    QCOMPARE(s.left, 10);
}

void tst_KorvabineSetting::asciiFileIsRewrittenAsUnicode()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, "ascii.ini", "korvabine.ini");
    TKorvabineSetting s(dir.path());
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    QCOMPARE(s.left, 33);
    QCOMPARE(s.skin, QStringLiteral("blue"));
    QCOMPARE(s.texteditor, QStringLiteral("/opt/?dit"));
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    // Saving turns the ASCII file into UTF-16 with a byte-order mark, and a second load reads the
    // same values.
    QVERIFY(bytes(path).startsWith("\xFF\xFE"));
    TKorvabineSetting t(dir.path());
    QVERIFY(t.LoadFile(KVSettingFiles::Main));
    QCOMPARE(t.left, 33);
    QCOMPARE(t.texteditor, QStringLiteral("/opt/?dit"));
}

void tst_KorvabineSetting::roundTripKeepsEveryField()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    s.left = -5;
    s.maximized = 1;
    s.dualview = false;
    s.lastfocus = 1;
    s.skin = QStringLiteral("süß");
    s.treewnd = {1, 2, 3, 4};
    s.tfileinroot = true;
    s.listfont = {QStringLiteral("DejaVu Sans"), 12, 5};
    // A shortcut key outside ASCII, and text in other scripts in the skin and the start path,
    // check that the UTF-16 file keeps them.
    s.shortcutkey = QChar(0x00E9);
    s.sort = {3, 6};
    s.sortdesc = {true, false};
    s.foldersortdesc = {false, true};
    s.viewstyle[1] = 3;
    s.startpath[1] = QStringLiteral("/home/u/Ελληνικά");
    s.usestartpath[1] = true;
    s.sevenzprog = QStringLiteral("/usr/bin/7z");
    s.arccomplevel = 9;
    s.path_downloads = QStringLiteral("/dl");
    s.lang = 1042;
    s.funckeys[6] = QStringLiteral("[Top]htop -d 5");
    s.WF[4] = QStringLiteral("/five");
    // A value holding "=" is read back whole, so a line is split only at its first "=".
    s.copyhandler = QStringLiteral("x=y");
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    const QByteArray first = bytes(dir.filePath("korvabine.ini"));

    TKorvabineSetting t(dir.path());
    QVERIFY(t.LoadFile(KVSettingFiles::Main));
    QCOMPARE(t.left, -5);
    QCOMPARE(t.skin, s.skin);
    QCOMPARE(t.treewnd.height, 4);
    QCOMPARE(t.listfont.name, s.listfont.name);
    QCOMPARE(t.listfont.style, quint8(5));
    QCOMPARE(t.shortcutkey, s.shortcutkey);
    QCOMPARE(t.sort[1], qint16(6));
    QCOMPARE(t.foldersortdesc[1], false); // written, not read
    QCOMPARE(t.startpath[1], s.startpath[1]);
    QCOMPARE(t.sevenzprog, s.sevenzprog);
    QCOMPARE(t.arccomplevel, qint16(9));
    QCOMPARE(t.funckeys[6], s.funckeys[6]);
    QCOMPARE(t.WF[4], s.WF[4]);
    QCOMPARE(t.copyhandler, s.copyhandler);
    // foldersortdesc is written but not read back, so it is copied over before the second save.
    // The two files must then be the same byte for byte.
    t.foldersortdesc = s.foldersortdesc;
    QVERIFY(t.UpdateFile(KVSettingFiles::Main));
    QCOMPARE(bytes(dir.filePath("korvabine.ini")), first);
}

void tst_KorvabineSetting::lineBreaksNeverReachTheFile()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    // Each value holds a CR or an LF that would start a new line in the file; one is shaped like
    // another key and one like a section.
    s.lastpath[0] = QStringLiteral("/tmp/evil\nleft=999");
    s.WF[0] = QStringLiteral("/a\r[Window]");
    s.funckeys[0] = QStringLiteral("rm\n-rf");
    s.listfont.name = QStringLiteral("x\ny");
    s.shortcutkey = QLatin1Char('\n');
    s.cmdhistory = {QStringLiteral("ls"), QStringLiteral("echo\nx"), QStringLiteral("pwd")};
    s.drivehistory = {QStringLiteral("/=/a\nb"), QStringLiteral("/media=/media/x")};
    QVERIFY(s.UpdateFile(KVSettingFiles::Main | KVSettingFiles::CmdHistory | KVSettingFiles::DriveHistory));

    const QStringList l = lines(dir.filePath("korvabine.ini"));
    // The path line is written with an empty value.
    QVERIFY(l.contains(QStringLiteral("lastpath1=")));
    QVERIFY(!l.contains(QStringLiteral("left=999")));
    QCOMPARE(l.count(QStringLiteral("[Window]")), 1);
    // The lines for WF, the function key and the font are left out entirely when they hold a line
    // break. WF[0] would be WF1 and funckeys[0] would be F2.
    QVERIFY(KVIndexOfName(l, QStringLiteral("WF1"), Qt::CaseInsensitive) < 0);
    QVERIFY(KVIndexOfName(l, QStringLiteral("F2"), Qt::CaseInsensitive) < 0);
    QVERIFY(KVIndexOfName(l, QStringLiteral("listfont"), Qt::CaseInsensitive) < 0);
    QVERIFY(l.contains(QStringLiteral("shortcutkey=")));
    // In the side files only the entries with a break are dropped, and the others keep their
    // order.
    QCOMPARE(lines(dir.filePath("history_cmd.save")), QStringList({"ls", "pwd"}));
    QCOMPARE(lines(dir.filePath("history_drive.save")), QStringList({"/media=/media/x"}));

    TKorvabineSetting t(dir.path());
    // Read back, left keeps its default and the font keeps its default name.
    QVERIFY(t.LoadFile(KVSettingFiles::Main));
    QCOMPARE(t.left, 10);
    QCOMPARE(t.listfont.name, QStringLiteral("Tahoma"));
}

void tst_KorvabineSetting::emptySlotsWriteNoLineAndReadEmpty()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    s.funckeys[3] = QStringLiteral("#Refresh");
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    const QStringList l = lines(dir.filePath("korvabine.ini"));
    // Empty slots write no line. funckeys[3] appears as F5, the slot index plus 2, and the next
    // section follows right after it.
    const qsizetype fk = l.indexOf(QStringLiteral("[FuncKey]"));
    QCOMPARE(l.mid(fk), QStringList({"[FuncKey]", "F5=#Refresh", "[WorkFolder]"}));

    TKorvabineSetting t(dir.path());
    t.funckeys[0] = QStringLiteral("stale");
    t.WF[1] = QStringLiteral("/stale");
    // Loading clears the slots the file has no line for, including the ones set before.
    QVERIFY(t.LoadFile(KVSettingFiles::Main));
    QCOMPARE(t.funckeys[0], QString());
    QCOMPARE(t.funckeys[3], QStringLiteral("#Refresh"));
    QCOMPARE(t.WF[1], QString());
}

void tst_KorvabineSetting::maskSelectsFiles_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QStringList>("files");
    const QStringList side = {"favorits.save",      "history_cmd.save", "history_dest.save",
                              "history_drive.save", "history_exe.save", "tabs.save"};
    // Mask 0 selects every file. 0x7E is the six bits 0x02 to 0x40, which is every file but the
    // main one at 0x01.
    QTest::newRow("all") << 0 << (QStringList{"korvabine.ini"} + side);
    QTest::newRow("all but main") << 0x7E << side;
    QTest::newRow("main only") << 1 << QStringList{"korvabine.ini"};
    QTest::newRow("destinations") << 0x10 << QStringList{"history_dest.save"};
    // 0x120 is 0x100 plus 0x20. Only tabs.save is written, so 0x20 selects that file and 0x100
    // matches none.
    QTest::newRow("unknown bits ignored") << 0x120 << QStringList{"tabs.save"};
}

void tst_KorvabineSetting::maskSelectsFiles()
{
    QFETCH(int, mask);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    QVERIFY(s.UpdateFile(mask));
    QStringList found = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    files.sort();
    QCOMPARE(found, files);
}

void tst_KorvabineSetting::sideListsRoundTripAndMissingFileKeepsList()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    // The empty command in the middle must survive the round trip.
    s.cmdhistory = {QStringLiteral("make -j4"), QString(), QStringLiteral("ls -la")};
    s.drivehistory = {QStringLiteral("/=/home/u")};
    s.favorites->Add(-1, QStringLiteral("Home"), QStringLiteral("/home/u"));
    s.tabsetting->Add(1, QStringLiteral("u\t/home/u"));
    QVERIFY(s.UpdateFile(0x7E));
    // In bytes: a 2-byte mark, the 9 characters of "/=/home/u" at 2 bytes each, and 4 for CR LF,
    // which makes 24.
    QCOMPARE(bytes(dir.filePath("history_drive.save")),
             QByteArray("\xFF\xFE/\0=\0/\0h\0o\0m\0e\0/\0u\0\r\0\n\0", 24));

    TKorvabineSetting t(dir.path());
    t.exehistory = {QStringLiteral("kept=/bin/sh")};
    // With its file removed, the program history keeps what was in memory, while the other side
    // files are read over their fields.
    QFile::remove(dir.filePath("history_exe.save"));
    QVERIFY(t.LoadFile(0));
    QCOMPARE(t.cmdhistory, s.cmdhistory);
    QCOMPARE(t.drivehistory, s.drivehistory);
    QCOMPARE(t.favorites->GetItems(0).Path, QStringLiteral("/home/u"));
    QCOMPARE(t.tabsetting->GetTabs(1), QStringList({"u\t/home/u"}));
    QCOMPARE(t.exehistory, QStringList({"kept=/bin/sh"}));
}

void tst_KorvabineSetting::failedSaveIsReported()
{
    QTemporaryDir dir;
    // The folder does not exist, so each of the seven files fails to save.
    TKorvabineSetting s(dir.filePath("missing"));
    QVERIFY(!s.UpdateFile(0));
    // Every file is tried; one failure does not hide the others.
    QCOMPARE(s.Errors().size(), 7);
    QVERIFY(s.Errors().first().contains(QStringLiteral("korvabine.ini")));
    QVERIFY(s.Errors().last().contains(QStringLiteral("tabs.save")));
    // Errors holds only the last call's failures: a second call reports 7 again, not 14.
    QVERIFY(s.UpdateFile(0) == false && s.Errors().size() == 7);
}

void tst_KorvabineSetting::unreadableFileIsReportedAndKeepsFields()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("korvabine.ini")); // exists but cannot be read as a file
    QVERIFY(QDir(dir.path()).mkdir("history_cmd.save"));
    TKorvabineSetting s(dir.path());
    s.left = 77;
    s.cmdhistory = {QStringLiteral("kept")};
    // Both reads fail and are reported, and the fields they would have filled keep their values.
    QVERIFY(!s.LoadFile(KVSettingFiles::Main | KVSettingFiles::CmdHistory));
    QCOMPARE(s.Errors().size(), 2);
    QCOMPARE(s.left, 77);
    QCOMPARE(s.cmdhistory, QStringList({"kept"}));
}

void tst_KorvabineSetting::refusedFilesAreNotSavedOver()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("korvabine.ini");
    const QString history = dir.filePath("history_cmd.save");
    // Another program's text holds none of our keys; a pipe cannot be read as a file.
    const QByteArray other = KVUtf16File("[Desktop Entry]\r\nName=Other\r\nExec=other %U\r\n");
    QVERIFY(KVWriteTestFile(ini, other));
    QCOMPARE(::mkfifo(QFile::encodeName(history).constData(), 0600), 0);
    TKorvabineSetting s(dir.path());
    QVERIFY(!s.LoadFile(0));
    // The main file holds none of the known keys and is refused, as is the pipe. Both bits appear
    // in LoadFailedFiles, and the load goes on with the rest.
    QCOMPARE(s.LoadFailedFiles(), KVSettingFiles::Main | KVSettingFiles::CmdHistory);
    QVERIFY2(s.Errors().join('\n').contains("korvabine.ini: no setting"), qPrintable(s.Errors().join('\n')));
    QCOMPARE(s.width, 800); // the run goes on with the defaults

    s.width = 901;
    // Saving every file succeeds, yet both refused files stay as they were while the others are
    // written.
    QVERIFY(s.UpdateFile(0));
    QCOMPARE(bytes(ini), other);
    QVERIFY(QFileInfo::exists(history) && !QFileInfo(history).isFile());
    QVERIFY(QFileInfo::exists(dir.filePath("history_drive.save"))); // the others are written

    // Once the file reads again it is saved again.
    QVERIFY(QFile::remove(ini));
    // A new load of the main file, now missing, clears its refusal, so the next save writes it.
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    s.width = 902;
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    QVERIFY(lines(ini).contains("width=902"));
}

void tst_KorvabineSetting::drivePaths()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    // RootOfPath is replaced by a fixed lookup, so the drive roots do not depend on the machine.
    s.RootOfPath = [](const QString &p) {
        for (const char *m : {"/media/usb", "/home"})
            if (p.startsWith(QLatin1String(m))) return QString::fromLatin1(m);
        return QStringLiteral("/");
    };
    // With no history, GetDrivePath returns the root itself, without a trailing separator.
    QCOMPARE(s.GetDrivePath("/media/usb"), QStringLiteral("/media/usb"));
    QCOMPARE(s.GetDrivePath("/media/usb/"), QStringLiteral("/media/usb"));
    QCOMPARE(s.GetDrivePath("/"), QStringLiteral("/"));

    // SetDrivePath stores root=path with one entry per root, newest first. The second visit to
    // /media/usb replaces the first entry and moves it to the front.
    s.SetDrivePath("/media/usb/photos");
    s.SetDrivePath("/home/u");
    s.SetDrivePath("/media/usb/music");
    QCOMPARE(s.drivehistory, QStringList({"/media/usb=/media/usb/music", "/home=/home/u"}));
    QCOMPARE(s.GetDrivePath("/media/usb/"), QStringLiteral("/media/usb/music"));
    // Roots are compared with case, so the upper-case root finds no entry and comes back as given.
    QCOMPARE(s.GetDrivePath("/MEDIA/USB"), QStringLiteral("/MEDIA/USB")); // paths keep their case
    // A path holding "=" under the root "/" still reads back whole, because only the first "="
    // splits an entry.
    s.SetDrivePath("/etc/x=y");
    QCOMPARE(s.GetDrivePath("/"), QStringLiteral("/etc/x=y"));
    // ClearDrivePath empties the history, so every root maps to itself again.
    s.ClearDrivePath();
    QCOMPARE(s.GetDrivePath("/home"), QStringLiteral("/home"));
}

void tst_KorvabineSetting::drivePathRootWithEqualsIsNotRemembered()
{
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    // A root holding "=" would split wrongly when read back, so SetDrivePath keeps no entry for
    // it.
    s.RootOfPath = [](const QString &) { return QStringLiteral("/mnt/a=b"); };
    s.SetDrivePath("/mnt/a=b/x");
    s.SetDrivePath("/mnt/a=b/y");
    QVERIFY(s.drivehistory.isEmpty());
    QCOMPARE(s.GetDrivePath("/mnt/a=b"), QStringLiteral("/mnt/a=b"));

    // The platform's own resolver finds the mount point of a real folder.
    TKorvabineSetting real(QStringLiteral("/nonexistent"));
    QTemporaryDir dir;
    // Without a replacement RootOfPath the platform's resolver is used, and the temporary folder's
    // root must lead back to that folder.
    real.SetDrivePath(dir.path());
    QCOMPARE(real.drivehistory.size(), 1);
    QCOMPARE(real.GetDrivePath(KVNameOf(real.drivehistory.first())), dir.path());
}

void tst_KorvabineSetting::funcKeyTexts_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("command");
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // A caption in brackets is shown as it is, and the rest, with its leading blank, is the
    // command.
    QTest::newRow("caption and command") << "[Editor] /usr/bin/vim -p"
                                         << "Editor"
                                         << " /usr/bin/vim -p";
    // Without a closing bracket, all the text after "[" is the caption and there is no command.
    QTest::newRow("no closing bracket") << "[Editor vim"
                                        << "Editor vim"
                                        << "";
    QTest::newRow("empty caption") << "[]#Refresh"
                                   << "]#Refresh"
                                   << "#Refresh";
    // A built-in command starting with "#" is matched regardless of case and shown in its own
    // spelling.
    QTest::newRow("command in other case") << "#copytoright"
                                           << "CopyToRight"
                                           << "#copytoright";
    // An unknown "#" command is shown without its "#".
    QTest::newRow("unknown command") << "#Frobnicate"
                                     << "Frobnicate"
                                     << "#Frobnicate";
    // A program is shown by its file name without the extension; the quotes keep a path with
    // blanks together.
    QTest::newRow("quoted program") << "\"/opt/My Tools/run.sh\" -x \"a b\""
                                    << "run"
                                    << "\"/opt/My Tools/run.sh\" -x \"a b\"";
    QTest::newRow("bare program") << "/usr/bin/htop -d 5"
                                  << "htop"
                                  << "/usr/bin/htop -d 5";
    // A name that starts with a dot is kept whole rather than read as an extension.
    QTest::newRow("hidden name keeps its dot") << "~/.local/bin/.tool"
                                               << ".tool"
                                               << "~/.local/bin/.tool";
    // Only "/" separates folders here, so the backslash stays part of the name.
    QTest::newRow("backslash is a name character") << "a\\b.exe"
                                                   << "a\\b"
                                                   << "a\\b.exe";
}

void tst_KorvabineSetting::funcKeyTexts()
{
    QFETCH(QString, slot);
    QFETCH(QString, caption);
    QFETCH(QString, command);
    TKorvabineSetting s(QStringLiteral("/nonexistent"));
    s.funckeys[17] = slot;
    QCOMPARE(s.GetFuncKeyDisplayName(17), caption);
    QCOMPARE(s.GetFuncKeyCommand(17), command);
}

void tst_KorvabineSetting::exeHistory()
{
    QTemporaryDir dir;
    const QString a = dir.filePath("alpha.sh"), b = dir.filePath("beta"), gone = dir.filePath("gone.bin");
    for (const QString &p : {a, b, gone}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TKorvabineSetting s(dir.path());
    // AddExeHistory stores name=path, where the name is the file name without its extension.
    s.AddExeHistory(a);
    s.AddExeHistory(b);
    s.AddExeHistory(gone);
    QCOMPARE(s.exehistory, QStringList({"alpha=" + a, "beta=" + b, "gone=" + gone}));
    // Adding a known program again moves it to the front instead of adding a second entry.
    s.AddExeHistory(b);
    QCOMPARE(s.exehistory.first(), "beta=" + b);
    QCOMPARE(s.exehistory.size(), 3);
    s.AddExeHistory(b.toUpper()); // another file, not the same program
    QCOMPARE(s.exehistory.size(), 4);

    // When saving, entries whose file no longer exists are dropped from memory as well as from the
    // file. What remains, beta before alpha, is both the list and the file.
    QFile::remove(gone);
    QVERIFY(s.UpdateFile(KVSettingFiles::ExeHistory));
    QCOMPARE(s.exehistory, QStringList({"beta=" + b, "alpha=" + a}));
    QCOMPARE(lines(dir.filePath("history_exe.save")), s.exehistory);
}

void tst_KorvabineSetting::updateAddressesAreSettingsEmptyByDefault()
{
    QTemporaryDir dir;
    TKorvabineSetting s(dir.path());
    QVERIFY(s.LoadFile(KVSettingFiles::Main));
    // Both addresses are ordinary settings and stay empty unless set.
    QVERIFY(s.updateurl.isEmpty() && s.homepage.isEmpty());
    s.updateurl = QStringLiteral("https://updates.example/update/korvabine.update?x=1");
    s.homepage = QStringLiteral("https://example/");
    QVERIFY(s.UpdateFile(KVSettingFiles::Main));
    const QStringList l = lines(dir.filePath("korvabine.ini"));
    // Beside the other operation keys, after the last of them.
    const qsizetype at = l.indexOf(QStringLiteral("autosavesettings=1"));
    QVERIFY(at > 0);
    QCOMPARE(l.mid(at + 1, 2), QStringList({"updateurl=" + s.updateurl, "homepage=" + s.homepage}));
    TKorvabineSetting t(dir.path());
    QVERIFY(t.LoadFile(KVSettingFiles::Main));
    QCOMPARE(t.updateurl, s.updateurl);
    QCOMPARE(t.homepage, s.homepage);
}

QTEST_GUILESS_MAIN(tst_KorvabineSetting)
#include "tst_KorvabineSetting.moc"
