#pragma once
// The cached folder tree of one drive: items, their store, the tree cache line and the ".qcd"
// file, and where that file lies. No widget here: the tree control, the drive scanner and the
// cache updater all build on it. Interface thread only.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TKVTreeItems;

namespace Kvfoldertreeview {

// The line holds the level in two digits; deeper folders are never recorded.
constexpr int KVTreeMaxLevel = 99;
// Longest line the reader takes: three leading characters and the longest name a folder can have,
// with room to spare. Anything longer is damaged data.
constexpr int KVTreeMaxLine = 512;

// Sibling order: locale-aware and without regard to case; names equal that way ("Foo", "foo" can
// both exist) are ordered by their exact text so the order is stable.
int TreeNameCompare(const QString &A, const QString &B);
// Puts names in sibling order: one pass when they already are in it, else one sort by collation
// keys, so a folder of many thousand sub-folders costs no more than a sort.
void SortTreeNames(std::vector<QString> &Names);
// A name an item below the root may carry: not empty, not "." or "..", no "/", no line break, no NUL.
bool ValidTreeName(const QString &Name);
// One tree cache line without its line end: flag, level in two places, name. The flag is "1" for an
// expanded folder, "0" for a collapsed one and "2" for a collapsed one whose sub-folders have not
// been read yet (a reader that only knows "0" and "1" takes it as expanded and a leaf).
QString TreeLine(bool Expanded, int Level, const QString &Name, bool Unscanned = false);

// The drive services the tree asks of the system. Tests replace them to make a folder a drive.
struct TKVTreeDrives
{
    std::function<QString(const QString &Path)> RootPath; // mount point holding the path
    std::function<int(const QString &Root)> DriveType;    // pruvoShell::TKVDriveType
    std::function<bool(const QString &Root)> IsDriveReady;
    std::function<QString(const QString &Root)> CacheName; // base name of the serial-named file
    std::function<bool(const QString &Root)> RootWritable; // the user may create files there
};
// The services in use; the defaults ask the mount table.
TKVTreeDrives &KVTreeDrives();
// Puts the mount-table services back.
void ResetTreeDrives();

// Shows the invalid-data message; tests replace it. The default is a plain message box (a warning
// on the console without a GUI).
inline std::function<void(const QString &Text)> ShowInvalidTreeData;

// Folder of the serial-named cache files below a user-data folder.
QString TreeDataFolder(const QString &UserDir);
// The cache file of the path's drive: "treeinfo.qcd" in the drive's root when KeepInRoot is set, the
// drive is neither removable nor optical and the user may write its root; else the serial-named file
// in CacheFolder. Empty when that is needed and CacheFolder is empty: never beside the program.
QString GetTreeInfoFile(const QString &Path, const QString &CacheFolder, bool KeepInRoot);
// Folder level of a path: the number of components below its drive root (the root is 0).
int GetDirLevel(const QString &Path);
int GetDirLevel(const QString &Path, const QString &Root);
// Path joined with one name, without doubling the root's "/".
QString TreeJoin(const QString &Path, const QString &Name);

} // namespace Kvfoldertreeview

// The control that shows a store: it is told to move its focus before an item goes.
class IKVTreeFocusOwner
{
public:
    virtual ~IKVTreeFocusOwner() = default;
    virtual class TKVTreeItem *GetFocused() const = 0;
    virtual void SetFocused(class TKVTreeItem *Item) = 0;
    // A folder whose sub-folders were never read is being opened: the owner may read them now.
    virtual void OpenUnscanned(class TKVTreeItem *) {}
};

// One folder. The links are the store's to change; the control writes FRowIndex only.
class TKVTreeItem
{
public:
    explicit TKVTreeItem(TKVTreeItems *Owner);
    TKVTreeItem(const TKVTreeItem &) = delete;
    TKVTreeItem &operator=(const TKVTreeItem &) = delete;

    TKVTreeItems *FOwner;
    QString FName;
    bool FExpanded = true;
    // Its sub-folders have not been read yet (a scan stopped above them); it has no children.
    bool FUnscanned = false;
    TKVTreeItem *FParent = nullptr;
    TKVTreeItem *FFirstChild = nullptr;
    TKVTreeItem *FNextSibling = nullptr;
    int FLevel = 0;
    int FRowIndex = 0;

    // Renames in place; the item keeps its place among its siblings until the tree is read again.
    void SetName(const QString &Name) { FName = Name; }
    QString GetFullPath() const;
    TKVTreeItem *GetBefore() const;
    bool IsFirstChild() const { return FParent && FParent->FFirstChild == this; }
    bool HasChildren() const { return FFirstChild != nullptr; }
    // Has children, or may have: it can be opened.
    bool CanExpand() const { return FFirstChild != nullptr || FUnscanned; }
    // Opening a folder whose sub-folders were never read asks the store's owner to read them first.
    void SetExpanded(bool Value);
    bool GetIsVisible() const;
    void Collapse(bool Recursive);
    void Expand(bool Recursive);
    void MakeVisible();
    bool HasAsParent(const TKVTreeItem *Item) const;

private:
    void SetFlags(bool Value, bool Recursive);
};

