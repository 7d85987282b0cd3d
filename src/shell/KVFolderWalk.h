#pragma once
// The folder walk behind the folder sizes, for callers that must be able to stop it.

#include <QString>
#include <functional>

namespace pruvoShell {
// As ScanFolder; Continue is asked now and then during the walk, and a false answer stops it
// (the result is then false).
bool ScanFolderWhile(const QString &Folder, qint64 &FileCount, qint64 &TotalSize, bool *Complete,
                     const std::function<bool()> &Continue);
} // namespace pruvoShell
