#pragma once
// The local-disk file source: lists one folder, folders first, then the files matching the filter.
// It keeps its own absolute path and resolves every relative move against it, so it never depends
// on the process's current folder.

#include "panes/sources/FileListEnumerator.h"

class TKVFileSystemEnumerator : public TKVFileListEnumerator
{
public:
    TKVFileSystemEnumerator();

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
};

// Registers the disk source with the pane's adapter for amFileSystem; run once at start-up.
void KVRegisterFileSystemSource();
