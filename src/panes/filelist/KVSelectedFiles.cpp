/*
 * Implements two lists: a plain indexed list of text lines, each with an optional entry pointer,
 * and a selection kept by name. The selection hashes each name to its first live line and its
 * number of live lines. Delete only marks a line dead and adjusts the count and total size.
 * Compact squeezes dead lines out later, when an index or position is asked for, and rewrites each
 * name's first position. Both lists throw std::out_of_range through ThrowIndex for a bad index.
 */
#include "panes/filelist/KVSelectedFiles.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Kvfilelistview {

namespace {
[[noreturn]] void ThrowIndex(int Index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TKVItemStringList

void TKVItemStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count()) ThrowIndex(Index);
}

int TKVItemStringList::Add(const QString &Text, TKVFileItem *Item)
{
    FLines.push_back({Text, Item});
    return Count() - 1;
}

void TKVItemStringList::Insert(int Index, const QString &Text, TKVFileItem *Item)
{
    // Index equal to Count() is accepted and appends at the end; only indices beyond it throw.
    if (Index < 0 || Index > Count()) ThrowIndex(Index);
    FLines.insert(FLines.begin() + Index, TLine{Text, Item});
}

void TKVItemStringList::Delete(int Index)
{
    CheckIndex(Index);
    FLines.erase(FLines.begin() + Index);
}

const QString &TKVItemStringList::Strings(int Index) const
{
    CheckIndex(Index);
    return FLines[size_t(Index)].Text;
}

TKVFileItem *TKVItemStringList::Objects(int Index) const
{
    CheckIndex(Index);
    return FLines[size_t(Index)].Item;
}

void TKVItemStringList::SetObject(int Index, TKVFileItem *Item)
{
    CheckIndex(Index);
    FLines[size_t(Index)].Item = Item;
}

int TKVItemStringList::IndexOf(QStringView Text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FLines[size_t(i)].Text == Text) return i;
    }
    return -1;
}

QStringList TKVItemStringList::Texts() const
{
    QStringList out;
    out.reserve(Count());
    for (const TLine &line : FLines)
        out << line.Text;
    return out;
}

// ---------------------------------------------------------------------------------------------
// TKVSelectedFiles

TKVSelectedFiles::TKVSelectedFiles(TKVCustomFileListView *OwnerControl) : FOwnerControl(OwnerControl) {}

void TKVSelectedFiles::Add(const QString &Name, TKVFileItem *Item)
{
    const int pos = int(FLines.size());
    const quint64 size = Item ? Item->Size : 0;
    FLines.push_back({Name, Item, size, true});
    // operator[] creates an empty slot for an unseen name, so Count 0 means first sighting. A
    // repeated name keeps First at its earlier line.
    TNameSlot &slot = FByName[Name];
    if (slot.Count == 0) slot.First = pos;
    ++slot.Count;
    ++FLiveCount;
    FTotalSize += size;
}

void TKVSelectedFiles::Delete(QStringView Name)
{
    const auto it = FByName.find(Name.toString());
    if (it == FByName.end()) return;
    TNameSlot &slot = it.value();
    TLine &line = FLines[size_t(slot.First)];
    line.Live = false;
    // The line's own share comes off; the entry itself may be gone by now and is not read.
    FTotalSize -= std::min(line.Size, FTotalSize);
    --FLiveCount;
    if (--slot.Count == 0) {
        FByName.erase(it);
        return;
    }
    for (size_t i = size_t(slot.First) + 1; i < FLines.size(); ++i) {
        if (FLines[i].Live && FLines[i].Name == line.Name) {
            slot.First = int(i);
            break;
        }
    }
}

void TKVSelectedFiles::Clear()
{
    FLines.clear();
    FByName.clear();
    FLiveCount = 0;
    FTotalSize = 0;
}

void TKVSelectedFiles::Compact() const
{
    if (int(FLines.size()) == FLiveCount) return;
    // newPos maps each old position to its compacted one; live, dead, live gives 0, -1, 1. First
    // always points at a live line, so no -1 reaches FByName.
    std::vector<int> newPos(FLines.size(), -1);
    int next = 0;
    for (size_t i = 0; i < FLines.size(); ++i) {
        if (FLines[i].Live) newPos[i] = next++;
    }
    FLines.erase(std::remove_if(FLines.begin(), FLines.end(), [](const TLine &l) { return !l.Live; }),
                 FLines.end());
    for (auto it = FByName.begin(); it != FByName.end(); ++it)
        it.value().First = newPos[size_t(it.value().First)];
}

void TKVSelectedFiles::CheckIndex(int Index) const
{
    // Checked against the live count before compacting, since after Compact the live lines sit
    // exactly at 0 .. FLiveCount-1.
    if (Index < 0 || Index >= FLiveCount) ThrowIndex(Index);
}

int TKVSelectedFiles::IndexOf(QStringView Name) const
{
    // Compact must run first so First is a position in the gap-free list, not in the one with dead
    // lines.
    Compact();
    const auto it = FByName.constFind(Name.toString());
    return it == FByName.cend() ? -1 : it.value().First;
}

const QString &TKVSelectedFiles::GetNames(int Index) const
{
    CheckIndex(Index);
    Compact();
    return FLines[size_t(Index)].Name;
}

TKVFileItem *TKVSelectedFiles::GetItems(int Index) const
{
    CheckIndex(Index);
    Compact();
    return FLines[size_t(Index)].Item;
}

} // namespace Kvfilelistview
