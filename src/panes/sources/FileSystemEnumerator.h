#pragma once
// The local-disk file source: lists one folder, folders first, then the files matching the filter.
// It keeps its own absolute path and resolves every relative move against it, so it never depends
// on the process's current folder.

#include "panes/sources/FileListEnumerator.h"

#include <atomic>
#include <cstddef>
#include <memory>

class TKVFileSystemEnumerator : public TKVFileListEnumerator
{
public:
    TKVFileSystemEnumerator();
    ~TKVFileSystemEnumerator() override;

    // With OnListGrow set, a folder still being read after this long (and past a few thousand
    // entries; for a pane not yet drawn at once past them) is handed back as far as it was read;
    // a thread reads on and the rest joins the list in steps, at most one a frame.
    static inline int ReadAheadMs = 30;
    // A step joins at most about this many entries: the thread reading on waits while as many
    // are waiting for the list, as a step's work grows with what it adds.
    static inline std::atomic<std::size_t> StepEntries{12288};
    // While set, threads reading on wait before each further piece (tests look at a read half-way).
    static inline std::atomic<bool> HoldReadOn{false};

    // Absolute paths, paths relative to the current one (".." included), and "\" for the root
    // of the drive (mount point) holding the current path.
    bool SetPath(const QString &NewPath) override;
    QString GetPath() const override { return Path; }
    // Only "/" has nothing above it; a mount point still has its parent folder.
    bool IsRoot() const override;
    int GetList(Kvfilelistview::TKVFileList *List) override;
    int GetImageIndex(int) override { return -1; }
    bool SetToParent() override;
    bool SetToRoot() override;
    bool Reading() const override;
    void StopReading() override;
    // Whether the thread reading on has stopped for now (not started, read to the end, or waiting
    // for the list to take what it read), and how many entries wait for the list: a read's
    // progress, which tests wait on.
    bool ReadOnParked(std::size_t *Waiting = nullptr) const;

private:
    struct TReadOn;
    // Ends a read going on, dropping what it has not yet handed over.
    void CancelReading();
    // Now: also when OnMayGrow would put it off.
    void TakeStep(bool Now = false);
    // Puts a step in the list with Update, between the growth events; Last ends the read.
    template <typename F> void PutStep(bool Last, F &&Update);

    std::unique_ptr<TReadOn> FReadOn;
    std::unique_ptr<TReadOn> FRetired; // stopped from inside its own step
    bool FInStep = false;
};

// Registers the disk source with the pane's adapter for amFileSystem; run once at start-up.
void KVRegisterFileSystemSource();
