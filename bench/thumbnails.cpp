// A folder of 2,000 photos shown as thumbnails: the time until every thumbnail is made and drawn,
// and the longest the interface thread goes without running its event loop meanwhile (one frame
// is 16.7 ms), next to the same event loop left idle as long (the machine's scheduling floor).
// Reference: the desktop's image library, gdk-pixbuf, decoding and scaling the same files to the
// same size in one process of its own on one thread (as ours decodes on one), the two taking
// turns; then gdk-pixbuf-thumbnailer, one process per file, as the desktop runs it.
// KV_BENCH_RUNS runs (7 by default).
//        thumbnails --pixbuf FOLDER SIZE COUNT   (the reference's own process: prints its ms)

#include "BenchCommon.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVImageThread.h"
#include "shell/KVFileTypes.h"
#include "shell/KVSysImageList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <vector>

using namespace Kvfilelistview;

namespace {

constexpr int PhotoCount = 2000;
constexpr int ThumbSize = 128;
const int Runs = qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0
                     ? qEnvironmentVariableIntValue("KV_BENCH_RUNS")
                     : 7;

// Photo-like content: smooth gradients with noise, so the encoder and decoder do real work.
void WritePhoto(const QString &Path, int Seed)
{
    QRandomGenerator random{quint32(Seed)};
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1024, 768);
    g.setColorAt(0, QColor::fromHsv(Seed % 360, 180, 220));
    g.setColorAt(1, QColor::fromHsv((Seed * 7) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromRgb(random.generate()));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(int(random.bounded(1024)), int(random.bounded(768))), int(random.bounded(120)),
                      int(random.bounded(120)));
    }
    p.end();
    for (int y = 0; y < image.height(); y += 2) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(24)) - 12;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    image.save(Path, "JPEG", 85);
}

struct TRun
{
    double TotalMs = 0;
    double LongestStallMs = 0;
    double LongestDeliveryMs = 0;
    double LongestWorkBetweenTicksMs = 0; // our own work that held the loop between two ticks
    double LongestBusyMs = 0;             // all the thread's processor time between two ticks, waits left out
    int Drawn = 0;
};

