/*
 * Maps the add dialog's format numbers to extensions and derives archive names from what the user
 * typed. ExtensionStart counts only a dot inside the last path component.
 */
#include "archive/KVAddToArcRules.h"

namespace KVAddToArc {

QString FormatExtension(int Format)
{
    switch (Format) {
    case 1:
        return QStringLiteral(".zip");
    case 2:
        return QStringLiteral(".rar");
    case 3:
        return QStringLiteral(".alz");
    case 4:
        return QStringLiteral(".arj");
    case 5:
        return QStringLiteral(".7z");
    default:
        return QString();
    }
}

namespace {
int ExtensionStart(const QString &Name)
{
    const int slash = Name.lastIndexOf(u'/');
    const int dot = Name.lastIndexOf(u'.');
    // For "/a.b/c" the dot at index 2 lies before the slash at index 3, so the result is -1 and
    // the name has no extension.
    return dot > slash ? dot : -1;
}
} // namespace

QString ReplaceExtension(const QString &Name, const QString &Extension)
{
    const int dot = ExtensionStart(Name);
    return (dot < 0 ? Name : Name.left(dot)) + Extension;
}

QString ArcFileNameFor(const QString &Text, int Format)
{
    if (Text.isEmpty()) return Text;
    const QString ext = FormatExtension(Format);
    const int dot = ExtensionStart(Text);
    // For format 1, "x.ZIP" stays as it is and "x.tar" becomes "x.tar.zip". An unknown format has
    // an empty extension, so the name comes back unchanged.
    if (dot >= 0 && Text.mid(dot).compare(ext, Qt::CaseInsensitive) == 0) return Text;
    return Text + ext;
}

} // namespace KVAddToArc
