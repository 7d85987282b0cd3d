#pragma once
// The transfers a run works through: the user's queue and the engine's work list are both one of
// these. The queue owns its items; GetItem hands out the queue's own item, changed in place.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TKVFTPQueueItem
{
public:
    QString LocalPath;
    QString RemotePath;
    int Done = 0; // 1 once finished or skipped
    bool Upload = false;
    bool Folder = false;
    qint64 Size = 0;
    QString ErrorText; // why the last run left the item not done; empty otherwise
};

class TKVFTPQueue
{
public:
    TKVFTPQueue() = default;
    ~TKVFTPQueue();
    TKVFTPQueue(const TKVFTPQueue &) = delete;
    TKVFTPQueue &operator=(const TKVFTPQueue &) = delete;

    std::function<void(TKVFTPQueue *Sender)> OnChange;

    // Neither Add nor Insert fires OnChange; bracket them with BeginUpdate and EndUpdate for one.
    TKVFTPQueueItem *Add(const QString &LocalPath, const QString &RemotePath, bool Upload, bool Folder);
    TKVFTPQueueItem *Add(std::unique_ptr<TKVFTPQueueItem> Item);
    // Raises std::out_of_range beyond the end.
    TKVFTPQueueItem *Insert(int Index, const QString &LocalPath, const QString &RemotePath, bool Upload,
                            bool Folder);
    // Raises std::out_of_range for an index outside the list.
    void Delete(int Index);
    void Clear();
    int GetCount() const { return int(FItems.size()); }
    TKVFTPQueueItem *GetItem(int Index) const;

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void Changed();
    int UpdateCount() const { return FUpdateCount; }

private:
    void CheckIndex(int Index) const;

    std::vector<std::unique_ptr<TKVFTPQueueItem>> FItems;
    int FUpdateCount = 0;
};
