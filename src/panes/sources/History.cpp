/*
 * Keeps a fixed-size array of folder paths, with FLast marking the newest filled slot and FCurrent
 * the one the pane stands at; both are -1 while the history is empty. Add appends at the end, or
 * after Back overwrites the slot after the current one and cuts the rest through SetLast. Every
 * change calls OnChange.
 */
#include "panes/sources/History.h"

#include <algorithm>

// A Capacity below 1 is raised to 1, so the array always has a slot.
TKVStringHistory::TKVStringHistory(int Capacity) : FMaxCount(std::max(Capacity, 1)), FItems(size_t(FMaxCount))
{}

void TKVStringHistory::Add(const QString &Text)
{
    // Local paths are case-sensitive: "/data/Photos" and "/data/photos" are two folders.
    if (FLast >= 0 && Text == FItems[size_t(FLast)]) return;
    if (FCurrent == FLast) {
        if (FLast < FMaxCount - 1) {
            ++FLast;
        } else {
            // Full: for capacity 3 holding A,B,C the shift gives B,C,C, then slot 2 takes D,
            // giving B,C,D, and FLast stays 2.
            std::move(FItems.begin() + 1, FItems.end(), FItems.begin());
        }
        FItems[size_t(FLast)] = Text;
        FCurrent = FLast;
    } else {
        ++FCurrent;
        SetLast(FCurrent);
        FItems[size_t(FCurrent)] = Text;
    }
    DoChange();
}

QString TKVStringHistory::Back()
{
    if (FCurrent <= 0) return QString();
    --FCurrent;
    DoChange();
    return FItems[size_t(FCurrent)];
}

QString TKVStringHistory::Forward()
{
    if (FCurrent >= FLast) return QString();
    ++FCurrent;
    DoChange();
    return FItems[size_t(FCurrent)];
}

QString TKVStringHistory::GetItems(int Index) const
{
    if (Index < 0 || Index > FLast) return QString();
    return FItems[size_t(Index)];
}

void TKVStringHistory::SetLast(int Index)
{
    // A negative Index is raised to 0, so the first entry always survives.
    if (FLast < 0 || Index >= FLast) return;
    Index = std::max(Index, 0);
    for (int i = Index + 1; i < FMaxCount; ++i)
        FItems[size_t(i)].clear();
    FLast = Index;
    // Keeps the current entry inside the history.
    FCurrent = std::min(FCurrent, FLast);
}

void TKVStringHistory::DoChange()
{
    // The local copy keeps the handler alive even if it reassigns OnChange.
    if (auto call = OnChange) call(this);
}
