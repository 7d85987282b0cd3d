/*
 * Shows a root resolved by ResolveRoot as a QTreeWidget whose nodes each own a TKVShellFolder, and
 * reads a folder's children only when the folder is first opened. SetRoot, SetObjectTypes,
 * SetPlaces and SetImages end in CreateRoot, which clears the tree and builds either a synthetic
 * top with its place tops or one folder node. Opening a node goes through CanExpand, which asks
 * OnExpanding and then lists the folder. SetPath walks PathChain down from the closest top, and
 * Refresh rebuilds one subtree and restores what was open and selected. FUpdating blocks re-entry
 * into these rebuilds, and FBuildingRoot keeps OnChange quiet while nodes are torn down or made.
 */
#include "panes/tree/KVShellTreeView.h"

#include "core/formMsgBox.h"
#include "shell/KVShellContextMenu.h"
#include "shell/KVShellUtils.h"
#include "shell/KVSysImageList.h"
#include "shell/KVTextUtils.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStyledItemDelegate>

using pruvoShell::TKVShellFolder;

namespace Kvshelltreeview {

namespace {
// Item data role that carries the ghosted flag from SetNodeLook to TDelegate.
constexpr int GhostedRole = Qt::UserRole + 1;

// Shows the wait cursor for its lifetime. Qt stacks override cursors, so nested instances unwind
// in order.
class TWaitCursor
{
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// Sets a flag for one scope and then restores the old value, not false, so a nested guard leaves
// an outer guard's flag set.
class TFlag
{
public:
    explicit TFlag(bool &Flag) : FFlag(Flag), FOld(Flag) { FFlag = true; }
    ~TFlag() { FFlag = FOld; }
    TFlag(const TFlag &) = delete;
    TFlag &operator=(const TFlag &) = delete;

private:
    bool &FFlag;
    bool FOld;
};
} // namespace

// A node and the path item it owns; a synthetic top (the desktop, the computer) owns none.
class TKVShellTreeNode : public QTreeWidgetItem
{
public:
    // The tree pointer routes label edits back to Edit; a null Item makes a synthetic top.
    TKVShellTreeNode(TKVCustomShellTreeView *Tree, std::unique_ptr<TKVShellFolder> Item)
        : QTreeWidgetItem(QTreeWidgetItem::UserType), Folder(std::move(Item)), FTree(Tree)
    {}
    // Children go first: their items point at this node's item.
    ~TKVShellTreeNode() override { qDeleteAll(takeChildren()); }

    // An edit of the label arrives as the edit role; the tree's own texts use the display role.
    void setData(int Column, int Role, const QVariant &Value) override
    {
        // The edit is not stored here. Edit sets the label only after the rename succeeds, through
        // setText, which uses the display role and so does not come back here.
        if (Column == 0 && Role == Qt::EditRole && FTree) {
            FTree->Edit(this, Value.toString());
            return;
        }
        QTreeWidgetItem::setData(Column, Role, Value);
    }

