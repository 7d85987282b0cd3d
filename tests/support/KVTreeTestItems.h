#pragma once
// Reading a folder tree in tests: the whole tree as one line, and the item at a path.

#include "panes/tree/KVTreeItems.h"

#include <QString>
#include <QStringList>

// Every item in order as dots for its level, its name (RootAs in place of the root's when given),
// "-" when collapsed and "+" when its sub-folders were never read: ".docs .src- ..lib+".
inline QString KVTreeDump(const TKVTreeItems &Tree, const QString &RootAs = QString())
{
    QStringList out;
    for (TKVTreeItem *i = Tree.Root(); i; i = TKVTreeItems::NextItem(i))
        out << QString(i->FLevel, QLatin1Char('.')) + (i->FParent || RootAs.isNull() ? i->FName : RootAs) +
                   (i->FUnscanned  ? "+"
                    : i->FExpanded ? ""
                                   : "-");
    return out.join(' ');
}

// The item at the "/"-separated path of names below the root (the root for an empty path), or null.
inline TKVTreeItem *KVTreeItemAt(const TKVTreeItems &Tree, const QString &Path)
{
    TKVTreeItem *at = Tree.Root();
    if (Path.isEmpty()) return at;
    for (const QString &n : Path.split('/')) {
        at = at->FFirstChild;
        while (at && at->FName != n)
            at = at->FNextSibling;
        if (!at) return nullptr;
    }
    return at;
}
