/*
 * Runs a worker thread that computes the CRC-32 of a file's leading bytes while the caller copies
 * them. Advance raises the watermark FAvailable under FLock and wakes Run, which reads up to that
 * watermark outside the lock. Finish sets FEnding, joins the thread, and returns the complemented
 * sum or the stored error.
 */
#include "tools/split/KVCrcFollower.h"

#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

// The duplicate shares the file's offset with Fd, and Run's pread never moves it. If duplication
// fails, FError is set, so the thread exits at once.
TKVCrcFollower::TKVCrcFollower(int Fd) : FFd(::fcntl(Fd, F_DUPFD_CLOEXEC, 0))
{
    if (FFd < 0) FError = KVErrnoToError(errno);
    FThread = std::thread([this] { Run(); });
}

TKVCrcFollower::~TKVCrcFollower()
{
    Stop();
    if (FFd >= 0) ::close(FFd);
}

void TKVCrcFollower::Advance(qint64 Available)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FAvailable = qMax(FAvailable, Available);
    }
    FChanged.notify_one();
}

bool TKVCrcFollower::Finish(quint32 &Crc, quint32 &Error)
{
    Stop();
    Crc = ~FCrc;
    Error = FError;
    return FError == 0;
}

void TKVCrcFollower::Stop()
{
    if (!FThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FEnding = true;
    }
    FChanged.notify_one();
    FThread.join();
}

void TKVCrcFollower::Run()
{
    // Small enough to stay in the processor's cache between the read and the sum.
    constexpr qint64 kChunk = qint64(256) << 10;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    while (FError == 0) {
        qint64 available;
        {
            std::unique_lock<std::mutex> lock(FLock);
            // Wakes once Advance has passed what is summed, or Stop asks to end. If FEnding is set
            // but bytes remain, they are summed first, so Finish covers everything made available.
            FChanged.wait(lock, [this] { return FAvailable > FSummed || FEnding; });
            available = FAvailable;
            if (available <= FSummed) return; // ending, and everything is summed
        }
        while (FSummed < available) {
            // Reads at most 256 KiB per call. With 1,000,000 bytes available, that is three full
            // reads and a last one of 213,568.
            const ssize_t n = ::pread(FFd, buffer.get(), size_t(qMin(kChunk, available - FSummed)), FSummed);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The bytes said to be there are not: a read error, or a file cut short meanwhile.
                FError = n < 0 ? KVErrnoToError(errno) : KVError::HandleEOF;
                return;
            }
            FCrc = pruvoShell::UpdateCRC32(FCrc, buffer.get(), n);
            FSummed += n;
        }
    }
}
