// Starts the whole program (a fresh process each time) with its left pane on a folder of N files
// and times the start up to the main window's first expose, next to the same start on an empty
// folder; each child also tells how many entries its pane held then and how long the rest took
// to come in (the read going on after the window is up). The sizes take turns within each run.
// The right pane stands on an empty folder.
// Usage: start_window [counts...]   (default 10000 100000 1000000; KV_BENCH_RUNS runs, default 7;
// KV_BENCH_DIR keeps the prepared folders there between runs). Run it under xvfb-run for a real
// X server; without a display it uses the offscreen platform.
//        start_window --child DIR USERDIR   (one start; prints "expose-ms listed-then full-ms made-ms
//        shown-ms cpu-ms gap-ms busy-ms": the window made with its panes listed, show() returned,
//        the interface thread's processor time up to the expose, and after it, while the rest
//        came in, the longest gap between two turns of the event loop and the longest the thread
//        worked in one go)

#include "BenchCommon.h"
#include "core/KorvabineStartup.h"
#include "main/formMain.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListView.h"
#include "panes/sources/ListAdapter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// One frame at 60 Hz: the longest the interface thread may work in one go.
constexpr double FrameMs = 16.0;

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Notes the first expose of the window it watches.
class TExposeWatch : public QObject
{
public:
    double ExposedAt = 0;
    double ExposedCpu = 0; // the interface thread's processor time then
    double MadeAt = 0;     // the window made, its panes listed
    double ShownAt = 0;    // show() returned
    int ListedThen = 0;
    TKorvabineView *Pane = nullptr;

protected:
    bool eventFilter(QObject *Object, QEvent *Event) override
    {
        if (Event->type() == QEvent::Expose && ExposedAt == 0) {
            ExposedAt = NowMs();
            ExposedCpu = KVBench::ThreadCpuMs(); // the part the load does not stretch
            if (Pane) ListedThen = Pane->ListView()->FileList()->Count();
        }
        return QObject::eventFilter(Object, Event);
    }
};

int Child(int argc, char **argv, double Started)
{
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString user = QString::fromLocal8Bit(argv[3]);
    const QString right = user + QStringLiteral("/right");
    QDir().mkpath(right);
    QApplication app(argc, argv);
    std::unique_ptr<TfMain> window;
    TExposeWatch watch;
    QTimer poll;
    // While the rest comes in: the longest the event loop went without a turn, and the longest
    // the interface thread worked in one go (waits for a processor left out).
    double lastTurn = 0, lastCpu = 0, longestGap = 0, longestBusy = 0;
    Korvabine::KVRunProgram(app, [&] {
        window = std::make_unique<TfMain>(
            QStringList{QStringLiteral("korvabine"), QStringLiteral("/userdir:") + user,
                        QStringLiteral("/dir1:") + folder, QStringLiteral("/dir2:") + right});
        if (window->FAbortStart) return true;
        const double made = NowMs();
        watch.Pane = window->GetViews(0);
        window->show();
        watch.MadeAt = made;
        watch.ShownAt = NowMs();
        // The expose reaches the native window; it comes from the server after show().
        window->windowHandle()->installEventFilter(&watch);
        // Ends once the window is up and every pane holds its whole folder.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (watch.ExposedAt == 0) return;
            const double now = NowMs(), cpu = KVBench::ThreadCpuMs();
            if (lastTurn > 0) {
                longestGap = std::max(longestGap, now - lastTurn);
                longestBusy = std::max(longestBusy, cpu - lastCpu);
            }
            lastTurn = now;
            lastCpu = cpu;
            for (int i = 0; i < 2; ++i)
                if (TKorvabineView *pane = window->GetViews(i);
                    pane && pane->Adapter()->Enumerator && pane->Adapter()->Enumerator->Reading())
                    return;
            std::printf("%.3f %d %.3f %.3f %.3f %.3f %.3f %.3f\n", watch.ExposedAt - Started,
                        watch.ListedThen, NowMs() - Started, watch.MadeAt - Started, watch.ShownAt - Started,
                        watch.ExposedCpu, longestGap, longestBusy);
            // For lining the start up with a profile taken against CLOCK_MONOTONIC.
            if (qEnvironmentVariableIsSet("KV_BENCH_EXPOSE_AT"))
                std::fprintf(stderr, "expose at %.6f s\n", watch.ExposedAt / 1e3);
            std::fflush(stdout);
            std::_Exit(0);
        });
        poll.start(1);
        return false;
    });
    return 1;
}

struct TStart
{
    double ExposeMs = 0;
    double FullMs = 0;
    double MadeMs = 0;
    double ShownMs = 0;
    double CpuMs = 0;  // the interface thread's processor time up to the expose
    double GapMs = 0;  // after the expose, while the rest came in: the longest between two turns
    double BusyMs = 0; // of the event loop, and the longest the thread worked in one go
    int ListedThen = 0;
};

