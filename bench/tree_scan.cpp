// The folder tree: scans a folder into a tree with no depth limit, saves and reloads its cache
// file, next to `find FOLDER -xdev -type d | wc -l`; then loads and shows a cache of 100,000
// folders in the tree control.
// Usage: tree_scan [folder] [runs]   (default /usr, 5 runs; the first pass only warms the cache)

#include "panes/tree/KVCustomFolderTreeView.h"
#include "panes/tree/KVTreeItems.h"
#include "panes/tree/KVTreeScan.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    return 0;
}
