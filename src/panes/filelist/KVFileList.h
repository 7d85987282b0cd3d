#pragma once
// One listed entry and the owning, sorted list of them that every file source fills
// and every file list control shows.

#include "panes/filelist/KVThreadPool.h"
#include "shell/KVFileTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QLocale;

namespace pruvoShell {
class TKVDriveInfo;
}

namespace Kvfilelistview {

class TKVCustomFileListView;
class TKVFileList;
class TKVFileItem;
// Storage a list makes its entries and their names in, many at a time (defined with the list).
struct TKVItemBlock;

// Frees an entry the way it was made: one of a list's blocks holds most.
struct TKVFileItemDeleter
{
    void operator()(TKVFileItem *Item) const noexcept;
};
using TKVFileItemPtr = std::unique_ptr<TKVFileItem, TKVFileItemDeleter>;

// Makes the pages of a large piece of fresh memory present in one request, where they would
// otherwise fault in one by one as they are first written (far dearer, above all in a virtual
// machine). Small pieces, and systems without the request, are left as they are.
void KVPrefault(void *Memory, size_t Bytes);

// std::allocator for buffers that are written through right after they are made: large ones are
// prefaulted, and elements made without a value are not zeroed (the pages just made present
// would be written twice).
template <typename T> struct TKVPrefaultAllocator
{
    using value_type = T;
    TKVPrefaultAllocator() = default;
    template <typename U> TKVPrefaultAllocator(const TKVPrefaultAllocator<U> &) {}
    template <typename U> void construct(U *At) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(At)) U;
    }
    template <typename U, typename... A> void construct(U *At, A &&...Args)
    {
        ::new (static_cast<void *>(At)) U(std::forward<A>(Args)...);
    }
    T *allocate(size_t Count)
    {
        T *memory = std::allocator<T>().allocate(Count);
        KVPrefault(memory, Count * sizeof(T));
        return memory;
    }
    void deallocate(T *Memory, size_t Count) { std::allocator<T>().deallocate(Memory, Count); }
    template <typename U> bool operator==(const TKVPrefaultAllocator<U> &) const { return true; }
};
template <typename T> using TKVPrefaultVector = std::vector<T, TKVPrefaultAllocator<T>>;

// 32-bit colour value: red in the low byte, then green, then blue; a high byte of 0xFF marks
// a system colour whose low bits are the system colour index.
using TKVColor = quint32;

// One byte: every listed entry carries one.
enum TKVFileItemType : qint8 {
    fitFolder = 1, // also the ".." entry
    fitOther = 2,  // never sorted, never selectable
    fitFile = 3,
    fitDrive = 4, // Name is the drive letter, Ext the drive's label
};

enum TKVFileSortType : qint32 {
    fstNone = 0,
    fstName = 1,
    fstExt = 2,
    fstSize = 3,
    fstDate = 4,
    fstAttr = 5,
    fstColor = 6,
};

// Name orders of the default locale's collation, as the list sorts. Both ignore letter case; the
// logical one also compares digit runs by value ("file9" < "file10").
// Names equal apart from case or leading zeros compare equal here; the list breaks such ties
// itself so its order never depends on where entries started.
int KVCompareLogical(QStringView A, QStringView B);
int KVCompareNoCase(QStringView A, QStringView B);

class TKVFileItem
{
public:
    explicit TKVFileItem(TKVFileList *Owner = nullptr);
    ~TKVFileItem();
    TKVFileItem(const TKVFileItem &) = delete;
    TKVFileItem &operator=(const TKVFileItem &) = delete;

