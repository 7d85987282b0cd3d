/*
 * Lays out a file list in four styles (auto columns, name columns, detail rows, thumbnails): it
 * measures column contents, sizes the fields, sets scroll ranges, and answers hit tests and key
 * moves. Update is the entry point: on a full update it counts the entry kinds, and the style's
 * UpdateDisplay measures through GetFieldMaxWidth and MeasureColumn, which keep per-column figures
 * under a settings key so a large list that only grew measures just its new entries. During a list
 * change, BeginWalk, WalkEntry and EndWalk gather data the measurements then reuse. The position
 * queries read ColWidth, RowCount, ScrollLeft, ScrollTop and TopIndex as the last layout left
 * them.
 */
#include "panes/filelist/KVFileListLayout.h"

#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <limits>

namespace Kvfilelistview {

namespace {
int CeilDiv(qint64 A, qint64 B)
{
    // A divisor of 0 or less gives 0 instead of dividing by zero; CeilDiv(10, 4) = 3.
    return B <= 0 ? 0 : int((A + B - 1) / B);
}

// A date column's marks for an entry it does not measure, and for one whose local time is not
// known without asking the clock.
constexpr qint64 Unmeasured = std::numeric_limits<qint64>::min();
// Both marks sit at the very bottom of the qint64 range, next to each other; MeasureDates replaces
// UnknownLocal by asking FTexts->LocalSeconds.
constexpr qint64 UnknownLocal = Unmeasured + 1;

bool ShowsFigures(const TKVFileItem *Item)
{
    // Only folders and files take part in the name, size, date, location and description figures;
    // other item types are skipped or marked -3.
    return Item->ItemType == fitFolder || Item->ItemType == fitFile;
}

// Which way the attribute column writes an entry: letters (0) or a mode (1).
void AddKind(std::array<bool, 2> &Kinds, const TKVFileItem *Item)
{
    // Remote entries and entries with a mode go to slot 1, the rest to slot 0; MeasureAttributes
    // then measures a sample of each kind that was seen.
    Kinds[Item->RemoteEntry || Item->Mode != 0 ? 1 : 0] = true;
}

// The text an entry shows in the description column, noted once per distinct shared text (type
// names are shared), by where it lives.
void AddDescription(QHash<const QChar *, QString> &Texts, const TKVFileItem *Item, bool FileTypes)
{
    // An entry's own description wins; the type name is used only when the description is empty
    // and FileTypes is set.
    if (!ShowsFigures(Item)) return;
    const QString &own = Item->Description();
    const QString &text = !own.isEmpty() || !FileTypes ? own : Item->FileType();
    // The key is the address of the text's characters, so entries sharing one type-name string add
    // it once. Equal texts held apart can appear twice, which costs nothing more because widths
    // are cached by content.
    if (!text.isEmpty() && !Texts.contains(text.constData())) Texts.insert(text.constData(), text);
}
} // namespace

TKVFileListLayout::TKVFileListLayout(TKVFileList *List, TKVFileListFields *Fields, TKVFileListTexts *Texts)
    : FList(List), FFields(Fields), FTexts(Texts)
{}

void TKVFileListLayout::CountKinds()
{
    // Folder and drive counters are only incremented here; each branch below decides whether they
    // start from zero, from the list's counts or from the kept totals.
    const auto count = [this](const auto &item) {
        if (item->ItemType == fitFolder)
            ++FFolderCount;
        else if (item->ItemType == fitDrive)
            ++FDriveCount;
    };
    // Kinds never change but with the list: those of a growth's older entries are kept.
    int folders = 0, drives = 0;
    // The kept counts describe exactly the entries before the growth, so only the appended ones
    // are added to them.
    if (Grown(FKindsOf)) {
        KVForEachEntry<false>(FAppended->Entries.begin(), FAppended->Entries.end(), count);
    } else if (FList->ChangeKindCounts(folders, drives)) {
        FFolderCount = folders;
        FDriveCount = drives;
    } else {
        FFolderCount = 0;
        FDriveCount = 0;
        KVForEachEntry<false>(FList->begin(), FList->end(), count);
    }
    // Records the entry count these counts describe; Grown compares against it next time.
    FKindsOf = Count();
}

bool TKVFileListLayout::Grown(int Of) const
{
    // True only when the kept figures were made for exactly From entries and the list now has From
    // plus the appended ones. For example, kept for 5000, From 5000, 300 appended and Count() 5300
    // counts as grown. From 0 never does.
    return FAppended && FAppended->From > 0 && Of == FAppended->From &&
           qsizetype(FAppended->From) + qsizetype(FAppended->Entries.size()) == Count();
}

int TKVFileListLayout::RowsThatFit(int Height) const
{
    // The last row needs no spacing below it, hence the added LineSpace; a height of 100 with
    // 18-pixel items and 2-pixel spacing gives 102 / 20 = 5 rows, never fewer than 1.
    return std::max(1, (Height + LineSpace) / std::max(1, ItemHeight + LineSpace));
}

void TKVFileListLayout::SetItemHeight()
{
    // With icons shown, a font under 14 pixels still gets 16-pixel rows so the icon fits;
    // otherwise the row is the font height plus 2.
    ItemHeight = (ShowIcon && FontHeight < 14) ? 16 : FontHeight + 2;
}

QString TKVFileListLayout::NameText(const TKVFileItem &Item) const
{
    return FTexts->CharCase(AttachExtension ? Item.GetFileName() : Item.Name(), CharCase);
}

namespace {
// Walks Entries in parallel slices, each slice with a state of its own (on a cache line of its
// own), and returns the states for the caller to join: every pass over a large folder's entries
// waits on memory, and slices wait side by side.
template <typename State, bool Text = true, typename F>
std::vector<State> KVWalkSlices(const std::vector<const TKVFileItem *> &Entries, const F &Visit)
{
    // One slot per slice on its own 64-byte line, so slices writing their states side by side do
    // not share a cache line.
    struct alignas(64) TSlot
    {
        State Value{};
    };
    // As many slices as KVWorkersFor allows for this many entries; each slice writes only to its
    // own slot.
    const int workers = KVWorkersFor(qsizetype(Entries.size()));
    std::vector<TSlot> parts(static_cast<size_t>(workers));
    KVForEachEntryInSlices<Text>(
        Entries.begin(), Entries.end(), workers,
        [&](int S, std::ptrdiff_t, const TKVFileItem *Item) { Visit(parts[size_t(S)].Value, Item); });
    std::vector<State> states;
    states.reserve(parts.size());
    for (TSlot &part : parts)
        states.push_back(std::move(part.Value));
    return states;
}
} // namespace

int TKVFileListLayout::CachedWidth(QHash<QString, int> &Cache, const QString &Text) const
{
    // The cache is local to each measuring call, so a repeated text (the same extension or size)
    // is shaped once per call.
    auto it = Cache.constFind(Text);
    if (it != Cache.constEnd()) return *it;
    const int w = GetTextWidth(Text);
    Cache.insert(Text, w);
    return w;
}

// Columns whose texts repeat across entries (extensions, sizes, dates, types) are measured once
// per distinct text, so a large folder costs one measurement per entry only for its names.
// The entries ordered by where they live in memory: the columns' measurements each read every
// entry, and reading them in list order, which sorting has shuffled, waits on memory per entry.
const std::vector<const TKVFileItem *> &TKVFileListLayout::InAddressOrder()
{
    // The order is reused only within one Update (FInUpdate); outside it, every call sorts again.
    if (FByAddressValid) return FByAddress;
    // The list's change may hand over an ordering it has already made; otherwise every entry's
    // pointer is copied and sorted by address.
    if (!FList->TakeChangeEntriesByAddress(FByAddress)) {
        FByAddress.resize(size_t(Count()));
        std::transform(FList->begin(), FList->end(), FByAddress.begin(),
                       [](const auto &item) { return item.get(); });
        KVOrderByAddress(FByAddress);
    }
    // The scope guard in Update clears the flag again, so an order made for one layout never
    // serves the next.
    FByAddressValid = FInUpdate;
    return FByAddress;
}

void TKVFileListLayout::BeginWalk(int Slices)
{
    // Any earlier walk's results are dropped first, so a walk that is not set up below leaves
    // Walked false for every column.
    ForgetWalk();
    const size_t n = size_t(Count());
    // Small folders are walked quickly enough; the quick bounds are for large ones alone.
    constexpr size_t fewest = 2000;
    // Small lists and the thumbnail style get an empty walk: Walking stays false and WalkEntry
    // does nothing.
    if (n <= fewest || ListStyle == qlsThumbnails) {
        FWalk = TWalk();
        return;
    }
    // Only what the style measures for sure: the details' visible columns, every style's names.
    bool names = ListStyle != qlsDetails;
    std::array<bool, qfifCustom> shown{};
    for (int i = 0; i < FFields->GetCount(); ++i) {
        const TKVFileListField *field = Field(i);
        // Fixed-width, hidden and custom columns are never measured by GetFieldMaxWidth, so the
        // walk gathers nothing for them.
        if (ListStyle == qlsDetails && field->Visible && field->FixedWidth == -1 && field->Field < qfifCustom)
            shown[size_t(field->Field)] = true;
    }
    names = names || shown[qfifName];
    // Name bounds are gathered only under the conditions MeasureNames sets for its known bounds,
    // so its loop can read them as its own.
    FWalk.Names = names && QuickTextWidth && KnownTextWidth && CharCase == qccNormal && !AttachExtension;
    FWalk.Dates = shown[qfifModified];
    FWalk.Sizes = shown[qfifSize];
    FWalk.Kinds = shown[qfifAttr];
    // Description texts are gathered only when the list may carry any, which is the same test
    // MeasureDescriptions starts with.
    FWalk.Texts = shown[qfifDesc] && FList->MayHaveEntryTexts();
    FWalk.FileTypes = ShowFileType;
    // The buffers are kept for the next change of a list about as large: fresh ones cost a page
    // fault per page.
    const auto fit = [n](auto &Buffer, bool Used) {
        // A buffer is freed when unused or larger than twice the need; for n = 3000, a capacity of
        // 10000 is freed and one of 5000 is kept and resized.
        if (!Used || Buffer.capacity() > 2 * n) std::decay_t<decltype(Buffer)>().swap(Buffer);
        if (Used) Buffer.resize(n);
    };
    fit(FWalk.Entries, true);
    fit(FWalk.NameBounds, FWalk.Names);
    fit(FWalk.Locals, FWalk.Dates);
    // Each slice gets a fresh state; at least one, so slice index 0 is always valid.
    FWalk.Slices.assign(size_t(std::max(1, Slices)), TWalkSlice());
    FWalk.Walking = true;
}

void TKVFileListLayout::WalkEntry(int Slice, size_t I, const TKVFileItem *Item)
{
    if (!FWalk.Walking) return;
    FWalk.Entries[I] = Item;
    // Entries with no figures get -3, the mark MeasureNames skips, so the copied bounds need no
    // further pass.
    if (FWalk.Names) FWalk.NameBounds[I] = ShowsFigures(Item) ? KnownTextWidth(Item->NameView()) : -3;
    if (FWalk.Dates) FWalk.Locals[I] = LocalOf(Item);
    TWalkSlice &slice = FWalk.Slices[size_t(Slice)];
    if (FWalk.Sizes) AddSize(slice.Sizes, Item);
    if (FWalk.Kinds) AddKind(slice.Kinds, Item);
    if (FWalk.Texts) AddDescription(slice.Texts, Item, FWalk.FileTypes);
}

void TKVFileListLayout::EndWalk()
{
    // A second EndWalk, or one with no walk begun, leaves the joined result alone.
    if (!FWalk.Walking) return;
    FWalk.Walking = false;
    TWalkSlice &joined = FWalk.Joined;
    joined = TWalkSlice();
    // Size ranges join by minimum and maximum per magnitude, kinds by OR and texts by union, so
    // the order of the slices does not change the result.
    for (TWalkSlice &slice : FWalk.Slices) {
        for (size_t k = 0; k < joined.Sizes.size(); ++k)
            JoinSizes(joined.Sizes[k], slice.Sizes[k]);
        joined.Kinds[0] = joined.Kinds[0] || slice.Kinds[0];
        joined.Kinds[1] = joined.Kinds[1] || slice.Kinds[1];
        joined.Texts.insert(slice.Texts);
    }
    FWalk.Slices.clear();
    FWalk.Valid = true;
}

void TKVFileListLayout::ForgetWalk()
{
    // The buffers stay for the next walk; what they hold speaks of this change only.
    FWalk.Valid = false;
    // Only the flags and the joined texts are cleared; the Entries, NameBounds and Locals buffers
    // keep their memory for BeginWalk.
    FWalk.Walking = false;
    FWalk.Joined.Texts.clear();
}

bool TKVFileListLayout::FromWalk(const std::vector<const TKVFileItem *> &Entries,
                                 TKVFileInfoField Column) const
{
    // The walk's results apply only to the walk's own buffer, compared by address, so appended or
    // address-sorted entries never take figures gathered for the whole list.
    return &Entries == &FWalk.Entries && Walked(Column);
}

bool TKVFileListLayout::Walked(TKVFileInfoField Column) const
{
    // Walk results hold only while the list is still in its change and the entry count still
    // matches; after that every column measures afresh.
    if (!FWalk.Valid || !FList->InChange() || FWalk.Entries.size() != size_t(Count())) return false;
    switch (Column) {
    case qfifName:
        return FWalk.Names;
    case qfifSize:
        return FWalk.Sizes;
    case qfifModified:
        return FWalk.Dates;
    case qfifAttr:
        return FWalk.Kinds;
    case qfifDesc:
        // Descriptions gathered with the other type-name setting would pick different texts, so
        // they count only while ShowFileType is unchanged.
        return FWalk.Texts && FWalk.FileTypes == ShowFileType;
    default:
        return false;
    }
}

// Everything that changes how an entry's texts look; kept column figures and date tables are
// reused only under an equal key.
TKVFileListLayout::TMeasureKey TKVFileListLayout::MeasureKey() const
{
    TMeasureKey key;
    key.Serial = FMeasureSerial;
    // The same 2000-entry line as the quick paths, so a list that crosses it does not join figures
    // made under the other way of measuring.
    key.Large = Count() > 2000;
    key.CharCase = CharCase;
    key.AttachExtension = AttachExtension;
    key.DirText = FTexts->GetString(QStringLiteral("DIR"), QStringLiteral("[DIR]"));
    key.SizeFormat = FTexts->SizeFormat;
    key.UseSizeComma = FTexts->UseSizeComma;
    key.DateFormat = FTexts->DateFormat;
    key.TimeFormat = FTexts->TimeFormat;
    // Today enters the key only when dates show their age, so a new day changes the key just in
    // that case.
    if (FTexts->UseDateAge) key.Today = FTexts->Today ? FTexts->Today() : QDate::currentDate();
    key.Locale = FTexts->Locale;
    return key;
}

int TKVFileListLayout::MeasureColumn(int Column)
{
    const TKVFileInfoField id = Field(Column)->Field;
    // Descriptions and extra texts may be filled in without a list change: always read whole.
    if (id == qfifDesc) return MeasureDescriptions(Walked(id) ? FWalk.Entries : InAddressOrder());
    if (id > qfifDesc) return MeasureCustom(InAddressOrder(), int(id) - int(qfifCustom));
    // A large folder that only grew since its last measurement under the same settings has
    // just its new entries measured, joined to what was found of the others. The quick widths
    // and the ways of measuring sizes differ from a small folder's: both counts must be large.
    TFigures &kept = FFigures[size_t(id)];
    const TMeasureKey key = MeasureKey();
    const bool grown = key.Large && Grown(kept.Of) && kept.Key == key;
    TFigures figures;
    // On growth the kept totals and widths are the starting point, and only the appended entries
    // add to them.
    if (grown) figures = kept;
    // The appended entries are sorted by address once per Update; the scope guard in Update
    // empties the copy afterwards.
    if (grown && FAppendedByAddress.empty() && !FAppended->Entries.empty()) {
        FAppendedByAddress = FAppended->Entries;
        KVOrderByAddress(FAppendedByAddress);
    }
    const std::vector<const TKVFileItem *> &entries = grown        ? FAppendedByAddress
                                                      : Walked(id) ? FWalk.Entries
                                                                   : InAddressOrder();
    int widest = 0;
    switch (id) {
    case qfifName:
        widest = MeasureNames(entries, figures);
        break;
    case qfifExt:
        // Known extension counts cover the whole list, so they are used only when the whole list
        // is measured, never on growth.
        widest = MeasureExts(entries, figures, !grown && KnownExtCounts ? KnownExtCounts() : nullptr);
        break;
    case qfifLocation:
        widest = MeasureLocations(entries, figures);
        break;
    case qfifSize:
        // Large lists bound their sizes by magnitude ranges; small ones write and measure every
        // size text.
        widest = key.Large ? MeasureSizeBounds(entries, figures, grown) : MeasureSizes(entries);
        break;
    case qfifModified:
        widest = MeasureDates(entries, figures);
        break;
    default:
        widest = MeasureAttributes(entries, figures);
        break;
    }
    // The figures are stamped with the count and key they now describe, so Grown and the key test
    // can check them next time.
    figures.Of = Count();
    figures.Key = key;
    kept = figures;
    return widest;
}

int TKVFileListLayout::MeasureNames(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures)
{
    // Starts from the kept widest width and total on growth; otherwise TFigures starts them fresh.
    int widest = Figures.Widest;
    qint64 total = Figures.Total;
    // Shaping every name of a large folder costs more than a frame. The quick width bounds
    // a name from above; a name is measured only while its bound can still beat the widest
    // measured width, widest bound first, which gives the widest of measuring them all.
    const bool quick = QuickTextWidth && Count() > 2000;
    // Bounds[i]: entry i's bound; -3 for entries not measured or measured already.
    std::vector<int> &bounds = FBounds;
    // Names read in place get their bounds from what the font has told already, in parallel
    // slices: the walk waits on memory per name. -2 is left where the font must be asked.
    const bool known = quick && KnownTextWidth && CharCase == qccNormal && !AttachExtension;
    if (FromWalk(Entries, qfifName)) {
        // The walk's bounds are copied into FBounds, so the marks written below do not alter the
        // walk's buffer.
        bounds = FWalk.NameBounds;
    } else {
        // Every entry starts at -2 (ask the font later); the slices write -3 for entries without
        // figures and a known bound where one is known.
        bounds.assign(Entries.size(), -2);
        KVForEachEntryInSlices(Entries.begin(), Entries.end(), KVWorkersFor(qsizetype(Entries.size())),
                               [&](int, std::ptrdiff_t I, const TKVFileItem *Item) {
                                   if (!ShowsFigures(Item))
                                       bounds[size_t(I)] = -3;
                                   else if (known)
                                       bounds[size_t(I)] = KnownTextWidth(Item->NameView());
                               });
    }
    // first is the first bounded entry and top the one with the widest bound; both equal
    // Entries.size() while none is found.
    size_t first = Entries.size(), top = Entries.size();
    for (size_t i = 0; i < Entries.size(); ++i) {
        int w = bounds[i];
        if (w == -3) continue;
        // Entries still at -2 get a quick bound, from the stored name when it is shown unchanged
        // or from the cased text otherwise; with no quick widths at all they are marked for exact
        // measurement.
        if (w == -2) {
            const TKVFileItem *item = Entries[i];
            // Names shown as stored are read in place, not copied.
            if (quick && CharCase == qccNormal)
                w = QuickTextWidth(AttachExtension && item->ItemType == fitFile
                                       ? QStringView(item->GetFileName())
                                       : item->NameView());
            else if (quick)
                w = QuickTextWidth(NameText(*item));
            else
                w = -1;
        }
        // Names without a bound add their exact width and become -3, so the pass below skips them.
        if (w < 0) { // no quick width for this name: it is measured at once
            w = GetTextWidth(NameText(*Entries[i]));
            widest = std::max(widest, w);
            bounds[i] = -3;
            total += w;
            continue;
        }
        bounds[i] = w;
        total += w;
        if (first == Entries.size()) first = i;
        // Equal bounds keep the earlier entry as top, since only a strictly wider bound replaces
        // it.
        if (top == Entries.size() || w > bounds[top]) top = i;
    }
    // The widest bound is measured first; the rest follow in order, where the first bounded
    // entry takes the widest's place.
    const auto measure = [&](size_t I) {
        const int bound = bounds[I];
        // A bound is an upper limit, so a name whose bound does not exceed the widest measured
        // width cannot widen the column and is never shaped.
        if (bound <= widest) return;
        widest = std::max(widest, GetTextWidth(NameText(*Entries[I])));
    };
    // top is measured first. The loop then starts after first, and where it reaches top it
    // measures first instead, so each bounded entry is measured at most once. For bounded entries
    // 3, 7 and 9 with top 7, the order is 7, 3, 9.
    if (top != Entries.size()) {
        measure(top);
        for (size_t i = first + 1; i < Entries.size(); ++i) {
            if (bounds[i] < 0) continue;
            measure(i == top ? first : i);
        }
    }
    MaxNameWidth = widest;
    // The running total is 64-bit; only the copy stored for the adjusted widths is clamped to
    // INT_MAX.
    TotalNameWidth = int(std::min<qint64>(total, INT_MAX));
    Figures.Widest = widest;
    Figures.Total = total;
    return widest;
}

int TKVFileListLayout::MeasureExts(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures,
                                   const TKVByExt<qint64> *Counts)
{
    QHash<QString, int> cache;
    int widest = Figures.Widest;
    qint64 total = Figures.Total;
    qint64 counted = Figures.Counted;
    // Extensions repeat: the files of each distinct one are counted, and each is cased and
    // measured once.
    using TCounts = TKVByExt<qint64>;
    // The starting value for an extension seen for the first time.
    const auto none = [](QStringView) { return qint64(0); };
    TKVByExt<qint64> all;
    // Without given counts, each slice counts its files' extensions and the parts are summed;
    // folders and drives add nothing.
    if (!Counts) {
        for (const TCounts &part :
             KVWalkSlices<TCounts>(Entries, [&none](TCounts &Found, const TKVFileItem *Item) {
                 if (Item->ItemType == fitFile) ++Found.Get(Item->ExtView(), none);
             })) {
            for (const auto &[ext, count] : part.Items())
                all.Get(ext, none) += count;
        }
        Counts = &all;
    }
    for (const auto &[ext, count] : Counts->Items()) {
        const int w = CachedWidth(cache, FTexts->CharCase(ext.toString(), CharCase));
        // Zero-width extensions, such as an empty one, stay out of the average but still take part
        // in the widest.
        if (w > 0) {
            total += qint64(w) * count;
            counted += count;
        }
        widest = std::max(widest, w);
    }
    MaxExtWidth = widest;
    TotalExtWidth = int(std::min<qint64>(total, INT_MAX));
    // The average is weighted by file count: 90 files of width 10 and 10 of width 30 give 1200 /
    // 100 = 12.
    AvgExtWidth = counted ? int(total / counted) : 0;
    Figures.Widest = widest;
    Figures.Total = total;
    Figures.Counted = counted;
    return widest;
}

int TKVFileListLayout::MeasureLocations(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures)
{
    QHash<QString, int> cache;
    int widest = Figures.Widest;
    // Only folders and files are measured; the widest width kept from earlier growth is the floor.
    KVForEachEntry<false>(Entries.begin(), Entries.end(), [&](const TKVFileItem *item) {
        if (item->ItemType == fitFolder || item->ItemType == fitFile)
            widest = std::max(widest, CachedWidth(cache, item->Location()));
    });
    Figures.Widest = widest;
    return widest;
}

int TKVFileListLayout::MeasureSizes(const std::vector<const TKVFileItem *> &Entries)
{
    QHash<QString, int> cache;
    // The directory placeholder text is always a candidate, so even a list of folders gets a
    // width.
    int widest = GetTextWidth(FTexts->GetString(QStringLiteral("DIR"), QStringLiteral("[DIR]")));
    KVForEachEntry<false>(Entries.begin(), Entries.end(), [&](const TKVFileItem *item) {
        // Zero sizes and drives are not written out, so they never widen the column.
        if (item->Size > 0 && item->ItemType != fitDrive)
            widest = std::max(widest, CachedWidth(cache, FTexts->SizeToStr(item->Size)));
    });
    return widest;
}

int TKVFileListLayout::MeasureSizeBounds(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures,
                                         bool Grown)
{
    // As in MeasureSizes, the directory placeholder sets the starting width.
    int widest = GetTextWidth(FTexts->GetString(QStringLiteral("DIR"), QStringLiteral("[DIR]")));
    // A large folder's sizes are not all written out and measured: sizes of one binary
    // magnitude write as texts of one shape (a unit, decimals, one length) at the ends of
    // their range, so the smallest and largest size of each magnitude, with every digit
    // made the font's widest, bound the widest text of all.
    // A folder's size may be filled in after the listing: the folders' ranges are kept apart
    // and not joined to, but found again each time.
    using TRanges = std::array<TSizeRanges, 2>; // other entries, folders
    // Slot 0 starts from the kept ranges of other entries; slot 1 (folders) always starts empty.
    TRanges ranges{};
    ranges[0] = Figures.Ranges;
    // Walk ranges are joined in; otherwise parallel slices run AddSize over the entries and are
    // joined one by one.
    if (FromWalk(Entries, qfifSize)) {
        JoinSizes(ranges[0], FWalk.Joined.Sizes[0]);
        JoinSizes(ranges[1], FWalk.Joined.Sizes[1]);
    } else {
        for (const TRanges &part : KVWalkSlices<TRanges, false>(Entries, AddSize)) {
            JoinSizes(ranges[0], part[0]);
            JoinSizes(ranges[1], part[1]);
        }
    }
    // Only the other entries' ranges are kept for the next growth, before any folder ranges are
    // joined in.
    Figures.Ranges = ranges[0];
    if (Grown) {
        // The sort puts the folders first; were they anywhere else, every entry is looked at.
        int seen = 0;
        // The folders of the whole list are gathered, since those in the growth alone are not
        // enough; adding a folder a second time changes no minimum or maximum.
        for (const auto &item : *FList) {
            if (item->ItemType != fitFolder) break;
            AddSize(ranges, item.get());
            ++seen;
        }
        // When the leading run of folders does not match the folder count, folders lie elsewhere
        // too, and slot 1 is rebuilt from every entry.
        if (seen != FFolderCount) {
            ranges[1] = TSizeRanges{};
            for (const auto &item : *FList)
                if (item->ItemType == fitFolder) AddSize(ranges, item.get());
        }
    }
    JoinSizes(ranges[0], ranges[1]);
    QChar digit = QLatin1Char('0');
    int digitWidth = -1;
    // The widest digit in the font replaces every digit below; on equal widths the lower digit
    // stays, since only a strictly wider one replaces it.
    for (char c = '0'; c <= '9'; ++c) {
        const int w = GetTextWidth(QString(QLatin1Char(c)));
        if (w > digitWidth) {
            digitWidth = w;
            digit = QLatin1Char(c);
        }
    }
    for (const TSizeRange &r : ranges[0]) {
        // A magnitude no size fell into keeps Max 0 and is skipped.
        if (r.Max == 0) continue;
        for (const quint64 size : {r.Min, r.Max}) {
            QString text = FTexts->SizeToStr(size);
            // Every digit becomes the widest one, so a text such as 1.5 MB is measured as if it
            // read 8.8 MB when 8 is widest.
            for (QChar &c : text)
                if (c.isDigit()) c = digit;
            widest = std::max(widest, GetTextWidth(text));
        }
    }
    return widest;
}

void TKVFileListLayout::JoinSizes(TSizeRanges &To, const TSizeRanges &From)
{
    // Per magnitude, the smallest minimum and the largest maximum of both sides.
    for (size_t i = 0; i < To.size(); ++i) {
        To[i].Min = std::min(To[i].Min, From[i].Min);
        To[i].Max = std::max(To[i].Max, From[i].Max);
    }
}

void TKVFileListLayout::AddSize(std::array<TSizeRanges, 2> &Ranges, const TKVFileItem *Item)
{
    // Zero sizes and drives have no magnitude and are left out, like in MeasureSizes.
    if (Item->Size == 0 || Item->ItemType == fitDrive) return;
    TSizeRange &r =
        Ranges[Item->ItemType == fitFolder ? 1 : 0][size_t(64 - qCountLeadingZeroBits(Item->Size))];
    r.Min = std::min(r.Min, Item->Size);
    r.Max = std::max(r.Max, Item->Size);
}

qint64 TKVFileListLayout::LocalOf(const TKVFileItem *Item) const
{
    qint64 local = 0;
    // Non-figure entries get Unmeasured; a time whose local offset is not known without the clock
    // gets UnknownLocal, and MeasureDates resolves it.
    if (!ShowsFigures(Item)) return Unmeasured;
    return FTexts->KnownLocalSeconds(Item->LastWriteTime, local) ? local : UnknownLocal;
}

int TKVFileListLayout::MeasureDates(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures)
{
    int widest = Figures.Widest;
    // The date and the time are measured apart and joined by the blanks' width: days and
    // minutes repeat far more than their pairs do. Both are looked up flat per entry. In a
    // large folder the texts get quick bounds, and only pairs whose bound can beat the widest
    // measured pair are measured, as with names.
    const bool quick = QuickTextWidth && Count() > 2000;
    // The quick width when one is given, otherwise the exact one, so a bound is never missing.
    const auto bound = [&](const QString &Text) {
        const int w = quick ? QuickTextWidth(Text) : -1;
        return w >= 0 ? w : GetTextWidth(Text);
    };
    const auto dayText = [this](qint64 Day) { return FTexts->DateText(QDate::fromJulianDay(2440588 + Day)); };
    // Date and time are measured apart and joined by the width of two blanks, which repeat less
    // often as pairs than apart.
    const int gap = GetTextWidth(QStringLiteral("  "));
    // A picture without seconds writes every second of a minute alike: one text per minute.
    const bool seconds = FTexts->TimeFormat.contains(QLatin1Char('s'));
    // A slot is a second of the day when the time format shows seconds, otherwise a minute of the
    // day.
    const auto timeText = [this, seconds](int Slot) {
        return FTexts->TimeText(seconds ? QTime::fromMSecsSinceStartOfDay(Slot * 1000)
                                        : QTime(Slot / 60, Slot % 60));
    };
    // Writing out every day and minute a large folder holds costs more than all the rest: the
    // widths are kept for the next measurement under the same settings.
    TDateWidths &kept = FDateWidths;
    TMeasureKey key = MeasureKey();
    const QStringList words = FTexts->UseDateAge
                                  ? QStringList{FTexts->GetString(QStringLiteral("TODAY"), QString()),
                                                FTexts->GetString(QStringLiteral("YESTERDAY"), QString()),
                                                FTexts->GetString(QStringLiteral("DATEAGE"), QString())}
                                  : QStringList();
    // A change of key, age words or seconds makes every kept width stale: both time tables are
    // rebuilt at -1 with 86400 or 1440 slots.
    if (kept.Key != key || kept.Words != words || kept.Seconds != seconds) {
        kept = TDateWidths();
        kept.Key = std::move(key);
        kept.Words = words;
        kept.Seconds = seconds;
        kept.TimeBounds.assign(seconds ? 86400 : 1440, -1);
        kept.TimeWidths.assign(kept.TimeBounds.size(), -1);
    }
    TKVDayTable &dayBounds = kept.DayBounds, &dayWidths = kept.DayWidths;
    std::vector<int> &timeBounds = kept.TimeBounds, &timeWidths = kept.TimeWidths;
    // Local times from the offsets known already, in parallel slices, as the walk waits on
    // memory per entry; the rest, and every width, here. Unmeasured entries are marked.
    // The walk's own are used in place: what is written to them below (times the walk could not
    // place) is what they stand for.
    const bool walked = FromWalk(Entries, qfifModified);
    // Walk locals are used in place; the loop below overwrites their UnknownLocal marks with
    // resolved times.
    std::vector<qint64> &locals = walked ? FWalk.Locals : FLocals;
    if (!walked) {
        locals.assign(Entries.size(), Unmeasured);
        KVForEachEntryInSlices<false>(
            Entries.begin(), Entries.end(), KVWorkersFor(qsizetype(Entries.size())),
            [&](int, std::ptrdiff_t I, const TKVFileItem *Item) { locals[size_t(I)] = LocalOf(Item); });
    }
    // The width of a local time's date and time, each from its table or else measured by
    // Width and kept there.
    const auto pairWidth = [&](qint64 Local, TKVDayTable &Days, std::vector<int> &Times, const auto &Width) {
        // Floor division, so times before zero fall on the earlier day: Local = -1 gives day -1
        // and second 86399.
        const qint64 day = Local >= 0 ? Local / 86400 : (Local - 86399) / 86400;
        const int second = int(Local - day * 86400);
        const int slot = seconds ? second : second / 60;
        int d = Days.Get(day);
        // Missing marks a day not yet written; its width is measured once and kept in the table
        // for every later entry and call.
        if (d == TKVDayTable::Missing) {
            d = Width(dayText(day));
            Days.Set(day, d);
        }
        int &t = Times[size_t(slot)];
        // Time widths are -1 until written; each slot is measured once.
        if (t < 0) t = Width(timeText(slot));
        return d + gap + t;
    };
    const auto exact = [this](const QString &Text) { return GetTextWidth(Text); };
    // Bounds[i]: the bound of entry i's pair; -1 for entries not measured.
    std::vector<int> &bounds = FBounds;
    bounds.assign(Entries.size(), -1);
    size_t top = Entries.size();
    for (size_t i = 0; i < Entries.size(); ++i) {
        // Entries without figures keep bound -1 and are never measured.
        if (locals[i] == Unmeasured) continue;
        if (locals[i] == UnknownLocal) locals[i] = FTexts->LocalSeconds(Entries[i]->LastWriteTime);
        bounds[i] = pairWidth(locals[i], dayBounds, timeBounds, bound);
        // top is the pair with the widest bound; on equal bounds the earlier one stays.
        if (top == Entries.size() || bounds[i] > bounds[top]) top = i;
    }
    // The widest bound first: few other pairs can beat what it measures.
    const auto measure = [&](size_t I) {
        // Pairs whose bound cannot beat the widest measured pair are skipped; exact widths come
        // from separate tables, so bounds and widths never mix.
        if (bounds[I] < 0 || bounds[I] <= widest) return;
        widest = std::max(widest, pairWidth(locals[I], dayWidths, timeWidths, exact));
    };
    if (top != Entries.size()) {
        measure(top);
        for (size_t i = 0; i < Entries.size(); ++i)
            measure(i);
    }
    Figures.Widest = widest;
    return widest;
}

int TKVFileListLayout::MeasureAttributes(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures)
{
    // Entries with a permission text (remote ones, local ones with a mode) and the others.
    int widest = 0;
    // The kinds seen before a growth stay seen, so the column never narrows when only new entries
    // are read.
    bool permissions = Figures.Permissions, letters = Figures.Letters;
    using TKinds = std::array<bool, 2>;
    const std::vector<TKinds> parts = FromWalk(Entries, qfifAttr)
                                          ? std::vector<TKinds>{FWalk.Joined.Kinds}
                                          : KVWalkSlices<TKinds, false>(Entries, AddKind);
    for (const TKinds &part : parts) {
        letters = letters || part[0];
        permissions = permissions || part[1];
    }
    Figures.Permissions = permissions;
    Figures.Letters = letters;
    // Each kind that occurs is measured by a fixed sample text, and the wider sample sets the
    // column.
    if (permissions) widest = GetTextWidth(QStringLiteral("drwxrwxrwx"));
    if (letters) widest = std::max(widest, GetTextWidth(QStringLiteral("ARHS")));
    return widest;
}

int TKVFileListLayout::MeasureDescriptions(const std::vector<const TKVFileItem *> &Entries)
{
    // Returns 0 at once when no entry can carry a text, without walking anything.
    if (!FList->MayHaveEntryTexts()) return 0;
    QHash<QString, int> cache;
    int widest = 0;
    // Type names are shared texts: each distinct one is gathered once, by where it lives.
    using TTexts = QHash<const QChar *, QString>;
    const bool types = ShowFileType;
    const std::vector<TTexts> parts =
        FromWalk(Entries, qfifDesc)
            ? std::vector<TTexts>{FWalk.Joined.Texts}
            : KVWalkSlices<TTexts, false>(Entries, [types](TTexts &Texts, const TKVFileItem *Item) {
                  AddDescription(Texts, Item, types);
              });
    // Each slice's distinct texts are measured through one shared cache, so the same text found by
    // two slices is shaped once.
    for (const TTexts &part : parts) {
        for (const QString &text : part)
            widest = std::max(widest, CachedWidth(cache, text));
    }
    return widest;
}

int TKVFileListLayout::MeasureCustom(const std::vector<const TKVFileItem *> &Entries, int Line)
{
    QHash<QString, int> cache;
    int widest = 0;
    KVForEachEntry(Entries.begin(), Entries.end(), [&](const TKVFileItem *item) {
        const QStringList *extra = item->ExtraInfo();
        // Entries without extra info, or with fewer lines than Line + 1, add nothing.
        if (extra && Line >= 0 && Line < extra->size())
            widest = std::max(widest, CachedWidth(cache, extra->at(Line)));
    });
    return widest;
}

int TKVFileListLayout::GetFieldMaxWidth(int Column, bool Full)
{
    // An empty list returns 0 and leaves MaxWidth untouched, so it is still measured once entries
    // arrive.
    if (Count() == 0) return 0;
    TKVFileListField *field = Field(Column);
    // MaxWidth -1 means not measured; a partial update reuses any other value, and a full one
    // measures again.
    if (!Full && field->MaxWidth != -1) return field->MaxWidth;
    field->MaxWidth = MeasureColumn(Column);
    return field->MaxWidth;
}

int TKVFileListLayout::GetAdjustedNameWidth() const
{
    // The widest name plus the usual 10-pixel margin, used unless the names are mostly short.
    const int w = MaxNameWidth + 10;
    const int plain = Count() - FDriveCount;
    // With more than five non-drive entries and a widest name wider than the sample text, a column
    // far wider than the average is cut to 1.5 times the average; widest 300 with average 100
    // gives 160.
    if (plain > 5 && GetTextWidth(QStringLiteral("WWWWW")) < w) {
        const double avg = double(TotalNameWidth) / plain;
        if (avg < MaxNameWidth / 2.0) return int(avg * 1.5 + 10);
    }
    return w;
}

int TKVFileListLayout::GetAdjustedExtWidth() const
{
    const int w = MaxExtWidth + 10;
    // Same rule for extensions, using the count-weighted average from MeasureExts, which is 0 when
    // no file has one.
    if (Count() - FDriveCount > 5 && AvgExtWidth > 0 && GetTextWidth(QStringLiteral("WAA")) < w &&
        AvgExtWidth * 2 < MaxExtWidth)
        return int(AvgExtWidth * 1.5 + 10);
    return w;
}

void TKVFileListLayout::FitFileNameFields(int Available)
{
    TKVFileListField *name = Field(qfifName);
    TKVFileListField *ext = Field(qfifExt);
    // Floor widths from sample texts, each with the 10-pixel margin.
    const int minName = GetTextWidth(QStringLiteral("WWWWAAAA")) + 10;
    const int minExt = GetTextWidth(QStringLiteral("WWA")) + 10;
    if (!AttachExtension) {
        name->Width = std::max(name->MaxWidth + 10, minName);
        ext->Width = std::max(ext->MaxWidth + 10, minExt);
        const int sum = name->Width + ext->Width;
        // When both do not fit, a name left with under 21 pixels beside the adjusted extension
        // means both are scaled in proportion; otherwise the extension gets its adjusted width and
        // the name the rest. Available 200 with name 250 and ext 50, and an adjusted ext of 40,
        // gives ext 40 and name 160.
        if (sum > Available) {
            if (Available - GetAdjustedExtWidth() < 21) {
                name->Width = int(qint64(name->Width) * Available / sum);
                ext->Width = int(qint64(Available) * ext->Width / sum);
            } else {
                ext->Width = GetAdjustedExtWidth();
                name->Width = Available - ext->Width;
            }
        }
    } else {
        // With the extension attached only the name is sized: its content plus margin, capped at
        // the room given.
        name->Width = std::min(name->MaxWidth + 10, Available);
    }
}

int TKVFileListLayout::FitVisibleFields(int Width, int First, int Available, bool Full)
{
    TKVFileListField *size = Field(qfifSize);
    // With no room beyond what is used, no extra column is added; with AlwaysShowSize a size wider
    // than all the room is hidden, and the name and extension share what remains.
    if (Available < Width) {
        if (AlwaysShowSize && size->Width > Available) {
            size->Shown = false;
            FitFileNameFields(Available - GetListHeaderWidth());
        } else {
            FitFileNameFields(Available - GetListHeaderWidth() - (size->Shown ? size->Width : 0));
        }
        return Available;
    }
    // Columns are added in order from First while each still leaves room; the first that does not
    // fit stops the loop, and narrower ones after it are not tried.
    for (int i = First; i < FFields->GetCount(); ++i) {
        TKVFileListField *field = Field(i);
        // The always-shown size and an attached extension are counted elsewhere, and hidden
        // columns are left out.
        if ((AlwaysShowSize && field->Field == qfifSize) || (AttachExtension && field->Field == qfifExt) ||
            !field->Visible)
            continue;
        const int w = GetFieldMaxWidth(i, Full);
        if (Width + w + 10 >= Available) break;
        field->Shown = true;
        field->Width = w + 10;
        Width += w + 10;
    }
    // Any room left is given back to the name and extension on top of their own widths.
    if (Width < Available) {
        TKVFileListField *name = Field(qfifName);
        TKVFileListField *ext = Field(qfifExt);
        FitFileNameFields(Available - Width + name->Width + (ext->Shown ? ext->Width : 0));
    }
    return Width;
}

void TKVFileListLayout::Update(bool Full, const TKVAppended *Appended)
{
    if (Count() == 0) return;
    // The entries cannot change during one layout: their memory order is found once for it.
    FInUpdate = true;
    FByAddressValid = false;
    // Growth shortcuts apply only to full updates; a partial one reuses kept widths without
    // counting anything.
    FAppended = Full ? Appended : nullptr;
    // Runs on every exit, so no cached order or appended pointer outlives this call.
    const auto done = qScopeGuard([this] {
        FInUpdate = false;
        FByAddressValid = false;
        FAppended = nullptr;
        FAppendedByAddress.clear();
    });
    // Kind counts change only with the list, so they are counted only on a full update.
    if (Full) CountKinds();
    switch (ListStyle) {
    case qlsAuto:
        UpdateDisplayAuto(Full);
        break;
    case qlsNames:
        UpdateDisplayNames(Full);
        break;
    case qlsDetails:
        UpdateDisplayDetails(Full);
        break;
    case qlsThumbnails:
        UpdateDisplayThumbnails();
        break;
    default:
        break;
    }
    DriveNameWidth = 0;
    // Drive names are measured only among the last FDriveCount entries; ArrowTarget also expects
    // the drives to come last.
    for (int i = Count() - FDriveCount; i < Count(); ++i) {
        const TKVFileItem *item = FList->GetItems(i);
        if (item->ItemType == fitDrive)
            DriveNameWidth = std::max(DriveNameWidth, GetTextWidth(FTexts->CharCase(item->Ext(), CharCase)));
    }
}

void TKVFileListLayout::UpdateDisplayAuto(bool Full)
{
    const int n = Count();
    SetItemHeight();
    // Rows for the full height first; they are recounted without the horizontal bar's height once
    // columns overflow.
    RowCount = RowsThatFit(ClientHeight);
    ColWidth = GetListHeaderWidth();
    TKVFileListField *name = Field(qfifName);
    TKVFileListField *ext = Field(qfifExt);
    TKVFileListField *size = Field(qfifSize);
    GetFieldMaxWidth(qfifName, Full);
    if (!AttachExtension) GetFieldMaxWidth(qfifExt, Full);
    name->Width = GetAdjustedNameWidth();
    if (AttachExtension) {
        ext->MaxWidth = 0;
        ext->Width = 0;
    } else {
        ext->Width = GetAdjustedExtWidth();
    }
    // The natural column width: header, name and extension, plus the size column below when it is
    // always shown.
    ColWidth += name->Width + ext->Width;
    for (int i = 0; i < FFields->GetCount(); ++i)
        Field(i)->Shown = false;
    name->Shown = true;
    ext->Shown = !AttachExtension;
    if (AlwaysShowSize) {
        size->Shown = true;
        size->Width = GetFieldMaxWidth(qfifSize, Full) + 10;
        ColWidth += size->Width;
    }
    // Optional columns start at Location, or at the Ext index when the extension is attached,
    // where FitVisibleFields skips it.
    const int first = AttachExtension ? qfifExt : qfifLocation;
    if (CustomColCount > 0) {
        ColCount = CustomColCount;
        FitVisibleFields(ColWidth, first, ClientWidth / ColCount, Full);
        ColWidth = ClientWidth / ColCount;
        if (ColCount * RowCount < n) RowCount = RowsThatFit(ClientHeight - HBarHeight);
    } else {
        // fit is how many columns of the natural width fit in the window, at least 1.
        const int fit = std::max(1, ClientWidth / std::max(1, ColWidth));
        if (fit >= 2 && n > RowCount) {
            int needed = CeilDiv(n, RowCount);
            int cols;
            // When not all needed columns fit, the horizontal bar takes height and rows are
            // recounted; one column fewer is taken when it needs no more pages. With 10 columns
            // needed, fit 6 gives 5 columns (2 pages either way), and fit 4 stays at 4 (3 pages
            // against 4).
            if (fit < needed) {
                RowCount = RowsThatFit(ClientHeight - HBarHeight);
                needed = CeilDiv(n, RowCount);
                cols = CeilDiv(needed, fit) == CeilDiv(needed, fit - 1) ? fit - 1 : fit;
            } else {
                // When everything fits, the columns needed are used and each widens to share the
                // window.
                cols = needed;
            }
            ColCount = std::max(1, cols);
            FitVisibleFields(ColWidth, first, ClientWidth / ColCount, Full);
            ColWidth = ClientWidth / ColCount;
        } else {
            ColCount = 1;
            FitVisibleFields(ColWidth, first, ClientWidth, Full);
            ColWidth = ClientWidth;
            if (n > RowCount) RowCount = RowsThatFit(ClientHeight - HBarHeight);
        }
    }
    ColWidth = std::max(1, ColWidth);
    // Content spans every column needed for n entries; 95 entries in 10 rows at width 120 give
    // 1200.
    ContentWidth = CeilDiv(n, RowCount) * ColWidth;
}

void TKVFileListLayout::UpdateDisplayNames(bool Full)
{
    const int n = Count();
    const int hdr = GetListHeaderWidth();
    SetItemHeight();
    RowCount = RowsThatFit(ClientHeight);
    TKVFileListField *name = Field(qfifName);
    TKVFileListField *ext = Field(qfifExt);
    const int nameMax = GetFieldMaxWidth(qfifName, Full);
    const int extMax = AttachExtension ? 0 : GetFieldMaxWidth(qfifExt, Full);
    // The natural width with both margins; the branches below replace it.
    ColWidth = hdr + nameMax + 10 + (AttachExtension ? 0 : extMax + 10);
    for (int i = 0; i < FFields->GetCount(); ++i)
        Field(i)->Shown = false;
    name->Shown = true;
    ext->Shown = !AttachExtension;
    if (AttachExtension) ext->Width = 0;
    // shrink says whether the last check may cut the name so that header, name and extension fit
    // the column.
    bool shrink = true;
    if (CustomColCount > 0) {
        ColCount = CustomColCount;
        ColWidth = ClientWidth / ColCount;
        if (AttachExtension) {
            name->Width = ColWidth - hdr;
        } else {
            name->Width = name->MaxWidth + 10;
            ext->Width = ext->MaxWidth + 10;
        }
    } else if (n <= RowCount) {
        ColCount = 1;
        ColWidth = ClientWidth;
        name->Width = name->MaxWidth + 10;
        ext->Width = AttachExtension ? 0 : ext->MaxWidth + 10;
    } else {
        shrink = false;
        // A floor from sample texts, so columns never become narrower than a short name.
        const int least = AttachExtension ? hdr + GetTextWidth(QStringLiteral("WWWWAAAA.WWA")) + 10
                                          : hdr + GetTextWidth(QStringLiteral("WWWWAAAA")) +
                                                GetTextWidth(QStringLiteral("WWA")) + 20;
        ColWidth = std::max(ColWidth, least);
        name->Width = name->MaxWidth + 10;
        if (!AttachExtension) ext->Width = ext->MaxWidth + 10;
        const int nw = GetAdjustedNameWidth();
        const int ew = AttachExtension ? 0 : GetAdjustedExtWidth();
        // fit is how many columns of the adjusted widths fit in the window.
        const int fit = ClientWidth / std::max(1, nw + ew + hdr);
        if (fit >= 2) {
            ColCount = fit;
            if (fit * RowCount < n) RowCount = RowsThatFit(ClientHeight - HBarHeight);
            // One column fewer when it needs no more pages of fit columns; the cell is then
            // widened and the name takes what the header and extension leave.
            if (CeilDiv(n, qint64(fit) * RowCount) == CeilDiv(n, qint64(fit - 1) * RowCount))
                ColCount = fit - 1;
            ColWidth = ClientWidth / ColCount;
            ext->Width = ew;
            name->Width = ColWidth - ew - hdr;
        } else {
            // Not even two columns fit: a single column is cut to the window, or the window is
            // split into as many natural-width columns as fit.
            if (ClientWidth < ColWidth) {
                name->Width = ClientWidth - ew - hdr;
                ColWidth = ClientWidth;
                ColCount = 1;
            } else {
                ColCount = std::max(1, ClientWidth / ColWidth);
                ColWidth = ClientWidth / ColCount;
            }
            if (ColCount * RowCount < n) RowCount = RowsThatFit(ClientHeight - HBarHeight);
            shrink = true;
        }
    }
    // The name is narrowed to its adjusted width, and cut further to what the header and extension
    // leave, when the column is still too narrow.
    if (shrink && ColWidth < hdr + name->Width + ext->Width) {
        name->Width = GetAdjustedNameWidth();
        if (!AttachExtension) ext->Width = GetAdjustedExtWidth();
        if (ColWidth < hdr + name->Width + ext->Width) name->Width = ColWidth - hdr - ext->Width;
    }
    ColWidth = std::max(1, ColWidth);
    ContentWidth = CeilDiv(n, RowCount) * ColWidth;
}

void TKVFileListLayout::UpdateDisplayDetails(bool Full)
{
    const int n = Count();
    SetItemHeight();
    // Rows below the header; Pitch is the row's step.
    RowCount = std::max(1, (ClientHeight - HeaderHeight) / std::max(1, Pitch()));
    ColCount = 1;
    for (int i = 0; i < FFields->GetCount(); ++i) {
        TKVFileListField *field = Field(i);
        // Every visible column shows, except the extension when it is attached to the name.
        field->Shown = field->Visible && !(AttachExtension && field->Field == qfifExt);
    }
    for (int i = 0; i < FFields->GetCount(); ++i) {
        TKVFileListField *field = Field(i);
        // Fixed widths are taken as they stand, even for columns that are not shown.
        if (field->FixedWidth != -1) {
            field->Width = field->FixedWidth;
            continue;
        }
        // Hidden columns are not measured: nothing shows their widths.
        const int w = field->Shown ? GetFieldMaxWidth(i, Full) : 0;
        // Width 0 means the column takes no room: it is hidden, or its content is empty.
        field->Width = w > 0 ? w + 10 : 0;
    }
    auto rowWidth = [this]() {
        int w = GetListHeaderWidth();
        for (int i = 0; i < FFields->GetCount(); ++i) {
            if (Field(i)->Shown) w += Field(i)->Width;
        }
        return w;
    };
    TKVFileListField *name = Field(qfifName);
    TKVFileListField *ext = Field(qfifExt);
    int row = rowWidth();
    // When rows overflow, the vertical bar's width is not available to columns.
    const int available = ClientWidth - (n > RowCount ? VBarWidth : 0);
    // Too wide for the window, or wider than the room left by a needed vertical bar: auto-sized
    // names and extensions fall back to their adjusted widths.
    if (row > ClientWidth || (row > available && n > RowCount)) {
        if (name->Shown && name->FixedWidth == -1) name->Width = GetAdjustedNameWidth();
        if (ext->Shown && ext->FixedWidth == -1) ext->Width = GetAdjustedExtWidth();
        row = rowWidth();
    }
    // Room left over goes to the name and extension.
    if (row < available) {
        FitFileNameFields(available - row + name->Width + (ext->Shown ? ext->Width : 0));
        row = rowWidth();
    }
    // A row wider than the window brings a horizontal bar, which takes height from the rows.
    if (row > ClientWidth)
        RowCount = std::max(1, (ClientHeight - HBarHeight - HeaderHeight) / std::max(1, Pitch()));
    const int widened = ClientWidth - (n > RowCount ? VBarWidth : 0);
    // The row spans at least the window less any vertical bar, so row drawing covers the full
    // width.
    row = std::max(row, widened);
    ColWidth = std::max(1, row);
    ContentWidth = row;
    // n rows with spacing between them but none after the last.
    ContentHeight = n * ItemHeight + (n - 1) * LineSpace;
}

QString TKVFileListLayout::ThumbnailLabel(const TKVFileItem &Item) const
{
    // A drive goes by its volume's name alone: Linux has no drive letters.
    if (Item.ItemType == fitDrive) return Item.Ext();
    return Item.GetFileName();
}

TKVWrappedText TKVFileListLayout::WrapText(const QString &Text, int Width, int Lines) const
{
    TKVWrappedText out;
    const QString text = FTexts->CharCase(Text, CharCase);
    qsizetype start = 0;
    // At most Lines lines; a text that runs out first gives fewer.
    while (start < text.size() && out.Lines.size() < Lines) {
        const QString rest = text.mid(start);
        const bool last = out.Lines.size() == Lines - 1;
        if (GetTextWidth(rest) <= Width) {
            out.Lines << rest;
            break;
        }
        // The longest prefix that fits, found by halving; at least one character per line.
        qsizetype lo = 1, hi = rest.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (GetTextWidth(rest.left(mid)) <= Width)
                lo = mid;
            else
                hi = mid - 1;
        }
        // On the last allowed line, one character fewer than fits goes before "...", and
        // characters are removed until the line fits or none are left.
        if (last) {
            qsizetype k = std::max<qsizetype>(0, lo - 1);
            QString line = rest.left(k) + QLatin1String("...");
            while (k > 0 && GetTextWidth(line) > Width)
                line = rest.left(--k) + QLatin1String("...");
            out.Lines << line;
            out.Shortened = true;
            break;
        }
        out.Lines << rest.left(lo);
        start += lo;
    }
    return out;
}

