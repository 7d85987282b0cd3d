#pragma once
// The worker of the checksum window: sums one file on a thread of its own. Checksum is read on the
// interface thread once finished() has arrived there.

#include <QThread>

#include <atomic>

class TChecksumThread : public QThread
{
    Q_OBJECT
public:
    TChecksumThread(const QString &FileName, int Kind, QObject *Parent = nullptr);
    // Asks a running sum to stop and waits for it: the object never goes while its thread runs.
    ~TChecksumThread() override;

    // Asks the sum to stop before its next block; a stopped sum leaves Checksum empty.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }

    const QString FileName;
    const int Kind;
    QString Checksum;  // empty until the sum is done, and after any failure
    quint32 Error = 0; // why Checksum is empty

protected:
    void run() override;

private:
    std::atomic_bool FTerminated{false};
};
