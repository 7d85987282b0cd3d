#include "panes/filelist/KVFileList.h"

#include "shell/KVShellUtils.h"

#include <QChar>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace Kvfilelistview {

// Length of the name part of a full name.
static qsizetype NameLengthOf(QStringView FullName)
{
    const qsizetype dot = pruvoShell::ExtensionDotOf(FullName);
    return dot < 0 ? FullName.size() : dot;
}

// ---------------------------------------------------------------------------------------------
// Blocks: a list makes its entries in slots of large blocks and keeps names read from the disk in
// their text room, so a listing costs a few allocations instead of two per entry. A block lives
// while an entry in its slots or a name in its text does, or the list still fills it.

struct TKVItemBlock
{
    qint64 Refs = 1;
    qint32 SlotsLeft = 0;
    TKVFileItem *NextSlot = nullptr;
    char16_t *NextText = nullptr;
    char16_t *TextEnd = nullptr;
};

void KVPrefault(void *Memory, size_t Bytes)
{
    constexpr size_t worthIt = 64 * 1024;
    static const quintptr page = quintptr(::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096);
    if (Bytes < worthIt) return;
    // Only whole pages inside the piece: the pages at its ends may be shared with other blocks.
    const quintptr begin = (quintptr(Memory) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(Memory) + Bytes) & ~(page - 1);
    // A failure only means the pages fault in as they are written.
    if (end > begin) ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_POPULATE_WRITE);
}

namespace {

// Slots start on a cache line: an entry then spans two lines, not three, in every walk.
constexpr size_t CacheLine = 64;

TKVItemBlock *NewBlock(qint32 Slots, qsizetype TextUnits)
{
    const size_t bytes = sizeof(TKVItemBlock) + CacheLine + size_t(Slots) * sizeof(TKVFileItem) +
                         size_t(TextUnits) * sizeof(char16_t);
    void *memory = std::malloc(bytes);
    if (!memory) throw std::bad_alloc();
    KVPrefault(memory, bytes);
    auto *block = new (memory) TKVItemBlock;
    block->SlotsLeft = Slots;
    const quintptr firstSlot = (quintptr(block + 1) + CacheLine - 1) & ~quintptr(CacheLine - 1);
    block->NextSlot = reinterpret_cast<TKVFileItem *>(firstSlot);
    block->NextText = reinterpret_cast<char16_t *>(block->NextSlot + Slots);
    block->TextEnd = block->NextText + TextUnits;
    return block;
}

void ReleaseBlock(TKVItemBlock *Block)
{
    if (--Block->Refs == 0) {
        Block->~TKVItemBlock();
        std::free(Block);
    }
}

// Copies the units of a text that does not overlap Out. A name is short: a few fixed-size
// pieces, the last ending where the text does (overlapping the one before), instead of a call
// into the library per name.
inline void CopyUnits(char16_t *Out, const char16_t *In, qsizetype N)
{
    // The first and the last Units units, which between them cover N from Units to twice as many.
    const auto ends = [Out, In, N](auto Units) {
        constexpr qsizetype units = decltype(Units)::value;
        std::memcpy(Out, In, sizeof(char16_t) * units);
        std::memcpy(Out + N - units, In + N - units, sizeof(char16_t) * units);
    };
    if (N > 32)
        std::memcpy(Out, In, sizeof(char16_t) * size_t(N));
    else if (N >= 16)
        ends(std::integral_constant<qsizetype, 16>());
    else if (N >= 8)
        ends(std::integral_constant<qsizetype, 8>());
    else if (N >= 4)
        ends(std::integral_constant<qsizetype, 4>());
    else if (N >= 2)
        ends(std::integral_constant<qsizetype, 2>());
    else if (N == 1)
        Out[0] = In[0];
}

} // namespace

void TKVFileItemDeleter::operator()(TKVFileItem *Item) const noexcept
{
    if (!Item) return;
    TKVItemBlock *block = Item->FBlock;
    if (!block) {
        delete Item;
        return;
    }
    Item->~TKVFileItem();
    ReleaseBlock(block);
}

// ---------------------------------------------------------------------------------------------
// TKVFileItem

