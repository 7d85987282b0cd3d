/*
 * Keeps a folder tree in memory as first-child and next-sibling links, each child chain in
 * TreeNameCompare order, and reads and writes it as UTF-16LE text lines made of a flag digit, a
 * two-character level and a name. TKVTreeItems owns every item under its single root; adds, copies
 * and deletes go through it and end in Changed, which recounts the items and tells FOnChange
 * unless an update is open. Before an item that was never read may open, it asks the store's focus
 * owner to read it. Cache file locations come from the replaceable drive hooks that KVTreeDrives
 * returns and ResetTreeDrives restores.
 */
#include "panes/tree/KVTreeItems.h"

#include "settings/KVSettingsFile.h"
#include "shell/KVBoxFit.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QApplication>
#include <QCollator>
#include <QMessageBox>
#include <QSet>
#include <QtEndian>

#include <algorithm>

#include <unistd.h>

namespace Kvfoldertreeview {

namespace {

// A cache file of a million folders is some 100 MB; far beyond that it is not one of ours.
constexpr qint64 TreeMaxFileSize = qint64(1) << 30;

// One collator per thread: QCollator is not safe to share, and scans may run off the GUI thread.
const QCollator &treeCollator()
{
    // Each thread builds its own case-insensitive collator on its first call and keeps it for the
    // thread's lifetime.
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Sorts Values by a key made once per name (KeyOf), ties by the exact name; a last pass checks the
// result against TreeNameCompare itself, which decides should the two ever part ways.
template <typename T, typename TName, typename TKeyOf>
void sortByKeys(std::vector<T> &Values, TName NameOf, TKeyOf KeyOf)
{
    using TKeyValue = decltype(KeyOf(NameOf(Values.front())));
    // Pairs a key computed once with the element's original index, so the sort moves small records
    // and ties can still reach the exact name.
    struct TKey
    {
        TKeyValue Key;
        size_t Index;
    };
    std::vector<TKey> keys;
    keys.reserve(Values.size());
    for (size_t i = 0; i < Values.size(); ++i)
        keys.push_back({KeyOf(NameOf(Values[i])), i});
    // Keys decide first. Equal keys, such as "Docs" and "docs", fall back to a case-sensitive
    // code-unit compare, which puts "Docs" first because 'D' is below 'd'.
    std::sort(keys.begin(), keys.end(), [&](const TKey &A, const TKey &B) {
        const int r = A.Key.compare(B.Key);
        if (r != 0) return r < 0;
        return QString::compare(NameOf(Values[A.Index]), NameOf(Values[B.Index]), Qt::CaseSensitive) < 0;
    });
    // Elements are moved into a fresh vector in key order, and that vector then replaces Values
    // whole.
    std::vector<T> out;
    out.reserve(Values.size());
    for (const TKey &k : keys)
        out.push_back(std::move(Values[k.Index]));
    Values = std::move(out);
}

// The order of TreeNameCompare for a whole range: a pass that finds it in order costs one
// comparison per element. Otherwise each name gets its key once (its case-folded form where the
// collation is the plain one of the C locale, else its collation key) and the keys are sorted.
template <typename T, typename TName> void sortByTreeName(std::vector<T> &Values, TName NameOf)
{
    auto less = [&](const T &A, const T &B) { return TreeNameCompare(NameOf(A), NameOf(B)) < 0; };
    auto inOrder = [&] {
        for (size_t i = 1; i < Values.size(); ++i)
            if (less(Values[i], Values[i - 1])) return false;
        return true;
    };
    // A range of n names that is already in order returns here after n-1 comparisons with nothing
    // moved; empty and one-element ranges return at once.
    if (inOrder()) return;
    const QCollator &collator = treeCollator();
    // In the C locale the case-folded string serves as the key, which is cheaper than asking the
    // collator for a sort key.
    if (collator.locale().language() == QLocale::C)
        sortByKeys(Values, NameOf, [](const QString &Name) { return Name.toCaseFolded(); });
    else
        sortByKeys(Values, NameOf, [&collator](const QString &Name) { return collator.sortKey(Name); });
    // Only when this second check fails is the range sorted again by TreeNameCompare itself;
    // stable_sort keeps the key order among names it rates equal.
    if (!inOrder()) std::stable_sort(Values.begin(), Values.end(), less);
}

} // namespace

// Collates case-insensitively first and splits only the names the collator rates equal with a
// case-sensitive compare. The result is therefore zero only for identical strings, so sibling
// order is total.
int TreeNameCompare(const QString &A, const QString &B)
{
    const int r = treeCollator().compare(A, B);
    if (r != 0) return r;
    return QString::compare(A, B, Qt::CaseSensitive);
}

void SortTreeNames(std::vector<QString> &Names)
{
    // Sorts plain names into the same order the tree keeps in its child chains.
    sortByTreeName(Names, [](const QString &N) -> const QString & { return N; });
}

// Accepts one path component only. It rejects empty, "." and "..", and any slash, CR, LF or NUL,
// because a name becomes part of a path and of a cache line; names such as "a.b" or "..x" pass.
bool ValidTreeName(const QString &Name)
{
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..")) return false;
    for (const QChar c : Name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0)
            return false;
    return true;
}

// The flag is 2 for unscanned, which wins over Expanded, 1 for expanded and 0 for closed. The
// level follows, padded to two characters, then the name: TreeLine(true, 3, "docs", false) gives
// "1 3docs", and a closed level 12 gives "012docs". Levels 0 to 99 fill the slot exactly.
QString TreeLine(bool Expanded, int Level, const QString &Name, bool Unscanned)
{
    QString s;
    s.reserve(3 + Name.size());
    s += Unscanned ? QLatin1Char('2') : Expanded ? QLatin1Char('1') : QLatin1Char('0');
    if (Level < 10) s += QLatin1Char(' ');
    s += QString::number(Level);
    s += Name;
    return s;
}

namespace {

// Names a volume's cache after its serial and gives empty when there is none. When the mount table
// shows Root mounting a sub-folder other than "/", a standard CRC-32 of that folder's UTF-8 bytes
// (start all ones, invert at the end) is appended as eight upper-case hex digits: a CRC of 0x1A2B
// adds "-00001A2B".
QString defaultCacheName(const QString &Root)
{
    const QString serial = pruvoShell::GetVolumeSerial(Root);
    if (serial.isEmpty()) return {};
    // Subvolumes and bind mounts share their file system's serial; the mounted folder tells them apart.
    pruvoShell::TKVMountEntry e;
    if (pruvoShell::FindMountEntry(pruvoShell::ReadMountTable(), Root, e) && !e.Root.isEmpty() &&
        e.Root != QLatin1String("/")) {
        const QByteArray r = e.Root.toUtf8();
        const quint32 crc = ~pruvoShell::UpdateCRC32(0xFFFFFFFFu, r.constData(), r.size());
        return serial + QLatin1Char('-') +
               QString::number(crc, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    }
    return serial;
}

// The default hooks over the shell's drive functions; any of them can be swapped through
// KVTreeDrives.
TKVTreeDrives defaultDrives()
{
    TKVTreeDrives d;
    d.RootPath = [](const QString &Path) { return pruvoShell::RootPath(Path); };
    d.DriveType = [](const QString &Root) { return int(pruvoShell::GetDriveType(Root)); };
    d.IsDriveReady = [](const QString &Root) { return pruvoShell::IsDriveReady(Root); };
    d.CacheName = defaultCacheName;
    // Creating a file in the root needs both write and search permission on it, hence W_OK | X_OK.
    d.RootWritable = [](const QString &Root) {
        return ::access(KVEncodeName(Root).constData(), W_OK | X_OK) == 0;
    };
    return d;
}

TKVTreeDrives &drives()
{
    // Built on first use and shared by every store; ResetTreeDrives assigns a fresh default set
    // over it.
    static TKVTreeDrives d = defaultDrives();
    return d;
}

// When the ShowInvalidTreeData hook is set, it takes the report. Otherwise a widget application
// shows a modal warning over the active window, and any other application only logs it.
void showInvalid(const QString &Text)
{
    if (ShowInvalidTreeData) {
        ShowInvalidTreeData(Text);
        return;
    }
    // A QCoreApplication without widgets cannot show a box, so this cast tells a GUI run from a
    // console or test run.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Warning, QString(), Text, QMessageBox::Ok, QApplication::activeWindow());
        pruvoShell::KVFitMessageBox(box);
        box.exec();
    } else {
        qWarning("%s", qPrintable(Text));
    }
}

} // namespace

// Changes to the returned hooks affect every later lookup by every store.
TKVTreeDrives &KVTreeDrives()
{
    return drives();
}

void ResetTreeDrives()
{
    drives() = defaultDrives();
}

// An empty user folder gives an empty path, which GetTreeInfoFile treats as having no cache
// folder.
QString TreeDataFolder(const QString &UserDir)
{
    if (UserDir.isEmpty()) return {};
    return TreeJoin(UserDir, QStringLiteral("treedata"));
}

// Adds a slash only when Path lacks a trailing one: ("/", "home") gives "/home" and ("/home", "a")
// gives "/home/a".
QString TreeJoin(const QString &Path, const QString &Name)
{
    if (Path.endsWith(QLatin1Char('/'))) return Path + Name;
    return Path + QLatin1Char('/') + Name;
}

// Picks root/treeinfo.qcd when KeepInRoot is asked for and the volume is neither removable nor
// optical and its root is writable. Otherwise it picks CacheFolder/<cache name>.qcd. The result is
// empty when the root, the cache name or the cache folder is missing.
QString GetTreeInfoFile(const QString &Path, const QString &CacheFolder, bool KeepInRoot)
{
    const QString root = drives().RootPath(Path);
    if (root.isEmpty()) return {};
    const int type = drives().DriveType(root);
    // A root the user cannot write (the system disk, a read-only share) would lose every save.
    if (KeepInRoot && type != pruvoShell::DRIVE_REMOVABLE && type != pruvoShell::DRIVE_CDROM &&
        drives().RootWritable(root))
        return TreeJoin(root, QStringLiteral("treeinfo.qcd"));
    const QString name = drives().CacheName(root);
    // Without a name every unnamed volume would share one file.
    if (name.isEmpty() || CacheFolder.isEmpty()) return {};
    return TreeJoin(CacheFolder, name + QStringLiteral(".qcd"));
}

// Counts the folders of Path below Root by string prefix. For "/home/a/b/" under "/", the text
// left is "home/a/b", which has two slashes, so the level is 3. A Path equal to Root, shorter than
// it or not starting with it is level 0.
int GetDirLevel(const QString &Path, const QString &Root)
{
    if (Path.size() <= Root.size() || !Path.startsWith(Root)) return 0;
    QString rest = Path.mid(Root.size());
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty()) return 0;
    return int(rest.count(QLatin1Char('/'))) + 1;
}

// Measures from the volume root that the drive hooks give for Path.
int GetDirLevel(const QString &Path)
{
    return GetDirLevel(Path, drives().RootPath(Path));
}

} // namespace Kvfoldertreeview

