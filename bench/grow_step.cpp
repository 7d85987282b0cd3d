// A file list control whose list grows in steps to 1,000,000 entries, as a large folder's list
// grows while it is read, offscreen: per step, the time the control's own change handlers take
// on the interface thread (before the sort and after it), apart from the list's sort. The
// figures are of the steps past half a million entries, where each step adds a tenth.
// KV_BENCH_DETAILS=1 shows the details style (every column measured) instead of the automatic one.

#include "BenchCommon.h"

#include "panes/filelist/KVFileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace Kvfilelistview;
using namespace KVBench;

namespace {
const int Entries = qEnvironmentVariableIntValue("KV_BENCH_ENTRIES") > 0
                        ? qEnvironmentVariableIntValue("KV_BENCH_ENTRIES")
                        : 1000000;
const int Runs = qEnvironmentVariableIntValue("KV_BENCH_RUNS") > 0
                     ? qEnvironmentVariableIntValue("KV_BENCH_RUNS")
                     : 3;

struct TStepTimes
{
    double Before = 0; // colouring, before the sort
    double After = 0;  // layout, selection and the rest, after it
    double Whole = 0;  // the step with the sort
};

std::vector<TStepTimes> GrowOnce(unsigned Seed)
{
    std::mt19937 rng(Seed);
    const char *exts[] = {"txt", "jpg", "png", "cpp", "h", "pdf", "gz", "mp3", "", "docx"};
    TKVFileListView view;
    view.resize(900, 600);
    if (qEnvironmentVariableIntValue("KV_BENCH_DETAILS") == 1) view.SetListStyle(qlsDetails);
    TKVFileList *list = view.FileList();
    // The control's handlers, timed where they are called.
    QElapsedTimer clock;
    double before = 0, after = 0;
    const auto viewBefore = list->OnChangeBeforeSort;
    const auto viewAfter = list->OnChange;
    list->OnChangeBeforeSort = [&](TKVFileList *List) {
        clock.start();
        viewBefore(List);
        before = double(clock.nsecsElapsed()) / 1e6;
    };
    list->OnChange = [&](TKVFileList *List) {
        clock.start();
        viewAfter(List);
        after = double(clock.nsecsElapsed()) / 1e6;
    };
    const auto add = [&](int Count) {
        for (int i = 0; i < Count; ++i) {
            const char *ext = exts[rng() % 10];
            const QString name = QStringLiteral("%1 file %2%3%4")
                                     .arg(rng() % 7 ? "photo" : "Quarterly report")
                                     .arg(rng() % 100000000)
                                     .arg(*ext ? "." : "")
                                     .arg(QLatin1String(ext));
            if (rng() % 50 == 0)
                list->Add(name, 0, KVFileTime::FromUnix(1500000000 + qint64(rng() % 200000000)),
                          KVAttr::Directory);
            else
                list->Add(name, rng() % 5000000000ULL,
                          KVFileTime::FromUnix(1500000000 + qint64(rng() % 200000000)), KVAttr::Normal);
        }
    };
    std::vector<TStepTimes> steps;
    // As the folder source grows a list: the sort keeps its keys between steps until the last.
    list->BeginUpdate();
    add(4096);
    list->SetKeepSortKeys(true);
    list->EndUpdate();
    while (list->Count() < Entries) {
        const int more = std::min(Entries - list->Count(), std::max(4096, list->Count() / 10));
        list->BeginUpdate();
        list->SetAppendedFrom(list->Count());
        list->SetKeepSortKeys(list->Count() + more < Entries);
        add(more);
        QElapsedTimer whole;
        whole.start();
        list->EndUpdate();
        const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
        if (list->Count() > Entries / 2) steps.push_back({before, after, wholeMs});
    }
    return steps;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("grow_step: a file list control grown in steps to %d entries, %d runs\n", Entries, Runs);
    std::printf("  load average %s\n", qPrintable(LoadAverage()));
    std::vector<double> before, after, whole;
    for (int run = 0; run < Runs; ++run) {
        for (const TStepTimes &t : GrowOnce(unsigned(run + 1))) {
            before.push_back(t.Before);
            after.push_back(t.After);
            whole.push_back(t.Whole);
        }
    }
    const auto most = [](const std::vector<double> &V) { return *std::max_element(V.begin(), V.end()); };
    std::printf("  steps past %d entries (%zu):\n", Entries / 2, whole.size());
    std::printf("    control before the sort  median %8.1f ms  longest %8.1f ms\n", Median(before),
                most(before));
    std::printf("    control after the sort   median %8.1f ms  longest %8.1f ms\n", Median(after),
                most(after));
    std::printf("    whole step with the sort median %8.1f ms  longest %8.1f ms\n", Median(whole),
                most(whole));
    std::printf("  load average %s\n", qPrintable(LoadAverage()));
    return 0;
}
