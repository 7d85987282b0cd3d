/*
 * Keeps a pane's entries as owned items in one vector and holds them in a fixed order: "..", other
 * folders, fitOther entries, files and other kinds, then drives, each group sorted by its own key.
 * Add, Delete and the sort setters notify through Changed unless an update is open; EndUpdate
 * notifies once when the count returns to zero. Changed calls OnChangeBeforeSort, sorts without
 * further notification, renumbers each item's Index, then calls OnChange. Each item keeps its
 * description, location, permission text and extra info in a block that is allocated only once a
 * non-empty value is set. Names compare case-blind by folded code unit or, with logical sort, with
 * digit runs compared by value.
 */
#include "panes/KVFileList.h"

#include <QChar>
#include <algorithm>
#include <stdexcept>

namespace Kvfilelistview {

namespace {

// ASCII takes a quick path, e.g. 'Q' (0x51) plus 32 gives 'q' (0x71); every other unit goes
// through Qt case folding one UTF-16 unit at a time.
inline char16_t FoldUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

inline bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Needs only operator<, so it serves sizes, attribute masks, times and colour keys alike.
template <typename T>
inline int Sign(T A, T B)
{
    return A < B ? -1 : (B < A ? 1 : 0);
}

// Code-unit order, case included: breaks the ties of the case-blind orders.
inline int CompareExact(QStringView A, QStringView B)
{
    const int r = A.compare(B, Qt::CaseSensitive);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// ".." is pinned before every other folder; groups follow the kind numbers.
inline int GroupOf(const TKVFileItem &Item)
{
    switch (Item.ItemType) {
    case fitFolder:
        return Item.Name() == QLatin1String("..") ? 0 : 1;
    case fitOther:
        return 2;
    case fitDrive:
        return 4;
    default:
        return 3;
    }
}

} // namespace

// "a.tar.gz" gives "a.tar" and "gz"; ".profile" (dot at 0) and "name." (dot last) stay whole with
// no extension, so GetFileName rebuilds the same text.
void KVSplitFileName(const QString &FullName, QString &Name, QString &Ext)
{
    const qsizetype dot = FullName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == FullName.size() - 1) {
        Name = FullName;
        Ext.clear();
        return;
    }
    Name = FullName.left(dot);
    Ext = FullName.mid(dot + 1);
}

// Equal units are skipped without folding, the first pair that differs after folding decides, and
// when one string is a prefix of the other the shorter sorts first: "abc" against "ABD" meets 'c'
// and 'd' and returns -1.
int KVCompareNoCase(QStringView A, QStringView B)
{
    const qsizetype n = std::min(A.size(), B.size());
    const char16_t *a = A.utf16();
    const char16_t *b = B.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t fa = FoldUnit(a[i]);
        const char16_t fb = FoldUnit(b[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return Sign(A.size(), B.size());
}

// Digits in both strings compare as whole runs and everything else as in KVCompareNoCase: "file2"
// against "file10" meets runs of 1 and 2 digits and returns -1, while "a007" and "a7" compare
// equal, which leaves the tie to the exact comparison of the callers.
int KVCompareLogical(QStringView A, QStringView B)
{
    const char16_t *a = A.utf16();
    const char16_t *b = B.utf16();
    const qsizetype na = A.size();
    const qsizetype nb = B.size();
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < na && j < nb) {
        const char16_t ca = a[i];
        const char16_t cb = b[j];
        if (IsDigit(ca) && IsDigit(cb)) {
            // Compare the runs by value: drop leading zeros, then the longer run is larger,
            // then the first differing digit decides.
            while (i < na && a[i] == u'0')
                ++i;
            while (j < nb && b[j] == u'0')
                ++j;
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < na && IsDigit(a[ei]))
                ++ei;
            while (ej < nb && IsDigit(b[ej]))
                ++ej;
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            // Both indexes already stand after their runs, since equal run lengths moved them
            // together.
            continue;
        }
        if (ca != cb) {
            const char16_t fa = FoldUnit(ca);
            const char16_t fb = FoldUnit(cb);
            if (fa != fb)
                return fa < fb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // Whichever string still has units left sorts after the other.
    return Sign(na - i, nb - j);
}

// ---------------------------------------------------------------------------------------------
// TKVFileItem

TKVFileItem::TKVFileItem(TKVFileList *Owner)
    : FOwner(Owner)
{
}

TKVFileItem::~TKVFileItem() = default;

// Only setters with a non-empty value and EnsureExtraInfo come here; the getters read through
// FRare and never allocate.
TKVFileItem::TRareTexts &TKVFileItem::Rare()
{
    if (!FRare)
        FRare = std::make_unique<TRareTexts>();
    return *FRare;
}

static const QString &EmptyText()
{
    static const QString empty;
    return empty;
}

const QString &TKVFileItem::Description() const
{
    return FRare ? FRare->Description : EmptyText();
}

// An empty value on an item without the block leaves it unallocated; once the block exists an
// empty value is stored over the old one.
void TKVFileItem::SetDescription(const QString &Value)
{
    if (FRare || !Value.isEmpty())
        Rare().Description = Value;
}

const QString &TKVFileItem::Location() const
{
    return FRare ? FRare->Location : EmptyText();
}

void TKVFileItem::SetLocation(const QString &Value)
{
    if (FRare || !Value.isEmpty())
        Rare().Location = Value;
}

const QString &TKVFileItem::PermissionText() const
{
    return FRare ? FRare->PermissionText : EmptyText();
}

void TKVFileItem::SetPermissionText(const QString &Value)
{
    if (FRare || !Value.isEmpty())
        Rare().PermissionText = Value;
}

// Null both when the item has no block and when the block has no list; EnsureExtraInfo creates
// whichever is missing.
QStringList *TKVFileItem::ExtraInfo() const
{
    return FRare ? FRare->ExtraInfo.get() : nullptr;
}

QStringList &TKVFileItem::EnsureExtraInfo()
{
    TRareTexts &rare = Rare();
    if (!rare.ExtraInfo)
        rare.ExtraInfo = std::make_unique<QStringList>();
    return *rare.ExtraInfo;
}

void TKVFileItem::ClearExtraInfo()
{
    if (FRare)
        FRare->ExtraInfo.reset();
}

bool TKVFileItem::HasExtraInfo() const
{
    return FRare && FRare->ExtraInfo && !FRare->ExtraInfo->isEmpty();
}

// Folders hold their whole name in FName; a drive letter gets ":\" appended, so FName "C" gives
// "C:\".
QString TKVFileItem::GetFileName() const
{
    if (ItemType == fitFolder)
        return FName;
    if (ItemType == fitDrive)
        return FName + QLatin1String(":\\");
    if (FExt.isEmpty())
        return FName;
    return FName + QLatin1Char('.') + FExt;
}

// Applies the rules of GetFileName without building the string, matching case exactly: with FName
// "a" and FExt "txt", "a.txt" passes the length 1 + 1 + 3, the prefix, the dot at index 1 and the
// suffix.
bool TKVFileItem::FileNameIs(QStringView Value) const
{
    if (ItemType == fitFolder || (ItemType != fitDrive && FExt.isEmpty()))
        return Value == FName;
    if (ItemType == fitDrive)
        return Value.size() == FName.size() + 2 && Value.startsWith(FName)
            && Value.endsWith(QLatin1String(":\\"));
    return Value.size() == FName.size() + 1 + FExt.size() && Value.startsWith(FName)
        && Value[FName.size()] == QLatin1Char('.') && Value.endsWith(FExt);
}

// Folders and drives store Value whole in FName; other kinds split it with KVSplitFileName.
void TKVFileItem::SetFileName(const QString &Value)
{
    if (ItemType == fitFolder || ItemType == fitDrive) {
        FName = Value;
        return;
    }
    KVSplitFileName(Value, FName, FExt);
}

// The three index fields are atomics and are copied by loading their values; the text fields go
// through the setters so that no block is allocated just to hold empty text. FOwner is not copied.
void TKVFileItem::Assign(const TKVFileItem &Other)
{
    if (&Other == this)
        return;
    FName = Other.FName;
    FExt = Other.FExt;
    FFileType = Other.FFileType;
    SetDescription(Other.Description());
    SetLocation(Other.Location());
    SetPermissionText(Other.PermissionText());
    ItemType = Other.ItemType;
    Size = Other.Size;
    Attributes = Other.Attributes;
    LastWriteTime = Other.LastWriteTime;
    RemoteEntry = Other.RemoteEntry;
    DriveInfo = Other.DriveInfo;
    Index = Other.Index;
    ImageIndex = Other.ImageIndex.load();
    OverlayIndex = Other.OverlayIndex.load();
    ThumbnailIndex = Other.ThumbnailIndex.load();
    FolderSizeState = Other.FolderSizeState;
    Cut = Other.Cut;
    NameTruncated = Other.NameTruncated;
    Clickable = Other.Clickable;
    FSelected = Other.FSelected;
    FolderSizeDone = Other.FolderSizeDone;
    ThumbTop = Other.ThumbTop;
    ThumbLeft = Other.ThumbLeft;
    TextColor = Other.TextColor;
}

// ---------------------------------------------------------------------------------------------
// TKVFileList

TKVFileList::TKVFileList(TKVCustomFileListView *OwnerControl)
    : FOwnerControl(OwnerControl)
{
}

TKVFileList::~TKVFileList() = default;

// Capacity steps by 4 while it is 8 or less, by 16 up to 64, then by a quarter: 0, 4, 8, 12, 28,
// 44, 60, 76, 95.
void TKVFileList::Grow()
{
    int delta = 4;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    FCapacity += delta;
    FItems.reserve(size_t(FCapacity));
}

void TKVFileList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

void TKVFileList::ChangedUnlessUpdating()
{
    if (!GetUpdating())
        Changed();
}

// A null item returns null and changes nothing. The Index set here is the end position, but
// outside an update Changed re-sorts and renumbers before returning; the returned pointer stays
// valid because sorting moves the owning pointers, not the items.
TKVFileItem *TKVFileList::Add(std::unique_ptr<TKVFileItem> Item)
{
    if (!Item)
        return nullptr;
    if (Count() == FCapacity)
        Grow();
    TKVFileItem *item = Item.get();
    item->FOwner = this;
    item->Index = Count();
    FItems.push_back(std::move(Item));
    ChangedUnlessUpdating();
    return item;
}

// Directory takes precedence over Drive; folder and drive names are stored unsplit and their Size
// is not set.
TKVFileItem *TKVFileList::Add(const QString &FullName, quint64 Size, TKVFileTime Time,
                              quint32 Attributes)
{
    auto item = std::make_unique<TKVFileItem>(this);
    if (Attributes & (KVAttr::Directory | KVAttr::Drive)) {
        item->FName = FullName;
        item->ItemType = (Attributes & KVAttr::Directory) ? fitFolder : fitDrive;
    } else {
        KVSplitFileName(FullName, item->FName, item->FExt);
        item->Size = Size;
        item->ItemType = (Attributes & KVAttr::Other) ? fitOther : fitFile;
    }
    item->LastWriteTime = Time;
    item->Attributes = Attributes;
    return Add(std::move(item));
}

// The name and extension are taken as given without splitting; the kind is chosen in the order
// Directory, Drive, Other, File, and Size is stored for every kind.
TKVFileItem *TKVFileList::Add(const QString &Name, const QString &Ext, quint64 Size,
                              TKVFileTime Time, quint32 Attributes)
{
    auto item = std::make_unique<TKVFileItem>(this);
    item->FName = Name;
    item->FExt = Ext;
    item->Size = Size;
    item->LastWriteTime = Time;
    item->Attributes = Attributes;
    if (Attributes & KVAttr::Directory)
        item->ItemType = fitFolder;
    else if (Attributes & KVAttr::Drive)
        item->ItemType = fitDrive;
    else if (Attributes & KVAttr::Other)
        item->ItemType = fitOther;
    else
        item->ItemType = fitFile;
    return Add(std::move(item));
}

void TKVFileList::AddFiles(const TKVFileList &Other)
{
    BeginUpdate();
    // By index and up to the starting count: adding a list to itself copies it once.
    const int n = Other.Count();
    for (int i = 0; i < n; ++i) {
        auto item = std::make_unique<TKVFileItem>(this);
        // Assign copies the other item's Index too; Add then overwrites it with the end position.
        item->Assign(*Other.FItems[size_t(i)]);
        Add(std::move(item));
    }
    EndUpdate();
}

// The outer update keeps AddFiles's own EndUpdate from notifying, so the whole replacement ends in
// one Changed.
void TKVFileList::Assign(const TKVFileList &Other)
{
    if (&Other == this)
        return;
    BeginUpdate();
    Clear();
    AddFiles(Other);
    EndUpdate();
}

// Does not notify; it frees the storage and resets FCapacity so that Grow starts again at 4.
void TKVFileList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
    FCapacity = 0;
}

// Throws std::out_of_range for a bad index. Inside an update the later items keep their old Index
// values until Changed renumbers them.
void TKVFileList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
    ChangedUnlessUpdating();
}

void TKVFileList::Delete(TKVFileItem *Item)
{
    const int i = IndexOf(Item);
    if (i >= 0)
        Delete(i);
}

int TKVFileList::IndexOf(const TKVFileItem *Item) const
{
    // Identity only: the pointer may name an entry that is already gone, so it is never read.
    if (!Item)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)].get() == Item)
            return i;
    }
    return -1;
}

