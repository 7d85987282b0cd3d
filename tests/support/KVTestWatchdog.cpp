#include "support/KVTestWatchdog.h"

#include "support/KVTestGroup.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<quint64> Beats{0};

// Whether the application may be posted to, held while posting so that it is not destroyed meanwhile.
std::mutex AppLock;
bool AppAlive = false;

constexpr int SampleMs = 2000;
// What waiting costs: an idle event loop uses some 0.1 % of a processor, each polling wait (a box
// answer armed, a wait on a condition) near 1 %. Work, even on a machine busy with three times as
// many threads as processors, gets a third of one.
constexpr qint64 MovedProcessorMs = KVTestWatchdogMs / 20;
constexpr qint64 MovedDiskBytes = 1 << 20;

// The contents of a small file of /proc; empty when it cannot be read.
std::string ReadProc(const std::string &Path)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(fd);
    return text;
}

struct TProcess
{
    qint64 Parent = 0;
    qint64 Ticks = 0; // its own processor time and that of the children it waited for
};

bool ReadStat(qint64 Pid, TProcess &Out)
{
    const std::string line = ReadProc("/proc/" + std::to_string(Pid) + "/stat");
    // The name may hold anything; the fields start after its last ')': state, parent, ...
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::vector<qint64> fields;
    const char *at = line.c_str() + close + 2;
    for (int i = 0; i < 15 && *at; ++i) {
        while (*at == ' ')
            ++at;
        fields.push_back(i == 0 ? 0 : std::strtoll(at, nullptr, 10));
        while (*at && *at != ' ')
            ++at;
    }
    if (fields.size() < 15) return false;
    Out.Parent = fields[1];
    Out.Ticks = fields[11] + fields[12] + fields[13] + fields[14];
    return true;
}

// Bytes read from and written to storage; 0 when not ours to read.
qint64 ReadDiskBytes(qint64 Pid)
{
    const std::string io = ReadProc("/proc/" + std::to_string(Pid) + "/io");
    qint64 bytes = 0;
    for (const char *key : {"\nread_bytes: ", "\nwrite_bytes: "})
        if (const size_t at = io.find(key); at != std::string::npos)
            bytes += std::strtoll(io.c_str() + at + std::strlen(key), nullptr, 10);
    return bytes;
}

// The test program and every process it started that is still running, with what each used.
std::map<qint64, TProcess> Tree()
{
    std::map<qint64, TProcess> all;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            const qint64 pid = std::strtoll(entry->d_name, &end, 10);
            TProcess process;
            if (pid > 0 && *end == '\0' && ReadStat(pid, process)) all.emplace(pid, process);
        }
        ::closedir(proc);
    }
    const qint64 self = ::getpid();
    std::map<qint64, TProcess> tree;
    for (const auto &[pid, process] : all) {
        // Up the parents to this program or to the top; a few levels in practice.
        qint64 at = pid;
        for (int depth = 0; at > 1 && at != self && depth < 64; ++depth) {
            const auto up = all.find(at);
            at = up == all.end() ? 0 : up->second.Parent;
        }
        if (at == self) tree.emplace(pid, process);
    }
    return tree;
}

bool UnderDebugger()
{
    const std::string status = ReadProc("/proc/self/status");
    const size_t at = status.find("TracerPid:");
    return at != std::string::npos && std::strtoll(status.c_str() + at + 10, nullptr, 10) != 0;
}

} // namespace

void KVTestMoved()
{
    Beats.fetch_add(1, std::memory_order_relaxed);
}

TKVTestMotion::TKVTestMotion()
{
    Sample();
}

TKVTestMotion::TStep TKVTestMotion::Sample()
{
    TStep step;
    const quint64 beats = Beats.load(std::memory_order_relaxed);
    step.Progressed = beats != FBeats;
    FBeats = beats;
    static const qint64 msPerTick = 1000 / qMax(1L, ::sysconf(_SC_CLK_TCK));
    std::map<qint64, TSeen> seen;
    for (const auto &[pid, process] : Tree()) {
        const TSeen now{process.Ticks, ReadDiskBytes(pid)};
        // A process seen for the first time moved by all it used; a number that went down is a new
        // process under an old id.
        const auto before = FSeen.find(pid);
        const TSeen last = before == FSeen.end() ? TSeen() : before->second;
        step.ProcessorMs += qMax<qint64>(0, now.Ticks - last.Ticks) * msPerTick;
        step.DiskBytes += qMax<qint64>(0, now.Bytes - last.Bytes);
        seen.emplace(pid, now);
    }
    FSeen = std::move(seen);
    return step;
}

bool TKVTestMotion::Moved()
{
    const TStep step = Sample();
    FLastMs = step.ProcessorMs;
    FSum.Progressed = FSum.Progressed || step.Progressed;
    FSum.ProcessorMs += step.ProcessorMs;
    FSum.DiskBytes += step.DiskBytes;
    const bool moved =
        FSum.Progressed || FSum.ProcessorMs >= MovedProcessorMs || FSum.DiskBytes >= MovedDiskBytes;
    if (moved) Restart();
    return moved;
}

