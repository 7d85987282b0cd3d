// Sorting a 100,000-entry file list by every key and direction, next to GNU sort(1) ordering the
// same entries written as text, and the memory one entry costs.

#include "BenchCommon.h"
#include "panes/filelist/KVFileColorMap.h"
#include "panes/filelist/KVFileList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <random>

using namespace Kvfilelistview;

namespace {

constexpr int EntryCount = 100000;
constexpr int Runs = 5;

// Thirty extensions; jpg and JPG differ only in case, which the f in the sort(1) keys folds
// together.
const char *const Exts[] = {"jpg", "JPG",  "png", "txt", "pdf", "docx", "xlsx", "mp3", "flac", "mp4",
                            "mkv", "zip",  "tar", "gz",  "xz",  "cpp",  "h",    "py",  "sh",   "json",
                            "xml", "html", "css", "js",  "log", "csv",  "iso",  "deb", "so",   "o"};

// Picks one of ten name patterns with equal odds, most of them carrying digit runs for
// version-style ordering; n lies in 0 to 99999.
QString RandomName(std::mt19937 &Rng)
{
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> num(0, 99999);
    const int n = num(Rng);
    switch (pick(Rng)) {
    case 0:
        // n % 1231 + 100 lies in 100 to 1330 and is padded to four digits, so n = 5000 gives 76 +
        // 100, written "0176".
        return QStringLiteral("IMG_2023%1_%2")
            .arg(n % 1231 + 100, 4, 10, QLatin1Char('0'))
            .arg(num(Rng), 6, 10, QLatin1Char('0'));
    case 1:
        return QStringLiteral("DSC%1").arg(n, 5, 10, QLatin1Char('0'));
    case 2:
        return QStringLiteral("report_v%1_final").arg(n % 40);
    case 3:
        return QStringLiteral("file%1").arg(n);
    case 4:
        return QStringLiteral("Track %1 - Song number %2").arg(n % 20 + 1, 2, 10, QLatin1Char('0')).arg(n);
    case 5:
        return QStringLiteral("libmodule%1.so.%2.%3").arg(n % 300).arg(n % 7).arg(n % 13);
    case 6:
        return QStringLiteral("photo (%1)").arg(n % 500);
    case 7:
        return QStringLiteral("data-20%1-%2-%3")
            .arg(n % 25 + 10)
            .arg(n % 12 + 1, 2, 10, QLatin1Char('0'))
            .arg(n % 28 + 1, 2, 10, QLatin1Char('0'));
    case 8:
        // The only pattern with a non-ASCII letter.
        return QString::fromUtf8("Übersicht Kapitel %1").arg(n % 90);
    default:
        // n in base 36, so 99999 becomes 255r.
        return QStringLiteral("notes_%1_draft").arg(QString::number(n, 36));
    }
}

// This thread's processor time: on a busy machine the wall time says more about the others.
double ThreadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// glibc's count of bytes in allocated blocks; the difference between two readings is what was
// allocated in between and not freed.
size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// One sort key: the type given to the list, the name printed in the table, and the matching
// sort(1) arguments.
struct TKey
{
    TKVFileSortType Type;
    const char *Name;
    QStringList SortArgs; // the same order asked of sort(1) over the text columns
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Names sort by the user's locale; a fixed one keeps the figures comparable between machines.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // A fixed seed gives the same 100,000 entries on every run of the program.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> extPick(0, int(std::size(Exts)) - 1);
    // Sizes spread over many orders of magnitude; the median size is e^10, about 22,026 bytes.
    std::lognormal_distribution<double> sizeDist(10.0, 2.5);
    std::uniform_int_distribution<qint64> timeDist(1262304000, 1717000000);
    std::uniform_int_distribution<int> percent(0, 99);

    TKVFileColorMap colors;
    for (const char *e : {"jpg", "png", "mp3", "flac", "zip", "tar", "gz", "xz", "iso", "deb", "sh"})
        colors.Add(QLatin1String(e), 0x800080);

    // Build the list, measuring the heap it takes.
    const size_t heapBefore = HeapInUse();
    auto source = std::make_unique<TKVFileList>();
    source->BeginUpdate();
    // The parent entry comes first; with the 99,999 made below, the list holds EntryCount entries.
    source->Add(QStringLiteral(".."), QString(), 0, 0, KVAttr::Directory);
    qint64 textBytes = 0;
    for (int i = 1; i < EntryCount; ++i) {
        const TKVFileTime time = KVFileTime::FromUnix(timeDist(rng));
        TKVFileItem *item;
        // About 3% of entries are folders, added with no size.
        if (percent(rng) < 3) {
            item = source->Add(RandomName(rng), QString(), 0, time, KVAttr::Directory);
        } else {
            const QString name = RandomName(rng) + QLatin1Char('.') + QLatin1String(Exts[extPick(rng)]);
            // The second percent draw happens only for entries that are not read-only, so about
            // 10% are read-only and 0.9 x 5% = 4.5% are hidden.
            const quint32 attr =
                percent(rng) < 10 ? KVAttr::ReadOnly : (percent(rng) < 5 ? KVAttr::Hidden : 0);
            item = source->Add(name, quint64(sizeDist(rng)), time, attr);
        }
        // QString holds two bytes per character, so this counts the UTF-16 text of name and
        // extension.
        textBytes += (item->Name().size() + item->Ext().size()) * 2;
    }
    const size_t heapAfter = HeapInUse();

