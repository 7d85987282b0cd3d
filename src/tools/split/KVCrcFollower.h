#pragma once
// The CRC-32 of a file's bytes from its start, taken by a thread of its own that reads them right
// behind the one who copies them (through a descriptor of its own, by offset). The copy itself can
// then stay in the kernel, and the sum costs no time of it.

#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

class TKVCrcFollower
{
public:
    // Follows the file open as Fd (readable; the descriptor is duplicated, the caller keeps its own).
    explicit TKVCrcFollower(int Fd);
    ~TKVCrcFollower();
    TKVCrcFollower(const TKVCrcFollower &) = delete;
    TKVCrcFollower &operator=(const TKVCrcFollower &) = delete;

    // Bytes 0 to Available - 1 are there to be read now.
    void Advance(qint64 Available);
    // Waits until every byte made available is summed. True with the CRC-32 in Crc; false with
    // the code of a read that failed, or of a file shorter than what was made available.
    bool Finish(quint32 &Crc, quint32 &Error);

private:
    void Run();
    void Stop();

    int FFd = -1;
    std::mutex FLock;
    std::condition_variable FChanged;
    qint64 FAvailable = 0; // guarded by FLock
    bool FEnding = false;  // guarded by FLock
    // The thread's alone until it has ended.
    qint64 FSummed = 0;
    quint32 FCrc = 0xFFFFFFFFu;
    quint32 FError = 0;
    std::thread FThread;
};
