#include "panes/sources/FileSystemEnumerator.h"

#include "panes/filelist/KVFileList.h"
#include "panes/sources/ListAdapter.h"
#include "panes/sources/NameMask.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Kvfilelistview;

namespace {

struct TDirCloser
{
    void operator()(DIR *Dir) const { ::closedir(Dir); }
};

// A name as the folder holds it, in a TNameBytes; decoded only when the list takes it.
struct TFoundEntry
{
    const char *Name;
    quint32 Length;
    quint32 Mode;
    quint64 Size;
    TKVFileTime Time;
    quint32 Attributes;
};

// Memory straight from the system and straight back to it: what a large folder's read keeps only
// for a while goes before the list is sorted, where the heap would keep its pages.
template <typename T> struct TMappedAllocator
{
    using value_type = T;
    TMappedAllocator() = default;
    template <typename U> TMappedAllocator(const TMappedAllocator<U> &) {}
    T *allocate(size_t Count)
    {
        void *map = ::mmap(nullptr, std::max<size_t>(1, Count * sizeof(T)), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T *>(map);
    }
    void deallocate(T *Memory, size_t Count) { ::munmap(Memory, std::max<size_t>(1, Count * sizeof(T))); }
    template <typename U> bool operator==(const TMappedAllocator<U> &) const { return true; }
};
template <typename T> using TMappedVector = std::vector<T, TMappedAllocator<T>>;

// A name read ahead of its lookup: the inode number the folder gives it, where its bytes begin
// among the names read ahead, its length and its mask (as TPicked).
struct TAhead
{
    quint64 Inode;
    quint32 Name;
    quint16 Length;
    qint16 Mask;
};

// Orders names read ahead by inode number, counting out eleven bits at a time of how far each
// lies above the lowest (the numbers of one folder mostly span a small range).
void KVOrderByInode(TMappedVector<TAhead> &Names)
{
    if (Names.size() < 2) return;
    const auto [low, high] = std::minmax_element(
        Names.begin(), Names.end(), [](const TAhead &A, const TAhead &B) { return A.Inode < B.Inode; });
    const quint64 first = low->Inode, span = high->Inode - first;
    constexpr int bits = 11;
    TMappedVector<TAhead> other(Names.size());
    for (int shift = 0; shift < 64 && (span >> shift) != 0; shift += bits) {
        std::array<size_t, (size_t(1) << bits) + 1> starts{};
        const auto digit = [&](const TAhead &A) {
            return size_t((A.Inode - first) >> shift) & ((1u << bits) - 1);
        };
        for (const TAhead &a : Names)
            ++starts[digit(a) + 1];
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += starts[i - 1];
        for (const TAhead &a : Names)
            other[starts[digit(a)]++] = a;
        Names.swap(other);
    }
}

// The bytes of names read, in chunks that never move, so entries point into them.
struct TNameBytes
{
    std::vector<std::unique_ptr<char[]>> Chunks;
    char *Next = nullptr;
    char *End = nullptr;

    const char *Keep(const char *Name, size_t Length)
    {
        if (size_t(End - Next) < Length) {
            const size_t size = std::max<size_t>(Length, 64 * 1024);
            Chunks.emplace_back(new char[size]);
            Next = Chunks.back().get();
            End = Next + size;
        }
        char *at = Next;
        std::memcpy(at, Name, Length);
        Next += Length;
        return at;
    }
    // Moves From's chunks here; From starts a chunk of its own for what it keeps next.
    void Take(TNameBytes &From)
    {
        Chunks.insert(Chunks.end(), std::make_move_iterator(From.Chunks.begin()),
                      std::make_move_iterator(From.Chunks.end()));
        From.Chunks.clear();
        From.Next = From.End = nullptr;
    }
    void Clear()
    {
        Chunks.clear();
        Next = End = nullptr;
    }
};

TKVFileTime WriteTimeOf(const struct stat &St)
{
    return KVFileTime::FromUnix(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
}

// Folds ".", ".." and repeated separators of an absolute path by name; ".." at the top stays there.
QString NormalizeAbsolute(const QString &Path)
{
    QStringList parts;
    for (const QString &part : Path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts << part;
    }
    return u'/' + parts.join(u'/');
}

bool IsDotOrDotDot(const char *Name)
{
    return Name[0] == '.' && (Name[1] == '\0' || (Name[1] == '.' && Name[2] == '\0'));
}

} // namespace

TKVFileSystemEnumerator::TKVFileSystemEnumerator()
{
    Kind = skDisk;
    Filter = QStringLiteral("*.*");
    IncludeHidden = false;
}

bool TKVFileSystemEnumerator::SetPath(const QString &NewPath)
{
    QString target;
    if (NewPath == QLatin1String("\\"))
        target = Path.isEmpty() ? QString() : pruvoShell::RootPath(Path);
    else if (NewPath.startsWith(u'/'))
        target = NewPath;
    else if (!NewPath.isEmpty() && !Path.isEmpty())
        target = Path + u'/' + NewPath;
    if (target.isEmpty()) {
        // Nothing to resolve a relative move against: the process's folder is never used.
        LastError = KVError::PathNotFound;
        return false;
    }
    // Moves are resolved by name, as a user reads the path: ".." leaves a linked folder the way
    // it was entered.
    target = NormalizeAbsolute(target);
    const QByteArray encoded = KVEncodeName(target);
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0) {
        LastError = KVErrnoToError(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        LastError = KVError::PathNotFound;
        return false;
    }
    // Entering a folder needs search permission, as changing into it would.
    if (::access(encoded.constData(), X_OK) != 0) {
        LastError = KVErrnoToError(errno);
        return false;
    }
    Path = target;
    LastError = KVError::Success;
    return true;
}

bool TKVFileSystemEnumerator::IsRoot() const
{
    return Path == QLatin1String("/");
}

bool TKVFileSystemEnumerator::SetToParent()
{
    return SetPath(QStringLiteral(".."));
}

bool TKVFileSystemEnumerator::SetToRoot()
{
    return SetPath(QStringLiteral("\\"));
}

namespace {

// What one read of a folder found: its folders, its files by the first mask they match (each
// file is listed once, in mask order), and the folder above it.
struct TFolderContents
{
    std::vector<TFoundEntry> Folders;
    std::vector<std::vector<TFoundEntry>> Files;
    TNameBytes Names;
    bool ParentSeen = false;
    TKVFileTime ParentTime = 0;
    quint32 ParentMode = 0;

    bool Empty() const
    {
        return Folders.empty() &&
               std::all_of(Files.begin(), Files.end(), [](const auto &b) { return b.empty(); });
    }
    size_t Count() const
    {
        size_t count = Folders.size();
        for (const auto &bucket : Files)
            count += bucket.size();
        return count;
    }
    // Moves From's entries to the end of these.
    void Take(TFolderContents &From)
    {
        const auto append = [](std::vector<TFoundEntry> &To, std::vector<TFoundEntry> &Entries) {
            if (To.empty())
                To.swap(Entries);
            else
                To.insert(To.end(), std::make_move_iterator(Entries.begin()),
                          std::make_move_iterator(Entries.end()));
            Entries.clear();
        };
        append(Folders, From.Folders);
        Files.resize(std::max(Files.size(), From.Files.size()));
        for (size_t i = 0; i < From.Files.size(); ++i)
            append(Files[i], From.Files[i]);
        Names.Take(From.Names);
    }
    // Drops the entries read, keeping their buffers (and what is known of the parent).
    void ClearEntries()
    {
        Folders.clear();
        for (auto &bucket : Files)
            bucket.clear();
        Names.Clear();
    }
};

// One folder being read: opened once, read in as many calls (and on whichever thread) as it takes.
class TFolderReader
{
public:
    TFolderReader(const QString &Filter, bool IncludeHidden, bool Root)
        : FMasks(Filter), FIncludeHidden(IncludeHidden), FRoot(Root)
    {}
    int MaskCount() const { return FMasks.Count(); }

    // The error of a folder that cannot be opened, else success.
    quint32 Open(const QString &Path)
    {
        FFd = ::open(KVEncodeName(Path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        FDir.reset(FFd >= 0 ? ::fdopendir(FFd) : nullptr);
        if (FDir) return KVError::Success;
        const quint32 error = KVErrnoToError(errno);
        if (FFd >= 0) ::close(FFd);
        return error;
    }

    // About how many entries the folder holds, from its size (ext4 and tmpfs take 20 to 40
    // bytes an entry), erring high: room made for them and never used is never touched.
    size_t EntryGuess() const
    {
        struct stat st;
        if (::fstat(FFd, &st) != 0 || st.st_size <= 0) return 0;
        return std::min<size_t>(size_t(st.st_size) / 16, size_t(1) << 24);
    }

    // From here on, where the folder is large and on a local disk, Read reads the names of the
    // rest of it before it looks at any of them, and then looks them up in the order of their
    // inode numbers: the system's records of a large folder's entries mostly lie in that order,
    // and visiting them so costs it far less than the order the folder lists them in. Only for
    // a read that may take as long as the folder's names do (not one that must pause in time).
    void OrderByInode()
    {
        if (FAheadRead || FMasks.Count() > 0x7FFF || EntryGuess() < InodeOrderFrom) return;
        struct statfs fs;
        if (::fstatfs(FFd, &fs) != 0) return;
        // Network and user-space file systems answer each lookup at a cost of their own, and
        // their names may come slowly: they are looked at as they come.
        constexpr long remote[] = {NFS_SUPER_MAGIC,
                                   SMB_SUPER_MAGIC,
                                   long(0xFF534D42) /* cifs */,
                                   long(0xFE534D42) /* smb2 */,
                                   FUSE_SUPER_MAGIC,
                                   V9FS_MAGIC,
                                   CEPH_SUPER_MAGIC,
                                   AFS_SUPER_MAGIC,
                                   CODA_SUPER_MAGIC};
        FInodeOrder = std::find(std::begin(remote), std::end(remote), long(fs.f_type)) == std::end(remote);
    }

    // Reads entries into Found until the folder ends (true) or More() asks for a pause (false),
    // asked before each entry. Error tells of a read that broke off; what was read before it is
    // kept. Entries are read a batch at a time and then looked at; with Parallel, a large
    // batch's lookups are shared among the list's worker threads (the caller waits for them).
    // Stop (optional) ends a read of the names ahead early: false, with none of them looked at.
    template <typename F>
    bool Read(TFolderContents &Found, F &&More, bool Parallel = false,
              const std::atomic<bool> *Stop = nullptr)
    {
        Found.Files.resize(size_t(FMasks.Count()));
        if (FInodeOrder && !FAheadRead && !ReadAhead(Found, Stop)) return false;
        for (;;) {
            FBatch.clear();
            bool ended = false;
            bool paused = false;
            while (FBatch.size() < BatchEntries) {
                if (!More()) {
                    paused = true;
                    break;
                }
                // Once every name read ahead is taken, the folder goes on where that read
                // stopped: at its end, mostly.
                if (FAheadRead && TakeAhead(Found)) continue;
                errno = 0;
                const dirent *e = ::readdir(FDir.get());
                if (!e) {
                    if (errno != 0) Error = KVErrnoToError(errno);
                    ended = true;
                    break;
                }
                Pick(e, Found);
            }
            StatBatch(Parallel);
            for (const TPicked &p : FBatch)
                Place(p, Found);
            if (ended) return true;
            if (paused) return false;
        }
    }

    quint32 Error = KVError::Success;

private:
    // An entry read and not yet looked at; its name (ended by a zero) is kept in the contents.
    struct TPicked
    {
        const char *Name = nullptr;
        quint32 Length = 0;
        qint32 Mask = -1;
        bool Found = false;
        bool LinkToFolder = false;
        struct stat St;
    };
    static constexpr size_t BatchEntries = 1024;

    // Whether an entry read is listed: not "." nor ".." (whose time goes to Found), a hidden one
    // only when asked, a file only when a mask takes it (Mask: the first; -1 where the entry
    // may be a folder and its lookup decides).
    bool Wanted(const dirent *E, TFolderContents &Found, size_t &Length, int &Mask)
    {
        const char *n = E->d_name;
        if (IsDotOrDotDot(n)) {
            struct stat st;
            if (n[1] == '.' && !FRoot && ::fstatat(FFd, "..", &st, 0) == 0) {
                Found.ParentSeen = true;
                Found.ParentTime = WriteTimeOf(st);
                Found.ParentMode = quint32(st.st_mode);
            }
            return false;
        }
        // Hidden means a leading dot: skip before paying for the stat.
        if (n[0] == '.' && !FIncludeHidden) return false;
        const bool maybeFolder = E->d_type == DT_DIR || E->d_type == DT_LNK || E->d_type == DT_UNKNOWN;
        Length = std::strlen(n);
        Mask = -1;
        if (!maybeFolder) {
            Mask = MaskOf(n, Length);
            if (Mask < 0) return false;
        }
        return true;
    }

    void Pick(const dirent *E, TFolderContents &Found)
    {
        size_t length = 0;
        int mask = -1;
        if (!Wanted(E, Found, length, mask)) return;
        TPicked &p = FBatch.emplace_back();
        p.Name = Found.Names.Keep(E->d_name, length + 1);
        p.Length = quint32(length);
        p.Mask = mask;
    }

    // Reads the names of the rest of the folder and orders them by inode number. False when
    // Stop came first: what was read stays, and the next call reads on.
    bool ReadAhead(TFolderContents &Found, const std::atomic<bool> *Stop)
    {
        for (unsigned n = 1;; ++n) {
            if (Stop && n % 256 == 0 && Stop->load()) return false;
            // Offsets stay within 32 bits (a name takes at most 256 bytes): past them, the rest
            // is looked at as it is read.
            if (FAheadNames.size() >= 0xFFFFFFFFu - 256 || FAhead.size() >= 0x7FFFFFFFu) break;
            errno = 0;
            const dirent *e = ::readdir(FDir.get());
            if (!e) {
                if (errno != 0) Error = KVErrnoToError(errno);
                break;
            }
            size_t length = 0;
            int mask = -1;
            if (!Wanted(e, Found, length, mask)) continue;
            FAhead.push_back({quint64(e->d_ino), quint32(FAheadNames.size()), quint16(length), qint16(mask)});
            FAheadNames.insert(FAheadNames.end(), e->d_name, e->d_name + length + 1);
        }
        KVOrderByInode(FAhead);
        FInodeOrder = false;
        FAheadRead = true;
        return true;
    }

    // Picks the next name read ahead; false once none is left (their room goes then).
    bool TakeAhead(TFolderContents &Found)
    {
        if (FAheadNext == FAhead.size()) {
            TMappedVector<TAhead>().swap(FAhead);
            TMappedVector<char>().swap(FAheadNames);
            FAheadNext = 0;
            FAheadRead = false;
            return false;
        }
        const TAhead &a = FAhead[FAheadNext++];
        TPicked &p = FBatch.emplace_back();
        p.Name = Found.Names.Keep(FAheadNames.data() + a.Name, a.Length + 1u);
        p.Length = a.Length;
        p.Mask = a.Mask;
        return true;
    }

    // One lstat per entry, and for a link a stat of what it points to.
    void StatBatch(bool Parallel)
    {
        const int count = int(FBatch.size());
        const auto statRange = [this](int From, int To) {
            for (int i = From; i < To; ++i) {
                TPicked &p = FBatch[size_t(i)];
                // An entry gone since the folder was read is left out.
                p.Found = ::fstatat(FFd, p.Name, &p.St, AT_SYMLINK_NOFOLLOW) == 0;
                if (p.Found && S_ISLNK(p.St.st_mode)) {
                    struct stat target;
                    p.LinkToFolder = ::fstatat(FFd, p.Name, &target, 0) == 0 && S_ISDIR(target.st_mode);
                }
            }
        };
        // Each lookup waits on the kernel; a few threads at once finish a large folder sooner.
        const int workers =
            Parallel ? std::clamp(count / 256, 1, std::min(4, QThread::idealThreadCount())) : 1;
        if (workers <= 1) {
            statRange(0, count);
            return;
        }
        KVRunParallel(workers, [&](int W) { statRange(count * W / workers, count * (W + 1) / workers); });
    }

    void Place(const TPicked &P, TFolderContents &Found)
    {
        if (!P.Found) return;
        const struct stat &st = P.St;
        // Names are kept as bytes here: the hidden mark is the leading dot ("." and ".." are gone).
        quint32 attributes = KVAttributesFromStat(st, QString());
        if (P.Name[0] == '.') attributes |= KVAttr::Hidden;
        // A link to a folder is entered like one, and still shows that it is a link.
        if (P.LinkToFolder) attributes |= KVAttr::Directory;
        if (attributes & KVAttr::Directory) {
            Found.Folders.push_back({P.Name, P.Length, quint32(st.st_mode), 0, WriteTimeOf(st), attributes});
            return;
        }
        const int mask = P.Mask >= 0 ? P.Mask : MaskOf(P.Name, P.Length);
        if (mask >= 0)
            Found.Files[size_t(mask)].push_back(
                {P.Name, P.Length, quint32(st.st_mode), quint64(st.st_size), WriteTimeOf(st), attributes});
    }

    // The first mask the name matches; "*.*" (the usual filter) without decoding the name.
    int MaskOf(const char *Name, size_t Length) const
    {
        if (FAllFirst) return 0;
        return FMasks.IndexOf(KVDecodeName(Name, qsizetype(Length)));
    }

    // Below about this many entries a folder's records are near one another anyway.
    static constexpr size_t InodeOrderFrom = 4096;

    TKVMaskList FMasks;
    bool FAllFirst = FMasks.FirstMatchesAll();
    std::vector<TPicked> FBatch;
    // The names read ahead (OrderByInode): to be read at the next Read; read, in inode order, with
    // the next to be looked at.
    bool FInodeOrder = false;
    bool FAheadRead = false;
    TMappedVector<TAhead> FAhead;
    size_t FAheadNext = 0;
    TMappedVector<char> FAheadNames;
    bool FIncludeHidden;
    bool FRoot;
    int FFd = -1;
    std::unique_ptr<DIR, TDirCloser> FDir;
};

// Type names by extension only (no file is opened), once per extension and read.
struct TTypeNames
{
    QMimeDatabase Mime;
    QString Folder = Mime.mimeTypeForName(QStringLiteral("inode/directory")).comment();
    QHash<QString, QString> ByExt; // lower-case extensions

    const QString &Of(const QString &Ext)
    {
        auto type = ByExt.constFind(Ext);
        if (type == ByExt.constEnd()) {
            const QString probe = Ext.isEmpty() ? QStringLiteral("x") : QStringLiteral("x.") + Ext;
            type = ByExt.insert(Ext, Mime.mimeTypeForFile(probe, QMimeDatabase::MatchExtension).comment());
        }
        return *type;
    }
};

// Lists the folders, then the files bucket by bucket, each with its type name. True when it
// listed a file.
bool AddFound(TKVFileList *List, TFolderContents &Found, TTypeNames &Types)
{
    // Entries are looked up by their extension as it stands, without making a text per entry;
    // the views point into the entries added here, which outlive this call. Names are decoded
    // once, into the list's own storage. Entries share the list's type names by number.
    TKVByExt<quint16> byExt;
    const size_t count = Found.Count();
    // A folder that comes in pieces grows the list by half at a time, not by a piece, and only
    // once the piece does not fit: the room made is all present.
    if (List->Count() + int(count) > List->Capacity())
        List->Reserve(List->Count() + std::max(int(count), List->Count() / 2));
    const quint16 folderType = Found.Folders.empty() ? 0 : List->TypeNumber(Types.Folder);
    for (const TFoundEntry &f : Found.Folders) {
        if (TKVFileItem *item =
                List->AddEncoded(f.Name, f.Length, 0, f.Time, f.Attributes | KVAttr::Directory)) {
            item->ItemType = fitFolder;
            item->Mode = f.Mode;
            item->SetFileTypeNumber(folderType);
        }
    }
    const auto typeOf = [&](QStringView Ext) { return List->TypeNumber(Types.Of(Ext.toString().toLower())); };
    bool files = false;
    for (auto &bucket : Found.Files) {
        for (const TFoundEntry &f : bucket) {
            TKVFileItem *item = List->AddEncoded(f.Name, f.Length, f.Size, f.Time, f.Attributes);
            if (!item) continue;
            item->ItemType = fitFile;
            item->Mode = f.Mode;
            item->SetFileTypeNumber(byExt.Get(item->ExtView(), typeOf));
            files = true;
        }
    }
    return files;
}

// Entries a read-on thread reads between two hand-overs, and how many GetList reads at least
// before it may hand the rest over.
constexpr int ChunkEntries = 2048;
// Entries the first read passes on to the list at a time.
constexpr int PieceEntries = 2048;
constexpr int ReadAheadEntries = 4096;
// A pane not yet drawn shows a screenful at most when it first appears: it gets its folder back
// after this many.
constexpr int UndrawnEntries = 1024;
constexpr qint64 FrameMs = 16;
// How often a read going on looks for entries and for a step sorted in; a look finding nothing
// costs next to nothing.
constexpr int PollMs = 4;

} // namespace

// A read that goes on after GetList: a thread reads, the interface thread takes what it read in
// steps.
struct TKVFileSystemEnumerator::TReadOn
{
    std::unique_ptr<TFolderReader> Reader;
    TKVFileList *List = nullptr;
    TTypeNames Types;
    std::mutex Lock;
    TFolderContents Pending;       // guarded by Lock
    size_t PendingCount = 0;       // guarded by Lock
    bool Ended = false;            // guarded by Lock
    bool Parked = false;           // guarded by Lock: the thread waits for a step to take its entries
    std::condition_variable Taken; // the step took what was pending
    std::atomic<bool> Stop{false};
    std::thread Thread;
    QTimer Timer;
    QElapsedTimer Clock;
    qint64 NextStepAt = 0;
    bool Sorting = false;     // a step is being sorted in on its own thread
    bool SortingLast = false; // the read's last
    bool Done = false;
    bool Started = false; // the thread

    ~TReadOn() { Join(); }
    void Start()
    {
        Started = true;
        Thread = std::thread([this] { Run(); });
    }
    void Join()
    {
        {
            const std::lock_guard lock(Lock);
            Stop = true;
        }
        Taken.notify_all();
        if (Thread.joinable()) Thread.join();
    }
    void Run()
    {
        TFolderContents chunk;
        Reader->OrderByInode();
        for (;;) {
            while (HoldReadOn && !Stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int n = 0;
            const bool ended = Reader->Read(
                chunk, [&] { return !Stop && n++ < ChunkEntries; }, false, &Stop);
            const size_t read = chunk.Count();
            std::unique_lock lock(Lock);
            Pending.Take(chunk);
            PendingCount += read;
            if (ended) Ended = true;
            if (ended || Stop) return;
            const size_t most = StepEntries;
            Parked = true;
            Taken.wait(lock, [&] { return Stop || PendingCount < most; });
            Parked = false;
            if (Stop) return;
        }
    }
};

TKVFileSystemEnumerator::~TKVFileSystemEnumerator()
{
    CancelReading();
}

bool TKVFileSystemEnumerator::Reading() const
{
    return FReadOn && !FReadOn->Done;
}

bool TKVFileSystemEnumerator::ReadOnParked(std::size_t *Waiting) const
{
    if (Waiting) *Waiting = 0;
    if (!FReadOn) return true;
    const std::lock_guard lock(FReadOn->Lock);
    if (Waiting) *Waiting = FReadOn->PendingCount;
    return !FReadOn->Started || FReadOn->Ended || FReadOn->Parked;
}

void TKVFileSystemEnumerator::CancelReading()
{
    if (!FReadOn) return;
    FReadOn->Timer.stop();
    FReadOn->Join();
    // Inside a step the step's timer is still being called: it goes at the next read.
    if (FInStep)
        FRetired = std::move(FReadOn);
    else
        FReadOn.reset();
}

void TKVFileSystemEnumerator::StopReading()
{
    if (!Reading()) return;
    FReadOn->Join();
    FReadOn->Ended = true; // what was read is the list
    FReadOn->NextStepAt = 0;
    TakeStep(true);
}

void TKVFileSystemEnumerator::TakeStep(bool Now)
{
    TReadOn &r = *FReadOn;
    if (r.Done || r.Clock.elapsed() < r.NextStepAt) return;
    if (!Now && OnMayGrow && !OnMayGrow()) return;
    if (!r.Started && !Now) {
        r.Start();
        return;
    }
    TKVFileList *list = r.List;
    // A step is put in place once its thread has sorted it in (or an edit stopped that).
    if (r.Sorting && (Now || !list->GrowthPending() || list->GrowthReady())) {
        r.Sorting = false;
        PutStep(r.SortingLast, [list] { list->FinishGrowth(); });
        if (r.Done || FReadOn.get() != &r) return;
        // What was made meanwhile goes to its thread at once: the step's turn is taken already.
        if (!Now) {
            if (list->HeldBackCount() > 0) {
                list->SetKeepSortKeys(true);
                r.Sorting = list->StartGrowth();
                if (!r.Sorting) PutStep(false, [list] { TKVFileListUpdate update(list); });
            }
            return;
        }
    }
    // The next step is as large as the control's share of one may be: the thread reading on
    // waits meanwhile.
    if (r.SortingLast || (r.Sorting && list->HeldBackCount() >= StepEntries)) return;
    TFolderContents step;
    bool ended;
    {
        const std::lock_guard lock(r.Lock);
        if (r.Sorting && !Now && list->HeldBackCount() > 0 &&
            list->HeldBackCount() + r.PendingCount > StepEntries)
            return;
        step.Take(r.Pending);
        r.PendingCount = 0;
        ended = r.Ended;
    }
    r.Taken.notify_all();
    if (!ended && step.Empty() && (r.Sorting || list->HeldBackCount() == 0)) return;
    if (ended) {
        r.Join();
        LastError = r.Reader->Error;
    }
    // The step's entries are sorted in on a thread of their own while the list keeps its order:
    // a step costs this thread a pass over the list's pointers, not a sort or merge of them.
    // Entries read meanwhile are made here and held back for the next.
    const qint64 start = r.Clock.elapsed();
    list->HoldBackAdded(true);
    AddFound(list, step, r.Types);
    list->HoldBackAdded(false);
    r.NextStepAt = r.Clock.elapsed() + 3 * (r.Clock.elapsed() - start);
    if (r.Sorting && !Now) return; // they join the next step

    list->SetKeepSortKeys(!ended);
    if (!Now && list->StartGrowth()) {
        r.Sorting = true;
        r.SortingLast = ended;
        return;
    }
    // Listed at the end: merged in here, as one sort would order them.
    list->ListHeldBack();
    PutStep(ended, [list] {
        TKVFileListUpdate update(list);
        if (list->AppendedFrom() == 0) list->SetAppendedFrom(list->Count());
    });
}

template <typename F> void TKVFileSystemEnumerator::PutStep(bool Last, F &&Update)
{
    TReadOn &r = *FReadOn;
    if (Last) {
        r.Timer.stop();
        r.Done = true;
    }
    FInStep = true;
    const TKVListGrowEvent grow = OnListGrow;
    TKVFileList *list = r.List;
    if (grow) grow(this, list, true, false);
    const qint64 start = r.Clock.elapsed();
    Update();
    // Steps come further apart where one costs more than a frame, so the interface stays free
    // most of the time.
    if (FReadOn) r.NextStepAt = r.Clock.elapsed() + std::max(FrameMs, 3 * (r.Clock.elapsed() - start));
    if (grow) grow(this, list, false, Last);
    FInStep = false;
}

int TKVFileSystemEnumerator::GetList(TKVFileList *List)
{
    CancelReading();
    if (!FInStep) FRetired.reset();
    const bool root = IsRoot();
    auto reader = std::make_unique<TFolderReader>(Filter, IncludeHidden, root);
    TTypeNames types;
    bool ended = true;
    bool undrawn = false;
    {
        TKVFileListUpdate update(List);
        List->Clear();
        // The way up comes first, and is offered even when the folder cannot be read; its time
        // is known once the read has met it.
        TKVFileItem *up =
            root ? nullptr : List->Add(QStringLiteral(".."), QString(), 0, 0, KVAttr::Directory);
        if (up) up->ItemType = fitFolder;
        const int firstRead = List->Count();
        TFolderContents found;
        // Only folders read after files are out of place.
        bool filesListed = false, foldersAfterFiles = false;
        const auto addFound = [&] {
            foldersAfterFiles |= filesListed && !found.Folders.empty();
            filesListed |= AddFound(List, found, types);
        };
        LastError = reader->Open(Path);
        if (LastError == KVError::Success) {
            // With one mask the entries join the list a piece at a time: the buffers they pass
            // through stay small and warm, and the list's sort groups folders and files as it
            // would after one read. Several masks keep their files in mask order, read whole.
            const bool inPieces = reader->MaskCount() == 1;
            found.Files.resize(size_t(reader->MaskCount()));
            // Most entries fall into the first mask's bucket; growing them in steps would move
            // every entry read so far each time.
            if (!inPieces && !found.Files.empty()) found.Files[0].reserve(reader->EntryGuess());
            // Only a source whose list may grow later hands a large folder back early; for a pane
            // not yet drawn, as soon as it may.
            const bool early = bool(OnListGrow);
            if (!early) reader->OrderByInode();
            undrawn = early && OnUndrawn && OnUndrawn();
            const int aheadMs = undrawn ? 0 : ReadAheadMs;
            const int aheadEntries = undrawn ? UndrawnEntries : ReadAheadEntries;
            QElapsedTimer clock;
            clock.start();
            int n = 0;
            bool stopped = false;
            const auto more = [&] {
                if (!early || ++n < aheadEntries || n % 256 != 0 || clock.elapsed() < aheadMs) return true;
                stopped = true;
                return false;
            };
            for (;;) {
                int piece = 0;
                ended = reader->Read(
                    found, [&] { return (!inPieces || piece++ < PieceEntries) && more(); }, true);
                if (ended || stopped || !inPieces) break;
                addFound();
                found.ClearEntries();
            }
            LastError = reader->Error;
        }
        if (up) {
            TKVFileTime time = found.ParentTime;
            if (!found.ParentSeen) pruvoShell::GetFolderTime(Path, time);
            up->LastWriteTime = time;
            up->Mode = found.ParentMode;
        }
        addFound();
        // Folders read in later pieces join those before the files, as one read would list them.
        if (foldersAfterFiles) List->PutFoldersFirst(firstRead);
        DoAfterGetList(List);
        // A folder still being read joins the list in steps: each step's sort then builds keys
        // only for what it adds.
        List->SetKeepSortKeys(!ended);
    }
    if (!ended) {
        FReadOn = std::make_unique<TReadOn>();
        TReadOn &r = *FReadOn;
        r.Reader = std::move(reader);
        r.List = List;
        std::swap(r.Types.ByExt, types.ByExt);
        r.Clock.start();
        r.Timer.setInterval(PollMs);
        QObject::connect(&r.Timer, &QTimer::timeout, [this] { TakeStep(); });
        r.Timer.start();
        // For a pane not yet drawn the thread starts with the first step the pane may take:
        // reading beside the start slows the window the user waits for.
        if (!undrawn) r.Start();
    }
    return List->Count();
}

void KVRegisterFileSystemSource()
{
    TKVFileListAdapter::RegisterSource(amFileSystem,
                                       [] { return std::make_unique<TKVFileSystemEnumerator>(); });
}
