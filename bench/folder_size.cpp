// Folder size and file count over a large tree, next to "du -sb" and "find -type f | wc -l".
// Usage: folder_size [folder] [runs]   (default /usr, 5 runs; the first pass only warms the cache)

#include "shell/KVShellUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct TFigure
{
    double Millis = 0;
    QString Value;
};

TFigure median(int Runs, const std::function<QString()> &Work)
{
    std::vector<double> times;
    QString value;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        value = Work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], value};
}

QString runDu(const QString &Folder)
{
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), Folder});
    du.waitForFinished(-1);
    return QString::fromLocal8Bit(du.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0);
}

QString runFindWc(const QString &Folder)
{
    QProcess find, wc;
    find.setStandardOutputProcess(&wc);
    find.start(QStringLiteral("find"), {Folder, QStringLiteral("-type"), QStringLiteral("f")});
    wc.start(QStringLiteral("wc"), {QStringLiteral("-l")});
    find.waitForFinished(-1);
    wc.waitForFinished(-1);
    return QString::fromLocal8Bit(wc.readAllStandardOutput()).trimmed();
}

void report(const char *What, const TFigure &Ours, const char *Tool, const TFigure &Theirs)
{
    std::printf("%-22s %10.1f ms  value %-14s | %-22s %10.1f ms  value %-14s | ratio %.2f\n", What,
                Ours.Millis, qPrintable(Ours.Value), Tool, Theirs.Millis, qPrintable(Theirs.Value),
                Ours.Millis / Theirs.Millis);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral("/usr");
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    // Warm the directory cache once so that every contestant reads the same memory.
    pruvoShell::GetFolderSize(folder);
    runDu(folder);

    const TFigure size = median(runs, [&] { return QString::number(pruvoShell::GetFolderSize(folder)); });
    const TFigure du = median(runs, [&] { return runDu(folder); });
    const TFigure count =
        median(runs, [&] { return QString::number(pruvoShell::GetFileCountInFolder(folder)); });
    const TFigure find = median(runs, [&] { return runFindWc(folder); });
    qint64 c = 0, s = 0;
    const TFigure both = median(runs, [&] {
        pruvoShell::ScanFolder(folder, c, s);
        return QString::number(c);
    });

    std::printf("folder %s, median of %d runs (ratio = ours / tool, below 1 is faster)\n", qPrintable(folder),
                runs);
    report("GetFolderSize", size, "du -sb", du);
    report("GetFileCountInFolder", count, "find -type f | wc -l", find);
    report("ScanFolder (both)", both, "du -sb", du);
    // The values differ by design: du also counts folders and each hard link once, find counts
    // only regular files; ours counts every entry that is not a folder (links included).
    return 0;
}