    QString Name() const;
    void SetName(const QString &Value);
    QString Ext() const;
    void SetExt(const QString &Value);
    // Views into the stored text, valid until the entry changes.
    QStringView NameView() const { return QStringView(FText).left(FNameLength); }
    QStringView ExtView() const
    {
        return FNameLength >= FText.size() ? QStringView() : QStringView(FText).mid(FNameLength + 1);
    }
    // The type name; entries of one list share each text (its owner keeps them).
    const QString &FileType() const;
    void SetFileType(const QString &Value);
    // For a source that gives many entries of its list one type: Number from the owner's
    // TypeNumber, 0 for none.
    void SetFileTypeNumber(quint16 Number);
    // Inline, as the walks over every entry ask most entries, which have none.
    const QString &Description() const { return FRare ? FRare->Description : NoText(); }
    void SetDescription(const QString &Value);
    const QString &Location() const;
    void SetLocation(const QString &Value);
    const QString &PermissionText() const;
    void SetPermissionText(const QString &Value);
    // What the attribute column and the file information show: the permission text of a remote
    // entry or of a local one's mode, else the four-letter attribute text.
    QString AttributeText() const;

    // Optional extra lines; none until asked for.
    QStringList *ExtraInfo() const;
    QStringList &EnsureExtraInfo();
    void ClearExtraInfo();
    bool HasExtraInfo() const;

    // Name for a folder, name plus ":\" for a drive, else "name.ext" (or the name alone).
    QString GetFileName() const;
    void SetFileName(const QString &Value);
    // True when GetFileName() would equal Value exactly, without building the text.
    bool FileNameIs(QStringView Value) const;

    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }

    TKVFileList *Owner() const { return FOwner; }

    // Copies everything shown and stored but the colour key, the extra lines and the owner.
    void Assign(const TKVFileItem &Other);

    // Only a drive entry has one (not owned).
    pruvoShell::TKVDriveInfo *DriveInfo() const { return FRare ? FRare->DriveInfo : nullptr; }
    void SetDriveInfo(pruvoShell::TKVDriveInfo *Value);
    // -1 no folder size yet; -2 the folder could not be listed; else the files counted in it.
    qint32 FolderSizeState() const { return FRare ? FRare->FolderSizeState : -1; }
    void SetFolderSizeState(qint32 Value);
    // Size holds a folder size that was measured.
    bool FolderSizeDone() const { return FRare && FRare->FolderSizeDone; }
    void SetFolderSizeDone(bool Value);

    // The entry's place in its list (-1: none yet).
    int Index() const;

private:
    // An entry stays within two cache lines, and what the walks over every entry of a large list
    // read comes first, within 64 bytes. Fields only some entries use live in the rare part.

    // Name and extension in one text, "name.ext" (or the name alone), so that a file's FileName
    // is this text shared rather than built, and an entry costs one string less.
    QString FText;
    qint32 FNameLength = 0;

public:
    TKVFileItemType ItemType = fitFile;
    bool RemoteEntry = false;
    bool Cut = false;
    bool NameTruncated = false;
    quint64 Size = 0;
    TKVFileTime LastWriteTime = 0;
    quint32 Attributes = 0;
    TKVColor TextColor = 0;
    quint32 ColorKey = 0; // all bits set: a file without a colour of its own
    quint32 Mode = 0;     // st_mode of a local entry; 0 when not known
    // Written by the icon thread while the interface thread reads them.
    std::atomic<qint32> ImageIndex{-1};
    std::atomic<qint32> OverlayIndex{-1};
    std::atomic<qint32> ThumbnailIndex{-1};
    qint32 ThumbTop = 0;
    qint32 ThumbLeft = 0;
    bool Clickable = true;

private:
    friend class TKVFileList;
    friend struct TKVFileItemDeleter;
    // What most entries never carry lives apart, so an ordinary entry stays small.
    struct TRare
    {
        QString Description;
        QString Location;
        QString PermissionText;
        // A type name the owner's table does not hold (an entry without an owner yet).
        QString FileType;
        std::unique_ptr<QStringList> ExtraInfo;
        pruvoShell::TKVDriveInfo *DriveInfo = nullptr;
        qint32 FolderSizeState = -1;
        bool FolderSizeDone = false;
    };
    TRare &Rare();
    static const QString &NoText() { return FNoText; }
    static const QString FNoText;

    void SetText(QStringView Name, QStringView Ext);
    // Sets the stored text to a string of the entry's own, letting go of a name kept in a block.
    void SetOwnText(QString &&Text);
    // A copy of the stored text that is safe to hand out.
    QString TextCopy() const;
    // Joins List, keeping its type name, which the old owner's table held.
    void MoveTo(TKVFileList *List);

    bool FSelected = false;
    // The type name's number in the owner's table; 0: none there.
    quint16 FTypeNumber = 0;
    // Two places, one read: a growth step's new places are written to the other while the
    // interface still reads these, and the list turns to them at once.
    qint32 FIndex[2] = {-1, -1};
    std::unique_ptr<TRare> FRare;
    TKVFileList *FOwner = nullptr;
    // The block whose slot this entry is (none: made on the heap), and the one FText's characters
    // live in (none: FText owns them).
    TKVItemBlock *FBlock = nullptr;
    TKVItemBlock *FTextBlock = nullptr;
};

