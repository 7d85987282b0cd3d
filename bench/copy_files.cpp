// Copy, move and delete through the file job next to cp -a, mv and rm -rf on the same data:
// a 1 GB file and a tree of 20,000 small files, within one file system and onto a tmpfs. The job
// names a new file only once its data is on the disk, which cp never waits for; copies on the
// disk are therefore also timed against cp -a followed by sync of the copy.
// Usage: copy_files [work folder on disk] [tmpfs folder] [runs] [only the cases whose title holds
// this text]; the data is removed afterwards.

#include "operations/KVFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Korvabine;

namespace {
int GRuns = 3;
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

double median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

// Times Ours and Reference (and Durable, when given) in turn, with Setup before and Cleanup after
// each run (untimed).
void compare(const char *Title, const char *RefName, const std::function<void()> &Setup,
             const std::function<bool()> &Ours, const std::function<bool()> &Reference,
             const std::function<void()> &Cleanup, const std::function<bool()> &Durable = {})
{
    if (!QString::fromLatin1(Title).contains(GOnly)) return;
    std::vector<double> ours, ref, durable;
    auto timed = [&](std::vector<double> &Into, const std::function<bool()> &Work) {
        Setup();
        tool(QStringLiteral("sync"), {});
        Into.push_back(seconds(Work));
        Cleanup();
    };
    for (int i = 0; i < GRuns; ++i) {
        timed(ref, Reference);
        timed(ours, Ours);
        if (Durable) timed(durable, Durable);
    }
    const double o = median(ours), r = median(ref);
    std::printf("%-34s ours %7.3f s   %-8s %7.3f s   ratio %.2f", Title, o, RefName, r, r > 0 ? o / r : 0.0);
    if (Durable) {
        const double d = median(durable);
        std::printf("   %s+sync %7.3f s   ratio %.2f", RefName, d, d > 0 ? o / d : 0.0);
    }
    std::printf("\n");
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
    std::printf("disk %s, tmpfs %s, %d runs each (median)\n", qPrintable(d), qPrintable(s), GRuns);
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
        auto durable = [&](const QString &Source, const QString &Copy) -> std::function<bool()> {
            if (onShm) return {};
            return [&, Source, Copy] {
                return tool("cp", {"-a", Source, target + "/"}) && tool("sync", {"-f", Copy});
            };
        };
        compare(
            onShm ? "1 GB file -> tmpfs" : "1 GB file, same file system", "cp -a", nothing,
            [&] { return runJob(otCopy, {big}, target); },
            [&] {
                return tool("cp", {"-a", big, target + "/"});
            },
            [&] { removeTree(target + "/big.bin"); }, durable(big, target + "/big.bin"));
        compare(
            onShm ? "20,000 files -> tmpfs" : "20,000 files, same file system", "cp -a", nothing,
            [&] { return runJob(otCopy, {tree}, target); },
            [&] {
                return tool("cp", {"-a", tree, target + "/"});
            },
            [&] { removeTree(target + "/tree"); }, durable(tree, target + "/tree"));
    }
    // Across devices: the tree goes to the tmpfs and is put back untimed.
    compare(
        "20,000 files moved disk -> tmpfs", "mv", nothing, [&] { return runJob(otMove, {tree}, s + "/out"); },
        [&] {
            return tool("mv", {tree, s + "/out/"});
        },
        [&] {
            tool("cp", {"-a", s + "/out/tree", d + "/"});
            removeTree(s + "/out/tree");
        });
    compare(
        "1 GB file moved disk -> tmpfs", "mv", nothing, [&] { return runJob(otMove, {big}, s + "/out"); },
        [&] {
            return tool("mv", {big, s + "/out/"});
        },
        [&] {
            tool("cp", {"-a", s + "/out/big.bin", d + "/"});
            removeTree(s + "/out/big.bin");
        });
    // Delete a copy of the tree.
    compare(
        "delete 20,000 files", "rm -rf",
        [&] {
            tool("cp", {"-a", tree, d + "/out/"});
        },
        [&] { return runJob(otDelete, {d + "/out/tree"}, QString()); },
        [&] {
            return tool("rm", {"-rf", d + "/out/tree"});
        },
        [&] { removeTree(d + "/out/tree"); });
    return 0;
}
