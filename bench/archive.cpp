// Archive listing and extraction next to bsdtar: listing a ZIP of 100,000 entries, extracting a
// 1 GB ZIP and a tar.xz. Usage: archive [runs]   (default 3; the data is made in a temporary
// folder and removed at the end)

#include "archive/KVArchive.h"
#include "archive/KVArkLib.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

double Median(int Runs, const std::function<void()> &Prepare, const std::function<void()> &Work)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i) {
        Prepare();
        QElapsedTimer t;
        t.start();
        Work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char *What, double Ours, double Theirs)
{
    std::printf("%-34s ours %9.1f ms | bsdtar %9.1f ms | ratio %.2f\n", What, Ours, Theirs, Ours / Theirs);
    std::fflush(stdout);
}

void Bsdtar(const QStringList &Arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bsdtar"), Arguments);
    p.waitForFinished(-1);
}

// Text-like bytes: compressible, but not trivially so.
QByteArray Block(std::mt19937 &Random, int Size)
{
    static const char *words[] = {"archive ", "folder ", "korvabine ", "entry ", "pane ", "extract ",
                                  "list ",    "\n",      "0123 ",      "size ",  "time ", "name "};
    QByteArray out;
    out.reserve(Size);
    while (out.size() < Size)
        out += words[Random() % 12];
    out.truncate(Size);
    return out;
}

bool Write(const QString &Path, const char *Format, const std::function<void(archive *)> &Body)
{
    archive *a = archive_write_new();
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
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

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
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    TKVArchive::ShowError = [](const QString &Text) { std::printf("archive error: %s\n", qPrintable(Text)); };
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kv-bench-archive-XXXXXX"));
    if (!dir.isValid()) return 1;
    std::mt19937 random(27);
    const QString many = dir.path() + QStringLiteral("/many.zip");
    const QString big = dir.path() + QStringLiteral("/big.zip");
    const QString xz = dir.path() + QStringLiteral("/big.tar.xz");
    const QString out = dir.path() + QStringLiteral("/out");
    std::printf("preparing data in %s ...\n", qPrintable(dir.path()));
    std::fflush(stdout);
    Write(many, "zip", [&](archive *a) {
        const QByteArray small = Block(random, 64);
        for (int i = 0; i < 100000; ++i)
            AddEntry(a, QStringLiteral("d%1/sub%2/file%3.txt").arg(i / 1000).arg(i / 100 % 10).arg(i), small);
    });
    Write(big, "zip", [&](archive *a) {
        for (int i = 0; i < 4; ++i)
            AddBig(a, QStringLiteral("part%1.bin").arg(i), qint64(256) << 20, random);
    });
    Write(xz, "tar.xz", [&](archive *a) {
        for (int i = 0; i < 2; ++i)
            AddBig(a, QStringLiteral("part%1.bin").arg(i), qint64(128) << 20, random);
    });
    std::printf(
        "many.zip %lld bytes, big.zip %lld bytes (1 GiB inside), big.tar.xz %lld bytes (256 MiB inside)\n",
        QFileInfo(many).size(), QFileInfo(big).size(), QFileInfo(xz).size());
    auto nothing = [] {};
    auto clean = [&] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    };

    const double listOurs = Median(runs, nothing, [&] {
        TKVArchive arc;
        arc.SetFileName(many);
        if (arc.FFiles.Count() != 100000) std::printf("listing found %d entries\n", arc.FFiles.Count());
    });
    const double listTar = Median(runs, nothing, [&] { Bsdtar({QStringLiteral("-tf"), many}); });
    Report("list ZIP, 100,000 entries", listOurs, listTar);

    for (const QString &file : {big, xz}) {
        const bool zip = file.endsWith(QLatin1String(".zip"));
        const double ours = Median(runs, clean, [&] {
            TKVArchive arc;
            if (zip) {
                arc.SetFileName(file);
                arc.Extract(out);
            } else {
                TKVArkLib lib; // a tar.xz is no type the pane enters; the library reads it the same way
                lib.Open(file);
                lib.ExtractAllTo(out);
            }
        });
        const double theirs = Median(runs, clean, [&] {
            Bsdtar({QStringLiteral("-xf"), file, QStringLiteral("-C"), out});
        });
        Report(zip ? "extract ZIP, 1 GiB" : "extract tar.xz, 256 MiB", ours, theirs);
    }
    clean();
    return 0;
}