int TKVFileListLayout::GetThumbnailTextHeight(const TKVFileItem &Item) const
{
    const int lines = int(WrapText(ThumbnailLabel(Item), ThumbSize, 4).Lines.size());
    // Up to four wrapped lines, each a font height plus 2; drive labels get 8 more pixels.
    return lines * (FontHeight + 2) + (Item.ItemType == fitDrive ? 8 : 0);
}

int TKVFileListLayout::GetThumbnailRowHeight(int Index) const
{
    const TKVFileItem *item = FList->GetItems(Index);
    // The row's first cell index; when a next row exists, its top minus this cell's top gives the
    // height, label space included.
    const int rowStart = Index - Index % std::max(1, ColCount);
    const int next = rowStart + ColCount;
    if (next < Count()) return FList->GetItems(next)->ThumbTop - item->ThumbTop;
    // The last row has no next top, so it is measured: its tallest label plus the cell height.
    int tallest = 0;
    for (int i = rowStart; i < Count(); ++i)
        tallest = std::max(tallest, GetThumbnailTextHeight(*FList->GetItems(i)));
    return tallest + ItemHeight;
}

void TKVFileListLayout::LayoutThumbCells(int Width)
{
    // Cells are the thumbnail plus 12 pixels, widened to share the width: 500 pixels with 96-pixel
    // thumbnails gives 4 columns of 125.
    ColWidth = ThumbSize + 12;
    ColCount = std::max(1, Width / ColWidth);
    ColWidth = std::max(1, Width / ColCount);
    ItemHeight = ThumbSize + 12;
    int top = 0;
    int tallest = 0;
    for (int i = 0; i < Count(); ++i) {
        TKVFileItem *item = FList->GetItems(i);
        // Each new row starts below the previous one's cell height plus its tallest label.
        if (i % ColCount == 0 && i > 0) {
            top += ItemHeight + tallest;
            tallest = 0;
        }
        item->ThumbLeft = (i % ColCount) * ColWidth;
        item->ThumbTop = top;
        tallest = std::max(tallest, GetThumbnailTextHeight(*item));
    }
    // The last row's label height is added at the end; an empty list has no height.
    ContentHeight = Count() > 0 ? top + ItemHeight + tallest : 0;
}

