/*
 * Every selection command starts from KVCurrentSelection, a copy of each entry's Selected flag
 * indexed by list position, and returns a changed copy without touching the list, so the caller
 * applies it. The unnamed-namespace helpers sort entries into files and folders, where ".." never
 * counts as a folder. NavToggleGroup gives the same-extension and same-name commands their
 * select-all-or-clear-all behaviour. KVFindEntry and KVFavoriteMenuItems only read the list or the
 * favourites and pick an index or build menu items.
 */
#include "main/KVNavRules.h"

#include "panes/filelist/KVFileList.h"
#include "panes/sources/NameMask.h"
#include "settings/KVFolderFavorites.h"

using Kvfilelistview::TKVFileItem;
using Kvfilelistview::TKVFileList;

namespace Korvabine {

namespace {
// Only fitFile counts, so entries of other item types are neither files nor folders to these
// rules.
bool NavIsFile(const TKVFileItem &Item)
{
    return Item.ItemType == Kvfilelistview::fitFile;
}

// A folder the selection commands may touch: never "..".
bool NavIsFolder(const TKVFileItem &Item)
{
    return Item.ItemType == Kvfilelistview::fitFolder && !Item.FileNameIs(u"..");
}

// Every entry is checked, ".." and other item types included, so any one of them being selected
// counts.
bool NavAnySelected(const TKVFileList &List)
{
    for (const auto &item : List)
        if (item->Selected()) return true;
    return false;
}

// What the list's own SelectAll leaves: it only adds.
void NavAddAll(const TKVFileList &List, TKVSelection &Selection, bool WithFolders)
{
    // Indexing by position keeps each flag matched to its entry. Flags are only ever set here,
    // never cleared.
    for (int i = 0; i < List.Count(); ++i) {
        const TKVFileItem &item = *List.GetItems(i);
        if (NavIsFile(item) || (WithFolders && NavIsFolder(item))) Selection[size_t(i)] = true;
    }
}

// All entries that pass Member go selected, unless all already were: then all go deselected.
template <typename F> TKVSelection NavToggleGroup(const TKVFileList &List, F Member)
{
    // Starting from the current state leaves every entry outside the group as it was.
    TKVSelection selection = KVCurrentSelection(List);
    bool allSelected = true;
    for (const auto &item : List)
        if (Member(*item) && !item->Selected()) allSelected = false;
    for (int i = 0; i < List.Count(); ++i)
        if (Member(*List.GetItems(i))) selection[size_t(i)] = !allSelected;
    return selection;
}
} // namespace

TKVSelection KVCurrentSelection(const TKVFileList &List)
{
    // The vector has exactly Count flags, so indexing by any i below Count stays in range.
    TKVSelection selection(size_t(List.Count()), false);
    for (int i = 0; i < List.Count(); ++i)
        selection[size_t(i)] = List.GetItems(i)->Selected();
    return selection;
}

TKVSelection KVSelectAllMenuStep(const TKVFileList &List, bool WithFolders)
{
    TKVSelection selection = KVCurrentSelection(List);
    if (!NavAnySelected(List)) {
        // If the list has no files, folders are added even without WithFolders. Example: a list
        // holding only folders selects them all on the first step.
        NavAddAll(List, selection, WithFolders || List.CountOfType(Kvfilelistview::fitFile) == 0);
        return selection;
    }
    bool noFolderSelected = true, allFilesSelected = true;
    int folders = 0;
    for (const auto &item : List) {
        if (NavIsFolder(*item)) {
            ++folders;
            if (item->Selected()) noFolderSelected = false;
        } else if (NavIsFile(*item) && !item->Selected()) {
            allFilesSelected = false;
        }
    }
    // With no folders there is nothing for the add-folders step to add, so the step clears
    // instead. Example: three files, all selected, no folder: everything is deselected.
    if (folders == 0) noFolderSelected = false;
    if (noFolderSelected && allFilesSelected) {
        for (int i = 0; i < List.Count(); ++i)
            if (NavIsFolder(*List.GetItems(i))) selection[size_t(i)] = true;
    } else {
        // This clears every flag, ".." and other item types included.
        selection.assign(selection.size(), false);
    }
    return selection;
}

TKVSelection KVSelectAllButtonStep(const TKVFileList &List, bool WithFolders)
{
    TKVSelection selection = KVCurrentSelection(List);
    if (!NavAnySelected(List)) {
        NavAddAll(List, selection, WithFolders);
        return selection;
    }
    // Both flags stay true when the list has no folders or no files.
    bool allFoldersSelected = true, allFilesSelected = true;
    for (const auto &item : List) {
        if (NavIsFolder(*item) && !item->Selected()) allFoldersSelected = false;
        if (NavIsFile(*item) && !item->Selected()) allFilesSelected = false;
    }
    if (allFoldersSelected && allFilesSelected) {
        // Everything is already selected, so the selection is cleared and only the files are set
        // again.
        selection.assign(selection.size(), false);
        NavAddAll(List, selection, false);
    } else {
        // If every file is already selected, the folders are added to them. Otherwise only the
        // files are added and any selected folders stay. Example: one of two files selected, no
        // folder: the second file is added.
        NavAddAll(List, selection, allFilesSelected);
    }
    return selection;
}

TKVSelection KVInvertedSelection(const TKVFileList &List, bool WithFolders)
{
    TKVSelection selection = KVCurrentSelection(List);
    for (int i = 0; i < List.Count(); ++i) {
        const TKVFileItem &item = *List.GetItems(i);
        // ".." and entries of other item types keep their state.
        if (NavIsFile(item) || (WithFolders && NavIsFolder(item))) selection[size_t(i)] = !item.Selected();
    }
    return selection;
}

TKVSelection KVSameExtSelection(const TKVFileList &List, int Focused)
{
    // An out-of-range focus changes nothing.
    if (Focused < 0 || Focused >= List.Count()) return KVCurrentSelection(List);
    const TKVFileItem &focused = *List.GetItems(Focused);
    if (NavIsFile(focused)) {
        const QString ext = focused.Ext();
        return NavToggleGroup(List, [&](const TKVFileItem &Item) {
            return NavIsFile(Item) && Item.ExtView().compare(ext, Qt::CaseInsensitive) == 0;
        });
    }
    // This tests ItemType itself, so a focused ".." still toggles every real folder.
    if (focused.ItemType == Kvfilelistview::fitFolder) return NavToggleGroup(List, NavIsFolder);
    return KVCurrentSelection(List);
}

TKVSelection KVSameNameSelection(const TKVFileList &List, int Focused)
{
    if (Focused < 0 || Focused >= List.Count() || !NavIsFile(*List.GetItems(Focused)))
        return KVCurrentSelection(List);
    const QString name = List.GetItems(Focused)->Name();
    return NavToggleGroup(
        List, [&](const TKVFileItem &Item) { return NavIsFile(Item) && Item.NameView() == name; });
}

TKVSelection KVPatternSelection(const TKVFileList &List, const QString &Masks, bool Select)
{
    TKVSelection selection = KVCurrentSelection(List);
    // The masks are parsed once, outside the loop.
    const TKVMaskList masks(Masks);
    for (int i = 0; i < List.Count(); ++i) {
        const TKVFileItem &item = *List.GetItems(i);
        // Entries that do not match keep their state.
        if (NavIsFile(item) && masks.Matches(item.GetFileName())) selection[size_t(i)] = Select;
    }
    return selection;
}

int KVFindEntry(const TKVFileList &List, int Focused, const QString &Text, bool Prefix)
{
    const int count = List.Count();
    // An empty list is caught here too, since any Focused is then at least count.
    if (Text.isEmpty() || Focused < 0 || Focused >= count) return -1;
    for (int step = 1; step <= count; ++step) {
        // Example: count 5, Focused 3 visits 4, 0, 1, 2, then 3 last.
        const int i = (Focused + step) % count;
        const QString name = List.GetItems(i)->GetFileName();
        const bool match =
            Prefix ? name.startsWith(Text, Qt::CaseInsensitive) : name.contains(Text, Qt::CaseInsensitive);
        if (match) return i;
    }
    return -1;
}

std::vector<TKVFavoriteMenuItem> KVFavoriteMenuItems(const TKVFolderFavorites &Favorites)
{
    std::vector<TKVFavoriteMenuItem> items;
    for (int slot = 0; slot < Favorites.GetCount(); ++slot) {
        // Empty slots are skipped, but each item keeps its own slot number, so gaps remain visible
        // to the caller.
        if (Favorites.IsEmpty(slot)) continue;
        QString caption = Favorites.GetItems(slot).Name;
        // Qt menus read a single "&" as an accelerator mark.
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        items.push_back({slot, caption, KVFavoriteKeyText(slot)});
    }
    return items;
}

bool KVIsOneLineText(const QString &Text)
{
    for (QChar c : Text)
        if (c == u'\n' || c == u'\r' || c == u'\t') return false;
    return true;
}

} // namespace Korvabine
