#pragma once
// The CRC-32 of a stream of blocks, taken on a thread of its own while the caller goes on reading
// and writing: the sum costs as much as copying the bytes, and this way it costs no time of the
// copy. The blocks live in a small ring; a block is handed out again only once it was summed.

#include <QtGlobal>

#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

class TKVCrcPipe
{
public:
    // A ring of up to 16 blocks, and no more than about 4 MB unless a single block is larger.
    explicit TKVCrcPipe(qint64 BlockSize);
    ~TKVCrcPipe();
    TKVCrcPipe(const TKVCrcPipe &) = delete;
    TKVCrcPipe &operator=(const TKVCrcPipe &) = delete;

    // The next block to fill (BlockSize bytes), once the thread is done with its earlier bytes;
    // the same block again until it is added.
    char *Block();
    // The block Block() gave now holds Size bytes to add to the sum. The caller may still read it
    // (to write it out), but not change it.
    void Add(qint64 Size);
    // Waits for every block added and gives the CRC-32 of all their bytes, in order.
    quint32 Result();

private:
    void Run();
    void Stop();

    qint64 FBlockSize;
    std::unique_ptr<char[]> FData;
    std::vector<qint64> FSizes;
    int FHead = 0;         // the block the caller fills next
    bool FHolding = false; // that block was given out and not added yet
    std::counting_semaphore<1024> FFree;
    std::counting_semaphore<1024> FFilled{0};
    quint32 FCrc = 0xFFFFFFFFu; // the thread's alone until it has ended
    std::thread FThread;
};