void TKVFileListLayout::UpdateDisplayThumbnails()
{
    ScrollLeft = 0;
    LayoutThumbCells(ClientWidth);
    // Content taller than the window means a vertical bar, so cells are laid out again in the
    // narrower width.
    if (ContentHeight > ClientHeight) LayoutThumbCells(ClientWidth - VBarWidth);
    if (ContentHeight > 0) --ContentHeight;
    RowCount = CeilDiv(Count(), ColCount);
}

void TKVFileListLayout::UpdateScrollBar(TKVBarParams &H, TKVBarParams &V)
{
    const int n = Count();
    H = TKVBarParams();
    V = TKVBarParams();
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        H.Visible = ClientWidth < ContentWidth;
        H.HasRange = true;
        if (!PageSteps()) {
            // Without page steps the bar moves by columns: 100 entries in 10 rows give a range of
            // 0..9 and a page of ColCount.
            H.Max = CeilDiv(n, RowCount) - 1;
            H.PageSize = ColCount;
            H.SmallChange = 1;
            H.LargeChange = ColCount;
        } else {
            // With page steps each position is a whole screen of columns.
            H.Max = CeilDiv(ContentWidth, qint64(ColCount) * ColWidth) - 1;
            H.PageSize = 1;
        }
        break;
    case qlsDetails: {
        const bool rowsOverflow = ContentHeight > ClientHeight - HeaderHeight;
        // Each bar's visibility counts the other's space: the horizontal one allows for a vertical
        // bar when rows overflow, and the vertical one for the horizontal bar once it is shown.
        H.Visible = ClientWidth - (rowsOverflow ? VBarWidth : 0) < ContentWidth;
        V.Visible = ClientHeight - HeaderHeight - (H.Visible ? HBarHeight : 0) < ContentHeight;
        HBarVisible = H.Visible;
        VBarVisible = V.Visible;
        const int realW = GetRealClientWidth();
        const int realH = GetRealClientHeight();
        if (H.Visible) {
            H.HasRange = true;
            H.Max = ContentWidth;
            H.PageSize = realW;
            H.SmallChange = 10;
            H.LargeChange = realW;
            // ScrollLeft is pulled back so the last page of content ends at the right edge, and
            // reset when no bar shows.
            if (ScrollLeft > ContentWidth - realW) ScrollLeft = std::max(0, ContentWidth - realW);
        } else {
            ScrollLeft = 0;
        }
        if (V.Visible) {
            V.HasRange = true;
            // With page steps the vertical range counts pages of RowCount rows; otherwise it
            // counts pixels, stepped by one row.
            if (PageSteps()) {
                V.Max = CeilDiv(n, RowCount) - 1;
                V.PageSize = 1;
            } else {
                V.Max = ContentHeight - 1;
                V.PageSize = realH - HeaderHeight;
                V.LargeChange = realH - HeaderHeight;
                V.SmallChange = Pitch();
            }
        }
        // The details branch sets both bar flags itself and returns before the shared assignment
        // below.
        return;
    }
    case qlsThumbnails:
        V.Visible = ClientHeight < ContentHeight;
        if (V.Visible) {
            V.HasRange = true;
            V.Max = ContentHeight - 1;
            V.PageSize = ClientHeight;
            V.LargeChange = ClientHeight;
            V.SmallChange = ItemHeight;
        }
        break;
    default:
        break;
    }
    HBarVisible = H.Visible;
    VBarVisible = V.Visible;
}