TKVTestWatchdog::TKVTestWatchdog() : FLoadFile(qgetenv("KV_TEST_LOAD"))
{
    // Programs the test starts (copies of itself among them) do not write over the test's figures.
    qunsetenv("KV_TEST_LOAD");
    if (!UnderDebugger()) FThread = std::thread([this] { Run(); });
}

TKVTestWatchdog::~TKVTestWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TKVTestWatchdog::Run()
{
    using TClock = std::chrono::steady_clock;
    TKVTestMotion motion;
    const TClock::time_point started = TClock::now();
    TClock::time_point quietSince = started, sampled = started;
    // How many processors the test kept busy: the most over one sample, and all it used.
    double peak = 0;
    qint64 usedMs = 0;
    // A failure posted to the main thread that it has not taken yet, and since when.
    bool posted = false;
    TClock::time_point postedAt;
    std::unique_lock<std::mutex> lock(FLock);
    while (!FWake.wait_for(lock, std::chrono::milliseconds(SampleMs), [this] { return FStop; })) {
        const auto now = TClock::now();
        const auto since = [&](TClock::time_point From) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - From).count();
        };
        if (posted && FTaken.load() == FPosted) posted = false;
        const bool moved = motion.Moved();
        usedMs += motion.LastProcessorMs();
        peak = std::max(peak, double(motion.LastProcessorMs()) / double(std::max<qint64>(1, since(sampled))));
        sampled = now;
        if (moved) {
            quietSince = now;
            continue;
        }
        if (UnderDebugger()) continue;
        // The main thread does not even turn its event loop: nothing in the process can end the row.
        if (posted && since(postedAt) >= KVTestStallMs)
            qFatal("nothing moved for %lld s, and the main thread took no event for %lld s: ending the test",
                   static_cast<long long>(since(quietSince) / 1000),
                   static_cast<long long>(since(postedAt) / 1000));
        if (posted || since(quietSince) < KVTestWatchdogMs) continue;
        const QByteArray why = QByteArray("nothing moved for ") +
                               QByteArray::number(since(quietSince) / 1000) +
                               " s: no wait saw progress, and the test and the programs it started used " +
                               QByteArray::number(motion.ProcessorMs()) + " ms of processor time and " +
                               QByteArray::number(motion.DiskBytes()) + " bytes of disk";
        if (!FailRow(why)) qFatal("%s; ending the test", why.constData());
        posted = true;
        postedAt = now;
        motion.Restart();
        quietSince = now;
    }
    // For scripts/test-times.py, which tells CTest's PROCESSORS from it.
    if (!FLoadFile.isEmpty()) {
        const qint64 wallMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count();
        const std::string line = std::to_string(peak) + ' ' +
                                 std::to_string(double(usedMs) / double(std::max<qint64>(1, wallMs))) + '\n';
        if (const int fd = ::open(FLoadFile.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            fd >= 0) {
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
}

bool TKVTestWatchdog::FailRow(const QByteArray &Why)
{
    std::lock_guard<std::mutex> lock(AppLock);
    QCoreApplication *app = QCoreApplication::instance();
    if (!AppAlive || !app) return false;
    const quint64 generation = ++FPosted;
    QMetaObject::invokeMethod(
        app,
        [this, Why, generation] {
            FTaken = generation;
            if (!QTest::currentTestFunction()) return;
            // Only the main thread reads the row's name safely.
            static QByteArray failedRow;
            const char *tag = QTest::currentDataTag();
            const QByteArray row = QByteArray(QTest::currentTestFunction()) + '(' + (tag ? tag : "") + ')';
            if (row == failedRow) qFatal("%s since the row was failed: ending the test", Why.constData());
            failedRow = row;
            QByteArray closed;
            if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
                // What waits for a person is closed, so that the row ends and the next one runs.
                for (int round = 0; round < 16; ++round) {
                    QWidget *box = QApplication::activePopupWidget();
                    if (!box) box = QApplication::activeModalWidget();
                    if (!box || !box->isVisible()) break;
                    closed +=
                        " \"" + box->windowTitle().toUtf8() + "\" (" + box->metaObject()->className() + ')';
                    if (auto *dialog = qobject_cast<QDialog *>(box))
                        dialog->done(QDialog::Rejected);
                    else
                        box->close();
                    if (box->isVisible()) box->hide();
                }
            }
            const QByteArray message =
                Why + (closed.isEmpty() ? QByteArray() : "; closed the windows" + closed);
            QTest::qFail(message.constData(), __FILE__, __LINE__);
        },
        Qt::QueuedConnection);
    return true;
}

namespace KVTestGroup {

TAppScope::TAppScope()
{
    std::lock_guard<std::mutex> lock(AppLock);
    AppAlive = true;
}

TAppScope::~TAppScope()
{
    std::lock_guard<std::mutex> lock(AppLock);
    AppAlive = false;
}

} // namespace KVTestGroup
