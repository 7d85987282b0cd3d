#pragma once
// The tool window "Shortcut Keys": every line of the main window's shortcut list with its caption
// and key, narrowed by a search box as the user types. A double-click runs the key editor for that
// line; a confirmed key is stored in the list at once and announced through OnShortCutChanged, on
// which the main window saves the shortcut file and gives its menus the new keys. Modeless, on
// top, slightly transparent; it frees itself when it closes (also by Esc).

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class TKVShortCutList;

class TfShortcut : public QWidget
{
    Q_OBJECT
public:
    explicit TfShortcut(QWidget *Owner = nullptr);
    ~TfShortcut() override;

    QLineEdit *eSearch;
    QLabel *lTip;
    QTreeWidget *lvShortCut; // caption, key text; each row's line index under Qt::UserRole

    TKVShortCutList *FShortCutList = nullptr; // the main window's, not owned; no rows while unset

    // Runs after a key was stored, with the name of the line that changed.
    std::function<void(const QString &Name)> OnShortCutChanged;
    // Whether the command a line names can be reached at all; unset, every line is. Lines of
    // commands that cannot are not listed.
    std::function<bool(const QString &Name)> OnIsReachable;

    // Rebuilds the rows that match the filter (blanks dropped, case ignored).
    void UpdateListView(const QString &Filter);
    // The width that shows every row's caption and key whole, the rows filled first.
    int NeededWidth();
    // Runs the key editor for the focused row.
    void lvShortCutDblClick();

protected:
    void showEvent(QShowEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
};

// The one open overview window; cleared when it closes.
inline TfShortcut *fShortcut = nullptr;

// The main window's "Shortcut Keys" command: when no overview window is open, opens one beside
// Main (right of it, pulled into the screen's work area, 300 wide, Main's height) on List, with
// OnChanged as its change event and Reachable as its filter, and gives it the keyboard focus.
// Returns the open window.
TfShortcut *KVOpenShortcutWindow(QWidget *Main, TKVShortCutList *List,
                                 std::function<void(const QString &Name)> OnChanged,
                                 std::function<bool(const QString &Name)> Reachable = {});