// A linear search returning the first entry whose shown name matches exactly, case included.
int TKVFileList::Find(QStringView Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)]->FileNameIs(Name))
            return i;
    }
    return -1;
}

int TKVFileList::CountOfType(TKVFileItemType Kind) const
{
    return int(std::count_if(FItems.begin(), FItems.end(),
                             [Kind](const auto &item) { return item->ItemType == Kind; }));
}

// Only fitFile entries count; folders, drives and fitOther add nothing.
quint64 TKVFileList::GetTotalSize() const
{
    quint64 total = 0;
    for (const auto &item : FItems) {
        if (item->ItemType == fitFile)
            total += item->Size;
    }
    return total;
}

TKVFileItem *TKVFileList::GetItems(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

// A call at count zero leaves the count at zero and still notifies.
void TKVFileList::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0)
        Changed();
}

// Setting the current value again neither changes nor notifies; the other sort setters follow the
// same rule.
void TKVFileList::SetSortType(TKVFileSortType Value)
{
    if (Value == FSortType)
        return;
    FSortType = Value;
    ChangedUnlessUpdating();
}

void TKVFileList::SetFolderSortType(TKVFileSortType Value)
{
    if (Value == FFolderSortType)
        return;
    FFolderSortType = Value;
    ChangedUnlessUpdating();
}

