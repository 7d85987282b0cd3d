#pragma once
// The owner-drawn file list at the heart of every pane: a TKVFileList laid out in one of four
// list styles, with colours from a colour map, a selection kept by name, two skinned scroll bars
// and the seams for its icon and thumbnail thread.

#include "panes/filelist/KVFileColorMap.h"
#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListFields.h"
#include "panes/filelist/KVFileListLayout.h"
#include "panes/filelist/KVFileListTexts.h"
#include "panes/filelist/KVQuickSearch.h"
#include "panes/filelist/KVSelectedFiles.h"

#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTimer;
class TKVScrollBar;
class TKVToolTipWnd;

namespace Kvfilelistview {

class TKVCustomFileListView;

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TKVFLVNotifyEvent = std::function<void(QObject *Sender, TKVFileItem *Item)>;
using TKVFLVGetThumbEvent =
    std::function<void(QObject *Sender, TKVFileItem *Item, QImage &Bitmap, bool &Succeeded)>;
using TKVFLVGetAttrTextEvent = std::function<void(QObject *Sender, TKVFileItem *Item, QString &AttrText)>;
using TKVFLGetFieldTextEvent = std::function<void(QObject *Sender, int FieldIndex, int Index, QString &Text,
                                                  bool IsCalcWidth, bool &IsLast)>;
using TKVFLVColumnClickEvent = std::function<void(QObject *Sender, TKVFileInfoField Field)>;
using TKVKeyEvent = std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
using TKVMouseEvent =
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

// The icon and thumbnail worker of one list. The control owns it, starts one per list generation
// and stops it (joining the thread) before it starts another or goes away; results reach the
// control on the interface thread through ApplyImageResult, tagged with their generation.
class TKVListImageWorker
{
public:
    virtual ~TKVListImageWorker() = default;
    virtual void Start() = 0;
    // Asks the thread to stop and waits for it; nothing is delivered afterwards.
    virtual void Stop() = 0;
    // Asks the thread to stop without waiting for it; nothing is delivered afterwards either.
    virtual void RequestStop() { Stop(); }
    virtual bool Finished() const { return true; }
};

// Icons and thumbnails the drawing shows; the icon registry implements it.
class TKVListImages
{
public:
    virtual ~TKVListImages() = default;
    // Size class 0 small (list rows), 2 extra large (thumbnail cells without a picture).
    virtual QSize IconSize(int SizeClass) const = 0;
    // The entry's icon (its ImageIndex, else the one its name and attributes give) at X, Y.
    virtual void DrawIcon(QPainter &Painter, int SizeClass, int X, int Y, const TKVFileItem &Item,
                          bool Ghosted, bool Overlay) = 0;
    // The cached thumbnail of ThumbnailIndex (premultiplied alpha); null when none.
    virtual QImage Thumbnail(int ThumbnailIndex) const = 0;
    virtual void ClearThumbnails() = 0;
};

class TKVCustomFileListView : public QWidget
{
    Q_OBJECT
public:
    explicit TKVCustomFileListView(QWidget *Owner = nullptr);
    ~TKVCustomFileListView() override;

    TKVFileList *FileList() const { return FFileList.get(); }
    TKVSelectedFiles *SelectedFiles() const { return FSelectedFiles.get(); }
    TKVFileColorMap *ColorMap() const { return FColorMap.get(); }
    TKVFileListFields *GetFields() const { return FFields.get(); }
    // Geometry and texts as laid out now; read them, change them only through the properties.
    const TKVFileListLayout &Layout() const { return FLayout; }
    TKVFileListTexts &Texts() { return FTexts; }
    TKVScrollBar *VScrollBar() const { return FVScrollBar; }
    TKVScrollBar *HScrollBar() const { return FHScrollBar; }
    TKVToolTipWnd *ToolTip() const { return FToolTip; }

