/*
 * Splits and joins remote paths by plain text operations on "/", and checks server-given names and
 * command text before they become paths or commands. The wire conversions hand the text to
 * KVEncodeName and KVDecodeName unchanged.
 */
#include "remote/KVFTPPath.h"

#include "shell/KVFileTypes.h"

namespace Korvabine {

QString FTPPathRemoveFileSpecW(const QString &Path)
{
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
    // A "/" at index 0 gives left(0), so "/a" yields the empty string, not the root.
    return slash < 0 ? Path : Path.left(slash);
}

QString FTPPathAppendW(const QString &Path, const QString &Name)
{
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path + Name;
    return Path + QLatin1Char('/') + Name;
}

QString FTPPathCombineW(const QString &Dir, const QString &Name)
{
    return FTPPathAppendW(Dir, Name);
}

bool KVIsSafeCommandText(const QString &Text)
{
    for (const QChar c : Text)
        if (c == QChar(0) || c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
    return true;
}

bool KVIsSafeRemoteName(const QString &Name)
{
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..")) return false;
    return !Name.contains(QLatin1Char('/')) && KVIsSafeCommandText(Name);
}

QByteArray KVWireName(const QString &Path)
{
    return KVEncodeName(Path);
}

QString KVNameFromWire(const QByteArray &Bytes)
{
    return KVDecodeName(Bytes);
}

} // namespace Korvabine
