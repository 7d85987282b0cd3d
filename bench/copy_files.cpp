// Copy, move and delete through the file job next to cp -a, mv and rm -rf on the same data:
// a 1 GB file and a tree of 20,000 small files, within one file system and onto a tmpfs, and the
// tree deleted from either. The job names a new file only once its data is on the disk, which cp
// never waits for; copies on the disk are therefore timed against cp -a followed by a sync of the
// copy's file system as well.
// Ours runs in this process, as in the program; each reference is one process of its own. The
// sides take turns (7 by default), each after the disk's write-back of what came before.
// Usage: copy_files [work folder on disk] [tmpfs folder] [turns] [only the cases whose title holds
// this text]; the data is removed afterwards.

#include "BenchCommon.h"

#include "operations/KVFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Korvabine;

namespace {
int GRuns = 7;
QString GOnly;

bool runJob(TKVOperationType Type, const QStringList &Sources, const QString &Dest)
{
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = Type;
    job.FSrcList = Sources;
    job.FDestPath = Dest;
    job.FOptions = ofNoDelConfirm | ofNoAskContinue;
    QEventLoop loop;
    QObject::connect(&job, &TKVBaseOperation::OperationDone, &loop, &QEventLoop::quit);
    job.Run();
    loop.exec();
    for (int i = 0; i < Sources.size(); ++i)
        if (!KVOpResult::IsSuccess(job.GetResult(i))) {
            std::fprintf(stderr, "job failed on %s: %d\n", qPrintable(Sources.at(i)), job.GetResult(i));
            return false;
        }
    return true;
}

bool tool(const QString &Program, const QStringList &Args)
{
    return QProcess::execute(Program, Args) == 0;
}

void removeTree(const QString &Path)
{
    tool(QStringLiteral("rm"), {QStringLiteral("-rf"), Path});
}

double seconds(const std::function<bool()> &Work)
{
    QElapsedTimer t;
    t.start();
    if (!Work()) return -1;
    return t.nsecsElapsed() / 1e9;
}

// Processor time of this process and of its ended children, user and system: ours runs here,
// the references are children. Under load it tells work from waiting for a processor.
double processorSeconds()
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

// Times each side once per turn, in an order that moves on by one each turn, with Setup before
// and Cleanup after each run (untimed) and the disk's write-back of what came before done first.
// Prints ours, each reference (with the median processor time each used), the ratio of the medians
// and the median of the ratios turn by turn (the two runs of a turn meet about the same load), and
// the load before and after.
void compare(const char *Title, const std::function<void()> &Setup, const std::vector<TSide> &Sides,
             const std::function<void()> &Cleanup)
{
    if (!QString::fromLatin1(Title).contains(GOnly)) return;
    const QString loadBefore = KVBench::LoadAverage();
    std::vector<std::vector<double>> times(Sides.size()), cpu(Sides.size());
    for (int run = 0; run < GRuns; ++run)
        for (size_t k = 0; k < Sides.size(); ++k) {
            const size_t side = (k + size_t(run)) % Sides.size();
            Setup();
            tool(QStringLiteral("sync"), {});
            const double cpuBefore = processorSeconds();
            const double t = seconds(Sides[side].Work);
            cpu[side].push_back(processorSeconds() - cpuBefore);
            if (t < 0) {
                std::printf("%s: %s failed\n", Title, Sides[side].Name);
                std::exit(1);
            }
            times[side].push_back(t);
            Cleanup();
        }
    const auto range = [](const std::vector<double> &V) {
        const auto [lo, hi] = std::minmax_element(V.begin(), V.end());
        return QStringLiteral("%1 s (%2-%3)")
            .arg(KVBench::Median(V), 0, 'f', 3)
            .arg(*lo, 0, 'f', 2)
            .arg(*hi, 0, 'f', 2);
    };
    std::printf("%s\n  %-12s %s   processor %.3f s\n", Title, Sides[0].Name, qPrintable(range(times[0])),
                KVBench::Median(cpu[0]));
    for (size_t side = 1; side < Sides.size(); ++side) {
        std::vector<double> paired;
        for (int run = 0; run < GRuns; ++run)
            paired.push_back(times[0][size_t(run)] / times[side][size_t(run)]);
        std::printf("  %-12s %s   processor %.3f s   ratio %.2f (per turn %.2f, %.2f-%.2f)\n",
                    Sides[side].Name, qPrintable(range(times[side])), KVBench::Median(cpu[side]),
                    KVBench::Median(times[0]) / KVBench::Median(times[side]), KVBench::Median(paired),
                    *std::min_element(paired.begin(), paired.end()),
                    *std::max_element(paired.begin(), paired.end()));
    }
    std::printf("  load %s -> %s\n", qPrintable(loadBefore), qPrintable(KVBench::LoadAverage()));
    std::fflush(stdout);
}

void writeBigFile(const QString &Path, qint64 Size)
{
    QFile f(Path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < block.size(); i += 4)
        *reinterpret_cast<quint32 *>(block.data() + i) = rng->generate();
    for (qint64 done = 0; done < Size; done += block.size()) {
        block[0] = char(done >> 20); // no two blocks alike
        f.write(block);
    }
}

void writeTree(const QString &Root, int Files, int PerFolder, int Size)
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString diskBase = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString shmBase = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/dev/shm");
    if (argc > 3) GRuns = qMax(1, QString::fromLocal8Bit(argv[3]).toInt());
    if (argc > 4) GOnly = QString::fromLocal8Bit(argv[4]);
    QTemporaryDir disk(diskBase + QStringLiteral("/kv-copy-bench-XXXXXX"));
    QTemporaryDir shm(shmBase + QStringLiteral("/kv-copy-bench-XXXXXX"));
    if (!disk.isValid() || !shm.isValid()) {
        std::fprintf(stderr, "cannot make the work folders\n");
        return 1;
    }
    const QString d = disk.path(), s = shm.path();
    std::printf("disk %s, tmpfs %s, %d turns, load %s\n", qPrintable(d), qPrintable(s), GRuns,
                qPrintable(KVBench::LoadAverage()));
    writeBigFile(d + "/big.bin", 1024LL * 1024 * 1024);
    writeTree(d + "/tree", 20000, 100, 10000);
    QDir().mkpath(d + "/out");
    QDir().mkpath(s + "/out");
    std::printf("prepared: 1 GB file, 20,000 files of 10,000 bytes in 200 folders\n");

