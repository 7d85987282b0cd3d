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
#include "BenchJob.h"

#include "operations/KVFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Korvabine;

namespace {
int GRuns = 7;
QString GOnly;

using KVBench::TSide;

void compare(const char *Title, const std::function<void()> &Setup, const std::vector<TSide> &Sides,
             const std::function<void()> &Cleanup)
{
    if (QString::fromLatin1(Title).contains(GOnly) && !KVBench::Compare(Title, GRuns, Setup, Sides, Cleanup))
        std::exit(1);
}

bool runJob(TKVOperationType Type, const QStringList &Sources, const QString &Dest)
{
    return KVBench::RunJob(Type, Sources, Dest);
}

void removeTree(const QString &Path)
{
    KVBench::Tool(QStringLiteral("rm"), {QStringLiteral("-rf"), Path});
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
    KVBench::WriteBigFile(d + "/big.bin", 1024LL * 1024 * 1024);
    KVBench::WriteTree(d + "/tree", 20000, 100, 10000);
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
                list.push_back({"cp -a; sync", [&, Source, Copy] {
                                    return KVBench::Tool("cp", {"-a", Source, target + "/"}) &&
                                           KVBench::Tool("sync", {"-f", Copy});
                                }});
            list.push_back({"cp -a", [&, Source] {
                                return KVBench::Tool("cp", {"-a", Source, target + "/"});
                            }});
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
                  return KVBench::Tool(QStringLiteral("mv"), {tree, s + "/out/"});
              }}},
            [&] {
                KVBench::Tool("cp", {"-a", s + "/out/tree", d + "/"});
                removeTree(s + "/out/tree");
            });
    compare("1 GB file moved disk -> tmpfs", nothing,
            {{"ours", [&] { return runJob(otMove, {big}, s + "/out"); }},
             {"mv",
              [&] {
                  return KVBench::Tool(QStringLiteral("mv"), {big, s + "/out/"});
              }}},
            [&] {
                KVBench::Tool("cp", {"-a", s + "/out/big.bin", d + "/"});
                removeTree(s + "/out/big.bin");
            });
    // Delete a copy of the tree.
    compare(
        "delete 20,000 files",
        [&] {
            KVBench::Tool("cp", {"-a", tree, d + "/out/"});
        },
        {{"ours", [&] { return runJob(otDelete, {d + "/out/tree"}, QString()); }},
         {"rm -rf",
          [&] {
              return KVBench::Tool("rm", {"-rf", d + "/out/tree"});
          }}},
        [&] { removeTree(d + "/out/tree"); });
    // The same on the tmpfs, where no disk waits: what is left is the processor's work.
    compare(
        "delete 20,000 files on tmpfs",
        [&] {
            KVBench::Tool("cp", {"-a", tree, s + "/out/"});
        },
        {{"ours", [&] { return runJob(otDelete, {s + "/out/tree"}, QString()); }},
         {"rm -rf",
          [&] {
              return KVBench::Tool("rm", {"-rf", s + "/out/tree"});
          }}},
        [&] { removeTree(s + "/out/tree"); });
    return 0;
}
