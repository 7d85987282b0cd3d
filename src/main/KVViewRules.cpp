#include "main/KVViewRules.h"

#include "controls/KVTabSet.h"
#include "panes/sources/SourceKinds.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <utility>

namespace Korvabine {

QList<int> KVVertBarTops(const QList<TKVBarSlot> &Slots, const QList<int> &YieldOrder, int Bottom)
{
    QList<bool> shown(Slots.size(), true);
    for (qsizetype yielded = 0;; ++yielded) {
        // The gap above each shown slot, as in the roomy bar and at its least.
        int heights = 0;
        int roomy = 0;
        int least = 0;
        int prevBottom = 0;
        int prevGroup = -1;
        QList<int> gaps(Slots.size(), 0);
        QList<int> minGaps(Slots.size(), 0);
        for (qsizetype i = 0; i < Slots.size(); ++i) {
            if (!shown[i]) continue;
            const TKVBarSlot &slot = Slots[i];
            minGaps[i] = prevGroup < 0 ? 2 : slot.Group == prevGroup ? 2 : 4;
            gaps[i] = qMax(minGaps[i], slot.Top - prevBottom);
            heights += slot.Height;
            roomy += gaps[i];
            least += minGaps[i];
            prevBottom = slot.Top + slot.Height;
            prevGroup = slot.Group;
        }
        const int room = Bottom - heights;
        if (room >= least || yielded >= YieldOrder.size()) {
            QList<int> tops(Slots.size(), -1);
            if (room < least) return tops; // not even one button
            // Share what is left above the least gaps in proportion to the roomy gaps.
            const qint64 slack = roomy - least;
            const qint64 spare = qMin<qint64>(room - least, slack);
            qint64 slackSoFar = 0;
            int y = 0;
            for (qsizetype i = 0; i < Slots.size(); ++i) {
                if (!shown[i]) continue;
                const int extra = gaps[i] - minGaps[i];
                const qint64 before = slack > 0 ? spare * slackSoFar / slack : 0;
                slackSoFar += extra;
                const qint64 after = slack > 0 ? spare * slackSoFar / slack : 0;
                y += minGaps[i] + int(after - before);
                tops[i] = y;
                y += Slots[i].Height;
            }
            return tops;
        }
        const int group = YieldOrder[yielded];
        for (qsizetype i = 0; i < Slots.size(); ++i)
            if (Slots[i].Group == group) shown[i] = false;
    }
}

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
    return QDir::cleanPath(KVJoinPath(Folder, FocusedName));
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