using TKVFileListEvent = std::function<void(TKVFileList *Sender)>;

class TKVFileList
{
public:
    explicit TKVFileList(TKVCustomFileListView *OwnerControl = nullptr);
    ~TKVFileList();
    TKVFileList(const TKVFileList &) = delete;
    TKVFileList &operator=(const TKVFileList &) = delete;

    // Takes ownership of an entry the caller made; its Index becomes its position.
    TKVFileItem *Add(std::unique_ptr<TKVFileItem> Item);
    // Splits the full name unless the attributes make a folder (KVAttr::Directory) or a drive
    // (KVAttr::Drive). The name becomes the entry's own text: a moved-in name costs no copy.
    TKVFileItem *Add(QString FullName, quint64 Size, TKVFileTime Time, quint32 Attributes);
    // The same for a local name as the system holds it, decoded as KVDecodeName does straight
    // into the list's own storage: no string is made for the entry until one is asked for.
    TKVFileItem *AddEncoded(const char *FullName, qsizetype Length, quint64 Size, TKVFileTime Time,
                            quint32 Attributes);
    TKVFileItem *Add(const QString &Name, const QString &Ext, quint64 Size, TKVFileTime Time,
                     quint32 Attributes);
    void AddFiles(const TKVFileList &Other);
    void Assign(const TKVFileList &Other);
    // Fires no event. Inside an update bracket the entries are kept for the Adds that follow
    // (a refill reuses them and their texts' memory); the bracket's end frees those not reused.
    void Clear();
    void Delete(int Index);
    void Delete(TKVFileItem *Item);

    int IndexOf(const TKVFileItem *Item) const;
    // The entry whose FileName is exactly Name: local and remote names differ by case.
    int Find(QStringView Name) const;
    int CountOfType(TKVFileItemType Kind) const;
    // The number of a type name in this list's table, for SetFileTypeNumber of its entries: equal
    // texts get one number. 0 for an empty text, or once the table is full.
    quint16 TypeNumber(const QString &Type);
    quint64 GetTotalSize() const; // files only
    // The folders, the files and the files' bytes: as the last sort counted them while the list
    // has not changed since, else in one walk over the entries.
    struct TTotals
    {
        int Folders = 0;
        int Files = 0;
        quint64 FileBytes = 0;
    };
    TTotals Totals() const;

    // Throw std::out_of_range for an index outside 0 .. Count()-1.
    TKVFileItem *GetItems(int Index) const;
    TKVFileItem *operator[](int Index) const { return GetItems(Index); }
    int Count() const { return int(FItems.size()); }
    int Capacity() const { return FCapacity; }
    // Room for Count entries in all, for a source that knows how many it is about to add.
    void Reserve(int Count);
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // Opening the outermost bracket fires OnBeginUpdate: entries may be freed from then on.
    void BeginUpdate();
    void EndUpdate();
    bool GetUpdating() const { return FUpdateCount != 0; }
    int UpdateCount() const { return FUpdateCount; }

    TKVFileSortType SortType() const { return FSortType; }
    void SetSortType(TKVFileSortType Value);
    TKVFileSortType FolderSortType() const { return FFolderSortType; }
    void SetFolderSortType(TKVFileSortType Value);
    bool SortDescend() const { return FSortDescend; }
    void SetSortDescend(bool Value);
    bool UseLogicalSort() const { return FUseLogicalSort; }
    void SetUseLogicalSort(bool Value);

