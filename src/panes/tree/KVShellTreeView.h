#pragma once
// The path tree beside a pane's list: a tree over the local file system that reads a folder's
// children on its first expansion, follows the pane's folder (SetPath) and tells which folder is
// selected. Every node owns one path item. Expanding never opens or runs anything; a node that is
// not a folder simply has no children. A node's label can be edited to rename its folder.

#include "panes/tree/KVShellTreeRoots.h"

#include <QTreeWidget>

#include <functional>
#include <memory>

class QMenu;

namespace pruvoShell {
class TKVShellFolder;
class TKVShellImageList;
} // namespace pruvoShell

namespace Kvshelltreeview {

using TAddFolderEvent =
    std::function<void(QObject *Sender, pruvoShell::TKVShellFolder *Folder, bool &CanAdd)>;

class TKVShellTreeNode;

class TKVCustomShellTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TKVCustomShellTreeView(QWidget *Owner = nullptr);
    ~TKVCustomShellTreeView() override;

    TAddFolderEvent OnAddFolder;
    // Runs before a node expands; clearing Allow keeps it closed.
    std::function<void(QObject *Sender, QTreeWidgetItem *Node, bool &Allow)> OnExpanding;
    // A label edit ended with Text; the handler may change it before the folder is renamed.
    std::function<void(QObject *Sender, QTreeWidgetItem *Node, QString &Text)> OnEdited;
    // A rename the file system refused (a KVError code); without a handler the error box shows it.
    std::function<void(QObject *Sender, quint32 Code)> OnRenameError;
    std::function<void(QObject *Sender)> OnChange;
    std::function<void(QObject *Sender)> OnEnter;
    std::function<void(QObject *Sender)> OnExit;
    // Key presses before the tree's own handling; set Handled to stop it.
    std::function<void(QObject *Sender, QKeyEvent *Event, bool &Handled)> OnKeyDown;
    // A right click (or the menu key) on a node, which is selected first; a handler that leaves
    // Handled false gets the file menu of the selected folder.
    std::function<void(QObject *Sender, const QPoint &Pos, bool &Handled)> OnContextPopup;
    // Lets the owner colour a node before it is drawn.
    std::function<void(QObject *Sender, QTreeWidgetItem *Node, QStyleOptionViewItem &Option)>
        OnCustomDrawItem;

    // The menu shown for the tree while it is open; null otherwise.
    QMenu *ContextMenu2 = nullptr;

    QString Root() const { return FRootName; }
    // A root name or a folder. Raises pruvoShell::EKVShellError "CreateRootFolder" when the text
    // stands for no folder here; the tree and the root text then stay as they were.
    void SetRoot(const QString &Text);
    TShellObjectTypes ObjectTypes() const { return FObjectTypes; }
    void SetObjectTypes(TShellObjectTypes Types);
    bool UseShellImages() const { return FUseShellImages; }
    void SetUseShellImages(bool Value);
    // The folders the root names stand for; tests give their own. Rebuilds the tree.
    void SetPlaces(const TKVShellPlaces &Places);
    const TKVShellPlaces &Places() const { return FPlaces; }
    // The icons; a pane may share its own registry.
    void SetImages(std::shared_ptr<pruvoShell::TKVShellImageList> Images);

    // Selects Path's node, expanding the nodes on the way; a path whose node cannot be listed (a
    // hidden folder while hidden ones are not) selects the deepest folder found on the way. False,
    // with the selection unchanged, when Path does not exist.
    bool SetPath(const QString &Path);
    QString GetPath() const;
    pruvoShell::TKVShellFolder *SelectedFolder() const;
    // The item of node I in tree order (the nodes that exist, top to bottom); null past the end.
    pruvoShell::TKVShellFolder *GetFolder(int I) const;
    pruvoShell::TKVShellFolder *FolderOf(QTreeWidgetItem *Node) const;
    // The existing node of Path at or below Start (the whole tree without one); null when none.
    QTreeWidgetItem *FindNode(const QString &Path, QTreeWidgetItem *Start = nullptr) const;
    // Reads Node's subtree again (the top node without one), keeping expanded folders expanded
    // and the selection and the top row where they still exist.
    void Refresh(QTreeWidgetItem *Node = nullptr);
    void ClearItems();

protected:
    virtual bool CanExpand(QTreeWidgetItem *Node);
    virtual void DoChange();
    // A finished label edit; false keeps the old text.
    virtual bool Edit(QTreeWidgetItem *Node, const QString &Text);

    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    friend class TKVShellTreeNode;
    class TDelegate;

    void RootChanged();
    void CreateRoot(const TKVShellRoot &Root);
    void PopulateNode(TKVShellTreeNode *Node);
    TKVShellTreeNode *InitNode(TKVShellTreeNode *Parent, const QString &Name, const QString &Label);
    void SetNodeLook(TKVShellTreeNode *Node);
    void ExpandNode(TKVShellTreeNode *Node);
    void OnItemExpanded(QTreeWidgetItem *Item);
    QIcon FolderIcon(const QString &Path, bool IsFolder);

    QString FRootName = QStringLiteral("rfDesktop");
    QString FPreviousRoot;
    TKVShellPlaces FPlaces;
    TShellObjectTypes FObjectTypes = otFolders;
    bool FBuildingRoot = false;
    bool FUpdating = false;
    bool FUseShellImages = true;
    int FInternal = 0; // node texts set by the tree itself, not by an edit
    std::shared_ptr<pruvoShell::TKVShellImageList> FImages;
    QHash<qint64, QIcon> FIcons;
};

// Only publishes what the custom tree has; kept for the name the owners use.
class TKVShellTreeView : public TKVCustomShellTreeView
{
    Q_OBJECT
public:
    using TKVCustomShellTreeView::TKVCustomShellTreeView;
};

} // namespace Kvshelltreeview