TKVFileItem::TKVFileItem(TKVFileList *Owner) : FOwner(Owner) {}

TKVFileItem::~TKVFileItem()
{
    if (FTextBlock) ReleaseBlock(FTextBlock);
}

void TKVFileItem::SetOwnText(QString &&Text)
{
    FText = std::move(Text);
    if (FTextBlock) {
        ReleaseBlock(FTextBlock);
        FTextBlock = nullptr;
    }
}

QString TKVFileItem::TextCopy() const
{
    // A name in a block is only lent to FText: whatever leaves the entry gets characters of its own.
    return FTextBlock ? QString(FText.constData(), FText.size()) : FText;
}

void TKVFileItem::SetText(QStringView Name, QStringView Ext)
{
    // Written in place into one allocation of the final size; a text of its own that is about
    // that size already (a reused entry's) is written over. Callers pass texts of their own: one
    // that shares FText's memory leaves FText shared, and a new one is made.
    const qsizetype size = Name.size() + (Ext.isEmpty() ? 0 : Ext.size() + 1);
    const qsizetype room = FText.capacity();
    const bool inPlace = !FTextBlock && FText.isDetached() && room >= size && room <= 2 * size + 16;
    QString text;
    if (inPlace)
        FText.resize(size);
    else
        text = QString(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(inPlace ? FText.data() : text.data());
    CopyUnits(out, Name.utf16(), Name.size());
    if (!Ext.isEmpty()) {
        out[Name.size()] = u'.';
        CopyUnits(out + Name.size() + 1, Ext.utf16(), Ext.size());
    }
    if (!inPlace) SetOwnText(std::move(text));
    FNameLength = qint32(Name.size());
}

QString TKVFileItem::Name() const
{
    return FTextBlock ? NameView().toString() : FText.left(FNameLength);
}

void TKVFileItem::SetName(const QString &Value)
{
    if (FOwner) FOwner->ForgetSortKeys();
    const QString ext = Ext();
    SetText(Value, ext);
}

QString TKVFileItem::Ext() const
{
    return ExtView().toString();
}

void TKVFileItem::SetExt(const QString &Value)
{
    if (FOwner) FOwner->ForgetSortKeys();
    const QString name = Name();
    SetText(name, Value);
}

static_assert(sizeof(TKVFileItem) <= 128, "a listed entry fits in two cache lines");

TKVFileItem::TRare &TKVFileItem::Rare()
{
    if (!FRare) {
        FRare = std::make_unique<TRare>();
        if (FOwner) FOwner->FEntryTexts = true;
    }
    return *FRare;
}

const QString TKVFileItem::FNoText;

void TKVFileItem::SetFileType(const QString &Value)
{
    FTypeNumber = FOwner ? FOwner->TypeNumber(Value) : 0;
    if (FTypeNumber != 0) FOwner->FEntryTexts = true;
    // Kept apart where the owner's table cannot take it.
    if (FTypeNumber == 0 && (FRare || !Value.isEmpty()))
        Rare().FileType = Value;
    else if (FRare)
        FRare->FileType.clear();
}

void TKVFileItem::SetFileTypeNumber(quint16 Number)
{
    FTypeNumber = Number;
    if (Number != 0 && FOwner) FOwner->FEntryTexts = true;
    if (FRare) FRare->FileType.clear();
}

void TKVFileItem::MoveTo(TKVFileList *List)
{
    if (FOwner == List) return;
    const QString type = FileType();
    FOwner = List;
    SetFileType(type);
}

void TKVFileItem::SetDriveInfo(pruvoShell::TKVDriveInfo *Value)
{
    if (FRare || Value) Rare().DriveInfo = Value;
}

void TKVFileItem::SetFolderSizeState(qint32 Value)
{
    if (FRare || Value != -1) Rare().FolderSizeState = Value;
}

void TKVFileItem::SetFolderSizeDone(bool Value)
{
    if (FRare || Value) Rare().FolderSizeDone = Value;
}

void TKVFileItem::SetDescription(const QString &Value)
{
    if (FRare || !Value.isEmpty()) Rare().Description = Value;
}

const QString &TKVFileItem::Location() const
{
    return FRare ? FRare->Location : NoText();
}

void TKVFileItem::SetLocation(const QString &Value)
{
    if (FRare || !Value.isEmpty()) Rare().Location = Value;
}

const QString &TKVFileItem::PermissionText() const
{
    return FRare ? FRare->PermissionText : NoText();
}

QString TKVFileItem::AttributeText() const
{
    if (RemoteEntry) return PermissionText();
    if (Mode != 0) return pruvoShell::GetPermissionString(Mode);
    return pruvoShell::GetAttrString(Attributes);
}

void TKVFileItem::SetPermissionText(const QString &Value)
{
    if (FRare || !Value.isEmpty()) Rare().PermissionText = Value;
}

QStringList *TKVFileItem::ExtraInfo() const
{
    return FRare ? FRare->ExtraInfo.get() : nullptr;
}

QStringList &TKVFileItem::EnsureExtraInfo()
{
    TRare &rare = Rare();
    if (!rare.ExtraInfo) rare.ExtraInfo = std::make_unique<QStringList>();
    return *rare.ExtraInfo;
}

void TKVFileItem::ClearExtraInfo()
{
    if (FRare) FRare->ExtraInfo.reset();
}

bool TKVFileItem::HasExtraInfo() const
{
    return FRare && FRare->ExtraInfo && !FRare->ExtraInfo->isEmpty();
}

QString TKVFileItem::GetFileName() const
{
    if (ItemType == fitFolder) return Name();
    if (ItemType == fitDrive) return Name() + QLatin1String(":\\");
    return TextCopy();
}

bool TKVFileItem::FileNameIs(QStringView Value) const
{
    if (ItemType == fitFolder) return Value == NameView();
    if (ItemType == fitDrive)
        return Value.size() == FNameLength + 2 && Value.startsWith(NameView()) &&
               Value.endsWith(QLatin1String(":\\"));
    return Value == FText;
}

void TKVFileItem::SetFileName(const QString &Value)
{
    if (FOwner) FOwner->ForgetSortKeys();
    if (ItemType == fitFolder || ItemType == fitDrive) {
        SetName(Value);
        return;
    }
    SetOwnText(QString(Value));
    FNameLength = qint32(NameLengthOf(Value));
}

void TKVFileItem::Assign(const TKVFileItem &Other)
{
    if (&Other == this) return;
    if (FOwner) FOwner->ForgetSortKeys();
    SetOwnText(Other.TextCopy());
    FNameLength = Other.FNameLength;
    SetFileType(Other.FileType());
    SetDescription(Other.Description());
    SetLocation(Other.Location());
    SetPermissionText(Other.PermissionText());
    ItemType = Other.ItemType;
    Size = Other.Size;
    Attributes = Other.Attributes;
    LastWriteTime = Other.LastWriteTime;
    RemoteEntry = Other.RemoteEntry;
    SetDriveInfo(Other.DriveInfo());
    FIndex[0] = FIndex[1] = qint32(Other.Index());
    ImageIndex = Other.ImageIndex.load();
    OverlayIndex = Other.OverlayIndex.load();
    ThumbnailIndex = Other.ThumbnailIndex.load();
    SetFolderSizeState(Other.FolderSizeState());
    Cut = Other.Cut;
    NameTruncated = Other.NameTruncated;
    Clickable = Other.Clickable;
    FSelected = Other.FSelected;
    SetFolderSizeDone(Other.FolderSizeDone());
    Mode = Other.Mode;
    ThumbTop = Other.ThumbTop;
    ThumbLeft = Other.ThumbLeft;
    TextColor = Other.TextColor;
}

// ---------------------------------------------------------------------------------------------
// TKVFileList

TKVFileList::TKVFileList(TKVCustomFileListView *OwnerControl) : FOwnerControl(OwnerControl) {}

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

void TKVFileList::Reserve(int Count)
{
    if (Count <= FCapacity || FHoldBack) return;
    SettleGrowth();
    // Still in steps of a quarter, for a source that adds a folder in pieces.
    FCapacity = std::max(Count, FCapacity + FCapacity / 4);
    FItems.reserve(size_t(FCapacity));
}

void TKVFileList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

void TKVFileList::ChangedUnlessUpdating()
{
    if (!GetUpdating()) Changed();
}

TKVFileItem *TKVFileList::Add(std::unique_ptr<TKVFileItem> Item)
{
    return Append(TKVFileItemPtr(Item.release()));
}

TKVFileItem *TKVFileList::Append(TKVFileItemPtr Item)
{
    if (!Item) return nullptr;
    FPageOrder.clear();
    TKVFileItem *item = Item.get();
    if (item->FOwner != this) item->MoveTo(this);
    if (item->FRare || item->FTypeNumber != 0) FEntryTexts = true;
    if (FHoldBack) {
        FHeld.push_back(std::move(Item));
        return item;
    }
    SettleGrowth();
    FTotalsKnown = false;
    if (Count() == FCapacity) Grow();
    item->FIndex[FIndexSlot] = Count();
    FItems.push_back(std::move(Item));
    ChangedUnlessUpdating();
    return item;
}

TKVItemBlock &TKVFileList::BlockWithRoom(qsizetype Units)
{
    if (FBlock && FBlock->SlotsLeft > 0 && FBlock->TextEnd - FBlock->NextText >= Units) return *FBlock;
    // Blocks grow with the list, so a small folder takes little. Text room follows the names so
    // far, with a sixteenth to spare: what a block leaves unused, slots or text, is all present.
    const qint32 slotCount = qint32(std::clamp(Count(), 16, 1024));
    // A list whose names all come as texts of their own (Add) keeps none here: room for them
    // would only be made present and never written. The first name read into a block asks for
    // room itself.
    const qint64 expected = FBlockNames > 0 ? slotCount * FBlockUnits / FBlockNames
                            : Units > 0     ? slotCount * 24
                                            : 0;
    const qsizetype units = std::max<qsizetype>(Units, qsizetype(expected + expected / 16 + 32));
    TKVItemBlock *block = NewBlock(slotCount, units);
    if (FBlock) ReleaseBlock(FBlock);
    FBlock = block;
    return *block;
}

TKVFileItemPtr TKVFileList::NewItem()
{
    if (FSpareNext >= FSpare.size()) {
        TKVItemBlock &block = BlockWithRoom(0);
        TKVFileItem *item = new (block.NextSlot++) TKVFileItem(this);
        --block.SlotsLeft;
        ++block.Refs;
        item->FBlock = &block;
        return TKVFileItemPtr(item);
    }
    TKVFileItem *item = FSpare[FSpareNext++];
    // Spare entries have not been read since the last fill: they are asked for well ahead,
    // all of each, and their texts once the entries have come.
    if (FSpareNext + 16 < FSpare.size()) {
        const char *ahead = reinterpret_cast<const char *>(FSpare[FSpareNext + 16]);
        for (size_t line = 0; line < sizeof(TKVFileItem); line += 64)
            __builtin_prefetch(ahead + line, 1);
    }
    if (FSpareNext + 8 < FSpare.size()) {
        // The text's header (its size and room, read first) may lie in the line before its units.
        const char *text = reinterpret_cast<const char *>(FSpare[FSpareNext + 8]->FText.constData());
        __builtin_prefetch(text - sizeof(QArrayData), 1);
        __builtin_prefetch(text, 1);
    }
    // Made new in place in its own slot; only the text's memory is kept, for SetText to write
    // over (a name in a block is let go).
    TKVItemBlock *block = item->FBlock;
    QString text = item->FTextBlock ? QString() : std::move(item->FText);
    item->~TKVFileItem();
    new (item) TKVFileItem(this);
    item->FBlock = block;
    item->FText = std::move(text);
    return TKVFileItemPtr(item);
}

void TKVFileList::FreeSpare()
{
    const size_t n = FSpare.size();
    for (size_t i = FSpareNext; i < n; ++i) {
        if (i + 48 < n) __builtin_prefetch(FSpare[i + 48]);
        if (i + 24 < n) __builtin_prefetch(FSpare[i + 24]->FText.constData());
        TKVFileItemDeleter()(FSpare[i]);
    }
    FSpare.clear();
    // Room for the next refill's pointers is kept while the list is about that large.
    if (FSpare.capacity() > 2 * FItems.size() + 1024) FSpare.shrink_to_fit();
    FSpareNext = 0;
}

TKVFileItem *TKVFileList::Add(QString FullName, quint64 Size, TKVFileTime Time, quint32 Attributes)
{
    TKVFileItemPtr item = NewItem();
    // The full name already is the stored text: a folder's or drive's whole, a file's "name.ext"
    // with only the split point to find.
    item->FText = std::move(FullName);
    return AppendNamed(std::move(item), Size, Time, Attributes);
}

TKVFileItem *TKVFileList::AppendNamed(TKVFileItemPtr Item, quint64 Size, TKVFileTime Time, quint32 Attributes)
{
    const bool whole = (Attributes & (KVAttr::Directory | KVAttr::Drive)) != 0;
    Item->FNameLength = qint32(whole ? Item->FText.size() : NameLengthOf(Item->FText));
    if (whole) {
        Item->ItemType = (Attributes & KVAttr::Directory) ? fitFolder : fitDrive;
    } else {
        Item->Size = Size;
        Item->ItemType = (Attributes & KVAttr::Other) ? fitOther : fitFile;
    }
    Item->LastWriteTime = Time;
    Item->Attributes = Attributes;
    return Append(std::move(Item));
}

TKVFileItem *TKVFileList::AddEncoded(const char *FullName, qsizetype Length, quint64 Size, TKVFileTime Time,
                                     quint32 Attributes)
{
    // A name never takes more characters than it has bytes; what it leaves goes to the next. The
    // block is found first, so a fresh entry's slot comes from it too.
    TKVItemBlock &block = BlockWithRoom(Length);
    TKVFileItemPtr item = NewItem();
    char16_t *text = block.NextText;
    const qsizetype units = KVDecodeNameInto(FullName, Length, text);
    block.NextText += units;
    ++block.Refs;
    FBlockUnits += units;
    ++FBlockNames;
    item->FText = QString::fromRawData(reinterpret_cast<const QChar *>(text), units);
    item->FTextBlock = &block;
    return AppendNamed(std::move(item), Size, Time, Attributes);
}

TKVFileItem *TKVFileList::Add(const QString &Name, const QString &Ext, quint64 Size, TKVFileTime Time,
                              quint32 Attributes)
{
    TKVFileItemPtr item = NewItem();
    item->SetText(Name, Ext);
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
    return Append(std::move(item));
}

void TKVFileList::AddFiles(const TKVFileList &Other)
{
    BeginUpdate();
    // By index and up to the starting count: adding a list to itself copies it once.
    const int n = Other.Count();
    for (int i = 0; i < n; ++i) {
        auto item = std::make_unique<TKVFileItem>(this);
        item->Assign(*Other.FItems[size_t(i)]);
        Add(std::move(item));
    }
    EndUpdate();
}

void TKVFileList::Assign(const TKVFileList &Other)
{
    if (&Other == this) return;
    BeginUpdate();
    Clear();
    AddFiles(Other);
    EndUpdate();
}

void TKVFileList::Clear()
{
    SettleGrowth();
    DropLentOrder();
    FHeld.clear();
    FGrowSettled = false;
    FTotalsKnown = false;
    FKeepSortKeys = false;
    FEntryTexts = false;
    ForgetSortKeys();
    // Kept, or freed, in the order they lie in memory: sorting has shuffled them, and walking
    // them shuffled waits on memory per entry and fragments the heap the next fill allocates from.
    FSpare.erase(FSpare.begin(), FSpare.begin() + qsizetype(FSpareNext));
    FSpareNext = 0;
    if (FSpare.empty() && !FItems.empty() && FPageOrder.size() == FItems.size()) {
        // The order the last fill left them in still holds exactly these entries.
        for (TKVFileItemPtr &item : FItems)
            (void)item.release();
        FSpare.swap(FPageOrder);
    } else {
        FSpare.reserve(FSpare.size() + FItems.size());
        for (TKVFileItemPtr &item : FItems)
            FSpare.push_back(item.release());
        KVOrderByAddress(FSpare);
    }
    FPageOrder.clear();
    FItems.clear();
    FCapacity = 0;
    if (GetUpdating()) return; // the refill reuses the pointers' room too
    FItems.shrink_to_fit();
    FreeSpare();
    // Nothing is left in the block being filled that the next fill could not do without.
    if (FBlock) ReleaseBlock(FBlock);
    FBlock = nullptr;
}

void TKVFileList::Delete(int Index)
{
    CheckIndex(Index);
    ForgetSortKeys();
    FTotalsKnown = false;
    FPageOrder.clear();
    FItems.erase(FItems.begin() + Index);
    ChangedUnlessUpdating();
}

void TKVFileList::Delete(TKVFileItem *Item)
{
    const int i = IndexOf(Item);
    if (i >= 0) Delete(i);
}

int TKVFileList::IndexOf(const TKVFileItem *Item) const
{
    // Identity only: the pointer may name an entry that is already gone, so it is never read.
    if (!Item) return -1;
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)].get() == Item) return i;
    }
    return -1;
}