int TKVFileListLayout::HBarPositionFor() const
{
    if (ListStyle == qlsAuto || ListStyle == qlsNames) {
        // The position is ScrollLeft in units of one column, or of a screen of columns with page
        // steps.
        const int unit = PageSteps() ? ColCount * ColWidth : ColWidth;
        return unit > 0 ? ScrollLeft / unit : 0;
    }
    return ScrollLeft;
}

int TKVFileListLayout::VBarPositionFor() const
{
    // Only details with page steps count pages; every other case returns pixels.
    if (ListStyle == qlsDetails && PageSteps()) {
        const int unit = RowCount * Pitch();
        return unit > 0 ? ScrollTop / unit : 0;
    }
    return ScrollTop;
}

int TKVFileListLayout::LimitScrollTop(int Y) const
{
    int limit;
    if (ListStyle == qlsDetails && PageSteps())
        limit = RowCount * (CeilDiv(Count(), RowCount) - 1) * Pitch();
    else if (ListStyle == qlsDetails)
        limit = ContentHeight + HeaderHeight - GetRealClientHeight();
    else
        limit = ContentHeight - GetRealClientHeight();
    // Clamped to 0..limit; a negative limit, from content shorter than the window, gives 0.
    return std::max(0, std::min(Y, limit));
}