    std::unique_ptr<TKVShellFolder> Folder;
    // Set once the children have been listed, so opening the node again does not list them again;
    // Refresh clears it.
    bool Populated = false;

private:
    TKVCustomShellTreeView *FTree;
};

namespace {
TKVShellTreeNode *asNode(QTreeWidgetItem *Item)
{
    // Unchecked cast, which relies on every item this tree adds being a TKVShellTreeNode.
    return static_cast<TKVShellTreeNode *>(Item);
}

// Children's paths follow a folder that got a new name.
void updateChildPaths(QTreeWidgetItem *Item)
{
    for (int i = 0; i < Item->childCount(); ++i) {
        TKVShellTreeNode *child = asNode(Item->child(i));
        // Each child's absolute path is rebuilt from its parent's path and its own relative part.
        // The parent is updated before its children are visited, so the paths cascade top-down.
        if (child->Folder && child->Folder->Parent)
            child->Folder->AbsoluteIDList = pruvoShell::PathAppendComponent(
                child->Folder->Parent->AbsoluteIDList, child->Folder->RelativeIDList);
        updateChildPaths(child);
    }
}

bool isWithin(QTreeWidgetItem *Item, QTreeWidgetItem *Ancestor)
{
    // Item itself counts as within Ancestor; a null Item never does.
    for (QTreeWidgetItem *p = Item; p; p = p->parent())
        if (p == Ancestor) return true;
    return false;
}

// A top below a synthetic root, labelled with the name of its place.
bool isPlaceTop(TKVShellTreeNode *Node)
{
    // A top-level node has no parent, so it is never a place top.
    return Node->parent() && !asNode(Node->parent())->Folder;
}

void collectExpanded(QTreeWidgetItem *Item, QStringList &Paths)
{
    TKVShellTreeNode *node = asNode(Item);
    // Collapsed branches are not entered, so only open nodes reached through open parents are
    // recorded. A synthetic node adds no path, but its children are still visited.
    if (!Item->isExpanded()) return;
    if (node->Folder) Paths.append(node->Folder->PathName());
    for (int i = 0; i < Item->childCount(); ++i)
        collectExpanded(Item->child(i), Paths);
}
} // namespace

class TKVCustomShellTreeView::TDelegate : public QStyledItemDelegate
{
public:
    explicit TDelegate(TKVCustomShellTreeView *Tree) : QStyledItemDelegate(Tree), FTree(Tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.data(GhostedRole).toBool()) {
            // Hidden folders are drawn dimmed, as cut items are.
            Option->palette.setColor(QPalette::Text,
                                     Option->palette.color(QPalette::Disabled, QPalette::Text));
            Option->palette.setColor(QPalette::HighlightedText,
                                     Option->palette.color(QPalette::Disabled, QPalette::HighlightedText));
        }
        // The owner's hook runs last and can override the dimming or any other part of the option.
        if (FTree->OnCustomDrawItem) FTree->OnCustomDrawItem(FTree, FTree->itemFromIndex(Index), *Option);
    }

private:
    TKVCustomShellTreeView *FTree;
};

TKVCustomShellTreeView::TKVCustomShellTreeView(QWidget *Owner)
    : QTreeWidget(Owner), FImages(std::make_shared<pruvoShell::TKVShellImageList>())
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts from the edit key or a click on the already selected row.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new TDelegate(this));
    // Children are listed only when a node opens, so every expansion has to pass through
    // OnItemExpanded.
    connect(this, &QTreeWidget::itemExpanded, this, &TKVCustomShellTreeView::OnItemExpanded);
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        // Selection changes made during a rebuild or teardown are not reported.
        if (!FBuildingRoot) DoChange();
    });
    FPlaces = TKVShellPlaces::FromSystem();
    RootChanged();
}

TKVCustomShellTreeView::~TKVCustomShellTreeView()
{
    // Set so that clearing the items during destruction does not fire OnChange through
    // currentItemChanged.
    FBuildingRoot = true;
    ClearItems();
}

void TKVCustomShellTreeView::SetRoot(const QString &Text)
{
    // The same name in any letter case does nothing. A name that cannot be resolved throws before
    // any state changes.
    if (Text.compare(FRootName, Qt::CaseInsensitive) == 0) return;
    TKVShellRoot root;
    if (!ResolveRoot(Text, FPlaces, root))
        throw pruvoShell::EKVShellError("CreateRootFolder", KVError::PathNotFound);
    FPreviousRoot = FRootName;
    FRootName = Text;
    // During another update only the name is stored and the tree is not rebuilt.
    if (FUpdating) return;
    TFlag updating(FUpdating);
    CreateRoot(root);
}

void TKVCustomShellTreeView::SetObjectTypes(TShellObjectTypes Types)
{
    FObjectTypes = Types;
    // The tree is rebuilt because the type filter applies only when nodes are listed.
    RootChanged();
}

void TKVCustomShellTreeView::SetUseShellImages(bool Value)
{
    if (FUseShellImages == Value) return;
    FUseShellImages = Value;
    // The nodes keep their places; only their pictures change.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        // A node without a folder gets the picture FolderIcon gives for an empty path and counts
        // as a folder.
        const TKVShellFolder *f = FolderOf(*it);
        if (!Value)
            (*it)->setIcon(0, QIcon());
        else
            (*it)->setIcon(0, FolderIcon(f ? f->PathName() : QString(), !f || f->IsFolder()));
    }
}

void TKVCustomShellTreeView::SetPlaces(const TKVShellPlaces &Places)
{
    FPlaces = Places;
    RootChanged();
}

