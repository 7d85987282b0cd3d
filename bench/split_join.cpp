// Split and join of a 1 GB file through the splitter next to `split -b` and `cat`, ours and
// theirs taking turns. Our split also writes the information file (its CRC-32 is taken in the
// same pass); our join checks the result against it. A join without an information file is
// timed as well. Medians of the runs, with their spread, the median of the ratios turn by turn, and
// the load average around each case.
// Usage: split_join [work folder] [runs]; the data is removed afterwards.

#include "BenchCommon.h"

#include "tools/split/KVFileSplitter.h"
#include "tools/split/KVSplitJoinRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {
constexpr int kDefaultRuns = 7;
constexpr qint64 kSize = qint64(1) << 30;
constexpr quint64 kPiece = quint64(100) << 20;

QByteArray loadAverage()
{
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    return QByteArray::number(load[0], 'f', 1) + ' ' + QByteArray::number(load[1], 'f', 1) + ' ' +
           QByteArray::number(load[2], 'f', 1);
}

// A run that fails would make its figure meaningless: the benchmark stops there.
double seconds(const char *What, const std::function<bool()> &Work)
{
    QElapsedTimer t;
    t.start();
    if (!Work()) {
        std::printf("%s failed\n", What);
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e9;
}

bool removeAll(const QString &Folder)
{
    QDir dir(Folder);
    return dir.removeRecursively() && QDir().mkpath(Folder);
}

void report(const char *Title, const char *Theirs, const std::vector<double> &Ours,
            const std::vector<double> &Ref, const QByteArray &LoadBefore)
{
    const double o = KVBench::Median(Ours), r = KVBench::Median(Ref);
    const auto [oMin, oMax] = std::minmax_element(Ours.begin(), Ours.end());
    const auto [rMin, rMax] = std::minmax_element(Ref.begin(), Ref.end());
    // The two runs of one turn meet the same load; on a shared machine their ratio varies less.
    std::vector<double> paired;
    for (size_t i = 0; i < Ours.size() && i < Ref.size(); ++i)
        if (Ref[i] > 0) paired.push_back(Ours[i] / Ref[i]);
    std::printf("%-32s ours %6.3f s (%.2f-%.2f)   %-8s %6.3f s (%.2f-%.2f)   ratio %.2f (per turn %.2f)   "
                "load %s -> %s\n",
                Title, o, *oMin, *oMax, Theirs, r, *rMin, *rMax, r > 0 ? o / r : 0.0, KVBench::Median(paired),
                LoadBefore.constData(), loadAverage().constData());
    std::fflush(stdout);
}

// One run of each, taking turns; the times go to the two lists.
void timeTurns(int Run, const std::function<bool()> &Ours, const std::function<bool()> &Theirs,
               std::vector<double> &OursTimes, std::vector<double> &TheirsTimes)
{
    KVBench::TakeTurns(
        Run, [&] { OursTimes.push_back(seconds("ours", Ours)); },
        [&] { TheirsTimes.push_back(seconds("theirs", Theirs)); });
}

bool makeSource(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (qint64 done = 0; done < kSize; done += block.size()) {
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (f.write(block) != block.size()) return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int runs = argc > 2 ? qMax(1, std::atoi(argv[2])) : kDefaultRuns;
    QTemporaryDir work(base + QStringLiteral("/split_join-XXXXXX"));
    if (!work.isValid()) return 1;
    struct statfs fs;
    const bool tmpfs =
        ::statfs(QFile::encodeName(work.path()).constData(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
    std::printf("%s (%s), %d runs each, load %s\n", qPrintable(work.path()), tmpfs ? "tmpfs" : "disk", runs,
                loadAverage().constData());
    const QString source = work.filePath("data.bin");
    const QString ours = work.filePath("ours"), theirs = work.filePath("theirs"),
                  pieces = work.filePath("pieces");
    if (!makeSource(source) || !QDir().mkpath(ours) || !QDir().mkpath(theirs) || !QDir().mkpath(pieces))
        return 1;
    const QByteArray digest = KVBench::Digest(source);

    // Split: 1 GB into eleven pieces of 100 MB.
    std::vector<double> oursSplit, theirsSplit;
    QByteArray load = loadAverage();
    for (int run = 0; run < runs; ++run) {
        removeAll(ours);
        removeAll(theirs);
        timeTurns(
            run,
            [&] {
                TKVFileSplitter splitter;
                splitter.FileName = source;
                splitter.SplitSize = kPiece;
                return splitter.Split(ours + QStringLiteral("/data"));
            },
            [&] {
                return QProcess::execute(QStringLiteral("split"),
                                         {QStringLiteral("-b"), QStringLiteral("100M"), source,
                                          theirs + QStringLiteral("/data.")}) == 0;
            },
            oursSplit, theirsSplit);
    }
    report("split 1 GB into 100 MB pieces", "split -b", oursSplit, theirsSplit, load);

    // Join: the same pieces through both.
    TKVFileSplitter splitter;
    splitter.FileName = source;
    splitter.SplitSize = kPiece;
    if (!splitter.Split(pieces + QStringLiteral("/data"))) return 1;
    const QStringList files = Korvabine::KVExpandPieces({pieces + QStringLiteral("/data.crc")});
    const auto timeJoins = [&](const char *Title) {
        std::vector<double> oursJoin, theirsJoin;
        const QByteArray load = loadAverage();
        for (int run = 0; run < runs; ++run) {
            removeAll(ours);
            removeAll(theirs);
            timeTurns(
                run,
                [&] {
                    TKVFileSplitter joiner;
                    joiner.Files = files;
                    joiner.FileName = ours + QStringLiteral("/joined");
                    return joiner.Join();
                },
                [&] {
                    QProcess cat;
                    cat.setStandardOutputFile(theirs + QStringLiteral("/joined"));
                    cat.start(QStringLiteral("cat"), files);
                    return cat.waitForFinished(-1) && cat.exitCode() == 0;
                },
                oursJoin, theirsJoin);
        }
        if (KVBench::Digest(ours + QStringLiteral("/joined")) != digest ||
            KVBench::Digest(theirs + QStringLiteral("/joined")) != digest)
            std::printf("joined files differ from the source!\n");
        report(Title, "cat", oursJoin, theirsJoin, load);
    };
    timeJoins("join 11 pieces, checked");
    QFile::remove(pieces + QStringLiteral("/data.crc"));
    timeJoins("join 11 pieces, no information");
    return 0;
}
