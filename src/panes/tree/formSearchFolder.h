#pragma once
// Finds folders by name in the whole cached tree of a folder tree control, collapsed branches
// included, and lets the user pick one.

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QListWidget;
class QPushButton;
class TKVFolderTreeView;

class TfSearchFolder : public QDialog
{
    Q_OBJECT
public:
    explicit TfSearchFolder(QWidget *Owner = nullptr);

    // Shows the window modally over Tree's folders; the chosen path, empty when cancelled. The
    // caller reads the search text from cbSearch afterwards.
    QString Execute(TKVFolderTreeView *Tree);
    // Lists the folders whose name holds the search text; an empty text keeps the last results.
    void Search();

    QLineEdit *cbSearch;
    QPushButton *btnSearch;
    QListWidget *lbResult;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void Choose();
    class TDelegate;

    QString FPath;
    TKVFolderTreeView *FTree = nullptr;
};

// The search window while the folder-tree window runs it; null otherwise.
inline QPointer<TfSearchFolder> fSearchFolder;