using namespace Kvfoldertreeview;

// --- items -----------------------------------------------------------------------------------------

TKVTreeItem::TKVTreeItem(TKVTreeItems *Owner) : FOwner(Owner) {}

// The root item stores its absolute path as its name; trailing slashes are dropped, but "/" stays
// "/". Any other item collects names up to the root and joins them onto it: root "/mnt/usb/" with
// "a" then "b" gives "/mnt/usb/a/b". A root name that is not absolute, or a chain whose top has a
// nonzero level, gives an empty path.
QString TKVTreeItem::GetFullPath() const
{
    if (FLevel == 0 && !FParent) {
        if (FName.isEmpty() || !FName.startsWith(QLatin1Char('/'))) return {};
        QString n = FName;
        while (n.size() > 1 && n.endsWith(QLatin1Char('/')))
            n.chop(1);
        return n;
    }
    if (!FParent) return {};
    QStringList names;
    const TKVTreeItem *i = this;
    for (; i->FParent; i = i->FParent)
        names.prepend(i->FName);
    QString path = i->GetFullPath();
    if (path.isEmpty()) return {};
    for (const QString &n : names)
        path = TreeJoin(path, n);
    return path;
}

// Walks the parent's chain from its head, so the cost grows with the item's position; gives null
// for a first child and for the root.
TKVTreeItem *TKVTreeItem::GetBefore() const
{
    if (!FParent || FParent->FFirstChild == this) return nullptr;
    TKVTreeItem *i = FParent->FFirstChild;
    while (i && i->FNextSibling != this)
        i = i->FNextSibling;
    return i;
}

