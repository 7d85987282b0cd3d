#include "panes/filelist/KVFileListView.h"

#include "controls/KVScrollBar.h"
#include "controls/KVToolTipWnd.h"
#include "panes/filelist/KVFileListColors.h"
#include "shell/KVDriveList.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Kvfilelistview {

namespace {
constexpr int BarThickness = 12;
} // namespace

TKVCustomFileListView::TKVCustomFileListView(QWidget *Owner)
    : QWidget(Owner), FFileList(std::make_unique<TKVFileList>(this)),
      FSelectedFiles(std::make_unique<TKVSelectedFiles>(this)),
      FColorMap(std::make_unique<TKVFileColorMap>()), FFields(std::make_unique<TKVFileListFields>()),
      FLayout(FFileList.get(), FFields.get(), &FTexts), FVScrollBar(new TKVScrollBar(this)),
      FHScrollBar(new TKVScrollBar(this)), FToolTip(new TKVToolTipWnd(this)), FTipTimer(new QTimer(this)),
      FBufferTimer(new QTimer(this)), FMetrics(font())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    FQuickSearch.GetCount = [this] { return FFileList->Count(); };
    FQuickSearch.GetFileName = [this](int I) { return FFileList->GetItems(I)->GetFileName(); };
    FQuickSearch.GetItemIndex = [this] { return FItemIndex; };
    FQuickSearch.SetItemIndex = [this](int I) { SetItemIndex(I); };
    FQuickSearch.GetSearchText = [this] { return FSearchText; };
    FQuickSearch.DoSearchChange = [this](const QString &Text) { DoSearchChange(Text); };
    resize(350, 350);
    ResetFields();
    FSelArrowBitmap = QImage(6, 10, QImage::Format_ARGB32);
    DrawSelArrow(KVColors::Black);
    FLayout.TextWidth = [this](const QString &Text) { return FMetrics.horizontalAdvance(Text); };
    FLayout.QuickTextWidth = [this](QStringView Text) { return QuickTextWidth(Text, true); };
    FLayout.KnownTextWidth = [this](QStringView Text) { return QuickTextWidth(Text, false); };
    // Only inside the change that counted: the counts' extensions point into its entries.
    FLayout.KnownExtCounts = [this] {
        return FChangeExtCountsKnown && FFileList->InChange() ? &FChangeExtCounts : nullptr;
    };
    FontChanged();
    FFileList->OnChange = [this](TKVFileList *) { FileListChanged(); };
    FFileList->OnChangeBeforeSort = [this](TKVFileList *) { FileListChangedBeforeSort(); };
    FFileList->OnBeginUpdate = [this](TKVFileList *) { FileListBeginUpdate(); };
    FToolTip->HideDelay = 3000;
    FTipTimer->setSingleShot(true);
    connect(FTipTimer, &QTimer::timeout, this, [this] { ShowToolTip(); });
    // A shown list is refilled often (a folder re-read, a filter typed): its sort and layout
    // buffers stay between refills, and go once it has been left alone a while.
    FFileList->SetKeepSortBuffers(true);
    constexpr int keepBuffersMs = 3000;
    FBufferTimer->setSingleShot(true);
    FBufferTimer->setInterval(keepBuffersMs);
    connect(FBufferTimer, &QTimer::timeout, this, [this] {
        FFileList->ReleaseSortBuffers();
        FFileList->ReleasePageOrder();
        FLayout.ReleaseWalk();
    });

    FVScrollBar->hide();
    FVScrollBar->SetKind(sbVertical);
    FVScrollBar->SetSmallChange(1);
    FVScrollBar->SetButtonSize(BarThickness);
    FVScrollBar->OnScroll = [this](QObject *, TScrollCode, int &Pos) { VScrollBarScroll(Pos); };
    FHScrollBar->hide();
    FHScrollBar->SetKind(sbHorizontal);
    FHScrollBar->SetSmallChange(1);
    FHScrollBar->SetButtonSize(BarThickness);
    FHScrollBar->OnScroll = [this](QObject *, TScrollCode, int &Pos) { HScrollBarScroll(Pos); };
    FLayout.ClientWidth = width();
    FLayout.ClientHeight = height();
    FLayout.VBarWidth = BarThickness;
    FLayout.HBarHeight = BarThickness;
    PlaceScrollBars();
    ColorMapChanged();
}

TKVCustomFileListView::~TKVCustomFileListView()
{
    FTexts.LangManager = nullptr;
    FTipTimer->stop();
    FBufferTimer->stop();
    // The threads go first: they must be gone before anything they report to.
    ClearImageThreads();
    FStoppingImageThreads.clear(); // each waited for
    FFileList->OnChange = nullptr;
    FFileList->OnChangeBeforeSort = nullptr;
    FFileList->OnBeginUpdate = nullptr;
}

void TKVCustomFileListView::SetLangManager(TLangLookup Value)
{
    FTexts.LangManager = std::move(Value);
}

void TKVCustomFileListView::ResetFields()
{
    FFields->Reset();
}

QString TKVCustomFileListView::GetFieldTitle(int Column) const
{
    const TKVFileListField *field = FFields->GetItems(Column);
    return GetString(QStringLiteral("FIELD_") + field->Key, KVFieldDefaultTitle(field->Field));
}

#if defined(__x86_64__)
#define KV_GATHER __attribute__((target("avx2")))