void TKVCustomShellTreeView::SetImages(std::shared_ptr<pruvoShell::TKVShellImageList> Images)
{
    // A null list or the same list changes nothing. A new list drops the icon cache, whose keys
    // are indices into the old list.
    if (!Images || Images == FImages) return;
    FImages = std::move(Images);
    FIcons.clear();
    RootChanged();
}

void TKVCustomShellTreeView::RootChanged()
{
    // A RootChanged call made while a rebuild is running is dropped, not queued.
    if (FUpdating) return;
    TFlag updating(FUpdating);
    TKVShellRoot root;
    // A root that went away keeps the tree it had; only SetRoot reports the failure.
    if (ResolveRoot(FRootName, FPlaces, root)) CreateRoot(root);
}

void TKVCustomShellTreeView::CreateRoot(const TKVShellRoot &Root)
{
    TFlag building(FBuildingRoot);
    // Old nodes are deleted while FBuildingRoot keeps OnChange quiet.
    ClearItems();
    TKVShellTreeNode *top;
    if (Root.Synthetic()) {
        top = new TKVShellTreeNode(this, nullptr);
        top->setText(0, Root.Name);
        if (FUseShellImages) top->setIcon(0, FolderIcon(QString(), true));
        addTopLevelItem(top);
        for (const TKVShellTop &t : Root.Tops)
            InitNode(top, t.Path, t.Name);
        // The synthetic top's children are its fixed place tops, so it is never listed.
        top->Populated = true;
        top->setExpanded(true);
    } else {
        top = InitNode(nullptr, Root.Path, QString());
        // OnAddFolder may refuse the root folder, which leaves the tree empty.
        if (!top) return;
        ExpandNode(top);
    }
    // Still inside FBuildingRoot's scope, so selecting the new top does not fire OnChange.
    setCurrentItem(top);
}

void TKVCustomShellTreeView::ClearItems()
{
    TFlag building(FBuildingRoot);
    clear();
}