    const QString big = d + "/big.bin", tree = d + "/tree";
    auto nothing = [] {};
    for (const QString &target : {d + "/out", s + "/out"}) {
        const bool onShm = target.startsWith(s);
        // On the disk the job waits for the data; so does cp -a with a sync of what it wrote.
        const auto sides = [&](const QString &Source, const QString &Copy) {
            std::vector<TSide> list{{"ours", [&, Source] { return runJob(otCopy, {Source}, target); }}};
            if (!onShm)
                list.push_back(
                    {"cp -a; sync", [&, Source, Copy] {
                         return tool("cp", {"-a", Source, target + "/"}) && tool("sync", {"-f", Copy});
                     }});
            list.push_back({"cp -a", [&, Source] { return tool("cp", {"-a", Source, target + "/"}); }});
            return list;
        };
        compare(onShm ? "1 GB file -> tmpfs" : "1 GB file, same file system", nothing,
                sides(big, target + "/big.bin"), [&] { removeTree(target + "/big.bin"); });
        compare(onShm ? "20,000 files -> tmpfs" : "20,000 files, same file system", nothing,
                sides(tree, target + "/tree"), [&] { removeTree(target + "/tree"); });
    }
    // Across devices: the tree goes to the tmpfs and is put back untimed.
    compare("20,000 files moved disk -> tmpfs", nothing,
            {{"ours", [&] { return runJob(otMove, {tree}, s + "/out"); }},
             {"mv",
              [&] {
                  return tool(QStringLiteral("mv"), {tree, s + "/out/"});
              }}},
            [&] {
                tool("cp", {"-a", s + "/out/tree", d + "/"});
                removeTree(s + "/out/tree");
            });
    compare("1 GB file moved disk -> tmpfs", nothing,
            {{"ours", [&] { return runJob(otMove, {big}, s + "/out"); }},
             {"mv",
              [&] {
                  return tool(QStringLiteral("mv"), {big, s + "/out/"});
              }}},
            [&] {
                tool("cp", {"-a", s + "/out/big.bin", d + "/"});
                removeTree(s + "/out/big.bin");
            });
    // Delete a copy of the tree.
    compare(
        "delete 20,000 files",
        [&] {
            tool("cp", {"-a", tree, d + "/out/"});
        },
        {{"ours", [&] { return runJob(otDelete, {d + "/out/tree"}, QString()); }},
         {"rm -rf",
          [&] {
              return tool("rm", {"-rf", d + "/out/tree"});
          }}},
        [&] { removeTree(d + "/out/tree"); });
    // The same on the tmpfs, where no disk waits: what is left is the processor's work.
    compare(
        "delete 20,000 files on tmpfs",
        [&] {
            tool("cp", {"-a", tree, s + "/out/"});
        },
        {{"ours", [&] { return runJob(otDelete, {s + "/out/tree"}, QString()); }},
         {"rm -rf",
          [&] {
              return tool("rm", {"-rf", s + "/out/tree"});
          }}},
        [&] { removeTree(s + "/out/tree"); });
    return 0;
}
