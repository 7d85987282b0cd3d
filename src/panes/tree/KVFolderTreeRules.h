#pragma once
// The folder-tree window's rules without a screen: favourite keys, expanding by level and all at
// once, the excluded folders, the tree colours of the colour file, the name proposed for a new
// folder and the folder search over a whole store.

#include "panes/tree/KVCustomFolderTreeView.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

class TKVTreeItems;
class TKVTreeItem;

namespace Kvfoldertreeview {

// From Focused through its subtree, every folder less than Levels below Focused is expanded and
// every deeper one collapsed.
void KVExpandByLevel(TKVTreeItems &Items, TKVTreeItem *Focused, int Levels);
// Expands or collapses every folder below the root, recursively; nothing for a store of fewer than
// three folders.
bool KVExpandTree(TKVTreeItems &Items, bool Expand);

// The folders a scan skips: the lines of File that are absolute paths, without duplicates, sorted.
QStringList KVLoadTreeExcludes(const QString &File);

// The tree colours of a colour file (UTF-16, or as its byte-order mark says): KVTBACK, KVTLINE,
// KVTFORE, KVTFOCUSED, KVTOPENED and KVTHINT; a missing or malformed value is black. False (and
// Colors untouched) when the file cannot be read.
bool KVReadTreeColors(const QString &File, TKVTreeColorMap &Colors);

// Today's date in the locale's short form as a folder name: characters a file name cannot hold
// (the date separator "/" among them) become "-".
QString KVDateFolderName(const QDate &Date, const QLocale &Locale = QLocale());

// Full paths of the folders of the store whose name contains Text without regard to case, in tree
// order, collapsed branches included; the root (named by its mount point) is not a match. Nothing
// for an empty text.
QStringList KVSearchFolders(const TKVTreeItems &Items, const QString &Text);

} // namespace Kvfoldertreeview
