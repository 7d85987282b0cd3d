/*
 * Copies the 20 favourite slots into rows on Load, edits them in place with checks, and writes the
 * usable ones back on Save.
 */
#include "main/KVFavoriteRows.h"

#include "settings/KVFolderFavorites.h"
#include "settings/KVSettingsFile.h"

#include <QDir>
#include <QFileInfo>

namespace Korvabine {

void TKVFavoriteRows::Load(const TKVFolderFavorites &Favorites)
{
    for (int i = 0; i < Count; ++i) {
        const TKVFavoriteItem &item = Favorites.GetItems(i);
        // Slots that IsEmpty reports become empty rows; the others copy name and path.
        FRows[size_t(i)] = Favorites.IsEmpty(i) ? TKVFavoriteRow{} : TKVFavoriteRow{item.Name, item.Path};
    }
}

void TKVFavoriteRows::Save(TKVFolderFavorites &Favorites) const
{
    // Clearing first makes deleted and emptied rows disappear from the favourites.
    Favorites.Clear();
    for (int i = 0; i < Count; ++i) {
        const TKVFavoriteRow &row = FRows[size_t(i)];
        // A row with only one of name and path is dropped.
        if (!row.Name.isEmpty() && !row.Path.isEmpty()) Favorites.Add(i, row.Name, row.Path);
    }
}

bool TKVFavoriteRows::Rename(int Index, const QString &Name)
{
    if (!Valid(Index) || !KVIsFieldSafe(Name)) return false;
    FRows[size_t(Index)].Name = Name;
    return true;
}

bool TKVFavoriteRows::SetPath(int Index, const QString &Folder)
{
    // Only the path's line breaks are checked here; the name is checked with KVIsFieldSafe.
    if (!Valid(Index) || Folder.isEmpty() || KVHasLineBreak(Folder)) return false;
    TKVFavoriteRow &row = FRows[size_t(Index)];
    QString name = row.Name;
    if (name.isEmpty()) {
        // The root has no last part: it is named by its path.
        const QString last = QFileInfo(QDir::cleanPath(Folder)).fileName();
        name = last.isEmpty() ? Folder : last;
        if (!KVIsFieldSafe(name)) return false;
    }
    // An existing name is kept, and the path is stored as given, not cleaned.
    row = {name, Folder};
    return true;
}

void TKVFavoriteRows::Delete(int Index)
{
    if (Valid(Index)) FRows[size_t(Index)] = {};
}

bool TKVFavoriteRows::Up(int Index)
{
    // Row 0 cannot move up.
    if (!Valid(Index) || Index < 1) return false;
    std::swap(FRows[size_t(Index)], FRows[size_t(Index - 1)]);
    return true;
}

bool TKVFavoriteRows::Down(int Index)
{
    // Count - 2 is 18, so row 19 cannot move down.
    if (!Valid(Index) || Index > Count - 2) return false;
    std::swap(FRows[size_t(Index)], FRows[size_t(Index + 1)]);
    return true;
}

bool TKVFavoriteRows::PathMissing(int Index) const
{
    if (!Valid(Index)) return false;
    const QString &path = FRows[size_t(Index)].Path;
    // An empty row is never reported as missing.
    return !path.isEmpty() && !QFileInfo::exists(path);
}

} // namespace Korvabine