    // Events.
    TNotifyEvent OnChange;
    TKVFLVNotifyEvent OnData;
    TKVFLVNotifyEvent OnGetImageIndex;
    TKVFLVGetThumbEvent OnGetThumbnail; // declared for owners; the control never fires it
    TNotifyEvent OnSelectChange;
    TKVFLGetFieldTextEvent OnGetFieldText; // declared for owners; never fired
    TKVFLVColumnClickEvent OnColumnClick;
    TKVFLVGetAttrTextEvent OnGetAttrText; // declared for owners; never fired
    TNotifyEvent OnSearchChange;
    TKVFLVNotifyEvent OnFocusedChange;
    TNotifyEvent OnDblClick;
    TKVKeyEvent OnKeyDown;
    TKVKeyEvent OnKeyUp;
    TKVMouseEvent OnMouseDown;
    TKVMouseEvent OnMouseMove;
    TKVMouseEvent OnMouseUp;

    // Column titles and the texts of the control; none gives the English defaults.
    using TLangLookup = std::function<QString(const QString &Key, const QString &Default)>;
    void SetLangManager(TLangLookup Value);
    QString GetString(const QString &Key, const QString &Default) const
    {
        return FTexts.GetString(Key, Default);
    }

    // Columns.
    void ResetFields();
    QString GetFieldTitle(int Column) const;

    // Properties.
    bool AttachExtension() const { return FLayout.AttachExtension; }
    void SetAttachExtension(bool Value);
    TKVCharCase CharCase() const { return FLayout.CharCase; }
    void SetCharCase(TKVCharCase Value);
    bool ShowFileType() const { return FLayout.ShowFileType; }
    void SetShowFileType(bool Value);
    bool ShowIcon() const { return FLayout.ShowIcon; }
    void SetShowIcon(bool Value);
    bool ShowGridColumn() const { return FShowGridColumn; }
    void SetShowGridColumn(bool Value);
    bool ShowGridRow() const { return FShowGridRow; }
    void SetShowGridRow(bool Value);
    int CustomColCount() const { return FLayout.CustomColCount; }
    void SetCustomColCount(int Value);
    TKVListStyle ListStyle() const { return FLayout.ListStyle; }
    void SetListStyle(TKVListStyle Value);
    const QImage &BackImage() const { return FBackImage; }
    void SetBackImage(const QImage &Value) { FBackImage = Value; }
    TKVFileSortType SortType() const { return FFileList->SortType(); }
    void SetSortType(TKVFileSortType Value);
    TKVFileSortType FolderSortType() const { return FFileList->FolderSortType(); }
    void SetFolderSortType(TKVFileSortType Value);
    bool SortDescend() const { return FFileList->SortDescend(); }
    void SetSortDescend(bool Value);
    bool UseLogicalSort() const { return FFileList->UseLogicalSort(); }
    void SetUseLogicalSort(bool Value);
    int DropTargetIndex() const { return FDropTargetIndex; }
    void SetDropTargetIndex(int Value);
    QString DateFormat() const { return FTexts.DateFormat; }
    void SetDateFormat(const QString &Value);
    QString TimeFormat() const { return FTexts.TimeFormat; }
    void SetTimeFormat(const QString &Value);
    bool UseDateAge() const { return FTexts.UseDateAge; }
    void SetUseDateAge(bool Value);
    bool UseSizeComma() const { return FTexts.UseSizeComma; }
    void SetUseSizeComma(bool Value);
    TKVFileSizeFormat SizeFormat() const { return FTexts.SizeFormat; }
    void SetSizeFormat(TKVFileSizeFormat Value);
    // The locale of number, date and time texts (the user's by default).
    QLocale TextLocale() const { return FTexts.Locale; }
    void SetTextLocale(const QLocale &Value);
    TKVScrollStep ScrollStep() const { return FLayout.ScrollStep; }
    void SetScrollStep(TKVScrollStep Value);
    bool AlwaysShowSize() const { return FLayout.AlwaysShowSize; }
    void SetAlwaysShowSize(bool Value);
    int LineSpace() const { return FLayout.LineSpace; }
    void SetLineSpace(int Value);
    QString ColorMapFile() const { return FColorMapFile; }
    // Only an existing file is loaded; false when it does not exist or cannot be read.
    bool SetColorMapFile(const QString &Value);
    QString Path() const { return FPath; }
    void SetPath(const QString &Value);
    int ThumbSize() const { return FLayout.ThumbSize; }
    void SetThumbSize(int Value);
    int ToolTipDelay() const { return FToolTipDelay; }
    void SetToolTipDelay(int Value) { FToolTipDelay = Value; }
    QString SearchText() const { return FSearchText; }
    void ClearSearchText() { FQuickSearch.ClearSearchText(); }

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    TKVFileItem *GetItemFocused() const;
    void SetItemFocused(TKVFileItem *Item);
    int TopIndex() const { return FLayout.TopIndex; }
    int ScrollTop() const { return FLayout.ScrollTop; }
    void SetScrollTop(int Value);
    int ScrollLeft() const { return FLayout.ScrollLeft; }
    int HeaderHeight() const { return FLayout.HeaderHeight; }
    int CharWidth() const { return FCharWidth; }
    int ShiftAnchor() const { return FShiftAnchor; }
    const QImage &SelArrowBitmap() const { return FSelArrowBitmap; }

