// The rules of the split and join dialogs and commands: sizes, the pieces a selection stands for,
// proposed names and target paths, preconditions, progress and what a run tells the user.

#include "support/KVTestFiles.h"
#include "tools/split/KVFileSplitter.h"
#include "tools/split/KVSplitJoinRules.h"

#include "operations/KVProgressCounter.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/SourceKinds.h"
#include "shell/KVFileTypes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Korvabine;
using namespace Kvfilelistview;

// Qt Test runs each private slot once, and a slot that has a matching _data slot once per row
// added there; the row's values are read back with QFETCH under the column names.
class tst_KVSplitJoinRules : public QObject
{
    Q_OBJECT
private slots:
    void defaultSplitSize_data();
    void defaultSplitSize();
    void splitSizes_data();
    void splitSizes();
    void expandPieces_data();
    void expandPieces();
    void sortPieces();
    void proposedJoinName_data();
    void proposedJoinName();
    void targets();
    void preconditions_data();
    void preconditions();
    void progressCounter();
    void outcomes_data();
    void outcomes();
};

// Boundaries come in pairs so an off-by-one in a comparison changes a row: 1474560 is 1440 × 1024
// and 52428800 is 50 × 1048576. Below 1474560 bytes the expected choice has index -1 but still
// carries the text "720 KB", so a file smaller than 1440 KB gets a proposed size that is not one
// of the indexed entries.
void tst_KVSplitJoinRules::defaultSplitSize_data()
{
    QTest::addColumn<quint64>("fileSize");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << quint64(1000) << -1 << "720 KB";
    QTest::newRow("just below a floppy") << quint64(1474559) << -1 << "720 KB";
    QTest::newRow("a floppy") << quint64(1474560) << 0 << "1440 KB";
    QTest::newRow("5 MB") << quint64(5242880) << 2 << "5 MB";
    QTest::newRow("below 50 MB") << quint64(52428799) << 3 << "10 MB";
    QTest::newRow("50 MB") << quint64(52428800) << 4 << "20 MB";
    QTest::newRow("100 MB") << quint64(104857600) << 5 << "50 MB";
    QTest::newRow("200 MB") << quint64(209715200) << 6 << "100 MB";
    // 8 << 30 is 8589934592 bytes; the proposal stays at index 6 ("100 MB"), the same as for 200
    // MB, so large files do not run past the last entry.
    QTest::newRow("8 GB") << (quint64(8) << 30) << 6 << "100 MB";
}

void tst_KVSplitJoinRules::defaultSplitSize()
{
    QFETCH(quint64, fileSize);
    QFETCH(int, index);
    QFETCH(QString, text);
    // Both fields are compared because a matching index with the wrong text, or the reverse, would
    // still be shown to the user.
    const TKVSplitSizeChoice choice = KVDefaultSplitSize(fileSize);
    QCOMPARE(choice.Index, index);
    QCOMPARE(choice.Text, text);
}

// The count column is the piece count for a 10,000,000-byte file, rounded up: 10,000,000 / 1474560
// ≈ 6.78 gives 7, "3mb" is 3 × 1048576 = 3145728 and gives 3.18, so 4, and 5000000 divides exactly
// into 2.
void tst_KVSplitJoinRules::splitSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<quint64>("count"); // pieces of a 10,000,000-byte file
    QTest::newRow("entry") << "1440 KB" << quint64(1474560) << quint64(7);
    QTest::newRow("typed megabytes") << "3mb" << quint64(3145728) << quint64(4);
    QTest::newRow("bytes") << "5000000" << quint64(5000000) << quint64(2);
    QTest::newRow("larger than the file") << "1 GB" << quint64(1073741824) << quint64(1);
    // Text that does not parse as a whole, non-negative number with an optional unit gives size 0,
    // and a size of 0 is expected to give 0 pieces rather than a division by zero.
    QTest::newRow("decimal point") << "1.5 MB" << quint64(0) << quint64(0);
    QTest::newRow("negative") << "-5 MB" << quint64(0) << quint64(0);
    QTest::newRow("words") << "big" << quint64(0) << quint64(0);
}

void tst_KVSplitJoinRules::splitSizes()
{
    QFETCH(QString, text);
    QFETCH(quint64, size);
    QFETCH(quint64, count);
    // Parsing and counting are chained, so each row checks what the dialog would show for typed
    // text.
    QCOMPARE(KVSplitSizeOf(text), size);
    QCOMPARE(KVSplitPieceCount(10000000, size), count);
}