int TKVFileList::Find(QStringView Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FItems[size_t(i)]->FileNameIs(Name)) return i;
    }
    return -1;
}

int TKVFileList::CountOfType(TKVFileItemType Kind) const
{
    return int(std::count_if(FItems.begin(), FItems.end(),
                             [Kind](const auto &item) { return item->ItemType == Kind; }));
}

quint16 TKVFileList::TypeNumber(const QString &Type)
{
    if (Type.isEmpty()) return 0;
    if (const auto it = FTypeNumbers.constFind(Type); it != FTypeNumbers.cend()) return *it;
    if (FTypeNames.size() >= 0xFFFF) return 0;
    FTypeNames.push_back(Type);
    const auto number = quint16(FTypeNames.size());
    FTypeNumbers.insert(Type, number);
    return number;
}

quint64 TKVFileList::GetTotalSize() const
{
    quint64 total = 0;
    for (const auto &item : FItems) {
        if (item->ItemType == fitFile) total += item->Size;
    }
    return total;
}

TKVFileList::TTotals TKVFileList::Totals() const
{
    if (FTotalsKnown) return FTotals;
    TTotals totals;
    KVForEachEntry<false>(FItems.begin(), FItems.end(), [&totals](const auto &Item) {
        if (Item->ItemType == fitFolder) {
            ++totals.Folders;
        } else if (Item->ItemType == fitFile) {
            ++totals.Files;
            totals.FileBytes += Item->Size;
        }
    });
    return totals;
}

