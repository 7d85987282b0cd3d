#pragma once
// The bounded back-and-forward list of folders behind a pane's Back and Forward commands.

#include <QString>
#include <functional>
#include <vector>

class TKVStringHistory
{
public:
    explicit TKVStringHistory(int Capacity);

    // Adds a folder the pane arrived at; a repeat of the newest entry changes nothing.
    void Add(const QString &Text);
    // The entry before / after the current one, which becomes current; empty at either end.
    QString Back();
    QString Forward();
    bool GetIsBack() const { return FCurrent > 0; }
    bool GetIsForward() const { return FCurrent < FLast; }
    // Empty outside 0..Last.
    QString GetItems(int Index) const;
    // Cuts every entry after Index; does nothing unless Index is below Last.
    void SetLast(int Index);

    int MaxCount() const { return FMaxCount; }
    int Last() const { return FLast; }
    int Current() const { return FCurrent; }

    std::function<void(TKVStringHistory *Sender)> OnChange;

private:
    void DoChange();

    int FMaxCount;
    std::vector<QString> FItems;
    int FLast = -1;
    int FCurrent = -1;
};
