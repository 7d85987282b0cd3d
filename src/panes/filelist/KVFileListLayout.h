#pragma once
// Geometry of the file list control without the widget: the four list styles' layouts and
// column fitting, the scroll bars' ranges, entry rectangles, hit testing, which entries a paint
// visits and where the focus keys lead. The control feeds it its font metrics and client size;
// tests feed it fixed metrics.

#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListFields.h"
#include "panes/filelist/KVFileListTexts.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <climits>
#include <functional>

namespace Kvfilelistview {

enum TKVListStyle : qint32 {
    qlsAuto = 0,
    qlsNames = 1,
    qlsDetails = 2,
    qlsThumbnails = 3,
    qlsPreview1 = 4,
    qlsPreview2 = 5,
};

// 0 pixel steps, 1 line or column steps, 2 page steps.
using TKVScrollStep = qint32;

// Keys the focus moves with; the control maps its key codes onto these.
enum TKVNavKey {
    nkPageUp,
    nkPageDown,
    nkEnd,
    nkHome,
    nkLeft,
    nkUp,
    nkRight,
    nkDown,
    nkBracketOpen,
    nkBracketClose
};

// ArrowTarget's answer when the focus stays; any other value is clamped to the list.
constexpr int KVNoTarget = INT_MIN;

// What UpdateScrollBar gives one bar.
struct TKVBarParams
{
    bool Visible = false;
    bool HasRange = false;
    int Min = 0;
    int Max = 0;
    int PageSize = 0;
    int SmallChange = 1;
    int LargeChange = 1;
};

// The entries a growth step appended to the list, by address (the sort moves their places), and
// how many entries the list held before them.
struct TKVAppended
{
    int From = 0;
    std::vector<const TKVFileItem *> Entries;
};

// Thumbnail name broken into lines.
struct TKVWrappedText
{
    QStringList Lines;
    bool Shortened = false;
};

class TKVFileListLayout
{
public:
    TKVFileListLayout(TKVFileList *List, TKVFileListFields *Fields, TKVFileListTexts *Texts);
    TKVFileListLayout(const TKVFileListLayout &) = delete;
    TKVFileListLayout &operator=(const TKVFileListLayout &) = delete;

    // Metrics of the control's font.
    std::function<int(const QString &Text)> TextWidth;
    // Optional quick width for measuring names of large folders: never narrower than TextWidth
    // for the texts it takes, -1 for texts it leaves to TextWidth.
    std::function<int(QStringView Text)> QuickTextWidth;
    // Optional: the quick width from what the font has already told, safe to call from several
    // threads at once; -2 where QuickTextWidth has to ask the font first.
    std::function<int(QStringView Text)> KnownTextWidth;
    // Optional: the files of each extension, where the control counted them among all the
    // entries while it coloured them for the change under way; null elsewhere.
    std::function<const TKVByExt<qint64> *()> KnownExtCounts;
    int FontHeight = 14;

    // Inputs.
    TKVListStyle ListStyle = qlsAuto;
    int LineSpace = 0;
    bool ShowIcon = true;
    bool AttachExtension = false;
    bool AlwaysShowSize = false;
    bool ShowFileType = true;
    int CustomColCount = 0;
    TKVCharCase CharCase = qccNormal;
    int ThumbSize = 120;
    int HeaderHeight = 22;
    TKVScrollStep ScrollStep = 1;
    int ClientWidth = 350;
    int ClientHeight = 350;
    int VBarWidth = 12;
    int HBarHeight = 12;
    bool HBarVisible = false;
    bool VBarVisible = false;

    // Scroll state.
    int ScrollTop = 0;
    int ScrollLeft = 0;
    int TopIndex = -1;

    // Results.
    int ItemHeight = 18;
    int RowCount = 1;
    int ColCount = 1;
    int ColWidth = 100;
    int MaxNameWidth = 0;
    int MaxExtWidth = 0;
    int AvgExtWidth = 0;
    // In a large folder the names' quick widths are summed, measured or not: the total does not
    // depend on which names were measured.
    int TotalNameWidth = 0;
    int TotalExtWidth = 0;
    int ContentWidth = 0;
    int ContentHeight = 0;
    int DriveNameWidth = 0;

    int Count() const { return FList->Count(); }
    int FolderCount() const { return FFolderCount; }
    int DriveCount() const { return FDriveCount; }
    // Kinds are counted here once per list change so key moves never walk the list.
    void CountKinds();