TKVFileItem *TKVFileList::GetItems(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

void TKVFileList::BeginUpdate()
{
    SettleGrowth();
    if (++FUpdateCount == 1 && OnBeginUpdate) OnBeginUpdate(this);
}

void TKVFileList::EndUpdate()
{
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0) {
        FreeSpare();
        if (FItems.capacity() > 2 * FItems.size() + 64) FItems.shrink_to_fit();
        KeepPageOrder();
        Changed();
    }
}

void TKVFileList::KeepPageOrder()
{
    FPageOrder.clear();
    // Only where a refill is likely and ordering would cost: a shown large list. Entries held
    // back or in a growth step join the list later, without a Clear between.
    constexpr size_t fewest = 4096;
    if (!FKeepSortBuffers || FItems.size() < fewest || !FHeld.empty() || GrowthPending()) {
        ReleasePageOrder();
        return;
    }
    FPageOrder.reserve(FItems.size());
    TKVMemoryRuns runs;
    for (const TKVFileItemPtr &item : FItems) {
        if (!runs.Next(item.get())) {
            FPageOrder.clear();
            return;
        }
        FPageOrder.push_back(item.get());
    }
}

void TKVFileList::SetSortType(TKVFileSortType Value)
{
    if (Value == FSortType) return;
    FSortType = Value;
    ForgetSortKeys();
    ChangedUnlessUpdating();
}

