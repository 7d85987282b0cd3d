#pragma once
// The icon and thumbnail thread of one file list. It walks a copy of the list (so a refill may
// free the entries while it runs), asks the icon registry for icon indexes and fills its
// thumbnail cache, and hands each result to the GUI thread tagged with the list generation it
// was made for. Its owner stops it, which waits for it, before it starts another; after Stop
// returns nothing more is delivered.

#include "panes/filelist/KVFileList.h"
#include "shell/KVSysImageList.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Kvfilelistview {

// What the thread needs of one entry, copied on the GUI thread when the thread is made.
struct TKVImageTask
{
    int Index = -1;
    QString FileName;
    QString Location;
    TKVFileItemType ItemType = fitFile;
    quint32 Attributes = 0;
    quint32 Mode = 0; // st_mode of a local entry as listed; 0 when not known
    bool RemoteEntry = false;
    int DriveType = 0; // of a drive entry: its icon shows the kind of drive
    qint32 ImageIndex = -1;
    qint32 ThumbnailIndex = -1;
};

// One entry's new pictures; -2 leaves an index as it is.
struct TKVImageResult
{
    quint64 Generation = 0;
    int Index = -1;
    int ImageIndex = -2;
    int OverlayIndex = -2;
    int ThumbnailIndex = -2;
};

// Copies of what the thread reads of each entry of List, or of entries [Begin, End).
std::vector<TKVImageTask> KVMakeImageTasks(const TKVFileList &List);
std::vector<TKVImageTask> KVMakeImageTasks(const TKVFileList &List, int Begin, int End);
// The same for the entries of [Begin, End) still without the picture a walk of the style makes
// (an icon, or with Thumbnails a thumbnail): the walk passes over the others.
std::vector<TKVImageTask> KVMakeMissingImageTasks(const TKVFileList &List, int Begin, int End,
                                                  bool Thumbnails);
// The owner's side of the hand-over: applies Result to List when it was made for the current
// Generation and its entry still exists; false, with nothing changed, otherwise.
bool KVApplyImageResult(TKVFileList &List, quint64 Generation, const TKVImageResult &Result);

// Cache keys of pictures that are not a real file's own.
inline const QString KVFolderThumbKey = QStringLiteral("<:FOLDER:>");

// False for the extensions whose pictures differ from file to file (and for no extension,
// where the content decides the type); Ext is lower case with its dot.
bool ThumbnailCachableExtension(const QString &Ext);

// Reads a thumbnail for a local file: from the freedesktop thumbnail cache under CacheRoot when
// it holds a valid one, else decoded in process with Qt's image readers at a scaled size, both
// fitted into Edge x Edge with their aspect kept. Null when the file is no picture or too large.
// Stop, when set, is polled between the steps.
QImage KVLoadThumbnail(const QString &Path, int Edge, const QString &CacheRoot,
                       const std::atomic<bool> *Stop = nullptr);
// The freedesktop cache root: $XDG_CACHE_HOME/thumbnails.
QString KVDefaultThumbnailCache();

class TKVImageThread : public QThread
{
    Q_OBJECT
public:
    TKVImageThread(pruvoShell::TKVShellImageList &Images, std::vector<TKVImageTask> Tasks, quint64 Generation,
                   bool Thumbnails, const QString &ThreadPath, int ThumbSize);
    ~TKVImageThread() override; // stops and waits

    // GUI thread: one entry gained a picture. Results come in batches, one call of the event
    // loop for each, at most one a frame.
    std::function<void(const TKVImageResult &Result)> OnResult;
    // GUI thread: the walk ended by itself (not after Stop).
    std::function<void(TKVImageThread *Sender)> OnDone;

    QString ThumbnailCacheRoot;

    quint64 Generation() const { return FGeneration; }
    // Read for every entry, so a switch away from thumbnails turns the walk to icons.
    void SetThumbnailStyle(bool Value) { FThumbnails = Value; }
    // Asks the thread to stop and waits for it. Results not yet delivered are dropped.
    void Stop();
    // The same without the wait: nothing is delivered from here on.
    void RequestStop();
    // Before the start: the walk waits for AddTasks until FinishTasks instead of ending with the
    // entries it was made with. Any thread may add.
    void ExpectMoreTasks() { FComplete = false; }
    void AddTasks(std::vector<TKVImageTask> Tasks);
    // Any thread: the tasks added and not yet taken up.
    size_t PendingTasks();
    void FinishTasks();
    bool StopRequested() const { return FStop; }

    // Counters for the owner's statistics and the tests.
    int Extractions() const { return FExtractions; }
    int Delivered() const { return FDelivered; }

protected:
    void run() override;

private:
    QString EntryPath(const TKVImageTask &Task, bool ForIcon) const;
    void FetchIcon(const TKVImageTask &Task, TKVImageResult &Result);
    void FetchThumbnail(const TKVImageTask &Task, TKVImageResult &Result);
    void Deliver(const TKVImageResult &Result);
    // Sends the batch on unless one is on its way, or (without Now) one went less than a frame ago.
    void PostBatch(bool Now);
    // GUI thread: hands results on, or tells the end once every result is handed on.
    void DrainBatch();
    void NotifyDone();
    // Worker thread, once stopped: lets go of the tasks left.
    void DropWork();

    pruvoShell::TKVShellImageList &FImages;
    // Added to in slices while the walk goes on: a deque never moves what it holds to grow, and
    // what is taken leaves it.
    std::deque<TKVImageTask> FTasks; // guarded by FMutex
    bool FComplete = true;           // guarded by FMutex
    std::mutex FMutex;
    std::condition_variable FMore;
    const quint64 FGeneration;
    const QString FThreadPath;
    const int FThumbSize;
    std::atomic<bool> FThumbnails;
    std::atomic<bool> FStop{false};
    std::atomic<int> FExtractions{0};
    int FDelivered = 0; // GUI thread
    // Results gather in a list of the worker's own and go over whole, so the lock the GUI thread
    // takes is never held while a long list grows.
    std::vector<TKVImageResult> FMade; // worker thread
    std::mutex FBatchLock;
    std::vector<std::vector<TKVImageResult>> FBatch;    // guarded by FBatchLock
    bool FBatchPosted = false;                          // guarded by FBatchLock
    QElapsedTimer FSincePost;                           // worker thread
    std::vector<std::vector<TKVImageResult>> FDraining; // GUI thread: the lists being handed on
    size_t FDrainList = 0;
    size_t FDrainAt = 0;
    bool FEndPending = false; // GUI thread: the walk ended while results were still being handed on
    // Lives on the GUI thread; destroying it drops results still queued for it.
    std::unique_ptr<QObject> FReceiver;
};

} // namespace Kvfilelistview