    int GetListHeaderWidth() const { return ShowIcon ? 30 : 14; }
    int GetRealClientWidth() const { return ClientWidth - (VBarVisible ? VBarWidth : 0); }
    int GetRealClientHeight() const { return ClientHeight - (HBarVisible ? HBarHeight : 0); }
    int Pitch() const { return ItemHeight + LineSpace; }
    // A scroll step of 0 behaves as 1: pixel steps have no meaning for column scrolling.
    bool PageSteps() const { return ScrollStep == 2; }

    int GetTextWidth(const QString &Text) const { return Text.isEmpty() || !TextWidth ? 0 : TextWidth(Text); }

    // Runs the layout of the current style, then the drive label width. Nothing for an empty list.
    // With Appended, a full update of a large folder that only grew measures just the appended
    // entries where the figures of the entries before them were kept from the last measurement;
    // the widths come out as measuring every entry gives.
    void Update(bool Full, const TKVAppended *Appended = nullptr);
    // Drops the kept figures: the font changed.
    void ForgetMeasures() { ++FMeasureSerial; }

    // A large folder's columns read from a walk the control makes over every entry of a list
    // change anyway (its colouring), so the layout of that change need not read them all again:
    // BeginWalk before it, WalkEntry for each entry (I its place in the walk, Slice below Slices,
    // slices in parallel), EndWalk after. What is found holds only inside the list's change and
    // until ForgetWalk.
    void BeginWalk(int Slices);
    void WalkEntry(int Slice, size_t I, const TKVFileItem *Item);
    void EndWalk();
    void ForgetWalk();
    // Lets go of the walk's buffers, kept for the next change otherwise.
    void ReleaseWalk() { FWalk = TWalk(); }
    void UpdateDisplayAuto(bool Full);
    void UpdateDisplayNames(bool Full);
    void UpdateDisplayDetails(bool Full);
    void UpdateDisplayThumbnails();

    int GetFieldMaxWidth(int Column, bool Full);
    int GetAdjustedNameWidth() const;
    int GetAdjustedExtWidth() const;
    void FitFileNameFields(int Available);
    int FitVisibleFields(int Width, int First, int Available, bool Full);

    // Bars after a layout; also applies the details style's horizontal offset limit.
    void UpdateScrollBar(TKVBarParams &H, TKVBarParams &V);
    // The bars' positions for the current offsets.
    int HBarPositionFor() const;
    int VBarPositionFor() const;
    int LimitScrollTop(int Y) const;

    QString ThumbnailLabel(const TKVFileItem &Item) const;
    TKVWrappedText WrapText(const QString &Text, int Width, int Lines) const;
    int GetThumbnailTextHeight(const TKVFileItem &Item) const;
    int GetThumbnailRowHeight(int Index) const;

    QRect GetItemRect(int Index) const;
    int GetItemAt(int X, int Y) const;
    int GetSelAreaAt(int X, int Y) const;
    bool IsItemFullyVisible(int Index) const;
    // Moves the offsets so the entry shows, as a focus move does.
    void ScrollIntoView(int Index);
    // Keeps the focused entry in view after a relayout.
    void AdjustPage(int ItemIndex);

    int ComputeTopIndex() const;
    // Visits the entries a paint draws, at their cell's top left; sets TopIndex.
    void VisitVisible(const std::function<void(int Index, int X, int Y)> &Visit);