// x.001 to x.004 plus x.crc are on disk, while y.003 is missing. The "third piece" and
// information-file rows expect the whole x set, starting from .001. For y the run from .001 stops
// at the gap, and a piece selected beyond the gap is appended after that run. Without a .001, as
// for z.002, with a folder, with a two-digit suffix, or with more than one item selected, the rows
// expect the selection back unchanged.
void tst_KVSplitJoinRules::expandPieces_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("listed");
    const QStringList x = {"x.001", "x.002", "x.003", "x.004"};
    QTest::newRow("information file") << QStringList{"x.crc"} << x;
    QTest::newRow("information file, other case") << QStringList{"x.CRC"} << x;
    QTest::newRow("third piece") << QStringList{"x.003"} << x;
    QTest::newRow("a gap ends the list") << QStringList{"y.001"} << QStringList{"y.001", "y.002"};
    QTest::newRow("a piece after the gap") << QStringList{"y.005"} << QStringList{"y.001", "y.002", "y.005"};
    QTest::newRow("no first piece") << QStringList{"z.002"} << QStringList{"z.002"};
    QTest::newRow("a folder is no piece") << QStringList{"w.001"} << QStringList{"w.001"};
    QTest::newRow("other file") << QStringList{"notes.txt"} << QStringList{"notes.txt"};
    QTest::newRow("two digits") << QStringList{"v.01"} << QStringList{"v.01"};
    QTest::newRow("several") << QStringList{"x.002", "notes.txt"} << QStringList{"x.002", "notes.txt"};
}

void tst_KVSplitJoinRules::expandPieces()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    // Each file holds its own name. v.001 is written so that the "two digits" row shows v.01 is
    // not treated as the start of v.001's set.
    for (const char *name : {"x.001", "x.002", "x.003", "x.004", "x.crc", "y.001", "y.002", "y.004", "y.005",
                             "z.002", "notes.txt", "v.01", "v.001"})
        QVERIFY(KVWriteTestFile(dir.filePath(name), name));
    // Folders named like pieces show that a directory is never expanded into a set.
    QVERIFY(QDir(dir.path()).mkdir("w.001"));
    QVERIFY(QDir(dir.path()).mkdir("w.002"));
    QStringList paths, expected;
    for (const QString &s : selected)
        paths << dir.filePath(s);
    for (const QString &s : listed)
        expected << dir.filePath(s);
    // Selected and expected names are made absolute under the same temporary folder, so the
    // comparison covers the full paths.
    QCOMPARE(KVExpandPieces(paths), expected);
}

void tst_KVSplitJoinRules::sortPieces()
{
    QStringList files = {"/d/b.txt", "/d/x.1000", "/d/x.999", "/d/A.txt",
                         "/d/x.101", "/d/x.0100", "/d/w.002"};
    KVSortPieces(files);
    QCOMPARE(files, (QStringList{"/d/A.txt", "/d/b.txt", "/d/w.002", "/d/x.101", "/d/x.999", "/d/x.1000",
                                 "/d/x.0100"}));
    // Pieces and other names mixed in any way still give one order.
    QStringList mixed = {"/d/x.2", "/d/x.1000", "/d/x.999", "/d/x.99a"};
    KVSortPieces(mixed);
    QCOMPARE(mixed, (QStringList{"/d/x.999", "/d/x.1000", "/d/x.2", "/d/x.99a"}));
}

// With an information file, the value after "filename=" is cut to its last path part, so
// ../../.bashrc becomes .bashrc and /etc/passwd becomes passwd. A name that is only dots, holds a
// NUL or is 256 bytes long falls back to "x", the base of the pieces. Without an information file,
// a first piece that starts "name size/" gives the name, unless that name holds a slash.
void tst_KVSplitJoinRules::proposedJoinName_data()
{
    QTest::addColumn<QByteArray>("info");  // the ".crc" file; empty: none
    QTest::addColumn<QByteArray>("first"); // the ".001" piece
    QTest::addColumn<QString>("name");
    QTest::newRow("information file")
        << QByteArray("filename=movie.mkv\r\nsize=3\r\ncrc32=1\r\n") << QByteArray("abc") << "movie.mkv";
    QTest::newRow("information without line breaks at the end")
        << QByteArray("filename=a b.txt") << QByteArray("abc") << "a b.txt";
    QTest::newRow("climbing out") << QByteArray("filename=../../.bashrc\r\n") << QByteArray("abc")
                                  << ".bashrc";
    QTest::newRow("absolute") << QByteArray("filename=/etc/passwd\r\n") << QByteArray("abc") << "passwd";
    QTest::newRow("only dots") << QByteArray("filename=..\r\n") << QByteArray("abc") << "x";
    // The length 14 keeps the embedded NUL and the bytes after it; the plain const char*
    // constructor would stop at the NUL.
    QTest::newRow("NUL inside") << QByteArray("filename=a\0b\r\n", 14) << QByteArray("abc") << "x";
    QTest::newRow("longer than a name") << "filename=" + QByteArray(256, 'n') << QByteArray("abc") << "x";
    QTest::newRow("header of another tool")
        << QByteArray() << QByteArray("movie.avi 700000/data") << "movie.avi";
    QTest::newRow("header naming a path") << QByteArray() << QByteArray("../up 3/abc") << "x";
    QTest::newRow("header with two blanks") << QByteArray() << QByteArray("clip.avi  4/data") << "clip.avi";
    QTest::newRow("slash in plain text") << QByteArray() << QByteArray("see http://x/ 4/data") << "x";
    QTest::newRow("nothing") << QByteArray() << QByteArray("abc") << "x";
}

