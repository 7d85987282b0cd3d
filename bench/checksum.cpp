// Checksums of a 1 GB file (CRC-32, MD5, SHA-1) next to crc32, md5sum and sha1sum, ours and theirs
// taking turns. Without a crc32 program the reference is a plain zlib loop over the file.
// Usage: checksum [file] [runs]   (file empty or left out: a 1 GB file in the temporary folder, made
// once; 5 runs)

#include "BenchCommon.h"
#include "tools/checksum/KVChecksum.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <zlib.h>

namespace {

// 1 GiB, the size of the generated test file; a file already this size is taken as made.
constexpr qint64 kSize = qint64(1) << 30;

bool makeFile(const QString &Path)
{
    // A file at the path with exactly kSize bytes is kept as it is, so the default file is written
    // once and reused by later starts.
    if (QFileInfo(Path).size() == kSize) return true;
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::mt19937_64 random(46);
    std::vector<quint64> block(1 << 17); // 1 MiB
    // Each step writes 131,072 values of 8 bytes, which is 1 MiB, so 1,024 steps fill the file;
    // the fixed seed gives the same content each time, and a short write ends with false.
    for (qint64 done = 0; done < kSize; done += qint64(block.size() * 8)) {
        for (quint64 &v : block)
            v = random();
        if (f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * 8)) !=
            qint64(block.size() * 8))
            return false;
    }
    return f.flush();
}

// Runs Tool on Path, waits without limit, and keeps the first space-separated field of its output
// in lower case, so "ab12  /tmp/f" gives "ab12"; a tool that cannot start gives an empty string.
QString runTool(const QString &Tool, const QString &Path)
{
    QProcess p;
    p.start(Tool, {Path});
    p.waitForFinished(-1);
    return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0).trimmed().toLower();
}

QString zlibLoop(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    // crc32 with a null buffer returns the starting value; the loop then feeds the file in 1 MiB
    // reads until read returns 0 or less.
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 n; (n = f.read(buffer.get(), 1 << 20)) > 0;)
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(buffer.get()), z_size_t(n));
    // Eight lower-case hex digits with leading zeros, the same form as ours after toLower, so the
    // two texts can be compared.
    return QStringLiteral("%1").arg(quint32(crc), 8, 16, QLatin1Char('0'));
}

// Time of Work in ms. Its result goes to Value, so after the loop each value holds the last run's
// sum.
double timed(const std::function<QString()> &Work, QString &Value)
{
    QElapsedTimer t;
    t.start();
    Value = Work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString given = args.size() > 1 ? args.at(1) : QString();
    const QString path =
        given.isEmpty() ? QDir(QDir::tempPath()).filePath(QStringLiteral("korvabine-bench-1g.bin")) : given;
    // Runs default to 5 and are never fewer than 1.
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;
    // A file given on the command line is used as it is; only the default one is made.
    if (given.isEmpty() && !makeFile(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    // Empty when no crc32 program is found on the path; CRC-32 then uses zlibLoop as its
    // reference.
    const QString crcTool = QStandardPaths::findExecutable(QStringLiteral("crc32"));
    // Read once so that every contestant reads the page cache.
    runTool(QStringLiteral("cat"), path);

    struct TKind
    {
        int Kind;
        const char *Name;
        QString Tool;
    };
    const TKind kinds[] = {{Korvabine::ckCRC32, "CRC-32", crcTool},
                           {Korvabine::ckMD5, "MD5", QStringLiteral("md5sum")},
                           {Korvabine::ckSHA1, "SHA-1", QStringLiteral("sha1sum")}};
    // The values stay zero when getloadavg cannot fill them.
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("file %s, %d runs, load average before %.2f %.2f %.2f\n", qPrintable(path), runs, load[0],
                load[1], load[2]);
    for (const TKind &k : kinds) {
        std::vector<double> ours, theirs;
        QString oursValue, theirsValue;
        for (int run = 0; run < runs; ++run) {
            KVBench::TakeTurns(
                run,
                [&] {
                    ours.push_back(timed(
                        [&] { return Korvabine::KVFileChecksum(path, k.Kind).Text.toLower(); }, oursValue));
                },
                [&] {
                    theirs.push_back(
                        timed([&] { return k.Tool.isEmpty() ? zlibLoop(path) : runTool(k.Tool, path); },
                              theirsValue));
                });
        }
        const double o = KVBench::Median(ours), t = KVBench::Median(theirs);
        // A ratio below 1 means ours was faster. "(same sum)" needs a non-empty sum from ours
        // equal to the reference's, both from the last run; the exit code stays 0 either way.
        std::printf("%-7s ours %8.1f ms | %-12s %8.1f ms | ratio %.2f %s\n", k.Name, o,
                    k.Tool.isEmpty() ? "zlib loop" : qPrintable(QFileInfo(k.Tool).fileName()), t, o / t,
                    !oursValue.isEmpty() && oursValue == theirsValue ? "(same sum)" : "(SUMS DIFFER)");
    }
    ::getloadavg(load, 3);
    std::printf("load average after %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return 0;
}