    // Orders the list: ".." first, folders, other entries (unsorted), files, drive entries
    // (unsorted). With NoNotification false the change sequence runs when the order changed.
    void Sort(bool NoNotification);
    // Moves the folders among the entries from From on ahead of the others there, each keeping
    // its order.
    void PutFoldersFirst(int From);
    // Tells the next sort that the entries before From are still in the order it would give and
    // only those from From on were added: it sorts those and merges them in. The order comes out
    // the same either way; where the older entries are not in order it sorts them all.
    void SetAppendedFrom(int From) { FAppendedFrom = From; }
    // Where the entries added since the last sort begin (0: no such hint); read before the sort.
    int AppendedFrom() const { return FAppendedFrom; }
    // For a list that grows in steps: each sort keeps its keys for the next, which then builds
    // keys only for the entries appended since. Turned off, they go after the next sort.
    void SetKeepSortKeys(bool Keep) { FKeepSortKeys = Keep; }
    // For a list refilled often while it is shown: a large list's sort buffers stay from one sort
    // to the next instead of being made afresh (and costing their pages) each time, until
    // ReleaseSortBuffers. Off, they go after each sort of a large list.
    void SetKeepSortBuffers(bool Keep) { FKeepSortBuffers = Keep; }
    void ReleaseSortBuffers();
    // Lets go of the entries' memory order kept for the next Clear of such a list.
    void ReleasePageOrder() { std::vector<TKVFileItem *>().swap(FPageOrder); }
    bool NoExchange() const { return FNoExchange; }
    // The change sequence: OnChangeBeforeSort, Sort(true), re-index, OnChange.
    void Changed();
    // For OnChange's handlers, what the sequence's sort found while it grouped the entries, so
    // they need not walk them again: the folders (".." among them) and the drive entries. False
    // elsewhere, or where the sort did not group.
    bool ChangeKindCounts(int &Folders, int &Drives) const;
    // Likewise the entries in an order that reads memory in long runs (TKVMemoryRuns), where the
    // list held them that way before the sort (a fresh fill mostly does): handed over once, false
    // where not known.
    bool TakeChangeEntriesByAddress(std::vector<const TKVFileItem *> &Entries);
    // True while OnChange's handlers run.
    bool InChange() const { return FInChange; }
    // False when no entry carries a description or a type name: a walk then need not read the
    // part of each entry that holds them.
    bool MayHaveEntryTexts() const { return FEntryTexts; }
    // For OnChangeBeforeSort: Visit meets every entry, with its place before the sort, on the walk
    // the change's sort makes over them anyway, before it reads them. False (and Visit dropped)
    // where no sort follows, as after a growth step. ChangeVisited tells OnChange's handlers
    // whether it did (a list of fewer than two entries is not walked).
    bool VisitInChange(std::function<void(size_t, TKVFileItem *)> Visit)
    {
        if (!FVisitable) return false;
        FChangeVisit = std::move(Visit);
        return true;
    }
    bool ChangeVisited() const { return FInChange && FChangeFacts.Visited; }
    // The entries added since the last change, for OnChangeBeforeSort: those from AppendedFrom()
    // on, or those a growth step sorted in.
    std::vector<TKVFileItem *> AppendedEntries() const;

    // Growth off the interface thread, for a list that grows in steps while it is shown. Entries
    // added while held back are not listed (also while a step is sorted in, for the next one).
    // StartGrowth then sorts them in on a
    // thread of its own while the list keeps its order (and may be read, painted and used);
    // once GrowthReady, FinishGrowth puts the new order in place with one pass over the entries'
    // pointers and runs the change sequence. When StartGrowth cannot (a colour sort, an update
    // bracket open) it lists them at the end, appended from the old count, and returns false:
    // the caller updates the list as usual. Any change to the list while a step is being sorted
    // stops that (SettleGrowth): FinishGrowth then lists the step's entries and sorts as usual.
    // From Hold on, entries added are held back; after it, they stay held for StartGrowth.
    void HoldBackAdded(bool Hold) { FHoldBack = Hold; }
    size_t HeldBackCount() const { return FHeld.size(); }
    bool StartGrowth();
    bool GrowthPending() const { return FGrowJob || FGrowSettled; }
    bool GrowthReady() const;
    void FinishGrowth();
    void SettleGrowth();
    // Lists the held-back entries at the end, appended from the old count, for the usual update.
    void ListHeldBack();

