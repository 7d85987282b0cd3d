#pragma once
// Measures the total size and file count of several folders at once, one thread per folder. The
// results arrive on the interface thread; pausing is cooperative and aborting waits for the
// threads, so none outlives its measurement.

#include "core/KVCancelToken.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TKVCalcFolderSize : public QObject
{
    Q_OBJECT
public:
    explicit TKVCalcFolderSize(QObject *Owner = nullptr);
    ~TKVCalcFolderSize() override;

    QStringList Folders;
    // Once per folder whose thread ended without being aborted, on the interface thread.
    std::function<void(TKVCalcFolderSize *Sender, const QString &Folder, quint64 Size, quint32 Files)>
        OnFolderSize;
    // Instead, for a folder that could not be listed: it has no size to show, not an empty one.
    std::function<void(TKVCalcFolderSize *Sender, const QString &Folder)> OnFolderSizeFailed;

    // Aborts a running measurement, then measures Folders (those given now, not cleared by the
    // abort), unpaused. With no folders nothing runs.
    void Start();
    // Stops every thread without reporting and clears Folders; the calculator is then paused.
    void Abort();
    // Pauses or resumes every running thread; resuming while nothing runs does nothing.
    void SetSuspended(bool Value);
    bool Suspended() const { return FSuspended; }
    bool Running() const { return !FThreads.empty(); }

private:
    class TKVFolderSizeThread;
    void WorkerDone(quint64 Id);

    std::shared_ptr<Korvabine::TKVCancelToken> FToken;
    std::vector<std::unique_ptr<TKVFolderSizeThread>> FThreads;
    bool FSuspended = true; // as after an abort, until the first Start
    quint64 FNextId = 0;
};
