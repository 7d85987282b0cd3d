#pragma once
// Folders for rename tests: files that each hold their own name, so that a check sees where every
// file's bytes went, and the folder's contents as one sorted list.

#include <QString>
#include <QStringList>

// Creates each name in Dir: a file holding the name, or a folder for a name ending in "/".
// Returns the full paths, folders without their "/".
QStringList KVMakeNamedFiles(const QString &Dir, const QStringList &Names);
// Every entry of Dir as "name=content" ("name/" for a folder, "<missing>" for what cannot be read),
// sorted.
QStringList KVFolderContents(const QString &Dir);