QRect TKVFileListLayout::GetItemRect(int Index) const
{
    if (Index < 0 || Index >= Count()) return QRect();
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        // Entry i sits in column i / RowCount and row i % RowCount; only the horizontal offset
        // scrolls.
        return QRect(ColWidth * (Index / RowCount) - ScrollLeft, (Index % RowCount) * Pitch(), ColWidth,
                     ItemHeight);
    case qlsDetails:
        // Rows stack below the header, shifted by the vertical scroll.
        return QRect(-ScrollLeft, Pitch() * Index + HeaderHeight - ScrollTop, ColWidth, ItemHeight);
    case qlsThumbnails: {
        const TKVFileItem *item = FList->GetItems(Index);
        return QRect(item->ThumbLeft, item->ThumbTop - ScrollTop, ColWidth,
                     GetThumbnailTextHeight(*item) + ItemHeight);
    }
    default:
        return QRect();
    }
}

int TKVFileListLayout::ComputeTopIndex() const
{
    const int n = Count();
    if (n == 0) return -1;
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        return std::min(n - 1, (ScrollLeft / std::max(1, ColWidth)) * RowCount);
    case qlsDetails:
        return std::min(n - 1, ScrollTop / std::max(1, Pitch()));
    case qlsThumbnails: {
        // Cell tops grow with the index, so the first drawn cell is found by halving.
        int lo = 0, hi = n;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            // Cell tops never fall as the index grows, which the halving needs; the result is the
            // first cell whose top is within one cell height above ScrollTop.
            if (FList->GetItems(mid)->ThumbTop > ScrollTop - ItemHeight)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo < n ? lo : -1;
    }
    default:
        return -1;
    }
}