// Adds the steps of the eight units of Text from At, each with the unit before it, from the 95 x 96
// table, leaving out lanes below Skip; false where a unit is outside printable ASCII.
KV_GATHER static inline bool KVAddAsciiSteps(const qint32 *Steps, const char16_t *Text, qsizetype At,
                                             int Skip, __m256i &Sum, __m256i &Unknown)
{
    const __m128i space = _mm_set1_epi16(0x20);
    const __m128i units = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + At)), space);
    const __m128i last = _mm_set1_epi16(0x5E);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_min_epu16(units, last), units)) != 0xFFFF) return false;
    const __m256i before = _mm256_cvtepu16_epi32(
        _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + At - 1)), space));
    // Row of the unit before (times 96), column of the unit.
    const __m256i at =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(before, 6), _mm256_slli_epi32(before, 5)),
                         _mm256_cvtepu16_epi32(units));
    __m256i steps = _mm256_i32gather_epi32(reinterpret_cast<const int *>(Steps), at, 4);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    steps = _mm256_and_si256(steps, _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(Skip - 1)));
    Sum = _mm256_add_epi32(Sum, steps);
    Unknown = _mm256_or_si256(Unknown, steps);
    return true;
}

// Adds to W the steps of a printable ASCII text of at least nine units, from the second unit on,
// eight at a time; false, with W left, where a unit is outside printable ASCII or a step is not
// known yet (negative). Each block's units before are checked: the first by the caller, the
// rest by the blocks before.
KV_GATHER static bool KVGatherAsciiSteps(const qint32 *Steps, const char16_t *Text, qsizetype Size, qint64 &W)
{
    __m256i sum = _mm256_setzero_si256(), unknown = _mm256_setzero_si256();
    qsizetype i = 1;
    for (; i + 8 <= Size; i += 8)
        if (!KVAddAsciiSteps(Steps, Text, i, 0, sum, unknown)) return false;
    // The last eight end with the text; the lanes the blocks before added are skipped.
    if (i < Size && !KVAddAsciiSteps(Steps, Text, Size - 8, int(i - (Size - 8)), sum, unknown)) return false;
    if (_mm256_movemask_ps(_mm256_castsi256_ps(unknown)) != 0) return false;
    alignas(32) qint32 lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), sum);
    for (const qint32 lane : lanes)
        W += lane;
    return true;
}
#undef KV_GATHER

static bool KVHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// Characters whose width is their own advance: no combining, shaping or invisible ones.
static bool QuickChar(char16_t U)
{
    return U >= 0x20 && U < 0x590 && !(U >= 0x7F && U < 0xA0) && U != 0xAD && !(U >= 0x300 && U < 0x370) &&
           !(U >= 0x483 && U < 0x48A);
}

int TKVCustomFileListView::QuickTextWidth(QStringView Text, bool Measure)
{
    // The advances of the characters plus whatever the font's pair adjustments widen between
    // neighbours (kerning mostly narrows, but not always): never below the shaped width.
    // Without Measure nothing is written, so several threads may ask at once: -2 when the font
    // has not been asked for something yet.
    // Printable ASCII: one table step per character.
    if (!Text.isEmpty()) {
        const char16_t *p = Text.utf16();
        const char16_t *end = p + Text.size();
        char16_t prev = *p;
        if (prev >= 0x20 && prev < 0x7F && FAsciiAdvance64[prev - 0x20] >= 0) {
            qint64 w = FAsciiAdvance64[prev - 0x20];
            const qint32 *steps = FAsciiStep64.data();
            // A name's worth of units: eight steps at a time. The sums are whole numbers, so the
            // order they are added in leaves the width the same.
#if defined(__x86_64__)
            const bool gather = Text.size() > 8 && Text.size() < 65536 && KVHasAvx2();
#else
            const bool gather = false;
#endif
            if (gather) {
#if defined(__x86_64__)
                if (KVGatherAsciiSteps(steps, p, Text.size(), w)) return int((w + 32) >> 6);
#endif
            } else {
                // The table's row of the character before: one step per character, nothing
                // reloaded.
                const qint32 *row = steps + size_t(prev - 0x20) * 96;
                for (++p; p < end; ++p) {
                    const unsigned u = unsigned(*p) - 0x20;
                    if (u >= 0x5F) break;
                    const qint32 step = row[u];
                    if (step < 0) break;
                    w += step;
                    row = steps + size_t(u) * 96;
                }
                if (p == end) return int((w + 32) >> 6);
            }
        }
    }
    // Summed in 1/64 pixels rounded up, as the tables above hold them: a text's width must not
    // depend on which way it was found (kept widths are joined to ones found later).
    const auto up64 = [](double V) { return qint32(std::ceil(V * 64)); };
    qint64 w = 0;
    char16_t prev = 0;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (!QuickChar(u)) return -1;
        float &a = FAdvances[u];
        if (a < 0 && !Measure) return -2;
        if (a < 0) a = float(QFontMetricsF(font()).horizontalAdvance(c));
        if (Measure && prev == 0 && u < 0x7F) FAsciiAdvance64[u - 0x20] = up64(a);
        w += up64(a);
        if (prev != 0) {
            const quint32 pair = (quint32(prev) << 16) | u;
            const bool dense = prev < 0x80 && u < 0x80;
            float *widening = dense ? &FPairWidening[size_t(prev - 0x20) * 96 + (u - 0x20)] : nullptr;
            if (!dense) {
                const auto it = std::as_const(FFarPairWidening).constFind(pair);
                if (it != FFarPairWidening.cend()) widening = const_cast<float *>(&*it);
            }
            if ((!widening || *widening < 0) && !Measure) return -2;
            if (!widening || *widening < 0) {
                const QChar both[2] = {QChar(prev), c};
                const double k =
                    QFontMetricsF(font()).horizontalAdvance(QString(both, 2)) - FAdvances[prev] - a;
                const float value = float(std::max(0.0, k));
                if (widening)
                    *widening = value;
                else
                    widening = &*FFarPairWidening.insert(pair, value);
            }
            w += up64(*widening);
            if (Measure && dense && u < 0x7F && prev < 0x7F)
                FAsciiStep64[size_t(prev - 0x20) * 96 + (u - 0x20)] = up64(a) + up64(*widening);
        }
        prev = u;
    }
    return int((w + 32) >> 6);
}

