#pragma once
// Connects a file list control to the icon registry and the icon and thumbnail thread: the
// control draws through the registry, and each list generation gets one thread working on a
// copy of the entries.

#include "panes/filelist/KVFileListView.h"
#include "panes/filelist/KVImageThread.h"
#include "shell/KVSysImageList.h"

#include <QTimer>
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
    void RequestStop() override;
    bool Finished() const override;

private:
    void Feed();

    TKVCustomFileListView &FView;
    std::shared_ptr<pruvoShell::TKVShellImageList> FRegistry;
    std::unique_ptr<TKVImageThread> FThread;
    // The entries around the top of the view are handed over at the start; the rest follow in
    // slices while the interface is idle, so a large folder shows before all are copied.
    QTimer FFeeder;
    int FShownBegin = 0;
    int FShownEnd = 0;
    int FNext = 0;
    bool FThumbnails = false;
};

// Gives the control its registry and its thread factory.
void KVInstallListImages(TKVCustomFileListView &View);

} // namespace Kvfilelistview
