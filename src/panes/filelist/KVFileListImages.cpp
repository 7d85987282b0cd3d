#include "panes/filelist/KVFileListImages.h"

#include "shell/KVDriveList.h"

#include <QElapsedTimer>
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
        if (Item.ItemType == fitDrive)
            index = Registry->GetDriveIconIndex(Item.DriveInfo() ? Item.DriveInfo()->DriveType
                                                                 : pruvoShell::DRIVE_FIXED);
        else if (Item.Mode != 0 && !Item.RemoteEntry)
            index = Registry->GetIconIndexOfType(Item.GetFileName(), Item.Attributes, Item.Mode);
        else
            index = Registry->GetIconIndex(Item.FileNameIs(QStringLiteral("..")) ? QStringLiteral("a")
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

namespace {
// Entries handed over at the start around the top of the view (more than any page shows), and
// per idle slice after it.
constexpr int ShownTasks = 1024;
constexpr int FeedSlice = 1024;
// Entries already done make no task: a walk begun again after the list grew passes over them,
// several slices' worth in one go.
constexpr int FeedVisit = 8 * FeedSlice;
// A feed looks at the entries this many at a time, and stops by the clock: where every entry
// waits on memory (a large list lies shuffled after its sort), a whole slice took several ms.
constexpr int FeedChunk = 256;
constexpr qint64 FeedSpendNs = 1'000'000;
// The worker takes tasks up far slower than they are made, and a growth step drops those it has
// not taken: they are made only this far ahead of it. While it is that far behind, the feed
// looks again after a while instead of at every turn.
constexpr size_t FeedAhead = 4 * FeedSlice;
constexpr int FeedWaitMs = 4;
} // namespace

TKVListImageThread::TKVListImageThread(TKVCustomFileListView &View,
                                       std::shared_ptr<pruvoShell::TKVShellImageList> Registry)
    : FView(View), FRegistry(std::move(Registry))
{
    FFeeder.setInterval(0);
    QObject::connect(&FFeeder, &QTimer::timeout, &FFeeder, [this] { Feed(); });
}

TKVListImageThread::~TKVListImageThread()
{
    Stop();
}

void TKVListImageThread::Start()
{
    Stop();
    const TKVFileList &list = *FView.FileList();
    FShownBegin = std::clamp(FView.Layout().TopIndex, 0, list.Count());
    FShownEnd = std::min(list.Count(), FShownBegin + ShownTasks);
    FNext = 0;
    FThumbnails = FView.ListStyle() == qlsThumbnails;
    FThread = std::make_unique<TKVImageThread>(
        *FRegistry, KVMakeMissingImageTasks(list, FShownBegin, FShownEnd, FThumbnails),
        FView.ImageGeneration(), FThumbnails, FView.Path(), FView.ThumbSize());
    if (FShownEnd - FShownBegin < list.Count()) {
        FThread->ExpectMoreTasks();
        FFeeder.start(0);
    }
    FThread->OnResult = [this](const TKVImageResult &R) {
        FView.ApplyImageResult(R.Generation, R.Index, R.ImageIndex, R.OverlayIndex, R.ThumbnailIndex);
    };
    FThread->start(QThread::LowPriority);
}

void TKVListImageThread::Stop()
{
    FFeeder.stop();
    if (FThread) FThread->Stop();
    FThread.reset();
}

void TKVListImageThread::RequestStop()
{
    FFeeder.stop();
    if (FThread) FThread->RequestStop();
}

bool TKVListImageThread::Finished() const
{
    return !FThread || FThread->isFinished();
}

void TKVListImageThread::Feed()
{
    const TKVFileList &list = *FView.FileList();
    // Inside an update bracket entries may already be gone: the list's change restarts the walk.
    if (!FThread || list.GetUpdating()) {
        FFeeder.stop();
        if (FThread) FThread->FinishTasks();
        return;
    }
    const bool ahead = FThread->PendingTasks() >= FeedAhead;
    if (FFeeder.interval() != (ahead ? FeedWaitMs : 0)) FFeeder.start(ahead ? FeedWaitMs : 0);
    if (ahead) return;
    QElapsedTimer spent;
    spent.start();
    std::vector<TKVImageTask> tasks;
    for (int visited = 0; FNext < list.Count() && visited < FeedVisit && tasks.size() < size_t(FeedSlice) &&
                          (visited == 0 || spent.nsecsElapsed() < FeedSpendNs);) {
        if (FNext == FShownBegin) FNext = FShownEnd;
        const int end = std::min(FNext < FShownBegin ? FShownBegin : list.Count(), FNext + FeedChunk);
        std::vector<TKVImageTask> more = KVMakeMissingImageTasks(list, FNext, end, FThumbnails);
        tasks.insert(tasks.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        visited += end - FNext;
        FNext = end;
        if (FNext == FShownBegin) FNext = FShownEnd;
    }
    if (!tasks.empty()) FThread->AddTasks(std::move(tasks));
    if (FNext >= list.Count()) {
        FFeeder.stop();
        FThread->FinishTasks();
    }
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
