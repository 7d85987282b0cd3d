#pragma once
// The column tree control: every level of folders has a column to the right of its parent's,
// an item and its first child share a row, one item is focused and its ancestors are repeated
// faintly on its row, a large faint drive letter stands behind. Keys, mouse, wheel, scroll bars
// and a quick search move the focus. It knows nothing of disks; the drive tree derives from it.

#include "panes/tree/KVFolderTreeLayout.h"
#include "panes/tree/KVTreeItems.h"

#include <QColor>
#include <QIcon>
#include <QMap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class TKVScrollBar;
class QPainter;

struct TKVTreeColorMap
{
    QColor BackColor = Qt::white;             // KVTBACK
    QColor LineColor = QColor(192, 192, 192); // KVTLINE
    QColor ForeColor = Qt::black;             // KVTFORE
    QColor FocusedColor = Qt::black;          // KVTFOCUSED
    QColor OpenedColor = QColor(255, 0, 0);   // KVTOPENED
    QColor HintColor = QColor(128, 128, 128); // KVTHINT
};

// The frame around the focus box: each channel 70 darker, not below 0.
QColor KVFocusFrameColor(const QColor &Focused);
// The colour of the drive letter behind the tree: each channel c becomes c * 0.88 + 15.36.
QColor KVBackdropColor(const QColor &Back);
// The text that fits Width: cut after the characters that fit, the last one kept becoming "~".
QString KVCutTreeName(const QString &Name, int Width, const std::function<int(const QString &)> &TextWidth);

using TKVPathClickEvent = std::function<void(QObject *Sender, const QString &Path)>;

class TKVCustomFolderTreeView : public QWidget, public IKVTreeFocusOwner
{
    Q_OBJECT
public:
    explicit TKVCustomFolderTreeView(QWidget *Owner = nullptr);
    ~TKVCustomFolderTreeView() override;

    std::function<void(QObject *Sender)> OnSelect;
    std::function<void(QObject *Sender)> OnChange;
    TKVPathClickEvent OnFindChange;

    TKVTreeItems *Items() const { return FItems.get(); }
    TKVTreeColorMap &Colors() { return *FColors; }
    TKVTreeItem *GetFocused() const override { return FFocused; }
    void SetFocused(TKVTreeItem *Item) override;
    TKVTreeItem *TopItem() const { return FTopItem; }
    TKVTreeItem *LastVisible() const { return FLastVisible; }
    int TopRow() const { return FOffset.y(); }
    int OffsetX() const { return FOffset.x(); }
    const TKVTreeMetrics &Metrics() const { return FM; }
    const QString &FindText() const { return FFindText; }
    QString Drive() const { return FDrive; }
    // One entry per drive: its root and the folder the drive shows now (drawn in the opened colour).
    QMap<QString, QString> &DriveFolders() { return FDriveFolders; }

    bool SearchAll() const { return FSearchAll; }
    void SetSearchAll(bool Value) { FSearchAll = Value; }
    int UserColumnWidth() const { return FUserColumnWidth; }
    void SetUserColumnWidth(int Value);
    QString RootLabel() const { return FRootLabel; }
    void SetRootLabel(const QString &Value);
    bool ShowIcon() const { return FShowIcon; }
    void SetShowIcon(bool Value);
    bool BorderSingle() const { return FBorderSingle; }
    void SetBorderStyle(bool Single);
    // The root item's name (the drive's mount point); empty without a root.
    QString GetRootName() const;

    void AlignFocused(TKVAlignMode Mode);
    void GetItemPos(const TKVTreeItem *Item, int &X, int &Y) const;
    TKVTreeItem *GetItemAt(int X, int Y) const;
    TKVTreeItem *GetButtonAt(int X, int Y) const;
    void CalculateParams();
    void UpdateScrollRange();
    void Redraw();
    virtual void Paint();
    void DrawMoveItem(TKVTreeItem *Old, TKVTreeItem *New);
    virtual void ItemsChanged(TKVTreeItems *Sender);

    bool ArrowKey(int Key, Qt::KeyboardModifiers Modifiers);
    void QuickSearch(const QString &Typed);
    TKVTreeItem *QuickSearch(const QString &Text, bool FromCurrent) const;
    void FindNext();
    void DoFindChange(const QString &Text);
    // A typed character of the quick search (what WM_CHAR carried).
    void CharTyped(QChar C, bool WithShift);
    // Scrolls the view so that Row is the top row, as the scroll bar does.
    void ScrollToRow(int Row);
    void ScrollToOffset(int X);

    TKVScrollBar *VScrollBar() const { return FVScrollBar; }
    TKVScrollBar *HScrollBar() const { return FHScrollBar; }

protected:
    virtual void DoSelect();
    virtual void DoChange();
    // Input is ignored while the tree is being rebuilt (a scan lets events through).
    virtual bool InputBlocked() const { return false; }

    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void inputMethodEvent(QInputMethodEvent *Event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

    void DrawItem(QPainter &P, int X, int Y, TKVTreeItem *Item);
    QRect ClientRect() const;
    int NameWidth(const TKVTreeItem *Item) const;
    QString ItemText(const TKVTreeItem *Item) const;
    bool IsOpened(const TKVTreeItem *Item) const;
    void FollowHorizontally();
    void ApplyMove(TKVTreeItem *Old);
    QRect RowRect(const TKVTreeItem *Item) const;

    TKVTreeMetrics FM;
    int FVertRange = 0;
    bool FItemClicked = false;
    int FUserColumnWidth = 0;
    QString FRootLabel;
    std::unique_ptr<TKVTreeColorMap> FColors;
    QPoint FOffset; // x: horizontal offset in pixels; y: top row
    QString FFindText;
    int FMaxLevel = 0;
    bool FComposing = false;
    bool FShowIcon = true;
    bool FBorderSingle = true;
    TKVTreeItem *FFocused = nullptr;
    TKVTreeItem *FTopItem = nullptr;
    TKVTreeItem *FLastVisible = nullptr;
    bool FLocked = false;
    QString FDrive;
    std::unique_ptr<TKVTreeItems> FItems;
    QMap<QString, QString> FDriveFolders;
    bool FSearchAll = false;
    int FDriveType = 3; // the root's icon
    TKVScrollBar *FVScrollBar;
    TKVScrollBar *FHScrollBar;
    bool FInBarUpdate = false;
};
