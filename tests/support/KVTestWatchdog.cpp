#include "support/KVTestWatchdog.h"

#include "support/KVTestGroup.h"
#include "support/KVTestModal.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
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

void WriteFile(const QByteArray &Path, const std::string &Text)
{
    if (const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); fd >= 0) {
        (void)!::write(fd, Text.data(), Text.size());
        ::close(fd);
    }
}

bool UnderDebugger()
{
    const std::string status = ReadProc("/proc/self/status");
    const size_t at = status.find("TracerPid:");
    return at != std::string::npos && std::strtoll(status.c_str() + at + 10, nullptr, 10) != 0;
}

QByteArray StallMessage(qint64 QuietMs, const TKVTestMotion &Motion)
{
    return "nothing moved for " + QByteArray::number(QuietMs / 1000) +
           " s: no wait saw progress, and the test and the programs it started used " +
           QByteArray::number(Motion.ProcessorMs()) + " ms of processor time and " +
           QByteArray::number(Motion.DiskBytes()) + " bytes of disk";
}

QByteArray SpinMessage(qint64 ProcessorMs, qint64 WallMs)
{
    return "the test and the programs it started used " + QByteArray::number(ProcessorMs / 1000) +
           " s of processor time in the " + QByteArray::number(WallMs / 1000) +
           " s since a wait last saw progress, more than any row needs (" +
           QByteArray::number(KVTestSpinProcessorMs / 1000) + " s): taken for a spin";
}

// Ends the test with a fatal message. The programs it started are asked to end once it has ended,
// so that none spins or waits on after it: asked before, their end would let a main thread that
// waits for one go on while the message is written.
[[noreturn]] void EndTest(const QByteArray &Why)
{
    const pid_t self = ::getpid();
    std::vector<pid_t> started;
    for (const auto &[pid, process] : Tree())
        if (pid != self) started.push_back(pid_t(pid));
    if (!started.empty() && ::fork() == 0) {
        // It holds none of the test's files (CTest reads the test's output to its end) and calls
        // nothing but the system.
        ::close_range(0, ~0U, 0);
        while (::getppid() == self) {
            timespec step{0, 100000000};
            ::nanosleep(&step, nullptr);
        }
        for (const pid_t pid : started)
            ::kill(pid, SIGTERM);
        ::_exit(0);
    }
    qFatal("%s: ending the test", Why.constData());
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
    FLastProgressed = step.Progressed;
    FSum.Progressed = FSum.Progressed || step.Progressed;
    FSum.ProcessorMs += step.ProcessorMs;
    FSum.DiskBytes += step.DiskBytes;
    const bool moved =
        FSum.Progressed || FSum.ProcessorMs >= MovedProcessorMs || FSum.DiskBytes >= MovedDiskBytes;
    if (moved) Restart();
    return moved;
}

TKVTestWatchdog::TKVTestWatchdog() : FLoadFile(qgetenv("KV_TEST_LOAD")), FSpinFile(qgetenv("KV_TEST_SPIN"))
{
    // Programs the test starts (copies of itself among them) do not write over the test's figures.
    qunsetenv("KV_TEST_LOAD");
    qunsetenv("KV_TEST_SPIN");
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
    // A failure posted to the main thread that it has not taken yet, since when, and whether for a spin.
    bool posted = false, postedForSpin = false;
    TClock::time_point postedAt;
    // The processor time used since a wait last saw progress or a row ended, since when, the row it
    // was counted for, and the most each row used so.
    qint64 spinMs = 0;
    TClock::time_point progressAt = started;
    quint64 rowSerial = 0;
    std::map<QByteArray, qint64> spins;
    // Since when a row that took its failure for a spin goes on without progress.
    std::optional<TClock::time_point> spunOnSince;
    std::unique_lock<std::mutex> lock(FLock);
    while (!FWake.wait_for(lock, std::chrono::milliseconds(SampleMs), [this] { return FStop; })) {
        const auto now = TClock::now();
        const auto since = [&](TClock::time_point From) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - From).count();
        };
        if (posted && FTaken.load() == FPosted) {
            posted = false;
            if (postedForSpin) spunOnSince = now;
        }
        const bool moved = motion.Moved();
        usedMs += motion.LastProcessorMs();
        peak = std::max(peak, double(motion.LastProcessorMs()) / double(std::max<qint64>(1, since(sampled))));
        sampled = now;
        AskRow();
        quint64 serial = 0;
        const QByteArray row = Row(&serial);
        if (motion.LastProgressed() || serial != rowSerial) {
            spinMs = 0;
            progressAt = now;
            rowSerial = serial;
            spunOnSince.reset();
        } else {
            spinMs += motion.LastProcessorMs();
            if (!FSpinFile.isEmpty()) spins[row] = std::max(spins[row], spinMs);
        }
        // The main thread does not even turn its event loop: nothing in the process can end the row.
        if (posted && (postedForSpin || !moved) && since(postedAt) >= KVTestStallMs && !UnderDebugger())
            EndTest(QByteArray(postedForSpin ? "the row spun" : "nothing moved") +
                    ", and the main thread took no event for " + QByteArray::number(since(postedAt) / 1000) +
                    " s");
        if (spunOnSince && since(*spunOnSince) >= KVTestWatchdogMs && !UnderDebugger())
            EndTest("the row spun on for " + QByteArray::number(since(*spunOnSince) / 1000) +
                    " s after its failure, and no wait saw progress");
        if (!posted && spinMs >= KVTestSpinProcessorMs && !UnderDebugger()) {
            const QByteArray why = SpinMessage(spinMs, since(progressAt));
            if (!FailRow(why)) EndTest(why);
            posted = postedForSpin = true;
            postedAt = now;
            spinMs = 0;
            motion.Restart();
            quietSince = now;
            continue;
        }
        if (moved) {
            quietSince = now;
            continue;
        }
        if (posted || since(quietSince) < KVTestWatchdogMs || UnderDebugger()) continue;
        const QByteArray why = StallMessage(since(quietSince), motion);
        if (!FailRow(why)) EndTest(why);
        posted = true;
        postedForSpin = false;
        postedAt = now;
        motion.Restart();
        quietSince = now;
    }
    const qint64 wallMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started).count();
    WriteFigures(peak, double(usedMs) / double(std::max<qint64>(1, wallMs)), spins);
}