    // Operations.
    void ColorMapChanged();
    void UpdateDisplay(bool Full);
    void AdjustPage();
    void UpdateScrollBar();
    int GetRealClientWidth() const { return FLayout.GetRealClientWidth(); }
    int GetRealClientHeight() const { return FLayout.GetRealClientHeight(); }
    int GetListHeaderWidth() const { return FLayout.GetListHeaderWidth(); }

    TKVFileItem *GetItemAt(int X, int Y) const;
    QRect GetItemRect(const TKVFileItem *Item) const;
    TKVFileItem *GetSelAreaAt(int X, int Y) const;

    void Select(int Index, bool Value);
    void ClearSelection();
    void SelectAll(bool FoldersToo);
    void SelectCurrAndMove();
    int GetSelCount() const { return FSelectedFiles->GetCount(); }
    void CopySelection(TKVSelectedFiles &Snapshot) const;
    // Meant for a freshly filled list: names are matched exactly, as the file system does.
    void RestoreSelection(const TKVSelectedFiles &Snapshot);
    void FixSelection();

    // Icon and thumbnail thread: the owner installs the images and the thread factory.
    std::function<std::unique_ptr<TKVListImageWorker>(TKVCustomFileListView &View)> ImageWorkerFactory;
    std::unique_ptr<TKVListImages> Images;
    TKVListImageWorker *ImageThread() const { return FImageThread.get(); }
    // Bumped on every refill and path change; results of an older generation are dropped.
    quint64 ImageGeneration() const { return FImageGeneration; }
    // Without Wait (a change of the list) the thread is only asked to stop and let go of once it
    // has ended: a thread working at a low priority on a busy machine may take long to reach its
    // next look at the request. Waited for where it must be gone (thumbnails cleared, the end).
    void ClearImageThreads(bool Wait = true);
    void StartImageThread();
    // Set, the icon thread of a control never painted waits for its first paint: a window being
    // started shows first, and the icons drawn meanwhile come from the entries' types.
    void SetImagesAfterFirstPaint(bool Value) { FImagesAfterFirstPaint = Value; }
    // A result of the image thread, on the interface thread; -2 leaves an index as it is.
    void ApplyImageResult(quint64 Generation, int Index, int ImageIndex, int OverlayIndex,
                          int ThumbnailIndex);
    void ClearThumbnails();

    // Re-reads the free space of the fixed drives listed; the owner calls it when the drive list
    // changes. Drawing only reads the remembered figures.
    void RefreshDriveSpace();

