#pragma once
// A file job of the program run to its end in the benchmark's own process, as the window runs it:
// no questions, no window.

#include "operations/KVFileOperation.h"

#include <QEventLoop>
#include <QStringList>

#include <cstdio>

namespace KVBench {

// True when every source ended in success.
inline bool RunJob(Korvabine::TKVOperationType Type, const QStringList &Sources, const QString &Dest)
{
    using namespace Korvabine;
    TKVFileOperation job(nullptr, nullptr);
    job.FOperationType = Type;
    job.FSrcList = Sources;
    job.FDestPath = Dest;
    job.FOptions = ofNoDelConfirm | ofNoAskContinue;
    QEventLoop loop;
    QObject::connect(&job, &TKVBaseOperation::OperationDone, &loop, &QEventLoop::quit);
    job.Run();
    loop.exec();
    for (int i = 0; i < Sources.size(); ++i)
        if (!KVOpResult::IsSuccess(job.GetResult(i))) {
            std::fprintf(stderr, "job failed on %s: %d\n", qPrintable(Sources.at(i)), job.GetResult(i));
            return false;
        }
    return true;
}

} // namespace KVBench