void TKVFileList::SetFolderSortType(TKVFileSortType Value)
{
    if (Value == FFolderSortType) return;
    FFolderSortType = Value;
    ForgetSortKeys();
    ChangedUnlessUpdating();
}

void TKVFileList::SetSortDescend(bool Value)
{
    if (Value == FSortDescend) return;
    FSortDescend = Value;
    ForgetSortKeys();
    ChangedUnlessUpdating();
}

void TKVFileList::SetUseLogicalSort(bool Value)
{
    if (Value == FUseLogicalSort) return;
    FUseLogicalSort = Value;
    ForgetSortKeys();
    ChangedUnlessUpdating();
}

void TKVFileList::Changed()
{
    SettleGrowth();
    FVisitable = true;
    if (OnChangeBeforeSort) OnChangeBeforeSort(this);
    FVisitable = false;
    // The facts are gathered only when a handler will read them; a nested change (a handler's)
    // gathers its own.
    const bool wasInChange = std::exchange(FInChange, bool(OnChange));
    FChangeFacts = TChangeFacts();
    // Taken at once: a nested change's handler may leave one of its own.
    const std::function<void(size_t, TKVFileItem *)> visit = std::exchange(FChangeVisit, nullptr);
    if (FInChange && visit) FChangeFacts.Visit = &visit;
    Sort(true);
    FChangeFacts.Visit = nullptr;
    Reindex();
    if (OnChange) OnChange(this);
    FInChange = wasInChange;
    FChangeFacts = TChangeFacts();
}