    // Redraws one entry on the control (for the image thread's results).
    void DrawItem(const TKVFileItem *Item);
    // Draws every entry anew. The control keeps its last picture, which a plain update() shows
    // again: texts of entries changed from outside (comments, language) need this.
    void Repaint();

    QSize sizeHint() const override { return QSize(350, 350); }

protected:
    virtual void Paint(QPainter &Painter);
    virtual void DoChange();
    virtual void DoSelectChange();
    virtual void DoGetData(TKVFileItem *Item);
    virtual void DoGetImageIndex(TKVFileItem *Item);
    virtual void DoGetExtraInfo(TKVFileItem *Item, bool Value);
    virtual void DrawItems(QPainter &Painter);
    virtual void ArrowKey(int Key, Qt::KeyboardModifiers Shift);
    virtual void DoSearchChange(const QString &Text);
    virtual void DoFocusedChange(TKVFileItem *Item);
    // Shows the focus tooltip for the remembered entry when the delay has passed.
    virtual void ShowToolTip();
    virtual void KeyDown(int &Key, Qt::KeyboardModifiers Shift);
    virtual void DblClick();

    void FileListChanged();
    void FileListChangedBeforeSort();
    // Ends the change's colour pass: its layout walk and the files counted by extension.
    void FinishColourPass();
    void FileListBeginUpdate();
    // While a source refills the list its entries may be freed: input waits for the new list.
    bool InputBlocked() const { return FFileList->GetUpdating(); }

    void DrawBackground(QPainter &Painter, QRect R);
    void DrawItem(QPainter &Painter, int X, int Y, int Index);
    void DrawListItem(QPainter &Painter, int X, int Y, int Index);
    // The focus or selection background, the drop target frame and the grid lines of a list row.
    void DrawListItemBack(QPainter &Painter, const TKVFileItem &Item, const QRect &Row, TKVColor Brush,
                          TKVColor FontColor);
    // True when the name had to be cut.
    bool DrawNameCell(QPainter &Painter, const QFontMetrics &Fm, const TKVFileItem &Item, QRect R, int X,
                      bool Focused);
    // A folder's size text: "[DIR]" until measured, "[?]" when it could not be listed.
    QString FolderSizeText(const TKVFileItem &Item) const;
    // Sets Pen to the size colour the cell takes (as later cells see it).
    void DrawSizeCell(QPainter &Painter, const QFontMetrics &Fm, const TKVFileItem &Item, const QRect &R,
                      bool Focused, QColor &Pen);
    void DrawThumbnailItem(QPainter &Painter, int X, int Y, int Index);
    void DrawFocus(QPainter &Painter, const QRect &R, const TKVFileItem &Item);
    void DrawListHeader(QPainter &Painter);
    bool DrawThumbnailText(QPainter &Painter, int Left, int Top, const QString &Text, int Width, int Lines,
                           int Gap);

