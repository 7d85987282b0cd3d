// Sending 20,000 small files to the Trash through the file job, next to gio trash, the desktop's
// own Trash, doing the same: 20,000 files chosen one by one (a selection), and one folder of them
// (whose files go one by one, as the program sends a folder). Both use a Trash of their own in the
// work folder (XDG_DATA_HOME), on the same file system as the files, so every item is renamed there
// with its record beside it. The sides take turns (5 by default), each on files made afresh and
// after the disk's write-back of what came before; each run's Trash is checked and emptied after it.
// Usage: trash_files [work folder on disk] [turns] [files]

#include "BenchCommon.h"

#include "operations/KVFileOperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

using namespace Korvabine;

namespace {

// The job over Sources, as the trash command makes it, run to its end; false when an entry failed.
bool trashJob(const QStringList &Sources)
{
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = otDelete;
    job.FSrcList = Sources;
    job.FOptions = ofRecycle | ofNoDelConfirm | ofNoAskContinue | ofNoErrorBox;
    QEventLoop loop;
    QObject::connect(&job, &TKVBaseOperation::OperationDone, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    job.Run();
    if (job.IsRunning()) loop.exec();
    for (int i = 0; i < Sources.size(); ++i)
        if (job.GetResult(i) != 0) {
            std::fprintf(stderr, "job failed on %s: %d\n", qPrintable(Sources.at(i)), job.GetResult(i));
            return false;
        }
    return true;
}

// gio trash over the files, handed over by xargs in as few calls as the system takes.
bool gioTrash(const QStringList &Files)
{
    QProcess xargs;
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("gio"), QStringLiteral("trash")});
    if (!xargs.waitForStarted()) return false;
    for (const QString &file : Files) {
        xargs.write(QFile::encodeName(file));
        xargs.write("\0", 1);
    }
    xargs.closeWriteChannel();
    xargs.waitForFinished(-1);
    return xargs.exitStatus() == QProcess::NormalExit && xargs.exitCode() == 0;
}

double msOf(const std::function<bool()> &Work)
{
    QElapsedTimer t;
    t.start();
    return Work() ? double(t.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int turns = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
    const int count = argc > 3 ? qMax(1, QString::fromLocal8Bit(argv[3]).toInt()) : 20000;
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty()) {
        std::fprintf(stderr,
                     "gio is not installed (Debian package libglib2.0-bin): nothing to compare with\n");
        return 1;
    }
    QTemporaryDir work(base + QStringLiteral("/kv-trash-bench-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make the work folder\n");
        return 1;
    }
    const QString data = work.filePath(QStringLiteral("data")), trash = data + QStringLiteral("/Trash");
    QDir().mkpath(data);
    // Both sides' Trash: the program reads the variable as it goes, gio gets it from its parent.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString folder = work.filePath(QStringLiteral("files-") + QString::number(count));
    std::printf("work %s, %d files, %d turns, load %s\n", qPrintable(work.path()), count, turns,
                qPrintable(KVBench::LoadAverage()));

    struct TCase
    {
        const char *Title;
        bool WholeFolder;
    };
    for (const TCase &c : {TCase{"selected one by one", false}, TCase{"one folder of them", true}}) {
        const QString loadBefore = KVBench::LoadAverage();
        KVBench::TPaired times;
        for (int run = 0; run < turns; ++run)
            for (int k = 0; k < 2; ++k) {
                const bool ours = (k == 0) == (run % 2 == 0);
                QDir(folder).removeRecursively();
                QDir(trash).removeRecursively();
                if (!QDir().mkpath(folder) || !KVBench::MakeFiles(folder, count)) return 1;
                const QStringList names = QDir(folder).entryList(QDir::Files);
                QStringList files;
                for (const QString &name : names)
                    files << folder + u'/' + name;
                ::sync();
                const double ms =
                    ours ? msOf([&] { return trashJob(c.WholeFolder ? QStringList{folder} : files); })
                         : msOf([&] { return gioTrash(files); });
                // Every file went, each with its record.
                const qsizetype items = QDir(trash + QStringLiteral("/files")).entryList(QDir::Files).size();
                const qsizetype records = QDir(trash + QStringLiteral("/info")).entryList(QDir::Files).size();
                if (ms < 0 || items != count || records != count) {
                    std::fprintf(stderr, "%s: %s left %lld items and %lld records of %d\n", c.Title,
                                 ours ? "ours" : "gio", qlonglong(items), qlonglong(records), count);
                    return 1;
                }
                (ours ? times.Ours : times.Theirs).push_back(ms);
            }
        KVBench::PrintPaired(c.Title, "gio trash", times, loadBefore);
    }
    return 0;
}
