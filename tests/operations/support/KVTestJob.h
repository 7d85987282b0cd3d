#pragma once
// A file job run to its end from a test: a scripted asker, no window, and the worker's end waited
// for on the test's thread.

#include "core/KVAsker.h"
#include "operations/KVFileOperation.h"
#include "support/KVTestWait.h"

#include <QObject>

struct TKVTestJob
{
    Korvabine::TKVScriptedAsker Asker;
    Korvabine::TKVFileOperation Op{nullptr, nullptr};

    TKVTestJob(Korvabine::TKVOperationType Type, const QStringList &Sources, int Options = 0)
    {
        Op.FOperationType = Type;
        Op.FSrcList = Sources;
        Op.FOptions = Options;
        Op.FAsker = &Asker;
    }
    // True when the job ended once, as its type.
    bool Run()
    {
        // Counted on this thread through the queue: an end that comes before the wait is not missed.
        int ended = 0, type = -1;
        QObject here;
        QObject::connect(
            &Op, &Korvabine::TKVBaseOperation::OperationDone, &here,
            [&](Korvabine::TKVBaseOperation *, int Type) {
                ++ended;
                type = Type;
            },
            Qt::QueuedConnection);
        Op.Run();
        KVWaitWhileProgress([&] { return ended > 0; });
        return ended == 1 && type == int(Op.FOperationType);
    }
    int Result(int Index) const { return Op.GetResult(Index); }
};
