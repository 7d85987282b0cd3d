#pragma once
// Keeps the drives' tree cache files in step with the folders the program creates, copies, moves,
// renames and deletes, without any control: each operation loads a cache file into a store of its
// own, edits it and writes it back. Nothing here creates a cache file or scans a folder.

#include <QList>
#include <QString>

// One folder concerned: its full path, and for a folder that now has another name, that name.
// The two are kept apart because a folder name may itself hold "=".
struct TKVTreePathEntry
{
    QString Path;
    QString NewName;
};

class TKVTreeListManager
{
public:
    QList<TKVTreePathEntry> FPaths;
    bool FTreeFileInRoot = false;
    // Folder of the serial-named cache files; the caller sets it whether or not files may lie in
    // drive roots, since a root the user cannot write keeps its file here too.
    QString FTreeDataFolder;

    void AddPath(const QString &Path, const QString &NewName = QString()) { FPaths.append({Path, NewName}); }

    // The cache file of the path's drive; an empty path stands for the first entry's.
    QString GetTreeFileName(const QString &Path = QString()) const;
    // Removes the listed folders (looked up in the first entry's drive).
    void Delete();
    // Copies the listed folders' subtrees under Destination; a move also removes them at the source.
    void Copy(const QString &Destination, bool Move);
    // Gives the listed folders their new names.
    void Rename();
    // Adds one new folder Name under Parent.
    void Add(const QString &Parent, const QString &Name);
};
