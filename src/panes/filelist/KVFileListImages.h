#pragma once
// Connects a file list control to the icon registry and the icon and thumbnail thread: the
// control draws through the registry, and each list generation gets one thread working on a
// copy of the entries.

#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVImageThread.h"
#include "shell/KVSysImageList.h"

#include <memory>

namespace Kvfilelistview {

class TKVRegistryListImages : public TKVListImages
{
public:
    // Shared with the pane, which draws its drag images from it.
    std::shared_ptr<pruvoShell::TKVShellImageList> Registry =
        std::make_shared<pruvoShell::TKVShellImageList>();

    QSize IconSize(int SizeClass) const override;
    void DrawIcon(QPainter &Painter, int SizeClass, int X, int Y, const TKVFileItem &Item, bool Ghosted,
                  bool Overlay) override;
    QImage Thumbnail(int ThumbnailIndex) const override;
    void ClearThumbnails() override;
};

class TKVListImageThread : public TKVListImageWorker
{
public:
    TKVListImageThread(TKVCustomFileListView &View, std::shared_ptr<pruvoShell::TKVShellImageList> Registry);
    ~TKVListImageThread() override;
    void Start() override;
    void Stop() override;

private:
    TKVCustomFileListView &FView;
    std::shared_ptr<pruvoShell::TKVShellImageList> FRegistry;
    std::unique_ptr<TKVImageThread> FThread;
};

// Gives the control its registry and its thread factory.
void KVInstallListImages(TKVCustomFileListView &View);

} // namespace Kvfilelistview
