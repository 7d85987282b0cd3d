/*
 * Keeps the tree cache files in step with folder operations by loading the cache of a path's drive
 * into a local store, editing it and saving it back. A cache file name that is empty or names no
 * existing file makes an operation do nothing. Delete and Rename go through editListedFolders,
 * which looks every entry up in the first entry's cache and writes the file only when some edit
 * reported a change. Copy and Add load and save their own stores. Copy uses two stores when source
 * and destination lie in different cache files, and one when they share a file.
 */
#include "panes/tree/KVTreeListManager.h"

#include "panes/tree/KVTreeItems.h"
#include "shell/KVShellUtils.h"

#include <functional>

using namespace Kvfoldertreeview;

namespace {

// An empty name means GetTreeInfoFile could place no cache file, so it counts as missing.
bool cacheExists(const QString &File)
{
    return !File.isEmpty() && pruvoShell::FileExists(File);
}

// Loads the first entry's cache, hands Edit each listed folder the cache holds (never its root,
// which stands for paths it cannot place) and writes the cache back when Edit changed something.
void editListedFolders(
    const TKVTreeListManager &Manager,
    const std::function<bool(TKVTreeItems &, TKVTreeItem *, const TKVTreePathEntry &)> &Edit)
{
    if (Manager.FPaths.isEmpty()) return;
    const QString file = Manager.GetTreeFileName();
    if (!cacheExists(file)) return;
    TKVTreeItems tree;
    tree.LoadFromFile(file);
    bool changed = false;
    for (const TKVTreePathEntry &e : Manager.FPaths) {
        TKVTreeItem *item = tree.Find(e.Path);
        if (item && item != tree.Root() && Edit(tree, item, e)) changed = true;
    }
    if (changed) tree.SaveToFile(file);
}

} // namespace

QString TKVTreeListManager::GetTreeFileName(const QString &Path) const
{
    QString p = Path;
    if (p.isEmpty()) {
        // With neither a path nor an entry there is no drive to ask; the empty name then fails
        // cacheExists.
        if (FPaths.isEmpty()) return {};
        p = FPaths.first().Path;
    }
    return GetTreeInfoFile(p, FTreeDataFolder, FTreeFileInRoot);
}

void TKVTreeListManager::Delete()
{
    editListedFolders(*this, [](TKVTreeItems &Tree, TKVTreeItem *Item, const TKVTreePathEntry &) {
        Tree.Delete(Item);
        return true;
    });
}

void TKVTreeListManager::Copy(const QString &Destination, bool Move)
{
    if (FPaths.isEmpty()) return;
    const QString sourceFile = GetTreeFileName();
    const QString destFile = GetTreeFileName(Destination);
    if (!cacheExists(sourceFile) || !cacheExists(destFile)) return;
    // The store's root stands for paths Find cannot place, so a hit on it is not a listed folder.
    auto isFolderEntry = [](TKVTreeItems &Tree, const QString &Path) {
        TKVTreeItem *i = Tree.Find(Path);
        return i == Tree.Root() ? nullptr : i;
    };
    // Sharing one file, two stores would each save, and the later save would drop the other's
    // edits.
    if (sourceFile != destFile) {
        TKVTreeItems source;
        TKVTreeItems dest;
        source.LoadFromFile(sourceFile);
        dest.LoadFromFile(destFile);
        TKVTreeItem *target = dest.Find(Destination);
        if (!target) return;
        for (const TKVTreePathEntry &e : FPaths) {
            TKVTreeItem *item = isFolderEntry(source, e.Path);
            if (!item) continue;
            dest.AttachSubTree(target, item, e.NewName);
            // AttachSubTree made a copy, so the source item can go.
            if (Move) source.Delete(item);
        }
        // A plain copy changes only the destination file.
        if (Move) source.SaveToFile(sourceFile);
        dest.SaveToFile(destFile);
        return;
    }
    TKVTreeItems tree;
    tree.LoadFromFile(sourceFile);
    TKVTreeItem *target = tree.Find(Destination);
    if (!target) return;
    for (const TKVTreePathEntry &e : FPaths) {
        TKVTreeItem *item = isFolderEntry(tree, e.Path);
        if (!item) continue;
        tree.AttachSubTree(target, item, e.NewName);
        // Attaching refuses a folder into itself; the source then stays.
        if (Move && item != target && !target->HasAsParent(item)) tree.Delete(item);
    }
    tree.SaveToFile(sourceFile);
}

void TKVTreeListManager::Rename()
{
    editListedFolders(*this, [](TKVTreeItems &Tree, TKVTreeItem *Item, const TKVTreePathEntry &Entry) {
        // Returning false for an invalid or unchanged name means that entry alone does not cause a
        // rewrite.
        if (!ValidTreeName(Entry.NewName) || Entry.NewName == Item->FName) return false;
        // The folder took the place of one the cache still holds under that name: that one is gone.
        for (TKVTreeItem *s = Item->FParent->FFirstChild; s; s = s->FNextSibling)
            if (s != Item && s->FName == Entry.NewName) {
                // Stopping at once means the deleted item's links are never followed.
                Tree.Delete(s);
                break;
            }
        Item->SetName(Entry.NewName);
        return true;
    });
}

void TKVTreeListManager::Add(const QString &Parent, const QString &Name)
{
    const QString file = GetTreeFileName(Parent);
    if (!cacheExists(file)) return;
    TKVTreeItems tree;
    tree.LoadFromFile(file);
    // AddChild adds nothing when the parent already has a child of exactly that name.
    if (TKVTreeItem *parent = tree.Find(Parent)) tree.AddChild(parent, Name);
    tree.SaveToFile(file);
}
