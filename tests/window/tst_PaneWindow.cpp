// The file pane in the real window: what a command changes is drawn without the pointer passing
// over it, the function-key bar follows the cursor and takes clicks, and so do the information
// bar's labels; a folder picked from the path bar leaves the keys with the list.

#include "support/KVDesktop.h"

#include <QStorageInfo>
#include <QtTest>

#include <optional>

namespace {

// The most common colour of a picture.
QRgb Background(const QImage &Picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < Picture.height(); ++y)
        for (int x = 0; x < Picture.width(); ++x)
            ++counts[Picture.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
    return background;
}

// The columns of Band that hold text: those with both the band's background and something else (a
// frame line fills its column), left first.
QList<int> TextColumns(const QImage &Band)
{
    const QRgb background = Background(Band);
    QList<int> columns;
    for (int x = 0; x < Band.width(); ++x) {
        bool plain = false, drawn = false;
        for (int y = 0; y < Band.height(); ++y)
            (Band.pixel(x, y) == background ? plain : drawn) = true;
        if (plain && drawn) columns << x;
    }
    return columns;
}

// How far the text of an item of the function-key bar stands out: the largest difference of a pixel
// from the most common colour, over all three colours, where lines across the bar (the dividers)
// are left out. A grey item draws its text faded, at less than half the strength of a lit one.
int TextStrength(const QImage &Item)
{
    const QRgb background = Background(Item);
    int strongest = 0;
    for (int x = 0; x < Item.width(); ++x) {
        int drawn = 0, column = 0;
        for (int y = 0; y < Item.height(); ++y) {
            const QRgb p = Item.pixel(x, y);
            const int difference = std::abs(qRed(p) - qRed(background)) +
                                   std::abs(qGreen(p) - qGreen(background)) +
                                   std::abs(qBlue(p) - qBlue(background));
            if (difference > 0) ++drawn;
            column = std::max(column, difference);
        }
        if (drawn * 4 <= Item.height() * 3) strongest = std::max(strongest, column);
    }
    return strongest;
}

// Whether the function-key bar of Main draws F3 lit or grey now; nothing while the bar is not drawn
// or F3 is neither. F2 to F8 share the bar along the window's foot, and F7 (New Folder) is lit in
// every folder of a disk: it shows how strong a lit item is.
std::optional<bool> F3Lit(TKVDesktop &D, const QRect &Main)
{
    const QImage bar = D.Grab(QRect(Main.x(), Main.bottom() - 18, Main.width(), 17));
    const int item = Main.width() / 7;
    const auto strength = [&](int Index) {
        return TextStrength(bar.copy(Index * item + 4, 0, item - 8, 17));
    };
    const int f3 = strength(1), f7 = strength(5);
    if (f7 == 0) return std::nullopt;
    if (f3 * 4 >= f7 * 3) return true;
    if (f3 * 5 <= f7 * 3) return false;
    return std::nullopt;
}

// Where a click opens the folder menu of the path bar's last divider, given a picture of the bar's
// rows across the pane, -1 when there is none. Along the middle rows the bar starts at its first
// plain column; its levels are text runs with the dividers' chevrons between them, and a long plain
// stretch follows the chevron after the last level. A skin may draw the chevrons in the bar's own
// colour: then the last run is the last level's text, and its divider begins just after it.
int LastDividerX(const QImage &Bar)
{
    const QImage middle = Bar.copy(0, Bar.height() / 4, Bar.width(), Bar.height() / 2);
    const QRgb plain = Background(middle);
    auto isPlain = [&](int X) {
        for (int y = 0; y < middle.height(); ++y)
            if (middle.pixel(X, y) != plain) return false;
        return true;
    };
    int x = 0;
    while (x < middle.width() && !isPlain(x))
        ++x;
    QList<QPair<int, int>> runs;
    for (int gap = 0; x < middle.width() && gap < 40; ++x) {
        if (isPlain(x)) {
            ++gap;
        } else if (gap > 0 || runs.isEmpty()) {
            gap = 0;
            runs.append({x, x});
        } else {
            runs.last().second = x;
        }
    }
    if (runs.size() < 2) return -1;
    const auto [from, to] = runs.last();
    return to - from <= 12 ? (from + to) / 2 : to + 8;
}

} // namespace

