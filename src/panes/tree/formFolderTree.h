#pragma once
// The folder-tree window: a modal picker over the cached folder tree of one drive at a time, with
// drive buttons, an address box, special folders, favourites, a search, and commands to rename,
// create, delete and show folders and to expand, collapse and refresh the tree.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class TKVButtonBar;
class TKVFolderTreeView;
class TKVPaintPanel;

// Deletes a folder for good: 0 or the error code of what stayed. A program that links the file
// jobs installs their delete engine here; without one, a link in the folder's place is removed as
// a link and a real folder with what it holds.
using TKVFolderTreeDeleter = quint32 (*)(const QString &Path);
void KVSetFolderTreeDeleter(TKVFolderTreeDeleter Deleter);

class TfFolderTree : public QDialog
{
    Q_OBJECT
public:
    explicit TfFolderTree(QWidget *Owner = nullptr);
    ~TfFolderTree() override;

    // Moves the tree to StartPath (its drive's cache, or a scan), shows the window modally and
    // returns the chosen folder; empty when cancelled.
    QString Execute(const QString &StartPath);

    // OK and a double click: a folder that exists is chosen and closes the window; otherwise the
    // user is told, and a focused folder that is gone from the disk leaves the cached tree.
    bool SelectPath(const QString &Path);
    // Moves the focused folder to the Trash (Recycle) or deletes it for good, after asking; the
    // drive's root never goes. True when the folder is gone.
    bool DeleteFolder(bool Recycle);
    void RenameFolder();
    void NewFolder();
    void ShowProperties();
    // Expands (Levels > 0) the focused folder's subtree down to that many levels below it.
    void ExpandByLevel(int Levels);
    void ExpandTree(bool Expand);
    void ExpandFocused(bool Expand, bool Recursive);
    void GoToSpecialFolder(int Tag);
    void ToggleHiddenFolders();
    void Search();

    QString ChosenPath() const { return FPath; }
    QString FindText() const { return FFindText; }

    QToolBar *tbMainMenu;
    QToolButton *tbFolder;
    QToolButton *tbTree;
    QToolButton *tbFavorites;
    QToolButton *tbSearch;
    QToolButton *tbSpecial[5];
    QLabel *lFindText;
    TKVPaintPanel *pTop;
    QLabel *lAddress;
    QComboBox *cbAddress;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    TKVPaintPanel *pMain;
    TKVPaintPanel *pDrives;
    QFrame *Shape1;
    TKVFolderTreeView *TreeView;
    TKVButtonBar *bbFunctions;
    QMenu *miFolder;
    QMenu *miTree;
    QMenu *pmFavorites;
    QAction *miShowHiddenFolder;
    QButtonGroup *FDriveButtons;

    // Asks before a folder is deleted; tests and callers without a screen replace it. The text
    // says whether the folder goes to the Trash or for good.
    std::function<bool(QWidget *Owner, const QString &Path, bool Recycle)> OnConfirmDelete;
    // Moves a folder to the Trash; tests replace it to make it fail.
    std::function<bool(const QString &Path)> OnMoveToTrash;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void done(int Result) override;

private:
    void CreateMenus();
    // CreateMenus' steps: the two menus, the toolbar's buttons, the keys that work anywhere.
    void CreateFolderAndTreeMenus();
    void CreateToolbarButtons();
    void CreateWindowKeys();
    void CreateDriveButtons();
    void CreateFavoriteMenus();
    void ApplySettings();
    void HookTree();
    bool TreeKey(QKeyEvent *Event);
    void FunctionClick(int Index);
    void SetDriveOf(QChar Letter);
    void SaveOnClose();

    QString FPath;
    QString FFindText;
    bool FClosed = false;
};

// The window while KVSelectFolder runs; null otherwise.
inline QPointer<TfFolderTree> fFolderTree;

namespace Korvabine {
// Shows the folder-tree window at StartPath (Caption replaces the window's own when not empty) and
// returns the folder the user chose; empty when the window was cancelled or closed.
QString KVSelectFolder(const QString &StartPath, const QString &Caption = QString());
} // namespace Korvabine
