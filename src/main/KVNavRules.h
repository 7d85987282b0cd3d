#pragma once
// The decisions of the navigation and selection commands, apart from the window: which entries a
// select-all step, an inversion, a same-type or same-name toggle or a mask selection leaves
// selected, where a find moves the focus, and how the favourites menu lists its slots.

#include <QString>
#include <vector>

class TKVFolderFavorites;
namespace Kvfilelistview {
class TKVFileList;
}

namespace Korvabine {

// The selection state every entry of a list should have, by list index.
using TKVSelection = std::vector<bool>;

// The list's selection as it stands.
TKVSelection KVCurrentSelection(const Kvfilelistview::TKVFileList &List);

// One step of the menu's Select All: nothing selected selects the files (and the folders with
// WithFolders, or the folders when there is no file); files all selected and no folder selected
// adds the folders; anything else clears.
TKVSelection KVSelectAllMenuStep(const Kvfilelistview::TKVFileList &List, bool WithFolders);
// One step of the vertical bar's Select All: nothing selected selects as the menu does; with
// everything selected only the files stay; with every file selected the folders join them;
// otherwise every file is added to what is selected.
TKVSelection KVSelectAllButtonStep(const Kvfilelistview::TKVFileList &List, bool WithFolders);
// Files (and folders with WithFolders) change their state.
TKVSelection KVInvertedSelection(const Kvfilelistview::TKVFileList &List, bool WithFolders);
// Same type as the focused entry: a file's extension (without regard to case) or every folder.
// All of them are selected unless they already all were; then all are deselected.
TKVSelection KVSameExtSelection(const Kvfilelistview::TKVFileList &List, int Focused);
// Files whose name without extension equals the focused file's, letter case included (a name
// identifies a file on this system), toggled as above. Folders never take part.
TKVSelection KVSameNameSelection(const Kvfilelistview::TKVFileList &List, int Focused);
// Files whose name matches one of the ";"-separated masks get Select; folders never take part.
TKVSelection KVPatternSelection(const Kvfilelistview::TKVFileList &List, const QString &Masks, bool Select);

// The entry a find moves to: the first after Focused whose file name begins with (Prefix) or
// contains Text without regard to case, wrapping round to the start and ending at Focused
// itself. -1 without a match, a focused entry or a text.
int KVFindEntry(const Kvfilelistview::TKVFileList &List, int Focused, const QString &Text, bool Prefix);

struct TKVFavoriteMenuItem
{
    int Slot = 0;
    QString Caption; // "&" doubled so that it shows
    QString Key;
};
// The items of the favourites menu above its fixed items: the used slots in slot order.
std::vector<TKVFavoriteMenuItem> KVFavoriteMenuItems(const TKVFolderFavorites &Favorites);
// The fixed items below the favourites: a separator, "Add to Favorites", "Organize Favorites".
constexpr int KVFavoritesFixedItems = 3;

// A folder or name kept one per line in a settings file cannot carry a line break or a tab.
bool KVIsOneLineText(const QString &Text);

} // namespace Korvabine
