#pragma once
// The CRC-32 of a stream of blocks, taken on a thread of its own while the caller goes on reading
// and writing: the sum costs about as much as copying the bytes, and this way it costs no time of
// the copy. The caller's blocks are gathered into larger runs in a small ring, so the thread is
// woken once per run, not once per block; a run is handed out again only once it was summed.

#include <QtGlobal>

#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

class TKVCrcPipe
{
public:
    // Blocks of up to BlockSize bytes each.
    explicit TKVCrcPipe(qint64 BlockSize);
    ~TKVCrcPipe();
    TKVCrcPipe(const TKVCrcPipe &) = delete;
    TKVCrcPipe &operator=(const TKVCrcPipe &) = delete;

    // Room for the next block (BlockSize bytes), once the thread is done with earlier bytes there;
    // the same room again until a block is added.
    char *Block();
    // The room Block() gave now holds Size bytes to add to the sum. The caller may still read them
    // (to write them out), but not change them.
    void Add(qint64 Size);
    // Waits for every block added and gives the CRC-32 of all their bytes, in order.
    quint32 Result();

private:
    void Submit();
    void Run();
    void Stop();

    qint64 FBlockSize;
    qint64 FRunSize;
    std::unique_ptr<char[]> FData;
    std::vector<qint64> FSizes; // bytes of each run handed to the thread; -1 ends it
    int FHead = 0;              // the run the caller fills
    qint64 FFill = 0;           // bytes in it so far
    bool FHolding = false;      // that run is the caller's (taken from the free ones)
    std::counting_semaphore<64> FFree;
    std::counting_semaphore<64> FFilled{0};
    quint32 FCrc = 0xFFFFFFFFu; // the thread's alone until it has ended
    std::thread FThread;
};
