// Lists a folder through the disk source and sorts it by name, each time in a fresh process, next to
// the floor every lister pays: a plain readdir + fstatat loop in C that keeps each name and its
// size, time and mode (run as a separate process too, the two taking turns). Prints the time, the
// processor time of the whole process, the heap each keeps per entry and the peak of its resident
// memory per entry over the same process listing an empty folder, and, for the smaller folders,
// `find DIR -maxdepth 1 -printf` in process.
// Usage: list_folder [counts...]   (default 10000 100000 1000000; KV_BENCH_RUNS runs each, default 7;
// KV_BENCH_DIR keeps the prepared folders there between runs)
//        list_folder --raw DIR | --ours DIR   (one timed listing; prints "ms bytes-per-entry count
//        cpu-ms peak-kB")

#include "BenchCommon.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/FileSystemEnumerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Kvfilelistview;

namespace {

size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The process's processor time, every thread, user and system.
double ProcessCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The peak of the resident memory so far, in kB (VmHWM).
long PeakKb()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

double NowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The floor: what any program that shows a folder's names with their sizes and times must do.
int RawLoop(const char *Folder)
{
    struct TEntry
    {
        std::string Name;
        long long Size;
        long long Time;
        unsigned Mode;
    };
    const size_t heap = HeapInUse();
    const double start = NowMs(), cpu = ProcessCpuMs();
    std::vector<TEntry> entries;
    DIR *dir = ::opendir(Folder);
    if (!dir) return 1;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back({e->d_name, (long long)st.st_size, (long long)st.st_mtim.tv_sec, st.st_mode});
    }
    ::closedir(dir);
    const double ms = NowMs() - start;
    std::printf("%.3f %.1f %zu %.3f %ld\n", ms,
                double(HeapInUse() - heap) / double(std::max<size_t>(1, entries.size())), entries.size(),
                ProcessCpuMs() - cpu, PeakKb());
    return 0;
}

// Ours: the pane's source lists the folder into a list, which sorts it by name.
int Ours(const QString &Folder)
{
    TKVFileSystemEnumerator source;
    if (!source.SetPath(Folder)) return 1;
    const size_t heap = HeapInUse();
    const double start = NowMs(), cpu = ProcessCpuMs();
    auto list = std::make_unique<TKVFileList>();
    const int listed = source.GetList(list.get());
    const double ms = NowMs() - start;
    std::printf("%.3f %.1f %d %.3f %ld\n", ms, double(HeapInUse() - heap) / std::max(1, listed), listed,
                ProcessCpuMs() - cpu, PeakKb());
    return 0;
}

struct TChild
{
    double Ms = 0;
    double BytesPerEntry = 0;
    long Count = 0;
    double CpuMs = 0;
    long PeakKb = 0;
};

TChild RunChild(const QString &Mode, const QString &Folder)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {Mode, Folder});
    p.waitForFinished(-1);
    TChild c;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() == 5) {
        c.Ms = parts[0].toDouble();
        c.BytesPerEntry = parts[1].toDouble();
        c.Count = parts[2].toLong();
        c.CpuMs = parts[3].toDouble();
        c.PeakKb = parts[4].toLong();
    }
    return c;
}