void tst_KVSplitJoinRules::proposedJoinName()
{
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, first);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(KVWriteTestFile(dir.filePath("x.001"), first));
    QVERIFY(KVWriteTestFile(dir.filePath("x.002"), "rest"));
    if (!info.isEmpty()) QVERIFY(KVWriteTestFile(dir.filePath("x.crc"), info));
    // The name is asked for from x.002, not x.001, so it must be found from the set whichever
    // piece is focused.
    QCOMPARE(KVProposedJoinName(dir.filePath("x.002")), name);
    // Whatever was proposed, the target stays in the pane's folder.
    QCOMPARE(QFileInfo(KVJoinTarget(dir.path(), name)).absolutePath(), dir.path());
}

// The split target is the destination folder plus the source name without its last extension:
// a.tar.gz gives a.tar, and .bashrc keeps its whole name because the leading dot starts no
// extension. A relative destination such as "sub" resolves under the pane folder, an empty one
// means the pane folder itself, and a trailing slash does not double.
void tst_KVSplitJoinRules::targets()
{
    // clang-format off
    const struct { const char *Dest, *Source, *Target; } splits[] = {
        {"/out", "/in/big.iso", "/out/big"},
        {"/out/", "/in/a.tar.gz", "/out/a.tar"},
        {"sub", "/in/.bashrc", "/pane/sub/.bashrc"},
        {"", "/in/noext", "/pane/noext"},
    };
    // clang-format on
    for (const auto &s : splits)
        QCOMPARE(KVSplitTarget("/pane", s.Dest, s.Source), QString::fromUtf8(s.Target));
    // A relative join name goes into the pane folder, an absolute one is used as it stands, and an
    // empty one gives a null string meaning no target.
    QCOMPARE(KVJoinTarget("/pane", "joined.bin"), QStringLiteral("/pane/joined.bin"));
    QCOMPARE(KVJoinTarget("/pane", "/else/joined.bin"), QStringLiteral("/else/joined.bin"));
    QCOMPARE(KVJoinTarget("/pane", ""), QString());
}

void tst_KVSplitJoinRules::preconditions_data()
{
    // Enum values pass through the columns as int and are cast back in the test slot.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("focusedKind");
    QTest::addColumn<bool>("split");
    QTest::addColumn<bool>("join");
    QTest::newRow("local file") << int(vmLocal) << int(fitFile) << true << true;
    QTest::newRow("local folder") << int(vmLocal) << int(fitFolder) << false << true;
    QTest::newRow("archive") << int(vmArchive) << int(fitFile) << false << false;
    QTest::newRow("remote") << int(vmRemote) << int(fitFile) << false << false;
}

void tst_KVSplitJoinRules::preconditions()
{
    QFETCH(int, mode);
    const auto viewMode = TKVViewMode(mode);
    QFETCH(int, focusedKind);
    QFETCH(bool, split);
    QFETCH(bool, join);
    // The first argument true stands for a usable selection; split is expected only for a file in
    // a local pane, join for local panes with at least one item.
    QCOMPARE(KVSplitAllowed(true, viewMode, focusedKind), split);
    QCOMPARE(KVJoinAllowed(true, viewMode, 1), join);
    // With the first argument false, split is refused in every mode, and join with zero items is
    // refused in every mode.
    QVERIFY(!KVSplitAllowed(false, viewMode, focusedKind));
    QVERIFY(!KVJoinAllowed(true, viewMode, 0));
    // Compare needs two items and both panes local; the argument order of the two modes must not
    // matter, and a count of 1 is refused even for two local panes.
    QCOMPARE(KVCompareAllowed(2, vmLocal, viewMode), viewMode == vmLocal);
    QCOMPARE(KVCompareAllowed(2, viewMode, vmLocal), viewMode == vmLocal);
    QVERIFY(!KVCompareAllowed(1, viewMode, viewMode));
}