TStart RunChild(const QString &Folder)
{
    QTemporaryDir user;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), Folder, user.path()});
    p.waitForFinished(-1);
    // The display server and the system are still tearing the child down for a while: the next
    // start would pay for it, and with the sizes taking turns always the same one.
    QThread::msleep(300);
    TStart s;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 8) {
        s.ExposeMs = parts[0].toDouble();
        s.ListedThen = parts[1].toInt();
        s.FullMs = parts[2].toDouble();
        s.MadeMs = parts[3].toDouble();
        s.ShownMs = parts[4].toDouble();
        s.CpuMs = parts[5].toDouble();
        s.GapMs = parts[6].toDouble();
        s.BusyMs = parts[7].toDouble();
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const double started = NowMs();
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return Child(argc, argv, started);
    }
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, QString::fromLocal8Bit(argv[i]).toInt()));
    if (counts.empty()) counts = {10000, 100000, 1000000};
    const int runs =
        qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_RUNS") : 7;
    QTemporaryDir temp;
    const QString base =
        qEnvironmentVariableIsSet("KV_BENCH_DIR") ? qEnvironmentVariable("KV_BENCH_DIR") : temp.path();
    const QString empty = base + QStringLiteral("/empty");
    QDir().mkpath(empty);
    std::vector<QString> folders;
    for (const int count : counts) {
        folders.push_back(KVBench::PreparedFolder(base, count));
        if (folders.back().isEmpty()) {
            std::fprintf(stderr, "cannot prepare %d files\n", count);
            return 1;
        }
    }
    std::printf("start_window: start to first expose of the main window, %d fresh processes each (median), "
                "platform %s\n",
                runs, qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    const double loadBefore = KVBench::LoadNow();
    RunChild(empty); // warm the caches
    for (const QString &f : folders)
        RunChild(f);
    std::vector<std::vector<TStart>> results(counts.size() + 1);
    for (int r = 0; r < runs; ++r) {
        results[0].push_back(RunChild(empty));
        for (size_t i = 0; i < counts.size(); ++i)
            results[i + 1].push_back(RunChild(folders[i]));
    }
    const auto median = [](const std::vector<TStart> &Starts, double TStart::*Field) {
        std::vector<double> v;
        for (const TStart &s : Starts)
            v.push_back(s.*Field);
        return KVBench::Median(v);
    };
    const double emptyMs = median(results[0], &TStart::ExposeMs);
    std::printf("  load average %.2f -> %.2f\n", loadBefore, KVBench::LoadNow());
    // Where the start goes: making the window (its panes listed), show(), then up to the expose.
    const auto phases = [&](const std::vector<TStart> &Starts) {
        std::printf(
            "      made %.1f ms, show %.1f ms, to expose %.1f ms; interface thread busy %.1f ms of it\n",
            median(Starts, &TStart::MadeMs),
            median(Starts, &TStart::ShownMs) - median(Starts, &TStart::MadeMs),
            median(Starts, &TStart::ExposeMs) - median(Starts, &TStart::ShownMs),
            median(Starts, &TStart::CpuMs));
    };
    std::printf("  empty folder        window %8.1f ms\n", emptyMs);
    phases(results[0]);
    for (size_t i = 0; i < counts.size(); ++i) {
        const double ms = median(results[i + 1], &TStart::ExposeMs);
        // Each run's start beside the empty folder's start of the same turn: the load moves less
        // between two neighbours than over the whole run.
        std::vector<double> pairs;
        for (int r = 0; r < runs; ++r)
            pairs.push_back(results[i + 1][size_t(r)].ExposeMs /
                            std::max(1e-3, results[0][size_t(r)].ExposeMs));
        std::printf(
            "  %8d files      window %8.1f ms  ratio %.2f x empty (per pair %.2f, range %.2f-%.2f)  (%d "
            "entries listed then; every entry in at %.1f ms)\n",
            counts[i], ms, ms / emptyMs, KVBench::Median(pairs),
            *std::min_element(pairs.begin(), pairs.end()), *std::max_element(pairs.begin(), pairs.end()),
            results[i + 1].back().ListedThen, median(results[i + 1], &TStart::FullMs));
        phases(results[i + 1]);
        std::printf("      while the rest came in: longest gap %.1f ms, longest busy %.1f ms (medians)\n",
                    median(results[i + 1], &TStart::GapMs), median(results[i + 1], &TStart::BusyMs));
        // The longest the interface thread works in one go while the folder comes in, beside the
        // one frame it may take; per run, as the runs took turns.
        const double busy = median(results[i + 1], &TStart::BusyMs);
        std::printf("      longest busy while a %d-entry folder comes in: %.1f ms, reference one frame %.1f "
                    "ms, %.2f x (per run:",
                    counts[i], busy, FrameMs, busy / FrameMs);
        for (const TStart &s : results[i + 1])
            std::printf(" %.1f", s.BusyMs);
        std::printf(")  load %s\n", qPrintable(KVBench::LoadAverage()));
    }
    return 0;
}