// Opening an unscanned folder first asks the focus owner to read it. If the folder is still
// unscanned after that, it stays closed. FOnChange fires only on a real change and only outside an
// update, where EndUpdate's Changed reports instead.
void TKVTreeItem::SetExpanded(bool Value)
{
    if (Value && FUnscanned && FOwner && FOwner->Owner()) FOwner->Owner()->OpenUnscanned(this);
    // A folder whose sub-folders could not be read yet stays closed.
    if (Value && FUnscanned) return;
    if (FExpanded == Value) return;
    FExpanded = Value;
    if (FOwner && !FOwner->GetUpdating() && FOwner->FOnChange) FOwner->FOnChange(FOwner);
}

// Visible when every ancestor is open; the item's own state does not count, and the root is always
// visible.
bool TKVTreeItem::GetIsVisible() const
{
    for (const TKVTreeItem *p = FParent; p; p = p->FParent)
        if (!p->FExpanded) return false;
    return true;
}

// Wrapped in BeginUpdate and EndUpdate so that a whole subtree changes with one Changed.
void TKVTreeItem::SetFlags(bool Value, bool Recursive)
{
    if (FOwner) FOwner->BeginUpdate();
    // Folders never read stay closed: opening them all at once would read the whole drive.
    FExpanded = Value && !FUnscanned;
    if (Recursive) {
        for (TKVTreeItem *i = FFirstChild; i && i != this;) {
            i->FExpanded = Value && !i->FUnscanned;
            // Pre-order walk bounded by this subtree.
            if (i->FFirstChild) {
                i = i->FFirstChild;
                continue;
            }
            // Climbing stops at this item, so the walk never moves on to this item's own siblings.
            while (i != this && !i->FNextSibling)
                i = i->FParent;
            if (i != this) i = i->FNextSibling;
        }
    }
    if (FOwner) FOwner->EndUpdate();
}

void TKVTreeItem::Collapse(bool Recursive)
{
    SetFlags(false, Recursive);
}

void TKVTreeItem::Expand(bool Recursive)
{
    // Only the folder opened itself is read; a recursive opening would read the whole drive.
    if (!Recursive && FUnscanned && FOwner && FOwner->Owner()) FOwner->Owner()->OpenUnscanned(this);
    SetFlags(true, Recursive);
}