bool TKVFileList::ChangeKindCounts(int &Folders, int &Drives) const
{
    if (!FInChange || !FChangeFacts.Counted || FChangeFacts.Of != FItems.size()) return false;
    Folders = FChangeFacts.Folders;
    Drives = FChangeFacts.Drives;
    return true;
}

bool TKVFileList::TakeChangeEntriesByAddress(std::vector<const TKVFileItem *> &Entries)
{
    if (!FInChange || FChangeFacts.ByAddress.size() != FItems.size() || FItems.empty()) return false;
    Entries = std::move(FChangeFacts.ByAddress);
    FChangeFacts.ByAddress.clear();
    return true;
}

void TKVFileList::PutFoldersFirst(int From)
{
    SettleGrowth();
    const auto first = FItems.begin() + std::clamp(From, 0, Count());
    const auto isFolder = [](const TKVFileItemPtr &Item) { return Item->ItemType == fitFolder; };
    if (std::is_partitioned(first, FItems.end(), isFolder)) return;
    ForgetSortKeys();
    std::stable_partition(first, FItems.end(), isFolder);
    Reindex();
}

void TKVFileList::Reindex()
{
    // After a sort the entries lie shuffled in memory: each place is asked for ahead of its write.
    // The place itself, not the entry's start: it lies in another cache line of the entry.
    const int slot = FIndexSlot;
    const qsizetype n = qsizetype(FItems.size());
    constexpr qsizetype ahead = 32;
    for (qsizetype i = 0; i < n; ++i) {
        if (i + ahead < n) __builtin_prefetch(&FItems[size_t(i + ahead)]->FIndex[slot], 1);
        FItems[size_t(i)]->FIndex[slot] = int(i);
    }
}

