#pragma once
// Checks that keep what an archive holds inside the folder it is extracted to. Archives are outside
// input: a name or link target may try to reach anywhere. The lexical checks are pure; the resolved
// checks look at the disk as it is now.

#include <QString>

namespace KVArcPath {

// The entry's name as a clean relative path ("/"-separated, no "." or empty parts), or an empty
// text when it must be refused: absolute, holding a ".." part, empty, or holding a NUL.
QString SafeRelativePath(const QString &EntryName);

// True when a symbolic link stored at RelativeLink (already a safe relative path) with Target would
// point inside the extraction root, judged by name alone: relative, and its ".." parts never climb
// above the root.
bool LinkTargetInside(const QString &RelativeLink, const QString &Target);

// True when Path equals Root or lies below it, both absolute and clean, compared by components.
bool IsInside(const QString &Root, const QString &Path);

// Where Path leads on disk now: the deepest existing ancestor resolved through every link, then the
// rest of the path appended by name. Root must be a canonical folder; false when the result is not
// inside it. A dangling link is judged by where it would lead.
bool ResolvesInside(const QString &Root, const QString &Path);

// A free name beside Target (in its folder, so that a rename puts it in place without crossing a
// file system) for an entry's data while it is written.
QString PartNameBeside(const QString &Target);

// Creates Folder and its parents by their bytes (Qt's own calls would change a name that is not
// UTF-8); true when it exists afterwards.
bool MakeFolders(const QString &Folder);

} // namespace KVArcPath