class TKVTreeItems
{
public:
    explicit TKVTreeItems(IKVTreeFocusOwner *Owner = nullptr);
    virtual ~TKVTreeItems();
    TKVTreeItems(const TKVTreeItems &) = delete;
    TKVTreeItems &operator=(const TKVTreeItems &) = delete;

    std::function<void(TKVTreeItems *Sender)> FOnChange;

    int Count() const { return FCount; }
    TKVTreeItem *Root() const { return FRoot; }
    TKVTreeItem *LastItem() const { return FLastItem; }
    IKVTreeFocusOwner *Owner() const { return FOwner; }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool GetUpdating() const { return FUpdateCount != 0; }
    virtual void Changed();

    void Clear();
    // Links Item beside Sibling in name order (or makes it the root when there is none yet). An
    // item that cannot be linked is freed and none comes back.
    TKVTreeItem *Add(TKVTreeItem *Sibling, std::unique_ptr<TKVTreeItem> Item);
    // A new child in name order; none when the parent is none or has a child of exactly that name.
    TKVTreeItem *AddChild(TKVTreeItem *Parent, const QString &Name);
    // New children of every name the parent has no child of yet, put in name order once; how many.
    // Unscanned: their sub-folders are yet to be read (they start collapsed).
    int AddChildren(TKVTreeItem *Parent, const QStringList &Names, bool Unscanned = false);
    // Copies of Source's children and their subtrees under Parent, which must have none yet.
    void AttachChildren(TKVTreeItem *Parent, const TKVTreeItem *Source);
    // A root for an empty store; none when there is one.
    TKVTreeItem *SetRoot(const QString &Name);
    void Delete(TKVTreeItem *Item);
    TKVTreeItem *Find(const QString &Path) const;
    // A copy of Source with its subtree under Parent, named Name (or Source's name).
    TKVTreeItem *AttachSubTree(TKVTreeItem *Parent, const TKVTreeItem *Source,
                               const QString &Name = QString());

    static TKVTreeItem *NextItem(const TKVTreeItem *Item);
    static TKVTreeItem *NextVisible(const TKVTreeItem *Item);
    static TKVTreeItem *PrevVisible(const TKVTreeItem *Item);

    // Builds the tree from lines; the store must be empty. Lines of three characters or fewer
    // are skipped. None for an empty list or invalid data (which shows the message).
    TKVTreeItem *ListToTree(const QStringList &List);
    // A missing file leaves the store alone; otherwise it is emptied and filled from the file.
    // False when the file was damaged (the message was shown).
    bool LoadFromFile(const QString &Path);
    // Written whole to a temporary file and renamed into place; false when that failed (the old
    // file then stays). Items that a line cannot hold are left out with their subtrees.
    bool SaveToFile(const QString &Path) const;
    // The file's bytes as SaveToFile writes them.
    QByteArray SaveToBytes() const;
    // Reads the bytes of a cache file; false (store empty, message shown) when they are damaged.
    bool LoadFromBytes(const QByteArray &Data);

private:
    enum class TReadResult { Linked, Orphan, Invalid };
    TReadResult ReadLine(TKVTreeItem *&Previous, const QString &Line, int &PreviousLevel, bool &FirstLine,
                         std::vector<TKVTreeItem *> &Orphans, bool FromFile);
    bool ReadLines(const QStringList &Lines, bool FromFile, bool SkipShort);
    // Inserts in name order, walking the parent's chain.
    void InsertChild(TKVTreeItem *Parent, TKVTreeItem *Item);
    // Links Item after the parent's child After (first when none); the chain is sorted later.
    static void AppendChild(TKVTreeItem *Parent, TKVTreeItem *Item, TKVTreeItem *After);
    // Puts a parent's children in name order (one pass when they already are).
    static void SortChildren(TKVTreeItem *Parent);
    // Copies the subtrees below From under To; how many items were made.
    int CopyChildren(TKVTreeItem *To, const TKVTreeItem *From);
    void Unlink(TKVTreeItem *Item);
    // Frees the item and its whole subtree (not its following siblings); returns how many went.
    static int FreeTree(TKVTreeItem *Item);
    void FreeAll();

    IKVTreeFocusOwner *FOwner;
    int FCount = 0;
    int FUpdateCount = 0;
    TKVTreeItem *FRoot = nullptr;
    TKVTreeItem *FLastItem = nullptr;
};
