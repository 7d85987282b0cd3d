#pragma once
// Ends a test that hangs where none of its own waits looks (a box nobody answers, a wait inside
// the program's own code, a lock never given back, a read that never returns), judged by what
// stops moving and not by the clock: a loaded machine slows every step but never stops them all.
// What moves: a wait of the test's own that sees progress (KVTestMoved), or the test program and
// the programs it started using the processor or the disk beyond what an idle event loop and the
// waits' own polling use.
//
// After KVTestWatchdogMs of nothing moving the running row fails, naming itself, and its open
// boxes are closed so that the program goes on; when even that does not move it, the program ends
// with a fatal message naming the row, and a stack. The clock bounds (Qt Test's per function,
// CTest's per program) stay a last resort, for a test that spins.

#include "support/KVTestWait.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

// Twice a wait's own hang bound, so that a wait that sees its own hang names it first.
constexpr int KVTestWatchdogMs = 2 * KVTestStallMs;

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
    // The processor time of the last sample alone.
    qint64 LastProcessorMs() const { return FLastMs; }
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
    // Fails the running row and closes its boxes, on the main thread; false when there is no
    // application to ask.
    bool FailRow(const QByteArray &Why);

    // Where the processors it kept busy are written at the end, when asked for.
    const QByteArray FLoadFile;
    std::atomic<quint64> FPosted{0}, FTaken{0};
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};
