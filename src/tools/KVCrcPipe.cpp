#include "tools/KVCrcPipe.h"

#include "shell/KVShellUtils.h"

namespace {
int ringSize(qint64 BlockSize)
{
    return int(qBound(qint64(2), (qint64(4) << 20) / qMax<qint64>(1, BlockSize), qint64(16)));
}
} // namespace

TKVCrcPipe::TKVCrcPipe(qint64 BlockSize)
    : FBlockSize(qMax<qint64>(1, BlockSize)),
      FData(new char[size_t(FBlockSize) * size_t(ringSize(BlockSize))]),
      FSizes(size_t(ringSize(BlockSize)), 0), FFree(ringSize(BlockSize))
{
    FThread = std::thread([this] { Run(); });
}

TKVCrcPipe::~TKVCrcPipe()
{
    Stop();
}

char *TKVCrcPipe::Block()
{
    // A block given out and not added (the read found the end) is still the caller's.
    if (!FHolding) FFree.acquire();
    FHolding = true;
    return FData.get() + qint64(FHead) * FBlockSize;
}

void TKVCrcPipe::Add(qint64 Size)
{
    FHolding = false;
    FSizes[size_t(FHead)] = Size;
    FHead = (FHead + 1) % int(FSizes.size());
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
    // An empty block ends the thread once it has summed everything before it.
    Block();
    Add(-1);
    FThread.join();
}

void TKVCrcPipe::Run()
{
    for (int tail = 0;; tail = (tail + 1) % int(FSizes.size())) {
        FFilled.acquire();
        const qint64 size = FSizes[size_t(tail)];
        if (size < 0) return;
        FCrc = pruvoShell::UpdateCRC32(FCrc, FData.get() + qint64(tail) * FBlockSize, size);
        FFree.release();
    }
}