// Sets each ancestor's flag directly inside one update, so Changed runs once; the item itself
// keeps its state.
void TKVTreeItem::MakeVisible()
{
    if (FOwner) FOwner->BeginUpdate();
    for (TKVTreeItem *p = FParent; p; p = p->FParent)
        p->FExpanded = true;
    if (FOwner) FOwner->EndUpdate();
}

// Checks strict ancestors only: an item is not its own parent, and null gives false.
bool TKVTreeItem::HasAsParent(const TKVTreeItem *Item) const
{
    if (!Item) return false;
    for (const TKVTreeItem *p = FParent; p; p = p->FParent)
        if (p == Item) return true;
    return false;
}

// --- store -----------------------------------------------------------------------------------------

TKVTreeItems::TKVTreeItems(IKVTreeFocusOwner *Owner) : FOwner(Owner) {}

TKVTreeItems::~TKVTreeItems()
{
    FreeAll();
}

// Extra EndUpdate calls are ignored; Changed does its work only once the count is back at zero.
void TKVTreeItems::EndUpdate()
{
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

// Recounts by walking every item in pre-order, so FCount is exact after each change whatever
// callers added to it in between. FLastItem becomes the last item in that order. With no root, the
// counters are left alone and no event fires.
void TKVTreeItems::Changed()
{
    if (FUpdateCount != 0 || !FRoot) return;
    int count = 0;
    TKVTreeItem *last = FRoot;
    for (TKVTreeItem *i = FRoot; i; i = NextItem(i)) {
        ++count;
        last = i;
    }
    FCount = count;
    FLastItem = last;
    if (FOnChange) FOnChange(this);
}

// Frees Item and everything below it and returns how many items that was. It leaves the links that
// point at Item untouched, so the caller must unlink Item first or drop the whole tree.
int TKVTreeItems::FreeTree(TKVTreeItem *Item)
{
    // Iterative: a chain of thousands of siblings must not become thousands of stack frames.
    int freed = 0;
    std::vector<TKVTreeItem *> stack;
    if (Item) stack.push_back(Item);
    while (!stack.empty()) {
        TKVTreeItem *i = stack.back();
        stack.pop_back();
        // Children are pushed before their parent is deleted, because their links live in the
        // parent.
        for (TKVTreeItem *c = i->FFirstChild; c; c = c->FNextSibling)
            stack.push_back(c);
        delete i;
        ++freed;
    }
    return freed;
}

void TKVTreeItems::FreeAll()
{
    FreeTree(FRoot);
    FRoot = nullptr;
    FLastItem = nullptr;
    FCount = 0;
}

// Unlike FreeAll, also resets the owner's focus and reports the now empty tree.
void TKVTreeItems::Clear()
{
    FreeAll();
    // The control must not keep pointers into the freed items.
    if (FOwner) FOwner->SetFocused(nullptr);
    Changed();
}

// Puts Item after the last child that sorts before it: with children "a" and "c", "b" goes after
// "a", and a name that sorts before every child goes first.
void TKVTreeItems::InsertChild(TKVTreeItem *Parent, TKVTreeItem *Item)
{
    Item->FParent = Parent;
    Item->FLevel = Parent->FLevel + 1;
    Item->FNextSibling = nullptr;
    TKVTreeItem *after = nullptr;
    for (TKVTreeItem *c = Parent->FFirstChild; c && TreeNameCompare(c->FName, Item->FName) < 0;
         c = c->FNextSibling)
        after = c;
    AppendChild(Parent, Item, after);
}

// Links Item after After, or at the head of the chain when After is null, and sets its parent and
// level; it neither sorts nor counts.
void TKVTreeItems::AppendChild(TKVTreeItem *Parent, TKVTreeItem *Item, TKVTreeItem *After)
{
    Item->FParent = Parent;
    Item->FLevel = Parent->FLevel + 1;
    if (!After) {
        Item->FNextSibling = Parent->FFirstChild;
        Parent->FFirstChild = Item;
        return;
    }
    Item->FNextSibling = After->FNextSibling;
    After->FNextSibling = Item;
}

// Chains of zero or one child are already in order. Longer chains are copied into a vector,
// sorted, and relinked from the vector.
void TKVTreeItems::SortChildren(TKVTreeItem *Parent)
{
    if (!Parent->FFirstChild || !Parent->FFirstChild->FNextSibling) return;
    std::vector<TKVTreeItem *> chain;
    for (TKVTreeItem *c = Parent->FFirstChild; c; c = c->FNextSibling)
        chain.push_back(c);
    sortByTreeName(chain, [](const TKVTreeItem *I) -> const QString & { return I->FName; });
    Parent->FFirstChild = chain.front();
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->FNextSibling = chain[i + 1];
    chain.back()->FNextSibling = nullptr;
}

// Only the item leaves its parent's chain; its own children stay linked under it. A root has no
// parent and is left as it is.
void TKVTreeItems::Unlink(TKVTreeItem *Item)
{
    TKVTreeItem *parent = Item->FParent;
    if (!parent) return;
    if (parent->FFirstChild == Item)
        parent->FFirstChild = Item->FNextSibling;
    else if (TKVTreeItem *before = Item->GetBefore())
        before->FNextSibling = Item->FNextSibling;
    Item->FNextSibling = nullptr;
    Item->FParent = nullptr;
}

// With no Sibling, Item becomes the root, but only if there is none yet. Otherwise it joins
// Sibling's parent in name order. It returns null, destroying Item, when Sibling is the root or
// its parent is at KVTreeMaxLevel. No duplicate check is made here.
TKVTreeItem *TKVTreeItems::Add(TKVTreeItem *Sibling, std::unique_ptr<TKVTreeItem> Item)
{
    if (!Item) return nullptr;
    if (!Sibling) {
        if (FRoot) return nullptr;
        FRoot = Item.release();
        FRoot->FOwner = this;
        FLastItem = FRoot;
        FCount = 1;
        Changed();
        return FRoot;
    }
    if (!Sibling->FParent || Sibling->FParent->FLevel >= KVTreeMaxLevel) return nullptr;
    TKVTreeItem *item = Item.release();
    item->FOwner = this;
    InsertChild(Sibling->FParent, item);
    ++FCount;
    Changed();
    return item;
}

TKVTreeItem *TKVTreeItems::SetRoot(const QString &Name)
{
    auto item = std::make_unique<TKVTreeItem>(this);
    item->FName = Name;
    return Add(nullptr, std::move(item));
}

// Gives null for a missing parent, an invalid name, a parent at the level limit, or a name already
// among the children. Names compare exactly, so "Docs" and "docs" may both exist.
TKVTreeItem *TKVTreeItems::AddChild(TKVTreeItem *Parent, const QString &Name)
{
    if (!Parent || !ValidTreeName(Name) || Parent->FLevel >= KVTreeMaxLevel) return nullptr;
    for (TKVTreeItem *c = Parent->FFirstChild; c; c = c->FNextSibling)
        if (c->FName == Name) return nullptr;
    auto item = std::make_unique<TKVTreeItem>(this);
    item->FName = Name;
    TKVTreeItem *i = item.release();
    InsertChild(Parent, i);
    ++FCount;
    Changed();
    return i;
}

// Appends each new valid name once at the tail of the chain and sorts the chain a single time.
// Unscanned names start closed and marked unscanned, and the others start with the expanded flag
// set. Returns the number added; zero leaves the tree and events untouched.
int TKVTreeItems::AddChildren(TKVTreeItem *Parent, const QStringList &Names, bool Unscanned)
{
    if (!Parent || Parent->FLevel >= KVTreeMaxLevel) return 0;
    QSet<QString> have;
    TKVTreeItem *tail = nullptr;
    for (TKVTreeItem *c = Parent->FFirstChild; c; c = c->FNextSibling) {
        have.insert(c->FName);
        tail = c;
    }
    int added = 0;
    for (const QString &name : Names) {
        if (!ValidTreeName(name) || have.contains(name)) continue;
        have.insert(name);
        auto *item = new TKVTreeItem(this);
        item->FName = name;
        item->FUnscanned = Unscanned;
        item->FExpanded = !Unscanned;
        AppendChild(Parent, item, tail);
        tail = item;
        ++added;
    }
    if (added == 0) return 0;
    SortChildren(Parent);
    FCount += added;
    Changed();
    return added;
}

// Deleting the root clears the whole tree. Otherwise focus leaves the branch before it is freed: a
// focused item passes focus to its next sibling, or else to its parent, and a focused descendant
// passes it to the deleted item's parent.
void TKVTreeItems::Delete(TKVTreeItem *Item)
{
    if (!Item) return;
    if (Item == FRoot) {
        Clear();
        return;
    }
    BeginUpdate();
    if (FOwner) {
        TKVTreeItem *focused = FOwner->GetFocused();
        if (focused == Item)
            FOwner->SetFocused(Item->FNextSibling ? Item->FNextSibling : Item->FParent);
        else if (focused && focused->HasAsParent(Item))
            FOwner->SetFocused(Item->FParent);
    }
    Unlink(Item);
    FCount -= FreeTree(Item);
    EndUpdate();
}

// Matches the part of the path after the volume root one exact, case-sensitive name at a time. A
// relative path, the root itself or a path outside the root gives the root item, and a missing
// step gives null. With root "/mnt/usb", "/mnt/usb/a/b" leaves "/a/b", whose slash is dropped
// before "a" and "b" are matched, while "/mnt/usbx" gives null.
TKVTreeItem *TKVTreeItems::Find(const QString &Path) const
{
    if (!FRoot) return nullptr;
    if (!Path.startsWith(QLatin1Char('/'))) return FRoot;
    const QString root = drives().RootPath(Path);
    if (root.isEmpty() || root.size() >= Path.size() || !Path.startsWith(root)) return FRoot;
    QString rest = Path.mid(root.size());
    if (!root.endsWith(QLatin1Char('/'))) {
        if (!rest.startsWith(QLatin1Char('/'))) return nullptr;
        rest.remove(0, 1);
    }
    // A trailing slash leaves an empty last part that no item's name can match, so "/home/" gives
    // null.
    const QStringList parts = rest.split(QLatin1Char('/'));
    TKVTreeItem *chain = FRoot->FFirstChild;
    for (qsizetype p = 0; p < parts.size(); ++p) {
        TKVTreeItem *hit = nullptr;
        for (TKVTreeItem *i = chain; i; i = i->FNextSibling)
            if (i->FName == parts[p]) {
                hit = i;
                break;
            }
        if (!hit) return nullptr;
        if (p == parts.size() - 1) return hit;
        chain = hit->FFirstChild;
        if (!chain) return nullptr;
    }
    return nullptr;
}

// Uses an explicit stack of source and copy pairs instead of recursion. Copies keep their expanded
// and unscanned flags. Returns the number made, which the caller adds to FCount.
int TKVTreeItems::CopyChildren(TKVTreeItem *To, const TKVTreeItem *From)
{
    struct TPending
    {
        const TKVTreeItem *From;
        TKVTreeItem *To;
    };
    int made = 0;
    std::vector<TPending> todo{{From, To}};
    while (!todo.empty()) {
        const TPending p = todo.back();
        todo.pop_back();
        // A copy past the level limit gets no children.
        if (p.To->FLevel >= KVTreeMaxLevel) continue;
        // A chain is copied as it stands and put in order once; a name met twice ends the chain.
        QSet<QString> names;
        TKVTreeItem *tail = nullptr;
        for (TKVTreeItem *c = p.To->FFirstChild; c; c = c->FNextSibling) {
            names.insert(c->FName);
            tail = c;
        }
        // The name set starts with the target's own children, so a name the target already holds
        // also ends the source chain, and the source siblings after it are not copied.
        for (const TKVTreeItem *c = p.From->FFirstChild; c; c = c->FNextSibling) {
            if (!ValidTreeName(c->FName) || names.contains(c->FName)) break;
            names.insert(c->FName);
            auto *n = new TKVTreeItem(this);
            n->FName = c->FName;
            n->FExpanded = c->FExpanded;
            n->FUnscanned = c->FUnscanned;
            AppendChild(p.To, n, tail);
            tail = n;
            ++made;
            if (c->FFirstChild) todo.push_back({c, n});
        }
        SortChildren(p.To);
    }
    return made;
}

// Copies Source and its subtree under Parent, named Name or else Source's own name. It returns
// null, copying nothing, when the copy would land inside Source or the name is already taken.
TKVTreeItem *TKVTreeItems::AttachSubTree(TKVTreeItem *Parent, const TKVTreeItem *Source, const QString &Name)
{
    // Copying a folder into itself would copy the copy as it grows.
    if (!Parent || !Source || Parent == Source || Parent->HasAsParent(Source)) return nullptr;
    BeginUpdate();
    TKVTreeItem *copy = AddChild(Parent, Name.isEmpty() ? Source->FName : Name);
    if (copy) {
        // A folder never read stays closed, as everywhere else, so that opening it reads it.
        copy->FUnscanned = Source->FUnscanned;
        copy->FExpanded = !Source->FUnscanned;
        FCount += CopyChildren(copy, Source);
    }
    EndUpdate();
    return copy;
}

// Merges Source's children into Parent itself, with the same guard against copying into Source's
// own subtree.
void TKVTreeItems::AttachChildren(TKVTreeItem *Parent, const TKVTreeItem *Source)
{
    if (!Parent || !Source || Parent == Source || Parent->HasAsParent(Source)) return;
    BeginUpdate();
    FCount += CopyChildren(Parent, Source);
    EndUpdate();
}

// Pre-order successor: the first child, else the next sibling of the item or of its nearest
// ancestor that has one; null after the last item.
TKVTreeItem *TKVTreeItems::NextItem(const TKVTreeItem *Item)
{
    if (!Item) return nullptr;
    if (Item->FFirstChild) return Item->FFirstChild;
    for (const TKVTreeItem *i = Item; i; i = i->FParent)
        if (i->FNextSibling) return i->FNextSibling;
    return nullptr;
}

// Like NextItem, but skips the children of closed items; it does not check that Item itself is
// visible.
TKVTreeItem *TKVTreeItems::NextVisible(const TKVTreeItem *Item)
{
    if (!Item) return nullptr;
    if (Item->FExpanded && Item->FFirstChild) return Item->FFirstChild;
    for (const TKVTreeItem *i = Item; i; i = i->FParent)
        if (i->FNextSibling) return i->FNextSibling;
    return nullptr;
}

// The row above Item: when there is a previous sibling, it is that sibling's last visible
// descendant, found by taking the last child while items are open. With no previous sibling it is
// the parent. Gives null for the root.
TKVTreeItem *TKVTreeItems::PrevVisible(const TKVTreeItem *Item)
{
    if (!Item || !Item->FParent) return nullptr;
    TKVTreeItem *p = Item->GetBefore();
    if (!p) return Item->FParent;
    while (p->FExpanded && p->FFirstChild) {
        p = p->FFirstChild;
        while (p->FNextSibling)
            p = p->FNextSibling;
    }
    return p;
}

// --- lines -----------------------------------------------------------------------------------------

namespace {

// The decimal value of a text with optional leading blanks; false when it is not one.
bool parseLevel(QStringView Text, int &Value)
{
    // Blanks count only in front: " 3" gives 3 and "12" gives 12, while "3 " and "  " fail.
    qsizetype i = 0;
    while (i < Text.size() && Text[i] == QLatin1Char(' '))
        ++i;
    if (i == Text.size()) return false;
    int v = 0;
    for (; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    Value = v;
    return true;
}

} // namespace

// Links the new item relative to Previous, the item read just before. The same level makes it
// Previous's next sibling, a higher level makes it Previous's child, and a lower level makes it
// the next sibling of Previous's ancestor at that level. Previous and PreviousLevel then move to
// the new item.
TKVTreeItems::TReadResult TKVTreeItems::ReadLine(TKVTreeItem *&Previous, const QString &Line,
                                                 int &PreviousLevel, bool &FirstLine,
                                                 std::vector<TKVTreeItem *> &Orphans, bool FromFile)
{
    if (Line.size() < 3 || Line.size() > KVTreeMaxLine) return TReadResult::Invalid;
    const QChar flag = Line[0];
    int level = 0;
    // The flag must be a single digit; only 0 and 2 have special meaning, so any other digit reads
    // as expanded and scanned.
    if (flag < QLatin1Char('0') || flag > QLatin1Char('9') || !parseLevel(QStringView(Line).mid(1, 2), level))
        return TReadResult::Invalid;
    auto item = std::make_unique<TKVTreeItem>(this);
    item->FUnscanned = flag == QLatin1Char('2');
    item->FExpanded = flag != QLatin1Char('0') && !item->FUnscanned;
    item->FName = Line.mid(3);
    item->FLevel = level;

    if (FirstLine) {
        // A file's first line is the drive itself; any other level would shift every path below it.
        // A scanned subtree in a list starts at its folder's level.
        if ((FromFile && level != 0) || item->FName.contains(QLatin1Char('\n')) ||
            item->FName.contains(QLatin1Char('\r')))
            return TReadResult::Invalid;
        // The first name is kept whole, with no ValidTreeName check, because it is a path such as
        // "/" rather than a single name.
        FRoot = item.release();
        FCount = 1;
        FirstLine = false;
        Previous = FRoot;
        PreviousLevel = level;
        return TReadResult::Linked;
    }
    // A name from a file becomes part of a path: nothing that climbs or splits one.
    if (!ValidTreeName(item->FName)) return TReadResult::Invalid;

    TKVTreeItem *sibling = nullptr;
    TKVTreeItem *parent = nullptr;
    if (level == PreviousLevel) {
        sibling = Previous;
    } else if (level > PreviousLevel) {
        // A deeper line becomes a child of Previous however far it jumps. AppendChild sets its
        // level to the parent's plus one, so "0 5x" after a level-1 item is stored at level 2.
        parent = Previous;
        for (TKVTreeItem *c = parent->FFirstChild; c; c = c->FNextSibling)
            if (c->FName == item->FName) return TReadResult::Invalid;
    } else {
        sibling = Previous;
        // Climbs PreviousLevel minus level steps: after a level-3 item, a level-1 line climbs
        // twice and follows the level-1 ancestor. Climbing past the root fails the read.
        for (int i = level; i < PreviousLevel; ++i) {
            sibling = sibling->FParent;
            if (!sibling) return TReadResult::Invalid;
        }
    }
    TReadResult result = TReadResult::Linked;
    TKVTreeItem *raw = item.release();
    // Appended where the lines put it (the sibling is the last child read): ReadLines sorts every
    // chain once at the end, so lines in any order read in linear time.
    if (parent) {
        AppendChild(parent, raw, nullptr);
    } else if (sibling->FParent) {
        AppendChild(sibling->FParent, raw, sibling);
    } else {
        // A second item at the root's level has nothing to join; what follows below it is lost.
        raw->FLevel = sibling->FLevel;
        Orphans.push_back(raw);
        result = TReadResult::Orphan;
    }
    Previous = raw;
    PreviousLevel = raw->FLevel;
    return result;
}

// Replaces the whole tree with the parsed lines inside one update. The first invalid line frees
// everything read so far, is reported, and ends the read with false and an empty tree.
bool TKVTreeItems::ReadLines(const QStringList &Lines, bool FromFile, bool SkipShort)
{
    BeginUpdate();
    if (FRoot) {
        FreeAll();
        if (FOwner) FOwner->SetFocused(nullptr);
    }
    TKVTreeItem *previous = nullptr;
    int previousLevel = 0;
    bool firstLine = true;
    bool valid = true;
    std::vector<TKVTreeItem *> orphans;
    for (const QString &line : Lines) {
        // With SkipShort, lines of three characters or fewer, which hold a flag and a level but no
        // name, are skipped instead of failing the read.
        if (SkipShort && line.size() <= 3) continue;
        if (ReadLine(previous, line, previousLevel, firstLine, orphans, FromFile) == TReadResult::Invalid) {
            FreeAll();
            valid = false;
            showInvalid(
                (FromFile ? QStringLiteral("Invalid Tree Data: ") : QStringLiteral("Invalid Tree Data - ")) +
                line);
            break;
        }
    }
    // Orphans, and the lines that were read beneath them, are freed here whether or not the read
    // succeeded.
    for (TKVTreeItem *o : orphans)
        FreeTree(o);
    // A folder not read yet stays so with the sub-folders below it: a copy or a new folder put
    // there is not all it holds.
    for (TKVTreeItem *i = FRoot; i; i = NextItem(i))
        SortChildren(i);
    // Closes the BeginUpdate above by hand, then Changed recounts FCount from the linked items.
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
    return valid;
}

// Reads a list rather than a file, so its first line may start at any level and short lines are
// skipped. Returns the new root, which is null when the list was invalid or empty.
TKVTreeItem *TKVTreeItems::ListToTree(const QStringList &List)
{
    ReadLines(List, false, true);
    return FRoot;
}

// Decodes the data as UTF-16 little-endian and splits it at CR, LF or CRLF. A NUL, an unterminated
// last line or an odd byte count marks the data as damaged, and the tree stays empty. Empty data
// gives an empty tree and true. "0 0/\r\n1 1a\r\n" reads as root "/" with the open child "a".
bool TKVTreeItems::LoadFromBytes(const QByteArray &Data)
{
    BeginUpdate();
    Clear();
    bool valid = true;
    if (!Data.isEmpty()) {
        const qsizetype n = Data.size() / 2;
        QString text(n, Qt::Uninitialized);
        // An odd trailing byte is left out of the decode here and caught by the size check below.
        qFromLittleEndian<quint16>(Data.constData(), n, text.data());
        QStringList lines;
        qsizetype start = 0;
        QString damaged;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                lines.append(text.mid(start, i - start));
                // CRLF counts as one break. Two breaks in a row give an empty line, which
                // ReadLines rejects as too short.
                if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
                start = i + 1;
            } else if (c.unicode() == 0) {
                damaged = text.mid(start, i - start);
                break;
            }
        }
        // The writer ends every line and writes whole characters: anything else is a cut or
        // damaged file, never a smaller tree.
        if (damaged.isNull() && (start < n || Data.size() % 2 != 0)) damaged = text.mid(start);
        if (!damaged.isNull()) {
            valid = false;
            showInvalid(QStringLiteral("Invalid Tree Data: ") + damaged);
        } else {
            valid = ReadLines(lines, true, false);
        }
    }
    // The Clear above ran inside the update and reported nothing; this Changed reports the final
    // state once.
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
    return valid;
}