int TKVFileListLayout::GetItemAt(int X, int Y) const
{
    const int n = Count();
    if (X < 0 || Y < 0 || n == 0) return -1;
    int index = -1;
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames: {
        const int s = Pitch();
        // Points in the spacing below the last row hit nothing.
        if (Y >= RowCount * s - LineSpace) return -1;
        index = Y / s + RowCount * (X / std::max(1, ColWidth)) + TopIndex;
        break;
    }
    case qlsDetails:
        // Clicks on the header row, or right on its lower edge, hit no entry.
        if (Y <= HeaderHeight) return -1;
        index = (Y + ScrollTop + LineSpace - HeaderHeight) / std::max(1, Pitch());
        break;
    case qlsThumbnails: {
        if (TopIndex == -1) return -1;
        const int cx = X + ScrollLeft;
        const int cy = Y + ScrollTop;
        // Only the cells of the clicked column are tried, moving down a row at a time from
        // TopIndex.
        for (int i = TopIndex + cx / std::max(1, ColWidth); i < n; i += ColCount) {
            const TKVFileItem *item = FList->GetItems(i);
            if (item->ThumbTop > cy) break; // rows below the point cannot hold it
            // The hit box is the thumbnail cell centred in the widened column, and the label under
            // it is included in the height.
            const int left = item->ThumbLeft + (ColWidth - ThumbSize - 12) / 2;
            if (cx > left && cx < left + ThumbSize + 12 && cy >= item->ThumbTop &&
                cy < item->ThumbTop + GetThumbnailTextHeight(*item) + ItemHeight - 2)
                return i;
        }
        return -1;
    }
    default:
        return -1;
    }
    // Indices past the end of the list, such as a click below the last entry, give -1.
    return index >= 0 && index < n ? index : -1;
}

