// The destination chooser's rules: rows and groups, the history offered, window size, key table,
// usage bar and colours, path split.

#include "operations/KVSelectDestRows.h"
#include "settings/KVDestPathHistory.h"

#include <QTest>

using namespace KVSelectDest;

namespace {

// Flattens each row to ItemType:Index:GroupIndex:Text so a whole row set compares as one string
// list; in the expected data the target row shows type 1, history rows 2, work folders 4 and
// drives 8.
QStringList Describe(const TRowSet &Set)
{
    QStringList rows;
    for (const TDestRow &r : Set.Rows)
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(r.Item.ItemType)
                    .arg(r.Item.Index)
                    .arg(r.Item.GroupIndex)
                    .arg(r.Text);
    return rows;
}

// Drives handed to BuildRows when a data row asks for them; in the everything row only the first
// and third come out as rows, and the third keeps Index 2 from its place here while its GroupIndex
// is 1.
const std::vector<TKVDestDrive> KDrives = {
    {QStringLiteral("/"), u'/', QStringLiteral("/"), 3, 100, 50},
    {QStringLiteral("/media/dvd"), u'D', QStringLiteral("DVD"), 5, 0, 0},
    {QStringLiteral("/media/usb"), u'U', QStringLiteral("USB"), 2, 0, 0},
};

} // namespace

class tst_KVSelectDestRows : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void historyOffered();
    void clientSize_data();
    void clientSize();
    void rowHeight();
    void keys_data();
    void keys();
    void usage_data();
    void usage();
    void blending();
    void splitPath_data();
    void splitPath();
};

// Index is an entry's place in its source list and GroupIndex its place among the rows shown in
// its group. In everything, /w0 comes out as 4:0:0 and /w3 as 4:3:1, because the empty entries and
// /gone are dropped. Groups counts history, work folders and drives but not the target row, so
// target only gives 0.
void tst_KVSelectDestRows::rows_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<int>("mufcount");
    QTest::addColumn<QStringList>("work");
    QTest::addColumn<bool>("drives");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("groups");
    QTest::newRow("everything") << "/t" << QStringList{"/h0", "/h1"} << 10
                                << QStringList{"/w0", "", "/gone", "/w3", ""} << true
                                << QStringList{"1:0:0:/t",  "2:0:0:/h0", "2:1:1:/h1",       "4:0:0:/w0",
                                               "4:3:1:/w3", "8:0:0:/",   "8:2:1:/media/usb"}
                                << 3;
    // With mufcount 3, only the first three of four history entries become rows, still as one
    // group.
    QTest::newRow("history capped by mufcount")
        << "" << QStringList{"/h0", "/h1", "/h2", "/h3"} << 3 << QStringList{} << false
        << QStringList{"2:0:0:/h0", "2:1:1:/h1", "2:2:2:/h2"} << 1;
    QTest::newRow("target only") << "/t" << QStringList{} << 10 << QStringList{"", "/gone"} << false
                                 << QStringList{"1:0:0:/t"} << 0;
    QTest::newRow("nothing") << "" << QStringList{} << 10 << QStringList{} << false << QStringList{} << 0;
}

void tst_KVSelectDestRows::rows()
{
    QFETCH(QString, target);
    QFETCH(QStringList, history);
    QFETCH(int, mufcount);
    QFETCH(QStringList, work);
    QFETCH(bool, drives);
    QFETCH(QStringList, rows);
    QFETCH(int, groups);
    // Only /gone counts as missing, so the data rows use it for a folder that no longer exists and
    // is left out.
    const auto exists = [](const QString &Path) { return Path != QLatin1String("/gone"); };
    const TRowSet set =
        BuildRows(target, history, mufcount, work, drives ? KDrives : std::vector<TKVDestDrive>{}, exists);
    QCOMPARE(Describe(set), rows);
    QCOMPARE(set.Groups, groups);
}

void tst_KVSelectDestRows::historyOffered()
{
    TKVDestPathHistory history;
    const QDateTime now = QDateTime::currentDateTime();
    const struct
    {
        const char *Path;
        int AgeSeconds; // -1: never used
    } entries[] = {{"/old", 500}, {"/target", 1}, {"/gone", 2},   {"/new", 10},
                   {"/Mid", 100}, {"/mid", 100},  {"/never", -1}, {"/new", 5}};
    for (const auto &e : entries)
        history.Add(QString::fromLatin1(e.Path));
    // Ages are set after every Add. The duplicate /new is visited twice, so its last use ends at 5
    // seconds ago, and an age of -1 leaves an invalid QDateTime.
    for (const auto &e : entries)
        for (int i = 0; i < history.GetCount(); ++i)
            if (history.GetDest(i)->Path == QLatin1String(e.Path))
                history.GetDest(i)->LastUse = e.AgeSeconds >= 0 ? now.addSecs(-e.AgeSeconds) : QDateTime();
    const auto exists = [](const QString &Path) { return Path != QLatin1String("/gone"); };
    // The second "/new" counted up the first entry: history keeps one entry per folder.
    QCOMPARE(HistoryFolders(history, QStringLiteral("/target"), 10, exists),
             (QStringList{"/new", "/Mid", "/mid", "/old", "/never"}));
    // Folders come out newest first, skipping the target and /gone: /new (5 s), then /Mid and /mid
    // (both 100 s, two entries, in the order added), then /old (500 s), with /never last. A limit
    // of 2 keeps the first two.
    QCOMPARE(HistoryFolders(history, QStringLiteral("/target"), 2, exists), (QStringList{"/new", "/Mid"}));
    // With no target, /target is offered too, and its age of 1 second puts it first.
    QCOMPARE(HistoryFolders(history, QString(), 10, exists).first(), QStringLiteral("/target"));
}

