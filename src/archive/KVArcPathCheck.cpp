/*
 * Keeps archive entry names and link targets from reaching outside an extraction folder, first by
 * name alone and then against the disk as it is now. The name checks fold "." and ".." through
 * FoldParts. ResolvesInside walks up to the deepest existing part of a path, resolves it with
 * realpath (or reads a dangling link), appends the rest by name and hands the result to IsInside.
 * Names go to system calls as bytes through KVEncodeName and come back through KVDecodeName.
 */
#include "archive/KVArcPathCheck.h"

#include "shell/KVFileTypes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace KVArcPath {

namespace {

// Folds "." and ".." of a "/"-separated path by name; false when ".." climbs above the start.
bool FoldParts(const QStringList &In, QStringList &Out)
{
    // Out is appended to and never cleared, so a caller may seed it; empty and "." parts vanish,
    // so "a//./b" folds to ["a","b"].
    for (const QString &part : In) {
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            // With Out empty a ".." has nothing to drop, meaning the path climbs above its start;
            // example: "a/../../b" drops "a", then fails on the second "..".
            if (Out.isEmpty()) return false;
            Out.removeLast();
            continue;
        }
        Out << part;
    }
    return true;
}

// Empty text when realpath fails, as for a missing part or a link that leads nowhere;
// ResolvesInside reads that as the dangling-link case.
QString RealPathOf(const QString &Path)
{
    char buffer[PATH_MAX];
    if (!::realpath(KVEncodeName(Path).constData(), buffer)) return QString();
    return KVDecodeName(QByteArray(buffer));
}

} // namespace

QString SafeRelativePath(const QString &EntryName)
{
    // Example: "a/./b//c" gives "a/b/c"; "a/../b" is refused although it stays inside, since any
    // ".." part refuses; "./" folds to empty text, which callers treat as refused.
    if (EntryName.isEmpty() || EntryName.startsWith(u'/') || EntryName.contains(QChar(0))) return QString();
    QStringList parts;
    for (const QString &part : EntryName.split(u'/')) {
        if (part == QLatin1String("..")) return QString();
        if (part.isEmpty() || part == QLatin1String(".")) continue;
        parts << part;
    }
    return parts.join(u'/');
}

bool LinkTargetInside(const QString &RelativeLink, const QString &Target)
{
    if (Target.isEmpty() || Target.startsWith(u'/') || Target.contains(QChar(0))) return false;
    // Example: link "d/l" with target "../x" starts from ["d"] and folds to ["x"], passing; target
    // "../../x" climbs above the root and fails.
    QStringList start = RelativeLink.split(u'/', Qt::SkipEmptyParts);
    if (!start.isEmpty()) start.removeLast(); // a link's target is relative to the folder that holds it
    QStringList folded;
    return FoldParts(start + Target.split(u'/'), folded);
}

bool IsInside(const QString &Root, const QString &Path)
{
    // The prefix gains a slash so that "/data2" is not taken as inside "/data".
    if (Path == Root) return true;
    const QString prefix = Root.endsWith(u'/') ? Root : Root + u'/';
    return Path.startsWith(prefix);
}

bool ResolvesInside(const QString &Root, const QString &Path)
{
    // Walk up to the deepest part that exists (a dangling link counts as existing).
    QString existing = Path;
    QStringList rest;
    struct stat st;
    // Each failing lstat moves the last component to the front of rest; example: "/r/a/b" with
    // only "/r" present leaves existing "/r" and rest ["a","b"]. When no slash is left past the
    // first character the walk cannot go higher and the path is refused.
    while (::lstat(KVEncodeName(existing).constData(), &st) != 0) {
        const int slash = existing.lastIndexOf(u'/');
        if (slash <= 0) return false;
        rest.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
    }
    QString resolved = RealPathOf(existing);
    if (resolved.isEmpty()) {
        // A dangling link: judge it by where its target would be.
        if (!S_ISLNK(st.st_mode)) return false;
        char target[PATH_MAX];
        // readlink writes no terminator; its returned length bounds the text, and one byte is held
        // back.
        const ssize_t n = ::readlink(KVEncodeName(existing).constData(), target, sizeof(target) - 1);
        if (n <= 0) return false;
        const QString text = KVDecodeName(QByteArray(target, int(n)));
        const int slash = existing.lastIndexOf(u'/');
        const QString folder = RealPathOf(slash <= 0 ? QStringLiteral("/") : existing.left(slash));
        if (folder.isEmpty()) return false;
        QStringList out;
        // A relative target is read from the link's own folder, itself resolved through its links;
        // an absolute one starts from the top.
        const QStringList start =
            text.startsWith(u'/') ? QStringList() : folder.split(u'/', Qt::SkipEmptyParts);
        if (!FoldParts(start + text.split(u'/'), out)) return false;
        resolved = u'/' + out.join(u'/');
    }
    QStringList parts = resolved.split(u'/', Qt::SkipEmptyParts);
    QStringList folded;
    // rest may still hold ".." parts, which fold against the resolved path and may climb out of
    // it.
    if (!FoldParts(parts + rest, folded)) return false;
    return IsInside(Root, u'/' + folded.join(u'/'));
}

QString PartNameBeside(const QString &Target)
{
    const QString folder = Target.left(Target.lastIndexOf(u'/'));
    struct stat st;
    for (;;) {
        // 48 random bits as twelve hex digits behind a leading dot, drawn again until lstat finds
        // nothing there; the name is free only as of that check.
        const QString name = folder + QStringLiteral("/.kvpart-%1")
                                          .arg(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull,
                                               12, 16, QLatin1Char('0'));
        if (::lstat(KVEncodeName(name).constData(), &st) != 0) return name;
    }
}

bool MakeFolders(const QString &Folder)
{
    const QByteArray bytes = KVEncodeName(Folder);
    // Each prefix that ends before a slash is made in turn, then the whole name; one that already
    // exists is passed over. The final stat decides, so a file in the way gives false.
    for (qsizetype i = 1; i <= bytes.size(); ++i)
        if (i == bytes.size() || bytes[i] == '/') {
            const QByteArray part = bytes.left(i);
            if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
        }
    struct stat st;
    return ::stat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace KVArcPath
