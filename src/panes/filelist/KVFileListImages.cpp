#include "panes/filelist/KVFileListImages.h"

#include "shell/KVDriveList.h"

#include <QPainter>

namespace Kvfilelistview {

QSize TKVRegistryListImages::IconSize(int SizeClass) const
{
    int w = 0, h = 0;
    Registry->GetIconSize(pruvoShell::TKVShellImageSize(SizeClass), w, h);
    return QSize(w, h);
}

void TKVRegistryListImages::DrawIcon(QPainter &Painter, int SizeClass, int X, int Y, const TKVFileItem &Item,
                                     bool Ghosted, bool Overlay)
{
    int index = Item.ImageIndex;
    if (index < 0) {
        // Not fetched yet: the icon the name and attributes give, without touching the disk.
        index = Item.ItemType == fitDrive
                    ? Registry->GetDriveIconIndex(Item.DriveInfo ? Item.DriveInfo->DriveType
                                                                 : pruvoShell::DRIVE_FIXED)
                    : Registry->GetIconIndex(Item.FileNameIs(QStringLiteral("..")) ? QStringLiteral("a")
                                                                                   : Item.GetFileName(),
                                             Item.Attributes, false);
    }
    const int overlay = Overlay ? int(Item.OverlayIndex) : 0;
    Registry->Draw(Painter, pruvoShell::TKVShellImageSize(SizeClass), X, Y, index, false, Ghosted, overlay);
}

QImage TKVRegistryListImages::Thumbnail(int ThumbnailIndex) const
{
    return Registry->GetThumbnail(ThumbnailIndex);
}

void TKVRegistryListImages::ClearThumbnails()
{
    Registry->ClearThumbnails();
}

TKVListImageThread::TKVListImageThread(TKVCustomFileListView &View,
                                       std::shared_ptr<pruvoShell::TKVShellImageList> Registry)
    : FView(View), FRegistry(std::move(Registry))
{}

TKVListImageThread::~TKVListImageThread()
{
    Stop();
}

void TKVListImageThread::Start()
{
    Stop();
    FThread = std::make_unique<TKVImageThread>(*FRegistry, KVMakeImageTasks(*FView.FileList()),
                                               FView.ImageGeneration(), FView.ListStyle() == qlsThumbnails,
                                               FView.Path(), FView.ThumbSize());
    FThread->OnResult = [this](const TKVImageResult &R) {
        FView.ApplyImageResult(R.Generation, R.Index, R.ImageIndex, R.OverlayIndex, R.ThumbnailIndex);
    };
    FThread->start(QThread::LowPriority);
}

void TKVListImageThread::Stop()
{
    if (FThread) FThread->Stop();
    FThread.reset();
}

void KVInstallListImages(TKVCustomFileListView &View)
{
    auto images = std::make_unique<TKVRegistryListImages>();
    auto registry = images->Registry;
    View.Images = std::move(images);
    View.ImageWorkerFactory = [registry](TKVCustomFileListView &V) {
        return std::make_unique<TKVListImageThread>(V, registry);
    };
}

} // namespace Kvfilelistview
