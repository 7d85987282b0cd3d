// The list's sort: keys built once per sort, sorted in slices on the worker threads and merged,
// and kept between the sorts of a list that grows in steps.
#include "panes/filelist/KVFileList.h"

#include "panes/filelist/KVNameCollator.h"

#include <QLocale>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <optional>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Kvfilelistview {

namespace {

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
        return Item.NameView() == QLatin1String("..") ? 0 : 1;
    case fitOther:
        return 2;
    case fitDrive:
        return 4;
    default:
        return 3;
    }
}

} // namespace

namespace {
// Collators per thread, kind and locale: ICU's may not be shared between threads, and opening
// one (with its ASCII table) for every sort costs more than a small sort.
const TKVNameCollator &ThreadCollator(bool Numeric, const QLocale &Locale)
{
    struct TCached
    {
        QString Locale;
        std::unique_ptr<TKVNameCollator> Collator;
    };
    thread_local TCached cached[2];
    TCached &c = cached[Numeric ? 1 : 0];
    const QString name = Locale.collation().bcp47Name();
    if (!c.Collator || c.Locale != name) {
        c.Collator = std::make_unique<TKVNameCollator>(Numeric, Locale);
        c.Locale = name;
    }
    return *c.Collator;
}
} // namespace

int KVCompareNoCase(QStringView A, QStringView B)
{
    return ThreadCollator(false, QLocale()).Compare(A, B);
}

int KVCompareLogical(QStringView A, QStringView B)
{
    return ThreadCollator(true, QLocale()).Compare(A, B);
}

