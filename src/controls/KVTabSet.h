#pragma once
// The strip of folder tabs above a pane's list: one common tab width, scrolling when the tabs do not
// fit, a close button on the active tab and a menu of every tab. It knows nothing of folders: the
// owner fills the tabs and answers the events.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QPainter;
class TKVPngButton;

enum TKVDrawTabState { dtsNormal = 0, dtsHot = 1, dtsActive = 2 };

// A tab keeps its caption and path apart: a Linux name may hold a tab character.
// Object is the owner's record for the tab (a remote tab's site); it goes with the tab.
struct TKVTab
{
    QString Caption;
    QString Path;
    std::shared_ptr<void> Object;
};

struct TKVTabLayout
{
    int AreaWidth;
    int TabWidth;
    int VisibleCount;
    bool Scrolling;
    bool operator==(const TKVTabLayout &) const = default;
};

// The common tab width for Count tabs whose widest caption is Widest pixels in a strip ControlWidth
// wide. A strip too narrow for one tab still gets a tab width and a visible count of at least 1.
TKVTabLayout KVCalcTabLayout(int Count, int Widest, int ControlWidth, int MinTabWidth);

class TKVTabSet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxCaptionChars = 259;

    explicit TKVTabSet(QWidget *Owner = nullptr);
    ~TKVTabSet() override;

    std::function<void(QObject *Sender, QPainter &Canvas, int AIndex, const QRect &ARect,
                       TKVDrawTabState State)>
        OnDrawTab;
    std::function<void(QObject *Sender, int AIndex)> OnClickTab;
    std::function<void(QObject *Sender, int AIndex, bool &ACanClose)> OnCloseTab;
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseDown;
    std::function<void(QObject *Sender, const QPoint &MousePos, bool &Handled)> OnContextPopup;

    // The tabs. Every change re-lays the strip, re-selects a valid tab and rebuilds the menu,
    // once per BeginUpdate/EndUpdate bracket.
    int Count() const { return FTabs.size(); }
    const TKVTab &Tab(int Index) const { return FTabs.at(Index); }
    const QList<TKVTab> &Tabs() const { return FTabs; }
    void SetTabs(const QList<TKVTab> &Value);
    void AddTab(const QString &Caption, const QString &Path, std::shared_ptr<void> Object = {});
    void SetTab(int Index, const TKVTab &Value);
    void DeleteTab(int Index);
    void ClearTabs();
    void BeginUpdate();
    void EndUpdate();

    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int Value);
    int MinTabWidth() const { return FMinTabWidth; }
    void SetMinTabWidth(int Value);
    QColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(const QColor &Value);
    QColor HotColor() const { return FHotColor; }
    void SetHotColor(const QColor &Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &Value);
    // Three stacked tab backgrounds: active, normal, hot.
    const QImage &TabImage() const { return FTabImage; }
    void SetTabImage(const QImage &Value);

    // The buttons' pictures from one strip of four columns (menu, scroll left, scroll right, close),
    // the top row normal and the bottom row under the mouse. A null or too small strip gives the
    // drawn glyphs back.
    void SetButtonImages(const QImage &Strip);
    TKVPngButton *MenuButton() const { return FMenuButton; }
    TKVPngButton *CloseButton() const { return FCloseButton; }
    TKVPngButton *LeftScrollButton() const { return FLeftScrollButton; }
    TKVPngButton *RightScrollButton() const { return FRightScrollButton; }
    QMenu *TabMenu() const { return FMenu; }

    int FirstIndex() const { return FFirstIndex; }
    int TabWidth() const { return FTabWidth; }
    int HotIndex() const { return FHotIndex; }
    int AreaWidth() const { return FAreaWidth; }
    int VisibleCount() const { return FVisibleCount; }
    // Where the first visible tab starts: after the menu button, and after the left scroll button.
    int TabOrigin() const;

    int IndexOfTabAt(int X, int Y) const;
    void CalcTabWidth();
    void SetFirstIndex(int Value);
    void UpdateMenu();

    void CloseTabClick();
    void LeftScroll();
    void RightScroll();
    void MenuPopup();
    void MenuClick(int Index);

protected:
    virtual void DoClickTab(int AIndex);
    virtual void DoCloseTab(int AIndex, bool &ACanClose);

    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    void TabsChanged();
    void Changed();
    void PlaceButtons();
    void PlaceCloseButton();
    void UpdateScrollButtons();
    void DrawTabImage(QPainter &P, int Left, int Right, TKVDrawTabState State);
    void DrawPlainTab(QPainter &P, int Left, int Right, TKVDrawTabState State);
    void MakePlainButtonImages();

    QList<TKVTab> FTabs;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
    int FTabIndex = -1;
    int FFirstIndex = -1;
    int FTabWidth = 0;
    int FHotIndex = -1;
    int FAreaWidth = 0;
    int FVisibleCount = 1;
    int FCloseIndex = -1;
    int FMinTabWidth = 60;
    QColor FActiveColor = QColor(255, 0, 0);
    QColor FHotColor = QColor(0, 0, 255);
    QColor FColor;
    QColor FFontColor;
    QImage FTabImage;
    QImage FBuffer;
    QImage FPlainButtonImages[4];
    QMenu *FMenu;
    TKVPngButton *FMenuButton;
    TKVPngButton *FCloseButton;
    TKVPngButton *FLeftScrollButton;
    TKVPngButton *FRightScrollButton;
};
