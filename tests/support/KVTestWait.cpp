#include "support/KVTestWait.h"

#include "support/KVTestWatchdog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <ctime>

namespace {

// Short enough that a wait ends soon after its condition holds, long enough not to spin.
constexpr int WaitStepMs = 10;

// The processor time a process has used so far (its own and that of the children it waited for),
// in clock ticks; 0 when it cannot be read.
qint64 ProcessorTicks(qint64 Pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (Pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    // The fields after the name, which ends at the last ')': utime is the 14th of the line.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    qint64 ticks = 0;
    for (int i = 11; i <= 14 && i < fields.size(); ++i)
        ticks += fields[i].toLongLong();
    return ticks;
}

} // namespace

bool KVWaitWhileProgress(const std::function<bool()> &Done, const std::function<qint64()> &Progress,
                         int StallMs)
{
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = Progress ? Progress() : 0;
    for (;;) {
        if (Done()) {
            KVTestMoved();
            return true;
        }
        // A wait that ends either way moves the test on.
        if (QTest::currentTestFailed()) {
            KVTestMoved();
            return false;
        }
        if (Progress) {
            const qint64 now = Progress();
            if (now != last) {
                last = now;
                quiet.restart();
                KVTestMoved();
            }
        }
        if (quiet.hasExpired(StallMs)) {
            KVTestMoved();
            if (Done()) return true;
            qWarning("nothing moved for %d ms (progress figure %lld)", StallMs, last);
            return false;
        }
        QTest::qWait(WaitStepMs);
    }
}

bool KVWaitForProcess(QProcess &Process, const std::function<bool()> &Done, int StallMs)
{
    if (Process.state() == QProcess::Starting && !Process.waitForStarted(StallMs)) return false;
    const qint64 pid = Process.processId();
    QElapsedTimer quiet;
    quiet.start();
    qint64 output = Process.bytesAvailable(), ticks = ProcessorTicks(pid);
    while (Process.state() != QProcess::NotRunning) {
        if (Done && Done()) return true;
        // With Done, new output is what may fulfil it.
        if (Done ? Process.waitForReadyRead(100) : Process.waitForFinished(100)) {
            KVTestMoved();
            continue;
        }
        const qint64 nowOutput = Process.bytesAvailable(), nowTicks = ProcessorTicks(pid);
        if (nowOutput != output || nowTicks != ticks) {
            // Output is progress; processor time alone keeps the wait going, but the watchdog
            // counts it, and takes a child that only computes for long for a spin.
            if (nowOutput != output) KVTestMoved();
            output = nowOutput;
            ticks = nowTicks;
            quiet.restart();
        } else if (quiet.hasExpired(StallMs)) {
            KVTestMoved();
            qWarning("%s did nothing for %d ms", qPrintable(Process.program()), StallMs);
            return false;
        }
    }
    KVTestMoved();
    return (Done && Done()) || Process.error() != QProcess::FailedToStart;
}

qint64 KVThreadProcessorMs()
{
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}
