#pragma once
// The main window's popup menus as data: every menu and item by its object name (the names that
// "shortcut.ini" and the language files key on), caption, Tag and place, and the builder that
// turns the table into QMenus and QActions under the form.

#include <QList>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace Korvabine {

enum TKVMenuItemFlag : unsigned {
    mifNone = 0,
    mifSub = 1,       // inside the submenu of the nearest item above without this flag
    mifHidden = 2,    // never shown; still runs when a key is bound to it
    mifRadio = 4,     // one of a group of exclusive items
    mifDisabled = 8,  // shown disabled by the form itself
    mifCheckable = 16 // shows a tick
};

struct TKVMenuItemDef
{
    const char *Menu;    // object name of the popup menu
    const char *Name;    // object name of the item; separators too have names
    const char *Caption; // "-" for a separator; "\t" written as backslash and t
    int Tag;
    unsigned Flags;
};

// The popup menus in the order the menu bar shows the first nine, then the others.
const QList<const char *> &KVMainMenuNames();
// The menu-bar menus, in the order a key is offered to them.
const QList<const char *> &KVMenuBarMenuNames();
// Every item of every menu, in menu order.
const QList<TKVMenuItemDef> &KVMainMenuItems();

// The caption as a menu shows it: the two characters backslash and t become the tab before the
// key hint.
QString KVMenuCaption(const char *Caption);

// Builds the menus as children of Form; each action gets its object name, caption and its Tag as
// data. Returns the menus in KVMainMenuNames() order.
QList<QMenu *> KVBuildMainMenus(QWidget *Form);

} // namespace Korvabine