class tst_PaneWindow : public QObject
{
    Q_OBJECT
private slots:
    void folderSizeDrawnWithoutPointer();
    void functionBarF3StartsViewer();
    void infoLabelsShowProperties();
    void pathBarPickLeavesKeysWithList();
};

void tst_PaneWindow::folderSizeDrawnWithoutPointer()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(QDir().mkpath(left + QStringLiteral("/a-measured")));
    QVERIFY(QDir().mkpath(left + QStringLiteral("/b-other")));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/a-measured/inside.bin"), QByteArray(5000, 'x')));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/c.txt"), QByteArray(10, 'x')));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();
    const QRect area(main.Geometry);

    // Where the folder's row is: the rows that change when the cursor moves from it to the next and
    // back, each time.
    const QImage onParent = d.GrabStill(area);
    QVERIFY2(d.Key(QStringLiteral("Down")), qPrintable(d.Error()));
    const QImage onFolder = d.GrabChanged(area, onParent);
    QVERIFY2(!onFolder.isNull(), qPrintable(d.Error()));
    const QList<QPair<int, int>> bands = d.StepBands(area, QStringLiteral("Down"), QStringLiteral("Up"));
    const QImage back = d.GrabStill(area);
    QVERIFY2(!back.isNull(), qPrintable(d.Error()));
    QVERIFY2(!bands.isEmpty() && bands.first().second - bands.first().first >= 8,
             qPrintable(QStringLiteral("no cursor rows found\n") + d.Error()));
    const int top = bands.first().first;
    const int rowHeight = (bands.first().second - top + 1) / 2;
    const QRect inArea(0, top, area.width(), rowHeight);
    const QRect row = inArea.translated(area.topLeft());
    const QImage before = back.copy(inArea);
    QCOMPARE(before, onFolder.copy(inArea));

    // The size arrives on a worker thread and is drawn at once: no pointer moves meanwhile.
    QVERIFY2(d.Key(QStringLiteral("ctrl+shift+r")), qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return d.Grab(row) != before; }, QStringLiteral("the folder's size drawn")),
             qPrintable(d.Error()));
    const QImage drawn = d.GrabStill(row);
    // What is drawn is the whole row as it now is: moving the cursor away and back draws the same.
    QVERIFY2(d.Key(QStringLiteral("Down Up")), qPrintable(d.Error()));
    QVERIFY2(d.WaitFor([&] { return d.Grab(row) == drawn; }, QStringLiteral("the same row drawn again")),
             qPrintable(d.Error()));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

void tst_PaneWindow::functionBarF3StartsViewer()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(QDir().mkpath(left + QStringLiteral("/folder")));
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/readme.txt"), QByteArray(10, 'x')));
    // The viewer is a script that notes what it was asked to show.
    const QString viewer = d.Home() + QStringLiteral("/viewer");
    const QString marker = d.Home() + QStringLiteral("/viewed");
    QVERIFY(TKVDesktop::MakeNotingProgram(viewer, marker));
    QVERIFY2(d.WriteSettings(QStringLiteral("[ExtProg]\ntextviewer=%1\n").arg(viewer)),
             qPrintable(d.Error()));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));

    // F3 is grey on "..", where the cursor starts, lights up on the file, greys on the folder and
    // lights up again as the keys move the cursor: each step waits until F3 is drawn so.
    const TKVDesktop::TWindow main = d.MainWindow();
    const auto f3 = [&](bool Lit, const QString &Where) {
        return d.WaitFor([&] { return F3Lit(d, main.Geometry) == Lit; },
                         (Lit ? QStringLiteral("F3 lit ") : QStringLiteral("F3 grey ")) + Where);
    };
    QVERIFY2(f3(false, QStringLiteral("on \"..\"")) && d.Key(QStringLiteral("Down Down")) &&
                 f3(true, QStringLiteral("on the file")) && d.Key(QStringLiteral("Up")) &&
                 f3(false, QStringLiteral("on the folder")) && d.Key(QStringLiteral("Down")) &&
                 f3(true, QStringLiteral("on the file again")),
             qPrintable(d.Error()));
    const int barItem = main.Geometry.width() / 7;
    QVERIFY2(d.Click(main, QPoint(barItem + barItem / 2, main.Geometry.height() - 10)),
             qPrintable(d.Error()));
    QVERIFY2(d.WaitFile(marker), qPrintable(d.Error()));
    QFile shown(marker);
    QVERIFY(shown.open(QIODevice::ReadOnly));
    QCOMPARE(shown.readAll().trimmed(), QFile::encodeName(left + QStringLiteral("/readme.txt")));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

