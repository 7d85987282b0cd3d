// Side files far beyond real ones, as a stranger or a slip can leave them, next to a standard tool
// reading the same bytes:
//   sites     a site file of 20,000 sites loaded and saved (passwords in a store kept in memory;
//             the store reads at load are counted) | iconv decoding the file
//   shortcuts a 400,001-line shortcut file loaded and applied to a form of 150 actions, and a key
//             no line binds looked up; the same for a file at the size limit of known names only
//             | wc -l
//   toolbar   a 990 KB toolbar file nested 90,000 deep under undeclared prefixes | xmllint --noout
// Usage: side_files [runs]   (5 runs; the medians are printed)

#include "BenchCommon.h"
#include "commands/KVKeyTexts.h"
#include "commands/KVShortCutList.h"
#include "commands/KVToolBar.h"
#include "remote/KVFTPSite.h"
#include "support/KVTestPasswordStore.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

double timedMs(const std::function<void()> &Work)
{
    QElapsedTimer t;
    t.start();
    Work();
    return double(t.nsecsElapsed()) / 1e6;
}

// Starts Tool with Args, sends its output and error output to the null device, and waits with no
// timeout; neither the exit code nor a failure to start is looked at.
void runTool(const QString &Tool, const QStringList &Args)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(Tool, Args);
    p.waitForFinished(-1);
}

// Writes Bytes over any file at Path; if the file cannot be opened, nothing is written and nothing
// is reported.
void writeFile(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    if (f.open(QIODevice::WriteOnly)) f.write(Bytes);
}

// The ratio is ours over theirs, so 12 ms against 4 ms prints 3.00; when the tool's time is zero
// it prints 0.00 instead of dividing.
void line(const char *What, double Ours, const char *Tool, double Theirs, const QString &Note = {})
{
    std::printf("%-34s ours %9.2f ms | %-14s %9.2f ms | ratio %6.2f %s\n", What, Ours, Tool, Theirs,
                Theirs > 0 ? Ours / Theirs : 0.0, qPrintable(Note));
}

} // namespace

