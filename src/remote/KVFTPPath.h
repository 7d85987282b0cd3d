#pragma once
// Remote paths: "/"-separated text with the root "/". Every remote path is split and joined here.

#include <QByteArray>
#include <QString>

namespace Korvabine {

// Cuts the path at its last "/" (the "/" goes too); unchanged without one. "/a/b" gives "/a",
// "/a" and "/" give "".
QString FTPPathRemoveFileSpecW(const QString &Path);
// Appends "/" unless the path is empty or already ends with one, then the name as it is.
QString FTPPathAppendW(const QString &Path, const QString &Name);
// The folder, a "/" unless it is empty or ends with one, then the name. "" and "x" give "x".
QString FTPPathCombineW(const QString &Dir, const QString &Name);

// A name a server listed that may stand for one entry: not empty, not "." or "..", and without
// "/", NUL, CR or LF. Anything else never becomes a local path or part of a command.
bool KVIsSafeRemoteName(const QString &Name);
// Text that may travel inside one protocol command: no NUL, CR or LF.
bool KVIsSafeCommandText(const QString &Text);

// SFTP names travel as the system's bytes; names that are not UTF-8 survive the round trip.
QByteArray KVWireName(const QString &Path);
QString KVNameFromWire(const QByteArray &Bytes);

} // namespace Korvabine
