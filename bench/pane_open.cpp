// Opens a folder of 100,000 files in an offscreen pane and times the call up to the first full
// paint, next to `find DIR -maxdepth 1 -printf '%s %T@ %m %f\n'` over the same folder.

#include "BenchCommon.h"
#include "panes/KVMainWindowIntf.h"
#include "panes/KorvabineView.h"
#include "panes/sources/FileSystemEnumerator.h"
#include "panes/sources/ListAdapter.h"
#include "settings/KorvabineSetting.h"
#include "support/KVFakeMainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FileCount = 100000;
const int Runs = qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0
                     ? qEnvironmentVariableIntValue("KV_BENCH_RUNS")
                     : 7;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir, user;
    const QString big = dir.path() + QStringLiteral("/big"), small = dir.path() + QStringLiteral("/small");
    if (!dir.isValid() || !QDir().mkpath(big) || !QDir().mkpath(small) ||
        !KVBench::MakeFiles(big, FileCount)) {
        std::fprintf(stderr, "cannot prepare %d files\n", FileCount);
        return 1;
    }
    std::printf("pane_open: %d files in one folder, %d runs each (median)\n", FileCount, Runs);

    KVRegisterFileSystemSource();
    TKorvabineSetting setting(user.path());
    setting.usestartpath[0] = true;
    setting.startpath[0] = small;
    setting.usetab = false;
    Korvabine::KZSetting = &setting;
    TKVFakeMainWindow main;
    TKorvabineView pane(nullptr, &main);
    pane.resize(1000, 800);
    pane.Initialize();
    QApplication::processEvents();

    auto runFind = [&] {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        find.start(QStringLiteral("find"), {big, QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                            QStringLiteral("-printf"), QStringLiteral("%s %T@ %m %f\n")});
        find.waitForFinished(-1);
        return t.nsecsElapsed() / 1e6;
    };
    runFind(); // warm the caches for both

    std::vector<double> findMs, paneMs;
    for (int r = 0; r < Runs; ++r) {
        findMs.push_back(runFind());
        pane.Adapter()->SetPath(small);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        pane.Adapter()->SetPath(big);
        pane.repaint();
        paneMs.push_back(t.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    const double find = KVBench::Median(findMs), open = KVBench::Median(paneMs);
    std::printf("  find -printf                     %8.1f ms\n", find);
    std::printf("  pane: open folder to full paint  %8.1f ms  ratio %.2f x find\n", open, open / find);
    Korvabine::KZSetting = nullptr;
    return 0;
}
