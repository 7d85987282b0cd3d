#pragma once
// Waiting in tests that run on loaded or small machines (a busy desktop, a 2-core runner, every
// test at once under the sanitizers): a wait ends as soon as what it waits for holds, and fails
// only when the work stops moving for a long time, never on the total time a quiet machine needs.
// Timing aims belong in bench/.
//
//   QVERIFY(KVWaitWhileProgress([&] { return done == total; }, [&] { return done; }));
//   KV_TRY_VERIFY(!dialog);                  // no figure of progress: a hang guard alone
//   KV_TRY_COMPARE(reports, 1);
//   QVERIFY(KVWaitForProcess(child));        // a child moves while it prints or computes
//   const qint64 start = KVThreadProcessorMs(); ...; QVERIFY(KVThreadProcessorMs() - start < 30000);

#include <QtGlobal>

#include <functional>

class QProcess;

// How long a wait may see nothing move before the test calls it a hang.
constexpr int KVTestStallMs = 60000;

// Runs the event loop until Done() holds (true). False when Progress() (a figure the work changes
// as it goes on: results, bytes, entries) kept one value for StallMs, or when the running test has
// already failed; without Progress the whole wait is the bound.
bool KVWaitWhileProgress(const std::function<bool()> &Done, const std::function<qint64()> &Progress = {},
                         int StallMs = KVTestStallMs);

// Waits while a started Process moves (its output grows or it uses the processor) until it ends,
// or until Done(), when given, holds. False when it could not start, or ran on without moving for
// StallMs (it is left running, for the caller to stop). Its output is progress to the watchdog; a
// child that only uses the processor for long is taken for a spin (KVTestWatchdog.h).
bool KVWaitForProcess(QProcess &Process, const std::function<bool()> &Done = {}, int StallMs = KVTestStallMs);

// The processor time the calling thread has used, in ms. A bound on what work costs (a guard
// against a step that grows with the square of the entries) measures this: load on the machine
// does not stretch it as it stretches the clock on the wall.
qint64 KVThreadProcessorMs();

// QTRY_VERIFY and QTRY_COMPARE with the hang bound in place of a figure of time.
#define KV_TRY_VERIFY(Expr)                                                                                  \
    do {                                                                                                     \
        KVWaitWhileProgress([&] { return bool(Expr); });                                                     \
        QVERIFY(Expr);                                                                                       \
    } while (false)
#define KV_TRY_VERIFY2(Expr, Message)                                                                        \
    do {                                                                                                     \
        KVWaitWhileProgress([&] { return bool(Expr); });                                                     \
        QVERIFY2(Expr, Message);                                                                             \
    } while (false)
#define KV_TRY_COMPARE(Expr, Expected)                                                                       \
    do {                                                                                                     \
        KVWaitWhileProgress([&] { return bool((Expr) == (Expected)); });                                     \
        QCOMPARE(Expr, Expected);                                                                            \
    } while (false)
