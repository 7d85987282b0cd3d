#pragma once
// A selection held by name (with the entries it was made from) and the list of names a command
// works on. Neither owns the entries: after their list is refilled only the names are valid.

#include "panes/filelist/KVFileList.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace Kvfilelistview {

// Lines of text, each optionally carrying the entry it stands for.
class TKVItemStringList
{
public:
    int Add(const QString &Text, TKVFileItem *Item = nullptr);
    void Insert(int Index, const QString &Text, TKVFileItem *Item = nullptr);
    void Delete(int Index);
    void Clear() { FLines.clear(); }
    int Count() const { return int(FLines.size()); }
    bool IsEmpty() const { return FLines.empty(); }
    // Throw std::out_of_range for an index outside the list.
    const QString &Strings(int Index) const;
    TKVFileItem *Objects(int Index) const;
    void SetObject(int Index, TKVFileItem *Item);
    // First line equal to Text, letter case included; -1 when none.
    int IndexOf(QStringView Text) const;
    QStringList Texts() const;

private:
    struct TLine
    {
        QString Text;
        TKVFileItem *Item = nullptr;
    };
    void CheckIndex(int Index) const;
    std::vector<TLine> FLines;
};

class TKVSelectedFiles
{
public:
    explicit TKVSelectedFiles(TKVCustomFileListView *OwnerControl = nullptr);
    TKVSelectedFiles(const TKVSelectedFiles &) = delete;
    TKVSelectedFiles &operator=(const TKVSelectedFiles &) = delete;

    // With an entry its size joins TotalSize; the same name may be added twice.
    void Add(const QString &Name, TKVFileItem *Item = nullptr);
    // Removes the first line whose name is exactly Name ("a.txt" never removes "A.txt").
    void Delete(QStringView Name);
    void Clear();
    int IndexOf(QStringView Name) const;

    int GetCount() const { return FLiveCount; }
    // Throw std::out_of_range for an index outside 0 .. GetCount()-1.
    const QString &GetNames(int Index) const;
    TKVFileItem *GetItems(int Index) const;
    // Sum of the sizes the entries had when they were added.
    quint64 TotalSize() const { return FTotalSize; }

    // Only silences the list control's selection event.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate()
    {
        if (FUpdateCount > 0) --FUpdateCount;
    }
    bool GetIsUpdating() const { return FUpdateCount > 0; }

    TKVCustomFileListView *OwnerControl() const { return FOwnerControl; }

private:
    struct TLine
    {
        QString Name;
        TKVFileItem *Item = nullptr;
        quint64 Size = 0; // what this line added to the total
        bool Live = true;
    };
    struct TNameSlot
    {
        int First = -1; // first live line of the name
        int Count = 0;  // live lines of the name
    };
    void Compact() const;
    void CheckIndex(int Index) const;

    // Removed lines stay behind as gaps until an index is asked for, so deselecting many
    // entries one by one stays linear.
    mutable std::vector<TLine> FLines;
    mutable QHash<QString, TNameSlot> FByName;
    int FLiveCount = 0;
    quint64 FTotalSize = 0;
    int FUpdateCount = 0;
    TKVCustomFileListView *FOwnerControl = nullptr;
};

class TKVWorkingFileList
{
public:
    TKVItemStringList Files; // names or full paths, in list order
    QStringList NewNames;    // aligned with Files line by line (new names of a rename)
};

} // namespace Kvfilelistview
