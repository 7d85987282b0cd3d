#include "tools/KVCrcPipe.h"

#include "shell/KVShellUtils.h"

namespace {
// Runs of at least 1 MB; four of them, or two when a single block is larger.
qint64 runSize(qint64 BlockSize)
{
    return qMax(qMax<qint64>(1, BlockSize), qint64(1) << 20);
}

int runCount(qint64 BlockSize)
{
    return runSize(BlockSize) > (qint64(1) << 20) ? 2 : 4;
}
} // namespace

TKVCrcPipe::TKVCrcPipe(qint64 BlockSize)
    : FBlockSize(qMax<qint64>(1, BlockSize)), FRunSize(runSize(BlockSize)),
      FData(new char[size_t(FRunSize) * size_t(runCount(BlockSize))]), FSizes(size_t(runCount(BlockSize)), 0),
      FFree(runCount(BlockSize))
{
    FThread = std::thread([this] { Run(); });
}

TKVCrcPipe::~TKVCrcPipe()
{
    Stop();
}

char *TKVCrcPipe::Block()
{
    if (!FHolding) {
        FFree.acquire();
        FHolding = true;
        FFill = 0;
    }
    return FData.get() + qint64(FHead) * FRunSize + FFill;
}

void TKVCrcPipe::Add(qint64 Size)
{
    FFill += Size;
    // The run goes to the thread once another block might not fit.
    if (FFill + FBlockSize > FRunSize) Submit();
}

void TKVCrcPipe::Submit()
{
    if (!FHolding) return;
    FSizes[size_t(FHead)] = FFill;
    FHead = (FHead + 1) % int(FSizes.size());
    FHolding = false;
    FFilled.release();
}

quint32 TKVCrcPipe::Result()
{
    Stop();
    return ~FCrc;
}

void TKVCrcPipe::Stop()
{
    if (!FThread.joinable()) return;
    Submit();
    // An empty run ends the thread once it has summed everything before it.
    FFree.acquire();
    FSizes[size_t(FHead)] = -1;
    FFilled.release();
    FThread.join();
}

void TKVCrcPipe::Run()
{
    for (int tail = 0;; tail = (tail + 1) % int(FSizes.size())) {
        FFilled.acquire();
        const qint64 size = FSizes[size_t(tail)];
        if (size < 0) return;
        FCrc = pruvoShell::UpdateCRC32(FCrc, FData.get() + qint64(tail) * FRunSize, size);
        FFree.release();
    }
}
