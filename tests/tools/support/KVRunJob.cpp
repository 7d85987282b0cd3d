/*
 * Starts a file job and waits for its done signal; the result is true only when the signal came
 * exactly once.
 */
#include "KVRunJob.h"

#include "operations/KVFileOperation.h"
#include "support/KVTestWait.h"

bool KVRunJobToEnd(Korvabine::TKVFileOperation &Job)
{
    int ended = 0;
    QObject here;
    QObject::connect(
        &Job, &Korvabine::TKVBaseOperation::OperationDone, &here, [&] { ++ended; }, Qt::QueuedConnection);
    Job.Run();
    KVWaitWhileProgress([&] { return ended != 0; });
    return ended == 1;
}