    TKVCustomFileListView *OwnerControl() const { return FOwnerControl; }

    TKVFileListEvent OnChange;
    TKVFileListEvent OnChangeBeforeSort;
    TKVFileListEvent OnBeginUpdate;

    struct TSortScratch; // buffers kept between sorts
    struct TGrowJob;     // a growth step being sorted in
    // What a sort orders by.
    struct TSortSettings
    {
        TKVFileSortType SortType = fstName;
        TKVFileSortType FolderSortType = fstNone;
        bool Descend = false;
        bool Logical = true;
        bool KeepKeys = false;
    };
    // Found by the sort of the change sequence for OnChange, and gone after it.
    struct TChangeFacts
    {
        int Folders = 0;
        int Drives = 0;
        size_t Of = 0; // entries counted
        bool Counted = false;
        std::vector<const TKVFileItem *> ByAddress;
        // The visitor OnChangeBeforeSort left, and whether the sort's walk met every entry with it.
        const std::function<void(size_t, TKVFileItem *)> *Visit = nullptr;
        bool Visited = false;
    };
    // Frees the buffers in the sort's unit, where they are defined.
    struct TSortScratchDeleter
    {
        void operator()(TSortScratch *Scratch) const noexcept;
    };
    struct TGrowJobDeleter
    {
        void operator()(TGrowJob *Job) const noexcept;
    };

private:
    friend class TKVFileItem;
    void Grow();
    TKVFileItem *Append(TKVFileItemPtr Item);
    // Appends an entry whose text is its full name: name length, type, size, time and attributes.
    TKVFileItem *AppendNamed(TKVFileItemPtr Item, quint64 Size, TKVFileTime Time, quint32 Attributes);
    // A fresh entry owned by this list: a spare one made new when there is one, else a slot of
    // the block being filled.
    TKVFileItemPtr NewItem();
    // The block being filled, with a free slot and room for Units characters.
    TKVItemBlock &BlockWithRoom(qsizetype Units);
    void FreeSpare();
    // Notes the entries' pointers where they lie in memory order before the sort shuffles them.
    void KeepPageOrder();
    void CheckIndex(int Index) const;
    void ChangedUnlessUpdating();
    void Reindex();
    // The kept sort keys no longer describe the entries (one renamed, deleted, moved).
    void ForgetSortKeys();
    TSortSettings SortSettings() const
    {
        return {FSortType, FFolderSortType, FSortDescend, FUseLogicalSort, FKeepSortKeys};
    }
    // Writes each entry's place in Items to its places of Slot.
    static void SetPlaces(TKVPrefaultVector<TKVFileItemPtr> &Items, int Slot);

