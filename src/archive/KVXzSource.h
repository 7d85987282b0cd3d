#pragma once
// An ".xz" file fed to the compression library already decompressed, by every core: the library's
// own xz reader uses one, which makes listing and extracting a large tar.xz (two passes over the
// stream) twice as slow as one pass of a command-line tool.

#include <QString>

struct archive;

namespace KVArk {

// True when the file at Path begins with the xz magic bytes.
bool IsXzFile(const QString &Path);
// Opens A over the decompressed bytes of the xz file at Path. False with Error set when the file
// cannot be opened or the decoder cannot start; damaged or truncated data fails the first read that
// reaches it.
bool OpenXzSource(archive *A, const QString &Path, QString &Error);

} // namespace KVArk