int main(int argc, char **argv)
{
    // With no display and no platform named, the offscreen platform lets QApplication start
    // headless; it has to be set before QApplication is made.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing argument gives 5 runs; an argument that is not a number converts to 0 and is
    // raised to 1.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    std::printf("%d runs, medians; load average before %s\n", runs, qPrintable(KVBench::LoadAverage()));

    // --- sites ---
    const QString sites = dir.filePath(QStringLiteral("ftpsite.ini"));
    // The same store serves the list that writes the file and every list that loads it later, each
    // reaching it through PasswordStore.
    TKVTestPasswordStore store;
    {
        TKVFTPManager list;
        list.PasswordStore = &store;
        for (int i = 0; i < 20000; ++i) {
            auto site = std::make_unique<TKVFTPSiteInfo>();
            // Every tenth site alike in all four parts with the one before it.
            const int like = i % 10 == 1 ? i - 1 : i;
            site->Name = QStringLiteral("site %1").arg(like);
            site->Host = QStringLiteral("host%1.example").arg(like % 500);
            site->UserName = QStringLiteral("user");
            site->Password = QStringLiteral("pw%1").arg(i);
            list.Add(std::move(site));
        }
        list.SaveToFile(sites);
    }
    std::vector<double> load, save, decode;
    int readsAtLoad = 0;
    for (int run = 0; run < runs; ++run) {
        KVBench::TakeTurns(
            run,
            [&] {
                TKVFTPManager list;
                list.PasswordStore = &store;
                // Reset before each load so that readsAtLoad counts the store reads of that load
                // alone; the last run's count is the one printed.
                store.Reads = 0;
                load.push_back(timedMs([&] { list.LoadFromFile(sites); }));
                readsAtLoad = store.Reads;
                // Renaming site 7 gives the timed save a change to write. chop(8) then removes the
                // eight characters of " renamed", and the untimed save restores the file, so every
                // run loads the same bytes.
                list.GetSites(7)->Name += QStringLiteral(" renamed");
                save.push_back(timedMs([&] { list.SaveToFile(sites); }));
                list.GetSites(7)->Name.chop(8);
                list.SaveToFile(sites);
            },
            [&] {
                decode.push_back(timedMs([&] {
                    runTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-16"),
                                                      QStringLiteral("-t"), QStringLiteral("UTF-8"), sites});
                }));
            });
    }
    line("20,000 sites: load", KVBench::Median(load), "iconv", KVBench::Median(decode),
         QStringLiteral("(store reads at load: %1)").arg(readsAtLoad));
    line("20,000 sites: save, one renamed", KVBench::Median(save), "iconv", KVBench::Median(decode));

    // --- shortcuts ---
    QWidget form;
    // The 150 actions are children of the form: 112 are named miItem0 to miItem111 and 38 are
    // named pmItem112 to pmItem149, so no action has the name UnknownName or miOpen that the files
    // bind.
    for (int i = 0; i < 150; ++i) {
        auto *a = new QAction(&form);
        a->setObjectName(i < 112 ? QStringLiteral("miItem%1").arg(i) : QStringLiteral("pmItem%1").arg(i));
    }
    const QString huge = dir.filePath(QStringLiteral("huge.ini"));
    // A 22-byte header line, then 400,000 lines of 20 bytes each, 8,000,022 bytes in all.
    writeFile(huge, "KORVABINESHORTCUT1.0\r\n" + QByteArray("UnknownName=Ctrl+Y\r\n").repeated(400000));
    const QString full = dir.filePath(QStringLiteral("full.ini"));
    // Each miOpen=Ctrl+Q line is 15 bytes, so (MaxFileSize - 64) / 15 of them take at most
    // MaxFileSize - 64 bytes; with the 22-byte header the file stays at least 42 bytes under
    // MaxFileSize.
    writeFile(full, "KORVABINESHORTCUT1.0\r\n" +
                        QByteArray("miOpen=Ctrl+Q\r\n").repeated((TKVShortCutList::MaxFileSize - 64) / 15));
    // Neither file binds this combination, since their lines bind only Ctrl+Y and Ctrl+Q.
    const QKeyCombination unbound = StrToShortCut(QStringLiteral("Ctrl+Alt+Shift+F11"));
    for (const auto &[path, what] :
         {std::pair{huge, "400,001 lines"}, std::pair{full, "at the size limit"}}) {
        std::vector<double> start, press, count;
        for (int run = 0; run < runs; ++run) {
            KVBench::TakeTurns(
                run,
                [&] {
                    TKVShortCutList list;
                    start.push_back(timedMs([&] {
                        list.LoadFromFile(path);
                        list.ApplyToForm(&form);
                    }));
                    // The lookups are timed over 10,000 presses and divided by that count; the
                    // median in ms is printed times 1000, as microseconds per press.
                    constexpr int presses = 10000;
                    qsizetype found = 0; // kept, so that the lookups are not left out
                    press.push_back(timedMs([&] {
                                        for (int k = 0; k < presses; ++k)
                                            found += list.CommandOfShortCut(unbound).size();
                                    }) /
                                    presses);
                    // A nonzero total means some lookup returned a command for the unbound key.
                    if (found != 0) std::printf("a line binds the key that none should\n");
                },
                [&] {
                    count.push_back(timedMs([&] {
                        runTool(QStringLiteral("wc"), {QStringLiteral("-l"), path});
                    }));
                });
        }
        line(qPrintable(QStringLiteral("shortcuts %1: start").arg(QLatin1String(what))),
             KVBench::Median(start), "wc -l", KVBench::Median(count));
        std::printf("%-34s ours %9.3f us per key press no line binds\n",
                    qPrintable(QStringLiteral("shortcuts %1: press").arg(QLatin1String(what))),
                    KVBench::Median(press) * 1000);
    }

    // --- toolbar ---
    const QString toolbar = dir.filePath(QStringLiteral("toolbar.xml"));
    // One button, then 90,000 opening and 90,000 closing a:b tags of 5 and 6 bytes give 990,000
    // bytes of nesting; the prefix a is declared nowhere.
    writeFile(toolbar, "<toolbar><button type=\"InternalCommand\"><command>GoToMyMusic</command></button>" +
                           QByteArray("<a:b>").repeated(90000) + QByteArray("</a:b>").repeated(90000) +
                           "</toolbar>");
    std::vector<double> refuse, lint;
    for (int run = 0; run < runs; ++run) {
        KVBench::TakeTurns(
            run,
            [&] {
                TKVToolBar bar;
                refuse.push_back(timedMs([&] { bar.LoadFromFile(toolbar); }));
            },
            [&] {
                lint.push_back(timedMs([&] {
                    // --huge lifts libxml2's built-in limits such as nesting depth, so xmllint
                    // reads all 90,000 levels; --noout keeps it from printing the tree.
                    runTool(QStringLiteral("xmllint"),
                            {QStringLiteral("--noout"), QStringLiteral("--huge"), toolbar});
                }));
            });
    }
    line("toolbar 990 KB, 90,000 deep", KVBench::Median(refuse), "xmllint", KVBench::Median(lint),
         QStringLiteral("(file size now %1 bytes)").arg(QFileInfo(toolbar).size()));
    std::printf("load average after %s\n", qPrintable(KVBench::LoadAverage()));
    return 0;
}
