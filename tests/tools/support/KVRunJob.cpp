#include "KVRunJob.h"

#include "operations/KVFileOperation.h"

#include <QDeadlineTimer>
#include <QTest>

bool KVRunJobToEnd(Korvabine::TKVFileOperation &Job)
{
    int ended = 0;
    QObject here;
    QObject::connect(
        &Job, &Korvabine::TKVBaseOperation::OperationDone, &here, [&] { ++ended; }, Qt::QueuedConnection);
    Job.Run();
    const QDeadlineTimer deadline(120000);
    while (ended == 0 && !deadline.hasExpired())
        QTest::qWait(5);
    return ended == 1;
}
