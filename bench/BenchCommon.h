#pragma once
// Small helpers the benchmark programs share: the median of timed runs, a file digest to check
// copies, a folder of many small files named like a real download folder, and the comparison of
// one piece of work done by several sides in turns.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace KVBench {

// The load average of the last 1, 5 and 15 minutes as /proc/loadavg writes them, "?" when unknown.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// The load average of the last minute; 0 when unknown.
inline double LoadNow()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

// The calling thread's own processor time in ms. Between two ticks of the event loop it tells the
// work the thread did from the time it waited for a processor on a loaded machine.
inline double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> Values)
{
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// Runs one timed piece of work of each of the two clients, taking turns by run for who goes first,
// each after the disk's write-back of what came before: neither pays for the other's dirty pages.
template <typename Ours, typename Theirs> void TakeTurns(int Run, Ours &&OursWork, Theirs &&TheirsWork)
{
    for (int k = 0; k < 2; ++k) {
        ::sync();
        if ((k == 0) == (Run % 2 == 1))
            OursWork();
        else
            TheirsWork();
    }
}

// The times (ms) of two sides of one comparison, run by turns.
struct TPaired
{
    std::vector<double> Ours, Theirs;
};

// Runs each side Runs times, taking turns for who goes first.
template <typename Ours, typename Theirs> TPaired TimePaired(int Runs, Ours &&OursWork, Theirs &&TheirsWork)
{
    TPaired times;
    const auto timed = [](auto &&Work) {
        timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        Work();
        clock_gettime(CLOCK_MONOTONIC, &b);
        return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6;
    };
    for (int run = 0; run < Runs; ++run)
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (run % 2 == 0))
                times.Ours.push_back(timed(OursWork));
            else
                times.Theirs.push_back(timed(TheirsWork));
        }
    return times;
}

// One line: both medians with their ranges, the ratio of the medians, the median of the ratios
// turn by turn (the two runs of a turn meet about the same load), and the load before and after.
inline void PrintPaired(const char *What, const char *TheirName, const TPaired &Times,
                        const QString &LoadBefore)
{
    std::vector<double> paired;
    for (size_t i = 0; i < Times.Ours.size() && i < Times.Theirs.size(); ++i)
        if (Times.Theirs[i] > 0) paired.push_back(Times.Ours[i] / Times.Theirs[i]);
    const auto lo = [](const std::vector<double> &V) { return *std::min_element(V.begin(), V.end()); };
    const auto hi = [](const std::vector<double> &V) { return *std::max_element(V.begin(), V.end()); };
    const double o = Median(Times.Ours), t = Median(Times.Theirs);
    if (qEnvironmentVariableIsSet("KV_BENCH_EACH")) {
        for (size_t i = 0; i < Times.Ours.size() && i < Times.Theirs.size(); ++i)
            std::printf("  %.1f/%.1f", Times.Ours[i], Times.Theirs[i]);
        std::printf("\n");
    }
    std::printf("%-40s ours %8.2f ms (%.1f-%.1f)   %s %8.2f ms (%.1f-%.1f)   ratio %5.2f (per turn %.2f)   "
                "load %s -> %s\n",
                What, o, lo(Times.Ours), hi(Times.Ours), TheirName, t, lo(Times.Theirs), hi(Times.Theirs),
                t > 0 ? o / t : 0.0, Median(paired), qPrintable(LoadBefore), qPrintable(LoadAverage()));
    std::fflush(stdout);
}

inline QByteArray Digest(const QString &Path)
{
    QFile f(Path);
    QCryptographicHash h(QCryptographicHash::Sha1);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) return QByteArray();
    return h.result().toHex();
}

// Count files of zero or one byte with mixed extensions, in an order unlike their sorted one
// (every file up to 100,000, then every sixteenth, gets its byte: a million full blocks is gigabytes).
inline bool MakeFiles(const QString &Folder, int Count)
{
    static const char *const exts[] = {"txt", "jpg", "cpp", "h", "pdf", "tar.gz", "JPG", "md", "", "log"};
    const QByteArray base = QFile::encodeName(Folder);
    for (int i = 0; i < Count; ++i) {
        const char *ext = exts[i % 10];
        const QByteArray name = base + "/" + QByteArray("file ") + QByteArray::number(i * 7919 % 1000003) +
                                (*ext ? QByteArray(".") + ext : QByteArray());
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = ::write(fd, "x", size_t(Count <= 100000 ? i % 2 : i % 16 == 0)) >= 0;
        ::close(fd);
        if (!ok) return false;
    }
    return true;
}