// The sizes exceed 2^32, so the counter must hold 64-bit byte counts. Tracing the steps: total
// 5,000,000,000 gives 0%, two pieces give "(0/2)", and the first piece gives "(1/2)" with percent
// -1, which leaves the bar as it is. 2,500,000,000 done bytes give 50% with an empty count, which
// leaves the count text as it is. 1,500,000,000 more, then "(2/2)", then 1,000,000,000 more add up
// to 5,000,000,000 and 100%.
void tst_KVSplitJoinRules::progressCounter()
{
    TKVSplitProgressCounter counter;
    TKVProgressView view = counter.Step(fpsTotalBytes, QString(), 5000000000ULL);
    QCOMPARE(view.Percent, 0);
    view = counter.Step(fpsPieceCount, QString(), 2);
    QCOMPARE(view.Count, QStringLiteral("(0/2)"));
    view = counter.Step(fpsPieceBegin, "/out/big.001", 4000000000ULL);
    QCOMPARE(view.Count, QStringLiteral("(1/2)"));
    // The shown name is the base name of the piece followed by its size in short form.
    QCOMPARE(view.FileName, "big.001 (" + KVShortSizeText(4000000000ULL) + ")");
    QCOMPARE(view.Percent, -1);
    view = counter.Step(fpsBytes, QString(), 2500000000ULL);
    QCOMPARE(view.Percent, 50);
    QVERIFY(view.Count.isEmpty());
    counter.Step(fpsBytes, QString(), 1500000000ULL);
    QCOMPARE(counter.Step(fpsPieceBegin, "/out/big.002", 1000000000ULL).Count, QStringLiteral("(2/2)"));
    QCOMPARE(counter.Step(fpsBytes, QString(), 1000000000ULL).Percent, 100);
    QCOMPARE(counter.DoneBytes, 5000000000ULL);
    // Without a total the bar stays.
    counter.Reset();
    QCOMPARE(counter.Step(fpsBytes, QString(), 10).Percent, -1);
}

// Success and cancellation give no message; only the error code, the operation and, for
// InvalidParameter, whether a piece size was set choose the message. For a split, FileExists means
// pieces already in the folder; for a join, it means the target already exists. Other split errors
// use KVErrorText, and other join errors say nothing was written.
void tst_KVSplitJoinRules::outcomes_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<int>("error");
    QTest::addColumn<quint64>("splitSize");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("says"); // part of the message; empty: no message
    QTest::newRow("split done") << false << 0 << quint64(10) << true << "";
    QTest::newRow("split cancelled") << false << int(KVError::Cancelled) << quint64(10) << false << "";
    QTest::newRow("no piece size") << false << int(KVError::InvalidParameter) << quint64(0) << false
                                   << "not a size";
    // The file name a<b>.bin is expected HTML-escaped inside bold tags, so the message is built as
    // rich text.
    QTest::newRow("too small") << false << int(KVError::InvalidParameter) << quint64(10) << false
                               << "<b>a&lt;b&gt;.bin</b> is not larger than one piece";
    QTest::newRow("pieces there") << false << int(KVError::FileExists) << quint64(10) << false
                                  << "already in";
    QTest::newRow("split failed") << false << int(KVError::DiskFull) << quint64(10) << false
                                  << KVErrorText(KVError::DiskFull);
    QTest::newRow("join done") << true << 0 << quint64(0) << true << "";
    QTest::newRow("join cancelled") << true << int(KVError::Cancelled) << quint64(0) << false << "";
    QTest::newRow("target there") << true << int(KVError::FileExists) << quint64(0) << false
                                  << "already exists";
    QTest::newRow("join failed") << true << int(KVError::AccessDenied) << quint64(0) << false
                                 << "nothing was written";
}

void tst_KVSplitJoinRules::outcomes()
{
    QFETCH(bool, join);
    QFETCH(int, error);
    QFETCH(quint64, splitSize);
    QFETCH(bool, done);
    QFETCH(QString, says);
    // The splitter's fields are set directly with no run, so the outcome depends only on these
    // values.
    TKVFileSplitter splitter;
    splitter.FileName = "/in/a<b>.bin";
    splitter.Files = {"/in/a.001"};
    splitter.SplitSize = splitSize;
    splitter.LastError = error;
    const TKVSplitJoinOutcome outcome = join ? KVJoinOutcome(splitter) : KVSplitOutcome(splitter);
    QCOMPARE(outcome.Done, done);
    if (says.isEmpty())
        QVERIFY2(outcome.Message.isEmpty(), qPrintable(outcome.Message));
    else
        QVERIFY2(outcome.Message.contains(says), qPrintable(outcome.Message));
    // The name holds < and >, so this checks that the raw name never reaches the message
    // unescaped.
    QVERIFY(!outcome.Message.contains("a<b>"));
}

// No widgets are used, so a core application is enough; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_KVSplitJoinRules)
#include "tst_KVSplitJoinRules.moc"