// A click on the pane's folder summary shows the folder's properties, one on the free space those of
// its drive: each in a window of its own that has the keyboard.
void tst_PaneWindow::infoLabelsShowProperties()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    QVERIFY(TKVDesktop::MakeFile(left + QStringLiteral("/c.txt"), "x"));
    const QString root = QStorageInfo(d.Home()).rootPath();
    const QString rootName = QFileInfo(root).fileName().isEmpty() ? root : QFileInfo(root).fileName();
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();

    // The information bar's text rows: those the left pane's hidden-files mark, shown and hidden by
    // Alt+Z, draws on. The bar runs along both panes, above the list. Rows that change only now and
    // then (a window still drawing itself, the free space of a disk another program writes) are not
    // changed and put back by every toggle, and do not count. A free space figure read anew by each
    // toggle may still happen to come out the same way every time: on the drive row, below the bar,
    // that is no fault. The clicks below show that the band found is the bar.
    QImage marked;
    const QList<QPair<int, int>> bands =
        d.StepBands(main.Geometry, QStringLiteral("alt+z"), QStringLiteral("alt+z"), 3, &marked);
    QVERIFY2(!marked.isNull(), qPrintable(d.Error()));
    QString seen;
    for (const auto &[from, to] : bands)
        seen += QStringLiteral(" %1-%2").arg(from).arg(to);
    QVERIFY2(!bands.isEmpty() && bands.first().second - bands.first().first < 40,
             qPrintable(QStringLiteral("rows changed and put back by every toggle:") + seen + u'\n' +
                        d.Shot(QStringLiteral("info-bar-toggle"))));
    const int top = bands.first().first;
    const QList<int> text = TextColumns(marked.copy(0, top, marked.width(), bands.first().second - top + 1));
    QVERIFY(text.size() > 2);
    const int y = (top + bands.first().second) / 2;

    // The left pane's folder summary starts the bar, the right pane's free space ends it.
    const std::pair<QPoint, QString> clicks[] = {
        {{text.first() + 2, y}, QStringLiteral("^Properties of left$")},
        {{text.last() - 2, y},
         QStringLiteral("^Properties of %1$").arg(QRegularExpression::escape(rootName))},
    };
    for (const auto &[at, title] : clicks) {
        QVERIFY2(d.Click(main, at) && d.WaitWindow(title), qPrintable(title + u'\n' + d.Error()));
        QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(title), qPrintable(d.Error()));
        QVERIFY2(d.WaitFor([&] { return d.FocusedWindow().Id == main.Id; }, QStringLiteral("the focus back")),
                 qPrintable(d.Error()));
    }
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