int TKVFileListLayout::GetSelAreaAt(int X, int Y) const
{
    if (ListStyle == qlsThumbnails) return -1;
    const int index = GetItemAt(X, Y);
    if (index < 0) return -1;
    const QRect r = GetItemRect(index);
    // The selection strip is the first 12 pixels of the entry's rectangle; thumbnails have none.
    return X >= r.left() && X < r.left() + 12 ? index : -1;
}

bool TKVFileListLayout::IsItemFullyVisible(int Index) const
{
    const QRect r = GetItemRect(Index);
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        return r.left() >= 0 && right <= GetRealClientWidth();
    case qlsDetails:
        return r.top() >= HeaderHeight && bottom <= GetRealClientHeight();
    case qlsThumbnails:
        // A thumbnail counts as fully visible only when its whole row, labels included, is inside
        // the window.
        return r.top() >= 0 && r.top() + GetThumbnailRowHeight(Index) <= GetRealClientHeight();
    default:
        return true;
    }
}

void TKVFileListLayout::ScrollIntoView(int Index)
{
    if (Index < 0 || Index >= Count()) return;
    const QRect r = GetItemRect(Index);
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        if (PageSteps()) {
            // With page steps the view jumps to the page holding the entry.
            ScrollLeft = (Index / std::max(1, RowCount * ColCount)) * ColCount * ColWidth;
        } else {
            int left = (Index / RowCount) * ColWidth;
            // An entry right of the view's left edge is brought in as the last visible column; one
            // to the left as the first. With 10 rows, 3 columns of 100 and index 57, the left is
            // 500 - 200 = 300.
            if (r.left() >= 0) left = std::max(0, left - (ColCount - 1) * ColWidth);
            ScrollLeft = left;
        }
        break;
    case qlsDetails:
        if (PageSteps()) {
            // Scrolls to the top of the page holding the entry.
            ScrollTop = LimitScrollTop(Pitch() * (Index - Index % RowCount));
        } else {
            const int y = Pitch() * Index;
            // An entry under the header goes to the top; otherwise its bottom is aligned with the
            // window's bottom.
            ScrollTop = LimitScrollTop(
                r.top() < HeaderHeight ? y : y - GetRealClientHeight() + HeaderHeight + ItemHeight);
        }
        break;
    case qlsThumbnails: {
        const TKVFileItem *item = FList->GetItems(Index);
        // A thumbnail above the view goes to the top; otherwise its row's bottom is aligned with
        // the window's bottom.
        ScrollTop = LimitScrollTop(r.top() < 0 ? item->ThumbTop
                                               : item->ThumbTop + GetThumbnailRowHeight(Index) -
                                                     GetRealClientHeight());
        break;
    }
    default:
        break;
    }
    // TopIndex follows the new scroll position, since GetItemAt and VisitVisible read it.
    TopIndex = ComputeTopIndex();
}

