// Lists a folder of 100,000 files through the disk source and sorts it, next to
// `find DIR -maxdepth 1 -printf '%s %T@ %m %f\n'` over the same folder.

#include "BenchCommon.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/FileSystemEnumerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace Kvfilelistview;

namespace {

constexpr int FileCount = 100000;
constexpr int Runs = 7;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !KVBench::MakeFiles(dir.path(), FileCount)) {
        std::fprintf(stderr, "cannot prepare %d files\n", FileCount);
        return 1;
    }
    std::printf("list_folder: %d files in one folder, %d runs each (median)\n", FileCount, Runs);

    auto runFind = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        find.start(QStringLiteral("find"), {dir.path(), QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                            QStringLiteral("-printf"), QStringLiteral("%s %T@ %m %f\n")});
        find.waitForFinished(-1);
        return t.nsecsElapsed() / 1e6;
    };
    runFind(); // warm the caches for both

    std::vector<double> findMs, listMs, sortMs, totalMs;
    int listed = 0;
    for (int r = 0; r < Runs; ++r) {
        findMs.push_back(runFind());

        TKVFileSystemEnumerator source;
        source.SetPath(dir.path());
        TKVFileList list;
        list.SetSortType(fstNone); // listing alone first, then the sort a pane does
        QElapsedTimer t;
        t.start();
        listed = source.GetList(&list);
        const qint64 listed_ns = t.nsecsElapsed();
        list.SetSortType(fstName);
        const qint64 total_ns = t.nsecsElapsed();
        listMs.push_back(listed_ns / 1e6);
        sortMs.push_back((total_ns - listed_ns) / 1e6);
        totalMs.push_back(total_ns / 1e6);
    }

    const double find = KVBench::Median(findMs), list = KVBench::Median(listMs),
                 sort = KVBench::Median(sortMs), total = KVBench::Median(totalMs);
    auto rate = [](double ms) { return FileCount / (ms / 1000.0); };
    std::printf("  find -printf           %8.1f ms  %10.0f entries/s\n", find, rate(find));
    std::printf("  enumerator listing     %8.1f ms  %10.0f entries/s  ratio %.2f x find\n", list, rate(list),
                list / find);
    std::printf("  sort by name           %8.1f ms\n", sort);
    std::printf("  listing + sort         %8.1f ms  %10.0f entries/s  ratio %.2f x find\n", total,
                rate(total), total / find);
    std::printf("  entries listed: %d\n", listed);
    return listed == FileCount + 1 ? 0 : 1;
}