    TKVPrefaultVector<TKVFileItemPtr> FItems;
    // Entries cleared inside the update bracket, owned, in memory order; those before
    // FSpareNext were handed out again.
    std::vector<TKVFileItem *> FSpare;
    size_t FSpareNext = 0;
    // For a list that keeps its sort buffers: exactly its entries, in memory order as a refill
    // from ordered spares leaves them, so the next Clear need not order them again. Emptied by
    // every change of which entries the list holds.
    std::vector<TKVFileItem *> FPageOrder;
    // Kept between sorts: fresh large buffers cost page faults on every sort.
    std::unique_ptr<TSortScratch, TSortScratchDeleter> FScratch;
    TKVItemBlock *FBlock = nullptr; // being filled; the list holds a reference on it
    // Characters and names stored in blocks so far, to size the next block's text room.
    qint64 FBlockUnits = 0;
    qint64 FBlockNames = 0;
    int FCapacity = 0;
    int FAppendedFrom = 0; // for the next sort only
    // Entries added while held back, and the growth step being sorted in (which owns them then).
    std::vector<TKVFileItemPtr> FHeld;
    bool FHoldBack = false;
    std::unique_ptr<TGrowJob, TGrowJobDeleter> FGrowJob;
    bool FGrowSettled = false;         // the job was stopped: FHeld waits for FinishGrowth
    std::vector<TKVFileItem *> FGrown; // the entries the last step sorted in, while it is put in place
    // The order before the last step, kept for the next step's thread to let go of and reuse: its
    // pointers own nothing and are never followed.
    TKVPrefaultVector<TKVFileItemPtr> FLentOrder;
    void DropLentOrder();
    // Which of each entry's two places is read.
    int FIndexSlot = 0;
    // The totals the last sort counted, while nothing has changed since.
    TTotals FTotals;
    bool FTotalsKnown = false;
    bool FNoExchange = true;
    bool FKeepSortKeys = false;
    bool FKeepSortBuffers = false;
    // Set once an entry of the list got a description or a type name; cleared with the list.
    bool FEntryTexts = false;
    TChangeFacts FChangeFacts;
    bool FInChange = false;
    std::function<void(size_t, TKVFileItem *)> FChangeVisit;
    bool FVisitable = false; // OnChangeBeforeSort runs, and the change's sort follows
    int FUpdateCount = 0;
    bool FUseLogicalSort = true;
    TKVFileSortType FSortType = fstName;
    TKVFileSortType FFolderSortType = fstNone;
    bool FSortDescend = false;
    TKVCustomFileListView *FOwnerControl = nullptr;
    // The type names of the entries, each once: number N is at N - 1. Kept while the list lives,
    // so a text handed out stays valid.
    std::deque<QString> FTypeNames;
    QHash<QString, quint16> FTypeNumbers;
};

inline int TKVFileItem::Index() const
{
    return FIndex[FOwner ? FOwner->FIndexSlot : 0];
}

inline const QString &TKVFileItem::FileType() const
{
    if (FTypeNumber != 0) return FOwner->FTypeNames[FTypeNumber - 1u];
    return FRare ? FRare->FileType : NoText();
}

// Visits the entries of [First, Last) in order, asking memory for each entry, and with Text its
// text, some steps ahead: a walk over a large list whose entries sorting has shuffled otherwise
// waits on memory at every entry. A text is asked for only once its entry has had time to come.
inline const TKVFileItem *KVEntryOf(const TKVFileItem *Item)
{
    return Item;
}
inline const TKVFileItem *KVEntryOf(const TKVFileItemPtr &Item)
{
    return Item.get();
}
template <bool Text = true, typename Iter, typename F> void KVForEachEntry(Iter First, Iter Last, F &&Visit)
{
    constexpr std::ptrdiff_t entryAhead = 48;
    constexpr std::ptrdiff_t textAhead = 24;
    const std::ptrdiff_t n = Last - First;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (i + entryAhead < n) __builtin_prefetch(KVEntryOf(First[i + entryAhead]));
        if (Text && i + textAhead < n) __builtin_prefetch(KVEntryOf(First[i + textAhead])->NameView().data());
        Visit(First[i]);
    }
}