    // Where a focus key leads from A (not yet clamped); KVNoTarget when the focus stays.
    int ArrowTarget(TKVNavKey Key, bool Ctrl, bool Shift, int A) const;

private:
    int RowsThatFit(int Height) const;
    void SetItemHeight();
    TKVFileListField *Field(int Column) const { return FFields->GetItems(Column); }
    QString NameText(const TKVFileItem &Item) const;
    int CachedWidth(QHash<QString, int> &Cache, const QString &Text) const;
    // What the kept figures of a column were measured under; any difference measures all again.
    struct TMeasureKey
    {
        int Serial = 0;
        bool Large = false;
        TKVCharCase CharCase = qccNormal;
        bool AttachExtension = false;
        QString DirText;
        TKVFileSizeFormat SizeFormat = fsfAuto;
        bool UseSizeComma = false;
        QString DateFormat;
        QString TimeFormat;
        QDate Today; // with date ages only
        QLocale Locale;
        bool operator==(const TMeasureKey &) const = default;
    };
    struct TSizeRange
    {
        quint64 Min = ~quint64(0);
        quint64 Max = 0;
    };
    using TSizeRanges = std::array<TSizeRange, 65>;
    // What a column's measurement found, kept so that entries appended later can be joined to it.
    struct TFigures
    {
        int Of = -1; // entries measured
        TMeasureKey Key;
        int Widest = 0;
        qint64 Total = 0;
        qint64 Counted = 0;
        TSizeRanges Ranges{}; // of the entries other than folders, whose sizes may be filled in later
        bool Letters = false;
        bool Permissions = false;
    };
    TMeasureKey MeasureKey() const;
    int MeasureColumn(int Column);
    // One per column kind; each returns the widest text of its column and joins what it finds to
    // Figures. Names and extensions also keep their widest and total widths.
    int MeasureNames(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures);
    // Counts, where known, stand for a walk over Entries.
    int MeasureExts(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures,
                    const TKVByExt<qint64> *Counts);
    int MeasureLocations(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures);
    int MeasureSizes(const std::vector<const TKVFileItem *> &Entries);
    // The same bounded from above by the sizes at the ends of each magnitude, for large folders.
    // Grown, the folders are looked at again whatever Entries holds.
    int MeasureSizeBounds(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures, bool Grown);
    int MeasureDates(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures);
    // Widens each of To's ranges to take in From's.
    static void JoinSizes(TSizeRanges &To, const TSizeRanges &From);
    // Joins an entry's size to the range of its magnitude among other entries' (0) or folders' (1).
    static void AddSize(std::array<TSizeRanges, 2> &Ranges, const TKVFileItem *Item);
    // An entry's local time where the clock knows it already, else a mark for the date column.
    qint64 LocalOf(const TKVFileItem *Item) const;
    int MeasureAttributes(const std::vector<const TKVFileItem *> &Entries, TFigures &Figures);
    int MeasureDescriptions(const std::vector<const TKVFileItem *> &Entries);
    int MeasureCustom(const std::vector<const TKVFileItem *> &Entries, int Line);
    const std::vector<const TKVFileItem *> &InAddressOrder();
    // True where the walk of the change under way found what measuring Column reads.
    bool Walked(TKVFileInfoField Column) const;
    // True where Entries are the walk's own, in its order, and it found what Column reads.
    bool FromWalk(const std::vector<const TKVFileItem *> &Entries, TKVFileInfoField Column) const;
    // The appended entries, when the list holds just them after the ones of the last count.
    bool Grown(int Of) const;
    void LayoutThumbCells(int Width);
    // ArrowTarget's moves of one list style, past the keys every style shares.
    int ColumnsTarget(TKVNavKey Key, int A) const;
    int DetailsTarget(TKVNavKey Key, int A) const;
    int ThumbnailTarget(TKVNavKey Key, int A) const;

    TKVFileList *FList;
    TKVFileListFields *FFields;
    TKVFileListTexts *FTexts;
    int FFolderCount = 0;
    int FDriveCount = 0;
    int FKindsOf = -1;                      // entries the kinds were counted of
    const TKVAppended *FAppended = nullptr; // during an update
    std::vector<const TKVFileItem *> FAppendedByAddress;
    std::array<TFigures, qfifDesc> FFigures;
    int FMeasureSerial = 0;
    std::vector<const TKVFileItem *> FByAddress;
    // Per-entry buffers of the measuring passes, kept: fresh ones of a large folder's size cost
    // a page fault per page on every layout.
    std::vector<int> FBounds;
    std::vector<qint64> FLocals;
    // What a walk of BeginWalk gathers of every entry: each slice on its own, joined at its end.
    struct alignas(64) TWalkSlice
    {
        std::array<TSizeRanges, 2> Sizes{}; // other entries, folders
        std::array<bool, 2> Kinds{};        // letters, permissions
        QHash<const QChar *, QString> Texts;
    };
    struct TWalk
    {
        bool Walking = false; // between BeginWalk and EndWalk
        bool Valid = false;
        bool Names = false;
        bool Dates = false;
        bool Sizes = false;
        bool Kinds = false;
        bool Texts = false;
        bool FileTypes = false;
        std::vector<const TKVFileItem *> Entries; // in the order walked
        std::vector<int> NameBounds;
        std::vector<qint64> Locals;
        std::vector<TWalkSlice> Slices;
        TWalkSlice Joined;
    };
    TWalk FWalk;
    // The date column's widths of each day and time written out so far (bounds and exact), under
    // the settings they were written with.
    struct TDateWidths
    {
        TMeasureKey Key;
        QStringList Words; // what the days with ages are written as
        bool Seconds = false;
        TKVDayTable DayBounds;
        TKVDayTable DayWidths;
        std::vector<int> TimeBounds;
        std::vector<int> TimeWidths;
    };
    TDateWidths FDateWidths;
    bool FByAddressValid = false;
    bool FInUpdate = false;
};

} // namespace Kvfilelistview