namespace {

// A large list's sort buffers go back after its sort: kept, they would stay beside it at about
// half its size. A small list keeps them, sparing every re-sort fresh pages.
constexpr qsizetype KeepScratchEntries = 65536;

// Sort keys are built once per sort so that each of the n log n comparisons reads two small
// records and two runs of a shared buffer instead of chasing entries and their strings.
struct TSortKey
{
    quint64 Primary;
    // The first eight bytes of the name key (past what all names share), to settle most
    // comparisons without reading the bytes.
    quint64 NamePrefix;
    quint64 ExtPrefix;
    quint32 NameOffset;
    quint32 NameLength;
    quint32 ExtOffset;
    quint32 ExtLength;
    qint32 Pos;
};

// Bytes past the end count as 0, which sorts a shorter key first as the full comparison does;
// where a real byte is 0 too the full comparison decides.
inline quint64 PrefixOf(const std::uint8_t *Bytes, quint32 Length)
{
    if (Length >= 8) {
        quint64 whole;
        std::memcpy(&whole, Bytes, 8);
        return qFromBigEndian(whole);
    }
    quint64 prefix = 0;
    for (quint32 i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < Length ? Bytes[i] : 0);
    return prefix;
}

// The prefix of a name key from Depth on.
inline void SetNamePrefixes(TSortKey &Key, const std::uint8_t *Bytes, quint32 Depth)
{
    Key.NamePrefix =
        Key.NameLength > Depth ? PrefixOf(Bytes + Key.NameOffset + Depth, Key.NameLength - Depth) : 0;
}

// A name's key for a sort of names that nothing reads after it (one piece, keys not kept): where
// its bytes are and which extension key is its, a quarter of a full key's size.
struct TNameKey
{
    quint32 NameOffset;
    quint32 NameLength;
    quint32 Ext;
};

// An extension's key in a sort of names alone: each distinct one is built once.
struct TExtKeyAt
{
    quint32 Offset;
    quint32 Length;
    quint64 Prefix;
};

// What the name sort moves about in place of whole keys: eight bytes of a name key from some
// depth on (bytes past the end as 0), how much of the key those bytes hold (9: more follows), and
// which key it is.
struct TNameRecord
{
    quint64 Chunk;
    quint32 Key;
    quint32 Held;
};

// The eight bytes of a name key from Depth on, as one number whose order is the bytes' order.
template <typename K>
inline quint64 ChunkOf(const K &Key, const std::uint8_t *Bytes, quint32 Depth, quint32 &Held)
{
    const quint32 left = Key.NameLength > Depth ? Key.NameLength - Depth : 0;
    Held = std::min<quint32>(left, 9);
    return PrefixOf(Bytes + Key.NameOffset + Depth, left);
}

// Moves the records into runs by one value each (below Buckets) and returns where each value's
// run starts (the last entry is the end). With Spare room for them all they are counted out to it
// and copied back: independent stores. Else in place, where each store waits on the last. The
// order within a run is not kept: the full order settles every tie later.
template <size_t Buckets, typename F>
std::array<quint32, Buckets + 1> CountInto(TNameRecord *Records, size_t Count, TNameRecord *Spare,
                                           const F &Value)
{
    std::array<quint32, Buckets + 1> starts{};
    constexpr size_t ways = 4;
    if (Count >= 1024) {
        // Many records with few values in a row would each wait on the last one's count: four
        // counts taken apart and added up after keep them independent.
        std::array<std::array<quint32, Buckets>, ways> part{};
        size_t i = 0;
        for (; i + ways <= Count; i += ways)
            for (size_t w = 0; w < ways; ++w)
                ++part[w][Value(Records[i + w])];
        for (; i < Count; ++i)
            ++part[0][Value(Records[i])];
        for (size_t b = 0; b < Buckets; ++b)
            starts[b + 1] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
    } else {
        for (size_t i = 0; i < Count; ++i)
            ++starts[Value(Records[i]) + 1];
    }
    for (size_t b = 1; b <= Buckets; ++b)
        starts[b] += starts[b - 1];
    std::array<quint32, Buckets> next;
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    if (Spare) {
        for (size_t i = 0; i < Count; ++i)
            Spare[next[Value(Records[i])]++] = Records[i];
        std::copy(Spare, Spare + Count, Records);
        return starts;
    }
    for (size_t b = 0; b < Buckets; ++b) {
        while (next[b] < starts[b + 1]) {
            // The record here goes to its own run's next free place, and the one it displaces on,
            // until one belongs here.
            TNameRecord record = Records[next[b]];
            for (size_t v = Value(record); v != b; v = Value(record))
                std::swap(record, Records[next[v]++]);
            Records[next[b]++] = record;
        }
    }
    return starts;
}

// What the sort of name records reads: the keys, their bytes and the order.
template <typename K, typename Less> struct TNameSort
{
    const K *Keys;
    const std::uint8_t *Bytes;
    bool Descend;
    const Less &FullLess;
    // Room for runs of up to SpareCount records to be counted through.
    TNameRecord *Spare;
    size_t SpareCount;

    // Orders Count records of keys alike in their first Depth bytes by the rest of their name
    // keys, in place. The records are moved into runs by the first byte of their chunks that
    // differs among them (bytes all of them share cost nothing), each run on by the next, and
    // runs alike in all eight by how much of the key the chunk holds and then by the next eight
    // bytes: no comparison branches, which a sort of many names that begin alike spends most of
    // its time mispredicting.
    void Sort(TNameRecord *Records, size_t Count, quint32 Depth) const
    {
        constexpr size_t fewest = 64;
        if (Count < fewest) {
            SortFew(Records, Count);
            return;
        }
        quint64 differ = 0;
        bool heldDiffer = false;
        for (size_t i = 1; i < Count; ++i) {
            differ |= Records[i].Chunk ^ Records[0].Chunk;
            heldDiffer = heldDiffer || Records[i].Held != Records[0].Held;
        }
        const auto onEach = [&](const auto &Starts, const auto &Run) {
            for (size_t b = 0; b + 1 < Starts.size(); ++b)
                if (Starts[b + 1] - Starts[b] >= 2) Run(Records + Starts[b], Starts[b + 1] - Starts[b]);
        };
        if (differ != 0) {
            const int high = (63 - qCountLeadingZeroBits(differ)) / 8;
            const int low = qCountTrailingZeroBits(differ) / 8;
            if (high - low < 3 && SpareFor(Count)) {
                // Few bytes differ: counted from the lowest up, the run ends ordered by its chunks
                // (no run per byte value each sorted apart). Records alike in all eight go on.
                CountFromLow(Records, Count, low, high);
                for (size_t i = 0; i < Count;) {
                    size_t j = i + 1;
                    while (j < Count && Records[j].Chunk == Records[i].Chunk)
                        ++j;
                    if (j - i >= 2) Sort(Records + i, j - i, Depth);
                    i = j;
                }
                return;
            }
            const int shift = high * 8;
            const quint64 flip = Descend ? 0xFF : 0;
            const auto starts = CountInto<256>(Records, Count, SpareFor(Count), [&](const TNameRecord &R) {
                return size_t(((R.Chunk >> shift) ^ flip) & 0xFF);
            });
            onEach(starts, [&](TNameRecord *R, size_t N) { Sort(R, N, Depth); });
            return;
        }
        // Chunks all alike: a key that ends in them comes before a longer one.
        const auto deeper = [&](TNameRecord *R, size_t N) {
            if (R[0].Held != 9) {
                SortFew(R, N); // names alike to the end
                return;
            }
            // The records' keys lie anywhere by now: each key, then its bytes, is asked for
            // some steps ahead, or every record waits on memory twice.
            for (size_t i = 0; i < N; ++i) {
                if (i + 32 < N) __builtin_prefetch(&Keys[R[i + 32].Key]);
                if (i + 16 < N) {
                    const K &ahead = Keys[R[i + 16].Key];
                    __builtin_prefetch(Bytes + ahead.NameOffset + Depth + 8);
                }
                R[i].Chunk = ChunkOf(Keys[R[i].Key], Bytes, Depth + 8, R[i].Held);
            }
            Sort(R, N, Depth + 8);
        };
        if (!heldDiffer) {
            deeper(Records, Count);
            return;
        }
        const auto starts = CountInto<10>(Records, Count, SpareFor(Count), [this](const TNameRecord &R) {
            return size_t(Descend ? 9 - R.Held : R.Held);
        });
        onEach(starts, deeper);
    }

    TNameRecord *SpareFor(size_t Count) const { return Count <= SpareCount ? Spare : nullptr; }

    // Orders the records by bytes Low to High of their chunks, the only ones that differ among
    // them: a byte at a time from the lowest, each pass keeping the order of the last, between
    // the records and Spare (room for them all), ending in the records.
    void CountFromLow(TNameRecord *Records, size_t Count, int Low, int High) const
    {
        constexpr int most = 3;
        const int passes = High - Low + 1;
        const quint64 flip = Descend ? 0xFF : 0;
        std::array<std::array<quint32, 256>, most> counts{};
        for (size_t i = 0; i < Count; ++i)
            for (int p = 0; p < passes; ++p)
                ++counts[size_t(p)][((Records[i].Chunk >> (8 * (Low + p))) ^ flip) & 0xFF];
        TNameRecord *from = Records, *to = Spare;
        for (int p = 0; p < passes; ++p) {
            std::array<quint32, 256> &next = counts[size_t(p)];
            bool one = false; // all alike in this byte: nothing to move
            quint32 sum = 0;
            for (quint32 &c : next) {
                one = one || c == Count;
                sum += std::exchange(c, sum);
            }
            if (one) continue;
            const int shift = 8 * (Low + p);
            for (size_t i = 0; i < Count; ++i)
                to[next[((from[i].Chunk >> shift) ^ flip) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        if (from != Records) std::copy(from, from + Count, Records);
    }

    // A short run by comparing: the chunks and what they hold settle most pairs without reading
    // the keys.
    void SortFew(TNameRecord *Records, size_t Count) const
    {
        std::sort(Records, Records + Count, [this](const TNameRecord &A, const TNameRecord &B) {
            if (A.Chunk != B.Chunk) return (A.Chunk < B.Chunk) != Descend;
            if (A.Held != B.Held) return (A.Held < B.Held) != Descend;
            return FullLess(Keys[A.Key], Keys[B.Key]);
        });
    }
};

// The order of Count keys at Keys whose name keys decide first, as their indexes: records of
// eight key bytes are counted into order, run by run of equal bytes deeper into the names.
// Records and Spare are the caller's, so that a list refilled often may keep them.
// Records already made (MakeRecords false) name key i at i and hold its first eight bytes.
template <typename K, typename Less>
void NameOrder(const K *Keys, size_t Count, const std::uint8_t *Bytes, bool Descend, const Less &FullLess,
               TKVPrefaultVector<TNameRecord> &Records, TKVPrefaultVector<TNameRecord> &Spare,
               bool MakeRecords = true)
{
    TKVPrefaultVector<TNameRecord> &records = Records;
    if (MakeRecords) {
        records.resize(Count);
        for (size_t i = 0; i < Count; ++i) {
            records[i].Key = quint32(i);
            records[i].Chunk = ChunkOf(Keys[i], Bytes, 0, records[i].Held);
        }
    }
    // Room to count through for all but the largest runs: a list of a million names would
    // otherwise need as much again beside its records.
    constexpr size_t spareMost = 128 * 1024;
    TKVPrefaultVector<TNameRecord> &spare = Spare;
    spare.resize(std::min(Count, spareMost));
    const TNameSort<K, Less> sort{Keys, Bytes, Descend, FullLess, spare.data(), spare.size()};
    sort.Sort(records.data(), Count, 0);
}

// Sorts keys whose name keys decide first. With Spare, room for as many keys, they pass through
// it: independent reads, which memory serves many at once. Without, they follow the order's
// cycles in place, waiting on each key in turn.
template <typename Less>
void SortByName(TSortKey *First, TSortKey *Last, TSortKey *Spare, const std::uint8_t *Bytes, bool Descend,
                const Less &FullLess)
{
    const size_t count = size_t(Last - First);
    if (count < 2) return;
    TKVPrefaultVector<TNameRecord> order, spare;
    NameOrder(First, count, Bytes, Descend, FullLess, order, spare);
    TKVPrefaultVector<TNameRecord>().swap(spare);
    if (Spare) {
        for (size_t i = 0; i < count; ++i)
            Spare[i] = First[order[i].Key];
        std::copy(Spare, Spare + count, First);
        return;
    }
    // A record that names its own place is done.
    for (size_t i = 0; i < count; ++i) {
        if (order[i].Key == i) continue;
        const TSortKey held = First[i];
        size_t at = i;
        for (;;) {
            const size_t from = order[at].Key;
            order[at].Key = quint32(at);
            if (from == i) break;
            First[at] = First[from];
            at = from;
        }
        First[at] = held;
    }
}

inline int CompareBytes(const std::uint8_t *Bytes, quint32 OffA, quint32 LenA, quint32 OffB, quint32 LenB)
{
    const int r = std::memcmp(Bytes + OffA, Bytes + OffB, std::min(LenA, LenB));
    if (r != 0) return r < 0 ? -1 : 1;
    return LenA < LenB ? -1 : (LenA > LenB ? 1 : 0);
}

// Merges the sorted runs of From that Bounds delimit (from 0 to the end) pairwise, round by
// round, between From and To; the result ends in To.
template <typename Less>
void MergeRuns(TSortKey *From, TSortKey *To, std::vector<qsizetype> Bounds, const Less &less)
{
    TSortKey *from = From, *to = To;
    while (Bounds.size() > 2) {
        std::vector<qsizetype> next;
        for (size_t i = 0; i + 1 < Bounds.size(); i += 2) {
            if (i + 2 < Bounds.size())
                std::merge(from + Bounds[i], from + Bounds[i + 1], from + Bounds[i + 1], from + Bounds[i + 2],
                           to + Bounds[i], less);
            else
                std::copy(from + Bounds[i], from + Bounds[i + 1], to + Bounds[i]);
            next.push_back(Bounds[i]);
        }
        next.push_back(Bounds.back());
        Bounds = std::move(next);
        std::swap(from, to);
    }
    if (from != To) std::copy(from + Bounds.front(), from + Bounds.back(), To + Bounds.front());
}

struct TSortPlan
{
    bool UsePrimary = false;
    bool ExtFirst = false;
    bool UseExt = true;
    bool Logical = true;
    bool Descend = false;
    // What the primary key reads, and the locale the keys are made in: kept keys are only
    // used again for the same.
    int Type = 0;
    QString LocaleName;

    bool operator==(const TSortPlan &) const = default;
};

// An array of plain records that grows by moving its pages, never by copying them: a growing
// list's kept keys reach tens of megabytes, and a step that had to copy them (and fault in a
// fresh block twice their size) would hold the interface for as long. New records are left
// uninitialised.
template <typename T> class TGrowArray
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TGrowArray() = default;
    TGrowArray(TGrowArray &&Other) noexcept { *this = std::move(Other); }
    TGrowArray &operator=(TGrowArray &&Other) noexcept
    {
        if (this != &Other) {
            Free();
            std::swap(FData, Other.FData);
            std::swap(FSize, Other.FSize);
            std::swap(FBytes, Other.FBytes);
        }
        return *this;
    }
    ~TGrowArray() { Free(); }

    T *data() { return FData; }
    const T *data() const { return FData; }
    size_t size() const { return FSize; }
    T &operator[](size_t I) { return FData[I]; }
    const T &operator[](size_t I) const { return FData[I]; }
    void resize(size_t Count)
    {
        const size_t wanted = Count * sizeof(T);
        if (wanted > FBytes) {
            const size_t page = size_t(::sysconf(_SC_PAGESIZE));
            const size_t bytes = (std::max(wanted, 2 * FBytes) + page - 1) / page * page;
            void *at =
                FData ? ::mremap(FData, FBytes, bytes, MREMAP_MAYMOVE)
                      : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (at == MAP_FAILED) throw std::bad_alloc();
            FData = static_cast<T *>(at);
            FBytes = bytes;
        }
        FSize = Count;
    }

private:
    void Free()
    {
        if (FData) ::munmap(FData, FBytes);
        FData = nullptr;
        FSize = 0;
        FBytes = 0;
    }

    T *FData = nullptr;
    size_t FSize = 0;
    size_t FBytes = 0;
};

// One group's keys of a list that grows in steps, kept from its last sort for the next: key i
// is the group's entry i then, and names are trimmed by Common bytes as TrimCommonNamePrefix
// would for the whole group.
struct TKeptKeys
{
    TGrowArray<TSortKey> Keys;
    TGrowArray<std::uint8_t> Bytes;
    quint32 Common = 0;
    TSortPlan Plan;
    bool Ascii = false; // name keys from the ASCII table
    bool Valid = false;
};

} // namespace

struct TKVFileList::TSortScratch
{
    TKVPrefaultVector<TSortKey> Keys;
    TKVPrefaultVector<TSortKey> Merged;
    TKVPrefaultVector<std::uint8_t> Groups;
    TKVKeyBytes Bytes;
    TKVPrefaultVector<TKVFileItemPtr> Sorted;
    // The name sort's on the interface thread; kept only with KeepBuffers.
    TKVPrefaultVector<TNameKey> NameKeys;
    TKVPrefaultVector<TNameRecord> Records;
    TKVPrefaultVector<TNameRecord> Spare;
    // The files' name keys (in NameKeys, Bytes and Records) when the group walk made them, or
    // whether a name of theirs had no ASCII key; for the files' sort of the same change only.
    enum class TFileKeys : std::uint8_t { None, Made, Refused } FileKeys = TFileKeys::None;
    std::vector<TExtKeyAt> FileExts;
    // A large list keeps its buffers from one sort to the next too (see SetKeepSortBuffers).
    bool KeepBuffers = false;
    // One key buffer per worker, kept like the rest.
    std::vector<TKVKeyBytes> ChunkBytes;
    // Of the folders and of the files, while the list keeps its keys.
    TKeptKeys KeptFolders;
    TKeptKeys KeptFiles;
    // The size of each group after the last sort.
    std::array<qsizetype, 5> KeptCounts{};
    quint64 KeptFileBytes = 0; // of the files counted there
    bool CountsKept = false;
};

void TKVFileList::TSortScratchDeleter::operator()(TSortScratch *Scratch) const noexcept
{
    delete Scratch;
}

void TKVFileList::ForgetSortKeys()
{
    SettleGrowth();
    if (!FScratch) return;
    FScratch->CountsKept = false;
    for (TKeptKeys *kept : {&FScratch->KeptFolders, &FScratch->KeptFiles}) {
        if (FKeepSortKeys)
            kept->Valid = false;
        else
            *kept = TKeptKeys();
    }
}

namespace {

struct TKeyJob
{
    const TSortPlan &Plan;
    const std::function<quint64(const TKVFileItem &)> &Primary;
    const QLocale &Locale;
    // Name keys from the collation's ASCII table while every name so far had one; a slice that
    // meets a name without one clears it, and all keys are built again from ICU.
    bool Ascii;
    std::atomic<bool> &AllAscii;
};

// Room in Bytes for the keys of entries [Begin, End). Room for the longest keys a name may have
// is only reserved; what the names are likely to use, judged from a few of them, is made present
// at once. Prefaulted room they leave unused would stay resident beside a large list.
template <typename Iter> void ReserveKeyBytes(Iter First, qsizetype Begin, qsizetype End, TKVKeyBytes &Bytes)
{
    const size_t guess = size_t(End - Begin) * 24;
    if (Bytes.size() >= guess) return;
    constexpr qsizetype samples = 64;
    const qsizetype step = std::max<qsizetype>(1, (End - Begin) / samples);
    size_t units = 0, seen = 0;
    for (qsizetype i = Begin; i < End && seen < size_t(samples); i += step, ++seen)
        units += size_t(First[i]->NameView().size());
    // An ASCII key takes a byte a character and two more a digit run.
    const size_t likely = seen ? size_t(End - Begin) * (units / seen + 4) : 0;
    Bytes.reserve(guess);
    KVPrefault(Bytes.data(), std::min(guess, likely));
    Bytes.resize(guess);
}

// Builds the keys of entries [Begin, End) into Keys and Bytes, offsets relative to Bytes.
template <typename Iter>
void BuildKeys(Iter First, qsizetype Begin, qsizetype End, const TKeyJob &Job, TSortKey *Keys,
               TKVKeyBytes &Bytes, size_t &Used)
{
    const TKVNameCollator &names = ThreadCollator(Job.Plan.Logical, Job.Locale);
    const TKVNameCollator &exts = ThreadCollator(false, Job.Locale);
    // A folder holds few distinct extensions: each one's key is built once.
    struct TExtKey
    {
        quint32 Offset;
        quint32 Length;
        quint64 Prefix;
    };
    TKVByExt<TExtKey> extKeys;
    ReserveKeyBytes(First, Begin, End, Bytes);
    size_t used = 0;
    for (qsizetype i = Begin; i < End; ++i) {
        if (Job.Ascii && !Job.AllAscii.load(std::memory_order_relaxed)) return;
        if (i + 48 < End) __builtin_prefetch(First[i + 48].get());
        if (i + 24 < End) __builtin_prefetch(First[i + 24]->NameView().data());
        const TKVFileItem &item = *First[i];
        TSortKey &key = Keys[i];
        key.Primary = Job.Plan.UsePrimary ? Job.Primary(item) : 0;
        key.NameOffset = quint32(used);
        if (Job.Ascii) {
            if (!names.AppendAsciiKey(item.NameView(), Bytes, used, key.NameLength)) {
                Job.AllAscii = false;
                return;
            }
        } else {
            key.NameLength = names.AppendKey(item.NameView(), Bytes, used);
        }
        used += key.NameLength;
        key.ExtOffset = 0;
        key.ExtLength = 0;
        key.ExtPrefix = 0;
        if (Job.Plan.UseExt) {
            const TExtKey &known = extKeys.Get(item.ExtView(), [&](QStringView Ext) {
                const quint32 length = exts.AppendKey(Ext, Bytes, used);
                const TExtKey at{quint32(used), length, PrefixOf(Bytes.data() + used, length)};
                used += length;
                return at;
            });
            key.ExtOffset = known.Offset;
            key.ExtLength = known.Length;
            key.ExtPrefix = known.Prefix;
        }
        key.Pos = qint32(i);
    }
    Used = used;
}

// Where each worker's slice of Count keys starts; slice Workers is the end.
struct TSlices
{
    qsizetype Count;
    int Workers;
    qsizetype Start(int W) const { return Count * W / Workers; }
};

// Builds the keys of [First, Last) into Scratch.Keys over one shared byte buffer, with their
// extension prefixes; the name prefixes are left to TrimCommonNamePrefix. Returns the bytes
// used; Ascii tells whether the names' keys came from the ASCII table (tried only with
// TryAscii), which compare only with keys made the same way.
template <typename Iter>
size_t BuildSortKeys(Iter First, const TSlices &Slices, const TSortPlan &Plan,
                     const std::function<quint64(const TKVFileItem &)> &Primary, const QLocale &Locale,
                     TKVFileList::TSortScratch &Scratch, bool TryAscii, bool &Ascii)
{
    TKVPrefaultVector<TSortKey> &keys = Scratch.Keys;
    TKVKeyBytes &bytes = Scratch.Bytes;
    const int workers = Slices.Workers;
    keys.resize(size_t(Slices.Count));
    // Collation keys are most of a large sort's work: they are built in parallel slices.
    std::vector<TKVKeyBytes> &chunkBytes = Scratch.ChunkBytes;
    if (chunkBytes.size() < size_t(workers)) chunkBytes.resize(size_t(workers));
    std::vector<size_t> used(size_t(workers), 0);
    std::atomic<bool> allAscii{TryAscii};
    for (const bool ascii : {true, false}) {
        if (ascii && !TryAscii) continue;
        const TKeyJob job{Plan, Primary, Locale, ascii, allAscii};
        KVRunParallel(workers, [&](int W) {
            BuildKeys(First, Slices.Start(W), Slices.Start(W + 1), job, keys.data(),
                      workers == 1 ? bytes : chunkBytes[size_t(W)], used[size_t(W)]);
        });
        if (allAscii) break;
    }
    Ascii = allAscii;
    if (workers > 1) {
        // One shared buffer again, so the comparisons read a single run of bytes.
        size_t total = 0;
        for (const size_t n : used)
            total += n;
        if (bytes.size() < total) {
            bytes.reserve(total);
            KVPrefault(bytes.data(), total);
            bytes.resize(total);
        }
        size_t base = 0;
        for (int w = 0; w < workers; ++w) {
            std::memcpy(bytes.data() + base, chunkBytes[size_t(w)].data(), used[size_t(w)]);
            for (qsizetype i = Slices.Start(w); i < Slices.Start(w + 1); ++i) {
                keys[size_t(i)].NameOffset += quint32(base);
                keys[size_t(i)].ExtOffset += quint32(base);
            }
            base += used[size_t(w)];
        }
    }
    size_t total = 0;
    for (const size_t n : used)
        total += n;
    return total;
}

// Names in one folder often share a beginning ("IMG_2023..."): the prefixes start after it,
// and every name key is shortened by it, so comparisons begin where names differ.
quint32 TrimCommonNamePrefix(TKVPrefaultVector<TSortKey> &Keys, const std::uint8_t *Bytes)
{
    quint32 common = Keys.empty() ? 0 : Keys[0].NameLength;
    for (const TSortKey &key : Keys) {
        quint32 i = 0;
        const quint32 n = std::min(common, key.NameLength);
        while (i < n && Bytes[key.NameOffset + i] == Bytes[Keys[0].NameOffset + i])
            ++i;
        common = i;
        if (common == 0) break;
    }
    for (TSortKey &key : Keys) {
        key.NameOffset += common;
        key.NameLength -= common;
        SetNamePrefixes(key, Bytes, 0);
    }
    return common;
}

// The order of the keys: the primary key, then names and extensions in the plan's order, then
// the exact texts, then the positions, so that it is total.
template <typename Iter> struct TKeyLess
{
    const std::uint8_t *Bytes;
    const TSortPlan &Plan;
    Iter First;

    int Names(const TSortKey &A, const TSortKey &B) const
    {
        if (A.NamePrefix != B.NamePrefix) return A.NamePrefix < B.NamePrefix ? -1 : 1;
        return CompareBytes(Bytes, A.NameOffset, A.NameLength, B.NameOffset, B.NameLength);
    }
    int Exts(const TSortKey &A, const TSortKey &B) const
    {
        if (A.ExtPrefix != B.ExtPrefix) return A.ExtPrefix < B.ExtPrefix ? -1 : 1;
        return CompareBytes(Bytes, A.ExtOffset, A.ExtLength, B.ExtOffset, B.ExtLength);
    }
    bool operator()(const TSortKey &A, const TSortKey &B) const
    {
        int r = 0;
        if (Plan.UsePrimary && A.Primary != B.Primary)
            r = A.Primary < B.Primary ? -1 : 1;
        else if (Plan.ExtFirst) {
            r = Exts(A, B);
            if (r == 0) r = Names(A, B);
        } else {
            r = Names(A, B);
            if (r == 0) r = Exts(A, B);
        }
        // Names equal but for case or leading zeros still get one fixed order.
        if (r == 0) {
            const TKVFileItem &a = *First[A.Pos];
            const TKVFileItem &b = *First[B.Pos];
            r = CompareExact(a.NameView(), b.NameView());
            if (r == 0 && Plan.UseExt) r = CompareExact(a.ExtView(), b.ExtView());
        }
        if (Plan.Descend) r = -r;
        // Entries alike in every key keep their order, in both directions.
        return r != 0 ? r < 0 : A.Pos < B.Pos;
    }
};

// Makes name keys one entry at a time into Keys and Bytes, each distinct extension's key once
// into Exts.
struct TNameKeyMaker
{
    const TKVNameCollator &Names;
    const TKVNameCollator &ExtNames;
    bool UseExt;
    TKVKeyBytes &Bytes;
    std::vector<TExtKeyAt> &Exts;
    TKVByExt<quint32> ExtIndex{};
    size_t Used = 0;

    // From the collation's ASCII table with Ascii, else from ICU; false where the table has no
    // key for the name. Kept inline in the walks, which call it once per entry.
    [[gnu::always_inline]] bool Make(const TKVFileItem &Item, TNameKey &Key, bool Ascii)
    {
        Key.NameOffset = quint32(Used);
        if (Ascii) {
            if (!Names.AppendAsciiKey(Item.NameView(), Bytes, Used, Key.NameLength)) return false;
        } else {
            Key.NameLength = Names.AppendKey(Item.NameView(), Bytes, Used);
        }
        Used += Key.NameLength;
        Key.Ext = 0;
        if (UseExt)
            Key.Ext = ExtIndex.Get(Item.ExtView(), [&](QStringView Ext) {
                const quint32 length = ExtNames.AppendKey(Ext, Bytes, Used);
                Exts.push_back({quint32(Used), length, PrefixOf(Bytes.data() + Used, length)});
                Used += length;
                return quint32(Exts.size() - 1);
            });
        return true;
    }
};

// Builds the name keys of the Count entries at First into Keys and Bytes, each distinct
// extension's key once into Exts: from the collation's ASCII table where every name has a key
// there (tried only with TryAscii), else all from ICU.
template <typename Iter>
void BuildNameKeys(Iter First, size_t Count, const TSortPlan &Plan, const QLocale &Locale, TKVKeyBytes &Bytes,
                   TKVPrefaultVector<TNameKey> &Keys, std::vector<TExtKeyAt> &Exts, bool TryAscii)
{
    Keys.resize(Count);
    ReserveKeyBytes(First, 0, qsizetype(Count), Bytes);
    for (const bool ascii : {true, false}) {
        if (ascii && !TryAscii) continue;
        Exts.clear();
        TNameKeyMaker maker{ThreadCollator(Plan.Logical, Locale), ThreadCollator(false, Locale), Plan.UseExt,
                            Bytes, Exts};
        bool fits = true;
        for (size_t i = 0; i < Count && fits; ++i) {
            if (i + 48 < Count) {
                // The name's length may lie in the entry's next cache line.
                const TKVFileItem *ahead = First[qsizetype(i + 48)].get();
                __builtin_prefetch(ahead);
                __builtin_prefetch(&ahead->ItemType);
            }
            if (i + 24 < Count) __builtin_prefetch(First[qsizetype(i + 24)]->NameView().data());
            fits = maker.Make(*First[qsizetype(i)], Keys[i], ascii);
        }
        if (fits) return;
    }
}

// The order TKeyLess gives names sorted by name, for name keys: the names' keys, the extensions'
// keys, the exact texts, the places.
template <typename Iter> struct TNameKeyLess
{
    const std::uint8_t *Bytes;
    const TNameKey *Base;
    const std::vector<TExtKeyAt> &Exts;
    bool UseExt;
    bool Descend;
    Iter First;

    bool operator()(const TNameKey &A, const TNameKey &B) const
    {
        int r = CompareBytes(Bytes, A.NameOffset, A.NameLength, B.NameOffset, B.NameLength);
        if (r == 0 && UseExt && A.Ext != B.Ext) {
            const TExtKeyAt &a = Exts[A.Ext];
            const TExtKeyAt &b = Exts[B.Ext];
            r = a.Prefix != b.Prefix ? (a.Prefix < b.Prefix ? -1 : 1)
                                     : CompareBytes(Bytes, a.Offset, a.Length, b.Offset, b.Length);
        }
        const qsizetype pa = &A - Base, pb = &B - Base;
        if (r == 0) {
            const TKVFileItem &a = *First[pa];
            const TKVFileItem &b = *First[pb];
            r = CompareExact(a.NameView(), b.NameView());
            if (r == 0 && UseExt) r = CompareExact(a.ExtView(), b.ExtView());
        }
        if (Descend) r = -r;
        return r != 0 ? r < 0 : pa < pb;
    }
};

// Merges the sorted slices of Keys into one order, in parallel: splitter keys, taken from
// samples of every slice, cut each slice at the same points, and each worker merges its pieces
// of all slices into its own range of the result; every key of one worker's range is below
// every key of the next's.
template <typename Less>
void MergeSlices(TKVPrefaultVector<TSortKey> &Keys, const TSlices &Slices, const Less &less,
                 TKVPrefaultVector<TSortKey> &Merged)
{
    const int workers = Slices.Workers;
    constexpr qsizetype sampleCount = 32;
    std::vector<TSortKey> samples;
    for (int w = 0; w < workers; ++w) {
        const qsizetype n = Slices.Start(w + 1) - Slices.Start(w);
        for (qsizetype k = 0; k < sampleCount && n > 0; ++k)
            samples.push_back(Keys[size_t(Slices.Start(w) + n * k / sampleCount)]);
    }
    std::sort(samples.begin(), samples.end(), less);
    // Cuts[w][s]: where worker w's piece of slice s starts; row workers is the slices' ends.
    std::vector<std::vector<qsizetype>> cuts(size_t(workers) + 1, std::vector<qsizetype>(size_t(workers)));
    for (int s = 0; s < workers; ++s) {
        cuts[0][size_t(s)] = Slices.Start(s);
        cuts[size_t(workers)][size_t(s)] = Slices.Start(s + 1);
    }
    for (int w = 1; w < workers; ++w) {
        const TSortKey &splitter = samples[samples.size() * size_t(w) / size_t(workers)];
        for (int s = 0; s < workers; ++s)
            cuts[size_t(w)][size_t(s)] =
                std::lower_bound(Keys.begin() + cuts[size_t(w - 1)][size_t(s)],
                                 Keys.begin() + Slices.Start(s + 1), splitter, less) -
                Keys.begin();
    }
    std::vector<qsizetype> offsets(size_t(workers) + 1, 0);
    for (int w = 0; w < workers; ++w) {
        offsets[size_t(w) + 1] = offsets[size_t(w)];
        for (int s = 0; s < workers; ++s)
            offsets[size_t(w) + 1] += cuts[size_t(w) + 1][size_t(s)] - cuts[size_t(w)][size_t(s)];
    }
    Merged.resize(Keys.size());
    std::vector<std::vector<qsizetype>> runs(static_cast<size_t>(workers));
    // First every piece is copied out, as the pieces lie in other workers' ranges of keys;
    // then each worker's range of keys is free for its merge rounds.
    KVRunParallel(workers, [&](int W) {
        std::vector<qsizetype> &bounds = runs[size_t(W)];
        qsizetype at = offsets[size_t(W)];
        bounds.push_back(0);
        for (int s = 0; s < workers; ++s) {
            const qsizetype a = cuts[size_t(W)][size_t(s)], b = cuts[size_t(W) + 1][size_t(s)];
            std::copy(Keys.begin() + a, Keys.begin() + b, Merged.begin() + at);
            at += b - a;
            bounds.push_back(at - offsets[size_t(W)]);
        }
    });
    KVRunParallel(workers, [&](int W) {
        MergeRuns(Merged.data() + offsets[size_t(W)], Keys.data() + offsets[size_t(W)], runs[size_t(W)],
                  less);
    });
}

// Puts the Count entries of First in the order where PosAt(i) is the place the entry at i comes
// from; false when none moves. The entries before the first one out of place stay where they are.
// Moved(i) is told of each entry that is put in place i.
template <typename Iter, typename P, typename M>
bool ApplyOrder(Iter First, qsizetype Count, TKVFileList::TSortScratch &Scratch, const P &PosAt,
                const M &Moved)
{
    qsizetype from = 0;
    while (from < Count && PosAt(from) == from)
        ++from;
    if (from == Count) return false;
    TKVPrefaultVector<TKVFileItemPtr> &sorted = Scratch.Sorted;
    sorted.clear();
    // Room to spare for a list that grows: a fresh block each step costs its pages each time.
    const size_t moving = size_t(Count - from);
    if (sorted.capacity() < moving) sorted.reserve(moving + moving / 2);
    for (qsizetype i = from; i < Count; ++i) {
        sorted.push_back(std::move(First[PosAt(i)]));
        Moved(i);
    }
    std::move(sorted.begin(), sorted.end(), First + from);
    sorted.clear();
    return true;
}

// Puts the entries of First in the order of the Count keys at Keys; false when none moves. With
// Renumber each key then names its entry's new place, for keys kept for the next sort.
template <typename Iter>
bool ApplyKeyOrder(Iter First, TSortKey *Keys, qsizetype Count, TKVFileList::TSortScratch &Scratch,
                   bool Renumber)
{
    return ApplyOrder(
        First, Count, Scratch, [Keys](qsizetype I) { return qsizetype(Keys[I].Pos); },
        [Keys, Renumber](qsizetype I) {
            if (Renumber) Keys[I].Pos = qint32(I);
        });
}

// Sorts Count keys at Tail in the plan's order; Spare is room for as many keys.
template <typename Less>
void SortKeys(TSortKey *Tail, qsizetype Count, const TSortPlan &Plan, const std::uint8_t *Bytes,
              const Less &less, TSortKey *Spare)
{
    if (!Plan.UsePrimary && !Plan.ExtFirst)
        SortByName(Tail, Tail + Count, Spare, Bytes, Plan.Descend, less);
    else
        std::sort(Tail, Tail + Count, less);
}

// Sorts all of Keys: slices in parallel, then merged. The order is total (positions break every
// tie), so sorting slices apart and merging them gives exactly the order of one sort.
template <typename Less>
void SortAllKeys(TKVPrefaultVector<TSortKey> &Keys, const TSortPlan &Plan, const std::uint8_t *Bytes,
                 const Less &less, TKVPrefaultVector<TSortKey> &Merged)
{
    const qsizetype count = qsizetype(Keys.size());
    const TSlices slices{count, KVWorkersFor(count)};
    if (slices.Workers == 1) {
        // No room of a list's size beside the keys: the one piece is ordered in place.
        SortKeys(Keys.data(), count, Plan, Bytes, less, nullptr);
        return;
    }
    Merged.resize(Keys.size());
    KVRunParallel(slices.Workers, [&](int W) {
        const qsizetype start = slices.Start(W);
        SortKeys(Keys.data() + start, slices.Start(W + 1) - start, Plan, Bytes, less, Merged.data() + start);
    });
    MergeSlices(Keys, slices, less, Merged);
}

// Merges the sorted keys at Added into the sorted Sorted keys at Keys, from the back and in
// place: Keys has room for both, and only the added keys need room of their own, where a buffer
// of the whole list would cost its pages on every step. The order is total, so ties never arise.
// Added keys are usually few among many: the old keys above each one are found by galloping down
// from the last place and move up as one block, so the comparisons follow the added keys.
template <typename Less>
void MergeFromBack(TSortKey *Keys, qsizetype Sorted, const TSortKey *Added, qsizetype Count, const Less &less)
{
    qsizetype old = Sorted, at = Sorted + Count, next = Count;
    while (next > 0) {
        const TSortKey &add = Added[next - 1];
        // The old keys in [first, old) are all above add.
        qsizetype step = 1;
        while (step <= old && less(add, Keys[old - step]))
            step *= 2;
        const qsizetype low = std::max<qsizetype>(0, old - step), high = old - step / 2;
        const qsizetype first = std::upper_bound(Keys + low, Keys + high, add, less) - Keys;
        if (first < old) {
            std::copy_backward(Keys + first, Keys + old, Keys + at);
            at -= old - first;
            old = first;
        }
        Keys[--at] = add;
        --next;
    }
}

// Sorts the tail of Keys from Sorted on and merges it into the sorted keys before it.
template <typename Less>
void MergeTail(TKVPrefaultVector<TSortKey> &Keys, qsizetype Sorted, const TSortPlan &Plan,
               const std::uint8_t *Bytes, const Less &less)
{
    const qsizetype count = qsizetype(Keys.size()) - Sorted;
    std::vector<TSortKey> added(static_cast<size_t>(count));
    SortKeys(Keys.data() + Sorted, count, Plan, Bytes, less, added.data());
    std::copy(Keys.begin() + Sorted, Keys.end(), added.begin());
    MergeFromBack(Keys.data(), Sorted, added.data(), count, less);
}

// A group whose first Sorted entries' keys were kept from its last sort: keys are built for the
// entries after them only, and merged in; Moved tells whether an entry moved. False, with the
// kept keys as they were, where the new names need keys of another kind than the kept ones.
template <typename Iter>
bool MergeIntoKept(Iter First, qsizetype Count, qsizetype Sorted, const TSortPlan &Plan,
                   const std::function<quint64(const TKVFileItem &)> &Primary, const QLocale &Locale,
                   TKVFileList::TSortScratch &Scratch, TKeptKeys &Kept, bool &Moved)
{
    const qsizetype added = Count - Sorted;
    bool ascii = false;
    const size_t used = BuildSortKeys(First + Sorted, TSlices{added, KVWorkersFor(added)}, Plan, Primary,
                                      Locale, Scratch, Kept.Ascii, ascii);
    if (ascii != Kept.Ascii) return false;
    const size_t base = Kept.Bytes.size();
    Kept.Bytes.resize(base + used);
    if (used > 0) std::memcpy(Kept.Bytes.data() + base, Scratch.Bytes.data(), used);
    const std::uint8_t *u = Kept.Bytes.data();
    // The names' common beginning can only shrink as entries come: the kept keys take back what
    // they no longer share.
    const quint32 reference = Kept.Keys[0].NameOffset - Kept.Common;
    quint32 common = Kept.Common;
    TSortKey *tail = Scratch.Keys.data();
    for (qsizetype i = 0; i < added; ++i) {
        TSortKey &key = tail[i];
        key.NameOffset += quint32(base);
        key.ExtOffset += quint32(base);
        key.Pos += qint32(Sorted);
        quint32 n = 0;
        const quint32 most = std::min(common, key.NameLength);
        while (n < most && u[key.NameOffset + n] == u[reference + n])
            ++n;
        common = n;
    }
    const auto trim = [u](TSortKey &Key, qint64 By) {
        Key.NameOffset = quint32(Key.NameOffset + By);
        Key.NameLength = quint32(Key.NameLength - By);
        SetNamePrefixes(Key, u, 0);
    };
    if (common < Kept.Common)
        for (qsizetype i = 0; i < Sorted; ++i)
            trim(Kept.Keys[size_t(i)], -qint64(Kept.Common - common));
    for (qsizetype i = 0; i < added; ++i)
        trim(tail[i], common);
    Kept.Common = common;
    const TKeyLess<Iter> less{u, Plan, First};
    SortAllKeys(Scratch.Keys, Plan, u, less, Scratch.Merged);
    Kept.Keys.resize(size_t(Count));
    MergeFromBack(Kept.Keys.data(), Sorted, tail, added, less);
    Moved = ApplyKeyOrder(First, Kept.Keys.data(), Count, Scratch, true);
    return true;
}

// Sorts Count entries at First by name where nothing reads the keys after the sort: keys a quarter
// of the full ones' size, and the entries take the names' order without the keys moving. True
// when an entry moved.
template <typename Iter>
bool SortNamesOnly(Iter First, qsizetype Count, const TSortPlan &Plan, const QLocale &Locale,
                   TKVFileList::TSortScratch &Scratch)
{
    using TFileKeys = TKVFileList::TSortScratch::TFileKeys;
    TKVPrefaultVector<TNameKey> &keys = Scratch.NameKeys;
    // The group walk may have made them already, records and all.
    const bool made = Scratch.FileKeys == TFileKeys::Made && keys.size() == size_t(Count) &&
                      Scratch.Records.size() == size_t(Count);
    std::vector<TExtKeyAt> ownExts;
    if (!made)
        BuildNameKeys(First, size_t(Count), Plan, Locale, Scratch.Bytes, keys, ownExts,
                      Scratch.FileKeys != TFileKeys::Refused);
    const std::vector<TExtKeyAt> &exts = made ? Scratch.FileExts : ownExts;
    const std::uint8_t *u = Scratch.Bytes.data();
    const TNameKeyLess<Iter> less{u, keys.data(), exts, Plan.UseExt, Plan.Descend, First};
    const TKVPrefaultVector<TNameRecord> &order = Scratch.Records;
    NameOrder(keys.data(), size_t(Count), u, Plan.Descend, less, Scratch.Records, Scratch.Spare, !made);
    // A large list's keys go before the entries move, not beside the buffer they move through,
    // unless the list keeps them for its next sort.
    if (!Scratch.KeepBuffers) {
        TKVPrefaultVector<TNameKey>().swap(keys);
        TKVPrefaultVector<TNameRecord>().swap(Scratch.Spare);
        if (Count > KeepScratchEntries) TKVKeyBytes().swap(Scratch.Bytes);
    }
    const bool moved = ApplyOrder(
        First, Count, Scratch, [&order](qsizetype I) { return qsizetype(order[size_t(I)].Key); },
        [](qsizetype) {});
    if (!Scratch.KeepBuffers) TKVPrefaultVector<TNameRecord>().swap(Scratch.Records);
    return moved;
}

// Sorted: how many entries at First are known to be in order already (0: none). With Keep the
// keys stay in Kept for the next sort, which may then use them where the entries before Sorted
// are the ones they were made for.
template <typename Iter>
bool SortRange(Iter First, Iter Last, const TSortPlan &Plan,
               const std::function<quint64(const TKVFileItem &)> &Primary, const QLocale &Locale,
               TKVFileList::TSortScratch &Scratch, qsizetype Sorted, TKeptKeys &Kept, bool Keep)
{
    const qsizetype count = Last - First;
    bool moved = false;
    const bool merged =
        Kept.Valid && Sorted > 0 && Sorted <= count && Kept.Keys.size() == size_t(Sorted) &&
        Kept.Plan == Plan &&
        (Sorted == count || MergeIntoKept(First, count, Sorted, Plan, Primary, Locale, Scratch, Kept, moved));
    if (!merged) {
        Kept.Valid = false;
        const TSlices slices{count, KVWorkersFor(count)};
        if (!Keep && slices.Workers == 1 && !(Sorted > 0 && Sorted <= count) && !Plan.UsePrimary &&
            !Plan.ExtFirst)
            return SortNamesOnly(First, count, Plan, Locale, Scratch);
        bool ascii = false;
        const size_t used = BuildSortKeys(First, slices, Plan, Primary, Locale, Scratch, true, ascii);
        TKVPrefaultVector<TSortKey> &keys = Scratch.Keys;
        const std::uint8_t *u = Scratch.Bytes.data();
        const quint32 common = TrimCommonNamePrefix(keys, u);
        const TKeyLess<Iter> less{u, Plan, First};
        if (Sorted > 0 && Sorted <= count && std::is_sorted(keys.begin(), keys.begin() + Sorted, less)) {
            // A list that grows while it is shown: the new tail is sorted alone and merged into
            // the rest, which costs a pass over the list instead of a sort of all of it.
            if (Sorted < count) MergeTail(keys, Sorted, Plan, u, less);
        } else if (!Keep && slices.Workers == 1 && !Plan.UsePrimary && !Plan.ExtFirst) {
            // Nothing reads the keys after this sort: the entries follow the order of the names
            // straight away, and the keys are never moved. Each key names its entry's place.
            TKVPrefaultVector<TNameRecord> order, spare;
            NameOrder(keys.data(), size_t(count), u, Plan.Descend, less, order, spare);
            TKVPrefaultVector<TNameRecord>().swap(spare);
            // A large list's keys go before the entries move, not beside the buffer they move
            // through: they would go after the sort anyway.
            if (count > KeepScratchEntries) {
                TKVPrefaultVector<TSortKey>().swap(Scratch.Keys);
                TKVKeyBytes().swap(Scratch.Bytes);
            }
            moved = ApplyOrder(
                First, count, Scratch, [&order](qsizetype I) { return qsizetype(order[size_t(I)].Key); },
                [](qsizetype) {});
            return moved;
        } else {
            SortAllKeys(keys, Plan, u, less, Scratch.Merged);
        }
        moved = ApplyKeyOrder(First, keys.data(), count, Scratch, Keep);
        if (Keep) {
            Kept.Keys.resize(size_t(count));
            std::memcpy(Kept.Keys.data(), keys.data(), size_t(count) * sizeof(TSortKey));
            Kept.Bytes.resize(used);
            if (used > 0) std::memcpy(Kept.Bytes.data(), Scratch.Bytes.data(), used);
            Kept.Common = common;
            Kept.Plan = Plan;
            Kept.Ascii = ascii;
            Kept.Valid = true;
        }
    }
    return moved;
}

// Signed times ordered as unsigned keys.
inline quint64 TimeKey(TKVFileTime Time)
{
    return quint64(Time) ^ (quint64(1) << 63);
}

} // namespace

namespace {

// One sort of a list's entries: the list's own, or a growth step's new order on its thread.
struct TSortRun
{
    TKVPrefaultVector<TKVFileItemPtr> &Items;
    TKVFileList::TSortScratch &Scratch;
    const TKVFileList::TSortSettings &Settings;
    // The change sequence's sort notes what its handlers want here; none elsewhere.
    TKVFileList::TChangeFacts *Facts = nullptr;
};

// Puts each entry into its group's run, keeping their order within the group. The largest group
// (most often the files) moves once, each entry straight to its place; only the others go out to
// Spare and back. Swaps only: a slot written to is always empty, and no entry is ever dropped.
void PlaceGroups(TKVPrefaultVector<TKVFileItemPtr> &Items, const TKVPrefaultVector<std::uint8_t> &Groups,
                 const std::array<qsizetype, 5> &Counts, TKVPrefaultVector<TKVFileItemPtr> &Spare)
{
    const size_t n = Items.size();
    const auto big = std::uint8_t(std::max_element(Counts.begin(), Counts.end()) - Counts.begin());
    std::array<size_t, 5> next{};
    for (size_t g = 1; g < next.size(); ++g)
        next[g] = next[g - 1] + size_t(Counts[g - 1]);
    Spare.clear();
    Spare.resize(n - size_t(Counts[big]));
    for (size_t i = 0, s = 0; i < n; ++i)
        if (Groups[i] != big) Items[i].swap(Spare[s++]);
    // The k-th entry of the large group goes to start + k. How far each moves towards the front
    // grows with k: those moving to the front go first to last, those moving back last to first,
    // so that each lands on a slot already emptied.
    const size_t start = next[big];
    for (size_t i = 0, k = 0; i < n; ++i) {
        if (Groups[i] != big) continue;
        const size_t to = start + k++;
        if (i > to) Items[to].swap(Items[i]);
    }
    for (size_t i = n, k = size_t(Counts[big]); i-- > 0;) {
        if (Groups[i] != big) continue;
        const size_t to = start + --k;
        if (i < to) Items[to].swap(Items[i]);
    }
    for (size_t i = 0, s = 0; i < n; ++i)
        if (Groups[i] != big) Items[next[Groups[i]]++].swap(Spare[s++]);
    Spare.clear();
}

// The files' name keys for a sort by name alone, made as the group walk reads each file, so that
// the entries are read once for both. Key k is the group's k-th file (grouping keeps their order),
// and record k holds its first eight bytes, as NameOrder would make them. The walk stops making
// them at the first name without an ASCII key: the sort then makes them all from ICU.
class TFileNameKeys
{
public:
    TFileNameKeys(TKVFileList::TSortScratch &Scratch, const TSortPlan &Plan, const QLocale &Locale,
                  const TKVPrefaultVector<TKVFileItemPtr> &Items)
        : FScratch(Scratch), FMaker{ThreadCollator(Plan.Logical, Locale), ThreadCollator(false, Locale),
                                    Plan.UseExt, Scratch.Bytes, Scratch.FileExts}
    {
        Scratch.FileExts.clear();
        // Room for every entry: how many are files is known after the walk.
        Scratch.NameKeys.resize(Items.size());
        Scratch.Records.resize(Items.size());
        ReserveKeyBytes(Items.begin(), 0, qsizetype(Items.size()), Scratch.Bytes);
    }

    bool Making() const { return FMaking; }
    void Add(const TKVFileItem &Item)
    {
        TNameKey &key = FScratch.NameKeys[FCount];
        if (!FMaker.Make(Item, key, true)) {
            FMaking = false;
            return;
        }
        TNameRecord &record = FScratch.Records[FCount];
        record.Key = quint32(FCount);
        record.Chunk = ChunkOf(key, FScratch.Bytes.data(), 0, record.Held);
        ++FCount;
    }
    void Finish()
    {
        using TFileKeys = TKVFileList::TSortScratch::TFileKeys;
        FScratch.NameKeys.resize(FCount);
        FScratch.Records.resize(FCount);
        FScratch.FileKeys = FMaking ? TFileKeys::Made : TFileKeys::Refused;
    }

private:
    TKVFileList::TSortScratch &FScratch;
    TNameKeyMaker FMaker;
    size_t FCount = 0;
    bool FMaking = true;
};

// Sources need not hand their folders over first: the groups are made here, by a stable counting
// pass that reads every entry once. Counts gets the size of each group, and Older how many of its
// entries came before the appended ones: the grouping keeps their order, so they stay at the start
// of their group. FileBytes gets the files' bytes. True when an entry moved.
bool GroupEntries(const TSortRun &Run, qsizetype AppendedFrom, std::array<qsizetype, 5> &Counts,
                  std::array<qsizetype, 5> &Older, quint64 &FileBytes, TFileNameKeys *Names)
{
    TKVFileList::TSortScratch &scratch = Run.Scratch;
    TKVPrefaultVector<TKVFileItemPtr> &items = Run.Items;
    TKVPrefaultVector<std::uint8_t> &groups = scratch.Groups;
    groups.resize(items.size());
    bool grouped = true;
    int last = 0;
    size_t at = 0;
    FileBytes = 0;
    // A list growing in steps knows its groups up to the appended entries from its last sort:
    // only the new entries are read.
    std::array<qsizetype, 5> &kept = scratch.KeptCounts;
    if (scratch.CountsKept && AppendedFrom > 0 &&
        std::accumulate(kept.begin(), kept.end(), qsizetype(0)) == AppendedFrom) {
        for (size_t g = 0; g < kept.size(); ++g) {
            std::fill_n(groups.begin() + qsizetype(at), kept[g], std::uint8_t(g));
            at += size_t(kept[g]);
            Counts[g] = Older[g] = kept[g];
            if (kept[g] > 0) last = int(g);
        }
        FileBytes = scratch.KeptFileBytes;
    }
    // The handlers of a change also want the entries in an order that reads memory in long runs:
    // where the walk meets them so, they are noted before they move.
    const bool wholeWalk = at == 0;
    bool inAddressOrder = Run.Facts && wholeWalk;
    TKVMemoryRuns runs;
    const size_t walkFrom = at;
    // A change's handler rides on this walk: it meets every entry before anything moves.
    const std::function<void(size_t, TKVFileItem *)> *visit = Run.Facts ? Run.Facts->Visit : nullptr;
    if (visit)
        for (size_t i = 0; i < walkFrom; ++i)
            (*visit)(i, items[i].get());
    for (size_t i = walkFrom; i < items.size(); ++i) {
        // The size may lie in the entry's next cache line: both are asked for.
        constexpr size_t ahead = 48;
        if (i + ahead < items.size()) {
            const TKVFileItem *next = items[i + ahead].get();
            __builtin_prefetch(next);
            __builtin_prefetch(&next->Size);
        }
        const bool naming = Names && Names->Making();
        if (naming && i + ahead / 2 < items.size())
            __builtin_prefetch(items[i + ahead / 2]->NameView().data());
        const TKVFileItemPtr &item = items[i];
        if (visit) (*visit)(i, item.get());
        const int g = GroupOf(*item);
        Older[size_t(g)] += qsizetype(at) < AppendedFrom;
        groups[at++] = std::uint8_t(g);
        ++Counts[size_t(g)];
        if (g == 3) {
            FileBytes += item->Size;
            if (naming) Names->Add(*item);
        }
        grouped = grouped && g >= last;
        last = g;
        inAddressOrder = inAddressOrder && runs.Next(item.get());
    }
    if (Names) Names->Finish();
    if (Run.Facts) {
        Run.Facts->Visited = visit != nullptr;
        Run.Facts->Folders = int(Counts[0] + Counts[1]);
        Run.Facts->Drives = int(Counts[4]);
        Run.Facts->Of = items.size();
        Run.Facts->Counted = true;
    }
    if (inAddressOrder) {
        Run.Facts->ByAddress.resize(items.size());
        std::transform(items.begin(), items.end(), Run.Facts->ByAddress.begin(),
                       [](const TKVFileItemPtr &Item) { return Item.get(); });
    }
    if (grouped) return false;
    PlaceGroups(items, groups, Counts, scratch.Sorted);
    return true;
}

// Sorts the folders at [Begin, End), the first Older of them in order from the last sort.
bool SortFolders(const TSortRun &Run, qsizetype Begin, qsizetype End, qsizetype Older, const QLocale &Locale)
{
    TKVFileList::TSortScratch &scratch = Run.Scratch;
    const TKVFileList::TSortSettings &settings = Run.Settings;
    // Folders have no extension, size or colour: those keys order them by name.
    TKVFileSortType folderKey = settings.FolderSortType;
    if (folderKey == fstNone) folderKey = settings.SortType;
    if (folderKey == fstExt || folderKey == fstSize || folderKey == fstColor) folderKey = fstName;
    if (folderKey == fstNone || End - Begin < 2) {
        scratch.KeptFolders.Valid = false;
        return false;
    }
    TSortPlan plan;
    plan.UseExt = false;
    plan.Logical = settings.Logical;
    plan.Descend = settings.Descend;
    plan.UsePrimary = folderKey == fstAttr || folderKey == fstDate;
    plan.Type = int(folderKey);
    plan.LocaleName = Locale.name();
    const auto primary = [folderKey](const TKVFileItem &Item) {
        return folderKey == fstAttr ? quint64(Item.Attributes) : TimeKey(Item.LastWriteTime);
    };
    return SortRange(Run.Items.begin() + Begin, Run.Items.begin() + End, plan, primary, Locale, scratch,
                     Older, scratch.KeptFolders, settings.KeepKeys);
}

TSortPlan FilePlan(const TKVFileList::TSortSettings &Settings, const QLocale &Locale)
{
    const TKVFileSortType type = Settings.SortType;
    TSortPlan plan;
    plan.Logical = Settings.Logical;
    plan.Descend = Settings.Descend;
    plan.ExtFirst = type == fstExt || type == fstColor;
    plan.UsePrimary = type == fstSize || type == fstDate || type == fstAttr || type == fstColor;
    plan.Type = int(type);
    plan.LocaleName = Locale.name();
    return plan;
}

// Sorts the files at [Begin, End), the first Older of them in order from the last sort.
bool SortFiles(const TSortRun &Run, qsizetype Begin, qsizetype End, qsizetype Older, const QLocale &Locale)
{
    TKVFileList::TSortScratch &scratch = Run.Scratch;
    const TKVFileList::TSortSettings &settings = Run.Settings;
    const TKVFileSortType type = settings.SortType;
    if (type == fstNone || End - Begin < 2) {
        scratch.KeptFiles.Valid = false;
        return false;
    }
    const TSortPlan plan = FilePlan(settings, Locale);
    const auto primary = [type](const TKVFileItem &Item) -> quint64 {
        switch (type) {
        case fstSize:
            return Item.Size;
        case fstDate:
            return TimeKey(Item.LastWriteTime);
        case fstAttr:
            return Item.Attributes;
        default:
            return Item.ColorKey;
        }
    };
    // Colours are given again before every sort, and may change between two.
    return SortRange(Run.Items.begin() + Begin, Run.Items.begin() + End, plan, primary, Locale, scratch,
                     Older, scratch.KeptFiles, settings.KeepKeys && type != fstColor);
}

// Orders Run's entries as TKVFileList::Sort describes; Totals gets what they hold. True when an
// entry moved.
bool SortEntries(const TSortRun &Run, qsizetype AppendedFrom, TKVFileList::TTotals &Totals)
{
    TKVFileList::TSortScratch &scratch = Run.Scratch;
    const TKVFileList::TSortSettings &settings = Run.Settings;
    std::array<qsizetype, 5> counts{};
    std::array<qsizetype, 5> older{};
    quint64 fileBytes = 0;
    // Keys in the order of the user's locale; extensions never compare digits by value.
    const QLocale locale;
    // A fresh sort of the files by name alone, in one piece and keeping no keys, has their name
    // keys made by the group walk.
    std::optional<TFileNameKeys> names;
    if (AppendedFrom == 0 && settings.SortType == fstName && !settings.KeepKeys &&
        KVWorkersFor(qsizetype(Run.Items.size())) == 1)
        names.emplace(scratch, FilePlan(settings, locale), locale, Run.Items);
    bool moved = GroupEntries(Run, AppendedFrom, counts, older, fileBytes, names ? &*names : nullptr);
    Totals = {int(counts[0] + counts[1]), int(counts[3]), fileBytes};
    if (settings.FolderSortType != fstNone || settings.SortType != fstNone) {
        const qsizetype folderBegin = counts[0];
        const qsizetype folderEnd = folderBegin + counts[1];
        const qsizetype fileBegin = folderEnd + counts[2];
        const qsizetype fileEnd = fileBegin + counts[3];
        // The files first: their keys from the walk are for their sort alone.
        moved |= SortFiles(Run, fileBegin, fileEnd, older[3], locale);
        scratch.FileKeys = TKVFileList::TSortScratch::TFileKeys::None;
        moved |= SortFolders(Run, folderBegin, folderEnd, older[1], locale);
    } else {
        scratch.KeptFolders.Valid = false;
        scratch.KeptFiles.Valid = false;
    }
    scratch.FileKeys = TKVFileList::TSortScratch::TFileKeys::None;
    scratch.KeptCounts = counts;
    scratch.KeptFileBytes = fileBytes;
    scratch.CountsKept = settings.KeepKeys;
    return moved;
}

// Forgets the keys of a list that no longer keeps them; a large list's buffers go too (false):
// kept, they would stay beside it at about half its size. A small list keeps them, sparing
// every re-sort fresh pages.
bool KeepScratch(TKVFileList::TSortScratch &Scratch, bool KeepKeys, size_t Entries)
{
    if (KeepKeys) return true;
    Scratch.CountsKept = false;
    Scratch.KeptFolders = TKeptKeys();
    Scratch.KeptFiles = TKeptKeys();
    constexpr size_t keepScratchEntries = 65536;
    return Entries <= keepScratchEntries || Scratch.KeepBuffers;
}

} // namespace

void TKVFileList::Sort(bool NoNotification)
{
    SettleGrowth();
    FNoExchange = true;
    const qsizetype appendedFrom = std::clamp<qsizetype>(FAppendedFrom, 0, Count());
    FAppendedFrom = 0;
    if (Count() < 2) return;

    if (!FScratch) FScratch.reset(new TSortScratch());
    FScratch->KeepBuffers = FKeepSortBuffers;
    const TSortSettings settings = SortSettings();
    const bool moved = SortEntries(TSortRun{FItems, *FScratch, settings, FInChange ? &FChangeFacts : nullptr},
                                   appendedFrom, FTotals);
    FTotalsKnown = true;
    if (!KeepScratch(*FScratch, FKeepSortKeys, FItems.size())) FScratch.reset();
    if (moved && !NoNotification && !GetUpdating()) Changed(); // sorts again, which finds nothing to move
    FNoExchange = !moved;
}

void TKVFileList::ReleaseSortBuffers()
{
    // A growth step's sort has them meanwhile, and gives them back when done.
    if (!FScratch || FGrowJob) return;
    TSortScratch &scratch = *FScratch;
    scratch.KeepBuffers = false;
    if (!KeepScratch(scratch, FKeepSortKeys, FItems.size())) {
        FScratch.reset();
        return;
    }
    TKVPrefaultVector<TNameKey>().swap(scratch.NameKeys);
    TKVPrefaultVector<TNameRecord>().swap(scratch.Records);
    TKVPrefaultVector<TNameRecord>().swap(scratch.Spare);
}

// --- growth off the interface thread ---

namespace {

// An order no longer used. Its pointers own nothing; whichever thread ends it lets go of them.
struct TUnusedOrder
{
    TKVPrefaultVector<TKVFileItemPtr> Items;
    ~TUnusedOrder()
    {
        for (TKVFileItemPtr &item : Items)
            (void)item.release();
    }
};

// A large list's order takes a few ms to let go of: a thread of its own does it (or this one,
// when no thread can be had).
void KVDropAside(TKVPrefaultVector<TKVFileItemPtr> &Items)
{
    auto order = std::make_unique<TUnusedOrder>();
    order->Items.swap(Items);
    try {
        std::thread([kept = std::move(order)] {}).detach();
    } catch (const std::system_error &) {
    }
}

} // namespace

// The entries of a growth step and the list's new order while it is made. Items holds the same
// pointers as the list and Held, owning none of them until the order is put in place.
struct TKVFileList::TGrowJob
{
    std::vector<TKVFileItemPtr> Held;
    TKVPrefaultVector<TKVFileItemPtr> Items;
    std::unique_ptr<TSortScratch, TSortScratchDeleter> Scratch;
    TSortSettings Settings;
    qsizetype AppendedFrom = 0;
    int Slot = 0; // the places written
    TTotals Totals;
    bool Moved = false;
    bool Failed = false;
    std::atomic<bool> Ready{false};
    std::thread Thread;

    ~TGrowJob()
    {
        if (Thread.joinable()) Thread.join();
        for (TKVFileItemPtr &item : Items)
            (void)item.release();
    }
};

void TKVFileList::TGrowJobDeleter::operator()(TGrowJob *Job) const noexcept
{
    delete Job;
}

bool TKVFileList::StartGrowth()
{
    FHoldBack = false;
    // A colour sort needs the colours OnChangeBeforeSort gives first; an open bracket may still
    // change the entries.
    if (GetUpdating() || FSortType == fstColor || FFolderSortType == fstColor) {
        ListHeldBack();
        return false;
    }
    auto job = std::unique_ptr<TGrowJob, TGrowJobDeleter>(new TGrowJob());
    job->Held = std::move(FHeld);
    FHeld.clear();
    FGrowSettled = false;
    job->Scratch = std::move(FScratch);
    if (!job->Scratch) job->Scratch.reset(new TSortScratch());
    job->Settings = SortSettings();
    job->AppendedFrom = Count();
    job->Slot = 1 - FIndexSlot;
    job->Items = std::move(FLentOrder);
    FLentOrder.clear();
    TGrowJob *j = job.get();
    FGrowJob = std::move(job);
    // The list's pointers are only read there: nothing here changes them until the job is done
    // with (SettleGrowth).
    j->Thread = std::thread([this, j] {
        try {
            for (TKVFileItemPtr &item : j->Items)
                (void)item.release();
            j->Items.clear();
            // Room to spare, so the order of the steps after this one fits without fresh pages.
            const size_t count = FItems.size() + j->Held.size();
            if (j->Items.capacity() < count) j->Items.reserve(count + count / 2);
            for (const TKVFileItemPtr &item : FItems)
                j->Items.emplace_back(item.get());
            for (const TKVFileItemPtr &item : j->Held)
                j->Items.emplace_back(item.get());
            j->Moved = SortEntries(TSortRun{j->Items, *j->Scratch, j->Settings}, j->AppendedFrom, j->Totals);
            if (!KeepScratch(*j->Scratch, j->Settings.KeepKeys, j->Items.size())) j->Scratch.reset();
            SetPlaces(j->Items, j->Slot);
        } catch (...) {
            // Pointers the sort had moved aside own nothing either.
            if (j->Scratch)
                for (TKVFileItemPtr &item : j->Scratch->Sorted)
                    (void)item.release();
            j->Failed = true;
        }
        j->Ready.store(true, std::memory_order_release);
    });
    return true;
}

bool TKVFileList::GrowthReady() const
{
    return FGrowSettled || (FGrowJob && FGrowJob->Ready.load(std::memory_order_acquire));
}

void TKVFileList::FinishGrowth()
{
    if (FGrowJob) {
        TGrowJob &job = *FGrowJob;
        if (job.Thread.joinable()) job.Thread.join();
        if (job.Failed) SettleGrowth();
    }
    if (FGrowSettled) {
        // Sorted in with the usual sort after all.
        FGrowSettled = false;
        ListHeldBack();
        Changed();
        return;
    }
    if (!FGrowJob) return;
    TGrowJob &job = *FGrowJob;
    // The new order takes the entries over from the old one and the held-back ones; the old
    // order's pointers are let go of by the next step's thread.
    for (TKVFileItemPtr &item : job.Held) {
        FGrown.push_back(item.get());
        (void)item.release();
    }
    FItems.swap(job.Items);
    FLentOrder.swap(job.Items);
    if (!job.Settings.KeepKeys) KVDropAside(FLentOrder); // the last step: nothing reuses it
    FCapacity = int(FItems.capacity());
    FScratch = std::move(job.Scratch);
    FTotals = job.Totals;
    FTotalsKnown = true;
    FIndexSlot = job.Slot;
    const int appendedFrom = int(job.AppendedFrom);
    const bool moved = job.Moved;
    FGrowJob.reset();
    // The change sequence, with the sort done: the control colours and measures the new entries.
    ++FUpdateCount;
    if (OnBeginUpdate) OnBeginUpdate(this);
    --FUpdateCount;
    FAppendedFrom = appendedFrom;
    if (OnChangeBeforeSort) OnChangeBeforeSort(this);
    FAppendedFrom = 0;
    FGrown.clear();
    FNoExchange = !moved;
    if (OnChange) OnChange(this);
}

void TKVFileList::SettleGrowth()
{
    FHoldBack = false;
    if (!FGrowJob) return;
    std::unique_ptr<TGrowJob, TGrowJobDeleter> job = std::move(FGrowJob);
    if (job->Thread.joinable()) job->Thread.join();
    // The keys were merged for the order now dropped. The step's entries stay held back until
    // FinishGrowth lists them: the list keeps what it showed.
    FScratch.reset();
    std::vector<TKVFileItemPtr> later = std::move(FHeld);
    FHeld = std::move(job->Held);
    FHeld.insert(FHeld.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    FGrowSettled = true;
}

void TKVFileList::SetPlaces(TKVPrefaultVector<TKVFileItemPtr> &Items, int Slot)
{
    // Each write waits on memory: slices on the worker threads.
    KVForEachEntryInSlices<false>(
        Items.begin(), Items.end(), KVWorkersFor(qsizetype(Items.size())),
        [Slot](int, std::ptrdiff_t I, const TKVFileItemPtr &Item) { Item->FIndex[Slot] = qint32(I); });
}

} // namespace Kvfilelistview