void tst_KVSelectDestRows::clientSize_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("height");
    // 19 rows at 18 pixels, plus 3 for each of the 3 groups (compare the 21-pixel first history
    // row in rowHeight), plus 82 gives 433.
    QTest::newRow("ten history, five work folders, target, three drives")
        << 19 << 3 << 1080 << 19 * 18 + 9 + 82;
    // 3*18+3+82 = 139 falls below the floor, so 300 comes back; the small-screen row's 811 is held
    // to 550 on a 600-pixel screen.
    QTest::newRow("few rows: at least 300") << 3 << 1 << 1080 << 300;
    QTest::newRow("small screen") << 40 << 3 << 600 << 550;
}

void tst_KVSelectDestRows::clientSize()
{
    QFETCH(int, rows);
    QFETCH(int, groups);
    QFETCH(int, screen);
    QFETCH(int, height);
    QCOMPARE(ClientHeight(rows, groups, screen), height);
    // The width is held between 350 and 800; in between, 500 gives 528.
    QCOMPARE(ClientWidth(100), 350);
    QCOMPARE(ClientWidth(500), 528);
    QCOMPARE(ClientWidth(2000), 800);
}

void tst_KVSelectDestRows::rowHeight()
{
    // Rows are 18 pixels, but the first history row after the target is 21, and the second history
    // row is 18 again. The drive row passes 12 as a third argument and is expected at 19.
    QCOMPARE(RowHeight(0, TDestListItem{ditTarget, 0, 0}), 18);
    QCOMPARE(RowHeight(1, TDestListItem{ditHistory, 0, 0}), 21);
    QCOMPARE(RowHeight(2, TDestListItem{ditHistory, 1, 1}), 18);
    QCOMPARE(RowHeight(3, TDestListItem{ditDrive, 0, 0}, 12), 19);
}

void tst_KVSelectDestRows::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("value");
    // Plain or Shift letters pick a drive by its upper-case letter, and 0 picks the target. 1 to
    // 9, alone or with Alt (Ctrl too), pick work folder digit minus one, so 9 gives 8; Ctrl with a
    // digit picks history entry digit minus one. Shift with a digit, keypad digits and Ctrl+letter
    // do nothing, Delete removes a history entry and Shift+Delete clears them all.
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
              alt = Qt::AltModifier;
    // clang-format off
    QTest::newRow("letter")             << int(Qt::Key_C) << none  << int(kaDriveLetter) << int('C');
    QTest::newRow("Shift+letter")       << int(Qt::Key_Z) << shift << int(kaDriveLetter) << int('Z');
    QTest::newRow("Ctrl+letter")        << int(Qt::Key_C) << ctrl  << int(kaNone) << 0;
    QTest::newRow("0")                  << int(Qt::Key_0) << none  << int(kaTarget) << 0;
    QTest::newRow("Ctrl+0")             << int(Qt::Key_0) << ctrl  << int(kaNone) << 0;
    QTest::newRow("1")                  << int(Qt::Key_1) << none  << int(kaWorkFolder) << 0;
    QTest::newRow("9")                  << int(Qt::Key_9) << none  << int(kaWorkFolder) << 8;
    QTest::newRow("Alt+3")              << int(Qt::Key_3) << alt   << int(kaWorkFolder) << 2;
    QTest::newRow("Ctrl+Alt+3")         << int(Qt::Key_3) << (ctrl | alt) << int(kaWorkFolder) << 2;
    QTest::newRow("Ctrl+4")             << int(Qt::Key_4) << ctrl  << int(kaHistory) << 3;
    QTest::newRow("Shift+4")            << int(Qt::Key_4) << shift << int(kaNone) << 0;
    QTest::newRow("keypad 1")           << int(Qt::Key_1) << int(Qt::KeypadModifier) << int(kaNone) << 0;
    QTest::newRow("Delete")             << int(Qt::Key_Delete) << none << int(kaRemoveHistory) << 0;
    QTest::newRow("Shift+Delete")       << int(Qt::Key_Delete) << shift << int(kaClearHistory) << 0;
    QTest::newRow("Ctrl+Shift+Delete")  << int(Qt::Key_Delete) << (ctrl | shift) << int(kaNone) << 0;
    QTest::newRow("Down")               << int(Qt::Key_Down) << none << int(kaNone) << 0;
    // clang-format on
}

