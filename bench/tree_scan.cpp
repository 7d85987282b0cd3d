// The folder tree: scans a folder into a tree with no depth limit, saves and reloads its cache
// file, next to `find FOLDER -xdev -type d | wc -l`; then loads and shows a cache of 100,000
// folders in the tree control; then a folder of 50,000 sub-folders is put into a tree and a cache
// of 50,000 sibling lines is read shuffled, each next to the same cache read in order.
// Usage: tree_scan [folder] [runs] [wide]   (default /usr, 5 runs, 50000 sub-folders; the first
// pass only warms the cache)

#include "panes/tree/KVCustomFolderTreeView.h"
#include "panes/tree/KVTreeItems.h"
#include "panes/tree/KVTreeScan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double medianMs(int Runs, const std::function<void()> &Work)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        Work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qint64 runFindWc(const QString &Folder)
{
    QProcess find, wc;
    find.setStandardOutputProcess(&wc);
    find.start(QStringLiteral("find"),
               {Folder, QStringLiteral("-xdev"), QStringLiteral("-type"), QStringLiteral("d")});
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l")});
    find.waitForFinished(-1);
    wc.waitForFinished(-1);
    return QString::fromLocal8Bit(wc.readAllStandardOutput()).trimmed().toLongLong();
}

// Cache lines as the file holds them, written whole (UTF-16 LE, CR LF after every line).
bool writeLines(const QString &File, const QStringList &Lines)
{
    QString text;
    for (const QString &l : Lines)
        text += l + QStringLiteral("\r\n");
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.constData(), text.size(), bytes.data());
    QFile f(File);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Names like a folder of downloads or photos: mixed case, digits, no order of their own.
