// The icon pass over a listed folder: the disk source lists N files, then the icon thread walks
// every entry and hands its results to the interface thread, as a pane does. Prints the listing
// time, the icon pass time (the aim: no longer than the listing), and the longest the interface
// thread went without running its event loop meanwhile (one frame is 16.7 ms), plus how many
// queued calls carried the results. Each size runs in a fresh process.
// Usage: icon_pass [counts...]   (default 10000 100000 1000000; KV_BENCH_RUNS runs, default 3;
// KV_BENCH_DIR keeps the prepared folders there between runs)
//        icon_pass --child DIR   (prints "list-ms icons-ms stall-ms calls results busy-ms")

#include "BenchCommon.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVImageThread.h"
#include "panes/sources/FileSystemEnumerator.h"
#include "shell/KVSysImageList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Kvfilelistview;

namespace {

class TCallCounter : public QObject
{
public:
    int Calls = 0;

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        Calls += Event->type() == QEvent::MetaCall;
        return false;
    }
};

int Child(const QString &Folder)
{
    TKVFileSystemEnumerator source;
    if (!source.SetPath(Folder)) return 1;
    TKVFileList list;
    QElapsedTimer t;
    t.start();
    source.GetList(&list);
    const double listMs = t.nsecsElapsed() / 1e6;

    pruvoShell::TKVShellImageList images;
    TKVImageThread thread(images, KVMakeImageTasks(list), 1, false, Folder, 96);
    int results = 0;
    thread.OnResult = [&](const TKVImageResult &R) { results += KVApplyImageResult(list, 1, R); };
    QEventLoop loop;
    thread.OnDone = [&](TKVImageThread *) { loop.quit(); };
    QElapsedTimer sinceTick;
    double stall = 0;
    double busy = 0; // the longest the thread worked between two ticks, waits for a processor left out
    double cpuAtTick = KVBench::ThreadCpuMs();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        stall = std::max(stall, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        const double cpu = KVBench::ThreadCpuMs();
        busy = std::max(busy, cpu - cpuAtTick);
        cpuAtTick = cpu;
    });
    TCallCounter calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    t.restart();
    sinceTick.start();
    cpuAtTick = KVBench::ThreadCpuMs();
    ticker.start();
    thread.start();
    loop.exec();
    const double iconMs = t.nsecsElapsed() / 1e6;
    std::printf("%.3f %.3f %.3f %d %d %.3f\n", listMs, iconMs, stall, calls.Calls, results, busy);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(QString::fromLocal8Bit(argv[2]));
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, QString::fromLocal8Bit(argv[i]).toInt()));
    if (counts.empty()) counts = {10000, 100000, 1000000};
    const int runs =
        qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_RUNS") : 3;
    QTemporaryDir temp;
    const QString base =
        qEnvironmentVariableIsSet("KV_BENCH_DIR") ? qEnvironmentVariable("KV_BENCH_DIR") : temp.path();
    for (const int count : counts) {
        const QString folder = KVBench::PreparedFolder(base, count);
        if (folder.isEmpty()) return 1;
        std::vector<double> list, icons, stalls, busy;
        int calls = 0, results = 0;
        for (int r = 0; r < runs; ++r) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), folder});
            p.waitForFinished(-1);
            const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 6) return 1;
            list.push_back(parts[0].toDouble());
            icons.push_back(parts[1].toDouble());
            stalls.push_back(parts[2].toDouble());
            calls = parts[3].toInt();
            results = parts[4].toInt();
            busy.push_back(parts[5].toDouble());
        }
        const double l = KVBench::Median(list), i = KVBench::Median(icons);
        std::printf(
            "icon_pass: %8d files  listing %8.1f ms  icon pass %8.1f ms  ratio %.2f x the listing  longest "
            "stall %.1f ms (worst run %.1f), of it work %.1f ms (worst run %.1f)  %d results in %d queued "
            "calls  (load %.2f)\n",
            count, l, i, i / l, KVBench::Median(stalls), *std::max_element(stalls.begin(), stalls.end()),
            KVBench::Median(busy), *std::max_element(busy.begin(), busy.end()), results, calls,
            KVBench::LoadNow());
    }
    return 0;
}
