#pragma once
// Small helpers the benchmark programs share: the median of timed runs, a file digest to check
// copies, and a folder of many small files named like a real download folder.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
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

} // namespace KVBench