    bool event(QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

    int FItemIndex = -1;

private:
    void FontChanged();
    int QuickTextWidth(QStringView Text, bool Measure);
    void PlaceScrollBars();
    void SyncBarPositions();
    void VScrollBarScroll(int &Pos);
    void HScrollBarScroll(int &Pos);
    void RedrawEntry(int Index);
    void HideToolTip();
    void ScrollHorizontally(int Delta);
    void SortChanged(const std::function<bool()> &Apply);
    bool SetSelectedFlag(int Index, bool Value);
    void SelectRange(int From, int To);
    void DrawSelArrow(TKVColor Color);
    TKVColor Basic(TKVBasicColor Index) const;
    bool IsGhosted(const TKVFileItem &Item) const;
    void DrawDriveBar(QPainter &Painter, const TKVFileItem &Item, int X, int Y, int LabelRight, bool Focused);
    void Relayout(bool Full, const TKVAppended *Appended);
    // What the entries are coloured by: the basic colours used and every extension's colour.
    using TColorKey = std::vector<std::pair<QString, TKVColor>>;
    TColorKey ColorKey() const;

    std::unique_ptr<TKVFileList> FFileList;
    std::unique_ptr<TKVSelectedFiles> FSelectedFiles;
    std::unique_ptr<TKVFileColorMap> FColorMap;
    std::unique_ptr<TKVFileListFields> FFields;
    TKVFileListTexts FTexts;
    TKVFileListLayout FLayout;
    std::unique_ptr<TKVListImageWorker> FImageThread;
    std::vector<std::unique_ptr<TKVListImageWorker>> FStoppingImageThreads;
    // Entries in the list at the end of the last change (-1 before the first), the colour map
    // they were coloured with, and the entries the change under way appended to them.
    int FListed = -1;
    TColorKey FColoredWith;
    TKVAppended FAppended;
    // A change's colouring of its entries, from before its sort to its handlers.
    struct TColourPass
    {
        struct TExtSeen
        {
            TKVColor Color;
            qint64 Files;
        };
        const TKVFileColorMap *Map = nullptr;
        TKVColor Fore = 0;
        TKVColor Folder = 0;
        TKVColor Drive = 0;
        bool Walk = false;                     // every entry, the layout's walk with it
        bool Riding = false;                   // left to the walk of the change's sort
        std::vector<TKVByExt<TExtSeen>> ByExt; // by slice
        void Colour(int Slice, TKVFileItem &Item);
    };
    std::unique_ptr<TColourPass> FColourPass;
    // The files of each extension among all the entries, counted while they were coloured, for
    // the layout of the change under way only.
    TKVByExt<qint64> FChangeExtCounts;
    bool FChangeExtCountsKnown = false;
    quint64 FImageGeneration = 0;
    bool FImagesAfterFirstPaint = false;
    bool FPainted = false;
    bool FImagesPending = false; // a start put off until the first paint

    TKVScrollBar *FVScrollBar;
    TKVScrollBar *FHScrollBar;
    TKVToolTipWnd *FToolTip;
    QTimer *FTipTimer;
    // Lets go of the buffers a large list keeps between refills once it has stayed unchanged.
    QTimer *FBufferTimer;
    int FTipIndex = -1;
    int FToolTipDelay = 600;

    QFontMetrics FMetrics;
    std::vector<float> FAdvances; // advance of each character below U+0590; negative: not read yet
    // How much a pair of neighbours widens beyond their advances, dense for ASCII; negative: not
    // read yet.
    std::vector<float> FPairWidening;
    QHash<quint32, float> FFarPairWidening;
    // The same for printable ASCII in 1/64 pixels, rounded up: the first character's advance,
    // and each character's advance plus its pair's widening after a given one; negative: not
    // read yet. Written only where the font is asked.
    std::vector<qint32> FAsciiAdvance64;
    std::vector<qint32> FAsciiStep64;
    QImage FSelArrowBitmap;
    QImage FBackImage;
    QImage FBuffer;
    bool FBufferDirty = true;
    QString FColorMapFile;
    QString FPath;
    QString FSearchText;
    TKVQuickSearch FQuickSearch;
    bool FShowGridColumn = true;
    bool FShowGridRow = false;
    int FCharWidth = 10;
    int FDropTargetIndex = -1;
    int FShiftAnchor = -1;
    TKVFileItem *FMouseAnchor = nullptr;
    TKVFileItem *FMouseRangeEnd = nullptr;
    bool FAreaDragging = false;
    bool FHeaderPressed = false;
    bool FInScrollBarUpdate = false;
};

class TKVFileListView : public TKVCustomFileListView
{
    Q_OBJECT
public:
    explicit TKVFileListView(QWidget *Owner = nullptr) : TKVCustomFileListView(Owner) {}

    TKVFLVNotifyEvent OnExecute;

protected:
    void DoChange() override { TKVCustomFileListView::DoChange(); }
    virtual void DoExecute(TKVFileItem *Item);
    void KeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    void DblClick() override;
};

} // namespace Kvfilelistview
