#pragma once
// One way for a long run (a file job, an archive or split run, a transfer) to show how far it got,
// without knowing what shows it. The run is given a sink; the program gives one that shows the
// progress window or the transfer panel, tests give a scripted one.
//
// Threads: Begin and End come on the interface thread. Update may come from any thread and never
// blocks: a sink keeps the latest state and shows it on the interface thread, so a run may report
// as often as it likes. Cancel and pause flow back through the token handed to Begin, which the
// sink may use until End.

#include "core/KVCancelToken.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>

namespace Korvabine {

enum class TKVProgressKind {
    FileJob,  // copy, move, delete
    Archive,  // extract, add
    Split,    // split and join
    Transfer, // the remote transfer queue
};

// One update; empty texts and negative numbers leave what is shown as it is.
struct TKVProgressView
{
    QString From;      // folder of the current source
    QString To;        // folder of the current destination (empty for a delete)
    QString FileName;  // current file name
    QString Count;     // "(n)": files not yet started, counting the current one
    int Percent = -1;  // -1: the bar is not moved
    QString Remaining; // bytes left in the short size format (copy and move only)
    // The numbers, for sinks that show them their own way.
    qint64 Done = -1;  // bytes of the run done
    qint64 Total = -1; // bytes of the run
    double Speed = -1; // kilobytes per second of the current item

    // Takes over what Newer changes; the current place (From, To, FileName) moves as one.
    void Merge(const TKVProgressView &Newer);
};

struct TKVProgressStart
{
    TKVProgressKind Kind = TKVProgressKind::FileJob;
    QString Caption;   // the window's title
    QString Preparing; // shown in place of the file name until the first file
    // The run's cancel and pause; none when the run cannot be stopped from the sink.
    TKVCancelToken *Token = nullptr;
};

class IKVProgressSink
{
public:
    virtual ~IKVProgressSink() = default;
    virtual void Begin(const TKVProgressStart &Start) = 0;
    virtual void Update(const TKVProgressView &View) = 0;
    virtual void End() = 0;
};

// The coalescing half of a sink that shows on the interface thread: Update merges into one pending
// state and queues one Show; an Update made on the interface thread shows at once. End shows what is
// still pending first; Show is not called after End nor after the relay is gone.
class TKVProgressRelay : public QObject, public IKVProgressSink
{
public:
    void Begin(const TKVProgressStart &Start) override;
    void Update(const TKVProgressView &View) override;
    void End() override;

    bool Running() const { return FRunning.load(); }

protected:
    // Interface thread.
    virtual void Started(const TKVProgressStart &Start) = 0;
    virtual void Show(const TKVProgressView &View) = 0;
    virtual void Ended() = 0;
    TKVCancelToken *Token() const { return FToken; }

private:
    void ShowPending();

    QMutex FLock;
    TKVProgressView FPending;
    std::atomic<bool> FQueued{false};
    std::atomic<bool> FRunning{false};
    TKVCancelToken *FToken = nullptr;
};

} // namespace Korvabine
