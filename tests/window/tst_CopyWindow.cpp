// Copying in the real window: the question asked when the copy meets a file of the same name shows
// both sides' size and time lines whole, at 1x and 2x.

#include "support/KVDesktop.h"

#include <QtTest>

namespace {

// A sparse file of Size bytes last written at Time (local time).
bool MakeDatedFile(const QString &Path, qint64 Size, const QDateTime &Time)
{
    QFile f(Path);
    return QDir().mkpath(QFileInfo(Path).absolutePath()) && f.open(QIODevice::WriteOnly) && f.resize(Size) &&
           f.setFileTime(Time, QFileDevice::FileModificationTime);
}

bool White(QRgb Pixel)
{
    return Pixel == qRgb(255, 255, 255);
}

// The inside of the white panel that holds both sides of the question, in the dialog's picture:
// from the first row that is white across a third of the dialog, the white run a few rows lower
// gives its left and right, and its left column, clear of every line in it, gives its foot.
QRect PanelInside(const QImage &Dialog, int Scale)
{
    for (int y = 0; y < Dialog.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < Dialog.width(); ++x) {
            run = White(Dialog.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest < Dialog.width() / 3) continue;
        const int top = y + 3 * Scale;
        int left = -1, right = -1;
        for (int x = 0, start = -1; x <= Dialog.width(); ++x) {
            if (x < Dialog.width() && White(Dialog.pixel(x, top))) {
                if (start < 0) start = x;
            } else if (start >= 0) {
                if (x - start > right - left) std::tie(left, right) = std::pair(start, x - 1);
                start = -1;
            }
        }
        int bottom = top;
        while (bottom + 1 < Dialog.height() && White(Dialog.pixel(left + Scale, bottom + 1)))
            ++bottom;
        return QRect(QPoint(left, top), QPoint(right, bottom - 3 * Scale));
    }
    return {};
}

} // namespace

class tst_CopyWindow : public QObject
{
    Q_OBJECT
private slots:
    void fileExistsLinesWhole_data();
    void fileExistsLinesWhole();
};

void tst_CopyWindow::fileExistsLinesWhole_data()
{
    QTest::addColumn<int>("scale");
    QTest::newRow("1x") << 1;
    QTest::newRow("2x") << 2;
}

// Ten-digit and seven-digit sizes with weekdays and months of the longest names: the lines that
// Overwrite and Overwrite Newer are decided on end well inside the panel, none cut at its edge.
void tst_CopyWindow::fileExistsLinesWhole()
{
    QFETCH(int, scale);
    TKVDesktop d;
    QVERIFY2(d.Start(scale), qPrintable(d.Error()));
    const QString left = d.Home() + QStringLiteral("/left");
    const QString right = d.Home() + QStringLiteral("/right");
    QVERIFY(MakeDatedFile(left + QStringLiteral("/big.bin"), 1234567890,
                          QDateTime(QDate(2026, 9, 30), QTime(12, 0))));
    QVERIFY(MakeDatedFile(right + QStringLiteral("/big.bin"), 9876543,
                          QDateTime(QDate(2025, 9, 17), QTime(12, 34, 56))));
    QVERIFY2(d.ParkPointer() && d.StartProgram({left, right}), qPrintable(d.Error()));

    // F5 copies the file under the cursor into the other pane's folder, which the chooser proposes.
    QVERIFY2(d.Key(QStringLiteral("Down")) && d.Key(QStringLiteral("F5")) &&
                 d.WaitWindow(QStringLiteral("^Copy")) && d.Key(QStringLiteral("Return")),
             qPrintable(d.Error()));
    const QString title = QStringLiteral("^Confirm File/Folder Replace$");
    TKVDesktop::TWindow question;
    QVERIFY2(d.WaitWindow(title, &question), qPrintable(d.Error()));
    const QImage shown = d.GrabDrawn(question.Geometry);
    QVERIFY2(!shown.isNull(), qPrintable(d.Error()));

    const QRect panel = PanelInside(shown, scale);
    if (panel.width() < 300 * scale || panel.height() < 100 * scale)
        QFAIL(qPrintable(QStringLiteral("no panel found\n") + d.Shot(QStringLiteral("question"))));
    // Along the panel's right edge nothing is drawn: a line cut there runs into it.
    for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.right() - 6 * scale; x <= panel.right(); ++x)
            if (qGray(shown.pixel(x, y)) <= 215)
                QFAIL(qPrintable(QStringLiteral("a line reaches the panel's edge at %1,%2\n").arg(x).arg(y) +
                                 d.Shot(QStringLiteral("question"))));

    QVERIFY2(d.Key(QStringLiteral("Escape")) && d.WaitGone(title), qPrintable(d.Error()));
    QCOMPARE(QFileInfo(right + QStringLiteral("/big.bin")).size(), qint64(9876543));
    QVERIFY2(d.Clean(), qPrintable(d.Error()));
}

QTEST_MAIN(tst_CopyWindow)
#include "tst_CopyWindow.moc"
