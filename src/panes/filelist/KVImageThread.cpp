#include "panes/filelist/KVImageThread.h"

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kvfilelistview {

namespace {

constexpr qint64 HandOverNs = 8'000'000;
// Below the interface by this much; a new thread starts at the nice value of the one that made it.
constexpr int WorkerNice = 10;

// A picture larger than this, decoded whole, is not thumbnailed: a hostile header must not make
// the list allocate gigabytes. Qt's own allocation limit applies on top of it.
constexpr qint64 DecodeLimitBytes = qint64(512) * 1024 * 1024;

QImage FitInto(QImage Image, int Edge)
{
    if (Image.isNull()) return Image;
    if (Image.width() > Edge || Image.height() > Edge)
        Image = Image.scaled(Edge, Edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool Stopped(const std::atomic<bool> *Stop)
{
    return Stop && Stop->load();
}

// The freedesktop cache folders, the first ones big enough for Edge first.
QStringList CacheFolders(int Edge)
{
    static const std::pair<int, const char *> folders[] = {
        {128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};
    QStringList larger;
    QStringList smaller;
    for (const auto &[size, name] : folders) {
        if (size >= Edge)
            larger.append(QLatin1String(name));
        else
            smaller.prepend(QLatin1String(name));
    }
    return larger + smaller;
}

QImage FromThumbnailCache(const QString &Path, const QString &CacheRoot, int Edge)
{
    if (CacheRoot.isEmpty()) return QImage();
    struct stat st;
    if (::stat(QFile::encodeName(Path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QImage();
    const QByteArray uri = QUrl::fromLocalFile(Path).toEncoded();
    const QString file = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
                         QStringLiteral(".png");
    const QString mtime = QString::number(qint64(st.st_mtime));
    for (const QString &folder : CacheFolders(Edge)) {
        const QString candidate = CacheRoot + QLatin1Char('/') + folder + QLatin1Char('/') + file;
        if (!QFileInfo::exists(candidate)) continue;
        // Read whole: the reader's header texts split keys at their first colon.
        QImageReader reader(candidate, "png");
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > 1024 || size.height() > 1024) continue;
        const QImage image = reader.read();
        // A stale picture (the file changed since) or one made for another file is no thumbnail.
        if (image.isNull() || image.text(QStringLiteral("Thumb::URI")).toUtf8() != uri ||
            image.text(QStringLiteral("Thumb::MTime")) != mtime)
            continue;
        return FitInto(image, Edge);
    }
    return QImage();
}

} // namespace

std::vector<TKVImageTask> KVMakeImageTasks(const TKVFileList &List)
{
    return KVMakeImageTasks(List, 0, List.Count());
}

namespace {
// Every entry is wanted, or (Filtered) those Wanted says.
template <bool Filtered, typename F>
std::vector<TKVImageTask> MakeTasks(const TKVFileList &List, int Begin, int End, F &&Wanted)
{
    std::vector<TKVImageTask> tasks;
    Begin = std::clamp(Begin, 0, List.Count());
    End = std::clamp(End, Begin, List.Count());
    if (!Filtered) tasks.reserve(size_t(End - Begin));
    KVForEachEntry(List.begin() + Begin, List.begin() + End, [&tasks, &Wanted](const auto &item) {
        if (!Wanted(*item)) return;
        TKVImageTask task;
        task.Index = item->Index();
        task.FileName = item->GetFileName();
        task.Location = item->Location();
        task.ItemType = item->ItemType;
        task.Attributes = item->Attributes;
        task.Mode = item->Mode;
        task.RemoteEntry = item->RemoteEntry;
        task.DriveType = item->DriveInfo() ? int(item->DriveInfo()->DriveType) : 0;
        task.ImageIndex = item->ImageIndex;
        task.ThumbnailIndex = item->ThumbnailIndex;
        tasks.push_back(std::move(task));
    });
    return tasks;
}
} // namespace

std::vector<TKVImageTask> KVMakeImageTasks(const TKVFileList &List, int Begin, int End)
{
    return MakeTasks<false>(List, Begin, End, [](const TKVFileItem &) { return true; });
}

std::vector<TKVImageTask> KVMakeMissingImageTasks(const TKVFileList &List, int Begin, int End,
                                                  bool Thumbnails)
{
    return MakeTasks<true>(List, Begin, End, [Thumbnails](const TKVFileItem &Item) {
        return (Thumbnails ? Item.ThumbnailIndex : Item.ImageIndex) == -1;
    });
}

bool KVApplyImageResult(TKVFileList &List, quint64 Generation, const TKVImageResult &Result)
{
    if (Result.Generation != Generation || Result.Index < 0 || Result.Index >= List.Count()) return false;
    TKVFileItem *item = List.GetItems(Result.Index);
    if (Result.ImageIndex != -2) item->ImageIndex = Result.ImageIndex;
    if (Result.OverlayIndex != -2) item->OverlayIndex = Result.OverlayIndex;
    if (Result.ThumbnailIndex != -2) item->ThumbnailIndex = Result.ThumbnailIndex;
    return true;
}

bool ThumbnailCachableExtension(const QString &Ext)
{
    static const QStringList nonCachable = {
        QStringLiteral(".exe"), QStringLiteral(".lnk"), QStringLiteral(".ico"), QStringLiteral(".cur"),
        QStringLiteral(".ani"), QStringLiteral(".scr"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
        QStringLiteral(".png"), QStringLiteral(".bmp"), QStringLiteral(".gif"), QStringLiteral(".ttc"),
        QStringLiteral(".ttf"), QStringLiteral(".otf")};
    return !Ext.isEmpty() && !nonCachable.contains(Ext);
}

QString KVDefaultThumbnailCache()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/thumbnails");
}

QImage KVLoadThumbnail(const QString &Path, int Edge, const QString &CacheRoot, const std::atomic<bool> *Stop)
{
    if (Edge <= 0 || Stopped(Stop)) return QImage();
    // Pictures inside the cache itself are shown decoded, never looked up in it.
    const bool insideCache = !CacheRoot.isEmpty() && Path.startsWith(CacheRoot + QLatin1Char('/'));
    if (!insideCache) {
        QImage cached = FromThumbnailCache(Path, CacheRoot, Edge);
        if (!cached.isNull() || Stopped(Stop)) return cached;
    }
    QImageReader reader(Path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return QImage();
    const QSize full = reader.size();
    if (full.isValid()) {
        if (full.width() <= 0 || full.height() <= 0 ||
            qint64(full.width()) * qint64(full.height()) * 4 > DecodeLimitBytes)
            return QImage();
        if (full.width() > Edge || full.height() > Edge) {
            // Readers that can (JPEG) decode straight at the small size.
            QSize scaled = full.scaled(Edge, Edge, Qt::KeepAspectRatio);
            scaled = scaled.expandedTo(QSize(1, 1));
            reader.setScaledSize(scaled);
        }
    }
    if (Stopped(Stop)) return QImage();
    return FitInto(reader.read(), Edge);
}

// --- the thread ----------------------------------------------------------------------------------

TKVImageThread::TKVImageThread(pruvoShell::TKVShellImageList &Images, std::vector<TKVImageTask> Tasks,
                               quint64 Generation, bool Thumbnails, const QString &ThreadPath, int ThumbSize)
    : ThumbnailCacheRoot(KVDefaultThumbnailCache()), FImages(Images),
      FTasks(std::make_move_iterator(Tasks.begin()), std::make_move_iterator(Tasks.end())),
      FGeneration(Generation), FThreadPath(ThreadPath), FThumbSize(std::max(1, ThumbSize)),
      FThumbnails(Thumbnails), FReceiver(std::make_unique<QObject>())
{}

TKVImageThread::~TKVImageThread()
{
    Stop();
}

void TKVImageThread::Stop()
{
    RequestStop();
    wait();
}

void TKVImageThread::RequestStop()
{
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FMore.notify_all();
}

void TKVImageThread::AddTasks(std::vector<TKVImageTask> Tasks)
{
    {
        const std::lock_guard lock(FMutex);
        FTasks.insert(FTasks.end(), std::make_move_iterator(Tasks.begin()),
                      std::make_move_iterator(Tasks.end()));
    }
    FMore.notify_all();
}

size_t TKVImageThread::PendingTasks()
{
    const std::lock_guard lock(FMutex);
    return FTasks.size();
}

void TKVImageThread::FinishTasks()
{
    {
        const std::lock_guard lock(FMutex);
        FComplete = true;
    }
    FMore.notify_all();
}

QString TKVImageThread::EntryPath(const TKVImageTask &Task, bool ForIcon) const
{
    const QString &folder = !FThreadPath.isEmpty() ? FThreadPath : Task.Location;
    if (folder.isEmpty()) return Task.FileName;
    if (ForIcon && Task.FileName == QLatin1String(".."))
        return QDir::cleanPath(folder + QStringLiteral("/.."));
    return QDir::cleanPath(folder + QLatin1Char('/') + Task.FileName);
}

void TKVImageThread::FetchIcon(const TKVImageTask &Task, TKVImageResult &Result)
{
    if (Task.ItemType == fitDrive) {
        Result.ImageIndex = FImages.GetDriveIconIndex(Task.DriveType);
        Result.OverlayIndex = pruvoShell::KVOverlayNone;
        return;
    }
    // A listed local entry: what the listing knew gives its type, no second look at the disk.
    if (Task.Mode != 0 && !Task.RemoteEntry) {
        int overlay = 0;
        Result.ImageIndex = FImages.GetIconIndexOfType(Task.FileName, Task.Attributes, Task.Mode, &overlay);
        Result.OverlayIndex = overlay;
        return;
    }
    const QString path = EntryPath(Task, true);
    // Remote entries carry server paths: they are named, never looked for on this disk.
    if (Task.RemoteEntry || !Korvabine::KVIsAbsolutePath(path)) {
        const QString name = Task.FileName == QLatin1String("..") ? QStringLiteral("a") : Task.FileName;
        Result.ImageIndex = FImages.GetIconIndex(name, Task.Attributes, false);
        return;
    }
    int overlay = 0;
    Result.ImageIndex = FImages.GetIconIndex(path, Task.Attributes, true, &overlay);
    Result.OverlayIndex = overlay;
}

void TKVImageThread::FetchThumbnail(const TKVImageTask &Task, TKVImageResult &Result)
{
    const QString path = EntryPath(Task, false);
    const bool folder = Task.ItemType == fitFolder || (Task.Attributes & KVAttr::Directory);
    bool real = !Task.RemoteEntry && Task.ItemType != fitDrive && Korvabine::KVIsAbsolutePath(path);
    struct stat st;
    if (real) real = ::stat(QFile::encodeName(path).constData(), &st) == 0;

    int index = FImages.GetThumbnailIndex(path);
    if (index != -1 && real) {
        Result.ThumbnailIndex = index;
        return;
    }
    const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = pruvoShell::ExtensionDotOf(name);
    const QString ext = dot < 0 ? QString() : name.mid(dot).toString().toLower();
    const bool cachable = ThumbnailCachableExtension(ext);
    // Pictures shared by every entry of a kind: not-real entries by folder or extension, real
    // files by an extension whose files all look alike.
    const bool shared = !real || (!folder && cachable);
    const QString sharedKey = !real && folder ? KVFolderThumbKey : ext;
    if (shared) {
        index = FImages.GetThumbnailIndex(sharedKey);
        if (index != -1) {
            Result.ThumbnailIndex = index;
            return;
        }
    }
    if (FStop) return;

    QImage bitmap;
    if (real && !folder) {
        ++FExtractions;
        bitmap = KVLoadThumbnail(path, FThumbSize, ThumbnailCacheRoot, &FStop);
    }
    if (FStop) return;
    if (!bitmap.isNull()) {
        Result.ThumbnailIndex = FImages.AddThumbnail(path, bitmap);
        return;
    }
    // No picture of its own: the entry's icon, made into a thumbnail on the GUI thread.
    if (Task.ImageIndex == -1) FetchIcon(Task, Result);
    const int icon = Result.ImageIndex >= 0 ? Result.ImageIndex : Task.ImageIndex;
    if (icon < 0) return;
    const int overlay = Result.OverlayIndex > 0 ? Result.OverlayIndex : 0;
    const QString key = shared ? sharedKey : path;
    Result.ThumbnailIndex = FImages.AddIconThumbnail(key, icon, overlay, FThumbSize);
}

void TKVImageThread::Deliver(const TKVImageResult &Result)
{
    FMade.push_back(Result);
    PostBatch(false);
}

void TKVImageThread::PostBatch(bool Now)
{
    if (FMade.empty()) return;
    if (!Now && FSincePost.isValid() && FSincePost.elapsed() < 16) return;
    std::vector<TKVImageResult> made;
    made.swap(FMade);
    FSincePost.start();
    {
        const std::lock_guard lock(FBatchLock);
        FBatch.push_back(std::move(made));
        if (FBatchPosted) return; // the hand-over under way takes it along
        FBatchPosted = true;
    }
    QMetaObject::invokeMethod(
        FReceiver.get(), [this] { DrainBatch(); }, Qt::QueuedConnection);
}

void TKVImageThread::DrainBatch()
{
    if (FDrainList == FDraining.size()) {
        FDraining.clear();
        FDrainList = 0;
        FDrainAt = 0;
        const std::lock_guard lock(FBatchLock);
        FDraining.swap(FBatch);
    }
    // Half a frame at most, by the clock, whatever one result costs the owner; the rest, and
    // what came meanwhile, a frame after this call began.
    QElapsedTimer spent;
    spent.start();
    bool first = true;
    while (FDrainList < FDraining.size() && !FStop && (first || spent.nsecsElapsed() < HandOverNs)) {
        std::vector<TKVImageResult> &results = FDraining[FDrainList];
        if (FDrainAt < results.size()) {
            first = false;
            ++FDelivered;
            if (OnResult) OnResult(results[FDrainAt]);
            ++FDrainAt;
        }
        if (FDrainAt == results.size()) {
            // Freed as it is used up, so a large walk never holds all its results at once.
            results = {};
            ++FDrainList;
            FDrainAt = 0;
        }
    }
    if (FStop) return;
    bool consumed;
    {
        const std::lock_guard lock(FBatchLock);
        consumed = FDrainList == FDraining.size() && FBatch.empty();
        if (consumed) FBatchPosted = false;
    }
    if (!consumed) {
        QTimer::singleShot(std::max<qint64>(0, 16 - spent.elapsed()), FReceiver.get(),
                           [this] { DrainBatch(); });
        return;
    }
    if (FEndPending) {
        FEndPending = false;
        if (OnDone) OnDone(this);
    }
}

void TKVImageThread::NotifyDone()
{
    if (FStop) return;
    {
        // The end is told after the last result: by the hand-over when one is under way.
        const std::lock_guard lock(FBatchLock);
        if (FBatchPosted) {
            FEndPending = true;
            return;
        }
    }
    if (OnDone) OnDone(this);
}

void TKVImageThread::DropWork()
{
    // A walk stopped early may still hold copies of most of a large list: they are freed here,
    // not by the owner, whose thread is the interface's.
    std::deque<TKVImageTask> tasks;
    const std::lock_guard lock(FMutex);
    tasks.swap(FTasks);
}

void TKVImageThread::run()
{
    // Decoding pictures must not take the processor from the interface: on a busy machine the
    // two share one, and the interface is what the user waits for. (A thread priority of Qt's
    // does nothing for ordinary threads on Linux; a thread's nice value does.) Counted from the
    // interface's own value: a program started under nice must not get a worker above it.
    errno = 0;
    const int inherited = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    if (errno == 0) ::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(inherited + WorkerNice, 19));
    for (;;) {
        TKVImageTask task;
        {
            std::unique_lock lock(FMutex);
            if (!FStop && FTasks.empty() && !FComplete) {
                // Nothing to do until more tasks come: what is made goes now.
                lock.unlock();
                PostBatch(true);
                lock.lock();
            }
            FMore.wait(lock, [&] { return FStop || !FTasks.empty() || FComplete; });
            if (FStop) break;
            if (FTasks.empty()) break;
            task = std::move(FTasks.front());
            FTasks.pop_front();
        }
        TKVImageResult result;
        result.Generation = FGeneration;
        result.Index = task.Index;
        if (FThumbnails) {
            if (task.ThumbnailIndex != -1) continue;
            FetchThumbnail(task, result);
        } else {
            if (task.ImageIndex != -1) continue;
            FetchIcon(task, result);
        }
        if (FStop) break;
        if (result.ImageIndex >= 0 || result.ThumbnailIndex >= 0) Deliver(result);
    }
    if (FStop) {
        DropWork();
        return;
    }
    // The last batch goes ahead of the end (one on its way already takes it along).
    PostBatch(true);
    QMetaObject::invokeMethod(
        FReceiver.get(), [this] { NotifyDone(); }, Qt::QueuedConnection);
}

} // namespace Kvfilelistview
