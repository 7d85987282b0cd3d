// A file list control whose list grows in steps to 1,000,000 entries, as a large folder's list
// grows while it is read, offscreen, in the steps the folder source takes: entries made and held
// back, sorted in on a thread of their own, then put in place. Per step, the interface thread's
// share (making the entries, putting the order in place, the control's change handlers before
// and after), beside one frame; the figures are of the steps past half a million entries.
// KV_BENCH_DETAILS=1 shows the details style (every column measured) instead of the automatic one.

#include "BenchCommon.h"

#include "panes/filelist/KVFileListView.h"
#include "panes/sources/FileSystemEnumerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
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
    double Made = 0;   // making the step's entries
    double Put = 0;    // putting the sorted order in place, with the handlers
    double Sorted = 0; // the step's own thread, from its start to its order being ready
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
    // Names are made first and moved in, so adding them costs what the list's Add does.
    struct TNew
    {
        QString Name;
        quint64 Size;
        TKVFileTime Time;
        quint32 Attributes;
    };
    std::vector<TNew> fresh;
    const auto make = [&](int Count) {
        fresh.clear();
        for (int i = 0; i < Count; ++i) {
            const char *ext = exts[rng() % 10];
            const QString name = QStringLiteral("%1 file %2%3%4")
                                     .arg(rng() % 7 ? "photo" : "Quarterly report")
                                     .arg(rng() % 100000000)
                                     .arg(*ext ? "." : "")
                                     .arg(QLatin1String(ext));
            const bool folder = rng() % 50 == 0;
            fresh.push_back({name, folder ? 0 : rng() % 5000000000ULL,
                             KVFileTime::FromUnix(1500000000 + qint64(rng() % 200000000)),
                             folder ? KVAttr::Directory : KVAttr::Normal});
        }
    };
    const auto add = [&] {
        for (TNew &f : fresh)
            list->Add(std::move(f.Name), f.Size, f.Time, f.Attributes);
    };
    std::vector<TStepTimes> steps;
    // As the folder source grows a list: the first read whole, then steps of the source's size,
    // the sort keeping its keys between them until the last.
    make(4096);
    list->BeginUpdate();
    add();
    list->SetKeepSortKeys(true);
    list->EndUpdate();
    const int stepEntries = int(TKVFileSystemEnumerator::StepEntries);
    while (list->Count() < Entries) {
        const int more = std::min(Entries - list->Count(), stepEntries);
        list->SetKeepSortKeys(list->Count() + more < Entries);
        make(more);
        QElapsedTimer clock;
        clock.start();
        list->HoldBackAdded(true);
        add();
        list->HoldBackAdded(false);
        const double madeMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        if (!list->StartGrowth()) return {};
        while (!list->GrowthReady())
            QThread::usleep(100);
        const double sortedMs = double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        list->FinishGrowth();
        const double putMs = double(clock.nsecsElapsed()) / 1e6;
        if (list->Count() > Entries / 2) steps.push_back({before, after, madeMs, putMs, sortedMs});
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
    std::vector<double> before, after, made, put, sorted;
    for (int run = 0; run < Runs; ++run) {
        for (const TStepTimes &t : GrowOnce(unsigned(run + 1))) {
            before.push_back(t.Before);
            after.push_back(t.After);
            made.push_back(t.Made);
            put.push_back(t.Put);
            sorted.push_back(t.Sorted);
        }
    }
    if (put.empty()) {
        std::printf("  no step was sorted in on its own thread\n");
        return 1;
    }
    const auto most = [](const std::vector<double> &V) { return *std::max_element(V.begin(), V.end()); };
    std::printf("  steps of %d entries past %d entries (%zu):\n", int(TKVFileSystemEnumerator::StepEntries),
                Entries / 2, put.size());
    std::printf("    control before the order median %8.1f ms  longest %8.1f ms\n", Median(before),
                most(before));
    std::printf("    control after the order  median %8.1f ms  longest %8.1f ms\n", Median(after),
                most(after));
    std::printf("    interface: entries made  median %8.1f ms  longest %8.1f ms\n", Median(made), most(made));
    std::printf(
        "    interface: order put in  median %8.1f ms  longest %8.1f ms  (reference one frame 16.0 ms: "
        "%.2f x)\n",
        Median(put), most(put), most(put) / 16.0);
    std::printf("    step's own thread        median %8.1f ms  longest %8.1f ms\n", Median(sorted),
                most(sorted));
    std::printf("  load average %s\n", qPrintable(LoadAverage()));
    return 0;
}
