#pragma once
// The twenty favourite folders and their file "favorits.save". The slot number is a favourite's
// identity (menus, keys and the organiser address favourites by slot), so slots never close up.

#include <QString>
#include <array>

class TKVFavoriteItem
{
public:
    int Index = 0;
    QString Name;
    QString Path;
};

class TKVFolderFavorites
{
public:
    static constexpr int SlotCount = 20;

    TKVFolderFavorites();

    int GetCount() const { return SlotCount; }
    // Throws std::out_of_range ("Index out of bounds(N)") outside 0 to 19.
    TKVFavoriteItem &GetItems(int Index);
    const TKVFavoriteItem &GetItems(int Index) const;
    // A slot is in use only when both its name and its path are set.
    bool IsEmpty(int Index) const;
    int GetAvailableCount() const;
    // Index -1 takes the lowest empty slot (nothing happens when all are in use); 0 to 19 overwrites.
    // A name is kept to its first 255 characters, here and at every load.
    void Add(int Index, const QString &Name, const QString &Path);
    void Clear();

    // Replaces every slot by the file's contents; a file of the older "=" form is rewritten at once.
    // False, with the reason in Error, when the file could not be read or rewritten.
    bool LoadFromFile(const QString &FileName, QString *Error = nullptr);
    // A slot whose name holds a tab or line break, or whose path holds a line break, cannot be stored
    // in a line of the file and is left out (it stays in memory).
    bool SaveToFile(const QString &FileName, QString *Error = nullptr) const;

private:
    std::array<TKVFavoriteItem, SlotCount> FItems;
};

// The key of favourite slot 0 to 19, written as every key text is: "Shift+F1" to "Shift+F10", then
// "Ctrl+Shift+F1" to "Ctrl+Shift+F10"; empty outside.
QString KVFavoriteKeyText(int Slot);
