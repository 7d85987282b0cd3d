/*
 * Holds transfer items as owned pointers in a vector and reports changes through Changed, which
 * calls OnChange only while BeginUpdate calls have been matched by EndUpdate. Adding never
 * notifies; Delete, Clear and an EndUpdate that brings the count to zero do.
 */
#include "remote/KVFTPQueue.h"

#include <stdexcept>

TKVFTPQueue::~TKVFTPQueue()
{
    // Clear also calls Changed, so a set OnChange still runs while the queue is being destroyed.
    Clear();
}

TKVFTPQueueItem *TKVFTPQueue::Add(const QString &LocalPath, const QString &RemotePath, bool Upload,
                                  bool Folder)
{
    auto item = std::make_unique<TKVFTPQueueItem>();
    item->LocalPath = LocalPath;
    item->RemotePath = RemotePath;
    item->Upload = Upload;
    item->Folder = Folder;
    return Add(std::move(item));
}

TKVFTPQueueItem *TKVFTPQueue::Add(std::unique_ptr<TKVFTPQueueItem> Item)
{
    FItems.push_back(std::move(Item));
    return FItems.back().get();
}

TKVFTPQueueItem *TKVFTPQueue::Insert(int Index, const QString &LocalPath, const QString &RemotePath,
                                     bool Upload, bool Folder)
{
    // An index equal to the count appends at the end; only one past it throws.
    if (Index < 0 || Index > GetCount()) throw std::out_of_range("TKVFTPQueue: index out of range");
    auto item = std::make_unique<TKVFTPQueueItem>();
    item->LocalPath = LocalPath;
    item->RemotePath = RemotePath;
    item->Upload = Upload;
    item->Folder = Folder;
    return FItems.insert(FItems.begin() + Index, std::move(item))->get();
}

void TKVFTPQueue::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= GetCount()) throw std::out_of_range("TKVFTPQueue: index out of range");
}

void TKVFTPQueue::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
    Changed();
}

void TKVFTPQueue::Clear()
{
    FItems.clear();
    Changed();
}

TKVFTPQueueItem *TKVFTPQueue::GetItem(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].get();
}

void TKVFTPQueue::EndUpdate()
{
    // An unmatched EndUpdate cannot drive the count below zero, and it still fires Changed because
    // the count is then zero.
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0) Changed();
}

void TKVFTPQueue::Changed()
{
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}
