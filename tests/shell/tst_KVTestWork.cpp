// The fresh program a test hands work to (support/KVTestWork.h): whatever the test program's other
// threads hold at the moment it starts, it runs and answers, as the test's own user or as the
// unprivileged one, and gets its arguments and gives its end as they are.

#include "support/KVTestWork.h"

#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Sizes from a few bytes to some hundred kilobytes: each size class of the allocator, and its
// large blocks.
size_t blockSize(size_t Step)
{
    return (Step * 7919) % 4096 + 1 + (Step % 8 == 0 ? (Step % 5 + 1) << 17 : 0);
}

// Allocates and frees without pause until Stop: the allocator's locks are taken and given back all
// the time, as the threads of a busy test (its watchdog, its servers, the program's own) take them.
void allocateWithoutPause(const std::atomic<bool> &Stop)
{
    std::vector<std::unique_ptr<char[]>> held(256);
    for (size_t step = 0; !Stop.load(std::memory_order_relaxed); ++step) {
        held[step % held.size()] = std::make_unique_for_overwrite<char[]>(blockSize(step));
        if (step % 64 == 0) {
            QString text = QString::number(step).repeated(int(step % 97) + 1);
            text.append(QStringLiteral(" and more"));
        }
    }
}

// What allocateAndAnswer answers for the run numbered Run, by the user Uid.
QByteArray expectedAnswer(const QByteArray &Run, uid_t Uid)
{
    return Run + ' ' + QByteArray::number(Uid) + " read";
}

} // namespace

// Allocates blocks of every size, reads the mount table (what a test's work reads first, through
// the drive list) and answers its argument and its user.
KV_TEST_WORK(allocateAndAnswer)
{
    std::vector<std::unique_ptr<char[]>> held;
    for (size_t step = 0; step < 512; ++step)
        held.push_back(std::make_unique_for_overwrite<char[]>(blockSize(step)));
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    const bool read = mounts.open(QIODevice::ReadOnly) && !mounts.readAll().isEmpty();
    return expectedAnswer(Args.value(0), ::geteuid()) + (read ? "" : " not");
}

// Answers its arguments, each after a zero byte.
KV_TEST_WORK(echoArguments)
{
    QByteArray answer;
    for (const QByteArray &arg : Args)
        answer += '\0' + arg;
    return answer;
}

KV_TEST_WORK(endWithSeven)
{
    ::_exit(7);
}

class tst_KVTestWork : public QObject
{
    Q_OBJECT
private slots:
    void answersWhileOtherThreadsAllocate_data();
    void answersWhileOtherThreadsAllocate();
    void argumentsAndEndsArriveWhole();
};

void tst_KVTestWork::answersWhileOtherThreadsAllocate_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::newRow("another process") << false;
    QTest::newRow("the unprivileged user") << true;
}

// A copy of the test program forked while another thread held one of the allocator's locks waited
// for it for ever; hundreds of runs beside threads that allocate all the time meet that moment.
void tst_KVTestWork::answersWhileOtherThreadsAllocate()
{
    QFETCH(bool, asNobody);
    if (asNobody && ::geteuid() != 0) QSKIP("only root can hand work to the unprivileged user");
    const TKVWorkUser user = asNobody ? TKVWorkUser::Nobody : TKVWorkUser::Same;
    const uid_t uid = asNobody ? kKVTestNobody : ::geteuid();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto joinThreads = qScopeGuard([&] {
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
    });
    for (int i = 0; i < 2; ++i)
        threads.emplace_back(allocateWithoutPause, std::cref(stop));
    for (int run = 0; run < 150; ++run) {
        const QByteArray number = QByteArray::number(run);
        const TKVWorkDone done = KVRunWork("allocateAndAnswer", {number}, user);
        QVERIFY2(done.Answered,
                 qPrintable(QStringLiteral("run %1 gave no answer: %2").arg(run).arg(done.Output)));
        QCOMPARE(done.Answer, expectedAnswer(number, uid));
    }
}

// Names need not be UTF-8, and an argument may be empty or hold a line end; a work cut short by
// ::_exit tells its exit code and gives no answer; a work nobody registered is refused.
void tst_KVTestWork::argumentsAndEndsArriveWhole()
{
    const QByteArrayList args = {"plain", QByteArray(), "caf\xe9 \xff\n-x", QByteArray("zero\0byte", 9)};
    const TKVWorkDone echoed = KVRunWork("echoArguments", args);
    QVERIFY2(echoed.Answered, qPrintable(echoed.Output));
    QCOMPARE(echoed.ExitCode, 0);
    QCOMPARE(echoed.Answer, QByteArray('\0' + args.join('\0')));

    const TKVWorkDone cut = KVRunWork("endWithSeven");
    QVERIFY(cut.Ended);
    QCOMPARE(cut.ExitCode, 7);
    QVERIFY(!cut.Answered);

    const TKVWorkDone unknown = KVRunWork("noSuchWork");
    QVERIFY(unknown.Ended && !unknown.Answered);
    QVERIFY2(unknown.Output.contains(QStringLiteral("noSuchWork")), qPrintable(unknown.Output));
}

QTEST_GUILESS_MAIN(tst_KVTestWork)
#include "tst_KVTestWork.moc"