void TKVCustomFileListView::FontChanged()
{
    FMetrics = QFontMetrics(font());
    FAdvances.assign(0x590, -1.0f);
    FPairWidening.assign(96 * 96, -1.0f);
    FFarPairWidening.clear();
    FAsciiAdvance64.assign(0x7F - 0x20, -1);
    FAsciiStep64.assign(size_t(0x7F - 0x20) * 96, -1);
    const QFontMetrics &fm = FMetrics;
    FCharWidth = fm.horizontalAdvance(QLatin1Char('W'));
    FLayout.FontHeight = fm.height();
    FLayout.ForgetMeasures();
    FLayout.HeaderHeight = fm.boundingRect(QStringLiteral("Ag\uFFFD\uFFFD")).height() + 8;
}

// --- properties -------------------------------------------------------------------------------

void TKVCustomFileListView::SetAttachExtension(bool Value)
{
    if (Value == FLayout.AttachExtension) return;
    FLayout.AttachExtension = Value;
    UpdateDisplay(true);
}

void TKVCustomFileListView::SetCharCase(TKVCharCase Value)
{
    if (Value == FLayout.CharCase) return;
    FLayout.CharCase = Value;
    UpdateDisplay(true);
}

void TKVCustomFileListView::SetShowFileType(bool Value)
{
    if (Value == FLayout.ShowFileType) return;
    FLayout.ShowFileType = Value;
    UpdateDisplay(true);
}

void TKVCustomFileListView::SetShowIcon(bool Value)
{
    if (Value == FLayout.ShowIcon) return;
    FLayout.ShowIcon = Value;
    UpdateDisplay(false);
}

void TKVCustomFileListView::SetShowGridColumn(bool Value)
{
    if (Value == FShowGridColumn) return;
    FShowGridColumn = Value;
    Repaint();
}

void TKVCustomFileListView::SetShowGridRow(bool Value)
{
    if (Value == FShowGridRow) return;
    FShowGridRow = Value;
    Repaint();
}

void TKVCustomFileListView::SetCustomColCount(int Value)
{
    if (Value < 0 || Value > 19 || Value == FLayout.CustomColCount) return;
    FLayout.CustomColCount = Value;
    UpdateDisplay(true);
}

void TKVCustomFileListView::SetListStyle(TKVListStyle Value)
{
    if (Value == FLayout.ListStyle) return;
    FLayout.ListStyle = Value;
    for (const auto &item : *FFileList)
        item->ImageIndex = -1;
    UpdateDisplay(true);
    AdjustPage();
    if (Value == qlsThumbnails) StartImageThread();
}

void TKVCustomFileListView::SortChanged(const std::function<bool()> &Apply)
{
    const TKVFileItem *focused = GetItemFocused();
    const QString name = focused ? focused->GetFileName() : QString();
    if (!Apply()) return;
    if (!focused) return;
    // Names are matched exactly: two entries may differ only in case.
    const int index = FFileList->Find(name);
    if (index >= 0) SetItemIndex(index);
}

void TKVCustomFileListView::SetSortType(TKVFileSortType Value)
{
    SortChanged([&] {
        if (Value == FFileList->SortType()) return false;
        FFileList->SetSortType(Value);
        return true;
    });
}

void TKVCustomFileListView::SetFolderSortType(TKVFileSortType Value)
{
    SortChanged([&] {
        if (Value == FFileList->FolderSortType()) return false;
        FFileList->SetFolderSortType(Value);
        return true;
    });
}

void TKVCustomFileListView::SetSortDescend(bool Value)
{
    SortChanged([&] {
        if (Value == FFileList->SortDescend()) return false;
        FFileList->SetSortDescend(Value);
        return true;
    });
}

void TKVCustomFileListView::SetUseLogicalSort(bool Value)
{
    SortChanged([&] {
        if (Value == FFileList->UseLogicalSort()) return false;
        FFileList->SetUseLogicalSort(Value);
        return true;
    });
}

void TKVCustomFileListView::SetDropTargetIndex(int Value)
{
    if (Value == FDropTargetIndex) return;
    FDropTargetIndex = Value;
    Repaint();
}

