#pragma once
// The breadcrumb path bar: a path as a row of levels between chevron dividers, each level clickable,
// each divider opening a menu of folders the owner supplies.

#include "controls/KVLabel.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

// The owner says what kind of path it shows: on Linux every local path starts with "/" too.
// Both kinds divide on "/"; a local path keeps its leading "/" (the root is its first level),
// a remote one ("/host/folder") drops it, so its level paths read "host/folder".
enum TKVPathKind { pkLocal = 0, pkRemote = 2 };

// One line of a divider's folder menu; an empty icon draws none. A pick goes to Path, or, when
// that is empty, to the caption inside the folder left of the divider.
struct TKVPathMenuItem
{
    QString Caption;
    QIcon Icon;
    QString Path;
};
using TKVPathMenuList = QList<TKVPathMenuItem>;

struct TKVPathLevelWidth
{
    int Display;
    int Natural;
    bool operator==(const TKVPathLevelWidth &) const = default;
};

using TKVTextWidthFunc = std::function<int(const QString &Text)>;

QStringList KVSplitPathLevels(const QString &Path, TKVPathKind Kind);
QString KVPathOfLevel(const QStringList &Levels, int Index, TKVPathKind Kind);
// Display and natural width of each level for Avail pixels (the bar less its header), shortening the
// middle levels first and the last one only when even "A..." per middle level does not fit.
std::vector<TKVPathLevelWidth> KVFitPathLevels(const QStringList &Levels, int Avail,
                                               const TKVTextWidthFunc &TextWidth);

class TKVPathLabel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DividerWidth = 16;

    explicit TKVPathLabel(QWidget *Owner = nullptr);
    ~TKVPathLabel() override;

    std::function<void(QObject *Sender, const QString &Path)> OnPathClick;
    std::function<void(QObject *Sender, int AIndex, const QString &APath, TKVPathMenuList &AList)>
        OnGetDropDownList;
    std::function<void(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>
        OnMouseDown;
    std::function<void(QObject *Sender, const QPoint &MousePos, bool &Handled)> OnContextPopup;

    QString Path() const;
    QString GetPath() const { return Path(); }
    void SetPath(const QString &Value);
    void SetPath(const QString &Value, TKVPathKind Kind);
    TKVPathKind PathKind() const { return FKind; }
    void SetPathKind(TKVPathKind Value);

    int LevelCount() const { return FLevels.size(); }
    QString Level(int Index) const { return FLevels.value(Index); }
    int DisplayWidth(int Index) const;
    QString PathOfLevel(int Index) const { return KVPathOfLevel(FLevels, Index, FKind); }
    QChar Divider() const { return QLatin1Char('/'); }

    int GetFolderIndexAt(int X, int Y) const;
    int GetDividerIndexAt(int X, int Y) const;
    void Redraw(bool Remeasure);

    // Fills the folder menu of divider AIndex (nullptr when there is no path); DropDownMenu shows it.
    QMenu *FillDropDownMenu(int AIndex);
    void DropDownMenu(int AIndex);

    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor &Value);
    QColor DividerColor() const { return FDividerColor; }
    void SetDividerColor(const QColor &Value);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor &Value);
    QColor LastFolderColor() const { return FLastFolderColor; }
    void SetLastFolderColor(const QColor &Value);
    QColor FocusBackColor() const { return FFocusBackColor; }
    void SetFocusBackColor(const QColor &Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool AntiAlias() const { return FAntiAlias; }
    void SetAntiAlias(bool Value);
    bool ShowHeaderText() const { return FShowHeaderText; }
    void SetShowHeaderText(bool Value);
    bool ShowHeaderImage() const { return FShowHeaderImage; }
    void SetShowHeaderImage(bool Value);
    QString HeaderText() const { return FHeaderText; }
    void SetHeaderText(const QString &Value);
    const QImage &HeaderImage() const { return FHeaderImage; }
    void SetHeaderImage(const QImage &Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    int HotIndex() const { return FHotIndex; }
    int HotDivider() const { return FHotDivider; }
    int PressedIndex() const { return FPressedIndex; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

    virtual void DoPathClick(const QString &APath);

private:
    int TextWidth(const QString &Text) const;
    int HeaderWidth() const;
    int LevelLeft(int Index) const;
    int DividerLeft(int Index) const;
    void AdjustBounds();
    void UpdateDisplayInfo() const;
    // Refits when the width changed since the last fitting (a hidden widget gets no resize events).
    const std::vector<TKVPathLevelWidth> &Widths() const;
    void MenuClick(int AIndex, const QString &Caption);

    QString FText;
    TKVPathKind FKind = TKVPathKind::pkLocal;
    QStringList FLevels;
    mutable std::vector<TKVPathLevelWidth> FWidths;
    mutable int FFitWidth = -1;
    int FHotIndex = -1;
    int FHotDivider = -1;
    int FPressedIndex = -1;
    int FDropDownIndex = -1;
    bool FMenuOpen = false;
    QMenu *FMenu;

    QColor FColor;
    QColor FFontColor;
    QColor FDividerColor = Qt::black;
    QColor FHighlightColor = Qt::red;
    QColor FLastFolderColor = Qt::black;
    QColor FFocusBackColor = Qt::white;
    TTextLayout FLayout = tlTop;
    bool FTransparent = false;
    bool FAntiAlias = true;
    bool FShowHeaderText = false;
    bool FShowHeaderImage = false;
    QString FHeaderText;
    QImage FHeaderImage;
    bool FAutoSize = true;
    QImage FBuffer;
};
