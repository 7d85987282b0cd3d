#include "main/KVViewRules.h"

#include "controls/KVTabSet.h"
#include "panes/sources/SourceKinds.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <utility>

namespace Korvabine {

QRect KVFirstWindowBounds(const QRect &Available, const QSize &Minimum)
{
    const QSize size = QSize(Available.width() * 2 / 3, Available.height() * 2 / 3).expandedTo(Minimum);
    QRect bounds(QPoint(0, 0), size);
    bounds.moveCenter(Available.center());
    return bounds;
}

int KVWorkAreaWidth(int ClientWidth, bool SplitterVisible, int SplitterWidth, bool BarVisible, int BarWidth)
{
    int width = ClientWidth;
    if (SplitterVisible) width -= SplitterWidth;
    if (BarVisible) width -= BarWidth;
    // Callers divide by it.
    return width > 0 ? width : 1;
}

int KVRightPaneWidth(int WorkArea, int RightShare)
{
    // Single precision on purpose: its rounding decides the pixel that truncation keeps (53 % of
    // 100 pixels is 52 here), and layouts saved before expect the same widths.
    const float share = float(RightShare) / 100.0f;
    const float width = float(WorkArea) * share;
    return width > 0.0f ? int(width) : 0;
}

TKVWidthShare KVShareFromLeftWidth(int LeftWidth, int WorkArea)
{
    if (WorkArea <= 0) return {};
    // nearbyint rounds half to even in the default rounding mode.
    const int left = int(std::nearbyint(double(LeftWidth) * 100.0 / double(WorkArea)));
    const int bounded = qBound(0, left, 100);
    return {bounded, 100 - bounded};
}

int KVThumbDragWidth(int RightWidth, int DragX, int X, int WorkArea)
{
    int width = RightWidth + DragX - X;
    if (width < KVMinPaneWidth)
        width = KVMinPaneWidth;
    else if (WorkArea - width < KVMinPaneWidth)
        width = WorkArea - KVMinPaneWidth;
    // A work area under the minimum would otherwise ask for a negative width.
    return qMax(0, width);
}

int KVEqualWidthClient(int PaneWidth, bool SplitterVisible, int SplitterWidth, bool BarVisible, int BarWidth)
{
    return (SplitterVisible ? SplitterWidth : 0) + (BarVisible ? BarWidth : 0) + 2 * PaneWidth;
}

TKVSortClick KVSortClickAction(int Tag, int SortKey)
{
    if (Tag != 0 && Tag == SortKey) return scReverse;
    return Tag == 0 ? scSortAndRelist : scSort;
}

int KVColumnItemIndex(int ColCount)
{
    if (ColCount == 0) return 0;
    if (ColCount >= 1 && ColCount <= 6) return ColCount + 1;
    return -1;
}

TKVTabLine KVTabLineOf(const QString &Path)
{
    const QString clean = QDir::cleanPath(Path);
    const QString name = QFileInfo(clean).fileName();
    return {name.isEmpty() ? clean : name, clean};
}

QString KVNewTabPath(int ViewMode, bool ArchiveToo, const QString &Path, const QString &Home)
{
    // A remote or archive path names no local folder the tab could open.
    if (ViewMode == vmRemote || (ArchiveToo && ViewMode == vmArchive)) return Home;
    return Path;
}

QString KVOpenInNewTabPath(const QString &Folder, const QString &FocusedName)
{
    // The parent of the root is the root.
    if (FocusedName == QLatin1String("..")) return QFileInfo(QDir::cleanPath(Folder)).path();
    return QDir::cleanPath(QDir(Folder).filePath(FocusedName));
}

void KVAppendTab(TKVTabSet &Strip, const TKVTabLine &Line)
{
    Strip.AddTab(Line.Caption, Line.Path);
    Strip.SetTabIndex(Strip.Count() - 1);
    Strip.setVisible(Strip.Count() > 1);
}

void KVCloseTab(TKVTabSet *Strip, int Index)
{
    if (!Strip || Strip->isHidden()) return;
    if (Index == -1) Index = Strip->TabIndex();
    if (Index < 0 || Index >= Strip->Count()) return;
    {
        // The strip would announce the tab that moved into place; it is announced once below.
        auto onClick = std::exchange(Strip->OnClickTab, nullptr);
        Strip->DeleteTab(Index); // the line's site record goes with it
        Strip->OnClickTab = std::move(onClick);
    }
    Strip->setVisible(Strip->Count() > 1);
    if (Strip->OnClickTab && Strip->TabIndex() >= 0) Strip->OnClickTab(Strip, Strip->TabIndex());
}

void KVCloseOtherTabs(TKVTabSet *Strip, int Index)
{
    if (!Strip || Index < 0 || Index >= Strip->Count()) return;
    const TKVTab kept = Strip->Tab(Index);
    auto onClick = std::exchange(Strip->OnClickTab, nullptr);
    Strip->BeginUpdate();
    Strip->ClearTabs();
    Strip->AddTab(kept.Caption, kept.Path, kept.Object);
    Strip->EndUpdate();
    Strip->OnClickTab = std::move(onClick);
    Strip->setVisible(Strip->Count() > 1);
}

} // namespace Korvabine