void TKVCustomFileListView::SetDateFormat(const QString &Value)
{
    if (Value == FTexts.DateFormat) return;
    FTexts.DateFormat = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetTimeFormat(const QString &Value)
{
    if (Value == FTexts.TimeFormat) return;
    FTexts.TimeFormat = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetUseDateAge(bool Value)
{
    if (Value == FTexts.UseDateAge) return;
    FTexts.UseDateAge = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetUseSizeComma(bool Value)
{
    if (Value == FTexts.UseSizeComma) return;
    FTexts.UseSizeComma = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetSizeFormat(TKVFileSizeFormat Value)
{
    if (Value == FTexts.SizeFormat) return;
    FTexts.SizeFormat = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetTextLocale(const QLocale &Value)
{
    if (Value == FTexts.Locale) return;
    FTexts.Locale = Value;
    if (FLayout.ListStyle != qlsThumbnails) UpdateDisplay(true);
}

void TKVCustomFileListView::SetScrollStep(TKVScrollStep Value)
{
    if (Value == FLayout.ScrollStep) return;
    FLayout.ScrollStep = Value;
    if (FLayout.ListStyle == qlsAuto || FLayout.ListStyle == qlsNames) UpdateDisplay(false);
}

void TKVCustomFileListView::SetAlwaysShowSize(bool Value)
{
    if (Value == FLayout.AlwaysShowSize) return;
    FLayout.AlwaysShowSize = Value;
    if (FLayout.ListStyle == qlsAuto) UpdateDisplay(false);
}

void TKVCustomFileListView::SetLineSpace(int Value)
{
    if (Value == FLayout.LineSpace) return;
    FLayout.LineSpace = Value;
    UpdateDisplay(false);
    AdjustPage();
}

bool TKVCustomFileListView::SetColorMapFile(const QString &Value)
{
    if (!QFileInfo::exists(Value)) return false;
    if (!FColorMap->LoadFromFile(Value)) return false;
    FColorMapFile = Value;
    ColorMapChanged();
    return true;
}

void TKVCustomFileListView::SetPath(const QString &Value)
{
    if (Value == FPath) return;
    FPath = Value;
    ClearThumbnails();
    ++FImageGeneration;
}

void TKVCustomFileListView::SetThumbSize(int Value)
{
    if (Value == FLayout.ThumbSize) return;
    int size = std::min(Value, width() - 20);
    size = std::max(size, 48);
    FLayout.ThumbSize = size;
    ClearThumbnails();
    if (FLayout.ListStyle == qlsThumbnails) UpdateDisplay(true);
}

TKVColor TKVCustomFileListView::Basic(TKVBasicColor Index) const
{
    return KVColorToRGB(FColorMap->GetBasic(Index));
}

void TKVCustomFileListView::DrawSelArrow(TKVColor Color)
{
    FSelArrowBitmap.fill(Qt::transparent);
    QPainter p(&FSelArrowBitmap);
    p.setPen(KVRgbToQColor(KVColorToRGB(Color)));
    // x = 1 from y = 1 to 8, x = 2 from 2 to 7, ... (end points exclusive): a small right triangle.
    for (int x = 1; x <= 4; ++x)
        p.drawLine(x, x, x, 9 - x - 1);
}

void TKVCustomFileListView::ColorMapChanged()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, KVRgbToQColor(Basic(KVBACK)));
    pal.setColor(QPalette::WindowText, KVRgbToQColor(Basic(KVFORE)));
    setPalette(pal);
    DrawSelArrow(FColorMap->GetBasic(KVSELECT));
    Repaint();
}

// --- list changes -----------------------------------------------------------------------------

TKVCustomFileListView::TColorKey TKVCustomFileListView::ColorKey() const
{
    TColorKey key;
    key.reserve(size_t(FColorMap->GetCount()) + 3);
    for (const TKVBasicColor basic : {KVFORE, KVFOLDER, KVDRIVE})
        key.emplace_back(QString(), FColorMap->GetBasic(basic));
    for (int i = 0; i < FColorMap->GetCount(); ++i) {
        QString ext = FColorMap->GetExtensions(i);
        const TKVColor color = FColorMap->GetExtension(ext);
        key.emplace_back(std::move(ext), color);
    }
    return key;
}

void TKVCustomFileListView::FileListChangedBeforeSort()
{
    // A growth step appends entries to those of the last change and leaves those as they were:
    // the new ones are noted (their places move in the sort) so only they are coloured and
    // measured.
    const int n = FFileList->Count();
    const int from = FFileList->AppendedFrom();
    FAppended.From = 0;
    FAppended.Entries.clear();
    std::vector<TKVFileItem *> added;
    if (from > 0 && from == FListed && from <= n) {
        FAppended.From = from;
        added = FFileList->AppendedEntries();
        FAppended.Entries.assign(added.begin(), added.end());
    }
    TColorKey key = ColorKey();
    const int first = FAppended.From > 0 && key == FColoredWith ? FAppended.From : 0;
    FColoredWith = std::move(key);
    // The first walk over freshly added entries waits on memory per entry: it goes in parallel
    // slices (the map is only read meanwhile). A folder holds few distinct extensions: each
    // slice looks each one up in the map once.
    // The files of each extension are counted on the way: the layout that follows needs them, and
    // need not walk the entries again for them.
    const int workers = KVWorkersFor(first > 0 ? qsizetype(added.size()) : n);
    auto pass = std::make_unique<TColourPass>();
    pass->Map = FColorMap.get();
    pass->Fore = FColorMap->GetBasic(KVFORE);
    pass->Folder = FColorMap->GetBasic(KVFOLDER);
    pass->Drive = FColorMap->GetBasic(KVDRIVE);
    pass->ByExt.resize(size_t(workers));
    // A full colouring reads every entry: the layout of the change gathers what its columns need
    // on the same walk, while each entry is at hand.
    pass->Walk = first == 0;
    if (pass->Walk) FLayout.BeginWalk(workers);
    TColourPass &p = *pass;
    FColourPass = std::move(pass);
    // On this thread a full pass rides on the walk the sort makes over the same entries anyway,
    // unless the sort orders by these very colours.
    if (p.Walk && workers == 1 && FFileList->SortType() != fstColor &&
        FFileList->VisitInChange([this, &p](size_t I, TKVFileItem *Item) {
            FLayout.WalkEntry(0, I, Item);
            p.Colour(0, *Item);
        })) {
        p.Riding = true;
        return;
    }
    const auto entries = FFileList->begin();
    const auto colour = [&](int S, std::ptrdiff_t I, const auto &Item) {
        if (p.Walk) {
            // The layout reads all of each entry, not just the start the walk asks for early.
            constexpr std::ptrdiff_t ahead = 32;
            if (I + ahead < n) {
                const char *next = reinterpret_cast<const char *>(entries[I + ahead].get());
                for (size_t line = 64; line < sizeof(TKVFileItem) + 63; line += 64)
                    __builtin_prefetch(next + std::min(line, sizeof(TKVFileItem) - 1));
            }
            FLayout.WalkEntry(S, size_t(I), KVEntryOf(Item));
        }
        p.Colour(S, *Item);
    };
    // Only the new entries when the rest keep their colours: wherever the sort put them.
    if (first > 0)
        KVForEachEntryInSlices(added.begin(), added.end(), workers, colour);
    else
        KVForEachEntryInSlices(FFileList->begin(), FFileList->end(), workers, colour);
    FinishColourPass();
}

void TKVCustomFileListView::TColourPass::Colour(int Slice, TKVFileItem &Item)
{
    if (Item.ItemType == fitFolder) {
        Item.TextColor = Folder;
        Item.ColorKey = Folder;
    } else if (Item.ItemType == fitFile) {
        TExtSeen &seen = ByExt[size_t(Slice)].Get(Item.ExtView(), [this](QStringView Ext) {
            return TExtSeen{Map->GetExtension(Ext.toString()), 0};
        });
        ++seen.Files;
        Item.TextColor = seen.Color;
        Item.ColorKey = seen.Color == Fore ? 0xFFFFFFFFu : seen.Color;
    } else {
        Item.TextColor = Drive;
        Item.ColorKey = Drive;
    }
}

void TKVCustomFileListView::FinishColourPass()
{
    if (!FColourPass) return;
    const std::unique_ptr<TColourPass> pass = std::move(FColourPass);
    // Left to the sort's walk, which made none (too few entries): coloured here, in the new order.
    if (pass->Riding && !FFileList->ChangeVisited()) {
        for (int i = 0; i < FFileList->Count(); ++i) {
            TKVFileItem *item = FFileList->GetItems(i);
            FLayout.WalkEntry(0, size_t(i), item);
            pass->Colour(0, *item);
        }
    }
    if (pass->Walk) FLayout.EndWalk();
    FChangeExtCounts = TKVByExt<qint64>();
    FChangeExtCountsKnown = pass->Walk;
    if (!FChangeExtCountsKnown) return;
    for (const TKVByExt<TColourPass::TExtSeen> &part : pass->ByExt)
        for (const auto &[ext, seen] : part.Items())
            FChangeExtCounts.Get(ext, [](QStringView) { return qint64(0); }) += seen.Files;
}

void TKVCustomFileListView::FileListBeginUpdate()
{
    // Results made for the entries before the refill must never land on the new ones, and the
    // anchors point at entries the source may free.
    ++FImageGeneration;
    FTipTimer->stop();
    HideToolTip();
    FMouseAnchor = nullptr;
    FMouseRangeEnd = nullptr;
    FAreaDragging = false;
}

void TKVCustomFileListView::FileListChanged()
{
    FinishColourPass();
    HideToolTip();
    // Not waited for: at its low priority on a busy machine the old thread may take long to end,
    // and the generation below keeps anything it made off the new entries.
    ClearImageThreads(false);
    ++FImageGeneration;
    FTexts.ClearCaches();
    FMouseAnchor = nullptr;
    FMouseRangeEnd = nullptr;
    const int n = FFileList->Count();
    // Taken at once: the handlers called below may change the list again.
    TKVAppended appended = std::move(FAppended);
    FAppended = TKVAppended();
    FListed = n;
    if (n == 0) {
        FItemIndex = -1;
        FLayout.TopIndex = -1;
        FLayout.ContentWidth = 0;
        FLayout.ContentHeight = 0;
        FLayout.ScrollTop = 0;
        FLayout.ScrollLeft = 0;
        FLayout.CountKinds();
        UpdateScrollBar();
        Repaint();
    } else {
        FItemIndex = std::clamp(FItemIndex, 0, n - 1);
        RefreshDriveSpace();
        Relayout(true, appended.From > 0 ? &appended : nullptr);
        AdjustPage();
    }
    // The counts speak of the entries as they were at this change only.
    FChangeExtCountsKnown = false;
    FLayout.ForgetWalk();
    FBufferTimer->start();
    FChangeExtCounts = TKVByExt<qint64>();
    // A growth keeps every entry: the selected ones are all still there, by the same names.
    if (appended.From == 0) FixSelection();
    appended = TKVAppended();
    StartImageThread();
    DoSearchChange(QString());
    DoChange();
    DoFocusedChange(GetItemFocused());
}

void TKVCustomFileListView::RefreshDriveSpace()
{
    bool any = false;
    // Drives sort last; the layout's count may still be the previous list's, so walk the list.
    for (int i = FFileList->Count() - 1; i >= 0; --i) {
        TKVFileItem *item = FFileList->GetItems(i);
        if (item->ItemType != fitDrive) break;
        if (item->DriveInfo() && item->DriveInfo()->DriveType == pruvoShell::DRIVE_FIXED) {
            item->DriveInfo()->UpdateFreeSize();
            any = true;
        }
    }
    if (any) Repaint();
}

void TKVCustomFileListView::UpdateDisplay(bool Full)
{
    Relayout(Full, nullptr);
}

void TKVCustomFileListView::Relayout(bool Full, const TKVAppended *Appended)
{
    if (FFileList->Count() == 0) return;
    FLayout.Update(Full, Appended);
    UpdateScrollBar();
    Repaint();
}

void TKVCustomFileListView::UpdateScrollBar()
{
    TKVBarParams h, v;
    if (FFileList->Count() == 0) {
        FLayout.HBarVisible = false;
        FLayout.VBarVisible = false;
    } else {
        FLayout.UpdateScrollBar(h, v);
    }
    FInScrollBarUpdate = true;
    auto apply = [](TKVScrollBar *Bar, const TKVBarParams &P) {
        if (P.HasRange) {
            Bar->SetPageSize(0);
            Bar->SetParams(-1, P.Min, std::max(P.Min, P.Max));
            Bar->SetPageSize(P.PageSize);
            Bar->SetSmallChange(std::max(1, P.SmallChange));
            Bar->SetLargeChange(std::max(1, P.LargeChange));
        }
        Bar->setVisible(P.Visible);
    };
    apply(FHScrollBar, h);
    apply(FVScrollBar, v);
    FInScrollBarUpdate = false;
    PlaceScrollBars();
    SyncBarPositions();
    FLayout.TopIndex = FLayout.ComputeTopIndex();
}

void TKVCustomFileListView::PlaceScrollBars()
{
    const bool h = FLayout.HBarVisible;
    FHScrollBar->setGeometry(0, height() - BarThickness, width(), BarThickness);
    FVScrollBar->setGeometry(width() - BarThickness, 0, BarThickness, height() - (h ? BarThickness : 0));
}

void TKVCustomFileListView::SyncBarPositions()
{
    if (FHScrollBar->isVisibleTo(this)) FHScrollBar->SetPosition(FLayout.HBarPositionFor());
    if (FVScrollBar->isVisibleTo(this)) FVScrollBar->SetPosition(FLayout.VBarPositionFor());
}

void TKVCustomFileListView::AdjustPage()
{
    if (FFileList->Count() == 0) return;
    FLayout.AdjustPage(FItemIndex);
    SyncBarPositions();
    Repaint();
}

void TKVCustomFileListView::SetScrollTop(int Value)
{
    if (Value == FLayout.ScrollTop) return;
    FLayout.ScrollTop = FLayout.LimitScrollTop(Value);
    FLayout.TopIndex = FLayout.ComputeTopIndex();
    if (FVScrollBar->isVisibleTo(this)) FVScrollBar->SetPosition(FLayout.VBarPositionFor());
    Repaint();
}

void TKVCustomFileListView::VScrollBarScroll(int &Pos)
{
    if (FFileList->Count() == 0 || FInScrollBarUpdate) return;
    if (FLayout.ListStyle == qlsDetails && FLayout.PageSteps())
        FLayout.ScrollTop = Pos * FLayout.RowCount * FLayout.Pitch();
    else
        FLayout.ScrollTop = Pos;
    FLayout.TopIndex = FLayout.ComputeTopIndex();
    Repaint();
}

void TKVCustomFileListView::HScrollBarScroll(int &Pos)
{
    if (FFileList->Count() == 0 || FInScrollBarUpdate) return;
    if (FLayout.ListStyle == qlsAuto || FLayout.ListStyle == qlsNames)
        FLayout.ScrollLeft =
            Pos * (FLayout.PageSteps() ? FLayout.ColCount * FLayout.ColWidth : FLayout.ColWidth);
    else if (FLayout.ListStyle == qlsDetails)
        FLayout.ScrollLeft = Pos;
    FLayout.TopIndex = FLayout.ComputeTopIndex();
    Repaint();
}

void TKVCustomFileListView::Repaint()
{
    FBufferDirty = true;
    update();
}

// --- events -----------------------------------------------------------------------------------

void TKVCustomFileListView::DoChange()
{
    Repaint();
    if (OnChange) OnChange(this);
}

void TKVCustomFileListView::DoSelectChange()
{
    Repaint();
    if (!FSelectedFiles->GetIsUpdating() && OnSelectChange) OnSelectChange(this);
}

void TKVCustomFileListView::DoGetData(TKVFileItem *Item)
{
    if (OnData) OnData(this, Item);
}

void TKVCustomFileListView::DoGetImageIndex(TKVFileItem *Item)
{
    if (OnGetImageIndex) OnGetImageIndex(this, Item);
}

void TKVCustomFileListView::DoGetExtraInfo(TKVFileItem *, bool) {}

void TKVCustomFileListView::DoSearchChange(const QString &Text)
{
    FSearchText = Text;
    if (OnSearchChange) OnSearchChange(this);
}

void TKVCustomFileListView::DoFocusedChange(TKVFileItem *Item)
{
    if (OnFocusedChange) OnFocusedChange(this, Item);
}

void TKVFileListView::DoExecute(TKVFileItem *)
{
    // Whatever entry asked, the owner is told about the focused one.
    if (OnExecute) OnExecute(this, GetItemFocused());
}

// --- image thread -----------------------------------------------------------------------------

void TKVCustomFileListView::ClearImageThreads(bool Wait)
{
    std::erase_if(FStoppingImageThreads, [](const auto &Worker) { return Worker->Finished(); });
    if (!FImageThread) return;
    if (!Wait) {
        // Asked to stop, it delivers nothing more; its tasks are copies, so it never reads the list.
        FImageThread->RequestStop();
        FStoppingImageThreads.push_back(std::move(FImageThread));
        // Threads that never get to end (each stuck on a dead mount) are not piled up without end.
        constexpr size_t mostStopping = 16;
        if (FStoppingImageThreads.size() > mostStopping) {
            FStoppingImageThreads.front()->Stop();
            FStoppingImageThreads.erase(FStoppingImageThreads.begin());
        }
        return;
    }
    FImageThread->Stop();
    FImageThread.reset();
}

void TKVCustomFileListView::StartImageThread()
{
    if (FLayout.ListStyle != qlsThumbnails && !FLayout.ShowIcon) return;
    ClearImageThreads();
    FImagesPending = FImagesAfterFirstPaint && !FPainted;
    if (FImagesPending) return;
    if (FFileList->Count() == 0 || !ImageWorkerFactory) return;
    FImageThread = ImageWorkerFactory(*this);
    if (FImageThread) FImageThread->Start();
}

void TKVCustomFileListView::ApplyImageResult(quint64 Generation, int Index, int ImageIndex, int OverlayIndex,
                                             int ThumbnailIndex)
{
    if (Generation != FImageGeneration || Index < 0 || Index >= FFileList->Count()) return;
    TKVFileItem *item = FFileList->GetItems(Index);
    if (ImageIndex != -2) item->ImageIndex = ImageIndex;
    if (OverlayIndex != -2) item->OverlayIndex = OverlayIndex;
    if (ThumbnailIndex != -2) item->ThumbnailIndex = ThumbnailIndex;
    DrawItem(item);
}

void TKVCustomFileListView::ClearThumbnails()
{
    // Every thread still running could add a thumbnail after the clear.
    ClearImageThreads();
    FStoppingImageThreads.clear(); // each waited for
    if (Images) Images->ClearThumbnails();
    for (const auto &item : *FFileList)
        item->ThumbnailIndex = -1;
}

// --- focus, selection ---------------------------------------------------------------------------

TKVFileItem *TKVCustomFileListView::GetItemFocused() const
{
    return FItemIndex >= 0 && FItemIndex < FFileList->Count() ? FFileList->GetItems(FItemIndex) : nullptr;
}

void TKVCustomFileListView::SetItemFocused(TKVFileItem *Item)
{
    if (!Item || Item->Owner() != FFileList.get() || Item == GetItemFocused()) return;
    const int index = FFileList->IndexOf(Item);
    if (index >= 0) SetItemIndex(index);
}

void TKVCustomFileListView::HideToolTip()
{
    FToolTip->Hide();
    FTipIndex = -1;
}

void TKVCustomFileListView::SetItemIndex(int Value)
{
    if (Value == FItemIndex) return;
    const int n = FFileList->Count();
    const int old = FItemIndex;
    FItemIndex = n == 0 ? -1 : std::clamp(Value, 0, n - 1);
    HideToolTip();
    if (!FFileList->GetUpdating() && FItemIndex != old && FItemIndex != -1) {
        if (FLayout.IsItemFullyVisible(FItemIndex)) {
            if (old >= 0 && old < n) RedrawEntry(old);
            RedrawEntry(FItemIndex);
        } else {
            FLayout.ScrollIntoView(FItemIndex);
            SyncBarPositions();
            Repaint();
        }
        FTipTimer->stop();
        const TKVFileItem *item = FFileList->GetItems(FItemIndex);
        if (item->ItemType != fitDrive && item->NameTruncated) {
            FTipIndex = FItemIndex;
            FTipTimer->start(FToolTipDelay);
        }
    }
    DoFocusedChange(GetItemFocused());
}

bool TKVCustomFileListView::SetSelectedFlag(int Index, bool Value)
{
    TKVFileItem *item = FFileList->GetItems(Index);
    if (item->ItemType == fitDrive || item->ItemType == fitOther || item->FileNameIs(u"..")) return false;
    if (item->Selected() == Value) return false;
    item->SetSelected(Value);
    if (Value)
        FSelectedFiles->Add(item->GetFileName(), item);
    else
        FSelectedFiles->Delete(item->GetFileName());
    return true;
}

void TKVCustomFileListView::Select(int Index, bool Value)
{
    SetSelectedFlag(Index, Value);
    DoSelectChange();
}

void TKVCustomFileListView::SelectRange(int From, int To)
{
    if (From > To) std::swap(From, To);
    From = std::max(0, From);
    To = std::min(To, FFileList->Count() - 1);
    for (int i = From; i <= To; ++i)
        SetSelectedFlag(i, true);
}

void TKVCustomFileListView::ClearSelection()
{
    if (FFileList->GetUpdating()) {
        // The snapshot may hold entries the refill freed; the list holds only live ones.
        for (const auto &item : *FFileList)
            item->SetSelected(false);
    } else {
        for (int i = 0; i < FSelectedFiles->GetCount(); ++i) {
            if (TKVFileItem *item = FSelectedFiles->GetItems(i)) item->SetSelected(false);
        }
    }
    FSelectedFiles->Clear();
    DoSelectChange();
}

void TKVCustomFileListView::SelectAll(bool FoldersToo)
{
    for (int i = 0; i < FFileList->Count(); ++i) {
        const TKVFileItem *item = FFileList->GetItems(i);
        if (item->ItemType == fitFile || (FoldersToo && item->ItemType == fitFolder))
            SetSelectedFlag(i, true);
    }
    DoSelectChange();
}

void TKVCustomFileListView::SelectCurrAndMove()
{
    if (InputBlocked()) return;
    const TKVFileItem *item = FFileList->GetItems(FItemIndex);
    Select(FItemIndex, !item->Selected());
    const TKVListStyle s = FLayout.ListStyle;
    ArrowKey(s == qlsThumbnails || s == qlsPreview1 || s == qlsPreview2 ? Qt::Key_Right : Qt::Key_Down,
             Qt::NoModifier);
}

void TKVCustomFileListView::CopySelection(TKVSelectedFiles &Snapshot) const
{
    Snapshot.Clear();
    for (int i = 0; i < FSelectedFiles->GetCount(); ++i)
        Snapshot.Add(FSelectedFiles->GetNames(i), FSelectedFiles->GetItems(i));
}

namespace {
// First index of every file name, for re-selecting many names without a walk per name.
QHash<QString, int> NameIndex(const TKVFileList &List)
{
    QHash<QString, int> index;
    index.reserve(List.Count());
    for (int i = List.Count() - 1; i >= 0; --i)
        index.insert(List.GetItems(i)->GetFileName(), i);
    return index;
}

int FindName(const TKVFileList &List, const QHash<QString, int> *Index, const QString &Name)
{
    if (!Index) return List.Find(Name);
    return Index->value(Name, -1);
}
} // namespace

void TKVCustomFileListView::RestoreSelection(const TKVSelectedFiles &Snapshot)
{
    FSelectedFiles->Clear();
    const int count = Snapshot.GetCount();
    QHash<QString, int> names;
    if (count > 8) names = NameIndex(*FFileList);
    for (int i = 0; i < count; ++i) {
        const QString &name = Snapshot.GetNames(i);
        const int index = FindName(*FFileList, count > 8 ? &names : nullptr, name);
        if (index < 0) continue;
        TKVFileItem *item = FFileList->GetItems(index);
        item->SetSelected(true);
        FSelectedFiles->Add(name, item);
    }
    DoSelectChange();
}

void TKVCustomFileListView::FixSelection()
{
    if (FSelectedFiles->GetCount() == 0) return;
    if (FFileList->Count() == 0) {
        FSelectedFiles->Clear();
        return;
    }
    for (const auto &item : *FFileList)
        item->SetSelected(false);
    QStringList selected;
    selected.reserve(FSelectedFiles->GetCount());
    for (int i = 0; i < FSelectedFiles->GetCount(); ++i)
        selected << FSelectedFiles->GetNames(i);
    FSelectedFiles->Clear();
    QHash<QString, int> names;
    const bool many = selected.size() > 8;
    if (many) names = NameIndex(*FFileList);
    for (const QString &name : selected) {
        const int index = FindName(*FFileList, many ? &names : nullptr, name);
        if (index < 0) continue;
        TKVFileItem *item = FFileList->GetItems(index);
        if (item->Selected()) continue;
        item->SetSelected(true);
        FSelectedFiles->Add(item->GetFileName(), item);
    }
    DoSelectChange();
}

// --- hit testing --------------------------------------------------------------------------------

TKVFileItem *TKVCustomFileListView::GetItemAt(int X, int Y) const
{
    const int index = FLayout.GetItemAt(X, Y);
    return index >= 0 ? FFileList->GetItems(index) : nullptr;
}

QRect TKVCustomFileListView::GetItemRect(const TKVFileItem *Item) const
{
    if (!Item || Item->Owner() != FFileList.get()) return QRect();
    return FLayout.GetItemRect(Item->Index());
}

TKVFileItem *TKVCustomFileListView::GetSelAreaAt(int X, int Y) const
{
    const int index = FLayout.GetSelAreaAt(X, Y);
    return index >= 0 ? FFileList->GetItems(index) : nullptr;
}

// --- focus tooltip ------------------------------------------------------------------------------

void TKVCustomFileListView::ShowToolTip()
{
    const int index = FTipIndex;
    if (InputBlocked() || index < 0 || index >= FFileList->Count() || !hasFocus()) return;
    const TKVFileItem *item = FFileList->GetItems(index);
    if (item->ItemType == fitDrive) return;
    const QString name = item->GetFileName();
    FToolTip->setFont(font());
    const QFontMetrics fm(font());
    TKVFocusTipGeometry g;
    const QRect r = GetItemRect(item);
    g.ItemRect = QRect(mapToGlobal(r.topLeft()), r.size());
    g.Thumbnails = FLayout.ListStyle == qlsThumbnails;
    g.ListHeaderWidth = GetListHeaderWidth();
    g.TextWidth = fm.horizontalAdvance(name);
    g.WrappedText =
        fm.boundingRect(QRect(0, 0, FLayout.ThumbSize, 100000), Qt::AlignHCenter | Qt::TextWordWrap, name)
            .size();
    g.ColWidth = FLayout.ColWidth;
    g.ThumbSize = FLayout.ThumbSize;
    g.ItemHeight = FLayout.ItemHeight;
    if (const QScreen *s = screen()) g.Screen = s->geometry();
    FToolTip->SingleLine = !g.Thumbnails;
    FToolTip->Tag = index;
    FToolTip->Show(KVFocusTipRect(g), name);
}

void TKVCustomFileListView::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    Repaint();
}

void TKVCustomFileListView::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    Repaint();
}

void TKVCustomFileListView::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        FontChanged();
        UpdateDisplay(true);
    }
}

void TKVCustomFileListView::leaveEvent(QEvent *Event)
{
    QWidget::leaveEvent(Event);
    HideToolTip();
}

bool TKVCustomFileListView::event(QEvent *Event)
{
    if (TKVToolTipWnd::IsHintMsg(Event->type())) HideToolTip();
    return QWidget::event(Event);
}

void TKVCustomFileListView::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    FLayout.ClientWidth = width();
    FLayout.ClientHeight = height();
    PlaceScrollBars();
    UpdateDisplay(false);
    AdjustPage();
}

} // namespace Kvfilelistview
