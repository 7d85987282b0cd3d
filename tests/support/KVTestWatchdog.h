#pragma once
// Ends a test that hangs where none of its own waits looks (a box nobody answers, a wait inside
// the program's own code, a lock never given back, a read that never returns), judged by what
// stops moving and not by the clock: a loaded machine slows every step but never stops them all.
// What moves: a wait of the test's own that sees progress (KVTestMoved), or the test program and
// the programs it started using the processor or the disk beyond what an idle event loop and the
// waits' own polling use.
//
// After KVTestWatchdogMs of nothing moving the running row fails, naming itself, and its open
// boxes are closed (their text told and their pictures kept) so that the program goes on; when
// even that does not move it, the programs it started are asked to end and it ends with a fatal
// message naming the row, and a stack.
// A row that spins (uses the processor while no wait sees progress, and no row ends) fails the
// same way once it has used KVTestSpinProcessorMs; a row that spins on after that, or spins
// without taking events, ends the program. The clock bounds (Qt Test's per function, CTest's per
// program) stay a last resort.
//
// With KV_TEST_TIMES (tests/support/run-isolated.sh), the watchdog writes the processors the test
// kept busy, and for each row the most processor time it used without a wait seeing progress, for
// scripts/test-times.py.

#include "support/KVTestWait.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Twice a wait's own hang bound, so that a wait that sees its own hang names it first.
constexpr int KVTestWatchdogMs = 2 * KVTestStallMs;

// The processor time a row may use, the test and the programs it started together, while no wait
// sees progress and no row ends, before it is taken for a spin. Processor time is not stretched by
// a busy machine as the clock is, so one figure holds on any machine. The slowest rows use 12 to
// 15 s between two waits that see progress, beside a loaded machine as on a quiet one
// (scripts/test-times.py lists them): the figure leaves them twelve times that, and ends a row
// spinning on one processor after three minutes, or some ten on a machine with ten times as many
// busy threads as processors, well inside Qt Test's bound of 30, which counts from the program's
// first function.
constexpr qint64 KVTestSpinProcessorMs = 3 * 60 * 1000;

// A wait saw what it waits for progress, or come.
void KVTestMoved();

// Whether the test program and the programs it started moved, from sample to sample.
class TKVTestMotion
{
public:
    TKVTestMotion();
    // Samples: true when what moved since the last true answer (or since it was made) is more than
    // waiting costs, and counting starts anew.
    bool Moved();
    // What moved since then, for a message.
    qint64 ProcessorMs() const { return FSum.ProcessorMs; }
    qint64 DiskBytes() const { return FSum.DiskBytes; }
    // The processor time of the last sample alone, and whether a wait saw progress in it.
    qint64 LastProcessorMs() const { return FLastMs; }
    bool LastProgressed() const { return FLastProgressed; }
    void Restart() { FSum = {}; }

private:
    struct TStep
    {
        qint64 ProcessorMs = 0;
        qint64 DiskBytes = 0;
        bool Progressed = false; // a wait saw progress
    };
    struct TSeen
    {
        qint64 Ticks = 0;
        qint64 Bytes = 0;
    };
    TStep Sample();

    std::map<qint64, TSeen> FSeen; // by process id
    quint64 FBeats = 0;
    TStep FSum;
    qint64 FLastMs = 0;
    bool FLastProgressed = false;
};

// Watches the running test from a thread of its own while it lives; main() of the test programs
// keeps one. Does nothing under a debugger.
class TKVTestWatchdog
{
public:
    TKVTestWatchdog();
    ~TKVTestWatchdog();
    TKVTestWatchdog(const TKVTestWatchdog &) = delete;
    TKVTestWatchdog &operator=(const TKVTestWatchdog &) = delete;

private:
    void Run();
    // Runs Call on the main thread; false when there is no application to ask.
    bool Post(std::function<void()> Call);
    // Fails the running row and closes its boxes, on the main thread; false when there is no
    // application to ask.
    bool FailRow(const QByteArray &Why);
    // Asks the main thread which row runs; it answers when it next takes an event.
    void AskRow();
    // The row the main thread named last ("function(tag)", empty between functions), and a number
    // that changes with it.
    QByteArray Row(quint64 *Serial = nullptr);
    // Writes the figures for scripts/test-times.py.
    void WriteFigures(double Peak, double Mean, const std::map<QByteArray, qint64> &Spins) const;

    // Where the processors it kept busy and the rows' processor time without progress are written
    // at the end, when asked for.
    const QByteArray FLoadFile, FSpinFile;
    std::atomic<quint64> FPosted{0}, FTaken{0};
    std::atomic<bool> FAsked{false};
    std::mutex FLock, FRowLock;
    std::condition_variable FWake;
    bool FStop = false;
    QByteArray FRow;
    quint64 FRowSerial = 0;
    std::thread FThread;
};