void TKVFileListLayout::AdjustPage(int ItemIndex)
{
    // Nothing is laid out yet, or there is no entry to show, so the scroll stays as it is.
    if (Count() == 0 || ColCount == 0 || ItemIndex < 0) return;
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        if (PageSteps()) {
            ScrollLeft = (ItemIndex / std::max(1, RowCount * ColCount)) * ColCount * ColWidth;
        } else {
            int c = (ItemIndex / RowCount) * ColWidth;
            // As in ScrollIntoView, but the test is against the current ScrollLeft instead of the
            // entry's rectangle.
            if (c >= ScrollLeft) c = std::max(0, c - (ColCount - 1) * ColWidth);
            ScrollLeft = c;
        }
        break;
    case qlsDetails: {
        // Details reset the horizontal scroll whenever the focus moves.
        ScrollLeft = 0;
        if (PageSteps()) {
            ScrollTop = LimitScrollTop(Pitch() * (ItemIndex - ItemIndex % RowCount));
            break;
        }
        const int y = ItemIndex * Pitch();
        // The view scrolls only when the entry lies above the view or its bottom passes the
        // window; otherwise ScrollTop stays as it is.
        if (y < ScrollTop)
            ScrollTop = LimitScrollTop(y);
        else if (ScrollTop + GetRealClientHeight() - LineSpace < ItemHeight + y)
            ScrollTop =
                LimitScrollTop(Pitch() * ItemIndex + HeaderHeight + ItemHeight - GetRealClientHeight());
        break;
    }
    case qlsThumbnails: {
        const TKVFileItem *item = FList->GetItems(ItemIndex);
        const int rowHeight = GetThumbnailRowHeight(ItemIndex);
        // The view scrolls only when the entry's row leaves the window at either end.
        if (item->ThumbTop + rowHeight > ScrollTop + GetRealClientHeight())
            ScrollTop = LimitScrollTop(item->ThumbTop + rowHeight - GetRealClientHeight());
        else if (item->ThumbTop < ScrollTop)
            ScrollTop = LimitScrollTop(item->ThumbTop);
        break;
    }
    default:
        break;
    }
    TopIndex = ComputeTopIndex();
}

void TKVFileListLayout::VisitVisible(const std::function<void(int Index, int X, int Y)> &Visit)
{
    const int n = Count();
    // TopIndex is brought up to date first; an empty list returns -1 and nothing is visited.
    TopIndex = ComputeTopIndex();
    if (TopIndex < 0) return;
    const int realW = GetRealClientWidth();
    const int realH = GetRealClientHeight();
    const int p = Pitch();
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames: {
        const int c = ScrollLeft / std::max(1, ColWidth);
        // x starts at the left of the first drawn column, which may be partly scrolled off.
        int x = c * ColWidth - ScrollLeft;
        int y = 0;
        for (int i = TopIndex; i < n && x < realW; ++i) {
            Visit(i, x, y);
            y += p;
            // The next column starts when the following entry would not fit below.
            if (y + ItemHeight > realH) {
                x += ColWidth;
                y = 0;
            }
        }
        break;
    }
    case qlsDetails: {
        // The first row starts under the header, raised by the part of a row scrolled past.
        int y = HeaderHeight - ScrollTop % std::max(1, p);
        for (int i = TopIndex; i < n && y < realH; ++i) {
            // With page steps a row cut off at the bottom is not drawn.
            if (PageSteps() && y + p > realH) break;
            Visit(i, -ScrollLeft, y);
            y += p;
        }
        break;
    }
    case qlsThumbnails:
        for (int i = TopIndex; i < n; ++i) {
            const TKVFileItem *item = FList->GetItems(i);
            // Drawing stops at the first cell whose top is past the window's bottom.
            if (item->ThumbTop > ScrollTop + realH) break;
            Visit(i, item->ThumbLeft, item->ThumbTop - ScrollTop);
        }
        break;
    default:
        break;
    }
}

int TKVFileListLayout::ArrowTarget(TKVNavKey Key, bool Ctrl, bool Shift, int A) const
{
    const int n = Count();
    // KVNoTarget means no move. Other results are not clamped here: Up at entry 0 gives -1.
    if (n == 0) return KVNoTarget;
    const int folders = FFolderCount;
    const int drives = FDriveCount;
    const int files = n - folders - drives;
    // With Ctrl alone the keys jump between groups: folders first (0..folders-1), then files, then
    // drives at the end. PageUp and PageDown go to the first and last folder, Home and End to the
    // first and last file.
    if (Ctrl && !Shift) {
        switch (Key) {
        case nkPageUp:
            return folders > 0 ? 0 : KVNoTarget;
        case nkPageDown:
            return folders > 0 ? folders - 1 : KVNoTarget;
        case nkEnd:
            return files > 0 ? n - 1 - drives : KVNoTarget;
        case nkHome:
            return files > 0 ? folders : KVNoTarget;
        default:
            return KVNoTarget;
        }
    }
    // Only the focused entry being a drive changes what the bracket keys do.
    const bool isDrive = A >= 0 && A < n && FList->GetItems(A)->ItemType == fitDrive;
    switch (Key) {
    case nkEnd:
        return n - 1;
    case nkHome:
        return 0;
    case nkBracketOpen:
        // Opening bracket moves to the next drive, or to the first drive from any other entry.
        if (isDrive && A < n - 1) return A + 1;
        return drives > 0 ? n - drives : KVNoTarget;
    case nkBracketClose:
        // Closing bracket moves back one drive, and from the first drive to the very last entry.
        if (isDrive) return A == n - drives ? n - 1 : A - 1;
        return n - 1;
    default:
        break;
    }
    switch (ListStyle) {
    case qlsAuto:
    case qlsNames:
        return ColumnsTarget(Key, A);
    case qlsDetails:
        return DetailsTarget(Key, A);
    case qlsThumbnails:
        return ThumbnailTarget(Key, A);
    default:
        return KVNoTarget;
    }
}

int TKVFileListLayout::ColumnsTarget(TKVNavKey Key, int A) const
{
    const int n = Count();
    switch (Key) {
    case nkPageUp:
        // PageUp goes to the first visible entry, or a screenful back when already there.
        return A != TopIndex ? TopIndex : A - ColCount * RowCount;
    case nkPageDown: {
        // The last cell of the screen; it can lie past the end of a short list.
        const int last = TopIndex - 1 + ColCount * RowCount;
        return A != last ? last : A + ColCount * RowCount;
    }
    case nkLeft:
        // In the first column, Left goes to the previous entry instead.
        return A < RowCount ? A - 1 : A - RowCount;
    case nkRight: {
        int r = n % RowCount;
        if (r == 0) r = RowCount;
        // r is the number of entries in the last column. With 25 entries in rows of 10, r = 5, so
        // Right from 22 goes to 23 and Right from 12 goes to 22.
        return n - A <= r ? A + 1 : A + RowCount;
    }
    case nkUp:
        return A - 1;
    case nkDown:
        return A + 1;
    default:
        return KVNoTarget;
    }
}

int TKVFileListLayout::DetailsTarget(TKVNavKey Key, int A) const
{
    const int n = Count();
    switch (Key) {
    case nkPageUp: {
        if (TopIndex == -1) return KVNoTarget;
        int f = TopIndex;
        // The first entry wholly below the header; PageUp goes there, or a page up when the focus
        // is already at or above it.
        if (f < n - 1 && GetItemRect(f).top() < HeaderHeight) ++f;
        return A <= f ? A - RowCount : f;
    }
    case nkPageDown: {
        if (TopIndex == -1) return KVNoTarget;
        const int realH = GetRealClientHeight();
        // Walks back from one page below the top to the last entry whose bottom is inside the
        // window.
        int c = std::min(TopIndex + RowCount, n - 1);
        while (c > 0) {
            const QRect r = GetItemRect(c);
            if (r.top() + r.height() <= realH) break;
            --c;
        }
        // Goes to that entry, or a page further down when the focus is already there or below.
        return c > A ? c : A + RowCount;
    }
    case nkUp:
        return A - 1;
    case nkDown:
        return A + 1;
    default:
        return KVNoTarget; // Left and Right scroll instead
    }
}

int TKVFileListLayout::ThumbnailTarget(TKVNavKey Key, int A) const
{
    const int n = Count();
    const int realH = GetRealClientHeight();
    auto top = [this](int i) { return FList->GetItems(i)->ThumbTop; };
    switch (Key) {
    case nkLeft:
        return A - 1;
    case nkRight:
        return A + 1;
    case nkUp:
        return A < ColCount ? A - 1 : A - ColCount;
    case nkDown:
        // A full step down exists when a row follows the focused one. With 10 entries in 4
        // columns, 5 goes to 9 and 8 goes to 9 by a single step.
        return n % ColCount < n - A ? A + ColCount : A + 1;
    case nkPageUp: {
        if (A <= ColCount) return 0;
        int t = A;
        // When the row above is off screen, the focus climbs rows while it stays within one screen
        // height of its start; otherwise it climbs to the topmost row whose top is still inside
        // the view.
        if (top(A - ColCount) < ScrollTop) {
            while (t - ColCount >= 0 && top(A) - top(t - ColCount) <= realH)
                t -= ColCount;
        } else {
            while (t - ColCount >= 0 && top(t - ColCount) >= ScrollTop)
                t -= ColCount;
        }
        return t;
    }
    case nkPageDown: {
        if (A + ColCount >= n - 1) return n - 1;
        // A cell is fully visible when its row's bottom, labels included, is within the window.
        auto fullyVisible = [&](int i) { return top(i) + GetThumbnailRowHeight(i) <= ScrollTop + realH; };
        int t = A;
        // When the row below is fully visible, the focus goes down to the last fully visible row;
        // otherwise it moves down rows while staying within one screen height of its start.
        if (fullyVisible(A + ColCount)) {
            while (t + ColCount < n && fullyVisible(t + ColCount))
                t += ColCount;
        } else {
            while (t + ColCount < n && top(t + ColCount) - top(A) <= realH)
                t += ColCount;
        }
        return t;
    }
    default:
        return KVNoTarget;
    }
}

} // namespace Kvfilelistview