std::vector<TKVFileItem *> TKVFileList::AppendedEntries() const
{
    if (!FGrown.empty()) return FGrown;
    std::vector<TKVFileItem *> entries;
    const int from = std::clamp(FAppendedFrom, 0, Count());
    if (from == 0) return entries;
    entries.reserve(size_t(Count() - from));
    std::transform(FItems.begin() + from, FItems.end(), std::back_inserter(entries),
                   [](const TKVFileItemPtr &Item) { return Item.get(); });
    return entries;
}

void TKVFileList::ListHeldBack()
{
    FHoldBack = false;
    if (FHeld.empty()) return;
    FTotalsKnown = false;
    FPageOrder.clear();
    FAppendedFrom = Count();
    Reserve(Count() + int(FHeld.size()));
    for (TKVFileItemPtr &item : FHeld) {
        item->FIndex[FIndexSlot] = Count();
        FItems.push_back(std::move(item));
    }
    FHeld.clear();
}

void TKVFileList::DropLentOrder()
{
    for (TKVFileItemPtr &item : FLentOrder)
        (void)item.release();
    TKVPrefaultVector<TKVFileItemPtr>().swap(FLentOrder);
}

TKVFileList::~TKVFileList()
{
    SettleGrowth();
    DropLentOrder();
    FHeld.clear();
    FreeSpare();
    FItems.clear();
    if (FBlock) ReleaseBlock(FBlock);
}

} // namespace Kvfilelistview