void TKVFileList::SetSortDescend(bool Value)
{
    if (Value == FSortDescend)
        return;
    FSortDescend = Value;
    ChangedUnlessUpdating();
}

void TKVFileList::SetUseLogicalSort(bool Value)
{
    if (Value == FUseLogicalSort)
        return;
    FUseLogicalSort = Value;
    ChangedUnlessUpdating();
}

// Sort(true) keeps Sort from calling Changed again while Changed itself runs.
void TKVFileList::Changed()
{
    if (OnChangeBeforeSort)
        OnChangeBeforeSort(this);
    Sort(true);
    Reindex();
    if (OnChange)
        OnChange(this);
}

void TKVFileList::Reindex()
{
    for (int i = 0; i < Count(); ++i)
        FItems[size_t(i)]->Index = i;
}

// Only FName takes part; callers compare extensions separately.
int TKVFileList::CompareNames(const TKVFileItem *A, const TKVFileItem *B) const
{
    return FUseLogicalSort ? KVCompareLogical(A->FName, B->FName)
                           : KVCompareNoCase(A->FName, B->FName);
}

// The chosen key decides first, then the name, the case-blind extension, the exact name and the
// exact extension, so only the same name with the same case yields 0. fstName falls to the name
// step. Descending negates the whole chain, ties included. fstNone returns 0 at once.
int TKVFileList::CompareFiles(const TKVFileItem *A, const TKVFileItem *B) const
{
    int r = 0;
    switch (FSortType) {
    case fstNone:
        return 0;
    case fstExt:
        r = KVCompareNoCase(A->FExt, B->FExt);
        if (r == 0)
            r = CompareNames(A, B);
        break;
    case fstSize:
        r = Sign(A->Size, B->Size);
        break;
    case fstDate:
        r = Sign(A->LastWriteTime, B->LastWriteTime);
        break;
    case fstAttr:
        r = Sign(A->Attributes, B->Attributes);
        break;
    case fstColor:
        r = Sign(A->ColorKey, B->ColorKey);
        if (r == 0)
            r = KVCompareNoCase(A->FExt, B->FExt);
        if (r == 0)
            r = CompareNames(A, B);
        break;
    default:
        break;
    }
    if (r == 0) {
        r = CompareNames(A, B);
        if (r == 0)
            r = KVCompareNoCase(A->FExt, B->FExt);
    }
    // Names equal but for case or leading zeros still get one fixed order.
    if (r == 0)
        r = CompareExact(A->FName, B->FName);
    if (r == 0)
        r = CompareExact(A->FExt, B->FExt);
    return FSortDescend ? -r : r;
}