    // What the list control does before every sort: colours and colour keys.
    QElapsedTimer t;
    t.start();
    for (const auto &item : *source) {
        if (item->ItemType == fitFile) {
            item->TextColor = colors.GetExtension(item->Ext());
            // A file whose extension colour equals the basic foreground colour gets 0xFFFFFFFF as
            // its colour key, and any other file gets its colour; folders take the folder colour
            // for both.
            item->ColorKey = item->TextColor == colors.GetBasic(KVFORE) ? 0xFFFFFFFFu : item->TextColor;
        } else {
            item->TextColor = item->ColorKey = colors.GetBasic(KVFOLDER);
        }
    }
    const double colourMs = t.nsecsElapsed() / 1e6;

    // The same entries as text for sort(1): name, ext, size, time, attributes, colour key.
    QTemporaryDir dir;
    const QString textPath = dir.filePath(QStringLiteral("entries.tsv"));
    {
        QFile f(textPath);
        f.open(QIODevice::WriteOnly);
        QTextStream out(&f);
        // One tab-separated line per entry, with the columns that the -k fields in keys number 1
        // to 6.
        for (const auto &item : *source)
            out << item->Name() << '\t' << item->Ext() << '\t' << item->Size << '\t' << item->LastWriteTime
                << '\t' << item->Attributes << '\t' << item->ColorKey << '\n';
    }

    // -t with a tab, passed as one argument, makes the tab the only field separator, so names with
    // spaces stay in one field.
    const QString tab = QStringLiteral("-t\t");
    // Each key is followed by tie-breakers. f folds case, V orders digit runs as versions, and n
    // compares numeric columns; the colour key falls back to extension, then name.
    const std::vector<TKey> keys = {
        {fstName, "name", {tab, "-k1,1fV", "-k2,2f"}},
        {fstExt, "extension", {tab, "-k2,2f", "-k1,1fV"}},
        {fstSize, "size", {tab, "-k3,3n", "-k1,1fV"}},
        {fstDate, "date", {tab, "-k4,4n", "-k1,1fV"}},
        {fstAttr, "attributes", {tab, "-k5,5n", "-k1,1fV"}},
        {fstColor, "colour", {tab, "-k6,6n", "-k2,2f", "-k1,1fV"}},
    };

    std::printf("korvabine sort_list: %d entries (%d folders), best of %d runs, median in brackets, names in "
                "the %s collation\n",
                source->Count(), source->CountOfType(fitFolder), Runs, qPrintable(QLocale().bcp47Name()));
    std::printf("%-11s %-5s %12s %18s %16s %8s\n", "key", "order", "TKVFileList", "(processor time)",
                "sort(1) LC_ALL=C", "ratio");
    // One list serves every key, direction and run, and is refilled through Assign each time.
    TKVFileList work;
    double worst = 0;
    double worstCpu = 0;
    for (const TKey &key : keys) {
        for (bool descend : {false, true}) {
            std::vector<double> ours;
            std::vector<double> oursCpu;
            std::vector<double> theirs;
            for (int run = 0; run < Runs; ++run) {
                // Each run starts from the listing order, as after a refill.
                work.BeginUpdate();
                work.Assign(*source);
                // ColorKey is copied by index, which relies on Assign keeping the source order.
                for (int i = 0; i < work.Count(); ++i)
                    work[i]->ColorKey = (*source)[i]->ColorKey;
                work.SetSortType(key.Type);
                work.SetSortDescend(descend);
                // Only EndUpdate is timed, since type and direction are set inside the update; the
                // wall and processor time around it count as the sort's.
                const double cpu = ThreadCpuMs();
                t.start();
                work.EndUpdate();
                ours.push_back(t.nsecsElapsed() / 1e6);
                oursCpu.push_back(ThreadCpuMs() - cpu);

                QProcess sort;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                // LC_ALL=C makes sort(1) compare bytes with no locale collation.
                env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
                sort.setProcessEnvironment(env);
                sort.setStandardOutputFile(QProcess::nullDevice());
                QStringList args = key.SortArgs;
                // -r reverses the whole order, tie-breakers included.
                if (descend) args << QStringLiteral("-r");
                args << textPath;
                t.start();
                // The time includes starting the process and reading the file.
                sort.start(QStringLiteral("sort"), args);
                sort.waitForFinished(-1);
                theirs.push_back(t.nsecsElapsed() / 1e6);
            }
            // The minimum of the runs is the figure compared, and worst keeps the slowest of these
            // minima over every key and direction.
            const double best = *std::min_element(ours.begin(), ours.end());
            const double ref = *std::min_element(theirs.begin(), theirs.end());
            const double bestCpu = *std::min_element(oursCpu.begin(), oursCpu.end());
            worst = std::max(worst, best);
            worstCpu = std::max(worstCpu, bestCpu);
            std::printf("%-11s %-5s %7.1f ms (%5.1f) %9.1f ms (%5.1f) %7.1f ms (%5.1f) %7.2fx\n", key.Name,
                        descend ? "desc" : "asc", best, KVBench::Median(ours), bestCpu,
                        KVBench::Median(oursCpu), ref, KVBench::Median(theirs), best / ref);
        }
    }
    std::printf("colours and colour keys for every entry: %.1f ms\n", colourMs);
    // Heap growth divided by EntryCount, so 20,000,000 bytes would print 200 per entry; the ratio
    // sets this beside the name and extension text alone.
    const double perEntry = double(heapAfter - heapBefore) / EntryCount;
    const double textPerEntry = double(textBytes) / EntryCount;
    std::printf("memory: %.0f bytes per entry on the heap (object %zu bytes); its name and extension "
                "text alone %.0f bytes (ratio %.2f)\n",
                perEntry, sizeof(TKVFileItem), textPerEntry, perEntry / textPerEntry);
    std::printf("slowest sort: %.1f ms, %.1f ms of processor time (aim: well under 100 ms)\n", worst,
                worstCpu);
    return 0;
}
