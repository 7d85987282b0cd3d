#include "core/QELThreads.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Nqelthreads {

TQELThread::TQELThread(bool CreateSuspended, TQELThreadEvent Body, void *Data)
    : Data(Data), OnExecute(std::move(Body))
{
    // The end-of-thread handler runs where this object lives: the thread that created it.
    connect(
        this, &QThread::finished, this, [this] { HandleFinished(); }, Qt::QueuedConnection);
    if (!CreateSuspended) start();
}

TQELThread::~TQELThread()
{
    // A thread must never be destroyed while it runs; the owner waits first.
    if (isRunning()) wait();
}

void TQELThread::Resume()
{
    if (!isRunning() && !isFinished()) start();
}

void TQELThread::run()
{
    // What escapes the passes and their report (a throwing report or end closure) ends this
    // thread like the thread class's own outer guard would; leaving run() would end the program.
    try {
        Execute();
    } catch (...) {
    }
}

void TQELThread::Execute()
{
    try {
        if (OnStart) OnStart(this, Data);
        do {
            if (OnBeforeExecute) OnBeforeExecute(this, Data);
            if (OnExecute) OnExecute(this, Data);
            if (OnAfterExecute) OnAfterExecute(this, Data);
        } while (Loop && !GetIsTerminated());
    } catch (const std::exception &e) {
        ReportException(&e);
    } catch (...) {
        ReportException(nullptr);
    }
    if (OnEnd) OnEnd(this, Data);
}

void TQELThread::ReportException(const std::exception *E)
{
    if (OnException) OnException(this, E);
    if (OnSyncException)
        SyncDataFunction(
            [this](TQELThread *Sender, void *D, void *P) { DoSyncReportException(Sender, D, P); },
            const_cast<std::exception *>(E));
}

void TQELThread::RunOnInterfaceThread(const std::function<void()> &Call)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Call();
        return;
    }
    // An exception thrown on the interface thread is carried back to the worker.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&] {
            try {
                Call();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

void TQELThread::SyncFunction(const TQELThreadEvent &Proc)
{
    if (!Proc) return;
    FSyncProc = Proc;
    try {
        RunOnInterfaceThread([this] { DoSyncFunction(); });
    } catch (...) {
        FSyncProc = nullptr;
        throw;
    }
    FSyncProc = nullptr;
}

void TQELThread::SyncDataFunction(const TQELThreadDataEvent &Proc, void *Param)
{
    if (!Proc) return;
    FSyncDataProc = Proc;
    FSyncParam = Param;
    try {
        RunOnInterfaceThread([this] { DoSyncDataFunction(); });
    } catch (...) {
        FSyncDataProc = nullptr;
        FSyncParam = nullptr;
        throw;
    }
    FSyncDataProc = nullptr;
    FSyncParam = nullptr;
}

void TQELThread::DoSyncFunction()
{
    if (FSyncProc) FSyncProc(this, Data);
}

void TQELThread::DoSyncDataFunction()
{
    if (FSyncDataProc) FSyncDataProc(this, Data, FSyncParam);
}

void TQELThread::DoSyncReportException(TQELThread *Sender, void *, void *Param)
{
    if (OnSyncException) OnSyncException(Sender, static_cast<const std::exception *>(Param));
}

void TQELThread::HandleFinished()
{
    if (OnTerminate) OnTerminate(this);
    if (FFreeOnTerminate) deleteLater();
}

} // namespace Nqelthreads