QString wideName(int I)
{
    static const char *const stems[] = {"IMG_", "Report ", "backup-", "Photos ", "src_", "Zeta ", "alpha-"};
    return QString::fromLatin1(stems[I % 7]) + QString::number((I * 7919) % 1000003);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args[1] : QStringLiteral("/usr");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;
    QTemporaryDir dir;

    // Scan into a tree.
    qint64 folders = 0;
    int items = 0;
    TKVTreeScanner scanner;
    scanner.Options.ShowHidden = true;
    QStringList lines;
    scanner.ScanDirectory(folder, 0, folder, lines); // warm the cache
    const double scanMs = medianMs(runs, [&] {
        TKVTreeItems tree;
        QStringList l;
        scanner.ScanDirectory(folder, 0, folder, l);
        tree.ListToTree(l);
        folders = scanner.FolderCount() + 1;
        items = tree.Count();
    });
    qint64 findCount = 0;
    runFindWc(folder);
    const double findMs = medianMs(runs, [&] { findCount = runFindWc(folder); });
    std::printf(
        "scan %-12s %9.1f ms  %8lld folders (%d in tree) %9.0f folders/s | find -xdev -type d | wc -l "
        "%9.1f ms  %8lld folders %9.0f folders/s | ratio %.2f\n",
        qPrintable(folder), scanMs, folders, items, folders / scanMs * 1000, findMs, findCount,
        findCount / findMs * 1000, scanMs / findMs);

    // Save and reload that tree's cache.
    TKVTreeItems tree;
    tree.ListToTree(lines);
    const QString file = dir.filePath("scan.qcd");
    const double saveMs = medianMs(runs, [&] { tree.SaveToFile(file); });
    const double loadMs = medianMs(runs, [&] {
        TKVTreeItems back;
        back.LoadFromFile(file);
    });
    std::printf("save cache %9.1f ms   reload cache %9.1f ms   (%d folders, %lld bytes)\n", saveMs, loadMs,
                tree.Count(), QFileInfo(file).size());

    // A cache of 100,000 folders (100 x 100 x 9 below 100 first-level folders), loaded and shown.
    {
        TKVTreeItems big;
        TKVTreeItem *root = big.SetRoot(QStringLiteral("/big"));
        big.BeginUpdate();
        for (int a = 0; a < 100; ++a) {
            TKVTreeItem *ia = big.AddChild(root, QStringLiteral("folder %1").arg(a));
            for (int b = 0; b < 100; ++b) {
                TKVTreeItem *ib = big.AddChild(ia, QStringLiteral("sub folder %1").arg(b));
                ib->FExpanded = b < 2;
                for (int c = 0; c < 9; ++c)
                    big.AddChild(ib, QStringLiteral("leaf %1").arg(c));
            }
        }
        big.EndUpdate();
        const QString bigFile = dir.filePath("big.qcd");
        big.SaveToFile(bigFile);
        int shown = 0;
        const double showMs = medianMs(runs, [&] {
            TKVCustomFolderTreeView view;
            view.resize(600, 800);
            view.Items()->LoadFromFile(bigFile);
            view.SetFocused(view.Items()->Root());
            view.grab();
            shown = view.Items()->Count();
        });
        std::printf("load and show a cache of %d folders %9.1f ms (aim: under 300 ms)\n", shown, showMs);
    }

    // A wide folder: its sub-folders put into a tree as opening it does (scan, lines to a tree,
    // grafted under its parent), and its cache read with the sibling lines in order and shuffled.
    {
        const int wide = args.size() > 3 ? std::max(2, args[3].toInt()) : 50000;
        const QString root = dir.filePath("wide");
        QStringList lines{QStringLiteral("1 0") + root};
        for (int i = 0; i < wide; ++i)
            lines << QStringLiteral("0 1") + wideName(i);
        TKVTreeItems ordered;
        ordered.ListToTree(lines);
        const QString sortedFile = dir.filePath("sorted.qcd");
        ordered.SaveToFile(sortedFile);
        QStringList shuffled = lines.mid(1);
        std::mt19937 random(41);
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        shuffled.prepend(lines.first());
        const QString shuffledFile = dir.filePath("shuffled.qcd");
        writeLines(shuffledFile, shuffled);

        const QByteArray base = QFile::encodeName(root);
        ::mkdir(base.constData(), 0755);
        for (int i = 0; i < wide; ++i)
            ::mkdir((base + '/' + QFile::encodeName(wideName(i))).constData(), 0755);

        int readCount = 0, shuffledCount = 0, attached = 0;
        const double sortedMs = medianMs(runs, [&] {
            TKVTreeItems t;
            t.LoadFromFile(sortedFile);
            readCount = t.Count();
        });
        const double shuffledMs = medianMs(runs, [&] {
            TKVTreeItems t;
            t.LoadFromFile(shuffledFile);
            shuffledCount = t.Count();
        });
        TKVTreeScanner wideScanner;
        QStringList scanned;
        wideScanner.ScanDirectory(root, 1, QStringLiteral("wide"), scanned);
        const double graftMs = medianMs(runs, [&] {
            TKVTreeItems t;
            t.SetRoot(dir.path());
            TKVTreeItems part;
            part.ListToTree(scanned);
            TKVTreeItem *copy = t.AttachSubTree(t.Root(), part.Root());
            attached = copy ? t.Count() - 2 : 0;
        });
        const double openMs = medianMs(runs, [&] {
            QStringList l;
            wideScanner.ScanDirectory(root, 1, QStringLiteral("wide"), l);
            TKVTreeItems t;
            t.SetRoot(dir.path());
            TKVTreeItems part;
            part.ListToTree(l);
            t.AttachSubTree(t.Root(), part.Root());
        });
        std::printf("cache of %d sibling lines: read in order %9.1f ms (%d items), shuffled %9.1f ms (%d "
                    "items) | ratio %.2f\n",
                    wide, sortedMs, readCount, shuffledMs, shuffledCount, shuffledMs / sortedMs);
        std::printf("folder of %d sub-folders put into a tree %9.1f ms (%d attached) | ratio to the read in "
                    "order %.2f; with its scan %9.1f ms | ratio %.2f\n",
                    wide, graftMs, attached, graftMs / sortedMs, openMs, openMs / sortedMs);
    }
    return 0;
}