// Only fstAttr and fstDate have a key of their own here; any other key orders folders by name,
// then exact name.
int TKVFileList::CompareFolders(const TKVFileItem *A, const TKVFileItem *B,
                                TKVFileSortType Key) const
{
    int r = 0;
    if (Key == fstAttr)
        r = Sign(A->Attributes, B->Attributes);
    else if (Key == fstDate)
        r = Sign(A->LastWriteTime, B->LastWriteTime);
    if (r == 0)
        r = CompareNames(A, B);
    if (r == 0)
        r = CompareExact(A->FName, B->FName);
    return FSortDescend ? -r : r;
}

// FNoExchange is true during the sort and afterwards tells whether any entry moved; with fewer
// than two items it stays true.
void TKVFileList::Sort(bool NoNotification)
{
    FNoExchange = true;
    if (Count() < 2)
        return;

    // The pointers taken before sorting are compared with the result afterwards to find whether
    // anything moved.
    std::vector<TKVFileItem *> before;
    before.reserve(FItems.size());
    for (const auto &item : FItems)
        before.push_back(item.get());

    // Sources need not hand their folders over first: the groups are made here.
    const auto byGroup = [](const std::unique_ptr<TKVFileItem> &A,
                            const std::unique_ptr<TKVFileItem> &B) {
        return GroupOf(*A) < GroupOf(*B);
    };
    // A list that is already grouped skips the stable sort; its order within each group stays as
    // the source gave it.
    if (!std::is_sorted(FItems.begin(), FItems.end(), byGroup))
        std::stable_sort(FItems.begin(), FItems.end(), byGroup);

    // Each group is one range after the grouping, so the ranges are found by walking over them in
    // group order; ".." (group 0) and the drives (group 4) are never sorted.
    if (FFolderSortType != fstNone || FSortType != fstNone) {
        auto folderBegin = FItems.begin();
        while (folderBegin != FItems.end() && GroupOf(**folderBegin) == 0)
            ++folderBegin;
        auto folderEnd = folderBegin;
        while (folderEnd != FItems.end() && GroupOf(**folderEnd) == 1)
            ++folderEnd;
        auto fileBegin = folderEnd;
        while (fileBegin != FItems.end() && GroupOf(**fileBegin) == 2)
            ++fileBegin;
        auto fileEnd = fileBegin;
        while (fileEnd != FItems.end() && GroupOf(**fileEnd) == 3)
            ++fileEnd;

        // Folders have no extension, size or colour: those keys order them by name.
        TKVFileSortType folderKey = FFolderSortType;
        if (folderKey == fstNone)
            folderKey = FSortType;
        // With no folder key of its own, FSortType fstSize gives folderKey fstSize, which then
        // becomes fstName.
        if (folderKey == fstExt || folderKey == fstSize || folderKey == fstColor)
            folderKey = fstName;
        if (folderKey != fstNone && folderEnd - folderBegin >= 2) {
            std::stable_sort(folderBegin, folderEnd, [this, folderKey](const auto &A, const auto &B) {
                return CompareFolders(A.get(), B.get(), folderKey) < 0;
            });
        }
        if (FSortType != fstNone && fileEnd - fileBegin >= 2) {
            std::stable_sort(fileBegin, fileEnd, [this](const auto &A, const auto &B) {
                return CompareFiles(A.get(), B.get()) < 0;
            });
        }
    }

    bool moved = false;
    for (size_t i = 0; i < FItems.size() && !moved; ++i)
        moved = FItems[i].get() != before[i];
    // The nested Changed calls Sort(true), which finds the order already final and notifies no
    // further.
    if (moved && !NoNotification && !GetUpdating())
        Changed(); // sorts again, which finds nothing to move
    FNoExchange = !moved;
}

} // namespace Kvfilelistview
