// Archive listing and extraction next to bsdtar: listing a ZIP of 100,000 entries, extracting a
// 1 GB ZIP and a 256 MB tar.xz. Our runs and bsdtar's take turns, and every run is checked: a
// listing must find every entry and an extraction must end well with every file at its size, or
// the figure is not given. Usage: archive [runs]   (default 5; the data is made in a temporary
// folder and removed at the end)

#include "BenchCommon.h"
#include "archive/KVArchive.h"
#include "archive/KVArkLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

// Prints one result line: both times in ms, ours divided by bsdtar's (below 1 means ours was
// faster), and the load average when printed.
void Report(const char *What, double Ours, double Theirs)
{
    std::printf("%-34s ours %9.1f ms | bsdtar %9.1f ms | ratio %.2f | load %s\n", What, Ours, Theirs,
                Ours / Theirs, qPrintable(KVBench::LoadAverage()));
    std::fflush(stdout);
}

// Runs bsdtar with Arguments and waits with no time limit; false unless it ended normally with
// code 0. Without Lines its output goes to the null device; with Lines the output is kept and its
// newlines counted, so a listing of N entries gives N.
bool Bsdtar(const QStringList &Arguments, int *Lines = nullptr)
{
    QProcess p;
    if (!Lines) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bsdtar"), Arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (Lines) *Lines = int(p.readAllStandardOutput().count('\n'));
    return true;
}

// True when Folder holds exactly the expected files at their sizes.
bool Holds(const QString &Folder, const QHash<QString, qint64> &Expected)
{
    int files = 0;
    // Hidden files count too, so a stray dot file also fails the check; folders themselves are not
    // counted.
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // The key is the path relative to Folder: with Folder "/t/out", the file
        // "/t/out/part0.bin" gives "part0.bin". A file that is not in Expected, or has another
        // size, ends the check at once.
        const auto e = Expected.constFind(it.filePath().mid(Folder.size() + 1));
        if (e == Expected.cend() || *e != it.fileInfo().size()) return false;
        ++files;
    }
    // Every file found was in Expected and paths are unique, so equal counts mean no expected file
    // is missing.
    return files == Expected.size();
}

// Times the two pieces of work in turns; a run whose check fails spoils its side's figure.
struct TTimes
{
    std::vector<double> Ours, Theirs;
    // Cleared by any failed run, while that run's time is still kept; ReportTimes then gives no
    // figure for the pair.
    bool OursOk = true, TheirsOk = true;
};

// Each run calls Prepare untimed, then times Work together with its check, so both sides pay for
// the same check. TakeTurns syncs before each side and swaps who goes first by run: bsdtar goes
// first on even runs and ours on odd ones.
TTimes Compare(int Runs, const std::function<void()> &Prepare, const std::function<bool()> &Ours,
               const std::function<bool()> &Theirs)
{
    TTimes t;
    auto timed = [&](const std::function<bool()> &Work, std::vector<double> &Into, bool &Ok) {
        Prepare();
        QElapsedTimer timer;
        timer.start();
        const bool ok = Work();
        Into.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ok) Ok = false;
    };
    for (int run = 0; run < Runs; ++run)
        KVBench::TakeTurns(
            run, [&] { timed(Ours, t.Ours, t.OursOk); }, [&] { timed(Theirs, t.Theirs, t.TheirsOk); });
    return t;
}

// Prints FAILED with the sides that failed, or both medians through Report; the result feeds
// main's exit code.
bool ReportTimes(const char *What, const TTimes &Times)
{
    if (!Times.OursOk || !Times.TheirsOk) {
        std::printf("%-34s FAILED:%s%s\n", What, Times.OursOk ? "" : " ours",
                    Times.TheirsOk ? "" : " bsdtar");
        std::fflush(stdout);
        return false;
    }
    Report(What, KVBench::Median(Times.Ours), KVBench::Median(Times.Theirs));
    return true;
}

// Text-like bytes: compressible, but not trivially so.
QByteArray Block(std::mt19937 &Random, int Size)
{
    static const char *words[] = {"archive ", "folder ", "korvabine ", "entry ", "pane ", "extract ",
                                  "list ",    "\n",      "0123 ",      "size ",  "time ", "name "};
    QByteArray out;
    out.reserve(Size);
    // Appends whole words picked at random from the 12 until Size is reached, then cuts the last
    // one, so Size 64 gives exactly 64 bytes; the same Random state gives the same bytes.
    while (out.size() < Size)
        out += words[Random() % 12];
    out.truncate(Size);
    return out;
}

bool Write(const QString &Path, const char *Format, const std::function<void(archive *)> &Body)
{
    archive *a = archive_write_new();
    // Any Format other than "zip" makes a pax tar compressed by xz; both use low compression
    // levels.
    if (qstrcmp(Format, "zip") == 0) {
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression-level", "1");
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_xz(a);
        archive_write_set_filter_option(a, "xz", "compression-level", "0");
        archive_write_set_filter_option(a, "xz", "threads", "0");
    }
    archive_write_open_filename(a, QFile::encodeName(Path).constData());
    Body(a);
    // Success is taken from archive_write_close, which finishes the archive on disk; the writer is
    // freed either way.
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

// Writes one regular file entry with all its data in one call; the size in the header has to match
// Data.size() for the entry to be complete.
void AddEntry(archive *a, const QString &Name, const QByteArray &Data)
{
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, Name.toUtf8().constData());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, Data.size());
    archive_entry_set_mtime(e, 1700000000, 0);
    archive_write_header(a, e);
    archive_write_data(a, Data.constData(), size_t(Data.size()));
    archive_entry_free(e);
}