// A missing file is not an error: the tree is left as it is and true is returned. An out-of-memory
// read empties the tree and reports the path; any other read failure passes data on to
// LoadFromBytes.
bool TKVTreeItems::LoadFromFile(const QString &Path)
{
    if (!pruvoShell::FileExists(Path)) return true;
    // Only a regular file is read: a FIFO or a device in its place would block or never end.
    QByteArray data;
    quint32 error = 0;
    if (!KVReadRegularFile(Path, data, &error, TreeMaxFileSize) && error == KVError::NotEnoughMemory) {
        BeginUpdate();
        Clear();
        if (FUpdateCount > 0) --FUpdateCount;
        showInvalid(QStringLiteral("Invalid Tree Data: ") + Path);
        return false;
    }
    return LoadFromBytes(data);
}

// Writes the tree in pre-order as TreeLine lines, each ended by CRLF and encoded as UTF-16
// little-endian at two bytes per character, the form LoadFromBytes reads. A root with a line break
// in its name, a child with an invalid name, or an item deeper than KVTreeMaxLevel is skipped with
// its subtree by jumping to the next sibling of the item or of its nearest ancestor that has one.
QByteArray TKVTreeItems::SaveToBytes() const
{
    QString text;
    auto writable = [](const TKVTreeItem *i) {
        if (i->FLevel > KVTreeMaxLevel) return false;
        if (!i->FParent)
            return !i->FName.contains(QLatin1Char('\n')) && !i->FName.contains(QLatin1Char('\r'));
        return ValidTreeName(i->FName);
    };
    for (const TKVTreeItem *i = FRoot; i;) {
        if (writable(i)) {
            text += TreeLine(i->FExpanded, i->FLevel, i->FName, i->FUnscanned);
            text += QLatin1String("\r\n");
            i = NextItem(i);
            continue;
        }
        // A line cannot hold it: leave it out with everything below it.
        const TKVTreeItem *next = nullptr;
        for (const TKVTreeItem *a = i; a && !next; a = a->FParent)
            next = a->FNextSibling;
        i = next;
    }
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.constData(), text.size(), out.data());
    return out;
}

// An empty path returns false without writing anything.
bool TKVTreeItems::SaveToFile(const QString &Path) const
{
    if (Path.isEmpty()) return false;
    // A tree too large to be read again keeps the cache it had.
    return Korvabine::KVWriteSideFile(Path, SaveToBytes(), nullptr, TreeMaxFileSize);
}