TRun RunOnce(const QString &Folder, const QStringList &Names)
{
    pruvoShell::TKVShellImageList images;
    TKVFileList list;
    list.BeginUpdate();
    for (const QString &n : Names)
        list.Add(n, 0, 0, KVAttr::Normal);
    list.EndUpdate();

    // The control's canvas: each delivered entry is drawn into it, as the redraw would.
    QImage canvas(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    TRun run;
    QEventLoop loop;
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    double workSinceTick = 0;
    double cpuAtTick = KVBench::ThreadCpuMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double cpu = KVBench::ThreadCpuMs();
        run.LongestBusyMs = std::max(run.LongestBusyMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        run.LongestStallMs = std::max(run.LongestStallMs, sinceTick.nsecsElapsed() / 1e6);
        run.LongestWorkBetweenTicksMs = std::max(run.LongestWorkBetweenTicksMs, workSinceTick);
        workSinceTick = 0;
        sinceTick.restart();
    });

    TKVImageThread thread(images, KVMakeImageTasks(list), 1, true, Folder, ThumbSize);
    thread.ThumbnailCacheRoot.clear(); // decode every file: the cold case
    thread.OnResult = [&](const TKVImageResult &R) {
        QElapsedTimer t;
        t.start();
        if (KVApplyImageResult(list, 1, R)) {
            const TKVFileItem *item = list.GetItems(R.Index);
            const int col = R.Index % 12;
            const int row = (R.Index / 12) % 9;
            painter.drawImage(col * 132, row * 132, images.GetThumbnail(item->ThumbnailIndex));
            ++run.Drawn;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        run.LongestDeliveryMs = std::max(run.LongestDeliveryMs, ms);
        workSinceTick += ms;
    };
    thread.OnDone = [&](TKVImageThread *) { loop.quit(); };
    total.start();
    sinceTick.start();
    cpuAtTick = KVBench::ThreadCpuMs();
    ticker.start();
    thread.start();
    loop.exec();
    run.TotalMs = total.nsecsElapsed() / 1e6;
    ticker.stop();
    return run;
}

// The same ticking loop with nothing else to do, for as long: the gaps the machine's scheduling
// alone puts between two turns of an event loop, the floor under any stall figure at this load.
double IdleGapMs(double Ms)
{
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QTimer::singleShot(int(Ms), &loop, &QEventLoop::quit);
    sinceTick.start();
    ticker.start();
    loop.exec();
    return longest;
}

// The reference process: gdk-pixbuf loaded at run time (only its library is on the machine),
// each photo decoded at the thumbnail size and let go. Prints the milliseconds, or -1.
int PixbufChild(const char *Folder, int Size, int Count)
{
    struct TError
    {
        quint32 Domain;
        int Code;
        char *Message;
    };
    using TNewAtScale = void *(*)(const char *, int, int, int, TError **);
    using TUnref = void (*)(void *);
    void *pixbuf = ::dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW);
    void *gobject = ::dlopen("libgobject-2.0.so.0", RTLD_NOW);
    if (!pixbuf || !gobject) {
        std::printf("-1\n");
        return 1;
    }
    const auto newAtScale =
        reinterpret_cast<TNewAtScale>(::dlsym(pixbuf, "gdk_pixbuf_new_from_file_at_scale"));
    const auto unref = reinterpret_cast<TUnref>(::dlsym(gobject, "g_object_unref"));
    if (!newAtScale || !unref) {
        std::printf("-1\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    int made = 0;
    for (int i = 0; i < Count; ++i) {
        const QByteArray path =
            QByteArray(Folder) + "/" + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        TError *error = nullptr;
        if (void *image = newAtScale(path.constData(), Size, Size, 1, &error)) {
            ++made;
            unref(image);
        }
    }
    std::printf("%.1f\n", made == Count ? t.nsecsElapsed() / 1e6 : -1.0);
    return 0;
}

double PixbufRun(const QString &Folder, int Count)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--pixbuf"), Folder, QString::number(ThumbSize), QString::number(Count)});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toDouble();
}

double Reference(const QString &Folder, const QStringList &Names, const QString &Tool)
{
    QTemporaryDir out;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Names.size(); ++i) {
        QProcess p;
        p.start(Tool, {QStringLiteral("-s"), QString::number(ThumbSize), Folder + QLatin1Char('/') + Names[i],
                       out.filePath(QString::number(i) + QStringLiteral(".png"))});
        p.waitForFinished(-1);
    }
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--pixbuf") == 0)
        return PixbufChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < PhotoCount; ++i)
        names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    QElapsedTimer prep;
    prep.start();
    QList<int> seeds;
    for (int i = 0; i < PhotoCount; ++i)
        seeds << i;
    QtConcurrent::blockingMap(seeds, [&](int i) { WritePhoto(dir.filePath(names[i]), i); });
    std::printf("prepared %d photos of 1024x768 in %.1f s\n", PhotoCount, prep.elapsed() / 1000.0);

    double best = 1e18;
    std::vector<double> gaps, idleGaps, ratios, ours, pixbuf, timeRatios;
    for (int r = 0; r < Runs; ++r) {
        const TRun run = RunOnce(dir.path(), names);
        best = std::min(best, run.TotalMs);
        const double ref = PixbufRun(dir.path(), PhotoCount);
        if (ref > 0) {
            ours.push_back(run.TotalMs);
            pixbuf.push_back(ref);
            timeRatios.push_back(run.TotalMs / ref);
            std::printf("       gdk-pixbuf in one process, the same %d photos: %.0f ms\n", PhotoCount, ref);
        }
        const double idle = IdleGapMs(run.TotalMs);
        gaps.push_back(run.LongestStallMs);
        idleGaps.push_back(idle);
        ratios.push_back(run.LongestStallMs / std::max(idle, 0.001));
        std::printf(
            "run %d: %d thumbnails of %d px drawn in %.0f ms (%.2f ms each); longest interface-thread "
            "gap %.1f ms, of it the thread busy at most %.1f ms, our own work at most %.2f ms (longest "
            "single delivery %.2f ms; one frame 16.7 ms; load %.2f)\n",
            r + 1, run.Drawn, ThumbSize, run.TotalMs, run.TotalMs / PhotoCount, run.LongestStallMs,
            run.LongestBusyMs, run.LongestWorkBetweenTicksMs, run.LongestDeliveryMs, KVBench::LoadNow());
        std::printf("       the same loop idle for as long: longest gap %.1f ms\n", idle);
    }
    std::printf(
        "longest interface-thread gap, median of %d: thumbnails %.1f ms (%.1f-%.1f), idle loop %.1f ms "
        "(%.1f-%.1f), per turn %.2f; load %s\n",
        Runs, KVBench::Median(gaps), *std::min_element(gaps.begin(), gaps.end()),
        *std::max_element(gaps.begin(), gaps.end()), KVBench::Median(idleGaps),
        *std::min_element(idleGaps.begin(), idleGaps.end()),
        *std::max_element(idleGaps.begin(), idleGaps.end()), KVBench::Median(ratios),
        qPrintable(KVBench::LoadAverage()));
    if (!pixbuf.empty())
        std::printf(
            "every thumbnail, median of %zu: ours %.0f ms, gdk-pixbuf in one process %.0f ms, ratio %.2f "
            "(per turn %.2f)\n",
            pixbuf.size(), KVBench::Median(ours), KVBench::Median(pixbuf),
            KVBench::Median(ours) / KVBench::Median(pixbuf), KVBench::Median(timeRatios));
    else
        std::printf("reference: the gdk-pixbuf library could not be loaded\n");
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gdk-pixbuf-thumbnailer"));
    if (tool.isEmpty()) {
        std::printf("reference: gdk-pixbuf-thumbnailer not found\n");
        return 0;
    }
    // One process per file is slow: the first RefCount files stand for the folder.
    constexpr int RefCount = 250;
    const double ref = Reference(dir.path(), names.mid(0, RefCount), tool);
    std::printf(
        "reference gdk-pixbuf-thumbnailer -s %d, one file at a time, %d files: %.0f ms (%.2f ms each)\n",
        ThumbSize, RefCount, ref, ref / RefCount);
    std::printf("ratio per file (ours best / reference): %.3f\n", (best / PhotoCount) / (ref / RefCount));
    return 0;
}
