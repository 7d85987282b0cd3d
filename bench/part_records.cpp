// A copy of 300 folders over existing files (each file waits under a temporary name, so each folder
// is claimed in the job's record) timed alone and while another live job's record names 20,000
// folders: once with none of that job's files among the copy's folders, and once with one of its
// files waiting in each of them (every claim then looks at the other record). The reference is
// the same copy alone; the aim is at most 1.2 times its time.
// The sides take turns (7 by default), each after the disk's write-back of what came before.
// Usage: part_records [work folder on disk] [turns]; the data is removed afterwards.

#include "BenchCommon.h"

#include "core/KVAsker.h"
#include "operations/KVFileOperation.h"
#include "operations/KVPartNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace Korvabine;

namespace {
constexpr int kFolders = 300, kOtherFolders = 20000;
constexpr char kWaiting[] = ".kv-OTHERJOB.part";

bool runCopy(const QString &Source, const QString &Dest)
{
    TKVScriptedAsker asker;
    // Merge the folder, overwrite every file.
    asker.SetFallback(TKVAskAnswer{eaOverwrite, QString(), true});
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = otCopy;
    job.FSrcList = {Source};
    job.FDestPath = Dest;
    job.FOptions = ofNoAskContinue;
    job.FAsker = &asker;
    QEventLoop loop;
    QObject::connect(&job, &TKVBaseOperation::OperationDone, &loop, &QEventLoop::quit);
    job.Run();
    loop.exec();
    if (KVOpResult::IsSuccess(job.GetResult(0))) return true;
    std::fprintf(stderr, "the copy failed: %d\n", job.GetResult(0));
    return false;
}

bool writeFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// Another job that holds Count folders below Root, and with Into the folders below it too, each
// with one of its files waiting there under a temporary name.
std::unique_ptr<TKVPartRecord> otherJob(const QString &Root, int Count, const QString &Into)
{
    auto record = std::make_unique<TKVPartRecord>();
    for (int i = 0; i < Count; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(Root).arg(i, 5, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        if (!record->ClaimFolderOf(folder + QStringLiteral("/f"))) return nullptr;
    }
    if (Into.isEmpty()) return record;
    for (const QString &name : QDir(Into).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = Into + QLatin1Char('/') + name;
        if (!record->ClaimFolderOf(folder + QStringLiteral("/f")) ||
            !writeFile(folder + QStringLiteral("/") + QLatin1String(kWaiting), "waiting"))
            return nullptr;
    }
    return record;
}

double msOf(const std::function<bool()> &Work)
{
    QElapsedTimer t;
    t.start();
    if (!Work()) std::exit(1);
    return double(t.nsecsElapsed()) / 1e6;
}

// The copy beside the other job (untimed: made before, gone after) and alone, by turns.
void compare(const char *Title, int Runs, const std::function<bool()> &Copy, const QString &Busy,
             const QString &Into)
{
    const QString load = KVBench::LoadAverage();
    KVBench::TPaired times;
    for (int run = 0; run < Runs; ++run)
        for (int k = 0; k < 2; ++k) {
            const bool beside = (k == 0) == (run % 2 == 0);
            std::unique_ptr<TKVPartRecord> other;
            if (beside && !(other = otherJob(Busy, kOtherFolders, Into))) std::exit(1);
            ::sync();
            (beside ? times.Ours : times.Theirs).push_back(msOf(Copy));
            other.reset();
            if (!Into.isEmpty())
                for (const QString &name : QDir(Into).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    QFile::remove(Into + QLatin1Char('/') + name + QLatin1Char('/') +
                                  QLatin1String(kWaiting));
        }
    KVBench::PrintPaired(Title, "alone", times, load);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int runs = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 7;
    QTemporaryDir work(base + QStringLiteral("/kv-records-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make the work folder\n");
        return 1;
    }
    const QString w = work.path(), source = w + QStringLiteral("/tree"), dest = w + QStringLiteral("/out");
    KVSetPartRecordFolder(w + QStringLiteral("/records"));
    const QByteArray data(4096, 'd');
    for (int i = 0; i < kFolders; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(source).arg(i, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        if (!writeFile(folder + QStringLiteral("/f.dat"), data)) return 1;
    }
    QDir().mkpath(dest);
    // The files it copies over.
    if (!runCopy(source, dest)) return 1;
    std::printf("work %s, %d turns, load %s\n%d folders of one 4 KB file each, copied over the files there\n",
                qPrintable(w), runs, qPrintable(KVBench::LoadAverage()), kFolders);
    const auto copy = [&] { return runCopy(source, dest); };
    const QString busy = w + QStringLiteral("/busy");
    compare("beside 20,000 folders of a live job", runs, copy, busy, QString());
    compare("... with its files in the copy's folders", runs, copy, busy, dest + QStringLiteral("/tree"));
    return 0;
}