// A divider's folder menu of the path bar, closed with Escape, a folder in it picked with the mouse
// or with Down and Return: the keys stay with the list. Letters go to its quick search and leave
// the path bar as it is (no address box opens to take them), and Alt+X ends the program.
void tst_PaneWindow::pathBarPickLeavesKeysWithList()
{
    TKVDesktop d;
    QVERIFY2(d.Start(), qPrintable(d.Error()));
    // A short path, so that the bar shows every level whole with room to spare: not under the
    // temporary folder of the test run, which may lie deep in the build tree.
    QTemporaryDir temp(QStringLiteral("/tmp/kvp-XXXXXX"));
    QVERIFY(temp.isValid());
    const QString left = temp.path() + QStringLiteral("/left");
    for (const char *name : {"/pick/alpha.txt", "/pick/beta.txt", "/pick/gamma.txt", "/pick/deeper/one.txt",
                             "/pick/deeper/three.txt", "/pick/deeper/two.txt", "/zeta/z.txt"})
        QVERIFY(TKVDesktop::MakeFile(left + QLatin1String(name), "x"));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, d.Home()}), qPrintable(d.Error()));
    const TKVDesktop::TWindow main = d.MainWindow();
    // Inside the left pane, clear of its frame.
    const QRect inside(main.Geometry.x() + 12, main.Geometry.y(), main.Geometry.width() / 2 - 24,
                       main.Geometry.height());

    // The address bar: the topmost rows that the address box takes over (Alt+` opens it).
    const QImage bar = d.GrabDrawn(inside);
    QVERIFY2(!bar.isNull(), qPrintable(d.Error()));
    // The frame's lines, drawn for the focus, change too: the bar is the first band of some height
    // that opening the box changes and Escape puts back.
    QPair<int, int> band(-1, -1);
    for (const QPair<int, int> &b :
         d.StepBands(inside, QStringLiteral("alt+grave"), QStringLiteral("Escape"), 2))
        if (b.second - b.first >= 8) {
            band = b;
            break;
        }
    QVERIFY2(band.first >= 0,
             qPrintable(QStringLiteral("no address bar found\n") + d.Shot(QStringLiteral("edit"))));
    const QRect rows(main.Geometry.x(), inside.y() + band.first, main.Geometry.width() / 2,
                     band.second - band.first + 1);
    const QImage pathBar = bar.copy(0, band.first, inside.width(), rows.height());
    QVERIFY2(d.WaitFor([&] { return d.Grab(rows.adjusted(12, 0, -12, 0)) == pathBar; },
                       QStringLiteral("the path bar back")),
             qPrintable(d.Error()));

    // Closed with Escape in "left"; "pick" chosen there with the mouse; "deeper" chosen in "pick"
    // with the keys. The letters then typed move the list's cursor.
    struct TRound
    {
        const char *Name, *Typed;
        bool Mouse;
        const char *Keys;
    };
    const TRound rounds[] = {
        {"closed with Escape", "z", false, "Escape"},
        {"picked with the mouse", "g", true, ""},
        {"picked with Down and Return", "tw", false, "Down Return"},
    };
    for (const TRound &round : rounds) {
        const QString name = QString::fromLatin1(round.Name);
        const int x = LastDividerX(d.GrabStill(rows));
        QVERIFY2(x > 0, qPrintable(name + u'\n' + d.Shot(QStringLiteral("path-bar"))));
        const QImage before = d.GrabStill(main.Geometry);
        QVERIFY2(d.Click(main, QPoint(x, rows.center().y() - main.Geometry.y())) &&
                     d.WaitFor([&] { return d.OpenMenus() == 1; }, QStringLiteral("the folder menu ") + name),
                 qPrintable(d.Error()));
        if (round.Mouse) {
            const TKVDesktop::TWindow menu = d.Menus().first();
            QVERIFY2(d.Click(menu, QPoint(menu.Geometry.width() / 2, 12)), qPrintable(d.Error()));
        } else {
            QVERIFY2(d.Key(QString::fromLatin1(round.Keys)), qPrintable(d.Error()));
        }
        QVERIFY2(d.WaitFor([&] { return d.OpenMenus() == 0; }, QStringLiteral("no menu ") + name) &&
                     d.ParkPointer(),
                 qPrintable(d.Error()));
        // A folder picked is listed: the window is drawn anew.
        if (round.Mouse || QByteArray(round.Keys).contains("Return"))
            QVERIFY2(
                d.WaitFor([&] { return d.Grab(main.Geometry) != before; }, QStringLiteral("the pick listed")),
                qPrintable(d.Error()));
        const QImage still = d.GrabStill(main.Geometry);
        const QImage path = d.GrabStill(rows);
        QVERIFY2(d.Type(QString::fromLatin1(round.Typed)) && !d.GrabChanged(main.Geometry, still).isNull(),
                 qPrintable(d.Error()));
        QVERIFY2(d.GrabStill(rows) == path,
                 qPrintable(name + QStringLiteral(": the typed letters reached the address bar\n") +
                            d.Shot(QStringLiteral("typed"))));
    }
    QVERIFY2(d.Key(QStringLiteral("alt+x")) && d.WaitEnded(), qPrintable(d.Error()));
    // The picks went where they said: the pane's folder kept at exit is the last one picked.
    QFile ini(d.UserDir() + QStringLiteral("/korvabine.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray raw = ini.readAll();
    const QString settings =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
    QVERIFY2(settings.contains(QStringLiteral("lastpath1=") + left + QStringLiteral("/pick/deeper")),
             qPrintable(settings));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_PaneWindow)
#include "tst_PaneWindow.moc"