void AddBig(archive *a, const QString &Name, qint64 Size, std::mt19937 &Random)
{
    archive_entry *e = archive_entry_new();
    archive_entry_set_pathname_utf8(e, Name.toUtf8().constData());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, Size);
    archive_write_header(a, e);
    // Eight different 1 MiB blocks are made once, and each MiB of the entry is one of them picked
    // at random, so the content varies without new text for every byte; a last piece shorter than
    // 1 MiB takes only the bytes left.
    std::vector<QByteArray> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(Block(Random, 1 << 20));
    for (qint64 done = 0; done < Size; done += 1 << 20)
        archive_write_data(a, blocks[size_t(Random() % 8)].constData(),
                           size_t(qMin<qint64>(1 << 20, Size - done)));
    archive_entry_free(e);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // No argument gives 5 runs; a non-numeric or non-positive one gives 1.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    // Errors from the archive code are printed instead of shown in a window.
    TKVArchive::ShowError = [](const QString &Text) { std::printf("archive error: %s\n", qPrintable(Text)); };
    // The temporary folder and everything made in it are removed when dir goes out of scope at the
    // end of main.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kv-bench-archive-XXXXXX"));
    if (!dir.isValid()) return 1;
    // A fixed seed makes the same data on every start of the benchmark.
    std::mt19937 random(27);
    const QString many = dir.path() + QStringLiteral("/many.zip");
    const QString big = dir.path() + QStringLiteral("/big.zip");
    const QString xz = dir.path() + QStringLiteral("/big.tar.xz");
    const QString out = dir.path() + QStringLiteral("/out");
    std::printf("preparing data in %s ... (load %s)\n", qPrintable(dir.path()),
                qPrintable(KVBench::LoadAverage()));
    std::fflush(stdout);
    Write(many, "zip", [&](archive *a) {
        const QByteArray small = Block(random, 64);
        // All 100,000 entries share one 64-byte block; their names spread them over 100 folders of
        // 10 subfolders of 100 files, so i = 12345 gives "d12/sub3/file12345.txt".
        for (int i = 0; i < 100000; ++i)
            AddEntry(a, QStringLiteral("d%1/sub%2/file%3.txt").arg(i / 1000).arg(i / 100 % 10).arg(i), small);
    });
    QHash<QString, qint64> bigFiles, xzFiles;
    Write(big, "zip", [&](archive *a) {
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("part%1.bin").arg(i);
            // Four parts of 256 MiB make 1 GiB; bigFiles records each name and size for Holds.
            AddBig(a, name, qint64(256) << 20, random);
            bigFiles.insert(name, qint64(256) << 20);
        }
    });
    Write(xz, "tar.xz", [&](archive *a) {
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("part%1.bin").arg(i);
            // Two parts of 128 MiB, 256 MiB in all.
            AddBig(a, name, qint64(128) << 20, random);
            xzFiles.insert(name, qint64(128) << 20);
        }
    });
    std::printf(
        "many.zip %lld bytes, big.zip %lld bytes (1 GiB inside), big.tar.xz %lld bytes (256 MiB inside)\n",
        QFileInfo(many).size(), QFileInfo(big).size(), QFileInfo(xz).size());
    auto nothing = [] {};
    // Run before each extraction so every run starts with an empty out folder and Holds sees only
    // that run's files.
    auto clean = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    };
    // Each case is run and reported even after an earlier one failed; any failure makes the exit
    // code 1.
    bool all = true;

    all &= ReportTimes("list ZIP, 100,000 entries",
                       Compare(
                           runs, nothing,
                           [&] {
                               TKVArchive arc;
                               arc.SetFileName(many);
                               // The run counts only when the archive reports no error and its
                               // entry list holds all 100,000 entries.
                               return arc.GetLastError() == 0 && arc.FFiles.Count() == 100000;
                           },
                           [&] {
                               int lines = 0;
                               // The ZIP holds file entries only, no folder entries, so bsdtar -tf
                               // prints one line per file.
                               return Bsdtar({QStringLiteral("-tf"), many}, &lines) && lines == 100000;
                           }));

    for (const QString &file : {big, xz}) {
        // The case is picked by suffix: big.zip goes through TKVArchive and big.tar.xz through
        // TKVArkLib, each checked against its own expected files.
        const bool zip = file.endsWith(QLatin1String(".zip"));
        const QHash<QString, qint64> &expected = zip ? bigFiles : xzFiles;
        const TTimes times = Compare(
            runs, clean,
            [&] {
                bool ok;
                if (zip) {
                    TKVArchive arc;
                    arc.SetFileName(file);
                    ok = arc.GetLastError() == 0 && arc.Extract(out);
                } else {
                    // A tar.xz is no type the pane enters; the library reads it the same way.
                    TKVArkLib lib;
                    ok = lib.Open(file) && lib.ExtractAllTo(out);
                }
                return ok && Holds(out, expected);
            },
            [&] {
                return Bsdtar({QStringLiteral("-xf"), file, QStringLiteral("-C"), out}) &&
                       Holds(out, expected);
            });
        all &= ReportTimes(zip ? "extract ZIP, 1 GiB" : "extract tar.xz, 256 MiB", times);
    }
    // Empties the output folder after the last case.
    clean();
    return all ? 0 : 1;
}
