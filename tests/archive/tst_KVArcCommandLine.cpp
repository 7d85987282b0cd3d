// Outside archivers' argument lists and list files.

#include "archive/KVArcCommandLine.h"

#include <QTest>

using namespace KVArcCmd;

// Checks the add command lines for RAR, 7z, ARJ and ALZ, the list files those tools read, the
// names each tool cannot take, and the extraction commands.
class tst_KVArcCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void addCommands_data();
    void addCommands();
    void listFiles();
    void nameProblems_data();
    void nameProblems();
    void readingTools();
};

// Each row gives a format, option bits, a password and a level from 0 to 2, with the exact
// arguments expected. addCommands supplies the archive /o/x.<ext>, the files /c/a.txt and
// /c/b.txt, volume size 1474560 and list file /s/l.
void tst_KVArcCommandLine::addCommands_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("arguments");
    const int vol = 1474560;
    Q_UNUSED(vol);
    // RAR takes the password and "-r" on the command line and names its list file after "@". Level
    // 1 is "-m3" here, and level 0 is "-m5" in the next row.
    QTest::newRow("rar add") << int(ofRAR) << int(KVArcCmd::aoIncludeSubfolders) << QByteArray("pw") << 1
                             << QStringList{"a",   "-ol",   "-r",       "-v1474", "-ppw",
                                            "-m3", "-scul", "/o/x.rar", "@/s/l"};
    // Move selects the "m" command, and the freshen bit adds no argument of its own.
    QTest::newRow("rar move best") << int(ofRAR) << int(KVArcCmd::aoMove | KVArcCmd::aoFreshen)
                                   << QByteArray() << 0
                                   << QStringList{"m", "-ol", "-v1474", "-m5", "-scul", "/o/x.rar", "@/s/l"};
    // For 7z, level 2 gives "-mx0" and level 1 gives "-mx5"; 7z also reads its list file after
    // "@".
    QTest::newRow("7z move") << int(of7z) << int(KVArcCmd::aoMove) << QByteArray() << 2
                             << QStringList{"u",    "-y",        "-spd",    "-v1474k",
                                            "-mx0", "-sccUTF-8", "/o/x.7z", "@/s/l"};
    // "-r" would add a chosen file's namesakes from every folder below; folders come whole anyway.
    QTest::newRow("7z with subfolders")
        << int(of7z) << int(KVArcCmd::aoIncludeSubfolders) << QByteArray() << 1
        << QStringList{"u", "-y", "-spd", "-v1474k", "-mx5", "-sccUTF-8", "/o/x.7z", "@/s/l"};
    // ARJ drops the password, names its list file after "!", and writes the volume size in plain
    // bytes.
    QTest::newRow("arj never password")
        << int(ofARJ) << int(KVArcCmd::aoUpdate | KVArcCmd::aoIncludeSubfolders) << QByteArray("pw") << 0
        << QStringList{"u", "-y", "-a1", "-v1474560", "-m1", "/o/x.arj", "!/s/l"};
    // Freshen selects ARJ's "f" command; level 2 is "-m0" and level 0 is "-m1".
    QTest::newRow("arj fastest") << int(ofARJ) << int(KVArcCmd::aoFreshen) << QByteArray() << 2
                                 << QStringList{"f", "-y", "-a1", "-v1474560", "-m0", "/o/x.arj", "!/s/l"};
    // ALZ gets the names on the command line, each one quoted and all joined by commas, instead of
    // a list file.
    QTest::newRow("alz flat") << int(ofALZ) << 0 << QByteArray("pw") << 1
                              << QStringList{"-a",      "-xr", "-v1474kb",
                                             "-ppw",    "-m1", "\"/c/a.txt\",\"/c/b.txt\"",
                                             "/o/x.alz"};
    QTest::newRow("alz move") << int(ofALZ) << int(KVArcCmd::aoMove | KVArcCmd::aoIncludeSubfolders)
                              << QByteArray() << 2
                              << QStringList{"-d", "-v1474kb", "-m4", "\"/c/a.txt\",\"/c/b.txt\"",
                                             "/o/x.alz"};
}

void tst_KVArcCommandLine::addCommands()
{
    QFETCH(int, format);
    QFETCH(int, options);
    QFETCH(QByteArray, password);
    QFETCH(int, level);
    QFETCH(QStringList, arguments);
    TKVAddRequest r;
    r.Program = QStringLiteral("/usr/bin/tool");
    // Indexes the list by the format's enum value, so its positions must line up with ofRAR,
    // ofALZ, ofARJ and of7z. These rows never pick the two empty leading entries.
    r.Archive = QStringLiteral("/o/x.") + QStringList{"", "", "rar", "alz", "arj", "7z"}[format];
    r.Files = QStringList{"/c/a.txt", "/c/b.txt"};
    r.Options = options;
    r.Password = password;
    r.Level = level;
    r.VolumeSize = 1474560;
    r.ListFile = QStringLiteral("/s/l");
    TKVToolCommand c;
    switch (format) {
    case ofRAR:
        c = RarAddCommand(r);
        break;
    case of7z:
        c = SevenZipAddCommand(r);
        break;
    case ofARJ:
        c = ArjAddCommand(r);
        break;
    // Every other format in the rows is ALZ.
    default:
        c = AlzAddCommand(r);
        break;
    }
    QCOMPARE(c.Program, r.Program);
    QCOMPARE(c.Arguments, arguments);
}

