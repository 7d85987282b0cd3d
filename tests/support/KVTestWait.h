#pragma once
// Waiting in tests that run on loaded or small machines (a busy desktop, a 2-core runner, every
// test at once under the sanitizers): a wait ends as soon as what it waits for holds, and fails
// only when the work stops moving for a long time, never on the total time a quiet machine needs.
// Timing aims belong in bench/.
//
//   QVERIFY(KVWaitWhileProgress([&] { return done == total; }, [&] { return done; }));
//   KV_TRY_VERIFY(!dialog);                  // no figure of progress: a hang guard alone
//   KV_TRY_COMPARE(reports, 1);
//   QVERIFY(KVWaitForProcessEnd(child));     // a child moves while it prints or computes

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

// Waits for a started Process to end while it moves: its output grows or it uses the processor.
// False when it could not start, or ran on without either for StallMs (it is left running, for
// the caller to stop).
bool KVWaitForProcessEnd(QProcess &Process, int StallMs = KVTestStallMs);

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