void tst_KVSelectDestRows::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, action);
    QFETCH(int, value);
    // Modifiers travel as an int and are cast back to Qt::KeyboardModifiers, so combined flags
    // such as Ctrl+Alt arrive intact.
    const TKeyDecision d = DecideKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(int(d.Action), action);
    QCOMPARE(d.Value, value);
}

void tst_KVSelectDestRows::usage_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("free");
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("fill");
    QTest::addColumn<QColor>("colour");
    const QColor window(255, 255, 255);
    const QColor frame(128, 128, 128);
    // The fill expected from 80 is (80 - 2) * percent / 100, truncated: 95 gives 74, and 75 gives
    // 58.5, cut to 58. The colour is red at 95, orange at 75 and light blue at 51, each blended
    // 150 over the window colour; at 50 and below the frame colour is used as is.
    QTest::newRow("95 % used: red") << quint64(1000) << quint64(50) << 95 << 74
                                    << GetBlendedColor(Qt::red, window, 150);
    QTest::newRow("75 %: orange") << quint64(100) << quint64(25) << 75 << 58
                                  << GetBlendedColor(QColor(255, 128, 0), window, 150);
    QTest::newRow("51 %: light blue")
        << quint64(100) << quint64(49) << 51 << 39 << GetBlendedColor(QColor(166, 202, 240), window, 150);
    QTest::newRow("50 %: grey") << quint64(100) << quint64(50) << 50 << 39 << frame;
    QTest::newRow("30 %: grey") << quint64(100) << quint64(70) << 30 << 23 << frame;
    // A total of zero counts as 100 % used, as does 0 free of 1.
    QTest::newRow("no total") << quint64(0) << quint64(0) << 100 << 78
                              << GetBlendedColor(Qt::red, window, 150);
    QTest::newRow("huge") << quint64(1) << quint64(0) << 100 << 78 << GetBlendedColor(Qt::red, window, 150);
    // 2^62 total with 2^60 free must still give 75 %, so the percent cannot overflow on values
    // near the top of quint64.
    QTest::newRow("exabytes") << (quint64(1) << 62) << (quint64(1) << 60) << 75 << 58
                              << GetBlendedColor(QColor(255, 128, 0), window, 150);
}

void tst_KVSelectDestRows::usage()
{
    QFETCH(quint64, total);
    QFETCH(quint64, free);
    QFETCH(int, used);
    QFETCH(int, fill);
    QFETCH(QColor, colour);
    QCOMPARE(UsedPercent(total, free), used);
    QCOMPARE(UsageFillWidth(80, used), fill);
    QCOMPARE(UsageColor(used, QColor(255, 255, 255), QColor(128, 128, 128)), colour);
}

void tst_KVSelectDestRows::blending()
{
    const QColor a(255, 0, 0), b(0, 0, 255);
    // Weight 255 returns the first colour and 0 the second.
    QCOMPARE(GetBlendedColor(a, b, 255), a);
    QCOMPARE(GetBlendedColor(a, b, 0), b);
    const QColor mid = GetBlendedColor(a, QColor(255, 255, 255), 150);
    // 150 of 255 red over white: a light red.
    QVERIFY(mid.red() >= 254);
    // Green is 255 * (255 - 150) / 255 = 105, allowing one step of rounding.
    QVERIFY(qAbs(mid.green() - 105) <= 1);
    QCOMPARE(mid.green(), mid.blue());
}

void tst_KVSelectDestRows::splitPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The folder part keeps its trailing slash. A path that ends in a slash, or is just /, has no
    // name to split off, so the whole path becomes the name and the folder is empty.
    QTest::newRow("folder") << "/home/u/docs"
                            << "/home/u/"
                            << "docs";
    QTest::newRow("top") << "/home"
                         << "/"
                         << "home";
    QTest::newRow("root") << "/"
                          << ""
                          << "/";
    QTest::newRow("trailing slash") << "/mnt/"
                                    << ""
                                    << "/mnt/";
    QTest::newRow("backslash is a name character") << "/a/b\\c"
                                                   << "/a/"
                                                   << "b\\c";
}

void tst_KVSelectDestRows::splitPath()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QString f, n;
    SplitPath(path, f, n);
    QCOMPARE(f, folder);
    QCOMPARE(n, name);
}

QTEST_GUILESS_MAIN(tst_KVSelectDestRows)
#include "tst_KVSelectDestRows.moc"
