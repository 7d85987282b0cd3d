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

    // Aborts a running measurement, then measures Folders.
    void Start();
    // Stops every thread without reporting and clears Folders.
    void Abort();
    // Pauses or resumes every running thread.
    void SetSuspended(bool Value);
    bool Suspended() const { return FSuspended; }
    bool Running() const { return !FThreads.empty(); }

private:
    class TKVFolderSizeThread;
    void WorkerDone(quint64 Id);

    std::shared_ptr<Korvabine::TKVCancelToken> FToken;
    std::vector<std::unique_ptr<TKVFolderSizeThread>> FThreads;
    bool FSuspended = false;
    quint64 FNextId = 0;
};