// "<Base>/files-<Count>" holding Count files from MakeFiles, made unless a finished one is there (a
// marker beside it tells); empty when it cannot be made.
inline QString PreparedFolder(const QString &Base, int Count)
{
    const QString folder = Base + QStringLiteral("/files-") + QString::number(Count);
    const QString done = folder + QStringLiteral(".done");
    if (QFile::exists(done)) return folder;
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder) || !MakeFiles(folder, Count)) return QString();
    QFile marker(done);
    return marker.open(QIODevice::WriteOnly) ? folder : QString();
}

// Runs a program to its end; true when it ended with 0.
inline bool Tool(const QString &Program, const QStringList &Args)
{
    return QProcess::execute(Program, Args) == 0;
}

// Wall time of Work in seconds, -1 when it failed.
inline double Seconds(const std::function<bool()> &Work)
{
    QElapsedTimer t;
    t.start();
    if (!Work()) return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// Processor time of this process and of its ended children, user and system: ours may run here,
// the references are children. Under load it tells work from waiting for a processor.
inline double ProcessorSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        struct rusage use;
        if (::getrusage(who, &use) != 0) continue;
        total += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                 double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// One side of a comparison: ours first, then the references.
struct TSide
{
    const char *Name;
    std::function<bool()> Work;
};

// Times each side once per turn, Runs turns, in an order that moves on by one each turn, with
// Setup before and Cleanup after each run (untimed) and the disk's write-back of what came before
// done first. Prints ours, each reference (with the median processor time each used), the ratio of
// the medians and the median of the ratios turn by turn (the two runs of a turn meet about the same
// load), and the load before and after. False when a side failed.
inline bool Compare(const char *Title, int Runs, const std::function<void()> &Setup,
                    const std::vector<TSide> &Sides, const std::function<void()> &Cleanup)
{
    const QString loadBefore = LoadAverage();
    std::vector<std::vector<double>> times(Sides.size()), cpu(Sides.size());
    for (int run = 0; run < Runs; ++run)
        for (size_t k = 0; k < Sides.size(); ++k) {
            const size_t side = (k + size_t(run)) % Sides.size();
            Setup();
            Tool(QStringLiteral("sync"), {});
            const double cpuBefore = ProcessorSeconds();
            const double t = Seconds(Sides[side].Work);
            cpu[side].push_back(ProcessorSeconds() - cpuBefore);
            if (t < 0) {
                std::printf("%s: %s failed\n", Title, Sides[side].Name);
                return false;
            }
            times[side].push_back(t);
            Cleanup();
        }
    const auto range = [](const std::vector<double> &V) {
        const auto [lo, hi] = std::minmax_element(V.begin(), V.end());
        return QStringLiteral("%1 s (%2-%3)")
            .arg(Median(V), 0, 'f', 3)
            .arg(*lo, 0, 'f', 2)
            .arg(*hi, 0, 'f', 2);
    };
    std::printf("%s\n  %-12s %s   processor %.3f s\n", Title, Sides[0].Name, qPrintable(range(times[0])),
                Median(cpu[0]));
    for (size_t side = 1; side < Sides.size(); ++side) {
        std::vector<double> paired;
        for (int run = 0; run < Runs; ++run)
            paired.push_back(times[0][size_t(run)] / times[side][size_t(run)]);
        std::printf("  %-12s %s   processor %.3f s   ratio %.2f (per turn %.2f, %.2f-%.2f)\n",
                    Sides[side].Name, qPrintable(range(times[side])), Median(cpu[side]),
                    Median(times[0]) / Median(times[side]), Median(paired),
                    *std::min_element(paired.begin(), paired.end()),
                    *std::max_element(paired.begin(), paired.end()));
    }
    std::printf("  load %s -> %s\n", qPrintable(loadBefore), qPrintable(LoadAverage()));
    std::fflush(stdout);
    return true;
}

// A file of Size bytes of random data, no two of its 1 MB blocks alike.
inline void WriteBigFile(const QString &Path, qint64 Size)
{
    QFile f(Path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < block.size(); i += 4)
        *reinterpret_cast<quint32 *>(block.data() + i) = rng->generate();
    for (qint64 done = 0; done < Size; done += block.size()) {
        block[0] = char(done >> 20);
        f.write(block);
    }
}

// Files files of Size bytes under Root, PerFolder to a folder.
inline void WriteTree(const QString &Root, int Files, int PerFolder, int Size)
{
    QByteArray data(Size, 'd');
    for (int i = 0; i < Files; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(Root).arg(i / PerFolder, 3, 10, QLatin1Char('0'));
        if (i % PerFolder == 0) QDir().mkpath(folder);
        QFile f(QStringLiteral("%1/f%2.dat").arg(folder).arg(i));
        f.open(QIODevice::WriteOnly);
        data[0] = char(i);
        f.write(data);
    }
}

} // namespace KVBench