TKVShellTreeNode *TKVCustomShellTreeView::InitNode(TKVShellTreeNode *Parent, const QString &Name,
                                                   const QString &Label)
{
    // A place top or the root folder gets a null parent item, so its folder stands alone.
    TKVShellFolder *parentItem = Parent ? Parent->Folder.get() : nullptr;
    auto item = std::make_unique<TKVShellFolder>(parentItem, Name);
    if (OnAddFolder) {
        bool canAdd = true;
        // The owner sees the folder before any node exists and can veto it by clearing canAdd.
        OnAddFolder(this, item.get(), canAdd);
        if (!canAdd) return nullptr;
    }
    auto *node = new TKVShellTreeNode(this, std::move(item));
    node->setText(0, Label.isEmpty() ? node->Folder->DisplayName() : Label);
    SetNodeLook(node);
    // Tops below a synthetic root may be slow network mounts: they are read when opened.
    const bool folder = node->Folder->IsFolder();
    // Non-folders never get an indicator. A place top always gets one without probing; other
    // folders get one only if they hold at least one listed entry.
    const bool children =
        folder && (Parent && !parentItem ? true : GetHasSubItems(node->Folder->PathName(), FObjectTypes));
    node->setChildIndicatorPolicy(children ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicator);
    if (Parent)
        Parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

void TKVCustomShellTreeView::SetNodeLook(TKVShellTreeNode *Node)
{
    const TKVShellFolder *f = Node->Folder.get();
    const quint8 props = f->Properties();
    // Stored as item data so that the delegate can dim hidden folders when drawing.
    Node->setData(0, GhostedRole, bool(props & TKVShellFolder::PropGhosted));
    if (FUseShellImages) Node->setIcon(0, FolderIcon(f->PathName(), props & TKVShellFolder::PropFolder));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The labels of tops are names of places, not of folders.
    if (f->Parent) flags |= Qt::ItemIsEditable;
    Node->setFlags(flags);
}

QIcon TKVCustomShellTreeView::FolderIcon(const QString &Path, bool IsFolder)
{
    using namespace pruvoShell;
    int overlay = KVOverlayNone;
    // An empty path stands for a synthetic top and gets the named desktop icon.
    const int index = Path.isEmpty()
                          ? FImages->GetNamedIconIndex(QStringLiteral("user-desktop"))
                          : FImages->GetIconIndex(Path, IsFolder ? KVAttr::Directory : 0, false, &overlay);
    if (index < 0) return {};
    // The key packs the icon index with the overlay; e.g. index 7 with overlay 2 gives 30. Keys
    // stay distinct as long as the overlay is 0 to 3.
    const qint64 key = qint64(index) * 4 + overlay;
    auto found = FIcons.constFind(key);
    if (found != FIcons.constEnd()) return *found;
    QIcon icon;
    // Both sizes, so a screen at twice the density gets a sharp picture.
    icon.addPixmap(QPixmap::fromImage(FImages->GetIcon(index, sisSmall, overlay)));
    icon.addPixmap(QPixmap::fromImage(FImages->GetIcon(index, sisLarge, overlay)));
    if (IsFolder) {
        // For folders, the open-folder picture is added for the Selected mode, so the current
        // folder is drawn open.
        const int open = FImages->GetNamedIconIndex(QStringLiteral("folder-open"));
        if (open >= 0) {
            icon.addPixmap(QPixmap::fromImage(FImages->GetIcon(open, sisSmall, overlay)), QIcon::Selected);
            icon.addPixmap(QPixmap::fromImage(FImages->GetIcon(open, sisLarge, overlay)), QIcon::Selected);
        }
    }
    FIcons.insert(key, icon);
    return icon;
}

void TKVCustomShellTreeView::PopulateNode(TKVShellTreeNode *Node)
{
    // Marked before reading, so a synthetic node or an unreadable folder is not retried each time
    // it opens.
    Node->Populated = true;
    if (!Node->Folder) return;
    TWaitCursor wait;
    QList<TKVShellEntry> entries;
    // A folder that cannot be read simply has no children.
    if (ListChildren(Node->Folder->PathName(), FObjectTypes, entries))
        for (const TKVShellEntry &e : entries)
            InitNode(Node, e.Name, QString());
}

bool TKVCustomShellTreeView::CanExpand(QTreeWidgetItem *Item)
{
    TKVShellTreeNode *node = asNode(Item);
    bool allow = true;
    // OnExpanding may refuse, and a refused node is not listed.
    if (OnExpanding) OnExpanding(this, node, allow);
    if (allow && !node->Populated && node->Folder && node->Folder->IsFolder()) PopulateNode(node);
    // The indicator is reset from what was actually listed, so an empty folder loses its arrow
    // even when the expansion was refused.
    node->setChildIndicatorPolicy(node->childCount() ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
    return allow;
}

void TKVCustomShellTreeView::OnItemExpanded(QTreeWidgetItem *Item)
{
    // A refused expansion is undone at once.
    if (!CanExpand(Item)) collapseItem(Item);
}

void TKVCustomShellTreeView::ExpandNode(TKVShellTreeNode *Node)
{
    // An open node that was never listed is listed in place, because expanding an item that is
    // already open would not emit itemExpanded.
    if (Node->isExpanded()) {
        if (!Node->Populated) CanExpand(Node);
        return;
    }
    expandItem(Node);
}

void TKVCustomShellTreeView::DoChange()
{
    if (OnChange) OnChange(this);
}

pruvoShell::TKVShellFolder *TKVCustomShellTreeView::FolderOf(QTreeWidgetItem *Node) const
{
    return Node ? asNode(Node)->Folder.get() : nullptr;
}

pruvoShell::TKVShellFolder *TKVCustomShellTreeView::SelectedFolder() const
{
    return FolderOf(currentItem());
}

QString TKVCustomShellTreeView::GetPath() const
{
    const TKVShellFolder *f = SelectedFolder();
    return f ? f->PathName() : QString();
}

pruvoShell::TKVShellFolder *TKVCustomShellTreeView::GetFolder(int I) const
{
    int at = 0;
    for (QTreeWidgetItemIterator it(const_cast<TKVCustomShellTreeView *>(this)); *it; ++it, ++at)
        if (at == I) return FolderOf(*it);
    return nullptr;
}

QTreeWidgetItem *TKVCustomShellTreeView::FindNode(const QString &Path, QTreeWidgetItem *Start) const
{
    if (Path.isEmpty()) return nullptr;
    // A branch whose folder does not contain Path is skipped, so the search only goes down along
    // the path; nodes without a folder are always searched through.
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> find =
        [&](QTreeWidgetItem *Item) -> QTreeWidgetItem * {
        const TKVShellFolder *f = FolderOf(Item);
        if (f) {
            if (f->PathName() == Path) return Item;
            if (!pruvoShell::IsSubFolder(f->PathName(), Path)) return nullptr;
        }
        for (int i = 0; i < Item->childCount(); ++i)
            if (QTreeWidgetItem *r = find(Item->child(i))) return r;
        return nullptr;
    };
    if (Start) return find(Start);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem *r = find(topLevelItem(i))) return r;
    return nullptr;
}

bool TKVCustomShellTreeView::SetPath(const QString &Path)
{
    // Path must be an existing absolute entry; it is cleaned before it is compared with node
    // paths.
    if (!Korvabine::KVIsAbsolutePath(Path) || !pruvoShell::FileExists(Path)) return false;
    const QString path = QDir::cleanPath(Path);
    if (FUpdating || topLevelItemCount() == 0) return false;
    if (GetPath() == path) return true;
    TFlag updating(FUpdating);
    TKVShellTreeNode *current = asNode(topLevelItem(0));
    if (!current->Folder) {
        // The top holding the path most closely: Home before "/", the desktop folder before Home.
        TKVShellTreeNode *best = nullptr;
        for (int i = 0; i < current->childCount(); ++i) {
            TKVShellTreeNode *c = asNode(current->child(i));
            const QString p = c->Folder->PathName();
            // The longest matching top wins. E.g. for "/home/me/Desktop/x" with tops "/",
            // "/home/me" and "/home/me/Desktop", the desktop folder is chosen.
            if ((p == path || pruvoShell::IsSubFolder(p, path)) &&
                (!best || p.size() > best->Folder->PathName().size()))
                best = c;
        }
        if (best) current = best;
    }
    if (current->Folder) {
        // Each step opens the current node, which lists its children, and then picks the child
        // whose path equals the step. A step that was filtered out or vetoed stops the walk at the
        // deepest node reached.
        for (const QString &step : PathChain(current->Folder->PathName(), path)) {
            ExpandNode(current);
            TKVShellTreeNode *next = nullptr;
            for (int i = 0; i < current->childCount() && !next; ++i)
                if (asNode(current->child(i))->Folder->PathName() == step) next = asNode(current->child(i));
            if (!next) break;
            current = next;
        }
    }
    // FUpdating does not silence currentItemChanged; only FBuildingRoot does, so this selection
    // reports OnChange.
    setCurrentItem(current);
    scrollToItem(current);
    return true;
}

void TKVCustomShellTreeView::Refresh(QTreeWidgetItem *Item)
{
    if (!Item) Item = topLevelItem(0);
    if (!Item || FUpdating) return;
    TKVShellTreeNode *node = asNode(Item);
    const QString selected = GetPath();
    // The folder in the top visible row is remembered so that the view can scroll back to it.
    QTreeWidgetItem *topRow = itemAt(0, 0);
    const QString topPath = topRow && FolderOf(topRow) ? FolderOf(topRow)->PathName() : QString();
    QStringList expanded;
    collectExpanded(node, expanded);
    const bool wasExpanded = node->isExpanded();
    {
        TFlag updating(FUpdating);
        TFlag building(FBuildingRoot);
        TWaitCursor wait;
        setUpdatesEnabled(false);
        // The selection must not sit on a node about to go.
        if (isWithin(currentItem(), node)) setCurrentItem(node);
        // The children are deleted and the node is relisted; the node's own folder, which their
        // folders point at, stays alive.
        qDeleteAll(node->takeChildren());
        node->Populated = false;
        // A synthetic node resolves its root again, so changed places or drives show up.
        if (!node->Folder) {
            TKVShellRoot root;
            if (ResolveRoot(FRootName, FPlaces, root)) {
                node->setText(0, root.Name);
                for (const TKVShellTop &t : root.Tops)
                    InitNode(node, t.Path, t.Name);
            }
            node->Populated = true;
        } else if (node->Folder->IsFolder()) {
            // Place tops keep their place name as their label.
            if (!isPlaceTop(node)) node->setText(0, node->Folder->DisplayName());
            SetNodeLook(node);
            PopulateNode(node);
            node->setChildIndicatorPolicy(node->childCount() ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
        }
        // The node is collapsed and the saved paths are reopened in pre-order, so each open
        // relists its children before the deeper paths are looked up.
        node->setExpanded(false);
        for (const QString &p : expanded)
            if (QTreeWidgetItem *n = FindNode(p, node)) ExpandNode(asNode(n));
        if (wasExpanded) node->setExpanded(true);
        // The selection goes back to its folder, or to the nearest folder above it that is left.
        QTreeWidgetItem *select = nullptr;
        // Walks up from the saved selection: "/a/b/c" tries "/a/b/c", "/a/b", "/a" and then "/",
        // stopping at the first node found.
        for (QString p = selected; !p.isEmpty() && !select;
             p = p == QLatin1String("/") ? QString() : QFileInfo(p).path())
            select = FindNode(p);
        if (select) setCurrentItem(select);
        if (QTreeWidgetItem *t = FindNode(topPath)) scrollToItem(t, QAbstractItemView::PositionAtTop);
        setUpdatesEnabled(true);
    }
    // OnChange fires once, after the guards end, and only when the selected folder differs.
    if (GetPath() != selected) DoChange();
}

bool TKVCustomShellTreeView::Edit(QTreeWidgetItem *Item, const QString &Text)
{
    TKVShellTreeNode *node = asNode(Item);
    // An empty or unchanged text is not a rename. OnEdited may rewrite the text or clear it to
    // cancel.
    if (Text.isEmpty() || Text == node->text(0)) return false;
    QString text = Text;
    if (OnEdited) OnEdited(this, node, text);
    // Synthetic nodes and folders without a parent item, such as the root folder and place tops,
    // cannot be renamed.
    if (!node->Folder || !node->Folder->Parent || text.isEmpty()) return false;
    if (Korvabine::KVRefuseRenameInTrash(this, {node->Folder->PathName()})) return false;
    try {
        // A false return from Rename refuses without a message; a thrown error goes to
        // OnRenameError or, without it, to a message box.
        if (!node->Folder->Rename(text)) return false;
    } catch (const pruvoShell::EKVShellError &e) {
        if (OnRenameError)
            OnRenameError(this, e.Code);
        else
            Korvabine::ErrorMessage(e.Code, QString(), false);
        return false;
    }
    // The label and the descendants' paths change only after a successful rename.
    node->setText(0, text);
    updateChildPaths(node);
    if (node == currentItem()) DoChange();
    return true;
}

void TKVCustomShellTreeView::focusInEvent(QFocusEvent *Event)
{
    QTreeWidget::focusInEvent(Event);
    if (OnEnter) OnEnter(this);
}

void TKVCustomShellTreeView::focusOutEvent(QFocusEvent *Event)
{
    QTreeWidget::focusOutEvent(Event);
    if (OnExit) OnExit(this);
}

void TKVCustomShellTreeView::keyPressEvent(QKeyEvent *Event)
{
    bool handled = false;
    // OnKeyDown sees each key first and can keep it from the tree's own handling.
    if (OnKeyDown) OnKeyDown(this, Event, handled);
    if (!handled) QTreeWidget::keyPressEvent(Event);
}

void TKVCustomShellTreeView::contextMenuEvent(QContextMenuEvent *Event)
{
    if (Event->reason() == QContextMenuEvent::Mouse) {
        // A right click first selects the row under the pointer, so the menu acts on it; a
        // keyboard request uses the current row.
        if (QTreeWidgetItem *at = itemAt(Event->pos())) setCurrentItem(at);
    }
    bool handled = false;
    // OnContextPopup may destroy the tree. The guarded pointer is then null and nothing more is
    // done.
    QPointer<TKVCustomShellTreeView> alive(this);
    if (OnContextPopup) OnContextPopup(this, Event->pos(), handled);
    if (!alive || handled) return;
    const QString path = GetPath();
    if (path.isEmpty()) return;
    // For a keyboard request the menu opens at the bottom-left corner of the current row.
    const QPoint at = Event->reason() == QContextMenuEvent::Mouse
                          ? Event->globalPos()
                          : viewport()->mapToGlobal(visualItemRect(currentItem()).bottomLeft());
    DisplayContextMenu(this, path, at, &ContextMenu2);
}

} // namespace Kvshelltreeview