void tst_KVArcCommandLine::listFiles()
{
    const QStringList files{QStringLiteral("/a/-b.txt"), QStringLiteral("/a/ü")};
    // The Linux archivers end names at LF; a CR would be part of the name.
    QCOMPARE(SevenZipListFile(files), QByteArray("\xEF\xBB\xBF/a/-b.txt\n/a/\xC3\xBC\n"));
    // The byte count is passed because the expected bytes contain NULs, where the plain const
    // char* constructor would stop.
    QCOMPARE(RarListFile({QStringLiteral("/é")}), QByteArray("\xFF\xFE/\x00\xE9\x00\n\x00", 8));
    // ARJ names keep their own bytes, UTF-8 or not.
    QCOMPARE(
        ArjListFile({QStringLiteral("-b.txt"), QStringLiteral("d/ü"), KVDecodeName(QByteArray("caf\xe9"))}),
        QByteArray("-b.txt\nd/\xC3\xBC\ncaf\xe9\n"));
    // RAR takes its password as an argument and 7z does not; readingTools shows 7z receiving its
    // password on standard input instead.
    QVERIFY(PasswordOnCommandLine(ofRAR));
    QVERIFY(!PasswordOnCommandLine(of7z));
}

void tst_KVArcCommandLine::nameProblems_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("problem");
    // A line break inside a name would turn it into two names in a list file, the second one here
    // being a different file.
    const QString feed = QStringLiteral("/h/notes.txt\n/h/.ssh/id_rsa");
    const QString raw = KVDecodeName(QByteArray("/h/a\xe9"
                                                "b"));
    // clang-format off
    QTest::newRow("rar line feed")    << int(ofRAR) << feed << int(npLineBreak);
    QTest::newRow("7z line feed")     << int(of7z)  << feed << int(npLineBreak);
    QTest::newRow("arj line feed")    << int(ofARJ) << feed << int(npLineBreak);
    QTest::newRow("alz line feed")    << int(ofALZ) << feed << int(npLineBreak);
    QTest::newRow("7z carriage ret.") << int(of7z)  << QStringLiteral("/h/a\rb") << int(npLineBreak);
    // ALZ quotes names and joins them with commas, so a quote inside a name would end it and begin
    // another.
    QTest::newRow("alz quote")        << int(ofALZ) << QStringLiteral("/h/a\",\"/etc/passwd") << int(npQuote);
    // RAR reads names from a list file, where a quote is an ordinary character.
    QTest::newRow("rar quote fine")   << int(ofRAR) << QStringLiteral("/h/a\"b") << int(npNone);
    QTest::newRow("rar wildcard")     << int(ofRAR) << QStringLiteral("/h/*") << int(npWildcard);
    QTest::newRow("arj wildcard")     << int(ofARJ) << QStringLiteral("a?b") << int(npWildcard);
    // 7z is expected to take * in a name as it stands, unlike RAR and ARJ.
    QTest::newRow("7z wildcard kept") << int(of7z)  << QStringLiteral("/h/a*b") << int(npNone);
    QTest::newRow("rar raw bytes")    << int(ofRAR) << raw << int(npRawBytes);
    QTest::newRow("7z raw bytes")     << int(of7z)  << raw << int(npRawBytes);
    QTest::newRow("alz raw bytes")    << int(ofALZ) << raw << int(npRawBytes);
    // ARJ's list file keeps raw bytes, as listFiles checks, so ARJ is the only format here that
    // accepts such names.
    QTest::newRow("arj raw bytes")    << int(ofARJ) << raw << int(npNone);
    QTest::newRow("plain")            << int(ofRAR) << QStringLiteral("/h/ünïcode -x.txt") << int(npNone);
    // clang-format on
}

void tst_KVArcCommandLine::nameProblems()
{
    QFETCH(int, format);
    QFETCH(QString, path);
    QFETCH(int, problem);
    QCOMPARE(int(NameProblem(format, path)), problem);
}

void tst_KVArcCommandLine::readingTools()
{
    const TKVToolCommand seven = ToolExtractCommand(KVArk::ab7z, "7z", "/a/x.7z", "/s/d", "pässword");
    // The archive name follows "--", so a name starting with '-' is not read as a switch, and the
    // output folder is attached directly to "-o".
    QCOMPARE(seven.Arguments, QStringList({"x", "-y", "-bd", "-sccUTF-8", "-o/s/d", "--", "/a/x.7z"}));
    // The password reaches 7z on standard input, ended by a line feed, and not in the arguments.
    QCOMPARE(seven.Input, QByteArray("pässword\n"));
    const TKVToolCommand arj = ToolExtractCommand(KVArk::abArj, "arj", "/a/x.arj", "/s/d", QByteArray());
    // ARJ gets no password here and takes the destination with a trailing slash.
    QCOMPARE(arj.Arguments, QStringList({"x", "-y", "/a/x.arj", "/s/d/"}));
    const TKVToolCommand alz = ToolExtractCommand(KVArk::abUnalz, "unalz", "/a/x.alz", "/s/d", "pw");
    // unalz takes its password as an argument after "-pwd".
    QCOMPARE(alz.Arguments, QStringList({"-utf8", "-pwd", "pw", "-d", "/s/d", "/a/x.alz"}));
}

QTEST_GUILESS_MAIN(tst_KVArcCommandLine)
#include "tst_KVArcCommandLine.moc"
