// Multi-rename presets files of many sections of one name, as a slip or a stranger can leave them,
// loaded as the rename dialog loads them each time it opens, next to a standard tool going through
// the same lines once:
//   presets   8,192 and 131,072 sections "[a]", each with one rule line | awk telling the repeated
//             lines apart without regard to case
// The two sizes show how the load grows: sixteen times the sections should take about sixteen times
// as long.
// Usage: rename_presets [runs]   (5 runs; the medians are printed)

#include "BenchCommon.h"
#include "tools/rename/KVRenamePresets.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    for (const int sections : {8192, 131072}) {
        const QString path = dir.filePath(QStringLiteral("advrename-%1.save").arg(sections));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) return 1;
            f.write(QByteArray("[a]\r\nins;x;first;name\r\n").repeated(sections));
        }
        const QString before = KVBench::LoadAverage();
        qsizetype names = 0;
        const KVBench::TPaired times = KVBench::TimePaired(
            runs,
            [&] {
                Korvabine::TKVPresetFile file;
                file.Load(path);
                names = Korvabine::KVSectionNames(file.Lines).size();
            },
            [&] {
                QProcess p;
                p.setStandardOutputFile(QProcess::nullDevice());
                p.start(QStringLiteral("awk"), {QStringLiteral("!seen[tolower($0)]++"), path});
                p.waitForFinished(-1);
            });
        if (names != sections)
            std::printf("%lld names read, not %d\n", static_cast<long long>(names), sections);
        KVBench::PrintPaired(qPrintable(QStringLiteral("presets, %1 sections of one name").arg(sections)),
                             "awk", times, before);
    }
    return 0;
}