// Values by extension for walks over many entries, which look one up per entry: short extensions
// (most of them) are found by their units packed in one number, in a small open table, the rest
// by hashing. The views must outlive the map.
template <typename T> class TKVByExt
{
public:
    // The value for Ext, made by Make(Ext) the first time it is asked for.
    template <typename F> T &Get(QStringView Ext, const F &Make)
    {
        // Up to eight units below 256 ("tar.gz", "jpeg") go a byte each, up to four others two
        // bytes each; the size tells the two ways apart.
        quint64 key = 0;
        qint32 size = qint32(Ext.size());
        if (size > 8 || !PackNarrow(Ext, key)) {
            if (Ext.size() > 4) {
                auto it = FLong.constFind(Ext);
                if (it == FLong.cend()) it = FLong.insert(Ext, Append(Ext, Make));
                return FItems[size_t(*it)].second;
            }
            key = 0;
            for (const QChar c : Ext)
                key = (key << 16) | c.unicode();
            size += 16;
        }
        if (FSlots.empty()) FSlots.resize(16);
        for (size_t i = SlotOf(key, size);; i = (i + 1) & (FSlots.size() - 1)) {
            TSlot &slot = FSlots[i];
            if (slot.Index >= 0 && slot.Key == key && slot.Size == size)
                return FItems[size_t(slot.Index)].second;
            if (slot.Index < 0) {
                slot = {key, size, Append(Ext, Make)};
                const size_t at = FItems.size() - 1;
                if (++FShort * 2 > FSlots.size()) Rehash();
                return FItems[at].second;
            }
        }
    }
    const std::vector<std::pair<QStringView, T>> &Items() const { return FItems; }

private:
    // Ext's units packed a byte each into Key, false where one is 256 or more. At most eight
    // units, read in two overlapping pieces: the walks call this once per entry, and a loop by
    // length mispredicts as the lengths vary.
    static bool PackNarrow(QStringView Ext, quint64 &Key)
    {
        const qsizetype n = Ext.size();
        if constexpr (std::endian::native != std::endian::little) {
            Key = 0;
            for (const QChar c : Ext) {
                if (c.unicode() > 255) return false;
                Key = (Key << 8) | c.unicode();
            }
            return true;
        }
        const char *units = reinterpret_cast<const char *>(Ext.data());
        if (n >= 4) {
            quint64 low = 0, high = 0;
            std::memcpy(&low, units, 8);
            std::memcpy(&high, units + 2 * n - 8, 8);
            if ((low | high) & 0xFF00FF00FF00FF00ull) return false;
            // Four 16-bit units whose high bytes are zero to four bytes.
            const auto four = [](quint64 X) {
                X = (X | (X >> 8)) & 0x0000FFFF0000FFFFull;
                return (X | (X >> 16)) & 0xFFFFFFFFull;
            };
            Key = four(low) | (four(high) << 32);
            return true;
        }
        if (n >= 2) {
            quint32 low = 0, high = 0;
            std::memcpy(&low, units, 4);
            std::memcpy(&high, units + 2 * n - 4, 4);
            if ((low | high) & 0xFF00FF00u) return false;
            const auto two = [](quint32 X) { return quint64((X | (X >> 8)) & 0xFFFFu); };
            Key = two(low) | (two(high) << 16);
            return true;
        }
        Key = n == 1 ? Ext[0].unicode() : 0;
        return Key < 256;
    }
    struct TSlot
    {
        quint64 Key = 0;
        qint32 Size = 0;
        qint32 Index = -1;
    };
    size_t SlotOf(quint64 Key, qsizetype Size) const
    {
        return size_t(((Key + quint64(Size)) * 0x9E3779B97F4A7C15ull) >> 32) & (FSlots.size() - 1);
    }
    template <typename F> qint32 Append(QStringView Ext, const F &Make)
    {
        FItems.emplace_back(Ext, Make(Ext));
        return qint32(FItems.size() - 1);
    }
    void Rehash()
    {
        std::vector<TSlot> old(FSlots.size() * 2);
        old.swap(FSlots);
        for (const TSlot &slot : old) {
            if (slot.Index < 0) continue;
            size_t i = SlotOf(slot.Key, slot.Size);
            while (FSlots[i].Index >= 0)
                i = (i + 1) & (FSlots.size() - 1);
            FSlots[i] = slot;
        }
    }

    std::vector<TSlot> FSlots;
    size_t FShort = 0;
    QHash<QStringView, qint32> FLong;
    std::vector<std::pair<QStringView, T>> FItems;
};

// KVForEachEntry over [First, Last) split into Slices parallel slices: Visit(Slice, Index, Entry),
// Index counted from First.
template <bool Text = true, typename Iter, typename F>
void KVForEachEntryInSlices(Iter First, Iter Last, int Slices, const F &Visit)
{
    const std::ptrdiff_t n = Last - First;
    KVRunParallel(Slices, [&](int S) {
        const std::ptrdiff_t begin = n * S / Slices;
        std::ptrdiff_t i = begin;
        KVForEachEntry<Text>(First + begin, First + n * (S + 1) / Slices,
                             [&](const auto &Entry) { Visit(S, i++, Entry); });
    });
}

