#pragma once
// The favourites organiser's rows without a window: one row per favourite slot, edited in place and
// written back to the favourites only on Save. A row keeps its slot (and so its key) whatever is
// moved into it.

#include <QString>
#include <array>

class TKVFolderFavorites;

namespace Korvabine {

struct TKVFavoriteRow
{
    QString Name;
    QString Path;
    bool operator==(const TKVFavoriteRow &) const = default;
};

class TKVFavoriteRows
{
public:
    static constexpr int Count = 20;

    // Every slot in use gives its row a name and a path; the others are empty.
    void Load(const TKVFolderFavorites &Favorites);
    // Empties every slot, then stores each row that has both a name and a path in its own slot.
    void Save(TKVFolderFavorites &Favorites) const;

    const TKVFavoriteRow &Row(int Index) const { return FRows[size_t(Index)]; }
    // False (nothing changes) for a row outside the list or a name that cannot stand in the
    // favourites file (a tab or a line break).
    bool Rename(int Index, const QString &Name);
    // Points the row at Folder; a row without a name takes the folder's last part as its name.
    // False (nothing changes) for an empty folder, a row outside the list, or a folder whose path
    // (or the name taken from it) cannot stand in the file.
    bool SetPath(int Index, const QString &Folder);
    void Delete(int Index);
    // Exchange a row's name and path with its neighbour's; false at the ends or outside the list.
    bool Up(int Index);
    bool Down(int Index);

    // The path is drawn grey when the row points at a file or folder that is no longer there.
    bool PathMissing(int Index) const;

private:
    static bool Valid(int Index) { return Index >= 0 && Index < Count; }
    std::array<TKVFavoriteRow, Count> FRows;
};

} // namespace Korvabine