double FindMs(const QString &Folder)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"), {Folder, QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                        QStringLiteral("-printf"), QStringLiteral("%s %T@ %m %f\n")});
    find.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--raw") == 0) return RawLoop(argv[2]);
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--ours") == 0) return Ours(QString::fromLocal8Bit(argv[2]));

    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, QString::fromLocal8Bit(argv[i]).toInt()));
    if (counts.empty()) counts = {10000, 100000, 1000000};
    const int runs =
        qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("KV_BENCH_RUNS") : 7;
    QTemporaryDir temp;
    const QString base =
        qEnvironmentVariableIsSet("KV_BENCH_DIR") ? qEnvironmentVariable("KV_BENCH_DIR") : temp.path();
    int failures = 0;
    // The peak each process reaches on an empty folder: what it costs before any entry.
    const QString empty = base + QStringLiteral("/empty");
    QDir().mkpath(empty);
    std::vector<double> rawEmpty, oursEmpty;
    for (int r = 0; r < 3; ++r) {
        rawEmpty.push_back(double(RunChild(QStringLiteral("--raw"), empty).PeakKb));
        oursEmpty.push_back(double(RunChild(QStringLiteral("--ours"), empty).PeakKb));
    }
    const auto peakPerEntry = [](double PeakKb, double EmptyKb, long Count) {
        return (PeakKb - EmptyKb) * 1024.0 / double(std::max(1L, Count));
    };
    for (const int count : counts) {
        const QString folder = KVBench::PreparedFolder(base, count);
        if (folder.isEmpty()) {
            std::fprintf(stderr, "cannot prepare %d files\n", count);
            return 1;
        }
        RunChild(QStringLiteral("--raw"), folder); // warm the caches for both
        std::vector<double> rawMs, oursMs, rawBytes, oursBytes, ratios, rawCpu, oursCpu, cpuRatios, rawPeak,
            oursPeak;
        long rawCount = 0, oursCount = 0;
        const double loadBefore = KVBench::LoadNow();
        for (int r = 0; r < runs; ++r) {
            TChild raw, ours;
            KVBench::TakeTurns(
                r, [&] { ours = RunChild(QStringLiteral("--ours"), folder); },
                [&] { raw = RunChild(QStringLiteral("--raw"), folder); });
            rawMs.push_back(raw.Ms);
            oursMs.push_back(ours.Ms);
            rawBytes.push_back(raw.BytesPerEntry);
            oursBytes.push_back(ours.BytesPerEntry);
            ratios.push_back(raw.Ms > 0 ? ours.Ms / raw.Ms : 0);
            rawCpu.push_back(raw.CpuMs);
            oursCpu.push_back(ours.CpuMs);
            cpuRatios.push_back(raw.CpuMs > 0 ? ours.CpuMs / raw.CpuMs : 0);
            rawPeak.push_back(peakPerEntry(double(raw.PeakKb), KVBench::Median(rawEmpty), raw.Count));
            oursPeak.push_back(peakPerEntry(double(ours.PeakKb), KVBench::Median(oursEmpty), ours.Count));
            rawCount = raw.Count;
            oursCount = ours.Count;
        }
        const double raw = KVBench::Median(rawMs), ours = KVBench::Median(oursMs);
        std::printf(
            "list_folder: %d files, %d fresh processes each, taking turns (median), load %.2f -> %.2f\n",
            count, runs, loadBefore, KVBench::LoadNow());
        std::printf("  readdir+fstatat loop       %9.1f ms  %6.0f bytes/entry  (%ld entries)\n", raw,
                    KVBench::Median(rawBytes), rawCount);
        std::printf(
            "  list + sort by name (ours) %9.1f ms  %6.0f bytes/entry  (%ld entries)  ratio %.2f x the "
            "loop (median of the pairs %.2f)\n",
            ours, KVBench::Median(oursBytes), oursCount, ours / raw, KVBench::Median(ratios));
        const double rc = KVBench::Median(rawCpu), oc = KVBench::Median(oursCpu);
        std::printf("  processor time: loop %.1f ms, ours %.1f ms, ratio %.2f (median of the pairs %.2f)\n",
                    rc, oc, rc > 0 ? oc / rc : 0.0, KVBench::Median(cpuRatios));
        std::printf(
            "  peak resident memory over an empty folder: loop %.0f bytes/entry, ours %.0f bytes/entry\n",
            KVBench::Median(rawPeak), KVBench::Median(oursPeak));
        if (count <= 100000) std::printf("  find -printf (reference)   %9.1f ms\n", FindMs(folder));
        if (oursCount != rawCount + 1) ++failures; // ours adds ".."
    }
    return failures == 0 ? 0 : 1;
}
