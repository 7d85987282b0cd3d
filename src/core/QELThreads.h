#pragma once
// Worker thread that runs closures, optionally in a loop, and calls closures on the interface thread.

#include "core/QELGenerics.h"

#include <QThread>
#include <exception>
#include <functional>

namespace Nqelthreads {

class TQELThread;

using TQELThreadEvent = std::function<void(TQELThread *Sender, void *Data)>;
using TQELThreadDataEvent = std::function<void(TQELThread *Sender, void *Data, void *Param)>;
// The exception is null when what was thrown is not a std::exception.
using TQELExceptionEvent = std::function<void(TQELThread *Sender, const std::exception *E)>;

class TQELThread : public QThread
{
    Q_OBJECT
public:
    TQELThread(bool CreateSuspended, TQELThreadEvent Body, void *Data);
    ~TQELThread() override;

    bool Loop = false;
    void *Data = nullptr;

    TQELThreadEvent OnStart;
    TQELThreadEvent OnEnd;
    TQELThreadEvent OnExecute;
    TQELThreadEvent OnBeforeExecute;
    TQELThreadEvent OnAfterExecute;
    TQELExceptionEvent OnSyncException;
    TQELExceptionEvent OnException;
    // End-of-thread handler: runs on the interface thread after the body has ended,
    // before the thread frees itself when FreeOnTerminate is set.
    std::function<void(TQELThread *Sender)> OnTerminate;

    bool GetIsTerminated() const { return FTerminated; }
    void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    // Starts a thread created suspended (or one whose start was deferred).
    void Resume();

    void SyncFunction(const TQELThreadEvent &Proc);
    void SyncDataFunction(const TQELThreadDataEvent &Proc, void *Param);

protected:
    void run() override;
    void Execute();
    void ReportException(const std::exception *E);

private:
    void RunOnInterfaceThread(const std::function<void()> &Call);
    void DoSyncFunction();
    void DoSyncDataFunction();
    void DoSyncReportException(TQELThread *Sender, void *Data, void *Param);
    void HandleFinished();

    Nqelgenerics::TAtomicType<bool> FTerminated{false};
    bool FFreeOnTerminate = false;
    TQELThreadEvent FSyncProc;
    TQELThreadDataEvent FSyncDataProc;
    void *FSyncParam = nullptr;
};

} // namespace Nqelthreads