// Whether entries met one after another lie in runs that each go up through memory page by page,
// as a fill leaves them: its blocks may be mapped anywhere, each filled in order. Walked so, they
// are read in long runs as from a list ordered by KVOrderByAddress. Fed each entry in turn; false
// from the first entry where the runs have been too short on average (a sorted list's at once).
class TKVMemoryRuns
{
public:
    bool Next(const void *Entry)
    {
        const quintptr page = quintptr(Entry) >> 12;
        FDown += page < FLast;
        FLast = page;
        ++FSeen;
        return FDown <= FSeen / AverageRun + 4;
    }

private:
    static constexpr size_t AverageRun = 64;
    quintptr FLast = 0;
    size_t FSeen = 0;
    size_t FDown = 0;
};

// Orders [Items, Items + N) by page, with Room (N long) to count out into: true where the order
// ends in Room, false where in Items. Pages close together are counted out one by one. Far apart
// (blocks mapped all over the address space), the highest eleven bits of the spread split them
// into parts first, each then ordered on its own: a few parts hold nearly all.
template <typename T> bool KVOrderPages(T **Items, T **Room, size_t N)
{
    const auto page = [](const T *P) { return quintptr(P) >> 12; };
    if (N <= 256) {
        std::sort(Items, Items + N, [&page](const T *A, const T *B) { return page(A) < page(B); });
        return false;
    }
    const auto [low, high] = std::minmax_element(Items, Items + N, std::less<T *>());
    const quintptr first = page(*low);
    const size_t pages = size_t(page(*high) - first) + 1;
    constexpr int bits = 11;
    if (pages <= N * 8 || pages <= (size_t(1) << bits)) {
        std::vector<quint32> starts(pages + 1, 0);
        for (size_t i = 0; i < N; ++i)
            ++starts[size_t(page(Items[i]) - first) + 1];
        for (size_t i = 1; i <= pages; ++i)
            starts[i] += starts[i - 1];
        for (size_t i = 0; i < N; ++i)
            Room[starts[size_t(page(Items[i]) - first)]++] = Items[i];
        return true;
    }
    const int shift = int(std::bit_width(pages - 1)) - bits;
    const auto part = [&](const T *P) { return size_t((page(P) - first) >> shift); };
    std::vector<size_t> starts((size_t(1) << bits) + 1, 0);
    for (size_t i = 0; i < N; ++i)
        ++starts[part(Items[i]) + 1];
    for (size_t i = 1; i < starts.size(); ++i)
        starts[i] += starts[i - 1];
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < N; ++i)
        Room[next[part(Items[i])]++] = Items[i];
    // Each part is ordered from Room back into Items, or where it stays in Room, copied back.
    for (size_t p = 0; p + 1 < starts.size(); ++p) {
        const size_t at = starts[p];
        const size_t count = starts[p + 1] - at;
        if (count > 0 && !KVOrderPages(Room + at, Items + at, count))
            std::copy(Room + at, Room + at + count, Items + at);
    }
    return false;
}

// Orders pointers by where they point in memory, to the page: reading or freeing many entries
// that way lets memory stream instead of jump. Entries within one page may come in any order.
template <typename T> void KVOrderByAddress(std::vector<T *> &Items)
{
    if (Items.size() < 2) return;
    std::vector<T *> room(Items.size());
    if (KVOrderPages(Items.data(), room.data(), Items.size())) Items.swap(room);
}

// Holds the list's update bracket open for a scope, so an exception cannot leave it locked.
class TKVFileListUpdate
{
public:
    explicit TKVFileListUpdate(TKVFileList *List) : FList(List) { FList->BeginUpdate(); }
    ~TKVFileListUpdate() { FList->EndUpdate(); }
    TKVFileListUpdate(const TKVFileListUpdate &) = delete;
    TKVFileListUpdate &operator=(const TKVFileListUpdate &) = delete;

private:
    TKVFileList *FList;
};

} // namespace Kvfilelistview