void TKVTestWatchdog::WriteFigures(double Peak, double Mean, const std::map<QByteArray, qint64> &Spins) const
{
    // For scripts/test-times.py, which tells CTest's PROCESSORS from the first.
    if (!FLoadFile.isEmpty()) WriteFile(FLoadFile, std::to_string(Peak) + ' ' + std::to_string(Mean) + '\n');
    if (!FSpinFile.isEmpty()) {
        std::string text = "bound " + std::to_string(KVTestSpinProcessorMs) + '\n';
        for (const auto &[row, ms] : Spins)
            text += std::to_string(ms) + ' ' + (row.isEmpty() ? "-" : row.toStdString()) + '\n';
        WriteFile(FSpinFile, text);
    }
}

bool TKVTestWatchdog::Post(std::function<void()> Call)
{
    std::lock_guard<std::mutex> lock(AppLock);
    QCoreApplication *app = QCoreApplication::instance();
    if (!AppAlive || !app) return false;
    QMetaObject::invokeMethod(app, std::move(Call), Qt::QueuedConnection);
    return true;
}

void TKVTestWatchdog::AskRow()
{
    if (FAsked.exchange(true)) return;
    const bool asked = Post([this] {
        // Only the main thread reads the row's name safely.
        const char *function = QTest::currentTestFunction();
        const char *tag = QTest::currentDataTag();
        const QByteArray row = function ? QByteArray(function) + '(' + (tag ? tag : "") + ')' : QByteArray();
        {
            std::lock_guard<std::mutex> rowLock(FRowLock);
            if (row != FRow) {
                FRow = row;
                ++FRowSerial;
            }
        }
        FAsked = false;
    });
    if (!asked) FAsked = false;
}

QByteArray TKVTestWatchdog::Row(quint64 *Serial)
{
    std::lock_guard<std::mutex> rowLock(FRowLock);
    if (Serial) *Serial = FRowSerial;
    return FRow;
}

bool TKVTestWatchdog::FailRow(const QByteArray &Why)
{
    const quint64 generation = ++FPosted;
    const bool asked = Post([this, Why, generation] {
        FTaken = generation;
        if (!QTest::currentTestFunction()) return;
        static QByteArray failedRow;
        const char *tag = QTest::currentDataTag();
        const QByteArray row = QByteArray(QTest::currentTestFunction()) + '(' + (tag ? tag : "") + ')';
        if (row == failedRow) EndTest(Why + " since the row was failed");
        failedRow = row;
        QByteArray closed;
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // What waits for a person is closed, so that the row ends and the next one runs; what it
            // said and its picture tell what the row met.
            for (int round = 0; round < 16; ++round) {
                QWidget *box = QApplication::activePopupWidget();
                if (!box) box = QApplication::activeModalWidget();
                if (!box || !box->isVisible()) break;
                closed +=
                    (closed.isEmpty() ? "; closed the windows " : "; ") + KVDescribeWindow(box).toUtf8();
                KVCloseWindow(box);
            }
        }
        const QByteArray message = Why + closed;
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    });
    if (!asked) --FPosted;
    return asked;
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
